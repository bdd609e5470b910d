// The computer opponent's mission pass: the last pass of a side's cycle
// walks every unit of the side and carries its mission one decision on.
// Attackers waiting at their way points strike when the team is assembled
// or the target moves; idle guards step off burning ground and out of
// others' way; fetchers check that the item is still where they go; escorts
// follow their charge; foundation teams clear their foundation; a blocked
// path is broken by attacking what blocks it and calling for help; the
// badly wounded disband or ask for healing.
//
// Each unit gets one decision per pass: a chain of steps (numbered in
// Missions::Run) in which each step ends the unit's turn or names a later
// step. A mission whose unit or structure is gone is dropped, never
// followed.
#include <algorithm>

#include "AI.HPP"
#include "AIPASS.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

using namespace aipass;

namespace {

// What follows a step of a unit's decision.
enum Next { DONE, STEP5, STEP6, STEP7 };

// The object a unit's current target names (a unit or a structure), or none
// for a tile or a target that is gone.
TMovable* CurrentTargetObject(const Unit* u) {
    if (u->currTargetKind == TARGET_UNIT) return UnitBySerial(u->currTargetSerial);
    if (u->currTargetKind == TARGET_SPACE) return SpaceBySerial(u->currTargetSerial);
    return nullptr;
}

class Missions {
public:
    Missions(AI& ai, World& w) : ai_(ai), w_(w), side_(ai.curSide), now_(AI::Now()) {}

    void Run(Unit* u);

private:
    Next StrikeUnit(Unit* u);
    Next StrikeStructure(Unit* u);
    Next TransformUnderWay(Unit* u);
    Next Stuck(Unit* u);
    Next Attacking(Unit* u);
    Next GuardingOnTheWay(Unit* u);
    Next Nymph(Unit* u);
    void IdleGuard(Unit* u);
    // False when the fetcher gave up (its turn is over).
    bool Fetching(Unit* u);
    void Escorting(Unit* u);
    void Foundation(Unit* u);
    void BlockedPath(Unit* u);
    void AttackingItsOwn(Unit* u);

    AI& ai_;
    World& w_;
    const int32 side_;
    const uint32 now_;
};

void Missions::Run(Unit* u) {
    // 1. Wounds: the badly hurt may disband, the others ask for healing.
    if (u->maxHitPoints - u->hitPoints > 4) {
        if (u->hitPoints <= 4 && ARandom(100) < ai_.Wits && !u->uncontrollable && Within(now_, u->lastHitTick, 39)) {
            u->SetPrimaryAction(UA_DISBAND, -1, -1);
            return;
        }
        ai_.HelpHeal(u);
    }
    // 2.
    if (u->uncontrollable) return;

    Next next = STEP5;
    if (u->targetWasInRange) {
        // 3. At its post.
        switch (u->aiMission) {
            case AIATTUNIT: next = StrikeUnit(u); break;
            case AIATTBLDG: next = StrikeStructure(u); break;
            case AIGOTOHOT: AI::ClearMission(u); return;  // the hot spot is reached
            case AITRANSFORM:
            case AIDEFBLDG:
            case AITRANSFOUND: return;
            default:
                AI::ClearMission(u);
                next = STEP6;
                break;
        }
    } else if (u->aiMission == AITRANSFORM) {
        // 4. On its way.
        next = TransformUnderWay(u);
    } else if (u->aiMission == AITRANSFOUND) {
        const MapSpace* q = w_.GetMap().GetSpace(u->targetX, u->targetY);
        if (!q || q->function != SF_GEN_FOUND) {
            AI::ClearMission(u);
            u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());
            return;
        }
    }

    // Every step names a later one, so the chain ends.
    while (next != DONE) {
        switch (next) {
            case STEP5:  // 5. by the current action
                if (u->currentAction == UA_ATTACK)
                    next = Attacking(u);
                else if (u->currentAction == UA_GUARD)
                    next = GuardingOnTheWay(u);
                else
                    next = STEP6;
                break;
            case STEP6:  // 6.
                next = u->type == 18 ? Nymph(u) : STEP7;
                break;
            case STEP7:  // 7. by the current action again
                if (u->currentAction == UA_GUARD)
                    IdleGuard(u);
                else if (u->currentAction == UA_ATTACK)
                    AttackingItsOwn(u);
                next = DONE;
                break;
            default: next = DONE; break;
        }
    }
}

