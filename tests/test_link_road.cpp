// A link game as two players play it: two processes of this test program,
// each the whole program (its start-up, its main loop pass by pass, its
// rooms) on the sample data with the dummy drivers and the network driver's
// settings of a loopback game. Each player uses only the mouse and the keys,
// through SDL's queue and the mouse driver, as a person at the machine
// would: the main menu's two-player page and its network button, the
// character exchange's Done, a region of the starting-point room (the same
// on both machines), the battle with orders given through the keys and the
// map on both sides, then the leaving of the link game and the net hall.
// Both write the battle-state hash every 100 turns; the two must agree.
//
// The program's time in each process is the real clock plus every sleep it
// skipped: the pacing waits take no time, while every wait on the peer (the
// link layer's, the turn exchange's, the starting point's lock step) is as
// long as it is on a real line, so a peer that is gone is noticed on time.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CAMPFILE.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "MAINMENU.HPP"
#include "MOUSEINT.HPP"
#include "NETCAMP.HPP"
#include "NETCHAR.HPP"
#include "NETHALL.HPP"
#include "NETSTORY.HPP"
#include "OPTMENU.HPP"
#include "STORY.HPP"
#include "UNIT.HPP"
#include "VICTORY.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"
#include "WINLOSE.HPP"
#include "WORLD.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "file_fixture.hpp"
#include "link_pair.hpp"
#include "link_player.hpp"
#include "file_linux.hpp"
#include "os_linux.hpp"
#include "run_program.hpp"
#include "ui_fixture.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

constexpr const char* kReportVar = "VRH_LINK_ROAD_REPORT";
// What the player of the process does at the end: "leaver" leaves the link
// game through the option panel once the turns are played, "stayer" answers
// the popup that follows; "victim" is killed in the battle, "survivor" plays on.
constexpr const char* kRoleVar = "VRH_LINK_ROAD_ROLE";
// For a person looking at a real window: how long the player lingers at
// the exchange, the starting point and the net hall, and where the window
// stands on the screen.
constexpr const char* kHoldVar = "VRH_LINK_ROAD_HOLD_MS";
constexpr const char* kWindowXVar = "VRH_LINK_ROAD_WINDOW_X";
constexpr int32 kTurns = 5000;
constexpr int32 kKillTurn = 1500;
constexpr int32 kRegion = 4;  // the starting point both players choose

// The mark the victim leaves beside its report as it is killed.
std::string KilledMark() { return (fs::path(std::getenv(kReportVar)).parent_path() / "victim.killed").string(); }

// ---------------------------------------------------------------------------
// The player at one machine

class Player : public LinkPlayer {
public:
    Player(std::ofstream& report, std::string role, uint32_t seed)
        : LinkPlayer(report, (fs::path(std::getenv(kReportVar)).parent_path() / (role + ".appdata")), seed, seed),
          role_(std::move(role)) {}

    // A person looking at the window: the program paced as it is for a
    // player, for the time asked (none in the tests).
    void Linger() {
        const int ms = OsEnvInt(kHoldVar, 0, 0, 600000);
        if (!ms) return;
        LinkGameRealSleeps(true);
        OsResetPacer();
        const double until = LinkSeconds() + ms / 1000.0;
        while (LinkSeconds() < until) Pass();
        LinkGameRealSleeps(false);
    }

    void Play();

private:
    // In a running link battle the turns that end in 00 write the
    // battle-state hash.
    void AfterPass() override {
        World* w = CurrentWorld();
        if (!w || gGlobals.gameMode != GM_LINK || gGlobals.linkDown) return;
        const int32 t = w->TurnCounter();
        if (t != lastTurn_) lastTurnAt_ = LinkGameSeconds();
        lastTurn_ = t;
        if (t > 0 && t <= kTurns && t % 100 == 0 && t != lastHashed_) {
            log_ << "h " << t << " " << std::hex << w->StateHash() << std::dec << "\n";
            lastHashed_ = t;
        }
    }
    void ExchangeCharacters();
    void ChooseTheStartingPoint();
    void Battle();
    void Order(World& w);
    void LeaveTheLinkGame();
    void AnswerThePeersLeaving();
    void OutliveThePeer();
    void ToTheNetHall();
    void QuitFromTheMainMenu();

