// Platform layer: the memory of the engine's VGA buffers and the forwarder
// through which the plain blitter copies its row spans.
#pragma once

#include <cstddef>

#include "TYPES.HPP"

struct PixelSpan;

// Forwards to the engine's CopyPixels and does nothing else.
void VideoCopyPixels(PixelSpan* span);
