// The game globals record (layout, start values, refusals), the synchronised
// and local generators, and the globals' archive callback, including a
// restore in a fresh process.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ARCHIVE.HPP"
#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "SAVEMGR.HPP"
#include "SNAP.HPP"
#include "VRH.HPP"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "run_program.hpp"

namespace {

// gGlobals is process-wide state, so it is put back to its start values on both sides of a test:
// nothing carries over from the test before, and nothing is left for tests that do not use this
// fixture.
class Globals : public testing::Test {
protected:
    void SetUp() override { gGlobals = GameGlobals(); }
    void TearDown() override { gGlobals = GameGlobals(); }
};

// Tests compare two records by comparing these bytes, which covers the written fields at once. The
// room pointer does not disturb the comparison, because it is not written.
std::vector<uint8> Encode(const GameGlobals& g) {
    ByteWriter w;
    WriteGameGlobals(g, w);
    return w.data();
}

// Assembles a little-endian value: the bytes 40 E2 01 00 give 0x0001E240, or 123456. Each byte is
// widened to uint32 before its shift, so a top byte of 0x80 or more is not shifted into the sign
// bit of an int. There is no bounds check, so callers assert the size first.
uint32 U32At(const std::vector<uint8>& b, size_t at) {
    return uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24;
}
uint16 U16At(const std::vector<uint8>& b, size_t at) { return uint16(b[at] | b[at + 1] << 8); }

// A record with a distinct value in every field, all of them in range.
GameGlobals Distinct() {
    GameGlobals g;
    g.roomMgr.reserved = 0xA1;
    g.roomMgr.room = &g;  // a run-time address: never written
    g.roomMgr.roomGrip = 40;
    // Room 2 is the battle's room. The record itself accepts it, but RESTORE_END refuses it when
    // there is no battle, so the callback test replaces it.
    g.roomMgr.currentRoom = 2;
    g.roomMgr.pendingRoom = 9;
    g.roomMgr.menuReturnMode = 1;
    g.roomMgr.previousRoom = 8;
    g.roomMgr.menuErrorCode = 77;
    g.scoreBeforeAssess = 0xA2;
    g.gameMode = 6;
    g.legendRegion = 3;
    g.level = 4;
    g.legendRow = 13;
    g.scenarioCounter = 5;
    g.saveVersion[0] = 1;
    g.saveVersion[1] = 2;
    g.saveVersion[2] = 3;
    g.reserved042 = 0xA3;
    g.assessedPath = 1;
    g.sameSeeds = 1;
    g.reserved049[2] = 0xA5;
    g.aiUnitMultiplier = 3;
    g.aiOverride = 7;
    // Six 4-byte numbers precede the name, which puts the name 24 bytes into the character: 0x054
    // + 0x18 = 0x06c. The empty braces zero the name, so what follows the copied text is zero as
    // well.
    g.playerChar = {100, 3000, 2912, 2868, 2, 1, {}};
    std::strcpy(g.playerChar.name, "Arvid");
    g.opponentChar = {55, 3016, 2942, 2862, 4, 2, {}};
    std::strcpy(g.opponentChar.name, "Brand");
    for (int i = 0; i < NAME_SLOTS; ++i) {
        g.usedNameGroups[i] = 1000 + i;
        g.usedNameEntries[i] = 2000 + i;
        g.usedFaces[i] = 3000 + i;
    }
    g.lastBattleWon = 1;
    g.linkDown = 1;
    g.reserved252 = 0xA6;
    for (int i = 0; i < STAGE_SCORES; ++i) g.stageScores[i] = 500 + i;
    g.expAtPrevStart = 900;
    g.expAtStart = 1200;
    for (int i = 0; i < SIDES; ++i) g.sideExperience[i] = 10 * i + 1;
    g.assessTotalA = 4444;
    g.assessTotalB = 5555;
    for (int i = 0; i < ALIGN_TALLIES; ++i) g.alignTallies[i] = {i + 20, i + 30};
    g.cinematicNumber = 3520;
    g.storyPath = 2;
    // Zero is the telling value here, because a fresh record holds 1 in this field (0x2f0).
    g.diskFiles = 0;
    g.appGrip = 41;
    g.worldGrip = 42;
    g.snapGrip = 43;
    g.syncRandom.SetSeed(123456);
    g.possibleBeforeAssess = 0xA7;
    g.syncStartSeed = 654321;
    g.randGenCalls = 99;
    g.localRandom.SetSeed(777);
    g.stageBeforeAssess = 0xA8;
    g.localStartSeed = 888;
    // A negative number shows that the sign survives: -5 is expected as the bytes FB FF FF FF.
    g.turnCheckValue = -5;
    g.reserved328 = 0xA9;
    for (int i = 0; i < RESEARCH_FLAGS; ++i) {
        g.researched[i] = uint8(i);
        g.researchedAtPrevStart[i] = uint8(100 + i);
        // The remainder keeps the sum at 249 or less, so it fits in a byte for whatever number of
        // flags there is.
        g.researchedAtStart[i] = uint8(200 + i % 50);
    }
    for (int i = 0; i < TUTORIAL_FLAGS; ++i) g.tutorialState[i] = uint8(i + 1);
    g.reserved3a7[4] = 0xAA;
    g.musicOverride = 12;
    return g;
}

// Arrays are mostly sampled at their first and last elements, so a wrong element size or count
// moves the last one away from its expected offset. For example stageScores[0] = 500 lies at 0x254
// and stageScores[15] = 515 at 0x254 + 15 * 4 = 0x290.
TEST_F(Globals, RecordFieldsLieAtTheirOffsets) {
    const std::vector<uint8> b = Encode(Distinct());
    // A fatal check, because the reads below index the bytes without testing their range.
    ASSERT_EQ(b.size(), GAME_GLOBALS_BYTES);
    struct Field {
        size_t offset;
        uint32 value;
        int width;  // 1, 2 or 4 bytes
    };
    // The entry at 0x008 is the room address: it must be 0 although Distinct points it at a real
    // object.
    const Field fields[] = {
        {0x000, 0, 4},          {0x004, 0xA1, 4},       {0x008, 0, 4},          {0x00c, 40, 4},
        {0x010, 2, 4},          {0x014, 9, 4},          {0x018, 1, 4},          {0x01c, 8, 4},
        {0x020, 77, 4},         {0x024, 0xA2, 4},       {0x028, 6, 4},          {0x02c, 3, 4},
        {0x030, 4, 4},          {0x034, 13, 4},         {0x038, 5, 4},          {0x03c, 1, 2},
        {0x03e, 2, 2},          {0x040, 3, 2},          {0x042, 0xA3, 2},       {0x044, 1, 4},
        {0x048, 1, 1},          {0x04b, 0xA5, 1},       {0x04c, 3, 4},          {0x050, 7, 4},
        {0x054, 100, 4},        {0x058, 3000, 4},       {0x05c, 2912, 4},       {0x060, 2868, 4},
        {0x064, 2, 4},          {0x068, 1, 4},          {0x06c, 'A', 1},        {0x0f8, 55, 4},
        {0x10c, 2, 4},          {0x110, 'B', 1},        {0x19c, 1000, 4},       {0x1d4, 1014, 4},
        {0x1d8, 2000, 4},       {0x214, 3000, 4},       {0x24c, 3014, 4},       {0x250, 1, 1},
        {0x251, 1, 1},          {0x252, 0xA6, 2},       {0x254, 500, 4},        {0x290, 515, 4},
        {0x294, 900, 4},        {0x298, 1200, 4},       {0x29c, 1, 4},          {0x2ac, 41, 4},
        {0x2b0, 4444, 4},       {0x2b4, 5555, 4},       {0x2b8, 20, 4},         {0x2bc, 30, 4},
        {0x2e0, 25, 4},         {0x2e4, 35, 4},         {0x2e8, 3520, 4},       {0x2ec, 2, 4},
        {0x2f0, 0, 4},          {0x2f4, 41, 4},         {0x2f8, 42, 4},         {0x2fc, 43, 4},
        {0x300, 0, 4},          {0x304, 123456, 4},     {0x308, 0xA7, 4},       {0x30c, 654321, 4},
        {0x310, 99, 4},         {0x314, 0, 4},          {0x318, 777, 4},        {0x31c, 0xA8, 4},
        {0x320, 888, 4},        {0x324, uint32(-5), 4}, {0x328, 0xA9, 1},       {0x329, 0, 1},
        {0x34f, 38, 1},         {0x350, 100, 1},        {0x376, 138, 1},        {0x377, 200, 1},
        {0x39d, 238, 1},        {0x39e, 1, 1},          {0x3a6, 9, 1},          {0x3ab, 0xAA, 1},
        {0x3ac, 12, 4},
    };
    for (const Field& f : fields) {
        uint32 got = f.width == 4 ? U32At(b, f.offset) : f.width == 2 ? U16At(b, f.offset) : b[f.offset];
        EXPECT_EQ(got, f.value) << "offset 0x" << std::hex << f.offset;
    }
}

TEST_F(Globals, StartValues) {
    const std::vector<uint8> b = Encode(GameGlobals());
    ASSERT_EQ(b.size(), GAME_GLOBALS_BYTES);
    // The numbers are compared unsigned, so 0xFFFFFFFF stands for a start value of -1, as in
    // legendRegion at 0x02c.
    const std::pair<size_t, uint32> starts[] = {
        {0x028, 0},  {0x02c, 0xFFFFFFFF}, {0x030, 0},  {0x034, 0},   {0x038, 1},   {0x04c, 1},
        {0x044, 0},  {0x050, 0},  {0x054, 0xFFFFFFFF}, {0x068, 4},  {0x0f8, 0xFFFFFFFF}, {0x10c, 0},
        {0x2e8, 15}, {0x2ec, 0},          {0x2f0, 1},  {0x304, 1},   {0x310, 0},   {0x318, 1},
        {0x3ac, 0},
    };
    for (const auto& [at, value] : starts) EXPECT_EQ(U32At(b, at), value) << "offset 0x" << std::hex << at;
    EXPECT_EQ(U16At(b, 0x03c), 0);
    EXPECT_EQ(U16At(b, 0x03e), 93);
    // The codes add up as 49 + 48 + 58 + 52 + 48 + 58 + 50 + 50 = 413.
    EXPECT_EQ(U16At(b, 0x040), 413) << "the sum of the codes of \"10:40:22\"";
}

TEST_F(Globals, RecordRoundTripsAndDropsTheRoomAddress) {
    const GameGlobals in = Distinct();
    const std::vector<uint8> b = Encode(in);
    GameGlobals out;
    // A non-null address is planted first, so the null found afterwards proves that the read
    // clears the pointer and does not merely leave it alone.
    out.roomMgr.room = &out;
    ByteReader r(b);
    ASSERT_TRUE(ReadGameGlobals(r, out));
    EXPECT_EQ(r.pos(), GAME_GLOBALS_BYTES);
    EXPECT_EQ(out.roomMgr.room, nullptr);
    // Encoding the result again compares the whole record without naming its fields, and the
    // checks below then look at a few values directly.
    EXPECT_EQ(Encode(out), b);
    EXPECT_EQ(out.syncRandom.GetSeed(), 123456u);
    EXPECT_EQ(out.localRandom.GetSeed(), 777u);
    EXPECT_STREQ(out.opponentChar.name, "Brand");
    // The level the assessment of the sixteenth legend stage leaves (a game
    // saved in the hall after it) reads back.
    GameGlobals last = Distinct();
    // This is the upper end of the accepted range: 16 reads back here, while the damaged records
    // below show 17 being refused.
    last.level = LEGEND_STAGES;
    const std::vector<uint8> lb = Encode(last);
    ByteReader lr(lb);
    ASSERT_TRUE(ReadGameGlobals(lr, out));
    EXPECT_EQ(out.level, LEGEND_STAGES);
}

// Each case damages one field of a valid record; the read refuses it and
// leaves the target as it was.
TEST_F(Globals, DamagedRecordsAreRefusedWholly) {
    const std::vector<uint8> good = Encode(Distinct());
    struct Case {
        const char* what;
        size_t offset;
        uint32 value;
    };
    // Several values sit just outside a limit. The legendRegion of -2 is one below the start value
    // of -1, which is valid, and the generator states 0 and 0x7FFFFFFF enclose the usable range of
    // 1 to 0x7FFFFFFE.
    const Case cases[] = {
        {"current room", 0x010, 15},        {"pending room", 0x014, uint32(-1)},
        {"previous room", 0x01c, 99},       {"room grip", 0x00c, 3000},
        {"gameMode high", 0x028, 10},       {"gameMode negative", 0x028, uint32(-1)},
        {"legendRegion", 0x02c, 15},        {"legendRegion low", 0x02c, uint32(-2)},
        {"level (16 follows the last stage)", 0x030, 17}, {"legendRow", 0x034, 60},
        {"legendRow negative", 0x034, uint32(-1)},
        {"storyPath", 0x2ec, 3},            {"appGrip", 0x2f4, 3000},
        {"assessedPath", 0x044, 3},         {"assessedPath negative", 0x044, uint32(-1)},
        {"worldGrip", 0x2f8, uint32(-1)},   {"snapGrip", 0x2fc, 0x10000},
        {"sync state 0", 0x304, 0},         {"sync state 2^31-1", 0x304, 0x7FFFFFFF},
        {"local state 0", 0x318, 0},        {"local state high", 0x318, 0x80000000},
    };
    for (const Case& c : cases) {
        std::vector<uint8> bad = good;
        // Stores the value little-endian over the field: 3000, or 0x0BB8, becomes B8 0B 00 00. All
        // four bytes are replaced, so nothing of the valid value remains.
        for (int i = 0; i < 4; ++i) bad[c.offset + i] = uint8(c.value >> (8 * i));
        GameGlobals out;
        // 3 differs both from the start value 0 and from the 6 in the damaged record, so a target
        // that was reset or partly filled would show up.
        out.gameMode = 3;
        ByteReader r(bad);
        EXPECT_FALSE(ReadGameGlobals(r, out)) << c.what;
        EXPECT_EQ(Encode(out), Encode([] {
                      GameGlobals g;
                      g.gameMode = 3;
                      return g;
                  }()))
            << c.what << ": the target changed";
    }

    // Names without their terminator, or longer than a 40-byte name field
    // holds (39 characters are the most).
    for (size_t name : {size_t(0x06c), size_t(0x110)}) {
        // With 140 letters the field has no terminator at all. With 40 the zero at index 40 is
        // still there, left from the original record, but the name is one character too long.
        for (size_t length : {CHAR_NAME_BYTES, CHAR_NAME_MAX}) {
            std::vector<uint8> bad = good;
            std::memset(bad.data() + name, 'x', length);
            GameGlobals out;
            ByteReader r(bad);
            EXPECT_FALSE(ReadGameGlobals(r, out)) << "name at 0x" << std::hex << name << " of " << length;
        }
        std::vector<uint8> longest = good;
        // 39 letters leave the zero at index 39 in place, which is the longest form that is
        // accepted.
        std::memset(longest.data() + name, 'x', CHAR_NAME_MAX - 1);
        GameGlobals out;
        ByteReader r(longest);
        EXPECT_TRUE(ReadGameGlobals(r, out)) << "39 characters at 0x" << std::hex << name;
    }

    // Too few bytes.
    for (size_t n : {size_t(0), size_t(4), GAME_GLOBALS_BYTES - 1}) {
        GameGlobals out;
        // The reader is given only the first n bytes of a valid record, so its length is the sole
        // reason for the refusal. The last case lacks a single byte.
        ByteReader r(good.data(), n);
        EXPECT_FALSE(ReadGameGlobals(r, out)) << n << " bytes";
    }
}

// A character's name is cut to what a 40-byte name field holds, and the rest
// of its 140 bytes is zero.
TEST_F(Globals, CharacterNamesAreCutToFortyBytes) {
    CharacterRecord c;
    // Filling the field with letters first makes any byte that SetName fails to clear visible.
    std::memset(c.name, 'z', sizeof c.name);
    const std::string longName(60, 'q');
    c.SetName(longName.c_str());
    EXPECT_EQ(std::string(c.name), std::string(CHAR_NAME_MAX - 1, 'q'));
    // The zeros run from index 39 to index 139, which makes 140 - 40 + 1 = 101, the terminator
    // included.
    EXPECT_EQ(std::count(c.name + CHAR_NAME_MAX - 1, c.name + CHAR_NAME_BYTES, 0),
              long(CHAR_NAME_BYTES - CHAR_NAME_MAX + 1));
    c.SetName("Arvid");
    EXPECT_STREQ(c.name, "Arvid");
    // A null name is accepted and gives an empty one, replacing the name set before.
    c.SetName(nullptr);
    EXPECT_STREQ(c.name, "");
}

// ---------------------------------------------------------------------------
// Generators.

TEST_F(Globals, SynchronisedDrawsAtFixedPositionsAndTheirCount) {
    // The expected numbers fit a state that is multiplied by 16807 modulo 2^31 - 1, with the draw
    // being the remainder by the limit. 42 becomes 705894, which gives 94 for a limit of 100. The
    // next state, 1126542223, gives 23.
    ASeedRandom(42);
    // Draw i (from 1) of ARandom (100) after seeding with 42.
    const std::pair<int, int32> golden[] = {{1, 94}, {2, 23}, {3, 9},   {4, 43},
                                            {5, 26}, {10, 45}, {100, 49}, {1000, 90}};
    int drawn = 0;
    for (const auto& [at, want] : golden) {
        int32 got = -1;
        // The count of draws carries over from one entry to the next, so the positions must
        // ascend. Going from entry 5 to entry 10 makes five draws and keeps the last.
        while (drawn < at) {
            got = ARandom(100);
            ++drawn;
        }
        EXPECT_EQ(got, want) << "draw " << at;
    }
    EXPECT_EQ(gGlobals.randGenCalls, 1000u);
    // The state after 1000 draws ends in 90, which agrees with the last expected draw.
    EXPECT_EQ(gGlobals.syncRandom.GetSeed(), 462991190u);

    // The link save number: a number below 99999 from the same sequence.
    ASeedRandom(42);
    // The same first state, 705894, leaves 5901 when divided by 99999, so the limit affects the
    // result and not the sequence.
    EXPECT_EQ(ARandom(99999), 5901);
    EXPECT_EQ(ARandomDebug(99999, __LINE__, __FILE__), 53488);
    // Seeding again does not reset the count: the 1000 draws above and these two make 1002.
    EXPECT_EQ(gGlobals.randGenCalls, 1002u) << "ARandomDebug counts like ARandom";
}

TEST_F(Globals, LocalDrawsLeaveTheSynchronisedSequenceAlone) {
    // Two machines seeded alike make the same synchronised draws; one of them
    // also draws locally in between.
    auto machine = [](bool localDraws) {
        // Each simulated machine starts from a fresh record, so the second run inherits neither
        // the generator states nor the draw count of the first.
        gGlobals = GameGlobals();
        ASeedRandom(20240601);
        SeedRandom(99);
        std::vector<int32> draws;
        for (int i = 0; i < 200; ++i) {
            draws.push_back(ARandom(1000));
            if (localDraws) {
                Random(6);
                Random(1000);
            }
        }
        return std::make_pair(draws, gGlobals.randGenCalls);
    };
    const auto a = machine(false);
    const auto b = machine(true);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, 200u);
    EXPECT_EQ(b.second, 200u) << "Random is not counted";

