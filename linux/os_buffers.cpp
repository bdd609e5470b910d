// Platform layer: buffer memory and the span forwarder; see os_buffers.hpp.
#include "os_buffers.hpp"

#include "APIGRAPH.HPP"

void VideoCopyPixels(PixelSpan* span) { CopyPixels(span); }
