// The battle played with the mouse and the keyboard, driven by SDL input in
// the running game: clicks select, a band selects a group, the panel's keys
// arm command modes that a click turns into unit actions (or a refusal),
// Tab walks the player's units, the room's keys, and the typed codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "APIGRAPH.HPP"
#include "CONTEXT.HPP"
#include "ENCYCLO.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MOUSEINT.HPP"
#include "MSGLINE.HPP"
#include "RESOURCE.HPP"
#include "TUTORIAL.HPP"
#include "OPTMENU.HPP"
#include "PANEL.HPP"
#include "SAVEMENU.HPP"
#include "SAVEMGR.HPP"
#include "TEXT.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "video_linux.hpp"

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

// A band dragged with the mouse over the cells (x1, y1) and (x2, y2): from
// just inside the upper left corner of the rectangle round both to just
// inside its lower right one.
void DragBand(BattleFixture& b, int32 x1, int32 y1, int32 x2, int32 y2) {
    int32 sx1, sy1, sx2, sy2;
    CellPoint(b, x1, y1, &sx1, &sy1);
    CellPoint(b, x2, y2, &sx2, &sy2);
    b.MouseTo(std::min(sx1, sx2) - TILE_W / 2 + 1, std::min(sy1, sy2) - TILE_H / 2 + 1);
    b.MouseButton(true);
    b.Settle();
    b.MouseTo(std::max(sx1, sx2) + TILE_W / 2 - 1, std::max(sy1, sy2) + TILE_H / 2 - 1);
    b.MouseButton(false);
    b.Settle();
}

