// Story lines, legend stages, cinematics, texts, experience levels,
// alignment tallies, the progress files and the tokenizer, as tables of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "squib_fixture.hpp"

namespace {

// gGlobals is one object shared by the whole test program, so the fixture puts default values in
// it both before and after a test. Without that, a storyPath, level or tally set by one case would
// change the results of the next.
class Story : public testing::Test {
protected:
    void SetUp() override { gGlobals = GameGlobals(); }
    void TearDown() override { gGlobals = GameGlobals(); }
};

// Names that belong to no story line give 0 for both functions. Level 0 is also the first level of
// a real line, so it is the line, not the level, that tells whether a name was known.
TEST_F(Story, ScenarioNamesGiveLineAndLevel) {
    struct Case {
        const char* name;
        int32 line, level;
    };
    const Case cases[] = {
        {"9110", 1, 0}, {"9130", 1, 1}, {"9150", 1, 2}, {"9155", 1, 0}, {"9135", 1, 1},
        {"9115", 1, 2}, {"9170", 2, 0}, {"9215", 2, 0}, {"9250", 3, 1}, {"9275", 3, 0},
        {"9310", 4, 1}, {"9335", 4, 0}, {"9350", 5, 0}, {"9395", 5, 0}, {"9390", 5, 2},
        {"9112", 6, 0}, {"9392", 6, 0}, {"9410", 6, 0}, {"9160", 0, 0}, {"9220", 0, 0},
        {"9336", 0, 0}, {"100", 0, 0},  {"", 0, 0},     {"abc", 0, 0},  {"9340", 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoryLineOf(c.name), c.line) << c.name;
        EXPECT_EQ(LevelOf(c.name), c.level) << c.name;
    }
}

// This is the reverse of StoryLineOf and LevelOf: mode, level and path give the name. A mode or
// level outside the table yields the string "0", not an empty buffer or an error, so callers can
// compare the result with that.
TEST_F(Story, MakeScenarioNameForEachModeLevelAndPath) {
    struct Case {
        int32 mode, level, path;
        const char* want;
    };
    const Case cases[] = {
        {1, 0, 1, "9110"}, {1, 1, 1, "9130"}, {1, 2, 1, "9150"}, {1, 0, 2, "9155"},
        {1, 1, 2, "9135"}, {1, 2, 2, "9115"}, {5, 2, 1, "9390"}, {5, 0, 2, "9395"},
        {3, 1, 1, "9250"}, {1, 3, 1, "0"},    {1, -1, 1, "0"},   {0, 0, 1, "0"},
        {7, 0, 1, "0"},    {-4, 0, 1, "0"},
    };
    // The caller owns the buffer. A name takes four digits and the terminator, so 8 bytes are
    // enough.
    char buf[8];
    for (const Case& c : cases)
        EXPECT_STREQ(MakeScenarioName(buf, c.mode, c.level, c.path), c.want)
            << c.mode << "/" << c.level << "/" << c.path;

    // A path of 0 means storyPath.
    gGlobals.storyPath = 2;
    EXPECT_STREQ(MakeScenarioName(buf, 2, 0, 0), "9215");

    // The legend campaign follows its stage row; row 12 begins with region 3.
    gGlobals.legendRow = 12;
    // Region r has the name 9112 + 20 * r. Row 12 starts with region 12 / 4 = 3, hence 9112 + 60 =
    // 9172; its second stage is region 14, hence 9112 + 280 = 9392.
    EXPECT_STREQ(MakeScenarioName(buf, 6, 0, 0), "9172");
    EXPECT_STREQ(MakeScenarioName(buf, 6, 1, 0), "9392");
    // Level 15 is the last stage, the entry after the fifteen regions. It has a name of its own
    // outside the formula, and level 16 is already past the row.
    EXPECT_STREQ(MakeScenarioName(buf, 6, 15, 0), "9410");
    EXPECT_STREQ(MakeScenarioName(buf, 6, 16, 0), "0");
    // The rows run from 0 to 59, four for each of the fifteen regions, so row 60 is the first one
    // outside the table.
    gGlobals.legendRow = 60;
    EXPECT_STREQ(MakeScenarioName(buf, 6, 0, 0), "0");
}

TEST_F(Story, LegendStageRowsAreOrdersOfAllRegions) {
    for (int32 row = 0; row < LEGEND_ROWS; ++row) {
        int32 stages[16];
        GetLegendStages(stages, row);
        // Fifteen different values whose smallest is 0 and largest is 14 can only be the numbers 0
        // to 14, once each. The size and the two ends therefore prove that no region is missing or
        // repeated, without comparing the order.
        std::set<int32> regions(stages, stages + 15);
        EXPECT_EQ(regions.size(), 15u) << "row " << row;
        EXPECT_EQ(*regions.begin(), 0);
        EXPECT_EQ(*regions.rbegin(), 14);
        EXPECT_EQ(stages[0], row / 4) << "row " << row << " begins with its region";
        // The closing stage stands apart from the shuffled regions and is 15 in each row.
        EXPECT_EQ(stages[15], 15);
    }
    const int32 row59[16] = {14, 13, 1, 8, 7, 0, 2, 12, 9, 6, 10, 11, 4, 5, 3, 15};
    int32 stages[16];
    GetLegendStages(stages, 59);
    EXPECT_TRUE(std::equal(stages, stages + 16, row59));
    // A row past the table fills the sixteen entries with zeros. The array still holds row 59 at
    // this point, so a call that returned without writing would be noticed.
    GetLegendStages(stages, 60);
    for (int32 s : stages) EXPECT_EQ(s, 0);
}

// Levels 0 to 3 are accepted here, one more than MakeScenarioName takes, so a path has a number
// even after its three scenarios. A mode, level or path outside the table gives 0.
TEST_F(Story, CinematicNumbers) {
    struct Case {
        int32 mode, level, path, want;
    };
    const Case cases[] = {
        {1, 0, 1, 3520}, {1, 3, 1, 3540}, {1, 0, 2, 3545}, {1, 3, 2, 3564}, {2, 1, 1, 3594},
        {3, 2, 2, 3674}, {4, 3, 1, 3712}, {5, 0, 2, 3780}, {5, 3, 2, 3800}, {0, 0, 1, 0},
        {6, 0, 1, 0},    {7, 0, 1, 0},    {1, 4, 1, 0},    {1, -1, 1, 0},   {1, 0, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCinematicNumber(c.mode, c.level, c.path), c.want)
            << c.mode << "/" << c.level << "/" << c.path;
    // Path 0 is a story line's first cinematic, whatever path the last game
    // took (the main menu asks for it so after a game on path 2).
    for (int32 storyPath : {0, 1, 2}) {
        // Here path 0 has a meaning of its own, unlike in MakeScenarioName, where it stands for
        // storyPath. Running the same calls with three values of storyPath shows that it has no
        // influence.
        gGlobals.storyPath = storyPath;
        EXPECT_EQ(GetCinematicNumber(1, 0, 0), 3502) << storyPath;
        EXPECT_EQ(GetCinematicNumber(2, 0, 0), 3575) << storyPath;
        EXPECT_EQ(GetCinematicNumber(3, 0, 0), 3635) << storyPath;
        EXPECT_EQ(GetCinematicNumber(4, 0, 0), 3687) << storyPath;
        EXPECT_EQ(GetCinematicNumber(5, 0, 0), 3745) << storyPath;
        // Path 0 goes together with level 0; with a later level there is no such cinematic and the
        // answer is 0.
        EXPECT_EQ(GetCinematicNumber(4, 1, 0), 0) << storyPath;
        EXPECT_EQ(GetCinematicNumber(2, 3, 0), 0) << storyPath;
    }
}

TEST_F(Story, TextEntries) {
    int32 group = 0, entry = 0;
    struct LineName {
        int32 n, gameMode, want;
    };
    // The number may be a line, a scenario or 0 for the current game mode, and entry 9 is the
    // fallback. The mode also matters for a legend scenario: 9112 gives entry 6 in mode 6 but 9 in
    // mode 1.
    const LineName names[] = {
        {1, 0, 1},    {6, 0, 6},    {8, 0, 8},    {7, 0, 9},    {9, 0, 9},     {0, 3, 3},
        {0, 0, 9},    {9110, 0, 1}, {9155, 0, 1}, {9160, 0, 9}, {9250, 0, 3},  {9395, 0, 5},
        {9410, 0, 5}, {9112, 6, 6}, {9112, 1, 9}, {-3, 0, 9},
    };
    for (const LineName& c : names) {
        gGlobals.gameMode = c.gameMode;
        GetStoryLineName(&group, &entry, c.n);
        EXPECT_EQ(group, 1020);
        EXPECT_EQ(entry, c.want) << c.n << " in mode " << c.gameMode;
    }

    struct Hero {
        int32 line, path, variant, level, want;
    };
    const Hero heroes[] = {
        {1, 1, 0, 0, 1}, {1, 2, 0, 0, 2},  {3, 2, 0, 0, 6},  {4, 1, 0, 2, 7},
        {4, 1, 1, 2, 13}, {4, 2, 1, 2, 8}, {5, 2, 0, 0, 10},
    };
    for (const Hero& c : heroes) {
        // The level is not an argument of GetHeroNameText, so it has to be in gGlobals before the
        // call.
        gGlobals.level = c.level;
        GetHeroNameText(&group, &entry, c.line, c.path, c.variant);
        EXPECT_EQ(group, 1030);
        EXPECT_EQ(entry, c.want) << c.line << "/" << c.path << "/" << c.variant;
    }

    struct Title {
        int32 line, level, path, want;
    };
    const Title titles[] = {
        {1, 0, 1, 1}, {1, 2, 1, 3}, {1, 0, 2, 3}, {1, 2, 2, 1}, {5, 1, 1, 14},
        {6, 0, 0, 1}, {6, 15, 0, 16},
    };
    for (const Title& c : titles) {
        GetScenarioTitleText(&group, &entry, c.line, c.level, c.path);
        EXPECT_EQ(group, 1040);
        EXPECT_EQ(entry, c.want) << c.line << "/" << c.level << "/" << c.path;
    }
}

// These calls end the process with code 1. EXPECT_EXIT runs them in a child process, so the test
// program itself goes on and gGlobals keeps its values here. The place named in the message
// belongs to the expected text and must stay as it is in the error call.
TEST_F(Story, StoryLineNeverSetIsFatal) {
    int32 group, entry;
    EXPECT_EXIT(GetHeroNameText(&group, &entry, 0, 1, 0), testing::ExitedWithCode(1),
                "StoryLine not set\n\tat line 343, file src/SRC/VRHFUNCS.CPP");
    EXPECT_EXIT(SetStoryLine("9160"), testing::ExitedWithCode(1), "StoryLine not set");
}

TEST_F(Story, PortraitAnimations) {
    struct Case {
        int32 gameMode, path, variant, level, want;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 2800}, {1, 2, 0, 0, 2802}, {2, 1, 1, 0, 2804}, {2, 2, 0, 0, 2806},
        {3, 1, 0, 1, 2813}, {3, 1, 1, 0, 2808}, {3, 1, 1, 1, 2810}, {3, 1, 1, 2, 2812},
        {3, 2, 1, 1, 2814}, {4, 1, 0, 0, 2816}, {4, 2, 0, 0, 2818}, {5, 1, 0, 0, 2820},
        {5, 2, 0, 0, 2822}, {6, 1, 0, 0, 0},    {0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gGlobals.gameMode = c.gameMode;
        gGlobals.level = c.level;
        EXPECT_EQ(GetPortraitAnim(c.path, c.variant), c.want)
            << "line " << c.gameMode << " path " << c.path << " variant " << c.variant;
    }
}

TEST_F(Story, ExperienceLevels) {
    // A threshold belongs to the higher level: 449 points are still level 1 and 450 are level 2.
    // Negative points stay at level 1, and from 25000 up to the largest int32 the answer stays 16.
    const std::pair<int32, int32> cases[] = {
        {-10, 1},    {0, 1},      {449, 1},     {450, 2},     {899, 2},     {900, 3},
        {1500, 4},   {2249, 4},   {3150, 6},    {8250, 10},   {17999, 14},  {18000, 15},
        {24999, 15}, {25000, 16}, {99999, 16},  {1000000, 16}, {INT32_MAX, 16},
    };
    for (const auto& [points, want] : cases) {
        int32 group = 0, entry = 0;
        GetExperienceLevel(&group, &entry, points);
        EXPECT_EQ(group, 1010);
        EXPECT_EQ(entry, want) << points << " points";
    }
}

TEST_F(Story, AlignmentTallies) {
    struct Case {
        int32 value;
        int tally;  // 0..2
        int32 amount;
    };
    // The value selects one of three tallies, 67 to 100, 34 to 66 or 0 to 33, and its place inside
    // that band sets the amount. Both sides of a border are listed: 67 adds 1 to tally 0, while 66
    // adds 2 to tally 1.
    const Case cases[] = {
        {100, 0, 2}, {89, 0, 2}, {88, 0, 1}, {78, 0, 1}, {67, 0, 1}, {66, 1, 2}, {61, 1, 2},
        {60, 1, 3},  {54, 1, 3}, {47, 1, 2}, {40, 1, 1}, {34, 1, 1}, {33, 2, 2}, {23, 2, 2},
        {22, 2, 3},  {12, 2, 3}, {11, 2, 4}, {0, 2, 4},
    };
    for (const Case& c : cases) {
        for (int second = 0; second < 2; ++second) {
            // A fresh state for each round keeps the amounts of earlier values out of the
            // comparison with exact numbers.
            gGlobals = GameGlobals();
            gGlobals.alignTallies[c.tally].atStart = 50;
            if (second)
                TallyAlignment2(c.value);
            else
                TallyAlignment(c.value);
            for (int i = 0; i < ALIGN_TALLIES; ++i) {
                // The second function uses the same bands but writes three places further on.
                // Value 60 adds 3 to tally 1 through TallyAlignment and 3 to tally 4 through
                // TallyAlignment2; the other tallies must stay 0.
                const int32 want = i == c.tally + 3 * second ? c.amount : 0;
                EXPECT_EQ(gGlobals.alignTallies[i].tally, want)
                    << "value " << c.value << (second ? " (second set)" : "") << ", tally " << i;
            }
            EXPECT_EQ(gGlobals.alignTallies[c.tally].atStart, 50) << "the copies stay";
        }
    }
    // Values outside 0 to 100 are fatal on both ends. The two functions share the wording, and the
    // place in the message tells which of them stopped.
    EXPECT_EXIT(TallyAlignment(101), testing::ExitedWithCode(1),
                "Align func. error\n\tat line 784, file src/SRC/VRHFUNCS.CPP");
    EXPECT_EXIT(TallyAlignment(-1), testing::ExitedWithCode(1), "Align func. error");
    EXPECT_EXIT(TallyAlignment2(101), testing::ExitedWithCode(1), "at line 827");
}

TEST_F(Story, AlignmentText) {
    struct Case {
        int32 t[6];
        int32 want;
    };
    // The first three tallies choose an offset of 0, 3 or 6 by the largest of them, the earlier
    // one winning a tie: 5, 6, 6 gives 3. The last three add 1 to 3 by a rule of their own: 3, 3,
    // 2 adds 2, 4, 3, 2 adds 3, and three equal values add 1. So 1, 2, 3 with 4, 3, 2 is 6 + 3 =
    // 9.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, 1},  {{5, 5, 5, 5, 5, 5}, 1},  {{5, 6, 6, 0, 0, 0}, 4},
        {{5, 7, 6, 0, 0, 0}, 4},  {{5, 6, 7, 0, 0, 0}, 7},  {{0, 0, 0, 0, 3, 2}, 2},
        {{0, 0, 0, 3, 3, 2}, 2},  {{0, 0, 0, 4, 3, 2}, 3},  {{1, 2, 3, 4, 3, 2}, 9},
        {{1, 3, 3, 9, 9, 9}, 4},  {{9, 3, 3, 0, 5, 4}, 2},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 6; ++i) gGlobals.alignTallies[i].tally = c.t[i];
        int32 group = 0, entry = 0;
        GetAlignmentText(&group, &entry);
        EXPECT_EQ(group, 1060);
        EXPECT_EQ(entry, c.want) << c.t[0] << " " << c.t[1] << " " << c.t[2] << " / " << c.t[3]
                                 << " " << c.t[4] << " " << c.t[5];
    }
}

