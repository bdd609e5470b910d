// Popups: small windows that open over the current room and take the input
// while they are up.
//
// A popup is a room of its own, placed in front of the current room. Opening
// it (VRH_Popup::Open) makes font 9050 current, picks its modal mode (1 in a
// running link game, where it watches the link and pauses nothing; else 3,
// input stops at it, and the room beneath is paused, counted), shows the
// arrow cursor whatever the hide count was, may tint the rest of the screen
// (FadeTo), draws its backdrop (ANIM 40, cel 1) into a canvas shown as one
// sprite, confines the mouse to the window and lays its text out in it.
// Over a battle it takes one of the battle's rubber-band locks, so no band is
// dragged over the map beneath, and gives it back when it goes. The function
// keys F1 to F12 pass through it to the application.
// Closing it (VRH_Popup::Cleanup) takes the tint away, resumes the room
// beneath once, and deletes the popup, whose destructor gives back the font,
// the mouse limits, the cursor and the hide count as they were before it
// opened. A popup is never reused.
//
// VRH_DefaultPopup adds a column of push buttons (ANIM 42) that draw into the
// canvas and tell it about clicks with notices of type 10, value 2.
// VRH_ErrorPopup has one button and may ask for a room when it is pressed;
// VRH_WorldEnderPopup opens when the two-player link breaks in a battle.
//
// CLOSING FROM INSIDE: a popup closes itself from its own handlers (a button's
// click notice, Esc or Q, a link message), deleting itself and its buttons
// while their code is still on the stack. Every handler here checks after
// each call that may close the popup whether it still exists, and touches
// nothing of it once it is gone; a button sends its click as the last thing
// it does (VRHGUY.HPP); the context walks of the engine stop for a context
// that went away.
//
// RECORDS (TMovable::Archive, little-endian):
//   VRH_Popup 136 bytes: mode override (1), 3 gap bytes, canvas grip, canvas
//     number, backdrop grip, saved font, tint on (1), 3 gap bytes, text group,
//     text entry, text layout flag (1), 3 gap bytes, window rectangle and
//     saved mouse limits (28-byte records), saved cursor type (1), 3 gap
//     bytes, number, cel, saved hide count (2), 2 gap bytes, backdrop number,
//     window x, y, priority, paused beneath (1), band locked (1), 2 gap
//     bytes, pause override,
//     link-watch override (4 each unless said)
//   VRH_DefaultPopup 20 bytes: button count, buttons grip, labels grip, text
//     x, text y
//   VRH_ErrorPopup 4 bytes: the room; VRH_WorldEnderPopup 1 byte: the flag
#pragma once

#include "FADE.HPP"
#include "TEXT.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

constexpr int32 POPUP_FONT = 9050;
constexpr int32 POPUP_BACKDROP = 40;
constexpr int32 POPUP_BUTTON = 42;
constexpr int32 POPUP_PRIORITY = 20000000;
constexpr int32 POPUP_X = 89;
constexpr int32 POPUP_Y = 92;
constexpr int POPUP_BUTTONS_MAX = 16;
// Texts of the popups.
constexpr int32 SQUIB_BUTTONS = 1910;
constexpr int32 SQUIB_LINK = 9110;


// The cursor a window keeps while it is open: KeepCursor notes the picture
// the mouse showed and its limits, then shows the arrow; GiveCursorBack
// puts both back (a cursor that had no picture is left as it is). Without a
// mouse both do nothing.
void KeepCursor(uint8* type, int32* number, int32* cel, Rectangle* limits);
void GiveCursorBack(uint8 type, int32 number, int32 cel, const Rectangle& limits);
// Whether a kept cursor read from a saved game can be given back: none, or
// a picture that is there with that cel (the restore checks of the windows
// that keep one ask it, so that closing them after a restore is not fatal).
bool KeptCursorCheck(uint8 type, int32 number, int32 cel);

class VRH_Popup : public VRH_Room {
public:
    static constexpr size_t kRecordSize = 136;

    // Event mask 30 (mouse up and down, key up and down); the defaults above.
    VRH_Popup();
    explicit VRH_Popup(ReviveTag t)
        : VRH_Room(t), window_(t), tint_(t), texts_(t), windowRect_(t), savedLimits_(t) {}
    // An opened popup gives back the font, the mouse limits, the cursor and
    // the hide count it found.
    ~VRH_Popup() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    // The room's handling first; an event it leaves goes to HandleEvent, a
    // notice to HandleNotice. Every message is taken.
    int HandleMsg(Message& msg) override;
    // The tint away, the room beneath resumed when this paused it, the popup
    // deactivated and deleted.
    void Cleanup() override;

    // Base: writes a line to the debug monitor; 1.
    virtual int HandleNotice(Message& msg);
    // Mouse releases to the active guy; Esc or Q closes; a function key
    // (F1 to F12) goes to the application, whose answer is returned; 1.
    virtual int HandleEvent(Message& msg);
    // Hands a function key to the application's HandleMsg; its answer (0
    // without an application).
    int PassFunctionKey(Message& msg);
    // Builds and shows the window; text null takes the squib set by SetText
    // (a group or entry of 0 is then the fatal error "Bad sqb info passed to
    // popup"). tintPalette is a TPalette's grip, used when the tint is on.
    virtual void Open(grip tintPalette, const char* text);
    // Active, first in the context manager's list, no active guy.
    virtual void BringToFront();
    virtual void SetBackground(int32 number);
    virtual void SetWindowPriority(int32 priority);
    virtual void SetFade(bool on);
    virtual void SetLinkWatchOnOpen(int32 on);
    virtual void SetPauseOnOpen(int32 on);
    virtual void SetWindowPos(int32 x, int32 y);
    virtual void SetText(int32 group, int32 entry, uint8 layout);
    virtual void SetModeOnOpen(uint8 mode);

