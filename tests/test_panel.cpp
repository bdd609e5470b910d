// The battle's control panel and status box on the running battle: what the
// selection shows, which buttons it offers, and what the bars, banners, the
// mana counter and gauge and a transformation's progress draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "APIRES.HPP"
#include "MAPSBASE.HPP"
#include "PANEL.HPP"
#include "TEXT.HPP"
#include "UNIT.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "battle_fixture.hpp"
#include "fatal_fixture.hpp"
#include "file_fixture.hpp"

using namespace vrhtest;
namespace fs = std::filesystem;

namespace {

// A unit that answers the panel's questions as a test wants.
class PanelUnit : public Unit {
public:
    bool commands = true;
    bool group = false;
    int32 mana = 0;
    int32 target = 0;
    uint32 start = 0;
    int32 stats[6] = {3, 3, 2, 4, 2, 2};
    bool CanDoCommand(int32) override { return commands; }
    bool InGroup() override { return group; }
    int32 StoredMana() override { return mana; }
    int32 TransformTarget() override { return target; }
    MapSpace* producer = nullptr;  // the structure it stands beside, if any
    int32 GetAdjacentProducer(MapSpace** structure) override {
        if (structure) *structure = producer;
        return producer ? 1 : 0;
    }
    uint32 TransformStart() override { return start; }
    const char* name = "Tester";
    const char* DisplayName() override { return name; }
    void GetStats(int32* a, int32* ab, int32* d, int32* db, int32* s, int32* sb) override {
        *a = stats[0], *ab = stats[1], *d = stats[2], *db = stats[3], *s = stats[4], *sb = stats[5];
    }
};

PanelUnit* Place(World& w, int32 type, int32 side, int32 x, int32 y, int32 hp = 20, int32 maxHp = 40) {
    auto* u = new PanelUnit;
    const grip g = u->OwnGrip();
    w.Units().SideList(1).Add(uint32(g));
    u->serialNum = Battle().GetNextSerialNum(SERIAL_UNIT, g);
    u->SetType(type);
    u->SetSide(side);
    u->hitPoints = hp;
    u->maxHitPoints = maxHp;
    u->SetTilePos(x, y, 9, 18);
    return u;
}

uint8 Px(World& w, int32 x, int32 y) { return w.CanvasPixels()[size_t(y) * WORLD_CANVAS_W + size_t(x)]; }

std::vector<uint8> Region(World& w, int32 x1, int32 y1, int32 x2, int32 y2) {
    std::vector<uint8> out;
    for (int32 y = y1; y <= y2; ++y)
        for (int32 x = x1; x <= x2; ++x) out.push_back(Px(w, x, y));
    return out;
}

VRH_Button* Button(grip g) { return AObject<VRH_Button>(g); }

BattleOptions NoFog() {
    BattleOptions o;
    o.options = {"-NOFOG"};
    return o;
}

}  // namespace

TEST(PanelFigures, StepsBarsAndGauge) {
    struct Steps {
        uint32 elapsed;
        int32 time;
        int32 want;
    };
    // Time 35 gives a step every 100 ticks.
    for (const Steps& c : std::vector<Steps>{{0, 0, 7}, {5000, 0, 7}, {0, 35, 1}, {99, 35, 1}, {100, 35, 2},
                                             {550, 35, 6}, {600, 35, 7}, {99999, 35, 7}, {0, 1, 1}, {10, 1, 6}, {20, 1, 7}})
        EXPECT_EQ(TransformSteps(c.elapsed, c.time), c.want) << c.elapsed << " " << c.time;
    struct Fill {
        int32 hp, max, want;
    };
    for (const Fill& c : std::vector<Fill>{{0, 40, 0}, {-5, 40, 0}, {40, 40, 72}, {60, 40, 72}, {20, 40, 36},
                                           {1, 40, 2}, {5, 0, 0}})
        EXPECT_EQ(HitBarFill(72, c.hp, c.max), c.want) << c.hp << "/" << c.max;
    EXPECT_EQ(ManaGaugeGap(10), 0);
    EXPECT_EQ(ManaGaugeGap(0), 65);
    EXPECT_EQ(ManaGaugeGap(4), 39);
    EXPECT_EQ(ManaGaugeGap(25), 0);
}

