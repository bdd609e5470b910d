// A link game saved and restored, as two players play it: two processes of
// this test program, each the whole program (link_player.hpp) over loopback
// UDP. The first run goes from the main menu through the network connect,
// the character exchange and the starting point (where one player chooses,
// withdraws and chooses again while the other has chosen) to the battle,
// where both players give orders through the battle's pools (summons,
// transformations, attacks, and a transformation ordered on a unit on its
// way out) and save the battle twice with F2: once on one machine, once on
// both in the same pass. The second run starts two fresh processes that
// restore the saved battle through the character exchange's Restore and
// play on with the same orders. Both write the battle-state hash of every
// turn; the two machines must agree at every turn from the first, and the
// restored battle must go on as the saved one went on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "COMMMGR.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "NETCHAR.HPP"
#include "NETSTORY.HPP"
#include "SAVEMGR.HPP"
#include "TRANDOM.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "WINLOSE.HPP"
#include "WORLD.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "link_player.hpp"
#include "os_linux.hpp"
#include "udp_proxy.hpp"
#include "ui_fixture.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;

namespace {

constexpr const char* kRunVar = "VRH_LINK_GAME_RUN";  // "play" or "restore"
constexpr int32 kRegion = 0;                          // scenario 9112
constexpr int32 kLoneSave = 300;   // machine 0 alone presses F2 for this turn
constexpr int32 kBothSave = 700;   // both press it for this turn
constexpr int32 kEnd = 1300;
// Both games start as in one second of the clock, as two players who start
// together do.
constexpr uint32 kSameSecond = 1700000000u;

// The units of a side, walked without moving the list's own position.
std::vector<Unit*> UnitsOf(World& w, int32 side) {
    std::vector<Unit*> out;
    List& l = w.Units().SideList(side);
    for (ListNode* n = l.Count() ? l.GetNode(1) : nullptr; n; n = l.NodeAfter(n))
        if (Unit* u = AFindObject<Unit>(grip(n->value))) out.push_back(u);
    return out;
}

// The first type a building of the unit's side next to it offers; 0 none.
int32 Offer(World& w, const Unit* u) {
    for (int32 dy = -1; dy <= 1; ++dy)
        for (int32 dx = -1; dx <= 1; ++dx)
            if (const MapSpace* s = w.GetMap().GetSpace(u->TileX() + dx, u->TileY() + dy);
                s && s->owner == u->side && s->function >= 1 && s->function <= 5)
                for (int32 slot = 0; slot < 4; ++slot)
                    if (const int32 t = s->GetUnitChoice(slot, 0)) return t;
    return 0;
}

// Standing, its own master, and on no errand that takes it.
bool Idle(const Unit* u) {
    return !u->uncontrollable && !u->Moving() && u->primaryAction != UA_TRANSFORM && u->primaryAction != UA_DISBAND &&
           u->primaryAction != UA_ATTACK;
}

// The orders of a player, given before the pass of a turn from what the
// battle holds after the turn before: alike in a restored battle.
class Orders {
public:
    void Before(World& w, int32 turn) {
        const int32 side = w.PlayerSide();
        // Both machines give both sides the mana of summons and
        // transformations at the same point, so the battle stays one.
        if (turn % 120 == 1) w.Record().mana[2] = w.Record().mana[4] = 200;
        if (turn % 25 == 3) Summon(w, side);
        if (turn % 25 == 13) Transform(w, side);
        if (turn % 40 == 0) SendToBuildings(w, side);
        if (turn % 100 == 50) Attack(w, side);
        // An acolyte disbanded, and in the next pass (its disbanding is not
        // applied yet) ordered to transform: the order reaches a unit on its
        // way out. The first acolyte that can be is, from turn 120 of every
        // 200 to turn 180 (the battles differ from run to run).
        if (disbanded_) {
            w.AddUnitAction(disbanded_, UA_TRANSFORM, 0, 0, disbandedOffer_);
            ++ordersToDisbanding;
            disbanded_ = 0;
        } else if (turn % 200 >= 120 && turn % 200 < 180 && disbandedIn_ != turn / 200) {
            if (Disband(w, side)) disbandedIn_ = turn / 200;
        }
    }
    int summons = 0, transformOrders = 0, attackOrders = 0, ordersToDisbanding = 0;

private:
    void Summon(World& w, int32 side) {
        const PortalCell p = w.GetMap().Portal(side);
        if (!OnMap(p.x, p.y) || w.Mana(side) < 40) return;
        w.AddUnitAction(0, UA_SUMMON, p.x, p.y, 1);
        ++summons;
    }
    void Transform(World& w, int32 side) {
        for (Unit* u : UnitsOf(w, side))
            if (u->type == 1 && Idle(u))
                if (const int32 t = Offer(w, u)) {
                    w.AddUnitAction(u->serialNum, UA_TRANSFORM, u->TileX(), u->TileY(), t);
                    ++transformOrders;
                }
    }
    void SendToBuildings(World& w, int32 side) {
        Map& m = w.GetMap();
        for (Unit* u : UnitsOf(w, side)) {
            if (u->type != 1 || !Idle(u) || Offer(w, u)) continue;
            bool sent = false;
            for (int32 i = 0; i < m.SpaceCount() && !sent; ++i) {
                const MapSpace* s = m.SpaceAt(i);
                if (!s || s->owner != side || s->function < 1 || s->function > 5) continue;
                for (uint32 c = 0; c < s->CellCount() && !sent; ++c)
                    for (int32 d = 0; d < 9 && !sent; ++d) {
                        const int32 x = s->Cell(c).x + d % 3 - 1, y = s->Cell(c).y + d / 3 - 1;
                        if (!OnMap(x, y) || m.GetSpace(x, y) || w.Units().GetUnitAt(x, y) ||
                            !u->CanEnterTile(x, y, true))
                            continue;
                        w.AddUnitAction(u->serialNum, UA_MOVE_TO, x, y, 0);
                        sent = true;
                    }
            }
        }
    }
    void Attack(World& w, int32 side) {
        const std::vector<Unit*> foes = UnitsOf(w, w.OtherSide());
        for (Unit* u : UnitsOf(w, side)) {
            if (u->type == 1 || !Idle(u)) continue;
            const Unit* best = nullptr;
            for (const Unit* f : foes)
                if (!best || u->DistanceTo(f->TileX(), f->TileY()) < u->DistanceTo(best->TileX(), best->TileY()))
                    best = f;
            if (!best) continue;
            w.AddUnitAction(u->serialNum, UA_ATTACK, best->TileX(), best->TileY(), 0);
            ++attackOrders;
        }
    }
    bool Disband(World& w, int32 side) {
        for (Unit* u : UnitsOf(w, side))
            if (u->type == 1 && Idle(u))
                if (const int32 t = Offer(w, u)) {
                    w.AddUnitAction(u->serialNum, UA_DISBAND, u->TileX(), u->TileY(), 0);
                    disbanded_ = u->serialNum;
                    disbandedOffer_ = t;
                    return true;
                }
        return false;
    }

