// The unit types of the sample data: the table of the 38 creatures, their
// "#UNITLIB" block and their names.
//
// Every type id that the unit and computer-opponent rules treat in a way of
// its own has a creature made for that rule (the last column of the table).
// Names are chosen so that no name is the beginning of another: a unit line
// naming a type by a prefix always finds the one meant.
//
// RESOURCES OF THE UNIT FAMILY
//   ANIM 4000 + 50 id + k      the animations of type id (base 4050 .. 5900):
//        k 0..4                walk, facings south, south-east, east,
//                              north-east, north (west side mirrored)
//        k 10..14              act: the melee swing, skill use, stealing
//        k 20                  stand: 4 idle cels
//        k 25, 26              hurt, seen from the south-east / north-east
//        k 30                  die
//        k 31                  stone figure (seen from the east)
//        k 32, 33, 34          the projectile flying south, south-east, east
//                              (types 11, 15, 22, 28, 31); k 34 of type 1 is
//                              its stance: sitting down to gather mana
//        k 38                  the blast of types 15 and 31
//        k 40..44              second act: the ranged swing, five facings
//   ANIM 1832, 1833, 1834, 1838  the fire bolt of type 17 and its blast
//                              (type 17's projectiles take base 1800)
//   ANIM 2550 .. 2628          portraits (the fifth value of each line; also
//                              the encyclopedia's critter pictures): cel 1
//                              the picture, cel 2 disabled
//   ANIM 316, 318              type 33 sinking/rising and standing
//   ANIM 342, 343, 344         a transformation under way: the cocoon, hurt,
//                              dying
//   ANIM 378, 380              type 1 hurt and dying in its stance
//   ANIM 382, 384              type 24 standing (rocking) and hatching
//   ANIM 306, 337              sinking in water, falling into a cauldron
//   ANIM 338, 340              conversion; the captive's net (looping)
//   ANIM 350, 356, 394         walking effects: dust, splashes, flames
//   ANIM 358, 360              a transformation done or a building raised;
//                              the sparkle of healing, charm and scare
//   ANIM 366, 368              stone breaking; a unit crushed
//   ANIM 386, 388, 390         disbanding (8 cels); teleport; a captive let go
//   ANIM 396, 398, 400         a pressure step; mana gathered and arriving
//   SOUND 7200 .. 7324         see mkdata_units_sounds.cpp
//   TEXT 1120 (+1, +2)         the display names, entry = type id
#include "mkdata_units.hpp"

#include <cstdio>

#include "UNITGRP.HPP"

