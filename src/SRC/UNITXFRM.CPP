// Transformation, building and disbanding: the producer next to a unit and
// the TRANSFORM command bit it gives, the request of a new type (a
// randomizer picks one), the transformation through its stages, the
// disbanding that gives the side mana, building on a foundation and raising
// a wall segment that joins the walls of its side.
#include "UNIT.HPP"

#include <algorithm>
#include <vector>

#include "ITEMS.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "RESOURCE.HPP"
#include "MAPSBASE.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"
#include "os_linux.hpp"

namespace {

constexpr int32 BIT_TRANSFORM = 6;

// How often the randomizer draws a producer and a slot before it gives up
// on a table that offers nothing.
constexpr int32 RANDOMIZER_TRIES = 100;

// The effect animations of these steps.
grip Effect(int32 number, int32 x, int32 y, int32 layer, int32 px, int32 py, bool keep, grip remap) {
    WorldServices& w = Battle();
    const grip g = w.NewAni(RES_ANIM, number, 1, layer, true, false, 3, x, y, keep, px, py);
    VRH_Ani* a = g ? AFindObject<VRH_Ani>(g) : nullptr;
    if (!a) return 0;
    if (remap) a->SetRemap(192, 8, remap);
    w.UpdateAniVisibility(g);
    return g;
}

int32 KindAt(int32 x, int32 y) {
    Map* map = Battle().GetMap();
    return map && OnMap(x, y) ? map->GetTerrainType(x, y) : 0;
}

// The hit points of a wall of n cells.
int32 WallHitPoints(int32 n) { return 5 * ((2 * n * n + 35 * n + 4) / 5); }

// An effect that was kept after its end: deleted when it has finished,
// otherwise let go to end by itself.
void LetGo(grip g) {
    VRH_Ani* e = g ? AFindObject<VRH_Ani>(g) : nullptr;
    if (!e) return;
    if (e->Finished())
        Battle().DeleteAni(g);
    else
        e->SetKeep(false);
}

// Whether an effect still plays short of the cel its step waits for
// (counted from 0).
bool StillShowing(grip g, int32 cel) {
    VRH_Ani* e = g ? AFindObject<VRH_Ani>(g) : nullptr;
    return e && e->ShownCel() != cel && !e->Finished();
}

}  // namespace

// ---------------------------------------------------------------------------
// The producer next to the unit

int32 Unit::GetAdjacentProducer(MapSpace** structure) {
    if (structure) *structure = nullptr;
    Map* map = Battle().GetMap();
    if (!map) return 0;
    for (int32 y = tileY_ - 1; y <= tileY_ + 1; ++y)
        for (int32 x = tileX_ - 1; x <= tileX_ + 1; ++x) {
            MapSpace* s = OnMap(x, y) ? map->GetSpace(x, y) : nullptr;
            if (!s) continue;
            const int32 f = s->function;
            const bool ok = type == 1 ? (s->owner == side && ((f >= 1 && f <= 5) || f == SF_RANDOMIZER)) ||
                                            f == SF_RANDOMIZER
                                      : s->owner == side && f == SF_PORTAL;
            if (!ok) continue;
            if (structure) *structure = s;
            return f;
        }
    return 0;
}

void Unit::UpdateTransformAbility() {
    World* world = CurrentWorld();
    const int32 p = GetAdjacentProducer(nullptr);
    if (p != adjacentProducer) {
        adjacentProducer = uint8(p);
        SetCommandBit(BIT_TRANSFORM, p != 0);
        if (Selected() && world) {
            world->UpdateUnitButtons(2, serialNum);
            if (type == 1 && world->PanelMode() == 2) world->SetTransformButtons(serialNum);
        }
    }
    if (type != 1) return;
    const int32 k = KindAt(tileX_, tileY_);
    const bool before = (commandMask >> BIT_TRANSFORM) & 1;
    bool now = before;
    if (k != 12 && k != 41)
        now = true;
    else if (!uncontrollable)
        now = false;
    if (now != before) {
        SetCommandBit(BIT_TRANSFORM, now);
        if (Selected() && world) world->UpdateUnitButtons(2, serialNum);
    }
}

bool Unit::OffersTransformInto(int32 t) {
    MapSpace* p = nullptr;
    const int32 kind = GetAdjacentProducer(&p);
    if (!kind || !p) return false;
    if (kind == SF_RANDOMIZER) return true;
    UnitLib* lib = Battle().GetUnitLib();
    if (t == 0 || !lib || !lib->GetType(t)) return false;
    for (int32 slot = 0; slot < 4; ++slot)
        if (p->GetUnitChoice(slot, 0) == t) return true;
    return false;
}