void ClickCell(BattleFixture& b, int32 x, int32 y, bool right = false) {
    int32 sx = 0, sy = 0;
    CellPoint(b, x, y, &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click(right);
}

// What a key opened: the save screen in its mode or the option panel (closed
// again here), or the last stand-in menu asked for ("" none).
std::string Opened() {
    const grip front = gContextMgr->Contexts().Count() ? grip(gContextMgr->Contexts().GetValue(1)) : 0;
    if (OptionMenu* panel = AFindObject<OptionMenu>(front)) {
        panel->Cleanup();
        return "OptionMenu";
    }
    if (SaveMenu* screen = AFindObject<SaveMenu>(front)) {
        const bool restoring = screen->Mode() == SAVE_MENU_RESTORE;
        screen->Cleanup();
        return restoring ? "SaveMenu restore" : "SaveMenu save";
    }
    if (Tutorial* page = AFindObject<Tutorial>(front)) {
        page->Cleanup();
        return "Tutorial";
    }
    return "";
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

// The mouse moved over the game's window to the window pixel that shows game
// pixel (x, y) (the window opens at 960 x 600: three window columns and one
// and a half rows a game pixel; y even), as the window system reports it.
void MoveInWindow(BattleFixture& b, int32 x, int32 y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(VideoGetState().window);
    e.motion.x = x * 3 + 1;
    e.motion.y = y * 3 / 2;
    SDL_PushEvent(&e);
    b.Settle();
}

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
    Press(b, SDL_SCANCODE_M);
    Press(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(b.view().CommandMode(), 0);
    EXPECT_EQ(Opened(), "");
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
    DragBand(b, a->TileX(), a->TileY(), c->TileX(), c->TileY());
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
    DragBand(b, far->TileX(), far->TileY(), far->TileX(), far->TileY());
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

// A click on one unit of a group selects that unit alone, and the panel
// says so: its portrait and its name, the buttons a single unit has (the
// group's portrait and buttons are gone).
TEST(BattleCommands, AClickOnOneUnitOfAGroupShowsThatUnitOnThePanel) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 2u);
    // Two units apart enough that a click on one is on its picture alone (a
    // unit's picture reaches up into the cell above it).
    const auto far = std::find_if(open.begin() + 1, open.end(), [&](const std::pair<int32, int32>& p) {
        return std::abs(p.second - open[0].second) >= 2 && std::abs(p.first - open[0].first) <= 3;
    });
    ASSERT_NE(far, open.end());
    Unit* a = Place(b, 5, w.PlayerSide(), open[0].first, open[0].second);
    Unit* c = Place(b, 5, w.PlayerSide(), far->first, far->second);
    ASSERT_TRUE(a && c);
    ASSERT_FALSE(a->Scrim().screenRect.Intersect(c->Scrim().screenRect));
    b.Step(2);
    VRH_Button* portrait = AFindObject<VRH_Button>(w.Record().viewButton);
    VRH_Button* disband = AFindObject<VRH_Button>(w.Record().commandButtons[3]);
    ASSERT_TRUE(portrait && disband);
    auto bandBoth = [&] {
        DragBand(b, a->TileX(), a->TileY(), c->TileX(), c->TileY());
        ASSERT_EQ(b.view().GroupCount(), 2);
        ASSERT_EQ(portrait->Image(BUTTON_FALSE).number, PANEL_GROUP);
        ASSERT_EQ(disband->State(), BUTTON_DISABLED) << "a group has no DISBAND";
    };
    // Either unit of the group: the one the marker stands on (the group's
    // first) and the other.
    for (Unit* u : {a, c}) {
        SCOPED_TRACE(testing::Message() << "unit " << u->serialNum);
        bandBoth();
        ClickCell(b, u->TileX(), u->TileY());
        EXPECT_EQ(b.view().GroupCount(), 0);
        EXPECT_EQ(b.view().SelectionId(), u->serialNum);
        EXPECT_EQ(w.StatusSubject(), u->serialNum);
        EXPECT_NE(portrait->Image(BUTTON_FALSE).number, PANEL_GROUP);
        EXPECT_NE(disband->State(), BUTTON_DISABLED);
        EXPECT_FALSE(u->InGroup());
    }
}

// A unit of the group that leaves the battle leaves the group: its serial,
// given to an enemy later, is never ordered by the group's command; and the
// player's commands reach the local side's units only.
TEST(BattleCommands, AUnitThatLeavesTheBattleLeavesTheGroupAndItsSerialOrdersNobody) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 12u);
    const int32 side = w.PlayerSide();
    Unit* units[3] = {};
    for (int i = 0; i < 3; ++i) ASSERT_NE(units[i] = Place(b, 5, side, open[size_t(i)].first, open[size_t(i)].second), nullptr);
    b.Step(2);
    DragBand(b, open[0].first, open[0].second, open[2].first, open[2].second);
    ASSERT_EQ(b.view().GroupCount(), 3);

    const int32 gone = units[1]->serialNum;
    w.Units().FreeUnit(units[1]->OwnGrip());
    EXPECT_EQ(b.view().GroupCount(), 2);
    for (int32 i = 0; i < b.view().GroupCount(); ++i) EXPECT_NE(b.view().GroupSerial(i), gone);

    // The next unit made, an enemy, gets the number.
    w.Record().serials.next = gone;
    const int32 other = side == 2 ? 4 : 2;
    Unit* enemy = Place(b, 5, other, open[5].first, open[5].second);
    ASSERT_NE(enemy, nullptr);
    ASSERT_EQ(enemy->serialNum, gone);
    const auto [tx, ty] = open.back();
    ClickCell(b, tx, ty, true);
    b.Step(2);
    EXPECT_EQ(units[0]->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(units[2]->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(enemy->primaryAction, UA_GUARD) << "the enemy was not ordered";

    w.AddUnitAction(enemy->serialNum, UA_MOVE_TO, tx, ty, 0);
    EXPECT_EQ(w.CollectingPool().count[other], 0) << "a command for another side's unit is refused";
    w.AddUnitAction(units[0]->serialNum, UA_GUARD, tx, ty, 0);
    EXPECT_EQ(w.CollectingPool().count[side], 1);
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
        const char* menu;  // what the key opened ("" nothing)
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
        b.Step(20);
        const int32 x = v.OriginX(), y = v.OriginY();
        b.KeyDown(c.key);
        b.Settle();
        EXPECT_EQ(Opened(), c.menu);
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
    for (SDL_Scancode k : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_SLASH}) Press(b, k);
    EXPECT_EQ(Opened(), "");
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
    b.Enter(kOpenField, GM_NONE);
    b.Step(3);
    b.world().AdjustManaLevel(2, -300);
    TypeWithAlt(b, "RL");
    EXPECT_EQ(b.world().GetManaLevel(2), 300);

    // In a link game the codes that would change one machine only are
    // inert: mana, fog, research, the summoned pairs.
    b.Leave();
    b.Enter(kOpenField, GM_LINK);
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

// While a band is dragged its frame is drawn with four edge sprites that
// follow the pointer; the view heads the room's receivers to get the
// release; the release takes the sprites away.
// The first motion over the window puts the arrow where the mouse is, drawn
// there at once, and the click that follows selects what lies under it.
TEST(BattleSelection, TheFirstMotionDrawsTheArrowWhereTheMouseIs) {
    BattleOptions o;
    o.options = {"-NOFOG"};
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(2);
    MouseInt* m = AMouseInt();
    ASSERT_NE(m, nullptr);
    int32 w = 0, h = 0;
    SDL_GetWindowSize(VideoGetState().window, &w, &h);
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 600);
    // A unit well away from where the arrow stands.
    const Rectangle old = m->CursorRect();
    int32 cx = -1, cy = -1, sx = 0, sy = 0;
    for (const auto& [x, y] : OpenCells(b)) {
        CellPoint(b, x, y, &sx, &sy);
        sy &= ~1;
        if (std::abs(sx - old.x1) > 40 && std::abs(sy - old.y1) > 60) {
            cx = x;
            cy = y;
            break;
        }
    }
    ASSERT_GE(cx, 0);
    Unit* u = Place(b, 27, b.world().PlayerSide(), cx, cy);
    ASSERT_NE(u, nullptr);
    b.Step(2);
    const std::vector<uint8> before = b.Page();

    MoveInWindow(b, sx, sy);
    EXPECT_EQ(m->GetX(), sx);
    EXPECT_EQ(m->GetY(), sy);
    const Rectangle& r = m->CursorRect();
    EXPECT_EQ(r.x1, sx - m->HotX());
    EXPECT_EQ(r.y1, sy - m->HotY());
    // The arrow's opaque pixels are on the page there; where it stood the
    // page shows what lies under it again.
    const std::vector<uint8> page = b.Page();
    const int32 cw = m->CursorSize().x2 + 1, ch = m->CursorSize().y2 + 1;
    int32 shown = 0, mismatched = 0, left = 0;
    for (int32 y = 0; y < ch; ++y)
        for (int32 x = 0; x < cw; ++x) {
            const uint8 c = m->CursorImage()[y * cw + x];
            if (c == CEL_TRANSPARENT) continue;
            ++shown;
            mismatched += page[size_t(r.y1 + y) * 320 + size_t(r.x1 + x)] != c;
            left += page[size_t(old.y1 + y) * 320 + size_t(old.x1 + x)] == before[size_t(old.y1 + y) * 320 + size_t(old.x1 + x)];
        }
    EXPECT_GT(shown, 20);
    EXPECT_EQ(mismatched, 0) << "the arrow is drawn where the mouse is";
    EXPECT_LT(left, shown / 2) << "the arrow is gone from where it stood";

    b.Click();
    EXPECT_EQ(b.view().SelectionKind(), SEL_UNIT);
    EXPECT_EQ(b.view().SelectionId(), u->serialNum);
}

