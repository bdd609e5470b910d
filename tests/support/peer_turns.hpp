// Two threads that take turns over a pair of test devices (link_pair.hpp,
// serial_fake.hpp): the test's own thread drives one end, a peer's thread
// the other, and only one of them runs at a time (turn 0 the test's, 1 the
// peer's), so that each side may block in a wait while the other answers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vrhtest {

struct PeerTurns {
    mutable std::mutex m;
    std::condition_variable cv;
    int turn = 0;
    bool peerRunning = false;
    bool stop = false;
    std::atomic<bool> stopFlag{false};  // stop, for the peer's body to poll
};

// Runs body on thread t as the peer, from its first turn on; when it
// returns the turn goes back to the test's thread.
void StartPeerThread(const std::shared_ptr<PeerTurns>& turns, std::thread& t,
                     std::function<void(const std::atomic<bool>& stop)> body);
// Tells the peer to stop, gives it the turn and waits for its thread.
void StopPeerThread(PeerTurns& turns, std::thread& t);

}  // namespace vrhtest
