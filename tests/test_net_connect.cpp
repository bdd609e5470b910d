// The network connect of the main menu's two-player page, as a player meets
// it: a game whose first connect found nobody connects again in the same
// run, to a second game in a process of its own, over loopback UDP.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "COMMMGR.HPP"
#include "MAINMENU.HPP"
#include "NETCHAR.HPP"
#include "VRH.HPP"
#include "driver_linux.hpp"
#include "file_fixture.hpp"
#include "link_player.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

// ---------------------------------------------------------------------------
// A second connect in the same run, to a game in another process

constexpr uint32 kSecond = 1700000000u;

fs::path LogOf(int machine) {
    return LinkPlayers::Dir().parent_path() / ("machine" + std::to_string(machine)) / "connect.log";
}

bool Says(int machine, const std::string& line) {
    const std::string text = ReadWholeFile(LogOf(machine)).value_or("");
    return text.find(line + "\n") != std::string::npos;
}

// Machine 0 presses Network while machine 1 is still at the main menu: its
// wait ends with nobody there, it leaves the box with Cancel and presses
// Network again; machine 1 presses it once machine 0's first connect is
// over. Both then meet in the character exchange.
TEST(NetConnectChild, ConnectsAgainAfterAConnectThatFoundNobody) {
    const int machine = LinkPlayers::Machine();
    if (machine < 0) GTEST_SKIP() << "run by its parent";
    std::ofstream log(LogOf(machine), std::ios::binary);
    LinkPlayer p(log, LinkPlayers::Dir() / "appdata", kSecond, MainLocalSeed(kSecond) + uint32(machine));
    try {
        if (machine == 0) {
            p.PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU && RoomAs<MainMenu>(); }, 30,
                        "the main menu");
            p.Pass(5);
            p.Click(RoomAs<MainMenu>()->Button(MM_PAGE_MAIN, 1));
            p.Pass(2);
            NetDriverSetConnectWaitForTest(1000);
            p.Click(RoomAs<MainMenu>()->Button(MM_PAGE_DOUBLE, 0));
            NetDriverSetConnectWaitForTest(30000);
            MainMenu* m = RoomAs<MainMenu>();
            p.Require(m && m->Page() == MM_PAGE_CONNECT && m->ConnectState() == MM_CONNECT_FAILED,
                      "the first connect found nobody");
            p.Note("first " + std::to_string(m->ConnectState()));
            p.Click(m->CancelButton());
            p.Pass(2);
            p.Require(RoomAs<MainMenu>() && RoomAs<MainMenu>()->Page() == MM_PAGE_DOUBLE, "back on the page");
            p.Click(RoomAs<MainMenu>()->Button(MM_PAGE_DOUBLE, 0));
            auto failed = [] { return RoomAs<MainMenu>() && RoomAs<MainMenu>()->ConnectState() == MM_CONNECT_FAILED; };
            p.PassUntil([&] { return failed() || (VRH_RoomMgr::CurrentRoom() == ROOM_NETCHAR && RoomAs<NetChar>()); },
                        60, "the character exchange");
            p.Require(!failed(), "the second connect made the link");
            p.Require(gCommMgr && gCommMgr->GetError() == COMM_OK, "connected");
            p.Note("node " + std::to_string(gCommMgr->GetNodeId()));
        } else {
            p.PassUntil([] { return Says(0, "first 4"); }, 120, "the other's first connect over");
            p.ToTheExchange();
        }
        p.MeetThePeer();
        p.Note("met");
        // Neither leaves while the other still meets it.
        p.PassUntil([machine] { return Says(1 - machine, "met"); }, 60, "the other met too");
        p.Note("done");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

TEST(NetConnect, AGameWhoseFirstConnectFoundNobodyConnectsAgainToAnotherGame) {
    ScratchDir dir;
    const auto results = LinkPlayers::Run("NetConnectChild.ConnectsAgainAfterAConnectThatFoundNobody", dir.path(), 240);
    LinkReport r[2];
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(testing::Message() << "machine " << m);
        r[m] = LinkReport::Read(dir.path() / ("machine" + std::to_string(m)) / "connect.log");
        EXPECT_EQ(results[size_t(m)].exitCode, 0)
            << "signal " << results[size_t(m)].signal << "\n" << r[m].text << results[size_t(m)].err.substr(0, 4000);
        EXPECT_EQ(r[m].Count("done"), 1u) << r[m].text;
    }
    EXPECT_EQ(r[0].Get("first"), "4") << "the first wait ended: connection failed";
    EXPECT_NE(r[0].Get("node"), "");
    EXPECT_NE(r[0].Get("node"), r[1].Get("node").substr(0, 1));
    // Each has the other's character: the link carries the exchange.
    EXPECT_NE(r[0].Get("me"), "");
    EXPECT_EQ(r[0].Get("peer"), r[1].Get("me"));
    EXPECT_EQ(r[1].Get("peer"), r[0].Get("me"));
}

}  // namespace
