// The encyclopedia over a running battle: the category menu the panel's
// button opens, the pages of each category and their turning, the question
// pick on the map (the page of the unit, item, structure or terrain under the
// pointer, or the empty popup that closes by itself) and on the panel (a help
// picture cut out of the screen, with the page DONE returns to).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "APIRES.HPP"
#include "ENCYCLO.HPP"
#include "ENCYMENU.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "RESOURCE.HPP"
#include "UNIT.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "mkdata_terrain.hpp"

using namespace vrhtest;

namespace {

// The menu's buttons on the screen: 96 x 15 at x 83, by kind.
constexpr int32 kMenuButtonY[ENCY_MENU_BUTTONS] = {143, 160, 177, 194, 223};
void ClickMenu(BattleFixture& b, int kind) { ClickScreen(b, 83 + 48, kMenuButtonY[kind] + 7); }
// The encyclopedia's DONE button, 58 x 22 at (104, 274).
void ClickDone(BattleFixture& b) { ClickScreen(b, 104 + 29, 274 + 11); }

// The middle of a map cell in view, as the battle view maps points to tiles.
void CellPoint(BattleFixture& b, int32 x, int32 y, int32* sx, int32* sy) {
    const ViewPort& v = b.view();
    *sx = (x - v.OriginX() - 1) * TILE_W + TILE_W / 2;
    *sy = (y - v.OriginY() - 1) * TILE_H + TILE_H / 2;
    int32 tx = 0, ty = 0;
    v.TileAt(*sx, *sy, &tx, &ty);
    ASSERT_EQ(tx, x);
    ASSERT_EQ(ty, y);
}

// The question pick ('/') and a click at a screen point.
void AskAt(BattleFixture& b, int32 sx, int32 sy) {
    PressKey(b, SDL_SCANCODE_SLASH);
    ASSERT_EQ(b.view().CommandMode(), UA_QUESTION);
    ClickScreen(b, sx, sy);
}

Unit* Place(BattleFixture& b, int32 type, int32 side, int32 x, int32 y) {
    const grip g = b.world().Units().CreateUnit(type, side, x, y, 0, UA_GUARD);
    return g ? AObject<Unit>(g) : nullptr;
}

BattleOptions StillBattle() {
    BattleOptions o;
    o.computerPlays = false;
    return o;
}

}  // namespace

