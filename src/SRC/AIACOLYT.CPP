// The computer opponent's acolyte pass, the first pass of a side's cycle: it
// finishes what the transformations and the foundation teams started. A
// unit that reached the building where it is to transform asks to transform
// (paying, or on a lucky draw getting the mana for free); an acolyte waits
// while its side has too few acolytes left; a wounded unit becomes an
// acolyte again at the portal; a full foundation team raises its building;
// and an acolyte on its way to attack that passes a building of its side may
// transform there into a type its side likes.
#include <algorithm>

#include "AI.HPP"
#include "AIPASS.HPP"
#include "MAPS.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"

using namespace aipass;

namespace {

class Acolytes {
public:
    Acolytes(AI& ai, World& w) : ai_(ai), w_(w), side_(ai.curSide), st_(ai.sideState[ai.curSide]) {}

    void Run(Unit* u);

private:
    // Each answers whether the passing-a-building step follows.
    bool Transform(Unit* u);
    bool Build(Unit* u);
    bool Where(Unit* u, int32 type);
    bool Request(Unit* u, int32 type);
    void TopUp();
    // An attacking acolyte next to a producer of its side (the test of the
    // current action and type made by the caller).
    void PassingBuilding(Unit* u);

    AI& ai_;
    World& w_;
    const int32 side_;
    AISideState& st_;
};

void Acolytes::Run(Unit* u) {
    if (u->uncontrollable) return;
    bool passing = true;
    if (u->targetWasInRange) {
        if (u->aiMission == AITRANSFORM)
            passing = Transform(u);
        else if (u->aiMission == AITRANSFOUND && u->terrain == TK_FOUNDATION)
            passing = Build(u);
    }
    if (passing && u->currentAction == UA_ATTACK && u->type == 1) PassingBuilding(u);
}

void Acolytes::PassingBuilding(Unit* u) {
    if (u->adjacentProducer == 0 || !(ARandom(100) < ai_.Wits) || !(ARandom(100) < ai_.Wits)) return;
    MapSpace* p = nullptr;
    u->GetAdjacentProducer(&p);
    if (!p) {
        u->UpdateTransformAbility();
        return;
    }
    // The first liked type the building offers, from a random preference on.
    const int32 s = u->side >= 0 && u->side < AI_SIDES ? u->side : 1;
    const int32 n = std::clamp(ai_.unitPrefCount[s], 0, AI_PREFS_MAX);
    const int32 i0 = ARandom(n);
    for (int32 a = 0; a < n; ++a) {
        const int32 t = ai_.unitPrefs[s][(i0 + a) % n].type;
        if (!OffersType(p, t, false)) continue;
        if (AI::Mana(side_) <= 39 && ARandom(100) < ai_.exTransCheat) AI::SetMana(side_, 40);
        u->RequestTransform(t);
        return;
    }
}

bool Acolytes::Transform(Unit* u) {
    const int32 t = u->aiMissionData;
    const bool paid = AI::Mana(side_) > 39;
    if (u->type != 1) {
        if (t != 1) {
            AI::ClearMission(u);
            return false;
        }
        // Back into an acolyte only while badly hurt; healed, it stays what
        // it is.
        if (u->hitPoints > u->maxHitPoints / 3) {
            AI::ClearMission(u);
            u->SetPrimaryAction(UA_MOVE_TO, u->TileX(), u->TileY());
            return false;
        }
        if (!paid) TopUp();
        return Request(u, t);
    }
    if (t == 1) {
        AI::ClearMission(u);
        return u->currentAction == UA_ATTACK;
    }
    if (!Within(AI::Now(), u->lastHitTick, 59)) {
        // Unhurt, it waits while the side would keep too few acolytes.
        const int32 a = st_.acolytes, c = st_.comfMinAc;
        const bool go =
            a >= c - 1 || (a > c / 2 && st_.curFig < st_.minFig / 2 && ARandom(100) < ai_.Caut && ARandom(100) < ai_.Caut);
        if (!go) {
            ai_.AddGoal(AISUMMON, 1, side_, 100);
            return false;
        }
        if (u->storedMana > 3 && ARandom(100) < ai_.Spel && ARandom(100) < ai_.Spel && !ai_.StrengthRoll()) {
            u->SetCurrentAction(UA_SKILL, -1, -1);  // it delivers its gathered mana first
            return false;
        }
    }
    if (!paid) TopUp();
    return Where(u, t);
}

void Acolytes::TopUp() {
    if (st_.curFig < st_.minFig && ARandom(100) < ai_.Wits && ARandom(100) < ai_.exTransCheat) AI::SetMana(side_, 40);
}

bool Acolytes::Where(Unit* u, int32 type) {
    if (u->adjacentProducer != 0) return Request(u, type);
    const MapSpace* q = w_.GetMap().GetSpace(u->targetX, u->targetY);
    if (q && q->IsProducer() && q->owner == side_) return Request(u, type);
    AI::ClearMission(u);
    return false;
}

bool Acolytes::Request(Unit* u, int32 type) {
    if (u->RequestTransform(type) != 0) {
        if (u->side >= 0 && u->side < AI_SIDES) --ai_.sideState[u->side].acolytes;
        return false;
    }
    AI::ClearMission(u);
    return true;
}

bool Acolytes::Build(Unit* u) {
    MapSpace* q = w_.GetMap().GetSpace(u->TileX(), u->TileY());
    if (q && q->function == SF_GEN_FOUND && q->CheckOccupied() && q->BuildOnFoundation(u->aiMissionData)) return false;
    // Not full yet (or no foundation after all): it waits where it stands,
    // free again in the next cycle.
    AI::ClearMission(u);
    return true;
}

}  // namespace

void AI::ExecuteAcolytes() {
    World* w = CurrentWorld();
    if (!w || curSide < 0 || curSide >= AI_SIDES) return;
    Acolytes pass(*this, *w);
    AISideWalk walk(curSide);
    while (Unit* u = walk.Next()) pass.Run(u);
}
