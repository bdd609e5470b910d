// The saved records of the resource, graphics and font managers (a saved
// game is outside input). A real saved game of a running scene has one of
// these records replaced by the input; the save service either refuses the
// file, leaving the running game exactly as it was, or restores it, and the
// restored game plays a pass and draws its screen.
//
// Input: u8 record (0 resource manager, 1 graphics manager, 2 font manager),
// then the record's bytes.
#include <cstdint>
#include <vector>

#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "RESMGR.HPP"
#include "fuzz_support.hpp"
#include "saved_game.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SavedGame& game = TheSavedGame();
    if (size < 1 || size > (1u << 20)) return 0;
    const ArchiveCallback records[] = {&ResourceMgr::SaveCallback, &GraphicsMgr::SaveCallback,
                                       &FontMgr::SaveCallback};
    const SavedGame::Part* part = game.Find(records[data[0] % 3]);
    Check(part != nullptr, "a manager's record is missing from the save");

    std::vector<uint8> file(game.file.begin(), game.file.begin() + long(part->at));
    file.insert(file.end(), data + 1, data + size);
    file.insert(file.end(), game.file.begin() + long(part->at + part->size), game.file.end());

    RestoreAndCheck(file);
    return 0;
}