// The texts SetStoryLine reads, and an application for the side colours.
class StoryTexts : public Story {
protected:
    // The names carry their entry number, so a test that reads "Hero 9" also knows which entry was
    // looked up.
    static std::map<uint32, std::string> Heroes() {
        std::map<uint32, std::string> m;
        for (uint32 i = 1; i <= 16; ++i) m[i] = "Hero " + std::to_string(i);
        return m;
    }
    // The base SetUp has to run first: it replaces gGlobals as a whole and would wipe out an
    // appGrip set before it.
    void SetUp() override {
        Story::SetUp();
        app_ = new VRH_Application;
        gGlobals.appGrip = app_->OwnGrip();
    }
    // The application goes first, and the reset that follows also drops the grip to it, so the
    // next test does not find one that leads to a deleted object.
    void TearDown() override {
        delete app_;
        Story::TearDown();
    }
    // Hero names are in group 1030. Groups 1420 and 1430 each hold the single name that the legend
    // and link tests expect for characters A and B.
    vrhtest::GameTexts texts_{{{1030, Heroes()}, {1420, {{9, "Arvid"}}}, {1430, {{2, "Brand"}}}}};
    VRH_Application* app_ = nullptr;
};

TEST_F(StoryTexts, SetStoryLineForStoryScenarios) {
    struct Case {
        const char* name;
        int32 line, path, level;
        const char* hero;
        uint8 side2, side4;
    };
    // The side colours follow the path: on path 1 side 2 has colour 2 and side 4 has colour 1, and
    // on path 2 they are swapped.
    const Case cases[] = {
        {"9135", 1, 2, 1, "Hero 2", 1, 2},  {"9370", 5, 1, 1, "Hero 9", 2, 1},
        {"9110", 1, 1, 0, "Hero 1", 2, 1},  {"9295", 4, 2, 2, "Hero 8", 1, 2},
    };
    for (const Case& c : cases) {
        // 9 is a value that none of the cases expects, so a colour left unwritten cannot pass for
        // a right one.
        app_->state.sideColours[2] = app_->state.sideColours[4] = 9;
        SetStoryLine(c.name);
        EXPECT_EQ(gGlobals.gameMode, c.line) << c.name;
        EXPECT_EQ(gGlobals.storyPath, c.path) << c.name;
        EXPECT_EQ(gGlobals.level, c.level) << c.name;
        EXPECT_STREQ(gGlobals.playerChar.name, c.hero) << c.name;
        EXPECT_EQ(app_->state.sideColours[2], c.side2) << c.name;
        EXPECT_EQ(app_->state.sideColours[4], c.side4) << c.name;
    }
}

