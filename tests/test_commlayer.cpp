// The reliable packet layer: two link managers over an in-memory device
// pair, on the test's millisecond clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "COMMMGR.HPP"
#include "engine_fixture.hpp"
#include "link_pair.hpp"

using namespace vrhtest;

namespace {

std::vector<uint8> Pattern(size_t n, int seed) {
    std::vector<uint8> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8(seed * 31 + i * 7 + i / 251);
    return v;
}

struct Got {
    int32 type, arg, len;
    std::vector<uint8> data;
};

// Everything that is ready now, through the reader's road.
void TakeIn(TCommMgr* m, std::vector<Got>* got) {
    std::vector<uint8> buffer(COMM_BLOCK_DATA_MAX);
    while (m->PacketAvailable(nullptr)) {
        CommPacket p{};
        p.data = buffer.data();
        if (m->Receive(&p, int32(buffer.size())) != 0) continue;
        got->push_back({p.type, p.arg, p.len, std::vector<uint8>(buffer.data(), buffer.data() + p.len)});
    }
}

// Two managers over a pair, on a clock of the test's.
class Link : public ::testing::Test {
protected:
    void SetUp() override {
        pair = std::make_unique<LinkPair>([this](uint32 ms) { clock.AdvanceNanos(int64_t(ms) * 1000000); });
        a = new (NewSystem) TCommMgr;
        b = new (NewSystem) TCommMgr;
        a->Open(pair->A(), 0);
        b->Open(pair->B(), 0);
    }
    void TearDown() override {
        pair->StopPeer();
        delete a;
        delete b;
        pair.reset();
    }
    uint32 Ms() const { return uint32(clock.Nanos() / 1000000); }

    // A peer on end B that reads whatever comes.
    void ReadingPeer(std::vector<Got>* got) {
        pair->StartPeer([this, got](const std::atomic<bool>& stop) {
            while (!stop) TakeIn(b, got);
        });
    }
    // A data packet as the peer would send it.
    static CommPacket Packet(int32 wSeq, int32 type, int32 arg, int32 len) {
        CommPacket p{};
        p.wSeq = wSeq;
        p.type = type;
        p.arg = arg;
        p.len = len;
        p.src = 1;
        return p;
    }
    static std::vector<uint8> BlockInfo(int32 chunks, int32 total) {
        ByteWriter w;
        w.i32(chunks);
        w.i32(total);
        w.i32(0);
        return w.data();
    }
    int AcksBy(int end, int32 type) const {
        int n = 0;
        for (const LinkPair::Sent& s : pair->SentBy(end)) n += s.type == type;
        return n;
    }

    ManualClock clock;
    std::unique_ptr<LinkPair> pair;
    TCommMgr* a = nullptr;
    TCommMgr* b = nullptr;
};

// ---------------------------------------------------------------------------
// Messages of every size, both ways at once, through every fault

struct Side {
    Side(TCommMgr* m, int32 o, int s) : mgr(m), other(o), seed(s) {}
    TCommMgr* mgr;
    int32 other;
    int seed;
    std::vector<uint8> sendErrors;
    std::vector<Got> got;
    int step = -1;  // the message it is about to send
    bool done = false;
};

const size_t kSizes[] = {0, 1, 451, 452, 824, 905, size_t(COMM_BLOCK_DATA_MAX)};

// Sends every size in turn (every other one without waiting for its
// acknowledgement), each when the other side is ready to send its own, reads
// what comes, and keeps answering until the other side is through too.
void Play(Side& me, const Side& other, uint32 giveUpMs) {
    std::vector<std::vector<uint8>> keep;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        me.step = int(i);
        while (other.step < int(i) && !CommReached(CommNowMs(), giveUpMs)) TakeIn(me.mgr, &me.got);
        keep.push_back(Pattern(kSizes[i], me.seed + int(i)));
        CommPacket m{};
        m.arg = 20 + int32(i);
        m.dest = me.other;
        m.len = int32(kSizes[i]);
        m.data = keep.back().data();
        me.sendErrors.push_back(me.mgr->Send(&m, i % 2 == 1));
        TakeIn(me.mgr, &me.got);
    }
    me.step = int(std::size(kSizes));
    while (me.got.size() < std::size(kSizes) && !CommReached(CommNowMs(), giveUpMs)) TakeIn(me.mgr, &me.got);
    me.done = true;
    while (!other.done && !CommReached(CommNowMs(), giveUpMs)) TakeIn(me.mgr, &me.got);
}