    bool PausedBeneath() const { return pausedBeneath_ != 0; }
    bool TintOn() const { return tintOn_ != 0; }
    const Rectangle& WindowRect() const { return windowRect_; }
    int32 CanvasNumber() const { return canvasNumber_; }
    int32 WindowPriority() const { return windowPriority_; }
    VRH_Guy& WindowGuy() { return window_; }
    FadeTo& Tint() { return tint_; }
    bool Opened() const { return backdrop_ != 0; }
    // The squib the text came from (0, 0 for a text given as it is).
    int32 TextGroup() const { return textGroup_; }
    int32 TextEntry() const { return textEntry_; }

protected:
    // The canvas's pixels (its cel header).
    uint8* CanvasData();

    uint8 modeOverride_;
    VRH_Guy window_;
    grip canvas_;
    int32 canvasNumber_;
    grip backdrop_;
    int32 savedFont_;
    FadeTo tint_;
    uint8 tintOn_;
    SquibRes texts_;
    int32 textGroup_;
    int32 textEntry_;
    uint8 layoutFlag_;
    KeptRect<Rectangle> windowRect_;
    KeptRect<Rectangle> savedLimits_;
    uint8 savedCursorType_;
    int32 savedCursorNumber_;
    int32 savedCursorCel_;
    uint16 savedHideCount_;
    int32 backdropNumber_;
    int32 windowX_;
    int32 windowY_;
    int32 windowPriority_;
    uint8 pausedBeneath_;
    uint8 bandLocked_;  // it holds one of the battle's rubber-band locks
    int32 pauseOverride_;
    int32 linkWatchOverride_;
};

class VRH_DefaultPopup : public VRH_Popup {
public:
    static constexpr size_t kRecordSize = 20;

    // n buttons (0 to 16), each labelled from a squib set by SetButtonText.
    explicit VRH_DefaultPopup(int n);
    explicit VRH_DefaultPopup(ReviveTag t) : VRH_Popup(t) {}
    ~VRH_DefaultPopup() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // The window, then the buttons one under the other (17 pixels apart)
    // from the text position, with rules above and below them. A button
    // whose squib group or entry is 0 is the fatal error "Bad sqb info passed
    // to popup".
    void Open(grip tintPalette, const char* text) override;
    virtual void SetTextPos(int32 x, int32 y);
    virtual void SetButtonText(int index, int32 group, int32 entry);

    int ButtonCount() const { return count_; }
    // Button i's grip (0 for an index out of range).
    grip Button(int i) const;

protected:
    int32 count_;
    grip buttons_;  // count_ grips of VRH_Button
    grip labels_;   // count_ pairs (group, entry)
    int32 textX_;
    int32 textY_;
};

class VRH_ErrorPopup : public VRH_DefaultPopup {
public:
    static constexpr size_t kRecordSize = 4;

    VRH_ErrorPopup();
    explicit VRH_ErrorPopup(ReviveTag t) : VRH_DefaultPopup(t) {}
    int Archive(uint16 mode, FILE* file) override;

    // The room's cycle; then, while the link is watched and up, one look at
    // the link; a message handled there (a new error popup opened) closes
    // this one.
    void Cycle() override;
    // Its button's click: the stored room is asked for (when not 0) and the
    // popup closes. Other notices are ignored. 1.
    int HandleNotice(Message& msg) override;
    // SetText (group, entry, 1), then ShowText (no text, room).
    virtual void Show(int32 group, int32 entry, int32 room);
    // The room kept; no tint; the button labelled 1910/23; the text at (23,
    // 145); opened with the text (or the squib), brought to the front.
    virtual void ShowText(const char* text, int32 room);

    int32 Room() const { return room_; }

private:
    int32 room_;
};

class VRH_WorldEnderPopup : public VRH_DefaultPopup {
public:
    static constexpr size_t kRecordSize = 1;

    VRH_WorldEnderPopup();
    explicit VRH_WorldEnderPopup(ReviveTag t) : VRH_DefaultPopup(t) {}
    int Archive(uint16 mode, FILE* file) override;

    // Opens over the battle, paused, modal, without tint or link watch:
    // "play on against the computer / quit" when the link was up, "play on /
    // main menu" when it was already down; the link is down from then on.
    void Setup() override;
    // The first button gives the peer's side to the computer; the second
    // ends the battle with the local side as the winner, or (the link
    // already down at the open) asks for the main menu. Either closes the
    // popup. 1.
    int HandleNotice(Message& msg) override;
    // Clears linkEnderShown, however the popup closes (its buttons, or the
    // room switch that closes the popups over the old room), then closes as
    // the base.
    void Cleanup() override;
    // Mouse releases as the base; P presses the first button, Esc, Q or D the
    // second. 1.
    int HandleEvent(Message& msg) override;

    bool LinkWasDown() const { return linkWasDown_ != 0; }

private:
    uint8 linkWasDown_;
};

// ---------------------------------------------------------------------------
// What the world-ender popup asks of the battle room: the peer's side to the
// computer (World::GivePeerSideToAI) and the battle ended now with the local
// side as the winner (its end timer the current tick, the winner
// playerSide). The program installs the battle's own at its start
// (World::InstallWorldEnderAnswers); without them the popup's choice only
// writes a line to the debug monitor.
struct PopupBattleHooks {
    void (*givePeerSideToAI)() = nullptr;
    void (*endWithLocalWinner)() = nullptr;
};
void ASetPopupBattleHooks(const PopupBattleHooks& hooks);
