// The scenario text writer and the map resource's layout (see
// mkdata_scenario.hpp).
#include "mkdata_scenario.hpp"

#include "BYTES.HPP"
#include "MAPS.HPP"
#include "mkdata_units.hpp"

namespace mkdata {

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

void ScenarioText::Items(const std::vector<ItemLine>& lines) {
    if (lines.size() > 24) Fail("more item lines than item types");
    Line("#ITEMS");
    for (const ItemLine& l : lines) {
        if (l.count < 0 || l.count > 9) Fail("an item line places 0 to 9 items");
        Line("#" + std::to_string(l.count) + (l.random ? " Y" : " N"));
    }
}

void ScenarioText::UnitLines(const char* header, const std::vector<UnitLine>& lines) {
    Line(header);
    for (const UnitLine& u : lines) {
        std::string name = u.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        Line("# " + name + " " + std::to_string(u.sideDigit) + " " + u.placement + " " + std::to_string(u.count) +
             (u.extra.empty() ? "" : " " + u.extra));
    }
}

void ScenarioText::RandUnits(const std::vector<UnitLine>& lines) {
    if (lines.size() > 43) Fail("more than 43 random unit lines");
    UnitLines("#RANDUNITS", lines);
}

void ScenarioText::Units(const std::vector<UnitLine>& lines) { UnitLines("#UNITS", lines); }

void ScenarioText::UnitLib() {
    for (const std::string& l : UnitLibLines()) Line(l);
}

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
    w.zeros(MAP_TILES_AT - SCENARIO_TEXT_BYTES);
    for (int16 t : map.tiles) w.i16(t);
    for (int16 s : map.spaces) {
        if (s < 0 || size_t(s) >= map.records.size()) Fail("a space map number outside the space table");
        w.i16(s);
    }
    w.i32(int32(map.records.size()));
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
    for (int32 number : ScenarioNumbers()) {
        Res r;
        r.type = RT_MAP;
        r.number = uint32(number);
        r.data = MapResourceBytes(MakeScenarioMap(number));
        set.Add(r);
    }
}

}  // namespace mkdata
