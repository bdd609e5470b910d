// The peer of a link game as it acts (its messages are outside input): a
// running link battle against the scripted peer, which speaks the reliable
// packet layer, receives the peer's chat, save number, pause, resume,
// goodbye and unknown messages ahead of its turn, then the turn with its
// mana and actions, and plays on through ProcessActions and the units'
// cycles. Whatever the peer sends, the program goes on: an action its
// player could not have given is dropped, no side but the peer's gets an
// order from it, and a link that ends gives the side to the computer or the
// world-ender popup, after which the battle is started anew on a fresh link.
//
// Before the first input the target checks that it fuzzes something: the
// battle goes on in step with the peer, and an order of the peer's reaches
// its unit.
//
// Input: records until the input ends, each u8 kind and its bytes (a value
// above 8 names kind 0, 1, 2, 4, 5 or 7 by its remainder of 6):
//   0 an action of the answer: u8 unit (an index into the peer side's
//     units, whose serial it names), u8 code, u8 x, u8 y, i32 value (x 255:
//     the tile of the peer's portal)
//   1 an action of the answer, raw: i32 serial, code, x, y, value
//   2 chat: u8 length, the bytes
//   3 save number: i32
//   4 pause, 5 resume, 6 goodbye (their usual bytes)
//   7 any message: u8 type, u8 length, the bytes
//   8 the answer's mana: i32
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "LIST.HPP"
#include "MAPSBASE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_game.hpp"
#include "fuzz_support.hpp"

using namespace vrhfuzz;
using vrhtest::ScriptedPeer;

