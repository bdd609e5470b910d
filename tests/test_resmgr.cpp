// The resource manager: finding, loading, locking, purging and making
// resources, the sample data set loaded back, and bad data.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "RESMGR.HPP"
#include "mkdata.hpp"
#include "T12.HPP"
#include "TRLE.HPP"
#include "file_linux.hpp"
#include "os_linux.hpp"
#include "fatal_fixture.hpp"
#include "res_fixture.hpp"

using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

// Hashes bytes with 64-bit FNV-1a: each byte is XORed in before the multiply, and reversing those
// two steps would give other values than the listing holds. The multiply wraps modulo 2^64, which
// is well defined for the unsigned type. An empty vector returns the starting constant, so even a
// resource without data has a definite hash to compare.
uint64_t Fnv(const std::vector<uint8>& v) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8 c : v) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// ---------------------------------------------------------------------------
// The sample data set

TEST(ResMgrData, EveryListedResourceLoadsBackWithItsBytes) {
    // The working directory has to be set first, because the listing just below is opened by a
    // relative name.
    CwdGuard cwd(VRH_TEST_DATA_DIR);
    std::vector<mkdata::ListedResource> listing;
    ASSERT_TRUE(mkdata::ReadListing("mkdata.lst", &listing));
    ResMgrHolder mgr;
    EXPECT_EQ(mgr->StuffCount(), 3);
    int n = 0;
    // The binding goes by position, so these names have to stay in the order in which
    // ListedResource declares its fields.
    for (const auto& [type, number, bytes, hash, place, form, line] : listing) {
        SCOPED_TRACE(line);
        grip g = mgr->Load(uint8(type), int32(number), nullptr, false);
        ASSERT_NE(g, 0);
        Resource* r = static_cast<Resource*>(ADeref(g));
        EXPECT_EQ(r->Size(), bytes);
        // Builds the listing's text form of the hash: lower-case hex, padded with zeros to 16
        // digits. Without the fill, a hash whose top digit is 0 would come out padded with a space
        // and fail the text comparison although the bytes are right.
        std::ostringstream h;
        h << std::hex;
        h.width(16);
        h.fill('0');
        h << Fnv(ResBytes(g));
        EXPECT_EQ(h.str(), hash);
        // Checked in both directions: a resource listed as trle has to keep RF_PACKED after
        // loading, and one listed in another form must not carry it.
        EXPECT_EQ(r->TestFlag(RF_PACKED), form.find("trle") != std::string::npos);
        // The flag is the type's ("H": its loose files have no header), also
        // for one of its resources that lies in a stuff file.
        EXPECT_EQ(r->TestFlag(RF_HEADERLESS), mgr->TypeHasFlag(uint8(type), "H"));
        EXPECT_TRUE(mgr->Exists(uint8(type), int32(number)));
        ++n;
    }
    // Guards against an empty or nearly empty listing, with which the loop above would pass having
    // checked little or nothing.
    EXPECT_GT(n, 10);
}

// Follows the path a caller takes to the pixels of a packed cel: load, find the cel's header, add
// its pixel offset to the header size, then decode from there to the end of the resource. Loading
// leaves the TRLE data packed, so the test has to decode it itself.
TEST(ResMgrData, TheTrleTestCardUnpacksToItsPicture) {
    CwdGuard cwd(VRH_TEST_DATA_DIR);
    ResMgrHolder mgr;
    grip g = ALoad(RES_CEL, 60000, false);
    Resource* r = static_cast<Resource*>(ADeref(g));
    ASSERT_EQ(r->Packing(), RES_PACK_TRLE);
    ASSERT_EQ(r->CelCount(), 1u);
    CelHeader h = ReadCelHeader(r->GetCel(1));
    EXPECT_EQ(h.width, 320);
    EXPECT_EQ(h.height, 400);
    // Width is widened to size_t before the multiply. The buffer is 320 * 400 = 128000 bytes, one
    // per pixel, stored row by row, so pixel (x, y) is at y * 320 + x.
    std::vector<uint8> px(size_t(h.width) * h.height);
    const size_t start = CEL_HEADER_BYTES + h.pixelOffset;
    // Has to hold before the next call: the length passed there is Size() - start in unsigned
    // arithmetic, which would wrap to a huge count if start lay past the end.
    ASSERT_LT(start, r->Size());
    ASSERT_TRUE(TRLEDecodeCel(r->Data() + start, r->Size() - start, px.data(), px.size(), h.width,
                              h.height));
    EXPECT_EQ(px[0], 254);                       // transparent border
    EXPECT_EQ(px[8 * 320 + 8], 255);             // white frame
    EXPECT_EQ(px[200 * 320 + 100], 253);         // the cross
}

// ---------------------------------------------------------------------------
// Names and the search order

TEST(ResMgrNames, DirectoryListsEndAtDollarAndEmptyEntriesAreTheDataDirectory) {
    // The three rows differ in their directory lists. "art/;$;old/" stops at the dollar, so index
    // 1 has no name; ";anims" begins with an empty entry, so index 0 is the bare file name and
    // index 1 the subdirectory; "cels" has no slash at its end, and the name builder has to add
    // one.
    ResDir d;
    d.TypeRow(0, "RES_CEL 0 cel art/;$;old/");
    d.TypeRow(1, "RES_ANIM 1 ani ;anims");
    d.TypeRow(2, "RES_X 2 cel cels");
    d.Finish();
    ResMgrHolder mgr;
    char buf[RES_PATH_MAX];
    ASSERT_TRUE(mgr->LooseFileName(buf, 0, 42, 0));
    EXPECT_STREQ(buf, "art/42.cel");
    EXPECT_FALSE(mgr->LooseFileName(buf, 0, 42, 1));
    ASSERT_TRUE(mgr->LooseFileName(buf, 1, 7, 0));
    EXPECT_STREQ(buf, "7.ani");
    ASSERT_TRUE(mgr->LooseFileName(buf, 1, 7, 1));
    EXPECT_STREQ(buf, "anims/7.ani");
    EXPECT_FALSE(mgr->LooseFileName(buf, 1, 7, 2));
    ASSERT_TRUE(mgr->LooseFileName(buf, 2, 42, 0));
    EXPECT_STREQ(buf, "cels/42.cel");

    // Only art/ is searched: a file in old/ is not found.
    d.Loose(Plain(0, 42, {1, 2, 3}), "old/42.cel");
    EXPECT_FALSE(mgr->Exists(0, 42));
    // This quiet miss is remembered by Load, yet Exists below sees the file as soon as it is in
    // art/: Exists does its own search and is not held back by the remembered answer.
    EXPECT_EQ(mgr->Load(0, 42, nullptr, true), 0);
    d.Loose(Plain(0, 42, {1, 2, 3}), "art/42.cel");
    EXPECT_TRUE(mgr->Exists(0, 42));
}

