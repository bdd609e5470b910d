// Fuzzes the units' record readers (saved games are outside input): the
// 467-byte record of a unit and the unit library's 5309-byte record. Input:
// u8 which (0 unit, 1 library), then the record's bytes. A record is either
// refused, changing nothing, or taken with every value in its range, and
// what is taken then works: the unit measures and answers for its commands.
#include <cstdint>
#include <cstring>
#include <vector>

#include "BYTES.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "WORLD.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

namespace {

struct Parts {
    Unit* unit;
    UnitLib* library;
};

Parts& Ready() {
    static Parts parts = [] {
        EnterDataCopy("unit_records");
        StartEngine();
        return Parts{new Unit, new UnitLib};
    }();
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Parts& parts = Ready();
    if (size < 1) return 0;
    const uint8 which = data[0] % 2;
    ByteReader in(data + 1, size - 1);
    if (which == 0) {
        Unit* u = parts.unit;
        ByteWriter before;
        u->WriteRecord(before);
        if (!u->ReadRecord(in)) {
            ByteWriter after;
            u->WriteRecord(after);
            Check(after.data() == before.data(), "a refused unit record changed the unit");
            return 0;
        }
        Check(u->type <= 38 && u->side >= 0 && u->side <= 4, "a taken unit has a type or side out of range");
        Check(u->pathLength >= 0 && u->pathLength <= UNIT_PATH_STEPS, "a taken path is out of range");
        Check(u->width >= 0 && u->width <= 2 && u->height >= 0 && u->height <= 2, "a taken size is out of range");
        Check(std::memchr(u->displayName, 0, sizeof u->displayName) != nullptr, "a taken name is not terminated");
        (void)u->DistanceTo(3, 4);
        (void)UnitActionName(u->currentAction);
        for (int32 code = 0; code < UNIT_ACTIONS; ++code) (void)u->CanDoCommand(code);
        int32 dx = 0, dy = 0;
        Unit::FacingOffset(u->facing, &dx, &dy);
        Check(u->animBase >= 0 && u->animBase <= 999999, "a taken animation base is out of range");
        return 0;
    }
    UnitLib* lib = parts.library;
    ByteWriter before;
    lib->WriteRecord(before);
    if (!lib->ReadRecord(in)) {
        ByteWriter after;
        lib->WriteRecord(after);
        Check(after.data() == before.data(), "a refused library record changed the library");
        return 0;
    }
    for (int32 a = 0; a < 5; ++a)
        for (int32 b = 0; b < 5; ++b) Check(lib->GetSideRelation(a, b) <= 1, "a taken relation is out of range");
    (void)lib->CountUnitsNear(5, 5, 2, 3);
    // Nothing read is kept as an object: the grips go before the next input.
    const std::vector<uint8> empty(UNIT_LIB_RECORD_BYTES, 0);
    ByteReader clear(empty);
    Check(lib->ReadRecord(clear), "an empty library record is refused");
    return 0;
}
