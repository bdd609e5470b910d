// Damage, immunity and healing: every hurt a unit takes goes through
// TakeDamage, which applies its defence and the rules of its type and item,
// keeps the side relation and the computer opponent informed, turns the
// victim toward the blow, makes it react and starts its death. Here also the
// rule tables of the types, healing, the end of a walking step (the fire
// bomb, the mineshaft), the BLOW BACK step and the stone state.
#include "UNIT.HPP"

#include <algorithm>

#include "AI.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

namespace {

// Item codes the damage rules look at.
constexpr int32 kDaemonsBane = 4;
constexpr int32 kFrostCape = 7;
constexpr int32 kShrubSprite = 14;
constexpr int32 kVerdantShield = 18;
constexpr int32 kVirtueVeil = 19;
constexpr int32 kHarpyNet = 23;

constexpr int32 kAttackMessageTable = 1100;
constexpr int32 kUnitsAttackedEntry = 141;
constexpr uint32 kAttackMessageQuiet = 600;

constexpr int32 kSparkleAnim = 360;
constexpr int32 kStoneBreakAnim = 366;
constexpr int32 kHealSound = 7200;
constexpr int32 kBurstSound = 7238;
constexpr int32 kBlowBackSound = 7270;
constexpr int32 kStoneBreakSound = 7248;

bool IsFlyingUnit(const Unit& u) { return MoveClass(u.moveClass) == MoveClass::F; }

// A map object as a unit, or none.
Unit* AsUnitObject(VRH_Ani* a) { return a && a->Kind() == ANI_UNIT ? dynamic_cast<Unit*>(a) : nullptr; }

Unit* UnitOfSerial(int32 serial) {
    if (!serial) return nullptr;
    int32 kind = 0;
    TMovable* o = Battle().DerefSerial(serial, &kind);
    return kind == SERIAL_UNIT ? static_cast<Unit*>(o) : nullptr;
}

// Attacker types halved by the three protective items.
bool ItemHalves(int32 item, int32 attacker) {
    switch (item) {
        case kVerdantShield: return IsAnyOf(attacker, {2, 5, 14, 18, 22, 23, 26, 29});
        case kVirtueVeil: return IsAnyOf(attacker, {6, 8, 9, 11, 16, 30, 32});
        case kDaemonsBane: return IsAnyOf(attacker, {4, 7, 20});
        default: return false;
    }
}

// The immune victim types of each attacker type (rule 5 of IsImmuneTo).
bool TypeImmuneTo(int32 victim, int32 attacker) {
    switch (attacker) {
        case 2: return IsAnyOf(victim, {2, 5, 6, 7, 11, 14, 15, 16, 17, 18, 23, 25, 26, 29, 30, 32, 33});
        case 3: return IsAnyOf(victim, {3, 15, 16, 17, 24, 33});
        case 4:
        case 20: return IsAnyOf(victim, {7, 9, 12, 15, 17, 26, 30, 32, 33});
        case 6: return IsAnyOf(victim, {2, 3, 6, 7, 13, 15, 17, 18, 21, 23, 26, 29, 33});
        case 9: return IsAnyOf(victim, {7, 9, 12, 15, 17, 24, 30, 32, 33});
        case 10: return !(IsAnyOf(victim, {0, 12, 15, 17, 19, 24, 25}) || (victim >= 34 && victim <= 38));
        case 13: return IsAnyOf(victim, {7, 10, 12, 13, 15, 17, 24, 33});
        case 16: return IsAnyOf(victim, {7, 12, 15, 16, 17, 24, 30, 33});
        case 17: return IsAnyOf(victim, {7, 15, 17, 30, 31, 33});
        case 18: return IsAnyOf(victim, {2, 5, 6, 7, 15, 17, 18, 24, 33});
        case 30: return IsAnyOf(victim, {2, 4, 6, 7, 8, 9, 11, 13, 15, 16, 17, 20, 24, 30, 32, 33});
        case 31: return IsAnyOf(victim, {15, 17, 31, 33});
        default: return IsAnyOf(victim, {7, 15, 17, 24, 33});
    }
}

bool OnStoneDeathTerrain(int32 kind) { return IsAnyOf(kind, {2, 15, 49, 83}); }

}  // namespace

