// The serial and modem devices over a fake serial line and a scripted modem
// (serial_fake.hpp), on the test's millisecond clock: the frames on the
// line, reception through line noise, long packets in parts, the node
// handshake of two devices, the link manager's traffic over them, the
// modem's commands, dialling, answering and waiting for a call, and the
// program's own drivers, which open nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "COMMMGR.HPP"
#include "TMODEM.HPP"
#include "TSERIAL.HPP"
#include "engine_fixture.hpp"
#include "os_linux.hpp"
#include "serial_fake.hpp"

using namespace vrhtest;
using Bytes = std::vector<uint8>;

namespace {

// OsSetSleeper takes a plain function, so Sleep reaches the running test's clock through this
// pointer. It is null between tests, and a sleep then does nothing.
ManualClock* gClock = nullptr;
void Sleep(uint32 ms) {
    // Widened before the multiplication: 5000 ms are 5,000,000,000 ns, more than 32 bits hold.
    if (gClock) gClock->AdvanceNanos(int64_t(ms) * 1000000);
}

Bytes Pattern(size_t n, int seed) {
    Bytes v(n);
    // Gives the same bytes for the same length and seed, so a receiver can rebuild what was sent.
    // i * 7 alone would repeat after 256 bytes; i / 251 shifts it, so byte 256 is one higher than
    // byte 0 and a displaced piece shows.
    for (size_t i = 0; i < n; ++i) v[i] = uint8(seed * 31 + i * 7 + i / 251);
    return v;
}

// The test's clock, its sleeps, a fake line and no wait procedure.
class Serial : public testing::Test {
protected:
    // The fake line's waits and the program's sleeps advance the same clock, so time passes
    // without real waiting. clock is declared before line and therefore outlives it.
    Serial() : line([this](uint32 ms) { clock.AdvanceNanos(int64_t(ms) * 1000000); }) {
        gClock = &clock;
        OsSetSleeper(&Sleep);
        previous_ = SetCommWaitProc(nullptr);
    }
    ~Serial() override {
        // The peer goes first, since it may still use the devices and the clock. What follows
        // resets process-wide hooks, which would otherwise point into a test that is gone.
        line.StopPeer();
        SetCommWaitProc(previous_);
        TSerial::SetNumberSourceForTest(nullptr);
        OsSetSleeper(nullptr);
        gClock = nullptr;
    }
    // A device opened on the port (end 0 for ports 1 and 3).
    template <class T = TSerial>
    T* Open(int32 port) {
        // Port and speed are set before Init, which opens the port. The caller owns the device and
        // deletes it; EXPECT is used because ASSERT cannot return from a function with a result.
        T* d = new (NewSystem) T;
        d->SetPort(port);
        d->SetBaudRate(9600);
        EXPECT_EQ(d->Init(0), COMM_OK);
        return d;
    }
    // data is a copy of the caller's bytes, so the packet's pointer holds just for this call. The
    // false marks a first sending, which gets the next packet number; true would keep the number
    // already in the packet.
    static uint8 SendBytes(TComm* d, int32 type, int32 arg, Bytes data) {
        CommPacket p{};
        p.type = type;
        p.arg = arg;
        p.len = int32(data.size());
        p.data = data.empty() ? nullptr : data.data();
        return d->Send(&p, false);
    }
    struct Got {
        uint8 error;
        int32 wSeq, type, arg;
        Bytes data;
    };
    // Everything the device delivers now.
    static std::vector<Got> Drain(TComm* d) {
        std::vector<Got> got;
        while (d->PacketAvailable()) {
            uint8 buf[COMM_MESSAGE_DATA_MAX];
            CommPacket p{};
            p.data = buf;
            const uint8 e = d->Receive(&p);
            // Damaged packets are kept with their error code, so tests can check refusals too. The
            // bytes are copied out because buf lasts for one pass of the loop.
            got.push_back({e, p.wSeq, p.type, p.arg, Bytes(buf, buf + p.len)});
        }
        return got;
    }
    // The frames one device writes for these packets.
    Bytes FramesOf(const std::vector<std::pair<int32, Bytes>>& packets) {
        // A fresh device is opened for each call, so its packets are numbered from 1. What opening
        // it wrote is cleared first, and the frames are copied before the device goes. Port 3 is
        // at end 0, whose output is read.
        line.Cut(true);
        TSerial* d = Open(3);
        line.ClearWritten(0);
        for (const auto& [type, data] : packets) SendBytes(d, type, 5, data);
        Bytes out = line.Written(0);
        delete d;
        line.ClearWritten(0);
        line.Cut(false);
        return out;
    }

