// The battle-state hash (World::StateHash): the one eye on the battle's
// shared state. It takes, in this order, FNV-1a 64 over little-endian words:
//   units of sides 0..4, each side's list in its order: serial, type, side,
//     tile, pixel offset, hit points and maximum, current and primary
//     action and the order's tile; the order's target (kind, serial, pixel
//     goal), the step's target (kind, serial, tile), the facing, the
//     command mask, the next decision tick, the sleep, control and stance
//     flags and the posture;
//   the side relation of the unit library (25 bytes);
//   structures, by space table index: function, owner, cell, hit points and
//     maximum, serial, the item it holds and its random flag; then the tile
//     of every map cell;
//   items lying on the map: each cell's item type;
//   terrain effects in the view's table order: type, tile, the next effect
//     tick, the burning's start, looping, keeping, done and wandering;
//   mana of sides 0..4; the win conditions; the sides' relations; the items'
//     random flags; the research flags; the serial table: the next number to
//     probe and the kind of every entry (grips are handles of this machine,
//     not state);
//   the synchronised generator's state and its count of draws.
// Whatever the battle comes to hold in later parts joins this list.
#include <cstdint>

#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

namespace {

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void Byte(uint8 b) { h = (h ^ b) * 0x100000001b3ull; }
    void Word(uint32 v) {
        for (int i = 0; i < 4; ++i) Byte(uint8(v >> (8 * i)));
    }
    void Int(int32 v) { Word(uint32(v)); }
};

}  // namespace

uint64_t World::StateHash() {
    Fnv f;
    for (int32 side = 0; side < SIDES; ++side) {
        List& list = units_.SideList(side);
        f.Int(list.Count());
        for (ListNode* n = list.FirstNode(); n; n = list.NextNode()) {
            const Unit* u = AFindObject<Unit>(grip(n->value));
            if (!u) {
                f.Int(-1);
                continue;
            }
            for (int32 v : {u->serialNum, int32(u->type), u->side, u->TileX(), u->TileY(), u->PixelX(), u->PixelY(),
                            u->hitPoints, u->maxHitPoints, int32(u->currentAction), int32(u->primaryAction),
                            u->targetX, u->targetY})
                f.Int(v);
            for (int32 v : {int32(u->primaryTargetKind), u->primaryTargetSerial, u->targetPixelX, u->targetPixelY,
                            int32(u->currTargetKind), u->currTargetSerial, u->currTarget.x, u->currTarget.y,
                            u->facing, u->commandMask, int32(u->nextActTick), int32(u->asleep),
                            int32(u->uncontrollable), int32(u->fAD), int32(u->actionStarted), int32(u->stanceLeft),
                            int32(u->posture), u->attack, u->defence, u->currMove})
                f.Int(v);
        }
    }
    for (int32 a = 0; a < SIDES; ++a)
        for (int32 b = 0; b < SIDES; ++b) f.Byte(uint8(units_.GetSideRelation(a, b)));

    f.Int(map_.SpaceCount());
    for (int32 i = 0; i < map_.SpaceCount(); ++i) {
        const MapSpace* s = map_.SpaceAt(i);
        if (!s) {
            f.Int(-1);
            continue;
        }
        for (int32 v : {s->function, s->owner, s->x, s->y, s->hitPoints, s->maxHitPoints, s->Serial(), s->item,
                        int32(s->randomItem)})
            f.Int(v);
    }
    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x) f.Int(map_.GetTile(x, y));

    for (int32 y = 0; y < MAP_H; ++y)
        for (int32 x = 0; x < MAP_W; ++x) {
            const VRHItem* item = items_.GetItem(x, y);
            f.Byte(item ? item->ItemType() : 0);
        }

    for (int32 i = 0; i <= view_.HighestSlot(); ++i) {
        const TerrainUnit* t = view_.Slot(i) ? AFindObject<TerrainUnit>(view_.Slot(i)) : nullptr;
        if (!t) continue;
        for (int32 v : {int32(t->EffectType()), t->TileX(), t->TileY(), int32(t->NextEffectTick()),
                        int32(t->AnimStartTick()), int32(t->Loop()), int32(t->Keep()), int32(t->Done()),
                        int32(t->Wander())})
            f.Int(v);
    }
    for (int32 m : rec_.mana) f.Int(m);
    for (const WinCondition& w : rec_.wins)
        for (int32 v : {w.winner, w.target, w.count, int32(w.unitType), int32(w.function), int32(w.itemType),
                        int32(w.terrainKind), int32(w.kind), int32(w.met)})
            f.Int(v);
    for (int32 a = 0; a < SIDES; ++a)
        for (int32 b = 0; b < SIDES; ++b) f.Byte(uint8(units_.GetSideRelation(a, b)));
    for (int32 t = 0; t < ITEM_TYPES; ++t) f.Byte(items_.RandomFlag(t) ? 1 : 0);
    for (uint8 r : gGlobals.researched) f.Byte(r);
    f.Int(rec_.serials.next);
    for (const SerialEntry& e : rec_.serials.table) f.Byte(uint8(e.kind));

    f.Word(gGlobals.syncRandom.GetSeed());
    f.Word(gGlobals.randGenCalls);
    return f.h;
}
