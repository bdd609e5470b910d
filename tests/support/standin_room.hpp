// A plain room for the tests that need a room under what they test: it
// shows its number; Esc in it asks for the main menu (room 9), as leaving a
// game does.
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

// From now on the room factory makes a plain room for this number (0: the
// real rooms again).
void UsePlainRoomForTest(int32 number);
