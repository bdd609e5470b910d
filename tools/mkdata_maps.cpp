// The sample scenario maps. Each is a battlefield of 32 x 40 tiles that a
// person can play: side 4 holds the north, side 2 the south, a river runs
// across the middle with a fixed bridge, a ford and two drawbridges (one
// lowered by a trip switch, one by a pressure plate); each side has a portal
// and producers, and the map has foundations with their swap series, a keep
// behind a wall with a gate, a camp, a cauldron, a randomizer, an aqueduct,
// a mine shaft with its exit, a village cottage, hot spots, start locations
// for the scenario's items, and the terrain kinds the units react to (lava,
// a vent, a chasm, ice and bone fields, a glyph, a wind gate, swamp,
// standing stones).
//
//   9110  an ordinary story battle: the story stages' armies (the player's
//         outnumbering a slow opponent's) and win conditions (the other side
//         left no structure and no creature)
//   9111  the open field: the ordinary battlefield with no unit and no win
//         condition, for a look at the battle's parts on their own; no room
//         starts it
//   9112  a number ending in 2: start foundations handed out at set-up, two
//         swap series on one foundation tile, random units, default wins;
//         the first stage of a legend begun in region 0, with the legend
//         stages' opponent temper
//   9114  a skirmish: two hostile armies left guarding on the south bank,
//         swordsmen, an archer and an acolyte against ghouls, slingers, a band
//         of goblins and an acolyte; it is decided when the ghouls and the
//         slingers, or the swordsmen and the archer, are all dead
//   9118  the proving field: two acolytes of side 2 at its structures; side
//         2 wins once side 4 holds no structure that counts, side 4 once side
//         2 has no unit left
//   9116  the acolytes' yard: side 4 (the computer) starts with three
//         acolytes by its portal, likes ghouls, which its crypt makes, and
//         keeps a camp by its portal; it wins once a key, lying in the open
//         east of its runestone, is brought to that camp
//   9117  the builders' ground: no randomizer; side 4 starts with eight
//         acolytes by its portal and three ghouls in its north-east, and
//         likes swordsmen, which only a barracks makes: it has none, so its
//         acolytes must raise one on a neutral foundation
//   9119  the shut bridge: the ford is flooded and a wall of the wild side
//         stands on the bridge's north end, so the only way south is through
//         it; three swordsmen of side 4 north of the river, an opponent that
//         attacks at every cycle and calls one helper for a blocked way
//   9310  the trip-switch ring of its number: space 4 is the trip switch,
//         spaces 130, 131 and 132 the clusters its cells pass to in turn; a
//         story stage, with the story stages' armies and win conditions
//   9330  the titans' vale: an ordinary battlefield whose number the
//         computer opponent knows, a stone titan of the wild side roaming
//         it: there the opponent's units run from a titan instead of fighting;
//         a story stage, the titan beside the story stages' armies
//   9430  the tutorial: the village cottage stands at (23, 17)-(24, 18), so
//         that the space at (23, 18) is the one its set-up damages; side 4's
//         portal belongs to the wild side, and no ground hurts a walker (no
//         thicket, bone field, vent or lava); side 2 starts with five acolytes, side 4 with one
//         sleeping slinger, the wild side with a wolf at 7 of its 12 hit
//         points; side 2 or 4 wins when the other has no unit left. Every
//         tutorial event has its step: a sixth acolyte summoned (0), the disc
//         that appears then taken (1), an acolyte made a cleric at the
//         temple (2), the wolf healed whole by the cleric (3), the cottage
//         mended with the mason mix that appears then (4), a crypt raised on
//         the crypt's foundation at (5, 27) (5), the ghoul researched (6),
//         the battle won or lost (7)
//   9115, 9195, 9235, 9250, 9355  the battles of the show-off demonstration,
//         ordinary battlefields of their regions (9235 and 9250 are the
//         groups with ambient creatures) with random unit lines; 9195 also
//         carries every section a story battle may have (win conditions,
//         sounds, music, animations, fires, defog rectangles, the computer
//         opponent's values, research, its "#UNITS" armies and placed items);
//         9115, 9235, 9250 and 9355 are story stages too and carry the story
//         stages' armies and win conditions (the demonstration fields both
//         its random lines and those armies, and ends at its timer)
#include <algorithm>
#include <set>

#include "MAPSBASE.HPP"
#include "mkdata_scenario.hpp"
#include "mkdata_terrain.hpp"

