// The main menu, room 9; see MAINMENU.HPP.
#include "MAINMENU.HPP"

#include <cstdio>
#include <cstring>

#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "SAVEMENU.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"
#include "VRH_DG.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(MainMenu);

namespace {

constexpr uint8 kScanEsc = 1;
constexpr int32 kMainFont = 9050;
constexpr int32 kColumnX = 110;
constexpr int32 kFirstButtonY = 162;
constexpr int32 kButtonPitch = 22;
constexpr int32 kLastButtonGap = 12;  // the last button stands this much further down
constexpr int32 kFirstFrameY = 159;
constexpr int32 kFrameGap = 9;        // between the two rules round the last button
constexpr int32 kButtonPriority = 200;
constexpr int32 kBackgroundPriority = 100;
constexpr int32 kHeadingEntry = 10;
constexpr int32 kHeadingY = 200;
constexpr int32 kHeadingLeftX = 23;
constexpr int32 kHeadingRightX = 230;
constexpr int32 kHeadingWidth = 67;
constexpr int32 kVersionX = 248;
constexpr int32 kVersionY = 338;
constexpr int32 kVersionWidth = 50;
constexpr int32 kTitleX = 183;
constexpr int32 kTitleY = 1;
constexpr int32 kTitleWidth = 138;
constexpr int32 kErrorX = 90;
constexpr int32 kErrorY = 132;
constexpr int32 kLegendBit = 0x10;  // story line 5 finished

// What each page's buttons are: the label entry of the page's table and the
// picture, in the column's order.
struct ColumnButton {
    int32 entry;
    int32 picture;
};
constexpr ColumnButton kMainColumn[MM_MAIN_BUTTONS] = {
    {1, MM_BUTTON_EVEN}, {2, MM_BUTTON_ODD}, {3, MM_BUTTON_EVEN},
    {4, MM_BUTTON_ODD},  {5, MM_BUTTON_EVEN}, {6, MM_BUTTON_ODD},
};
constexpr ColumnButton kSingleColumn[MM_SINGLE_BUTTONS] = {
    {1, MM_BUTTON_EVEN}, {2, MM_BUTTON_ODD}, {3, MM_BUTTON_LEGEND}, {4, MM_BUTTON_ODD}, {5, MM_BUTTON_EVEN},
};
constexpr ColumnButton kDoubleColumn[MM_DOUBLE_BUTTONS] = {
    {1, MM_BUTTON_EVEN}, {2, MM_BUTTON_ODD}, {3, MM_BUTTON_EVEN}, {4, MM_BUTTON_ODD}, {5, MM_BUTTON_EVEN},
};

// The buttons' places in the order of the main and single-player columns.
enum { kSingle, kDouble, kTutorial, kCredits, kIntro, kLeave };
enum { kLoad, kNewStory, kLegend, kHall, kSingleCancel };
enum { kNetwork, kModem, kDirect, kNetHall, kDoubleCancel };

// The y of a column's buttons (n shown) and of its four frame pieces.
int32 ButtonY(int i, int n) {
    const int32 y = kFirstButtonY + kButtonPitch * i;
    return i == n - 1 ? y + kLastButtonGap : y;
}

void FrameYs(int n, int32 out[4]) {
    const int32 lastRegular = ButtonY(n - 2, n);
    out[0] = kFirstFrameY;
    out[1] = lastRegular + kButtonPitch;
    out[2] = out[1] + kFrameGap;
    out[3] = ButtonY(n - 1, n) + kButtonPitch;
}

}  // namespace

uint8* MainMenu::PageData(int32 number) { return AGetResData(ALoad(RES_CEL, number, false)); }

void MainMenu::UseFont(int32 font) {
    if (gFontMgr) gFontMgr->SetFont(font);
}

void MainMenu::FreeCel(grip g) {
    if (!g || !gResMgr) return;
    if (Resource* r = AFindObject<Resource>(g))
        if (r->IsDynamic() && r->Type() == RES_CEL) AReleaseRes(g, true);
}

