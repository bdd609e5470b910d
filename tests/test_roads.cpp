// The roads a player takes through the whole game, each from the program's
// start to its end with the player's own clicks and keys on the sample data:
// the story from the introduction to the campaign map after a first battle
// won (with a save in that battle restored from the main menu of a fresh
// process, which goes on alike), a battle lost and played again from the
// death screen, the legend from character creation to the hall of legends
// and the campaign map's next stage, the tutorial from the main menu's
// button through its last lesson back to the menu. (What each lesson's step
// leaves in the battle is TutorialCourse's; the show-off after an idle main
// menu is MainMenuIdle's.)
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CAMPFILE.HPP"
#include "CREDITS.HPP"
#include "DEATH.HPP"
#include "ENCYCLO.HPP"
#include "ENCYMENU.HPP"
#include "HALL.HPP"
#include "LEGENDOP.HPP"
#include "MAINMENU.HPP"
#include "MAKECHAR.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "OPTMENU.HPP"
#include "SAVEMENU.HPP"
#include "SPENDEXP.HPP"
#include "STORY.HPP"
#include "TUTORIAL.HPP"
#include "UNIT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHROOM.HPP"
#include "WINLOSE.HPP"
#include "WORLD.HPP"
#include "course_seeds.hpp"
#include "fresh_restore.hpp"
#include "road_fixture.hpp"
#include "tutorial_steps.hpp"
#include "ui_fixture.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

// The hero choice's portraits (36 x 30 pictures at these corners).
constexpr int32 kHero2X = 213 + 15, kHero2Y = 85 + 15;
// The exit of the hall and of the introduction hall.
constexpr int32 kHallExitX = 291 + 13, kHallExitY = 236 + 13;

bool CountedStructure(const MapSpace* s) {
    const int32 f = s->function;
    return (f >= SF_ARBOR_LODGE && f <= SF_TEMPLE) || f == SF_HOME || f == SF_KEEP || f == SF_CAMP ||
           f == SF_AQUEDUCT || f == SF_GATE || f == SF_BANISH_STONE;
}

// What the fighters go for: an enemy within four cells of their lead, else
// a free cell of an enemy structure that counts, else any enemy.
bool PickTarget(RoadFixture& r, const Unit* lead, int32 enemy, int32* x, int32* y) {
    std::vector<std::pair<int32, int32>> targets;
    for (Unit* f : SideUnits(r, enemy))
        if (f->TileY() >= 1 && lead->DistanceTo(f->TileX(), f->TileY()) <= 4) targets.push_back({f->TileX(), f->TileY()});
    if (targets.empty())
        for (int32 i = 0; i < r.map().SpaceCount(); ++i) {
            const MapSpace* s = r.map().SpaceAt(i);
            if (!s || s->owner != enemy || !CountedStructure(s)) continue;
            for (uint32 k = 0; k < s->CellCount(); ++k) {
                const int32 cx = s->Cell(k).x, cy = s->Cell(k).y;
                // A unit standing on or below the cell would take the click.
                if (!r.world().Units().GetUnitAt(cx, cy) && !r.world().Units().GetUnitAt(cx, cy + 1)) {
                    targets.push_back({cx, cy});
                    break;
                }
            }
        }
    if (targets.empty())
        for (Unit* f : SideUnits(r, enemy))
            if (f->TileY() >= 1) targets.push_back({f->TileX(), f->TileY()});
    if (targets.empty()) return false;
    auto best = targets[0];
    for (const auto& t : targets)
        if (lead->DistanceTo(t.first, t.second) < lead->DistanceTo(best.first, best.second)) best = t;
    *x = best.first;
    *y = best.second;
    return true;
}

// One order of the player's: the fighters in view round their lead banded
// together, ATTACK, and a click on what they go for. False when no fighter
// or target is left.
bool OrderAttack(RoadFixture& r) {
    const int32 side = r.world().PlayerSide();
    Unit* lead = nullptr;
    for (Unit* u : SideUnits(r, side))
        if (u->type != 1 && !lead) lead = u;
    int32 x = 0, y = 0;
    if (!lead || !PickTarget(r, lead, side == 2 ? 4 : 2, &x, &y)) return false;
    BringIntoView(r, lead->TileX(), lead->TileY());
    r.BandView();
    PressKey(r, SDL_SCANCODE_A);
    ClickMapCell(r, x, y);
    return true;
}

// The battle fought by orders until it is decided (at most the rounds): the
// winner, 0 when none.
int32 FightByOrders(RoadFixture& r, int rounds) {
    World& w = r.world();
    for (int i = 0; i < rounds && !w.Winner(); ++i) {
        if (!OrderAttack(r)) break;
        r.Pass(100);
    }
    return w.Winner();
}

// The free cells of plain ground round a side's barracks (none when it has
// fallen).
std::vector<std::pair<int32, int32>> BesideBarracks(RoadFixture& r, int32 side) {
    std::vector<std::pair<int32, int32>> beside;
    MapSpace* barracks = r.map().FindSpaceByFunc(SF_BARRACKS, side);
    if (!barracks) return beside;
    for (uint32 i = 0; i < barracks->CellCount(); ++i)
        for (int32 dy = -1; dy <= 1; ++dy)
            for (int32 dx = -1; dx <= 1; ++dx) {
                const int32 x = barracks->Cell(i).x + dx, y = barracks->Cell(i).y + dy;
                if (OnMap(x, y) && !r.map().GetSpace(x, y) && r.map().GetTerrainType(x, y) == 4 &&
                    std::find(beside.begin(), beside.end(), std::make_pair(x, y)) == beside.end())
                    beside.push_back({x, y});
            }
    return beside;
}

