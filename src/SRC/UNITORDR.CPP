// Orders and targets of a unit: the primary action (the order) with its
// target, the current action (this tick's step) with its own, and leaving the
// guard stance. See UNIT.HPP.
//
// An order is validated by the unit: a type-7 unit takes only a few, an
// order that its present one forbids is dropped (a dying or disbanding unit
// takes none, a berserk one only DIE and DISBAND, a charmed or scared one and
// a stoned one only DIE, DISBAND and GET_STONED, a builder none until it must
// decide again), and an order equal to the present one at the same tile is
// dropped while its target can still be found. Every accepted order resets
// the current action to NOTHING and decides at once (CheckPrimary).
#include <cstdlib>

#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MONO.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"

namespace {

int32 IndexOfCell(const MapSpace* s, int32 x, int32 y) {
    for (uint32 i = 0; i < s->CellCount(); ++i)
        if (s->Cell(i).x == x && s->Cell(i).y == y) return int32(i);
    return -1;
}

Unit* AsUnit(TMovable* o) {
    VRH_Ani* a = dynamic_cast<VRH_Ani*>(o);
    return a && a->Kind() == ANI_UNIT ? dynamic_cast<Unit*>(a) : nullptr;
}

}  // namespace

bool Unit::OnOwnFoundation() const {
    Map* map = Battle().GetMap();
    if (type != 1 || !map || !OnMap(tileX_, tileY_) || map->GetTerrainType(tileX_, tileY_) != TK_FOUNDATION)
        return false;
    const MapSpace* s = map->GetSpace(tileX_, tileY_);
    return s && s->function == SF_GEN_FOUND && s->Occupied();
}

void Unit::KeepPrevious() {
    prevPrimaryX = targetX;
    prevPrimaryY = targetY;
}

void Unit::Stagger(uint32 now) {
    if (nextActTick < now) nextActTick = now + uint32(UNIT_RANDOM(3));
}

void Unit::ResolvePrimaryTarget(int32 x, int32 y) {
    WorldServices& w = Battle();
    if (x < 0 || x >= MAP_W) {
        SetPrimaryTarget(TARGET_NONE, nullptr, 0, 0);
        primaryTargetKind = TARGET_NONE;
        targetX = targetY = 0;
        return;
    }
    UnitLib* lib = w.GetUnitLib();
    if (Unit* u = lib ? lib->GetUnitAt(x, y) : nullptr) {
        int32 kind = 0;
        if (w.FindBySerial(u->serialNum, &kind, x, y).AsUnit() == u) {
            SetPrimaryTarget(TARGET_UNIT, u, x, y);
            return;
        }
    }
    Map* map = w.GetMap();
    if (MapSpace* s = map ? map->GetSpace(x, y) : nullptr; s && s->hitPoints > 0) {
        SetPrimaryTarget(TARGET_SPACE, s, -1, -1);
        return;
    }
    SetPrimaryTarget(TARGET_TILE, nullptr, x, y);
}

// ---------------------------------------------------------------------------
// The order

