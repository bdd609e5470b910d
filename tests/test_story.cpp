// The campaign map and the hero choice: the region, line and hit tables, the
// rooms as tables of (state, input) -> (state, room requested), and the
// scenario names they leave for the battle.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "CHOOSE.HPP"
#include "CINE.HPP"
#include "ENCYCLO.HPP"
#include "FONTMGR.HPP"
#include "HALL.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "standin_room.hpp"
#include "STORY.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "cine_fixture.hpp"
#include "OPTMENU.HPP"
#include "battle_fixture.hpp"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr uint8 kA = 30;

// A point inside region r (the first opaque pixel of its cel in row order,
// on the screen) and a point of its picture's rectangle outside it.
struct RegionPoints {
    int32 inX = -1, inY = -1, outX = -1, outY = -1;
};
RegionPoints PointsOf(int32 r) {
    const StoryRegion& row = StoryRegionRow(r);
    const CelPixels cel = ReadCel(RES_ANIM, row.anim, row.cel);
    RegionPoints p;
    for (int y = 0; y < cel.height; ++y)
        for (int x = 0; x < cel.width; ++x) {
            // The middle of a run of opaque pixels, away from the edges.
            if (p.inX < 0 && x >= 2 && x + 2 < cel.width && cel.At(x, y) != 254 && cel.At(x - 2, y) != 254 &&
                cel.At(x + 2, y) != 254 && y + 2 < cel.height && cel.At(x, y + 2) != 254) {
                p.inX = row.x + x;
                p.inY = row.y + y + 1;
            }
            if (p.outX < 0 && cel.At(x, y) == 254) {
                p.outX = row.x + x;
                p.outY = row.y + y;
            }
        }
    return p;
}

class Rooms : public testing::Test {
protected:
    Rooms() : ui_(data_.path()) {
        gGlobals = GameGlobals();
        app_ = new VRH_Application;
        gGlobals.appGrip = app_->OwnGrip();
    }
    ~Rooms() override {
        VRH_RoomMgr::CloseRoom();
        gGlobals.appGrip = 0;
        delete app_;
        gGlobals = GameGlobals();
    }

    template <class R>
    R* Enter(int32 number) {
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        VRH_RoomMgr::NewRoom(number);
        VRH_RoomMgr::SwitchRoom();
        ui_.Pass();
        return AFindObject<R>(gGlobals.roomMgr.roomGrip);
    }
    void Wait(uint32 ms) { ui_.managers->clock.AdvanceNanos(int64_t(ms) * 1000000); }
    bool OnScreen(grip sprite) {
        Guy* g = AFindObject<Guy>(sprite);
        return g && gGraphicsMgr->DisplayList().Holds(g->Scrim()) && !g->TestFlag(SCRIM_HIDDEN);
    }
    AppState& State() { return app_->state; }
    // The name label at its place: where it stands and how many pixels of
    // writing its cel holds.
    std::pair<int32, int32> NameLabelAt(Story* story) {
        Guy* g = AFindObject<Guy>(story->NameLabel());
        return g ? std::pair<int32, int32>{g->Scrim().x, g->Scrim().y} : std::pair<int32, int32>{-1, -1};
    }
    static int NameInk(Story* story) {
        const uint8* cel = RoomArt::Pixels(story->NameLabelCel()) + CEL_HEADER_BYTES;
        int n = 0;
        for (int i = 0; i < 82 * 72; ++i) n += cel[i] != 254;
        return n;
    }
    static std::string Text(int32 group, int32 entry) {
        SquibRes s;
        const char* t = s.GetSquib(group, uint32(entry), true);
        return t ? t : "";
    }

    LinkedDataDir data_;
    UiWorld ui_;
    VRH_Application* app_;
};

// ---------------------------------------------------------------------------
// The campaign map

