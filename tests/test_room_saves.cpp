// Every room whose option panel offers Save loads back what it saved: the
// player opens the panel with the room's disk button (Esc in the battle),
// chooses Save, a slot and Return; a fresh process started at the main menu
// restores the slot and finds the same room, which still answers its disk
// button with the option panel. And saved rooms that name what the room
// could not use (a sprite outside the context showing it, a canvas or a
// digit's copy that is no picture, a kept cursor that is not there) are
// refused, the room left as it was.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "ASSESS.HPP"
#include "CHOOSE.HPP"
#include "CREDITS.HPP"
#include "CONTEXT.HPP"
#include "HALL.HPP"
#include "INTROHALL.HPP"
#include "MOUSEINT.HPP"
#include "MAKECHAR.HPP"
#include "OPTMENU.HPP"
#include "SAVEMENU.HPP"
#include "SAVEMGR.HPP"
#include "SCRIMAGE.HPP"
#include "STORY.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "fresh_restore.hpp"
#include "room_people.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

struct RoomCase {
    std::string name;
    int32 room;
    int32 mode;
    int32 level;
    int32 scenario;  // the battle it comes after (0: none)
    int32 before;    // the room it is entered from (0: the main menu)
};

void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.name; }

// The program at the main menu on a data directory of its own (the rooms
// write their progress files there).
BattleOptions AtTheMenu(const LinkedDataDir& data) { return MainMenuOptions(data.path()); }

const RoomCase kRooms[] = {
    {"NewStoryMap", ROOM_STORY, GM_NONE, 0, 0, 0},
    {"LegendMap", ROOM_STORY, GM_LEGEND, 0, 0, 0},
    {"CharacterCreation", ROOM_MAKECHAR, GM_LEGEND, 0, 0, 0},
    {"HeroChoice", ROOM_CHOOSE, 1, 0, 0, 0},
    {"IntroductionHall", ROOM_INTROHALL, GM_LEGEND, 0, 0, 0},
    {"HallOfLegends", ROOM_HALL, GM_LEGEND, 0, 0, 0},
    {"HallAfterALegendStage", ROOM_HALL, GM_LEGEND, 1, 9292, ROOM_ASSESS},
    {"Assessment", ROOM_ASSESS, 1, 0, 9155, 0},
    {"Battle", ROOM_WORLD, GM_NONE, 0, kOpenField, 0},
};

// The disk button of the current room (0 for the battle, whose panel Esc
// opens).
grip DiskOf(int32 room) {
    const grip g = gGlobals.roomMgr.roomGrip;
    switch (room) {
        case ROOM_STORY: return AObject<Story>(g)->DiskButton();
        case ROOM_MAKECHAR: return AObject<MakeChar>(g)->DiskButton();
        case ROOM_CHOOSE: return AObject<Choose>(g)->DiskButton();
        case ROOM_INTROHALL: return AObject<IntroHall>(g)->DiskButton();
        case ROOM_HALL: return AObject<Hall>(g)->DiskButton();
        case ROOM_ASSESS: return AObject<Assess>(g)->DiskButton();
        default: return 0;
    }
}

// The option panel opened as the player opens it.
OptionMenu* OpenPanel(BattleFixture& b, int32 room) {
    if (room == ROOM_WORLD)
        PressKey(b, SDL_SCANCODE_ESCAPE);
    else
        ClickButton(b, DiskOf(room));
    return FrontPopup<OptionMenu>();
}

// The room entered from the main menu, in the game mode (after the battle of
// the scenario when one is given).
void EnterRoom(BattleFixture& b, int32 room, int32 mode, int32 scenario = 0, int steps = 3) {
    b.Step(5);
    gGlobals.gameMode = mode;
    if (scenario) std::snprintf(CurrentAppState()->scenarioName, 8, "%d", scenario);
    VRH_RoomMgr::NewRoom(room);
    b.Step(steps);
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), room);
}

