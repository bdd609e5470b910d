// Text boxes and sliders; see VRH_DG.HPP.
#include "VRH_DG.HPP"

#include <algorithm>
#include <climits>
#include <cstring>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MONO.HPP"
#include "MOUSE.HPP"
#include "VRHFUNCS.HPP"
#include "input_linux.hpp"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(VRH_Box);
VRH_SAVABLE_CLASS(Slider);

namespace {

constexpr int32 kScanSpace = 57;
constexpr uint16 kCtrlAlt = 0x04 | 0x08;

// A key press that only types: a character or the space, Backspace, Shift
// or Caps Lock, without Ctrl or Alt. A box withdraws one it has taken, so
// that the next event comes in the same pass (a capital is four events, and
// one a pass falls behind a quick typist); Enter, Esc, Delete and every
// other key end the pass as any event does.
bool OnlyTypes(const Message& msg) {
    if (msg.ShiftFlags() & kCtrlAlt) return false;
    switch (msg.value) {
        case 14: case 42: case 54: case 58: case kScanSpace: return true;
        default: {
            const int c = InputKeyToAscii(0, msg.value, 0, msg.ShiftFlags(), 0, 0);
            return c >= 32 && c < 127;
        }
    }
}

void WriteRect(ByteWriter& w, const Rectangle& r) { r.WriteRecord(w); }

bool ReadRect(ByteReader& in, Rectangle& r) { return r.ReadRecord(in); }

// The data of a cel resource, found again at each use (resources move).
uint8* CelData(int32 number) { return AGetResData(ALoad(RES_CEL, number, false)); }

// Releases a cel made at run time if it is still there.
void ReleaseCel(int32 number) {
    if (!number || !AResMgrReady()) return;
    if (grip g = AFindRes(RES_CEL, number, false)) AReleaseRes(g, true);
}

int32 Clamp(int64_t v) { return int32(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

uint32 BoxClock() {
    uint32 t[2] = {0, 0};  // seconds and nanoseconds
    OsClockGetTime(0, t);
    const uint64_t ms = uint64_t(t[0]) * 1000 + t[1] / 1000000;
    return uint32(ms * 91 / 5000);
}

// ---------------------------------------------------------------------------
// VRH_Box

VRH_Box::VRH_Box()
    : receiverPriority_(CONTROL_PRIORITY), nextBox_(0), boxRect_(0, 0, 0, 0), textCel_(0),
      cursorCel_(0), backdropCel_(0), textNumber_(0), cursorNumber_(0), backdropNumber_(0),
      textGrip_(0), length_(0), maxLength_(0), nextBlink_(0), blink_(1), fillColour_(-1) {
    SetName("VRH_Box");
    std::memset(text_, 0, sizeof text_);
    std::memset(colours_, 0, sizeof colours_);
}

VRH_Box::~VRH_Box() {
    ReleaseCel(cursorNumber_);
    ReleaseCel(backdropNumber_);
    // The text image is the one the sprite shows; the sprite lets it go.
}

int VRH_Box::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.i32(receiverPriority_);
        w.i32(nextBox_);
        w.u32(0);
        WriteRect(w, boxRect_);
        for (int32 v : {textCel_, cursorCel_, backdropCel_, textNumber_, cursorNumber_,
                        backdropNumber_, textGrip_})
            w.i32(v);
        w.bytes(text_, sizeof text_);
        w.i32(length_);
        w.i32(maxLength_);
        w.u32(nextBlink_);
        w.u8(blink_);
        w.zeros(3);
        w.i32(fillColour_);
        w.bytes(colours_, sizeof colours_);
        w.zeros(7);
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader in(b, sizeof b);
        receiverPriority_ = in.i32();
        nextBox_ = in.i32();
        in.u32();
        ReadRect(in, boxRect_);
        for (int32* v : {&textCel_, &cursorCel_, &backdropCel_, &textNumber_, &cursorNumber_,
                         &backdropNumber_, &textGrip_})
            *v = in.i32();
        in.bytes(text_, sizeof text_);
        length_ = in.i32();
        maxLength_ = in.i32();
        nextBlink_ = in.u32();
        blink_ = in.u8();
        in.skip(3);
        fillColour_ = in.i32();
        in.bytes(colours_, sizeof colours_);
        // An edit held in a record is kept only as far as it is sound.
        text_[BOX_TEXT_BYTES - 1] = 0;
        maxLength_ = std::clamp(maxLength_, 0, BOX_MAX_LENGTH);
        length_ = int32(std::strlen(text_));
        if (length_ > maxLength_) {
            length_ = maxLength_;
            text_[length_] = 0;
        }
        return 1;
    }
    return 0;
}

bool VRH_Box::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Control::RestoreCheck(audit)) return false;
    if (!std::memchr(text_, 0, sizeof text_))
        return audit.Fail("VRH_Box g%d: the text is not terminated", OwnGrip());
    if (maxLength_ < 0 || maxLength_ > BOX_MAX_LENGTH || length_ < 0 || length_ > maxLength_ ||
        size_t(length_) != std::strlen(text_))
        return audit.Fail("VRH_Box g%d: length %d of %d", OwnGrip(), length_, maxLength_);
    return true;
}

