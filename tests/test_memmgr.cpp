// The memory manager: grips, the address index, pointer grips, the debug
// allocator, grip records and the archive callback.
#include <gtest/gtest.h>

#include <malloc.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "run_program.hpp"

// Checks a memory manager that hands out numbered grips for blocks and for addresses inside them,
// comparing its answers with known byte patterns, live block counts and file bytes. Most tests use
// the Mem fixture, which gives each one a fresh manager, resets the shared hook state and releases
// what is left before it puts the default heap back; the others work on the process-wide manager.
// Saved lists are parsed into Rec values, whose offsets show where the Restore tests can damage a
// copy. A restore runs begin, read, end, and a failed read must bring the earlier state back.
// Fatal paths run in child processes, and two tests start this binary again, with environment
// variables choosing the child's part.
extern char** environ;

namespace {

// ---------------------------------------------------------------------------
// Helpers

std::vector<uint8> FileBytes(FILE* f) {
    // Flushing first makes sure bytes still in the stream's buffer are in the file before it is
    // read back.
    std::fflush(f);
    long pos = std::ftell(f);
    std::rewind(f);
    std::vector<uint8> out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(uint8(c));
    // Puts the position back where the caller had it. The seek also clears the end-of-file state
    // and is required by the C library before a stream goes from reading to writing.
    std::fseek(f, pos, SEEK_SET);
    return out;
}

// The temporary file disappears when it is closed, so callers only need fclose. An empty vector
// gives an empty file, which the damaged-file cases use.
FILE* FileWith(const std::vector<uint8>& bytes) {
    FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Without the rewind the first read would start at the end of what was just written.
    std::rewind(f);
    return f;
}

// Writes a pattern that depends on position as well as seed: seed 20 gives 20, 27, 34 and so on,
// modulo 256. Since 7 is odd the pattern repeats only after 256 bytes, so data copied to a
// slightly wrong offset does not pass Holds.
void Fill(void* p, size_t n, uint8 seed) {
    uint8* b = static_cast<uint8*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = uint8(seed + i * 7);
}
// Recomputes the pattern of Fill for the same seed. A smaller n than was filled is fine, which is
// how the tests check the part that survives a shrink.
bool Holds(const void* p, size_t n, uint8 seed) {
    const uint8* b = static_cast<const uint8*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != uint8(seed + i * 7)) return false;
    return true;
}

// One grip record of a saved grip list, as the file holds it.
struct Rec {
    // Stands before the record proper; RestoreGrip takes the number as an argument and reads from
    // the lead byte on.
    uint32 number = 0;
    uint8 lead = 0;
    int32 line = 0;
    std::string name;
    // The size as stored in the block header. The entry holds a size of its own in a separate
    // field.
    uint32 headerSize = 0;
    std::string guard;
    uint16 flags = 0;
    uint16 slot = 0;
    uint32 size = 0;  // size or offset
    uint32 last = 0;  // end address or owner
    // Stays empty for a pointer grip, which has no bytes of its own in the file.
    std::vector<uint8> data;
    size_t at = 0;    // offset of the grip number in the file
};

// Parses (u32 number, record) pairs up to the end marker; ok false when the
// bytes do not end with it exactly.
std::vector<Rec> ParseList(const std::vector<uint8>& bytes, bool* ok) {
    // Records read before a failure are still returned, so callers must look at ok before they
    // rely on the result.
    std::vector<Rec> out;
    ByteReader r(bytes);
    *ok = false;
    // One pass reads 4 bytes of number, 1 lead byte, a 44-byte header (12 + 4 + 16 + 4 + 4 + 4)
    // and a 16-byte entry, then the data if there is any. A record without data is thus 65 bytes
    // long.
    for (;;) {
        Rec rec;
        // Taken before the number is read, so that the kRec offsets can be added to it directly.
        rec.at = r.pos();
        rec.number = r.u32();
        // Running out of bytes here means the end marker is absent; ok is still false at this
        // point.
        if (!r.ok()) return out;
        // The marker takes the place of a grip number, and no record follows it. The check after
        // the loop then insists that no byte is left over.
        if (rec.number == GRIP_LIST_END) break;
        rec.lead = r.u8();
        r.skip(12);
        rec.line = r.i32();
        char name[16];
        r.bytes(name, 16);
        // The field is 16 bytes wide and may be full without a terminating zero, so the length is
        // bounded.
        rec.name.assign(name, strnlen(name, 16));
        r.skip(4);  // clock
        rec.headerSize = r.u32();
        char guard[4];
        r.bytes(guard, 4);
        rec.guard.assign(guard, 4);
        EXPECT_EQ(r.u32(), 0u) << "the address is never written";
        rec.flags = r.u16();
        rec.slot = r.u16();
        rec.size = r.u32();
        rec.last = r.u32();
        // The low two bits hold the data and pointer flags, and exactly the data flag must be set.
        // For a pointer grip the size field is an offset into its owner, and reading that many
        // bytes would swallow the next record.
        if ((rec.flags & 3) == GRIP_DATA) {
            const uint8* d = r.view(rec.size);
            if (d) rec.data.assign(d, d + rec.size);
        }
        if (!r.ok()) return out;
        out.push_back(rec);
    }
    *ok = r.ok() && r.remaining() == 0;
    return out;
}

// Stores the value low byte first, as the file has it: 0x800001 becomes 01 00 80 00. The four
// bytes must already exist, since the vector is not grown.
void PutU32(std::vector<uint8>& b, size_t at, uint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8(v >> (8 * i));
}
// Low byte first as well, for the 16-bit flags field.
void PutU16(std::vector<uint8>& b, size_t at, uint16 v) {
    b[at] = uint8(v);
    b[at + 1] = uint8(v >> 8);
}
// Offsets inside a record that starts (with its grip number) at `at`.
constexpr size_t kRecLead = 4, kRecEntry = 4 + 1 + 44, kRecFlags = kRecEntry + 4,
                 kRecSize = kRecEntry + 8, kRecLast = kRecEntry + 12, kRecData = kRecEntry + 16;

// Notes from the debug allocator.
std::vector<std::string> gNotes;
// Copies the text, so a note stays readable whatever happens to the buffer it came in.
void CollectNote(const char* text) { gNotes.emplace_back(text); }
// Searches every note collected since gNotes was last cleared; tests clear it between steps so
// that an earlier note cannot satisfy a later check.
bool NoteContains(const std::string& what) {
    for (const auto& n : gNotes)
        if (n.find(what) != std::string::npos) return true;
    return false;
}

// A heap that fails a given number of times before it works again.
int gHeapFailures = 0;
// Counts gHeapFailures down to zero and then passes requests on to malloc. With a count of 1 the
// first request gives null and the second succeeds.
void* FlakyAlloc(size_t n) {
    if (gHeapFailures > 0) {
        --gHeapFailures;
        return nullptr;
    }
    return std::malloc(n);
}

// A heap whose blocks land where the test says, and are never reused.
alignas(64) unsigned char gArena[1 << 20];
// Tests set this to choose where the next block lands. SetUp does not reset it, so a test that
// needs a given place starts its search from the current value.
size_t gArenaNext = 0;
void* ArenaAlloc(size_t n) {
    void* p = gArena + gArenaNext;
    // Rounds the request up to a multiple of 16, so 17 bytes use 32 and the next block stays
    // aligned. The sum of all requests has to fit the 1 << 20 bytes of the arena.
    gArenaNext += (n + 15) & ~size_t(15);
    return p;
}
// Doing nothing keeps the bytes of a freed block readable and its address unused, which the tests
// on stale addresses depend on.
void ArenaFree(void*) {}
// An arena offset (a multiple of 16, at or after `from`) whose block data gets
// the given home slot in the address index.
size_t ArenaOffsetForHome(size_t from, uint32 home) {
    // A home slot is the low 32 bits of the address modulo 2999, plus 1, so it runs from 1 to
    // 2999. Steps of 16 share no factor with 2999, so a match normally turns up within 2999 steps,
    // or 47984 bytes.
    for (size_t off = (from + 15) & ~size_t(15);; off += 16) {
        // The 64 is the distance from the start of the raw heap block to the data the grip refers
        // to. If that distance changed, blocks would land on other home slots and the slot checks
        // would fail.
        uint32 low = uint32(reinterpret_cast<uintptr_t>(gArena + off + 64));
        if (low % 2999 + 1 == home) return off;
    }
}

std::vector<uint32> gPurges;
bool gPurgeResult = false;
// Keeps the requested amounts for later comparison and answers with whatever the test put in
// gPurgeResult, where true tells the manager that something was freed.
bool RecordPurge(uint32 kb) {
    gPurges.push_back(kb);
    return gPurgeResult;
}

// A fresh manager for each test; everything it still holds is released after.
class Mem : public testing::Test {
protected:
    // Numbering starts afresh with each manager, which is why tests can expect 35 as their first
    // regular grip.
    std::unique_ptr<MemoryMgr> m = std::make_unique<MemoryMgr>();

    // The hook functions are plain function pointers and keep their state in globals, so values
    // left by the previous test have to be cleared here.
    void SetUp() override {
        gNotes.clear();
        gPurges.clear();
        gPurgeResult = false;
        gHeapFailures = 0;
    }
    void TearDown() override {
        ReleaseAll(*m);  // with the test's heap still in place
        DbgSetHeap(nullptr, nullptr);
        DbgSetNoteHook(nullptr);
        ASetPurgeHook(nullptr);
    }
    // Empties a manager without reaching a fatal path: state 3 is checked first because freeing a
    // grip that is not in use ends the process. Pointer grips go before the blocks that may own
    // them.
    static void ReleaseAll(MemoryMgr& mm) {
        // A restore left open would hold the earlier grips aside, where the loops below could not
        // see them.
        mm.AbortRestore();
        for (grip g = 1; g < GRIPS_MAX; ++g)
            if (mm.GripState(g) == 3 && (mm.GetFlags(g) & GRIP_POINTER)) mm.ReleasePointer(g);
        for (grip g = 1; g < GRIPS_MAX; ++g)
            if (mm.GripState(g) == 3) mm.Free(g);
    }
    // Allocates with failure not allowed, so a shortage ends the process and the returned grip can
    // be used without a check.
    grip AllocFilled(size_t n, uint8 seed) {
        grip g = m->Alloc(n, false);
        Fill(m->Deref(g), n, seed);
        return g;
    }
    // Gives the address as it is now. Realloc and a restore can move a block, so tests ask again
    // instead of keeping the pointer.
    char* At(grip g) { return static_cast<char*>(m->Deref(g)); }
};

