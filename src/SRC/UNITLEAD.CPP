// Bands: units of the group-forming types (11, 21, 29) move in bands of one
// leader and up to three followers of the same type and side. The leader
// carries the order and passes it on; each follower takes it and waits 0 to
// 39 ticks before acting, so that a band moves as a loose crowd. Links are
// serial numbers looked up every time; a serial that no longer names a unit
// is dropped when the leader next passes an order.
#include "UNIT.HPP"

#include <vector>

#include "LIST.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"

namespace {

List* FollowerList(grip g) { return g ? AFindObject<List>(g) : nullptr; }

bool FormsBands(int32 type) { return type == 11 || type == 21 || type == 29; }

Unit* UnitBySerial(int32 serial) {
    if (!serial) return nullptr;
    int32 kind = 0;
    TMovable* o = Battle().DerefSerial(serial, &kind);
    return kind == SERIAL_UNIT ? static_cast<Unit*>(o) : nullptr;
}

}  // namespace

void Unit::FindALeader() {
    // Out of the band it may still be listed in first: one band at a time.
    if (isFollower) {
        if (Unit* old = UnitBySerial(leaderSerial); old && old != this) old->RemoveFollower(this);
        isFollower = 0;
        leaderSerial = 0;
    }
    if (!FormsBands(type)) {
        SetPrimaryAction(UA_GUARD, tileX_, tileY_);
        return;
    }
    UnitLib* lib = Battle().GetUnitLib();
    Unit* best = nullptr;
    int32 bestDistance = 0;
    if (lib && side >= 0 && side <= 4) {
        // The side list is walked by index: PassOrderTo below may not run
        // while the walk is under way.
        std::vector<grip> units;
        List& l = lib->SideList(side);
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode()) units.push_back(grip(n->value));
        for (grip g : units) {
            Unit* u = AFindObject<Unit>(g);
            if (!u || u == this || u->type != type || !u->leaderFlag) continue;
            List* f = FollowerList(u->followers);
            if (!f || f->Count() > 2) continue;
            const int32 d = DistanceToTarget(u, TARGET_UNIT);
            if (!best || d < bestDistance) {
                best = u;
                bestDistance = d;
            }
        }
    }
    if (!best) {
        BecomeLeader();
        return;
    }
    isFollower = 1;
    leaderSerial = best->serialNum;
    best->AddFollower(this);
}

void Unit::LeaveBand() {
    if (isFollower) {
        if (Unit* leader = UnitBySerial(leaderSerial); leader && leader != this) leader->RemoveFollower(this);
        isFollower = 0;
        leaderSerial = 0;
    }
    if (!leaderFlag) return;
    leaderFlag = 0;
    std::vector<int32> serials;
    if (List* l = FollowerList(followers)) {
        for (ListNode* n = l->FirstNode(); n; n = l->NextNode()) serials.push_back(int32(n->value));
        l->Clear();
    }
    // Only the units that still name it as their leader look for another.
    for (int32 s : serials)
        if (Unit* f = UnitBySerial(s); f && f != this && f->isFollower && f->leaderSerial == serialNum) {
            f->isFollower = 0;
            f->leaderSerial = 0;
            f->FindALeader();
        }
}

void Unit::BecomeLeader() {
    leaderFlag = 1;
    isFollower = 0;
    leaderSerial = 0;
    if (List* l = FollowerList(followers)) l->Clear();
    SetPrimaryAction(UA_GUARD, -1, -1);
}

void Unit::AddFollower(Unit* follower) {
    if (!follower) return;
    // Never twice on the list (a stone recovery or a new band may add a
    // follower that is still listed).
    if (List* l = FollowerList(followers)) {
        l->Remove(uint32(follower->serialNum));
        l->Add(uint32(follower->serialNum), 0, L_END);
    }
    PassOrderTo(follower);
}

void Unit::RemoveFollower(Unit* follower) {
    if (!follower) return;
    if (List* l = FollowerList(followers)) l->Remove(uint32(follower->serialNum));
}

void Unit::PassOrderTo(Unit* follower) {
    if (!follower) return;
    follower->SetPrimaryAction(primaryAction, targetX, targetY);
    follower->nextActTick = Battle().Now() + uint32(follower->UnitRandomOf(40));
}

int32 Unit::UnitRandomOf(int32 n) { return UNIT_RANDOM(n); }

void Unit::OrderFollowers(uint8, int32, int32) {
    List* l = FollowerList(followers);
    if (!l || l->Count() == 0) return;
    // The serials first, then the orders: a follower's order can change the
    // list (a dead one is dropped here).
    std::vector<int32> serials;
    for (ListNode* n = l->FirstNode(); n; n = l->NextNode()) serials.push_back(int32(n->value));
    for (int32 s : serials) {
        // A serial given again to a unit that does not follow this leader is
        // dropped as a dead one is.
        Unit* u = UnitBySerial(s);
        if (u && u != this && u->isFollower && u->leaderSerial == serialNum)
            PassOrderTo(u);
        else if (List* again = FollowerList(followers))
            again->Remove(uint32(s));
    }
}

void Unit::OrderFollowersIfLeader() {
    if (leaderFlag) OrderFollowers(primaryAction, targetX, targetY);
}

void Unit::PassOrderToIfAny(Unit* follower) {
    if (leaderFlag && follower) PassOrderTo(follower);
}

bool Unit::KeepUpWithLeader() {
    Unit* leader = UnitBySerial(leaderSerial);
    if (!leader) {
        FindALeader();
        return true;
    }
    if (leader->primaryAction == UA_ATTACK) {
        fAD = 1;
        return true;
    }
    TMovable* object = nullptr;
    const int32 x = leader->targetX, y = leader->targetY;
    const int32 kind = leader->primaryTargetKind;
    if (!((kind == TARGET_UNIT || kind == TARGET_SPACE) && leader->primaryTargetSerial == 0)) {
        int32 k = 0;
        object = Battle().FindBySerial(leader->primaryTargetSerial, &k, x, y).object;
    }
    if (IsTargetInRange(object, leader->primaryAction, x, y)) return false;
    if (currentAction == UA_MOVE_TO) return false;
    fAD = 1;
    return true;
}
