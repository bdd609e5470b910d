// The action pools, summoning and the turn exchange of a link game, on the
// real battle with a scripted peer behind the link manager's device
// interface.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "MAPSBASE.HPP"
#include "MSGLINE.HPP"
#include "NETCHAR.HPP"
#include "OPTMENU.HPP"
#include "standin_room.hpp"
#include "SPENDEXP.HPP"
#include "TEXT.HPP"
#include "UNIT.HPP"
#include "os_linux.hpp"
#include "SAVEMGR.HPP"
#include "TRANDOM.HPP"
#include "UNITGRP.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "VRHANI.HPP"
#include "VRHPOPUP.HPP"
#include "file_linux.hpp"
#include "battle_fixture.hpp"
#include "link_pair.hpp"
#include "scripted_peer.hpp"

using namespace vrhtest;

namespace {

Unit* UnitAt(World& w, int32 x, int32 y) { return w.Units().GetUnitAt(x, y); }

// A unit of the side on the tile, through the unit library.
Unit* Put(World& w, int32 side, int32 x, int32 y, int32 type = 1) {
    return AObject<Unit>(w.Units().CreateUnit(type, side, x, y, 0, UA_GUARD));
}

std::string Squib(int32 table, int32 entry) {
    SquibRes s;
    const char* t = s.GetSquib(table, entry, true);
    return t ? t : "";
}

// ---------------------------------------------------------------------------
// The pools

TEST(ActionPools, ApplyIndexByIndexThenSideByIndexAndStopAtTheFirstEmptyIndex) {
    BattleFixture b;
    World& w = b.world();
    w.Record().mana[0] = w.Record().mana[2] = 300;
    struct Action {
        int32 side, x, y;
    };
    struct Case {
        const char* name;
        std::vector<Action> actions;  // per side in pool order
        std::vector<Action> madeInOrder;
    } cases[] = {
        {"side 0 at 0 and 1, side 2 at 0", {{0, 3, 3}, {0, 4, 3}, {2, 5, 3}}, {{0, 3, 3}, {2, 5, 3}, {0, 4, 3}}},
        {"an index with only a tile off the map ends it",
         {{0, 3, 6}, {0, 40, 6}, {0, 5, 6}},
         {{0, 3, 6}}},
        {"a tile off the map beside a present one is only skipped",
         {{0, 3, 9}, {0, 4, 9}, {2, -1, 9}, {2, 6, 9}},
         {{0, 3, 9}, {0, 4, 9}, {2, 6, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionPool& p = w.ProcessingPool();
        for (const Action& a : c.actions) {
            const int32 i = p.count[a.side]++;
            p.tile[a.side][i] = {a.x, a.y};
            p.code[a.side][i] = UA_SUMMON;
            p.value[a.side][i] = 1;
            p.unit[a.side][i] = 0;
        }
        w.ProcessActions();
        for (int32 s = 0; s < SIDES; ++s) EXPECT_EQ(p.count[s], 0) << "the counts are cleared";
        int32 last = 0;
        for (const Action& a : c.madeInOrder) {
            Unit* u = UnitAt(w, a.x, a.y);
            ASSERT_NE(u, nullptr) << a.x << "," << a.y;
            EXPECT_EQ(u->side, a.side);
            EXPECT_GT(u->serialNum, last) << "made in the order of application";
            last = u->serialNum;
        }
        if (std::string(c.name).find("ends") != std::string::npos) { EXPECT_EQ(UnitAt(w, 5, 6), nullptr); }
    }
}

TEST(ActionPools, OrdersOfTheActionsReachTheirUnitsATickLater) {
    BattleFixture b;
    World& w = b.world();
    Unit* u = Put(w, 2, 10, 10);
    Unit* t = Put(w, 2, 11, 10);
    t->SetPrimaryAction(UA_TRANSFORM, -1, -1);
    w.AddUnitAction(u->serialNum, UA_MOVE_TO, 12, 12, 0);
    w.AddUnitAction(t->serialNum, UA_ABORT, 0, 0, 0);
    w.AddLocalAction(399, UA_MOVE_TO, 1, 1, 0);  // names nobody: ignored
    EXPECT_EQ(w.CollectingPool().count[2], 2);
    b.Step();
    EXPECT_EQ(u->primaryAction, UA_GUARD) << "collected in this tick";
    b.Step();
    EXPECT_EQ(u->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(u->targetX, 12);
    EXPECT_EQ(t->primaryAction, UA_TRANSFORM) << "ABORT does not replace the order";

    // 40 a side a tick; the 41st is dropped.
    for (int i = 0; i < 41; ++i) w.AddUnitAction(0, UA_ADD_ANI, 5, 5, 358);
    EXPECT_EQ(w.CollectingPool().count[w.PlayerSide()], 40);
}

TEST(Summoning, AtAPortalTheUnitIsTheOwnersOnThePortalOrTheFirstFreeRingCell) {
    BattleFixture b;
    World& w = b.world();
    const PortalCell p = b.map().Portal(2);
    ASSERT_TRUE(OnMap(p.x, p.y));
    w.Record().mana[2] = 300;
    // Side 4's row asks; the portal's owner gets the unit and pays.
    w.AddLocalAction(4, UA_SUMMON, p.x, p.y, 1);
    b.Step(2);
    Unit* first = UnitAt(w, p.x, p.y);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->side, 2);
    EXPECT_LE(w.Mana(2), 300 - 40 + 1);

    w.AddLocalAction(4, UA_SUMMON, p.x, p.y, 1);
    b.Step(2);
    int32 ring1 = 0;
    for (int32 dy = -1; dy <= 1; ++dy)
        for (int32 dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && UnitAt(w, p.x + dx, p.y + dy)) ++ring1;
    EXPECT_EQ(ring1, 1) << "the second one stands in the first ring";

    // Rings 1 to 4 full: nothing is made, nothing paid.
    for (int32 dy = -4; dy <= 4; ++dy)
        for (int32 dx = -4; dx <= 4; ++dx)
            if (OnMap(p.x + dx, p.y + dy) && !UnitAt(w, p.x + dx, p.y + dy)) Put(w, 3, p.x + dx, p.y + dy);
    const int32 count = w.Units().SideCount(2);
    w.Record().mana[2] = 100;
    w.AddLocalAction(2, UA_SUMMON, p.x, p.y, 1);
    b.Step(2);
    EXPECT_EQ(w.Units().SideCount(2), count);
    EXPECT_GE(w.Mana(2), 100);
}

TEST(Summoning, CreateUnitAtRefusesAsItMust) {
    BattleFixture b;
    World& w = b.world();
    const int32 side = w.PlayerSide();
    Put(w, 3, 6, 6);
    struct Case {
        const char* name;
        int32 type, x, y, mana;
        bool made;
        int32 manaAfter;
    } cases[] = {
        {"a free tile", 1, 5, 5, 100, true, 60},
        {"an occupied tile", 1, 6, 6, 100, false, 100},
        {"a type the scenario forbids the side", 2, 7, 7, 100, false, 100},
        {"too little mana", 1, 8, 8, 39, false, 39},
        {"type 258, whose low byte is 2", 258, 9, 9, 100, false, 100},
        {"a type the unit library has no record of", 37 + 40, 9, 9, 100, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.Record().mana[side] = c.mana;
        const grip g = w.CreateUnitAt(c.type, c.x, c.y, side);
        EXPECT_EQ(g != 0, c.made);
        EXPECT_EQ(w.Mana(side), c.manaAfter);
    }
    ASSERT_NE(w.MessageText(), nullptr);
    EXPECT_EQ(w.MessageText(), Squib(1100, 107)) << "too little mana tells the player";
    EXPECT_EQ(w.MessageX(), 8);

    // A side with 100 units pays and gets nothing.
    for (int32 i = w.Units().SideCount(side); i < 100; ++i) Put(w, side, i % 32, 20 + i / 32);
    w.Record().mana[side] = 100;
    EXPECT_EQ(w.CreateUnitAt(1, 30, 30, side), 0);
    EXPECT_EQ(w.Mana(side), 60);
    EXPECT_EQ(w.TryCreateUnitAt(1, 32, 30, side), 0) << "off the map";
}

// ---------------------------------------------------------------------------
// The link

TEST(TurnMessages, ADamagedTurnIsRefusedWhole) {
    const ScriptedPeer::Packet good =
        ScriptedPeer::Turn(7, 1234, 55, {{3, UA_MOVE_TO, 1, 2, 0}, {0, UA_SUMMON, 4, 5, 1}});
    TurnMessage m;
    ASSERT_TRUE(ReadTurnMessage(good.data.data(), good.data.size(), &m));
    EXPECT_EQ(m.turn, 7);
    EXPECT_EQ(m.check, 1234);
    EXPECT_EQ(m.mana, 55);
    ASSERT_EQ(m.count, 2);
    EXPECT_EQ(m.actions[1].code, UA_SUMMON);
    EXPECT_EQ(m.actions[1].y, 5);
    struct Case {
        const char* name;
        size_t length;  // bytes given
        int32 count;    // written at offset 16
    } cases[] = {
        {"shorter than its head", 23, 2},
        {"more actions than its bytes", good.data.size(), 3},
        {"more than 40 actions", good.data.size(), 41},
        {"a negative count", good.data.size(), -1},
        {"cut within an action", good.data.size() - 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8> bad = good.data;
        std::memcpy(bad.data() + 16, &c.count, 4);
        EXPECT_FALSE(ReadTurnMessage(bad.data(), c.length, &m));
    }
    const ScriptedPeer::Packet empty = ScriptedPeer::Turn(1, 0, 0, {});
    EXPECT_TRUE(ReadTurnMessage(empty.data.data(), 24, &m)) << "no action is 24 bytes";
}

// The peer's opening turn and its first turn carry the same orders of its
// set-up (both are made from its collecting pool before anything is
// applied): they are taken once.
TEST(LinkOpening, ThePeersSetUpOrdersAreTakenOnce) {
    BattleFixture b;
    BattleFixture* f = &b;
    ScriptedPeer peer([f](uint32 ms) { f->AdvanceClockTo(f->ClockNanos() + int64_t(ms) * 1000000); }, 0);
    peer.echo = false;
    std::vector<int32> answered;
    peer.answer = [&](const ScriptedPeer::Packet& p) -> std::vector<ScriptedPeer::Packet> {
        if (p.arg != VMSG_TURN || p.len < 24) return {};
        int32 turn = 0, check = 0;
        std::memcpy(&turn, p.data.data() + 4, 4);
        std::memcpy(&check, p.data.data() + 8, 4);
        answered.push_back(turn);
        const World* w = CurrentWorld();
        return {ScriptedPeer::Turn(turn, check, w ? w->PeerManaAtTurn() : 0, {{0, UA_ADD_ANI, 5, 5, 358}})};
    };
    gCommMgr->Open(peer.Device(), 0);
    peer.Start();
    b.Enter(kOpenField, GM_LINK);
    ASSERT_NE(CurrentWorld(), nullptr);
    EXPECT_EQ(gGlobals.linkDown, 0);
    EXPECT_EQ(answered, (std::vector<int32>{-1, 1})) << "the opening turn and the first";
    World& w = *CurrentWorld();
    EXPECT_EQ(w.ProcessingPool().count[w.OtherSide()], 1) << "the peer's order of its set-up, once";
    peer.Stop();
}

// A peer that took the connect and then says nothing: the opening exchange
// waits its 10 s and fails, and the player is told as when a link goes down
// later, with the choice to play on against the computer, which then plays
// the peer's side.
TEST(LinkOpening, APeerSilentAfterTheConnectGetsTheLinkEndedPopupAndTheComputerTakesItsSide) {
    BattleFixture b;
    BattleFixture* f = &b;
    ScriptedPeer peer([f](uint32 ms) { f->AdvanceClockTo(f->ClockNanos() + int64_t(ms) * 1000000); }, 0);
    peer.echo = false;
    gCommMgr->Open(peer.Device(), 0);
    peer.Start();
    const int64_t before = b.ClockNanos();
    b.Enter(kOpenField, GM_LINK);
    ASSERT_NE(CurrentWorld(), nullptr);
    World& w = *CurrentWorld();
    EXPECT_EQ(gGlobals.linkDown, 1);
    EXPECT_GE(b.ClockNanos() - before, int64_t(10'000'000'000));
    EXPECT_LT(b.ClockNanos() - before, int64_t(12'000'000'000));
    ASSERT_NE(FrontPopup<VRH_WorldEnderPopup>(), nullptr) << "the link-ended popup";
    EXPECT_EQ(CurrentAppState()->linkEnderShown, 1);
    const int32 other = w.OtherSide();
    EXPECT_GE(CurrentAppState()->sideControllers[other], 0) << "the peer's side waits for the player's answer";
    PressKey(b, SDL_SCANCODE_P);
    ASSERT_TRUE(StepUntil(b, 5, [] { return FrontPopup<VRH_WorldEnderPopup>() == nullptr; }));
    EXPECT_EQ(CurrentAppState()->sideControllers[other], SIDE_COMPUTER);
    b.Step(20);
    EXPECT_EQ(w.Record().winner, 0) << "the battle goes on";
    peer.Stop();
}

// The link-ended popup is shown once for each lost link, also when the
// player left the battle while it was open (the room switch closed it, not
// one of its buttons): a second link game of the same run, on a new link,
// that loses its link shows it again.
TEST(LinkOpening, TheLinkEndedPopupShowsAgainInTheNextLinkGameAfterALeaveThatClosedIt) {
    // The last link's peer outlives the program, as in a link battle's test.
    std::unique_ptr<ScriptedPeer> last;
    BattleFixture b;
    BattleFixture* f = &b;
    auto enders = [] {
        int n = 0;
        for (ListNode* node = gContextMgr->Contexts().FirstNode(); node;
             node = gContextMgr->Contexts().NodeAfter(node))
            if (dynamic_cast<VRH_WorldEnderPopup*>(ObjectMgr::Live(grip(node->value)))) ++n;
        return n;
    };
    for (int game = 1; game <= 2; ++game) {
        SCOPED_TRACE("link game " + std::to_string(game));
        // A new connect: a new link, the link game's globals afresh.
        auto peer = std::make_unique<ScriptedPeer>(
            [f](uint32 ms) { f->AdvanceClockTo(f->ClockNanos() + int64_t(ms) * 1000000); }, 0);
        if (last) last->Stop();
        gCommMgr->Open(peer->Device(), 0);
        if (last) delete last->Device();  // the manager names the new link's end now
        // What the old link left unread (the peer's answer to the turn its
        // goodbye came ahead of) goes, as the character exchange of a real
        // connect takes it before the battle.
        while (gCommMgr->PacketAvailable(nullptr)) gCommMgr->DiscardMessage();
        peer->Start();
        ResetNetGameGlobals();
        b.Enter(kOpenField, GM_LINK);
        ASSERT_NE(CurrentWorld(), nullptr);
        ASSERT_EQ(gGlobals.linkDown, 0) << "the opening exchange went through";
        EXPECT_EQ(enders(), 0);
        // The peer leaves: the link is lost, the popup opens once.
        peer->before.push_back(ScriptedPeer::Message(VMSG_GOODBYE, std::vector<uint8>(36)));
        b.Step();
        ASSERT_NE(FrontPopup<VRH_WorldEnderPopup>(), nullptr) << "the link-ended popup";
        EXPECT_EQ(gGlobals.linkDown, 1) << "the link is down from then on";
        b.Step(3);
        EXPECT_EQ(enders(), 1) << "one popup for the lost link";
        // The battle is left for the main menu with the popup still open (a
        // request from outside it, which the room switch carries out).
        VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        b.Step(3);
        ASSERT_EQ(gGlobals.roomMgr.currentRoom, ROOM_MAINMENU);
        EXPECT_EQ(enders(), 0) << "the popup closed with the battle";
        last = std::move(peer);
    }
    last->Stop();
}

class LinkBattle : public ::testing::Test {
protected:
    void SetUp() override { Start(0); }
    // A link battle on the machine of the node.
    void Start(int32 node) {
        b = std::make_unique<BattleFixture>();
        BattleFixture* f = b.get();
        peer = std::make_unique<ScriptedPeer>(
            [f](uint32 ms) { f->AdvanceClockTo(f->ClockNanos() + int64_t(ms) * 1000000); }, node);
        gCommMgr->Open(peer->Device(), 0);  // the game's link manager owns it now
        peer->Start();
        b->Enter(kOpenField, GM_LINK);
        ASSERT_NE(CurrentWorld(), nullptr);
        ASSERT_EQ(gGlobals.linkDown, 0) << "the opening exchange went through";
        ASSERT_EQ(b->world().TurnCounter(), 1);
    }
    // The peer stops before the program shuts down (and its link manager
    // deletes the battle's end of the link).
    void TearDown() override {
        peer->Stop();
        b.reset();
        peer.reset();
    }
    World& w() { return b->world(); }
    int32 Other() { return w().OtherSide(); }
    std::unique_ptr<BattleFixture> b;
    std::unique_ptr<ScriptedPeer> peer;
};

// Leave on the option panel of a running link game: the panel leaves the
// battle running, the goodbye goes out once with its 13 bytes, the link is
// down and the battle ends for this side with the peer as the winner; no room
// is asked for.
TEST_F(LinkBattle, LeavingFromTheOptionPanelSaysGoodbyeAndEndsTheBattle) {
    const int32 pauses = w().PauseCount();
    OpenOptionMenu(0);
    OptionMenu* m = AFindObject<OptionMenu>(grip(gContextMgr->Contexts().GetValue(1)));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->Count(), 5);
    EXPECT_EQ(m->ModalMode(), 1);
    EXPECT_FALSE(m->Tinted());
    EXPECT_EQ(w().PauseCount(), pauses);
    ASSERT_EQ(m->Code(4), OPT_LEAVE_LINK);
    const Rectangle r = AObject<VRH_Guy>(m->Button(4))->Scrim().screenRect;
    ClickScreen(*b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    SubOptionMenu* q = AFindObject<SubOptionMenu>(grip(gContextMgr->Contexts().GetValue(1)));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Kind(), OPT_LEAVE);
    EXPECT_EQ(q->ModalMode(), 1);
    // A (Done) pressed, one pass at a time: the pass that takes it says
    // goodbye, sets the link down and starts the battle's end with the other
    // side as the winner, which the battle's cycle then carries out (the
    // defeat panel opens over it).
    b->KeyDown(SDL_SCANCODE_A);
    std::vector<ScriptedPeer::Packet> goodbyes;
    for (int i = 0; i < 10 && goodbyes.empty(); ++i) {
        b->Step();
        peer->Settle();
        goodbyes = peer->SentOf(VMSG_GOODBYE);
    }
    ASSERT_EQ(goodbyes.size(), 1u);
    EXPECT_EQ(goodbyes[0].len, 13);
    EXPECT_EQ(std::string(goodbyes[0].data.begin(), goodbyes[0].data.end()), "goodbye world");
    EXPECT_EQ(goodbyes[0].dest, 1);
    // On the wire: one data packet of type 15 and 13 bytes (sent once, not
    // again: the peer acknowledged it).
    int wire = 0;
    for (const LinkPair::Sent& t : peer->Pair().SentBy(0))
        if (t.type == COMM_XFER_BLOCK_DATA && t.arg == VMSG_GOODBYE) {
            ++wire;
            EXPECT_EQ(t.len, 13);
            EXPECT_FALSE(t.resend);
        }
    EXPECT_EQ(wire, 1);
    EXPECT_EQ(gGlobals.linkDown, 1);
    EXPECT_EQ(w().Winner(), Other());
    b->KeyUp(SDL_SCANCODE_A);
    // The battle's own end follows: lost for this side.
    for (int i = 0; i < 10 && BattleOutcome() < 0; ++i) b->Step();
    EXPECT_EQ(BattleOutcome(), 0);
    // And with the link down the battle's clean-up says no second goodbye.
    b->Step(2);
    peer->Settle();
    EXPECT_EQ(peer->SentOf(VMSG_GOODBYE).size(), 1u);
}

TEST_F(LinkBattle, ATurnCarriesClockTurnCheckAndManaAnd20BytesAnAction) {
    const auto opening = peer->SentOf(VMSG_TURN);
    ASSERT_GE(opening.size(), 2u);
    int32 turn = 0;
    std::memcpy(&turn, opening[0].data.data() + 4, 4);
    EXPECT_EQ(turn, -1) << "the opening exchange's turn";
    // The opening turn carries the guard orders the set-up gave the local
    // side's placed units.
    TurnMessage first{};
    ASSERT_TRUE(ReadTurnMessage(opening[0].data.data(), size_t(opening[0].len), &first));
    EXPECT_EQ(opening[0].len, 24 + 20 * first.count);
    for (int32 k = 0; k < first.count; ++k) EXPECT_EQ(first.actions[k].code, UA_GUARD) << k;
    EXPECT_EQ(opening[0].dest, 1) << "node 0 sends to node 1";

    peer->sent.clear();
    for (int i = 0; i < 40; ++i) w().AddUnitAction(0, UA_ADD_ANI, i % 32, 3, 358);
    w().Record().mana[w().PlayerSide()] = 123;
    b->Step();
    const auto turns = peer->SentOf(VMSG_TURN);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].len, 824) << "a block transfer, carried whole";
    int32 check = 0, mana = 0, n = 0, code = 0, value = 0;
    std::memcpy(&check, turns[0].data.data() + 8, 4);
    std::memcpy(&mana, turns[0].data.data() + 12, 4);
    std::memcpy(&n, turns[0].data.data() + 16, 4);
    std::memcpy(&code, turns[0].data.data() + 24 + 20 * 39 + 4, 4);
    std::memcpy(&value, turns[0].data.data() + 24 + 20 * 39 + 16, 4);
    EXPECT_EQ(check, gGlobals.turnCheckValue);
    EXPECT_GE(check, 0);
    EXPECT_LT(check, 32768);
    EXPECT_EQ(mana, 123);
    EXPECT_EQ(n, 40);
    EXPECT_EQ(code, UA_ADD_ANI);
    EXPECT_EQ(value, 358);
    EXPECT_EQ(gGlobals.linkDown, 0);
}

TEST_F(LinkBattle, ThePeersTurnIsCheckedAndOnlyItsOwnUnitsObeyIt) {
    const int32 other = Other();
    Unit* theirs = Put(w(), other, 10, 10);
    Unit* ours = Put(w(), w().PlayerSide(), 12, 12);
    const int32 turn = w().TurnCounter() + 1;
    // Before the answer: an old turn (skipped), a damaged one (dropped).
    peer->before.push_back(ScriptedPeer::Turn(turn - 1, 0, 500, {{theirs->serialNum, UA_MOVE_TO, 1, 1, 0}}));
    peer->before.push_back(ScriptedPeer::Turn(turn, 0, 500, {}, 41));
    peer->actions = {{theirs->serialNum, UA_MOVE_TO, 3, 4, 0},
                     {ours->serialNum, UA_MOVE_TO, 5, 6, 0},
                     {0, UA_ADD_ANI, 7, 7, 358}};
    b->Step();
    EXPECT_EQ(gGlobals.linkDown, 0);
    const ActionPool& p = w().ProcessingPool();  // swapped at the end of the pass
    EXPECT_EQ(p.count[other], 2) << "its unit and its animation";
    EXPECT_EQ(p.count[w().PlayerSide()], 0) << "an order for a unit of ours is dropped";
    b->Step();
    EXPECT_EQ(theirs->primaryAction, UA_MOVE_TO);
    EXPECT_EQ(theirs->targetX, 3);
    EXPECT_EQ(ours->primaryAction, UA_GUARD);
}

// An order given to a unit that sets out of the battle (dying, disbanding,
// building) before the order is applied: the machine that gave it files it
// by the unit it had, the peer by the unit the serial names, and both decide
// it by one rule as the pool is applied; neither unit takes it.
TEST_F(LinkBattle, AnOrderToAUnitOnItsWayOutIsDecidedAlikeAsThePoolIsApplied) {
    struct Case {
        const char* name;
        uint8 order;
    } cases[] = {{"disbanding", UA_DISBAND}, {"dying", UA_DIE}, {"building", UA_BUILD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32 gx = 0, gy = 0;
        ASSERT_TRUE(FindGround(*b, {{0, 0}, {1, 0}, {2, 0}, {0, 3}, {2, 3}}, &gx, &gy, 10));
        const grip ours = Put(w(), w().PlayerSide(), gx, gy)->OwnGrip();
        const grip theirs = Put(w(), Other(), gx + 2, gy)->OwnGrip();
        w().AddUnitAction(AObject<Unit>(ours)->serialNum, UA_MOVE_TO, gx, gy + 3, 0);
        peer->actions = {{AObject<Unit>(theirs)->serialNum, UA_MOVE_TO, gx + 2, gy + 3, 0}};
        for (grip g : {ours, theirs}) AObject<Unit>(g)->primaryAction = c.order;
        b->Step();
        EXPECT_EQ(w().ProcessingPool().count[Other()], 1) << "the peer's order is filed as its own was";
        EXPECT_EQ(w().ProcessingPool().count[w().PlayerSide()], 1);
        b->Step();
        for (grip g : {ours, theirs}) {
            Unit* u = AFindObject<Unit>(g);
            if (!u) continue;  // gone: it took no order either
            EXPECT_EQ(u->primaryAction, c.order) << (g == ours ? "ours" : "theirs");
            w().Units().FreeUnit(g);
        }
    }
}

// A cosmetic animation asked for by a player is shown on that player's
// machine at its cell and held off the map on the other: each machine's
// show, not the battle's, so neither counts it in the battle-state hash
// (the two would hold it at different cells and their hashes would part).
TEST_F(LinkBattle, CosmeticAnimationsOfEitherPlayerAreThisMachinesShowOnly) {
    w().AddUnitAction(0, UA_ADD_ANI, 9, 9, 358);
    peer->actions = {{0, UA_ADD_ANI, 7, 7, 358}};
    for (int i = 0; i < 2; ++i) b->Step();
    ASSERT_EQ(gGlobals.linkDown, 0);
    ViewPort& v = w().View();
    VRH_Ani* ours = nullptr;
    VRH_Ani* theirs = nullptr;
    for (int32 i = 0; i <= v.HighestSlot(); ++i)
        if (VRH_Ani* a = v.Slot(i) ? AFindObject<VRH_Ani>(v.Slot(i)) : nullptr; a && a->Kind() == ANI_PLAIN) {
            if (a->TileX() == 9 && a->TileY() == 9) ours = a;
            if (a->TileX() < 0 && a->TileY() == 7) theirs = a;
        }
    ASSERT_NE(ours, nullptr) << "ours at its cell";
    ASSERT_NE(theirs, nullptr) << "the peer's off the map";
    EXPECT_TRUE(ours->LocalOnly());
    EXPECT_TRUE(theirs->LocalOnly());
    // Held at another cell, as the other machine holds it: the hash is the same.
    const uint64_t before = b->Hash();
    ours->SetTilePos(-1, 9, 9, 18);
    EXPECT_EQ(b->Hash(), before);
}

// Both machines keep both sides' mana by the same steps. The peer's turn
// carries its mana from before the pass's actions; held against what this
// machine had at the same point, it never writes over what the pass then
// spent and gained: a summons in the pass whose mana step brings the peer's
// side from 39 to 40 is made here as it is there.
TEST_F(LinkBattle, ThePeersManaIsHeldAgainstOursAtTheSamePointNotWrittenOverIt) {
    const int32 other = Other();
    const PortalCell portal = b->map().Portal(other);
    ASSERT_TRUE(OnMap(portal.x, portal.y));
    if (Unit* there = UnitAt(w(), portal.x, portal.y)) w().Units().FreeUnit(there->OwnGrip());
    w().Record().mana[other] = 39;
    w().Record().nextManaTick = b->Tick() + 1;  // this pass's cycle
    const int32 before = w().Units().SideCount(other);
    peer->actions = {{0, UA_SUMMON, portal.x, portal.y, 1}};
    b->Step();
    EXPECT_EQ(w().Mana(other), 40) << "the mana step is kept";
    b->Step();
    EXPECT_EQ(gGlobals.linkDown, 0) << "the machines agree";
    EXPECT_EQ(w().Units().SideCount(other), before + 1) << "the summons is paid from the 40";
    EXPECT_EQ(w().Mana(other), 0);
    b->Step(2);
    EXPECT_EQ(gGlobals.linkDown, 0);
    EXPECT_EQ(w().Mana(other), 0);
}

// The peer gives only what its player could have given through the panel,
// the map and the typed codes; anything else is dropped at once, and nothing
// it sends ends the program.
TEST_F(LinkBattle, ThePeersActionsThatItsPlayerCouldNotHaveGivenAreDropped) {
    const int32 other = Other();
    const PortalCell portal = b->map().Portal(other);
    const PortalCell ours = b->map().Portal(w().PlayerSide());
    ASSERT_TRUE(OnMap(ours.x, ours.y));
    int32 fx = 0, fy = 0;
    ASSERT_TRUE(FindGround(*b, {{0, 0}, {1, 0}}, &fx, &fy, 20));
    Unit* theirs = Put(w(), other, fx, fy);
    const int32 serial = theirs->serialNum;
    struct Case {
        const char* name;
        ScriptedPeer::Act act;
        bool kept;
    } cases[] = {
        {"an acolyte summoned at its portal", {0, UA_SUMMON, portal.x, portal.y, 1}, true},
        {"a summons of type 258, whose low byte is 2", {0, UA_SUMMON, portal.x, portal.y, 258}, false},
        {"a summons of a type without a record", {0, UA_SUMMON, portal.x, portal.y, 77}, false},
        {"a summons of a type that no player summons", {0, UA_SUMMON, portal.x, portal.y, 2}, false},
        {"a summons at its portal of a type only the pair code makes, inert in a link game",
         {0, UA_SUMMON, portal.x, portal.y, 30},
         false},
        {"an acolyte summoned away from every portal", {0, UA_SUMMON, fx + 1, fy, 1}, false},
        {"an acolyte summoned at this side's portal (made for this side, paid from its mana)",
         {0, UA_SUMMON, ours.x, ours.y, 1},
         false},
        {"type 17, summoned anywhere by a typed code", {0, UA_SUMMON, fx + 1, fy, 17}, true},
        {"an animation the data lacks", {0, UA_ADD_ANI, 3, 3, 12345}, false},
        {"an animation of the data", {0, UA_ADD_ANI, 3, 3, 358}, true},
        {"an order that no player gives", {serial, UA_BERSERK, fx, fy, 0}, false},
        {"an order for a tile off the map", {serial, UA_MOVE_TO, 40, 3, 0}, false},
        {"a transformation into a type without a record", {serial, UA_TRANSFORM, fx, fy, 77}, false},
        {"a building kind that is none", {serial, UA_BUILD, fx, fy, 9}, false},
        {"the research of a type the experience popup lists", {0, POOL_RESEARCH, 0, 0, 22}, true},
        {"the research of a type it never lists", {0, POOL_RESEARCH, 0, 0, 1}, false},
        {"the research of a type without a record", {0, POOL_RESEARCH, 0, 0, 77}, false},
        {"a move", {serial, UA_MOVE_TO, fx, fy + 1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer->actions = {c.act};
        b->Step();
        EXPECT_EQ(gGlobals.linkDown, 0);
        EXPECT_EQ(w().ProcessingPool().count[other], c.kept ? 1 : 0);
        b->Step();
    }
    EXPECT_EQ(theirs->primaryAction, UA_MOVE_TO) << "only the move reached the unit";
}

// A transformation goes through only into a type that the producer next to
// the unit offers when it is applied, on both machines alike.
TEST_F(LinkBattle, APeersTransformationIsIntoATypeItsProducerOffers) {
    const int32 other = Other();
    MapSpace* barracks = nullptr;  // a building of the side's that makes creatures
    for (int32 i = 0; i < b->map().SpaceCount() && !barracks; ++i)
        if (MapSpace* s = b->map().SpaceAt(i); s && s->owner == other && s->function >= 1 && s->function <= 5)
            barracks = s;
    ASSERT_NE(barracks, nullptr);
    const int32 kind = barracks->function;
    int32 x = -1, y = -1;
    for (int32 cy = barracks->y - 2; cy <= barracks->y + 2 && x < 0; ++cy)
        for (int32 cx = barracks->x - 2; cx <= barracks->x + 2 && x < 0; ++cx)
            if (OnMap(cx, cy) && !b->map().GetSpace(cx, cy) && !UnitAt(w(), cx, cy)) {
                Unit* probe = Put(w(), other, cx, cy);
                if (probe->GetAdjacentProducer(nullptr) == kind) {
                    x = cx, y = cy;
                } else {
                    w().Units().FreeUnit(probe->OwnGrip());
                }
            }
    ASSERT_GE(x, 0) << "no cell next to the building";
    Unit* acolyte = UnitAt(w(), x, y);
    const int32 offered = barracks->GetUnitChoice(0, 0);
    // A type of the library that the building does not offer.
    auto offers = [&](int32 t) {
        for (int32 slot = 0; slot < 4; ++slot)
            if (barracks->GetUnitChoice(slot, 0) == t) return true;
        return false;
    };
    int32 notOffered = 2;
    while (notOffered < UNIT_TYPES && (offers(notOffered) || !w().Units().GetType(notOffered))) ++notOffered;
    ASSERT_LT(notOffered, UNIT_TYPES);
    ASSERT_NE(offered, 0);
    w().Record().mana[other] = 999;  // enough for any transformation
    peer->actions = {{acolyte->serialNum, UA_TRANSFORM, x, y, notOffered}};
    b->Step(2);
    EXPECT_NE(acolyte->primaryAction, UA_TRANSFORM) << "type " << notOffered << " is not offered here";
    peer->actions = {{acolyte->serialNum, UA_TRANSFORM, x, y, offered}};
    b->Step(2);
    EXPECT_EQ(acolyte->primaryAction, UA_TRANSFORM);
    EXPECT_EQ(acolyte->pendingType, offered);
}

// The experience popup of a running link game leaves the battle going and
// untinted; a research bought there travels as an order in the turn, and
// both machines take the experience and start the research in the pass
// that applies that turn. The peer's purchase is applied here the same way,
// for its side.
TEST_F(LinkBattle, AResearchBoughtInTheExperiencePopupStartsOnBothMachinesOnTheSameTick) {
    const int32 me = w().PlayerSide(), other = Other();
    gGlobals.researched[22] = gGlobals.researched[8] = 0;
    gGlobals.sideExperience[me] = 1000;
    gGlobals.sideExperience[other] = 150;
    const int32 archer = w().Units().GetType(22)->ResearchCost(), ghoul = w().Units().GetType(8)->ResearchCost();
    VRH_Button* research = AObject<VRH_Button>(w().Record().researchButton);
    const Rectangle r = research->Scrim().screenRect;
    ClickScreen(*b, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    SpendExperience* popup = FrontPopup<SpendExperience>();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(w().Paused()) << "the battle goes on behind it";
    EXPECT_FALSE(popup->Tinted());
    const uint32 opened = b->Tick();
    b->Step(3);
    EXPECT_GT(b->Tick(), opened);

    // The archer, row 1.
    peer->sent.clear();
    b->MouseTo(60, 116 + 12 + 5);
    b->MouseButton(true);
    b->Settle();
    ASSERT_EQ(FrontPopup<SpendExperience>(), nullptr);
    ASSERT_EQ(gGlobals.linkDown, 0);
    // The order went out with this pass's turn, which both machines apply in
    // the next pass: nothing has changed here yet.
    int32 sentIn = 0;
    for (const ScriptedPeer::Packet& t : peer->SentOf(VMSG_TURN)) {
        TurnMessage m{};
        ASSERT_TRUE(ReadTurnMessage(t.data.data(), size_t(t.len), &m));
        for (int32 k = 0; k < m.count; ++k)
            if (m.actions[k].code == POOL_RESEARCH) {
                EXPECT_EQ(m.actions[k].serial, 0) << "an order of a side, not of a unit";
                EXPECT_EQ(m.actions[k].value, 22);
                sentIn = m.turn;
            }
    }
    ASSERT_NE(sentIn, 0) << "the research travelled in a turn";
    EXPECT_EQ(w().TurnCounter(), sentIn) << "the turn of the pass just run";
    EXPECT_EQ(w().Record().researchType, 0);
    EXPECT_EQ(gGlobals.sideExperience[me], 1000);
    b->Step();
    EXPECT_EQ(w().Record().researchType, 22);
    EXPECT_EQ(gGlobals.sideExperience[me], 1000 - archer) << "a cost counts once, not tenfold";
    b->MouseButton(false);
    b->Settle();

    // The peer buys the ghoul: its order comes with its turn and is applied
    // in the next pass, for its side, as the peer applies it.
    peer->actions = {{0, POOL_RESEARCH, 0, 0, 8}};
    b->Step();
    EXPECT_EQ(w().Record().researchType, 22);
    EXPECT_EQ(gGlobals.sideExperience[other], ghoul);
    b->Step();
    EXPECT_EQ(w().Record().researchType, 8) << "the newest research replaces the one under way";
    EXPECT_EQ(gGlobals.sideExperience[other], 0);
    EXPECT_EQ(gGlobals.sideExperience[me], 1000 - archer);
    b->Step(2);
    EXPECT_EQ(gGlobals.linkDown, 0) << "the machines agree";

    // With the link down the popup waits over a paused battle.
    gGlobals.linkDown = 1;
    (new SpendExperience)->Setup(w().Record().palette);
    ASSERT_NE(FrontPopup<SpendExperience>(), nullptr);
    EXPECT_TRUE(w().Paused());
    PressKey(*b, SDL_SCANCODE_C);
    EXPECT_EQ(FrontPopup<SpendExperience>(), nullptr);
    EXPECT_FALSE(w().Paused());
}

// The wait for a turn has one deadline, 10 s: neither the peer's other
// messages nor old turns move it, so a peer that chats every 5 s (or every
// second) and never sends its turn ends the link after 10 s.
TEST_F(LinkBattle, AFutureTurnEndsTheWaitAndAPeerThatSendsAnythingButItsTurnEndsTheLinkAfterTenSeconds) {
    peer->echo = false;
    peer->queued.push_back(ScriptedPeer::Turn(w().TurnCounter() + 5, 0, 40, {}));
    EXPECT_FALSE(w().ReceiveTurn());
    EXPECT_EQ(gGlobals.linkDown, 0) << "a turn from the future is no lost link";

    struct Case {
        const char* name;
        uint32 chatEveryMs;
        bool oldTurn;
    } cases[] = {{"chats every 5 s", 5000, false}, {"chats every second", 1000, false}, {"an old turn", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGlobals.linkDown = 0;
        peer->chatEveryMs = c.chatEveryMs;
        peer->chatsLeft = c.chatEveryMs ? 40 : 0;  // long past the deadline: 40 s and more
        if (c.oldTurn) peer->queued.push_back(ScriptedPeer::Turn(w().TurnCounter() - 1, 0, 40, {}));
        const int64_t before = b->ClockNanos();
        EXPECT_FALSE(w().ReceiveTurn());
        EXPECT_EQ(gGlobals.linkDown, 1);
        EXPECT_GE(b->ClockNanos() - before, int64_t(10'000'000'000));
        EXPECT_LT(b->ClockNanos() - before, int64_t(11'000'000'000));
        if (c.chatEveryMs) {
            EXPECT_NE(w().MessageText(), nullptr) << "the chats came meanwhile";
            EXPECT_LT(peer->chatsLeft, 40);
        }
        peer->chatEveryMs = 0;
    }
}

TEST_F(LinkBattle, ChatSaveNumbersPauseAndGoodbyeActWhileTheTurnIsAwaited) {
    const std::vector<uint8> chat = {'H', 'I', 0, 'X', 'X'};
    peer->before.push_back(ScriptedPeer::Message(VMSG_CHAT, chat));
    peer->before.push_back(ScriptedPeer::Message(VMSG_PAUSE, {'1', '2', '3', '4', '5', '6', '7', 0}));
    b->Step();
    ASSERT_NE(w().MessageText(), nullptr);
    EXPECT_STREQ(w().MessageText(), "HI") << "the text ends at its NUL";
    EXPECT_EQ(w().MessageX(), b->map().Portal(Other()).x);
    EXPECT_TRUE(w().Paused());
    EXPECT_TRUE(peer->SentOf(VMSG_PAUSE).empty()) << "a pause from the peer is not sent back";

    peer->before.push_back(ScriptedPeer::Message(VMSG_RESUME, {'1', '2', '3', '4', '5', '6', '7', 0}));
    b->Step();
    EXPECT_FALSE(w().Paused());
    w().Pause(true, false);
    w().Pause(true, false);
    peer->Settle();
    EXPECT_EQ(peer->SentOf(VMSG_PAUSE).size(), 1u) << "pausing twice sends one pause";
    w().Pause(false, false);
    w().Pause(false, false);
    peer->Settle();
    EXPECT_EQ(peer->SentOf(VMSG_RESUME).size(), 1u);

    std::vector<uint8> save = {0, 0, 0, 0, 0x39, 0x30, 0, 0};  // 12345
    peer->before.push_back(ScriptedPeer::Message(VMSG_SAVENUM, save));
    const std::filesystem::path slot = std::filesystem::path(OsSaveDir()) / "11.sav";
    b->Step();
    EXPECT_TRUE(std::filesystem::exists(slot)) << "the link save was carried out";
    char text[40];
    uint16 v1 = 0, v2 = 0;
    ASSERT_EQ(GetSaveInfo(slot.string().c_str(), text, sizeof text, &v1, &v2), SAVE_OK);
    EXPECT_STREQ(text, "12345") << "under the peer's number";
    EXPECT_EQ(netSaveRequest, 0);
    EXPECT_EQ(gGlobals.linkDown, 0);
    peer->Settle();
    EXPECT_TRUE(peer->SentOf(VMSG_SAVENUM).empty()) << "nothing told back";

    peer->before.push_back(ScriptedPeer::Message(VMSG_GOODBYE, std::vector<uint8>(36)));
    b->Step();
    EXPECT_EQ(CurrentAppState()->linkEnderShown, 1) << "the peer left";
}

// F2 in a link battle: the save's number, of the local generator, goes to
// the peer ahead of the pass's turn, and the save is made at the end of that
// pass under it. A save asked for once the pass's turn has gone waits for
// the next turn.
TEST_F(LinkBattle, ALinkSaveGoesToThePeerAheadOfItsTurnAndIsMadeInThatPass) {
    const std::filesystem::path slot = std::filesystem::path(OsSaveDir()) / "11.sav";
    auto sentSince = [&](size_t from, int32 arg) {
        for (size_t i = from; i < peer->sent.size(); ++i)
            if (peer->sent[i].arg == arg) return int(i);
        return -1;
    };
    auto number = [](const ScriptedPeer::Packet& p) {
        int32 n = 0;
        std::memcpy(&n, p.data.data() + 4, 4);
        return n;
    };
    auto description = [&] {
        char text[40];
        uint16 v1 = 0, v2 = 0;
        return GetSaveInfo(slot.string().c_str(), text, sizeof text, &v1, &v2) == SAVE_OK ? std::string(text) : "";
    };
    struct Case {
        const char* name;
        bool key;  // F2, else asked for after the pass's turn went
    } cases[] = {{"F2", true}, {"asked for after the turn", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(slot);
        if (!c.key) {
            netSaveRequest = LINK_SAVE_SLOT;
            MainSaveRestore();  // as at the end of a pass whose turn went without it
            EXPECT_FALSE(std::filesystem::exists(slot)) << "not before the peer is told";
            EXPECT_EQ(netSaveRequest, LINK_SAVE_SLOT);
        }
        TRandom local = gGlobals.localRandom;
        const int32 expected = local.Next(LINK_SAVE_NUMBERS);
        const size_t from = peer->sent.size();
        if (c.key) b->KeyDown(SDL_SCANCODE_F2);
        b->Step();
        peer->Settle();
        if (c.key) b->KeyUp(SDL_SCANCODE_F2);
        const int told = sentSince(from, VMSG_SAVENUM), turn = sentSince(from, VMSG_TURN);
        ASSERT_GE(told, 0);
        ASSERT_GE(turn, 0);
        EXPECT_LT(told, turn) << "ahead of the turn";
        EXPECT_EQ(peer->sent[told].len, 8);
        EXPECT_EQ(number(peer->sent[told]), expected);
        EXPECT_EQ(description(), std::to_string(expected)) << "saved in the pass";
        EXPECT_EQ(netSaveNum, expected);
        EXPECT_EQ(netSaveRequest, 0);
        b->Step();
        peer->Settle();
        EXPECT_EQ(sentSince(from + 1, VMSG_SAVENUM), -1) << "told once";
    }
    EXPECT_EQ(gGlobals.linkDown, 0);
}

// Both players ask for a save in one pass: each tells its number, and node
// 0's names the save on both machines.
TEST_F(LinkBattle, TwoSavesAskedForInOnePassAreOneUnderNodeZerosNumber) {
    for (const int32 node : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "the machine of node " << node);
        TearDown();
        Start(node);
        const std::vector<uint8> theirs = {0, 0, 0, 0, 0x92, 0x10, 0, 0};  // 4242
        peer->before.push_back(ScriptedPeer::Message(VMSG_SAVENUM, theirs));
        netSaveRequest = LINK_SAVE_SLOT;
        b->Step();
        peer->Settle();
        const auto told = peer->SentOf(VMSG_SAVENUM);
        ASSERT_EQ(told.size(), 1u);
        int32 ours = 0;
        std::memcpy(&ours, told[0].data.data() + 4, 4);
        const int32 expected = node == 0 ? ours : 4242;
        EXPECT_EQ(netSaveNum, expected);
        char text[40];
        uint16 v1 = 0, v2 = 0;
        const std::string slot = (std::filesystem::path(OsSaveDir()) / "11.sav").string();
        ASSERT_EQ(GetSaveInfo(slot.c_str(), text, sizeof text, &v1, &v2), SAVE_OK);
        EXPECT_EQ(std::string(text), std::to_string(expected));
        EXPECT_EQ(netSaveRequest, 0);
        EXPECT_EQ(gGlobals.linkDown, 0) << "two numbers in one pass are no machines out of step";
    }
}

TEST_F(LinkBattle, ChatTypedIntoTheBoxGoesToThePeerInCapitals) {
    w().OpenChatBox();
    ASSERT_TRUE(w().ChatOpen());
    for (SDL_Scancode k : {SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_RETURN}) {
        b->KeyDown(k);
        b->Settle();
        b->KeyUp(k);
        b->Settle();
    }
    const auto chats = peer->SentOf(VMSG_CHAT);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(std::string(chats[0].data.begin(), chats[0].data.end()), std::string("HI", 3));
    EXPECT_FALSE(w().ChatOpen()) << "the box closes";
    EXPECT_EQ(w().Record().messageLineShown, 1);
}

TEST_F(LinkBattle, TwoThousandTicksWithOrdersBothWaysStayInStep) {
    // Our packets arrive swapped, the peer's doubled: the link layer hands
    // each message over once and in order.
    peer->Pair().SetFault(0, LinkFault::Reorder);
    peer->Pair().SetFault(1, LinkFault::Duplicate);
    const int32 me = w().PlayerSide(), other = Other();
    auto unitsOf = [&](int32 side) {
        std::vector<Unit*> v;
        for (int32 y = 0; y < 40; ++y)
            for (int32 x = 0; x < 32; ++x)
                if (Unit* u = UnitAt(w(), x, y); u && u->side == side) v.push_back(u);
        return v;
    };
    uint32 seed = 7;
    auto next = [&](uint32 n) {
        seed = seed * 1103515245u + 12345u;
        return int32((seed >> 16) % n);
    };
    struct Order {
        int32 serial, x, y;
    };
    std::vector<Order> peerOrders;
    int checked = 0;
    for (int tick = 0; tick < 2000; ++tick) {
        if (tick % 25 == 0)
            for (Unit* u : unitsOf(me)) w().AddUnitAction(u->serialNum, UA_MOVE_TO, next(32), next(40), 0);
        if (tick % 25 == 12) {
            peerOrders.clear();
            for (Unit* u : unitsOf(other)) {
                peerOrders.push_back({u->serialNum, next(32), next(40)});
                peer->actions.push_back({u->serialNum, UA_MOVE_TO, peerOrders.back().x, peerOrders.back().y, 0});
            }
        }
        if (tick % 200 == 50)
            for (int i = 0; i < 40; ++i) w().AddUnitAction(0, UA_ADD_ANI, i % 32, 5, 358);
        if (tick % 200 == 150)
            for (int i = 0; i < 40; ++i) peer->actions.push_back({0, UA_ADD_ANI, i % 32, 6, 358});
        b->Step();
        ASSERT_EQ(gGlobals.linkDown, 0) << "tick " << tick;
        if (tick % 25 == 14) {
            // The peer's orders of two passes ago reached its units.
            for (const Order& o : peerOrders) {
                int32 kind = 0;
                Unit* u = static_cast<Unit*>(w().Record().serials.DerefSerial(o.serial, &kind));
                if (kind != SERIAL_UNIT || !u || u->primaryAction != UA_MOVE_TO) continue;
                EXPECT_EQ(u->targetX, o.x) << "tick " << tick;
                EXPECT_EQ(u->targetY, o.y) << "tick " << tick;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0) << "the peer's orders were seen to arrive";
    EXPECT_EQ(CurrentAppState()->linkEnderShown, 0);
    const auto turns = peer->SentOf(VMSG_TURN);
    ASSERT_GE(turns.size(), 2001u);
    int32 last = 0, full = 0;
    for (size_t i = 1; i < turns.size(); ++i) {
        int32 turn = 0;
        std::memcpy(&turn, turns[i].data.data() + 4, 4);
        if (i > 1) {
            EXPECT_EQ(turn, last + 1) << "every turn once, in order";
        }
        last = turn;
        full += turns[i].len == 824;
    }
    EXPECT_EQ(full, 10) << "the turns with 40 actions went whole";
}

// Datagrams lost at 5 % each way, each sending alike (so a turn or its
// acknowledgement is lost twice now and then): a machine waiting for its
// peer's turn sends its own unacknowledged turn again, and so does the
// peer; the battle goes on in step, every turn once, and a loss costs a
// resend interval of the link, not seconds.
TEST_F(LinkBattle, AtFivePercentLossEachWayTheTurnsAreSentAgainAndTheLinkHolds) {
    const int32 me = w().PlayerSide(), other = Other();
    uint32 seed = 5;
    auto next = [&](uint32 n) {
        seed = seed * 1103515245u + 12345u;
        return int32((seed >> 16) % n);
    };
    auto serialsOf = [&](int32 side) {
        std::vector<int32> v;
        for (int32 y = 0; y < 40; ++y)
            for (int32 x = 0; x < 32; ++x)
                if (Unit* u = UnitAt(w(), x, y); u && u->side == side) v.push_back(u->serialNum);
        return v;
    };
    auto play = [&](int ticks) {
        const int64_t start = b->ClockNanos();
        for (int tick = 0; tick < ticks; ++tick) {
            if (tick % 25 == 0)
                for (int32 s : serialsOf(me)) w().AddUnitAction(s, UA_MOVE_TO, next(32), next(40), 0);
            if (tick % 25 == 12)
                for (int32 s : serialsOf(other)) peer->actions.push_back({s, UA_MOVE_TO, next(32), next(40), 0});
            b->Step();
            if (gGlobals.linkDown) {
                ADD_FAILURE() << "the link went down at tick " << tick;
                return int64_t(0);
            }
        }
        return (b->ClockNanos() - start) / ticks;
    };
    // The battle's clock a tick takes without loss (a tick, and the idle
    // steps of the in-memory link while the two sides hand over).
    const int64_t clean = play(200);
    peer->Pair().SetLoss(0, 50, 11);
    peer->Pair().SetLoss(1, 50, 23);
    constexpr int kTicks = 2000;
    const int64_t lossy = play(kTicks);
    ASSERT_EQ(gGlobals.linkDown, 0);
    EXPECT_EQ(CurrentAppState()->linkEnderShown, 0);
    EXPECT_GT(peer->Pair().Lost(0), 50);
    EXPECT_GT(peer->Pair().Lost(1), 50);
    // Each turn reached the peer once, in order.
    const auto turns = peer->SentOf(VMSG_TURN);
    int32 last = 0;
    for (size_t i = 1; i < turns.size(); ++i) {
        int32 turn = 0;
        std::memcpy(&turn, turns[i].data.data() + 4, 4);
        if (i > 1) {
            EXPECT_EQ(turn, last + 1);
        }
        last = turn;
    }
    EXPECT_GE(turns.size(), size_t(kTicks));
    int resent = 0;
    for (const LinkPair::Sent& t : peer->Pair().SentBy(0)) resent += t.resend && t.arg == VMSG_TURN;
    EXPECT_GT(resent, 0) << "turns went again";
    // A loss costs a resend interval (an idle step of the link here), never
    // a time-out of the layer: a tick takes little longer on average.
    EXPECT_LT(lossy, clean * 3 / 2) << "a tick in " << clean / 1000000 << " ms without loss, " << lossy / 1000000
                                    << " ms with it";
}

TEST_F(LinkBattle, MachinesOutOfStepEndTheLinkGameAndTheComputerTakesTheSide) {
    enum class Fault { Check, Mana, SaveNumber };
    struct Case {
        const char* name;
        Fault fault;
    } cases[] = {{"a check value that differs", Fault::Check},
                 {"the peer's mana that differs from ours", Fault::Mana},
                 {"a second save number", Fault::SaveNumber}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        const int32 other = Other();
        if (c.fault == Fault::Check) {
            peer->checkOffset = 1;
        } else if (c.fault == Fault::Mana) {
            peer->mana = w().Mana(other) + 5;
        } else {
            const std::vector<uint8> save = {0, 0, 0, 0, 7, 0, 0, 0};
            peer->before.push_back(ScriptedPeer::Message(VMSG_SAVENUM, save));
            peer->before.push_back(ScriptedPeer::Message(VMSG_SAVENUM, save));
        }
        b->Step();
        EXPECT_EQ(gGlobals.linkDown, 1);
        EXPECT_EQ(CurrentAppState()->sideControllers[other], SIDE_COMPUTER);
        ASSERT_NE(w().MessageText(), nullptr);
        EXPECT_EQ(w().MessageText(), Squib(1100, 115).substr(0, BOX_MSG_TEXT));
        const int sends = peer->Sends();
        b->Step(3);
        EXPECT_EQ(peer->Sends(), sends) << "no side is remote any more";
    }
}

// A unit chasing an enemy that hit it from afar: the side whose controller
// is 0 (node 0 holds the remote side, played by node 1, so) is ordered to
// attack, the other side's unit takes a MOVE TO step; and so on both
// machines, where node 1 holds its own side as local (-1) and node 0's as 1.
TEST_F(LinkBattle, AChaseIsDecidedAlikeOnBothMachines) {
    for (const int32 node : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "the machine of node " << node);
        TearDown();
        Start(node);
        const int32 nodeOneSide = node == 1 ? w().PlayerSide() : Other();
        struct Chase {
            int32 side;
            bool ordered;
        };
        for (const Chase c : {Chase{nodeOneSide, true}, Chase{nodeOneSide == 2 ? 4 : 2, false}}) {
            SCOPED_TRACE(testing::Message() << "a unit of side " << c.side);
            int32 gx = 0, gy = 0;
            ASSERT_TRUE(FindGround(*b, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, &gx, &gy, 12));
            Unit* u = Put(w(), c.side, gx, gy, 5);
            Unit* e = Put(w(), c.side == 2 ? 4 : 2, gx + 3, gy, 5);
            ASSERT_TRUE(u && e);
            e->attackRange = 5;
            e->SetPrimaryAction(UA_GUARD, -1, -1);
            u->attackerSerial = e->serialNum;
            u->nextActTick = 0;
            for (int i = 0; i < 20 && !u->chasing; ++i) b->Step();
            ASSERT_EQ(u->chasing, 1);
            if (c.ordered) {
                EXPECT_EQ(u->primaryAction, UA_ATTACK);
            } else {
                EXPECT_EQ(u->primaryAction, UA_GUARD);
                EXPECT_EQ(u->currentAction, UA_MOVE_TO);
            }
            w().Units().FreeUnit(u->OwnGrip());
            w().Units().FreeUnit(e->OwnGrip());
        }
    }
}

TEST_F(LinkBattle, SendingGivesUpAfterItsAttemptsOnTheClock) {
    // Each attempt is the link layer's three transmissions, 2000 ms apart;
    // the first turn's attempts are 1000 ms apart besides.
    struct Case {
        int32 counter;
        int attempts;
        int64_t waitedNs;
    } cases[] = {{0, 11, 76'000'000'000}, {5, 2, 12'000'000'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        gGlobals.linkDown = 0;
        peer->Pair().Refuse(0, true);
        const int sends = peer->Sends();
        w().SetTurnCounter(c.counter);
        const int64_t before = b->ClockNanos();
        EXPECT_FALSE(w().SendTurn());
        EXPECT_EQ(peer->Sends() - sends, c.attempts);
        EXPECT_GE(b->ClockNanos() - before, c.waitedNs);
        EXPECT_LT(b->ClockNanos() - before, c.waitedNs + 1'000'000'000);
        EXPECT_EQ(gGlobals.linkDown, 1);
    }
}

}  // namespace
