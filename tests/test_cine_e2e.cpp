// The cinematics through the program's own main loop, the real movie layer
// and the built movies, on the test's clock: the introduction's three
// cinematics in turn with their subtitles and fades, then the main menu;
// Esc and a click while they play; a movie file that is no movie; and a
// cinematic's track heard through SDL's "disk" audio driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CINE.HPP"
#include "CONTEXT.HPP"
#include "OBJECT.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "cine_fixture.hpp"
#include "mkdata_movies.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "audio_linux.hpp"
#include "key_event.hpp"
#include "os_linux.hpp"
#include "patience.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

ManualClock* gClock = nullptr;
std::function<void()> gOnSleep;
bool gAwaitTheDevice = false;

// The program's sleep moves the test's clock on by as long, and lets the
// test look at the screen. Awaiting the device, it also waits until the
// audio thread has taken the movie audio fed, but for four buffers: the
// movie runs no further ahead of what is heard, however slowly that
// thread runs.
void Sleep(uint32 ms) {
    gClock->AdvanceNanos(int64_t(ms) * 1000000);
    if (gAwaitTheDevice) {
        EXPECT_TRUE(WaitPatiently([] { return AudioStreamsQueuedBytes() <= 4 * 4 * AudioDeviceFrames(); }));
    }
    if (gOnSleep) gOnSleep();
}

// The cinematic playing now, 0 when none.
int32 Playing() {
    if (VRH_RoomMgr::CurrentRoom() != ROOM_CINE) return 0;
    const Cine* cine = AFindObject<Cine>(gGlobals.roomMgr.roomGrip);
    return cine ? const_cast<Cine*>(cine)->Player().CinematicNumber() : 0;
}

// The platform's movie layer, watched: the clock at each frame the player
// decodes and the number of pages it flips, by cinematic.
struct Watched {
    std::vector<int64_t> decodedAt;  // ms of the test's clock
    int flips = 0;
};
std::map<int32, Watched>* gWatched = nullptr;

void Watch(bool decoded) {
    if (!gWatched || !Playing()) return;
    Watched& w = (*gWatched)[Playing()];
    if (decoded)
        w.decodedAt.push_back(gClock->Nanos() / 1000000);
    else
        ++w.flips;
}

const CineMovieLayer& WatchingLayer() {
    static const CineMovieLayer layer = [] {
        CineMovieLayer l = TFlicSmacker::PlatformMovieLayer();
        l.doFrame = [](MovieHandle* h) {
            Watch(true);
            return TFlicSmacker::PlatformMovieLayer().doFrame(h);
        };
        l.flipPages = [] {
            Watch(false);
            TFlicSmacker::PlatformMovieLayer().flipPages();
        };
        return l;
    }();
    return layer;
}

// Whether the subtitles' band of the shown page holds a subtitle's strokes.
bool SubtitleShown() {
    const VideoState& v = VideoGetState();
    const auto& page = v.pages[v.shownIndex];
    return std::any_of(page.begin() + 336 * 320, page.begin() + 384 * 320, [](uint8 c) { return c == 255; });
}

int Brightest() {
    const auto& p = VideoGetState().palette;
    return *std::max_element(p.begin(), p.end());
}

class CineMain : public testing::Test {
protected:
    CineMain() : cwd_(data_.path()) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        env_.Set("APPDATA", (data_.path() / "appdata").string());
        OsForgetSaveDir();
        gClock = &clock_;
        OsSetSleeper(&Sleep);
        OsResetPacer();
        MovieResetPacer();
        gGlobals = GameGlobals();
        SquibRes::SetBase(0);
        MainSetStartPauseForTest(0);
    }
    ~CineMain() override {
        if (started_) MainShutDown();
        gOnSleep = nullptr;
        gAwaitTheDevice = false;
        OsSetSleeper(nullptr);
        OsForgetSaveDir();
        MainSetStartPauseForTest(4000);
        gGlobals = GameGlobals();
    }
    void Start() {
        char name[] = "vrh";
        char* argv[] = {name, nullptr};
        MainStartUp(1, argv, 12345);
        started_ = true;
    }
    // Passes until the main menu (at most a bound); the cinematics played,
    // in order.
    std::vector<int32> RunToTheMenu() {
        std::vector<int32> played;
        uint32 room = 0;  // the serial of the room's grip: a new room, a new serial
        for (int pass = 0; pass < 200 && VRH_RoomMgr::CurrentRoom() != ROOM_MAINMENU; ++pass) {
            const uint32 serial = ObjectMgr::Serial(gGlobals.roomMgr.roomGrip);
            if (VRH_RoomMgr::CurrentRoom() == ROOM_CINE && serial != room) {
                room = serial;
                played.push_back(gGlobals.cinematicNumber);
            }
            if (!MainPass()) break;
        }
        return played;
    }
    int64_t Ms() const { return clock_.Nanos() / 1000000; }

    LinkedDataDir data_;
    CwdGuard cwd_;
    EnvGuard env_;
    ManualClock clock_;
    bool started_ = false;
};

