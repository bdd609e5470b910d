// The net hall (room 14) over netcamp.dat: the file after link games byte
// for byte against one made here from its layout, damaged files that are
// neither fatal nor made worse, a record's texts and list rows, the room's
// flow (keys, buttons, deleting, the rooms that follow), the link watched,
// a data directory that cannot be written, and the road from the
// assessment of a link game.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ASSESS.HPP"
#include "MAINMENU.HPP"
#include "NETCAMP.HPP"
#include "NETHALL.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "SCRIMAGE.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "hall_fixture.hpp"
#include "netcamp_fixture.hpp"
#include "room_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr int32 kLocalId = 21;

class NetHallRoom : public RoomTest {
protected:
    NetHallRoom() { gGlobals.gameMode = GM_LINK; }
    ~NetHallRoom() override { OsSetReplaceWriteLimitForTest(-1); }

    // The hall entered from a room (9 the main menu, 4 the assessment).
    NetHall* EnterFrom(int32 from) {
        VRH_RoomMgr::CloseRoom();
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        gGlobals.roomMgr.currentRoom = from;
        if (from == ROOM_MAINMENU) gGlobals.roomMgr.menuErrorCode = 2;
        return Enter<NetHall>(ROOM_NETHALL);
    }
    // The globals at the end of a link game of the local character.
    void Game(bool won, int32 opponentId, const char* opponentName, int32 score) {
        CharacterRecord& c = gGlobals.playerChar;
        c.id = kLocalId;
        c.head = 2866;
        c.face = 2946;
        c.body = 3002;
        c.colour = 4;
        c.category = 2;
        c.SetName("Ysolde");
        gGlobals.opponentChar.id = opponentId;
        gGlobals.opponentChar.SetName(opponentName);
        gGlobals.level = 1;
        gGlobals.lastBattleWon = won ? 1 : 0;
        gGlobals.assessTotalA = score;
        for (int i = 0; i < 6; ++i) gGlobals.alignTallies[i].tally = i - 2;
    }
    // The record of the local character after its first game, as the
    // layout has it.
    static NetCampLayout FirstGame(bool won, int32 opponentId, const char* opponentName, int32 score) {
        NetCampLayout l;
        l.id = kLocalId;
        l.games = 1;
        l.won = won ? 1 : 0;
        l.lost = won ? 0 : 1;
        l.head = 2866;
        l.face = 2946;
        l.body = 3002;
        l.colour = 4;
        l.category = 2;
        l.name = "Ysolde";
        l.score = score;
        l.tallies = {-2, -1, 0, 1, 2, 3};
        (won ? l.beaten : l.lostTo) = {{opponentName, opponentId, 1}};
        return l;
    }
    std::filesystem::path Path() const { return data_.path() / "netcamp.dat"; }
    void WriteBytes(const std::string& bytes) {
        std::filesystem::remove_all(Path());
        std::FILE* f = std::fopen(Path().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string OnDisk() const { return HallFileOnDisk(Path()); }
    static std::vector<std::string> Names(const NetHall* h) { return HallNames(h); }
    void Notice(NetHall* h, grip button, int32 reply = CTRL_CLICK) { HallNotice(h, button, reply); }
    void Settle(NetHall* h) { SettleHall(ui_, h); }
    static int32 State(grip button) { return HallButtonState(button); }
    static bool Hidden(grip sprite) { return HallSpriteHidden(sprite); }
    // Whether a text picture has ink (a colour other than 254) in a box.
    static bool Ink(grip cel, int x0, int y0, int x1, int y1) {
        const uint8* header = RoomArt::Pixels(cel);
        const int w = ReadCelHeader(header).width;
        const uint8* px = header + CEL_HEADER_BYTES;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (px[y * w + x] != 254) return true;
        return false;
    }
};

// ---------------------------------------------------------------------------
// The merge, byte for byte

TEST_F(NetHallRoom, TheFirstLinkGameMakesTheFileAndLaterGamesMergeIntoIt) {
    // No file: the header (count 1, current 0, ten zeros) and one record of
    // the character and the game.
    Game(true, 44, "Corvin", 312);
    NetHall* h = EnterFrom(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    NetCampLayout mine = FirstGame(true, 44, "Corvin", 312);
    EXPECT_EQ(OnDisk(), NetCampFile({mine}, 0));
    EXPECT_FALSE(std::filesystem::exists(data_.path() / "netcamp.dat.tmp"));
    EXPECT_TRUE(h->AddLegend());
    EXPECT_EQ(h->Shown(), 0);
    EXPECT_FALSE(Hidden(h->MarkerSprite())) << "the current record's marker";
    EXPECT_EQ(State(h->DeleteButton()), BUTTON_DISABLED);

    // The same opponent beaten again: games 2, wins 2, the entry counts 2.
    Game(true, 44, "Corvin", 100);
    EnterFrom(ROOM_ASSESS);
    mine.games = 2;
    mine.won = 2;
    mine.score = 412;
    mine.tallies = {-4, -2, 0, 2, 4, 6};
    mine.beaten = {{"Corvin", 44, 2}};
    EXPECT_EQ(OnDisk(), NetCampFile({mine}, 0));

    // Among other records, with reserved words and the record's last bytes
    // set: merged in place, carried through, sorted by summed score. A loss
    // to a new opponent goes into the other list.
    const std::vector<NetCampLayout> three = ThreeNetCampRecords();  // 5600, 420, 21000
    mine.spare = std::string(40, 'k');
    const std::array<int32_t, 10> reserved = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    WriteBytes(NetCampFile({three[0], mine, three[1], three[2]}, 0, reserved));
    Game(false, 45, "Dagny", 1000);
    h = EnterFrom(ROOM_ASSESS);
    mine.games = 3;
    mine.lost = 1;
    mine.score = 1412;
    mine.tallies = {-6, -3, 0, 3, 6, 9};
    mine.lostTo = {{"Dagny", 45, 1}};
    // Hadrik 420, Ysolde 1412, Maren 5600, Zzirra 21000.
    EXPECT_EQ(OnDisk(), NetCampFile({three[1], mine, three[0], three[2]}, 1, reserved));
    EXPECT_EQ(h->Shown(), 1);
    EXPECT_EQ(h->Current(), 1);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"Hadrik the Bold", "Ysolde", "Maren", "Zzirra"}));

