// The hall of legends and campaign.dat: the file byte for byte against one
// made here from its layout, damaged files, the merge after a legend stage,
// the slide, deleting, the rooms that follow, and a data directory that
// cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CAMPFILE.HPP"
#include "HALL.HPP"
#include "MAKECHAR.HPP"
#include "NETCAMP.HPP"
#include "OPTMENU.HPP"
#include "ROOMART.HPP"
#include "standin_room.hpp"
#include "SCRIMAGE.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "hall_fixture.hpp"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

// ---------------------------------------------------------------------------
// campaign.dat as its layout gives it, written here field by field.

struct Legend {
    int32 id = 1;
    int32 stages = 1;
    int32 code = 0;
    int32 head = 2850, face = 2900, body = 3000;
    int32 colour = 0;
    std::string name = "Aldric";
    int32 score = 100, possible = 200;
    std::array<int32, 16> stageScores{};
    std::string spare = std::string(40, '\0');
    uint8 deleted = 0;

    // The 184 bytes at the offsets of the layout.
    std::string Bytes() const {
        std::string b(184, '\0');
        PutWord(b, 0, id);
        b[4] = char(deleted);
        PutWord(b, 8, stages);
        PutWord(b, 12, code);
        PutWord(b, 16, head);
        PutWord(b, 20, face);
        PutWord(b, 24, body);
        PutWord(b, 28, colour);
        b.replace(32, name.size() < 40 ? name.size() : 40, name.substr(0, 40));
        PutWord(b, 72, score);
        PutWord(b, 76, possible);
        for (int i = 0; i < 16; ++i) PutWord(b, 80 + 4 * size_t(i), stageScores[size_t(i)]);
        b.replace(144, 40, spare);
        return b;
    }
};

std::string Header(int32 count, int32 current, const std::array<int32, 10>& reserved = {}) {
    return HallFileHeader(count, current, reserved);
}

std::string File(const std::vector<Legend>& legends, int32 current, const std::array<int32, 10>& reserved = {}) {
    std::string b = Header(int32(legends.size()), current, reserved);
    for (const Legend& l : legends) b += l.Bytes();
    return b;
}

// Three good legends, unsorted in the file.
std::vector<Legend> Three() {
    Legend a;
    a.id = 7;
    a.name = "Maren";
    a.score = 5600;
    a.stages = 10;
    a.colour = 3;
    a.head = 2856;
    a.face = 2944;
    a.body = 3006;
    a.code = 12;
    Legend b;
    b.id = 3;
    b.name = "Hadrik the Bold";
    b.score = 420;
    b.stages = 3;
    b.code = 36;
    Legend c;
    c.id = 9;
    c.name = "Zzirra";
    c.score = 21000;
    c.stages = 16;
    c.colour = 6;
    c.head = 2870;
    c.face = 2980;
    c.body = 3012;
    c.code = 33;
    return {a, b, c};  // by score: b, a, c
}

