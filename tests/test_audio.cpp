// The sample voices and the mixer, driven by calling AudioMix on buffers
// directly while the (dummy) device is paused, so no callback runs beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio_linux.hpp"

namespace {

struct Frame {
    int left, right;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "(" << f.left << ", " << f.right << ")";
}

// A malloc'd sample buffer, as the sound manager hands them over.
int16* Samples(std::initializer_list<int> values) {
    int16* p = static_cast<int16*>(std::malloc(values.size() * sizeof(int16)));
    int i = 0;
    for (int v : values) p[i++] = int16(v);
    return p;
}

int16* Constant(int count, int value) {
    int16* p = static_cast<int16*>(std::malloc(size_t(count) * sizeof(int16)));
    for (int i = 0; i < count; ++i) p[i] = int16(value);
    return p;
}

std::vector<Frame> Decode(const std::vector<uint8>& bytes, int frames) {
    std::vector<Frame> out;
    for (int f = 0; f < frames; ++f) {
        auto at = [&](int i) { return int(int16(uint16(bytes[i] | (bytes[i + 1] << 8)))); };
        out.push_back({at(4 * f), at(4 * f + 2)});
    }
    return out;
}

std::vector<Frame> Mix(int frames) {
    std::vector<uint8> buf(size_t(frames) * 4, 0xAB);
    AudioMix(nullptr, buf.data(), int(buf.size()));
    return Decode(buf, frames);
}

std::vector<Frame> Lefts(std::initializer_list<int> lefts) {
    std::vector<Frame> out;
    for (int l : lefts) out.push_back({l, 0});
    return out;
}

// Distinct sound objects to own voices.
int gOwnerTags[20];
void* Owner(int i) { return &gOwnerTags[i]; }

class Mixer : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(AudioOpen(), 1);
        AudioSetDevicePaused(true);
        ASSERT_EQ(AudioDeviceRate(), 22050);
        ASSERT_EQ(AudioDeviceFrames(), 1024);
    }
    void TearDown() override { AudioClose(); }
};

TEST_F(Mixer, OpenTwiceKeepsTheDevice) {
    EXPECT_EQ(AudioOpen(), 1);
    AudioPlaySample(Owner(0), Samples({100}), 1, 22050, 127, 0, 1);
    EXPECT_EQ(AudioIsPlaying(Owner(0)), 1);
}

struct LevelCase {
    int sample, volume, pan;
    Frame expected;
};

TEST_F(Mixer, VolumeAndPanGiveExactLevels) {
    const LevelCase cases[] = {
        {32767, 127, 0, {32767, 0}},          // full level, full left
        {32767, 127, 0x8000, {16383, 16383}}, // centre: half on each side
        {-32768, 127, 0x8000, {-16384, -16384}},
        {32767, 127, 0xFFFF, {127, 32639}},   // full right still leaks gain 1 left
        {10000, 127, 0x7FFF, {5039, 4960}},   // right gain 127, left 129
        {1000, 63, 0xFFFF, {1, 498}},
        {-1, 0, 0, {-1, 0}},                  // shifts are arithmetic
        {32767, 200, 0, {32767, 0}},          // volume above 127 is 127
        {32767, -3, 0, {255, 0}},             // volume below 0 is 0 (voice volume 1)
        {32767, 127, -5, {32767, 0}},         // pan below 0 is full left
        {32767, 127, 0x10000, {127, 32639}},  // pan above 0xFFFF is full right
        {32767, 127, 0x123456, {127, 32639}},
    };
    for (const auto& c : cases) {
        AudioPlaySample(Owner(0), Constant(4, c.sample), 4, 22050, c.volume, c.pan, -1);
        EXPECT_EQ(Mix(1)[0], c.expected)
            << "sample " << c.sample << " volume " << c.volume << " pan " << c.pan;
    }
}

