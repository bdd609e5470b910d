// The data builder's RIFF WAVE writer, shared with the tests.
#pragma once

#include <vector>

#include "TYPES.HPP"

namespace mkdata {

// A RIFF WAVE file: "RIFF", "WAVE", a 16-byte PCM "fmt " chunk and one "data"
// chunk (padded to even). `pcm` holds the sample bytes as they go into the
// file: unsigned bytes for 8 bits, signed little-endian words for 16 bits,
// channels interleaved.
std::vector<uint8> MakeWave(uint32 rate, uint16 channels, uint16 bits, const std::vector<uint8>& pcm);

// Pieces of the builder's synthesis, in integer arithmetic so that every
// host writes the same samples.
namespace synth {

// A triangle wave from a 32-bit phase: -32767 .. 32767.
inline int32 Triangle(uint32 phase) {
    const int32 p = int32(phase >> 16);  // 0 .. 65535
    return p < 32768 ? p * 2 - 32767 : (65535 - p) * 2 - 32767;
}

inline uint32 PhaseStep(uint32 hz, uint32 rate) { return uint32((uint64_t(hz) << 32) / rate); }

struct Lcg {
    uint32 s;
    int32 Next() {
        s = s * 1103515245u + 12345u;
        return int32((s >> 8) & 0xFFFF) - 32768;
    }
};

// Linear fade from full to 0 over n samples.
inline int32 Fade(int32 v, uint32 i, uint32 n) { return int32(int64_t(v) * int64_t(n - i) / int64_t(n)); }

inline void Put8(std::vector<uint8>& out, int32 v) { out.push_back(uint8(128 + v / 256)); }
inline void Put16(std::vector<uint8>& out, int32 v) {
    const uint16 u = uint16(int16(v));
    out.push_back(uint8(u));
    out.push_back(uint8(u >> 8));
}

}  // namespace synth

// The builder's sounds (type 4) and their forms.
struct SampleSound {
    uint32 number;
    uint32 rate;
    uint16 channels;
    uint16 bits;
    uint32 frames;
    bool looping;  // made to be played endlessly: its end joins its start
};
const std::vector<SampleSound>& SampleSounds();
// The RIFF WAVE file of one of them.
std::vector<uint8> SampleSoundFile(const SampleSound& s);

}  // namespace mkdata