// ---------------------------------------------------------------------------
// The rule tables

bool Unit::IgnoresDamageKind(int32 kind) const {
    switch (type) {
        case 7: return kind != 7;
        case 17: return kind == DAMAGE_FIRE;
        case 30: return !IsAnyOf(kind, {4, 7, 20, 28, 30});
        case 33: return true;
        default: return false;
    }
}

bool Unit::ResistsAttackerType(int32 a) const {
    bool byType = false;
    switch (type) {
        case 2: byType = IsAnyOf(a, {5, 14, 18, 22, 23, 26, 29}); break;
        case 4:
        case 20: byType = IsAnyOf(a, {6, 8, 9, 11, 16, 30, 32}); break;
        case 5: byType = IsAnyOf(a, {2, 14, 18, 22, 23, 26, 29}); break;
        case 8: byType = a == 30; break;
        case 10: byType = a == 12 || a == 17; break;
        case 12:
        case 15: return true;
        case 17: return a != 10;
        case 18: byType = IsAnyOf(a, {2, 5, 14, 22, 23, 26, 29}); break;
        case 28: byType = a == 28; break;
        case 32: byType = !IsAnyOf(a, {4, 7, 20, 28}); break;
        default: break;
    }
    return byType || ItemHalves(carriedItem, a);
}

bool Unit::IsImmuneTo(Unit* a) {
    if (!a) return false;
    if (IsAnyOf(primaryAction, {UA_DISBAND, UA_DIE, UA_GET_STONED})) return true;
    if (currentAction == UA_TRANSFORM && IsAnyOf(a->type, {13, 16, 18, 30})) return true;
    switch (a->type) {
        case 2:
        case 18:
            if (carriedItem == kVerdantShield) return true;
            break;
        case 6:
            if ((side != 2 && side != 4) || side == a->side) return true;
            break;
        case 7:
            if (carriedItem == kFrostCape) return true;
            break;
        case 16:
            if (IsFlyingUnit(*this)) return true;
            break;
        case 13:
            if (type == 1) return currentAction == UA_GUARD;
            break;
        default: break;
    }
    if (a->type == 30 && carriedItem == kVirtueVeil) return true;
    if (IsAnyOf(a->type, {4, 20, 30}) && berserkTick != 0) return true;
    return TypeImmuneTo(type, a->type);
}

int32 Unit::ScaleFireDamage(int32 amount) const {
    if (IsAnyOf(type, {15, 17, 31})) return 0;
    if (type == 12) return std::max(1, amount / 2);
    if (carriedItem == kFrostCape) return 0;
    return amount;
}

int32 Unit::FacingToward(int32 x, int32 y) const { return FacingFromDelta(x - tileX_, y - tileY_); }

bool Unit::Controllable() const {
    return !uncontrollable || ((type == 2 || type == 3) && controlEndTick == 0 && berserkTick == 0);
}

// ---------------------------------------------------------------------------
// Taking damage