// ---------------------------------------------------------------------------
// The request

int32 Unit::RequestTransform(int32 t) {
    WorldServices& w = Battle();
    if (type != 1) {
        if (t != 1) return 0;
    } else if (t == 0 && adjacentProducer != SF_RANDOMIZER) {
        return 0;
    }
    if (adjacentProducer == SF_RANDOMIZER) {
        MapSpace* r = nullptr;
        if (GetAdjacentProducer(&r) != SF_RANDOMIZER || !r) {
            UpdateTransformAbility();
            return 0;
        }
        // The unit's generator picks the type, as every unit decision: the
        // saved local one, or in a link game the synchronised one, so that a
        // restored battle and both machines of a link pick alike.
        t = 0;
        for (int32 i = 0; i < RANDOMIZER_TRIES && t == 0; ++i) {
            const int32 r1 = UNIT_RANDOM(5);
            const int32 r2 = UNIT_RANDOM(5);
            t = r->GetUnitChoice(r2, 1 + r1);
        }
        if (t == 0) {
            OsLog("Unit::RequestTransform() - the randomizer at (%d, %d) offers no type", int(r->x), int(r->y));
            return 0;
        }
    }
    UnitLib* lib = w.GetUnitLib();
    UnitGroup* g = lib ? lib->GetType(t) : nullptr;
    if (w.SideController(side) == SIDE_COMPUTER) {
        World* world = CurrentWorld();
        if (!g || !world || world->GetManaLevel(side) < g->TransformCost()) return 0;
    }
    pendingType = uint8(t);
    SetPrimaryAction(UA_TRANSFORM, tileX_, tileY_);
    return t;
}

void Unit::AbortTransform(uint32 now) {
    stanceLeft = 1;
    nextActTick = now;
}

uint32 Unit::TransformStart() { return typeTimer; }

// ---------------------------------------------------------------------------
// The transformation

void Unit::CycleTransform() {
    WorldServices& w = Battle();
    World* world = CurrentWorld();
    const uint32 now = w.Now();
    if (now < nextActTick || fAD) return;
    UnitLib* lib = w.GetUnitLib();
    UnitGroup* next = lib && pendingType ? lib->GetType(pendingType) : nullptr;
    if (!actionStarted) {
        actionStarted = 1;
        const bool producer = pendingType == 1 ? adjacentProducer == SF_PORTAL : adjacentProducer != 0;
        if (pendingType && next && producer && w.SpendMana(side, next->TransformCost(), tileX_, tileY_)) {
            uncontrollable = 1;
            typeTimer = now;
            Effect(342, tileX_, tileY_, layer_ + 2, pixelX_, pixelY_, false, w.SideColourTable(side));
            w.LaunchSound(7324, tileX_, tileY_, false, 100);
            SetTerrain(KindAt(tileX_, tileY_));
            if (carriedItem == 23 && captiveSerial) DropItemHere(1);
            nextActTick = now + 10;
        } else {
            pendingType = 0;
            stanceLeft = 1;
        }
        return;
    }
    if (stanceLeft) {
        EndTransformAbort();
        return;
    }
    if (posture != 11) {
        posture = 11;
        RunAnimation(9, 0, 0, 0, 1, 0);
    }
    // Each of the seven stages lasts T x 100 / 35 ticks (T counts seconds);
    // a time of 0 ends the transformation at once.
    const int32 time = next ? next->TransformTime() : 0;
    const uint32 length = time > 0 ? uint32(time) * 100 / 35 : 0;
    const uint32 stage = length ? std::min<uint32>((now - typeTimer) / length + 1, 8) : 8;
    if (stage <= 7) {
        if (Selected() && world) {
            if (world->PanelMode() != 6) world->SetPanelMode(6);
            world->SetTransformingButtons(serialNum);
            world->DrawUnitStatus(serialNum, stage > 1);
        }
        nextActTick = now + length;
        return;
    }
    posture = 0;
    stepFacing_ = 0;
    fAD = 1;
    uncontrollable = 0;
    const int32 newType = pendingType;
    SetType(newType);
    pendingType = 0;
    if (next) w.AddExperience(side, next->Experience());
    if (gGlobals.gameMode == GM_TUTORIAL && side == w.PlayerSide() && newType == 4) w.TriggerTutorial(2, true);
    Effect(358, tileX_, tileY_, layer_ + 2, pixelX_, pixelY_, false, 0);
    if (Selected() && world) {
        world->SetPanelMode(1);
        world->DrawStatusBox();
    }
    w.LaunchSound(7226, tileX_, tileY_, false, 100);
    if (w.SideController(side) == SIDE_LOCAL) w.ShowMessage(tileX_, tileY_, 1100, 120, 1120, newType, 1100, 125);
}