// ---------------------------------------------------------------------------
// Fatal errors

struct FatalCase {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture and get the manager as an argument.
    void (*run)(MemoryMgr&);
    const char* message;  // regex on the standard error stream
};

// EXPECT_EXIT runs each case in a child process. The manager in this process is therefore
// untouched between cases, and the first allocation of every case gets grip 35, the number named
// in the patterns.
TEST_F(Mem, FatalErrorsNameTheGripAndTheSource) {
    const FatalCase cases[] = {
        {"deref null", [](MemoryMgr& mm) { mm.Deref(0); },
         "\nMemMgr::Deref\\(g0\\) - null grip!\n\tat line [0-9]+, file src/KORVE/MEMMGR.CPP\n"},
        {"deref 3000", [](MemoryMgr& mm) { mm.Deref(3000); },
         "MemMgr::Deref\\(g3000\\) g >= GRIPS_MAX\\(3000\\)\n\n\tat line"},
        {"deref negative", [](MemoryMgr& mm) { mm.Deref(-1); },
         "MemMgr::Deref\\(g-1\\) g >= GRIPS_MAX\\(3000\\)"},
        {"deref free", [](MemoryMgr& mm) { mm.Deref(35); }, "MemMgr::Deref\\(g35\\) - null pointer!\n"},
        {"deref freed",
         [](MemoryMgr& mm) {
             // The number is 35 again after the free, but the grip is free and must be refused
             // just like one that was never handed out.
             grip g = mm.Alloc(8, false);
             mm.Free(g);
             mm.Deref(g);
         },
         "MemMgr::Deref\\(g35\\) - null pointer!"},
        {"free twice",
         [](MemoryMgr& mm) {
             // The second Free is expected to fail with the message of Deref, whereas a number out
             // of range gets a message of Free's own.
             grip g = mm.Alloc(8, false);
             mm.Free(g);
             mm.Free(g);
         },
         "MemMgr::Deref\\(g35\\) - null pointer!"},
        {"free null", [](MemoryMgr& mm) { mm.Free(0); }, "MemMgr::Deref\\(g0\\) - null grip!"},
        {"free 3000", [](MemoryMgr& mm) { mm.Free(3000); }, "MemMgr::Free\\(g3000\\) >= GRIPS_MAX!\n"},
        {"debug deref null", [](MemoryMgr& mm) { mm.DerefDebug(0, 77, "src/SRC/WORLD.CPP"); },
         "MemMgr::DerefDebug\\(g0\\) - null grip! src/SRC/WORLD.CPP line 77\n"},
        {"debug deref free", [](MemoryMgr& mm) { mm.DerefDebug(40, 5, "x.cpp"); },
         "MemMgr::DerefDebug\\(g40\\) - null pointer! x.cpp line 5\n"},
        {"debug deref 3000", [](MemoryMgr& mm) { mm.DerefDebug(3000, 9, "y.cpp"); },
         "MemMgr::DerefDebug\\(g3000\\) g >= GRIPS_MAX\\(3000\\)! y.cpp line 9\n"},
        {"grip of null", [](MemoryMgr& mm) { mm.GetGrip(nullptr); }, "\nGetting grip of null pointer\n"},
        {"owner of null", [](MemoryMgr& mm) { mm.FindOwner(nullptr, nullptr); },
         "\nAttempt to FindOwner of null pointer\n"},
        {"too large", [](MemoryMgr& mm) { mm.Alloc(0x800001, false); }, "\nunreasonably large alloc\n"},
        {"too large system", [](MemoryMgr& mm) { mm.AllocSystem(0x800001); },
         "\nunreasonably large alloc\n"},
        {"realloc too large",
         [](MemoryMgr& mm) { mm.Realloc(mm.Alloc(4, false), 0x800001); },
         "\nunreasonably large alloc\n"},
        {"realloc pointer grip",
         [](MemoryMgr& mm) {
             // An address outside every block gives a pointer grip, which has no block that could
             // be resized.
             static char object[8];
             mm.Realloc(mm.RegisterPointer(object, false, 0), 16);
         },
         "MemMgr::Realloc\\(g[0-9]+\\) - not a data grip!"},
        {"restore into used grip",
         [](MemoryMgr& mm) {
             // The file is empty, so getting this message also shows that the check for a used
             // grip comes before the first read.
             grip g = mm.Alloc(4, false);
             mm.RestoreGrip(g, std::tmpfile());
         },
         "\nRestore grip still in use - gnum: 35\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryMgr& mm = *m;
        EXPECT_EXIT(c.run(mm), testing::ExitedWithCode(1), c.message);
    }
}

// ---------------------------------------------------------------------------
// Allocation and grip numbers

TEST_F(Mem, SizeLimitIsInclusiveAndMayFailGivesZero) {
    // 0x800000 is 8388608 bytes, the largest size accepted; one byte more is refused.
    grip g = m->Alloc(0x800000, false);
    EXPECT_GE(g, FIRST_REGULAR_GRIP);
    EXPECT_EQ(m->GetSize(g), 0x800000u);
    // With the second argument true the refusal is a returned 0, where the same size with false
    // ends the process.
    EXPECT_EQ(m->Alloc(0x800001, true), 0);
    // The low 32 bits of 1 << 40 are all zero, so a size cut to 32 bits before the check would
    // pass as an empty block.
    EXPECT_EQ(m->Alloc(size_t(1) << 40, true), 0);
}

TEST_F(Mem, RegularGripsStartAt35AndFreedNumbersReturn) {
    grip a = m->Alloc(1, false), b = m->Alloc(1, false), c = m->Alloc(1, false);
    EXPECT_EQ(a, 35);
    EXPECT_EQ(b, 36);
    EXPECT_EQ(c, 37);
    m->Free(b);
    // State 2 is a free number. The next allocation takes 36 again and not 38, because the lowest
    // free number wins.
    EXPECT_EQ(m->GripState(b), 2);
    EXPECT_EQ(m->Alloc(1, false), 36);
}

// However grips come and go (blocks, registered objects, moves, a restore
// that completes and one that is given up), a new grip always takes the
// lowest free regular number, across the whole table, full or nearly full.
TEST_F(Mem, NewGripsTakeTheLowestFreeNumberWhateverCameBefore) {
    // A slow scan used as the reference answer. It gives 0 when no regular number is free, which
    // is never a valid grip.
    auto lowestFree = [&] {
        for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
            if (m->GripState(g) == 2) return g;
        return grip(0);
    };
    // Lists data grips alone. The pointer grips of this test lie outside any block, so they are
    // kept and not saved, and a restore neither sets them aside nor brings them back.
    auto dataGrips = [&] {
        std::vector<grip> out;
        for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
            if (m->GripState(g) == 3 && (m->GetFlags(g) & GRIP_DATA)) out.push_back(g);
        return out;
    };
    static char objects[64];
    std::vector<grip> live;  // every regular grip in use
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 rng(16);
    // 3000 - 35 = 2965 numbers that ordinary allocations can use.
    const int regular = GRIPS_MAX - FIRST_REGULAR_GRIP;
    // Fill towards a target and drain again, several times over; the targets
    // include the full table.
    for (int target : {70, 2000, regular, 130, regular - 1, 600, 2960, 10}) {
        for (int step = 0; step < 1500; ++step) {
            const int count = int(live.size());
            // Below the target a step grows in 7 cases of 8, at or above it in 1 of 8, so frees
            // and allocations stay mixed in both directions.
            const bool grow = count < target ? rng() % 8 != 0 : rng() % 8 == 0;
            if (grow && count < regular) {
                // Worked out before the call, since the call itself takes the number.
                const grip want = lowestFree();
                // About a third of the new grips are registered objects, because they draw their
                // numbers from the same range as blocks.
                const grip got = rng() % 3 == 0 ? m->RegisterPointer(&objects[rng() % 64], false, 0)
                                                : m->Alloc(8, false);
                ASSERT_EQ(got, want) << "with " << count << " in use, target " << target;
                live.push_back(got);
            } else if (count > 0) {
                const size_t pick = rng() % live.size();
                const grip g = live[pick];
                // A move needs a free number to go to, so it is tried only while the table is not
                // full; otherwise the search below would not end.
                if (rng() % 10 == 0 && count < regular) {
                    // Starts at a random regular number and walks up to the next free one, going
                    // from 2999 back to 35.
                    grip to = grip(FIRST_REGULAR_GRIP + int(rng() % unsigned(regular)));
                    while (m->GripState(to) != 2) to = to + 1 < GRIPS_MAX ? to + 1 : FIRST_REGULAR_GRIP;
                    ASSERT_EQ(m->MoveGrip(g, to), 0);
                    // The grip keeps its place in the list under its new number; the old number is
                    // free from here on and must count as such in the next lowestFree.
                    live[pick] = to;
                    continue;
                }
                if (m->GetFlags(g) & GRIP_POINTER)
                    m->ReleasePointer(g);
                else
                    m->Free(g);
                // Overwrites the entry with the last one and shortens the list. Order does not
                // matter, because entries are picked at random.
                live[pick] = live.back();
                live.pop_back();
            }
        }
        // A saved game loaded over the running one brings the same numbers
        // back; a load given up leaves them as they were.
        FILE* f = std::tmpfile();
        ASSERT_EQ(m->SaveAll(f), 0);
        const std::vector<uint8> saved = FileBytes(f);
        std::fclose(f);
        const std::vector<grip> before = dataGrips();
        // The abandoned restore goes first, so the complete one also proves that giving up left a
        // usable manager behind.
        for (bool complete : {false, true}) {
            FILE* in = FileWith(saved);
            // From here until the end or the abort the running blocks are set aside and their
            // numbers read as free.
            ASSERT_EQ(m->Archive(RESTORE_BEGIN, in), 0);
            if (complete) {
                ASSERT_EQ(m->Archive(RESTORE_READ, in), 0);
                ASSERT_EQ(m->Archive(RESTORE_END, in), 0);
            } else {
                m->AbortRestore();
            }
            std::fclose(in);
            ASSERT_EQ(dataGrips(), before);
            // A full table gives 0 and skips the check, since an allocation there would end the
            // process.
            if (const grip want = lowestFree()) {
                const grip got = m->Alloc(8, false);
                ASSERT_EQ(got, want) << "after a restore, target " << target;
                // Given back at once so that live still matches the manager in the next round.
                m->Free(got);
            }
        }
    }
}

// The states are 0 for the null grip, 1 for a number out of range, 2 for free and 3 for in use.
// Unlike Deref, GripState and GetSize answer for bad numbers without ending the process, which
// makes them usable as checks.
TEST_F(Mem, GripStates) {
    grip g = m->Alloc(4, false);
    EXPECT_EQ(m->GripState(0), 0);
    EXPECT_EQ(m->GripState(3000), 1);
    EXPECT_EQ(m->GripState(-5), 1);
    EXPECT_EQ(m->GripState(g), 3);
    EXPECT_EQ(m->GripState(g + 1), 2);
    EXPECT_EQ(m->GetSize(g), 4u);
    EXPECT_EQ(m->GetSize(g + 1), 0u);
    EXPECT_EQ(m->GetSize(3000), 0u);
}

TEST_F(Mem, SystemGripsGoRoundRobinAndRunOut) {
    // Uses up numbers 1 to 34, the whole system range.
    for (grip want = 1; want <= LAST_SYSTEM_GRIP; ++want) EXPECT_EQ(m->AllocSystem(8), want);
    m->Free(5);
    m->Free(20);
    // The cursor stands at 35: the search goes on at 1.
    EXPECT_EQ(m->AllocSystem(8), 5);
    // Moving on from 5, the cursor passes the used numbers up to 19 and stops at 20.
    EXPECT_EQ(m->AllocSystem(8), 20);
    // Regular grips are untouched by all this.
    EXPECT_EQ(m->Alloc(8, false), 35);

    // The hook runs in the child process, where changes to variables are lost to the parent.
    // Writing to standard error lets the pattern below see the calls.
    ASetPurgeHook([](uint32 kb) {
        std::fprintf(stderr, "purge %u\n", kb);
        return false;
    });
    MemoryMgr& mm = *m;
    EXPECT_EXIT(mm.AllocSystem(8), testing::ExitedWithCode(1),
                "(purge 300\n){9}\nOut of System Grips\n");
}

TEST_F(Mem, OutOfGripsAfterTenScansAndNinePurges) {
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) ASSERT_EQ(m->Alloc(1, false), g);
    // Static because a lambda without captures can still reach it. The assignment below resets it
    // when the test is repeated in one process.
    static int purges;
    purges = 0;
    // This hook claims success although it frees nothing, so the search must be bounded by its own
    // count and not by the hook's answer.
    ASetPurgeHook([](uint32 kb) {
        std::fprintf(stderr, "purge #%d of %u\n", ++purges, kb);
        return true;
    });
    MemoryMgr& mm = *m;
    EXPECT_EXIT(mm.Alloc(1, false), testing::ExitedWithCode(1),
                "purge #9 of 300\n\nOut of Grips\n\tat line");
}