    std::string role_;
    int32 lastHashed_ = 0;
    int32 lastTurn_ = 0;
    double lastTurnAt_ = 0;  // when the last turn of the running link battle passed
    uint32 draw_ = 0;
    int orders_ = 0, ordersTaken_ = 0;
};

void Player::Play() {
    // The survivor's wait on its killed peer runs out on its own clock, not
    // on the real one.
    if (role_ == "survivor") {
        static std::string mark;
        mark = KilledMark();
        LinkGameWhenThePeerIsGone([] {
            std::error_code ec;
            return fs::exists(mark, ec);
        });
    }
    ToTheExchange();
    ExchangeCharacters();
    ChooseTheStartingPoint();
    Battle();
    if (role_ == "leaver") {
        LeaveTheLinkGame();
        ToTheNetHall();
    } else if (role_ == "stayer") {
        AnswerThePeersLeaving();
        ToTheNetHall();
    } else {
        OutliveThePeer();
    }
    QuitFromTheMainMenu();
}

void Player::ExchangeCharacters() {
    MeetThePeer();
    Linger();
    Click(RoomAs<NetChar>()->MainButton(3));  // Done
    Require(VRH_RoomMgr::CurrentRoom() != ROOM_NETCHAR || RoomAs<NetChar>()->MeDone(), "done");
    PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_NETSTORY && RoomAs<NetStory>(); }, 60,
              "the starting-point room");
}

void Player::ChooseTheStartingPoint() {
    Pass(3);
    const auto [x, y] = StartingPointInRegion(kRegion);
    Require(x >= 0, "a point inside the region");
    MouseTo(x, y);
    Pass(3);
    Linger();
    ClickAt(x, y);
    PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_WORLD && CurrentWorld(); }, 60, "the battle");
    Note("scenario " + std::string(CurrentAppState()->scenarioName));
}

void Player::Battle() {
    // The objectives that open with the battle are closed as a player closes
    // them (the battle goes on behind them in a link game).
    PassUntil([] { return CurrentWorld() && CurrentWorld()->TurnCounter() >= 1; }, 90, "the first turn");
    for (int i = 0; i < 20; ++i) {
        if (FrontPopup<WinLose>())
            Key(SDL_SCANCODE_ESCAPE);
        else
            Pass();
    }
    Require(!FrontPopup<WinLose>(), "the objectives closed");
    const int32 me = CurrentWorld()->PlayerSide();
    draw_ = 977u + uint32(me);
    const int32 phase = me == 2 ? 0 : 29;
    int32 lastOrder = -1;
    for (;;) {
        World* w = CurrentWorld();
        Require(w != nullptr, "the battle goes on");
        if (gGlobals.linkDown && role_ == "survivor") {
            Note("link down at " + std::to_string(w->TurnCounter()));
            return;
        }
        Require(!gGlobals.linkDown, "the link holds in the battle");
        const int32 t = w->TurnCounter();
        if (t >= kTurns) break;
        if (role_ == "victim" && t >= kKillTurn) {
            Note("killed at " + std::to_string(t));
            std::ofstream(KilledMark()).put('1');
            raise(SIGKILL);
        }
        if ((t + phase) % 60 == 0 && t != lastOrder) {
            lastOrder = t;
            Order(*w);
        } else {
            Pass();
        }
    }
    Note("orders " + std::to_string(orders_) + " taken " + std::to_string(ordersTaken_));
}

