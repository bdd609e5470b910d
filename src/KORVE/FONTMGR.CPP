// The font manager (see FONTMGR.HPP).
#include "FONTMGR.HPP"

#include <algorithm>
#include <cstring>
#include <string>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "MONO.HPP"
#include "SAVEMGR.HPP"
#include "os_linux.hpp"

FontMgr* gFontMgr = nullptr;

namespace {

Resource* ResAt(grip g) { return static_cast<Resource*>(ADeref(g)); }

// Whether g is one of the resource manager's loaded resources.
bool IsLoadedResource(grip g) {
    if (!AResMgrReady()) return false;
    for (uint16 pos = 1; pos <= gResMgr->LoadedCount(); ++pos)
        if (gResMgr->LoadedAt(pos) == g) return true;
    return false;
}

// The bytes of a standalone cel at cel: as far as the memory manager's block
// that holds it goes, or (outside every block) as its header says.
size_t CelBytes(uint8* cel) {
    uint32 offset = 0;
    grip owner = gMemMgr->FindOwner(cel, &offset);
    if (!owner) {
        owner = gMemMgr->GetGrip(cel);
        offset = 0;
    }
    if (owner) {
        const uint32 size = gMemMgr->GetSize(owner);
        return size > offset ? size - offset : 0;
    }
    const uint32 w = uint32(cel[8] | (cel[9] << 8)), h = uint32(cel[10] | (cel[11] << 8));
    return 18 + size_t(w) * h;
}

int32 ClampInt(int64_t v) { return int32(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

uint16 CelSide(int64_t v) { return uint16(std::clamp<int64_t>(v, 1, 0xFFFF)); }

}  // namespace

FontMgr::FontMgr()
    : font_(0), fontNumber_(0), lineHeight_(0), headerWord_(0), lastLineWidth_(0),
      previousLineStart_(0), overflows_(0), checkedGrip_(0), checkedAddress_(nullptr),
      checkedSize_(0) {
    SetName("FontMgr");
    std::memset(normal_, 0, sizeof normal_);
    std::memset(highlight_, 0, sizeof highlight_);
    normal_[0] = FONT_TRANSPARENT;
    normal_[1] = 255;
    highlight_[0] = FONT_TRANSPARENT;
    if (!gFontMgr) {
        gFontMgr = this;
        gSaveMgr.Register(&FontMgr::SaveCallback, "FontMgr 576 v1");
    }
}

FontMgr::~FontMgr() {
    if (gFontMgr == this) gFontMgr = nullptr;
}

// ---------------------------------------------------------------------------
// The font

bool FontMgr::Current(FontView* view) {
    *view = FontView();
    if (!font_ || gMemMgr->GripState(font_) != 3) return false;
    const uint32 gripSize = gMemMgr->GetSize(font_);
    if (gripSize < RES_HEADER_BYTES) return false;
    const void* address = ADeref(font_);
    if (!(checkedGrip_ == font_ && checkedAddress_ == address && checkedSize_ == gripSize)) {
        checkedGrip_ = 0;
        if (!IsLoadedResource(font_)) return false;
        Resource* r = ResAt(font_);
        if (r->Type() != RES_FONT || r->Size() > gripSize - RES_HEADER_BYTES) return false;
        checkedGrip_ = font_;
        checkedAddress_ = address;
        checkedSize_ = gripSize;
    }
    Resource* r = ResAt(font_);
    if (FontView::Parse(r->Data(), r->Size(), view) != FontCheck::Ok) {
        checkedGrip_ = 0;
        return false;
    }
    return true;
}

void FontMgr::UnlockHeld() {
    if (font_ && gMemMgr->GripState(font_) == 3 && IsLoadedResource(font_)) gResMgr->Unlock(font_, false);
}

void FontMgr::TakeFont(grip font, const char* who, int32 number, int line) {
    if (!IsLoadedResource(font) || ResAt(font)->Type() != RES_FONT)
        ReportFatalErrorF(__FILE__, line, "%s(%d) - not a font resource", who, int(number));
    Resource* r = ResAt(font);
    FontView view;
    const FontCheck check = FontView::Parse(r->Data(), r->Size(), &view);
    if (check != FontCheck::Ok)
        ReportFatalErrorF(__FILE__, line, "%s(%d) - damaged font: %s", who, int(number), FontCheckText(check));
    font_ = font;
    gResMgr->Lock(font);
    lineHeight_ = view.LineHeight();
    headerWord_ = view.HeaderWord();
    checkedGrip_ = 0;
}

grip FontMgr::LoadFont(int32 number) { return ALoad(RES_FONT, number, false); }

void FontMgr::SetFont(int32 number) {
    UnlockHeld();
    ChangeResUse(RES_FONT, uint32(fontNumber_), RES_FONT, uint32(number));
    fontNumber_ = number;
    font_ = 0;
    TakeFont(ALoad(RES_FONT, number, false), "FontMgr::SetFont", number);
}

void FontMgr::SetFontGrip(grip font) {
    UnlockHeld();
    font_ = 0;
    TakeFont(font, "FontMgr::SetFontGrip", font);
}

void FontMgr::ReleaseFont() {
    UnlockHeld();
    font_ = 0;
    fontNumber_ = 0;
    checkedGrip_ = 0;
}

int32 FontMgr::CharWidth(uint32 code) {
    FontView v;
    return Current(&v) ? v.Width(code) : 0;
}

uint32 FontMgr::GlyphOffset(uint32 code) {
    FontView v;
    return Current(&v) ? v.GlyphOffset(code) : 0;
}

int FontMgr::SetBackColor(int c) {
    if (c != FONT_COLOUR_KEEP) normal_[0] = uint8(c);
    return normal_[0];
}

int FontMgr::SetForeColor(int c) {
    if (c != FONT_COLOUR_KEEP) normal_[1] = uint8(c);
    return normal_[1];
}

int FontMgr::SetHighlightColor(int c) {
    if (c != FONT_COLOUR_KEEP) highlight_[1] = uint8(c);
    return highlight_[1];
}

// ---------------------------------------------------------------------------
// Measuring and drawing

void FontMgr::MeasureString(Rectangle& rect, const char* text, int32 maxWidth, int32 margin,
                            int32 maxLines) {
    FontView v;
    Current(&v);  // without a font every width and the line height are 0
    TextLayout layout(v, normal_, highlight_, &previousLineStart_);
    const TextSize s = layout.Measure(text ? text : "", maxWidth, margin, maxLines);
    lastLineWidth_ = s.lastLineWidth;
    rect.Set(0, 0, s.x2, s.y2);
}

void FontMgr::SetString(int32 x, int32 y, const char* text, uint8* cel, int32 maxWidth,
                        int32 margin, uint8 alignment, int32 firstLine, int32 lastLine) {
    overflows_ = 0;
    if (!text) text = "";
    FontView v;
    if (!font_) {
        if (gMono) gMono->Out("FontMgr::SetString(%s) - err, !curFont\n", text);
        return;
    }
    if (!Current(&v)) {
        if (gMono) gMono->Out("FontMgr::SetString(%s) - err, curFont invalid!\n", text);
        return;
    }
    TextCel target;
    if (!cel || !TextCelFrom(cel, CelBytes(cel), &target)) return;
    TextLayout layout(v, normal_, highlight_, &previousLineStart_);
    layout.Draw(x, y, text, target, maxWidth, margin, alignment, firstLine, lastLine);
    overflows_ = layout.overflows();
}

grip FontMgr::MakeTextCel(grip* celOut, const char* text, uint8 textColour, uint8 fillColour,
                          int32 maxWidth, uint8 alignment) {
    normal_[1] = textColour;
    normal_[0] = fillColour;
    Rectangle r;
    MeasureString(r, text, maxWidth, 3, 0);
    const grip cel = ACreateCel(nullptr, 0, 0, CelSide(int64_t(r.Width())), CelSide(int64_t(r.Height())),
                                fillColour, 1);
    if (celOut) *celOut = cel;
    SetString(0, 2, text, AGetResData(cel), ClampInt(r.Width()), 0, alignment, 0, -1);
    return cel;
}

grip FontMgr::MakeTextCelWith(grip* celOut, const char* text, uint8 textColour,
                              TextCelPrepare prepare, int32 margin, int32 maxWidth,
                              uint8 alignment) {
    return MakeTextCelLines(celOut, text, textColour, prepare, margin, maxWidth, alignment, 0, -1);
}

grip FontMgr::MakeTextCelLines(grip* celOut, const char* text, uint8 textColour,
                               TextCelPrepare prepare, int32 margin, int32 maxWidth,
                               uint8 alignment, int32 firstLine, int32 lastLine) {
    normal_[1] = textColour;
    normal_[0] = FONT_TRANSPARENT;
    const int32 lines = lastLine < 0 ? 0 : ClampInt(int64_t(lastLine) - firstLine + 1);
    Rectangle r;
    MeasureString(r, text, maxWidth, margin, lines);
    const grip cel = ACreateCel(nullptr, 0, 0, CelSide(int64_t(r.Width())), CelSide(int64_t(r.Height())),
                                FONT_TRANSPARENT, 1);
    if (celOut) *celOut = cel;
    if (prepare) prepare(cel);
    SetString(margin, margin, text, AGetResData(cel), ClampInt(r.Width()), margin, alignment,
              firstLine, lastLine);
    return cel;
}

void FontMgr::DrawInCel(grip cel, const char* text, uint8 textColour, uint8 fillColour, int32,
                        uint8 alignment) {
    normal_[1] = textColour;
    normal_[0] = fillColour;
    if (ResAt(cel)->Size() < 18) return;
    uint8* data = AGetResData(cel);
    const int32 width = int32(data[8] | (data[9] << 8));
    SetString(5, 5, text, data, width, 5, alignment, 0, -1);
}

void FontMgr::MeasureTextEnd(const char* text, int32 length, int32 maxWidth, int32* endX,
                             int32* bottom, int32 margin) {
    if (!text) text = "";
    if (length <= 0) {
        if (endX) *endX = margin;
        if (bottom) *bottom = ClampInt(int64_t(margin) + lineHeight_);
        return;
    }
    const size_t n = std::min(std::strlen(text), size_t(length));
    const std::string head(text, n);
    Rectangle r;
    MeasureString(r, head.c_str(), maxWidth, margin, 0);
    if (endX) *endX = ClampInt(int64_t(margin) + lastLineWidth_);
    if (bottom) *bottom = ClampInt(int64_t(r.y2) - 1);
}

// ---------------------------------------------------------------------------
// Saved games

int FontMgr::ArchiveState(uint16 mode, FILE* file) {
    if (!file) return mode == SAVE_WRITE || mode == RESTORE_READ ? 1 : 0;
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        AWriteObjectPart(w, *this);
        w.zeros(4);
        w.u32(uint32(font_));
        w.i32(fontNumber_);
        w.i32(lineHeight_);
        w.i32(headerWord_);
        w.bytes(normal_, sizeof normal_);
        w.bytes(highlight_, sizeof highlight_);
        w.i32(lastLineWidth_);
        return std::fwrite(w.data().data(), 1, w.size(), file) == w.size() ? 0 : 1;
    }
    if (mode == RESTORE_READ) {
        uint8 b[FONT_ARCHIVE_BYTES];
        if (std::fread(b, 1, sizeof b, file) != sizeof b) return 1;
        ByteReader r(b, sizeof b);
        r.skip(44);
        const grip font = grip(r.u32());
        const int32 number = r.i32();
        // The font is loaded again by its number: one the data lacks would
        // end the program at its next use.
        if (number != 0 && !AResUsable(RES_FONT, number)) {
            OsLog("Saved game refused: the font manager's font %d is not in the data", int(number));
            return 1;
        }
        font_ = font;
        fontNumber_ = number;
        lineHeight_ = r.i32();
        headerWord_ = r.i32();
        r.bytes(normal_, sizeof normal_);
        r.bytes(highlight_, sizeof highlight_);
        lastLineWidth_ = r.i32();
        checkedGrip_ = 0;  // the grip is checked again at its first use
        return 0;
    }
    return 0;
}

int FontMgr::SaveCallback(uint16 mode, FILE* file) {
    return gFontMgr ? gFontMgr->ArchiveState(mode, file) : 0;
}

// ---------------------------------------------------------------------------
// Free functions

namespace {

FontMgr* Mgr() {
    if (!gFontMgr) APanic("FontMgr - no font manager");
    return gFontMgr;
}

}  // namespace

void ASetString(int32 x, int32 y, const char* text, uint8* cel, int32 maxWidth, int32 margin,
                uint8 alignment, int32 firstLine, int32 lastLine) {
    Mgr()->SetString(x, y, text, cel, maxWidth, margin, alignment, firstLine, lastLine);
}

grip AMakeTextCel(grip* celOut, const char* text, uint8 textColour, uint8 fillColour,
                  int32 maxWidth, uint8 alignment) {
    return Mgr()->MakeTextCel(celOut, text, textColour, fillColour, maxWidth, alignment);
}

grip AMakeTextCelWith(grip* celOut, const char* text, uint8 textColour, TextCelPrepare prepare,
                      int32 margin, int32 maxWidth, uint8 alignment) {
    return Mgr()->MakeTextCelWith(celOut, text, textColour, prepare, margin, maxWidth, alignment);
}

void ADrawTextInCel(grip cel, const char* text, uint8 textColour, uint8 fillColour, int32 ignored,
                    uint8 alignment) {
    Mgr()->DrawInCel(cel, text, textColour, fillColour, ignored, alignment);
}

grip AMakeTextCelLines(grip* celOut, const char* text, uint8 textColour, TextCelPrepare prepare,
                       int32 margin, int32 maxWidth, uint8 alignment, int32 firstLine,
                       int32 lastLine) {
    return Mgr()->MakeTextCelLines(celOut, text, textColour, prepare, margin, maxWidth, alignment,
                                   firstLine, lastLine);
}

void AMeasureTextEnd(const char* text, int32 length, int32 maxWidth, int32* endX, int32* bottom,
                     int32 margin) {
    Mgr()->MeasureTextEnd(text, length, maxWidth, endX, bottom, margin);
}

int32 ACharWidth(uint32 code) { return Mgr()->CharWidth(code); }

uint8 AGetFontColor(int i) { return Mgr()->NormalColours()[uint8(i)]; }

void ASetFontColor(int i, uint8 c) { Mgr()->NormalColours()[uint8(i)] = c; }

int32 AGetFontHeight() { return Mgr()->LineHeight(); }

void ASwapFontColors(const uint8* newTable, uint8* oldOut, bool highlight) {
    uint8* t = highlight ? Mgr()->HighlightColours() : Mgr()->NormalColours();
    if (oldOut) std::memcpy(oldOut, t, 256);
    if (newTable) std::memcpy(t, newTable, 256);
}
