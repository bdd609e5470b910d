// The sound manager and its sound objects.
//
// SOUND RESOURCES
//   A sound resource (type 4) is a RIFF WAVE file of at least 44 bytes:
//   "RIFF" at 0, "WAVE" at 8, then chunks from offset 12, each a 4-character
//   id, a u32 size and the data; the next chunk starts after the data, its
//   size rounded up to even. Of the "fmt " chunk (used when at least 16 of its
//   bytes lie inside the resource) the channel count (u16 at 2), the sample
//   rate (u32 at 4) and the bits per sample (u16 at 14) are used; without one
//   the sound is 11025 Hz, 8 bits, 1 channel. The first "data" chunk holds the
//   samples; a chunk that runs past the end of the resource is cut there.
//   Bits per sample must be 8 (unsigned) or 16 (signed, little-endian).
//   Only the first channel of every frame is played.
//
//   The reader checks every chunk header and size against the bytes it has;
//   nothing in a sound resource can make it read outside them.
#pragma once

#include <cstddef>

#include "TYPES.HPP"

struct WaveFormat {
    uint32 rate = 11025;
    uint16 channels = 1;
    uint16 bits = 8;
};

// The samples of a sound resource as they lie in it.
struct WaveData {
    WaveFormat format;
    const uint8* samples = nullptr;  // the "data" chunk, inside the resource
    size_t bytes = 0;                // cut to the end of the resource
};

enum class WaveStatus {
    Ok,
    NotWave,    // under 44 bytes, or no "RIFF" ... "WAVE"
    NoData,     // no "data" chunk whose header lies inside the resource
    EmptyData,  // the first "data" chunk holds no byte
    BadBits,    // bits per sample other than 8 or 16
    BadRate,    // a sample rate of 0 or above 2^31 - 1
    NoFrames,   // the data hold less than one whole frame
};
const char* WaveStatusText(WaveStatus s);

// Finds the format and the samples of a RIFF WAVE file of `size` bytes.
WaveStatus WaveFind(const uint8* data, size_t size, WaveData* out);

// Converts the first channel of every frame to signed 16-bit: an 8-bit
// sample s becomes (s - 128) x 256, a 16-bit one is taken as it is. The
// buffer is taken with malloc (the platform's voices free it); its frame
// count goes to *frames. Null (and *frames 0) when there is no whole frame
// or no memory.
int16* WaveToMono16(const WaveData& wave, int* frames);
