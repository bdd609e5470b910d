// Text boxes and sliders.
//
// VRH_Box is a one-line text entry drawn into a window's canvas: it edits a
// copy of the text held by a grip, shows a blinking cursor glyph (character
// 17) while it has the input focus, and queues a notice of type 10 for its
// owner when editing ends (value 2 on Enter, on Esc value 16 with notify flag
// 0x10, else 2 with flag 2). Only the box with the focus reacts to keys; it
// takes every key first (its receiver priority is raised to the highest).
//
// Coordinates: the box is created at a screen position (x, y); its box
// rectangle is that area in canvas coordinates (offset subtracted), where it
// draws. The pointer is compared with the same area on the screen, and the
// screen area is what it marks dirty.
//
// The cursor blinks every 10 units of the box clock, which counts at the
// rate of the DOS runtime's clock (18.2 a second, about 0.55 s a blink),
// taken from the platform's millisecond clock.
//
// Slider is a knob sprite dragged along a horizontal or vertical track; its
// level runs from 0 to its maximum level. A press inside the hit rectangle
// starts a drag (the mouse is confined to the track), the release ends it
// and sets the level from the knob's place.
//
// RECORDS (TMovable::Archive), little-endian:
//   VRH_Box 184 bytes: receiver priority, next box, the box rectangle (a class
//     word and its 28-byte record), text image, cursor image, backdrop copy
//     (grips), their three resource numbers, text grip, the text (80),
//     length, maximum length, next blink (4 each), blink (1), 3 gap bytes,
//     fill colour (4), the 9 text colours, 7 bytes 0
//   Slider 104 bytes: saved mouse limits, track and hit rectangle (28-byte
//     records), vertical (4), track minimum and maximum (4 each), level and
//     maximum level (2 each), dragging (1), 3 bytes 0
#pragma once

#include "VRHGUY.HPP"

constexpr int BOX_TEXT_BYTES = 80;
constexpr int BOX_MAX_LENGTH = 79;
constexpr uint8 BOX_CURSOR_GLYPH = 17;
constexpr uint32 BOX_BLINK_UNITS = 10;

// The box clock: the platform's milliseconds at 18.2 units a second.
uint32 BoxClock();

class VRH_Box : public VRH_Control {
public:
    static constexpr size_t kRecordSize = 184;

    VRH_Box();
    explicit VRH_Box(ReviveTag t) : VRH_Control(t), boxRect_(t) {}
    // Releases the three cels it made.
    ~VRH_Box() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    int HandleMsg(Message& msg) override;
    // While it has the focus: the cursor blinks.
    void Cycle() override;
    // On: a receiver at its receiver priority, at the front of the list.
    void Listen(bool on) override;
    virtual void Draw();

    // A box of width x height at (x, y) editing the text of textGrip, of which
    // at most bufferSize - 1 characters (79 at most) are kept, drawing into
    // the canvas (a CEL resource number) whose screen origin is (offsetX,
    // offsetY).
    void Create(int32 x, int32 y, int32 width, int32 height, int32 priority, grip textGrip,
                int32 bufferSize, grip context, int32 canvas, int32 offsetX, int32 offsetY);
    void SetColors(const uint8 colours[9]);
    void SetFont(int32 font);
    // -1 draws the canvas's own pixels behind the text.
    void SetFillColor(int32 colour);
    void SetNotify(int32 flags) { notify_ = flags; }
    // The box that takes the focus after Enter or Esc.
    void SetNextBox(grip box) { nextBox_ = box; }
    // Copies the grip's text (at most the maximum length) and redraws.
    void Attach(grip textGrip);
    // Copies the grip's text again.
    void Revert();
    // Copies the text back into the grip.
    void Commit();
    // On: the focus, and every key first; off: the focus given up.
    void Activate(bool on);

    const char* Text() const { return text_; }
    int32 Length() const { return length_; }
    int32 MaxLength() const { return maxLength_; }
    bool HasFocus() const { return state_ == 1; }
    bool Blink() const { return blink_ != 0; }
    const Rectangle& BoxRect() const { return boxRect_; }
    // The box on the screen.
    Rectangle ScreenRect() const;
    int32 TextImage() const { return textNumber_; }
    int32 CursorImage() const { return cursorNumber_; }

private:
    void CopyFromGrip();
    void ShowImage(int32 number);
    void FinishEdit(int32 value);

    int32 receiverPriority_;
    grip nextBox_;
    KeptRect<Rectangle> boxRect_;
    grip textCel_;
    grip cursorCel_;
    grip backdropCel_;
    int32 textNumber_;
    int32 cursorNumber_;
    int32 backdropNumber_;
    grip textGrip_;
    char text_[BOX_TEXT_BYTES];
    int32 length_;
    int32 maxLength_;
    uint32 nextBlink_;
    uint8 blink_;
    int32 fillColour_;
    uint8 colours_[9];
};

class Slider : public VRH_Guy {
public:
    static constexpr size_t kRecordSize = 104;

    Slider();
    explicit Slider(ReviveTag t) : VRH_Guy(t), savedLimits_(t), track_(t), hit_(t) {}
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    int HandleMsg(Message& msg) override;
    // While dragging: the knob follows the mouse.
    void Cycle() override;
    // The knob along the track (snapping to an end within 2 pixels of it);
    // the level follows.
    void SetPos(int32 x, int32 y) override;
    // The knob (image type, number, cel) at priority on a track at column x
    // (vertical) or row y (horizontal) from minimum to maximum; halfWidth
    // pixels either side of it and 5 past its ends take the mouse.
    virtual void Setup(grip context, uint8 type, int32 number, int32 cel, int32 x, int32 y,
                       int32 priority, int32 minimum, int32 maximum, int32 halfWidth,
                       bool vertical, int16 level, int16 maxLevel);

    // A drag under way ends where the knob stands (its owner closes under
    // it): the mouse limits as they were before it, no cycling.
    void EndDrag();

    int16 Level() const { return level_; }
    int16 MaxLevel() const { return maxLevel_; }
    bool Dragging() const { return dragging_ != 0; }
    const Rectangle& Track() const { return track_; }
    const Rectangle& HitRect() const { return hit_; }

private:
    KeptRect<Rectangle> savedLimits_;
    KeptRect<Rectangle> track_;
    KeptRect<Rectangle> hit_;
    int32 vertical_;
    int32 trackMin_;
    int32 trackMax_;
    int16 level_;
    int16 maxLevel_;
    uint8 dragging_;
};
