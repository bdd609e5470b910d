// The tutorial's lessons over the battle of scenario 9430: the lesson a
// popup chooses from the event flags, its chain and its event; the pictures
// of its pages; the first lesson at the battle's start, the later ones 40
// ticks after their events, their pages turned by Done and C, their voices
// (one heard through SDL's disk audio driver), Esc and Alt+X; a lesson that
// waits in a saved battle; and the whole tutorial from the main menu,
// played by the player's hands through every lesson back to the menu.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "ITEMS.HPP"
#include "MAINMENU.HPP"
#include "MAPSBASE.HPP"
#include "MOUSEINT.HPP"
#include "PALCORE.HPP"
#include "PALETTE.HPP"
#include "RESOURCE.HPP"
#include "SOUNDMGR.HPP"
#include "SPENDEXP.HPP"
#include "TEXT.HPP"
#include "TUTORIAL.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"
#include "audio_linux.hpp"
#include "battle_fixture.hpp"
#include "course_seeds.hpp"
#include "file_fixture.hpp"
#include "patience.hpp"
#include "tutorial_steps.hpp"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

using Flags = std::array<uint8, TUTORIAL_FLAGS>;

// "110100000": the flags of events 0 to 8.
Flags FlagsOf(const char* bits) {
    Flags f{};
    for (int i = 0; i < TUTORIAL_FLAGS && bits[i]; ++i) f[size_t(i)] = bits[i] == '1' ? 1 : 0;
    return f;
}

void SetFlags(const char* bits) {
    const Flags f = FlagsOf(bits);
    std::memcpy(gGlobals.tutorialState, f.data(), sizeof gGlobals.tutorialState);
}

std::string Squib(int32 table, int32 entry) {
    SquibRes s;
    const char* t = s.GetSquib(table, uint32(entry), true);
    return t ? t : "";
}

BattleOptions Tutorial9430() {
    BattleOptions o;
    o.scenario = TUTORIAL_SCENARIO;
    o.keepStartWindows = true;
    o.computerPlays = false;
    return o;
}

// A popup for the event set up at once over the battle.
Tutorial* OpenNow(BattleFixture& b, bool chain, int32 event) {
    Tutorial* t = new Tutorial;
    t->Show(b.world().Record().palette, true, chain, event);
    return Lesson() == t ? t : nullptr;
}

// The panel's pixels left of the text: what the pictures of a page make.
std::vector<uint8> PictureArea(const uint8* cel) {
    std::vector<uint8> out;
    const int32 w = int32(uint16(cel[8] | cel[9] << 8));
    for (int32 y = 0; y < 212; ++y)
        for (int32 x = 0; x < 85; ++x) out.push_back(cel[CEL_HEADER_BYTES + size_t(y) * size_t(w) + size_t(x)]);
    return out;
}

std::vector<uint8> PopupPictures(Tutorial* t) {
    return PictureArea(AGetResData(ALoad(RES_CEL, t->CanvasNumber(), false)));
}

