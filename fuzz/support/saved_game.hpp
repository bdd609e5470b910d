// A running game for the saved-game fuzz targets: the engine on the sample
// data (StartEngine), the game's globals registered as the program registers
// them, and a scene that gives every record something to carry: resources
// locked and made at run time, another font, the main menu's room with a
// two-button popup over it (its window, tint, texts and buttons) and an
// error popup. The scene is saved once; a target changes a copy and restores
// it, and puts the scene back from the unchanged copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ARCHIVE.HPP"
#include "TYPES.HPP"

namespace vrhfuzz {

struct SavedGame {
    std::vector<uint8> file;
    // Where each callback's record lies in the file, in file order.
    struct Part {
        ArchiveCallback callback;
        size_t at;
        size_t size;
    };
    std::vector<Part> parts;
    const Part* Find(ArchiveCallback cb) const;
    // The data of each saved object grip (as the memory manager's grip list
    // holds it): the grip and where its bytes lie in the file.
    struct Object {
        grip g;
        size_t at;
        size_t size;
    };
    std::vector<Object> objects;
};

// Builds the scene and saves it, once.
const SavedGame& TheSavedGame();
// The running game as the save service writes it, with its records and
// objects found.
SavedGame CaptureSavedGame();

// Restores the bytes as a saved game: the save service's result.
int RestoreBytes(const std::vector<uint8>& bytes);

// What a failed restore must leave as it was: every grip's state, flags,
// size and owner, and the bytes of its data (a hash of them per grip, 0 for
// a grip not in use).
struct GameImage {
    std::vector<uint64_t> grips;
};
GameImage TakeImage();
// Stops the run, naming the grips that differ, unless the game is as before.
void CheckUnchanged(const GameImage& before);

// After a restore that was taken: a pass of the game (contexts cycle, screen
// drawn), then the scene put back from the unchanged save.
void PlayAndPutBack();

// Restores changed bytes of the saved game and checks the outcome: a refused
// file leaves the game as it was, a taken one plays a pass and is put back.
void RestoreAndCheck(const std::vector<uint8>& file);

}  // namespace vrhfuzz