void Unit::SetPrimaryAction(uint8 c, int32 x, int32 y) {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (x == -1) {
        x = tileX_;
        y = tileY_;
    }
    UnitLib* lib = w.GetUnitLib();
    const bool ownTile = x == tileX_ && y == tileY_;

    // A type-7 unit takes only GUARD on its own tile, ATTACK where a unit
    // stands, DISBAND and DIE.
    bool skipStance = false;
    if (type == 7 && currentAction != UA_BLOW_BACK) {
        const bool ok = (c == UA_GUARD && ownTile) || (c == UA_ATTACK && lib && lib->GetUnitGripAt(x, y)) ||
                        c == UA_DISBAND || c == UA_DIE;
        if (!ok) {
            if (IsComputerSide()) {
                aiMission = 0;
                aiMissionData = 0;
            }
            if (gMono) gMono->Out("Unit::SetPrimaryAction(%d) - refused by unit %d\n", int(c), int(serialNum));
            return;
        }
        skipStance = (c == UA_DISBAND || c == UA_DIE) && currentAction == UA_GUARD;
    }

    // Leaving the guard stance.
    if (currentAction == UA_GUARD && !skipStance) {
        const bool leavesPlace = IsAnyOf(c, {UA_MOVE_TO, UA_DISBAND, UA_TRANSFORM, UA_DROP, UA_DIE, UA_BUILD,
                                             UA_GET_STONED}) ||
                                 (c == UA_GUARD && !ownTile);
        if (leavesPlace && OnOwnFoundation())
            if (Map* map = w.GetMap())
                if (MapSpace* s = map->GetSpace(tileX_, tileY_)) s->CheckOccupied();
        const bool keepsStance =
            IsAnyOf(c, {UA_GUARD, UA_DISBAND, UA_TRANSFORM, UA_DROP, UA_DIE, UA_BUILD, UA_GET_STONED}) ||
            (c == UA_SKILL && type == 1);
        if (!keepsStance) EndSkillPosture();
    }

    // What the present order lets through.
    const uint8 p = primaryAction;
    bool repeatTest = true;
    switch (p) {
        case UA_DISBAND:
        case UA_DIE: return;
        case UA_BERSERK:
            if (c != UA_DIE && c != UA_DISBAND) return;
            repeatTest = false;
            break;
        case UA_FOLLOW_UNIT:
        case UA_AVOID:
            if (uncontrollable && controlEndTick) {
                if (c != UA_DIE && c != UA_DISBAND && c != UA_GET_STONED) return;
                repeatTest = false;
            }
            break;
        case UA_BUILD:
            if (!fAD) return;
            break;
        case UA_GET_STONED:
            if (uncontrollable) {
                if (c != UA_DIE && c != UA_DISBAND && c != UA_GET_STONED) return;
                repeatTest = c == UA_GET_STONED;
            }
            break;
        default: break;
    }
    if (repeatTest && c == p && x == targetX && y == targetY) {
        if (CheckPrimaryTarget()) return;
        primaryAction = UA_NOTHING;
        SetPrimaryAction(UA_MOVE_TO, -1, -1);
        return;
    }

    // Accepted.
    if (currentAction != UA_SKILL) nextActTick = 0;
    attackerSerial = 0;
    orderTick = now;

    const bool computer = IsComputerSide();
    bool resetsComputerTarget = false;
    bool keptPrevious = false;
    switch (c) {
        case UA_NOTHING:
            primaryAction = UA_NOTHING;
            nextActTick = now + uint32(UNIT_RANDOM(3));
            break;
        case UA_ATTACK: {
            if (type == 7) uncontrollable = 1;
            Unit* there = lib ? lib->GetUnitAt(x, y) : nullptr;
            if (computer && there && there != this && there->side == side) {
                aiMission = 0;
                aiMissionData = 0;
                x = tileX_;
                y = tileY_;
                goto moveTo;
            }
            if (ownTile) goto moveTo;
            KeepPrevious();
            ResolvePrimaryTarget(x, y);
            if (primaryTargetKind != TARGET_UNIT && primaryTargetKind != TARGET_SPACE) {
                // An empty tile: a MOVE TO that keeps the target the attack
                // replaced.
                keptPrevious = true;
                goto moveTo;
            }
            primaryAction = UA_ATTACK;
            Stagger(now);
            resetsComputerTarget = true;
            if (leaderFlag) OrderFollowers(c, x, y);
            break;
        }
        case UA_MOVE_TO:
        moveTo:
            if (!keptPrevious) KeepPrevious();
            SetPrimaryTarget(TARGET_TILE, nullptr, x, y);
            primaryAction = UA_MOVE_TO;
            Stagger(now);
            resetsComputerTarget = true;
            if (leaderFlag) OrderFollowers(UA_MOVE_TO, x, y);
            c = UA_MOVE_TO;
            break;
        case UA_GUARD:
        guard:
            if (currentAction == UA_GUARD && x == targetX && y == targetY) return;
            if (!OnMap(x, y)) {
                x = tileX_;
                y = tileY_;
            }
            primaryAction = UA_GUARD;
            Stagger(now);
            KeepPrevious();
            ResolvePrimaryTarget(x, y);
            resetsComputerTarget = true;
            if (leaderFlag) OrderFollowers(UA_GUARD, x, y);
            break;
        case UA_DISBAND:
            SetPrimaryTarget(TARGET_NONE, nullptr, -1, -1);
            primaryAction = UA_DISBAND;
            nextActTick = now + uint32(UNIT_RANDOM(3));
            if (leaderFlag) OrderFollowers(c, x, y);
            break;
        case UA_SKILL:
            KeepPrevious();
            if (type == 1 || type == 2 || type == 30)
                SetPrimaryTarget(TARGET_TILE, nullptr, x, y);
            else
                ResolvePrimaryTarget(x, y);
            primaryAction = UA_SKILL;
            Stagger(now);
            resetsComputerTarget = true;
            break;
        case UA_TRANSFORM:
        case UA_DROP:
            primaryAction = c;
            Stagger(now);
            SetPrimaryTarget(TARGET_TILE, nullptr, x, y);
            resetsComputerTarget = true;
            break;
        case UA_DIE:
        case UA_BERSERK:
        case UA_GET_STONED:
            SetPrimaryTarget(TARGET_NONE, nullptr, -1, -1);
            primaryAction = c;
            nextActTick = now + uint32(UNIT_RANDOM(3));
            break;
        case UA_USE_ITEM:
            KeepPrevious();
            ResolvePrimaryTarget(x, y);
            primaryAction = UA_USE_ITEM;
            Stagger(now);
            resetsComputerTarget = true;
            if (leaderFlag) OrderFollowers(c, x, y);
            break;
        case UA_FOLLOW_UNIT:
        case UA_AVOID: {
            Unit* there = lib ? lib->GetUnitAt(x, y) : nullptr;
            int32 kind = 0;
            if (!there || there == this || !w.FindBySerial(there->serialNum, &kind, x, y).AsUnit()) {
                x = tileX_;
                y = tileY_;
                c = UA_GUARD;
                goto guard;
            }
            KeepPrevious();
            SetPrimaryTarget(TARGET_UNIT, there, x, y);
            primaryAction = c;
            Stagger(now);
            resetsComputerTarget = true;
            if (leaderFlag) OrderFollowers(c, x, y);
            break;
        }
        case UA_BUILD:
            SetPrimaryTarget(TARGET_NONE, nullptr, -1, -1);
            uncontrollable = 1;
            nextActTick = now + uint32(UNIT_RANDOM(3));
            primaryAction = UA_BUILD;
            break;
        default:
            // SUMMON, the named-only codes and the pool's own: only the
            // common end.
            break;
    }
    if (resetsComputerTarget && computer && (targetX != resetTargetX || targetY != resetTargetY)) {
        lastStructureX = lastStructureY = 999;
        resetTargetX = targetX;
        resetTargetY = targetY;
    }
    if (type == 7 && Selected() && IsAnyOf(primaryAction, {UA_MOVE_TO, UA_ATTACK, UA_USE_ITEM})) w.DrawStatusBox();

    currentAction = UA_NOTHING;
    actionStarted = fAD = stanceLeft = targetWasInRange = 0;
    CheckPrimary();
    if (fireBomb) uncontrollable = 1;
}