// A quiet load of a resource that is nowhere searches the files once; until
// the next room (PurgeAll) the answer stays 0 without a search, then the
// files are searched again and one put there meanwhile is found.
TEST(ResMgrFind, AMissingResourceIsSearchedForOnceARoom) {
    ResDir d;
    d.Stuff("MAIN", {Plain(0, 5, {1})});
    d.Finish();
    ResMgrHolder mgr;
    // The counter runs on across tests, so the test works with differences. The first miss
    // measures what one full search costs, and the repeats are then held to add nothing to it.
    const uint32 start = OsFileSystemCallCount();
    EXPECT_EQ(mgr->Load(0, 42, nullptr, true), 0);
    const uint32 search = OsFileSystemCallCount() - start;
    EXPECT_GT(search, 0u);
    d.Loose(Plain(0, 42, {7, 8}));
    // The file is now on disk, but the three loads still have to answer 0 from the remembered
    // miss.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mgr->Load(0, 42, nullptr, true), 0);
    // Has to be compared before the load of 0.5 below, which may touch the files itself and would
    // change the count.
    EXPECT_EQ(OsFileSystemCallCount() - start, search);
    EXPECT_NE(mgr->Load(0, 5, nullptr, true), 0) << "others are still read";
    mgr->PurgeAll();
    const grip g = mgr->Load(0, 42, nullptr, true);
    ASSERT_NE(g, 0);
    EXPECT_EQ(ResBytes(g), (std::vector<uint8>{7, 8}));
}

// Three sources compete here. 5.1 is in both MAIN and the patch FIX, and the patch's bytes win.
// 5.2 is in MAIN and in a loose file; MAIN wins by default, and the loose file wins once
// SetStuffFirst(false) is set.
TEST(ResMgrFind, APatchWinsOverAStuffFileAndLooseFilesWinWithHackRes) {
    ResDir d;
    d.Stuff("MAIN", {Plain(5, 1, {1, 1, 1}), Plain(5, 2, {2, 2, 2})});
    d.Stuff("FIX", {Plain(5, 1, {9, 9, 9})}, true);
    d.Loose(Plain(5, 2, {7, 7, 7}));
    d.Finish();
    ResMgrHolder mgr;
    EXPECT_EQ(ResBytes(ALoad(5, 1, false)), (std::vector<uint8>{9, 9, 9}));
    EXPECT_EQ(ResBytes(ALoad(5, 2, false)), (std::vector<uint8>{2, 2, 2}));
    // Needed before the switch: a resource that is still in memory is handed back as it is, so
    // without the purge the next load of 5.2 would give the old bytes {2, 2, 2} whatever the
    // search order.
    mgr->PurgeAll();
    mgr->SetStuffFirst(false);
    EXPECT_EQ(ResBytes(ALoad(5, 2, false)), (std::vector<uint8>{7, 7, 7}));
    // Without a loose file the stuff file still serves.
    EXPECT_EQ(ResBytes(ALoad(5, 1, false)), (std::vector<uint8>{9, 9, 9}));
}

// AAA holds type 8 with the numbers 3, 6, ... 120, and BBB holds type 0 with 1 to 7. The gaps of
// two between the keys of AAA let the lookup be tried on each record and also just beside it,
// where it has to miss.
TEST(ResMgrFind, TheLastStuffFileFoundIsSearchedFirstAndEveryKeyIsFound) {
    ResDir d;
    std::vector<StoredRes> a, b;
    for (uint32 n = 1; n <= 40; ++n) a.push_back(Plain(8, n * 3, {uint8(n)}));
    for (uint32 n = 1; n <= 7; ++n) b.push_back(Plain(0, n, {uint8(100 + n)}));
    d.Stuff("AAA", a);
    d.Stuff("BBB", b);
    d.Finish();
    ResMgrHolder mgr;
    for (uint32 n = 1; n <= 40; ++n) {
        EXPECT_TRUE(mgr->MapLookup(0, 8, int32(n * 3), nullptr)) << n;
        // n * 3 + 1 falls in the gap after each key: 4 after 3, 7 after 6, and at the end 121,
        // which is past the last record. Number 0 below covers the place before the first.
        EXPECT_FALSE(mgr->MapLookup(0, 8, int32(n * 3 + 1), nullptr)) << n;
    }
    EXPECT_FALSE(mgr->MapLookup(0, 8, 0, nullptr));
    EXPECT_FALSE(mgr->MapLookup(0, 8, 1000, nullptr));
    ASSERT_NE(ALoad(0, 7, false), 0);
    // The files are numbered in the order they were added, so BBB is 1 and AAA is 0. The current
    // file moves to wherever the last load found its resource, and the next load shows that it
    // moves back as well.
    EXPECT_EQ(mgr->CurrentStuff(), 1);
    ASSERT_NE(ALoad(8, 60, false), 0);
    EXPECT_EQ(mgr->CurrentStuff(), 0);
}

