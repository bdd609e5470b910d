// The starting-point agreement of a link game (room 11) through the
// program's own main loop, against a scripted peer on the in-memory link
// that plays the other machine's room: the frame and its checks, the lock
// step, the seed on both nodes, the regions, both hovers, the choice, its
// withdrawal and the markers' blink, the start of the battle on both
// machines' terms, the silent peer, the peer that leaves, Esc, failing
// sends, damaged and leftover messages, and every starting point's battle.
#include <gtest/gtest.h>

#include <SDL.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MAPS.HPP"
#include "MOUSEINT.HPP"
#include "NETSTORY.HPP"
#include "RESOURCE.HPP"
#include "STORY.HPP"
#include "TEXT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHANI.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "battle_fixture.hpp"
#include "TNETWORK.HPP"
#include "file_fixture.hpp"
#include "link_pair.hpp"
#include "run_program.hpp"
#include "scripted_peer.hpp"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr int kOwn = NetStory::kOwn, kPeer = NetStory::kPeer;
// A place of the screen on no region: the stone strip under the map.
constexpr int32 kAwayX = 200, kAwayY = 398;

std::vector<uint8> FrameBytes(const NetStoryFrame& f) {
    std::vector<uint8> b(NETSTORY_FRAME_BYTES);
    WriteNetStoryFrame(f, b.data());
    return b;
}

NetStoryFrame FrameOf(const ScriptedPeer::Packet& p) {
    NetStoryFrame f;
    EXPECT_TRUE(ReadNetStoryFrame(p.data.data(), p.len, &f));
    return f;
}

// A point well inside region r (its neighbours two pixels away are the
// region's too).
struct Point {
    int32 x = -1, y = -1;
};
Point InRegion(int32 r) {
    const StoryRegion& row = StoryRegionRow(r);
    int32 w = 0, h = 0;
    EXPECT_TRUE(CelSize(RES_ANIM, row.anim, row.cel, &w, &h));
    const auto [x, y] = StartingPointInRegion(r);
    EXPECT_GE(x, 0) << "region " << r;
    return {x, y};
}

bool OnScreen(grip sprite) {
    Guy* g = AFindObject<Guy>(sprite);
    return g && gGraphicsMgr->DisplayList().Holds(g->Scrim()) && !g->TestFlag(SCRIM_HIDDEN);
}

// Pixels of a canvas that are not the transparent 254.
int Inked(grip canvas) {
    const CelHeader h = ReadCelHeader(AGetResData(canvas));
    const uint8* p = AGetResData(canvas) + CEL_HEADER_BYTES;
    int n = 0;
    for (size_t i = 0; i < size_t(h.width) * h.height; ++i) n += p[i] != 254;
    return n;
}

// The other machine's room, as a script: its first frame at once, then one
// frame for every frame of this machine's it takes in, carrying its cursor,
// its region and the seed as its node keeps it (node 1 its own, node 0 the
// one it received last). A choice or withdrawal goes in its next frame;
// messages of before and after go just before and after it.
struct OtherRoom {
    int32 node = 1;
    int32 seed = 777;
    int32 held = 0;
    int32 x = 10, y = 390, point = -1;
    int32 type = NS_FRAME;
    bool silent = false;
    int32 frame = 0;
    std::vector<ScriptedPeer::Packet> before, after;
    std::vector<NetStoryFrame> got;
    std::vector<int32> gotTypes;

    int32 seedChanges = 0;  // node 1: frames after which its seed moves on
    // A withdrawal the other player makes as this room's choice comes: in
    // the other's frame that answers it, or in a frame right after that one.
    enum Withdrawal { kNever, kInTheAnswer, kAfterTheAnswer } withdraw = kNever;

    ScriptedPeer::Packet Next() {
        NetStoryFrame f;
        f.frame = frame++;
        f.seed = node == 1 ? seed : held;
        if (node == 1 && seedChanges > 0) {
            ++seed;
            --seedChanges;
        }
        f.mouseX = x;
        f.mouseY = y;
        f.point = point;
        const int32 t = type;
        type = NS_FRAME;
        return ScriptedPeer::Message(t, FrameBytes(f));
    }
    std::vector<ScriptedPeer::Packet> Answer(const ScriptedPeer::Packet& p) {
        if (p.arg < NS_FRAME || p.arg > NS_CANCEL || p.len != NETSTORY_FRAME_BYTES) return {};
        const NetStoryFrame f = FrameOf(p);
        got.push_back(f);
        gotTypes.push_back(p.arg);
        if (node == 0 && f.seed) held = f.seed;
        if (silent) return {};
        std::vector<ScriptedPeer::Packet> out = std::move(before);
        before.clear();
        const bool withdrawNow = p.arg == NS_DONE && withdraw != kNever;
        if (withdrawNow && withdraw == kInTheAnswer) type = NS_CANCEL;
        out.push_back(Next());
        if (withdrawNow && withdraw == kAfterTheAnswer) {
            type = NS_CANCEL;
            out.push_back(Next());
        }
        if (withdrawNow) withdraw = kNever;
        for (ScriptedPeer::Packet& q : after) out.push_back(std::move(q));
        after.clear();
        return out;
    }
    // The other player hovers region r (-1: off the map) with its cursor.
    void HoverOn(int32 r) {
        const Point p = r >= 0 ? InRegion(r) : Point{kAwayX, kAwayY};
        x = p.x;
        y = p.y;
        point = r;
    }
    void Choose(int32 r) {
        HoverOn(r);
        type = NS_DONE;
    }
};

BattleOptions AtTheMenu() { return MainMenuOptions(); }

