// A whole battle built from a damaged scenario (scenario maps and terrain
// sets are outside input): a sample battlefield's map resource, with its
// scenario text, and its terrain set are changed and put where the resource
// manager finds them first; the battle is set up from them, as a menu opens
// it, and runs a few ticks. A map or terrain set that its reader refuses is
// fatal at set-up by design, so such inputs are passed over; anything else
// must set up and run: what the data asks beyond a table is refused with a
// logged line, values are clamped or refused where they are read.
//
// Input: u8 battlefield, then records until the input ends:
//   u8 op; op % 4 = 0: a byte, 1: a 32-bit word, written at u24 offset into
//   the map (op & 4 clear) or the terrain set (op & 4 set); 2: scenario text
//   line u8 (mod 130) set to the bytes up to the next NUL (at most 79);
//   3: the text's line count set to u8.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MAPS.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "WORLD.HPP"
#include "battle_game.hpp"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

namespace {

constexpr int32 kBattlefields[] = {9110, 9112, 9114, 9116, 9117, 9118, 9119, 9195, 9235, 9310};
constexpr int kTicks = 8;

struct Originals {
    std::vector<uint8> map[std::size(kBattlefields)];
    std::vector<uint8> terrain[std::size(kBattlefields)];
    Originals() {
        StartProgram("battle_setup");
        for (size_t i = 0; i < std::size(kBattlefields); ++i) {
            map[i] = ResourceBytes(RES_MAP, kBattlefields[i]);
            terrain[i] = ResourceBytes(RES_WORLD, kBattlefields[i] / 20 * 20);
            Check(!map[i].empty() && !terrain[i].empty(), "a sample battlefield is missing");
        }
    }
};

void Poke(std::vector<uint8>& bytes, size_t at, uint32 value, int width) {
    if (bytes.empty()) return;
    at %= bytes.size();
    for (int k = 0; k < width && at + size_t(k) < bytes.size(); ++k) bytes[at + size_t(k)] = uint8(value >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Originals originals;
    if (size < 1 || size > 4096) return 0;
    Input in(data, size);
    const size_t which = in.u8() % std::size(kBattlefields);
    const int32 scenario = kBattlefields[which];
    std::vector<uint8> map = originals.map[which];
    std::vector<uint8> terrain = originals.terrain[which];
    while (in.left() > 0) {
        const uint8 op = in.u8();
        switch (op % 4) {
            case 0:
            case 1: {
                const uint32 at = uint32(in.u16()) | (uint32(in.u8()) << 16);
                const uint32 value = op % 4 == 0 ? in.u8() : in.u32();
                Poke(op & 4 ? terrain : map, at, value, op % 4 == 0 ? 1 : 4);
                break;
            }
            case 2: {
                const size_t line = in.u8() % SCENARIO_LINES_MAX;
                char text[SCENARIO_LINE_BYTES] = {};
                for (size_t k = 0; k + 1 < sizeof text && in.left() > 0; ++k) {
                    const uint8 c = in.u8();
                    if (!c) break;
                    text[k] = char(c);
                }
                const size_t at = SCENARIO_TEXT_OFFSET + line * SCENARIO_LINE_BYTES;
                if (at + sizeof text <= map.size()) std::memcpy(map.data() + at, text, sizeof text);
                break;
            }
            default: Poke(map, SCENARIO_LINE_COUNT_OFFSET, in.u8(), 4); break;
        }
    }
    // What the readers refuse ends the set-up by design.
    MapResourceView mv;
    TerrainView tv;
    if (MapResourceView::Parse(map.data(), map.size(), &mv) != MapCheck::Ok ||
        TerrainView::Parse(terrain.data(), terrain.size(), &tv) != TerrainCheck::Ok)
        return 0;

    // From the battle of the input before (a room switch from battle to
    // battle spares the main menu's set-up between them).
    PutLooseResource(RES_MAP, scenario, map);
    PutLooseResource(RES_WORLD, scenario / 20 * 20, terrain);
    // In the game mode that its number gives it, as the command line opens
    // it (a legend's starting point, say, takes its objectives from its mode).
    if (EnterBattle(scenario, StoryLineOf(std::to_string(scenario).c_str()))) Play(kTicks);
    RemoveLooseFiles();
    // A battle that ended leaves for another room: back to the main menu.
    if (!InBattle()) LeaveBattle();
    return 0;
}