// Cinematic 15 through the real mixer on SDL's disk driver: its track (a
// triangle tone of 55 samples a period at 11025 Hz, 110 frames at the
// device's 22050) is in the file the driver writes.
TEST_F(CineMain, ACinematicsTrackIsHeard) {
    const std::string path = std::string(VRH_TEST_BINARY_DIR) + "/tests/cine_disk_audio.raw";
    std::remove(path.c_str());
    env_.Set("SDL_AUDIODRIVER", "disk");
    env_.Set("SDL_DISKAUDIOFILE", path);
    env_.Set("SDL_DISKAUDIODELAY", "5");
    gAwaitTheDevice = true;
    Start();
    ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk") << "the first test of its process (ctest runs each alone)";
    while (VRH_RoomMgr::CurrentRoom() == ROOM_CINE && gGlobals.cinematicNumber == 15) ASSERT_TRUE(MainPass());
    MainShutDown();
    started_ = false;

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::vector<int> left;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) left.push_back(int16(uint16(bytes[i] | (bytes[i + 1] << 8))));
    const auto loud = std::count_if(left.begin(), left.end(), [](int s) { return std::abs(s) > 1000; });
    EXPECT_GT(loud, 22050 / 4) << "a quarter of a second of the tone at least";
    // The tone's period: the distance between rising zero crossings over
    // the loud stretch.
    std::vector<size_t> rising;
    for (size_t i = 1; i < left.size(); ++i)
        if (left[i - 1] < 0 && left[i] >= 0 && std::abs(left[i - 1]) + std::abs(left[i]) < 20000) rising.push_back(i);
    std::vector<size_t> periods;
    for (size_t k = 1; k < rising.size(); ++k)
        if (rising[k] - rising[k - 1] < 400) periods.push_back(rising[k] - rising[k - 1]);
    ASSERT_GT(periods.size(), 50u);
    std::sort(periods.begin(), periods.end());
    const size_t median = periods[periods.size() / 2];
    EXPECT_GE(median, 105u);
    EXPECT_LE(median, 115u);
}