// Tab takes the next unit of the side into the view's middle; M and a
// click on a cell near it sends it there, or G keeps it on guard.
void Player::Order(World& w) {
    Key(SDL_SCANCODE_TAB);
    World* now = CurrentWorld();
    if (!now) return;
    Unit* u = now->View().SelectedUnit();
    if (!u || u->side != now->PlayerSide()) return;
    const int32 serial = u->serialNum;
    auto next = [&](uint32 n) {
        draw_ = draw_ * 1103515245u + 12345u;
        return int32((draw_ >> 16) % n);
    };
    ++orders_;
    if (next(5) == 0) {
        Key(SDL_SCANCODE_G);
        ++ordersTaken_;
        return;
    }
    const ViewPort& v = w.View();
    const int32 x = std::clamp(u->TileX() + next(9) - 4, v.OriginX() + 2, v.OriginX() + 11);
    const int32 y = std::clamp(u->TileY() + next(7) - 3, v.OriginY() + 2, v.OriginY() + 7);
    Key(SDL_SCANCODE_M);
    ClickAt((x - v.OriginX() - 1) * TILE_W + TILE_W / 2, (y - v.OriginY() - 1) * TILE_H + TILE_H / 2);
    Pass(2);
    if (World* after = CurrentWorld())
        if (Unit* moved = after->View().SelectedUnit(); moved && moved->serialNum == serial &&
                                                        moved->primaryAction == UA_MOVE_TO)
            ++ordersTaken_;
}

// The option panel's leave button and its question's Done: the peer wins.
void Player::LeaveTheLinkGame() {
    Key(SDL_SCANCODE_ESCAPE);
    OptionMenu* panel = FrontPopup<OptionMenu>();
    Require(panel != nullptr, "the option panel");
    grip leave = 0;
    for (int i = 0; panel->Button(i); ++i)
        if (panel->Code(i) == OPT_LEAVE_LINK) leave = panel->Button(i);
    Click(leave);
    SubOptionMenu* question = FrontPopup<SubOptionMenu>();
    Require(question != nullptr, "the leave question");
    Click(question->DoneButton());
    PassUntil([] { return FrontPopup<VictoryDefeat>() != nullptr; }, 30, "the battle's end");
    Note(std::string("outcome ") + (FrontPopup<VictoryDefeat>()->Won() ? "won" : "lost"));
    Key(SDL_SCANCODE_ESCAPE);
}

// The peer left: the popup that says so, and Quit Game, which ends the
// battle with this side the winner.
void Player::AnswerThePeersLeaving() {
    PassUntil([] { return FrontPopup<VRH_WorldEnderPopup>() != nullptr; }, 60, "the world-ender popup");
    const VRH_WorldEnderPopup* p = FrontPopup<VRH_WorldEnderPopup>();
    Note("ender " + std::to_string(p->TextGroup()) + " " + std::to_string(p->TextEntry()));
    Key(SDL_SCANCODE_Q);
    PassUntil([] { return FrontPopup<VRH_WorldEnderPopup>() == nullptr; }, 10, "the popup answered");
    PassUntil([] { return FrontPopup<VictoryDefeat>() != nullptr; }, 30, "the battle's end");
    Note(std::string("outcome ") + (FrontPopup<VictoryDefeat>()->Won() ? "won" : "lost"));
    Key(SDL_SCANCODE_ESCAPE);
}