void Unit::EndTransformAbort() {
    WorldServices& w = Battle();
    fAD = 1;
    uncontrollable = 0;
    if (pendingType) {
        Effect(358, tileX_, tileY_, layer_ + 2, pixelX_, pixelY_, false, 0);
        pendingType = 0;
    }
    posture = 0;
    stepFacing_ = 0;
    SetTerrain(KindAt(tileX_, tileY_));
    if (Selected())
        if (World* world = CurrentWorld()) {
            world->SetPanelMode(1);
            world->DrawStatusBox();
        }
    (void)w;
}

// ---------------------------------------------------------------------------
// Disbanding

void Unit::CycleDisband() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    UnitLib* lib = w.GetUnitLib();
    if (!actionStarted) {
        w.CheckVictory(tileX_, tileY_);
        actionStarted = 1;
        posture = 7;
        SetFinished(true);
        moving_ = 0;
        nextActTick = now;
        if ((type == 18 || type == 30) && lib) {
            // The units it holds go free.
            std::vector<grip> held;
            for (int32 s = 0; s < 5; ++s) {
                List& l = lib->SideList(s);
                for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) held.push_back(grip(n->value));
            }
            for (grip g : held)
                if (Unit* u = AFindObject<Unit>(g); u && u->uncontrollable &&
                                                    (u->primaryAction == UA_FOLLOW_UNIT || u->primaryAction == UA_AVOID) &&
                                                    u->primaryTargetSerial == serialNum) {
                    u->uncontrollable = 0;
                    u->controlEndTick = 0;
                    u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());
                }
        }
        if (attachedEffect && AFindObject<VRH_Ani>(attachedEffect)) w.DeleteAni(attachedEffect);
        attachedEffect = 0;
        // A thief's stash comes out item by item.
        for (int32 i = 0; carriedItem && i < 1000; ++i) DropItemHere(1);
        attachedEffect = Effect(386, tileX_, tileY_, layer_ + 2, pixelX_, pixelY_, true, w.SideColourTable(side));
        w.LaunchSound(7244, tileX_, tileY_, false, 100);
        if (World* world = CurrentWorld(); world && side >= 0 && side < SIDES) ++world->Record().unitsLost[side];
        return;
    }
    if (posture != 7) return;
    if (StillShowing(attachedEffect, 6)) return;
    LetGo(attachedEffect);
    attachedEffect = 0;
    posture = 8;
    SetDone(true);
    Hide();
    if (World* world = CurrentWorld()) world->AdjustManaLevel(side, 20);
}

// ---------------------------------------------------------------------------
// Building

void Unit::PlaceSpaceItemAway(int32 x, int32 y) {
    WorldServices& w = Battle();
    ItemMgr* items = w.GetItemMgr();
    if (!items || !items->GetItem(x, y)) return;
    const int32 item = items->TakeItem(x, y);
    if (!items->PlaceItem(x, y, item, 10, true)) w.ShowMessage(x, y, 1130, item, 1100, 124, 0, 0);
}

void Unit::CycleBuildOnFoundation() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (!actionStarted) {
        nextActTick = now;
        actionStarted = 1;
        posture = 10;
        SetFinished(true);
        if (attachedEffect && AFindObject<VRH_Ani>(attachedEffect)) w.DeleteAni(attachedEffect);
        attachedEffect = Effect(358, tileX_, tileY_, layer_ + 2, 9, 18, true, 0);
        w.LaunchSound(7226, tileX_, tileY_, false, 100);
        if (carriedItem == 23 && captiveSerial) DropItem();
        return;
    }
    if (posture != 10) return;
    if (StillShowing(attachedEffect, 3)) return;
    Map* map = w.GetMap();
    // The builders count again: while they left their stance one by one the
    // foundation saw some of them still guarding.
    if (MapSpace* s = map ? map->GetSpace(tileX_, tileY_) : nullptr; s && s->IsFoundation()) {
        s->CheckOccupied();
        s->FoundationToBldg(side);
    }
    if (carriedItem) DropItemHere(1);
    PlaceSpaceItemAway(tileX_, tileY_);
    LetGo(attachedEffect);
    posture = 0;
    attachedEffect = 0;
    if (UnitLib* lib = w.GetUnitLib()) lib->SetUnitAt(0, tileX_, tileY_);
    if (WorldMap* mini = w.GetWorldMap()) mini->DrawCell(tileX_, tileY_, true, false);
    SetDone(true);
    Hide();
}

