// EncyMenu: the small popup over the battle from which the player opens the
// encyclopedia (ENCYCLO.HPP) at the first page of a category.
//
// The battle opens it from its panel's encyclopedia button. Five buttons:
// Critter, Structure, Item, Terrain and Done. A category opens an
// Encyclopedia on top of the menu; when that closes, the menu is still there
// and another category can be opened. Done, Esc, Q and D close the menu;
// Alt+X closes it and ends the program; F1 to F12 go to the application.
// Outside a running link game the menu is modal, tints the battle and pauses
// it; in one the battle goes on behind it.
#pragma once

#include "PANELPOP.HPP"

constexpr int32 ENCY_MENU_BUTTONS = 5;
constexpr uint8 ENCY_MENU_DONE = 4;
constexpr int32 ENCY_MENU_PANEL = 50;
constexpr int32 ENCY_MENU_TEXTS = 4010;
constexpr int32 ENCY_MENU_TITLE_FONT = 9056;

class EncyMenu : public VRH_PanelPopup {
public:
    EncyMenu();
    explicit EncyMenu(ReviveTag t);
    bool RestoreCheck(RestoreAudit& audit) override;

    // Builds and opens the menu over the battle (palette: the battle's, for
    // the tint; fadeIn: the palette fades in over 64 steps).
    void Setup(grip palette, bool fadeIn);
    int HandleMsg(Message& msg) override;

    // The menu's buttons, for its tests (0 for an index out of range).
    grip Button(int i) const { return i >= 0 && i < count_ ? buttons_[i].OwnGrip() : 0; }
    uint8 Kind(int i) const { return i >= 0 && i < count_ ? kinds_[i] : 0; }
    int32 ButtonCount() const { return count_; }

private:
    // The room's own set-up is not the menu's: it is opened with a palette.
    using VRH_PanelPopup::Setup;

    VRH_Button buttons_[ENCY_MENU_BUTTONS];
    int32 count_;
    uint8 kinds_[ENCY_MENU_BUTTONS];
    int32 frameY_[4];
};
