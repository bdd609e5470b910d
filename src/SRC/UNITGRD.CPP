// GUARD, what a unit does when it has nothing better to do: it stands and
// idles, gathers mana (the grey acolyte), watches for enemies and structures
// to attack, wanders, keeps up with its leader and gives up on targets it
// cannot reach. The searches here are shared with the attack decision and
// the per-tick decision: the enemy in range, the wounded ally next to the
// unit, the structure near it, and the nearest target of a berserker.
#include "UNIT.HPP"

#include <algorithm>
#include <cstdlib>

#include "AI.HPP"
#include "ITEMS.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

namespace {

constexpr int32 kEnemyCandidates = 100;
constexpr int32 kStructureCandidates = 53;
constexpr int32 kFarLimit = 9999;
constexpr int32 kWanderAttempts = 8;
constexpr int32 kWanderDraws = 20;
// Random tiles drawn until one can be entered: never more than this.
constexpr int32 kTileDraws = 64;
constexpr int32 kManaMax = 20;

int32 Chebyshev(int32 ax, int32 ay, int32 bx, int32 by) { return std::max(std::abs(ax - bx), std::abs(ay - by)); }

bool Flies(const Unit& u) { return MoveClass(u.moveClass) == MoveClass::F; }

Unit* UnitOfSerial(int32 serial) {
    if (!serial) return nullptr;
    int32 kind = 0;
    TMovable* o = Battle().DerefSerial(serial, &kind);
    return kind == SERIAL_UNIT ? static_cast<Unit*>(o) : nullptr;
}

// A tile that burns and holds no blast effect yet.
bool Burnable(const Unit& u) {
    WorldServices& w = Battle();
    Map* map = w.GetMap();
    if (!map || !OnMap(u.TileX(), u.TileY()) || !map->IsFlammable(u.TileX(), u.TileY())) return false;
    ViewPort* v = w.GetViewPort();
    TerrainUnit* t = v ? v->GetTerrainUnit(u.TileX(), u.TileY()) : nullptr;
    return !(t && t->EffectType() == EFFECT_FIRE2);
}

// The sector of a direction 0..7 round the unit.
bool InSector(int32 dir, int32 dx, int32 dy) {
    switch (dir) {
        case 0: return dy > std::abs(dx);
        case 1: return dx > 0 && dy > 0;
        case 2: return dx > std::abs(dy);
        case 3: return dx > 0 && dy < 0;
        case 4: return dy < -std::abs(dx);
        case 5: return dx < 0 && dy < 0;
        case 6: return dx < -std::abs(dy);
        case 7: return dx < 0 && dy > 0;
        default: return false;
    }
}

// The turn of a wander attempt from a draw of 0..99.
int32 WanderOffset(int32 m) {
    if (m < 30) return 0;
    if (m < 50) return 1;
    if (m < 70) return -1;
    if (m < 78) return 2;
    if (m < 86) return -2;
    if (m < 91) return 3;
    if (m < 96) return -3;
    return 4;
}

bool Passed(uint32 timer, uint32 now) { return timer != 0 && timer < now; }

}  // namespace

// ---------------------------------------------------------------------------
// The grip map

void Unit::RepairGripMap() {
    UnitLib* lib = Battle().GetUnitLib();
    if (!lib || !OnMap(tileX_, tileY_)) return;
    const grip me = OwnGrip();
    const grip there = lib->GetUnitGripAt(tileX_, tileY_);
    if (there == me) return;
    if (there) {
        // Another unit standing on the tile keeps it: this one waits until
        // it is free again rather than make the other unfindable.
        Unit* o = gMemMgr->GripState(there) == 3 ? AFindObject<Unit>(there) : nullptr;
        const bool covers = o && o != this &&
                            (o->type == 17 ? (tileX_ >= o->TileX() - 1 && tileX_ <= o->TileX() &&
                                              tileY_ >= o->TileY() - 1 && tileY_ <= o->TileY())
                                           : (o->TileX() == tileX_ && o->TileY() == tileY_));
        if (covers) {
            OsLog("Unit %d: its tile (%d, %d) is held by unit %d", int(serialNum), int(tileX_), int(tileY_),
                  int(o->serialNum));
            return;
        }
    }
    OsLog("Unit %d: the grip map lost it at (%d, %d)", int(serialNum), int(tileX_), int(tileY_));
    lib->SetUnitGripAt(tileX_, tileY_, me);
}