// What a page must show, drawn here from the table of its pictures: the
// panel, then each picture by its origin and its frame (none: the
// portrait's frame and the tutor's portrait).
struct Shown {
    int32 anim, cel, x, y, frameCel;  // frameCel: 0 none, else the panel's cel at (35, 77)
};
std::vector<uint8> Expected(const std::vector<Shown>& pictures) {
    int32 number = 0;
    const grip g = ACreateCel(&number, 0, 0, 222, 244, 0, 0);
    uint8* cel = AGetResData(g);
    DrawCel(cel, 0, 0, RES_ANIM, TUTORIAL_PANEL, 1, false, 0, false);
    DrawCel(cel, 64, 212, RES_ANIM, TUTORIAL_PANEL, 3, true, 0, false);
    if (pictures.empty()) {
        DrawCel(cel, 35, 77, RES_ANIM, TUTORIAL_PANEL, 2, true, 0, false);
        DrawCel(cel, 37, 80, RES_ANIM, TUTORIAL_PORTRAIT, 1, true, 0, false);
    }
    for (const Shown& s : pictures) {
        DrawCel(cel, s.x, s.y, RES_ANIM, s.anim, s.cel, true, 0, true);
        if (s.frameCel) DrawCel(cel, 35, 77, RES_ANIM, TUTORIAL_PANEL, s.frameCel, true, 0, false);
    }
    std::vector<uint8> out = PictureArea(cel);
    AReleaseRes(g, true);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The choice of the lesson

TEST(TutorialLessons, TheLessonForTheFlagsTheChainAndTheEvent) {
    struct Case {
        const char* flags;
        bool chain;
        int32 event;
        int32 lesson;  // -1: none shown
    } const cases[] = {
        // The battle's start and the objectives button: lesson k, 4 for k = 3.
        {"000000000", false, 0, 0},
        {"100000000", false, 0, 1},
        {"110000000", false, 0, 2},
        {"111000000", false, 0, 4},
        {"111100000", false, 0, 4},
        {"111110000", false, 0, 5},
        {"111111100", false, 0, 7},
        {"101100000", false, 0, 1},  // only the leading flags count
        // Every flag set: the last lesson, not a ninth without pages.
        {"111111111", false, 0, 8},
        {"111111110", false, 0, 8},
        // Chained: the next lesson after the leading flags.
        {"000000000", true, 0, 1},
        {"100000000", true, 1, 2},
        {"110000000", true, 2, 4},
        {"111000000", true, 3, -1},  // the healing before the cottage: nothing yet
        {"111010000", true, 3, 5},
        {"111000000", true, 4, -1},
        {"111100000", true, 4, 5},
        {"111110000", true, 5, 6},
        {"111111000", true, 6, 7},
        {"111111110", true, 8, 8},  // k + 1 would be 9
        // Event 7, whatever the flags.
        {"000000000", true, 7, 8},
        {"111111000", true, 7, 8},
        {"000000000", false, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << (c.chain ? " chained" : "") << " event " << c.event);
        const Flags f = FlagsOf(c.flags);
        EXPECT_EQ(Tutorial::ChooseLesson(f.data(), c.chain, c.event), c.lesson);
    }
}

TEST(TutorialLessons, TheLessonAfterTheLastPageOfAChainedOne) {
    struct Case {
        const char* flags;
        int32 lesson, next;
    } const cases[] = {
        {"100000000", 1, -1}, {"110000000", 1, 2}, {"111000000", 2, 4}, {"110000000", 2, -1},
        {"111100000", 4, -1}, {"111010000", 4, -1}, {"111110000", 4, 5}, {"111110000", 3, 5},
        {"111111000", 5, 6}, {"111110000", 5, -1}, {"111111100", 6, 7}, {"111111110", 7, 8},
        {"111111100", 7, -1}, {"000000000", 8, Tutorial::kFinished}, {"111111111", 8, Tutorial::kFinished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " after lesson " << c.lesson);
        const Flags f = FlagsOf(c.flags);
        EXPECT_EQ(Tutorial::NextLesson(f.data(), c.lesson), c.next);
    }
}

// Every lesson has its pages, and every page its picture group's pictures
// in the data.
TEST(TutorialLessons, EveryLessonHasPagesAndEveryPictureIsThere) {
    BattleFixture b(Tutorial9430());
    for (int32 lesson = 0; lesson <= TUTORIAL_LAST_LESSON; ++lesson) {
        SCOPED_TRACE(lesson);
        EXPECT_FALSE(PagesOf(lesson).empty());
    }
    for (int32 group = 1; group <= 13; ++group) {
        const TutorialPicture* rows = nullptr;
        const int32 n = Tutorial::GroupPictures(group, &rows);
        ASSERT_GT(n, 0) << "group " << group;
        for (int32 i = 0; i < n; ++i) {
            int32 w = 0, h = 0;
            EXPECT_TRUE(CelSize(RES_ANIM, rows[i].anim, rows[i].cel, &w, &h))
                << "group " << group << ": " << rows[i].anim << " cel " << rows[i].cel;
        }
    }
    int32 w = 0, h = 0;
    EXPECT_TRUE(CelSize(RES_ANIM, TUTORIAL_PORTRAIT, 1, &w, &h));
    const TutorialPicture* none = nullptr;
    EXPECT_EQ(Tutorial::GroupPictures(0, &none), 0);
}

// ---------------------------------------------------------------------------
// Pages and pictures

// The page table and the picture table, looked up by a page's entry; a page
// of no row shows the portrait. Each page's panel is compared with the
// pictures drawn here from the table.
TEST(TutorialLessons, APageShowsThePicturesOfItsEntry) {
    struct Group {
        int32 entry, group;
    } const groups[] = {{5, 0},    {20, 1},   {25, 0},   {30, 2},   {45, 2},   {50, 3},  {115, 4},
                        {205, 5},  {210, 6},  {215, 6},  {220, 7},  {405, 7},  {410, 8}, {520, 9},
                        {530, 10}, {535, 11}, {620, 12}, {725, 13}, {730, 0},  {805, 0}, {19, 0}};
    for (const Group& g : groups) EXPECT_EQ(Tutorial::PageGroup(g.entry), g.group) << "entry " << g.entry;
    const TutorialPicture* rows = nullptr;
    ASSERT_EQ(Tutorial::GroupPictures(5, &rows), 1);
    EXPECT_EQ(rows[0].anim, 2510);
    EXPECT_EQ(rows[0].cel, 2);
    EXPECT_EQ(rows[0].frame, 2);
    ASSERT_EQ(Tutorial::GroupPictures(3, &rows), 6);
    EXPECT_EQ(Tutorial::GroupPictures(14, &rows), 0);

    BattleFixture b(Tutorial9430());
    ASSERT_NE(Lesson(), nullptr);
    Lesson()->Cleanup();
    struct Page {
        const char* flags;
        bool chain;
        int32 event;
        int turns;  // Done pressed this often after the first page
        int32 entry;
        std::vector<Shown> pictures;
    } const pages[] = {
        {"000000000", false, 0, 0, 5, {}},
        {"000000000", false, 0, 3, 20, {{125, 1, 38, 77, 0}, {128, 1, 38, 121, 0}}},
        {"000000000", false, 0, 9, 50,
         {{511, 4, 44, 74, 0}, {511, 4, 44, 113, 0}, {511, 4, 44, 152, 0}, {511, 4, 67, 74, 0},
          {511, 4, 67, 113, 0}, {511, 4, 67, 152, 0}}},
        // The disc in the item's frame, the temple in the portrait's.
        {"100000000", true, 1, 0, 205, {{2510, 2, 37, 80, 5}}},
        {"100000000", true, 1, 1, 210, {{2718, 1, 37, 80, 2}}},
        {"110000000", true, 2, 2, 415, {{770, 4, 55, 84, 0}}},
        {"111111000", true, 6, 3, 720, {{2702, 1, 37, 80, 2}}},
        {"111111110", true, 7, 1, 810, {}},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.entry);
        SetFlags(p.flags);
        Tutorial* t = OpenNow(b, p.chain, p.event);
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < p.turns; ++i) PressKey(b, SDL_SCANCODE_C);
        ASSERT_EQ(Lesson(), t);
        EXPECT_EQ(t->Entry(), p.entry);
        EXPECT_EQ(PopupPictures(t), Expected(p.pictures));
        t->Cleanup();
    }
}

