// The character exchange (room 10) through the program's own main loop, with
// a scripted peer behind the in-memory link: the 76-byte message, the
// handshake, the exchange of the characters, both done and the hand-over,
// the restore agreement, the failures and the peer's bad messages; the
// screen's modes and pickers; and two games on this machine that exchange
// their characters over the network driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "MAINMENU.HPP"
#include "MAKECHAR.HPP"
#include "NETCHAR.HPP"
#include "SAVEMGR.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "VRH_DG.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "file_fixture.hpp"
#include "link_pair.hpp"
#include "netcamp_fixture.hpp"
#include "run_program.hpp"
#include "scripted_peer.hpp"
#include "ui_fixture.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

using Packet = ScriptedPeer::Packet;

NetChar* Room() { return AFindObject<NetChar>(gGlobals.roomMgr.roomGrip); }

// A message of the exchange as the other machine's room sends it.
NetCharData Data(int32 room = ROOM_NETCHAR) {
    NetCharData d{};
    d.room = room;
    return d;
}
NetCharData Character(const char* name, int32 body, int32 face, int32 head, int32 id = 77) {
    NetCharData d = Data();
    d.id = id;
    d.body = body;
    d.face = face;
    d.head = head;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    return d;
}
std::vector<uint8> Bytes(const NetCharData& d) {
    std::vector<uint8> out(NETCHAR_DATA_BYTES);
    WriteNetCharData(d, out.data());
    return out;
}
Packet Msg(int32 type, const NetCharData& d = Data()) { return ScriptedPeer::Message(type, Bytes(d)); }

NetCharData Read(const Packet& p) {
    NetCharData d{};
    EXPECT_TRUE(ReadNetCharData(p.data.data(), p.len, &d)) << "type " << p.arg << ", " << p.len << " bytes";
    return d;
}

std::string Squib(int32 group, int32 entry) {
    SquibRes s;
    const char* t = s.GetSquib(group, uint32(entry), true);
    return t ? t : "";
}

// Pixels of the room's canvas in a rectangle whose colour lies in first ..
// first + count - 1.
int CountColours(int32 cel, int x1, int y1, int x2, int y2, int first, int count) {
    const CelPixels p = ReadCel(RES_CEL, cel);
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += p.At(x, y) >= first && p.At(x, y) < first + count;
    return n;
}

BattleOptions AtTheMenu(const fs::path& data) { return MainMenuOptions(data); }

// The game at the main menu with a scripted peer on the link, entering the
// character exchange as the connect box leaves it (gameMode 7, this machine
// node 0 playing side 2).
class Exchange : public testing::Test {
protected:
    void SetUp() override {
        b = std::make_unique<BattleFixture>(AtTheMenu(data.path()));
        BattleFixture* f = b.get();
        peer = std::make_unique<ScriptedPeer>(
            [f](uint32 ms) { f->AdvanceClockTo(f->ClockNanos() + int64_t(ms) * 1000000); }, 0);
        gCommMgr->Open(peer->Device(), 0);  // the game's link manager owns it now
        peer->answer = [this](const Packet& p) { return Answer(p); };
        peer->Start();
        AppState* s = CurrentAppState();
        s->localSideFlag = 2;
        s->sideControllers[2] = SIDE_LOCAL;
        s->sideControllers[4] = 1;
        gGlobals.gameMode = GM_LINK;
    }
    void TearDown() override {
        peer->Stop();
        b.reset();
        peer.reset();
    }
    // The peer as the other machine's room: it answers the first VMSG_INIT
    // with one of its own (unless told to stay silent), and what else the
    // test gives.
    std::vector<Packet> Answer(const Packet& p) {
        arrivals.push_back({p.arg, Ticks()});
        std::vector<Packet> out;
        if (p.arg == VMSG_INIT && answerInit && !peerInitDone) {
            peerInitDone = true;
            out.push_back(Msg(VMSG_INIT));
        }
        if (onMessage) {
            std::vector<Packet> more = onMessage(p);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
    NetChar* Enter() {
        VRH_RoomMgr::NewRoom(ROOM_NETCHAR);
        b->Step();
        return Room();
    }
    // Passes, the peer taking in what the room sent after each.
    void Pass(int n = 1) {
        for (int i = 0; i < n; ++i) {
            b->Step();
            peer->Settle();
        }
    }
    // Passes until the condition holds (at most n).
    template <class F>
    bool PassUntil(F done, int n = 50) {
        for (int i = 0; i < n && !done(); ++i) Pass();
        return done();
    }
    int Sent(int32 type) const { return int(peer->SentOf(type).size()); }
    static uint32 Ticks() { return gEventMgr->GameClock().GetTicks(); }
    // The game clock's ticks when the peer took in the room's messages of the
    // type.
    std::vector<uint32> TicksOf(int32 type) const {
        std::vector<uint32> out;
        for (const auto& [t, tick] : arrivals)
            if (t == type) out.push_back(tick);
        return out;
    }
    void Click(grip control) {
        const Rectangle r = AObject<VRH_Guy>(control)->Scrim().screenRect;
        ClickScreen(*b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    }
    void Notice(grip control, int32 reply = CTRL_CLICK) {
        ASendNotice(NOTICE_CONTROL, Room()->OwnGrip(), control, reply);
    }
    // The link save (slot 11) of this machine, made at the main menu as the
    // battle makes it: its description the number. A marker in the globals
    // tells a restore of it.
    fs::path SaveLinkGame(int32 number) {
        gGlobals.scenarioCounter = kSavedMarker;
        saveSlot = uint16(NETCHAR_LINK_SLOT);
        std::snprintf(saveDescription, sizeof saveDescription, "%d", int(number));
        MainSaveRestore();
        gGlobals.scenarioCounter = 1;
        const fs::path file = b->AppData() / "Varnhold" / "11.sav";
        EXPECT_TRUE(fs::exists(file));
        return file;
    }
    static bool Restored() { return gGlobals.scenarioCounter == kSavedMarker; }
    static constexpr int32 kSavedMarker = 4242;
    // The room entered and the handshake made.
    NetChar* Shaken() {
        Enter();
        EXPECT_TRUE(PassUntil([&] { return Room() && Room()->InitDone(); }));
        return Room();
    }

    LinkedDataDir data;
    std::unique_ptr<BattleFixture> b;
    std::unique_ptr<ScriptedPeer> peer;
    bool answerInit = true;
    bool peerInitDone = false;
    std::function<std::vector<Packet>(const Packet&)> onMessage;
    std::vector<std::pair<int32, uint32>> arrivals;
};

// The link's waits move the test's clock on while neither side has anything
// to do, so a pass takes a few ticks: a wait of 160 ticks ends within this
// many of its end.
constexpr uint32 kSlack = 20;

// ---------------------------------------------------------------------------
// The message

TEST(NetCharMessage, IsWrittenAndReadFieldByFieldAt76Bytes) {
    NetCharData d{};
    d.room = 10;
    d.saveNumber = 4711;
    d.saveDate = 0x1234;
    d.saveTime = 0xfedc;
    d.frame = -2;
    d.id = int32(0x89abcdef);
    d.body = 3002;
    d.face = 2944;
    d.head = 2860;
    std::snprintf(d.name, sizeof d.name, "Maren");
    uint8 bytes[NETCHAR_DATA_BYTES];
    WriteNetCharData(d, bytes);
    const uint8 head[] = {10, 0, 0, 0, 0x67, 0x12, 0, 0, 0x34, 0x12, 0, 0, 0xdc, 0xfe, 0, 0,
                          0xfe, 0xff, 0xff, 0xff, 0xef, 0xcd, 0xab, 0x89, 0xba, 0x0b, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(bytes + 36, "Maren\0\0", 7), 0);
    EXPECT_EQ(bytes[75], 0);
    NetCharData back{};
    ASSERT_TRUE(ReadNetCharData(bytes, 76, &back));
    EXPECT_EQ(back.frame, -2);
    EXPECT_EQ(back.head, 2860);
    EXPECT_STREQ(back.name, "Maren");

    // Only 76 bytes are a message; a name without its end is ended in its
    // field.
    for (int32 len : {0, 20, 75, 77, 451}) {
        std::vector<uint8> other(size_t(std::max(len, 1)), 0);
        EXPECT_FALSE(ReadNetCharData(other.data(), len, &back)) << len;
    }
    std::memset(bytes + 36, 'A', 40);
    ASSERT_TRUE(ReadNetCharData(bytes, 76, &back));
    EXPECT_EQ(std::strlen(back.name), 39u);
}

TEST(NetCharMessage, SaveNumbersAndTheCharacterIdAreReadAsTheRoomReadsThem) {
    struct Name {
        const char* file;
        int32 number;
    };
    for (const Name& n : std::vector<Name>{{"11.sav", 11},
                                           {"/home/p/.local/Varnhold/11.sav", 11},
                                           {"C:\\GAMES\\SAVE\\11.SAV", 11},
                                           {"saves/3.sav", 3},
                                           {"011.sav", 11},
                                           {"12345678901234567.sav", 2147483647},
                                           {"x11.sav", 0},
                                           {"", 0}})
        EXPECT_EQ(SaveFileNumber(n.file), n.number) << n.file;
    EXPECT_EQ(SaveDescriptionNumber("4711"), 4711);
    EXPECT_EQ(SaveDescriptionNumber("  31 and more"), 31);
    EXPECT_EQ(SaveDescriptionNumber("none"), 0);

    gGlobals = GameGlobals();
    CharacterRecord& c = gGlobals.playerChar;
    c.SetName("abc");
    c.body = 3000;
    c.face = 2900;
    c.head = 2850;
    EXPECT_EQ(uint32(NetChar::MakeCharId()), 2967004120u);
    c.SetName("ABC");
    EXPECT_EQ(uint32(NetChar::MakeCharId()), 2967004120u) << "the name is taken in capitals";
    c.SetName("");
    EXPECT_EQ(uint32(NetChar::MakeCharId()), 2425725335u) << "an empty name adds nothing";
    gGlobals = GameGlobals();
}

TEST(NetCharMessage, ThePeerIsShownInThePartnerRampOfTheOwnColour) {
    const int32 expected[][2] = {{0, 2}, {1, 2}, {2, 0}, {3, 0}, {4, 6}, {5, 6}, {6, 4}, {7, 4}};
    for (const auto& e : expected) {
        gGlobals.playerChar.colour = e[0];
        gGlobals.opponentChar.colour = 99;
        NetChar::PickPeerColour();
        EXPECT_EQ(gGlobals.opponentChar.colour, e[1]) << "own colour " << e[0];
    }
    gGlobals = GameGlobals();
}

// ---------------------------------------------------------------------------
// The handshake

TEST_F(Exchange, BeforeTheHandshakeTheRoomGreetsAtOnceThenEvery160TicksAndDoneWaits) {
    answerInit = false;
    NetChar* r = Enter();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_NETCHAR);
    peer->Settle();
    EXPECT_EQ(Sent(VMSG_INIT), 1) << "the first at once";
    const NetCharData first = Read(peer->SentOf(VMSG_INIT)[0]);
    EXPECT_EQ(first.room, ROOM_NETCHAR);
    EXPECT_EQ(first.frame, 0);
    EXPECT_FALSE(r->InitDone());
    EXPECT_EQ(AObject<VRH_Button>(r->MainButton(3))->State(), BUTTON_DISABLED) << "Done waits for the handshake";
    ASSERT_TRUE(PassUntil([&] { return Sent(VMSG_INIT) == 3; }, 400));
    const std::vector<uint32> at = TicksOf(VMSG_INIT);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], NETCHAR_KEEPALIVE_TICKS) << i;
        EXPECT_LE(at[i] - at[i - 1], NETCHAR_KEEPALIVE_TICKS + kSlack) << i;
    }
    EXPECT_EQ(Sent(VMSG_NULL) + Sent(VMSG_DATA), 0) << "nothing else before the handshake";
    EXPECT_GT(Read(peer->SentOf(VMSG_INIT)[2]).frame, Read(peer->SentOf(VMSG_INIT)[1]).frame)
        << "the frame counter runs";
    EXPECT_FALSE(r->InitDone());
}

