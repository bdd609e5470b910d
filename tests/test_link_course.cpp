// The two machines of a link game as two processes of this test program,
// joined over loopback UDP by the network device, with the link layer's
// reliable packets on top, as two machines of a link game are: each runs the
// real game through the battle fixture, starts the link battle as the
// starting-point agreement leaves it (the shared seed, the game clock at
// 1001; each its own local generator and its own platform clock), and a
// scripted player on each machine gives its side's orders through the
// battle's pools: summons at the portal in the pass of a mana step (with the
// side's mana at 39, and twice in two passes), transformations at its
// buildings in those passes, attacks on the other side. Both write the
// battle-state hash of every tick; the two must agree at every tick. The
// machines are joined through a proxy, which passes every datagram on or
// loses, doubles, delays and reorders some; a player's turn now and then
// carries 40 cosmetic animations besides (824 bytes, a block transfer).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "COMMMGR.HPP"
#include "EVENTMGR.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "SPENDEXP.HPP"
#include "TNETWORK.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "fresh_restore.hpp"
#include "link_pair.hpp"
#include "run_program.hpp"
#include "udp_proxy.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

constexpr const char* kMachineVar = "VRH_LINK_MACHINE";
constexpr const char* kDirVar = "VRH_LINK_DIR";
// How long (ms) a pass waits on its peer before the clock follows real time.
constexpr const char* kStallVar = "VRH_LINK_STALL_MS";
constexpr int kTicks = 5000;
constexpr int32 kScenario = 9112;  // the first starting point of a link game
constexpr uint32 kSharedSeed = 20240;

// The units of a side, walked without moving the list's own position.
std::vector<Unit*> UnitsOf(World& w, int32 side) {
    std::vector<Unit*> out;
    List& l = w.Units().SideList(side);
    for (ListNode* n = l.Count() ? l.GetNode(1) : nullptr; n; n = l.NodeAfter(n))
        if (Unit* u = AFindObject<Unit>(grip(n->value))) out.push_back(u);
    return out;
}

// The player of this machine: orders for its own side only, through the pool.
class ScriptedPlayer {
public:
    // A turn of 40 cosmetic animations every blockEvery ticks.
    ScriptedPlayer(BattleFixture& b, uint32 blockEvery) : b_(b), blockEvery_(blockEvery) {}

    // Before each pass.
    void Act() {
        World& w = b_.world();
        const int32 side = w.PlayerSide();
        const uint32 tick = b_.Tick() + 1;  // the tick the coming pass runs at
        if (tick == kResearchTick) Research(w, side);
        const bool manaStep = w.Record().nextManaTick <= tick;
        if (manaStep) {
            // Every machine does the same to both sides at the same point,
            // so the battle stays one: the sides come to the step at 39
            // (the step brings them to 40, one summons' worth) or at 79
            // (two summons in two passes).
            ++steps_;
            const int32 mana = steps_ % 2 ? 39 : 79;
            w.Record().mana[2] = w.Record().mana[4] = mana;
            twice_ = mana == 79;
            Summon(w, side);
            Transform(w, side);
            return;
        }
        if (twice_) {
            twice_ = false;
            Summon(w, side);
            Transform(w, side);
            return;
        }
        if (tick % 40 == 0) SendToBuildings(w, side);
        if (tick % 100 == 50) Attack(w, side);
        if (tick % blockEvery_ == (side == 2 ? 40u : 90u))
            for (int32 i = 0; i < 40; ++i) w.AddUnitAction(0, UA_ADD_ANI, i % 32, 8, 358);
    }
    // What the player saw of its side after the pass.
    void Look() {
        World& w = b_.world();
        for (Unit* u : UnitsOf(w, w.PlayerSide())) {
            auto [it, fresh] = types_.emplace(u->serialNum, u->type);
            if (fresh && b_.Tick() > 1010) ++made;
            if (!fresh && it->second == 1 && u->type != 1) ++transformed;
            it->second = u->type;
            if (u->primaryAction == UA_ATTACK) attacking.insert(u->serialNum);
        }
    }

