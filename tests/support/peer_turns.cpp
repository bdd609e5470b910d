// Two threads taking turns; see peer_turns.hpp.
#include "peer_turns.hpp"

namespace vrhtest {

// The thread object must not be joinable yet, since assigning over a running thread ends the
// program.
void StartPeerThread(const std::shared_ptr<PeerTurns>& turns, std::thread& t,
                     std::function<void(const std::atomic<bool>& stop)> body) {
    {
        std::lock_guard l(turns->m);
        turns->stop = false;
        turns->peerRunning = true;
        turns->turn = 0;
    }
    // The thread holds its own share, so the state outlives the caller's pointer.
    std::shared_ptr<PeerTurns> s = turns;
    t = std::thread([s, body = std::move(body)] {
        {
            std::unique_lock l(s->m);
            s->cv.wait(l, [&] { return s->turn == 1 || s->stop; });
        }
        // Runs without the lock, and also after an early stop, so body has to poll the flag.
        body(s->stopFlag);
        std::lock_guard l(s->m);
        s->peerRunning = false;
        s->turn = 0;
        s->cv.notify_all();
    });
}

void StopPeerThread(PeerTurns& turns, std::thread& t) {
    if (!t.joinable()) return;
    {
        std::lock_guard l(turns.m);
        turns.stop = true;
        turns.stopFlag = true;
        turns.turn = 1;
        turns.cv.notify_all();
    }
    t.join();
    // Cleared after the join, so the same turns can start another peer.
    std::lock_guard l(turns.m);
    turns.peerRunning = false;
    turns.stop = false;
    turns.stopFlag = false;
    turns.turn = 0;
}

}  // namespace vrhtest