class Agreement : public testing::Test {
protected:
    // The room on the machine of the node, the other room already sending.
    void Open(int32 node = 0) {
        b = std::make_unique<BattleFixture>(AtTheMenu());
        BattleFixture* f = b.get();
        peer = std::make_unique<ScriptedPeer>(
            [f](uint32 ms) { f->AdvanceClockTo(f->ClockNanos() + int64_t(ms) * 1000000); }, node);
        other.node = 1 - node;
        peer->answer = [this](const ScriptedPeer::Packet& p) { return other.Answer(p); };
        gCommMgr->Open(peer->Device(), 0);  // the game's link manager owns it now
        if (!other.silent) peer->queued.push_back(other.Next());
        peer->Start();
        gGlobals.gameMode = GM_LINK;
        gGlobals.linkDown = 0;
        AppState* s = CurrentAppState();
        s->localSideFlag = uint8(node == 0 ? 2 : 4);
        s->sideColours[2] = 3;
        s->sideColours[4] = 6;
        VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
        b->Step();
        ASSERT_NE(Room(), nullptr);
        // The room switch put the cursor in the middle of the screen.
        b->MouseTo(kAwayX, kAwayY);
    }
    // The program and the link without the room: the other room sends
    // only what the test queues.
    void OpenQuiet(int32 node) {
        b = std::make_unique<BattleFixture>(AtTheMenu());
        BattleFixture* f = b.get();
        peer = std::make_unique<ScriptedPeer>(
            [f](uint32 ms) { f->AdvanceClockTo(f->ClockNanos() + int64_t(ms) * 1000000); }, node);
        other.node = 1 - node;
        peer->answer = [this](const ScriptedPeer::Packet& p) { return other.Answer(p); };
        gCommMgr->Open(peer->Device(), 0);
        peer->Start();
        gGlobals.gameMode = GM_LINK;
        gGlobals.linkDown = 0;
        CurrentAppState()->localSideFlag = uint8(node == 0 ? 2 : 4);
    }
    // A pass with one frame of the other room's on its way.
    void StepWithAFrame() {
        peer->queued.push_back(other.Next());
        b->Step();
    }
    void TearDown() override {
        if (peer) peer->Stop();
        b.reset();
        peer.reset();
    }
    NetStory* Room() { return AFindObject<NetStory>(gGlobals.roomMgr.roomGrip); }
    NetStory& R() { return *Room(); }
    void Hover(int32 r) {
        const Point p = r >= 0 ? InRegion(r) : Point{kAwayX, kAwayY};
        b->MouseTo(p.x, p.y);
        b->Step();
        peer->Settle();
    }
    void Click(int32 r, bool right = false) {
        const Point p = r >= 0 ? InRegion(r) : Point{kAwayX, kAwayY};
        ClickScreen(*b, p.x, p.y, right);
        peer->Settle();
    }
    // A click at region r taken in one pass.
    // The click is taken in the last pass.
    void ClickNow(int32 r) {
        const Point p = InRegion(r);
        b->MouseTo(p.x, p.y);
        b->MouseButton(true);
        b->MouseButton(false);
        for (int i = 0; i < 4 && !(R().Chosen(kOwn) && R().Region(kOwn) == r); ++i) Pass();
        ASSERT_TRUE(R().Chosen(kOwn));
    }
    void Pass(int n = 1) {
        for (int i = 0; i < n; ++i) {
            b->Step();
            peer->Settle();
        }
    }
    // Passes until the room asks for a room (at most n); whether it did.
    bool PassUntilLeaving(int n) {
        for (int i = 0; i < n && VRH_RoomMgr::PendingRoom() == ROOM_NONE; ++i) Pass();
        return VRH_RoomMgr::PendingRoom() != ROOM_NONE;
    }
    uint32 Ticks() const { return gEventMgr->GameClock().GetTicks(); }
    // The room's frames that reached the other machine, and their types.
    const std::vector<NetStoryFrame>& Got() const { return other.got; }
    int32 LastTypeGot() const { return other.gotTypes.empty() ? -1 : other.gotTypes.back(); }
    // The lit regions as the room holds them, checked against the screen.
    std::set<int32> Lit() {
        std::set<int32> lit;
        for (int32 r = 0; r < NETSTORY_REGIONS; ++r) {
            EXPECT_EQ(R().Lit(r), OnScreen(R().Overlay(r))) << "region " << r;
            if (R().Lit(r)) lit.insert(r);
        }
        return lit;
    }
    // Whether a marker showed and hid again within the passes.
    bool Blinks(int who, int32 region, int passes) {
        bool on = false, off = false;
        for (int i = 0; i < passes; ++i) {
            b->AdvanceClockTo(b->ClockNanos() + 30'000'000);
            Pass();
            EXPECT_EQ(R().MarkerShown(who, region), OnScreen(R().Marker(who, region)));
            (R().MarkerShown(who, region) ? on : off) = true;
        }
        return on && off;
    }

    std::unique_ptr<BattleFixture> b;
    std::unique_ptr<ScriptedPeer> peer;
    OtherRoom other;
};

// ---------------------------------------------------------------------------
// The frame

