// Link packets from the peer (outside input), header and body, in any order,
// as the network device takes them from its driver and the reliable packet
// layer acknowledges them, puts blocks together from their chunks and hands
// messages to the battle's reader and to the rooms' link watch: no message
// longer than its reader's buffer or the block buffer, nothing written past
// a buffer, a block handed over only with every one of its chunks as the
// peer sent them, and the start-over and disconnect messages opening the
// error popup (the disconnect also ends the link game).
//
// Input: packets, each 36 header bytes, u16 body length and the body; the
// last byte of each header's reserved word (never sent) is not used.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "COMMMGR.HPP"
#include "MEMMGR.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHROOM.HPP"
#include "driver_linux.hpp"
#include "fuzz_support.hpp"
#include "os_linux.hpp"

using namespace vrhfuzz;

namespace {

struct Packet {
    std::vector<uint8> header, body;
};
std::deque<Packet> gArriving;
bool gPolled = false;

// The link layer's waits run on a clock that moves at every look.
int64_t gNow = 0;
int64_t FuzzClock() { return gNow += 7'000'000; }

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
    [](const void*, int, const void*, int32_t, int) -> int { return 1; },
};

int ErrorPopups() {
    int n = 0;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
        if (gMemMgr->GripState(g) == 3 && AFindObject<VRH_ErrorPopup>(g)) ++n;
    return n;
}

// The chunk bodies the input holds, by index: a block handed over must be
// made of them.
std::map<int32, std::set<std::vector<uint8>>> gChunks;

void CheckBlock(const CommPacket& p, const uint8* data) {
    Check(p.type == COMM_BLOCK_HEADER && p.arg == 0, "a block handed over with a message type");
    Check(p.len >= 1 && p.len <= COMM_BLOCK_DATA_MAX, "a block longer than the block buffer");
    for (int32 at = 0, i = 0; at < p.len; at += COMM_PACKET_DATA_MAX, ++i) {
        const int32 n = std::min(COMM_PACKET_DATA_MAX, p.len - at);
        const auto it = gChunks.find(i);
        Check(it != gChunks.end() && it->second.count(std::vector<uint8>(data + at, data + at + n)) > 0,
              "a block with bytes that no chunk of the peer carried");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VRH_Room* room = [] {
        EnterDataCopy("link");
        StartEngine();
        OsSetClockSource(&FuzzClock);
        NetDriverSetInboxForTest(&kInbox);
        gGlobals.roomMgr = RoomMgrFields{};
        VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        VRH_RoomMgr::SwitchRoom();
        return VRH_RoomMgr::GetRoom();
    }();
    if (size > (1u << 16)) return 0;

    // A fresh link for every input.
    new (NewSystem) TCommMgr;
    gCommMgr->Open(new (NewSystem) TNetwork, 0);
    Input in(data, size);
    gArriving.clear();
    gChunks.clear();
    bool disconnect = false;
    while (in.left() >= COMM_WIRE_HEADER_BYTES) {
        Packet p;
        p.header = in.bytes(COMM_WIRE_HEADER_BYTES);
        p.body = in.bytes(in.u16() % 1024);
        CommPacket h{};
        CommReadHeader(p.header.data(), p.header.size(), &h);
        // What a chunk as the device hands it over carries.
        if (h.type == COMM_BLOCK_DATA && h.len >= 0 && h.len <= COMM_MESSAGE_DATA_MAX) {
            std::vector<uint8> body = p.body;
            body.resize(size_t(h.len));
            gChunks[h.arg].insert(body);
        }
        // A driver hands over its receive buffer, which holds a whole packet
        // whatever arrived; the header's length is the peer's word.
        if (p.body.size() < size_t(COMM_MESSAGE_DATA_MAX)) p.body.resize(COMM_MESSAGE_DATA_MAX);
        gArriving.push_back(std::move(p));
    }
    gGlobals.gameMode = GM_LINK;
    gGlobals.linkDown = 0;
    room->SetLinkWatch(true);

    // Packets are taken in by pumping, read by the battle's reader into a
    // buffer of a turn's size or the block buffer's, or by the room's watch.
    for (int pass = 0; !gArriving.empty() && pass < 96; ++pass) {
        const int way = pass % 4;
        if (way == 0) {
            gCommMgr->Pump(false);
            continue;
        }
        if (way == 1 || way == 2) {
            if (!gCommMgr->PacketAvailable(nullptr)) continue;
            const int32 capacity = way == 1 ? 824 : COMM_BLOCK_DATA_MAX;
            std::vector<uint8> buffer(size_t(capacity) + 16, 0xa5);
            CommPacket p{};
            p.data = buffer.data();
            if (gCommMgr->Receive(&p, capacity) != 0) continue;
            Check(p.len >= 0 && p.len <= capacity, "a message longer than its reader's buffer");
            Check(p.data == buffer.data(), "a message's data moved");
            for (size_t i = size_t(capacity); i < buffer.size(); ++i) Check(buffer[i] == 0xa5, "written past a buffer");
            if (p.type == COMM_BLOCK_HEADER)
                CheckBlock(p, buffer.data());
            else
                Check(p.type == COMM_XFER_BLOCK_DATA && p.len <= COMM_PACKET_DATA_MAX, "a packet of no message");
            continue;
        }
        const int before = ErrorPopups();
        const bool linkWatch = room->LinkWatch() && !gGlobals.linkDown;
        // The message the room's watch will read stays ready until it does.
        const bool ready = linkWatch && gCommMgr->PacketAvailable(nullptr);
        room->Cycle();
        Check(room->LinkPacket().data == nullptr, "the room keeps an address of a packet");
        const CommPacket& got = room->LinkPacket();
        if (ready && got.type == COMM_XFER_BLOCK_DATA && (got.arg == VMSG_INIT || got.arg == VMSG_DISCONNECT)) {
            Check(ErrorPopups() == before + 1, "a start-over or disconnect without its error popup");
            disconnect = disconnect || got.arg == VMSG_DISCONNECT;
        }
    }
    if (disconnect) Check(gGlobals.linkDown == 1 && gGlobals.gameMode == GM_NONE, "a disconnect left the link game on");

    // The popups go; the link starts again for the next input.
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
        if (gMemMgr->GripState(g) == 3)
            if (VRH_Popup* p = AFindObject<VRH_Popup>(g)) delete p;
    gArriving.clear();
    gPolled = false;
    delete gCommMgr;
    gCommMgr = nullptr;
    return 0;
}
