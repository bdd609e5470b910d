// The battle played with the mouse and the keyboard, driven by SDL input in
// the running game: clicks select, a band selects a group, the panel's keys
// arm command modes that a click turns into unit actions (or a refusal),
// Tab walks the player's units, the room's keys, and the typed codes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "MOUSEINT.HPP"
#include "ROOMSTUB.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

Unit* Place(BattleFixture& b, int32 type, int32 side, int32 x, int32 y) {
    const grip g = b.world().Units().CreateUnit(type, side, x, y, 0, UA_GUARD);
    return g ? AObject<Unit>(g) : nullptr;
}

void CellPoint(BattleFixture& b, int32 x, int32 y, int32* sx, int32* sy) {
    const ViewPort& v = b.view();
    *sx = (x - v.OriginX() - 1) * TILE_W + TILE_W / 2;
    *sy = (y - v.OriginY() - 1) * TILE_H + TILE_H / 2;
}

void ClickCell(BattleFixture& b, int32 x, int32 y, bool right = false) {
    int32 sx = 0, sy = 0;
    CellPoint(b, x, y, &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click(right);
}

void Press(BattleFixture& b, SDL_Scancode key) {
    b.KeyDown(key);
    b.Settle();
    b.KeyUp(key);
    b.Settle();
}

// Types text with Alt held (letters, space and '/').
void TypeWithAlt(BattleFixture& b, const std::string& text) {
    SDL_SetModState(KMOD_LALT);
    for (char c : text) {
        const SDL_Scancode k = c == ' '   ? SDL_SCANCODE_SPACE
                               : c == '/' ? SDL_SCANCODE_SLASH
                                          : SDL_Scancode(SDL_SCANCODE_A + (c - 'A'));
        Press(b, k);
    }
    SDL_SetModState(KMOD_NONE);
}

int32 PointerCel() { return AMouseInt() ? int32(AMouseInt()->GetCel()) : -1; }

}  // namespace

TEST(BattleCommands, KeysArmModesThatAClickIssuesThroughThePool) {
    BattleFixture b;
    b.Step(2);
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 12u);
    const int32 side = b.world().PlayerSide();
    Unit* u = Place(b, 5, side, open[0].first, open[0].second);
    ASSERT_NE(u, nullptr);
    b.Step(1);
    ClickCell(b, u->TileX(), u->TileY());
    ASSERT_EQ(b.view().SelectionId(), u->serialNum);

    // M arms MOVE TO (pointer cel 2); a click on a cell moves the unit
    // there one tick later.
    Press(b, SDL_SCANCODE_M);
    EXPECT_EQ(b.view().CommandMode(), UA_MOVE_TO);
    EXPECT_EQ(PointerCel(), 2);
    const auto [tx, ty] = open[8];
    ClickCell(b, tx, ty);
    b.Step(2);
    EXPECT_EQ(b.view().CommandMode(), 0);
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u->targetX, tx);
    EXPECT_EQ(u->targetY, ty);
    EXPECT_EQ(b.view().SelectionId(), u->serialNum) << "the subject stays selected";

    // G issues GUARD at once.
    Press(b, SDL_SCANCODE_G);
    b.Step(2);
    EXPECT_EQ(b.view().CommandMode(), 0);
    EXPECT_EQ(u->primaryAction, UA_GUARD);

    // ATTACK on the attacker itself is refused: pointer cel 8 for 10 ticks,
    // message 135, nothing issued.
    Press(b, SDL_SCANCODE_A);
    EXPECT_EQ(b.view().CommandMode(), UA_ATTACK);
    ClickCell(b, u->TileX(), u->TileY());
    EXPECT_EQ(PointerCel(), 8);
    ASSERT_NE(b.world().MessageText(), nullptr);
    b.Step(12);
    EXPECT_NE(PointerCel(), 8) << "the refusal pointer runs out";
    EXPECT_EQ(u->primaryAction, UA_GUARD);

    // A right click cancels an armed mode; Esc ends a mode without a menu.
    StandInResetForTest();
    Press(b, SDL_SCANCODE_M);
    Press(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(b.view().CommandMode(), 0);
    EXPECT_STREQ(StandInLastMenuForTest(), "");
    Press(b, SDL_SCANCODE_M);
    ClickCell(b, tx, ty, true);
    EXPECT_EQ(b.view().CommandMode(), 0);

    // A unit of the other side: its panel buttons are off, and a command
    // asked for all the same is refused.
    Unit* enemy = Place(b, 8, b.world().OtherSide(), open[4].first, open[4].second);
    b.Step(1);
    ClickCell(b, enemy->TileX(), enemy->TileY());
    Press(b, SDL_SCANCODE_M);
    EXPECT_EQ(b.view().CommandMode(), 0);
    EXPECT_EQ(b.view().SetCommandMode(UA_MOVE_TO), 0);
    EXPECT_EQ(b.view().CommandMode(), 0);
    EXPECT_EQ(PointerCel(), 8);
}