// ---------------------------------------------------------------------------
// Searches

Unit* Unit::FindEnemyInRange() {
    WorldServices& w = Battle();
    UnitLib* lib = w.GetUnitLib();
    if (!lib) return nullptr;
    int32 radius = std::max(attackRange, 0);
    int32 limit = kFarLimit;
    if (type == 3) radius = 2;
    if (type == 29) {
        if (!leaderFlag) return nullptr;
        radius = 3;
        int32 total = hitPoints;
        if (List* l = followers ? AFindObject<List>(followers) : nullptr)
            for (ListNode* n = l->FirstNode(); n; n = l->NextNode())
                if (Unit* f = UnitOfSerial(int32(n->value))) total += f->hitPoints;
        limit = total / 2;
    }
    if (type == 24 || type == 33) return nullptr;
    if (primaryAction == UA_BERSERK) radius = 40;

    Unit* c[kEnemyCandidates];
    int32 n = 0;
    if (attackerSerial) {
        const int32 s = attackerSerial;
        attackerSerial = 0;
        int32 kind = 0;
        if (Unit* a = UnitOfSerial(s)) {
            (void)kind;
            c[n++] = a;
            radius = 0;
        }
    }
    const bool computer = IsComputerSide();
    const int32 x1 = std::max(0, tileX_ - radius), x2 = std::min(MAP_W - 1, tileX_ + radius);
    const int32 y1 = std::max(0, tileY_ - radius), y2 = std::min(MAP_H - 1, tileY_ + radius);
    for (int32 y = y1; y <= y2 && n < kEnemyCandidates; ++y)
        for (int32 x = x1; x <= x2 && n < kEnemyCandidates; ++x) {
            Unit* u = lib->GetUnitAt(x, y);
            if (!u || u == this) continue;
            if (u->type == 17 && (x != u->TileX() || y != u->TileY())) continue;  // once, at its own tile
            if (!IsHostileTo(u) || u->hitPoints > limit) continue;
            if (computer && u->side == 0) {
                const int32 d = type == 17 ? DistanceToTarget(u, TARGET_UNIT)
                                           : Chebyshev(u->TileX(), u->TileY(), tileX_, tileY_);
                if (asleep || u->attackRange < d) continue;
            }
            c[n++] = u;
        }
    if (n == 0) return nullptr;
    if (asleep) WakeUp();
    if (n == 1) return c[0];

    Unit* best = c[0];
    int32 bestD = DistanceToTarget(best, TARGET_UNIT);
    Unit* list[kEnemyCandidates + 1];
    int32 listN = 0;
    for (int32 i = 1; i <= n; ++i) {
        Unit* e = c[i % n];
        if (type == 3) {
            const bool bestCarries = best->carriedItem != 0, eCarries = e->carriedItem != 0;
            if (bestCarries && !eCarries) continue;
            if (!bestCarries && eCarries) {
                list[listN++] = e;
                best = e;
                continue;
            }
        } else if (type == 15) {
            if (!Burnable(*best) && Burnable(*e)) {
                list[0] = e;
                listN = 1;
                best = e;
                continue;
            }
        }
        const int32 d = DistanceToTarget(e, TARGET_UNIT);
        if (d < bestD) {
            list[0] = e;
            listN = 1;
            best = e;
            bestD = d;
        } else if (d == bestD && listN <= kEnemyCandidates) {
            list[listN++] = e;
            best = e;
        }
    }
    if (listN == 0) return best;
    Unit* pick = list[0];
    for (int32 i = 1; i < listN; ++i)
        if (list[i]->hitPoints < pick->hitPoints) pick = list[i];
    return pick;
}

