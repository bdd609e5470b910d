// The fixture of the rooms after a battle (and of any room that needs the
// application): the sample data in a scratch directory of its own (the
// progress files a room writes land there), the engine as a screen of
// controls needs it (UiWorld), fresh game globals and the application object
// (gApp, as the main loop keeps it).
// Enter switches to a room as the main loop does and makes one pass.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "cine_fixture.hpp"
#include "ui_fixture.hpp"

namespace vrhtest {

class RoomTest : public testing::Test {
protected:
    RoomTest();
    ~RoomTest() override;

    template <class R>
    R* Enter(int32 number) {
        gGlobals.roomMgr.pendingRoom = ROOM_NONE;
        VRH_RoomMgr::NewRoom(number);
        VRH_RoomMgr::SwitchRoom();
        ui_.Pass();
        return AFindObject<R>(gGlobals.roomMgr.roomGrip);
    }
    // A room request is carried out (one pass).
    void Switch();
    // n ticks of the game clock, a pass after each.
    void Run(int n);
    AppState& App() { return app_->state; }
    static std::string Text(int32 group, int32 entry);

    LinkedDataDir data_;
    UiWorld ui_;
    VRH_Application* app_;
};

}  // namespace vrhtest
