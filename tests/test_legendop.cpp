// The legend opponent's window over a legend-campaign battle: the opponent
// it rolls for a stage (from the local generator only), what it keeps in the
// game globals and the side colours, a whole campaign of opponents, the
// replay of a stage, the last stage, the pages and their placeholders, and
// the draws that end when a category has run out of faces or names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MAKECHAR.HPP"
#include "LEGENDOP.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "WINLOSE.HPP"
#include "battle_fixture.hpp"
#include "squib_fixture.hpp"

using namespace vrhtest;

namespace {

BattleOptions Legend(bool keep = false) {
    BattleOptions o;
    o.scenario = 9132;  // a legend stage (a number ending in 2)
    o.computerPlays = false;
    o.keepStartWindows = keep;
    return o;
}

std::string Squib(int32 table, int32 entry) {
    SquibRes s;
    const char* t = s.GetSquib(table, uint32(entry), true);
    return t ? t : "";
}

// How many draws the local generator made since it stood at `before`.
int LocalDraws(TRandom before) {
    for (int n = 0; n < 100000; ++n) {
        if (before.GetSeed() == gGlobals.localRandom.GetSeed()) return n;
        before.Next(2);
    }
    return -1;
}

// The redraws since `before` ran to their limit, or ended short of it.
void ExpectDraws(const TRandom& before, bool bounded) {
    const int draws = LocalDraws(before);
    if (bounded)
        EXPECT_EQ(draws, LEGEND_REDRAW_TRIES);
    else
        EXPECT_LT(draws, LEGEND_REDRAW_TRIES);
}

int32 NameGroup(int32 category) { return category == 1 ? 1420 : category == 2 ? 1430 : 1440; }

// Opens the window for the stage as the battle's set-up does (no fade).
LegendOpponent* Open(World& w) {
    LegendOpponent* l = new LegendOpponent;
    l->Setup(w.Record().palette, false);
    return FrontPopup<LegendOpponent>();
}

// The rules every rolled opponent keeps (level: its stage).
void ExpectRules(const LegendOpponent& l, int32 level, int32 previousColour) {
    const CharacterRecord& o = gGlobals.opponentChar;
    const CharacterRecord& me = gGlobals.playerChar;
    int32 stages[16];
    GetLegendStages(stages, gGlobals.legendRow);
    const int32 region = stages[level], tier = LegendOpponent::Tier(level);
    EXPECT_EQ(l.Region(), region);
    EXPECT_EQ(l.TextEntry() / 10, 10 * region + tier) << "the first page of the region and tier";
    EXPECT_EQ(o.category, LegendOpponent::Category(region, tier));
    const int32 head = (o.head - 2850) / 2, body = (o.body - 3000) / 2;
    EXPECT_TRUE(LegendOpponent::HeadAllowed(head, o.category)) << head;
    EXPECT_TRUE(LegendOpponent::BodyAllowed(body, o.category)) << body;
    EXPECT_NE(o.head, me.head);
    EXPECT_NE(o.body, me.body);
    const int32 base = MakeChar::FaceBase(o.category);
    EXPECT_GE(o.face, base);
    EXPECT_LT(o.face, base + 2 * MakeChar::FaceCount(o.category));
    EXPECT_NE(o.face, me.face);
    EXPECT_EQ(gGlobals.usedFaces[level], o.face);
    EXPECT_NE(o.colour / 2, me.colour / 2) << "never the player's ramp";
    EXPECT_NE(o.colour, previousColour) << "never the previous opponent's";
    EXPECT_EQ(CurrentAppState()->sideColours[4], o.colour / 2 + 1) << "the enemy side's colours";
    EXPECT_EQ(std::string(o.name), Squib(NameGroup(o.category), l.NameEntry()));
    EXPECT_STRNE(o.name, me.name);
    EXPECT_EQ(gGlobals.usedNameEntries[level], l.NameEntry());
    EXPECT_EQ(gGlobals.usedNameGroups[level], o.category);
}

void ForgetCampaign() {
    std::memset(gGlobals.usedFaces, 0, sizeof gGlobals.usedFaces);
    std::memset(gGlobals.usedNameEntries, 0, sizeof gGlobals.usedNameEntries);
    std::memset(gGlobals.usedNameGroups, 0, sizeof gGlobals.usedNameGroups);
    gGlobals.opponentChar.Clear();
}

}  // namespace