bool IsLegendCampaignOpen() { return gGlobals.diskFiles && (ReadDoneFlags() & kLegendBit) != 0; }

// ---------------------------------------------------------------------------
// MainMenu

MainMenu::MainMenu()
    : texts_(), background_(), backgroundJoined_(0), page_(MM_PAGE_MAIN), idleStart_(0), modemMode_(MM_MODE_DIAL),
      modem_{9600, 1, 4}, modemDial_(1), direct_{9600, 1, 4}, phoneText_(0), resetText_(0), initText_(0),
      phoneBox_(0), boxCel_(0), boxCelNumber_(0), boxGuy_(0), fade_(0), boxRect_(0, 0, 0, 0), cancelButton_(0),
      cancelShown_(0), cancelled_(0), connectState_(MM_CONNECT_NONE), linkKind_(0), closeAsked_(0), boxJoined_(0),
      fadeOn_(0), cursorSaved_(0), savedCursorType_(0), savedCursorNumber_(0), savedCursorCel_(0), remoteCount_(0) {
    SetName("MainMenu");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(pageCel_, 0, sizeof pageCel_);
    std::memset(pageCelNumber_, 0, sizeof pageCelNumber_);
    ForgetButtons();
    std::memset(setupBoxes_, 0, sizeof setupBoxes_);
    std::memset(built_, 0, sizeof built_);
    std::memset(remoteNodes_, 0, sizeof remoteNodes_);
}

MainMenu::~MainMenu() { Cleanup(); }

void MainMenu::ForgetButtons() {
    std::memset(mainButtons_, 0, sizeof mainButtons_);
    std::memset(singleButtons_, 0, sizeof singleButtons_);
    std::memset(doubleButtons_, 0, sizeof doubleButtons_);
    std::memset(modemButtons_, 0, sizeof modemButtons_);
    std::memset(directButtons_, 0, sizeof directButtons_);
    std::memset(setupButtons_, 0, sizeof setupButtons_);
}

bool MainMenu::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!audit.Member(background_, typeid(VRH_Guy)) || !background_.RestoreCheck(audit)) return false;
    if (page_ >= MM_PAGES || backgroundJoined_ > 1)
        return audit.Fail("MainMenu g%d: page %d", OwnGrip(), int(page_));
    for (uint8 b : built_)
        if (b > 1) return audit.Fail("MainMenu g%d: built flag %d", OwnGrip(), int(b));
    // A saved game never holds the connect box: the link it builds is of
    // the machine, not of the game.
    if (connectState_ != MM_CONNECT_NONE || boxCel_ || cancelButton_ || boxJoined_ || fadeOn_ || boxGuy_ || fade_)
        return audit.Fail("MainMenu g%d: a connect box", OwnGrip());
    if ((modemMode_ != MM_MODE_DIAL && modemMode_ != MM_MODE_ANSWER) || (modemDial_ != 1 && modemDial_ != 2))
        return audit.Fail("MainMenu g%d: modem mode %d, dial %d", OwnGrip(), int(modemMode_), int(modemDial_));
    for (const LinkSettings* set : {&modem_, &direct_})
        if (set->commCom < 1 || set->commCom > 4)
            return audit.Fail("MainMenu g%d: port %d", OwnGrip(), int(set->commCom));
    for (grip g : {phoneText_, resetText_, initText_})
        if (g && !audit.ClaimData(g, MM_LINE_BYTES, this)) return false;
    return true;
}

void MainMenu::ListHostWords(HostWords& words) const {
    VRH_Room::ListHostWords(words);
    boxRect_.ListLink(words);
}

grip MainMenu::Button(uint8 page, int i) const {
    if (i < 0 || i >= ButtonCount(page)) return 0;
    switch (page) {
        case MM_PAGE_MAIN: return mainButtons_[i];
        case MM_PAGE_SINGLE: return singleButtons_[i];
        case MM_PAGE_DOUBLE: return doubleButtons_[i];
        case MM_PAGE_MODEM: return modemButtons_[i];
        case MM_PAGE_DIRECT: return directButtons_[i];
        case MM_PAGE_MODEM_SETUP: return setupButtons_[i];
        default: return 0;
    }
}

