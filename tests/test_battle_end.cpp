// A battle played to its end by the player's own hands (scenario 9118, the
// proving field): keys, clicks on the map and on the panel's buttons, typed
// codes. One battle summons acolytes at the portal, transforms them at the
// barracks and sends them against the enemy's structures until the victory
// screen comes; another disbands every unit of the player's side and meets
// the defeat screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "MAPSBASE.HPP"
#include "PANEL.HPP"
#include "ROOMSTUB.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "VRHGUY.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

BattleOptions Proving() {
    BattleOptions o;
    o.scenario = 9118;
    // The player's own commands decide these battles: the enemy stands and
    // fights back but makes no plans.
    o.computerPlays = false;
    return o;
}

// The middle of a panel button (1..7: MOVE TO, ATTACK, GUARD, DISBAND,
// SKILL, TRANSFORM or summon, DROP) and of a command button (1..5).
void ClickPanelButton(BattleFixture& b, int32 i) {
    VRH_Button* button = AFindObject<VRH_Button>(b.world().Record().commandButtons[i - 1]);
    ASSERT_TRUE(button);
    const TClipRect& r = button->Scrim().clipArea;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}
void ClickChoiceButton(BattleFixture& b, int32 j) {
    VRH_Button* button = AFindObject<VRH_Button>(b.world().Record().choiceButtons[j - 1]);
    ASSERT_TRUE(button);
    const TClipRect& r = button->Scrim().clipArea;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

std::vector<Unit*> SideUnits(BattleFixture& b, int32 side) {
    std::vector<Unit*> out;
    List& l = b.world().Units().SideList(side);
    for (ListNode* n = l.FirstNode(); n; n = l.NextNode())
        if (Unit* u = AFindObject<Unit>(grip(n->value))) out.push_back(u);
    return out;
}

template <typename F>
bool StepUntil(BattleFixture& b, int n, F done) {
    for (int i = 0; i < n && !done(); ++i) b.Step();
    return done();
}

// Selects the unit with a click on it; where the pictures of neighbours
// overlap, Tab goes on to the next unit until it is the one.
void Select(BattleFixture& b, Unit* u) {
    ClickMapCell(b, u->TileX(), u->TileY());
    for (int i = 0; i < 12 && b.view().SelectionId() != u->serialNum; ++i) PressKey(b, SDL_SCANCODE_TAB);
    EXPECT_EQ(b.view().SelectionId(), u->serialNum);
}

}  // namespace

