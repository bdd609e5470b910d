// The main menu's connect box: building and connecting the two-player link;
// see MAINMENU.HPP.
#include <cstring>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FADE.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MAINMENU.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "SOUNDMGR.HPP"
#include "TMODEM.HPP"
#include "TNETWORK.HPP"
#include "VGABUF.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "os_linux.hpp"
#include "video_linux.hpp"

uint8 commCancel = 0;
uint8 commWaiting = 0;

namespace {

constexpr int32 kFont = 9050;
constexpr int32 kBoxX = 90, kBoxY = 132;
constexpr int32 kFadePriority = 290;
constexpr int32 kBoxPriority = 300;
constexpr int32 kCancelPriority = 310;
constexpr int32 kCancelX = 137, kCancelY = 297;
constexpr int32 kCancelFrameX = 45, kCancelFrameY = 162;
constexpr int32 kTextX = 21;
constexpr int32 kHeadingY = 60, kStatusY = 72, kFailureY = 84;

}  // namespace

int CommIdleCallback(int phase) {
    if (phase == 0) {
        commWaiting = 0;
        return 0;
    }
    commWaiting = 1;
    // The program goes on a step: the pointers the main loop keeps, the
    // sound, every context's cycle (the connect box's room among them), the
    // input (the cancel button and Esc), the screen.
    gApp = AFindObject<VRH_Application>(gGlobals.appGrip);
    VRH_RoomMgr::GetRoom();
    if (gSoundMgr) gSoundMgr->Poll();
    if (gContextMgr) gContextMgr->Cycle();
    if (gEventMgr) gEventMgr->Process();
    MouseInt::Poll();
    if (gGraphicsMgr) gGraphicsMgr->Update();
    if (commCancel) {
        commCancel = 0;
        return 1;
    }
    return 0;
}

void MainMenu::MarkBox() { AAddDirtyRect(boxRect_); }

void MainMenu::BoxText(int32 entry, int32 y) {
    if (!boxCelNumber_) return;
    UseFont(kFont);
    SetFontColors(254, 93, 90, 93, 90, 93, 90);
    ASetString(kTextX, y, texts_.GetSquib(MM_TEXT_MAIN, uint32(entry), false), PageData(boxCelNumber_),
               boxRect_.x2 - boxRect_.x1 + 1 - kTextX, 0, 0, 0, -1);
}

void MainMenu::ConnectDialog(uint8 kind) {
    // 1. The box's size from its picture.
    linkKind_ = kind;
    closeAsked_ = 0;
    const grip picture = ALoad(RES_ANIM, MM_CONNECT_BOX, false);
    ImageResource image;
    CelLocation first;
    if (!AGetImageResource(picture, &image) || LocateCel(image.image, 1, &first) != CelCheck::Ok)
        APanicF("MainMenu - bad connect box %d", int(MM_CONNECT_BOX));
    const int32 w = first.header.width, h = first.header.height;
    boxRect_.Set(kBoxX, kBoxY, kBoxX + w - 1, kBoxY + h - 1);

    // 2, 3. The tint around it, the box, its heading.
    FadeTo* tint = new FadeTo;
    fade_ = tint->OwnGrip();
    tint->Start(SCREEN_WIDTH, SCREEN_HEIGHT, kFadePriority, OwnGrip(), palette_.OwnGrip(), 0, boxRect_, 0, 0, 0);
    fadeOn_ = 1;
    boxCel_ = ACreateCel(&boxCelNumber_, 0, 0, uint16(w), uint16(h), 0, uint16(kBoxPriority));
    DrawCel(PageData(boxCelNumber_), 0, 0, RES_ANIM, MM_CONNECT_BOX, 1, false, 0, false);
    VRH_Guy* guy = new VRH_Guy;
    boxGuy_ = guy->OwnGrip();
    guy->SetContext(OwnGrip());
    guy->SetRes(RES_CEL, boxCelNumber_, 1);
    guy->SetPos(kBoxX, kBoxY);
    guy->JoinContext(CTX_SCRIM);
    guy->SetPriority(kBoxPriority);
    boxJoined_ = 1;
    BoxText(MM_TEXT_LINKING, kHeadingY);
    if (gGraphicsMgr) gGraphicsMgr->Update();

    // 4. The device made and opened under the wait cursor.
    if (MouseInt* mouse = AMouseInt()) {
        savedCursorType_ = mouse->GetResType();
        savedCursorNumber_ = int32(mouse->GetResNumber());
        savedCursorCel_ = int32(mouse->GetCel());
        cursorSaved_ = 1;
        mouse->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_WAIT, 256);
    }
    connectState_ = StartLink(kind);
    if (MouseInt* mouse = AMouseInt(); mouse && cursorSaved_ && savedCursorNumber_)
        mouse->SetCursor(savedCursorType_, uint32(savedCursorNumber_), uint32(savedCursorCel_), 256);

    // 5, 6. The cancel button; the failure to open stays until cancel.
    ShowCancelButtonOnce();
    if (connectState_ == MM_CONNECT_OPEN_FAILED) {
        BoxText(MM_TEXT_OPEN_FAILED, kStatusY);
        MarkBox();
        return;
    }

    // 7. Connecting; the waits inside run the program on, this room's own
    // cycle and input among it. A cancel pressed meanwhile closes the box
    // (at the next cycle), so nothing more is written into it.
    BoxText(MM_TEXT_CONNECTING, kStatusY);
    MarkBox();
    if (gGraphicsMgr) gGraphicsMgr->Update();
    // On the screen at once: a wait runs the program on only after its first
    // look (a serial line's comes a second later).
    VideoPresentCurrent();
    cancelled_ = 0;
    commCancel = 0;
    const uint8 state = Connect(kind);
    if (connectState_ != MM_CONNECT_NONE) connectState_ = state;
    if (state == MM_CONNECT_FAILED && !cancelled_ && boxCel_) {
        BoxText(MM_TEXT_CONNECT_FAILED, kFailureY);
        MarkBox();
    }
}