TEST_F(Rooms, TheRegionsHitTheirOwnPixelsAndBelongToTheirLines) {
    gGlobals.gameMode = GM_NONE;
    Story* story = Enter<Story>(ROOM_STORY);
    ASSERT_NE(story, nullptr);
    for (int32 r = 0; r < 15; ++r) {
        SCOPED_TRACE(r);
        const RegionPoints p = PointsOf(r);
        ASSERT_GE(p.inX, 0);
        EXPECT_EQ(story->RegionAt(p.inX, p.inY, false), r);
        EXPECT_EQ(Story::StoryLineOfRegion(r), r / 3 + 1);
        const StoryRegion& row = StoryRegionRow(r);
        EXPECT_NE(story->HitTestRegion(p.inX - row.x, p.inY - row.y, r), 254);
        if (p.outX >= 0) {
            EXPECT_EQ(story->HitTestRegion(p.outX - row.x, p.outY - row.y, r), 254);
            EXPECT_NE(story->RegionAt(p.outX, p.outY, false), r);
        }
        // A point left of or above the picture is never the region's.
        EXPECT_EQ(story->HitTestRegion(-1, 0, r), 254);
        // Closed lines are passed over for a click.
        EXPECT_EQ(story->RegionAt(p.inX, p.inY, true), r < 3 ? r : -1);
        // The names come from the texts, cut to their slots.
        EXPECT_EQ(std::string(story->Name(r)), Text(1070, r + 1));
        EXPECT_LE(std::strlen(story->Name(r)), size_t(STORY_NAME_BYTES - 1));
    }
    struct Open {
        int32 line, done;
        bool open;
    };
    for (const Open& o : {Open{1, 0, true}, Open{2, 0, false}, Open{2, 1, true}, Open{3, 1, false},
                          Open{3, 2, true}, Open{5, 8, true}, Open{5, 7, false}, Open{0, 31, false},
                          Open{6, 31, false}})
        EXPECT_EQ(Story::IsLineOpen(o.line, o.done), o.open) << o.line << " " << o.done;
}

TEST_F(Rooms, ChoosingAStoryLine) {
    Story* story = Enter<Story>(ROOM_STORY);
    ASSERT_NE(story, nullptr);
    EXPECT_TRUE(story->Choosing());
    EXPECT_EQ(story->PendingRoom(), 0);
    for (int32 r = 0; r < 15; ++r) EXPECT_EQ(OnScreen(story->RegionSprite(r)), r < 3) << r;

    // Hovering a closed line shows its highlight, its name and its closed
    // picture, and chooses nothing.
    const RegionPoints closed = PointsOf(4);
    ui_.MoveTo(closed.inX, closed.inY);
    ui_.Pass();
    EXPECT_EQ(story->Selection(), 16);
    EXPECT_TRUE(OnScreen(story->HighlightSprite(2)));
    // The line's name on the label, at the line's place.
    EXPECT_EQ(NameLabelAt(story), (std::pair<int32, int32>{StoryLineTableRow(2).labelX, StoryLineTableRow(2).labelY}));
    EXPECT_GT(NameInk(story), 50);
    const CelPixels panel = ReadCel(RES_ANIM, 217, 2);
    const uint8* drawn = RoomArt::Pixels(story->PanelCel()) + CEL_HEADER_BYTES;
    int same = 0;
    for (int y = 0; y < panel.height; ++y)
        for (int x = 0; x < panel.width; ++x) same += panel.At(x, y) == 254 || drawn[y * 212 + x] == panel.At(x, y);
    EXPECT_EQ(same, panel.width * panel.height) << "the closed line's picture (cel 2)";
    ui_.Click(closed.inX, closed.inY);
    ui_.Pass();
    EXPECT_EQ(story->PendingRoom(), 0) << "a closed line cannot be chosen";
    EXPECT_EQ(gGlobals.gameMode, GM_NONE);

    // Off every region: the selection goes.
    ui_.MoveTo(319, 399);
    ui_.Pass();
    EXPECT_EQ(story->Selection(), -1);
    EXPECT_FALSE(OnScreen(story->HighlightSprite(2)));
    EXPECT_EQ(NameInk(story), 0) << "no name off the map's regions";

    // A click on line 1: its first cinematic after two seconds.
    const RegionPoints open = PointsOf(2);
    ui_.Click(open.inX, open.inY);
    ui_.Pass();
    EXPECT_EQ(gGlobals.gameMode, 1);
    EXPECT_EQ(story->Selection(), 1);
    EXPECT_EQ(gGlobals.cinematicNumber, 3502);
    EXPECT_EQ(story->PendingRoom(), ROOM_CINE);
    Wait(1990);
    ui_.Pass();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE);
    Wait(20);
    ui_.Pass();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
}