TEST(BattleEnd, SummonedAcolytesTransformedAndSentAgainstTheEnemyWinTheBattle) {
    StandInResetForTest();
    BattleFixture b(Proving());
    b.Step(5);
    World& w = b.world();
    const int32 side = w.PlayerSide();
    ASSERT_EQ(side, 2);

    // Mana for the summons, then three acolytes at the portal.
    TypeCode(b, "TWIRL");
    EXPECT_EQ(w.GetManaLevel(2), 300);
    MapSpace* portal = b.map().FindSpaceByFunc(SF_PORTAL, 2);
    ASSERT_TRUE(portal);
    const int before = w.Units().SideCount(2);
    for (int i = 0; i < 3; ++i) {
        // A cell of the portal that no unit stands on (a summoned one stays
        // where it came out).
        int32 px = -1, py = -1;
        for (uint32 k = 0; k < portal->CellCount() && px < 0; ++k)
            if (!w.Units().GetUnitAt(portal->Cell(k).x, portal->Cell(k).y)) px = portal->Cell(k).x, py = portal->Cell(k).y;
        ASSERT_GE(px, 0);
        ClickMapCell(b, px, py);
        ASSERT_EQ(b.view().SelectionKind(), SEL_STRUCTURE);
        ClickPanelButton(b, 6);
        b.Step(3);
    }
    EXPECT_EQ(w.Units().SideCount(2), before + 3);

    // Each acolyte walks to the barracks and becomes a swordsman there.
    MapSpace* barracks = b.map().FindSpaceByFunc(SF_BARRACKS, 2);
    ASSERT_TRUE(barracks);
    std::vector<std::pair<int32, int32>> beside;
    for (int32 y = barracks->y - 1; y <= barracks->y + 2; ++y)
        for (int32 x = barracks->x - 1; x <= barracks->x + 2; ++x)
            if (OnMap(x, y) && !b.map().GetSpace(x, y) && b.map().GetTerrainType(x, y) != 15) beside.push_back({x, y});
    // Those nearest the barracks go first, out of the way of the others.
    std::vector<Unit*> army = SideUnits(b, 2);
    ASSERT_LE(army.size(), beside.size());
    std::stable_sort(army.begin(), army.end(), [&](Unit* a, Unit* c) {
        return a->DistanceTo(barracks->x, barracks->y) < c->DistanceTo(barracks->x, barracks->y);
    });
    std::stable_sort(beside.begin(), beside.end(), [&](const auto& a, const auto& c) {
        return std::max(std::abs(a.first - portal->x), std::abs(a.second - portal->y)) >
               std::max(std::abs(c.first - portal->x), std::abs(c.second - portal->y));
    });
    for (size_t i = 0; i < army.size(); ++i) {
        Unit* u = army[i];
        // (A player whose unit got stuck behind another tells it again.)
        bool there = false;
        for (int tries = 0; tries < 4 && !there; ++tries) {
            Select(b, u);
            PressKey(b, SDL_SCANCODE_M);
            ClickMapCell(b, beside[i].first, beside[i].second);
            there = StepUntil(b, 300, [&] { return u->TileX() == beside[i].first && u->TileY() == beside[i].second; });
        }
        ASSERT_TRUE(there)
            << "acolyte " << i << " at " << u->TileX() << "," << u->TileY() << " to " << beside[i].first << ","
            << beside[i].second << " order " << int(u->primaryAction) << " " << u->targetX << "," << u->targetY
            << " step " << int(u->currentAction) << " posture " << int(u->posture);
        b.Step(5);
        Select(b, u);
        ASSERT_EQ(u->adjacentProducer, SF_BARRACKS);
        PressKey(b, SDL_SCANCODE_T);
        ASSERT_EQ(w.PanelMode(), 2);
        ClickChoiceButton(b, 2);
        ASSERT_TRUE(StepUntil(b, 30000, [&] { return u->type == 27; })) << "acolyte " << i;
    }

    // Every swordsman is sent against an enemy structure, in sight once the
    // fog is lifted with its code.
    TypeCode(b, "RYE/ SOME RYE/");
    std::vector<MapSpace*> targets;
    List& theirs = b.map().SideList(4);
    for (ListNode* n = theirs.FirstNode(); n; n = theirs.NextNode())
        if (MapSpace* s = AFindObject<MapSpace>(grip(n->value)); s && s->maxHitPoints > 0) targets.push_back(s);
    ASSERT_FALSE(targets.empty());
    for (size_t i = 0; i < army.size(); ++i) {
        Select(b, army[i]);
        PressKey(b, SDL_SCANCODE_A);
        MapSpace* t = targets[i % targets.size()];
        ClickMapCell(b, t->x, t->y);
        b.Step(2);
        EXPECT_EQ(army[i]->primaryAction, UA_ATTACK);
    }
    // The first blows land within a few hundred ticks.
    auto damaged = [&] {
        for (MapSpace* t : targets)
            if (t->hitPoints < t->maxHitPoints) return true;
        return false;
    };
    ASSERT_TRUE(StepUntil(b, 1500, damaged)) << "no blow has landed";
    // The fight goes on (the swordsmen turn to the next structure by
    // themselves) until the victory screen.
    ASSERT_TRUE(StepUntil(b, 30000, [&] { return StandInVictoryResultForTest() != -1; }))
        << "side 4 still holds " << b.map().SideList(4).Count() << " structures";
    EXPECT_EQ(StandInVictoryResultForTest(), 1);
    EXPECT_EQ(gGlobals.lastBattleWon, 1);
}

TEST(BattleEnd, APlayerWhoDisbandsEveryUnitLosesTheBattle) {
    StandInResetForTest();
    BattleFixture b(Proving());
    b.Step(5);
    std::vector<Unit*> army = SideUnits(b, 2);
    ASSERT_FALSE(army.empty());
    for (Unit* u : army) {
        Select(b, u);
        ClickPanelButton(b, 4);
        b.Step(2);
        EXPECT_EQ(u->primaryAction, UA_DISBAND);
    }
    ASSERT_TRUE(StepUntil(b, 2000, [&] { return StandInVictoryResultForTest() != -1; }));
    EXPECT_EQ(StandInVictoryResultForTest(), 0);
    EXPECT_EQ(gGlobals.lastBattleWon, 0);

    // The main menu that follows tells the outcome under its number (the
    // rows beneath it, where the pointer stands, are not looked at).
    auto outcomeLine = [&] {
        const std::vector<uint8> page = b.Page();
        int lit = 0;
        for (size_t i = 190 * 320; i < 198 * 320; ++i) lit += page[i] != 0;
        return lit;
    };
    ASSERT_TRUE(StepUntil(b, 200, [] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }));
    b.Step(80);
    EXPECT_GT(outcomeLine(), 0) << "no outcome under the room's number";
}