void VRH_Box::ListHostWords(HostWords& words) const {
    VRH_Control::ListHostWords(words);
    boxRect_.ListLink(words);
}

Rectangle VRH_Box::ScreenRect() const {
    return Rectangle(Clamp(int64_t(boxRect_.x1) + offsetX_), Clamp(int64_t(boxRect_.y1) + offsetY_),
                     Clamp(int64_t(boxRect_.x2) + offsetX_), Clamp(int64_t(boxRect_.y2) + offsetY_));
}

void VRH_Box::Create(int32 x, int32 y, int32 width, int32 height, int32 priority, grip textGrip,
                     int32 bufferSize, grip context, int32 canvas, int32 offsetX, int32 offsetY) {
    nextBox_ = 0;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    maxLength_ = bufferSize <= BOX_TEXT_BYTES ? std::max(bufferSize - 1, 0) : BOX_MAX_LENGTH;
    textGrip_ = textGrip;
    CopyFromGrip();
    nextBlink_ = BoxClock() + BOX_BLINK_UNITS;

    const uint16 w = uint16(std::clamp(width, 1, 0xFFFF));
    const uint16 h = uint16(std::clamp(height, 1, 0xFFFF));
    textCel_ = ACreateCel(&textNumber_, 0, 0, w, h, 255, 0);
    cursorCel_ = ACreateCel(&cursorNumber_, 0, 0, w, h, 255, 0);

    SetContext(context);
    canvas_ = canvas;
    SetRes(RES_CEL, textNumber_, 1);
    Guy::SetPos(x, y);
    JoinContext(CTX_CYCLE);
    state_ = 0;
    SetPriority(priority);
    Listen(true);
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);

    boxRect_.Set(Clamp(int64_t(x) - offsetX), Clamp(int64_t(y) - offsetY),
                 Clamp(int64_t(x) + w - offsetX - 1), Clamp(int64_t(y) + h - offsetY - 1));
    backdropCel_ = ACreateCel(&backdropNumber_, 0, 0, w, h, 0, 0);
    if (canvas_) DrawCelInRect(CelData(backdropNumber_), 0, 0, RES_CEL, canvas_, 1, boxRect_, true, 0);
    Draw();
}

void VRH_Box::SetColors(const uint8 colours[9]) {
    if (colours) std::memcpy(colours_, colours, sizeof colours_);
}

void VRH_Box::SetFont(int32 font) { font_ = font; }

void VRH_Box::SetFillColor(int32 colour) { fillColour_ = colour; }

