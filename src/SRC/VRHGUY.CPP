// The game's sprites and controls; see VRHGUY.HPP.
#include "VRHGUY.HPP"

#include <algorithm>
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
#include "VRHROOM.HPP"

VRH_SAVABLE_CLASS(VRH_Guy);
VRH_SAVABLE_CLASS(VRH_Control);
VRH_SAVABLE_CLASS(VRH_Button);

namespace {

void Debug(const char* text) {
    if (gMono) gMono->Out("%s", text);
}

}  // namespace

// ---------------------------------------------------------------------------
// VRH_Guy

VRH_Guy::VRH_Guy() { SetName("VRH_Guy"); }

void VRH_Guy::AddToContext() { Guy::AddToContext(); }

void VRH_Guy::JoinContext(int flags) {
    if (!context_) ReportFatalError("No context assigned to Object", __FILE__, 30);
    inContext_ = 1;
    AObject<Context>(context_)->Add(OwnGrip(), flags, CONTROL_PRIORITY);
}

// ---------------------------------------------------------------------------
// VRH_Control

VRH_Control::VRH_Control()
    : reservedC_(0), offsetX_(0), offsetY_(0), becomeActive_(1), state_(0), font_(FONT_MAIN),
      savedFont_(0), notify_(0), hotKey_(0), canvas_(0) {
    SetName("VRH_Control");
    SetMsgMask(EV_MOUSE_DOWN);
    scrim_.clipArea.Set(0, 0, 0, 0);
}

int VRH_Control::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u8(reservedC_);
        w.i32(offsetX_);
        w.i32(offsetY_);
        w.u8(becomeActive_);
        w.zeros(3);
        for (int32 v : {state_, font_, savedFont_, notify_, hotKey_, canvas_}) w.i32(v);
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader in(b, sizeof b);
        reservedC_ = in.u8();
        offsetX_ = in.i32();
        offsetY_ = in.i32();
        becomeActive_ = in.u8();
        in.skip(3);
        for (int32* v : {&state_, &font_, &savedFont_, &notify_, &hotKey_, &canvas_}) *v = in.i32();
        return 1;
    }
    return 0;
}

Context* VRH_Control::Owner() { return context_ ? AFindObject<Context>(context_) : nullptr; }

uint8* VRH_Control::CanvasData() {
    if (!canvas_) return nullptr;
    return AGetResData(ALoad(RES_CEL, canvas_, false));
}

void VRH_Control::Listen(bool on) {
    Context* c = Owner();
    if (!c) {
        Debug("VRH_Button::Listen() error - no owning context\n");
        return;
    }
    if (on)
        c->Add(OwnGrip(), CTX_RECEIVER, CONTROL_PRIORITY);
    else
        c->Cut(OwnGrip(), CTX_RECEIVER);
}

// ---------------------------------------------------------------------------
// VRH_Button

VRH_Button::VRH_Button() : toggle_(0), alignH_(0), alignV_(3), labelX_(0), labelY_(0) {
    SetName("VRH_Button");
    std::memset(lines_, 0, sizeof lines_);
    std::memset(labels_, 0, sizeof labels_);
    std::memset(colours_, 0, sizeof colours_);
    for (ButtonImage& i : images_) i.Set(0, 0, 0);
}

int VRH_Button::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u8(toggle_);
        w.u8(alignH_);
        w.u8(alignV_);
        w.zeros(1);
        w.i32(labelX_);
        w.i32(labelY_);
        for (int32 n : lines_) w.i32(n);
        for (const auto& l : labels_) w.bytes(l, sizeof l);
        for (const auto& row : colours_)
            for (int32 c : row) w.i32(c);
        for (const ButtonImage& i : images_) {
            w.u8(i.type);
            w.zeros(3);
            w.i32(i.number);
            w.i32(i.cel);
        }
        w.zeros(3);
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader in(b, sizeof b);
        toggle_ = in.u8();
        alignH_ = in.u8();
        alignV_ = in.u8();
        in.skip(1);
        labelX_ = in.i32();
        labelY_ = in.i32();
        for (int32& n : lines_) n = in.i32();
        for (auto& l : labels_) {
            in.bytes(l, sizeof l);
            l[kLabelBytes - 1] = 0;
        }
        for (auto& row : colours_)
            for (int32& c : row) c = in.i32();
        for (ButtonImage& i : images_) {
            i.type = in.u8();
            in.skip(3);
            i.number = in.i32();
            i.cel = in.i32();
        }
        return 1;
    }
    return 0;
}