TEST_F(StoryTexts, SetStoryLineForTheLegendCampaign) {
    // The row is drawn at random from the four that begin with the named region, here 3 * 4 = 12
    // to 15. Forty seeds give the draw many chances to leave that range.
    for (int run = 0; run < 40; ++run) {
        // The old level is set to 3 so that the 0 expected below must come from SetStoryLine.
        gGlobals.level = 3;
        SeedRandom(uint32(1000 + run));
        SetStoryLine("9172");
        EXPECT_EQ(gGlobals.gameMode, 6);
        EXPECT_EQ(gGlobals.storyPath, 0);
        EXPECT_EQ(gGlobals.level, 0);
        EXPECT_EQ(gGlobals.legendRegion, 3);
        EXPECT_GE(gGlobals.legendRow, 12);
        EXPECT_LE(gGlobals.legendRow, 15);
        EXPECT_EQ(gGlobals.randGenCalls, 0u) << "the row is a local choice";
    }
    const CharacterRecord& a = gGlobals.playerChar;
    EXPECT_EQ(a.id, 100);
    EXPECT_EQ(a.body, 3000);
    EXPECT_EQ(a.face, 2912);
    EXPECT_EQ(a.head, 2868);
    EXPECT_EQ(a.colour, 2);
    EXPECT_EQ(a.category, 1);
    EXPECT_STREQ(a.name, "Arvid");
    EXPECT_EQ(app_->state.sideColours[2], 2) << "colour 2 / 2 + 1";

    // The name of the last stage carries no region. It sets level 15 and goes back to region 0 and
    // row 0, without a random draw among the first four rows.
    SetStoryLine("9410");
    EXPECT_EQ(gGlobals.level, 15);
    EXPECT_EQ(gGlobals.legendRegion, 0);
    EXPECT_EQ(gGlobals.legendRow, 0);

    // A legend number beyond the last region keeps the row inside the table.
    SetStoryLine("9992");
    // 9992 would be region (9992 - 9112) / 20 = 44. It is held at 14, and the rows of region 14
    // are 56 to 59.
    EXPECT_EQ(gGlobals.legendRegion, 14);
    EXPECT_GE(gGlobals.legendRow, 56);
    EXPECT_LE(gGlobals.legendRow, 59);

    // Played from side 4, that side takes the character's colours.
    app_->state.localSideFlag = 4;
    app_->state.sideColours[4] = 0;
    SetStoryLine("9112");
    EXPECT_EQ(app_->state.sideColours[4], 2);
}

