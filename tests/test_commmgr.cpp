// The link packet, the null device, the link manager's start, and the
// network device over the platform's driver entry points: without a driver
// (no settings), and over a driver of the test's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "COMMMGR.HPP"
#include "SAVEMGR.HPP"
#include "driver_linux.hpp"

namespace {

// The words lie in wire order, four bytes each. arg is word 2, so it starts at byte 8, where -3
// (0xFFFFFFFD) puts its low byte 0xFD first. len is word 3, bytes 12 to 15, so 0x01020304 starts
// with 0x04 and ends with 0x01.
TEST(CommPacketHeader, IsNineLittleEndianWordsAndReadsBack) {
    CommPacket p{};
    p.wSeq = 1;
    p.type = 2;
    p.arg = -3;
    p.len = 0x01020304;
    p.dest = 5;
    p.src = 6;
    p.signature = int32(0xaceace88u);
    p.hdrSum = 8;
    p.dataSum = 9;
    uint8 wire[COMM_WIRE_HEADER_BYTES];
    CommWriteHeader(p, wire);
    EXPECT_EQ(wire[12], 0x04);
    EXPECT_EQ(wire[15], 0x01);
    EXPECT_EQ(wire[8], 0xFD);
    CommPacket back{};
    ASSERT_TRUE(CommReadHeader(wire, sizeof wire, &back));
    EXPECT_EQ(back.arg, -3);
    EXPECT_EQ(back.len, 0x01020304);
    EXPECT_EQ(uint32(back.signature), 0xaceace88u);
    EXPECT_EQ(back.dataSum, 9);
    // Nine words of four bytes make 36, so 35 is the longest length that is still too short.
    EXPECT_FALSE(CommReadHeader(wire, 35, &back)) << "a short header is refused";
}

// A number past the last name gives an empty string and not a null pointer, which EXPECT_STREQ
// would tell apart from "".
TEST(CommErrors, HaveTheirNamesAndNoneBeyondTheTable) {
    EXPECT_STREQ(CommErrorName(0), "OK");
    EXPECT_STREQ(CommErrorName(COMM_NULL_CLASS), "NULL CLASS");
    EXPECT_STREQ(CommErrorName(COMM_CONNECTION_FAILED), "CONNECTION FAILED");
    EXPECT_STREQ(CommErrorName(17), "BAD PACKET TYPE");
    EXPECT_STREQ(CommErrorName(18), "");
    EXPECT_STREQ(CommErrorName(19), "");
}

TEST(CommChecksum, WeighsEachByteByItsPlaceAndFoldsAt65535) {
    const std::vector<uint8> ff(300, 0xff);
    const struct {
        const char* name;
        std::vector<uint8> bytes;
        // Places count from 1: "abc" gives 1*97 + 2*98 + 3*99 = 590, too small to fold. For 300
        // bytes of 255 the weighted sum is 255 * (300*301/2) = 11513250, and folding adds its
        // quotient by 65535, which is 175.
        uint32 sum;
    } cases[] = {
        {"no bytes", {}, 0},
        {"abc", {'a', 'b', 'c'}, 590},
        {"300 bytes of 255", ff, 11513250u + 11513250u / 65535u},
    };
    for (const auto& c : cases) EXPECT_EQ(CommChecksum(c.bytes.data(), c.bytes.size()), c.sum) << c.name;
}

// The device is one shared instance, so its first error has to be read before ClearError wipes it.
TEST(NullDevice, FailsEverythingThatActsAndNeverHasAPacket) {
    TNULL& null = TNULL::Instance();
    EXPECT_EQ(null.GetError(), COMM_NULL_CLASS) << "from construction";
    null.ClearError();
    EXPECT_EQ(null.PacketAvailable(), 0);
    EXPECT_EQ(null.GetError(), COMM_OK) << "looking changes no error";
    EXPECT_EQ(null.GetRemoteNodes(nullptr), 0);
    CommPacket p{};
    EXPECT_EQ(null.Send(&p, false), COMM_NULL_CLASS);
    EXPECT_EQ(null.Receive(&p), COMM_NULL_CLASS);
    EXPECT_EQ(null.Init(0), COMM_NULL_CLASS);
    EXPECT_EQ(null.Connect(), COMM_NULL_CLASS);
}

// The constructor publishes the manager in gCommMgr and the destructor sets that back to null, so
// the checks on the global bracket the manager's life.
TEST(LinkManager, StartsWithTheNullDeviceAndSavesNothing) {
    TCommMgr* mgr = new (NewSystem) TCommMgr;
    EXPECT_EQ(gCommMgr, mgr);
    EXPECT_EQ(mgr->Device(), &TNULL::Instance());
    EXPECT_EQ(mgr->Pump(false), -1);
    EXPECT_EQ(mgr->PacketAvailable(nullptr), 0);
    CommPacket out{};
    out.arg = 77;
    EXPECT_EQ(mgr->Receive(&out), 1);
    EXPECT_EQ(out.arg, 77) << "nothing ready: the packet is left as it was";
    EXPECT_EQ(mgr->DiscardMessage(), 0);
    EXPECT_EQ(mgr->Open(nullptr, 0), mgr->GetError());
    EXPECT_EQ(mgr->Device(), &TNULL::Instance());

    // Its archive callback is registered and writes nothing in any mode.
    bool registered = false;
    // The whole list is searched, as the callback's position depends on what else has registered.
    for (int i = 0; i < gSaveMgr.Count(); ++i)
        registered |= gSaveMgr.Callback(i) == &TCommMgr::ArchiveCallback;
    EXPECT_TRUE(registered);
    // The file position, still 0 after every mode has run, shows that no callback wrote a byte.
    FILE* f = std::tmpfile();
    for (uint16 mode = SAVE_BEGIN; mode <= RESTORE_END; ++mode)
        EXPECT_EQ(TCommMgr::ArchiveCallback(mode, f), 0) << mode;
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);