class HallRoom : public testing::Test {
protected:
    HallRoom() : ui_(data_.path()) {
        gGlobals = GameGlobals();
        gGlobals.gameMode = GM_LEGEND;
        app_ = new VRH_Application;
        gGlobals.appGrip = app_->OwnGrip();
    }
    ~HallRoom() override {
        OsSetReplaceWriteLimitForTest(-1);
        VRH_RoomMgr::CloseRoom();
        gGlobals.appGrip = 0;
        delete app_;
        gGlobals = GameGlobals();
    }
    // The hall entered from a room (9 the main menu, 4 the assessment).
    Hall* Enter(int32 from) {
        VRH_RoomMgr::CloseRoom();
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        gGlobals.roomMgr.currentRoom = from;
        if (from == ROOM_MAINMENU) gGlobals.roomMgr.menuErrorCode = 1;
        VRH_RoomMgr::NewRoom(ROOM_HALL);
        VRH_RoomMgr::SwitchRoom();
        ui_.Pass();
        return AFindObject<Hall>(gGlobals.roomMgr.roomGrip);
    }
    // The game globals' character at the end of a legend stage.
    void Stage(int32 id, int32 level, int32 score) {
        CharacterRecord& c = gGlobals.playerChar;
        c.id = id;
        c.head = 2860;
        c.face = 2972;
        c.body = 3004;
        c.colour = 5;
        c.SetName("Grask");
        gGlobals.level = level;
        gGlobals.legendRow = 21;
        gGlobals.assessTotalA = score;
        gGlobals.assessTotalB = 200 * level;
        for (int i = 0; i < 16; ++i) gGlobals.stageScores[i] = i < level ? 10 * (i + 1) : 0;
    }
    // The record the globals make, as the layout has it.
    static Legend FromGlobals() {
        Legend l;
        l.id = gGlobals.playerChar.id;
        l.stages = gGlobals.level;
        l.code = gGlobals.legendRow;
        l.head = gGlobals.playerChar.head;
        l.face = gGlobals.playerChar.face;
        l.body = gGlobals.playerChar.body;
        l.colour = gGlobals.playerChar.colour;
        l.name = gGlobals.playerChar.name;
        l.score = gGlobals.assessTotalA;
        l.possible = gGlobals.assessTotalB;
        for (int i = 0; i < 16; ++i) l.stageScores[size_t(i)] = gGlobals.stageScores[i];
        return l;
    }
    std::filesystem::path Path() const { return data_.path() / "campaign.dat"; }
    // The n-th copy of a damaged campaign.dat.
    std::filesystem::path Kept(int n) const { return data_.path() / ("campaign.00" + std::to_string(n)); }
    void WriteBytes(const std::string& bytes) {
        std::FILE* f = std::fopen(Path().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string OnDisk() const { return HallFileOnDisk(Path()); }
    std::vector<std::string> Names(const Hall* h) const { return HallNames(h); }
    void Notice(Hall* h, grip button, int32 reply = CTRL_CLICK) { HallNotice(h, button, reply); }
    void Settle(Hall* h) { SettleHall(ui_, h); }
    static int32 State(grip button) { return HallButtonState(button); }
    static bool Hidden(grip sprite) { return HallSpriteHidden(sprite); }

    LinkedDataDir data_;
    UiWorld ui_;
    VRH_Application* app_;
};

// ---------------------------------------------------------------------------
// The merge, byte for byte

TEST_F(HallRoom, TheFirstStageMakesTheFileAndLaterStagesMergeIntoIt) {
    // First stage, no file: the header (count 1, current 0, ten zeros) and
    // one record from the globals.
    Stage(4, 1, 180);
    Hall* h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    Legend first = FromGlobals();
    EXPECT_EQ(OnDisk(), File({first}, 0));
    EXPECT_TRUE(h->AddLegend());
    EXPECT_EQ(h->Shown(), 0);
    EXPECT_EQ(h->Current(), 0);
    EXPECT_FALSE(std::filesystem::exists(data_.path() / "campaign.dat.tmp"));

    // The same legend a stage on, with other legends and reserved words in
    // the file and its spare bytes set: updated in place, spare bytes and
    // reserved words carried through, sorted by score.
    std::vector<Legend> others = Three();
    first.spare = std::string(40, 'k');
    const std::array<int32, 10> reserved = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    WriteBytes(File({others[0], others[1], first, others[2]}, 3, reserved));
    Stage(4, 2, 900);
    h = Enter(ROOM_ASSESS);
    Legend second = FromGlobals();
    second.spare = first.spare;
    // Scores: Hadrik 420, Grask 900, Maren 5600, Zzirra 21000.
    EXPECT_EQ(OnDisk(), File({others[1], second, others[0], others[2]}, 1, reserved));
    EXPECT_EQ(h->Shown(), 1);
    EXPECT_EQ(std::string(h->Record(1)->name), "Grask");

    // An earlier save of this legend played again (a lower level): a new id
    // from charId.dat, a second record, and the stored one keeps its stages.
    Legend stored;
    stored.id = 4;
    stored.stages = 5;
    stored.name = "Grask";
    stored.score = 700;
    WriteBytes(File({stored}, 0));
    {
        std::FILE* f = std::fopen((data_.path() / "charId.dat").c_str(), "wb");
        const uint8 seven[4] = {7, 0, 0, 0};
        std::fwrite(seven, 1, 4, f);
        std::fclose(f);
    }
    Stage(4, 1, 50);
    h = Enter(ROOM_ASSESS);
    EXPECT_EQ(gGlobals.playerChar.id, 8) << "a fresh id";
    const Legend again = FromGlobals();
    EXPECT_EQ(OnDisk(), File({again, stored}, 0));
    EXPECT_EQ(h->Count(), 2);
}

// A data directory copied from a DOS machine holds its files in capitals
// (CAMPAIGN.DAT, CHARID.DAT, DONE.DAT, NETCAMP.DAT), which the game reads
// whatever their letter case: what it writes back goes to the file it read,
// under that file's name, never to a second file beside it. Where a file is
// there under both names, the one read (the name as the game gives it) is
// the one written.
TEST_F(HallRoom, ProgressFilesInCapitalsAreWrittenBackUnderTheirOwnNames) {
    namespace fs = std::filesystem;
    auto put = [&](const char* name, const std::string& bytes) {
        std::FILE* f = std::fopen((data_.path() / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    auto word = [](int32 v) {
        std::string b(4, '\0');
        PutWord(b, 0, v);
        return b;
    };
    // The entries of the data directory named as the file, in any case.
    auto named = [&](const std::string& lower) {
        std::vector<std::string> out;
        for (const fs::directory_entry& e : fs::directory_iterator(data_.path())) {
            std::string n = e.path().filename().string();
            std::string folded = n;
            for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (folded == lower) out.push_back(n);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    using Names = std::vector<std::string>;

    // A stage of a legend whose stored record has more stages: a new id from
    // the counter, and the merge keeps both legends.
    Legend stored;
    stored.id = 4;
    stored.stages = 5;
    stored.name = "Grask";
    stored.score = 700;
    put("CAMPAIGN.DAT", File({stored}, 0));
    put("CHARID.DAT", word(7));
    Stage(4, 1, 50);
    Hall* h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gGlobals.playerChar.id, 8) << "the counter of CHARID.DAT";
    EXPECT_EQ(named("campaign.dat"), Names{"CAMPAIGN.DAT"});
    EXPECT_EQ(HallFileOnDisk(data_.path() / "CAMPAIGN.DAT"), File({FromGlobals(), stored}, 0));
    EXPECT_EQ(named("charid.dat"), Names{"CHARID.DAT"});
    EXPECT_EQ(ReadWholeFile(data_.path() / "CHARID.DAT"), word(8));
    EXPECT_EQ(h->Count(), 2);

    // A story line finished: its bit joins those DONE.DAT held.
    put("DONE.DAT", word(1));
    MarkDone(3);
    EXPECT_EQ(named("done.dat"), Names{"DONE.DAT"});
    EXPECT_EQ(ReadWholeFile(data_.path() / "DONE.DAT"), word(5));
    EXPECT_EQ(ReadDoneFlags(), 5);

    // The net hall's file.
    put("NETCAMP.DAT", Header(0, -1));
    ASSERT_TRUE(WriteNetCampFile(CampaignHeader{}, nullptr, 0, -1));
    EXPECT_EQ(named("netcamp.dat"), Names{"NETCAMP.DAT"});
    EXPECT_EQ(HallFileOnDisk(data_.path() / "NETCAMP.DAT"), Header(0, -1));

    // Both names there: the game's own name is read, and written.
    put("done.dat", word(2));
    EXPECT_EQ(ReadDoneFlags(), 2);
    MarkDone(4);
    EXPECT_EQ(ReadWholeFile(data_.path() / "done.dat"), word(10));
    EXPECT_EQ(ReadWholeFile(data_.path() / "DONE.DAT"), word(5));
    EXPECT_EQ(named("done.dat"), (Names{"DONE.DAT", "done.dat"}));
}

// A new legend's id never merges it over a stored legend: charId.dat
// missing, too short, negative or at the largest id starts the count again,
// but above the ids of campaign.dat (or, past the largest, at a free one).
TEST_F(HallRoom, ANewLegendNeverTakesTheIdOfAStoredOne) {
    std::vector<Legend> stored = Three();  // Maren 7, Hadrik 3, Zzirra 9
    stored[1].id = 1;
    stored[1].stages = 1;
    stored[2].id = 40;
    const std::string file = File(stored, 0);
    struct Case {
        const char* what;
        std::optional<std::string> charId;  // none: missing
        int32 id;
    };
    auto word = [](int32 v) {
        std::string b(4, '\0');
        PutWord(b, 0, v);
        return b;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 41},
        {"shorter than its word", std::string("\x01\x00", 2), 41},
        {"negative", word(-3), 41},
        {"at the largest id", word(INT32_MAX), 2},
        {"behind the hall", word(5), 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(file);
        std::filesystem::remove(data_.path() / "charId.dat");
        if (c.charId) {
            std::FILE* f = std::fopen((data_.path() / "charId.dat").c_str(), "wb");
            std::fwrite(c.charId->data(), 1, c.charId->size(), f);
            std::fclose(f);
        }
        // Character creation's Done takes the id; the first stage merges it.
        const int32 id = NextCharId();
        EXPECT_EQ(id, c.id);
        Stage(id, 1, 100);
        Hall* h = Enter(ROOM_ASSESS);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(gGlobals.playerChar.id, id);
        EXPECT_EQ(OnDisk(), File({FromGlobals(), stored[1], stored[0], stored[2]}, 0)) << "every legend kept";
    }
}

TEST_F(HallRoom, WithoutDiskFilesTheStageStandsAloneAndNothingIsWritten) {
    gGlobals.diskFiles = 0;
    WriteBytes(File(Three(), 0));
    const std::string before = OnDisk();
    Stage(2, 3, 300);
    Hall* h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count(), 1);
    EXPECT_EQ(std::string(h->Record(0)->name), "Grask");
    EXPECT_FALSE(Hidden(h->MarkerSprite())) << "the current legend's marker";
    EXPECT_EQ(State(h->DeleteButton()), BUTTON_DISABLED);
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_STORY);
    EXPECT_EQ(OnDisk(), before);

    // From the main menu: nothing to show, and no file is opened.
    std::filesystem::remove(Path());
    h = Enter(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->Leaving());
    ui_.Pass();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 15);
    EXPECT_EQ(gGlobals.roomMgr.menuReturnMode, 1);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(HallRoom, ADamagedFileNeverEndsTheGameIsNotMadeWorseAndShowsItsGoodRecords) {
    const std::vector<Legend> good = Three();
    auto with = [&](int k, auto change) {
        std::vector<Legend> v = good;
        change(v[size_t(k)]);
        return File(v, 0);
    };
    const std::string whole = File(good, 0);
    std::string noNul = whole;  // Hadrik's name, the second record
    for (int i = 0; i < 40; ++i) noNul[48 + 184 + 32 + size_t(i)] = 'x';
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> shown;  // in order; none: nothing to show
        int32 first;                     // the legend shown first
        bool merge = false;              // a stage is merged into it too
    };
    const std::vector<std::string> all = {"Hadrik the Bold", "Maren", "Zzirra"};
    const std::vector<std::string> noMaren = {"Hadrik the Bold", "Zzirra"};
    const std::vector<std::string> noHadrik = {"Maren", "Zzirra"};
    // The file holds Maren (0), Hadrik (1), Zzirra (2); the hall sorts them
    // Hadrik, Maren, Zzirra.
    const Case cases[] = {
        {"empty", "", {}, 0, true},
        {"a header alone", Header(0, 0), {}, 0},
        {"short of a header", whole.substr(0, 30), {}, 0, true},
        {"one record", File({good[1]}, 0), {"Hadrik the Bold"}, 0},
        {"unsorted records", File(good, 1), all, 0},
        {"current follows its record", whole, all, 1},
        {"count -1", Header(-1, 2) + whole.substr(48), all, 2, true},
        {"count huge", Header(0x7FFFFFFF, 1) + whole.substr(48), all, 0, true},
        {"count past the records", Header(5, 0) + whole.substr(48), all, 1},
        {"a short file", whole.substr(0, 48 + 2 * 184 + 100), {"Hadrik the Bold", "Maren"}, 1, true},
        {"a stale tail after count", Header(2, 0) + whole.substr(48), {"Hadrik the Bold", "Maren"}, 1, true},
        {"legendCode 60", with(1, [](Legend& l) { l.code = 60; }), noHadrik, 0, true},
        {"legendCode -1", with(0, [](Legend& l) { l.code = -1; }), noMaren, 0},
        {"colour 8", with(1, [](Legend& l) { l.colour = 8; }), noHadrik, 0},
        {"colour -2", with(1, [](Legend& l) { l.colour = -2; }), noHadrik, 0},
        {"a name without its end", noNul, noHadrik, 0, true},
        {"head out of range", with(1, [](Legend& l) { l.head = 2884; }), noHadrik, 0},
        {"an odd head", with(1, [](Legend& l) { l.head = 2851; }), noHadrik, 0},
        {"face out of range", with(1, [](Legend& l) { l.face = 2918; }), noHadrik, 0},
        {"body 0", with(0, [](Legend& l) { l.body = 0; }), noMaren, 0},
        {"body past the bodies", with(0, [](Legend& l) { l.body = 3020; }), noMaren, 0},
        {"stages 17", with(0, [](Legend& l) { l.stages = 17; }), noMaren, 0},
        {"stages -1", with(0, [](Legend& l) { l.stages = -1; }), noMaren, 0},
        {"a deleted flag in the file", with(1, [](Legend& l) { l.deleted = 1; }), noHadrik, 0},
        {"current out of range", File(good, 3), all, 0},
        {"current negative", File(good, -5), all, 0},
        {"current named a dropped record", [&] {
             std::vector<Legend> v = good;
             v[1].code = 99;
             return File(v, 1);
         }(), noHadrik, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(c.bytes);
        Hall* h = Enter(ROOM_MAINMENU);
        ASSERT_NE(h, nullptr);
        if (c.shown.empty()) {
            EXPECT_TRUE(h->Leaving());
            EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 15);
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
            EXPECT_EQ(h->Previous(), -1);
            Notice(h, h->ExitButton());
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
        }
        EXPECT_EQ(OnDisk(), c.bytes) << "browsing writes nothing";

        // After a stage the file is written anew: the good records, the
        // stage's legend, nothing else; and it reads back whole. What the
        // damaged file held is kept beside it first, byte for byte, and
        // the player is told its name. (Each kind of damage once: a
        // dropped record writes as any other does.)
        if (!c.merge) continue;
        Stage(50, 2, 1000);
        testing::internal::CaptureStderr();
        h = Enter(ROOM_ASSESS);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(h, nullptr);
        CampaignContents back;
        ASSERT_EQ(ReadCampaignFile(back), HALL_FILE_READ);
        std::vector<std::string> names;
        for (const LegendRecord& r : back.records) names.push_back(r.name);
        std::vector<std::string> want = c.shown;
        want.insert(want.begin() + (want.size() && want[0] == "Hadrik the Bold" ? 1 : 0), "Grask");
        EXPECT_EQ(names, want);
        EXPECT_EQ(back.header.count, int32(want.size()));
        EXPECT_EQ(OnDisk().size(), 48 + 184 * want.size());
        EXPECT_STREQ(back.records[size_t(back.current)].name, "Grask");
        const bool damaged = !c.bytes.empty();  // every case merged into but the empty file
        EXPECT_EQ(ReadWholeFile(Kept(1)), damaged ? std::optional<std::string>(c.bytes) : std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(Kept(2)));
        VRH_ErrorPopup* popup = FrontPopup<VRH_ErrorPopup>();
        EXPECT_EQ(popup ? popup->TextEntry() : 0, damaged ? 104 : 0);
        EXPECT_EQ(log.find("what it held is kept as campaign.001") != std::string::npos, damaged) << log;
        if (popup) popup->Cleanup();
        std::filesystem::remove(Kept(1));
    }
}

// What a damaged file held is never lost when the hall writes it with less:
// after deletions too, the copies numbered on, and a copy that cannot be
// made leaves the file as it is. Once written the file is whole, and the
// next write makes no copy.
TEST_F(HallRoom, ADamagedFileIsKeptBesideItBeforeItIsWrittenWithLess) {
    std::vector<Legend> v = Three();
    v[0].colour = 9;  // Maren's record is damaged
    const std::string damaged = File(v, 0);
    auto popup = [] { return FrontPopup<VRH_ErrorPopup>(); };
    WriteBytes("an earlier copy");
    std::filesystem::rename(Path(), Kept(1));

    // From the main menu: browsing leaves it as it is; a deletion keeps it
    // as the first free copy, and the popup's button leaves.
    WriteBytes(damaged);
    Hall* h = Enter(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Count(), 2);
    Notice(h, h->DeleteButton());
    Settle(h);
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->TextEntry(), 104);
    EXPECT_EQ(popup()->Room(), ROOM_MAINMENU);
    EXPECT_EQ(ReadWholeFile(Kept(1)), std::string("an earlier copy"));
    EXPECT_EQ(ReadWholeFile(Kept(2)), damaged);
    EXPECT_EQ(OnDisk(), File({v[2]}, 0)) << "Zzirra alone";
    ASendNotice(NOTICE_CONTROL, popup()->OwnGrip(), popup()->Button(0), CTRL_CLICK);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);

    // The file is whole now: a stage merged into it makes no copy.
    Stage(50, 2, 1000);
    h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(h->Count(), 2);
    EXPECT_FALSE(std::filesystem::exists(Kept(3)));

    // A copy that cannot be made, or a file that cannot be written: nothing
    // is written, no copy is left, and the player is told.
    for (const char* blocked : {"campaign.003.tmp", "campaign.dat.tmp"}) {
        SCOPED_TRACE(blocked);
        WriteBytes(damaged);
        std::filesystem::create_directory(data_.path() / blocked);
        h = Enter(ROOM_ASSESS);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(popup(), nullptr);
        EXPECT_EQ(popup()->TextEntry(), 100);
        EXPECT_EQ(OnDisk(), damaged);
        EXPECT_FALSE(std::filesystem::exists(Kept(3)));
        popup()->Cleanup();
        std::filesystem::remove(data_.path() / blocked);
    }
}

// ---------------------------------------------------------------------------
// The slide

TEST_F(HallRoom, TheArrowsSlideThePanelEightyPixelsACycleAndKeepEachLegendsColours) {
    WriteBytes(File(Three(), 0));  // current: Maren, in the middle once sorted
    Hall* h = Enter(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Shown(), 1);
    EXPECT_EQ(h->Previous(), 0);
    EXPECT_EQ(h->Next(), 2);
    EXPECT_EQ(State(h->LeftButton()), BUTTON_FALSE);
    EXPECT_EQ(State(h->RightButton()), BUTTON_FALSE);
    EXPECT_TRUE(Hidden(h->MarkerSprite())) << "no current legend from the main menu";
    TPalette schemes;
    schemes.Load(SIDE_SCHEME_PALETTE);
    auto ramp = [&](int32 first, int32 colour) {
        return std::memcmp(h->Palette().Table() + 3 * first, schemes.Table() + 3 * (192 + 8 * (colour / 2)), 24) == 0;
    };
    EXPECT_TRUE(ramp(192, 3)) << "Maren's colour in the middle panel's range";

    Notice(h, h->RightButton());
    EXPECT_TRUE(h->Sliding());
    EXPECT_TRUE(ramp(200, 6)) << "Zzirra's colour in the side panel's range";
    EXPECT_TRUE(ramp(192, 3));
    // The side panel's portrait and banner: in the side range only.
    auto colours = [&](int place, int32 first) {
        const uint8* cel = RoomArt::Pixels(h->PanelCel(place)) + CEL_HEADER_BYTES;
        int in = 0, other = 0;
        for (int y = 24; y < 113; ++y)
            for (int x = 140; x < 186; ++x) {
                const uint8 c = cel[y * 320 + x];
                in += c >= first && c < first + 8;
                other += c >= 192 && c < 208 && !(c >= first && c < first + 8);
            }
        return std::make_pair(in, other);
    };
    EXPECT_GT(colours(2, 200).first, 100);
    EXPECT_EQ(colours(2, 200).second, 0);
    EXPECT_GT(colours(1, 192).first, 100);
    EXPECT_EQ(colours(1, 192).second, 0);
    auto x = [&](int place) { return AFindObject<Guy>(h->PanelSprite(place))->Scrim().x; };
    for (int step = 1; step <= 4; ++step) {
        ui_.Pass();
        EXPECT_EQ(x(1), -80 * step) << step;
        EXPECT_EQ(x(2), 320 - 80 * step) << step;
        EXPECT_EQ(x(0), -320);
        // Input waits while it slides: another arrow, the exit, the delete.
        Notice(h, h->RightButton());
        Notice(h, h->ExitButton());
        Notice(h, h->DeleteButton());
        Notice(h, h->DiskButton());
    }
    EXPECT_FALSE(h->Sliding());
    EXPECT_TRUE(h->RedrawPending());
    EXPECT_EQ(h->Shown(), 1) << "the legend changes on the next cycle";
    ui_.Pass();
    EXPECT_FALSE(h->RedrawPending());
    EXPECT_EQ(h->Shown(), 2);
    EXPECT_EQ(h->Deletions(), 0);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    EXPECT_EQ(FrontPopup<OptionMenu>(), nullptr);
    EXPECT_EQ(x(0), -320);
    EXPECT_EQ(x(1), 0);
    EXPECT_EQ(x(2), 320);
    EXPECT_EQ(h->PaletteToggle(), 1);
    EXPECT_EQ(State(h->RightButton()), BUTTON_DISABLED) << "the last legend";
    EXPECT_EQ(State(h->LeftButton()), BUTTON_FALSE);
    // The middle sprite shows the picture drawn for Zzirra in 200-207, the
    // left one Maren's in 192-199.
    EXPECT_GT(colours(1, 200).first, 100);
    EXPECT_EQ(colours(1, 200).second, 0);
    EXPECT_GT(colours(0, 192).first, 100);
    EXPECT_EQ(colours(0, 192).second, 0);

    // Back: the middle panel now takes 200-207, the side 192-199.
    Notice(h, h->LeftButton());
    EXPECT_TRUE(ramp(192, 3));
    EXPECT_TRUE(ramp(200, 6));
    Settle(h);
    EXPECT_EQ(h->Shown(), 1);
    EXPECT_EQ(h->PaletteToggle(), 0);
    // A second slide past the first legend does not go on.
    Notice(h, h->LeftButton());
    Settle(h);
    EXPECT_EQ(h->Shown(), 0);
    Notice(h, h->LeftButton());
    EXPECT_FALSE(h->Sliding());
    EXPECT_EQ(State(h->LeftButton()), BUTTON_DISABLED);
}

TEST_F(HallRoom, KeysPressTheButtons) {
    WriteBytes(File(Three(), 0));
    Hall* h = Enter(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    struct Case {
        uint8 key;
        int32 shown;  // after the slide
        bool panel;   // the option panel opens
        int32 room;
    };
    ASSERT_EQ(h->Shown(), 1);
    const Case cases[] = {
        {77, 2, false, ROOM_NONE},  // right arrow
        {77, 2, false, ROOM_NONE},  // the last legend: the arrow is off
        {75, 1, false, ROOM_NONE},  // left arrow
        {75, 0, false, ROOM_NONE},
        {32, 0, false, ROOM_NONE},  // D: taken, nothing
        {1, 0, true, ROOM_NONE},    // Esc: the disk button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        ui_.Key(c.key);
        Settle(h);
        EXPECT_EQ(h->Shown(), c.shown);
        EXPECT_EQ(FrontPopup<OptionMenu>() != nullptr, c.panel);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
    }
    OptionMenu* panel = FrontPopup<OptionMenu>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Count(), 6) << "from the main menu, without Replay";
    panel->Cleanup();
    ui_.Key(18);  // E: the exit
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    // The application's keys are not taken.
    for (int32 key : {45, 59, 68, 87, 88}) {
        Message m{};
        m.msgClass = MSG_EVENT;
        m.type = EV_KEY_DOWN;
        m.value = key;
        EXPECT_EQ(h->HandleMsg(m), 0) << key;
    }
    EXPECT_EXIT(Notice(h, h->ExitButton(), CTRL_PRESS_TRUE), testing::ExitedWithCode(1),
                "Unrecognized button notice reply: 4");
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(HallRoom, DeletedLegendsGoWhenTheHallIsLeftAndCurrentFollowsItsLegend) {
    WriteBytes(File(Three(), 2));  // current: Zzirra (index 2 once sorted)
    Hall* h = Enter(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Shown(), 2);
    Notice(h, h->LeftButton());
    Settle(h);
    ASSERT_EQ(h->Shown(), 1);
    // Maren goes: the slide takes the previous legend; nothing is written yet.
    const std::string before = OnDisk();
    Notice(h, h->DeleteButton());
    EXPECT_TRUE(h->Sliding());
    Settle(h);
    EXPECT_EQ(h->Shown(), 0);
    EXPECT_EQ(h->Next(), 2) << "the deleted legend is passed over";
    EXPECT_EQ(OnDisk(), before);
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    const std::vector<Legend> three = Three();
    EXPECT_EQ(OnDisk(), File({three[1], three[2]}, 1)) << "current renumbered to Zzirra";

    // Deleting the only legend writes an empty hall and leaves; the next
    // visit has nothing to show.
    WriteBytes(File({three[0]}, 0));
    h = Enter(ROOM_MAINMENU);
    Notice(h, h->DeleteButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);
    EXPECT_EQ(OnDisk(), Header(0, 0));
    h = Enter(ROOM_MAINMENU);
    EXPECT_TRUE(h->Leaving());
    EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 15);
}

TEST_F(HallRoom, AfterAStageTheCurrentLegendStaysAndOthersMayGo) {
    WriteBytes(File(Three(), 0));
    Stage(40, 4, 1000);
    Hall* h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Count(), 4);
    ASSERT_EQ(h->Shown(), 1);
    ASSERT_EQ(h->Current(), 1);
    EXPECT_FALSE(Hidden(h->MarkerSprite()));
    EXPECT_EQ(State(h->DeleteButton()), BUTTON_DISABLED);
    Notice(h, h->DeleteButton());
    EXPECT_EQ(h->Deletions(), 0) << "the current legend cannot be deleted";
    Notice(h, h->RightButton());
    Settle(h);
    EXPECT_EQ(h->Shown(), 2);
    EXPECT_TRUE(Hidden(h->MarkerSprite()));
    EXPECT_EQ(State(h->DeleteButton()), BUTTON_FALSE);
    Notice(h, h->LeftButton());
    Settle(h);
    Notice(h, h->LeftButton());
    Settle(h);
    ASSERT_EQ(h->Shown(), 0);
    Notice(h, h->DeleteButton());  // Hadrik
    Settle(h);
    EXPECT_EQ(h->Shown(), 1) << "no legend before it: the next one";
    EXPECT_FALSE(Hidden(h->MarkerSprite()));
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_STORY);
    CampaignContents back;
    ASSERT_EQ(ReadCampaignFile(back), HALL_FILE_READ);
    ASSERT_EQ(back.records.size(), 3u);
    EXPECT_EQ(back.current, 0);
    EXPECT_STREQ(back.records[0].name, "Grask");
}

