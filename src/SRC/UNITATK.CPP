// The ATTACK step as it runs tick by tick: the still pose toward the target,
// the wait before the first decision, the swing that starts each blow, the
// blow on the swing's second cel (a melee hurt with its sound, or a missile),
// and the decision between blows (chase the order's target, turn on a nearer
// enemy, use the skill, or swing again). Also the single fire shot of the
// salamander's skill.
#include "UNIT.HPP"

#include <algorithm>

#include "AI.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "PROJECTL.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

namespace {

constexpr int32 kTitanMissileBase = 1800;
constexpr int32 kFireShotSound = 7308;

// Ticks per cel of the swing by speed 0..10 (clamped).
int32 SwingRate(int32 speed) {
    static constexpr int32 kRates[11] = {0, 5, 4, 3, 2, 2, 2, 2, 2, 2, 2};
    return kRates[std::clamp(speed, 0, 10)];
}

// Ticks per cel where a flying or swimming unit turns, by speed (clamped).
int32 TurnDelay(int32 speed) {
    static constexpr int32 kDelays[7] = {0, 4, 3, 3, 2, 1, 1};
    return speed > 6 ? 1 : kDelays[std::max(speed, 0)];
}

bool FliesOrSwims(const Unit& u) {
    const MoveClass c = MoveClass(u.moveClass);
    return c == MoveClass::F || c == MoveClass::S;
}

// The sound of a melee blow landing, by the attacker's type.
int32 HitSound(int32 type) {
    if (IsAnyOf(type, {1, 4, 6, 12, 18, 21, 26})) return 7256;
    if (IsAnyOf(type, {2, 5, 8, 9, 13, 14, 16, 23, 25, 29, 31})) return 7258;
    if (IsAnyOf(type, {7, 10, 20, 27, 32})) return 7260;
    if (IsAnyOf(type, {11, 22, 30})) return 7314;
    if (type == 17) return 7316;
    if (type == 15) return 7320;
    return 7266;
}

// The launch sound and step of a missile, by the shooter's type.
void LaunchOf(int32 type, int32* sound, int32* step) {
    switch (type) {
        case 11: *sound = 7274, *step = 4; break;
        case 15:
        case 17: *sound = 7308, *step = 5; break;
        case 22: *sound = 7272, *step = 6; break;
        case 28: *sound = 7262, *step = 5; break;
        default: *sound = 7266, *step = 5; break;
    }
}

// A new missile of the shooter placed at a tile, or none when the view has
// no room for another map object.
Projectile* NewMissile(Unit* shooter) {
    if (ViewPort* v = Battle().GetViewPort(); v && !v->HasRoom()) {
        v->LogFull("Unit %d: the table of map objects is full; the missile is not fired", int(shooter->serialNum));
        return nullptr;
    }
    return new Projectile(shooter);
}

// The bombard's blast on a tile.
void Blast(Unit& u, int32 x, int32 y) {
    WorldServices& w = Battle();
    if (!OnMap(x, y)) return;
    const grip g = w.NewAni(RES_ANIM, u.animBase + 38, 1, 5000, true, false, 3, x, y, false, 9, 18);
    if (g) w.UpdateAniVisibility(g);
    w.NewTerrainUnit(EFFECT_FIRE2, x, y);
}

}  // namespace

void Unit::CycleAttack() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (!actionStarted) {
        actionStarted = 1;
        if ((currTargetKind != TARGET_UNIT && currTargetKind != TARGET_SPACE) || type == 3) {
            fAD = 1;
            return;
        }
        if (type == 1 && baseAttack == 0) {
            terrain = 0;
            posture = 0;
            SetTilePos(tileX_, tileY_, 9, 18);
        }
        int32 dx = currTarget.x - tileX_, dy = currTarget.y - tileY_;
        if (type == 17) {
            if (dx == -1) dx = 0;
            if (dy == -1) dy = 0;
        }
        const int32 f = FacingFromDelta(dx, dy);
        prevFacing = uint8(facing);
        facing = f;
        if (FliesOrSwims(*this)) {
            RunAnimation(2, TurnDelay(currMove), 1, f, 1, 1);
        } else {
            const bool far = DistanceTo(currTarget.x, currTarget.y) > 1;
            const bool second = (IsAnyOf(type, {11, 22}) && far) || (type == 17 && (far || currTargetKind == TARGET_TILE));
            RunAnimation(second ? 4 : 3, 0, 0, f, 1, 0);
        }
        if (IsComputerSide())
            nextActTick = now + 10;
        else if (int64_t(now) - 40 < int64_t(attackMemo) && berserkTick == 0)
            nextActTick = uint32(attackMemo + 60);
        else
            nextActTick = now + 10;
        nextActTick += uint32(UNIT_RANDOM(2));
        attackMemo = int32(now);
        return;
    }
    if (FliesOrSwims(*this) && Finished()) {
        const int32 f = FacingToward(currTarget.x, currTarget.y);
        prevFacing = uint8(facing);
        facing = f;
        RunAnimation(2, 2, 1, f, 1, 1);
    }
    if (now >= nextActTick) {
        AttackDecision();
        return;
    }
    if (now < NextCelTick()) return;
    if (Finished() && posture == 3) {
        posture = 4;
        if (type == 17) SetCurrentAction(UA_GUARD, -1, -1);
        return;
    }
    if (StepFacing() == 3 && ShownCel() == 1) LandBlow();
}