TEST(BattleSelection, TheBandsFrameFollowsThePointerWhileDragged) {
    BattleFixture b;
    b.Step(2);
    ViewPort& v = b.view();
    b.MouseTo(40, 60);
    b.MouseButton(true);
    b.Settle();
    ASSERT_TRUE(v.BandActive());
    b.MouseTo(130, 170);
    b.Step(2);
    const Context* room = AFindObject<Context>(b.world().OwnGrip());
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(grip(const_cast<Context*>(room)->Receivers().FirstNode()->value), v.OwnGrip());
    struct Edge {
        int32 x, y;  // where the edge starts
    } const edges[4] = {{40, 60}, {40, 170}, {40, 60}, {130, 60}};
    for (int32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "edge " << i);
        Guy* g = AFindObject<Guy>(v.BandSprite(i));
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(g->TestFlag(SCRIM_HIDDEN));
        EXPECT_EQ(g->Scrim().screenRect.x1, edges[i].x);
        EXPECT_EQ(g->Scrim().screenRect.y1, edges[i].y);
    }
    // The edges are on the page: the top row of the frame differs from the
    // page once the band is gone.
    const std::vector<uint8> dragged = b.Page();
    b.MouseTo(60, 90);
    b.Step(2);
    ASSERT_NE(AFindObject<Guy>(v.BandSprite(3)), nullptr);
    EXPECT_EQ(AFindObject<Guy>(v.BandSprite(3))->Scrim().screenRect.x1, 60);
    // Dragged beyond the visible rectangle the frame stops at its edges.
    b.MouseTo(300, 390);
    b.Step(2);
    ASSERT_NE(AFindObject<Guy>(v.BandSprite(1)), nullptr);
    EXPECT_EQ(AFindObject<Guy>(v.BandSprite(1))->Scrim().screenRect.y1, VIEW_Y2);
    EXPECT_EQ(AFindObject<Guy>(v.BandSprite(3))->Scrim().screenRect.x1, VIEW_X2);
    b.MouseButton(false);
    b.Settle();
    EXPECT_FALSE(v.BandActive());
    for (int32 i = 0; i < 4; ++i) EXPECT_EQ(v.BandSprite(i), 0);
    b.Step(2);
    const std::vector<uint8> after = b.Page();
    int32 differs = 0;
    for (int32 x = 42; x < 128; ++x) differs += dragged[60 * 320 + x] != after[60 * 320 + x];
    EXPECT_GT(differs, 20) << "the top edge was drawn";
}