TEST_F(Exchange, TheHandshakeIsOneAnswerEachWayAndThenTheCharacterGoesOut) {
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    Pass(3);
    // The room's greeting, the peer's answer and the room's answer to it,
    // which the peer does not answer: the room greets no more.
    EXPECT_EQ(Sent(VMSG_INIT), 2);
    EXPECT_TRUE(r->InitDone());
    EXPECT_EQ(AObject<VRH_Button>(r->MainButton(3))->State(), BUTTON_FALSE);
    EXPECT_NE(r->Receivers().FindNode(uint32(r->MainButton(3))), nullptr) << "Done listens";
    ASSERT_EQ(Sent(VMSG_DATA), 1) << "the character, once";
    const NetCharData d = Read(peer->SentOf(VMSG_DATA)[0]);
    const CharacterRecord& c = gGlobals.playerChar;
    EXPECT_EQ(d.id, c.id);
    EXPECT_EQ(d.body, c.body);
    EXPECT_EQ(d.face, c.face);
    EXPECT_EQ(d.head, c.head);
    EXPECT_STREQ(d.name, c.name);
    EXPECT_EQ(d.room, ROOM_NETCHAR);
    EXPECT_EQ(d.saveNumber, 0) << "fields of other types are 0";

    // Nothing more for 160 ticks, then a keep-alive.
    ASSERT_TRUE(PassUntil([&] { return Sent(VMSG_NULL) == 1; }, 200));
    const uint32 data = TicksOf(VMSG_DATA)[0], keep = TicksOf(VMSG_NULL)[0];
    EXPECT_GE(keep - data, NETCHAR_KEEPALIVE_TICKS);
    EXPECT_LE(keep - data, NETCHAR_KEEPALIVE_TICKS + kSlack);
    EXPECT_EQ(Sent(VMSG_INIT), 2);
    EXPECT_EQ(Sent(VMSG_DATA), 1);
}

TEST_F(Exchange, BothGreetingAtOnceEndsWithTheHandshakeDoneOnBothAndOneAnswerEach) {
    // The peer's own greeting is on its way before the room's arrives: the
    // room answers it, and the peer answers the room's (its handshake is not
    // done yet when it arrives), which the room then ignores.
    peer->queued.push_back(Msg(VMSG_INIT));
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    Pass(5);
    EXPECT_TRUE(peerInitDone);
    EXPECT_EQ(Sent(VMSG_INIT), 2) << "the room's greeting and its one answer";
    ASSERT_TRUE(PassUntil([&] { return Sent(VMSG_NULL) == 1; }, 200));
    EXPECT_EQ(Sent(VMSG_INIT), 2);
}

TEST_F(Exchange, AnyMessageTakenRestartsTheKeepAliveWait) {
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    Pass();
    ASSERT_EQ(Sent(VMSG_DATA), 1);
    const uint32 data = TicksOf(VMSG_DATA)[0];
    ASSERT_TRUE(PassUntil([&] { return Ticks() >= data + 100; }, 100));
    peer->queued.push_back(Msg(VMSG_NULL));
    const uint32 before = r->KeepAliveTick();
    ASSERT_TRUE(PassUntil([&] { return r->KeepAliveTick() != before; }, 5));
    const uint32 taken = r->KeepAliveTick() - NETCHAR_KEEPALIVE_TICKS;
    ASSERT_TRUE(PassUntil([&] { return Sent(VMSG_NULL) == 1; }, 200));
    EXPECT_GE(TicksOf(VMSG_NULL)[0], taken + NETCHAR_KEEPALIVE_TICKS)
        << "160 ticks from the peer's message, not from the last send";
    EXPECT_GE(TicksOf(VMSG_NULL)[0] - data, NETCHAR_KEEPALIVE_TICKS + 90);
}

// ---------------------------------------------------------------------------
// The exchange

