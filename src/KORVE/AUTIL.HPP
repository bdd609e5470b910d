// Small utility functions of the engine.
#pragma once

#include <cstdio>

#include "TYPES.HPP"

inline int32 AMax(int32 a, int32 b) { return a > b ? a : b; }
inline int32 AMin(int32 a, int32 b) { return a < b ? a : b; }

// Length in bytes of an open file; its position is put back afterwards.
// -1 when the length cannot be found (a null file, or a stream that cannot seek).
long AFileLength(FILE* file);
