// A unit's hostility to another through the battle's services and unit
// library the caller holds, and the unit of a cell of the grip map, made
// inline for the path finder's grid, which asks both for every unit on the
// map: most pairs are of types without rules of their own and go straight to
// the rules every pair follows.
#pragma once

#include <cstdint>
#include <initializer_list>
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
// A flag for each of the 256 values of a byte (a unit's type or order), set
// for those listed.
struct UnitByteSet {
    bool has[256] = {};
    constexpr UnitByteSet(std::initializer_list<int> values) {
        for (int v : values) has[v] = true;
    }
    constexpr bool operator[](uint8 v) const { return has[v]; }
};

class UnitHostility {
public:
    UnitHostility(Unit& asker, WorldServices& w, UnitLib* lib)
        : asker_(asker),
          w_(w),
          relations_(lib && lib->SideRelations(asker.side) ? lib->SideRelations(asker.side) : kNone),
          type_(asker.type),
          ownRules_(kOwnRules[asker.type]),
          sideZero_(asker.side == 0) {}

    // Every rule is a plain reading of the two units and the battle, so they
    // are asked in the order that leaves most pairs soonest: the sides'
    // relation first.
    __attribute__((always_inline)) bool Toward(Unit* b) const {
        if (!b) return false;
        if (uint32(b->side) >= 5 || !relations_[b->side]) return false;
        if (kLeaving[b->primaryAction]) return false;
        if (sideZero_ && b->side == 0 && type_ == b->type) return false;
        return !((ownRules_ || kOtherRules[b->type]) && asker_.RuledOutByType(b, w_));
    }

private:
    // The types with rules of their own, as the unit asking and as the one
    // asked about.
    static constexpr UnitByteSet kOwnRules{7, 13, 18, 24, 26, 29, 33};
    static constexpr UnitByteSet kOtherRules{18, 26, 29, 33};
    // The orders of a unit no other is hostile to: leaving, dying, building.
    static constexpr UnitByteSet kLeaving{UA_DISBAND, UA_DIE, UA_BUILD};
    static constexpr uint8 kNone[5] = {};  // the relations of a side outside 0..4

    Unit& asker_;
    WorldServices& w_;
    const uint8* relations_;
    uint8 type_;
    bool ownRules_;
    bool sideZero_;
};

inline bool Unit::IsHostileTo(Unit* b, WorldServices& w, UnitLib* lib) { return UnitHostility(*this, w, lib).Toward(b); }
