// The encyclopedia's category menu; see ENCYMENU.HPP.
#include "ENCYMENU.HPP"

#include <typeinfo>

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

constexpr int32 kD = 32;

}  // namespace

EncyMenu::EncyMenu() : count_(0) {
    SetName("EncyMenu");
    for (int i = 0; i < ENCY_MENU_BUTTONS; ++i) kinds_[i] = 0;
    for (int i = 0; i < 4; ++i) frameY_[i] = kFrameY[i];
}

EncyMenu::EncyMenu(ReviveTag t)
    : VRH_PanelPopup(t), buttons_{VRH_Button(t), VRH_Button(t), VRH_Button(t), VRH_Button(t), VRH_Button(t)} {}

bool EncyMenu::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_PanelPopup::RestoreCheck(audit)) return false;
    for (VRH_Button& b : buttons_)
        if (!audit.Member(b, typeid(VRH_Button)) || !b.RestoreCheck(audit)) return false;
    if (count_ < 0 || count_ > ENCY_MENU_BUTTONS) return audit.Fail("EncyMenu g%d: %d buttons", OwnGrip(), count_);
    for (int i = 0; i < count_; ++i)
        if (kinds_[i] > ENCY_MENU_DONE) return audit.Fail("EncyMenu g%d: button kind %d", OwnGrip(), kinds_[i]);
    return true;
}

void EncyMenu::Setup(grip palette, bool fadeIn) {
    // 1 to 5. The panel over the battle: modal, tinted and the battle paused
    // outside a running link game.
    OpenPanel(ENCY_MENU_PANEL, true, LinkRunning() ? 0 : palette);
    const int32 w = panelRect_.x2 - panelRect_.x1 + 1;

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
        kinds_[i] = d.kind;
        MakeLabelButton(buttons_[i], OwnGrip(), canvasNumber_, PANEL_POPUP_X, PANEL_POPUP_Y, kButtonX, d.y,
                        kButtonPriority, d.picture, texts_.GetSquib(ENCY_MENU_TEXTS, uint32(d.label), false));
    }

    // 9. Shown and in front.
    BringPanelToFront(palette, fadeIn);
}

int EncyMenu::HandleMsg(Message& msg) {
    int answer = 1;
    if (HandleCommon(msg, kD, true, &answer)) return answer;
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
