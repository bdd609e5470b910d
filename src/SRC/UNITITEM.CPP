// Items carried by units: who may carry and who refuses which item, what an
// item does to the unit that receives it, acquiring, using and dropping an
// item (a thief keeps further items in its stash, bandList), picking one up
// from the map, the passage through a mine shaft, and the USE_ITEM and
// STEAL steps. A captive of the harpy (item 23 with captiveSerial) leaves
// its captor here too.
#include "UNIT.HPP"

#include <algorithm>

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

bool Flies(const Unit& u) { return MoveClass(u.moveClass) == MoveClass::F; }
bool Walks(const Unit& u) { return MoveClass(u.moveClass) == MoveClass::W; }

int32 KindAt(int32 x, int32 y) {
    Map* map = Battle().GetMap();
    return map && OnMap(x, y) ? map->GetTerrainType(x, y) : 0;
}

// The command bits of a carried item.
constexpr int32 BIT_DROP = 7;
constexpr int32 BIT_USE_ITEM = 11;

// Whether a side is played by a person on either machine of a link game.
bool PlayedByAPerson(int32 side) {
    return (side == 2 || side == 4) && Battle().SideController(side) != SIDE_COMPUTER;
}

}  // namespace

// ---------------------------------------------------------------------------
// Who carries what

bool Unit::CanCarryItem(int32 item) {
    if (IsAnyOf(type, {14, 17, 23, 24, 25, 29, 31, 33})) return false;
    if (type == 16) return item == 23;
    return true;
}

bool Unit::RefusesItem(int32 item) {
    switch (item) {
        case 2: return IsAnyOf(type, {12, 15, 17, 30, 32}) || berserkTick != 0;
        case 8: return IsAnyOf(type, {7, 9, 12, 15, 17, 26, 30, 32}) || berserkTick != 0;
        case 21: return !IsAnyOf(type, {12, 15, 17});
        default: return false;
    }
}

// ---------------------------------------------------------------------------
// What an item does

bool Unit::ApplyItem(int32 item) {
    WorldServices& w = Battle();
    if ((primaryAction == UA_DIE || primaryAction == UA_DISBAND) && item != 12) return false;
    if (type == 25 || type == 33) return false;
    UnitLib* lib = w.GetUnitLib();
    // The record items 11 and 15 read: a settled acolyte's is type 19's.
    auto record = [&]() -> UnitGroup* {
        if (!lib) return nullptr;
        return lib->GetType(type == 1 && posture == 2 ? 19 : type);
    };
    auto opens = [&](int32 a, int32 b) {
        if (terrain != a && terrain != b) return false;
        currMove = baseSpeed;
        return true;
    };
    switch (item) {
        case 1: {
            if (IsAnyOf(type, {7, 12, 15, 17, 24, 26, 30})) return false;
            uncontrollable = 1;
            SetPrimaryAction(UA_BERSERK, -1, -1);
            const int32 kind = KindAt(tileX_, tileY_);
            SetTerrain(0);
            SetTerrain(kind);
            const grip s = w.NewAni(RES_ANIM, 360, 1, layer_ + 2, true, false, 4, tileX_, tileY_, false, 9, 18);
            if (s) w.UpdateAniVisibility(s);
            w.LaunchSound(7200, tileX_, tileY_, false, 100);
            break;
        }
        case 2:
            if (RefusesItem(2)) return false;
            Heal(OwnGrip(), type, 10);
            break;
        case 3:
            if (!opens(7, 14)) return false;
            break;
        case 6:
            if (!opens(15, 16)) return false;
            break;
        case 8:
            if (RefusesItem(8)) return false;
            Heal(OwnGrip(), type, maxHitPoints - hitPoints);
            break;
        case 10:
            if (!RevealWithMap()) return false;
            break;
        case 11:
            if (UnitGroup* r = record()) defence = r->DefenceOn(terrain) + 1;
            break;
        case 12:
            if (primaryAction == UA_DISBAND || primaryAction == UA_DIE)
                w.AdjustManaLevel(side, 20);
            break;
        case 14:
            if (!opens(1, 4)) return false;
            break;
        case 15:
            if (type == 28) return false;
            if (UnitGroup* r = record()) attack = r->AttackOn(terrain) + 1;
            break;
        case 16:
            if (!Teleport()) return false;
            break;
        case 17:
            if (!opens(5, 9)) return false;
            break;
        case 20:
            if (!RaiseWithWand()) return false;
            break;
        case 21:
            if (RefusesItem(21)) return false;
            Heal(OwnGrip(), type, 40);
            break;
        case 22:
            w.AdjustManaLevel(side, 60);
            break;
        case 23:
            if (!MarkCaptive()) return false;
            break;
        case 4:
        case 5:
        case 7:
        case 9:
        case 13:
        case 18:
        case 19:
        case 24: break;
        default: return false;
    }
    if (Selected()) w.DrawStatusBox();
    if (!(ItemUseClass(item) == ITEM_AT_ONCE && ItemKeptAfterUse(item))) w.AddExperience(side, 5);
    return true;
}

