// The application object: construction, its keys, its state block, the
// speech queue and text composition, and a saved game with the application
// restored in a fresh process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "APIRES.HPP"
#include "ARCHIVE.HPP"
#include "ASSESS.HPP"
#include "CONTEXT.HPP"
#include "CREDITS.HPP"
#include "ENCYCLO.HPP"
#include "EVENTMGR.HPP"
#include "HALL.HPP"
#include "INTROHALL.HPP"
#include "LEGENDOP.HPP"
#include "MAINMENU.HPP"
#include "NETHALL.HPP"
#include "NOISEMENU.HPP"
#include "OPTMENU.HPP"
#include "SAVEMENU.HPP"
#include "SPENDEXP.HPP"
#include "TUTORIAL.HPP"
#include "VICTORY.HPP"
#include "VRHPOPUP.HPP"
#include "OBJECT.HPP"
#include "standin_room.hpp"
#include "SAVEMGR.HPP"
#include "SOUNDMGR.HPP"
#include "WORLD.HPP"
#include "VRH.HPP"
#include "audio_linux.hpp"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "res_fixture.hpp"
#include "room_fixture.hpp"
#include "run_program.hpp"
#include "squib_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// Compares the raw bytes, so a field added to the state block is covered without a change here.
bool SameState(const AppState& a, const AppState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The scan code travels in the message's value; whatever is not set here stays zero.
Message Key(uint16 type, int32 scan) {
    Message m{};
    m.msgClass = MSG_EVENT;
    m.type = type;
    m.value = scan;
    return m;
}

Message Notice(int32 type) {
    Message m{};
    m.msgClass = MSG_NOTICE;
    m.type = type;
    return m;
}

// Gives each test fresh globals and an application registered in them by its grip, since
// CurrentAppState looks it up there. TearDown deletes whatever app_ holds, so a test that deletes
// the application itself must leave a new one or null in app_, and register the new one's grip
// again.
class App : public testing::Test {
protected:
    void SetUp() override {
        gGlobals = GameGlobals();
        app_ = new VRH_Application;
        gGlobals.appGrip = app_->OwnGrip();
    }
    void TearDown() override {
        delete app_;
        gGlobals = GameGlobals();
    }
    VRH_Application* app_ = nullptr;
};

// The application made by SetUp is thrown away and the two save numbers are set to 3 and 7 first,
// so that finding them at 0 afterwards shows that the constructor cleared them.
TEST_F(App, ConstructionGivesTheStartState) {
    delete app_;
    saveSlot = 3;
    restoreNum = 7;
    app_ = new VRH_Application;
    gGlobals.appGrip = app_->OwnGrip();
    EXPECT_EQ(app_->ClassId(), CID_APPLICATION);
    EXPECT_TRUE(SameState(app_->state, AppStateStart()));
    EXPECT_EQ(app_->state.sideColours[2], 2);
    EXPECT_EQ(app_->state.sideColours[4], 1);
    EXPECT_EQ(app_->state.speechCount, 0);
    EXPECT_EQ(saveSlot, 0);
    EXPECT_EQ(restoreNum, 0);
    EXPECT_EQ(CurrentAppState(), &app_->state);
    EXPECT_EQ(AFindObject<VRH_Application>(app_->OwnGrip()), app_);

    // The object still exists here; with no grip in the globals the lookup must give null all the
    // same.
    gGlobals.appGrip = 0;
    EXPECT_EQ(CurrentAppState(), nullptr);
}

// (Esc down opens the leave page: tested over a battle with the option panel.)
TEST_F(App, EscOpensTheGameMenuAndQuitNoticesAreDropped) {
    struct Case {
        const char* what;
        Message msg;
        // The value HandleMsg returns: 1 when the application takes the message, 0 when it leaves
        // it. The 0x203 row is 515 as a whole number but has 3 in its low byte, and it is taken
        // just as a plain 3 is.
        int taken;
    };
    const Case cases[] = {
        {"Esc up", Key(EV_KEY_UP, 1), 0},
        {"another key down", Key(EV_KEY_DOWN, 2), 0},
        {"mouse down with value 1", Key(EV_MOUSE_DOWN, 1), 0},
        {"notice type 3", Notice(3), 1},
        {"notice type 3 in the low byte", Notice(0x203), 1},
        {"notice type 2", Notice(2), 0},
    };
    for (const Case& c : cases) {
        Message m = c.msg;
        EXPECT_EQ(app_->HandleMsg(m), c.taken) << c.what;
    }
}

// Writes the block to a temporary file, reads it back, then damages the same file in place to see
// what the reader refuses. The three fields changed first make the saved block differ from the
// start state, so a read that did nothing, or a refused read that still altered the state, would
// be noticed.
TEST_F(App, ArchiveSlotWritesAndReadsTheStateBlock) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    app_->state.fogOn = 0;
    app_->state.sideControllers[4] = SIDE_COMPUTER;
    app_->state.speechCount = 2;
    const AppState saved = app_->state;
    EXPECT_EQ(app_->Archive(SAVE_WRITE, f), 1);
    // The position in the file shows that the block alone is written, with no header or trailer
    // around it.
    EXPECT_EQ(std::ftell(f), long(APP_STATE_BYTES));

    app_->state = AppStateStart();
    std::rewind(f);
    EXPECT_EQ(app_->Archive(RESTORE_READ, f), 1);
    EXPECT_TRUE(SameState(app_->state, saved));
    // The other phases of saving and restoring have to report success too, as a 0 is how this
    // method refuses.
    for (uint16 mode : {SAVE_BEGIN, SAVE_END, RESTORE_BEGIN, RESTORE_END})
        EXPECT_EQ(app_->Archive(mode, f), 1) << mode;

    // A block whose speech count runs past the queue is refused.
    std::rewind(f);
    // Eleven as a four-byte little-endian number, one more than the ten entries the queue holds.
    // It overwrites the speech count at byte 292 of the block, so this offset must follow if the
    // layout of the state block changes.
    const uint8 eleven[4] = {11, 0, 0, 0};
    std::fseek(f, 292, SEEK_SET);
    std::fwrite(eleven, 1, 4, f);
    std::rewind(f);
    app_->state = AppStateStart();
    EXPECT_EQ(app_->Archive(RESTORE_READ, f), 0);
    // A refused block must not be copied even in part: the file still holds the saved fields, and
    // none of them may show up in the state.
    EXPECT_TRUE(SameState(app_->state, AppStateStart()));
    // So is a short one.
    std::fclose(f);
    f = std::tmpfile();
    // Only the first 100 bytes of the block are written, so the read runs out of file before the
    // block is complete.
    std::fwrite(&saved, 1, 100, f);
    std::rewind(f);
    EXPECT_EQ(app_->Archive(RESTORE_READ, f), 0);
    EXPECT_TRUE(SameState(app_->state, AppStateStart()));
    std::fclose(f);
}

