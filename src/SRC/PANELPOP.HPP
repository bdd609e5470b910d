// VRH_PanelPopup: the base of the small windows over the battle that show one
// picture as their panel (the encyclopedia's category menu, the scenario's
// objectives, the spending of experience).
//
// Opening one (OpenPanel) takes these steps in this order: the current font
// is kept and font 9050 set; the popup is modal (context mode 3) except in a
// running link game (a link game whose link is not down), where it is mode 1
// and the battle goes on behind it; a modal popup may pause the room beneath
// (counted); the cursor (type, number, cel) and the mouse's limits are kept
// and the arrow set; cel 1 of the panel picture is drawn opaquely into a
// canvas of its size (a dynamic cel, last value 20000), shown at (20, 38) with
// priority 20000; cel 5 of picture 116 at (0, 0) (priority 19980) and cel 1 of
// picture 118 at (0, 25) (priority 19981) go with it; the mouse is confined
// to the panel, the screen updated, and the rest of the screen may be tinted
// (FadeTo, priority 19990, 0 percent toward black).
//
// Closing it (Cleanup) takes the tint away, resumes the room beneath only
// when the popup paused it (a popup never lifts a pause it did not take),
// deactivates and deletes it; the destructor gives back the font, the mouse's
// limits and the cursor, and frees the canvas the popup made.
#pragma once

#include "FADE.HPP"
#include "RECT.HPP"
#include "TEXT.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

constexpr int32 PANEL_POPUP_X = 20;
constexpr int32 PANEL_POPUP_Y = 38;
constexpr int32 PANEL_POPUP_PRIORITY = 20000;

class VRH_PanelPopup : public VRH_RM_Popup {
public:
    VRH_PanelPopup();
    explicit VRH_PanelPopup(ReviveTag t);
    ~VRH_PanelPopup() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    // The tint away, the room beneath resumed when OpenPanel paused it,
    // deactivated and deleted.
    void Cleanup() override;

    const Rectangle& PanelRect() const { return panelRect_; }
    int32 CanvasNumber() const { return canvasNumber_; }
    bool Opened() const { return canvas_ != 0; }
    bool Tinted() const { return tinted_ != 0; }
    bool PausedBeneath() const { return pausedBeneath_ != 0; }
    // Whether the battle goes on behind popups: a link game whose link is up.
    static bool LinkRunning();

protected:
    // The opening steps above, with the panel picture (an ANIM); pause: a
    // modal popup pauses the room beneath; tint: with the palette (a
    // TPalette's grip, none leaves the screen untinted).
    void OpenPanel(int32 picture, bool pause, grip tintPalette);
    // Active, first in the context manager's list, no active guy, the panel
    // marked for redraw; with fadeIn the palette fades in over 64 steps.
    void BringPanelToFront(grip palette, bool fadeIn);
    // The canvas's pixels (its cel header), or null.
    uint8* CanvasData();
    // The keys every panel popup takes: Esc, Q and the third key close it,
    // Alt+X closes it and ends the program. True when the key was one of
    // these (the popup is gone then).
    bool CloseKey(const Message& msg, int32 thirdKey);

    FadeTo fade_;
    VRH_Guy panel_;
    VRH_Guy picture116_;
    VRH_Guy picture118_;
    SquibRes texts_;
    KeptRect<Rectangle> panelRect_;
    KeptRect<Rectangle> savedLimits_;
    uint8 savedCursorType_;
    int32 savedCursorNumber_;
    int32 savedCursorCel_;
    grip canvas_;
    int32 canvasNumber_;
    grip picture_;
    int32 savedFont_;
    uint8 pausedBeneath_;
    uint8 tinted_;
};

// The labelled push button of the windows over the battle: at (x, y) on the
// screen in the owner context, drawing into the canvas shown at (canvasX,
// canvasY), cels 1 to 3 of the animation, font 9050; a notice on release,
// label style (1, 1), label offset (0, 0), the label in the FALSE and TRUE
// states in the colours 93, 90 on 254 and 155, 142 on 254; FALSE, drawn.
void MakeLabelButton(VRH_Button& b, grip owner, int32 canvasNumber, int32 canvasX, int32 canvasY, int32 x, int32 y,
                     int32 priority, int32 anim, const char* label);
// A new label for such a button's FALSE and TRUE states, drawn at once.
void RelabelButton(VRH_Button& b, const char* label);
