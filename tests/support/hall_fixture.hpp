// What the tests of both halls share (the hall of legends over
// campaign.dat, the net hall over netcamp.dat): the 48-byte header of a hall
// file written at its layout's offsets (never through the game's writer),
// and what a test of a hall room looks at and does.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "VRHGUY.HPP"
#include "VRHHALL.HPP"
#include "ui_fixture.hpp"

namespace vrhtest {

// A little-endian 32-bit word at `at`.
void PutWord(std::string& b, size_t at, int32_t v);
// The header: count, current and the ten reserved words.
std::string HallFileHeader(int32_t count, int32_t current, const std::array<int32_t, 10>& reserved = {});

// A file's bytes, "<none>" when it cannot be read.
std::string HallFileOnDisk(const std::filesystem::path& path);
// The names of a hall's records in memory order.
template <class H>
std::vector<std::string> HallNames(const H* h) {
    std::vector<std::string> out;
    for (int32 i = 0; i < h->Count(); ++i) out.push_back(h->Record(i)->name);
    return out;
}
// A button's notice to the hall (a click unless another reply is given).
void HallNotice(const VRH_Hall* h, grip button, int32 reply = CTRL_CLICK);
// Passes until the slide and its redraw are over (at most a bound).
void SettleHall(UiWorld& ui, const VRH_Hall* h);
int32 HallButtonState(grip button);
bool HallSpriteHidden(grip sprite);

}  // namespace vrhtest