// The player's acolytes made swordsmen at the barracks: all walked to free
// cells beside it (MOVE TO and a click on the cell), then each given
// TRANSFORM and the barracks' first offer.
void ArmAtBarracks(RoadFixture& r) {
    const int32 side = r.world().PlayerSide();
    ASSERT_NE(r.map().FindSpaceByFunc(SF_BARRACKS, side), nullptr);
    const std::vector<std::pair<int32, int32>> beside = BesideBarracks(r, side);
    // Held by their grips: an acolyte may fall on its way.
    std::vector<std::pair<grip, std::pair<int32, int32>>> sent;
    for (Unit* u : SideUnits(r, side)) {
        if (u->type != 1 || sent.size() >= beside.size()) continue;
        const auto cell = beside[sent.size()];
        SelectUnit(r, u);
        PressKey(r, SDL_SCANCODE_M);
        ClickMapCell(r, cell.first, cell.second);
        sent.push_back({u->OwnGrip(), cell});
    }
    StepUntil(r, 1500, [&] {
        for (const auto& [g, cell] : sent)
            if (const Unit* u = AFindObject<Unit>(g); u && (u->TileX() != cell.first || u->TileY() != cell.second))
                return false;
        return true;
    });
    for (const auto& [g, cell] : sent) {
        Unit* u = AFindObject<Unit>(g);
        if (!u || u->adjacentProducer != SF_BARRACKS) continue;
        SelectUnit(r, u);
        PressKey(r, SDL_SCANCODE_T);
        ClickChoiceButton(r, 2);
    }
    StepUntil(r, 3000, [&] {
        for (const auto& [g, cell] : sent)
            if (const Unit* u = AFindObject<Unit>(g); u && u->type == 1) return false;
        return true;
    });
}

// The legend's first stage won by the player's orders. The opponent holds
// a crypt, a runestone and two barracks, and its acolytes summon and
// transform as its mana lets them; the player keeps acolytes at their
// prayers for mana, summons more at the portal, makes the rest swordsmen at
// the barracks and sends them in. Units are held by their grips: any of
// them may fall between two orders.

constexpr int32 kLegendPlayer = 2, kLegendEnemy = 4;
constexpr int32 kAcolyte = 1, kSwordsman = 27;

// The grips of a side's units of a type (-1: those of any other type than
// the acolyte).
std::vector<grip> UnitsOfType(RoadFixture& r, int32 side, int32 type) {
    std::vector<grip> out;
    for (Unit* u : SideUnits(r, side))
        if (type < 0 ? u->type != kAcolyte : u->type == type) out.push_back(u->OwnGrip());
    return out;
}

int CountOfType(RoadFixture& r, int32 side, int32 type) {
    int n = 0;
    for (Unit* u : SideUnits(r, side)) n += u->type == type;
    return n;
}

// A unit picked with a click on it (and Tab while a neighbour's picture
// takes the click); whether it is the one selected. One order as the player
// gives it: the unit picked, the order's key, a click on the cell; a refused
// order is put away with Esc. Whether it was given.
bool PickUnit(RoadFixture& r, grip unit) {
    Unit* u = AFindObject<Unit>(unit);
    if (!u) return false;
    const int32 serial = u->serialNum;
    ClickMapCell(r, u->TileX(), u->TileY());
    for (int i = 0; i < 40 && r.view().SelectionId() != serial; ++i) PressKey(r, SDL_SCANCODE_TAB);
    return r.view().SelectionId() == serial;
}

bool GiveOrder(RoadFixture& r, grip unit, SDL_Scancode key, int32 x, int32 y) {
    if (!PickUnit(r, unit)) return false;
    PressKey(r, key);
    ClickMapCell(r, x, y);
    if (r.view().CommandMode() != 0) {
        PressKey(r, SDL_SCANCODE_ESCAPE);
        return false;
    }
    return true;
}

// A free cell of plain ground in the rectangle (every other one, so that
// those who stand there leave ways between them), or (-1, -1).
std::pair<int32, int32> FreeGround(RoadFixture& r, int32 x1, int32 y1, int32 x2, int32 y2) {
    for (int32 y = y2; y >= y1; --y)
        for (int32 x = x1; x <= x2; ++x)
            if ((x + y) % 2 == 0 && !r.map().GetSpace(x, y) && r.map().GetTerrainType(x, y) == 4 &&
                !r.world().Units().GetUnitAt(x, y))
                return {x, y};
    return {-1, -1};
}

// An acolyte summoned at the portal (the portal clicked, the panel's
// summon) and walked off it to pray in the fields west of it.
void SummonAcolyte(RoadFixture& r) {
    MapSpace* portal = r.map().FindSpaceByFunc(SF_PORTAL, kLegendPlayer);
    if (!portal) return;
    int32 px = -1, py = -1;
    for (uint32 k = 0; k < portal->CellCount() && px < 0; ++k)
        if (!r.world().Units().GetUnitAt(portal->Cell(k).x, portal->Cell(k).y))
            px = portal->Cell(k).x, py = portal->Cell(k).y;
    if (px < 0) return;
    ClickMapCell(r, px, py);
    if (r.view().SelectionKind() != SEL_STRUCTURE) return;
    ClickPanelButton(r, 6);
    r.Pass(60);
    for (grip g : UnitsOfType(r, kLegendPlayer, kAcolyte)) {
        const Unit* u = AFindObject<Unit>(g);
        if (!u || r.map().GetSpace(u->TileX(), u->TileY()) != portal) continue;
        const auto [x, y] = FreeGround(r, 5, 30, 13, 38);
        if (x >= 0) GiveOrder(r, g, SDL_SCANCODE_M, x, y);
    }
}


