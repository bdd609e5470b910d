// The sound manager on the dummy audio driver: the builder's WAVE sounds
// played through TSound, the mixer driven by hand on a paused device, end
// notices delivered by the event manager, queues, loops and stops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "BYTES.HPP"
#include "EVENTMGR.HPP"
#include "RESMGR.HPP"
#include "SOUNDMGR.HPP"
#include "audio_linux.hpp"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "mkdata_sounds.hpp"
#include "res_fixture.hpp"

namespace {

// Records the notices it is sent.
class Listener : public Object {
public:
    struct Notice {
        int type;
        grip source;
        int value;
    };
    std::vector<Notice> got;
    int HandleMsg(Message& m) override {
        if (m.msgClass == MSG_NOTICE) got.push_back({m.type & 0xFF, m.Source(), m.NoticeValue()});
        return 1;
    }
};

struct Frame {
    int left, right;
};

// n frames out of the mixer.
std::vector<Frame> Mix(int frames) {
    std::vector<uint8> buf(size_t(frames) * 4);
    AudioMix(nullptr, buf.data(), int(buf.size()));
    std::vector<Frame> out;
    ByteReader in(buf);
    for (int i = 0; i < frames; ++i) {
        const int l = in.i16();
        const int r = in.i16();
        out.push_back({l, r});
    }
    return out;
}

// The first channel of a builder sound, as 16-bit samples.
std::vector<int16> Samples(uint32 number) { return vrhtest::BuilderSoundSamples(number); }

// The tests' environment asks for SDL's dummy drivers; make sure of the
// audio one here too, so no real device is ever opened.
void DummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

class SoundTest : public testing::Test {
protected:
    void SetUp() override {
        DummyAudio();
        cwd_ = std::make_unique<vrhtest::CwdGuard>(VRH_TEST_DATA_DIR);
        res_ = std::make_unique<vrhtest::ResMgrHolder>();
        events_ = new (NewSystem) EventMgr(64, 64);
        sounds_ = new (NewSystem) SoundMgr;
        ASSERT_EQ(gSoundMgr, sounds_);
        ASSERT_EQ(sounds_->Init("sound.cfg"), 6);
        AudioSetDevicePaused(true);
        listener_ = new Listener;
    }
    void TearDown() override {
        delete listener_;
        SoundMgr::Shutdown();
        delete sounds_;
        delete events_;
        res_.reset();
        cwd_.reset();
    }
    // Mixes until the sound's voice has ended (or the limit), polling and
    // delivering notices after every buffer; the frames mixed.
    int RunUntilQuiet(TSound& s, int limitFrames) {
        int mixed = 0;
        while (mixed < limitFrames && (s.IsPlaying() || s.QueueLength() > 0)) {
            Mix(1024);
            mixed += 1024;
            sounds_->Poll();
            events_->Process();
        }
        return mixed;
    }

