// The option panel and its confirmation panel over a running battle: the
// button set of each game mode and room, the pause it takes and gives back,
// its keys, and what Done and Cancel of the confirmation do.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "CONTEXT.HPP"
#include "MAINMENU.HPP"
#include "OPTMENU.HPP"
#include "SAVEMENU.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "VRHFUNCS.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"

using namespace vrhtest;

namespace {

template <class T>
T* Front() {
    if (!gContextMgr || gContextMgr->Contexts().Count() == 0) return nullptr;
    return AFindObject<T>(grip(gContextMgr->Contexts().GetValue(1)));
}

void ClickControl(BattleFixture& b, grip control) {
    const Rectangle r = AObject<VRH_Guy>(control)->Scrim().screenRect;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

grip ButtonOf(const OptionMenu& m, uint8 code) {
    for (int i = 0; i < m.Count(); ++i)
        if (m.Code(i) == code) return m.Button(i);
    return 0;
}

}  // namespace

TEST(OptionButtons, SetByGameModeRoomAndPreviousRoom) {
    const std::vector<uint8> link = {OPT_SAVE, OPT_SOUND, OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE_LINK};
    const std::vector<uint8> seven = {OPT_SAVE,  OPT_LOAD,     OPT_REPLAY, OPT_SOUND,
                                      OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE};
    const std::vector<uint8> six = {OPT_SAVE, OPT_LOAD, OPT_SOUND, OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE};
    const std::vector<int32> linkY = {148, 165, 182, 211, 228};
    const std::vector<int32> sevenY = {131, 148, 165, 182, 199, 228, 245};
    const std::vector<int32> sixY = {140, 157, 174, 191, 220, 237};
    // The frame pieces: above the first button, the two above Continue, below
    // Leave. In the link set Continue and Leave keep the 17-pixel rhythm plus
    // 12 as the other sets do (211 and 228), clear of the frame piece at 208.
    const std::vector<int32> linkFrames = {145, 199, 208, 245};
    const std::vector<int32> sevenFrames = {128, 216, 225, 262};
    const std::vector<int32> sixFrames = {137, 208, 217, 254};
    const struct {
        int32 mode, room, previous;
        const std::vector<uint8>& codes;
        const std::vector<int32>& y;
        const std::vector<int32>& frames;
    } cases[] = {
        {GM_LINK, ROOM_WORLD, ROOM_MAINMENU, link, linkY, linkFrames},
        {GM_LINK, ROOM_NETCHAR, ROOM_MAINMENU, link, linkY, linkFrames},
        {1, ROOM_WORLD, ROOM_STORY, seven, sevenY, sevenFrames},
        {GM_LEGEND, ROOM_ASSESS, ROOM_WORLD, seven, sevenY, sevenFrames},
        {1, ROOM_HALL, ROOM_ASSESS, seven, sevenY, sevenFrames},
        {1, ROOM_HALL, ROOM_MAINMENU, six, sixY, sixFrames},
        {1, ROOM_HALL, ROOM_STORY, six, sixY, sixFrames},
        {1, ROOM_STORY, ROOM_MAINMENU, six, sixY, sixFrames},
        {GM_LEGEND, ROOM_MAKECHAR, ROOM_MAINMENU, six, sixY, sixFrames},
        {0, ROOM_DEATH, ROOM_WORLD, six, sixY, sixFrames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " room " << c.room << " from " << c.previous);
        const OptionButtonSet s = ChooseOptionButtons(c.mode, c.room, c.previous);
        ASSERT_EQ(s.count, int32(c.codes.size()));
        for (int i = 0; i < s.count; ++i) {
            EXPECT_EQ(s.codes[i], c.codes[size_t(i)]) << i;
            EXPECT_EQ(s.y[i], c.y[size_t(i)]) << i;
        }
        for (int f = 0; f < 4; ++f) EXPECT_EQ(s.frameY[f], c.frames[size_t(f)]) << "frame " << f;
        // No button (15 rows) covers a frame piece's lines (rows 1 and 2 of its 4).
        for (int i = 0; i < s.count; ++i)
            for (int32 f : s.frameY) EXPECT_TRUE(s.y[i] >= f + 3 || s.y[i] + 15 <= f) << i << " at " << f;
    }
    EXPECT_EQ(OptionCaption(OPT_SAVE), 1);
    EXPECT_EQ(OptionCaption(OPT_LEAVE), 8);
    EXPECT_EQ(OptionCaption(OPT_LEAVE_LINK), 41);
}

TEST(OptionMenuOverBattle, OpensPausedClosesByKeysAndButtons) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const int32 pauseBefore = w.PauseCount();