// The USE_ITEM pointer of an item used on a target shows the item's picture
// over the pointer's frame; after a refusal the composed pointer comes back.
TEST(BattleSelection, TheUseItemPointerShowsTheCarriedItem) {
    BattleFixture b;
    b.Step(2);
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 4u);
    Unit* u = Place(b, 5, b.world().PlayerSide(), open[0].first, open[0].second);
    ASSERT_NE(u, nullptr);
    b.Step(1);
    ClickCell(b, u->TileX(), u->TileY());
    ASSERT_EQ(b.view().SelectionId(), u->serialNum);
    MouseInt* m = AMouseInt();
    ASSERT_NE(m, nullptr);
    m->SetCursor(RES_ANIM, 9000, 5, 256);
    const std::vector<uint8> frameOnly(m->CursorImage(), m->CursorImage() + MOUSE_CURSOR_MAX);

    auto composed = [&](int32 item) {
        u->carriedItem = uint8(item);
        EXPECT_EQ(b.view().SetCommandMode(UA_USE_ITEM), 1);
        EXPECT_EQ(b.view().CommandMode(), UA_USE_ITEM);
        EXPECT_EQ(m->GetResType(), RES_CEL) << "item " << item;
        EXPECT_EQ(int32(m->GetResNumber()), b.view().CursorBufferNumber());
        std::vector<uint8> image(m->CursorImage(), m->CursorImage() + MOUSE_CURSOR_MAX);
        b.view().SetCommandMode(0);
        return image;
    };
    const std::vector<uint8> withSalve = composed(1), withOther = composed(2);
    EXPECT_NE(withSalve, frameOnly) << "the item is drawn over the frame";
    EXPECT_NE(withSalve, withOther) << "each item shows its own picture";

    // A refusal in the mode (an empty tile is no target for the item) shows
    // the refusal pointer for 10 ticks, then the item pointer again.
    u->carriedItem = 1;
    ASSERT_EQ(b.view().SetCommandMode(UA_USE_ITEM), 1);
    ClickCell(b, open[3].first, open[3].second);
    EXPECT_EQ(PointerCel(), 8);
    // A game saved while the refusal shows keeps the item pointer aside as
    // the view's own buffer, and restores.
    ASSERT_TRUE(b.Save(1));
    const uint16* v = gGlobals.saveVersion;
    ASSERT_EQ(gSaveMgr.Load(1, v[0], v[1], v[2]), SAVE_OK) << ObjectMgr::LastRestoreError();
    b.Restore(1);
    b.Step(12);
    EXPECT_EQ(m->GetResType(), RES_CEL);
    EXPECT_EQ(std::vector<uint8>(m->CursorImage(), m->CursorImage() + MOUSE_CURSOR_MAX), withSalve);
}

