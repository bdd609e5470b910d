// The five building kinds, each drawn as what it is: 1 the arbor lodge (a
// log hall under a roof of leaves between two trees), 2 the barracks (a
// walled fort with battlements, a gate and crossed swords on a shield), 3
// the crypt (a dark tomb under a pointed gable with a skull, a cross and
// gravestones), 4 the runestone (a standing stone of glowing runes on a
// dais), 5 the temple (white columns under a pediment with a golden sun,
// on steps). The same drawing makes the building's 2 x 2 run on the map,
// its portrait and its build choice; the owner's colours (192..199) show on
// each: the lodge's door, the barracks' banner and shield, the crypt's
// door frame, the runestone's garland, the temple's frieze.
//
// Colours are indexes of the battle palettes' layout (mkdata_terrain.cpp).
#pragma once

#include "mkdata_paint.hpp"

namespace mkdata {

constexpr int kBuildingKinds = 5;

// Building kind 1..5 drawn into the rectangle (x, y, w, h) of the canvas,
// standing on its bottom row. The drawing is made on a square of the
// screen, whose pixels are twice as wide as they are high: a rectangle w
// wide and 2w high shows it unstretched. Greyed: in the stone greys only
// (a choice that cannot be taken).
void DrawBuilding(Canvas& c, int kind, int x, int y, int w, int h, bool greyed = false);

}  // namespace mkdata
