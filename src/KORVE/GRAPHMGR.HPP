// The graphics manager: the display list of sprite images sorted by drawing
// priority, the pool of dirty rectangles, the update pass that recomposes only
// the dirty areas into an off-screen buffer and copies them to the screen
// page, the scale table by which sprites shrink with their screen row, and
// the manager's save callback.
#pragma once

#include <cstdio>

#include "BYTES.HPP"
#include "RECT.HPP"
#include "TYPES.HPP"

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 400;

// --- Dirty rectangles -------------------------------------------------------

// 20 half-open slots. A slot is free when its y2 is 0 (a free slot has all
// corners 0). Each used slot keeps as its cached area the area it had when it
// was added or last merged, before it was clipped to the screen.
class TRectPool {
public:
    static constexpr int kSlots = 20;

    TRectPool() = default;

    // Stores an inclusive rectangle with x2 + 1 and y2 + 1, or a half-open one
    // unchanged, in the first free slot (slot 0 when none is free), then clips
    // it to the screen. An area that the clipping leaves wholly off the
    // screen takes no slot. Returns the count after the addition; a count that
    // reaches 20 is reduced at once.
    int AddRect(const Rectangle& inclusive);
    int AddRect(const TClipRect& halfOpen);

    // Merges pairs whose bounding box wastes less than half again their
    // combined area (2 x bounding area <= 3 x the two cached areas). Returns
    // the count.
    int MergeRects();
    // Brings a full pool below 20: merges, and when that is not enough forces
    // one merge of the two largest slots.
    void ReduceRects();
    // All slots free, count 0.
    void Clear();

    bool Used(int i) const { return slots_[i].y2 != 0; }
    const TClipRect& Slot(int i) const { return slots_[i]; }
    TClipRect& Slot(int i) { return slots_[i]; }
    int Count() const { return count_; }

private:
    int Store(const TClipRect& r);
    void Free(int i);

    TClipRect slots_[kSlots];
    int32 count_ = 0;
    int32 iter_ = 0;
};

// --- Scale table ------------------------------------------------------------

// Drawing scale per screen row 0 .. 639 (256 = full size), for sprites that
// scale with their row.
class ScaleTable {
public:
    static constexpr int kRows = 640;
    static constexpr size_t kRecordSize = 2 + 2 * kRows;  // 1282

    ScaleTable();
    virtual ~ScaleTable() = default;

    // The rows as the screen uses them: 0 .. 129 at half size, a ramp from
    // 128 at row 130 to 256 at row 339, full size below.
    void SetScreenRows();
    // The scale of a row; rows outside 0 .. 639 take the nearest end.
    int32 ScaleAt(int32 row) const;
    uint16 Entry(int row) const { return scales_[row]; }

    // SAVE_WRITE writes, RESTORE_READ reads the 1282-byte record (the
    // reserved word, then the 640 scales); returns 1 for those, else 0. A
    // short read changes nothing and returns 0.
    virtual int Archive(uint16 mode, FILE* file);
    void WriteRecord(ByteWriter& out) const;
    bool ReadRecord(ByteReader& in);

private:
    uint16 reserved_ = 0;
    uint16 scales_[kRows];
};
