// The mixer end to end: SDL's "disk" audio driver runs the callback on its
// own audio thread and writes every mixed buffer into a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio_linux.hpp"
#include "patience.hpp"

using vrhtest::kPatienceSeconds;

namespace {

struct Frame {
    int left, right;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "(" << f.left << ", " << f.right << ")";
}

std::vector<Frame> ReadFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Frame> out;
    auto at = [&](size_t i) { return int(int16(uint16(bytes[i] | (bytes[i + 1] << 8)))); };
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) out.push_back({at(i), at(i + 2)});
    return out;
}

// Index of the first frame that is not silence, or the frame count.
size_t FirstSound(const std::vector<Frame>& frames) {
    size_t i = 0;
    while (i < frames.size() && frames[i] == Frame{0, 0}) ++i;
    return i;
}

class DiskAudio : public testing::Test {
protected:
    void SetUp() override {
        path_ = std::string(VRH_TEST_BINARY_DIR) + "/tests/audio_disk_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
        std::remove(path_.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        ASSERT_EQ(AudioOpen(), 1);
        ASSERT_EQ(AudioDeviceRate(), 22050);
        frames_ = AudioDeviceFrames();
    }
    void TearDown() override {
        AudioClose();
        std::remove(path_.c_str());
    }
    // Waits on the main thread, as the sound manager's poll does, for the
    // owner's voice to report its end.
    static bool WaitFinished(void* owner) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < until) {
            void* done = AudioPollFinished();
            if (done == owner) return true;
            EXPECT_EQ(done, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string path_;
    int frames_ = 0;
};

int gOwner;

TEST_F(DiskAudio, FileHoldsTheMixedVoice) {
    // 1500 samples played twice, panned so both channels carry exact levels:
    // pan 0x4000 gives right gain 64 and left gain 192.
    constexpr int N = 1500;
    int16* s = static_cast<int16*>(std::malloc(N * sizeof(int16)));
    for (int i = 0; i < N; ++i) s[i] = int16(4 * (1 + i % 1000) * (i % 2 ? -1 : 1));
    AudioPlaySample(&gOwner, s, N, 22050, 127, 0x4000, 2);
    ASSERT_TRUE(WaitFinished(&gOwner));
    EXPECT_EQ(AudioIsPlaying(&gOwner), 0);
    AudioClose();

    auto frames = ReadFrames(path_);
    size_t start = FirstSound(frames);
    ASSERT_LE(start + 2 * N, frames.size()) << "the voice is not in the file";
    EXPECT_EQ(start % size_t(frames_), 0u) << "a voice starts with a callback's buffer";
    for (int i = 0; i < 2 * N; ++i) {
        int k = 1 + (i % N) % 1000;
        int sign = (i % N) % 2 ? -1 : 1;
        ASSERT_EQ(frames[start + i], (Frame{3 * k * sign, k * sign})) << "frame " << i;
    }
    for (size_t i = start + 2 * N; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], (Frame{0, 0})) << "after the end, frame " << i;
}

TEST_F(DiskAudio, FileHoldsTheMovieStreamBehindItsPrimer) {
    constexpr int N = 3000;
    std::vector<int16> data;
    for (int i = 0; i < N; ++i) {
        data.push_back(int16(i + 1));
        data.push_back(int16(-(i + 1)));
    }
    AudioOpenStream(0, 22050, 2, 16);
    AudioFeedStream(0, data.data(), int(data.size() * sizeof(int16)));
    // Silence behind it, so the frames after the stream are known too.
    std::vector<int16> quiet(2 * 2048, 0);
    AudioFeedStream(0, quiet.data(), int(quiet.size() * sizeof(int16)));
    const int prime = 2 * frames_ + 1;
    // Streams report no end: wait until the file holds the primer, the data,
    // the silence and a few buffers more (it is written as it is played).
    const uintmax_t want = uintmax_t(prime + N + 2048 + 4 * frames_) * 4;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < until &&
           !(std::filesystem::file_size(path_, ec) >= want && !ec))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    AudioClose();

    auto frames = ReadFrames(path_);
    size_t start = FirstSound(frames);
    ASSERT_LE(start + N, frames.size()) << "the stream is not in the file";
    EXPECT_EQ(start % size_t(frames_), size_t(prime % frames_)) << "primer of 2 x 1024 + 1 frames";
    for (int i = 0; i < N; ++i)
        ASSERT_EQ(frames[start + i], (Frame{i + 1, -(i + 1)})) << "frame " << i;
    for (size_t i = start + N; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], (Frame{0, 0})) << "after the end, frame " << i;
}

// The main thread keeps starting, replacing, stopping and polling voices
// while the audio thread mixes them; each change holds the device lock.
TEST_F(DiskAudio, VoicesChangeSafelyWhileTheAudioThreadMixes) {
    AudioClose();
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // a callback every millisecond
    ASSERT_EQ(AudioOpen(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    testing::internal::CaptureStderr();  // refused voices log a line each
    int owners[AUDIO_VOICES + 4];
    // Rounds until the audio thread has mixed a good many callbacks' worth
    // meanwhile (the file's frames), however fast either thread runs.
    const size_t mixed = size_t(64 * frames_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    int round = 0;
    std::error_code ec;
    while (round < 20 || (std::filesystem::file_size(path_, ec) / 4 < mixed && std::chrono::steady_clock::now() < until)) {
        for (int i = 0; i < AUDIO_VOICES + 4; ++i) {
            int n = 50 + (round * 7 + i) % 300;
            int16* s = static_cast<int16*>(std::malloc(size_t(n) * sizeof(int16)));
            for (int k = 0; k < n; ++k) s[k] = int16((k * 97) % 2000 - 1000);
            AudioPlaySample(&owners[i], s, n, 8000 + 1000 * (i % 30), 127, i * 4000, i % 3);
            if ((round + i) % 5 == 0) AudioStopSample(&owners[(i + 3) % (AUDIO_VOICES + 4)]);
            (void)AudioIsPlaying(&owners[i]);
            while (AudioPollFinished()) {
            }
        }
        ++round;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    AudioClose();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("audio: no free voice for sample"), std::string::npos);
    EXPECT_GE(ReadFrames(path_).size(), mixed);
}

}  // namespace