// The peer was killed: the turn exchange gives up on it, the popup says the
// link is down, Play Computer gives its side to the computer, and the
// battle goes on; then the player leaves for the main menu.
void Player::OutliveThePeer() {
    const double lost = lastTurnAt_;
    PassUntil([] { return FrontPopup<VRH_WorldEnderPopup>() != nullptr; }, 60, "the world-ender popup");
    const VRH_WorldEnderPopup* p = FrontPopup<VRH_WorldEnderPopup>();
    std::ostringstream took;
    took.precision(1);
    took << std::fixed << LinkGameSeconds() - lost;
    Note("ender " + std::to_string(p->TextGroup()) + " " + std::to_string(p->TextEntry()) + " after " + took.str());
    Key(SDL_SCANCODE_P);
    PassUntil([] { return FrontPopup<VRH_WorldEnderPopup>() == nullptr; }, 10, "the popup answered");
    World* w = CurrentWorld();
    Require(w != nullptr, "the battle after the popup");
    const int32 other = w->OtherSide();
    Note("computer side " + std::to_string(CurrentAppState()->sideControllers[other]) + " message " +
         (w->MessageText() ? w->MessageText() : ""));
    const int32 from = w->TurnCounter();
    PassUntil([&] { return CurrentWorld() && CurrentWorld()->TurnCounter() >= from + 300; }, 60,
              "the battle after the peer");
    Note("played on " + std::to_string(CurrentWorld()->TurnCounter() - from));
    Key(SDL_SCANCODE_ESCAPE);
    OptionMenu* panel = FrontPopup<OptionMenu>();
    Require(panel != nullptr, "the option panel");
    grip leave = 0;
    for (int i = 0; panel->Button(i); ++i)
        if (panel->Code(i) == OPT_LEAVE_LINK || panel->Code(i) == OPT_LEAVE) leave = panel->Button(i);
    Click(leave);
    SubOptionMenu* question = FrontPopup<SubOptionMenu>();
    Require(question != nullptr, "the leave question");
    Click(question->DoneButton());
    PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }, 30, "the main menu");
}

// The assessment (a key hurries it, the next leaves it), then the net hall
// with this game merged into netcamp.dat; a copy of the file goes beside
// the report. Esc leaves the hall.
void Player::ToTheNetHall() {
    PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_ASSESS; }, 30, "the assessment");
    const double until = LinkSeconds() + 60;
    while (VRH_RoomMgr::CurrentRoom() != ROOM_NETHALL) {
        Require(LinkSeconds() < until, "the net hall");
        Key(SDL_SCANCODE_SPACE);
        Pass(5);
    }
    PassUntil([] { return RoomAs<NetHall>() != nullptr; }, 30, "the net hall's room");
    Pass(10);
    const NetHall* hall = RoomAs<NetHall>();
    const NetCampRecord* shown = hall->Record(hall->Shown());
    Note("hall shown " + std::string(shown ? shown->name : "(none)") + " current " +
         std::to_string(hall->Current()));
    std::error_code ec;
    fs::copy_file(NETCAMP_FILE, std::string(std::getenv(kReportVar)) + ".netcamp", fs::copy_options::overwrite_existing,
                  ec);
    Require(!ec, "netcamp.dat copied");
    Linger();
    Key(SDL_SCANCODE_ESCAPE);
    PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU; }, 30, "the main menu after the hall");
}

void Player::QuitFromTheMainMenu() {
    // Esc on a page shows the main page; on the main page it ends the program.
    for (int i = 0; i < 200; ++i) {
        if (i % 10 == 0) PushKey(SDL_SCANCODE_ESCAPE, true);
        if (i % 10 == 1) PushKey(SDL_SCANCODE_ESCAPE, false);
        if (!MainPass()) {
            Note("quit");
            return;
        }
    }
    Require(false, "the program ended");
}

