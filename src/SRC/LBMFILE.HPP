// The picture file of snapshots: an IFF FORM of type PBM (one byte a pixel,
// rows packed with ByteRun1) of a 320 x 400 screen, with its palette,
// colour-cycling placeholders and an 80 x 100 thumbnail.
//
// FILE (numbers big-endian; a chunk's length leaves out its 8-byte header):
//   0     "FORM", length 1202 + T + B (the file's size - 8), "PBM "
//   12    "BMHD", 20: width 320, height 400, origin 0, 0 (u16 each), planes 8,
//         masking 0, compression 1 (ByteRun1), pad 0, transparent colour 254
//         (u16), aspect 5, 6, page 320 x 200 (u16 each)
//   40    "CMAP", 768: the 256 palette entries as the screen holds them
//         (red, green, blue, 8 bits each)
//   816   "DPPS", 110: zero bytes
//   934   16 times "CRNG", 8: zero bytes
//   1190  "TINY", packed thumbnail length + 4; width 80, height 100 (u16
//         each); the packed thumbnail (row r is screen row 4r, every fourth
//         pixel), then a zero byte when its length is odd: T is that even
//         length
//   1202 + T  "BODY", B; the 400 packed rows, then a zero byte when their
//         length is odd: B is that even length (the BODY length counts its
//         pad byte)
//
// ByteRun1, one row at a time: two equal bytes start a replicate run of
// every following equal byte; otherwise a literal run goes on until three
// equal bytes begin or the row ends. Runs longer than 128 are cut into
// pieces of 128 and a remainder: a literal piece of n is n - 1 and the n
// bytes, a replicate piece of n is 257 - n and the byte; 128 is never
// written. A row of n bytes packs into at most n + ceil(n / 128) bytes.
#pragma once

#include <cstddef>
#include <vector>

#include "TYPES.HPP"

constexpr int LBM_WIDTH = 320;
constexpr int LBM_HEIGHT = 400;
constexpr size_t LBM_IMAGE_BYTES = size_t(LBM_WIDTH) * LBM_HEIGHT;
constexpr int LBM_THUMB_WIDTH = 80;
constexpr int LBM_THUMB_HEIGHT = 100;
constexpr size_t LBM_THUMB_BYTES = size_t(LBM_THUMB_WIDTH) * LBM_THUMB_HEIGHT;
constexpr size_t LBM_HEADER_BYTES = 40;
constexpr size_t LBM_PALETTE_BYTES = 768;
// The bytes in front of the packed thumbnail.
constexpr size_t LBM_THUMB_OFFSET = 1202;
// The largest file a reader takes in.
constexpr size_t LBM_READ_MAX = size_t(16) << 20;

// Packs n bytes of one row into out, which has room for the worst case
// (n + (n + 127) / 128 bytes); returns the packed length.
size_t ByteRun1Pack(const uint8* row, size_t n, uint8* out);
// Unpacks a stream into out, at most outSize bytes: a code n below 128
// copies the next n + 1 bytes, one of 128 or more repeats the next byte
// (1 - n) mod 256 times (129 times for 128). Stops at the end of either;
// returns the bytes written.
size_t ByteRun1Unpack(const uint8* in, size_t inSize, uint8* out, size_t outSize);

class LbmFile {
public:
    // Every buffer is made here; writing and reading allocate nothing more
    // (reading takes the file into a buffer of its own).
    LbmFile();

    // The picture to write, or the one read: 320 x 400 colour indices and
    // the 256 palette entries.
    uint8* Image() { return image_.data(); }
    uint8* Palette() { return palette_; }
    const uint8* Image() const { return image_.data(); }
    const uint8* Palette() const { return palette_; }

    // Writes the picture as the file named (a DOS name, OsFileOpen's rules),
    // whole or not at all: into a temporary file renamed over the old one
    // once every byte is on disk. False, with a logged line, when the file
    // cannot be made or written (the old file stays).
    bool Write(const char* name);
    // The file's bytes for the picture as it stands (what Write writes).
    std::vector<uint8> Bytes();

    // Reads a PBM file into the picture: its palette when a CMAP follows
    // BMHD, its body unpacked into the 320 x 400 image (never past it,
    // whatever the header says). False, with a logged line, when the file
    // cannot be read or is no such picture.
    bool Read(const char* name);
    // The same from bytes already in memory.
    bool ReadBytes(const uint8* bytes, size_t size);

    // From the last write or read.
    uint32 FormLength() const { return formLength_; }
    uint32 BodyLength() const { return bodyLength_; }
    uint32 ThumbLength() const { return thumbLength_; }
    int32 Width() const { return width_; }
    int32 Height() const { return height_; }
    // The bytes the last read unpacked into the image.
    size_t Unpacked() const { return unpacked_; }

private:
    // Packs the image and the thumbnail; the lengths of both, without pads.
    void Pack();

    uint8 header_[LBM_HEADER_BYTES];
    uint8 palette_[LBM_PALETTE_BYTES];
    uint32 bodyLength_;   // packed, without the pad byte
    uint32 thumbLength_;  // packed, without the pad byte
    uint32 formLength_;
    int32 width_;
    int32 height_;
    size_t unpacked_;
    std::vector<uint8> image_;
    std::vector<uint8> pack_;       // the packed body
    std::vector<uint8> thumb_;
    std::vector<uint8> thumbPack_;  // the packed thumbnail
};
