// The straight-line mover's fixed-point steps and the animator's cel order.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "EVENTMGR.HPP"
#include "MOVERS.HPP"
#include "RESMGR.HPP"
#include "SAVEMGR.HPP"
#include "SCRIMAGE.HPP"
#include "UTILITY.HPP"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "res_fixture.hpp"
#include "tick_fixture.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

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

// ---------------------------------------------------------------------------
// The utilities on a sprite, over ticks

// Resources of the builder's sample data (tools/mkdata_images.cpp).
constexpr int32 kBanner = 8801;  // ANIM, 4 cels
constexpr int32 kBlob = 8802;    // ANIM, 3 cels
constexpr int32 kWalker = 8850;  // a walker's set: standing 8848, 8849, 8850, 8859;
                                 // facing 8855 (right, down) .. 8858 (left, up); 2 cels each

struct Seen {
    int32 x, y, res, cel;
    int utilities;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << "(" << s.x << ", " << s.y << ") res " << s.res << " cel " << s.cel << " utilities "
             << s.utilities;
}

Seen Look(Guy* g) {
    return {g->Scrim().x, g->Scrim().y, g->Scrim().resNumber, g->Scrim().cel, g->UtilityCount()};
}

class Sprites : public testing::Test {
protected:
    Sprites() : cwd_(VRH_TEST_DATA_DIR) {}
    // A walker at (x, y), standing on its base animation.
    Guy* Walker(int32 x, int32 y) {
        Guy* g = new Guy;
        g->SetBaseAnim(kWalker);
        g->SetRes(RES_ANIM, kWalker, 1);
        g->SetPos(x, y);
        return g;
    }
    Guy* Showing(int32 number, int32 cel) {
        Guy* g = new Guy;
        g->SetRes(RES_ANIM, number, cel);
        return g;
    }
    // Cycles the sprite once a tick from the next tick on, for n ticks.
    std::vector<Seen> Run(Guy* g, int n) {
        std::vector<Seen> seen;
        for (int i = 0; i < n; ++i) {
            clock_.Advance();
            g->Cycle();
            seen.push_back(Look(g));
        }
        return seen;
    }
    CwdGuard cwd_;
    ResMgrHolder res_;
    TickClock clock_;
};

TEST_F(Sprites, AWalkerWalksTheLineCyclesItsCelsAndStandsOnArrival) {
    NoticeLog next;
    Guy* g = Walker(0, 0);
    g->AddUtility(new WalkTo(30, 10, next.OwnGrip(), 1));
    // Turned toward the target at once: right and down.
    EXPECT_EQ(Look(g), (Seen{0, 0, kWalker + 5, 1, 1}));
    const std::vector<Seen> expect = {
        {6, 1, kWalker + 5, 2, 1},  {12, 3, kWalker + 5, 1, 1}, {18, 5, kWalker + 5, 2, 1},
        {24, 7, kWalker + 5, 1, 1}, {30, 9, kWalker + 5, 2, 1},
        // Arrival: one more cel, no move, then standing (8855 -> 8850) and gone.
        {30, 9, kWalker, 1, 0},     {30, 9, kWalker, 1, 0},
    };
    EXPECT_EQ(Run(g, 7), expect);
    clock_.Deliver();
    ASSERT_EQ(next.entries.size(), 1u);
    EXPECT_EQ(next.entries[0].type, 1);
    delete g;
}

TEST_F(Sprites, TheWalkerFacesEachOfTheFourWaysAndStandsAccordingly) {
    struct Way {
        int32 tx, ty, facing, standing;
    };
    const Way ways[] = {{12, 6, kWalker + 5, kWalker}, {-12, 6, kWalker + 6, kWalker + 9},
                        {12, -6, kWalker + 7, kWalker - 1}, {-12, -6, kWalker + 8, kWalker - 2},
                        {0, 6, kWalker + 6, kWalker + 9}};
    for (const Way& w : ways) {
        SCOPED_TRACE(std::to_string(w.tx) + ", " + std::to_string(w.ty));
        Guy* g = Walker(0, 0);
        g->AddUtility(new WalkTo(w.tx, w.ty, 0, 1));
        EXPECT_EQ(g->Scrim().resNumber, w.facing);
        std::vector<Seen> seen = Run(g, 4);
        EXPECT_EQ(seen.back().x, w.tx);
        EXPECT_EQ(seen.back().res, w.standing);
        EXPECT_EQ(seen.back().utilities, 0);
        delete g;
    }
}

