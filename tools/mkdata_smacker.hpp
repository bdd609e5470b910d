// A small Smacker movie writer for the sample data set.
//
// It writes valid "SMK2" or "SMK4" files from 8-bit frames with 256-colour
// palettes and PCM audio. The video uses three block kinds only: skip (the
// block is unchanged since the last frame), solid (one colour) and full (16
// pixels coded as 8 pixel pairs). The pixel-pair and block-type codes are
// Huffman codes built from the whole movie; the pixel-pair tables are then
// described in the header by balanced byte trees. Audio is stored
// uncompressed. Output is the same byte for byte for the same input.
// A movie may use at most 65533 distinct pixel pairs in its full blocks
// (three 16-bit values must stay free for the trees' escape codes); the
// writer refuses one that needs more.
//
// A movie may end with a ring frame: one more frame after the last that
// brings back the first frame's picture, palette and audio, coded against
// the last frame, so that a player can loop without a key frame. The header
// counts the movie's own frames only and flags the ring frame (flags bit 0);
// the frame table holds one entry more.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "TYPES.HPP"

constexpr int kSmkTracks = 7;
// The largest width and height the writer accepts.
constexpr uint32 kSmkMaxSide = 4096;

// One audio track of a movie: absent when the rate is 0.
struct SmkTrackFormat {
    uint32 rate = 0;      // samples a second, 1 to 0xFFFFFF
    uint8 channels = 1;   // 1 or 2 (interleaved left, right)
    uint8 bits = 16;      // 8 (unsigned) or 16 (signed little-endian)
};

struct SmkFrame {
    std::vector<uint8> pixels;            // width x height colour indices, row after row
    std::array<uint8, 768> palette{};     // 256 entries of red, green, blue, 8 bits each
    bool keyFrame = false;                // coded without reference to earlier frames
    // The PCM bytes that go with this frame on each track (empty: none).
    std::array<std::vector<uint8>, kSmkTracks> audio;
};

struct SmkMovie {
    int version = 2;             // 2 writes "SMK2", 4 writes "SMK4"
    uint32 width = 0;            // a multiple of 4, 4 to kSmkMaxSide
    uint32 height = 0;           // a multiple of 4, 4 to kSmkMaxSide
    // A multiple of 10 microseconds: whole milliseconds are written as a
    // positive rate field, other times as a negative one in units of 10
    // microseconds. 0 writes a rate field of 0, which readers take as 10
    // frames a second.
    uint32 frameTimeUs = 100000;
    bool ringFrame = false;      // add the ring frame after the last frame
    std::array<SmkTrackFormat, kSmkTracks> tracks{};
    std::vector<SmkFrame> frames;  // at least one; the first is always a key frame
};

// Writes the movie into out (replacing its contents). On bad input it
// returns false, leaves out empty and, when error is given, says why.
bool SmkWriteMovie(const SmkMovie& movie, std::vector<uint8>& out, std::string* error = nullptr);

// A Smacker palette keeps 64 levels per colour component. SmkPaletteLevel
// gives the 8-bit value of level 0 to 63 as a reader gets it back; a palette
// made of these values comes back unchanged. SmkNearestLevel gives the level
// nearest to an 8-bit value, and SmkQuantisePalette moves each component of
// a palette to the value it will have after a round trip.
uint8 SmkPaletteLevel(int level);
int SmkNearestLevel(uint8 value);
void SmkQuantisePalette(std::array<uint8, 768>& palette);
