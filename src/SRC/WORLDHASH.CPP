// The battle-state hash (World::StateHash): the one eye on the battle's
// shared state, what both machines of a link game hold alike and what a
// restored battle brings back. It takes every field of the battle's saved
// records, written as the records' own writers write them, leaving out only
// what belongs to one machine and what is a handle of one process:
//   - what one machine shows: the view's fog, origin, scrolling, selection and
//     command state, the status box, the panel, the message line, the chat,
//     the sounds, the local side (playerSide), a unit's or structure's
//     selected flag and selection marker, objects only this machine shows
//     (a group's markers), the last-shown mana and the attack messages'
//     quiet times; in a link game the local generator, which serves local
//     choices only;
//   - handles: grips (a local object takes a grip number too, so the same
//     object has another number on the other machine) are replaced by what
//     they name, a unit by its serial, a list by its values, a structure by
//     its place in the map's table, or left out where what they name is
//     hashed on its own (effects in the view's table, a structure's
//     animation); the link's working buffers and the platform's clock.
// In this order, into a 64-bit FNV-1a (taken a value at a time):
//   units of sides 0..4, each side's list in its order: the animated object's
//     record (293 bytes) and the unit's (467), then its followers' serials
//     and a thief's stash;
//   the unit library: the serial of the unit on every cell, the side
//     relations;
//   every other object of the view's table that is not only this machine's,
//     by slot: slot and kind, the animated object's record, then a
//     projectile's, a terrain effect's or an item's own; the view's unit
//     budget, the last cycled serial and the frame skip;
//   structures, by space table index: the fields read from the map and the
//     space's record (284 bytes); each side's structure list as table indexes;
//     the portal cells; the tile of every map cell;
//   items: the type lying on every cell, the placed items' list in its order,
//     the counts, maxima and random flags of the types;
//   the computer opponent's record (7812 bytes, its entries' grips left out);
//   the world record's battle fields: frames counted, computer sides run,
//     scenario, pause, mana, the ticks of the mana step, win check, ambient
//     creature and show-off camera, the actions of both pools (units by
//     serial) and which pool collects, the win conditions, end timer and
//     winner, the statistics, the serial table (next number, the kind of
//     every entry), the turn counter and the research;
//   the game globals' battle fields: experience, research flags, tutorial
//     events, the synchronised generator with its draw count and start seed,
//     the turn check value, the link state, and outside link games the
//     local generator.
// Whatever the battle comes to hold in later parts joins this list.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "AI.HPP"
#include "BYTES.HPP"
#include "ITEMS.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "PROJECTL.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

namespace {

// The first node of a list, without moving the list's own walking position
// (which the hash must not change).
ListNode* Head(List& l) { return l.Count() > 0 ? l.GetNode(1) : nullptr; }

// A field of a record: its offset and size.
struct Field {
    size_t at, size;
};

class StateBytes {
public:
    // FNV-1a steps over values rather than bytes: a run of bytes goes in
    // 8 at a time (taken little-endian), a number as one step; every step is
    // followed by a shift that folds the high bits back in.
    void Bytes(const uint8* p, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v = 0;
            for (int k = 0; k < 8; ++k) v |= uint64_t(p[i + size_t(k)]) << (8 * k);
            Step(v);
        }
        for (; i < n; ++i) Step(p[i]);
    }
    void Byte(uint8 b) { Step(b); }
    void Word(uint32 v) { Step(v); }
    void Int(int32 v) { Word(uint32(v)); }
    // The record written so far, with the fields left out (offset from the
    // record's start, size) cleared; the writer is emptied for the next one.
    void Record(ByteWriter& w, std::initializer_list<Field> leftOut = {}) {
        std::vector<uint8>& d = w.data();
        for (const Field& field : leftOut)
            for (size_t k = 0; k < field.size && field.at + k < d.size(); ++k) d[field.at + k] = 0;
        Bytes(d.data(), d.size());
        d.clear();
    }
    // The values of the list a grip names, in order (none: a count of 0).
    void ListValues(grip g) {
        List* l = g ? AFindObject<List>(g) : nullptr;
        Int(l ? l->Count() : 0);
        if (!l) return;
        for (ListNode* n = Head(*l); n; n = l->NodeAfter(n)) Word(n->value);
    }
    uint64_t Value() const { return h_; }

private:
    void Step(uint64_t v) {
        h_ = (h_ ^ v) * 0x100000001b3ull;
        h_ ^= h_ >> 29;
    }