// Items 16 and 20 cost mana: without it, message 107 at the user's tile is
// the whole refusal (with the refusal pointer), in place of the refusal
// sound that any other refused target gives.
TEST(BattleSelection, AManaItemWithoutManaIsRefusedWithTheMessageAlone) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 4u);
    Unit* u = Place(b, 5, w.PlayerSide(), open[0].first, open[0].second);
    ASSERT_NE(u, nullptr);
    w.Record().nextManaTick = 1u << 30;
    w.AdjustManaLevel(u->side, 3 - w.GetManaLevel(u->side));
    b.Step(1);
    ClickCell(b, u->TileX(), u->TileY());
    ASSERT_EQ(b.view().SelectionId(), u->serialNum);
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    ASSERT_NE(app, nullptr);
    // The battle's sounds that play once, started since the pool was quiet.
    auto sounds = [&] {
        int n = 0;
        for (TSound& s : app->soundPool) n += s.LoopsWord() == 1;
        return n;
    };
    SquibRes texts;
    const std::string message = std::string(texts.GetSquib(1100, 107, true)).substr(0, BOX_MSG_TEXT);
    ASSERT_FALSE(message.empty());
    struct Case {
        int32 item;
        int sounds;
    } cases[] = {{1, 1}, {20, 0}, {16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item);
        u->DropItem();
        ASSERT_TRUE(u->AcquireItem(c.item));
        ASSERT_EQ(b.view().SetCommandMode(UA_USE_ITEM), 1);
        for (TSound& s : app->soundPool) s.Stop();
        ClickCell(b, open[3].first, open[3].second);
        EXPECT_EQ(PointerCel(), 8);
        EXPECT_EQ(sounds(), c.sounds);
        const char* shown = w.MessageText();
        EXPECT_EQ(shown && std::string(shown).find(message) != std::string::npos, c.sounds == 0) << (shown ? shown : "");
        b.Step(12);
    }
}

// The question pick opens the encyclopedia on the unit clicked, and closing
// it arms the interrupted command again.
TEST(BattleSelection, TheQuestionPickOpensTheEncyclopediaAndReturns) {
    BattleFixture b;
    b.Step(2);
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 2u);
    Unit* u = Place(b, 5, b.world().PlayerSide(), open[0].first, open[0].second);
    ASSERT_NE(u, nullptr);
    b.Step(1);
    ClickCell(b, u->TileX(), u->TileY());
    Press(b, SDL_SCANCODE_M);
    ASSERT_EQ(b.view().CommandMode(), UA_MOVE_TO);
    Press(b, SDL_SCANCODE_SLASH);
    ASSERT_EQ(b.view().CommandMode(), UA_QUESTION);
    int32 sx = 0, sy = 0;
    CellPoint(b, u->TileX(), u->TileY(), &sx, &sy);
    b.MouseTo(sx, sy);
    b.Click();
    Encyclopedia* e = FrontPopup<Encyclopedia>();
    ASSERT_NE(e, nullptr) << "the encyclopedia opens over the battle";
    EXPECT_EQ(e->Category(), ENCY_CRITTERS);
    EXPECT_EQ(e->Page(), Encyclopedia::CritterPageOfType(5));
    // The pause the popup takes clears the command; closing it arms the
    // interrupted one again.
    Press(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(FrontPopup<Encyclopedia>(), nullptr);
    EXPECT_EQ(b.view().CommandMode(), UA_MOVE_TO) << "the interrupted mode is armed again";
    EXPECT_EQ(PointerCel(), 2) << "the interrupted command's pointer is back";
}

// What the markers show: the mini-map's marker of a unit by its skill
// range, and the view's marker of a structure by its owner (an owner
// without brackets of its own takes the first ones, cel 1).
TEST(BattleSelection, MarkerCelsByUnitSkillRangeAndStructureOwner) {
    BattleFixture b;
    b.Step(2);
    ViewPort& v = b.view();
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 4u);
    struct UnitCase {
        int32 type, miniCel;
    } const units[] = {{5, 5}, {4, 5}, {6, 7}, {20, 7}, {31, 7}};
    for (const UnitCase& c : units) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        Unit* u = Place(b, c.type, b.world().PlayerSide(), open[1].first, open[1].second);
        ASSERT_NE(u, nullptr);
        v.SelectTile(u->TileX(), u->TileY(), false);
        ASSERT_EQ(v.SelectionId(), u->serialNum);
        EXPECT_EQ(b.miniMap().Marker().Scrim().cel, c.miniCel);
        v.SelectTile(open[2].first, open[2].second, false);
        b.world().Units().FreeUnit(u->OwnGrip());
    }

    // A structure with hit points (not a foundation).
    MapSpace* s = nullptr;
    for (int32 y = 0; y < MAP_H && !s; ++y)
        for (int32 x = 0; x < MAP_W && !s; ++x)
            if (MapSpace* c = b.map().GetSpace(x, y); c && c->maxHitPoints != 0 && !c->IsFoundation()) s = c;
    ASSERT_NE(s, nullptr);
    const int32 sx = s->Cell(0).x, sy = s->Cell(0).y;
    v.Defog(sx - 1, sy - 1, sx + 1, sy + 1);
    const int32 owner = s->owner;
    Guy* marker = AFindObject<Guy>(v.MarkerSprite());
    ASSERT_NE(marker, nullptr);
    struct StructureCase {
        int32 owner, cel;
    } const structures[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}};
    for (const StructureCase& c : structures) {
        SCOPED_TRACE(testing::Message() << "owner " << c.owner);
        s->owner = c.owner;
        v.SelectTile(sx, sy, false);
        ASSERT_EQ(v.SelectionKind(), SEL_STRUCTURE);
        EXPECT_EQ(marker->Scrim().cel, c.cel);
        EXPECT_LE(marker->Scrim().cel, marker->Scrim().celCount) << "a cel the marker has";
        v.SelectTile(open[2].first, open[2].second, false);
    }
    s->owner = owner;
}

