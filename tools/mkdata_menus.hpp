// What the main menu's families of pictures share (mkdata_menus.cpp,
// mkdata_linksetup.cpp).
#pragma once

#include <vector>

#include "mkdata.hpp"
#include "mkdata_paint.hpp"

namespace mkdata {

// The main menu's night sky over Varnhold with its title (large over the
// first pages, smaller over the link pages' higher slab).
Canvas MenuSky(bool bigTitle);
// A plaque: a filled rectangle in a two-tone frame.
void MenuPlaque(Canvas& c, int x1, int y1, int x2, int y2, int fill, int light, int dark);
Cel MenuCel(const Canvas& c);
// Cels 3 to 8 of the main menu's frame picture 34: the frames round the
// link pages' buttons and boxes.
std::vector<Cel> LinkSetupFrames();

}  // namespace mkdata