TEST(BattleCommands, ABandSelectsAGroupAndOneUnitAlone) {
    BattleFixture b;
    b.Step(2);
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 12u);
    const int32 side = b.world().PlayerSide();
    Unit* a = Place(b, 5, side, open[0].first, open[0].second);
    Unit* c = Place(b, 5, side, open[1].first, open[1].second);
    Unit* far = Place(b, 5, side, open.back().first, open.back().second);
    ASSERT_TRUE(a && c && far);
    b.Step(2);
    auto band = [&](int32 x1, int32 y1, int32 x2, int32 y2) {
        int32 sx1, sy1, sx2, sy2;
        CellPoint(b, x1, y1, &sx1, &sy1);
        CellPoint(b, x2, y2, &sx2, &sy2);
        b.MouseTo(sx1 - TILE_W / 2 + 1, sy1 - TILE_H / 2 + 1);
        b.MouseButton(true);
        b.Settle();
        b.MouseTo(sx2 + TILE_W / 2 - 1, sy2 + TILE_H / 2 - 1);
        b.MouseButton(false);
        b.Settle();
    };
    band(a->TileX(), a->TileY(), c->TileX(), c->TileY());
    EXPECT_EQ(b.view().GroupCount(), 2);
    EXPECT_NE(a->selectionMarker, 0);
    EXPECT_NE(c->selectionMarker, 0);
    EXPECT_EQ(far->selectionMarker, 0);
    EXPECT_FALSE(b.view().BandActive());

    // A right click sends the whole group.
    const auto [tx, ty] = open[open.size() / 2];
    ClickCell(b, tx, ty, true);
    b.Step(2);
    EXPECT_EQ(a->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(c->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(far->primaryAction, UA_GUARD);

    // A band round one unit selects it alone and leaves no group.
    band(far->TileX(), far->TileY(), far->TileX(), far->TileY());
    EXPECT_EQ(b.view().GroupCount(), 0);
    EXPECT_EQ(a->selectionMarker, 0);
    EXPECT_EQ(b.view().SelectionId(), far->serialNum);

    // Tab: the unit after the selected one in the side's list, wrapping.
    std::vector<int32> seen;
    for (int i = 0; i < 8; ++i) {
        Press(b, SDL_SCANCODE_TAB);
        ASSERT_EQ(b.view().SelectionKind(), SEL_UNIT);
        seen.push_back(b.view().SelectionId());
    }
    const int n = b.world().Units().SideCount(side);
    ASSERT_GE(n, 3);
    for (size_t i = 0; i + n < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i + n]) << "the walk wraps";
    EXPECT_NE(seen[0], seen[1]);
}

