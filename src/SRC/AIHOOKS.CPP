// The computer opponent's hooks: what units and structures tell it between
// two cycles of a side (hits, skills, abandoned missions), the help requests
// they file, and the help the next cycle sends. See AI.HPP.
#include <algorithm>

#include "AI.HPP"
#include "AIPASS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

namespace {

using aipass::SpaceBySerial;
using aipass::UnitBySerial;

constexpr int32 TYPE_ACOLYTE = 1;
constexpr int32 TYPE_HARPY = 16;
constexpr int32 TYPE_GIANT = 17;  // the 2 x 2 creature: nobody is sent against it
constexpr int32 ITEM_BOAR_BURGER = 2;
constexpr int32 ITEM_HEALING_SALVE = 8;
constexpr int32 ITEM_MASON_MIX = 21;

bool IsHealer(int32 type) { return type == 4 || type == 20; }

// The eight directions, clockwise from the upper left.
constexpr int32 kDirections[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

bool ValidSide(int32 side) { return side >= 0 && side < AI_SIDES; }

}  // namespace

void AI::MissionAbandoned(Unit*, const char* reason, int32) {
    Trace(__LINE__, __FILE__, "mission abandoned: %s", reason ? reason : "");
}

bool AI::MayUseSkill(Unit* unit, Unit* target) {
    if (!unit) return false;
    if (IsHealer(unit->type)) {
        const int32 reserve = ValidSide(unit->side) ? sideState[unit->side].manaReserve : 0;
        if (Mana(unit->side) < reserve && !(ARandom(100) < Spel)) return false;
        if (target && target->hitPoints > 15) return ARandom(100) < Spel;
        return true;
    }
    if (unit->type == 30) return unit->hitPoints <= 15;
    if (unit->type == TYPE_HARPY) {
        if (unit->carriedItem != 0) return false;
        UnitLib* lib = Battle().GetUnitLib();
        if (!lib) return true;
        for (const auto& d : kDirections) {
            Unit* w = lib->GetUnitAt(unit->TileX() + d[0], unit->TileY() + d[1]);
            if (!w || w == unit || w->side == unit->side) continue;
            const bool targetsMe = w->currTargetKind == TARGET_UNIT && w->currTargetSerial == unit->serialNum;
            const bool myTarget = unit->currTargetKind == TARGET_UNIT && unit->currTargetSerial == w->serialNum;
            if (targetsMe && !myTarget) return false;
        }
        return true;
    }
    return true;
}

bool AI::ShouldUseItem(int32 item, Unit* unit) {
    if (!unit) return false;
    if (unit->primaryAction == UA_BERSERK || IsAnyOf(unit->type, {12, 15, 17, 30})) return false;
    if (!(ARandom(100) < Item)) return false;
    if (item == ITEM_BOAR_BURGER) return true;
    if (item == ITEM_HEALING_SALVE) return !IsAnyOf(unit->type, {7, 24, 26});
    return false;
}

void AI::UnitDamaged(Unit* unit, int32) {
    if (!unit || !IsComputerSide(unit->side) || unit->hitPoints > 9) return;
    if (ShouldUseItem(unit->carriedItem, unit)) unit->UseItem();
    if (unit->hitPoints <= 9 && ARandom(100) < Spel && IsHealer(unit->type) && unit->skillCost <= Mana(unit->side) &&
        unit->currentAction != UA_SKILL)
        unit->SetCurrentAction(UA_SKILL, unit->TileX(), unit->TileY());
}

void AI::UnitAttacked(Unit* unit, Unit* attacker) {
    if (!unit || !IsComputerSide(unit->side)) return;
    // 1. The next cycle of the side hears of it.
    AddHelpRequest(unit->side, AI_HELP_UNIT, unit->serialNum, 2, attacker ? attacker->serialNum : 0);
    // 2.
    if (unit->currentAction == UA_SKILL || unit->currentAction == UA_TRANSFORM || unit->hitPoints <= 0 ||
        unit->uncontrollable)
        return;
    if (!attacker) return;
    const int32 portalX = ValidSide(unit->side) ? sideState[unit->side].portalX : -1;
    const int32 portalY = ValidSide(unit->side) ? sideState[unit->side].portalY : -1;

    // 3. A wounded unit may use its item.
    if (unit->hitPoints <= 9 && ShouldUseItem(unit->carriedItem, unit) && ARandom(100) < Spel &&
        ARandom(100) < Spel && ARandom(100) < Spel) {
        unit->UseItem();
        return;
    }
    // 4. On its way to a neutral structure it keeps going.
    if (unit->currentAction == UA_MOVE_TO && unit->primaryAction == UA_ATTACK &&
        unit->primaryTargetKind == TARGET_SPACE) {
        if (MapSpace* s = SpaceBySerial(unit->primaryTargetSerial); s && s->owner == 1) return;
    }
    // 5. Losing the exchange: disband or retreat.
    if (IsAnyOf(unit->currentAction, {UA_MOVE_TO, UA_ATTACK, UA_GUARD}) && unit->hitPoints <= 7 &&
        ARandom(100) < Wits && ARandom(100) < Wits && ARandom(4) == 1) {
        const int32 mine = std::max(1, unit->attack - attacker->defence);
        const int32 theirs = std::max(1, attacker->attack - unit->defence);
        if (uint32(attacker->hitPoints) / uint32(mine) > uint32(unit->hitPoints) / uint32(theirs)) {
            if (unit->hitPoints <= 2 && ARandom(100) < Wits && ARandom(100) < Wits) {
                unit->SetPrimaryAction(UA_DISBAND, -1, -1);
                return;
            }
            if (unit->aiMission != AIRETREAT && Distance(unit->TileX(), unit->TileY(), portalX, portalY) > 3) {
                unit->chasing = 1;
                unit->SetPrimaryAction(UA_MOVE_TO, portalX, portalY);
                unit->aiMission = AIRETREAT;
                unit->aiMissionData = 0;
                return;
            }
        }
    }
    // 6. A healer heals itself.
    if (unit->maxHitPoints - unit->hitPoints > 5 && ARandom(100) < Spel && ARandom(3) != 0 && IsHealer(unit->type) &&
        unit->skillCost <= Mana(unit->side)) {
        unit->SetCurrentAction(UA_SKILL, unit->TileX(), unit->TileY());
        return;
    }
    // 7.
    if (attacker->type == TYPE_GIANT || unit->aiMission == AIRETREAT ||
        (IsHealer(unit->type) && unit->currentAction == UA_SKILL))
        return;
    // 8. Already fighting a unit: perhaps turn on the weaker attacker.
    const int32 r = ARandom(100);
    if (unit->currentAction == UA_ATTACK && unit->currTargetKind == TARGET_UNIT) {
        Unit* v = UnitBySerial(unit->currTargetSerial);
        if (r < Wits && v && v != attacker && unit->attack + v->hitPoints > attacker->hitPoints)
            unit->SetCurrentAction(UA_ATTACK, attacker->TileX(), attacker->TileY());
        return;
    }
    if (unit->primaryTargetSerial == attacker->serialNum) return;
    // 9. Only an attacker nearer than the unit's own target.
    if (unit->primaryTargetKind == TARGET_UNIT &&
        !(unit->DistanceTo(attacker->TileX(), attacker->TileY()) < unit->DistanceTo(unit->targetX, unit->targetY)))
        return;
    // 10.
    if (unit->type == TYPE_ACOLYTE && unit->currentAction == UA_MOVE_TO) return;
    // 11. Strike back.
    if (StrengthRoll() && StrengthRoll() && StrengthRoll()) {
        ClearMission(unit);
        unit->SetPrimaryAction(UA_ATTACK, attacker->TileX(), attacker->TileY());
    }
}

void AI::StructureAttacked(MapSpace* space, Unit* attacker) {
    if (!space) return;
    int32 help = -1;
    if (ValidSide(space->owner) && IsComputerSide(space->owner)) {
        help = space->owner;
    } else if (space->owner == 0 || space->owner == 1) {
        // A structure a human player must take is defended by the computer
        // side opposing that player.
        if (World* w = CurrentWorld()) {
            for (const WinCondition& c : w->Record().wins) {
                if (c.kind != WIN_STRUCT || IsComputerSide(c.winner) || c.target != space->owner) continue;
                if (c.function != space->function && c.function != AnyStructure) continue;
                help = EnemyOf(c.winner);
            }
        }
    }
    // A structure hurt by no unit files a request without an attacker.
    if (help >= 0) AddHelpRequest(help, AI_HELP_STRUCTURE, space->Serial(), 2, attacker ? attacker->serialNum : 0);
}

void AI::AddHelpRequest(int32 side, int32 kind, int32 victimSerial, int32 b, int32 attackerSerial) {
    if (!ValidSide(side)) return;
    int32& n = helpCount[side];
    if (n < 0) n = 0;
    if (n >= AI_HELP_MAX) {
        Trace(__LINE__, __FILE__, "help list of side %d full", int(side));
        return;
    }
    for (int32 i = 0; i < n; ++i)
        if (helpRequests[side][i].victim == victimSerial && helpRequests[side][i].attacker == attackerSerial) return;
    AIHelpRequest& h = helpRequests[side][n++];
    h = AIHelpRequest{};
    h.kind = uint8(kind);
    h.victim = victimSerial;
    h.b = uint8(b);
    h.attacker = attackerSerial;
}

void AI::HelpHeal(Unit* unit) {
    if (!unit || unit->primaryAction == UA_BERSERK) return;
    const int32 item = unit->carriedItem;
    if (unit->hitPoints < unit->maxHitPoints / 2 &&
        IsAnyOf(item, {ITEM_BOAR_BURGER, ITEM_HEALING_SALVE, ITEM_MASON_MIX}) && !unit->RefusesItem(item)) {
        unit->UseItem();
        return;
    }
    if (IsHealer(unit->type) && !unit->uncontrollable && Mana(unit->side) >= unit->skillCost)
        unit->SetCurrentAction(UA_SKILL, unit->TileX(), unit->TileY());
}

void AI::HelpRepair(MapSpace*, Unit* unit) {
    if (!unit) return;
    if (unit->type == 12 || unit->type == 17 || (unit->type == 15 && unit->carriedItem == ITEM_MASON_MIX))
        unit->UseItem();
}

void AI::AttackUnit(Unit* attacker, int32 range) {
    if (!attacker) return;
    const int32 n = std::clamp<int32>(availableCount, 0, AI_AVAILABLE_MAX);
    if (n == 0) return;
    int32 k = 1 + ARandom(4);
    for (int32 i = 0; i < n; ++i)
        available[i].distance = Distance(attacker->TileX(), attacker->TileY(), available[i].x, available[i].y);
    if (n > 1) SortAvailable();
    bool taken[AI_AVAILABLE_MAX] = {};
    for (int32 i = 0; i < n && k > 0 && available[i].distance < range; ++i) {
        if (!available[i].unit) continue;
        taken[i] = true;
        Unit* u = AFindObject<Unit>(available[i].unit);
        if (u && !u->uncontrollable && u->targetWasInRange && u->currentAction == UA_GUARD) {
            ClearMission(u);
            u->SetPrimaryAction(UA_ATTACK, attacker->TileX(), attacker->TileY());
            --k;
        }
    }
    // The entries looked at leave the list, the others move up.
    int32 kept = 0;
    for (int32 i = 0; i < n; ++i)
        if (!taken[i]) available[kept++] = available[i];
    availableCount = kept;
}
