// The panel popups over the battle; see PANELPOP.HPP.
#include "PANELPOP.HPP"

#include <initializer_list>
#include <typeinfo>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "RESOURCE.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"

namespace {

// Below the panel's priority.
constexpr int32 kBannerBelow = 20, kNoteBelow = 19, kTintBelow = 10;
constexpr uint16 kShiftAlt = 0x08;
constexpr int32 kEsc = 1, kQ = 16, kX = 45;

}  // namespace

void ScreenKeep::Take() {
    font = gFontMgr ? gFontMgr->FontNumber() : 0;
    KeepCursor(&cursorType, &cursorNumber, &cursorCel, &limits);
}

void ScreenKeep::GiveBack() const {
    if (gFontMgr && font && gFontMgr->FontNumber() != font) gFontMgr->SetFont(font);
    GiveCursorBack(cursorType, cursorNumber, cursorCel, limits);
}

void ReleaseWindowCanvas(VRH_Guy& shownBy, grip canvas, int32 number) {
    shownBy.CutFromContext();
    if (canvas && gResMgr)
        if (Resource* r = AFindObject<Resource>(canvas))
            if (r->IsDynamic() && r->Type() == RES_CEL && r->Number() == number) AReleaseRes(canvas, true);
}

VRH_PanelPopup::VRH_PanelPopup()
    : fade_(), panel_(), picture116_(), picture118_(), texts_(), panelRect_(0, 0, 0, 0),
      kept_(ScreenKeepStart::Empty), canvas_(0), canvasNumber_(0), picture_(0), pausedBeneath_(0), tinted_(0) {
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

VRH_PanelPopup::VRH_PanelPopup(ReviveTag t)
    : VRH_RM_Popup(t), fade_(t), panel_(t), picture116_(t), picture118_(t), texts_(t), panelRect_(t), kept_(t) {}

VRH_PanelPopup::~VRH_PanelPopup() {
    if (!canvas_) return;
    kept_.GiveBack();
    ReleaseWindowCanvas(panel_, canvas_, canvasNumber_);
}

bool VRH_PanelPopup::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_RM_Popup::RestoreCheck(audit)) return false;
    for (TMovable* m : std::initializer_list<TMovable*>{&panel_, &picture116_, &picture118_})
        if (!audit.Member(*m, typeid(VRH_Guy)) || !m->RestoreCheck(audit)) return false;
    if (!audit.Member(fade_, typeid(FadeTo)) || !fade_.RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (pausedBeneath_ > 1 || tinted_ > 1)
        return audit.Fail("%s g%d: flags %d, %d", Name(), OwnGrip(), pausedBeneath_, tinted_);
    return true;
}

void VRH_PanelPopup::ListHostWords(HostWords& words) const {
    VRH_RM_Popup::ListHostWords(words);
    panelRect_.ListLink(words);
    kept_.ListLink(words);
}

bool VRH_PanelPopup::LinkRunning() { return gGlobals.gameMode == GM_LINK && !gGlobals.linkDown; }

uint8* VRH_PanelPopup::CanvasData() {
    return canvasNumber_ ? AGetResData(ALoad(RES_CEL, canvasNumber_, false)) : nullptr;
}

