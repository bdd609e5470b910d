// The mini-map on the running battle: a click and a drag scroll the view,
// the frame follows the view, the cells show terrain and units and keep
// what the panel showed while they are fogged.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "MOUSEINT.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

uint8 CellPixel(BattleFixture& b, int32 x, int32 y, int32 dx = 0, int32 dy = 0) {
    return b.world().CanvasPixels()[size_t(MINIMAP_Y + MINIMAP_CELL_H * y + dy) * WORLD_CANVAS_W +
                                    size_t(MINIMAP_X + MINIMAP_CELL_W * x + dx)];
}

}  // namespace

TEST(MiniMap, AClickScrollsTheViewToTheCell) {
    BattleFixture b;
    ViewPort& v = b.view();
    WorldCursor& frame = b.miniMap().Cursor();
    struct Case {
        int32 sx, sy;     // the click
        int32 cx, cy;     // the frame's cell
        int32 ox, oy;     // the view's origin
    };
    const Case cases[] = {
        {285, 104, 15, 20, 9, 16},   // in the middle
        {257, 47, 5, 2, -1, -2},     // the top left corner: the frame's least cell
        {300, 150, 22, 35, 16, 31},  // low on the map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
        b.MouseTo(c.sx, c.sy);
        b.Click();
        EXPECT_EQ(frame.CellX(), c.cx);
        EXPECT_EQ(frame.CellY(), c.cy);
        EXPECT_EQ(v.OriginX(), c.ox);
        EXPECT_EQ(v.OriginY(), c.oy);
        EXPECT_FALSE(frame.Dragging());
        EXPECT_EQ(frame.Scrim().x, MINIMAP_X + 2 * c.cx);
        EXPECT_EQ(frame.Scrim().y, MINIMAP_Y + 3 * c.cy + 1);
    }
    // A right click does not scroll (with nothing selected it commands
    // nobody).
    b.MouseTo(270, 60);
    b.Click(true);
    EXPECT_EQ(v.OriginX(), 16);
    EXPECT_EQ(v.OriginY(), 31);
    EXPECT_EQ(frame.CellX(), 22);
    EXPECT_EQ(frame.CellY(), 35);
    EXPECT_FALSE(frame.Dragging());
}

// A click on the mini-map commands the selected unit at the cell, as a
// click on the map would: a right click gives the command the cell
// suggests; a left click with an armed mode issues it there and the unit
// stays selected; a right click with an armed mode cancels it. None of them
// scrolls.
TEST(MiniMap, ClicksCommandTheSelectedUnitAtTheCell) {
    BattleOptions o;
    o.options = {"-NOFOG"};
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(2);
    ViewPort& v = b.view();
    World& w = b.world();
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 2u);
    Unit* u = AObject<Unit>(w.Units().CreateUnit(5, w.PlayerSide(), open[0].first, open[0].second, 0, UA_GUARD));
    ASSERT_EQ(u->TileX(), open[0].first);
    v.SelectTile(u->TileX(), u->TileY(), false);
    ASSERT_EQ(v.SelectionId(), u->serialNum);
    b.Step(1);
    const int32 ox = v.OriginX(), oy = v.OriginY();
    auto clickCell = [&](int32 x, int32 y, bool right) {
        b.MouseTo(MINIMAP_X + MINIMAP_CELL_W * x, MINIMAP_Y + MINIMAP_CELL_H * y + 1);
        b.Click(right);
        b.Step(2);
    };
    // Right: open ground, so MOVE TO.
    const auto [mx, my] = open[1];
    clickCell(mx, my, true);
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u->targetX, mx);
    EXPECT_EQ(u->targetY, my);
    EXPECT_EQ(v.SelectionId(), u->serialNum);
    // Left with MOVE TO armed: issued at the cell clicked.
    u->SetPrimaryAction(UA_GUARD, -1, -1);
    ASSERT_EQ(v.SetCommandMode(UA_MOVE_TO), 1);
    const int32 gx = std::min(mx + 3, MAP_W - 1), gy = my;
    clickCell(gx, gy, false);
    EXPECT_EQ(v.CommandMode(), 0);
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u->targetX, gx);
    EXPECT_EQ(u->targetY, gy);
    EXPECT_EQ(v.SelectionId(), u->serialNum) << "the subject selected again";
    // Right with a mode armed cancels it and orders nothing.
    u->SetPrimaryAction(UA_GUARD, -1, -1);
    ASSERT_EQ(v.SetCommandMode(UA_MOVE_TO), 1);
    clickCell(mx, my, true);
    EXPECT_EQ(v.CommandMode(), 0);
    EXPECT_EQ(u->primaryAction, UA_GUARD);
    EXPECT_EQ(v.OriginX(), ox);
    EXPECT_EQ(v.OriginY(), oy);
    EXPECT_FALSE(b.miniMap().Cursor().Dragging());
}

