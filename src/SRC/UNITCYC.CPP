// A unit's tick: its timers (berserk self-harm, the end of a charm, damage
// over time, the periodic effect of its type), the decision of its next step
// from its order (CheckPrimary), the cycle of the present step, then the
// animation and movement of its map object. The cycles of combat, guarding,
// skills, items, transformation and death are their own operations; until
// they are built they only end the step.
#include "UNIT.HPP"

#include <algorithm>
#include <cstdlib>

#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"

namespace {

// A unit raised for one target turning back into an acolyte.
constexpr int32 kRevertAnim = 358;
constexpr int32 kRevertSound = 7226;
// A terrain kind no tile has: the next placing applies the tile's values.
constexpr uint8 kNoTerrain = 0xFF;
// Random tiles a petrifier draws before it gives up looking for rock.
constexpr int32 kLurkTries = 100;

}  // namespace

void Unit::Cycle(int32 flag) {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (uncontrollable) {
        if (primaryAction == UA_BERSERK && now >= berserkTick) {
            berserkTick = now + 40;
            TakeDamage(nullptr, 0, tileX_, tileY_, 1, 0);
        }
        if (controlEndTick && now >= controlEndTick) {
            uncontrollable = 0;
            controlEndTick = 0;
            SetSide(side);
            SetPrimaryAction(UA_MOVE_TO, tileX_, tileY_);
            if (Selected()) w.DrawStatusBox();
        }
    }
    if (damageTick && now >= damageTick) {
        TakeDamage(nullptr, 34, tileX_, tileY_, 1, 0);
        damageTick = now + 20;
    }
    if (typeTimer && typeTimer < now) {
        if (type == 7) {
            TakeDamage(nullptr, 0, tileX_, tileY_, 1, 0);
            typeTimer = now + 80;
        } else if (type == 26) {
            if (hitPoints < maxHitPoints && currentAction != UA_DISBAND && currentAction != UA_DIE) {
                ++hitPoints;
                if (Selected()) w.DrawStatusBox();
            }
            typeTimer = now + 40;
        }
    }
    if (fAD && flag == 0) CheckPrimary();
    bool dispatch = flag == 0;
    if (type == 1 && posture == 1) {
        if (!Finished()) {
            dispatch = false;
        } else if (!Forward()) {
            posture = 0;
            if (Selected()) w.DrawStatusBox();
        }
    }
    if (dispatch) CycleAction();
    VRH_Ani::Cycle(0);
}

void Unit::CycleAction() {
    const uint32 now = Battle().Now();
    switch (currentAction) {
        case UA_NOTHING: fAD = 1; break;
        case UA_MOVE_TO: CycleMove(); break;
        case UA_ATTACK: CycleAttack(); break;
        case UA_GUARD: CycleGuardMode(); break;
        case UA_DISBAND: CycleDisband(); break;
        case UA_SKILL:
            if (IsAnyOf(type, {2, 4, 6, 10, 16, 20}) && fAD) break;
            switch (type) {
                case 1: CycleManaSkill(); break;
                case 2: CycleAreaDamageSkill(); break;
                case 4:
                case 10:
                case 20: CycleHealSkill(); break;
                case 6: CycleConvertSkill(); break;
                case 16: CycleCaptureSkill(); break;
                case 18: CycleCharmSkill(); break;
                case 30: CycleScareSkill(); break;
                case 31: CycleProjectileSkill(); break;
                default: break;
            }
            break;
        case UA_TRANSFORM: CycleTransform(); break;
        case UA_DROP:
            if (!actionStarted) {
                nextActTick = now;
                actionStarted = fAD = 1;
                DropItemHere(1);
            }
            break;
        case UA_DIE: CycleDie(); break;
        case UA_BERSERK: CycleBerserk(); break;
        case UA_USE_ITEM: CycleUseItem(); break;
        case UA_BUILD:
            // By the ground the builder stands on (its own terrain): the first
            // builder of a foundation to finish turns the tiles of all of them
            // into the building's, and the others still finish their part of
            // it, never a wall on its cells.
            if (terrain == TK_FOUNDATION)
                CycleBuildOnFoundation();
            else
                CycleBuildWall();
            break;
        case UA_STEAL: CycleSteal(); break;
        case UA_GET_STONED: CycleStoned(); break;
        case UA_BLOW_BACK: CycleBlowBack(); break;
        default: break;
    }
}