bool VRH_Button::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Control::RestoreCheck(audit)) return false;
    for (int i = 0; i < 3; ++i) {
        if (!std::memchr(labels_[i], 0, kLabelBytes))
            return audit.Fail("VRH_Button g%d: label %d is not terminated", OwnGrip(), i + 1);
        // The line counts are recounted from the labels at every draw; only
        // their range is checked here.
        if (lines_[i] < 0 || lines_[i] > kLabelBytes)
            return audit.Fail("VRH_Button g%d: label %d has %d lines", OwnGrip(), i + 1, lines_[i]);
    }
    if (state_ < BUTTON_FALSE || state_ > BUTTON_DISABLED)
        return audit.Fail("VRH_Button g%d: state %d", OwnGrip(), state_);
    // A click shows the up or the down picture. (The disabled one is set
    // afresh wherever the game disables a button that may lack it.)
    for (int i : {BUTTON_FALSE, BUTTON_TRUE}) {
        const ButtonImage& image = images_[i];
        if (image.number != 0 && !CanShow(image.type, image.number, image.cel))
            return audit.Fail("VRH_Button g%d: the picture of state %d, cel %d of %d.%d, cannot be shown", OwnGrip(),
                              i, int(image.cel), int(image.number), int(image.type));
    }
    return true;
}

void VRH_Button::Marked() { SetFlag(SCRIM_CHANGED, true); }

void VRH_Button::Create(int32 x, int32 y, int32 priority, uint8 type, int32 number, int32 firstCel,
                        grip context, int32 offsetX, int32 offsetY, int32 font) {
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    font_ = font;
    for (int i = 0; i < 3; ++i)
        images_[i].Set(type, number, type == RES_CEL ? firstCel : firstCel + i);
    SetRes(type, number, images_[BUTTON_FALSE].cel);
    SetPos(x, y);
    SetContext(context);
    Listen(true);
    SetState(BUTTON_FALSE);
    SetPriority(priority);
    Marked();
}

void VRH_Button::SetNotify(int32 flags, int32 hotKey) {
    if (flags == notify_ && hotKey == hotKey_) return;
    notify_ = flags;
    hotKey_ = hotKey;
    Marked();
}

void VRH_Button::SetCanvas(int32 canvas) {
    if (canvas == canvas_) return;
    canvas_ = canvas;
    Marked();
}

void VRH_Button::SetStateCel(int32 state, uint8 type, int32 number, int32 cel) {
    if (state < 0 || state > 2) return;
    ButtonImage& i = images_[state];
    if (i.type == type && i.number == number && i.cel == cel) return;
    i.Set(type, number, cel);
    Marked();
}

void VRH_Button::SetLabel(int index, const char* text) {
    if (index < 1 || index > 3) return;
    char kept[kLabelBytes] = {};
    if (text) std::strncpy(kept, text, kLabelBytes - 1);
    char* label = labels_[index - 1];
    if (std::strcmp(kept, label) == 0) return;
    std::memcpy(label, kept, kLabelBytes);
    int32 n = kept[0] ? 1 : 0;
    for (const char* p = kept; *p; ++p)
        if (*p == '\n') ++n;
    lines_[index - 1] = n;
    Marked();
}

void VRH_Button::SetLabelColors(int index, uint8 fore, uint8 second, uint8 back) {
    const uint8 table[7] = {fore, second, fore, second, fore, second, back};
    SetLabelColorTable(index, table);
}

void VRH_Button::SetLabelColorTable(int index, const uint8 colours[7]) {
    if (index < 1 || index > 3 || !colours) return;
    int32 entries[7];
    entries[0] = colours[6];
    for (int i = 1; i < 7; ++i) entries[i] = colours[i - 1];
    if (std::equal(entries, entries + 7, colours_[index - 1])) return;
    std::copy(entries, entries + 7, colours_[index - 1]);
    Marked();
}

void VRH_Button::SetLabelStyle(uint8 horizontal, uint8 vertical) {
    if (horizontal == alignH_ && vertical == alignV_) return;
    alignH_ = horizontal;
    alignV_ = vertical;
    Marked();
}

void VRH_Button::SetLabelOffset(int32 x, int32 y) {
    if (x == labelX_ && y == labelY_) return;
    labelX_ = x;
    labelY_ = y;
    Marked();
}

const char* VRH_Button::Label(int index) const {
    return index >= 1 && index <= 3 ? labels_[index - 1] : "";
}

int32 VRH_Button::LineCount(int index) const { return index >= 1 && index <= 3 ? lines_[index - 1] : 0; }

const int32* VRH_Button::LabelColors(int index) const {
    return index >= 1 && index <= 3 ? colours_[index - 1] : nullptr;
}

void VRH_Button::Show(const ButtonImage& image, const char* missing) {
    if (image.number == 0) {
        Debug(missing);
        return;
    }
    SetRes(image.type, image.number, image.cel);
    Draw();
}