Next Missions::StrikeUnit(Unit* u) {
    if (u->aiMissionData == 0) {
        AI::ClearMission(u);
        return DONE;
    }
    Unit* v = UnitBySerial(u->aiMissionData);
    if (!v || v->hitPoints <= 0 || !Listed(w_.Units(), v)) {
        AI::ClearMission(u);
        return DONE;
    }
    if (u->primaryAction != UA_MOVE_TO) {
        AI::ClearMission(u);
        return STEP6;
    }
    if (v->currentAction == UA_MOVE_TO || Within(now_, v->lastHitTick, 60)) {
        u->SetPrimaryAction(UA_ATTACK, v->TileX(), v->TileY());
        return DONE;
    }
    int32 wx, wy;
    if (ai_.FindWayPoint(u, v->TileX(), v->TileY(), &wx, &wy)) {
        u->SetPrimaryAction(UA_MOVE_TO, wx, wy);
        return DONE;
    }
    // A team not yet assembled waits at its way points.
    if (ai_.IsTeamAssembled(u)) u->SetPrimaryAction(UA_ATTACK, v->TileX(), v->TileY());
    return DONE;
}

Next Missions::StrikeStructure(Unit* u) {
    if (u->aiMissionData == 0) {
        AI::ClearMission(u);
        return DONE;
    }
    const MapSpace* s = SpaceBySerial(u->aiMissionData);
    if (!s || s->hitPoints <= 0) {
        AI::ClearMission(u);
        return DONE;
    }
    if (u->primaryAction != UA_MOVE_TO) {
        AI::ClearMission(u);
        return STEP6;
    }
    if (Within(now_, s->DamageTick(), 200)) {
        u->SetPrimaryAction(UA_ATTACK, s->x, s->y);
        return DONE;
    }
    int32 wx, wy;
    if (ai_.FindWayPoint(u, s->x, s->y, &wx, &wy)) {
        u->SetPrimaryAction(UA_MOVE_TO, wx, wy);
        return DONE;
    }
    if (ai_.IsTeamAssembled(u)) u->SetPrimaryAction(UA_ATTACK, s->x, s->y);
    return DONE;
}

Next Missions::TransformUnderWay(Unit* u) {
    const int32 t = u->aiMissionData;
    if (u->type == 1) {
        if (u->currentAction == UA_GUARD) return Stuck(u);
        if (u->currentAction == UA_ATTACK) return Attacking(u);
        return STEP6;
    }
    if (t != 1) {
        u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());
        AI::ClearMission(u);
        return DONE;
    }
    // Back into an acolyte at the portal.
    if (u->currentAction == UA_ATTACK) return Attacking(u);
    if (u->currentAction != UA_GUARD) return STEP6;
    if (u->adjacentProducer != SF_PORTAL) return Stuck(u);
    if (AI::Mana(side_) <= 39 && ARandom(100) < ai_.ex2TransCheat) AI::SetMana(side_, 40);
    if (u->RequestTransform(1) != 0) {
        AI::ClearMission(u);
        return DONE;
    }
    return Stuck(u);
}

Next Missions::Stuck(Unit* u) {
    if (now_ > u->actionTick && now_ - u->actionTick > 1800) {
        // Too long on the way: it goes to one of the side's own structures.
        if (MapSpace* e = ai_.FindNearestStructure(AnyStructure, side_, u->TileX(), u->TileY())) {
            int32 x, y;
            SpaceCellAt(e, ARandom(int32(e->CellCount())), &x, &y);
            AI::ClearMission(u);
            u->actionTick = now_;
            u->SetPrimaryAction(UA_MOVE_TO, x, y);
            return DONE;
        }
    }
    return STEP5;
}

Next Missions::Attacking(Unit* u) {
    if (u->carriedItem == 1 && ARandom(100) < ai_.Item && !IsAnyOf(u->type, {7, 12, 15, 17, 24, 26, 30})) {
        u->UseItem();  // the berserker brew
        return STEP6;
    }
    Unit* v = u->currTargetKind == TARGET_UNIT ? UnitBySerial(u->currTargetSerial) : nullptr;
    if (u->skillTargets != 1) return STEP6;
    if (u->skillCost <= AI::Mana(side_) && ARandom(100) < ai_.Spel && !(v && v->IsImmuneTo(u) && u->skillRange <= 1) &&
        ai_.MayUseSkill(u, nullptr)) {
        u->SetCurrentAction(UA_SKILL, u->currTarget.x, u->currTarget.y);
        return DONE;
    }
    return STEP6;
}