    gGlobals = GameGlobals();
    SeedRandom(42);
    // Seed 42 gives the same first two numbers as ARandom does: both generators compute alike and
    // differ in the state they keep and in the counting.
    EXPECT_EQ(Random(100), 94);
    EXPECT_EQ(Random(100), 23);
    // The synchronised state is still its start value of 1, untouched by the local seed and draws.
    EXPECT_EQ(gGlobals.syncRandom.GetSeed(), 1u);
    EXPECT_EQ(gGlobals.randGenCalls, 0u);
}

TEST_F(Globals, SeedsOutsideTheRangeKeepTheState) {
    for (uint32 bad : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        // Both generators get a valid seed again in each round, so the values checked below cannot
        // come from the round before. States 0 and 0x7FFFFFFF would be stuck, since multiplying
        // them modulo 2^31 - 1 gives 0 from then on.
        ASeedRandom(5000);
        SeedRandom(6000);
        ASeedRandom(bad);
        SeedRandom(bad);
        EXPECT_EQ(gGlobals.syncRandom.GetSeed(), 5000u) << bad;
        EXPECT_EQ(gGlobals.localRandom.GetSeed(), 6000u) << bad;
    }
    // The largest seed that is taken, one below the refused 0x7FFFFFFF.
    ASeedRandom(0x7FFFFFFE);
    EXPECT_EQ(gGlobals.syncRandom.GetSeed(), 0x7FFFFFFEu);
}