    // The panel's disk button: seven buttons with their captions, the battle
    // paused and the screen tinted.
    ClickControl(b, w.Record().menuButtons[3]);
    OptionMenu* m = Front<OptionMenu>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Count(), 7);
    EXPECT_TRUE(m->Tinted());
    EXPECT_EQ(m->ModalMode(), CONTEXT_MODAL);
    EXPECT_EQ(w.PauseCount(), pauseBefore + 1);
    EXPECT_STREQ(AObject<VRH_Button>(ButtonOf(*m, OPT_REPLAY))->Label(1), "Replay");
    EXPECT_STREQ(AObject<VRH_Button>(ButtonOf(*m, OPT_CONTINUE))->Label(1), "Continue");
    // The battle around the panel is tinted through the battle's palette into
    // the 16 greys, not blacked out (left of the panel, away from the pointer
    // that pressed the disk).
    b.Step();
    {
        const std::vector<uint8> page = b.Page();
        int greys = 0, others = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < OPTION_PANEL_X; ++x) {
                const uint8 c = page[size_t(y) * 320 + x];
                greys += c > 0 && c < 16;
                others += c >= 16;
            }
        EXPECT_GT(greys, 10000);
        EXPECT_EQ(others, 0);
    }
    b.Step();  // the tick under way when it opened
    const uint32 tick = b.Tick();
    b.Step(5);
    EXPECT_EQ(b.Tick(), tick) << "the battle stands still beneath the panel";

    // Continue, then Esc, Q and C close it and give the pause back.
    ClickControl(b, ButtonOf(*m, OPT_CONTINUE));
    EXPECT_EQ(Front<OptionMenu>(), nullptr);
    EXPECT_EQ(w.PauseCount(), pauseBefore);
    for (SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_Q, SDL_SCANCODE_C}) {
        OpenOptionMenu(0);
        ASSERT_NE(Front<OptionMenu>(), nullptr);
        PressKey(b, key);
        EXPECT_EQ(Front<OptionMenu>(), nullptr) << key;
        EXPECT_EQ(w.PauseCount(), pauseBefore) << key;
    }

    // Save and Load open the save screen in their mode above the panel.
    for (const auto& [code, mode] : {std::pair{OPT_SAVE, SAVE_MENU_SAVE}, std::pair{OPT_LOAD, SAVE_MENU_RESTORE}}) {
        OpenOptionMenu(0);
        m = Front<OptionMenu>();
        ClickControl(b, ButtonOf(*m, code));
        SaveMenu* save = Front<SaveMenu>();
        ASSERT_NE(save, nullptr) << int(code);
        EXPECT_EQ(save->Mode(), mode);
        EXPECT_EQ(save->Parent(), m->OwnGrip());
        save->Cleanup();
        m->Cleanup();
    }
    EXPECT_EQ(w.PauseCount(), pauseBefore);

    // A room change on its way: nothing opens.
    gGlobals.roomMgr.pendingRoom = ROOM_MAINMENU;
    OpenOptionMenu(0);
    EXPECT_EQ(Front<OptionMenu>(), nullptr);
    EXPECT_EQ(w.PauseCount(), pauseBefore);
    gGlobals.roomMgr.pendingRoom = ROOM_NONE;
}

TEST(OptionMenuOverBattle, LinkGameWithTheLinkDownIsResumedAtTheClose) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const int32 pauseBefore = w.PauseCount();
    gGlobals.gameMode = GM_LINK;
    gGlobals.linkDown = 1;
    OpenOptionMenu(0);
    OptionMenu* m = Front<OptionMenu>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Count(), 5);
    EXPECT_FALSE(m->Tinted());
    EXPECT_EQ(w.PauseCount(), pauseBefore + 1);
    // Save only asks the main loop for the link game's save.
    ClickControl(b, ButtonOf(*m, OPT_SAVE));
    EXPECT_EQ(Front<OptionMenu>(), nullptr);
    EXPECT_EQ(w.PauseCount(), pauseBefore) << "not paused for good";
    EXPECT_EQ(netSaveRequest, 0) << "the pass saved it";
    // With the link down Leave goes to the main menu.
    OpenOptionMenu(0);
    m = Front<OptionMenu>();
    ASSERT_NE(m, nullptr);
    ClickControl(b, ButtonOf(*m, OPT_LEAVE_LINK));
    ASSERT_NE(Front<SubOptionMenu>(), nullptr);
    EXPECT_EQ(Front<SubOptionMenu>()->Kind(), OPT_LEAVE);
    PressKey(b, SDL_SCANCODE_A);
    EXPECT_EQ(Front<OptionMenu>(), nullptr);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    gGlobals.gameMode = GM_NONE;
    gGlobals.linkDown = 0;
}

