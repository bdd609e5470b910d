// The battle view on the running battle: the canvas moved in place against
// a full redraw, scrolling by keys, by the screen's edge and by request with
// its glide, the banner, the fog and its edges, the object table and what
// it shows, and the units' round within their budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "EVENTMGR.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "battle_fixture.hpp"
#include "fatal_fixture.hpp"

using namespace vrhtest;

namespace {

// A unit of the stub library given a picture and put on the map view.
Unit* PlaceUnit(BattleFixture& b, int32 type, int32 side, int32 x, int32 y) {
    World& w = b.world();
    Unit* u = AObject<Unit>(w.Units().CreateUnit(type, side, x, y, 0, UA_GUARD));
    u->SetContext(w.OwnGrip());
    u->SetRes(RES_ANIM, 9002, 4);
    w.View().AddAni(u->OwnGrip());
    u->SetTilePos(x, y, 9, 18);
    return u;
}

}  // namespace

// A scroll of up to 5 tiles moves the canvas in memory and draws only the
// exposed strips; the canvas it leaves is the one a full redraw at the new
// origin gives, fog, its edges and the owners' colours included.
TEST(ViewScroll, TheCanvasMovedInPlaceIsAFullRedraw) {
    BattleFixture b;
    ViewPort& v = b.view();
    // Some of the map seen, in ragged pieces, so the edges show.
    v.Defog(4, 8, 14, 20);
    v.Defog(15, 12, 22, 14);
    v.Defog(17, 21, 20, 28);
    v.Defog(9, 24, 9, 24);
    struct Move {
        int dx, dy;
    };
    const Move moves[] = {{1, 0},  {-1, 0}, {0, 1},  {0, -1}, {5, 0},  {-5, 0}, {0, 5},
                          {0, -5}, {3, -2}, {-4, 5}, {5, 5},  {-5, -5}, {2, 3},  {-1, 4}};
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.dx << "," << m.dy);
        // The move is made in memory: a pixel of a kept cell goes along.
        v.SetOriginNow(0, 0);
        v.SetOriginNow(8, 12);  // a move of more than 5: drawn whole
        const int32 kx = (m.dx > 0 ? 10 : 3) * TILE_W + 3, ky = (m.dy > 0 ? 7 : 2) * TILE_H + 4;
        v.CanvasPixels()[size_t(ky) * VIEW_CANVAS_W + size_t(kx)] = 253;
        v.SetOriginNow(8 + m.dx, 12 + m.dy);
        EXPECT_EQ(b.Canvas()[size_t(ky - m.dy * TILE_H) * VIEW_CANVAS_W + size_t(kx - m.dx * TILE_W)], 253);

        v.SetOriginNow(0, 0);
        v.SetOriginNow(8, 12);
        v.SetOriginNow(8 + m.dx, 12 + m.dy);
        const std::vector<uint8> moved = b.Canvas();
        v.DrawTiles(0, 0, VIEW_COLS - 1, VIEW_ROWS - 1, false);
        const std::vector<uint8> drawn = b.Canvas();
        ASSERT_EQ(moved.size(), drawn.size());
        size_t differ = 0;
        for (size_t i = 0; i < moved.size(); ++i) differ += moved[i] != drawn[i];
        EXPECT_EQ(differ, 0u);
    }
}