// ---------------------------------------------------------------------------
// The archive callback.

// Runs the callback over a scratch file: write, rewind, then `reader`.
class Callback : public Globals {
protected:
    // The base SetUp has to be called by hand, because overriding it replaces it.
    void SetUp() override {
        Globals::SetUp();
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp has failed, so the file may be null here.
        if (file_) std::fclose(file_);
        // RESTORE_END can set gSnap to an object that belongs to one test, so the address must not
        // outlive that test.
        gSnap = nullptr;
        Globals::TearDown();
    }
    // The rewind puts the callback at the start of the record. It also provides the repositioning
    // that C requires between writing to a stream and reading from it. A failed assertion leaves
    // this helper but not the test that called it.
    void Write(const std::vector<uint8>& bytes) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
        std::rewind(file_);
    }
    FILE* file_ = nullptr;
};

TEST_F(Callback, WritesTheRecordAndReadsItBack) {
    gGlobals = Distinct();
    // RESTORE_END checks that the grips name live blocks, which the numbers from Distinct are not
    // meant to do. A grip of 0 passes as none.
    gGlobals.appGrip = gGlobals.worldGrip = gGlobals.snapGrip = gGlobals.roomMgr.roomGrip = 0;
    gGlobals.roomMgr.currentRoom = 9;  // the battle's room is refused without its battle (below)
    const std::vector<uint8> saved = Encode(gGlobals);
    // The three save steps together must leave exactly one record in the file, which the position
    // checked next confirms.
    for (uint16 mode : {SAVE_BEGIN, SAVE_WRITE, SAVE_END}) ASSERT_EQ(SaveRestoreGlobals(mode, file_), 0);
    EXPECT_EQ(std::ftell(file_), long(GAME_GLOBALS_BYTES));
    std::rewind(file_);

    // The record is reset before the restore, so the values compared afterwards must have come
    // from the file.
    gGlobals = GameGlobals();
    for (uint16 mode : {RESTORE_BEGIN, RESTORE_READ, RESTORE_END})
        ASSERT_EQ(SaveRestoreGlobals(mode, file_), 0) << mode;
    EXPECT_EQ(Encode(gGlobals), saved);
    EXPECT_EQ(SaveRestoreGlobals(0, file_), 0);
    EXPECT_EQ(SaveRestoreGlobals(7, file_), 0);

    // Room 2 with no battle to name would stay a battle without one.
    gGlobals.roomMgr.currentRoom = 2;
    // The refusal is reported on stderr. Capturing it lets the test check the reason as well as
    // the result, so that a failure from another check would not pass for this one.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveRestoreGlobals(RESTORE_END, file_), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not name the battle room"), std::string::npos);
}