    int32 disbanded_ = 0, disbandedOffer_ = 0;
    int32 disbandedIn_ = -1;  // the last 200 turns in which one was
};

class GamePlayer : public LinkPlayer {
public:
    GamePlayer(std::ofstream& report, int machine)
        : LinkPlayer(report, LinkPlayers::Dir() / "appdata", kSameSecond, MainLocalSeed(kSameSecond)),
          machine_(machine) {}

    void Play() {
        ToTheExchange();
        const CharacterRecord& c = gGlobals.playerChar;
        Note("character " + std::string(c.name) + " / " + std::to_string(c.category) + " " + std::to_string(c.head) +
             " " + std::to_string(c.face) + " " + std::to_string(c.body) + " " + std::to_string(c.colour));
        MeetThePeer();
        Click(RoomAs<NetChar>()->MainButton(3));  // Done
        PassUntil([] { return RoomAs<NetStory>() != nullptr; }, 60, "the starting-point room");
        ChooseTheStartingPoint();
        PassUntil([] { return CurrentWorld() && CurrentWorld()->TurnCounter() >= 1; }, 90, "the first turn");
        World& w = *CurrentWorld();
        TRandom draw;
        draw.SetSeed(uint32(gGlobals.syncStartSeed));
        Note("battle node " + std::to_string(gCommMgr->GetNodeId()) + " side " + std::to_string(w.PlayerSide()) +
             " draw " + std::to_string(draw.Next(2)) + " scenario " + CurrentAppState()->scenarioName);
        // The objectives, closed as a player closes them.
        for (int i = 0; i < 20 && FrontPopup<WinLose>(); ++i) Key(SDL_SCANCODE_ESCAPE);
        Require(!FrontPopup<WinLose>(), "the objectives closed");
        Battle(true);
    }