// Lets a hook that cannot capture reach the manager under test.
MemoryMgr* gPurgeTarget;
TEST_F(Mem, PurgeThatFreesAGripEndsTheSearch) {
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) ASSERT_EQ(m->Alloc(1, false), g);
    gPurgeTarget = m.get();
    ASetPurgeHook([](uint32 kb) {
        gPurges.push_back(kb);
        // Only the third purge frees something. The search must then stop with grip 1000 and ask
        // for no fourth purge, which the recorded list confirms.
        if (gPurges.size() == 3) gPurgeTarget->Free(1000);
        return true;
    });
    EXPECT_EQ(m->Alloc(1, false), 1000);
    EXPECT_EQ(gPurges, (std::vector<uint32>{300, 300, 300}));
}

struct HeapCase {
    const char* what;
    // How many heap requests in a row give null.
    int failures;
    // What the purge hook answers: true leads to a retry and perhaps another purge, false to one
    // last try.
    bool purgeFrees;
    bool mayFail;
    bool succeeds;
    // One purge per failed try as long as the hook answers true; a single one when it answers
    // false.
    size_t purgeCalls;
};

// With three failures and a helpful purge, tries 1 to 3 fail, each followed by a purge, and try 4
// succeeds. When the purge frees nothing, two failures use up both the first and the last try, and
// the allocation gives 0.
TEST_F(Mem, HeapShortagePurgesThenRetries) {
    const HeapCase cases[] = {
        {"one failure, purge helps", 1, true, false, true, 1},
        {"three failures, purges help", 3, true, false, true, 3},
        {"purge frees nothing, last try works", 1, false, false, true, 1},
        {"purge frees nothing, may fail", 2, false, true, false, 1},
    };
    DbgSetHeap(FlakyAlloc, nullptr);
    ASetPurgeHook(RecordPurge);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gPurges.clear();
        gHeapFailures = c.failures;
        gPurgeResult = c.purgeFrees;
        long live = DbgLiveCount();
        grip g = m->Alloc(5000, c.mayFail);
        EXPECT_EQ(g != 0, c.succeeds);
        EXPECT_EQ(gPurges.size(), c.purgeCalls);
        // The amount asked for is in kilobytes: 5000 / 1024 is 4, plus 1 gives 5, so it covers the
        // request after the division cuts off the rest.
        for (uint32 kb : gPurges) EXPECT_EQ(kb, 5000u / 1024 + 1);
        if (g) {
            EXPECT_EQ(m->GetSize(g), 5000u);
            m->Free(g);
        } else {
            // A failed allocation must not leave its number taken.
            EXPECT_EQ(m->GripState(35), 2);
        }
        // Holds on both branches: the block was freed again, or none was ever counted.
        EXPECT_EQ(DbgLiveCount(), live);
    }
}

TEST_F(Mem, OutOfMemoryStopsWithAReportOnStandardOutput) {
    // The report goes to standard output, which EXPECT_EXIT does not match, so it has to pass
    // through a file. The process id keeps parallel runs apart.
    std::string path = testing::TempDir() + "vrh_oom_stdout_" + std::to_string(getpid()) + ".txt";
    DbgSetHeap(FlakyAlloc, nullptr);
    MemoryMgr& mm = *m;
    // Both the redirection and the failure count are set inside the statement, so they apply to
    // the child alone. Two failures cover the first try and the last one.
    EXPECT_EXIT(
        {
            std::freopen(path.c_str(), "w", stdout);
            gHeapFailures = 2;
            mm.Alloc(4096, false);
        },
        testing::ExitedWithCode(1), "");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8> b = FileBytes(f);
    std::fclose(f);
    std::string out(b.begin(), b.end());
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // beginning of the report and leaves the file name after it open.
    EXPECT_EQ(out.rfind("\nOut of Memory, \n\t4096 bytes\n 268435456 total free\n 268435456 "
                        "largest block\n allocated from file ",
                        0),
              0u)
        << out;
}

// ---------------------------------------------------------------------------
// The address index

TEST_F(Mem, IndexLookupsProbePastHolesAndWrap) {
    DbgSetHeap(ArenaAlloc, ArenaFree);
    // Three blocks whose data share home slot 2999: they take slots 2999, 1, 2.
    size_t off = ArenaOffsetForHome(gArenaNext, 2999);
    gArenaNext = off;
    grip a = m->Alloc(16, false);
    // Moving by 2999 * 16 = 47984 bytes adds a multiple of 2999 to the address, so the home slot
    // stays 2999 while the blocks lie far apart.
    gArenaNext = off + 2999 * 16;
    grip b = m->Alloc(16, false);
    gArenaNext = off + 2 * 2999 * 16;
    grip c = m->Alloc(16, false);
    EXPECT_EQ(m->Entry(a)->slot, 2999);
    // Slot 2999 is taken, and after the last slot the search goes on at 1, not 0.
    EXPECT_EQ(m->Entry(b)->slot, 1);
    EXPECT_EQ(m->Entry(c)->slot, 2);
    // Read while the grip is certain to resolve; the lookups below then go by address alone.
    void* pc = m->Deref(c);
    m->Free(a);
    m->Free(b);
    // The holes at 2999 and 1 do not stop the lookup.
    EXPECT_EQ(m->GetGrip(pc), c);
    // Only the exact start of a block is found. The search must also end with 0 for an address
    // that is not there.
    EXPECT_EQ(m->GetGrip(static_cast<char*>(pc) + 1), 0);
}

// Looking up an address that is no block start gives 0 and is not an error; just the null pointer
// is fatal.
TEST_F(Mem, GetGripAnswersDataGripsOnly) {
    grip g = AllocFilled(64, 1);
    char* p = At(g);
    grip inner = m->RegisterPointer(p + 8, false, GRIP_OBJECT);
    static char outside[4];
    grip stat = m->RegisterPointer(outside, false, 0);
    EXPECT_EQ(m->GetGrip(p), g);
    EXPECT_EQ(m->GetGrip(p + 8), 0) << "a pointer grip is not a block";
    EXPECT_EQ(m->GetGrip(outside), 0);
    EXPECT_NE(inner, 0);
    EXPECT_NE(stat, 0);
}

// ---------------------------------------------------------------------------
// Pointer grips

TEST_F(Mem, RegisteredObjectsGetTheirGrip) {
    grip older = AllocFilled(64, 2);
    grip g = AllocFilled(64, 3);
    char* p = At(g);

    // Just allocated: the block's own data grip, flags untouched.
    EXPECT_EQ(m->RegisterPointer(p, false, GRIP_OBJECT), g);
    EXPECT_EQ(m->GetFlags(g), GRIP_DATA);

    // Inside a block: a pointer grip owned by it.
    grip inner = m->RegisterPointer(p + 24, false, GRIP_OBJECT);
    const GripEntry* e = m->Entry(inner);
    EXPECT_EQ(e->flags, GRIP_POINTER | GRIP_OBJECT);
    EXPECT_EQ(e->owner, uint32(g));
    // For a pointer grip this field holds the distance from the owner's start, here 24, and not a
    // length.
    EXPECT_EQ(e->size, 24u);
    EXPECT_EQ(m->Deref(inner), p + 24);

    // At the start of a block that was not allocated last: without the check
    // an unowned pointer grip, kept and not saved; with it the data grip.
    grip atStart = m->RegisterPointer(At(older), false, GRIP_OBJECT);
    EXPECT_NE(atStart, older);
    // Kept and not saved are added to the flags passed in, because without an owner there is no
    // offset a file could store.
    EXPECT_EQ(m->GetFlags(atStart), GRIP_POINTER | GRIP_OBJECT | GRIP_NOSAVE | GRIP_KEEP);
    EXPECT_EQ(m->Entry(atStart)->owner, 0u);
    EXPECT_EQ(m->RegisterPointer(At(older), true, GRIP_OBJECT), older);

    m->ReleasePointer(g);  // a data grip is left alone
    EXPECT_EQ(m->GripState(g), 3);
}