TEST_F(Sprites, ALineToItsOwnPositionNeverTurnsAndEndsAtOnce) {
    NoticeLog next;
    Guy* g = Walker(7, 8);
    g->AddUtility(new WalkTo(7, 8, next.OwnGrip(), 1));
    EXPECT_EQ(g->Scrim().resNumber, kWalker) << "no heading at set-up";
    const std::vector<Seen> seen = Run(g, 1);
    EXPECT_EQ(seen[0], (Seen{7, 8, kWalker, 1, 0})) << "one cel on, then standing (cel 1)";
    clock_.Deliver();
    EXPECT_EQ(next.entries.size(), 1u);
    // A plain TLineTo neither turns nor cycles cels.
    Guy* h = Showing(kBanner, 2);
    h->AddUtility(new TLineTo(h->Scrim().x + 4, 0, 0, 1));
    EXPECT_EQ(Run(h, 1), (std::vector<Seen>{{4, 0, kBanner, 2, 0}})) << "4 pixels: there in one step";
    delete h;
    delete g;
}

TEST_F(Sprites, AWalkerWithoutStepsKeepsCyclingButStaysPut) {
    Guy* g = Walker(0, 0);
    g->SetSteps(0, 3);
    g->AddUtility(new WalkTo(30, 10, 0, 1));
    EXPECT_EQ(Run(g, 4), (std::vector<Seen>{{0, 0, kWalker + 5, 2, 1}, {0, 0, kWalker + 5, 1, 1},
                                            {0, 0, kWalker + 5, 2, 1}, {0, 0, kWalker + 5, 1, 1}}));
    delete g;
}

TEST_F(Sprites, UtilitiesRunOnTheirOwnIntervals) {
    Guy* g = Walker(0, 0);
    g->AddUtility(new WalkTo(100, 0, 0, 3));  // due at 4, 7, 10
    g->AddUtility(new Animator(ANIM_HOLD, 0, 1));
    std::vector<Seen> seen = Run(g, 9);
    std::vector<int32> xs;
    for (const Seen& s : seen) xs.push_back(s.x);
    EXPECT_EQ(xs, (std::vector<int32>{0, 0, 6, 6, 6, 12, 12, 12, 18}));
    delete g;
}

TEST_F(Sprites, ASecondMoverReplacesTheFirstWhichTellsItsSuccessor) {
    NoticeLog first, second;
    Guy* g = Walker(0, 0);
    WalkTo* a = new WalkTo(60, 0, first.OwnGrip(), 1);
    const grip ga = a->OwnGrip();
    g->AddUtility(a);
    g->AddUtility(new Animator(ANIM_FORWARD_LOOP, 0, 5));
    Run(g, 2);
    g->AddUtility(new WalkTo(0, 30, second.OwnGrip(), 1));
    EXPECT_EQ(AFindObject<WalkTo>(ga), nullptr);
    EXPECT_EQ(g->UtilityCount(), 2) << "the animator stays";
    EXPECT_EQ(g->Scrim().resNumber, kWalker + 6) << "turned left and down, toward (0, 30)";
    clock_.Deliver();
    EXPECT_EQ(first.entries.size(), 1u);
    EXPECT_TRUE(second.entries.empty());
    // A second animator replaces the first the same way; a kill tells nobody.
    g->AddUtility(new Animator(ANIM_FORWARD_LOOP, 0, 1));
    EXPECT_EQ(g->Utilities().CountKey(UTIL_KIND_ANIMATION), 1);
    g->KillUtilities(UTIL_KIND_MOVEMENT);
    clock_.Deliver();
    EXPECT_TRUE(second.entries.empty());
    delete g;
}