TEST_F(Rooms, ASecondClickLeavesAtTheNextCycleAndLaterOnesDoNothing) {
    Story* story = Enter<Story>(ROOM_STORY);
    ASSERT_NE(story, nullptr);
    const RegionPoints p = PointsOf(0);
    ui_.Click(p.inX, p.inY);
    ui_.Pass();
    ASSERT_EQ(story->PendingRoom(), ROOM_CINE);
    ui_.Click(p.inX, p.inY);
    EXPECT_TRUE(story->Hurried());
    ui_.Pass();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
    ui_.Click(p.inX, p.inY);
    ui_.Pass();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE) << "one request, no fatal second one";
}

TEST_F(Rooms, AltAOpensEveryLineAndTheDiskOpensTheOptions) {
    Story* story = Enter<Story>(ROOM_STORY);
    ASSERT_NE(story, nullptr);
    // The pointer on a closed line: its closed picture, until the lines open.
    auto panelShows = [&](int32 line, int32 cel) {
        const CelPixels want = ReadCel(RES_ANIM, StoryLineTableRow(line).panelAnim, cel);
        const uint8* drawn = RoomArt::Pixels(story->PanelCel()) + CEL_HEADER_BYTES;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                if (want.At(x, y) != 254 && drawn[y * 212 + x] != want.At(x, y)) return false;
        return true;
    };
    const RegionPoints closed = PointsOf(10);
    ui_.MoveTo(closed.inX, closed.inY);
    ui_.Pass();
    ASSERT_EQ(story->Selection(), 18);
    EXPECT_TRUE(panelShows(4, 2));
    ui_.Key(kA, KMOD_LALT);
    ui_.Pass();
    EXPECT_TRUE(panelShows(4, 1)) << "the line under the pointer is open now";
    EXPECT_EQ(story->DoneFlags() & 31, 31);
    EXPECT_EQ(ReadDoneFlags() & 31, 31);
    for (int32 r = 0; r < 15; ++r) EXPECT_TRUE(OnScreen(story->RegionSprite(r))) << r;
    const RegionPoints p = PointsOf(13);
    EXPECT_EQ(story->RegionAt(p.inX, p.inY, true), 13);
    ui_.Click(p.inX, p.inY);
    ui_.Pass();
    EXPECT_EQ(gGlobals.gameMode, 5);
    EXPECT_EQ(gGlobals.cinematicNumber, 3745);

    ASendNotice(NOTICE_CONTROL, story->OwnGrip(), story->DiskButton(), CTRL_CLICK);
    EXPECT_NE(FrontPopup<OptionMenu>(), nullptr) << "the disk opens the option panel";
}

// A story line between battles and the legend campaign: which regions are
// named, which one blinks, and the battle after three seconds.
TEST_F(Rooms, AStageInProgressShowsTheRoadAndGoesToTheBattle) {
    struct Case {
        int32 mode, level, path, legendRow;
        std::vector<int32> labels;
        int32 current;
        const char* scenario;  // the name the room leaves, as the battle reads it
    };
    const Case cases[] = {
        {1, 0, 1, 0, {0}, 0, "9110"},
        {2, 1, 1, 0, {3, 4}, 4, "9190"},
        {2, 1, 2, 0, {5, 4}, 4, "9195"},
        {4, 2, 2, 0, {11, 10, 9}, 9, "9295"},
        {6, 2, 0, 29, {}, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.level * 10 + c.path);
        gGlobals.gameMode = c.mode;
        gGlobals.level = c.level;
        gGlobals.storyPath = c.path;
        gGlobals.legendRow = c.legendRow;
        Story* story = Enter<Story>(ROOM_STORY);
        ASSERT_NE(story, nullptr);
        EXPECT_EQ(story->PendingRoom(), ROOM_WORLD);
        std::vector<int32> labels = c.labels;
        int32 current = c.current;
        if (c.mode == GM_LEGEND) {
            int32 stages[16];
            GetLegendStages(stages, c.legendRow);
            labels.assign(stages, stages + c.level + 1);
            current = stages[c.level];
        }
        for (int32 r = 0; r < 15; ++r)
            EXPECT_EQ(story->LabelSprite(r) != 0, std::find(labels.begin(), labels.end(), r) != labels.end()) << r;
        EXPECT_EQ(story->Selection(), current);
        if (c.mode != GM_LEGEND) {
            EXPECT_TRUE(OnScreen(story->HighlightSprite(c.mode)));
        }
        // The current region blinks.
        Wait(30);
        ui_.Pass();
        EXPECT_FALSE(OnScreen(story->RegionSprite(current)));
        Wait(30);
        ui_.Pass();
        EXPECT_TRUE(OnScreen(story->RegionSprite(current)));
        Wait(3000);
        ui_.Pass();
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD);
        if (c.scenario) {
            char name[8];
            EXPECT_STREQ(MakeScenarioName(name, c.mode, c.level, c.path), c.scenario);
        }
    }
}

