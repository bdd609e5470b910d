// Room 10, the character exchange: the first room of a link game once the
// link is made. Each player shows the other the character he plays with
// (drawn at random, made up on the screen or loaded from netcamp.dat), both
// say when they are done, and either may propose to restore the saved link
// game (save slot 11) instead. Both done, the room hands over to the
// starting-point agreement (room 11) with the two sides' colours set.
//
// THE MESSAGES (NETCHMSG.CPP). Every message is one link message (a
// _XFER_BLOCK_DATA packet, sent waiting for its acknowledgement) to the other
// node, its type in the packet's arg, its data a NetCharData of 76 bytes,
// little-endian, written and read field by field:
//   0   int32     room        the sender's current room (10 here)
//   4   int32     saveNumber  VMSG_RESTORE: the number of the saved link game
//   8   int32     saveDate    VMSG_RESTORE: the save's first 16-bit stamp
//   12  int32     saveTime    VMSG_RESTORE: the second stamp
//   16  int32     frame       the sender's frame counter
//   20  int32     id          VMSG_DATA: the character's id
//   24  int32     body        VMSG_DATA: body picture (3000 + 2i)
//   28  int32     face        VMSG_DATA: face picture (2900, 2940, 2970 + 2i)
//   32  int32     head        VMSG_DATA: head picture (2850 + 2i)
//   36  char[40]  name        VMSG_DATA: the name, NUL-terminated
// room and frame are in every message, the other fields only in the types
// named (a message of another type carries them as 0).
//   3  VMSG_NULL         keep-alive: nothing sent or received for 160 ticks
//   4  VMSG_INIT         every 160 ticks until the handshake is done, and
//                        once as the answer to the peer's first
//   5  VMSG_DONE         the player is done
//   6  VMSG_DISCONNECT   the player leaves
//   7  VMSG_DATA         the own character, whenever it differs from the
//                        one last sent
//   10 VMSG_RESTORE      every frame while a restore is proposed
//   11 VMSG_RESTORE_ACK  the same save is here: both restore it
//   12 VMSG_RESTORE_NAK  it is not
//
// THE PEER IS OUTSIDE INPUT. A message is taken only when it is exactly 76
// bytes and its room is this room (a message of another length, or one the
// peer sent from another room, a leftover of an earlier room, is dropped and
// logged); a character is taken only when its three pictures are portrait
// parts, and its name is cut to its 40-byte field and ended there; the
// answers to a restore are taken only while this machine proposes one.
//
// FAILURES. A send that fails leaves its message to go out again the next
// frame; three failed sends in a row end the link (text 1910/47), as does a
// message reported that cannot be received (46) or an answer to the peer's
// first VMSG_INIT that cannot be sent (50); the peer's VMSG_DISCONNECT shows
// 1910/40. Each opens a modal error popup that leads to the two-player menu
// (room 9, MenuReturnMode 2), and from then on the room does nothing more on
// the link. Leaving (the leave button, Alt+X, or Esc while the name box is
// not being edited) sends VMSG_DISCONNECT and goes there at once, before the
// handshake too.
//
// THE SCREEN (NETCHAR.CPP). The left half shows the own character, the right
// half the peer's as it arrives. Four modes: main (make, load, restore,
// done, leave), load (the records of netcamp.dat one at a time, the left and
// right arrows), edit (the portrait's parts, the colour, the category and
// the name) and waiting (after done: only leaving is left). Palette 8150
// with the four colour ramps of palette 9101 in 192..223; a portrait's
// colours 192..199 are drawn through the remap table of its ramp, the own
// one in the own colour, the peer's in the partner ramp of it. Every random
// choice of the room is drawn from the local generator (Random).
//
// Heads and bodies are allowed for a category by the masks of this room
// (heads 11 to 16 for none); faces are the category's own.
//
// Main thread only.
#pragma once

#include <cstddef>

#include "NETCAMP.HPP"
#include "TEXT.HPP"
#include "VRHROOM.HPP"

struct CharacterRecord;