// The panel's button opens the menu over the paused battle; each category
// opens on its first page, NEXT and PREV turn both ways and wrap, DONE gives
// the menu back; the menu's Done gives the battle back as it was.
TEST(EncyclopediaMenu, EachCategoryOpensOnItsFirstPageAndDoneReturnsToTheBattle) {
    BattleFixture b(StillBattle());
    b.Step(5);
    PressKey(b, SDL_SCANCODE_E);
    EncyMenu* menu = FrontPopup<EncyMenu>();
    ASSERT_NE(menu, nullptr) << "the panel's encyclopedia button opens the menu";
    EXPECT_TRUE(b.world().Paused());
    EXPECT_EQ(menu->ButtonCount(), ENCY_MENU_BUTTONS);
    // The battle as the menu found it.
    const uint64_t before = b.Hash();
    const uint32 tick = b.Tick();
    // The turn counter counts the main loop's passes and the action pools
    // swap every pass, behind the menu too; the rest of the battle holds
    // still.
    const int32 turn = b.world().TurnCounter();
    const uint8 toggle = b.world().PoolToggle();

    struct Case {
        uint8 category;
        int32 first;  // the first page
        int32 next;   // NEXT from it
        int32 prev;   // PREV from it (wrapping to the end)
    };
    // Terrain turns two list entries at a time; structures pass over the
    // entries of the page they start from. Filled in below for the lists.
    for (uint8 category : {ENCY_CRITTERS, ENCY_STRUCTURES, ENCY_ITEMS, ENCY_TERRAIN}) {
        SCOPED_TRACE(testing::Message() << "category " << int(category));
        ClickMenu(b, category);
        Encyclopedia* e = FrontPopup<Encyclopedia>();
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->Opened());
        EXPECT_EQ(e->Category(), category);
        Case c{category, 0, 0, 0};
        switch (category) {
            case ENCY_CRITTERS: c = {category, 1, 2, ENCY_CRITTER_PAGES}; break;
            case ENCY_ITEMS: c = {category, 1, 2, ENCY_ITEM_PAGES}; break;
            case ENCY_STRUCTURES: {
                ASSERT_GE(e->StructureCount(), 3);
                int32 next = 1;
                while (next < e->StructureCount() && e->StructureEntry(next).page == e->StructureEntry(0).page) ++next;
                c = {category, 0, next, e->StructureCount() - 1};
                break;
            }
            case ENCY_TERRAIN:
                ASSERT_GE(e->TerrainCount(), 3);
                c = {category, 0, 2, e->TerrainCount() - 1};
                break;
        }
        EXPECT_EQ(e->Page(), c.first);
        EXPECT_EQ(e->PageCount(), category == ENCY_STRUCTURES ? e->StructureCount()
                                  : category == ENCY_TERRAIN  ? e->TerrainCount()
                                                              : c.prev);
        EXPECT_TRUE(e->ButtonsMade(1) && e->ButtonsMade(2));
        PressKey(b, SDL_SCANCODE_N);
        EXPECT_EQ(e->Page(), c.next);
        PressKey(b, SDL_SCANCODE_LEFT);
        EXPECT_EQ(e->Page(), c.first);
        PressKey(b, SDL_SCANCODE_P);
        EXPECT_EQ(e->Page(), c.prev);
        ClickDone(b);
        EXPECT_EQ(FrontPopup<Encyclopedia>(), nullptr);
        EXPECT_EQ(FrontPopup<EncyMenu>(), menu) << "the menu stays open beneath";
        EXPECT_TRUE(b.world().Paused());
    }

    // What the menu's Done does, at once: the pass that would take the
    // click runs the battle again after it.
    menu->Cleanup();
    EXPECT_EQ(FrontPopup<EncyMenu>(), nullptr);
    EXPECT_FALSE(b.world().Paused());
    EXPECT_EQ(b.Tick(), tick);
    const int32 passes = b.world().TurnCounter();
    const uint8 toggleNow = b.world().PoolToggle();
    EXPECT_GE(passes, turn);
    b.world().SetTurnCounter(turn);
    b.world().Record().poolToggle = toggle;
    // The battle-state hash covers the pause flag too: the state above was
    // taken with the menu's pause on, and the clean-up has just lifted it
    // (checked above), so the flag is set back for the comparison as well.
    b.world().Record().paused = 1;
    EXPECT_EQ(b.Hash(), before) << "the battle is where it was";
    b.world().Record().paused = 0;
    b.world().SetTurnCounter(passes);
    b.world().Record().poolToggle = toggleNow;
    b.Step(3);
    EXPECT_GT(b.Tick(), tick) << "and goes on";

    // The menu's Done button and its keys.
    for (SDL_Scancode key : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_Q, SDL_SCANCODE_D}) {
        SCOPED_TRACE(testing::Message() << "scan code " << int(key));
        PressKey(b, SDL_SCANCODE_E);
        ASSERT_NE(FrontPopup<EncyMenu>(), nullptr);
        if (key == SDL_SCANCODE_UNKNOWN)
            ClickMenu(b, ENCY_MENU_DONE);
        else
            PressKey(b, key);
        EXPECT_EQ(FrontPopup<EncyMenu>(), nullptr);
        EXPECT_FALSE(b.world().Paused());
    }
}