TEST(ResMgrFind, OpenFileStartsFourBytesIntoAStuffEntryOrAtALooseFile) {
    ResDir d;
    d.Stuff("MAIN", {Plain(5, 1, {1, 2, 3}), Plain(23, 4, {5, 6})});
    d.Raw("movies/9.scr", {'h', 'i'});
    d.Finish();
    ResMgrHolder mgr;
    ALoad(23, 4, false);
    FILE* f = mgr->OpenFile(23, 4);
    ASSERT_TRUE(f);
    // u16 number, then the header's first word: what follows is the rest.
    std::vector<uint8> expect = HeaderBytes(Plain(23, 4, {5, 6}));
    uint8 b[2];
    ASSERT_EQ(std::fread(b, 1, 2, f), 2u);
    EXPECT_EQ(b[0], expect[2]);
    std::fclose(f);
    EXPECT_EQ(AFindRes(23, 4, false), 0);  // the loaded copy went
    f = mgr->OpenFile(23, 9);
    ASSERT_TRUE(f);
    EXPECT_EQ(std::fgetc(f), 'h');
    std::fclose(f);
    // With neither a stuff entry nor a loose file, OpenFile ends the program instead of returning
    // null. The exit happens in the death test's child process, so this process and its manager
    // carry on.
    EXPECT_EXIT(mgr->OpenFile(23, 10), ExitedWithCode(1), "File not found: movies/10.scr\\.\\*");
}

// ---------------------------------------------------------------------------
// Stamps, locks and purging

TEST(ResMgrPurge, LoadsStampAndPurgesGoOldestUnlockedFirst) {
    ResDir d;
    std::vector<StoredRes> e;
    for (uint32 n = 1; n <= 4; ++n) e.push_back(Plain(5, n, std::vector<uint8>(2048, uint8(n))));
    d.Stuff("MAIN", e);
    d.Finish();
    ResMgrHolder mgr;
    // The three loads run from left to right, since each declarator is finished before the next
    // begins. The stamp comparisons below rest on that order.
    grip a = ALoad(5, 1, false), b = ALoad(5, 2, false), c = ALoad(5, 3, false);
    auto stamp = [](grip g) { return static_cast<Resource*>(ADeref(g))->Stamp(); };
    EXPECT_LT(stamp(a), stamp(b));
    EXPECT_EQ(ALoad(5, 1, false), a);  // the same grip, stamped again
    EXPECT_GT(stamp(a), stamp(c));
    // The second load of 5.1 made it the newest, so the order from oldest to newest is now b, c,
    // a, and b is the one to go. Locking b passes the turn to c.
    EXPECT_EQ(mgr->PurgeCandidate()->OwnGrip(), b);
    mgr->Lock(b);
    EXPECT_EQ(mgr->PurgeCandidate()->OwnGrip(), c);
    // The request and the result are in KB, and resources go whole: asking for 1 KB frees the 2048
    // bytes of c, so the answer is 2, more than was asked for.
    EXPECT_EQ(mgr->Purge(1), 2u);  // c alone: 2 KB
    EXPECT_EQ(AFindRes(5, 3, false), 0);
    EXPECT_EQ(AFindRes(5, 2, false), b);
    // A request for 0 frees nothing, although a is still unlocked and could go.
    EXPECT_EQ(mgr->Purge(0), 0u);
    mgr->Lock(a);
    EXPECT_EQ(mgr->Purge(100), 0u);  // all locked
    EXPECT_FALSE(APurge(1));
    mgr->Unlock(a, true);
    EXPECT_TRUE(APurge(1));
    EXPECT_EQ(mgr->LoadedCount(), 1);
    mgr->PurgeAll();
    EXPECT_EQ(mgr->LoadedCount(), 1);  // b stays locked
    // Unlike a purge, this release frees b in spite of its lock.
    mgr->Release(b, true);
    EXPECT_EQ(mgr->LoadedCount(), 0);
    // With nothing loaded there is no oldest resource, and the stamp reported is 1.
    EXPECT_EQ(mgr->OldestStamp(), 1);
}