// Holding the right arrow: the key press asks for the first tile at speed 2
// (the battle room's key), then each tile is asked for at the last speed + 2,
// never above 12, the glide snapped at 3 or more; let go, one more tile at
// speed 2 with its glide.
TEST(ViewScroll, HoldingAnArrowAcceleratesAndRunsOutByOneTile) {
    BattleFixture b;
    ViewPort& v = b.view();
    v.SetOrigin(2, 10, false);
    b.Step(2);
    ASSERT_EQ(v.OriginX(), 2);
    std::vector<int32> speeds;
    b.KeyDown(SDL_SCANCODE_RIGHT);
    int32 x = v.OriginX();
    for (int pass = 0; pass < 12; ++pass) {
        b.Step();
        if (v.OriginX() != x) {
            x = v.OriginX();
            speeds.push_back(v.ScrollSpeed());
            if (v.ScrollSpeed() >= 3) { EXPECT_EQ(v.PixelScrollX(), 0) << "speeds of 3 and more snap"; }
        }
    }
    EXPECT_EQ(speeds, (std::vector<int32>{2, 4, 6, 8, 10, 12}));
    b.KeyUp(SDL_SCANCODE_RIGHT);
    b.Step(3);
    // The last tile asked for while held may still be under way.
    const int32 end = v.OriginX();
    EXPECT_GE(end, x + 1);
    EXPECT_LE(end, x + 2);
    EXPECT_EQ(v.ScrollSpeed(), 2);
    std::vector<int32> glide;
    for (int pass = 0; pass < 6; ++pass) {
        glide.push_back(v.PixelScrollX());
        b.Step();
    }
    EXPECT_EQ(glide, (std::vector<int32>{16, 12, 8, 4, 0, 0}));
    EXPECT_EQ(v.OriginX(), end) << "nothing more";
}

// A request moves the origin a tile at once and glides the canvas back:
// the canvas sprite and the objects shown move with the glide.
TEST(ViewScroll, TheGlideCarriesTheCanvasAndTheObjects) {
    BattleFixture o(BattleOptions{kOpenField, {"-NOFOG"}});
    ViewPort& v = o.view();
    v.SetOrigin(4, 28, false);
    o.Step(2);
    // A flag that stays in view.
    VRH_Ani* flag = nullptr;
    for (ListNode* n = o.world().Anims().FirstNode(); n; n = o.world().Anims().NextNode()) {
        VRH_Ani* a = AObject<VRH_Ani>(grip(n->value));
        if (a->TileX() == 9 && a->TileY() == 33) flag = a;
    }
    ASSERT_NE(flag, nullptr);
    ASSERT_TRUE(flag->Shown());
    const int32 restX = flag->Scrim().x, restY = flag->Scrim().y;
    Guy* canvas = AObject<Guy>(v.CanvasSprite());

    v.ScrollTo(5, 29, 2);
    EXPECT_EQ(v.FrameSkip(), VIEW_FRAME_SKIP) << "object cycling waits for the scroll";
    std::vector<std::pair<int32, int32>> glide;
    for (int pass = 0; pass < 8; ++pass) {
        o.Step();
        ASSERT_EQ(v.OriginX(), 5);
        ASSERT_EQ(v.OriginY(), 29);
        glide.push_back({v.PixelScrollX(), v.PixelScrollY()});
        EXPECT_EQ(canvas->Scrim().x, v.PixelScrollX() - TILE_W);
        EXPECT_EQ(canvas->Scrim().y, v.PixelScrollY() - TILE_H);
        EXPECT_EQ(flag->Scrim().x, restX - TILE_W + v.PixelScrollX());
        EXPECT_EQ(flag->Scrim().y, restY - TILE_H + v.PixelScrollY());
    }
    const std::vector<std::pair<int32, int32>> want = {{16, 32}, {12, 26}, {8, 20}, {4, 14},
                                                        {0, 8},   {0, 2},   {0, 0},  {0, 0}};
    EXPECT_EQ(glide, want);

    // A request for the tile shown does nothing, not even the frame skip.
    o.Step(8);
    ASSERT_EQ(v.FrameSkip(), 0);
    v.ScrollTo(5, 29, 2);
    EXPECT_EQ(v.FrameSkip(), 0);
    EXPECT_EQ(v.ScrollTargetX(), VIEW_NO_TARGET);
}