// The selection follows a walking unit: the selected tile and the marker
// move with it, pixel by pixel.
TEST(BattleSelection, TheMarkerFollowsTheSelectedUnitAsItWalks) {
    BattleFixture b;
    b.Step(2);
    ViewPort& v = b.view();
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 12u);
    Unit* u = Place(b, 5, b.world().PlayerSide(), open[0].first, open[0].second);
    ASSERT_NE(u, nullptr);
    b.Step(1);
    ClickCell(b, u->TileX(), u->TileY());
    ASSERT_EQ(v.SelectionId(), u->serialNum);
    const auto [tx, ty] = open.back();
    ClickCell(b, tx, ty, true);
    Guy* marker = AFindObject<Guy>(v.MarkerSprite());
    ASSERT_NE(marker, nullptr);
    const int32 x0 = u->TileX(), y0 = u->TileY();
    int32 positions = 0, lastX = marker->Scrim().x, lastY = marker->Scrim().y;
    for (int i = 0; i < 200 && (u->TileX() == x0 && u->TileY() == y0 ? true : positions < 10); ++i) {
        b.Step();
        EXPECT_EQ(v.SelectionKind(), SEL_UNIT);
        EXPECT_EQ(v.SelectionX(), u->TileX());
        EXPECT_EQ(v.SelectionY(), u->TileY());
        EXPECT_EQ(v.MarkerX(), u->TileX());
        EXPECT_EQ(v.MarkerY(), u->TileY());
        if (marker->Scrim().x != lastX || marker->Scrim().y != lastY) ++positions;
        lastX = marker->Scrim().x;
        lastY = marker->Scrim().y;
    }
    EXPECT_NE(u->TileX() * 100 + u->TileY(), x0 * 100 + y0) << "the unit walked";
    EXPECT_GE(positions, 10) << "the marker moved with it";
}

// The neighbours' item (code 29) goes round the ring of the selected unit as
// every ring walk does, from a start the synchronised generator draws; at
// the map's edge, where the walk's cells are clamped onto the map, every
// neighbour still drinks once.
TEST(BattleKeys, TheNeighboursItemGoesRoundTheRingFromItsDrawnStartAndEachDrinksOnce) {
    TypedCodeWindowResetForTest();
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const int32 side = w.PlayerSide();
    auto free = [&](int32 x, int32 y) {
        return OnMap(x, y) && b.map().GetTerrainType(x, y) == 4 && !b.map().GetSpace(x, y) &&
               !w.Units().GetUnitAt(x, y) && !w.Items().GetItem(x, y);
    };
    int32 y = 1;
    while (y < MAP_H - 1 && !(free(0, y) && free(0, y - 1) && free(1, y))) ++y;
    ASSERT_LT(y, MAP_H - 1) << "plain ground at the west edge";
    Unit* subject = Place(b, 5, side, 0, y);
    Unit* above = Place(b, 5, side, 0, y - 1);
    Unit* beside = Place(b, 5, side, 1, y);
    ASSERT_TRUE(subject && above && beside);
    subject->carriedItem = 1;
    b.view().Defog(0, y - 1, 1, y + 1);
    b.view().SelectTile(0, y, false);
    ASSERT_EQ(b.view().SelectionId(), subject->serialNum);
    w.AdjustManaLevel(side, 300);

    // The keys straight to the battle room: nothing else draws meanwhile.
    const uint32 calls = gGlobals.randGenCalls;
    for (char c : std::string("NICKELED")) {
        static const uint8 kScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        Message m{};
        m.msgClass = MSG_EVENT;
        m.type = EV_KEY_DOWN;
        m.value = kScan[c - 'A'];
        m.extra = 0x08;  // Alt
        w.HandleMsg(m);
    }
    EXPECT_EQ(gGlobals.randGenCalls, calls + 1) << "the ring's start";
    EXPECT_EQ(w.GetManaLevel(side), 300 - 80);
    auto drinks = [&](const Unit* u) {
        int n = 0;
        for (int32 i = 0; i <= b.view().HighestSlot(); ++i)
            if (const VRH_Ani* a = b.view().Slot(i) ? AFindObject<VRH_Ani>(b.view().Slot(i)) : nullptr)
                if (a->Kind() != ANI_UNIT && a->Scrim().resNumber == 360 && a->TileX() == u->TileX() &&
                    a->TileY() == u->TileY())
                    ++n;
        return n;
    };
    for (const Unit* u : {above, beside}) {
        EXPECT_EQ(u->primaryAction, UA_BERSERK);
        EXPECT_EQ(drinks(u), 1) << "at " << u->TileX() << "," << u->TileY();
    }
    TypedCodeWindowResetForTest();
}

