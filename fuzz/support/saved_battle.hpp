// What the saved-battle fuzz targets share: a battle's save put into a slot
// and restored as the main loop restores one, and a copy of it with bytes
// changed by the input loaded through the save service.
#pragma once

#include <cstddef>
#include <vector>

#include "TYPES.HPP"
#include "fuzz_support.hpp"

namespace vrhfuzz {

// The bytes as the save file of the slot.
void WriteSlot(int slot, const std::vector<uint8>& bytes);
// Restores the slot as the main loop does at the end of a pass.
void RestoreSlot(int slot);
// Changes bytes of file[at, at + length) from the input while it lasts:
// pairs of u16 offset (taken within the range) and the new byte, or with
// words the new 32-bit word (little-endian, cut at the end of the range).
void ChangeBytes(Input& in, bool words, std::vector<uint8>& file, size_t at, size_t length);
// Puts the file into the slot and loads it through the save service. False
// when it is refused, the running game checked to be exactly as it was (its
// picture, taken once, stays good until a load is taken); true when it is
// taken.
bool LoadChangedSlot(int slot, const std::vector<uint8>& file);
// The picture of the running game that LoadChangedSlot compares with is
// taken again at its next call (after the game was put into another state).
void ResetCleanImage();

}  // namespace vrhfuzz
