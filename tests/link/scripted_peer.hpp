// The peer of a link game, for tests and fuzz targets of the battle's turn
// exchange (never part of the program): a link manager of its own on the
// far end of an in-memory device pair, run as the pair's peer, taking turns
// with the battle. It records every message the battle sends, answers every
// turn with a turn of the same number and check value (or what the caller
// queues ahead of it) that carries the mana this machine holds of the peer's
// side (or what the caller sets), and sends what the caller queues and what
// its answer function gives for the other messages (the exchange of a link
// room before the battle). The battle's clock moves while neither side has anything to do, so that the
// waits end. Like a machine of a link game it sends its last turn again
// each resend interval of its link while that waits for its acknowledgement.
//
//   ScriptedPeer peer(advance);
//   gCommMgr->Open(peer.Device(), 0);   // the game's link manager owns it now
//   peer.Start();
//   ... a link battle; peer.actions = {...}; a pass ...
//   peer.Stop();                        // before the game's manager goes
#pragma once

#include <climits>
#include <deque>
#include <functional>
#include <vector>

#include "TYPES.HPP"
#include "link_pair.hpp"

class TCommMgr;

namespace vrhtest {

class ScriptedPeer {
public:
    static constexpr int32 kHeldMana = INT32_MIN;
    // advance moves the battle's clock on by the milliseconds; node is the
    // battle's node number (the peer's is the other).
    explicit ScriptedPeer(std::function<void(uint32 ms)> advance, int32 node = 0);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // The battle's end of the link.
    TComm* Device() const { return pair_.A(); }
    void Start();
    void Stop() { pair_.StopPeer(); }
    // Lets the peer take in what the battle sent outside a pass.
    void Settle() { pair_.Yield(); }
    LinkPair& Pair() { return pair_; }
    // The messages the battle began to send.
    int Sends() const { return pair_.MessagesBegun(0); }

    struct Packet {
        int32 arg, len, dest;
        std::vector<uint8> data;
    };
    struct Act {
        int32 serial, code, x, y, value;
    };
    // A turn message: the clock word 0, the turn, the check value, the mana,
    // the count (that of the actions unless given) and 0, then the actions.
    static Packet Turn(int32 turn, int32 check, int32 mana, const std::vector<Act>& acts, int32 count = -1);
    static Packet Message(int32 arg, std::vector<uint8> data);
    std::vector<Packet> SentOf(int32 arg) const;

    // Touched by the caller only between the battle's passes (the peer runs
    // only while the battle waits on the link).
    std::vector<Packet> sent;
    std::deque<Packet> queued;   // sent when the peer next runs
    std::vector<Packet> before;  // sent ahead of the next answer
    std::vector<Act> actions;    // carried by the next answer
    // Called with every message received (after it is recorded, also when
    // it is a turn): what it returns is sent at once, in order. The rooms
    // of a link game before the battle speak to the peer through it.
    std::function<std::vector<Packet>(const Packet&)> answer;
    bool echo = true;
    int32 checkOffset = 0;
    int32 mana = kHeldMana;
    // Nonzero: a chat (the text "CHAT") every so many milliseconds of the
    // battle's clock while the peer runs, at most chatsLeft of them.
    uint32 chatEveryMs = 0;
    int chatsLeft = 0;

private:
    void Send(const Packet& p);
    void Run(const std::atomic<bool>& stop);

    LinkPair pair_;
    TCommMgr* mgr_ = nullptr;
    uint32 nextChatMs_ = 0;
};

}  // namespace vrhtest
