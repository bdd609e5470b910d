// The save and load screen through the program's own main loop: the names
// it lists, the listing over a save directory of good, damaged, too long and
// foreign files, saving from the battle (F2, a slot's button, typing, Esc
// and Enter), a saved battle restored from the main menu's load button in a
// fresh process that goes on as the saving run does, and a restore that
// fails; and the look of the slots' description fields.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "MAINMENU.HPP"
#include "MOUSE.HPP"
#include "RESOURCE.HPP"
#include "SAVEMENU.HPP"
#include "SAVEMGR.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHFUNCS.HPP"
#include "VRH_DG.HPP"
#include "battle_fixture.hpp"
#include "file_linux.hpp"
#include "fresh_restore.hpp"
#include "ui_fixture.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

BattleOptions AtTheMenu() { return MainMenuOptions(); }

template <class T>
T* Front() {
    if (!gContextMgr || gContextMgr->Contexts().Count() == 0) return nullptr;
    return AFindObject<T>(grip(gContextMgr->Contexts().GetValue(1)));
}

void ClickControl(BattleFixture& b, grip control) {
    const Rectangle r = AObject<VRH_Guy>(control)->Scrim().screenRect;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

void ClosePopup(BattleFixture& b, int32 entry) {
    VRH_ErrorPopup* popup = Front<VRH_ErrorPopup>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TextGroup(), 7010);
    EXPECT_EQ(popup->TextEntry(), entry);
    ClickControl(b, popup->Button(0));
    EXPECT_EQ(Front<VRH_ErrorPopup>(), nullptr);
}

// Lower-case letters, digits and blanks typed key by key.
void TypeText(BattleFixture& b, const std::string& text) {
    for (char c : text) {
        SDL_Scancode key = SDL_SCANCODE_SPACE;
        if (c >= 'a' && c <= 'z') key = SDL_Scancode(SDL_SCANCODE_A + (c - 'a'));
        if (c >= '1' && c <= '9') key = SDL_Scancode(SDL_SCANCODE_1 + (c - '1'));
        if (c == '0') key = SDL_SCANCODE_0;
        PressKey(b, key);
    }
}

fs::path SaveFile(const std::string& name) { return fs::path(OsSaveDir()) / name; }

// A save of the running game (the main loop's own) into the slot.
void SaveSlot(int slot, const char* description) {
    saveSlot = uint16(slot);
    std::snprintf(saveDescription, sizeof saveDescription, "%s", description);
    MainSaveRestore();
    ASSERT_TRUE(fs::exists(SaveFile(std::to_string(slot) + ".sav"))) << slot;
}

// The pixels of a slot's description on the panel in the text's colour.
int DescriptionPixels(const SaveMenu& screen, int slot) {
    const uint8* cel = AGetResData(ALoad(RES_CEL, screen.PanelCel(), false));
    const CelHeader h = ReadCelHeader(cel);
    const uint8* px = cel + CEL_HEADER_BYTES;
    int n = 0;
    const int32 y0 = SaveMenu::RowY(slot) + 4;
    for (int32 y = y0; y < y0 + 14; ++y)
        for (int32 x = 80; x < 313; ++x) n += px[size_t(y) * h.width + size_t(x)] == 64;
    return n;
}

void OpenFromTheMenu(BattleFixture& b) {
    MainMenu* menu = AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip);
    ASSERT_NE(menu, nullptr);
    ClickControl(b, menu->Button(MM_PAGE_MAIN, 0));
    ASSERT_EQ(menu->Page(), MM_PAGE_SINGLE);
    ClickControl(b, menu->Button(MM_PAGE_SINGLE, 0));
}

