// Feeds arbitrary bytes to the unit library's readers: as the data of a
// scenario map resource (the "#UNITLIB" block, each of its lines parsed
// against a terrain set taken from the input) and as one type line. Whatever
// the bytes, a record is either refused and empty or holds values in the
// ranges the game's tables take, with terminated names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "UNITGRP.HPP"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckRecord(const UnitGroup& g, bool parsed, uint8 id) {
    Check(g.TypeId() == id);
    Check(std::memchr(g.NameToken(), 0, UNIT_NAME_BYTES) != nullptr);
    Check(std::memchr(g.DisplayName(), 0, UNIT_NAME_BYTES) != nullptr);
    if (!parsed) {
        Check(g.NameToken()[0] == 0 && g.HitPoints() == 0 && g.Speed() == 0 && g.SpeedOn(0) == 0);
        return;
    }
    Check(g.Speed() >= 0 && g.Speed() <= 6);
    Check(g.HitPoints() >= 0 && g.HitPoints() <= 9999);
    Check(g.AttackRange() >= 0 && g.AttackRange() <= 40);
    Check(g.SkillCost() >= 0 && g.TransformCost() >= 0 && g.TransformTime() >= 0);
    Check(g.ResearchCost() >= 0 && g.Experience() >= 0 && g.ResearchTime() >= 0);
    Check(int(g.Class()) <= int(MoveClass::L));
    for (int k = -1; k <= TERRAIN_KINDS_MAX; ++k) {
        (void)g.SpeedOn(k);
        (void)g.AttackOn(k);
        (void)g.DefenceOn(k);
        Check(g.AttackRangeOn(k) == 0 || g.AttackRangeOn(k) == g.AttackRange());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A terrain set from the first bytes: a kind count, then modifiers.
    std::vector<TerrainModifier> kinds(TERRAIN_KINDS_MAX + 8);
    for (size_t k = 0; k < kinds.size(); ++k) {
        const size_t at = 1 + 3 * k;
        auto value = [&](size_t i) -> int32 {
            if (at + i >= size) return 0;
            const int8 b = int8(data[at + i]);
            return b == -128 ? INT32_MIN : b == 127 ? INT32_MAX : b;
        };
        kinds[k] = {value(0), value(1), value(2)};
    }
    const int32 count = size ? int32(data[0]) - 8 : 0;

    UnitLibBlock block;
    block.Read(data, size);
    Check(block.Count() >= 0 && block.Count() <= UNIT_TYPE_MAX);
    for (int32 i = 0; i < block.Count(); ++i) {
        Check(std::strlen(block.Line(i)) < SCENARIO_LINE_BYTES);
        UnitGroup g;
        const bool parsed = g.Parse(uint8(i + 1), block.Line(i), kinds.data(), count);
        CheckRecord(g, parsed, uint8(i + 1));
    }

    // The bytes as one line, cut at its first NUL.
    const std::string line(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const uint8 id = uint8(size % 41);
    UnitGroup g;
    const bool parsed = g.Parse(id, line.c_str(), kinds.data(), count);
    Check(parsed || id == 0 || id > UNIT_TYPE_MAX || g.HitPoints() == 0);
    CheckRecord(g, parsed, id);
    return 0;
}