// Typed codes that would change one machine only are inert in a link game:
// the fire bomb, the neighbours' item, a summoned pair; elsewhere they take
// effect.
TEST(BattleKeys, LinkGamesKeepTheCodesThatActOnOneMachineInert) {
    TypedCodeWindowResetForTest();
    BattleFixture b;
    b.Step(2);
    for (const int32 mode : {int32(GM_NONE), int32(GM_LINK)}) {
        SCOPED_TRACE(testing::Message() << "game mode " << mode);
        b.Leave();
        b.Enter(kOpenField, mode);
        b.Step(3);
        World& w = b.world();
        const bool effect = mode != GM_LINK;
        const int32 side = w.PlayerSide();
        // A grey acolyte on stronghold ground: the fire bomb.
        int32 kx = -1, ky = -1;
        Unit* probe = Place(b, 1, side, 0, 0);
        ASSERT_NE(probe, nullptr);
        for (int32 y = 0; y < MAP_H && kx < 0; ++y)
            for (int32 x = 0; x < MAP_W && kx < 0; ++x)
                if (b.map().GetTerrainType(x, y) == 12 && probe->CanEnterTile(x, y, true)) {
                    kx = x;
                    ky = y;
                }
        ASSERT_GE(kx, 0) << "the scenario has stronghold ground";
        probe->SetTilePos(kx, ky, 9, 18);
        b.view().Defog(kx - 1, ky - 1, kx + 1, ky + 1);
        b.view().SelectTile(kx, ky, false);
        ASSERT_EQ(b.view().SelectionId(), probe->serialNum);
        w.AdjustManaLevel(side, 300);
        TypeWithAlt(b, "TELEPHONY");
        EXPECT_EQ(probe->fireBomb, effect ? 1 : 0);
        EXPECT_EQ(w.GetManaLevel(side), effect ? 200 : 300);

        // The neighbours' item: a unit carrying item 1 pays 80.
        probe->fireBomb = 0;
        probe->carriedItem = 1;
        w.AdjustManaLevel(side, 300);
        TypeWithAlt(b, "NICKELED");
        EXPECT_EQ(w.GetManaLevel(side), effect ? 220 : 300);

        // A pair summoned at the two portals (units standing there are moved
        // aside first).
        const auto free = OpenCells(b);
        size_t next = 0;
        for (const int32 portalSide : {2, 4}) {
            const PortalCell p = b.map().Portal(portalSide);
            if (Unit* there = w.Units().GetUnitAt(p.x, p.y)) {
                ASSERT_LT(next, free.size());
                there->SetTilePos(free[next].first, free[next].second, 9, 18);
                ++next;
            }
        }
        w.AdjustManaLevel(2, -300);
        w.AdjustManaLevel(4, -300);
        const int before = w.Units().SideCount(2) + w.Units().SideCount(4);
        TypeWithAlt(b, "PUMPKIN");
        b.Step(3);
        EXPECT_EQ(w.Units().SideCount(2) + w.Units().SideCount(4) > before, effect);
    }
    TypedCodeWindowResetForTest();
}