// Many more uses than a 16-bit stamp counts (a long battle makes tens of
// thousands a minute): the purge still picks the resource used longest ago,
// at every step, also across the points where the counter would wrap.
TEST(ResMgrPurge, TheUseOrderHoldsPastTheStampCountersRange) {
    ResDir d;
    std::vector<StoredRes> e;
    for (uint32 n = 1; n <= 4; ++n) e.push_back(Plain(5, n, {uint8(n)}));
    d.Stuff("MAIN", e);
    d.Finish();
    ResMgrHolder mgr;
    grip g[4];
    for (int i = 0; i < 4; ++i) g[i] = ALoad(5, i + 1, false);
    // Round robin over the four: the least recently used is always the one
    // after the resource just used.
    int bad = 0;
    // 196708 uses, enough to take a 16-bit counter three times round its range and a little past
    // it.
    for (int use = 0; use < 3 * 65536 + 100; ++use) {
        const int i = use % 4;
        // Besides stamping the resource, this shows that it was never freed and read anew: the
        // grip has to stay the one from the first load through every renumbering of the stamps.
        ASSERT_EQ(ALoad(5, i + 1, false), g[i]);
        // The count is raised for each wrong candidate, while the comparison with 3 limits the
        // messages, so one broken wrap does not print thousands of lines. The total is judged
        // after the loop.
        if (mgr->PurgeCandidate()->OwnGrip() != g[(i + 1) % 4] && bad++ < 3)
            ADD_FAILURE() << "after use " << use << " the purge would free resource " << i + 1;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(mgr->FindOldest(1)->OwnGrip(), mgr->PurgeCandidate()->OwnGrip());
}

TEST(ResMgrPurge, AShortHeapPurgesUnlockedResources) {
    ResDir d;
    d.Stuff("MAIN", {Plain(5, 1, std::vector<uint8>(4096, 1))});
    d.Finish();
    ResMgrHolder mgr;
    ALoad(5, 1, false);
    EXPECT_EQ(mgr->LoadedCount(), 1);
    // The memory manager's purge hook is the resource manager's.
    static int refusals;
    // Static because the allocator below has to be a plain function pointer: a lambda converts to
    // one only if it captures nothing, and a static can be used without capture.
    refusals = 1;
    // Refuses the first request and serves those after it from malloc: refusals is 1, so the first
    // call returns null and leaves 0, and the next one passes. AAlloc therefore gets its memory
    // only by calling the purge hook and trying again.
    DbgSetHeap([](size_t n) -> void* { return refusals-- > 0 ? nullptr : std::malloc(n); }, nullptr);
    grip g = AAlloc(64);
    // The normal heap is put back before the checks, so that nothing after this point allocates
    // through the test's function.
    DbgSetHeap(nullptr, nullptr);
    EXPECT_EQ(mgr->LoadedCount(), 0);
    AFree(g);
}

// Checks the whole flag word, not single bits, so a letter that set something extra would show. G
// gives a system grip and RF_SYSTEM, S adds RF_SAVE and H adds RF_HEADERLESS, all beside
// RF_DEFAULT; L with M leaves RF_LOCKED alone, without RF_DEFAULT.
TEST(ResMgrFlags, TypeLettersApplyToEveryResourceOfTheType) {
    ResDir d;
    d.TypeRow(2, "RES_X 2 r02 misc/;$ G");
    d.TypeRow(3, "RES_Y 3 r03 misc/;$ L M");
    d.TypeRow(6, "RES_Z 6 r06 misc/;$ S H");
    d.Stuff("MAIN", {Plain(2, 1, {1}), Plain(3, 1, {2}), Plain(6, 1, {3})});
    d.Raw("misc/2.r06", {4, 5, 6, 7});
    d.Finish();
    ResMgrHolder mgr;
    auto res = [](grip g) { return static_cast<Resource*>(ADeref(g)); };
    grip g2 = ALoad(2, 1, false), g3 = ALoad(3, 1, false), g6 = ALoad(6, 1, false);
    EXPECT_LE(g2, LAST_SYSTEM_GRIP);
    EXPECT_EQ(res(g2)->Flags(), RF_DEFAULT | RF_SYSTEM);
    EXPECT_EQ(res(g3)->Flags(), RF_LOCKED);
    EXPECT_EQ(res(g3)->LockCount(), 1);
    EXPECT_EQ(res(g6)->Flags(), RF_DEFAULT | RF_SAVE | RF_HEADERLESS);
    // A headerless type's loose file is all data; in a stuff file it has a header.
    EXPECT_EQ(ResBytes(g6), (std::vector<uint8>{3}));
    grip h = ALoad(6, 2, false);
    EXPECT_EQ(ResBytes(h), (std::vector<uint8>{4, 5, 6, 7}));
    mgr->PurgeAll();
    // The lock that the type's letters gave 3.1 at loading keeps it through PurgeAll, under the
    // same grip, without any call to Lock.
    EXPECT_EQ(AFindRes(3, 1, false), g3);
}

// ---------------------------------------------------------------------------
// Resources made at run time

// A clone locks its source only while it copies: the source's lock count is
// what it was before, for a file resource and for a locked dynamic one, so
// a purge can free the source afterwards.
TEST(ResMgrDynamic, ACloneGivesItsSourceBackAsItWas) {
    ResDir d;
    std::vector<uint8> bytes(CEL_HEADER_BYTES + 4);
    WriteCelHeader(bytes.data(), CelHeader{0, 0, 2, 2, 0, 0});
    for (int i = 0; i < 4; ++i) bytes[CEL_HEADER_BYTES + i] = uint8(i + 1);
    StoredRes cel = Plain(RES_CEL, 5, bytes);
    cel.cels = 1;
    d.Stuff("MAIN", {cel});
    d.Finish();
    ResMgrHolder mgr;
    uint8 px[4] = {1, 2, 3, 4};
    CelDesc desc{{0, 0, 2, 2, 0, 0}, px};
    int32 animNum = 0;
    grip anim = AMakeAnim(1, &desc, &animNum);
    struct Case {
        uint8 type;
        int32 number;
        uint8 newType;
        // 0 clones the whole resource; from 1 up it picks a single cel.
        int cel;
    };
    // Covers both kinds of source, one from a file and one made at run time, each cloned whole and
    // by one cel. The last case also changes the type, since one cel taken out of an animation
    // becomes a cel resource.
    for (const Case& c : {Case{RES_CEL, 5, RES_CEL, 0}, Case{RES_CEL, 5, RES_CEL, 1},
                          Case{RES_ANIM, animNum, RES_ANIM, 0}, Case{RES_ANIM, animNum, RES_CEL, 1}}) {
        SCOPED_TRACE(testing::Message() << int(c.type) << "." << c.number << " cel " << c.cel);
        grip src = ALoad(c.type, c.number, false);
        // Taken anew in each round, because the two sources start from different counts: the file
        // resource is unlocked, while the animation made at run time holds a lock.
        const uint16 before = static_cast<Resource*>(ADeref(src))->LockCount();
        grip copy = ACloneRes(c.type, c.number, nullptr, c.newType, c.cel);
        ASSERT_NE(copy, 0);
        EXPECT_EQ(static_cast<Resource*>(ADeref(src))->LockCount(), before);
    }
    // The file resource is unlocked again and goes with a purge.
    mgr->PurgeAll();
    EXPECT_EQ(mgr->Find(RES_CEL, 5, false), 0);
    // The animation survives the purge by its own lock. Had a clone given back one lock too many,
    // it would be gone here.
    EXPECT_EQ(mgr->Find(RES_ANIM, animNum, false), anim);
}

// A chunk's members load from the member area behind its descriptor; loading
// the chunk again finds it in the maps anew and steps over the members that
// are already there.
TEST(ResMgrChunks, AChunkLoadsItsMembersOnceAndCanBeLoadedAgain) {
    ResDir d;
    const StoredRes members[] = {Plain(5, 31, {3, 1}), Packed(8, 32, Pattern(300, 4))};
    uint32 area = 0;
    // Each member takes its u16 number plus its stored form, so 5.31 adds 2 + 26 + 2 = 30 bytes.
    // The packed member counts with its packed size, not with its 300 bytes.
    for (const StoredRes& m : members) area += 2 + uint32(LooseBytes(m).size());
    ByteWriter desc;
    desc.u8(0);
    desc.u32(2);
    desc.u32(area);
    // The members have to follow the chunk directly and in this order, since they are read from
    // the bytes behind the descriptor. The descriptor is 1 + 4 + 4 = 9 bytes, so the area begins
    // at 2 + 26 + 9 = 37 in MAIN.stf.
    d.Stuff("MAIN", {Plain(RES_CHUNK, 30, desc.data()), members[0], members[1]});
    d.Finish();
    ResMgrHolder mgr;
    EXPECT_EQ(mgr->LoadChunk(30), 1);
    grip a = mgr->Find(5, 31, false), b = mgr->Find(8, 32, false);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(ResBytes(a), (std::vector<uint8>{3, 1}));
    EXPECT_EQ(ResBytes(b), Pattern(300, 4));
    EXPECT_EQ(mgr->LoadChunk(30), 1);
    // The same grips as before: the second load neither replaced the members in memory nor made
    // second copies of them.
    EXPECT_EQ(mgr->Find(5, 31, false), a);
    EXPECT_EQ(mgr->Find(8, 32, false), b);
    // A member freed meanwhile comes back.
    mgr->Release(a, true);
    EXPECT_EQ(mgr->LoadChunk(30), 1);
    ASSERT_NE(mgr->Find(5, 31, false), 0);
    EXPECT_EQ(ResBytes(mgr->Find(5, 31, false)), (std::vector<uint8>{3, 1}));
}

// Resources made at run time have no file behind them, so their number has to lead back to the
// grip: it is the grip with the top bit set, which makes it negative as an int32. That is why a
// load by this number returns the very same grip, and why it fails once the grip is released.
TEST(ResMgrDynamic, CelsAnimsAndClonesHoldTheirPixels) {
    ResDir d;
    d.Finish();
    ResMgrHolder mgr;
    int32 num = 0;
    grip c = ACreateCel(&num, 3, 4, 5, 2, 77, 9);
    EXPECT_EQ(num, int32(uint32(c) | 0x80000000u));
    Resource* r = static_cast<Resource*>(ADeref(c));
    EXPECT_EQ(r->Type(), RES_CEL);
    // 18 bytes of header and 5 * 2 pixels. The last pixel is therefore at 18 + 9, and finding 77
    // there shows that the fill reached the end.
    EXPECT_EQ(r->Size(), 18u + 10);
    EXPECT_EQ(r->LockCount(), 1);
    EXPECT_TRUE(r->TestFlag(RF_DYNAMIC));
    EXPECT_EQ(r->GetCel(1), r->Data());
    // Cels are counted from 1, and a number past the last gives null instead of a stray pointer.
    EXPECT_EQ(r->GetCel(2), nullptr);
    CelHeader h = ReadCelHeader(r->Data());
    EXPECT_EQ(h.x, 3);
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.lastWord, 9);
    EXPECT_EQ(r->Data()[18 + 9], 77);
    EXPECT_EQ(ALoad(RES_CEL, num, false), c);

    uint8 p1[4] = {1, 2, 3, 4}, p2[6] = {5, 6, 7, 8, 9, 10};
    CelDesc descs[2] = {{{0, 0, 2, 2, 0, 0}, p1}, {{1, 1, 3, 2, 0, 0}, p2}};
    int32 animNum = 0;
    grip a = AMakeAnim(2, descs, &animNum);
    Resource* ar = static_cast<Resource*>(ADeref(a));
    EXPECT_EQ(ar->CelCount(), 2u);
    // Both descriptors came with offset 0; AMakeAnim works out the real ones. Offsets count from
    // the end of all headers, so the second cel starts after the 2 * 2 pixels of the first, and
    // its first byte is at 2 * 18 + 4 = 40.
    EXPECT_EQ(ReadCelHeader(ar->GetCel(2)).pixelOffset, 4u);
    EXPECT_EQ(ar->Data()[36 + 4], 5);

    int32 cloneNum = 0;
    grip k = ACloneRes(RES_ANIM, animNum, &cloneNum, RES_CEL, 2);
    Resource* kr = static_cast<Resource*>(ADeref(k));
    EXPECT_EQ(kr->Type(), RES_CEL);
    EXPECT_EQ(kr->Size(), 18u + 6);
    // A clone comes back unlocked, so a purge may take it, while ACreateCel above returned its cel
    // with one lock.
    EXPECT_EQ(kr->LockCount(), 0);
    // The offset was 4 inside the animation. Alone in its resource the cel's pixels follow its
    // header directly, so the clone has to rewrite the offset to 0, or readers would start 4 bytes
    // too far.
    EXPECT_EQ(ReadCelHeader(kr->Data()).pixelOffset, 0u);
    EXPECT_EQ(kr->Data()[18], 5);
    grip whole = ACloneRes(RES_ANIM, animNum, nullptr, RES_ANIM, 0);
    EXPECT_EQ(ResBytes(whole), ResBytes(a));
    EXPECT_EXIT(ACloneRes(RES_ANIM, animNum, nullptr, RES_CEL, 3), ExitedWithCode(1), "no cel 3");

    // A dynamic number whose grip is gone.
    mgr->Release(c, true);
    EXPECT_EQ(ALoad(RES_CEL, num, true), 0);
    // The message shows the low 16 bits of the number, without the top bit that marks it as
    // dynamic.
    EXPECT_EXIT(ALoad(RES_CEL, num, false), ExitedWithCode(1),
                "Dynamic resource not found: " + std::to_string(uint32(num) & 0xFFFF));
}

