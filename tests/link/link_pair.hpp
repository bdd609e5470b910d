// Two link devices joined in memory, for tests, benchmarks and fuzz targets
// of the link layer and of the battle's turn exchange (never part of the
// program).
//
// What one end sends the other receives, through a fault a test may choose
// for each direction: packets dropped, doubled, damaged, delayed or swapped
// with the next one. Like a checksumming line, an end notices damage: a
// packet whose header was damaged never arrives, one whose data was damaged
// is received with "BAD CHECKSUM". Each end numbers its packets as the
// serial device does (1..255; a resend keeps its number).
//
// The two ends may be driven by two sides that take turns, so that each
// side can sit in a blocking send while the other answers: the caller drives
// end A, StartPeer runs a body for end B on a stack of its own, on the
// caller's thread (the engine is used from one thread only). Only one of
// them runs at a time; an end that finds nothing to receive hands the turn
// over, and when neither side had anything to do since, the clock moves on
// by the idle step (through the advance function the test gives), so that a
// silent peer's time-outs pass on the test's clock and nothing waits on a
// real one.
//
//   LinkPair pair([&](uint32 ms) { clock.AdvanceNanos(ms * 1000000ll); });
//   TCommMgr* a = ...; a->Open(pair.A(), 0);   // the managers own the ends
//   pair.StartPeer([&](const std::atomic<bool>& stop) { while (!stop) ...b->Pump(false)...; });
//   ... a->Send(&message, true) ...
//   pair.StopPeer();
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "TCOMM.HPP"

namespace vrhtest {

// A UDP port that nothing holds just now and no other caller of this, in
// this process or another, gets while this process lives (0 when none could
// be had): the one source of ports for the tests' and benchmarks' ends of
// the network driver.
uint16_t FreeLoopbackUdpPort();

// Every 3rd packet an end sends meets its fault, the first time it goes out
// (a packet by its number, an acknowledgement or refusal by the number it
// names): sent again, it gets through, so the layer's retries can mend it.
enum class LinkFault {
    None,
    Drop,       // lost
    Duplicate,  // arrives twice
    Corrupt,    // damaged: its data, or its header when it has none
    Delay,      // arrives 2500 ms late
    Reorder,    // arrives after the next packet
};

class LinkPair {
public:
    // advance moves the test's clock on by the milliseconds; idleStepMs is
    // how far it moves when neither side had anything to do.
    explicit LinkPair(std::function<void(uint32 ms)> advance, uint32 idleStepMs = 10);
    ~LinkPair();
    LinkPair(const LinkPair&) = delete;
    LinkPair& operator=(const LinkPair&) = delete;

    // One transmission as an end's Send saw it; order counts the two ends'
    // transmissions together.
    struct Sent {
        int32 wSeq, type, arg, len;
        bool resend;
        uint64_t order;
    };
    class End;
    // The two ends (nodes 0 and 1), made with the pair; a link manager that
    // opens one owns it from then on.
    End* A() const { return a_; }
    End* B() const { return b_; }

    // The fault of the packets sent from end 0 (A) or 1 (B).
    void SetFault(int from, LinkFault fault);
    // Besides the fault: every transmission from the end, a resend as much
    // as a first sending, is lost with the chance (per mille), drawn from
    // the seed; so a packet may be lost twice and more. Lost: how many were.
    void SetLoss(int from, uint32 perMille, uint64_t seed);
    int Lost(int from) const;
    // Sends from the end are refused ("SEND FAILED"), or vanish on the way.
    void Refuse(int from, bool on);
    void Cut(int from, bool on);
    // A packet put straight into the end's receive queue, as if the other
    // end had sent it (header fields as given, len data bytes).
    void Inject(int to, const CommPacket& header, const std::vector<uint8>& data);
    // Packets waiting for the end to receive them.
    size_t Waiting(int to) const;
    // What the end transmitted, in order.
    std::vector<Sent> SentBy(int from) const;
    // New data packets the end sent (_XFER_BLOCK_DATA or BLOCK_HEADER, not
    // resends): the messages it began to send.
    int MessagesBegun(int from) const;

    // Runs body as end B's side, taking turns with the caller; it should
    // return soon after stop becomes true. StopPeer ends it (also the
    // destructor).
    void StartPeer(std::function<void(const std::atomic<bool>& stop)> body);
    void StopPeer();
    // Whether the peer is being stopped (its body should return).
    bool Stopping() const;
    // Lets the peer's body run until it waits for the link again (the clock
    // stays where it is).
    void Yield();

    struct State;

private:
    std::shared_ptr<State> state_;
    End* a_;
    End* b_;
};

class LinkPair::End : public TComm {
public:
    End(std::shared_ptr<LinkPair::State> state, int index);
    ~End() override;
    int GetRemoteNodes(int* out) override;
    uint8 Init(int) override { return error_; }
    uint8 Connect() override { return error_; }
    uint8 Disconnect() override { return error_; }
    uint8 Send(CommPacket* packet, bool resend) override;
    uint8 Receive(CommPacket* out) override;
    int PacketAvailable() override;
    uint8 DiscardPacket() override;
    // The node number the end reports (its index unless a test numbers the
    // two ends the other way round).
    void SetNode(int32 node) { node_ = node; }

private:
    std::shared_ptr<LinkPair::State> state_;
    int index_;
};

}  // namespace vrhtest