namespace mkdata {

namespace {

struct Cell {
    int x, y;
};

class Builder {
public:
    explicit Builder(int32 number) {
        map_.number = number;
        map_.tiles.fill(0);  // grass
        map_.spaces.fill(0);
        map_.records.push_back(SpaceRecord{});  // record 0: never reached through the space map
    }

    ScenarioMap& Map() { return map_; }

    void Tile(int x, int y, int32 tile) {
        if (x < 0 || y < 0 || x >= 32 || y >= 40) Fail("a map cell off the map");
        map_.tiles[size_t(y) * 32 + size_t(x)] = int16(tile);
    }
    void Kind(int x, int y, int kind) { Tile(x, y, PlainTile(kind)); }
    void Fill(int x1, int y1, int x2, int y2, int kind) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) Kind(x, y, kind);
    }
    bool Free(int x, int y) const { return map_.SpaceAt(x, y) == 0; }

    // A space of the given cells (their tiles are the caller's); the
    // record's reference cell is its first cell in (y, x) order.
    int Space(SpaceRecord r, const std::vector<Cell>& cells) {
        const int number = int(map_.records.size());
        Cell first{99, 99};
        for (const Cell& c : cells) {
            if (!Free(c.x, c.y)) Fail("two spaces on one cell");
            map_.spaces[size_t(c.y) * 32 + size_t(c.x)] = int16(number);
            if (c.y < first.y || (c.y == first.y && c.x < first.x)) first = c;
        }
        if (!cells.empty()) {
            r.x = first.x;
            r.y = first.y;
        }
        map_.records.push_back(r);
        return number;
    }
    // A 2 x 2 space showing a run of tiles.
    int Block(int x, int y, Run run, SpaceRecord r) {
        const int32 t = RunTile(run);
        Tile(x, y, t);
        Tile(x + 1, y, t + 1);
        Tile(x, y + 1, t + 2);
        Tile(x + 1, y + 1, t + 3);
        return Space(r, {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}});
    }
    int One(int x, int y, int kind, SpaceRecord r) {
        Kind(x, y, kind);
        return Space(r, {{x, y}});
    }

private:
    ScenarioMap map_;
};

SpaceRecord Rec(int function, int owner, int hp = 0) {
    SpaceRecord r;
    r.function = uint8(function);
    r.owner = owner;
    r.maxHitPoints = hp;
    return r;
}

SpaceRecord WithDest(SpaceRecord r, int x, int y) {
    r.destX = x;
    r.destY = y;
    return r;
}

// What the layouts differ in.
struct Layout {
    const char* title;
    int riverY;        // the river's first row (it is two rows deep)
    bool startFoundations;
    // The opponent's first producer: a barracks where the crypt stands.
    bool opponentBarracks = false;
};

// The foundation's swap series: the foundation tile, the five buildings,
// then cleared ground, rubble, a cottage and the foundation kept.
std::vector<int32> FullSeries() {
    return {RunTile(Run::Foundation), BuildingRun(1), BuildingRun(2), BuildingRun(3), BuildingRun(4), BuildingRun(5),
            RunTile(Run::Cleared),    RunTile(Run::Rubble), RunTile(Run::Cottage), RunTile(Run::OvergrownFoundation)};
}

