// The memory manager: the grip table, its address index, the debug allocator
// and the grip records of saved games. See MEMMGR.HPP for the rules.
#include "MEMMGR.HPP"

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AUTIL.HPP"
#include "BYTES.HPP"
#include "MONO.HPP"
#include "os_linux.hpp"

void AKillGraphics();

namespace {

// ---------------------------------------------------------------------------
// Debug allocator state. All of it is constant-initialised, so it is ready
// before any constructor runs.

// The header in front of every block. The guard sits right before the data,
// and the header is a multiple of 16 bytes so the data stays aligned.
struct DbgHeader {
    DbgHeader* next;  // towards older blocks
    DbgHeader* prev;  // towards newer blocks; null for the newest
    const char* file;
    size_t size;
    int32 line;
    uint32 clock;
    char name[16];
    char pad[4];
    char guard[4];  // "BEFO"
};
constexpr size_t kHeaderBytes = sizeof(DbgHeader);
constexpr size_t kTailBytes = 4;  // "AFTE"
static_assert(kHeaderBytes == 64 && offsetof(DbgHeader, guard) == kHeaderBytes - 4);

DbgHeader* gLiveHead = nullptr;
long gLiveCount = 0;
long gLiveBytes = 0;
long gPeakBytes = 0;
int gOpenNesting = 0;

// The origin given to the next block.
const char* gOriginFile = "?";
int gOriginLine = 0;
const char* gOriginName = "?";

bool gLeakReport = true;
PurgeFn gPurgeHook = nullptr;
DbgHeapAllocFn gHeapAlloc = nullptr;
DbgHeapFreeFn gHeapFree = nullptr;
DbgNoteFn gNoteHook = nullptr;

// Regular grip searches (Alloc and RegisterPointer) start here.
constexpr grip kAllocStart = FIRST_REGULAR_GRIP;
// Failed grip-search passes before "Out of Grips"; a purge of this many KB
// runs between passes.
constexpr int kGripSearchPasses = 10;
constexpr uint32 kGripSearchPurgeKb = 300;

void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (gMono) gMono->Out("%s", buf);
    if (gNoteHook) gNoteHook(buf);
}

bool Purge(uint32 kb) { return gPurgeHook ? gPurgeHook(kb) : false; }

DbgHeader* HeaderOf(const void* data) {
    return reinterpret_cast<DbgHeader*>(const_cast<char*>(static_cast<const char*>(data)) -
                                        kHeaderBytes);
}

void CopyName(char (&dst)[16], const char* src) {
    std::memset(dst, 0, sizeof dst);
    if (!src) return;
    for (size_t i = 0; i < 15 && src[i]; ++i) dst[i] = src[i];
}

void Unlink(DbgHeader* h) {
    if (h->prev)
        h->prev->next = h->next;
    else if (gLiveHead == h)
        gLiveHead = h->next;
    if (h->next) h->next->prev = h->prev;
    h->next = h->prev = nullptr;
}

bool GuardBeforeOk(const DbgHeader* h) { return std::memcmp(h->guard, "BEFO", 4) == 0; }
bool GuardAfterOk(const DbgHeader* h) {
    return std::memcmp(reinterpret_cast<const char*>(h) + kHeaderBytes + h->size, "AFTE", 4) == 0;
}

// Checks one live block's guards, noting damage. True when intact.
bool CheckBlock(const DbgHeader* h) {
    const void* data = reinterpret_cast<const char*>(h) + kHeaderBytes;
    unsigned long addr = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data));
    bool before = GuardBeforeOk(h);
    // With the leading guard damaged the size in front of it cannot be trusted.
    bool after = before && GuardAfterOk(h);
    if (before && after) return true;
    if (!before)
        Note("Pointer x%lx underrun\n", addr);
    else
        Note("Pointer x%lx overrun\n", addr);
    Note("alloc'd from file '%s' line %d nbytes %d ptr %p name %s\n", h->file, int(h->line),
         int(h->size), data, h->name);
    return false;
}

bool ReadU32(FILE* f, uint32& out) {
    uint8 b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    ByteReader r(b, 4);
    out = r.u32();
    return r.ok();
}

bool WriteBytes(FILE* f, const void* p, size_t n) {
    return n == 0 || std::fwrite(p, 1, n, f) == n;
}

bool WriteU32(FILE* f, uint32 v) {
    ByteWriter w;
    w.u32(v);
    return WriteBytes(f, w.data().data(), w.size());
}

uint32 HomeSlot(const void* address) {
    return uint32(reinterpret_cast<uintptr_t>(address)) % uint32(GRIPS_MAX - 1) + 1;
}

[[noreturn]] void OutOfMemory(size_t size) {
    AKillGraphics();
    std::printf("\nOut of Memory, \n\t%d bytes", int(size));
    std::printf("\n %d total free", int(MemTotalFree()));
    std::printf("\n %d largest block", int(MemLargestFree()));
    std::printf("\n allocated from file %s line %d name %s\n", gOriginFile, gOriginLine,
                gOriginName);
    std::fflush(stdout);
    gLeakReport = false;
    std::exit(1);
}