// ---------------------------------------------------------------------------
// Start-up

TEST(ResMgrStartup, WorksFromLooseFilesAloneAndSkipsAStuffFileThatIsMissing) {
    {
        ResDir d;
        d.Loose(Plain(5, 9, {4, 2}));
        d.Finish();
        // Without map.idx the manager starts with no stuff files at all, and this is not an error:
        // loads go straight to the loose files.
        std::filesystem::remove(d.path() / "map.idx");
        ResMgrHolder mgr;
        EXPECT_EQ(mgr->StuffCount(), 0);
        EXPECT_EQ(ResBytes(ALoad(5, 9, false)), (std::vector<uint8>{4, 2}));
    }
    {
        ResDir d;
        d.Stuff("GONE", {Plain(5, 1, {1})});
        d.Stuff("HERE", {Plain(5, 2, {2})});
        d.Finish();
        std::filesystem::remove(d.path() / "GONE.stf");
        ResMgrHolder mgr;
        // The missing file leaves no gap: HERE was added second but moves up to index 0. Its
        // resources load as usual.
        EXPECT_EQ(mgr->StuffCount(), 1);
        EXPECT_STREQ(mgr->StuffPath(0), "HERE.stf");
        EXPECT_EQ(ResBytes(ALoad(5, 2, false)), (std::vector<uint8>{2}));
    }
}

