// Snapshot pictures: any bytes read as an IFF PBM file. The reader keeps to
// its 320 x 400 image whatever the file says; a picture it takes is written
// again and read back to the same image and palette.
#include <cstdint>
#include <cstring>
#include <vector>

#include "LBMFILE.HPP"
#include "fuzz_support.hpp"
#include "os_linux.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LbmFile& file = *new LbmFile;
    static LbmFile& again = *new LbmFile;
    if (size > LBM_READ_MAX) return 0;
    if (!file.ReadBytes(data, size)) return 0;
    Check(file.Unpacked() <= LBM_IMAGE_BYTES, "unpacked past the image");
    const std::vector<uint8> bytes = file.Bytes();
    Check(again.ReadBytes(bytes.data(), bytes.size()), "a written picture does not read back");
    Check(again.Unpacked() == LBM_IMAGE_BYTES, "a written picture unpacks short");
    Check(std::memcmp(again.Image(), file.Image(), LBM_IMAGE_BYTES) == 0, "the image changed on the way");
    Check(std::memcmp(again.Palette(), file.Palette(), LBM_PALETTE_BYTES) == 0, "the palette changed on the way");
    return 0;
}
