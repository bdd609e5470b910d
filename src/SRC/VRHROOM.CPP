// Rooms, the room manager and the room factory.
#include "VRHROOM.HPP"

#include <cstring>
#include <vector>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "CHOOSE.HPP"
#include "CINE.HPP"
#include "CREDITS.HPP"
#include "DEBUGLOG.HPP"
#include "EVENTMGR.HPP"
#include "HALL.HPP"
#include "INTROHALL.HPP"
#include "MAINMENU.HPP"
#include "MAKECHAR.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "NETCHAR.HPP"
#include "MOUSEINT.HPP"
#include "NETHALL.HPP"
#include "NETSTORY.HPP"
#include "RESMGR.HPP"
#include "ASSESS.HPP"
#include "DEATH.HPP"
#include "STORY.HPP"
#include "WORLD.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "video_linux.hpp"

namespace {

RoomMgrFields& Fields() { return gGlobals.roomMgr; }

VRH_RoomMgr::Factory gTestFactory = nullptr;

void MonoOut(const char* text) {
    if (gMono) gMono->Out("%s", text);
}

// Every input event withdrawn: mouse up, mouse down, key up, key down.
constexpr uint16 kInputEvents = EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_UP | EV_KEY_DOWN;

// Releases what the old room leaves behind: every resource made at run time
// (locked or not) and every unlocked resource; then the manager purges.
void ReleaseRoomResources() {
    if (!gResMgr) return;
    gResMgrLog.Printf("Resource flush-a-roo!\n");
    // Releasing takes a resource off the list, so the list is read whole
    // before anything is released.
    std::vector<grip> loaded;
    const uint16 n = gResMgr->LoadedCount();
    loaded.reserve(n);
    for (uint16 pos = 1; pos <= n; ++pos) loaded.push_back(gResMgr->LoadedAt(pos));
    int dynamicCount = 0;
    for (grip g : loaded) {
        Resource* r = AFindObject<Resource>(g);
        if (!r) continue;
        if (r->Number() & RES_DYNAMIC_BIT) {
            if (r->LockCount() > 0) gResMgr->Unlock(g, true);
            if (gMono) gMono->Out("Unfreed Dynamic Res: %s %p - deallocating", r->Name(),
                                  static_cast<void*>(r));
            ++dynamicCount;
            AReleaseRes(g, true);
        } else if (r->LockCount() == 0) {
            AReleaseRes(g, true);
        }
    }
    if (dynamicCount) gResMgrLog.Printf("%d dynamic resources were left unfreed\n", dynamicCount);

    // The application's text handle looks at the battle messages, so their
    // table stays locked through the purge.
    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip))
        app->appTexts.GetSquib(1100, 100, false);
    gResMgr->PurgeAll();
    if (gMono) gMono->Out("RAM: %d total avail, %d largest avail\n", int(MemTotalFree()),
                          int(MemLargestFree()));
}

// The popups still open over the old room (a window the battle opened at its
// start, a panel of a link game that went on behind it, a battle decided
// under one) close with it, newest first, while the room they stand over is
// still there: none of their pictures may outlive the room's own, which the
// switch releases.
void ClosePopups(VRH_Room* room) {
    if (!gContextMgr) return;
    SysList& list = gContextMgr->Contexts();
    std::vector<std::pair<grip, uint32>> open;
    for (ListNode* n = list.FirstNode(); n; n = list.NodeAfter(n))
        open.push_back({grip(n->value), ObjectMgr::Serial(grip(n->value))});
    for (const auto& [g, serial] : open) {
        if (ObjectMgr::Serial(g) != serial) continue;  // gone with another
        VRH_Room* popup = dynamic_cast<VRH_Room*>(ObjectMgr::Live(g));
        if (!popup || popup == room) continue;
        if (gMono) gMono->Out("RoomMgr: %s closes with its room\n", popup->Name());
        popup->Cleanup();
        // A popup whose clean-up leaves it in place goes all the same.
        if (ObjectMgr::Serial(g) == serial && ObjectMgr::Live(g) == popup) delete popup;
    }
}