// A step that has nothing to do is over at once.
void Unit::EndStepNow() { actionStarted = fAD = 1; }

// ---------------------------------------------------------------------------
// Deciding

void Unit::Stop() { SetPrimaryAction(UA_MOVE_TO, tileX_, tileY_); }

void Unit::Restart() {
    actionStarted = 0;
    CheckPrimary();
}

bool Unit::HeadFor(int32 x, int32 y) {
    pathIndex = 0;
    pathLength = FindPath(x, y, path, false, true, false, nullptr, nullptr, false);
    if (pathLength < 1 || !CanEnterTile(path[0][0], path[0][1], true)) return false;
    SetCurrentAction(UA_MOVE_TO, x, y);
    chasing = 0;
    return true;
}

void Unit::CheckPrimary() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (!(actionStarted == 0 || fAD == 1)) return;
    if (now < nextActTick) return;
    int32 kind = 0;
    SerialTarget t = w.FindBySerial(primaryTargetSerial, &kind, targetX, targetY);
    if (type == 3 && currentAction == UA_ATTACK) {
        Stop();
        return;
    }
    const uint8 p = primaryAction;
    switch (p) {
        case UA_DISBAND:
        case UA_DIE:
            if (currentAction != p) SetCurrentAction(p, -1, -1);
            return;
        case UA_BUILD:
            if (actionStarted) {
                uncontrollable = 0;
                Stop();
            } else if (currentAction != p) {
                SetCurrentAction(p, -1, -1);
            }
            return;
        case UA_GET_STONED:
            if (actionStarted)
                Stop();
            else
                SetCurrentAction(UA_GET_STONED, -1, -1);
            return;
        case UA_MOVE_TO:
        case UA_ATTACK:
        case UA_GUARD:
        case UA_SKILL:
        case UA_TRANSFORM:
        case UA_DROP:
        case UA_BERSERK:
        case UA_USE_ITEM:
        case UA_FOLLOW_UNIT:
        case UA_AVOID:
            break;
        default:
            return;
    }
    if (primaryTargetKind == TARGET_UNIT || primaryTargetKind == TARGET_SPACE) t = CheckPrimaryTarget();
    const bool valid = t.object != nullptr || primaryTargetKind == TARGET_TILE;
    // A unit raised for one target turns back into an acolyte when the
    // target is gone; the order it then takes decides anew.
    if (type == 7 && !valid) {
        RevertToAcolyte();
        return;
    }
    if (actionStarted) {
        StepFinished(valid, t);
        return;
    }
    if (p == UA_BERSERK) {
        if (berserkTick == 0) {
            SetCurrentAction(UA_BERSERK, -1, -1);
            return;
        }
        if (!ChooseNearestTarget()) {
            const int32 ry = UNIT_RANDOM(40);
            const int32 rx = UNIT_RANDOM(32);
            SetPrimaryTarget(TARGET_TILE, nullptr, rx, ry);
            targetPixelX = 9;
            targetPixelY = 18;
        }
        t = GetPrimaryTarget();
    } else if (!valid) {
        NoTarget();
        return;
    }
    Decide(t);
}

void Unit::RevertToAcolyte() {
    WorldServices& w = Battle();
    SetType(1);
    w.NewAni(RES_ANIM, kRevertAnim, 1, layer_ + 2, true, false, 3, tileX_, tileY_, false, 9, 18);
    w.LaunchSound(kRevertSound, tileX_, tileY_, false, 100);
    // The terrain is taken anew from the tile it stands on.
    terrain = kNoTerrain;
    SetTilePos(tileX_, tileY_, 9, 18);
    if (!CanEnterTile(tileX_, tileY_, true) && primaryAction != UA_DIE) {
        bool found = false;
        for (int32 r = 1; r <= 2 && !found; ++r) {
            int32 cx = 0, cy = 0;
            for (bool more = Map::NextRingCell(tileX_, tileY_, r, &cx, &cy, true); more && !found;
                 more = Map::NextRingCell(tileX_, tileY_, r, &cx, &cy, false))
                if (OnMap(cx, cy) && CanEnterTile(cx, cy, true)) {
                    SetTilePos(cx, cy, 9, 18);
                    w.NewAni(RES_ANIM, kRevertAnim, 1, layer_ + 2, true, false, 3, cx, cy, false, 9, 18);
                    found = true;
                }
        }
    }
    SetPrimaryAction(UA_MOVE_TO, tileX_, tileY_);
    if (Selected()) w.DrawStatusBox();
}

