// The whole program for the battle's fuzz targets: started once at the main
// menu in a copy of the sample data set, with a clock that only moves when
// the program sleeps or the target says so, and battles entered, played and
// left as the menus would. A fatal error of the program stops the run (it is
// a finding) unless the target asked for it to be thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "TYPES.HPP"
#include "scripted_peer.hpp"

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

// A link game on the scenario against a scripted peer on a fresh in-memory
// link (the peer of the last link game and its link are put away first),
// from whatever room the program is in (a battle whose link ended, its
// popup answered by playing on against the computer, included); true when
// the battle runs with the peer's side remote, the opening exchange done.
bool EnterLinkBattle(std::unique_ptr<vrhtest::ScriptedPeer>& peer, int32 scenario);

}  // namespace vrhfuzz
