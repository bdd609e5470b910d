// Text tables (type 8) that the program's start-up reads when a scenario
// number is given on the command line: the story line is set from it, which
// names the player's character.
//
// Groups written here (one table per language, as in mkdata_text.cpp):
//   1030  the heroes of the story lines: entry 2L - 1 the hero of story line
//         L on path 1, entry 2L the hero of path 2 (L = 1 .. 5)
// (The fixed characters of link and legend games, entry 9 of 1420 and entry
// 2 of 1430, are names of the name lists in mkdata_story.cpp.)
#include "mkdata.hpp"

namespace mkdata {

namespace {

using Entry = TextEntry;

using Group = std::vector<Entry>;

const Group kHeroNames = {
    {1, "Teyra of the Seventh Portal"}, {2, "Orrin Ashmantle"},
    {3, "Velka the Mason"},             {4, "Dunric Hollowell"},
    {5, "Sable of the Fens"},           {6, "Aldo Greyreach"},
    {7, "Mirelle Stonesong"},           {8, "Kesh the Wanderer"},
    {9, "Ysolde of the Tower"},         {10, "Brann Emberhand"},
};


}  // namespace

void AddStartTexts(DataSet& set) {
    AddTextGroup(set, 1030, kHeroNames);
}

}  // namespace mkdata