// The switch's screen: faded to black through the room palette, the page
// cleared, the wait cursor shown, the new room's palette sent.
void PrepareScreen(VRH_Room* room) {
    TPalette* fade = new TPalette;
    fade->Load(ROOM_PALETTE);
    std::memcpy(room->Palette().Table(), fade->Table(), PALETTE_BYTES);
    fade->FadeOut(ROOM_FADE_STEPS);
    delete fade;

    MouseInt* mouse = AMouseInt();
    if (mouse) mouse->Hide();
    VideoFillDraw(0);
    if (mouse) {
        mouse->SetResolution(0, 0, ROOM_MOUSE_MAX_X, ROOM_MOUSE_MAX_Y);
        mouse->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_WAIT, 256);
        mouse->ForceShowCount(0);
    }
    room->Palette().Apply();
}

}  // namespace

// ---------------------------------------------------------------------------
// The room manager

void VRH_RoomMgr::NewRoom(int32 n) {
    RoomMgrFields& f = Fields();
    if (f.pendingRoom != ROOM_NONE)
        APanicF("RoomMgr::NewRoom(%d) - new room %d already set!", int(n), int(f.pendingRoom));
    f.pendingRoom = n;
}

void VRH_RoomMgr::SwitchRoom() {
    RoomMgrFields& f = Fields();
    if (f.pendingRoom == ROOM_NONE) return;

    f.previousRoom = f.currentRoom;
    ClosePopups(GetRoom());
    CloseRoom();
    ReleaseRoomResources();

    VRH_Room* room = MakeRoom(f.pendingRoom);
    f.room = room;
    PrepareScreen(room);

    f.currentRoom = f.pendingRoom;
    f.roomGrip = room->OwnGrip();
    room->Setup();
    f.pendingRoom = ROOM_NONE;
    AFlushEvents(kInputEvents);
}

VRH_Room* VRH_RoomMgr::GetRoom() {
    RoomMgrFields& f = Fields();
    if (!f.roomGrip) return nullptr;
    VRH_Room* room = AObject<VRH_Room>(f.roomGrip);
    f.room = room;
    return room;
}

void VRH_RoomMgr::CloseRoom() {
    RoomMgrFields& f = Fields();
    if (VRH_Room* room = GetRoom()) {
        const grip g = f.roomGrip;
        const uint32 serial = ObjectMgr::Serial(g);
        room->Cleanup();
        // The room may have ended itself in its clean-up.
        if (ObjectMgr::Serial(g) == serial && ObjectMgr::Live(g) == room) delete room;
    }
    f.room = nullptr;
    f.roomGrip = 0;
    f.currentRoom = ROOM_NONE;
}

void VRH_RoomMgr::SetFactoryForTest(Factory factory) { gTestFactory = factory; }

VRH_Room* VRH_RoomMgr::MakeRoom(int32 n) {
    if (gTestFactory)
        if (VRH_Room* room = gTestFactory(n)) return room;
    switch (n) {
    case ROOM_STORY: return new Story;
    case ROOM_WORLD: return new World;
    case ROOM_MAKECHAR: return new MakeChar;
    case ROOM_ASSESS: return new Assess;
    case ROOM_HALL: return new Hall;
    case ROOM_CHOOSE: return new Choose;
    case ROOM_DEATH: return new Death;
    case ROOM_CINE: return new Cine;
    case ROOM_MAINMENU: return new MainMenu;
    case ROOM_NETCHAR: return new NetChar;
    case ROOM_NETSTORY: return new NetStory;
    case ROOM_CREDITS: return new Credits;
    case ROOM_INTROHALL: return new IntroHall;
    case ROOM_NETHALL: return new NetHall;
    default: APanicF("Invalid Room Number: %d", int(n));
    }
}