TEST_F(Rooms, AFinishedLineIsClearedAndTheLegendStartsWhereClicked) {
    gGlobals.gameMode = 3;
    gGlobals.level = 3;
    Story* story = Enter<Story>(ROOM_STORY);
    ASSERT_NE(story, nullptr);
    EXPECT_TRUE(story->Choosing());
    EXPECT_EQ(gGlobals.gameMode, GM_NONE);
    EXPECT_EQ(story->PendingRoom(), 0);

    gGlobals.gameMode = GM_LEGEND;
    gGlobals.level = 0;
    gGlobals.storyPath = 2;
    story = Enter<Story>(ROOM_STORY);
    ASSERT_NE(story, nullptr);
    ui_.MoveTo(319, 399);  // off the map
    ui_.Pass();
    for (int32 r = 0; r < 15; ++r) EXPECT_FALSE(OnScreen(story->RegionSprite(r))) << r;
    // Hovering lights a region itself.
    const RegionPoints p = PointsOf(7);
    ui_.MoveTo(p.inX, p.inY);
    ui_.Pass();
    EXPECT_EQ(story->Selection(), 7);
    EXPECT_TRUE(OnScreen(story->RegionSprite(7)));
    EXPECT_EQ(NameLabelAt(story), (std::pair<int32, int32>{StoryRegionRow(7).labelX, StoryRegionRow(7).labelY}));
    EXPECT_GT(NameInk(story), 50) << "the region's name";
    ui_.Click(p.inX, p.inY);
    ui_.Pass();
    EXPECT_EQ(gGlobals.legendRegion, 7);
    EXPECT_GE(gGlobals.legendRow, 28);
    EXPECT_LE(gGlobals.legendRow, 31);
    EXPECT_EQ(gGlobals.storyPath, 0);
    EXPECT_EQ(story->PendingRoom(), ROOM_WORLD);
    // The legend's name takes no path: path 1 here gives what path 0 gives
    // the assessment.
    char path0[8];
    EXPECT_STREQ(State().scenarioName, MakeScenarioName(path0, GM_LEGEND, 0, 0));
    EXPECT_STREQ(State().scenarioName, "9252");
    Wait(2001);
    ui_.Pass();
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_WORLD);
}

// Every battle the campaign map and the assessment lead to has what its
// battle and the screens around it read: the map (a missing one ends the
// program when the battle is set up), the objectives, the victory and defeat
// texts and the title; and every cinematic between the stages is in the
// cinematics' table. (The sample data once held only the first stages: a
// won first battle ended the program at the second.)
TEST_F(Rooms, EveryStageOfEveryRoadHasItsBattleAndItsTexts) {
    auto expectBattle = [&](int32 mode, int32 level, int32 path) {
        char name[8];
        const int32 s = std::atoi(MakeScenarioName(name, mode, level, path));
        SCOPED_TRACE(testing::Message() << "mode " << mode << " level " << level << " path " << path << ": " << s);
        ASSERT_NE(s, 0);
        EXPECT_TRUE(AResExists(RES_MAP, s)) << "no map";
        int32 stages[16];
        GetLegendStages(stages, gGlobals.legendRow);
        int32 group = 0, entry = 0;
        GetScenarioTitleText(&group, &entry, mode, mode == GM_LEGEND ? stages[level] : level, path);
        EXPECT_FALSE(Text(group, entry).empty()) << "no title";
        if (mode == GM_LEGEND) {
            for (int32 e : s == 9410 ? std::vector<int32>{9410, 9411} : std::vector<int32>{10, 11, 20, 21})
                EXPECT_FALSE(Text(2010, e).empty()) << "objective " << e;
            EXPECT_FALSE(Text(3010, 2 * level + 1).empty());
            EXPECT_FALSE(Text(3010, 2 * level + 2).empty());
        } else {
            EXPECT_FALSE(Text(2010, s).empty()) << "the objective to win";
            EXPECT_FALSE(Text(2010, s + 1).empty()) << "the objective not to lose";
            EXPECT_FALSE(Text(3010, s).empty()) << "the victory";
            EXPECT_FALSE(Text(3010, s + 1).empty()) << "the defeat";
        }
    };
    for (int32 line = 1; line <= 5; ++line)
        for (int32 path = 1; path <= 2; ++path)
            for (int32 level = 0; level <= 3; ++level) {
                const int32 cinematic = GetCinematicNumber(line, level, path);
                EXPECT_NE(CineTableRow(cinematic), nullptr) << "line " << line << " path " << path << " level " << level;
                if (level <= 2) expectBattle(line, level, path);
            }
    for (int32 row = 0; row < LEGEND_ROWS; ++row) {
        gGlobals.legendRow = row;
        for (int32 level = 0; level < 16; ++level) expectBattle(GM_LEGEND, level, 0);
    }
    EXPECT_NE(CineTableRow(3815), nullptr) << "the legend's last cinematic";
}