TEST_F(Mem, PointerGripsTakeTheFirstFreeNumberWhateverTheAddress) {
    // Blocks whose addresses have home slots far from the low numbers: the
    // grips still come in order from the first free one, and only the index
    // slot follows the address.
    DbgSetHeap(ArenaAlloc, ArenaFree);
    // Picks an address whose home slot is 2000, so a number taken from the address would stand out
    // from 35.
    gArenaNext = ArenaOffsetForHome(gArenaNext, 2000);
    grip a = m->Alloc(64, false);
    grip b = m->Alloc(64, false);
    EXPECT_EQ(a, 35);
    EXPECT_EQ(b, 36);
    EXPECT_EQ(m->Entry(a)->slot, 2000) << "the index slot is the address's home";
    // Leaves 35 as the lowest free number, below the used 36.
    m->Free(a);
    static char object[8];
    grip s = m->RegisterPointer(object, false, 0);
    EXPECT_EQ(s, 35) << "the first free number, not one from the address";
    EXPECT_EQ(m->GetFlags(s), GRIP_POINTER | GRIP_NOSAVE | GRIP_KEEP);
    EXPECT_EQ(m->Deref(s), object);
    char local[8];
    grip l = m->RegisterPointer(local, false, 0);
    // 35 went to the static object and 36 is still the second block, so 37 is next.
    EXPECT_EQ(l, 37);
    grip inner = m->RegisterPointer(At(b) + 8, false, GRIP_OBJECT);
    EXPECT_EQ(inner, 38);
    EXPECT_EQ(m->Entry(inner)->owner, uint32(b));
    // The same formula as in ArenaOffsetForHome, applied to the address inside the block. The slot
    // equals the home slot as long as no other entry occupies it.
    uint32 home = uint32(reinterpret_cast<uintptr_t>(At(b) + 8)) % 2999 + 1;
    EXPECT_EQ(m->Entry(inner)->slot, home);
    m->ReleasePointer(s);
    EXPECT_EQ(m->GripState(s), 2);
    EXPECT_EQ(m->RegisterPointer(object, false, 0), 35) << "a released number is handed out again";
}

TEST_F(Mem, AFreedBlockIsNotRememberedForLaterObjects) {
    // The arena never reuses memory, so the freed block's address stays valid
    // bytes: an object placed there must get a grip of its own.
    DbgSetHeap(ArenaAlloc, ArenaFree);
    grip g = m->Alloc(32, false);
    void* p = m->Deref(g);
    m->Free(g);
    // The freed block was the newest one. If its address were still remembered, this call would
    // answer with its free number instead of making a pointer grip.
    grip reg = m->RegisterPointer(p, false, 0);
    EXPECT_EQ(m->GetFlags(reg) & GRIP_POINTER, GRIP_POINTER);
    EXPECT_EQ(m->Deref(reg), p);
}

// The second argument of SetNoSave and SetKeep means undo: false sets the flag and true clears it.
// Block and objects have to agree, since an object saved or kept without its block would have
// nothing to point into.
TEST_F(Mem, NoSaveAndKeepSpreadOverABlockAndItsObjects) {
    grip b = AllocFilled(64, 4);
    grip other = AllocFilled(64, 5);
    grip p1 = m->RegisterPointer(At(b) + 8, false, GRIP_OBJECT);
    grip p2 = m->RegisterPointer(At(b) + 16, false, GRIP_OBJECT);
    grip q = m->RegisterPointer(At(other) + 8, false, GRIP_OBJECT);
    static char loose[4];
    grip u = m->RegisterPointer(loose, false, 0);
    m->SetNoSave(u, true);  // undo on an unowned grip touches it alone
    // The loose object began with both flags, so clearing one leaves the other.
    EXPECT_EQ(m->GetFlags(u), GRIP_POINTER | GRIP_KEEP);

    // Set through an object, the flag reaches the block and the second object in it, but not the
    // neighbouring block.
    m->SetNoSave(p1, false);
    for (grip g : {b, p1, p2}) EXPECT_TRUE(m->GetFlags(g) & GRIP_NOSAVE) << g;
    for (grip g : {other, q}) EXPECT_FALSE(m->GetFlags(g) & GRIP_NOSAVE) << g;

    m->SetKeep(b, false);
    for (grip g : {b, p1, p2}) EXPECT_TRUE(m->GetFlags(g) & GRIP_KEEP) << g;
    // Clearing works from any member of the group too, here from the second object and not from
    // the block where the flag was set.
    m->SetKeep(p2, true);
    for (grip g : {b, p1, p2}) EXPECT_FALSE(m->GetFlags(g) & GRIP_KEEP) << g;

    m->SetNoSave(0, false);     // nothing
    m->SetNoSave(3000, false);  // nothing
    EXPECT_EQ(m->GetFlags(other), GRIP_DATA);
}

TEST_F(Mem, FreeAllLeavesKeptAndSystemGrips) {
    grip sys = m->AllocSystem(16);
    grip plain = AllocFilled(16, 6);
    grip kept = AllocFilled(16, 7);
    grip inner = m->RegisterPointer(At(plain) + 4, false, 0);
    grip keptInner = m->RegisterPointer(At(kept) + 4, false, 0);
    m->SetKeep(kept, false);  // and so the object inside it
    static char loose[4];
    grip unowned = m->RegisterPointer(loose, false, 0);
    // Counted after all allocations. Registered objects add no blocks, so the difference below
    // comes from blocks alone.
    long live = DbgLiveCount();

    m->FreeAll();
    EXPECT_EQ(m->GripState(plain), 2);
    EXPECT_EQ(m->GripState(inner), 2);
    for (grip g : {sys, kept, keptInner, unowned}) EXPECT_EQ(m->GripState(g), 3) << g;
    EXPECT_TRUE(Holds(At(kept), 16, 7));
    // One block less: the plain one. The system block and the kept block stay, and the grip of the
    // inner object never had memory of its own.
    EXPECT_EQ(DbgLiveCount(), live - 1);
}

TEST_F(Mem, AKeptPointerGripGoesWithTheBlockThatHoldsIt) {
    grip sys = m->AllocSystem(16);
    grip plain = AllocFilled(16, 6);
    grip keptInPlain = m->RegisterPointer(At(plain) + 4, false, GRIP_KEEP);
    grip keptInSys = m->RegisterPointer(At(sys) + 4, false, GRIP_KEEP);
    ASSERT_TRUE(m->GetFlags(keptInPlain) & GRIP_KEEP);

    // Set aside by a restore with its block, and put back with it.
    char* before = At(keptInPlain);
    // The begin step does not need a file here, since it only sets the running grips aside.
    m->Archive(RESTORE_BEGIN, nullptr);
    EXPECT_EQ(m->GripState(keptInPlain), 2);
    // System blocks are not set aside, so an object inside one keeps its grip during the restore.
    EXPECT_EQ(m->GripState(keptInSys), 3);
    m->AbortRestore();
    // The very same address, which shows that the old block itself comes back and not a copy.
    EXPECT_EQ(At(keptInPlain), before);
    EXPECT_EQ(At(keptInPlain), At(plain) + 4);

    // FreeAll frees the block, so the grip of the object inside it goes too.
    m->FreeAll();
    EXPECT_EQ(m->GripState(plain), 2);
    EXPECT_EQ(m->GripState(keptInPlain), 2);
    EXPECT_EQ(m->Deref(keptInSys), At(sys) + 4);
}

TEST_F(Mem, MoveGripKeepsTheBlockUnderTheNewNumber) {
    grip a = AllocFilled(32, 8);
    grip b = AllocFilled(32, 9);
    char* pb = At(b);
    grip inner = m->RegisterPointer(pb + 4, false, 0);

    // MoveGrip answers 0 for done and 1 for refused, and a refusal changes nothing.
    EXPECT_EQ(m->MoveGrip(b, a), 1) << "target in use";
    // Moving a grip onto its own number counts as done although that number is in use. The Restore
    // set-up relies on this.
    EXPECT_EQ(m->MoveGrip(b, b), 0);
    EXPECT_EQ(m->MoveGrip(b, 3000), 1);
    EXPECT_EQ(m->MoveGrip(b, 0), 1);
    EXPECT_EQ(m->MoveGrip(2500, 2600), 1) << "nothing to move";

    EXPECT_EQ(m->MoveGrip(b, 2000), 0);
    EXPECT_EQ(m->GripState(b), 2);
    EXPECT_EQ(m->Deref(2000), pb);
    EXPECT_EQ(m->GetSize(2000), 32u);
    // The index must follow the move as well, or a lookup by address would give the old, now free
    // number.
    EXPECT_EQ(m->GetGrip(pb), 2000);
    // The block was the last one allocated: an object at its start now gets
    // the new number, not the old one.
    EXPECT_EQ(m->RegisterPointer(pb, false, 0), 2000);
    // Objects inside keep the old owner number, so the table cannot be rebuilt.
    EXPECT_EQ(m->Entry(inner)->owner, uint32(b));
    // True reports trouble: the inner grip names an owner that is no longer in use. Once that grip
    // is released the table can be rebuilt.
    EXPECT_TRUE(m->RebuildHash());
    m->ReleasePointer(inner);
    EXPECT_FALSE(m->RebuildHash());
}

TEST_F(Mem, ReallocKeepsGripAndData) {
    grip g = AllocFilled(64, 10);
    grip inner = m->RegisterPointer(At(g) + 8, false, 0);
    // The grip stays the same, but the block may move, so the address is fetched again afterwards.
    EXPECT_EQ(m->Realloc(g, 200), g);
    EXPECT_EQ(m->GetSize(g), 200u);
    EXPECT_TRUE(Holds(At(g), 64, 10));
    EXPECT_EQ(m->GetGrip(At(g)), g);
    // Recomputes the address of each owned pointer grip from owner and offset. The check on the
    // inner grip is valid only after this call.
    EXPECT_FALSE(m->RebuildHash());
    EXPECT_EQ(m->Deref(inner), At(g) + 8) << "rebuilt onto the new block";

    EXPECT_EQ(m->Realloc(g, 16), g);
    EXPECT_TRUE(Holds(At(g), 16, 10));
    // Resizing to nothing keeps the grip, unlike DbgRealloc, which releases the block for size 0.
    EXPECT_EQ(m->Realloc(g, 0), g);
    EXPECT_EQ(m->GripState(g), 3) << "an empty block is still a block";
    EXPECT_EQ(m->GetSize(g), 0u);
    EXPECT_TRUE(m->RebuildHash()) << "the offset no longer lies in the block";
}