    // A new character after a game of its own: a record of its own, games
    // played as the level the game reached.
    Game(true, 44, "Corvin", 5000);
    gGlobals.playerChar.id = 60;
    gGlobals.playerChar.SetName("Wend");
    h = EnterFrom(ROOM_ASSESS);
    ASSERT_EQ(h->Count(), 5);
    EXPECT_STREQ(h->Record(h->Current())->name, "Wend");
    EXPECT_EQ(h->Record(h->Current())->games, 1);
    EXPECT_EQ(h->Current(), 2);
}

TEST_F(NetHallRoom, WithoutDiskFilesTheGameStandsAloneAndNothingIsWritten) {
    gGlobals.diskFiles = 0;
    WriteBytes(NetCampFile(ThreeNetCampRecords(), 0));
    const std::string before = OnDisk();
    Game(false, 44, "Corvin", 80);
    NetHall* h = EnterFrom(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"Ysolde"}));
    EXPECT_EQ(h->Record(0)->lost, 1);
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NETCHAR);
    EXPECT_EQ(OnDisk(), before);

    // From the main menu: nothing to show (text 7010/16), the page of the
    // two-player menu again.
    h = EnterFrom(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->Leaving());
    ui_.Pass();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 16);
    EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 2);
    EXPECT_EQ(OnDisk(), before);
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(NetHallRoom, ADamagedFileIsNeverFatalNorMadeWorseAndShowsItsGoodRecords) {
    const std::vector<NetCampLayout> good = ThreeNetCampRecords();  // Maren, Hadrik, Zzirra
    auto with = [&](int k, auto change) {
        std::vector<NetCampLayout> v = good;
        change(v[size_t(k)]);
        return NetCampFile(v, 0);
    };
    const std::string whole = NetCampFile(good, 0);
    std::string noNul = whole;  // Hadrik's name
    for (size_t i = 0; i < 40; ++i) noNul[48 + 1820 + 40 + i] = 'x';
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> shown;  // sorted; none: nothing to show
        int32 error;                     // the main menu's entry of 7010 then
        int32 first;                     // the record shown first
        bool merge = false;              // a link game is merged into it too
    };
    const std::vector<std::string> all = {"Hadrik the Bold", "Maren", "Zzirra"};
    const std::vector<std::string> noHadrik = {"Maren", "Zzirra"};
    const std::vector<std::string> noMaren = {"Hadrik the Bold", "Zzirra"};
    const Case cases[] = {
        {"no file", "<none>", {}, 16, 0, true},
        {"empty", "", {}, 103, 0, true},
        {"short of a header", whole.substr(0, 30), {}, 103, 0, true},
        {"a header alone", NetCampHeader(0, 0), {}, 16, 0, true},
        {"count -1", NetCampHeader(-1, 2) + whole.substr(48), all, 0, 2, true},
        {"count huge", NetCampHeader(0x7FFFFFFF, 1) + whole.substr(48), all, 0, 0},
        {"a short file", whole.substr(0, 48 + 2 * 1820 + 100), {"Hadrik the Bold", "Maren"}, 0, 1, true},
        {"a tail after count", NetCampHeader(1, 0) + whole.substr(48), {"Maren"}, 0, 0, true},
        {"category 8", with(1, [](NetCampLayout& l) { l.category = 8; }), noHadrik, 0, 0, true},
        {"a face of another category", with(0, [](NetCampLayout& l) { l.face = 2900; }), noMaren, 0, 0},
        {"head out of range", with(1, [](NetCampLayout& l) { l.head = -4; }), noHadrik, 0, 0},
        {"body out of range", with(1, [](NetCampLayout& l) { l.body = 3001; }), noHadrik, 0, 0},
        {"colour 9", with(1, [](NetCampLayout& l) { l.colour = 9; }), noHadrik, 0, 0},
        {"a name without its end", noNul, noHadrik, 0, 0, true},
        {"beaten count 40", with(2, [](NetCampLayout& l) { l.beatenCount = 40; }), {"Hadrik the Bold", "Maren"}, 0, 1},
        {"every record bad", NetCampFile({good[0]}, 0).substr(0, 48) + with(0, [](NetCampLayout& l) {
                                 l.category = 0;
                             }).substr(48, 1820),
         {}, 16, 0, true},
        {"current out of range", NetCampFile(good, 7), all, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes == "<none>")
            std::filesystem::remove(Path());
        else
            WriteBytes(c.bytes);
        NetHall* h = EnterFrom(ROOM_MAINMENU);
        ASSERT_NE(h, nullptr);
        if (c.shown.empty()) {
            EXPECT_TRUE(h->Leaving());
            EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, c.error);
        } else {
            EXPECT_FALSE(h->Leaving());
            EXPECT_EQ(Names(h), c.shown);
            EXPECT_EQ(h->Shown(), c.first);
            // Browsing it all, both ways, draws nothing outside its tables.
            for (int i = 0; i < 3; ++i) {
                Notice(h, h->RightButton());
                Settle(h);
            }
            for (int i = 0; i < 3; ++i) {
                Notice(h, h->LeftButton());
                Settle(h);
            }
            EXPECT_EQ(h->Shown(), 0);
            Notice(h, h->ExitButton());
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
        }
        EXPECT_EQ(OnDisk(), c.bytes) << "browsing writes nothing and makes no file";

        // After a link game the file is written anew: the good records and
        // the game's record, nothing else, and it reads back whole. What a
        // damaged file held is kept beside it first, and the popup says so.
        if (!c.merge) continue;
        Game(true, 44, "Corvin", 1000);
        h = EnterFrom(ROOM_ASSESS);
        ASSERT_NE(h, nullptr);
        const bool damaged = c.bytes != "<none>" && !c.bytes.empty() && c.bytes != NetCampHeader(0, 0);
        const auto kept = ReadWholeFile(data_.path() / "netcamp.001");
        EXPECT_EQ(kept, damaged ? std::optional<std::string>(c.bytes) : std::nullopt);
        VRH_ErrorPopup* popup = FrontPopup<VRH_ErrorPopup>();
        EXPECT_EQ(popup ? popup->TextEntry() : 0, damaged ? 104 : 0);
        if (popup) popup->Cleanup();
        std::filesystem::remove(data_.path() / "netcamp.001");
        NetCampContents back{};
        ASSERT_EQ(ReadNetCampFile(back), HALL_FILE_READ);
        std::vector<std::string> names;
        for (const NetCampRecord& r : back.records) names.push_back(r.name);
        std::vector<std::string> want = c.shown;
        want.insert(want.begin() + (want.size() && want[0] == "Hadrik the Bold" ? 1 : 0), "Ysolde");
        EXPECT_EQ(names, want);
        EXPECT_EQ(OnDisk().size(), 48 + 1820 * want.size());
        ASSERT_GE(back.current, 0);
        EXPECT_STREQ(back.records[size_t(back.current)].name, "Ysolde");
    }
}