TEST_F(Callback, ShortOrRefusedRecordsFailAndChangeNothing) {
    std::vector<uint8> rec = Encode(Distinct());
    rec.resize(GAME_GLOBALS_BYTES - 1);
    Write(rec);
    // 4 is neither the start value nor the 6 in the file, so any change made by the failed read
    // would be seen.
    gGlobals.gameMode = 4;
    EXPECT_NE(SaveRestoreGlobals(RESTORE_READ, file_), 0);
    EXPECT_EQ(gGlobals.gameMode, 4);

    std::vector<uint8> bad = Encode(Distinct());
    bad[0x028] = 42;  // gameMode
    // The failed restore has moved the file position. Going back to the start lets the full record
    // overwrite the shorter one completely.
    std::rewind(file_);
    Write(bad);
    EXPECT_NE(SaveRestoreGlobals(RESTORE_READ, file_), 0);
    EXPECT_EQ(gGlobals.gameMode, 4);
    // Still the start value, not the 3 in the refused record: the fields that were valid were not
    // taken over either.
    EXPECT_EQ(gGlobals.legendRegion, -1);
}

TEST_F(Callback, EndOfRestoreChecksTheGripsAndRefreshesTheSnapshotAddress) {
    auto* service = new Snap;
    // A live block that holds neither object. It is used below to show that being allocated is not
    // enough for appGrip or snapGrip.
    const grip block = AAlloc(32);
    auto* app = new VRH_Application;
    gGlobals.snapGrip = service->OwnGrip();
    gGlobals.appGrip = app->OwnGrip();
    EXPECT_EQ(SaveRestoreGlobals(RESTORE_END, file_), 0);
    // The pointer is not stored in the record; RESTORE_END works it out again from snapGrip.
    EXPECT_EQ(gSnap, service);

    // A snapshot grip of 0 leaves no address behind.
    gGlobals.snapGrip = 0;
    EXPECT_EQ(SaveRestoreGlobals(RESTORE_END, file_), 0);
    EXPECT_EQ(gSnap, nullptr);

    // appGrip must hold the application and snapGrip the snapshot service,
    // not any block.
    gGlobals.appGrip = block;
    EXPECT_NE(SaveRestoreGlobals(RESTORE_END, file_), 0);
    // The valid application goes back in, so that the next refusal can only be due to snapGrip.
    gGlobals.appGrip = app->OwnGrip();
    gGlobals.snapGrip = block;
    EXPECT_NE(SaveRestoreGlobals(RESTORE_END, file_), 0);

    // Grips that name no block fail the restore.
    grip gone = AAlloc(16);
    AFree(gone);
    for (grip* field : {&gGlobals.appGrip, &gGlobals.worldGrip, &gGlobals.snapGrip,
                        &gGlobals.roomMgr.roomGrip}) {
        // The four grips are cleared on each round before one of them is set to the freed grip.
        // Each field is thus shown to cause the failure by itself.
        gGlobals.appGrip = gGlobals.worldGrip = gGlobals.snapGrip = gGlobals.roomMgr.roomGrip = 0;
        *field = gone;
        EXPECT_NE(SaveRestoreGlobals(RESTORE_END, file_), 0);
    }
    gGlobals.appGrip = 0;
    delete app;
    delete service;
    AFree(block);
}

