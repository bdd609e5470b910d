// The character exchange's message from the peer, as the room takes it: the
// first input byte the message type, the rest its data. The room acts only
// on exactly 76 bytes sent from its own room; a character it takes has three
// portrait parts and a name ended within its field, and one it refuses
// leaves the opponent as it was; what it reads is what the writer wrote.
#include <cstdint>
#include <cstring>
#include <string>

#include "MAKECHAR.HPP"
#include "NETCHAR.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32 type = data[0] % 20;
    const uint8* payload = data + 1;
    const int32 len = int32(size - 1);

    NetCharData d;
    const bool taken = ReadPeerMessage(type, payload, len, ROOM_NETCHAR, &d);
    if (!taken) return 0;
    Check(len == int32(NETCHAR_DATA_BYTES), "a message of another length taken");
    Check(d.room == ROOM_NETCHAR, "a message of another room taken");
    Check(std::memchr(d.name, 0, sizeof d.name) != nullptr, "a name without its end");

    // Written again, it reads back the same (the name as it was ended).
    uint8 again[NETCHAR_DATA_BYTES];
    WriteNetCharData(d, again);
    Check(std::memcmp(again, payload, 36) == 0, "the fields changed on the way");
    NetCharData back;
    Check(ReadNetCharData(again, int32(sizeof again), &back), "a written message does not read back");
    Check(std::memcmp(&back, &d, sizeof d) == 0, "a written message reads back otherwise");

    if (type != VMSG_DATA) return 0;
    CharacterRecord opponent;
    opponent.SetName("before");
    opponent.body = 3002;
    const CharacterRecord before = opponent;
    if (TakePeerCharacter(d, &opponent)) {
        Check(PeerCharacterFault(d) == nullptr, "a character taken with a fault");
        Check(MakeChar::IsBodyPicture(opponent.body) && MakeChar::IsFacePicture(opponent.face) &&
                  MakeChar::IsHeadPicture(opponent.head),
              "a picture taken that is no portrait part");
        Check(std::strlen(opponent.name) < NETCHAR_NAME_BYTES, "a name past its field");
        Check(std::strncmp(opponent.name, d.name, NETCHAR_NAME_BYTES) == 0, "the name changed on the way");
        Check(opponent.id == d.id, "the id changed on the way");
    } else {
        Check(PeerCharacterFault(d) != nullptr, "a character refused without a fault");
        Check(std::memcmp(&opponent, &before, sizeof opponent) == 0, "a refused character changed the opponent");
    }
    return 0;
}