    int summons = 0, transformOrders = 0, made = 0, transformed = 0;
    std::set<int32> attacking;
    static constexpr uint32 kResearchTick = 1500;

private:
    // Both players buy a research in the experience popup in the same pass,
    // side 2 the archer (its row 1), side 4 the ghoul (row 0): the machines
    // give both sides the same experience first, as they do the mana.
    void Research(World& w, int32 side) {
        gGlobals.sideExperience[2] = gGlobals.sideExperience[4] = 2000;
        gGlobals.researched[22] = gGlobals.researched[8] = 0;
        SpendExperience* popup = new SpendExperience;
        popup->Setup(w.Record().palette);
        Message press{};
        press.msgClass = MSG_EVENT;
        press.type = EV_MOUSE_DOWN;
        press.value = 1;
        press.x = 60;
        press.y = 116 + 12 * (side == 2 ? 1 : 0) + 5;
        popup->HandleMsg(press);
    }
    void Summon(World& w, int32 side) {
        const PortalCell p = w.GetMap().Portal(side);
        if (!OnMap(p.x, p.y)) return;
        w.AddUnitAction(0, UA_SUMMON, p.x, p.y, 1);
        ++summons;
    }
    // The first offered type of a building of the side next to the unit.
    static int32 Offer(World& w, const Unit* u) {
        for (int32 dy = -1; dy <= 1; ++dy)
            for (int32 dx = -1; dx <= 1; ++dx)
                if (const MapSpace* s = w.GetMap().GetSpace(u->TileX() + dx, u->TileY() + dy);
                    s && s->owner == u->side && s->function >= 1 && s->function <= 5)
                    for (int32 slot = 0; slot < 4; ++slot)
                        if (const int32 t = s->GetUnitChoice(slot, 0)) return t;
        return 0;
    }
    void Transform(World& w, int32 side) {
        for (Unit* u : UnitsOf(w, side))
            if (u->type == 1 && u->primaryAction != UA_TRANSFORM && !u->uncontrollable && !u->Moving())
                if (const int32 t = Offer(w, u)) {
                    w.AddUnitAction(u->serialNum, UA_TRANSFORM, u->TileX(), u->TileY(), t);
                    ++transformOrders;
                }
    }
    // Idle acolytes away from a building walk to a free cell beside one.
    void SendToBuildings(World& w, int32 side) {
        Map& m = w.GetMap();
        for (Unit* u : UnitsOf(w, side)) {
            if (u->type != 1 || u->primaryAction != UA_GUARD || u->uncontrollable || Offer(w, u)) continue;
            for (int32 i = 0, sent = 0; i < m.SpaceCount() && !sent; ++i) {
                const MapSpace* s = m.SpaceAt(i);
                if (!s || s->owner != side || s->function < 1 || s->function > 5) continue;
                for (uint32 c = 0; c < s->CellCount() && !sent; ++c)
                    for (int32 dy = -1; dy <= 1 && !sent; ++dy)
                        for (int32 dx = -1; dx <= 1 && !sent; ++dx) {
                            const int32 x = s->Cell(c).x + dx, y = s->Cell(c).y + dy;
                            if (!OnMap(x, y) || m.GetSpace(x, y) || w.Units().GetUnitAt(x, y) ||
                                !u->CanEnterTile(x, y, true))
                                continue;
                            w.AddUnitAction(u->serialNum, UA_MOVE_TO, x, y, 0);
                            sent = 1;
                        }
            }
        }
    }
    // Every fighter that stands idle goes for the nearest unit of the other
    // player.
    void Attack(World& w, int32 side) {
        const std::vector<Unit*> foes = UnitsOf(w, w.OtherSide());
        for (Unit* u : UnitsOf(w, side)) {
            if (u->type == 1 || u->primaryAction != UA_GUARD || u->uncontrollable) continue;
            const Unit* best = nullptr;
            for (const Unit* f : foes)
                if (!best || u->DistanceTo(f->TileX(), f->TileY()) < u->DistanceTo(best->TileX(), best->TileY()))
                    best = f;
            if (best) w.AddUnitAction(u->serialNum, UA_ATTACK, best->TileX(), best->TileY(), 0);
        }
    }

