// The game's sprites and its on-screen controls.
//
// VRH_Guy is the game's base sprite: a Guy that joins its context in one call.
// VRH_Control is a sprite that may draw itself into a window's canvas (a
// dynamic cel) instead of being a picture of its own; the canvas's screen
// origin is the control's offset, subtracted when it draws. VRH_Button is a
// push or toggle button with a label of up to three lines for each of its
// three images (FALSE, TRUE, DISABLED).
//
// NOTICES: a control tells its owner context with notices of type 10 whose
// source is the control's grip and whose value says what happened:
//   2   a click: a push button released over itself; a box finished (Enter,
//       or Esc without notify flag 0x10)
//   4   a press made the button TRUE (notify flag 4)
//   8   a press made the button FALSE (notify flag 8)
//   16  a box cancelled with Esc (notify flag 0x10)
// Buttons send theirs at once (ASendNotice), boxes queue theirs (APostNotice).
// The owner may delete the control (or itself with it) while handling the
// notice: a control sends its notice as the last thing it does and touches
// nothing of itself afterwards.
//
// RECORDS (TMovable::Archive: SAVE_WRITE writes, RESTORE_READ reads; a saved
// game carries the objects' bytes whole), little-endian:
//   VRH_Control 37 bytes: reserved byte, offset x, offset y, become-active
//     flag (1), 3 gap bytes, state, font, saved font, notify flags, hot key,
//     canvas (4 each)
//   VRH_Button 267 bytes: toggle, horizontal and vertical label alignment
//     (1 each), a gap byte, label offset x and y, three line counts, three
//     labels of 40 bytes, 3 x 7 label colours (4 each), then the FALSE, TRUE
//     and DISABLED images (type (1), 3 gap bytes, number, cel), 3 bytes 0
#pragma once

#include "SCRIMAGE.HPP"

constexpr int32 CONTROL_PRIORITY = 0x3fffffff;
constexpr int32 NOTICE_CONTROL = 10;

// Notice values and notify flags.
constexpr int32 CTRL_CLICK = 2;
constexpr int32 CTRL_PRESS_TRUE = 4;
constexpr int32 CTRL_PRESS_FALSE = 8;
constexpr int32 CTRL_CANCEL = 16;
constexpr int32 CTRL_POST_HOTKEY = 0x20;

// Button states.
constexpr int32 BUTTON_FALSE = 0;
constexpr int32 BUTTON_TRUE = 1;
constexpr int32 BUTTON_DISABLED = 2;

class VRH_Guy : public Guy {
public:
    VRH_Guy();
    explicit VRH_Guy(ReviveTag t) : Guy(t) {}
    void AddToContext() override;
    // Without a context it is the fatal error "No context assigned to
    // Object". Otherwise marks the sprite in its context and adds it with the
    // flags (1 receiver, 2 cycle member, 4 picture) at priority 0x3fffffff.
    virtual void JoinContext(int flags);
};

class VRH_Control : public VRH_Guy {
public:
    static constexpr size_t kRecordSize = 37;

    // Event mask 4 (mouse button down); the sprite's clip area cleared.
    VRH_Control();
    explicit VRH_Control(ReviveTag t) : VRH_Guy(t) {}
    int Archive(uint16 mode, FILE* file) override;

    // On: a receiver of its context at priority 0x3fffffff; off: no longer one.
    virtual void Listen(bool on);

    int32 OffsetX() const { return offsetX_; }
    int32 OffsetY() const { return offsetY_; }
    int32 State() const { return state_; }
    int32 FontNumber() const { return font_; }
    int32 NotifyFlags() const { return notify_; }
    int32 HotKey() const { return hotKey_; }
    int32 Canvas() const { return canvas_; }
    bool BecomesActive() const { return becomeActive_ != 0; }
    void SetBecomeActive(bool on) { becomeActive_ = on ? 1 : 0; }

protected:
    // The canvas's pixels (its cel header), or null without one.
    uint8* CanvasData();
    // The owner context, when there is one.
    Context* Owner();