TEST(SaveSlotNames, OnlyNDotSavForOneToTen) {
    const struct {
        const char* name;
        int slot;
    } cases[] = {
        {"1.sav", 0},         {"3.sav", 2},        {"10.sav", 9},       {"C:\\GAMES\\4.SAV", 3},
        {"saves/7.sav", 6},   {"11.sav", -1},      {"0.sav", -1},       {"03.sav", -1},
        {"12.sav", -1},       {"x.sav", -1},       {"3a.sav", -1},      {"-3.sav", -1},
        {"2.sav.sav", -1},    {".sav", -1},        {"3", -1},           {"100.sav", -1},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(SaveSlotOfName(c.name), c.slot) << c.name;
    EXPECT_EQ(SaveSlotOfName(nullptr), -1);
}

// ---------------------------------------------------------------------------
// The listing

TEST(SaveMenuListing, GoodFilesAreListedTheRestLeftOutAndTheScreenStays) {
    BattleFixture b(AtTheMenu());
    b.Step();
    SaveSlot(1, "first light");
    SaveSlot(4, "the fourth gate");
    SaveSlot(10, "tenth");
    SaveSlot(6, "a description of thirty-nine letters!!");  // too long for the screen
    SaveSlot(7, "soon damaged");
    fs::resize_file(SaveFile("7.sav"), 8);
    netSaveRequest = 11;  // the link game's save
    MainSaveRestore();
    ASSERT_TRUE(fs::exists(SaveFile("11.sav")));
    for (const char* foreign : {"03.sav", "12.sav", "0.sav", "x.sav", "2.sav.sav"})
        fs::copy_file(SaveFile("1.sav"), SaveFile(foreign));
    fs::copy_file(SaveFile("4.sav"), SaveFile("5.bak"));

    // Restoring, from the main menu's load button.
    OpenFromTheMenu(b);
    ClosePopup(b, SAVE_MENU_TEXT_UNREADABLE);  // over the screen, which stays
    SaveMenu* screen = Front<SaveMenu>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Mode(), SAVE_MENU_RESTORE);
    EXPECT_EQ(screen->Unreadable(), 2) << "the too long one and the damaged one";
    for (int slot = 0; slot < SAVE_MENU_SLOTS; ++slot) {
        SCOPED_TRACE(slot + 1);
        const bool listed = slot == 0 || slot == 3 || slot == 9;
        EXPECT_EQ(screen->HasFile(slot), listed);
        EXPECT_FALSE(screen->HasBox(slot));
        EXPECT_EQ(DescriptionPixels(*screen, slot) > 20, listed);
        if (!listed) {
            EXPECT_EQ(DescriptionPixels(*screen, slot), 0);
        }
        EXPECT_EQ(AObject<VRH_Button>(screen->SlotButton(slot))->Scrim().screenRect.y1, SaveMenu::RowY(slot));
    }
    EXPECT_STREQ(AObject<VRH_Button>(screen->SlotButton(9))->Label(1), "10");
    EXPECT_STREQ(AObject<VRH_Button>(screen->CancelButton())->Label(1), "Back");

    // An empty slot's button does nothing; Cancel closes the screen alone.
    ClickControl(b, screen->SlotButton(6));
    ASSERT_EQ(Front<SaveMenu>(), screen);
    EXPECT_EQ(restoreNum, 0);
    ClickControl(b, screen->CancelButton());
    EXPECT_EQ(Front<SaveMenu>(), nullptr);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);

    // Saving: every slot has a box, the listed ones with their description.
    (new SaveMenu)->Setup(0, SAVE_MENU_SAVE);
    ClosePopup(b, SAVE_MENU_TEXT_UNREADABLE);
    screen = Front<SaveMenu>();
    ASSERT_NE(screen, nullptr);
    const char* texts[SAVE_MENU_SLOTS] = {"first light", "", "", "the fourth gate", "", "", "", "", "", "tenth"};
    for (int slot = 0; slot < SAVE_MENU_SLOTS; ++slot) {
        SCOPED_TRACE(slot + 1);
        EXPECT_TRUE(screen->HasBox(slot));
        ASSERT_NE(screen->Box(slot), 0);
        EXPECT_STREQ(AObject<VRH_Box>(screen->Box(slot))->Text(), texts[slot]);
        EXPECT_EQ(AObject<VRH_Box>(screen->Box(slot))->MaxLength(), 32);
    }
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Front<SaveMenu>(), nullptr);
}