// ---------------------------------------------------------------------------
// Targets

void Unit::SetPrimaryTarget(uint8 kind, TMovable* object, int32 x, int32 y) {
    primaryTargetKind = kind;
    auto clear = [&] {
        primaryTargetKind = TARGET_NONE;
        primaryTargetSerial = 0;
        targetX = targetY = 0;
        targetPixelX = 9;
        targetPixelY = 18;
    };
    switch (kind) {
        case TARGET_NONE:
        case TARGET_TILE:
            if (kind == TARGET_TILE && (x < 0 || x >= MAP_W)) return clear();
            primaryTargetSerial = 0;
            targetX = x;
            targetY = y;
            targetPixelX = 9;
            targetPixelY = 18;
            return;
        case TARGET_UNIT: {
            Unit* u = AsUnit(object);
            if (!u || u->TileX() < 0 || u->TileX() >= MAP_W) return clear();
            primaryTargetSerial = u->serialNum;
            targetX = u->TileX();
            targetY = u->TileY();
            targetPixelX = 9;
            targetPixelY = 18;
            return;
        }
        case TARGET_SPACE: {
            MapSpace* s = dynamic_cast<MapSpace*>(object);
            if (!s) return clear();
            int32 tx = x, ty = y;
            if (x == -1 || IndexOfCell(s, x, y) < 0) {
                if (s->CellCount() == 0) return clear();
                const SpaceCell cell = s->Cell(uint32(UNIT_RANDOM(int32(s->CellCount()))));
                tx = cell.x;
                ty = cell.y;
            }
            if (tx < 0 || tx >= MAP_W) return clear();
            primaryTargetSerial = s->Serial();
            targetX = tx;
            targetY = ty;
            targetPixelX = 9;
            targetPixelY = 18;
            return;
        }
        default: return clear();
    }
}