void Unit::NoTarget() {
    if (IsComputerSide() || DistanceTo(targetX, targetY) <= attackRange + 1)
        Stop();
    else
        SetPrimaryAction(UA_MOVE_TO, targetX, targetY);
}

void Unit::Decide(const SerialTarget& t) {
    const uint8 p = primaryAction;
    const bool inRange = IsTargetInRange(t.object, p, targetX, targetY);
    if (inRange && (IsAnyOf(p, {UA_ATTACK, UA_SKILL, UA_TRANSFORM, UA_DROP, UA_USE_ITEM}) || p > UA_AVOID)) {
        int32 x = targetX, y = targetY;
        if (primaryTargetKind == TARGET_SPACE)
            if (MapSpace* s = static_cast<MapSpace*>(t.object)) {
                UNIT_RANDOM(int32(s->CellCount()));
                UnitLib* lib = Battle().GetUnitLib();
                for (uint32 i = 0; i < s->CellCount(); ++i) {
                    const SpaceCell c = s->Cell(i);
                    if (DistanceTo(c.x, c.y) <= attackRange && !(lib && lib->GetUnitAt(c.x, c.y))) {
                        x = c.x;
                        y = c.y;
                        break;
                    }
                }
            }
        SetCurrentAction(p, x, y);
        return;
    }
    if (inRange && p == UA_BERSERK) {
        if (primaryTargetKind == TARGET_UNIT || primaryTargetKind == TARGET_SPACE)
            SetCurrentAction(UA_ATTACK, targetX, targetY);
        else
            SetCurrentAction(UA_GUARD, -1, -1);
        return;
    }
    // Movement and watch.
    if (p == UA_AVOID && DistanceTo(targetX, targetY) <= 4) {
        auto span = [](int32 own, int32 threat, int32 top, int32* lo, int32* hi) {
            if (own < threat) {
                *lo = 0;
                *hi = std::min(own, threat - 5);
                if (*hi < 0) {
                    *lo = threat + 5;
                    *hi = top;
                }
            } else if (own > threat) {
                *lo = std::max(own, threat + 5);
                *hi = top;
                if (*lo > top) {
                    *lo = 0;
                    *hi = threat - 5;
                }
            } else {
                *lo = 0;
                *hi = top;
            }
            *lo = std::clamp(*lo, 0, top);
            *hi = std::clamp(*hi, *lo, top);
        };
        int32 xl, xh, yl, yh;
        span(tileX_, targetX, MAP_W - 1, &xl, &xh);
        span(tileY_, targetY, MAP_H - 1, &yl, &yh);
        const int32 y = yl + UNIT_RANDOM(yh - yl + 1);
        const int32 x = xl + UNIT_RANDOM(xh - xl + 1);
        SetCurrentAction(UA_MOVE_TO, x, y);
        return;
    }
    if (!inRange && HeadFor(targetX, targetY)) return;
    if (leaderFlag) OrderFollowers(primaryAction, targetX, targetY);
    if (Unit* e = FindEnemyInRange()) {
        if (type == 3 && (e->carriedItem == 0 || e->carriedItem == 23)) {
            const int32 ry = UNIT_RANDOM(40);
            const int32 rx = UNIT_RANDOM(32);
            SetPrimaryAction(UA_MOVE_TO, rx, ry);
            return;
        }
        if (DistanceToTarget(e, TARGET_UNIT) <= attackRange) {
            if (leaderFlag)
                SetPrimaryAction(UA_ATTACK, e->TileX(), e->TileY());
            else
                SetCurrentAction(type == 3 ? UA_STEAL : UA_ATTACK, e->TileX(), e->TileY());
            return;
        }
        if (leaderFlag) {
            SetPrimaryAction(UA_ATTACK, e->TileX(), e->TileY());
            return;
        }
        int32 m = e->DistanceTo(tileX_, tileY_);
        if (p == UA_GUARD) m = std::min(m, e->DistanceTo(targetX, targetY));
        if (e->attackRange < m) return;
        pathIndex = 0;
        pathLength = FindPath(e->TileX(), e->TileY(), path, false, true, false, nullptr, nullptr, false);
        if (pathLength < 1 || !CanEnterTile(path[0][0], path[0][1], true)) return;
        // A chasing unit of the side whose controller is 0 is ordered to
        // attack, every other takes a MOVE TO step: read alike on both
        // machines of a link game.
        if (Battle().SharedSideController(side) == 0)
            SetPrimaryAction(UA_ATTACK, e->TileX(), e->TileY());
        else
            SetCurrentAction(UA_MOVE_TO, e->TileX(), e->TileY());
        chasing = 1;
        return;
    }
    if (MapSpace* s = FindStructureNear(1, 0)) {
        const int32 n = int32(s->CellCount());
        const int32 start = UNIT_RANDOM(n);
        UnitLib* lib = Battle().GetUnitLib();
        for (int32 i = 0; i < n; ++i) {
            const SpaceCell c = s->Cell(uint32((start + i) % n));
            if (!(lib && lib->GetUnitAt(c.x, c.y)) && DistanceTo(c.x, c.y) <= attackRange) {
                SetCurrentAction(UA_ATTACK, c.x, c.y);
                return;
            }
        }
    }
    if (p == UA_GUARD && inRange)
        SetCurrentAction(UA_GUARD, targetX, targetY);
    else
        SetCurrentAction(UA_GUARD, -1, -1);
}

