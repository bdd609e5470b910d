// Units in the running battle: made on the map in their sides' colours (a
// screenshot, looked at), selected by a click with the view's marker and with
// their own marker, given orders by a right click through the action pool,
// and saved and restored in a fresh process with the same units, fields and
// grip map.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "fresh_restore.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

Unit* Place(BattleFixture& b, int32 type, int32 side, int32 x, int32 y, uint8 order = UA_GUARD) {
    const grip g = b.world().Units().CreateUnit(type, side, x, y, 0, order);
    return g ? AObject<Unit>(g) : nullptr;
}

// The screen point at the middle of a map cell in view.
void CellPoint(BattleFixture& b, int32 x, int32 y, int32* sx, int32* sy) {
    const ViewPort& v = b.view();
    *sx = (x - v.OriginX() - 1) * TILE_W + TILE_W / 2;
    *sy = (y - v.OriginY() - 1) * TILE_H + TILE_H / 2;
}

// The unit's own pixels on the page: those within its sprite's area that
// change when it is hidden (its neighbours animate meanwhile).
std::vector<uint8> SpritePixels(BattleFixture& b, Unit& u) {
    const TClipRect area = u.Scrim().clipArea;
    const std::vector<uint8> with = b.Page();
    u.Hide();
    b.Step(1);
    const std::vector<uint8> without = b.Page();
    u.Show();
    b.Step(1);
    std::vector<uint8> out;
    for (size_t i = 0; i < with.size(); ++i) {
        const int32 x = int32(i % 320), y = int32(i / 320);
        const bool inside = x >= area.x1 && x < area.x2 && y >= area.y1 && y < area.y2;
        if (inside && with[i] != without[i]) out.push_back(with[i]);
    }
    return out;
}

int CountColours(const std::vector<uint8>& pixels, int lo, int hi) {
    int n = 0;
    for (uint8 c : pixels) n += c >= lo && c <= hi;
    return n;
}

std::string Hex(const std::vector<uint8>& bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8 c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// Everything that can be read of the battle's units: each side list in its
// order with each unit's grip, record and place, the grip map and the
// library's record, the serial table's units.
std::string Describe(World& w) {
    std::ostringstream s;
    UnitLib& lib = w.Units();
    for (int32 side = 0; side < 5; ++side) {
        s << "side " << side << ":";
        List& l = lib.SideList(side);
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) {
            const Unit* u = AFindObject<Unit>(grip(n->value));
            if (!u) {
                s << " missing g" << n->value;
                continue;
            }
            ByteWriter rec;
            u->WriteRecord(rec);
            s << "\n  g" << u->OwnGrip() << " at " << u->TileX() << "," << u->TileY() << " +" << u->PixelX() << ","
              << u->PixelY() << " layer " << u->Layer() << " anim " << u->Scrim().resNumber << " shown "
              << u->Shown() << " " << Hex(rec.data());
        }
        s << '\n';
    }
    ByteWriter libRecord;
    lib.WriteRecord(libRecord);
    s << "library " << Hex(libRecord.data()) << '\n';
    for (int32 i = 1; i < SERIALS_MAX; ++i) {
        const SerialEntry& e = w.GetSerials().table[i];
        if (e.kind == SERIAL_UNIT) s << "serial " << i << " g" << e.object << '\n';
    }
    return s.str();
}

}  // namespace

TEST(UnitsInBattle, TheyStandInTheirSidesColoursAndAreSelectedWithTheMarker) {
    ScratchDir dir;
    BattleOptions o;
    o.screenshot = dir.path() / "units.ppm";
    o.screenshotFrame = 150;
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(2);
    ASSERT_EQ(b.world().Units().TypeCount(), 38);
    const std::vector<std::pair<int32, int32>> open = OpenCells(b);
    ASSERT_GE(open.size(), 12u);
    // A row of creatures of the two player sides and the wild side, the
    // titan among them.
    struct Creature {
        int32 type, side;
    } row[] = {{1, 2}, {5, 2}, {27, 2}, {22, 2}, {8, 4}, {9, 4}, {29, 4}, {21, 0}, {17, 4}};
    std::vector<Unit*> placed;
    for (size_t i = 0; i < std::size(row); ++i) {
        const auto [x, y] = open[i * open.size() / std::size(row)];
        Unit* u = Place(b, row[i].type, row[i].side, x, y);
        ASSERT_NE(u, nullptr);
        placed.push_back(u);
    }
    b.Step(60);
    ASSERT_TRUE(fs::exists(o.screenshot));
    // VRH_KEEP_SCREENSHOT=path keeps the picture to look at.
    if (const char* keep = std::getenv("VRH_KEEP_SCREENSHOT"))
        fs::copy_file(o.screenshot, keep, fs::copy_options::overwrite_existing);
    for (Unit* u : placed) {
        SCOPED_TRACE(testing::Message() << "type " << int(u->type) << " side " << u->side);
        EXPECT_TRUE(u->Shown());
        // One of its own pictures (walking, standing guard, its stance).
        EXPECT_GE(u->Scrim().resNumber, u->animBase);
        EXPECT_LE(u->Scrim().resNumber, u->animBase + 44);
        // Side 2 shows colours 192..199, side 4 200..207, the wild side its
        // own (34..41).
        EXPECT_EQ(u->Scrim().remapTable, b.world().ColourTable(u->side));
        const std::vector<uint8> pixels = SpritePixels(b, *u);
        ASSERT_FALSE(pixels.empty());
        const int own = u->side == 2 ? CountColours(pixels, 192, 199)
                        : u->side == 4 ? CountColours(pixels, 200, 207)
                                       : CountColours(pixels, 34, 41);
        EXPECT_GT(own, 0);
        // The drawn side colours are all remapped away (the art's other
        // inks may reach 200..207 themselves).
        if (u->side != 2) { EXPECT_EQ(CountColours(pixels, 192, 199), 0); }
    }

    // A click on a unit selects it: the view's marker stands on it.
    Unit* chosen = placed[1];
    int32 sx = 0, sy = 0;
    CellPoint(b, chosen->TileX(), chosen->TileY(), &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click();
    EXPECT_EQ(b.view().SelectionKind(), SEL_UNIT);
    EXPECT_EQ(b.view().SelectionId(), chosen->serialNum);
    EXPECT_TRUE(chosen->Selected());
    EXPECT_EQ(b.view().MarkerX(), chosen->TileX());
    EXPECT_EQ(b.view().MarkerY(), chosen->TileY());

    // Its own marker: animation 9002 kept at its tile, drawn above it, ended
    // when it is turned off.
    chosen->SetSelectionMarker(true);
    const grip marker = chosen->selectionMarker;
    ASSERT_NE(marker, 0);
    VRH_Ani* m = AFindObject<VRH_Ani>(marker);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Scrim().resNumber, 9002);
    EXPECT_EQ(m->Layer(), LAYER_MARKS);
    EXPECT_TRUE(m->Keep());
    EXPECT_EQ(m->TileX(), chosen->TileX());
    chosen->SetSelectionMarker(true);
    EXPECT_EQ(chosen->selectionMarker, marker) << "asking for what it has changes nothing";
    chosen->SetSelectionMarker(false);
    EXPECT_EQ(chosen->selectionMarker, 0);
    b.Step(2);
    EXPECT_EQ(AFindObject<VRH_Ani>(marker), nullptr) << "the view let the ended marker go";

    // A freed unit leaves the view and the map.
    Unit* gone = placed[2];
    const grip g = gone->OwnGrip();
    const int32 gx = gone->TileX(), gy = gone->TileY();
    b.world().Units().FreeUnit(g);
    EXPECT_FALSE(b.view().IsRegistered(g));
    EXPECT_EQ(b.world().Units().GetUnitGripAt(gx, gy), 0);
    b.Step(1);
}

