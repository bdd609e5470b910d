// Cels and the blitters that copy them into 8-bit buffers.
//
// A cel is a rectangle of 8-bit palette indices with a hot spot. Colour 254
// is transparent everywhere: a blitter that honours transparency never writes
// a source pixel of 254.
//
// CelHeader, 18 bytes, little-endian, the same layout in files and in memory:
//   0  i32  x origin: the hot spot's column from the cel's left edge
//   4  i32  y origin: the hot spot's row from the cel's top edge
//   8  u16  width
//   10 u16  height
//   12 u16  creator's value (ACreateCel's last argument; nothing reads it)
//   14 u32  pixel data offset, counted from the end of the cel header table
//
// An image resource (type 0 CEL or 1 ANIM) holds `cel count` headers (cel n,
// from 1, at table + 18 x (n - 1)) followed by the pixels: raw (width x
// height bytes, row after row) or, with the resource's packing bit 4, one
// TRLE block per cel (TRLE.HPP). Packing bit 8 (SRLE) cannot be drawn.
//
// SAFETY
//   Cel data comes from files and saved games. The blitter core (CelBlitDraw)
//   takes the size of the source and of the target with every request and
//   refuses, before writing anything, a request that would read or write
//   outside them; a packed row that runs out stops the draw at that row.
//   ADrawCel turns a refusal into a fatal error; the fuzz target and tests
//   call the core directly.
#pragma once

#include <cstddef>

#include "BYTES.HPP"
#include "RESOURCE.HPP"
#include "T12.HPP"
#include "TYPES.HPP"

class Rectangle;
class Scrimage;

constexpr uint8 CEL_TRANSPARENT = 254;
// Packed cels are unpacked one row at a time into a buffer of this many pixels.
constexpr int PACKED_CEL_MAX_WIDTH = 640;

// Resource packing bits (the resource's packing word): RES_PACK_TRLE and
// RES_PACK_SRLE, with the packer's own, in T12.HPP.

// CelHeader (x and y the hot spot, width, height, lastWord the creator's
// value, pixelOffset) and CEL_HEADER_BYTES come with the resource objects
// (RESOURCE.HPP), as do ReadCelHeader and WriteCelHeader.

// --- Image resource data, as the drawing code sees it -------------------

// The data of an image resource: the header table and the pixels behind it.
struct CelImage {
    const uint8* data = nullptr;
    size_t size = 0;       // bytes of data
    uint32 celCount = 0;   // headers in the table
    uint16 packing = 0;    // RES_PACK_TRLE, RES_PACK_SRLE or 0
};

// Where one cel's pixels lie in an image, checked against the image's size.
struct CelLocation {
    CelHeader header;
    const uint8* pixels = nullptr;  // raw pixels or the TRLE block
    size_t available = 0;           // bytes from pixels to the end of the data
};

enum class CelCheck {
    Ok,
    BadNumber,    // cel number 0 or past the header table
    BadTable,     // the header table does not fit in the data
    BadOffset,    // the pixel offset points outside the data
    ShortPixels,  // raw pixels run past the end of the data
    TooWide,      // a packed cel wider than PACKED_CEL_MAX_WIDTH
    BadRowTable,  // a packed cel's row table runs past the end of the data
};
const char* CelCheckText(CelCheck c);

// Finds cel n (from 1) of an image and checks that its header and pixels lie
// inside the data: raw pixels must be whole; a packed cel's row table must be
// there and its width at most 640 (its rows are checked as they are drawn).
CelCheck LocateCel(const CelImage& image, int32 n, CelLocation* out);

// --- The blitters -------------------------------------------------------

// Request flags.
constexpr uint32 CEL_SCALED = 1;
constexpr uint32 CEL_TRLE = 2;
constexpr uint32 CEL_OPAQUE = 4;  // colour 254 is copied like any other
constexpr uint32 CEL_SRLE = 8;
constexpr uint32 CEL_FLIP = 16;    // vertical flip
constexpr uint32 CEL_MIRROR = 32;  // horizontal mirror
constexpr uint32 CEL_REMAP = 128;