TEST(StatusBox, WhatEachSelectionShows) {
    BattleFixture b(NoFog());
    World& w = b.world();
    ViewPort& v = w.View();
    Map& m = w.GetMap();
    VRH_Button* portrait = Button(w.Record().viewButton);

    // A tile: its kind's portrait in side 1's colours, no hit points, every
    // panel button disabled.
    v.SelectTile(4, 25, false);
    ASSERT_EQ(v.SelectionKind(), SEL_TERRAIN);
    EXPECT_EQ(portrait->Image(BUTTON_FALSE).number, m.GetTerrainValue(4, 25, TK_PORTRAIT));
    EXPECT_EQ(portrait->Scrim().remapTable, w.ColourTable(1));
    EXPECT_EQ(w.StatusSubject(), 0);
    for (int i = 0; i < PANEL_BUTTONS; ++i) EXPECT_EQ(Button(w.Record().commandButtons[i])->State(), BUTTON_DISABLED);

    // A unit of the local side: its portrait in its colours, its bars, the
    // buttons it may use.
    PanelUnit* mine = Place(w, 11, 2, 6, 25, 0, 40);
    v.SelectTile(6, 25, false);
    ASSERT_EQ(v.SelectionKind(), SEL_UNIT);
    EXPECT_EQ(portrait->Scrim().remapTable, w.ColourTable(2));
    EXPECT_EQ(w.StatusSubject(), mine->serialNum);
    for (int i = 0; i < PANEL_BUTTONS; ++i) EXPECT_NE(Button(w.Record().commandButtons[i])->State(), BUTTON_DISABLED) << i;
    // The hit-point bar is empty at 0 of 40: its row is cleared to the end.
    EXPECT_EQ(Px(w, 110, 330), 0);

    // A unit of another side: every panel button disabled.
    PanelUnit* theirs = Place(w, 11, 4, 8, 25);
    v.SelectTile(8, 25, false);
    EXPECT_EQ(w.StatusSubject(), theirs->serialNum);
    EXPECT_EQ(portrait->Scrim().remapTable, w.ColourTable(4));
    for (int i = 0; i < PANEL_BUTTONS; ++i) EXPECT_EQ(Button(w.Record().commandButtons[i])->State(), BUTTON_DISABLED) << i;

    // A group: the group's portrait, no bars, buttons 4 to 7 disabled.
    mine->group = true;
    v.SelectTile(6, 25, false);
    EXPECT_EQ(portrait->Image(BUTTON_FALSE).number, PANEL_GROUP);
    for (int i = 0; i < PANEL_BUTTONS; ++i)
        EXPECT_EQ(Button(w.Record().commandButtons[i])->State() == BUTTON_DISABLED, i >= 3) << i;
    mine->group = false;

    // The local side's portrait offers the summon button, until the side has
    // 100 units.
    const MapSpace* portal = m.FindSpaceByFunc(SF_PORTAL, w.PlayerSide());
    ASSERT_NE(portal, nullptr);
    v.SelectTile(portal->x, portal->y, false);
    ASSERT_EQ(v.SelectionKind(), SEL_STRUCTURE);
    VRH_Button* summon = Button(w.Record().commandButtons[5]);
    EXPECT_EQ(summon->State(), BUTTON_FALSE);
    EXPECT_NE(std::string(summon->Label(1)).find("40 mana"), std::string::npos);
    std::vector<PanelUnit*> crowd;
    while (w.Units().SideCount(w.PlayerSide()) < 100)
        crowd.push_back(Place(w, 11, w.PlayerSide(), int32(crowd.size() % 32), 30 + int32(crowd.size() / 32)));
    v.SelectTile(portal->x, portal->y, false);
    EXPECT_EQ(summon->State(), BUTTON_DISABLED);
    // The enemy portal offers nothing.
    const MapSpace* other = m.FindSpaceByFunc(SF_PORTAL, w.PlayerSide() == 2 ? 4 : 2);
    v.SelectTile(other->x, other->y, false);
    EXPECT_EQ(summon->State(), BUTTON_DISABLED);
    for (PanelUnit* u : crowd) w.Units().FreeUnit(u->OwnGrip());

    // A producer with hit points shows its bar in its owner's colours.
    const MapSpace* barracks = m.FindSpaceByFunc(SF_BARRACKS, 2);
    v.SelectTile(barracks->x, barracks->y, false);
    EXPECT_EQ(Px(w, 50, 330), Px(w, 100, 330)) << "a full bar";
    EXPECT_NE(Px(w, 100, 330), 0);

    // After a unit, a building and the ground show a picture of their own
    // (one the data holds), and two buildings are told apart by name.
    const MapSpace* temple = m.FindSpaceByFunc(SF_TEMPLE, 2);
    ASSERT_NE(temple, nullptr);
    std::map<std::string, std::vector<uint8>> names;
    for (const auto& [what, x, y] : std::vector<std::tuple<std::string, int32, int32>>{
             {"barracks", barracks->Cell(1).x, barracks->Cell(1).y},
             {"temple", temple->Cell(1).x, temple->Cell(1).y},
             {"ground", 4, 25}}) {
        SCOPED_TRACE(what);
        v.SelectTile(6, 25, false);
        const int32 unitFace = portrait->Image(BUTTON_FALSE).number;
        v.SelectTile(x, y, false);
        const int32 face = portrait->Image(BUTTON_FALSE).number;
        EXPECT_EQ(face, m.GetTerrainValue(x, y, TK_PORTRAIT));
        EXPECT_NE(face, unitFace);
        EXPECT_TRUE(AResExists(RES_ANIM, face)) << face;
        names[what] = Region(w, 43, 307, 192, 318);
    }
    EXPECT_NE(names["barracks"], names["temple"]);
}