int MainMenu::ButtonCount(uint8 page) const {
    switch (page) {
        case MM_PAGE_MAIN: return MM_MAIN_BUTTONS;
        case MM_PAGE_SINGLE: return MM_SINGLE_BUTTONS;
        case MM_PAGE_DOUBLE: return MM_DOUBLE_BUTTONS;
        case MM_PAGE_MODEM: return MM_MODEM_BUTTONS;
        case MM_PAGE_DIRECT: return MM_DIRECT_BUTTONS;
        case MM_PAGE_MODEM_SETUP: return MM_SETUP_BUTTONS;
        default: return 0;
    }
}

void MainMenu::Setup() {
    if (AppState* s = CurrentAppState()) {
        s->localSideFlag = 2;
        const int32 controllers[SIDES] = {SIDE_UNASSIGNED, SIDE_UNASSIGNED, SIDE_LOCAL, SIDE_UNASSIGNED,
                                          SIDE_COMPUTER};
        std::memcpy(s->sideControllers, controllers, sizeof controllers);
    }
    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip)) app->roomSound.Stop();
    ResetCampaign();
    VRH_Room::Setup();

    RoomMgrFields& f = gGlobals.roomMgr;
    const int32 previous = f.previousRoom;
    auto errorAfter = [&](int32 hall) {
        if (previous == hall && f.menuErrorCode != 0) ShowError(f.menuErrorCode);
        f.menuErrorCode = 0;
    };
    switch (f.menuReturnMode) {
        case 1:
            page_ = MM_PAGE_SINGLE;
            f.menuReturnMode = 0;
            BuildSingleMenu();
            errorAfter(ROOM_HALL);
            break;
        case 2:
            page_ = MM_PAGE_DOUBLE;
            gGlobals.gameMode = GM_LINK;
            f.menuReturnMode = 0;
            BuildDoubleMenu();
            errorAfter(ROOM_NETHALL);
            break;
        default:
            // 0, and a mode no room sets (a saved game can bring one): the
            // main page rather than a screen without a page.
            page_ = MM_PAGE_MAIN;
            f.menuReturnMode = 0;
            BuildMainMenu();
            break;
    }
    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

void MainMenu::Cleanup() {
    // A box's notice still queued for this room would find it gone.
    AFlushNotices(OwnGrip());
    CloseConnectDialog();
    for (uint8 page : {MM_PAGE_MAIN, MM_PAGE_SINGLE, MM_PAGE_DOUBLE, MM_PAGE_MODEM, MM_PAGE_DIRECT,
                       MM_PAGE_MODEM_SETUP}) {
        for (int i = 0; i < ButtonCount(page); ++i) {
            const grip g = Button(page, i);
            if (VRH_Button* b = g ? AFindObject<VRH_Button>(g) : nullptr) delete b;
        }
    }
    ForgetButtons();
    for (grip* box : {&phoneBox_, &setupBoxes_[0], &setupBoxes_[1]}) {
        if (VRH_Box* b = *box ? AFindObject<VRH_Box>(*box) : nullptr) delete b;
        *box = 0;
    }
    for (grip* text : {&phoneText_, &resetText_, &initText_}) {
        if (*text) AFree(*text);
        *text = 0;
    }
    if (backgroundJoined_) {
        Cut(background_.OwnGrip(), CTX_SCRIM);
        backgroundJoined_ = 0;
    }
    for (int p = 0; p < MM_PAGES; ++p) {
        FreeCel(pageCel_[p]);
        pageCel_[p] = 0;
        pageCelNumber_[p] = 0;
        built_[p] = 0;
    }
}

// ---------------------------------------------------------------------------
// Pages