// Per cinematic: every frame of its movie decoded and flipped, at the
// movie's own frame time on the test's clock; the runs of "subtitle shown"
// and the brightest palette entry seen at the program's sleeps.
TEST_F(CineMain, TheIntroductionPlaysItsThreeCinematicsThenTheMainMenu) {
    std::map<int32, Watched> watched;
    gWatched = &watched;
    TFlicSmacker::SetMovieLayerForTest(&WatchingLayer());
    struct Seen {
        std::vector<bool> subtitleRuns;
        int brightest = 0;
        int darkestAfterBright = 255;
    };
    std::map<int32, Seen> seen;
    gOnSleep = [&] {
        const int32 n = Playing();
        if (!n) return;
        Seen& s = seen[n];
        const bool shown = SubtitleShown();
        // Runs of shown and not shown, from the first time it is shown.
        if ((s.subtitleRuns.empty() && shown) || (!s.subtitleRuns.empty() && s.subtitleRuns.back() != shown))
            s.subtitleRuns.push_back(shown);
        const int b = Brightest();
        s.brightest = std::max(s.brightest, b);
        if (s.brightest >= 200) s.darkestAfterBright = std::min(s.darkestAfterBright, b);
    };
    Start();
    EXPECT_EQ(RunToTheMenu(), (std::vector<int32>{15, 20, 30}));
    TFlicSmacker::SetMovieLayerForTest(nullptr);
    gWatched = nullptr;
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    EXPECT_EQ(gGlobals.cinematicNumber, 0);
    // Every frame once, each flipped once; the first three come at the
    // frame pacer's steps (the player waits for no frame time before its
    // third), then one each frame time of the movie (whole milliseconds).
    for (int32 n : {15, 20, 30}) {
        SCOPED_TRACE(n);
        const SmkMovie movie = MkSampleMovie(uint32(n));
        const int64_t step = (movie.frameTimeUs ? movie.frameTimeUs : 100000) / 1000;
        const std::vector<int64_t>& at = watched[n].decodedAt;
        ASSERT_EQ(at.size(), movie.frames.size());
        EXPECT_EQ(watched[n].flips, int(movie.frames.size()) + 2) << "two to blank the screen, one a frame";
        ASSERT_GE(at.size(), 4u);
        for (size_t i = 1; i < 3; ++i) EXPECT_LE(at[i] - at[i - 1], 14) << "a step of the frame pacer at most";
        for (size_t i = 3; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], step) << "frame " << i + 1;
    }
    // 15 and 30 show one subtitle, 20 two, each drawn and then erased.
    EXPECT_EQ(seen[15].subtitleRuns, (std::vector<bool>{true, false}));
    EXPECT_EQ(seen[20].subtitleRuns, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(seen[30].subtitleRuns, (std::vector<bool>{true, false}));
    // Their scripts fade the palette down towards black over their last
    // frames.
    for (int32 n : {15, 20, 30}) {
        SCOPED_TRACE(n);
        EXPECT_GE(seen[n].brightest, 200);
        EXPECT_LE(seen[n].darkestAfterBright, 64);
    }
}

// Esc during 15 skips the rest of the introduction; a click during 20 only
// stops 20, and 30 follows.
TEST_F(CineMain, EscSkipsTheIntroductionAndAClickOnlyStopsAMovie) {
    struct Case {
        const char* what;
        int32 during;
        bool esc;
        std::vector<int32> played;
    } cases[] = {
        {"Esc during 15", 15, true, {15}},
        {"a click during 20", 20, false, {15, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int sleeps = 0;
        int64_t stoppedAt = 0;
        gOnSleep = [&] {
            if (Playing() != c.during || ++sleeps != 800) return;
            stoppedAt = clock_.Nanos();
            SDL_Event e{};
            if (c.esc) {
                e = KeyEvent(SDL_SCANCODE_ESCAPE, true);
            } else {
                e.type = SDL_MOUSEBUTTONUP;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = SDL_RELEASED;
            }
            SDL_PushEvent(&e);
        };
        Start();
        EXPECT_EQ(RunToTheMenu(), c.played);
        EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
        EXPECT_GT(stoppedAt, 0);
        MainShutDown();
        started_ = false;
        gGlobals = GameGlobals();
    }
}

// A movie file that is not a movie: text 9110/103 over the room, seen in the
// room palette, and its button goes on to the room after.
TEST_F(CineMain, AFileThatIsNoMovieShowsItsPopupAndGoesOn) {
    data_.WriteMovie(15, "This is not a Smacker movie.");
    Start();
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(MainPass());
    testing::internal::GetCapturedStderr();
    VRH_ErrorPopup* popup = nullptr;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX && !popup; ++g)
        if (gMemMgr->GripState(g) == 3) popup = AFindObject<VRH_ErrorPopup>(g);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TextEntry(), 103);
    EXPECT_EQ(gGlobals.cinematicNumber, 20);
    ASSERT_TRUE(MainPass());
    const VideoState& v = VideoGetState();
    ExpectPopupSeen(*popup, v.pages[v.shownIndex].data(), v.palette.data());
    ASendNotice(NOTICE_CONTROL, popup->OwnGrip(), popup->Button(0), CTRL_CLICK);
    ASSERT_TRUE(MainPass());
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_CINE);
    EXPECT_EQ(Playing(), 0) << "20 is found first, then played";
}

}  // namespace
