// The link manager with the null device and the network device over the
// platform's driver entry points, which in this build answer 0 or null.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "COMMMGR.HPP"
#include "SAVEMGR.HPP"

namespace {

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
    EXPECT_FALSE(CommReadHeader(wire, 35, &back)) << "a short header is refused";
}

TEST(CommErrors, HaveTheirNamesAndNoneBeyondTheTable) {
    EXPECT_STREQ(CommErrorName(0), "OK");
    EXPECT_STREQ(CommErrorName(COMM_NULL_CLASS), "NULL CLASS");
    EXPECT_STREQ(CommErrorName(COMM_CONNECTION_FAILED), "CONNECTION FAILED");
    EXPECT_STREQ(CommErrorName(17), "BAD PACKET TYPE");
    EXPECT_STREQ(CommErrorName(18), "");
    EXPECT_STREQ(CommErrorName(19), "");
}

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
    for (int i = 0; i < gSaveMgr.Count(); ++i)
        registered |= gSaveMgr.Callback(i) == &TCommMgr::ArchiveCallback;
    EXPECT_TRUE(registered);
    FILE* f = std::tmpfile();
    for (uint16 mode = SAVE_BEGIN; mode <= RESTORE_END; ++mode)
        EXPECT_EQ(TCommMgr::ArchiveCallback(mode, f), 0) << mode;
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);

    delete mgr;
    EXPECT_EQ(gCommMgr, nullptr);
}

TEST(NetworkDevice, StartsButNeverConnectsWithoutADriver) {
    TCommMgr* mgr = new (NewSystem) TCommMgr;
    TNetwork* net = new (NewSystem) TNetwork;
    EXPECT_EQ(mgr->Open(net, 0), COMM_OK) << "the driver starts";
    EXPECT_TRUE(net->AckBody());
    EXPECT_EQ(mgr->Connect(), COMM_CONNECTION_FAILED);
    EXPECT_EQ(mgr->GetNodeId(), 0);
    EXPECT_EQ(mgr->GetError(), COMM_CONNECTION_FAILED);
    EXPECT_EQ(net->Init(0), COMM_CONNECTION_FAILED) << "a second start only reports the error";
    int nodes[4] = {-9, -9, -9, -9};
    EXPECT_EQ(mgr->GetRemoteNodes(nodes), -1);
    EXPECT_EQ(nodes[0], -9);
    EXPECT_EQ(mgr->PacketAvailable(nullptr), 0);
    CommPacket out{};
    EXPECT_EQ(net->Receive(&out), COMM_PACKET_NOT_AVAILABLE);

    // A message too long for a block transfer is refused at once.
    std::vector<uint8> data(COMM_BLOCK_DATA_MAX + 1);
    CommPacket big{};
    big.len = int32(data.size());
    big.data = data.data();
    EXPECT_EQ(mgr->Send(&big, true), COMM_SEND_FAILED);
    delete mgr;  // deletes the device with it
}

}  // namespace