namespace {

constexpr int32 kScenario = 9111;  // the open field: no unit, no win condition
constexpr int kPasses = 4;
std::unique_ptr<ScriptedPeer> gPeer;

const std::vector<uint8> kPauseBytes = {'1', '2', '3', '4', '5', '6', '7', 0};

int32 Get32(const std::vector<uint8>& b, size_t at) {
    uint32 v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32(at + i < b.size() ? b[at + i] : 0) << (8 * i);
    return int32(v);
}

// A record's kind. A save number, a goodbye and a wrong mana are only ever
// their own value: each costs a save or a fresh battle (a second save number
// ends the link too), so that the inputs' time goes to the messages and
// actions the battle goes on with. Every other value names one of those.
uint8 Kind(uint8 value) {
    static constexpr uint8 kGoingOn[] = {0, 1, 2, 4, 5, 7};
    return value <= 8 ? value : kGoingOn[value % std::size(kGoingOn)];
}

bool LinkUp() {
    World* w = InBattle() ? CurrentWorld() : nullptr;
    return w && !gGlobals.linkDown && w->HasRemoteSide() && CurrentAppState() && !CurrentAppState()->linkEnderShown;
}

// A link battle in step with the peer: the running one, or a fresh one.
void Ready() {
    StartProgram("peer_turn");
    if (LinkUp()) return;
    Check(EnterLinkBattle(gPeer, kScenario), "the link battle against the scripted peer does not start");
}

// Walked without moving the list's own position, which the battle's walks use.
std::vector<int32> PeerSerials() {
    std::vector<int32> out;
    World* w = CurrentWorld();
    List& l = w->Units().SideList(w->OtherSide());
    for (ListNode* n = l.Count() ? l.GetNode(1) : nullptr; n; n = l.NodeAfter(n))
        if (Unit* u = AFindObject<Unit>(grip(n->value))) out.push_back(u->serialNum);
    return out;
}

// Passes of the battle, each checked: while the link is up the turns go on
// one a pass, and no side but the peer's holds an action the pass took in.
void PlayChecked(int passes) {
    for (int i = 0; i < passes && LinkUp(); ++i) {
        World* w = CurrentWorld();
        const int32 turn = w->TurnCounter();
        Play(1);
        if (!LinkUp()) break;
        w = CurrentWorld();
        Check(w->TurnCounter() == turn + 1, "the battle's turns did not go on one a pass");
        const ActionPool& p = w->ProcessingPool();
        for (int32 side = 0; side < SIDES; ++side)
            Check(side == w->OtherSide() || p.count[side] == 0, "the peer's turn gave another side an action");
    }
}

// Before the first input: an order of the peer's for its first unit
// reaches the unit two passes on, with the battle in step all along.
void CheckThatThePeerIsHeard() {
    Ready();
    World* w = CurrentWorld();
    const std::vector<int32> serials = PeerSerials();
    Check(!serials.empty(), "the peer's side has no unit");
    gPeer->sent.clear();
    gPeer->actions = {{serials.front(), UA_MOVE_TO, 3, 4, 0}};
    const int32 turn = w->TurnCounter();
    PlayChecked(3);
    Check(LinkUp(), "the link battle against the scripted peer fell out of step");
    Check(w->TurnCounter() == turn + 3, "the battle did not play three turns");
    const std::vector<ScriptedPeer::Packet> turns = gPeer->SentOf(VMSG_TURN);
    Check(turns.size() == 3 && Get32(turns.back().data, 4) == turn + 3, "the peer did not see the battle's turns");
    int32 kind = 0;
    const Unit* u = static_cast<const Unit*>(w->GetSerials().DerefSerial(serials.front(), &kind));
    Check(kind == SERIAL_UNIT && u && u->primaryAction == UA_MOVE_TO && u->targetX == 3 && u->targetY == 4,
          "an order of the peer's did not reach its unit");
    std::fprintf(stderr, "fuzz_peer_turn: the battle plays in step with the peer and obeys it\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CheckThatThePeerIsHeard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Ready();
    World* w = CurrentWorld();
    ScriptedPeer& peer = *gPeer;
    peer.sent.clear();
    // A pause of the last input is lifted, so that the units act on this one.
    if (w->Paused()) peer.before.push_back(ScriptedPeer::Message(VMSG_RESUME, kPauseBytes));
    const std::vector<int32> serials = PeerSerials();
    const PortalCell portal = w->GetMap().Portal(w->OtherSide());
    Input in(data, size);
    while (in.left() > 0) {
        const uint8 kind = Kind(in.u8());
        switch (kind) {
            case 0: {
                const uint8 unit = in.u8();
                ScriptedPeer::Act a{};
                a.serial = serials.empty() ? 0 : serials[unit % serials.size()];
                a.code = in.u8();
                const uint8 x = in.u8(), y = in.u8();
                a.x = x == 255 ? portal.x : x % 34;
                a.y = x == 255 ? portal.y : y % 42;
                a.value = int32(in.u32());
                if (peer.actions.size() < size_t(POOL_ACTIONS)) peer.actions.push_back(a);
                break;
            }
            case 1: {
                const std::vector<uint8> b = in.bytes(20);
                const ScriptedPeer::Act a{Get32(b, 0), Get32(b, 4), Get32(b, 8), Get32(b, 12), Get32(b, 16)};
                if (peer.actions.size() < size_t(POOL_ACTIONS)) peer.actions.push_back(a);
                break;
            }
            case 2: peer.before.push_back(ScriptedPeer::Message(VMSG_CHAT, in.bytes(in.u8()))); break;
            case 3: {
                std::vector<uint8> b(4, 0);
                const std::vector<uint8> number = in.bytes(4);
                b.insert(b.end(), number.begin(), number.end());
                b.resize(8);
                peer.before.push_back(ScriptedPeer::Message(VMSG_SAVENUM, b));
                break;
            }
            case 4:
            case 5: peer.before.push_back(ScriptedPeer::Message(kind == 4 ? VMSG_PAUSE : VMSG_RESUME, kPauseBytes)); break;
            case 6: peer.before.push_back(ScriptedPeer::Message(VMSG_GOODBYE, std::vector<uint8>(36, 0))); break;
            case 7: {
                const int32 type = in.u8();
                peer.before.push_back(ScriptedPeer::Message(type, in.bytes(in.u8())));
                break;
            }
            default: peer.mana = int32(in.u32()); break;
        }
    }
    // The first pass takes the peer's messages and turn; the next ones apply
    // the actions and let the units act on them.
    PlayChecked(kPasses);
    // What a link that ended left unsent goes with it.
    peer.before.clear();
    peer.actions.clear();
    peer.mana = ScriptedPeer::kHeldMana;
    if (InBattle()) {
        w = CurrentWorld();
        for (int32 side = 0; side < SIDES; ++side)
            Check(w->Units().SideCount(side) <= 100 || side == 1, "a side holds more than 100 units");
        Check(w->Mana(w->OtherSide()) >= 0 && w->Mana(w->OtherSide()) <= 999, "the peer's mana out of range");
    }
    // A link this input ended is replaced now, so that what that costs
    // counts to this input and not to the next.
    Ready();
    return 0;
}