// The acolytes beyond the first keep walked to the barracks and made
// swordsmen there (TRANSFORM, its first offer) while the mana lasts; the
// swordsmen who stood by it sent to wait north of it first.
void ArmSpareAcolytes(RoadFixture& r, int keep) {
    World& w = r.world();
    const auto beside = BesideBarracks(r, kLegendPlayer);
    if (beside.empty()) return;
    for (grip g : UnitsOfType(r, kLegendPlayer, -1)) {
        const Unit* u = AFindObject<Unit>(g);
        if (u && std::find(beside.begin(), beside.end(), std::make_pair(u->TileX(), u->TileY())) != beside.end())
            if (const auto [x, y] = FreeGround(r, 14, 25, 27, 31); x >= 0) GiveOrder(r, g, SDL_SCANCODE_M, x, y);
    }
    r.Pass(60);
    std::vector<std::pair<grip, std::pair<int32, int32>>> sent;
    const std::vector<grip> acolytes = UnitsOfType(r, kLegendPlayer, kAcolyte);
    int spare = int(acolytes.size()) - keep;
    size_t next = 0;
    for (grip g : acolytes) {
        if (spare <= 0) break;
        while (next < beside.size() && w.Units().GetUnitAt(beside[next].first, beside[next].second)) ++next;
        if (next >= beside.size()) break;
        if (GiveOrder(r, g, SDL_SCANCODE_M, beside[next].first, beside[next].second)) {
            sent.push_back({g, beside[next]});
            --spare;
        }
        ++next;
    }
    StepUntil(r, 1500, [&] {
        for (const auto& [g, cell] : sent)
            if (Unit* u = AFindObject<Unit>(g); u && (u->TileX() != cell.first || u->TileY() != cell.second)) return false;
        return true;
    });
    for (const auto& [g, cell] : sent) {
        Unit* u = AFindObject<Unit>(g);
        if (!u || u->adjacentProducer != SF_BARRACKS) continue;
        if (w.GetManaLevel(kLegendPlayer) < 15) break;
        if (!PickUnit(r, g)) continue;
        PressKey(r, SDL_SCANCODE_T);
        ClickChoiceButton(r, 2);
    }
    StepUntil(r, 3000, [&] {
        for (const auto& [g, cell] : sent)
            if (Unit* u = AFindObject<Unit>(g); u && u->TransformTarget()) return false;
        return true;
    });
}

// The state of the battle in a line, for the message of a failed check:
// the tick, both sides' mana, their units by type (count x type) and the
// structures that count (owner:function@cell=hit points).
std::string FieldSummary(RoadFixture& r) {
    std::string out = "tick " + std::to_string(r.Tick()) + ", mana " +
                      std::to_string(r.world().GetManaLevel(kLegendPlayer)) + "/" +
                      std::to_string(r.world().GetManaLevel(kLegendEnemy));
    for (int32 side : {kLegendPlayer, kLegendEnemy}) {
        std::map<int, int> n;
        for (Unit* u : SideUnits(r, side)) ++n[u->type];
        out += "; side " + std::to_string(side) + ":";
        for (const auto& [type, count] : n) out += " " + std::to_string(count) + "x" + std::to_string(type);
    }
    out += ";";
    for (int32 i = 0; i < r.map().SpaceCount(); ++i) {
        const MapSpace* s = r.map().SpaceAt(i);
        if (s && r.map().GetSpace(s->x, s->y) == s && (s->owner == kLegendPlayer || s->owner == kLegendEnemy) &&
            CountedStructure(s))
            out += " " + std::to_string(s->owner) + ":" + std::to_string(s->function) + "@" + std::to_string(s->x) +
                   "," + std::to_string(s->y) + "=" + std::to_string(s->hitPoints);
    }
    return out;
}

// Mana spent as it comes, as a player spends it: more acolytes summoned
// while fewer than most pray, then the spare acolytes beyond the first keep
// made swordsmen while their transformations can be paid. (Spending a
// little now and then left the mana piling up while the army wore away.)
void SpendMana(RoadFixture& r, int keep, int most) {
    for (int i = 0; i < most && !r.world().Winner() && CountOfType(r, kLegendPlayer, kAcolyte) < most &&
                    r.world().GetManaLevel(kLegendPlayer) >= 40;
         ++i)
        SummonAcolyte(r);
    if (!r.world().Winner() && CountOfType(r, kLegendPlayer, kAcolyte) > keep &&
        r.world().GetManaLevel(kLegendPlayer) >= 15 && !BesideBarracks(r, kLegendPlayer).empty())
        ArmSpareAcolytes(r, keep);
}

