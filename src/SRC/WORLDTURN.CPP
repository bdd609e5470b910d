// The battle room's action pools, the turn exchange of a link game, pausing,
// chat, the peer's leaving, and the summoning of units.
//
// THE POOLS
//   Every order of a player goes through the collecting pool and is applied
//   from the processing pool one tick later, on both machines of a link game
//   alike. ProcessActions walks index 0..39 and, within each index, side
//   0..4; it stops after the first index at which no side had an action on
//   the map. The main loop swaps the pools at the end of every pass.
//   An order to a unit is filed while any handle of the unit lives (the own
//   player's through it, the peer's by the serial it names); whether the
//   unit takes it (TakesOrders: not dying, disbanding or building) is
//   decided as the pool is applied, the same point of the same tick on both
//   machines. The opening exchange's turn carries no orders to apply: the
//   set-up's orders come once, with the first turn of play.
//
// THE TURN MESSAGE (VMSG_TURN, little-endian int32 fields)
//   +0 sender's game clock  +4 turn number (sender's counter + 1)
//   +8 check value (the sender's ARandom(32768))  +12 mana of the sender's side
//   +16 n (0..40)  +20 reserved (0)
//   +24 + 20k: serial, code, x, y, value of action k
//   A turn without actions is 24 bytes, one with 40 is 824. The other battle
//   messages: VMSG_CHAT (the text in capitals with its NUL), VMSG_SAVENUM
//   (+4: the save number), VMSG_PAUSE and VMSG_RESUME ("1234567" with its
//   NUL), VMSG_GOODBYE (36 bytes, not read).
//   A turn goes without waiting for its acknowledgement. While it waits for
//   one, in the wait for the peer's turn and before the next turn goes, it
//   goes out again each resend interval of the link (a few round trips):
//   the same packet, which the peer's link layer acknowledges again and
//   delivers once, so a turn lost on the way costs an interval, not the
//   link. The wait for the peer's turn has one deadline (10 s) for the turn,
//   which the peer's other messages (chat, pauses) do not move.
//   A link save asked for on a machine (VRH.HPP) goes out as VMSG_SAVENUM
//   just ahead of that machine's next turn, so the peer takes it in before
//   the turn and both save at the end of that pass.
//
// THE PEER IS OUTSIDE INPUT
//   Every message is read through the bounds-checked reader: a turn whose
//   action count is above 40 or longer than the message is dropped, a chat
//   text ends at its first NUL within the message, and an action that names
//   a unit may only name a unit of the peer's own side (anything else is
//   dropped and logged). Two machines out of step (a check value that
//   differs, a second save number before the first was carried out) end the
//   link game as a lost link does: the peer's side goes to the computer.
//
// BOTH MACHINES DECIDE ALIKE
//   Every side's mana changes on both machines by the same steps (the mana
//   step, the pools' summons, the units' spending), so a pool action is
//   judged against the same mana, at the same point of the pass, on both.
//   The turn carries the sender's mana as it stood when the turn was made,
//   before the pass applied any action; the receiver holds it against what
//   it had of that side when it made its own turn, and never writes it over
//   its own: a difference means the machines have parted, as a check value
//   that differs does.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "MAPSBASE.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "SPENDEXP.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "VRH_DG.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