    std::unique_ptr<vrhtest::CwdGuard> cwd_;
    std::unique_ptr<vrhtest::ResMgrHolder> res_;
    EventMgr* events_ = nullptr;
    SoundMgr* sounds_ = nullptr;
    Listener* listener_ = nullptr;
};

TEST_F(SoundTest, InitOpensTheDeviceAndKeepsTheVolumes) {
    EXPECT_EQ(sounds_->DeviceOpen(), 1u);
    EXPECT_EQ(sounds_->VoiceCount(), 6u);
    EXPECT_EQ(sounds_->GetDigiVolume(), 127);
    EXPECT_EQ(sounds_->GetMidiVolume(), 127);
    EXPECT_EQ(sounds_->SetDigiVolume(90), 90);
    EXPECT_EQ(sounds_->SetDigiVolume(0x8000 | 90), 0);
    EXPECT_EQ(sounds_->GetDigiVolume(), 0);
    EXPECT_EQ(sounds_->SetMidiVolume(0x8000 | 5), 0);
    EXPECT_EQ(sounds_->SetMidiVolume(64), 64);
    EXPECT_EQ(sounds_->NumberDigiPlaying(), 0);
    EXPECT_EQ(sounds_->OldestDigiPlaying(), 0);
    EXPECT_EQ(sounds_->NextOldestDigiPlaying(), 0);
}

TEST_F(SoundTest, EachFormOfTheBuildersSoundsReachesTheMixerAsItsFirstChannel) {
    // Volume 127 at full left: the mixer's left channel carries the samples
    // unchanged (a sample of 11025 Hz twice on the 22050 Hz device).
    struct Case {
        uint32 number;
        int repeat;
    } cases[] = {{7268, 2}, {7226, 1}, {7322, 1}, {7218, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const std::vector<int16> want = Samples(c.number);
        TSound s;
        s.Play(c.number, 127, 0, NULL_GRIP, 1);
        ASSERT_EQ(s.IsPlaying(), 1);
        const std::vector<Frame> got = Mix(2000);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(got[size_t(i)].left, want[size_t(i / c.repeat)]) << "frame " << i;
            ASSERT_EQ(got[size_t(i)].right, 0) << "frame " << i;
        }
        s.Stop();
    }
}

TEST_F(SoundTest, VolumeIsLimitedTo127AndPanIsPassedOn) {
    const std::vector<int16> want = Samples(7226);
    TSound s;
    s.Play(7226, 200, 0x8000, NULL_GRIP, 1);
    EXPECT_EQ(s.Volume(), 127);
    EXPECT_EQ(s.PeakVolume(), 127);
    EXPECT_EQ(s.Pan(), 0x8000u);
    // At the centre each side gets half.
    const std::vector<Frame> got = Mix(500);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(got[size_t(i)].left, (want[size_t(i)] * 128 * 128) >> 15);
        ASSERT_EQ(got[size_t(i)].right, (want[size_t(i)] * 128 * 128) >> 15);
    }
}

TEST_F(SoundTest, AMissingSoundPlaysNothingAndSaysNothing) {
    TSound s;
    s.Play(4242, 100, 0x8000, listener_->OwnGrip(), 1);
    EXPECT_EQ(s.IsPlaying(), 0);
    EXPECT_EQ(s.Owner(), listener_->OwnGrip());
    sounds_->Poll();
    events_->Process();
    EXPECT_TRUE(listener_->got.empty());
}

TEST_F(SoundTest, AnEndedSoundTellsItsOwnerOnce) {
    TSound s;
    s.Play(7268, 100, 0x8000, listener_->OwnGrip(), 1);
    s.SetSourceWord(77);  // Play cleared it; the notice carries what it is at the end
    const int frames = RunUntilQuiet(s, 100000);
    EXPECT_GE(frames, 3308);  // 1654 samples at half the device rate
    EXPECT_LE(frames, 3308 + 1024);
    ASSERT_EQ(listener_->got.size(), 1u);
    EXPECT_EQ(listener_->got[0].type, 1);
    EXPECT_EQ(listener_->got[0].source, 77);
    EXPECT_EQ(listener_->got[0].value, 0);
    // Nothing more comes.
    Mix(4096);
    sounds_->Poll();
    events_->Process();
    EXPECT_EQ(listener_->got.size(), 1u);
}

