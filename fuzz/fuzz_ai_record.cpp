// Fuzzes the restore check of the computer opponent's state (saved games are
// outside input). A real saved game of a running scene, with the
// opponent's object among its grips, has bytes of that object's record
// changed: the save service either refuses the file, leaving the running
// game exactly as it was, or restores it with every count, cell and
// interval of the record in its range, and the opponent then picks a hot
// spot from what it holds.
//
// Input: pairs of u16 offset (into the opponent's record) and u8 value;
// with the top bit of the offset set, a u32 value is written there instead.
#include <cstdint>
#include <cstring>
#include <vector>

#include "AI.HPP"
#include "OBJECT.HPP"
#include "SAVEMGR.HPP"
#include "VRHANI.HPP"
#include "fuzz_support.hpp"
#include "saved_game.hpp"

using namespace vrhfuzz;

namespace {

AI* TheOpponent(grip* at) {
    for (const SavedGame::Object& o : TheSavedGame().objects)
        if (AI* ai = dynamic_cast<AI*>(ObjectMgr::Live(o.g))) {
            if (at) *at = o.g;
            return ai;
        }
    return nullptr;
}

bool InRange(const AI& ai) {
    if (ai.goalCount < 0 || ai.goalCount > AI_GOALS_MAX) return false;
    if (ai.availableCount < 0 || ai.availableCount > AI_AVAILABLE_MAX) return false;
    if (ai.hotSpotCount < 0 || ai.hotSpotCount > AI_HOT_SPOTS_MAX) return false;
    if (ai.cycleInterval < 0 || ai.cycleInterval > AI_CYCLE_INTERVAL_MAX) return false;
    for (int32 i = 0; i < ai.hotSpotCount; ++i)
        if (!OnMap(ai.hotSpots[i].x, ai.hotSpots[i].y)) return false;
    for (int32 i = 0; i < ai.availableCount; ++i)
        if (!OnMap(ai.available[i].x, ai.available[i].y)) return false;
    for (const AISideState& st : ai.sideState)
        if (!(st.portalX == -1 && st.portalY == -1) && !OnMap(st.portalX, st.portalY)) return false;
    return ai.curSide >= 0 && ai.curSide < AI_SIDES && ai.enemy >= 0 && ai.enemy < AI_SIDES;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SavedGame& game = TheSavedGame();
    grip g = 0;
    AI* ai = TheOpponent(&g);
    Check(ai != nullptr, "the scene holds no opponent");
    const SavedGame::Object* saved = nullptr;
    for (const SavedGame::Object& o : game.objects)
        if (o.g == g) saved = &o;
    Check(saved != nullptr, "the opponent's grip is not in the save");
    // Where the record lies in the object's bytes.
    const size_t at = size_t(reinterpret_cast<const char*>(static_cast<const AIRecord*>(ai)) -
                             reinterpret_cast<const char*>(ai));
    Check(at + AI_RECORD_BYTES <= saved->size, "the opponent's record lies outside its grip");

    std::vector<uint8> file = game.file;
    Input in(data, size);
    while (in.left() >= 3) {
        const uint16 word = in.u16();
        const size_t offset = saved->at + at + (word & 0x7FFF) % AI_RECORD_BYTES;
        if (word & 0x8000) {
            const uint32 v = in.u32();
            for (size_t k = 0; k < 4 && offset + k < saved->at + at + AI_RECORD_BYTES; ++k)
                file[offset + k] = uint8(v >> (8 * k));
        } else {
            file[offset] = in.u8();
        }
    }

    const GameImage before = TakeImage();
    const int r = RestoreBytes(file);
    Check(r == SAVE_OK || r == SAVE_ERR_READ || r == SAVE_ERR_LEFTOVER || r == SAVE_ERR_GRIPS,
          "a restore gave an unknown result");
    if (r != SAVE_OK && r != SAVE_ERR_LEFTOVER) {
        CheckUnchanged(before);
        return 0;
    }
    AI* taken = TheOpponent(nullptr);
    Check(taken != nullptr, "a restore that was taken lost the opponent");
    Check(InRange(*taken), "a taken opponent holds a count, cell or interval out of its range");
    if (const AIUnitEntry* h = taken->PickHotSpot(0, 0)) Check(OnMap(h->x, h->y), "a hot spot off the map");
    PlayAndPutBack();
    return 0;
}