    ManualClock clock;
    FakeSerialLine line;

private:
    CommWaitProc previous_;
};

// ---------------------------------------------------------------------------
// The frames on the line

TEST_F(Serial, FramesMatchTheLayout) {
    TSerial* d = Open(1);
    EXPECT_EQ(line.Speeds(0), std::vector<int32_t>({9600}));
    EXPECT_EQ(line.UartPorts(), std::vector<int>({0}));
    line.Cut(true);
    // Each header is 12 bytes: packet number, type, arg, length, four signature bytes, then the
    // header's checksum and the data's, both low byte first. The checksum multiplies each byte by
    // its position counted from 1, so the order of bytes counts too; for "abc" that is 97 + 2 x 98
    // + 3 x 99 = 590 = 0x024e.
    SendBytes(d, COMM_XFER_BLOCK_DATA, 7, {'a', 'b', 'c'});
    SendBytes(d, COMM_DATA_ACK, 5, {});
    // Header checksums: 1 + 21 + 12 + 136x5 + 206x6 + 234x7 + 172x8 = 4964
    // (0x1364); the second 2 + 22 + 15 + 4930 = 4969. "abc" sums to 590.
    const Bytes golden = {0x01, 0x00, 0x07, 0x03, 0x88, 0xce, 0xea, 0xac, 0x64, 0x13, 0x4e, 0x02, 'a', 'b', 'c',
                          0x02, 0x0b, 0x05, 0x00, 0x88, 0xce, 0xea, 0xac, 0x69, 0x13, 0x00, 0x00};
    EXPECT_EQ(line.Written(0), golden);
    delete d;
    EXPECT_EQ(line.Alive(), 0) << "the port and UART objects are released with the device";
}

TEST_F(Serial, APacketLongerThanAFrameGoesInTwoFrames) {
    // 452 bytes do not fit one frame's 255, so 255 + 197 are expected behind two 12-byte headers.
    const Bytes data = Pattern(452, 3);
    const Bytes w = FramesOf({{COMM_BLOCK_DATA, data}});
    ASSERT_EQ(w.size(), size_t(12 + 255 + 12 + 197));
    auto sum16 = [](const uint8* b, size_t n) { return uint16(CommChecksum(b, n)); };
    auto at16 = [&](size_t i) { return uint16(w[i] | (w[i + 1] << 8)); };
    // The leading part: type 18, 255 bytes, its own checksum.
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[1], SERIAL_PART_FRAME);
    EXPECT_EQ(w[2], 5);
    EXPECT_EQ(w[3], 255);
    EXPECT_TRUE(SerialFrameHeaderValid(w.data()));
    EXPECT_EQ(at16(10), sum16(data.data(), 255));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 255, w.begin() + 12));
    // The last: the packet's own type and number, the rest, the whole sum.
    const size_t f = 12 + 255;
    EXPECT_EQ(w[f + 0], 1);
    EXPECT_EQ(w[f + 1], COMM_BLOCK_DATA);
    EXPECT_EQ(w[f + 2], 5);
    EXPECT_EQ(w[f + 3], 197);
    EXPECT_TRUE(SerialFrameHeaderValid(w.data() + f));
    // This sum covers all 452 bytes, not the 197 in this frame. It is what lets the receiver
    // notice that the leading part is missing.
    EXPECT_EQ(at16(f + 10), sum16(data.data(), data.size()));
    EXPECT_TRUE(std::equal(data.begin() + 255, data.end(), w.begin() + f + 12));
    // 255 bytes still go in one frame.
    EXPECT_EQ(FramesOf({{0, Pattern(255, 1)}}).size(), size_t(12 + 255));
}

TEST_F(Serial, PacketNumbersRunFrom1To255AndAResendKeepsItsNumber) {
    TSerial* d = Open(1);
    line.Cut(true);
    std::vector<int32> numbers;
    // 257 sendings pass the wrap: the 255th packet has number 255, the 256th has 1 and the 257th
    // has 2. The resend that follows keeps its 77 and does not use up a number, so the next one is
    // still 3.
    for (int i = 0; i < 257; ++i) {
        CommPacket p{};
        d->Send(&p, false);
        numbers.push_back(p.wSeq);
        EXPECT_EQ(p.dest, 0);
        EXPECT_EQ(uint32(p.signature), SERIAL_SIGNATURE);
    }
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[254], 255);
    EXPECT_EQ(numbers[255], 1) << "after 255 comes 1, never 0";
    EXPECT_EQ(numbers[256], 2);
    CommPacket again{};
    again.wSeq = 77;
    d->Send(&again, true);
    EXPECT_EQ(again.wSeq, 77);
    EXPECT_EQ(d->NextSeq(), 3);
    delete d;
}

