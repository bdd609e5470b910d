// Two processes of the game, each the real game in a process of this test
// program, started with "-NET" and a scenario number: they connect over
// loopback UDP through the network driver, play the battle in lock step
// with orders on both sides, and log the battle-state hash every 100 ticks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMMGR.HPP"
#include "UNIT.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "link_pair.hpp"
#include "run_program.hpp"

using namespace vrhtest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kReportVar = "VRH_LINK_TEST_REPORT";
constexpr int kTicks = 5000;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One side of the game: its own units are given orders now and then (40
// cosmetic actions in some ticks, a turn of a block transfer), and every
// 100 ticks a line "tick hash" is logged; the last line tells how the link
// ended.
TEST(LinkUdpChild, PlaysItsSideOfTheBattle) {
    const char* report = std::getenv(kReportVar);
    if (!report) GTEST_SKIP() << "run by its parent";
    BattleOptions o;
    o.scenario = kOpenField;
    o.options = {"-NET"};
    BattleFixture b(o);
    ASSERT_EQ(gGlobals.gameMode, GM_LINK);
    ASSERT_NE(gCommMgr, nullptr);
    ASSERT_EQ(gCommMgr->GetError(), COMM_OK) << "connected";
    World& w = b.world();
    const int32 me = w.PlayerSide();
    ASSERT_GE(Battle().SideController(w.OtherSide()), 0) << "the other side is the remote player's";

    std::ofstream log(report, std::ios::binary);
    log << "node " << gCommMgr->GetNodeId() << " side " << me << "\n";
    uint32 seed = 1234u + uint32(me);
    auto next = [&](uint32 n) {
        seed = seed * 1103515245u + 12345u;
        return int32((seed >> 16) % n);
    };
    for (int tick = 1; tick <= kTicks && !gGlobals.linkDown; ++tick) {
        if (tick % 37 == 0)
            for (int32 y = 0; y < 40; ++y)
                for (int32 x = 0; x < 32; ++x)
                    if (Unit* u = w.Units().GetUnitAt(x, y); u && u->side == me)
                        w.AddUnitAction(u->serialNum, UA_MOVE_TO, next(32), next(40), 0);
        if (tick % 250 == (me == 2 ? 40 : 90))
            for (int i = 0; i < 40; ++i) w.AddUnitAction(0, UA_ADD_ANI, i % 32, 8, 358);
        b.Step();
        if (tick % 100 == 0) log << w.TurnCounter() << " " << std::hex << b.Hash() << std::dec << "\n";
    }
    log << "link " << (gGlobals.linkDown ? "down" : "up") << " ender " << int(CurrentAppState()->linkEnderShown)
        << "\n";
    log.close();
    EXPECT_EQ(gGlobals.linkDown, 0);
}

TEST(LinkUdp, TwoGamesOverLoopbackPlayOneBattleInLockStep) {
    ScratchDir dir;
    const uint16_t portA = FreeLoopbackUdpPort(), portB = FreeLoopbackUdpPort();
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);
    ASSERT_NE(portA, portB);
    auto run = [&](uint16_t own, uint16_t peer, const char* name) {
        return LoopbackGame("LinkUdpChild.PlaysItsSideOfTheBattle", kReportVar, (dir.path() / name).string(), own,
                            peer);
    };
    const auto results = RunProgramsTogether({run(portA, portB, "a.log"), run(portB, portA, "b.log")});
    for (const ProgramResult& r : results)
        EXPECT_EQ(r.exitCode, 0) << "signal " << r.signal << "\n" << r.out.substr(0, 4000) << r.err.substr(0, 4000);

    const std::string a = ReadAll(dir.path() / "a.log"), b = ReadAll(dir.path() / "b.log");
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    std::getline(sa, la);
    std::getline(sb, lb);
    EXPECT_NE(la, lb) << "two nodes, two sides: " << la;
    int lines = 0;
    while (std::getline(sa, la) && std::getline(sb, lb) && la.rfind("link", 0) != 0) {
        ASSERT_EQ(la, lb) << "the two games parted (turn and hash) after " << lines * 100 << " ticks";
        ++lines;
    }
    EXPECT_EQ(lines, kTicks / 100) << "a hash every 100 ticks on both sides";
    EXPECT_EQ(la, "link up ender 0");
    EXPECT_EQ(lb, "link up ender 0");
}

}  // namespace
