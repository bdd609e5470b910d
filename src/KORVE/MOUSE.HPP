// The mouse: the cursor position in the program's coordinate space, the
// limit rectangle that confines it, the hide count, the rubber band and the
// ring of raw reports that the platform's input pump fills.
//
// Mouse holds what every mouse has; MouseInt (MOUSEINT.HPP) is the mouse the
// program uses, a software cursor drawn into the screen page. The first mouse
// constructed is the global one (gMouse); it lives in a system grip and is
// never saved with the grips: its own archive callback carries its state.
//
// Raw reports (the input ring, 150 entries, oldest first):
//   kind 0  motion: a = dx, b = dy in the platform's units (horizontal
//           motion in half game pixels)
//   kind 1  buttons: a = the button-change bits (left down 0x02, up 0x04,
//           right down 0x08, up 0x10; the middle button's 0x20 and 0x40 are
//           ignored), b = 0
// A push into a full ring is dropped.
//
// Fatal errors: "No mouse resolution set" (drawing before SetResolution),
// "Trying to Force a negative value" (ForceShowCount), and in MouseInt
// "Bogus Cel Num (Anim %d) cel num %d, of %d cels" and
// "Mouse Anim(%d, %d) too large".
//
// Main thread only.
#pragma once

#include "OBJECT.HPP"
#include "RECT.HPP"
#include "TYPES.HPP"

constexpr uint32 MOUSE_BITS_LEFT_DOWN = 0x02;
constexpr uint32 MOUSE_BITS_LEFT_UP = 0x04;
constexpr uint32 MOUSE_BITS_RIGHT_DOWN = 0x08;
constexpr uint32 MOUSE_BITS_RIGHT_UP = 0x10;

constexpr uint16 MOUSE_NO_RESOLUTION = 0x01;  // flags: SetResolution not called yet
constexpr uint16 MOUSE_HIDE_MAX = 0xFFFF;

class Mouse : public Object, public Manager {
public:
    Mouse();
    ~Mouse() override;

    // On: a band already on ends first; the band starts at the cursor (anchor
    // and corner) with nothing saved under it. Off while on: the screen under
    // its edges is restored and the band ends.
    virtual void SetRubberBand(bool on);
    virtual void SetBandLimits(int32 x1, int32 y1, int32 x2, int32 y2);
    // Lowers the hide count (nothing at 0); reaching 0 draws the cursor.
    virtual void Show();
    // At hide count 0 the cursor is erased; then the count goes up (at most
    // 0xFFFF).
    virtual void Hide();
    // Writes the cursor position into the event.
    virtual void StampPos(Message& msg);
    // Clears the motion remainders, keeps the previous position, stores and
    // clamps the new one; redraws only when the clamp changed it.
    virtual void SetPos(int32 x, int32 y);
    virtual int32 GetX() const { return x_; }
    virtual int32 GetY() const { return y_; }
    // Store without clamping or drawing.
    virtual void SetX(int32 x) { x_ = x; }
    virtual void SetY(int32 y) { y_ = y; }
    // When shown: erase (if drawn) and draw at the current position.
    virtual void Redraw() {}
    // Called on every pass of the event manager's wait; does nothing.
    virtual void Idle() {}
    // Sets the hide count (negative is fatal); non-zero to 0 draws, 0 to
    // non-zero erases. Returns the old count.
    virtual uint16 ForceShowCount(int32 count);
    virtual void EraseBand() {}
    virtual void Draw() {}
    virtual void Erase() {}

    // The coordinate space: band limits none, band off, the cursor in the
    // middle, the limits the whole space; drawn when shown.
    void SetResolution(int32 x1, int32 y1, int32 x2, int32 y2);
    // Copies the rectangle into the limits and clamps the position into them.
    void SetLimits(const Rectangle& limits);
    // Clamps the position into the limits; whether it changed.
    bool Clamp();
    int32 GetBandX() const { return band_.x1; }
    int32 GetBandY() const { return band_.y1; }
    void DrawBand() {}

    uint16 HideCount() const { return hideCount_; }
    uint16 Flags() const { return flags_; }
    const Rectangle& Resolution() const { return resolution_; }
    const Rectangle& Limits() const { return limits_; }
    // Told by SetLimits of the limits it replaced and the cursor's place
    // after them: the platform brings the cursor back under its own pointer
    // when limits that held it let go of it (the arrow stayed at the edge of
    // a closed popup's area until the mouse moved).
    using LimitsHook = void (*)(const Rectangle& old, const Rectangle& now, int32 x, int32 y);
    static void SetLimitsHook(LimitsHook hook);
    const Rectangle& BandLimits() const { return bandLimits_; }
    // Anchor (x1, y1) and current corner (x2, y2), not ordered.
    const Rectangle& Band() const { return band_; }
    bool BandOn() const { return bandOn_ != 0; }
    int32 PrevX() const { return prevX_; }
    int32 PrevY() const { return prevY_; }
    // The band rectangle with its corners in order.
    Rectangle OrderedBand() const;

protected:
    uint16 flags_;
    int32 remX_;
    int32 remY_;
    int32 prevX_;
    int32 prevY_;
    uint16 hideCount_;
    Rectangle resolution_;
    Rectangle limits_;
    Rectangle bandLimits_;
    Rectangle band_;
    uint8 bandOn_;
    int32 x_;
    int32 y_;
};

// The global mouse; null before the first mouse and after it is destroyed.
extern Mouse* gMouse;