TEST(ViewScroll, ThePointerAtAScreenEdgeScrolls) {
    BattleFixture b;
    ViewPort& v = b.view();
    v.SetOrigin(8, 10, false);
    struct Edge {
        int32 x, y, dx, dy;
    };
    for (const Edge& e : {Edge{319, 200, 1, 0}, Edge{0, 200, -1, 0}, Edge{100, 0, 0, -1}, Edge{100, 399, 0, 1},
                          Edge{0, 0, -1, -1}}) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y);
        v.SetOrigin(8, 10, false);
        b.MouseTo(e.x, e.y);
        b.Step();
        EXPECT_EQ(v.OriginX(), 8 + e.dx);
        EXPECT_EQ(v.OriginY(), 10 + e.dy);
    }
    b.MouseTo(160, 200);
}

// The origin stays within -1..19 and -2..31; at -2 the banner covers the
// row above the map.
TEST(ViewScroll, TheOriginIsClampedAndTheBannerCoversTheTopRow) {
    BattleFixture b;
    ViewPort& v = b.view();
    Guy* banner = AObject<Guy>(v.BannerSprite());
    EXPECT_TRUE(banner->TestFlag(SCRIM_HIDDEN));
    v.SetOrigin(-9, -9, false);
    EXPECT_EQ(v.OriginX(), -1);
    EXPECT_EQ(v.OriginY(), -2);
    EXPECT_FALSE(banner->TestFlag(SCRIM_HIDDEN));
    EXPECT_EQ(banner->Scrim().y, 0);
    v.SetOrigin(40, 50, false);
    EXPECT_EQ(v.OriginX(), 19);
    EXPECT_EQ(v.OriginY(), 31);
    EXPECT_TRUE(banner->TestFlag(SCRIM_HIDDEN));
    EXPECT_FALSE(v.IsTileInView(12, 35, ANI_PLAIN));
    EXPECT_TRUE(v.IsTileInView(19, 31, ANI_PLAIN));
    EXPECT_TRUE(v.IsTileInView(18, 30, ANI_UNIT)) << "one tile wider for units";
}

// Defog reveals a rectangle: each revealed cell's neighbours tell its edges;
// a cell alone in the fog has all four.
TEST(ViewFog, RevealedCellsTakeTheirEdgesAndAreDrawn) {
    BattleFixture b;
    ViewPort& v = b.view();
    v.SetOrigin(8, 10, false);
    ASSERT_TRUE(v.IsFogged(13, 14));
    v.Defog(13, 14, 13, 14);
    EXPECT_EQ(v.FogWord(13, 14), 15u);
    EXPECT_EQ(FogOverlayOf(15).resource, 0) << "no overlay for a cell fogged all round";
    v.Defog(12, 14, 12, 14);
    EXPECT_EQ(v.FogWord(13, 14), 7u) << "the cell to the left is open now";
    EXPECT_EQ(v.FogWord(12, 14), 13u);

    // A cell fogged alone among open ones: revealed, it shows its picture
    // whole, with no edge to draw.
    v.Defog(15, 16, 17, 16);
    v.Defog(15, 18, 17, 18);
    v.Defog(15, 17, 15, 17);
    v.Defog(17, 17, 17, 17);
    ASSERT_TRUE(v.IsFogged(16, 17));
    EXPECT_EQ(b.CanvasBlock(16, 17), std::vector<uint8>(size_t(TILE_W * TILE_H), 0)) << "a fogged cell is black";
    v.Defog(16, 17, 16, 17);
    EXPECT_EQ(v.FogWord(16, 17), 0u);
    EXPECT_EQ(b.CanvasBlock(16, 17), b.TilePicture(b.map().GetTile(16, 17)));
    // Its neighbour keeps the overlay of its fogged side.
    const std::vector<uint8> edge = b.CanvasBlock(15, 17);
    EXPECT_NE(edge, b.TilePicture(b.map().GetTile(15, 17)));
    EXPECT_EQ(edge[size_t(18) * TILE_W + 0], 0) << "the left edge is dark";
}