TEST_F(SoundTest, QueuedSoundsPlayOneAfterAnotherWithANoticeEach) {
    TSound s;
    s.Play(7268, 127, 0, listener_->OwnGrip(), 1);
    s.Queue(7322);
    s.Queue(7268);
    s.Queue(7226);
    s.Queue(7322);
    s.Queue(7226);  // a fifth waits for nobody
    EXPECT_EQ(s.QueueLength(), 4u);

    // Each sound starts in the pass in which the one before it ended, with
    // its end notice; the queue moves up by one each time.
    const std::vector<int16> chime = Samples(7322);
    std::vector<uint32> lengths = {4};
    int passes = 0;
    while ((s.IsPlaying() || s.QueueLength() > 0) && passes < 1000) {
        Mix(1024);
        sounds_->Poll();
        events_->Process();
        ++passes;
        if (s.QueueLength() != lengths.back()) {
            lengths.push_back(s.QueueLength());
            EXPECT_EQ(s.IsPlaying(), 1) << "the next sound starts at once";
            EXPECT_EQ(listener_->got.size(), 4 - s.QueueLength());
            if (lengths.size() == 2) {
                EXPECT_EQ(s.QueuedAt(0), 7268u);
                EXPECT_EQ(Mix(1)[0].left, chime[0]) << "the chime starts at its first sample";
            }
        }
    }
    EXPECT_EQ(lengths, (std::vector<uint32>{4, 3, 2, 1, 0}));
    EXPECT_EQ(s.IsPlaying(), 0);
    EXPECT_EQ(listener_->got.size(), 5u);
}

TEST_F(SoundTest, StoppingGivesNoNoticeAndEmptiesTheQueue) {
    TSound s;
    s.Play(7218, 127, 0x8000, listener_->OwnGrip(), 1);
    s.Queue(7268);
    Mix(1024);
    s.Stop();
    EXPECT_EQ(s.IsPlaying(), 0);
    EXPECT_EQ(s.QueueLength(), 0u);
    EXPECT_EQ(s.LoopsWord(), 0);
    Mix(44100);
    sounds_->Poll();
    events_->Process();
    EXPECT_TRUE(listener_->got.empty());
}