void VRH_Box::CopyFromGrip() {
    std::memset(text_, 0, sizeof text_);
    length_ = 0;
    if (!textGrip_) return;
    const char* from = static_cast<const char*>(ADeref(textGrip_));
    const size_t size = AGetGripSize(textGrip_);
    const size_t limit = std::min<size_t>(size_t(std::max(maxLength_, 0)), size);
    while (size_t(length_) < limit && from[length_]) {
        text_[length_] = from[length_];
        ++length_;
    }
}

void VRH_Box::Attach(grip textGrip) {
    textGrip_ = textGrip;
    CopyFromGrip();
    Draw();
}

void VRH_Box::Revert() { CopyFromGrip(); }

void VRH_Box::Commit() {
    if (!textGrip_) return;
    const size_t size = AGetGripSize(textGrip_);
    if (size == 0) return;
    char* to = static_cast<char*>(ADeref(textGrip_));
    const size_t n = std::min<size_t>(size_t(length_), size - 1);
    std::memcpy(to, text_, n);
    to[n] = 0;
}

void VRH_Box::ShowImage(int32 number) {
    if (!canvas_ || !number) return;
    DrawCel(CelData(canvas_), boxRect_.x1, boxRect_.y1, RES_CEL, number, 1, false, 0, false);
    AAddDirtyRect(ScreenRect());
}

void VRH_Box::Draw() {
    if (!textNumber_ || !cursorNumber_) return;
    const int32 oldFont = gFontMgr ? gFontMgr->FontNumber() : 0;
    if (gFontMgr && font_ && font_ != oldFont) gFontMgr->SetFont(font_);

    char withCursor[BOX_TEXT_BYTES + 1];
    std::memcpy(withCursor, text_, size_t(length_));
    withCursor[length_] = char(BOX_CURSOR_GLYPH);
    withCursor[length_ + 1] = 0;
    const int32 lineHeight = AGetFontHeight();
    for (int32 number : {textNumber_, cursorNumber_}) {
        uint8* cel = CelData(number);
        const CelHeader h = ReadCelHeader(cel);
        if (fillColour_ == -1) {
            DrawCel(cel, 0, 0, RES_CEL, backdropNumber_, 1, false, 0, false);
            cel = CelData(number);
        } else {
            std::memset(cel + CEL_HEADER_BYTES, uint8(fillColour_), size_t(h.width) * h.height);
        }
        SetFontColors(colours_[0], colours_[1], colours_[2], colours_[3], colours_[4], colours_[5],
                      colours_[6]);
        ASetFontColor(7, colours_[7]);
        ASetFontColor(8, colours_[8]);
        const int32 y = std::max(0, (int32(h.height) - lineHeight) / 2);
        ASetString(1, y, number == textNumber_ ? text_ : withCursor, cel, h.width, 0, 0, 0, -1);
    }
    if (HasFocus()) blink_ = 1;
    if (canvas_)
        DrawCel(CelData(canvas_), boxRect_.x1, boxRect_.y1, RES_CEL,
                HasFocus() ? cursorNumber_ : textNumber_, 1, false, 0, false);

    if (gFontMgr && oldFont && gFontMgr->FontNumber() != oldFont) gFontMgr->SetFont(oldFont);
    AAddDirtyRect(ScreenRect());
}

void VRH_Box::Cycle() {
    if (!HasFocus()) return;
    const uint32 now = BoxClock();
    if (int32(now - nextBlink_) < 0) return;
    const bool wasSet = blink_ != 0;
    blink_ = wasSet ? 0 : 1;
    ShowImage(wasSet ? textNumber_ : cursorNumber_);
    nextBlink_ = now + BOX_BLINK_UNITS;
}

void VRH_Box::Listen(bool on) {
    Context* c = Owner();
    if (!c) {
        if (gMono) gMono->Out("VRH_Box::Listen() error - no owning context\n");
        return;
    }
    if (on) {
        c->Add(OwnGrip(), CTX_RECEIVER, receiverPriority_);
        c->Receivers().Move(uint32(OwnGrip()), L_FRONT);
    } else {
        c->Cut(OwnGrip(), CTX_RECEIVER);
    }
}