// The one memory manager, constructed before every other static object.
MemoryMgr gTheMemoryMgr __attribute__((init_priority(101)));

}  // namespace

MemoryMgr* gMemMgr = nullptr;

// ---------------------------------------------------------------------------
// Debug allocator

void* DbgAlloc(size_t size, const char* file, int line, const char* name) {
    if (size > SIZE_MAX - kHeaderBytes - kTailBytes) return nullptr;
    size_t total = size + kHeaderBytes + kTailBytes;
    void* raw = gHeapAlloc ? gHeapAlloc(total) : std::malloc(total);
    if (!raw) return nullptr;
    DbgHeader* h = static_cast<DbgHeader*>(raw);
    std::memset(h, 0, kHeaderBytes);
    h->file = file ? file : "?";
    h->line = line;
    CopyName(h->name, name);
    h->clock = OsProcessorClock();
    h->size = size;
    std::memcpy(h->guard, "BEFO", 4);
    char* data = static_cast<char*>(raw) + kHeaderBytes;
    // A new block holds zeros, not what the heap held before: the gaps
    // between an object's fields and the fields nobody sets go into saved
    // games as they are, and two runs of one game must write the same file.
    std::memset(data, 0, size);
    std::memcpy(data + size, "AFTE", 4);
    gOriginName = "Not Set";
    h->next = gLiveHead;
    if (gLiveHead) gLiveHead->prev = h;
    gLiveHead = h;
    ++gLiveCount;
    gLiveBytes += long(size);
    if (gLiveBytes > gPeakBytes) gPeakBytes = gLiveBytes;
    return data;
}

void* DbgMalloc(size_t size, const char* /*file*/, int /*line*/, const char* /*name*/) {
    return DbgAlloc(size, gOriginFile, gOriginLine, gOriginName);
}

void DbgFree(void* address, const char* file, int line) {
    if (!address) return;
    if (!file) file = "?";
    DbgHeader* h = HeaderOf(address);
    unsigned long addr = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address));
    if (gLiveCount <= 0) Note("More frees than allocs at %s(%d)\n", file, line);
    bool before = GuardBeforeOk(h);
    if (!before) Note("Pointer x%lx underrun in %s(%d)\n", addr, file, line);
    if (before && !GuardAfterOk(h)) Note("Pointer x%lx overrun in %s(%d)\n", addr, file, line);
    Unlink(h);
    --gLiveCount;
    gLiveBytes -= long(h->size);
    if (gLiveBytes < 0)
        Note("error: mem_numalloc = %ld, dl->nbytes = %d.  %s(%d)\n", gLiveCount, int(h->size),
             file, line);
    if (gHeapFree)
        gHeapFree(h);
    else
        std::free(h);
}

void* DbgRealloc(void* address, size_t size, const char* file, int line) {
    if (size == 0) {
        DbgFree(address, file, line);
        return nullptr;
    }
    if (!address) return DbgAlloc(size, file, line, gOriginName);
    size_t old = HeaderOf(address)->size;
    void* p = DbgAlloc(size, file, line, gOriginName);
    if (!p) return nullptr;
    std::memcpy(p, address, old < size ? old : size);
    DbgFree(address, file, line);
    return p;
}