Next Missions::GuardingOnTheWay(Unit* u) {
    if (u->aiMission == AIGOTOHOT && u->DistanceTo(u->targetX, u->targetY) <= 2) {
        u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());  // close enough: it stays
        return DONE;
    }
    if (u->aiMission == AITRANSFORM && u->adjacentProducer != 0) {
        MapSpace* p = nullptr;
        u->GetAdjacentProducer(&p);
        if (!p)
            u->UpdateTransformAbility();
        else if (OffersType(p, u->aiMissionData, true))
            u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());  // the acolyte pass transforms it here
        if (u->primaryAction == UA_MOVE_TO && u->targetX == u->TileX() && u->targetY == u->TileY()) return DONE;
    }
    // Path check: idle units of the side in the first steps of the way are
    // asked to make room.
    if (ARandom(2) != 0 || !(ARandom(100) < ai_.Wits) || !(ARandom(100) < ai_.Wits)) return STEP6;
    UnitLib& lib = w_.Units();
    u->pathIndex = 0;
    u->pathLength = u->FindPath(u->targetX, u->targetY, u->path, u->chasing != 0, true, false, nullptr, nullptr, true);
    const int32 steps = std::min<int32>(5, u->pathLength);
    for (int32 i = 0; i < steps; ++i) {
        int32 x = -1, y = -1;
        u->PeekPathStep(&x, &y);
        ++u->pathIndex;
        Unit* o = lib.GetUnitAt(x, y);
        if (!o) {
            if (i == 0) break;
            continue;
        }
        if (o->side == u->side && (o->currentAction == UA_GUARD || o->currentAction == UA_NOTHING) && ai_.Wander(o))
            break;
    }
    return STEP6;
}

Next Missions::Nymph(Unit* u) {
    UnitLib& lib = w_.Units();
    for (int32 y = u->TileY() - 2; y <= u->TileY() + 2; ++y)
        for (int32 x = u->TileX() - 2; x <= u->TileX() + 2; ++x) {
            const Unit* o = lib.GetUnitAt(x, y);
            if (!o || o == u || o->primaryAction != UA_FOLLOW_UNIT || o->primaryTargetSerial != u->serialNum) continue;
            if (!(ARandom(100) < ai_.Wits)) continue;
            // A charmed follower: the nymph leads it away and calls escorts.
            const int32 ny = ARandom(40);
            const int32 nx = ARandom(32);
            u->SetPrimaryAction(UA_MOVE_TO, nx, ny);
            u->aiMission = AIRETREAT;
            ai_.AssignAttackers(u->side, UA_MOVE_TO, u->targetX, u->targetY, AIDEFUNIT, u->serialNum,
                                ai_.Caut / 10 + 2, true, false);
            return DONE;
        }
    return STEP7;
}

void Missions::IdleGuard(Unit* u) {
    const int32 ux = u->TileX(), uy = u->TileY();
    const TerrainUnit* effect = w_.View().GetTerrainUnit(ux, uy);
    if (u->terrain == 12 || u->terrain == 3 || (effect && (effect->EffectType() == 1 || effect->EffectType() == 3))) {
        // Off the burning ground.
        int32 x, y;
        if (u->terrain == 12 && u->primaryAction == UA_TRANSFORM) {
            x = ux + ARandom(3) - 1;
            y = uy + ARandom(3) - 1;
        } else {
            x = ux + 2 * ARandom(3) - 2;
            y = uy + 2 * ARandom(3) - 2;
        }
        x = std::clamp(x, 0, MAP_W - 1);
        y = std::clamp(y, 0, MAP_H - 1);
        if (u->targetWasInRange)
            u->SetPrimaryAction(UA_MOVE_TO, x, y);
        else
            u->SetCurrentAction(UA_MOVE_TO, x, y);
        return;
    }
    if (u->primaryAction != UA_MOVE_TO && u->primaryAction != UA_ATTACK) return;
    if (u->aiMission == AIGETITEM) {
        if (!Fetching(u)) return;
    } else if (u->aiMission == AIDEFUNIT) {
        Escorting(u);
        return;
    }
    if (u->IsTargetInRange(CurrentTargetObject(u), 0, u->currTarget.x, u->currTarget.y)) return;
    if (u->aiMission == AITRANSFOUND) {
        Foundation(u);
        return;
    }
    BlockedPath(u);
}

bool Missions::Fetching(Unit* u) {
    ItemMgr& items = w_.Items();
    const int32 tx = u->targetX, ty = u->targetY;
    bool keep = true;
    switch (u->primaryTargetKind) {
        case TARGET_UNIT: {
            const Unit* v = UnitBySerial(u->primaryTargetSerial);
            if (v && v->carriedItem != 0) break;  // the carrier still holds it
            if (u->CanEnterTile(tx, ty, false) && items.GetItem(tx, ty))
                u->SetPrimaryAction(UA_MOVE_TO, tx, ty);  // it was dropped there
            else
                keep = false;
            break;
        }
        case TARGET_SPACE: {
            const MapSpace* q = w_.GetMap().GetSpace(tx, ty);
            if (!q || q->hitPoints <= 0) u->SetPrimaryAction(UA_MOVE_TO, tx, ty);  // the item has dropped there
            break;
        }
        case TARGET_TILE: keep = items.GetItem(tx, ty) != nullptr; break;
        default: break;
    }
    if (keep) return true;
    // Gone: back to where it set out from.
    const int32 rx = u->aiMissionX, ry = u->aiMissionY;
    AI::ClearMission(u);
    u->SetPrimaryAction(UA_MOVE_TO, rx, ry);
    return false;
}

