// Unit types: the "#UNITLIB" line and the records it makes, the per-terrain
// tables, the block of a scenario text, the saved record, and the builder's
// 38 types read back through the game's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "RESMGR.HPP"
#include "UNITGRP.HPP"
#include "VRH.HPP"
#include "file_fixture.hpp"
#include "mkdata_units.hpp"
#include "res_fixture.hpp"

namespace {

// A terrain set of 84 kinds with no modifiers, then the ones a case sets.
struct Terrain {
    // The index is the terrain kind. A case may resize this vector to hand Parse fewer or more
    // than 84 kinds, because ParseLine passes the vector's own size as the count.
    std::vector<TerrainModifier> kinds = std::vector<TerrainModifier>(84, TerrainModifier{0, 0, 0});
    // Returns the set itself so that calls chain, as in t.Set(2, 1, 0, 0).Set(15, 2, 0, 0). The
    // kind is not checked here, so k must lie within the present size of kinds.
    Terrain& Set(int k, int32 speed, int32 attack, int32 defence) {
        kinds[size_t(k)] = {speed, attack, defence};
        return *this;
    }
};

// Parses a line into a fresh record (owned by the caller).
UnitGroup* ParseLine(uint8 id, const std::string& line, const Terrain& t = Terrain(), bool* ok = nullptr) {
    // The record is returned even when Parse refuses the line, so a case can check what a refused
    // line leaves behind. Each caller must delete it.
    auto* g = new UnitGroup;
    const bool parsed = g->Parse(id, line.c_str(), t.kinds.data(), int32(t.kinds.size()));
    if (ok) *ok = parsed;
    return g;
}

// The record's fourteen numbers, in the order the saved record is checked to hold them: hp is
// number 0, anim number 5 and rt number 13. A type line differs in one point: speed stands before
// the class letter, hit points after it.
struct Fields {
    int32 hp, speed, attack, defence, range, anim, portrait, skillRange, skillCost, tc, tt, rc, exp, rt;
};

// Filled by position, so the getters must stay in the order of the members of Fields. Two swapped
// getters would still compile, as all of them go into an int32.
Fields Of(const UnitGroup& g) {
    return {g.HitPoints(),    g.Speed(),         g.Attack(),        g.Defence(),
            g.AttackRange(),  g.AnimBase(),      g.Portrait(),      g.SkillRange(),
            g.SkillCost(),    g.TransformCost(), g.TransformTime(), g.ResearchCost(),
            g.Experience(),   g.ResearchTime()};
}

// Comparing bytes works because the members are all int32 and leave no padding between them. A
// member of another size could bring in padding with undefined content and make equal values
// compare unequal.
bool operator==(const Fields& a, const Fields& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Lets GoogleTest print readable numbers when a comparison fails. The bar parts the nine values a
// line with a known class must give from the five that may be left off its end.
std::ostream& operator<<(std::ostream& o, const Fields& f) {
    return o << f.hp << ' ' << f.speed << ' ' << f.attack << ' ' << f.defence << ' ' << f.range << ' ' << f.anim
             << ' ' << f.portrait << ' ' << f.skillRange << ' ' << f.skillCost << " | " << f.tc << ' ' << f.tt << ' '
             << f.rc << ' ' << f.exp << ' ' << f.rt;
}

// ---------------------------------------------------------------------------
// The line

TEST(UnitLine, ReadsEveryFieldOfTheGrammar) {
    // In each line the speed and the class come first, then hit points, attack, defence, range and
    // the rest. The first case gives speed 2, class W and "12 1 0 1", which Fields lists as 12, 2,
    // 1, 0, 1.
    struct Case {
        const char* line;
        const char* name;
        MoveClass cls;
        Fields fields;
        bool researched;
    } cases[] = {
        // Every value, the research cost 0: researched from the start.
        {"# GREY_ACOLYTE 2 W 12 1 0 1 4050 2550 1 10 10 0 0 5 0", "GREY ACOLYTE", MoveClass::W,
         {12, 2, 1, 0, 1, 4050, 2550, 1, 10, 10, 0, 0, 5, 0}, true},
        // Eleven values: the optional ones 0, nothing researched.
        {"# WEIRDLING 2 W 5 0 0 1 5650 2620 0 0", "WEIRDLING", MoveClass::W,
         {5, 2, 0, 0, 1, 5650, 2620, 0, 0, 0, 0, 0, 0, 0}, false},
        // Some optional values only; a class letter in lower case and its word.
        {"# HARPY 5 flyer 14 3 1 1 4800 2612 1 10 35 8", "HARPY", MoveClass::F,
         {14, 5, 3, 1, 1, 4800, 2612, 1, 10, 35, 8, 0, 0, 0}, false},
        // Tabs, carriage return and line feed separate; signs and trailing
        // text on numbers; a token without digits reads 0.
        {"#\tEEL_SWARM\t4 S 16 +3 -1 1x 5800 2624 0 cost 0 0 7 20 0\r\n", "EEL SWARM", MoveClass::S,
         {16, 4, 3, -1, 1, 5800, 2624, 0, 0, 0, 0, 7, 20, 0}, false},
        // A name of more than 19 characters is cut.
        {"# A_VERY_LONG_CREATURE_NAME 3 L 20 4 2 1 5550 2604 2 15", "A VERY LONG CREATUR", MoveClass::L,
         {20, 3, 4, 2, 1, 5550, 2604, 2, 15, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Parse sets the researched flag in the globals, and every case uses type id 7. Without
        // the reset the 1 from the first case would still be there for the second.
        gGlobals = GameGlobals();
        bool ok = false;
        UnitGroup* g = ParseLine(7, c.line, Terrain(), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(g->TypeId(), 7);
        EXPECT_STREQ(g->NameToken(), c.name);
        EXPECT_STREQ(g->DisplayName(), c.name) << "no text table: the line's name is shown";
        EXPECT_EQ(g->Class(), c.cls);
        EXPECT_EQ(Of(*g), c.fields);
        // A research cost of 0 counts only when the line states it. The first two cases both end
        // with rc 0, but the second has no such value on its line and so leaves the flag at 0.
        EXPECT_EQ(gGlobals.researched[7], c.researched ? 1 : 0);
        delete g;
    }
}

// The result is still true: the letter Q does not make the line an error. The numbers after it are
// dropped, so hit points stay 0 although the line says 8, and the speed tables stay 0 on all kinds
// although Speed() is 3.
TEST(UnitLine, AnUnknownClassLetterKeepsTheNameAndSpeedAndEntersNoTerrain) {
    bool ok = false;
    UnitGroup* g = ParseLine(3, "# GOBLIN 3 Q 8 2 0 1 5450 2602 0 0 0 0 0 8 0", Terrain(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(g->NameToken(), "GOBLIN");
    EXPECT_EQ(g->Speed(), 3);
    EXPECT_EQ(Of(*g), (Fields{0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (int k = 0; k < TERRAIN_KINDS_MAX; ++k) EXPECT_EQ(g->SpeedOn(k), 0) << "kind " << k;
    delete g;
}

// The character after '#' must be a separator. "#X" therefore makes Parse return true without
// reading on, unlike a lone "#", which is refused as too short.
TEST(UnitLine, ALineThatIsNoTypeLineLeavesOnlyTheTypeId) {
    bool ok = false;
    UnitGroup* g = ParseLine(5, "#X GOBLIN 3 W 8 2 0 1 5450 2602 0 0", Terrain(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(g->TypeId(), 5);
    EXPECT_STREQ(g->NameToken(), "");
    EXPECT_EQ(Of(*g), (Fields{}));
    delete g;
}

TEST(UnitLine, ShortAndOutOfRangeLinesAreRefusedWithALoggedLine) {
    // Several cases lie just past a limit: speed 7 where 6 is accepted, range 41, attack 1000, hit
    // points 10000, and type ids 0 and 39 around the accepted 1 to 38. The number of eleven digits
    // does not fit an int32 and has a message of its own, apart from the limits of the fields.
    struct Case {
        uint8 id;
        const char* line;
        const char* why;
    } cases[] = {
        {4, "#", "too short"},
        {4, "# CLERIC", "too short"},
        {4, "# CLERIC 2", "too short"},
        {4, "# CLERIC 2 W 14 2 1 1 4200 2558 2", "too short"},  // no skill cost
        {4, "# CLERIC 7 W 14 2 1 1 4200 2558 2 5", "speed out of range"},
        {4, "# CLERIC -1 Q", "speed out of range"},  // checked even without a class
        {4, "# CLERIC 2 W 10000 2 1 1 4200 2558 2 5", "hit points out of range"},
        {4, "# CLERIC 2 W 14 1000 1 1 4200 2558 2 5", "attack out of range"},
        {4, "# CLERIC 2 W 14 2 1 41 4200 2558 2 5", "attack range out of range"},
        {4, "# CLERIC 2 W 14 2 1 1 -5 2558 2 5", "animation base out of range"},
        {4, "# CLERIC 2 W 14 2 1 1 4200 2558 2 -5", "skill cost out of range"},
        {4, "# CLERIC 2 W 14 2 1 1 4200 2558 2 5 -20", "transform cost out of range"},
        {4, "# CLERIC 2 W 14 2 1 1 4200 2558 2 5 20 5 0 15 100000", "research time out of range"},
        {4, "# CLERIC 2 W 99999999999 2 1 1 4200 2558 2 5", "a number out of range"},
        {0, "# CLERIC 2 W 14 2 1 1 4200 2558 2 5", "type id out of range"},
        {39, "# CLERIC 2 W 14 2 1 1 4200 2558 2 5", "type id out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gGlobals = GameGlobals();
        // The reason for a refusal is written to stderr, so the capture must start before the
        // parse and end right after it. Each case then sees its own message alone.
        testing::internal::CaptureStderr();
        bool ok = true;
        UnitGroup* g = ParseLine(c.id, c.line, Terrain(), &ok);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_NE(log.find("line skipped"), std::string::npos) << log;
        // The type id is stored even when the line is refused, and even when the id itself is the
        // reason, as with 0 and 39.
        EXPECT_EQ(g->TypeId(), c.id);
        EXPECT_STREQ(g->NameToken(), "");
        EXPECT_EQ(Of(*g), (Fields{}));
        EXPECT_EQ(g->SpeedOn(0), 0);
        // The line with research time 100000 states a research cost of 0, which would mark type 4
        // as researched. The flag must stay 0 because the refusal comes later on the same line: a
        // refused line may not leave a part of its effect.
        EXPECT_EQ(gGlobals.researched[4], 0);
        delete g;
    }
}

TEST(UnitLine, ALongLineIsReadToItsSeventyNinthCharacter) {
    // The research time's digits start past the 79th character.
    std::string line = "# CLERIC 2 W 14 2 1 1 4200 2558 2 5 20 5 0 15";
    // The text so far has 45 characters. Adding 33 spaces makes 78, and " 12" puts a space at the
    // 79th place and the digits at the 80th and 81st. The reader sees only spaces after the
    // experience 15, so the research time counts as left off and is 0.
    line += std::string(79 - line.size() - 1, ' ') + " 12";
    UnitGroup* g = ParseLine(4, line);
    EXPECT_EQ(g->Experience(), 15);
    EXPECT_EQ(g->ResearchTime(), 0);
    delete g;
}

// ---------------------------------------------------------------------------
// Terrain rules

TEST(UnitTerrain, BonusesByTypeAndKind) {
    // A bonus depends on the pair of type and kind, not on the line's values: the same kind 7
    // gives type 5 a defence of 1, and kind 14 gives it to type 11 but not to type 5. For type 10
    // the cases mark the edges of its kinds: 40 has the bonus and 41 not, 60 has it and 61 not.
    struct Case {
        uint8 type;
        int kind;
        int32 attack, defence;
    } cases[] = {
        {1, 12, 1, 1},  {1, 11, 0, 0},  {5, 1, 0, 1},   {5, 7, 0, 1},   {5, 14, 0, 0},  {9, 7, 0, 1},
        {11, 14, 0, 1}, {32, 7, 0, 1},  {32, 1, 0, 0},  {10, 8, 0, 1},  {10, 13, 0, 1}, {10, 30, 0, 1},
        {10, 40, 0, 1}, {10, 41, 0, 0}, {10, 42, 0, 1}, {10, 43, 0, 1}, {10, 60, 0, 1}, {10, 61, 0, 0},
        {18, 1, 0, 1},  {18, 14, 0, 1}, {18, 12, 0, 0}, {4, 12, 0, 0},  {22, 1, 0, 0},
    };
    for (const Case& c : cases) {
        UnitGroup* g = ParseLine(c.type, "# X 3 W 10 5 5 1 0 0 0 0");
        // Starting from -9, a value no case expects, shows that GetTerrainBonus writes all three
        // results, also when the bonus is 0.
        int32 a = -9, second = -9, d = -9;
        g->GetTerrainBonus(c.kind, &a, &second, &d);
        EXPECT_EQ(a, c.attack) << "type " << int(c.type) << " kind " << c.kind;
        EXPECT_EQ(second, 0);
        EXPECT_EQ(d, c.defence) << "type " << int(c.type) << " kind " << c.kind;
        delete g;
    }
}

TEST(UnitTerrain, FullSpeedKindsByClassAndType) {
    // Class and type both decide. Type 5 gains kind 4 as a walker, while type 26 lacks kind 15
    // although a swimmer of type 4 has it. Kinds outside the table, here 84 and -1, are native to
    // nobody, not even to class F.
    struct Case {
        uint8 type;
        char cls;
        int kind;
        bool native;
    } cases[] = {
        {4, 'W', 0, false},  {4, 'W', 15, false}, {4, 'F', 2, true},   {4, 'F', 83, true},
        {4, 'S', 15, true},  {4, 'S', 14, false}, {4, 'L', 0, true},   {4, 'L', 2, false},
        {4, 'L', 43, false}, {4, 'L', 83, false}, {4, 'L', 82, true},  {5, 'W', 4, true},
        {22, 'W', 5, true},  {22, 'W', 6, false}, {5, 'S', 1, true},   {9, 'W', 14, true},
        {11, 'W', 7, true},  {10, 'W', 8, true},  {10, 'W', 32, false}, {10, 'W', 33, true},
        {10, 'W', 57, true}, {13, 'W', 13, true}, {13, 'W', 12, false}, {2, 'F', 8, false},
        {18, 'F', 13, false}, {2, 'F', 9, true},  {18, 'L', 8, false}, {12, 'W', 0, true},
        {17, 'F', 15, false}, {26, 'S', 15, false}, {26, 'S', 3, true}, {12, 'W', 57, false},
        {4, 'F', 84, false}, {4, 'F', -1, false},
    };
    for (const Case& c : cases) {
        const std::string line = std::string("# X 3 ") + c.cls + " 10 5 5 1 0 0 0 0";
        UnitGroup* g = ParseLine(c.type, line);
        EXPECT_EQ(g->IsNativeTerrain(c.kind), c.native) << "type " << int(c.type) << c.cls << " kind " << c.kind;
        // Only class S has impassable kinds, and the test does not look at native terrain: type 5
        // as a swimmer on kind 1 is both native and impassable.
        EXPECT_EQ(g->IsImpassableTerrain(c.kind), c.cls == 'S' && c.kind != 15);
        delete g;
    }
}

TEST(UnitTerrain, TablesFollowTheTerrainModifiers) {
    // Base values: speed 4, attack 5, defence 5, range 2.
    struct Case {
        // Worked through for the first case: speed 4 - 1 = 3, attack 5 - 2 = 3, defence 5 + 2 = 7.
        // For type 1 on kind 12 with modifiers 2 and 2, attack is 5 + 1 = 6 and defence 5 + 1 + 2
        // = 8; with -2 and -2, attack is 5 + 1 - 2 = 4 and defence 5 + 1 = 6. Type 5 as a swimmer
        // on kind 4 keeps speed 4, so native terrain goes before the impassable rule, which gives
        // type 4 speed 0 on kind 3.
        uint8 type;
        char cls;
        int kind;
        TerrainModifier mod;  // speed, attack, defence of the kind
        int32 speed, attack, defence;
    } cases[] = {
        // A walker without a bonus: speed - s, attack - a, defence + d.
        {4, 'W', 3, {1, 2, 2}, 3, 3, 7},
        {4, 'W', 3, {-2, -2, -3}, 6, 7, 2},
        // Type 1 on kind 12 (+1 attack, +1 defence): an attack modifier of
        // the bonus's sign is ignored, one of the other sign added; a
        // defence modifier of the bonus's sign added, of the other ignored.
        {1, 'W', 12, {0, 2, 2}, 4, 6, 8},
        {1, 'W', 12, {0, -2, -2}, 4, 4, 6},
        {1, 'W', 12, {0, 0, 0}, 4, 6, 6},
        // Type 5 on kind 7: defence bonus only, native (full speed).
        {5, 'W', 7, {3, 2, -1}, 4, 3, 6},
        // Other classes keep their base attack and defence.
        {4, 'F', 3, {3, 2, 2}, 4, 5, 5},
        {4, 'L', 2, {1, 2, 2}, 3, 5, 5},
        {4, 'S', 15, {3, 2, 2}, 4, 5, 5},
        {4, 'S', 3, {-3, 2, 2}, 0, 5, 5},
        {5, 'S', 4, {3, 0, 0}, 4, 5, 5},
        // Extreme modifiers saturate instead of overflowing.
        {4, 'W', 3, {INT32_MIN, INT32_MIN, INT32_MAX}, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        Terrain t;
        t.Set(c.kind, c.mod.speed, c.mod.attack, c.mod.defence);
        const std::string line = std::string("# X 4 ") + c.cls + " 10 5 5 2 0 0 0 0";
        UnitGroup* g = ParseLine(c.type, line, t);
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << c.cls << " kind " << c.kind);
        EXPECT_EQ(g->SpeedOn(c.kind), c.speed);
        EXPECT_EQ(g->AttackOn(c.kind), c.attack);
        EXPECT_EQ(g->DefenceOn(c.kind), c.defence);
        // No terrain modifier touches the attack range: it is the base value 2 on the kind in
        // every case.
        EXPECT_EQ(g->AttackRangeOn(c.kind), 2);
        delete g;
    }
}

TEST(UnitTerrain, OnlyTheKindsOfTheTerrainSetAreFilled) {
    Terrain t;
    // Shrinking to 20 leaves kinds 0 to 19, so 19 is the last one filled.
    t.kinds.resize(20);
    UnitGroup* g = ParseLine(4, "# X 4 F 10 5 5 2 0 0 0 0", t);
    EXPECT_EQ(g->SpeedOn(19), 4);
    EXPECT_EQ(g->AttackOn(19), 5);
    // Kinds 20, 50 and 83 have a place in the tables but were not filled; 84 and -1 have none. The
    // getters answer 0 for both sorts, so a caller cannot tell them apart.
    for (int k : {20, 50, 83, 84, -1}) {
        EXPECT_EQ(g->SpeedOn(k), 0) << k;
        EXPECT_EQ(g->AttackRangeOn(k), 0) << k;
    }
    delete g;
    // More kinds than 84 fill 84; none fill nothing.
    t.kinds.resize(100, TerrainModifier{0, 0, 0});
    g = ParseLine(4, "# X 4 F 10 5 5 2 0 0 0 0", t);
    EXPECT_EQ(g->SpeedOn(83), 4);
    delete g;
    g = new UnitGroup;
    // Without a modifier table the count of 84 must not be used. The line itself is still read, so
    // the base speed is 4 while the speed on every kind looked at stays 0.
    EXPECT_TRUE(g->Parse(4, "# X 4 F 10 5 5 2 0 0 0 0", nullptr, 84));
    EXPECT_EQ(g->SpeedOn(0), 0);
    EXPECT_EQ(g->Speed(), 4);
    delete g;
}

// ---------------------------------------------------------------------------
// The block of a scenario text

// The data of a scenario map resource holding the given text lines (each
// cut to 80 bytes; exactly 80 leaves no NUL) and the given line count.
std::vector<uint8> ScenarioText(const std::vector<std::string>& lines, int32 count) {
    // The buffer starts as zeros, so a line shorter than 80 bytes is followed by its NUL. The 64
    // bytes after the line count stand for further data behind the text.
    std::vector<uint8> data(SCENARIO_LINE_COUNT_OFFSET + 4 + 64, 0);
    for (size_t i = 0; i < lines.size() && i < size_t(SCENARIO_LINES_MAX); ++i)
        std::memcpy(&data[SCENARIO_TEXT_OFFSET + i * SCENARIO_LINE_BYTES], lines[i].data(),
                    std::min(lines[i].size(), SCENARIO_LINE_BYTES));
    // The count is stored low byte first whatever the machine's order. Going through uint32 keeps
    // the shifts well defined for a negative count: -3 becomes the bytes FD FF FF FF.
    for (int b = 0; b < 4; ++b) data[SCENARIO_LINE_COUNT_OFFSET + size_t(b)] = uint8(uint32(count) >> (8 * b));
    return data;
}

// Copies the lines into strings, because the block that holds them ends with this function.
std::vector<std::string> Read(const std::vector<uint8>& data, bool* found = nullptr) {
    UnitLibBlock block;
    const bool f = block.Read(data.data(), data.size());
    if (found) *found = f;
    std::vector<std::string> out;
    for (int32 i = 0; i < block.Count(); ++i) out.push_back(block.Line(i));
    return out;
}

TEST(UnitLibBlock, SkipsTheHeaderAndTheLineAfterItAndStopsAtTheFirstOtherLine) {
    // "# NOT_READ" has the form of a type line but is passed over for its place right after the
    // header. "#AI" has no separator after '#' and ends the block, so "# LATER" is not reached.
    // The lower-case line comes back in capitals.
    const std::vector<std::string> text = {
        "#MAP 9110", "#UNITLIB", "# NOT_READ 1 W 1 1 1 1 0 0 0 0", "# first 2 w 12 1 0 1 4050 2550 1 10",
        "# SECOND 3 F 9 1 0 1 4100 2552 0 0", "#AI 1 2 3 4 5 6", "# LATER 3 W 9 1 0 1 0 0 0 0",
    };
    bool found = false;
    EXPECT_EQ(Read(ScenarioText(text, int32(text.size())), &found),
              (std::vector<std::string>{"# FIRST 2 W 12 1 0 1 4050 2550 1 10", "# SECOND 3 F 9 1 0 1 4100 2552 0 0"}));
    EXPECT_TRUE(found);
}

TEST(UnitLibBlock, ReadsAtMost38Types) {
    std::vector<std::string> text = {"#UNITLIB", "# header"};
    // Forty types are offered and the last two, T39 and T40, are left out without making the read
    // fail.
    for (int i = 1; i <= 40; ++i) text.push_back("# T" + std::to_string(i) + " 1 W 1 1 1 1 0 0 0 0");
    const auto lines = Read(ScenarioText(text, int32(text.size())));
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines.front(), "# T1 1 W 1 1 1 1 0 0 0 0");
    EXPECT_EQ(lines.back(), "# T38 1 W 1 1 1 1 0 0 0 0");
}

TEST(UnitLibBlock, OnlyCountedLinesAreReadAndTheCountIsBounded) {
    // The type lines are the fourth and fifth, so a count of 4 reaches only ONE and a count of 5
    // both. A negative count reads nothing rather than being taken as a very large one.
    const std::vector<std::string> text = {"#AI 1 2 3 4 5 6", "#UNITLIB", "# header", "# ONE 1 W 1 1 1 1 0 0 0 0",
                                           "# TWO 1 W 1 1 1 1 0 0 0 0"};
    struct Case {
        int32 count;
        size_t lines;
        bool found;
    } cases[] = {
        {1, 0, false},           // the header lies past the counted lines
        {4, 1, true},            // the second type is not counted
        {5, 2, true},
        {0x7FFFFFFF, 2, true},   // a count above 130 reads 130 lines
        {-3, 0, false},
    };
    for (const Case& c : cases) {
        bool found = !c.found;
        EXPECT_EQ(Read(ScenarioText(text, c.count), &found).size(), c.lines) << c.count;
        EXPECT_EQ(found, c.found) << c.count;
    }
    // Types at the very end of the 130 lines.
    std::vector<std::string> full(130, "#AI 0");
    full[126] = "#UNITLIB";
    full[128] = "# LAST 1 W 1 1 1 1 0 0 0 0";
    full[129] = "# VERY_LAST 1 W 1 1 1 1 0 0 0 0";
    EXPECT_EQ(Read(ScenarioText(full, 130)).size(), 2u);
}

TEST(UnitLibBlock, ALineWithoutItsNulIsCutAndShortDataReadsNothing) {
    std::string longLine = "# LONG 1 W 1 1 1 1 0 0 0 0";
    // Filled up to exactly 80 bytes, the line leaves no room for a NUL, and the next line's bytes
    // would follow directly. The reader keeps 79 characters and drops the last X.
    longLine += std::string(80 - longLine.size(), 'X');
    const auto lines = Read(ScenarioText({"#UNITLIB", "# h", longLine}, 3));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 79u);
    EXPECT_EQ(lines[0], longLine.substr(0, 79));

    // Data that end before the line count give no lines, whatever they hold.
    std::vector<uint8> data = ScenarioText({"#UNITLIB", "# h", "# ONE 1 W 1 1 1 1 0 0 0 0"}, 3);
    // The buffer itself holds a good block, so only the size handed over makes the read fail. The
    // last size ends one byte before the end of the four-byte line count.
    for (size_t size : {size_t(0), size_t(100), SCENARIO_LINE_COUNT_OFFSET + 3}) {
        UnitLibBlock block;
        EXPECT_FALSE(block.Read(data.data(), size)) << size;
        EXPECT_EQ(block.Count(), 0);
        // Asking for a line past the count gives an empty string, not a null pointer.
        EXPECT_STREQ(block.Line(0), "");
    }
    UnitLibBlock block;
    EXPECT_FALSE(block.Read(nullptr, 0));
}

// ---------------------------------------------------------------------------
// The saved record

TEST(UnitGroupRecord, IsWrittenAtItsOffsetsAndReadBack) {
    Terrain t;
    t.Set(3, 1, 2, 2);
    UnitGroup* g = ParseLine(9, "# VAMPIRE 4 W 22 5 2 1 4450 2570 0 0 45 8 400 45 35", t);
    FILE* f = std::tmpfile();
    ASSERT_EQ(g->Archive(SAVE_WRITE, f), 1);
    // SAVE_BEGIN returns 0 and writes nothing; the file position checked next is still the size of
    // one record.
    EXPECT_EQ(g->Archive(SAVE_BEGIN, f), 0);
    ASSERT_EQ(std::ftell(f), long(UnitGroup::kRecordSize));
    std::vector<uint8> b(UnitGroup::kRecordSize);
    std::rewind(f);
    ASSERT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
    // Puts a number together from single bytes, low byte first. The numbers start at odd offsets
    // such as 5, so reading them through an int32 pointer would be misaligned.
    auto i32 = [&](size_t at) { return int32(uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24); };
    EXPECT_EQ(b[1], 9);
    EXPECT_EQ(b[2], 0);
    // The fourteen values fill bytes 5 to 60, followed by two names of 20 bytes at 61 and 81. From
    // 101 on come four tables of 84 numbers, 336 bytes each: 101, 437, 773 and 1109.
    EXPECT_EQ(i32(5), 22);                // hit points
    EXPECT_EQ(i32(5 + 4 * 5), 4450);      // animation base
    EXPECT_EQ(i32(5 + 4 * 13), 35);       // research time
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[61]), "VAMPIRE");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[81]), "VAMPIRE");
    EXPECT_EQ(i32(101 + 4 * 3), 3);       // attack on kind 3: 5 - 2
    EXPECT_EQ(i32(437 + 4 * 3), 1);       // attack range
    EXPECT_EQ(i32(773 + 4 * 3), 4);       // defence: 2 + 2
    EXPECT_EQ(i32(1109 + 4 * 3), 3);      // speed: 4 - 1
    EXPECT_EQ(i32(1109 + 4 * 7), 4);      // kind 7 is a vampire's own

    auto* back = new UnitGroup;
    std::rewind(f);
    ASSERT_EQ(back->Archive(RESTORE_READ, f), 1);
    EXPECT_EQ(Of(*back), Of(*g));
    EXPECT_STREQ(back->NameToken(), "VAMPIRE");
    // The modifiers in t are not handed to Archive, so the tables must come out of the record as
    // they were saved.
    for (int k = 0; k < TERRAIN_KINDS_MAX; ++k) {
        EXPECT_EQ(back->SpeedOn(k), g->SpeedOn(k));
        EXPECT_EQ(back->DefenceOn(k), g->DefenceOn(k));
    }
    // A cut record changes nothing.
    auto* cut = new UnitGroup;
    std::rewind(f);
    // The 100 bytes hold all fourteen values and stop one byte before the end of the second name.
    // The checks below thus show that a short read is noticed before anything is stored in the
    // object.
    ASSERT_EQ(std::fread(b.data(), 1, 100, f), 100u);
    FILE* shortFile = std::tmpfile();
    std::fwrite(b.data(), 1, 100, shortFile);
    std::rewind(shortFile);
    EXPECT_EQ(cut->Archive(RESTORE_READ, shortFile), 0);
    EXPECT_EQ(cut->TypeId(), 0);
    EXPECT_EQ(Of(*cut), Fields{});
    std::fclose(shortFile);
    std::fclose(f);
    delete g;
    delete back;
    delete cut;
}

// Saves every object through the object manager's callback and restores it
// into the running program; 0 when the restore was taken.
int SaveAndRestore(const std::function<void(std::vector<uint8>&)>& damage) {
    FILE* f = std::tmpfile();
    for (uint16 mode : {SAVE_BEGIN, SAVE_WRITE, SAVE_END})
        if (ObjectMgr::SaveCallback(mode, f) != 0) return -1;
    std::rewind(f);
    std::vector<uint8> bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8(c));
    std::fclose(f);
    // The damage is done to the bytes of the finished file, after the save has ended, so only the
    // restore can notice it.
    damage(bytes);
    FILE* in = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), in);
    std::rewind(in);
    ObjectMgr::SaveCallback(RESTORE_BEGIN, in);
    int result = ObjectMgr::SaveCallback(RESTORE_READ, in);
    // The hash is rebuilt only after the read was accepted. If that fails, the restore is given up
    // through ARestoreFailed and reported as 7; RESTORE_END is called only when both steps
    // succeeded.
    if (result == 0) {
        if (gMemMgr->RebuildHash()) {
            ARestoreFailed();
            result = 7;
        } else {
            ObjectMgr::SaveCallback(RESTORE_END, in);
        }
    }
    std::fclose(in);
    return result;
}

// Where a run of bytes lies in a saved file.
size_t Find(const std::vector<uint8>& hay, const void* needle, size_t n) {
    // Returns the first match, so a caller needs a run of bytes that does not turn up earlier in
    // the file. Writing the bound as i + n avoids the wrap that hay.size() - n would have with a
    // needle longer than the file.
    for (size_t i = 0; i + n <= hay.size(); ++i)
        if (std::memcmp(&hay[i], needle, n) == 0) return i;
    return std::string::npos;
}

TEST(UnitGroupRecord, ASavedGameBringsTheTypeBackAndRefusesADamagedOne) {
    UnitGroup* g = ParseLine(27, "# SWORDSMAN_ONE 3 W 1234 77 3 1 5350 2598 0 0 15 4 0 15 10");
    // A restore brings objects back under their grips, so the test keeps the grip and looks the
    // object up again instead of using the old pointer.
    const grip at = g->OwnGrip();
    ASSERT_EQ(SaveAndRestore([](std::vector<uint8>&) {}), 0) << ObjectMgr::LastRestoreError();
    UnitGroup* back = AFindObject<UnitGroup>(at);
    ASSERT_NE(back, nullptr) << "the class came back with the object";
    EXPECT_STREQ(back->NameToken(), "SWORDSMAN ONE");
    EXPECT_EQ(back->HitPoints(), 1234);
    EXPECT_EQ(back->SpeedOn(0), 3);

    // The fields as they lie in the grip: hit points, speed, attack.
    const int32 run[3] = {1234, 3, 77};
    // The offsets count from the hit points: v + 4 is the low byte of the speed, which becomes 9,
    // above the limit of 6. Setting v + 3, the top byte of the hit points, to 0x80 makes them
    // negative. The third case fills the whole name field and so removes its NUL.
    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8>&, size_t values, size_t name)> apply;
    } damages[] = {
        {"speed", [](std::vector<uint8>& b, size_t v, size_t) { b[v + 4] = 9; }},
        {"hit points", [](std::vector<uint8>& b, size_t v, size_t) { b[v + 3] = 0x80; }},
        {"not terminated", [](std::vector<uint8>& b, size_t, size_t n) { std::memset(&b[n], 'A', UNIT_NAME_BYTES); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const int result = SaveAndRestore([&](std::vector<uint8>& b) {
            const size_t values = Find(b, run, sizeof run);
            const size_t name = Find(b, "SWORDSMAN ONE", 13);
            // ASSERT returns from this lambda only. The bytes then stay undamaged, the restore
            // succeeds, and the check of the result below fails as well.
            ASSERT_NE(values, std::string::npos);
            ASSERT_NE(name, std::string::npos);
            d.apply(b, values, name);
        });
        EXPECT_NE(result, 0);
        EXPECT_NE(std::string(ObjectMgr::LastRestoreError()).find(d.what), std::string::npos)
            << ObjectMgr::LastRestoreError();
        UnitGroup* still = AFindObject<UnitGroup>(at);
        ASSERT_NE(still, nullptr) << "the running game stays";
        EXPECT_EQ(still->Speed(), 3);
    }
    delete AFindObject<UnitGroup>(at);
}

// ---------------------------------------------------------------------------
// The builder's 38 types, through the game's reader, with their names from
// the built data set's text table 1120.

class BuiltTypes : public testing::Test {
protected:
    // Members are built in the order of declaration and destroyed in reverse, so this guard must
    // stand before res_ to cover the whole life of the resource holder.
    vrhtest::CwdGuard cwd_{VRH_TEST_DATA_DIR};
    vrhtest::ResMgrHolder res_;
};

TEST_F(BuiltTypes, EveryTypeOfTheBlockReadsBackWithItsValues) {
    std::vector<std::string> text = {"#MAP 9110"};
    // The builder's lines bring their own "#UNITLIB" header and the line after it. The text around
    // them makes the reader find the block behind another line and end it at "#UNITS".
    for (const std::string& l : mkdata::UnitLibLines()) text.push_back(l);
    text.push_back("#UNITS");
    UnitLibBlock block;
    const std::vector<uint8> data = ScenarioText(text, int32(text.size()));
    ASSERT_TRUE(block.Read(data.data(), data.size()));
    const auto& types = mkdata::SampleUnitTypes();
    ASSERT_EQ(block.Count(), int32(types.size()));
    ASSERT_EQ(block.Count(), UNIT_TYPE_MAX);

    // Terrain: a rough kind 2 that costs speed, water 15, a plain kind 0.
    Terrain t;
    t.Set(2, 1, 0, 0).Set(15, 2, 0, 0);
    gGlobals = GameGlobals();
    testing::internal::CaptureStderr();
    for (int32 i = 0; i < block.Count(); ++i) {
        const mkdata::SampleUnitType& s = types[size_t(i)];
        SCOPED_TRACE(s.name);
        auto* g = new UnitGroup;
        // The type id is the line's place in the block plus 1, as a line carries no id. The
        // builder's table must therefore be ordered by id, without gaps, which the next check
        // confirms.
        ASSERT_TRUE(g->Parse(uint8(i + 1), block.Line(i), t.kinds.data(), int32(t.kinds.size())));
        EXPECT_EQ(g->TypeId(), s.id);
        std::string token = s.name;
        for (char& c : token) c = c == '_' ? ' ' : c;
        EXPECT_EQ(g->NameToken(), token);
        EXPECT_STREQ(g->DisplayName(), s.display);
        // Ties the numeric values of MoveClass to the order W, F, S, L, so W is 0 and L is 3.
        // Reordering the enumeration breaks this check.
        EXPECT_EQ(int(g->Class()), std::string("WFSL").find(s.moveClass));
        EXPECT_EQ(Of(*g), (Fields{s.hitPoints, s.speed, s.attack, s.defence, s.attackRange, mkdata::UnitAnimBase(s.id),
                                  mkdata::UnitPortrait(s.id), s.skillRange, s.skillCost, s.transformCost,
                                  s.transformTime, s.researchCost, s.experience, s.researchTime}));
        // The entry's optional flag tells whether its line goes on past the skill cost. A type
        // whose line stops there is not researched, though its cost also reads as 0.
        EXPECT_EQ(gGlobals.researched[s.id], s.optional && s.researchCost == 0 ? 1 : 0);
        // Speeds by class: walkers pay the rough kind, fly over everything,
        // swimmers keep to the water, class L avoids kind 2.
        const int32 sp = s.speed;
        switch (s.moveClass) {
            case 'W':
                EXPECT_EQ(g->SpeedOn(0), sp);
                EXPECT_EQ(g->SpeedOn(2), sp - 1);
                EXPECT_EQ(g->SpeedOn(15), sp - 2);
                break;
            case 'F':
                EXPECT_EQ(g->SpeedOn(2), sp);
                EXPECT_EQ(g->SpeedOn(15), sp);
                break;
            case 'S':
                EXPECT_EQ(g->SpeedOn(15), sp);
                EXPECT_EQ(g->SpeedOn(0), 0);
                break;
            case 'L':
                EXPECT_EQ(g->SpeedOn(0), sp);
                EXPECT_EQ(g->SpeedOn(2), sp - 1);
                break;
        }
        EXPECT_EQ(g->AttackOn(0), s.attack);
        EXPECT_EQ(g->DefenceOn(0), s.defence);
        delete g;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every name is in the table";
}

TEST(BuiltTypeTable, NoNameBeginsAnotherAndEveryLineFitsAScenarioLine) {
    const auto& types = mkdata::SampleUnitTypes();
    for (const auto& a : types) {
        // One byte of the 80 is kept for the NUL, so a line may have 79 characters at most; the
        // reader would cut a longer one.
        EXPECT_LE(mkdata::UnitLibLine(a).size(), SCENARIO_LINE_BYTES - 1) << a.name;
        for (const auto& b : types) {
            if (a.id == b.id) continue;
            // rfind with position 0 tries the match at the start of the string only, so it returns
            // 0 exactly when b's name begins with a's.
            EXPECT_NE(std::string(b.name).rfind(a.name, 0), 0u) << a.name << " begins " << b.name;
        }
    }
    // The classes and the speeds the rules know are all there.
    std::string classes;
    // Seven places for the speeds 0 to 6. The speed is used below as an index without a check, so
    // a table entry outside that range would write past the vector.
    std::vector<bool> speeds(7, false);
    for (const auto& t : types) {
        if (classes.find(t.moveClass) == std::string::npos) classes += t.moveClass;
        speeds[size_t(t.speed)] = true;
    }
    // The letters were collected in the order the table first uses them, so they are sorted to
    // make the comparison independent of the order of the types.
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, "FLSW");
    EXPECT_EQ(speeds, std::vector<bool>(7, true));
}

}  // namespace