    void Restore() {
        ToTheExchange();
        MeetThePeer();
        // One player proposes, the other's exchange agrees: both restore.
        if (machine_ == 1) Click(RoomAs<NetChar>()->MainButton(2));
        PassUntil([] { return CurrentWorld() != nullptr; }, 60, "the restored battle");
        World& w = *CurrentWorld();
        Note("restored " + std::to_string(w.TurnCounter()) + " " + Hex(w.StateHash()));
        Battle(false);
    }

private:
    static std::string Hex(uint64_t v) {
        std::ostringstream s;
        s << std::hex << v;
        return s.str();
    }

    // The region chosen; on machine 1 chosen and withdrawn again and again
    // (a pass more between each time) while the other's choice stands.
    void ChooseTheStartingPoint() {
        Pass(3);
        const auto [x, y] = StartingPointInRegion(kRegion);
        Require(x >= 0, "a point inside the region");
        MouseTo(x, y);
        Pass(3);
        if (machine_ == 1) {
            Pass(10);
            for (int gap = 0; gap < 6 && RoomAs<NetStory>() && !RoomAs<NetStory>()->Stopped(); ++gap) {
                ClickAt(x, y);
                if (!RoomAs<NetStory>() || RoomAs<NetStory>()->Stopped()) break;
                Pass(gap);
                ClickAt(x, y, true);
                Pass(gap);
            }
        }
        if (RoomAs<NetStory>() && !RoomAs<NetStory>()->Stopped()) ClickAt(x, y);
        PassUntil([] { return CurrentWorld() != nullptr; }, 60, "the battle");
    }

    void Battle(bool saves) {
        const fs::path slot = fs::path(OsSaveDir()) / "11.sav";
        std::error_code ec;
        fs::file_time_type saved = fs::exists(slot, ec) ? fs::last_write_time(slot, ec) : fs::file_time_type{};
        for (;;) {
            World* w = CurrentWorld();
            Require(w != nullptr, "the battle goes on");
            Require(!gGlobals.linkDown, "the link holds");
            const int32 turn = w->TurnCounter() + 1;
            if (turn > kEnd) break;
            orders_.Before(*w, turn);
            const bool f2 = saves && ((turn == kLoneSave && machine_ == 0) || turn == kBothSave);
            if (f2) PushKey(SDL_SCANCODE_F2, true);
            Pass();
            if (f2) PushKey(SDL_SCANCODE_F2, false);
            if (fs::exists(slot, ec) && fs::last_write_time(slot, ec) != saved) {
                saved = fs::last_write_time(slot, ec);
                char text[40];
                uint16 v1 = 0, v2 = 0;
                Require(GetSaveInfo(slot.string().c_str(), text, sizeof text, &v1, &v2) == SAVE_OK, "the save read");
                Note("saved " + std::to_string(CurrentWorld()->TurnCounter()) + " " +
                     Hex(CurrentWorld()->StateHash()) + " " + text);
            }
        }
        Note("orders summons " + std::to_string(orders_.summons) + " transform " +
             std::to_string(orders_.transformOrders) + " attack " + std::to_string(orders_.attackOrders) +
             " disbanding " + std::to_string(orders_.ordersToDisbanding));
        World& w = *CurrentWorld();
        int made = 0, transformed = 0;
        for (Unit* u : UnitsOf(w, w.PlayerSide())) {
            made += u->serialNum != 0;
            transformed += u->type != 1;
        }
        Note("units " + std::to_string(made) + " transformed " + std::to_string(transformed));
    }

