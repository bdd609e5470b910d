// The memory manager: grips, the debug allocator, and the grip records that
// carry all objects through saved games.
//
// GRIPS
//   All dynamic memory of the engine and the game is reached through grips. A
//   grip is the number of an entry in the one table of GRIPS_MAX (3000)
//   entries:
//     0          the null grip, never handed out;
//     1 .. 34    system grips: long-lived engine blocks (managers, queues, list
//                node arrays). Handed out round-robin. Never saved by SaveAll,
//                never freed by FreeAll or a restore;
//     35 .. 2999 regular grips: data grips from AAlloc and the object
//                allocation operators, and every pointer grip.
//   A data grip holds a block the manager allocated; a pointer grip holds the
//   address of an object that lives elsewhere (inside another block, in static
//   memory or on the stack) and was registered with ARegisterPointer.
//
//   Records keep grips, never addresses, and turn a grip into an address at
//   each use with ADeref. A bad grip (0, 3000 or more, or free) is fatal.
//
// WHEN ADDRESSES GO STALE
//   - An address from ADeref stays valid until its grip is freed (AFree, the
//     object release operator, FreeAll), reallocated (ARealloc gives the same
//     grip a new address) or restored (a restore replaces every regular grip
//     that is not kept).
//   - Allocation never moves another block, but an allocation that finds the
//     heap short, and a grip search that finds no free grip, call the purge
//     hook (the resource manager drops unlocked resources), so an address
//     inside an unlocked resource may go stale across any allocation (AAlloc,
//     AAllocSystem, AObjectNew, NewSystemObject, ARegisterPointer).
//   - A grip number stays valid until its grip is freed; freed numbers are
//     handed out again.
//
// OBJECT STORAGE
//   The global operator new and delete are not replaced. Engine classes take
//   their storage from grips by deriving from GripStorage (class-level
//   operator new/delete): `new T` puts the object into a fresh data grip,
//   `new (NewSystem) T` into a system grip, `delete p` frees the data grip.
//
// SAVED GAMES
//   MemoryMgr::SaveCallback is the memory manager's archive callback. It must
//   be the first callback registered with the save service, so it runs last in
//   every mode. SAVE_WRITE writes every savable regular grip (see SaveAll);
//   RESTORE_BEGIN takes the regular grips that are not kept out of the table
//   (as FreeAll would) but keeps their blocks aside; RESTORE_READ checks
//   every record and only then brings the saved grips back under their saved
//   numbers; RESTORE_END releases the grips put aside. A failed RESTORE_READ
//   puts the previous grips back by itself. When the restore fails anywhere
//   else after RESTORE_BEGIN (another callback, RebuildHash), the save service
//   calls AAbortRestore to put them back.
//
// Grip record (one grip in a saved game or from ASaveGrip), little-endian:
//   u8 1
//   44-byte header: u32 0, u32 0, u32 0 (link and file fields, recomputed),
//       i32 origin line, char[16] origin name (byte 15 is 0), u32 0 (the
//       allocation's processor time, this run's own), u32 size, "BEFO"; all
//       zero for a pointer grip
//   16-byte entry: u32 0 (address, recomputed), u16 flags, u16 0 (index
//       slot, recomputed), u32 size (data grip) or offset in the owner
//       (pointer grip), u32 0 (data grip; end address, recomputed) or owner
//       grip
//   the size bytes of the data (data grips only)
// SaveAll writes (u32 grip number, record) for each grip and ends with u32
// 0xFFFF.
//
// Everything runs on the main thread.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "ARCHIVE.HPP"
#include "TYPES.HPP"

constexpr int GRIPS_MAX = 3000;
constexpr grip LAST_SYSTEM_GRIP = 34;
constexpr grip FIRST_REGULAR_GRIP = 35;
// The largest block one allocation may ask for (8 MB, inclusive).
constexpr size_t MAX_GRIP_ALLOC = 0x800000;
// The end marker of the grip list in a saved game.
constexpr uint32 GRIP_LIST_END = 0xFFFF;

// Grip flags.
constexpr uint16 GRIP_DATA = 0x01;     // the block was allocated by the manager
constexpr uint16 GRIP_POINTER = 0x02;  // a registered object the manager did not allocate
constexpr uint16 GRIP_NOSAVE = 0x04;   // not written into saved games
constexpr uint16 GRIP_KEEP = 0x08;     // survives FreeAll and restores
constexpr uint16 GRIP_OBJECT = 0x10;   // pointer grip registered by an engine object
// Every flag the manager defines; a grip record with any other bit is damaged.
constexpr uint16 GRIP_FLAGS_DEFINED =
    GRIP_DATA | GRIP_POINTER | GRIP_NOSAVE | GRIP_KEEP | GRIP_OBJECT;

