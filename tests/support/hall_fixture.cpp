// The halls' tests' fixture (hall_fixture.hpp).
#include "hall_fixture.hpp"

#include "SCRIMAGE.HPP"
#include "file_fixture.hpp"

namespace vrhtest {

// Shifting the unsigned value gives negative numbers their two's complement bytes: -2 becomes FE
// FF FF FF. The string must already reach to at + 4.
void PutWord(std::string& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(uint32_t(v) >> (8 * i));
}

std::string HallFileHeader(int32_t count, int32_t current, const std::array<int32_t, 10>& reserved) {
    std::string b(48, '\0');
    PutWord(b, 0, count);
    PutWord(b, 4, current);
    // The ten words fill the header to its end: the last starts at 8 + 4 * 9 = 44.
    for (size_t i = 0; i < 10; ++i) PutWord(b, 8 + 4 * i, reserved[i]);
    return b;
}

std::string HallFileOnDisk(const std::filesystem::path& path) {
    auto b = ReadWholeFile(path);
    return b ? *b : std::string("<none>");
}

void HallNotice(const VRH_Hall* h, grip button, int32 reply) {
    ASendNotice(NOTICE_CONTROL, h->OwnGrip(), button, reply);
}

void SettleHall(UiWorld& ui, const VRH_Hall* h) {
    // Ten passes at most, so a hall that does not come to rest cannot hang the test; the caller
    // has to check the state it needs.
    for (int i = 0; i < 10 && (h->Sliding() || h->RedrawPending()); ++i) ui.Pass();
}

int32 HallButtonState(grip button) { return AFindObject<VRH_Button>(button)->State(); }

bool HallSpriteHidden(grip sprite) { return AFindObject<Guy>(sprite)->TestFlag(SCRIM_HIDDEN); }

}  // namespace vrhtest