TEST_F(Exchange, ThePeersCharacterIsTakenAndDrawnInThePartnerColour) {
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    gGlobals.opponentChar.SetName("Somebody Else");
    const int32 ownRamp = gGlobals.playerChar.colour / 2;
    // The waiting line stands in the peer's half until the character comes.
    EXPECT_GT(CountColours(r->CanvasNumber(), 175, 229, 300, 239, 64, 11), 10);
    EXPECT_EQ(CountColours(r->CanvasNumber(), 212, 95, 257, 181, 192, 32), 0) << "no portrait yet";

    peer->queued.push_back(Msg(VMSG_DATA, Character("Oriel", 3006, 2942, 2864, 4242)));
    ASSERT_TRUE(PassUntil([&] { return r->PeerShown(); }));
    const CharacterRecord& o = gGlobals.opponentChar;
    EXPECT_EQ(o.id, 4242);
    EXPECT_EQ(o.body, 3006);
    EXPECT_EQ(o.face, 2942);
    EXPECT_EQ(o.head, 2864);
    EXPECT_STREQ(o.name, "Oriel");
    const int32 peerRamp = o.colour / 2;
    EXPECT_EQ(peerRamp, ownRamp ^ 1) << "the partner ramp";
    // The body and the banner in the peer's ramp, none in the own one.
    EXPECT_GT(CountColours(r->CanvasNumber(), 212, 95, 257, 181, 192 + 8 * peerRamp, 8), 100);
    EXPECT_EQ(CountColours(r->CanvasNumber(), 212, 95, 257, 181, 192 + 8 * ownRamp, 8), 0);
    EXPECT_EQ(CountColours(r->CanvasNumber(), 175, 229, 300, 239, 64, 11), 0) << "the waiting line is gone";
    EXPECT_GT(CountColours(r->CanvasNumber(), 184, 71, 288, 81, 64, 11), 10) << "the name";
    // And the own portrait in the own ramp.
    EXPECT_GT(CountColours(r->CanvasNumber(), 68, 95, 113, 181, 192 + 8 * ownRamp, 8), 100);

    Pass();
    PersonShot("netchar_exchange");
    // Both portraits stand on their frames' dark wells, and the names drawn
    // after them left them there: the rows of the faces and heads are not
    // all the well's colour (the well shows above each portrait).
    {
        const CelPixels canvas = ReadCel(RES_CEL, r->CanvasNumber());
        for (int32 x0 : {68, 212}) {
            SCOPED_TRACE(x0);
            const uint8 well = canvas.At(x0 + 1, 94);  // above the portrait
            int drawn = 0;
            for (int y = 100; y <= 150; ++y)
                for (int x = x0; x < x0 + 46; ++x) drawn += canvas.At(x, y) != well;
            EXPECT_GT(drawn, 400) << "the portrait is on the screen";
        }
    }

    // A second character replaces the first.
    peer->queued.push_back(Msg(VMSG_DATA, Character("Wren Holloway", 3000, 2944, 2850, 9)));
    ASSERT_TRUE(PassUntil([&] { return gGlobals.opponentChar.id == 9; }));
    EXPECT_STREQ(o.name, "Wren Holloway");
}

TEST_F(Exchange, AChangedCharacterGoesOutAtOnceAndAnUnchangedOneIsNotSentAgain) {
    NetChar* r = Shaken();
    Pass(2);
    ASSERT_EQ(Sent(VMSG_DATA), 1);
    Notice(r->MainButton(0));  // make: the edit mode
    ASSERT_EQ(r->Mode(), NETCHAR_EDIT);
    Pass(3);
    EXPECT_EQ(Sent(VMSG_DATA), 1) << "nothing changed";
    const int32 head = gGlobals.playerChar.head;
    Notice(r->Control("right 0"));
    ASSERT_NE(gGlobals.playerChar.head, head);
    Pass();
    ASSERT_EQ(Sent(VMSG_DATA), 2) << "the next frame";
    EXPECT_EQ(Read(peer->SentOf(VMSG_DATA)[1]).head, gGlobals.playerChar.head);
    // A colour step is no change of the message's fields.
    Notice(r->Control("right 3"));
    Pass(3);
    EXPECT_EQ(Sent(VMSG_DATA), 2);
}

TEST_F(Exchange, BothDoneHandsOverToTheStartingPointRoomWithTheSideColours) {
    struct Row {
        uint8 localSide;
        int32 ownColour;
        uint8 own, other;  // the side colours then
    };
    for (const Row& row : {Row{2, 4, 3, 4}, Row{4, 1, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << "side " << int(row.localSide) << ", colour " << row.ownColour);
        if (row.localSide == 4) {
            TearDown();
            peerInitDone = false;
            SetUp();
        }
        CurrentAppState()->localSideFlag = row.localSide;
        NetChar* r = Shaken();
        ASSERT_NE(r, nullptr);
        gGlobals.playerChar.colour = row.ownColour;
        NetChar::PickPeerColour();
        gGlobals.level = 5;
        gGlobals.assessTotalA = 900;
        // The peer done first: the room waits for its own.
        peer->queued.push_back(Msg(VMSG_DONE));
        ASSERT_TRUE(PassUntil([&] { return r->EnemyDone(); }));
        EXPECT_GT(CountColours(r->CanvasNumber(), 195, 229, 300, 239, 64, 11), 10) << "the peer's done is shown";
        Pass(5);
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_NETCHAR);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
        Click(r->MainButton(3));
        EXPECT_TRUE(r->MeDone());
        EXPECT_EQ(r->Mode(), NETCHAR_WAITING);
        ASSERT_TRUE(PassUntil([&] { return VRH_RoomMgr::CurrentRoom() == ROOM_NETSTORY; }, 5));
        EXPECT_EQ(Sent(VMSG_DONE), 1);
        const AppState* s = CurrentAppState();
        EXPECT_EQ(s->sideColours[row.localSide], row.own);
        EXPECT_EQ(s->sideColours[row.localSide == 2 ? 4 : 2], row.other);
        EXPECT_EQ(gGlobals.level, 0);
        EXPECT_EQ(gGlobals.assessTotalA, 0);
    }
}

TEST_F(Exchange, AfterDoneOnlyLeavingIsLeftAndTheRoomWaitsForThePeer) {
    NetChar* r = Shaken();
    Notice(r->MainButton(3));
    ASSERT_EQ(r->Mode(), NETCHAR_WAITING);
    Pass(2);
    EXPECT_EQ(Sent(VMSG_DONE), 1);
    // B0 .. B3 no longer listen (the waiting panel lies over them), B4 does.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r->Receivers().FindNode(uint32(r->MainButton(i))), nullptr) << "B" << i;
    EXPECT_NE(r->Receivers().FindNode(uint32(r->MainButton(4))), nullptr);
    EXPECT_FALSE(AObject<Guy>(r->PanelSprite(2))->TestFlag(SCRIM_HIDDEN)) << "the waiting panel shows";
    Pass(200);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_NETCHAR) << "the room moves on only when both are done";
    EXPECT_EQ(Sent(VMSG_DONE), 1) << "sent once";
    Click(r->MainButton(4));
    ASSERT_TRUE(PassUntil([&] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }, 5));
    EXPECT_EQ(Sent(VMSG_DISCONNECT), 1);
}

// ---------------------------------------------------------------------------
// The restore agreement