// A walk of NEXT through every page comes back to the first, passing over
// what does not belong to the scenario (the open field): the critters of types 6, 11,
// 15, 16 and 17 and the items of types 5, 9, 13 and 23. Every page drawn on
// the way reads its texts (a critter without a note included).
TEST(EncyclopediaMenu, TurningPassesOverPagesNotOfTheScenario) {
    BattleFixture b(StillBattle());
    b.Step(3);
    PressKey(b, SDL_SCANCODE_E);
    struct Case {
        uint8 category;
        std::set<int32> hidden;  // pages never shown here
    };
    auto pagesOf = [](std::initializer_list<int32> types, bool items) {
        std::set<int32> s;
        for (int32 t : types) s.insert(items ? Encyclopedia::ItemPageOfType(t) : Encyclopedia::CritterPageOfType(t));
        return s;
    };
    const Case cases[] = {
        {ENCY_CRITTERS, pagesOf({6, 11, 15, 16, 17}, false)},
        {ENCY_ITEMS, pagesOf({5, 9, 13, 23}, true)},
        {ENCY_STRUCTURES, {}},
        {ENCY_TERRAIN, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << int(c.category));
        ClickMenu(b, c.category);
        Encyclopedia* e = FrontPopup<Encyclopedia>();
        ASSERT_NE(e, nullptr);
        const int32 first = e->Page();
        std::vector<int32> seen{first};
        for (int guard = 0; guard < 60; ++guard) {
            e->TurnPage(1);
            e->DrawPage();
            if (e->Page() == first) break;
            seen.push_back(e->Page());
        }
        ASSERT_EQ(e->Page(), first) << "the walk comes round";
        const std::set<int32> distinct(seen.begin(), seen.end());
        EXPECT_EQ(distinct.size(), seen.size()) << "no page twice";
        for (int32 p : seen) EXPECT_EQ(c.hidden.count(p), 0u) << "page " << p;
        switch (c.category) {
            case ENCY_CRITTERS:
                EXPECT_EQ(int32(seen.size()), ENCY_CRITTER_PAGES - int32(c.hidden.size()));
                break;
            case ENCY_ITEMS:
                EXPECT_EQ(int32(seen.size()), ENCY_ITEM_PAGES - int32(c.hidden.size()));
                break;
            case ENCY_STRUCTURES: {
                // One stop for each page of the list, whatever number of
                // entries share it (the walls).
                std::set<int32> pages, stops;
                for (int32 i = 0; i < e->StructureCount(); ++i) pages.insert(e->StructureEntry(i).page);
                for (int32 i : seen) stops.insert(e->StructureEntry(i).page);
                EXPECT_EQ(stops, pages);
                EXPECT_EQ(seen.size(), pages.size());
                break;
            }
            case ENCY_TERRAIN:
                // Two entries a page: the even indexes, the last one alone
                // when the count is odd.
                EXPECT_EQ(int32(seen.size()), (e->TerrainCount() + 1) / 2);
                for (int32 p : seen) EXPECT_EQ(p % 2, 0);
                break;
        }
        PressKey(b, SDL_SCANCODE_ESCAPE);
        ASSERT_EQ(FrontPopup<Encyclopedia>(), nullptr);
    }
    // Every entry of the lists is named (the lists are sorted by name).
    ClickMenu(b, ENCY_STRUCTURES);
    Encyclopedia* e = FrontPopup<Encyclopedia>();
    ASSERT_NE(e, nullptr);
    EXPECT_GE(e->StructureCount(), 1);
    EXPECT_LE(e->StructureCount(), ENCY_STRUCTURES_MAX);
    EXPECT_LE(e->TerrainCount(), ENCY_TERRAIN_MAX);
}