TEST(UnitsInBattle, ARightClickGivesTheSelectedUnitItsOrder) {
    BattleFixture b;
    b.Step(2);
    const std::vector<std::pair<int32, int32>> open = OpenCells(b);
    ASSERT_GE(open.size(), 10u);
    Unit* u = Place(b, 5, 2, open[0].first, open[0].second);
    Unit* enemy = Place(b, 8, 4, open[4].first, open[4].second);
    const auto [tx, ty] = open[8];
    b.Step(1);
    int32 sx = 0, sy = 0;
    CellPoint(b, u->TileX(), u->TileY(), &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click();
    ASSERT_EQ(b.view().SelectionId(), u->serialNum);

    // On open ground: MOVE TO, one tick after the click through the pool.
    CellPoint(b, tx, ty, &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click(true);
    b.Step(2);
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u->targetX, tx);
    EXPECT_EQ(u->targetY, ty);
    EXPECT_EQ(u->primaryTargetKind, TARGET_TILE);

    // On an enemy: ATTACK, the enemy the target.
    CellPoint(b, enemy->TileX(), enemy->TileY(), &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click(true);
    b.Step(2);
    EXPECT_EQ(u->primaryAction, UA_ATTACK);
    EXPECT_EQ(u->primaryTargetSerial, enemy->serialNum);

    // A unit of the other side is not the local player's to command.
    CellPoint(b, enemy->TileX(), enemy->TileY(), &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click();
    CellPoint(b, tx, ty, &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click(true);
    b.Step(2);
    EXPECT_EQ(enemy->primaryAction, UA_GUARD);
}

// The half of the test below that runs in a fresh process.
TEST(UnitsInBattleChild, RestoresTheUnits) {
    FreshRestore::Child([](BattleFixture& b) {
        FreshRestore::Report(Describe(b.world()), "units");
        FreshRestore::Report(HashLines(b, 20), "hashes");
    });
}

TEST(UnitsInBattle, ABattleWithUnitsRestoredInAFreshProcessHasTheSameUnits) {
    FreshRestore fresh;
    BattleFixture b(fresh.Options(BattleOptions()));
    b.Step(2);
    const std::vector<std::pair<int32, int32>> open = OpenCells(b);
    ASSERT_GE(open.size(), 10u);
    Unit* a = Place(b, 1, 2, open[0].first, open[0].second);
    Unit* enemy = Place(b, 9, 4, open[3].first, open[3].second);
    Unit* titan = Place(b, 17, 0, open[6].first, open[6].second);
    Unit* leader = Place(b, 21, 2, open[9].first, open[9].second);
    ASSERT_TRUE(a && enemy && titan && leader);
    Place(b, 5, 1, 3, 3)->SetAsleep(true);
    a->SetPrimaryAction(UA_ATTACK, enemy->TileX(), enemy->TileY());
    titan->SetFacing(6);
    enemy->SetPrimaryAction(UA_MOVE_TO, 20, 20);
    a->SetSelectionMarker(true);
    b.world().Units().SetSideRelation(3, 2, 1);
    b.Step(3);
    ASSERT_TRUE(fresh.Save(b));
    const std::string units = Describe(b.world());
    const std::string hashes = HashLines(b, 20);
    ASSERT_TRUE(fresh.RunChild("UnitsInBattleChild.RestoresTheUnits"));
    EXPECT_TRUE(SameLines(units, fresh.Reported("units")));
    EXPECT_TRUE(SameLines(hashes, fresh.Reported("hashes")));
}