// ---------------------------------------------------------------------------
// What a record shows

TEST_F(NetHallRoom, ARecordShowsItsTextsAndTheFirstEightOpponentsOfEachList) {
    std::vector<NetCampLayout> three = ThreeNetCampRecords();
    WriteBytes(NetCampFile(three, 2));  // Zzirra: 10 beaten, 2 lost to
    NetHall* h = EnterFrom(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Shown(), 2);
    EXPECT_TRUE(Hidden(h->MarkerSprite())) << "no current record from the main menu";
    EXPECT_EQ(State(h->DeleteButton()), BUTTON_FALSE);
    EXPECT_TRUE(Ink(h->TextCel(0), 0, 0, 240, 22)) << "the name";
    EXPECT_TRUE(Ink(h->TextCel(1), 0, 0, 240, 22)) << "the title";
    EXPECT_TRUE(Ink(h->TextCel(2), 0, 0, 50, 22)) << "the summed score";
    const grip lists = h->TextCel(3);
    // The totals and the column headings.
    EXPECT_TRUE(Ink(lists, 0, 0, 70, 12));
    EXPECT_TRUE(Ink(lists, 78, 0, 140, 12)) << "games won";
    EXPECT_TRUE(Ink(lists, 233, 0, 292, 12)) << "games lost";
    EXPECT_TRUE(Ink(lists, 0, 14, 90, 26));
    EXPECT_TRUE(Ink(lists, 147, 14, 240, 26));
    // Row i at y 30 + 12 i: the name and the games right-justified before
    // x 112 (beaten) and 261 (lost to).
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int y = 30 + 12 * i;
        EXPECT_TRUE(Ink(lists, 0, y, 90, y + 10));
        EXPECT_TRUE(Ink(lists, 104, y, 112, y + 10));
        EXPECT_EQ(Ink(lists, 147, y, 240, y + 10), i < 2);
        EXPECT_EQ(Ink(lists, 253, y, 261, y + 10), i < 2);
    }

    // The neighbour slides in and the lists follow it: Maren beat three and
    // lost to one.
    Notice(h, h->LeftButton());
    EXPECT_TRUE(h->Sliding());
    EXPECT_FALSE(Ink(lists, 0, 0, 292, 124)) << "cleared while it slides";
    Settle(h);
    EXPECT_EQ(h->Shown(), 1);
    for (int i = 0; i < 8; ++i) {
        const int y = 30 + 12 * i;
        EXPECT_EQ(Ink(lists, 0, y, 90, y + 10), i < 3) << i;
        EXPECT_EQ(Ink(lists, 147, y, 240, y + 10), i < 1) << i;
    }
}

