// The death of a unit: Die does the bookkeeping at once (its sounds, the
// death counter, the kill table and experience, its items, its band) and
// gives the unit the order DIE; CycleDie plays the end, announces it, frees
// the victims of a charmer or a banshee and finally marks the unit finished,
// so that the battle view deletes it. Perish is the crushed unit's end: die
// and go at once.
#include "UNIT.HPP"

#include <algorithm>
#include <vector>

#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "WORLD.HPP"

namespace {

constexpr int32 kBurningSound = 7212;
constexpr int32 kFallSound = 7214;
constexpr int32 kWaterSound = 7234;
constexpr int32 kHandOverSound = 7206;
constexpr int32 kEruptionSound = 7238;
constexpr int32 kSinkEffectAnim = 306;
constexpr int32 kTarEffectAnim = 337;
constexpr int32 kCrushAnim = 368;
constexpr int32 kCauldronMana = 20;
constexpr int32 kMessageTable = 1100;
constexpr int32 kNameTable = 1120;
constexpr int32 kYourEntry = 120, kEnemyEntry = 121, kFallenEntry = 122;
// Bounds of the loops over carried items (one carried, a stash of at most
// the item codes).
constexpr int32 kItemsMax = 26;

// The death cry of a type (0: none).
int32 DeathSound(const Unit& u) {
    switch (u.type) {
        case 1: return u.currentAction == UA_GUARD ? 7310 : 7300;
        case 2:
        case 16: return 7298;
        case 3:
        case 4:
        case 5:
        case 20:
        case 21:
        case 22:
        case 27:
        case 28: return 7220;
        case 7:
        case 18: return 7216;
        case 8: return 7294;
        case 9:
        case 26:
        case 30:
        case 32: return 7222;
        case 10:
        case 37: return 7208;
        case 11:
        case 29: return 7302;
        case 12: return 7296;
        case 13: return 7264;
        case 14: return 7312;
        case 15:
        case 17: return 7306;
        case 23:
        case 24: return 7254;
        case 25: return 7234;
        case 31: return 7228;
        case 33: return 7240;
        default: return 0;  // 0, 6, 19, 34..36, 38
    }
}

Unit* AsUnitObject(VRH_Ani* a) { return a && a->Kind() == ANI_UNIT ? dynamic_cast<Unit*>(a) : nullptr; }

List* ListOf(grip g) { return g ? AFindObject<List>(g) : nullptr; }

bool Walks(const Unit& u) { return MoveClass(u.moveClass) == MoveClass::W; }
bool Swims(const Unit& u) { return MoveClass(u.moveClass) == MoveClass::S; }
bool Sinks(const Unit& u, int32 terrainKind) {
    return u.fatalDamageKind == DAMAGE_TERRAIN && (terrainKind == 2 || terrainKind == 83);
}

}  // namespace