// The master volume scales every voice from the next buffer on, playing ones
// included, and leaves the movie streams alone; closing the device puts it
// back to 127.
TEST_F(Mixer, MasterVolumeScalesEveryPlayingVoice) {
    AudioPlaySample(Owner(0), Constant(4, 32767), 4, 22050, 127, 0, -1);
    AudioPlaySample(Owner(1), Constant(4, 1000), 4, 22050, 127, 0xFFFF, -1);
    // Voice 0 full left at full level, voice 1 full right (left gain 1):
    // each level is the voice's own times master / 127, truncated.
    struct MasterCase {
        int master, stored;
        Frame expected;
    };
    const MasterCase cases[] = {
        {127, 127, {32767, 996}},  // 32767 + 3, clamped to 16 bits
        {64, 64, {16513, 501}},    // 16512 + 1, and 16448 x 1000 >> 15
        {1, 1, {257, 7}},
        {0, 0, {0, 0}},            // silent, not a voice volume of 1
        {-5, 0, {0, 0}},
        {500, 127, {32767, 996}},
    };
    for (const MasterCase& c : cases) {
        SCOPED_TRACE(c.master);
        AudioSetSampleMasterVolume(c.master);
        EXPECT_EQ(AudioSampleMasterVolume(), c.stored);
        EXPECT_EQ(Mix(1)[0], c.expected);
    }
    AudioSetSampleMasterVolume(10);
    AudioClose();
    EXPECT_EQ(AudioSampleMasterVolume(), 127);
    ASSERT_EQ(AudioOpen(), 1);
    AudioSetDevicePaused(true);
}

TEST_F(Mixer, RateSetsTheStepWithoutInterpolation) {
    struct RateCase {
        int rate;
        std::vector<Frame> expected;
    };
    const RateCase cases[] = {
        {11025, Lefts({100, 100, 200, 200, 300, 300, 400, 400})},  // step 0x8000
        {22050, Lefts({100, 200, 300, 400, 500, 600, 0, 0})},
        {44100, Lefts({100, 300, 500, 0, 0, 0, 0, 0})},            // step 0x20000
        {16000, Lefts({100, 100, 200, 300, 300, 400, 500, 600})},  // step 47554, truncated
        {1, Lefts({100, 100, 100, 100, 100, 100, 100, 100})},      // step 2: the first sample holds
    };
    for (const auto& c : cases) {
        AudioPlaySample(Owner(0), Samples({100, 200, 300, 400, 500, 600}), 6, c.rate, 127, 0, 1);
        EXPECT_EQ(Mix(8), c.expected) << "rate " << c.rate;
    }
}

TEST_F(Mixer, ClampsAtTheSixteenBitLimits) {
    struct ClampCase {
        int a, b, pan;
        Frame expected;
    };
    const ClampCase cases[] = {
        {32767, 32767, 0, {32767, 0}},
        {-32768, -32768, 0, {-32768, 0}},
        {-32768, -32768, 0xFFFF, {-256, -32768}},
        {32767, -32768, 0, {-1, 0}},          // opposite signs cancel, no clamp
        {30000, 2767, 0, {32767, 0}},         // exactly at the limit
        {30000, 2768, 0, {32767, 0}},
    };
    for (const auto& c : cases) {
        AudioPlaySample(Owner(0), Constant(2, c.a), 2, 22050, 127, c.pan, -1);
        AudioPlaySample(Owner(1), Constant(2, c.b), 2, 22050, 127, c.pan, -1);
        EXPECT_EQ(Mix(1)[0], c.expected) << c.a << " + " << c.b << " pan " << c.pan;
    }
}

TEST_F(Mixer, LongBuffersAreMixedInChunksWithoutASeam) {
    constexpr int N = 1500;  // crosses two 512-frame chunk boundaries
    int16* ramp = static_cast<int16*>(std::malloc(N * sizeof(int16)));
    for (int i = 0; i < N; ++i) ramp[i] = int16(i * 20 - 15000);
    AudioPlaySample(Owner(0), ramp, N, 22050, 127, 0, 1);
    auto out = Mix(N + 2);
    for (int i = 0; i < N; ++i) ASSERT_EQ(out[i], (Frame{i * 20 - 15000, 0})) << "frame " << i;
    EXPECT_EQ(out[N], (Frame{0, 0}));
    EXPECT_EQ(AudioPollFinished(), Owner(0));
}