SerialTarget Unit::CheckPrimaryTarget() {
    WorldServices& w = Battle();
    switch (primaryTargetKind) {
        case TARGET_TILE: return w.FindBySerial(0, nullptr, targetX, targetY);
        case TARGET_UNIT: {
            if (!primaryTargetSerial) return SerialTarget{};
            const SerialTarget t = w.FindBySerial(primaryTargetSerial, nullptr, targetX, targetY);
            if (Unit* u = t.AsUnit()) {
                targetX = u->TileX();
                targetY = u->TileY();
                return t;
            }
            return SerialTarget{};
        }
        case TARGET_SPACE: {
            if (!primaryTargetSerial) return SerialTarget{};
            const SerialTarget t = w.FindBySerial(primaryTargetSerial, nullptr, targetX, targetY);
            MapSpace* s = t.AsSpace();
            if (!s) return SerialTarget{};
            if (IndexOfCell(s, targetX, targetY) < 0 && s->CellCount() > 0) {
                const SpaceCell cell = s->Cell(uint32(UNIT_RANDOM(int32(s->CellCount()))));
                targetX = cell.x;
                targetY = cell.y;
            }
            return t;
        }
        default: return SerialTarget{};
    }
}

SerialTarget Unit::GetPrimaryTarget() {
    if ((primaryTargetKind == TARGET_UNIT || primaryTargetKind == TARGET_SPACE) && primaryTargetSerial == 0)
        return SerialTarget{};
    return Battle().FindBySerial(primaryTargetSerial, nullptr, targetX, targetY);
}

SerialTarget Unit::GetCurrentTarget() {
    if ((currTargetKind == TARGET_UNIT || currTargetKind == TARGET_SPACE) && currTargetSerial == 0)
        return SerialTarget{};
    return Battle().FindBySerial(currTargetSerial, nullptr, currTarget.x, currTarget.y);
}

void Unit::SetCurrentTarget(uint8 kind, TMovable* object, int32 x, int32 y) {
    currTargetKind = kind;
    currTarget.pixelX = 9;
    currTarget.pixelY = 18;
    switch (kind) {
        case TARGET_UNIT: {
            Unit* u = AsUnit(object);
            if (!u) break;
            currTargetSerial = u->serialNum;
            currTarget = UnitTarget{u->TileX(), u->TileY(), u->PixelX(), u->PixelY()};
            return;
        }
        case TARGET_SPACE: {
            MapSpace* s = dynamic_cast<MapSpace*>(object);
            if (!s) break;
            currTargetSerial = s->Serial();
            if (x != -1) {
                currTarget.x = x;
                currTarget.y = y;
                return;
            }
            UnitLib* lib = Battle().GetUnitLib();
            int32 best = -1, bestDistance = 0;
            for (uint32 i = 0; i < s->CellCount(); ++i) {
                const SpaceCell cell = s->Cell(i);
                if (lib && lib->GetUnitGripAt(cell.x, cell.y)) continue;
                const int32 d = DistanceTo(cell.x, cell.y);
                if (d == 0) continue;
                if (best < 0 || d < bestDistance) {
                    best = int32(i);
                    bestDistance = d;
                }
            }
            if (best < 0) {
                currTargetKind = TARGET_NONE;
                currTargetSerial = 0;
                return;
            }
            currTarget.x = s->Cell(uint32(best)).x;
            currTarget.y = s->Cell(uint32(best)).y;
            return;
        }
        default:
            currTargetSerial = 0;
            currTarget.x = x;
            currTarget.y = y;
            return;
    }
    // A unit or structure target without its object.
    currTargetKind = TARGET_NONE;
    currTargetSerial = 0;
    currTarget.x = x;
    currTarget.y = y;
}

