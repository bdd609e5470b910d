// The seeds that the fuzz targets take from the sample data set, made the
// way each target reads its input.
#pragma once

#include <string>
#include <vector>

#include "TYPES.HPP"

namespace vrhfuzz {

struct Seed {
    std::string target;
    std::string name;
    std::vector<uint8> bytes;
};

// Every seed of every target, in a fixed order. May start the engine.
std::vector<Seed> AllSeeds();
// The seeds of the cinematics' readers (seeds_cine.cpp).
void CineSeeds(std::vector<Seed>& out);

}  // namespace vrhfuzz