// Saved with the change made and undone at once (the game never runs with
// it): the restore is refused for the reason.
void ExpectRefused(const std::function<void()>& change, const std::function<void()>& undo, const char* reason) {
    const uint16* v = gGlobals.saveVersion;
    change();
    const int saved = gSaveMgr.Save(5, v[0], v[1], v[2], "refused");
    undo();
    ASSERT_EQ(saved, SAVE_OK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(gSaveMgr.Load(5, v[0], v[1], v[2]), SAVE_ERR_READ);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(reason), std::string::npos) << err;
}

// What the restoring run and the saving run compare: the room, its class,
// the game mode and level, and what the room itself shows.
std::string Describe() {
    const grip g = gGlobals.roomMgr.roomGrip;
    const Object* room = AFindObject<Object>(g);
    std::ostringstream out;
    out << "room " << VRH_RoomMgr::CurrentRoom() << " (" << (room ? room->Name() : "none") << "), mode "
        << gGlobals.gameMode << ", level " << gGlobals.level;
    if (const Story* s = AFindObject<Story>(g))
        // (The region under the pointer is not the game's: the pointer is the
        // player's.)
        out << "; choosing " << s->Choosing() << ", done " << s->DoneFlags() << ", lines " << s->Name(0) << " "
            << s->Name(STORY_NAMES - 1);
    if (const MakeChar* m = AFindObject<MakeChar>(g))
        out << "; head " << m->Head() << ", face " << m->Face() << ", body " << m->Body() << ", name "
            << m->NameEntry();
    if (const Choose* c = AFindObject<Choose>(g))
        out << "; heroes " << c->HeroEntry(1) << " " << c->HeroEntry(2) << ", portraits " << c->PortraitAnim(1)
            << " " << c->PortraitAnim(2);
    if (const Hall* h = AFindObject<Hall>(g)) {
        out << "; shown " << h->Shown() << " of";
        for (int32 i = 0; i < h->Count(); ++i) out << " " << h->Record(i)->name;
    }
    if (World* w = AFindObject<World>(g)) out << "; scenario " << w->Scenario() << ", turn " << w->TurnCounter();
    return out.str();
}

constexpr int kSlot = 4;

}  // namespace

// The restoring run: the slot loaded at the main menu as the main loop loads
// it; the room it brings answers its disk button.
TEST(RoomSavesChild, RestoresTheRoom) {
    FreshRestore::ChildAtMenu([](BattleFixture& b, int64_t, int slot) {
        b.Restore(slot);
        const std::string seen = Describe();
        b.Step(2);
        const int32 room = VRH_RoomMgr::CurrentRoom();
        ASSERT_NE(room, ROOM_MAINMENU) << "the restore was refused";
        OptionMenu* panel = OpenPanel(b, room);
        ASSERT_NE(panel, nullptr) << "the restored room opens its option panel";
        FreshRestore::Report(seen);
    });
}

class RoomSaves : public testing::TestWithParam<RoomCase> {};

