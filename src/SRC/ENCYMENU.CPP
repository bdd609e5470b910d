// The encyclopedia's category menu; see ENCYMENU.HPP.
#include "ENCYMENU.HPP"

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "ENCYCLO.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "RESOURCE.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"

VRH_SAVABLE_CLASS(EncyMenu);

namespace {

constexpr int32 kPanelPriority = 20000;
constexpr int32 kBannerPriority = 19980, kNotePriority = 19981, kTintPriority = 19990;
constexpr int32 kButtonPriority = 20001;
constexpr int32 kButtonX = 83;
constexpr int32 kFrameX = 63;
constexpr int32 kFrames = 40;  // cels 2 and 3: the rules above and below a column of buttons
constexpr int32 kTitleY = 35;

struct MenuButton {
    uint8 kind;
    int32 y;
    int32 picture;
    int32 label;
};
constexpr MenuButton kButtons[ENCY_MENU_BUTTONS] = {
    {ENCY_CRITTERS, 143, 42, 1}, {ENCY_STRUCTURES, 160, 44, 2}, {ENCY_ITEMS, 177, 42, 3},
    {ENCY_TERRAIN, 194, 44, 4},  {ENCY_MENU_DONE, 223, 42, 5},
};
constexpr int32 kFrameY[4] = {102, 173, 182, 202};
constexpr int32 kFrameCel[4] = {2, 3, 2, 3};

constexpr uint16 kShiftAlt = 0x08;
constexpr int32 kEsc = 1, kQ = 16, kD = 32, kX = 45;

bool LinkRunning() { return gGlobals.gameMode == GM_LINK && !gGlobals.linkDown; }

}  // namespace

EncyMenu::EncyMenu()
    : fade_(), panel_(), picture116_(), picture118_(), texts_(), panelRect_(0, 0, 0, 0),
      savedLimits_(0, 0, 0, 0), savedCursorType_(0), savedCursorNumber_(0), savedCursorCel_(0), count_(0),
      canvas_(0), canvasNumber_(0), picture_(0), savedFont_(0), pausedBeneath_(0), tinted_(0) {
    SetName("EncyMenu");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    for (int i = 0; i < ENCY_MENU_BUTTONS; ++i) kinds_[i] = 0;
    for (int i = 0; i < 4; ++i) frameY_[i] = kFrameY[i];
}

EncyMenu::EncyMenu(ReviveTag t)
    : VRH_RM_Popup(t), fade_(t), panel_(t), picture116_(t), picture118_(t), texts_(t), panelRect_(t),
      savedLimits_(t), buttons_{VRH_Button(t), VRH_Button(t), VRH_Button(t), VRH_Button(t), VRH_Button(t)} {}

EncyMenu::~EncyMenu() {
    if (!canvas_) return;
    if (gFontMgr && savedFont_ && gFontMgr->FontNumber() != savedFont_) gFontMgr->SetFont(savedFont_);
    GiveCursorBack(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedLimits_);
}

bool EncyMenu::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_RM_Popup::RestoreCheck(audit)) return false;
    for (TMovable* m : std::initializer_list<TMovable*>{&panel_, &picture116_, &picture118_})
        if (!audit.Member(*m, typeid(VRH_Guy)) || !m->RestoreCheck(audit)) return false;
    for (VRH_Button& b : buttons_)
        if (!audit.Member(b, typeid(VRH_Button)) || !b.RestoreCheck(audit)) return false;
    if (!audit.Member(fade_, typeid(FadeTo)) || !fade_.RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (count_ < 0 || count_ > ENCY_MENU_BUTTONS) return audit.Fail("EncyMenu g%d: %d buttons", OwnGrip(), count_);
    for (int i = 0; i < count_; ++i)
        if (kinds_[i] > ENCY_MENU_DONE) return audit.Fail("EncyMenu g%d: button kind %d", OwnGrip(), kinds_[i]);
    return true;
}

void EncyMenu::ListHostWords(HostWords& words) const {
    VRH_RM_Popup::ListHostWords(words);
    panelRect_.ListLink(words);
    savedLimits_.ListLink(words);
}

uint8* EncyMenu::CanvasData() { return canvasNumber_ ? AGetResData(ALoad(RES_CEL, canvasNumber_, false)) : nullptr; }