// What a fighter goes for: an enemy fighter in sight within 8 cells, else
// any enemy in sight within 5, else the nearest cell of an enemy structure
// that counts with nobody on or below it; once none stands, a free cell of
// the enemy's portal (a fighter on it stays), else the nearest enemy. A
// target in the fog is walked to (MOVE TO beside it) rather than attacked.
void SendFighter(RoadFixture& r, grip fighter) {
    Unit* u = AFindObject<Unit>(fighter);
    if (!u) return;
    const ViewPort& v = r.view();
    auto distance = [&](const Unit* f) { return u->DistanceTo(f->TileX(), f->TileY()); };
    Unit* foe = nullptr;
    for (Unit* f : SideUnits(r, kLegendEnemy))
        if (f->type != kAcolyte && !v.IsFogged(f->TileX(), f->TileY()) && distance(f) <= 8 && (!foe || distance(f) < distance(foe)))
            foe = f;
    if (!foe)
        for (Unit* f : SideUnits(r, kLegendEnemy))
            if (!v.IsFogged(f->TileX(), f->TileY()) && distance(f) <= 5 && (!foe || distance(f) < distance(foe))) foe = f;
    int32 x = -1, y = -1, bestRank = 0;
    // With the enemy's structures down its acolytes come only through its
    // portal, which no blow breaks: fighters standing on its cells keep
    // them from coming, and strike whatever comes near.
    bool standing = false;
    for (int32 i = 0; i < r.map().SpaceCount() && !standing; ++i) {
        const MapSpace* s = r.map().SpaceAt(i);
        standing = s && s->owner == kLegendEnemy && CountedStructure(s) && r.map().GetSpace(s->x, s->y) == s;
    }
    if (const MapSpace* portal = r.map().FindSpaceByFunc(SF_PORTAL, kLegendEnemy); !foe && !standing && portal) {
        if (r.map().GetSpace(u->TileX(), u->TileY()) == portal) return;
        for (uint32 k = 0; k < portal->CellCount(); ++k)
            if (!r.world().Units().GetUnitAt(portal->Cell(k).x, portal->Cell(k).y)) {
                GiveOrder(r, fighter, SDL_SCANCODE_M, portal->Cell(k).x, portal->Cell(k).y);
                return;
            }
    }
    if (foe) {
        x = foe->TileX(), y = foe->TileY();
    } else {
        for (int32 i = 0; i < r.map().SpaceCount(); ++i) {
            const MapSpace* s = r.map().SpaceAt(i);
            if (!s || s->owner != kLegendEnemy || !CountedStructure(s) || r.map().GetSpace(s->x, s->y) != s) continue;
            for (uint32 k = 0; k < s->CellCount(); ++k) {
                const int32 cx = s->Cell(k).x, cy = s->Cell(k).y;
                if (r.world().Units().GetUnitAt(cx, cy) || r.world().Units().GetUnitAt(cx, cy + 1)) continue;
                // The crypt first: its death knights shrug off the swordsmen's
                // blows (one hit point a blow), so it must fall before the
                // opponent has the mana for many of them.
                const int32 rank = s->function == SF_CRYPT ? 0 : MAP_W + MAP_H;
                if (x < 0 || u->DistanceTo(cx, cy) + rank < u->DistanceTo(x, y) + bestRank)
                    x = cx, y = cy, bestRank = rank;
            }
        }
    }
    if (x < 0)
        for (Unit* f : SideUnits(r, kLegendEnemy))
            if (x < 0 || distance(f) < u->DistanceTo(x, y)) x = f->TileX(), y = f->TileY();
    if (x < 0) return;
    if (v.IsFogged(x, y))
        GiveOrder(r, fighter, SDL_SCANCODE_M, x, std::min(y + 1, MAP_H - 1));
    else
        GiveOrder(r, fighter, SDL_SCANCODE_A, x, y);
}

// The battle fought by the player's orders until it is decided (at most the
// rounds of 150 ticks): every few rounds the mana spent on the army, and
// each fighter that is not fighting sent on; those still at home go once
// four of them are there. The winner, 0 when none.
int32 WinByOrders(RoadFixture& r, int rounds) {
    World& w = r.world();
    for (int round = 0; round < rounds && !w.Winner(); ++round) {
        if (round % 5 == 0) SpendMana(r, 4, 7);
        std::vector<grip> idle;
        int home = 0;
        for (grip g : UnitsOfType(r, kLegendPlayer, -1))
            if (const Unit* u = AFindObject<Unit>(g); u && u->currentAction != UA_ATTACK) {
                idle.push_back(g);
                home += u->TileY() >= 25;
            }
        // Once the battle is decided its victory panel is in front: a click
        // meant for the map would be its Done.
        for (grip g : idle)
            if (Unit* u = AFindObject<Unit>(g); u && !w.Winner() && (u->TileY() < 25 || home >= 4))
                SendFighter(r, g);
        r.Pass(150);
    }
    return w.Winner();
}

// The main menu's button of the page, clicked in BattleFixture terms (for
// the child process, which has no road fixture).
void ClickMenuButton(BattleFixture& b, uint8 page, int button) {
    MainMenu* menu = AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(menu, nullptr);
    if (menu->Page() != page) ClickButton(b, menu->Button(MM_PAGE_MAIN, page == MM_PAGE_SINGLE ? 0 : 1));
    ClickButton(b, menu->Button(page, button));
}

std::string TrailText(const RoadFixture& r) {
    std::string out = "rooms:";
    for (int32 room : r.Trail()) out += " " + std::to_string(room);
    return out;
}

// A won battle's end as the player sees it: the victory panel awaited and
// its Done, the assessment counted up and clicked through. The pictures
// are the road's (road_victory, road_assessment).
void ThroughVictoryAndAssessment(RoadFixture& r, const std::string& road) {
    for (int i = 0; i < 2000 && BattleOutcome() < 0; ++i) r.Pass();
    PersonShot((road + "_victory").c_str());
    ASSERT_EQ(r.AwaitOutcome(2000), 1);
    ASSERT_TRUE(r.PassTo(ROOM_ASSESS, 50)) << TrailText(r);
    r.Pass(60);
    PersonShot((road + "_assessment").c_str());
    for (int i = 0; i < 40 && r.Room() == ROOM_ASSESS; ++i) r.ClickAt(160, 200);
    ASSERT_NE(r.Room(), ROOM_ASSESS) << "the assessment clicked through";
}


}  // namespace