// A game saved in one process and restored in another continues ARandom's
// sequence where it stood at the save.
TEST(GlobalsFreshProcess, RestoredGeneratorContinuesItsSequence) {
    // The test runs its own program again, and this variable tells the child process to restore
    // the file and not to start yet another process. The child returns before the saving half.
    if (const char* path = std::getenv("VRH_GLOBALS_RESTORE_FILE")) {
        FILE* f = std::fopen(path, "rb");
        ASSERT_NE(f, nullptr);
        for (uint16 mode : {RESTORE_BEGIN, RESTORE_READ, RESTORE_END})
            ASSERT_EQ(SaveRestoreGlobals(mode, f), 0);
        std::fclose(f);
        std::string got = std::to_string(gGlobals.randGenCalls);
        for (int i = 0; i < 8; ++i) got += " " + std::to_string(ARandom(1000));
        // The count is read in the same expression as a Random call, but Random is not counted, so
        // the order in which the two are evaluated does not matter.
        got += " " + std::to_string(gGlobals.randGenCalls) + " " + std::to_string(Random(1000));
        EXPECT_EQ(got, std::getenv("VRH_GLOBALS_EXPECT"));
        return;
    }
    gGlobals = GameGlobals();
    ASeedRandom(31337);
    SeedRandom(4242);
    // Leaves the count at 57 and the state well away from its seed, so a restore that merely
    // seeded again would give other numbers. After the eight draws that follow, the count is 65.
    for (int i = 0; i < 57; ++i) ARandom(10);
    Random(10);

    vrhtest::ScratchDir dir;
    const std::string path = (dir.path() / "globals.rec").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(SaveRestoreGlobals(SAVE_WRITE, f), 0);
    // The file must be closed before the child opens it by its path. Buffered bytes are written
    // out here, so a late write error also shows up here.
    ASSERT_EQ(std::fclose(f), 0);

    // These draws come after the save and start from the saved state. The text must be put
    // together in the same order as in the child: count, eight draws, count, one local draw.
    std::string expect = std::to_string(gGlobals.randGenCalls);
    for (int i = 0; i < 8; ++i) expect += " " + std::to_string(ARandom(1000));
    expect += " " + std::to_string(gGlobals.randGenCalls) + " " + std::to_string(Random(1000));
    gGlobals = GameGlobals();

    ProgramResult run = RunProgram(
        std::filesystem::read_symlink("/proc/self/exe").string(),
        {"test_globals", "--gtest_filter=GlobalsFreshProcess.RestoredGeneratorContinuesItsSequence"},
        {{"VRH_GLOBALS_RESTORE_FILE", path}, {"VRH_GLOBALS_EXPECT", expect}});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The exit code alone is not enough, since a filter that matches no test also ends with 0.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// The application's state block.

TEST(AppStateBlock, StartValuesRoundTripAndRefusals) {
    AppState s = AppStateStart();
    s.buildingsHeld[4] = 99;
    s.unitsFielded[0] = 11;
    s.unitsLost[1] = 12;
    s.unitsKilled[2] = 13;
    s.structuresRazed[3] = 14;
    s.freeFoundations = 15;
    // The last number of the last queue entry. The queue begins at 172, after freeFoundations, and
    // holds ten entries of 12 bytes, so this one lies at 172 + 9 * 12 + 8 = 288, right before
    // speechCount at 292.
    s.speechQueue[9].part[2] = 12345;
    // A full queue is the upper limit: 10 is accepted here and 11 is refused below.
    s.speechCount = 10;
    ByteWriter w;
    WriteAppState(s, w);
    const std::vector<uint8>& b = w.data();
    ASSERT_EQ(b.size(), APP_STATE_BYTES);
    EXPECT_EQ(std::memcmp(b.data(), &s, APP_STATE_BYTES), 0) << "the struct is the block";
    EXPECT_EQ(b[4], 1) << "fogOn";
    EXPECT_EQ(b[5], 1) << "winChecksOn";
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 9), "9110");
    EXPECT_EQ(b[18], 2) << "localSideFlag";
    EXPECT_EQ(b[23], 2) << "side 2's colours";
    EXPECT_EQ(b[25], 1) << "side 4's colours";
    EXPECT_EQ(U32At(b, 148), uint32(-3));
    EXPECT_EQ(U32At(b, 156), uint32(-1)) << "side 2 is the local player";
    // The statistics: rows of five sides from 48, the foundations at 168.
    EXPECT_EQ(U32At(b, 48), 11u) << "unitsFielded[0]";
    // Each row takes 5 * 4 = 20 bytes, so the rows begin at 48, 68, 88, 108 and 128. A different
    // side is set in each statistic, which would expose swapped rows and columns.
    EXPECT_EQ(U32At(b, 68 + 4), 12u) << "unitsLost[1]";
    EXPECT_EQ(U32At(b, 88 + 8), 13u) << "unitsKilled[2]";
    EXPECT_EQ(U32At(b, 108 + 12), 14u) << "structuresRazed[3]";
    EXPECT_EQ(U32At(b, 128 + 16), 99u) << "buildingsHeld[4]";
    EXPECT_EQ(U32At(b, 168), 15u) << "freeFoundations";
    EXPECT_EQ(U32At(b, 288), 12345u);
    EXPECT_EQ(U32At(b, 292), 10u);

    AppState out{};
    ByteReader r(b);
    ASSERT_TRUE(ReadAppState(r, out));
    EXPECT_EQ(std::memcmp(&out, &s, APP_STATE_BYTES), 0);

    struct Case {
        const char* what;
        size_t offset;
        uint8 value;
    };
    // Offset 295 is the top byte of speechCount, where 0x80 sets the sign. Offset 0 is no field
    // here but marks the name case, which the loop handles separately.
    const Case cases[] = {
        {"speechCount 11", 292, 11}, {"speechCount negative", 295, 0x80}, {"localSideFlag 3", 18, 3},
        {"localSideFlag 0", 18, 0},  {"scenarioName unterminated", 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8> bad = b;
        if (c.offset == 0)
            std::memset(bad.data() + 9, '7', 8);
        else
            bad[c.offset] = c.value;
        AppState keep = AppStateStart();
        // A fresh state has fogOn set to 1, as does the damaged block, so a 0 that survives shows
        // that the refused read wrote nothing to it.
        keep.fogOn = 0;
        ByteReader br(bad);
        EXPECT_FALSE(ReadAppState(br, keep)) << c.what;
        EXPECT_EQ(keep.fogOn, 0) << c.what << ": the target changed";
    }
    ByteReader shortReader(b.data(), APP_STATE_BYTES - 1);
    EXPECT_FALSE(ReadAppState(shortReader, out));
}

