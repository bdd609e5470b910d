// T12: the engine's compression of resource data.
//
// An LZW coder with variable-width codes of 9 to 12 bits written most
// significant bit first into bytes filled from bit 0x80 down. Codes 0 to 255
// are bytes, 256 ends the data, 257 widens the code by one bit, 258 clears the
// dictionary (9 bits again, next code 259), 259 to 4095 are dictionary
// strings (a dictionary code followed by one byte). The stream has no header,
// length or checksum; it ends at its end code.
//
// Two layers:
// - T12Encode / T12Decode never stop the program; they report what went
//   wrong in a T12Result. The decoder is a reader of outside data: it never
//   reads past its input (nor past the input limit), never writes past the
//   destination, and rejects codes that name no dictionary entry.
// - The engine's entry points (T12_Flatten, T12_Expand, WritePacked,
//   ReadPacked) stop the program with the engine's messages on failure.
//
// Streams that do not sit in memory (files) come in through T12ByteSource
// and go out through T12ByteSink, one byte at a time, so nothing past the end
// code is ever consumed.
#pragma once

#include <vector>

#include "BYTES.HPP"
#include "TYPES.HPP"

// Resource packing flags (the first word of a resource header).
constexpr uint16 RES_PACK_T12 = 2;   // data packed with T12
constexpr uint16 RES_PACK_TRLE = 4;  // cel pixels packed by rows (TRLE)
constexpr uint16 RES_PACK_SRLE = 8;  // cel pixels in the SRLE form

// True when data with these packing flags are one T12 stream: the flags with
// the TRLE bit removed must be exactly 2 (so 2 and 6 are, 8 and 10 are not).
constexpr bool T12_IsPacked(uint16 flags) { return (flags & ~RES_PACK_TRLE) == RES_PACK_T12; }

// Stream codes.
constexpr uint16 T12_CODE_END = 256;
constexpr uint16 T12_CODE_WIDEN = 257;
constexpr uint16 T12_CODE_RESET = 258;
constexpr uint16 T12_FIRST_CODE = 259;
constexpr uint16 T12_MAX_CODE = 4095;
constexpr int T12_MIN_WIDTH = 9;
constexpr int T12_MAX_WIDTH = 12;

enum class T12Status : uint8 {
    Ok,
    EndOfData,    // the input (or the input limit) ran out before the end code
    BadCode,      // a code that names no entry, a width past 12 bits, a full dictionary
    TooLarge,     // the output would pass the destination
    WriteFailed,  // a byte sink refused a byte
};

struct T12Result {
    T12Status status = T12Status::Ok;
    size_t produced = 0;  // bytes written to the destination (decoder) or the output (encoder)
    size_t consumed = 0;  // bytes taken from the input
    bool ok() const { return status == T12Status::Ok; }
};

// One byte at a time from a stream; false at its end.
class T12ByteSource {
public:
    virtual ~T12ByteSource() = default;
    virtual bool Next(uint8& byte) = 0;
};

// One byte at a time to a stream; false when the byte could not be written.
class T12ByteSink {
public:
    virtual ~T12ByteSink() = default;
    virtual bool Put(uint8 byte) = 0;
};

// --- Packing ---

// Packs length bytes and appends the stream to out. Cannot fail.
T12Result T12Encode(const uint8* data, size_t length, ByteWriter& out);
// Packs length bytes into a sink. On a refused byte: WriteFailed, and
// lastByte tells whether it was the final, partly filled byte.
T12Result T12Encode(const uint8* data, size_t length, T12ByteSink& out, bool* lastByte = nullptr);

// Packs length bytes; returns the number of bytes written.
uint32 T12_Flatten(ByteWriter& out, uint32 length, const uint8* data);
// The same into a sink; a refused byte is fatal: "T12_Outputbits: rack
// error!\n" inside the stream, "T12_Flatten: unable to write rack!\n" for the
// partly filled last byte.
uint32 T12_Flatten(T12ByteSink& out, uint32 length, const uint8* data);

// T12 when the flags say so (the packed byte count), else the data as they
// are (length).
uint32 WritePacked(ByteWriter& out, uint32 length, const uint8* data, uint16 flags);

// --- Unpacking ---

// Unpacks one stream into dst (dstSize bytes of room), taking at most limit
// bytes from the input. A memory input advances by the bytes consumed.
// Strings are copied in whole chunks where the room allows, so when the
// stream ends before the room is full, or fails, up to 15 bytes after the
// produced ones may have been overwritten (never past dstSize).
T12Result T12Decode(ByteReader& in, size_t limit, uint8* dst, size_t dstSize);
T12Result T12Decode(T12ByteSource& in, size_t limit, uint8* dst, size_t dstSize);

// The engine's expander: returns the number of bytes produced. Output that
// would pass dstSize is not written; the result is then dstSize + 1, so a
// caller's "longer than the area" check sees it. Running out of input is
// fatal: "T12_InputBits: unexpected end of data!\n"; a damaged stream is
// fatal: "T12_Expand: damaged data!\n". dstSize must be below 0xFFFFFFFF.
uint32 T12_Expand(ByteReader& in, uint32 limit, uint8* dst, uint32 dstSize);
uint32 T12_Expand(T12ByteSource& in, uint32 limit, uint8* dst, uint32 dstSize);

// Reads length bytes of resource data into dst (which holds length bytes):
// a T12 stream when the flags say so (limit and room are both length; the
// result is T12_Expand's), otherwise length plain bytes copied from the
// input (the result is 0). A plain copy that finds fewer than length bytes
// is fatal: "ReadPacked: unexpected end of data!\n".
uint32 ReadPacked(ByteReader& in, uint32 length, uint8* dst, uint16 flags);

class TFile;
// The same over an open file: a packed stream is read byte by byte, plain
// data with TFile::Read (a short read is its fatal error).
uint32 ReadPacked(TFile& in, uint32 length, uint8* dst, uint16 flags);
// Writes length bytes to a file, packed when the flags say so; returns the
// bytes written.
uint32 WritePacked(TFile& out, uint32 length, const uint8* data, uint16 flags);
