// The arithmetic of the movement and animation utilities, apart from the
// objects that carry it: the straight-line mover's set-up and step in 8.8
// fixed point, and the animator's choice of the next cel.
//
// STRAIGHT LINE (TLineTo, WalkTo)
//   Set-up from the owner's position: dx = target - start on each axis; the
//   axis with the larger distance is the major axis (x on a tie, and when
//   nothing is to be travelled); slope = |minor x 256 / major| (truncated),
//   the minor distance per major pixel, never negative; progress 0.
//   Each due step moves the owner up to its step size along the major axis,
//   one pixel at a time; each pixel adds the slope to the progress, and
//   whenever the progress passes 256 (strictly) the minor axis takes the
//   whole steps it holds. The step stops early when the minor axis has moved
//   more than the owner's minor step size, and ends the movement when the
//   major coordinate equals the target's before a pixel is taken. So a
//   45-degree line lags one pixel behind on the minor axis at its start, and
//   the minor axis is not forced onto the target at arrival.
//
// All sums run in 64 bits: the fields may come from a saved game.
#pragma once

#include "TYPES.HPP"

// The fields of a straight-line mover, in their saved order. No default
// member initialisers: it is embedded in a savable object and keeps the bytes
// a restore brings (value-initialise it: LineMove{}).
struct LineMove {
    int32 targetX;
    int32 targetY;
    int32 startX;
    int32 startY;
    int32 progress;  // 8.8: fraction of a minor-axis step accumulated
    int32 slope;     // 8.8: minor-axis distance per major-axis pixel
    int32 xDir;      // +1 or -1
    int32 yDir;
    uint8 xMajor;
};

// Sets the mover up from the owner's position. Returns true when there is a
// distance to travel; the caller then turns the owner with (dx, dy).
bool LineMoveSetup(LineMove& m, int32 ownerX, int32 ownerY, int32* dx, int32* dy);

struct LineStep {
    int32 dx = 0;  // the move the owner makes in this step
    int32 dy = 0;
    bool arrived = false;
};

// One due step of the mover for an owner at (ownerX, ownerY) with step sizes
// xStep, yStep. A major step size of 0 or less moves nothing (and does not
// arrive).
LineStep LineMoveStep(LineMove& m, int32 ownerX, int32 ownerY, int32 xStep, int32 yStep);

// Animator types.
constexpr uint8 ANIM_HOLD = 0;
constexpr uint8 ANIM_FORWARD_ONCE = 1;
constexpr uint8 ANIM_BACKWARD_ONCE = 2;
constexpr uint8 ANIM_FORWARD_LOOP = 3;
constexpr uint8 ANIM_BACKWARD_LOOP = 4;
constexpr uint8 ANIM_PING_PONG = 5;

struct AnimStep {
    int32 cel = 1;
    bool ends = false;  // the animator is done (a one-shot reached its end)
    bool valid = true;  // false for a type outside 0 to 5
};

// The next cel of an animator of the given type on an owner showing cel c of
// n. forward is the ping-pong direction (1 forward), turned where it turns.
AnimStep AnimatorNextCel(uint8 type, uint8* forward, int32 c, int32 n);
