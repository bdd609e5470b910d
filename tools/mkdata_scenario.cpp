// The scenario text writer and the map resource's layout (see
// mkdata_scenario.hpp).
#include "mkdata_scenario.hpp"

#include "BYTES.HPP"
#include "MAPS.HPP"
#include "mkdata_units.hpp"

namespace mkdata {

// Every section function ends up here, so the limits on length and number hold for the whole text.
// The length test is >= so that a line of 79 characters still leaves one of its 80 bytes over.
void ScenarioText::Line(const std::string& text) {
    if (text.size() >= SCENARIO_LINE_BYTES) Fail("scenario line too long: " + text);
    if (lines_.size() >= size_t(SCENARIO_LINES)) Fail("more than 130 scenario lines");
    lines_.push_back(text);
}

void ScenarioText::SwapSeries(const std::vector<int32>& values) {
    if (values.empty() || values.size() > 10) Fail("a swap series takes one to ten numbers");
    std::string line = "#SWAPSERIES";
    for (int32 v : values) line += " " + std::to_string(v);
    Line(line);
}

// A line's position is its item type: the first line speaks for type 1, the second for type 2. A
// type in the middle can't be skipped; {0, false} holds its place. {{2, true}, {0, false}} gives
// "#2 Y" and "#0 N".
void ScenarioText::Items(const std::vector<ItemLine>& lines) {
    if (lines.size() > 24) Fail("more item lines than item types");
    Line("#ITEMS");
    for (const ItemLine& l : lines) {
        if (l.count < 0 || l.count > 9) Fail("an item line places 0 to 9 items");
        Line("#" + std::to_string(l.count) + (l.random ? " Y" : " N"));
    }
}

// Shared by Units and RandUnits. The side must already be a digit here: Units converts its sides
// first, while RandUnits passes the caller's digits through unchanged.
void ScenarioText::UnitLines(const char* header, const std::vector<UnitLine>& lines) {
    Line(header);
    for (const UnitLine& u : lines) {
        std::string name = u.name;
        // Blanks separate the words of a line, so a blank inside a name would push the side,
        // placement and count one word along. Only the name is converted; placement and extra go
        // out as given.
        for (char& c : name)
            if (c == ' ') c = '_';
        Line("# " + name + " " + std::to_string(u.sideDigit) + " " + u.placement + " " + std::to_string(u.count) +
             (u.extra.empty() ? "" : " " + u.extra));
    }
}

namespace {

std::string Underscored(std::string name) {
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

std::string Join(const std::string& word, const std::vector<std::string>& parts) {
    std::string line = word;
    for (const std::string& p : parts) line += " " + p;
    return line;
}

std::string N(int v) { return std::to_string(v); }

}  // namespace

// Same numbering as UnitSideDigit, with "SIDE" in front: side 4 gives "SIDE2" here and 2 there.
// The two switches must stay in step. Any other side, such as 3, stops the builder.
std::string ScenarioText::WinSide(int side) {
    switch (side) {
        case 1: return "SIDE0";
        case 2: return "SIDE1";
        case 4: return "SIDE2";
        case 0: return "SIDE3";
        default: Fail("a win line names sides 0, 1, 2 and 4");
    }
}

int ScenarioText::UnitSideDigit(int side) {
    switch (side) {
        case 2: return 1;
        case 4: return 2;
        case 0: return 3;
        case 1: return 0;
        default: Fail("a unit line names sides 0, 1, 2 and 4");
    }
}

void ScenarioText::PalCycle(bool forward, int first, int last, int rate) {
    if (first < 0 || last > 255 || first >= last) Fail("a palette cycle runs over colours first < last");
    Line(Join("#PALCYCLE", {forward ? "FOR" : "BACK", N(first), N(last), N(rate)}));
}

// The animation and its cell go out together or not at all, so x and y are dropped when anim is 0.
// Winner 1, kind "UNIT", name "A B", owner 2, count 3 gives "#WIN SIDE0 UNIT A_B SIDE1 3".
void ScenarioText::Win(const WinLine& w) {
    std::vector<std::string> parts = {WinSide(w.winner), w.kind, Underscored(w.name), WinSide(w.owner), N(w.count)};
    if (w.anim) parts.insert(parts.end(), {N(w.anim), N(w.x), N(w.y)});
    Line(Join("#WIN", parts));
}

void ScenarioText::Sound(int sound, int x, int y) { Line(Join("#SOUND", {N(sound), N(x), N(y)})); }

void ScenarioText::Music(int n) { Line(Join("#MUSIC", {N(n)})); }

// colourSide is written as it stands, not through WinSide: 2 gives "SIDE2" here, whereas
// WinSide(2) gives "SIDE1".
void ScenarioText::Anim(int resource, int x, int y, int rate, int layer, int colourSide) {
    Line(Join("#ANIM", {N(resource), N(x), N(y), N(rate), N(layer), "SIDE" + N(colourSide)}));
}

// Only x chooses the form; with x below 0 the value of y is ignored.
void ScenarioText::Fire(int x, int y) {
    Line(x < 0 ? std::string("#FIRE DEFAULT") : Join("#FIRE", {N(x), N(y)}));
}

void ScenarioText::Defog(int x1, int y1, int x2, int y2) { Line(Join("#DEFOG", {N(x1), N(y1), N(x2), N(y2)})); }

void ScenarioText::AI(const std::vector<int>& six) {
    if (six.size() != 6) Fail("the computer opponent takes six tunables");
    std::vector<std::string> parts;
    for (int v : six) parts.push_back(N(v));
    Line(Join("#AI", parts));
}

// All pairs share one line, so the 79 characters limit how many preferences fit.
void ScenarioText::AIUnitPrefs(const std::vector<std::pair<std::string, int>>& prefs) {
    std::vector<std::string> parts;
    for (const auto& [name, percent] : prefs) parts.insert(parts.end(), {Underscored(name), N(percent)});
    Line(Join("#AIUNITPREFS", parts));
}

void ScenarioText::AIArg(int n, int v) { Line(Join("#AIARG", {N(n), N(v)})); }

void ScenarioText::Researched(const std::string& name) { Line(Join("#RESEARCHED", {Underscored(name)})); }

void ScenarioText::Units(const std::vector<PlacedUnit>& lines) {
    std::vector<UnitLine> digits;
    for (const PlacedUnit& u : lines) digits.push_back({u.name, UnitSideDigit(u.side), u.placement, u.count, u.extra});
    UnitLines("#UNITS", digits);
}

// Both #PLACEITEM forms carry a name and two more words; they differ in the last, a row number
// here and a terrain name in PlaceItemOn.
void ScenarioText::PlaceItemAt(const std::string& name, int x, int y) {
    if (y <= 0) Fail("an item placed at a cell needs a row above 0");
    Line(Join("#PLACEITEM", {Underscored(name), N(x), N(y)}));
}

void ScenarioText::PlaceItemOn(const std::string& name, int count, const std::string& terrain) {
    Line(Join("#PLACEITEM", {Underscored(name), N(count), Underscored(terrain)}));
}

// The limit counts unit lines without the header. Units has no such limit of its own, only that of
// the whole text.
void ScenarioText::RandUnits(const std::vector<UnitLine>& lines) {
    if (lines.size() > 43) Fail("more than 43 random unit lines");
    UnitLines("#RANDUNITS", lines);
}

void ScenarioText::UnitLib() {
    for (const std::string& l : UnitLibLines()) Line(l);
}

// The size is the same for every text, because unused lines are written as empty strings: 4 bytes
// of zero, 130 lines of 80 bytes and the 4-byte line count make 10408.
std::vector<uint8> ScenarioText::Bytes() const {
    ByteWriter w;
    w.i32(0);
    for (int i = 0; i < SCENARIO_LINES; ++i)
        w.fixedString(i < LineCount() ? lines_[size_t(i)] : std::string(), SCENARIO_LINE_BYTES);
    w.i32(LineCount());
    return w.data();
}

std::vector<uint8> MapResourceBytes(const ScenarioMap& map) {
    if (map.records.size() > size_t(MAP_SPACES_MAX)) Fail("more than 500 space records");
    ByteWriter w;
    const std::vector<uint8> text = map.text.Bytes();
    w.bytes(text.data(), text.size());
    // Fills the gap between the text and the fixed place of the tile map.
    w.zeros(MAP_TILES_AT - SCENARIO_TEXT_BYTES);
    for (int16 t : map.tiles) w.i16(t);
    for (int16 s : map.spaces) {
        // Every one of the 1280 cells must name an existing record, so a map needs at least one
        // record even when all its cells hold 0.
        if (s < 0 || size_t(s) >= map.records.size()) Fail("a space map number outside the space table");
        w.i16(s);
    }
    w.i32(int32(map.records.size()));
    // The order of the writes is the record's layout: 1 byte of function, seven 4-byte numbers and
    // 3 single bytes make 32, and zeros fill the rest up to MAP_RECORD_BYTES.
    for (const SpaceRecord& r : map.records) {
        w.u8(r.function);
        for (int32 v : {r.x, r.y, r.destX, r.destY, r.owner, r.maxHitPoints, r.item}) w.i32(v);
        w.u8(r.hotSpot);
        w.u8(r.random);
        w.u8(r.specialLocation);
        w.zeros(MAP_RECORD_BYTES - 32);
    }
    return w.data();
}

void AddScenarioMaps(DataSet& set) {
    // A copy, so that appending the campaign's stages leaves the shared list behind
    // ScenarioNumbers unchanged. A number held by both lists would stop the builder in
    // DataSet::Add.
    std::vector<int32> numbers = ScenarioNumbers();
    numbers.insert(numbers.end(), CampaignStageNumbers().begin(), CampaignStageNumbers().end());
    for (int32 number : numbers) {
        Res r;
        r.type = RT_MAP;
        r.number = uint32(number);
        r.data = MapResourceBytes(MakeScenarioMap(number));
        set.Add(r);
    }
}

}  // namespace mkdata
