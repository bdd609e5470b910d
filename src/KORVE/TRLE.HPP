// TRLE: the row packing of cel pixels.
//
// A TRLE block holds the pixels of one cel of width w and height h (from its
// CelHeader); the cel's pixel offset points at the block. Little-endian:
//
//   0            5 x u16  segment markers: marker k is the last row of
//                         segment k; 0xFFFF when unused
//   10           h x u16  row offsets, each counted from its segment's base
//   10 + 2h      ...      the packed rows, row 0 first
//
// Segment k's base lies k x 65535 bytes past the block's start; a row lies in
// segment k when it comes after markers 0 to k - 1 and not after marker k.
//
// A packed row is a run of packets that produce exactly w pixels:
//   n = 0..127    literal: the next n + 1 bytes are pixels
//   n = 128       no operation (pads a row to an even length)
//   n = 129..255  repeat: the next byte, 257 - n times (2 to 128 pixels)
// Every packed row has an even length.
//
// The unpackers read outside data: they take the block's size, never read
// past it and never write past the pixels they are asked for. A row whose
// packets produce more pixels than asked has the surplus dropped.
#pragma once

#include <span>
#include <vector>

#include "TYPES.HPP"

constexpr int TRLE_MARKERS = 5;
constexpr uint16 TRLE_UNUSED_MARKER = 0xFFFF;
constexpr size_t TRLE_SEGMENT = 65535;  // distance between segment bases
constexpr size_t TRLE_MARKER_BYTES = 2 * TRLE_MARKERS;

// Bytes in front of the packed rows of a cel of this height.
constexpr size_t TRLE_TableSize(uint16 height) { return TRLE_MARKER_BYTES + 2 * size_t(height); }

// --- Packing ---

// Packs one row of width pixels and appends it to out; returns its length
// (always even).
size_t TRLE_EncodeRow(std::vector<uint8>& out, const uint8* row, uint16 width);

// Builds the whole block of a cel (pixels holds width x height bytes, row
// after row) into block, replacing its contents. False when the block cannot
// be cut into at most six segments.
bool TRLEEncode(std::vector<uint8>& block, std::span<const uint8> pixels, uint16 width, uint16 height);

// The same; returns the block's size. A block that needs more than six
// segments ends the program (exit code 1) after printing "\nERROR: Run Length
// Encoded cels can't be greater 327,000 bytes\n" on the standard output.
int32 TRLE_Encode(std::vector<uint8>& block, std::span<const uint8> pixels, uint16 width,
                  uint16 height);

// Packs a cel; returns the block's size, or -1 (with three lines on the
// standard output) when the block would be larger than the raw pixels.
int32 TRLE_Pack(std::span<const uint8> pixels, std::vector<uint8>& block, uint16 width,
                uint16 height);

// --- Unpacking ---

// Address of row's packed data in a block of blockSize bytes belonging to a
// cel of this height; null when the row is not below height or the table or
// the offset lies outside the block. The result may equal block + blockSize
// (an empty row of a cel of width 0).
const uint8* TRLE_RowAddress(const uint8* block, size_t blockSize, uint16 height, int row);

// Unpacks packets from [src, end) into dst until count pixels have been
// written; a packet that crosses count is cut there, so exactly count pixels
// are written and dst needs room for count only. Returns the first byte of
// the first packet not used, or null when the packets run past end (dst may
// then hold part of the row). A count of 0 or less reads nothing.
const uint8* TRLE_DecodeRow(uint8* dst, const uint8* src, const uint8* end, int count);

// The same walk over width pixels without writing.
const uint8* TRLE_SkipRow(const uint8* src, const uint8* end, int width);

// Unpacks all rows of a cel in order into dst (dstSize >= width x height),
// following the packets on from row 0's offset. False on damaged data or a
// destination that is too small. used (when given) gets the bytes of the
// block consumed, counted from its start. Quiet.
bool TRLEDecodeCel(const uint8* block, size_t blockSize, uint8* dst, size_t dstSize, uint16 width,
                   uint16 height, size_t* used = nullptr);

// The whole-cel unpacker as the tools use it: the same, through a work
// buffer of width x height + 150 bytes, reporting "\n\nALLOCATED %d BYTES!"
// and "\nUsed up %d bytes" on the standard output; when the buffer cannot be
// had it prints "\n\nCOULD NOT ALLOCATE %d BYTES!" and ends the program
// (exit code 1).
bool TRLE_DecodeCel(const uint8* block, size_t blockSize, uint8* dst, size_t dstSize, uint16 width,
                    uint16 height);