void Battlefield(Builder& b, const Layout& l) {
    const int ry = l.riverY;
    ScenarioText& text = b.Map().text;
    text.Line(l.title);

    // Ground: patches of the open kinds, forests, fields and the road.
    b.Fill(0, 0, 31, 39, 4);
    b.Fill(10, 9, 14, 12, 17);
    b.Fill(18, 27, 22, 30, 39);
    b.Fill(5, 1, 8, 2, 40);
    b.Fill(24, 36, 27, 38, 42);
    b.Fill(0, 10, 3, 16, 1);
    b.Fill(27, 30, 31, 35, 1);
    b.Fill(18, 8, 20, 10, 38);
    b.Fill(11, 30, 13, 31, 38);
    for (int y = 4; y <= 34; ++y)
        if (y < ry || y > ry + 1) b.Kind(16, y, 20);

    // The river, with a fixed bridge, a ford and deep water.
    b.Fill(0, ry, 31, ry + 1, 15);
    b.Fill(28, ry, 31, ry + 1, 16);
    b.Fill(5, ry, 6, ry + 1, 22);
    b.Fill(16, ry, 17, ry + 1, 21);
    b.Fill(8, ry + 2, 9, ry + 2, 9);

    // Spaces 1 to 4: the two portals, the first drawbridge and the trip
    // switch that lowers it (the trigger rings count on number 4).
    b.Block(15, 36, Run::Portal, Rec(SF_PORTAL, 2));
    b.Block(15, 1, Run::Portal, Rec(SF_PORTAL, 4));
    b.Fill(12, ry, 13, ry + 1, 81);
    b.Space(Rec(SF_MISC, 0), {{12, ry}, {13, ry}, {12, ry + 1}, {13, ry + 1}});
    b.One(10, ry + 3, 79, WithDest(Rec(SF_TRIPSW, 0), 12, ry));

    // The second drawbridge and its pressure plate.
    b.Fill(24, ry, 25, ry + 1, 81);
    b.Space(Rec(SF_MISC, 0), {{24, ry}, {25, ry}, {24, ry + 1}, {25, ry + 1}});
    b.One(22, ry + 3, 56, WithDest(Rec(SF_PRESSUREPL, 0), 24, ry));

    // Producers: side 2 the arbor lodge, barracks and temple; side 4 the
    // crypt and the runestone, or a barracks of its own alone. The side 2
    // barracks keeps a salve, the runestone may drop a random item.
    SpaceRecord barracks = Rec(SF_BARRACKS, 2, 4 * HitPointsPerCell(SF_BARRACKS));
    barracks.item = 8;
    SpaceRecord runestone = Rec(SF_RUNESTONE, 4, 4 * HitPointsPerCell(SF_RUNESTONE));
    runestone.random = 1;
    b.Block(9, 33, Run::Building1, Rec(SF_ARBOR_LODGE, 2, 4 * HitPointsPerCell(SF_ARBOR_LODGE)));
    b.Block(21, 33, Run::Building2, barracks);
    b.Block(4, 35, Run::Building5, Rec(SF_TEMPLE, 2, 4 * HitPointsPerCell(SF_TEMPLE)));
    if (l.opponentBarracks) {
        b.Block(9, 4, Run::Building2, Rec(SF_BARRACKS, 4, 4 * HitPointsPerCell(SF_BARRACKS)));
    } else {
        b.Block(9, 4, Run::Building3, Rec(SF_CRYPT, 4, 4 * HitPointsPerCell(SF_CRYPT)));
        b.Block(21, 4, Run::Building4, runestone);
    }

    // Foundations: one written as a specific crypt foundation, the others
    // generic; more of them where the start buildings are handed out.
    b.Block(5, 27, Run::Foundation, Rec(13, 0));
    b.Block(26, 14, Run::Foundation, Rec(SF_GEN_FOUND, 1));
    if (l.startFoundations) {
        b.Block(11, 24, Run::Foundation, Rec(SF_GEN_FOUND, 0));
        b.Block(20, 24, Run::Foundation, Rec(SF_GEN_FOUND, 1));
        b.Block(5, 13, Run::Foundation, Rec(SF_GEN_FOUND, 0));
        b.Block(20, 14, Run::Foundation, Rec(SF_GEN_FOUND, 3));
        b.Block(12, 7, Run::Foundation, Rec(SF_GEN_FOUND, 0));
    }

    // The keep (its kind makes it one), behind a wall with a gate.
    b.Block(24, 8, Run::Keep, Rec(SF_MISC, 0, 4 * HitPointsPerCell(SF_KEEP)));
    const std::vector<Cell> wall = {{27, 9}, {27, 10}, {20, 11}, {21, 11}, {22, 11}, {24, 11}, {25, 11}, {26, 11}, {27, 11}};
    std::set<std::pair<int, int>> inWall;
    for (const Cell& c : wall) inWall.insert({c.x, c.y});
    for (const Cell& c : wall) {
        const int mask = (inWall.count({c.x - 1, c.y}) ? 8 : 0) | (inWall.count({c.x, c.y - 1}) ? 4 : 0) |
                         (inWall.count({c.x + 1, c.y}) ? 2 : 0) | (inWall.count({c.x, c.y + 1}) ? 1 : 0);
        b.Tile(c.x, c.y, WallTileOfMask(mask));
    }
    b.Space(Rec(SF_MISC, 1, 40 * int32(wall.size())), wall);
    b.One(23, 11, 34, Rec(SF_MISC, 0));

    // Features found by their terrain: a camp of the wild side, a cauldron,
    // the randomizer and an aqueduct.
    b.One(3, ry + 3, 32, Rec(SF_MISC, 3));
    b.One(28, 16, 49, Rec(SF_MISC, 1));
    b.One(18, 16, 78, Rec(SF_MISC, 0));
    b.Kind(2, 30, 51);
    b.Kind(3, 30, 51);
    b.Space(Rec(SF_MISC, 0), {{2, 30}, {3, 30}});

    // The mine shaft and its exit in the north-east.
    b.One(2, 33, 8, WithDest(Rec(SF_MINESHAFT, 0), 29, 6));
    b.Kind(29, 6, 30);

    // The village cottage, a hot spot; two ruins that units gather at.
    SpaceRecord cottage = WithDest(Rec(SF_HOME, 1, 4 * HitPointsPerCell(SF_HOME)), 26, 26);
    cottage.hotSpot = 1;
    if (l.riverY > 18)
        b.Block(23, 17, Run::Cottage, cottage);
    else
        b.Block(27, 24, Run::Cottage, cottage);
    SpaceRecord ruins = WithDest(Rec(SF_MISC, 0), 8, 15);
    ruins.hotSpot = 1;
    b.One(7, 14, 10, ruins);
    ruins = WithDest(ruins, 23, 29);
    b.One(24, 28, 10, ruins);

    // Start locations for the scenario's items, and a map lying by the road.
    for (const Cell& c : std::vector<Cell>{{2, 2}, {29, 2}, {2, 38}, {29, 38}, {17, 25}}) {
        SpaceRecord start = Rec(SF_MISC, 0);
        start.specialLocation = 1;
        b.One(c.x, c.y, 42, start);
    }
    SpaceRecord lying = Rec(SF_MISC, 0);
    lying.item = 10;
    b.One(14, 27, 26, lying);

    // The terrain the units react to.
    b.Fill(29, 12, 30, 13, 2);
    b.Kind(28, 12, 3);
    b.Fill(0, 24, 1, 25, 83);
    b.Fill(6, 16, 7, 16, 76);
    b.Kind(9, 16, 77);
    b.Kind(18, 26, 58);
    b.Kind(14, 14, 57);
    b.Kind(4, 6, 13);
    b.Kind(26, 30, 43);
    b.Fill(1, 4, 2, 5, 25);

    text.UnitLib();
    text.SwapSeries(FullSeries());
    text.Items({{1, false}, {0, true}, {1, false}, {0, false}, {0, false}, {1, true}, {0, true}, {1, true},
                {0, false}, {0, true}, {1, false}});
}

