// The experience popup over a running battle: the list it shows for the
// side's experience, its research and the scenario's unit library; buying a
// research through the battle's action pool (and what the panel's transform
// choices make of it); the refusal pointer; the highlight that follows the
// pointer; the pause and the tint.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "SPENDEXP.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "battle_fixture.hpp"
#include "mkdata_scenario.hpp"
#include "mkdata_units.hpp"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr int32 kRowsY = 116, kRowHeight = 12;
constexpr uint8 kEleven[] = {8, 22, 7, 10, 14, 12, 9, 20, 31, 18, 30};

BattleOptions Still(int32 scenario = kOpenField) {
    BattleOptions o;
    o.scenario = scenario;
    o.computerPlays = false;
    return o;
}

// The battle's unit library read again with the lines of the types left out
// too short to be read: those ids have no record.
void LibraryWithout(BattleFixture& b, const std::set<int32>& missing) {
    mkdata::ScenarioText text;
    std::vector<std::string> lines = mkdata::UnitLibLines();
    for (int32 t : missing) lines[size_t(t) + 1] = "# LOST 2 W 10";
    for (const std::string& l : lines) text.Line(l);
    const std::vector<uint8> bytes = text.Bytes();
    const TerrainView terrain = b.map().Terrain();
    std::vector<TerrainModifier> kinds;
    for (int32 k = 0; k < int32(terrain.Kinds()); ++k)
        kinds.push_back(TerrainModifier{terrain.KindValue(k, TK_MOVE), terrain.KindValue(k, TK_ATTACK),
                                        terrain.KindValue(k, TK_DEFENCE)});
    b.world().Units().LoadFrom(bytes.data(), bytes.size(), kinds.data(), int32(kinds.size()));
}

VRH_Button* Button(grip g) { return AFindObject<VRH_Button>(g); }

// The popup as the panel's experience button opens it.
SpendExperience* OpenPopup(BattleFixture& b) {
    VRH_Button* research = Button(b.world().Record().researchButton);
    EXPECT_NE(research, nullptr);
    if (!research) return nullptr;
    const Rectangle& r = research->Scrim().screenRect;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    return FrontPopup<SpendExperience>();
}

// A press (only) on row r of the list, taken.
void PressRow(BattleFixture& b, int32 r) {
    b.MouseTo(60, kRowsY + kRowHeight * r + 5);
    b.MouseButton(true);
    b.Settle();
}
void Release(BattleFixture& b) {
    b.MouseButton(false);
    b.Settle();
}

// w x h pixels at (x, y) of a canvas (a dynamic cel, its header first).
std::vector<uint8> Region(int32 canvasNumber, int32 x, int32 y, int32 w, int32 h) {
    const uint8* data = AGetResData(ALoad(RES_CEL, canvasNumber, false));
    const int32 width = ReadCelHeader(data).width;
    std::vector<uint8> out;
    for (int32 r = 0; r < h; ++r)
        for (int32 c = 0; c < w; ++c) out.push_back(data[CEL_HEADER_BYTES + size_t(y + r) * width + size_t(x + c)]);
    return out;
}

// What DrawCel makes of a cel in a canvas of w x h filled with 0.
std::vector<uint8> Drawn(int32 number, int32 cel, int32 w, int32 h) {
    int32 n = 0;
    const grip g = ACreateCel(&n, 0, 0, uint16(w), uint16(h), 0, 0);
    DrawCel(AGetResData(g), 0, 0, RES_ANIM, number, cel, false, 0, false);
    std::vector<uint8> out = Region(n, 0, 0, w, h);
    AReleaseRes(g, true);
    return out;
}

int32 PointerCel() { return AMouseInt() ? int32(AMouseInt()->GetCel()) : -1; }

}  // namespace

