// Unit skills, used through the SKILL step and paid for with the side's
// mana: the grey acolyte's mana, healing and repair, the area strike,
// conversion, charm, scare and the harpy's capture; and the BERSERK step.
// Every use that gets past its payment gives the side 5 experience.
#include "UNIT.HPP"

#include <algorithm>
#include <vector>

#include "AI.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MEMMGR.HPP"
#include "RESOURCE.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"

namespace {

// The units on the square of the radius round a tile (clipped to the map),
// row by row, each once (the 2x2 creature holds four cells).
std::vector<Unit*> UnitsAround(int32 x, int32 y, int32 radius) {
    std::vector<Unit*> out;
    UnitLib* lib = Battle().GetUnitLib();
    if (!lib) return out;
    for (int32 cy = std::max(0, y - radius); cy <= std::min(MAP_H - 1, y + radius); ++cy)
        for (int32 cx = std::max(0, x - radius); cx <= std::min(MAP_W - 1, x + radius); ++cx)
            if (Unit* u = lib->GetUnitAt(cx, cy); u && std::find(out.begin(), out.end(), u) == out.end())
                out.push_back(u);
    return out;
}

grip SideEffect(int32 number, int32 x, int32 y, int32 layer, int32 px, int32 py, int32 side) {
    WorldServices& w = Battle();
    const grip g = w.NewAni(RES_ANIM, number, 1, layer, true, false, 3, x, y, false, px, py);
    VRH_Ani* a = g ? AFindObject<VRH_Ani>(g) : nullptr;
    if (!a) return 0;
    a->SetRemap(192, 8, w.SideColourTable(side));
    w.UpdateAniVisibility(g);
    return g;
}

}  // namespace

void Unit::Sparkle(int32 rate) {
    WorldServices& w = Battle();
    const grip g = w.NewAni(RES_ANIM, 360, 1, layer_ + 2, true, false, rate, tileX_, tileY_, false, 9, 18);
    if (g) w.UpdateAniVisibility(g);
}

// ---------------------------------------------------------------------------
// Mana

void Unit::CycleManaSkill() {
    WorldServices& w = Battle();
    World* world = CurrentWorld();
    const uint32 now = w.Now();
    if (now < nextActTick || fAD) return;
    if (!actionStarted) {
        actionStarted = 1;
        if (!storedMana || (posture != 1 && posture != 2)) {
            fAD = 1;
            return;
        }
        if (Selected() && world && world->PanelMode() == 1) world->UpdateUnitButtons(2, serialNum);
        SideEffect(398, tileX_, tileY_, 2001, pixelX_, pixelY_, side);
        w.LaunchSound(7286, tileX_, tileY_, false, 25);
        if (world) {
            world->AdjustManaLevel(side, std::min(storedMana, 10));
            if (IsComputerSide())
                if (AI* ai = w.GetAI(); ai && ai->RollSpel()) world->AdjustManaLevel(side, 3);
        }
        storedMana = 0;
        if (Selected() && side == w.PlayerSide() && world) world->UpdateUnitButtons(2, serialNum);
        nextActTick = now + 20;
        return;
    }
    Map* map = w.GetMap();
    const PortalCell home = map ? map->Portal(side) : PortalCell{16, 20};
    SideEffect(400, home.x, home.y, 1000, 9, 18, side);
    w.LaunchSound(7286, home.x, home.y, false, 25);
    nextActTick = now + 20;
    fAD = 1;
}

// ---------------------------------------------------------------------------
// Healing and repair

void Unit::CycleHealSkill() {
    WorldServices& w = Battle();
    actionStarted = fAD = 1;
    int32 kind = 0;
    const SerialTarget t =
        currTargetSerial ? w.FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y) : SerialTarget{};
    if (currTargetKind == TARGET_UNIT && currTargetSerial) {
        Unit* u = t.AsUnit();
        if (!u || DistanceToTarget(u, TARGET_UNIT) > skillRange) return;
        if (type == 10) {
            if (!u->IsImmuneTo(this)) {
                if (!w.SpendMana(side, skillCost, tileX_, tileY_)) return;
                u->Heal(OwnGrip(), type, 5);
            }
        } else if (!(u->hitPoints >= u->maxHitPoints && IsComputerSide())) {
            if (!w.SpendMana(side, skillCost, tileX_, tileY_)) return;
            const bool wounded = u->hitPoints < u->maxHitPoints;
            u->Heal(OwnGrip(), type, 5);
            if (gGlobals.gameMode == GM_TUTORIAL && side == w.PlayerSide() && type == 4 && u->type == 21 && wounded &&
                u->hitPoints >= u->maxHitPoints)
                w.TriggerTutorial(3, true);
        }
    } else if (currTargetKind == TARGET_SPACE && currTargetSerial) {
        MapSpace* s = t.AsSpace();
        if (!s || DistanceToTarget(s, TARGET_SPACE) > skillRange) return;
        if (type == 10 && s->maxHitPoints > 0) {
            if (!w.SpendMana(side, skillCost, tileX_, tileY_)) return;
            s->Repair(OwnGrip(), type, 5);
        }
    }
    w.AddExperience(side, 5);
}