// One row span for CopyPixels. source[sourceIndex + i], i = 0 .. count - 1, is
// written at target[targetIndex + position], the position starting at 0 and
// moving by step (1), or starting at count - 1 and moving by step (-1).
struct PixelSpan {
    const uint8* source = nullptr;
    uint8* target = nullptr;
    const uint8* remapTable = nullptr;  // none = no remap
    uint32 remapStart = 0;
    uint32 remapCount = 0;
    int32 count = 0;
    int32 sourceIndex = 0;
    int32 targetIndex = 0;
    int32 step = 1;
    uint8 transparent = 1;  // 1 = skip colour 254
    uint8 srle = 0;         // must be 0
};

// Copies one span. A span with its SRLE byte set is the fatal error
// "CopyPixels doesn't handle SRLE". The caller makes sure the span lies
// inside both buffers (the blitter core does).
void CopyPixels(PixelSpan* span);

// A draw as the core does it: every field of a CelDrawRequest resolved, plus
// the sizes it checks against.
struct CelBlit {
    uint32 flags = 0;
    int32 x1 = 0, y1 = 0, y2 = -1;  // target corner and rows (inclusive)
    int32 width = 0;                // target width: columns x1 .. x1 + width - 1
    int32 stride = 0;               // bytes per target row
    int32 sourceX = 0, sourceY = 0;
    int32 celWidth = 0;
    int32 celHeight = 0;  // rows of a packed source
    const uint8* source = nullptr;
    size_t sourceSize = 0;
    uint8* target = nullptr;
    size_t targetSize = 0;
    int32 scale = 256;
    const uint8* remapTable = nullptr;  // effective remap of the raw blitters
    uint32 remapStart = 0;
    uint32 remapCount = 0;
};

enum class CelBlitStatus {
    Ok,
    Srle,       // SRLE source: cannot be drawn
    BadTarget,  // the area does not lie inside the target buffer
    BadSource,  // the area reaches outside the cel's pixels
    BadRow,     // a packed row is missing or runs out of data
    TooWide,    // a packed cel wider than PACKED_CEL_MAX_WIDTH
};
const char* CelBlitStatusText(CelBlitStatus s);

// Draws by the flags 1 (scaled), 2 (TRLE) and 8 (SRLE): the plain blitter
// (flip, mirror, opaque, remap), the scaled blitter (254 always transparent,
// remap), the packed blitter (opaque) or the packed scaled blitter. Packed
// draws never remap. An empty area (no rows or no columns) and a scale of 0
// or less draw nothing. Everything is checked before the first write, except
// packed rows, which are checked one at a time as they are drawn.
CelBlitStatus CelBlitDraw(const CelBlit& b);

// --- Requests -------------------------------------------------------------

// The argument of ADrawCel. The sizes at the end bound what the blitters may
// read from source and write from targetBase; every caller fills them.
struct CelDrawRequest {
    uint32 flags = 0;
    const Rectangle* target = nullptr;  // area to fill, target coordinates, inclusive
    int32 stride = 0;
    int32 sourceX = 0;
    int32 sourceY = 0;
    int32 celWidth = 0;
    const uint8* source = nullptr;
    uint8* targetBase = nullptr;
    uint8* targetPixel = nullptr;      // filled by callers, read by no blitter
    const Scrimage* sprite = nullptr;  // its remap range serves the plain blitter
    int32 scale = 256;
    const uint8* remapTable = nullptr;
    uint32 remapStart = 0;
    uint32 remapCount = 0;
    // Bounds.
    int32 celHeight = 0;
    size_t sourceSize = 0;
    size_t targetSize = 0;
};

// A sprite's colour remap as the plain blitter takes it (Scrimage::RemapRange,
// SCRIMAGE.CPP): the table's address and range, or null.
const uint8* ASpriteRemap(const Scrimage* sprite, uint32* start, uint32* count);

// Resolves the request (target width and rows, the remap the dispatch picks)
// into the core's form.
CelBlit CelBlitFromRequest(const CelDrawRequest& r);

// Draws one cel. An SRLE source is the fatal error "CopyPixels doesn't handle
// SRLE"; a request the core refuses is the fatal error "ADrawCel() - %s"
// with the core's reason.
void ADrawCel(const CelDrawRequest& r);
// The same, returning the core's refusal instead (SRLE is still fatal), for
// callers that name the cel in their own message.
CelBlitStatus ATryDrawCel(const CelDrawRequest& r);