    BattleFixture& b_;
    uint32 blockEvery_;
    int steps_ = 0;
    bool twice_ = false;
    std::map<int32, int32> types_;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The machines' clock: one tick a pass, and a pass that waits on the peer
// for long sees real time go by (a lost packet's resend and the end of a
// wait on a silent peer come on time; a clock held still hung the machine).
TEST(LinkCourseClock, APassThatWaitsLongSeesRealTimeAndPassesStayOneTickEach) {
    BattleOptions o;
    o.followStallsAfterNanos = 500'000'000;
    BattleFixture b(o);
    // The pass's last sleep comes after this; whether the wait below stayed
    // short is known only afterwards, on a busy machine.
    const auto stepped = std::chrono::steady_clock::now();
    b.Step();
    const uint32 tick = b.Tick(), before = World::LinkMs();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    const uint32 shortWait = World::LinkMs();
    if (std::chrono::steady_clock::now() - stepped < std::chrono::milliseconds(500)) {
        EXPECT_EQ(shortWait, before) << "a short wait: the clock stands";
    }
    const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < later) {
    }
    EXPECT_GE(World::LinkMs() - before, 250u);
    EXPECT_LT(World::LinkMs() - before, 60000u);
    b.Step(2);
    EXPECT_EQ(b.Tick(), tick + 2);
}

// One machine: the half that its parent runs twice, once for each machine.
TEST(LinkCourseChild, PlaysOneMachine) {
    const char* machineText = std::getenv(kMachineVar);
    const char* dir = std::getenv(kDirVar);
    if (!machineText || !dir) GTEST_SKIP() << "run by its parent";
    const int32 machine = std::atoi(machineText);
    BattleOptions o = MainMenuOptions();
    o.seed = kSharedSeed;
    o.clockLaterNanos = machine * 370'000'000;  // each machine's clock its own
    // One tick a pass, but a wait on the peer that lasts (a lost packet, a
    // peer that has ended) moves the clock, so its resends and its end come.
    o.followStallsAfterNanos = 5'000'000'000;
    // Through a lossy line the resends are awaited on real time at once.
    if (const char* stall = std::getenv(kStallVar)) o.followStallsAfterNanos = int64_t(std::atoi(stall)) * 1000000;
    BattleFixture b(o);
    // The network device, as "-NET" opens it; the driver's greeting decides
    // which machine is node 0.
    ASSERT_EQ(gCommMgr->Open(new (NewSystem) TNetwork, 0), COMM_OK);
    ASSERT_EQ(gCommMgr->Connect(), COMM_OK) << "the two machines found each other";
    // As the starting-point agreement leaves a link battle.
    ASeedRandom(kSharedSeed);
    SeedRandom(1000 + uint32(machine));
    gEventMgr->GameClock().SetTicks(1001);
    b.Enter(kScenario, GM_LINK);
    ASSERT_NE(CurrentWorld(), nullptr);
    ASSERT_EQ(gGlobals.linkDown, 0) << "the opening exchange went through";

    // On a lossy line fewer: a block's packet lost waits the layer's 2 s.
    ScriptedPlayer player(b, std::getenv(kStallVar) ? 1000 : 250);
    std::ostringstream hashes;
    for (int i = 0; i < kTicks && !gGlobals.linkDown; ++i) {
        player.Act();
        b.Step();
        player.Look();
        hashes << b.Tick() << ' ' << std::hex << b.Hash() << std::dec << '\n';
    }
    std::ofstream(fs::path(dir) / ("node" + std::to_string(machine) + ".hashes")) << hashes.str();
    std::ofstream(fs::path(dir) / ("node" + std::to_string(machine) + ".report"))
        << "link down " << int(gGlobals.linkDown) << "\nsummons " << player.summons << "\nmade " << player.made
        << "\ntransform orders " << player.transformOrders << "\ntransformed " << player.transformed
        << "\nattackers " << player.attacking.size() << "\nresearched ghoul " << int(gGlobals.researched[8])
        << "\nresearched archer " << int(gGlobals.researched[22]) << '\n';
}

// 5000 ticks of a link battle on two machines agree on the battle's state at
// every tick: through a proxy that passes every datagram on, and through one that loses 5 % of the
// datagrams each way (now and then a turn or its acknowledgement twice),
// doubles some, holds some back by up to 30 ms and swaps some with the next
// (seeded per datagram: the same fates on a loaded machine). Once the two
// play, neither greets the other again. Costs two processes of a few
// seconds each (plus the hash of every tick); the lossy line some more.
struct Line {
    const char* name;
    ProxyFaults faults;
    bool Lossy() const { return faults.drop > 0; }
};

class LinkCourse : public testing::TestWithParam<Line> {};

