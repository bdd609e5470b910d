// netcamp.dat as its layout gives it, written here field by field at the
// layout's offsets (never through the game's own writer), so that a test can
// compare what the game writes with it byte for byte and give the game files
// of its own making, good or damaged.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vrhtest {

// One entry of a record's list of opponents.
struct NetOpponentLayout {
    std::string name;
    int32_t id = 0;
    int32_t games = 0;
};
inline bool operator==(const NetOpponentLayout& a, const NetOpponentLayout& b) {
    return a.name == b.name && a.id == b.id && a.games == b.games;
}
inline std::ostream& operator<<(std::ostream& o, const NetOpponentLayout& e) {
    return o << "{" << e.name << ", " << e.id << ", " << e.games << "}";
}

// One record (1820 bytes), its fields at their offsets.
struct NetCampLayout {
    int32_t id = 1;
    uint8_t deleted = 0;
    int32_t games = 1, won = 1, lost = 0;
    int32_t head = 2850, face = 2900, body = 3000;
    int32_t colour = 0;
    int32_t category = 1;  // man, with a man's face
    std::string name = "Aldric";
    int32_t score = 100;
    std::array<int32_t, 6> tallies{};
    // The used entries; the count words are their sizes unless set below.
    std::vector<NetOpponentLayout> beaten, lostTo;
    int32_t beatenCount = -1, lostToCount = -1;  // -1: the lists' sizes (else written as set)
    std::string padding = std::string(3, '\0');
    std::string spare = std::string(40, '\0');

    std::string Bytes() const;
};

// The 48-byte header.
std::string NetCampHeader(int32_t count, int32_t current, const std::array<int32_t, 10>& reserved = {});
// A whole file: the header (count = the records given) and the records.
std::string NetCampFile(const std::vector<NetCampLayout>& records, int32_t current,
                        const std::array<int32_t, 10>& reserved = {});

// Three good records of three characters, in file order unsorted: by
// summed score they sort Hadrik (420), Maren (5600), Zzirra (21000); the
// file holds Maren, Hadrik, Zzirra.
std::vector<NetCampLayout> ThreeNetCampRecords();

}  // namespace vrhtest