bool DbgCheckPointer(const void* address) {
    if (!address) return false;
    for (const DbgHeader* h = gLiveHead; h; h = h->next)
        if (reinterpret_cast<const char*>(h) + kHeaderBytes == address) return CheckBlock(h);
    Note("Pointer x%lx is not a live block\n",
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return false;
}

int DbgCheckAll() {
    int damaged = 0;
    for (const DbgHeader* h = gLiveHead; h; h = h->next)
        if (!CheckBlock(h)) ++damaged;
    return damaged;
}

int CheckMemory() {
    DbgCheckAll();
    uint32 largest = MemLargestFree();
    return largest ? int(MemTotalFree() / largest) : 0;
}

void DbgMemOpen() {
    if (gOpenNesting == 0) {
        gLiveCount = 0;
        gLiveBytes = 0;
        gPeakBytes = 0;
        gLiveHead = nullptr;
    }
    ++gOpenNesting;
}

void DbgMemClose() {
    if (gOpenNesting == 1 && gLeakReport) {
        for (const DbgHeader* h = gLiveHead; h; h = h->next)
            Note("Unfreed pointer: %s line %d name %s nbytes %ld\n", h->file, int(h->line),
                 h->name, long(h->size));
    }
    --gOpenNesting;
}

long DbgLiveCount() { return gLiveCount; }
long DbgLiveBytes() { return gLiveBytes; }
long DbgPeakBytes() { return gPeakBytes; }

void DbgSetHeap(DbgHeapAllocFn alloc, DbgHeapFreeFn release) {
    gHeapAlloc = alloc;
    gHeapFree = release;
}
void DbgSetNoteHook(DbgNoteFn fn) { gNoteHook = fn; }

// ---------------------------------------------------------------------------
// MemoryMgr: construction, searches and the index

MemoryMgr::MemoryMgr() {
    OsMemoryInit();
    DbgMemOpen();
    for (auto& e : entries_) e = GripEntry{};
    for (auto& w : inUse_) w = 0;
    fullWords_ = 0;
    for (auto& s : index_) s = IndexSlot{};
    cacheAddress_ = nullptr;
    cacheGrip_ = 1;
    systemCursor_ = 1;
    if (!gMemMgr) gMemMgr = this;
}

MemoryMgr::~MemoryMgr() {
    DbgMemClose();
    if (gMemMgr == this) gMemMgr = nullptr;
}

grip MemoryMgr::FindFreeGrip(grip start) {
    if (start < FIRST_REGULAR_GRIP || start >= GRIPS_MAX) start = FIRST_REGULAR_GRIP;
    // The first free grip of [from, to), or 0: in from's own word, else in
    // the first word after it that is not full.
    auto firstFree = [&](grip from, grip to) -> grip {
        const int w = from / 64;
        grip g;
        if (const std::uint64_t free = ~inUse_[w] & (~std::uint64_t(0) << (from % 64))) {
            g = grip(w * 64 + std::countr_zero(free));
        } else {
            const std::uint64_t open = w + 1 < 64 ? ~fullWords_ & (~std::uint64_t(0) << (w + 1)) : 0;
            const int next = std::countr_zero(open);
            if (next >= kUseWords) return 0;
            g = grip(next * 64 + std::countr_zero(~inUse_[next]));
        }
        return g < to ? g : 0;
    };
    for (int pass = 1;; ++pass) {
        if (grip g = firstFree(start, GRIPS_MAX)) return g;
        if (grip g = firstFree(FIRST_REGULAR_GRIP, start)) return g;
        if (pass >= kGripSearchPasses) APanic("Out of Grips");
        Purge(kGripSearchPurgeKb);
    }
}

grip MemoryMgr::FindFreeSystemGrip() {
    for (int pass = 1;; ++pass) {
        for (grip g = systemCursor_; g <= LAST_SYSTEM_GRIP; ++g)
            if (!entries_[g].address) {
                systemCursor_ = g + 1;
                return g;
            }
        for (grip g = 1; g <= LAST_SYSTEM_GRIP; ++g)
            if (!entries_[g].address) {
                systemCursor_ = g + 1;
                return g;
            }
        if (pass >= kGripSearchPasses) APanic("Out of System Grips");
        Purge(kGripSearchPurgeKb);
    }
}

void MemoryMgr::IndexInsert(grip g) {
    const void* a = entries_[g].address;
    uint32 s = HomeSlot(a);
    for (int i = 0; i < GRIPS_MAX - 1; ++i) {
        if (index_[s].g == 0 || index_[s].g == g) {
            index_[s] = IndexSlot{g, a};
            entries_[g].slot = uint16(s);
            return;
        }
        s = (s == uint32(GRIPS_MAX - 1)) ? 1 : s + 1;
    }
    // Every grip holds at most one slot and there are as many slots as grips.
    APanic("MemMgr: address index full");
}

void MemoryMgr::IndexRemove(grip g) {
    uint32 s = entries_[g].slot;
    if (s >= 1 && s < uint32(GRIPS_MAX) && index_[s].g == g) index_[s] = IndexSlot{};
    entries_[g].slot = 0;
}

// Releases an entry: its index slot, address, flags and slot number. The
// last-block cache forgets it, so a later object at the same address cannot
// be given this number.
void MemoryMgr::DropEntry(grip g) {
    IndexRemove(g);
    if (cacheGrip_ == g) cacheAddress_ = nullptr;
    entries_[g].address = nullptr;
    entries_[g].flags = 0;
    entries_[g].slot = 0;
    NoteUse(g);
}

// Brings g's bit in the in-use words up to date with its entry; called
// wherever an entry's address is set or cleared.
void MemoryMgr::NoteUse(grip g) {
    const int w = g / 64;
    const std::uint64_t bit = std::uint64_t(1) << (g % 64);
    if (entries_[g].address)
        inUse_[w] |= bit;
    else
        inUse_[w] &= ~bit;
    const std::uint64_t wordBit = std::uint64_t(1) << w;
    if (inUse_[w] == ~std::uint64_t(0))
        fullWords_ |= wordBit;
    else
        fullWords_ &= ~wordBit;
}

// ---------------------------------------------------------------------------
// Allocation, dereference and release

grip MemoryMgr::Alloc(size_t size, bool mayFail) {
    if (size > MAX_GRIP_ALLOC) {
        if (mayFail) return 0;
        APanic("unreasonably large alloc");
    }
    grip g = FindFreeGrip(kAllocStart);
    if (!AllocBlock(size, g, mayFail)) return 0;
    return g;
}

grip MemoryMgr::AllocSystem(size_t size) {
    if (size > MAX_GRIP_ALLOC) APanic("unreasonably large alloc");
    grip g = FindFreeSystemGrip();
    AllocBlock(size, g, false);
    return g;
}

void* MemoryMgr::AllocBlock(size_t size, grip g, bool mayFail) {
    if (g <= 0 || g >= GRIPS_MAX || entries_[g].address)
        APanicF("MemMgr::AllocBlock(g%d) - grip not free!", g);
    if (size > MAX_GRIP_ALLOC) {
        if (mayFail) return nullptr;
        APanic("unreasonably large alloc");
    }
    void* p;
    for (;;) {
        p = DbgMalloc(size, nullptr, 0, nullptr);
        cacheAddress_ = p;
        cacheGrip_ = g;
        if (p) break;
        if (Purge(uint32(size / 1024 + 1))) continue;
        p = DbgMalloc(size, nullptr, 0, nullptr);
        cacheAddress_ = p;
        if (p) break;
        if (mayFail) return nullptr;
        OutOfMemory(size);
    }
    GripEntry& e = entries_[g];
    e.address = p;
    e.size = uint32(size);
    e.owner = 0;
    e.flags = uint16(e.flags | GRIP_DATA);
    NoteUse(g);
    IndexInsert(g);
    return p;
}

void MemoryMgr::DerefFailed(grip g) const {
    if (uint32(g) >= uint32(GRIPS_MAX))
        APanicF("MemMgr::Deref(g%d) g >= GRIPS_MAX(%d)\n", g, GRIPS_MAX);
    if (g == 0) APanicF("MemMgr::Deref(g%d) - null grip!", g);
    APanicF("MemMgr::Deref(g%d) - null pointer!", g);
}

void* MemoryMgr::DerefDebug(grip g, int line, const char* file) const {
    if (!file) file = "?";
    if (uint32(g) >= uint32(GRIPS_MAX))
        APanicF("MemMgr::DerefDebug(g%d) g >= GRIPS_MAX(%d)! %s line %d\n", g, GRIPS_MAX, file,
                line);
    if (void* a = entries_[g].address) return a;
    if (g == 0) APanicF("MemMgr::DerefDebug(g%d) - null grip! %s line %d\n", g, file, line);
    APanicF("MemMgr::DerefDebug(g%d) - null pointer! %s line %d\n", g, file, line);
}

grip MemoryMgr::Realloc(grip g, size_t size) {
    void* old = Deref(g);
    GripEntry& e = entries_[g];
    if (!(e.flags & GRIP_DATA)) APanicF("MemMgr::Realloc(g%d) - not a data grip!", g);
    if (size > MAX_GRIP_ALLOC) APanic("unreasonably large alloc");
    DbgHeader* h = HeaderOf(old);
    // A new block of the new size (0 is a valid empty block here, so the grip
    // never loses its block); the old one stays until the copy is made.
    void* p = DbgAlloc(size, h->file, h->line, h->name);
    if (!p) OutOfMemory(size);
    std::memcpy(p, old, e.size < size ? e.size : size);
    DbgFree(old, __FILE__, __LINE__);
    IndexRemove(g);
    e.address = p;
    e.size = uint32(size);
    IndexInsert(g);
    if (cacheGrip_ == g) cacheAddress_ = p;
    return g;
}

void MemoryMgr::Free(grip g) {
    if (uint32(g) >= uint32(GRIPS_MAX)) APanicF("MemMgr::Free(g%d) >= GRIPS_MAX!\n", g);
    void* a = Deref(g);
    if (!(entries_[g].flags & GRIP_DATA)) {
        // Not the manager's memory: only the grip goes.
        DropEntry(g);
        return;
    }
    DbgFree(a, __FILE__, __LINE__);
    DropEntry(g);
}

// ---------------------------------------------------------------------------
// Lookups

grip MemoryMgr::GetGrip(const void* address) const {
    if (!address) APanic("Getting grip of null pointer");
    uint32 home = HomeSlot(address);
    auto hit = [&](uint32 s) { return index_[s].g != 0 && index_[s].address == address; };
    auto answer = [&](uint32 s) {
        grip g = index_[s].g;
        return (entries_[g].flags & GRIP_DATA) ? g : grip(0);
    };
    for (uint32 s = home; s < uint32(GRIPS_MAX); ++s)
        if (hit(s)) return answer(s);
    for (uint32 s = 1; s < home; ++s)
        if (hit(s)) return answer(s);
    return 0;
}

uint32 MemoryMgr::GetSize(grip g) const {
    if (g <= 0 || g >= GRIPS_MAX) return 0;
    const GripEntry& e = entries_[g];
    return (e.address && (e.flags & GRIP_DATA)) ? e.size : 0;
}

uint16 MemoryMgr::GetFlags(grip g) const {
    if (g <= 0 || g >= GRIPS_MAX || !entries_[g].address) return 0;
    return entries_[g].flags;
}


// ---------------------------------------------------------------------------
// Pointer grips

grip MemoryMgr::RegisterPointer(void* address, bool checkExisting, uint16 extraFlags) {
    grip g = 0;
    if (address && address == cacheAddress_ && cacheGrip_ != 0 &&
        entries_[cacheGrip_].address == address)
        g = cacheGrip_;
    else if (checkExisting)
        g = GetGrip(address);
    if (g) return g;

    // Numbered as Alloc numbers data grips, never from the address: the
    // address changes from run to run, and grip numbers travel in saved games
    // (a kept grip of a fresh process must land where the saving process had
    // it). Only the address index slot follows the address.
    g = FindFreeGrip(kAllocStart);
    uint32 offset = 0;
    grip owner = FindOwner(address, &offset);
    GripEntry& e = entries_[g];
    e.address = address;
    e.flags = uint16((extraFlags & ~GRIP_DATA) | GRIP_POINTER);
    e.size = offset;
    e.owner = uint32(owner);
    NoteUse(g);
    IndexInsert(g);
    if (!owner) {
        SetNoSave(g, false);
        SetKeep(g, false);
    }
    return g;
}

grip MemoryMgr::FindOwner(const void* address, uint32* offset) {
    if (!address) APanic("Attempt to FindOwner of null pointer");
    if (offset) *offset = 0;
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    grip start = (cacheGrip_ >= 1 && cacheGrip_ < GRIPS_MAX) ? cacheGrip_ : 1;
    auto inside = [&](grip g) {
        const GripEntry& e = entries_[g];
        if (!e.address || !(e.flags & GRIP_DATA)) return false;
        uintptr_t b = reinterpret_cast<uintptr_t>(e.address);
        return b < a && a < b + e.size;
    };
    auto take = [&](grip g) {
        if (offset) *offset = uint32(a - reinterpret_cast<uintptr_t>(entries_[g].address));
        cacheGrip_ = g;
        cacheAddress_ = entries_[g].address;
        return g;
    };
    // An object's members are built inside the block its `new` made, often
    // after other blocks (their own storage) were made: that block is asked
    // first. Blocks never overlap, so the answer is the scan's.
    if (objectBlock_ >= 1 && objectBlock_ < GRIPS_MAX && inside(objectBlock_)) return take(objectBlock_);
    for (grip g = start; g < GRIPS_MAX; ++g)
        if (inside(g)) return take(g);
    for (grip g = 1; g < start; ++g)
        if (inside(g)) return take(g);
    return 0;
}

void MemoryMgr::ReleasePointer(grip g) {
    if (g <= 0 || g >= GRIPS_MAX) return;
    const GripEntry& e = entries_[g];
    if (e.address && (e.flags & GRIP_POINTER)) DropEntry(g);
}

int MemoryMgr::MoveGrip(grip from, grip to) {
    if (from == to) return 0;
    if (from <= 0 || from >= GRIPS_MAX || to <= 0 || to >= GRIPS_MAX) return 1;
    if (entries_[to].flags != 0 || entries_[to].address) return 1;
    if (!entries_[from].address) return 1;
    entries_[to] = entries_[from];
    entries_[from].address = nullptr;
    entries_[from].flags = 0;
    entries_[from].slot = 0;
    NoteUse(from);
    NoteUse(to);
    uint32 s = entries_[to].slot;
    if (s >= 1 && s < uint32(GRIPS_MAX)) index_[s] = IndexSlot{to, entries_[to].address};
    if (cacheGrip_ == from) cacheGrip_ = to;
    if (objectBlock_ == from) objectBlock_ = to;
    return 0;
}

void MemoryMgr::ApplyFlag(grip g, uint16 flag, bool undo) {
    if (g <= 0 || g >= GRIPS_MAX) return;
    auto apply = [&](GripEntry& e) {
        e.flags = undo ? uint16(e.flags & ~flag) : uint16(e.flags | flag);
    };
    GripEntry& e = entries_[g];
    if (!e.address) return;
    uint32 owner;
    if (e.flags & GRIP_POINTER) {
        if (e.owner == 0) {
            apply(e);
            return;
        }
        owner = e.owner;
        if (owner < uint32(GRIPS_MAX) && entries_[owner].address &&
            (entries_[owner].flags & GRIP_DATA))
            apply(entries_[owner]);
    } else if (e.flags & GRIP_DATA) {
        owner = uint32(g);
        apply(e);
    } else {
        return;
    }
    for (grip i = 1; i < GRIPS_MAX; ++i) {
        GripEntry& p = entries_[i];
        if (p.address && (p.flags & GRIP_POINTER) && p.owner == owner) apply(p);
    }
}

void MemoryMgr::SetNoSave(grip g, bool undo) { ApplyFlag(g, GRIP_NOSAVE, undo); }
void MemoryMgr::SetKeep(grip g, bool undo) { ApplyFlag(g, GRIP_KEEP, undo); }

// True when the data grip owner (in use) stays through FreeAll and restores:
// a system grip, or a kept one.
bool MemoryMgr::OwnerSurvives(uint32 owner) const {
    if (owner == 0 || owner >= uint32(GRIPS_MAX)) return false;
    const GripEntry& o = entries_[owner];
    if (!o.address || !(o.flags & GRIP_DATA)) return false;
    return owner < uint32(FIRST_REGULAR_GRIP) || (o.flags & GRIP_KEEP);
}

// True when the grip in use stays through FreeAll and restores: it is kept,
// and a pointer grip's owner stays too (its address would dangle otherwise).
bool MemoryMgr::Survives(grip g) const {
    const GripEntry& e = entries_[g];
    if (!e.address || !(e.flags & GRIP_KEEP)) return false;
    if ((e.flags & GRIP_POINTER) && e.owner != 0) return OwnerSurvives(e.owner);
    return true;
}

void MemoryMgr::FreeAll() {
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        const GripEntry& e = entries_[g];
        if (e.address && (e.flags & GRIP_POINTER) && !Survives(g)) DropEntry(g);
    }
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        const GripEntry& e = entries_[g];
        if (e.address && (e.flags & GRIP_DATA) && !(e.flags & GRIP_KEEP)) Free(g);
    }
}

