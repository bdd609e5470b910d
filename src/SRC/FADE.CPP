// The screen tint; see FADE.HPP.
#include "FADE.HPP"

#include <algorithm>
#include <cstring>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSE.HPP"
#include "PALETTE.HPP"
#include "video_linux.hpp"

VRH_SAVABLE_CLASS(FadeTo);

namespace {

void ReleaseCel(int32 number) {
    if (!number || !AResMgrReady()) return;
    if (grip g = AFindRes(RES_CEL, number, false)) AReleaseRes(g, true);
}

// The nearest of entries 0 to 15 to (r, g, b); the lowest wins a tie.
uint8 Nearest(const uint8* palette, int32 r, int32 g, int32 b) {
    int64_t best = 10000000;
    uint8 found = 0;
    for (int i = 0; i < 16; ++i) {
        const int64_t dr = palette[3 * i] - r, dg = palette[3 * i + 1] - g, db = palette[3 * i + 2] - b;
        const int64_t d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            found = uint8(i);
        }
    }
    return found;
}

}  // namespace

FadeTo::FadeTo()
    : upperCel_(0), upperNumber_(0), lowerCel_(0), lowerNumber_(0), lower_(),
      upperRect_(0, 0, 0, 0), lowerRect_(0, 0, 0, 0), keptUpper_(0, 0, 0, 0),
      keptLower_(0, 0, 0, 0), palette_(0) {
    SetName("FadeTo");
    std::memset(remap_, 0, sizeof remap_);
}

FadeTo::~FadeTo() {
    // The sprites free the cels they show; these are the ones a Restore
    // did not get to.
    ReleaseCel(lowerNumber_);
    ReleaseCel(upperNumber_);
}

int FadeTo::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.i32(upperCel_);
        w.i32(upperNumber_);
        w.i32(lowerCel_);
        w.i32(lowerNumber_);
        for (const Rectangle* r : {&upperRect_, &lowerRect_, &keptUpper_, &keptLower_})
            r->WriteRecord(w);
        w.i32(palette_);
        w.bytes(remap_, sizeof remap_);
        w.zeros(4);
        return file && std::fwrite(w.data().data(), 1, w.size(), file) == w.size() ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!file || std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
        ByteReader in(b, sizeof b);
        upperCel_ = in.i32();
        upperNumber_ = in.i32();
        lowerCel_ = in.i32();
        lowerNumber_ = in.i32();
        for (Rectangle* r : {static_cast<Rectangle*>(&upperRect_), static_cast<Rectangle*>(&lowerRect_),
                             static_cast<Rectangle*>(&keptUpper_), static_cast<Rectangle*>(&keptLower_)})
            r->ReadRecord(in);
        palette_ = in.i32();
        in.bytes(remap_, sizeof remap_);
        return 1;
    }
    return 0;
}

bool FadeTo::RestoreCheck(RestoreAudit& audit) {
    return VRH_Guy::RestoreCheck(audit) && audit.Member(lower_, typeid(VRH_Guy)) &&
           lower_.RestoreCheck(audit);
}

void FadeTo::ListHostWords(HostWords& words) const {
    VRH_Guy::ListHostWords(words);
    upperRect_.ListLink(words);
    lowerRect_.ListLink(words);
    keptUpper_.ListLink(words);
    keptLower_.ListLink(words);
}

void FadeTo::BuildRemap(const uint8* palette, int32 percent, uint8 r, uint8 g, uint8 b,
                        uint8 out[256]) {
    if (percent == 100) {
        std::memset(out, Nearest(palette, r, g, b), 256);
        return;
    }
    const int64_t p = percent;
    for (int i = 0; i < 256; ++i) {
        const int64_t cr = palette[3 * i], cg = palette[3 * i + 1], cb = palette[3 * i + 2];
        out[i] = Nearest(palette, int32(cr + p * (r - cr) / 100), int32(cg + p * (g - cg) / 100),
                         int32(cb + p * (b - cb) / 100));
    }
}

void FadeTo::Start(int32 width, int32 height, int32 priority, grip context, grip palette,
                   int32 percent, const Rectangle& kept, uint8 r, uint8 g, uint8 b) {
    if (!palette) ReportFatalError("FadeTo bad palette", __FILE__, 69);
    palette_ = palette;
    SetContext(context);
    if (Started()) Restore();

    const int32 w = std::clamp(width, 1, 0xFFFF);
    const int32 h = std::clamp(height, 2, 0xFFFF);
    const int32 half = h / 2;
    upperCel_ = ACreateCel(&upperNumber_, 0, 0, uint16(w), uint16(half), 0, uint16(priority));
    lowerCel_ = ACreateCel(&lowerNumber_, 0, 0, uint16(w), uint16(h - half), 0, uint16(priority));
    upperRect_.Set(0, 0, w - 1, half - 1);
    lowerRect_.Set(0, half, w - 1, h - 1);
    keptUpper_.Set(kept.x1, kept.y1, kept.x2, kept.y2);
    keptUpper_.Clip(upperRect_);
    keptLower_.Set(kept.x1, kept.y1, kept.x2, kept.y2);
    keptLower_.Clip(lowerRect_);

    const int32 mode = gGraphicsMgr ? gGraphicsMgr->Mode() : 0;
    if (gMouse) gMouse->Hide();
    VideoReadFromDraw(mode, AGetResData(upperCel_) + CEL_HEADER_BYTES, 0, 0, w, half, 0);
    VideoReadFromDraw(mode, AGetResData(lowerCel_) + CEL_HEADER_BYTES, 0, half, w, h - half, 0);
    if (gMouse) gMouse->Show();

    BuildRemap(AObject<TPalette>(palette)->Table(), percent, r, g, b, remap_);
    // Pixels inside the kept rectangle (in screen rows) stay as they are.
    const int32 tops[2] = {0, half};
    const grip cels[2] = {upperCel_, lowerCel_};
    for (int k = 0; k < 2; ++k) {
        uint8* p = AGetResData(cels[k]) + CEL_HEADER_BYTES;
        const int32 rows = k == 0 ? half : h - half;
        for (int32 y = 0; y < rows; ++y) {
            const int32 sy = tops[k] + y;
            for (int32 x = 0; x < w; ++x, ++p)
                if (!(sy >= kept.y1 && sy <= kept.y2 && x >= kept.x1 && x <= kept.x2)) *p = remap_[*p];
        }
    }

    SetRes(RES_CEL, upperNumber_, 1);
    Guy::SetPos(0, 0);
    SetPriority(priority);
    JoinContext(CTX_SCRIM);
    lower_.SetContext(context);
    lower_.SetRes(RES_CEL, lowerNumber_, 1);
    lower_.SetPos(0, half);
    lower_.SetPriority(priority);
    lower_.JoinContext(CTX_SCRIM);
}

void FadeTo::Restore() {
    if (!Started()) return;
    if (context_) CutFromContext();
    if (lower_.GetContext()) lower_.CutFromContext();
    ReleaseCel(upperNumber_);
    ReleaseCel(lowerNumber_);
    upperCel_ = lowerCel_ = 0;
    upperNumber_ = lowerNumber_ = 0;
}