// Key-down messages and what each does.
TEST(BattleKeys, TheTableOfKeys) {
    BattleFixture b;
    b.Step(2);
    ViewPort& v = b.view();
    v.SetOrigin(8, 10, false);
    b.Step(2);
    struct Case {
        SDL_Scancode key;
        const char* menu;  // the stand-in asked for ("" none)
        int32 dx, dy;      // the scroll asked for
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, "OptionMenu", 0, 0}, {SDL_SCANCODE_F2, "SaveMenu save", 0, 0},
        {SDL_SCANCODE_F3, "SaveMenu restore", 0, 0}, {SDL_SCANCODE_UP, "", 0, -1},
        {SDL_SCANCODE_LEFT, "", -1, 0}, {SDL_SCANCODE_RIGHT, "", 1, 0},
        {SDL_SCANCODE_DOWN, "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scan code " << int(c.key));
        StandInResetForTest();
        b.Step(20);
        const int32 x = v.OriginX(), y = v.OriginY();
        b.KeyDown(c.key);
        b.Settle();
        EXPECT_STREQ(StandInLastMenuForTest(), c.menu);
        if (c.dx || c.dy) {
            EXPECT_EQ(v.ScrollTargetX() == VIEW_NO_TARGET ? v.OriginX() : v.ScrollTargetX(), x + c.dx);
            EXPECT_EQ(v.ScrollTargetY() == VIEW_NO_TARGET ? v.OriginY() : v.ScrollTargetY(), y + c.dy);
        }
        b.KeyUp(c.key);
        b.Settle();
    }

    // '/' arms the question pick; a right press ends it.
    Press(b, SDL_SCANCODE_SLASH);
    EXPECT_EQ(v.CommandMode(), UA_QUESTION);
    EXPECT_EQ(PointerCel(), 6);
    b.MouseTo(100, 100);
    b.Click(true);
    EXPECT_EQ(v.CommandMode(), 0);

    // While the end timer runs keys do nothing.
    b.world().Record().endTimer = b.Tick() + 1000;
    StandInResetForTest();
    for (SDL_Scancode k : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F2, SDL_SCANCODE_SLASH}) Press(b, k);
    EXPECT_STREQ(StandInLastMenuForTest(), "");
    EXPECT_EQ(v.CommandMode(), 0);
    b.world().Record().endTimer = 0;
}

TEST(BattleKeys, TypedCodesMatchTheEndOfTheWindow) {
    TypedCodeWindowResetForTest();
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    w.AdjustManaLevel(2, -300);
    w.AdjustManaLevel(4, -300);

    // Without Alt: nothing.
    for (SDL_Scancode k : {SDL_SCANCODE_T, SDL_SCANCODE_W, SDL_SCANCODE_I, SDL_SCANCODE_R, SDL_SCANCODE_L})
        Press(b, k);
    EXPECT_EQ(w.GetManaLevel(2), 0);
    // With Alt, after other keys: matched by its end.
    TypeWithAlt(b, "XYZTWIRL");
    EXPECT_EQ(w.GetManaLevel(2), 300);
    EXPECT_EQ(w.GetManaLevel(4), 300);
    EXPECT_EQ(std::string(TypedCodeWindow()), "XYZTWIRL");

    // '/' is stored as '?': the fog code.
    int32 fogged = 0;
    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x) fogged += b.view().IsFogged(x, y);
    TypeWithAlt(b, "RYE/ SOME RYE/");
    int32 after = 0;
    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x) after += b.view().IsFogged(x, y);
    EXPECT_EQ(after, 0) << fogged << " fogged cells before; typed " << TypedCodeWindow();

    // A code begun in one battle ends in the next.
    TypeWithAlt(b, "TWI");
    b.Leave();
    b.Enter(9110, GM_NONE);
    b.Step(3);
    b.world().AdjustManaLevel(2, -300);
    TypeWithAlt(b, "RL");
    EXPECT_EQ(b.world().GetManaLevel(2), 300);

    // In a link game the codes that would change one machine only are
    // inert: mana, fog, research, the summoned pairs.
    b.Leave();
    b.Enter(9110, GM_LINK);
    b.Step(3);
    b.world().AdjustManaLevel(2, -300);
    TypeWithAlt(b, "TWIRL");
    EXPECT_EQ(b.world().GetManaLevel(2), 0);
    const int before = b.world().Units().SideCount(2) + b.world().Units().SideCount(4);
    TypeWithAlt(b, "PUMPKIN");
    b.Step(3);
    EXPECT_EQ(b.world().Units().SideCount(2) + b.world().Units().SideCount(4), before);
    TypedCodeWindowResetForTest();
}