TEST(SaveMenuListing, AnEmptyDirectoryAndALinkGame) {
    BattleFixture b(AtTheMenu());
    b.Step();
    OpenFromTheMenu(b);
    SaveMenu* screen = Front<SaveMenu>();
    ASSERT_NE(screen, nullptr) << "no popup without a file that cannot be read";
    for (int slot = 0; slot < SAVE_MENU_SLOTS; ++slot) EXPECT_FALSE(screen->HasFile(slot));
    for (int slot : {0, 9}) {
        ClickControl(b, screen->SlotButton(slot));
        EXPECT_EQ(Front<SaveMenu>(), screen);
    }
    EXPECT_EQ(restoreNum, 0);
    screen->Cleanup();

    // Over a running link game the battle beneath goes on.
    gGlobals.gameMode = GM_LINK;
    (new SaveMenu)->Setup(0, SAVE_MENU_RESTORE);
    EXPECT_EQ(Front<SaveMenu>()->ModalMode(), 1);
    Front<SaveMenu>()->Cleanup();
    gGlobals.linkDown = 1;
    (new SaveMenu)->Setup(0, SAVE_MENU_RESTORE);
    EXPECT_EQ(Front<SaveMenu>()->ModalMode(), CONTEXT_MODAL) << "once the link is down";
    Front<SaveMenu>()->Cleanup();
}

// ---------------------------------------------------------------------------
// The look

// How light a colour of the screen palette shows (0 to 255).
int Luma(uint8 colour) {
    const uint8* c = &VideoGetState().palette[size_t(colour) * 3];
    return (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
}

// Every slot's description field stands out from the screen by a rim of its
// own on all four sides, kept while a box is typed in and shows its cursor,
// and stops short of the panel's frame, which stays whole to its right.
// (Read on the screen's canvas, which the pointer does not cover.)
TEST(SaveMenuLook, EverySlotsFieldHasItsRimAndThePanelsFrameStaysWhole) {
    struct Case {
        const char* what;
        bool fromTheBattle;
    };
    for (const Case c : {Case{"saving over the battle", true}, Case{"restoring at the main menu", false}}) {
        SCOPED_TRACE(c.what);
        BattleFixture b(c.fromTheBattle ? BattleOptions() : AtTheMenu());
        b.Step(c.fromTheBattle ? 20 : 1);
        SaveSlot(1, "first light");
        if (c.fromTheBattle) {
            PressKey(b, SDL_SCANCODE_F2);
        } else {
            OpenFromTheMenu(b);
        }
        SaveMenu* screen = Front<SaveMenu>();
        ASSERT_NE(screen, nullptr);
        if (c.fromTheBattle) {
            // The longest description there is, typed into slot 3's box, its
            // cursor shown and blinking.
            ClickControl(b, screen->SlotButton(2));
            TypeText(b, std::string(SAVE_MENU_TEXT_BYTES - 1, 'w'));
            EXPECT_EQ(std::strlen(AObject<VRH_Box>(screen->Box(2))->Text()), size_t(SAVE_MENU_TEXT_BYTES - 1));
        }
        b.Step(15);
        PersonShot(c.fromTheBattle ? "save_screen" : "load_screen");

        const CelPixels field = ReadCel(RES_ANIM, SAVE_MENU_FRAMES, 8);  // a description's field
        const uint8 face = GetCelPixel(field.width / 2, field.height / 2, RES_ANIM, SAVE_MENU_FRAMES, 8);
        const int left = SaveMenu::kDescriptionX, right = left + field.width - 1;
        ASSERT_LT(right, VIDEO_WIDTH);
        const uint8* cel = AGetResData(ALoad(RES_CEL, screen->PanelCel(), false));
        const CelHeader h = ReadCelHeader(cel);
        ASSERT_EQ(h.width, VIDEO_WIDTH);
        auto shown = [&](int x, int y) { return cel[CEL_HEADER_BYTES + size_t(y) * h.width + size_t(x)]; };
        // The panel's frame on the right: its innermost column of one colour
        // all down the rows (the parchment's grain varies in every column).
        int frame = VIDEO_WIDTH;
        for (int x = VIDEO_WIDTH - 1; x > VIDEO_WIDTH / 2; --x) {
            bool rule = true;
            for (int y = 40; y < 300 && rule; ++y)
                rule = GetCelPixel(x, y, RES_ANIM, SAVE_MENU_PANEL, 1) == GetCelPixel(x, 40, RES_ANIM, SAVE_MENU_PANEL, 1);
            if (rule) frame = x;
        }
        ASSERT_LT(frame, VIDEO_WIDTH) << "the panel has a frame on its right";
        for (int slot = 0; slot < SAVE_MENU_SLOTS; ++slot) {
            SCOPED_TRACE(slot + 1);
            const int top = SaveMenu::RowY(slot), bottom = top + field.height - 1;
            int flat = 0;
            auto edge = [&](int x, int y) { flat += std::abs(Luma(shown(x, y)) - Luma(face)) < 60; };
            for (int x = left; x <= right; ++x) {
                edge(x, top);
                edge(x, bottom);
            }
            for (int y = top; y <= bottom; ++y) {
                edge(left, y);
                edge(right, y);
            }
            EXPECT_EQ(flat, 0) << "pixels of the field's edge that do not stand out from its face";
            int covered = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = frame; x < VIDEO_WIDTH; ++x)
                    covered += shown(x, y) != GetCelPixel(x, y, RES_ANIM, SAVE_MENU_PANEL, 1);
            EXPECT_EQ(covered, 0) << "pixels of the panel's frame (from x " << frame
                                  << ") covered by the field, which ends at x " << right;
        }
        screen->Cleanup();
    }
}