TEST_F(Link, MessagesOfEverySizeCrossBothWaysAtOnceIntactInOrderAndOnceUnderEachFault) {
    const struct {
        const char* name;
        LinkFault fault;
    } cases[] = {{"a clean line", LinkFault::None},        {"packets lost", LinkFault::Drop},
                 {"packets doubled", LinkFault::Duplicate}, {"packets damaged", LinkFault::Corrupt},
                 {"packets late", LinkFault::Delay},        {"packets swapped", LinkFault::Reorder}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        pair->SetFault(0, c.fault);
        pair->SetFault(1, c.fault);
        const uint32 giveUp = Ms() + 600000;
        Side sa{a, 1, 1}, sb{b, 0, 101};
        pair->StartPeer([&](const std::atomic<bool>&) { Play(sb, sa, giveUp); });
        Play(sa, sb, giveUp);
        pair->StopPeer();

        for (const Side* s : {&sa, &sb}) {
            const Side& from = s == &sa ? sb : sa;
            SCOPED_TRACE(s == &sa ? "received by A" : "received by B");
            for (size_t i = 0; i < s->sendErrors.size(); ++i) EXPECT_EQ(s->sendErrors[i], COMM_OK) << "send " << i;
            ASSERT_EQ(s->got.size(), std::size(kSizes));
            for (size_t i = 0; i < std::size(kSizes); ++i) {
                const bool block = kSizes[i] > size_t(COMM_SINGLE_DATA_MAX);
                EXPECT_EQ(s->got[i].len, int32(kSizes[i])) << i;
                EXPECT_EQ(s->got[i].type, block ? COMM_BLOCK_HEADER : COMM_XFER_BLOCK_DATA) << i;
                EXPECT_EQ(s->got[i].arg, block ? 0 : 20 + int32(i)) << "a block carries no message type; " << i;
                EXPECT_TRUE(s->got[i].data == Pattern(kSizes[i], from.seed + int(i))) << "bytes of message " << i;
            }
        }
        EXPECT_LT(Ms() + 0, giveUp) << "everything came before the give-up time";
        // The two largest messages were on the way at the same time.
        auto span = [&](int end) {
            std::pair<uint64_t, uint64_t> r{~0ull, 0};
            for (const LinkPair::Sent& t : pair->SentBy(end))
                if (t.type == COMM_BLOCK_DATA && t.arg > 0 && t.arg < 22) r = {std::min(r.first, t.order), t.order};
            return r;
        };
        EXPECT_TRUE(span(0).first < span(1).second && span(1).first < span(0).second);
    }
}

TEST_F(Link, ALongMessageGoesAsAHeaderAndChunksOf452) {
    const struct {
        int32 len;
        std::vector<int32> packets;  // the data packets' lengths, the header's 12 first
    } cases[] = {{451, {451}}, {452, {12, 452}}, {905, {12, 452, 452, 1}}, {824, {12, 452, 372}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        TearDown();
        SetUp();
        std::vector<Got> got;
        ReadingPeer(&got);
        std::vector<uint8> bytes = Pattern(size_t(c.len), 3);
        CommPacket m{};
        m.arg = 7;
        m.dest = 1;
        m.len = c.len;
        m.data = bytes.data();
        ASSERT_EQ(a->Send(&m, true), COMM_OK);
        std::vector<int32> lens;
        int32 chunk = 0;
        for (const LinkPair::Sent& s : pair->SentBy(0)) {
            if (s.type == COMM_DATA_ACK) continue;
            lens.push_back(s.len);
            if (s.type == COMM_BLOCK_DATA) {
                EXPECT_EQ(s.arg, chunk++) << "chunks go in order";
            }
        }
        EXPECT_EQ(lens, c.packets);
        TakeIn(a, &got);  // lets the peer read
        pair->StopPeer();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].data == bytes);
    }
}