// The texts of the campaign rooms and the windows over the battle fit the
// fields they are written into: the map's prompt box (two lines of 62
// pixels), the encyclopedia's statistics labels (from x 71 of the left page
// to its spine), the stage titles of the hall's list, the labels of the
// hall's round buttons.
TEST_F(Rooms, TheirTextsFitTheirFields) {
    struct Case {
        const char* what;
        int32 font, group, first, last;
        int32 width, lines;
    };
    const Case cases[] = {
        {"the map's prompts", 9052, 1000, 1, 3, 62, 2},
        {"the critter page's labels", 9060, 5000, 2, 6, 112 - 71, 1},  // the fold at 112
        {"the hall's stage titles", 9050, 1040, 1, 16, HALL_STAGE_TITLE_WIDTH, 1},
        {"the hall's round buttons", 9050, 1610, 8, 9, 22, 1},
    };
    for (const Case& c : cases)
        for (int32 e = c.first; e <= c.last; ++e) {
            SCOPED_TRACE(testing::Message() << c.what << ": " << c.group << "/" << e);
            const std::string text = Text(c.group, e);
            ASSERT_FALSE(text.empty());
            gFontMgr->SetFont(c.font);
            Rectangle one, wrapped;
            gFontMgr->MeasureString(one, text.c_str(), 1000, 0, 0);
            gFontMgr->MeasureString(wrapped, text.c_str(), c.width, 0, 0);
            if (c.lines == 1) {
                EXPECT_LE(one.Width(), c.width) << text;
            } else {
                // (A measure of n lines is n line heights and one row.)
                EXPECT_LE((wrapped.Height() - 1) / gFontMgr->LineHeight(), c.lines) << text;
            }
        }
    // What the encyclopedia says about a structure, an item or a terrain,
    // from y 27 of its right page (a line a pixel taller than the font's)
    // down to the page's edge at 231, and about a critter from y 23.
    gFontMgr->SetFont(ENCY_FONT_SMALL);
    const int32 line = gFontMgr->LineHeight() + 1;
    auto fitsPage = [&](int32 group, int32 entry, int32 top) {
        SCOPED_TRACE(testing::Message() << group << "/" << entry);
        const std::string text = Text(group, entry);
        ASSERT_FALSE(text.empty());
        Rectangle r;
        gFontMgr->MeasureString(r, text.c_str(), 107, 0, 0);
        const int32 lines = (r.Height() - 1) / gFontMgr->LineHeight();
        EXPECT_LE(top + lines * line, 231) << lines << " lines: " << text;
    };
    for (int32 group : {ENCY_STRUCTURE_TEXTS, ENCY_ITEM_TEXTS, ENCY_TERRAIN_TEXTS})
        for (int32 page = 1; !Text(group, 10 * (page - 1) + 1).empty(); ++page) fitsPage(group, 10 * (page - 1) + 4, 27);
    for (int32 page = 1; page <= ENCY_CRITTER_PAGES; ++page) fitsPage(ENCY_TEXTS + 10 * page, 11, 23);
}

// ---------------------------------------------------------------------------
// The hero choice