// ---------------------------------------------------------------------------
// Saving from the battle

TEST(SaveMenuSaving, FromTheBattleEscRevertsThenClosesAndEnterSaves) {
    BattleFixture b;
    b.Step(20);
    PressKey(b, SDL_SCANCODE_F2);
    SaveMenu* screen = Front<SaveMenu>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Mode(), SAVE_MENU_SAVE);
    // Nothing beneath cycles while the screen is open. Only what counts the
    // main loop's passes goes on: the turn counter grows by one a pass and
    // the pools swap every pass (ten swaps leave the toggle as it was); with
    // the counter taken back, the battle's state is what it was.
    const uint64_t still = b.Hash();
    const int32 turn = b.world().TurnCounter();
    const uint8 toggle = b.world().PoolToggle();
    b.Step(10);
    EXPECT_EQ(b.world().TurnCounter(), turn + 10);
    EXPECT_EQ(b.world().PoolToggle(), toggle);
    b.world().SetTurnCounter(turn);
    EXPECT_EQ(b.Hash(), still);
    b.world().SetTurnCounter(turn + 10);

    ClickControl(b, screen->SlotButton(2));
    VRH_Box* box = AObject<VRH_Box>(screen->Box(2));
    EXPECT_TRUE(box->HasFocus());
    TypeText(b, "gate");
    EXPECT_STREQ(box->Text(), "gate");
    PressKey(b, SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(Front<SaveMenu>(), screen) << "the first Esc only reverts the box";
    EXPECT_STREQ(box->Text(), "");
    EXPECT_FALSE(box->HasFocus());
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Front<SaveMenu>(), nullptr);
    b.Step();
    EXPECT_EQ(saveSlot, 0);
    EXPECT_FALSE(fs::exists(SaveFile("3.sav")));

    PressKey(b, SDL_SCANCODE_F2);
    screen = Front<SaveMenu>();
    ASSERT_NE(screen, nullptr);
    ClickControl(b, screen->SlotButton(2));
    TypeText(b, "west gate");
    b.KeyDown(SDL_SCANCODE_RETURN);
    b.KeyUp(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(b.StepSaving(3));
    EXPECT_EQ(Front<SaveMenu>(), nullptr);
    char text[40];
    uint16 v1 = 0, v2 = 0;
    ASSERT_EQ(GetSaveInfo("3.sav", text, sizeof text, &v1, &v2), SAVE_OK);
    EXPECT_STREQ(text, "west gate");
    const uint64_t saved = b.Hash();
    b.Step(10);
    EXPECT_NE(b.Hash(), saved) << "the battle goes on";
}

// ---------------------------------------------------------------------------
// Restoring

class SaveMenuRestoringChild : public testing::Test {};