// Every kind of the battle's terrain set has a picture of its own for the
// status box, one the data holds, and a name (text kind of table 1140).
// A group's status box shows "A group" and no figures, and keeps showing
// none while the unit whose status it is walks onto other ground (its stat
// bars would be redrawn) or is hurt (its hit-point bar would be): the
// figures of one unit under "A group" told the player nothing true.
TEST(StatusBox, AGroupShowsNoFiguresWhileAMemberWalksOrIsHurt) {
    BattleFixture b(NoFog());
    World& w = b.world();
    ViewPort& v = w.View();
    PanelUnit* lead = Place(w, 27, 2, 6, 25, 18, 18);
    lead->group = true;
    v.SelectTile(6, 25, false);
    ASSERT_EQ(v.SelectionKind(), SEL_UNIT);
    ASSERT_EQ(w.StatusSubject(), lead->serialNum);
    // The hit-point bar (40, 319 on) and the stat bars (40, 335 on) as a
    // group's box leaves them: cleared.
    const std::vector<uint8> figures = Region(w, 40, 319, 120, 385);
    w.ClearHitPointBar();
    w.ClearStatBars();
    ASSERT_TRUE(Region(w, 40, 319, 120, 385) == figures) << "a group's box shows no figures";

    w.RefreshStatBars(lead);
    EXPECT_TRUE(Region(w, 40, 319, 120, 385) == figures) << "the stat bars of one unit under \"A group\"";
    lead->TakeDamage(nullptr, DAMAGE_TERRAIN, 6, 25, 3, 0);
    EXPECT_LT(lead->hitPoints, 18);
    EXPECT_TRUE(Region(w, 40, 319, 120, 385) == figures) << "the hit points of one unit under \"A group\"";

    // Alone, the same unit shows its figures, and they follow it.
    lead->group = false;
    v.SelectTile(6, 25, false);
    const std::vector<uint8> alone = Region(w, 40, 319, 120, 385);
    EXPECT_FALSE(alone == figures);
    lead->TakeDamage(nullptr, DAMAGE_TERRAIN, 6, 25, 3, 0);
    EXPECT_FALSE(Region(w, 40, 319, 120, 385) == alone) << "the hit-point bar follows the unit";
}