void Unit::StepFinished(bool valid, const SerialTarget& t) {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (type == 2 && typeTimer && now >= typeTimer && !(uncontrollable && (controlEndTick || berserkTick)) &&
        ((commandMask >> UA_SKILL) & 1)) {
        SetCurrentAction(UA_SKILL, -1, -1);
        return;
    }
    switch (currentAction) {
        case UA_MOVE_TO:
            if (type == 3 && ItemCheck()) return;
            if (!valid) {
                Restart();
                return;
            }
            MoveCheck(t);
            return;
        case UA_ATTACK:
            // A petrifier whose victim has just turned to stone is done.
            if (type == 13)
                if (Unit* victim = t.AsUnit(); victim && victim->primaryAction == UA_GET_STONED) {
                    Stop();
                    return;
                }
            Restart();
            return;
        case UA_BERSERK:
            Restart();
            return;
        case UA_GUARD:
            if (type == 13) {
                PetrifierWatch(t);
                return;
            }
            if (type == 17 || type == 25) {
                Stroll();
                return;
            }
            if (type == 3) {
                int32 ix = 0, iy = 0;
                if (FindNearbyItem(&ix, &iy)) {
                    SetCurrentAction(UA_MOVE_TO, ix, iy);
                    chasing = 0;
                    return;
                }
            }
            GuardCheck(t);
            return;
        case UA_SKILL:
            if (primaryAction == UA_SKILL && currTarget.x == targetX && currTarget.y == targetY) {
                Stop();
                return;
            }
            SetCurrentAction(UA_GUARD, -1, -1);
            return;
        case UA_TRANSFORM:
            SetTerrain(terrain);
            if (Selected()) w.DrawStatusBox();
            SetPrimaryAction(UA_GUARD, tileX_, tileY_);
            return;
        case UA_STEAL:
            if (type == 3) {
                const int32 ry = UNIT_RANDOM(40);
                const int32 rx = UNIT_RANDOM(32);
                SetPrimaryAction(UA_MOVE_TO, rx, ry);
            } else {
                SetCurrentAction(UA_NOTHING, -1, -1);
                Restart();
            }
            return;
        default:
            Stop();
            return;
    }
}

void Unit::MoveCheck(const SerialTarget& t) {
    if (!IsTargetInRange(t.object, primaryAction, targetX, targetY)) {
        pathIndex = 0;
        pathLength = FindPath(targetX, targetY, path, false, true, false, nullptr, nullptr, false);
        if (pathLength == 0) {
            // A structure of several cells may be reached at another one.
            if (MapSpace* s = primaryTargetKind == TARGET_SPACE ? t.AsSpace() : nullptr; s && s->CellCount() > 1) {
                const SpaceCell c = s->Cell(uint32(UNIT_RANDOM(int32(s->CellCount()))));
                UnitLib* lib = Battle().GetUnitLib();
                if (!(lib && lib->GetUnitAt(c.x, c.y)) &&
                    FindPath(c.x, c.y, nullptr, false, true, false, nullptr, nullptr, false) > 0) {
                    targetX = c.x;
                    targetY = c.y;
                    Restart();
                    return;
                }
            }
            SetCurrentAction(UA_GUARD, -1, -1);
            return;
        }
    }
    Restart();
}