TEST(NetStoryFrames, AreFiveLittleEndianWordsAndOnlyTheRoomsTwentyByteMessagesAreFrames) {
    NetStoryFrame f;
    f.frame = 7;
    f.seed = 0x1234;
    f.mouseX = 319;
    f.mouseY = 399;
    f.point = -1;
    const std::vector<uint8> bytes = FrameBytes(f);
    const std::vector<uint8> expected = {7, 0, 0, 0, 0x34, 0x12, 0, 0, 0x3f, 1, 0, 0, 0x8f, 1, 0, 0, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(bytes, expected);
    NetStoryFrame back;
    ASSERT_TRUE(ReadNetStoryFrame(bytes.data(), 20, &back));
    EXPECT_EQ(back.frame, 7);
    EXPECT_EQ(back.seed, 0x1234);
    EXPECT_EQ(back.point, -1);
    EXPECT_FALSE(ReadNetStoryFrame(bytes.data(), 19, &back));
    EXPECT_FALSE(ReadNetStoryFrame(nullptr, 20, &back));

    struct Row {
        const char* what;
        int32 type;
        int32 len;
        int32 mouseX, mouseY, point;
        NetStoryMessage kind;
        int32 x, y;  // as the room takes them
    };
    const Row rows[] = {
        {"a plain frame", NS_FRAME, 20, 5, 6, 3, NetStoryMessage::Frame, 5, 6},
        {"a choice", NS_DONE, 20, 5, 6, 14, NetStoryMessage::Done, 5, 6},
        {"a withdrawal", NS_CANCEL, 20, 5, 6, 99, NetStoryMessage::Cancel, 5, 6},
        {"a choice of no region", NS_DONE, 20, 5, 6, 15, NetStoryMessage::Frame, 5, 6},
        {"a choice of none", NS_DONE, 20, 5, 6, -1, NetStoryMessage::Frame, 5, 6},
        {"a choice far out", NS_DONE, 20, 5, 6, INT_MIN, NetStoryMessage::Frame, 5, 6},
        {"a cursor off the screen", NS_FRAME, 20, 100000, -5, 0, NetStoryMessage::Frame, 319, 0},
        {"a cursor far out", NS_FRAME, 20, INT_MIN, INT_MAX, 0, NetStoryMessage::Frame, 0, 399},
        {"short", NS_DONE, 19, 5, 6, 3, NetStoryMessage::Ignored, 0, 0},
        {"long", NS_FRAME, 21, 5, 6, 3, NetStoryMessage::Ignored, 0, 0},
        {"empty", NS_FRAME, 0, 5, 6, 3, NetStoryMessage::Ignored, 0, 0},
        {"the character exchange's data", 7, 76, 5, 6, 3, NetStoryMessage::Ignored, 0, 0},
        {"the character exchange's keep-alive", 3, 20, 5, 6, 3, NetStoryMessage::Ignored, 0, 0},
        {"a turn", 0, 20, 5, 6, 3, NetStoryMessage::Ignored, 0, 0},
        {"the peer leaving", VMSG_DISCONNECT, 20, 5, 6, 3, NetStoryMessage::Disconnect, 0, 0},
        {"the peer leaving, no payload", VMSG_DISCONNECT, 0, 5, 6, 3, NetStoryMessage::Disconnect, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NetStoryFrame g;
        g.mouseX = row.mouseX;
        g.mouseY = row.mouseY;
        g.point = row.point;
        std::vector<uint8> data = FrameBytes(g);
        data.resize(size_t(std::max(row.len, 0)), 0xAB);
        CommPacket p{};
        p.arg = row.type;
        p.len = row.len;
        p.data = data.data();
        NetStoryFrame out;
        out.mouseX = -9;
        EXPECT_EQ(ReadNetStoryMessage(p, &out), row.kind);
        if (row.kind == NetStoryMessage::Frame || row.kind == NetStoryMessage::Done ||
            row.kind == NetStoryMessage::Cancel) {
            EXPECT_EQ(out.mouseX, row.x);
            EXPECT_EQ(out.mouseY, row.y);
        } else {
            EXPECT_EQ(out.mouseX, -9) << "nothing read";
        }
    }
}

TEST(NetStorySeedKeeping, AgreesOnlyOnASeedThatCameRoundAndNeverOnNone) {
    // Node 1: its seed back from node 0 agrees; a seed drawn anew (its first
    // frame tried again) is not agreed until it comes round too.
    SeedRandom(4242);
    NetStorySeeds one(1);
    EXPECT_EQ(one.Outgoing(), 0);
    one.Receive(0);
    EXPECT_FALSE(one.Agreed()) << "no seed is no agreement";
    one.Draw();
    const int32 first = one.Own();
    EXPECT_GE(first, 1);
    EXPECT_LT(first, 0x8000);
    one.Receive(0);
    EXPECT_FALSE(one.Agreed());
    one.Receive(first);
    EXPECT_TRUE(one.Agreed());
    one.Draw();
    EXPECT_NE(one.Own(), first);
    EXPECT_FALSE(one.Agreed()) << "the new seed has not come back yet";
    one.Receive(first);
    EXPECT_FALSE(one.Agreed()) << "an echo of the old seed";
    one.Receive(one.Own());
    EXPECT_TRUE(one.Agreed());
    // Node 1 keeps its seed whatever arrives.
    const int32 kept = one.Own();
    one.Receive(5);
    EXPECT_EQ(one.Own(), kept);
    EXPECT_EQ(one.Outgoing(), kept);

    // Node 0 adopts what node 1 sends and agrees when it comes again; a
    // change starts over; it draws nothing.
    NetStorySeeds zero(0);
    zero.Draw();
    EXPECT_EQ(zero.Own(), 0);
    zero.Receive(0);
    EXPECT_FALSE(zero.Agreed()) << "both at none is no agreement";
    zero.Receive(300);
    EXPECT_EQ(zero.Outgoing(), 300);
    EXPECT_FALSE(zero.Agreed());
    zero.Receive(300);
    EXPECT_TRUE(zero.Agreed());
    zero.Receive(301);
    EXPECT_EQ(zero.Outgoing(), 301);
    EXPECT_FALSE(zero.Agreed()) << "a changed seed is agreed anew";
    for (int32 none : {0, -1, 32768, INT_MIN, INT_MAX}) {
        zero.Receive(none);
        EXPECT_EQ(zero.Outgoing(), 301) << none << " is no seed and changes nothing";
    }
    zero.Receive(301);
    EXPECT_TRUE(zero.Agreed());

    // A zero drawn is drawn again: the synchronised generator takes no 0.
    for (uint32 s = 1; s < 200; ++s) {
        SeedRandom(s);
        NetStorySeeds n(1);
        n.Draw();
        ASSERT_GE(n.Own(), 1) << s;
    }
}

// ---------------------------------------------------------------------------
// The lock step

TEST_F(Agreement, OneFrameGoesEachWayEveryCycleAndEachWaitsForTheOther) {
    Open(0);
    Pass(9);
    // Ten cycles, ten frames, numbered from 0, to node 1, with the cursor.
    ASSERT_EQ(Got().size(), 10u);
    for (size_t i = 0; i < Got().size(); ++i) {
        EXPECT_EQ(Got()[i].frame, int32(i));
        if (i == 0) continue;  // the cursor as the room found it
        EXPECT_EQ(Got()[i].mouseX, kAwayX);
        EXPECT_EQ(Got()[i].mouseY, kAwayY);
        EXPECT_EQ(Got()[i].point, -1);
    }
    for (const ScriptedPeer::Packet& p : peer->sent) {
        EXPECT_EQ(p.len, NETSTORY_FRAME_BYTES);
        EXPECT_EQ(p.dest, 1);
        EXPECT_EQ(p.arg, NS_FRAME);
    }
    // On the wire: each frame once, acknowledged.
    int frames = 0;
    for (const LinkPair::Sent& s : peer->Pair().SentBy(0))
        if (s.type == COMM_XFER_BLOCK_DATA) {
            ++frames;
            EXPECT_EQ(s.len, NETSTORY_FRAME_BYTES);
            EXPECT_FALSE(s.resend);
        }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(R().SendFailures(), 0);
    EXPECT_FALSE(R().FirstFrame());
    // The other room a frame ahead: the room took every frame it sent but
    // the one of its answer to the last.
    EXPECT_EQ(other.frame, 11);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);

    // Silent now: the cycle waits for its frame (the game clock runs on
    // inside it) and no frame of the room's goes out without one.
    other.silent = true;
    Pass();  // takes the frame answered last, sends its own
    const size_t sent = Got().size();
    const uint32 before = Ticks();
    b->Step();
    EXPECT_GT(Ticks() - before, NETSTORY_WAIT_TICKS) << "it waited the 120 ticks";
    peer->Settle();
    EXPECT_EQ(Got().size(), sent);
}

TEST_F(Agreement, NodeOneSendsItsSeedInEveryFrameAndNodeZeroEchoesWhatItGot) {
    for (int32 node : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "the room on node " << node);
        TearDown();
        other = OtherRoom{};
        Open(node);
        Pass(4);
        ASSERT_GE(Got().size(), 5u);
        if (node == 1) {
            const int32 seed = Got()[0].seed;
            EXPECT_GE(seed, 1);
            EXPECT_LT(seed, 0x8000);
            for (const NetStoryFrame& f : Got()) EXPECT_EQ(f.seed, seed);
            EXPECT_EQ(R().Seeds().Own(), seed);
        } else {
            // The other room's first frame came before this one's.
            for (const NetStoryFrame& f : Got()) EXPECT_EQ(f.seed, 777);
            EXPECT_EQ(R().Seeds().Own(), 777);
        }
        EXPECT_TRUE(R().Seeds().Agreed());
        EXPECT_EQ(R().Seeds().Node(), node);

        // Both choose region 4: the battle of 9192 on that seed, the game
        // clock at 1001.
        const int32 seed = R().Seeds().Own();
        other.Choose(4);
        Pass();
        ClickNow(4);
        ASSERT_TRUE(PassUntilLeaving(3));
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD);
        EXPECT_TRUE(R().Stopped());
        EXPECT_EQ(gGlobals.syncRandom.GetSeed(), uint32(seed));
        EXPECT_EQ(gGlobals.randGenCalls, 0u);
        EXPECT_EQ(Ticks(), 1001u);
        EXPECT_STREQ(CurrentAppState()->scenarioName, "9192");
        // Nothing more goes out once the battle is asked for.
        const size_t sent = Got().size();
        b->Step();
        peer->Settle();
        ASSERT_NE(CurrentWorld(), nullptr);
        EXPECT_EQ(CurrentWorld()->Record().scenario, 9192);
        EXPECT_EQ(gGlobals.linkDown, 0) << "the battle's opening exchange went through";
        EXPECT_EQ(Got().size(), sent);
    }
}