// The heading, which the net hall reads where the hall of legends and the
// introduction of a legend read theirs, suits a hall of the heroes of link
// games as well: it is not the legend campaign's own title.
TEST_F(NetHallRoom, TheHeadingIsNotTheLegendCampaignsOwn) {
    std::vector<NetCampLayout> three = ThreeNetCampRecords();
    WriteBytes(NetCampFile(three, 2));
    NetHall* h = EnterFrom(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    SquibRes texts;
    const char* heading = texts.GetSquib(1610, 1, true);
    ASSERT_NE(heading, nullptr);
    EXPECT_GT(std::strlen(heading), 4u);
    EXPECT_EQ(std::string(heading).find("Legend"), std::string::npos) << heading;
}

// ---------------------------------------------------------------------------
// The room's flow

TEST_F(NetHallRoom, KeysAndButtonsLeadWhereTheyShould) {
    struct Case {
        const char* what;
        int32 from;
        uint8 linkDown;
        std::vector<uint8> keys;  // pressed in turn, each settled
        bool useExitButton;
        int32 shown;  // after the keys
        int32 room;   // asked for at the end
    };
    // The file's records sort Hadrik, Maren, Zzirra; from the main menu the
    // hall opens on Maren (current 0 names her); after a game on the
    // game's record (Ysolde, 500: second).
    const Case cases[] = {
        {"exit from the main menu", ROOM_MAINMENU, 0, {}, true, 1, ROOM_MAINMENU},
        {"Esc from the main menu", ROOM_MAINMENU, 0, {1}, false, 1, ROOM_MAINMENU},
        {"E from the main menu", ROOM_MAINMENU, 0, {18}, false, 1, ROOM_MAINMENU},
        {"right, right: the last stays", ROOM_MAINMENU, 0, {77, 77}, false, 2, ROOM_NONE},
        {"left, then D: nothing", ROOM_MAINMENU, 0, {75, 32}, false, 0, ROOM_NONE},
        {"exit after a game", ROOM_ASSESS, 0, {}, true, 1, ROOM_NETCHAR},
        {"Esc after a game", ROOM_ASSESS, 0, {77, 1}, false, 2, ROOM_NETCHAR},
        {"exit after a game, the link down", ROOM_ASSESS, 1, {}, true, 1, ROOM_MAINMENU},
        {"Esc after a game, the link down", ROOM_ASSESS, 1, {1}, false, 1, ROOM_MAINMENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(NetCampFile(ThreeNetCampRecords(), 0));
        Game(true, 44, "Corvin", 500);
        gGlobals.linkDown = c.linkDown;
        NetHall* h = EnterFrom(c.from);
        ASSERT_NE(h, nullptr);
        for (uint8 k : c.keys) {
            ui_.Key(k);
            Settle(h);
        }
        if (c.useExitButton) Notice(h, h->ExitButton());
        EXPECT_EQ(h->Shown(), c.shown);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
    }
    // The application's keys are not taken.
    NetHall* h = EnterFrom(ROOM_MAINMENU);
    for (int32 key : {45, 59, 68, 87, 88}) {
        Message m{};
        m.msgClass = MSG_EVENT;
        m.type = EV_KEY_DOWN;
        m.value = key;
        EXPECT_EQ(h->HandleMsg(m), 0) << key;
    }
    EXPECT_EXIT(Notice(h, h->ExitButton(), CTRL_PRESS_TRUE), testing::ExitedWithCode(1),
                "Unrecognized button notice reply: 4");
    EXPECT_EXIT(NetHall::NextRoom(ROOM_WORLD, false), testing::ExitedWithCode(1), "NetHall: Bad previous room!");
    EXPECT_EQ(NetHall::NextRoom(ROOM_WORLD, true), ROOM_MAINMENU);
}

TEST_F(NetHallRoom, TheLinkIsWatchedWhileItIsUp) {
    WriteBytes(NetCampFile(ThreeNetCampRecords(), 0));
    Game(true, 44, "Corvin", 10);
    gGlobals.linkDown = 0;
    EXPECT_TRUE(EnterFrom(ROOM_ASSESS)->LinkWatch());
    gGlobals.linkDown = 1;
    EXPECT_FALSE(EnterFrom(ROOM_ASSESS)->LinkWatch());
}

TEST_F(NetHallRoom, DeletedRecordsGoWhenTheHallIsLeftAndTheCurrentOneStays) {
    // From the main menu: Maren goes, the previous record slides in,
    // nothing is written until the exit.
    WriteBytes(NetCampFile(ThreeNetCampRecords(), 2));  // current: Zzirra
    NetHall* h = EnterFrom(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    Notice(h, h->LeftButton());
    Settle(h);
    ASSERT_EQ(h->Shown(), 1);
    const std::string before = OnDisk();
    Notice(h, h->DeleteButton());
    Settle(h);
    EXPECT_EQ(h->Shown(), 0);
    EXPECT_EQ(h->Next(), 2) << "the deleted record is passed over";
    EXPECT_EQ(OnDisk(), before);
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    const std::vector<NetCampLayout> three = ThreeNetCampRecords();
    EXPECT_EQ(OnDisk(), NetCampFile({three[1], three[2]}, 1)) << "current renumbered to Zzirra";

    // Deleting the only record writes an empty file and leaves; the next
    // visit has nothing to show.
    WriteBytes(NetCampFile({three[0]}, 0));
    h = EnterFrom(ROOM_MAINMENU);
    Notice(h, h->DeleteButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    EXPECT_EQ(OnDisk(), NetCampHeader(0, 0));
    h = EnterFrom(ROOM_MAINMENU);
    EXPECT_TRUE(h->Leaving());
    EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 16);

    // After a game the current record cannot be deleted; another can, and
    // the exit writes the file without it and goes on to the exchange.
    WriteBytes(NetCampFile(ThreeNetCampRecords(), 0));
    Game(true, 44, "Corvin", 500);
    h = EnterFrom(ROOM_ASSESS);
    ASSERT_EQ(h->Shown(), 1);
    Notice(h, h->DeleteButton());
    EXPECT_EQ(h->Deletions(), 0);
    Notice(h, h->LeftButton());
    Settle(h);
    EXPECT_TRUE(Hidden(h->MarkerSprite()));
    Notice(h, h->DeleteButton());  // Hadrik; no record before: the next
    Settle(h);
    EXPECT_EQ(h->Shown(), 1);
    EXPECT_FALSE(Hidden(h->MarkerSprite()));
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NETCHAR);
    NetCampContents back{};
    ASSERT_EQ(ReadNetCampFile(back), HALL_FILE_READ);
    ASSERT_EQ(back.records.size(), 3u);
    EXPECT_EQ(back.current, 0);
    EXPECT_STREQ(back.records[0].name, "Ysolde");
}

// ---------------------------------------------------------------------------
// A data directory that cannot be written

TEST_F(NetHallRoom, AFileThatCannotBeWrittenKeepsWhatItHeldAndTheGameGoesOn) {
    const std::string three = NetCampFile(ThreeNetCampRecords(), 0);
    auto popup = [] { return FrontPopup<VRH_ErrorPopup>(); };

    // The merge cannot be written: the record is shown, the player told,
    // the old file kept; the exit goes on to the exchange.
    WriteBytes(three);
    OsSetReplaceWriteLimitForTest(100);
    Game(true, 44, "Corvin", 10);
    NetHall* h = EnterFrom(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count(), 4);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->TextGroup(), 7010);
    EXPECT_EQ(popup()->TextEntry(), 101);
    EXPECT_EQ(popup()->Room(), ROOM_NONE);
    EXPECT_EQ(OnDisk(), three);
    popup()->Cleanup();
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NETCHAR);

    // No file, and none can be made after a game: the same.
    std::filesystem::remove(Path());
    h = EnterFrom(ROOM_ASSESS);
    EXPECT_EQ(h->Count(), 1);
    ASSERT_NE(popup(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Path()));
    popup()->Cleanup();

    // Deletions that cannot be written: told, kept, and the popup's button
    // goes where the exit would.
    OsSetReplaceWriteLimitForTest(-1);
    WriteBytes(three);
    OsSetReplaceWriteLimitForTest(100);
    h = EnterFrom(ROOM_MAINMENU);
    Notice(h, h->DeleteButton());
    Settle(h);
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->Room(), ROOM_MAINMENU);
    EXPECT_EQ(OnDisk(), three);
    ASendNotice(NOTICE_CONTROL, popup()->OwnGrip(), popup()->Button(0), CTRL_CLICK);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    OsSetReplaceWriteLimitForTest(-1);

    // A file that cannot be read is never written over: from the main menu
    // text 7010/103, after a game the record alone and the popup.
    std::filesystem::remove(Path());
    std::filesystem::create_directory(Path());
    h = EnterFrom(ROOM_MAINMENU);
    EXPECT_TRUE(h->Leaving());
    EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 103);
    Game(true, 44, "Corvin", 10);
    h = EnterFrom(ROOM_ASSESS);
    EXPECT_EQ(h->Count(), 1);
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(NetHallRoom, AFileOfMoreRecordsThanTheHallHoldsIsShownInPartAndNeverWrittenOver) {
    const std::string big =
        NetCampFile(std::vector<NetCampLayout>(size_t(NETCAMP_MAX_RECORDS) + 100, ThreeNetCampRecords()[0]), 0);
    WriteBytes(big);
    NetHall* h = EnterFrom(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count(), NETCAMP_MAX_RECORDS);
    Notice(h, h->DeleteButton());
    Settle(h);
    Notice(h, h->ExitButton());
    // The deletion cannot be kept: the player is told, and leaves.
    VRH_ErrorPopup* told = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->TextEntry(), 101);
    EXPECT_EQ(told->Room(), ROOM_MAINMENU);
    ASendNotice(NOTICE_CONTROL, told->OwnGrip(), told->Button(0), CTRL_CLICK);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    Game(true, 44, "Corvin", 10);
    h = EnterFrom(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count(), NETCAMP_MAX_RECORDS + 1);
    VRH_ErrorPopup* popup = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TextEntry(), 101);
    EXPECT_TRUE(OnDisk() == big) << "neither the deletion nor the merge is written";
}