    delete mgr;
    EXPECT_EQ(gCommMgr, nullptr);
}

// Opening succeeds even here; the lack of a driver shows only at Connect, whose error the device
// then keeps and a second Init returns.
TEST(NetworkDevice, StartsButNeverConnectsWithoutADriver) {
    TCommMgr* mgr = new (NewSystem) TCommMgr;
    TNetwork* net = new (NewSystem) TNetwork;
    EXPECT_EQ(mgr->Open(net, 0), COMM_OK) << "the driver starts";
    EXPECT_TRUE(net->AckBody());
    EXPECT_EQ(mgr->Connect(), COMM_CONNECTION_FAILED);
    EXPECT_EQ(mgr->GetNodeId(), 0);
    EXPECT_EQ(mgr->GetError(), COMM_CONNECTION_FAILED);
    EXPECT_EQ(net->Init(0), COMM_CONNECTION_FAILED) << "a second start only reports the error";
    // The -9 marks would show a write to the first entry when the node query fails.
    int nodes[4] = {-9, -9, -9, -9};
    EXPECT_EQ(mgr->GetRemoteNodes(nodes), -1);
    EXPECT_EQ(nodes[0], -9);
    EXPECT_EQ(mgr->PacketAvailable(nullptr), 0);
    CommPacket out{};
    EXPECT_EQ(net->Receive(&out), COMM_PACKET_NOT_AVAILABLE);

    // A message too long for a block transfer (or without its data) is
    // refused at once.
    std::vector<uint8> data(COMM_BLOCK_DATA_MAX + 1);
    // The buffer really holds the one byte too many, so only the length can cause this refusal;
    // the next case has a good length and lacks only its data.
    CommPacket big{};
    big.len = int32(data.size());
    big.data = data.data();
    EXPECT_EQ(mgr->Send(&big, true), COMM_SEND_FAILED);
    big.len = 10;
    big.data = nullptr;
    EXPECT_EQ(mgr->Send(&big, true), COMM_SEND_FAILED);
    delete mgr;  // deletes the device with it
}

// A driver of the test's behind the entry points.
struct Wire {
    std::vector<CommPacket> sent;
    // Header and bytes are set separately, so a header can claim a length its data does not have.
    // The front entry is the one on offer.
    std::deque<std::pair<CommPacket, std::vector<uint8>>> arriving;
    // True between handing out the front packet and releasing it, so a release without a poll
    // before it drops nothing.
    bool polled = false;
};
// The entry points are lambdas without captures, so they reach their state through globals.
Wire gWire;
// Keeps the polled bytes alive after the poll returns, as the caller gets a pointer into it; the
// next successful poll overwrites them.
std::vector<uint8> gHeld;