TEST_F(SaveMenuRestoringChild, FromTheMainMenu) {
    FreshRestore::ChildAtMenu([](BattleFixture& b, int64_t clock, int slot) {
        OpenFromTheMenu(b);
        SaveMenu* screen = Front<SaveMenu>();
        ASSERT_NE(screen, nullptr);
        for (int s = 0; s < SAVE_MENU_SLOTS; ++s) EXPECT_EQ(screen->HasFile(s), s == slot - 1) << s;
        EXPECT_GT(DescriptionPixels(*screen, slot - 1), 20) << "its description";
        // The press, then the release that chooses the slot in the pass
        // that restores it, with the clock where the saving run's stood.
        const Rectangle r = AObject<VRH_Button>(screen->SlotButton(slot - 1))->Scrim().screenRect;
        b.MouseTo((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
        b.MouseButton(true);
        b.Settle();
        b.MouseButton(false);
        b.Step();
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
        ASSERT_GT(gEventMgr->QueuedEvents(), 0) << "the release waits for the next pass";
        if (clock >= 0) b.AdvanceClockTo(clock);
        b.Step();
        ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD) << "the battle is back";
        EXPECT_EQ(Front<SaveMenu>(), nullptr);
        FreshRestore::Report(HashLines(b, 200));
    });
}

TEST(SaveMenuRestoring, TheMainMenuRestoresASavedBattleThatGoesOnAlikeInAFreshProcess) {
    FreshRestore fresh;
    BattleFixture b(fresh.Options(BattleOptions()));
    b.Step(60);
    PressKey(b, SDL_SCANCODE_F2);
    SaveMenu* screen = Front<SaveMenu>();
    ASSERT_NE(screen, nullptr);
    ClickControl(b, screen->SlotButton(2));
    TypeText(b, "by the ford");
    b.KeyDown(SDL_SCANCODE_RETURN);
    b.KeyUp(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(fresh.StepSaving(b, 3));
    const std::string mine = HashLines(b, 200);
    ASSERT_TRUE(fresh.RunChild("SaveMenuRestoringChild.FromTheMainMenu"));
    EXPECT_TRUE(SameLines(mine, fresh.Reported()));
}

TEST(SaveMenuRestoring, F3AndAFileThatFailsToRestoreLeaveTheBattleAsItWas) {
    BattleFixture b;
    b.Step(20);
    ASSERT_TRUE(b.Save(2));
    // The header (and so the listing) stays; what follows is cut.
    fs::resize_file(SaveFile("2.sav"), 60);
    const grip world = gGlobals.worldGrip;
    CurrentAppState()->fogOn = 0;  // a restore would bring back the saved 1

    PressKey(b, SDL_SCANCODE_F3);
    SaveMenu* screen = Front<SaveMenu>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Mode(), SAVE_MENU_RESTORE);
    ASSERT_TRUE(screen->HasFile(1));
    ClickControl(b, screen->SlotButton(1));
    EXPECT_EQ(restoreNum, 0);
    EXPECT_EQ(gGlobals.worldGrip, world);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
    EXPECT_EQ(CurrentAppState()->fogOn, 0);
    ClosePopup(b, SAVE_MENU_TEXT_UNREADABLE);
    const uint64_t before = b.Hash();
    b.Step(10);
    EXPECT_NE(b.Hash(), before) << "the battle goes on";
}

}  // namespace

namespace {

// The pixels of the page inside the rectangle that differ from the save
// screen's panel, the pointer's own rectangle left out.
int PixelsOffThePanel(BattleFixture& b, const SaveMenu& screen, const Rectangle& r) {
    const uint8* cel = AGetResData(ALoad(RES_CEL, screen.PanelCel(), false));
    const CelHeader h = ReadCelHeader(cel);
    const std::vector<uint8> page = b.Page();
    const int32 mx = gMouse ? gMouse->GetX() : -100, my = gMouse ? gMouse->GetY() : -100;
    int off = 0;
    for (int32 y = std::max(r.y1, 0); y <= std::min(r.y2, int32(h.height) - 1); ++y)
        for (int32 x = std::max(r.x1, 0); x <= std::min(r.x2, int32(h.width) - 1); ++x) {
            if (x >= mx - 2 && x < mx + 24 && y >= my - 2 && y < my + 24) continue;
            off += page[size_t(y) * VIDEO_WIDTH + size_t(x)] != cel[CEL_HEADER_BYTES + size_t(y) * h.width + size_t(x)];
        }
    return off;
}

}  // namespace