// One grip table entry as it lies in memory. The saved form is the 16-byte
// entry of the grip record above; addresses are never written.
struct GripEntry {
    void* address;  // block data or object; null when the entry is free
    uint32 size;    // data grip: size of the data; pointer grip: offset inside its owner
    uint32 owner;   // pointer grip: the data grip whose block holds the object, 0 if none
    uint16 flags;
    uint16 slot;    // slot of the address in the address index, 1..2999
};

// The resource manager's purge: asked to free at least `kilobytes` KB of
// unlocked resources; returns true when it freed anything.
using PurgeFn = bool (*)(uint32 kilobytes);

class MemoryMgr {
public:
    MemoryMgr();
    virtual ~MemoryMgr();
    MemoryMgr(const MemoryMgr&) = delete;
    MemoryMgr& operator=(const MemoryMgr&) = delete;

    // New regular data grip of size bytes. Above MAX_GRIP_ALLOC: 0 with
    // mayFail, else fatal "unreasonably large alloc". With mayFail a heap
    // shortage (after purges) gives 0; without it, the out-of-memory stop.
    grip Alloc(size_t size, bool mayFail);
    // New system data grip (1..34); same size limit, never returns 0.
    grip AllocSystem(size_t size);
    // Gets a block for the free grip g (used by Alloc and AllocSystem).
    void* AllocBlock(size_t size, grip g, bool mayFail);

    // Address held by g. Fatal for a grip of 3000 or more, the null grip and a
    // free grip. Data grips and pointer grips dereference alike.
    void* Deref(grip g) const {
        uint32 u = uint32(g);
        if (u < uint32(GRIPS_MAX)) {
            void* a = entries_[u].address;
            if (a) return a;
        }
        DerefFailed(g);
    }
    // Deref whose fatal messages name the caller's source line and file.
    void* DerefDebug(grip g, int line, const char* file) const;

    // New size for a data grip; the data is kept up to the smaller size, the
    // grip number stays and the address changes. Fatal for a pointer grip.
    grip Realloc(grip g, size_t size);
    // Frees a data grip (fatal for 3000 or more, the null grip, a free grip).
    // A pointer grip is only dropped (the object is not the manager's).
    void Free(grip g);

    // The data grip whose block starts at address, else 0. Fatal for null.
    grip GetGrip(const void* address) const;
    // Size of a data grip's block; 0 for anything else.
    uint32 GetSize(grip g) const;
    // 0 null grip, 1 out of range (3000 or more), 2 free, 3 in use. Inline:
    // the view asks it for each object of its table a pass.
    int GripState(grip g) const {
        if (g == 0) return 0;
        if (uint32(g) >= uint32(GRIPS_MAX)) return 1;
        return entries_[g].address ? 3 : 2;
    }
    // Flags of an entry in use; 0 for a free or out-of-range grip.
    uint16 GetFlags(grip g) const;
    // The entry of grip 1..2999 (read only), null out of range.
    const GripEntry* Entry(grip g) const { return g > 0 && g < GRIPS_MAX ? &entries_[g] : nullptr; }
    // Records the block the last `new` of an object took: the objects built
    // inside it (its members) ask FindOwner for that block first.
    void NoteObjectBlock(grip g) { objectBlock_ = g; }

    // The object's own grip. The block allocated last (or, with
    // checkExisting, any block starting at address) gives its data grip;
    // otherwise a new pointer grip, owned by the block the address lies inside
    // (not at its first byte), or unowned and then marked not saved and kept.
    // A new pointer grip takes the first free regular number, as Alloc's data
    // grips do, so the numbering is the same in every run whatever the
    // addresses.
    grip RegisterPointer(void* address, bool checkExisting, uint16 extraFlags);
    // The data grip whose block holds address strictly after its first byte;
    // the offset from the block start goes to *offset (0 when none). 0 if none.
    grip FindOwner(const void* address, uint32* offset);
    // Drops a pointer grip; a data grip and the null grip are left alone.
    void ReleasePointer(grip g);
    // Moves an entry to another number: 0 moved (or from == to), 1 refused
    // (target in use, either number out of range, or nothing at from).
    // Pointer grips owned by from keep from as their owner.
    int MoveGrip(grip from, grip to);

