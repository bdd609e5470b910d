// Rooms and the room manager.
//
// Every screen of the game is a room: a context that owns the objects of that
// screen, takes input and cycles while it is current. Exactly one room is
// current. Any code asks for the next room by number (VRH_RoomMgr::NewRoom);
// the main loop carries the switch out at the start of its next pass
// (VRH_RoomMgr::SwitchRoom), so the old room finishes its pass undisturbed.
// One request a pass: a second before the switch is fatal.
//
// THE ROOM MANAGER's fields are the first member of the game globals
// (GameGlobals::roomMgr), so they travel with every saved game; the room's
// address is found again from its grip (GetRoom). Its archive record, 32
// bytes little-endian: reserved u32, room address u32 (written 0, ignored),
// room grip u32, current room, pending room, MenuReturnMode, previous room,
// MenuErrorCode (i32 each).
//
// A ROOM's archive record (VRH_Room::Archive), 972 bytes little-endian:
//   0    reserved u32        4  active guy grip u32     8  pause count i32
//   12   the palette: its 769-byte record (reserved byte, 256 x r, g, b),
//        then 143 bytes 0
//   924  link watch u8, 3 bytes 0
//   928  the link packet: its 36-byte wire header, then reserved u32 and the
//        data address (written 0)
// A room also travels as an object in its grip (every room class is a
// savable class); a restored room's link packet never carries an address.
//
// Main thread only.
#pragma once

#include <cstdio>

#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "PALETTE.HPP"
#include "TYPES.HPP"

// Room numbers.
constexpr int32 ROOM_NONE = 0;
constexpr int32 ROOM_STORY = 1;
constexpr int32 ROOM_WORLD = 2;
constexpr int32 ROOM_MAKECHAR = 3;
constexpr int32 ROOM_ASSESS = 4;
constexpr int32 ROOM_HALL = 5;
constexpr int32 ROOM_CHOOSE = 6;
constexpr int32 ROOM_DEATH = 7;
constexpr int32 ROOM_CINE = 8;
constexpr int32 ROOM_MAINMENU = 9;
constexpr int32 ROOM_NETCHAR = 10;
constexpr int32 ROOM_NETSTORY = 11;
constexpr int32 ROOM_CREDITS = 12;
constexpr int32 ROOM_INTROHALL = 13;
constexpr int32 ROOM_NETHALL = 14;

constexpr size_t ROOM_RECORD_BYTES = 972;
constexpr size_t ROOM_MGR_RECORD_BYTES = 32;

// What the room switch shows: the room palette it fades through and the
// cursor pictures (ANIM 9000: cel 1 the arrow, cel 7 the wait cursor).
constexpr int32 ROOM_PALETTE = 9100;
constexpr uint32 CURSOR_ANIM = 9000;
constexpr uint32 CURSOR_ARROW = 1;
constexpr uint32 CURSOR_WAIT = 7;
constexpr int32 ROOM_FADE_STEPS = 64;
// The mouse's coordinate space in every room: the whole 320 x 400 screen.
constexpr int32 ROOM_MOUSE_MAX_X = 319;
constexpr int32 ROOM_MOUSE_MAX_Y = 399;

// Notices a room takes: type 2 runs its Setup, type 3 its Cleanup.
constexpr int32 NOTICE_ROOM_SETUP = 2;
constexpr int32 NOTICE_ROOM_CLEANUP = 3;

class VRH_Room;

// The room manager: operations on the fields in gGlobals.roomMgr.
class VRH_RoomMgr {
public:
    // Asks for room n at the next pass. A room already pending is the fatal
    // error "RoomMgr::NewRoom(%d) - new room %d already set!".
    static void NewRoom(int32 n);
    // Carries out a pending switch; nothing when none is pending.
    static void SwitchRoom();
    // The current room found again from its grip; null without one.
    static VRH_Room* GetRoom();
    // The current room's Cleanup, then its deletion; the fields cleared.
    static void CloseRoom();
    // The room factory: a new room of number n. Any other number is the
    // fatal error "Invalid Room Number: %d".
    static VRH_Room* MakeRoom(int32 n);
    // SAVE_WRITE writes, RESTORE_READ reads the 32-byte record (a short or
    // refused record changes nothing and gives 0); 1 otherwise.
    static int Archive(uint16 mode, FILE* file);

    // Test seam: a factory asked first (a null answer falls back to the
    // rooms above); null removes it. Never reachable from a player setting.
    using Factory = VRH_Room* (*)(int32 n);
    static void SetFactoryForTest(Factory factory);

    static int32 CurrentRoom();
    static int32 PendingRoom();
    static int32 PreviousRoom();
};

// The base of every room and of the popups that open over them.
class VRH_Room : public Context {
public:
    // An active context with the default palette; no link watch, no active
    // guy, not paused.
    VRH_Room();
    explicit VRH_Room(ReviveTag t) : Context(t), palette_(t) {}
    ~VRH_Room() override;

    // SAVE_WRITE writes the 972-byte record, RESTORE_READ reads it (a short or
    // refused record changes nothing and gives 0); 1 otherwise.
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // A notice of type 2 runs Setup, type 3 Cleanup (both taken); the rest
    // goes to the context.
    int HandleMsg(Message& msg) override;
    // The context's cycle; then, while the link is watched and not down, one
    // look at the link.
    void Cycle() override;

    // The room palette black at once; the wait cursor back to the arrow.
    // Every room calls it first from its own set-up.
    virtual void Setup();
    // Nothing here; rooms tear their screen down.
    virtual void Cleanup();
    // Nothing here; the battle pauses and resumes itself.
    virtual void SetPaused(bool on);
    // The old active guy (a button) goes back to its normal state.
    virtual void SetActiveGuy(grip g);

    // The counted pause: on adds one (the first calls SetPaused(true)); off
    // takes one (reaching 0 calls SetPaused(false); nothing at 0); forced on
    // sets the count to 1, forced off to 0, each calling SetPaused.
    void Pause(bool on, bool force);
    void SetLinkWatch(bool on) { linkWatch_ = on ? 1 : 0; }
    // Looks at the link for one message and handles the peer's start-over
    // and leaving; room is what the error popup asks for. True when a
    // message was handled.
    bool PollLink(CommPacket* packet, int32 room);

    TPalette& Palette() { return palette_; }
    grip ActiveGuy() const { return activeGuy_; }
    int32 PauseCount() const { return pauseCount_; }
    bool LinkWatch() const { return linkWatch_ != 0; }
    const CommPacket& LinkPacket() const { return linkPacket_; }

protected:
    uint32 reservedR_;
    grip activeGuy_;
    int32 pauseCount_;
    TPalette palette_;
    uint8 linkWatch_;
    uint8 reservedR2_[3];
    CommPacket linkPacket_;
};

// The base of the popups that open over the battle: while one exists the
// battle's rubber-band dragging is off.
class VRH_RM_Popup : public VRH_Room {
public:
    VRH_RM_Popup();
    explicit VRH_RM_Popup(ReviveTag t) : VRH_Room(t) {}
    ~VRH_RM_Popup() override;
};

// Opens the options popup with its set-up argument (the rooms' disk button).
void OpenOptionMenu(int32 argument);