// The peer proposes its slot-11 save; this machine answers by its own.
TEST_F(Exchange, TheProposalIsAgreedOnlyWhenNumberDateAndTimeAreTheSame) {
    struct Row {
        const char* what;
        int32 localNumber;  // -1: no save here; -2: a save that cannot be read
        int32 number, date, time;
        int32 answer;
        bool popup43;
    };
    const int32 date = SAVE_VERSION_1, time = SAVE_VERSION_2;  // a save's two stamps
    const Row rows[] = {
        {"no save here", -1, 4711, date, time, VMSG_RESTORE_NAK, false},
        {"the same save", 4711, 4711, date, time, VMSG_RESTORE_ACK, false},
        {"another number", 4711, 4712, date, time, VMSG_RESTORE_NAK, false},
        {"another date", 4711, 4711, date + 1, time, VMSG_RESTORE_NAK, false},
        {"another time", 4711, 4711, date, time + 1, VMSG_RESTORE_NAK, false},
        {"a save that cannot be read", -2, 0, 0, 0, VMSG_RESTORE_NAK, true},
    };
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!first) {
            TearDown();
            peerInitDone = false;
            arrivals.clear();
            SetUp();
        }
        first = false;
        if (row.localNumber != -1) {
            const fs::path file = SaveLinkGame(row.localNumber < 0 ? 1 : row.localNumber);
            if (row.localNumber == -2) std::ofstream(file, std::ios::binary | std::ios::trunc) << "VRH";
        }
        netSaveNum = 666;
        NetChar* r = Shaken();
        ASSERT_NE(r, nullptr);
        NetCharData d = Data();
        d.saveNumber = row.number;
        d.saveDate = row.date;
        d.saveTime = row.time;
        peer->queued.push_back(Msg(VMSG_RESTORE, d));
        ASSERT_TRUE(PassUntil([&] { return Sent(VMSG_RESTORE_ACK) + Sent(VMSG_RESTORE_NAK) > 0; }, 10));
        EXPECT_EQ(Sent(VMSG_RESTORE_ACK), row.answer == VMSG_RESTORE_ACK ? 1 : 0);
        EXPECT_EQ(Sent(VMSG_RESTORE_NAK), row.answer == VMSG_RESTORE_NAK ? 1 : 0);
        if (row.answer == VMSG_RESTORE_ACK) {
            // The main loop restored the link save at the end of that pass.
            EXPECT_TRUE(Restored());
            EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU) << "the room the save was made in";
            EXPECT_EQ(netRestoreRequest, 0);
        } else {
            EXPECT_FALSE(Restored());
            EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_NETCHAR);
            EXPECT_EQ(netRestoreRequest, 0);
            EXPECT_EQ(netSaveNum, row.localNumber == -1 ? 666 : row.localNumber == -2 ? 0 : row.localNumber);
        }
        VRH_ErrorPopup* p = FrontPopup<VRH_ErrorPopup>();
        EXPECT_EQ(p != nullptr, row.popup43);
        if (p) {
            EXPECT_EQ(p->TextEntry(), NETCHAR_SAVE_UNREADABLE);
            EXPECT_FALSE(p->LinkWatch()) << "the popup leaves the link to the room";
        }
    }
}

TEST_F(Exchange, ProposingSendsTheSaveEveryFrameUntilThePeerAnswers) {
    // Without a save: popup 1910/42, nothing proposed.
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    Click(r->MainButton(2));
    VRH_ErrorPopup* p = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TextGroup(), SQUIB_BUTTONS);
    EXPECT_EQ(p->TextEntry(), NETCHAR_NO_SAVE);
    EXPECT_FALSE(r->RestoreRequested());
    Click(p->Button(0));
    EXPECT_EQ(FrontPopup<VRH_ErrorPopup>(), nullptr);

    // With one: proposed every frame until refused, then popup 1910/44.
    SaveLinkGame(31337);
    int refuseAfter = 3;
    onMessage = [&](const Packet& m) {
        std::vector<Packet> out;
        if (m.arg == VMSG_RESTORE && --refuseAfter == 0) out.push_back(Msg(VMSG_RESTORE_NAK));
        return out;
    };
    Click(r->MainButton(2));
    EXPECT_TRUE(r->RestoreRequested());
    ASSERT_TRUE(PassUntil([&] { return !r->RestoreRequested(); }, 10));
    Pass();  // a proposal that crossed the answer
    const std::vector<Packet> proposals = peer->SentOf(VMSG_RESTORE);
    ASSERT_GE(proposals.size(), 3u);
    for (const Packet& m : proposals) {
        const NetCharData d = Read(m);
        EXPECT_EQ(d.saveNumber, 31337);
        EXPECT_EQ(d.saveDate, SAVE_VERSION_1);
        EXPECT_EQ(d.saveTime, SAVE_VERSION_2);
    }
    EXPECT_EQ(netSaveNum, 31337);
    p = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TextEntry(), NETCHAR_RESTORE_REFUSED);
    Pass(3);
    EXPECT_EQ(peer->SentOf(VMSG_RESTORE).size(), proposals.size()) << "no more proposals";
    EXPECT_EQ(FrontPopup<VRH_ErrorPopup>(), p) << "one popup for the refusal";
    Click(p->Button(0));

    // Agreed: the link save is restored.
    onMessage = [&](const Packet& m) {
        std::vector<Packet> out;
        if (m.arg == VMSG_RESTORE) out.push_back(Msg(VMSG_RESTORE_ACK));
        return out;
    };
    Click(r->MainButton(2));
    ASSERT_TRUE(PassUntil([&] { return Restored(); }, 10));
    // The save was made in this room: the room comes back as it was then.
    ASSERT_NE(Room(), nullptr);
    EXPECT_FALSE(Room()->RestoreRequested());
}

TEST_F(Exchange, ASaveThatCannotBeReadIsNotProposedAndAnAgreementNobodyAskedForIsIgnored) {
    const fs::path file = SaveLinkGame(5);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "VRH";
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    Click(r->MainButton(2));
    VRH_ErrorPopup* p = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TextEntry(), NETCHAR_SAVE_UNREADABLE);
    EXPECT_FALSE(r->RestoreRequested());
    Click(p->Button(0));

    SaveLinkGame(5);
    peer->queued.push_back(Msg(VMSG_RESTORE_ACK));
    Pass(4);
    EXPECT_EQ(netRestoreRequest, 0);
    EXPECT_FALSE(Restored());
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_NETCHAR);
    peer->queued.push_back(Msg(VMSG_RESTORE_NAK));
    Pass(4);
    EXPECT_EQ(FrontPopup<VRH_ErrorPopup>(), nullptr) << "no refusal shown for nothing proposed";
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(Exchange, ThreeFailedSendsInARowEndTheLinkWithOnePopup) {
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    Pass(2);
    // One failure, then the link is back: Done goes out all the same.
    peer->Pair().Refuse(0, true);
    Notice(r->MainButton(3));
    b->Step();
    EXPECT_EQ(r->SendFailures(), 1);
    peer->Pair().Refuse(0, false);
    Pass(2);
    EXPECT_EQ(r->SendFailures(), 0);
    EXPECT_EQ(Sent(VMSG_DONE), 1) << "the failed message went out the next frame";

    // Three in a row.
    peer->Pair().Refuse(0, true);
    ASSERT_TRUE(PassUntil([&] { return r->LinkEnded(); }, 400));
    EXPECT_EQ(r->SendFailures(), NETCHAR_SEND_TRIES);
    VRH_ErrorPopup* p = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TextEntry(), NETCHAR_SEND_FAILED);
    EXPECT_EQ(p->ModalMode(), CONTEXT_MODAL);
    EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 2);
    peer->Pair().Refuse(0, false);
    const size_t sent = peer->sent.size();
    Pass(200);
    EXPECT_EQ(peer->sent.size(), sent) << "nothing more on the link";
    EXPECT_EQ(FrontPopup<VRH_ErrorPopup>(), p);
    Click(p->Button(0));
    ASSERT_TRUE(PassUntil([&] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }, 3));
    EXPECT_EQ(AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip)->Page(), MM_PAGE_DOUBLE);
}

TEST_F(Exchange, TheLinkEndsWithItsPopupWhenThePeerLeavesOrItsGreetingCannotBeAnswered) {
    // The peer leaves.
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    peer->queued.push_back(Msg(VMSG_DISCONNECT));
    ASSERT_TRUE(PassUntil([&] { return r->LinkEnded(); }, 10));
    EXPECT_EQ(gGlobals.gameMode, GM_NONE);
    EXPECT_EQ(gGlobals.linkDown, 1);
    VRH_ErrorPopup* p = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TextEntry(), NETCHAR_PEER_LEFT);
    EXPECT_EQ(p->ModalMode(), CONTEXT_MODAL);
    Click(p->Button(0));
    ASSERT_TRUE(PassUntil([&] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }, 3));

    // The answer to the peer's greeting cannot be sent.
    TearDown();
    peerInitDone = false;
    SetUp();
    answerInit = false;
    r = Enter();
    peer->Settle();
    ASSERT_EQ(Sent(VMSG_INIT), 1);
    peer->queued.push_back(Msg(VMSG_INIT));
    peer->Settle();  // the peer's greeting is on its way
    peer->Pair().Refuse(0, true);
    ASSERT_TRUE(PassUntil([&] { return r->LinkEnded(); }, 10));
    EXPECT_FALSE(r->InitDone());
    p = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TextEntry(), NETCHAR_ANSWER_FAILED);
    EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 2);
    peer->Pair().Refuse(0, false);
}