namespace {

bool (*gTurnExchange)(bool sending) = nullptr;

constexpr int32 kTurnHeader = 24;
constexpr int32 kTurnAction = 20;
constexpr int32 kGoodbyeBytes = 36;
constexpr uint32 kReceiveWaitMs = 10000;
constexpr uint32 kFirstTurnRetryMs = 1000;
constexpr char kPauseText[8] = "1234567";

bool IsSideCode(uint8 code) { return code == UA_SUMMON || code == UA_ADD_ANI || code == POOL_RESEARCH; }

// The codes a player gives through the panel and the map (and its typed
// codes): nothing else travels in a turn.
bool IsPlayerCode(int32 code) {
    switch (code) {
        case UA_MOVE_TO: case UA_ATTACK: case UA_GUARD: case UA_DISBAND: case UA_SKILL: case UA_TRANSFORM:
        case UA_DROP: case UA_SUMMON: case UA_USE_ITEM: case UA_BUILD: case UA_ABORT: case UA_ADD_ANI:
        case POOL_RESEARCH:
            return true;
        default:
            return false;
    }
}

// The types a player summons: the acolyte through the panel, type 17
// anywhere and the pairs at the portals through the typed codes.
bool IsSummonedType(int32 type) {
    switch (type) {
        case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 15:
        case 16: case 17: case 18: case 20: case 22: case 27: case 28: case 30: case 31: case 32:
            return true;
        default:
            return false;
    }
}

// The building kinds of a foundation (0: one drawn at random).
constexpr int32 kBuildingKinds = 5;

void Put32(uint8* p, int32 v) {
    const uint32 u = uint32(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8(u >> (8 * i));
}

int32 OtherNode() {
    const int32 node = gCommMgr ? gCommMgr->GetNodeId() : 0;
    return node == 0 ? 1 : 0;
}

void Log(const char* format, int32 a = 0, int32 b = 0, int32 c = 0, int32 d = 0) {
    OsLog(format, int(a), int(b), int(c), int(d));
}

}  // namespace

bool ReadTurnMessage(const uint8* data, size_t len, TurnMessage* out) {
    ByteReader r(data, len);
    out->clock = r.u32();
    out->turn = r.i32();
    out->check = r.i32();
    out->mana = r.i32();
    out->count = r.i32();
    r.i32();
    if (!r.ok() || out->count < 0 || out->count > POOL_ACTIONS ||
        len < size_t(kTurnHeader) + size_t(kTurnAction) * size_t(out->count))
        return false;
    for (int32 k = 0; k < out->count; ++k) {
        TurnAction& a = out->actions[k];
        a.serial = r.i32();
        a.code = r.i32();
        a.x = r.i32();
        a.y = r.i32();
        a.value = r.i32();
    }
    return r.ok();
}

void World::SetTurnExchangeForTest(bool (*hook)(bool sending)) { gTurnExchange = hook; }

const char* World::ActionValueFault(int32 code, int32 value) {
    if (!IsPlayerCode(code)) return "no player gives that order";
    switch (code) {
        case UA_SUMMON:
            if (!IsSummonedType(value)) return "no player summons that type";
            return units_.GetType(value) ? nullptr : "the unit library has no such type";
        case UA_ADD_ANI:
            return AResUsable(RES_ANIM, value) ? nullptr : "the data holds no such animation";
        case UA_TRANSFORM:
            return value == 0 || units_.GetType(value) ? nullptr : "the unit library has no such type";
        case UA_BUILD:
            return value >= 0 && value <= kBuildingKinds ? nullptr : "no such building";
        case POOL_RESEARCH:
            if (!SpendExperience::Offers(value)) return "no player researches that type";
            return units_.GetType(value) ? nullptr : "the unit library has no such type";
        default:
            return nullptr;
    }
}

const char* World::PeerActionFault(const TurnAction& a) {
    if (const char* why = ActionValueFault(a.code, a.value)) return why;
    if (!OnMap(a.x, a.y)) return "its tile lies off the map";
    // The panel summons the acolyte only, at a portal of the player's own
    // side (a summons at another side's portal would be made for that side
    // and paid from its mana); the typed code that makes other types at the
    // portals is inert in a link game.
    if (a.code == UA_SUMMON && a.value != 17) {
        if (a.value != 1) return "its player summons no such type in a link game";
        const MapSpace* s = map_.GetSpace(a.x, a.y);
        if (!s || s->function != SF_PORTAL) return "a summons lies on no portal";
        if (s->owner != OtherSide()) return "a summons lies on a portal of another side";
    }
    return nullptr;
}

uint32 World::LinkMs() {
    uint32 t[2] = {0, 0};
    OsClockGetTime(1, t);
    return t[0] * 1000u + t[1] / 1000000u;
}

bool World::TakesOrders(const Unit& u) {
    return rec_.serials.FindBySerial(u.serialNum, nullptr, -1, -1, &units_).AsUnit() == &u;
}

bool World::ExchangesTurns() const {
    return gGlobals.gameMode == GM_LINK && !gGlobals.linkDown && !rec_.winner && HasRemoteSide();
}

void World::RejoinLink() {
    AppState* s = CurrentAppState();
    const int32 other = OtherSide();
    if (gGlobals.gameMode != GM_LINK || !s || s->sideControllers[other] < 0) return;
    s->sideControllers[other] = gCommMgr ? std::max<int32>(gCommMgr->GetNodeId(), 0) : 0;
}

bool World::HasRemoteSide() const {
    for (int32 side = 0; side < SIDES; ++side)
        if (Battle().SideController(side) >= 0) return true;
    return false;
}

// ---------------------------------------------------------------------------
// The pools

void World::AddLocalAction(int32 sideOrSerial, uint8 code, int32 x, int32 y, int32 value) {
    int32 side = sideOrSerial;
    grip unit = 0;
    if (!IsSideCode(code)) {
        int32 kind = SERIAL_FREE;
        TMovable* object = rec_.serials.DerefSerial(sideOrSerial, &kind);
        Unit* u = kind == SERIAL_UNIT ? static_cast<Unit*>(object) : nullptr;
        if (!u) return;  // names no unit: nothing to order
        side = u->side;
        unit = u->OwnGrip();
    }
    if (side < 0 || side >= SIDES) return;
    ActionPool& p = CollectingPool();
    const int32 i = p.count[side];
    if (i < 0 || i >= POOL_ACTIONS) {
        if (gMono) gMono->Out("World::AddLocalAction() - ACTION_POOL_SIZE exceeded on side[%d]\n", int(side));
        return;
    }
    p.tile[side][i] = ActionPool::Tile{x, y};
    p.value[side][i] = value;
    p.code[side][i] = code;
    p.unit[side][i] = unit;
    p.count[side] = i + 1;
}

void World::AddUnitAction(int32 serial, uint8 code, int32 x, int32 y, int32 value) {
    if (IsSideCode(code)) {
        AddLocalAction(rec_.playerSide, code, x, y, value);
        return;
    }
    // The player here orders the local side's units only: a serial of
    // another side's unit (a number freed and given again since the order
    // was armed) would otherwise be filed under that side, and in a link
    // game reach the peer as an order of its own.
    int32 kind = SERIAL_FREE;
    const TMovable* object = rec_.serials.DerefSerial(serial, &kind);
    const Unit* u = kind == SERIAL_UNIT ? static_cast<const Unit*>(object) : nullptr;
    if (!u || u->side != rec_.playerSide) {
        if (gMono) gMono->Out("World::AddUnitAction() - serial %d is no unit of side %d\n", int(serial), int(rec_.playerSide));
        return;
    }
    AddLocalAction(serial, code, x, y, value);
}

void World::AddCosmeticAnim(int32 animation, int32 x, int32 y) {
    AddLocalAction(rec_.playerSide, UA_ADD_ANI, x, y, animation);
}

void World::AddResearchOrder(int32 type) { AddLocalAction(rec_.playerSide, POOL_RESEARCH, 0, 0, type); }

void World::ProcessActions() {
    ActionPool& p = ProcessingPool();
    for (int32 i = 0; i < POOL_ACTIONS; ++i) {
        bool present = false;
        for (int32 side = 0; side < SIDES; ++side) {
            if (p.count[side] <= i) continue;
            const int32 x = p.tile[side][i].x, y = p.tile[side][i].y;
            if (!OnMap(x, y)) {
                if (gMono) gMono->Out("World::ProcessActions() - pool contains invalid coords");
                continue;
            }
            present = true;
            const uint8 code = p.code[side][i];
            const int32 value = p.value[side][i];
            if (code == UA_SUMMON) {
                if (value == 17) {
                    CreateUnitAt(17, x, y, 0);
                } else if (MapSpace* s = map_.GetSpace(x, y); s && s->function == SF_PORTAL) {
                    // A summon at a portal is for the portal's owner, on the
                    // portal or in the first free cell of the rings round it.
                    const int32 owner = s->owner;
                    if (!units_.GetUnitGripAt(x, y)) {
                        CreateUnitAt(value, x, y, owner);
                    } else {
                        bool made = false;
                        for (int32 r = 1; r <= 4 && !made; ++r) {
                            int32 cx = 0, cy = 0;
                            for (bool more = Map::NextRingCell(x, y, r, &cx, &cy, true); more;
                                 more = Map::NextRingCell(x, y, r, &cx, &cy, false)) {
                                if (units_.GetUnitGripAt(cx, cy)) continue;
                                CreateUnitAt(value, cx, cy, owner);
                                made = true;
                                break;
                            }
                        }
                    }
                } else {
                    CreateUnitAt(value, x, y, side);
                }
                continue;
            }
            if (code == POOL_RESEARCH) {
                BuyResearch(side, value);
                continue;
            }
            if (code == UA_ADD_ANI) {
                if (!AResUsable(RES_ANIM, value)) {
                    Log("World::ProcessActions() - side %d: no animation %d in the data; dropped", side, value);
                    continue;
                }
                // A cosmetic animation is shown by the machine whose player
                // asked for it; the other holds it off the map. It is this
                // machine's show, not the battle's: both machines mark it so,
                // and the battle's objects and its hash pass it by.
                const grip g = view_.NewAni(RES_ANIM, value, 1, 10000, true, false, 3,
                                            side == rec_.playerSide ? x : -1, y, false, 9, 18);
                if (VRH_Ani* a = g ? AFindObject<VRH_Ani>(g) : nullptr) a->SetLocalOnly(true);
                if (g) view_.UpdateAniVisibility(g);
                continue;
            }
            const grip g = p.unit[side][i];
            if (!g) continue;
            Unit* u = gMemMgr->GripState(g) == 3 ? AFindObject<Unit>(g) : nullptr;
            if (!u) {
                if (gMono)
                    gMono->Out("World::ProcessActions() - side[%d] grip %d (%d of %d) invalid!\n", int(side), int(g),
                               int(i), int(p.count[side]));
                continue;
            }
            if (!TakesOrders(*u)) {
                Log("World::ProcessActions() - side %d: unit %d takes no order %d now (order %d); dropped", side,
                    u->serialNum, code, u->primaryAction);
                continue;
            }
            switch (code) {
                case UA_TRANSFORM:
                    // Only into a type the producer next to the unit offers
                    // (a randomizer draws one itself).
                    if (!u->OffersTransformInto(value)) {
                        Log("World::ProcessActions() - side %d: no producer next to unit %d offers type %d; dropped",
                            side, u->serialNum, value);
                        break;
                    }
                    u->RequestTransform(value);
                    break;
                case UA_DROP: u->DropItemHere(1); break;
                case UA_BUILD:
                    if (value < 0 || value > kBuildingKinds) {
                        Log("World::ProcessActions() - side %d: no building kind %d; dropped", side, value);
                        break;
                    }
                    if (map_.GetTerrainType(u->TileX(), u->TileY()) == 80) {
                        MapSpace* s = map_.GetSpace(u->TileX(), u->TileY());
                        if (s && s->IsFoundation()) s->BuildOnFoundation(value);
                    } else {
                        u->SetPrimaryAction(UA_BUILD, -1, -1);
                    }
                    break;
                case UA_ABORT:
                    if (u->primaryAction == UA_TRANSFORM) u->AbortTransform(Battle().Now());
                    break;
                default:
                    u->ForgetInterruptedOrder();
                    u->SetPrimaryAction(code, x, y);
                    break;
            }
        }
        if (!present) break;
    }
    for (int32& c : p.count) c = 0;
}

void World::SwapPools() { rec_.poolToggle = uint8(rec_.poolToggle ^ 1); }

// ---------------------------------------------------------------------------
// The turn exchange

bool World::SendTurn() {
    if (gTurnExchange) return gTurnExchange(true);
    if (gGlobals.gameMode != GM_LINK || gGlobals.linkDown || rec_.winner || !HasRemoteSide()) return true;
    if (!gCommMgr) {
        gGlobals.linkDown = 1;
        return false;
    }
    if (TComm* d = gCommMgr->Device()) d->ClearError();
    if (!SettleOwnTurn()) {
        Log("World::SendTurn() - the turn before was never acknowledged (tick %d)", int32(Battle().Now()));
        gGlobals.linkDown = 1;
        return false;
    }
    if (netSaveRequest && !(netSaveSettled & LINK_SAVE_TOLD)) TellLinkSave();

    const int32 side = rec_.playerSide;
    const int32 check = ARandom(32768);
    gGlobals.turnCheckValue = check;
    uint8* m = sendBuffer_;
    std::memset(m, 0, kTurnHeader);
    Put32(m + 4, rec_.turnCounter + 1);
    Put32(m + 8, check);
    Put32(m + 12, side >= 0 && side < SIDES ? rec_.mana[side] : 0);
    int32 n = 0;
    if (side >= 0 && side < SIDES) {
        const ActionPool& p = CollectingPool();
        for (int32 i = 0; i < p.count[side] && i < POOL_ACTIONS; ++i, ++n) {
            uint8* a = m + kTurnHeader + kTurnAction * i;
            const uint8 code = p.code[side][i];
            int32 serial = 0;
            if (!IsSideCode(code))
                if (Unit* u = p.unit[side][i] ? AFindObject<Unit>(p.unit[side][i]) : nullptr) serial = u->serialNum;
            Put32(a, serial);
            Put32(a + 4, code);
            Put32(a + 8, p.tile[side][i].x);
            Put32(a + 12, p.tile[side][i].y);
            Put32(a + 16, p.value[side][i]);
        }
    }
    Put32(m + 16, n);
    // What this machine holds of the peer's mana at the same point of the
    // pass as the peer's turn was made: the check of the peer's turn.
    peerManaAtTurn_ = rec_.mana[OtherSide()];

    CommPacket packet{};
    packet.arg = VMSG_TURN;
    packet.dest = OtherNode();
    packet.len = kTurnHeader + kTurnAction * n;
    packet.data = m;
    Put32(m, int32(Battle().Now()));

    const int attempts = rec_.turnCounter == 0 ? 11 : 2;
    for (int a = 1; a <= attempts; ++a) {
        gCommMgr->Send(&packet, false);
        if (gCommMgr->GetError() == COMM_OK) return true;
        if (TComm* d = gCommMgr->Device()) d->ClearError();
        if (a == attempts) break;
        if (rec_.turnCounter == 0) OsDelay(kFirstTurnRetryMs);
        if (gContextMgr && gContextMgr->QuitRequested()) return true;
    }
    gGlobals.linkDown = 1;
    return false;
}

bool World::SettleOwnTurn() {
    const uint32 deadline = LinkMs() + kReceiveWaitMs;
    while (gCommMgr->Waiting()) {
        if (int32(LinkMs() - deadline) > 0) return false;
        gCommMgr->Pump(false);
        gCommMgr->ResendWaitingWhenDue();
    }
    return true;
}

bool World::ReceiveTurn() {
    if (gTurnExchange) return gTurnExchange(false);
    if (gGlobals.gameMode != GM_LINK || gGlobals.linkDown || rec_.winner || !HasRemoteSide()) return true;
    if (!gCommMgr) {
        gGlobals.linkDown = 1;
        return false;
    }
    const int32 other = OtherSide();
    // One deadline for the turn, whatever else the peer sends meanwhile.
    const uint32 deadline = LinkMs() + kReceiveWaitMs;
    for (;;) {
        MouseInt::Poll();
        while (!gCommMgr->PacketAvailable(nullptr)) {
            if (int32(LinkMs() - deadline) > 0) {
                gGlobals.linkDown = 1;
                return false;
            }
            // The peer may be waiting for our turn, lost on the way.
            gCommMgr->ResendWaitingWhenDue();
        }
        CommPacket in{};
        in.data = receiveBuffer_;
        if (gCommMgr->Receive(&in, int32(sizeof receiveBuffer_)) != 0) continue;
        const int32 len = in.len < 0 ? 0 : in.len > int32(sizeof receiveBuffer_) ? int32(sizeof receiveBuffer_) : in.len;
        ByteReader r(receiveBuffer_, size_t(len));

        switch (in.arg) {
            case VMSG_TURN: {
                TurnMessage m;
                if (!ReadTurnMessage(receiveBuffer_, size_t(len), &m)) {
                    Log("World::ReceiveTurn() - a damaged turn message (%d bytes) dropped", len);
                    break;
                }
                if (m.turn < rec_.turnCounter) break;  // an old turn
                if (m.turn > rec_.turnCounter) return false;
                if (gEventMgr && gEventMgr->GameClock().GetTicks() < m.clock) gEventMgr->GameClock().SetTicks(m.clock);
                if (m.check != gGlobals.turnCheckValue) {
                    Log("RNG sync test failure. Calls==%d (ours %d, the peer's %d, tick %d)",
                        int32(gGlobals.randGenCalls), gGlobals.turnCheckValue, m.check, int32(Battle().Now()));
                    EndLinkGame("the two machines no longer draw the same numbers");
                    return true;
                }
                // Both machines keep both sides' mana by the same steps (the
                // mana step, the pools' summons, the units' spending). The
                // peer's mana is its own before this pass's actions, so it is
                // held against ours of that side at the same point, never
                // written over what this pass has spent and gained since.
                if (m.mana != peerManaAtTurn_) {
                    Log("World::ReceiveTurn() - the peer's side has %d mana, here %d (tick %d)", m.mana,
                        peerManaAtTurn_, int32(Battle().Now()));
                    EndLinkGame("the two machines no longer agree on the peer's mana");
                    return true;
                }
                // The opening exchange's turn carries the orders of the
                // set-up, which the first turn of play carries again from the
                // same collecting pool: they are taken from that one, once.
                if (rec_.turnCounter < 0) return true;
                for (int32 k = 0; k < m.count; ++k) {
                    const TurnAction& a = m.actions[k];
                    if (const char* why = PeerActionFault(a)) {
                        OsLog("World::ReceiveTurn() - the peer's action %d at (%d, %d) with value %d: %s; dropped",
                              int(a.code), int(a.x), int(a.y), int(a.value), why);
                        continue;
                    }
                    if (IsSideCode(uint8(a.code))) {
                        AddLocalAction(other, uint8(a.code), a.x, a.y, a.value);
                        continue;
                    }
                    if (a.serial == 0) continue;
                    // The unit is found as the peer found it when it filed
                    // the order: whether it still takes the order is decided
                    // when the pool is applied, alike on both machines.
                    int32 kind = SERIAL_FREE;
                    TMovable* object = rec_.serials.DerefSerial(a.serial, &kind);
                    if (!object) continue;
                    const Unit* u = kind == SERIAL_UNIT ? static_cast<const Unit*>(object) : nullptr;
                    if (!u || u->side != other) {
                        Log("World::ReceiveTurn() - the peer's action %d names serial %d, not a unit of side %d;"
                            " dropped",
                            a.code, a.serial, other);
                        continue;
                    }
                    AddLocalAction(a.serial, uint8(a.code), a.x, a.y, a.value);
                }
                return true;
            }
            case VMSG_CHAT: {
                char text[TURN_MESSAGE_MAX_BYTES + 1];
                const size_t n = strnlen(reinterpret_cast<const char*>(receiveBuffer_), size_t(len));
                std::memcpy(text, receiveBuffer_, n);
                text[n] = 0;
                const PortalCell c = map_.Portal(other);
                LaunchSound(7322, c.x, c.y, false, 100);
                PostMessage(text, c.x, c.y);
                if (rec_.messageLineShown) DrawMessageLine();
                break;
            }
            case VMSG_SAVENUM: {
                // The peer saves at the end of the pass of the turn that
                // follows; so does this machine (a save asked for here and not
                // yet told is the same save).
                r.i32();
                const int32 number = r.i32();
                if (!r.ok()) break;
                if (netSaveSettled & LINK_SAVE_HEARD) {
                    Log("World: var. netSaveNum shouldn't be set yet (a second save number %d)", number);
                    EndLinkGame("a second save number before the first save");
                    return true;
                }
                // Both told a number in this pass: node 0's names the save.
                if (!(netSaveSettled & LINK_SAVE_TOLD) || (gCommMgr && gCommMgr->GetNodeId() != 0))
                    netSaveNum = number;
                netSaveSettled |= LINK_SAVE_HEARD;
                netSaveRequest = LINK_SAVE_SLOT;
                break;
            }
            case VMSG_PAUSE:
                if (!rec_.paused) {
                    rec_.pauseFromPeer = 1;
                    Pause(true, false);
                }
                break;
            case VMSG_RESUME:
                if (rec_.paused) {
                    rec_.pauseFromPeer = 1;
                    Pause(false, false);
                    if (VRH_Button* b = AFindObject<VRH_Button>(rec_.menuButtons[0]))
                        if (b->State() != BUTTON_TRUE) b->SetState(BUTTON_FALSE);
                }
                break;
            case VMSG_GOODBYE:
                if (Battle().SideController(other) >= 0) return false;
                break;
            default: break;
        }
    }
}

void World::SetPaused(bool on) {
    if ((rec_.paused != 0) == on) return;
    VRH_Button* pause = AFindObject<VRH_Button>(rec_.menuButtons[0]);
    VRH_Button* research = AFindObject<VRH_Button>(rec_.researchButton);
    if (!on) {
        if (pause && pause->State() != BUTTON_TRUE) pause->SetState(BUTTON_FALSE);
        if (research && rec_.researchType == 0) {
            research->Listen(true);
            research->SetState(BUTTON_FALSE);
        }
    } else {
        rec_.pauseBlinkMs = LinkMs();
        if (research && rec_.researchType == 0) research->SetState(BUTTON_DISABLED);
    }
    rec_.paused = on ? 1 : 0;
    if (rec_.pauseFromPeer || gGlobals.linkDown) {
        rec_.pauseFromPeer = 0;
    } else if (gCommMgr) {
        for (int32 side = 0; side < SIDES; ++side) {
            if (Battle().SideController(side) < 0) continue;
            char text[sizeof kPauseText];
            std::memcpy(text, kPauseText, sizeof text);
            CommPacket p{};
            p.arg = on ? VMSG_PAUSE : VMSG_RESUME;
            p.dest = OtherNode();
            p.len = int32(sizeof text);
            p.data = reinterpret_cast<uint8*>(text);
            gCommMgr->Send(&p, true);
        }
    }
    VRH_Room::SetPaused(on);
    view_.SetCommandMode(0);
    if (rec_.panelMode == 6)
        Battle().ReselectTile();
    else if (rec_.panelMode == 1)
        SetUnitButtons(view_.SelectionKind(), view_.SelectionId());
}

void World::TellLinkSave() {
    const int32 number = Random(LINK_SAVE_NUMBERS);
    uint8 data[8];
    Put32(data, 0);
    Put32(data + 4, number);
    CommPacket p{};
    p.arg = VMSG_SAVENUM;
    p.dest = OtherNode();
    p.len = int32(sizeof data);
    p.data = data;
    gCommMgr->Send(&p, true);
    if (gCommMgr->GetError() != COMM_OK) {
        Log("World: the save number %d did not reach the peer (error %d); told with the next turn", number,
            gCommMgr->GetError());
        if (TComm* d = gCommMgr->Device()) d->ClearError();
        return;
    }
    netSaveNum = number;
    netSaveSettled |= LINK_SAVE_TOLD;
}

void World::SendChat() {
    VRH_Box* box = AFindObject<VRH_Box>(rec_.chatBox);
    if (box && rec_.chatText) {
        box->Commit();
        char* text = static_cast<char*>(ADeref(rec_.chatText));
        const size_t size = AGetGripSize(rec_.chatText);
        const size_t n = strnlen(text, size ? size - 1 : 0);
        text[n] = 0;
        for (size_t i = 0; i < n; ++i)
            if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 'a' + 'A');
        if (gCommMgr) {
            CommPacket p{};
            p.arg = VMSG_CHAT;
            p.dest = OtherNode();
            p.len = int32(n + 1);
            p.data = reinterpret_cast<uint8*>(text);
            gCommMgr->Send(&p, true);
        }
    }
    CloseChatBox();
}

