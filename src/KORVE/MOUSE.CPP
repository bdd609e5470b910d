#include "MOUSE.HPP"

#include <algorithm>

#include "MEMMGR.HPP"
#include "SAVEMGR.HPP"
#include "MOUSEINT.HPP"

Mouse* gMouse = nullptr;

Mouse::Mouse() {
    SetName("Mouse");
    flags_ = MOUSE_NO_RESOLUTION;
    remX_ = remY_ = 0;
    prevX_ = prevY_ = 0;
    hideCount_ = 1;
    bandOn_ = 0;
    x_ = y_ = 0;
    if (!gMouse) {
        gMouse = this;
        gSaveMgr.Register(&MouseInt::SaveCallback, "MouseInt 452 v1");
    }
    ASetNoSave(OwnGrip(), false);
    ASetKeep(OwnGrip(), false);
}

Mouse::~Mouse() {
    if (gMouse == this) gMouse = nullptr;
}

Rectangle Mouse::OrderedBand() const {
    return Rectangle(std::min(band_.x1, band_.x2), std::min(band_.y1, band_.y2),
                     std::max(band_.x1, band_.x2), std::max(band_.y1, band_.y2));
}

void Mouse::SetRubberBand(bool on) {
    if (on) {
        if (bandOn_) SetRubberBand(false);
        bandOn_ = 1;
        band_.Set(x_, y_, x_, y_);
    } else if (bandOn_) {
        EraseBand();
        bandOn_ = 0;
    }
}

void Mouse::SetBandLimits(int32 x1, int32 y1, int32 x2, int32 y2) { bandLimits_.Set(x1, y1, x2, y2); }

void Mouse::Show() {
    if (hideCount_ == 0) return;
    if (--hideCount_ == 0) {
        if (flags_ & MOUSE_NO_RESOLUTION) APanic("No mouse resolution set");
        Draw();
    }
}

void Mouse::Hide() {
    if (hideCount_ == 0) Erase();
    if (hideCount_ != MOUSE_HIDE_MAX) ++hideCount_;
}

void Mouse::StampPos(Message& msg) {
    msg.x = GetX();
    msg.y = GetY();
}

void Mouse::SetPos(int32 x, int32 y) {
    remX_ = remY_ = 0;
    prevX_ = x_;
    prevY_ = y_;
    x_ = x;
    y_ = y;
    if (Clamp()) Redraw();
}

uint16 Mouse::ForceShowCount(int32 count) {
    if (count < 0) APanic("Trying to Force a negative value");
    const uint16 old = hideCount_;
    hideCount_ = uint16(std::min<int32>(count, MOUSE_HIDE_MAX));
    if (old != 0 && hideCount_ == 0) {
        if (flags_ & MOUSE_NO_RESOLUTION) APanic("No mouse resolution set");
        Draw();
    } else if (old == 0 && hideCount_ != 0) {
        Erase();
    }
    return old;
}

void Mouse::SetResolution(int32 x1, int32 y1, int32 x2, int32 y2) {
    resolution_.Set(x1, y1, x2, y2);
    bandLimits_.Set(-1, -1, -1, -1);
    bandOn_ = 0;
    x_ = int32((x2 >= x1 ? int64_t(x2) - x1 : int64_t(x1) - x2) / 2);
    y_ = int32((y2 >= y1 ? int64_t(y2) - y1 : int64_t(y1) - y2) / 2);
    SetLimits(resolution_);
    flags_ = uint16(flags_ & ~MOUSE_NO_RESOLUTION);
    if (hideCount_ == 0) Draw();
}

namespace {
Mouse::LimitsHook gLimitsHook = nullptr;
}  // namespace

void Mouse::SetLimitsHook(LimitsHook hook) { gLimitsHook = hook; }

void Mouse::SetLimits(const Rectangle& limits) {
    Rectangle old;
    old.Set(limits_.x1, limits_.y1, limits_.x2, limits_.y2);
    limits_.Set(limits.x1, limits.y1, limits.x2, limits.y2);
    SetPos(x_, y_);
    if (gLimitsHook) gLimitsHook(old, limits_, x_, y_);
}

bool Mouse::Clamp() {
    const int32 nx = std::min(limits_.x2, std::max(limits_.x1, x_));
    const int32 ny = std::min(limits_.y2, std::max(limits_.y1, y_));
    bool changed = false;
    if (nx != x_) {
        SetX(nx);
        changed = true;
    }
    if (ny != y_) {
        SetY(ny);
        changed = true;
    }
    return changed;
}

