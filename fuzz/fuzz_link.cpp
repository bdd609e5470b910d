// Link packets from the peer (outside input), header and body, as the
// network device takes them from its driver and the link manager and the
// rooms read them: a packet's data never run past what a link message holds
// or the buffer it is copied into, and the start-over and disconnect
// messages open the error popup (the disconnect also ends the link game).
//
// Input: packets, each 36 header bytes, u16 body length and the body.
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "COMMMGR.HPP"
#include "MEMMGR.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHROOM.HPP"
#include "driver_linux.hpp"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

namespace {

struct Packet {
    std::vector<uint8> header, body;
};
std::deque<Packet> gArriving;
bool gPolled = false;

const NetDriverInbox kInbox = {
    [](void* header, int headerSize, const void** data) -> int {
        if (gArriving.empty()) return 0;
        const Packet& p = gArriving.front();
        std::memcpy(header, p.header.data(), std::min(size_t(headerSize), p.header.size()));
        *data = p.body.data();
        gPolled = true;
        return 1;
    },
    [] {
        if (gPolled && !gArriving.empty()) gArriving.pop_front();
        gPolled = false;
    },
};

int ErrorPopups() {
    int n = 0;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
        if (gMemMgr->GripState(g) == 3 && AFindObject<VRH_ErrorPopup>(g)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VRH_Room* room = [] {
        EnterDataCopy("link");
        StartEngine();
        NetDriverSetInboxForTest(&kInbox);
        new (NewSystem) TCommMgr;
        gCommMgr->Open(new (NewSystem) TNetwork, 0);
        gGlobals.roomMgr = RoomMgrFields{};
        VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        VRH_RoomMgr::SwitchRoom();
        return VRH_RoomMgr::GetRoom();
    }();
    if (size > (1u << 16)) return 0;

    Input in(data, size);
    gArriving.clear();
    bool disconnect = false, startOver = false;
    while (in.left() >= COMM_WIRE_HEADER_BYTES) {
        Packet p;
        p.header = in.bytes(COMM_WIRE_HEADER_BYTES);
        p.body = in.bytes(in.u16() % 1024);
        // A driver hands over its receive buffer, which holds a whole link
        // message whatever arrived; the header's length is the peer's word.
        if (p.body.size() < size_t(COMM_MESSAGE_DATA_MAX)) p.body.resize(COMM_MESSAGE_DATA_MAX);
        CommPacket h{};
        CommReadHeader(p.header.data(), p.header.size(), &h);
        gArriving.push_back(std::move(p));
    }
    gGlobals.gameMode = GM_LINK;
    gGlobals.linkDown = 0;
    room->SetLinkWatch(true);

    // Every other packet read by the link manager into a buffer of exactly
    // a link message's size; the others by the room's watch.
    for (int pass = 0; !gArriving.empty() && pass < 64; ++pass) {
        if (pass % 2 == 0 && gCommMgr->PacketAvailable(nullptr)) {
            std::vector<uint8> buffer(COMM_MESSAGE_DATA_MAX);
            CommPacket p{};
            p.data = buffer.data();
            Check(gCommMgr->Receive(&p) == 0, "an available packet could not be received");
            Check(p.len >= 0 && p.len <= COMM_MESSAGE_DATA_MAX, "a packet longer than a link message");
            Check(p.data == buffer.data(), "a packet's data moved");
            continue;
        }
        const int before = ErrorPopups();
        const bool linkWatch = room->LinkWatch() && !gGlobals.linkDown;
        CommPacket next{};
        if (!gArriving.empty()) CommReadHeader(gArriving.front().header.data(), COMM_WIRE_HEADER_BYTES, &next);
        room->Cycle();
        Check(room->LinkPacket().data == nullptr, "the room keeps an address of a packet");
        // Only data messages reach the readers; the others are dropped.
        if (linkWatch && next.type == COMM_XFER_BLOCK_DATA && (next.arg == VMSG_INIT || next.arg == VMSG_DISCONNECT)) {
            Check(ErrorPopups() == before + 1, "a start-over or disconnect without its error popup");
            disconnect = disconnect || next.arg == VMSG_DISCONNECT;
            startOver = startOver || next.arg == VMSG_INIT;
        }
    }
    if (disconnect) Check(gGlobals.linkDown == 1 && gGlobals.gameMode == GM_NONE, "a disconnect left the link game on");
    (void)startOver;

    // The popups go; the link game starts again for the next input.
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
        if (gMemMgr->GripState(g) == 3)
            if (VRH_Popup* p = AFindObject<VRH_Popup>(g)) delete p;
    gArriving.clear();
    gPolled = false;
    return 0;
}