// ---------------------------------------------------------------------------
// Grip records

bool MemoryMgr::WriteRecord(grip g, FILE* file) const {
    const GripEntry& e = entries_[g];
    bool data = (e.flags & (GRIP_DATA | GRIP_POINTER)) == GRIP_DATA;
    ByteWriter w;
    w.u8(1);
    if (data) {
        const DbgHeader* h = HeaderOf(e.address);
        w.u32(0);  // next block
        w.u32(0);  // previous block
        w.u32(0);  // origin file text
        w.i32(h->line);
        w.bytes(h->name, 15);
        w.u8(0);
        // The processor time of the allocation is this run's own and no
        // reader uses it: two runs of one game write the same bytes.
        w.u32(0);
        w.u32(e.size);
        w.bytes("BEFO", 4);
    } else {
        // The bytes in front of a registered object are not ours to read.
        w.zeros(44);
    }
    w.u32(0);  // address
    w.u16(e.flags);
    w.u16(0);  // index slot: it follows from the address, recomputed by a reader
    w.u32(e.size);
    w.u32(data ? 0 : e.owner);
    if (!WriteBytes(file, w.data().data(), w.size())) return false;
    return !data || WriteBytes(file, e.address, e.size);
}

int MemoryMgr::SaveGrip(grip g, FILE* file) {
    if (!file || g <= 0 || g >= GRIPS_MAX || !entries_[g].address) return 1;
    return WriteRecord(g, file) ? 0 : 1;
}