TEST(ResMgrStartup, FatalConditions) {
    {
        ResDir d;
        d.Finish();
        std::filesystem::remove(d.path() / "RES_CFG.HPP");
        EXPECT_EXIT(ResMgrHolder{}, ExitedWithCode(1), "Can't find res_cfg\\.");
    }
    {
        ResDir d;
        for (int i = 0; i < 17; ++i) d.Stuff("S" + std::to_string(i), {Plain(5, uint32(i), {1})});
        d.Finish();
        EXPECT_EXIT(ResMgrHolder{}, ExitedWithCode(1), "Too many stuff files");
    }
    {
        ResDir d;
        d.Stuff("MAIN", {Plain(5, 1, {1})});
        d.Finish();
        // Only the map is removed here and MAIN.stf stays. A missing stuff file is skipped at
        // start-up, but a stuff file whose map cannot be opened ends the program.
        std::filesystem::remove(d.path() / "MAIN.map");
        EXPECT_EXIT(ResMgrHolder{}, ExitedWithCode(1), "Can't open map file: MAIN\\.map");
    }
}

// One damaged map or stuff file each: start-up refuses it with a message
// that names the file and the fault, raised at the line that found it, and
// the same check without the fatal end gives the same message.
TEST(ResMgrStartup, DamagedMapsAreRefusedNamingTheFileAndTheFault) {
    // The damages write over single little-endian fields. In a map record the number starts at
    // byte 1 and the offset at byte 7, so a 1 at byte 3 turns number 1 into 1 + 65536 = 65537. In
    // map.idx byte 9 holds the record size, 11 the record count and 13 the label count: 3 labels
    // need 3 * 9 + 2 * 11 = 49 bytes, more than the 22 present.
    struct Case {
        const char* what;
        std::function<void(ResDir&)> damage;
        const char* message;  // the whole message, as a regular expression
        // Compared with the source as written, not with the printed message, so a format such as
        // "fewer than %u" stands here where the message says 11. Rewording a message in RESMGR.CPP
        // means changing both fields.
        const char* raisedBy;  // the source text at the reported line
    };
    // MAIN.stf: the entry of 5.1 at offset 0 and that of 5.2 at 30 (2 + 26 + 2
    // bytes each); MAIN.map: two records of 11 bytes.
    const std::vector<Case> cases = {
        {"records out of order", [](ResDir& d) { d.Poke("MAIN.map", 1, {9}); },
         "Bad map file: MAIN\\.map, record 1: type 5 number 2 does not come after type 5 number 9 "
         "\\(the records must rise\\)",
         "does not come after"},
        {"a number past 16 bits", [](ResDir& d) { d.Poke("MAIN.map", 3, {1}); },
         "Bad map file: MAIN\\.map, record 0: number 65537 does not fit in 16 bits", "does not fit in 16 bits"},
        {"an offset past the stuff file", [](ResDir& d) { d.Poke("MAIN.map", 11 + 7, {0xFF, 0xFF}); },
         "Stuff file is cut short: MAIN\\.stf holds 60 bytes, but MAIN\\.map, record 1, puts the entry of "
         "type 5 number 2 at offset 65535",
         "Stuff file is cut short"},
        {"a cut stuff file", [](ResDir& d) { d.Truncate("MAIN.stf", 40); },
         "Stuff file is cut short: MAIN\\.stf holds 40 bytes, but MAIN\\.map, record 1, puts the entry of "
         "type 5 number 2 at offset 30",
         "Stuff file is cut short"},
        {"a short map", [](ResDir& d) { d.Truncate("MAIN.map", 15); },
         "Bad map file: MAIN\\.map is cut short: it holds 15 bytes, map\\.idx gives it 0 labels of 9 bytes and 2 "
         "records of 11 bytes \\(22 bytes\\)",
         "is cut short: it holds"},
        {"more labels than the map holds", [](ResDir& d) { d.Poke("map.idx", 13, {3}); },
         "Bad map file: MAIN\\.map is cut short: it holds 22 bytes, map\\.idx gives it 3 labels of 9 bytes and 2 "
         "records of 11 bytes \\(49 bytes\\)",
         "is cut short: it holds"},
        {"a record size below 11", [](ResDir& d) { d.Poke("map.idx", 9, {10}); },
         "Bad map file: MAIN\\.map: map\\.idx gives it records of 10 bytes, fewer than 11", "fewer than %u"},
        {"more records than the map holds", [](ResDir& d) { d.Poke("map.idx", 11, {0xFF, 0xFF}); },
         "Bad map file: MAIN\\.map is cut short: it holds 22 bytes, map\\.idx gives it 0 labels of 9 bytes and "
         "65535 records of 11 bytes \\(720885 bytes\\)",
         "is cut short: it holds"},
        {"a map that is missing", [](ResDir& d) { std::filesystem::remove(d.path() / "MAIN.map"); },
         "Can't open map file: MAIN\\.map", "Can't open map file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResDir d;
        d.Stuff("MAIN", {Plain(5, 1, {1, 2}), Plain(5, 2, {3, 4})});
        d.Finish();
        std::string fault = "unchanged";
        {
            // Started on intact files, so that one manager sees the check pass, then sees it fail
            // after the damage. This also shows that the check reads the files again instead of
            // trusting what was loaded at start-up.
            ResMgrHolder ok;
            EXPECT_EQ(ok->StuffCount(), 1);
            EXPECT_TRUE(ok->CheckStuffFiles(&fault));
            // A check that passes leaves the caller's string alone, so it cannot be used to tell
            // success; the return value does that.
            EXPECT_EQ(fault, "unchanged");
            c.damage(d);
            EXPECT_FALSE(ok->CheckStuffFiles(&fault));
            EXPECT_EQ(ok->StuffCount(), 1) << "a check keeps nothing";
        }
        EXPECT_TRUE(std::regex_match(fault, std::regex(c.message))) << fault;
        // A second manager now starts on the damaged files, after the block above has ended the
        // first one. It has to report word for word what the check put into fault.
        const FatalReport r = CatchFatal([] { ResMgrHolder{}; });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.message, fault);
        EXPECT_EQ(r.file, "src/KORVE/RESMGR.CPP");
        EXPECT_TRUE(RaisedAtItsLine(r, c.raisedBy)) << "line " << r.line << ":\n" << SourceLines(r.file, r.line, 3);
    }
}