// ---------------------------------------------------------------------------
// Over the battle

// The battle's start opens lesson 0 at once over the battle, which it
// freezes and fades in; C and Done turn its pages, each speaking its voice;
// after its last page the battle goes on.
TEST(TutorialPopup, TheFirstLessonOpensAtTheStartAndItsPagesTurn) {
    BattleFixture b(Tutorial9430());
    World& w = b.world();
    Tutorial* t = Lesson();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->AtOnce());
    EXPECT_FALSE(t->Chained());
    EXPECT_EQ(t->Lesson(), 0);
    EXPECT_EQ(t->Entry(), 5);
    EXPECT_EQ(t->ModalMode(), CONTEXT_MODAL);
    EXPECT_TRUE(t->Tinted());
    EXPECT_TRUE(w.Paused()) << "the battle is paused under it";
    EXPECT_EQ(t->Voice(), TUTORIAL_VOICES + 5);
    // The screen shows the battle's palette: it faded in with the popup.
    uint8 screen[PALETTE_BYTES];
    AGetPalette(screen, 0, 255);
    EXPECT_EQ(0, std::memcmp(screen, AObject<TPalette>(w.Record().palette)->Table(), 3 * 192));
    EXPECT_EQ(t->PanelRect().x1, 20);
    EXPECT_EQ(t->PanelRect().y1, 38);
    const std::string done = AObject<VRH_Button>(t->DoneButton())->Label(1);
    EXPECT_EQ(done, Squib(1910, 22));

    // The battle stands still while the lesson is open: an acolyte ordered
    // to move holds still.
    const std::vector<Unit*> acolytes = SideUnits(b, 2);
    ASSERT_FALSE(acolytes.empty());
    Unit* u = acolytes[0];
    const int32 x = u->TileX(), y = u->TileY();
    const auto open = OpenCells(b);
    ASSERT_FALSE(open.empty());
    w.AddUnitAction(u->serialNum, UA_MOVE_TO, open.back().first, open.back().second, 0);
    b.Step(60);
    EXPECT_EQ(u->TileX(), x);
    EXPECT_EQ(u->TileY(), y);

    const std::vector<int32> pages = PagesOf(0);
    ASSERT_GE(pages.size(), 3u);
    for (size_t i = 1; i < pages.size(); ++i) {
        if (i % 2) PressKey(b, SDL_SCANCODE_C); else ClickDone(b);
        ASSERT_EQ(Lesson(), t) << "page " << pages[i];
        EXPECT_EQ(t->Entry(), pages[i]);
        EXPECT_EQ(t->Voice(), TUTORIAL_VOICES + uint32(pages[i]));
    }
    // Q and other letters do nothing here.
    PressKey(b, SDL_SCANCODE_Q);
    ASSERT_EQ(Lesson(), t);
    ClickDone(b);
    EXPECT_EQ(Lesson(), nullptr) << "the lesson is over";
    EXPECT_FALSE(w.Paused());
    for (int i = 0; i < TUTORIAL_FLAGS; ++i) EXPECT_EQ(gGlobals.tutorialState[i], 0) << "not chained: no flag";
    b.Step(60);
    EXPECT_TRUE(u->TileX() != x || u->TileY() != y) << "the battle goes on";
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
}

