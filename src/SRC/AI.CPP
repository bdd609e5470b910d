// The computer opponent's state, tunables, set-up and chance rolls; see
// AI.HPP.
#include "AI.HPP"

#include <algorithm>
#include <cstring>

#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

VRH_SAVABLE_CLASS(AI);

// ---------------------------------------------------------------------------
// Side walks

AISideWalk::AISideWalk(int32 side) : side_(side), next_(0), at_(0) {
    UnitLib* lib = Battle().GetUnitLib();
    if (!lib || side < 0 || side >= AI_SIDES) return;
    List& list = lib->SideList(side);
    if (list.Count() == 0 || list.Head() == 0) return;
    at_ = list.Head();
    next_ = list.NodeAt(at_)->value;
}

Unit* AISideWalk::Next() {
    UnitLib* lib = Battle().GetUnitLib();
    while (next_ != 0 && lib) {
        const uint32 current = next_;
        List& list = lib->SideList(side_);
        // The unit after the current one, taken before the current one is
        // handed out. The node it was taken from is asked first: the nodes
        // fill the array's first places, so while that place still holds the
        // unit, in a list that holds a value once, it is the node a search
        // by value finds (handling a unit may have removed nodes and moved
        // others into their places).
        ListNode* node = nullptr;
        if (at_ != 0 && at_ <= uint32(list.Count()) && !list.DuplicatesAllowed())
            if (ListNode* n = list.NodeAt(at_); n->value == current) node = n;
        if (!node) node = list.FindNode(current);
        at_ = node ? node->next : 0;
        next_ = at_ ? list.NodeAt(at_)->value : 0;
        if (Unit* u = AFindObject<Unit>(grip(current))) return u;
    }
    next_ = 0;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Construction and the record's check

AI::AI() : AIRecord{} {
    SetName("AI");
    exTransCheat = 25;
    ex2TransCheat = 20;
    summonCheat = 33;
    skillCheat = 50;
    Aggr = Wits = Caut = Terr = Item = Spel = 99;
    curSide = 2;
    enemy = 4;
}

AI::~AI() = default;

bool AI::RestoreCheck(RestoreAudit& audit) {
    if (!Object::RestoreCheck(audit)) return false;
    if (goalCount < 0 || goalCount > AI_GOALS_MAX) return audit.Fail("AI: goal count %d", int(goalCount));
    if (availableCount < 0 || availableCount > AI_AVAILABLE_MAX)
        return audit.Fail("AI: available count %d", int(availableCount));
    if (hotSpotCount < 0 || hotSpotCount > AI_HOT_SPOTS_MAX)
        return audit.Fail("AI: hot-spot count %d", int(hotSpotCount));
    for (int32 s = 0; s < AI_SIDES; ++s) {
        if (helpCount[s] < 0 || helpCount[s] > AI_HELP_MAX)
            return audit.Fail("AI: help count %d of side %d", int(helpCount[s]), int(s));
        if (unitPrefCount[s] < 0 || unitPrefCount[s] > AI_PREFS_MAX)
            return audit.Fail("AI: preference count %d of side %d", int(unitPrefCount[s]), int(s));
    }
    if (curSide < 0 || curSide >= AI_SIDES || enemy < 0 || enemy >= AI_SIDES)
        return audit.Fail("AI: side %d, enemy %d", int(curSide), int(enemy));
    // The cells it keeps lie on the map (a side without a portal keeps
    // (-1, -1)); the interval is Setup's or 0 before it.
    if (cycleInterval < 0 || cycleInterval > AI_CYCLE_INTERVAL_MAX)
        return audit.Fail("AI: cycle interval %d", int(cycleInterval));
    for (int32 s = 0; s < AI_SIDES; ++s) {
        const AISideState& st = sideState[s];
        if (!(st.portalX == -1 && st.portalY == -1) && !OnMap(st.portalX, st.portalY))
            return audit.Fail("AI: portal cell %d,%d of side %d", int(st.portalX), int(st.portalY), int(s));
    }
    for (int32 i = 0; i < hotSpotCount; ++i)
        if (!OnMap(hotSpots[i].x, hotSpots[i].y))
            return audit.Fail("AI: hot spot %d at %d,%d", int(i), int(hotSpots[i].x), int(hotSpots[i].y));
    for (int32 i = 0; i < availableCount; ++i)
        if (!OnMap(available[i].x, available[i].y))
            return audit.Fail("AI: available entry %d at %d,%d", int(i), int(available[i].x), int(available[i].y));
    // A goal names whose things it means: a side index.
    for (int32 i = 0; i < goalCount; ++i)
        if (goals[i].side < 0 || goals[i].side >= AI_SIDES || goals[i].mission > AIRETREAT)
            return audit.Fail("AI: goal %d (mission %d, side %d)", int(i), int(goals[i].mission), int(goals[i].side));
    return true;
}

// ---------------------------------------------------------------------------
// Tunables

void AI::SetAggr(int32 value) { Aggr = value; }
void AI::SetWits(int32 value) { Wits = value; }
void AI::SetCaut(int32 value) { Caut = value; }
void AI::SetTerr(int32 value) { Terr = value; }
void AI::SetItem(int32 value) { Item = value; }
void AI::SetSpel(int32 value) { Spel = value; }

void AI::SetArg(int32 i, int32 value) {
    int32* const args[4] = {&exTransCheat, &ex2TransCheat, &summonCheat, &skillCheat};
    if (i >= 1 && i <= 4) *args[i - 1] = value;
}

void AI::AddUnitPref(int32 side, int32 unitType, int32 percent) {
    if (side < 0 || side >= AI_SIDES) return;
    int32& count = unitPrefCount[side];
    if (count >= AI_PREFS_MAX || percent == 0) return;
    for (int32 i = 0; i < count; ++i) {
        if (uint8(unitPrefs[side][i].type) == uint8(unitType)) {
            unitPrefs[side][i].percent = percent;
            return;
        }
    }
    unitPrefs[side][count].type = unitType;
    unitPrefs[side][count].percent = percent;
    ++count;
}

// ---------------------------------------------------------------------------
// Rolls

bool AI::RollWits() { return ARandom(100) < Wits; }
bool AI::RollCaut() { return ARandom(100) < Caut; }
bool AI::RollTerr() { return ARandom(100) < Terr; }
bool AI::RollItem() { return ARandom(100) < Item; }
bool AI::RollSpel() { return ARandom(100) < Spel; }

bool AI::RollArg(int32 i) {
    const int32 r = ARandom(100);
    const int32 args[4] = {exTransCheat, ex2TransCheat, summonCheat, skillCheat};
    return i >= 0 && i < 4 && r < args[i];
}

bool AI::StrengthRoll() {
    const int32 cs = curSide >= 0 && curSide < AI_SIDES ? curSide : 2;
    const int32 en = enemy >= 0 && enemy < AI_SIDES ? enemy : 4;
    const int64_t own = std::max<int32>(1, sideState[cs].curFig);
    const int64_t theirs = std::max<int32>(1, sideState[en].curFig);
    const int64_t r = ARandom(100);
    return theirs * r < own * int64_t(Aggr);
}

void AI::ClearMission(Unit* unit) {
    if (!unit) return;
    unit->aiMission = AINONE;
    unit->aiMissionData = 0;
}

void AI::Trace(int, const char*, const char*, ...) {}

// ---------------------------------------------------------------------------
// Set-up

void AI::Setup(int32 side) {
    if (side < 0 || side >= AI_SIDES) return;
    curSide = side;
    enemy = EnemyOf(side);
    if (gGlobals.aiOverride != 0) Aggr = Wits = Caut = Terr = Item = Spel = gGlobals.aiOverride;

    Map* map = Battle().GetMap();
    AISideState& st = sideState[side];
    st.comfMinAc = 4;
    st.absMinAc = 3;
    st.minFig = 3;
    st.manaReserve = 40;
    if (map) {
        st.portalX = map->Portal(side).x;
        st.portalY = map->Portal(side).y;
    }

    // Preferences: the producers' offers when the side has none yet.
    if (unitPrefCount[side] == 0 && map) {
        List& list = map->SideList(side);
        for (uint32 idx = list.Head(); idx != 0;) {
            ListNode* n = list.NodeAt(idx);
            idx = n->next;
            MapSpace* s = AFindObject<MapSpace>(grip(n->value));
            if (!s || s->owner != side || !s->IsProducer()) continue;
            for (int32 slot = 0;; ++slot) {
                const int32 t = s->GetUnitChoice(slot, 0);
                if (t == 0) break;
                if (map->IsUnitTypeAllowed(t, side)) AddUnitPref(side, t, 20);
            }
        }
    }
    if (map && map->SecondDigit()) {
        for (int k = 0; k < 3; ++k) {
            int32 t;
            do t = ARandom(32) + 1;
            while (!map->IsUnitTypeAllowed(t, side));
            AddUnitPref(side, t, 20);
        }
    }
    if (unitPrefCount[side] == 0)
        for (int32 t : {4, 22, 27, 28, 32}) AddUnitPref(side, t, 20);

    // Hot spots: those whose space still stands at its own cell.
    hotSpotCount = 0;
    if (map) {
        const int32 n = std::min<int32>(AI_HOT_SPOTS_MAX, map->HotSpotCount());
        for (int32 i = 0; i < n; ++i) {
            const grip g = map->HotSpot(i);
            MapSpace* s = AFindObject<MapSpace>(g);
            if (!s || map->GetSpace(s->x, s->y) != s) continue;
            AIUnitEntry& e = hotSpots[hotSpotCount++];
            e = AIUnitEntry{};
            e.self = g;
            e.x = s->x;
            e.y = s->y;
        }
    }

    nextCycle[side] = 0;
    helpCount[side] = 0;
    cycleInterval = 160;
    attNow[side] = 0;
    attTime[side] = Now() + AggressionDelay(Aggr);
}

void AI::Cleanup() {}

// ---------------------------------------------------------------------------
// Helpers

int32 AI::Distance(int32 x1, int32 y1, int32 x2, int32 y2) {
    const int32 dx = x1 > x2 ? x1 - x2 : x2 - x1;
    const int32 dy = y1 > y2 ? y1 - y2 : y2 - y1;
    return dx > dy ? dx : dy;
}

uint32 AI::Now() { return Battle().Now(); }

uint32 AI::AggressionDelay(int32 aggr) {
    // The "-AI" option has no upper limit: above 100 the next phase is due
    // at once rather than a negative time (which would wrap round the clock).
    const int64_t d = ((int64_t(100) - aggr) / 5) * 1200;
    return d > 0 ? uint32(std::min<int64_t>(d, INT32_MAX)) : 0;
}

void AI::ClampToMap(int32* x, int32* y) {
    if (*x == -1 && *y == -1) return;
    *x = std::clamp<int32>(*x, 0, MAP_W - 1);
    *y = std::clamp<int32>(*y, 0, MAP_H - 1);
}

bool AI::IsComputerSide(int32 side) { return Battle().SideController(side) == SIDE_COMPUTER; }

int32 AI::Mana(int32 side) {
    World* w = CurrentWorld();
    return w && side >= 0 && side < AI_SIDES ? w->Record().mana[side] : 0;
}

void AI::SetMana(int32 side, int32 mana) {
    World* w = CurrentWorld();
    if (w && side >= 0 && side < AI_SIDES) w->Record().mana[side] = mana;
}

Unit* AI::AvailableUnit(int32 i) const {
    if (i < 0 || i >= availableCount || i >= AI_AVAILABLE_MAX) return nullptr;
    return available[i].unit ? AFindObject<Unit>(available[i].unit) : nullptr;
}

void AI::TakeAvailable(int32 i) {
    if (i >= 0 && i < availableCount && i < AI_AVAILABLE_MAX) available[i].unit = 0;
}

List* AI::StructureList(int32 side) {
    Map* map = Battle().GetMap();
    return map && side >= 0 && side < AI_SIDES ? &map->SideList(side) : nullptr;
}
