// The whole program for the battle's fuzz targets: started once at the main
// menu in a copy of the sample data set, with a clock that only moves when
// the program sleeps or the target says so, and battles entered, played and
// left as the menus would. A fatal error of the program stops the run (it is
// a finding) unless the target asked for it to be thrown.
#pragma once

#include <climits>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "COMMMGR.HPP"
#include "TYPES.HPP"

namespace vrhfuzz {

// Starts the program (once) in a data copy under the tag, at the main menu.
void StartProgram(const char* tag);
// Leaves the current room for a battle of the scenario in the game mode, as
// a menu does; one pass. True when the battle runs.
bool EnterBattle(int32 scenario, int32 gameMode);
// Passes of the main loop; stops early when the program would quit.
void Play(int passes);
// To the main menu (one pass).
void LeaveBattle();
bool InBattle();
// The platform clock moved on.
void AdvanceClock(int64_t nanos);

// The bytes of a loaded resource (empty when there is none).
std::vector<uint8> ResourceBytes(uint8 type, int32 number);
// A loose resource file of the data copy with those bytes behind a resource
// header, found before the stuff files; RemoveLooseFiles takes every one away.
void PutLooseResource(uint8 type, int32 number, const std::vector<uint8>& data);
void RemoveLooseFiles();

// The peer of a link game, in memory: it answers every turn of ours with a
// turn of the same number and check value carrying the actions queued for
// it, delivers the messages queued ahead of that answer, and lets the clock
// run while nothing is there so that the waits end.
class FuzzPeer : public TComm {
public:
    struct Packet {
        int32 arg;
        std::vector<uint8> data;
    };
    FuzzPeer() { node_ = 0; }
    int GetRemoteNodes(int*) override { return 1; }
    uint8 Init(int) override { return COMM_OK; }
    uint8 Connect() override { return COMM_OK; }
    uint8 Disconnect() override { return COMM_OK; }
    uint8 Send(CommPacket* p, bool) override;
    uint8 Receive(CommPacket* out) override;
    int PacketAvailable() override;
    uint8 DiscardPacket() override;

    // The answer's own part: its mana and the actions (20 bytes each).
    static constexpr int32 kHeldMana = INT32_MIN;
    int32 mana = kHeldMana;
    std::vector<uint8> actions;
    int32 actionCount = 0;
    // Delivered before the next answer.
    std::vector<Packet> before;
    std::deque<Packet> inbox;
};

// A link game on the scenario with the in-memory peer (made once and kept by
// the link manager); true when the battle runs with the peer's side remote.
bool EnterLinkBattle(FuzzPeer*& peer, int32 scenario);

}  // namespace vrhfuzz