// ---------------------------------------------------------------------------
// Reception

// A frame as another device writes it.
Bytes Frame(int32 wSeq, int32 type, int32 arg, const Bytes& data) {
    uint8 h[12];
    // Written with the program's own header function, so a layout error common to both directions
    // would not show here; FramesMatchTheLayout checks the bytes themselves. data has to fit one
    // frame, at most 255 bytes.
    SerialWriteFrameHeader(wSeq, type, arg, int32(data.size()), uint16(CommChecksum(data.data(), data.size())), h);
    Bytes f(h, h + 12);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(Serial, NoiseInFrontOfGoodFramesIsSkippedAndThePeerAskedOnceForItsPackets) {
    const Bytes good = Frame(9, COMM_XFER_BLOCK_DATA, 4, {'h', 'i'});
    const Bytes later = Frame(10, COMM_XFER_BLOCK_DATA, 4, {'!'});
    // This header's checksum is right, so it is the type alone that makes the device reject it.
    Bytes type20 = Frame(8, 20, 0, {1, 2, 3});
    Bytes badHeaderSum = Frame(8, 0, 0, {1, 2, 3});
    // Byte 8 is the low byte of the header's checksum.
    badHeaderSum[8] ^= 1;
    Bytes badData = Frame(8, 0, 3, {1, 2, 3});
    // Byte 13 is the second data byte. The header stays valid, so the frame is taken and delivered
    // with an error, and the device itself sends no DATA_NAK.
    badData[13] ^= 0x40;
    Bytes junk;
    for (int i = 0; i < 700; ++i) junk.push_back(uint8(i * 37 + 11));
    // Half a header's worth of a signature in the noise.
    const Bytes lure = {0x88, 0xce, 0xea, 0xac, 0x00, 0x00, 0x88, 0xce};
    struct Row {
        const char* what;
        Bytes stream;
        size_t packets;        // delivered, the two good frames among them
        bool badChecksumFirst;  // the first one delivered fails its data check
        bool asks;             // a DATA_NAK naming 0 went to the peer
    };
    const Row rows[] = {
        {"good frames alone", Cat({good, later}), 2, false, false},
        {"junk in front", Cat({Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, good, later}), 2, false, true},
        {"a header of type 20", Cat({type20, good, later}), 2, false, true},
        {"a header whose checksum is wrong", Cat({badHeaderSum, good, later}), 2, false, true},
        {"more noise than the buffer holds", Cat({junk, good, later}), 2, false, true},
        {"signature bytes in the noise", Cat({lure, lure, good, later}), 2, false, true},
        {"a frame whose data is damaged", Cat({badData, good, later}), 3, true, false},
        {"fewer than 12 bytes of noise", Cat({Bytes{0x55, 0x55, 0x55}, good, later}), 2, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        line.Cut(true);
        TSerial* d = Open(1);
        line.ClearWritten(0);
        // The stream comes in pieces of 40 bytes, as a line gives them.
        std::vector<Got> got;
        // Pieces can end inside a frame or a header, so the device must hold on to an unfinished
        // frame between calls. The 700 bytes of junk come in many pieces and still lead to one
        // DATA_NAK.
        for (size_t at = 0; at < row.stream.size(); at += 40) {
            line.Feed(0, Bytes(row.stream.begin() + at, row.stream.begin() + std::min(at + 40, row.stream.size())));
            for (Got& g : Drain(d)) got.push_back(g);
        }
        for (Got& g : Drain(d)) got.push_back(g);
        ASSERT_EQ(got.size(), row.packets);
        if (row.badChecksumFirst) {
            EXPECT_EQ(got[0].error, COMM_BAD_CHECKSUM);
            EXPECT_EQ(got[0].wSeq, 8) << "a damaged packet is still named, so it can be refused";
        }
        const Got& a = got[got.size() - 2];
        const Got& b = got.back();
        EXPECT_EQ(a.error, COMM_OK);
        EXPECT_EQ(a.wSeq, 9);
        EXPECT_EQ(a.arg, 4);
        EXPECT_EQ(a.data, Bytes({'h', 'i'}));
        EXPECT_EQ(b.wSeq, 10);
        EXPECT_EQ(b.data, Bytes({'!'}));
        EXPECT_EQ(d->Buffered(), 0) << "nothing left behind";
        const Bytes w = line.Written(0);
        EXPECT_EQ(!w.empty(), row.asks);
        if (!w.empty()) {
            ASSERT_EQ(w.size(), size_t(12)) << "asked once for this loss";
            EXPECT_EQ(w[1], COMM_DATA_NAK);
            EXPECT_EQ(w[2], 0);
        }
        delete d;
    }
}

TEST_F(Serial, NothingPendingReceivesNothingWithoutAnError) {
    TSerial* d = Open(1);
    uint8 buf[8] = {7};
    CommPacket p{};
    p.wSeq = 42;
    p.data = buf;
    // COMM_OK does not mean that a packet came: with nothing pending, the packet and its buffer
    // stay as they were. A caller tells the two apart with PacketAvailable.
    EXPECT_EQ(d->Receive(&p), COMM_OK);
    EXPECT_EQ(d->GetError(), COMM_OK);
    EXPECT_EQ(p.wSeq, 42);
    EXPECT_EQ(buf[0], 7);
    delete d;
}

TEST_F(Serial, ALongPacketsPartsAreJoinedAndALostOrDamagedPartFailsItsCheck) {
    const Bytes data = Pattern(452, 9);
    const Bytes frames = FramesOf({{COMM_BLOCK_DATA, data}});
    // The first frame is 12 + 255 = 267 bytes; the second is the rest, under the packet's own
    // type.
    const Bytes part(frames.begin(), frames.begin() + 267), last(frames.begin() + 267, frames.end());
    Bytes damagedPart = part;
    damagedPart[100] ^= 1;
    const Bytes next = Frame(2, COMM_XFER_BLOCK_DATA, 1, {'x'});
    // A part is not delivered by itself: it waits for the frame that ends the packet, whose
    // checksum covers the whole. A repeated part replaces the one held instead of being joined to
    // it, and another packet in between discards it, so the parts must arrive next to each other.
    struct Row {
        const char* what;
        Bytes stream;
        std::vector<uint8> errors;  // of the packets delivered
        bool whole;                 // the first one is the 452 bytes
    };
    const Row rows[] = {
        {"both frames", Cat({part, last, next}), {COMM_OK, COMM_OK}, true},
        {"the part lost", Cat({last, next}), {COMM_BAD_CHECKSUM, COMM_OK}, false},
        {"the part damaged", Cat({damagedPart, last, next}), {COMM_BAD_CHECKSUM, COMM_OK}, false},
        {"sent again after its last frame was lost", Cat({part, part, last, next}), {COMM_OK, COMM_OK}, true},
        {"another packet between", Cat({part, next, last}), {COMM_OK, COMM_BAD_CHECKSUM}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TSerial* d = Open(1);
        line.Cut(true);
        line.Feed(0, row.stream);
        const std::vector<Got> got = Drain(d);
        ASSERT_EQ(got.size(), row.errors.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].error, row.errors[i]) << i;
        if (row.whole) {
            EXPECT_EQ(got[0].type, COMM_BLOCK_DATA);
            EXPECT_EQ(got[0].wSeq, 1);
            EXPECT_EQ(got[0].data, data);
        }
        delete d;
    }
}

// ---------------------------------------------------------------------------
// The handshake

std::vector<uint32> gDraws;
size_t gDrawn = 0;
// Once the scripted draws are used up it gives 1000 plus the running index, which differs each
// time, so two ends that have to draw again do not go on drawing the same number.
uint32 NextDraw() { return gDrawn < gDraws.size() ? gDraws[gDrawn++] : 1000 + uint32(gDrawn++); }

struct SerialProbe : TSerial {
    // Lets a test set the line speed directly; the last row below needs it at 0, which is what a
    // failed WaitForCall leaves.
    void SetLineSpeed(int32 s) { lineSpeed_ = s; }
};

TEST_F(Serial, TheHandshakeMakesTheLargerNumberNode0OnBothSides) {
    struct Row {
        const char* what;
        std::vector<uint32> draws;  // the first is A's, the second B's
        // -1 means the row does not fix which end becomes node 0; the test then asks just that the
        // two nodes differ.
        int32 nodeA;               // then B is the other
        int32 speedA;
    };
    const Row rows[] = {
        {"A draws the larger", {500, 7}, 0, 38400},
        {"B draws the larger", {7, 500}, 1, 38400},
        {"both draw the same first", {42, 42, 9, 1000}, -1, 38400},
        {"after a failed wait for a call the line speed is 0", {500, 7}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gDraws = row.draws;
        gDrawn = 0;
        TSerial::SetNumberSourceForTest(&NextDraw);
        SerialProbe* a = Open<SerialProbe>(1);
        TSerial* b = Open(2);
        a->SetLineSpeed(row.speedA);
        // Stays 99 if the peer never ran Connect, which the check for COMM_OK then catches.
        uint8 errorB = 99;
        line.StartPeer([&](const std::atomic<bool>&) { errorB = b->Connect(); });
        const uint32 start = uint32(clock.Nanos() / 1000000);
        EXPECT_EQ(a->Connect(), COMM_OK);
        line.FinishPeer();
        EXPECT_EQ(errorB, COMM_OK);
        if (row.nodeA >= 0) {
            EXPECT_EQ(a->Node(), row.nodeA);
        }
        EXPECT_NE(a->Node(), b->Node()) << "the two ends never take the same node";
        int remote = -1;
        EXPECT_EQ(a->GetRemoteNodes(&remote), 1);
        EXPECT_EQ(remote, b->Node());
        EXPECT_EQ(b->GetRemoteNodes(&remote), 1);
        EXPECT_EQ(remote, a->Node());
        // A CONNECT a second until the peer's number came, four more, then
        // the last one and CONNECT_OK.
        EXPECT_GE(uint32(clock.Nanos() / 1000000) - start, 5000u);
        // What is left on the line are late handshake packets.
        for (const Got& g : Drain(a)) EXPECT_TRUE(g.type == COMM_CONNECT || g.type == COMM_CONNECT_OK) << g.type;
        delete a;
        delete b;
        // Late handshake packets must not reach the next row's devices.
        line.Clear();
    }
}

int gWaitCalls = 0;
int gCancelAt = 0;
std::thread::id gMain;
int CancelOnMainAt(int phase) {
    // The peer's Connect calls the same procedure from its own thread; leaving that out keeps the
    // count to A's passes. Phase 0 is the start of the wait and is no pass either.
    if (phase == 0 || std::this_thread::get_id() != gMain) return 0;
    return ++gWaitCalls == gCancelAt ? 1 : 0;
}

TEST_F(Serial, ACancelAfterThePeerWasSeenStillFinishesTheHandshakeOneBeforeFails) {
    gMain = std::this_thread::get_id();
    SetCommWaitProc(&CancelOnMainAt);
    for (bool peer : {true, false}) {
        SCOPED_TRACE(peer ? "the peer answers" : "no peer");
        gWaitCalls = 0;
        // By the third pass A has heard from the peer, if there is one, and the cancel no longer
        // stops the handshake; without a peer the same cancel makes Connect fail. After it the
        // procedure is not asked again, so the count stays at 3.
        gCancelAt = 3;
        TSerial* a = Open(1);
        TSerial* b = Open(2);
        if (peer) line.StartPeer([&](const std::atomic<bool>&) { b->Connect(); });
        const uint8 e = a->Connect();
        if (peer) line.FinishPeer();
        EXPECT_EQ(gWaitCalls, 3) << "asked once a pass until it cancelled";
        EXPECT_EQ(e, peer ? COMM_OK : COMM_CONNECTION_FAILED);
        EXPECT_EQ(a->GetError(), e);
        if (peer) {
            EXPECT_NE(a->Node(), b->Node());
        }
        delete a;
        delete b;
        line.Clear();
    }
}

// ---------------------------------------------------------------------------
// The link manager over two serial devices

TEST_F(Serial, TheLinkManagersTrafficRunsOverTheSerialPairATurnOf40ActionsAmongIt) {
    TCommMgr* a = new (NewSystem) TCommMgr;
    TCommMgr* b = new (NewSystem) TCommMgr;
    TSerial* da = new (NewSystem) TSerial;
    TSerial* db = new (NewSystem) TSerial;
    da->SetPort(1);
    db->SetPort(2);
    ASSERT_EQ(a->Open(da, 0), COMM_OK);  // the managers own the devices from here
    ASSERT_EQ(b->Open(db, 0), COMM_OK);
    line.StartPeer([&](const std::atomic<bool>&) { b->Connect(); });
    ASSERT_EQ(a->Connect(), COMM_OK);
    line.FinishPeer();

    struct In {
        int32 type, arg;
        Bytes data;
    };
    auto takeIn = [](TCommMgr* m, std::vector<In>* got) {
        Bytes buffer(COMM_BLOCK_DATA_MAX);
        while (m->PacketAvailable(nullptr)) {
            CommPacket p{};
            p.data = buffer.data();
            if (m->Receive(&p, int32(buffer.size())) == 0)
                got->push_back({p.type, p.arg, Bytes(buffer.begin(), buffer.begin() + p.len)});
        }
    };
    // 824 bytes: a turn's 24-byte header and 40 actions of 20 bytes.
    const size_t sizes[] = {0, 1, 255, 256, 451, 452, 824, 905};
    for (int direction = 0; direction < 2; ++direction) {
        SCOPED_TRACE(direction == 0 ? "A to B" : "B to A");
        TCommMgr* from = direction == 0 ? a : b;
        TCommMgr* to = direction == 0 ? b : a;
        std::vector<In> got;
        // End 0 (A) is driven here; B answers on the peer's thread.
        if (direction == 0)
            line.StartPeer([&](const std::atomic<bool>& stop) {
                while (!stop) takeIn(to, &got);
            });
        else
            line.StartPeer([&](const std::atomic<bool>&) {
                for (size_t i = 0; i < std::size(sizes); ++i) {
                    Bytes m = Pattern(sizes[i], int(i));
                    CommPacket p{};
                    p.arg = int32(10 + i);
                    p.dest = da->Node();
                    p.len = int32(m.size());
                    p.data = m.data();
                    ASSERT_EQ(from->Send(&p, true), COMM_OK) << sizes[i];
                }
            });
        if (direction == 0) {
            for (size_t i = 0; i < std::size(sizes); ++i) {
                // Noise on the line now and then: the layer asks again.
                if (i == 3) line.Feed(1, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 1, 2, 3, 4, 5, 6});
                Bytes m = Pattern(sizes[i], int(i));
                CommPacket p{};
                p.arg = int32(10 + i);
                p.dest = db->Node();
                p.len = int32(m.size());
                p.data = m.data();
                ASSERT_EQ(from->Send(&p, true), COMM_OK) << sizes[i];
            }
            // A goes on being pumped after its last Send, as B may still ask for something again.
            // The guard turns a message that never comes into a failed count below rather than an
            // endless loop.
            for (int guard = 0; got.size() < std::size(sizes) && guard < 2000; ++guard) a->Pump(false);
            line.StopPeer();
        } else {
            for (int guard = 0; got.size() < std::size(sizes) && guard < 20000; ++guard) takeIn(to, &got);
            line.FinishPeer();
        }
        ASSERT_EQ(got.size(), std::size(sizes));
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(sizes[i]);
            // The pattern's seed is the message's index, so this finds lost, doubled or reordered
            // messages as well as damaged bytes.
            EXPECT_EQ(got[i].data, Pattern(sizes[i], int(i)));
            // A message longer than 451 bytes arrives as a block, type 8, arg 0.
            EXPECT_EQ(got[i].type, sizes[i] > 451 ? COMM_BLOCK_HEADER : COMM_XFER_BLOCK_DATA);
            EXPECT_EQ(got[i].arg, sizes[i] > 451 ? 0 : int32(10 + i));
        }
    }
    delete a;
    delete b;
}

// ---------------------------------------------------------------------------
// The modem

int gModemCancelAt = 0;
int gModemWaits = 0;
std::vector<int> gPhases;
int ModemWait(int phase) {
    // Recorded before the phase is looked at, so tests can check that a wait opened with phase 0,
    // which does not count as a pass.
    gPhases.push_back(phase);
    if (phase == 0) return 0;
    // A gModemCancelAt of 0 never cancels, since the count is raised before the comparison and so
    // starts at 1.
    return ++gModemWaits == gModemCancelAt ? 1 : 0;
}

class Modem : public Serial {
protected:
    Modem() {
        // Runs after the base constructor and so replaces the null procedure set there. The base
        // destructor puts back the one saved before both, so this class needs no destructor.
        SetCommWaitProc(&ModemWait);
        gModemCancelAt = 0;
        gModemWaits = 0;
        gPhases.clear();
    }
    int Count(const std::string& call) const {
        int n = 0;
        // The log goes on growing through a test, so tests with several rows take a count before
        // and compare the difference.
        for (const std::string& c : line.ModemCalls()) n += c == call;
        return n;
    }
};

TEST_F(Modem, InitStartsTheModemWithoutSettingTheSpeed) {
    TModem* m = Open<TModem>(2);
    EXPECT_EQ(line.ModemCalls(),
              std::vector<std::string>({"reply 800 OK", "attach Modem Initialization", "start"}));
    // Port 2 is end 1, and although Open gave a baud rate, a modem's Init sends none to the port.
    EXPECT_TRUE(line.Speeds(1).empty());
    EXPECT_TRUE(m->OnHook());
    delete m;
    EXPECT_EQ(Count("hangup"), 0) << "never off the hook: no hang-up";
    EXPECT_EQ(line.Alive(), 0);
}

TEST_F(Modem, CommandsWaitForOk) {
    struct Row {
        const char* what;
        // The number beside a line is the time left after it. In the last row the budget of 2000
        // shrinks to 1500, 400 and 0, so the third read ends the wait and the OK behind it is
        // never read.
        std::vector<ModemLine> script;
        uint8 error;
        int reads;
    };
    const Row rows[] = {
        {"OK at once", {{"OK"}}, COMM_OK, 1},
        {"the echo, then OK", {{"ATZ"}, {"OK"}}, COMM_OK, 2},
        {"an error, then the time is up", {{"ERROR", 0}}, MODEM_NO_OK, 1},
        {"silence", {}, MODEM_NO_OK, 1},
        {"OK too late", {{"", 1500}, {"", 400}, {"", 0}, {"OK"}}, MODEM_NO_OK, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TModem* m = Open<TModem>(1);
        line.Script(row.script);
        const int before = line.ModemReads(), commands = Count("command M1 X4"), reads = Count("read 2000");
        EXPECT_EQ(m->SendCommand("M1 X4"), row.error);
        EXPECT_EQ(line.ModemReads() - before, row.reads);
        EXPECT_EQ(Count("command M1 X4") - commands, 1);
        EXPECT_EQ(Count("read 2000") - reads, 1) << "the whole budget first";
        delete m;
        line.Script({});
    }
}

TEST_F(Modem, DialWaitsForTheConnectionHangsUpOnCancelAndAfterFiftyLines) {
    struct Row {
        const char* what;
        std::vector<ModemLine> script;
        int cancelAt;
        uint8 error;
        int reads, hangups;
    };
    // The single BUSY comes again on each read until fifty lines have passed, so it does not end
    // the wait. NO DIALTONE ends it after one line without a hang-up, while a cancel or running
    // out of lines hangs up.
    const Row rows[] = {
        {"CONNECT", {{"RINGING"}, {"CONNECT 2400"}}, 0, COMM_OK, 2, 0},
        {"NO DIALTONE", {{"NO DIALTONE"}}, 0, COMM_CONNECTION_FAILED, 1, 0},
        {"BUSY, no answer after fifty lines", {{"BUSY"}}, 0, COMM_CONNECTION_FAILED, 50, 1},
        {"cancelled", {}, 3, COMM_CONNECTION_FAILED, 3, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TModem* m = Open<TModem>(1);
        m->dialMethod = MODEM_DIAL_PULSE;
        line.Script(row.script);
        gModemCancelAt = row.cancelAt;
        gModemWaits = 0;
        gPhases.clear();
        const int reads = Count("read 1000"), hangups = Count("hangup"), methods = Count("method 9"),
                  dials = Count("dial 5551234");
        EXPECT_EQ(m->Dial("5551234"), row.error);
        EXPECT_EQ(m->GetError(), row.error);
        EXPECT_EQ(Count("read 1000") - reads, row.reads);
        EXPECT_EQ(Count("hangup") - hangups, row.hangups);
        EXPECT_EQ(Count("method 9") - methods, 1);
        EXPECT_EQ(Count("dial 5551234") - dials, 1);
        ASSERT_FALSE(gPhases.empty());
        EXPECT_EQ(gPhases[0], 0) << "the wait begins";
        // The device counts as off the hook after each of these outcomes, even when Dial itself
        // hung up. That is why deleting it adds one more hang-up in each row.
        EXPECT_FALSE(m->OnHook());
        delete m;
        line.Script({});
        EXPECT_EQ(Count("hangup") - hangups, row.hangups + 1) << "off the hook, the device hangs up as it goes";
    }
}

TEST_F(Modem, AnswerTakesTheLastConnectSpeedOfThirtyLines) {
    struct Row {
        const char* what;
        std::vector<ModemLine> script;
        int cancelAt;
        int32 result;
        int reads;
    };
    // A CONNECT line does not end the reading, so the last speed within the thirty lines wins. NO
    // CARRIER or a cancel gives 0 even after a CONNECT. With no CONNECT at all the line speed
    // stays at 38400, which is separate from the 9600 that Open sets as baud rate.
    const Row rows[] = {
        {"CONNECT 9600 and nothing else", {{"CONNECT 9600"}}, 0, 9600, 30},
        {"CONNECT 2400 then 1200", {{"CONNECT 2400"}, {"CONNECT 1200"}}, 0, 1200, 30},
        {"NO CARRIER", {{"CONNECT 4800"}, {"NO CARRIER"}}, 0, 0, 2},
        {"cancelled", {{"CONNECT 4800"}}, 2, 0, 2},
        {"no connect line: the speed it had", {}, 0, 38400, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TModem* m = Open<TModem>(1);
        line.Script(row.script);
        gModemCancelAt = row.cancelAt;
        gModemWaits = 0;
        const int before = line.ModemReads();
        EXPECT_EQ(m->Answer(), row.result);
        EXPECT_EQ(m->LineSpeed(), row.result);
        EXPECT_EQ(line.ModemReads() - before, row.reads);
        const std::vector<int32_t> speeds = line.Speeds(0);
        if (row.result > 0) {
            ASSERT_FALSE(speeds.empty());
            EXPECT_EQ(speeds.back(), row.result) << "the port runs at the connect speed";
        }
        EXPECT_FALSE(m->OnHook());
        delete m;
        line.Script({});
    }
}

TEST_F(Modem, WaitForCallAnswersARingAndFailsOnADroppedLineOrACancel) {
    struct Row {
        const char* what;
        std::vector<ModemLine> script;
        int cancelAt;
        uint8 error;
        int32 speed;
        bool answered, hungUp;
    };
    // A negative number beside a line stands for a dropped line and ends the wait. A hang-up
    // belongs to a call that was answered and then failed: the dropped and the cancelled rows
    // never answered, so they have none. Each failure leaves the line speed at 0.
    const Row rows[] = {
        {"a ring", {{""}, {"RINGING"}, {"RING"}, {"CONNECT 4800"}}, 0, COMM_OK, 4800, true, false},
        {"a ring, then no carrier", {{"RING"}, {"NO CARRIER"}}, 0, COMM_CONNECTION_FAILED, 0, true, true},
        {"the line dropped", {{"", -847}}, 0, COMM_CONNECTION_FAILED, 0, false, false},
        {"cancelled", {}, 4, COMM_CONNECTION_FAILED, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TModem* m = Open<TModem>(1);
        line.Script(row.script);
        gModemCancelAt = row.cancelAt;
        gModemWaits = 0;
        gPhases.clear();
        const int hangupsBefore = Count("hangup"), answersBefore = Count("answer");
        EXPECT_EQ(m->WaitForCall(), row.error);
        EXPECT_EQ(m->LineSpeed(), row.speed);
        EXPECT_EQ(Count("answer") - answersBefore, row.answered ? 1 : 0);
        // Checked before the delete, which may add a hang-up of its own.
        EXPECT_EQ(Count("hangup") - hangupsBefore, row.hungUp ? 1 : 0);
        EXPECT_EQ(gPhases.front(), 0);
        delete m;
        line.Script({});
    }
}

// ---------------------------------------------------------------------------
// Openings that fail

TEST_F(Serial, OpeningFailsWithoutPortHandlesOrAPortNumber) {
    struct Row {
        const char* what;
        bool modem;
        int32 port;
        bool handles;
    };
    const Row rows[] = {
        {"serial, no handles", false, 1, false},
        {"modem, no handles", true, 1, false},
        {"serial, port 0", false, 0, true},
        {"modem, port 5", true, 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        line.NoHandles(0, !row.handles);
        // Created by hand because Open expects Init to succeed. The delete below goes through a
        // TSerial pointer for a modem as well.
        TSerial* d = row.modem ? new (NewSystem) TModem : new (NewSystem) TSerial;
        d->SetPort(row.port);
        EXPECT_EQ(d->Init(0), COMM_INIT_FAILED);
        EXPECT_STREQ(CommErrorName(d->GetError()), "INIT FAILED");
        EXPECT_EQ(d->Connect(), COMM_CONNECTION_FAILED) << "no port, no handshake";
        delete d;
    }
    EXPECT_EQ(line.Alive(), 0);
}

TEST(SerialDrivers, TheProgramsOwnDriversGiveInitFailed) {
    // No fixture and so no fake line here: the devices meet the drivers linked into the program.
    // Send repeats Init's error instead of losing the packet silently.
    for (bool modem : {false, true}) {
        TSerial* d = modem ? new (NewSystem) TModem : new (NewSystem) TSerial;
        d->SetPort(1);
        d->SetBaudRate(9600);
        EXPECT_EQ(d->Init(0), COMM_INIT_FAILED) << modem;
        CommPacket p{};
        EXPECT_EQ(d->Send(&p, false), COMM_INIT_FAILED) << "nothing goes out";
        EXPECT_EQ(d->PacketAvailable(), 0);
        delete d;
    }
}

TEST_F(Serial, ASpeedThePortRefusesIsFatal) {
    // Set before EXPECT_EXIT, whose child process inherits it. The device lives and ends in that
    // child, so there is nothing to delete here. Init applies a speed although SetBaudRate was not
    // called.
    line.RefuseSpeed(0, true);
    EXPECT_EXIT(
        {
            TSerial* d = new (NewSystem) TSerial;
            d->SetPort(1);
            d->Init(0);
        },
        testing::ExitedWithCode(1), "Could not set baud rate");
}

}  // namespace
