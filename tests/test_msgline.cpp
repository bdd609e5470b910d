// The battle's message line, chat box, positional sound, the tutorial's
// events and the rubber-band lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "MOUSE.HPP"
#include "audio_linux.hpp"
#include "MSGLINE.HPP"
#include "TUTORIAL.HPP"
#include "SOUNDMGR.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "patience.hpp"

using namespace vrhtest;

namespace {

std::string Squib(int32 table, int32 entry) {
    SquibRes s;
    const char* t = s.GetSquib(table, entry, true);
    return t ? t : "";
}

std::vector<uint8> Line(World& w) {
    const uint8* px = w.CanvasPixels();
    return std::vector<uint8>(px + 388 * WORLD_CANVAS_W, px + 400 * WORLD_CANVAS_W);
}

VRH_Application& App() { return *AObject<VRH_Application>(gGlobals.appGrip); }

TEST(SoundPosition, VolumeAndPanFollowTheDistanceFromTheView) {
    // The view's cells 10..23 across, 10..19 down.
    struct Case {
        int32 x, y, volume;
        uint32 pan;
    } cases[] = {
        {15, 15, 127, MakePan(100, 100)}, {999, 0, 127, MakePan(100, 100)},
        {9, 15, 111, MakePan(100, 79)},   {8, 15, 85, MakePan(100, 58)},
        {7, 15, 68, MakePan(100, 37)},    {6, 15, 43, MakePan(100, 16)},
        {5, 15, 26, MakePan(100, 0)},     {4, 15, 0, MakePan(100, 0)},
        {24, 15, 111, MakePan(79, 100)},  {15, 9, 111, MakePan(100, 100)},
        {15, 22, 68, MakePan(100, 100)},  {8, 18, 85, MakePan(100, 58)},
        {9, 6, 43, MakePan(100, 79)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        uint32 pan = 0;
        EXPECT_EQ(SoundPanVolume(c.x, c.y, 10, 10, 23, 19, &pan), c.volume);
        EXPECT_EQ(pan, c.pan);
    }
}

TEST(SoundPosition, LaunchedSoundsTakeAFreePoolSoundOrTheOldestThatEnds) {
    BattleFixture b;
    World& w = b.world();
    VRH_Application& app = App();
    w.StopSounds();
    b.view().SetOriginNow(10, 10);
    // Far out of hearing: a sound that plays once is not played at all; a
    // loop starts silent and is heard once the view comes near.
    EXPECT_EQ(w.LaunchSound(7226, 30, 15 + 0, false, 100), 1);
    EXPECT_EQ(w.LaunchSound(7226, 4, 15, false, 100), 1);
    for (const TSound& s : app.soundPool) EXPECT_EQ(const_cast<TSound&>(s).IsPlaying(), 0);
    ASSERT_EQ(w.LaunchSound(7290, 4, 15, true, 100), 1);
    ASSERT_TRUE(app.soundPool[0].Sounding());
    EXPECT_EQ(app.soundPool[0].Volume(), 0);
    b.view().SetOrigin(3, 10, false);
    EXPECT_GT(app.soundPool[0].Volume(), 100) << "re-panned when the view moved";

    // Seven endless loops and one sound that plays once: the next sound
    // takes the place of that one; with eight loops the next is dropped.
    for (int i = 1; i < 7; ++i) ASSERT_EQ(w.LaunchSound(7290, 999, 999, true, 100), 1);
    ASSERT_EQ(w.LaunchSound(7226, 999, 999, false, 100), 1);
    for (TSound& s : app.soundPool) ASSERT_TRUE(s.Sounding());
    EXPECT_EQ(w.LaunchSound(7238, 999, 999, false, 50), 1);
    EXPECT_EQ(app.soundPool[7].LoopsWord(), 1);
    EXPECT_EQ(app.soundPool[7].Volume(), 63) << "percent of the volume";
    EXPECT_EQ(w.LaunchSound(7290, 999, 999, true, 100), 1);
    EXPECT_EQ(w.LaunchSound(7226, 999, 999, false, 100), 0) << "every pool sound loops";
    w.StopSounds();
}

// Which pool sound a sound takes goes into the saved game (the world record
// keeps each pool sound's place), so it is told by the game clock and the
// sound's length, never by which voices the audio thread has finished.
TEST(SoundPosition, APoolSoundIsBusyForItsLengthInTicksWhateverTheAudioThreadDid) {
    BattleOptions quiet;
    quiet.computerPlays = false;  // nobody summons meanwhile
    BattleFixture b(quiet);
    World& w = b.world();
    VRH_Application& app = App();
    w.StopSounds();
    const uint32 length = ASoundTicks(7226);
    ASSERT_GT(length, 2u);
    // The place's row tells the slots apart (no column: heard everywhere).
    auto slotOf = [&](int32 row) {
        for (int i = 0; i < SOUND_POOL; ++i)
            if (w.Record().loopingSounds[i].y == row) return i;
        return -1;
    };
    ASSERT_EQ(w.LaunchSound(7226, 999, 1, false, 100), 1);
    ASSERT_EQ(slotOf(1), 0);
    // The audio thread is through with it early, as it may be on another
    // machine or under load: the slot stays taken.
    AudioStopSample(app.soundPool[0].VoiceToken());
    ASSERT_FALSE(app.soundPool[0].IsPlaying());
    ASSERT_EQ(w.LaunchSound(7226, 999, 2, false, 100), 1);
    EXPECT_EQ(slotOf(2), 1);
    // Once its length has passed it is free, whatever the device still plays.
    b.Step(int(length));
    ASSERT_EQ(w.LaunchSound(7290, 999, 3, true, 100), 1);
    EXPECT_EQ(slotOf(3), 0);
    ASSERT_EQ(w.LaunchSound(7226, 999, 4, false, 100), 1);
    EXPECT_EQ(slotOf(4), 1) << "the second sound's length has passed too";
    EXPECT_EQ(ASoundTicks(1), 0u) << "no such sound";
    w.StopSounds();
}

// One cell to the left of the view is heard louder on the left, one to the
// right louder on the right: through SDL's disk audio driver, which writes
// what the mixer sends out.
TEST(SoundPosition, APositionedSoundIsHeardPannedThroughTheAudioDevice) {
    ScratchDir dir;
    const std::string file = (dir.path() / "battle.raw").string();
    EnvGuard env;
    env.Set("SDL_AUDIODRIVER", std::string("disk"));
    env.Set("SDL_DISKAUDIOFILE", file);
    struct Side {
        int32 dx;
        bool leftLouder;
    };
    for (const Side s : {Side{-1, true}, Side{1, false}}) {
        SCOPED_TRACE(s.dx);
        AudioClose();  // the battle opens the device afresh on the disk driver
        {
            BattleFixture b;
            World& w = b.world();
            w.StopSounds();
            b.view().SetOriginNow(10, 10);
            const int32 x = s.dx < 0 ? 10 + s.dx : 23 + s.dx;
            ASSERT_EQ(w.LaunchSound(7290, x, 15, true, 100), 1);
            // The device's own thread writes the mix at its own pace: some
            // 8192 frames of the loop, counted from its first sound.
            ASSERT_TRUE(WaitPatiently([&] {
                std::ifstream in(file, std::ios::binary);
                const std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                size_t first = 0;
                while (first + 4 <= bytes.size() && !(bytes[first] | bytes[first + 1] | bytes[first + 2] | bytes[first + 3]))
                    first += 4;
                return bytes.size() >= first + 8192 * 4;
            }));
        }
        AudioClose();  // the file is complete once the device is closed
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        long left = 0, right = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            left += std::abs(int(int16(uint16(bytes[i] | (bytes[i + 1] << 8)))));
            right += std::abs(int(int16(uint16(bytes[i + 2] | (bytes[i + 3] << 8)))));
        }
        ASSERT_GT(left + right, 0) << "nothing was heard in " << bytes.size() << " bytes";
        if (s.leftLouder)
            EXPECT_GT(left, right * 5 / 4);
        else
            EXPECT_GT(right, left * 5 / 4);
        in.close();
        std::remove(file.c_str());
    }
}

// ---------------------------------------------------------------------------
// The message line

TEST(MessageLine, MessagesAreComposedShownSpokenAndJumpedTo) {
    BattleFixture b;
    World& w = b.world();
    b.Step();
    const int32 ox = b.view().OriginX(), oy = b.view().OriginY();
    w.GoToMessageTile();
    EXPECT_EQ(b.view().OriginX(), ox) << "without a message nothing happens";
    EXPECT_EQ(b.view().OriginY(), oy);

    const std::vector<uint8> empty = Line(w);
    App().state.speechCount = 0;
    EXPECT_EQ(w.ShowMessage(20, 30, 1100, 120, 0, 0, 1100, 122), 1);
    EXPECT_EQ(std::string(w.MessageText()), Squib(1100, 120) + " " + Squib(1100, 122));
    EXPECT_NE(Line(w), empty) << "drawn on the line";
    EXPECT_EQ(App().state.speechCount, 1) << "spoken: each of its parts has its sound";
    App().state.speechCount = 0;
    w.ShowMessage(20, 30, 1100, 107, 1010, 1, 0, 0);  // an experience level: never spoken
    EXPECT_EQ(App().state.speechCount, 0) << "a part without its sound: not spoken";
    w.ShowMessage(20, 30, 1100, 107, 0, 0, 0, 0);
    EXPECT_EQ(App().state.speechCount, 1) << "the spoken one is queued";
    b.Step();
    EXPECT_EQ(App().state.speechCount, 0) << "and taken by the room sound";

    // A text longer than the line is cut.
    const std::string longText(80, 'A');
    w.PostMessage(longText.c_str(), 1, 1);
    EXPECT_EQ(std::string(w.MessageText()), std::string(BOX_MSG_TEXT, 'A'));
    w.PostMessage("HERE", 20, 30);
    w.GoToMessageTile();
    EXPECT_EQ(b.view().SelectionX(), 20);
    EXPECT_EQ(b.view().SelectionY(), 30);
    EXPECT_EQ(b.view().OriginX(), 13);
    EXPECT_EQ(b.view().OriginY(), 25);
}

TEST(MessageLine, WhileTheChatBoxIsOpenMessagesWaitForItToClose) {
    BattleFixture b;
    World& w = b.world();
    b.Step();
    w.OpenChatBox();
    ASSERT_TRUE(w.ChatOpen());
    b.Step();
    const std::vector<uint8> open = Line(w);
    w.ShowMessage(5, 5, 1100, 107, 0, 0, 0, 0);
    EXPECT_EQ(std::string(w.MessageText()), Squib(1100, 107));
    EXPECT_EQ(Line(w), open) << "nothing is drawn while the box is open";
    w.CloseChatBox();
    EXPECT_FALSE(w.ChatOpen());
    EXPECT_EQ(w.Record().messageLineShown, 1);
    EXPECT_NE(Line(w), open) << "drawn when it closes";
}

TEST(MessageLine, TheRubberBandLockNests) {
    BattleFixture b;
    World& w = b.world();
    b.Step();
    ASSERT_EQ(w.RubberBandLocks(), 0);
    w.EnableRubberBand(false, false);
    w.EnableRubberBand(false, false);
    w.EnableRubberBand(true, false);
    EXPECT_EQ(w.RubberBandLocks(), 1);
    EXPECT_EQ(gMouse->BandLimits().x1, -1) << "still off";
    w.EnableRubberBand(true, true);
    EXPECT_EQ(w.RubberBandLocks(), 0);
    EXPECT_EQ(gMouse->BandLimits().x1, 0) << "a forced enable turns it on at once";
    EXPECT_GT(gMouse->BandLimits().x2, 0);
    w.EnableRubberBand(true, false);
    EXPECT_EQ(w.RubberBandLocks(), 0) << "never below 0";
}

// Events come in order: one out of order is only marked seen; event 7 and
// the next one in order open a chained popup, which marks its event when it
// closes. While that popup waits to open, the same event again opens no
// second one (nor places a second item).
TEST(MessageLine, TutorialEventsAreExplainedInOrder) {
    BattleFixture b;
    World& w = b.world();
    auto popups = [](int32 event) {
        int n = 0;
        SysList& list = gContextMgr->Contexts();
        for (int i = 1; i <= list.Count(); ++i)
            if (Tutorial* t = AFindObject<Tutorial>(grip(list.GetValue(i))); t && t->Event() == event) ++n;
        return n;
    };
    std::fill(std::begin(gGlobals.tutorialState), std::end(gGlobals.tutorialState), 0);
    w.TriggerTutorial(3, true);
    EXPECT_EQ(gGlobals.tutorialState[3], 1) << "marked seen";
    EXPECT_EQ(FrontPopup<Tutorial>(), nullptr) << "without a popup";
    w.TriggerTutorial(7, true);
    Tutorial* seven = FrontPopup<Tutorial>();
    ASSERT_NE(seven, nullptr) << "event 7 whatever the order";
    EXPECT_TRUE(seven->Chained());
    EXPECT_TRUE(seven->Waiting());
    EXPECT_EQ(gGlobals.tutorialState[7], 0) << "its popup marks it";
    w.TriggerTutorial(1, false);
    EXPECT_EQ(gGlobals.tutorialState[1], 0) << "a flag of 0 does nothing";
    const int32 before = w.Items().Count(6);
    w.TriggerTutorial(0, true);
    EXPECT_EQ(popups(0), 1);
    EXPECT_EQ(w.Items().Count(6), before + 1) << "event 0 places its item";
    w.TriggerTutorial(0, true);
    w.TriggerTutorial(7, true);
    EXPECT_EQ(popups(0), 1) << "already on its way";
    EXPECT_EQ(popups(7), 1);
    EXPECT_EQ(w.Items().Count(6), before + 1);
    gGlobals.tutorialState[0] = 1;
    w.TriggerTutorial(0, true);
    EXPECT_EQ(popups(0), 1) << "seen already";
}

}  // namespace
