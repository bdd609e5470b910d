// The scripted peer of a link game; see scripted_peer.hpp.
#include "scripted_peer.hpp"

#include <cstring>
#include <utility>

#include "COMMMGR.HPP"
#include "WORLD.HPP"

namespace vrhtest {

ScriptedPeer::ScriptedPeer(std::function<void(uint32 ms)> advance, int32 node) : pair_(std::move(advance), 50) {
    pair_.A()->SetNode(node);
    pair_.B()->SetNode(1 - node);
    mgr_ = new (NewSystem) TCommMgr;  // the game's manager is the singleton
    mgr_->Open(pair_.B(), 0);
}

ScriptedPeer::~ScriptedPeer() {
    Stop();
    delete mgr_;
}

void ScriptedPeer::Start() {
    pair_.StartPeer([this](const std::atomic<bool>& stop) { Run(stop); });
}

ScriptedPeer::Packet ScriptedPeer::Turn(int32 turn, int32 check, int32 mana, const std::vector<Act>& acts,
                                        int32 count) {
    Packet p{VMSG_TURN, 0, 0, {}};
    auto put = [&](int32 v) {
        for (int i = 0; i < 4; ++i) p.data.push_back(uint8(uint32(v) >> (8 * i)));
    };
    put(0);
    put(turn);
    put(check);
    put(mana);
    put(count < 0 ? int32(acts.size()) : count);
    put(0);
    for (const Act& a : acts) {
        put(a.serial);
        put(a.code);
        put(a.x);
        put(a.y);
        put(a.value);
    }
    p.len = int32(p.data.size());
    return p;
}

ScriptedPeer::Packet ScriptedPeer::Message(int32 arg, std::vector<uint8> data) {
    return Packet{arg, int32(data.size()), 0, std::move(data)};
}

std::vector<ScriptedPeer::Packet> ScriptedPeer::SentOf(int32 arg) const {
    std::vector<Packet> out;
    for (const Packet& p : sent)
        if (p.arg == arg) out.push_back(p);
    return out;
}

void ScriptedPeer::Send(const Packet& p) {
    // A turn waits for the last one's acknowledgement first, as the
    // battle's do.
    while (p.arg == VMSG_TURN && mgr_->Waiting() && !pair_.Stopping()) {
        mgr_->Pump(false);
        mgr_->ResendWaitingWhenDue();
    }
    std::vector<uint8> data = p.data;
    CommPacket m{};
    m.arg = p.arg;
    m.dest = 0;
    m.len = p.len;
    m.data = data.data();
    mgr_->Send(&m, p.arg != VMSG_TURN);
}

void ScriptedPeer::Run(const std::atomic<bool>& stop) {
    std::vector<uint8> buffer(COMM_BLOCK_DATA_MAX);
    // What is sent is taken off the caller's lists first: a send waits on
    // the battle, and the caller may change the lists while it does (a
    // battle whose link ended stops answering between its passes).
    while (!stop) {
        while (!queued.empty() && !stop) {
            const Packet p = std::move(queued.front());
            queued.pop_front();
            Send(p);
        }
        if (chatEveryMs && chatsLeft > 0 && CommReached(CommNowMs(), nextChatMs_)) {
            if (nextChatMs_) {
                --chatsLeft;
                Send(Message(VMSG_CHAT, {'C', 'H', 'A', 'T', 0}));
            }
            nextChatMs_ = CommNowMs() + chatEveryMs;
        }
        if (!mgr_->PacketAvailable(nullptr)) {
            mgr_->ResendWaitingWhenDue();
            continue;
        }
        CommPacket in{};
        in.data = buffer.data();
        if (mgr_->Receive(&in, int32(buffer.size())) != 0) continue;
        const Packet got{in.arg, in.len, in.dest, std::vector<uint8>(buffer.begin(), buffer.begin() + in.len)};
        sent.push_back(got);
        if (answer)
            for (const Packet& q : answer(got))
                if (!stop) Send(q);
        if (got.arg != VMSG_TURN || !echo || got.len < 24) continue;
        int32 turn, check;
        std::memcpy(&turn, got.data.data() + 4, 4);
        std::memcpy(&check, got.data.data() + 8, 4);
        const std::vector<Packet> ahead = std::exchange(before, {});
        const std::vector<Act> acts = std::exchange(actions, {});
        const int32 given = mana;
        for (const Packet& q : ahead) Send(q);
        // The battle waits on the link while the peer runs; its turn is
        // sent by then, with what it held of this side's mana.
        World* w = CurrentWorld();
        const int32 m = given != kHeldMana ? given : w ? w->PeerManaAtTurn() : 0;
        Send(Turn(turn, check + checkOffset, m, acts));
    }
}

}  // namespace vrhtest