int VRH_RoomMgr::Archive(uint16 mode, FILE* file) {
    RoomMgrFields& f = Fields();
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u32(f.reserved);
        w.u32(0);  // the room's address: found again from its grip
        w.u32(uint32(f.roomGrip));
        for (int32 v : {f.currentRoom, f.pendingRoom, f.menuReturnMode, f.previousRoom, f.menuErrorCode})
            w.i32(v);
        return file && std::fwrite(w.data().data(), 1, w.size(), file) == w.size() ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[ROOM_MGR_RECORD_BYTES];
        if (!file || std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
        ByteReader r(b, sizeof b);
        RoomMgrFields n;
        n.reserved = r.u32();
        r.u32();
        n.roomGrip = grip(r.u32());
        n.currentRoom = r.i32();
        n.pendingRoom = r.i32();
        n.menuReturnMode = r.i32();
        n.previousRoom = r.i32();
        n.menuErrorCode = r.i32();
        auto room = [](int32 v) { return v >= ROOM_NONE && v <= ROOM_NUMBER_MAX; };
        if (!r.ok() || n.roomGrip < 0 || n.roomGrip >= GRIPS_MAX || !room(n.currentRoom) ||
            !room(n.pendingRoom) || !room(n.previousRoom))
            return 0;
        n.room = nullptr;
        f = n;
        return 1;
    }
    return 1;
}

int32 VRH_RoomMgr::CurrentRoom() { return Fields().currentRoom; }
int32 VRH_RoomMgr::PendingRoom() { return Fields().pendingRoom; }
int32 VRH_RoomMgr::PreviousRoom() { return Fields().previousRoom; }

// ---------------------------------------------------------------------------
// VRH_Room

VRH_Room::VRH_Room() : reservedR_(0), activeGuy_(0), pauseCount_(0), linkWatch_(0), linkPacket_{} {
    std::memset(reservedR2_, 0, sizeof reservedR2_);
    SetName("VRH_Room");
    Activate(true);
}

VRH_Room::~VRH_Room() = default;

int VRH_Room::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        if (!file) return 0;
        ByteWriter w;
        w.u32(reservedR_);
        w.u32(uint32(activeGuy_));
        w.i32(pauseCount_);
        if (std::fwrite(w.data().data(), 1, w.size(), file) != w.size()) return 0;
        if (palette_.Archive(SAVE_WRITE, file) != 1) return 0;
        ByteWriter rest;
        rest.zeros(ROOM_RECORD_BYTES - 12 - 769 - 48);
        rest.u8(linkWatch_);
        rest.bytes(reservedR2_, sizeof reservedR2_);
        uint8 header[COMM_WIRE_HEADER_BYTES];
        CommWriteHeader(linkPacket_, header);
        rest.bytes(header, sizeof header);
        rest.i32(linkPacket_.reserved);
        rest.u32(0);  // the data address
        if (std::fwrite(rest.data().data(), 1, rest.size(), file) != rest.size()) return 0;
        return 1;
    }
    if (mode == RESTORE_READ) {
        uint8 b[ROOM_RECORD_BYTES];
        if (!file || std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
        ByteReader r(b, sizeof b);
        const uint32 reserved = r.u32();
        const grip guy = grip(r.u32());
        const int32 pauses = r.i32();
        r.u8();  // the palette's reserved byte
        const uint8* table = r.view(PALETTE_BYTES);
        r.seek(924);
        const uint8 watch = r.u8();
        uint8 res2[3];
        r.bytes(res2, sizeof res2);
        CommPacket packet{};
        const uint8* header = r.view(COMM_WIRE_HEADER_BYTES);
        if (!r.ok() || !CommReadHeader(header, COMM_WIRE_HEADER_BYTES, &packet)) return 0;
        packet.reserved = r.i32();
        r.u32();
        if (!r.ok() || pauses < 0 || guy < 0 || guy >= GRIPS_MAX) return 0;
        reservedR_ = reserved;
        activeGuy_ = guy;
        pauseCount_ = pauses;
        std::memcpy(palette_.Table(), table, PALETTE_BYTES);
        linkWatch_ = watch;
        std::memcpy(reservedR2_, res2, sizeof res2);
        packet.data = nullptr;
        linkPacket_ = packet;
        return 1;
    }
    return 1;
}