// The sections of a story battle (9195): items stashed and laid out, the
// win conditions, the river's sound, music, a flag at the camp, fires, the
// bridge revealed, the computer opponent's temper, the armies.
void StorySections(ScenarioText& text) {
    text.PlaceItemOn("KEY", 1, "ANY");
    text.PlaceItemAt("HEALING SALVE", 17, 34);
    text.PalCycle(true, 247, 250, 4);
    text.Win({2, "STRUCT", "PORTAL", 4, 1});
    text.Win({4, "UNIT", "GREY ACOLYTE", 2, 0});
    text.Win({2, "ITEM", "DOWRY CHEST", 2, 1, 322, 16, 38});
    text.Win({4, "TERRAIN", "BRIDGE", 4, 2});
    text.Sound(7290, 8, 19);
    text.Music(3);
    text.Anim(322, 3, 22, 3, 1, 4);
    text.Fire(1, 12);
    text.Fire(-1, 0);
    text.Defog(14, 17, 19, 22);
    text.AI({40, 50, 30, 20, 10, 60});
    text.AIUnitPrefs({{"SLINGER", 30}, {"ARCHER", 20}, {"NOBODY", 10}});
    text.AIArg(1, 0);
    text.AIArg(3, 1);
    text.Researched("SLINGER");
    text.Units({{"GREY ACOLYTE", 2, "DEFAULT", 2, ""},
                {"SLINGER", 2, "16,34", 1, ""},
                {"SWORDSMAN", 4, "15,4", 3, ""},
                {"ARCHER", 4, "DEFAULT", 2, "8"},
                {"WOLF", 1, "DEFAULT", 2, ""},
                {"TROLL", 1, "3,24", 1, "SLEEP"}});
}

// The story stages' opponent: no war, a dull wit, no caution, no roaming,
// no items, no spells.
const std::vector<int> kStageTemper = {0, 20, 0, 0, 0, 0};