class AppData : public App {
protected:
    // As a member this is built before SetUp and destroyed after TearDown, so the texts outlast
    // the fixture's application, which may hold a table locked. Group 1100 has three squibs for
    // the text test; the four numbers are the speech parts, which the queue test reaches as group
    // 1 entry 1 up to group 4 entry 4.
    vrhtest::GameTexts texts_{{{1100, {{5, "Hail"}, {6, "the king"}, {7, "of Ash"}}}},
                              {10001, 20002, 30003, 40004}};
};

TEST_F(AppData, SpeechQueue) {
    struct Case {
        const char* what;
        // Three pairs of group and entry, one for each part of the speech. A zero in a pair means
        // that the part is not wanted, while a pair that names nothing known, such as 9 and 9,
        // keeps the whole speech out of the queue. A second part that is not wanted also ends the
        // speech: with 1,1 then 0,2 then 3,3 the third part stays 0 although 30003 exists. An
        // unwanted first part does not, so 0,0 then 2,2 still queues 20002 in second place.
        int32 g1, e1, g2, e2, g3, e3;
        bool queued;
        SpeechEntry want;
    };
    const Case cases[] = {
        {"three parts", 1, 1, 2, 2, 3, 3, true, {{10001, 20002, 30003}}},
        {"a missing first part", 9, 9, 2, 2, 3, 3, false, {}},
        {"a missing second part", 1, 1, 9, 9, 3, 3, false, {}},
        {"a missing third part", 1, 1, 2, 2, 9, 9, false, {}},
        {"g2 zero: parts 2 and 3 stay 0", 1, 1, 0, 2, 3, 3, true, {{10001, 0, 0}}},
        {"e2 zero: parts 2 and 3 stay 0", 4, 4, 2, 0, 3, 3, true, {{40004, 0, 0}}},
        {"no first part", 0, 0, 2, 2, 0, 0, true, {{0, 20002, 0}}},
    };
    for (const Case& c : cases) {
        app_->state.speechCount = 0;
        app_->QueueSpeech(c.g1, c.e1, c.g2, c.e2, c.g3, c.e3);
        ASSERT_EQ(app_->state.speechCount, c.queued ? 1 : 0) << c.what;
        if (!c.queued) continue;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(app_->state.speechQueue[0].part[i], c.want.part[i]) << c.what << " part " << i;
    }

    // Ten at most.
    app_->state.speechCount = 0;
    // The last two of the twelve calls find the queue full and must leave the count at ten.
    for (int i = 0; i < 12; ++i) app_->QueueSpeech(1, 1, 0, 0, 0, 0);
    EXPECT_EQ(app_->state.speechCount, SPEECH_QUEUE_MAX);
}