// A new block, and the part a reallocation adds, hold zeros, whatever the
// heap held there before (the heap hands back what was just freed).
TEST_F(Mem, NewBlocksAndGrownPartsAreZero) {
    static std::vector<void*> handedBack;
    // Hands back the first returned block that is large enough, with its old contents, before it
    // turns to malloc. That makes leftover bytes certain to appear if the manager does not clear
    // them.
    DbgSetHeap([](size_t n) -> void* {
        for (auto it = handedBack.begin(); it != handedBack.end(); ++it) {
            if (malloc_usable_size(*it) >= n) {
                void* p = *it;
                handedBack.erase(it);
                return p;
            }
        }
        return std::malloc(n);
    }, [](void* p) { handedBack.push_back(p); });
    grip dirty = m->Alloc(300, false);
    // Non-zero bytes over the whole block, so that any part left uncleared shows in the count.
    std::memset(At(dirty), 0xAB, 300);
    m->Free(dirty);
    grip g = m->Alloc(300, false);
    EXPECT_EQ(std::count(At(g), At(g) + 300, 0), 300);
    // Marks the part that must survive. Bytes 100 to 299 are dropped by the shrink, and the growth
    // has to bring them back as zeros.
    std::memset(At(g), 0xCD, 100);
    m->Realloc(g, 100);
    m->Realloc(g, 300);
    // The cast matters: where char is signed the stored byte compares as -51, which would never
    // equal the int 0xCD, 205.
    EXPECT_EQ(std::count(At(g), At(g) + 100, char(0xCD)), 100);
    EXPECT_EQ(std::count(At(g) + 100, At(g) + 300, 0), 200);
    m->Free(g);
    // The default heap comes back before the collected blocks are released, so the hook cannot
    // hand out memory that is already gone.
    DbgSetHeap(nullptr, nullptr);
    for (void* p : handedBack) std::free(p);
    // The list is static, so a repeated run would otherwise begin with pointers to released
    // memory.
    handedBack.clear();
}

TEST_F(Mem, FreeOfAPointerGripOnlyDropsTheGrip) {
    static char object[16];
    grip g = m->RegisterPointer(object, false, 0);
    // The live count must not move, because the object is static and the grip has no block to
    // release.
    long live = DbgLiveCount();
    m->Free(g);
    EXPECT_EQ(m->GripState(g), 2);
    EXPECT_EQ(DbgLiveCount(), live);
}

// ---------------------------------------------------------------------------
// Debug allocator