// What makes a battlefield a story stage: armies of its own, the player's
// fighters outnumbering a slow opponent's, that keeps to its holds; it is
// won when the other side is left no structure and no creature.
// A stage's own creatures (a roaming titan, say) join the armies.
void StoryArmies(ScenarioText& text, const std::vector<ScenarioText::PlacedUnit>& own = {}) {
    text.AI(kStageTemper);
    std::vector<ScenarioText::PlacedUnit> units = {{"GREY ACOLYTE", 2, "DEFAULT", 3},
                                                   {"SWORDSMAN", 2, "DEFAULT", 4},
                                                   {"DEATH KNIGHT", 2, "DEFAULT", 3},
                                                   {"GREY ACOLYTE", 4, "DEFAULT", 2}};
    units.insert(units.end(), own.begin(), own.end());
    text.Units(units);
    for (const int target : {4, 2}) {
        text.Win({6 - target, "STRUCT", "ANY", target, 0});
        text.Win({6 - target, "UNIT", "ANY", target, 0});
    }
}

ScenarioMap Story9110() {
    Builder b(9110);
    Battlefield(b, Layout{"9110 The Ford of Ashmantle", 19, false});
    StoryArmies(b.Map().text);
    return b.Map();
}

// The open field: the ordinary battlefield with nothing on it, no unit and
// no win condition, for a look at the battle's parts on their own. No room
// starts it.
ScenarioMap Open9111() {
    Builder b(9111);
    Battlefield(b, Layout{"9111 The Open Field", 19, false});
    return b.Map();
}

ScenarioMap Proving9118() {
    Builder b(9118);
    Battlefield(b, Layout{"9118 The Proving Field", 19, false});
    b.Map().text.Units({{"GREY ACOLYTE", 2, "DEFAULT", 2, ""}});
    b.Map().text.Win({2, "STRUCT", "ANY", 4, 0});
    b.Map().text.Win({4, "UNIT", "ANY", 2, 0});
    return b.Map();
}

ScenarioMap ShutBridge9119() {
    Builder b(9119);
    const int ry = 19;
    Battlefield(b, Layout{"9119 The Shut Bridge", ry, false});
    b.Fill(5, ry, 6, ry + 1, 15);
    b.Tile(16, ry, WallTileOfMask(2));
    b.Tile(17, ry, WallTileOfMask(8));
    b.Space(Rec(SF_MISC, 1, 40), {{16, ry}, {17, ry}});
    ScenarioText& text = b.Map().text;
    text.AI({99, 99, 30, 0, 0, 0});
    text.Units({{"SWORDSMAN", 4, "16,10", 3, ""}});
    return b.Map();
}

// The legend stages' opponent at the campaign's first stage: no temper of
// its own. It still keeps a fighter, summons when its mana runs high,
// answers blows and goes for the stage's objectives with what its start
// buildings give it; every stage after sharpens it (a wit of 20 at the
// first stage already has its barracks' swordsmen overrun a new legend
// that is still raising its army).
const std::vector<int> kLegendTemper = {0, 0, 0, 0, 0, 0};

// What a new legend brings to every stage of its campaign: acolytes to
// pray and a band of swordsmen. The opponent starts with its barracks, a
// building handed out on a foundation and fighters of its own, and keeps
// its mana for the moment it is attacked; with only the two acolytes the
// set-up gives, a player had to raise a whole army first. The
// set-up's own additions still grow with the stage (the opponent's temper,
// its fighters, the random lines), so that the later stages press harder.
const std::vector<ScenarioText::PlacedUnit> kLegendArmy = {{"GREY ACOLYTE", 2, "DEFAULT", 4},
                                                           {"SWORDSMAN", 2, "DEFAULT", 6}};