// ---------------------------------------------------------------------------
// Leaving

TEST_F(HallRoom, TheExitLeadsToTheRoomThatFollowsTheStage) {
    struct Case {
        int32 from, level, room, cinematic;
    };
    const Case cases[] = {
        {ROOM_MAINMENU, 3, ROOM_MAINMENU, 15},
        {ROOM_ASSESS, 1, ROOM_STORY, 15},
        {ROOM_ASSESS, 14, ROOM_STORY, 15},
        {ROOM_ASSESS, 15, ROOM_CINE, 3815},
        {ROOM_ASSESS, 16, ROOM_MAINMENU, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " after stage " << c.level);
        WriteBytes(File(Three(), 0));
        Stage(5, c.level, 100);
        gGlobals.cinematicNumber = 15;
        Hall* h = Enter(c.from);
        ASSERT_NE(h, nullptr);
        Notice(h, h->ExitButton());
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
        EXPECT_EQ(gGlobals.cinematicNumber, c.cinematic);
    }
    EXPECT_EXIT(Hall::NextRoom(ROOM_WORLD, 3, nullptr), testing::ExitedWithCode(1), "Hall: Bad previous room!");
}

TEST_F(HallRoom, TheOptionPanelAfterAStageOffersTheReplay) {
    WriteBytes(File(Three(), 0));
    Stage(5, 2, 100);
    Hall* h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    Notice(h, h->DiskButton());
    OptionMenu* panel = FrontPopup<OptionMenu>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Count(), 7);
}