TEST_P(RoomSaves, WhatTheOptionPanelSavesLoadsInAFreshProcess) {
    const RoomCase& c = GetParam();
    FreshRestore fresh;
    LinkedDataDir data;
    BattleFixture b(fresh.Options(AtTheMenu(data)));
    b.Step(5);
    if (c.room == ROOM_WORLD) {
        b.Enter(c.scenario, c.mode);
    } else {
        if (c.room == ROOM_HALL) {
            ASSERT_TRUE(WriteAHallCharacterEach());
        }
        gGlobals.gameMode = c.mode;
        gGlobals.level = c.level;
        gGlobals.storyPath = c.mode >= 1 && c.mode < GM_LEGEND ? 1 : 0;
        if (c.mode == GM_LEGEND) MakeTheLegendCharacter();
        if (c.scenario) std::snprintf(CurrentAppState()->scenarioName, 8, "%d", int(c.scenario));
        for (int32 room : {c.before, c.room}) {
            if (!room) continue;
            VRH_RoomMgr::NewRoom(room);
            b.Step();
        }
    }
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), c.room);
    b.Step(10);
    // Something of the room's own changed first.
    if (c.room == ROOM_MAKECHAR) {
        ClickScreen(b, 159 + 20, 163 + 8);  // Random Char
        b.Step(2);
    }

    OptionMenu* panel = OpenPanel(b, c.room);
    ASSERT_NE(panel, nullptr) << "the option panel";
    ASSERT_EQ(panel->Code(0), OPT_SAVE);
    ClickButton(b, panel->Button(0));
    SaveMenu* screen = FrontPopup<SaveMenu>();
    ASSERT_NE(screen, nullptr) << "the save screen";
    ASSERT_EQ(screen->Mode(), SAVE_MENU_SAVE);
    ClickButton(b, screen->SlotButton(kSlot - 1));
    PressKey(b, SDL_SCANCODE_H);
    b.KeyDown(SDL_SCANCODE_RETURN);
    b.KeyUp(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(fresh.StepSaving(b, kSlot)) << "the save is written";
    const std::string mine = Describe();  // the save is written at the pass's end
    EXPECT_EQ(FrontPopup<SaveMenu>(), nullptr);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), c.room);

    ASSERT_TRUE(fresh.RunChild("RoomSavesChild.RestoresTheRoom"));
    EXPECT_EQ(fresh.Reported(), mine);
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomSaves, testing::ValuesIn(kRooms),
                         [](const testing::TestParamInfo<RoomCase>& i) { return i.param.name; });

// A saved room whose sprite names no context, or another than the one that
// lists its picture, is refused with the game as it was: the sprite's
// deletion, at the room's end, would have left the room's list naming a
// picture that is gone (a fatal end of the program when the room closes).
TEST(RoomSaves, ASpriteThatLeftTheContextShowingItIsRefused) {
    LinkedDataDir data;
    BattleFixture b(AtTheMenu(data));
    ASSERT_NO_FATAL_FAILURE(EnterRoom(b, ROOM_CHOOSE, 1, 0, 10));
    Choose* room = AFindObject<Choose>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(room, nullptr);
    VRH_Guy* background = nullptr;
    for (ListNode* n = room->Scrims().FirstNode(); n && !background; n = room->Scrims().NextNode())
        if (const Scrimage* s = AFindObject<Scrimage>(grip(n->value))) background = AFindObject<VRH_Guy>(s->owner);
    ASSERT_NE(background, nullptr) << "a sprite of the room";
    OpenOptionMenu(0);  // another context of the game
    b.Step();
    OptionMenu* panel = FrontPopup<OptionMenu>();
    ASSERT_NE(panel, nullptr);
    for (const grip other : {grip(0), panel->OwnGrip()}) {
        SCOPED_TRACE(other);
        ExpectRefused([&] { background->SetContext(other); }, [&] { background->SetContext(room->OwnGrip()); },
                      "is shown by an object of another context");
        EXPECT_EQ(AFindObject<Choose>(gGlobals.roomMgr.roomGrip), room) << "the room as it was";
        EXPECT_EQ(FrontPopup<OptionMenu>(), panel);
    }
    panel->Cleanup();
    VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
    b.Step(2);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
}