TEST_F(Exchange, LeavingSaysSoAndGoesToTheTwoPlayerMenuBeforeTheHandshakeToo) {
    struct Row {
        const char* what;
        bool handshake;
        int how;  // 0 the leave button, 1 Alt+X, 2 Esc
    };
    bool first = true;
    for (const Row& row : {Row{"the button, no peer yet", false, 0}, Row{"Alt+X", true, 1}, Row{"Esc", true, 2}}) {
        SCOPED_TRACE(row.what);
        if (!first) {
            TearDown();
            peerInitDone = false;
            SetUp();
        }
        first = false;
        answerInit = row.handshake;
        NetChar* r = row.handshake ? Shaken() : Enter();
        ASSERT_NE(r, nullptr);
        if (row.how == 0) {
            Click(r->MainButton(4));
        } else if (row.how == 1) {
            SDL_SetModState(KMOD_LALT);
            PressKey(*b, SDL_SCANCODE_X);
            SDL_SetModState(KMOD_NONE);
        } else {
            PressKey(*b, SDL_SCANCODE_ESCAPE);
        }
        ASSERT_TRUE(PassUntil([&] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }, 5));
        EXPECT_EQ(Sent(VMSG_DISCONNECT), 1);
        EXPECT_EQ(AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip)->Page(), MM_PAGE_DOUBLE);
    }
}

// ---------------------------------------------------------------------------
// The peer's bad messages

TEST_F(Exchange, MessagesOfAnotherLengthOrRoomAndCharactersOfNoPortraitAreDropped) {
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    Pass(2);
    gGlobals.opponentChar.SetName("Before");
    gGlobals.opponentChar.body = 3002;
    auto sized = [](int32 type, size_t n) {
        std::vector<uint8> bytes = Bytes(Data());
        bytes.resize(n, 0);
        return ScriptedPeer::Message(type, bytes);
    };
    const struct {
        const char* what;
        Packet packet;
    } rows[] = {
        {"a starting-point frame's 20 bytes", sized(VMSG_DONE, 20)},
        {"75 bytes", sized(VMSG_DONE, 75)},
        {"77 bytes", sized(VMSG_DONE, 77)},
        {"no bytes", ScriptedPeer::Message(VMSG_DONE, {})},
        {"a battle turn's 440 bytes", sized(VMSG_DATA, 440)},
        {"done, sent from the starting-point room", Msg(VMSG_DONE, Data(ROOM_NETSTORY))},
        {"done, sent from the net hall", Msg(VMSG_DONE, Data(ROOM_NETHALL))},
        {"leaving, sent from the main menu", Msg(VMSG_DISCONNECT, Data(ROOM_MAINMENU))},
        {"a body that is no part", Msg(VMSG_DATA, Character("Bad", 3001, 2900, 2850))},
        {"a body past the parts", Msg(VMSG_DATA, Character("Bad", 3020, 2900, 2850))},
        {"a face that is no part", Msg(VMSG_DATA, Character("Bad", 3000, 2999, 2850))},
        {"a head past the parts", Msg(VMSG_DATA, Character("Bad", 3000, 2900, 2884))},
        {"no pictures at all", Msg(VMSG_DATA, Character("Bad", 0, 0, 0))},
        {"a character from another room", Msg(VMSG_DATA, [] {
             NetCharData d = Character("Bad", 3000, 2900, 2850);
             d.room = ROOM_WORLD;
             return d;
         }())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        peer->queued.push_back(row.packet);
        Pass(3);
        EXPECT_FALSE(r->EnemyDone());
        EXPECT_FALSE(r->LinkEnded());
        EXPECT_FALSE(r->PeerShown());
        EXPECT_STREQ(gGlobals.opponentChar.name, "Before");
        EXPECT_EQ(gGlobals.opponentChar.body, 3002);
        EXPECT_EQ(FrontPopup<VRH_ErrorPopup>(), nullptr);
    }
    // A name without its end is ended in its field; the link still works.
    NetCharData d = Character("", 3018, 2992, 2870, 5);
    std::memset(d.name, 'Q', sizeof d.name);
    peer->queued.push_back(Msg(VMSG_DATA, d));
    ASSERT_TRUE(PassUntil([&] { return r->PeerShown(); }, 5));
    EXPECT_EQ(std::string(gGlobals.opponentChar.name), std::string(39, 'Q'));
    EXPECT_EQ(gGlobals.opponentChar.head, 2870);
}

TEST_F(Exchange, AGreetingFromAnotherRoomIsNeverAnswered) {
    answerInit = false;
    NetChar* r = Enter();
    peer->Settle();
    for (int32 room : {ROOM_NETHALL, ROOM_NETSTORY, ROOM_MAINMENU}) peer->queued.push_back(Msg(VMSG_INIT, Data(room)));
    Pass(6);
    EXPECT_EQ(Sent(VMSG_INIT), 1);
    EXPECT_FALSE(r->InitDone());
    peer->queued.push_back(Msg(VMSG_INIT));
    ASSERT_TRUE(PassUntil([&] { return r->InitDone(); }, 5));
    EXPECT_EQ(Sent(VMSG_INIT), 2) << "this room's greeting is answered";
}

// ---------------------------------------------------------------------------
// The screen

// The modes by what the player presses, one after the other in one room.
TEST_F(Exchange, TheModesFollowTheButtonsAsTheTableSays) {
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    enum Input { kB0, kB1, kB2, kB3, kB4, kPopupOk };
    struct Step {
        const char* what;
        Input input;
        uint8 mode;       // after it
        int32 popup;      // the popup's entry in front (0 none)
        int32 leaveText;  // B4's label then
    };
    const Step steps[] = {
        {"make", kB0, NETCHAR_EDIT, 0, 6},
        {"back from edit", kB4, NETCHAR_MAIN, 0, 5},
        {"load without records", kB1, NETCHAR_MAIN, NETCHAR_NO_RECORDS, 5},
        {"its popup closed", kPopupOk, NETCHAR_MAIN, 0, 5},
        {"make again", kB0, NETCHAR_EDIT, 0, 6},
        {"done from edit", kB3, NETCHAR_WAITING, 0, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.input == kPopupOk) {
            Click(FrontPopup<VRH_ErrorPopup>()->Button(0));
        } else {
            Click(r->MainButton(int(step.input)));
        }
        Pass();
        EXPECT_EQ(r->Mode(), step.mode);
        VRH_ErrorPopup* p = FrontPopup<VRH_ErrorPopup>();
        EXPECT_EQ(p ? p->TextEntry() : 0, step.popup);
        if (p) {
            EXPECT_EQ(p->TextGroup(), SQUIB_LINK);
        }
        EXPECT_EQ(std::string(AObject<VRH_Button>(r->MainButton(4))->Label(1)), Squib(9010, step.leaveText));
        // Only the mode's panel shows.
        for (int panel = 0; panel < NETCHAR_PANELS; ++panel)
            if (Guy* g = AFindObject<Guy>(r->PanelSprite(panel))) {
                EXPECT_EQ(!g->TestFlag(SCRIM_HIDDEN), panel + 1 == step.mode) << "panel " << panel;
            }
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_NETCHAR);
    }
    EXPECT_EQ(gGlobals.playerChar.id, NetChar::MakeCharId()) << "done from edit takes the id of the character";
    Click(r->MainButton(4));
    ASSERT_TRUE(PassUntil([&] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }, 5));
}