// The question pick on the map opens the page of what the battle view
// shows at the tile the click maps to: a unit (a weirdling opens the item
// page of type 24), an item lying there, a structure, the ground; a fogged
// tile, even with a unit on it, gives the empty popup, which takes no input
// and closes by itself.
TEST(EncyclopediaPick, TheQuestionPickOpensThePageOfWhatIsUnderThePointer) {
    BattleFixture b(StillBattle());
    b.Step(2);
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 8u);
    World& w = b.world();
    const int32 side = w.PlayerSide();
    ASSERT_NE(Place(b, 5, side, open[0].first, open[0].second), nullptr);
    ASSERT_NE(Place(b, 33, side, open[1].first, open[1].second), nullptr);
    ASSERT_GE(w.Items().PlaceItem(open[2].first, open[2].second, 8, 0, false), 0);
    ASSERT_NE(w.Items().GetItem(open[2].first, open[2].second), nullptr);

    // A structure: the first entry of the structure list built on a tile.
    auto* probe = new Encyclopedia;
    probe->EnsureStructureList();
    probe->EnsureTerrainList();
    ASSERT_GE(probe->StructureCount(), 1);
    const Encyclopedia::ListEntry building = probe->StructureEntry(0);
    const int32 tile = w.GetMap().Terrain().FirstTileOfKind(building.code);
    ASSERT_GE(tile, 0);
    w.GetMap().SetTile(tile, open[3].first, open[3].second);
    const int32 groundKind = w.GetMap().GetTerrainType(open[4].first, open[4].second);
    uint8 groundCategory = 0;
    const int32 groundEntry = probe->FindFeatureEntry(groundKind, &groundCategory);
    ASSERT_GE(groundEntry, 0) << "the plain ground of the map has a page";
    delete probe;
    b.Step(2);

    struct Case {
        const char* what;
        std::pair<int32, int32> cell;
        uint8 category;
        int32 page;
    };
    const Case cases[] = {
        {"a unit of type 5", open[0], ENCY_CRITTERS, Encyclopedia::CritterPageOfType(5)},
        {"a weirdling", open[1], ENCY_ITEMS, 24},
        {"an item of type 8", open[2], ENCY_ITEMS, Encyclopedia::ItemPageOfType(8)},
        {"a structure", open[3], ENCY_STRUCTURES, 0},
        {"the ground", open[4], groundCategory, groundEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32 sx = 0, sy = 0;
        CellPoint(b, c.cell.first, c.cell.second, &sx, &sy);
        AskAt(b, sx, sy);
        Encyclopedia* e = FrontPopup<Encyclopedia>();
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->Opened());
        EXPECT_EQ(e->Category(), c.category);
        EXPECT_EQ(e->Page(), c.page);
        if (c.category == ENCY_STRUCTURES) {
            EXPECT_EQ(e->StructureEntry(e->Page()).code, building.code);
        }
        PressKey(b, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(FrontPopup<Encyclopedia>(), nullptr);
        EXPECT_FALSE(w.Paused());
    }

    // A fogged cell in view with a foe's unit on it.
    const ViewPort& v = b.view();
    int32 fx = -1, fy = -1;
    for (int32 y = v.OriginY() + 1; y <= v.OriginY() + 7 && fx < 0; ++y)
        for (int32 x = v.OriginX() + 1; x <= v.OriginX() + 11 && fx < 0; ++x)
            if (v.IsFogged(x, y) && !w.Units().GetUnitAt(x, y) && !w.GetMap().GetSpace(x, y)) fx = x, fy = y;
    ASSERT_GE(fx, 0) << "a fogged cell in view";
    Place(b, 5, side == 0 ? 1 : 0, fx, fy);
    b.Step(1);
    int32 sx = 0, sy = 0;
    CellPoint(b, fx, fy, &sx, &sy);
    PressKey(b, SDL_SCANCODE_SLASH);
    b.MouseTo(sx, sy);
    b.MouseButton(true);
    // The pick comes with the next passes; the popup waits one pass.
    for (int i = 0; i < 4 && !FrontPopup<Encyclopedia>(); ++i) b.Step(1);
    Encyclopedia* e = FrontPopup<Encyclopedia>();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->Opened());
    EXPECT_TRUE(e->AutoCloseArmed());
    EXPECT_FALSE(w.Paused());
    b.MouseButton(false);
    b.KeyDown(SDL_SCANCODE_ESCAPE);  // taken and ignored while it waits
    b.Step(1);
    b.KeyUp(SDL_SCANCODE_ESCAPE);
    for (int i = 0; i < 10 && FrontPopup<Encyclopedia>(); ++i) b.Step(1);
    EXPECT_EQ(FrontPopup<Encyclopedia>(), nullptr) << "the empty popup closes by itself";
    EXPECT_EQ(b.view().CommandMode(), 0);
}