// ---------------------------------------------------------------------------
// Bad data in a load: fatal with the resource's name, or grip 0 when quiet.

std::vector<uint8> Codes9(const std::vector<uint32>& codes) {
    std::vector<uint8> out;
    uint32 acc = 0;
    int bits = 0;
    for (uint32 c : codes) {
        // At most 7 bits wait from the round before, so no more than 16 are in use after the
        // shift. Older bits that run out at the top of acc have already been written.
        acc = (acc << 9) | c;
        bits += 9;
        // One code can complete two bytes: with 7 bits waiting, 9 more make 16. The cast to uint8
        // drops the bits above that were already written.
        while (bits >= 8) {
            bits -= 8;
            out.push_back(uint8(acc >> bits));
        }
    }
    // Moves the last 1 to 7 bits to the top of a final byte and fills the rest with zeros. If the
    // codes end on a byte boundary, nothing is added.
    if (bits) out.push_back(uint8(acc << (8 - bits)));
    return out;
}

// Each damage: a quiet load gives 0 and changes nothing; a load that is not
// quiet is fatal with a message that names the fault and where the resource
// lies (the stuff file and the entry's offset, or the loose file), raised at
// the line that found it.
TEST(ResMgrBadData, EachDamageGivesItsErrorAndAQuietLoadGivesZero) {
    const std::vector<uint8> text = Pattern(3000);
    struct Case {
        const char* what;
        std::function<StoredRes()> make;      // stored in MAIN.stf; none: a patch of 0.5
        std::function<void(ResDir&)> damage;  // after the files are written
        const char* message;                  // the whole message, as a regular expression
        const char* raisedBy;                 // the source text at the reported line
    };
    const char* const in = "cels/5\\.cel, in MAIN\\.stf at offset 0";
    // Puts the name and place of 0.5 between two pieces of a message. The pieces are regular
    // expressions too, so brackets and dots in them have to be escaped.
    auto at = [&](const char* before, const char* after = "") { return std::string(before) + in + after; };
    // Has to outlive the cases and stay unchanged, since they keep bare pointers from c_str() into
    // these strings. The cases pick their message by index, so a new one belongs at the end.
    const std::vector<std::string> m = {
        at("genID: Resource is old generation: ", " \\(mark 0xFEFD\\)"),
        at("Resource type mismatch: ", "\\.  Type is 0 \\(the header says 1\\)"),
        at("T12_InputBits: unexpected end of data!\n"),
        at("T12_Expand: damaged data!\n"),
        at("Fluff too large: ", " \\(just too damned fluffy\\)"),
        at("Resource is truncated: ", " \\(50 bytes left for 0 of fluff and 100 of data\\)"),
        at("Resource is truncated: ", " \\(5 bytes left for 10 of fluff and 0 of data\\)"),
        at("Resource too large: "),
        at("Resource is truncated: ", " \\(the file holds 22 bytes\\)"),
        at("Resource is truncated: ", " \\(the file holds 1 bytes\\)"),
    };
    const std::vector<Case> cases = {
        {"a header whose mark is not 0xFEFE",
         [] { auto r = Plain(0, 5, {1, 2, 3}); r.mark = 0xFEFD; return r; }, nullptr, m[0].c_str(),
         "old generation"},
        {"a header of another type",
         [] { auto r = Plain(0, 5, {1, 2, 3}); r.headerType = 1; return r; }, nullptr, m[1].c_str(),
         "Resource type mismatch"},
        {"a truncated T12 stream", [&] { return Packed(0, 5, text); },
         [](ResDir& d) { d.Truncate("MAIN.stf", 2 + 26 + 40); }, m[2].c_str(), "T12_InputBits"},
        {"a T12 stream without its end code",
         [] { auto r = Plain(0, 5, Codes9({65, 66, 67})); r.flags = 2; r.dataSize = 100; return r; },
         nullptr, m[2].c_str(), "T12_InputBits"},
        {"a code past the table",
         [] { auto r = Plain(0, 5, Codes9({65, 300, 256})); r.flags = 2; r.dataSize = 100; return r; },
         nullptr, m[3].c_str(), "T12_Expand"},
        {"T12 output past the stated size",
         [&] { auto r = Packed(0, 5, text); r.dataSize = 2000; return r; }, nullptr, m[4].c_str(),
         "Fluff too large"},
        {"plain data cut short", [] { return Plain(0, 5, std::vector<uint8>(100, 7)); },
         [](ResDir& d) { d.Truncate("MAIN.stf", 2 + 26 + 50); }, m[5].c_str(), "of fluff and %u of data"},
        {"fluff cut short",
         [] { auto r = Plain(0, 5, {}); r.fluff.assign(10, 1); return r; },
         [](ResDir& d) { d.Truncate("MAIN.stf", 2 + 26 + 5); }, m[6].c_str(), "of fluff and %u of data"},
        {"a data size past what a grip holds",
         [] { auto r = Plain(0, 5, {1}); r.dataSize = 0x900000; r.flags = 2; return r; }, nullptr, m[7].c_str(),
         "Resource too large"},
        {"a header cut short", [] { return Plain(0, 5, {1, 2}); },
         [](ResDir& d) { d.Truncate("MAIN.stf", 2 + 20); }, m[8].c_str(), "the file holds"},
        {"an entry whose offset the stuff file no longer reaches", [] { return Plain(0, 5, {1, 2}); },
         [](ResDir& d) { d.Truncate("MAIN.stf", 1); }, m[9].c_str(), "the file holds"},
        {"a map offset into another entry",
         [] { return Plain(0, 5, {1, 2}); },
         [](ResDir& d) { d.Poke("MAIN.stf", 0, {6, 0}); },
         "Bad map file: MAIN\\.map puts cels/5\\.cel, in MAIN\\.stf at offset 0, where the entry of number 6 "
         "lies",
         "where the entry of number"},
        {"a stuff file that went missing", [] { return Plain(0, 5, {1}); },
         [](ResDir& d) { std::filesystem::remove(d.path() / "MAIN.stf"); },
         "File not found: MAIN\\.stf \\(the stuff file of cels/5\\.cel\\)", "the stuff file of"},
        {"a patch whose loose file is missing", nullptr,
         [](ResDir& d) { std::filesystem::remove(d.path() / "cels/5.cel"); }, "File not found: cels/5\\.cel",
         "File not found"},
        {"a damaged patch file, named by its own path", nullptr,
         [](ResDir& d) { d.Poke("cels/5.cel", 24, {0, 0}); },
         "genID: Resource is old generation: cels/5\\.cel \\(mark 0x0000\\)", "old generation"},
        {"a patch file's header cut short", nullptr, [](ResDir& d) { d.Truncate("cels/5.cel", 20); },
         "Resource is truncated: cels/5\\.cel \\(20 bytes left for its 26-byte header\\)", "its %u-byte header"},
    };
    // The case with the missing stuff file goes through the repeated attempts to open it; a delay
    // of 0 spares the test those waits.
    ResourceMgr::SetRetryDelayForTest(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResDir d;
        // An empty make function counts as false and selects the patch, whose bytes lie in
        // cels/5.cel instead of in a stuff file.
        if (c.make) {
            d.Stuff("MAIN", {c.make()});
        } else {
            d.Stuff("FIX", {Plain(0, 5, {1})}, true);
        }
        d.Finish();
        ResMgrHolder mgr;
        // Done after start-up on purpose: the start-up checks would refuse or skip some of these
        // files, and the load would never meet the damage.
        if (c.damage) c.damage(d);
        const uint16 before = mgr->LoadedCount();
        EXPECT_EQ(mgr->Load(0, 5, nullptr, true), 0);
        EXPECT_EQ(mgr->LoadedCount(), before);
        // The same resource again, right after the quiet failure. The earlier 0 must not cover up
        // the fault: this load has to find it anew and report it.
        const FatalReport r = CatchFatal([&] { mgr->Load(0, 5, nullptr, false); });
        EXPECT_EQ(r.exitCode, 1);
        // regex_match wants the whole message to fit, so extra text before or after the expected
        // words fails as well.
        EXPECT_TRUE(std::regex_match(r.message, std::regex(c.message))) << r.message;
        EXPECT_EQ(r.file, "src/KORVE/RESMGR.CPP");
        EXPECT_TRUE(RaisedAtItsLine(r, c.raisedBy)) << "line " << r.line << ":\n" << SourceLines(r.file, r.line, 3);
    }
}