Unit* Unit::FindWoundedAlly() {
    UnitLib* lib = Battle().GetUnitLib();
    if (!lib) return nullptr;
    Unit* c[9];
    int32 n = 0;
    for (int32 y = std::max(0, tileY_ - 1); y <= std::min(MAP_H - 1, tileY_ + 1); ++y)
        for (int32 x = std::max(0, tileX_ - 1); x <= std::min(MAP_W - 1, tileX_ + 1); ++x) {
            Unit* u = lib->GetUnitAt(x, y);
            if (!u || u == this || u->side != side || u->maxHitPoints - u->hitPoints <= 4 || u->IsImmuneTo(this))
                continue;
            bool seen = false;
            for (int32 i = 0; i < n; ++i) seen = seen || c[i] == u;
            if (!seen) c[n++] = u;
        }
    if (n == 0) return nullptr;
    if (n == 1) return c[0];
    Unit* list[9];
    int32 listN = 0;
    int32 bestD = kFarLimit;
    for (int32 i = 0; i < n; ++i) {
        const int32 d = DistanceToTarget(c[i], TARGET_UNIT);
        if (d < bestD) {
            bestD = d;
            listN = 0;
        }
        if (d == bestD) list[listN++] = c[i];
    }
    Unit* pick = list[0];
    for (int32 i = 1; i < listN; ++i)
        if (list[i]->hitPoints < pick->hitPoints) pick = list[i];
    return pick;
}

MapSpace* Unit::FindStructureNear(int32 hostile, int32 switches) {
    WorldServices& w = Battle();
    Map* map = w.GetMap();
    if (!map) return nullptr;
    UnitLib* lib = w.GetUnitLib();
    int32 radius = switches ? 4 : (berserkTick ? 40 : std::max(attackRange, 0));
    MapSpace* c[kStructureCandidates];
    int32 n = 0;
    const int32 x1 = std::max(0, tileX_ - radius), x2 = std::min(MAP_W - 1, tileX_ + radius);
    const int32 y1 = std::max(0, tileY_ - radius), y2 = std::min(MAP_H - 1, tileY_ + radius);
    for (int32 y = y1; y <= y2 && n < kStructureCandidates; ++y)
        for (int32 x = x1; x <= x2 && n < kStructureCandidates; ++x) {
            MapSpace* s = map->GetSpace(x, y);
            if (!s) continue;
            if (switches) {
                if (s->function == SF_TRIPSW || s->function == SF_PRESSUREPL) c[n++] = s;
                continue;
            }
            if (s->hitPoints <= 0) continue;
            if (hostile) {
                if (!IsHostileToStructure(s) || (lib && lib->GetUnitGripAt(x, y))) continue;
                if (s->owner == 1 && type != 17 && side != 4) continue;
            } else if (s->owner != side && type != 13 && type != 26) {
                continue;
            }
            bool seen = false;
            for (int32 i = 0; i < n && !seen; ++i) seen = c[i] == s;
            if (!seen) c[n++] = s;
        }
    if (n == 0) return nullptr;
    if (hostile && asleep) WakeUp();
    if (n == 1) return c[0];
    if (switches) return c[UNIT_RANDOM(n)];
    MapSpace* best = nullptr;
    int32 bestD = 0;
    for (int32 i = 0; i < n; ++i) {
        const int32 d = DistanceToTarget(c[i], TARGET_SPACE);
        if (d == 0) continue;
        if (!best || d < bestD) {
            best = c[i];
            bestD = d;
        } else if (d == bestD && UNIT_RANDOM(3) == 0) {
            best = c[i];
        }
    }
    return best;
}