void VRH_Button::SetState(int32 state) {
    switch (state) {
        case BUTTON_FALSE:
            Show(images_[BUTTON_FALSE], "VRH_Button error: no res specified for FALSE state\n");
            SetMsgMask(uint16(MsgMask() & ~EV_MOUSE_UP));
            break;
        case BUTTON_TRUE:
            Show(images_[BUTTON_TRUE], "VRH_Button error: no res specified for TRUE state\n");
            if (!toggle_) {
                SetMsgMask(uint16(MsgMask() | EV_MOUSE_UP));
                if (Context* c = Owner()) c->Receivers().Move(uint32(OwnGrip()), L_FRONT);
                if (becomeActive_) ControlRoomSetActiveGuy(context_, OwnGrip());
            }
            break;
        case BUTTON_DISABLED:
            if (images_[BUTTON_DISABLED].number != 0) {
                if (state_ == BUTTON_TRUE && !toggle_) SetState(BUTTON_FALSE);
                Show(images_[BUTTON_DISABLED], "");
            } else {
                Debug("VRH_Button error: no res specified for DISABLED state\n");
            }
            VRH_Control::Listen(false);
            break;
        default:
            return;
    }
    state_ = state;
}

void VRH_Button::Listen(bool on) {
    VRH_Control::Listen(on);
    if (on && state_ == BUTTON_DISABLED) SetState(BUTTON_FALSE);
}

bool VRH_Button::Hits(int32 x, int32 y) {
    const Rectangle& r = scrim_.screenRect;
    if (!r.Contains(x, y)) return false;
    const int64_t px = int64_t(x) - r.x1, py = int64_t(y) - r.y1;
    return GetCelPixel(int32(px), int32(py), scrim_.resType, scrim_.resNumber, scrim_.cel) !=
           CEL_TRANSPARENT;
}

bool VRH_Button::HitsUpPicture(int32 x, int32 y) {
    const ButtonImage& up = images_[BUTTON_FALSE];
    int32 w = 0, h = 0;
    if (up.number == 0 || !CelSize(up.type, up.number, up.cel, &w, &h)) return false;
    const Rectangle& r = scrim_.screenRect;
    const int64_t px = int64_t(x) - r.x1, py = int64_t(y) - r.y1;
    if (px < 0 || py < 0 || px >= w || py >= h) return false;
    return GetCelPixel(int32(px), int32(py), up.type, up.number, up.cel) != CEL_TRANSPARENT;
}

int VRH_Button::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_EVENT) return 0;
    const grip self = OwnGrip();
    const grip owner = context_;
    if (msg.EvType() == EV_MOUSE_DOWN) {
        if (!Hits(msg.x, msg.y)) return 0;
        if (msg.value != 1) return 1;
        const int32 now = state_ == BUTTON_TRUE ? BUTTON_FALSE : BUTTON_TRUE;
        SetState(now);
        // Everything the rest needs, read before the first notice: its
        // receiver may delete this button.
        const int32 flags = notify_;
        const int32 key = hotKey_;
        if (now == BUTTON_TRUE && (flags & CTRL_PRESS_TRUE)) {
            const uint32 serial = ObjectMgr::Serial(self);
            ASendNotice(NOTICE_CONTROL, owner, self, CTRL_PRESS_TRUE);
            if (ObjectMgr::Serial(self) != serial) {
                if (flags & CTRL_POST_HOTKEY) APostEvent(EV_KEY_DOWN, key);
                return 1;
            }
        }
        if (now == BUTTON_FALSE && (flags & CTRL_PRESS_FALSE)) {
            const uint32 serial = ObjectMgr::Serial(self);
            ASendNotice(NOTICE_CONTROL, owner, self, CTRL_PRESS_FALSE);
            if (ObjectMgr::Serial(self) != serial) {
                if (flags & CTRL_POST_HOTKEY) APostEvent(EV_KEY_DOWN, key);
                return 1;
            }
        }
        if (flags & CTRL_POST_HOTKEY) APostEvent(EV_KEY_DOWN, key);
        return 1;
    }
    if (msg.EvType() == EV_MOUSE_UP && state_ == BUTTON_TRUE) {
        // A pressed picture smaller than the button's own (a portrait whose
        // pressed face is a small plate) must not swallow a release that
        // lands on the button where it was pressed.
        if (Hits(msg.x, msg.y) || (!toggle_ && HitsUpPicture(msg.x, msg.y))) {
            if (toggle_ || msg.value != 1) return 1;
            SetState(BUTTON_FALSE);
            if (becomeActive_) ControlRoomSetActiveGuy(owner, 0);
            if (Context* c = Owner()) c->Cut(self, CTX_CYCLE);
            // The click is the last thing: its receiver may delete this button.
            if (notify_ & CTRL_CLICK) ASendNotice(NOTICE_CONTROL, owner, self, CTRL_CLICK);
            return 1;
        }
        if (ControlRoomActiveGuy(owner) == self) {
            SetState(BUTTON_FALSE);
            if (becomeActive_) ControlRoomSetActiveGuy(owner, 0);
        }
        return 0;
    }
    return 0;
}