void Missions::Escorting(Unit* u) {
    const Unit* k = UnitBySerial(u->aiMissionData);
    if (!k || k->hitPoints <= 0) {
        AI::ClearMission(u);
        u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());
        return;
    }
    if (Within(now_, k->lastHitTick, 59))
        if (const Unit* a = UnitBySerial(k->lastHitSerial)) {
            u->SetPrimaryAction(UA_MOVE_TO, a->TileX(), a->TileY());
            return;
        }
    if (u->DistanceToTarget(const_cast<Unit*>(k), TARGET_UNIT) <= 2) return;
    u->SetPrimaryAction(UA_MOVE_TO, k->TileX(), k->TileY());
}

void Missions::Foundation(Unit* u) {
    UnitLib& lib = w_.Units();
    Map& map = w_.GetMap();
    MapSpace* q = map.GetSpace(u->targetX, u->targetY);
    if (!q || q->function != SF_GEN_FOUND) {
        AI::ClearMission(u);
        u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());
        return;
    }
    // Enemies on the foundation are driven off; an idle fighter of the side
    // standing on it is sent away.
    Unit* blocker = nullptr;
    bool lastHeld = false;
    for (uint32 i = 0; i < q->CellCount(); ++i) {
        Unit* o = lib.GetUnitAt(q->Cell(i).x, q->Cell(i).y);
        lastHeld = o != nullptr;
        if (!o) continue;
        if (u->IsHostileTo(o)) {
            u->SetCurrentAction(UA_MOVE_TO, o->TileX(), o->TileY());
            return;
        }
        if (o->side == u->side && o->type != 1 && o->currentAction == UA_GUARD) blocker = o;
    }
    if (lastHeld) return;
    if (blocker) {
        if (ARandom(100) < ai_.Wits && blocker->IsBoxedIn()) {
            blocker->SetPrimaryAction(UA_DISBAND, -1, -1);
        } else {
            const int32 bx = blocker->TileX() + 2 * ARandom(3) - 2;
            const int32 by = blocker->TileY() + 2 * ARandom(3) - 2;
            blocker->SetPrimaryAction(UA_MOVE_TO, bx, by);
        }
        AI::ClearMission(blocker);
        return;
    }
    if (lib.GetUnitGripAt(u->targetX, u->targetY)) {
        if (map.GetSpace(u->TileX(), u->TileY()) == q) {
            u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());  // on the foundation already
            return;
        }
        // Its goal is taken: every free cell is given in turn, so the last
        // free one is its goal.
        for (uint32 i = 0; i < q->CellCount(); ++i) {
            const int32 cx = q->Cell(i).x, cy = q->Cell(i).y;
            if (!lib.GetUnitGripAt(cx, cy)) u->SetPrimaryAction(UA_MOVE_TO, cx, cy);
        }
    }
    // Near the foundation: a member of the side beside the acolyte moves on
    // to another cell of it to make room.
    if (u->type == 1 && u->aiMission == AITRANSFOUND && u->DistanceToTarget(q, TARGET_SPACE) <= 2) {
        const int32 n = int32(q->CellCount());
        const int32 i0 = ARandom(n);
        for (int32 a = 0; a < n; ++a) {
            const SpaceCell c = q->Cell(uint32((i0 + a) % n));
            Unit* o = lib.GetUnitAt(c.x, c.y);
            if (!o || o->side != u->side || o->uncontrollable || o->currentAction != UA_GUARD ||
                AI::Distance(c.x, c.y, u->TileX(), u->TileY()) > 1)
                continue;
            const int32 j0 = ARandom(n);
            for (int32 b = 0; b < n; ++b) {
                const SpaceCell d = q->Cell(uint32((j0 + b) % n));
                if ((d.x == o->TileX() && d.y == o->TileY()) || !o->CanEnterTile(d.x, d.y, true)) continue;
                o->SetPrimaryAction(UA_MOVE_TO, d.x, d.y);
                return;
            }
            break;
        }
    }
    BlockedPath(u);
}