// Up to three squibs are joined with one space between them. A pair with a zero group or a zero
// entry is skipped without leaving a space behind, which is why the second call gives "the king"
// with nothing before or after it.
TEST_F(AppData, ComposeText) {
    char buf[64];
    EXPECT_STREQ(app_->ComposeText(buf, sizeof buf, 1100, 5, 1100, 6, 1100, 7), "Hail the king of Ash");
    EXPECT_STREQ(app_->ComposeText(buf, sizeof buf, 0, 5, 1100, 6, 1100, 0), "the king");
    EXPECT_STREQ(app_->ComposeText(buf, sizeof buf, 0, 0, 0, 0, 0, 0), "");
    // Nine bytes hold eight characters and the closing zero, so "Hail the king" is cut after "Hail
    // the".
    char small[9];
    EXPECT_STREQ(app_->ComposeText(small, sizeof small, 1100, 5, 1100, 6, 0, 0), "Hail the");
    // The texts come through the application's own handle, which keeps its
    // last table locked once, however often it looks.
    const grip table = AFindRes(RES_TEXT, 1100, false);
    ASSERT_NE(table, 0);
    EXPECT_EQ(app_->appTexts.Held(), table);
    EXPECT_EQ(AObject<Resource>(table)->LockCount(), 1);
    // Deleting the application must give the lock back. The pointer is cleared so that TearDown
    // could not delete it twice, and a new application is made for the last check.
    delete app_;
    app_ = nullptr;
    EXPECT_EQ(AObject<Resource>(table)->LockCount(), 0);
    app_ = new VRH_Application;
    gGlobals.appGrip = app_->OwnGrip();
    // A squib that is not in its table ends the program with code 1. The call runs in a child
    // process, so the test itself goes on.
    EXPECT_EXIT(app_->ComposeText(buf, sizeof buf, 1100, 99, 0, 0, 0, 0), testing::ExitedWithCode(1),
                "Can't find squib 1100 - 99");
}

// ---------------------------------------------------------------------------
// A saved game with the application, through the object manager's callback.

constexpr int kSlot = 5;

// Used by both the saving and the loading process, so that the two register the same callbacks in
// the same order.
SaveMgr ProgramRegistry() {
    SaveMgr mgr;
    EXPECT_EQ(mgr.Register(&ObjectMgr::SaveCallback), 0);
    EXPECT_EQ(mgr.Register(&SaveRestoreGlobals, GAME_GLOBALS_LAYOUT), 0);
    return mgr;
}

// Puts the count of random calls and the next six numbers into one string. Drawing moves the
// generator on, so each side may call this just once, right at the point to be compared: after the
// save there, after the load here. Equal strings then mean that the generator was restored to the
// very place where it was saved.
std::string Draws() {
    std::string s = std::to_string(gGlobals.randGenCalls);
    for (int i = 0; i < 6; ++i) s += " " + std::to_string(ARandom(500));
    return s;
}