// In order: poll, release, send. A poll leaves its packet at the front of the queue, and only the
// release that follows removes it.
const NetDriverInbox kWire = {
    [](void* header, int, const void** data) -> int {
        if (gWire.arriving.empty()) return 0;
        CommWriteHeader(gWire.arriving.front().first, static_cast<uint8*>(header));
        gHeld = gWire.arriving.front().second;
        // Filled up with zeros to a full slot, so that a reader copying up to that size stays
        // inside the buffer whatever the header says.
        gHeld.resize(COMM_MESSAGE_DATA_MAX);
        *data = gHeld.data();
        gWire.polled = true;
        return 1;
    },
    [] {
        if (gWire.polled && !gWire.arriving.empty()) gWire.arriving.pop_front();
        gWire.polled = false;
    },
    [](const void* header, int, const void*, int32_t, int) -> int {
        CommPacket p{};
        // Only the header is recorded, since the test looks at numbers and not at contents.
        CommReadHeader(static_cast<const uint8*>(header), COMM_WIRE_HEADER_BYTES, &p);
        gWire.sent.push_back(p);
        return 1;
    },
};

TEST(NetworkDevice, NumbersItsPacketsAndDropsWhatNoSlotHolds) {
    // The globals outlive a test, so the queue and the record start empty here.
    gWire = Wire{};
    NetDriverSetInboxForTest(&kWire);
    TNetwork* net = new (NewSystem) TNetwork;
    net->Init(0);
    CommPacket p{};
    for (int i = 0; i < 3; ++i) net->Send(&p, false);
    net->Send(&p, true);
    // Three new packets, one resend and 253 more make 257 sends but 256 new numbers. The resend
    // shifts the rest by one, so index 255 carries 255 and index 256 is the first after the wrap,
    // which skips 0.
    for (int i = 0; i < 253; ++i) net->Send(&p, false);
    ASSERT_EQ(gWire.sent.size(), 257u);
    EXPECT_EQ(gWire.sent[0].wSeq, 1);
    EXPECT_EQ(gWire.sent[2].wSeq, 3);
    EXPECT_EQ(gWire.sent[3].wSeq, 3) << "a resend keeps its number";
    EXPECT_EQ(gWire.sent[255].wSeq, 255);
    EXPECT_EQ(gWire.sent[256].wSeq, 1) << "after 255 comes 1";

    // Arriving: an id packet and lengths no receive slot holds never show.
    auto packet = [](int32 type, int32 len) {
        CommPacket h{};
        h.type = type;
        h.len = len;
        return h;
    };
    gWire.arriving.push_back({packet(COMM_XFER_BLOCK_ID, 0), {}});
    gWire.arriving.push_back({packet(0, -1), {}});
    gWire.arriving.push_back({packet(0, COMM_MESSAGE_DATA_MAX + 1), {}});
    gWire.arriving.push_back({packet(0, 2), {5, 6}});
    // One call passes over the three unusable packets and stops at the fourth, whose header
    // Pending shows before Receive takes it.
    ASSERT_EQ(net->PacketAvailable(), 1);
    EXPECT_EQ(net->Pending().len, 2);
    uint8 data[COMM_MESSAGE_DATA_MAX] = {};
    CommPacket out{};
    out.data = data;
    EXPECT_EQ(net->Receive(&out), COMM_OK);
    EXPECT_EQ(out.len, 2);
    EXPECT_EQ(data[1], 6);
    EXPECT_EQ(net->PacketAvailable(), 0);
    out.arg = 77;
    EXPECT_EQ(net->Receive(&out), COMM_PACKET_NOT_AVAILABLE);
    EXPECT_EQ(out.arg, 77) << "nothing pending: out is left as it was";
    delete net;
    // Takes the test's driver away again, so that later tests do not run over it.
    NetDriverSetInboxForTest(nullptr);
}

}  // namespace