void World::GivePeerSideToAI() {
    const int32 other = OtherSide();
    if (AppState* s = CurrentAppState()) s->sideControllers[other] = SIDE_COMPUTER;
    const char* text = texts_.GetSquib(1100, 115, true);
    const PortalCell c = map_.Portal(other);
    PostMessage(text ? text : "", c.x, c.y);
    if (rec_.messageLineShown) DrawMessageLine();
    ai_.Setup(other);
}

void World::EndLinkGame(const char* why) {
    OsLog("World: the link game ends: %s", why);
    gGlobals.linkDown = 1;
    if (Battle().SideController(OtherSide()) >= 0) GivePeerSideToAI();
}

void World::SendGoodbye() {
    if (Battle().SideController(OtherSide()) < 0 || gGlobals.linkDown || !gCommMgr) return;
    CommPacket p{};
    p.arg = VMSG_GOODBYE;
    p.dest = OtherNode();
    p.len = kGoodbyeBytes;
    uint8 header[COMM_WIRE_HEADER_BYTES];
    CommWriteHeader(p, header);
    p.data = header;
    gCommMgr->Send(&p, true);
}

void World::EndBattleNow(int32 winner) {
    rec_.endTimer = Battle().Now();
    rec_.winner = winner;
}

void World::InstallWorldEnderAnswers() {
    PopupBattleHooks hooks;
    hooks.givePeerSideToAI = [] {
        if (World* w = CurrentWorld()) w->GivePeerSideToAI();
    };
    hooks.endWithLocalWinner = [] {
        if (World* w = CurrentWorld()) w->EndBattleNow(w->PlayerSide());
    };
    ASetPopupBattleHooks(hooks);
}

