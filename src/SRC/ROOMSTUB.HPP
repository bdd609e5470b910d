// Stand-ins for the rooms that the main loop and the room framework call and
// that are not built yet: the character exchange (10), the starting-point
// agreement (11) and the net hall (14).
//
// A stand-in room is a plain room that shows its number; Esc in it asks for
// the main menu (room 9), as leaving a game does.
// The battle (room 2) is the real World (WORLD.HPP), the cinematic room
// (room 8) the real Cine (CINE.HPP) and the main menu (room 9) the real
// MainMenu (MAINMENU.HPP); the campaign map (1), character creation (3), the
// assessment (4), the hall of legends (5), the hero choice (6), the death
// screen (7), the credits (12) and the new legend's introduction (13) are
// real rooms too (STORY, MAKECHAR, ASSESS, HALL, CHOOSE, DEATH, CREDITS,
// INTROHALL).
// Each class carries the name of the room it stands in for, so the factory
// and the main loop already call the names they will call; the real room
// replaces its stand-in here when it is built.
#pragma once

#include "VRHROOM.HPP"

class VRH_StandInRoom : public VRH_Room {
public:
    explicit VRH_StandInRoom(int32 number);
    explicit VRH_StandInRoom(ReviveTag t) : VRH_Room(t) {}
    ~VRH_StandInRoom() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // Esc (a key-down of scan code 1) leaves; the rest as any room.
    int HandleMsg(Message& msg) override;
    // The base set-up, then the screen: the room's number on a black
    // canvas, the arrow cursor shown, the room palette faded in.
    void Setup() override;
    // Takes the screen down.
    void Cleanup() override;

    int32 Number() const { return number_; }
    bool HasLeft() const { return left_ != 0; }
    grip Canvas() const { return canvas_; }

protected:
    // Asks for the room this stand-in goes on to (the main menu).
    virtual void Leave();
    // Asks for a room once; later calls do nothing.
    void GoTo(int32 room);

    int32 number_;
    grip guy_;     // the Guy that shows the canvas
    grip canvas_;  // the canvas cel (a resource made at run time)
    uint8 left_;
};

#define VRH_STANDIN_ROOM(Class, number)                           \
    class Class : public VRH_StandInRoom {                        \
    public:                                                       \
        Class() : VRH_StandInRoom(number) {}                      \
        explicit Class(ReviveTag t) : VRH_StandInRoom(t) {}       \
    }

VRH_STANDIN_ROOM(NetChar, ROOM_NETCHAR);
VRH_STANDIN_ROOM(NetStory, ROOM_NETSTORY);
VRH_STANDIN_ROOM(NetHall, ROOM_NETHALL);

#undef VRH_STANDIN_ROOM
