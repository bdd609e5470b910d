#include "MOUSEINT.HPP"

#include <algorithm>
#include <climits>
#include <cstring>

#include "APIGRAPH.HPP"
#include "BYTES.HPP"
#include "APIRES.HPP"
#include "EVENTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "VGABUF.HPP"
#include "input_linux.hpp"
#include "os_linux.hpp"
#include "video_linux.hpp"

namespace {

// The raw reports, filled by the platform whether or not a mouse exists.
struct InputRing {
    MouseReport slots[MOUSE_RING_SIZE];
    int read = 0;
    int write = 0;
    bool empty = true;

    void Clear() {
        read = write = 0;
        empty = true;
    }
    void Push(uint32 kind, int32 a, int32 b) {
        if (write == read && !empty) return;  // full: 150 reports wait
        slots[write] = MouseReport{kind, a, b};
        write = (write + 1) % MOUSE_RING_SIZE;
        empty = false;
    }
    bool Take(MouseReport& out) {
        if (empty) return false;
        out = slots[read];
        read = (read + 1) % MOUSE_RING_SIZE;
        if (read == write) empty = true;
        return true;
    }
    int Count() const {
        if (empty) return 0;
        return write > read ? write - read : write + MOUSE_RING_SIZE - read;
    }
};

InputRing gRing;

constexpr int kBlockBytes[] = {MOUSE_CURSOR_MAX, MOUSE_CURSOR_MAX, MOUSE_BAND_H_MAX, MOUSE_BAND_H_MAX,
                               MOUSE_BAND_V_MAX, MOUSE_BAND_V_MAX, MOUSE_CURSOR_MAX, MOUSE_BAND_H_MAX,
                               MOUSE_BAND_V_MAX};

bool GraphicsReady() { return gGraphicsMgr != nullptr; }

int32 Saturate(int64_t v) { return int32(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Rectangle images of the saved record.
constexpr size_t kRectImage = 36;
void PutRect(uint8* at, const Rectangle& r) {
    ByteWriter w;
    w.u32(0);
    w.u32(r.reserved);
    w.i32(r.x1);
    w.i32(r.y1);
    w.i32(r.x2);
    w.i32(r.y2);
    w.i32(r.area);
    w.i32(r.owner);
    w.u32(0);
    std::memcpy(at, w.data().data(), kRectImage);
}
Rectangle GetRect(ByteReader& in, size_t at) {
    in.seek(at + 8);
    const int32 x1 = in.i32(), y1 = in.i32(), x2 = in.i32(), y2 = in.i32();
    return Rectangle(x1, y1, x2, y2);
}

void InstallEventHooks() {
    EventPlatform p;
    p.pumpAndPresent = InputPumpAndPresent;
    p.shiftFlags = InputGetShiftFlags;
    p.stampPos = [](Message& msg) {
        if (gMouse) gMouse->StampPos(msg);
    };
    p.waitIdle = [] {
        if (gMouse) gMouse->Idle();
        AUpdateScreen();
    };
    ASetEventPlatform(p);
}

// What the graphics manager's update pass asks of the mouse.
void InstallGraphicsHooks(bool on) {
    GraphicsMouseHooks h;
    if (on) {
        h.poll = MouseInt::Poll;
        h.holdPos = [](bool hold) {
            if (MouseInt* m = AMouseInt()) m->HoldPos(hold);
        };
        h.hideIfOverlaps = [](bool hide, const Rectangle& area) {
            MouseInt* m = AMouseInt();
            return m && m->HideIfOverlaps(hide, area) != 0;
        };
    }
    ASetGraphicsMouseHooks(h);
}

}  // namespace

MouseInt* AMouseInt() { return dynamic_cast<MouseInt*>(gMouse); }

void AInstallInputHooks() { InstallEventHooks(); }

MouseInt::MouseInt() {
    SetName("MouseInt");
    holdCount_ = heldX_ = heldY_ = 0;
    cutRows_ = cutCols_ = 0;
    resType_ = MOUSE_NO_CURSOR_TYPE;
    resNumber_ = 0;
    cel_ = 0;
    scale_ = 256;
    hotX_ = hotY_ = 0;
    bandSave_.Set(-1, -1, -1, -1);
    for (int i = 0; i < kBlocks; ++i) {
        blocks_[i] = AAllocSystem(size_t(kBlockBytes[i]));
        addr_[i] = static_cast<uint8*>(ADeref(blocks_[i]));
        std::memset(addr_[i], CEL_TRANSPARENT, size_t(kBlockBytes[i]));
    }
    image_ = addr_[kImage];
    saveValid_ = 0;
    sizeRect_.Set(0, 0, -1, -1);
    gRing.Clear();
    if (gMouse == this) {
        InstallEventHooks();
        InstallGraphicsHooks(true);
    }
}

MouseInt::~MouseInt() {
    if (GraphicsReady() && hideCount_ == 0) Hide();
    if (gMouse == this) InstallGraphicsHooks(false);
    saveValid_ = 0;
    for (int i = 0; i < kBlocks; ++i) {
        AFree(blocks_[i]);
        blocks_[i] = 0;
        addr_[i] = nullptr;
    }
    image_ = nullptr;
}

// ---------------------------------------------------------------------------
// The input ring

void MouseInt::PushMotion(int32 dx, int32 dy) { gRing.Push(0, dx, dy); }
void MouseInt::PushButtons(uint32 bits) { gRing.Push(1, int32(bits), 0); }
int MouseInt::QueuedReports() { return gRing.Count(); }

void MouseInt::Poll() {
    if (gRing.empty) return;  // the common case, many times a pass: nothing came
    MouseInt* m = AMouseInt();
    if (!m || !GraphicsReady()) return;
    bool moved = false;
    MouseReport r;
    for (int i = 0; i < MOUSE_REPORTS_PER_POLL && gRing.Take(r); ++i) {
        if (r.kind == 0)
            m->ApplyMotion(r.a, r.b, moved);
        else if (r.kind == 1)
            m->ApplyButtons(uint32(r.a));
    }
    if (moved) {
        if (m->Drawn()) m->EraseCursor();
        m->DrawCursor();
    }
}

void MouseInt::ApplyMotion(int32 dx, int32 dy, bool& moved) {
    if (flags_ & MOUSE_NO_RESOLUTION) return;
    // Half units: the odd one is carried to the next report.
    if (resolution_.x2 <= 320) {
        const int64_t d = int64_t(dx) + remX_;
        remX_ = int32(d & 1);
        dx = int32(d >> 1);
    }
    if (resolution_.y2 <= 200) {
        const int64_t d = int64_t(dy) + remY_;
        remY_ = int32(d & 1);
        dy = int32(d >> 1);
    }
    if (holdCount_ > 0) {
        heldX_ = std::min(limits_.x2, std::max(limits_.x1, Saturate(int64_t(heldX_) + dx)));
        heldY_ = std::min(limits_.y2, std::max(limits_.y1, Saturate(int64_t(heldY_) + dy)));
        return;
    }
    prevX_ = x_;
    prevY_ = y_;
    x_ = Saturate(int64_t(x_) + dx);
    y_ = Saturate(int64_t(y_) + dy);
    Clamp();
    if (hideCount_ == 0) {
        if (bandOn_) {
            band_.x2 = std::min(x_, bandLimits_.x2);
            band_.y2 = std::min(y_, bandLimits_.y2);
        }
        moved = true;
    }
}

void MouseInt::ApplyButtons(uint32 bits) {
    if (!AEventMgrReady()) return;
    switch (bits & 0x1E) {
    case MOUSE_BITS_LEFT_DOWN:
        if (bandLimits_.Contains(x_, y_)) SetRubberBand(true);
        APostEvent(EV_MOUSE_DOWN, 1);
        break;
    case MOUSE_BITS_LEFT_UP:
        APostEvent(EV_MOUSE_UP, 1);
        if (bandOn_) SetRubberBand(false);
        break;
    case MOUSE_BITS_RIGHT_DOWN:
        APostEvent(EV_MOUSE_DOWN, 2);
        break;
    case MOUSE_BITS_RIGHT_UP:
        APostEvent(EV_MOUSE_UP, 2);
        break;
    default:
        break;  // the platform sends one bit a report
    }
}

// ---------------------------------------------------------------------------
// Cursor and band pictures

void MouseLoadImage(uint8 type, uint32 number, const uint8** data, size_t* size, uint32* cels,
                    uint16* packing) {
    ImageResource ir;
    if (!AGetImageResource(ALoad(type, int32(number), false), &ir))
        APanicF("Mouse Anim(%d): not an image resource", int(number));
    *data = ir.image.data;
    *size = ir.image.size;
    *cels = ir.image.celCount;
    *packing = ir.image.packing;
}

bool MouseInt::LoadCel(uint8 type, uint32 number, uint32 cel, uint32 scale, uint8* out, int limit,
                       int32* width, int32* height, int32* hotX, int32* hotY, bool quiet) {
    const grip g = quiet ? (AResMgrReady() ? ALoad(type, int32(number), true) : 0)
                         : ALoad(type, int32(number), false);
    ImageResource ir;
    if (!g || !AGetImageResource(g, &ir)) {
        if (quiet) return false;
        APanicF("Mouse Anim(%d): not an image resource", int(number));
    }
    const uint32 count = ir.image.celCount;
    if (cel < 1 || cel > count) {
        if (quiet) return false;
        APanicF("Bogus Cel Num (Anim %d) cel num %d, of %d cels", int(number), int(cel), int(count));
    }
    CelLocation loc;
    const CelCheck check = LocateCel(ir.image, int32(cel), &loc);
    if (check != CelCheck::Ok) {
        if (quiet) return false;
        APanicF("Mouse Anim(%d, %d): %s", int(number), int(cel), CelCheckText(check));
    }

    const int64_t w = (int64_t(scale) * loc.header.width) >> 8;
    const int64_t h = (int64_t(scale) * loc.header.height) >> 8;
    if (w * h > limit) {
        if (quiet) return false;
        APanicF("Mouse Anim(%d, %d) too large", int(number), int(cel));
    }
    if (hotX) *hotX = Saturate((int64_t(scale) * loc.header.x) >> 8);
    if (hotY) *hotY = Saturate((int64_t(scale) * loc.header.y) >> 8);
    *width = int32(w);
    *height = int32(h);

    std::memset(out, CEL_TRANSPARENT, size_t(limit));
    if (w == 0 || h == 0) return true;
    // Drawn through a buffer of the cel's drawn size, whose transparent
    // pixels stay 254, then packed into rows of exactly that width. The
    // buffer's allocation may purge: the resource is locked meanwhile.
    gResMgr->Lock(g);
    {
        VGABuffer buffer(uint32(w), uint32(h), 0, 0);
        std::memset(buffer.Block(), CEL_TRANSPARENT, buffer.BlockBytes());
        buffer.Draw(Rectangle(0, 0, int32(w) - 1, int32(h) - 1), 0, 0, g, int32(cel), nullptr, 0,
                    false, int32(scale));
        const uint8* from = buffer.Block();
        for (int64_t row = 0; row < h; ++row)
            std::memcpy(out + row * w, from + row * buffer.AllocatedWidth(), size_t(w));
    }
    gResMgr->Unlock(g, false);
    return true;
}

void MouseInt::SetCursor(uint8 type, uint32 number, uint32 cel, uint32 scale) {
    if (type == resType_ && number == resNumber_ && cel == cel_ && scale == scale_) return;
    const uint8 oldType = resType_;
    const uint32 oldNumber = resNumber_;
    resType_ = type;
    resNumber_ = number;
    cel_ = cel;
    scale_ = scale;
    int32 w = 0, h = 0;
    LoadCel(type, number, cel, scale, addr_[kImage], MOUSE_CURSOR_MAX, &w, &h, &hotX_, &hotY_);
    ChangeResUse(oldType, oldNumber, type, number);
    sizeRect_.Set(0, 0, w - 1, h - 1);
    Redraw();
}

void MouseInt::SetBandPatterns(uint8 type1, uint32 number1, uint32 cel1, uint8 type2, uint32 number2,
                               uint32 cel2) {
    int32 w = 0, h = 0;
    LoadCel(type1, number1, cel1, 256, addr_[kLineH], MOUSE_BAND_H_MAX, &w, &h, nullptr, nullptr);
    LoadCel(type2, number2, cel2, 256, addr_[kLineV], MOUSE_BAND_V_MAX, &w, &h, nullptr, nullptr);
}

void MouseInt::SetScale(uint32 scale) {
    if (scale == scale_) return;
    SetCursor(resType_, resNumber_, cel_, scale);
}

// ---------------------------------------------------------------------------
// Showing, hiding, holding

void MouseInt::SetRubberBand(bool on) {
    Mouse::SetRubberBand(on);
    if (on) bandSave_.Set(-1, -1, -1, -1);
}

void MouseInt::Redraw() {
    if (hideCount_ != 0) return;
    if (saveValid_) Erase();
    DrawCursor();
}

void MouseInt::HoldPos(bool on) {
    if (on) {
        if (holdCount_ == 0) {
            heldX_ = x_;
            heldY_ = y_;
        }
        ++holdCount_;
        return;
    }
    if (holdCount_ <= 0) return;
    if (--holdCount_ == 0 && (heldX_ != x_ || heldY_ != y_)) {
        x_ = heldX_;
        y_ = heldY_;
        if (hideCount_ == 0) {
            if (saveValid_) EraseCursor();
            DrawCursor();
        }
    }
}

int MouseInt::HideIfOverlaps(bool on, const Rectangle& r) {
    if (!on) {
        Show();
        return 0;
    }
    const bool overCursor = cursorRect_.Intersect(r);
    const bool overBand = bandOn_ && OrderedBand().Intersect(r);
    if (overCursor || overBand) {
        Hide();
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Drawing into the screen page

void MouseInt::SaveBandEdges() {
    const Rectangle b = OrderedBand();
    bandSave_.Set(b.x1, b.y1, b.x2, b.y2);
    const int w = int(std::min<int64_t>(int64_t(b.x2) - b.x1 + 1, MOUSE_BAND_H_MAX));
    const int h = int(std::min<int64_t>(int64_t(b.y2) - b.y1 + 1, MOUSE_BAND_V_MAX));
    VideoReadFromDraw(0, addr_[kTop], b.x1, b.y1, w, 1, 0);
    VideoReadFromDraw(0, addr_[kBottom], b.x1, b.y2, w, 1, 0);
    VideoReadFromDraw(0, addr_[kLeft], b.x1, b.y1, 1, h, 0);
    VideoReadFromDraw(0, addr_[kRight], b.x2, b.y1, 1, h, 0);
}

void MouseInt::RestoreBandEdges() {
    if (bandSave_.x1 == -1) return;
    const Rectangle& b = bandSave_;
    const int w = int(std::min<int64_t>(int64_t(b.x2) - b.x1 + 1, MOUSE_BAND_H_MAX));
    const int h = int(std::min<int64_t>(int64_t(b.y2) - b.y1 + 1, MOUSE_BAND_V_MAX));
    // In the reverse order of the saves, so shared corners get their first
    // saved value back.
    VideoBlitToDraw(0, addr_[kRight], b.x2, b.y1, 1, h, 1, 0);
    VideoBlitToDraw(0, addr_[kLeft], b.x1, b.y1, 1, h, 1, 0);
    VideoBlitToDraw(0, addr_[kBottom], b.x1, b.y2, w, 1, w, 0);
    VideoBlitToDraw(0, addr_[kTop], b.x1, b.y1, w, 1, w, 0);
    bandSave_.Set(-1, -1, -1, -1);
}

void MouseInt::DrawBandEdges() {
    const Rectangle b = OrderedBand();
    const int w = int(std::clamp<int64_t>(int64_t(std::min(b.x2, bandLimits_.x2)) - b.x1 + 1, 0,
                                          MOUSE_BAND_H_MAX));
    const int h = int(std::clamp<int64_t>(int64_t(std::min(b.y2, bandLimits_.y2)) - b.y1 + 1, 0,
                                          MOUSE_BAND_V_MAX));
    VideoBlitToDraw(0, addr_[kLineH], b.x1, b.y1, w, 1, w, 0);
    VideoBlitToDraw(0, addr_[kLineH], b.x1, b.y2, w, 1, w, 0);
    VideoBlitToDraw(0, addr_[kLineV], b.x1, b.y1, 1, h, 1, 0);
    VideoBlitToDraw(0, addr_[kLineV], b.x2, b.y1, 1, h, 1, 0);
}

void MouseInt::EraseBand() { RestoreBandEdges(); }

void MouseInt::SaveUnder() {
    if (bandOn_) SaveBandEdges();
    const int64_t w = int64_t(sizeRect_.x2) + 1;
    const int64_t h = int64_t(sizeRect_.y2) + 1;
    const int64_t cx = int64_t(x_) - hotX_;
    const int64_t cy = int64_t(y_) - hotY_;
    const int64_t x1 = std::max<int64_t>(cx, resolution_.x1);
    const int64_t y1 = std::max<int64_t>(cy, resolution_.y1);
    const int64_t x2 = std::min<int64_t>(cx + w - 1, resolution_.x2);
    const int64_t y2 = std::min<int64_t>(cy + h - 1, resolution_.y2);
    saveValid_ = 1;
    if (w <= 0 || h <= 0 || x2 < x1 || y2 < y1) {
        // Nothing of the cursor is on the screen: an empty rectangle, so that
        // no later copy takes a size from corners that lie far apart.
        cutCols_ = cutRows_ = 0;
        cursorRect_.Set(0, 0, -1, -1);
        return;
    }
    // Inside the resolution rectangle and the cursor's own size: every value
    // fits 32 bits and the visible part at most the cursor's pixels.
    cutCols_ = int32(x1 - cx);
    cutRows_ = int32(y1 - cy);
    cursorRect_.Set(int32(x1), int32(y1), int32(x2), int32(y2));
    VideoReadFromDraw(0, addr_[kSaveUnder], int(x1), int(y1), int(x2 - x1 + 1), int(y2 - y1 + 1), 0);
}

void MouseInt::DrawCursor() {
    if (flags_ & MOUSE_NO_RESOLUTION) APanic("No mouse resolution set");
    SaveUnder();
    const int w = sizeRect_.x2 + 1;
    const int vw = std::max(0, cursorRect_.x2 - cursorRect_.x1 + 1);
    const int vh = std::max(0, cursorRect_.y2 - cursorRect_.y1 + 1);
    if (vw > 0 && vh > 0) {
        uint8* composite = addr_[kComposite];
        std::memcpy(composite, addr_[kSaveUnder], size_t(vw) * size_t(vh));
        for (int row = 0; row < vh; ++row) {
            PixelSpan span;
            span.source = addr_[kImage];
            span.target = composite;
            span.count = vw;
            span.sourceIndex = (row + cutRows_) * w + cutCols_;
            span.targetIndex = row * vw;
            span.step = 1;
            span.transparent = 1;
            CopyPixels(&span);
        }
        VideoBlitToDraw(0, composite, cursorRect_.x1, cursorRect_.y1, vw, vh, vw, 0);
    }
    if (bandOn_) DrawBandEdges();
}

void MouseInt::Erase() {
    if (!saveValid_) return;
    const int vw = std::max(0, cursorRect_.x2 - cursorRect_.x1 + 1);
    const int vh = std::max(0, cursorRect_.y2 - cursorRect_.y1 + 1);
    RestoreBandEdges();
    if (vw > 0 && vh > 0)
        VideoBlitToDraw(0, addr_[kSaveUnder], cursorRect_.x1, cursorRect_.y1, vw, vh, vw, 0);
    saveValid_ = 0;
}

// ---------------------------------------------------------------------------
// Saved games

void MouseInt::WriteRecord(uint8* out) const {
    ByteWriter w;
    AWriteObjectPart(w, *this);
    w.zeros(44 - w.size());
    w.u16(flags_);
    w.u16(0);
    w.i32(remX_);
    w.i32(remY_);
    w.i32(prevX_);
    w.i32(prevY_);
    w.u16(hideCount_);
    w.u16(0);
    std::vector<uint8>& v = w.data();
    for (const Rectangle* r : {&resolution_, &limits_, &bandLimits_, &band_}) {
        v.resize(v.size() + kRectImage);
        PutRect(v.data() + v.size() - kRectImage, *r);
    }
    w.u8(bandOn_);
    w.zeros(3);
    w.i32(x_);
    w.i32(y_);
    w.i32(holdCount_);
    w.i32(heldX_);
    w.i32(heldY_);
    w.i32(cutRows_);
    w.i32(cutCols_);
    w.u8(resType_);
    w.zeros(3);
    w.u32(resNumber_);
    w.u32(cel_);
    w.u32(scale_);
    w.i32(hotX_);
    w.i32(hotY_);
    for (const Rectangle* r : {&cursorRect_, &bandSave_}) {
        v.resize(v.size() + kRectImage);
        PutRect(v.data() + v.size() - kRectImage, *r);
    }
    for (grip g : blocks_) w.u32(uint32(g));
    w.u8(saveValid_);
    w.zeros(3);
    w.zeros(4 * kBlocks);  // the blocks' addresses
    v.resize(v.size() + kRectImage);
    PutRect(v.data() + v.size() - kRectImage, sizeRect_);
    std::memcpy(out, v.data(), MOUSE_RECORD_BYTES);
}

namespace {
struct MouseRecord {
    uint16 hide;
    Rectangle resolution, limits, size;
    int32 x, y, hold, heldX, heldY, hotX, hotY;
    uint8 type;
    uint32 number, cel, scale;
};

bool ParseRecord(const uint8* data, size_t size, MouseRecord& r) {
    if (!data || size < MOUSE_RECORD_BYTES) return false;
    ByteReader in(data, MOUSE_RECORD_BYTES);
    in.seek(64);
    r.hide = in.u16();
    r.resolution = GetRect(in, 68);
    r.limits = GetRect(in, 104);
    in.seek(216);
    r.x = in.i32();
    r.y = in.i32();
    r.hold = in.i32();
    r.heldX = in.i32();
    r.heldY = in.i32();
    in.seek(244);
    r.type = in.u8();
    in.seek(248);
    r.number = in.u32();
    r.cel = in.u32();
    r.scale = in.u32();
    r.hotX = in.i32();
    r.hotY = in.i32();
    r.size = GetRect(in, 416);
    if (!in.ok()) return false;
    // The resolution lies on the screen, the limits inside the resolution.
    const Rectangle& res = r.resolution;
    if (res.x1 < 0 || res.y1 < 0 || res.x1 > res.x2 || res.y1 > res.y2 || res.x2 >= VIDEO_WIDTH ||
        res.y2 >= VIDEO_HEIGHT)
        return false;
    const Rectangle& lim = r.limits;
    if (lim.x1 < res.x1 || lim.y1 < res.y1 || lim.x1 > lim.x2 || lim.y1 > lim.y2 || lim.x2 > res.x2 ||
        lim.y2 > res.y2)
        return false;
    // A held position is one the cursor may take.
    if (r.hold < 0 || (r.hold > 0 && !lim.Contains(r.heldX, r.heldY))) return false;
    // The cursor's size fits the cursor buffers: both sides or neither empty.
    const Rectangle& s = r.size;
    if (s.x1 != 0 || s.y1 != 0 || s.x2 < -1 || s.y2 < -1) return false;
    const int64_t w = int64_t(s.x2) + 1, h = int64_t(s.y2) + 1;
    if ((w == 0) != (h == 0)) return false;
    return w * h <= MOUSE_CURSOR_MAX;
}
}  // namespace

bool MouseInt::CheckRecord(const uint8* data, size_t size) {
    MouseRecord r;
    return ParseRecord(data, size, r);
}

bool MouseInt::ReadRecord(const uint8* data, size_t size) {
    MouseRecord r;
    if (!ParseRecord(data, size, r)) return false;
    resolution_.Set(r.resolution.x1, r.resolution.y1, r.resolution.x2, r.resolution.y2);
    SetLimits(r.limits);
    SetX(r.x);
    SetY(r.y);
    remX_ = remY_ = 0;
    Clamp();
    // The cursor showing now is the saved one when the identities match (a
    // failed restore puts the running record back this way): its picture,
    // size and hot spot stay, and no resource is touched.
    const bool sameCursor = r.type == resType_ && r.number == resNumber_ && r.cel == cel_ &&
                            r.scale == scale_;
    resType_ = r.type;
    resNumber_ = r.number;
    cel_ = r.cel;
    scale_ = r.scale;
    // Otherwise the picture comes back from the cursor's resource, so the
    // restored cursor is the saved one (its use count came back with the
    // resources). A cursor that cannot be drawn any more is left empty, and
    // the next SetCursor of a room draws one.
    if (!sameCursor) {
        sizeRect_.Set(0, 0, r.size.x2, r.size.y2);
        hotX_ = r.hotX;
        hotY_ = r.hotY;
        int32 w = 0, h = 0, hx = 0, hy = 0;
        if (resType_ == MOUSE_NO_CURSOR_TYPE) {
            std::memset(addr_[kImage], CEL_TRANSPARENT, MOUSE_CURSOR_MAX);
        } else if (LoadCel(resType_, resNumber_, cel_, scale_, addr_[kImage], MOUSE_CURSOR_MAX, &w, &h,
                           &hx, &hy, true)) {
            sizeRect_.Set(0, 0, w - 1, h - 1);
            hotX_ = hx;
            hotY_ = hy;
        } else {
            if (AResMgrReady())
                OsLog("Restored mouse cursor %d.%u cel %u cannot be drawn; it stays empty",
                      int(resType_), resNumber_, cel_);
            std::memset(addr_[kImage], CEL_TRANSPARENT, MOUSE_CURSOR_MAX);
            sizeRect_.Set(0, 0, -1, -1);
        }
    }
    holdCount_ = r.hold;
    heldX_ = r.heldX;
    heldY_ = r.heldY;
    saveValid_ = 0;
    while (hideCount_ > r.hide) Show();
    while (hideCount_ < r.hide) Hide();
    Redraw();
    return true;
}

// A restore reads and checks the record at RESTORE_READ and takes it only at
// RESTORE_END, so a restore that fails anywhere leaves the mouse as it was
// (the cursor hidden at RESTORE_BEGIN is shown again).
namespace {
uint8 gStaged[MOUSE_RECORD_BYTES];
bool gStagedValid = false;
bool gRestoreHidden = false;

void AbortMouseRestore() {
    gStagedValid = false;
    if (gRestoreHidden) {
        gRestoreHidden = false;
        if (MouseInt* m = AMouseInt()) m->Show();
    }
}
}  // namespace

int MouseInt::Archive(uint16 mode, FILE* file) {
    static bool abortHandlerAdded = false;
    switch (mode) {
    case RESTORE_BEGIN:
        if (!abortHandlerAdded) {
            ObjectMgr::AddRestoreAbortHandler(AbortMouseRestore);
            abortHandlerAdded = true;
        }
        gStagedValid = false;
        gRestoreHidden = true;
        Hide();
        return 0;
    case SAVE_WRITE: {
        uint8 block[MOUSE_RECORD_BYTES];
        WriteRecord(block);
        return std::fwrite(block, 1, sizeof block, file) == sizeof block ? 0 : 1;
    }
    case RESTORE_READ: {
        if (std::fread(gStaged, 1, sizeof gStaged, file) != sizeof gStaged) return 1;
        if (!CheckRecord(gStaged, sizeof gStaged)) return 1;
        gStagedValid = true;
        return 0;
    }
    case RESTORE_END:
        gRestoreHidden = false;
        if (gStagedValid) {
            gStagedValid = false;
            ReadRecord(gStaged, sizeof gStaged);
        } else {
            Show();
        }
        return 0;
    default:
        return 0;
    }
}

int MouseInt::SaveCallback(uint16 mode, FILE* file) {
    MouseInt* m = AMouseInt();
    return m ? m->Archive(mode, file) : 0;
}