// The rows over (experience, research, unit library): each listed type in
// order, the types the library lacks left out, the row flag set for a type
// researched or within the side's experience; a researched row shows no
// cost; row 0's picture in cel 1 or 2 by its flag.
TEST(SpendExperience, TheListOverExperienceResearchAndTheUnitLibrary) {
    BattleFixture b(Still());
    b.Step(3);
    const int32 side = b.world().PlayerSide();
    struct Case {
        const char* name;
        int32 experience;
        std::set<int32> researched, missing;
        std::set<int32> flagged;  // the types whose rows are flagged
    } cases[] = {
        {"no experience", 0, {}, {}, {}},
        {"exactly a ghoul's cost (150)", 150, {}, {}, {8, 22}},
        {"one point less", 149, {}, {}, {22}},
        {"enough for everything", 99999, {}, {}, {8, 22, 7, 10, 14, 12, 9, 20, 31, 18, 30}},
        {"the avenger researched", 0, {7}, {}, {7}},
        {"a library without the ghoul and the banshee", 200, {}, {8, 30}, {22, 10}},
        {"a library without the archer, the ghoul researched", 0, {8}, {22}, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGlobals.sideExperience[side] = c.experience;
        for (uint8 t : kEleven) gGlobals.researched[t] = c.researched.count(t) ? 1 : 0;
        LibraryWithout(b, c.missing);
        SpendExperience* p = OpenPopup(b);
        ASSERT_NE(p, nullptr);
        std::vector<int32> want;
        for (uint8 t : kEleven)
            if (!c.missing.count(t)) want.push_back(t);
        ASSERT_EQ(p->RowCount(), int32(want.size()));
        EXPECT_EQ(p->RowsRect().y2, kRowsY + kRowHeight * p->RowCount() - 1) << "12 pixels a row";
        for (int32 i = 0; i < p->RowCount(); ++i) {
            EXPECT_EQ(p->RowType(i), want[size_t(i)]) << "row " << i;
            EXPECT_EQ(p->RowFlag(i), c.flagged.count(want[size_t(i)]) == 1) << "row " << i;
        }
        // The cost box of each row holds the panel's own pixels exactly when
        // no cost is drawn there: a researched type's.
        const std::vector<uint8> page = Drawn(SPEND_EXP_PANEL, 1, 226, 258);
        for (int32 i = 0; i < p->RowCount(); ++i) {
            const int32 y = 79 + 12 * i;
            std::vector<uint8> bare;
            for (int32 r = 0; r < 10; ++r)
                for (int32 x = 21; x < 46; ++x) bare.push_back(page[size_t(y + r) * 226 + size_t(x)]);
            EXPECT_EQ(Region(p->CanvasNumber(), 21, y, 25, 10) == bare, c.researched.count(p->RowType(i)) == 1)
                << "row " << i;
        }
        int32 entry = 0, picture = 0;
        ASSERT_TRUE(SpendExperience::TypeTextAndPicture(p->RowType(0), &entry, &picture));
        EXPECT_EQ(p->PictureShown(), picture);
        EXPECT_EQ(Region(p->CanvasNumber(), 148, 95, 36, 34), Drawn(picture, p->RowFlag(0) ? 1 : 2, 36, 34));
        PressKey(b, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(FrontPopup<SpendExperience>(), nullptr);
    }
}

// The long list (types 16 and 6 among its 13) in story line 5 on path 2, and
// in the legend campaign and link games on scenarios 9350 to 9395.
TEST(SpendExperience, ThirteenRowsInTheirCampaigns) {
    BattleFixture b(Still());
    AppState* s = CurrentAppState();
    const int32 mode = gGlobals.gameMode, path = gGlobals.storyPath;
    const std::string name = s->scenarioName;
    struct Case {
        int32 mode, path;
        const char* scenario;
        int32 rows;
    } cases[] = {
        {5, 2, "9110", 13}, {5, 1, "9110", 11}, {4, 2, "9110", 11}, {GM_LEGEND, 0, "9350", 13},
        {GM_LINK, 0, "9395", 13}, {GM_LINK, 0, "9396", 11}, {GM_LEGEND, 0, "9349", 11}, {1, 1, "9350", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " path " << c.path << " scenario " << c.scenario);
        gGlobals.gameMode = c.mode;
        gGlobals.storyPath = c.path;
        std::strcpy(s->scenarioName, c.scenario);
        uint8 types[SPEND_EXP_ROWS_MAX] = {};
        const int32 n = SpendExperience::ListedTypes(b.world().Units(), types);
        EXPECT_EQ(n, c.rows);
        const std::set<int32> listed(types, types + n);
        EXPECT_EQ(listed.count(16) + listed.count(6), c.rows == 13 ? 2u : 0u);
    }
    gGlobals.gameMode = mode;
    gGlobals.storyPath = path;
    std::strcpy(s->scenarioName, name.c_str());
}

// A side with exactly the cost buys the research: the order goes into the
// pool as the popup closes, and the next pass takes the experience and
// starts the research; once it is done the panel offers the type at the
// producer. One point less, or a type already researched, shows the refusal
// pointer for 8 ticks of the popup's clock and buys nothing.
TEST(SpendExperience, ABuyGoesThroughThePoolAndARefusalShowsItsPointer) {
    BattleFixture b(Still(9118));
    b.Step(3);
    World& w = b.world();
    const int32 side = w.PlayerSide();
    const int32 archerCost = w.Units().GetType(22)->ResearchCost();
    gGlobals.researched[22] = 0;
    gGlobals.researched[8] = 1;

    // An acolyte beside the side's barracks, whose second offer is the
    // archer, and its transform choices before the research.
    MapSpace* barracks = b.map().FindSpaceByFunc(SF_BARRACKS, side);
    ASSERT_NE(barracks, nullptr);
    ASSERT_EQ(barracks->GetUnitChoice(1, 0), 22);
    Unit* acolyte = nullptr;
    for (int32 y = barracks->y - 1; y <= barracks->y + 2 && !acolyte; ++y)
        for (int32 x = barracks->x - 1; x <= barracks->x + 2 && !acolyte; ++x)
            if (OnMap(x, y) && !b.map().GetSpace(x, y) && !w.Units().GetUnitAt(x, y) &&
                b.map().GetTerrainType(x, y) != 15) {
                Unit* u = AObject<Unit>(w.Units().CreateUnit(1, side, x, y, 0, UA_GUARD));
                if (u->GetAdjacentProducer(nullptr) == SF_BARRACKS)
                    acolyte = u;
                else
                    w.Units().FreeUnit(u->OwnGrip());
            }
    ASSERT_NE(acolyte, nullptr);
    auto archerChoice = [&] {
        w.View().SelectTile(acolyte->TileX(), acolyte->TileY(), false);
        PressKey(b, SDL_SCANCODE_T);
        EXPECT_EQ(w.PanelMode(), 2);
        const int32 state = Button(w.Record().choiceButtons[2])->State();
        PressKey(b, SDL_SCANCODE_ESCAPE);
        return state;
    };
    EXPECT_EQ(archerChoice(), BUTTON_DISABLED) << "not researched yet";

    struct Refusal {
        const char* name;
        int32 experience, row;  // row 0 the ghoul (researched), row 1 the archer
    } refusals[] = {{"one point short of the archer", archerCost - 1, 1}, {"the ghoul, researched", 99999, 0}};
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        gGlobals.sideExperience[side] = c.experience;
        SpendExperience* p = OpenPopup(b);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(w.Paused()) << "the battle waits behind the popup";
        EXPECT_TRUE(p->Tinted());
        PressRow(b, c.row);
        ASSERT_EQ(FrontPopup<SpendExperience>(), p) << "still open";
        EXPECT_TRUE(p->Refusing());
        EXPECT_EQ(PointerCel(), 8);
        // 8 ticks from the press; the popup's clock runs while the battle
        // stands (it may have moved on once since).
        const int32 end = p->RefusalEnd(), now = int32(p->Clock().GetTicks());
        EXPECT_TRUE(end == now + 8 || end == now + 7) << end << " " << now;
        Release(b);
        for (int i = 0; i < 40 && int32(p->Clock().GetTicks()) <= end; ++i) {
            EXPECT_EQ(PointerCel(), 8);
            b.Step();
        }
        EXPECT_FALSE(p->Refusing()) << "over once the popup's clock passes the end";
        EXPECT_EQ(PointerCel(), 1);
        EXPECT_EQ(w.CollectingPool().count[side], 0);
        EXPECT_EQ(gGlobals.sideExperience[side], c.experience);
        // A press beside the rows does nothing either.
        ClickScreen(b, 160, 100);
        EXPECT_EQ(FrontPopup<SpendExperience>(), p);
        PressKey(b, SDL_SCANCODE_Q);
        EXPECT_EQ(FrontPopup<SpendExperience>(), nullptr);
        EXPECT_FALSE(w.Paused()) << "and goes on once it closes";
    }

    // Exactly the cost.
    gGlobals.sideExperience[side] = archerCost;
    ASSERT_NE(OpenPopup(b), nullptr);
    PressRow(b, 1);
    EXPECT_EQ(FrontPopup<SpendExperience>(), nullptr) << "a buy closes the popup";
    const ActionPool& pool = w.ProcessingPool();
    ASSERT_EQ(pool.count[side], 1) << "the order waits in the pool for the next pass";
    EXPECT_EQ(pool.code[side][0], POOL_RESEARCH);
    EXPECT_EQ(pool.value[side][0], 22);
    EXPECT_EQ(gGlobals.sideExperience[side], archerCost);
    EXPECT_EQ(w.Record().researchType, 0);
    b.Step();
    EXPECT_EQ(gGlobals.sideExperience[side], 0);
    EXPECT_EQ(w.Record().researchType, 22);
    EXPECT_EQ(Button(w.Record().researchButton)->State(), BUTTON_DISABLED);
    Release(b);
    for (int i = 0; i < 2000 && !gGlobals.researched[22]; ++i) b.Step();
    ASSERT_EQ(gGlobals.researched[22], 1);
    EXPECT_EQ(archerChoice(), BUTTON_FALSE) << "the panel offers the researched archer";
}

// The popup holds the battle and tints the screen unless a link game runs:
// a link game whose link is down is held and tinted as a game of one.
TEST(SpendExperience, OnlyARunningLinkGameGoesOnUntintedBehindIt) {
    struct Case {
        const char* name;
        int32 mode, linkDown;
        bool held;
    } cases[] = {
        {"one player", 1, 0, true}, {"a running link game", GM_LINK, 0, false}, {"a link that is down", GM_LINK, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleFixture b(Still());
        b.Step(3);
        const int32 mode = gGlobals.gameMode;
        gGlobals.gameMode = c.mode;
        gGlobals.linkDown = c.linkDown;
        SpendExperience* p = OpenPopup(b);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ModalMode(), c.held ? CONTEXT_MODAL : 1);
        EXPECT_EQ(b.world().Paused(), c.held);
        EXPECT_EQ(p->Tinted(), c.held);
        const uint32 tick = b.Tick();
        b.Step(3);
        PersonShot(c.linkDown ? "spendexp_link_down" : c.held ? "spendexp" : "spendexp_link");
        EXPECT_EQ(b.Tick() > tick, !c.held) << "the battle's clock";
        PressKey(b, SDL_SCANCODE_Q);
        EXPECT_EQ(FrontPopup<SpendExperience>(), nullptr);
        EXPECT_FALSE(b.world().Paused());
        gGlobals.gameMode = mode;
        gGlobals.linkDown = 0;
    }
}

// The pool applies an order only for a type the library has, not yet
// researched, within the side's experience, whoever gave it.
TEST(SpendExperience, ThePoolJudgesAnOrderWhenItAppliesIt) {
    BattleFixture b(Still());
    b.Step(2);
    World& w = b.world();
    const int32 side = w.PlayerSide();
    gGlobals.researched[10] = 0;
    gGlobals.researched[9] = 1;
    LibraryWithout(b, {14});
    const int32 cost = w.Units().GetType(10)->ResearchCost();
    struct Case {
        const char* name;
        int32 type, experience;
        bool bought;
    } cases[] = {
        {"a type the library lacks", 14, 99999, false},
        {"a type researched", 9, 99999, false},
        {"too little experience", 10, cost - 1, false},
        {"the cost", 10, cost, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGlobals.sideExperience[side] = c.experience;
        w.Record().researchType = 0;
        w.AddResearchOrder(c.type);
        b.Step(2);
        EXPECT_EQ(w.Record().researchType, c.bought ? c.type : 0);
        EXPECT_EQ(gGlobals.sideExperience[side], c.bought ? 0 : c.experience);
    }
}

// The highlight and the picture follow the row under the pointer; moving
// within a row changes nothing.
TEST(SpendExperience, TheHighlightAndThePictureFollowThePointer) {
    BattleFixture b(Still());
    b.Step(2);
    const int32 side = b.world().PlayerSide();
    gGlobals.sideExperience[side] = 120;  // the archer (row 1) affordable, the avenger (row 2) not
    for (uint8 t : kEleven) gGlobals.researched[t] = 0;
    SpendExperience* p = OpenPopup(b);
    ASSERT_NE(p, nullptr);
    Guy* highlight = AFindObject<Guy>(p->Highlight());
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(p->RowShown(), 0);
    struct Move {
        int32 y;  // the pointer's row on the screen
        int32 row;
        int32 picture, cel;
    } moves[] = {
        {kRowsY + 3, 0, 2568, 2},                      // the ghoul, beyond 120
        {kRowsY + 10, 0, 2568, 2},                     // within the same row
        {kRowsY + kRowHeight + 1, 1, 2588, 1},         // the archer, within reach
        {kRowsY + 2 * kRowHeight + 11, 2, 2566, 2},    // the avenger
        {kRowsY + 30 * kRowHeight, 2, 2566, 2},        // below the list: as it was
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.y);
        const std::vector<uint8> before = Region(p->CanvasNumber(), 148, 95, 36, 34);
        const int32 shown = p->RowShown();
        b.MouseTo(100, m.y);
        b.Step(2);
        EXPECT_EQ(p->RowShown(), m.row);
        EXPECT_EQ(highlight->Scrim().y, kRowsY + kRowHeight * m.row);
        EXPECT_EQ(p->PictureShown(), m.picture);
        const std::vector<uint8> after = Region(p->CanvasNumber(), 148, 95, 36, 34);
        EXPECT_EQ(after, Drawn(m.picture, m.cel, 36, 34));
        if (m.row == shown) {
            EXPECT_EQ(after, before);
        }
    }
    // Done closes it.
    ClickScreen(b, 104 + 29, 274 + 11);
    EXPECT_EQ(FrontPopup<SpendExperience>(), nullptr);
}

// A battle saved with the popup open comes back with it (its clock, its
// highlight and the colour cycle on that clock), and it still buys.
TEST(SpendExperience, ASavedBattleKeepsItsOpenPopup) {
    BattleFixture b(Still());
    b.Step(3);
    const int32 side = b.world().PlayerSide();
    gGlobals.sideExperience[side] = 100;
    gGlobals.researched[22] = 0;
    ASSERT_NE(OpenPopup(b), nullptr);
    b.MouseTo(60, kRowsY + kRowHeight + 4);
    b.Step(2);
    ASSERT_TRUE(b.Save(4));
    PressKey(b, SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(FrontPopup<SpendExperience>(), nullptr);
    b.Restore(4);
    SpendExperience* p = FrontPopup<SpendExperience>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->RowShown(), 1);
    // (A restore lets the battle run again; the popup in front holds it.)
    EXPECT_EQ(p->ModalMode(), CONTEXT_MODAL);
    b.Step(5);
    PressRow(b, 1);
    EXPECT_EQ(FrontPopup<SpendExperience>(), nullptr);
    b.Step();
    EXPECT_EQ(b.world().Record().researchType, 22);
    Release(b);
}