int32 MainMenu::MakePageCel(uint8 page, int32 picture) {
    int32 number = 0;
    pageCel_[page] = ACreateCel(&number, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, uint16(kBackgroundPriority));
    pageCelNumber_[page] = number;
    DrawCel(PageData(number), 0, 0, RES_ANIM, picture, 1, true, 0, false);

    background_.SetContext(OwnGrip());
    background_.SetRes(RES_CEL, number, 1);
    background_.SetPos(0, 0);
    if (!backgroundJoined_) {
        background_.JoinContext(CTX_SCRIM);
        backgroundJoined_ = 1;
    }
    background_.SetPriority(kBackgroundPriority);
    palette_.Load(MM_BACKGROUND);
    UseFont(kMainFont);
    return number;
}

void MainMenu::DrawHeadings(int32 cel, int32 table, int32 entry) {
    UseFont(MM_HEADING_FONT);
    SetFontColors(254, 45, 46, 47, 49, 50, 0);
    for (int32 x : {kHeadingLeftX, kHeadingRightX}) {
        const char* heading = texts_.GetSquib(table, uint32(entry), false);
        ASetString(x, kHeadingY, heading, PageData(cel), kHeadingWidth, 0, 1, 0, -1);
    }
    UseFont(kMainFont);
}

int32 MainMenu::BeginPage(uint8 page, int32 table, const int32* frameY) {
    const int32 number = MakePageCel(page, MM_BACKGROUND);
    DrawHeadings(number, table, kHeadingEntry);
    for (int k = 0; k < 4; ++k)
        DrawCel(PageData(number), kColumnX, frameY[k], RES_ANIM, MM_FRAME, k % 2 + 1, true, 0, false);
    return number;
}

grip MainMenu::MakeButton(uint8 page, int32 y, int32 picture, int32 table, int32 entry) {
    return MakeButtonAt(page, kColumnX, y, picture, table, entry);
}

grip MainMenu::MakeButtonAt(uint8 page, int32 x, int32 y, int32 picture, int32 table, int32 entry) {
    return MakeLabelButton(x, y, kButtonPriority, picture, pageCelNumber_[page], 0, 0, table, entry);
}

grip MainMenu::MakeLabelButton(int32 x, int32 y, int32 priority, int32 picture, int32 canvas, int32 canvasX,
                               int32 canvasY, int32 table, int32 entry) {
    VRH_Button* b = new VRH_Button;
    b->Create(x, y, priority, RES_ANIM, picture, 1, OwnGrip(), canvasX, canvasY, kMainFont);
    b->SetNotify(CTRL_CLICK, 0);
    b->SetCanvas(canvas);
    b->SetLabelStyle(1, 1);
    const char* label = texts_.GetSquib(table, uint32(entry), false);
    b->SetLabel(1, label);
    b->SetLabel(2, label);
    b->SetLabelColors(1, 93, 90, 254);
    b->SetLabelColors(2, 155, 142, 254);
    b->SetState(BUTTON_FALSE);
    b->Draw();
    return b->OwnGrip();
}

void MainMenu::BuildMainMenu() {
    int32 frames[4];
    FrameYs(MM_MAIN_BUTTONS, frames);
    const int32 cel = BeginPage(MM_PAGE_MAIN, MM_TEXT_MAIN, frames);
    for (int i = 0; i < MM_MAIN_BUTTONS; ++i)
        mainButtons_[i] = MakeButton(MM_PAGE_MAIN, ButtonY(i, MM_MAIN_BUTTONS), kMainColumn[i].picture,
                                     MM_TEXT_MAIN, kMainColumn[i].entry);

    SetFontColors(254, 64, 74, 64, 74, 64, 74);
    char version[32];
    std::snprintf(version, sizeof version, "ver %d.%d", int(gGlobals.saveVersion[0]),
                  int(gGlobals.saveVersion[1]));
    ASetString(kVersionX, kVersionY, version, PageData(cel), kVersionWidth, 0, 0, 0, -1);
    DrawTitle(cel);
    RestartIdle();
    built_[MM_PAGE_MAIN] = 1;
}