// The battle's set-up puts the window in front of the objectives; the stage
// decides the category and the first page, the local generator the rest:
// the same seed rolls the same opponent, and the synchronised generator is
// never drawn.
TEST(LegendOpponent, TheOpponentOfAStageForATableOfStagesAndSeeds) {
    BattleFixture b(Legend(true));
    World& w = b.world();
    ASSERT_NE(FrontPopup<LegendOpponent>(), nullptr) << "in front";
    FrontPopup<LegendOpponent>()->Cleanup();
    ASSERT_NE(FrontPopup<WinLose>(), nullptr) << "the objectives behind it";
    FrontPopup<WinLose>()->Cleanup();
    struct Case {
        int32 row, level;
        uint32 seed;
        // What the seed rolls.
        int32 category, head, face, body, colour, name;
    } cases[] = {
        {0, 0, 7, 1, 2858, 2914, 3014, 4, 11},
        {5, 4, 99, 1, 2852, 2910, 3018, 6, 12},
        {21, 7, 12345, 4, 2870, 2970, 3012, 6, 9},
        {40, 12, 31337, 2, 2864, 2954, 3010, 4, 9},
        {59, 14, 2024, 4, 2850, 2992, 3002, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " level " << c.level << " seed " << c.seed);
        ForgetCampaign();
        gGlobals.legendRow = c.row;
        gGlobals.level = c.level;
        const uint32 calls = gGlobals.randGenCalls, sync = gGlobals.syncRandom.GetSeed();
        CharacterRecord first;
        for (int pass = 0; pass < 2; ++pass) {
            SeedRandom(c.seed);
            gGlobals.opponentChar.colour = 0;
            LegendOpponent* l = Open(w);
            ASSERT_NE(l, nullptr);
            ExpectRules(*l, c.level, 0);
            EXPECT_TRUE(w.Paused()) << "the battle waits beneath";
            const CharacterRecord& o = gGlobals.opponentChar;
            if (pass == 0) {
                first = o;
                EXPECT_EQ(o.category, c.category);
                EXPECT_EQ(o.head, c.head);
                EXPECT_EQ(o.face, c.face);
                EXPECT_EQ(o.body, c.body);
                EXPECT_EQ(o.colour, c.colour);
                EXPECT_EQ(l->NameEntry(), c.name);
            } else {
                EXPECT_EQ(std::memcmp(&first, &o, sizeof o), 0) << "the same seed, the same opponent";
            }
            l->Cleanup();
            EXPECT_FALSE(w.Paused());
        }
        EXPECT_EQ(gGlobals.randGenCalls, calls) << "no synchronised draw";
        EXPECT_EQ(gGlobals.syncRandom.GetSeed(), sync);
    }
}

// A whole campaign, stage after stage, for every row of the stage table: no
// face returns while the category has one left, no name returns, and no two
// opponents in a row share a colour ramp.
TEST(LegendOpponent, ACampaignOfOpponentsForEveryRow) {
    BattleFixture b(Legend());
    World& w = b.world();
    for (int32 row = 0; row < LEGEND_ROWS; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        ForgetCampaign();
        gGlobals.legendRow = row;
        SeedRandom(uint32(1000 + row));
        std::set<int32> faces;
        for (int32 level = 0; level < 15; ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level);
            gGlobals.level = level;
            const int32 previous = gGlobals.opponentChar.colour;
            LegendOpponent* l = Open(w);
            ASSERT_NE(l, nullptr);
            ExpectRules(*l, level, previous);
            const CharacterRecord& o = gGlobals.opponentChar;
            // Faces of the category left before this stage.
            const int32 base = MakeChar::FaceBase(o.category), count = MakeChar::FaceCount(o.category);
            int32 free = 0;
            for (int32 f = 0; f < count; ++f)
                if (!faces.count(base + 2 * f) && base + 2 * f != gGlobals.playerChar.face) ++free;
            if (free > 0) {
                EXPECT_FALSE(faces.count(o.face)) << "a face of an earlier stage";
            }
            faces.insert(o.face);
            for (int32 i = 0; i < level; ++i)
                EXPECT_FALSE(gGlobals.usedNameGroups[i] == o.category &&
                             gGlobals.usedNameEntries[i] == l->NameEntry())
                    << "the name of stage " << i;
            l->Cleanup();
        }
    }
}

