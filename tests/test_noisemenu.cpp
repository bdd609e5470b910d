// The volume screen over a running battle, opened from the option panel: the
// knob that sets the sound or the music volume as it is dragged (heard through
// SDL's disk audio driver), its end labels, and what Done, Cancel and the
// keys do to the volume and to the player's sound.cfg.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CONTEXT.HPP"
#include "NOISEMENU.HPP"
#include "OPTMENU.HPP"
#include "SOUNDMGR.HPP"
#include "VRH.HPP"
#include "audio_linux.hpp"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "file_linux.hpp"
#include "patience.hpp"
#include "res_fixture.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

// A battle on a data directory of its own, so that the test may write its
// sound.cfg; the computer sits it out (nothing else is heard).
struct VolumeBattle {
    explicit VolumeBattle(const std::string& soundCfg = "") {
        if (!soundCfg.empty()) std::ofstream(Config(), std::ios::binary) << soundCfg;
        BattleOptions o;
        o.dataDir = data.path();
        o.computerPlays = false;
        b = std::make_unique<BattleFixture>(o);
        b->Step(2);
    }
    fs::path Config() const { return data.path() / "sound.cfg"; }
    std::optional<std::string> File() const { return ReadWholeFile(Config()); }

    LinkedDataDir data;
    std::unique_ptr<BattleFixture> b;
};

Rectangle RectOf(grip g) { return AObject<VRH_Guy>(g)->Scrim().screenRect; }