void MainMenu::BuildSingleMenu() {
    // Without the legendary campaign its button is not made and the ones
    // below it close up; each keeps the picture of its place in the full
    // column.
    const bool legend = IsLegendCampaignOpen();
    const int n = legend ? MM_SINGLE_BUTTONS : MM_SINGLE_BUTTONS - 1;
    int32 frames[4];
    FrameYs(n, frames);
    const int32 cel = BeginPage(MM_PAGE_SINGLE, MM_TEXT_SINGLE, frames);
    int row = 0;
    for (int i = 0; i < MM_SINGLE_BUTTONS; ++i) {
        if (i == kLegend && !legend) {
            singleButtons_[i] = 0;
            continue;
        }
        singleButtons_[i] = MakeButton(MM_PAGE_SINGLE, ButtonY(row, n), kSingleColumn[i].picture, MM_TEXT_SINGLE,
                                       kSingleColumn[i].entry);
        ++row;
    }
    DrawTitle(cel);
    built_[MM_PAGE_SINGLE] = 1;
}

void MainMenu::BuildDoubleMenu() {
    int32 frames[4];
    FrameYs(MM_DOUBLE_BUTTONS, frames);
    const int32 cel = BeginPage(MM_PAGE_DOUBLE, MM_TEXT_DOUBLE, frames);
    for (int i = 0; i < MM_DOUBLE_BUTTONS; ++i)
        doubleButtons_[i] = MakeButton(MM_PAGE_DOUBLE, ButtonY(i, MM_DOUBLE_BUTTONS), kDoubleColumn[i].picture,
                                       MM_TEXT_DOUBLE, kDoubleColumn[i].entry);
    DrawTitle(cel);
    built_[MM_PAGE_DOUBLE] = 1;
}

void MainMenu::DrawTitle(int32 celNumber) {
    UseFont(MM_TITLE_FONT);
    SetFontColors(254, 10, 7, 10, 7, 26, 23);
    ASetString(kTitleX, kTitleY, texts_.GetSquib(MM_TEXT_MAIN, MM_TEXT_TITLE, false), PageData(celNumber),
               kTitleWidth, 0, 0, 0, -1);
    UseFont(kMainFont);
}

void MainMenu::ListenPage(uint8 page, bool on) {
    for (int i = 0; i < ButtonCount(page); ++i)
        if (VRH_Button* b = Button(page, i) ? AFindObject<VRH_Button>(Button(page, i)) : nullptr) b->Listen(on);
    auto listen = [on](grip box) {
        if (VRH_Box* b = box ? AFindObject<VRH_Box>(box) : nullptr) {
            if (!on) b->Activate(false);
            b->Listen(on);
        }
    };
    if (page == MM_PAGE_MODEM) listen(phoneBox_);
    if (page == MM_PAGE_MODEM_SETUP)
        for (grip box : setupBoxes_) listen(box);
}

void MainMenu::RestartIdle() {
    if (!gEventMgr) return;
    TClock& clock = gEventMgr->GameClock();
    clock.Update();
    idleStart_ = clock.GetTicks();
}