ScenarioMap Random9112() {
    Builder b(9112);
    Battlefield(b, Layout{"9112 The Open Marches", 19, true});
    // A second series on the same foundation: a draw of 0 in the first
    // moves on to it; its empty entries are drawn again.
    const std::vector<int32> full = FullSeries();
    b.Map().text.SwapSeries({full[0], full[1], 0, full[3], 0, full[5], 0, full[7], 0, 0});
    b.Map().text.RandUnits({{"GREY ACOLYTE", 1, "DEFAULT", 2},
                            {"GREY ACOLYTE", 2, "DEFAULT", 2},
                            {"GREY ACOLYTE", 3, "DEFAULT", 1},
                            {"GREY ACOLYTE", 1, "5,30", 1}});
    // Placed units of every side: the two players' near their portals, a
    // sleeping band of the wild side, the 2x2 creature, a neutral one.
    b.Map().text.Units({{"GREY ACOLYTE", 2, "14,34", 2, ""},
                        {"KRAKEN", 2, "3,19", 1, ""},
                        {"GHOUL", 4, "15,4", 2, ""},
                        {"WOLF", 0, "3,23", 3, "SLEEP"},
                        {"STONE TITAN", 4, "20,6", 1, ""},
                        {"UNICORN", 1, "26,27", 1, "5"}});
    // The first stage of the legend that begins in region 0: its opponent
    // has the temper of every legend stage's.
    b.Map().text.AI(kLegendTemper);
    return b.Map();
}

ScenarioMap Skirmish9114() {
    Builder b(9114);
    Battlefield(b, Layout{"9114 The Skirmish at Greyford", 19, false});
    ScenarioText& text = b.Map().text;
    text.Win({2, "UNIT", "GHOUL", 4, 0});
    text.Win({2, "UNIT", "SLINGER", 4, 0});
    text.Win({4, "UNIT", "SWORDSMAN", 2, 0});
    text.Win({4, "UNIT", "ARCHER", 2, 0});
    // The front: ghouls and swordsmen in a checkerboard, each next to two
    // or three enemies; the archer behind the swordsmen reaches the whole
    // front, the slingers behind the ghouls reach the swordsmen; the goblins'
    // band and the acolytes stand aside.
    text.Units({{"GHOUL", 4, "8,25", 1, ""},
                {"SWORDSMAN", 2, "9,25", 1, ""},
                {"GHOUL", 4, "10,25", 1, ""},
                {"SWORDSMAN", 2, "8,26", 1, ""},
                {"GHOUL", 4, "9,26", 1, ""},
                {"SWORDSMAN", 2, "10,26", 1, ""},
                {"ARCHER", 2, "9,29", 1, ""},
                {"SLINGER", 4, "8,23", 1, ""},
                {"SLINGER", 4, "10,23", 1, ""},
                {"GOBLIN", 4, "14,25", 3, ""},
                {"GREY ACOLYTE", 4, "4,23", 1, ""},
                {"GREY ACOLYTE", 2, "4,31", 1, ""}});
    return b.Map();
}

// A battlefield with the trigger ring of its number: portcullises for the
// ring's three clusters, a field of old standing stones that fills the space
// table up to the ring's first cluster, then the clusters (space 4, the trip
// switch, passes its cells to them in turn).
void TriggerRing(Builder& b, int32 firstCluster) {
    int ringDest[3][2] = {{3, 8}, {5, 8}, {7, 8}};
    for (auto& d : ringDest) {
        b.Kind(d[0], d[1], 82);
        b.Space(Rec(SF_MISC, 0), {{d[0], d[1]}});
    }
    const size_t first = size_t(firstCluster);
    for (int y = 12; y < 31 && b.Map().records.size() < first; ++y)
        for (int x = 0; x < 32 && b.Map().records.size() < first; ++x) {
            const bool open = b.Free(x, y) && b.Map().TileAt(x, y) == 0 && (x + 2 * y) % 3 == 0;
            if (open) b.One(x, y, (x + y) % 2 ? 13 : 28, Rec(SF_MISC, 0));
        }
    if (b.Map().records.size() != first)
        Fail("the stone field of " + std::to_string(b.Map().number) + " does not reach space " +
             std::to_string(firstCluster - 1));
    for (auto& d : ringDest) b.Space(WithDest(Rec(SF_MISC, 0), d[0], d[1]), {});
}

ScenarioMap Ring9310() {
    Builder b(9310);
    Battlefield(b, Layout{"9310 The Stone Locks", 19, false});
    TriggerRing(b, 130);
    StoryArmies(b.Map().text);
    return b.Map();
}