TEST(ViewFog, WithoutFogEveryCellIsOpen) {
    BattleFixture b(BattleOptions{kOpenField, {"-NOFOG"}});
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x < MAP_W; ++x) ASSERT_EQ(b.view().FogWord(x, y), 0u) << x << "," << y;
    b.view().SetOrigin(3, 3, false);
    EXPECT_EQ(b.CanvasBlock(10, 10), b.TilePicture(b.map().GetTile(10, 10)));
}

// What an object shows: in view and on an open cell (a unit of type 17 on
// any of its four cells; the marks 8998, 8999 and 9000 on fogged ones too).
TEST(ViewObjects, ObjectsShowOnOpenCellsInView) {
    BattleFixture b;
    ViewPort& v = b.view();
    v.SetOrigin(8, 10, false);
    const int32 x = 14, y = 15;
    ASSERT_TRUE(v.IsFogged(x, y));
    const grip plain = v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, x, y, true, 9, 18);
    const grip mark = v.NewAni(RES_ANIM, 8998, 1, 10000, true, true, 3, x, y, true, 9, 18);
    for (grip g : {plain, mark}) v.UpdateAniVisibility(g);
    EXPECT_FALSE(AObject<VRH_Ani>(plain)->Shown());
    EXPECT_TRUE(AObject<VRH_Ani>(mark)->Shown()) << "a mark shows over the fog";

    Unit* big = PlaceUnit(b, 17, 4, x + 3, y + 3);
    EXPECT_FALSE(big->Shown());
    v.Defog(x + 2, y + 2, x + 2, y + 2);  // its upper left cell
    v.UpdateAniVisibility(big->OwnGrip());
    EXPECT_TRUE(big->Shown()) << "one of its four cells is open";

    v.Defog(x, y, x, y);
    v.UpdateAniVisibility(plain);
    EXPECT_TRUE(AObject<VRH_Ani>(plain)->Shown());
    EXPECT_NE(v.ScreenAnims().FindNode(uint32(plain)), nullptr);
    v.SetOrigin(20, 30, false);
    EXPECT_FALSE(AObject<VRH_Ani>(plain)->Shown()) << "out of view";
    EXPECT_EQ(v.ScreenAnims().FindNode(uint32(plain)), nullptr);
}

// The table of 500: a grip registered twice takes one slot; the 500th
// registration works; past it a unit or an item is fatal, while an effect
// or a projectile is refused, logged, and the battle goes on.
TEST(ViewObjects, TheTableOfFiveHundred) {
    BattleFixture b;
    ViewPort& v = b.view();
    const grip first = v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18);
    const int32 highest = v.HighestSlot();
    v.AddAni(first);
    EXPECT_EQ(v.HighestSlot(), highest);
    int32 used = 0;
    for (int32 i = 0; i <= v.HighestSlot(); ++i) used += v.Slot(i) != 0;
    std::vector<grip> made;
    while (used < VIEW_ANIMS_MAX) {
        const grip g = v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18);
        ASSERT_NE(g, 0) << "registration " << used + 1;
        made.push_back(g);
        ++used;
    }
    EXPECT_EQ(v.HighestSlot(), VIEW_ANIMS_MAX - 1);
    EXPECT_FALSE(v.HasRoom());
    testing::internal::CaptureStderr();
    EXPECT_EQ(v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18), 0);
    EXPECT_EQ(v.NewTerrainUnit(EFFECT_FIRE, 3, 12), nullptr);
    VRH_Ani* stray = new VRH_Ani;
    EXPECT_FALSE(v.TryAddAni(stray->OwnGrip()));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("is not made"), std::string::npos) << log;
    const FatalReport r = CatchFatal([&] { v.AddAni(stray->OwnGrip()); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.message, "ViewPort::AddAni() - gAnims[] capacity exceeded!\n");
    EXPECT_EQ(r.file, "src/SRC/VIEWPORT.CPP");
    delete stray;
    // A slot given back takes the next one.
    v.DeleteAni(made.back());
    EXPECT_TRUE(v.HasRoom());
    b.Step(3);
}