TEST_F(Exchange, TheRoomStartsWithARandomCharacterOfItsCategoryAndTheLinkGamesValuesCleared) {
    std::set<int32> categories;
    for (uint32 seed : {1u, 77u, 4242u, 99991u, 31u, 8u}) {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        gGlobals.level = 3;
        gGlobals.linkDown = 0;
        gGlobals.assessTotalA = 500;
        gGlobals.stageScores[2] = 9;
        gGlobals.alignTallies[1].atStart = 4;
        gGlobals.researched[5] = 1;
        gGlobals.storyPath = 2;
        NetChar* r = Enter();
        ASSERT_NE(r, nullptr);
        const CharacterRecord& c = gGlobals.playerChar;
        categories.insert(c.category);
        ASSERT_TRUE(c.category == CATEGORY_MAN || c.category == CATEGORY_WOMAN || c.category == CATEGORY_OTHER);
        EXPECT_TRUE(NetChar::HeadAllowed(r->Head(), c.category));
        EXPECT_TRUE(NetChar::BodyAllowed(r->Body(), c.category));
        EXPECT_EQ(c.head, 2850 + 2 * r->Head());
        EXPECT_EQ(c.body, 3000 + 2 * r->Body());
        EXPECT_EQ(c.face, MakeChar::FaceBase(c.category) + 2 * r->Face());
        EXPECT_EQ(c.colour % 2, 0);
        EXPECT_LT(c.colour, 8);
        const int32 group = c.category == 1 ? 1420 : c.category == 2 ? 1430 : 1440;
        EXPECT_EQ(std::string(c.name), Squib(group, r->NameEntry()));
        EXPECT_EQ(c.id, NetChar::MakeCharId());
        EXPECT_EQ(gGlobals.level + gGlobals.assessTotalA + gGlobals.stageScores[2] +
                      gGlobals.alignTallies[1].atStart + gGlobals.researched[5] + gGlobals.storyPath,
                  0);
        EXPECT_EQ(r->Mode(), NETCHAR_MAIN);
        // The own portrait in its ramp.
        EXPECT_GT(CountColours(r->CanvasNumber(), 68, 95, 113, 181, 192 + 8 * (c.colour / 2), 8), 100);
        VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        b->Step();
    }
    EXPECT_GT(categories.size(), 1u);
}

TEST_F(Exchange, TheStepsStopOnlyOnPartsTheCategoryAllows) {
    NetChar* r = Shaken();
    Notice(r->MainButton(0));
    ASSERT_EQ(r->Mode(), NETCHAR_EDIT);
    const struct {
        const char* toggle;
        int32 category;
        std::set<int32> heads, bodies;
    } rows[] = {
        {"woman", CATEGORY_WOMAN, {0, 2, 3, 5, 6, 7, 8, 9}, {0, 1, 3, 4, 5, 6, 7, 8, 9}},
        {"man", CATEGORY_MAN, {0, 1, 2, 3, 4, 7, 8, 9, 10}, {0, 1, 2, 4, 5, 6, 7, 9}},
        {"other", CATEGORY_OTHER, {0, 1, 2, 3, 7, 8, 10}, {0, 1, 3, 4, 5, 6, 7, 9}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.toggle);
        Click(r->Control(row.toggle));
        ASSERT_EQ(gGlobals.playerChar.category, row.category);
        for (const char* other : {"man", "woman", "other"})
            EXPECT_EQ(AObject<VRH_Button>(r->Control(other))->State(),
                      std::string(other) == row.toggle ? BUTTON_TRUE : BUTTON_FALSE)
                << other;
        for (const char* arrow : {"right", "left"}) {
            std::set<int32> heads, bodies;
            for (int i = 0; i < 2 * NETCHAR_HEADS; ++i) {
                Notice(r->Control((std::string(arrow) + " 0").c_str()));
                heads.insert(r->Head());
                Notice(r->Control((std::string(arrow) + " 2").c_str()));
                bodies.insert(r->Body());
                EXPECT_EQ(AObject<Guy>(r->HeadSprite())->Scrim().resNumber, gGlobals.playerChar.head);
                EXPECT_EQ(AObject<Guy>(r->BodySprite())->Scrim().resNumber, gGlobals.playerChar.body);
            }
            EXPECT_EQ(heads, row.heads) << arrow;
            EXPECT_EQ(bodies, row.bodies) << arrow;
        }
    }
    // Pressed again, the chosen toggle stays on.
    Click(r->Control("other"));
    EXPECT_EQ(AObject<VRH_Button>(r->Control("other"))->State(), BUTTON_TRUE);
    EXPECT_EQ(gGlobals.playerChar.category, CATEGORY_OTHER);
}

TEST_F(Exchange, ACategoryChangeFitsTheFaceAndKeepsATypedNameButNotARandomOne) {
    NetChar* r = Shaken();
    Notice(r->MainButton(0));
    Notice(r->Control("other"), CTRL_PRESS_TRUE);
    for (int i = 0; i < 12 && r->Face() != 10; ++i) Notice(r->Control("right 1"));
    ASSERT_EQ(r->Face(), 10);
    EXPECT_EQ(gGlobals.playerChar.face, 2970 + 20);
    // A random name of the category, replaced by one of the new category.
    ASSERT_GE(r->NameEntry(), 2);
    Notice(r->Control("woman"), CTRL_PRESS_TRUE);
    EXPECT_EQ(r->Face(), 0) << "index 11 is past the woman's eight";
    EXPECT_EQ(gGlobals.playerChar.face, 2940);
    EXPECT_EQ(std::string(gGlobals.playerChar.name), Squib(1430, r->NameEntry()));
    EXPECT_EQ(std::string(AObject<VRH_Box>(r->Control("name box"))->Text()), gGlobals.playerChar.name);

    // A typed name: the typed-name button gives the box the focus.
    Click(r->Control("typed name"));
    VRH_Box* box = AObject<VRH_Box>(r->Control("name box"));
    ASSERT_TRUE(box->HasFocus());
    for (int i = 0; i < 20; ++i) PressKey(*b, SDL_SCANCODE_BACKSPACE);
    for (SDL_Scancode k : {SDL_SCANCODE_V, SDL_SCANCODE_E, SDL_SCANCODE_X}) PressKey(*b, k);
    PressKey(*b, SDL_SCANCODE_RETURN);
    b->Step(2);
    ASSERT_STREQ(gGlobals.playerChar.name, "vex");
    EXPECT_EQ(r->NameEntry(), -1);
    Notice(r->Control("man"), CTRL_PRESS_TRUE);
    EXPECT_STREQ(gGlobals.playerChar.name, "vex");
    // Esc while the box edits gives its text back, and the room stays.
    Click(r->Control("typed name"));
    ASSERT_TRUE(box->HasFocus());
    PressKey(*b, SDL_SCANCODE_Q);
    PressKey(*b, SDL_SCANCODE_ESCAPE);
    b->Step(2);
    EXPECT_FALSE(box->HasFocus());
    EXPECT_STREQ(box->Text(), "vex");
    EXPECT_EQ(r->Mode(), NETCHAR_EDIT);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_NETCHAR);
    EXPECT_EQ(Sent(VMSG_DISCONNECT), 0);
    // The random name button makes it random again.
    Notice(r->Control("random name"));
    EXPECT_EQ(std::string(gGlobals.playerChar.name), Squib(1420, r->NameEntry()));
    Notice(r->Control("woman"), CTRL_PRESS_TRUE);
    EXPECT_EQ(std::string(gGlobals.playerChar.name), Squib(1430, r->NameEntry()));
}

