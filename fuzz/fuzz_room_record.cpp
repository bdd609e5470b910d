// Fuzzes the records of rooms and of the room manager and the link packet's
// header (saved games and link packets are outside input): a record is
// either refused, changing nothing, or taken with every value in its range,
// and a taken room never holds an address from the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "COMMMGR.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"

namespace {

FILE* Open(const uint8_t* data, size_t size) {
    FILE* f = std::tmpfile();
    if (!f) abort();
    if (size && std::fwrite(data, 1, size, f) != size) abort();
    std::rewind(f);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VRH_Room* room = new VRH_Room;

    // The room's record.
    {
        FILE* f = Open(data, size);
        const int32 pauses = room->PauseCount();
        const grip guy = room->ActiveGuy();
        const int taken = room->Archive(RESTORE_READ, f);
        std::fclose(f);
        if (taken) {
            if (size < ROOM_RECORD_BYTES) abort();
            if (room->PauseCount() < 0 || room->ActiveGuy() < 0 || room->ActiveGuy() >= GRIPS_MAX) abort();
        } else if (room->PauseCount() != pauses || room->ActiveGuy() != guy) {
            abort();
        }
        if (room->LinkPacket().data) abort();
    }

    // The room manager's record.
    {
        FILE* f = Open(data, size);
        const RoomMgrFields before = gGlobals.roomMgr;
        const int taken = VRH_RoomMgr::Archive(RESTORE_READ, f);
        std::fclose(f);
        const RoomMgrFields& m = gGlobals.roomMgr;
        if (taken) {
            for (int32 n : {m.currentRoom, m.pendingRoom, m.previousRoom})
                if (n < 0 || n > ROOM_NUMBER_MAX) abort();
            if (m.roomGrip < 0 || m.roomGrip >= GRIPS_MAX || m.room) abort();
        } else if (std::memcmp(&before, &m, sizeof m) != 0) {
            abort();
        }
        gGlobals.roomMgr = RoomMgrFields();
    }

    // The link packet's header.
    CommPacket p{};
    if (CommReadHeader(data, size, &p) != (size >= COMM_WIRE_HEADER_BYTES)) abort();
    if (p.data) abort();
    return 0;
}