// ---------------------------------------------------------------------------
// Whole saved games through the save service.

namespace fs = std::filesystem;

constexpr int kSlot = 4;
constexpr char kDesc[] = "globals";  // the record starts at 10 + 8 + 4
// sizeof counts the terminating zero, so the seven letters take 8 bytes and the record starts at
// byte 22. Changing kDesc moves the record and the offsets that build on it.
constexpr size_t kRecordAt = 10 + sizeof kDesc + 4;

// The program's registry: the memory manager, then the globals.
SaveMgr GameRegistry() {
    // Works on a copy, so registering the callback leaves the program's own registry as it was and
    // can be repeated in other tests.
    SaveMgr mgr = gSaveMgr;
    EXPECT_EQ(mgr.Register(&SaveRestoreGlobals, GAME_GLOBALS_LAYOUT), 0);
    return mgr;
}

// Describes where both generators stand by drawing from them, so it moves them on: call it once,
// after the save or after the load. A game from MakeGame gives a text that begins with 57 and has
// 65 after the eight draws.
std::string Draws() {
    std::string s = std::to_string(gGlobals.randGenCalls);
    for (int i = 0; i < 8; ++i) s += " " + std::to_string(ARandom(1000));
    return s + " " + std::to_string(gGlobals.randGenCalls) + " " + std::to_string(Random(1000));
}