    // Set (undo false) or clear (undo true) GRIP_NOSAVE / GRIP_KEEP on: an
    // unowned pointer grip alone; else on the data grip (the grip itself or a
    // pointer grip's owner) and every pointer grip owned by it.
    void SetNoSave(grip g, bool undo);
    void SetKeep(grip g, bool undo);

    // Drops every regular pointer grip and frees every regular data grip that
    // lacks GRIP_KEEP; a kept pointer grip whose owner is freed goes too. No
    // destructor runs.
    void FreeAll();

    // Writes every regular grip in use without GRIP_NOSAVE, then the end
    // marker. 0, or 1 when a write was short.
    int SaveAll(FILE* file);
    // Writes the grip record of g. 0, or 1 on a short write or a free grip.
    int SaveGrip(grip g, FILE* file);
    // Reads one grip record into grip g (1..2999). The record is checked
    // first: a type other than data or pointer, a flag bit the manager does
    // not define, a size above MAX_GRIP_ALLOC or beyond the end of the file, a
    // short read, a pointer grip whose owner is not a data grip holding its
    // offset, or a kept pointer grip whose owner would not survive FreeAll
    // and restores, gives 1 and changes nothing.
    // Fatal "Restore grip still in use - gnum: %d" when g is in use.
    int RestoreGrip(grip g, FILE* file);
    // Re-points every owned pointer grip at its owner's block + offset. True
    // (failure) when an owner is not a data grip or does not hold the offset.
    bool RebuildHash();

    // System grips are handed out from 1 again, as in a fresh process. For a
    // test that starts the program more than once in one process: managers'
    // records name their system grips, and a second start would otherwise
    // number them on from where the first left off.
    void RestartSystemNumbering() { systemCursor_ = 1; }

    // The archive callback's work on this manager (see SAVED GAMES above).
    int Archive(uint16 mode, FILE* file);
    // The archive callback registered with the save service; acts on the
    // global manager.
    static int SaveCallback(uint16 mode, FILE* file);
    // Puts back the grips set aside by RESTORE_BEGIN, dropping every regular
    // grip the restore brought; does nothing when no restore is pending.
    void AbortRestore();
    bool RestorePending() const { return restorePending_; }

private:
    struct SetAside {
        grip g;
        GripEntry entry;
    };
    struct StagedGrip {
        grip g;
        uint16 flags;
        uint32 sizeOrOffset;
        uint32 owner;
        void* block;  // data grips: the new block with the saved bytes
    };

    [[noreturn]] void DerefFailed(grip g) const;
    grip FindFreeGrip(grip start);
    grip FindFreeSystemGrip();
    void IndexInsert(grip g);
    void IndexRemove(grip g);
    void DropEntry(grip g);
    void NoteUse(grip g);
    void ApplyFlag(grip g, uint16 flag, bool undo);
    bool WriteRecord(grip g, FILE* file) const;
    bool ReadStaged(FILE* file, StagedGrip& out);
    bool OwnerHolds(uint32 owner, uint32 offset) const;
    bool OwnerSurvives(uint32 owner) const;
    bool Survives(grip g) const;
    void Install(const StagedGrip& s);
    int ReadAllGrips(FILE* file);
    void BeginRestore();
    void CommitRestore();

    struct IndexSlot {
        grip g;
        const void* address;
    };

    GripEntry entries_[GRIPS_MAX];
    // One bit a grip, set while its entry holds an address, and one bit a
    // word of those, set while all 64 of its grips are in use: the lowest
    // free number is found in two steps, however many grips are live.
    static constexpr int kUseWords = (GRIPS_MAX + 63) / 64;
    static_assert(kUseWords <= 64, "one summary word");
    std::uint64_t inUse_[kUseWords] = {};
    std::uint64_t fullWords_ = 0;
    IndexSlot index_[GRIPS_MAX];  // slots 1..2999; slot 0 unused
    const void* cacheAddress_;    // last block allocated or found by FindOwner
    grip cacheGrip_;
    grip objectBlock_ = 0;        // block of the object made last (NoteObjectBlock)
    grip systemCursor_;
    bool restorePending_ = false;
    std::vector<SetAside> setAside_;
    std::bitset<GRIPS_MAX> keptAtBegin_;
};

// The one memory manager (a static object constructed before any other);
// null before its construction and after its destruction.
extern MemoryMgr* gMemMgr;