TEST_F(StoryTexts, SetStoryLineInALinkGame) {
    gGlobals.gameMode = GM_LINK;
    gGlobals.storyPath = 2;
    SetStoryLine("9250");
    EXPECT_EQ(gGlobals.gameMode, GM_LINK);
    EXPECT_EQ(gGlobals.storyPath, 0);
    // Node 0: the player is character B, the opponent character A.
    EXPECT_EQ(gGlobals.playerChar.id, 100);
    EXPECT_EQ(gGlobals.playerChar.body, 3016);
    EXPECT_EQ(gGlobals.playerChar.category, 2);
    EXPECT_STREQ(gGlobals.playerChar.name, "Brand");
    // The ids 100 and 101 belong to the roles of player and opponent, not to the characters: the
    // legend campaign gives character A the id 100, and here the same character has 101.
    EXPECT_EQ(gGlobals.opponentChar.id, 101);
    EXPECT_EQ(gGlobals.opponentChar.face, 2912);
    EXPECT_EQ(gGlobals.opponentChar.category, 1);
    EXPECT_STREQ(gGlobals.opponentChar.name, "Arvid");
    EXPECT_EQ(app_->state.sideColours[2], 1) << "character B's colour 0 / 2 + 1";

    // The scenario title of a link game comes from the scenario's number.
    std::memcpy(app_->state.scenarioName, "9250", 5);
    int32 group = 0, entry = 0;
    GetScenarioTitleText(&group, &entry, 0, 0, 0);
    EXPECT_EQ(group, 1040);
    EXPECT_EQ(entry, 8);
}

