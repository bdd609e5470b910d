// The tutorial's lessons over the battle; see TUTORIAL.HPP.
#include "TUTORIAL.HPP"

#include <iterator>
#include <typeinfo>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "SOUNDMGR.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"
#include "WORLD.HPP"

VRH_SAVABLE_CLASS(Tutorial);

namespace {

constexpr int32 kDoneX = 86, kDoneY = 253, kDonePriority = TUTORIAL_PRIORITY + 1, kDoneAnim = 8160;
constexpr int32 kDoneLabel = 22;  // of table 1910
constexpr int32 kTextX = 85, kTextY = 48, kTextWidth = 107;
constexpr int32 kFrameX = 35, kFrameY = 77, kPortraitX = 37, kPortraitY = 80;
constexpr int32 kDoneFrameX = 64, kDoneFrameY = 212;
constexpr int32 kPanelCel = 1, kPortraitFrameCel = 2, kDoneFrameCel = 3, kItemFrameCel = 5;
constexpr uint16 kShiftAlt = 0x08;
constexpr int32 kEsc = 1, kX = 45, kC = 46;
// Far beyond the pages a text table of 9310 may hold.
constexpr int32 kLastEntry = 100000;

// The page table: a page of this entry shows the pictures of the group.
struct PageRow {
    int32 entry, group;
};
constexpr PageRow kPages[] = {
    {20, 1},  {30, 2},  {35, 2},  {40, 2},  {45, 2},  {50, 3},  {115, 4}, {205, 5},
    {210, 6}, {215, 6}, {220, 7}, {405, 7}, {410, 8}, {415, 8}, {520, 9}, {525, 9},
    {530, 10}, {535, 11}, {620, 12}, {625, 12}, {720, 13}, {725, 13},
};

// The picture table: the rows of a group follow one another.
constexpr TutorialPicture kPictures[] = {
    {1, 125, 1, 38, 77, 0},   {1, 128, 1, 38, 121, 0},  {2, 511, 4, 45, 107, 0},  {2, 511, 4, 68, 107, 0},
    {2, 322, 1, 55, 150, 0},  {3, 511, 4, 44, 74, 0},   {3, 511, 4, 44, 113, 0},  {3, 511, 4, 44, 152, 0},
    {3, 511, 4, 67, 74, 0},   {3, 511, 4, 67, 113, 0},  {3, 511, 4, 67, 152, 0},  {4, 109, 1, 37, 80, 0},
    {5, 2510, 2, 37, 80, 2},  {6, 2718, 1, 37, 80, 1},  {7, 2558, 1, 37, 80, 1},  {8, 770, 4, 55, 84, 0},
    {9, 8161, 1, 35, 77, 0},  {10, 8161, 2, 35, 77, 0}, {11, 2708, 1, 37, 80, 1}, {12, 2568, 1, 37, 80, 1},
    {13, 2702, 1, 37, 80, 1},
};

int32 LeadingFlags(const uint8* flags) {
    int32 k = 0;
    while (k < TUTORIAL_FLAGS && flags[k]) ++k;
    return k;
}

VRH_Application* App() { return AFindObject<VRH_Application>(gGlobals.appGrip); }

void StopVoice() {
    if (VRH_Application* app = App()) app->roomSound.Stop();
}

}  // namespace

int32 Tutorial::ChooseLesson(const uint8* flags, bool chain, int32 event) {
    const int32 k = LeadingFlags(flags);
    int32 lesson;
    if (event == 7) {
        lesson = chain ? 8 : 7;
    } else if (!chain) {
        lesson = k == 3 ? 4 : k;
    } else if (k == 2) {
        lesson = 4;
    } else if (k == 3) {
        lesson = flags[4] ? 5 : -1;
    } else if (k == 4) {
        lesson = flags[3] ? 5 : -1;
    } else {
        lesson = k + 1;
    }
    // With every flag set (or the last one chained) the count runs past the
    // lessons there are: the last one is shown, never one without pages,
    // whose first page would be missing.
    return lesson > TUTORIAL_LAST_LESSON ? TUTORIAL_LAST_LESSON : lesson;
}

int32 Tutorial::NextLesson(const uint8* flags, int32 lesson) {
    if (lesson > 7) return kFinished;
    if (lesson == 2) return flags[2] ? 4 : -1;
    if (lesson == 3 || lesson == 4) return flags[3] && flags[4] ? 5 : -1;
    if (lesson < 0) return -1;
    return flags[lesson] ? lesson + 1 : -1;
}

int32 Tutorial::PageGroup(int32 entry) {
    for (const PageRow& r : kPages) {
        if (r.entry > entry) break;
        if (r.entry == entry) return r.group;
    }
    return 0;
}

