// Scenario maps (type 19): the scenario text and the map resource around it.
//
// ScenarioText is the one writer of the text's lines: a function per
// section, each writing its lines in the form the battle's readers take
// them (words in capitals, names with "_" for their blanks). A section that
// the game learns to read gets its function here. The text holds at most
// 130 lines of at most 79 characters; the builder stops on more.
//
// ScenarioMap is a whole map resource: the text, the tile and space maps and
// the space records (record 0 is never reached through the space map).
// Tests predict what the game makes of a map from this description.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "TYPES.HPP"
#include "mkdata.hpp"

namespace mkdata {

class ScenarioText {
public:
    // Any line (a title or a remark: lines that do not begin with "#" are
    // not read by the game).
    void Line(const std::string& text);
    // "#SWAPSERIES" with up to ten numbers: the foundation tile, the first
    // tiles of building kinds 1..5, then of the other start-building outcomes
    // (cleared ground, rubble, a home, the foundation kept).
    void SwapSeries(const std::vector<int32>& values);
    // "#ITEMS" and one line per item type 1, 2, ...: "#c f" places c items
    // of the type at the map's start locations, f ('Y' or 'N') whether the
    // type may be a random drop.
    struct ItemLine {
        int count;
        bool random;
    };
    void Items(const std::vector<ItemLine>& lines);
    // "#RANDUNITS" and its unit lines "# NAME SIDE PLACEMENT COUNT": side
    // digit 1 side 2, 2 side 4, 3 side 0, another side 1; placement
    // "DEFAULT" or "x,y".
    struct UnitLine {
        std::string name;
        int sideDigit;
        std::string placement;
        int count;
        std::string extra{};
    };
    void RandUnits(const std::vector<UnitLine>& lines);
    // The unit library's block (UnitLibLines(): "#UNITLIB", a line never
    // read, a line per type 1..38).
    void UnitLib();

    // Sides as the lines write them: a win line's side by the fifth
    // character of its token ("SIDE1" side 2, "SIDE2" side 4, "SIDE3" side 0,
    // "SIDE0" side 1), a unit line's by its digit (see RandUnits).
    static std::string WinSide(int side);
    static int UnitSideDigit(int side);

    // "#PALCYCLE word first last rate": "FOR" cycles forward, any other word
    // backward, colours first < last, every rate ticks.
    void PalCycle(bool forward, int first, int last, int rate);
    // "#WIN side kind name owner count [animation x y]": kind "STRUCT"
    // (a function name), "UNIT" (a type name), "ITEM" (an item name),
    // "TERRAIN" (a terrain kind's name); anim 0 leaves the animation out.
    struct WinLine {
        int winner;
        std::string kind, name;
        int owner, count;
        int anim = 0, x = 0, y = 0;
    };
    void Win(const WinLine& w);
    // "#SOUND sound x y", an ambient sound looping at the cell.
    void Sound(int sound, int x, int y);
    // "#MUSIC n".
    void Music(int n);
    // "#ANIM resource x y rate layer colour": colour side c written as
    // "SIDEc" (0: the picture's own colours).
    void Anim(int resource, int x, int y, int rate, int layer, int colourSide);
    // "#FIRE x y", or "#FIRE DEFAULT" (x below 0): a fire that wanders.
    void Fire(int x, int y);
    // "#DEFOG x1 y1 x2 y2".
    void Defog(int x1, int y1, int x2, int y2);
    // "#AI" with the six tunables (aggression, wits, caution, territory,
    // items, spells).
    void AI(const std::vector<int>& six);
    // "#AIUNITPREFS name percent ...".
    void AIUnitPrefs(const std::vector<std::pair<std::string, int>>& prefs);
    // "#AIARG n v", n 1..4.
    void AIArg(int n, int v);
    // "#RESEARCHED name".
    void Researched(const std::string& name);
    // "#UNITS" and its unit lines; extra (when not empty) a hit point cap
    // or "SLEEP".
    struct PlacedUnit {
        std::string name;
        int side;
        std::string placement;
        int count;
        std::string extra{};
    };
    void Units(const std::vector<PlacedUnit>& lines);
    // "#PLACEITEM name x y" (an item at a cell; ends the item lines) and
    // "#PLACEITEM name count terrain" (items stashed in structures of a
    // terrain kind, "ANY" for every kind).
    void PlaceItemAt(const std::string& name, int x, int y);
    void PlaceItemOn(const std::string& name, int count, const std::string& terrain);

    int LineCount() const { return int(lines_.size()); }
    const std::string& LineAt(int i) const { return lines_[size_t(i)]; }
    // The 10408 bytes at the start of the map resource.
    std::vector<uint8> Bytes() const;

private:
    void UnitLines(const char* header, const std::vector<UnitLine>& lines);
    std::vector<std::string> lines_;
};

// One space record of the map resource.
struct SpaceRecord {
    uint8 function = 0;
    int32 x = 0, y = 0;
    int32 destX = 0, destY = 0;
    int32 owner = 0;
    int32 maxHitPoints = 0;
    int32 item = 0;
    uint8 hotSpot = 0, random = 0, specialLocation = 0;
};

struct ScenarioMap {
    int32 number = 0;
    std::array<int16, 1280> tiles{};
    std::array<int16, 1280> spaces{};
    std::vector<SpaceRecord> records;
    ScenarioText text;

    int16 TileAt(int x, int y) const { return tiles[size_t(y) * 32 + size_t(x)]; }
    int16 SpaceAt(int x, int y) const { return spaces[size_t(y) * 32 + size_t(x)]; }
};

// The map resource's bytes, laid out as the terrain map reads them.
std::vector<uint8> MapResourceBytes(const ScenarioMap& map);

// The sample scenarios: their numbers and their maps.
const std::vector<int32>& ScenarioNumbers();
// The other battles of the campaign: every stage of the story lines on both
// paths and of the legend campaign that ScenarioNumbers does not hold,
// battlefields of the kind the demonstration uses (ScenarioNumbers' 9115
// stands for them in the maps' tests), each under its own number and title.
const std::vector<int32>& CampaignStageNumbers();
ScenarioMap MakeScenarioMap(int32 number);

// The scenario maps of every sample scenario.
void AddScenarioMaps(DataSet& set);

}  // namespace mkdata