TEST_F(Agreement, WhoChoosesLastStartsWhenItsChoiceGoesOutTheOtherWhenTheChoiceArrives) {
    // The room chooses last: it starts in the cycle its NS_DONE goes out.
    Open(0);
    Pass(3);
    other.Choose(9);
    Pass(2);
    EXPECT_TRUE(R().Chosen(kPeer));
    EXPECT_EQ(R().Region(kPeer), 9);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    ClickNow(9);
    EXPECT_EQ(LastTypeGot(), NS_DONE);
    EXPECT_EQ(Got().back().point, 9);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD) << "in the cycle of its choice";
    EXPECT_STREQ(CurrentAppState()->scenarioName, "9292");

    // The other one chooses last: the room starts in the cycle the choice
    // arrives in.
    TearDown();
    other = OtherRoom{};
    Open(0);
    Pass(3);
    Click(12);
    EXPECT_TRUE(R().Chosen(kOwn));
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    other.Choose(12);
    Pass();  // the other room's answer to this cycle's frame carries the choice
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    Pass();
    EXPECT_TRUE(R().Chosen(kPeer));
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD);
    EXPECT_STREQ(CurrentAppState()->scenarioName, "9352");
}

// Each machine judges the two frames of one number, its own as it sent it
// and the other's as it came, and starts the battle at the first number
// whose frames both carry the choice of the region (on their seed). The
// other room here answers each of this room's frames with its own of the
// same number, so this room sends its choice holding only the other's frame
// before. The other player chose long ago and withdraws: in its frame of
// the number of this room's choice, neither machine starts; in the frame
// after it (sent before this room's choice reached the other machine, both
// frames taken in one pass here), both start, the withdrawal too late.
TEST_F(Agreement, BothStartOnTwoFramesOfOneNumberSoAWithdrawalThatCrossesAChoiceStartsBothOrNeither) {
    struct Case {
        const char* name;
        bool inThatFrame;
    } cases[] = {{"withdrawn in its frame of that number", true}, {"withdrawn in the frame after it", false}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            TearDown();
            other = OtherRoom{};
        }
        first = false;
        OpenQuiet(0);
        other.Choose(5);
        other.withdraw = c.inThatFrame ? OtherRoom::kInTheAnswer : OtherRoom::kAfterTheAnswer;
        VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
        Pass(4);
        ASSERT_NE(Room(), nullptr);
        ASSERT_TRUE(R().Chosen(kPeer));
        ASSERT_TRUE(R().Seeds().Agreed());
        ClickNow(5);
        const size_t sent = Got().size();
        EXPECT_EQ(LastTypeGot(), NS_DONE);
        ASSERT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "not on the other's frame before the choice's";
        EXPECT_FALSE(R().Stopped());
        if (c.inThatFrame) {
            Pass(5);
            EXPECT_FALSE(R().Chosen(kPeer));
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "neither starts";
            EXPECT_FALSE(R().Stopped());
            EXPECT_EQ(gGlobals.linkDown, 0) << "the exchange goes on";
            EXPECT_EQ(Got().size(), sent + 5);
        } else {
            Pass();
            EXPECT_FALSE(R().Chosen(kPeer)) << "the withdrawal came";
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD) << "the frames of that number met";
            EXPECT_TRUE(R().Stopped());
            EXPECT_EQ(Got().size(), sent) << "no frame after the choice's: the other starts on it";
            EXPECT_EQ(gGlobals.syncRandom.GetSeed(), 777u);
            EXPECT_STREQ(CurrentAppState()->scenarioName, "9212");
        }
    }
}

// Choices that meet before the seed has gone round: the battle waits for
// the two frames of one number to carry one seed and starts on it, node
// 1's, never on a seed of its own. Node 1's first frames here carry a new
// seed each (as when its first frame is tried again) and each answers this
// room's frame of its number, so the seeds of a number's frames differ
// until node 1's seed stays.
TEST_F(Agreement, ChoicesThatMeetBeforeTheSeedIsAgreedWaitForItAndStartOnNodeOnesSeed) {
    OpenQuiet(0);
    other.seedChanges = 3;
    other.Choose(2);
    VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
    b->Step();
    peer->Settle();
    ASSERT_NE(Room(), nullptr);
    ClickNow(2);
    EXPECT_TRUE(R().Chosen(kPeer));
    EXPECT_EQ(R().Region(kPeer), 2);
    EXPECT_FALSE(R().Seeds().Agreed());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "both chose, the seed is not agreed yet";
    ASSERT_TRUE(PassUntilLeaving(5));
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD);
    EXPECT_EQ(other.seed, 777 + 3);
    EXPECT_EQ(gGlobals.syncRandom.GetSeed(), uint32(other.seed));
    // It started on the first number whose two frames carried that seed.
    ASSERT_GE(Got().size(), 2u);
    EXPECT_EQ(Got().back().seed, other.seed);
    EXPECT_EQ(Got()[Got().size() - 2].seed, other.seed - 1);
}

// ---------------------------------------------------------------------------
// Regions, hover and choice

