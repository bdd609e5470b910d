// The death screen (room 7): the defeat table's row of every scenario (and
// the neutral row of one outside it), the screen a row gives (its palette,
// epitaph, lament and the new story button's caption), and its four buttons:
// (button, then the popup's Done) -> the room asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "DEATH.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "OPTMENU.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "SAVEMENU.HPP"
#include "SOUNDMGR.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "room_fixture.hpp"

using namespace vrhtest;

namespace {

class DeathRoom : public RoomTest {
protected:
    Death* EnterWith(int32 mode, int32 level, const char* scenario) {
        VRH_RoomMgr::CloseRoom();
        gGlobals.gameMode = mode;
        gGlobals.level = level;
        gGlobals.storyPath = mode <= 5 ? 1 : 0;
        std::snprintf(App().scenarioName, sizeof App().scenarioName, "%s", scenario);
        return Enter<Death>(ROOM_DEATH);
    }
    template <class P>
    static P* Front() {
        return dynamic_cast<P*>(AFindObject<Object>(grip(gContextMgr->Contexts().GetValue(1))));
    }
};

// Rows 300 to 371 of a 320 x 400 canvas (its header first): under the
// picture, above the story line's name.
std::vector<uint8> EpitaphRows(const uint8* canvas) {
    const uint8* p = canvas + CEL_HEADER_BYTES + 300 * SCREEN_WIDTH;
    return std::vector<uint8>(p, p + 72 * SCREEN_WIDTH);
}

// Those rows of the screen's backdrop with the defeat's picture at (45, 82)
// and, when given, an epitaph as the screen writes it: font 9052 in its
// colours, centred across the screen from y 330.
std::vector<uint8> BackdropRows(int32 picture, const char* epitaph) {
    int32 number = 0;
    grip canvas = RoomArt::Canvas(&number, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    uint8* pixels = RoomArt::Pixels(canvas);
    DrawCel(pixels, 0, 0, RES_ANIM, DEATH_BACKGROUND, 1, false, 0, false);
    DrawCel(pixels, 45, 82, RES_ANIM, picture, 1, false, 0, false);
    const uint8 colours[7] = {254, 141, 139, 184, 185, 183, 0};
    const int32 font = gFontMgr->FontNumber();
    if (epitaph) RoomArt::Text(canvas, 9052, colours, 0, 330, epitaph, SCREEN_WIDTH, 1);
    gFontMgr->SetFont(font);
    std::vector<uint8> rows = EpitaphRows(pixels);
    RoomArt::FreeCanvas(canvas);
    return rows;
}

TEST_F(DeathRoom, EveryScenarioOfTheTableHasItsRowAndOthersTheNeutralOne) {
    struct Case {
        std::vector<int32> scenarios;
        int32 epitaph, music, picture;
    };
    const Case cases[] = {
        {{9110, 9130, 9150}, 1, 7006, 3535}, {{9115, 9135, 9155}, 2, 7006, 3560},
        {{9170, 9190, 9210}, 3, 7026, 3602}, {{9175, 9195, 9215}, 4, 7026, 3620},
        {{9230, 9250, 9270}, 5, 7046, 3660}, {{9235, 9255, 9275}, 6, 7046, 3678},
        {{9290, 9310, 9330}, 7, 7066, 3710}, {{9295, 9315, 9335}, 8, 7066, 3730},
        {{9350, 9370, 9390}, 9, 7082, 3770}, {{9355, 9375, 9395}, 10, 7082, 3795},
    };
    for (const Case& c : cases)
        for (int32 s : c.scenarios) {
            SCOPED_TRACE(s);
            const DefeatRow r = DefeatRowOf(s, 1, 0);
            EXPECT_EQ(r.epitaph, c.epitaph);
            EXPECT_EQ(r.music, c.music);
            EXPECT_EQ(r.picture, c.picture);
        }
    // The legend campaign: one row, its lament by the stage.
    const int32 laments[3] = {7006, 7046, 7082};
    for (int32 level = 0; level < 16; ++level) {
        const DefeatRow r = DefeatRowOf(9192, GM_LEGEND, level);
        EXPECT_EQ(r.epitaph, 100);
        EXPECT_EQ(r.picture, 3820);
        EXPECT_EQ(r.music, laments[level % 3]) << level;
    }
    // Outside the table: a row of real pictures and texts, never palette 0 or
    // epitaph 0.
    for (int32 s : {9118, 9112, 0, 9111, 99999}) {
        SCOPED_TRACE(s);
        const DefeatRow r = DefeatRowOf(s, 1, 0);
        EXPECT_NE(r.epitaph, 0);
        EXPECT_NE(r.picture, 0);
        EXPECT_EQ(r, DefeatRowOf(9118, 0, 0));
    }
    // Every row's picture, palette, lament and epitaph is in the data.
    for (const DefeatRow& r : {DefeatRowOf(9110, 1, 0), DefeatRowOf(9395, 5, 0), DefeatRowOf(1, GM_LEGEND, 2),
                               DefeatRowOf(1, 1, 0)}) {
        EXPECT_TRUE(AResExists(RES_ANIM, r.picture)) << r.picture;
        EXPECT_TRUE(AResExists(RES_PALETTE, r.picture)) << r.picture;
        EXPECT_TRUE(AResExists(RES_SOUND, r.music)) << r.music;
        EXPECT_FALSE(Text(DEATH_EPITAPHS, r.epitaph).empty()) << r.epitaph;
    }
}

TEST_F(DeathRoom, TheScreenShowsItsRowAndStartsTheLamentAtItsFirstPass) {
    struct Case {
        const char* what;
        int32 mode, level;
        const char* scenario;
        int32 picture, music, newStoryLabel;
    };
    const Case cases[] = {
        {"a story battle", 2, 1, "9195", 3620, 7026, 4},
        {"a legend stage", GM_LEGEND, 4, "9212", 3820, 7046, 56},
        {"a battle outside the table", 1, 0, "9118", 3535, 7006, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayedSounds played;
        Death* room = EnterWith(c.mode, c.level, c.scenario);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->Row().picture, c.picture);
        EXPECT_EQ(room->Row().music, c.music);
        EXPECT_TRUE(room->Started());
        EXPECT_NE(room->Music(), 0);
        // The first pass: the lament on a sound of the pool, repeating until
        // stopped, and the epitaph spoken once on the room sound; no pass
        // after it starts either again.
        ui_.Pass(3);
        const uint32 spoken = uint32(DEATH_EPITAPHS) * 10000u + uint32(room->Row().epitaph);
        ASSERT_EQ(played.plays.size(), 2u);
        const PlayedSounds::Play& music = played.plays[0];
        EXPECT_EQ(music.sound, room->Music());
        EXPECT_NE(music.sound, app_->roomSound.OwnGrip());
        EXPECT_EQ(music.number, uint32(c.music));
        EXPECT_LE(music.loops, 0) << "repeating";
        EXPECT_EQ(music.volume, 127);
        EXPECT_EQ(music.pan, 0x8000u);
        const PlayedSounds::Play& epitaph = played.plays[1];
        EXPECT_EQ(epitaph.sound, app_->roomSound.OwnGrip());
        EXPECT_EQ(epitaph.number, spoken);
        EXPECT_EQ(epitaph.loops, 1);
        EXPECT_EQ(epitaph.volume, 127);
        EXPECT_EQ(epitaph.pan, MakePan(100, 100));
        // The epitaph, centred across the screen from y 330 in the heading
        // font: the pixels the backdrop and the picture do not account for
        // above the story line's name at 372.
        const std::string words = Text(DEATH_EPITAPHS, room->Row().epitaph);
        const std::vector<uint8> band = EpitaphRows(AGetResData(room->CanvasCel()));
        EXPECT_NE(band, BackdropRows(c.picture, nullptr));
        EXPECT_TRUE(band == BackdropRows(c.picture, words.c_str())) << words;
        // The room palette is the picture's (outside the sides' colours).
        TPalette expected;
        expected.Load(c.picture);
        EXPECT_EQ(std::memcmp(room->Palette().Table(), expected.Table(), 3 * 192), 0);
        VRH_Button* b = AFindObject<VRH_Button>(room->ButtonGrip(Death::kNewStory));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::string(b->Label(1)), Text(OPTION_TEXTS, c.newStoryLabel));
        EXPECT_EQ(std::string(AObject<VRH_Button>(room->ButtonGrip(Death::kReplay))->Label(1)), "Replay");
        // The defeat's picture lies on the canvas at (45, 82).
        const uint8* canvas = AGetResData(room->CanvasCel()) + CEL_HEADER_BYTES;
        EXPECT_EQ(canvas[(82 + 1) * SCREEN_WIDTH + 45 + 1], ReadCel(RES_ANIM, c.picture).At(1, 1));
    }
    // Cleaned up, the lament stops.
    Death* room = AFindObject<Death>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(room, nullptr);
    room->Cleanup();
    EXPECT_EQ(room->Music(), 0);
}

TEST_F(DeathRoom, EachButtonOpensItsPopupAndItsDoneCarriesTheChoiceOut) {
    struct Case {
        const char* what;
        int32 mode;
        int button;
        uint8 kind;    // the confirmation's, or 0: the load screen
        int32 room;    // asked for once the popup's Done is pressed
    };
    const Case cases[] = {
        {"replay", 1, Death::kReplay, OPT_REPLAY, ROOM_WORLD},
        {"a new story", 1, Death::kNewStory, OPT_NEW_STORY, ROOM_STORY},
        {"a new legend", GM_LEGEND, Death::kNewStory, OPT_NEW_STORY, ROOM_MAKECHAR},
        {"leave", 1, Death::kLeave, OPT_LEAVE, ROOM_MAINMENU},
        {"load", 1, Death::kLoad, 0, ROOM_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGlobals.sideExperience[2] = 900;
        gGlobals.expAtStart = 300;
        Death* room = EnterWith(c.mode, 1, c.mode == GM_LEGEND ? "9212" : "9130");
        ASSERT_NE(room, nullptr);
        const TClipRect& r = AObject<VRH_Button>(room->ButtonGrip(c.button))->Scrim().clipArea;
        ui_.Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_NONE) << "the screen itself changes no room";
        if (c.kind == 0) {
            SaveMenu* load = Front<SaveMenu>();
            ASSERT_NE(load, nullptr);
            EXPECT_EQ(load->Mode(), SAVE_MENU_RESTORE);
            EXPECT_EQ(load->Parent(), 0);
            load->Cleanup();
            continue;
        }
        SubOptionMenu* menu = Front<SubOptionMenu>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->Kind(), c.kind);
        EXPECT_EQ(menu->Parent(), 0);
        const TClipRect& d = AObject<VRH_Button>(menu->DoneButton())->Scrim().clipArea;
        ui_.Click((d.x1 + d.x2) / 2, (d.y1 + d.y2) / 2);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), c.room);
        if (c.kind == OPT_REPLAY) {
            EXPECT_EQ(gGlobals.sideExperience[2], 300) << "the experience of the battle's start";
            EXPECT_EQ(gGlobals.level, 1) << "a lost battle raised no level";
        }
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
    }
}

}  // namespace