// ---------------------------------------------------------------------------
// A data directory that cannot be written

TEST_F(HallRoom, AFileThatCannotBeWrittenKeepsWhatItHeldAndTheGameGoesOn) {
    const std::string three = File(Three(), 0);
    auto popup = [] { return FrontPopup<VRH_ErrorPopup>(); };

    // The merge cannot be written: the legend is shown, the player told,
    // the old file kept; the exit goes on.
    WriteBytes(three);
    OsSetReplaceWriteLimitForTest(100);
    Stage(5, 2, 100);
    Hall* h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count(), 4);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->TextGroup(), 7010);
    EXPECT_EQ(popup()->TextEntry(), 100);
    EXPECT_EQ(popup()->Room(), ROOM_NONE);
    EXPECT_EQ(OnDisk(), three);
    EXPECT_FALSE(std::filesystem::exists(data_.path() / "campaign.dat.tmp"));
    popup()->Cleanup();
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_STORY);

    // Deletions that cannot be written: told, kept, and the popup's button
    // goes where the exit would.
    h = Enter(ROOM_MAINMENU);
    Notice(h, h->DeleteButton());
    Settle(h);
    Notice(h, h->ExitButton());
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->Room(), ROOM_MAINMENU);
    EXPECT_EQ(OnDisk(), three);
    ASendNotice(NOTICE_CONTROL, popup()->OwnGrip(), popup()->Button(0), CTRL_CLICK);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_MAINMENU);

    // No file, and none can be made: from the main menu, text 7010/100.
    std::filesystem::remove(Path());
    OsSetReplaceWriteLimitForTest(10);
    h = Enter(ROOM_MAINMENU);
    EXPECT_TRUE(h->Leaving());
    EXPECT_EQ(gGlobals.roomMgr.menuErrorCode, 100);
    EXPECT_FALSE(std::filesystem::exists(Path()));
    OsSetReplaceWriteLimitForTest(-1);

    // A file that cannot be read is never written over.
    std::filesystem::create_directory(Path());
    Stage(5, 2, 100);
    h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count(), 1);
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(Path()));
    popup()->Cleanup();
    h = Enter(ROOM_MAINMENU);
    EXPECT_TRUE(h->Leaving());
}