// An event's lesson opens 40 ticks after the event, in front of the battle
// but taking none of its input meanwhile; at its end the chain goes on with
// a lesson whose event has come meanwhile, and the popup marks its event.
TEST(TutorialPopup, AnEventsLessonOpensFortyTicksLaterAndChains) {
    BattleFixture b(Tutorial9430());
    World& w = b.world();
    b.CloseStartWindows();
    ASSERT_EQ(Lesson(), nullptr);
    b.Step(2);

    w.TriggerTutorial(0, true);
    Tutorial* t = Lesson();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Waiting());
    EXPECT_TRUE(t->Chained());
    EXPECT_EQ(t->Event(), 0);
    EXPECT_EQ(gEventMgr->GameClock().GetTicks() + TUTORIAL_DELAY, t->StartTick());
    // Event 1 comes meanwhile, out of order: only marked.
    w.TriggerTutorial(1, true);
    EXPECT_EQ(gGlobals.tutorialState[1], 1);
    // The battle takes its keys while the lesson waits: P pauses it.
    PressKey(b, SDL_SCANCODE_P);
    EXPECT_TRUE(w.Paused());
    PressKey(b, SDL_SCANCODE_P);
    EXPECT_FALSE(w.Paused());
    ASSERT_TRUE(StepUntil(b, 60, [&] { return !t->Waiting(); }));
    EXPECT_GT(gEventMgr->GameClock().GetTicks(), t->StartTick());
    EXPECT_LE(gEventMgr->GameClock().GetTicks(), t->StartTick() + 2);
    EXPECT_EQ(t->Lesson(), 1);
    EXPECT_EQ(t->Entry(), 105);
    EXPECT_TRUE(w.Paused());

    // Lesson 1's pages, then lesson 2 (its event came meanwhile), then the
    // end: event 0's flag, the battle resumed.
    for (int32 lesson : {1, 2}) {
        const std::vector<int32> pages = PagesOf(lesson);
        for (size_t i = 0; i < pages.size(); ++i) {
            ASSERT_EQ(Lesson(), t);
            EXPECT_EQ(t->Lesson(), lesson);
            EXPECT_EQ(t->Entry(), pages[i]);
            PressKey(b, SDL_SCANCODE_C);
        }
    }
    EXPECT_EQ(Lesson(), nullptr);
    EXPECT_EQ(gGlobals.tutorialState[0], 1);
    EXPECT_FALSE(w.Paused());

    // With flags 0, 1 and 2 set, event 3 shows nothing while flag 4 is
    // clear: it is marked, and the battle goes on.
    SetFlags("111000000");
    w.TriggerTutorial(3, true);
    ASSERT_NE(Lesson(), nullptr);
    t = Lesson();
    b.Step(TUTORIAL_DELAY + 2);
    EXPECT_EQ(Lesson(), nullptr);
    EXPECT_EQ(gGlobals.tutorialState[3], 1);
    EXPECT_FALSE(w.Paused());
    // With flag 4 set already, event 3 shows lesson 5.
    SetFlags("111010000");
    w.TriggerTutorial(3, true);
    b.Step(TUTORIAL_DELAY + 2);
    ASSERT_NE(Lesson(), nullptr);
    EXPECT_EQ(Lesson()->Lesson(), 5);
    Lesson()->Cleanup();
    EXPECT_EQ(gGlobals.tutorialState[3], 1);
}