// ---------------------------------------------------------------------------
// Summoning

grip World::CreateUnitAt(int32 type, int32 x, int32 y, int32 side) {
    if (units_.GetUnitGripAt(x, y)) return 0;
    if (!map_.IsUnitTypeAllowed(type, side)) return 0;
    // A type the library holds no record of is never made (and costs
    // nothing).
    if (!units_.GetType(type)) {
        OsLog("World::CreateUnitAt() - unit type %d has no record; nothing summoned", int(type));
        return 0;
    }
    if (!SpendMana(side, 40, x, y)) return 0;
    if (units_.SideCount(side) >= 100) return 0;  // the mana stays spent
    const grip g = units_.CreateUnit(type, side, x, y, 0, UA_GUARD);
    if (!g) return 0;
    view_.UpdateAniVisibility(g);
    const UnitGroup* t = units_.GetType(type);
    AddExperience(side, t ? t->Experience() : 0);
    if (side == rec_.playerSide && rec_.showOffCameraTick == 0) view_.SelectTile(x, y, false);
    view_.NewAni(RES_ANIM, 358, 1, 5000, true, false, 4, x, y, false, 9, 18);
    LaunchSound(7226, x, y, false, 100);
    if (gGlobals.gameMode == GM_TUTORIAL && type == 1 && !gGlobals.tutorialState[0] && !gGlobals.tutorialState[1] &&
        !gGlobals.tutorialState[2] && !gGlobals.tutorialState[3]) {
        int32 count = 0;
        for (ListNode* n = units_.SideList(rec_.playerSide).FirstNode(); n; n = units_.SideList(rec_.playerSide).NextNode())
            if (Unit* u = AFindObject<Unit>(grip(n->value)); u && u->type == 1) ++count;
        if (count > 5) TriggerTutorial(0, true);
    }
    return g;
}

grip World::TryCreateUnitAt(int32 type, int32 x, int32 y, int32 side) {
    return OnMap(x, y) ? CreateUnitAt(type, x, y, side) : 0;
}

void World::SummonPair(int32 type) {
    if (!map_.IsUnitTypeAllowed(type, rec_.playerSide)) return;
    const PortalCell p2 = map_.Portal(2), p4 = map_.Portal(4);
    if (units_.GetUnitGripAt(p2.x, p2.y) || units_.GetUnitGripAt(p4.x, p4.y)) return;
    for (const int32 side : {2, 4}) {
        const PortalCell c = side == 2 ? p2 : p4;
        AdjustManaLevel(side, 40);
        AddLocalAction(rec_.playerSide, UA_SUMMON, c.x, c.y, type);
    }
}