int32 Unit::TakeDamage(VRH_Ani* attacker, int32 k, int32 fx, int32 fy, int32 d, int32 f) {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    int32 found = 0;
    if (!serialNum || w.FindBySerial(serialNum, &found, tileX_, tileY_).object != this) return 0;
    if (type == 33) {
        OsLog("Unit::TakeDamage() - unit %d: the weirdling takes no hurt", int(serialNum));
        return 0;
    }
    Unit* u = AsUnitObject(attacker);
    UnitLib* lib = w.GetUnitLib();
    Map* map = w.GetMap();

    // 2. Who hurts whom.
    if (u) {
        if (IgnoresDamageKind(k)) {
            int32 kind = 0;
            const bool ownTarget =
                type == 7 && primaryTargetSerial && w.FindBySerial(primaryTargetSerial, &kind, targetX, targetY).object == u;
            if (!ownTarget) d = 0;
        }
        if (u->side != side) {
            if (lib) lib->SetSideRelation(side, u->side, 1);
            if (w.SideController(side) == SIDE_LOCAL) {
                const uint32 last = w.UnitHitTick();
                if (!(last != 0 && now - last < kAttackMessageQuiet) && !(last != 0 && now < kAttackMessageQuiet))
                    w.ShowMessage(tileX_, tileY_, kAttackMessageTable, kUnitsAttackedEntry, 0, 0, 0, 0);
                w.SetUnitHitTick(now);
            }
        }
        lastHitSerial = u->serialNum;
        lastHitTick = now;
    }

    // 3. A berserker hurts only itself.
    bool noDefence = false;
    if (primaryAction == UA_BERSERK) {
        if (fx != tileX_ || fy != tileY_) d = 0;
        noDefence = true;
    }

    auto defend = [&] {
        if (d > 0) d = std::max(1, d - defence);
    };
    if (noDefence) {
        // D kept as it is.
    } else if (type == 7) {
        // 4. The avenger.
        if (k == DAMAGE_TERRAIN) {
            if (!(terrain == 12 || terrain == 58)) d = 0;
        } else if (u) {
            if (u->serialNum != primaryTargetSerial || (f && IsImmuneTo(u))) d = 0;
        }
        if (d != 0 && !(k == 28 || (k == 2 && f))) defend();
    } else {
        // 5. By kind.
        if (k == 28 || (k == 2 && f)) {
            // Unchanged: no defence, no halving.
        } else if (k == DAMAGE_TERRAIN) {
            const int32 t = map && OnMap(fx, fy) ? map->GetTerrainType(fx, fy) : 0;
            if (!(t == 12 || t == 58)) {
                const MoveClass c = MoveClass(moveClass);
                UnitGroup* g = TypeRecord();
                if (c == MoveClass::F || c == MoveClass::S || (g && g->IsNativeTerrain(t))) d = 0;
            }
        } else if (k == DAMAGE_FIRE) {
            d = ScaleFireDamage(d);
        } else if (k == DAMAGE_BLAST) {
            if (type == 15) d = 0;
        } else if (u && f && IsImmuneTo(u)) {
            d = 0;
        } else if (d > 0) {
            defend();
            if (u && ResistsAttackerType(k)) d = std::max(1, d / 2);
        }
    }

    // 6. A charmed follower hurt by its charmer is let go.
    if (u && primaryAction == UA_FOLLOW_UNIT && uncontrollable && primaryTargetSerial == u->serialNum) {
        uncontrollable = 0;
        controlEndTick = 0;
        SetPrimaryAction(UA_MOVE_TO, tileX_, tileY_);
    }

    // 7. Carried items.
    if (!f && d > 0) {
        if (carriedItem == kShrubSprite && k == DAMAGE_TERRAIN && map && OnMap(fx, fy) &&
            map->GetTerrainType(fx, fy) == 1)
            d = 0;
        else if (carriedItem == kHarpyNet)
            DropItem();
        else if (carriedItem == kFrostCape && k == DAMAGE_FIRE)
            d = 0;
    }

    // 8. The hurt animation.
    bool hurtStarted = false;
    const bool swinging = StepFacing() == 3 && !Finished() && ShownCel() >= 0 && ShownCel() <= 2;
    if (d > 0 && !IsAnyOf(primaryAction, {UA_DISBAND, UA_DIE, UA_BERSERK}) && !swinging) {
        if (primaryAction == UA_GET_STONED && uncontrollable) {
            RecoverFromStone();
        } else {
            int32 fc = facing;
            if (fx == tileX_ && fy == tileY_)
                fc = facing;
            else if (fx == tileX_)
                fc = fy < tileY_ ? 4 : 0;
            else
                fc = FacingToward(fx, fy);
            if (fc < 0 || fc > 7) fc = 0;
            prevFacing = uint8(facing);
            facing = fc;
            if (k == 28) {
                RunAnimation(6, 0, 0, 9, 1, 1);
                RunAnimation(5, 3, 0, fc, 0, 1);
            } else {
                RunAnimation(5, 3, 0, type == 1 && currentAction == UA_GUARD ? 0 : fc, 1, 1);
            }
            hurtStarted = true;
        }
    }

    // 9. The hit points.
    if (d > 0) {
        hitPoints -= d;
        if (type == 3 && carriedItem && u) DropItemHere(1);
    }

    if (hitPoints <= 0) {
        // 10. Death.
        if (currentAction != UA_DIE) {
            if (k == DAMAGE_FIRE || (k == 31 && f))
                Die(nullptr, DAMAGE_FIRE);
            else if (k == DAMAGE_BLAST)
                Die(nullptr, DAMAGE_BLAST);
            else
                Die(u, 0);
        }
    } else if (!u) {
        // 11. Hurt by no unit.
        if (attacker)
            if (AI* ai = w.GetAI()) ai->UnitDamaged(this, d);
    } else {
        ReactToHurt(u, d, hurtStarted);
    }

    // 13. The status box and a flyer's watch.
    // A unit of a multi-unit selection: the box says "A group", with no bar.
    if (!InGroup() && (Selected() || (serialNum && w.StatusSubject() == serialNum)))
        w.UpdateHitPointBar(hitPoints, maxHitPoints, side);
    if (IsFlyingUnit(*this) && currentAction == UA_GUARD && nextActTick > now + 10) nextActTick = now + 15;
    return hitPoints;
}