// A block whose sender waited long for the acknowledgement of its header:
// the header sent again (its answer went astray) shows the sender is still
// there, so the block is awaited from then on and arrives whole. A block
// given up, as nothing came within the wait, is lost whole: its chunks that
// come later go unanswered, so that the sender knows the message did not
// arrive (and sends it again as a new one), where they were acknowledged
// and the message vanished without a word.
TEST_F(Link, AHeaderSentAgainKeepsItsBlockAwaitedAndTheChunksOfABlockGivenUpGoUnanswered) {
    struct Case {
        const char* name;
        bool headerAgain;
        bool arrives;
    } cases[] = {{"the header sent again at 5 s", true, true}, {"no word for 7 s", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::vector<uint8> bytes = Pattern(824, 9);
        const std::vector<uint8> info = BlockInfo(2, 824);
        int32 chunkNumbers[2] = {0, 0};
        // End B sends by hand: the header, (again at 5 s,) the chunks at 7 s.
        pair->StartPeer([&](const std::atomic<bool>& stop) {
            TComm* d = pair->B();
            auto send = [&](int32 type, int32 arg, const uint8* data, int32 len, bool again, CommPacket* keep) {
                CommPacket p = again ? *keep : CommPacket{};
                if (!again) {
                    p.type = type;
                    p.arg = arg;
                    p.len = len;
                    p.dest = 0;
                    p.src = 1;
                }
                p.data = const_cast<uint8*>(data);
                d->Send(&p, again);
                if (keep) *keep = p;
                return p.wSeq;
            };
            auto waitUntil = [&](uint32 when) {
                while (!stop && !CommReached(CommNowMs(), when))
                    if (d->PacketAvailable()) d->DiscardPacket();
            };
            const uint32 start = CommNowMs();
            CommPacket header{};
            send(COMM_BLOCK_HEADER, 0, info.data(), 12, false, &header);
            waitUntil(start + 5000);
            if (c.headerAgain) send(COMM_BLOCK_HEADER, 0, info.data(), 12, true, &header);
            waitUntil(start + 7000);
            chunkNumbers[0] = send(COMM_BLOCK_DATA, 0, bytes.data(), 452, false, nullptr);
            chunkNumbers[1] = send(COMM_BLOCK_DATA, 1, bytes.data() + 452, 372, false, nullptr);
            waitUntil(start + 60000);
        });
        std::vector<Got> got;
        const uint32 until = Ms() + 15000;
        while (got.empty() && Ms() < until) TakeIn(a, &got);
        pair->StopPeer();
        if (c.arrives) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].len, 824);
            EXPECT_TRUE(got[0].data == bytes);
        } else {
            EXPECT_TRUE(got.empty());
            for (const LinkPair::Sent& t : pair->SentBy(0))
                if (t.type == COMM_DATA_ACK) {
                    EXPECT_NE(t.arg, chunkNumbers[0]) << "a chunk of the block given up answered";
                    EXPECT_NE(t.arg, chunkNumbers[1]) << "a chunk of the block given up answered";
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Silence, refusals, a full ring

TEST_F(Link, ASilentPeerGivesNoAckAfterThreeTransmissionsTwoSecondsApart) {
    pair->Cut(0, true);
    std::vector<uint8> bytes = Pattern(10, 1);
    CommPacket m{};
    m.dest = 1;
    m.len = 10;
    m.data = bytes.data();
    uint32 start = Ms();
    EXPECT_EQ(a->Send(&m, true), COMM_TIMEOUT_NO_ACK);
    EXPECT_GE(Ms() - start, 6000u);
    EXPECT_LT(Ms() - start, 6100u);
    const auto sent = pair->SentBy(0);
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].wSeq, sent[0].wSeq) << "a resend keeps its number";
        EXPECT_EQ(sent[i].resend, i > 0);
    }

    // Sent without waiting it is parked; the next send waits for it 3000 ms,
    // sends it once more, waits 3000 ms again and gives it up, so that the
    // new one can be parked in its place (and no later send waits for it).
    EXPECT_EQ(a->Send(&m, false), COMM_OK);
    EXPECT_TRUE(a->Waiting());
    start = Ms();
    EXPECT_EQ(a->Send(&m, false), COMM_OK);
    EXPECT_GE(Ms() - start, 6000u);
    EXPECT_LT(Ms() - start, 6100u);
    EXPECT_TRUE(a->Waiting());
    const auto parked = pair->SentBy(0);
    ASSERT_EQ(parked.size(), 6u) << "the first parked packet twice, then the new one";
    EXPECT_EQ(parked[4].wSeq, parked[3].wSeq);
    EXPECT_TRUE(parked[4].resend);
    EXPECT_NE(parked[5].wSeq, parked[3].wSeq);
    start = Ms();
    EXPECT_EQ(a->Send(&m, false), COMM_OK);
    EXPECT_GE(Ms() - start, 6000u) << "the new one is awaited in its turn";

    // A block gets no further than its header.
    std::vector<uint8> big = Pattern(824, 2);
    m.len = 824;
    m.data = big.data();
    EXPECT_EQ(a->Send(&m, true), COMM_TIMEOUT_NO_ACK);
    const auto all = pair->SentBy(0);
    ASSERT_GT(all.size(), 9u);
    for (size_t i = 9; i < all.size(); ++i) EXPECT_EQ(all[i].type, COMM_BLOCK_HEADER);
}

