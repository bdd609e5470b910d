// A unit's hostility to another through the battle's services and unit
// library the caller holds, made inline for the path finder's grid, which asks
// it for every unit on the map: most pairs are of types without rules of
// their own and go straight to the rules every pair follows.
#pragma once

#include <cstdint>

#include "UNIT.HPP"
#include "UNITLIB.HPP"

inline bool Unit::IsHostileTo(Unit* b, WorldServices& w, UnitLib* lib) {
    if (!b) return false;
    // The types with rules of their own, as the unit asking and as the one
    // asked about.
    constexpr std::uint64_t kOwnRules = 1ull << 7 | 1ull << 13 | 1ull << 18 | 1ull << 24 | 1ull << 26 | 1ull << 29 | 1ull << 33;
    constexpr std::uint64_t kOtherRules = 1ull << 18 | 1ull << 26 | 1ull << 29 | 1ull << 33;
    if (((type < 64 && (kOwnRules >> type & 1)) || (b->type < 64 && (kOtherRules >> b->type & 1))) &&
        RuledOutByType(b, w))
        return false;
    if (b->primaryAction == UA_DISBAND || b->primaryAction == UA_DIE || b->primaryAction == UA_BUILD) return false;
    if (side == 0 && b->side == 0 && type == b->type) return false;
    return lib && lib->GetSideRelation(side, b->side) != 0;
}
