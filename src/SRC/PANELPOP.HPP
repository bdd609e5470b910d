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

// What a window over the battle takes from the screen while it is open and
// gives back when it goes: the current font, the cursor (type, number, cel)
// and the mouse's limits. Part of the window's saved bytes; it has no default
// constructor, so that a revive constructor cannot forget it.
enum class ScreenKeepStart { Empty };
struct ScreenKeep {
    explicit ScreenKeep(ScreenKeepStart)
        : font(0), cursorType(0), cursorNumber(0), cursorCel(0), limits(0, 0, 0, 0) {}
    explicit ScreenKeep(ReviveTag t) : limits(t) {}
    // Keeps the font, the cursor and the limits; the arrow is set.
    void Take();
    // The font, the limits and the cursor as they were.
    void GiveBack() const;
    void ListLink(HostWords& words) const { limits.ListLink(words); }

    int32 font;
    uint8 cursorType;
    int32 cursorNumber;
    int32 cursorCel;
    KeptRect<Rectangle> limits;
};

// The canvas a window made, freed after the sprite that shows it has left
// its context (nothing when the grip no longer holds that dynamic cel).
void ReleaseWindowCanvas(VRH_Guy& shownBy, grip canvas, int32 number);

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
    // TPalette's grip, none leaves the screen untinted). A popup that must
    // lie over the others gives a higher priority for its panel: the
    // pictures and the tint keep their places below it (20, 19 and 10
    // less).
    void OpenPanel(int32 picture, bool pause, grip tintPalette, int32 priority = PANEL_POPUP_PRIORITY);
    // Active, first in the context manager's list, no active guy, the panel
    // marked for redraw; with fadeIn the palette fades in over 64 steps.
    void BringPanelToFront(grip palette, bool fadeIn);
    // The canvas's pixels (its cel header), or null.
    uint8* CanvasData();
    // The keys every panel popup takes: Esc, Q and the third key close it,
    // Alt+X closes it and ends the program. True when the key was one of
    // these (the popup is gone then).
    bool CloseKey(const Message& msg, int32 thirdKey);
    // What every panel popup's HandleMsg does first: the room's handling (a
    // message it takes is done, and the popup may be gone after it); a mouse
    // release goes to the active guy; with functionKeys, F1 to F12 go to the
    // application; the close keys (CloseKey). True when the message was one
    // of these; *answer is then the reply.
    bool HandleCommon(Message& msg, int32 thirdKey, bool functionKeys, int* answer);

    FadeTo fade_;
    VRH_Guy panel_;
    VRH_Guy picture116_;
    VRH_Guy picture118_;
    SquibRes texts_;
    KeptRect<Rectangle> panelRect_;
    ScreenKeep kept_;
    grip canvas_;
    int32 canvasNumber_;
    grip picture_;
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