TEST_F(Link, ARefusalResendsTheWaitingPacketAndAnAckEndsItsWait) {
    std::vector<uint8> bytes = Pattern(30, 4);
    CommPacket m{};
    m.arg = 2;
    m.dest = 1;
    m.len = 30;
    m.data = bytes.data();
    ASSERT_EQ(a->Send(&m, false), COMM_OK);
    ASSERT_TRUE(a->Waiting());
    const int32 first = pair->SentBy(0).back().wSeq;

    // A refusal naming 0: everything waiting goes again, under its number.
    pair->Inject(0, Packet(50, COMM_DATA_NAK, 0, 0), {});
    EXPECT_GE(a->Pump(false), 0);
    LinkPair::Sent s = pair->SentBy(0).back();
    EXPECT_EQ(s.wSeq, first);
    EXPECT_TRUE(s.resend);
    EXPECT_EQ(s.len, 30);
    EXPECT_TRUE(a->Waiting());

    // A refusal naming it: sent again as a new packet, still waited for.
    pair->Inject(0, Packet(51, COMM_DATA_NAK, first, 0), {});
    a->Pump(false);
    s = pair->SentBy(0).back();
    EXPECT_NE(s.wSeq, first);
    EXPECT_FALSE(s.resend);
    EXPECT_TRUE(a->Waiting());
    const int32 second = s.wSeq;

    // An acknowledgement of the old number does not end the wait; of the new one it does.
    pair->Inject(0, Packet(52, COMM_DATA_ACK, first, 0), {});
    a->Pump(false);
    EXPECT_TRUE(a->Waiting());
    pair->Inject(0, Packet(53, COMM_DATA_ACK, second, 0), {});
    a->Pump(false);
    EXPECT_FALSE(a->Waiting());
    EXPECT_EQ(a->PacketAvailable(nullptr), 0) << "acknowledgements never reach the reader";

    // Opening without a device empties the wait room and leaves the ring.
    ASSERT_EQ(a->Send(&m, false), COMM_OK);
    pair->Inject(0, Packet(54, COMM_XFER_BLOCK_DATA, 9, 1), {1});
    a->Pump(false);
    EXPECT_EQ(a->Open(nullptr, 0), a->GetError());
    EXPECT_FALSE(a->Waiting());
    EXPECT_EQ(a->PacketAvailable(nullptr), 1);
}