class SavedGames : public Globals {
protected:
    // dir_ must stay declared before cwd_: members are built in that order, and cwd_ needs the
    // path. The environment is changed before OsForgetSaveDir, so the saves belong in the scratch
    // directory.
    SavedGames() : cwd_(dir_.path()) {
        env_.Set("APPDATA", Appdata());
        env_.Set("LOCALAPPDATA", std::nullopt);
        OsForgetSaveDir();
    }
    ~SavedGames() override {
        // Runs after TearDown has reset gGlobals, and so releases the blocks that the grips no
        // longer name. The guards put the environment and the directory back afterwards, when the
        // members are destroyed.
        gMemMgr->FreeAll();
        OsForgetSaveDir();
    }
    std::string Appdata() const { return (dir_.path() / "appdata").string(); }
    fs::path SlotFile() const { return fs::path(OsSaveDir()) / (std::to_string(kSlot) + ".sav"); }

    // A running game: a battle block in a grip, generators part-way.
    void MakeGame() {
        gGlobals.worldGrip = AAlloc(64);
        // A recognisable filling, so the tests can check that the block's contents survived and
        // not just its grip.
        std::memset(ADeref(gGlobals.worldGrip), 0x5A, 64);
        gGlobals.gameMode = 2;
        gGlobals.level = 1;
        ASeedRandom(31337);
        SeedRandom(4242);
        for (int i = 0; i < 57; ++i) ARandom(10);
        Random(10);
    }

    vrhtest::ScratchDir dir_;
    vrhtest::CwdGuard cwd_;
    vrhtest::EnvGuard env_;
};