// A crowd that keeps the table full refuses effect after effect, a slot
// freed and taken again between them: the first refusal is logged, the
// battle's later ones are not.
TEST(ViewObjects, AFullTableIsLoggedOnceABattle) {
    BattleFixture b;
    ViewPort& v = b.view();
    std::vector<grip> made;
    while (v.HasRoom()) made.push_back(v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18));
    auto lines = [](const std::string& log) { return std::count(log.begin(), log.end(), '\n'); };
    auto refuseMany = [&] {
        testing::internal::CaptureStderr();
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18), 0);
            EXPECT_EQ(v.NewTerrainUnit(EFFECT_FIRE, 3, 12), nullptr);
            VRH_Ani* stray = new VRH_Ani;
            EXPECT_FALSE(v.TryAddAni(stray->OwnGrip()));
            delete stray;
        }
        return testing::internal::GetCapturedStderr();
    };
    std::string log = refuseMany();
    EXPECT_EQ(lines(log), 1) << log;
    EXPECT_NE(log.find("the table of map objects is full"), std::string::npos) << log;
    EXPECT_EQ(lines(refuseMany()), 0) << "still full: nothing more";
    // A slot given back and taken again, as a missile's end and the next.
    v.DeleteAni(made.back());
    made.back() = v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18);
    ASSERT_NE(made.back(), 0);
    log = refuseMany();
    EXPECT_EQ(lines(log), 0) << log;
}

// The battle's objects cycle in slot order, so what only this machine shows
// (the markers of the player's group) must not change their slots: an object
// of the battle takes the slot it would take without them, and one of this
// machine's own that sits there moves on, or, with the table full, leaves
// the table and lives on.
TEST(ViewObjects, TheBattlesObjectsTakeTheSlotsTheyWouldTakeWithoutThisMachinesOwn) {
    BattleFixture b;
    ViewPort& v = b.view();
    auto make = [&](bool local) {
        const grip g = v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18);
        if (local) AObject<VRH_Ani>(g)->SetLocalOnly(true);
        return g;
    };
    auto slotOf = [&](grip g) {
        for (int32 i = 0; i <= v.HighestSlot(); ++i)
            if (v.Slot(i) == g) return i;
        return -1;
    };
    const grip gone = make(false);
    const grip kept = make(false);
    const int32 hole = slotOf(gone);
    v.DeleteAni(gone);
    const grip mine = make(true);
    EXPECT_EQ(slotOf(mine), hole) << "this machine's own takes a free slot";
    const grip next = make(false);
    EXPECT_EQ(slotOf(next), hole) << "the battle's next object takes it as if it were free";
    EXPECT_GT(slotOf(mine), hole) << "this machine's own moves on";
    EXPECT_GT(slotOf(kept), -1);

    // A unit's group marker is this machine's own.
    const auto open = OpenCells(b);
    ASSERT_FALSE(open.empty());
    Unit* u = PlaceUnit(b, 5, b.world().PlayerSide(), open[0].first, open[0].second);
    u->SetSelectionMarker(true);
    ASSERT_NE(u->selectionMarker, 0);
    EXPECT_TRUE(AObject<VRH_Ani>(u->selectionMarker)->LocalOnly());
    u->SetSelectionMarker(false);

    // A full table: the battle's object takes the last slot from this
    // machine's own, which leaves the table and lives on until it is ended.
    int32 used = 0;
    for (int32 i = 0; i <= v.HighestSlot(); ++i) used += v.Slot(i) != 0;
    while (used < VIEW_ANIMS_MAX - 1) {
        ASSERT_NE(make(false), 0);
        ++used;
    }
    const grip last = make(true);
    ASSERT_NE(last, 0);
    ASSERT_EQ(v.HighestSlot(), VIEW_ANIMS_MAX - 1);
    for (int32 i = 0; i < VIEW_ANIMS_MAX; ++i) ASSERT_NE(v.Slot(i), 0) << "every slot taken";
    EXPECT_TRUE(v.HasRoom()) << "for an object of the battle";
    const grip battles = v.NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18);
    ASSERT_NE(battles, 0) << "room is made for the battle's object";
    EXPECT_GE(slotOf(battles), 0);
    EXPECT_EQ(slotOf(last), -1) << "out of the table";
    ASSERT_NE(AFindObject<VRH_Ani>(last), nullptr) << "and alive";
    delete AObject<VRH_Ani>(last);
    b.Step(2);
}