// 12. Hurt by a unit and alive.
void Unit::ReactToHurt(Unit* u, int32 d, bool hurtStarted) {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    AI* ai = w.GetAI();
    if (ai) ai->UnitAttacked(this, u);
    if (isFollower) {
        if (Unit* leader = UnitOfSerial(leaderSerial); leader && leader->currentAction == UA_GUARD)
            leader->SetPrimaryAction(UA_ATTACK, u->TileX(), u->TileY());
        return;
    }
    if (currentAction == UA_GUARD && d > 0) {
        if (type == 3) {
            const int32 ry = UNIT_RANDOM(40);
            const int32 rx = UNIT_RANDOM(32);
            SetPrimaryAction(UA_MOVE_TO, rx, ry);
            nextActTick = now + 10;
            return;
        }
        bool remember = true;
        if ((side == 2 || side == 4) && u->side == side) remember = false;
        if (IsComputerSide() && aiMission == 13) remember = false;
        if (IsComputerSide() && type == 1 && adjacentProducer && DistanceTo(u->TileX(), u->TileY()) > attackRange)
            remember = false;
        if (remember) {
            attackerSerial = u->serialNum;
            if (asleep) WakeUp();
        }
        if (hurtStarted) nextActTick = now + 20;
    } else if (currentAction == UA_MOVE_TO && d > 0) {
        if (side == 0 && IsHostileTo(u) && type != 3 &&
            DistanceToTarget(u, TARGET_UNIT) < DistanceTo(targetX, targetY)) {
            attackerSerial = u->serialNum;
            if (asleep) WakeUp();
            SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());
        }
    }
    if (currentAction != UA_ATTACK && primaryAction != UA_ATTACK) return;
    if (IsComputerSide()) {
        if (!ai || !ai->StrengthRoll() || !ai->StrengthRoll()) return;
    }
    int32 kind = 0;
    const SerialTarget cur = currTargetSerial ? w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y)
                                              : SerialTarget{};
    Unit* curUnit = cur.AsUnit();
    bool keep = false;
    bool decided = false;
    if (type == 13) {
        if (currTargetKind != TARGET_UNIT) {
            decided = true;  // switches at once
        } else if (!curUnit || curUnit->IsImmuneTo(this)) {
            if (!u->IsImmuneTo(this)) decided = true;
        }
    }
    if (!decided) {
        if (currTargetSerial && currTargetSerial == primaryTargetSerial) {
            keep = true;
        } else if (cur.object && DistanceToTarget(u, TARGET_UNIT) >= DistanceToTarget(cur.object, currTargetKind)) {
            keep = true;
        }
    }
    if (keep) return;
    nextActTick = now;
    if (currentAction == UA_MOVE_TO) {
        attackerSerial = u->serialNum;
        if (asleep) WakeUp();
        SetCurrentAction(UA_MOVE_TO, tileX_, tileY_);
    } else if (DistanceToTarget(u, TARGET_UNIT) <= attackRange) {
        SetCurrentAction(UA_ATTACK, u->TileX(), u->TileY());
    }
}