// More legends than the hall takes: it shows the ones it took, and neither a
// merge nor deletions write the file (the others would be lost); the player
// is told.
TEST_F(HallRoom, AFileOfMoreLegendsThanTheHallHoldsIsShownInPartAndNeverWrittenOver) {
    const std::vector<Legend> three = Three();
    std::vector<Legend> many;
    for (int32 i = 0; i < HALL_FILE_MAX_RECORDS + 5; ++i) {
        Legend l = three[size_t(i % 3)];
        l.id = 100 + i;
        many.push_back(l);
    }
    const std::string big = File(many, 0);
    WriteBytes(big);
    Hall* h = Enter(ROOM_MAINMENU);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count(), HALL_FILE_MAX_RECORDS);
    Notice(h, h->DeleteButton());
    Settle(h);
    Notice(h, h->ExitButton());
    VRH_ErrorPopup* popup = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TextEntry(), 100);
    EXPECT_EQ(popup->Room(), ROOM_MAINMENU);
    popup->Cleanup();

    Stage(50, 2, 1000);
    h = Enter(ROOM_ASSESS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count(), HALL_FILE_MAX_RECORDS + 1);
    popup = FrontPopup<VRH_ErrorPopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TextEntry(), 100);
    EXPECT_TRUE(OnDisk() == big) << "neither the deletion nor the merge is written";
    EXPECT_FALSE(std::filesystem::exists(Kept(1)));
}