void VRH_Box::Activate(bool on) {
    if (on == HasFocus()) {
        Draw();
        return;
    }
    state_ = on ? 1 : 0;
    Draw();
    Context* c = Owner();
    ListNode* n = c ? c->Receivers().FindNode(uint32(OwnGrip())) : nullptr;
    if (!n) ReportFatalError("Bogus reset of priority", __FILE__, 859);
    if (on) {
        receiverPriority_ = n->key;
        c->SetPriority(OwnGrip(), INT32_MAX);
    } else {
        c->SetPriority(OwnGrip(), receiverPriority_);
    }
}

void VRH_Box::FinishEdit(int32 value) {
    if (value) APostNotice(NOTICE_CONTROL, context_, value, OwnGrip());
    if (VRH_Box* next = nextBox_ ? AFindObject<VRH_Box>(nextBox_) : nullptr) next->Activate(true);
}

int VRH_Box::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT) return 0;
    if (msg.EvType() == EV_MOUSE_DOWN) {
        if (ScreenRect().Contains(msg.x, msg.y)) {
            Activate(true);
            return 1;
        }
        return HasFocus() ? 1 : 0;
    }
    if (msg.EvType() != EV_KEY_DOWN || !HasFocus()) return 0;
    if (OnlyTypes(msg)) msg.msgClass = MSG_CANCELLED;  // taken; the next comes in
    switch (msg.value) {
        case 1:  // Esc: the edit is thrown away
            Activate(false);
            CopyFromGrip();
            Draw();
            FinishEdit((notify_ & CTRL_CANCEL) ? CTRL_CANCEL : (notify_ & CTRL_CLICK) ? CTRL_CLICK : 0);
            return 1;
        case 14:  // Backspace
        case 83:  // Delete
            if (length_ > 0) text_[--length_] = 0;
            Draw();
            return 1;
        case 28:  // Enter
            Activate(false);
            Commit();
            FinishEdit((notify_ & CTRL_CLICK) ? CTRL_CLICK : 0);
            return 1;
        default: {
            // The key translation ends at '/' (scan code 53): the space
            // bar (57) is read here, or no description could hold a blank.
            const int c = msg.value == kScanSpace ? ' ' : InputKeyToAscii(0, msg.value, 0, msg.ShiftFlags(), 0, 0);
            if (c >= 32 && c < 127 && c != '_' && length_ < maxLength_) {
                text_[length_++] = char(c);
                text_[length_] = 0;
                Draw();
            }
            return 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Slider

Slider::Slider()
    : savedLimits_(0, 0, 0, 0), track_(0, 0, 0, 0), hit_(0, 0, 0, 0), vertical_(0), trackMin_(0),
      trackMax_(0), level_(0), maxLevel_(0), dragging_(0) {
    SetName("Slider");
}

int Slider::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        WriteRect(w, savedLimits_);
        WriteRect(w, track_);
        WriteRect(w, hit_);
        w.i32(vertical_);
        w.i32(trackMin_);
        w.i32(trackMax_);
        w.i16(level_);
        w.i16(maxLevel_);
        w.u8(dragging_);
        w.zeros(3);
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader in(b, sizeof b);
        ReadRect(in, savedLimits_);
        ReadRect(in, track_);
        ReadRect(in, hit_);
        vertical_ = in.i32();
        trackMin_ = in.i32();
        trackMax_ = in.i32();
        level_ = in.i16();
        maxLevel_ = in.i16();
        dragging_ = in.u8();
        return 1;
    }
    return 0;
}

bool Slider::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Guy::RestoreCheck(audit)) return false;
    if (dragging_ > 1) return audit.Fail("Slider g%d: dragging flag %d", OwnGrip(), dragging_);
    return true;
}

void Slider::ListHostWords(HostWords& words) const {
    VRH_Guy::ListHostWords(words);
    savedLimits_.ListLink(words);
    track_.ListLink(words);
    hit_.ListLink(words);
}