// Runs as the second half of the test below, in a process of its own, with the expected draws
// handed over in the environment. In an ordinary run the variable is not set and the test is
// skipped.
TEST(AppSavedChild, RestoresTheApplication) {
    const char* expect = std::getenv("VRH_APP_SAVE_EXPECT");
    if (!expect) GTEST_SKIP() << "run by AppSaved.RestoredInAFreshProcess";
    SaveMgr mgr = ProgramRegistry();
    ASSERT_EQ(mgr.Load(kSlot, 0, 93, 413), SAVE_OK) << ObjectMgr::LastRestoreError();
    // This process has made no application, so the object found by the restored grip can only have
    // come from the saved game.
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(CurrentAppState(), &app->state);
    EXPECT_EQ(app->state.sideControllers[4], SIDE_COMPUTER);
    EXPECT_EQ(app->state.speechCount, 1);
    EXPECT_EQ(app->state.speechQueue[0].part[2], 777);
    EXPECT_STREQ(app->state.scenarioName, "9250");
    Message quit = Notice(3);
    EXPECT_EQ(app->HandleMsg(quit), 1) << "the revived object has its class";
    EXPECT_EQ(Draws(), expect);
}

TEST(AppSaved, RestoredInAFreshProcess) {
    vrhtest::ScratchDir dir;
    vrhtest::CwdGuard cwd(dir.path());
    vrhtest::EnvGuard env;
    const std::string appdata = (dir.path() / "appdata").string();
    env.Set("APPDATA", appdata);
    env.Set("LOCALAPPDATA", std::nullopt);
    // Comes after the changes to the environment, so that a save directory settled by an earlier
    // test is not used again.
    OsForgetSaveDir();

    gGlobals = GameGlobals();
    auto* app = new VRH_Application;
    gGlobals.appGrip = app->OwnGrip();
    app->state.sideControllers[4] = SIDE_COMPUTER;
    app->state.speechQueue[0] = {{111, 0, 777}};
    app->state.speechCount = 1;
    // Five bytes: the four digits and the closing zero.
    std::memcpy(app->state.scenarioName, "9250", 5);
    // Nine draws take the generator away from its seed, so restoring the seed alone would not give
    // the expected numbers.
    ASeedRandom(8088);
    for (int i = 0; i < 9; ++i) ARandom(7);

    SaveMgr mgr = ProgramRegistry();
    ASSERT_EQ(mgr.Save(kSlot, 0, 93, 413, "with the application"), SAVE_OK);
    // Must come after the save: drawn before it, these six numbers would already be behind the
    // saved place in the sequence.
    const std::string expect = Draws();

    // The running test program starts itself again, with a filter that picks out the child test.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ProgramResult run = RunProgram(self, {self, "--gtest_filter=AppSavedChild.*"},
                                   {{"VRH_APP_SAVE_EXPECT", expect}, {"APPDATA", appdata}},
                                   dir.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The exit code alone is not enough, because a skipped child, or a filter that matches no
    // test, also ends with 0.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;

    delete app;
    gGlobals = GameGlobals();
    OsForgetSaveDir();
}

}  // namespace

