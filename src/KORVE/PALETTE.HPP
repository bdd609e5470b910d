// Palettes: TPalette, a 256-entry palette object that loads palette
// resources (type 5, exactly 768 bytes), sends itself or a range of itself to
// the screen and fades the screen to black and back; PalCycler, a utility of
// a TPalette that rotates a range of colours on the screen.
//
// FADES send the whole table to the screen once per level, and each level
// reaches the window, paced by the platform (VideoShowPaletteStep):
//   FadeOut(n): the screen palette is read; for n <= 1 the table becomes
//     black and is sent; otherwise for i = n, n - 1, ..., 0 every component
//     is screen x i / n (n + 1 palettes). The table ends black.
//   FadeIn(n): for n <= 1 the table is sent; otherwise for i = 1 .. n every
//     component is table x i / n. The table ends as it was.
//
// CYCLES: each due step of a PalCycler rotates its own copy of entries start
// to end by one place (the palette's table is never rotated) and sends that
// range to the screen. Types: 1 toward lower indices, 2 toward higher, 3 and
// 4 the same but turning after every lap (a lap is end - start steps, and
// the laps are counted there and back, so the limit is doubled). At its limit
// (0 = endless) it posts notice type 1 to its notify target and its palette
// removes it.
//
// Record (TMovable::Archive) of a TPalette: 769 bytes, the reserved byte and
// the table. PalCycler carries Utility's record.
#pragma once

#include "PALCORE.HPP"
#include "UTILITY.HPP"

class TPalette : public Utilizer {
public:
    // Entry 0 black, 1..252 grey (119), 253 yellow, 254 cyan, 255 white.
    TPalette();
    explicit TPalette(ReviveTag t) : Utilizer(t) {}
    ~TPalette() override;
    int Archive(uint16 mode, FILE* file) override;

    // The whole table from palette resource number (fatal when it is not
    // 768 bytes).
    void Load(int32 number);
    // count entries of palette resource number from entry sourceStart into the
    // table from entry destStart; entries that would fall outside either
    // palette are not copied.
    void CopyFromRes(int32 number, int32 sourceStart, int32 count, int32 destStart);
    // The table to the screen.
    void Apply();
    // Entries start to end to the screen; end < start is fatal.
    void ApplyRange(int32 start, int32 end);
    // Screen entries start to end into table (768 bytes) at the same entries;
    // end < start is fatal.
    void GetScreenRange(uint8* table, int32 start, int32 end);
    void FadeOut(int32 steps);
    void FadeIn(int32 steps);

    uint8* Table() { return table_; }
    const uint8* Table() const { return table_; }

protected:
    uint8 reservedP_;
    uint8 table_[PALETTE_BYTES];
};

// A utility working on a TPalette, its owner.
class PalUtility : public Utility {
public:
    PalUtility();
    explicit PalUtility(ReviveTag t) : Utility(t) {}
    ~PalUtility() override;
    // Nothing to set up.
    void Setup(Utilizer* owner) override;

    grip NotifyTarget() const { return notify_; }
    const uint8* Working() const { return working_; }

protected:
    grip notify_;  // told with notice type 1 when the utility ends by itself
    uint8 working_[PALETTE_BYTES];
};

class PalCycler : public PalUtility {
public:
    // type 1..4 (else fatal "Invalid cycle type: %d"), entries start < end
    // within 0..255 (else fatal "Invalid cycle range: %d %d"), on the palette
    // in paletteGrip, every interval ticks, laps laps (0 endless). The
    // caller attaches it to the palette with Utilizer::AddUtility.
    PalCycler(int32 type, int32 start, int32 end, grip paletteGrip, uint32 interval, uint16 laps,
              grip notify);
    explicit PalCycler(ReviveTag t) : PalUtility(t) {}
    ~PalCycler() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    void Step() override;

    const PalCycleCount& Count() const { return count_; }

protected:
    PalCycleCount count_;
};
