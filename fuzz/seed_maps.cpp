// seed_maps DIR: writes the seeds of the fuzz_maps target into DIR: every
// scenario map and terrain set of the sample data, each behind the byte that
// chooses its reader (0 map resource, 1 terrain set).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mkdata_scenario.hpp"
#include "mkdata_terrain.hpp"

namespace {

bool Write(const std::filesystem::path& path, uint8 reader, const std::vector<uint8>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.put(char(reader));
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_maps DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (int32 n : mkdata::ScenarioNumbers())
        ok = Write(dir / ("map" + std::to_string(n)), 0, mkdata::MapResourceBytes(mkdata::MakeScenarioMap(n))) && ok;
    for (int32 g : mkdata::TerrainGroups())
        ok = Write(dir / ("terrain" + std::to_string(g)), 1, mkdata::TerrainSetBytes(g)) && ok;
    return ok ? 0 : 1;
}