// ---------------------------------------------------------------------------
// The road there

TEST_F(NetHallRoom, TheAssessmentOfALinkGameMergesItsResultAndTheMainMenuOpensTheHall) {
    // The assessment of a won link game: its score, into the record.
    Game(true, 44, "Corvin", 0);
    gGlobals.level = 0;
    gGlobals.linkDown = 1;
    AppState& a = App();
    a.ClearBattleStats();
    a.unitsFielded[2] = a.unitsFielded[4] = 10;
    Assess* assess = Enter<Assess>(ROOM_ASSESS);
    ASSERT_NE(assess, nullptr);
    const int32 score = assess->Score();
    EXPECT_GT(score, 0);
    ui_.Key(57);
    for (int i = 0; i < 3 && VRH_RoomMgr::PendingRoom() == ROOM_NONE; ++i) {
        ui_.Pass();
        ui_.Key(57);
    }
    ASSERT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NETHALL);
    Switch();
    NetHall* h = AFindObject<NetHall>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(h, nullptr);
    NetCampContents back{};
    ASSERT_EQ(ReadNetCampFile(back), HALL_FILE_READ);
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_EQ(back.records[0].score, score);
    EXPECT_EQ(back.records[0].games, 1) << "the assessment raised the level to 1";
    EXPECT_EQ(back.records[0].won, 1);
    EXPECT_EQ(back.records[0].beatenCount, 1);
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU) << "the link is down";
    Switch();

    // The main menu's net hall button: the hall opens on the record.
    MainMenu* menu = AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(menu, nullptr);
    menu->SetMenu(MM_PAGE_DOUBLE);
    ASendNotice(NOTICE_CONTROL, menu->OwnGrip(), menu->Button(MM_PAGE_DOUBLE, 3), CTRL_CLICK);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NETHALL);
    Switch();
    h = AFindObject<NetHall>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->AddLegend());
    EXPECT_EQ(Names(h), (std::vector<std::string>{"Ysolde"}));
    Notice(h, h->ExitButton());
    Switch();
    menu = AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Page(), MM_PAGE_DOUBLE) << "back on the two-player page";
}

}  // namespace
