// Straight-line mover and animator arithmetic (see MOVERS.HPP).
#include "MOVERS.HPP"

namespace {

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

bool LineMoveSetup(LineMove& m, int32 ownerX, int32 ownerY, int32* dxOut, int32* dyOut) {
    m.startX = ownerX;
    m.startY = ownerY;
    const int64_t dx = int64_t(m.targetX) - ownerX;
    const int64_t dy = int64_t(m.targetY) - ownerY;
    m.xDir = dx > 0 ? 1 : -1;
    m.yDir = dy > 0 ? 1 : -1;
    m.progress = 0;
    if (dxOut) *dxOut = int32(dx);
    if (dyOut) *dyOut = int32(dy);
    if (dx == 0 && dy == 0) {
        m.xMajor = 1;
        m.slope = 0;
        return false;
    }
    if (Abs64(dx) >= Abs64(dy)) {
        m.xMajor = 1;
        m.slope = int32(Abs64(dy * 256 / dx));
    } else {
        m.xMajor = 0;
        m.slope = int32(Abs64(dx * 256 / dy));
    }
    return true;
}

LineStep LineMoveStep(LineMove& m, int32 ownerX, int32 ownerY, int32 xStep, int32 yStep) {
    LineStep r;
    const bool xm = m.xMajor != 0;
    const int64_t majorStep = xm ? xStep : yStep;
    const int64_t minorStep = xm ? yStep : xStep;
    if (majorStep <= 0) return r;

    const int64_t ownerMajor = xm ? ownerX : ownerY;
    const int64_t targetMajor = xm ? m.targetX : m.targetY;
    const int64_t majorDir = xm ? m.xDir : m.yDir;
    const int64_t minorDir = xm ? m.yDir : m.xDir;

    int64_t majorOffset = 0;
    int64_t minorCount = 0;
    int64_t progress = m.progress;
    for (int64_t i = 0;;) {
        if (minorCount > minorStep) break;
        if (ownerMajor + majorOffset == targetMajor) {
            r.arrived = true;
            break;
        }
        progress += m.slope;
        ++i;
        if (progress > 256) {
            // The fewest whole steps that leave the progress at 256 or less.
            const int64_t k = (progress - 1) / 256;
            minorCount += k;
            progress -= 256 * k;
        }
        majorOffset += majorDir;
        if (i >= majorStep) break;
    }
    m.progress = int32(progress);
    const int64_t minorMove = minorCount * minorDir;
    r.dx = int32(xm ? majorOffset : minorMove);
    r.dy = int32(xm ? minorMove : majorOffset);
    return r;
}

AnimStep AnimatorNextCel(uint8 type, uint8* forward, int32 c, int32 n) {
    AnimStep s;
    s.cel = c;
    switch (type) {
    case ANIM_HOLD:
        break;
    case ANIM_FORWARD_ONCE:
        if (int64_t(c) + 1 < n) {
            s.cel = c + 1;
        } else {
            s.cel = n;
            s.ends = true;
        }
        break;
    case ANIM_BACKWARD_ONCE:
        if (int64_t(c) - 1 > 1) {
            s.cel = c - 1;
        } else {
            s.cel = 1;
            s.ends = true;
        }
        break;
    case ANIM_FORWARD_LOOP:
        s.cel = c >= n ? 1 : c + 1;
        break;
    case ANIM_BACKWARD_LOOP:
        s.cel = c <= 1 ? n : c - 1;
        break;
    case ANIM_PING_PONG:
        if (*forward) {
            if (int64_t(c) + 1 < n) {
                s.cel = c + 1;
            } else {
                s.cel = n;
                *forward = 0;
            }
        } else {
            if (c > 1) {
                s.cel = c - 1;
            } else {
                s.cel = 1;
                *forward = 1;
            }
        }
        break;
    default:
        s.valid = false;
        break;
    }
    // A one-cel (or empty) resource never yields cel 0.
    if (s.cel < 1) s.cel = 1;
    return s;
}