bool Unit::ItemCheck() {
    int32 ix = 0, iy = 0;
    if (!FindNearbyItem(&ix, &iy)) return false;
    if (ix == tileX_ && iy == tileY_) {
        PickUpItem();
        return false;
    }
    int8 probe[UNIT_PATH_STEPS][2];
    if (FindPath(ix, iy, probe, false, true, false, nullptr, nullptr, false) < 1 ||
        !CanEnterTile(probe[0][0], probe[0][1], true))
        return false;
    SetPrimaryAction(UA_MOVE_TO, ix, iy);
    chasing = 0;
    return true;
}

void Unit::PetrifierWatch(const SerialTarget& t) {
    if (Unit* e = FindEnemyInRange()) {
        attackerSerial = e->serialNum;
        if (asleep) WakeUp();
        GuardCheck(t);
        return;
    }
    const bool lostControl = uncontrollable && (controlEndTick || berserkTick);
    Map* map = Battle().GetMap();
    if (!suspendedAction && !lostControl && map) {
        // Rock, cliffs or a standing structure to lurk by; a map without
        // any is given up after a fixed number of draws.
        for (int32 tries = 0; tries < kLurkTries; ++tries) {
            const int32 x = UNIT_RANDOM(MAP_W);
            const int32 y = UNIT_RANDOM(MAP_H);
            const int32 kind = map->GetTerrainType(x, y);
            const MapSpace* s = map->GetSpace(x, y);
            if (kind == 13 || kind == 10 || (s && s->hitPoints > 0)) {
                SetPrimaryAction(UA_MOVE_TO, x, y);
                return;
            }
        }
    }
    GuardCheck(t);
}

void Unit::Stroll() {
    const int32 r = UNIT_RANDOM(3);
    if (r != 0) {
        if (Unit* e = FindEnemyInRange(); e && DistanceToTarget(e, TARGET_UNIT) <= attackRange) {
            SetCurrentAction(UA_ATTACK, e->TileX(), e->TileY());
            return;
        }
        if (MapSpace* s = FindStructureNear(1, 0); s && s->CellCount() > 0) {
            const SpaceCell c = s->Cell(uint32(UNIT_RANDOM(int32(s->CellCount()))));
            SetCurrentAction(UA_ATTACK, c.x, c.y);
            return;
        }
    }
    int32 x = tileX_, y = tileY_;
    if (UNIT_RANDOM(2) == 0) {
        int32 dx = 0, dy = 0;
        FacingOffset(facing == FACING_NONE ? 0 : facing, &dx, &dy);
        x += dx;
        y += dy;
    } else {
        x += UNIT_RANDOM(3) - 1;
        y += UNIT_RANDOM(3) - 1;
    }
    SetPrimaryAction(UA_MOVE_TO, std::clamp(x, 0, MAP_W - 1), std::clamp(y, 0, MAP_H - 1));
}

void Unit::GuardCheck(const SerialTarget& t) {
    const bool valid = t.object != nullptr || primaryTargetKind == TARGET_TILE;
    if (!IsTargetInRange(t.object, primaryAction, targetX, targetY)) {
        Restart();
        return;
    }
    if (suspendedAction) {
        const uint8 code = suspendedAction;
        const int32 x = suspendedX, y = suspendedY;
        suspendedTargetKind = 0;
        suspendedTargetSerial = 0;
        suspendedAction = UA_NOTHING;
        SetPrimaryAction(code, x, y);
        return;
    }
    if (IsAnyOf(primaryAction, {UA_MOVE_TO, UA_GUARD, UA_FOLLOW_UNIT}))
        if (Unit* e = FindEnemyInRange()) {
            if (DistanceToTarget(e, TARGET_UNIT) <= attackRange || primaryAction == UA_FOLLOW_UNIT) {
                if (leaderFlag)
                    SetPrimaryAction(UA_ATTACK, e->TileX(), e->TileY());
                else
                    SetCurrentAction(type == 3 ? UA_STEAL : UA_ATTACK, e->TileX(), e->TileY());
            } else {
                suspendedAction = primaryAction;
                suspendedX = targetX;
                suspendedY = targetY;
                suspendedTargetKind = 0;
                suspendedTargetSerial = 0;
                if (MapSpace* s = FindStructureNear(0, 0)) {
                    suspendedTargetKind = TARGET_SPACE;
                    suspendedTargetSerial = s->Serial();
                }
                SetPrimaryAction(UA_ATTACK, e->TileX(), e->TileY());
            }
            return;
        }
    if (valid)
        Restart();
    else
        Stop();
}