TEST_F(Sprites, AnimatorsStepTheCelsOfTheirSprite) {
    struct Case {
        const char* name;
        int32 res, startCel;
        uint8 type;
        std::vector<int32> cels;  // the cel after each tick
        int endsAt;               // tick (from 1) whose step ends it; 0 never
    };
    const Case cases[] = {
        {"forward once on 4 cels", kBanner, 1, ANIM_FORWARD_ONCE, {2, 3, 4, 4}, 3},
        {"backward once from cel 4", kBanner, 4, ANIM_BACKWARD_ONCE, {3, 2, 1, 1}, 3},
        {"forward loop", kBanner, 3, ANIM_FORWARD_LOOP, {4, 1, 2}, 0},
        {"backward loop", kBanner, 2, ANIM_BACKWARD_LOOP, {1, 4, 3}, 0},
        {"ping-pong on 3 cels", kBlob, 1, ANIM_PING_PONG, {2, 3, 2, 1, 1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeLog next;
        Guy* g = Showing(c.res, c.startCel);
        const bool oneShot = c.type == ANIM_FORWARD_ONCE || c.type == ANIM_BACKWARD_ONCE;
        g->AddUtility(new Animator(c.type, oneShot ? next.OwnGrip() : 0, 1));
        std::vector<Seen> seen = Run(g, int(c.cels.size()));
        for (size_t i = 0; i < c.cels.size(); ++i) {
            EXPECT_EQ(seen[i].cel, c.cels[i]) << "tick " << i + 1;
            EXPECT_EQ(seen[i].utilities, c.endsAt && int(i + 1) >= c.endsAt ? 0 : 1) << "tick " << i + 1;
        }
        clock_.Deliver();
        EXPECT_EQ(next.entries.size(), oneShot ? 1u : 0u);
        delete g;
    }
}

TEST_F(Sprites, AnimatorMisuseIsFatal) {
    NoticeLog next;
    for (uint8 type : {3, 4, 5, 6})
        EXPECT_EXIT(new Animator(type, next.OwnGrip(), 1), ExitedWithCode(1),
                    "this type of Animator does NOT use a sucessor");
    Guy* g = Showing(kBanner, 1);
    g->AddUtility(new Animator(9, 0, 1));
    clock_.Advance();
    EXPECT_EXIT(g->Cycle(), ExitedWithCode(1), "Unknown Animator type");
    delete g;
    // A mover needs a sprite to move.
    Utilizer* plain = new Utilizer;
    EXPECT_EXIT(plain->AddUtility(new TLineTo(1, 1, 0, 1)), ExitedWithCode(1), "AObject");
    delete plain;
}

// ---------------------------------------------------------------------------
// Through a saved game

class SavedSprites : public Sprites {
protected:
    SavedSprites() : mgr_(&ObjectMgr::SaveCallback, "objects and grips") {
        env_.Set("APPDATA", saves_.path().string());
        env_.Set("LOCALAPPDATA", std::nullopt);
        OsForgetSaveDir();
        // The program's order: objects and memory, the event manager (its
        // clock and queues), the resource manager.
        mgr_.Register(&EventMgr::SaveCallback);
        mgr_.Register(&ResourceMgr::SaveCallback);
    }
    ~SavedSprites() override { OsForgetSaveDir(); }
    ScratchDir saves_;
    EnvGuard env_;
    SaveMgr mgr_;
};

TEST_F(SavedSprites, MoversAndAnimatorsGoOnAfterARestoreMidWay) {
    NoticeLog walked, animated;
    Guy* g = Walker(0, 0);
    const grip guy = g->OwnGrip();
    WalkTo* w = new WalkTo(-40, 25, walked.OwnGrip(), 2);
    const grip walker = w->OwnGrip();
    g->AddUtility(w);
    Guy* b = Showing(kBlob, 1);
    const grip blob = b->OwnGrip();
    Animator* a = new Animator(ANIM_PING_PONG, 0, 1);
    b->AddUtility(a);
    Guy* f = Showing(kBanner, 1);
    const grip flag = f->OwnGrip();
    f->AddUtility(new Animator(ANIM_FORWARD_ONCE, animated.OwnGrip(), 3));

    auto runAll = [&](int ticks) {
        std::vector<Seen> seen;
        for (int i = 0; i < ticks; ++i) {
            clock_.Advance();
            for (grip x : {guy, blob, flag}) {
                AObject<Guy>(x)->Cycle();
                seen.push_back(Look(AObject<Guy>(x)));
            }
        }
        return seen;
    };
    runAll(3);  // mid-way: the walker has moved, the blob turned, the banner on cel 2
    const uint32 savedAt = clock_.Now();
    ASSERT_EQ(mgr_.Save(1, 1, 2, 3, "movers"), SAVE_OK);
    const std::vector<Seen> first = runAll(14);
    clock_.Deliver();
    EXPECT_EQ(walked.entries.size(), 1u);
    EXPECT_EQ(animated.entries.size(), 1u);
    EXPECT_EQ(Look(AObject<Guy>(guy)).utilities, 0) << "the walk ended within the ticks";

    ASSERT_EQ(mgr_.Load(1, 0, 0, 0), SAVE_OK) << ObjectMgr::LastRestoreError();
    EXPECT_EQ(clock_.Now(), savedAt);
    // The utilities are back in their classes, half-way.
    WalkTo* back = AObject<WalkTo>(walker);
    EXPECT_EQ(back->Owner(), guy);
    EXPECT_EQ(back->Line().targetX, -40);
    EXPECT_EQ(AObject<Guy>(guy)->UtilityCount(), 1);
    const std::vector<Seen> second = runAll(14);
    EXPECT_EQ(second, first);
    clock_.Deliver();
    EXPECT_EQ(walked.entries.size(), 2u);
    EXPECT_EQ(animated.entries.size(), 2u);
    for (grip x : {guy, blob, flag}) delete AObject<Guy>(x);
}

// Where an Animator keeps its type, for damaging a saved one.
struct AnimatorPeek : Animator {
    static size_t TypeOffset(const Animator* a) {
        uint8 Animator::*type = &AnimatorPeek::type_;
        return size_t(&(a->*type) - reinterpret_cast<const uint8*>(a));
    }
};

TEST_F(SavedSprites, ARestoredAnimatorOfAnUnknownTypeIsRefused) {
    Guy* b = Showing(kBlob, 1);
    Animator* a = new Animator(ANIM_PING_PONG, 0, 1);
    const grip anim = a->OwnGrip();
    b->AddUtility(a);
    const size_t nameAt = size_t(a->Name() - reinterpret_cast<const char*>(a));
    const size_t typeAt = AnimatorPeek::TypeOffset(a);
    ASSERT_EQ(mgr_.Save(2, 1, 2, 3, "animator"), SAVE_OK);

    // The animator's bytes in the file: its 16-byte name, and its type.
    const std::filesystem::path file = std::filesystem::path(OsSaveDir()) / "2.sav";
    std::string data = ReadWholeFile(file).value_or("");
    const std::string name("Animator\0\0\0\0\0\0\0\0", 16);
    size_t at = std::string::npos;
    for (size_t p = data.find(name); p != std::string::npos; p = data.find(name, p + 1)) {
        const size_t t = p - nameAt + typeAt;
        if (p >= nameAt && t < data.size() && data[t] == char(ANIM_PING_PONG)) at = t;
    }
    ASSERT_NE(at, std::string::npos);
    auto write = [&](char type) {
        data[at] = type;
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    };
    // Type 77 is refused; the same file with type 4 restores.
    write(char(77));
    EXPECT_NE(mgr_.Load(2, 0, 0, 0), SAVE_OK);
    // The running game is as it was.
    EXPECT_EQ(AObject<Animator>(anim)->Type(), ANIM_PING_PONG);
    EXPECT_EQ(b->UtilityCount(), 1);
    write(char(ANIM_BACKWARD_LOOP));
    ASSERT_EQ(mgr_.Load(2, 0, 0, 0), SAVE_OK) << ObjectMgr::LastRestoreError();
    EXPECT_EQ(AObject<Animator>(anim)->Type(), ANIM_BACKWARD_LOOP);
    delete AObject<Guy>(AObject<Animator>(anim)->Owner());
}

}  // namespace
