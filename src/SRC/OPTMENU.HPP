// The option panel that a room's disk button opens, and the confirmation
// panel of the three actions that throw the running game away.
//
// OptionMenu: a column of five to seven buttons on picture 40 (Save, Load,
// Replay, Sound, Music, Continue, Leave), the set chosen by the game mode and
// the room beneath (OptionButtonSet). Outside a running link game it is
// modal and pauses the room beneath, and the screen around it is tinted; in a
// running link game the battle goes on underneath, untinted. Closing it
// resumes whatever its opening paused (a link game whose link is down is
// paused at the opening and so resumed at the close). Save and Load open the
// save screen, Sound and Music the volume screen (NOISEMENU.HPP) above it.
//
// SubOptionMenu: a question with Done and Cancel. Done closes it and its
// parent panel, then carries the action out: New story resets the campaign
// and goes to the character creation, the main menu or the campaign map;
// Leave says goodbye to the peer in a running link game and lets the battle
// end, or else goes to the main menu; Replay puts the campaign back to the
// start of the scenario and starts the battle again.
//
// Main thread only.
#pragma once

#include "FADE.HPP"
#include "RECT.HPP"
#include "TEXT.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

enum OptionCode : uint8 {
    OPT_SAVE = 0,
    OPT_LOAD = 1,
    OPT_REPLAY = 2,
    OPT_NEW_STORY = 3,
    OPT_SOUND = 4,
    OPT_MUSIC = 5,
    OPT_CONTINUE = 6,
    OPT_LEAVE = 7,
    OPT_LEAVE_LINK = 8,
};

constexpr int32 OPTION_PANEL = 40;  // ANIM: cel 1 the panel, 2 and 3 the frame pieces
constexpr int32 OPTION_BUTTON_EVEN = 42;
constexpr int32 OPTION_BUTTON_ODD = 44;
constexpr int32 OPTION_TEXTS = 1910;
constexpr int32 OPTION_LEAVE_TEXTS = 1920;
constexpr int32 OPTION_PANEL_X = 89;
constexpr int32 OPTION_PANEL_Y = 92;
constexpr int32 OPTION_MAX_BUTTONS = 8;
// What the confirmation panel and the volume screen share: the captions'
// font, Done and Cancel (their screen y and texts of table 1910) and the x of
// the frame pieces in the panel.
constexpr int32 OPTION_FONT = 9050;
constexpr int32 OPTION_DONE_Y = 222;
constexpr int32 OPTION_CANCEL_Y = 239;
constexpr int32 OPTION_TEXT_DONE = 28;
constexpr int32 OPTION_TEXT_CANCEL = 58;
constexpr int32 OPTION_FRAME_X = 23;

// The buttons of the panel, top to bottom, their screen y, and the screen y
// of the four frame pieces.
struct OptionButtonSet {
    int32 count;
    uint8 codes[OPTION_MAX_BUTTONS];
    int32 y[OPTION_MAX_BUTTONS];
    int32 frameY[4];
};
OptionButtonSet ChooseOptionButtons(int32 gameMode, int32 room, int32 previousRoom);

// The text entry of an option's caption in table 1910.
int32 OptionCaption(uint8 code);

// The pieces of the panels drawn on picture 40 (the option panel, the
// confirmation panel, the volume screen):
// - the panel cel: a dynamic cel of the size of cel 1 of picture 40 showing
//   it; its number out, and the panel's rectangle on the screen at (89, 92).
//   Released with ReleaseOptionPanel (which clears the grip; nothing for 0).
grip MakeOptionPanel(int32* number, Rectangle& screen, int32 priority);
void ReleaseOptionPanel(grip& cel);
// - a sprite of the popup, showing (type, number, cel) at (x, y) with the
//   priority (the panel cel, the volume track).
void PlaceOptionSprite(VRH_Guy& guy, grip owner, uint8 type, int32 number, int32 cel, int32 x, int32 y,
                       int32 priority);
// - a caption button at x 112 and screen y drawing into the panel cel
//   (canvas), on ANIM picture 42 or 44, telling its owner of a release;
//   captions in colours 93, 90 (pressed 155, 142) on 254.
grip MakeOptionButton(grip owner, int32 canvas, int32 y, int32 priority, int32 picture, const char* label);
// - text drawn into the panel cel in the current font with font colours 0,
//   1, 2 = back, fore, second, which are put back afterwards; justification
//   0 left, 1 centred in the width.
void DrawOptionPanelText(int32 canvas, int32 x, int32 y, const char* text, int32 width, int32 justification,
                         uint8 back, uint8 fore, uint8 second);