TEST_F(Agreement, EachCursorHighlightsAndCaptionsItsRegionAndAHeldRegionStays) {
    Open(0);
    Pass(2);
    EXPECT_TRUE(Lit().empty());
    EXPECT_TRUE(OnScreen(R().PeerCursor()));
    struct Row {
        const char* what;
        int32 own, peer;  // the regions the cursors are on (-1 none)
        int32 ownRegion, peerRegion;
        std::set<int32> lit;
    };
    const Row rows[] = {
        {"the own cursor on 0", 0, -1, 0, -1, {0}},
        {"on to 7", 7, -1, 7, -1, {7}},
        {"off the map", -1, -1, -1, -1, {}},
        {"the peer's on 5", -1, 5, -1, 5, {5}},
        {"both on 5", 5, 5, 5, 5, {5}},
        {"the own one off: the peer's region stays its own", -1, 5, 5, 5, {5}},
        {"the peer's off too: each keeps the region the other holds", -1, -1, 5, 5, {5}},
        {"the own on 7: the peer's lets 5 go", 7, -1, 7, -1, {7}},
        {"off again", -1, -1, -1, -1, {}},
        {"own on 13, the peer's on 14", 13, 14, 13, 14, {13, 14}},
        {"they swap", 14, 13, 14, 13, {13, 14}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        other.HoverOn(row.peer);
        Pass();  // the other room's answer goes out with its cursor
        Hover(row.own);
        EXPECT_EQ(R().Region(kOwn), row.ownRegion);
        EXPECT_EQ(R().Region(kPeer), row.peerRegion);
        EXPECT_EQ(Lit(), row.lit);
        const Point at = row.peer >= 0 ? InRegion(row.peer) : Point{kAwayX, kAwayY};
        EXPECT_EQ(R().CursorX(kPeer), at.x);
        EXPECT_EQ(R().CursorY(kPeer), at.y);
        const Rectangle c = AObject<Guy>(R().PeerCursor())->Scrim().screenRect;
        EXPECT_EQ(c.x1, at.x) << "the peer's cursor is where its frame put it";
        for (int who : {kOwn, kPeer}) {
            const int32 r = R().Region(who);
            EXPECT_EQ(Inked(R().CaptionCel(who)) > 0, r >= 0) << "caption " << who;
            if (r >= 0) {
                const Rectangle cap = AObject<Guy>(R().Caption(who))->Scrim().screenRect;
                EXPECT_EQ(cap.x1, StoryRegionRow(r).labelX);
                EXPECT_EQ(cap.y1, StoryRegionRow(r).labelY);
            }
        }
    }
    // The frames tell the own region as the point.
    EXPECT_EQ(Got().back().point, 14);
}

TEST_F(Agreement, AClickChoosesTheRightButtonWithdrawsAndTheOwnMarkerBlinks) {
    Open(0);
    Pass(2);
    Hover(3);
    Click(3);
    EXPECT_TRUE(R().Chosen(kOwn));
    EXPECT_EQ(R().Region(kOwn), 3);
    EXPECT_EQ(LastTypeGot(), NS_DONE) << "the choice went out";
    EXPECT_EQ(Got().back().point, 3);
    int dones = 0;
    for (int32 t : other.gotTypes) dones += t == NS_DONE;
    EXPECT_EQ(dones, 1) << "once";
    EXPECT_TRUE(Blinks(kOwn, 3, 8));
    // The cursor leaving does not take the choice away.
    Hover(-1);
    EXPECT_EQ(R().Region(kOwn), 3);
    EXPECT_EQ(Lit(), std::set<int32>({3}));

    // A click on another region moves the choice.
    Click(8);
    EXPECT_EQ(R().Region(kOwn), 8);
    EXPECT_EQ(LastTypeGot(), NS_DONE);
    EXPECT_EQ(Got().back().point, 8);
    EXPECT_EQ(Lit(), std::set<int32>({8}));
    EXPECT_TRUE(Blinks(kOwn, 8, 8));
    EXPECT_FALSE(R().MarkerShown(kOwn, 3));
    EXPECT_FALSE(OnScreen(R().Marker(kOwn, 3)));

    // The right button withdraws: NS_CANCEL, the marker and the caption go,
    // the region stays lit until the cursor leaves it.
    Click(8, true);
    EXPECT_FALSE(R().Chosen(kOwn));
    int cancels = 0;
    for (int32 t : other.gotTypes) cancels += t == NS_CANCEL;
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(R().MarkerShown(kOwn, 8));
    for (int i = 0; i < 4; ++i) {
        b->AdvanceClockTo(b->ClockNanos() + 30'000'000);
        b->MouseTo(InRegion(8).x, InRegion(8).y);
        Pass();
        EXPECT_FALSE(OnScreen(R().Marker(kOwn, 8))) << "no blinking without a choice";
    }
    Hover(-1);
    EXPECT_TRUE(Lit().empty());
    // The right button without a choice is taken and does nothing.
    Click(-1, true);
    EXPECT_EQ(LastTypeGot(), NS_FRAME);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
}

TEST_F(Agreement, ThePeersChoiceBlinksInItsColourMovesAndGoesWithItsWithdrawal) {
    Open(0);
    Pass(2);
    other.Choose(6);
    Pass(2);
    ASSERT_TRUE(R().Chosen(kPeer));
    EXPECT_EQ(R().Region(kPeer), 6);
    EXPECT_EQ(Lit(), std::set<int32>({6}));
    EXPECT_TRUE(Blinks(kPeer, 6, 8));
    // Drawn in the other side's colours, 200 to 207.
    for (int i = 0; i < 4 && !R().MarkerShown(kPeer, 6); ++i) {
        b->AdvanceClockTo(b->ClockNanos() + 30'000'000);
        Pass();
    }
    ASSERT_TRUE(R().MarkerShown(kPeer, 6));
    const Rectangle m = AObject<Guy>(R().Marker(kPeer, 6))->Scrim().screenRect;
    const std::vector<uint8> page = b->Page();
    int theirs = 0, ours = 0;
    for (int32 y = m.y1; y <= m.y2; ++y)
        for (int32 x = m.x1; x <= m.x2; ++x) {
            const uint8 c = page[size_t(y) * 320 + x];
            theirs += c >= 200 && c <= 207;
            ours += c >= 192 && c <= 199;
        }
    EXPECT_GT(theirs, 20);
    EXPECT_EQ(ours, 0);

    // A choice elsewhere on this side: different regions, nothing starts.
    Click(1);
    Pass(3);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    EXPECT_EQ(Lit(), std::set<int32>({1, 6}));

    // The peer moves its choice: its old marker goes, the new one blinks.
    other.Choose(10);
    Pass(2);
    EXPECT_EQ(R().Region(kPeer), 10);
    EXPECT_FALSE(R().MarkerShown(kPeer, 6));
    EXPECT_EQ(Lit(), std::set<int32>({1, 10}));
    EXPECT_TRUE(Blinks(kPeer, 10, 8));

    // Its withdrawal takes its marker off; its region stays while its cursor
    // is on it.
    other.type = NS_CANCEL;
    Pass(2);
    EXPECT_FALSE(R().Chosen(kPeer));
    EXPECT_FALSE(R().MarkerShown(kPeer, 10));
    EXPECT_FALSE(OnScreen(R().Marker(kPeer, 10)));
    EXPECT_EQ(R().Region(kPeer), 10);
    other.HoverOn(-1);
    Pass(2);
    EXPECT_EQ(R().Region(kPeer), -1);
    EXPECT_EQ(Lit(), std::set<int32>({1}));
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
}

// ---------------------------------------------------------------------------
// Endings

TEST_F(Agreement, ASilentPeerEndsTheLinkGameWithItsPopupAfter120Ticks) {
    other.silent = true;
    Open(0);
    const uint32 before = Ticks();
    Pass();  // the second cycle waits in vain
    EXPECT_GT(Ticks() - before, NETSTORY_WAIT_TICKS);
    EXPECT_EQ(R().ErrorCode(), NS_ERROR_TIMEOUT);
    EXPECT_EQ(gGlobals.gameMode, GM_NONE);
    EXPECT_EQ(gGlobals.linkDown, 1);
    EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 2);
    VRH_ErrorPopup* popup = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TextGroup(), SQUIB_BUTTONS);
    EXPECT_EQ(popup->TextEntry(), NS_ERROR_TIMEOUT);
    EXPECT_EQ(popup->ModalMode(), CONTEXT_MODAL);
    EXPECT_EQ(popup->Room(), ROOM_MAINMENU);
    // One popup; nothing waits any more.
    const uint32 then = Ticks();
    Pass(3);
    EXPECT_LT(Ticks() - then, 20u);
    EXPECT_EQ(FrontPopup<VRH_ErrorPopup>(), popup);
    int popups = 0;
    for (ListNode* n = gContextMgr->Contexts().FirstNode(); n; n = gContextMgr->Contexts().NextNode())
        popups += dynamic_cast<VRH_ErrorPopup*>(AFindObject<Object>(grip(n->value))) != nullptr;
    EXPECT_EQ(popups, 1);
    // Its button leads to the two-player menu.
    const Rectangle r = AObject<VRH_Guy>(popup->Button(0))->Scrim().screenRect;
    ClickScreen(*b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    b->Step();
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
}