// ---------------------------------------------------------------------------
// The step

void Unit::SetCurrentAction(uint8 c, int32 x, int32 y) {
    WorldServices& w = Battle();
    stepX = stepY = -1;
    currTarget.x = currTarget.y = -1;
    actionTick = w.Now();
    currTargetKind = TARGET_NONE;
    currTargetSerial = 0;
    fAD = 1;
    targetWasInRange = 0;
    if (x == -1) {
        x = tileX_;
        y = tileY_;
    }
    if (currentAction == UA_GUARD) {
        if (c == UA_SKILL) {
            if (type != 1 && !stanceLeft) EndSkillPosture();
        } else if (c == UA_GUARD) {
            actionStarted = fAD = 0;
            SetCurrentTarget(TARGET_TILE, nullptr, x, y);
            currentAction = UA_GUARD;
            return;
        } else if (!stanceLeft) {
            EndSkillPosture();
        }
    }
    auto clear = [&] { actionStarted = fAD = 0; };
    auto done = [&] { actionStarted = fAD = 1; };
    auto tile = [&] { SetCurrentTarget(TARGET_TILE, nullptr, x, y); };
    auto fromTile = [&] {
        UnitLib* lib = w.GetUnitLib();
        Map* map = w.GetMap();
        if (Unit* u = lib ? lib->GetUnitAt(x, y) : nullptr)
            SetCurrentTarget(TARGET_UNIT, u, x, y);
        else if (MapSpace* s = map ? map->GetSpace(x, y) : nullptr; s && s->hitPoints > 0)
            SetCurrentTarget(TARGET_SPACE, s, -1, -1);
        else
            tile();
    };
    const bool ownTile = x == tileX_ && y == tileY_;
    switch (c) {
        case UA_MOVE_TO:
        case UA_GUARD:
        case UA_TRANSFORM:
        case UA_BUILD:
            clear();
            tile();
            break;
        case UA_ATTACK:
        case UA_STEAL:
            if (ownTile) {
                done();
            } else {
                clear();
                fromTile();
            }
            break;
        case UA_DISBAND:
        case UA_DIE:
        case UA_BERSERK:
        case UA_GET_STONED:
        case UA_BLOW_BACK:
            clear();
            break;
        case UA_SKILL:
        case UA_USE_ITEM:
            clear();
            fromTile();
            break;
        default:
            // NOTHING, DROP, SUMMON and the named-only codes: nothing more.
            break;
    }
    currentAction = c;
}

void Unit::EndSkillPosture() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    switch (type) {
        case 1:
            SetCommandBit(UA_SKILL, false);
            if (posture == 2) {
                // The stance animation backward.
                RunAnimation(7, 2, 0, facing, 1, 0);
                posture = 1;
                SetTerrain(terrain);
                RemoveMoveEffect();
                if (Selected()) w.DrawStatusBox();
                nextActTick = now + 20;
            } else if ((posture == 1 && StepFacing() == 7 && (Forward() || Finished())) ||
                       (Scrim().resNumber == UNIT_STANCE_HURT_ANIM && StepFacing() == 5)) {
                // Still getting into the stance (its picture running forward
                // or done), or hurt in it: the stance is played backward.
                RunAnimation(7, 2, 0, facing, 1, 0);
            }
            break;
        case 25:
            RunAnimation(1, 5, 1, facing, 1, 1);
            posture = 1;
            nextActTick = now + 40;
            break;
        case 3:
            RunAnimation(1, 3, 1, facing, 1, 1);
            posture = 1;
            nextActTick = now + 20;
            break;
        default:
            posture = 0;
            nextActTick = now;
            break;
    }
    stanceLeft = 1;
    if (Map* map = w.GetMap())
        if (MapSpace* s = map->GetSpace(tileX_, tileY_)) s->CheckOccupied();
    if (MapSpace* s = FindStructureNear(0, 0)) s->RemoveDefender(this);
}