// A rubber band begun on the map and let go over the mini-map ends there as
// anywhere: the player's units within it are the group, and no band is left
// running.
TEST(MiniMap, AReleaseOverItEndsTheViewsBand) {
    BattleOptions o;
    o.options = {"-NOFOG"};
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(2);
    ViewPort& v = b.view();
    World& w = b.world();
    // Two open cells side by side in a row of the view that the mini-map's
    // height covers.
    const auto open = OpenCells(b);
    auto screenY = [&](int32 y) { return (y - v.OriginY() - 1) * TILE_H + TILE_H / 2; };
    size_t first = open.size();
    for (size_t i = 0; i + 1 < open.size() && first == open.size(); ++i)
        if (open[i + 1].second == open[i].second && open[i + 1].first == open[i].first + 1 &&
            screenY(open[i].second) - TILE_H / 2 > MINIMAP_Y && screenY(open[i].second) + TILE_H / 2 < MINIMAP_Y2)
            first = i;
    ASSERT_LT(first, open.size()) << "no two open cells side by side beside the mini-map";
    Unit* units[2] = {};
    for (int i = 0; i < 2; ++i) {
        const auto [x, y] = open[first + size_t(i)];
        units[i] = AObject<Unit>(w.Units().CreateUnit(5, w.PlayerSide(), x, y, 0, UA_GUARD));
        ASSERT_EQ(units[i]->TileX(), x);
    }
    b.Step(2);
    const int32 sx = (open[first].first - v.OriginX() - 1) * TILE_W, sy = screenY(open[first].second);
    b.MouseTo(sx + 1, sy - TILE_H / 2 + 1);
    b.MouseButton(true);
    b.Settle();
    ASSERT_TRUE(v.BandActive());
    b.MouseTo(MINIMAP_X + 4, sy + TILE_H / 2 - 1);
    b.MouseButton(false);
    b.Settle();
    EXPECT_FALSE(v.BandActive());
    std::vector<int32> group;
    for (int32 i = 0; i < v.GroupCount(); ++i) group.push_back(v.GroupSerial(i));
    for (Unit* u : units)
        EXPECT_NE(std::find(group.begin(), group.end(), u->serialNum), group.end()) << "unit " << u->serialNum;
    EXPECT_FALSE(b.miniMap().Cursor().Dragging()) << "the release starts no drag of the frame";
}

// Dragging: the pointer is held inside the drag area, the frame and the
// view follow it every frame; the release lets the pointer go again.
TEST(MiniMap, DraggingTheFrameScrollsTheView) {
    BattleFixture b;
    ViewPort& v = b.view();
    WorldCursor& frame = b.miniMap().Cursor();
    MouseInt* mouse = AMouseInt();
    b.MouseTo(280, 100);
    b.MouseButton(true);
    b.Settle();
    ASSERT_TRUE(frame.Dragging());
    EXPECT_EQ(mouse->Limits().x1, 264);
    EXPECT_EQ(mouse->Limits().x2, 306);
    EXPECT_EQ(mouse->Limits().y1, 50);
    EXPECT_EQ(mouse->Limits().y2, 154);
    b.MouseTo(319, 100);  // held at the drag area's right edge
    EXPECT_EQ(mouse->GetX(), 306);
    b.Step();
    EXPECT_EQ(v.OriginX(), 19) << "the far right of the map";
    EXPECT_LE(frame.CellX(), 26);
    b.MouseTo(270, 60);
    b.Step();
    EXPECT_EQ(v.OriginX(), 1);
    EXPECT_EQ(v.OriginY(), 1);
    b.MouseButton(false);
    b.Settle();
    EXPECT_FALSE(frame.Dragging());
    EXPECT_EQ(mouse->Limits().x2, 319);
    EXPECT_EQ(mouse->Limits().y2, 399);
    // The view scrolled by other means takes the frame along.
    v.ScrollTo(2, 1, 2);
    b.Step();
    EXPECT_EQ(frame.CellX(), 8);
    EXPECT_EQ(frame.CellY(), 5);
}