// - the popup activated and put first in the context manager's list.
void BringPopupToFront(Context& c);
// - what a panel does first with a message: the base room's handling (the
//   panel may be gone after it), a mouse release passed on to the active
//   guy, a control notice's reply checked (a reply other than a click is
//   fatal). What is left to the panel: nothing (the message taken), a key
//   press, or a click of one of its buttons.
enum class OptionPanelMsg { TAKEN, KEY, CLICK };
OptionPanelMsg TakeOptionPanelMsg(VRH_Room& panel, Message& msg);

class OptionMenu : public VRH_RM_Popup {
public:
    OptionMenu();
    explicit OptionMenu(ReviveTag t)
        : VRH_RM_Popup(t), fade_(t), panel_(t), texts_(t), panelRect_(t), savedLimits_(t) {}
    // The buttons and the panel cel go; the mouse limits, cursor and show
    // count come back as they were at the opening.
    ~OptionMenu() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    using VRH_Room::Setup;
    // Shows the panel over the current room; palette is the room's palette
    // grip (0: the current room's own).
    void Setup(grip palette);
    int HandleMsg(Message& msg) override;
    void Cleanup() override;

    int32 Count() const { return count_; }
    uint8 Code(int i) const { return i >= 0 && i < count_ ? codes_[i] : 0xFF; }
    grip Button(int i) const { return i >= 0 && i < count_ ? buttons_[i] : 0; }
    const int32* FrameY() const { return frameY_; }
    bool Tinted() const { return tinted_ != 0; }

private:
    FadeTo fade_;
    VRH_Guy panel_;
    grip panelCel_;
    int32 panelCelNumber_;
    SquibRes texts_;
    KeptRect<Rectangle> panelRect_;
    KeptRect<Rectangle> savedLimits_;
    uint8 savedCursorType_;
    int32 savedCursorNumber_;
    int32 savedCursorCel_;
    int32 savedShowCount_;
    int32 count_;
    grip buttons_[OPTION_MAX_BUTTONS];
    uint8 codes_[OPTION_MAX_BUTTONS];
    int32 frameY_[4];
    uint8 opened_;
    uint8 tinted_;
    uint8 paused_;
};

class SubOptionMenu : public VRH_RM_Popup {
public:
    SubOptionMenu();
    explicit SubOptionMenu(ReviveTag t) : VRH_RM_Popup(t), savedLimits_(t), texts_(t), panel_(t), panelRect_(t) {}
    ~SubOptionMenu() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    using VRH_Room::Setup;
    // parent: the option panel it was opened from (0 for none); kind:
    // OPT_REPLAY, OPT_NEW_STORY or OPT_LEAVE.
    void Setup(grip parent, uint8 kind);
    // Opened alone over a room: the room is paused until this closes (not a
    // running link game).
    void PauseRoom();
    int HandleMsg(Message& msg) override;
    void Cleanup() override;

    uint8 Kind() const { return kind_; }
    grip Parent() const { return parent_; }
    grip DoneButton() const { return done_; }
    grip CancelButton() const { return cancel_; }
    const char* Question() const { return question_; }
    static constexpr size_t kQuestionBytes = 256;

private:
    void Done();

    KeptRect<Rectangle> savedLimits_;
    uint8 savedCursorType_;
    int32 savedCursorNumber_;
    int32 savedCursorCel_;
    int32 savedShowCount_;
    int32 savedFont_;
    SquibRes texts_;
    char question_[kQuestionBytes];
    grip parent_;
    uint8 kind_;
    VRH_Guy panel_;
    KeptRect<Rectangle> panelRect_;
    grip panelCel_;
    int32 panelCelNumber_;
    grip done_;
    grip cancel_;
    uint8 opened_;
    uint8 paused_;
};

// In a running link game: the goodbye ("goodbye world", 13 bytes, message
// type 15) to the other node, the link set down, and the battle's end with
// the other player side as the winner.
void LeaveLinkGame();