TEST_F(Agreement, ThePeerLeavingShowsItsTextAndNothingMoreGoesOutToIt) {
    Open(0);
    Pass(2);
    const size_t sent = Got().size();
    const size_t wire = peer->Pair().SentBy(0).size();
    other.after.push_back(ScriptedPeer::Message(VMSG_DISCONNECT, FrameBytes(NetStoryFrame{})));
    Pass(2);
    EXPECT_EQ(gGlobals.linkDown, 1);
    EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 2);
    VRH_ErrorPopup* popup = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TextEntry(), NS_TEXT_PEER_LEFT);
    EXPECT_EQ(popup->Room(), ROOM_MAINMENU);
    // The frame of the cycle before went out; none after the goodbye.
    EXPECT_EQ(Got().size(), sent + 1);
    int data = 0;
    const std::vector<LinkPair::Sent> all = peer->Pair().SentBy(0);
    for (size_t i = wire; i < all.size(); ++i) data += all[i].type == COMM_XFER_BLOCK_DATA;
    EXPECT_EQ(data, 1);
}

TEST_F(Agreement, EscOrAltXSaysGoodbyeAndGoesToTheTwoPlayerMenuAndXAloneDoesNothing) {
    struct Row {
        const char* what;
        SDL_Keymod mods;
        SDL_Scancode key;
        bool leaves;
    };
    const Row rows[] = {
        {"X", KMOD_NONE, SDL_SCANCODE_X, false},
        {"Esc", KMOD_NONE, SDL_SCANCODE_ESCAPE, true},
        {"Alt+X", KMOD_LALT, SDL_SCANCODE_X, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        other = OtherRoom{};
        Open(1);
        Pass(2);
        SDL_SetModState(row.mods);
        b->KeyDown(row.key);
        b->Step();
        SDL_SetModState(KMOD_NONE);
        b->KeyUp(row.key);
        peer->Settle();
        const std::vector<ScriptedPeer::Packet> bye = peer->SentOf(VMSG_DISCONNECT);
        if (!row.leaves) {
            EXPECT_TRUE(bye.empty());
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
            EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_NETSTORY);
            continue;
        }
        ASSERT_EQ(bye.size(), 1u);
        EXPECT_EQ(bye[0].len, NETSTORY_FRAME_BYTES);
        EXPECT_EQ(bye[0].dest, 0);
        EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 2);
        b->Step();
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    }
}

