// Seeds of the cinematics' readers: the sample data's movie scripts and a
// snapshot picture of each kind of screen.
#include <string>
#include <vector>

#include "LBMFILE.HPP"
#include "fuzz_support.hpp"
#include "seeds.hpp"

namespace vrhfuzz {

void CineSeeds(std::vector<Seed>& out) {
    for (const std::string& name : ListFiles(DataDir() + "/movies"))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".scr") == 0)
            out.push_back({"fuzz_cinescript", name.substr(0, name.size() - 4), GetFile(DataDir() + "/movies/" + name)});
    LbmFile picture;
    for (int i = 0; i < 768; ++i) picture.Palette()[i] = uint8(i * 7);
    const char* kinds[] = {"one_colour", "bands", "noise"};
    for (int kind = 0; kind < 3; ++kind) {
        uint32 s = 99;
        for (size_t p = 0; p < LBM_IMAGE_BYTES; ++p)
            picture.Image()[p] = kind == 0 ? 9 : kind == 1 ? uint8(p / 320 / 25) : uint8((s = s * 69069u + 1) >> 26);
        out.push_back({"fuzz_lbm", kinds[kind], picture.Bytes()});
    }
}

}  // namespace vrhfuzz
