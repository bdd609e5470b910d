// Character creation and the new legend's introduction: the character's
// fields after each picker and after Done (charId.dat byte for byte), the
// name lists, the name box, and the introduction's speech and exit.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "INTROHALL.HPP"
#include "MAKECHAR.HPP"
#include "PALETTE.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "standin_room.hpp"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRH_DG.HPP"
#include "cine_fixture.hpp"
#include "squib_fixture.hpp"
#include "OPTMENU.HPP"
#include "battle_fixture.hpp"
#include "ui_fixture.hpp"

using namespace vrhtest;

namespace {

constexpr uint8 kEnter = 28;

class Legend : public testing::Test {
protected:
    Legend() : ui_(data_.path()) {
        gGlobals = GameGlobals();
        gGlobals.gameMode = GM_LEGEND;
        ASeedRandom(4242);
        app_ = new VRH_Application;
        gGlobals.appGrip = app_->OwnGrip();
    }
    ~Legend() override {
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
    void Press(MakeChar* room, const char* button, int32 reply = CTRL_CLICK) {
        ASendNotice(NOTICE_CONTROL, room->OwnGrip(), room->Button(button), reply);
    }
    // The character's fields agree with the room's choice.
    void ExpectFields(MakeChar* room) {
        const CharacterRecord& c = gGlobals.playerChar;
        EXPECT_EQ(c.head, 2850 + 2 * room->Head());
        EXPECT_EQ(c.face, MakeChar::FaceBase(c.category) + 2 * room->Face());
        EXPECT_EQ(c.body, 3000 + 2 * room->Body());
        EXPECT_TRUE(MakeChar::HeadAllowed(room->Head(), c.category)) << room->Head();
        EXPECT_TRUE(MakeChar::BodyAllowed(room->Body(), c.category)) << room->Body();
        EXPECT_LT(room->Face(), MakeChar::FaceCount(c.category));
        EXPECT_STREQ(c.name, room->NameText());
    }
    static std::string Text(int32 group, int32 entry) {
        SquibRes s;
        const char* t = s.GetSquib(group, uint32(entry), true);
        return t ? t : "";
    }
    std::vector<uint8> CharIdBytes() {
        std::ifstream in(data_.path() / "charId.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    LinkedDataDir data_;
    UiWorld ui_;
    VRH_Application* app_;
};

TEST_F(Legend, TheRoomStartsWithARandomCharacterOfItsCategory) {
    for (uint32 seed : {1u, 77u, 4242u, 99991u}) {
        SCOPED_TRACE(seed);
        ASeedRandom(seed);
        MakeChar* room = Enter<MakeChar>(ROOM_MAKECHAR);
        ASSERT_NE(room, nullptr);
        const int32 category = gGlobals.playerChar.category;
        EXPECT_TRUE(category == 1 || category == 2 || category == 4);
        ExpectFields(room);
        EXPECT_GE(room->NameEntry(), 2);
        const int32 group = category == 1 ? 1420 : category == 2 ? 1430 : 1440;
        EXPECT_EQ(std::string(gGlobals.playerChar.name), Text(group, room->NameEntry()));
        EXPECT_LE(std::strlen(gGlobals.playerChar.name), 15u);
        // The category's button is the one that is on.
        for (const char* b : {"man", "woman", "other"}) {
            const bool mine = (std::string(b) == "man" && category == 1) ||
                              (std::string(b) == "woman" && category == 2) ||
                              (std::string(b) == "other" && category == 4);
            EXPECT_EQ(AFindObject<VRH_Button>(room->Button(b))->State(), mine ? BUTTON_TRUE : BUTTON_FALSE) << b;
        }
        EXPECT_EQ(gGlobals.playerChar.colour & 1, 0);
    }
}

// Every head over every face of every category leaves the face's eyes in
// sight (a helmet once covered them), and the portrait's frame in character
// creation holds it over a dark well, against which every skin tone stands
// out (the parchment showed through, as light as the palest skin).
TEST_F(Legend, EveryPortraitShowsItsEyesOverAWellItsSkinStandsOutFrom) {
    TPalette palette;
    palette.Load(8150);
    // How far apart two colours of the palette lie (the largest of the
    // three channels' differences).
    auto apart = [&](uint8 a, uint8 b) {
        const uint8* p = palette.Table() + 3 * a;
        const uint8* q = palette.Table() + 3 * b;
        return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
    };
    // The frame (50 x 82, packed): its pixels as the room draws them.
    const uint8 well = GetCelPixel(25, 41, RES_ANIM, 8154, 1);
    for (int y = 2; y < 80; ++y)
        for (int x = 2; x < 48; ++x) ASSERT_EQ(GetCelPixel(x, y, RES_ANIM, 8154, 1), well) << x << "," << y;
    for (int32 category : {CATEGORY_MAN, CATEGORY_WOMAN, CATEGORY_OTHER})
        for (int32 f = 0; f < MakeChar::FaceCount(category); ++f) {
            const CelPixels face = ReadCel(RES_ANIM, MakeChar::FaceBase(category) + 2 * f);
            SCOPED_TRACE(testing::Message() << "face " << MakeChar::FaceBase(category) + 2 * f);
            // The skin beside the nose.
            EXPECT_GE(apart(face.At(18, 36), well), 60) << "skin " << int(face.At(18, 36));
            int eyes = 0;
            for (int32 h = 0; h < MAKECHAR_HEADS; ++h) {
                const CelPixels head = ReadCel(RES_ANIM, 2850 + 2 * h);
                for (int y = 0; y < face.height; ++y)
                    for (int x = 0; x < face.width; ++x)
                        if (face.At(x, y) == 255) {
                            eyes += h == 0;
                            EXPECT_EQ(head.At(x, y), 254) << "head " << 2850 + 2 * h << " over an eye at " << x << "," << y;
                        }
            }
            EXPECT_GE(eyes, 4) << "two eyes with their whites";
        }
}

TEST_F(Legend, TheArrowsStepThePartsAndTheColourWithinWhatTheCategoryAllows) {
    MakeChar* room = Enter<MakeChar>(ROOM_MAKECHAR);
    ASSERT_NE(room, nullptr);
    // Woman, then heads forward until head 5 (woman only); man moves it past
    // head 6 (woman only too) to head 7.
    Press(room, "woman", CTRL_PRESS_TRUE);
    ASSERT_EQ(gGlobals.playerChar.category, CATEGORY_WOMAN);
    ExpectFields(room);
    for (int i = 0; i < 20 && room->Head() != 5; ++i) Press(room, "right 0");
    ASSERT_EQ(room->Head(), 5);
    Press(room, "man", CTRL_PRESS_TRUE);
    EXPECT_EQ(room->Head(), 7);
    EXPECT_EQ(AFindObject<VRH_Button>(room->Button("woman"))->State(), BUTTON_FALSE);
    ExpectFields(room);
    // Man at body 2 (man only); woman moves it to body 3.
    for (int i = 0; i < 20 && room->Body() != 2; ++i) Press(room, "left 2");
    ASSERT_EQ(room->Body(), 2);
    Press(room, "woman", CTRL_PRESS_TRUE);
    EXPECT_EQ(room->Body(), 3);
    ExpectFields(room);

    // Faces wrap within the category's set, both ways.
    const int32 faces = MakeChar::FaceCount(CATEGORY_WOMAN);
    for (int i = 0; i < faces; ++i) {
        const int32 before = room->Face();
        Press(room, "right 1");
        EXPECT_EQ(room->Face(), before + 1 >= faces ? 0 : before + 1);
    }
    for (int i = 0; i < 3; ++i) {
        const int32 before = room->Face();
        Press(room, "left 1");
        EXPECT_EQ(room->Face(), before == 0 ? faces - 1 : before - 1);
    }
    ExpectFields(room);

    // The colour: 6 forward gives 0, 0 back gives 6; the palette's 192..199
    // take the ramp.
    for (int i = 0; i < 4 && gGlobals.playerChar.colour != 6; ++i) Press(room, "right 3");
    ASSERT_EQ(gGlobals.playerChar.colour, 6);
    Press(room, "right 3");
    EXPECT_EQ(gGlobals.playerChar.colour, 0);
    Press(room, "left 3");
    EXPECT_EQ(gGlobals.playerChar.colour, 6);
    TPalette schemes;
    schemes.Load(SIDE_SCHEME_PALETTE);
    EXPECT_EQ(0, std::memcmp(room->Palette().Table() + 3 * 192, schemes.Table() + 3 * (192 + 24), 24));

    // Pressing the selected category again leaves it selected.
    Press(room, "woman", CTRL_PRESS_FALSE);
    EXPECT_EQ(AFindObject<VRH_Button>(room->Button("woman"))->State(), BUTTON_TRUE);
    EXPECT_EQ(gGlobals.playerChar.category, CATEGORY_WOMAN);

    // The disk opens the option panel over the room.
    Press(room, "disk");
    EXPECT_NE(FrontPopup<OptionMenu>(), nullptr);
}

TEST_F(Legend, RandomChoicesDrawFromTheSynchronisedGeneratorAndNeverRepeatAName) {
    MakeChar* room = Enter<MakeChar>(ROOM_MAKECHAR);
    ASSERT_NE(room, nullptr);
    for (int i = 0; i < 12; ++i) {
        const int32 head = room->Head(), face = room->Face(), body = room->Body();
        const int32 ramp = gGlobals.playerChar.colour / 2;
        const uint32 calls = gGlobals.randGenCalls;
        Press(room, "random char");
        EXPECT_GE(gGlobals.randGenCalls, calls + 4);
        EXPECT_NE(room->Face(), face);
        EXPECT_NE(gGlobals.playerChar.colour / 2, ramp);
        EXPECT_EQ(gGlobals.playerChar.colour % 2, 0);
        (void)head;
        (void)body;
        ExpectFields(room);
    }
    for (int i = 0; i < 12; ++i) {
        const int32 entry = room->NameEntry();
        const uint32 calls = gGlobals.randGenCalls;
        Press(room, "random name");
        EXPECT_NE(room->NameEntry(), entry);
        EXPECT_GT(gGlobals.randGenCalls, calls);
        EXPECT_STREQ(AFindObject<VRH_Box>(room->NameBox())->Text(), gGlobals.playerChar.name);
        ExpectFields(room);
    }
}

TEST_F(Legend, NameCountsThatAreNoPositiveNumberGiveNoName) {
    struct Case {
        const char* text;
        int32 count;
    };
    for (const Case& c : {Case{"9", 9}, Case{"1", 1}, Case{" 12", 12}, Case{"0", 0}, Case{"-3", 0},
                          Case{"many", 0}, Case{"", 0}, Case{"99999999999999999999", 0}})
        EXPECT_EQ(MakeChar::ParseNameCount(c.text), c.count) << c.text;
    EXPECT_EQ(MakeChar::ParseNameCount(nullptr), 0);

    // Texts put into the fixed name fields are cut to fit.
    char slot[22];
    EXPECT_STREQ(CopyBounded(slot, sizeof slot, "A region name far too long to fit"), "A region name far too");
    EXPECT_STREQ(CopyBounded(slot, 1, "x"), "");
    EXPECT_STREQ(CopyBounded(slot, sizeof slot, nullptr), "");
    CharacterRecord c;
    c.SetName(std::string(60, 'n').c_str());
    EXPECT_EQ(std::strlen(c.name), size_t(CHAR_NAME_MAX - 1));
}

// A name list whose count is no positive number gives no name and draws
// nothing from the synchronised generator (ARandom(0) would be drawn
// otherwise); one of a single name keeps giving it, with one draw each time.
TEST(MakeCharNames, AListWithoutAUsableCountGivesNoNameAndDrawsNothing) {
    struct Case {
        const char* count;
        const char* want;  // the name given
        uint32 draws;      // ARandom's draws for it
    };
    const Case cases[] = {
        {"0", "", 0}, {"-2", "", 0}, {"many", "", 0}, {"", "", 0}, {"1", "Ulla", 1}, {"1", "Ulla", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count \"" << c.count << "\"");
        gGlobals = GameGlobals();
        gGlobals.playerChar.category = CATEGORY_WOMAN;
        gGlobals.playerChar.SetName("before");
        GameTexts texts({{1430, {{1, c.count}, {2, "Ulla"}, {3, "Vera"}}}});
        ASeedRandom(77);
        MakeChar room;
        const uint32 calls = gGlobals.randGenCalls;
        room.RandomName();
        EXPECT_STREQ(gGlobals.playerChar.name, c.want);
        EXPECT_EQ(gGlobals.randGenCalls - calls, c.draws);
        EXPECT_EQ(room.NameEntry(), c.draws ? 2 : 0);
    }
    gGlobals = GameGlobals();
}

TEST_F(Legend, ATypedNameStaysAcrossCategoriesUntilARandomOne) {
    MakeChar* room = Enter<MakeChar>(ROOM_MAKECHAR);
    ASSERT_NE(room, nullptr);
    Press(room, "custom name");
    VRH_Box* box = AFindObject<VRH_Box>(room->NameBox());
    ASSERT_TRUE(box->HasFocus());
    // Clear the drawn name, then type more than the box holds.
    for (int i = 0; i < 20; ++i) ui_.Key(14);  // Backspace
    for (uint8 key : {30, 48, 46, 32, 18, 19, 30, 48, 46, 32, 18, 19, 30, 48, 46, 32, 18, 19}) ui_.Key(key);
    ui_.Key(kEnter);
    ui_.Drain();
    EXPECT_TRUE(room->CustomName());
    EXPECT_EQ(std::strlen(gGlobals.playerChar.name), 15u) << gGlobals.playerChar.name;
    const std::string typed = gGlobals.playerChar.name;
    const int32 other = gGlobals.playerChar.category == CATEGORY_MAN ? CATEGORY_OTHER : CATEGORY_MAN;
    Press(room, other == CATEGORY_MAN ? "man" : "other", CTRL_PRESS_TRUE);
    EXPECT_EQ(std::string(gGlobals.playerChar.name), typed);
    Press(room, "random name");
    EXPECT_FALSE(room->CustomName());
    EXPECT_NE(std::string(gGlobals.playerChar.name), typed);
    // A random name is replaced by the new category's.
    const int32 entryBefore = room->NameEntry();
    const uint32 calls = gGlobals.randGenCalls;
    Press(room, other == CATEGORY_MAN ? "woman" : "man", CTRL_PRESS_TRUE);
    EXPECT_GT(gGlobals.randGenCalls, calls);
    (void)entryBefore;
    ExpectFields(room);
}

TEST_F(Legend, DoneTakesANewIdEveryTimeAndGoesToTheIntroduction) {
    std::vector<uint8> want = {1, 0, 0, 0};
    for (int32 id = 1; id <= 2; ++id) {
        MakeChar* room = Enter<MakeChar>(ROOM_MAKECHAR);
        ASSERT_NE(room, nullptr);
        app_->state.localSideFlag = 4;
        Press(room, "right 3");
        const int32 colour = gGlobals.playerChar.colour;
        Press(room, "done");
        EXPECT_EQ(gGlobals.playerChar.id, id);
        want[0] = uint8(id);
        EXPECT_EQ(CharIdBytes(), want);
        EXPECT_EQ(app_->state.localSideFlag, 2);
        EXPECT_EQ(app_->state.sideColours[2], colour / 2 + 1);
        EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_INTROHALL);
        VRH_RoomMgr::SwitchRoom();
    }
    // With the disk files off no file is written and the id is 1.
    std::filesystem::remove(data_.path() / "charId.dat");
    gGlobals.diskFiles = 0;
    MakeChar* room = Enter<MakeChar>(ROOM_MAKECHAR);
    Press(room, "done");
    EXPECT_EQ(gGlobals.playerChar.id, 1);
    EXPECT_FALSE(std::filesystem::exists(data_.path() / "charId.dat"));
    Press(room, "disk");
    EXPECT_EQ(FrontPopup<OptionMenu>(), nullptr) << "with the room on its way out the panel closes at once";
}

// Beside Go stands the hall's delete button as the hall shows it on a new
// legend: disabled, and labelled as there, not a blank stone.
TEST_F(Legend, TheIntroductionShowsTheHallsDeleteButtonDisabledWithItsLabel) {
    gGlobals.playerChar.head = 2850;
    gGlobals.playerChar.face = 2900;
    gGlobals.playerChar.body = 3000;
    gGlobals.playerChar.SetName("Hadrik the Bold");
    IntroHall* room = Enter<IntroHall>(ROOM_INTROHALL);
    ASSERT_NE(room, nullptr);
    const uint8* canvas = RoomArt::Pixels(room->CanvasCel());
    ASSERT_NE(canvas, nullptr);
    const uint8* px = canvas + CEL_HEADER_BYTES;
    const int width = ReadCelHeader(canvas).width;
    // The disabled label's colours (the hall's delete button's, state 3).
    int fore = 0, second = 0;
    for (int y = 236; y < 236 + 26; ++y)
        for (int x = 262; x < 262 + 26; ++x) {
            fore += px[size_t(y) * width + x] == 214;
            second += px[size_t(y) * width + x] == 216;
        }
    EXPECT_GT(fore + second, 10) << "the delete button carries its label";
    // Only one button besides the disk is there to press: the exit (Go).
    EXPECT_NE(room->ExitButton(), 0);
    EXPECT_NE(room->DiskButton(), 0);
}

TEST_F(Legend, TheIntroductionSpeaksOnceAndLeavesForTheMap) {
    gGlobals.playerChar.head = 2850;
    gGlobals.playerChar.face = 2900;
    gGlobals.playerChar.body = 3000;
    gGlobals.playerChar.colour = 4;
    gGlobals.playerChar.SetName("Hadrik the Bold");
    PlayedSounds played;
    IntroHall* room = Enter<IntroHall>(ROOM_INTROHALL);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->LastSpeech(), 1610 * 10000 + 20) << "started on the first cycle";
    EXPECT_EQ(app_->state.speechCount, 0);
    ui_.Pass(5);
    EXPECT_EQ(room->LastSpeech(), 1610 * 10000 + 20);
    EXPECT_EQ(played.On(app_->roomSound.OwnGrip()), std::vector<uint32>{1610u * 10000 + 20}) << "spoken once";
    // The application's keys are not taken here.
    for (int32 key : {45, 59, 68, 87, 88}) {
        Message m{};
        m.msgClass = MSG_EVENT;
        m.type = EV_KEY_DOWN;
        m.value = key;
        EXPECT_EQ(room->HandleMsg(m), 0) << key;
    }
    // The colour's ramp is in 192..199.
    TPalette schemes;
    schemes.Load(SIDE_SCHEME_PALETTE);
    EXPECT_EQ(0, std::memcmp(room->Palette().Table() + 3 * 192, schemes.Table() + 3 * (192 + 16), 24));
    ASendNotice(NOTICE_CONTROL, room->OwnGrip(), room->DiskButton(), CTRL_CLICK);
    EXPECT_NE(FrontPopup<OptionMenu>(), nullptr) << "the disk opens the option panel";
    ASendNotice(NOTICE_CONTROL, room->OwnGrip(), room->ExitButton(), CTRL_CLICK);
    EXPECT_EQ(VRH_RoomMgr::PendingRoom(), ROOM_STORY);
}

}  // namespace