int32 Tutorial::GroupPictures(int32 group, const TutorialPicture** rows) {
    int32 first = 0, count = 0;
    for (int32 i = 0; i < int32(std::size(kPictures)); ++i)
        if (kPictures[i].group == group) {
            if (count == 0) first = i;
            ++count;
        }
    *rows = count ? &kPictures[first] : nullptr;
    return count;
}

bool Tutorial::Pending(int32 event) {
    if (!gContextMgr) return false;
    SysList& list = gContextMgr->Contexts();
    for (int i = 1; i <= list.Count(); ++i)
        if (Tutorial* t = AFindObject<Tutorial>(grip(list.GetValue(i))); t && t->chain_ && t->event_ == event)
            return true;
    return false;
}

// ---------------------------------------------------------------------------

Tutorial::Tutorial()
    : done_(), givenPalette_(0), atOnce_(0), chain_(0), event_(0), lesson_(0), setUpDone_(0), shown_(0), entry_(0),
      startTick_(0), voice_(0) {
    SetName("Tutorial");
}

Tutorial::Tutorial(ReviveTag t) : VRH_PanelPopup(t), done_(t) {}

bool Tutorial::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_PanelPopup::RestoreCheck(audit)) return false;
    if (!audit.Member(done_, typeid(VRH_Button)) || !done_.RestoreCheck(audit)) return false;
    if (atOnce_ > 1 || chain_ > 1 || setUpDone_ > 1 || shown_ > 1 || event_ >= TUTORIAL_FLAGS ||
        lesson_ > TUTORIAL_LAST_LESSON || entry_ < 0 || entry_ > kLastEntry)
        return audit.Fail("Tutorial g%d: flags %d %d %d %d, event %d, lesson %d, entry %d", OwnGrip(), atOnce_,
                          chain_, setUpDone_, shown_, event_, lesson_, int(entry_));
    // Shown once it was set up, and then only: a waiting popup has no panel
    // yet and holds nothing up.
    const bool setUp = atOnce_ || setUpDone_;
    if (shown_ != (setUp ? 1 : 0) || Opened() != (shown_ != 0) ||
        (!shown_ && (ModalMode() == CONTEXT_MODAL || PausedBeneath())))
        return audit.Fail("Tutorial g%d: shown %d, set up %d, panel %d, mode %d", OwnGrip(), shown_, int(setUp),
                          int(Opened()), ModalMode());
    return true;
}

void Tutorial::Show(grip palette, bool atOnce, bool chain, int32 event) {
    givenPalette_ = palette;
    atOnce_ = atOnce ? 1 : 0;
    chain_ = chain ? 1 : 0;
    event_ = uint8(event >= 0 && event < TUTORIAL_FLAGS ? event : 0);
    if (atOnce) {
        Setup();
        return;
    }
    startTick_ = (gEventMgr ? gEventMgr->GameClock().GetTicks() : 0) + TUTORIAL_DELAY;
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;
}

void Tutorial::Cycle() {
    VRH_Room::Cycle();
    if (atOnce_ || setUpDone_) return;
    // A waiting popup belongs to the battle it was opened over: once that
    // has gone (the player left it) there is nothing to explain.
    if (VRH_RoomMgr::CurrentRoom() != ROOM_WORLD || !CurrentWorld()) {
        Context::Activate(false);
        delete this;
        return;
    }
    if (gEventMgr && gEventMgr->GameClock().GetTicks() > startTick_) {
        setUpDone_ = 1;
        Setup();
    }
}

void Tutorial::Setup() {
    // 2. The lesson; none: the event is explained by what came before.
    const int32 lesson = ChooseLesson(gGlobals.tutorialState, chain_ != 0, event_);
    if (lesson < 0) {
        gGlobals.tutorialState[event_] = 1;
        Context::Activate(false);
        delete this;
        return;
    }
    lesson_ = uint8(lesson);

    // 1, 3, 4. Modal over the paused battle, the arrow kept in the panel,
    // the rest of the screen tinted.
    OpenPanel(TUTORIAL_PANEL, true, givenPalette_, TUTORIAL_PRIORITY);
    SetModalMode(CONTEXT_MODAL);
    shown_ = 1;

    // 5. Done.
    MakeLabelButton(done_, OwnGrip(), canvasNumber_, PANEL_POPUP_X, PANEL_POPUP_Y, kDoneX, kDoneY, kDonePriority,
                    kDoneAnim, texts_.GetSquib(SQUIB_BUTTONS, kDoneLabel, false));

    // 6, 7. The lesson's first page, which must be there.
    entry_ = 100 * lesson + 5;
    PageText(false);
    ShowPage(false);

    // 8. Shown at once: in front, the battle's palette fading in with it.
    if (atOnce_) BringPanelToFront(givenPalette_, true);
}