void MainMenu::SetMenu(uint8 page) {
    if (page >= MM_PAGES) return;
    const uint8 old = page_;
    page_ = page;
    if (old != page && old != MM_PAGE_NETWORK && old != MM_PAGE_CONNECT) ListenPage(old, false);
    switch (page) {
        case MM_PAGE_NETWORK:
            // From the two-player page the connect box; otherwise (a network
            // box was cancelled) the two-player page again.
            if (old == MM_PAGE_DOUBLE) {
                page_ = MM_PAGE_CONNECT;
                ConnectDialog(MM_LINK_NETWORK);
                return;
            }
            page_ = MM_PAGE_DOUBLE;
            ListenPage(MM_PAGE_DOUBLE, true);
            break;
        case MM_PAGE_CONNECT:
            ConnectDialog(old);
            return;
        case MM_PAGE_MAIN:
        case MM_PAGE_SINGLE:
        case MM_PAGE_DOUBLE:
            gGlobals.gameMode = page == MM_PAGE_DOUBLE ? GM_LINK : GM_NONE;
            [[fallthrough]];
        default:
            if (built_[page]) {
                ListenPage(page, true);
                if (page == MM_PAGE_MODEM_SETUP) LoadModemDef();
            } else {
                switch (page) {
                    case MM_PAGE_MAIN: BuildMainMenu(); break;
                    case MM_PAGE_SINGLE: BuildSingleMenu(); break;
                    case MM_PAGE_DOUBLE: BuildDoubleMenu(); break;
                    case MM_PAGE_MODEM: BuildModemMenu(); break;
                    case MM_PAGE_DIRECT: BuildDirectMenu(); break;
                    case MM_PAGE_MODEM_SETUP: BuildModemSetupMenu(); break;
                }
            }
            break;
    }
    if (page_ == MM_PAGE_MAIN) RestartIdle();
    if (pageCelNumber_[page_]) background_.SetRes(RES_CEL, pageCelNumber_[page_], 1);
}

void MainMenu::ShowError(int32 entry) {
    if (entry <= 0 || !texts_.GetSquib(MM_TEXT_MAIN, uint32(entry), true)) {
        OsLog("MainMenu: no text %d of table %d to show", int(entry), int(MM_TEXT_MAIN));
        return;
    }
    VRH_ErrorPopup* popup = new VRH_ErrorPopup;
    popup->SetWindowPos(kErrorX, kErrorY);
    popup->Show(MM_TEXT_MAIN, entry, ROOM_NONE);
}

// ---------------------------------------------------------------------------
// Input and the idle count

bool MainMenu::Clicked(int i) {
    switch (page_) {
        case MM_PAGE_MAIN:
            switch (i) {
                case kSingle: SetMenu(MM_PAGE_SINGLE); return true;
                // The two-player page opens as the single-player one does:
                // otherwise no player could reach it from here.
                case kDouble: SetMenu(MM_PAGE_DOUBLE); return true;
                case kTutorial:
                    gGlobals.gameMode = GM_TUTORIAL;
                    if (AppState* s = CurrentAppState())
                        std::snprintf(s->scenarioName, sizeof s->scenarioName, "%s", MM_TUTORIAL_SCENARIO);
                    VRH_RoomMgr::NewRoom(ROOM_WORLD);
                    return true;
                case kCredits: VRH_RoomMgr::NewRoom(ROOM_CREDITS); return true;
                case kIntro:
                    gGlobals.cinematicNumber = MM_INTRO_CINEMATIC;
                    VRH_RoomMgr::NewRoom(ROOM_CINE);
                    return true;
                case kLeave:
                    if (gContextMgr) gContextMgr->Quit();
                    return true;
            }
            return false;
        case MM_PAGE_SINGLE:
            switch (i) {
                case kLoad: (new SaveMenu)->Setup(0, SAVE_MENU_RESTORE); return true;
                case kNewStory: VRH_RoomMgr::NewRoom(ROOM_STORY); return true;
                case kLegend:
                    // The road begins here: the halls it passes read the
                    // argument word, which nothing earlier may leave set.
                    gGlobals.roomMgr.menuErrorCode = 0;
                    gGlobals.gameMode = GM_LEGEND;
                    gGlobals.cinematicNumber = MM_LEGEND_CINEMATIC;
                    VRH_RoomMgr::NewRoom(ROOM_CINE);
                    return true;
                case kHall:
                    gGlobals.roomMgr.menuReturnMode = 0;
                    gGlobals.roomMgr.menuErrorCode = 1;
                    VRH_RoomMgr::NewRoom(ROOM_HALL);
                    return true;
                case kSingleCancel: SetMenu(MM_PAGE_MAIN); return true;
            }
            return false;
        case MM_PAGE_DOUBLE:
            switch (i) {
                case kNetwork: SetMenu(MM_PAGE_NETWORK); return true;
                case kModem: SetMenu(MM_PAGE_MODEM); return true;
                case kDirect: SetMenu(MM_PAGE_DIRECT); return true;
                case kNetHall:
                    gGlobals.roomMgr.menuErrorCode = 2;
                    gGlobals.roomMgr.menuReturnMode = 0;
                    VRH_RoomMgr::NewRoom(ROOM_NETHALL);
                    return true;
                case kDoubleCancel: SetMenu(MM_PAGE_MAIN); return true;
            }
            return false;
    }
    return ClickedLink(i);
}