// On the panel the question pick opens a help picture: the item display
// (page 7) shows its cut of the screen and returns with DONE to the page of
// the carried item, without PREV and NEXT; a second DONE closes. The help
// command's own spot opens nothing.
TEST(EncyclopediaPick, ThePanelsItemDisplayOpensItsHelpPictureAndReturnsToTheItem) {
    BattleFixture b(StillBattle());
    b.Step(2);
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 1u);
    Unit* u = Place(b, 5, b.world().PlayerSide(), open[0].first, open[0].second);
    ASSERT_NE(u, nullptr);
    u->carriedItem = 8;
    b.view().SelectTile(u->TileX(), u->TileY(), false);
    b.Step(20);
    ASSERT_EQ(b.world().PanelMode(), 1);
    const std::vector<uint8> page = b.Page();

    AskAt(b, 300, 340);
    Encyclopedia* e = FrontPopup<Encyclopedia>();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Opened());
    EXPECT_EQ(e->Category(), ENCY_HELP);
    EXPECT_EQ(e->Page(), 7);
    EXPECT_TRUE(e->HelpFromSecondTable());
    EXPECT_FALSE(e->ButtonsMade(1) || e->ButtonsMade(2)) << "no PREV and NEXT";
    ASSERT_TRUE(e->ReturnPresent());
    EXPECT_EQ(e->ReturnCategory(), ENCY_ITEMS);
    EXPECT_EQ(e->ReturnPage(), Encyclopedia::ItemPageOfType(8));
    // The cut-out: the item display (282, 320) to (319, 370) as the screen
    // showed it.
    ASSERT_NE(e->HelpPicture(), 0);
    const uint8* cel = AGetResData(e->HelpPicture());
    ASSERT_NE(cel, nullptr);
    const CelHeader h = ReadCelHeader(cel);
    ASSERT_EQ(h.width, 38);
    ASSERT_EQ(h.height, 51);
    for (int32 y = 0; y < h.height; ++y)
        ASSERT_EQ(0, std::memcmp(cel + CEL_HEADER_BYTES + y * h.width, &page[size_t(320 + y) * 320 + 282], h.width))
            << "row " << y;

    ClickDone(b);
    ASSERT_EQ(FrontPopup<Encyclopedia>(), e);
    EXPECT_EQ(e->Category(), ENCY_ITEMS);
    EXPECT_EQ(e->Page(), Encyclopedia::ItemPageOfType(8));
    EXPECT_FALSE(e->ReturnPresent());
    ClickDone(b);
    EXPECT_EQ(FrontPopup<Encyclopedia>(), nullptr);
    EXPECT_FALSE(b.world().Paused());

    // The help command's own spot.
    AskAt(b, 270, 220);
    EXPECT_EQ(FrontPopup<Encyclopedia>(), nullptr);
    EXPECT_FALSE(b.world().Paused());
}

// A terrain set without encyclopedia pictures gives empty lists: their
// categories open the empty popup instead of an entry of an empty list.
TEST(EncyclopediaMenu, ATerrainSetWithoutPicturesOpensEmptyLists) {
    BattleFixture b(StillBattle());
    b.Step(2);
    // The loaded terrain set with its kinds' pictures taken away.
    const TerrainView set = b.world().GetMap().Terrain();
    for (int32 k = 0; k < int32(set.Kinds()); ++k)
        std::memset(const_cast<uint8*>(set.KindRecord(k)) + TK_PORTRAIT, 0, 4);
    PressKey(b, SDL_SCANCODE_E);
    ASSERT_NE(FrontPopup<EncyMenu>(), nullptr);
    for (uint8 category : {ENCY_STRUCTURES, ENCY_TERRAIN}) {
        SCOPED_TRACE(testing::Message() << "category " << int(category));
        ClickMenu(b, category);
        Encyclopedia* e = FrontPopup<Encyclopedia>();
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->Opened());
        EXPECT_TRUE(e->AutoCloseArmed());
        for (int i = 0; i < 10 && FrontPopup<Encyclopedia>(); ++i) b.Step(1);
        EXPECT_NE(FrontPopup<EncyMenu>(), nullptr);
    }
}

// In a running link game the menu and the encyclopedia watch from the side:
// the battle goes on behind them, untinted, and its command mode is left as
// it is.
TEST(EncyclopediaMenu, InARunningLinkGameTheBattleGoesOn) {
    BattleFixture b(StillBattle());
    b.Step(2);
    const auto open = OpenCells(b);
    ASSERT_GE(open.size(), 2u);
    Unit* mover = Place(b, 5, b.world().PlayerSide(), open[0].first, open[0].second);
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(Place(b, 5, b.world().PlayerSide(), open[1].first, open[1].second), nullptr);
    b.Step(2);
    const int32 mode = gGlobals.gameMode;
    gGlobals.gameMode = GM_LINK;
    gGlobals.linkDown = 0;
    PressKey(b, SDL_SCANCODE_E);
    EncyMenu* menu = FrontPopup<EncyMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->ModalMode(), 1);
    EXPECT_FALSE(menu->Tinted());
    EXPECT_FALSE(b.world().Paused());
    ClickMenu(b, ENCY_CRITTERS);
    Encyclopedia* e = FrontPopup<Encyclopedia>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ModalMode(), 1);
    EXPECT_FALSE(e->Tinted());
    EXPECT_FALSE(b.world().Paused());
    const uint32 tick = b.Tick();
    b.Step(3);
    EXPECT_GT(b.Tick(), tick) << "the battle runs behind the page";
    e->Cleanup();
    menu->Cleanup();
    EXPECT_FALSE(b.world().Paused());

    // The question pick interrupting a move: the page opens untinted with
    // the move armed again; a command the player gives while it is open
    // stays when it closes (outside a link game the move would come back).
    b.view().SelectTile(mover->TileX(), mover->TileY(), false);
    ASSERT_EQ(b.view().SetCommandMode(UA_MOVE_TO), 1);
    int32 sx = 0, sy = 0;
    CellPoint(b, open[1].first, open[1].second, &sx, &sy);
    AskAt(b, sx, sy);
    e = FrontPopup<Encyclopedia>();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Opened());
    EXPECT_FALSE(e->Tinted());
    EXPECT_FALSE(b.world().Paused());
    EXPECT_EQ(b.view().CommandMode(), UA_MOVE_TO);
    b.view().SetCommandMode(0);
    ClickDone(b);
    EXPECT_EQ(FrontPopup<Encyclopedia>(), nullptr);
    EXPECT_EQ(b.view().CommandMode(), 0) << "the command mode is left as it is";
    gGlobals.gameMode = mode;
}

