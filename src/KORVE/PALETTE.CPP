// TPalette, PalUtility and PalCycler (see PALETTE.HPP).
#include "PALETTE.HPP"

#include <algorithm>
#include <cstring>

#include "APIRES.HPP"
#include "EVENTMGR.HPP"
#include "video_linux.hpp"

namespace {

// The 768 bytes of palette resource number; fatal, reported at the caller's
// line, when it holds another size.
const uint8* PaletteData(int32 number, const char* who, int line = __builtin_LINE()) {
    const grip g = ALoad(RES_PALETTE, number, false);
    const Resource* r = static_cast<const Resource*>(ADeref(g));
    if (r->Size() != uint32(PALETTE_BYTES))
        ReportFatalErrorF(__FILE__, line, "%s(%d) - palette resource holds %u bytes, not 768", who, int(number),
                          unsigned(r->Size()));
    return AGetResData(g);
}

}  // namespace

// ---------------------------------------------------------------------------
// TPalette

TPalette::TPalette() : reservedP_(0) {
    std::memset(table_, 0, sizeof table_);
    for (int i = 1; i <= 252; ++i) std::memset(table_ + i * 3, 119, 3);
    const uint8 fixed[9] = {255, 255, 0, 0, 255, 255, 255, 255, 255};
    std::memcpy(table_ + 253 * 3, fixed, sizeof fixed);
}

TPalette::~TPalette() = default;

int TPalette::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) {
        if (std::fputc(reservedP_, file) == EOF) return 0;
        return std::fwrite(table_, 1, sizeof table_, file) == sizeof table_ ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[1 + PALETTE_BYTES];
        if (std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
        reservedP_ = b[0];
        std::memcpy(table_, b + 1, PALETTE_BYTES);
        return 1;
    }
    return 0;
}

void TPalette::Load(int32 number) {
    std::memcpy(table_, PaletteData(number, "TPalette::Load"), PALETTE_BYTES);
}

void TPalette::CopyFromRes(int32 number, int32 sourceStart, int32 count, int32 destStart) {
    const uint8* src = PaletteData(number, "TPalette::CopyFromRes");
    if (sourceStart < 0 || destStart < 0 || count <= 0) return;
    const int64_t n = std::min<int64_t>({int64_t(count), int64_t(PALETTE_ENTRIES) - sourceStart,
                                         int64_t(PALETTE_ENTRIES) - destStart});
    if (n <= 0) return;
    std::memmove(table_ + size_t(destStart) * 3, src + size_t(sourceStart) * 3, size_t(n) * 3);
}

void TPalette::Apply() { ASetPalette(table_, 0, 255); }

void TPalette::ApplyRange(int32 start, int32 end) {
    if (end < start) APanic("endGun less than startGun");
    if (start < 0 || start > 255) return;
    ASetPalette(table_ + size_t(start) * 3, start, end);
}

void TPalette::GetScreenRange(uint8* table, int32 start, int32 end) {
    if (end < start) APanic("endGun less than startGun");
    if (!table || start < 0 || start > 255) return;
    AGetPalette(table + size_t(start) * 3, start, end);
}

void TPalette::FadeOut(int32 steps) {
    uint8 screen[PALETTE_BYTES];
    AGetPalette(screen, 0, 255);
    if (steps <= 1) {
        std::memset(table_, 0, sizeof table_);
        Apply();
        return;
    }
    std::memcpy(table_, screen, sizeof table_);
    for (int32 i = steps; i >= 0; --i) {
        PalFadeLevel(screen, table_, i, steps);
        Apply();
        // The step reaches the window, paced, so the fade is seen.
        VideoShowPaletteStep();
    }
}

void TPalette::FadeIn(int32 steps) {
    if (steps <= 1) {
        Apply();
        return;
    }
    uint8 target[PALETTE_BYTES];
    std::memcpy(target, table_, sizeof target);
    for (int32 i = 1; i <= steps; ++i) {
        PalFadeLevel(target, table_, i, steps);
        Apply();
        VideoShowPaletteStep();
    }
}

VRH_SAVABLE_CLASS(TPalette);

// ---------------------------------------------------------------------------
// PalUtility

PalUtility::PalUtility() : notify_(0) { std::memset(working_, 0, sizeof working_); }

PalUtility::~PalUtility() = default;

void PalUtility::Setup(Utilizer*) {}

VRH_SAVABLE_CLASS(PalUtility);

// ---------------------------------------------------------------------------
// PalCycler

PalCycler::PalCycler(int32 type, int32 start, int32 end, grip paletteGrip, uint32 interval,
                     uint16 laps, grip notify)
    : count_() {
    if (start >= end || start < 0 || end > 255) APanicF("Invalid cycle range: %d %d", start, end);
    if (type < 1 || type > 4) APanicF("Invalid cycle type: %d", type);
    count_.Setup(uint8(type), start, end, laps);
    SetInterval(interval);
    owner_ = paletteGrip;
    notify_ = notify;
    const TPalette* palette = AObject<TPalette>(paletteGrip);
    std::memcpy(working_ + size_t(start) * 3, palette->Table() + size_t(start) * 3,
                size_t(end - start + 1) * 3);
}

PalCycler::~PalCycler() = default;

bool PalCycler::RestoreCheck(RestoreAudit& audit) {
    if (!PalUtility::RestoreCheck(audit)) return false;
    const PalCycleCount& c = count_;
    if (c.type > 4 || c.start >= c.end || c.range != uint32(c.end - c.start))
        return audit.Fail("PalCycler: type %d over %d..%d is not a cycle", c.type, c.start, c.end);
    return true;
}

void PalCycler::Step() {
    const PalCycleCount::Step s = count_.Advance();
    if (!s.rotate) return;
    PalRotate(working_, count_.start, count_.end, s.towardLower);
    ASetPalette(working_ + size_t(count_.start) * 3, count_.start, count_.end);
    if (s.done) {
        if (notify_) APostNotice(1, notify_, 0, 0);
        AObject<TPalette>(owner_)->RemoveUtility(ownGrip_);  // deletes this
    }
}

VRH_SAVABLE_CLASS(PalCycler);
