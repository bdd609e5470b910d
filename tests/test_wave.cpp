// The RIFF WAVE reader of the sound manager: one valid file built here, and
// each case changes one thing in it. Files are copied into buffers of their
// exact size, so AddressSanitizer sees any read past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "SOUNDMGR.HPP"

namespace {

struct Chunk {
    std::string id;
    std::vector<uint8> body;
    int64_t declared = -1;  // -1: the body's size
    bool pad = true;               // pad an odd body to even
};

std::vector<uint8> Fmt(uint16 channels, uint32 rate, uint16 bits, size_t length = 16) {
    ByteWriter w;
    w.u16(1);
    w.u16(channels);
    w.u32(rate);
    w.u32(rate * channels * (bits / 8));
    w.u16(uint16(channels * (bits / 8)));
    w.u16(bits);
    std::vector<uint8> v = w.data();
    v.resize(length, 0);
    return v;
}

std::vector<uint8> Riff(const std::vector<Chunk>& chunks) {
    ByteWriter w;
    w.bytes("RIFF", 4);
    w.u32(0);
    w.bytes("WAVE", 4);
    for (const Chunk& c : chunks) {
        w.bytes(c.id.data(), 4);
        w.u32(c.declared < 0 ? uint32(c.body.size()) : uint32(c.declared));
        w.bytes(c.body.data(), c.body.size());
        if (c.pad && (c.body.size() & 1)) w.u8(0);
    }
    w.patchU32(4, uint32(w.size() - 8));
    return w.data();
}

// The 8-bit mono sound most of the cases start from: 40 samples.
std::vector<uint8> Pcm8(size_t n) {
    std::vector<uint8> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8(i * 6);
    return v;
}

struct Result {
    WaveStatus status;
    WaveData wave;
    std::vector<int16> pcm;
};

// Reads a file from a heap copy of exactly its size.
Result Read(const std::vector<uint8>& file) {
    std::vector<uint8> exact(file);
    exact.shrink_to_fit();
    Result r;
    r.status = WaveFind(exact.data(), exact.size(), &r.wave);
    if (r.status == WaveStatus::Ok) {
        int frames = -1;
        int16* p = WaveToMono16(r.wave, &frames);
        if (p) r.pcm.assign(p, p + frames);
        std::free(p);
    }
    r.wave.samples = nullptr;  // points into the copy
    return r;
}

TEST(Wave, EightBitMonoConvertsAroundTheMidpoint) {
    const std::vector<uint8> pcm = {0x80, 0x00, 0xFF, 0x81, 0x7F, 0x80};
    Result r = Read(Riff({{"fmt ", Fmt(1, 11025, 8)}, {"data", pcm}}));
    ASSERT_EQ(r.status, WaveStatus::Ok);
    EXPECT_EQ(r.wave.format.rate, 11025u);
    EXPECT_EQ(r.wave.format.channels, 1);
    EXPECT_EQ(r.wave.format.bits, 8);
    EXPECT_EQ(r.wave.bytes, 6u);
    EXPECT_EQ(r.pcm, (std::vector<int16>{0, -32768, 32512, 256, -256, 0}));
}

TEST(Wave, SixteenBitStereoPlaysItsLeftChannel) {
    ByteWriter d;
    for (int16 v : {1000, -5, -32768, 7, 32767, 9}) d.i16(v);
    Result r = Read(Riff({{"fmt ", Fmt(2, 22050, 16)}, {"data", d.data()}}));
    ASSERT_EQ(r.status, WaveStatus::Ok);
    EXPECT_EQ(r.wave.format.rate, 22050u);
    EXPECT_EQ(r.pcm, (std::vector<int16>{1000, -32768, 32767}));
}

TEST(Wave, ChunksAreWalkedAndCheckedAgainstTheFile) {
    const std::vector<uint8> fmt8 = Fmt(1, 22050, 8);
    const std::vector<uint8> pcm = Pcm8(40);
    auto firstSamples = [&](size_t n, const std::vector<uint8>& from) {
        std::vector<int16> v;
        for (size_t i = 0; i < n; ++i) v.push_back(int16((int(from[i]) - 128) * 256));
        return v;
    };
    const std::vector<int16> all = firstSamples(40, pcm);
    const std::vector<uint8> pcm41 = Pcm8(41);
    struct Case {
        const char* name;
        std::vector<uint8> file;
        WaveStatus status;
        uint32 rate;
        std::vector<int16> samples;  // checked when the status is Ok
    };
    std::vector<uint8> truncatedData = Riff({{"fmt ", fmt8}, {"data", pcm, 1000}});
    std::vector<uint8> cutHeader = Riff({{"fmt ", fmt8}, {"data", pcm}});
    cutHeader.resize(44 + 3);  // the data chunk's header lies inside, 3 bytes of samples
    std::vector<uint8> noRiff = Riff({{"fmt ", fmt8}, {"data", pcm}});
    noRiff[0] = 'X';
    std::vector<uint8> noWave = Riff({{"fmt ", fmt8}, {"data", pcm}});
    noWave[11] = 'X';
    std::vector<uint8> shortFile = Riff({{"fmt ", fmt8}, {"data", {}}});
    shortFile.resize(43);

    const Case cases[] = {
        {"plain", Riff({{"fmt ", fmt8}, {"data", pcm}}), WaveStatus::Ok, 22050, all},
        // Without a "fmt " chunk the sound is 11025 Hz, 8 bits, mono.
        {"no fmt chunk", Riff({{"LIST", std::vector<uint8>(8, 'x')}, {"data", pcm}}), WaveStatus::Ok,
         11025, all},
        {"fmt after data", Riff({{"data", pcm}, {"fmt ", Fmt(2, 44100, 16)}}), WaveStatus::Ok, 11025,
         all},
        // A "fmt " chunk with fewer than 16 bytes is not used.
        {"short fmt", Riff({{"fmt ", Fmt(2, 44100, 16, 14)}, {"data", pcm}}), WaveStatus::Ok, 11025,
         all},
        // An odd chunk is followed by its pad byte; the next chunk starts after it.
        {"odd chunk padded", Riff({{"fmt ", fmt8}, {"LIST", {1, 2, 3}}, {"data", pcm}}),
         WaveStatus::Ok, 22050, all},
        // Without the pad byte the next chunk header is read one byte late.
        {"odd chunk unpadded", Riff({{"fmt ", fmt8}, {"LIST", {1, 2, 3}, -1, false}, {"data", pcm}}),
         WaveStatus::NoData, 0, {}},
        {"odd data chunk at the end", Riff({{"fmt ", fmt8}, {"data", pcm41, -1, false}}),
         WaveStatus::Ok, 22050, firstSamples(41, pcm41)},
        // A data chunk longer than the file is cut at its end.
        {"data longer than the file", truncatedData, WaveStatus::Ok, 22050, all},
        {"data header at the very end", cutHeader, WaveStatus::Ok, 22050, firstSamples(3, pcm)},
        {"chunk size 0xFFFFFFFF", Riff({{"fmt ", fmt8}, {"JUNK", {1, 2}, 0xFFFFFFFF}, {"data", pcm}}),
         WaveStatus::NoData, 0, {}},
        {"chunk size 0xFFFFFFFE", Riff({{"JUNK", {1, 2}, 0xFFFFFFFE}, {"data", pcm}}), WaveStatus::NoData,
         0, {}},
        {"no data chunk", Riff({{"fmt ", fmt8}, {"LIST", std::vector<uint8>(20, 0)}}), WaveStatus::NoData,
         0, {}},
        {"empty data chunk", Riff({{"fmt ", fmt8}, {"data", {}}, {"data", pcm}}), WaveStatus::EmptyData, 0,
         {}},
        {"bits 0", Riff({{"fmt ", Fmt(1, 22050, 0)}, {"data", pcm}}), WaveStatus::BadBits, 0, {}},
        {"bits 12", Riff({{"fmt ", Fmt(1, 22050, 12)}, {"data", pcm}}), WaveStatus::BadBits, 0, {}},
        {"bits 24", Riff({{"fmt ", Fmt(1, 22050, 24)}, {"data", pcm}}), WaveStatus::BadBits, 0, {}},
        {"rate 0", Riff({{"fmt ", Fmt(1, 0, 8)}, {"data", pcm}}), WaveStatus::BadRate, 0, {}},
        {"rate 2^31", Riff({{"fmt ", Fmt(1, 0x80000000u, 8)}, {"data", pcm}}), WaveStatus::BadRate, 0, {}},
        {"one byte of 16-bit data", Riff({{"fmt ", Fmt(1, 22050, 16)}, {"data", {7}}}), WaveStatus::NoFrames,
         0, {}},
        {"under 44 bytes", shortFile, WaveStatus::NotWave, 0, {}},
        {"no RIFF", noRiff, WaveStatus::NotWave, 0, {}},
        {"no WAVE", noWave, WaveStatus::NotWave, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Read(c.file);
        EXPECT_EQ(r.status, c.status) << WaveStatusText(r.status);
        if (c.status != WaveStatus::Ok || r.status != WaveStatus::Ok) continue;
        EXPECT_EQ(r.wave.format.rate, c.rate);
        if (!c.samples.empty()) {
            EXPECT_EQ(r.pcm, c.samples);
        }
    }
}

TEST(Wave, FramesUseTheFirstOfEveryChannel) {
    // Channel count 0 counts as 1; four channels step over four samples.
    const std::vector<uint8> pcm = {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x10, 0x20};
    const std::pair<uint16, std::vector<int16>> cases[] = {
        {0, {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, -0x7000, -0x6000}},
        {3, {0x1000, 0x4000, 0x7000}},
        {4, {0x1000, 0x5000}},
        {9, {0x1000}},
    };
    for (const auto& [channels, want] : cases) {
        Result r = Read(Riff({{"fmt ", Fmt(channels, 8000, 8)}, {"data", pcm}}));
        ASSERT_EQ(r.status, WaveStatus::Ok) << channels;
        EXPECT_EQ(r.pcm, want) << "channels " << channels;
    }
    Result ten = Read(Riff({{"fmt ", Fmt(10, 8000, 8)}, {"data", pcm}}));
    EXPECT_EQ(ten.status, WaveStatus::NoFrames);
}

TEST(Wave, OddSixteenBitDataDropsTheHalfSample) {
    Result r = Read(Riff({{"fmt ", Fmt(1, 22050, 16)}, {"data", {0x34, 0x12, 0x78, 0x56, 0x9A}}}));
    ASSERT_EQ(r.status, WaveStatus::Ok);
    EXPECT_EQ(r.pcm, (std::vector<int16>{0x1234, 0x5678}));
}

TEST(Wave, NullAndEmptyInputAreRefused) {
    WaveData w;
    EXPECT_EQ(WaveFind(nullptr, 100, &w), WaveStatus::NotWave);
    EXPECT_EQ(w.samples, nullptr);
    int frames = 5;
    EXPECT_EQ(WaveToMono16(WaveData{}, &frames), nullptr);
    EXPECT_EQ(frames, 0);
}

}  // namespace

// The data builder's sounds read back as the forms they were made in.
#include "mkdata_sounds.hpp"

namespace {

TEST(Wave, TheBuildersSoundsReadBackInTheirForms) {
    bool sawLoop = false;
    for (const mkdata::SampleSound& s : mkdata::SampleSounds()) {
        SCOPED_TRACE(s.number);
        Result r = Read(mkdata::SampleSoundFile(s));
        ASSERT_EQ(r.status, WaveStatus::Ok);
        EXPECT_EQ(r.wave.format.rate, s.rate);
        EXPECT_EQ(r.wave.format.channels, s.channels);
        EXPECT_EQ(r.wave.format.bits, s.bits);
        ASSERT_EQ(r.pcm.size(), s.frames);
        int peak = 0;
        for (int16 v : r.pcm) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 4000) << "audible";
        if (s.looping) {
            // The end leads into the start: no step larger than inside the sound.
            int largest = 0;
            for (size_t i = 1; i < r.pcm.size(); ++i)
                largest = std::max(largest, std::abs(r.pcm[i] - r.pcm[i - 1]));
            EXPECT_LE(std::abs(r.pcm.front() - r.pcm.back()), largest);
            sawLoop = true;
        }
    }
    EXPECT_TRUE(sawLoop);
    // 8-bit mono at 11025 Hz, 16-bit mono and stereo at 22050 Hz are all there.
    auto has = [](uint32 rate, uint16 ch, uint16 bits) {
        for (const auto& s : mkdata::SampleSounds())
            if (s.rate == rate && s.channels == ch && s.bits == bits) return true;
        return false;
    };
    EXPECT_TRUE(has(11025, 1, 8));
    EXPECT_TRUE(has(22050, 1, 16));
    EXPECT_TRUE(has(22050, 2, 16));
}

}  // namespace
