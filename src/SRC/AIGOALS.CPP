// The computer opponent's goal processing: every goal of a side's cycle gets
// its own chance and, when it wins it, its handler picks a target and hands
// it to the assignment operations (AI::AssignAttackers, AI::Transform), or
// summons an acolyte, sends a unit to a hot spot or to an item, or lets an
// acolyte deliver its mana. AI::ObjectiveGoals turns the scenario's win
// conditions into goals and has carriers of objective items drop them where
// they count.
//
// Every chance is a draw from ARandom, made where and in the order given
// below, whether or not its value decides anything; a handler that finds no
// target or no unit stops there, before its later draws. Units and
// structures are looked up at every use (serial table, side lists, grips);
// a target that is gone is no target.
#include <algorithm>

#include "AI.HPP"
#include "AIPASS.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

using namespace aipass;

namespace {

// The eight directions, from the upper left clockwise.
constexpr int32 kDir8[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

bool OnMapCell(int32 x, int32 y) { return x >= 0 && x < MAP_W && y >= 0 && y < MAP_H; }

// The handlers of one side's goals.
class Goals {
public:
    Goals(AI& ai, World& w, int32 side) : ai_(ai), w_(w), side_(side), st_(ai.sideState[side]) {}

    void AttackUnit(const AIGoal& g);
    void AttackStructure(const AIGoal& g);
    void TransformAcolyte(const AIGoal& g);
    void DefendStructure(const AIGoal& g);
    void FoundationTeam(const AIGoal& g);
    void HotSpot();
    void FetchItem(const AIGoal& g);
    void DeliverMana();
    void Summon();

private:
    // The first structure of a side's list that has hit points and the
    // function (any with 28), or none.
    MapSpace* FirstStandingStructure(int32 side, int32 function);

    AI& ai_;
    World& w_;
    const int32 side_;
    AISideState& st_;
};

void Goals::DefendStructure(const AIGoal& g) {
    MapSpace* s = ai_.FindNearestStructure(g.target, side_, st_.portalX, st_.portalY);
    if (!s) s = ai_.FindNearestStructure(g.target, 1, st_.portalX, st_.portalY);
    if (!s) return;
    int32 n = 1;
    if (ARandom(100) < ai_.Caut) n = ai_.Caut / 25 + 1;
    int32 cx, cy;
    SpaceCellAt(s, ARandom(int32(s->CellCount())), &cx, &cy);
    const uint32 now = AI::Now();
    if (now < 60 || s->DamageTick() < now - 60) {
        // Not under attack: a structure with defenders enough gets more
        // only now and then.
        int32 d = 0;
        for (int i = 0; i < SPACE_DEFENDERS; ++i)
            if (UnitBySerial(s->Defender(i))) ++d;
        if (d >= ai_.Caut / 15 && !(ARandom(100) < ai_.Caut && ARandom(100) < ai_.Caut)) return;
    }
    ai_.AssignAttackers(side_, UA_GUARD, cx, cy, AIDEFBLDG, s->Serial(), n, true, false);
}

void Goals::Summon() {
    const int32 px = st_.portalX, py = st_.portalY;
    if (px == -1) return;
    UnitLib& lib = w_.Units();
    Unit* u = lib.GetUnitAt(px, py);
    if (u && u->side == side_ && u->currentAction == UA_GUARD) {
        // An idle unit of the side blocks the portal: an acolyte may go and
        // transform, any other steps aside; nothing is summoned this time.
        if (u->type == 1 && ARandom(100) < ai_.Wits) {
            // The draw is made whatever the count (both machines draw
            // alike); a side without preferences has nothing to become.
            const int32 s = u->side;
            const int32 n = std::clamp(ai_.unitPrefCount[s], 0, AI_PREFS_MAX);
            const int32 k = ARandom(n);
            if (k < n) ai_.Transform(u, ai_.unitPrefs[s][k].type);
            return;
        }
        int32 d = ARandom(8);
        for (int tries = 0; tries < 8; ++tries) {
            const int32 x = px + 1 + kDir8[d][0] * ARandom(3);
            const int32 y = py + 1 + kDir8[d][1] * ARandom(3);
            if (OnMapCell(x, y) && !lib.GetUnitGripAt(x, y) && u->CanEnterTile(x, y, false)) {
                u->SetPrimaryAction(UA_MOVE_TO, x, y);
                if (u->aiMission != AIRETREAT) AI::ClearMission(u);
                return;
            }
            d = (d + 1) % 8;
        }
        return;
    }
    if (AI::Mana(side_) > 39) {
        w_.TryCreateUnitAt(1, px, py, side_);
        return;
    }
    if (ARandom(100) < ai_.Wits && ARandom(100) < ai_.Spel && st_.acolytes <= st_.comfMinAc &&
        ARandom(100) < ai_.summonCheat) {
        AI::SetMana(side_, 40);
        w_.TryCreateUnitAt(1, px, py, side_);
    }
}

void Goals::DeliverMana() {
    const bool belowReserve = AI::Mana(side_) < st_.manaReserve;
    Unit* best = nullptr;
    AISideWalk walk(side_);
    while (Unit* u = walk.Next()) {
        if (u->type != 1 || u->uncontrollable || u->currentAction != UA_GUARD) continue;
        if (u->storedMana <= 4 && !belowReserve) continue;
        if (!best || u->storedMana > best->storedMana) best = u;
    }
    if (best) best->SetCurrentAction(UA_SKILL, -1, -1);
}

void Goals::FetchItem(const AIGoal& g) {
    ItemMgr& items = w_.Items();
    Map& map = w_.GetMap();
    const int32 t = g.target;
    int32 px = -1, py = -1;
    bool strike = false;  // a carrier or a structure holds it: an attack
    if (t == AnyItem) {
        const int32 n = items.Items().Count();
        if (n <= 0) return;
        if (VRHItem* it = items.PlacedItem(ARandom(n) + 1)) {
            px = it->TileX();
            py = it->TileY();
        }
    } else {
        VRHItem* found = nullptr;
        for (int32 i = 1; i <= items.Items().Count() && !found; ++i) {
            VRHItem* it = items.PlacedItem(i);
            if (!it || it->ItemType() != t) continue;
            const MapSpace* under = map.GetSpace(it->TileX(), it->TileY());
            if (under && under->function == SF_CAMP && under->owner == side_) continue;  // delivered already
            found = it;
        }
        if (found && found->TileX() != -1) {
            px = found->TileX();
            py = found->TileY();
            strike = map.GetSpace(px, py) != nullptr;
        } else {
            Unit* carrier = nullptr;
            for (int32 s = 0; s < AI_SIDES && !carrier; ++s) {
                if (s == side_) continue;
                AISideWalk walk(s);
                while (Unit* u = walk.Next())
                    if (u->carriedItem == t) {
                        carrier = u;
                        break;
                    }
            }
            MapSpace* holder = nullptr;
            for (int32 s = 0; s < AI_SIDES && !carrier && !holder; ++s) {
                if (s == side_) continue;
                List& l = map.SideList(s);
                for (int i = 1; i <= l.Count() && !holder; ++i) {
                    MapSpace* sp = AFindObject<MapSpace>(grip(l.GetValue(i)));
                    if (sp && sp->hitPoints > 0 && sp->item == t) holder = sp;
                }
            }
            if (carrier) {
                px = carrier->TileX();
                py = carrier->TileY();
            } else if (holder) {
                px = holder->x;
                py = holder->y;
            }
            strike = carrier || holder;
        }
    }

    // The fetcher: the nearest free unit that can carry (an acolyte only
    // from close by).
    int32 chosen = -1, best = 0;
    for (int32 i = 0; i < ai_.availableCount && i < AI_AVAILABLE_MAX; ++i) {
        Unit* u = ai_.AvailableUnit(i);
        if (!u || u->carriedItem != 0 || !u->CanCarryItem(0)) continue;
        const int32 d = AI::Distance(px, py, ai_.available[i].x, ai_.available[i].y);
        if (u->type == 1 && d > 7) continue;
        if (chosen < 0 || d < best) {
            chosen = i;
            best = d;
        }
    }
    if (chosen < 0) return;
    Unit* u = ai_.AvailableUnit(chosen);
    u->SetPrimaryAction(strike ? UA_ATTACK : UA_MOVE_TO, px, py);
    u->aiMission = AIGETITEM;
    u->aiMissionData = 0;
    u->aiMissionX = u->TileX();
    u->aiMissionY = u->TileY();
    ai_.TakeAvailable(chosen);
}

void Goals::HotSpot() {
    if (ai_.hotSpotCount <= 0) return;
    int32 chosen = -1;
    for (int32 i = 0; i < ai_.availableCount && i < AI_AVAILABLE_MAX && chosen < 0; ++i) {
        Unit* u = ai_.AvailableUnit(i);
        if (u && u->type != 1 && u->aiMission != AIGOTOHOT) chosen = i;
    }
    if (chosen < 0) return;
    Unit* u = ai_.AvailableUnit(chosen);
    const AIUnitEntry* h = nullptr;
    if (ARandom(100) < ai_.Caut) {
        // A safe hot spot: away from the unit, with a few of the side's own
        // units about it already.
        for (int32 i = 0; i < ai_.hotSpotCount && i < AI_HOT_SPOTS_MAX && !h; ++i) {
            const AIUnitEntry& e = ai_.hotSpots[i];
            if (AI::Distance(u->TileX(), u->TileY(), e.x, e.y) <= 4) continue;
            const int32 c = w_.Units().CountUnitsNear(e.x, e.y, side_, 3);
            if (c >= 1 && c <= ai_.Caut / 33 + 1) h = &e;
        }
        if (!h) return;
    } else {
        const int32 k = ARandom(ai_.hotSpotCount);
        if (k < 0 || k >= AI_HOT_SPOTS_MAX) return;
        h = &ai_.hotSpots[k];
    }
    u->SetPrimaryAction(UA_MOVE_TO, h->x, h->y);
    u->aiMission = AIGOTOHOT;
    u->aiMissionData = 0;
    ai_.TakeAvailable(chosen);
}

void Goals::FoundationTeam(const AIGoal& g) {
    Map& map = w_.GetMap();
    const int32 f = g.target;
    // The team: the side's units raising f; the first of them that heads
    // for a foundation names it, and counts with every later one.
    MapSpace* found = nullptr;
    int32 members = 0;
    AISideWalk walk(side_);
    while (Unit* u = walk.Next()) {
        if (u->aiMission != AITRANSFOUND || u->aiMissionData != f) continue;
        if (found) {
            ++members;
            continue;
        }
        MapSpace* q = map.GetSpace(u->targetX, u->targetY);
        if (q && q->function == SF_GEN_FOUND) {
            found = q;
            members = 1;
        }
    }
    if (members == 0) found = ai_.FindNearestStructure(SF_GEN_FOUND, 1, st_.portalX, st_.portalY);
    if (!found) return;
    const int32 need = std::max(0, std::min(st_.acolytes - st_.absMinAc, 4)) - members;
    if (need <= 0) return;
    int32 cx, cy;
    SpaceCellAt(found, ARandom(int32(found->CellCount())), &cx, &cy);
    ai_.AssignAttackers(side_, UA_MOVE_TO, cx, cy, AITRANSFOUND, f, need, false, false);
}

void Goals::TransformAcolyte(const AIGoal& g) {
    const int32 a = st_.acolytes, c = st_.comfMinAc;
    const bool go =
        a >= c - 1 || (a > c / 2 && st_.curFig < st_.minFig / 2 && ARandom(100) < ai_.Caut && ARandom(100) < ai_.Caut);
    if (!go) return;
    // The acolyte: the first free one, or now and then a weaker one.
    int32 chosen = -1;
    for (int32 i = 0; i < ai_.availableCount && i < AI_AVAILABLE_MAX; ++i) {
        Unit* u = ai_.AvailableUnit(i);
        if (!u || ai_.available[i].type != 1 || u->aiMission == AITRANSFORM || u->aiMission == AITRANSFOUND ||
            u->terrain == TK_FOUNDATION)
            continue;
        if (chosen < 0)
            chosen = i;
        else if (u->hitPoints < ai_.AvailableUnit(chosen)->hitPoints && ARandom(100) < ai_.Wits)
            chosen = i;
    }
    if (chosen < 0) return;
    Unit* u = ai_.AvailableUnit(chosen);
    ai_.TakeAvailable(chosen);
    ai_.Transform(u, g.target);
}

MapSpace* Goals::FirstStandingStructure(int32 side, int32 function) {
    List* l = AI::StructureList(side);
    if (!l) return nullptr;
    for (int i = 1; i <= l->Count(); ++i) {
        MapSpace* sp = AFindObject<MapSpace>(grip(l->GetValue(i)));
        if (sp && sp->hitPoints > 0 && (function == AnyStructure || sp->function == function)) return sp;
    }
    return nullptr;
}

void Goals::AttackStructure(const AIGoal& g) {
    MapSpace* s = FirstStandingStructure(g.side, g.target);
    if (!s) return;
    int32 n = 1;
    if (ARandom(100) < ai_.Caut) n = ai_.Caut / 25 + 1;
    const bool sneak = !Within(AI::Now(), s->DamageTick(), 200);
    ai_.AssignAttackers(side_, UA_ATTACK, s->x, s->y, AIATTBLDG, s->Serial(), n, false, sneak);
}

void Goals::AttackUnit(const AIGoal& g) {
    int32 n = 1;
    if (ARandom(100) < ai_.Caut && ARandom(100) < ai_.Caut && ARandom(100) < ai_.Caut) n = ai_.Caut / 25 + 1;
    const int32 s = g.side, t = g.target;
    if (s <= 0 || s >= AI_SIDES || t == 17) return;
    // The victim: near the own portal and weak scores low, a harpy carrying
    // a captive lower still; the 2x2 creature is never picked.
    Unit* victim = nullptr;
    int32 best = AI_FAR;
    AISideWalk walk(s);
    while (Unit* v = walk.Next()) {
        if (v->type == 17 || (t != AnyUnitType && v->type != t)) continue;
        const int32 maxHp = std::max(1, v->maxHitPoints);
        int32 score = AI::Distance(st_.portalX, st_.portalY, v->TileX(), v->TileY()) * (v->hitPoints * 10 / maxHp) / 10;
        if (v->type == 16 && v->carriedItem == 23) score -= 15;
        if (score < best) {
            best = score;
            victim = v;
        }
    }
    if (!victim) return;
    const bool sneak = victim->currentAction != UA_MOVE_TO && !Within(AI::Now(), victim->lastHitTick, 200);
    ai_.AssignAttackers(side_, UA_ATTACK, victim->TileX(), victim->TileY(), AIATTUNIT, victim->serialNum, n, false,
                        sneak);
}

// The first cell of the space on which no item of the type lies; false when
// every cell holds one.
bool FreeDropCell(ItemMgr& items, const MapSpace* d, int32 type, int32* x, int32* y) {
    for (uint32 i = 0; i < d->CellCount(); ++i) {
        const int32 cx = d->Cell(i).x, cy = d->Cell(i).y;
        const VRHItem* it = items.GetItem(cx, cy);
        if (!it || it->ItemType() != type) {
            *x = cx;
            *y = cy;
            return true;
        }
    }
    return false;
}

}  // namespace

void AI::ProcessGoals(int32 side) {
    World* w = CurrentWorld();
    if (!w || side < 0 || side >= AI_SIDES) return;
    Goals h(*this, *w, side);
    for (int32 i = 0; i < goalCount && i < AI_GOALS_MAX; ++i) {
        const int32 r = ARandom(100);
        const AIGoal g = goals[i];
        if (g.percent < r) continue;
        switch (g.mission) {
            case AIATTUNIT: h.AttackUnit(g); break;
            case AIATTBLDG: h.AttackStructure(g); break;
            case AITRANSFORM: h.TransformAcolyte(g); break;
            case AIDEFBLDG: h.DefendStructure(g); break;
            case AITRANSFOUND: h.FoundationTeam(g); break;
            case AIGOTOHOT: h.HotSpot(); break;
            case AIGETITEM: h.FetchItem(g); break;
            case AIMANA: h.DeliverMana(); break;
            case AISUMMON: h.Summon(); break;
            default: break;  // AIDEFUNIT goals are listed but not acted on
        }
    }
}

void AI::ObjectiveGoals(int32 side) {
    World* w = CurrentWorld();
    if (!w || side < 0 || side >= AI_SIDES) return;
    const int32 foe = EnemyOf(side);
    const AISideState& st = sideState[side];
    Map& map = w->GetMap();
    ItemMgr& items = w->Items();
    for (int32 i = 0; i < WIN_CONDITIONS; ++i) {
        const WinCondition r = w->Record().wins[i];
        if (r.kind != WIN_UNIT && r.kind != WIN_STRUCT && r.kind != WIN_ITEM) continue;
        const bool named = r.kind == WIN_ITEM && r.itemType != AnyItem;
        if (r.winner == side) {
            if (StrengthRoll() && st.curFig >= st.minFig) {
                const int32 percent = attNow[side] ? 75 : 10;
                if (r.kind == WIN_STRUCT) AddGoal(AIATTBLDG, r.function, r.target, percent);
                if (r.kind == WIN_UNIT) AddGoal(AIATTUNIT, r.unitType, r.target, percent);
                if (r.kind == WIN_ITEM) AddGoal(AIGETITEM, r.itemType, 4, 100);
            }
            if (!named) continue;
            // Delivery: carriers drop the item at the side's camp, else at
            // its portal.
            MapSpace* d = map.FindSpaceByFunc(SF_CAMP, side);
            if (!d) d = map.FindSpaceByFunc(SF_PORTAL, side);
            if (!d) continue;
            AISideWalk walk(side);
            while (Unit* u = walk.Next()) {
                int32 cx, cy;
                if (u->carriedItem == r.itemType && FreeDropCell(items, d, r.itemType, &cx, &cy))
                    u->SetPrimaryAction(UA_DROP, cx, cy);
            }
        } else if (r.winner == foe) {
            if (ARandom(100) < Caut) {
                if (r.kind == WIN_STRUCT) AddGoal(AIDEFBLDG, r.function, r.target, 100);
                if (r.kind == WIN_ITEM) AddGoal(AIGETITEM, r.itemType, 4, 100);
                if (r.kind == WIN_UNIT) AddGoal(AIDEFUNIT, r.unitType, r.target, 50);
            }
            if (!named) continue;
            // Keeping it away: carriers drop it about the side's portal.
            MapSpace* d = map.FindSpaceByFunc(SF_PORTAL, side);
            if (!d) continue;
            AISideWalk walk(side);
            while (Unit* u = walk.Next()) {
                int32 cx, cy;
                if (u->carriedItem != r.itemType || !FreeDropCell(items, d, r.itemType, &cx, &cy)) continue;
                const int32 y = cy + ARandom(3) - 1;
                const int32 x = cx + ARandom(3) - 1;
                u->SetPrimaryAction(UA_DROP, x, y);
            }
        }
    }
}
