// What the computer opponent's code shares (its passes, its cycle and its
// hooks): serial look-ups that answer only for the kind asked, tick ages, and
// the cells of a space.
#pragma once

#include "AI.HPP"
#include "LIST.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"

namespace aipass {

// Whether a tick lies less than n ticks before now (one in the future counts
// as recent).
inline bool Within(uint32 now, uint32 tick, uint32 n) { return tick > now || now - tick < n; }

// The unit or structure a serial names, or none: a serial of another kind,
// or one whose object is gone, gives none.
inline Unit* UnitBySerial(int32 serial) {
    World* w = CurrentWorld();
    if (!w || serial <= 0) return nullptr;
    int32 kind = SERIAL_FREE;
    TMovable* o = w->GetSerials().DerefSerial(serial, &kind);
    return o && kind == SERIAL_UNIT ? static_cast<Unit*>(o) : nullptr;
}

inline MapSpace* SpaceBySerial(int32 serial) {
    World* w = CurrentWorld();
    if (!w || serial <= 0) return nullptr;
    int32 kind = SERIAL_FREE;
    TMovable* o = w->GetSerials().DerefSerial(serial, &kind);
    return o && kind == SERIAL_STRUCTURE ? static_cast<MapSpace*>(o) : nullptr;
}

// Whether the unit still stands in its side's list.
inline bool Listed(UnitLib& lib, const Unit* u) {
    return u && u->side >= 0 && u->side < AI_SIDES && lib.SideList(u->side).FindNode(uint32(u->OwnGrip()));
}

// Cell k of a space; its anchor cell when k is not one of its cells.
inline void SpaceCellAt(const MapSpace* s, int32 k, int32* x, int32* y) {
    if (k >= 0 && uint32(k) < s->CellCount()) {
        *x = s->Cell(uint32(k)).x;
        *y = s->Cell(uint32(k)).y;
    } else {
        *x = s->x;
        *y = s->y;
    }
}

// Whether a producer offers the type in one of its slots (the slots are
// read until one offers nothing); a randomizer offers any type with anyAtRandomizer.
inline bool OffersType(const MapSpace* p, int32 type, bool anyAtRandomizer) {
    for (int32 slot = 0; slot < 4; ++slot) {
        const int32 c = p->GetUnitChoice(slot, 0);
        if (c == 0) return false;
        if (c == type || (anyAtRandomizer && p->function == SF_RANDOMIZER)) return true;
    }
    return false;
}

}  // namespace aipass