void Unit::Die(VRH_Ani* killerObject, int32 kind) {
    if (primaryAction == UA_DIE) return;
    WorldServices& w = Battle();
    Unit* killer = AsUnitObject(killerObject);
    w.CountDeath(side);
    fatalDamageKind = uint8(kind);
    killerSerial = killer ? killer->serialNum : 0;

    // Its sounds.
    Map* map = w.GetMap();
    const int32 x = tileX_, y = tileY_;
    const int32 t = map && OnMap(x, y) ? map->GetTerrainType(x, y) : terrain;
    auto sound = [&](int32 s) {
        if (s) w.LaunchSound(s, x, y, false, 100);
    };
    const int32 cry = DeathSound(*this);
    if (kind == DAMAGE_FIRE || kind == DAMAGE_BLAST) {
        sound(kBurningSound);
        sound(cry);
    } else if (kind == DAMAGE_TERRAIN) {
        if (t == 3 || t == 6) {
            sound(kBurningSound);
            sound(cry);
        } else if (t == 15) {
            sound(kFallSound);
            sound(kWaterSound);
        } else if (t == 16) {
            sound(kFallSound);
            sound(kWaterSound);
            sound(cry);
        } else if (t == 49) {
            if (MapSpace* s = map ? map->GetSpace(x, y) : nullptr; s && s->function == SF_CAULDRON)
                w.AdjustManaLevel(s->owner, kCauldronMana);
            sound(kFallSound);
            sound(kWaterSound);
        } else {
            sound(cry);
        }
    } else {
        sound(cry);
    }

    SetPrimaryAction(UA_DIE, -1, -1);

    if (killer && killer != this) {
        w.CountKill(side, killer->side);
        if (killer->side != side)
            if (UnitGroup* g = TypeRecord()) w.AddExperience(killer->side, g->Experience());
    }

    // Items: handed to an empty-handed killer next to it, else dropped here.
    if (!killer) {
        for (int32 i = 0; i < kItemsMax && carriedItem; ++i) {
            const uint8 before = carriedItem;
            DropItemHere(1);
            if (carriedItem == before) DropItem();
        }
    } else {
        for (int32 i = 0; i < kItemsMax && carriedItem; ++i) {
            const uint8 item = carriedItem;
            // Accepted is what AcquireItem answers: an item used at once (a
            // MAP, a MANA ORB) leaves the killer's hands empty again.
            if (killer->carriedItem == 0 && killer->DistanceToTarget(this, TARGET_UNIT) <= 1 &&
                killer->AcquireItem(item)) {
                w.LaunchSound(kHandOverSound, killer->TileX(), killer->TileY(), false, 100);
                DropItem();
                carriedItem = 0;
                if (type == 3)
                    if (List* stash = ListOf(bandList); stash && stash->Count() > 0) {
                        uint32 last = 0;
                        for (ListNode* n = stash->FirstNode(); n; n = stash->NextNode()) last = n->value;
                        stash->Remove(last);
                        if (last > 0 && last <= 24) carriedItem = uint8(last);
                    }
            } else {
                DropItemHere(1);
                if (carriedItem == item) DropItem();
            }
        }
    }

    // The band: it leaves its leader's list; its own followers (those that
    // still name it) look for another leader.
    LeaveBand();
}