int MemoryMgr::SaveAll(FILE* file) {
    if (!file) return 1;
    bool ok = true;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        const GripEntry& e = entries_[g];
        if (!e.address || e.flags == 0 || (e.flags & GRIP_NOSAVE)) continue;
        if (!WriteU32(file, uint32(g)) || !WriteRecord(g, file)) {
            ok = false;
            break;
        }
    }
    bool endOk = WriteU32(file, GRIP_LIST_END);
    return ok && endOk ? 0 : 1;
}

// Reads one grip record. A data grip's bytes go into a new block that is not
// yet in the table. False (nothing kept) on a short read, a type other than
// data or pointer, or a size above the limit or beyond the end of the file.
bool MemoryMgr::ReadStaged(FILE* file, StagedGrip& s) {
    s.block = nullptr;
    uint8 lead;
    if (std::fread(&lead, 1, 1, file) != 1) return false;
    int32 line = gOriginLine;
    char name[16];
    CopyName(name, gOriginName);
    if (lead) {
        uint8 hdr[44];
        if (std::fread(hdr, 1, sizeof hdr, file) != sizeof hdr) return false;
        ByteReader r(hdr, sizeof hdr);
        r.skip(12);
        line = r.i32();
        r.bytes(name, 16);
        name[15] = 0;
        if (!r.ok()) return false;
    }
    uint8 ent[16];
    if (std::fread(ent, 1, sizeof ent, file) != sizeof ent) return false;
    ByteReader r(ent, sizeof ent);
    r.u32();  // address: recomputed
    s.flags = r.u16();
    r.u16();  // index slot: recomputed
    s.sizeOrOffset = r.u32();
    s.owner = r.u32();
    if (!r.ok()) return false;
    // The manager only ever writes the flags it defines.
    if (s.flags & ~GRIP_FLAGS_DEFINED) return false;

    uint16 type = s.flags & (GRIP_DATA | GRIP_POINTER);
    if (type == GRIP_POINTER) return true;
    if (type != GRIP_DATA) return false;
    s.owner = 0;
    size_t size = s.sizeOrOffset;
    if (size > MAX_GRIP_ALLOC) return false;
    long length = AFileLength(file);
    long pos = std::ftell(file);
    if (length >= 0 && pos >= 0 && long(size) > length - pos) return false;
    void* block = DbgAlloc(size, gOriginFile, line, name);
    if (!block) return false;
    if (size && std::fread(block, 1, size, file) != size) {
        DbgFree(block, __FILE__, __LINE__);
        return false;
    }
    s.block = block;
    return true;
}

