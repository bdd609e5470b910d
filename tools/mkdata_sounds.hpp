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
