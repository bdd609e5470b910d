// The computer opponent's cycle: the scan of a side's units, its quotas, the
// goal list of the cycle and the order of the passes; and the goal list's and
// the available list's operations. See AI.HPP.
#include <algorithm>

#include "AI.HPP"
#include "AIPASS.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MOUSEINT.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

namespace {

using aipass::SpaceBySerial;
using aipass::UnitBySerial;

constexpr int32 TYPE_ACOLYTE = 1;
constexpr int32 TYPE_HEALER_MANA = 6;  // its presence raises the mana reserve
constexpr int32 TYPE_BERSERKER = 7;    // its presence keeps the side aggressive
constexpr int32 TYPE_HARPY = 16;
constexpr int32 ITEM_CAPTIVE = 23;
constexpr uint8 PRODUCER_PORTAL = 8;

AI::StageHook gStageHook = nullptr;

void Stage(const char* stage, int32 side) {
    if (gStageHook) gStageHook(stage, side);
}

}  // namespace

void AI::SetStageHookForTest(StageHook hook) { gStageHook = hook; }

// ---------------------------------------------------------------------------
// The cycle

void AI::Cycle(int32 side) {
    if (side < 0 || side >= AI_SIDES) return;
    const uint32 now = Now();

    // 1. Timing.
    if (now < nextCycle[side]) return;
    if (nextCycle[side] == 0) {
        nextCycle[side] = now + 40;
        return;
    }
    nextCycle[side] = now + uint32(cycleInterval) + uint32(side);

    // 2. Aggression start.
    if (!attNow[side] && now >= attTime[side]) attNow[side] = 1;

    // 3. Resets.
    AISideState& st = sideState[side];
    st.manaReserve = 40;
    availableCount = 0;
    curSide = side;
    enemy = EnemyOf(side);
    for (AISideState& s : sideState) s.curFig = s.acolytes = 0;
    goalCount = 0;

    Map* map = Battle().GetMap();

    // 4. Preparation scan.
    Stage("scan", side);
    MapSpace* foundation = nullptr;  // the foundation remembered last
    int32 teamCount = 0;
    grip teamFirst = 0;
    AISideWalk walk(side);
    while (Unit* u = walk.Next()) {
        const bool controllable = !u->uncontrollable;
        if (u->type == TYPE_ACOLYTE) {
            if (u->aiMission == AITRANSFOUND) {
                MapSpace* f = map ? map->GetSpace(u->targetX, u->targetY) : nullptr;
                if (f == foundation) {
                    ++teamCount;
                } else {
                    teamCount = 1;
                    teamFirst = u->OwnGrip();
                    foundation = f;
                }
            } else if (u->currentAction == UA_GUARD) {
                ++st.acolytes;
            }
        } else {
            if (u->type == TYPE_HEALER_MANA) st.manaReserve = 60;
            if (u->hitPoints <= 5) {
                if (controllable && u->aiMission != AITRANSFORM) {
                    const int32 r = ARandom(100);
                    if (r < Wits && (u->adjacentProducer == PRODUCER_PORTAL || u->aiMission != AIRETREAT)) {
                        u->SetPrimaryAction(UA_MOVE_TO, st.portalX, st.portalY);
                        u->aiMission = AITRANSFORM;
                        u->aiMissionData = 1;
                    }
                }
                continue;
            }
            if (u->primaryAction == UA_ATTACK || u->primaryAction == UA_SKILL) {
                // not a fighter; on to the captive dump
            } else if (!controllable) {
                if (u->type != TYPE_HARPY) continue;
            } else {
                ++st.curFig;
                if (u->type == TYPE_BERSERKER) attNow[side] = 1;
            }
        }
        // 4.3 A harpy carrying a captive drops it where it counts.
        const bool carriesCaptive = u->type == TYPE_HARPY && u->carriedItem == ITEM_CAPTIVE;
        if (carriesCaptive && u->primaryAction != UA_DROP) {
            int32 x = 0, y = 0;
            if (MapSpace* c = FindNearestStructure(SF_CAULDRON, u->side, u->TileX(), u->TileY())) {
                x = c->x;
                y = c->y;
            } else if (!(map && map->FindNearestTerrain(u->TileX(), u->TileY(), &x, &y, 15, 2))) {
                y = ARandom(40);
                x = ARandom(32);
            }
            u->SetPrimaryAction(UA_DROP, x, y);
            ClearMission(u);
        }

        // 4.4 Availability.
        if (!controllable || u->currentAction != UA_GUARD || carriesCaptive) continue;
        bool avail = false;
        switch (u->aiMission) {
        case AINONE:
            avail = !u->asleep;
            break;
        case AIGUARD:
            if (int64_t(u->aiMissionData) < int64_t(now)) ClearMission(u);
            avail = true;
            break;
        case AIGOTOHOT:
        case AIGETITEM:
            avail = true;
            break;
        case AIDEFUNIT:
        case AIDEFBLDG:
            avail = u->currentAction != UA_ATTACK && u->primaryAction != UA_ATTACK;
            break;
        case AIRETREAT:
            ClearMission(u);
            break;
        default:
            break;
        }
        if (avail) AddAvailable(u);
    }

    // 5. The foundation team.
    const bool teamGoal = foundation != nullptr && teamCount <= 3;

    // 6. The enemy's acolytes.
    AISideState& en = sideState[enemy];
    AISideWalk enemies(enemy);
    while (Unit* u = enemies.Next())
        if (u->type == TYPE_ACOLYTE) ++en.acolytes;

    // 7. Quotas.
    Stage("quotas", side);
    st.absMinAc = Wits / 25 + 1;
    if (gGlobals.gameMode == GM_SHOWOFF)
        st.comfMinAc = std::max(st.comfMinAc, st.absMinAc + 2);
    else
        st.comfMinAc = std::max({en.acolytes * 75 / 100, Caut / 25 + 1, st.absMinAc + 2});
    st.maxAc = std::max(st.comfMinAc + 1, (Aggr / 25) * en.acolytes);
    st.minFig = Caut / 7 + 1;

    // 8. The goal list.
    Stage("goals", side);
    if (teamGoal)
        if (Unit* first = AFindObject<Unit>(teamFirst)) AddGoal(AITRANSFOUND, first->aiMissionData, side, 100);

    const int32 r1 = ARandom(100);
    const int32 r2 = ARandom(100);
    if ((r2 < Wits || st.curFig < st.minFig) && unitPrefCount[side] > 0) {
        const int32 n = std::min(unitPrefCount[side], AI_PREFS_MAX);
        int32 chosen = -1, sum = 0;
        for (int32 i = 0; i < n && chosen < 0; ++i) {
            sum += unitPrefs[side][i].percent;
            if (sum >= r1 + 1) chosen = i;
        }
        if (chosen < 0) chosen = ARandom(n);
        AddGoal(AITRANSFORM, uint8(unitPrefs[side][chosen].type), side, 100);
    }

    for (int k = 0; k < 4; ++k) ARandom(100);

    const int32 requests = std::min(helpCount[side], AI_HELP_MAX);
    helpCount[side] = 0;
    for (int32 i = 0; i < requests; ++i) {
        const AIHelpRequest h = helpRequests[side][i];
        if (h.kind == AI_HELP_UNIT) {
            Unit* victim = UnitBySerial(h.victim);
            Unit* attacker = UnitBySerial(h.attacker);
            if (victim && victim->hitPoints < victim->maxHitPoints && IsAnyOf(victim->type, {12, 15, 17}))
                HelpRepair(nullptr, victim);
            if (attacker && attacker->type != 17) AttackUnit(attacker, 10);
        } else if (h.kind == AI_HELP_STRUCTURE) {
            if (MapSpace* s = SpaceBySerial(h.victim)) {
                if (s->hitPoints < s->maxHitPoints / 2) HelpRepair(s, nullptr);
                AddGoal(AIDEFBLDG, s->function, side, 100);
            }
        }
    }

    if (ARandom(100) < Wits) AddGoal(AIMANA, AnyUnitType, side, 100);

    if (attNow[side]) {
        AddGoal(AIATTUNIT, 6, enemy, 100);
        AddGoal(AIATTUNIT, 16, enemy, 100);
        AddGoal(AIATTUNIT, 1, enemy, 100);
        AddGoal(AIATTBLDG, AnyStructure, enemy, 100);
        AddGoal(AIATTUNIT, AnyUnitType, enemy, 100);
    }

    Stage("objectives", side);
    ObjectiveGoals(side);
    Stage("objectives done", side);

    if (ARandom(100) < Caut) AddGoal(AIDEFBLDG, AnyStructure, side, 100);
    if (ARandom(100) < Terr) AddGoal(AIGOTOHOT, AnyUnitType, side, 60);
    if (ARandom(100) < Item) AddGoal(AIGETITEM, AnyItem, side, 40);

    bool summoned = false;
    if (st.acolytes <= st.comfMinAc && ARandom(100) < Wits && ARandom(100) < Wits) {
        AddGoal(AISUMMON, 1, side, 100);
        summoned = true;
    }
    if (!summoned && Mana(side) >= Caut * 4 + 40 && st.acolytes < st.maxAc) AddGoal(AISUMMON, 1, side, 50);

    // 9. The passes.
    Stage("passes", side);
    ExecuteAcolytes();
    MouseInt::Poll();
    if (goalCount > 0) {
        ComputeGoalOdds();
        ProcessGoals(side);
        MouseInt::Poll();
    }
    ExecuteMissions();
    MouseInt::Poll();

    // 10. The end of the aggression phase.
    if (attNow[side]) {
        attNow[side] = 0;
        attTime[side] = Now() + AggressionDelay(Aggr);
    }
    Stage("end", side);
}