ScenarioMap Tutorial9430() {
    Builder b(9430);
    Battlefield(b, Layout{"9430 The Training Grounds", 21, false});
    // The enemy has lost its portal to the wild side: the computer opponent
    // summons nothing, and the lessons go at the player's pace.
    b.Map().records[2].owner = 1;
    // Nothing on the land hurts a walker that steps on it: the wolf roams
    // it hurt until the cleric comes, however long that takes, and the
    // thorns of the thickets (by the player's camp and in the west), the
    // bone field south of the river or the vent and its lava in the east
    // would wear it down to its death on its ways.
    b.Fill(27, 30, 31, 35, 4);
    b.Fill(0, 10, 3, 16, 4);
    b.Kind(18, 26, 4);
    b.Fill(28, 12, 30, 13, 4);
    ScenarioText& text = b.Map().text;
    text.Win({2, "UNIT", "ANY", 4, 0});
    text.Win({4, "UNIT", "ANY", 2, 0});
    // Five acolytes (the sixth is the first lesson's summons), a wild wolf,
    // hurt, that roams the land (the cleric's patient: one healing makes it
    // whole), and the enemy's last slinger asleep in the north.
    text.Units({{"GREY ACOLYTE", 2, "DEFAULT", 5, ""},
                {"WOLF", 1, "19,35", 1, "7"},
                {"SLINGER", 4, "16,5", 1, "SLEEP"}});
    return b.Map();
}

// An ordinary battlefield of its region with random unit lines (the
// demonstration places every one of them); with the trigger ring from space
// ringCluster on (0: none).
ScenarioMap ShowOff(int32 number, const char* title, int riverY, int32 ringCluster = 0,
                    bool opponentBarracks = false) {
    Builder b(number);
    Battlefield(b, Layout{title, riverY, false, opponentBarracks});
    if (ringCluster) TriggerRing(b, ringCluster);
    b.Map().text.RandUnits({{"GREY ACOLYTE", 1, "DEFAULT", 3},
                            {"SWORDSMAN", 1, "DEFAULT", 2},
                            {"GREY ACOLYTE", 2, "DEFAULT", 3},
                            {"GHOUL", 2, "DEFAULT", 2}});
    return b.Map();
}

// A battlefield of the demonstration that is also a story stage: its random
// lines for the demonstration, the stage's armies for the story.
ScenarioMap ShowOffStage(int32 number, const char* title, int riverY) {
    ScenarioMap m = ShowOff(number, title, riverY);
    StoryArmies(m.text);
    return m;
}

// The computer opponent's temper for the staged battles below: no war
// (aggression 0, its first aggression phase 24000 ticks away), a middling
// wit, no caution, no roaming, no items, no spells.
const std::vector<int> kBuilderTemper = {0, 60, 0, 0, 0, 0};

ScenarioMap Yard9116() {
    Builder b(9116);
    Battlefield(b, Layout{"9116 The Acolytes' Yard", 19, false});
    b.One(19, 2, 32, Rec(SF_MISC, 4));  // a camp of side 4
    ScenarioText& text = b.Map().text;
    text.PlaceItemAt("KEY", 26, 6);  // next to the item lines it ends
    // Some aggression, so that the side feels strong enough to go for its
    // objective once it has fighters; its first aggression phase is still
    // 12000 ticks away.
    text.AI({50, 60, 0, 0, 0, 0});
    text.AIUnitPrefs({{"GHOUL", 100}});
    text.Win({4, "ITEM", "KEY", 4, 1});
    text.Units({{"GREY ACOLYTE", 4, "15,4", 3, ""}});
    return b.Map();
}

ScenarioMap Vale9330() {
    Builder b(9330);
    Battlefield(b, Layout{"9330 The Titans' Vale", 19, false});
    StoryArmies(b.Map().text, {{"STONE TITAN", 4, "8,12", 1, ""}});
    return b.Map();
}

ScenarioMap Builders9117() {
    Builder b(9117);
    Battlefield(b, Layout{"9117 The Builders' Ground", 19, false});
    // The randomizer's ground is plain grass here: a type without its
    // building has nowhere to be made but on a foundation.
    b.Kind(18, 16, 4);
    ScenarioText& text = b.Map().text;
    text.AI({0, 60, 0, 0, 0, 0});
    text.AIUnitPrefs({{"SWORDSMAN", 100}});
    text.Units({{"GREY ACOLYTE", 4, "15,4", 8, ""}, {"GHOUL", 4, "25,2", 3, ""}});
    return b.Map();
}

}  // namespace

const std::vector<int32>& ScenarioNumbers() {
    static const std::vector<int32> numbers = {9110, 9111, 9112, 9114, 9115, 9118, 9195, 9235, 9250,
                                               9310, 9330, 9355, 9430, 9116, 9117, 9119};
    return numbers;
}

