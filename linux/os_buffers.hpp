// Platform layer: the memory of the engine's VGA buffers and the forwarder
// through which the plain blitter copies its row spans.
#pragma once

#include <cstddef>

#include "TYPES.HPP"

struct PixelSpan;

// A data grip of count x size bytes (the product taken in 64 bits). More than
// the largest block one allocation may ask for is the fatal error
// "OsAllocArray(%u, %u) - unreasonably large alloc".
grip OsAllocArray(uint32 count, uint32 size);
// Frees the grip unless it is 0.
void OsFreeIfSet(grip g);
// The grip's address; a bad grip is the memory manager's fatal error, naming
// line 165 of "linux/os_linux.cpp" as the caller.
void* OsDerefBuffer(grip g);

// Forwards to the engine's CopyPixels and does nothing else.
void VideoCopyPixels(PixelSpan* span);