// ---------------------------------------------------------------------------
// The goal list

void AI::AddGoal(uint8 mission, int32 target, int32 side, int32 percent) {
    if (goalCount < 0) goalCount = 0;
    if (goalCount >= AI_GOALS_MAX) return;
    if (mission == AISUMMON)
        for (int32 i = 0; i < goalCount; ++i)
            if (goals[i].mission == AISUMMON) return;
    AIGoal& g = goals[goalCount++];
    g = AIGoal{};
    g.mission = mission;
    g.target = target;
    g.percent = std::clamp<int32>(percent, 0, 100);
    g.side = side;
    g.odds = 0;
}

void AI::ComputeGoalOdds() {
    const int32 n = std::clamp<int32>(goalCount, 0, AI_GOALS_MAX);
    if (n == 0) return;
    int32 sum = 0;
    for (int32 i = 0; i < n; ++i) sum += goals[i].percent;
    int32 odds = 0;
    for (int32 i = 0; i < n; ++i) {
        // A list of goals without chance has no sum to divide by: every goal
        // gets odds 0 but the last.
        if (sum > 0) odds += goals[i].percent * 100 / sum;
        goals[i].odds = odds;
    }
    goals[n - 1].odds = 100;
}

int32 AI::PickGoal(Unit* unit) {
    const int32 r = ARandom(100);
    const int32 n = std::clamp<int32>(goalCount, 0, AI_GOALS_MAX);
    for (int32 i = 0; i < n; ++i) {
        if (unit && unit->type != TYPE_ACOLYTE && goals[i].mission == AITRANSFORM) continue;
        if (goals[i].odds > r) return i;
    }
    return -1;
}

