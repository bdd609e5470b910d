// Fuzzes the battle's record readers (saved games are outside input): the
// check of the world record, the battle view's 13360-byte record and the
// 293-byte record of a map object and the 24-byte record of a missile.
// Input: u8 which (0 world, 1 view, 2 map object, 3 missile), then the
// record's bytes. A record is either refused, changing
// nothing, or taken with every value in its range, and what is taken then
// works: the view scrolls and draws, the object steps and moves.
#include <cstdint>
#include <cstring>
#include <vector>

#include "EVENTMGR.HPP"
#include "PROJECTL.HPP"
#include "WORLD.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

namespace {

struct Parts {
    ViewPort* view;
    VRH_Ani* object;
    Projectile* missile;
};

Parts& Ready() {
    static Parts parts = [] {
        EnterDataCopy("battle_records");
        StartEngine();
        return Parts{new ViewPort, new VRH_Ani, new Projectile(nullptr)};
    }();
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Parts& parts = Ready();
    if (size < 1) return 0;
    const uint8 which = data[0] % 4;
    const uint8* p = data + 1;
    const size_t n = size - 1;
    if (which == 0) {
        WorldRecord r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(&r, p, n < sizeof r ? n : sizeof r);
        const char* why = nullptr;
        if (!WorldRecordValid(r, &why)) {
            Check(why != nullptr, "a refused world record names no reason");
            return 0;
        }
        Check(r.poolToggle <= 1 && r.playerSide >= 0 && r.playerSide < SIDES && r.serials.Valid(),
              "a taken world record holds an index out of range");
        for (const ActionPool& pool : r.pools)
            for (int32 c : pool.count) Check(c >= 0 && c <= POOL_ACTIONS, "a taken action count is out of range");
        return 0;
    }
    if (which == 1) {
        ViewPort* v = parts.view;
        ByteWriter before;
        v->WriteRecord(before);
        ByteReader in(p, n);
        if (!v->ReadRecord(in)) {
            ByteWriter after;
            v->WriteRecord(after);
            Check(after.data() == before.data(), "a refused view record changed the view");
            return 0;
        }
        Check(v->HighestSlot() >= -1 && v->HighestSlot() < VIEW_ANIMS_MAX, "a taken view has a bad table");
        Check(v->OriginX() >= VIEW_ORIGIN_MIN_X && v->OriginX() <= VIEW_ORIGIN_MAX_X, "a taken origin is out of range");
        v->ScrollView(0);
        v->DrawTiles(0, 0, VIEW_COLS - 1, VIEW_ROWS - 1, false);
        (void)v->IsTileInView(5, 5, ANI_UNIT);
        return 0;
    }
    if (which == 3) {
        Projectile* m = parts.missile;
        ByteWriter before;
        m->WriteRecord(before);
        ByteReader in(p, n);
        if (!m->ReadRecord(in)) {
            ByteWriter after;
            m->WriteRecord(after);
            Check(after.data() == before.data(), "a refused missile record changed the missile");
            return 0;
        }
        Check(m->ProjectileKind() <= 38 && OnMap(m->OriginX(), m->OriginY()), "a taken missile is out of range");
        return 0;
    }
    VRH_Ani* a = parts.object;
    ByteWriter before;
    a->WriteRecord(before);
    ByteReader in(p, n);
    if (!a->ReadRecord(in)) {
        ByteWriter after;
        a->WriteRecord(after);
        Check(after.data() == before.data(), "a refused object record changed the object");
        return 0;
    }
    Check(a->StepCount() >= 0 && a->StepCount() <= ANI_STEPS_MAX, "a taken object has too many steps");
    // The move it carries runs its steps within a bounded number of calls.
    for (int i = 0; i < 8 && a->Moving(); ++i) a->StepMove();
    return 0;
}