// A full table looks for this machine's own objects only while one lives,
// which the view is told as objects are marked, unmarked and ended, and
// which a restore (bringing its own objects) or a refused one makes it count
// afresh. The test asks the question in each state, so that a count gone
// stale shows.
TEST(ViewObjects, ThisMachinesOwnObjectsAreKnownThroughTheirLivesAndRestores) {
    BattleFixture b;
    // The view is asked anew each time: a restore brings the battle back
    // elsewhere.
    auto make = [&](bool local) {
        const grip g = b.view().NewAni(RES_ANIM, 304, 1, 0, true, true, 3, 5, 5, true, 9, 18);
        if (local) AObject<VRH_Ani>(g)->SetLocalOnly(true);
        return g;
    };
    ASSERT_FALSE(VRH_Ani::AnyLocalOnly()) << "the battle starts with none";
    const grip a = make(true);
    const grip c = make(true);
    EXPECT_TRUE(VRH_Ani::AnyLocalOnly());
    AObject<VRH_Ani>(a)->SetLocalOnly(false);
    AObject<VRH_Ani>(a)->SetLocalOnly(false);
    EXPECT_TRUE(VRH_Ani::AnyLocalOnly()) << "one is left";
    b.view().DeleteAni(c);
    EXPECT_FALSE(VRH_Ani::AnyLocalOnly()) << "unmarked once (twice asked) and ended";

    // Saved with a unit's group marker and restored after it went.
    const auto open = OpenCells(b);
    ASSERT_FALSE(open.empty());
    Unit* u = PlaceUnit(b, 5, b.world().PlayerSide(), open[0].first, open[0].second);
    u->SetSelectionMarker(true);
    ASSERT_TRUE(VRH_Ani::AnyLocalOnly());
    ASSERT_TRUE(b.Save(3));
    u->SetSelectionMarker(false);
    b.Step(3);
    ASSERT_FALSE(VRH_Ani::AnyLocalOnly()) << "the marker ended";
    b.Restore(3);
    EXPECT_TRUE(VRH_Ani::AnyLocalOnly()) << "the restored marker";
    ViewPort& v = b.view();

    // The table full of the battle's objects and the marker: room is made
    // from the marker; with the marker gone there is none.
    auto freeSlots = [&] {
        int32 n = VIEW_ANIMS_MAX - 1 - v.HighestSlot();
        for (int32 i = 0; i <= v.HighestSlot(); ++i) n += v.Slot(i) == 0;
        return n;
    };
    for (int32 n = freeSlots(); n > 0; --n) ASSERT_NE(make(false), 0);
    ASSERT_EQ(freeSlots(), 0);
    EXPECT_TRUE(v.HasRoom()) << "the marker's slot";
    ASSERT_NE(make(false), 0);
    EXPECT_FALSE(v.HasRoom());
}