// The message types of this room (VMSG_INIT and VMSG_DISCONNECT are the
// link layer's, TCOMM.HPP).
constexpr int32 VMSG_NULL = 3;
constexpr int32 VMSG_DONE = 5;
constexpr int32 VMSG_DATA = 7;
constexpr int32 VMSG_RESTORE = 10;
constexpr int32 VMSG_RESTORE_ACK = 11;
constexpr int32 VMSG_RESTORE_NAK = 12;

constexpr size_t NETCHAR_DATA_BYTES = 76;
constexpr size_t NETCHAR_NAME_BYTES = 40;
constexpr uint32 NETCHAR_KEEPALIVE_TICKS = 160;
constexpr int32 NETCHAR_SEND_TRIES = 3;
// The save slot of the link game.
constexpr int32 NETCHAR_LINK_SLOT = 11;
// The save description's bytes read for its number.
constexpr uint16 NETCHAR_SAVE_INFO_BYTES = 33;
constexpr int NETCHAR_HEADS = 17;
constexpr int NETCHAR_BODIES = 10;
constexpr int NETCHAR_RAMPS = 4;
// The popups of the room: entries of text 1910, and 9110/100.
constexpr int32 NETCHAR_PEER_LEFT = 40, NETCHAR_NO_SAVE = 42, NETCHAR_SAVE_UNREADABLE = 43;
constexpr int32 NETCHAR_RESTORE_REFUSED = 44, NETCHAR_RECEIVE_FAILED = 46, NETCHAR_SEND_FAILED = 47;
constexpr int32 NETCHAR_ANSWER_FAILED = 50, NETCHAR_NO_RECORDS = 100;
// The window of the room's popups (the popup window in colours off the
// side ramps).
constexpr int32 NETCHAR_POPUP_BACKDROP = 41;

struct NetCharData {
    int32 room;
    int32 saveNumber;
    int32 saveDate;
    int32 saveTime;
    int32 frame;
    int32 id;
    int32 body;
    int32 face;
    int32 head;
    char name[NETCHAR_NAME_BYTES];
};

// The 76 bytes of a message.
void WriteNetCharData(const NetCharData& d, uint8 out[NETCHAR_DATA_BYTES]);
// A message's data read back: false (out zeroed) unless len is exactly 76.
// The name is ended within its field (its last byte made NUL when the
// message had none).
bool ReadNetCharData(const uint8* data, int32 len, NetCharData* out);
// Whether the room takes a message of the type: false for a message of
// another length, or sent from another room than room. out receives it.
bool ReadPeerMessage(int32 type, const uint8* data, int32 len, int32 room, NetCharData* out);
// Why a VMSG_DATA's character cannot be shown (null when it can): a body,
// face or head that is no portrait part.
const char* PeerCharacterFault(const NetCharData& d);
// The peer's character of a VMSG_DATA into the opponent's block (id, body,
// face, head, name); nothing, false, when it has a fault.
bool TakePeerCharacter(const NetCharData& d, CharacterRecord* opponent);

// The number in a save file's name: the name after its last separator ("\"
// or "/"), at most 14 characters up to the first dot, read as a decimal
// number (0 when there is none).
int32 SaveFileNumber(const char* fileName);
// The decimal number a save description begins with (0 when none).
int32 SaveDescriptionNumber(const char* description);
// The link game's values of the globals cleared for a new link game: level,
// the same-seeds flag, battleWon, linkDown, the stage scores, the side
// experience with the experience at the start and the previous start, the
// campaign score and possible score, the alignment tallies with their
// copies, the story path, the researched flags with their copies.
void ResetNetGameGlobals();

// The screen's modes.
constexpr uint8 NETCHAR_MAIN = 0, NETCHAR_LOAD = 1, NETCHAR_EDIT = 2, NETCHAR_WAITING = 3;
// The main controls B0 .. B4: make, load, restore, done, leave.
constexpr int NETCHAR_MAIN_BUTTONS = 5;
constexpr int NETCHAR_PANELS = 3;  // load, edit, waiting