void AI::RemoveGoal(int32 index) {
    const int32 n = std::clamp<int32>(goalCount, 0, AI_GOALS_MAX);
    if (index < 0 || index >= n) return;
    for (int32 i = index; i + 1 < n; ++i) goals[i] = goals[i + 1];
    goalCount = n - 1;
}

AIGoal* AI::FindSpecificGoal(uint8 mission) {
    const int32 n = std::clamp<int32>(goalCount, 0, AI_GOALS_MAX);
    for (int32 i = 0; i < n; ++i) {
        const AIGoal& g = goals[i];
        if (g.mission != mission) continue;
        if ((mission == AIATTUNIT || mission == AIDEFUNIT) && g.target != AnyUnitType) return &goals[i];
        if ((mission == AIATTBLDG || mission == AIDEFBLDG) && g.target != AnyStructure) return &goals[i];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The available list

void AI::AddAvailable(Unit* unit) {
    if (!unit) return;
    if (availableCount < 0) availableCount = 0;
    if (availableCount >= AI_AVAILABLE_MAX) {
        Trace(__LINE__, __FILE__, "available list full");
        return;
    }
    AIUnitEntry& e = available[availableCount++];
    e = AIUnitEntry{};
    e.self = unit->OwnGrip();
    e.unit = unit->OwnGrip();
    e.type = unit->type;
    e.x = unit->TileX();
    e.y = unit->TileY();
    e.distance = 0;
    e.item = unit->carriedItem;
}

void AI::DropAvailable(Unit* unit) {
    if (!unit) return;
    const grip g = unit->OwnGrip();
    const int32 n = std::clamp<int32>(availableCount, 0, AI_AVAILABLE_MAX);
    for (int32 i = 0; i < n; ++i) {
        if (available[i].unit == g) {
            available[i].unit = 0;
            return;
        }
    }
}