// A saved assessment whose copy of a digit's picture names a picture that is
// not there is refused with the game as it was, where the count's next
// digit ended the program (the number found in the file: the ten copies'
// grips, then their numbers, each its grip with the top bit set).
TEST(RoomSaves, AnAssessmentWhoseDigitIsNotThereIsRefused) {
    LinkedDataDir data;
    BattleFixture b(AtTheMenu(data));
    ASSERT_NO_FATAL_FAILURE(EnterRoom(b, ROOM_ASSESS, 1, 9155));
    Assess* room = AFindObject<Assess>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(b.Save(5));
    const fs::path file = fs::path(OsSaveDir()) / "5.sav";
    std::vector<uint8> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto word = [&](size_t at) {
        uint32 v = 0;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    size_t numbers = 0;
    for (size_t at = 0; at + 80 <= bytes.size() && !numbers; ++at) {
        bool copies = true;
        for (size_t i = 0; i < 10 && copies; ++i) {
            const uint32 g = word(at + 4 * i);
            copies = g > 0 && g < uint32(GRIPS_MAX) && word(at + 40 + 4 * i) == (g | 0x80000000u);
        }
        if (copies) numbers = at + 40;
    }
    ASSERT_NE(numbers, 0u) << "the digits' copies in the file";
    const uint32 missing = 0x80000BAEu;
    std::memcpy(&bytes[numbers + 4 * 3], &missing, 4);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const uint16* v = gGlobals.saveVersion;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gSaveMgr.Load(5, v[0], v[1], v[2]), SAVE_ERR_READ);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Assess: a digit: picture"), std::string::npos) << err;
    ASSERT_EQ(AFindObject<Assess>(gGlobals.roomMgr.roomGrip), room) << "the room as it was";
    b.Step(30);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_ASSESS);
}

namespace {

// The word of the object that the accessor reads (found by changing each
// word that holds its value in turn).
int32* TheWordRead(Object* object, size_t size, grip (*read)(Object*)) {
    const int32 value = read(object);
    uint8* bytes = reinterpret_cast<uint8*>(object);
    for (size_t at = 0; at + 4 <= size; at += 4) {
        int32* w = reinterpret_cast<int32*>(bytes + at);
        if (*w != value) continue;
        *w = value + 1;
        const bool read_ = read(object) != value;
        *w = value;
        if (read_) return w;
    }
    return nullptr;
}

}  // namespace

// A saved room whose canvas, the picture it draws into as the player moves
// over it or turns its pages, names an object that is not a picture is
// refused with the game as it was (its next drawing ended the program).
TEST(RoomSaves, ARoomWhoseCanvasIsNoPictureIsRefused) {
    struct Case {
        const char* name;
        int32 room;
        int32 mode;
        grip (*canvas)(Object*);
        size_t size;
    };
    const Case cases[] = {
        {"the campaign map's panel", ROOM_STORY, GM_NONE, [](Object* r) { return static_cast<Story*>(r)->PanelCel(); },
         sizeof(Story)},
        {"the credits' page", ROOM_CREDITS, GM_NONE, [](Object* r) { return static_cast<Credits*>(r)->PageCel(); },
         sizeof(Credits)},
        {"the assessment's canvas", ROOM_ASSESS, 1, [](Object* r) { return static_cast<Assess*>(r)->CanvasCel(); },
         sizeof(Assess)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedDataDir data;
        BattleFixture b(AtTheMenu(data));
        ASSERT_NO_FATAL_FAILURE(EnterRoom(b, c.room, c.mode, 9155));
        Object* room = AFindObject<Object>(gGlobals.roomMgr.roomGrip);
        ASSERT_NE(c.canvas(room), 0);
        int32* word = TheWordRead(room, c.size, c.canvas);
        ASSERT_NE(word, nullptr) << "the word that holds the canvas";
        const int32 was = *word;
        // An object, but no picture.
        ExpectRefused([&] { *word = room->OwnGrip(); }, [&] { *word = was; }, "and not a Resource");
        EXPECT_EQ(AFindObject<Object>(gGlobals.roomMgr.roomGrip), room) << "the room as it was";
        b.Step(5);
    }
}

// A saved option panel whose kept cursor, the picture it gives back to the
// mouse as it closes, names a cel its picture does not have is refused with
// the panel and the room as they were; closing the panel then gives the
// cursor back (taken, the close ended the program: "Bogus Cel Num").
TEST(RoomSaves, APanelWhoseKeptCursorIsNotThereIsRefused) {
    LinkedDataDir data;
    BattleFixture b(AtTheMenu(data));
    ASSERT_NO_FATAL_FAILURE(EnterRoom(b, ROOM_STORY, GM_NONE));
    MouseInt* mouse = AMouseInt();
    ASSERT_NE(mouse, nullptr);
    uint32 cels = 0;
    ASSERT_TRUE(AResStoredCels(RES_ANIM, int32(CURSOR_ANIM), &cels));
    ASSERT_GT(cels, 1u);
    mouse->SetCursor(RES_ANIM, CURSOR_ANIM, cels, 256);  // a cel no other word names beside the number
    OptionMenu* panel = OpenPanel(b, ROOM_STORY);
    ASSERT_NE(panel, nullptr);
    b.Step(2);
    int32* cel = nullptr;
    uint8* bytes = reinterpret_cast<uint8*>(panel);
    for (size_t at = 0; at + 8 <= sizeof(OptionMenu) && !cel; at += 4) {
        int32* w = reinterpret_cast<int32*>(bytes + at);
        if (w[0] == int32(CURSOR_ANIM) && w[1] == int32(cels)) cel = w + 1;
    }
    ASSERT_NE(cel, nullptr) << "the panel's kept cursor";
    ExpectRefused([&] { *cel = int32(cels) + 1; }, [&] { *cel = int32(cels); }, "kept cursor");
    ASSERT_EQ(FrontPopup<OptionMenu>(), panel) << "the panel as it was";
    PressKey(b, SDL_SCANCODE_ESCAPE);
    b.Step(5);
    EXPECT_EQ(FrontPopup<OptionMenu>(), nullptr);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_STORY);
    EXPECT_EQ(mouse->GetCel(), cels) << "the cursor given back";
}