void ClickControl(BattleFixture& b, grip control) {
    const Rectangle r = RectOf(control);
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

// The option panel opened from the battle's disk button, and the volume
// screen from its Sound or Music button.
NoiseMenu* OpenVolumeScreen(BattleFixture& b, uint8 code) {
    OpenOptionMenu(0);
    OptionMenu* panel = FrontPopup<OptionMenu>();
    if (!panel) return nullptr;
    for (int i = 0; i < panel->Count(); ++i)
        if (panel->Code(i) == code) ClickControl(b, panel->Button(i));
    return FrontPopup<NoiseMenu>();
}

// The knob taken and moved to screen x, one pass of dragging; let go there
// when release is set.
void DragKnob(BattleFixture& b, NoiseMenu& m, int32 x, bool release = true) {
    const Rectangle r = m.Knob().Scrim().screenRect;
    b.MouseTo((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    b.MouseButton(true);
    b.Settle();
    b.MouseTo(x, NOISE_KNOB_Y);
    b.Step();
    if (release) {
        b.MouseButton(false);
        b.Settle();
    }
}

// How many pixels of the page in the rectangle have the colour.
int CountColour(BattleFixture& b, const Rectangle& r, uint8 colour) {
    const std::vector<uint8> page = b.Page();
    int n = 0;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) n += page[size_t(y) * 320 + x] == colour;
    return n;
}

int16 Volume(uint8 kind) { return NoiseMenu::CurrentVolume(kind); }

}  // namespace

// Sound and Music open their screens above the option panel, which stays;
// the knob stands at the volume of the opening on its track, the high end
// lit at 127.
TEST(VolumeScreen, TheOptionPanelOpensTheSoundAndTheMusicScreen) {
    VolumeBattle v;
    World& w = v.b->world();
    const int32 pauses = w.PauseCount();
    gSoundMgr->SetMidiVolume(100);
    struct Case {
        uint8 code;
        const char* title;
        int32 knobX;  // the knob's place: 120 + 78 x (volume x 100 / 127) / 100
    } cases[] = {{OPT_SOUND, "Sound Volume", 198}, {OPT_MUSIC, "Music Volume", 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        NoiseMenu* m = OpenVolumeScreen(*v.b, c.code);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Kind(), c.code);
        EXPECT_STREQ(m->Title(), c.title);
        EXPECT_STREQ(m->LowText(), "Low");
        EXPECT_STREQ(m->HighText(), "High");
        EXPECT_STREQ(AObject<VRH_Button>(m->DoneButton())->Label(1), "Done");
        EXPECT_STREQ(AObject<VRH_Button>(m->CancelButton())->Label(1), "Cancel");
        EXPECT_EQ(RectOf(m->DoneButton()).y1, 222);
        EXPECT_EQ(RectOf(m->CancelButton()).y1, 239);
        EXPECT_EQ(m->ModalMode(), CONTEXT_MODAL);
        EXPECT_EQ(m->VolumeAtOpening(), Volume(c.code));
        EXPECT_EQ(m->Knob().Scrim().x, c.knobX);
        EXPECT_EQ(m->Knob().Scrim().y, NOISE_KNOB_Y);
        EXPECT_EQ(m->Knob().HighLit(), c.code == OPT_SOUND);
        EXPECT_FALSE(m->Knob().LowLit());
        // The option panel waits beneath; the battle stays paused once.
        EXPECT_NE(AFindObject<OptionMenu>(grip(gContextMgr->Contexts().GetValue(2))), nullptr);
        EXPECT_EQ(w.PauseCount(), pauses + 1);
        PressKey(*v.b, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(FrontPopup<NoiseMenu>(), nullptr);
        ASSERT_NE(FrontPopup<OptionMenu>(), nullptr) << "Esc closes the volume screen only";
        FrontPopup<OptionMenu>()->Cleanup();
    }
    EXPECT_EQ(w.PauseCount(), pauses);

    // Over a running link game the screen takes no input away from the
    // battle, like the panel beneath it.
    gGlobals.gameMode = GM_LINK;
    NoiseMenu* m = new NoiseMenu;
    m->Setup(NOISE_SOUND);
    EXPECT_EQ(m->ModalMode(), 1);
    m->Cleanup();
    gGlobals.gameMode = GM_NONE;
}

// Dragging sets the screen's own volume at once and only that one; the end
// labels light (drawn in the lit colours) while the knob is at their end.
TEST(VolumeScreen, DraggingSetsTheVolumeLiveAndLightsTheEnds) {
    VolumeBattle v;
    for (uint8 kind : {NOISE_SOUND, NOISE_MUSIC}) {
        SCOPED_TRACE(int(kind));
        const uint8 other = kind == NOISE_SOUND ? NOISE_MUSIC : NOISE_SOUND;
        NoiseMenu* m = OpenVolumeScreen(*v.b, kind);
        ASSERT_NE(m, nullptr);
        const struct Step {
            int32 x;
            bool release;
            int16 level;
            bool low, high;
        } steps[] = {
            {120, false, 0, true, false},  // held at the left end: silent
            {159, false, 63, false, false},
            {160, true, 64, false, false},   // let go: the level of the knob's place
            {230, true, 127, false, true},   // the mouse kept on the track
            {121, true, 0, true, false},     // within 2 pixels of an end
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.x);
            DragKnob(*v.b, *m, s.x, s.release);
            EXPECT_EQ(m->Knob().Level(), s.level);
            EXPECT_EQ(Volume(kind), s.level);
            EXPECT_EQ(Volume(other), 127);
            EXPECT_EQ(m->Knob().LowLit(), s.low);
            EXPECT_EQ(m->Knob().HighLit(), s.high);
            v.b->Step();
            // A label is drawn again over itself on the screen, to the shadow
            // of its last letter: all lit (155 and 142) or all not (93, 90).
            for (bool high : {false, true}) {
                const Rectangle area = m->LabelArea(high);
                const bool lit = high ? s.high : s.low;
                for (uint8 colour : {155, 142}) EXPECT_EQ(CountColour(*v.b, area, colour) > 0, lit) << high;
                for (uint8 colour : {93, 90}) EXPECT_EQ(CountColour(*v.b, area, colour) > 0, !lit) << high;
            }
            if (!s.release) {
                v.b->MouseButton(false);
                v.b->Settle();
            }
        }
        EXPECT_FALSE(m->Knob().Dragging());
        ClickControl(*v.b, m->CancelButton());
        EXPECT_EQ(Volume(kind), 127) << "Cancel: the volume of the opening";
        FrontPopup<OptionMenu>()->Cleanup();
    }
}

// Done keeps the volume and writes its key, every other byte of the file as
// it was; the music screen writes the music volume and leaves the digital
// one alone (and the sound screen the other way round).
TEST(VolumeScreen, DoneWritesTheScreensKeyAndKeepsTheRestOfTheFile) {
    const std::string file =
        "; my settings\r\n"
        "DigiVolume   =   100   ; loud\n"
        "\n"
        "Other = x\n"
        "MidiVolume 90";
    struct Case {
        uint8 kind;
        SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: Done clicked
        std::string want;
        int16 digi, midi;
    } cases[] = {
        {NOISE_MUSIC, SDL_SCANCODE_UNKNOWN,
         "; my settings\r\nDigiVolume   =   100   ; loud\n\nOther = x\nMidiVolume 64", 100, 64},
        {NOISE_SOUND, SDL_SCANCODE_A, "; my settings\r\nDigiVolume   =   64   ; loud\n\nOther = x\nMidiVolume 90", 64,
         90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        VolumeBattle v(file);
        EXPECT_EQ(Volume(NOISE_SOUND), 100) << "read at the start";
        EXPECT_EQ(Volume(NOISE_MUSIC), 90);
        NoiseMenu* m = OpenVolumeScreen(*v.b, c.kind);
        ASSERT_NE(m, nullptr);
        DragKnob(*v.b, *m, 160);
        ASSERT_EQ(m->Knob().Level(), 64);
        EXPECT_EQ(v.File(), file) << "nothing is written before Done";
        if (c.key == SDL_SCANCODE_UNKNOWN)
            ClickControl(*v.b, m->DoneButton());
        else
            PressKey(*v.b, c.key);
        EXPECT_EQ(FrontPopup<NoiseMenu>(), nullptr);
        EXPECT_NE(FrontPopup<OptionMenu>(), nullptr);
        EXPECT_EQ(v.File(), c.want);
        EXPECT_EQ(Volume(NOISE_SOUND), c.digi);
        EXPECT_EQ(Volume(NOISE_MUSIC), c.midi);
        EXPECT_FALSE(fs::exists(v.data.path() / "sound.cfg.tmp"));
    }
}

// Cancel, C and Esc put the volume of the opening back, however far the knob
// went, and leave the file (or its absence) as it was.
TEST(VolumeScreen, CancelCAndEscRestoreTheVolumeAndTouchNoFile) {
    const std::string file = "DigiVolume\t=\t100\nMidiVolume\t=\t30\n";
    struct Case {
        std::string file;  // "" none
        uint8 kind;
        SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: Cancel clicked
        int16 opening;
    } cases[] = {
        {file, NOISE_SOUND, SDL_SCANCODE_UNKNOWN, 100},
        {file, NOISE_MUSIC, SDL_SCANCODE_C, 30},
        {"", NOISE_MUSIC, SDL_SCANCODE_ESCAPE, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " key " << int(c.key));
        VolumeBattle v(c.file);
        NoiseMenu* m = OpenVolumeScreen(*v.b, c.kind);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->VolumeAtOpening(), c.opening);
        DragKnob(*v.b, *m, 120);
        EXPECT_EQ(Volume(c.kind), 0);
        if (c.key == SDL_SCANCODE_UNKNOWN)
            ClickControl(*v.b, m->CancelButton());
        else
            PressKey(*v.b, c.key);
        EXPECT_EQ(FrontPopup<NoiseMenu>(), nullptr);
        EXPECT_NE(FrontPopup<OptionMenu>(), nullptr);
        EXPECT_EQ(Volume(c.kind), c.opening);
        EXPECT_EQ(v.File(), c.file.empty() ? std::nullopt : std::optional<std::string>(c.file));
    }
}

// Done never ends the program over the player's file: a missing one is made,
// one that cannot be written or read whole is left as it was and said so in
// the log, and the volume stays set for the rest of the run.
TEST(VolumeScreen, DoneMakesAMissingFileAndSurvivesOneThatCannotBeWritten) {
    const std::string old = "; mine\nDigiVolume = 10\n";
    const std::string binary("DigiVolume = 10\n\0\n", 18);
    struct Case {
        const char* what;
        std::string file;  // "" none
        void (*block)(const fs::path& dir);
        std::string want;  // the file afterwards
        const char* log;   // a piece of the log line, "" none
    } cases[] = {
        {"no file", "", [](const fs::path&) {}, "DigiVolume\t=\t64\n", ""},
        {"the temporary file cannot be made", old, [](const fs::path& d) { fs::create_directory(d / "sound.cfg.tmp"); },
         old, "sound.cfg cannot be written"},
        {"the disk is full", old, [](const fs::path&) { OsSetReplaceWriteLimitForTest(4); }, old,
         "sound.cfg cannot be written"},
        {"not a text file", binary, [](const fs::path&) {}, binary, "sound.cfg cannot be read whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VolumeBattle v(c.file);
        NoiseMenu* m = OpenVolumeScreen(*v.b, NOISE_SOUND);
        ASSERT_NE(m, nullptr);
        DragKnob(*v.b, *m, 160);
        c.block(v.data.path());
        testing::internal::CaptureStderr();
        ClickControl(*v.b, m->DoneButton());
        const std::string log = testing::internal::GetCapturedStderr();
        OsSetReplaceWriteLimitForTest(-1);
        EXPECT_EQ(FrontPopup<NoiseMenu>(), nullptr);
        EXPECT_EQ(v.File(), c.want);
        EXPECT_EQ(Volume(NOISE_SOUND), 64);
        if (*c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("sound.cfg"), std::string::npos) << log;
        v.b->Step(3);  // the game goes on
        EXPECT_EQ(Volume(NOISE_SOUND), 64);
    }
}

// ---------------------------------------------------------------------------
// What is heard

namespace {

// The frames of the disk audio driver's file, one channel (the sound plays in
// the centre: both channels carry the same).
std::vector<int> LeftChannel(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> out;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) out.push_back(int(int16(uint16(bytes[i] | (bytes[i + 1] << 8)))));
    return out;
}

size_t FramesIn(const fs::path& file) {
    std::error_code ec;
    const uintmax_t n = fs::file_size(file, ec);
    return ec ? 0 : size_t(n / 4);
}

// Waits (the device's own thread writes the file) until the file holds the
// frames; false when they never come.
bool WaitForFrames(const fs::path& file, size_t frames) {
    return WaitPatiently([&] { return FramesIn(file) >= frames; });
}

// The loudest frame of a stretch of the file.
int Peak(const std::vector<int>& frames, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to && i < frames.size(); ++i) peak = std::max(peak, std::abs(frames[i]));
    return peak;
}

// What the mixer makes of the sound's loudest sample at a digital volume:
// full voice volume (128), centre pan (gain 128), scaled by volume / 127.
int ExpectedPeak(const std::vector<int16>& samples, int volume) {
    const int32 mul = 128 * 128 * volume / 127;
    int peak = 0;
    for (int16 s : samples) peak = std::max(peak, std::abs((int32(s) * mul) >> 15));
    return peak;
}

}  // namespace

