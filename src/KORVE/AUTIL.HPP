// Small utility functions of the engine.
#pragma once

#include <cstdio>

#include "TYPES.HPP"

inline int32 AMax(int32 a, int32 b) { return a > b ? a : b; }
inline int32 AMin(int32 a, int32 b) { return a < b ? a : b; }

// AFileLength, the length of an open file, lives with the engine's files.
#include "FILE.HPP"
