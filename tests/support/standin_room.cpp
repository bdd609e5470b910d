// A plain room for the tests: it shows its number and leaves on Esc.
#include "standin_room.hpp"

#include <cstdio>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "SCRIMAGE.HPP"
#include "VRH.HPP"
#include "PALETTE.HPP"
#include "os_linux.hpp"

namespace {

constexpr uint8 kScanEsc = 1;
constexpr uint8 kBackground = 0;
constexpr uint8 kTextColour = 255;
constexpr int32 kTextRow = 170;
constexpr int32 kCanvasPriority = 100;

bool IsEscDown(const Message& msg) {
    return msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN && msg.value == kScanEsc;
}

}  // namespace

// ---------------------------------------------------------------------------
// VRH_StandInRoom

VRH_StandInRoom::VRH_StandInRoom(int32 number) : number_(number), guy_(0), canvas_(0), left_(0) {
    // Room 7 is named "StandIn7"; snprintf cuts a name that would not fit.
    char name[16];
    std::snprintf(name, sizeof name, "StandIn%d", int(number));
    SetName(name);
}

VRH_StandInRoom::~VRH_StandInRoom() { Cleanup(); }

// The base class checks first; then the number must lie from ROOM_STORY to ROOM_NETHALL, both
// included.
bool VRH_StandInRoom::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (number_ < ROOM_STORY || number_ > ROOM_NETHALL)
        return audit.Fail("VRH_StandInRoom: room number %d", int(number_));
    return true;
}

int VRH_StandInRoom::HandleMsg(Message& msg) {
    if (IsEscDown(msg)) {
        Leave();
        return 1;
    }
    return VRH_Room::HandleMsg(msg);
}

void VRH_StandInRoom::Setup() {
    VRH_Room::Setup();

    int32 number = 0;
    canvas_ = ACreateCel(&number, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, kBackground, 0);
    if (gFontMgr) {
        char text[32];
        std::snprintf(text, sizeof text, "Room %d", int(number_));
        // The font colour is shared with whatever draws next, so the old one is put back after the
        // text.
        const uint8 before = AGetFontColor(1);
        ASetFontColor(1, kTextColour);
        ASetString(0, kTextRow, text, AGetResData(canvas_), SCREEN_WIDTH, 0, 1, 0, -1);
        ASetFontColor(1, before);
    }
    Guy* guy = new Guy;
    guy_ = guy->OwnGrip();
    guy->SetRes(RES_CEL, number, 1);
    guy->SetPos(0, 0);
    guy->SetPriority(kCanvasPriority);
    Add(guy_, CTX_SCRIM);

    if (gMouse) gMouse->ForceShowCount(0);
    palette_.Load(ROOM_PALETTE);
    // The picture is brought up to date before the fade, so that the room's own canvas is what
    // fades in.
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

// Can run more than once, as the destructor calls it too: each grip is set to 0 after use. The guy
// is looked up by its grip, so one already deleted elsewhere is passed over. It goes before the
// canvas it shows.
void VRH_StandInRoom::Cleanup() {
    if (guy_) {
        if (Guy* guy = AFindObject<Guy>(guy_)) delete guy;
        guy_ = 0;
    }
    if (canvas_) {
        // Only the canvas this room made: a cel made at run time.
        if (gResMgr)
            if (Resource* r = AFindObject<Resource>(canvas_))
                if (r->IsDynamic() && r->Type() == RES_CEL) AReleaseRes(canvas_, true);
        canvas_ = 0;
    }
}

void VRH_StandInRoom::Leave() { GoTo(ROOM_MAINMENU); }

void VRH_StandInRoom::GoTo(int32 room) {
    // The first request wins: a second Esc before the switch does not ask for a room again.
    if (left_) return;
    left_ = 1;
    VRH_RoomMgr::NewRoom(room);
}

VRH_SAVABLE_CLASS(VRH_StandInRoom);

namespace {
// The factory is a plain function and cannot carry the number with it, so it is kept here. For
// other numbers the factory returns null.
int32 gPlainRoom = 0;
VRH_Room* MakePlainRoom(int32 n) { return n == gPlainRoom ? new VRH_StandInRoom(n) : nullptr; }
}  // namespace

// Number 0 takes the factory out again. A new call replaces the earlier number, so one room at a
// time is plain.
void UsePlainRoomForTest(int32 number) {
    gPlainRoom = number;
    VRH_RoomMgr::SetFactoryForTest(number ? MakePlainRoom : nullptr);
}