// How long a sound sounds is the game clock's account, from the sound's
// length and loop count and the sounds queued behind it, never what the
// device did meanwhile: the device here is paused and never mixed (or mixed
// through to its end at once), the clock moves by hand.
TEST_F(SoundTest, ASoundSoundsItsLengthByTheGameClockWhateverTheDeviceDid) {
    vrhtest::ManualClock clock;
    TClock& game = events_->GameClock();
    game.Update();
    const uint32 one = ASoundTicks(7226), chime = ASoundTicks(7322);
    ASSERT_GT(one, 2u);
    ASSERT_GT(chime, 0u);
    struct Case {
        const char* what;
        uint32 number;
        int32 loops;
        std::vector<uint32> queued;
        bool deviceToTheEnd;  // the device mixes everything before the clock moves
        uint32 ticks;         // 0: not at all
    } cases[] = {
        {"once", 7226, 1, {}, false, one},
        {"three times", 7226, 3, {}, false, 3 * one},
        {"with two queued", 7226, 1, {7322, 7226}, false, 2 * one + chime},
        {"the device through it all at once", 7226, 1, {7322}, true, one + chime},
        {"a missing sound", 4242, 1, {}, false, 0},
        {"a missing sound and a queued one", 4242, 1, {7226}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSound s;
        const uint32 start = game.GetTicks();
        s.Play(c.number, 127, 0x8000, NULL_GRIP, c.loops);
        for (uint32 q : c.queued) s.Queue(q);
        const uint32 end = s.EndTick();
        EXPECT_EQ(end, start + c.ticks);
        if (c.deviceToTheEnd) {
            for (int i = 0; i < 40 && (s.IsPlaying() || s.QueueLength()); ++i) {
                Mix(22050);
                sounds_->Poll();
            }
            ASSERT_EQ(s.IsPlaying(), 0);
            EXPECT_EQ(s.EndTick(), end) << "the device's moment changes nothing";
        }
        if (c.ticks) {
            clock.AdvanceTicks(c.ticks - 1);
            game.Update();
            EXPECT_TRUE(s.Sounding());
        }
        clock.AdvanceTicks(1);
        game.Update();
        EXPECT_FALSE(s.Sounding());
        s.Stop();
    }

    // A loop until stopped sounds until it is stopped; a sound queued behind
    // one that has sounded out adds nothing (the device would not reach it).
    TSound endless;
    endless.Play(7290, 127, 0, NULL_GRIP, 0);
    clock.AdvanceTicks(100000);
    game.Update();
    EXPECT_TRUE(endless.Sounding());
    endless.Stop();
    EXPECT_FALSE(endless.Sounding());
    TSound late;
    late.Play(7226, 127, 0, NULL_GRIP, 1);
    clock.AdvanceTicks(one);
    game.Update();
    late.Queue(7322);
    EXPECT_FALSE(late.Sounding());
    late.Stop();
}

// The device takes a queued sound off the queue as it begins it, so whether
// a sound queued behind a full queue finds room depends on how far the
// device has got. What the game keeps must not: the account of how long the
// sound sounds, and the resources' order of use (the load of each queued
// sound stamps it), come out alike whether the device stood still or had
// played two of them meanwhile.
TEST_F(SoundTest, WhatAFullQueueKeepsOfTheGameIsTheSameWhereverTheDeviceIs) {
    vrhtest::ManualClock clock;
    TClock& game = events_->GameClock();
    game.Update();
    const uint32 one = ASoundTicks(7226), chime = ASoundTicks(7322);
    struct Kept {
        uint32 ticks;  // the account, from the play's start
        int stamps;    // stamps handed out meanwhile
    };
    auto run = [&](bool deviceMoves) {
        TSound s;
        const uint32 start = game.GetTicks();
        const int before = gResMgr->StampCounter();
        s.Play(7226, 127, 0x8000, NULL_GRIP, 1);
        for (int i = 0; i < SOUND_QUEUE; ++i) s.Queue(7322);
        EXPECT_EQ(s.QueueLength(), uint32(SOUND_QUEUE));
        if (deviceMoves) {
            // The game clock stands; only the device goes on.
            for (int i = 0; i < 200 && s.QueueLength() > SOUND_QUEUE - 2; ++i) {
                Mix(1024);
                sounds_->Poll();
            }
            EXPECT_EQ(s.QueueLength(), uint32(SOUND_QUEUE - 2)) << "the device began two queued sounds";
        }
        s.Queue(7322);
        s.Queue(7322);
        const Kept k{s.EndTick() - start, gResMgr->StampCounter() - before};
        s.Stop();
        return k;
    };
    const Kept still = run(false), moved = run(true);
    EXPECT_EQ(still.ticks, moved.ticks);
    EXPECT_EQ(still.stamps, moved.stamps);
    EXPECT_EQ(moved.ticks, one + uint32(SOUND_QUEUE + 2) * chime) << "every queued sound is counted";
}

TEST_F(SoundTest, LoopCountsAndEndlessLooping) {
    // The looping hum: 22050 samples a play.
    TSound endless;
    endless.Play(7290, 127, 0, listener_->OwnGrip(), 0);
    TSound three;
    three.Play(7290, 127, 0xFFFF, NULL_GRIP, 3);
    int mixed = 0;
    while (three.IsPlaying() && mixed < 5 * 22050) {
        Mix(1000);
        mixed += 1000;
    }
    EXPECT_EQ(three.IsPlaying(), 0);
    EXPECT_GE(mixed, 3 * 22050);
    EXPECT_LT(mixed, 3 * 22050 + 1000);
    Mix(5 * 22050);
    EXPECT_EQ(endless.IsPlaying(), 1);
    sounds_->Poll();
    events_->Process();
    EXPECT_TRUE(listener_->got.empty());
    endless.Stop();
}

TEST_F(SoundTest, ASoundDestroyedWhilePlayingEndsWithoutAWord) {
    auto* s = new TSound;
    s->Play(7268, 127, 0, listener_->OwnGrip(), 1);
    delete s;
    // Another sound object may take the same grip meanwhile.
    TSound other;
    other.Play(4242, 127, 0, listener_->OwnGrip(), 1);
    Mix(8192);
    sounds_->Poll();
    events_->Process();
    EXPECT_TRUE(listener_->got.empty());
    EXPECT_EQ(AudioPollFinished(), nullptr);
}

TEST_F(SoundTest, PausingCountsAndVolumesAndTagsAreStored) {
    TSound s;
    EXPECT_EQ(s.LoopsWord(), 1);
    EXPECT_EQ(s.Pan(), 0x8000u);
    events_->GameClock().SetTicks(345);
    s.Pause();
    s.Pause();
    EXPECT_EQ(s.PauseCount(), 2);
    EXPECT_EQ(s.PauseTick(), 345u);
    s.Resume();
    s.Resume();
    s.Resume();
    EXPECT_EQ(s.PauseCount(), 0);
    s.SetVolume(50, 0, false);
    EXPECT_EQ(s.Volume(), 50);
    EXPECT_EQ(s.PeakVolume(), 127);
    s.SetVolume(120, 0, true);
    EXPECT_EQ(s.PeakVolume(), 127);
    s.SetVolume(127, 0, false);
    s.SetTag(1, 2, 3, 99);
    EXPECT_EQ(s.TagWord(), 99u);
    EXPECT_EQ(s.Reserved(1, 2, 3), 0);
}

TEST_F(SoundTest, MusicIsOnlyRecorded) {
    TMusic m;
    EXPECT_EQ(m.LoopsWord(), 0);
    m.Play(12, 90, 7);
    EXPECT_EQ(m.IsPlaying(), 0);
    EXPECT_EQ(m.LoopsWord(), 1);
    EXPECT_EQ(m.Volume(), 90);
    EXPECT_EQ(m.PeakVolume(), 90);
    EXPECT_EQ(m.TagWord(), 7u);
    m.Stop();
    EXPECT_EQ(m.LoopsWord(), 0);
    EXPECT_EQ(AudioPollFinished(), nullptr);
}

TEST(SoundPan, MakePanFromPercentages) {
    const struct {
        uint32 left, right, pan;
    } cases[] = {{100, 100, 0x8000}, {0, 100, 0xFFFF}, {100, 0, 0}, {50, 100, 0xFFFF - 16384},
                 {100, 50, 16384},   {0, 0, 0x8000},    {30, 30, 0x8000}, {1, 100, 0xFFFF - 327}};
    for (const auto& c : cases) EXPECT_EQ(MakePan(c.left, c.right), c.pan) << c.left << ", " << c.right;
    EXPECT_DEATH(MakePan(101, 0), "Invalid Pan Value\\(s\\)");
    EXPECT_DEATH(MakePan(0, 101), "Invalid Pan Value\\(s\\)");
}

TEST(SoundNoManager, PlayWithoutASoundManagerDoesNothing) {
    vrhtest::CwdGuard cwd(VRH_TEST_DATA_DIR);
    TSound s;
    s.Play(7268, 100, 0, NULL_GRIP, 5);
    EXPECT_EQ(s.LoopsWord(), 1);
    EXPECT_EQ(s.IsPlaying(), 0);
    SoundMgr::Shutdown();  // no manager: nothing
}

// Damaged sound resources in a data directory of their own: each is refused
// quietly, and a sound after them still plays.
TEST(SoundBadData, DamagedWaveResourcesPlayNothing) {
    vrhtest::ResDir dir;
    auto riff = [](const std::vector<std::pair<std::string, std::vector<uint8>>>& chunks,
                   uint32 dataDeclared = 0) {
        ByteWriter w;
        w.bytes("RIFF", 4);
        w.u32(0);
        w.bytes("WAVE", 4);
        for (const auto& [id, body] : chunks) {
            w.bytes(id.data(), 4);
            w.u32(id == "data" && dataDeclared ? dataDeclared : uint32(body.size()));
            w.bytes(body.data(), body.size());
        }
        return w.data();
    };
    ByteWriter fmt;
    fmt.u16(1);
    fmt.u16(1);
    fmt.u32(22050);
    fmt.u32(22050);
    fmt.u16(1);
    fmt.u16(0);  // bits 0
    std::vector<uint8> pcm(600, 0x90);
    dir.Stuff("MAIN", {
                          vrhtest::Plain(4, 1, riff({{"fmt ", fmt.data()}, {"data", pcm}})),
                          vrhtest::Plain(4, 2, riff({{"LIST", std::vector<uint8>(40, 1)}})),
                          vrhtest::Plain(4, 3, std::vector<uint8>(100, 'R')),
                          // Declared far longer than the file: cut at its end and played.
                          vrhtest::Plain(4, 4, riff({{"data", pcm}}, 0x7FFFFFF0)),
                      });
    dir.Finish();
    vrhtest::ResMgrHolder res;
    DummyAudio();
    SoundMgr* mgr = new (NewSystem) SoundMgr;
    ASSERT_EQ(mgr->Init("sound.cfg"), 6);
    AudioSetDevicePaused(true);
    TSound s;
    for (uint32 n : {1u, 2u, 3u}) {
        s.Play(n, 127, 0, NULL_GRIP, 1);
        EXPECT_EQ(s.IsPlaying(), 0) << n;
    }
    s.Play(4, 127, 0, NULL_GRIP, 1);
    EXPECT_EQ(s.IsPlaying(), 1);
    const std::vector<Frame> got = Mix(1300);
    EXPECT_EQ(got[0].left, 0x10 * 256);
    EXPECT_EQ(got[1199].left, 0x10 * 256);  // 600 samples at 11025 Hz
    EXPECT_EQ(got[1200].left, 0);
    EXPECT_EQ(s.IsPlaying(), 0);
    SoundMgr::Shutdown();
    delete mgr;
}

// The player's volumes come back at every start from the settings file:
// the two keys with a decimal value of 0 to 127; anything else leaves its
// volume at 127 and ends nothing. The digital volume is the mixer's master
// volume from then on.
TEST(SoundSettings, TheVolumesComeFromTheSettingsFileAtStart) {
    DummyAudio();
    vrhtest::ScratchDir dir;
    vrhtest::CwdGuard cwd(dir.path());
    const std::string big(120, '1');
    struct Case {
        const char* what;
        std::string file;  // "" none
        int digi, midi;
    } cases[] = {
        {"no file", "", 127, 127},
        {"both keys", "; volumes\nDigiVolume\t=\t100\nMidiVolume\t=\t0\n", 100, 0},
        {"spacing, no '=' and a comment", "  MidiVolume   64 ; half\nDigiVolume=5\n", 127, 64},
        {"the ends", "DigiVolume = 0\nMidiVolume = 127", 0, 127},
        {"out of range", "DigiVolume = 128\nMidiVolume = -1\n", 127, 127},
        {"not decimal numbers", "DigiVolume = 0x40\nMidiVolume = 64k\n", 127, 127},
        {"more digits", "DigiVolume = 0064\nMidiVolume = 99999999999\n", 127, 127},
        {"a value of 120 digits", "DigiVolume = " + big + "\nMidiVolume = 9\n", 127, 9},
        {"not text", std::string("DigiVolume = 9\n\0", 16), 127, 127},
        {"key case", "digivolume = 9\nMIDIVOLUME = 9\n", 127, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.path() / "sound.cfg");
        if (!c.file.empty()) dir.Write("sound.cfg", c.file);
        SoundMgr* mgr = new (NewSystem) SoundMgr;
        EXPECT_EQ(AudioSampleMasterVolume(), 127) << "the manager starts at 127";
        ASSERT_EQ(mgr->Init(SOUND_CONFIG_FILE), 6);
        EXPECT_EQ(mgr->GetDigiVolume(), c.digi);
        EXPECT_EQ(mgr->GetMidiVolume(), c.midi);
        EXPECT_EQ(AudioSampleMasterVolume(), c.digi);
        mgr->SetDigiVolume(40);
        EXPECT_EQ(AudioSampleMasterVolume(), 40);
        SoundMgr::Shutdown();
        delete mgr;
    }
    EXPECT_EQ(SoundConfigVolume("7"), 7);
    EXPECT_EQ(SoundConfigVolume(""), -1);
    EXPECT_EQ(SoundConfigVolume(nullptr), -1);
}

}  // namespace
