// What the controls ask of the rooms, until the room class is in the tree:
// the owner room's active guy. The room unit (or a test) installs the two
// hooks; without them a context has no active guy and setting one does
// nothing. This file goes when the rooms arrive: the controls then ask
// VRH_Room directly.
#pragma once

#include "TYPES.HPP"

struct ControlRoomHooks {
    grip (*activeGuy)(grip room) = nullptr;
    void (*setActiveGuy)(grip room, grip guy) = nullptr;
};
void ASetControlRoomHooks(const ControlRoomHooks& hooks);
