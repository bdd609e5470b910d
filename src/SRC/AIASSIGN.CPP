// The computer opponent's assignment of units and choice of places: who is
// sent against a target and by which way, who joins a unit's mission, where
// a unit goes to become another type, and the searches for structures, way
// points and hot spots. See AI.HPP.
#include <algorithm>

#include "AI.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "WORLDSCN.HPP"

namespace {

constexpr int32 TYPE_ACOLYTE = 1;
constexpr int32 TYPE_BERSERKER = 7;
constexpr int32 TYPE_HARPY = 16;
constexpr int32 ITEM_CAPTIVE = 23;

bool CarriesCaptive(const Unit* u) { return u->type == TYPE_HARPY && u->carriedItem == ITEM_CAPTIVE; }

// Cell k of a space; a space without cells gives its anchor cell.
void SpaceCell(const MapSpace* s, int32 k, int32* x, int32* y) {
    if (k >= 0 && uint32(k) < s->CellCount() && k < SPACE_CELLS_MAX) {
        *x = s->Cell(uint32(k)).x;
        *y = s->Cell(uint32(k)).y;
    } else {
        *x = s->x;
        *y = s->y;
    }
}

// A random cell of a space: one draw ARandom(number of cells), made also
// for a space without cells (which gives its anchor cell).
void RandomCell(const MapSpace* s, int32* x, int32* y) {
    const int32 k = ARandom(int32(std::min<uint32>(s->CellCount(), SPACE_CELLS_MAX)));
    SpaceCell(s, k, x, y);
}

// An order of the opponent: its tile kept on the map.
void Order(Unit* u, uint8 action, int32 x, int32 y) {
    AI::ClampToMap(&x, &y);
    u->SetPrimaryAction(action, x, y);
}

void SetMission(Unit* u, uint8 mission, int32 data) {
    u->aiMission = mission;
    u->aiMissionData = data;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sorting

bool AI::CompareUnitDistance(const AIUnitEntry& a, const AIUnitEntry& b) { return a.distance < b.distance; }

void AI::SortAvailable() {
    const int32 n = std::clamp<int32>(availableCount, 0, AI_AVAILABLE_MAX);
    // Ties keep their list order, on every machine alike.
    std::stable_sort(available, available + n, CompareUnitDistance);
}

// ---------------------------------------------------------------------------
// Assigning attackers

bool AI::AssignAttackers(int32 side, uint8 action, int32 x, int32 y, uint8 mission, int32 data, int32 wanted,
                         bool fewerAllowed, bool sneaking) {
    if (side < 0 || side >= AI_SIDES) return false;
    const AISideState& st = sideState[side];
    // 1. Too weak to attack outside the aggression phase.
    if (action == UA_ATTACK && st.curFig < st.minFig && !attNow[side]) return false;

    // 2. and 3. How grudgingly acolytes are spent.
    bool wary = false;
    if (mission == AIDEFBLDG) {
        if (st.acolytes > st.comfMinAc) {
            for (int k = 0; k < 3 && !wary; ++k)
                if (ARandom(100) < Wits) wary = true;
        } else {
            wary = true;
        }
    }
    UnitLib* lib = Battle().GetUnitLib();
    Map* map = Battle().GetMap();
    Unit* t = lib ? lib->GetUnitAt(x, y) : nullptr;
    if (action == UA_GUARD) wary = true;
    if (action == UA_ATTACK) {
        if (!t) {
            MapSpace* s = map ? map->GetSpace(x, y) : nullptr;
            if (!s || s->hitPoints > s->maxHitPoints / 4) wary = true;
        } else if (CarriesCaptive(t) && StrengthRoll() && ARandom(100) >= Wits) {
            // a harpy with a captive: wary keeps its value
        } else if (t->hitPoints <= 3) {
            if (StrengthRoll()) {
                if (ARandom(100) < Wits) wary = true;
            } else {
                wary = true;
            }
        } else {
            wary = true;
        }
    }

    // 4. Eligibility.
    const AISideState& cur = sideState[curSide >= 0 && curSide < AI_SIDES ? curSide : side];
    auto waryPart = [&]() {
        if (!wary) return true;
        return cur.acolytes >= cur.absMinAc && StrengthRoll() && StrengthRoll() && ARandom(100) >= Wits &&
               ARandom(100) >= Wits;
    };
    auto freeAcolyte = [](const Unit* u) { return u->aiMission != AITRANSFORM && u->aiMission != AITRANSFOUND; };
    const int32 n = std::clamp<int32>(availableCount, 0, AI_AVAILABLE_MAX);
    int32 eligible = 0;
    for (int32 i = 0; i < n; ++i) {
        AIUnitEntry& e = available[i];
        e.distance = AI_FAR;
        Unit* u = AvailableUnit(i);
        if (!u) continue;
        bool ok;
        if (mission == AITRANSFOUND)
            ok = u->type == TYPE_ACOLYTE && freeAcolyte(u) && waryPart() && ARandom(10) == 0;
        else if (u->type == TYPE_BERSERKER)
            ok = action == UA_ATTACK && t != nullptr;
        else if (CarriesCaptive(u))
            ok = action == UA_DROP;
        else if (u->type == TYPE_ACOLYTE)
            ok = waryPart() && freeAcolyte(u) && ARandom(10) == 0;
        else
            ok = true;
        if (!ok) continue;
        e.distance = Distance(x, y, e.x, e.y);
        ++eligible;
        if (u->type == TYPE_BERSERKER) {
            if (t->type == TYPE_ACOLYTE || t->hitPoints <= 7) {
                e.distance += 40;
            } else {
                // It goes alone and straight.
                e.distance = 1;
                sneaking = false;
                wanted = 1;
            }
        }
    }

    // 5.
    if (wanted > eligible) {
        if (!fewerAllowed) return false;
        wanted = eligible;
    }
    // 6.
    if (n > 1) SortAvailable();
    // 7.
    int32 m = std::min(eligible, wanted);
    if (m <= 0) return true;

    // 8. Sneakers by way of a hot spot, the others straight.
    struct Sneaker {
        int32 entry, wx, wy;
    };
    Sneaker sneakers[AI_AVAILABLE_MAX];
    int32 direct[AI_AVAILABLE_MAX];
    int32 sneakerCount = 0, directCount = 0;
    for (int32 i = 0; i < n && m > 0; ++i) {
        if (available[i].distance == AI_FAR) continue;
        --m;
        Unit* u = AvailableUnit(i);
        if (!u) continue;
        int32 wx = 0, wy = 0;
        if (sneaking && u->type != TYPE_BERSERKER && FindWayPoint(u, x, y, &wx, &wy))
            sneakers[sneakerCount++] = Sneaker{i, wx, wy};
        else
            direct[directCount++] = i;
    }
    // 9.
    for (int32 k = 0; k < sneakerCount; ++k) {
        Unit* u = AvailableUnit(sneakers[k].entry);
        if (!u) continue;
        Order(u, UA_MOVE_TO, sneakers[k].wx, sneakers[k].wy);
        SetMission(u, mission, data);
        TakeAvailable(sneakers[k].entry);
    }
    // 10. A sneaking attack waits for enough direct attackers.
    if (sneaking && !fewerAllowed && directCount < wanted) return true;
    // 11.
    for (int32 k = 0; k < directCount; ++k) {
        Unit* u = AvailableUnit(direct[k]);
        if (!u) continue;
        if (ARandom(100) < Wits && ARandom(100) < Wits && lib &&
            lib->CountUnitsNear(u->TileX(), u->TileY(), u->side, 2) > 1 && u->DistanceTo(x, y) > 1) {
            // In a crowd: only a unit that finds a way out is sent.
            u->pathIndex = 0;
            u->pathLength = u->FindPath(x, y, u->path, u->chasing != 0, true, false, nullptr, nullptr, false);
            if (u->pathLength <= 0) continue;
        }
        Order(u, action, x, y);
        SetMission(u, mission, data);
        TakeAvailable(direct[k]);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Helpers joining a unit's mission

void AI::FindHelpers(Unit* unit, uint8 action, int32 x, int32 y, int32 wanted, int32 type) {
    const int32 n = std::clamp<int32>(availableCount, 0, AI_AVAILABLE_MAX);
    if (!unit || n == 0) return;
    for (int32 i = 0; i < n; ++i) {
        AIUnitEntry& e = available[i];
        e.distance = Distance(unit->TileX(), unit->TileY(), e.x, e.y);
        if (e.type == TYPE_ACOLYTE && type != TYPE_ACOLYTE && ARandom(100) >= Wits && StrengthRoll())
            e.distance += 40;
    }
    if (n > 1) SortAvailable();
    if (wanted <= 0) return;
    int32 reserve = unit->side >= 0 && unit->side < AI_SIDES ? sideState[unit->side].absMinAc : 0;
    int32 chosen[AI_AVAILABLE_MAX];
    int32 count = 0;
    for (int32 i = 0; i < n && count < wanted; ++i) {
        Unit* u = AvailableUnit(i);
        if (!u) continue;
        if (type == AnyUnitType) {
            if (u->type == TYPE_ACOLYTE) continue;
        } else {
            if (available[i].type != type) continue;
            if (u->type == TYPE_ACOLYTE && reserve > 0) {
                --reserve;  // the nearest idle acolytes stay back
                continue;
            }
        }
        if (!u->uncontrollable && u->targetWasInRange && u->currentAction == UA_GUARD) chosen[count++] = i;
    }
    for (int32 k = 0; k < count; ++k) {
        Unit* u = AvailableUnit(chosen[k]);
        if (!u) continue;
        Order(u, action, x, y);
        SetMission(u, unit->aiMission, unit->aiMissionData);
        available[chosen[k]].unit = 0;
        available[chosen[k]].self = 0;
    }
}

void AI::FindHelpersIfAvailable(Unit* unit, uint8 action, int32 x, int32 y, int32 wanted, int32 type) {
    FindHelpers(unit, action, x, y, wanted, type);
}

// ---------------------------------------------------------------------------
// Transformation

void AI::Transform(Unit* unit, int32 type) {
    if (!unit) return;
    const int32 f0 = HomeSpaceFunc(type, false);
    const int32 f1 = HomeSpaceFunc(type, true);
    const int32 ux = unit->TileX(), uy = unit->TileY();

    // 1. The building where the type is made, else a neutral randomizer.
    MapSpace* s = FindNearestStructure(f0, unit->side, ux, uy);
    if (!s && type != TYPE_ACOLYTE) {
        s = FindNearestStructure(f1, unit->side, ux, uy);
        if (!s) s = FindNearestStructure(SF_RANDOMIZER, 1, ux, uy);
    }

    // 2. Off to the building; a crowded one has a defender make room.
    if (s) {
        int32 cx, cy;
        RandomCell(s, &cx, &cy);
        Order(unit, UA_MOVE_TO, cx, cy);
        SetMission(unit, AITRANSFORM, type);
        DropAvailable(unit);
        if (unit->type == TYPE_ACOLYTE && curSide >= 0 && curSide < AI_SIDES) --sideState[curSide].acolytes;
        if (s->IsEnclosed() || s->CountDefenders() > 2) {
            Map* map = Battle().GetMap();
            if (map && map->HotSpotCount() > 0) {
                Unit* d = s->FindDefender();
                const AIUnitEntry* h = PickHotSpot(s->x, s->y);
                if (d && h) {
                    s->RemoveDefender(d);
                    Order(d, UA_MOVE_TO, h->x, h->y);
                    SetMission(d, AIGOTOHOT, 0);
                }
            }
        }
        return;
    }

    // 3. No building: acolytes raise one on a neutral foundation.
    if (unit->type == TYPE_ACOLYTE) {
        if (MapSpace* f = FindNearestStructure(SF_GEN_FOUND, 1, ux, uy)) {
            int32 cx, cy;
            RandomCell(f, &cx, &cy);
            Order(unit, UA_MOVE_TO, cx, cy);
            unit->aiMission = AITRANSFOUND;
            unit->aiMissionData = ARandom(2) == 0 ? f1 : f0;
            DropAvailable(unit);
            if (availableCount > 0) FindHelpers(unit, UA_MOVE_TO, cx, cy, 3, TYPE_ACOLYTE);
            return;
        }
    }

    // 4. Otherwise an enemy building is cleared away: it leaves a
    // foundation behind.
    MapSpace* e = FindNearestStructure(AnyStructure, EnemyOf(unit->side), ux, uy);
    if (!e) return;
    int32 cx, cy;
    RandomCell(e, &cx, &cy);
    ClearMission(unit);
    Order(unit, UA_ATTACK, cx, cy);
    DropAvailable(unit);
    if (ARandom(100) < Caut && availableCount > 0) FindHelpers(unit, UA_ATTACK, cx, cy, Caut / 25 + 1, AnyUnitType);
}

// ---------------------------------------------------------------------------
// Searches

MapSpace* AI::FindNearestStructure(int32 function, int32 side, int32 x, int32 y) {
    List* list = StructureList(side);
    if (!list) return nullptr;
    MapSpace* best = nullptr;
    int32 bestDistance = 0;
    for (uint32 idx = list->Head(); idx != 0;) {
        ListNode* node = list->NodeAt(idx);
        idx = node->next;
        MapSpace* s = AFindObject<MapSpace>(grip(node->value));
        if (!s) continue;
        if (function == AnyStructure ? s->hitPoints <= 0 : s->function != function) continue;
        const int32 d = Distance(x, y, s->x, s->y);
        if (!best) {
            best = s;
            bestDistance = d;
        } else if (d < bestDistance && ARandom(100) < Wits) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

bool AI::FindWayPoint(Unit* unit, int32 x, int32 y, int32* outX, int32* outY) {
    if (!unit) return false;
    const int32 ux = unit->TileX(), uy = unit->TileY();
    const int32 d = Distance(ux, uy, x, y);
    const int32 n = std::clamp<int32>(hotSpotCount, 0, AI_HOT_SPOTS_MAX);
    int32 best = -1, bestA = 0;
    for (int32 i = 0; i < n; ++i) {
        const AIUnitEntry& p = hotSpots[i];
        // A hot spot the unit cannot stand on (a home that still stands, for
        // one who walks) is never reached: it is no way point.
        if (!unit->CanEnterTile(p.x, p.y, false)) continue;
        const int32 a = Distance(ux, uy, p.x, p.y);
        const int32 b = Distance(p.x, p.y, x, y);
        if (a < d && b + 5 < d && a + b <= d + 5 && (best < 0 || a < bestA)) {
            best = i;
            bestA = a;
        }
    }
    if (best < 0) return false;
    if (outX) *outX = hotSpots[best].x;
    if (outY) *outY = hotSpots[best].y;
    return true;
}

const AIUnitEntry* AI::PickHotSpot(int32 x, int32 y) {
    const int32 r = ARandom(100);
    const int32 n = std::clamp<int32>(hotSpotCount, 0, AI_HOT_SPOTS_MAX);
    if (n == 0) return nullptr;
    const int32 start = ARandom(n);
    UnitLib* lib = Battle().GetUnitLib();
    for (int32 j = 0; j < n; ++j) {
        const AIUnitEntry& h = hotSpots[(start + j) % n];
        if (Distance(h.x, h.y, x, y) <= 4) continue;
        if (r >= Caut) return &h;
        const int32 c = lib ? lib->CountUnitsNear(h.x, h.y, curSide, 3) : 0;
        if (c >= 1 && c <= Caut / 33) return &h;
    }
    return nullptr;
}

MapSpace* AI::RandomStructure(int32 side) {
    List* list = StructureList(side);
    const int32 n = list ? list->Count() : 0;
    const int32 k = ARandom(n);
    // A side without structures has none to give (the draw is made all the
    // same).
    if (n == 0) return nullptr;
    int32 i = 0;
    for (uint32 idx = list->Head(); idx != 0; ++i) {
        ListNode* node = list->NodeAt(idx);
        if (i == k) return AFindObject<MapSpace>(grip(node->value));
        idx = node->next;
    }
    return nullptr;
}

int32 AI::SpareUnitCount(int32 side) const {
    const int32 reserve = side >= 0 && side < AI_SIDES ? sideState[side].absMinAc : 0;
    return std::max(0, availableCount - reserve);
}

int32 AI::FuncIndex(int32 function) {
    if (function >= 1 && function <= 5) return function;
    if (function == SF_PORTAL) return 8;
    if (function == SF_CAULDRON) return 9;
    if (function == SF_GEN_FOUND) return 0;
    return -1;
}