bool Unit::RevealWithMap() {
    WorldServices& w = Battle();
    // The map shows the hidden land to the side that reads it. Outside a
    // link game only the side played here can read it; in a link game both
    // machines must agree on whether it was read, so it is read by either
    // person's side and the land is revealed on the machine of that side.
    const bool link = gGlobals.gameMode == GM_LINK;
    if (link ? !PlayedByAPerson(side) : side != w.PlayerSide()) return false;
    if (side != w.PlayerSide()) return true;
    ViewPort* v = w.GetViewPort();
    if (!v) return true;
    int32 x = 0, y = 0;
    bool found = false;
    for (int32 i = 0; i < 100 && !found; ++i) {
        x = 3 + Random(26);
        y = 3 + Random(34);
        found = v->IsFogged(x, y);
    }
    for (int32 row = 0; row < MAP_H && !found; ++row) {
        for (int32 col = 0; col < MAP_W && !found; ++col) {
            found = v->IsFogged(x, y);
            if (!found) x = (x + 1) % MAP_W;
        }
        if (!found) y = (y + 1) % MAP_H;
    }
    if (found) v->Defog(x, y, std::min(x + 6, MAP_W - 1), std::min(y + 6, MAP_H - 1));
    return true;
}

bool Unit::Teleport() {
    const int32 x = currTarget.x, y = currTarget.y;
    if (!CanEnterTile(x, y, true)) return false;
    SetTilePos(x, y, 9, 18);
    if (moveEffectShown) RemoveMoveEffect();
    Map* map = Battle().GetMap();
    if (map && map->GetTerrainType(x, y) == 8 && !Flies(*this))
        if (MapSpace* s = map->GetSpace(x, y); s && s->function == SF_MINESHAFT) UseMineshaft();
    return true;
}

bool Unit::RaiseWithWand() {
    WorldServices& w = Battle();
    UnitLib* lib = w.GetUnitLib();
    Map* map = w.GetMap();
    if (!lib) return false;
    const int32 x = currTarget.x, y = currTarget.y;
    const grip before = lib->GetUnitGripAt(x, y);
    if (map)
        if (MapSpace* s = map->GetSpace(x, y); s && s->hitPoints > 0) return false;
    // Side 0 keeps one raised creature at most.
    List& wild = lib->SideList(0);
    for (ListNode* n = wild.FirstNode(); n; n = wild.NextNode())
        if (Unit* u = AFindObject<Unit>(grip(n->value)); u && u->type == 33 && u->primaryAction != UA_DIE) {
            u->Die(nullptr, 0);
            break;
        }
    const grip g = lib->CreateUnit(33, 0, x, y, 0, UA_GUARD);
    if (g) w.UpdateAniVisibility(g);
    w.LaunchSound(7200, x, y, false, 100);
    if (before && g)
        if (Unit* raised = AFindObject<Unit>(g)) raised->Die(nullptr, 0);
    return true;
}