// Leave and New Story over the option panel ask first. The question neither
// pauses nor resumes the battle: the panel holds it. Cancel (its button, Esc
// or C) gives the panel back; A presses Done, which closes both and goes on:
// Leave to the main menu, New Story to the campaign map.
TEST(ConfirmationPanel, LeaveAndNewStoryAndCancel) {
    struct Case {
        uint8 kind;
        const char* question;
        int32 room;
    } cases[] = {{OPT_LEAVE, "Leave the game and return to the main menu?", ROOM_MAINMENU},
                 {OPT_NEW_STORY, "Give up this story and begin a new one?", ROOM_STORY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        LinkedDataDir data;  // no story line done
        BattleOptions o;
        o.dataDir = data.path();
        BattleFixture b(o);
        b.Step(2);
        World& w = b.world();
        const int32 pauseBefore = w.PauseCount();
        OpenOptionMenu(0);
        OptionMenu* m = Front<OptionMenu>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(w.PauseCount(), pauseBefore + 1);
        // Leave is the panel's button; New Story is on none of its sets, the
        // question opens from the panel as the panel would open it.
        auto ask = [&]() -> SubOptionMenu* {
            if (c.kind == OPT_LEAVE) {
                ClickControl(b, ButtonOf(*m, OPT_LEAVE));
            } else {
                (new SubOptionMenu)->Setup(m->OwnGrip(), OPT_NEW_STORY);
                b.Step();
            }
            SubOptionMenu* q = Front<SubOptionMenu>();
            if (!q) return nullptr;
            EXPECT_EQ(q->Kind(), c.kind);
            EXPECT_EQ(q->Parent(), m->OwnGrip());
            EXPECT_STREQ(q->Question(), c.question);
            EXPECT_EQ(w.PauseCount(), pauseBefore + 1);
            return q;
        };
        // The Cancel button (no key), Esc, C.
        for (SDL_Scancode key : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_C}) {
            SCOPED_TRACE(int(key));
            SubOptionMenu* q = ask();
            ASSERT_NE(q, nullptr);
            if (key == SDL_SCANCODE_UNKNOWN)
                ClickControl(b, q->CancelButton());
            else
                PressKey(b, key);
            EXPECT_EQ(Front<SubOptionMenu>(), nullptr);
            EXPECT_EQ(Front<OptionMenu>(), m);
            EXPECT_EQ(w.PauseCount(), pauseBefore + 1) << "the panel still holds the battle";
            EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
        }
        ASSERT_NE(ask(), nullptr);
        PressKey(b, SDL_SCANCODE_A);
        EXPECT_EQ(Front<SubOptionMenu>(), nullptr);
        EXPECT_EQ(Front<OptionMenu>(), nullptr);
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), c.room);
    }
    gGlobals.gameMode = GM_NONE;
}

TEST(ConfirmationPanel, EscInARoomOpensTheLeavePageAndCancelResumes) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const int32 pauseBefore = w.PauseCount();
    ASSERT_NE(gApp, nullptr);
    Message esc{};
    esc.msgClass = MSG_EVENT;
    esc.type = EV_KEY_DOWN;
    esc.value = 1;
    EXPECT_EQ(gApp->HandleMsg(esc), 1);
    SubOptionMenu* q = Front<SubOptionMenu>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Kind(), OPT_LEAVE);
    EXPECT_EQ(q->Parent(), 0);
    EXPECT_EQ(w.PauseCount(), pauseBefore + 1);
    PressKey(b, SDL_SCANCODE_C);
    EXPECT_EQ(Front<SubOptionMenu>(), nullptr);
    EXPECT_EQ(w.PauseCount(), pauseBefore);
}