// True when owner is a data grip in use whose block holds offset strictly
// after its first byte.
bool MemoryMgr::OwnerHolds(uint32 owner, uint32 offset) const {
    if (owner == 0 || owner >= uint32(GRIPS_MAX)) return false;
    const GripEntry& o = entries_[owner];
    if (!o.address || !(o.flags & GRIP_DATA)) return false;
    return offset >= 1 && offset < o.size;
}

void MemoryMgr::Install(const StagedGrip& s) {
    GripEntry& e = entries_[s.g];
    e.flags = s.flags;
    e.slot = 0;
    e.size = s.sizeOrOffset;
    if (s.flags & GRIP_DATA) {
        e.address = s.block;
        e.owner = 0;
    } else {
        e.address = static_cast<char*>(entries_[s.owner].address) + s.sizeOrOffset;
        e.owner = s.owner;
    }
    NoteUse(s.g);
    IndexInsert(s.g);
}

int MemoryMgr::RestoreGrip(grip g, FILE* file) {
    if (!file || g <= 0 || g >= GRIPS_MAX) return 1;
    if (entries_[g].address) APanicF("Restore grip still in use - gnum: %d", g);
    StagedGrip s{};
    s.g = g;
    if (!ReadStaged(file, s)) return 1;
    if ((s.flags & GRIP_POINTER) && (!OwnerHolds(s.owner, s.sizeOrOffset) ||
                                     ((s.flags & GRIP_KEEP) && !OwnerSurvives(s.owner))))
        return 1;
    Install(s);
    return 0;
}