void Unit::CycleDie() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (now < nextActTick) return;
    Map* map = w.GetMap();
    const int32 t = map && OnMap(tileX_, tileY_) ? map->GetTerrainType(tileX_, tileY_) : terrain;
    if (!actionStarted) {
        w.CheckVictory(tileX_, tileY_);
        if (Walks(*this) || Swims(*this) || type == 18) layer_ = 0;
        actionStarted = 1;
        moving_ = 0;
        uncontrollable = 1;
        typeTimer = controlEndTick = berserkTick = damageTick = 0;
        if (type != 24)
            if (UnitLib* lib = w.GetUnitLib(); lib && lib->GetUnitGripAt(tileX_, tileY_) == OwnGrip())
                lib->SetUnitGripAt(tileX_, tileY_, 0);
        if (Selected()) w.ReselectTile();
        // The message line.
        const int32 named = type == 1 && posture == 2 ? 19 : type;
        UnitLib* lib = w.GetUnitLib();
        const int32 local = w.PlayerSide();
        if (side == local)
            w.ShowMessage(tileX_, tileY_, kMessageTable, kYourEntry, kNameTable, named, kMessageTable, kFallenEntry);
        else if (side != 0 && lib && lib->GetSideRelation(local, side))
            w.ShowMessage(tileX_, tileY_, kMessageTable, kEnemyEntry, kNameTable, named, kMessageTable, kFallenEntry);
        else if (type != 33)
            w.ShowMessage(tileX_, tileY_, kNameTable, type, kMessageTable, kFallenEntry, 0, 0);
        for (int32 i = 0; i < kItemsMax && carriedItem; ++i) {
            const uint8 before = carriedItem;
            DropItemHere(1);
            if (carriedItem == before) DropItem();
        }
        // A charmer or a banshee lets its victims go.
        if ((type == 18 || type == 30) && lib)
            for (int32 s = 0; s < 5; ++s) {
                std::vector<grip> units;
                List& l = lib->SideList(s);
                for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) units.push_back(grip(n->value));
                for (grip g : units) {
                    Unit* u = AFindObject<Unit>(g);
                    if (!u || u == this || !u->uncontrollable) continue;
                    if ((u->primaryAction == UA_FOLLOW_UNIT || u->primaryAction == UA_AVOID) &&
                        u->primaryTargetSerial == serialNum) {
                        u->uncontrollable = 0;
                        u->controlEndTick = 0;
                        u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());
                    }
                }
            }
        // The end begins.
        if (fatalDamageKind == 13) {
            Hide();
            SetRes(RES_ANIM, 0, 1);
            SetFinished(true);
            posture = 5;
            nextActTick = now + 1;
        } else if (Sinks(*this, t)) {
            if (StepFacing() != 8 && type != 1 && type != 33) RunAnimation(3, 1, 1, 0, 1, 1);
            StartMove(tileX_, tileY_, pixelX_, 35, 0, 1, 2);
            posture = 5;
            nextActTick = now + 1;
        } else if (fatalDamageKind == DAMAGE_TERRAIN && (t == 15 || t == 16 || t == 49)) {
            const grip g = w.NewAni(RES_ANIM, t == 49 ? kTarEffectAnim : kSinkEffectAnim, 1, layer_ + 2, true, false,
                                    3, tileX_, tileY_, false, pixelX_, pixelY_);
            if (g) w.UpdateAniVisibility(g);
            Hide();
            SetRes(RES_ANIM, 0, 1);
            SetFinished(true);
            posture = 5;
            nextActTick = now;
        } else {
            RunAnimation(6, 3, 0, 0, 1, 1);
            posture = 5;
            nextActTick = now + 10;
        }
        return;
    }
    if (posture == 5) {
        if (Sinks(*this, t)) {
            if (Scrim().Scale() > 64) {
                SetScale(Scrim().Scale() - 16);
                nextActTick = now + 1;
                return;
            }
            Hide();
            SetRes(RES_ANIM, 0, 1);
            posture = 6;
        } else {
            if (!Finished()) return;
            posture = 6;
            nextActTick = now + 40;
            if (!Walks(*this) || IsAnyOf(type, {6, 15, 17, 20})) {
                Hide();
                SetRes(RES_ANIM, 0, 1);
            } else if (type == 24) {
                // The egg hatches instead.
                SetType(23);
                currentAction = UA_NOTHING;
                primaryAction = UA_NOTHING;
                uncontrollable = 0;
                SetPrimaryAction(UA_GUARD, tileX_, tileY_);
                return;
            }
            return;
        }
    }
    if (posture == 6 && now >= nextActTick) {
        SetDone(true);
        const int32 scenario = w.ScenarioNumber();
        if (scenario % 9310 <= 9 && t == 2 && OnMap(tileX_, tileY_)) {
            if (TerrainUnit* e = w.NewTerrainUnit(EFFECT_ERUPTION, tileX_, tileY_)) {
                e->SetPixelOffset(pixelX_, pixelY_);
                w.PositionAni(e->OwnGrip());
            }
            w.LaunchSound(kEruptionSound, tileX_, tileY_, false, 100);
        }
    }
}

void Unit::Perish(Unit* killer) {
    WorldServices& w = Battle();
    Die(killer, 0);
    if (OnMap(tileX_, tileY_)) {
        const grip g = w.NewAni(RES_ANIM, kCrushAnim, 1, 0, true, false, 5, tileX_, tileY_, false, pixelX_, pixelY_);
        if (g) w.UpdateAniVisibility(g);
    }
    UnitLib* lib = w.GetUnitLib();
    if (!lib) return;
    // Freed at once, unless the view is walking its objects: then it leaves
    // the map now and is freed after the walk.
    if (ViewPort* v = w.GetViewPort(); v && v->Walking())
        v->FreeAfterWalk(OwnGrip());
    else
        lib->FreeUnit(OwnGrip());
}