TEST_F(Rooms, EachHeroSetsThePathTheNameTheColoursAndTheNextCinematic) {
    struct Case {
        int32 line, path;
        int32 heroEntry;
        int32 cinematic;
        const char* scenario;
    };
    const Case cases[] = {
        {1, 1, 1, 3520, "9110"}, {1, 2, 2, 3545, "9155"}, {2, 1, 3, 3590, "9170"}, {2, 2, 4, 3610, "9215"},
        {3, 1, 5, 3645, "9230"}, {3, 2, 6, 3666, "9275"}, {4, 1, 7, 3696, "9290"}, {4, 2, 8, 3716, "9335"},
        {5, 1, 9, 3755, "9350"}, {5, 2, 10, 3780, "9395"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line * 10 + c.path);
        gGlobals.gameMode = c.line;
        gGlobals.level = 0;
        State().localSideFlag = 4;
        Choose* choose = Enter<Choose>(ROOM_CHOOSE);
        ASSERT_NE(choose, nullptr);
        EXPECT_EQ(choose->NameY(), c.line == 4 ? 55 : 61);
        EXPECT_EQ(choose->HeroEntry(c.path), c.heroEntry);
        EXPECT_EQ(choose->PortraitAnim(c.path), GetPortraitAnim(c.path, 0));
        ASendNotice(NOTICE_CONTROL, choose->OwnGrip(), choose->PortButton(c.path), CTRL_CLICK);
        EXPECT_EQ(gGlobals.storyPath, c.path);
        EXPECT_EQ(State().localSideFlag, 2);
        EXPECT_EQ(std::string(gGlobals.playerChar.name), Text(SQUIB_HERO_NAMES, c.heroEntry));
        // Hero 2 swaps the sides' colours against hero 1.
        EXPECT_EQ(State().sideColours[2], c.path == 1 ? 2 : 1);
        EXPECT_EQ(State().sideColours[4], c.path == 1 ? 1 : 2);
        EXPECT_EQ(gGlobals.cinematicNumber, c.cinematic);
        ASSERT_NE(CineTableRow(c.cinematic), nullptr);
        EXPECT_EQ(CineTableRow(c.cinematic)->roomAfter, ROOM_STORY);
        EXPECT_STREQ(State().scenarioName, c.scenario);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_CINE);
    }
}

TEST_F(Rooms, APortraitSpeaksItsHeroOnceEachTimeThePointerComesToIt) {
    gGlobals.gameMode = 2;
    PlayedSounds played;
    Choose* choose = Enter<Choose>(ROOM_CHOOSE);
    ASSERT_NE(choose, nullptr);
    auto centre = [&](int path) {
        Guy* g = AFindObject<Guy>(choose->PortButton(path));
        const Rectangle& r = g->Scrim().screenRect;
        return std::pair<int32, int32>{(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
    };
    const int32 heading = 1710 * 10000 + 11;
    EXPECT_EQ(choose->LastSpeech(), heading) << "the heading, at the first cycle";
    std::vector<uint32> spoken = {uint32(heading)};
    EXPECT_EQ(played.On(app_->roomSound.OwnGrip()), spoken);
    // Each cycle on a portrait queues its name; the room keeps the newest
    // and speaks it when it is not the speech it started last (the sound
    // plays nothing here, so the room is free at every cycle): a cycle plays
    // what the cycles before it queued, then queues what lies under the
    // pointer.
    const int32 hero[3] = {0, SQUIB_HERO_NAMES * 10000 + choose->HeroEntry(1),
                           SQUIB_HERO_NAMES * 10000 + choose->HeroEntry(2)};
    int previous = 0;
    for (int path : {1, 1, 2, 2, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "portrait " << path);
        const auto [x, y] = centre(path);
        ui_.MoveTo(x, y);
        for (int i = 0; i < 3; ++i) {
            ui_.Pass();
            EXPECT_LE(State().speechCount, 1) << "never more than one waits";
        }
        EXPECT_EQ(choose->LastSpeech(), hero[path]);
        if (path != previous) spoken.push_back(uint32(hero[path]));
        previous = path;
        EXPECT_EQ(played.On(app_->roomSound.OwnGrip()), spoken) << "once each time the pointer comes to it";
    }
    // Off the portraits nothing more is queued.
    ui_.MoveTo(160, 300);
    ui_.Pass(2);
    EXPECT_EQ(State().speechCount, 0);
    EXPECT_EQ(choose->LastSpeech(), hero[2]);
    EXPECT_EQ(played.plays.size(), spoken.size()) << "every speech on the room sound";
    ASendNotice(NOTICE_CONTROL, choose->OwnGrip(), choose->DiskButton(), CTRL_CLICK);
    EXPECT_NE(FrontPopup<OptionMenu>(), nullptr) << "the disk opens the option panel";
}

}  // namespace