    uint64_t h_ = 0xcbf29ce484222325ull;
};

int32 SerialOfUnit(grip g) {
    const Unit* u = g ? AFindObject<Unit>(g) : nullptr;
    return u ? u->serialNum : 0;
}

// The animated object's record without its selected flag and the grip that
// owns its view rectangle (the object's own).
void AniRecord(StateBytes& f, ByteWriter& w, const VRH_Ani& a) {
    a.VRH_Ani::WriteRecord(w);
    f.Record(w, {{27, 1}, {93 + 24, 4}});
}

}  // namespace

uint64_t World::StateHash() {
    StateBytes f;
    static ByteWriter w;  // one buffer for every record, kept between calls
    w.data().clear();
    const bool link = gGlobals.gameMode == GM_LINK;

    // Units.
    for (int32 side = 0; side < SIDES; ++side) {
        List& list = units_.SideList(side);
        f.Int(list.Count());
        for (ListNode* n = Head(list); n; n = list.NodeAfter(n)) {
            const Unit* u = AFindObject<Unit>(grip(n->value));
            if (!u) {
                f.Int(-1);
                continue;
            }
            AniRecord(f, w, *u);
            // Without the grips of its marker, stash, effects and followers.
            u->WriteRecord(w);
            f.Record(w, {{3, 4}, {75, 4}, {83, 8}, {271, 4}});
            f.ListValues(u->followers);
            f.ListValues(u->bandList);
        }
    }
    for (int32 i = 0; i < MAP_CELLS; ++i) f.Int(SerialOfUnit(units_.GetUnitGripAt(i % MAP_W, i / MAP_W)));
    for (int32 a = 0; a < SIDES; ++a)
        for (int32 b = 0; b < SIDES; ++b) f.Byte(uint8(units_.GetSideRelation(a, b)));

    // The view's other objects of the battle, and what decides which units
    // cycle.
    for (int32 i = 0; i <= view_.HighestSlot(); ++i) {
        const VRH_Ani* a = view_.Slot(i) ? AFindObject<VRH_Ani>(view_.Slot(i)) : nullptr;
        if (!a || a->LocalOnly() || a->Kind() == ANI_UNIT) continue;
        f.Int(i);
        f.Byte(a->Kind());
        AniRecord(f, w, *a);
        if (const Projectile* p = dynamic_cast<const Projectile*>(a)) {
            p->WriteRecord(w);
            f.Record(w);
        } else if (const TerrainUnit* t = dynamic_cast<const TerrainUnit*>(a)) {
            f.Byte(t->EffectType());
            f.Word(t->NextEffectTick());
        } else if (const VRHItem* item = dynamic_cast<const VRHItem*>(a)) {
            f.Byte(item->ItemType());
        }
    }
    f.Int(view_.UnitBudget());
    f.Word(view_.LastCycledSerial());
    f.Int(view_.FrameSkip());

    // Structures and the terrain.
    f.Int(map_.SpaceCount());
    for (int32 i = 0; i < map_.SpaceCount(); ++i) {
        const MapSpace* s = map_.SpaceAt(i);
        if (!s) {
            f.Int(-1);
            continue;
        }
        for (int32 v : {s->function, s->x, s->y, int32(s->hotSpot), int32(s->swapTarget), s->item,
                        int32(s->randomItem), int32(s->specialLocation), s->destX, s->destY, s->owner,
                        s->maxHitPoints, s->hitPoints})
            f.Int(v);
        // Without its selected flag and its animation's grip.
        s->WriteRecord(w);
        f.Record(w, {{113, 1}, {280, 4}});
    }
    for (int32 side = 0; side < SIDES; ++side) {
        List& list = map_.SideList(side);
        f.Int(list.Count());
        for (const ListNode* n = Head(list); n; n = list.NodeAfter(const_cast<ListNode*>(n))) {
            int32 index = -1;
            for (int32 i = 0; i < map_.SpaceCount() && index < 0; ++i)
                if (const MapSpace* s = map_.SpaceAt(i); s && s->OwnGrip() == grip(n->value)) index = i;
            f.Int(index);
        }
        const PortalCell p = map_.Portal(side);
        f.Int(p.x);
        f.Int(p.y);
    }
    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x) f.Int(map_.GetTile(x, y));

    // Items.
    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x) {
            const VRHItem* item = items_.GetItem(x, y);
            f.Byte(item ? item->ItemType() : 0);
        }
    List& placed = const_cast<List&>(items_.Items());
    f.Int(placed.Count());
    for (ListNode* n = Head(placed); n; n = placed.NodeAfter(n)) {
        const VRHItem* item = AFindObject<VRHItem>(grip(n->value));
        f.Byte(item ? item->ItemType() : 0);
        f.Int(item ? item->TileX() : -2);
        f.Int(item ? item->TileY() : -2);
    }
    for (int32 t = 0; t < ITEM_TYPES; ++t) {
        f.Int(items_.Count(t));
        f.Int(items_.Maximum(t));
        f.Byte(items_.RandomFlag(t) ? 1 : 0);
    }

    // The computer opponent.
    AIRecord ai = static_cast<const AIRecord&>(ai_);
    for (AIUnitEntry& e : ai.available) e.self = e.unit = 0;
    for (AIUnitEntry& e : ai.hotSpots) e.self = e.unit = 0;
    f.Bytes(reinterpret_cast<const uint8*>(&ai), sizeof ai);

    // The world record.
    const WorldRecord& r = rec_;
    for (int32 v : {r.framesLastSecond, r.framesThisSecond, int32(r.computerSidesRun), r.scenario,
                    int32(r.paused), int32(r.pauseFromPeer)})
        f.Int(v);
    for (int32 m : r.mana) f.Int(m);
    for (uint32 t : {r.nextManaTick, r.nextWinCheck, r.ambientTick, r.showOffCameraTick}) f.Word(t);
    for (int32 k = 0; k < 2; ++k) {
        const ActionPool& p = r.pools[k];
        for (int32 side = 0; side < SIDES; ++side) {
            const int32 count = p.count[side] < 0 || p.count[side] > POOL_ACTIONS ? 0 : p.count[side];
            f.Int(p.count[side]);
            for (int32 i = 0; i < count; ++i)
                for (int32 v : {p.tile[side][i].x, p.tile[side][i].y, p.value[side][i], int32(p.code[side][i]),
                                SerialOfUnit(p.unit[side][i])})
                    f.Int(v);
        }
    }
    f.Byte(r.poolToggle);
    f.Bytes(reinterpret_cast<const uint8*>(r.wins), sizeof r.wins);
    f.Word(r.endTimer);
    f.Int(r.winner);
    for (const int32* table : {r.unitsGained, r.unitsLost, r.buildingsHeld})
        for (int32 s = 0; s < SIDES; ++s) f.Int(table[s]);
    for (int32 a = 0; a < SIDES; ++a)
        for (int32 b = 0; b < SIDES; ++b) {
            f.Int(r.kills[a][b]);
            f.Int(r.structuresDestroyed[a][b]);
        }
    f.Int(r.deliveredItems);
    f.Int(r.serials.next);
    for (const SerialEntry& e : r.serials.table) f.Byte(uint8(e.kind));
    f.Int(r.turnCounter);
    f.Byte(r.researchType);
    f.Int(r.researchStep);
    f.Word(r.researchStepTick);
    f.Word(r.ticksPerResearchStep);

    // The game globals.
    for (int32 e : gGlobals.sideExperience) f.Int(e);
    f.Bytes(gGlobals.researched, sizeof gGlobals.researched);
    f.Bytes(gGlobals.tutorialState, sizeof gGlobals.tutorialState);
    f.Word(gGlobals.syncRandom.GetSeed());
    f.Word(gGlobals.randGenCalls);
    f.Int(gGlobals.syncStartSeed);
    f.Int(gGlobals.turnCheckValue);
    f.Byte(gGlobals.linkDown);
    if (!link) f.Word(gGlobals.localRandom.GetSeed());
    return f.Value();
}