TEST(StatusBox, EveryTerrainKindHasItsPictureAndName) {
    BattleFixture b(NoFog());
    World& w = b.world();
    const TerrainView set = w.GetMap().Terrain();
    ASSERT_GT(set.Kinds(), 0u);
    SquibRes texts;
    for (int32 k = 0; k < int32(set.Kinds()); ++k) {
        SCOPED_TRACE(k);
        int32 picture = 0;
        std::memcpy(&picture, set.KindRecord(k) + TK_PORTRAIT, 4);
        EXPECT_NE(picture, 0);
        EXPECT_TRUE(picture == 0 || AResExists(RES_ANIM, picture)) << picture;
        const char* name = texts.GetSquib(TERRAIN_TEXTS, uint32(k), true);
        EXPECT_TRUE(name && *name);
    }
}

TEST(StatusBox, BarsAndBannersStayInTheirPlaces) {
    BattleFixture b(NoFog());
    World& w = b.world();
    // Signed, the sign is written; unsigned, -2 and 2 read alike (" 2").
    w.DrawStatBars(-2, 0, 0, 0, 0, 0, true);
    const std::vector<uint8> minus = Region(w, 44, 340, 60, 349);
    w.DrawStatBars(2, 0, 0, 0, 0, 0, true);
    const std::vector<uint8> plus = Region(w, 44, 340, 60, 349);
    w.DrawStatBars(-2, 0, 0, 0, 0, 0, false);
    const std::vector<uint8> bare = Region(w, 44, 340, 60, 349);
    w.DrawStatBars(2, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(Region(w, 44, 340, 60, 349), bare);
    EXPECT_NE(minus, bare);
    EXPECT_NE(plus, bare);
    EXPECT_NE(minus, plus);
    // Pips: three full for 3 of 3, then the well; a base above the value
    // adds missing pips.
    w.DrawStatBars(3, 3, 1, 4, 0, 0, false);
    const uint8 well = Px(w, 74 + 6 * 3 + 2, 340);
    for (int i = 0; i < 3; ++i) EXPECT_NE(Px(w, 74 + 6 * i + 2, 340), well) << i;
    EXPECT_NE(Px(w, 74 + 6 * 3, 356), Px(w, 74 + 6 * 5, 356)) << "the defence's missing pips end at its base";
    // Values of 10 or more and over-full bars are cut at the canvas.
    const std::vector<uint8> before = Region(w, 0, 0, WORLD_CANVAS_W - 1, 300);
    w.DrawStatBars(99, 99, -40, 80, 12, 0, true);
    w.DrawHitPointBar(500, 40, 2);
    w.DrawHitPointBar(-7, 40, 4);
    EXPECT_EQ(Region(w, 0, 0, WORLD_CANVAS_W - 1, 300), before) << "nothing above the panel";

    // Banners: side 3 and 7 draw nothing; sides 2 and 4 differ.
    const std::vector<uint8> banner = Region(w, 1, 307, 40, 317);
    w.DrawBanner(3);
    w.DrawBanner(7);
    EXPECT_EQ(Region(w, 1, 307, 40, 317), banner);
    w.DrawBanner(2);
    const std::vector<uint8> two = Region(w, 1, 307, 40, 317);
    w.DrawBanner(4);
    EXPECT_NE(Region(w, 1, 307, 40, 317), two);

    // A name is written on a clean strip: nothing of a longer one before it
    // is left over.
    PanelUnit* named = Place(w, 27, 2, 5, 5);
    w.DrawUnitStatus(named->serialNum, false);
    const std::vector<uint8> shortName = Region(w, 43, 307, 192, 318);
    named->name = "Swordsman of the Long Road";
    w.DrawUnitStatus(named->serialNum, false);
    EXPECT_NE(Region(w, 43, 307, 192, 318), shortName);
    named->name = "Tester";
    w.DrawUnitStatus(named->serialNum, false);
    EXPECT_EQ(Region(w, 43, 307, 192, 318), shortName);

    // The mana counter writes its number.
    w.DrawManaCounter(0);
    const std::vector<uint8> zero = Region(w, 254, 168, 319, 181);
    w.DrawManaCounter(37);
    EXPECT_NE(Region(w, 254, 168, 319, 181), zero);
}

TEST(Panel, ModesTheManaGaugeAndATransformationsProgress) {
    BattleFixture b(NoFog());
    World& w = b.world();
    ViewPort& v = w.View();
    ASSERT_EQ(w.PanelMode(), 1);
    PanelUnit* acolyte = Place(w, 1, w.PlayerSide(), 6, 25);
    acolyte->mana = 4;
    v.SelectTile(6, 25, false);

    // The skill button of an acolyte is its mana gauge: 39 of its 65 pixels
    // cleared at 4 mana.
    const uint8* gauge = w.PanelCelData(0);
    ASSERT_NE(gauge, nullptr);
    auto at = [&](int32 x, int32 y) { return gauge[CEL_HEADER_BYTES + size_t(y) * 86 + size_t(x)]; };
    for (int32 row = 0; row < 11; ++row) {
        EXPECT_EQ(at(84, 18 + row), 0) << row;
        EXPECT_EQ(at(46, 18 + row), 0) << row;
        EXPECT_NE(at(45, 18 + row), 0) << row;
    }
    EXPECT_EQ(Button(w.Record().commandButtons[4])->Image(BUTTON_FALSE).type, RES_CEL);

    // Setting the mode again changes nothing; mode 2 detaches the panel
    // buttons and attaches the command buttons.
    w.SetPanelMode(1);
    EXPECT_NE(Button(w.Record().commandButtons[0])->Canvas(), 0);
    w.SetPanelMode(2);
    EXPECT_EQ(Button(w.Record().commandButtons[0])->Canvas(), 0);
    EXPECT_NE(Button(w.Record().choiceButtons[0])->Canvas(), 0);
    EXPECT_EQ(Button(w.Record().viewButton)->Image(BUTTON_FALSE).number, PANEL_CANCEL);

    // Transforming: without a transform time every step shows, so the abort
    // button is disabled; the steps' places differ from the bare sheet.
    acolyte->target = 2;  // the storm hag takes no time to become
    w.SetPanelMode(6);
    const uint8* progress = w.PanelCelData(1);
    ASSERT_NE(progress, nullptr);
    auto step = [&](int32 x, int32 y) { return progress[CEL_HEADER_BYTES + size_t(y) * 112 + size_t(x)]; };
    EXPECT_NE(step(27, 13), step(22, 13)) << "step 2";
    EXPECT_NE(step(100, 14), step(92, 14)) << "step 7";
    EXPECT_EQ(Button(w.Record().choiceButtons[2])->State(), BUTTON_DISABLED);
    EXPECT_EQ(Button(w.Record().choiceButtons[1])->Image(BUTTON_FALSE).type, RES_CEL);
    EXPECT_EQ(Button(w.Record().choiceButtons[3])->Canvas(), 0);
    w.SetPanelMode(1);
    EXPECT_EQ(Button(w.Record().choiceButtons[0])->Canvas(), 0);
    EXPECT_NE(Button(w.Record().commandButtons[0])->Canvas(), 0);

    // The progress belongs to mode 6 alone.
    const FatalReport r = CatchFatal([&] { w.SetTransformingButtons(acolyte->serialNum); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.message, "SetTransformingButtons() - wrong mode!\n");
}

// The choices and a transformation's progress take more room than the panel
// buttons that come back after them: back in the unit's commands, the screen's
// background shows again below the panel buttons and where the title's mark
// was, and the transforming portrait carries no cancel label.
TEST(Panel, LeavingTheChoicesOrATransformationLeavesNothingBehind) {
    BattleFixture b(NoFog());
    World& w = b.world();
    PanelUnit* u = Place(w, 1, w.PlayerSide(), 6, 25);
    u->mana = 4;
    u->target = 5;
    w.View().SelectTile(6, 25, false);
    ASSERT_EQ(w.PanelMode(), 1);
    // Between the move and attack buttons and the guard button below them
    // (the choices reach over it), and the title's mark above the item slot.
    auto leftOver = [&] {
        int n = 0;
        for (const Rectangle& r : {Rectangle(122, 348, 190, 349), Rectangle(312, 318, 319, 319)})
            for (int32 y = r.y1; y <= r.y2; ++y)
                for (int32 x = r.x1; x <= r.x2; ++x)
                    if (Px(w, x, y) != GetCelPixel(x, y, RES_ANIM, WORLD_BACKGROUND_ANIM, 1)) ++n;
        return n;
    };
    EXPECT_EQ(leftOver(), 0) << "the choices' faces as the battle starts";
    const std::vector<std::vector<int32>> ways = {{2, 1}, {6, 1}, {2, 6, 1}};
    for (const std::vector<int32>& modes : ways) {
        std::string trace;
        for (int32 m : modes) {
            trace += std::to_string(m) + " ";
            w.SetPanelMode(m);
            ASSERT_EQ(w.PanelMode(), m);
        }
        if (modes.size() == 3) {
            w.SetPanelMode(2);
            w.SetPanelMode(6);
            EXPECT_STREQ(Button(w.Record().viewButton)->Label(1), "") << "no cancel on the transforming portrait";
            w.SetPanelMode(1);
        }
        EXPECT_EQ(leftOver(), 0) << "pixels of the choices left by modes " << trace;
    }
}

// A label stands on the plain ground of its button's face and inside it:
// every pixel the label writes lands where the face alone shows its ground
// colour, on no icon and no edge. The summons with its price on the home
// portal; a unit's skill, transformation and drop; the cancel of the choices,
// the abort of a transformation and the research under way.
TEST(Panel, LabelsStandOnThePlainFaceOfTheirButtons) {
    BattleFixture b(NoFog());
    World& w = b.world();
    ViewPort& v = w.View();
    PanelUnit* u = Place(w, 11, w.PlayerSide(), 6, 25);
    u->carriedItem = 8;
    const MapSpace* portal = w.GetMap().FindSpaceByFunc(SF_PORTAL, w.PlayerSide());
    ASSERT_NE(portal, nullptr);
    auto check = [&](const char* what, VRH_Button* button, int index) {
        SCOPED_TRACE(what);
        const std::string label = button->Label(index);
        ASSERT_FALSE(label.empty());
        const Rectangle& r = button->Scrim().screenRect;
        button->Draw();
        const std::vector<uint8> with = Region(w, r.x1, r.y1, r.x2, r.y2);
        button->SetLabel(index, "");
        button->Draw();
        const std::vector<uint8> face = Region(w, r.x1, r.y1, r.x2, r.y2);
        button->SetLabel(index, label.c_str());
        button->Draw();
        ASSERT_EQ(with.size(), face.size());
        std::map<uint8, int> count;
        for (uint8 p : face) ++count[p];
        uint8 ground = 0;
        for (const auto& [colour, n] : count)
            if (n > count[ground]) ground = colour;
        int written = 0, astray = 0;
        for (size_t i = 0; i < face.size(); ++i) {
            if (with[i] == face[i]) continue;
            ++written;
            if (face[i] != ground) ++astray;
        }
        EXPECT_GT(written, 20) << "the label shows";
        EXPECT_EQ(astray, 0) << "pixels of \"" << label << "\" over the face's icon or edge";
        // Nothing of it outside the face: the canvas just left and right of
        // the button is the same with and without the label.
        auto beside = [&] {
            std::vector<uint8> out = Region(w, std::max(r.x1 - 6, 0), r.y1, std::max(r.x1 - 1, 0), r.y2);
            const std::vector<uint8> right =
                Region(w, std::min(r.x2 + 1, WORLD_CANVAS_W - 1), r.y1, std::min(r.x2 + 6, WORLD_CANVAS_W - 1), r.y2);
            out.insert(out.end(), right.begin(), right.end());
            return out;
        };
        const std::vector<uint8> around = beside();
        button->SetLabel(index, "");
        button->Draw();
        EXPECT_EQ(beside(), around) << "\"" << label << "\" runs out of its button";
        button->SetLabel(index, label.c_str());
        button->Draw();
    };
    struct Case {
        const char* what;
        int button;  // 1..7
        bool onPortal;
    } const cases[] = {
        {"the summons", 6, true},
        {"the skill", 5, false},
        {"the transformation", 6, false},
        {"the drop", 7, false},
    };
    for (const Case& c : cases) {
        if (c.onPortal)
            v.SelectTile(portal->x, portal->y, false);
        else
            v.SelectTile(u->TileX(), u->TileY(), false);
        VRH_Button* button = Button(w.Record().commandButtons[c.button - 1]);
        ASSERT_EQ(button->State(), BUTTON_FALSE) << c.what;
        check(c.what, button, 1);
    }

    // The choices' cancel, on the portrait button.
    v.SelectTile(u->TileX(), u->TileY(), false);
    u->producer = const_cast<MapSpace*>(w.GetMap().FindSpaceByFunc(SF_BARRACKS, w.PlayerSide()));
    ASSERT_NE(u->producer, nullptr);
    w.SetPanelMode(2);
    check("the cancel", Button(w.Record().viewButton), 1);
    // The choices' prices, on the portraits: on a plain plate, never over the
    // figure, enabled or not.
    int prices = 0;
    for (int j = 0; j < COMMAND_BUTTONS; ++j) {
        VRH_Button* c = Button(w.Record().choiceButtons[j]);
        const std::string price = c->Label(1);
        if (price.empty()) continue;
        SCOPED_TRACE(testing::Message() << "the price " << price << " of choice " << j + 1);
        const Rectangle& r = c->Scrim().screenRect;
        c->Draw();
        const std::vector<uint8> with = Region(w, r.x1, r.y1, r.x2, r.y2);
        for (int l = 1; l <= 3; ++l) c->SetLabel(l, "");
        c->Draw();
        const std::vector<uint8> face = Region(w, r.x1, r.y1, r.x2, r.y2);
        for (int l = 1; l <= 3; ++l) c->SetLabel(l, price.c_str());
        c->Draw();
        std::map<uint8, int> under;
        const int32 rw = r.x2 - r.x1 + 1, rh = r.y2 - r.y1 + 1;
        int32 x1 = rw, y1 = rh, x2 = -1, y2 = -1;
        for (size_t i = 0; i < face.size(); ++i)
            if (with[i] != face[i]) {
                ++under[face[i]];
                const int32 x = int32(i) % rw, y = int32(i) / rw;
                x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
            }
        if (under.empty()) continue;  // a face that shows no label
        ++prices;
        EXPECT_EQ(under.size(), 1u) << "the price's pixels lie over " << under.size() << " colours of the portrait";
        // The plate reaches a pixel or more beyond the digits on every side,
        // so that they touch neither the figure nor the frame.
        const uint8 plate = under.begin()->first;
        int beside = 0;
        for (int32 y = y1 - 1; y <= y2 + 1; ++y)
            for (int32 x = x1 - 1; x <= x2 + 1; ++x)
                if (x < 0 || y < 0 || x >= rw || y >= rh || face[size_t(y * rw + x)] != plate) ++beside;
        EXPECT_EQ(beside, 0) << "pixels of the portrait right beside the price (" << x1 << ", " << y1 << " to " << x2
                             << ", " << y2 << " of the button)";
    }
    EXPECT_GT(prices, 0);
    // A transformation that takes time may be aborted.
    u->target = 5;
    w.SetPanelMode(6);
    VRH_Button* abort = Button(w.Record().choiceButtons[2]);
    ASSERT_EQ(abort->State(), BUTTON_FALSE);
    check("the abort", abort, 1);
    w.SetPanelMode(1);
    // The research button carries its label when it is down or disabled.
    VRH_Button* research = Button(w.Record().researchButton);
    research->SetState(BUTTON_DISABLED);
    check("the research", research, 3);
}

// Every text of the panel stands out from what lies under it: the text's own
// colour against the commonest other colour of its place, as the battle's
// palette shows them, by the ratio of their luminances. At least 2 to 1 for
// the letters alone (their shadow helps them further); dark green on a dark
// strip, or light on a light bar, gives about 1. The name and the mana count
// are dark on their light strips, the "%d HP" light on its dark bar in either
// side's colours, the stat labels light in their well.
TEST(Panel, TextsStandOutFromWhatLiesUnderThem) {
    BattleFixture b(NoFog());
    World& w = b.world();
    const TPalette* palette = w.BattlePalette();
    ASSERT_NE(palette, nullptr);
    auto luminance = [&](uint8 colour) {
        double l = 0;
        const double weights[3] = {0.2126, 0.7152, 0.0722};
        for (int k = 0; k < 3; ++k) {
            const double c = palette->Table()[size_t(colour) * 3 + size_t(k)] / 255.0;
            l += weights[k] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return l;
    };
    struct Where {
        const char* what;
        Rectangle r;
        uint8 text, shadow;
    };
    const Where places[] = {
        {"the name", Rectangle(43, 307, 190, 317), 64, 74},
        {"the hit points", Rectangle(44, 322, 114, 331), 155, 165},
        {"the stat labels", Rectangle(44, 338, 110, 382), 155, 165},
        {"the mana count", Rectangle(257, 170, 315, 180), 64, 74},
    };
    for (int32 side : {w.PlayerSide(), w.PlayerSide() == 2 ? 4 : 2}) {
        const int32 x = side == w.PlayerSide() ? 6 : 8;
        PanelUnit* u = Place(w, 1, side, x, 25, 40, 40);
        w.View().SelectTile(x, 25, false);
        ASSERT_EQ(w.StatusSubject(), u->serialNum);
        b.Step(2);
        const std::vector<uint8> page = b.Page();
        for (const Where& p : places) {
            SCOPED_TRACE(testing::Message() << p.what << ", side " << side);
            // The ground: the commonest colour of the place besides the text's.
            std::map<uint8, int> count;
            for (int32 y = p.r.y1; y <= p.r.y2; ++y)
                for (int32 c = p.r.x1; c <= p.r.x2; ++c) ++count[page[size_t(y) * 320 + size_t(c)]];
            ASSERT_GT(count[p.text], 10) << "the text is there";
            uint8 ground = p.text;
            for (const auto& [c, n] : count)
                if (c != p.text && c != p.shadow && (ground == p.text || n > count[ground])) ground = c;
            ASSERT_NE(ground, p.text);
            const double text = luminance(p.text), under = luminance(ground);
            const double ratio = (std::max(text, under) + 0.05) / (std::min(text, under) + 0.05);
            EXPECT_GE(ratio, 2.0) << "colour " << int(p.text) << " on " << int(ground);
        }
    }
}

// The panel of a selected unit of the local side, as a person sees it: its
// name, hit-point bar, stat pips, the offered buttons with the acolyte's mana
// gauge, the carried salve and its name.
TEST(Panel, TheScreenWithASelectedUnit) {
    ScratchDir dir;
    BattleOptions o = NoFog();
    o.screenshot = dir.path() / "panel.ppm";
    o.screenshotFrame = 220;
    o.computerPlays = false;
    BattleFixture b(o);
    b.Step(40);
    World& w = b.world();
    PanelUnit* u = Place(w, 1, w.PlayerSide(), w.View().SelectionX(), w.View().SelectionY() - 1, 25, 40);
    u->mana = 6;
    u->carriedItem = 8;
    w.View().SelectTile(u->TileX(), u->TileY(), false);
    b.Step(100);
    ASSERT_TRUE(fs::exists(o.screenshot));
    EXPECT_EQ(w.StatusSubject(), u->serialNum);
    const fs::path expected = fs::path(VRH_SOURCE_DIR) / "tests" / "expected" / "panel_unit.ppm";
    const char* update = std::getenv("VRH_UPDATE_EXPECTED");
    if (update && std::string(update) == "1") {
        fs::copy_file(o.screenshot, expected, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << expected;
    }
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string want = read(expected), got = read(o.screenshot);
    ASSERT_EQ(want.size(), got.size()) << expected;
    EXPECT_TRUE(want == got) << "the panel's screen differs from " << expected;
}
