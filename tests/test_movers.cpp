// The straight-line mover's fixed-point steps and the animator's cel order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MOVERS.HPP"

namespace {

struct Move {
    int32 dx, dy;
    bool arrived;
};

struct LineCase {
    const char* name;
    int32 fromX, fromY, toX, toY;
    int32 xStep, yStep;
    int32 slope;
    uint8 xMajor;
    std::vector<Move> steps;  // every due step until arrival
};

// Each case is worked out by hand from the rule: one major pixel at a time,
// the slope added per pixel, a minor step whenever the progress passes 256.
const LineCase kLines[] = {
    // slope 85: 6 along x a step, 1 then 2 along y; arrives on x 30 with
    // y lagging at 9.
    {"shallow", 0, 0, 30, 10, 6, 3, 85, 1,
     {{6, 1, false}, {6, 2, false}, {6, 2, false}, {6, 2, false}, {6, 2, false}, {0, 0, true}}},
    // slope 256: the minor axis lags one pixel at the start and the minor
    // step size (1) cuts the steps short once two minor pixels are taken.
    {"diagonal, minor limit", 0, 0, 6, 6, 6, 1, 256, 1,
     {{3, 2, false}, {2, 2, false}, {1, 1, true}}},
    // y major going up and left: slope |-5 x 256 / -20| = 64.
    {"steep, negative", 0, 0, -5, -20, 6, 3, 64, 0,
     {{0, -3, false}, {-1, -3, false}, {-1, -3, false}, {0, -3, false}, {-1, -3, false},
      {-1, -3, false}, {0, -2, true}}},
    // Nothing along y: arrival falls inside the second step.
    {"horizontal", 5, 7, 15, 7, 6, 3, 0, 1, {{6, 0, false}, {4, 0, true}}},
    // Tie: x is the major axis.
    {"tie goes to x", 0, 0, -2, 2, 1, 5, 256, 1, {{-1, 0, false}, {-1, 1, false}, {0, 0, true}}},
    // Already there: no heading at set-up, arrival on the first step.
    {"own position", 3, 4, 3, 4, 6, 3, 0, 1, {{0, 0, true}}},
};

TEST(LineMove, StepsFollowTheFixedPointRuleToArrival) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        LineMove m{};
        m.targetX = c.toX;
        m.targetY = c.toY;
        int32 hx = 99, hy = 99;
        const bool heading = LineMoveSetup(m, c.fromX, c.fromY, &hx, &hy);
        EXPECT_EQ(heading, c.fromX != c.toX || c.fromY != c.toY);
        EXPECT_EQ(hx, c.toX - c.fromX);
        EXPECT_EQ(hy, c.toY - c.fromY);
        EXPECT_EQ(m.slope, c.slope);
        EXPECT_EQ(m.xMajor, c.xMajor);
        EXPECT_EQ(m.progress, 0);
        EXPECT_EQ(m.startX, c.fromX);
        EXPECT_EQ(m.startY, c.fromY);
        int32 x = c.fromX, y = c.fromY;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            LineStep s = LineMoveStep(m, x, y, c.xStep, c.yStep);
            EXPECT_EQ(s.dx, c.steps[i].dx);
            EXPECT_EQ(s.dy, c.steps[i].dy);
            ASSERT_EQ(s.arrived, c.steps[i].arrived);
            x += s.dx;
            y += s.dy;
        }
        EXPECT_EQ(c.xMajor ? x : y, c.xMajor ? c.toX : c.toY) << "ends on the major target";
    }
}

TEST(LineMove, DirectionsAreMinusOneWithoutDistance) {
    LineMove m{};
    m.targetX = 10;
    m.targetY = 0;
    LineMoveSetup(m, 0, 0, nullptr, nullptr);
    EXPECT_EQ(m.xDir, 1);
    EXPECT_EQ(m.yDir, -1);
    m.targetX = 0;
    m.targetY = 0;
    LineMoveSetup(m, 0, 0, nullptr, nullptr);
    EXPECT_EQ(m.xDir, -1);
    EXPECT_EQ(m.yDir, -1);
    EXPECT_EQ(m.xMajor, 1);
}