// Reads the grip list up to its end marker. Every record is checked and every
// block read before the table is touched: the numbers (regular, not repeated,
// not in use), the records (ReadStaged) and the owners of pointer grips (a
// data grip of the list or one in use, holding the offset; a kept pointer grip
// needs an owner that is kept too). Then the data
// grips go in under their numbers, and the pointer grips after them.
int MemoryMgr::ReadAllGrips(FILE* file) {
    std::vector<StagedGrip> staged;
    std::vector<int> at(GRIPS_MAX, -1);
    bool ok = true;
    for (;;) {
        uint32 n;
        if (!ReadU32(file, n)) {
            ok = false;
            break;
        }
        if (n == GRIP_LIST_END) break;
        if (n < uint32(FIRST_REGULAR_GRIP) || n >= uint32(GRIPS_MAX) || at[n] >= 0 ||
            entries_[n].address) {
            ok = false;
            break;
        }
        StagedGrip s{};
        s.g = grip(n);
        if (!ReadStaged(file, s)) {
            ok = false;
            break;
        }
        at[n] = int(staged.size());
        staged.push_back(s);
    }
    if (ok) {
        for (const StagedGrip& s : staged) {
            if (!(s.flags & GRIP_POINTER)) continue;
            if (s.owner < uint32(GRIPS_MAX) && at[s.owner] >= 0) {
                const StagedGrip& o = staged[size_t(at[s.owner])];
                if (!(o.flags & GRIP_DATA) || s.sizeOrOffset < 1 ||
                    s.sizeOrOffset >= o.sizeOrOffset ||
                    ((s.flags & GRIP_KEEP) && !(o.flags & GRIP_KEEP))) {
                    ok = false;
                    break;
                }
            } else if (!OwnerHolds(s.owner, s.sizeOrOffset) ||
                       ((s.flags & GRIP_KEEP) && !OwnerSurvives(s.owner))) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        for (const StagedGrip& s : staged)
            if (s.block) DbgFree(s.block, __FILE__, __LINE__);
        return 1;
    }
    for (const StagedGrip& s : staged)
        if (s.flags & GRIP_DATA) Install(s);
    for (const StagedGrip& s : staged)
        if (s.flags & GRIP_POINTER) Install(s);
    return 0;
}

bool MemoryMgr::RebuildHash() {
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        GripEntry& e = entries_[g];
        if (!e.address || !(e.flags & GRIP_POINTER) || e.owner == 0) continue;
        if (!OwnerHolds(e.owner, e.size)) return true;
        IndexRemove(g);
        e.address = static_cast<char*>(entries_[e.owner].address) + e.size;
        IndexInsert(g);
    }
    return false;
}

// ---------------------------------------------------------------------------
// The archive callback

// The regular grips that FreeAll would take leave the table but keep their
// blocks, so a failed restore can put them back.
void MemoryMgr::BeginRestore() {
    if (restorePending_) CommitRestore();
    setAside_.clear();
    keptAtBegin_.reset();
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        const GripEntry& e = entries_[g];
        if (!e.address) continue;
        if (Survives(g)) {
            keptAtBegin_.set(size_t(g));
            continue;
        }
        setAside_.push_back(SetAside{g, e});
        DropEntry(g);
    }
    restorePending_ = true;
}