namespace mkdata {

namespace {

// Animation bases: 50 numbers a type, clear of the fixed pictures.
constexpr int32 kAnimBase = 4000;
constexpr int32 kAnimStep = 50;

// clang-format off
const std::vector<SampleUnitType> kTypes = {
//  id  name               display             cls sp  hp  at df rg  sr sc  opt   tc  tt  rc   ex  rt   rule
    {1,  "GREY_ACOLYTE",    "Grey Acolyte",     'W', 2, 12, 1, 0, 1,  1, 10, true, 10, 0,  0,   5,  0,
     "the base creature: summoned at portals, gathers mana (its skill), sits in its stance, builds walls "
     "(the skill cost), transforms at buildings; bonus on kind 12; turning back takes no time"},
    {2,  "STORM_HAG",       "Storm Hag",        'F', 3, 18, 3, 1, 1,  2, 0,  true, 0,  0,  0,  30,  0,
     "neutral flyer with the periodic area-damage skill; wanders when hurt; never at full speed on kinds "
     "8 and 13"},
    {3,  "BRIGAND",         "Brigand",          'W', 4, 14, 3, 1, 1,  0, 0,  true, 0,  0,  0,  20,  0,
     "neutral thief: steals instead of attacking, keeps a stash, runs off, flees when hit"},
    {4,  "CLERIC",          "Cleric",           'W', 2, 14, 2, 1, 1,  2, 5,  true, 20, 5,  0,  15, 10,
     "healer of allies (skill range 2, cost 5); a computer side's default; the tutorial's healer"},
    {5,  "WOODSMAN",        "Woodsman",         'W', 3, 20, 4, 2, 1,  0, 0,  true, 15, 4,  0,  15, 10,
     "forest walker at full speed on kinds 1, 4, 5, 7, defence bonus on 1 and 7; 20 hit points"},
    {6,  "SHADE",           "Shade",            'W', 3, 16, 3, 1, 1,  3, 20, true, 40, 10, 300, 40, 30,
     "converts units of the player sides (skill range 3, cost 20); dies silently and leaves no body"},
    {7,  "AVENGER",         "Avenger",          'F', 5, 10, 6, 2, 1,  0, 0,  true, 30, 6, 250, 30, 25,
     "raised for one target: hurt only by it, decays, turns back into an acolyte; 10 hit points"},
    {8,  "GHOUL",           "Ghoul",            'W', 3, 18, 5, 1, 1,  0, 0,  true, 25, 6, 150, 25, 20,
     "the crypt's fighter when harpies are not allowed; halves the banshee's blows"},
    {9,  "VAMPIRE",         "Vampire",          'W', 4, 22, 5, 2, 1,  0, 0,  true, 45, 8, 400, 45, 35,
     "drains the life its blows take; at home in bogs (kinds 7, 14); refuses healing salve"},
    {10, "DWARF_MASON",     "Dwarf Mason",      'W', 2, 20, 4, 3, 1,  1, 5,  true, 30, 7, 200, 30, 25,
     "mends constructs and repairs structures (skill range 1, cost 5); walks on structure cells; at home "
     "on rock and walls"},
    {11, "SLINGER",         "Slinger",          'W', 3, 12, 3, 1, 3,  0, 0,  true, 15, 4, 100, 15, 15,
     "band type (leader and followers); slings stones beyond one tile (launch 7274, step 4)"},
    {12, "IRON_GOLEM",      "Iron Golem",       'W', 1, 40, 7, 4, 1,  0, 0,  true, 60, 12, 500, 60, 40,
     "construct: halves every blow and fire, mended only by mason mix and the dwarf; fixed terrain set"},
    {13, "BASILISK",        "Basilisk",         'W', 2, 30, 4, 3, 1,  0, 0,  true, 0,  0,  0,  50,  0,
     "neutral petrifier: its blow turns the victim to stone; at home on kinds 8 and 13"},
    {14, "TREANT",          "Treant",           'W', 1, 36, 6, 4, 1,  0, 0,  true, 40, 10, 300, 40, 30,
     "slow grove giant that carries nothing"},
    {15, "BOMBARD",         "Bombard",          'W', 1, 25, 8, 2, 4,  0, 0,  true, 60, 14, 600, 60, 45,
     "walking cannon: exploding shells beyond one tile (launch 7308, blast +38); fire-proof construct"},
    {16, "HARPY",           "Harpy",            'F', 5, 14, 3, 1, 1,  1, 10, true, 35, 8, 300, 35, 30,
     "capture skill (range 1, cost 10); carries only its captive"},
    {17, "STONE_TITAN",     "Stone Titan",      'W', 1, 80, 10, 5, 3, 0, 0,  true, 0,  0,  0, 150,  0,
     "the 2 x 2 giant: crushes units, hurls fire bolts (base 1800), hostile to every structure"},
    {18, "NYMPH",           "Nymph",            'L', 4, 14, 2, 1, 1,  2, 15, true, 40, 9, 450, 40, 35,
     "charms every unit of other sides in its skill square (range 2, cost 15); defence bonus on 1, 7, 14"},
    {19, "PRAYING_ACOLYTE", "Praying Acolyte",  'W', 0, 12, 1, 2, 1,  0, 0,  false, 0, 0,  0,   0,  0,
     "the values of an acolyte in its stance and of any unit while it transforms; no optional values"},
    {20, "PRIESTESS",       "Priestess",        'W', 3, 16, 2, 1, 1,  3, 5,  true, 45, 9, 350, 45, 30,
     "healer of allies with range 3; her body fades when she dies"},
    {21, "WOLF",            "Wolf",             'W', 4, 12, 3, 1, 1,  0, 0,  true, 0,  0,  0,  10,  0,
     "neutral band animal; the tutorial heals one"},
    {22, "ARCHER",          "Archer",           'W', 3, 14, 3, 1, 4,  0, 0,  true, 20, 5, 100, 20, 15,
     "shoots beyond one tile (launch 7272, step 6, 100 ticks between shots); forest walker"},
    {23, "ROC_CHICK",       "Roc Chick",        'W', 3, 10, 2, 0, 1,  0, 0,  true, 0,  0,  0,  10,  0,
     "hatched from the egg; guards the items it finds; carries nothing"},
    {24, "ROC_EGG",         "Roc Egg",          'W', 0, 15, 0, 3, 1,  0, 0,  false, 0, 0,  0,   0,  0,
     "cannot move, is never hostile, rocks (382) and hatches into a chick when broken (384)"},
    {25, "MUD_GOLEM",       "Mud Golem",        'L', 1, 28, 5, 3, 1,  0, 0,  true, 0,  0,  0,  35,  0,
     "neutral stroller with a guard stance; every item fails on it; rises from the water, where the "
     "scenarios place it, and wades ashore (class L: water is no hazard to it)"},
    {26, "TROLL",           "Troll",            'W', 3, 34, 6, 2, 1,  0, 0,  true, 0,  0,  0,  50,  0,
     "neutral: regenerates, hides in the fog from computer sides; fixed terrain set"},
    {27, "SWORDSMAN",       "Swordsman",        'W', 3, 18, 4, 3, 1,  0, 0,  true, 15, 4,  0,  15, 10,
     "the barracks' first offer and a computer side's default"},
    {28, "CROSSBOWMAN",     "Crossbowman",      'W', 2, 16, 4, 2, 4,  0, 0,  true, 20, 5,  0,  20, 12,
     "always shoots (launch 7262, step 5); halves the blows of its own kind; a computer default"},
    {29, "GOBLIN",          "Goblin",           'W', 4, 8,  2, 0, 1,  0, 0,  true, 0,  0,  0,   8,  0,
     "neutral band type: a leader weighs foes against its band; hides in the fog"},
    {30, "BANSHEE",         "Banshee",          'L', 5, 20, 4, 2, 1,  2, 15, true, 50, 10, 800, 50, 40,
     "scares hostile units away (range 2, cost 15); shrugs off most blows"},
    {31, "SALAMANDER",      "Salamander",       'L', 3, 18, 4, 2, 1,  3, 5,  true, 45, 9, 700, 45, 40,
     "its skill spits one fire bolt of 2 (range 3, cost 5); fire-proof"},
    {32, "DEATH_KNIGHT",    "Death Knight",     'W', 3, 28, 6, 4, 1,  0, 0,  true, 50, 11, 400, 50, 35,
     "halves all but holy blows; cannot be healed; at home in bogs; a computer default"},
    {33, "WEIRDLING",       "Weirdling",        'W', 2, 5,  0, 0, 1,  0, 0,  false, 0, 0,  0,   0,  0,
     "raised by the weird wand: no hit points, harmless, untouchable (316, 318)"},
    {34, "KRAKEN",          "Kraken",           'S', 2, 40, 7, 3, 2,  0, 0,  true, 0,  0,  0,  60,  0,
     "swimmer: water only; dies silently"},
    {35, "CHRYSALIS",       "Chrysalis",        'W', 0, 20, 0, 5, 0,  0, 0,  true, 0,  0,  0,   5,  0,
     "never moves (speed 0) nor strikes; the encyclopedia's page 17"},
    {36, "EEL_SWARM",       "Eel Swarm",        'S', 4, 16, 3, 1, 1,  0, 0,  true, 0,  0,  0,  20,  0,
     "fast swimmer"},
    {37, "UNICORN",         "Unicorn",          'W', 6, 24, 5, 3, 1,  0, 0,  true, 55, 10, 900, 55, 45,
     "the fastest walker (speed 6)"},
    {38, "RAVEN",           "Raven",            'F', 6, 6,  1, 0, 1,  0, 0,  true, 10, 2,  50,  5,  5,
     "the fastest flyer (speed 6); dies silently"},
};
// clang-format on

// The portraits: the critter pictures of the encyclopedia for the types it
// pages, free numbers after them for the others.
const int32 kPortraits[UNIT_TYPE_MAX + 1] = {
    0,    2550, 2552, 2556, 2558, 2564, 2594, 2566, 2568, 2570, 2572, 2554, 2574, 2576,
    2578, 2614, 2612, 2580, 2582, 2584, 2586, 2560, 2588, 2590, 2593, 2610, 2596, 2598,
    2600, 2602, 2604, 2606, 2608, 2620, 2622, 2616, 2624, 2626, 2628,
};

}  // namespace

const std::vector<SampleUnitType>& SampleUnitTypes() { return kTypes; }

int32 UnitAnimBase(uint8 id) { return kAnimBase + kAnimStep * id; }

int32 UnitPortrait(uint8 id) { return id <= UNIT_TYPE_MAX ? kPortraits[id] : 0; }

std::string UnitLibLine(const SampleUnitType& t) { return UnitLibLine(t, UnitAnimBase(t.id), UnitPortrait(t.id)); }

std::string UnitLibLine(const SampleUnitType& t, int32 animBase, int32 portrait) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "# %s %d %c %d %d %d %d %d %d %d %d", t.name, t.speed,
                          t.moveClass, t.hitPoints, t.attack, t.defence, t.attackRange,
                          animBase, portrait, t.skillRange, t.skillCost);
    if (t.optional)
        n += std::snprintf(line + n, sizeof line - size_t(n), " %d %d %d %d %d", t.transformCost,
                           t.transformTime, t.researchCost, t.experience, t.researchTime);
    // A scenario line holds 79 characters and its NUL.
    if (n > 79) Fail(std::string("unit line too long: ") + line);
    return line;
}

std::vector<std::string> UnitLibLines() {
    std::vector<std::string> lines = {
        "#UNITLIB",
        "# NAME SPEED CLASS HP ATT DEF RANGE ANIM PORTRAIT SKR SKC TRC TRT RSC EXP RST",
    };
    for (const SampleUnitType& t : kTypes) lines.push_back(UnitLibLine(t));
    return lines;
}

namespace {

// No name token may begin another one.
void CheckNames() {
    for (const SampleUnitType& a : kTypes)
        for (const SampleUnitType& b : kTypes)
            if (a.id != b.id && std::string(b.name).rfind(a.name, 0) == 0)
                Fail(std::string("unit name ") + a.name + " begins " + b.name);
    for (size_t i = 0; i < kTypes.size(); ++i)
        if (kTypes[i].id != i + 1) Fail("unit types out of order");
}

}  // namespace

void AddUnits(DataSet& set) {
    CheckNames();
    TextGroup names;
    for (const SampleUnitType& t : kTypes) names.push_back({t.id, t.display});
    AddTextGroup(set, 1120, names);
    AddUnitArt(set);
}

}  // namespace mkdata