int MainMenu::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN && msg.value == kScanEsc) {
        switch (page_) {
            case MM_PAGE_MAIN:
                if (gContextMgr) gContextMgr->Quit();
                return 1;
            case MM_PAGE_SINGLE:
            case MM_PAGE_DOUBLE:
                SetMenu(MM_PAGE_MAIN);
                return 1;
            case MM_PAGE_MODEM:
                // A box with the focus takes the key (its text comes back).
                if (!BoxHasFocus(phoneBox_)) SetMenu(MM_PAGE_DOUBLE);
                VRH_Room::HandleMsg(msg);
                return 1;
            case MM_PAGE_DIRECT:
                SetMenu(MM_PAGE_DOUBLE);
                return 1;
            case MM_PAGE_CONNECT:
                commCancel = 1;
                return 1;
            case MM_PAGE_MODEM_SETUP:
                if (BoxHasFocus(setupBoxes_[0]) || BoxHasFocus(setupBoxes_[1])) {
                    VRH_Room::HandleMsg(msg);
                    return 1;
                }
                SetMenu(MM_PAGE_MODEM);
                return 1;
            default:
                return 1;
        }
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        const int32 value = msg.NoticeValue();
        if (value == CTRL_CANCEL) return 1;
        if (value != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(value));
        if (page_ == MM_PAGE_CONNECT && cancelButton_ && msg.Source() == cancelButton_) {
            // Every cancel ends a wait that runs; the box closes at the next
            // cycle, once the button's own notice is over (it draws into the
            // box's cel).
            commCancel = 1;
            switch (connectState_) {
                case MM_CONNECT_OPENED: cancelled_ = 1; [[fallthrough]];
                case MM_CONNECT_OPEN_FAILED:
                case MM_CONNECT_FAILED: closeAsked_ = 1; return 1;
                default: APanic("MainMenu: Improper handling of cancel button notice");
            }
        }
        for (int i = 0; i < ButtonCount(page_); ++i)
            if (Button(page_, i) && Button(page_, i) == msg.Source()) return Clicked(i) ? 1 : 0;
    }
    return VRH_Room::HandleMsg(msg);
}

void MainMenu::Cycle() {
    VRH_Room::Cycle();
    if (page_ == MM_PAGE_CONNECT) {
        if (closeAsked_) {
            FinishCancel();
            return;
        }
        if (commWaiting && !cancelShown_) ShowCancelButton();
        if (connectState_ == MM_CONNECT_DONE && VRH_RoomMgr::PendingRoom() == ROOM_NONE) {
            CloseConnectDialog();
            gGlobals.gameMode = GM_LINK;
            VRH_RoomMgr::NewRoom(ROOM_NETCHAR);
        }
        return;
    }
    if (page_ != MM_PAGE_MAIN || !gEventMgr) return;
    // One request a pass: a click handled in this pass may have asked for
    // its room already.
    if (VRH_RoomMgr::PendingRoom() != ROOM_NONE || (gContextMgr && gContextMgr->QuitRequested())) return;
    if (gEventMgr->GameClock().GetTicks() > idleStart_ + MM_IDLE_TICKS) {
        gGlobals.gameMode = GM_SHOWOFF;
        VRH_RoomMgr::NewRoom(ROOM_WORLD);
    }
}