bool Unit::ChooseNearestTarget() {
    primaryTargetKind = TARGET_NONE;
    Unit* e = FindEnemyInRange();
    MapSpace* s = FindStructureNear(1, 0);
    if (e && s) {
        if (DistanceToTarget(e, TARGET_UNIT) >= DistanceToTarget(s, TARGET_SPACE) + 2)
            e = nullptr;
        else
            s = nullptr;
    }
    if (e)
        SetPrimaryTarget(TARGET_UNIT, e, -1, -1);
    else if (s)
        SetPrimaryTarget(TARGET_SPACE, s, -1, -1);
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// The guard

void Unit::LookAround() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    actionStarted = 1;
    fAD = 0;
    stanceLeft = 0;
    if (type == 17) {
        RunAnimation(1, 3, 1, facing, 1, 1);
        posture = 0;
    } else {
        if (Unit* e = FindEnemyInRange()) {
            attackerSerial = e->serialNum;
            if (asleep) WakeUp();
            EndSkillPosture();
            return;
        }
        if (MapSpace* s = FindStructureNear(1, 0); s && (s->owner != 1 || s->Serial() == primaryTargetSerial)) {
            EndSkillPosture();
            return;
        }
        Map* map = w.GetMap();
        if (type == 1) {
            const int32 st = StepFacing();
            if (st == 7 || (st == 5 && posture == 2)) {
                if (Forward()) {
                    posture = Finished() ? 2 : 1;
                    if (MapSpace* s = map ? map->GetSpace(tileX_, tileY_) : nullptr; s && s->IsFoundation())
                        s->CheckOccupied();
                } else if (Finished()) {
                    RunAnimation(1, 3, 0, 0, 1, 1);
                    posture = 1;
                    if (Selected()) w.DrawStatusBox();
                } else {
                    SetPlayback(Rate(), true, Loop());
                    posture = 1;
                    if (Selected()) w.DrawStatusBox();
                }
            } else {
                RunAnimation(1, 3, 0, 0, 1, 1);
                posture = 1;
                if (Selected()) w.DrawStatusBox();
            }
            typeTimer = now + 120;
        } else {
            if (IsAnyOf(type, {15, 28}) || Flies(*this)) {
                RunAnimation(1, 3, 1, facing, 1, 1);
            } else if (type == 25 || type == 30) {
                RunAnimation(1, 3, 0, facing, 1, 1);
            } else if (type == 3) {
                RunAnimation(1, 3, 0, facing, 1, 1);
                typeTimer = now + 400;
            } else if (type == 33) {
                RunAnimation(6, 3, 0, facing, 1, 0);
            } else {
                RunAnimation(1, 0, 0, facing, 1, 0);
            }
            posture = 0;
        }
    }
    if ((primaryAction == UA_MOVE_TO || primaryAction == UA_GUARD) && IsTargetInRange(nullptr, primaryAction, -1, -1)) {
        const bool defends = (side == 2 || side == 4) ? !(IsComputerSide() && type == 1) : (type == 13 || type == 26);
        if (defends)
            if (MapSpace* s = FindStructureNear(0, 0)) s->AddDefender(this);
    }
    if (leaderFlag) typeTimer = now + 400;
}