TEST_P(LinkCourse, TwoMachinesInStepFor5000Ticks) {
    const Line& line = GetParam();
    ScratchDir dir;
    ProxyFaults other = line.faults;
    other.seed += 1000;
    // The proxy passes every datagram on (a clean line counts them only).
    UdpProxy proxy(line.faults, other);
    ASSERT_TRUE(proxy.Ready());
    uint16_t own[2] = {proxy.Own(0), proxy.Own(1)}, peer[2] = {proxy.PeerFor(0), proxy.PeerFor(1)};
    ASSERT_NE(own[0], 0);
    ASSERT_NE(own[1], 0);
    ASSERT_NE(own[0], own[1]);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ProgramResult results[2];
    std::thread machines[2];
    for (int node = 0; node < 2; ++node)
        machines[node] = std::thread([&, node] {
            std::map<std::string, std::string> env = {{kMachineVar, std::to_string(node)},
                                                      {kDirVar, dir.path().string()},
                                                      {"VRH_NET_PORT", std::to_string(own[node])},
                                                      {"VRH_NET_PEER_HOST", "127.0.0.1"},
                                                      {"VRH_NET_PEER_PORT", std::to_string(peer[node])}};
            if (line.Lossy()) env[kStallVar] = "1";
            results[node] =
                RunProgram(self, {self, "--gtest_filter=LinkCourseChild.PlaysOneMachine"}, env);
        });
    for (std::thread& t : machines) t.join();
    proxy.Stop();
    for (int node = 0; node < 2; ++node)
        ASSERT_EQ(results[node].exitCode, 0) << "node " << node << " (signal " << results[node].signal << ")\n"
                                             << results[node].out << results[node].err;
    const std::string zero = ReadAll(dir.path() / "node0.hashes"), one = ReadAll(dir.path() / "node1.hashes");
    EXPECT_EQ(size_t(std::count(zero.begin(), zero.end(), '\n')), size_t(kTicks));
    EXPECT_TRUE(SameLines(zero, one));
    for (int node = 0; node < 2; ++node) {
        SCOPED_TRACE(testing::Message() << "node " << node);
        std::istringstream report(ReadAll(dir.path() / ("node" + std::to_string(node) + ".report")));
        std::map<std::string, int> seen;
        for (std::string l; std::getline(report, l);) {
            const size_t at = l.find_last_of(' ');
            if (at != std::string::npos) seen[l.substr(0, at)] = std::atoi(l.c_str() + at + 1);
        }
        EXPECT_EQ(seen["link down"], 0) << results[node].err.substr(
            results[node].err.size() > 3000 ? results[node].err.size() - 3000 : 0);
        EXPECT_GT(seen["made"], 2) << "summons made at the portal";
        EXPECT_GT(seen["transform orders"], 0);
        EXPECT_GT(seen["attackers"], 0);
        if (!line.Lossy()) {
            // A pass that waits long on a lossy line lets the game clock
            // skip ticks (alike on both machines, the peer's clock drawing
            // the other's on), so what the players' orders lead to is told
            // of the direct line only.
            EXPECT_GT(seen["transformed"], 0);
            // Both researches bought in the same pass: the ghoul, applied
            // after the archer, replaced it on both machines; each side
            // paid its own.
            EXPECT_EQ(seen["researched ghoul"], 1);
            EXPECT_EQ(seen["researched archer"], 0);
        }
        EXPECT_EQ(results[node].err.find("the link game ends"), std::string::npos) << results[node].err;
        {
            const UdpProxy::Counts c = proxy.Seen(node);
            if (line.Lossy()) {
                EXPECT_GT(c.dropped, 100u) << "the line lost datagrams";
            }
            EXPECT_EQ(c.greetingsInPlay, 0u) << "greetings once the game was under way (" << c.greetings
                                             << " in all)";
            RecordProperty("node " + std::to_string(node) + " datagrams",
                           std::to_string(c.Datagrams()) + " (greetings " + std::to_string(c.greetings) +
                               ", lost " + std::to_string(c.dropped) + ")");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkCourse,
                         testing::Values(Line{"Clean", {}}, Line{"Lossy", {0.05, 0.01, 0.03, 30, 0.02, 59}}),
                         [](const testing::TestParamInfo<Line>& i) { return std::string(i.param.name); });