TEST(MiniMap, ScreenPointsBecomeCellsWithoutSign) {
    BattleFixture b;
    WorldCursor& frame = b.miniMap().Cursor();
    struct Case {
        int32 sx, sy, x, y;
        bool clamp;
    };
    for (const Case& c : {Case{255, 44, 0, 0, false}, Case{318, 163, 31, 39, false}, Case{300, 100, 22, 18, true},
                          Case{255, 44, 5, 2, true}, Case{318, 163, 26, 36, true}, Case{250, 40, 26, 36, true}}) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << (c.clamp ? " clamped" : ""));
        int32 x = 0, y = 0;
        frame.ScreenToCell(c.sx, c.sy, &x, &y, c.clamp);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// A cell shows its terrain's colour, or the mark of the unit on it (side 3's
// units leave it as it was); a fogged cell is not drawn at all.
TEST(MiniMap, CellsShowTerrainAndUnitsAndKeepTheirPictureUnderFog) {
    BattleFixture b;
    WorldMap& mini = b.miniMap();
    Map& map = b.map();
    // An open cell near home, and one in the fog.
    const int32 ox = 10, oy = 32, fx = 10, fy = 10;
    ASSERT_FALSE(b.view().IsFogged(ox, oy));
    ASSERT_TRUE(b.view().IsFogged(fx, fy));
    EXPECT_EQ(CellPixel(b, ox, oy), map.GetCellMapColor(ox, oy));
    const uint8 under = CellPixel(b, fx, fy, 1, 2);
    mini.DrawCell(fx, fy, true, false);
    EXPECT_EQ(CellPixel(b, fx, fy, 1, 2), under) << "the panel keeps what it showed";

    UnitLib& units = b.world().Units();
    Unit* ours = AObject<Unit>(units.CreateUnit(5, 2, ox, oy, 0, UA_GUARD));
    mini.DrawCell(ox, oy, true, false);
    EXPECT_EQ(CellPixel(b, ox, oy), 192 + 5) << "side 2's mark";
    units.FreeUnit(ours->OwnGrip());
    EXPECT_EQ(CellPixel(b, ox, oy), map.GetCellMapColor(ox, oy)) << "a unit that leaves redraws its cell";
    Unit* wild = AObject<Unit>(units.CreateUnit(5, 3, ox, oy, 0, UA_GUARD));
    mini.DrawCell(ox, oy, true, false);
    EXPECT_EQ(CellPixel(b, ox, oy), map.GetCellMapColor(ox, oy)) << "side 3's unit leaves the block as it was";
    units.FreeUnit(wild->OwnGrip());
    mini.DrawCell(ox, oy, true, true);
    EXPECT_EQ(CellPixel(b, ox, oy, 1, 0), 255) << "the marker";
    mini.DrawCell(ox, oy, true, false);
    EXPECT_EQ(CellPixel(b, ox, oy), map.GetCellMapColor(ox, oy));

    // The marker follows the selection.
    b.view().SelectTile(ox, oy, false);
    EXPECT_EQ(mini.MarkerX(), ox);
    EXPECT_EQ(mini.MarkerY(), oy);
    EXPECT_EQ(mini.Marker().Scrim().x, MINIMAP_X + 2 * ox);
}
