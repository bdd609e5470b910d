// A battle played to its end by the player's own hands (scenario 9118, the
// proving field): keys, clicks on the map and on the panel's buttons, typed
// codes. One battle summons acolytes at the portal, transforms them at the
// barracks and sends them against the enemy's structures until the victory
// panel comes, then the assessment and the story line's next cinematic;
// another disbands every unit of the player's side and meets the defeat
// panel and the death screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ASSESS.HPP"
#include "DEATH.HPP"
#include "MAPSBASE.HPP"
#include "PANEL.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "VICTORY.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "TEXT.HPP"
#include "WORLD.HPP"
#include "battle_fixture.hpp"
#include "ui_fixture.hpp"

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

// A click in the middle of the victory and defeat panel's Done button.
void ClickDone(BattleFixture& b) {
    VictoryDefeat* panel = FrontPopup<VictoryDefeat>();
    ASSERT_TRUE(panel);
    VRH_Button* done = AFindObject<VRH_Button>(panel->DoneButton());
    ASSERT_TRUE(done);
    const TClipRect& r = done->Scrim().clipArea;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

}  // namespace

TEST(BattleEnd, SummonedAcolytesTransformedAndSentAgainstTheEnemyWinTheBattle) {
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
            SelectUnit(b, u);
            PressKey(b, SDL_SCANCODE_M);
            ClickMapCell(b, beside[i].first, beside[i].second);
            there = StepUntil(b, 300, [&] { return u->TileX() == beside[i].first && u->TileY() == beside[i].second; });
        }
        ASSERT_TRUE(there)
            << "acolyte " << i << " at " << u->TileX() << "," << u->TileY() << " to " << beside[i].first << ","
            << beside[i].second << " order " << int(u->primaryAction) << " " << u->targetX << "," << u->targetY
            << " step " << int(u->currentAction) << " posture " << int(u->posture);
        b.Step(5);
        SelectUnit(b, u);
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
        SelectUnit(b, army[i]);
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
    // themselves) until the victory panel.
    ASSERT_TRUE(StepUntil(b, 30000, [&] { return BattleOutcome() != -1; }))
        << "side 4 still holds " << b.map().SideList(4).Count() << " structures";
    EXPECT_EQ(BattleOutcome(), 1);
    EXPECT_EQ(gGlobals.lastBattleWon, 1);
    const AppState stats = *CurrentAppState();
    b.Step(2);
    PersonShot("victory_panel");

    // Done on the panel: the assessment of the story's first stage.
    ClickDone(b);
    ASSERT_TRUE(StepUntil(b, 20, [] { return VRH_RoomMgr::CurrentRoom() == ROOM_ASSESS; }));
    Assess* room = AFindObject<Assess>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(gGlobals.level, 1) << "the stage is done";
    EXPECT_EQ(room->VictoryBonus(2), 100);
    EXPECT_EQ(room->Digit(1, 0, 3), ASSESS_DIGIT_BASE + stats.unitsFielded[2] % 10);
    EXPECT_EQ(room->Digit(3, 0, 3), ASSESS_DIGIT_BASE + stats.unitsKilled[2] % 10);
    EXPECT_EQ(gGlobals.assessTotalA, room->Score());
    EXPECT_EQ(gGlobals.assessTotalB, 200);
    EXPECT_EQ(gGlobals.stageScores[0], room->Score());
    EXPECT_GT(room->Score(), 100) << "the victory bonus and the rest";
    // A click completes the table, the next goes on to the story line's next
    // cinematic.
    b.Step(70);
    PersonShot("assess_pens");
    ClickScreen(b, 160, 200);
    ASSERT_TRUE(StepUntil(b, 5, [&] { return room->Finished(); }));
    b.Step(2);
    PersonShot("assess_done");
    ClickScreen(b, 160, 200);
    ASSERT_TRUE(StepUntil(b, 5, [] { return VRH_RoomMgr::CurrentRoom() == ROOM_CINE; }));
    EXPECT_EQ(gGlobals.cinematicNumber, GetCinematicNumber(1, 1, 1));
}

TEST(BattleEnd, APlayerWhoDisbandsEveryUnitLosesTheBattle) {
    BattleFixture b(Proving());
    b.Step(5);
    std::vector<Unit*> army = SideUnits(b, 2);
    ASSERT_FALSE(army.empty());
    for (Unit* u : army) {
        SelectUnit(b, u);
        ClickPanelButton(b, 4);
        b.Step(2);
        EXPECT_EQ(u->primaryAction, UA_DISBAND);
    }
    ASSERT_TRUE(StepUntil(b, 2000, [&] { return BattleOutcome() != -1; }));
    EXPECT_EQ(BattleOutcome(), 0);
    EXPECT_EQ(gGlobals.lastBattleWon, 0);
    b.Step(2);
    PersonShot("defeat_panel");

    // Done: the death screen follows, its buttons drawn.
    ClickDone(b);
    ASSERT_TRUE(StepUntil(b, 20, [] { return VRH_RoomMgr::CurrentRoom() == ROOM_DEATH; }));
    Death* death = AFindObject<Death>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(death, nullptr);
    b.Step(70);
    PersonShot("death_screen");
    EXPECT_TRUE(death->Started());
    for (int i = 0; i < Death::kButtons; ++i) EXPECT_NE(death->ButtonGrip(i), 0) << i;
}

// The popup that opens when a link battle's turn exchange fails: its answers
// act on the battle. Play Computer (P) gives the peer's side to the
// computer, with the message line saying so, and the battle goes on; Quit
// Game (Q) ends the battle with the local side the winner, so that its
// victory panel comes; opened once the link was already down, its second
// button leads to the main menu.
TEST(BattleEnd, TheWorldEnderPopupsAnswersActOnTheBattle) {
    struct Row {
        const char* name;
        bool downAtOpen;
        SDL_Scancode key;
    };
    for (const Row& row : {Row{"play computer", false, SDL_SCANCODE_P}, Row{"quit game", false, SDL_SCANCODE_Q},
                           Row{"main menu", true, SDL_SCANCODE_Q}}) {
        SCOPED_TRACE(row.name);
        BattleFixture b;
        b.Step(2);
        World& w = b.world();
        const int32 peer = w.OtherSide();
        CurrentAppState()->sideControllers[peer] = 1;  // the remote node's side
        gGlobals.linkDown = row.downAtOpen ? 1 : 0;
        World::SetTurnExchangeForTest([](bool sending) { return sending; });
        b.Step();
        World::SetTurnExchangeForTest(nullptr);
        ASSERT_NE(FrontPopup<VRH_WorldEnderPopup>(), nullptr);
        PressKey(b, row.key);
        ASSERT_TRUE(StepUntil(b, 5, [] { return FrontPopup<VRH_WorldEnderPopup>() == nullptr; }));
        if (row.key == SDL_SCANCODE_P) {
            EXPECT_EQ(CurrentAppState()->sideControllers[peer], SIDE_COMPUTER);
            ASSERT_NE(w.MessageText(), nullptr);
            EXPECT_STREQ(w.MessageText(), SquibRes().GetSquib(1100, 115, false));
            b.Step(20);
            EXPECT_EQ(w.Record().winner, 0) << "the battle goes on";
            EXPECT_EQ(BattleOutcome(), -1);
        } else if (!row.downAtOpen) {
            EXPECT_EQ(w.Record().winner, w.PlayerSide());
            EXPECT_TRUE(StepUntil(b, 400, [] { return BattleOutcome() == 1; })) << "the victory panel";
        } else {
            b.Step();
            EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
        }
    }
}

