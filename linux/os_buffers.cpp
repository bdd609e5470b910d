// Platform layer: buffer memory and the span forwarder; see os_buffers.hpp.
#include "os_buffers.hpp"

#include "APIGRAPH.HPP"
#include "MEMMGR.HPP"

grip OsAllocArray(uint32 count, uint32 size) {
    // Both factors are widened first, so the limit sees the true size: 65536 x 65536 is 4294967296
    // here, where a 32-bit product would wrap to 0 and pass.
    const uint64_t bytes = uint64_t(count) * size;
    if (bytes > MAX_GRIP_ALLOC) APanicF("OsAllocArray(%u, %u) - unreasonably large alloc", count, size);
    return AAlloc(size_t(bytes));
}

void OsFreeIfSet(grip g) {
    if (g) AFree(g);
}

void* OsDerefBuffer(grip g) { return gMemMgr->DerefDebug(g, 165, "linux/os_linux.cpp"); }

void VideoCopyPixels(PixelSpan* span) { CopyPixels(span); }