// ---- Wrappers, each acting on the global manager.
bool AMemMgrReady();
grip AAlloc(size_t size);                 // Alloc(size, mayFail false)
grip AAllocSystem(size_t size);
grip ARealloc(grip g, size_t size);
void AFree(grip g);
inline void* ADeref(grip g) { return gMemMgr->Deref(g); }
#define ADerefDebug(g) (gMemMgr->DerefDebug((g), __LINE__, __FILE__))
// u32 grip number, then its grip record; 1 if any write was short, else 0.
int ASaveGrip(grip g, FILE* file);
// Reads a u32 grip number and the record into that number. 1 (and *out 0)
// when the read is short, the number is not 1..2999, the number is in use or
// the record is refused; the table is then unchanged.
int ARestoreGrip(grip* out, FILE* file);
int AMoveGrip(grip from, grip to);
grip AGetGrip(const void* address);
uint32 AGetGripSize(grip g);
grip ARegisterPointer(void* address, bool checkExisting, uint16 flags);
void AReleasePointer(grip g);
void ASetLeakReport(bool on);
bool ALeakReport();
void ASetNoSave(grip g, bool undo);
void ASetKeep(grip g, bool undo);
void AAbortRestore();
void AMemDebugHook();

// The purge hook; the resource manager installs its purge here. Null (the
// start) means nothing can be purged.
void ASetPurgeHook(PurgeFn fn);

// ---- Object allocation (what the object allocation operators call).
// A data grip of size bytes (0 counts as 1); returns its address.
void* AObjectNew(size_t size);
// Frees the data grip whose block starts at address; null does nothing; any
// other address is left alone ("Free-ing unalloc'ed object" debug note).
void AObjectDelete(void* address);
// Like AObjectNew, in a system grip.
void* NewSystemObject(size_t size);

struct NewSystemTag {};
inline constexpr NewSystemTag NewSystem{};

// Base of every engine class whose objects live in grips. It has no data and
// no virtual functions.
class GripStorage {
public:
    static void* operator new(size_t size) { return AObjectNew(size); }
    static void* operator new[](size_t size) { return AObjectNew(size); }
    static void* operator new(size_t size, NewSystemTag) { return NewSystemObject(size); }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) { AObjectDelete(p); }
    static void operator delete[](void* p) { AObjectDelete(p); }
    static void operator delete(void* p, NewSystemTag) { AObjectDelete(p); }
    static void operator delete(void*, void*) noexcept {}
};

// ---- Hooks that do nothing, and the memory queries.
void MemDebugHook(void* object);
void DumpMemory(int number, const char* title, int flag);
uint32 MemTotalFree();
uint32 MemLargestFree();

// ---- The debug allocator. Every block carries a header with its origin and
// a guard word before the data and another after it.
// Allocates with the current origin (its own origin arguments are ignored).
void* DbgMalloc(size_t size, const char* file, int line, const char* name);
// Allocates size bytes with the given origin; null (nothing changed) when the
// heap is short. The current origin name becomes "Not Set".
void* DbgAlloc(size_t size, const char* file, int line, const char* name);
// Releases a block from DbgAlloc (null does nothing); damaged guards are
// noted, the block is released anyway.
void DbgFree(void* address, const char* file, int line);
// size 0 frees and gives null; a null address allocates; otherwise a new
// block with the smaller size copied, the old one freed; on failure null and
// the old block stays.
void* DbgRealloc(void* address, size_t size, const char* file, int line);
// Checks the guards of a live block; false (with a note) when one is damaged
// or the address is not a live block.
bool DbgCheckPointer(const void* address);
// Checks every live block; returns the number of damaged ones.
int DbgCheckAll();
// DbgCheckAll, then MemTotalFree / MemLargestFree.
int CheckMemory();
void DbgMemOpen();
void DbgMemClose();
long DbgLiveCount();
long DbgLiveBytes();
long DbgPeakBytes();

// Test seams, never reachable from a player setting. DbgSetHeap replaces the
// runtime heap under the debug allocator (null restores malloc and free);
// DbgSetNoteHook receives every debug note as well as the debug monitor.
using DbgHeapAllocFn = void* (*)(size_t bytes);
using DbgHeapFreeFn = void (*)(void* p);
using DbgNoteFn = void (*)(const char* text);
void DbgSetHeap(DbgHeapAllocFn alloc, DbgHeapFreeFn release);
void DbgSetNoteHook(DbgNoteFn fn);