// A field added to GameGlobals has to be placed on one side here: either a new game clears it, or
// it survives and must be set in both structures.
TEST_F(Story, ResetCampaignGivesNewGameValues) {
    GameGlobals& g = gGlobals;
    g.gameMode = 6;
    g.legendRegion = 4;
    g.level = 7;
    g.legendRow = 17;
    g.storyPath = 2;
    g.scenarioCounter = 9;
    g.sameSeeds = 1;
    g.lastBattleWon = g.linkDown = 1;
    // For the arrays an entry far from the start is set, so a reset that clears just the first
    // elements is noticed.
    g.stageScores[15] = 5;
    g.expAtPrevStart = g.expAtStart = 3;
    g.sideExperience[4] = 8;
    g.assessTotalA = g.assessTotalB = 2;
    g.alignTallies[5] = {3, 4};
    g.researched[38] = g.researchedAtPrevStart[0] = g.researchedAtStart[5] = 1;
    g.tutorialState[8] = 1;
    g.playerChar = {7, 1, 2, 3, 4, 1, {'x'}};
    g.opponentChar = {8, 1, 2, 3, 4, 3, {'y'}};
    // Fields the new game leaves alone.
    g.cinematicNumber = 3600;
    g.aiUnitMultiplier = 3;
    g.randGenCalls = 11;
    g.usedFaces[2] = 5;

    ResetCampaign();

    // The expected state starts from the defaults and takes over the surviving fields, which keeps
    // the test independent of what the defaults are.
    GameGlobals want;
    want.cinematicNumber = 3600;
    want.aiUnitMultiplier = 3;
    want.randGenCalls = 11;
    want.usedFaces[2] = 5;
    // The opponent's record is cleared except for its category, which keeps the 3 given above. The
    // player's category is not kept.
    want.opponentChar.category = 3;
    // Both structures are compared in their written form, so the comparison covers what
    // WriteGameGlobals writes and ignores padding between members.
    ByteWriter a, b;
    WriteGameGlobals(g, a);
    WriteGameGlobals(want, b);
    EXPECT_EQ(a.data(), b.data());
}

