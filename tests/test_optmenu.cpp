// The option panel and its confirmation panel over a running battle: the
// button set of each game mode and room, the pause it takes and gives back,
// its keys, and what Done and Cancel of the confirmation do.
#include <gtest/gtest.h>

#include <SDL.h>

#include "CONTEXT.HPP"
#include "OPTMENU.HPP"
#include "SAVEMENU.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_fixture.hpp"

using namespace vrhtest;

namespace {

template <class T>
T* Front() {
    if (!gContextMgr || gContextMgr->Contexts().Count() == 0) return nullptr;
    return AFindObject<T>(grip(gContextMgr->Contexts().GetValue(1)));
}

void ClickControl(BattleFixture& b, grip control) {
    const Rectangle r = AObject<VRH_Guy>(control)->Scrim().screenRect;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

grip ButtonOf(const OptionMenu& m, uint8 code) {
    for (int i = 0; i < m.Count(); ++i)
        if (m.Code(i) == code) return m.Button(i);
    return 0;
}

}  // namespace

TEST(OptionButtons, SetByGameModeRoomAndPreviousRoom) {
    const std::vector<uint8> link = {OPT_SAVE, OPT_SOUND, OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE_LINK};
    const std::vector<uint8> seven = {OPT_SAVE,  OPT_LOAD,     OPT_REPLAY, OPT_SOUND,
                                      OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE};
    const std::vector<uint8> six = {OPT_SAVE, OPT_LOAD, OPT_SOUND, OPT_MUSIC, OPT_CONTINUE, OPT_LEAVE};
    const std::vector<int32> linkY = {148, 165, 182, 211, 228};
    const std::vector<int32> sevenY = {131, 148, 165, 182, 199, 228, 245};
    const std::vector<int32> sixY = {140, 157, 174, 191, 220, 237};
    const struct {
        int32 mode, room, previous;
        const std::vector<uint8>& codes;
        const std::vector<int32>& y;
        int32 firstFrame;
    } cases[] = {
        {GM_LINK, ROOM_WORLD, ROOM_MAINMENU, link, linkY, 145},
        {GM_LINK, ROOM_NETCHAR, ROOM_MAINMENU, link, linkY, 145},
        {1, ROOM_WORLD, ROOM_STORY, seven, sevenY, 128},
        {GM_LEGEND, ROOM_ASSESS, ROOM_WORLD, seven, sevenY, 128},
        {1, ROOM_HALL, ROOM_ASSESS, seven, sevenY, 128},
        {1, ROOM_HALL, ROOM_MAINMENU, six, sixY, 137},
        {1, ROOM_HALL, ROOM_STORY, six, sixY, 137},
        {1, ROOM_STORY, ROOM_MAINMENU, six, sixY, 137},
        {GM_LEGEND, ROOM_MAKECHAR, ROOM_MAINMENU, six, sixY, 137},
        {0, ROOM_DEATH, ROOM_WORLD, six, sixY, 137},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " room " << c.room << " from " << c.previous);
        const OptionButtonSet s = ChooseOptionButtons(c.mode, c.room, c.previous);
        ASSERT_EQ(s.count, int32(c.codes.size()));
        for (int i = 0; i < s.count; ++i) {
            EXPECT_EQ(s.codes[i], c.codes[size_t(i)]) << i;
            EXPECT_EQ(s.y[i], c.y[size_t(i)]) << i;
        }
        EXPECT_EQ(s.frameY[0], c.firstFrame);
    }
    EXPECT_EQ(OptionCaption(OPT_SAVE), 1);
    EXPECT_EQ(OptionCaption(OPT_LEAVE), 8);
    EXPECT_EQ(OptionCaption(OPT_LEAVE_LINK), 41);
}