// A saved button whose up or down picture, which a click shows, is a cel
// its picture lacks, a picture the data lacks or no picture is refused with
// the room as it was (taken, the click ended the program: "Invalid cel
// number"); the button then still opens the option panel.
TEST(RoomSaves, AButtonWhosePictureForAClickIsNotThereIsRefused) {
    LinkedDataDir data;
    BattleFixture b(AtTheMenu(data));
    ASSERT_NO_FATAL_FAILURE(EnterRoom(b, ROOM_STORY, GM_NONE));
    VRH_Button* disk = AFindObject<VRH_Button>(DiskOf(ROOM_STORY));
    ASSERT_NE(disk, nullptr);
    const ButtonImage down = disk->Image(BUTTON_TRUE);
    uint32 cels = 0;
    ASSERT_TRUE(AResStoredCels(down.type, down.number, &cels));
    struct Case {
        const char* what;
        int32 state;
        uint8 type;
        int32 number, cel;
    };
    const Case cases[] = {
        {"the down picture a cel past its picture's", BUTTON_TRUE, down.type, down.number, int32(cels) + 1},
        {"the down picture cel 0", BUTTON_TRUE, down.type, down.number, 0},
        {"the up picture one the data lacks", BUTTON_FALSE, RES_ANIM, int32(0x80000BAEu), 1},
        {"the down picture a text", BUTTON_TRUE, RES_TEXT, 1070, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ButtonImage was = disk->Image(c.state);
        ExpectRefused([&] { disk->SetStateCel(c.state, c.type, c.number, c.cel); },
                      [&] { disk->SetStateCel(c.state, was.type, was.number, was.cel); }, "cannot be shown");
        ASSERT_EQ(AFindObject<VRH_Button>(DiskOf(ROOM_STORY)), disk) << "the room as it was";
    }
    // A sound save of the same room is taken.
    const uint16* v = gGlobals.saveVersion;
    ASSERT_EQ(gSaveMgr.Save(5, v[0], v[1], v[2], "sound"), SAVE_OK);
    ASSERT_EQ(gSaveMgr.Load(5, v[0], v[1], v[2]), SAVE_OK);
    b.Step(3);
    ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_STORY);
    EXPECT_NE(OpenPanel(b, ROOM_STORY), nullptr);
}
