// Screen palette access, fades and colour rotation (see PALCORE.HPP).
#include "PALCORE.HPP"

#include <cstring>

#include "video_linux.hpp"

namespace {

PaletteObserver gObserver = nullptr;

// Clamps a range to the palette; false when nothing is left.
bool ClampRange(int32 first, int32* last) {
    if (first < 0 || first > 255 || *last < first) return false;
    if (*last > 255) *last = 255;
    return true;
}

}  // namespace

void ASetPalette(const uint8* entries, int32 first, int32 last) {
    if (!entries || !ClampRange(first, &last)) return;
    uint8 full[PALETTE_BYTES] = {};
    const size_t count = size_t(last - first + 1);
    std::memcpy(full + size_t(first) * 3, entries, count * 3);
    VideoSetPalette(full, unsigned(first), unsigned(last));
    if (gObserver) {
        uint8 screen[PALETTE_BYTES];
        VideoGetPalette(screen, 0, 255);
        gObserver(screen);
    }
}

void ASetPaletteObserver(PaletteObserver fn) { gObserver = fn; }

void AGetPalette(uint8* entries, int32 first, int32 last) {
    if (!entries || !ClampRange(first, &last)) return;
    uint8 full[PALETTE_BYTES] = {};
    VideoGetPalette(full, unsigned(first), unsigned(last));
    const size_t count = size_t(last - first + 1);
    std::memcpy(entries, full + size_t(first) * 3, count * 3);
}

void PalFadeLevel(const uint8* from, uint8* out, int32 level, int32 steps) {
    for (int i = 0; i < PALETTE_BYTES; ++i) out[i] = uint8(int64_t(from[i]) * level / steps);
}

void PalRotate(uint8* table, int32 start, int32 end, bool towardLower) {
    if (start < 0 || end > 255 || start >= end) return;
    uint8* first = table + size_t(start) * 3;
    const size_t span = size_t(end - start) * 3;  // bytes of all entries but one
    uint8 keep[3];
    if (towardLower) {
        std::memcpy(keep, first, 3);
        std::memmove(first, first + 3, span);
        std::memcpy(first + span, keep, 3);
    } else {
        std::memcpy(keep, first + span, 3);
        std::memmove(first + 3, first, span);
        std::memcpy(first, keep, 3);
    }
}

bool PalCycleCount::Setup(uint8 t, int32 s, int32 e, uint16 lapCount) {
    if (t < 1 || t > 4) return false;
    if (s >= e || s < 0 || e > 255) return false;
    type = t;
    direction = (t == 1 || t == 3) ? 1 : 0;
    stepCount = 0;
    laps = 0;
    uint32 l = lapCount;
    if (t == 3 || t == 4) l *= 2;  // a lap there and a lap back
    limit = uint16(l > 0xFFFF ? 0xFFFF : l);
    start = uint8(s);
    end = uint8(e);
    range = uint32(e - s);
    return true;
}

PalCycleCount::Step PalCycleCount::Advance() {
    Step s;
    if (type == 0) return s;
    s.rotate = true;
    s.towardLower = direction == 1;
    ++stepCount;
    if (stepCount >= range) {
        stepCount = 0;
        ++laps;
        if (type == 3 || type == 4) direction = direction ? 0 : 1;
    }
    s.done = limit != 0 && laps >= limit;
    return s;
}
