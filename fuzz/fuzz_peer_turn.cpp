// The peer of a link game as it acts (its messages are outside input): a
// running link battle receives the peer's chat, save number, pause, resume,
// goodbye and unknown messages ahead of its turn, then the turn with its
// mana and actions, and plays on through ProcessActions and the units'
// cycles. Whatever the peer sends, the program goes on: an action its
// player could not have given is dropped, a link that ends gives the side to
// the computer or the world-ender popup, and the battle is started anew.
//
// Input: records until the input ends, each u8 kind and its bytes:
//   0 an action of the answer: u8 unit (an index into the peer side's
//     units, whose serial it names), u8 code, u8 x, u8 y, i32 value
//   1 an action of the answer, raw: i32 serial, code, x, y, value
//   2 chat: u8 length, the bytes
//   3 save number: i32
//   4 pause, 5 resume, 6 goodbye (their usual bytes)
//   7 any message: u8 type, u8 length, the bytes
//   8 the answer's mana: i32
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "LIST.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_game.hpp"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

namespace {

constexpr int32 kScenario = 9110;
FuzzPeer* gPeer = nullptr;

void Put32(std::vector<uint8>& out, int32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8(uint32(v) >> (8 * i)));
}

// Whether a link battle runs. The in-memory peer answers the raw device's
// packets and does not yet acknowledge them as the reliable packet layer
// expects, so the battle may part from it at the start: such an input is
// passed over (said once) until the peer speaks the layer.
bool Ready() {
    StartProgram("peer_turn");
    if (InBattle() && !gGlobals.linkDown && CurrentWorld()->HasRemoteSide() && !CurrentWorld()->Paused()) return true;
    LeaveBattle();
    if (EnterLinkBattle(gPeer, kScenario)) return true;
    static bool said = false;
    if (!said) std::fprintf(stderr, "fuzz_peer_turn: the link battle does not start; inputs are passed over\n");
    said = true;
    return false;
}

std::vector<int32> PeerSerials() {
    std::vector<int32> out;
    World* w = CurrentWorld();
    List& l = w->Units().SideList(w->OtherSide());
    for (ListNode* n = l.FirstNode(); n; n = l.NextNode())
        if (Unit* u = AFindObject<Unit>(grip(n->value))) out.push_back(u->serialNum);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    if (!Ready()) return 0;
    const std::vector<int32> serials = PeerSerials();
    Input in(data, size);
    int32 actions = 0;
    while (in.left() > 0) {
        const uint8 kind = in.u8() % 9;
        std::vector<uint8> bytes;
        switch (kind) {
            case 0: {
                const uint8 unit = in.u8();
                const int32 serial = serials.empty() ? 0 : serials[unit % serials.size()];
                Put32(bytes, serial);
                Put32(bytes, in.u8());
                Put32(bytes, in.u8() % 34);
                Put32(bytes, in.u8() % 42);
                Put32(bytes, int32(in.u32()));
                break;
            }
            case 1:
                bytes = in.bytes(20);
                bytes.resize(20);
                break;
            case 2: gPeer->before.push_back({VMSG_CHAT, in.bytes(in.u8())}); break;
            case 3:
                Put32(bytes, 0);
                Put32(bytes, int32(in.u32()));
                gPeer->before.push_back({VMSG_SAVENUM, bytes});
                bytes.clear();
                break;
            case 4:
            case 5: {
                const char text[8] = "1234567";
                gPeer->before.push_back({kind == 4 ? VMSG_PAUSE : VMSG_RESUME,
                                         std::vector<uint8>(text, text + sizeof text)});
                break;
            }
            case 6: gPeer->before.push_back({VMSG_GOODBYE, std::vector<uint8>(36, 0)}); break;
            case 7: {
                const int32 type = in.u8();
                gPeer->before.push_back({type, in.bytes(in.u8())});
                break;
            }
            default: gPeer->mana = int32(in.u32()); break;
        }
        if (!bytes.empty() && actions < POOL_ACTIONS) {
            gPeer->actions.insert(gPeer->actions.end(), bytes.begin(), bytes.end());
            ++actions;
        }
    }
    gPeer->actionCount = actions;
    // This pass takes the peer's messages and turn; the next ones apply the
    // actions and let the units act on them.
    Play(4);
    gPeer->mana = FuzzPeer::kHeldMana;
    if (InBattle()) {
        World* w = CurrentWorld();
        for (int32 side = 0; side < SIDES; ++side)
            Check(w->Units().SideCount(side) <= 100 || side == 1, "a side holds more than 100 units");
        Check(w->Mana(w->OtherSide()) >= 0 && w->Mana(w->OtherSide()) <= 999, "the peer's mana out of range");
    }
    return 0;
}