// The restored battle's side of the story road: the program started again
// at its main menu, Single Player, Load, the slot; then the battle goes on.
TEST(RoadsChild, TheSavedStoryBattleLoadedFromTheMainMenu) {
    FreshRestore::ChildAtMenu([](BattleFixture& b, int64_t clock, int slot) {
        b.Step(30);  // the menu faded in (in a real window it takes no click before)
        ClickMenuButton(b, MM_PAGE_SINGLE, 0);
        SaveMenu* screen = FrontPopup<SaveMenu>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->HasFile(slot - 1));
        const TClipRect& r = AObject<VRH_Button>(screen->SlotButton(slot - 1))->Scrim().clipArea;
        b.MouseTo((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
        b.MouseButton(true);
        b.Settle();
        b.MouseButton(false);
        b.Step();
        if (clock >= 0) b.AdvanceClockTo(clock);
        b.Step();
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
        EXPECT_STREQ(CurrentAppState()->scenarioName, "9155");
        FreshRestore::Report(HashLines(b, 300));
    });
}

TEST(Roads, TheStoryFromTheIntroductionToTheNextStage) {
    FreshRestore fresh;
    RoadOptions o;
    o.intro = true;
    o.appData = fresh.Options(BattleOptions()).appData;
    RoadFixture r(o);
    ASSERT_EQ(r.Room(), ROOM_CINE) << "the introduction first";
    r.Pass(30);
    PersonShot("story_intro");
    ASSERT_TRUE(r.PassTo(ROOM_MAINMENU, 20000));
    r.Pass(5);
    PersonShot("story_menu");
    r.ClickMenu(MM_PAGE_SINGLE, 1);  // New story
    ASSERT_TRUE(r.PassTo(ROOM_STORY, 50));
    r.Pass(2);
    PersonShot("story_map");
    r.ClickRegion(2);  // story line 1's first region
    EXPECT_EQ(gGlobals.gameMode, 1);
    ASSERT_TRUE(r.PassTo(ROOM_CHOOSE, 20000));
    r.Pass(2);
    PersonShot("story_hero_choice");
    r.ClickAt(kHero2X, kHero2Y);
    EXPECT_EQ(gGlobals.storyPath, 2);
    ASSERT_TRUE(r.PassTo(ROOM_WORLD, 20000));
    EXPECT_EQ(r.Trail(), (std::vector<int32>{ROOM_CINE, ROOM_MAINMENU, ROOM_STORY, ROOM_CINE, ROOM_CHOOSE, ROOM_CINE,
                                             ROOM_STORY, ROOM_WORLD}));
    r.Pass(2);
    ASSERT_STREQ(CurrentAppState()->scenarioName, "9155");
    ASSERT_NE(FrontPopup<WinLose>(), nullptr) << "the objectives open over the battle";
    PersonShot("story_objectives");
    r.DoneWithStartWindows();
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);

    // The first orders, then a save through the save screen (F2, a slot, a
    // name, Return).
    TypeCode(r, "RYE/ SOME RYE/");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(OrderAttack(r));
        r.Pass(100);
    }
    PressKey(r, SDL_SCANCODE_F2);
    SaveMenu* screen = FrontPopup<SaveMenu>();
    ASSERT_NE(screen, nullptr);
    r.ClickControl(screen->SlotButton(0));
    for (SDL_Scancode k : {SDL_SCANCODE_R, SDL_SCANCODE_O, SDL_SCANCODE_A, SDL_SCANCODE_D}) PressKey(r, k);
    r.KeyDown(SDL_SCANCODE_RETURN);
    r.KeyUp(SDL_SCANCODE_RETURN);
    PersonShot("story_save_screen");
    ASSERT_TRUE(fresh.StepSaving(r, 1));
    const std::string mine = HashLines(r, 300);
    ASSERT_TRUE(fresh.RunChild("RoadsChild.TheSavedStoryBattleLoadedFromTheMainMenu"));
    EXPECT_TRUE(SameLines(mine, fresh.Reported())) << "the restored battle goes on alike";

    // Fought to its end, the victory panel's Done.
    PersonShot("story_battle");
    ASSERT_EQ(FightByOrders(r, 80), 2) << "the battle is won";
    ASSERT_NO_FATAL_FAILURE(ThroughVictoryAndAssessment(r, "story"));
    ASSERT_TRUE(r.PassTo(ROOM_STORY, 20000)) << TrailText(r);
    Story* story = AFindObject<Story>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(story, nullptr);
    PersonShot("story_next_stage");
    EXPECT_EQ(gGlobals.level, 1) << "the next stage";
    EXPECT_EQ(story->PendingRoom(), ROOM_WORLD) << "the map leads on to the next stage's battle";
    const std::vector<int32> tail(r.Trail().end() - 4, r.Trail().end());
    EXPECT_EQ(tail, (std::vector<int32>{ROOM_WORLD, ROOM_ASSESS, ROOM_CINE, ROOM_STORY})) << TrailText(r);
}

// What stands on the field: each unit's type, side, cell and hit points,
// sorted; the goblins' cells left out (the band's followers are placed round
// their leader by the synchronised generator, which a replay does not wind
// back).
std::vector<std::string> Field(RoadFixture& r) {
    std::vector<std::string> out;
    for (int32 side = 0; side < SIDES; ++side)
        for (Unit* u : SideUnits(r, side))
            out.push_back(std::to_string(u->type) + " " + std::to_string(side) + " " +
                          (u->type == 29 ? std::string("band")
                                         : std::to_string(u->TileX()) + "," + std::to_string(u->TileY())) +
                          " " + std::to_string(u->hitPoints));
    std::sort(out.begin(), out.end());
    return out;
}