// Replay puts the campaign fields back as they stood at the start of the
// scenario: from the battle the start's snapshots; from the score screen (and
// the legend's hall), where the level was already raised, the level lowered
// and the snapshots of one assessment earlier. The legend replays from the
// same seeds.
TEST(ConfirmationPanel, ReplayPutsTheCampaignBackToTheStartOfTheScenario) {
    BattleFixture b;
    b.Step(2);
    const int32 side = gApp->state.localSideFlag;
    struct Case {
        int32 mode, room;
        int32 level;            // afterwards (3 before)
        int32 experience;       // of the local side
        uint8 researched;       // every flag
        int32 tally;            // every alignment tally
        const char* scenario;   // the scenario name afterwards ("" unchanged)
        uint8 sameSeeds;
    } cases[] = {
        {1, ROOM_WORLD, 3, 111, 1, 50, "", 0},
        {1, ROOM_ASSESS, 2, 222, 2, 7, "mode 1 level 2 path 1", 0},
        {GM_LEGEND, ROOM_HALL, 2, 222, 2, 7, "mode 6 level 2 path 2", 1},
        {GM_LEGEND, ROOM_WORLD, 3, 111, 1, 50, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " room " << c.room);
        GameGlobals& g = gGlobals;
        g.gameMode = c.mode;
        g.level = 3;
        g.storyPath = 1;
        g.assessedPath = 2;
        g.sameSeeds = 0;
        g.expAtStart = 111;
        g.expAtPrevStart = 222;
        g.sideExperience[side] = 999;
        std::memset(g.researched, 9, sizeof g.researched);
        std::memset(g.researchedAtStart, 1, sizeof g.researchedAtStart);
        std::memset(g.researchedAtPrevStart, 2, sizeof g.researchedAtPrevStart);
        for (AlignTally& t : g.alignTallies) t = AlignTally{50, 7};
        std::snprintf(gApp->state.scenarioName, sizeof gApp->state.scenarioName, "9110");
        g.roomMgr.currentRoom = c.room;  // the room the panel is opened over

        OpenOptionMenu(0);
        OptionMenu* m = Front<OptionMenu>();
        ASSERT_NE(m, nullptr);
        ASSERT_NE(ButtonOf(*m, OPT_REPLAY), 0);
        ClickControl(b, ButtonOf(*m, OPT_REPLAY));
        SubOptionMenu* q = Front<SubOptionMenu>();
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(q->Question(), "Play this battle again from its start?");
        ClickControl(b, q->DoneButton());
        EXPECT_EQ(Front<SubOptionMenu>(), nullptr);
        EXPECT_EQ(Front<OptionMenu>(), nullptr) << "the panel closes with it";
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD);
        EXPECT_EQ(g.level, c.level);
        EXPECT_EQ(g.sideExperience[side], c.experience);
        for (uint8 r : g.researched) ASSERT_EQ(r, c.researched);
        for (const AlignTally& t : g.alignTallies) ASSERT_EQ(t.tally, c.tally);
        EXPECT_EQ(g.sameSeeds, c.sameSeeds);
        char want[8];
        if (*c.scenario)
            MakeScenarioName(want, c.mode, c.level, c.mode == GM_LEGEND ? g.assessedPath : g.storyPath);
        else
            std::snprintf(want, sizeof want, "9110");
        EXPECT_STREQ(gApp->state.scenarioName, want);
        g.roomMgr.pendingRoom = ROOM_NONE;
        g.roomMgr.currentRoom = ROOM_WORLD;
    }
    gGlobals.gameMode = GM_NONE;
}

// New story, confirmed: the legend starts a new hero in character creation;
// otherwise the main menu's single-player page when a story line is done,
// else the campaign map. The campaign is reset in every case.
TEST(ConfirmationPanel, NewStoryGoesWhereTheCampaignStands) {
    LinkedDataDir data;
    BattleOptions o;
    o.dataDir = data.path();
    BattleFixture b(o);
    b.Step(2);
    struct Case {
        int32 mode;
        int32 done;  // done.dat's bits, -1 no file
        const char* question;
        int32 room, modeAfter;
    } cases[] = {
        {GM_LEGEND, 0x1F, "Give up this legend and create a new hero?", ROOM_MAKECHAR, GM_LEGEND},
        {2, 0x04, "Give up this story and begin a new one?", ROOM_MAINMENU, GM_NONE},
        {2, -1, "Give up this story and begin a new one?", ROOM_STORY, GM_NONE},
        {3, 0x20, "Give up this story and begin a new one?", ROOM_STORY, GM_NONE},  // no story line's bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " done " << c.done);
        std::filesystem::remove(data.path() / "done.dat");
        if (c.done >= 0) {
            const uint32 v = uint32(c.done);
            const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            std::ofstream(data.path() / "done.dat", std::ios::binary).write(bytes, 4);
        }
        b.Enter(kOpenField, c.mode);
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
        gGlobals.level = 4;
        SubOptionMenu* q = new SubOptionMenu;  // as the death screen opens it
        q->Setup(0, OPT_NEW_STORY);
        EXPECT_STREQ(q->Question(), c.question);
        PressKey(b, SDL_SCANCODE_A);
        EXPECT_EQ(Front<SubOptionMenu>(), nullptr);
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), c.room);
        EXPECT_EQ(gGlobals.gameMode, c.modeAfter);
        EXPECT_EQ(gGlobals.level, 0);
        if (c.room == ROOM_MAINMENU) {
            MainMenu* menu = AFindObject<MainMenu>(grip(gGlobals.roomMgr.roomGrip));
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->Page(), MM_PAGE_SINGLE);
        }
    }
    gGlobals.gameMode = GM_NONE;
}
