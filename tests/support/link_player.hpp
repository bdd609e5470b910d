// One player of a link game, each in a process of its own: the whole
// program (its start-up, its main loop pass by pass, its rooms) on a data
// directory of its own with the sample data linked in, the dummy drivers
// and the network driver's settings its parent gave (run_program.hpp's
// LoopbackGame, or LinkPlayers below), used through the mouse and the keys
// as a person at the machine would. The program's time is the real clock
// plus every sleep it skipped: the pacing waits take no time, while every
// wait on the peer is as long as it is on a real line.
//
//   // the child: its report, then the program at the main menu
//   std::ofstream log(report);
//   LinkPlayer p(log, appData, seed);
//   p.ToTheExchange();            // two players, Network, the exchange
//   p.Click(...); p.PassUntil([] { ... }, 30, "what is awaited");
//
//   // the parent: the two players at once, each with its directory
//   const auto results = LinkPlayers::Run("Suite.Child", dir, 300);
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VRHROOM.HPP"
#include "run_program.hpp"

namespace vrhtest {

class CwdGuard;
class EnvGuard;
class LinkedDataDir;

// The child's clock in seconds.
double LinkSeconds();

template <class T>
T* RoomAs() {
    return dynamic_cast<T*>(VRH_RoomMgr::GetRoom());
}

class LinkPlayer {
public:
    // The program started at the main menu ("-NOINTRO") as in the second
    // given, with the local generator's seed; the saved games in appData
    // (kept when it exists).
    LinkPlayer(std::ofstream& report, const std::filesystem::path& appData, uint32_t seconds, uint32_t localSeed);
    // The program shut down.
    virtual ~LinkPlayer();
    LinkPlayer(const LinkPlayer&) = delete;
    LinkPlayer& operator=(const LinkPlayer&) = delete;

    // A failed requirement is written to the report and thrown.
    void Require(bool ok, const std::string& what);
    void Note(const std::string& line);

    // One pass of the main loop (then AfterPass).
    void Pass(int n = 1);
    template <class F>
    void PassUntil(F done, double seconds, const std::string& what) {
        const double until = LinkSeconds() + seconds;
        while (!done()) {
            Require(LinkSeconds() < until, what);
            Pass();
        }
    }
    void MouseTo(int32 x, int32 y);
    void ClickAt(int32 x, int32 y, bool right = false);
    void Click(grip control);
    void Key(SDL_Scancode sc);

    // The main menu's two players page and its Network button, then the
    // character exchange once the link is made; the report gets "node N side S"
    // (the side the connect gave).
    void ToTheExchange();
    // The exchange's handshake and the peer's character ("me" and "peer"
    // noted).
    void MeetThePeer();

protected:
    virtual void AfterPass() {}
    std::ofstream& log_;

private:
    std::unique_ptr<LinkedDataDir> data_;
    std::unique_ptr<CwdGuard> cwd_;
    std::unique_ptr<EnvGuard> env_;
};

// The UDP ports of loopback of the two machines: each its own, and the one
// it sends to (the other's own, or a proxy's that stands between them).
struct LinkPorts {
    uint16_t own[2] = {0, 0};
    uint16_t peer[2] = {0, 0};
    // Two free ports, each machine sending to the other's.
    static LinkPorts Direct();
};

// The parent's side: the child test run twice at once as machines 0 and 1,
// each with the variables given and VRH_LINK_MACHINE (0 or 1) and
// VRH_LINK_DIR (dir/machineN, made), on the ports.
struct LinkPlayers {
    static constexpr const char* kMachineVar = "VRH_LINK_MACHINE";
    static constexpr const char* kDirVar = "VRH_LINK_DIR";
    static std::vector<ProgramResult> Run(const std::string& childFilter, const std::filesystem::path& dir,
                                          int timeoutSeconds, const std::map<std::string, std::string>& env = {},
                                          const LinkPorts& ports = LinkPorts::Direct());
    // In the child: its machine (-1 when not run by a parent) and directory.
    static int Machine();
    static std::filesystem::path Dir();
};

// A child's report as the parent reads it: a line "h TURN HASH" is a turn's
// battle-state hash, any other line is its first word and the rest.
struct LinkReport {
    std::map<std::string, std::vector<std::string>> lines;  // by the first word, the rests in order
    std::map<int32_t, std::string> hashes;                  // by turn
    std::string text;
    // The i-th rest of the lines of the word; empty when there is none.
    std::string Get(const std::string& word, size_t i = 0) const;
    size_t Count(const std::string& word) const;
    static LinkReport Read(const std::filesystem::path& file);
};

}  // namespace vrhtest