const char* Tutorial::PageText(bool quiet) { return texts_.GetSquib(TUTORIAL_TEXTS, uint32(entry_), quiet); }

void Tutorial::ShowPage(bool clear) {
    if (clear) ClearPage();
    if (gFontMgr && gFontMgr->FontNumber() != TUTORIAL_FONT) gFontMgr->SetFont(TUTORIAL_FONT);
    SetFontColors(254, 94, 102, 94, 102, 156, 144);
    if (uint8* canvas = CanvasData()) ASetString(kTextX, kTextY, PageText(true), canvas, kTextWidth, 0, 0, 0, -1);
    DrawPage();
    StopVoice();
    voice_ = TUTORIAL_VOICES + uint32(entry_);
    if (VRH_Application* app = App()) app->roomSound.Play(voice_, 127, int32(MakePan(100, 100)), 0, 1);
}

void Tutorial::DrawPage() {
    uint8* canvas = CanvasData();
    if (!canvas) return;
    DrawCel(canvas, kDoneFrameX, kDoneFrameY, RES_ANIM, TUTORIAL_PANEL, kDoneFrameCel, true, 0, false);
    done_.Draw();
    const TutorialPicture* rows = nullptr;
    const int32 n = GroupPictures(PageGroup(entry_), &rows);
    if (n == 0) {
        DrawCel(canvas, kFrameX, kFrameY, RES_ANIM, TUTORIAL_PANEL, kPortraitFrameCel, true, 0, false);
        DrawCel(canvas, kPortraitX, kPortraitY, RES_ANIM, TUTORIAL_PORTRAIT, 1, true, 0, false);
    }
    for (int32 i = 0; i < n; ++i) {
        const TutorialPicture& p = rows[i];
        DrawCel(canvas, p.x, p.y, RES_ANIM, p.anim, p.cel, true, 0, true);
        if (p.frame) {
            const int32 frame = p.frame == 1 ? kPortraitFrameCel : kItemFrameCel;
            DrawCel(canvas, kFrameX, kFrameY, RES_ANIM, TUTORIAL_PANEL, frame, true, 0, false);
        }
    }
    AAddDirtyRect(panelRect_);
}

void Tutorial::ClearPage() {
    if (uint8* canvas = CanvasData()) DrawCel(canvas, 0, 0, RES_ANIM, TUTORIAL_PANEL, kPanelCel, false, 0, false);
    AAddDirtyRect(panelRect_);
    StopVoice();
}

int Tutorial::HandleMsg(Message& msg) {
    // Waiting, it takes nothing: the battle goes on as before.
    if (!shown_) return 0;
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (VRH_Room::HandleMsg(msg) || ObjectMgr::Serial(self) != serial) return 1;
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL && msg.Source() == done_.OwnGrip()) {
        if (msg.NoticeValue() != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
        Turn();
        return 1;
    }
    if (msg.msgClass != MSG_EVENT) return 1;
    if (msg.EvType() == EV_MOUSE_UP) {
        if (Object* guy = activeGuy_ ? AFindObject<Object>(activeGuy_) : nullptr) guy->HandleMsg(msg);
        return 1;
    }
    if (msg.EvType() != EV_KEY_DOWN) return 1;
    if (IsFunctionKey(msg)) {
        World* w = CurrentWorld();
        return w ? w->HandleMsg(msg) : 1;
    }
    switch (int32(msg.value)) {
        case kEsc: Cleanup(); break;
        case kX:
            if (msg.ShiftFlags() & kShiftAlt) {
                Cleanup();
                if (gContextMgr) gContextMgr->Quit();
            }
            break;
        case kC: ClickGuy(done_.OwnGrip()); break;
        default: break;
    }
    return 1;
}

void Tutorial::Turn() {
    entry_ += 5;
    if (PageText(true)) {
        ShowPage(true);
        return;
    }
    if (!chain_) {
        Cleanup();
        return;
    }
    const int32 next = NextLesson(gGlobals.tutorialState, lesson_);
    if (next == kFinished) {
        Cleanup();
        if (VRH_RoomMgr::PendingRoom() == ROOM_NONE) VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        return;
    }
    if (next < 0) {
        Cleanup();
        return;
    }
    lesson_ = uint8(next);
    entry_ = 100 * next + 5;
    // A lesson without its first page leaves the popup on the page it shows.
    if (PageText(true)) ShowPage(true);
}

void Tutorial::Cleanup() {
    if (chain_) gGlobals.tutorialState[event_] = 1;
    StopVoice();
    VRH_PanelPopup::Cleanup();
}