TEST_F(Exchange, TheRandomCharacterNeverKeepsAPartOrTheRampAndThePeerFollowsTheColour) {
    NetChar* r = Shaken();
    peer->queued.push_back(Msg(VMSG_DATA, Character("Oriel", 3006, 2942, 2864, 4242)));
    ASSERT_TRUE(PassUntil([&] { return r->PeerShown(); }));
    Notice(r->MainButton(0));
    const int32 category = gGlobals.playerChar.category;
    for (int i = 0; i < 40; ++i) {
        const int32 head = r->Head(), face = r->Face(), body = r->Body(), ramp = gGlobals.playerChar.colour / 2;
        const std::string name = gGlobals.playerChar.name;
        Notice(r->Control("random char"));
        EXPECT_NE(r->Head(), head);
        EXPECT_NE(r->Face(), face);
        EXPECT_NE(r->Body(), body);
        EXPECT_NE(gGlobals.playerChar.colour / 2, ramp);
        EXPECT_TRUE(NetChar::HeadAllowed(r->Head(), category));
        EXPECT_TRUE(NetChar::BodyAllowed(r->Body(), category));
        EXPECT_EQ(gGlobals.playerChar.category, category);
        EXPECT_EQ(std::string(gGlobals.playerChar.name), name) << "the name stays";
        EXPECT_EQ(gGlobals.opponentChar.colour / 2, (gGlobals.playerChar.colour / 2) ^ 1);
    }
    // The colour steps round; the peer's portrait takes the partner ramp.
    for (int i = 0; i < 4 && gGlobals.playerChar.colour != 6; ++i) Notice(r->Control("right 3"));
    ASSERT_EQ(gGlobals.playerChar.colour, 6);
    Notice(r->Control("right 3"));
    EXPECT_EQ(gGlobals.playerChar.colour, 0);
    Notice(r->Control("left 3"));
    EXPECT_EQ(gGlobals.playerChar.colour, 6);
    EXPECT_EQ(gGlobals.opponentChar.colour, 4);
    EXPECT_GT(CountColours(r->CanvasNumber(), 212, 95, 257, 181, 192 + 8 * 2, 8), 100);
    EXPECT_EQ(CountColours(r->CanvasNumber(), 212, 95, 257, 181, 192, 8), 0);
    // A colour with the variant bit (as a record of the hall of legends'
    // kind may hold) steps within the four ramps and keeps its bit.
    gGlobals.playerChar.colour = 7;
    Notice(r->Control("right 3"));
    EXPECT_EQ(gGlobals.playerChar.colour, 1);
    Notice(r->Control("left 3"));
    EXPECT_EQ(gGlobals.playerChar.colour, 7);
    Notice(r->Control("left 3"));
    // The banner of the edit mode in the own ramp.
    uint32 start = 0, count = 0;
    const uint8* table = AObject<Guy>(r->BannerSprite())->Scrim().RemapRange(&start, &count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(start, 192u);
    EXPECT_EQ(table[0], 192 + 8 * 2);
}

// ---------------------------------------------------------------------------
// netcamp.dat

TEST_F(Exchange, TheRecordsOfTheNetHallAreOfferedSortedFromTheOneTheFileNames) {
    // The file holds Maren, Hadrik, Zzirra and names Zzirra; sorted, Hadrik,
    // Maren, Zzirra.
    std::ofstream(data.path() / "netcamp.dat", std::ios::binary) << NetCampFile(ThreeNetCampRecords(), 2);
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->RecordCount(), 3);
    EXPECT_STREQ(r->Record(0)->name, "Hadrik the Bold");
    EXPECT_STREQ(r->Record(1)->name, "Maren");
    EXPECT_STREQ(r->Record(2)->name, "Zzirra");
    EXPECT_EQ(r->RecordShown(), 2);
    const CharacterRecord& c = gGlobals.playerChar;
    EXPECT_EQ(c.id, 9);
    EXPECT_STREQ(c.name, "Zzirra");
    EXPECT_EQ(c.category, CATEGORY_OTHER);
    EXPECT_EQ(c.colour, 6);
    EXPECT_EQ(r->Head(), 10);
    EXPECT_EQ(r->Face(), 10);
    EXPECT_EQ(r->Body(), 6);
    Pass(2);
    EXPECT_STREQ(Read(peer->SentOf(VMSG_DATA).back()).name, "Zzirra");

    peer->queued.push_back(Msg(VMSG_DATA, Character("Oriel", 3006, 2942, 2864, 4242)));
    ASSERT_TRUE(PassUntil([&] { return r->PeerShown(); }));
    EXPECT_GT(CountColours(r->CanvasNumber(), 212, 95, 257, 181, 192 + 8 * 2, 8), 100) << "partner of ramp 3";

    // The load mode: at the last record only the left arrow works.
    Click(r->MainButton(1));
    ASSERT_EQ(r->Mode(), NETCHAR_LOAD);
    auto state = [&](const char* which) { return AObject<VRH_Button>(r->Control(which))->State(); };
    EXPECT_EQ(state("left load"), BUTTON_FALSE);
    EXPECT_EQ(state("right load"), BUTTON_DISABLED);
    Click(r->Control("right load"));
    EXPECT_EQ(r->RecordShown(), 2);
    Click(r->Control("left load"));
    EXPECT_EQ(r->RecordShown(), 1);
    EXPECT_STREQ(c.name, "Maren");
    EXPECT_EQ(c.id, 7);
    EXPECT_EQ(state("right load"), BUTTON_FALSE);
    // Maren's ramp 1 pairs with ramp 0: the peer is drawn again in it.
    EXPECT_EQ(gGlobals.opponentChar.colour, 0);
    EXPECT_GT(CountColours(r->CanvasNumber(), 212, 95, 257, 181, 192, 8), 100);
    EXPECT_EQ(CountColours(r->CanvasNumber(), 212, 95, 257, 181, 192 + 8 * 2, 8), 0);
    // Maren's body in her ramp on the load panel.
    EXPECT_GT(CountColours(r->PanelNumber(0), 68, 95, 113, 181, 192 + 8, 8), 100);
    Click(r->Control("left load"));
    EXPECT_EQ(r->RecordShown(), 0);
    EXPECT_EQ(state("left load"), BUTTON_DISABLED);
    EXPECT_EQ(c.id, 3);
    Pass(2);
    EXPECT_STREQ(Read(peer->SentOf(VMSG_DATA).back()).name, "Hadrik the Bold") << "the loaded one goes out";
    // Back: the main mode shows the loaded character; done from load.
    Click(r->MainButton(4));
    EXPECT_EQ(r->Mode(), NETCHAR_MAIN);
    EXPECT_STREQ(c.name, "Hadrik the Bold");
    Click(r->MainButton(1));
    EXPECT_EQ(r->RecordShown(), 0);
    Click(r->MainButton(3));
    EXPECT_EQ(r->Mode(), NETCHAR_WAITING);
    EXPECT_EQ(c.id, 3);
}

// A character made on the screen takes the id of its name and pictures,
// unless the net hall keeps another character under it: the merge after the
// game would count the game as that one's.
TEST_F(Exchange, DoneFromEditNeverTakesTheIdOfAnotherCharactersRecord) {
    std::vector<NetCampLayout> records = ThreeNetCampRecords();  // Maren, Hadrik, Zzirra
    CharacterRecord& c = gGlobals.playerChar;
    c.head = records[2].head;
    c.face = records[2].face;
    c.body = records[2].body;
    c.SetName(records[2].name.c_str());
    const int32 own = NetChar::MakeCharId();  // Zzirra's, as made on the screen
    records[1].id = own;                      // Hadrik holds it
    std::ofstream(data.path() / "netcamp.dat", std::ios::binary) << NetCampFile(records, 2);
    NetChar* r = Shaken();
    ASSERT_NE(r, nullptr);
    ASSERT_STREQ(c.name, "Zzirra");
    Click(r->MainButton(0));
    ASSERT_EQ(r->Mode(), NETCHAR_EDIT);
    Click(r->MainButton(3));
    EXPECT_EQ(r->Mode(), NETCHAR_WAITING);
    EXPECT_EQ(NetChar::MakeCharId(), own);
    EXPECT_EQ(c.id, int32(uint32(own) + 1)) << "Hadrik's record is not Zzirra's";
}

