// Pictures the engine takes from the data as they are: a palette resource
// (loaded whole and in ranges into a palette, then shown) and the cursor's
// picture (a cel of an image resource drawn into the cursor at a scale, then
// onto the screen), each given as any bytes behind a resource header.
//
// Input: u8 kind (even: palette, odd: cursor), u16 header flags, u16 cel
// count, then for a palette three i32 (start, count, destination) and for the
// cursor u16 cel, u16 scale, i16 x, i16 y; the rest is the resource's data.
// What either reader refuses ends the program, with a message naming the
// resource.
#include <cstdint>
#include <vector>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "RESMGR.HPP"
#include "VGABUF.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

namespace {

// Numbers that the sample data leave free.
constexpr int32 kPalette = 77;
constexpr int32 kCursor = 77;

grip Put(uint8 type, int32 number, uint16 flags, uint16 cels, const std::vector<uint8>& bytes) {
    ResHeader h;
    h.flags = flags;
    h.dataSize = h.storedSize = uint32(bytes.size());
    h.type = type;
    h.cels = cels;
    h.mark = RES_GENERATION;
    std::vector<uint8> file(RES_FILE_HEADER_BYTES);
    WriteResHeader(file.data(), h);
    file.insert(file.end(), bytes.begin(), bytes.end());
    char name[RES_PATH_MAX];
    Check(gResMgr->LooseFileName(name, type, number, 0), "no loose name");
    PutFile(name, file.data(), file.size());
    return ALoad(type, number, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        EnterDataCopy("picture");
        StartEngine();
        ThrowOnFatal();
        return true;
    }();
    (void)started;
    if (size > (1u << 20)) return 0;
    Input in(data, size);
    const uint8 kind = in.u8();
    const uint16 flags = in.u16();
    const uint16 cels = in.u16();

    if ((kind & 1) == 0) {
        const int32 start = int32(in.u32()), count = int32(in.u32()), dest = int32(in.u32());
        const grip g = Put(RES_PALETTE, kPalette, flags, cels, in.rest());
        if (!g) return 0;
        TPalette* p = new TPalette;
        try {
            p->Load(kPalette);
            p->CopyFromRes(kPalette, start, count, dest);
            p->Apply();
        } catch (const FatalError& e) {
            // Only a palette of another size is refused.
            Check(static_cast<Resource*>(ADeref(g))->Size() != PALETTE_BYTES, "a palette of 768 bytes refused");
            Check(e.message.find("(77) - palette resource holds") != std::string::npos, e.message.c_str());
        }
        delete p;
        AReleaseRes(g, true);
        return 0;
    }

    const uint32 cel = in.u16(), scale = in.u16();
    const int32 x = int16(in.u16()), y = int16(in.u16());
    const grip g = Put(RES_ANIM, kCursor, flags, cels, in.rest());
    if (!g) return 0;
    MouseInt* mouse = AMouseInt();
    try {
        mouse->SetCursor(RES_ANIM, kCursor, cel, scale);
        mouse->SetPos(x, y);
        AUpdateScreen();
    } catch (const FatalError& e) {
        // A picture the cursor cannot take ends the program, naming it.
        Check(e.message.find("77") != std::string::npos || e.message == "CopyPixels doesn't handle SRLE",
              e.message.c_str());
    }
    mouse->SetCursor(RES_ANIM, 9000, 1, 256);
    if (AFindRes(RES_ANIM, kCursor, false)) AReleaseRes(g, true);
    return 0;
}
