// The serial numbers and the battle room's services; see WORLD.HPP.
#include "WORLD.HPP"

#include "EVENTMGR.HPP"
#include "MAPSBASE.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"

// ---------------------------------------------------------------------------
// Serial numbers

Unit* SerialTarget::AsUnit() const { return kind == SERIAL_UNIT ? static_cast<Unit*>(object) : nullptr; }

MapSpace* SerialTarget::AsSpace() const {
    return kind == SERIAL_STRUCTURE ? static_cast<MapSpace*>(object) : nullptr;
}

void Serials::Clear() {
    next = 1;
    for (SerialEntry& e : table) e = SerialEntry{SERIAL_FREE, 0};
}

int32 Serials::GetNextSerialNum(int32 kind, grip object) {
    for (int probe = 0; probe < SERIALS_MAX; ++probe) {
        if (next <= 0 || next >= SERIALS_MAX) next = 1;
        SerialEntry& e = table[next];
        if (e.kind == SERIAL_FREE) {
            const int32 serial = next;
            e.kind = kind & 0xFF;
            e.object = object;
            next = serial + 1 >= SERIALS_MAX ? 1 : serial + 1;
            return serial;
        }
        next = (next + 1) % SERIALS_MAX;
    }
    ReportFatalError("World::GetNextSerialNum() - error, out of serial numbers!\n", "src/SRC/WORLD.CPP",
                     __LINE__);
}

int32 Serials::FreeSerialNum(int32 serial) {
    if (serial < 0 || serial >= SERIALS_MAX) {
        if (gMono) gMono->Out("World::FreeSerialNum(%d) - invalid\n", int(serial));
        return 0;
    }
    if (serial == 0) return 0;
    SerialEntry& e = table[serial];
    if (e.kind == SERIAL_FREE) {
        if (gMono) gMono->Out("World::FreeSerialNum(%d) - not presently allocated\n", int(serial));
        return 0;
    }
    e = SerialEntry{SERIAL_FREE, 0};
    return serial;
}

TMovable* Serials::DerefSerial(int32 serial, int32* kind) {
    if (serial <= 0 || serial >= SERIALS_MAX) return nullptr;
    SerialEntry& e = table[serial];
    if (e.kind == SERIAL_FREE) return nullptr;
    TMovable* object = gMemMgr->GripState(e.object) == 3 ? AFindObject<TMovable>(e.object) : nullptr;
    // The object was deleted without giving its number back (its grip is
    // free, or holds another kind of object now): the entry goes.
    Unit* unit = e.kind == SERIAL_UNIT ? dynamic_cast<Unit*>(object) : nullptr;
    MapSpace* space = e.kind == SERIAL_STRUCTURE ? dynamic_cast<MapSpace*>(object) : nullptr;
    if (!object || (e.kind == SERIAL_UNIT && !unit) || (e.kind == SERIAL_STRUCTURE && !space)) {
        if (gMono) gMono->Out("World::DerefSerial(%d) - error, grip %d not allocated\n", int(serial), int(e.object));
        e = SerialEntry{SERIAL_FREE, 0};
        return nullptr;
    }
    if (unit && unit->serialNum != serial) {
        if (gMono) gMono->Out("World::DerefSerial(%d) - unit contains serial %d!\n", int(serial), int(unit->serialNum));
        return nullptr;
    }
    if (space && space->Serial() != serial) {
        if (gMono)
            gMono->Out("World::DerefSerial(%d) - structure contains serial %d!\n", int(serial), int(space->Serial()));
        return nullptr;
    }
    if (kind) *kind = e.kind;
    return object;
}

SerialTarget Serials::FindBySerial(int32 serial, int32* kind, int32 x, int32 y, const UnitLib* units) {
    SerialTarget t;
    if (serial == 0) {
        if (OnMap(x, y)) t.kind = SERIAL_TILE;
    } else {
        int32 k = SERIAL_FREE;
        TMovable* object = DerefSerial(serial, &k);
        if (object) {
            switch (k) {
                case SERIAL_TILE:
                    if (OnMap(x, y)) t.kind = SERIAL_TILE;
                    break;
                case SERIAL_UNIT: {
                    Unit* u = static_cast<Unit*>(object);
                    const uint8 order = u->primaryAction;
                    if (order == UA_DISBAND || order == UA_DIE || order == UA_BUILD) break;
                    const bool standing = units && units->GetUnitGripAt(u->TileX(), u->TileY()) == u->OwnGrip();
                    if (standing || u->type == 25) t = SerialTarget{SERIAL_UNIT, object};
                    break;
                }
                case SERIAL_STRUCTURE:
                    if (static_cast<MapSpace*>(object)->hitPoints != 0) t = SerialTarget{SERIAL_STRUCTURE, object};
                    break;
                default: break;
            }
        }
    }
    if (kind) *kind = t.kind;
    return t;
}

void Serials::Write(ByteWriter& w) const {
    w.i32(next);
    for (const SerialEntry& e : table) {
        w.i32(e.kind);
        w.i32(e.object);
    }
}

bool Serials::Valid() const {
    if (next < 0 || next >= SERIALS_MAX) return false;
    for (const SerialEntry& e : table)
        if (e.kind < SERIAL_FREE || e.kind > SERIAL_STRUCTURE || e.object < 0 || e.object >= GRIPS_MAX) return false;
    return true;
}

bool Serials::Read(ByteReader& r) {
    Serials s;
    s.next = r.i32();
    for (SerialEntry& e : s.table) {
        e.kind = r.i32();
        e.object = r.i32();
    }
    if (!r.ok() || !s.Valid()) return false;
    *this = s;
    return true;
}

// ---------------------------------------------------------------------------
// World services

uint32 WorldServices::Now() { return gEventMgr ? gEventMgr->GameClock().GetTicks() : 0; }

int32 WorldServices::SideController(int32 side) {
    const AppState* s = CurrentAppState();
    if (!s || side < 0 || side >= SIDES) return SIDE_UNASSIGNED;
    return s->sideControllers[side];
}

int32 WorldServices::GetNextSerialNum(int32 kind, grip object) {
    Serials* s = GetSerials();
    return s ? s->GetNextSerialNum(kind, object) : 0;
}

int32 WorldServices::FreeSerialNum(int32 serial) {
    Serials* s = GetSerials();
    return s ? s->FreeSerialNum(serial) : 0;
}

TMovable* WorldServices::DerefSerial(int32 serial, int32* kind) {
    Serials* s = GetSerials();
    return s ? s->DerefSerial(serial, kind) : nullptr;
}

SerialTarget WorldServices::FindBySerial(int32 serial, int32* kind, int32 x, int32 y) {
    Serials* s = GetSerials();
    if (!s) {
        if (kind) *kind = SERIAL_FREE;
        return SerialTarget{};
    }
    return s->FindBySerial(serial, kind, x, y, GetUnitLib());
}

namespace {

WorldServices gNeutralServices;
WorldServices* gServices = nullptr;

}  // namespace

WorldServices& Battle() { return gServices ? *gServices : gNeutralServices; }

WorldServices* ASetWorldServices(WorldServices* services) {
    WorldServices* old = gServices;
    gServices = services;
    return old;
}