TEST_F(Link, AFullRingGivesItsErrorAndReceptionRecovers) {
    // The peer sends 20 one-byte messages, each awaited; this side takes
    // packets in without reading until its ring is full.
    std::vector<uint8> errors;
    pair->StartPeer([&](const std::atomic<bool>& stop) {
        for (int32 k = 1; k <= 20 && !stop; ++k) {
            uint8 byte = uint8(k);
            CommPacket m{};
            m.arg = k;
            m.len = 1;
            m.data = &byte;
            errors.push_back(b->Send(&m, true));
        }
        while (!stop) b->Pump(false);
    });
    for (int guard = 0; a->Queued() < 15 && guard < 1000; ++guard) a->Pump(false);
    EXPECT_EQ(a->Queued(), 15);
    EXPECT_EQ(a->Pump(false), -1) << "nothing more is taken";
    EXPECT_EQ(a->GetError(), COMM_BAD_PACKET_TYPE);
    EXPECT_EQ(a->Queued(), 15);

    std::vector<Got> got;
    for (int guard = 0; guard < 1000 && got.size() < 20; ++guard) TakeIn(a, &got);
    pair->StopPeer();
    ASSERT_EQ(got.size(), 20u);
    for (int32 k = 1; k <= 20; ++k) {
        EXPECT_EQ(got[size_t(k - 1)].arg, k) << "in order, once";
        EXPECT_EQ(got[size_t(k - 1)].data, std::vector<uint8>{uint8(k)});
    }
    EXPECT_EQ(errors, std::vector<uint8>(20, COMM_OK)) << "the one left out came again";
}

TEST_F(Link, TheOneArgumentReceiveCutsABlockAtWhatASlotHolds) {
    std::vector<Got> unused;
    const std::vector<uint8> bytes = Pattern(824, 5);
    pair->Inject(0, Packet(1, COMM_BLOCK_HEADER, 0, 12), BlockInfo(2, 824));
    pair->Inject(0, Packet(2, COMM_BLOCK_DATA, 0, 452), std::vector<uint8>(bytes.begin(), bytes.begin() + 452));
    pair->Inject(0, Packet(3, COMM_BLOCK_DATA, 1, 372), std::vector<uint8>(bytes.begin() + 452, bytes.end()));
    ASSERT_EQ(a->PacketAvailable(nullptr), 1);
    std::vector<uint8> buffer(COMM_MESSAGE_DATA_MAX + 16, 0xee);
    CommPacket p{};
    p.data = buffer.data();
    ASSERT_EQ(a->Receive(&p), 0);
    EXPECT_EQ(p.len, COMM_MESSAGE_DATA_MAX);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + COMM_MESSAGE_DATA_MAX, buffer.begin()));
    EXPECT_EQ(buffer[COMM_MESSAGE_DATA_MAX], 0xee) << "nothing written past it";
}

// ---------------------------------------------------------------------------
// The peer's words are checked before use

