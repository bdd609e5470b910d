// The sample terrain: the 84 terrain kinds, the tiles of the terrain sets
// (type 18), the battle palettes (type 5) and the terrain names (text 1140).
//
// Every terrain set of the sample data numbers its tiles alike; the sets
// differ only in the colours of their palettes. Tile numbers:
//   0         grass (so that a cell with an invalid tile reads as grass)
//   1 .. 84   one plain tile of each terrain kind k at tile k + 1 (the wall
//             kinds 60..75 are the walls of each neighbour mask; kind 19
//             is the fog tile)
//   85 ..     runs of four tiles for 2 x 2 spaces, the cells in (y, x) order:
//             buildings of kinds 1..5, the portal, two foundations, cleared
//             ground, rubble, a cottage (home) and a keep; then the pressed
//             pressure plate
// Every kind has a portrait, ANIM 6100 + kind (the sixteen walls share 6160),
// that the status box and the encyclopedia's terrain pages show for a tile
// or a structure of the kind. The five
// buildings stand on kinds of their own (27, 52..55) that name them.
//
// Successors (the tile a cell turns into when changed without a tile): a
// building's tiles the foundation's, a cottage's and a keep's the rubble's,
// rubble the cleared ground's, forest ash, and the two states of the
// drawbridge, the portcullis and the pressure plate each other's.
#pragma once

#include <vector>

#include "TYPES.HPP"
#include "mkdata.hpp"

namespace mkdata {

constexpr int kTerrainKinds = 84;
constexpr int32 kTerrainPortraits = 6100;

struct TerrainKindDef {
    const char* name;  // at most 19 characters, capitals
    const char* shown; // the name in messages (text 1140)
    int32 move;        // movement value (offset 20): 0 open .. 10 impassable
    int32 attack;
    int32 defence;
    int32 colour;      // mini-map colour, a palette index of the battle palettes
    int32 effect;
};
const TerrainKindDef& TerrainKind(int kind);

// Runs of four tiles.
enum class Run {
    Building1, Building2, Building3, Building4, Building5,
    Portal, Foundation, OvergrownFoundation, Cleared, Rubble, Cottage, Keep,
};
int32 RunTile(Run run);
inline int32 BuildingRun(int kind) { return RunTile(Run(int(Run::Building1) + kind - 1)); }
// The terrain kind of the cells of building kind 1..5.
inline int BuildingTerrain(int kind) { return kind == 5 ? 27 : 51 + kind; }
// The portrait picture of a terrain kind (offset 48 of its record).
int32 TerrainPortrait(int kind);
// The plain tile of a terrain kind.
inline int32 PlainTile(int kind) { return kind == 4 ? 0 : kind + 1; }
int32 WallTileOfMask(int mask);
int32 PlatePressedTile();

int32 TerrainTileCount();
uint8 TerrainTileKind(int32 tile);
int32 TerrainTileSuccessor(int32 tile);

// The groups of twenty scenarios that have a terrain set and a palette.
const std::vector<int32>& TerrainGroups();
// The bytes of a terrain set (the group's first scenario number).
std::vector<uint8> TerrainSetBytes(int32 group);
// The group's battle palette (the room palette 9100 for group 9100).
std::vector<uint8> BattlePalette(int32 group);

// Terrain sets and palettes of every group, the kinds' pictures, the terrain
// names (1140) and the map effects the spaces play (rubble 302, delivery 334, appearance 358,
// sparkle 360, hit 392).
void AddTerrain(DataSet& set);

}  // namespace mkdata