// Esc closes a lesson, the last one too: the tutorial battle goes on. Done
// after the last page of lesson 8 goes to the main menu. Alt+X ends the
// program; the objectives button after every event shows the last lesson.
TEST(TutorialPopup, EscDoneAfterTheLastLessonAndAltX) {
    BattleFixture b(Tutorial9430());
    World& w = b.world();
    b.CloseStartWindows();
    SetFlags("111111100");
    w.TriggerTutorial(7, true);
    b.Step(TUTORIAL_DELAY + 2);
    ASSERT_NE(Lesson(), nullptr);
    EXPECT_EQ(Lesson()->Lesson(), 8);
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Lesson(), nullptr);
    EXPECT_EQ(gGlobals.tutorialState[7], 1) << "seen";
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "Esc leaves the battle going on";
    EXPECT_FALSE(w.Paused());

    // Every event seen: the objectives button shows lesson 8, not a ninth.
    SetFlags("111111111");
    PressKey(b, SDL_SCANCODE_V);
    b.Step(TUTORIAL_DELAY + 2);
    ASSERT_NE(Lesson(), nullptr);
    EXPECT_EQ(Lesson()->Lesson(), 8);
    EXPECT_FALSE(Lesson()->Chained());
    for (size_t i = 0; i < PagesOf(8).size(); ++i) PressKey(b, SDL_SCANCODE_C);
    EXPECT_EQ(Lesson(), nullptr);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "not chained: only closed";

    // Chained to event 7: its last Done goes to the main menu.
    SetFlags("111111100");
    w.TriggerTutorial(7, true);
    b.Step(TUTORIAL_DELAY + 2);
    ASSERT_NE(Lesson(), nullptr);
    const size_t last = PagesOf(8).size();
    for (size_t i = 0; i + 1 < last; ++i) PressKey(b, SDL_SCANCODE_C);
    ClickDone(b);
    EXPECT_EQ(Lesson(), nullptr);
    ASSERT_TRUE(StepUntil(b, 5, [] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }));

    // Alt+X in a lesson ends the program.
    b.Enter(TUTORIAL_SCENARIO, GM_TUTORIAL);
    ASSERT_NE(Lesson(), nullptr);
    SDL_SetModState(KMOD_LALT);
    b.KeyDown(SDL_SCANCODE_X);
    b.Settle();
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(Lesson(), nullptr);
    EXPECT_TRUE(gContextMgr->QuitRequested());
    b.KeyUp(SDL_SCANCODE_X);
}

// The lesson holds the pointer inside its panel; once it closes the arrow
// is under the pointer again at once, not left at the panel's edge until
// the mouse moves.
TEST(TutorialPopup, ThePointerIsFreeAgainAsSoonAsTheLessonCloses) {
    BattleFixture b(Tutorial9430());
    Tutorial* t = Lesson();
    ASSERT_NE(t, nullptr);
    const Rectangle panel = t->PanelRect();
    // The pointer moved as SDL reports it, in the 960 x 600 window (3 window
    // pixels a game column, 1.5 a row): into the panel, then out past its
    // lower right corner to the game's (300, 390).
    auto pointerTo = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
        b.Settle();
    };
    pointerTo(3 * 120, 150 * 3 / 2);
    pointerTo(3 * 300, 390 * 3 / 2);
    b.Step(2);
    ASSERT_NE(gMouse, nullptr);
    EXPECT_TRUE(panel.Contains(gMouse->GetX(), gMouse->GetY()))
        << "held at " << gMouse->GetX() << "," << gMouse->GetY();
    PressKey(b, SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(Lesson(), nullptr);
    EXPECT_EQ(gMouse->GetX(), 300);
    EXPECT_EQ(gMouse->GetY(), 390);
}

// A lesson that waits when the battle is saved waits in the restored one
// too, and opens there.
TEST(TutorialPopup, ALessonWaitingInASavedBattleOpensAfterTheRestore) {
    BattleFixture b(Tutorial9430());
    World& w = b.world();
    b.CloseStartWindows();
    b.Step(2);
    w.TriggerTutorial(0, true);
    ASSERT_NE(Lesson(), nullptr);
    const uint32 start = Lesson()->StartTick();
    ASSERT_TRUE(b.Save(1));
    b.Step(TUTORIAL_DELAY + 2);
    ASSERT_NE(Lesson(), nullptr);
    ASSERT_FALSE(Lesson()->Waiting());
    Lesson()->Cleanup();
    b.Restore(1);
    ASSERT_NE(Lesson(), nullptr) << "restored with the battle";
    EXPECT_TRUE(Lesson()->Waiting());
    EXPECT_EQ(Lesson()->StartTick(), start);
    EXPECT_EQ(gGlobals.tutorialState[0], 0);
    ASSERT_TRUE(StepUntil(b, TUTORIAL_DELAY + 5, [] { return Lesson() && !Lesson()->Waiting(); }));
    EXPECT_EQ(Lesson()->Lesson(), 1);
}

