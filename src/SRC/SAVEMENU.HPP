// The save and load screen: the full-screen list of the ten save slots.
//
// It opens over the current room (the battle's F2 and F3, the main menu's
// load button, later the option panel and the death screen) in one of two
// modes:
//   saving     every slot has an editable description box (a save file's
//              description, or empty); a slot's button gives its box the
//              focus, Enter in a box chooses that slot: saveSlot = the slot,
//              saveDescription = the box's text;
//   restoring  the used slots show their descriptions; the button of a used
//              slot chooses it: restoreNum = the slot; an empty slot's button
//              does nothing.
// Choosing a slot closes the screen, and the popup it was opened from (when
// there is one), so the main loop saves or restores at the end of the pass
// with the room uncovered. Cancel and Esc (one no box took: Esc in a box
// first reverts its text) close the screen alone.
//
// The slots are the save directory's files "N.sav", N = 1 to 10, as the
// save service lists them; every other file (the link game's 11.sav, "03.sav",
// "a.sav") is left out. A file whose header cannot be read, or whose
// description is longer than 32 characters, shows its slot as empty (its
// save file overwritten when saving into it) and a popup says that a saved
// game could not be read (text 7010 entry 17); the screen stays, so the
// running game is never lost to it.
//
// The screen is modal while open (nothing beneath cycles or takes input),
// except in a running link game, where the battle beneath goes on in lock
// step with the peer's.
//
// Pictures: ANIM 8150 cel 1 the panel; ANIM 8154 cel 7 the Cancel button's
// frame, cel 8 a description's field, cel 9 a slot button's frame; ANIM 8159
// the slot buttons, 8158 Cancel. Texts of table 1910: 1 and 2 the titles, 11
// to 20 the slot buttons, 21 Cancel.
//
// Main thread only.
#pragma once

#include "RECT.HPP"
#include "SAVEMGR.HPP"
#include "TEXT.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

constexpr uint8 SAVE_MENU_SAVE = 0;
constexpr uint8 SAVE_MENU_RESTORE = 1;
constexpr int SAVE_MENU_SLOTS = 10;
// A slot's description: at most 32 characters and the NUL in a 33-byte
// buffer; the text grips are 34 bytes.
constexpr int SAVE_MENU_TEXT_BYTES = 33;
constexpr int SAVE_MENU_GRIP_BYTES = 34;
constexpr int32 SAVE_MENU_PANEL = 8150;
constexpr int32 SAVE_MENU_FRAMES = 8154;
constexpr int32 SAVE_MENU_CANCEL = 8158;
constexpr int32 SAVE_MENU_SLOT = 8159;
constexpr int32 SAVE_MENU_PRIORITY = 20000;
constexpr int32 SAVE_MENU_CONTROL_PRIORITY = 20010;
constexpr int32 SAVE_MENU_TEXT_UNREADABLE = 17;  // of table 7010

// The 0-based slot of a save file's name: the part after the last "\" or
// "/" must be "N.<extension>" with N the decimal text of 1 to 10 (no sign,
// no leading zero, no other dot); -1 for any other name.
int SaveSlotOfName(const char* name);

class SaveMenu : public VRH_Room {
public:
    // Message mask 22 (mouse up and down, key down); nothing shown yet.
    SaveMenu();
    explicit SaveMenu(ReviveTag t)
        : VRH_Room(t), panel_(t), panelRect_(t), savedLimits_(t), texts_(t) {}
    // The controls, the text grips and the panel cel go; the mouse limits
    // and the cursor come back as they were at the opening.
    ~SaveMenu() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    // Shows the screen in mode SAVE_MENU_SAVE or SAVE_MENU_RESTORE; parent
    // is the popup it was opened from (0 for none). (The room's own Setup
    // stays as the base's: the screen is shown by this one.)
    using VRH_Room::Setup;
    void Setup(grip parent, uint8 mode);
    // Every event is taken (buttons and boxes first); control notices as
    // above.
    int HandleMsg(Message& msg) override;
    // Deactivated and deleted.
    void Cleanup() override;

    // Saving: a box on an empty text for every slot without one.
    void AddEmptySlots();
    // The slot of the name in the file-name buffer.
    int SaveFileNumber() const { return SaveSlotOfName(fileName_); }

    uint8 Mode() const { return mode_; }
    grip Parent() const { return parent_; }
    bool HasFile(int slot) const { return slot >= 0 && slot < SAVE_MENU_SLOTS && hasFile_[slot] != 0; }
    bool HasBox(int slot) const { return slot >= 0 && slot < SAVE_MENU_SLOTS && hasBox_[slot] != 0; }
    grip SlotButton(int slot) const { return slot >= 0 && slot < SAVE_MENU_SLOTS ? slotButtons_[slot] : 0; }
    grip Box(int slot) const { return slot >= 0 && slot < SAVE_MENU_SLOTS ? boxes_[slot] : 0; }
    grip CancelButton() const { return cancelButton_; }
    int32 PanelCel() const { return panelCelNumber_; }
    // The row of a slot on the screen (its button's y).
    static int32 RowY(int slot) { return kFirstY + kPitch * slot; }
    // How many files of the directory could not be read at the opening.
    int Unreadable() const { return unreadable_; }

    static constexpr int32 kButtonX = 40;
    static constexpr int32 kDescriptionX = 77;
    static constexpr int32 kFirstY = 57;
    static constexpr int32 kPitch = 25;

private:
    void MakeBox(int slot, const char* text);
    // The priority of the controls: SAVE_MENU_CONTROL_PRIORITY, or as much
    // above the panel's as that is above SAVE_MENU_PRIORITY when the screen
    // opened over something drawn higher.
    int32 ControlPriority();
    // Chooses a slot: the request word set, this screen and its parent
    // closed.
    void Choose();

    VRH_Guy panel_;
    KeptRect<Rectangle> panelRect_;
    KeptRect<Rectangle> savedLimits_;
    SquibRes texts_;
    grip slotButtons_[SAVE_MENU_SLOTS];
    grip cancelButton_;
    grip descriptions_[SAVE_MENU_SLOTS];
    grip boxes_[SAVE_MENU_SLOTS];
    grip panelCel_;
    int32 panelCelNumber_;
    grip panelPicture_;
    grip parent_;
    uint8 mode_;
    uint8 opened_;
    uint8 savedCursorType_;
    int32 savedCursorNumber_;
    int32 savedCursorCel_;
    int32 slots_;
    uint8 hasBox_[SAVE_MENU_SLOTS];
    uint8 hasFile_[SAVE_MENU_SLOTS];
    int32 unreadable_;
    char fileName_[SAVE_NAME_MAX];
    char description_[SAVE_MENU_TEXT_BYTES];
    uint16 stamp1_;
    uint16 stamp2_;
};