TEST_F(Agreement, SendsThatKeepFailingEndTheLinkGame) {
    struct Row {
        const char* what;
        int goodFirst;  // cycles that go through before the sends fail
        int failing;    // cycles whose send fails
        bool ends;      // with 1910/47 at the last of them
    };
    const Row rows[] = {
        {"the first frame, 11 times", 0, 11, false},
        {"the first frame, 12 times", 0, 12, true},
        {"later, 3 in a row", 2, 3, false},
        {"later, 4 in a row", 2, 4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        other = OtherRoom{};
        // The other room sends a frame a cycle whatever arrives.
        other.silent = true;
        OpenQuiet(0);
        if (row.goodFirst == 0) peer->Pair().Refuse(0, true);
        VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
        b->Step();
        for (int i = 1; i < row.goodFirst; ++i) StepWithAFrame();
        peer->Pair().Refuse(0, true);
        for (int i = row.goodFirst == 0 ? 1 : 0; i < row.failing; ++i) StepWithAFrame();
        ASSERT_NE(Room(), nullptr);
        EXPECT_EQ(R().FirstFrame(), row.goodFirst == 0);
        if (!row.ends) {
            EXPECT_EQ(R().SendFailures(), row.failing);
            EXPECT_EQ(gGlobals.linkDown, 0);
            EXPECT_EQ(FrontPopup<VRH_ErrorPopup>(), nullptr);
            // A send that goes through again clears the count.
            peer->Pair().Refuse(0, false);
            StepWithAFrame();
            EXPECT_EQ(R().SendFailures(), 0);
            EXPECT_FALSE(R().FirstFrame());
            EXPECT_EQ(gGlobals.linkDown, 0);
            continue;
        }
        EXPECT_EQ(R().ErrorCode(), NS_ERROR_SENDS);
        EXPECT_EQ(gGlobals.linkDown, 1);
        ASSERT_NE(FrontPopup<VRH_ErrorPopup>(), nullptr);
        EXPECT_EQ(FrontPopup<VRH_ErrorPopup>()->TextEntry(), NS_ERROR_SENDS);
    }
}

// A choice that could not be sent is sent again with the next frame: the
// other machine learns of it.
TEST_F(Agreement, AChoiceWhoseFrameFailedGoesOutWithTheNextFrame) {
    other.silent = true;
    OpenQuiet(0);
    VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
    b->Step();
    StepWithAFrame();
    // The click goes in; the pass that takes its release has its frame
    // refused.
    const Point p = InRegion(11);
    b->MouseTo(p.x, p.y);
    b->MouseButton(true);
    b->MouseButton(false);
    StepWithAFrame();  // the platform's pump takes it in
    for (int i = 0; i < 4 && (MouseInt::QueuedReports() > 0 || gEventMgr->QueuedEvents() > 1); ++i)
        StepWithAFrame();
    ASSERT_FALSE(R().Chosen(kOwn));
    peer->Pair().Refuse(0, true);
    StepWithAFrame();  // takes the release
    ASSERT_TRUE(R().Chosen(kOwn));
    EXPECT_EQ(R().SendFailures(), 1);
    EXPECT_EQ(R().NextType(), NS_DONE) << "kept for the next frame";
    peer->Pair().Refuse(0, false);
    StepWithAFrame();
    peer->Settle();
    EXPECT_EQ(R().NextType(), NS_FRAME);
    ASSERT_FALSE(other.gotTypes.empty());
    EXPECT_EQ(other.gotTypes.back(), NS_DONE);
    EXPECT_EQ(Got().back().point, 11);
}

// ---------------------------------------------------------------------------
// What the peer must not do

TEST_F(Agreement, DamagedAndLeftoverMessagesChangeNothingButWhatTheyMayChange) {
    Open(0);
    Pass(3);
    ASSERT_TRUE(R().Seeds().Agreed());
    auto bytesWith = [](int32 frame, int32 seed, int32 x, int32 y, int32 point, size_t len) {
        NetStoryFrame f;
        f.frame = frame;
        f.seed = seed;
        f.mouseX = x;
        f.mouseY = y;
        f.point = point;
        std::vector<uint8> b = FrameBytes(f);
        b.resize(len, 0x5A);
        return b;
    };
    struct Row {
        const char* what;
        int32 type;
        std::vector<uint8> data;
        int32 peerX, peerY;  // where the peer's cursor is then (-1: unchanged)
    };
    const Row rows[] = {
        {"the character exchange's data, left over", 7, bytesWith(1, 12345, 40, 50, 3, 76), -1, -1},
        {"a keep-alive left over", 3, bytesWith(1, 12345, 40, 50, 3, 20), -1, -1},
        {"a short frame", NS_FRAME, bytesWith(1, 12345, 40, 50, 3, 19), -1, -1},
        {"a long choice", NS_DONE, bytesWith(1, 12345, 40, 50, 3, 21), -1, -1},
        {"an empty choice", NS_DONE, {}, -1, -1},
        {"a choice of region 15", NS_DONE, bytesWith(1, 777, 40, 50, 15, 20), 40, 50},
        {"a choice of none", NS_DONE, bytesWith(1, 777, 41, 51, -1, 20), 41, 51},
        {"a choice far out", NS_DONE, bytesWith(1, 777, 42, 52, INT_MIN, 20), 42, 52},
        {"a cursor off the screen", NS_FRAME, bytesWith(1, 777, 100000, -3, 2, 20), 319, 0},
        {"a negative seed", NS_FRAME, bytesWith(1, -777, 45, 55, 2, 20), 45, 55},
        {"a seed too large", NS_FRAME, bytesWith(1, 0x8000, 46, 56, 2, 20), 46, 56},
        {"the last frame number", NS_FRAME, bytesWith(INT_MAX, 777, 43, 53, 2, 20), 43, 53},
        {"the first frame number", NS_FRAME, bytesWith(INT_MIN, 777, 44, 54, 2, 20), 44, 54},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The other room's cursor waits off the map between the cases.
        other.HoverOn(-1);
        Pass(2);
        const int32 x = R().CursorX(kPeer), y = R().CursorY(kPeer);
        // After the other room's next frame: the last message of the
        // cycle that takes them.
        other.after.push_back(ScriptedPeer::Message(row.type, row.data));
        Pass(2);
        EXPECT_EQ(R().CursorX(kPeer), row.peerX < 0 ? x : row.peerX);
        EXPECT_EQ(R().CursorY(kPeer), row.peerY < 0 ? y : row.peerY);
        EXPECT_FALSE(R().Chosen(kPeer));
        EXPECT_EQ(R().Seeds().Own(), 777);
        EXPECT_TRUE(R().Seeds().Agreed());
        EXPECT_EQ(gGlobals.linkDown, 0);
        EXPECT_GE(R().FrameNumber(), 0);
        Pass(2);  // the lock step goes on
        ASSERT_EQ(FrontPopup<VRH_ErrorPopup>(), nullptr);
    }
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
}

// For a person to look at (VRH_TEST_SHOTS): both players' cursors and
// regions, the other player's choice blinking in its colour, the own in
// its own.
TEST_F(Agreement, APersonSeesTheMapTheOtherCursorAndBothChoices) {
    Open(0);
    Pass(2);
    other.Choose(4);
    Pass(2);
    Click(12);
    other.HoverOn(4);
    b->MouseTo(InRegion(0).x, InRegion(0).y);
    for (int i = 0; i < 12 && !(R().MarkerShown(kOwn, 12) && R().MarkerShown(kPeer, 4)); ++i) {
        b->AdvanceClockTo(b->ClockNanos() + 30'000'000);
        Pass();
    }
    EXPECT_TRUE(R().MarkerShown(kOwn, 12));
    EXPECT_TRUE(R().MarkerShown(kPeer, 4));
    EXPECT_GT(Inked(R().CaptionCel(kOwn)), 0);
    EXPECT_GT(Inked(R().CaptionCel(kPeer)), 0);
    PersonShot("netstory");
}

// For a person at a real window (VRH_NETSTORY_WINDOW_MS milliseconds, with
// the video driver x11): the room runs on the real clock against the other
// room, whose cursor wanders over the map and which chooses region 4 after
// a few seconds; the pointer and the buttons are the person's.
TEST_F(Agreement, APersonUsesTheRoomInAWindow) {
    const char* ms = std::getenv("VRH_NETSTORY_WINDOW_MS");
    if (!ms) GTEST_SKIP() << "for a person at a window";
    Open(0);
    const uint32 end = SDL_GetTicks() + uint32(std::atoi(ms));
    for (int i = 0; SDL_GetTicks() < end && VRH_RoomMgr::CurrentRoom() == ROOM_NETSTORY; ++i) {
        const double a = i / 40.0;
        other.x = 160 + int32(120 * std::cos(a));
        other.y = 160 + int32(120 * std::sin(a));
        other.point = NetStory::RegionUnder(other.x, other.y);
        if (i == 150) other.Choose(4);
        if (R().Chosen(kPeer)) {
            other.x = InRegion(4).x;
            other.y = InRegion(4).y;
        }
        SDL_Delay(40);
        b->AdvanceClockTo(b->ClockNanos() + 40'000'000);
        Pass();
    }
    // The battle both chose, for a few seconds.
    for (int i = 0; i < 75 && SDL_GetTicks() < end + 3000 && CurrentWorld(); ++i) {
        SDL_Delay(40);
        Pass();
    }
}

// ---------------------------------------------------------------------------
// The battles of the starting points

TEST_F(Agreement, EachStartingPointStartsItsBattleAsALinkGameThatPlays200Ticks) {
    for (int32 r = 0; r < NETSTORY_REGIONS; ++r) {
        SCOPED_TRACE(testing::Message() << "region " << r);
        TearDown();
        other = OtherRoom{};
        OpenQuiet(0);
        other.Choose(r);
        peer->queued.push_back(other.Next());
        VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
        b->Step();
        const Point p = InRegion(r);
        b->MouseTo(p.x, p.y);
        b->Click();
        for (int i = 0; i < 6 && VRH_RoomMgr::CurrentRoom() != ROOM_WORLD; ++i) b->Step();
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
        b->CloseStartWindows();
        World& w = b->world();
        ASSERT_EQ(w.Record().scenario, NetStoryScenario(r));
        ASSERT_TRUE(w.HasRemoteSide());
        for (int32 side : {2, 4}) {
            EXPECT_GT(w.Units().SideCount(side), 0) << "side " << side << " has units";
            const PortalCell portal = w.GetMap().Portal(side);
            EXPECT_TRUE(OnMap(portal.x, portal.y)) << "side " << side << " has a portal";
        }
        const int32 turn = w.TurnCounter();
        const uint32 start = b->Tick();
        b->StepTo(start + 200);
        ASSERT_NE(CurrentWorld(), nullptr);
        EXPECT_EQ(gGlobals.linkDown, 0);
        EXPECT_GE(b->Tick(), start + 200);
        EXPECT_GE(b->world().TurnCounter(), turn + 199) << "a turn a tick, in step with the peer";
    }
}

// ---------------------------------------------------------------------------
// Two machines: this test program twice, over loopback UDP

constexpr const char* kReportVar = "VRH_NETSTORY_REPORT";

// One machine: its own seeds, its own clock; its player clicks region 8,
// node 0's early, node 1's a few passes later. It reports what the battle
// began with and the battle's state 100 ticks on.
TEST(TwoMachinesChild, PlaysOneRoom) {
    const char* report = std::getenv(kReportVar);
    if (!report) GTEST_SKIP() << "run by its parent";
    const uint16 port = uint16(std::atoi(std::getenv("VRH_NET_PORT") ? std::getenv("VRH_NET_PORT") : "0"));
    BattleOptions o = AtTheMenu();
    o.seed = 1000u + port;
    o.clockLaterNanos = int64_t(port % 7) * 130'000'000;
    o.followStallsAfterNanos = 5'000'000'000;  // a wait on a silent peer ends
    BattleFixture b(o);
    ASSERT_EQ(gCommMgr->Open(new (NewSystem) TNetwork, 0), COMM_OK);
    ASSERT_EQ(gCommMgr->Connect(), COMM_OK) << "the two machines found each other";
    const int32 node = gCommMgr->GetNodeId();
    gGlobals.gameMode = GM_LINK;
    CurrentAppState()->localSideFlag = uint8(node == 0 ? 2 : 4);
    VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
    b.Step();
    uint32 seed = 0, clock = 0, calls = 1;
    std::string scenario;
    for (int pass = 0; pass < 400 && VRH_RoomMgr::CurrentRoom() == ROOM_NETSTORY && !gGlobals.linkDown; ++pass) {
        if (pass == (node == 0 ? 1 : 5)) {
            const Point p = InRegion(8);
            b.MouseTo(p.x, p.y);
            b.MouseButton(true);
            b.MouseButton(false);
        }
        b.Step();
        if (VRH_RoomMgr::PendingRoom() == ROOM_WORLD && !seed) {
            seed = gGlobals.syncRandom.GetSeed();
            calls = gGlobals.randGenCalls;
            clock = gEventMgr->GameClock().GetTicks();
            scenario = CurrentAppState()->scenarioName;
        }
    }
    std::ostringstream out;
    out << "node " << node << " seed " << seed << " calls " << calls << " clock " << clock << " scenario "
        << (scenario.empty() ? "-" : scenario);
    if (CurrentWorld()) {
        b.CloseStartWindows();
        b.StepTo(b.Tick() + 100);
        out << " tick " << b.Tick() << " hash " << std::hex << b.Hash() << std::dec;
    }
    out << " down " << int(gGlobals.linkDown) << "\n";
    std::ofstream(report, std::ios::binary) << out.str();
}

TEST(TwoMachines, BothRoomsStartTheBattleOfTheRegionOnOneSeedAndStayInStep) {
    ScratchDir dir;
    const uint16_t portA = FreeLoopbackUdpPort(), portB = FreeLoopbackUdpPort();
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);
    ASSERT_NE(portA, portB);
    auto run = [&](uint16_t own, uint16_t peer, const char* name) {
        return LoopbackGame("TwoMachinesChild.PlaysOneRoom", kReportVar, (dir.path() / name).string(), own, peer);
    };
    const auto results = RunProgramsTogether({run(portA, portB, "a.txt"), run(portB, portA, "b.txt")});
    for (const ProgramResult& r : results)
        ASSERT_EQ(r.exitCode, 0) << "signal " << r.signal << "\n" << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    struct Seen {
        int node = -1;
        uint32 seed = 0, calls = 0, clock = 0, tick = 0;
        std::string scenario, hash;
        int down = -1;
    };
    auto parse = [](const std::string& text) {
        Seen s;
        std::string w;
        std::istringstream in(text);
        in >> w >> s.node >> w >> s.seed >> w >> s.calls >> w >> s.clock >> w >> s.scenario >> w >> s.tick >> w >>
            s.hash >> w >> s.down;
        return s;
    };
    const std::string textA = ReadWholeFile(dir.path() / "a.txt").value_or("");
    const std::string textB = ReadWholeFile(dir.path() / "b.txt").value_or("");
    const Seen a = parse(textA), c = parse(textB);
    SCOPED_TRACE(textA + textB);
    EXPECT_NE(a.node, c.node);
    for (const Seen* s : {&a, &c}) {
        EXPECT_GE(s->seed, 1u);
        EXPECT_LE(s->seed, 32767u);
        EXPECT_EQ(s->calls, 0u);
        EXPECT_EQ(s->clock, 1001u);
        EXPECT_EQ(s->scenario, "9272");
        EXPECT_EQ(s->down, 0);
    }
    EXPECT_EQ(a.seed, c.seed) << "one seed on both machines";
    EXPECT_EQ(a.tick, c.tick);
    EXPECT_EQ(a.hash, c.hash) << "the two battles are one";
}

}  // namespace
