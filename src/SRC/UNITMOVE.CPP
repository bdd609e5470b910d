// Unit movement: which tiles a unit may stand on, what the terrain under it
// does to its values and health, the preference grid handed to the path
// finder, the MOVE TO step that walks the path tile by tile (centre, border,
// next centre), and placing a unit on a tile with the grip map, terrain
// hazards, the fog and the mini-map kept up to date.
#include "UNIT.HPP"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "AI.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "PATHER.HPP"
#include "UNITGRP.HPP"
#include "UNITHOST.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"
#include "os_linux.hpp"

namespace {

// Pixel steps of a move by speed 0..6 (a berserk unit's extra step reads the
// last entry).
int32 MoveStep(int32 speed) {
    static constexpr int32 kSteps[7] = {0, 2, 2, 3, 3, 3, 4};
    return kSteps[std::clamp(speed, 0, 6)];
}
int32 MoveDelay(int32 speed) {
    static constexpr int32 kDelays[7] = {0, 4, 3, 3, 2, 1, 1};
    return kDelays[std::clamp(speed, 0, 6)];
}

// The border pixel of a tile toward a facing.
constexpr int32 kEdgeX[8] = {9, 19, 19, 19, 9, 0, 0, 0};
constexpr int32 kEdgeY[8] = {37, 37, 18, 0, 0, 0, 18, 37};

// The last path request of all units (one entry).
struct PathCache {
    uint32 tick;
    grip unit;
    int32 serial, x, y, gx, gy;
    uint8 a, b, c, d;
    int32 steps;
    int8 path[UNIT_PATH_STEPS][2];
    bool valid;
};
PathCache gPathCache;

// The terrain part of the last grids: for a unit's speeds on the kinds 0..83
// (and whether it walks) and the map's kinds, each kind's value and each
// cell's by its kind alone. The speeds and the kinds are compared whole on
// every request, so an entry is right whatever changed since (a restore,
// another map, another unit).
struct GroundGrid {
    int32 speeds[84];
    bool walker;
    uint8 kinds[MAP_CELLS];
    int8 table[256];  // no unit moves on a kind above 83
    int8 values[MAP_CELLS];
    bool valid;
};
GroundGrid gGroundGrids[4];
uint32 gNextGroundGrid;

// Which of the sixteen cells from grips[0] and numbers[0] on hold a grip or
// a structure number (bit j: cell j).
uint32 OccupiedCells(const grip* grips, const int16* numbers) {
    static_assert(sizeof(grip) == 4);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto at = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    // Eight cells: all ones where a cell holds neither, in 16-bit lanes.
    auto empty8 = [&](const grip* g, const int16* n) {
        const __m128i noGrip = _mm_packs_epi32(_mm_cmpeq_epi32(at(g), zero), _mm_cmpeq_epi32(at(g + 4), zero));
        return _mm_and_si128(noGrip, _mm_cmpeq_epi16(at(n), zero));
    };
    const __m128i empty = _mm_packs_epi16(empty8(grips, numbers), empty8(grips + 8, numbers + 8));
    return ~uint32(_mm_movemask_epi8(empty)) & 0xffff;
#else
    uint32 m = 0;
    for (int32 j = 0; j < 16; ++j) m |= uint32(grips[j] != 0 || numbers[j] != 0) << j;
    return m;
#endif
}

// The entry of the terrain part for the speeds and the kinds (made in the
// oldest entry's place when none holds it).
const GroundGrid& GroundFor(const int32 (&speeds)[84], bool walker, const uint8 (&kinds)[MAP_CELLS]) {
    for (const GroundGrid& g : gGroundGrids)
        if (g.valid && g.walker == walker && std::memcmp(g.speeds, speeds, sizeof speeds) == 0 &&
            std::memcmp(g.kinds, kinds, sizeof kinds) == 0)
            return g;
    GroundGrid& g = gGroundGrids[gNextGroundGrid++ % 4];
    std::memcpy(g.speeds, speeds, sizeof speeds);
    g.walker = walker;
    std::memcpy(g.kinds, kinds, sizeof kinds);
    std::fill(std::begin(g.table), std::end(g.table), int8(0));
    for (int32 k = 0; k <= 83; ++k) g.table[k] = int8(std::clamp(speeds[k], 0, 127));
    if (walker) g.table[49] = 0;  // a walker keeps off kind 49 but at its goal
    for (int32 i = 0; i < MAP_CELLS; ++i) g.values[i] = g.table[kinds[i]];
    g.valid = true;
    return g;
}

bool IsFlyer(const Unit& u) { return MoveClass(u.moveClass) == MoveClass::F; }
bool IsWalker(const Unit& u) { return MoveClass(u.moveClass) == MoveClass::W; }

MapSpace* LiveSpaceAt(int32 x, int32 y) {
    Map* map = Battle().GetMap();
    MapSpace* s = map && OnMap(x, y) ? map->GetSpace(x, y) : nullptr;
    return s && s->hitPoints > 0 ? s : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Where a unit may stand

namespace {

// The base speed of a unit whose type record is t, and the kinds its item
// lets it cross at that speed (-1: none).
int32 BaseSpeed(const Unit& u, const UnitGroup* t) { return u.type == 1 ? t->Speed() : u.baseSpeed; }
void ItemKinds(const Unit& u, int32* k1, int32* k2) {
    switch (u.carriedItem) {
        case 3: *k1 = 7, *k2 = 14; return;
        case 6: *k1 = 15, *k2 = 16; return;
        case 14: *k1 = 1, *k2 = 4; return;
        case 17: *k1 = 5, *k2 = 9; return;
        default: *k1 = *k2 = -1; return;
    }
}

// The speed on kind k (0 to 83) of a unit whose type record is t.
int32 SpeedOnKind(const Unit& u, const UnitGroup* t, int32 k) {
    // A unit whose type the library does not hold goes anywhere, slowly.
    if (!t) return 1;
    int32 k1, k2;
    ItemKinds(u, &k1, &k2);
    if (k == k1 || k == k2) return BaseSpeed(u, t);
    return t->SpeedOn(k);
}

// SpeedOnKind for every kind 0 to 83.
void SpeedsOnKinds(const Unit& u, const UnitGroup* t, int32 (&speeds)[84]) {
    if (!t) {
        std::fill(std::begin(speeds), std::end(speeds), 1);
        return;
    }
    static_assert(sizeof speeds == sizeof t->SpeedsOn());
    std::memcpy(speeds, t->SpeedsOn(), sizeof speeds);
    int32 k1, k2;
    ItemKinds(u, &k1, &k2);
    if (k1 >= 0) speeds[k1] = speeds[k2] = BaseSpeed(u, t);
}

}  // namespace

int32 Unit::GetTerrainSpeed(int32 k) {
    if (k < 0 || k > 83) return 0;
    return SpeedOnKind(*this, TypeRecord(), k);
}

bool Unit::CanStandOn(int32 x, int32 y, bool countUnits) {
    Map* map = Battle().GetMap();
    if (!OnMap(x, y) || !map) return false;
    if (GetTerrainSpeed(map->GetTerrainType(x, y)) <= 0) return false;
    UnitLib* lib = Battle().GetUnitLib();
    if (countUnits && lib) {
        Unit* u = lib->GetUnitAt(x, y);
        if (u && u != this) {
            if (type == 17) {
                if (IsFlyer(*u) || u->type == 17 || u->type == 33) return false;
            } else if (u->type == 17) {
                return false;
            } else if (u->TileX() == x && u->TileY() == y) {
                return false;
            } else {
                lib->SetUnitGripAt(x, y, 0);  // a stale cell
            }
        }
    }
    if (LiveSpaceAt(x, y) && !IsFlyer(*this) && type != 10) return false;
    if (type == 31 && side == 1 && terrain == 57) return false;
    return true;
}

bool Unit::CanEnterTile(int32 x, int32 y, bool countUnits) {
    if (!CanStandOn(x, y, countUnits)) return false;
    if (type == 17)
        return CanStandOn(x - 1, y, countUnits) && CanStandOn(x, y - 1, countUnits) &&
               CanStandOn(x - 1, y - 1, countUnits);
    return true;
}

bool Unit::IsBoxedIn() {
    for (int32 f = 0; f < 8; ++f) {
        int32 dx = 0, dy = 0;
        FacingOffset(f, &dx, &dy);
        if (CanStandOn(tileX_ + dx, tileY_ + dy, true)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Terrain values

void Unit::SetTerrain(int32 k) {
    UnitLib* lib = Battle().GetUnitLib();
    UnitGroup* r = TypeRecord();
    bool copyBase = false;
    if (currentAction == UA_TRANSFORM) {
        if (!fAD && lib) r = lib->GetType(19);
        copyBase = true;
    } else if (type == 1 && lib) {
        r = lib->GetType(posture == 2 ? 19 : 1);
        copyBase = true;
    }
    if (!r) return;
    if (copyBase) {
        baseAttack = r->Attack();
        baseAttackRange = r->AttackRange();
        baseDefence = r->Defence();
        baseSpeed = r->Speed();
    }
    if (!IsWalker(*this) && k != 12 && k != 58) {
        attack = r->Attack();
        defence = r->Defence();
        attackRange = r->AttackRange();
        currMove = r->Speed();
    } else {
        terrain = uint8(k);
        UpdateMoveEffect();
        attack = r->AttackOn(k);
        defence = r->DefenceOn(k);
        attackRange = r->AttackRangeOn(k);
        currMove = r->SpeedOn(k);
        if (currMove <= 0) currMove = r->Speed();
        if (k == 12)
            if (MapSpace* s = LiveSpaceAt(tileX_, tileY_); s && s->owner != side) {
                attack = r->Attack();
                defence = r->Defence();
                attackRange = r->AttackRange();
                currMove = r->Speed();
            }
    }
    if (carriedItem && ItemUseClass(carriedItem) == 1) UseItem();
    if (primaryAction == UA_BERSERK) {
        attack += std::max(1, attack / 2);
        currMove += 1;
        if (attackRange > 0) attackRange = 1;
    }
}

// ---------------------------------------------------------------------------
// Paths

int32 Unit::PathLength(const int8 (*buffer)[2]) {
    int32 n = 0;
    while (n < UNIT_PATH_STEPS && buffer[n][0] != -1) ++n;
    return n;
}

void Unit::PeekPathStep(int32* x, int32* y) {
    if (pathLength > 0 && pathIndex >= 0 && pathIndex < UNIT_PATH_STEPS) {
        *x = path[pathIndex][0];
        *y = path[pathIndex][1];
    }
}

void Unit::PushPathStep(int8 (*buffer)[2], int32 x, int32 y, bool atFront) {
    if (atFront) {
        std::memmove(&buffer[1], &buffer[0], sizeof(int8) * 2 * (UNIT_PATH_STEPS - 1));
        buffer[0][0] = int8(x);
        buffer[0][1] = int8(y);
    } else if (pathIndex >= 0 && pathIndex < UNIT_PATH_STEPS) {
        buffer[pathIndex][0] = int8(x);
        buffer[pathIndex][1] = int8(y);
    }
    pathLength = std::min(pathLength + 1, UNIT_PATH_STEPS);
}

void Unit::ResetPathCache() {
    if (!IsComputerSide()) return;
    if (targetX != resetTargetX || targetY != resetTargetY) {
        lastStructureX = lastStructureY = 999;
        resetTargetX = targetX;
        resetTargetY = targetY;
    }
}

bool Unit::PathGrid(int32 gx, int32 gy, bool a, bool b, bool c, bool d, int8* grid) {
    WorldServices& w = Battle();
    UnitLib* lib = w.GetUnitLib();
    Map* map = w.GetMap();
    if (!lib || !map) return false;
    const UnitGroup* own = TypeRecord();
    const int32 ownBase = own ? own->Speed() : 0;
    const bool computer = IsComputerSide();
    const bool walker = IsWalker(*this);
    // The terrain of every cell and the unit's speed on every kind, looked
    // up once for the whole grid; the value of a cell that holds neither a
    // unit nor a structure and is not the goal is its kind's in ground.
    uint8 kinds[MAP_CELLS];
    map->GetTerrainTypes(kinds);
    int32 speedOf[84];
    SpeedsOnKinds(*this, own, speedOf);
    const GroundGrid& terrainPart = GroundFor(speedOf, walker, kinds);
    const int8* ground = terrainPart.table;
    // Each structure is looked up once, not once a cell it covers.
    MapSpace* spaces[MAP_SPACES_MAX];
    bool seen[MAP_SPACES_MAX] = {};
    const int16* spaceNumbers = map->SpaceNumbers();
    auto liveSpaceAt = [&](int32 i, int32 n) -> MapSpace* {
        if (n <= 0 || n >= MAP_SPACES_MAX) return n > 0 ? LiveSpaceAt(i % MAP_W, i / MAP_W) : nullptr;
        if (!seen[n]) {
            MapSpace* sp = map->SpaceAt(n);
            spaces[n] = sp && sp->hitPoints > 0 ? sp : nullptr;
            seen[n] = true;
        }
        return spaces[n];
    };
    const bool overStructures = IsFlyer(*this) || type == 10;
    const grip* unitGrips = lib->UnitGrips();
    const grip self = OwnGrip();
    const int32 goal = OnMap(gx, gy) ? gy * MAP_W + gx : -1;
    // What the rules of a unit cell read of the unit asking, read once (the
    // grid's stores might otherwise have it read again for every cell).
    const UnitHostility hostile(*this, w, lib);
    const int32 ownAttack = attack, ownDefence = defence, ownHitPoints = hitPoints;
    // A cell's value, for a cell that holds a unit or a structure or is the
    // goal. Made part of the pass over the cells: in a crowd it is asked for
    // hundreds of cells a request, and a call's cost came near its work.
    // Whether the unit may pass through u, a live unit other than itself.
    auto passes = [&](Unit* u) __attribute__((always_inline)) {
        if (!hostile.Toward(u)) return d || (b && u->currentAction == UA_MOVE_TO);
        if (c) return true;
        if (!computer) return false;
        const int32 mine = u->hitPoints / std::max(1, ownAttack - u->defence);
        const int32 theirs = ownHitPoints / std::max(1, u->attack - ownDefence);
        return mine <= theirs;
    };
    auto cellValue = [&](int32 i, grip ug, int32 n) __attribute__((always_inline)) -> int8 {
        int32 v = 0;
        MapSpace* s = liveSpaceAt(i, n);
        auto structureValue = [&] {
            if (overStructures) return ownBase;
            return c && s->owner == 1 && s->function == 0 ? 1 : 0;
        };
        Unit* u = ug && ug != self ? CellUnit(ug) : nullptr;
        if (u && u != this) {
            v = passes(u) ? (s ? structureValue() : 1) : 0;
        } else if (s) {
            v = structureValue();
        } else {
            const int32 k = kinds[i];
            if (i != goal) return ground[k];
            v = k <= 83 ? speedOf[k] : 0;
            if (computer && k == 12)
                if (MapSpace* under = map->GetSpace(gx, gy); under && IsHostileToStructure(under)) v = 0;
        }
        return int8(std::clamp(v, 0, 127));
    };
    // The terrain's values first, then those of the cells that hold a grip or
    // a structure number, found sixteen at a time (the rules give any other
    // cell but the goal its terrain's value). The values go to a grid of
    // this function's own, copied out at the end: a store through the
    // caller's pointer might change anything, and had every unit's fields
    // read again after it.
    int8 values[MAP_CELLS];
    std::memcpy(values, terrainPart.values, sizeof values);
    static_assert(MAP_CELLS % 16 == 0);
    for (int32 i = 0; i < MAP_CELLS; i += 16)
        for (uint32 m = OccupiedCells(unitGrips + i, spaceNumbers + i); m; m &= m - 1) {
            const int32 k = i + std::countr_zero(m);
            const grip g = unitGrips[k];
            const int32 n = spaceNumbers[k];
            if (n > 0) {
                values[k] = cellValue(k, g, n);
            } else if (g && g != self) {
                // A unit's cell without a structure (a stale grip's keeps
                // its terrain's value).
                if (Unit* u = CellUnit(g); u && u != this) values[k] = passes(u) ? 1 : 0;
            }
        }
    if (goal >= 0) values[goal] = a ? 0 : cellValue(goal, unitGrips[goal], spaceNumbers[goal]);
    if (OnMap(tileX_, tileY_)) values[tileY_ * MAP_W + tileX_] = int8(std::clamp(GetTerrainSpeed(terrain), 1, 127));
    std::memcpy(grid, values, sizeof values);
    return true;
}

int32 Unit::FindPath(int32 gx, int32 gy, int8 (*buffer)[2], bool a, bool b, bool c, int32* outX, int32* outY,
                     bool d) {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    int8 local[UNIT_PATH_STEPS][2];
    int8 (*out)[2] = buffer ? buffer : local;
    for (int32 i = 0; i < UNIT_PATH_STEPS; ++i) out[i][0] = out[i][1] = -1;
    auto finish = [&](int32 steps) {
        if (outX) *outX = steps > 0 ? out[steps - 1][0] : gx;
        if (outY) *outY = steps > 0 ? out[steps - 1][1] : gy;
        return steps;
    };

    PathCache& pc = gPathCache;
    if (pc.valid && pc.tick == now && pc.unit == OwnGrip() && pc.serial == serialNum && pc.x == tileX_ &&
        pc.y == tileY_ && pc.gx == gx && pc.gy == gy && pc.a == a && pc.b == b && pc.c == c && pc.d == d) {
        std::memcpy(out, pc.path, sizeof(pc.path));
        return finish(pc.steps);
    }
    auto remember = [&](int32 steps) {
        pc = PathCache{now, OwnGrip(), serialNum, tileX_, tileY_, gx, gy, a, b, c, d, steps, {}, true};
        std::memcpy(pc.path, out, sizeof(pc.path));
        return finish(steps);
    };

    UnitLib* lib = w.GetUnitLib();
    Map* map = w.GetMap();
    World* world = CurrentWorld();
    if (!lib || !map || !world) return finish(0);
    const bool centred = pixelX_ == 9 && pixelY_ == 18;

    if (type == 17) {
        const int32 sx = tileX_ + (gx > tileX_) - (gx < tileX_);
        const int32 sy = tileY_ + (gy > tileY_) - (gy < tileY_);
        int32 steps = 0;
        if ((sx != tileX_ || sy != tileY_) && CanEnterTile(sx, sy, false)) {
            out[0][0] = int8(sx);
            out[0][1] = int8(sy);
            pathGoalX = sx;
            pathGoalY = sy;
            steps = 1;
        }
        return remember(steps);
    }

    if (std::max(std::abs(gx - tileX_), std::abs(gy - tileY_)) == 1) {
        Unit* u = lib->GetUnitAt(gx, gy);
        const bool through = !u || u == this ||
                             (u->side == side && ((b && u->currentAction == UA_MOVE_TO) || (b && d)));
        int32 steps = 0;
        if (CanEnterTile(gx, gy, false) && through) {
            out[0][0] = int8(gx);
            out[0][1] = int8(gy);
            steps = 1;
        } else if (!centred) {
            out[0][0] = int8(tileX_);
            out[0][1] = int8(tileY_);
            steps = 1;
        }
        return remember(steps);
    }

    int8 grid[MAP_CELLS];
    PathGrid(gx, gy, a, b, c, d, grid);

    // The path finder writes up to its maximum of steps and an end byte.
    auto search = [&](const int8* g, int8 (*into)[2]) {
        uint8 raw[2 * UNIT_PATH_STEPS + 1];
        std::memset(raw, PATH_END, sizeof(raw));
        if (!OnMap(tileX_, tileY_) || !OnMap(gx, gy)) return 0;
        Pather& pather = world->GetPather();
        const int32 n = std::min(pather.FindPath(g, tileX_, tileY_, gx, gy, raw), UNIT_PATH_STEPS);
        for (int32 i = 0; i < UNIT_PATH_STEPS; ++i) into[i][0] = into[i][1] = -1;
        int32 written = 0;
        for (; written < n && raw[2 * written] != PATH_END; ++written) {
            into[written][0] = int8(raw[2 * written]);
            into[written][1] = int8(raw[2 * written + 1]);
        }
        return written;
    };
    int32 steps = search(grid, out);
    if (steps == 0 && !centred) {
        out[0][0] = int8(tileX_);
        out[0][1] = int8(tileY_);
        steps = 1;
    }
    if (b && !d && steps > 0 && !CanEnterTile(out[0][0], out[0][1], false) && UNIT_RANDOM(3) != 0) {
        int8 second[UNIT_PATH_STEPS][2];
        const int32 n = FindPath(gx, gy, second, a, false, false, nullptr, nullptr, false);
        if (2 * n < 3 * steps) {
            std::memcpy(out, second, sizeof(second));
            steps = n;
        }
    }
    return remember(steps);
}

// ---------------------------------------------------------------------------
// The MOVE TO step

void Unit::StartMoving() {
    actionStarted = 1;
    fAD = 0;
    UpdateMoveEffect();
    pathIndex = 0;
    pathGoalX = currTarget.x;
    pathGoalY = currTarget.y;
    pathLength = FindPath(currTarget.x, currTarget.y, path, chasing != 0, true, false, nullptr, nullptr, false);
    if (type == 1 && pathLength > 0) {
        if (posture == 1 || posture == 2) {
            EndSkillPosture();
            return;
        }
        if (attack == 0) SetTilePos(tileX_, tileY_, 9, 18);
    }
    nextMoveTick_ = Battle().Now();
}

void Unit::AdvancePath() {
    if (pathIndex >= UNIT_PATH_STEPS) {
        pathLength = FindPath(currTarget.x, currTarget.y, path, chasing != 0, true, false, nullptr, nullptr, false);
        pathIndex = 0;
    }
    const int32 x = path[pathIndex][0], y = path[pathIndex][1];
    if (x == -1 || pathIndex >= pathLength || !CanEnterTile(x, y, true)) {
        pathIndex = UNIT_PATH_STEPS;
        return;
    }
    ++pathIndex;
    stepX = x;
    stepY = y;
    stepPixelX = currTarget.pixelX;
    stepPixelY = currTarget.pixelY;
}

void Unit::WalkTo(int32 x, int32 y, int32 px, int32 py) {
    StartMove(x, y, px, py, MoveStep(currMove), MoveStep(currMove), MoveDelay(currMove));
}

void Unit::CycleMove() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (!actionStarted) {
        StartMoving();
        return;
    }
    if (!moving_ && tileX_ == currTarget.x && tileY_ == currTarget.y && pixelX_ == currTarget.pixelX &&
        pixelY_ == currTarget.pixelY) {
        FinishStep();
        return;
    }
    if (now < nextMoveTick_) return;
    if (moving_ && stepX != -1) {
        if (Finished()) RunAnimation(2, 0, 1, facing, 1, 1);
        return;
    }
    if (stepX == -1) {
        ChooseNextStep();
        return;
    }
    if (centring) {
        stepX = -1;
        pathIndex = UNIT_PATH_STEPS;
        return;
    }
    CrossIntoStep();
}

void Unit::ChooseNextStep() {
    WorldServices& w = Battle();
    const uint32 now = w.Now();
    if (posture == 1) posture = 0;
    if (type == 2 && typeTimer && now >= typeTimer) {
        FinishStep();
        return;
    }
    if (type == 3 && UNIT_RANDOM(5) == 0) {
        ItemMgr* items = w.GetItemMgr();
        int32 ix = 0, iy = 0;
        if (items && !items->GetItem(currTarget.x, currTarget.y) && FindNearbyItem(&ix, &iy)) {
            FinishStep();
            return;
        }
    }
    bool chaseRule = pathIndex >= 4 && pathIndex < UNIT_PATH_STEPS;
    const SerialTarget primary = GetPrimaryTarget();
    if (currTargetKind == TARGET_UNIT) {
        if (primaryAction != UA_AVOID && UNIT_RANDOM(2) != 0) {
            int32 kind = 0;
            if (Unit* t = static_cast<Unit*>(w.DerefSerial(primaryTargetSerial, &kind)); t && kind == SERIAL_UNIT)
                if (t->TileX() != targetX || t->TileY() != targetY) {
                    targetX = t->TileX();
                    targetY = t->TileY();
                }
        }
        if (IsTargetInRange(primary.object, primaryAction, targetX, targetY)) {
            FinishStep();
            return;
        }
        if (suspendedAction) {
            int32 kind = 0;
            Unit* t = static_cast<Unit*>(w.DerefSerial(primaryTargetSerial, &kind));
            if (t && kind == SERIAL_UNIT && t->attackRange + 1 < t->DistanceTo(suspendedX, suspendedY)) {
                const uint8 code = suspendedAction;
                const int32 sx = suspendedX, sy = suspendedY;
                suspendedAction = UA_NOTHING;
                suspendedTargetKind = 0;
                suspendedTargetSerial = 0;
                SetPrimaryAction(code, sx, sy);
                return;
            }
        }
        if (pathLength - pathIndex <= 4 && pathIndex < UNIT_PATH_STEPS) {
            pathIndex = UNIT_PATH_STEPS;
            currTarget.x = targetX;
            currTarget.y = targetY;
            chaseRule = true;
        }
    } else if (currTargetKind == TARGET_SPACE && primaryAction == UA_GUARD && attackerSerial) {
        int32 kind = 0;
        if (Unit* t = static_cast<Unit*>(w.DerefSerial(attackerSerial, &kind));
            t && kind == SERIAL_UNIT && t->currentAction == UA_MOVE_TO) {
            currTarget.x = t->TileX();
            currTarget.y = t->TileY();
            pathIndex = UNIT_PATH_STEPS;
        }
    }
    if (IsTargetInRange(primary.object, primaryAction, targetX, targetY)) {
        FinishStep();
        return;
    }
    if (chaseRule) {
        if (UNIT_RANDOM(15) == 0) {
            pathIndex = UNIT_PATH_STEPS;
            currTarget.x = targetX;
            currTarget.y = targetY;
        }
        // A computer unit gives up a chase that has lasted too long.
        if (currTargetKind == TARGET_UNIT && IsComputerSide() && now - actionTick > 1200)
            if (AI* ai = w.GetAI(); ai && ai->RollWits() && ai->RollWits()) {
                SetPrimaryAction(UA_MOVE_TO, tileX_, tileY_);
                aiMission = 0;
                aiMissionData = 0;
                ai->MissionAbandoned(this, "MOVE:CHASE_ABANDON", 1);
                return;
            }
    }
    const bool first = pathIndex == 0;
    AdvancePath();
    if (first && !moveEffect) UpdateMoveEffect();
    if (pathIndex >= UNIT_PATH_STEPS || stepX == -1) {
        stepX = stepY = -1;
        FinishStep();
        return;
    }
    int32 f;
    if (stepX == tileX_ && stepY == tileY_)
        f = FacingFromDelta((9 > pixelX_) - (9 < pixelX_), (18 > pixelY_) - (18 < pixelY_));
    else
        f = FacingFromDelta((stepX > tileX_) - (stepX < tileX_), (stepY > tileY_) - (stepY < tileY_));
    prevFacing = uint8(facing);
    facing = f;
    RunAnimation(2, 0, 1, facing, 1, 1);
    if (stepX == tileX_ && stepY == tileY_) {
        WalkTo(tileX_, tileY_, 9, 18);
        centring = 1;
    } else {
        edgePixelX = kEdgeX[f];
        edgePixelY = kEdgeY[f];
        WalkTo(tileX_, tileY_, edgePixelX, edgePixelY);
        centring = 0;
    }
    TickMove();
    if (!moving_ && !centring) CrossIntoStep();
}

void Unit::CrossIntoStep() {
    Map* map = Battle().GetMap();
    if (stepX == tileX_ && stepY == tileY_) {
        stepX = -1;
        ChooseNextStep();
        return;
    }
    if (!CanEnterTile(stepX, stepY, true)) {
        if (inMineshaft && terrain == 83) {
            FinishStep();
            return;
        }
        facing = (facing + 4) % 8;
        RunAnimation(2, 0, 1, facing, 1, 1);
        WalkTo(tileX_, tileY_, 9, 18);
        centring = 1;
        return;
    }
    if (map && map->GetTerrainType(stepX, stepY) == 57) {
        FinishStep();
        moving_ = 0;
        SetCurrentAction(UA_BLOW_BACK, -1, -1);
        return;
    }
    if (facing & 1) SetTilePos(stepX, stepY, pixelX_ == 19 ? 0 : 19, pixelY_ == 0 ? 37 : 0);
    WalkTo(stepX, stepY, 9, 18);
    centring = 0;
    stepX = -1;
}

// ---------------------------------------------------------------------------
// Placing

void Unit::SetTilePos(int32 x, int32 y, int32 pixelX, int32 pixelY) {
    WorldServices& w = Battle();
    if (!OnMap(x, y)) {
        x = 15;
        y = 19;
    }
    UnitLib* lib = w.GetUnitLib();
    Map* map = w.GetMap();
    WorldMap* mini = w.GetWorldMap();
    const grip me = OwnGrip();
    int32 cells[4][2];
    const bool wasOnMap = OnMap(tileX_, tileY_);
    if (lib && wasOnMap) {
        const int32 n = Footprint(tileX_, tileY_, cells);
        for (int32 i = 0; i < n; ++i) {
            if (!OnMap(cells[i][0], cells[i][1])) continue;
            if (lib->GetUnitGripAt(cells[i][0], cells[i][1]) == me) lib->SetUnitGripAt(cells[i][0], cells[i][1], 0);
            if (mini) mini->DrawCell(cells[i][0], cells[i][1], true, false);
        }
    }
    if (map && wasOnMap && map->GetTerrainType(tileX_, tileY_) == 56 && (tileX_ != x || tileY_ != y)) {
        if (MapSpace* s = map->GetSpace(tileX_, tileY_)) s->SwapCluster(true);
        w.ChangeTerrain(tileX_, tileY_, -1);
    }
    VRH_Ani::SetTilePos(x, y, pixelX, pixelY);
    if (attachedEffect)
        if (VRH_Ani* e = AFindObject<VRH_Ani>(attachedEffect)) e->SetTilePos(x, y, pixelX, pixelY);
    if (lib) {
        const int32 n = Footprint(x, y, cells);
        for (int32 i = 0; i < n; ++i) {
            const int32 cx = cells[i][0], cy = cells[i][1];
            if (!OnMap(cx, cy)) continue;
            const grip there = lib->GetUnitGripAt(cx, cy);
            if (type == 17) {
                if (Unit* u = there && there != me ? lib->GetUnitAt(cx, cy) : nullptr) u->Perish(this);
                lib->SetUnitGripAt(cx, cy, me);
            } else if (!there) {
                lib->SetUnitGripAt(cx, cy, me);
            }
            if (mini) mini->DrawCell(cx, cy, true, false);
        }
    }
    const int32 kind = map ? map->GetTerrainType(x, y) : terrain;
    if (kind != terrain) {
        SetTerrain(kind);
        if (Selected()) w.RefreshStatBars(this);
    }
    UpdateTransformAbility();
    damageTick = 0;
    const bool walker = IsWalker(*this);
    const uint32 now = w.Now();
    switch (kind) {
        case 1:
            if (walker) TakeDamage(nullptr, 34, x, y, 2, 0);
            break;
        case 2:
            if (!IsFlyer(*this)) Die(nullptr, 34);
            break;
        case 6:
            if (walker) {
                if (ViewPort* v = w.GetViewPort()) v->NewTerrainUnit(1, x, y);
                w.LaunchSound(7204, x, y, false, 100);
            }
            break;
        case 12:
            if (MapSpace* s = LiveSpaceAt(x, y); s && s->owner != side) damageTick = now;
            break;
        case 15:
            if (walker && carriedItem != 6) Die(nullptr, 34);
            break;
        case 49:
            if (walker) Die(nullptr, 34);
            break;
        case 55:
            if (walker) {
                w.NewAni(RES_ANIM, 396, 1, layer_ + 2, true, false, 4, x, y, false, 9, 18);
                if (MapSpace* s = map ? map->GetSpace(x, y) : nullptr) s->SwapCluster(true);
            }
            break;
        case 56:
            if (walker) {
                w.ChangeTerrain(x, y, -1);
                if (MapSpace* s = map ? map->GetSpace(x, y) : nullptr) s->SwapCluster(true);
            }
            break;
        case 58:
            damageTick = now;
            break;
        case 83:
            if (!IsFlyer(*this) && !inMineshaft) Die(nullptr, 34);
            break;
        default:
            break;
    }
    if (side == w.PlayerSide())
        if (ViewPort* v = w.GetViewPort()) {
            const int32 r = std::max(attackRange, IsFlyer(*this) ? 3 : 2);
            v->Defog(std::max(0, x - r), std::max(0, y - r), std::min(MAP_W - 1, x + r), std::min(MAP_H - 1, y + r));
        }
    if (moveEffect)
        if (VRH_Ani* e = AFindObject<VRH_Ani>(moveEffect)) e->SetTilePos(x, y, pixelX, pixelY);
    if (selectionMarker)
        if (VRH_Ani* m = AFindObject<VRH_Ani>(selectionMarker)) m->SetTilePos(x, y, pixelX, pixelY);
    FollowedBySelection();
}

void Unit::FollowedBySelection() {
    if (!Selected()) return;
    // Not while it is being placed: the grip map holds it at its new tile
    // only at the end of the placing, which follows it then.
    UnitLib* lib = Battle().GetUnitLib();
    if (!lib || !OnMap(tileX_, tileY_) || lib->GetUnitGripAt(tileX_, tileY_) != OwnGrip()) return;
    ViewPort* v = Battle().GetViewPort();
    if (v && v->SelectionKind() == SEL_UNIT && v->SelectionId() == serialNum) v->FollowSelection();
}

void Unit::SetPixelOffset(int32 px, int32 py) {
    VRH_Ani::SetPixelOffset(px, py);
    WorldServices& w = Battle();
    if (px == 9 && py == 18)
        if (ItemMgr* items = w.GetItemMgr(); items && OnMap(tileX_, tileY_) && items->GetItem(tileX_, tileY_))
            PickUpItem();
    for (grip g : {moveEffect, selectionMarker, attachedEffect})
        if (VRH_Ani* e = g ? AFindObject<VRH_Ani>(g) : nullptr) {
            e->SetPixelOffset(px, py);
            w.PositionAni(g);
        }
    FollowedBySelection();
}

// ---------------------------------------------------------------------------
// The move effect

void Unit::UpdateMoveEffect() {
    int32 anim = 0;
    if (IsWalker(*this) && currentAction == UA_MOVE_TO) {
        if (terrain == 4)
            anim = 350;
        else if (terrain == 6)
            anim = 394;
        else if (IsAnyOf(terrain, {7, 14, 15, 16}))
            anim = 356;
    }
    if (!anim) {
        if (moveEffect) RemoveMoveEffect();
        return;
    }
    WorldServices& w = Battle();
    VRH_Ani* e = moveEffect ? AFindObject<VRH_Ani>(moveEffect) : nullptr;
    if (!e) {
        moveEffect = w.NewAni(RES_ANIM, anim, 1, LAYER_EFFECTS, true, true, 4, tileX_, tileY_, true, pixelX_, pixelY_);
        e = moveEffect ? AFindObject<VRH_Ani>(moveEffect) : nullptr;
        if (!e) {
            moveEffect = 0;
            return;
        }
    }
    e->SetTilePos(tileX_, tileY_, pixelX_, pixelY_);
    e->SetAnim(anim, true, true, 4);
    moveEffectShown = 1;
}

void Unit::RemoveMoveEffect() {
    if (moveEffect) {
        if (AFindObject<VRH_Ani>(moveEffect)) Battle().DeleteAni(moveEffect);
        moveEffect = 0;
    }
    moveEffectShown = 0;
}

// ---------------------------------------------------------------------------
// Items near the unit

bool Unit::FindNearbyItem(int32* outX, int32* outY) {
    ItemMgr* items = Battle().GetItemMgr();
    if (!items) return false;
    const int32 r = type == 3 ? 2 : 1;
    bool found = false;
    int32 best = 0;
    for (int32 y = std::max(0, tileY_ - r); y <= std::min(MAP_H - 1, tileY_ + r); ++y)
        for (int32 x = std::max(0, tileX_ - r); x <= std::min(MAP_W - 1, tileX_ + r); ++x) {
            if (!items->GetItem(x, y) || !CanEnterTile(x, y, true)) continue;
            const int32 dist = DistanceTo(x, y);
            if (!found || dist < best) {
                found = true;
                best = dist;
                *outX = x;
                *outY = y;
            }
        }
    return found;
}

bool Unit::HasNearbyItem() {
    int32 x = 0, y = 0;
    return FindNearbyItem(&x, &y);
}