// Every critter and item page of the sample data opens with its texts, the
// ones a scenario passes over included (a missing text is fatal), and names
// what it is about.
TEST(EncyclopediaMenu, EveryCritterAndItemPageHasItsTexts) {
    BattleFixture b(StillBattle());
    b.Step(2);
    SquibRes texts;
    for (uint8 category : {ENCY_CRITTERS, ENCY_ITEMS}) {
        const int32 pages = category == ENCY_CRITTERS ? ENCY_CRITTER_PAGES : ENCY_ITEM_PAGES;
        for (int32 p = 1; p <= pages; ++p) {
            SCOPED_TRACE(testing::Message() << "category " << int(category) << " page " << p);
            auto* e = new Encyclopedia;
            e->ShowPage(category, p);
            EXPECT_TRUE(e->Opened());
            e->Cleanup();
            const char* name = category == ENCY_CRITTERS
                                   ? texts.GetSquib(uint32(ENCY_TEXTS + 10 * p), 1, true)
                                   : texts.GetSquib(ENCY_ITEM_TEXTS, uint32(10 * (p - 1) + 1), true);
            ASSERT_NE(name, nullptr);
            EXPECT_GT(std::strlen(name), 2u);
        }
    }
    EXPECT_FALSE(b.world().Paused());
}

// A building's own kind, where the encyclopedia has a page for it (the
// barracks and the crypt among the structures, the runestone among the
// terrain of the scenarios that list it), opens on a page about that
// building, under the building's own picture: not on a page of some other
// thing that the kind's code stands for elsewhere.
TEST(EncyclopediaMenu, ABuildingsPageIsAboutThatBuilding) {
    for (int32 scenario : {kOpenField, int32(9310)}) {
        SCOPED_TRACE(scenario);
        BattleOptions o = StillBattle();
        o.scenario = scenario;
        BattleFixture b(o);
        b.Step(2);
        SquibRes texts;
        int paged = 0;
        for (int kind = 1; kind <= 5; ++kind) {
            const int32 code = mkdata::BuildingTerrain(kind);
            auto* e = new Encyclopedia;
            e->ShowPage(ENCY_STRUCTURES, 0);
            uint8 category = 0;
            const int32 entry = e->FindFeatureEntry(code, &category);
            if (entry >= 0) {
                const bool structure = category == ENCY_STRUCTURES;
                const Encyclopedia::ListEntry l = structure ? e->StructureEntry(entry) : e->TerrainEntry(entry);
                EXPECT_EQ(l.code, code);
                const char* page = texts.GetSquib(structure ? ENCY_STRUCTURE_TEXTS : ENCY_TERRAIN_TEXTS,
                                                  uint32(10 * (l.page - 1) + 1), true);
                const char* name = texts.GetSquib(ENCY_TERRAIN_NAMES, uint32(code), true);
                ASSERT_NE(page, nullptr);
                ASSERT_NE(name, nullptr);
                EXPECT_STREQ(page, name) << "the page of building kind " << kind;
                ++paged;
            }
            e->Cleanup();
        }
        EXPECT_GE(paged, 2);
    }
}
