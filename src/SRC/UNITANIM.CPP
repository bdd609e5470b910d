// The unit's animation states: every picture a unit shows is one queued step
// of its animated map object, chosen here from the state asked for, the
// facing, the unit's type, posture, current action and speed.
//
// A type's pictures lie at its animation base: walk +0..+4 (facings 0 south
// to 4 north), act +10..+14, stand +20, hurt +25/+26, die +30, stone +31, the
// stance of type 1 +34, second act +40..+44. Facings 5, 6 and 7 show 3, 2 and
// 1 mirrored. A few types and moments use fixed animations (see below).
#include "UNIT.HPP"

#include "os_linux.hpp"
#include "WORLD.HPP"

namespace {

// Fixed animations.
constexpr int32 kTransformAnim = 342;
constexpr int32 kTransformHurtAnim = 343;
constexpr int32 kTransformDieAnim = 344;
constexpr int32 kStanceHurtAnim = UNIT_STANCE_HURT_ANIM;
constexpr int32 kStanceDieAnim = 380;
constexpr int32 kType24StandAnim = 382;
constexpr int32 kType24WalkAnim = 384;
constexpr int32 kType33WalkAnim = 316;
constexpr int32 kType33StandAnim = 318;

// The picture of a facing for walk and act (5..7 are 3..1 mirrored).
void FacingRuleA(int32 f, int32* k, bool* mirror) {
    *k = f <= 4 ? f : 8 - f;
    *mirror = f >= 5;
}

}  // namespace

int32 Unit::WalkFrameDelay(int32 speed) {
    static constexpr int32 kDelays[7] = {0, 4, 3, 3, 2, 1, 1};
    if (speed < 0 || speed > 6) return 4;
    return kDelays[speed];
}

void Unit::RunAnimation(int32 state, int32 rate, int32 looping, int32 f, int32 restart, int32 forward) {
    if (state > 9 || state < 0) {
        OsLog("Unit::RunAnimation() - unit %d: no animation state %d", int(serialNum), int(state));
        return;
    }
    if (f < 0 || f > 7) f = 0;
    if (restart) {
        ClearSteps();
        SetFinished(true);
        SetLastCycledTick(Battle().Now() - 1);
    }
    if (state == 0) return;

    AniStep s{};
    s.facing = uint8(state);
    s.mirror = 0;
    s.flip = 0;
    s.forward = uint8(forward ? 1 : 0);
    s.loop = uint8(looping ? 1 : 0);
    s.resource = 0;
    s.rate = rate;
    int32 k = 0;
    bool mirror = false;
    auto playingForward = [&] { return Forward(); };
    switch (state) {
        case 1:
            if (currentAction == UA_TRANSFORM && posture == 11) {
                s.resource = kTransformAnim;
                s.rate = 3;
                s.facing = 9;
            } else if (type == 24) {
                s.resource = kType24StandAnim;
                s.rate = 0;
                s.forward = s.loop = 0;
            } else if (type == 33) {
                s.resource = kType33StandAnim;
                s.forward = s.loop = 1;
            } else if (type == 1) {
                s.resource = animBase + 34;
                s.rate = 2;
                s.facing = 7;
            } else {
                s.resource = animBase + 20;
                s.mirror = uint8(UNIT_RANDOM(2) != 0 ? 1 : 0);
            }
            break;
        case 2: {
            const int32 delay = WalkFrameDelay(currMove);
            if (currMove < 0 || currMove > 6)
                OsLog("Unit::RunAnimation() - unit %d: speed %d", int(serialNum), int(currMove));
            if (type == 24) {
                s.resource = kType24WalkAnim;
                s.rate = 0;
                s.forward = 1;
                s.loop = 0;
            } else if (type == 33) {
                s.resource = kType33WalkAnim;
                s.rate = delay;
                s.forward = 0;
                s.loop = 1;
            } else {
                FacingRuleA(f, &k, &mirror);
                s.resource = animBase + k;
                s.mirror = mirror;
                s.rate = delay;
            }
            break;
        }
        case 3:
        case 4:
            FacingRuleA(f, &k, &mirror);
            s.resource = animBase + (state == 3 ? 10 : 40) + k;
            s.mirror = mirror;
            s.facing = 3;
            break;
        case 5:
            if (currentAction == UA_TRANSFORM) {
                s.resource = kTransformHurtAnim;
            } else if (type == 1 && (posture == 2 || (posture == 1 && playingForward()) || StepFacing() == 1)) {
                s.resource = kStanceHurtAnim;
            } else if (type == 24) {
                s.resource = kType24StandAnim;
            } else {
                s.resource = animBase + (f <= 1 || f >= 6 ? 25 : 26);
                s.mirror = f >= 4;
            }
            break;
        case 6:
            if (posture == 11)
                s.resource = kTransformDieAnim;
            else if (type == 24)
                s.resource = kType24WalkAnim;
            else if (type == 33)
                s.resource = kType33WalkAnim;
            else if (type == 1 && (posture == 2 || (posture == 1 && playingForward())))
                s.resource = kStanceDieAnim;
            else
                s.resource = animBase + 30;
            break;
        case 7:
            s.rate = 2;
            if (type == 1) {
                s.resource = animBase + 34;
            } else {
                s.resource = animBase + 20;
                s.facing = 1;
            }
            break;
        case 8:
            s.resource = animBase + 31;
            if (f >= 5)
                s.mirror = 1;
            else if (f == 0 || f == 4)
                s.mirror = uint8(UNIT_RANDOM(2) != 0 ? 1 : 0);
            break;
        case 9:
            s.resource = kTransformAnim;
            break;
        default:
            break;
    }
    // A full queue refuses the step: the queued ones stay as they are.
    if (!QueueStep(s))
        OsLog("Unit::RunAnimation() - unit %d: animation queue full, state %d dropped", int(serialNum), int(state));
    if (restart) VRH_Ani::Cycle(0);
}