// ---------------------------------------------------------------------------
// Healing

int32 Unit::Heal(grip, int32, int32 amount) {
    WorldServices& w = Battle();
    hitPoints = std::min(hitPoints + amount, maxHitPoints);
    if (Selected()) w.UpdateHitPointBar(hitPoints, maxHitPoints, side);
    const int32 n = type == 17 ? 4 : 1;
    for (int32 i = 0; i < n; ++i) {
        const int32 x = tileX_ - (i & 1), y = tileY_ - (i >> 1);
        if (!OnMap(x, y)) continue;
        const grip g = w.NewAni(RES_ANIM, kSparkleAnim, 1, 5000, true, false, 3, x, y, false, pixelX_, pixelY_);
        if (g) w.UpdateAniVisibility(g);
    }
    w.LaunchSound(kHealSound, tileX_, tileY_, false, 100);
    return hitPoints;
}

// ---------------------------------------------------------------------------
// The end of a walking step

void Unit::FinishStep() {
    fAD = 1;
    SetFinished(true);
    if (moveEffect) RemoveMoveEffect();
    if (fireBomb) {
        FireBombBurst();
        return;
    }
    Map* map = Battle().GetMap();
    if (!map || IsFlyingUnit(*this) || pixelX_ != 9 || pixelY_ != 18 || !OnMap(tileX_, tileY_)) return;
    if (map->GetTerrainType(tileX_, tileY_) != 8) return;
    if (MapSpace* s = map->GetSpace(tileX_, tileY_); s && s->function == SF_MINESHAFT) UseMineshaft();
}

void Unit::FireBombBurst() {
    WorldServices& w = Battle();
    UnitLib* lib = w.GetUnitLib();
    Map* map = w.GetMap();
    fireBomb = 0;
    const int32 amount = hitPoints;
    const int32 x1 = std::max(0, tileX_ - 2), x2 = std::min(MAP_W - 1, tileX_ + 2);
    const int32 y1 = std::max(0, tileY_ - 2), y2 = std::min(MAP_H - 1, tileY_ + 2);
    for (int32 y = y1; y <= y2; ++y)
        for (int32 x = x1; x <= x2; ++x) {
            if ((x == x1 || x == x2) && (y == y1 || y == y2)) continue;
            w.NewTerrainUnit(EFFECT_FIRE, x, y);
            if (Unit* v = lib ? lib->GetUnitAt(x, y) : nullptr) v->TakeDamage(nullptr, DAMAGE_FIRE, x, y, amount, 0);
            if (MapSpace* s = map ? map->GetSpace(x, y) : nullptr; s && s->hitPoints > 0)
                s->TakeDamage(nullptr, DAMAGE_FIRE, x, y, amount, x, y);
        }
    if (TerrainUnit* t = w.NewTerrainUnit(EFFECT_ERUPTION, tileX_, tileY_)) {
        t->SetPixelOffset(pixelX_, pixelY_);
        w.PositionAni(t->OwnGrip());
    }
    w.LaunchSound(kBurstSound, tileX_, tileY_, false, 100);
    Die(nullptr, 0);
}