void Missions::BlockedPath(Unit* u) {
    UnitLib& lib = w_.Units();
    u->pathIndex = 0;
    u->pathLength = u->FindPath(u->targetX, u->targetY, u->path, u->chasing != 0, false, true, nullptr, nullptr, false);
    if (u->pathLength <= 0) return;
    while (u->pathIndex < u->pathLength && u->pathIndex < UNIT_PATH_STEPS) {
        int32 x = -1, y = -1;
        u->PeekPathStep(&x, &y);
        ++u->pathIndex;
        if (x < 0 || y < 0) return;
        const Unit* o = lib.GetUnitAt(x, y);
        if (!o) {
            // An enemy structure in the way is broken through.
            MapSpace* s = w_.GetMap().GetSpace(x, y);
            if (s && u->IsHostileToStructure(s) && !u->CanEnterTile(x, y, false)) {
                if (u->pathIndex == 1) u->SetCurrentAction(UA_ATTACK, x, y);
                ai_.AssignAttackers(side_, UA_ATTACK, x, y, AINONE, 0, ai_.Caut / 25, true, false);
                return;
            }
            continue;
        }
        if (o->side == side_ || o->currentAction == UA_MOVE_TO) continue;  // it will move on
        // A unit of another side stands in the way.
        u->SetCurrentAction(u->pathIndex == 1 ? UA_ATTACK : UA_MOVE_TO, x, y);
        ai_.AssignAttackers(side_, UA_ATTACK, x, y, AINONE, 0, ai_.Caut / 25, true, false);
        return;
    }
}

void Missions::AttackingItsOwn(Unit* u) {
    TMovable* target = CurrentTargetObject(u);
    const Unit* tu = u->currTargetKind == TARGET_UNIT ? static_cast<Unit*>(target) : nullptr;
    const MapSpace* ts = u->currTargetKind == TARGET_SPACE ? static_cast<MapSpace*>(target) : nullptr;
    if (tu && tu->type == 17 && w_.GetMap().ScenarioNumber() == 9330) {
        // Nobody fights the titan there: run.
        int32 d[2];
        for (int32& v : d) {
            const int32 m = ARandom(5);
            const int32 s = ARandom(2);
            v = s == 1 ? 5 + m : -(5 + m);
        }
        const int32 x = std::clamp(u->TileX() + d[0], 0, MAP_W - 1);
        const int32 y = std::clamp(u->TileY() + d[1], 0, MAP_H - 1);
        u->SetPrimaryAction(UA_MOVE_TO, x, y);
        return;
    }
    // A target that has become its own side's (charmed, converted).
    if (!(tu && tu->side == u->side) && !(ts && ts->owner == u->side)) return;
    if (u->primaryTargetSerial == u->currTargetSerial)
        u->SetPrimaryAction(UA_GUARD, -1, -1);
    else
        u->SetCurrentAction(UA_GUARD, -1, -1);
}

}  // namespace

void AI::ExecuteMissions() {
    World* w = CurrentWorld();
    if (!w || curSide < 0 || curSide >= AI_SIDES) return;
    Missions m(*this, *w);
    AISideWalk walk(curSide);
    while (Unit* u = walk.Next()) m.Run(u);
}

bool AI::Wander(Unit* unit) {
    if (!unit) return false;
    // A cell of the ring round it, from a random side.
    int32 cx = -1, cy = -1;
    bool found = false;
    for (bool first = true; Map::NextRingCell(unit->TileX(), unit->TileY(), 1, &cx, &cy, first); first = false) {
        if (unit->uncontrollable) break;
        if (unit->CanEnterTile(cx, cy, true)) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    const int32 r = ARandom(6);
    if (r <= 2) {
        unit->SetCurrentAction(UA_MOVE_TO, cx, cy);
    } else if (r <= 4) {
        ClearMission(unit);
        const int32 s = unit->side >= 0 && unit->side < AI_SIDES ? unit->side : 1;
        unit->SetPrimaryAction(UA_MOVE_TO, sideState[s].portalX, sideState[s].portalY);
    } else {
        ClearMission(unit);
        unit->SetPrimaryAction(UA_DISBAND, -1, -1);
    }
    return true;
}

bool AI::IsTeamAssembled(Unit* unit) {
    if (!unit) return true;
    const uint8 mission = unit->aiMission;
    const int32 data = unit->aiMissionData;
    AISideWalk walk(unit->side);
    while (Unit* o = walk.Next()) {
        if (o->aiMission != mission || o->aiMissionData != data) continue;
        int32 x, y;
        if (FindWayPoint(o, o->targetX, o->targetY, &x, &y)) return false;
    }
    return true;
}