TEST_F(Mem, GuardsCatchOverrunsAndUnderruns) {
    DbgSetNoteHook(CollectNote);
    // Ten bytes are asked for, so p[10] is the first byte after the data and p[-1] the last one
    // before it. Both belong to guards.
    char* p = static_cast<char*>(DbgAlloc(10, "a.cpp", 12, "buffer"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(DbgCheckPointer(p));
    EXPECT_EQ(DbgCheckAll(), 0);

    // The original byte is kept so that the damage can be undone and the other side tested alone.
    char saved = p[10];
    p[10] = 'x';
    EXPECT_FALSE(DbgCheckPointer(p));
    EXPECT_TRUE(NoteContains("overrun\n"));
    EXPECT_TRUE(NoteContains("alloc'd from file 'a.cpp' line 12 nbytes 10"));
    EXPECT_TRUE(NoteContains("name buffer"));
    // DbgCheckAll counts damaged blocks, and one is damaged at this moment.
    EXPECT_EQ(DbgCheckAll(), 1);
    p[10] = saved;

    saved = p[-1];
    p[-1] = 'x';
    // Drops the earlier notes, so the next check can only be met by a new one.
    gNotes.clear();
    EXPECT_FALSE(DbgCheckPointer(p));
    EXPECT_TRUE(NoteContains("underrun\n"));

    // A damaged block is still released, with a note.
    long live = DbgLiveCount();
    gNotes.clear();
    DbgFree(p, "b.cpp", 34);
    EXPECT_TRUE(NoteContains("underrun in b.cpp(34)"));
    EXPECT_EQ(DbgLiveCount(), live - 1);

    // Pointing 64 bytes into the array leaves readable memory on both sides for a check that looks
    // around the address.
    static char notABlock[128];
    EXPECT_FALSE(DbgCheckPointer(notABlock + 64));
}

TEST_F(Mem, DebugReallocAndCounts) {
    // The counts are for the whole process, so the test works with differences from these starting
    // values.
    long live = DbgLiveCount(), bytes = DbgLiveBytes();
    char* p = static_cast<char*>(DbgRealloc(nullptr, 8, "f", 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(DbgLiveCount(), live + 1);
    EXPECT_EQ(DbgLiveBytes(), bytes + 8);
    EXPECT_GE(DbgPeakBytes(), DbgLiveBytes());
    Fill(p, 8, 11);
    char* q = static_cast<char*>(DbgRealloc(p, 4, "f", 2));
    EXPECT_TRUE(Holds(q, 4, 11));
    // The byte count follows the requested sizes: 8 became 4, with headers and guards left out.
    EXPECT_EQ(DbgLiveBytes(), bytes + 4);
    // Size 0 releases the block and gives null, so here null is not a failure.
    EXPECT_EQ(DbgRealloc(q, 0, "f", 3), nullptr);
    EXPECT_EQ(DbgLiveCount(), live);
    EXPECT_EQ(DbgLiveBytes(), bytes);

    // On failure the old block stays.
    p = static_cast<char*>(DbgAlloc(8, "f", 4, "n"));
    Fill(p, 8, 12);
    DbgSetHeap(FlakyAlloc, nullptr);
    // Set after the block exists, so the one failure hits the resize.
    gHeapFailures = 1;
    EXPECT_EQ(DbgRealloc(p, 100, "f", 5), nullptr);
    EXPECT_TRUE(Holds(p, 8, 12));
    DbgFree(p, "f", 6);
    // CheckMemory answers 1 with every block intact, the reverse of DbgCheckAll, which gives 0.
    EXPECT_EQ(CheckMemory(), 1);
}

// ---------------------------------------------------------------------------
// Object storage through the class-level operators (on the global manager)

struct Thing : GripStorage {
    // Four 32-bit values, 16 bytes, with known contents set by the constructor.
    int32 values[4] = {1, 2, 3, 4};
};

// An object that registers itself the way engine objects do.
struct Registered : GripStorage {
    // Either the data grip of the object's own block or a pointer grip, depending on where the
    // object was built.
    grip own;
    // Works while the object's block is still the newest one. An allocation between operator new
    // and this call would turn the result into an unowned pointer grip.
    Registered() { own = ARegisterPointer(this, false, GRIP_OBJECT); }
    // Releasing is safe to call in both cases: a pointer grip goes away, while a data grip is left
    // alone for operator delete to free.
    virtual ~Registered() { AReleasePointer(own); }
};
struct Holder : Registered {
    int32 before = 0;
    // Built after the base part, whose constructor has already registered the start of the block,
    // so this one gets a pointer grip owned by it.
    Registered inner;
};

TEST(ObjectStorage, ObjectsLiveInDataGrips) {
    // These tests use the process-wide manager, which has to exist before the first new of such a
    // class.
    ASSERT_TRUE(AMemMgrReady());
    Thing* t = new Thing;
    grip g = AGetGrip(t);
    EXPECT_GE(g, FIRST_REGULAR_GRIP);
    EXPECT_EQ(AGetGripSize(g), sizeof(Thing));
    EXPECT_EQ(ADeref(g), t);
    delete t;
    EXPECT_EQ(gMemMgr->GripState(g), 2);

    // The NewSystem tag makes operator new draw from the system numbers 1 to 34. Plain delete
    // takes the block back without being told.
    Thing* s = new (NewSystem) Thing;
    grip sg = AGetGrip(s);
    EXPECT_GE(sg, 1);
    EXPECT_LE(sg, LAST_SYSTEM_GRIP);
    delete s;
    EXPECT_EQ(gMemMgr->GripState(sg), 2);

    Thing* many = new Thing[3];
    grip mg = AGetGrip(many);
    // At least 48 bytes. The check is not exact because an array new may ask for more than its
    // elements need.
    EXPECT_GE(AGetGripSize(mg), 3 * sizeof(Thing));
    delete[] many;
    EXPECT_EQ(gMemMgr->GripState(mg), 2);
}

TEST(ObjectStorage, ObjectsFindTheirOwnGrip) {
    Holder* h = new Holder;
    grip block = AGetGrip(h);
    EXPECT_EQ(h->own, block) << "constructed right after its allocation";
    const GripEntry* e = gMemMgr->Entry(h->inner.own);
    EXPECT_EQ(e->flags, GRIP_POINTER | GRIP_OBJECT);
    EXPECT_EQ(e->owner, uint32(block));
    EXPECT_EQ(ADeref(h->inner.own), &h->inner);
    // Copied out first, because the object is gone after the delete.
    grip inner = h->inner.own;
    delete h;
    EXPECT_EQ(gMemMgr->GripState(block), 2);
    EXPECT_EQ(gMemMgr->GripState(inner), 2);

    // Lies outside every block, so it can be neither saved by offset nor freed with an owner.
    Registered onStack;
    EXPECT_EQ(gMemMgr->GetFlags(onStack.own) & (GRIP_NOSAVE | GRIP_KEEP), GRIP_NOSAVE | GRIP_KEEP);
}

TEST(ObjectStorage, ZeroSizeAndForeignAddresses) {
    DbgSetNoteHook(CollectNote);
    gNotes.clear();
    // A request for 0 bytes gets a block of 1, so each object still has an address and a grip of
    // its own.
    void* p = AObjectNew(0);
    grip g = AGetGrip(p);
    EXPECT_EQ(AGetGripSize(g), 1u);

    // An address that is not the start of a block is noted and ignored; the block around it must
    // stay in use.
    AObjectDelete(static_cast<char*>(p) + 1);  // inside a block
    EXPECT_EQ(gMemMgr->GripState(g), 3);
    static char object[8];
    grip reg = ARegisterPointer(object, false, 0);
    AObjectDelete(object);  // a registered object
    EXPECT_EQ(gMemMgr->GripState(reg), 3);
    EXPECT_TRUE(NoteContains("Free-ing unalloc'ed object"));
    // Deleting null is allowed by the language and must do nothing.
    AObjectDelete(nullptr);

    AReleasePointer(reg);
    AObjectDelete(p);
    EXPECT_EQ(gMemMgr->GripState(g), 2);
    // There is no fixture here to remove the hook, so the test does it itself.
    DbgSetNoteHook(nullptr);
}

// ---------------------------------------------------------------------------
// Grip records

TEST_F(Mem, EmptySaveIsTheEndMarkerAlone) {
    m->AllocSystem(16);  // system grips are never saved
    grip n = m->Alloc(16, false);
    m->SetNoSave(n, false);
    FILE* f = std::tmpfile();
    EXPECT_EQ(m->SaveAll(f), 0);
    // The marker is the 32-bit value 0xFFFF, low byte first. It lies far above the last grip
    // number, 2999, so it cannot be taken for one.
    EXPECT_EQ(FileBytes(f), (std::vector<uint8>{0xFF, 0xFF, 0, 0}));
    std::fclose(f);
}

TEST_F(Mem, RecordLayout) {
    m->Free(m->Alloc(1, false));  // the first block of a process is named "?"
    grip g = m->Alloc(3, false);
    // Three bytes, so a record padded to a rounder length would show in the total size.
    std::memcpy(At(g), "\x01\x02\x03", 3);
    grip big = AllocFilled(40, 13);
    grip inner = m->RegisterPointer(At(big) + 12, false, GRIP_OBJECT);
    FILE* f = std::tmpfile();
    ASSERT_EQ(m->SaveAll(f), 0);
    std::vector<uint8> bytes = FileBytes(f);
    std::fclose(f);

    // 61 is lead byte 1, header 44 and entry 16; with the number in front the records take 68, 105
    // and 65 bytes. The last 4 are the end marker, 242 in all.
    ASSERT_EQ(bytes.size(), (4 + 61 + 3) + (4 + 61 + 40) + (4 + 61) + 4u);
    bool ok;
    std::vector<Rec> recs = ParseList(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].name, "Not Set");
    EXPECT_EQ(recs[0].headerSize, 3u);
    EXPECT_EQ(recs[0].guard, "BEFO");
    EXPECT_EQ(recs[0].flags, GRIP_DATA);
    // Nothing of this run's own goes into the record: the index slot (it
    // follows from the address) and the allocation's processor time are 0.
    EXPECT_NE(m->Entry(g)->slot, 0);
    EXPECT_EQ(recs[0].slot, 0);
    // The first record's start byte for byte, and its clock.
    const uint8 head[] = {35, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
    EXPECT_EQ(bytes[4 + 1 + 32] | bytes[4 + 1 + 33] | bytes[4 + 1 + 34] | bytes[4 + 1 + 35], 0) << "clock";
    EXPECT_EQ(recs[0].size, 3u);
    EXPECT_EQ(recs[0].last, 0u);
    EXPECT_EQ(recs[0].data, (std::vector<uint8>{1, 2, 3}));
    EXPECT_EQ(recs[1].number, uint32(big));
    EXPECT_EQ(recs[2].number, uint32(inner));
    EXPECT_EQ(recs[2].flags, GRIP_POINTER | GRIP_OBJECT);
    // The entry of a pointer grip stores offset 12 and the owner's number instead of a size and an
    // end address, so it does not depend on where the block lies.
    EXPECT_EQ(recs[2].size, 12u);
    EXPECT_EQ(recs[2].last, uint32(big));
    // A pointer grip's header is all zero.
    size_t hdr = recs[2].at + 5;
    for (size_t i = 0; i < 44; ++i) EXPECT_EQ(bytes[hdr + i], 0) << i;
}

TEST_F(Mem, ShortWritesReportOne) {
    AllocFilled(16, 14);
    std::string path = testing::TempDir() + "vrh_readonly_" + std::to_string(getpid()) + ".bin";
    // Creates an empty file that can then be opened for reading alone. Writing to that stream
    // fails, which stands in for a full disk.
    FILE* w = std::fopen(path.c_str(), "wb");
    std::fclose(w);
    FILE* ro = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(m->SaveAll(ro), 1);
    EXPECT_EQ(m->SaveGrip(35, ro), 1);
    EXPECT_EQ(m->SaveGrip(36, ro), 1) << "free grip";
    std::fclose(ro);
    // A null file is reported as a failed save and does not end the process.
    EXPECT_EQ(m->SaveAll(nullptr), 1);
}

// A valid grip list: 35 data (16 bytes), 36 data (32 bytes), 37 a pointer
// grip at offset 8 of 36, 38 a pointer grip at offset 4 of a live system grip
// that the list does not hold; and a running state to restore it over.
class Restore : public Mem {
protected:
    // The intact list; tests damage copies of it.
    std::vector<uint8> file;
    // Parsed from the intact list, so the positions stay right for any copy whose earlier bytes
    // have not changed length.
    std::vector<Rec> recs;
    grip sys = 0;
    // The running state.
    grip liveA = 0, liveB = 0, liveInner = 0, kept = 0;

    // Builds the list first and then replaces the regular grips with a different game that uses
    // the same numbers. A restore that mixed the two would therefore show up in the bytes. The
    // system block lives through both, since a saved object refers to it.
    void SetUp() override {
        Mem::SetUp();
        sys = m->AllocSystem(64);
        grip a = AllocFilled(16, 20);
        grip b = AllocFilled(32, 21);
        EXPECT_EQ(a, 35);
        EXPECT_EQ(b, 36);
        grip p = 37, q = 38;
        // The moves guarantee the numbers 37 and 38 that the tests name. Registering already gives
        // them here, and moving a grip onto itself counts as done.
        EXPECT_EQ(m->MoveGrip(m->RegisterPointer(At(b) + 8, false, GRIP_OBJECT), p), 0);
        EXPECT_EQ(m->MoveGrip(m->RegisterPointer(At(sys) + 4, false, GRIP_OBJECT), q), 0);
        EXPECT_EQ(m->Entry(q)->owner, uint32(sys));
        FILE* f = std::tmpfile();
        EXPECT_EQ(m->Archive(SAVE_WRITE, f), 0);
        file = FileBytes(f);
        std::fclose(f);
        bool ok;
        recs = ParseList(file, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(recs.size(), 4u);
        // Objects first, then their blocks, so 35 to 38 are free again for the fillers.
        for (grip g : {p, q}) m->ReleasePointer(g);
        for (grip g : {a, b}) m->Free(g);

        // Now the running game: other grips, other bytes.
        for (int i = 0; i < 4; ++i) AllocFilled(8, 0);  // 35..38, filler
        liveA = AllocFilled(48, 30);                     // 39
        kept = AllocFilled(8, 31);                       // 40
        m->SetKeep(kept, false);
        // Keeps grip 40 out of later saves, on top of being left alone by a restore.
        m->SetNoSave(kept, false);
        EXPECT_EQ(kept, 40);
        liveB = AllocFilled(24, 32);
        liveInner = m->RegisterPointer(At(liveB) + 2, false, GRIP_OBJECT);
    }

    struct Snapshot {
        // Copies, not pointers, since the manager changes its table in place during a restore.
        std::vector<std::pair<grip, GripEntry>> entries;
        std::vector<std::vector<uint8>> bytes;
        // Shows blocks that a refused restore allocated and did not release, even when all visible
        // grips look right.
        long live;
    };
    Snapshot Take() {
        Snapshot s;
        for (grip g = 1; g < GRIPS_MAX; ++g) {
            if (m->GripState(g) != 3) continue;
            s.entries.emplace_back(g, *m->Entry(g));
            const uint8* p = static_cast<const uint8*>(m->Deref(g));
            s.bytes.emplace_back(p, p + m->GetSize(g));
        }
        s.live = DbgLiveCount();
        return s;
    }
    void ExpectSame(const Snapshot& before) {
        Snapshot now = Take();
        // Ends the helper when the counts differ, so the loop below cannot index past the shorter
        // list.
        ASSERT_EQ(now.entries.size(), before.entries.size());
        for (size_t i = 0; i < now.entries.size(); ++i) {
            grip g = before.entries[i].first;
            EXPECT_EQ(now.entries[i].first, g);
            // The address itself has to match: the blocks must have been set aside and put back,
            // not copied.
            EXPECT_EQ(now.entries[i].second.address, before.entries[i].second.address) << g;
            EXPECT_EQ(now.entries[i].second.flags, before.entries[i].second.flags) << g;
            EXPECT_EQ(now.entries[i].second.size, before.entries[i].second.size) << g;
            EXPECT_EQ(now.bytes[i], before.bytes[i]) << g;
            if (now.entries[i].second.flags & GRIP_DATA) {
                // Shows that the index was put back too. The slot numbers themselves are not
                // compared.
                EXPECT_EQ(m->GetGrip(now.entries[i].second.address), g);
            }
        }
        EXPECT_EQ(now.live, before.live);
    }
    // Gives 0 only if both steps succeed. The end step is left to the caller, who may first want
    // to look at the state or rebuild the table.
    int RestoreFrom(const std::vector<uint8>& bytes) {
        FILE* f = FileWith(bytes);
        int begin = m->Archive(RESTORE_BEGIN, f);
        int read = m->Archive(RESTORE_READ, f);
        std::fclose(f);
        return begin | read;
    }
};

TEST_F(Restore, ValidListComesBackUnderItsNumbers) {
    // Counts eight blocks: the system block, four fillers, the two running ones and the kept one.
    long liveBefore = DbgLiveCount();
    ASSERT_EQ(RestoreFrom(file), 0);
    EXPECT_FALSE(m->RebuildHash());
    // The end step takes no file here. It closes the restore, after which the blocks set aside are
    // gone for good.
    EXPECT_EQ(m->Archive(RESTORE_END, nullptr), 0);
    EXPECT_FALSE(m->RestorePending());

    EXPECT_TRUE(Holds(At(35), 16, 20));
    EXPECT_TRUE(Holds(At(36), 32, 21));
    EXPECT_EQ(m->GetGrip(At(35)), 35);
    EXPECT_EQ(m->Deref(37), At(36) + 8);
    // The owner of this grip is not in the list. It is found among the running system grips, which
    // the restore leaves in place.
    EXPECT_EQ(m->Deref(38), At(sys) + 4);
    EXPECT_EQ(m->GetFlags(37), GRIP_POINTER | GRIP_OBJECT);
    // The running grips are gone, apart from the kept one and the system grip.
    for (grip g : {liveA, liveB, liveInner}) EXPECT_EQ(m->GripState(g), 2) << g;
    EXPECT_TRUE(Holds(At(kept), 8, 31));
    EXPECT_EQ(m->GripState(sys), 3);
    // Old blocks released, new ones live: 6 filler/running data blocks out, 2 in.
    EXPECT_EQ(DbgLiveCount(), liveBefore - 6 + 2);

    // Saved again, the records are the same (apart from the clock and slots).
    FILE* f = std::tmpfile();
    // Without the mark grip 40 would be written as a fifth record and the comparison would fail.
    m->SetNoSave(kept, false);
    ASSERT_EQ(m->SaveAll(f), 0);
    bool ok;
    std::vector<Rec> again = ParseList(FileBytes(f), &ok);
    std::fclose(f);
    ASSERT_TRUE(ok);
    ASSERT_EQ(again.size(), recs.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(again[i].number, recs[i].number);
        // The line and name of the first allocation survive the round trip, so a later save still
        // tells where a block came from.
        EXPECT_EQ(again[i].line, recs[i].line);
        EXPECT_EQ(again[i].name, recs[i].name);
        EXPECT_EQ(again[i].flags, recs[i].flags);
        EXPECT_EQ(again[i].size, recs[i].size);
        EXPECT_EQ(again[i].last, recs[i].last);
        EXPECT_EQ(again[i].data, recs[i].data);
    }
}

struct Corruption {
    const char* what;
    // Gets the copy to damage and the records of the intact list, which say where each field lies.
    void (*apply)(std::vector<uint8>& b, const std::vector<Rec>& r);
};

// In the intact list the records start at 0, 81, 178 and 243, and the marker at 308, giving 312
// bytes. Each case breaks one rule. For the 32-byte block 36, for example, an owned offset must be
// 1 to 31, so 0 and 32 are both refused; for the 64-byte system block, 64 is the first bad offset.
TEST_F(Restore, DamagedListsAreRefusedAndChangeNothing) {
    const Corruption cases[] = {
        {"number 0", [](auto& b, auto& r) { PutU32(b, r[0].at, 0); }},
        {"system number", [](auto& b, auto& r) { PutU32(b, r[0].at, 34); }},
        {"number 3000", [](auto& b, auto& r) { PutU32(b, r[1].at, 3000); }},
        {"huge number", [](auto& b, auto& r) { PutU32(b, r[1].at, 0xFFFFFFFEu); }},
        {"repeated number", [](auto& b, auto& r) { PutU32(b, r[1].at, 35); }},
        {"number of a kept grip", [](auto& b, auto& r) { PutU32(b, r[0].at, 40); }},
        {"data and pointer", [](auto& b, auto& r) { PutU16(b, r[0].at + kRecFlags, 3); }},
        {"neither data nor pointer",
         [](auto& b, auto& r) { PutU16(b, r[0].at + kRecFlags, GRIP_NOSAVE); }},
        {"undefined flag on a data grip",
         [](auto& b, auto& r) { PutU16(b, r[0].at + kRecFlags, GRIP_DATA | 0x80); }},
        {"undefined flag on a pointer grip",
         [](auto& b, auto& r) { PutU16(b, r[2].at + kRecFlags, GRIP_POINTER | 0x8000); }},
        {"kept pointer grip in a listed block that is not kept",
         [](auto& b, auto& r) { PutU16(b, r[2].at + kRecFlags, GRIP_POINTER | GRIP_KEEP); }},
        {"size above the limit", [](auto& b, auto& r) { PutU32(b, r[1].at + kRecSize, 0x800001); }},
        {"size past the end of the file",
         [](auto& b, auto& r) { PutU32(b, r[1].at + kRecSize, 0x100000); }},
        {"data cut short", [](auto& b, auto& r) { b.resize(r[1].at + kRecData + 10); }},
        {"header cut short", [](auto& b, auto& r) { b.resize(r[0].at + kRecLead + 20); }},
        {"entry cut short", [](auto& b, auto& r) { b.resize(r[2].at + kRecEntry + 7); }},
        {"no end marker", [](auto& b, auto&) { b.resize(b.size() - 4); }},
        {"empty file", [](auto& b, auto&) { b.clear(); }},
        {"owner not in the list or in use",
         [](auto& b, auto& r) { PutU32(b, r[2].at + kRecLast, 50); }},
        {"owner is a pointer grip", [](auto& b, auto& r) { PutU32(b, r[2].at + kRecLast, 38); }},
        {"owner out of range", [](auto& b, auto& r) { PutU32(b, r[2].at + kRecLast, 70000); }},
        {"no owner", [](auto& b, auto& r) { PutU32(b, r[2].at + kRecLast, 0); }},
        {"offset 0", [](auto& b, auto& r) { PutU32(b, r[2].at + kRecSize, 0); }},
        {"offset at the block end", [](auto& b, auto& r) { PutU32(b, r[2].at + kRecSize, 32); }},
        {"offset past a live owner", [](auto& b, auto& r) { PutU32(b, r[3].at + kRecSize, 64); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8> bad = file;
        c.apply(bad, recs);
        // Taken anew for each case, so a change left behind is blamed on the case that made it.
        Snapshot before = Take();
        EXPECT_EQ(RestoreFrom(bad), 1);
        // A failed read closes the restore by itself; no abort is needed from the caller.
        EXPECT_FALSE(m->RestorePending());
        ExpectSame(before);
    }
    // And the list as it was still restores.
    EXPECT_EQ(RestoreFrom(file), 0);
}

// A kept pointer grip whose block is not kept must not come in: the block
// goes at the next FreeAll or restore and the grip would be left pointing into
// freed memory, under a number the running game hands out again.
TEST_F(Restore, AKeptObjectComesBackOnlyInAKeptBlock) {
    // States the rule for the whole table: an owner must be in use, and the object's address must
    // be the owner's address plus the stored offset. Grips without an owner are passed over.
    auto ownedGripsPointIntoTheirOwners = [&] {
        for (grip g = 1; g < GRIPS_MAX; ++g) {
            const GripEntry* e = m->Entry(g);
            if (m->GripState(g) != 3 || !(e->flags & GRIP_POINTER) || !e->owner) continue;
            ASSERT_EQ(m->GripState(grip(e->owner)), 3) << g;
            EXPECT_EQ(e->address, At(grip(e->owner)) + e->size) << g;
        }
    };
    std::vector<uint8> bad = file;
    // Record 2 is grip 37, whose block 36 is not marked as kept in the same list.
    PutU16(bad, recs[2].at + kRecFlags, GRIP_POINTER | GRIP_NOSAVE | GRIP_KEEP);
    Snapshot before = Take();
    EXPECT_EQ(RestoreFrom(bad), 1);
    ExpectSame(before);
    // A game that goes on: everything is released and built again, then a
    // later restore fails and must leave that game as it was.
    m->FreeAll();
    grip block = AllocFilled(64, 9);
    m->RegisterPointer(At(block) + 8, false, 0);
    ownedGripsPointIntoTheirOwners();
    before = Take();
    // Cutting the last 4 bytes removes the end marker, so the failure comes after all four records
    // have been read.
    EXPECT_EQ(RestoreFrom(std::vector<uint8>(file.begin(), file.end() - 4)), 1);
    ExpectSame(before);
    ownedGripsPointIntoTheirOwners();

    // Kept with its block (or in a system grip) it comes back and stays.
    m->FreeAll();
    std::vector<uint8> keptFile = file;
    // Marks block 36 and the object in it together. Grip 38 may be kept as well because its owner
    // is a system block, which FreeAll leaves alone.
    PutU16(keptFile, recs[1].at + kRecFlags, GRIP_DATA | GRIP_KEEP);
    PutU16(keptFile, recs[2].at + kRecFlags, GRIP_POINTER | GRIP_OBJECT | GRIP_KEEP);
    PutU16(keptFile, recs[3].at + kRecFlags, GRIP_POINTER | GRIP_OBJECT | GRIP_KEEP);
    ASSERT_EQ(RestoreFrom(keptFile), 0);
    EXPECT_EQ(m->Archive(RESTORE_END, nullptr), 0);
    m->FreeAll();
    // Block 35 is the one record without the keep flag, so it alone of the four goes.
    EXPECT_EQ(m->GripState(35), 2);
    for (grip g : {36, 37, 38}) EXPECT_EQ(m->GripState(g), 3) << g;
    EXPECT_EQ(m->Deref(37), At(36) + 8);
    ownedGripsPointIntoTheirOwners();
}

TEST_F(Restore, AbortPutsTheRunningGripsBack) {
    Snapshot before = Take();
    FILE* f = FileWith(file);
    ASSERT_EQ(m->Archive(RESTORE_BEGIN, f), 0);
    EXPECT_TRUE(m->RestorePending());
    EXPECT_EQ(m->GripState(liveA), 2) << "set aside";
    // Another subsystem restores a grip of its own, then the load fails.
    std::vector<uint8> one(file.begin() + 4, file.begin() + long(recs[1].at));
    FILE* g = FileWith(one);
    // The number of the running block is free while that block is set aside, so this succeeds. The
    // abort must drop the new block and give the number back to the old one.
    EXPECT_EQ(m->RestoreGrip(liveA, g), 0);
    std::fclose(g);
    // A further block made during the restore, left for the abort to release; the live count in
    // ExpectSame would show it otherwise.
    m->Alloc(100, false);
    m->AbortRestore();
    std::fclose(f);
    ExpectSame(before);
    // The object's grip must again agree with its block, at offset 2.
    EXPECT_EQ(m->Deref(liveInner), At(liveB) + 2);
}

TEST_F(Restore, AFailedReadPutsTheRunningGripsBackByItself) {
    Snapshot before = Take();
    std::vector<uint8> bad = file;
    // Grip 50 is neither in the list nor in use, so the owner of record 2 cannot be found.
    PutU32(bad, recs[2].at + kRecLast, 50);
    FILE* f = FileWith(bad);
    ASSERT_EQ(m->Archive(RESTORE_BEGIN, f), 0);
    EXPECT_EQ(m->Archive(RESTORE_READ, f), 1);
    std::fclose(f);
    EXPECT_FALSE(m->RestorePending());
    ExpectSame(before);
}

TEST_F(Restore, SingleGripRecordsAreCheckedToo) {
    // Record 37 alone, under a number whose owner (36) is not there.
    m->Free(36);
    // Skips the 4-byte number, because RestoreGrip gets the number from its caller.
    std::vector<uint8> rec(file.begin() + long(recs[2].at) + 4, file.begin() + long(recs[3].at));
    FILE* f = FileWith(rec);
    EXPECT_EQ(m->RestoreGrip(2000, f), 1);
    // A refused record must not leave its number half taken.
    EXPECT_EQ(m->GripState(2000), 2);
    std::fclose(f);
    // Record 35 alone is fine under any free number, system ones included.
    std::vector<uint8> data(file.begin() + 4, file.begin() + long(recs[1].at));
    f = FileWith(data);
    EXPECT_EQ(m->RestoreGrip(7, f), 0);
    std::fclose(f);
    EXPECT_TRUE(Holds(At(7), 16, 20));
    f = FileWith(data);
    // Numbers out of range are refused with 1 here, whereas a number in use ends the process.
    EXPECT_EQ(m->RestoreGrip(3000, f), 1);
    EXPECT_EQ(m->RestoreGrip(0, f), 1);
    std::fclose(f);
}

TEST(GripFiles, SaveGripAndRestoreGripRoundTrip) {
    grip g = AAlloc(20);
    Fill(ADeref(g), 20, 40);
    FILE* f = std::tmpfile();
    // Writes the number in front of the record, so ARestoreGrip can tell where the block belongs:
    // 4 + 61 + 20 = 85 bytes.
    ASSERT_EQ(ASaveGrip(g, f), 0);
    std::vector<uint8> bytes = FileBytes(f);
    std::fclose(f);
    ASSERT_EQ(bytes.size(), 4 + 61 + 20u);

    // Still in use: refused, nothing changes.
    void* before = ADeref(g);
    f = FileWith(bytes);
    // A value that is neither the grip nor 0, to show that a refusal really writes 0.
    grip out = 123;
    // Unlike RestoreGrip on the manager, this call answers 1 for a grip in use and does not end
    // the process.
    EXPECT_EQ(ARestoreGrip(&out, f), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(ADeref(g), before);
    std::fclose(f);

    AFree(g);
    f = FileWith(bytes);
    EXPECT_EQ(ARestoreGrip(&out, f), 0);
    EXPECT_EQ(out, g);
    EXPECT_TRUE(Holds(ADeref(g), 20, 40));
    std::fclose(f);
    AFree(g);

    struct Bad {
        const char* what;
        std::vector<uint8> bytes;
    };
    std::vector<uint8> n3000 = bytes, n0 = bytes, cut = bytes;
    PutU32(n3000, 0, 3000);
    PutU32(n0, 0, 0);
    // 30 bytes end inside the block header, which runs from byte 5 to byte 48.
    cut.resize(30);
    for (const Bad& b : {Bad{"number 3000", n3000}, Bad{"number 0", n0}, Bad{"cut", cut},
                         Bad{"empty", {}}}) {
        SCOPED_TRACE(b.what);
        f = FileWith(b.bytes);
        EXPECT_EQ(ARestoreGrip(&out, f), 1);
        EXPECT_EQ(out, 0);
        std::fclose(f);
        // The number stays free after each refusal, so the next case starts from the same state.
        EXPECT_EQ(gMemMgr->GripState(g), 2);
    }
}

// ---------------------------------------------------------------------------
// A save restored by a new process, through the registered callback.

constexpr size_t kSizeA = 300, kSizeB = 4000, kInner = 24;

void RestoreInThisProcess(const char* path, const char* numbers) {
    grip a, b, p, n;
    // The grip numbers come from the process that saved, as text, since nothing else is shared
    // between the two.
    ASSERT_EQ(std::sscanf(numbers, "%d,%d,%d,%d", &a, &b, &p, &n), 4);
    ArchiveCallback cb = &MemoryMgr::SaveCallback;
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cb(RESTORE_BEGIN, f), 0);
    ASSERT_EQ(cb(RESTORE_READ, f), 0);
    // Must find each owner among the restored blocks; it runs before the end step, while the
    // restore is still open.
    ASSERT_FALSE(gMemMgr->RebuildHash());
    ASSERT_EQ(cb(RESTORE_END, f), 0);
    EXPECT_EQ(std::fgetc(f), EOF) << "nothing after the end marker";
    std::fclose(f);

    EXPECT_EQ(AGetGripSize(a), kSizeA);
    EXPECT_EQ(AGetGripSize(b), kSizeB);
    EXPECT_TRUE(Holds(ADeref(a), kSizeA, 50));
    EXPECT_TRUE(Holds(ADeref(b), kSizeB, 51));
    EXPECT_EQ(AGetGrip(ADeref(a)), a);
    // The block has a new address in this process, so this holds only if the pointer was worked
    // out again from owner and offset.
    EXPECT_EQ(ADeref(p), static_cast<char*>(ADeref(b)) + kInner);
    EXPECT_EQ(gMemMgr->GetFlags(p), GRIP_POINTER | GRIP_OBJECT);
    EXPECT_EQ(gMemMgr->GripState(n), 2) << "not saved, not restored";
}

TEST(GripFiles, RestoresInAFreshProcess) {
    // The same test plays both parts. With the variable set it is the child, which restores and
    // returns before it could start another process.
    if (const char* path = std::getenv("VRH_MEM_RESTORE_FILE")) {
        RestoreInThisProcess(path, std::getenv("VRH_MEM_RESTORE_GRIPS"));
        return;
    }
    grip a = AAlloc(kSizeA), b = AAlloc(kSizeB), n = AAlloc(10);
    Fill(ADeref(a), kSizeA, 50);
    Fill(ADeref(b), kSizeB, 51);
    // Marked as not saved, so the child can check that its number stays free.
    ASetNoSave(n, false);
    grip p = ARegisterPointer(static_cast<char*>(ADeref(b)) + kInner, false, GRIP_OBJECT);

    std::string path = testing::TempDir() + "vrh_mem_fresh_" + std::to_string(getpid()) + ".sav";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ArchiveCallback cb = &MemoryMgr::SaveCallback;
    ASSERT_EQ(cb(SAVE_BEGIN, f), 0);
    ASSERT_EQ(cb(SAVE_WRITE, f), 0);
    ASSERT_EQ(cb(SAVE_END, f), 0);
    // Closing writes out what is still buffered. The child opens the file by name and would
    // otherwise find it incomplete.
    ASSERT_EQ(std::fclose(f), 0);

    // The two strings must live until the spawn, because the environment array holds pointers into
    // them.
    std::string fileVar = "VRH_MEM_RESTORE_FILE=" + path;
    std::string gripVar = "VRH_MEM_RESTORE_GRIPS=" + std::to_string(a) + "," + std::to_string(b) +
                          "," + std::to_string(p) + "," + std::to_string(n);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(fileVar.data());
    env.push_back(gripVar.data());
    // The array has to end with a null pointer, which is how the new program finds its length.
    env.push_back(nullptr);
    // Limits the child to this one test.
    std::string filter = "--gtest_filter=GripFiles.RestoresInAFreshProcess";
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, filter.data(), nullptr};
    pid_t pid;
    // posix_spawn gives an error number, not -1, so 0 is the sole success value.
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The test program exits with a non-zero status if a check in the child fails, and that is how
    // such a failure gets here.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the restoring process failed";

    // The object's grip goes before its block, and all of them by hand, since the process-wide
    // manager outlives this test.
    AReleasePointer(p);
    for (grip g : {a, b, n}) AFree(g);
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------
// Grip numbers do not depend on where things lie in memory: two processes
// doing the same work with their heap and stack at other addresses number
// their grips alike.

// The grips of one fixed sequence of registrations and allocations, and the
// addresses they got, as two lines of text.
std::string NumberingRun(int depth, std::string& addresses) {
    if (depth > 0) {
        // Each level adds a stack frame, so a greater depth puts the arrays of the last call at
        // another address. The volatile array, used again after the call, keeps the frame from
        // being optimized away.
        volatile char pad[64];
        pad[0] = char(depth);
        std::string r = NumberingRun(depth - 1, addresses);
        addresses += pad[0] ? "" : "?";
        return r;
    }
    static char outside[16];
    char local[16];
    std::vector<grip> grips;
    // In a fresh process this is 35. The object outside, the local one, the block and the object
    // in it follow as 36 to 39.
    grip first = AAlloc(40);
    grips.push_back(first);
    grips.push_back(ARegisterPointer(outside, false, GRIP_OBJECT));
    grips.push_back(ARegisterPointer(local, false, GRIP_OBJECT));
    grip block = AAlloc(200);
    grips.push_back(block);
    grips.push_back(ARegisterPointer(static_cast<char*>(ADeref(block)) + 16, false, GRIP_OBJECT));
    grips.push_back(ARegisterPointer(ADeref(first), false, GRIP_OBJECT));  // not the last block
    AFree(first);
    // The lowest free number is 35 again after the free above, so the local object gets it, and
    // the last allocation gets 41.
    grips.push_back(ARegisterPointer(local + 8, false, 0));
    grips.push_back(AAlloc(8));
    std::string out;
    for (grip g : grips) out += std::to_string(g) + " ";
    // One stack address and one heap address, for the caller to show that the two runs really
    // differed.
    addresses = std::to_string(reinterpret_cast<uintptr_t>(local)) + " " +
                std::to_string(reinterpret_cast<uintptr_t>(ADeref(block)));
    return out;
}

TEST(GripNumberingChild, PrintsItsGrips) {
    // Set only by the parent test. In an ordinary run the test skips itself, since other tests may
    // already have used grips.
    const char* shift = std::getenv("VRH_MEM_NUMBERING_SHIFT");
    if (!shift) GTEST_SKIP() << "run by GripNumbering.IsTheSameInEveryProcess";
    // Heap and stack moved by the shift before anything is numbered.
    int n = std::atoi(shift);
    // Held until the numbering is done, so later allocations cannot use its place. A shift of 1
    // asks for 4112 bytes, 37 for 151568.
    void* spacer = std::malloc(size_t(n) * 4096 + 16);
    std::string addresses;
    std::string grips = NumberingRun(n, addresses);
    // The two labels are what the parent searches for, each with its value up to the end of the
    // line.
    std::printf("grips: %s\naddresses: %s\n", grips.c_str(), addresses.c_str());
    std::free(spacer);
}

TEST(GripNumbering, IsTheSameInEveryProcess) {
    const std::string self = "/proc/self/exe";
    auto run = [&](const char* shift) {
        ProgramResult r = RunProgram(self, {self, "--gtest_filter=GripNumberingChild.*"},
                                     {{"VRH_MEM_NUMBERING_SHIFT", shift}});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r.out;
    };
    // Returns the text between the key and the next line break. If the key is absent both runs
    // give the same word, so the comparison of addresses fails instead of passing by accident.
    auto line = [](const std::string& out, const std::string& key) {
        size_t at = out.find(key);
        if (at == std::string::npos) return std::string("missing");
        return out.substr(at + key.size(), out.find('\n', at) - at - key.size());
    };
    const std::string one = run("1"), other = run("37");
    // If both runs had used the same addresses, equal numbers would prove nothing.
    EXPECT_NE(line(one, "addresses: "), line(other, "addresses: ")) << "the runs used other addresses";
    EXPECT_EQ(line(one, "grips: "), line(other, "grips: "));
    // Pins the sequence itself, as two runs could also agree on wrong numbers. The second 35 is
    // the freed first block's number, handed out again.
    EXPECT_EQ(line(one, "grips: "), "35 36 37 38 39 40 35 41 ");
}

}  // namespace