TEST_F(Mixer, PartialFramesAndTinyBuffers) {
    AudioPlaySample(Owner(0), Constant(8, 1000), 8, 22050, 127, 0, -1);
    std::vector<uint8> buf(7, 0xAB);
    AudioMix(nullptr, buf.data(), 7);  // one frame; the last 3 bytes are not touched
    EXPECT_EQ(Decode(buf, 1)[0], (Frame{1000, 0}));
    EXPECT_EQ(buf[4], 0xAB);
    std::vector<uint8> tiny(3, 0xAB);
    AudioMix(nullptr, tiny.data(), 3);
    EXPECT_EQ(tiny, std::vector<uint8>(3, 0xAB));
}

TEST_F(Mixer, LoopCountsAndFinishedReports) {
    struct LoopCase {
        int loops;
        std::vector<Frame> expected;
        bool endsByItself;
    };
    const LoopCase cases[] = {
        {0, Lefts({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        {1, Lefts({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        {2, Lefts({1, 2, 3, 1, 2, 3, 0, 0, 0, 0, 0}), true},
        {3, Lefts({1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0}), true},
        {-1, Lefts({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2}), false},
    };
    for (const auto& c : cases) {
        AudioPlaySample(Owner(0), Samples({1, 2, 3}), 3, 22050, 127, 0, c.loops);
        EXPECT_EQ(Mix(11), c.expected) << "loops " << c.loops;
        if (c.endsByItself) {
            EXPECT_EQ(AudioIsPlaying(Owner(0)), 0) << "loops " << c.loops;
            EXPECT_EQ(AudioPollFinished(), Owner(0)) << "loops " << c.loops;
        } else {
            EXPECT_EQ(AudioIsPlaying(Owner(0)), 1);
            EXPECT_EQ(Mix(300).back(), (Frame{2, 0}));  // frame 310: still looping
            AudioStopSample(Owner(0));
            EXPECT_EQ(AudioIsPlaying(Owner(0)), 0);
            EXPECT_EQ(Mix(1)[0], (Frame{0, 0}));
        }
        EXPECT_EQ(AudioPollFinished(), nullptr) << "one report per ending, none when stopped";
    }
}

TEST_F(Mixer, VoiceEndsAtTheFrameAfterItsLastSample) {
    AudioPlaySample(Owner(0), Samples({7, 8}), 2, 22050, 127, 0, 1);
    EXPECT_EQ(Mix(2), Lefts({7, 8}));
    EXPECT_EQ(AudioIsPlaying(Owner(0)), 1);
    EXPECT_EQ(AudioPollFinished(), nullptr);
    EXPECT_EQ(Mix(1), Lefts({0}));
    EXPECT_EQ(AudioPollFinished(), Owner(0));
}

TEST_F(Mixer, ReplacingAPlayingSampleGivesNoFinishedReport) {
    AudioPlaySample(Owner(0), Constant(100, 500), 100, 22050, 127, 0, -1);
    AudioPlaySample(Owner(1), Constant(100, 1), 100, 22050, 127, 0, -1);
    EXPECT_EQ(Mix(2), Lefts({501, 501}));
    AudioPlaySample(Owner(0), Samples({40, 50}), 2, 22050, 127, 0, 1);
    EXPECT_EQ(Mix(3), Lefts({41, 51, 1}));  // the new sample from its start, the old one gone
    EXPECT_EQ(AudioPollFinished(), Owner(0));
    EXPECT_EQ(AudioPollFinished(), nullptr);
}

TEST_F(Mixer, QueuedFollowUpPlaysOnTheOwnersVoiceWhenAllOthersAreBusy) {
    // Eleven owners keep voices busy with silence; owner 0 plays, ends, and
    // its follow-up (what the sound manager starts after the poll) still
    // finds a voice: the one the owner already has.
    for (int i = 1; i < AUDIO_VOICES; ++i)
        AudioPlaySample(Owner(i), Constant(16, 0), 16, 22050, 127, 0, -1);
    AudioPlaySample(Owner(0), Samples({10, 20}), 2, 22050, 127, 0, 1);
    EXPECT_EQ(Mix(3), Lefts({10, 20, 0}));
    ASSERT_EQ(AudioPollFinished(), Owner(0));
    EXPECT_EQ(AudioPollFinished(), nullptr);

    AudioPlaySample(Owner(0), Samples({30}), 1, 22050, 127, 0, 2);
    EXPECT_EQ(AudioIsPlaying(Owner(0)), 1);
    EXPECT_EQ(Mix(3), Lefts({30, 30, 0}));
    ASSERT_EQ(AudioPollFinished(), Owner(0));

    AudioPlaySample(Owner(0), Samples({-5, -6}), 2, 11025, 127, 0, 1);
    EXPECT_EQ(Mix(5), Lefts({-5, -5, -6, -6, 0}));
    EXPECT_EQ(AudioPollFinished(), Owner(0));
    EXPECT_EQ(AudioPollFinished(), nullptr);
}

TEST_F(Mixer, ThirteenthSampleIsRefused) {
    for (int i = 0; i < AUDIO_VOICES; ++i)
        AudioPlaySample(Owner(i), Constant(16, 100), 16, 22050, 127, 0, -1);
    testing::internal::CaptureStderr();
    AudioPlaySample(Owner(12), Constant(16, 30000), 16, 22050, 127, 0, -1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "audio: no free voice for sample\n");
    EXPECT_EQ(AudioIsPlaying(Owner(12)), 0);
    EXPECT_EQ(Mix(1)[0], (Frame{1200, 0}));  // the twelve, nothing more

    // With every voice busy, an owner that plays again still gets its own.
    testing::internal::CaptureStderr();
    AudioPlaySample(Owner(3), Constant(16, 400), 16, 22050, 127, 0, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Mix(1)[0], (Frame{1500, 0}));

    // Once one of them stops, a new owner gets its voice.
    AudioStopSample(Owner(5));
    AudioPlaySample(Owner(12), Constant(16, 1000), 16, 22050, 127, 0, -1);
    EXPECT_EQ(AudioIsPlaying(Owner(12)), 1);
    EXPECT_EQ(Mix(1)[0], (Frame{2400, 0}));
}

TEST_F(Mixer, NewOwnerDoesNotTakeAVoiceWithAnUnreportedEnding) {
    AudioPlaySample(Owner(0), Samples({1}), 1, 22050, 127, 0, 1);
    Mix(2);  // owner 0 has ended, not yet polled
    AudioPlaySample(Owner(1), Samples({2}), 1, 22050, 127, 0, -1);
    EXPECT_EQ(AudioPollFinished(), Owner(0));
    EXPECT_EQ(AudioIsPlaying(Owner(1)), 1);
}

TEST_F(Mixer, RefusedArgumentsPlayNothing) {
    AudioPlaySample(Owner(0), nullptr, 4, 22050, 127, 0, 1);
    AudioPlaySample(Owner(1), Constant(4, 100), 0, 22050, 127, 0, 1);
    AudioPlaySample(Owner(2), Constant(4, 100), -4, 22050, 127, 0, 1);
    AudioPlaySample(Owner(3), Constant(4, 100), 4, 0, 127, 0, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(AudioIsPlaying(Owner(i)), 0) << i;
    EXPECT_EQ(Mix(1)[0], (Frame{0, 0}));
}

TEST(MixerClosed, VoiceCallsDoNothingWithoutADevice) {
    AudioPlaySample(Owner(0), Constant(4, 100), 4, 22050, 127, 0, 1);  // freed, not played
    EXPECT_EQ(AudioIsPlaying(Owner(0)), 0);
    EXPECT_EQ(AudioPollFinished(), nullptr);
    AudioStopSample(Owner(0));
    AudioClose();  // closing a closed device is harmless
    EXPECT_EQ(Mix(2), Lefts({0, 0}));
}

TEST(MixerClosed, AudioThatCannotStartLeavesTheGameSilent) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioOpen(), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("audio: SDL init failed: ", 0), 0u) << log;

    // The device itself failing: the disk driver cannot create its file.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-dir/out.raw", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioOpen(), 0);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("audio: SDL_OpenAudioDevice failed: "), std::string::npos) << log;

    AudioPlaySample(Owner(0), Constant(4, 100), 4, 22050, 127, 0, 1);
    EXPECT_EQ(AudioIsPlaying(Owner(0)), 0);
    AudioOpenStream(0, 22050, 2, 16);
    AudioClose();

    setenv("SDL_AUDIODRIVER", "dummy", 1);  // and a later start works
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_EQ(AudioOpen(), 1);
    AudioClose();
}

// Movie streams. A 16-bit stereo stream at the device rate is passed through
// by SDL unchanged, so its output is exact.
class Streams : public Mixer {
protected:
    static constexpr int PRIME = 2 * AUDIO_WANT_FRAMES + 1;  // frames of silence ahead

    static void Feed(int track, std::initializer_list<Frame> frames) {
        std::vector<int16> data;
        for (const Frame& f : frames) {
            data.push_back(int16(f.left));
            data.push_back(int16(f.right));
        }
        AudioFeedStream(track, data.data(), int(data.size() * sizeof(int16)));
    }
    static void FeedConstant(int track, int frames, int value) {
        std::vector<int16> data(size_t(frames) * 2, int16(value));
        AudioFeedStream(track, data.data(), int(data.size() * sizeof(int16)));
    }
    static void SkipPrimer() {
        auto out = Mix(PRIME);
        for (int i = 0; i < PRIME; ++i) ASSERT_EQ(out[i], (Frame{0, 0})) << "frame " << i;
    }
};

TEST_F(Streams, StereoStreamPassesThroughAfterTheSilencePrimer) {
    AudioOpenStream(0, 22050, 2, 16);
    Feed(0, {{1, -1}, {32767, -32768}, {-2, 3}});
    auto out = Mix(PRIME + 4);
    for (int i = 0; i < PRIME; ++i) ASSERT_EQ(out[i], (Frame{0, 0})) << "frame " << i;
    EXPECT_EQ(out[PRIME], (Frame{1, -1}));
    EXPECT_EQ(out[PRIME + 1], (Frame{32767, -32768}));
    EXPECT_EQ(out[PRIME + 2], (Frame{-2, 3}));
    EXPECT_EQ(out[PRIME + 3], (Frame{0, 0}));  // drained
}

TEST_F(Streams, EightBitPrimerIsSilence) {
    AudioOpenStream(1, 22050, 2, 8);
    std::vector<uint8> data = {0x80, 0x80, 0x00, 0x00};
    AudioFeedStream(1, data.data(), int(data.size()));
    auto out = Mix(PRIME + 2);
    for (int i = 0; i < PRIME + 1; ++i) ASSERT_EQ(out[i], (Frame{0, 0})) << "frame " << i;
    EXPECT_EQ(out[PRIME + 1], (Frame{-32768, -32768}));
}

TEST_F(Streams, StereoVolumeAndPan) {
    struct StreamCase {
        int volume, pan;
        Frame in, expected;
    };
    const StreamCase cases[] = {
        {0xFFFF, 0x8000, {1001, -1001}, {1001, -1001}},
        {0x8000, 0x8000, {1001, -1001}, {500, -501}},  // factor 128
        {0xFFFF, 0, {1000, 1000}, {1000, 0}},
        {0xFFFF, 0x4000, {1000, 1000}, {1000, 500}},   // right gain 128
        {0xFFFF, 0xC000, {1000, 1000}, {496, 1000}},   // left gain 127
        {0xFFFF, 0xFFFF, {1000, 1000}, {0, 1000}},
        {-1, 0x8000, {1000, 1000}, {0, 0}},            // volume clamped to 0
        {70000, -9, {1000, 1000}, {1000, 0}},          // volume to 0xFFFF, pan to 0
        {0xFFFF, 0x20000, {1000, 1000}, {0, 1000}},    // pan to 0xFFFF
        {0x100, 0x8000, {30000, 30000}, {117, 117}},   // factor 1
        {0xFF, 0x8000, {30000, 30000}, {0, 0}},        // factor 0
    };
    AudioOpenStream(0, 22050, 2, 16);
    SkipPrimer();
    for (const auto& c : cases) {
        AudioSetStreamVolumePan(0, c.volume, c.pan);
        Feed(0, {c.in});
        EXPECT_EQ(Mix(1)[0], c.expected) << "volume " << c.volume << " pan " << c.pan;
    }
}

TEST_F(Streams, MonoStreamIsHalfLevelAtTheCentre) {
    // SDL doubles a mono source into both channels (through float, so a
    // value may come back one step smaller); the mixer then pans it.
    struct MonoCase {
        int pan, in;
        Frame expected;
    };
    const MonoCase cases[] = {
        {0x8000, 12346, {6173, 6173}},
        {0x8000, -32768, {-16384, -16384}},
        {0, 12346, {12346, 0}},
        {0xFFFF, 12346, {48, 12297}},  // right gain 255, left 1
    };
    AudioOpenStream(2, 22050, 1, 16);
    SkipPrimer();
    for (const auto& c : cases) {
        AudioSetStreamVolumePan(2, 0xFFFF, c.pan);
        int16 s = int16(c.in);
        AudioFeedStream(2, &s, 2);
        Frame got = Mix(1)[0];
        EXPECT_NEAR(got.left, c.expected.left, 1) << "pan " << c.pan << " in " << c.in;
        EXPECT_NEAR(got.right, c.expected.right, 1) << "pan " << c.pan << " in " << c.in;
    }
}

TEST_F(Streams, VoicesAndStreamsSumAndClamp) {
    AudioOpenStream(0, 22050, 2, 16);
    AudioOpenStream(6, 22050, 2, 16);
    SkipPrimer();
    Feed(0, {{20000, -20000}, {5, 6}});
    Feed(6, {{20000, -20000}, {10, 20}});
    AudioPlaySample(Owner(0), Samples({100, 100}), 2, 22050, 127, 0x8000, 1);
    EXPECT_EQ(Mix(3), (std::vector<Frame>{{32767, -32768}, {65, 76}, {0, 0}}));
}

TEST_F(Streams, MutedStreamsAreDrained) {
    AudioOpenStream(0, 22050, 2, 16);
    FeedConstant(0, 100, 1234);
    AudioSetStreamMute(true);
    auto muted = Mix(PRIME + 100);
    for (const Frame& f : muted) ASSERT_EQ(f, (Frame{0, 0}));
    AudioSetStreamMute(false);
    EXPECT_EQ(Mix(1)[0], (Frame{0, 0}));  // nothing stale left to play
    Feed(0, {{7, 8}});
    EXPECT_EQ(Mix(1)[0], (Frame{7, 8}));
}

TEST_F(Streams, ClearDropsQueuedAudio) {
    AudioOpenStream(0, 22050, 2, 16);
    AudioOpenStream(3, 22050, 2, 16);
    FeedConstant(0, 50, 99);
    FeedConstant(3, 50, 99);
    AudioClearStreams();
    Feed(0, {{1, 2}});
    Feed(3, {{10, 20}});
    EXPECT_EQ(Mix(2), (std::vector<Frame>{{11, 22}, {0, 0}}));
}

TEST_F(Streams, OverfullStreamIsEmptiedBeforeNewData) {
    AudioOpenStream(0, 22050, 2, 16);
    FeedConstant(0, 22050 * 4, 99);  // primer + 4 s: just over the limit
    Feed(0, {{3, 4}});
    EXPECT_EQ(Mix(2), (std::vector<Frame>{{3, 4}, {0, 0}}));

    AudioOpenStream(0, 22050, 2, 16);
    FeedConstant(0, 22050 * 4 - PRIME, 99);  // exactly 4 s queued: kept
    Feed(0, {{3, 4}});
    auto out = Mix(22050 * 4 + 1);
    EXPECT_EQ(out[PRIME], (Frame{99, 99}));
    EXPECT_EQ(out[22050 * 4 - 1], (Frame{99, 99}));
    EXPECT_EQ(out[22050 * 4], (Frame{3, 4}));
}

TEST_F(Streams, VolumeAndPanOutliveReopeningAndStopRestoresDefaults) {
    AudioSetStreamVolumePan(0, 0x8000, 0x8000);
    AudioOpenStream(0, 22050, 2, 16);
    SkipPrimer();
    Feed(0, {{1000, 1000}});
    EXPECT_EQ(Mix(1)[0], (Frame{500, 500}));

    AudioSetStreamMute(true);
    AudioStopStreams();
    Feed(0, {{1000, 1000}});  // no stream any more
    EXPECT_EQ(Mix(1)[0], (Frame{0, 0}));
    AudioOpenStream(0, 22050, 2, 16);
    SkipPrimer();
    Feed(0, {{1000, 1000}});
    EXPECT_EQ(Mix(1)[0], (Frame{1000, 1000}));  // full volume, centre, unmuted

    AudioSetStreamVolumePan(0, 0, 0);
    AudioSetStreamMute(true);
    AudioStopAll();
    AudioOpenStream(0, 22050, 2, 16);
    SkipPrimer();
    Feed(0, {{1000, 1000}});
    EXPECT_EQ(Mix(1)[0], (Frame{1000, 1000}));
}

TEST_F(Streams, StopAllLeavesTheVoices) {
    AudioPlaySample(Owner(0), Constant(8, 100), 8, 22050, 127, 0, -1);
    AudioOpenStream(0, 22050, 2, 16);
    AudioStopAll();
    EXPECT_EQ(AudioIsPlaying(Owner(0)), 1);
    EXPECT_EQ(Mix(1)[0], (Frame{100, 0}));
}

TEST_F(Streams, BadStreamArgumentsAreIgnored) {
    struct OpenCase {
        int track, rate, channels, bits;
    };
    const OpenCase bad[] = {
        {-1, 22050, 2, 16}, {7, 22050, 2, 16},     {0, 999, 2, 16}, {0, 192001, 2, 16},
        {0, 0, 2, 16},      {0, 22050, 0, 16},     {0, 22050, 3, 16}, {0, 22050, 2, 12},
        {0, 22050, 2, 0},   {0, -22050, 2, 16},
    };
    for (const auto& c : bad) {
        AudioOpenStream(c.track, c.rate, c.channels, c.bits);
        FeedConstant(0, 4, 1000);
        auto out = Mix(PRIME + 4);
        EXPECT_EQ(out.back(), (Frame{0, 0}))
            << "track " << c.track << " rate " << c.rate << " channels " << c.channels
            << " bits " << c.bits;
    }
    // Out-of-range tracks elsewhere touch nothing.
    int16 d[4] = {1, 1, 1, 1};
    AudioFeedStream(-1, d, 8);
    AudioFeedStream(7, d, 8);
    AudioSetStreamVolumePan(-1, 0, 0);
    AudioSetStreamVolumePan(7, 0, 0);
    EXPECT_EQ(Mix(PRIME + 4).back(), (Frame{0, 0}));
}

int LoudFrames(const std::vector<Frame>& out, int level) {
    int n = 0;
    for (const Frame& f : out)
        if (f.left > level && f.right > level) ++n;
    return n;
}

// SDL's resampler holds back the newest input until more arrives; a stretch
// of silence behind the loud part pushes all of it out.
TEST_F(Streams, ResampledStreamsPlayAtTheDeviceRate) {
    struct RateCase {
        int rate, loud, silent;
    };
    const RateCase cases[] = {
        {11025, 2205, 2000},    // 0.2 s
        {1000, 200, 1000},      // the lowest rate
        {192000, 38400, 10000}, // the highest
    };
    for (const auto& c : cases) {
        AudioOpenStream(4, c.rate, 2, 16);
        FeedConstant(4, c.loud, 8000);
        FeedConstant(4, c.silent, 0);
        EXPECT_NEAR(LoudFrames(Mix(30000), 7000), 4410, 30) << "rate " << c.rate;
    }
    int16 d[2] = {8000, 8000};
    AudioFeedStream(4, d, 0);        // zero bytes: ignored
    AudioFeedStream(4, nullptr, 4);  // no data: ignored
    FeedConstant(4, 10000, 0);
    EXPECT_EQ(LoudFrames(Mix(30000), 0), 0);
}

}  // namespace

namespace {

// A process that exits with the device running frees the voices and streams
// on its way out without crashing or hanging on the audio thread.
TEST(AudioExit, ReleaseAtExitWithTheDeviceRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            if (AudioOpen() != 1) std::exit(3);
            AudioPlaySample(Owner(0), Constant(50000, 100), 50000, 22050, 127, 0, -1);
            AudioOpenStream(0, 44100, 1, 8);
            std::vector<uint8> d(4000, 0x90);
            AudioFeedStream(0, d.data(), int(d.size()));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