TEST(LineMove, AZeroMajorStepMovesNothingAndNeverArrives) {
    LineMove m{};
    m.targetX = 30;
    m.targetY = 10;
    LineMoveSetup(m, 0, 0, nullptr, nullptr);
    for (int32 step : {0, -4}) {
        LineStep s = LineMoveStep(m, 0, 0, step, 3);
        EXPECT_EQ(s.dx, 0);
        EXPECT_EQ(s.dy, 0);
        EXPECT_FALSE(s.arrived);
    }
    EXPECT_EQ(m.progress, 0);
    // A minor step size of 0 stops the step after its first minor pixel.
    LineStep s = LineMoveStep(m, 0, 0, 6, 0);
    EXPECT_EQ(s.dx, 4);
    EXPECT_EQ(s.dy, 1);
}

TEST(LineMove, ProgressCarriesFromStepToStep) {
    LineMove m{};
    m.targetX = 30;
    m.targetY = 10;
    LineMoveSetup(m, 0, 0, nullptr, nullptr);
    LineMoveStep(m, 0, 0, 6, 3);
    EXPECT_EQ(m.progress, 254);  // 6 x 85 - 256
    LineMoveStep(m, 6, 1, 6, 3);
    EXPECT_EQ(m.progress, 252);
}

TEST(LineMove, RestoredFieldsOutOfRangeStayArithmetic) {
    // A saved game may carry any values: a huge slope takes many minor steps
    // at once but stops at the minor step size; nothing overflows.
    LineMove m{};
    m.targetX = 1000;
    m.targetY = 0;
    m.slope = INT32_MAX;
    m.progress = INT32_MAX;
    m.xDir = 1;
    m.yDir = 1;
    m.xMajor = 1;
    LineStep s = LineMoveStep(m, 0, 0, 6, 3);
    EXPECT_EQ(s.dx, 1);
    EXPECT_GT(s.dy, 3);
    EXPECT_FALSE(s.arrived);
    EXPECT_GE(m.progress, 0);
    EXPECT_LE(m.progress, 256);
}

struct AnimCase {
    const char* name;
    uint8 type;
    int32 cels;
    int32 startCel;
    std::vector<int32> shown;  // cel after each step
    int endsAt;                // step (from 1) that ends the animator, 0 never
};

const AnimCase kAnims[] = {
    {"hold", ANIM_HOLD, 4, 3, {3, 3, 3}, 0},
    {"forward once", ANIM_FORWARD_ONCE, 4, 1, {2, 3, 4}, 3},
    {"forward once from the last cel", ANIM_FORWARD_ONCE, 4, 4, {4}, 1},
    {"backward once", ANIM_BACKWARD_ONCE, 4, 4, {3, 2, 1}, 3},
    {"backward once from cel 2", ANIM_BACKWARD_ONCE, 4, 2, {1}, 1},
    {"forward loop", ANIM_FORWARD_LOOP, 3, 2, {3, 1, 2, 3, 1}, 0},
    {"backward loop", ANIM_BACKWARD_LOOP, 3, 2, {1, 3, 2, 1, 3}, 0},
    {"ping-pong", ANIM_PING_PONG, 3, 1, {2, 3, 2, 1, 1, 2, 3}, 0},
    {"ping-pong on one cel", ANIM_PING_PONG, 1, 1, {1, 1, 1}, 0},
    {"forward loop on one cel", ANIM_FORWARD_LOOP, 1, 1, {1, 1}, 0},
};

TEST(Animator, CelOrderByType) {
    for (const AnimCase& c : kAnims) {
        SCOPED_TRACE(c.name);
        uint8 forward = 1;
        int32 cel = c.startCel;
        for (size_t i = 0; i < c.shown.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            AnimStep s = AnimatorNextCel(c.type, &forward, cel, c.cels);
            ASSERT_TRUE(s.valid);
            EXPECT_EQ(s.cel, c.shown[i]);
            EXPECT_EQ(s.ends, int(i + 1) == c.endsAt);
            cel = s.cel;
            if (s.ends) break;
        }
    }
}

TEST(Animator, UnknownTypesAreRefusedAndNoTypeGivesCelZero) {
    uint8 forward = 1;
    EXPECT_FALSE(AnimatorNextCel(6, &forward, 1, 4).valid);
    EXPECT_FALSE(AnimatorNextCel(255, &forward, 1, 4).valid);
    for (uint8 type = 0; type <= 5; ++type) {
        for (int32 n : {0, 1}) {
            forward = 0;
            EXPECT_GE(AnimatorNextCel(type, &forward, 1, n).cel, 1) << int(type) << " " << n;
        }
    }
}

}  // namespace