// ---------------------------------------------------------------------------
// The progress files.

class ProgressFiles : public Story {
protected:
    // The order of these two members matters: cwd_ is built from dir_ and is destroyed before it,
    // so the guard is gone by the time the directory is.
    vrhtest::ScratchDir dir_;
    vrhtest::CwdGuard cwd_{dir_.path()};
    std::filesystem::path File(const char* name) const { return dir_.path() / name; }
};

// Builds the four bytes of a number as the files hold them, lowest byte first: 5 becomes 05 00 00
// 00. The cast to uint32 makes the shift well defined for negative values too.
std::string Int(int32 v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char(uint32(v) >> (8 * i));
    return s;
}

TEST_F(ProgressFiles, CharacterIds) {
    EXPECT_EQ(NextCharId(), 1) << "a missing file is created";
    EXPECT_EQ(vrhtest::ReadWholeFile(File("charId.dat")), Int(1));
    EXPECT_EQ(NextCharId(), 2);
    EXPECT_EQ(NextCharId(), 3);
    EXPECT_EQ(vrhtest::ReadWholeFile(File("charId.dat")), Int(3));

    struct Case {
        const char* what;
        std::string content;
        int32 want;
    };
    // The file holds the last id given out, so 41 leads to 42. Content that gives no usable
    // number, such as two bytes or a negative value, starts again at 1, and so does the largest
    // int32, which has no successor.
    const Case cases[] = {
        {"a large id", Int(0x7FFFFFFE), 0x7FFFFFFF},
        {"extra bytes after the id", Int(41) + "junk", 42},
        {"the largest id (no legend holds 1)", Int(INT32_MAX), 1},
        {"a negative id", Int(-7), 1},
        {"a short file", std::string("\x05\x00", 2), 1},
        {"an empty file", "", 1},
    };
    for (const Case& c : cases) {
        dir_.Write("charId.dat", c.content);
        EXPECT_EQ(NextCharId(), c.want) << c.what;
        auto now = vrhtest::ReadWholeFile(File("charId.dat"));
        ASSERT_TRUE(now.has_value());
        // Just the first four bytes are compared, because this table makes no demand on what
        // happens to extra bytes behind the id.
        EXPECT_EQ(now->substr(0, 4), Int(c.want)) << c.what;
    }
}