TEST(OptionMenuOverBattle, OpensPausedClosesByKeysAndButtons) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const int32 pauseBefore = w.PauseCount();

    // The disk button's call: seven buttons with their captions, the battle
    // paused and the screen tinted.
    OpenOptionMenu(0);
    OptionMenu* m = Front<OptionMenu>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Count(), 7);
    EXPECT_TRUE(m->Tinted());
    EXPECT_EQ(m->ModalMode(), CONTEXT_MODAL);
    EXPECT_EQ(w.PauseCount(), pauseBefore + 1);
    EXPECT_STREQ(AObject<VRH_Button>(ButtonOf(*m, OPT_REPLAY))->Label(1), "Replay");
    EXPECT_STREQ(AObject<VRH_Button>(ButtonOf(*m, OPT_CONTINUE))->Label(1), "Continue");
    b.Step();  // the tick under way when it opened
    const uint32 tick = b.Tick();
    b.Step(5);
    EXPECT_EQ(b.Tick(), tick) << "the battle stands still beneath the panel";

    // Continue, then Esc, Q and C close it and give the pause back.
    ClickControl(b, ButtonOf(*m, OPT_CONTINUE));
    EXPECT_EQ(Front<OptionMenu>(), nullptr);
    EXPECT_EQ(w.PauseCount(), pauseBefore);
    for (SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_Q, SDL_SCANCODE_C}) {
        OpenOptionMenu(0);
        ASSERT_NE(Front<OptionMenu>(), nullptr);
        PressKey(b, key);
        EXPECT_EQ(Front<OptionMenu>(), nullptr) << key;
        EXPECT_EQ(w.PauseCount(), pauseBefore) << key;
    }

    // Save opens the save screen above the panel.
    OpenOptionMenu(0);
    m = Front<OptionMenu>();
    ClickControl(b, ButtonOf(*m, OPT_SAVE));
    SaveMenu* save = Front<SaveMenu>();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->Mode(), SAVE_MENU_SAVE);
    EXPECT_EQ(save->Parent(), m->OwnGrip());
    save->Cleanup();
    m->Cleanup();
    EXPECT_EQ(w.PauseCount(), pauseBefore);

    // A room change on its way: nothing opens.
    gGlobals.roomMgr.pendingRoom = ROOM_MAINMENU;
    OpenOptionMenu(0);
    EXPECT_EQ(Front<OptionMenu>(), nullptr);
    EXPECT_EQ(w.PauseCount(), pauseBefore);
    gGlobals.roomMgr.pendingRoom = ROOM_NONE;
}

TEST(OptionMenuOverBattle, LinkGameWithTheLinkDownIsResumedAtTheClose) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const int32 pauseBefore = w.PauseCount();
    gGlobals.gameMode = GM_LINK;
    gGlobals.linkDown = 1;
    OpenOptionMenu(0);
    OptionMenu* m = Front<OptionMenu>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Count(), 5);
    EXPECT_FALSE(m->Tinted());
    EXPECT_EQ(w.PauseCount(), pauseBefore + 1);
    // Save only asks the main loop for the link game's save.
    ClickControl(b, ButtonOf(*m, OPT_SAVE));
    EXPECT_EQ(Front<OptionMenu>(), nullptr);
    EXPECT_EQ(w.PauseCount(), pauseBefore) << "not paused for good";
    EXPECT_EQ(netSaveRequest, 0) << "the pass saved it";
    gGlobals.gameMode = GM_NONE;
    gGlobals.linkDown = 0;
}

TEST(ConfirmationPanel, LeaveAndNewStoryAndCancel) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const int32 pauseBefore = w.PauseCount();

    // Leave through the panel: Cancel keeps both open-or-closed as they were.
    OpenOptionMenu(0);
    OptionMenu* m = Front<OptionMenu>();
    ClickControl(b, ButtonOf(*m, OPT_LEAVE));
    SubOptionMenu* q = Front<SubOptionMenu>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Kind(), OPT_LEAVE);
    EXPECT_STREQ(q->Question(), "Leave the game and return to the main menu?");
    ClickControl(b, q->CancelButton());
    EXPECT_EQ(Front<SubOptionMenu>(), nullptr);
    EXPECT_EQ(Front<OptionMenu>(), m);
    // Esc cancels too; A presses Done, which closes both and asks for the
    // main menu.
    ClickControl(b, ButtonOf(*m, OPT_LEAVE));
    PressKey(b, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Front<OptionMenu>(), m);
    ClickControl(b, ButtonOf(*m, OPT_LEAVE));
    PressKey(b, SDL_SCANCODE_A);
    EXPECT_EQ(Front<SubOptionMenu>(), nullptr);
    EXPECT_EQ(Front<OptionMenu>(), nullptr);
    EXPECT_EQ(VRH_RoomMgr::CurrentRoom(), ROOM_MAINMENU);
    (void)pauseBefore;
}

TEST(ConfirmationPanel, EscInARoomOpensTheLeavePageAndCancelResumes) {
    BattleFixture b;
    b.Step(2);
    World& w = b.world();
    const int32 pauseBefore = w.PauseCount();
    ASSERT_NE(gApp, nullptr);
    Message esc{};
    esc.msgClass = MSG_EVENT;
    esc.type = EV_KEY_DOWN;
    esc.value = 1;
    EXPECT_EQ(gApp->HandleMsg(esc), 1);
    SubOptionMenu* q = Front<SubOptionMenu>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Kind(), OPT_LEAVE);
    EXPECT_EQ(q->Parent(), 0);
    EXPECT_EQ(w.PauseCount(), pauseBefore + 1);
    PressKey(b, SDL_SCANCODE_C);
    EXPECT_EQ(Front<SubOptionMenu>(), nullptr);
    EXPECT_EQ(w.PauseCount(), pauseBefore);
}