// A lesson's voice is heard: SDL's disk audio driver writes what the mixer
// plays, and the first page speaks.
TEST(TutorialPopup, TheFirstPageIsHeard) {
    ScratchDir dir;
    const std::string file = (dir.path() / "tutorial.raw").string();
    EnvGuard env;
    env.Set("SDL_AUDIODRIVER", std::string("disk"));
    env.Set("SDL_DISKAUDIOFILE", file);
    // Whether the file holds a sample that is not silence (read up to the
    // first one).
    auto heard = [&file] {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> chunk(1 << 16);
        while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
            const size_t n = size_t(in.gcount()) & ~size_t(1);
            for (size_t i = 0; i < n; i += 2)
                if (chunk[i] || chunk[i + 1]) return true;
        }
        return false;
    };
    AudioClose();
    {
        PlayedSounds played;
        BattleFixture b(Tutorial9430());
        ASSERT_NE(Lesson(), nullptr);
        EXPECT_EQ(Lesson()->Voice(), TUTORIAL_VOICES + 5);
        VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(played.On(app->roomSound.OwnGrip()), std::vector<uint32>{uint32(TUTORIAL_VOICES + 5)});
        EXPECT_TRUE(app->roomSound.Sounding());
        // The device writes the file as it plays, at its own pace.
        EXPECT_TRUE(WaitPatiently(heard));
    }
    AudioClose();
    EXPECT_TRUE(heard());
}

// ---------------------------------------------------------------------------
// The whole tutorial by the player's hands


