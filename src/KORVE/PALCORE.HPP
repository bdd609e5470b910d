// Palette arithmetic shared by TPalette and PalCycler, apart from the objects:
// the screen palette's two access functions, the fade levels and the colour
// rotation of a cycle.
//
// A palette is 256 entries of red, green, blue (8 bits each), 768 bytes.
#pragma once

#include "TYPES.HPP"

constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_BYTES = 768;

// Sets screen entries first to last (last capped at 255; nothing when
// last < first or first is outside 0..255) from consecutive triples starting
// at entries, which addresses the triple of entry first.
void ASetPalette(const uint8* entries, int32 first, int32 last);
// Reads screen entries first to last (the same rules) into consecutive
// triples starting at entries.
void AGetPalette(uint8* entries, int32 first, int32 last);

// Test seam: called after every change ASetPalette makes, with the whole
// screen palette as it then stands (null: no observer). Never reachable from
// a player setting.
using PaletteObserver = void (*)(const uint8* screen);
void ASetPaletteObserver(PaletteObserver fn);

// One level of a fade: every component of out = from x level / steps
// (integer division). steps must be above 0.
void PalFadeLevel(const uint8* from, uint8* out, int32 level, int32 steps);

// Rotates entries start to end of a 768-byte table by one place. With
// towardLower every entry takes the colour of the entry after it and entry
// end the old colour of entry start; otherwise every entry takes the colour
// of the entry before it and entry start the old colour of entry end.
// Nothing for start >= end or a range outside 0..255.
void PalRotate(uint8* table, int32 start, int32 end, bool towardLower);

// The counting of a colour cycle, one call per due step.
// No default member initialisers: it is embedded in a savable object and
// keeps the bytes a restore brings (value-initialise it: PalCycleCount{}).
struct PalCycleCount {
    uint8 type;        // 1 to 4
    uint16 limit;      // laps to run, 0 = endless (doubled for 3 and 4)
    uint16 stepCount;  // steps taken in the current lap
    uint16 laps;       // laps completed
    uint8 direction;   // 1 toward lower indices, 0 toward higher
    uint8 start;
    uint8 end;
    uint32 range;      // end - start: steps in a lap

    // Sets a cycle up; false for a type outside 1 to 4 or start >= end.
    bool Setup(uint8 type, int32 start, int32 end, uint16 laps);

    struct Step {
        bool rotate = false;       // rotate the range this step
        bool towardLower = false;  // in this direction
        bool done = false;         // the limit is reached after this step
    };
    // Counts one step: the direction it rotates in and whether the cycle is
    // then done. Type 0 does nothing.
    Step Advance();
};