void Unit::CycleHealSkillIfBusy() {
    if (!fAD) CycleHealSkill();
}

// ---------------------------------------------------------------------------
// The area strike

void Unit::CycleAreaDamageSkill() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (!actionStarted) {
        actionStarted = 1;
        if (!w.SpendMana(side, skillCost, tileX_, tileY_)) {
            fAD = 1;
            return;
        }
        w.AddExperience(side, 5);
        for (Unit* u : UnitsAround(tileX_, tileY_, skillRange)) {
            if (u == this || u->IsImmuneTo(this)) continue;
            u->TakeDamage(this, 2, tileX_, tileY_, 5, 1);
            u->Sparkle(4);
        }
        RunAnimation(1, 3, 0, facing, 1, 1);
        nextActTick = now + 20;
        w.LaunchSound(7246, tileX_, tileY_, false, 100);
        return;
    }
    if (!Finished()) {
        nextActTick = now + 20;
        return;
    }
    // Ready again after a rest, a longer one when it was hit lately.
    typeTimer = now + 80 + 20 * uint32(UNIT_RANDOM(10));
    if (lastHitTick && now - lastHitTick < 40) typeTimer += 100;
    fAD = 1;
}

void Unit::CycleAreaDamageSkillIfBusy() {
    if (!fAD) CycleAreaDamageSkill();
}

// ---------------------------------------------------------------------------
// Conversion

Unit* Unit::SkillTargetUnit() {
    int32 kind = 0;
    return currTargetKind == TARGET_UNIT && currTargetSerial
               ? Battle().FindBySerial(currTargetSerial, &kind, currTarget.x, currTarget.y).AsUnit()
               : nullptr;
}

bool Unit::BeginSkillOnUnit(Unit* target) {
    actionStarted = 1;
    if (!target || target->IsImmuneTo(this) || !Battle().SpendMana(side, skillCost, tileX_, tileY_)) {
        fAD = 1;
        return false;
    }
    SetFacing(FacingFromDelta(target->TileX() - tileX_, target->TileY() - tileY_));
    return true;
}

void Unit::CycleConvertSkill() {
    WorldServices& w = Battle();
    World* world = CurrentWorld();
    const uint32 now = w.Now();
    if (now < nextActTick) return;
    Unit* target = SkillTargetUnit();
    if (!actionStarted) {
        if (!BeginSkillOnUnit(target)) return;
        RunAnimation(3, 0, 0, facing, 1, 0);
        const grip e = w.NewAni(RES_ANIM, 338, 1, target->Layer() + 2, true, false, 3, target->TileX(),
                                target->TileY(), false, target->PixelX(), target->PixelY());
        if (e) w.UpdateAniVisibility(e);
        // The target is held while the spell takes it.
        target->nextActTick = now + 20;
        if (!target->Finished()) target->SetNextCelTick(now + 20);
        if (target->Moving()) target->nextMoveTick_ = now + 20;
        nextActTick = now + 10;
        return;
    }
    w.AddExperience(side, 5);
    fAD = 1;
    if (!target || target->side == side) return;
    w.LaunchSound(7266, tileX_, tileY_, false, 100);
    if (world && target->side >= 0 && target->side < SIDES) ++world->Record().unitsLost[target->side];
    target->SetSide(side);
    target->terrain = 0;
    target->SetTilePos(target->TileX(), target->TileY(), target->PixelX(), target->PixelY());
    if (WorldMap* mini = w.GetWorldMap()) mini->DrawCell(target->TileX(), target->TileY(), true, false);
    target->hitPoints = std::max(1, target->hitPoints / 2);
    target->SetPrimaryAction(UA_MOVE_TO, target->TileX(), target->TileY());
    if (target->Selected() || (world && world->StatusSubject() == serialNum)) w.DrawStatusBox();
    // The side forgets it as an enemy.
    UnitLib* lib = w.GetUnitLib();
    if (!lib) return;
    std::vector<grip> own;
    List& l = lib->SideList(side);
    for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) own.push_back(grip(n->value));
    const int32 s = target->serialNum;
    for (grip g : own) {
        Unit* u = AFindObject<Unit>(g);
        if (!u || u == target) continue;
        if (u->primaryTargetSerial == s &&
            (u->primaryAction == UA_ATTACK || (u->primaryAction == UA_SKILL && u->skillTargets == 1)))
            u->SetPrimaryAction(UA_GUARD, u->TileX(), u->TileY());
        else if (u->currTargetSerial == s && u->currentAction == UA_ATTACK)
            u->SetCurrentAction(UA_GUARD, u->TileX(), u->TileY());
        if (u->attackerSerial == s) u->attackerSerial = 0;
    }
}