namespace {

// Every lesson of the training battle by its step, done with the player's
// own keys and clicks, from lesson 0 open over the battle to the last
// lesson read; each lesson opens in its order when its event comes. A slow
// player first leaves the battle to itself for the given ticks after the
// first lesson, with the hurt wolf roaming it.
void EveryLessonByItsSteps(BattleFixture& b, int linger) {
    World& w = b.world();
    // Lesson 0 at once.
    ASSERT_NE(Lesson(), nullptr);
    EXPECT_TRUE(Lesson()->AtOnce());
    ReadLesson(b, 0);
    ASSERT_EQ(Lesson(), nullptr);
    Unit* hurt = nullptr;
    for (Unit* u : SideUnits(b, 1))
        if (u->type == 21) hurt = u;
    ASSERT_TRUE(hurt) << "the wolf";
    const grip hurtGrip = hurt->OwnGrip();
    const int32 hurtPoints = hurt->hitPoints;
    for (int i = 0; i < linger; i += 600) {
        b.Step(std::min(600, linger - i));
        ASSERT_TRUE(AFindObject<Unit>(hurtGrip)) << "the wolf has fallen by tick " << b.Tick();
        ASSERT_EQ(hurt->hitPoints, hurtPoints) << "the wolf is hurt more by tick " << b.Tick();
        ASSERT_EQ(Lesson(), nullptr);
    }
    TypeCode(b, "RYE/ SOME RYE/");

    // 0. A sixth acolyte summoned at the portal.
    const int32 before = w.Units().SideCount(2);
    Summon(b);
    ASSERT_EQ(w.Units().SideCount(2), before + 1);
    ASSERT_TRUE(LessonOpens(b)) << "event 0";
    ReadLesson(b, 1);
    EXPECT_EQ(gGlobals.tutorialState[0], 1);

    // 1. The disc that appeared taken.
    int32 ix = 3, iy = 29;
    ASSERT_TRUE(FindItem(b, 6, &ix, &iy));
    Unit* runner = IdleAcolyte(b, ix, iy);
    ASSERT_TRUE(runner);
    SelectUnit(b, runner);
    PressKey(b, SDL_SCANCODE_M);
    ClickMapCell(b, ix, iy);
    ASSERT_TRUE(StepUntil(b, 1500, [&] { return Lesson() != nullptr; }))
        << "the acolyte at " << runner->TileX() << "," << runner->TileY() << ", the disc at " << ix << "," << iy;
    ASSERT_TRUE(LessonOpens(b)) << "event 1";
    ReadLesson(b, 2);
    EXPECT_EQ(gGlobals.tutorialState[1], 1);

    // 2. An acolyte made a cleric at the temple (mana from its code).
    TypeCode(b, "TWIRL");
    MapSpace* temple = b.map().FindSpaceByFunc(SF_TEMPLE, 2);
    ASSERT_TRUE(temple);
    Unit* cleric = IdleAcolyte(b, temple->x, temple->y);
    ASSERT_TRUE(cleric);
    const auto nearTemple = Beside(b, temple, cleric->TileX(), cleric->TileY());
    ASSERT_FALSE(nearTemple.empty());
    ASSERT_TRUE(Walk(b, cleric, nearTemple[0].first, nearTemple[0].second));
    b.Step(5);
    SelectUnit(b, cleric);
    ASSERT_EQ(cleric->adjacentProducer, SF_TEMPLE);
    PressKey(b, SDL_SCANCODE_T);
    ASSERT_EQ(w.PanelMode(), 2);
    ClickChoiceButton(b, 2);
    ASSERT_TRUE(StepUntil(b, 3000, [&] { return cleric->type == 4 || Lesson(); }));
    ASSERT_TRUE(LessonOpens(b)) << "event 2";
    EXPECT_EQ(cleric->type, 4);
    ReadLesson(b, 4);
    EXPECT_EQ(gGlobals.tutorialState[2], 1);

    // 3. The wolf healed whole by the cleric: marked, no lesson yet (the
    // cottage is still to be mended).
    Unit* wolf = nullptr;
    for (Unit* u : SideUnits(b, 1))
        if (u->type == 21) wolf = u;
    ASSERT_TRUE(wolf);
    ASSERT_LT(wolf->hitPoints, wolf->maxHitPoints);
    const grip wolfGrip = wolf->OwnGrip();
    for (int i = 0; i < 8 && !gGlobals.tutorialState[3]; ++i) {
        ASSERT_TRUE(AFindObject<Unit>(wolfGrip)) << "the wolf is gone";
        SelectUnit(b, cleric);
        PressKey(b, SDL_SCANCODE_S);
        ClickMapCell(b, wolf->TileX(), wolf->TileY());
        StepUntil(b, 300, [&] { return gGlobals.tutorialState[3] != 0 || Lesson() != nullptr; });
        StepUntil(b, TUTORIAL_DELAY + 5, [&] { return gGlobals.tutorialState[3] != 0; });
    }
    EXPECT_EQ(wolf->hitPoints, wolf->maxHitPoints);
    ASSERT_EQ(gGlobals.tutorialState[3], 1) << "event 3";
    EXPECT_EQ(Lesson(), nullptr);

    // 4. The mason mix that appeared fetched and used on the cottage.
    ix = 28, iy = 1;
    ASSERT_TRUE(FindItem(b, 21, &ix, &iy));
    Unit* mason = IdleAcolyte(b, ix, iy, {runner});
    ASSERT_TRUE(mason);
    ASSERT_TRUE(Walk(b, mason, ix, iy, 3000));
    MapSpace* cottage = b.map().GetSpace(23, 18);
    ASSERT_TRUE(cottage);
    ASSERT_LT(cottage->hitPoints, cottage->maxHitPoints);
    SelectUnit(b, mason);
    PressKey(b, SDL_SCANCODE_I);
    ClickMapCell(b, 23, 18);
    ASSERT_TRUE(StepUntil(b, 3000, [] { return Lesson() != nullptr; }));
    ASSERT_TRUE(LessonOpens(b)) << "event 4";
    EXPECT_EQ(cottage->hitPoints, cottage->maxHitPoints);
    ReadLesson(b, 5);
    EXPECT_EQ(gGlobals.tutorialState[4], 1);

    // 5. A crypt raised on the crypt's foundation by four acolytes.
    MapSpace* found = b.map().GetSpace(5, 27);
    ASSERT_TRUE(found && found->IsFoundation());
    std::vector<Unit*> builders;
    for (uint32 i = 0; i < found->CellCount(); ++i) {
        const int32 cx = found->Cell(i).x, cy = found->Cell(i).y;
        Unit* u = IdleAcolyte(b, cx, cy, builders);
        ASSERT_TRUE(u) << "builder " << i;
        builders.push_back(u);
        ASSERT_TRUE(Walk(b, u, cx, cy)) << "builder " << i;
    }
    ASSERT_TRUE(StepUntil(b, 600, [&] { return found->CheckOccupied() != 0; })) << "the acolytes sit";
    SelectUnit(b, builders[0]);
    PressKey(b, SDL_SCANCODE_T);
    ASSERT_EQ(w.PanelMode(), 3);
    ClickChoiceButton(b, 3);
    ASSERT_TRUE(StepUntil(b, 600, [] { return Lesson() != nullptr; }));
    ASSERT_TRUE(LessonOpens(b)) << "event 5";
    EXPECT_EQ(found->function, SF_CRYPT);
    EXPECT_EQ(found->owner, 2);
    ReadLesson(b, 6);
    EXPECT_EQ(gGlobals.tutorialState[5], 1);

    // 6. The ghoul researched with the experience button.
    VRH_Button* research = AFindObject<VRH_Button>(w.Record().researchButton);
    ASSERT_TRUE(research);
    ClickButton(b, w.Record().researchButton);
    SpendExperience* shop = FrontPopup<SpendExperience>();
    ASSERT_TRUE(shop);
    const int32 row = ShopRowOfType(shop, 8);
    ASSERT_GE(row, 0);
    b.MouseTo(60, 116 + 12 * row + 5);
    b.Click();
    EXPECT_EQ(FrontPopup<SpendExperience>(), nullptr);
    ASSERT_TRUE(StepUntil(b, 6000, [] { return Lesson() != nullptr; }));
    ASSERT_TRUE(LessonOpens(b)) << "event 6";
    EXPECT_EQ(gGlobals.researched[8], 1);
    ReadLesson(b, 7);
    EXPECT_EQ(gGlobals.tutorialState[6], 1);

    // 7. Ghouls made at the new crypt and sent against the slinger: the
    // battle won, its last lesson, and Done to the main menu.
    TypeCode(b, "TWIRL");
    for (int i = 0; i < 3; ++i) Summon(b);
    std::vector<Unit*> ghouls;
    for (int i = 0; i < 3; ++i) {
        Unit* u = IdleAcolyte(b, found->x, found->y, ghouls);
        ASSERT_TRUE(u) << "ghoul " << i;
        const auto near = Beside(b, found, u->TileX(), u->TileY());
        ASSERT_FALSE(near.empty());
        ASSERT_TRUE(Walk(b, u, near[0].first, near[0].second)) << "ghoul " << i;
        b.Step(5);
        SelectUnit(b, u);
        ASSERT_EQ(u->adjacentProducer, SF_CRYPT);
        PressKey(b, SDL_SCANCODE_T);
        ASSERT_EQ(w.PanelMode(), 2);
        // The crypt's second offer: the ghoul, where harpies are not allowed.
        ClickChoiceButton(b, 3);
        ASSERT_TRUE(StepUntil(b, 3000, [&] { return u->type == 8; })) << "ghoul " << i;
        ghouls.push_back(u);
    }
    const std::vector<Unit*> enemy = SideUnits(b, 4);
    ASSERT_EQ(enemy.size(), 1u);
    Unit* slinger = enemy[0];
    for (int round = 0; round < 6 && w.Winner() == 0; ++round) {
        for (Unit* g : ghouls) {
            if (!AFindObject<Unit>(g->OwnGrip()) || !AFindObject<Unit>(slinger->OwnGrip())) continue;
            SelectUnit(b, g);
            PressKey(b, SDL_SCANCODE_A);
            ClickMapCell(b, slinger->TileX(), slinger->TileY());
        }
        StepUntil(b, 1500, [&] { return w.Winner() != 0; });
    }
    ASSERT_EQ(w.Winner(), 2);
    ASSERT_TRUE(StepUntil(b, 400, [] { return Lesson() != nullptr; }));
    ASSERT_TRUE(LessonOpens(b)) << "event 7";
    EXPECT_EQ(BattleOutcome(), -1) << "no victory panel in the tutorial";
    ReadLesson(b, 8);
}

}  // namespace

