// A unit's hostility to another through the battle's services and unit
// library the caller holds, and the unit of a cell of the grip map, made
// inline for the path finder's grid, which asks both for every unit on the
// map: most pairs are of types without rules of their own and go straight to
// the rules every pair follows.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "OBJECT.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"

// The live unit of a grip (AFindObject<Unit>), answered without the cast's
// cache for an object whose class is Unit itself, which the units of a
// battle are.
__attribute__((always_inline)) inline Unit* CellUnit(grip g) {
    TMovable* m = ObjectMgr::Live(g);
    if (!m) return nullptr;
    if (&typeid(*m) == &typeid(Unit)) return static_cast<Unit*>(m);
    return AObjectCast<Unit>(m);
}

// One unit's hostility toward others, with what depends on that unit alone
// (its type's own rules, its side's row of relations) looked up once.
class UnitHostility {
public:
    // The types with rules of their own, as the unit asking and as the one
    // asked about.
    static constexpr std::uint64_t kOwnRules =
        1ull << 7 | 1ull << 13 | 1ull << 18 | 1ull << 24 | 1ull << 26 | 1ull << 29 | 1ull << 33;
    static constexpr std::uint64_t kOtherRules = 1ull << 18 | 1ull << 26 | 1ull << 29 | 1ull << 33;
    // The orders of a unit no other is hostile to: leaving, dying, building.
    static constexpr std::uint32_t kLeaving = 1u << UA_DISBAND | 1u << UA_DIE | 1u << UA_BUILD;
    static_assert(UA_DISBAND < 32 && UA_DIE < 32 && UA_BUILD < 32);

    UnitHostility(Unit& asker, WorldServices& w, UnitLib* lib)
        : asker_(asker),
          w_(w),
          relations_(lib && lib->SideRelations(asker.side) ? lib->SideRelations(asker.side) : kNone),
          type_(asker.type),
          ownRules_(asker.type < 64 && (kOwnRules >> asker.type & 1)),
          sideZero_(asker.side == 0) {}

    __attribute__((always_inline)) bool Toward(Unit* b) const {
        if (!b) return false;
        if ((ownRules_ || (b->type < 64 && (kOtherRules >> b->type & 1))) && asker_.RuledOutByType(b, w_))
            return false;
        if (b->primaryAction < 32 && (kLeaving >> b->primaryAction & 1)) return false;
        if (sideZero_ && b->side == 0 && type_ == b->type) return false;
        return uint32(b->side) < 5 && relations_[b->side] != 0;
    }

private:
    Unit& asker_;
    WorldServices& w_;
    static constexpr uint8 kNone[5] = {};  // the relations of a side outside 0..4
    const uint8* relations_;
    uint8 type_;
    bool ownRules_;
    bool sideZero_;
};

inline bool Unit::IsHostileTo(Unit* b, WorldServices& w, UnitLib* lib) { return UnitHostility(*this, w, lib).Toward(b); }
