// The restore checks of the game's own classes: rooms, popups, their
// windows, tints and buttons, sprites, fades and palettes, as they travel in
// a saved game. A real saved game of a running scene has bytes of one saved
// object changed; the save service either refuses the file, leaving the
// running game exactly as it was, or restores it, and the restored game
// plays a pass and draws its screen.
//
// Input: u8 object (an index into the saved objects), then pairs of u16
// offset (into the object's bytes) and u8 value.
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "saved_game.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SavedGame& game = TheSavedGame();
    if (size < 1 || game.objects.empty()) return 0;
    Input in(data, size);
    const SavedGame::Object& o = game.objects[in.u8() % game.objects.size()];
    std::vector<uint8> file = game.file;
    while (in.left() >= 3) {
        const uint16 offset = in.u16();
        const uint8 value = in.u8();
        if (o.size) file[o.at + offset % o.size] = value;
    }

    RestoreAndCheck(file);
    return 0;
}
