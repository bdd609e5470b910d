// Archive modes and the archive callback shared by the save service and every
// subsystem that keeps state outside ordinary objects.
//
// A save sends SAVE_BEGIN, SAVE_WRITE and SAVE_END to every registered
// callback; a restore sends RESTORE_BEGIN, RESTORE_READ and RESTORE_END.
// Callbacks are called last registered first, so the memory manager (the
// first one registered) always comes last.
#pragma once

#include <cstdio>

#include "TYPES.HPP"

constexpr uint16 SAVE_BEGIN = 1;
constexpr uint16 SAVE_WRITE = 2;
constexpr uint16 SAVE_END = 3;
constexpr uint16 RESTORE_BEGIN = 4;
constexpr uint16 RESTORE_READ = 5;
constexpr uint16 RESTORE_END = 6;

// Returns 0 for success; any other value (its low byte is tested) is a
// failure. A callback ignores the modes it has nothing to do for (returns 0).
using ArchiveCallback = int (*)(uint16 mode, FILE* file);

class ByteWriter;

// Whole-record reads and writes of the archive callbacks and Archive slots:
// true when all n bytes went through. A null file fails; n = 0 succeeds.
inline bool ArchiveWrite(FILE* file, const void* data, size_t n) {
    return n == 0 || (file && std::fwrite(data, 1, n, file) == n);
}
inline bool ArchiveRead(FILE* file, void* out, size_t n) {
    return n == 0 || (file && std::fread(out, 1, n, file) == n);
}