// The battle's looping hum as the audio device sends it out (SDL's disk
// driver writes every mixed buffer into a file): at full volume, then with
// the knob dragged to the middle, to the left end, and after Cancel.
TEST(VolumeHeard, TheKnobChangesWhatTheAudioDeviceSendsOut) {
    constexpr uint32 kHum = 7290;  // 1 s at 22050 Hz, looping
    const std::vector<int16> hum = BuilderSoundSamples(kHum);
    ASSERT_EQ(hum.size(), 22050u);
    ScratchDir dir;
    const fs::path file = dir.path() / "heard.raw";
    EnvGuard env;
    env.Set("SDL_AUDIODRIVER", std::string("disk"));
    env.Set("SDL_DISKAUDIOFILE", file.string());
    env.Set("SDL_DISKAUDIODELAY", std::string("1"));  // a buffer every millisecond
    AudioClose();  // the battle opens the device afresh on the disk driver

    // Each stretch: what was in the file when the knob moved, and the end of
    // two whole loops of the hum after it. A stretch is measured from 16
    // buffers after its start, past whatever was mixed before the move but
    // written after it.
    struct Stretch {
        const char* what;
        int volume;
        size_t start = 0, end = 0;
    } stretches[] = {{"full", 127}, {"the middle", 63}, {"the left end", 0}, {"Cancel", 127}};
    const size_t loop = hum.size();
    size_t skip = 0;
    {
        VolumeBattle v;
        skip = size_t(16 * AudioDeviceFrames());
        NoiseMenu* m = OpenVolumeScreen(*v.b, OPT_SOUND);
        ASSERT_NE(m, nullptr);
        TSound sound;
        sound.Play(kHum, 127, 0x8000, NULL_GRIP, 0);
        ASSERT_TRUE(sound.IsPlaying());
        for (Stretch& s : stretches) {
            SCOPED_TRACE(s.what);
            if (s.volume == 63) DragKnob(*v.b, *m, 159);
            if (s.volume == 0) DragKnob(*v.b, *m, 120);
            if (s.what == std::string("Cancel")) ClickControl(*v.b, m->CancelButton());
            EXPECT_EQ(Volume(NOISE_SOUND), s.volume);
            s.start = FramesIn(file);
            ASSERT_TRUE(WaitForFrames(file, s.start + skip + 2 * loop));
            s.end = FramesIn(file);
        }
        sound.Stop();
    }
    AudioClose();  // the file is complete once the device is closed
    const std::vector<int> frames = LeftChannel(file);
    ASSERT_GE(frames.size(), stretches[3].end);
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(Peak(frames, s.start + skip, s.end), ExpectedPeak(hum, s.volume));
    }
    EXPECT_GT(ExpectedPeak(hum, 63), 0);
}