void Unit::StartAttackSwing() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    bool swing = false;
    int32 kind = 0;
    if (currTargetKind == TARGET_UNIT) {
        const SerialTarget t = w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y);
        if (Unit* u = t.AsUnit(); u && attackRange >= DistanceToTarget(u, TARGET_UNIT)) {
            currTarget.x = u->TileX();
            currTarget.y = u->TileY();
            swing = true;
        }
    } else if (currTargetKind == TARGET_SPACE) {
        const SerialTarget t = w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y);
        UnitLib* lib = w.GetUnitLib();
        if (MapSpace* s = t.AsSpace();
            s && !(lib && lib->GetUnitGripAt(currTarget.x, currTarget.y)) && attackRange >= DistanceToTarget(s, TARGET_SPACE))
            swing = true;
    } else {
        swing = type == 17;
    }
    if (!swing) {
        fAD = 1;
        nextActTick = now;
        return;
    }
    const int32 f = FacingToward(currTarget.x, currTarget.y);
    prevFacing = uint8(facing);
    facing = f;
    const bool far = DistanceTo(currTarget.x, currTarget.y) > 1;
    if (IsAnyOf(type, {11, 17, 22}) && far)
        RunAnimation(4, 3, 0, f, 1, 1);
    else
        RunAnimation(3, SwingRate(currMove), 0, f, 1, 1);
    if (primaryAction == UA_BERSERK)
        nextActTick = now + 30;
    else if (type == 22 && far)
        nextActTick = now + 100;
    else
        nextActTick = now + 40;
    posture = 3;
}

void Unit::LandBlow() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    attackMemo = int32(now);
    int32 kind = 0;
    int32 aimX = 9, aimY = 18;
    Unit* victim = nullptr;
    MapSpace* space = nullptr;
    bool melee = false;
    if (currTargetKind == TARGET_UNIT) {
        victim = currTargetSerial ? w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y).AsUnit()
                                  : nullptr;
        if (!victim) {
            fAD = 1;
            return;
        }
        if (type == 13 && victim->primaryAction == UA_GET_STONED) {
            fAD = 1;
            return;
        }
        currTarget.x = victim->TileX();
        currTarget.y = victim->TileY();
        aimX = victim->PixelX();
        aimY = victim->PixelY();
        melee = type == 13;
    } else if (currTargetKind == TARGET_SPACE) {
        space = currTargetSerial ? w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y).AsSpace()
                                 : nullptr;
        if (!space || space->hitPoints <= 0) {
            fAD = 1;
            return;
        }
    }
    const bool far = DistanceTo(currTarget.x, currTarget.y) > 1;
    const bool missile = !melee && ((IsAnyOf(type, {11, 15, 22}) && far) ||
                                    (type == 17 && (currTargetKind == TARGET_TILE || far)) || type == 28);
    if (missile) {
        Projectile* p = NewMissile(this);
        if (!p) return;
        if (type == 17) p->SetAnimBase(kTitanMissileBase);
        p->PushAnimStep(5, 1, p->AnimBase(), facing, 1);
        int32 sx = tileX_, sy = tileY_;
        if (type == 17) {
            if (IsAnyOf(facing, {0, 5, 6, 7}))
                sx -= 1;
            else if (facing == 4)
                sy -= 1;
        }
        p->SetTilePos(sx, sy, pixelX_, pixelY_ - 19);
        w.UpdateAniVisibility(p->OwnGrip());
        int32 sound = 0, step = 0;
        LaunchOf(type, &sound, &step);
        w.LaunchSound(sound, tileX_, tileY_, false, 100);
        p->Launch(currTargetSerial, currTarget.x, currTarget.y, aimX, aimY - 9, step, step, 1, attack);
        return;
    }
    w.LaunchSound(HitSound(type), currTarget.x, currTarget.y, false, 100);
    if (victim) {
        const int32 before = victim->hitPoints;
        victim->TakeDamage(this, type, tileX_, tileY_, attack, 0);
        if (type == 13 && !victim->IsImmuneTo(this))
            victim->SetPrimaryAction(UA_GET_STONED, victim->TileX(), victim->TileY());
        if (type == 15) Blast(*this, currTarget.x, currTarget.y);
        if (type == 9 && !victim->IsImmuneTo(this)) {
            // What the blow took, as the victim's own hit points tell (a
            // refused hurt takes nothing).
            const int32 drained = std::max(0, before - victim->hitPoints);
            hitPoints = std::min(maxHitPoints, hitPoints + drained);
            if (Selected()) w.UpdateHitPointBar(hitPoints, maxHitPoints, side);
        }
    } else if (space) {
        space->TakeDamage(this, type, tileX_, tileY_, attack, currTarget.x, currTarget.y);
        if (type == 15) Blast(*this, currTarget.x, currTarget.y);
    }
}