void EncyMenu::Setup(grip palette, bool fadeIn) {
    // 1, 2. The font; modal and the battle paused outside a running link game.
    savedFont_ = gFontMgr ? gFontMgr->FontNumber() : 0;
    if (LinkRunning()) {
        SetModalMode(1);
    } else {
        SetModalMode(CONTEXT_MODAL);
        if (VRH_Room* room = VRH_RoomMgr::GetRoom(); room && room != this) {
            room->Pause(true, false);
            pausedBeneath_ = 1;
        }
    }

    // 3. The cursor and the mouse's limits.
    KeepCursor(&savedCursorType_, &savedCursorNumber_, &savedCursorCel_, &savedLimits_);

    // 4. The panel's picture in a canvas of its size.
    picture_ = ALoad(RES_ANIM, ENCY_MENU_PANEL, false);
    int32 w = 0, h = 0;
    if (!CelSize(RES_ANIM, ENCY_MENU_PANEL, 1, &w, &h)) APanicF("EncyMenu::Setup() - bad panel %d", ENCY_MENU_PANEL);
    panelRect_.Set(ENCY_PANEL_X, ENCY_PANEL_Y, ENCY_PANEL_X - 1 + w, ENCY_PANEL_Y - 1 + h);
    canvas_ = ACreateCel(&canvasNumber_, 0, 0, uint16(w), uint16(h), 0, uint16(kPanelPriority));
    DrawCel(CanvasData(), 0, 0, RES_ANIM, ENCY_MENU_PANEL, 1, false, 0, false);

    // 5. The sprites, the mouse kept in the panel, the tint.
    struct Sprite {
        VRH_Guy& guy;
        uint8 type;
        int32 number, cel, x, y, priority;
    } const sprites[3] = {
        {panel_, RES_CEL, canvasNumber_, 1, ENCY_PANEL_X, ENCY_PANEL_Y, kPanelPriority},
        {picture116_, RES_ANIM, 116, 5, 0, 0, kBannerPriority},
        {picture118_, RES_ANIM, 118, 1, 0, 25, kNotePriority},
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
    if (!LinkRunning() && palette) {
        fade_.Start(SCREEN_WIDTH, SCREEN_HEIGHT, kTintPriority, OwnGrip(), palette, 0, panelRect_, 0, 0, 0);
        tinted_ = 1;
    }

    // 6. The title.
    uint8* canvas = CanvasData();
    if (gFontMgr) gFontMgr->SetFont(ENCY_MENU_TITLE_FONT);
    SetFontColors(254, 159, 165, 166, 168, 158, 160);
    ASetString(0, kTitleY, texts_.GetSquib(ENCY_MENU_TEXTS, 6, false), canvas, w, 0, 1, 0, -1);
    if (gFontMgr) gFontMgr->SetFont(FONT_MAIN);

    // 7. The frames round the two columns of buttons.
    for (int i = 0; i < 4; ++i) DrawCel(canvas, kFrameX, frameY_[i], RES_ANIM, kFrames, kFrameCel[i], false, 0, false);

    // 8. The buttons.
    count_ = ENCY_MENU_BUTTONS;
    for (int i = 0; i < count_; ++i) {
        const MenuButton& d = kButtons[i];
        VRH_Button& b = buttons_[i];
        kinds_[i] = d.kind;
        b.Create(kButtonX, d.y, kButtonPriority, RES_ANIM, d.picture, 1, OwnGrip(), ENCY_PANEL_X, ENCY_PANEL_Y,
                 FONT_MAIN);
        b.SetNotify(CTRL_CLICK, 0);
        b.SetCanvas(canvasNumber_);
        b.SetLabelStyle(1, 1);
        const char* label = texts_.GetSquib(ENCY_MENU_TEXTS, uint32(d.label), false);
        b.SetLabel(1, label);
        b.SetLabel(2, label);
        b.SetLabelColors(1, 93, 90, 254);
        b.SetLabelColors(2, 155, 142, 254);
        b.Draw();
    }

    // 9. Shown and in front.
    AAddDirtyRect(panelRect_);
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;
    if (fadeIn)
        if (TPalette* p = palette ? AFindObject<TPalette>(palette) : nullptr) p->FadeIn(ROOM_FADE_STEPS);
}

int EncyMenu::HandleMsg(Message& msg) {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (VRH_Room::HandleMsg(msg)) return 1;
    if (ObjectMgr::Serial(self) != serial) return 1;
    if (msg.msgClass == MSG_EVENT) {
        const uint16 ev = msg.EvType();
        if (ev == EV_MOUSE_UP) {
            if (Object* guy = activeGuy_ ? AFindObject<Object>(activeGuy_) : nullptr) guy->HandleMsg(msg);
            return 1;
        }
        if (ev != EV_KEY_DOWN) return 1;
        if (IsFunctionKey(msg)) {
            VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
            return app ? app->HandleMsg(msg) : 1;
        }
        if (msg.value == kEsc || msg.value == kQ || msg.value == kD) {
            Cleanup();
        } else if (msg.value == kX && (msg.ShiftFlags() & kShiftAlt)) {
            Cleanup();
            if (gContextMgr) gContextMgr->Quit();
        }
        return 1;
    }
    if (msg.msgClass != MSG_NOTICE || (msg.type & 0xFF) != NOTICE_CONTROL) return 1;
    if (msg.NoticeValue() != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
    for (int i = 0; i < count_; ++i) {
        if (buttons_[i].OwnGrip() != msg.Source()) continue;
        const uint8 kind = kinds_[i];
        if (kind == ENCY_MENU_DONE) {
            Cleanup();
        } else if (kind <= ENCY_TERRAIN) {
            // Opened from here, the encyclopedia lays no tint of its own
            // over the menu's.
            (new Encyclopedia)->ShowPage(kind, 0);
        } else {
            APanicF("Unrecognized button type: %d", int(msg.NoticeValue()));
        }
        return 1;
    }
    return 1;
}

void EncyMenu::Cleanup() {
    if (tinted_) fade_.Restore();
    tinted_ = 0;
    if (pausedBeneath_) {
        pausedBeneath_ = 0;
        if (VRH_Room* room = VRH_RoomMgr::GetRoom(); room && room != this) room->Pause(false, false);
    }
    Context::Activate(false);
    delete this;
}