bool VRH_Room::RestoreCheck(RestoreAudit& audit) {
    if (!Context::RestoreCheck(audit)) return false;
    if (!audit.Member(palette_, typeid(TPalette)) || !palette_.RestoreCheck(audit)) return false;
    if (pauseCount_ < 0) return audit.Fail("VRH_Room: negative pause count");
    if (linkPacket_.data) return audit.Fail("VRH_Room: the link packet carries an address");
    return true;
}

int VRH_Room::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_NOTICE) {
        const int32 type = int32(uint8(msg.type));
        if (type == NOTICE_ROOM_SETUP) {
            Setup();
            return 1;
        }
        if (type == NOTICE_ROOM_CLEANUP) {
            Cleanup();
            return 1;
        }
    }
    return Context::HandleMsg(msg);
}

void VRH_Room::Cycle() {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    Context::Cycle();
    if (ObjectMgr::Serial(self) != serial) return;  // a member ended the room
    if (linkWatch_ && !gGlobals.linkDown) {
        linkPacket_.data = nullptr;
        PollLink(&linkPacket_, ROOM_NONE);
    }
}

void VRH_Room::Setup() {
    palette_.FadeOut(0);
    if (MouseInt* mouse = AMouseInt())
        if (mouse->GetCel() == CURSOR_WAIT) mouse->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_ARROW, 256);
}

void VRH_Room::Cleanup() {}

void VRH_Room::SetPaused(bool /*on*/) {}

void VRH_Room::SetActiveGuy(grip g) {
    if (g != activeGuy_ && activeGuy_) {
        if (auto* b = AFindObject<VRH_Button>(activeGuy_)) b->SetState(BUTTON_FALSE);
    }
    activeGuy_ = g;
}

void VRH_Room::Pause(bool on, bool force) {
    if (force) {
        pauseCount_ = on ? 1 : 0;
        SetPaused(on);
        return;
    }
    if (on) {
        if (++pauseCount_ == 1) SetPaused(true);
        return;
    }
    if (pauseCount_ <= 0) return;
    if (--pauseCount_ == 0) SetPaused(false);
}

bool VRH_Room::PollLink(CommPacket* packet, int32 room) {
    if (!gCommMgr || !packet || !gCommMgr->PacketAvailable(nullptr)) return false;
    // Without a buffer of its own the packet borrows one for this look only,
    // so no address outlives it.
    uint8 local[COMM_MESSAGE_DATA_MAX];
    const bool borrowed = packet->data == nullptr;
    if (borrowed) packet->data = local;
    const int result = gCommMgr->Receive(packet);
    if (borrowed) packet->data = nullptr;
    if (result != 0) {
        if (gMono) gMono->Out("  Error, no packet received.  Error == %d\n", int(gCommMgr->GetError()));
        APanic("NetChar: no packet received.");
    }
    if (packet->arg == VMSG_INIT) {
        MonoOut("VRH_Room: Received VMSG_INIT.\n");
        (new VRH_ErrorPopup)->Show(9110, 1, room);
        return true;
    }
    if (packet->arg == VMSG_DISCONNECT) {
        MonoOut("VRH_Room: Received VMSG_DISCONNECT.\n");
        SetLinkWatch(false);
        gGlobals.linkDown = 1;
        gGlobals.gameMode = GM_NONE;
        (new VRH_ErrorPopup)->Show(9110, 2, room);
        return true;
    }
    return false;
}

VRH_SAVABLE_CLASS(VRH_Room);

// ---------------------------------------------------------------------------
// VRH_RM_Popup

VRH_RM_Popup::VRH_RM_Popup() {
    SetName("VRH_RM_Popup");
    if (World* w = CurrentWorld()) w->EnableRubberBand(false, false);
}

VRH_RM_Popup::~VRH_RM_Popup() {
    if (World* w = CurrentWorld())
        if (gGlobals.gameMode != GM_SHOWOFF) w->EnableRubberBand(true, false);
}

VRH_SAVABLE_CLASS(VRH_RM_Popup);