// The legends of campaign.dat keep their ids: a counter that is lost,
// damaged or behind the file goes on above every id the file holds (its
// damaged records and the records past its count too), and after the
// largest id the smallest free one is taken.
TEST_F(ProgressFiles, ANewCharacterNeverTakesAnIdOfTheHall) {
    // A header counting two records, and three records of 184 bytes whose
    // ids are all that is set (the others are damaged: no pictures).
    auto hall = [](std::initializer_list<int32> ids) {
        std::string b = Int(2) + std::string(44, '\0');
        for (int32 id : ids) b += Int(id) + std::string(180, '\0');
        return b;
    };
    struct Case {
        const char* what;
        std::string hall;
        std::optional<std::string> charId;  // none: missing
        int32 want;
    };
    // Normally the result is one more than the larger of the counter and the highest id in the
    // hall: counter 9 with ids 1, 2, 4 gives 10, counter 3 gives 5. Once INT32_MAX is reached on
    // either side, the smallest free id is searched: 3 for ids 1, 2, 4.
    const Case cases[] = {
        {"missing", hall({1, 2, 4}), std::nullopt, 5},
        {"empty", hall({1, 2, 4}), "", 5},
        {"short", hall({4, 1}), std::string("\x09\x00", 2), 5},
        {"negative", hall({2, 1}), Int(-7), 3},
        {"the largest id", hall({1, 2, 4}), Int(INT32_MAX), 3},
        {"the largest id held", hall({INT32_MAX, 1, 3}), Int(5), 2},
        {"behind the file", hall({1, 2, 40}), Int(3), 41},
        {"past its count", hall({1, 2, 4}), Int(3), 5},
        {"ahead of the file", hall({1, 2, 4}), Int(9), 10},
        {"a file too short for a record", std::string(50, '\0'), Int(9), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("campaign.dat", c.hall);
        // The case before left a counter file behind. It has to go, or the case of a missing file
        // would not be one.
        std::filesystem::remove(File("charId.dat"));
        if (c.charId) dir_.Write("charId.dat", *c.charId);
        EXPECT_EQ(NextCharId(), c.want);
        EXPECT_EQ(vrhtest::ReadWholeFile(File("charId.dat")), Int(c.want));
        EXPECT_EQ(vrhtest::ReadWholeFile(File("campaign.dat")), c.hall) << "the hall is only read";
    }
}

TEST_F(ProgressFiles, WithoutDiskFilesNothingIsTouched) {
    gGlobals.diskFiles = 0;
    // With disk files off there is no counter in memory either, so each call gives 1 again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(NextCharId(), 1);
    // The file is written by the test itself, with five flags set, to show that a 0 from
    // ReadDoneFlags means it was not read.
    dir_.Write("done.dat", Int(0x1F));
    EXPECT_EQ(ReadDoneFlags(), 0);
    MarkDone(2);
    EXPECT_FALSE(std::filesystem::exists(File("charId.dat")));
    EXPECT_EQ(vrhtest::ReadWholeFile(File("done.dat")), Int(0x1F));
}

TEST_F(ProgressFiles, DoneFlags) {
    EXPECT_EQ(ReadDoneFlags(), 0) << "missing";
    MarkDone(3);
    EXPECT_EQ(ReadDoneFlags(), 4);
    MarkDone(1);
    MarkDone(3);
    EXPECT_EQ(ReadDoneFlags(), 5);
    EXPECT_EQ(vrhtest::ReadWholeFile(File("done.dat")), Int(5));
    MarkDone(0);
    MarkDone(33);
    MarkDone(-1);
    EXPECT_EQ(ReadDoneFlags(), 5) << "lines outside 1-32 change nothing";
    MarkDone(32);
    EXPECT_EQ(uint32(ReadDoneFlags()), 0x80000005u);

    dir_.Write("done.dat", "\x01");
    EXPECT_EQ(ReadDoneFlags(), 0) << "a short file reads as missing";
    dir_.Write("DONE.DAT", Int(2));
    std::filesystem::remove(File("done.dat"));
    EXPECT_EQ(ReadDoneFlags(), 2) << "DOS names have no letter case";
}

TEST_F(ProgressFiles, ACharIdFileThatCannotBeWrittenCostsTheCounterNotTheGame) {
    // A directory in the file's place: neither read nor written; the id is
    // handed out all the same and nothing is left behind.
    std::filesystem::create_directory(File("charId.dat"));
    // Nothing could be stored, so the second call starts from the same point and hands out 1
    // again. Ids can repeat in this state.
    EXPECT_EQ(NextCharId(), 1);
    EXPECT_EQ(NextCharId(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(File("charId.dat")));
    EXPECT_FALSE(std::filesystem::exists(File("charId.dat.tmp")));
    std::filesystem::remove(File("charId.dat"));
    // A file that can be read but not replaced (a full disk): the id goes on
    // from it, and the file stays as it was.
    dir_.Write("charId.dat", Int(6));
    OsSetReplaceWriteLimitForTest(2);
    EXPECT_EQ(NextCharId(), 7);
    // The limit is a global switch that outlasts the call, so it is lifted before anything else
    // writes a file.
    OsSetReplaceWriteLimitForTest(-1);
    EXPECT_EQ(vrhtest::ReadWholeFile(File("charId.dat")), Int(6));
    EXPECT_FALSE(std::filesystem::exists(File("charId.dat.tmp")));
}

// done.dat is written whole: a write that fails keeps the old file and
// leaves nothing behind; that and a file in its place that cannot be read
// are logged, and the game goes on.
TEST_F(ProgressFiles, DoneDatIsWrittenWholeAndAFailureIsLogged) {
    // Returns what MarkDone wrote to stderr. An empty string means that it had nothing to report.
    auto marked = [](int32 line) {
        testing::internal::CaptureStderr();
        MarkDone(line);
        return testing::internal::GetCapturedStderr();
    };
    dir_.Write("done.dat", Int(4) + "tail");
    EXPECT_EQ(marked(1), "");
    EXPECT_EQ(vrhtest::ReadWholeFile(File("done.dat")), Int(5)) << "the word alone";
    EXPECT_FALSE(std::filesystem::exists(File("done.dat.tmp")));

    OsSetReplaceWriteLimitForTest(2);  // the disk fills up
    std::string log = marked(2);
    OsSetReplaceWriteLimitForTest(-1);
    EXPECT_NE(log.find("done.dat cannot be written; story line 2"), std::string::npos) << log;
    EXPECT_EQ(vrhtest::ReadWholeFile(File("done.dat")), Int(5));
    EXPECT_FALSE(std::filesystem::exists(File("done.dat.tmp")));

    // The file has to be removed first, since a directory cannot be created under a name that is
    // taken.
    std::filesystem::remove(File("done.dat"));
    std::filesystem::create_directory(File("done.dat"));
    log = marked(3);
    EXPECT_NE(log.find("done.dat cannot be read; story line 3"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_directory(File("done.dat")));
}

// ---------------------------------------------------------------------------
// The tokenizer.

TEST_F(Story, Tokens) {
    // The tokenizer keeps its place between calls: FirstToken starts a text and NextToken goes on
    // in it. Blanks, tabs and line ends separate tokens, and an underscore inside a token becomes
    // a space, so names of several words fit in one token.
    char line[] = "  #UNIT\tKnight_of_Ash 12\r\n";
    EXPECT_STREQ(FirstToken(line), "#UNIT");
    EXPECT_STREQ(NextToken(), "Knight of Ash");
    EXPECT_STREQ(NextToken(), "12");
    EXPECT_EQ(NextToken(), nullptr);
    // Asking again after the end keeps giving null, so a caller may read more fields than a line
    // has.
    EXPECT_EQ(NextToken(), nullptr);

    char blank[] = " \t\r\n";
    EXPECT_EQ(FirstToken(blank), nullptr);
    EXPECT_EQ(NextToken(), nullptr);
    EXPECT_EQ(FirstToken(nullptr), nullptr);

    // A token longer than the 63 characters a buffer holds is cut.
    std::string longWord(100, 'w');
    std::string text = longWord + " " + longWord;
    std::vector<char> buf(text.begin(), text.end());
    // The vector gets a terminating zero because FirstToken takes a C string.
    buf.push_back(0);
    EXPECT_EQ(std::string(FirstToken(buf.data())), std::string(63, 'w'));
    // The 37 characters cut from the first word are skipped. If they were kept as the next token,
    // this result would be 37 long instead of 63.
    EXPECT_EQ(std::string(NextToken()), std::string(63, 'w'));

    // The two buffers are distinct: the first token stays while the next ones come.
    char two[] = "a_b c_d";
    // The pointers are compared after the second call, since it is that call which could overwrite
    // the first token.
    char* first = FirstToken(two);
    char* next = NextToken();
    EXPECT_STREQ(first, "a b");
    EXPECT_STREQ(next, "c d");
}

}  // namespace