// The story lines' stages on both paths (9110 + 20 k and 9115 + 20 k), the
// legend campaign's (9112 + 20 k) and its last battle, 9410.
bool IsCampaignStage(int32 number) {
    if (number == 9410) return true;
    if (number < 9110 || number > 9395) return false;
    const int32 r = (number - 9110) % 20;
    return r == 0 || r == 5 || r == 2;
}

const std::vector<int32>& CampaignStageNumbers() {
    static const std::vector<int32> numbers = [] {
        std::vector<int32> out;
        const std::vector<int32>& own = ScenarioNumbers();
        for (int32 k = 0; k < 15; ++k)
            for (int32 offset : {0, 5, 2}) {
                const int32 n = 9110 + 20 * k + offset;
                if (std::find(own.begin(), own.end(), n) == own.end()) out.push_back(n);
            }
        out.push_back(9410);
        return out;
    }();
    return numbers;
}

ScenarioMap MakeScenarioMap(int32 number) {
    switch (number) {
        case 9110: return Story9110();
        case 9111: return Open9111();
        case 9112: return Random9112();
        case 9114: return Skirmish9114();
        case 9118: return Proving9118();
        case 9310: return Ring9310();
        case 9330: return Vale9330();
        case 9430: return Tutorial9430();
        case 9115: return ShowOffStage(9115, "9115 The Ford, Crossed Again", 19);
        case 9195: {
            ScenarioMap m = ShowOff(9195, "9195 The Fen Gate", 17);
            StorySections(m.text);
            return m;
        }
        case 9235: return ShowOffStage(9235, "9235 The Old Quarry", 20);
        case 9250: return ShowOffStage(9250, "9250 The Mason's Keep", 18);
        case 9355: return ShowOffStage(9355, "9355 The Cinder Hold", 21);
        case 9116: return Yard9116();
        case 9117: return Builders9117();
        case 9119: return ShutBridge9119();
        default:
            // A stage of the campaign: a battlefield of its own title (the
            // sample lands repeat their terrain) with the demonstration's
            // armies and the objectives' win conditions.
            if (IsCampaignStage(number)) {
                const bool first = (number - 9110) % 20 == 0 ? (number - 9110) / 20 % 3 == 0
                                                             : (number - 9110) / 20 % 3 == 2;
                const char* title = number == 9410                ? " The Last Portal"
                                    : (number - 9110) % 20 == 2   ? " A Legend Begins"
                                    : first                       ? " The Road Begins"
                                                                  : " The Road Goes On";
                // The stone locks' other stages (the engine's trigger rings
                // of 9312 and 9315) pass their trip switch's cells round
                // spaces 126 to 128.
                const int32 ring = number == 9312 || number == 9315 ? 126 : 0;
                const bool legend = number % 10 == 2;
                // A legend's opponent starts from a barracks alone: the
                // crypt's death knights, which a swordsman's blow barely
                // scratches, overran a new legend at any stage it began in.
                // It may still raise a crypt on a foundation.
                ScenarioMap m = ShowOff(number, (std::to_string(number) + title).c_str(), 15 + number / 20 % 7, ring,
                                        legend);
                // A story stage fields armies of its own: the player's
                // fighters outnumber a slow opponent's, that keeps to its
                // holds. A legend stage fields the legend's army, and the
                // set-up adds both sides' units and its random lines. Either
                // is won as its objectives say: the other side left no
                // structure and no creature (a legend stage gets the same
                // from its number).
                if (legend)
                    m.text.Units(kLegendArmy);
                else
                    StoryArmies(m.text);
                // No randomizer on a legend stage's field (its ground is
                // plain grass, as on the builders' ground): the opponent's
                // acolytes that stepped up to it came back as iron golems,
                // banshees and nymphs, types the opponent of an early stage
                // is not allowed to make, and a new legend's swordsmen
                // barely scratch a golem.
                if (legend) m.tiles[size_t(16) * 32 + 18] = int16(PlainTile(4));
                // A legend stage's opponent is a legend of its own, as strong
                // as the stage is late: the battle's set-up sharpens every
                // value of the line by 3 a stage, so that the last stages
                // press hard. (Without the line it would play every stage,
                // the first one too, at full strength.)
                if (legend) m.text.AI(kLegendTemper);
                return m;
            }
            Fail("no sample scenario " + std::to_string(number));
    }
}

}  // namespace mkdata