    uint8 reservedC_;
    int32 offsetX_;
    int32 offsetY_;
    uint8 becomeActive_;
    int32 state_;
    int32 font_;
    int32 savedFont_;
    int32 notify_;
    int32 hotKey_;
    int32 canvas_;
};

// One image a button shows in a state. Set field by field (Set), never
// assigned whole from a temporary: the gap after the type travels with the
// button's bytes into saved games, and a copied temporary brings whatever
// its gap held.
struct ButtonImage {
    uint8 type;
    int32 number;  // 0: none
    int32 cel;
    void Set(uint8 t, int32 n, int32 c) {
        type = t;
        number = n;
        cel = c;
    }
};

class VRH_Button : public VRH_Control {
public:
    static constexpr size_t kRecordSize = 267;
    static constexpr int kLabelBytes = 40;

    VRH_Button();
    explicit VRH_Button(ReviveTag t) : VRH_Control(t) {}
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;

    int HandleMsg(Message& msg) override;
    // While a cycle member: a FALSE button under the pointer becomes TRUE, a
    // TRUE one no longer under it FALSE.
    void Cycle() override;
    // As VRH_Control::Listen; switched on, a DISABLED button becomes FALSE.
    void Listen(bool on) override;
    virtual void SetState(int32 state);
    // Draws the shown cel and its label into the canvas (nothing without a
    // canvas or while hidden).
    virtual void Draw();

    // For a type other than 0 (CEL) the three images are cels first,
    // first + 1 and first + 2 of the resource; for type 0 all three are the
    // given cel. Shows the FALSE image at (x, y), takes the context, listens,
    // is FALSE and takes the priority.
    void Create(int32 x, int32 y, int32 priority, uint8 type, int32 number, int32 firstCel,
                grip context, int32 offsetX, int32 offsetY, int32 font);
    void SetNotify(int32 flags, int32 hotKey);
    void SetCanvas(int32 canvas);
    // state 0, 1 or 2.
    void SetStateCel(int32 state, uint8 type, int32 number, int32 cel);
    // index 1 to 3; at most 39 characters are kept; lines end at "\n".
    void SetLabel(int index, const char* text);
    // The seven entries become back, fore, second, fore, second, fore, second.
    void SetLabelColors(int index, uint8 fore, uint8 second, uint8 back);
    // Entries 1 to 6 take the first six colours, entry 0 the seventh.
    void SetLabelColorTable(int index, const uint8 colours[7]);
    // Horizontal 0 left, 2 right, else centred; vertical 3 top, 4 bottom, else centred.
    void SetLabelStyle(uint8 horizontal, uint8 vertical);
    void SetLabelOffset(int32 x, int32 y);
    void SetToggle(bool on) { toggle_ = on ? 1 : 0; }

    bool Toggle() const { return toggle_ != 0; }
    const char* Label(int index) const;
    int32 LineCount(int index) const;
    const int32* LabelColors(int index) const;
    const ButtonImage& Image(int32 state) const { return images_[state < 0 || state > 2 ? 0 : state]; }

private:
    // Inside the shown cel's rectangle on an opaque pixel.
    bool Hits(int32 x, int32 y);
    // On an opaque pixel of the up picture, placed where the shown cel lies.
    bool HitsUpPicture(int32 x, int32 y);
    using VRH_Control::Show;
    void Show(const ButtonImage& image, const char* missing);
    void Marked();

    uint8 toggle_;
    uint8 alignH_;
    uint8 alignV_;
    int32 labelX_;
    int32 labelY_;
    int32 lines_[3];
    char labels_[3][kLabelBytes];
    int32 colours_[3][7];
    ButtonImage images_[3];
};

// Presses a control from code: the mouse to the centre of its rectangle, a
// left button press and release posted there, the mouse back.
void ClickGuy(grip control);

// ---------------------------------------------------------------------------
// The owner room's active guy (the control that holds the pointer's
// attention); a context that is no room has none.
grip ControlRoomActiveGuy(grip context);
void ControlRoomSetActiveGuy(grip context, grip guy);