void VRH_PanelPopup::OpenPanel(int32 picture, bool pause, grip tintPalette, int32 priority) {
    // The font, the cursor and the mouse's limits kept; font 9050 and the
    // arrow. Modal (the room beneath paused when asked) outside a running
    // link game.
    kept_.Take();
    if (gFontMgr && gFontMgr->FontNumber() != FONT_MAIN) gFontMgr->SetFont(FONT_MAIN);
    if (LinkRunning()) {
        SetModalMode(1);
    } else {
        SetModalMode(CONTEXT_MODAL);
        if (pause)
            if (VRH_Room* room = VRH_RoomMgr::GetRoom(); room && room != this) {
                room->Pause(true, false);
                pausedBeneath_ = 1;
            }
    }

    // The panel's picture in a canvas of its size.
    picture_ = ALoad(RES_ANIM, picture, false);
    int32 w = 0, h = 0;
    if (!CelSize(RES_ANIM, picture, 1, &w, &h)) APanicF("%s::Setup() - bad panel %d", Name(), int(picture));
    panelRect_.Set(PANEL_POPUP_X, PANEL_POPUP_Y, PANEL_POPUP_X - 1 + w, PANEL_POPUP_Y - 1 + h);
    canvas_ = ACreateCel(&canvasNumber_, 0, 0, uint16(w), uint16(h), 0, uint16(priority));
    DrawCel(CanvasData(), 0, 0, RES_ANIM, picture, 1, false, 0, false);

    // The sprites, the mouse kept in the panel, the tint.
    struct Sprite {
        VRH_Guy& guy;
        uint8 type;
        int32 number, cel, x, y, priority;
    } const sprites[3] = {
        {panel_, RES_CEL, canvasNumber_, 1, PANEL_POPUP_X, PANEL_POPUP_Y, priority},
        {picture116_, RES_ANIM, 116, 5, 0, 0, priority - kBannerBelow},
        {picture118_, RES_ANIM, 118, 1, 0, 25, priority - kNoteBelow},
    };
    for (const Sprite& s : sprites) {
        s.guy.SetContext(OwnGrip());
        s.guy.SetRes(s.type, s.number, s.cel);
        s.guy.SetPos(s.x, s.y);
        s.guy.JoinContext(CTX_SCRIM);
        s.guy.SetPriority(s.priority);
    }
    if (MouseInt* mouse = AMouseInt()) mouse->SetLimits(panelRect_);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    if (tintPalette) {
        fade_.Start(SCREEN_WIDTH, SCREEN_HEIGHT, priority - kTintBelow, OwnGrip(), tintPalette, 0, panelRect_, 0, 0, 0);
        tinted_ = 1;
    }
}

void VRH_PanelPopup::BringPanelToFront(grip palette, bool fadeIn) {
    AAddDirtyRect(panelRect_);
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;
    if (fadeIn)
        if (TPalette* p = palette ? AFindObject<TPalette>(palette) : nullptr) p->FadeIn(ROOM_FADE_STEPS);
}

bool VRH_PanelPopup::CloseKey(const Message& msg, int32 thirdKey) {
    if (msg.msgClass != MSG_EVENT || msg.EvType() != EV_KEY_DOWN) return false;
    if (msg.value == kEsc || msg.value == kQ || int32(msg.value) == thirdKey) {
        Cleanup();
        return true;
    }
    if (msg.value == kX && (msg.ShiftFlags() & kShiftAlt)) {
        Cleanup();
        if (gContextMgr) gContextMgr->Quit();
        return true;
    }
    return false;
}

bool VRH_PanelPopup::HandleCommon(Message& msg, int32 thirdKey, bool functionKeys, int* answer) {
    *answer = 1;
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (VRH_Room::HandleMsg(msg) || ObjectMgr::Serial(self) != serial) return true;
    if (msg.msgClass != MSG_EVENT) return false;
    if (msg.EvType() == EV_MOUSE_UP) {
        if (Object* guy = activeGuy_ ? AFindObject<Object>(activeGuy_) : nullptr) guy->HandleMsg(msg);
        return true;
    }
    if (msg.EvType() != EV_KEY_DOWN) return false;
    if (functionKeys && IsFunctionKey(msg)) {
        VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
        *answer = app ? app->HandleMsg(msg) : 1;
        return true;
    }
    return CloseKey(msg, thirdKey);
}

void VRH_PanelPopup::Cleanup() {
    if (tinted_) fade_.Restore();
    tinted_ = 0;
    if (pausedBeneath_) {
        pausedBeneath_ = 0;
        if (VRH_Room* room = VRH_RoomMgr::GetRoom(); room && room != this) room->Pause(false, false);
    }
    Context::Activate(false);
    delete this;
}

void MakeLabelButton(VRH_Button& b, grip owner, int32 canvasNumber, int32 canvasX, int32 canvasY, int32 x, int32 y,
                     int32 priority, int32 anim, const char* label) {
    b.Create(x, y, priority, RES_ANIM, anim, 1, owner, canvasX, canvasY, FONT_MAIN);
    b.SetNotify(CTRL_CLICK, 0);
    b.SetCanvas(canvasNumber);
    b.SetLabelStyle(1, 1);
    b.SetLabelOffset(0, 0);
    b.SetLabel(1, label ? label : "");
    b.SetLabel(2, label ? label : "");
    b.SetLabelColors(1, 93, 90, 254);
    b.SetLabelColors(2, 155, 142, 254);
    b.SetState(BUTTON_FALSE);
    b.Draw();
}

void RelabelButton(VRH_Button& b, const char* label) {
    b.SetLabel(1, label ? label : "");
    b.SetLabel(2, label ? label : "");
    b.Draw();
}
