// Sound effects (type 4): RIFF WAVE files synthesised in integer arithmetic,
// so every host writes the same bytes. The sound type is headerless: each
// lies as a plain RIFF WAVE file "sound/<number>.wav".
//
//   7268  refusal buzz      8-bit mono,    11025 Hz, 0.15 s
//   7238  eruption rumble   8-bit mono,    11025 Hz, 1.5 s
//   7226  summoning sweep   16-bit mono,   22050 Hz, 0.5 s
//   7290  ambient hum       16-bit mono,   22050 Hz, 1 s, looping: a whole
//                           number of periods of each of its parts, so its
//                           last sample leads into its first
//   7322  chat chime        16-bit stereo, 22050 Hz, 0.2 s (left 880 Hz,
//                           right 1320 Hz)
//   7218  victory fanfare   16-bit stereo, 22050 Hz, 2 s
//   7236  defeat fanfare    16-bit stereo, 22050 Hz, 2 s (the notes falling)
//   7200 .. 7324  the sounds of the unit rules: see mkdata_units_sounds.cpp
#include "mkdata_sounds.hpp"

#include <algorithm>

#include "BYTES.HPP"
#include "mkdata.hpp"
#include "mkdata_units.hpp"

namespace mkdata {

namespace {

using namespace synth;

std::vector<uint8> Refusal(const SampleSound& s) {
    std::vector<uint8> out;
    for (uint32 i = 0; i < s.frames; ++i) {
        const int32 square = (i / (s.rate / 150 / 2)) % 2 ? 20000 : -20000;
        Put8(out, Fade(square, i, s.frames));
    }
    return out;
}

std::vector<uint8> Rumble(const SampleSound& s) {
    std::vector<uint8> out;
    Lcg rng{7238};
    int32 low = 0;
    for (uint32 i = 0; i < s.frames; ++i) {
        low += (rng.Next() - low) / 8;  // a simple low-pass
        const uint32 attack = s.frames / 10;
        const int32 v = i < attack ? int32(int64_t(low) * i / attack) : Fade(low, i - attack, s.frames - attack);
        Put8(out, v * 3 / 2);
    }
    return out;
}

std::vector<uint8> Sweep(const SampleSound& s) {
    std::vector<uint8> out;
    uint32 phase = 0;
    for (uint32 i = 0; i < s.frames; ++i) {
        phase += PhaseStep(300 + 900 * i / s.frames, s.rate);
        Put16(out, Fade(Triangle(phase) * 3 / 4, i, s.frames));
    }
    return out;
}

std::vector<uint8> Hum(const SampleSound& s) {
    std::vector<uint8> out;
    // 441 Hz is 50 samples a period and the 2 Hz swell 11025: both fit 22050
    // samples exactly.
    for (uint32 i = 0; i < s.frames; ++i) {
        const int32 tone = Triangle(uint32(uint64_t(i % 50) * 0x100000000ull / 50));
        const int32 swell = 3 + Triangle(uint32(uint64_t(i % 11025) * 0x100000000ull / 11025)) / 16384;
        Put16(out, tone * swell / 8);
    }
    return out;
}

std::vector<uint8> Chime(const SampleSound& s) {
    std::vector<uint8> out;
    uint32 left = 0, right = 0;
    for (uint32 i = 0; i < s.frames; ++i) {
        left += PhaseStep(880, s.rate);
        right += PhaseStep(1320, s.rate);
        Put16(out, Fade(Triangle(left) / 2, i, s.frames));
        Put16(out, Fade(Triangle(right) / 2, i, s.frames));
    }
    return out;
}

// The victory fanfare rises; the defeat falls through the same notes.
std::vector<uint8> Fanfare(const SampleSound& s, bool falling = false) {
    std::vector<uint8> out;
    uint32 notes[4] = {523, 659, 784, 1047};
    if (falling) std::reverse(notes, notes + 4);
    const uint32 noteLength = s.frames / 4;
    uint32 phase = 0;
    for (uint32 i = 0; i < s.frames; ++i) {
        const uint32 n = i / noteLength < 4 ? i / noteLength : 3;
        phase += PhaseStep(notes[n], s.rate);
        const int32 v = Fade(Triangle(phase) / 2, i % noteLength, noteLength);
        // Each note leans to another side.
        Put16(out, n % 2 ? v / 2 : v);
        Put16(out, n % 2 ? v : v / 2);
    }
    return out;
}

}  // namespace

std::vector<uint8> MakeWave(uint32 rate, uint16 channels, uint16 bits, const std::vector<uint8>& pcm) {
    const uint32 pad = uint32(pcm.size() & 1);
    ByteWriter w;
    w.bytes("RIFF", 4);
    w.u32(uint32(36 + pcm.size() + pad));
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(channels);
    w.u32(rate);
    w.u32(rate * channels * (bits / 8));       // bytes a second
    w.u16(uint16(channels * (bits / 8)));      // bytes a frame
    w.u16(bits);
    w.bytes("data", 4);
    w.u32(uint32(pcm.size()));
    w.bytes(pcm.data(), pcm.size());
    if (pad) w.u8(bits == 8 ? 0x80 : 0);
    return std::move(w.data());
}

const std::vector<SampleSound>& SampleSounds() {
    static const std::vector<SampleSound> sounds = [] {
        std::vector<SampleSound> v = {
            {7268, 11025, 1, 8, 1654, false},  {7238, 11025, 1, 8, 16538, false},
            {7226, 22050, 1, 16, 11025, false}, {7290, 22050, 1, 16, 22050, true},
            {7322, 22050, 2, 16, 4410, false},  {7218, 22050, 2, 16, 44100, false},
            {7236, 22050, 2, 16, 44100, false},
        };
        // The sounds of the unit rules (mkdata_units_sounds.cpp).
        v.insert(v.end(), UnitSounds().begin(), UnitSounds().end());
        return v;
    }();
    return sounds;
}

std::vector<uint8> SampleSoundFile(const SampleSound& s) {
    std::vector<uint8> pcm;
    switch (s.number) {
    case 7268: pcm = Refusal(s); break;
    case 7238: pcm = Rumble(s); break;
    case 7226: pcm = Sweep(s); break;
    case 7290: pcm = Hum(s); break;
    case 7322: pcm = Chime(s); break;
    case 7218: pcm = Fanfare(s); break;
    case 7236: pcm = Fanfare(s, true); break;
    default:
        pcm = UnitSoundPcm(s);
        if (pcm.empty()) Fail("no synthesis for sound " + std::to_string(s.number));
        break;
    }
    if (pcm.size() != size_t(s.frames) * s.channels * (s.bits / 8)) Fail("sound length");
    return MakeWave(s.rate, s.channels, s.bits, pcm);
}

void AddSounds(DataSet& set) {
    for (const SampleSound& s : SampleSounds()) {
        Res r;
        r.type = RT_SOUND;
        r.number = s.number;
        r.data = SampleSoundFile(s);
        r.place = Place::Headerless;
        set.Add(r);
    }
}

}  // namespace mkdata
