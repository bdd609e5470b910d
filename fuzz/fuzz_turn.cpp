// Turn messages from the peer of a link game (outside input), as the battle
// reads them before it acts on them: a message is either refused whole or
// read with an action count of 0 to 40, each action within the bytes given.
//
// Input: the message's data bytes.
#include <cstdint>
#include <cstdlib>

#include "WORLD.HPP"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TurnMessage m;
    if (!ReadTurnMessage(data, size, &m)) return 0;
    if (m.count < 0 || m.count > POOL_ACTIONS) std::abort();
    if (size < size_t(24 + 20 * m.count)) std::abort();
    return 0;
}