void MemoryMgr::CommitRestore() {
    for (const SetAside& s : setAside_)
        if (s.entry.flags & GRIP_DATA) DbgFree(s.entry.address, __FILE__, __LINE__);
    setAside_.clear();
    keptAtBegin_.reset();
    restorePending_ = false;
}

void MemoryMgr::AbortRestore() {
    if (!restorePending_) return;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        const GripEntry& e = entries_[g];
        if (e.address && !keptAtBegin_.test(size_t(g)) && (e.flags & GRIP_POINTER)) DropEntry(g);
    }
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        const GripEntry& e = entries_[g];
        if (e.address && !keptAtBegin_.test(size_t(g))) Free(g);
    }
    for (const SetAside& s : setAside_) {
        entries_[s.g] = s.entry;
        NoteUse(s.g);
        IndexInsert(s.g);
    }
    setAside_.clear();
    keptAtBegin_.reset();
    restorePending_ = false;
}

int MemoryMgr::Archive(uint16 mode, FILE* file) {
    switch (mode) {
    case SAVE_WRITE:
        return SaveAll(file);
    case RESTORE_BEGIN:
        BeginRestore();
        return 0;
    case RESTORE_READ: {
        int r = file ? ReadAllGrips(file) : 1;
        if (r) AbortRestore();
        return r;
    }
    case RESTORE_END:
        if (restorePending_) CommitRestore();
        return 0;
    default:
        return 0;
    }
}

int MemoryMgr::SaveCallback(uint16 mode, FILE* file) {
    return gMemMgr ? gMemMgr->Archive(mode, file) : 1;
}

// ---------------------------------------------------------------------------
// Wrappers

bool AMemMgrReady() { return gMemMgr != nullptr; }
grip AAlloc(size_t size) { return gMemMgr->Alloc(size, false); }
grip AAllocSystem(size_t size) { return gMemMgr->AllocSystem(size); }
grip ARealloc(grip g, size_t size) { return gMemMgr->Realloc(g, size); }
void AFree(grip g) { gMemMgr->Free(g); }

int ASaveGrip(grip g, FILE* file) {
    if (!file) return 1;
    bool ok = WriteU32(file, uint32(g));
    int r = gMemMgr->SaveGrip(g, file);
    return ok && r == 0 ? 0 : 1;
}

int ARestoreGrip(grip* out, FILE* file) {
    if (out) *out = 0;
    if (!file || !gMemMgr) return 1;
    uint32 n;
    if (!ReadU32(file, n)) return 1;
    // The number comes from the file: refuse one that is out of range or
    // taken instead of stopping the program.
    if (n == 0 || n >= uint32(GRIPS_MAX) || gMemMgr->GripState(grip(n)) != 2) return 1;
    if (gMemMgr->RestoreGrip(grip(n), file)) return 1;
    if (out) *out = grip(n);
    return 0;
}

int AMoveGrip(grip from, grip to) { return gMemMgr->MoveGrip(from, to); }
grip AGetGrip(const void* address) { return gMemMgr->GetGrip(address); }
uint32 AGetGripSize(grip g) { return gMemMgr->GetSize(g); }
grip ARegisterPointer(void* address, bool checkExisting, uint16 flags) {
    return gMemMgr->RegisterPointer(address, checkExisting, flags);
}
void AReleasePointer(grip g) {
    if (gMemMgr) gMemMgr->ReleasePointer(g);
}
void ASetLeakReport(bool on) { gLeakReport = on; }
bool ALeakReport() { return gLeakReport; }
void ASetNoSave(grip g, bool undo) { gMemMgr->SetNoSave(g, undo); }
void ASetKeep(grip g, bool undo) { gMemMgr->SetKeep(g, undo); }
void AAbortRestore() {
    if (gMemMgr) gMemMgr->AbortRestore();
}
void AMemDebugHook() { MemDebugHook(nullptr); }
void ASetPurgeHook(PurgeFn fn) { gPurgeHook = fn; }

void* AObjectNew(size_t size) {
    if (size == 0) size = 1;
    const grip g = gMemMgr->Alloc(size, false);
    gMemMgr->NoteObjectBlock(g);
    return gMemMgr->Deref(g);
}

void AObjectDelete(void* address) {
    // Objects deleted while the program exits, after the manager, are left alone.
    if (!address || !gMemMgr) return;
    grip g = gMemMgr->GetGrip(address);
    if (g)
        gMemMgr->Free(g);
    else
        Note("Free-ing unalloc'ed object");
}

void* NewSystemObject(size_t size) {
    if (size == 0) size = 1;
    const grip g = gMemMgr->AllocSystem(size);
    gMemMgr->NoteObjectBlock(g);
    return gMemMgr->Deref(g);
}

void MemDebugHook(void* /*object*/) {}
void DumpMemory(int /*number*/, const char* /*title*/, int /*flag*/) {}
uint32 MemTotalFree() { return OsTotalFreeMemory(); }
uint32 MemLargestFree() { return OsLargestFreeBlock(); }