// The popup that says a saved game could not be read, over the load screen
// of the battle's F3 and of the main menu: once it is closed the screen
// shows the panel where the popup was. And a restore that failed from the
// battle leaves that popup over the battle; F3 (which the popup hands on)
// opens the load screen in front of it, which shows its panel there.
TEST(SaveMenuListing, TheUnreadableFilesPopupLeavesNothingBehindOnTheScreen) {
    enum Case { kF3, kMenu, kF3OverAFailedRestore };
    for (const Case c : {kF3, kMenu, kF3OverAFailedRestore}) {
        SCOPED_TRACE(c == kF3 ? "F3 in the battle" : c == kMenu ? "the main menu's load" : "F3 after a failed restore");
        BattleFixture b(c == kMenu ? AtTheMenu() : BattleOptions());
        b.Step(20);
        SaveSlot(2, "soon damaged");
        if (c == kF3OverAFailedRestore) {
            fs::resize_file(SaveFile("2.sav"), 60);  // the header stays
            PressKey(b, SDL_SCANCODE_F3);
            ASSERT_NE(Front<SaveMenu>(), nullptr);
            ClickControl(b, Front<SaveMenu>()->SlotButton(1));
            b.Step(5);
            ASSERT_NE(Front<VRH_ErrorPopup>(), nullptr) << "the failed restore's popup";
            ASSERT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
            const Rectangle where = Front<VRH_ErrorPopup>()->WindowRect();
            // A file the listing cannot read: the screen's own popup says so,
            // drawn over the screen.
            SaveSlot(3, "unreadable");
            fs::resize_file(SaveFile("3.sav"), 8);
            PressKey(b, SDL_SCANCODE_F3);
            b.Step(5);
            VRH_ErrorPopup* own = Front<VRH_ErrorPopup>();
            ASSERT_NE(own, nullptr);
            ASSERT_NE(dynamic_cast<SaveMenu*>(AFindObject<Object>(grip(gContextMgr->Contexts().GetValue(2)))), nullptr)
                << "the load screen behind its popup";
            EXPECT_GT(own->WindowPriority(),
                      AObject<VRH_Button>(AFindObject<SaveMenu>(grip(gContextMgr->Contexts().GetValue(2)))
                                              ->SlotButton(0))->Scrim().priority);
            ClosePopup(b, SAVE_MENU_TEXT_UNREADABLE);
            b.Step(5);
            SaveMenu* screen = Front<SaveMenu>();
            ASSERT_NE(screen, nullptr) << "the load screen in front";
            PersonShot("load_screen_over_the_failed_restore");
            EXPECT_EQ(PixelsOffThePanel(b, *screen, where), 0) << "pixels of the popup's place that are not the panel's";
            screen->Cleanup();
            b.Step(5);
            EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_WORLD);
            EXPECT_NE(Front<VRH_ErrorPopup>(), nullptr) << "the popup beneath is there to be answered";
            continue;
        }
        fs::resize_file(SaveFile("2.sav"), 8);
        if (c == kF3)
            PressKey(b, SDL_SCANCODE_F3);
        else
            OpenFromTheMenu(b);
        b.Step(5);
        VRH_ErrorPopup* popup = Front<VRH_ErrorPopup>();
        ASSERT_NE(popup, nullptr);
        const Rectangle where = popup->WindowRect();
        ClosePopup(b, SAVE_MENU_TEXT_UNREADABLE);
        b.Step(5);
        SaveMenu* screen = Front<SaveMenu>();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(PixelsOffThePanel(b, *screen, where), 0) << "pixels of the popup's place that are not the panel's";
        EXPECT_EQ(AObject<VRH_Button>(screen->SlotButton(0))->Scrim().priority, SAVE_MENU_CONTROL_PRIORITY)
            << "over nothing drawn higher, at its own priority";
        screen->Cleanup();
    }
}