// The units cycle in serial order, round and round, as many a frame as the
// budget allows; the budget follows the frames the battle counted in its
// last second of 20 ticks, down to a quarter of the units in a slow one, and
// never to nothing while units exist. How fast the platform's clock runs
// decides nothing: which units move follows from the battle alone.
TEST(ViewObjects, UnitsCycleInTurnWithinTheirBudget) {
    BattleOptions o{kOpenField, {"-NOFOG"}};
    o.computerPlays = false;
    BattleFixture b(o);
    ViewPort& v = b.view();
    World& w = b.world();
    std::vector<Unit*> units;
    // On dry ground south of the river (a walker on the water would drown).
    for (int i = 0; i < 8; ++i) units.push_back(PlaceUnit(b, 5, 2, 4 + i, 24));
    // Slow frames of the platform, a tenth of a second each: a battle second
    // still has its 20 frames.
    for (int pass = 0; pass < 120; ++pass) {
        b.AdvanceClockTo(b.ClockNanos() + 100000000);
        b.Step();
    }
    EXPECT_EQ(v.UnitBudget(), int32(units.size())) << "every unit, whatever the platform's pace";
    // Slow battle seconds, five frames counted in each (the count is set
    // before every pass; away from a second's first tick, where it is taken
    // anew, at the end).
    auto slowPass = [&] {
        w.Record().framesLastSecond = 5;
        b.Step();
    };
    for (int pass = 0; pass < 120; ++pass) slowPass();
    while (b.Tick() % 20 < 3 || b.Tick() % 20 > 14) slowPass();
    EXPECT_EQ(v.UnitBudget(), 2) << "a quarter of the units";
    // In one frame two units cycle, the next two in serial order after the last.
    const uint32 last = v.LastCycledSerial();
    slowPass();
    std::vector<int32> cycled;
    for (Unit* u : units)
        if (u->LastCycledTick() == b.Tick()) cycled.push_back(u->serialNum);
    ASSERT_EQ(cycled.size(), 2u);
    std::vector<int32> serials;
    for (Unit* u : units) serials.push_back(u->serialNum);
    std::sort(serials.begin(), serials.end());
    // The two after the last, wrapping round.
    const size_t at = size_t(std::upper_bound(serials.begin(), serials.end(), int32(last)) - serials.begin());
    std::vector<int32> want = {serials[at % serials.size()], serials[(at + 1) % serials.size()]};
    std::sort(want.begin(), want.end());
    std::sort(cycled.begin(), cycled.end());
    EXPECT_EQ(cycled, want);

    // Fast frames: every unit, every frame.
    b.Step(200);
    EXPECT_EQ(v.UnitBudget(), int32(units.size()));
    for (Unit* u : units) EXPECT_EQ(u->LastCycledTick(), b.Tick());

    // With the units gone the budget runs down; a unit that comes back still
    // moves on at once.
    for (Unit* u : units) b.world().Units().FreeUnit(u->OwnGrip());
    b.Step(120);
    EXPECT_EQ(v.UnitBudget(), 0);
    Unit* lone = PlaceUnit(b, 5, 2, 6, 22);
    b.Step();
    EXPECT_EQ(lone->LastCycledTick(), b.Tick());
}

// Now and then the status box looks at the marked tile: a unit standing
// there that the box already shows is no reason to draw it again (the box
// keeps the unit's serial).
TEST(ViewStatusBox, AUnitOnTheMarkedTileThatTheBoxShowsIsNotRedrawn) {
    BattleOptions o{kOpenField, {"-NOFOG"}};
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(2);
    World& w = b.world();
    const auto open = OpenCells(b);
    ASSERT_FALSE(open.empty());
    const auto [x, y] = open[0];
    b.view().SelectTile(x, y, false);
    ASSERT_EQ(b.view().SelectionKind(), SEL_TERRAIN);
    Unit* u = AObject<Unit>(w.Units().CreateUnit(5, 2, x, y, 0, UA_GUARD));
    ASSERT_EQ(u->TileX(), x);
    w.DrawStatusBox();
    ASSERT_EQ(w.StatusSubject(), u->serialNum) << "the box shows the unit on the tile";
    // A mark in the box that a redraw would paint over.
    uint8& mark = w.CanvasPixels()[size_t(310) * WORLD_CANVAS_W + 5];
    mark = uint8(mark + 1);
    const uint8 marked = mark;
    b.Step(60);
    EXPECT_EQ(w.CanvasPixels()[size_t(310) * WORLD_CANVAS_W + 5], marked);
    EXPECT_EQ(w.StatusSubject(), u->serialNum);
}