TEST(LinkRoadChild, PlaysOneSide) {
    const char* report = std::getenv(kReportVar);
    const char* roleText = std::getenv(kRoleVar);
    if (!report || !roleText) GTEST_SKIP() << "run by its parent";
    std::ofstream log(report, std::ios::binary);
    const double start = LinkSeconds();
    {
        // Each machine its own local generator, as two machines started at
        // different moments have.
        Player player(log, roleText, uint32(OsEnvInt("VRH_NET_PORT", 1, 1, 65535)) * 7919u);
        if (const int x = OsEnvInt(kWindowXVar, -1, -1, 4000); x >= 0 && VideoGetState().window)
            SDL_SetWindowPosition(VideoGetState().window, x, 0);
        try {
            player.Play();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        std::ostringstream took;
        took << "seconds " << int(LinkSeconds() - start);
        player.Note(took.str());
    }
}

// ---------------------------------------------------------------------------
// The parent: the two players and what they wrote.

std::vector<ProgramResult> RunPair(const fs::path& dir, const char* roleA, const char* roleB) {
    const uint16_t portA = FreeLoopbackUdpPort(), portB = FreeLoopbackUdpPort();
    EXPECT_NE(portA, 0);
    EXPECT_NE(portB, 0);
    EXPECT_NE(portA, portB);
    auto run = [&](uint16_t own, uint16_t peer, const char* role) {
        ProgramRun r = LoopbackGame("LinkRoadChild.PlaysOneSide", kReportVar, (dir / role).string(), own, peer);
        r.env[kRoleVar] = role;
        r.env["VRH_SCREENSHOT"] = kUnset;
        r.env[kHoldVar] = kUnset;
        r.env[kWindowXVar] = kUnset;
        return r;
    };
    return RunProgramsTogether({run(portA, portB, roleA), run(portB, portA, roleB)});
}

// The record of a character in a copy of netcamp.dat.
struct HallRecord {
    bool found = false;
    int32 count = 0, current = -1;
    NetCampRecord record{};
};
HallRecord ReadHall(const fs::path& file, const std::string& name) {
    HallRecord out;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HallFileImage image;
    if (!ParseHallFile(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), NETCAMP_RECORD_BYTES,
                       NETCAMP_FILE, image))
        return out;
    const NetCampContents c = ParseNetCamp(image);
    out.count = int32(c.records.size());
    out.current = c.current;
    for (const NetCampRecord& r : c.records)
        if (name == r.name) {
            out.found = true;
            out.record = r;
        }
    return out;
}

TEST(LinkRoad, FromTheMainMenuThroughTheRoomsToALockStepBattleAndTheNetHall) {
    ScratchDir dir;
    const auto start = std::chrono::steady_clock::now();
    const auto results = RunPair(dir.path(), "leaver", "stayer");
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    const LinkReport leaver = LinkReport::Read(dir.path() / "leaver");
    const LinkReport stayer = LinkReport::Read(dir.path() / "stayer");
    for (size_t i = 0; i < results.size(); ++i) {
        const ProgramResult& r = results[i];
        const LinkReport& rep = i == 0 ? leaver : stayer;
        EXPECT_EQ(r.exitCode, 0) << "signal " << r.signal << "\n" << rep.text << r.err.substr(0, 6000);
        EXPECT_EQ(r.err.find("RNG sync test failure"), std::string::npos) << "a check value differed";
        EXPECT_EQ(r.err.find("the link game ends"), std::string::npos) << r.err.substr(0, 6000);
    }
    std::cout << "the two games took " << seconds << " s (" << leaver.Get("seconds") << " s and "
              << stayer.Get("seconds") << " s in the children)\n";

    // Two nodes, two sides, each with the other's character.
    EXPECT_NE(leaver.Get("node"), stayer.Get("node"));
    EXPECT_NE(leaver.Get("me"), "");
    EXPECT_EQ(leaver.Get("peer"), stayer.Get("me"));
    EXPECT_EQ(stayer.Get("peer"), leaver.Get("me"));
    EXPECT_EQ(leaver.Get("scenario"), std::to_string(NetStoryScenario(kRegion)));
    EXPECT_EQ(stayer.Get("scenario"), leaver.Get("scenario"));

    // One battle on two machines: the same turn and hash every 100 turns.
    ASSERT_EQ(leaver.hashes.size(), size_t(kTurns / 100)) << leaver.text;
    ASSERT_EQ(stayer.hashes.size(), size_t(kTurns / 100)) << stayer.text;
    for (const auto& [turn, hash] : leaver.hashes) {
        ASSERT_EQ(turn % 100, 0) << leaver.text;
        ASSERT_EQ(hash, stayer.hashes.count(turn) ? stayer.hashes.at(turn) : "")
            << "the two games parted by turn " << turn;
    }
    // Both players gave orders, and the battle took most of them.
    for (const LinkReport* r : {&leaver, &stayer}) {
        std::istringstream o(r->Get("orders"));
        int orders = 0, taken = 0;
        std::string word;
        o >> orders >> word >> taken;
        EXPECT_GE(orders, 60) << r->text;
        EXPECT_GE(taken, orders / 2) << r->text;
    }

    // The leaver lost; the one left was asked, quit, and won.
    EXPECT_EQ(leaver.Get("outcome"), "lost");
    EXPECT_EQ(stayer.Get("ender"), "9110 4");
    EXPECT_EQ(stayer.Get("outcome"), "won");

    // Each net hall showed its own character, merged with this game.
    for (const auto& [me, other, won] : {std::tuple{&leaver, &stayer, false}, std::tuple{&stayer, &leaver, true}}) {
        SCOPED_TRACE(me->Get("me"));
        EXPECT_EQ(me->Get("hall"), "shown " + me->Get("me") + " current 0");
        const HallRecord h = ReadHall(dir.path() / ((me == &leaver ? "leaver" : "stayer") + std::string(".netcamp")),
                                      me->Get("me"));
        ASSERT_TRUE(h.found);
        EXPECT_EQ(h.count, 1);
        EXPECT_EQ(h.current, 0);
        EXPECT_EQ(h.record.games, 1);
        EXPECT_EQ(h.record.won, won ? 1 : 0);
        EXPECT_EQ(h.record.lost, won ? 0 : 1);
        const int32 listed = won ? h.record.beatenCount : h.record.lostToCount;
        const NetOpponentEntry& entry = won ? h.record.beaten[0] : h.record.lostTo[0];
        ASSERT_EQ(listed, 1);
        EXPECT_EQ(std::string(entry.name), other->Get("me"));
        EXPECT_EQ(entry.games, 1);
    }
    EXPECT_TRUE(leaver.Count("quit") && stayer.Count("quit"));
}