void VRH_Button::Cycle() {
    if (!gMouse) return;
    const int32 mx = gMouse->GetX(), my = gMouse->GetY();
    const bool under = scrim_.screenRect.Contains(mx, my) ||
                       (state_ == BUTTON_TRUE && !toggle_ && HitsUpPicture(mx, my));
    if (state_ == BUTTON_FALSE && under)
        SetState(BUTTON_TRUE);
    else if (state_ == BUTTON_TRUE && !under)
        SetState(BUTTON_FALSE);
}

void VRH_Button::Draw() {
    if (scrim_.TestFlag(SCRIM_HIDDEN) || !canvas_) return;
    uint8* canvas = CanvasData();
    if (!canvas) return;
    const int32 oldFont = gFontMgr ? gFontMgr->FontNumber() : 0;
    if (gFontMgr && font_ && font_ != oldFont) gFontMgr->SetFont(font_);

    const int64_t px = int64_t(scrim_.x) - scrim_.originX - offsetX_;
    const int64_t py = int64_t(scrim_.y) - scrim_.originY - offsetY_;
    auto clamp = [](int64_t v) { return int32(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    DrawCel(canvas, clamp(px), clamp(py), scrim_.resType, scrim_.resNumber, scrim_.cel, true, scrim_.remapTable,
            false);
    // The drawing may have loaded resources: the canvas is found again.
    canvas = CanvasData();

    const int shown = scrim_.cel;
    if (shown >= 1 && shown <= 3 && labels_[shown - 1][0] && gFontMgr) {
        const char* label = labels_[shown - 1];
        int32 n = 1;
        for (const char* p = label; *p; ++p)
            if (*p == '\n') ++n;
        const int64_t W = scrim_.screenRect.Width(), H = scrim_.screenRect.Height();
        const int64_t h = AGetFontHeight();
        const int32* colours = colours_[shown - 1];
        const char* line = label;
        for (int32 i = 0; i < n; ++i) {
            const char* end = std::strchr(line, '\n');
            const size_t length = end ? size_t(end - line) : std::strlen(line);
            char text[kLabelBytes];
            std::memcpy(text, line, length);
            text[length] = 0;
            Rectangle size;
            gFontMgr->MeasureString(size, text, 320, 0, 0);
            const int64_t w = size.Width();
            int64_t x;
            if (alignH_ == 0)
                x = px + 2;
            else if (alignH_ == 2)
                x = px + W - w - 2;
            else
                x = px + W / 2 - w / 2 + 1;
            x += labelX_;
            int64_t y;
            if (alignV_ == 3) {
                y = py + 2;
            } else if (alignV_ == 4) {
                y = py + H - h - 2;
            } else {
                y = py + H / 2 - (h / 2) * n + h * i - 2;
                if (n > 1) y += 1 - 2 * i;
            }
            y += labelY_ + 4 - shown;
            SetFontColors(uint8(colours[0]), uint8(colours[1]), uint8(colours[2]),
                          uint8(colours[3]), uint8(colours[4]), uint8(colours[5]),
                          uint8(colours[6]));
            ASetString(clamp(x), clamp(y), text, canvas, 320, 0, 0, 0, -1);
            if (!end) break;
            line = end + 1;
        }
    }

    if (gFontMgr && oldFont && gFontMgr->FontNumber() != oldFont) gFontMgr->SetFont(oldFont);
    AAddDirtyRect(scrim_.screenRect);
    SetFlag(SCRIM_CHANGED, false);
}

// ---------------------------------------------------------------------------

void ClickGuy(grip control) {
    Guy* g = AObject<Guy>(control);
    if (!gMouse) return;
    const int32 oldX = gMouse->GetX(), oldY = gMouse->GetY();
    const Rectangle& r = g->Scrim().screenRect;
    gMouse->SetPos(int32((int64_t(r.x1) + r.x2) / 2), int32((int64_t(r.y1) + r.y2) / 2));
    APostEvent(EV_MOUSE_DOWN, 1);
    APostEvent(EV_MOUSE_UP, 1);
    gMouse->SetPos(oldX, oldY);
}

// ---------------------------------------------------------------------------
// The owner room

grip ControlRoomActiveGuy(grip context) {
    VRH_Room* room = context ? AFindObject<VRH_Room>(context) : nullptr;
    return room ? room->ActiveGuy() : 0;
}

void ControlRoomSetActiveGuy(grip context, grip guy) {
    if (VRH_Room* room = context ? AFindObject<VRH_Room>(context) : nullptr) room->SetActiveGuy(guy);
}