void Unit::CycleGuardMode() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (!actionStarted) {
        LookAround();
        if (type == 25)
            nextActTick = now + 100 + uint32(UNIT_RANDOM(5));
        else
            nextActTick = now + 20 + uint32(UNIT_RANDOM(5));
        return;
    }
    // 1. The animation's upkeep by type.
    if (type == 30 && Finished()) {
        if (Forward() && StepFacing() == 1)
            RunAnimation(1, 3, 0, facing, 1, 0);
        else if (Flies(*this) && !stanceLeft)
            RunAnimation(1, 3, 1, facing, 1, 1);
    } else if (type == 33 && Finished()) {
        RunAnimation(1, 3, 1, facing, 1, 1);
    } else if (type == 1) {
        bool gather = true;
        if (posture == 1 && Finished()) {
            if (!stanceLeft) {
                if (StepFacing() != 7) {
                    RunAnimation(1, 0, 0, 0, 1, 1);
                    if (HasImage()) SetCel(-1);
                }
                posture = 2;
                SetTerrain(terrain);
                SetCommandBit(UA_SKILL, true);
                if (Selected()) w.DrawStatusBox();
                if (Map* map = w.GetMap())
                    if (MapSpace* s = map->GetSpace(tileX_, tileY_); s && s->IsFoundation()) s->CheckOccupied();
            } else if (!Passed(typeTimer, now)) {
                fAD = 1;
                gather = false;
            }
        }
        if (gather && Passed(typeTimer, now)) {
            if (storedMana < kManaMax) {
                storedMana = std::min(storedMana + 1, kManaMax);
                if (Selected() && side == w.PlayerSide()) w.UpdateUnitButtons(TARGET_UNIT, serialNum);
            }
            if (storedMana >= kManaMax && Controllable() && ((commandMask >> UA_SKILL) & 1)) {
                typeTimer = now + 120;
                SetCurrentAction(UA_SKILL, -1, -1);
                return;
            }
            typeTimer = now + 120;
        }
    }
    // 2. Rising from the guard.
    if (stanceLeft) {
        if (Finished() || now >= nextActTick) fAD = 1;
        return;
    }
    if (Flies(*this) && Finished()) RunAnimation(1, 3, 1, facing, 1, 1);
    // 3. The watch.
    if (now < nextActTick) return;
    {
        const int32 a = UNIT_RANDOM(3);
        const int32 b = UNIT_RANDOM(20);
        nextActTick = now + 20 + 20 * uint32(a) + uint32(b);
    }
    RepairGripMap();
    // 4. By type.
    if (type == 2 && Passed(typeTimer, now)) {
        fAD = 1;
        return;
    }
    if ((type == 4 || type == 20) && IsComputerSide()) {
        AI* ai = w.GetAI();
        if (ai && ai->MayUseSkill(this, nullptr) && Controllable() && ((commandMask >> UA_SKILL) & 1))
            if (Unit* ally = FindWoundedAlly()) {
                SetCurrentAction(UA_SKILL, ally->TileX(), ally->TileY());
                return;
            }
    }
    if (type == 13 && UNIT_RANDOM(12) == 0) {
        EndSkillPosture();
        return;
    }
    if (type == 17) {
        EndSkillPosture();
        return;
    }
    // 5. Bands and wanderers.
    bool wander = false;
    if (isFollower) {
        if (KeepUpWithLeader()) return;
    } else if (leaderFlag) {
        if (Passed(typeTimer, now)) {
            typeTimer = 0;
            wander = true;
        }
    } else if (type == 3) {
        wander = Passed(typeTimer, now);
    } else if (type == 23) {
        ItemMgr* items = w.GetItemMgr();
        wander = !(primaryAction == UA_GUARD && items && OnMap(targetX, targetY) && items->GetItem(targetX, targetY));
    } else if (type == 2) {
        wander = (hitPoints < maxHitPoints || lastHitTick != 0) && now % 200 < 20;
    }
    // 6. Wandering.
    if (wander) Wander();
    // 7. By the order.
    if (GuardByOrder()) return;
    // 8. Trouble.
    if (type != 17) {
        Unit* e = FindEnemyInRange();
        const bool computer = IsComputerSide();
        if (e && computer && e->side == 0 && DistanceToTarget(e, TARGET_UNIT) > 1) e = nullptr;
        if (e && computer && e->type == 17 && (e->side != 0 || DistanceToTarget(e, TARGET_UNIT) <= 1)) {
            AI* ai = w.GetAI();
            MapSpace* home = ai ? ai->FindNearestStructure(28, side, tileX_, tileY_) : nullptr;
            int32 hx = tileX_, hy = tileY_;
            if (home) {
                hx = home->x;
                hy = home->y;
            } else {
                w.HomeTile(&hx, &hy);
            }
            SetPrimaryAction(UA_MOVE_TO, hx, hy);
            e->aiMission = 0;
            e->aiMissionData = 0;
            return;
        }
        if (e) {
            EndSkillPosture();
            attackerSerial = e->serialNum;
            if (asleep) WakeUp();
            return;
        }
    }
    // 9. Structures and items.
    if (MapSpace* s = FindStructureNear(1, 0); s && (s->owner != 1 || s->Serial() == primaryTargetSerial)) {
        EndSkillPosture();
        return;
    }
    if (type == 3 && HasNearbyItem()) {
        EndSkillPosture();
        return;
    }
    // 10. Idling.
    IdleByClass();
}