TEST_F(Exchange, OneRecordLeavesBothArrowsDisabledAndADamagedFileIsNoRecords) {
    const std::string good = NetCampFile({ThreeNetCampRecords()[1]}, 0);
    std::string badCategory = good;
    badCategory[48 + 36] = 3;
    const struct {
        const char* what;
        std::string bytes;
        bool diskFiles;
        int32 records;
    } rows[] = {
        {"one record", good, true, 1},
        {"one record, disk files off", good, false, 0},
        {"an empty file", "", true, 0},
        {"a short header", good.substr(0, 20), true, 0},
        {"a record cut short", good.substr(0, 48 + 900), true, 0},
        {"a record of no category", badCategory, true, 0},
        {"a count past the records", NetCampHeader(40, 0) + ThreeNetCampRecords()[1].Bytes(), true, 1},
        {"more records than are taken", [] {
             std::string f = NetCampHeader(NETCAMP_MAX_RECORDS + 1, 0);
             const std::string one = ThreeNetCampRecords()[1].Bytes();
             for (int i = 0; i <= NETCAMP_MAX_RECORDS; ++i) f += one;
             return f;
         }(),
         true, NETCAMP_MAX_RECORDS},
    };
    bool first = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!first) {
            TearDown();
            peerInitDone = false;
            SetUp();
        }
        first = false;
        const fs::path file = data.path() / "netcamp.dat";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << row.bytes;
        gGlobals.diskFiles = row.diskFiles ? 1 : 0;
        NetChar* r = Shaken();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->RecordCount(), row.records);
        Click(r->MainButton(1));
        if (row.records) {
            EXPECT_EQ(r->Mode(), NETCHAR_LOAD);
            EXPECT_STREQ(gGlobals.playerChar.name, "Hadrik the Bold");
            if (row.records == 1) {
                for (const char* arrow : {"left load", "right load"})
                    EXPECT_EQ(AObject<VRH_Button>(r->Control(arrow))->State(), BUTTON_DISABLED) << arrow;
            }
        } else {
            EXPECT_EQ(r->Mode(), NETCHAR_MAIN);
            ASSERT_NE(FrontPopup<VRH_ErrorPopup>(), nullptr);
            EXPECT_EQ(FrontPopup<VRH_ErrorPopup>()->TextEntry(), NETCHAR_NO_RECORDS);
            EXPECT_TRUE(NetChar::HeadAllowed(r->Head(), gGlobals.playerChar.category)) << "a random character";
        }
        EXPECT_EQ(ReadWholeFile(file).value_or("?"), row.bytes) << "the file is left as it was";
    }
}

// ---------------------------------------------------------------------------
// Two games on this machine over the network driver

constexpr const char* kReportVar = "VRH_NETCHAR_REPORT";

// One machine: the two-player page's Network, the exchange, Done once the
// handshake is made, then the starting-point room; the report names both
// characters and the side colours.
TEST(NetCharChild, ExchangesItsCharacterAndGoesOnWhenBothAreDone) {
    const char* report = std::getenv(kReportVar);
    if (!report) GTEST_SKIP() << "run by its parent";
    LinkedDataDir data;
    BattleOptions o = AtTheMenu(data.path());
    o.seed = uint32(std::atoi(std::getenv("VRH_NET_PORT")));  // each machine its own character
    BattleFixture b(o);
    // Unpaced, but every wait on the peer as long as on a real line: a pass
    // that waits on a game that has ended gives up on time.
    UseLinkGameClock();
    // Both games start together: a game that came up seconds before the
    // other (a loaded machine starts processes slowly) would otherwise spend
    // its exchange's tries alone.
    fs::path other = report;
    other.replace_filename(other.filename().string() == "a.log" ? "b.log" : "a.log");
    std::ofstream(std::string(report) + ".ready").put('1');
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(other.string() + ".ready") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MainMenu* menu = AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip);
    menu->SetMenu(MM_PAGE_DOUBLE);
    b.Step();
    const Rectangle net = AObject<VRH_Guy>(menu->Button(MM_PAGE_DOUBLE, 0))->Scrim().screenRect;
    ClickScreen(b, (net.x1 + net.x2) / 2, (net.y1 + net.y2) / 2);
    for (int i = 0; i < 10 && VRH_RoomMgr::CurrentRoom() != ROOM_NETCHAR; ++i) b.Step();
    bool clicked = false;
    int32 peerSeen = 0;
    // The exchange runs on real time (its tries and waits), so the passes
    // are bounded by time, not by their count: a fast machine runs thousands
    // of passes before the peer's first answer comes.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (VRH_RoomMgr::CurrentRoom() != ROOM_NETSTORY && std::chrono::steady_clock::now() < giveUp) {
        b.Step();
        NetChar* r = Room();
        if (!r) continue;
        peerSeen = r->PeerShown() ? 1 : peerSeen;
        if (!clicked && r->InitDone() && r->PeerShown()) {
            const Rectangle done = AObject<VRH_Guy>(r->MainButton(3))->Scrim().screenRect;
            ClickScreen(b, (done.x1 + done.x2) / 2, (done.y1 + done.y2) / 2);
            clicked = true;
        }
    }
    const AppState* s = CurrentAppState();
    const CharacterRecord &own = gGlobals.playerChar, &peer = gGlobals.opponentChar;
    std::ofstream log(report, std::ios::binary);
    log << "room " << VRH_RoomMgr::CurrentRoom() << " side " << int(s->localSideFlag) << " seen " << peerSeen
        << " own " << own.id << " " << own.body << " " << own.face << " " << own.head << " " << own.colour
        << " peer " << peer.id << " " << peer.body << " " << peer.face << " " << peer.head << " " << peer.colour
        << " c2 " << int(s->sideColours[2]) << " c4 " << int(s->sideColours[4]) << "\n"
        << own.name << "\n"
        << peer.name << "\n";
    log.close();
    // Neither game ends while the other may still wait on it. Once the
    // other's report is written it ends too: whatever this game still sends
    // it then waits for in vain, on its own clock, not the real one.
    static std::string otherReport;
    otherReport = other.string();
    LinkGameWhenThePeerIsGone([] {
        std::error_code ec;
        return fs::exists(otherReport, ec);
    });
    const auto last = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(other) && std::chrono::steady_clock::now() < last) b.Step();
}

TEST(NetCharLink, TwoGamesExchangeTheirCharactersAndBothGoOnToTheStartingPoint) {
    ScratchDir dir;
    const uint16_t portA = FreeLoopbackUdpPort(), portB = FreeLoopbackUdpPort();
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);
    ASSERT_NE(portA, portB);
    auto run = [&](uint16_t own, uint16_t peer, const char* name) {
        return LoopbackGame("NetCharChild.ExchangesItsCharacterAndGoesOnWhenBothAreDone", kReportVar,
                            (dir.path() / name).string(), own, peer);
    };
    const auto results = RunProgramsTogether({run(portA, portB, "a.log"), run(portB, portA, "b.log")});
    for (const ProgramResult& r : results)
        EXPECT_EQ(r.exitCode, 0) << "signal " << r.signal << "\n" << r.out.substr(0, 4000) << r.err.substr(0, 4000);
    struct Seen {
        int room = 0, side = 0, seen = 0, c2 = 0, c4 = 0;
        int32 own[5] = {}, peer[5] = {};
        std::string ownName, peerName;
    };
    auto parse = [](const std::string& text) {
        Seen s;
        std::istringstream in(text);
        std::string w;
        in >> w >> s.room >> w >> s.side >> w >> s.seen >> w;
        for (int32& v : s.own) in >> v;
        in >> w;
        for (int32& v : s.peer) in >> v;
        in >> w >> s.c2 >> w >> s.c4;
        std::getline(in, w);
        std::getline(in, s.ownName);
        std::getline(in, s.peerName);
        return s;
    };
    const Seen a = parse(ReadWholeFile(dir.path() / "a.log").value_or("")),
               c = parse(ReadWholeFile(dir.path() / "b.log").value_or(""));
    for (const Seen* s : {&a, &c}) {
        const Seen& other = s == &a ? c : a;
        SCOPED_TRACE(testing::Message() << "side " << s->side);
        EXPECT_EQ(s->room, ROOM_NETSTORY);
        EXPECT_EQ(s->seen, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s->peer[i], other.own[i]) << "field " << i << " of the peer's character";
        EXPECT_EQ(s->peerName, other.ownName);
        EXPECT_FALSE(s->ownName.empty());
        // Each shows its own player in his colour and the other in the
        // partner ramp of it.
        const int own = s->side == 2 ? s->c2 : s->c4, theirs = s->side == 2 ? s->c4 : s->c2;
        EXPECT_EQ(own, s->own[4] / 2 + 1);
        EXPECT_EQ(theirs, ((s->own[4] / 2) ^ 1) + 1);
    }
    EXPECT_NE(a.side, c.side);
    EXPECT_NE(a.ownName + std::to_string(a.own[0]), c.ownName + std::to_string(c.own[0]))
        << "two different characters";
}

}  // namespace