void MainMenu::ShowCancelButton() {
    cancelShown_ = 1;
    DrawCel(PageData(boxCelNumber_), kCancelFrameX, kCancelFrameY, RES_ANIM, MM_FRAME, 7, true, 0, false);
    cancelButton_ = MakeLabelButton(kCancelX, kCancelY, kCancelPriority, MM_LINK_BUTTON, boxCelNumber_, kBoxX, kBoxY,
                                    MM_TEXT_LINK, MM_TEXT_LINK_CANCEL);
    MarkBox();
}

void MainMenu::ShowCancelButtonOnce() {
    if (!cancelShown_ && boxCel_) ShowCancelButton();
}

void MainMenu::CloseConnectDialog() {
    if (MouseInt* mouse = AMouseInt(); mouse && cursorSaved_ && savedCursorNumber_)
        mouse->SetCursor(savedCursorType_, uint32(savedCursorNumber_), uint32(savedCursorCel_), 256);
    cursorSaved_ = 0;
    if (FadeTo* tint = fade_ ? AFindObject<FadeTo>(fade_) : nullptr) {
        if (fadeOn_) tint->Restore();
        delete tint;
    }
    fade_ = 0;
    fadeOn_ = 0;
    if (VRH_Button* b = cancelButton_ ? AFindObject<VRH_Button>(cancelButton_) : nullptr) delete b;
    cancelButton_ = 0;
    if (VRH_Guy* guy = boxGuy_ ? AFindObject<VRH_Guy>(boxGuy_) : nullptr) {
        if (boxJoined_) Cut(boxGuy_, CTX_SCRIM);
        delete guy;
    }
    boxGuy_ = 0;
    boxJoined_ = 0;
    if (boxCel_) MarkBox();
    FreeCel(boxCel_);
    boxCel_ = 0;
    boxCelNumber_ = 0;
    connectState_ = MM_CONNECT_NONE;
    cancelShown_ = 0;
    closeAsked_ = 0;
}

void MainMenu::FinishCancel() {
    const uint8 kind = linkKind_;
    CloseConnectDialog();
    SetMenu(kind);
}

// ---------------------------------------------------------------------------
// The link

uint8 MainMenu::StartLink(uint8 kind) {
    if (!gCommMgr) new (NewSystem) TCommMgr;
    SetCommWaitProc(&CommIdleCallback);
    if (kind != MM_LINK_NETWORK && kind != MM_LINK_MODEM && kind != MM_LINK_DIRECT) return MM_CONNECT_OPEN_FAILED;
    // The device of an earlier attempt goes first (the manager still names
    // it until the new one is opened).
    delete commDevice;
    commDevice = nullptr;
    if (kind == MM_LINK_MODEM) {
        TModem* m = new (NewSystem) TModem;
        m->SetPort(modem_.commCom);
        m->SetBaudRate(modem_.commBaud);
        m->dialMethod = modemDial_ == 2 ? MODEM_DIAL_PULSE : MODEM_DIAL_TONE;
        commDevice = m;
    } else if (kind == MM_LINK_DIRECT) {
        TSerial* s = new (NewSystem) TSerial;
        s->SetPort(direct_.commCom);
        s->SetBaudRate(direct_.commBaud);
        commDevice = s;
    } else {
        commDevice = new (NewSystem) TNetwork;
    }
    return gCommMgr->Open(commDevice, 0) == COMM_OK ? MM_CONNECT_OPENED : MM_CONNECT_OPEN_FAILED;
}

uint8 MainMenu::Connect(uint8 kind) {
    if (!gCommMgr || !commDevice) return MM_CONNECT_FAILED;
    if (kind == MM_LINK_MODEM) {
        TModem* m = static_cast<TModem*>(commDevice);
        m->SendCommand(ResetText());
        m->SendCommand(InitText());
        if (modemMode_ == MM_MODE_DIAL)
            m->Dial(PhoneText());
        else
            m->WaitForCall();
        if (m->GetError() != COMM_OK) return MM_CONNECT_FAILED;
    }
    if (gCommMgr->Connect() != COMM_OK) return MM_CONNECT_FAILED;
    remoteCount_ = gCommMgr->GetRemoteNodes(nullptr);
    std::memset(remoteNodes_, 0xff, sizeof remoteNodes_);
    // The peer's answer is checked: one remote node at least, whose number
    // is not this machine's own.
    if (remoteCount_ < 1 || remoteCount_ > int32(std::size(remoteNodes_))) return MM_CONNECT_FAILED;
    gCommMgr->GetRemoteNodes(remoteNodes_);
    const int32 self = gCommMgr->GetNodeId(), peer = remoteNodes_[0];
    AppState* s = CurrentAppState();
    if (!s || peer == self || peer < 0) return MM_CONNECT_FAILED;
    // The smaller node plays side 2; the other side is the remote player's.
    if (self < peer) {
        s->localSideFlag = 2;
        s->sideControllers[2] = SIDE_LOCAL;
        s->sideControllers[4] = peer;
    } else {
        s->localSideFlag = 4;
        s->sideControllers[4] = SIDE_LOCAL;
        s->sideControllers[2] = peer;
    }
    return MM_CONNECT_DONE;
}