// The skirmish is lost when the player's swordsmen and archer are gone: each
// disbanded with the panel's button; the defeat, the death screen, its
// replay (and the confirmation's Done) give the same battle from its start.
TEST(Roads, ABattleLostAndPlayedAgainFromTheDeathScreen) {
    RoadOptions o;
    o.scenario = 9114;
    RoadFixture r(o);
    ASSERT_EQ(r.Room(), ROOM_WORLD);
    r.DoneWithStartWindows();
    const std::vector<std::string> start = Field(r);
    // The encyclopedia from the battle: the menu (E), a category's first
    // page, its DONE, the menu's Done, and the battle goes on.
    PressKey(r, SDL_SCANCODE_E);
    EncyMenu* menu = FrontPopup<EncyMenu>();
    ASSERT_NE(menu, nullptr);
    r.ClickControl(menu->Button(ENCY_CRITTERS));
    Encyclopedia* page = FrontPopup<Encyclopedia>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Opened());
    PersonShot("lost_encyclopedia");
    r.ClickControl(page->DoneButton());
    ASSERT_EQ(FrontPopup<EncyMenu>(), menu);
    r.ClickControl(menu->Button(menu->ButtonCount() - 1));
    EXPECT_EQ(FrontPopup<EncyMenu>(), nullptr);
    EXPECT_FALSE(r.world().Paused());
    EXPECT_EQ(Field(r), start) << "the battle held still behind the encyclopedia";
    for (Unit* u : SideUnits(r, 2)) {
        if (u->type != 27 && u->type != 22) continue;
        SelectUnit(r, u);
        ClickPanelButton(r, 4);  // DISBAND
    }
    ASSERT_EQ(r.AwaitOutcome(3000), 0) << "a defeat";
    ASSERT_TRUE(r.PassTo(ROOM_DEATH, 50)) << TrailText(r);
    r.Pass(2);
    PersonShot("lost_death_screen");
    Death* death = AFindObject<Death>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(death, nullptr);
    r.ClickControl(death->ButtonGrip(Death::kReplay));
    SubOptionMenu* confirm = FrontPopup<SubOptionMenu>();
    ASSERT_NE(confirm, nullptr);
    r.ClickControl(confirm->DoneButton());
    ASSERT_TRUE(r.PassTo(ROOM_WORLD, 50)) << TrailText(r);
    EXPECT_EQ(r.Trail(), (std::vector<int32>{ROOM_WORLD, ROOM_DEATH, ROOM_WORLD}));
    EXPECT_STREQ(CurrentAppState()->scenarioName, "9114");
    EXPECT_EQ(r.world().Winner(), 0);
    EXPECT_EQ(Field(r), start) << "the battle from its start";
}

// The legend opened from the main menu by a player who has finished the
// story lines: the character made (Random Char, Done), the introduction's
// hall left, the first stage chosen on the map (region 9, the Stone Locks);
// the battle begins with the legend opponent in front of the objectives.
// The pictures are a person's (legend_*) when asked.
void ToTheLegendsFirstStage(RoadFixture& r, std::string* name) {
    ASSERT_EQ(r.Room(), ROOM_MAINMENU);
    r.ClickMenu(MM_PAGE_SINGLE, 2);  // Legend
    EXPECT_EQ(gGlobals.gameMode, GM_LEGEND);
    ASSERT_TRUE(r.PassTo(ROOM_MAKECHAR, 20000)) << TrailText(r);
    r.Pass(2);
    PersonShot("legend_makechar");
    r.ClickAt(159 + 20, 163 + 8);  // Random Char
    r.Pass(2);
    r.ClickAt(110 + 20, 256 + 8);  // Done
    ASSERT_TRUE(r.PassTo(ROOM_INTROHALL, 50)) << TrailText(r);
    *name = gGlobals.playerChar.name;
    EXPECT_NE(*name, "");
    r.Pass(2);
    PersonShot("legend_introhall");
    r.ClickAt(kHallExitX, kHallExitY);
    ASSERT_TRUE(r.PassTo(ROOM_STORY, 50)) << TrailText(r);
    r.Pass();
    PersonShot("legend_map");
    r.ClickRegion(9);
    ASSERT_TRUE(r.PassTo(ROOM_WORLD, 2000)) << TrailText(r);
    r.Pass(2);
    EXPECT_STREQ(CurrentAppState()->scenarioName, "9292");
    EXPECT_EQ(r.Trail(), (std::vector<int32>{ROOM_MAINMENU, ROOM_CINE, ROOM_MAKECHAR, ROOM_INTROHALL, ROOM_STORY,
                                             ROOM_WORLD}));
    EXPECT_NE(FrontPopup<LegendOpponent>(), nullptr) << "the legend opponent in front";
    PersonShot("legend_opponent");
}