TEST(SavedGameChild, RestoresTheGlobals) {
    const char* expect = std::getenv("VRH_GLOBALS_SAVE_EXPECT");
    // In an ordinary run of the whole program there is no saved game for this test, so it skips
    // itself. A skipped test does not fail the run, which is why the parent also looks for the
    // word SKIPPED.
    if (!expect) GTEST_SKIP() << "run by SavedGames.RestoreInAFreshProcessContinuesARandom";
    gGlobals = GameGlobals();
    SaveMgr mgr = GameRegistry();
    ASSERT_EQ(mgr.Load(kSlot, SAVE_VERSION_1, SAVE_VERSION_2, SAVE_VERSION_3), SAVE_OK);
    EXPECT_EQ(gGlobals.gameMode, 2);
    EXPECT_EQ(gGlobals.level, 1);
    // Fatal, so that the grip is not dereferenced below unless its block is there.
    ASSERT_EQ(gMemMgr->GripState(gGlobals.worldGrip), 3);
    // Byte 63 is the last of the 64, so the block must have come back in full length.
    EXPECT_EQ(static_cast<uint8*>(ADeref(gGlobals.worldGrip))[63], 0x5A);
    EXPECT_EQ(Draws(), expect);
}

TEST_F(SavedGames, RestoreInAFreshProcessContinuesARandom) {
    MakeGame();
    SaveMgr mgr = GameRegistry();
    ASSERT_EQ(mgr.Save(kSlot, gGlobals.saveVersion[0], gGlobals.saveVersion[1],
                       gGlobals.saveVersion[2], kDesc),
              SAVE_OK);
    auto file = vrhtest::ReadWholeFile(SlotFile());
    ASSERT_TRUE(file.has_value());
    ASSERT_GE(file->size(), kRecordAt + GAME_GLOBALS_BYTES);
    // Must be compared before Draws is called, since that changes the generator states and the
    // count in gGlobals.
    EXPECT_EQ(file->substr(kRecordAt, GAME_GLOBALS_BYTES),
              [] {
                  std::vector<uint8> b = Encode(gGlobals);
                  return std::string(b.begin(), b.end());
              }())
        << "the globals come first, right after the header";
    const std::string expect = Draws();

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ProgramResult run = RunProgram(self, {self, "--gtest_filter=SavedGameChild.*"},
                                   {{"VRH_GLOBALS_SAVE_EXPECT", expect}, {"APPDATA", Appdata()}},
                                   dir_.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

TEST_F(SavedGames, FailedRestoresLeaveTheGameAsItWas) {
    MakeGame();
    SaveMgr mgr = GameRegistry();
    // The version numbers are the start values of saveVersion, and the loads below pass the same
    // three. The refusals thus come from the damage and not from a version mismatch.
    ASSERT_EQ(mgr.Save(kSlot, 0, 93, 413, kDesc), SAVE_OK);
    const std::string good = *vrhtest::ReadWholeFile(SlotFile());

    // The game moves on after the save.
    ARandom(10);
    // The saved game has level 1 and one draw fewer. A failed load that let any of the saved
    // record through would therefore differ from the running game.
    gGlobals.level = 2;
    const std::vector<uint8> running = Encode(gGlobals);
    const grip world = gGlobals.worldGrip;

    struct Case {
        const char* what;
        size_t offset;
        uint8 value;
    };
    // The offset also selects the kind of damage in the loop, so the value is ignored for appGrip,
    // for the generator state and for the cut file.
    const Case cases[] = {
        {"gameMode out of range", kRecordAt + 0x028, 77},
        {"legendRow out of range", kRecordAt + 0x034, 200},
        {"generator state 0", kRecordAt + 0x304, 0},
        {"worldGrip names no saved block", kRecordAt + 0x2f8, 0xF0},
        {"appGrip names a block that is no application", kRecordAt + 0x2f4, 0},
        {"cut inside the record", kRecordAt + 100, 0},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        if (c.offset == kRecordAt + 100) {
            bad.resize(c.offset);
        } else if (c.offset == kRecordAt + 0x2f4) {
            // Copies the saved worldGrip over appGrip. The number then names a real saved block,
            // so the refusal depends on what the block holds.
            bad.replace(c.offset, 4, bad.substr(kRecordAt + 0x2f8, 4));
        } else if (c.offset == kRecordAt + 0x304) {
            // All four bytes have to be cleared, because a state with one zero byte would still be
            // a valid one.
            bad.replace(c.offset, 4, std::string(4, '\0'));
        } else {
            bad[c.offset] = char(c.value);
        }
        {
            // The file is closed before Load opens it, so the damaged contents are complete on
            // disk by then.
            FILE* f = std::fopen(SlotFile().c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(bad.data(), 1, bad.size(), f);
            std::fclose(f);
        }
        EXPECT_EQ(mgr.Load(kSlot, 0, 93, 413), SAVE_ERR_READ) << c.what;
        EXPECT_EQ(Encode(gGlobals), running) << c.what;
        // The memory blocks must survive a refused load as well as the record: the old grip still
        // names its block, with its old contents.
        ASSERT_EQ(gMemMgr->GripState(world), 3) << c.what;
        EXPECT_EQ(static_cast<uint8*>(ADeref(world))[0], 0x5A) << c.what;
    }
}

}  // namespace