class NetChar : public VRH_Room {
public:
    NetChar();
    explicit NetChar(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~NetChar() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    void Setup() override;
    void Cleanup() override;
    int HandleMsg(Message& msg) override;
    // The base room's cycle, then the exchange step of the frame.
    void Cycle() override;

    // --- The exchange (NETCHMSG.CPP).
    // When the character's body, face, head or name differs from the one
    // last remembered: remembers it and makes the next message VMSG_DATA.
    void CheckCharChanged();
    // The own character (id, body, face, head, name) into a message.
    static void StoreCharForSend(NetCharData* d);
    // The id of the own character: the name padded with blanks to a
    // multiple of 4 and upper-cased, summed as little-endian 32-bit words,
    // plus the sum of the first three words of the body, face and head
    // printed "%4d" each; 32-bit arithmetic.
    static int32 MakeCharId();
    // The opponent's colour: the partner ramp of the own colour's (ramps 0
    // and 1 pair with each other, 2 and 3 with each other), x 2.
    static void PickPeerColour();
    // The screen's Restore: finds the slot-11 save and proposes it.
    void ProposeRestore();
    // Done: the next message VMSG_DONE and the waiting mode.
    void Done();
    // Leave: the next message VMSG_DISCONNECT.
    void Leave();

    // --- The screen (NETCHAR.CPP).
    void SetScreenMode(uint8 mode);
    void DrawOwnChar();
    void DrawLoadedChar();
    void DrawPeerChar();
    void StepHead(bool forward);
    void StepFace(bool forward);
    void StepBody(bool forward);
    void StepColour(bool forward);
    void RandomChar();
    void FitCategory();
    // The category's name list (1420, 1430, 1440); the current entry becomes
    // another of its names. 0 when the list has none.
    int32 PickNameList();
    void SetRandomName();
    // Reads netcamp.dat's records (with disk files on), sorted; false when
    // there are none.
    bool ReadNetCamp();
    void LoadNetCampChar();
    void UpdateLoadArrows();

    static bool HeadAllowed(int32 head, int32 category);
    static bool BodyAllowed(int32 body, int32 category);

    // What tests look at.
    uint8 Mode() const { return mode_; }
    bool InitDone() const { return initDone_ != 0; }
    bool MeDone() const { return meDone_ != 0; }
    bool EnemyDone() const { return enemyDone_ != 0; }
    bool Finished() const { return finished_ != 0; }
    bool LinkEnded() const { return ended_ != 0; }
    bool RestoreRequested() const { return restoreRequested_ != 0; }
    bool PeerShown() const { return peerShown_ != 0; }
    int32 Frame() const { return frame_; }
    int32 NextType() const { return nextType_; }
    int32 SendFailures() const { return sendFailures_; }
    uint32 KeepAliveTick() const { return keepAliveTick_; }
    int32 Head() const { return head_; }
    int32 Face() const { return face_; }
    int32 Body() const { return body_; }
    int32 NameEntry() const { return nameEntry_; }
    int32 RecordCount() const { return recordCount_; }
    int32 RecordShown() const { return shown_; }
    const NetCampRecord* Record(int32 i) const;
    grip MainButton(int i) const { return i >= 0 && i < NETCHAR_MAIN_BUTTONS ? buttons_[i] : 0; }
    // The load arrows ("left load", "right load") and the edit controls
    // ("left 0" .. "right 3", "random char", "man", "woman", "other",
    // "typed name", "random name", "name box"); 0 before they are built.
    grip Control(const char* which) const;
    grip Canvas() const { return canvasCel_; }
    int32 CanvasNumber() const { return canvasNumber_; }
    grip PanelCel(int panel) const { return panel >= 0 && panel < NETCHAR_PANELS ? panelCels_[panel] : 0; }
    int32 PanelNumber(int panel) const { return panel >= 0 && panel < NETCHAR_PANELS ? panelNumbers_[panel] : 0; }
    grip PanelSprite(int panel) const { return panel >= 0 && panel < NETCHAR_PANELS ? panelSprites_[panel] : 0; }
    grip HeadSprite() const { return headSprite_; }
    grip FaceSprite() const { return faceSprite_; }
    grip BodySprite() const { return bodySprite_; }
    grip BannerSprite() const { return bannerSprite_; }
    const char* NameText() const;

private:
    // The exchange.
    void Exchange();
    // Sends a message of the type (waiting); the device's error.
    uint8 SendMessage(int32 type);
    void TakeMessage(int32 type, const NetCharData& d);
    void AnswerRestore(const NetCharData& d);
    // Looks for the slot-11 save: true with its number and stamps; false
    // when there is none (*found false) or its header cannot be read.
    bool FindLinkSave(bool* found, int32* number, uint16* stamp1, uint16* stamp2);
    // The link given up: Disconnect, MenuReturnMode 2, the popup of the
    // entry (modal) leading to room 9; nothing more on the link after it.
    void LinkFailed(int32 entry);
    void HandOver();
    void InfoPopup(int32 group, int32 entry);
    void EnableDone();

    // The screen.
    void BuildBackground();
    void BuildMainButtons();
    void BuildPanel(int panel);
    void BuildEditControls();
    void ShowPanel(int panel, bool on);
    void ListenMain(bool on);
    void ListenEdit(bool on);
    void SetLeaveLabel(int32 entry);
    // The background picture and the frames of a canvas (0 the room's, 1..3
    // the panels) into rows y1..y2 of it.
    void PaintBase(int canvas, int32 x1, int32 y1, int32 x2, int32 y2);
    uint8* CanvasPixels(int canvas) const;
    grip CanvasGrip(int canvas) const;
    void DrawPortraitInto(int canvas, int32 x, int32 y, const CharacterRecord& c, int32 ramp, int32 bannerCel);
    void DrawNameInto(int canvas, int32 x, int32 y, const char* name);
    void DrawStatus(int32 entry, int32 x);
    void ShowEditParts();
    void ShowEditPart(grip& sprite, int32 anim, int32 priority, bool remapped);
    void ShowBanner();
    void SetCategoryToggles();
    void TakeName(const char* name);
    // Sets the part indexes back from the character's pictures.
    void IndexesFromPictures();
    void MakeRandomCharacter();
    int32 RandomOtherThan(int32 n, int32 value);
    grip Remap(int32 colour) const;
    const char* Squib(int32 group, int32 entry);

    SquibRes texts_;

    // The exchange's state.
    int32 frame_;
    int32 nextType_;
    int32 sendFailures_;
    uint32 keepAliveTick_;
    uint16 restoreStamp1_;
    uint16 restoreStamp2_;
    uint8 restoreRequested_;
    uint8 initDone_;
    uint8 enemyDone_;
    uint8 meDone_;
    uint8 finished_;
    uint8 failureShown_;
    uint8 ended_;
    uint8 peerShown_;
    uint8 sentOnce_;  // a character was remembered as sent
    int32 sentBody_, sentFace_, sentHead_;
    char sentName_[NETCHAR_NAME_BYTES];

    // The screen's state.
    uint8 mode_;
    uint8 nameTyped_;
    int32 head_, face_, body_;
    int32 nameEntry_;
    int32 nameCounts_[3];
    grip records_;  // recordCount_ + 1 NetCampRecords, sorted
    int32 recordCount_;
    int32 shown_;
    grip remap_[NETCHAR_RAMPS];
    grip canvasCel_;
    int32 canvasNumber_;
    grip background_;
    grip panelCels_[NETCHAR_PANELS];
    int32 panelNumbers_[NETCHAR_PANELS];
    grip panelSprites_[NETCHAR_PANELS];
    grip buttons_[NETCHAR_MAIN_BUTTONS];
    grip leftLoad_, rightLoad_;
    grip left_[4], right_[4];
    grip randomChar_, man_, woman_, other_, typedName_, randomName_;
    grip nameBox_;
    grip nameText_;
    grip headSprite_, faceSprite_, bodySprite_, bannerSprite_;
};
