// The grip list of a saved game, read by the memory manager's archive
// callback, and a single grip record as ARestoreGrip reads it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MEMMGR.HPP"

namespace {

void ReleaseAll(MemoryMgr& m) {
    m.AbortRestore();
    for (grip g = 1; g < GRIPS_MAX; ++g)
        if (m.GripState(g) == 3 && (m.GetFlags(g) & GRIP_POINTER)) m.ReleasePointer(g);
    for (grip g = 1; g < GRIPS_MAX; ++g)
        if (m.GripState(g) == 3) m.Free(g);
}

void Check(bool ok) {
    if (!ok) std::abort();
}

// Every grip in use dereferences, data grips are found by their address and
// every owned pointer grip lies inside its owner.
void CheckTable(MemoryMgr& m) {
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        if (m.GripState(g) != 3) continue;
        const GripEntry* e = m.Entry(g);
        if (e->flags & GRIP_DATA) {
            Check(m.GetGrip(e->address) == g);
        } else if (e->owner) {
            Check(m.GripState(grip(e->owner)) == 3);
            Check(e->size >= 1 && e->size < m.GetSize(grip(e->owner)));
        }
    }
    Check(DbgCheckAll() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    std::vector<uint8_t> copy(data, data + size);
    auto* m = new MemoryMgr;

    // A running state for the restore to replace: a system block with an
    // object in it, regular blocks, a kept one.
    grip sys = m->AllocSystem(64);
    m->RegisterPointer(static_cast<char*>(m->Deref(sys)) + 4, false, GRIP_OBJECT);
    for (int i = 0; i < 4; ++i) std::memset(m->Deref(m->Alloc(32, false)), i, 32);
    grip kept = m->Alloc(8, false);
    m->SetKeep(kept, false);
    long live = DbgLiveCount();

    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f) {
        m->Archive(RESTORE_BEGIN, f);
        if (m->Archive(RESTORE_READ, f) == 0) {
            if (m->RebuildHash())
                m->AbortRestore();
            else
                m->Archive(RESTORE_END, f);
        } else {
            Check(DbgLiveCount() == live);
        }
        CheckTable(*m);
        std::fclose(f);
    }

    // The same bytes as one record into a free grip.
    f = fmemopen(copy.data(), copy.size(), "rb");
    if (f) {
        grip target = 2500;
        if (m->GripState(target) == 2) m->RestoreGrip(target, f);
        CheckTable(*m);
        std::fclose(f);
    }

    ReleaseAll(*m);
    delete m;
    return 0;
}