void Unit::CycleConvertSkillIfBusy() {
    if (!fAD) CycleConvertSkill();
}

// ---------------------------------------------------------------------------
// Charm and scare

void Unit::TakeTemporaryControl(int32 order, int32 x, int32 y) {
    uncontrollable = 1;
    attackerSerial = 0;
    controlEndTick = Battle().Now() + 600;
    SetPrimaryAction(uint8(order), x, y);
    Sparkle(3);
    if (Selected())
        if (World* world = CurrentWorld()) world->DrawUnitStatus(serialNum, false);
}

void Unit::CycleCharmSkill() {
    WorldServices& w = Battle();
    actionStarted = fAD = 1;
    if (!w.SpendMana(side, skillCost, tileX_, tileY_)) return;
    w.AddExperience(side, 5);
    for (Unit* u : UnitsAround(tileX_, tileY_, skillRange))
        if (u != this && u->side != side && !u->IsImmuneTo(this)) u->TakeTemporaryControl(UA_FOLLOW_UNIT, tileX_, tileY_);
    RunAnimation(3, 0, 0, facing, 1, 0);
    w.LaunchSound(7250, tileX_, tileY_, false, 100);
    nextActTick = w.Now() + 10;
}

void Unit::Scare(grip caster) {
    Unit* c = caster ? AFindObject<Unit>(caster) : nullptr;
    if (!c) return;
    TakeTemporaryControl(UA_AVOID, c->TileX(), c->TileY());
}

void Unit::CycleScareSkill() {
    WorldServices& w = Battle();
    actionStarted = fAD = 1;
    if (!w.SpendMana(side, skillCost, tileX_, tileY_)) return;
    w.AddExperience(side, 5);
    for (Unit* u : UnitsAround(tileX_, tileY_, skillRange))
        if (u != this && IsHostileTo(u) && !u->IsImmuneTo(this)) u->Scare(OwnGrip());
    RunAnimation(3, 0, 0, facing, 1, 0);
    w.LaunchSound(7252, tileX_, tileY_, false, 100);
    nextActTick = w.Now() + 10;
}

// ---------------------------------------------------------------------------
// Capture

void Unit::CycleCaptureSkill() {
    WorldServices& w = Battle();
    World* world = CurrentWorld();
    const uint32 now = w.Now();
    if (now < nextActTick) return;
    Unit* target = SkillTargetUnit();
    if (!actionStarted) {
        if (!BeginSkillOnUnit(target)) return;
        RunAnimation(3, 3, 0, facing, 1, 1);
        return;
    }
    if (ShownCel() == 3 && !stanceLeft) {
        w.AddExperience(side, 5);
        if (target && !target->IsImmuneTo(this)) {
            UnitLib* lib = w.GetUnitLib();
            const int32 tx = target->TileX(), ty = target->TileY();
            const bool wasSelected = target->Selected();
            const grip g = target->OwnGrip();
            if (lib) lib->SetUnitAt(0, tx, ty);
            if (target->selectionMarker) target->SetSelectionMarker(false);
            target->Hide();
            target->uncontrollable = 1;
            target->targetWasInRange = 0;
            if (target->moveEffect || target->moveEffectShown) target->RemoveMoveEffect();
            w.RemoveAni(g);
            if (lib) lib->RemoveUnit(g, true);
            captiveSerial = target->serialNum;
            AcquireItem(23);
            SetCommandBit(UA_ATTACK, false);
            SetCommandBit(UA_SKILL, false);
            if (WorldMap* mini = w.GetWorldMap()) mini->DrawCell(tx, ty, true, false);
            if (world && (wasSelected || world->StatusSubject() == serialNum)) {
                world->SetPanelMode(1);
                world->DrawStatusBox();
            }
        }
        stanceLeft = 1;
        return;
    }
    if (Finished()) fAD = 1;
}

void Unit::CycleCaptureSkillIfBusy() {
    if (!fAD) CycleCaptureSkill();
}

// ---------------------------------------------------------------------------
// Berserk

void Unit::CycleBerserk() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (fAD) return;
    if (!actionStarted) {
        if (now < nextActTick) return;
        actionStarted = 1;
        posture = 9;
        nextActTick = now + 40;
        return;
    }
    if (posture == 9 && now % 50 < 10) {
        facing = (facing + 1) % 8;
        RunAnimation(2, 0, 1, facing, 1, 1);
    }
    if (now >= nextActTick) {
        fAD = 1;
        berserkTick = now + 40;
    }
}