// The legend's first stage won as a new player wins it, without typed
// codes: the start windows closed with their Done, the acolytes made
// swordsmen at the barracks by the panel's orders, then the legend's army
// sent in at once, while the opponent is at its weakest, and the mana spent
// on more swordsmen as it comes; the stage is won within twenty minutes of
// the battle's game clock (20 ticks a second).
void WinTheLegendsFirstStage(RoadFixture& r) {
    r.DoneWithStartWindows();
    EXPECT_EQ(FrontPopup<LegendOpponent>(), nullptr);
    EXPECT_EQ(FrontPopup<WinLose>(), nullptr);
    // The objectives (the panel's button, V) say what wins the stage.
    PressKey(r, SDL_SCANCODE_V);
    ASSERT_TRUE(StepUntil(r, 40, [] { return FrontPopup<WinLose>() != nullptr; }));
    const std::string wins = FrontPopup<WinLose>()->Text(0);
    EXPECT_NE(wins.find("Destroy all enemy structures and creatures; portals stand."), std::string::npos) << wins;
    PersonShot("legend_objectives");
    PressKey(r, SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(FrontPopup<WinLose>(), nullptr);
    ArmAtBarracks(r);
    EXPECT_GT(CountOfType(r, kLegendPlayer, kSwordsman), 0) << "the barracks made swordsmen";
    PersonShot("legend_battle");
    ASSERT_EQ(WinByOrders(r, 600), kLegendPlayer) << "the stage is won; " << FieldSummary(r);
    EXPECT_LT(r.Tick(), 20u * 60 * 20) << "won within twenty minutes; " << FieldSummary(r);
}

// The legend road: the first stage reached from the main menu and won by
// orders; the victory's Done, the assessment clicked through, the hall of
// legends with the new legend in campaign.dat, its exit to the campaign map,
// which shows the legend's next stage and goes on to its battle.
TEST(Roads, TheLegendFromTheMainMenuToTheHallAndItsNextStage) {
    RoadOptions o;
    o.doneFlags = 0x1F;
    o.seed = 12;
    RoadFixture r(o);
    std::string name;
    ASSERT_NO_FATAL_FAILURE(ToTheLegendsFirstStage(r, &name));
    ASSERT_NO_FATAL_FAILURE(WinTheLegendsFirstStage(r));

    // The assessment clicked through leads to the hall, which has merged
    // the new legend into campaign.dat.
    ASSERT_NO_FATAL_FAILURE(ThroughVictoryAndAssessment(r, "legend"));
    ASSERT_TRUE(r.PassTo(ROOM_HALL, 50)) << TrailText(r);
    EXPECT_EQ(gGlobals.level, 1) << "the stage counted";
    r.Pass(2);
    PersonShot("legend_hall");
    Hall* hall = AFindObject<Hall>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(hall->Count(), 1);
    EXPECT_EQ(hall->Shown(), 0);
    EXPECT_EQ(hall->Record(0)->name, name);
    CampaignContents file;
    ASSERT_EQ(ReadCampaignFile(file), HALL_FILE_READ);
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.current, 0);
    EXPECT_EQ(file.records[0].name, name);
    EXPECT_EQ(file.records[0].stages, 1);
    EXPECT_EQ(file.records[0].legendCode, gGlobals.legendRow);
    EXPECT_GT(file.records[0].score, 0) << "the stage scored";
    EXPECT_EQ(file.records[0].score, gGlobals.assessTotalA);

    // The hall's exit: the campaign map shows the next stage of the legend's
    // row, then leads on to its battle.
    r.ClickAt(kHallExitX, kHallExitY);
    ASSERT_TRUE(r.PassTo(ROOM_STORY, 50)) << TrailText(r);
    r.Pass();
    Story* story = AFindObject<Story>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(story, nullptr);
    int32 stages[16];
    GetLegendStages(stages, gGlobals.legendRow);
    EXPECT_EQ(stages[0], 9) << "the first stage was the region clicked";
    EXPECT_EQ(story->Selection(), stages[1]) << "the next stage's region";
    EXPECT_EQ(story->PendingRoom(), ROOM_WORLD);
    r.Pass(2);
    PersonShot("legend_next_stage");
    const std::vector<int32> tail(r.Trail().end() - 4, r.Trail().end());
    EXPECT_EQ(tail, (std::vector<int32>{ROOM_WORLD, ROOM_ASSESS, ROOM_HALL, ROOM_STORY})) << TrailText(r);
    char next[8];
    MakeScenarioName(next, GM_LEGEND, 1, 0);
    ASSERT_TRUE(r.PassTo(ROOM_WORLD, 20000)) << TrailText(r);
    EXPECT_STREQ(CurrentAppState()->scenarioName, next) << "the next stage's battle";
}

// The legend's first stage is no wall for a new player: reached from the
// main menu and won by the same orders within twenty minutes on every seed
// of a handful (the opponent's start, its buildings on the foundations and
// the legend's additions all come from the seed).
TEST(Roads, TheLegendsFirstStageIsWonByOrdersWithinTwentyMinutesOnSeveralSeeds) {
    for (uint32 seed : CourseSeeds({2u, 4u, 5u, 7u, 11u}, 2)) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RoadOptions o;
        o.doneFlags = 0x1F;
        o.seed = seed;
        RoadFixture r(o);
        std::string name;
        ASSERT_NO_FATAL_FAILURE(ToTheLegendsFirstStage(r, &name));
        ASSERT_NO_FATAL_FAILURE(WinTheLegendsFirstStage(r));
    }
}

