// The saved-battle fuzz targets' steps (saved_battle.hpp).
#include "saved_battle.hpp"

#include <filesystem>
#include <string>

#include "SAVEMGR.HPP"
#include "VRH.HPP"
#include "file_linux.hpp"
#include "saved_game.hpp"

namespace fs = std::filesystem;

namespace vrhfuzz {

void WriteSlot(int slot, const std::vector<uint8>& bytes) {
    const fs::path p = fs::path(OsSaveDir()) / (std::to_string(slot) + ".sav");
    PutFile(p.string(), bytes.data(), bytes.size());
}

void RestoreSlot(int slot) {
    restoreNum = uint16(slot);
    MainSaveRestore();
}

// Each change takes 3 bytes of input, or 6 with words; a shorter tail is ignored. The length must
// not be 0, as offsets are reduced modulo it. With at 100 and length 10, an offset of 19 lands on
// 109, and a word there writes just its low byte, since 110 is outside the range.
void ChangeBytes(Input& in, bool words, std::vector<uint8>& file, size_t at, size_t length) {
    while (in.left() >= (words ? 6u : 3u)) {
        const size_t offset = at + in.u16() % length;
        if (words) {
            const uint32 v = in.u32();
            for (size_t k = 0; k < 4 && offset + k < at + length; ++k) file[offset + k] = uint8(v >> (8 * k));
        } else {
            file[offset] = in.u8();
        }
    }
}

namespace {

GameImage gClean;
bool gCleanValid = false;

}  // namespace

// Makes the next LoadChangedSlot take a new picture; needed when the game has moved on by other
// means than a load.
void ResetCleanImage() { gCleanValid = false; }

bool LoadChangedSlot(int slot, const std::vector<uint8>& file) {
    WriteSlot(slot, file);
    // A refused load leaves the game as it was: its picture, taken once,
    // stays good until a load is taken.
    GameImage& clean = gClean;
    bool& cleanValid = gCleanValid;
    if (!cleanValid) {
        clean = TakeImage();
        cleanValid = true;
    }
    const uint16* version = gGlobals.saveVersion;
    const int r = gSaveMgr.Load(slot, version[0], version[1], version[2]);
    // A load that reports leftover bytes still counts as taken, so the old picture is dropped.
    if (r != SAVE_OK && r != SAVE_ERR_LEFTOVER) {
        CheckUnchanged(clean);
        return false;
    }
    cleanValid = false;
    return true;
}

}  // namespace vrhfuzz