// ---------------------------------------------------------------------------
// The file's reader on its own

TEST(CampaignFile, RecordsRoundTripAndTheHeaderKeepsItsReservedWords) {
    const std::array<int32, 10> reserved = {9, 8, 7, 6, 5, 4, 3, 2, 1, -1};
    std::vector<Legend> three = Three();
    three[1].spare = std::string(40, '\x5a');
    const std::string bytes = File(three, 2, reserved);
    HallFileImage image;
    ASSERT_TRUE(ParseHallFile(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), LEGEND_RECORD_BYTES,
                              "campaign.dat", image));
    const CampaignContents c = ParseCampaign(image);
    ASSERT_EQ(c.records.size(), 3u);
    EXPECT_EQ(c.current, 2);
    const std::vector<uint8> again = CampaignBytes(c.header, c.records.data(), 3, 2);
    EXPECT_EQ(std::string(again.begin(), again.end()), bytes);
    // Padding bytes are ignored on reading and written as zero.
    std::string padded = bytes;
    padded[48 + 5] = 'p';
    ASSERT_TRUE(ParseHallFile(reinterpret_cast<const uint8*>(padded.data()), padded.size(), LEGEND_RECORD_BYTES,
                              "campaign.dat", image));
    const CampaignContents p = ParseCampaign(image);
    const std::vector<uint8> clean = CampaignBytes(p.header, p.records.data(), 3, 2);
    EXPECT_EQ(std::string(clean.begin(), clean.end()), bytes);
}

}  // namespace
