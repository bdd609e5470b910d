// The network connect of the main menu's two-player page, as a player meets
// it: each new network device starts the driver afresh; while the connect
// waits for the peer the program goes on (the screen is presented, the
// input taken) and the box's cancel button and Esc end the wait at once, on
// a clock the test moves; and a game whose first connect found nobody
// connects again in the same run, to a second game in a process of its
// own, over loopback UDP, and again after that link ended.
#include <gtest/gtest.h>

#include <SDL.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "COMMMGR.HPP"
#include "MAINMENU.HPP"
#include "NETCHAR.HPP"
#include "TNETWORK.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHGUY.HPP"
#include "battle_fixture.hpp"
#include "driver_linux.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "link_pair.hpp"
#include "link_player.hpp"
#include "ui_fixture.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

MainMenu* Menu() { return AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip); }

// The box's Cancel (at 137, 297) and the two-player page's Network button.
constexpr int32 kCancelX = 157, kCancelY = 305;

// How long a connect waits for its peer in these tests.
constexpr uint32 kConnectWaitMs = 1000;

void ClickControl(BattleFixture& b, grip control) {
    const Rectangle r = AObject<VRH_Guy>(control)->Scrim().screenRect;
    ClickScreen(b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

// Text pixels (colour 93) in rows y..y+10 of the box.
int TextIn(int32 cel, int y) {
    const CelPixels p = ReadCel(RES_CEL, cel);
    int n = 0;
    for (int row = y; row <= y + 10 && row < p.height; ++row)
        for (int x = 0; x < p.width; ++x) n += p.At(x, row) == 93;
    return n;
}

// ---------------------------------------------------------------------------
// The devices and the driver they start

// Whether the UDP port is held (by the driver's socket).
bool PortHeld(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    const bool held = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0;
    close(fd);
    return held;
}

TEST(NetworkDevices, EachNewDeviceStartsTheDriverAndOnlyTheOneThatStartedItLastShutsItDown) {
    const uint16_t own = FreeLoopbackUdpPort(), peer = FreeLoopbackUdpPort();
    EnvGuard env;
    env.Set("VRH_NET_PORT", std::to_string(own));
    env.Set("VRH_NET_PEER_HOST", std::string("127.0.0.1"));
    env.Set("VRH_NET_PEER_PORT", std::to_string(peer));
    ASSERT_FALSE(PortHeld(own));
    TNetwork* first = new (NewSystem) TNetwork;
    EXPECT_EQ(first->Init(0), COMM_OK);
    EXPECT_TRUE(PortHeld(own)) << "the driver started";
    delete first;
    EXPECT_FALSE(PortHeld(own)) << "and was shut down with its device";
    TNetwork* second = new (NewSystem) TNetwork;
    EXPECT_EQ(second->Init(0), COMM_OK);
    EXPECT_TRUE(PortHeld(own)) << "a new device starts it again";
    TNetwork* third = new (NewSystem) TNetwork;
    EXPECT_EQ(third->Init(0), COMM_OK);
    EXPECT_TRUE(PortHeld(own));
    delete second;
    EXPECT_TRUE(PortHeld(own)) << "an older device going leaves the newer one's driver";
    delete third;
    EXPECT_FALSE(PortHeld(own));
}

// ---------------------------------------------------------------------------
// The wait on one machine, its peer silent

// The program's sleeps move the fixture's clock, and every sleep the test
// looks at the program: inside the connect's wait, it sleeps once a look.
BattleFixture* gFixture = nullptr;
std::function<void()> gOnSleep;

void WatchedSleep(uint32 ms) {
    gFixture->AdvanceClockTo(gFixture->ClockNanos() + int64_t(ms) * 1000000);
    if (gOnSleep) gOnSleep();
}

int64_t ClockMs() { return gFixture->ClockNanos() / 1000000; }

// The connect box waits for the peer.
bool Waits() { return Menu() && Menu()->Page() == MM_PAGE_CONNECT && Menu()->ConnectState() == MM_CONNECT_OPENED; }

class NetworkWait : public testing::Test {
protected:
    NetworkWait() {
        // This machine's port, and a peer's where nobody listens.
        const uint16_t own = FreeLoopbackUdpPort(), silent = FreeLoopbackUdpPort();
        env.Set("VRH_NET_PORT", std::to_string(own));
        env.Set("VRH_NET_PEER_HOST", std::string("127.0.0.1"));
        env.Set("VRH_NET_PEER_PORT", std::to_string(silent));
        b = std::make_unique<BattleFixture>(MainMenuOptions());
        gFixture = b.get();
        OsSetSleeper(&WatchedSleep);
        NetDriverSetConnectWaitForTest(kConnectWaitMs);
    }
    ~NetworkWait() override {
        gOnSleep = nullptr;
        NetDriverSetConnectWaitForTest(30000);
        b.reset();
        gFixture = nullptr;
    }
    EnvGuard env;
    std::unique_ptr<BattleFixture> b;
};

TEST_F(NetworkWait, TheScreenGoesOnAndCancelOrEscEndTheWaitAtOnce) {
    Menu()->SetMenu(MM_PAGE_DOUBLE);
    b->Step();
    struct Row {
        const char* what;
        int64_t inputAfterMs;  // into the wait; -1: none
        bool cancel;           // the box's button, else Esc
        uint8 pageAfter;       // the page once the wait is over
    };
    const Row rows[] = {
        {"cancel", 500, true, MM_PAGE_DOUBLE},
        {"Esc", 300, false, MM_PAGE_CONNECT},
        {"nobody answers", -1, false, MM_PAGE_CONNECT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(Menu()->Page(), MM_PAGE_DOUBLE);
        int64_t startMs = -1, inputMs = -1, lastLookMs = -1;
        std::set<uint64_t> presents;  // the times of the screen's presents in the wait
        bool cancelShown = false;
        gOnSleep = [&] {
            const int64_t now = ClockMs();
            if (!Waits()) return;
            if (startMs < 0) startMs = now;
            lastLookMs = now;
            cancelShown = Menu()->CancelShown() && Menu()->CancelButton() != 0;
            if (inputMs < 0) presents.insert(VideoGetState().lastPresentMs);
            if (row.inputAfterMs >= 0 && inputMs < 0 && now >= startMs + row.inputAfterMs) {
                PersonShot(row.cancel ? "network-wait" : "network-wait-esc");
                if (row.cancel)
                    QueueClick(kCancelX, kCancelY);
                else
                    QueueKeyPress(SDL_SCANCODE_ESCAPE);
                inputMs = now;
            }
        };
        ClickControl(*b, Menu()->Button(MM_PAGE_DOUBLE, 0));  // Network
        gOnSleep = nullptr;
        // The click's passes are over (a few of 50 ms once the wait ended).
        const int64_t endMs = ClockMs();
        MainMenu* m = Menu();
        ASSERT_GE(startMs, 0) << "the program went on while the peer was awaited";
        EXPECT_TRUE(cancelShown);
        // The screen was presented all the while (an unchanged screen every
        // 12 ms of the clock).
        const int64_t watched = (inputMs >= 0 ? inputMs : lastLookMs) - startMs;
        ASSERT_FALSE(presents.empty());
        EXPECT_GE(int64_t(presents.size()), watched / 12 / 2) << "over " << watched << " ms";
        EXPECT_GE(int64_t(*presents.rbegin()), (inputMs >= 0 ? inputMs : lastLookMs) - 30);
        if (row.inputAfterMs >= 0) {
            ASSERT_GE(inputMs, 0);
            EXPECT_LE(lastLookMs - inputMs, 5) << "the wait ended at its next look";
            EXPECT_LE(endMs - inputMs, 400) << "and the program went on at once";
        } else {
            EXPECT_GE(lastLookMs - startMs, int64_t(kConnectWaitMs) - 100) << "the wait lasted its time";
            EXPECT_LE(lastLookMs - startMs, int64_t(kConnectWaitMs) + 100);
            EXPECT_LE(endMs - lastLookMs, 400);
        }
        for (int i = 0; i < 3 && m->Page() == MM_PAGE_CONNECT && row.pageAfter != MM_PAGE_CONNECT; ++i) b->Step();
        EXPECT_EQ(m->Page(), row.pageAfter);
        EXPECT_EQ(m->Cancelled(), row.cancel);
        if (row.pageAfter == MM_PAGE_CONNECT) {
            // The failure stays written until the box is left with Cancel.
            EXPECT_EQ(m->ConnectState(), MM_CONNECT_FAILED);
            ASSERT_NE(m->BoxCel(), 0);
            EXPECT_GT(TextIn(m->BoxCel(), 84), 20) << "the connection failed";
            ClickControl(*b, m->CancelButton());
            b->Step();
        } else {
            EXPECT_EQ(m->BoxCel(), 0);
            EXPECT_EQ(m->ConnectState(), MM_CONNECT_NONE);
        }
        EXPECT_EQ(m->Page(), MM_PAGE_DOUBLE);
    }
}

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

// The main menu's two-player page, from the menu's first page if it shows
// that.
void ToTheTwoPlayerPage(LinkPlayer& p) {
    p.PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU && RoomAs<MainMenu>(); }, 30, "the main menu");
    p.Pass(5);
    if (RoomAs<MainMenu>()->Page() == MM_PAGE_MAIN) {
        p.Click(RoomAs<MainMenu>()->Button(MM_PAGE_MAIN, 1));
        p.Pass(2);
    }
}

// The two-player page's Network pressed; the character exchange once the
// link is made ("node N" noted).
void PressNetwork(LinkPlayer& p) {
    p.Require(RoomAs<MainMenu>() && RoomAs<MainMenu>()->Page() == MM_PAGE_DOUBLE, "the two-player page");
    p.Click(RoomAs<MainMenu>()->Button(MM_PAGE_DOUBLE, 0));
    auto failed = [] { return RoomAs<MainMenu>() && RoomAs<MainMenu>()->ConnectState() == MM_CONNECT_FAILED; };
    p.PassUntil([&] { return failed() || (VRH_RoomMgr::CurrentRoom() == ROOM_NETCHAR && RoomAs<NetChar>()); }, 60,
                "the character exchange");
    p.Require(!failed(), "the connect made the link");
    p.Require(gCommMgr && gCommMgr->GetError() == COMM_OK, "connected");
    p.Note("node " + std::to_string(gCommMgr->GetNodeId()));
}

// The exchange's handshake and the peer's character, shown; noted as
// "<word> <own name> / <peer's name>". Then each waits for the other's note,
// so that neither goes on while the other still meets it.
void Meet(LinkPlayer& p, int machine, const std::string& word) {
    p.PassUntil([] { return RoomAs<NetChar>() && RoomAs<NetChar>()->InitDone() && RoomAs<NetChar>()->PeerShown(); },
                30, "the peer's character");
    p.Note(word + " " + gGlobals.playerChar.name + " / " + gGlobals.opponentChar.name);
    auto otherMet = [&] {
        return ReadWholeFile(LogOf(1 - machine)).value_or("").find("\n" + word + " ") != std::string::npos;
    };
    p.PassUntil(otherMet, 60, "the other met too");
}

// Machine 0 presses Network while machine 1 is still at the main menu: its
// wait ends with nobody there, it leaves the box with Cancel and presses
// Network again; machine 1 presses it once machine 0's first connect is
// over, and the two meet in the character exchange. Machine 0 leaves it
// (Esc); machine 1 is told the other left and goes back to the main menu;
// both press Network once more and meet again.
TEST(NetConnectChild, ConnectsAgainAfterAConnectThatFoundNobodyAndAfterALink) {
    const int machine = LinkPlayers::Machine();
    if (machine < 0) GTEST_SKIP() << "run by its parent";
    std::ofstream log(LogOf(machine), std::ios::binary);
    LinkPlayer p(log, LinkPlayers::Dir() / "appdata", kSecond, MainLocalSeed(kSecond) + uint32(machine));
    try {
        if (machine == 0) {
            ToTheTwoPlayerPage(p);
            NetDriverSetConnectWaitForTest(1000);
            p.Click(RoomAs<MainMenu>()->Button(MM_PAGE_DOUBLE, 0));
            NetDriverSetConnectWaitForTest(30000);
            MainMenu* m = RoomAs<MainMenu>();
            p.Require(m && m->Page() == MM_PAGE_CONNECT && m->ConnectState() == MM_CONNECT_FAILED,
                      "the first connect found nobody");
            p.Note("first " + std::to_string(m->ConnectState()));
            p.Click(m->CancelButton());
            p.Pass(2);
            PressNetwork(p);
            Meet(p, machine, "met");
            p.Key(SDL_SCANCODE_ESCAPE);  // leaves the exchange
            ToTheTwoPlayerPage(p);
            PressNetwork(p);
        } else {
            p.PassUntil([] { return Says(0, "first 4"); }, 120, "the other's first connect over");
            ToTheTwoPlayerPage(p);
            PressNetwork(p);
            Meet(p, machine, "met");
            p.PassUntil([] { return FrontPopup<VRH_ErrorPopup>() != nullptr; }, 30, "told that the other left");
            p.Note("told " + std::to_string(FrontPopup<VRH_ErrorPopup>()->TextEntry()));
            p.Click(FrontPopup<VRH_ErrorPopup>()->Button(0));
            ToTheTwoPlayerPage(p);
            PressNetwork(p);
        }
        Meet(p, machine, "again");
        p.Note("done");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

TEST(NetConnect, AGameConnectsAgainAfterAConnectThatFoundNobodyAndAfterALinkThatEnded) {
    ScratchDir dir;
    const auto results =
        LinkPlayers::Run("NetConnectChild.ConnectsAgainAfterAConnectThatFoundNobodyAndAfterALink", dir.path(), 240);
    LinkReport r[2];
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(testing::Message() << "machine " << m);
        r[m] = LinkReport::Read(dir.path() / ("machine" + std::to_string(m)) / "connect.log");
        EXPECT_EQ(results[size_t(m)].exitCode, 0)
            << "signal " << results[size_t(m)].signal << "\n" << r[m].text << results[size_t(m)].err.substr(0, 4000);
        EXPECT_EQ(r[m].Count("done"), 1u) << r[m].text;
        EXPECT_EQ(r[m].Count("node"), 2u) << "two links made";
    }
    EXPECT_EQ(r[0].Get("first"), "4") << "the first wait ended: connection failed";
    EXPECT_EQ(r[1].Get("told"), std::to_string(NETCHAR_PEER_LEFT));
    // Each link made gave the two machines their two nodes, and each had the
    // other's character: the link carried the exchange, both times.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(r[0].Get("node", i).substr(0, 1), r[1].Get("node", i).substr(0, 1));
    }
    for (const char* word : {"met", "again"}) {
        SCOPED_TRACE(word);
        const std::string a = r[0].Get(word), b = r[1].Get(word);
        ASSERT_NE(a.find(" / "), std::string::npos) << r[0].text;
        ASSERT_NE(b.find(" / "), std::string::npos) << r[1].text;
        EXPECT_EQ(a.substr(a.find(" / ") + 3), b.substr(0, b.find(" / "))) << "machine 0 has machine 1's";
        EXPECT_EQ(b.substr(b.find(" / ") + 3), a.substr(0, a.find(" / "))) << "machine 1 has machine 0's";
        EXPECT_NE(a.substr(0, a.find(" / ")), "");
    }
}

}  // namespace
