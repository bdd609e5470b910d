// Screen areas: inclusive Rectangle and half-open TClipRect.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "ARCHIVE.HPP"
#include "RECT.HPP"

namespace {

// Four bare numbers with no rule of their own about the right and bottom edge. Whether x2 and y2
// are inside depends on the class they are put into, so one table layout serves both. An omitted
// row value {} means all zeros.
struct Corners {
    int32 x1, y1, x2, y2;
};

// Lives in the same namespace as Corners so that gtest's streaming finds it by argument-dependent
// lookup when HasCorners builds its failure text.
std::ostream& operator<<(std::ostream& os, const Corners& c) {
    return os << "(" << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << ")";
}

// Takes the base class, so a TClipRect can be passed too. Its corners come back as held, with x2
// and y2 still exclusive; nothing is converted here.
Corners Of(const Rectangle& r) { return {r.x1, r.y1, r.x2, r.y2}; }

// Returns an AssertionResult rather than a bool so that a failed EXPECT_TRUE prints both sets of
// corners. It looks at corners alone: area, owner and reserved need checks of their own.
testing::AssertionResult HasCorners(const Rectangle& r, Corners want) {
    Corners got = Of(r);
    if (got.x1 == want.x1 && got.y1 == want.y1 && got.x2 == want.x2 && got.y2 == want.y2)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "corners " << got << ", want " << want;
}

// Incl and Half read the same four numbers in two ways: {0, 0, 10, 10} is 11 x 11 pixels from Incl
// and 10 x 10 from Half. Keep this in mind when moving a row from one table to another.
Rectangle Incl(Corners c, grip owner = 0) { return Rectangle(c.x1, c.y1, c.x2, c.y2, owner); }
TClipRect Half(Corners c, grip owner = 0) { return TClipRect(c.x1, c.y1, c.x2, c.y2, owner); }

// ------------------------------------------------------------ measures

struct MeasureCase {
    const char* name;
    Corners c;
    // Signed on purpose: inverted corners give negative measures, and the expected area is the
    // plain product of the two, whatever their signs.
    int32 width, height, area;
    bool empty;
};

// Inclusive width is x2 - x1 + 1, so x from 10 to 5 gives -4, and with height 4 the area is -16.
// Two inverted axes give -1 x -1 = 1, so a positive area does not prove a proper rectangle. The
// one row that counts as empty has all four corners zero, although it still measures one pixel.
TEST(Rect, RectangleMeasures) {
    const MeasureCase cases[] = {
        {"all zero is empty, one pixel", {0, 0, 0, 0}, 1, 1, 1, true},
        {"one pixel is not empty", {5, 5, 5, 5}, 1, 1, 1, false},
        {"screen", {0, 0, 319, 399}, 320, 400, 128000, false},
        {"negative corners", {-10, -5, -1, -1}, 10, 5, 50, false},
        {"inverted x", {10, 0, 5, 3}, -4, 4, -16, false},
        {"inverted both", {10, 10, 8, 8}, -1, -1, 1, false},
        {"line at origin is not empty", {0, 0, 9, 0}, 10, 1, 10, false},
        {"widest span wraps", {INT32_MIN, 0, INT32_MAX, 0}, 0, 1, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rectangle r = Incl(k.c);
        EXPECT_EQ(r.Width(), k.width);
        EXPECT_EQ(r.Height(), k.height);
        EXPECT_EQ(r.Area(), k.area);
        EXPECT_EQ(r.IsEmpty(), k.empty);
        // This runs after Area() was called above, so it also shows that Area() computes its
        // result without storing it in the field.
        EXPECT_EQ(r.area, 0) << "constructors never fill the cached area";
    }
}

// Half-open width is x2 - x1 with nothing added. Empty means that the two edges of an axis are
// equal, not that a size is below one: x from 10 to 5 measures -5 and is still not empty.
TEST(Rect, ClipRectMeasures) {
    const MeasureCase cases[] = {
        {"all zero", {0, 0, 0, 0}, 0, 0, 0, true},
        {"equal corners are empty", {5, 5, 5, 5}, 0, 0, 0, true},
        {"zero width only", {5, 0, 5, 10}, 0, 10, 0, true},
        {"zero height only", {0, 7, 10, 7}, 10, 0, 0, true},
        {"one pixel", {5, 5, 6, 6}, 1, 1, 1, false},
        {"screen", {0, 0, 320, 400}, 320, 400, 128000, false},
        {"negative corners", {-10, -5, 0, 0}, 10, 5, 50, false},
        {"inverted is not empty", {10, 0, 5, 3}, -5, 3, -15, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TClipRect r = Half(k.c);
        EXPECT_EQ(r.Width(), k.width);
        EXPECT_EQ(r.Height(), k.height);
        EXPECT_EQ(r.Area(), k.area);
        EXPECT_EQ(r.IsEmpty(), k.empty);
        // Through the base, the class still decides.
        const Rectangle& base = r;
        // Needs virtual calls. For {5, 5, 6, 6} the inclusive formula would answer 2 x 2 = 4 where
        // the half-open one answers 1.
        EXPECT_EQ(base.Area(), k.area);
        EXPECT_EQ(base.IsEmpty(), k.empty);
    }
}

TEST(Rect, ContainsEdges) {
    struct Case {
        int32 x, y;
        // The two answers differ just on the right column x = 6 and the bottom row y = 8, which
        // belong to the inclusive kind and not to the half-open one.
        bool inclusive, halfOpen;  // in (2,3)-(6,8) of each kind
    };
    const Case cases[] = {
        {2, 3, true, true},   {6, 8, true, false},  {6, 3, true, false}, {2, 8, true, false},
        {5, 7, true, true},   {4, 5, true, true},   {1, 5, false, false}, {7, 5, false, false},
        {4, 2, false, false}, {4, 9, false, false},
    };
    Rectangle r(2, 3, 6, 8);
    TClipRect h(2, 3, 6, 8);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "(" << k.x << "," << k.y << ")");
        EXPECT_EQ(r.Contains(k.x, k.y), k.inclusive);
        EXPECT_EQ(h.Contains(k.x, k.y), k.halfOpen);
    }
    // An inverted rectangle contains nothing, not even its corners.
    EXPECT_FALSE(Rectangle(6, 3, 2, 8).Contains(6, 3));
    // The corners are not sorted before the test: x = 2 equals x2 but lies left of x1 = 6, so it
    // fails the lower bound.
    EXPECT_FALSE(Rectangle(6, 3, 2, 8).Contains(2, 3));
}

// ------------------------------------------------------------ construction and assignment

TEST(Rect, ConstructorsAssignAndClear) {
    Rectangle screen(0, 0, 319, 399, 77);
    // A value that is not the true 128000, so the checks below can tell a copied area from a
    // computed one and from one left at zero.
    screen.area = 999;
    screen.reserved = 0xABCD;

    Rectangle copy(screen);
    EXPECT_TRUE(HasCorners(copy, (Corners{0, 0, 319, 399})));
    EXPECT_EQ(copy.owner, 77);
    EXPECT_EQ(copy.area, 0);
    EXPECT_EQ(copy.reserved, 0u);

    // Building a half-open area from an inclusive one adds one to x2 and y2, so the same pixels
    // stay covered: 0 to 319 becomes 0 to 320 and the width is 320 in both.
    TClipRect fromIncl(screen);
    EXPECT_TRUE(HasCorners(fromIncl, (Corners{0, 0, 320, 400})));
    EXPECT_EQ(fromIncl.Width(), 320);
    EXPECT_EQ(fromIncl.Height(), 400);
    EXPECT_EQ(fromIncl.owner, 77);
    EXPECT_EQ(fromIncl.area, 0);

    // A half-open source must not be widened again; a second conversion would end at 321 x 401.
    TClipRect fromHalf(fromIncl);
    EXPECT_TRUE(HasCorners(fromHalf, (Corners{0, 0, 320, 400})));
    EXPECT_EQ(fromHalf.owner, 77);

    Rectangle a;
    // Unlike the copy constructor, Assign fills the cached area, and it computes it from the
    // corners: 320 x 400 = 128000, not the 999 held by the source.
    a.Assign(screen);
    EXPECT_TRUE(HasCorners(a, (Corners{0, 0, 319, 399})));
    EXPECT_EQ(a.owner, 77);
    EXPECT_EQ(a.area, 128000);

    TClipRect h;
    h.Assign(screen);  // inclusive source: converted
    EXPECT_TRUE(HasCorners(h, (Corners{0, 0, 320, 400})));
    EXPECT_EQ(h.area, 128000);
    TClipRect h2;
    h2.Assign(h);  // half-open source: unchanged
    EXPECT_TRUE(HasCorners(h2, (Corners{0, 0, 320, 400})));
    EXPECT_EQ(h2.area, 128000);

    // The virtual slot converts even when called through the base.
    TClipRect viaBase;
    Rectangle& slot = viaBase;
    // The inclusive corners (1,2)-(3,4) cover 3 x 3 pixels, so the half-open result ends at (4,5)
    // and the area is 9.
    slot.Assign(Rectangle(1, 2, 3, 4, 5));
    EXPECT_TRUE(HasCorners(viaBase, (Corners{1, 2, 4, 5})));
    EXPECT_EQ(viaBase.area, 9);

    // Set keeps area and owner; Clear keeps area and the reserved word.
    a.reserved = 0x1234;
    // After this the cached area no longer fits the corners: they span 9 x 11 = 99 pixels while
    // the field still says 128000. Use Area() when the corners may have been changed by Set.
    a.Set(-3, -4, 5, 6);
    EXPECT_TRUE(HasCorners(a, (Corners{-3, -4, 5, 6})));
    EXPECT_EQ(a.area, 128000);
    EXPECT_EQ(a.owner, 77);
    a.Clear();
    EXPECT_TRUE(HasCorners(a, (Corners{0, 0, 0, 0})));
    EXPECT_EQ(a.owner, 0);
    EXPECT_EQ(a.area, 128000);
    EXPECT_EQ(a.reserved, 0x1234u);
    // The emptiness test goes by the corners, so the stale area of 128000 does not matter.
    EXPECT_TRUE(a.IsEmpty());
}

// ------------------------------------------------------------ clip

struct ClipCase {
    const char* name;
    Corners self, other, want;
};

// The near corner moves up to the larger of the two, the far corner down to the smaller, and then
// the far corner is lifted to the near one if it fell behind. For 0 to 10 against 20 to 30, x1
// becomes 20 and x2 goes from 10 to 20. A miss therefore leaves one pixel, not an empty area;
// Intersect is the call that reports a miss.
TEST(Rect, RectangleClip) {
    const ClipCase cases[] = {
        {"inside stays", {2, 2, 5, 5}, {0, 0, 10, 10}, {2, 2, 5, 5}},
        {"overlap shrinks", {-5, -5, 5, 5}, {0, 0, 10, 10}, {0, 0, 5, 5}},
        {"covering shrinks to other", {0, 0, 319, 399}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"wholly beyond collapses to a pixel", {0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 20, 20}},
        {"wholly before keeps its near edge", {20, 20, 30, 30}, {0, 0, 10, 10}, {20, 20, 20, 20}},
        {"beyond in x only collapses to a line", {0, 0, 10, 10}, {20, 0, 30, 10}, {20, 0, 20, 10}},
        {"shared column", {0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
        {"negative corners", {-20, -20, -5, -5}, {-10, -30, 0, -8}, {-10, -20, -5, -8}},
        {"inverted other never inverts this", {0, 0, 10, 10}, {8, 8, 2, 2}, {8, 8, 8, 8}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rectangle r = Incl(k.self, 9);
        // Marker values: Clip changes corners only, so this area and the owner 9 must survive even
        // when the rectangle shrinks, and the other side's owner 3 must not come across.
        r.area = 1234;
        r.Clip(Incl(k.other, 3));
        EXPECT_TRUE(HasCorners(r, k.want));
        EXPECT_GE(r.x2, r.x1);
        EXPECT_GE(r.y2, r.y1);
        EXPECT_EQ(r.area, 1234);
        EXPECT_EQ(r.owner, 9);
    }
}

TEST(Rect, ClipRectClip) {
    struct Case {
        const char* name;
        Corners self, other;
        // Picks the class built from the other corners. An inclusive one is converted before
        // clipping, which is why 319, 399 and 320, 400 both clip to the same screen.
        bool otherInclusive;
        Corners want;
    };
    const Case cases[] = {
        {"to the screen, inclusive", {-10, -10, 400, 500}, {0, 0, 319, 399}, true, {0, 0, 320, 400}},
        {"to the screen, half-open", {-10, -10, 400, 500}, {0, 0, 320, 400}, false, {0, 0, 320, 400}},
        {"inside stays", {5, 5, 10, 10}, {0, 0, 319, 399}, true, {5, 5, 10, 10}},
        {"disjoint collapses to zero width", {330, 10, 340, 20}, {0, 0, 319, 399}, true, {330, 10, 330, 20}},
        {"disjoint before collapses", {-40, -40, -30, -30}, {0, 0, 320, 400}, false, {0, 0, 0, 0}},
        {"touching inclusive edge keeps one column", {0, 0, 10, 10}, {9, 0, 20, 9}, true, {9, 0, 10, 10}},
        {"touching half-open edge is empty", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {10, 0, 10, 10}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TClipRect r = Half(k.self, 4);
        r.area = 55;
        if (k.otherInclusive)
            r.Clip(Incl(k.other));
        else
            r.Clip(Half(k.other));
        EXPECT_TRUE(HasCorners(r, k.want));
        EXPECT_GE(r.Width(), 0);
        EXPECT_GE(r.Height(), 0);
        EXPECT_EQ(r.area, 55);
        EXPECT_EQ(r.owner, 4);
    }
    // The collapse gives x from 330 to 330, which has no width, so here IsEmpty does reveal a miss
    // although the height is still 10. The inclusive class would keep one column in the same
    // situation.
    TClipRect gone(330, 10, 340, 20);
    gone.Clip(Rectangle(0, 0, 319, 399));
    EXPECT_TRUE(gone.IsEmpty());
}

// ------------------------------------------------------------ intersect

struct IntersectCase {
    const char* name;
    Corners self, other;
    bool hit;
    Corners want;  // out's corners when hit
};

// Two inclusive areas meet when the larger near edge is not beyond the smaller far edge. Columns 0
// to 9 and 10 to 20 give 10 against 9, a miss; 0 to 10 and 10 to 20 share column 10, a hit.
TEST(Rect, RectangleIntersect) {
    const IntersectCase cases[] = {
        {"screen and inner", {0, 0, 319, 399}, {10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {"inner and screen", {10, 20, 30, 40}, {0, 0, 319, 399}, true, {10, 20, 30, 40}},
        {"neighbours", {0, 0, 9, 9}, {10, 0, 20, 9}, false, {}},
        {"shared column", {0, 0, 10, 9}, {10, 0, 20, 9}, true, {10, 0, 10, 9}},
        {"shared row", {0, 0, 9, 10}, {0, 10, 9, 20}, true, {0, 10, 9, 10}},
        {"corner pixel", {0, 0, 5, 5}, {5, 5, 9, 9}, true, {5, 5, 5, 5}},
        {"overlap", {0, 0, 10, 10}, {5, -5, 15, 5}, true, {5, 0, 10, 5}},
        {"apart in y only", {0, 0, 10, 10}, {0, 11, 10, 20}, false, {}},
        {"negative corners", {-10, -10, -1, -1}, {-5, -20, 5, -3}, true, {-5, -10, -1, -3}},
        {"all-zero rectangle is a pixel at the origin", {0, 0, 0, 0}, {0, 0, 5, 5}, true, {0, 0, 0, 0}},
        {"inverted other", {0, 0, 10, 10}, {8, 8, 2, 2}, false, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rectangle a = Incl(k.self), b = Incl(k.other);
        // Filled with marker values so that a write on a miss shows up, as does a write to
        // anything but the corners on a hit.
        Rectangle out(-1, -1, -1, -1, 66);
        out.area = 77;
        EXPECT_EQ(a.Intersect(b, &out), k.hit);
        EXPECT_TRUE(HasCorners(out, k.hit ? k.want : Corners{-1, -1, -1, -1}));
        EXPECT_EQ(out.owner, 66);
        EXPECT_EQ(out.area, 77);
        EXPECT_EQ(a.Intersect(b), k.hit) << "no out";
        EXPECT_EQ(b.Intersect(a), k.hit) << "symmetric";
    }
}

// Against an inclusive area, the half-open side counts up to its last real pixel, x2 - 1, and the
// result is inclusive. So 0 to 10 with 5 to 20 gives 5 to 9, and an area without pixels never
// hits.
TEST(Rect, ClipRectIntersectInclusive) {
    const IntersectCase cases[] = {
        {"half-open screen and inner", {0, 0, 320, 400}, {10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {"out is inclusive", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 9, 9}},
        {"last column meets", {0, 0, 10, 10}, {9, 0, 20, 9}, true, {9, 0, 9, 9}},
        {"right edge is outside", {0, 0, 10, 10}, {10, 0, 20, 9}, false, {}},
        {"bottom edge is outside", {0, 0, 10, 10}, {0, 10, 9, 20}, false, {}},
        {"empty this never meets", {5, 5, 5, 9}, {0, 0, 319, 399}, false, {}},
        {"all-zero this never meets", {0, 0, 0, 0}, {0, 0, 319, 399}, false, {}},
        // x2 - 1 would wrap round to the largest value here; only the
        // emptiness test keeps this from meeting everything.
        {"empty at the wrap point", {INT32_MIN, 0, INT32_MIN, 10}, {0, 0, 319, 399}, false, {}},
        {"negative corners", {-10, -10, 0, 0}, {-3, -20, 5, -2}, true, {-3, -10, -1, -2}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TClipRect a = Half(k.self);
        Rectangle out(-1, -1, -1, -1);
        EXPECT_EQ(a.Intersect(Incl(k.other), &out), k.hit);
        EXPECT_TRUE(HasCorners(out, k.hit ? k.want : Corners{-1, -1, -1, -1}));
    }
}

// With both sides half-open the raw edges are compared and equality counts as meeting: 10 against
// 10 hits, 11 against 10 does not. The result is half-open as well, so its corners must not be
// read by the inclusive rule.
TEST(Rect, ClipRectIntersectHalfOpen) {
    const IntersectCase cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
        {"contained", {0, 0, 320, 400}, {10, 20, 30, 40}, true, {10, 20, 30, 40}},
        // Touching edges meet with an empty result: callers that need pixels
        // test the result's width and height themselves.
        {"touching edge meets, empty", {0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 0, 10, 10}},
        {"one apart", {0, 0, 10, 10}, {11, 0, 20, 10}, false, {}},
        {"empty rectangles still meet", {5, 5, 5, 5}, {0, 0, 10, 10}, true, {5, 5, 5, 5}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TClipRect a = Half(k.self), b = Half(k.other);
        TClipRect out(-1, -1, -1, -1, 8);
        EXPECT_EQ(a.Intersect(b, &out), k.hit);
        EXPECT_TRUE(HasCorners(out, k.hit ? k.want : Corners{-1, -1, -1, -1}));
        EXPECT_EQ(out.owner, 8);
        EXPECT_EQ(a.Intersect(b), k.hit);
    }
    TClipRect out;
    ASSERT_TRUE(TClipRect(0, 0, 10, 10).Intersect(TClipRect(10, 0, 20, 10), &out));
    EXPECT_TRUE(out.IsEmpty());
}

// ------------------------------------------------------------ union (the merge rule's inputs)

TEST(Rect, Union) {
    // The first part names the class that is changed, the second the class of the argument. The
    // box is written in the form of the first.
    enum Kind { kIncl, kHalfIncl, kHalfHalf };
    struct Case {
        const char* name;
        Kind kind;
        Corners self, other;
        Corners box;
        int32 boxArea;
    };
    const Case cases[] = {
        {"inclusive neighbours", kIncl, {0, 0, 9, 9}, {10, 0, 19, 9}, {0, 0, 19, 9}, 200},
        {"inclusive far apart", kIncl, {0, 0, 9, 9}, {100, 100, 109, 109}, {0, 0, 109, 109}, 12100},
        {"inclusive contained", kIncl, {0, 0, 319, 399}, {10, 20, 30, 40}, {0, 0, 319, 399}, 128000},
        {"inclusive negative", kIncl, {-10, -10, -1, -1}, {0, 0, 9, 9}, {-10, -10, 9, 9}, 400},
        {"all-zero pulls in the origin", kIncl, {0, 0, 0, 0}, {10, 10, 19, 19}, {0, 0, 19, 19}, 400},
        {"half-open with inclusive", kHalfIncl, {0, 0, 10, 10}, {10, 0, 19, 9}, {0, 0, 20, 10}, 200},
        {"half-open with inclusive inside", kHalfIncl, {0, 0, 320, 400}, {0, 0, 319, 399}, {0, 0, 320, 400}, 128000},
        {"half-open neighbours", kHalfHalf, {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, 200},
        {"half-open far apart", kHalfHalf, {0, 0, 10, 10}, {100, 100, 110, 110}, {0, 0, 110, 110}, 12100},
        {"half-open negative", kHalfHalf, {-10, -10, 0, 0}, {0, 0, 10, 10}, {-10, -10, 10, 10}, 400},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.kind == kIncl) {
            Rectangle a = Incl(k.self, 3);
            const Rectangle b = Incl(k.other, 4);
            // The area is that of the bounding box, gaps included: two 10 x 10 squares far apart
            // give 110 x 110 = 12100. An all-zero rectangle is not skipped as empty but counts as
            // the pixel at the origin.
            EXPECT_EQ(a.UnionArea(b), k.boxArea);
            EXPECT_TRUE(HasCorners(a, k.self)) << "UnionArea changes nothing";
            // Union does refresh the cached area, unlike Clip and Set, while the owner stays that
            // of the left side.
            a.Union(b);
            EXPECT_TRUE(HasCorners(a, k.box));
            EXPECT_EQ(a.area, k.boxArea);
            EXPECT_EQ(a.owner, 3);
        } else {
            TClipRect a = Half(k.self, 3);
            Rectangle bi = Incl(k.other, 4);
            TClipRect bh = Half(k.other, 4);
            if (k.kind == kHalfIncl) {
                // The inclusive argument is converted first: 10 to 19 is taken as 10 to 20, giving
                // 20 x 10 = 200. Mixing the raw edges would give 19 x 10 = 190.
                EXPECT_EQ(a.UnionArea(bi), k.boxArea);
                a.Union(bi);
            } else {
                EXPECT_EQ(a.UnionArea(bh), k.boxArea);
                a.Union(bh);
            }
            EXPECT_TRUE(HasCorners(a, k.box));
            EXPECT_EQ(a.area, k.boxArea);
            EXPECT_EQ(a.owner, 3);
        }
    }
    // The graphics manager merges two dirty areas when 2 x the bounding box
    // is at most 3 x their summed areas; check the rule's two examples.
    TClipRect a(0, 0, 10, 10), b(10, 0, 20, 10), c(100, 100, 110, 110);
    // The neighbours give 2 x 200 = 400 against 3 x 200 = 600 and pass the rule; the distant pair
    // gives 2 x 12100 = 24200 against the same 600 and fails it.
    EXPECT_LE(2 * a.UnionArea(b), 3 * (a.Area() + b.Area()));
    EXPECT_GT(2 * a.UnionArea(c), 3 * (a.Area() + c.Area()));
}

// ------------------------------------------------------------ whole-object copy

TEST(Rect, CopyAllSameClassCopiesEveryField) {
    Rectangle src(-1, 2, 300, 400, 35);
    src.reserved = 0xDEADBEEF;
    // An impossible area on purpose: CopyAll must carry the field as it is, where Assign would
    // compute a new one.
    src.area = -7;
    Rectangle dst;
    dst.CopyAll(src);
    EXPECT_TRUE(HasCorners(dst, (Corners{-1, 2, 300, 400})));
    EXPECT_EQ(dst.reserved, 0xDEADBEEFu);
    EXPECT_EQ(dst.area, -7);
    EXPECT_EQ(dst.owner, 35);

    TClipRect hs(1, 2, 3, 4, 36);
    hs.reserved = 5;
    hs.area = 6;
    hs.extra = 0xCAFEF00D;
    TClipRect hd;
    hd.CopyAll(hs);
    EXPECT_TRUE(HasCorners(hd, (Corners{1, 2, 3, 4})));
    EXPECT_EQ(hd.reserved, 5u);
    EXPECT_EQ(hd.area, 6);
    EXPECT_EQ(hd.owner, 36);
    EXPECT_EQ(hd.extra, 0xCAFEF00Du);
}

TEST(Rect, CopyAllAcrossClassesKeepsTheClass) {
    TClipRect half(0, 0, 10, 10, 40);
    half.extra = 99;
    half.area = 100;
    Rectangle incl(1, 1, 5, 5, 41);

    // Raw corners travel without conversion, so the pixels covered change: 0 to 10 was 10 wide in
    // the half-open class and is 11 wide here. Assign is the call that converts when a half-open
    // area takes an inclusive one.
    incl.CopyAll(half);  // fields shared by both travel; the class stays
    EXPECT_EQ(typeid(incl), typeid(Rectangle));
    EXPECT_TRUE(HasCorners(incl, (Corners{0, 0, 10, 10})));
    EXPECT_EQ(incl.area, 100);
    EXPECT_EQ(incl.owner, 40);
    EXPECT_EQ(incl.Width(), 11);

    TClipRect target(2, 2, 3, 3);
    target.extra = 7;
    // The reverse loss: 4 to 8 is 5 wide as inclusive and 4 wide once the half-open class holds
    // the same numbers.
    target.CopyAll(Rectangle(4, 4, 8, 8, 42));
    EXPECT_EQ(typeid(target), typeid(TClipRect));
    EXPECT_TRUE(HasCorners(target, (Corners{4, 4, 8, 8})));
    EXPECT_EQ(target.extra, 7u) << "a plain Rectangle has no extra word to give";
    EXPECT_EQ(target.Width(), 4);
}

// The image is eight 4-byte fields in the order reserved, x1, y1, x2, y2, area, owner, extra.
// Length 6 takes all of reserved and the two low bytes of x1, hence 0xFFFF2222 on a little-endian
// machine. Length 28 stops before extra, and lengths above 32 are cut to the object's own fields.
TEST(Rect, CopyBytesCopiesAPrefixOfTheFieldImage) {
    struct Case {
        size_t length;
        uint32 reserved;
        int32 x1, y1, owner;
        uint32 extra;
    };
    // Source fields: reserved 0x11111111, x1 0x22222222, y1 0x33333333, ...
    // target fields all 0xFF bytes except where the prefix lands.
    const Case cases[] = {
        {0, 0xFFFFFFFF, -1, -1, -1, 0xFFFFFFFF},
        {4, 0x11111111, -1, -1, -1, 0xFFFFFFFF},
        {6, 0x11111111, int32(0xFFFF2222), -1, -1, 0xFFFFFFFF},
        {8, 0x11111111, 0x22222222, -1, -1, 0xFFFFFFFF},
        {28, 0x11111111, 0x22222222, 0x33333333, 0x77777777, 0xFFFFFFFF},
        {32, 0x11111111, 0x22222222, 0x33333333, 0x77777777, 0x88888888},
        {1000, 0x11111111, 0x22222222, 0x33333333, 0x77777777, 0x88888888},
    };
    // One repeated digit per field, so a misplaced byte tells where it came from. The area is set
    // separately because it sits between y2 and owner in the image but is not a constructor
    // argument.
    TClipRect src(0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x77777777);
    src.reserved = 0x11111111;
    src.area = 0x66666666;
    src.extra = 0x88888888;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "length " << k.length);
        TClipRect dst(-1, -1, -1, -1, -1);
        dst.reserved = 0xFFFFFFFF;
        dst.area = -1;
        dst.extra = 0xFFFFFFFF;
        dst.CopyBytes(src, k.length);
        EXPECT_EQ(dst.reserved, k.reserved);
        EXPECT_EQ(dst.x1, k.x1);
        EXPECT_EQ(dst.y1, k.y1);
        EXPECT_EQ(dst.owner, k.owner);
        EXPECT_EQ(dst.extra, k.extra);
    }
}

// ------------------------------------------------------------ archive record

std::vector<uint8> FileBytes(FILE* f) {
    std::vector<uint8> out;
    // Moves to the start and also meets the C rule that a stream needs repositioning between
    // writing and reading.
    std::rewind(f);
    // Must be an int: the records contain 0xFF bytes, which a char could not tell apart from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(uint8(c));
    return out;
}

// A record is seven 32-bit words, low byte first, 28 bytes in all, with nothing to say which class
// wrote it. For example 128000 is 0x0001F400 and is stored as 00 F4 01 00. Changing the order or
// size of these fields breaks the reading of existing records.
TEST(Rect, ArchiveWritesTheExactRecord) {
    Rectangle r(-2, 3, 319, 0x12345678, 0x0BB8);
    r.reserved = 0xA1B2C3D4;
    r.area = -1;
    TClipRect h(0, 0, 320, 400, 35);
    h.area = 128000;
    h.extra = 0xEEEEEEEE;  // never written

    const std::vector<uint8> rectBytes = {
        0xD4, 0xC3, 0xB2, 0xA1,  // reserved, as held
        0xFE, 0xFF, 0xFF, 0xFF,  // x1 -2
        0x03, 0x00, 0x00, 0x00,  // y1
        0x3F, 0x01, 0x00, 0x00,  // x2 319
        0x78, 0x56, 0x34, 0x12,  // y2
        0xFF, 0xFF, 0xFF, 0xFF,  // area -1
        0xB8, 0x0B, 0x00, 0x00,  // owner 3000
    };
    const std::vector<uint8> clipBytes = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x40, 0x01, 0x00, 0x00,  // x2 320, exclusive as held
        0x90, 0x01, 0x00, 0x00,  // y2 400
        0x00, 0xF4, 0x01, 0x00,  // area 128000
        0x23, 0x00, 0x00, 0x00,  // owner 35
    };

    struct Case {
        const char* name;
        Rectangle* object;
        const std::vector<uint8>* bytes;
    };
    const Case cases[] = {{"Rectangle", &r, &rectBytes}, {"TClipRect", &h, &clipBytes}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(k.object->Archive(SAVE_WRITE, f), 1);
        EXPECT_EQ(FileBytes(f), *k.bytes);
        std::fclose(f);

        ByteWriter w;
        // The stream form and the byte-writer form must produce the same bytes, so a change to one
        // has to be made in the other.
        k.object->WriteRecord(w);
        EXPECT_EQ(w.data(), *k.bytes);
    }
}

TEST(Rect, ArchiveRoundTripRestoresEveryRecordField) {
    Rectangle r(-100, -200, 300, 400, 2999);
    r.reserved = 0x01020304;
    r.area = 12345;
    TClipRect h(7, 8, 9, 10, 36);
    h.reserved = 0x0A0B0C0D;
    h.area = 4;

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    r.Archive(SAVE_WRITE, f);
    h.Archive(SAVE_WRITE, f);
    // Two records of 28 bytes lie back to back without padding. They must be read in the order
    // they were written, with the same classes, since corners are stored as held.
    EXPECT_EQ(std::ftell(f), 56);
    std::rewind(f);

    Rectangle r2(1, 1, 1, 1, 1);
    TClipRect h2(1, 1, 1, 1, 1);
    h2.extra = 0x5555;
    EXPECT_EQ(r2.Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(h2.Archive(RESTORE_READ, f), 1);
    std::fclose(f);

    EXPECT_TRUE(HasCorners(r2, (Corners{-100, -200, 300, 400})));
    EXPECT_EQ(r2.reserved, 0x01020304u);
    EXPECT_EQ(r2.area, 12345);
    EXPECT_EQ(r2.owner, 2999);
    EXPECT_TRUE(HasCorners(h2, (Corners{7, 8, 9, 10})));
    EXPECT_EQ(h2.reserved, 0x0A0B0C0Du);
    EXPECT_EQ(h2.area, 4);
    EXPECT_EQ(h2.owner, 36);
    EXPECT_EQ(h2.extra, 0x5555u) << "the extra word is not in the record";
}

TEST(Rect, ArchiveOtherModesAndShortData) {
    const uint16 otherModes[] = {SAVE_BEGIN, SAVE_END, RESTORE_BEGIN, RESTORE_END, 0, 7};
    Rectangle r(1, 2, 3, 4, 5);
    for (uint16 mode : otherModes) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        // Exactly 28 characters, the length of one record, so a mode that read by mistake would
        // succeed and visibly change the corners.
        std::fputs("0123456789012345678901234567", f);
        std::rewind(f);
        EXPECT_EQ(r.Archive(mode, f), 1);
        EXPECT_EQ(std::ftell(f), 0) << "nothing read or written";
        EXPECT_TRUE(HasCorners(r, (Corners{1, 2, 3, 4})));
        std::fclose(f);
    }

    // A record cut short changes nothing, and the stream shows the end.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Rectangle(9, 9, 9, 9, 9).Archive(SAVE_WRITE, f);
    // ftruncate works on the descriptor beneath the stream's buffer. Without the flush the record
    // could be written after the cut and come out whole.
    std::fflush(f);
    // One byte short of 28, so the corners are all present and just the owner is incomplete. They
    // still must not be taken over: the whole record has to arrive before a field is set.
    ASSERT_EQ(::ftruncate(fileno(f), 27), 0);
    std::rewind(f);
    // The result is 1 even for a failed read, so it says nothing about success; the caller has to
    // look at the stream.
    EXPECT_EQ(r.Archive(RESTORE_READ, f), 1);
    EXPECT_TRUE(std::feof(f));
    EXPECT_TRUE(HasCorners(r, (Corners{1, 2, 3, 4})));
    EXPECT_EQ(r.owner, 5);
    std::fclose(f);

    // A null stream is accepted in both directions and gives the usual 1.
    EXPECT_EQ(r.Archive(SAVE_WRITE, nullptr), 1);
    EXPECT_EQ(r.Archive(RESTORE_READ, nullptr), 1);

    // The byte-reader form fails closed in the same way.
    ByteWriter w;
    Rectangle(9, 9, 9, 9, 9).WriteRecord(w);
    ByteReader shortReader(w.data().data(), 27);
    // Unlike Archive, this form reports the short record in its return value, and the reader is
    // marked as failed too.
    EXPECT_FALSE(r.ReadRecord(shortReader));
    EXPECT_FALSE(shortReader.ok());
    EXPECT_TRUE(HasCorners(r, (Corners{1, 2, 3, 4})));
    // A fresh reader over the same bytes, since the first one is already in its failed state.
    // Nothing remaining afterwards shows that a record takes up all 28 bytes.
    ByteReader fullReader(w.data());
    EXPECT_TRUE(r.ReadRecord(fullReader));
    EXPECT_EQ(fullReader.remaining(), 0u);
    EXPECT_TRUE(HasCorners(r, (Corners{9, 9, 9, 9})));
}

}  // namespace
