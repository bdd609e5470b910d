// Range and hostility tests of a unit. Distances are Chebyshev distances in
// tiles, max(|dx|, |dy|); the 2x2 unit (type 17) is measured from the nearest
// of its four tiles. See UNIT.HPP.
#include <cstdint>
#include <cstdlib>

#include "ITEMS.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITHOST.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

namespace {

int32 Chebyshev(int32 ax, int32 ay, int32 bx, int32 by) { return std::max(std::abs(ax - bx), std::abs(ay - by)); }

constexpr int32 kFar = 9999;

}  // namespace

int32 Unit::DistanceTo(int32 x, int32 y) const {
    if (type != 17) return Chebyshev(tileX_, tileY_, x, y);
    int32 best = INT32_MAX;
    for (int32 cy = tileY_ - height + 1; cy <= tileY_; ++cy)
        for (int32 cx = tileX_ - width + 1; cx <= tileX_; ++cx) best = std::min(best, Chebyshev(cx, cy, x, y));
    return best == INT32_MAX ? Chebyshev(tileX_, tileY_, x, y) : best;
}

int32 Unit::DistanceToTarget(TMovable* object, int32 kind) const {
    if (kind == TARGET_UNIT) {
        VRH_Ani* a = dynamic_cast<VRH_Ani*>(object);
        const Unit* u = a && a->Kind() == ANI_UNIT ? dynamic_cast<const Unit*>(a) : nullptr;
        if (!u) return 0;
        if (u->type != 17) return DistanceTo(u->TileX(), u->TileY());
        const int32 x = u->TileX(), y = u->TileY();
        return std::min({DistanceTo(x, y), DistanceTo(x - 1, y), DistanceTo(x, y - 1), DistanceTo(x - 1, y - 1)});
    }
    if (kind == TARGET_SPACE) {
        const MapSpace* s = dynamic_cast<const MapSpace*>(object);
        if (!s) return 0;
        UnitLib* lib = Battle().GetUnitLib();
        int32 best = kFar;
        for (uint32 i = 0; i < s->CellCount(); ++i) {
            const SpaceCell c = s->Cell(i);
            if (lib && lib->GetUnitGripAt(c.x, c.y)) continue;
            const int32 d = type == 17 ? DistanceTo(c.x, c.y) : Chebyshev(tileX_, tileY_, c.x, c.y);
            if (d < best) {
                // A large structure: the first nearer cell that is still far
                // is taken at once.
                if (s->CellCount() > 5 && d > 5) return d;
                best = d;
            }
        }
        return best;
    }
    return 0;
}

bool Unit::IsTargetInRange(TMovable* object, int32 /*unused*/, int32 x, int32 y) {
    int32 kind = TARGET_NONE;
    if (object) {
        if (VRH_Ani* a = dynamic_cast<VRH_Ani*>(object); a && a->Kind() == ANI_UNIT && dynamic_cast<Unit*>(a))
            kind = TARGET_UNIT;
        else if (dynamic_cast<MapSpace*>(object))
            kind = TARGET_SPACE;
    } else {
        const SerialTarget t = GetPrimaryTarget();
        if (t.AsUnit()) {
            object = t.object;
            kind = TARGET_UNIT;
        } else if (t.AsSpace()) {
            object = t.object;
            kind = TARGET_SPACE;
        }
    }
    if (pixelX_ != 9 || pixelY_ != 18) return false;
    if (x == -1) {
        x = targetX;
        y = targetY;
    }
    const bool objectTarget = object && (kind == TARGET_UNIT || kind == TARGET_SPACE);
    int32 d = objectTarget ? DistanceToTarget(object, kind) : DistanceTo(x, y);
    switch (primaryAction) {
        case UA_MOVE_TO:
        case UA_GUARD:
        case UA_TRANSFORM:
        case UA_DROP:
            if (objectTarget) return d <= 1;
            // The 2x2 unit arrives only with its anchor on the tile.
            if (type == 17 && primaryAction == UA_MOVE_TO && (x < tileX_ || y < tileY_)) ++d;
            return d <= 0;
        case UA_ATTACK:
        case UA_BERSERK: return d <= attackRange;
        case UA_SKILL: return d <= skillRange;
        case UA_USE_ITEM: return d <= ItemUseRange(carriedItem);
        case UA_FOLLOW_UNIT: return d == 1;
        case UA_AVOID: return d > 4;
        default: return false;
    }
}

bool Unit::IsHostileTo(Unit* b) {
    if (!b) return false;
    WorldServices& w = Battle();
    return IsHostileTo(b, w, w.GetUnitLib());
}

bool Unit::RuledOutByType(Unit* b, WorldServices& w) {
    auto hidden = [&](const Unit* u) {
        return gGlobals.gameMode != GM_LINK && w.IsCellFogged(u->TileX(), u->TileY()) && u->currentAction != UA_ATTACK;
    };
    auto computer = [&](int32 s) { return w.SideController(s) == SIDE_COMPUTER; };
    if (type == 24 || type == 33) return true;
    if (type == 7) {
        if (b->type == 7) return false;
        if (b->serialNum != primaryTargetSerial) return true;
    }
    if (type == 13 && b->primaryAction == UA_GET_STONED) return true;
    if (type == 18 && b->primaryAction == UA_FOLLOW_UNIT && b->uncontrollable && b->primaryTargetSerial == serialNum)
        return true;
    if ((type == 26 || type == 29) && hidden(b) && computer(b->side)) return true;
    if (b->type == 33) return true;
    if ((b->type == 26 || b->type == 29) && hidden(b) && computer(side)) return true;
    if (b->type == 18 && primaryAction == UA_FOLLOW_UNIT && controlEndTick && primaryTargetSerial == b->serialNum)
        return true;
    return false;
}

bool Unit::IsHostileToStructure(MapSpace* space) {
    if (!space || space->hitPoints <= 0) return false;
    if (type == 17) return true;
    if (side != 2 && side != 4) return false;
    UnitLib* lib = Battle().GetUnitLib();
    return lib && lib->GetSideRelation(side, space->owner) != 0;
}
