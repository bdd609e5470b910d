// The rooms' fixture (room_fixture.hpp).
#include "room_fixture.hpp"

#include "standin_room.hpp"
#include "TEXT.HPP"

namespace vrhtest {

RoomTest::RoomTest() : ui_(data_.path()) {
    // The globals are reset before the application is made, because its grip is stored in them;
    // the fixed seed gives each test the same random numbers.
    gGlobals = GameGlobals();
    ASeedRandom(4242);
    app_ = new VRH_Application;
    gGlobals.appGrip = app_->OwnGrip();
    gApp = app_;
}

RoomTest::~RoomTest() {
    // The room is closed while gApp and the globals still stand.
    VRH_RoomMgr::CloseRoom();
    gGlobals.appGrip = 0;
    gApp = nullptr;
    delete app_;
    gGlobals = GameGlobals();
}

void RoomTest::Switch() {
    VRH_RoomMgr::SwitchRoom();
    ui_.Pass();
}

void RoomTest::Run(int n) {
    for (int i = 0; i < n; ++i) {
        ui_.Tick(1);
        ui_.Pass();
    }
}

std::string RoomTest::Text(int32 group, int32 entry) {
    SquibRes s;
    // s ends with this call, so the text is returned as a string of its own; a missing one gives
    // an empty string.
    const char* t = s.GetSquib(group, uint32(entry), true);
    return t ? t : "";
}

}  // namespace vrhtest