// From the main menu's tutorial button through every lesson and back to the
// menu: each lesson opens when the battle raises its event, and every event
// is raised by its step in the tutorial's battle (scenario 9430), done with
// the player's own keys and clicks.
TEST(TutorialCourse, FromTheMainMenuThroughEveryLessonByItsSteps) {
    BattleOptions o = MainMenuOptions();
    o.keepStartWindows = true;
    BattleFixture b(o);
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    MainMenu* menu = AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(menu, nullptr);
    ClickButton(b, menu->Button(MM_PAGE_MAIN, 2));
    ASSERT_TRUE(StepUntil(b, 5, [] { return VRH_RoomMgr::CurrentRoom() == ROOM_WORLD; }));
    EXPECT_EQ(gGlobals.gameMode, GM_TUTORIAL);
    EXPECT_EQ(b.world().Scenario(), TUTORIAL_SCENARIO);
    World& w = b.world();
    ASSERT_EQ(w.PlayerSide(), 2);

    ASSERT_NO_FATAL_FAILURE(EveryLessonByItsSteps(b, 0));
    ASSERT_TRUE(StepUntil(b, 5, [] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }));
}

// A slow player: the battle left to itself for twenty minutes after the
// first lesson, the hurt wolf roaming the land all that time, on several
// seeds; the wolf is still there, as hurt as it was, for the cleric to heal,
// and every lesson still comes in its order.
TEST(TutorialCourse, EveryLessonInItsOrderAfterTheWolfIsLeftAloneForTwentyMinutes) {
    for (uint32 seed : CourseSeeds({1u, 5u, 12345u})) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        BattleOptions o = Tutorial9430();
        o.seed = seed;
        BattleFixture b(o);
        ASSERT_EQ(gGlobals.gameMode, GM_TUTORIAL);
        ASSERT_NE(Lesson(), nullptr);
        ASSERT_NO_FATAL_FAILURE(EveryLessonByItsSteps(b, 20 * 60 * 20));
        ASSERT_TRUE(StepUntil(b, 5, [] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }));
    }
}