void Unit::Wander() {
    if (prevPrimaryX == -1) guardIndex = uint8(UNIT_RANDOM(8));
    for (int32 attempt = 0; attempt < kWanderAttempts; ++attempt) {
        const int32 m = UNIT_RANDOM(100);
        const int32 dir = ((2 * int32(guardIndex) + WanderOffset(m)) % 8 + 8) % 8;
        for (int32 draw = 0; draw < kWanderDraws; ++draw) {
            const int32 x = UNIT_RANDOM(MAP_W);
            const int32 y = UNIT_RANDOM(MAP_H);
            if (!InSector(dir, x - tileX_, y - tileY_) || !CanEnterTile(x, y, true)) continue;
            SetPrimaryAction(UA_MOVE_TO, x, y);
            guardIndex = uint8(dir);
            return;
        }
    }
    OsLog("Unit %d: no tile to wander to", int(serialNum));
}

void Unit::GiveUpGuard(const char* why) {
    SetPrimaryAction(UA_GUARD, tileX_, tileY_);
    if (IsComputerSide()) {
        aiMission = 0;
        aiMissionData = 0;
        if (AI* ai = Battle().GetAI()) ai->MissionAbandoned(this, why, 1);
    }
}

// A trip switch or pressure plate within 4 that a path reaches exactly
// becomes the current walk (remember: only one whose x and y both differ
// from the last one tried).
MapSpace* Unit::FindSwitchWithin(bool remember) {
    MapSpace* s = FindStructureNear(0, 1);
    if (!s) return nullptr;
    if (remember) {
        if (s->x == lastStructureX || s->y == lastStructureY) return nullptr;
        lastStructureX = s->x;
        lastStructureY = s->y;
    }
    int8 probe[UNIT_PATH_STEPS][2];
    int32 ex = -1, ey = -1;
    if (FindPath(s->x, s->y, probe, false, true, false, &ex, &ey, false) <= 0 || ex != s->x || ey != s->y)
        return nullptr;
    SetCurrentAction(UA_MOVE_TO, s->x, s->y);
    return s;
}

