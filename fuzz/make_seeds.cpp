// Cuts the fuzz targets' seeds out of the sample data set: vrh-fuzz-seeds
// DATA_DIR OUT_DIR writes OUT_DIR/<target>/<seed> for the targets that take
// their seeds from the data (the others keep theirs in fuzz/seeds/). The
// same data give the same seeds, byte for byte.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "seeds.hpp"

using namespace vrhfuzz;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vrh-fuzz-seeds DATA_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[2]);
    setenv("VRH_FUZZ_DATA_DIR", fs::absolute(argv[1]).c_str(), 1);
    const std::vector<Seed> seeds = AllSeeds();
    for (const Seed& s : seeds) PutFile((out / s.target / s.name).string(), s.bytes.data(), s.bytes.size());
    std::printf("%zu fuzz seeds in %s\n", seeds.size(), out.c_str());
    return 0;
}