// ---------------------------------------------------------------------------
// Blown back

void Unit::CycleBlowBack() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (fAD || now < nextActTick) return;
    if (!actionStarted) {
        actionStarted = 1;
        WalkTo(tileX_, tileY_, 9, 18);
        w.LaunchSound(kBlowBackSound, tileX_, tileY_, false, 100);
        return;
    }
    if (Moving()) {
        facing = (facing + 1) % 8;
        RunAnimation(2, 0, 1, facing, 1, 1);
        nextActTick = now + 1;
        return;
    }
    fAD = 1;
    SetPrimaryAction(UA_MOVE_TO, tileX_, tileY_);
    if (type == 7) {
        SetCommandBit(2, true);
        uncontrollable = 0;
    }
    if (Selected()) w.DrawStatusBox();
}

// ---------------------------------------------------------------------------
// Stone

void Unit::CycleStoned() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (now < nextActTick || fAD) return;
    Map* map = w.GetMap();
    const int32 kind = map && OnMap(tileX_, tileY_) ? map->GetTerrainType(tileX_, tileY_) : terrain;
    if (!actionStarted) {
        actionStarted = 1;
        moving_ = 0;
        if (moveEffect) {
            w.DeleteAni(moveEffect);
            moveEffect = 0;
            moveEffectShown = 0;
        }
        if (layer_ > 2000) layer_ = 2000;
        RunAnimation(8, 0, 0, facing, 1, 1);
        uncontrollable = 1;
        if (Selected()) w.DrawStatusBox();
        if (OnStoneDeathTerrain(kind)) {
            nextActTick = now + 10;
        } else if (IsFlyingUnit(*this)) {
            StartMove(tileX_, tileY_, pixelX_, 37, 2, 2, 2);
            nextActTick = now + 1;
        } else {
            nextActTick = now + 400;
        }
        return;
    }
    if (OnStoneDeathTerrain(kind)) {
        Die(nullptr, DAMAGE_TERRAIN);
        return;
    }
    if (!IsFlyingUnit(*this)) {
        RecoverFromStone();
        return;
    }
    if (Moving()) return;
    stanceLeft = 1;
    RecoverFromStone();
    Hide();
    SetRes(RES_ANIM, 0, 1);
    Die(nullptr, 13);
}

void Unit::RecoverFromStone() {
    WorldServices& w = Battle();
    if (OnMap(tileX_, tileY_)) {
        const grip g = w.NewAni(RES_ANIM, kStoneBreakAnim, 1, layer_ + 2, true, false, 4, tileX_, tileY_, false,
                                pixelX_, pixelY_);
        if (g) w.UpdateAniVisibility(g);
    }
    w.LaunchSound(kStoneBreakSound, tileX_, tileY_, false, 100);
    uncontrollable = 0;
    SetSide(side);
    RunAnimation(3, 0, 0, facing, 1, 0);
    w.UpdateAniVisibility(OwnGrip());
    SetPrimaryAction(UA_NOTHING, -1, -1);
    if (isFollower) {
        // The leader takes it back only while it still leads this band (a
        // serial given again to another unit names no leader of it).
        Unit* leader = UnitOfSerial(leaderSerial);
        if (leader && leader != this && leader->leaderFlag && leader->side == side && leader->type == type) {
            leader->AddFollower(this);
        } else {
            isFollower = 0;
            leaderSerial = 0;
            FindALeader();
        }
    } else {
        SetPrimaryAction(UA_MOVE_TO, tileX_, tileY_);
    }
    if (Selected()) w.DrawStatusBox();
}