void Slider::Setup(grip context, uint8 type, int32 number, int32 cel, int32 x, int32 y,
                   int32 priority, int32 minimum, int32 maximum, int32 halfWidth, bool vertical,
                   int16 level, int16 maxLevel) {
    maxLevel_ = maxLevel;
    level_ = level;
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN);
    dragging_ = 0;
    SetContext(context);
    SetRes(type, number, cel);
    SetPriority(priority);
    JoinContext(CTX_RECEIVER | CTX_SCRIM);
    vertical_ = vertical ? 1 : 0;
    trackMin_ = minimum;
    trackMax_ = maximum;
    if (vertical) {
        track_.Set(x, minimum, x, maximum);
        hit_.Set(Clamp(int64_t(x) - halfWidth), Clamp(int64_t(minimum) - 5),
                 Clamp(int64_t(x) + halfWidth), Clamp(int64_t(maximum) + 5));
    } else {
        track_.Set(minimum, y, maximum, y);
        hit_.Set(Clamp(int64_t(minimum) - 5), Clamp(int64_t(y) - halfWidth),
                 Clamp(int64_t(maximum) + 5), Clamp(int64_t(y) + halfWidth));
    }
    const int64_t m =
        maxLevel ? int64_t(level) * 100 / maxLevel * (int64_t(maximum) - minimum) / 100 : 0;
    if (vertical)
        Guy::SetPos(x, Clamp(int64_t(maximum) - m));
    else
        Guy::SetPos(Clamp(int64_t(minimum) + m), y);
}

void Slider::SetPos(int32 x, int32 y) {
    const int64_t lo = trackMin_, hi = trackMax_;
    const int64_t wanted = vertical_ ? y : x;
    int64_t at = wanted;
    if (wanted <= lo + 2)
        at = lo;
    else if (wanted >= hi - 2)
        at = hi;
    if (vertical_)
        Guy::SetPos(scrim_.x, int32(at));
    else
        Guy::SetPos(int32(at), scrim_.y);
    if (maxLevel_ == 0) {
        level_ = 0;
        if (gMono) gMono->Out("\nNO MAX LEVEL SET FOR THIS SLIDER");
        return;
    }
    const int64_t range = hi - lo;
    const int64_t along = vertical_ ? hi - at : at - lo;
    level_ = range > 0 ? int16(std::clamp<int64_t>(along * 100 / range * maxLevel_ / 100, INT16_MIN,
                                                   INT16_MAX))
                       : 0;
}

int Slider::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT || !hit_.Contains(msg.x, msg.y)) return 0;
    Context* c = context_ ? AFindObject<Context>(context_) : nullptr;
    if (msg.EvType() == EV_MOUSE_DOWN && !dragging_) {
        dragging_ = 1;
        if (gMouse) {
            savedLimits_.Set(gMouse->Limits().x1, gMouse->Limits().y1, gMouse->Limits().x2,
                             gMouse->Limits().y2);
            gMouse->SetLimits(track_);
        }
        if (c) c->Add(OwnGrip(), CTX_CYCLE);
        return 1;
    }
    if (msg.EvType() == EV_MOUSE_UP) {
        // Limits saved by a press only: a release without one keeps the mouse's.
        if (dragging_ && gMouse) gMouse->SetLimits(savedLimits_);
        dragging_ = 0;
        if (c) c->Cut(OwnGrip(), CTX_CYCLE);
        SetPos(msg.x, msg.y);
        return 1;
    }
    return 0;
}

void Slider::EndDrag() {
    if (!dragging_) return;
    if (gMouse) gMouse->SetLimits(savedLimits_);
    dragging_ = 0;
    if (Context* c = context_ ? AFindObject<Context>(context_) : nullptr) c->Cut(OwnGrip(), CTX_CYCLE);
}

void Slider::Cycle() {
    if (dragging_ && gMouse) SetPos(gMouse->GetX(), gMouse->GetY());
}