namespace {

// The application's sounds on the dummy audio driver: the pool hands out its
// first sound that is not playing, and the battle's clean-up stops the pool
// and the room sound, and the main menu stops the room sound.
TEST(AppSounds, ThePoolGivesItsFirstQuietSoundAndTheBattleStopsThemAll) {
    // The last argument keeps a driver that is already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    vrhtest::CwdGuard cwd(VRH_TEST_DATA_DIR);
    vrhtest::ResMgrHolder res;
    EventMgr* events = new (NewSystem) EventMgr(64, 64);
    SoundMgr* sounds = new (NewSystem) SoundMgr;
    ASSERT_EQ(sounds->Init("sound.cfg"), 6);
    AudioSetDevicePaused(true);
    gGlobals = GameGlobals();
    auto* app = new VRH_Application;
    gGlobals.appGrip = app->OwnGrip();

    EXPECT_EQ(VRH::FindAvailTSound(*app), &app->soundPool[0]);
    // The platform has six voices: six pool sounds looping.
    for (int i = 0; i < 6; ++i) app->soundPool[i].Play(7290, 127, 0x8000, NULL_GRIP, 0);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(app->soundPool[i].IsPlaying()) << i;
    EXPECT_EQ(VRH::FindAvailTSound(*app), &app->soundPool[6]);
    app->soundPool[2].Stop();
    // Sounds 2 and 6 are both quiet now; the lower index wins.
    EXPECT_EQ(VRH::FindAvailTSound(*app), &app->soundPool[2]);
    app->soundPool[2].Play(7290, 127, 0x8000, NULL_GRIP, 0);
    // With sound 2 playing again all six voices are in use, so one pool sound has to stop before
    // the room sound can get a voice.
    app->soundPool[5].Stop();
    app->roomSound.Play(7290, 127, 0x8000, NULL_GRIP, 0);
    ASSERT_TRUE(app->roomSound.IsPlaying());

    World* battle = new World;
    battle->Cleanup();
    for (int i = 0; i < SOUND_POOL; ++i) EXPECT_FALSE(app->soundPool[i].IsPlaying()) << i;
    EXPECT_FALSE(app->roomSound.IsPlaying());
    delete battle;

    delete app;
    gGlobals = GameGlobals();
    SoundMgr::Shutdown();
    delete sounds;
    delete events;
}

// ---------------------------------------------------------------------------
// The function keys in every room and popup that passes them on

// F1 to F10, F11 and F12 by their PC scan codes.
const uint8 kFunctionKeys[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};

// A key that went round for ever between a room and the application would
// hang the pass: the alarm ends such a run instead of the test's time limit.
class AppFunctionKeys : public vrhtest::RoomTest {
protected:
    void Press(uint8 key) {
        // If the key never comes back, the alarm's signal ends the process after 60 seconds.
        // Setting it to 0 afterwards calls it off, so that it cannot go off in a later test.
        alarm(60);
        ui_.Key(key);
        alarm(0);
    }
    // The globals as the assessment leaves them for the hall after it.
    static void AfterTheAssessment(int32 mode) {
        gGlobals.gameMode = mode;
        gGlobals.roomMgr.currentRoom = ROOM_ASSESS;
        std::strcpy(gGlobals.playerChar.name, "Maren");
    }
};

// Outside the battle nothing takes them: each is handed on (by the room
// itself, a popup over it, or left to the application) and the screen
// stays as it was.
TEST_F(AppFunctionKeys, EveryRoomAndPopupOutsideTheBattleGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"the credits", [&] { Enter<Credits>(ROOM_CREDITS); }},
        {"the main menu's main page", [&] { Enter<MainMenu>(ROOM_MAINMENU); }},
        {"its single-player page",
         [&] {
             // Has to be set before the menu is entered, as it decides which page the menu opens
             // on.
             gGlobals.roomMgr.menuReturnMode = 1;
             Enter<MainMenu>(ROOM_MAINMENU);
         }},
        {"its two-player page",
         [&] {
             gGlobals.roomMgr.menuReturnMode = 2;
             Enter<MainMenu>(ROOM_MAINMENU);
         }},
        {"the introduction hall", [&] { Enter<IntroHall>(ROOM_INTROHALL); }},
        {"the option panel over the introduction hall",
         [&] {
             Enter<IntroHall>(ROOM_INTROHALL);
             OpenOptionMenu(0);
             // The panel has to come to the front in a pass of its own before it can be checked
             // there.
             ui_.Pass();
             // An ASSERT inside one of these functions leaves that function only; the loop over
             // the cases goes on with the failure recorded.
             ASSERT_NE(dynamic_cast<OptionMenu*>(vrhtest::FrontContext()), nullptr);
         }},
        {"the hall of legends after a stage",
         [&] {
             AfterTheAssessment(GM_LEGEND);
             ASSERT_NE(Enter<Hall>(ROOM_HALL), nullptr);
         }},
        {"the net hall after a link game",
         [&] {
             AfterTheAssessment(GM_LINK);
             ASSERT_NE(Enter<NetHall>(ROOM_NETHALL), nullptr);
         }},
        {"the assessment", [&] { Enter<Assess>(ROOM_ASSESS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        const int32 room = gGlobals.roomMgr.currentRoom;
        ASSERT_NE(room, ROOM_NONE);
        // Taken once before the first key and compared after each one, so a popup that closed, or
        // another that opened, is noticed at the key that caused it.
        Object* front = vrhtest::FrontContext();
        for (uint8 key : kFunctionKeys) {
            SCOPED_TRACE(int(key));
            Press(key);
            EXPECT_EQ(gGlobals.roomMgr.currentRoom, room);
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
            EXPECT_FALSE(gContextMgr->QuitRequested());
            EXPECT_EQ(vrhtest::FrontContext(), front) << "what was in front is still there";
        }
        // The panel lies over its room, so it is put away before the room is closed.
        if (auto* panel = dynamic_cast<OptionMenu*>(front)) panel->Cleanup();
        VRH_RoomMgr::CloseRoom();
        // The hall cases set a game mode, which must not carry over into the next case.
        gGlobals.gameMode = GM_NONE;
    }
}

// Over the battle the battle takes them: F2 and F3 open its save screen
// through every popup that passes them on, over that popup; the popups that
// keep them, and the other keys, leave the screen as it was.
TEST(AppFunctionKeysOverTheBattle, EveryPopupGoesOnAndPassesThemToTheBattle) {
    vrhtest::BattleOptions o;
    o.computerPlays = false;
    o.keepStartWindows = true;
    vrhtest::BattleFixture b(o);
    b.CloseStartWindows();
    // Read from the first battle. The cases that use it stand in the list before those that enter
    // another battle.
    const grip palette = b.world().Record().palette;
    struct Case {
        const char* what;
        std::function<void()> open;
        // Whether F2 and F3 get past what is in front and reach the battle. Where this is false,
        // the check of the front context below is what shows that no save screen was opened.
        bool passesOn;
    };
    const Case cases[] = {
        {"the battle itself", [] {}, true},
        {"the objectives", [&] { vrhtest::PressKey(b, SDL_SCANCODE_V); }, true},
        {"the encyclopedia's menu", [&] { vrhtest::PressKey(b, SDL_SCANCODE_E); }, true},
        {"the encyclopedia", [] { (new Encyclopedia)->ShowPage(0, 0); }, true},
        {"the option panel", [&] { vrhtest::PressKey(b, SDL_SCANCODE_ESCAPE); }, true},
        {"the victory panel", [&] { (new VictoryDefeat)->Setup(palette, true); }, true},
        {"the experience popup", [&] { (new SpendExperience)->Setup(palette); }, false},
        {"the confirmation panel", [] { (new SubOptionMenu)->Setup(0, 7); }, false},
        {"the volume screen", [] { (new NoiseMenu)->Setup(4); }, false},
        {"the tutorial's lesson", [&] { b.Enter(9430, GM_TUTORIAL); }, true},
        {"the legend opponent", [&] { b.Enter(9132, GM_LEGEND); }, false},
        {"the link-ended popup", [] { (new VRH_WorldEnderPopup)->Setup(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        // Lets what was just opened come to the front before it is looked up.
        b.Step();
        Object* front = vrhtest::FrontContext();
        ASSERT_NE(front, nullptr);
        for (uint8 key : kFunctionKeys) {
            SCOPED_TRACE(int(key));
            // Scan codes 59 to 68 are F1 to F10 in a row, as they are in SDL, so 60 gives F1 plus
            // 1, which is F2. F11 and F12 have the separate codes 87 and 88 and are chosen by
            // hand.
            const SDL_Scancode sdl = key <= 68 ? SDL_Scancode(SDL_SCANCODE_F1 + (key - 59))
                                               : key == 87 ? SDL_SCANCODE_F11 : SDL_SCANCODE_F12;
            alarm(60);
            vrhtest::PressKey(b, sdl);
            alarm(0);
            EXPECT_EQ(gGlobals.roomMgr.currentRoom, ROOM_WORLD);
            EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
            EXPECT_FALSE(gContextMgr->QuitRequested());
            SaveMenu* saves = vrhtest::FrontPopup<SaveMenu>();
            if (c.passesOn && (key == 60 || key == 61)) {
                ASSERT_NE(saves, nullptr) << "the battle's save screen";
                EXPECT_EQ(saves->Mode(), key == 60 ? SAVE_MENU_SAVE : SAVE_MENU_RESTORE);
                // The save screen is closed and a step is run, so that the popup beneath is in
                // front again for the comparison and for the next key.
                saves->Cleanup();
                b.Step();
            }
            EXPECT_EQ(vrhtest::FrontContext(), front) << "what was in front is still there";
        }
        // The battle itself must stay for the cases that follow; anything else in front is closed.
        // The world is asked for anew each time, because some cases enter another battle.
        if (front != &b.world()) dynamic_cast<VRH_Room*>(front)->Cleanup();
        // The start windows are kept in this fixture, so a battle entered by a case may have left
        // more of them under the one just closed.
        b.CloseStartWindows();
        b.Step();
    }
}

}  // namespace