    // Every turn of the running link battle writes its hash.
    void AfterPass() override {
        World* w = CurrentWorld();
        if (!w || gGlobals.gameMode != GM_LINK || gGlobals.linkDown) return;
        const int32 t = w->TurnCounter();
        if (t <= lastTurn_ || t > kEnd) return;
        lastTurn_ = t;
        log_ << "h " << t << " " << Hex(w->StateHash()) << "\n";
    }

    int machine_;
    int32 lastTurn_ = 0;
    Orders orders_;
};

TEST(LinkGameChild, PlaysOneMachine) {
    const int machine = LinkPlayers::Machine();
    const char* run = std::getenv(kRunVar);
    if (machine < 0 || !run) GTEST_SKIP() << "run by its parent";
    std::ofstream log(LinkPlayers::Dir() / (std::string(run) + ".log"), std::ios::binary);
    GamePlayer player(log, machine);
    try {
        if (std::string(run) == "play")
            player.Play();
        else
            player.Restore();
        player.Note("done");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

// ---------------------------------------------------------------------------
// The parent

std::map<std::string, std::string> Words(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream s(line);
    for (std::string k, v; s >> k >> v;) out[k] = v;
    return out;
}

void ExpectRan(const std::vector<ProgramResult>& results, const LinkReport* reports) {
    for (size_t m = 0; m < results.size(); ++m) {
        SCOPED_TRACE(testing::Message() << "machine " << m);
        const ProgramResult& r = results[m];
        EXPECT_EQ(r.exitCode, 0) << "signal " << r.signal << "\n" << reports[m].text.substr(0, 3000)
                                 << r.err.substr(0, 6000);
        EXPECT_EQ(r.err.find("RNG sync test failure"), std::string::npos) << "a check value differed";
        EXPECT_EQ(r.err.find("the link game ends"), std::string::npos) << r.err.substr(0, 6000);
        EXPECT_EQ(reports[m].Count("done"), 1u) << reports[m].text.substr(0, 3000);
    }
}

// The saved battle's number, as its description names it.
std::string SavedNumber(const fs::path& machineDir) {
    char text[40];
    uint16 v1 = 0, v2 = 0;
    const fs::path slot = machineDir / "appdata" / "Varnhold" / "11.sav";
    return GetSaveInfo(slot.string().c_str(), text, sizeof text, &v1, &v2) == SAVE_OK ? std::string(text) : "";
}

// The two games meet through a proxy that loses, doubles, holds back and
// reorders some of the datagrams of each direction, as a real network does.
LinkPorts ThroughProxy(UdpProxy& proxy) {
    LinkPorts ports;
    for (int m = 0; m < 2; ++m) {
        ports.own[m] = proxy.Own(m);
        ports.peer[m] = proxy.PeerFor(m);
    }
    return ports;
}

ProxyFaults NetworkFaults(uint64_t seed) {
    ProxyFaults f;
    f.drop = 0.02;
    f.duplicate = 0.01;
    f.delay = 0.02;
    f.maxDelayMs = 20;
    f.reorder = 0.01;
    f.seed = seed;
    return f;
}

TEST(LinkGame, SavedOnOneMachineOrBothAtOnceAndRestoredInFreshProcessesItGoesOnInLockStep) {
    ScratchDir dir;
    UdpProxy playProxy(NetworkFaults(11), NetworkFaults(12));
    ASSERT_TRUE(playProxy.Ready());
    const auto played = LinkPlayers::Run("LinkGameChild.PlaysOneMachine", dir.path(), kPatienceSeconds,
                                         {{kRunVar, "play"}}, ThroughProxy(playProxy));
    playProxy.Stop();
    for (int m = 0; m < 2; ++m) EXPECT_GT(playProxy.Seen(m).dropped, 0u) << "machine " << m << " lost nothing";
    const LinkReport play[2] = {LinkReport::Read(dir.path() / "machine0" / "play.log"),
                                LinkReport::Read(dir.path() / "machine1" / "play.log")};
    ExpectRan(played, play);

    // The connect gives the smaller node side 2; the battle draws the sides
    // from the seed both share: node 0 takes the side the draw does not give.
    EXPECT_NE(play[0].Get("node"), play[1].Get("node"));
    for (const LinkReport& r : play) {
        auto b = Words(r.Get("battle"));
        const int32 draw = std::atoi(b["draw"].c_str()), node = std::atoi(b["node"].c_str());
        const int32 drawn = draw == 1 ? 2 : 4;
        EXPECT_EQ(std::atoi(b["side"].c_str()), node == 0 ? 6 - drawn : drawn) << r.Get("battle");
        EXPECT_EQ(b["scenario"], std::to_string(NetStoryScenario(kRegion)));
    }
    EXPECT_NE(Words(play[0].Get("battle"))["side"], Words(play[1].Get("battle"))["side"]);
    // Started in the same second, each drew a character of its own.
    EXPECT_NE(play[0].Get("character"), "");
    EXPECT_NE(play[0].Get("character"), play[1].Get("character"));

    // One battle on two machines, every turn from the first.
    ASSERT_EQ(play[0].hashes.size(), size_t(kEnd)) << play[0].text.substr(0, 2000);
    ASSERT_EQ(play[1].hashes.size(), size_t(kEnd)) << play[1].text.substr(0, 2000);
    for (int32 t = 1; t <= kEnd; ++t)
        ASSERT_EQ(play[0].hashes.at(t), play[1].hashes.at(t)) << "the two games parted at turn " << t;

    // Both saved at the turn of each F2, the same battle under one number.
    for (const LinkReport& r : play) {
        ASSERT_EQ(r.Count("saved"), 2u) << r.text.substr(0, 2000);
        for (size_t i = 0; i < 2; ++i) {
            std::istringstream s(r.Get("saved", i));
            int32 turn = 0;
            std::string hash;
            s >> turn >> hash;
            EXPECT_EQ(turn, i == 0 ? kLoneSave : kBothSave);
            EXPECT_EQ(hash, r.hashes.at(turn));
        }
    }
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(play[0].Get("saved", i), play[1].Get("saved", i));
    const std::string number = SavedNumber(dir.path() / "machine0");
    EXPECT_NE(number, "");
    EXPECT_EQ(SavedNumber(dir.path() / "machine1"), number);
    EXPECT_NE(play[0].Get("saved", 1).find(" " + number), std::string::npos);

    // Both players gave their orders, the one to a unit on its way out too.
    for (const LinkReport& r : play) {
        auto o = Words(r.Get("orders"));
        EXPECT_GT(std::atoi(o["summons"].c_str()), 0) << r.Get("orders");
        EXPECT_GT(std::atoi(o["transform"].c_str()), 0) << r.Get("orders");
        EXPECT_GT(std::atoi(o["attack"].c_str()), 0) << r.Get("orders");
        EXPECT_GT(std::atoi(o["disbanding"].c_str()), 0) << r.Get("orders");
        EXPECT_GT(std::atoi(Words("units " + r.Get("units"))["transformed"].c_str()), 0) << r.Get("units");
    }

    // Two fresh processes restore the battle through the exchange's Restore
    // and go on as the saved battle went on.
    UdpProxy restoreProxy(NetworkFaults(21), NetworkFaults(22));
    ASSERT_TRUE(restoreProxy.Ready());
    const auto restored = LinkPlayers::Run("LinkGameChild.PlaysOneMachine", dir.path(), kPatienceSeconds,
                                           {{kRunVar, "restore"}}, ThroughProxy(restoreProxy));
    restoreProxy.Stop();
    const LinkReport again[2] = {LinkReport::Read(dir.path() / "machine0" / "restore.log"),
                                 LinkReport::Read(dir.path() / "machine1" / "restore.log")};
    ExpectRan(restored, again);
    for (const LinkReport& r : again) {
        EXPECT_EQ(r.Get("restored"), std::to_string(kBothSave) + " " + play[0].hashes.at(kBothSave))
            << r.text.substr(0, 2000);
        ASSERT_EQ(r.hashes.size(), size_t(kEnd - kBothSave + 1)) << r.text.substr(0, 2000);
        for (int32 t = kBothSave; t <= kEnd; ++t)
            ASSERT_EQ(r.hashes.at(t), play[0].hashes.at(t)) << "the restored battle went otherwise at turn " << t;
    }
}

}  // namespace