void Unit::AttackDecision() {
    WorldServices& w = Battle();
    RepairGripMap();
    const uint32 now = w.Now();
    if (type == 2 && typeTimer && now >= typeTimer) {
        fAD = 1;
        return;
    }
    if (currTargetSerial != primaryTargetSerial) {
        int32 kind = 0;
        TMovable* cur = currTargetSerial ? w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y).object
                                         : nullptr;
        if (!IsTargetInRange(cur, currentAction, currTarget.x, currTarget.y)) {
            pathIndex = 0;
            pathLength = FindPath(targetX, targetY, path, false, true, false, nullptr, nullptr, false);
            if (pathLength >= 1 && CanEnterTile(path[0][0], path[0][1], true)) {
                fAD = 1;
                return;
            }
        }
        if (currTargetKind == TARGET_SPACE)
            if (Unit* e = FindEnemyInRange()) {
                attackerSerial = e->serialNum;
                if (asleep) WakeUp();
                fAD = 1;
                return;
            }
    }
    if (berserkTick != 0 && UNIT_RANDOM(4) == 0) {
        fAD = 1;
        return;
    }
    if (type == 15 && UNIT_RANDOM(2) == 1)
        if (Unit* e = FindEnemyInRange(); e && e->serialNum != currTargetSerial) {
            attackerSerial = e->serialNum;
            if (asleep) WakeUp();
            fAD = 1;
            return;
        }
    if (IsComputerSide() && Controllable() && ((commandMask >> UA_SKILL) & 1)) {
        AI* ai = w.GetAI();
        if (skillTargets == 1) {
            if ((currTargetKind == TARGET_UNIT || type == 31) && ai && ai->RollSpel() && UNIT_RANDOM(3) == 0) {
                if (w.GetManaLevel(side) < skillCost && ai->RollArg(3))
                    w.AdjustManaLevel(side, skillCost - w.GetManaLevel(side));
                if (w.GetManaLevel(side) >= skillCost) {
                    if (skillNeedsTarget)
                        SetCurrentAction(UA_SKILL, currTarget.x, currTarget.y);
                    else
                        SetCurrentAction(UA_SKILL, tileX_, tileY_);
                    return;
                }
            }
        } else if (type == 4 || type == 20) {
            if (ai && ai->MayUseSkill(this, nullptr))
                if (Unit* ally = FindWoundedAlly()) {
                    SetCurrentAction(UA_SKILL, ally->TileX(), ally->TileY());
                    return;
                }
        }
    }
    StartAttackSwing();
}

void Unit::CycleProjectileSkill() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (fAD || now < nextActTick) return;
    if (!actionStarted) {
        actionStarted = 1;
        if (!w.SpendMana(side, skillCost, tileX_, tileY_)) {
            fAD = 1;
            return;
        }
        const int32 f = FacingToward(currTarget.x, currTarget.y);
        prevFacing = uint8(facing);
        facing = f;
        RunAnimation(3, 3, 0, f, 1, 1);
        return;
    }
    if (StepFacing() == 3 && !Finished() && (ShownCel() == 0 || ShownCel() == 1)) return;
    int32 kind = 0, serial = 0;
    int32 ax = currTarget.x * TILE_W + 10, ay = currTarget.y * TILE_H + 19;
    if (currTargetKind == TARGET_UNIT) {
        Unit* u = currTargetSerial ? w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y).AsUnit()
                                   : nullptr;
        if (!u) {
            fAD = 1;
            return;
        }
        ax = u->TileX() * TILE_W + u->PixelX();
        ay = u->TileY() * TILE_H + u->PixelY();
        serial = u->serialNum;
    } else if (currTargetKind == TARGET_SPACE) {
        MapSpace* s = currTargetSerial ? w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y).AsSpace()
                                       : nullptr;
        if (!s || s->hitPoints <= 0) {
            fAD = 1;
            return;
        }
        serial = s->Serial();
    }
    w.LaunchSound(kFireShotSound, tileX_, tileY_, false, 100);
    w.AddExperience(side, 5);
    nextActTick = now + 10;
    if (Projectile* p = NewMissile(this)) {
        p->PushAnimStep(5, 1, p->AnimBase(), facing, 1);
        p->SetTilePos(tileX_, tileY_, pixelX_, pixelY_ - 19);
        w.UpdateAniVisibility(p->OwnGrip());
        p->Launch(serial, ax / TILE_W, ay / TILE_H, ax % TILE_W, ay % TILE_H, 4, 4, 1, 2);
    }
    fAD = 1;
}