void Unit::CycleBuildWall() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    Map* map = w.GetMap();
    if (now < nextActTick) return;
    const int32 x = tileX_, y = tileY_;
    if (!actionStarted) {
        actionStarted = 1;
        const int32 k = KindAt(x, y);
        const bool refused = IsAnyOf(k, {8, 12, 32, 49, 56}) ||
                             (k == 41 && !(map && map->ScenarioNumber() > 93099)) ||
                             (map && map->GetTerrainValue(x, y, TK_MOVE) > 1);
        if (refused || !w.SpendMana(side, skillCost, x, y)) {
            fAD = 1;
            return;
        }
        if (carriedItem) {
            if (ItemMgr* items = w.GetItemMgr()) items->PlaceItem(x, y, carriedItem, 2, true);
            DropItem();
        }
        uncontrollable = 1;
        if (attachedEffect && AFindObject<VRH_Ani>(attachedEffect)) w.DeleteAni(attachedEffect);
        attachedEffect = Effect(358, x, y, layer_ + 2, pixelX_, pixelY_ + 3, false, 0);
        w.LaunchSound(7226, x, y, false, 100);
        return;
    }
    if (fAD) return;
    if (StillShowing(attachedEffect, 3)) return;
    if (ViewPort* v = w.GetViewPort())
        if (TerrainUnit* t = v->GetTerrainUnit(x, y)) {
            t->SetDone(true);
            t->Hide();
        }
    SetDone(true);
    Hide();
    attachedEffect = 0;
    if (!map) return;

    // The walls of the side that the new segment touches, each once.
    std::vector<MapSpace*> walls;
    const int32 near[5][2] = {{x, y - 1}, {x - 1, y}, {x, y}, {x + 1, y}, {x, y + 1}};
    for (const auto& c : near) {
        if (!OnMap(c[0], c[1]) || !IsWallKind(map->GetTerrainType(c[0], c[1]))) continue;
        MapSpace* s = map->GetSpace(c[0], c[1]);
        if (!s || s->owner != side || s->CellCount() > 24) continue;
        if (std::find(walls.begin(), walls.end(), s) == walls.end()) walls.push_back(s);
    }
    MapSpace* under = map->GetSpace(x, y);
    const bool hotSpot = under && under->hotSpot;
    MapSpace* wall = walls.empty() ? nullptr : walls.front();
    if (!wall) {
        if (!w.SerialFree()) {
            OsLog("Unit::CycleBuildWall() - no serial number is left for a new wall at (%d, %d)", int(x), int(y));
            return;
        }
        wall = new MapSpace(SF_MISC);
        wall->x = x;
        wall->y = y;
        wall->owner = side;
        wall->SetSerial(w.GetNextSerialNum(SERIAL_STRUCTURE, wall->OwnGrip()));
        if (!map->AppendSpace(wall)) {
            w.FreeSerialNum(wall->Serial());
            delete wall;
            return;
        }
        map->AddToSideList(side, wall);
    }
    const int32 index = map->IndexOf(wall);
    auto take = [&](int32 cx, int32 cy, int32 saved) {
        if (!wall->AddCell(cx, cy)) return;
        for (uint32 i = 0; i < wall->CellCount(); ++i)
            if (wall->Cell(i).x == cx && wall->Cell(i).y == cy) wall->SetSavedTile(i, saved);
        map->SetSpaceNumber(cx, cy, index);
    };
    if (hotSpot) wall->hotSpot = 1;
    take(x, y, map->GetTile(x, y));
    for (size_t i = 1; i < walls.size(); ++i) {
        MapSpace* s = walls[i];
        if (wall->CellCount() + s->CellCount() > uint32(SPACE_CELLS_MAX)) continue;
        while (s->CellCount()) {
            const SpaceCell c = s->Cell(0);
            take(c.x, c.y, s->SavedTile(0));
            s->RemoveCell(c.x, c.y);
        }
        if (s->owner >= 0 && s->owner <= 4) map->SideList(s->owner).Remove(uint32(s->OwnGrip()));
        if (s->hotSpot) wall->hotSpot = 1;
        // The joined wall is an empty husk in the space table: no cells, no
        // hit points and no serial of its own any more.
        s->maxHitPoints = s->hitPoints = 0;
        w.FreeSerialNum(s->Serial());
        s->SetSerial(0);
    }
    const int32 n = int32(wall->CellCount());
    wall->maxHitPoints = wall->hitPoints = WallHitPoints(n);
    map->UpdateSpaceTiles(wall);
    PlaceSpaceItemAway(x, y);
}