// A replayed stage keeps its opponent and clears the flag; the last stage
// has no opponent; the pages run from the first (as stored) through the
// later ones (the opponent named in them) until one is missing; Esc and Q
// close the window at once.
TEST(LegendOpponent, ReplayTheLastStageAndThePages) {
    BattleFixture b(Legend());
    World& w = b.world();
    ForgetCampaign();
    gGlobals.legendRow = 22;  // region 5 first
    gGlobals.level = 10;      // tier 3: three pages
    LegendOpponent* l = Open(w);
    ASSERT_NE(l, nullptr);
    const CharacterRecord rolled = gGlobals.opponentChar;
    const int32 entry = l->TextEntry();
    EXPECT_EQ(std::string(l->PageText()), Squib(9210, entry)) << "the first page as it stands";
    std::vector<std::string> pages;
    while (FrontPopup<LegendOpponent>() == l) {
        pages.push_back(l->PageText());
        PressKey(b, SDL_SCANCODE_C);  // presses Done
    }
    ASSERT_EQ(pages.size(), 3u);
    for (size_t k = 1; k < pages.size(); ++k) {
        SCOPED_TRACE(k);
        std::string want = Squib(9210, entry + int32(k));
        ASSERT_NE(want.find("(name)"), std::string::npos);
        for (size_t at; (at = want.find("(name)")) != std::string::npos;) want.replace(at, 6, rolled.name);
        EXPECT_EQ(pages[k], want);
    }
    EXPECT_TRUE(Squib(9210, entry + 3).empty()) << "the pages end where an entry is missing";
    EXPECT_FALSE(w.Paused()) << "the battle goes on after the last page";

    // The stage played again.
    gGlobals.sameSeeds = 1;
    SeedRandom(4242);
    gGlobals.opponentChar.colour = rolled.colour;
    l = Open(w);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(gGlobals.sameSeeds, 0);
    EXPECT_EQ(std::memcmp(&rolled, &gGlobals.opponentChar, sizeof rolled), 0) << "the same opponent";
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(FrontPopup<LegendOpponent>(), nullptr);
    l = Open(w);
    ASSERT_NE(l, nullptr);
    PressKey(b, SDL_SCANCODE_Q);
    EXPECT_EQ(FrontPopup<LegendOpponent>(), nullptr);

    // The last stage.
    gGlobals.level = 15;
    EXPECT_EQ(Open(w), nullptr);
    EXPECT_FALSE(w.Paused());
}

// A category out of faces: the redraw gives up after its tries and takes the
// first free one; with none free, one that is not the player's. Data with
// enough is drawn as without the limit.
TEST(LegendOpponent, DrawsEndWhenACategoryRunsOutOfFaces) {
    BattleFixture b(Legend());
    ForgetCampaign();
    gGlobals.level = 10;
    CharacterRecord& o = gGlobals.opponentChar;
    o.category = 2;  // women: 8 faces, 16 names
    const int32 base = MakeChar::FaceBase(2);
    gGlobals.playerChar.face = base + 2 * 1;
    LegendOpponent* l = new LegendOpponent;
    struct FaceCase {
        const char* name;
        std::set<int32> used;  // face indexes of the earlier stages
        int32 want;            // -1: any free one, by the draws
        bool bounded;          // the draws ran to their limit
    } faces[] = {
        {"plenty left", {0, 3}, -1, false},
        {"one left, found by the draws", {0, 2, 3, 4, 5, 6}, 7, false},
        {"none left", {0, 2, 3, 4, 5, 6, 7}, 0, true},
    };
    for (const FaceCase& c : faces) {
        SCOPED_TRACE(c.name);
        std::memset(gGlobals.usedFaces, 0, sizeof gGlobals.usedFaces);
        int32 i = 0;
        for (int32 f : c.used) gGlobals.usedFaces[i++] = base + 2 * f;
        SeedRandom(77);
        const TRandom before = gGlobals.localRandom;
        l->PickFace();
        const int32 face = (o.face - base) / 2;
        if (c.want >= 0) {
            EXPECT_EQ(face, c.want);
        } else {
            EXPECT_FALSE(c.used.count(face));
        }
        EXPECT_NE(o.face, gGlobals.playerChar.face);
        ExpectDraws(before, c.bounded);
    }

    delete l;
}