TEST_F(Link, WhatThePeerSendsIsCheckedAgainstTheSlotTheBlockBufferAndTheBlocksHeader) {
    const std::vector<uint8> five = Pattern(500, 6);
    const std::vector<uint8> c0(five.begin(), five.begin() + 452), c1(five.begin() + 452, five.end());
    struct In {
        CommPacket header;
        std::vector<uint8> data;
    };
    struct Case {
        const char* name;
        std::vector<In> packets;
        std::vector<int32> deliveredLens;  // in order
        uint8 error;                      // seen while reading, COMM_OK for none
        int acks, naks;                   // answers sent
    };
    auto P = [](int32 seq, int32 type, int32 arg, int32 len, std::vector<uint8> d) {
        return In{Packet(seq, type, arg, len), std::move(d)};
    };
    const Case cases[] = {
        {"a packet longer than a slot", {P(1, COMM_XFER_BLOCK_DATA, 2, 460, Pattern(460, 1))}, {}, COMM_OK, 0, 0},
        {"a negative length", {P(1, COMM_XFER_BLOCK_DATA, 2, -5, {})}, {}, COMM_OK, 0, 0},
        {"a block header of the wrong size", {P(1, COMM_BLOCK_HEADER, 0, 8, Pattern(8, 1))}, {}, COMM_OK, 0, 0},
        {"a chunk count that does not match the length", {P(1, COMM_BLOCK_HEADER, 0, 12, BlockInfo(1, 824))}, {},
         COMM_OK, 0, 0},
        {"a block longer than the block buffer",
         {P(1, COMM_BLOCK_HEADER, 0, 12, BlockInfo(23, COMM_BLOCK_DATA_MAX + 1))}, {}, COMM_OK, 0, 0},
        {"an empty block", {P(1, COMM_BLOCK_HEADER, 0, 12, BlockInfo(0, 0))}, {}, COMM_OK, 0, 0},
        {"a chunk beyond the block's count",
         {P(1, COMM_BLOCK_HEADER, 0, 12, BlockInfo(2, 500)), P(2, COMM_BLOCK_DATA, 5, 48, c1),
          P(3, COMM_BLOCK_DATA, 0, 452, c0), P(4, COMM_BLOCK_DATA, 1, 48, c1)},
         {500}, COMM_OK, 4, 0},
        {"a chunk index beyond any block", {P(1, COMM_BLOCK_DATA, 100, 4, Pattern(4, 1))}, {}, COMM_OK, 0, 0},
        {"a chunk of the wrong length",
         {P(1, COMM_BLOCK_HEADER, 0, 12, BlockInfo(2, 500)), P(2, COMM_BLOCK_DATA, 1, 100, Pattern(100, 2)),
          P(3, COMM_BLOCK_DATA, 0, 452, c0), P(4, COMM_BLOCK_DATA, 1, 48, c1)},
         {500}, COMM_OK, 4, 0},
        {"a chunk repeated under another number",
         {P(1, COMM_BLOCK_HEADER, 0, 12, BlockInfo(2, 500)), P(2, COMM_BLOCK_DATA, 0, 452, c0),
          P(3, COMM_BLOCK_DATA, 0, 452, Pattern(452, 9)), P(4, COMM_BLOCK_DATA, 1, 48, c1)},
         {500}, COMM_OK, 4, 0},
        {"a block whose chunk never comes",
         {P(1, COMM_BLOCK_HEADER, 0, 12, BlockInfo(2, 500)), P(2, COMM_BLOCK_DATA, 0, 452, c0),
          P(3, COMM_BLOCK_DATA, 0, 452, c0)},
         {}, COMM_TIMEOUT, 3, 0},
        {"a new message within a block",
         {P(1, COMM_BLOCK_HEADER, 0, 12, BlockInfo(2, 500)), P(2, COMM_BLOCK_DATA, 0, 452, c0),
          P(3, COMM_XFER_BLOCK_DATA, 4, 3, {1, 2, 3}), P(4, COMM_BLOCK_DATA, 1, 48, c1)},
         {3}, COMM_UNEXPECTED_PACKET, 3, 0},  // the given-up block's last chunk unanswered
        {"a packet repeated under its number",
         {P(7, COMM_XFER_BLOCK_DATA, 4, 3, {1, 2, 3}), P(7, COMM_XFER_BLOCK_DATA, 4, 3, {1, 2, 3})}, {3}, COMM_OK, 2, 0},
        {"a type the layer does not know", {P(1, 5, 0, 3, {1, 2, 3})}, {}, COMM_OK, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const In& in : c.packets) pair->Inject(0, in.header, in.data);
        std::vector<Got> got;
        uint8 error = COMM_OK;
        for (int i = 0; i < 2 * int(c.packets.size()) + 2; ++i) {
            TakeIn(a, &got);
            if (a->GetError() != COMM_OK) error = a->GetError();
        }
        std::vector<int32> lens;
        for (const Got& g : got) lens.push_back(g.len);
        EXPECT_EQ(lens, c.deliveredLens);
        EXPECT_EQ(error, c.error);
        if (c.deliveredLens == std::vector<int32>{500}) {
            EXPECT_TRUE(got[0].data == five) << "the block's bytes";
        }
        // What does not fit is not answered; what does is, a repeat too.
        EXPECT_EQ(AcksBy(0, COMM_DATA_ACK), c.acks);
        EXPECT_EQ(AcksBy(0, COMM_DATA_NAK), c.naks);
    }
}

}  // namespace