// The tutorial from the main menu's button: each lesson read to its end as
// it opens, and each lesson's step done by the player's hands (the acolyte
// summoned, the disc fetched, a cleric made who heals the wolf, the mason
// mix taken to the cottage, a crypt raised, the ghoul researched, ghouls
// sent against the slinger); the last lesson's Done leads back to the menu.
TEST(Roads, TheTutorialFromTheMainMenuToItsLastLesson) {
    RoadFixture r;
    ASSERT_EQ(r.Room(), ROOM_MAINMENU);
    r.ClickMenu(MM_PAGE_MAIN, 2);  // Tutorial
    ASSERT_TRUE(r.PassTo(ROOM_WORLD, 50)) << TrailText(r);
    EXPECT_EQ(gGlobals.gameMode, GM_TUTORIAL);
    World& w = r.world();
    PersonShot("tutorial_first_lesson");
    ReadLesson(r, 0);
    TypeCode(r, "RYE/ SOME RYE/ TWIRL");

    Summon(r);
    ASSERT_TRUE(LessonOpens(r));
    ReadLesson(r, 1);

    int32 ix = 3, iy = 29;
    ASSERT_TRUE(FindItem(r, 6, &ix, &iy));
    Unit* runner = IdleAcolyte(r, ix, iy);
    ASSERT_TRUE(runner);
    ASSERT_TRUE(Walk(r, runner, ix, iy));
    ASSERT_TRUE(LessonOpens(r));
    ReadLesson(r, 2);

    // A producer's offer taken by an acolyte walked beside it.
    auto transform = [&](Unit* u, const MapSpace* s, int32 choice, int32 type) {
        const auto near = Beside(r, s, u->TileX(), u->TileY());
        ASSERT_FALSE(near.empty());
        ASSERT_TRUE(Walk(r, u, near[0].first, near[0].second));
        r.Pass(5);
        SelectUnit(r, u);
        PressKey(r, SDL_SCANCODE_T);
        ClickChoiceButton(r, choice);
        ASSERT_TRUE(StepUntil(r, 3000, [&] { return u->type == type; })) << "type " << type;
    };
    MapSpace* temple = r.map().FindSpaceByFunc(SF_TEMPLE, 2);
    ASSERT_TRUE(temple);
    Unit* cleric = IdleAcolyte(r, temple->x, temple->y, {runner});
    ASSERT_TRUE(cleric);
    transform(cleric, temple, 2, 4);
    ASSERT_TRUE(LessonOpens(r));
    ReadLesson(r, 4);

    Unit* wolf = nullptr;
    for (Unit* u : SideUnits(r, 1))
        if (u->type == 21) wolf = u;
    ASSERT_TRUE(wolf);
    for (int i = 0; i < 8 && !gGlobals.tutorialState[3] && AFindObject<Unit>(wolf->OwnGrip()); ++i) {
        SelectUnit(r, cleric);
        PressKey(r, SDL_SCANCODE_S);
        ClickMapCell(r, wolf->TileX(), wolf->TileY());
        StepUntil(r, 300 + TUTORIAL_DELAY, [&] { return gGlobals.tutorialState[3] != 0; });
    }
    ASSERT_EQ(gGlobals.tutorialState[3], 1) << "the wolf healed";

    ix = 28, iy = 1;
    ASSERT_TRUE(FindItem(r, 21, &ix, &iy));
    Unit* mason = IdleAcolyte(r, ix, iy, {runner});
    ASSERT_TRUE(mason);
    ASSERT_TRUE(Walk(r, mason, ix, iy, 3000));
    SelectUnit(r, mason);
    PressKey(r, SDL_SCANCODE_I);
    ClickMapCell(r, 23, 18);
    ASSERT_TRUE(StepUntil(r, 3000, [] { return Lesson() != nullptr; }));
    ASSERT_TRUE(LessonOpens(r));
    ReadLesson(r, 5);

    MapSpace* found = r.map().GetSpace(5, 27);
    ASSERT_TRUE(found && found->IsFoundation());
    std::vector<Unit*> builders;
    for (uint32 i = 0; i < found->CellCount(); ++i) {
        Unit* u = IdleAcolyte(r, found->Cell(i).x, found->Cell(i).y, builders);
        ASSERT_TRUE(u);
        builders.push_back(u);
        ASSERT_TRUE(Walk(r, u, found->Cell(i).x, found->Cell(i).y));
    }
    ASSERT_TRUE(StepUntil(r, 600, [&] { return found->CheckOccupied() != 0; }));
    SelectUnit(r, builders[0]);
    PressKey(r, SDL_SCANCODE_T);
    ClickChoiceButton(r, 3);
    ASSERT_TRUE(StepUntil(r, 600, [] { return Lesson() != nullptr; }));
    ASSERT_TRUE(LessonOpens(r));
    ReadLesson(r, 6);

    r.ClickControl(w.Record().researchButton);
    SpendExperience* shop = FrontPopup<SpendExperience>();
    ASSERT_TRUE(shop);
    const int32 row = ShopRowOfType(shop, 8);
    ASSERT_GE(row, 0);
    r.ClickAt(60, 116 + 12 * row + 5);
    ASSERT_TRUE(StepUntil(r, 6000, [] { return Lesson() != nullptr; }));
    ASSERT_TRUE(LessonOpens(r));
    ReadLesson(r, 7);

    TypeCode(r, "TWIRL");
    for (int i = 0; i < 3; ++i) Summon(r);
    std::vector<Unit*> ghouls;
    for (int i = 0; i < 3; ++i) {
        Unit* u = IdleAcolyte(r, found->x, found->y, ghouls);
        ASSERT_TRUE(u);
        transform(u, found, 3, 8);
        ghouls.push_back(u);
    }
    for (int round = 0; round < 6 && w.Winner() == 0; ++round) {
        for (Unit* g : ghouls) {
            const std::vector<Unit*> enemy = SideUnits(r, 4);
            if (enemy.empty() || !AFindObject<Unit>(g->OwnGrip())) continue;
            SelectUnit(r, g);
            PressKey(r, SDL_SCANCODE_A);
            ClickMapCell(r, enemy[0]->TileX(), enemy[0]->TileY());
        }
        StepUntil(r, 1500, [&] { return w.Winner() != 0; });
    }
    ASSERT_EQ(w.Winner(), 2);
    ASSERT_TRUE(StepUntil(r, 400, [] { return Lesson() != nullptr; }));
    ASSERT_TRUE(LessonOpens(r));
    PersonShot("tutorial_last_lesson");
    ReadLesson(r, TUTORIAL_LAST_LESSON);
    ASSERT_TRUE(r.PassTo(ROOM_MAINMENU, 50)) << TrailText(r);
    EXPECT_EQ(r.Trail(), (std::vector<int32>{ROOM_MAINMENU, ROOM_WORLD, ROOM_MAINMENU}));
}

// From the main menu: the credits turned to their last page and left with
// Done; then the menu left idle until the show-off starts, which a key ends
// back at the main menu.
TEST(Roads, TheCreditsAndTheShowOffFromTheMainMenu) {
    RoadFixture r;
    ASSERT_EQ(r.Room(), ROOM_MAINMENU);
    r.ClickMenu(MM_PAGE_MAIN, 3);  // Credits
    ASSERT_TRUE(r.PassTo(ROOM_CREDITS, 50));
    r.Pass(2);
    Credits* credits = AFindObject<Credits>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(credits, nullptr);
    for (int i = 0; i < 40 && credits->Page() < CREDITS_PAGES; ++i) r.ClickControl(credits->ButtonGrip(Credits::kRight));
    EXPECT_EQ(credits->Page(), CREDITS_PAGES) << "the last page";
    r.ClickControl(credits->ButtonGrip(Credits::kDone));
    ASSERT_TRUE(r.PassTo(ROOM_MAINMENU, 50));
    ASSERT_TRUE(r.PassTo(ROOM_WORLD, MM_IDLE_TICKS + 100)) << "the show-off after the idle menu";
    EXPECT_EQ(gGlobals.gameMode, GM_SHOWOFF);
    r.Pass(40);
    r.Key(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(r.PassTo(ROOM_MAINMENU, 400));
    EXPECT_EQ(r.Trail(), (std::vector<int32>{ROOM_MAINMENU, ROOM_CREDITS, ROOM_MAINMENU, ROOM_WORLD, ROOM_MAINMENU}));
}
