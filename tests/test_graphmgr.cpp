// The graphics manager's pieces: the dirty-rectangle pool (adding, clipping,
// merging, the forced merge of a full pool) and the scale table.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "ARCHIVE.HPP"
#include "GRAPHMGR.HPP"

namespace {

// The used slots in slot order (references: a copied rectangle loses its cached area).
std::vector<std::reference_wrapper<const TClipRect>> UsedSlots(const TRectPool& p) {
    std::vector<std::reference_wrapper<const TClipRect>> out;
    for (int i = 0; i < TRectPool::kSlots; ++i)
        if (p.Used(i)) out.push_back(std::cref(p.Slot(i)));
    return out;
}

void ExpectCorners(const TClipRect& r, int32 x1, int32 y1, int32 x2, int32 y2) {
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
    EXPECT_EQ(r.x2, x2);
    EXPECT_EQ(r.y2, y2);
}

}  // namespace

TEST(RectPool, AddingStoresHalfOpenAndClipsToTheScreen) {
    TRectPool p;
    EXPECT_EQ(p.AddRect(Rectangle(10, 20, 29, 39)), 1);  // inclusive: stored with + 1
    EXPECT_EQ(p.AddRect(TClipRect(100, 100, 120, 110)), 2);
    EXPECT_EQ(p.AddRect(Rectangle(-10, 390, 5, 450)), 3);  // clipped, area from before
    const auto s = UsedSlots(p);
    ASSERT_EQ(s.size(), 3u);
    ExpectCorners(s[0], 10, 20, 30, 40);
    EXPECT_EQ(s[0].get().area, 400);
    ExpectCorners(s[1], 100, 100, 120, 110);
    ExpectCorners(s[2], 0, 390, 6, 400);
    EXPECT_EQ(s[2].get().area, 16 * 61);

    // Wholly above the screen: takes no slot. Wholly right of it: a slot of
    // zero width that draws nothing.
    EXPECT_EQ(p.AddRect(Rectangle(10, -50, 20, -10)), 3);
    EXPECT_EQ(p.AddRect(Rectangle(400, 10, 420, 20)), 4);
    ExpectCorners(UsedSlots(p)[3], 400, 10, 400, 21);

    p.Clear();
    EXPECT_EQ(p.Count(), 0);
    EXPECT_TRUE(UsedSlots(p).empty());
}

TEST(RectPool, MergesOnlyWhenTheBoundingBoxWastesLittle) {
    struct Case {
        TClipRect a, b;
        int expectCount;
    } cases[] = {
        {TClipRect(0, 0, 10, 10), TClipRect(10, 0, 20, 10), 1},       // box 200 <= 1.5 x 200
        {TClipRect(0, 0, 10, 10), TClipRect(100, 100, 110, 110), 2},  // far apart
        {TClipRect(0, 0, 10, 10), TClipRect(0, 0, 10, 10), 1},        // the same twice
        {TClipRect(0, 0, 10, 10), TClipRect(0, 20, 10, 30), 1},       // box 300: just merges
        {TClipRect(0, 0, 10, 10), TClipRect(0, 21, 10, 31), 2},       // box 310 > 1.5 x 200
        {TClipRect(0, 0, 10, 10), TClipRect(0, 15, 10, 25), 1},       // box 250 <= 300
    };
    for (const Case& c : cases) {
        TRectPool p;
        p.AddRect(c.a);
        p.AddRect(c.b);
        EXPECT_EQ(p.MergeRects(), c.expectCount);
        if (c.expectCount == 1) {
            const TClipRect& m = UsedSlots(p)[0];
            EXPECT_EQ(m.area, m.Area());
            EXPECT_EQ(m.x1, std::min(c.a.x1, c.b.x1));
            EXPECT_EQ(m.y2, std::max(c.a.y2, c.b.y2));
        }
    }

    // A chain: merging i with j is tried again against the others.
    TRectPool p;
    for (int k = 0; k < 5; ++k) p.AddRect(TClipRect(10 * k, 0, 10 * k + 10, 10));
    EXPECT_EQ(p.MergeRects(), 1);
    ExpectCorners(UsedSlots(p)[0], 0, 0, 50, 10);
}

TEST(RectPool, TheTwentiethRectangleNeverLeavesTwenty) {
    // Twenty single pixels far from each other: no pair merges, so the pool
    // forces the merge of the two largest.
    TRectPool p;
    for (int k = 0; k < 19; ++k) EXPECT_EQ(p.AddRect(TClipRect(16 * k, 20 * k, 16 * k + 1, 20 * k + 1)), k + 1);
    EXPECT_EQ(p.AddRect(TClipRect(310, 390, 312, 392)), 19);  // the largest (area 4)
    const auto s = UsedSlots(p);
    ASSERT_EQ(s.size(), 19u);
    // Slot 19 (area 4) became the holder, slot 0 (the first of area 1) its partner.
    EXPECT_FALSE(p.Used(0));
    ExpectCorners(p.Slot(19), 0, 0, 312, 392);

    // A pool that can merge does so instead of forcing.
    TRectPool q;
    for (int k = 0; k < 20; ++k) q.AddRect(TClipRect(0, 10 * k, 10, 10 * k + 10));
    EXPECT_EQ(q.Count(), 1);
    ExpectCorners(UsedSlots(q)[0], 0, 0, 10, 200);
}

TEST(ScaleTable, RowsAndRecord) {
    ScaleTable t;
    for (int r : {0, 200, 639}) EXPECT_EQ(t.Entry(r), 256);
    t.SetScreenRows();
    struct Row {
        int32 row, scale;
    } rows[] = {{0, 128}, {129, 128}, {130, 128}, {131, 129}, {235, 192},
                {338, 255}, {339, 256}, {340, 256}, {639, 256}, {-5, 128}, {1000, 256}};
    for (const Row& r : rows) EXPECT_EQ(t.ScaleAt(r.row), r.scale) << "row " << r.row;
    for (int r = 131; r < 340; ++r) EXPECT_GE(t.Entry(r), t.Entry(r - 1));

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t.Archive(SAVE_WRITE, f), 1);
    EXPECT_EQ(std::ftell(f), long(ScaleTable::kRecordSize));
    std::rewind(f);
    ScaleTable back;
    EXPECT_EQ(back.Archive(RESTORE_READ, f), 1);
    for (int r = 0; r < ScaleTable::kRows; ++r) ASSERT_EQ(back.Entry(r), t.Entry(r));
    // A short record changes nothing.
    std::rewind(f);
    std::fwrite("ab", 1, 2, f);
    std::fflush(f);
    FILE* g = std::tmpfile();
    std::fwrite("ab", 1, 2, g);
    std::rewind(g);
    ScaleTable untouched;
    EXPECT_EQ(untouched.Archive(RESTORE_READ, g), 0);
    EXPECT_EQ(untouched.Entry(0), 256);
    std::fclose(f);
    std::fclose(g);
}