bool Unit::GuardByOrder() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    const int32 scenario = w.ScenarioNumber();
    switch (primaryAction) {
        case UA_ATTACK:
        case UA_SKILL:
        case UA_BERSERK:
        case UA_USE_ITEM:
        case UA_FOLLOW_UNIT: {
            const bool objectKind = primaryTargetKind == TARGET_UNIT || primaryTargetKind == TARGET_SPACE;
            int32 kind = 0;
            if (objectKind &&
                (primaryTargetSerial == 0 || !w.FindBySerial(primaryTargetSerial, &kind, targetX, targetY))) {
                EndSkillPosture();
                return true;
            }
            const SerialTarget t = CheckPrimaryTarget();
            if (UNIT_RANDOM(2) == 1 && !IsTargetInRange(t.object, primaryAction, targetX, targetY)) {
                pathIndex = 0;
                pathLength = FindPath(targetX, targetY, path, true, true, false, nullptr, nullptr, false);
                if (pathLength >= 1 && CanEnterTile(path[0][0], path[0][1], true)) {
                    targetX = path[0][0];
                    targetY = path[0][1];
                    EndSkillPosture();
                    return true;
                }
                if (MapSpace* s = t.AsSpace(); s && s->CellCount() > 0) {
                    const SpaceCell c = s->Cell(uint32(UNIT_RANDOM(int32(s->CellCount()))));
                    pathIndex = 0;
                    pathLength = FindPath(c.x, c.y, path, true, true, false, nullptr, nullptr, false);
                    if (pathLength >= 1 && CanEnterTile(path[0][0], path[0][1], true)) {
                        targetX = path[0][0];
                        targetY = path[0][1];
                        EndSkillPosture();
                        return true;
                    }
                }
                if ((scenario == 9310 || scenario == 9315) && FindSwitchWithin(false)) return true;
                if (now - actionTick > 1200) {
                    GiveUpGuard("GUARD:TIMEOUT_ABANDON");
                    return true;
                }
            }
            return false;
        }
        case UA_MOVE_TO:
        case UA_GUARD: {
            if (type == 25) {
                if (UNIT_RANDOM(6) != 0) return false;
                for (int32 i = 0; i < kTileDraws; ++i) {
                    const int32 x = UNIT_RANDOM(MAP_W);
                    const int32 y = UNIT_RANDOM(MAP_H);
                    if (CanEnterTile(x, y, false)) {
                        SetPrimaryAction(UA_MOVE_TO, x, y);
                        return true;
                    }
                }
                return false;
            }
            const bool inRange = IsTargetInRange(nullptr, primaryAction, -1, -1);
            targetWasInRange = inRange ? 1 : 0;
            if (!inRange) {
                if (UNIT_RANDOM(3) == 0) {
                    chasing = 0;
                    pathIndex = 0;
                    pathLength = FindPath(targetX, targetY, path, false, true, false, nullptr, nullptr, false);
                    if (pathLength >= 1 && CanEnterTile(path[0][0], path[0][1], true)) {
                        EndSkillPosture();
                        return true;
                    }
                }
                if (IsComputerSide()) {
                    if (scenario % 9310 <= 9 && FindSwitchWithin(true)) return true;
                    if (now - actionTick > 2400 && aiMission != 7 && aiMission != 4) {
                        GiveUpGuard("GUARD-TIMEOUT ABANDON");
                        return true;
                    }
                }
            }
            if (primaryAction == UA_MOVE_TO && suspendedAction != 0) {
                EndSkillPosture();
                return true;
            }
            return false;
        }
        case UA_AVOID: {
            int32 kind = 0;
            if (!primaryTargetSerial || !w.FindBySerial(primaryTargetSerial, &kind, targetX, targetY)) EndSkillPosture();
            const SerialTarget t = CheckPrimaryTarget();
            if (!IsTargetInRange(t.object, primaryAction, targetX, targetY)) {
                EndSkillPosture();
                return true;
            }
            return false;
        }
        default: return false;
    }
}

void Unit::IdleByClass() {
    switch (MoveClass(moveClass)) {
        case MoveClass::F:
            if (UNIT_RANDOM(3) == 0) RunAnimation(1, 3, 1, facing, 1, 1);
            break;
        case MoveClass::L:
            if ((type == 18 || type == 30) && Finished() && UNIT_RANDOM(3) == 0) RunAnimation(1, 3, 0, facing, 1, 1);
            break;
        case MoveClass::S: break;
        default:
            if (Finished()) {
                if (type == 1 || type == 3) break;
                if (type == 17)
                    RunAnimation(1, 3, 1, facing, 1, 1);
                else if (UNIT_RANDOM(3) == 0)
                    RunAnimation(1, 3, 0, facing, 1, 1);
            } else if ((type == 15 || type == 28) && UNIT_RANDOM(3) == 0) {
                RunAnimation(1, 3, 1, facing, 1, 1);
            }
            break;
    }
}
