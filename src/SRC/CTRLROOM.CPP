// The controls' link to the rooms; see CTRLROOM.HPP.
#include "CTRLROOM.HPP"

#include "VRHGUY.HPP"

namespace {
ControlRoomHooks gHooks;
}

void ASetControlRoomHooks(const ControlRoomHooks& hooks) { gHooks = hooks; }

grip ControlRoomActiveGuy(grip context) {
    return context && gHooks.activeGuy ? gHooks.activeGuy(context) : 0;
}

void ControlRoomSetActiveGuy(grip context, grip guy) {
    if (context && gHooks.setActiveGuy) gHooks.setActiveGuy(context, guy);
}