TEST(LinkRoad, APeerKilledInTheBattleLeavesTheOtherToPlayTheComputer) {
    ScratchDir dir;
    const auto results = RunPair(dir.path(), "victim", "survivor");
    const LinkReport victim = LinkReport::Read(dir.path() / "victim");
    const LinkReport survivor = LinkReport::Read(dir.path() / "survivor");
    EXPECT_EQ(results[0].signal, SIGKILL) << victim.text << results[0].err.substr(0, 4000);
    EXPECT_EQ(victim.Get("killed"), "at " + std::to_string(kKillTurn)) << victim.text;
    EXPECT_EQ(results[1].exitCode, 0) << "signal " << results[1].signal << "\n"
                                      << survivor.text << results[1].err.substr(0, 6000);

    // Up to the kill, one battle.
    ASSERT_GE(survivor.hashes.size(), size_t(kKillTurn / 100)) << survivor.text;
    ASSERT_GE(victim.hashes.size(), size_t(kKillTurn / 100)) << victim.text;
    for (int32 turn = 100; turn <= kKillTurn; turn += 100) {
        ASSERT_TRUE(victim.hashes.count(turn) && survivor.hashes.count(turn)) << "turn " << turn;
        ASSERT_EQ(victim.hashes.at(turn), survivor.hashes.at(turn)) << "turn " << turn;
    }

    // The link is down: the popup says so within the turn exchange's wait
    // of 10 seconds and a little more, and Play Computer hands the peer's
    // side to the computer, which the battle goes on with.
    std::istringstream e(survivor.Get("ender"));
    int group = 0, entry = 0;
    std::string after;
    double took = -1;
    e >> group >> entry >> after >> took;
    EXPECT_EQ(group, SQUIB_LINK) << survivor.text;
    EXPECT_EQ(entry, 3) << "the link is down";
    EXPECT_GE(took, 5.0) << "the survivor waited for the peer's turn";
    EXPECT_LT(took, 20.0) << "and gave up on it in bounded time";
    EXPECT_EQ(survivor.Get("computer").rfind("side " + std::to_string(SIDE_COMPUTER) + " message ", 0), 0u)
        << survivor.text;
    EXPECT_NE(survivor.Get("computer").find("computer"), std::string::npos) << "the message line tells: "
                                                                             << survivor.text;
    EXPECT_EQ(survivor.Get("played"), "on 300");
    EXPECT_TRUE(survivor.Count("quit")) << survivor.text;
}

}  // namespace