bool Unit::MarkCaptive() {
    if (attachedEffect) return false;
    WorldServices& w = Battle();
    const grip g = w.NewAni(RES_ANIM, 340, 1, 3000, true, true, 3, tileX_, tileY_, true, pixelX_, pixelY_);
    if (g && AFindObject<VRH_Ani>(g)) {
        attachedEffect = g;
        w.UpdateAniVisibility(g);
    } else {
        attachedEffect = 0;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Using, acquiring and dropping

void Unit::UseItem() {
    WorldServices& w = Battle();
    if (type == 3 || type == 7 || (side != 2 && side != 4)) return;
    const int32 item = carriedItem;
    if (item == ITEM_TELEPORT_TOME || item == 20) {
        if (!w.SpendMana(side, 5, tileX_, tileY_)) return;
        // The effect that marked the book stays where it is.
        if (item == ITEM_TELEPORT_TOME) attachedEffect = 0;
    }
    if (ApplyItem(item) && !ItemKeptAfterUse(item)) DropItem();
}

bool Unit::AcquireItem(int32 item) {
    WorldServices& w = Battle();
    if (item < 0 || item > 24) {
        if (gMono) gMono->Out("\nUnit::AcquireItem(%d) - invalid item #", int(item));
        return false;
    }
    if (!CanCarryItem(item)) return false;
    int32 aside = 0;
    if (carriedItem) {
        if (type == 3) {
            if (List* stash = bandList ? AFindObject<List>(bandList) : nullptr) stash->Add(carriedItem);
            DropItem();
        } else if (ItemUseClass(item) == ITEM_AT_ONCE && !ItemKeptAfterUse(item)) {
            aside = carriedItem;
        } else {
            return false;
        }
    }
    carriedItem = uint8(item);
    SetCommandBit(BIT_DROP, item != 0);
    SetCommandBit(BIT_USE_ITEM, item != 0 && ItemUseClass(item) != ITEM_AT_ONCE);
    if (item != 0 && ItemUseClass(item) == ITEM_AT_ONCE) {
        if (gGlobals.gameMode == GM_TUTORIAL && side == w.PlayerSide() && item == 6) w.TriggerTutorial(1, true);
        UseItem();
        if (aside) {
            carriedItem = 0;
            AcquireItem(aside);
        }
    }
    return true;
}

int32 Unit::DropItem() {
    WorldServices& w = Battle();
    if (carriedItem == 12 && (primaryAction == UA_DIE || primaryAction == UA_DISBAND)) UseItem();
    int32 d = carriedItem;
    carriedItem = 0;
    const int32 kind = KindAt(tileX_, tileY_);
    SetTerrain(0);
    SetTerrain(kind);
    if (d == 23 && captiveSerial) {
        ReleaseCaptive();
        d = 0;
    }
    SetCommandBit(BIT_DROP, false);
    SetCommandBit(BIT_USE_ITEM, false);
    if (Selected()) w.DrawStatusBox();
    return d;
}

void Unit::ReleaseCaptive() {
    WorldServices& w = Battle();
    UnitLib* lib = w.GetUnitLib();
    const int32 oldSerial = captiveSerial;
    int32 kind = 0;
    TMovable* o = w.DerefSerial(oldSerial, &kind);
    Unit* c = kind == SERIAL_UNIT ? dynamic_cast<Unit*>(o) : nullptr;
    if (c && lib) {
        int32 x = -1, y = -1;
        const int32 here = KindAt(tileX_, tileY_);
        if (IsAnyOf(here, {2, 15, 83}) || (here == 49 && Walks(*c))) {
            x = tileX_;
            y = tileY_;
        } else {
            for (int32 r = 1; r <= 4 && x < 0; ++r) {
                int32 cx = 0, cy = 0;
                for (bool more = Map::NextRingCell(tileX_, tileY_, r, &cx, &cy, true); more;
                     more = Map::NextRingCell(tileX_, tileY_, r, &cx, &cy, false))
                    if (CanEnterTile(cx, cy, true) && c->CanEnterTile(cx, cy, true)) {
                        x = cx;
                        y = cy;
                        break;
                    }
            }
        }
        if (c->berserkTick == 0 && c->controlEndTick == 0) c->uncontrollable = 0;
        c->terrain = 0;
        c->currentAction = UA_NOTHING;
        c->posture = 0;
        c->SetTilePos(x, y, 9, 18);
        if (c->primaryAction != UA_DIE) {
            const grip e =
                w.NewAni(RES_ANIM, 390, 1, 5000, true, false, 3, c->TileX(), c->TileY(), false, 9, 18);
            if (e) w.UpdateAniVisibility(e);
        }
        c->SetSide(c->side);
        c->actionStarted = 0;
        c->fAD = 1;
        c->stanceLeft = 0;
        c->moving_ = 0;
        c->SetFinished(true);
        // The captive comes back under a new serial; the one it kept while
        // it was away is given back first, so that none stays allocated.
        if (oldSerial && c->serialNum == oldSerial) {
            w.FreeSerialNum(oldSerial);
            c->serialNum = 0;
        }
        lib->AddUnit(c->OwnGrip(), false);
        w.AddAni(c->OwnGrip());
        w.UpdateAniVisibility(c->OwnGrip());
        c->Cycle(0);
    }
    SetTilePos(tileX_, tileY_, pixelX_, pixelY_);
    captiveSerial = 0;
    SetCommandBit(UA_ATTACK, true);
    SetCommandBit(UA_SKILL, true);
    if (attachedEffect && AFindObject<VRH_Ani>(attachedEffect)) w.DeleteAni(attachedEffect);
    attachedEffect = 0;
}

int32 Unit::DropItemHere(int32 take) {
    WorldServices& w = Battle();
    ItemMgr* items = w.GetItemMgr();
    if (primaryAction == UA_USE_ITEM) SetPrimaryAction(UA_MOVE_TO, targetX, targetY);
    if (carriedItem) {
        int32 lifted = 0;
        if (take && type != 3 && primaryAction != UA_DIE && primaryAction != UA_DISBAND && items &&
            items->GetItem(tileX_, tileY_))
            lifted = items->TakeItem(tileX_, tileY_);
        const int32 d = DropItem();
        if (d != 0) {
            const int32 kind = KindAt(tileX_, tileY_);
            bool placed = false;
            bool tried = true;
            if (d == 2 && kind == 49) {
                // Fed to the cauldron: its owner gains the mana.
                Map* map = w.GetMap();
                if (MapSpace* s = map ? map->GetSpace(tileX_, tileY_) : nullptr)
                    w.AdjustManaLevel(s->owner, 20);
                tried = false;
            } else if (d == 6 && Walks(*this) && kind == 15) {
                // The disc kept the walker up; without it the water rules
                // apply again at once.
                terrain = 0;
                SetTilePos(tileX_, tileY_, pixelX_, pixelY_);
            }
            if (tried && items) {
                const bool away = type == 3 || (currentAction == UA_MOVE_TO && centring == 0);
                placed = items->PlaceItem(tileX_, tileY_, d, 3, away) != 0;
            }
            if (placed) {
                w.LaunchSound(7230, tileX_, tileY_, false, 100);
            } else {
                w.ShowMessage(tileX_, tileY_, 1130, d, 1100, 124, 0, 0);
                if (kind == 15 || kind == 49) w.LaunchSound(7304, tileX_, tileY_, false, 100);
            }
        }
        if (lifted) {
            AcquireItem(lifted);
            if (Selected()) w.DrawStatusBox();
            return d;
        }
        TakeFromStash();
        return d;
    }
    TakeFromStash();
    return 0;
}

void Unit::TakeFromStash() {
    if (type != 3 || carriedItem) return;
    List* stash = bandList ? AFindObject<List>(bandList) : nullptr;
    ListNode* last = stash ? stash->LastNode() : nullptr;
    if (!last) return;
    const int32 code = int32(last->value);
    stash->Delete(last);
    AcquireItem(code);
}

bool Unit::PickUpItem() {
    WorldServices& w = Battle();
    ItemMgr* items = w.GetItemMgr();
    VRHItem* item = items ? items->GetItem(tileX_, tileY_) : nullptr;
    if (!item) return false;
    if (!AcquireItem(item->ItemType())) return false;
    w.LaunchSound(7206, tileX_, tileY_, false, 100);
    items->TakeItem(tileX_, tileY_);
    World* world = CurrentWorld();
    if (world && (Selected() || world->StatusSubject() == serialNum)) {
        world->UpdateItemSlot(carriedItem);
        world->DrawStatusBox();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The mine shaft

void Unit::SetEmerging(bool on) { inMineshaft = on ? 1 : 0; }

void Unit::UseMineshaft() {
    Map* map = Battle().GetMap();
    MapSpace* shaft = map ? map->GetSpace(tileX_, tileY_) : nullptr;
    if (!shaft || shaft->function != SF_MINESHAFT || inMineshaft) {
        inMineshaft = 0;
        return;
    }
    inMineshaft = 1;
    const int32 ex = shaft->destX, ey = shaft->destY;
    int32 nx = -1, ny = -1;
    for (int32 y = std::max(ey - 1, 0); y <= std::min(ey + 1, MAP_H - 1) && nx < 0; ++y)
        for (int32 x = std::max(ex - 1, 0); x <= std::min(ex + 1, MAP_W - 1); ++x) {
            if (x == ex && y == ey) continue;
            if (CanEnterTile(x, y, true)) {
                nx = x;
                ny = y;
                break;
            }
        }
    if (CanEnterTile(ex, ey, true)) {
        SetTilePos(ex, ey, 9, 18);
        if (nx >= 0)
            SetPrimaryAction(UA_MOVE_TO, nx, ny);
        else
            SetPrimaryAction(UA_GUARD, ex, ey);
    } else if (nx >= 0) {
        SetTilePos(nx, ny, 9, 18);
        SetPrimaryAction(UA_GUARD, nx, ny);
    } else {
        // Swallowed: the unit leaves the battle without dying.
        DropItemHere(1);
        Hide();
        SetDone(true);
        return;
    }
    inMineshaft = 0;
}

// ---------------------------------------------------------------------------
// The USE_ITEM and STEAL steps

void Unit::CycleUseItem() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (fAD) return;
    const int32 item = carriedItem;
    const bool paused = item == ITEM_TELEPORT_TOME || item == 20;
    if (actionStarted) {
        if (now < nextActTick) return;
        if (paused) UseItem();
        fAD = 1;
        return;
    }
    actionStarted = 1;
    const int32 d = DistanceTo(currTarget.x, currTarget.y);
    if (d > ItemUseRange(item)) {
        fAD = 1;
        return;
    }
    World* world = CurrentWorld();
    const int32 mana = world ? world->GetManaLevel(side) : 0;
    if (item == ITEM_TELEPORT_TOME) {
        if (mana <= 4) {
            fAD = 1;
            return;
        }
        for (int32 i = 0; i < 2; ++i) {
            const int32 x = i == 0 ? currTarget.x : tileX_, y = i == 0 ? currTarget.y : tileY_;
            const grip g = w.NewAni(RES_ANIM, 388, 1, layer_ + 1000, true, false, 3, x, y, false, pixelX_, pixelY_ - 12);
            if (g) w.UpdateAniVisibility(g);
            w.LaunchSound(7286, x, y, false, 100);
        }
        nextActTick = now + 20;
        return;
    }
    if (item == 20) {
        if (mana <= 4) fAD = 1;
        return;
    }
    int32 kind = 0;
    if (currTargetKind == TARGET_UNIT && currTargetSerial) {
        SerialTarget t = w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y);
        if (Unit* u = t.AsUnit(); u && u->ApplyItem(item) && !ItemKeptAfterUse(item)) {
            DropItem();
            TakeFromStash();
        }
    } else if (currTargetKind == TARGET_SPACE && currTargetSerial && item == 21) {
        SerialTarget t = w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y);
        if (MapSpace* s = t.AsSpace()) {
            s->Repair(OwnGrip(), type, 40);
            w.AddExperience(side, 5);
            DropItem();
            TakeFromStash();
        }
    }
    fAD = 1;
}

void Unit::CycleSteal() {
    WorldServices& w = Battle();
    if (fAD) return;
    actionStarted = fAD = 1;
    if (currTargetKind != TARGET_UNIT || !currTargetSerial) return;
    int32 kind = 0;
    Unit* victim = w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y).AsUnit();
    if (!victim) return;
    facing = FacingFromDelta(victim->TileX() - tileX_, victim->TileY() - tileY_);
    RunAnimation(3, 3, 0, facing, 1, 1);
    nextActTick = w.Now() + 20;
    if (victim->carriedItem && victim->carriedItem != 23) {
        AcquireItem(victim->carriedItem);
        if (Selected())
            if (World* world = CurrentWorld()) world->UpdateItemSlot(carriedItem);
        victim->DropItem();
    }
}