// The later pages name the opponent in at most 249 characters.
TEST(LegendOpponent, ANamedPageIsCutAt249Characters) {
    BattleFixture b(Legend());
    LegendOpponent* l = new LegendOpponent;
    char page[LEGEND_PAGE_BYTES + 8];
    // Tier 3's third page of region 0 names the opponent three times.
    const int32 entry = 33;
    const std::string stored = Squib(9210, entry);
    ASSERT_GE(std::count(stored.begin(), stored.end(), '('), 3);
    struct Case {
        std::string name;
        bool cut;
    } cases[] = {{"Vek", false}, {std::string(39, 'W'), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGlobals.opponentChar.SetName(c.name.c_str());
        std::memset(page, '#', sizeof page);
        ASSERT_TRUE(l->SubstituteName(page, 9210, entry));
        std::string want = stored;
        for (size_t at; (at = want.find("(name)")) != std::string::npos;) want.replace(at, 6, c.name);
        EXPECT_EQ(want.size() > 249, c.cut);
        EXPECT_EQ(std::string(page), want.substr(0, 249));
        EXPECT_EQ(page[LEGEND_PAGE_BYTES], '#') << "nothing written past the page";
    }
    EXPECT_FALSE(l->SubstituteName(page, 9210, 34)) << "a missing page";
    delete l;
}

// The same for names, on a list of three women's names, one of them the
// player's: the earlier stages' names of the category (not of another) do
// not return while one is free; with none free a name that is not the
// player's is taken again.
TEST(LegendOpponent, DrawsEndWhenACategoryRunsOutOfNames) {
    gGlobals = GameGlobals();
    GameTexts texts({{1430, {{1, "3"}, {2, "Ann"}, {3, "Bea"}, {4, "Cid"}}}});
    gGlobals.playerChar.SetName("Bea");
    gGlobals.opponentChar.category = 2;
    struct Case {
        const char* name;
        std::vector<std::pair<int32, int32>> earlier;  // (category, entry) of the stages before
        int32 want;                                    // 0: Ann or Cid, by the draws
        bool bounded;
    } cases[] = {
        {"none taken", {}, 0, false},
        {"Ann taken", {{2, 2}}, 4, false},
        {"Ann taken by a man: no matter", {{1, 2}, {1, 4}}, 0, false},
        {"Ann and Cid taken", {{2, 2}, {4, 3}, {2, 4}}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegendOpponent* l = new LegendOpponent;
        std::memset(gGlobals.usedNameEntries, 0, sizeof gGlobals.usedNameEntries);
        std::memset(gGlobals.usedNameGroups, 0, sizeof gGlobals.usedNameGroups);
        int32 level = 0;
        for (const auto& [category, entry] : c.earlier) {
            gGlobals.usedNameGroups[level] = category;
            gGlobals.usedNameEntries[level++] = entry;
        }
        gGlobals.level = level;
        SeedRandom(31);
        const TRandom before = gGlobals.localRandom;
        EXPECT_EQ(l->PickName(), 1430);
        if (c.want)
            EXPECT_EQ(l->NameEntry(), c.want);
        else
            EXPECT_TRUE(l->NameEntry() == 2 || l->NameEntry() == 4) << l->NameEntry();
        EXPECT_EQ(gGlobals.usedNameEntries[level], l->NameEntry());
        EXPECT_EQ(gGlobals.usedNameGroups[level], 2);
        ExpectDraws(before, c.bounded);
        delete l;
    }
    gGlobals = GameGlobals();
}

// A battle saved with the window open comes back with it, on the same page.
TEST(LegendOpponent, ASavedBattleKeepsItsOpenWindow) {
    BattleFixture b(Legend(true));
    ASSERT_NE(FrontPopup<LegendOpponent>(), nullptr);
    PressKey(b, SDL_SCANCODE_C);
    LegendOpponent* l = FrontPopup<LegendOpponent>();
    ASSERT_NE(l, nullptr);
    const std::string page = l->PageText();
    const int32 entry = l->TextEntry();
    ASSERT_TRUE(b.Save(5));
    l->Cleanup();
    b.Restore(5);
    l = FrontPopup<LegendOpponent>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->TextEntry(), entry);
    EXPECT_EQ(std::string(l->PageText()), page);
    // (A restore lets the battle run again; the window in front holds it.)
    EXPECT_EQ(l->ModalMode(), CONTEXT_MODAL);
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(FrontPopup<LegendOpponent>(), nullptr);
    EXPECT_NE(FrontPopup<WinLose>(), nullptr) << "the objectives were open behind it";
    EXPECT_FALSE(b.world().Paused());
}