TEST(ResMgrBadData, AStuffFileThatFailsToOpenIsTriedFourTimes) {
    ResDir d;
    d.Stuff("MAIN", {Plain(0, 5, {1})});
    d.Finish();
    ResMgrHolder mgr;
    // Removed after start-up, because a manager that starts without the file leaves it out and
    // would not try to open it.
    std::filesystem::remove(d.path() / "MAIN.stf");
    // Static so that the sleeper, a lambda without captures, can reach it. It keeps its contents
    // if the test is run again in the same process, hence the clear.
    static std::vector<uint32> waits;
    waits.clear();
    ResourceMgr::SetRetryDelayForTest(1000);
    // Takes the place of the real sleep, so the test records the waits without spending them.
    OsSetSleeper([](uint32 ms) { waits.push_back(ms); });
    EXPECT_EQ(mgr->Load(0, 5, nullptr, true), 0);
    OsSetSleeper(nullptr);
    // Four attempts have three pauses between them. There is none after the last failure, and the
    // load then returns 0.
    EXPECT_EQ(waits, (std::vector<uint32>{1000, 1000, 1000}));
}

// Code 256 ends the stream after two bytes, although the header states 6. That is accepted and the
// remaining four bytes read as zero, whereas a stream that runs out without its end code is an
// error.
TEST(ResMgrBadData, AStreamThatEndsEarlyLeavesZerosBehindIt) {
    ResDir d;
    auto r = Plain(0, 5, Codes9({65, 66, 256}));
    r.flags = 2;
    r.dataSize = 6;
    d.Stuff("MAIN", {r});
    d.Finish();
    ResMgrHolder mgr;
    EXPECT_EQ(ResBytes(ALoad(0, 5, false)), (std::vector<uint8>{65, 66, 0, 0, 0, 0}));
}

}  // namespace
