// The other machine's messages in the starting-point agreement (room 11) as
// the room takes them: the program at room 11 of a link game against a
// scripted other room on the in-memory link, which answers each frame with
// a frame of its own and sends, behind its answers, whatever the input
// makes; the player clicks between the passes. Whatever arrives, the room
// goes on or ends the link game with its popup: the regions it holds are
// regions, the other cursor stays on the screen, and a battle is asked for
// only on two frames of one number, the room's own as it went out and one
// of the other room's, that carry one seed the other room handed out and
// one region both had chosen by then: that region's scenario, on that seed.
// (What either player did after those frames went out comes too late, and
// the room need not have heard the seed twice.)
//
// Input: records until the input ends, each u8 kind and its bytes (a value
// above 5 names kind 0, 1 or 4 by its remainder of 3):
//   0 any message: u8 type, u8 length, the bytes
//   1 a frame: u8 type (16 + value % 3), i32 frame, seed, x, y, point
//   2 a click of the player: u16 x, u16 y, u8 button (odd: the right one)
//   3 the other room chooses: u8 region (a value above 14 withdraws)
//   4 a pass of the program
//   5 the other room moves its cursor: u16 x, u16 y
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "NETSTORY.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHROOM.HPP"
#include "battle_game.hpp"
#include "fuzz_support.hpp"

using namespace vrhfuzz;
using vrhtest::ScriptedPeer;

namespace {

constexpr int kPassesAtTheEnd = 3;
constexpr size_t kMessagesMax = 64;

int32 Get32(const std::vector<uint8>& b, size_t at) {
    uint32 v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32(at + i < b.size() ? b[at + i] : 0) << (8 * i);
    return int32(v);
}

// A frame as it went over the link.
struct Told {
    int32 type, frame, seed, point;
};
// Both rooms' frames, in the order they went out.
std::vector<Told> gOwnTold, gOtherTold;

void NoteFrame(int32 type, const std::vector<uint8>& b, std::vector<Told>* into) {
    if (type >= NS_FRAME && type <= NS_CANCEL && b.size() == NETSTORY_FRAME_BYTES)
        into->push_back({type, Get32(b, 0), Get32(b, 4), Get32(b, 16)});
}

// A message of the other room, noted when the room takes it as a frame.
ScriptedPeer::Packet Sent(int32 type, std::vector<uint8> b) {
    NoteFrame(type, b, &gOtherTold);
    return ScriptedPeer::Message(type, std::move(b));
}

// The other machine's room: node 1, its seed fixed.
struct Other {
    int32 frame = 0, seed = 4711, x = 10, y = 390, point = -1, type = NS_FRAME;
    std::vector<ScriptedPeer::Packet> after;

    ScriptedPeer::Packet Next() {
        NetStoryFrame f;
        f.frame = frame++;
        f.seed = seed;
        f.mouseX = x;
        f.mouseY = y;
        f.point = point;
        std::vector<uint8> b(NETSTORY_FRAME_BYTES);
        WriteNetStoryFrame(f, b.data());
        const int32 t = type;
        type = NS_FRAME;
        return Sent(t, std::move(b));
    }
    std::vector<ScriptedPeer::Packet> Answer(const ScriptedPeer::Packet& p) {
        if (p.arg < NS_FRAME || p.arg > NS_CANCEL) return {};
        NoteFrame(p.arg, p.data, &gOwnTold);
        std::vector<ScriptedPeer::Packet> out{Next()};
        for (ScriptedPeer::Packet& q : after) out.push_back(std::move(q));
        after.clear();
        return out;
    }
};

std::unique_ptr<ScriptedPeer> gPeer;
Other gOther;

NetStory* Room() {
    return VRH_RoomMgr::CurrentRoom() == ROOM_NETSTORY ? AFindObject<NetStory>(gGlobals.roomMgr.roomGrip) : nullptr;
}

// The popup of a link game that ended goes as the player closes it.
void CloseErrorPopups() {
    for (int guard = 0; guard < 4 && gContextMgr; ++guard) {
        ListNode* n = gContextMgr->Contexts().FirstNode();
        VRH_ErrorPopup* p = n ? dynamic_cast<VRH_ErrorPopup*>(AFindObject<Object>(grip(n->value))) : nullptr;
        if (!p) return;
        p->Cleanup();
    }
}

// A fresh room 11 on a fresh link, its first exchange done.
void EnterRoom() {
    StartProgram("netstory");
    CloseErrorPopups();
    // A battle the last input asked for is not played.
    gGlobals.roomMgr.pendingRoom = ROOM_NONE;
    TComm* held = gCommMgr->Device();
    std::unique_ptr<ScriptedPeer> last = std::move(gPeer);
    if (last) last->Stop();
    gPeer = std::make_unique<ScriptedPeer>([](uint32 ms) { AdvanceClock(int64_t(ms) * 1000000); }, 0);
    Check(gCommMgr->Open(gPeer->Device(), 0) == COMM_OK, "the in-memory link does not open");
    if (last && held == last->Device()) delete held;
    last.reset();
    while (gCommMgr->PacketAvailable(nullptr)) gCommMgr->DiscardMessage();
    gOther = Other{};
    gOwnTold.clear();
    gOtherTold.clear();
    gPeer->answer = [](const ScriptedPeer::Packet& p) { return gOther.Answer(p); };
    gPeer->queued.push_back(gOther.Next());
    gPeer->Start();
    gGlobals.gameMode = GM_LINK;
    gGlobals.linkDown = 0;
    if (AppState* s = CurrentAppState()) s->localSideFlag = 2;
    VRH_RoomMgr::NewRoom(ROOM_NETSTORY);
    Play(1);
    Check(Room() != nullptr, "room 11 did not open");
}

// What holds after every pass.
void CheckRoom() {
    NetStory* r = Room();
    if (!r) {
        Check(VRH_RoomMgr::CurrentRoom() != ROOM_WORLD, "a battle began without the room asking for it");
        return;
    }
    for (int who : {NetStory::kOwn, NetStory::kPeer})
        Check(r->Region(who) >= -1 && r->Region(who) < NETSTORY_REGIONS, "the room holds a region that is none");
    Check(r->CursorX(NetStory::kPeer) >= -1 && r->CursorX(NetStory::kPeer) <= 319 &&
              r->CursorY(NetStory::kPeer) >= -1 && r->CursorY(NetStory::kPeer) <= 399,
          "the other cursor is off the screen");
    if (VRH_RoomMgr::PendingRoom() == ROOM_WORLD) {
        const int32 n = r->MetFrame(), region = r->MetRegion(), seed = r->MetSeed();
        Check(n >= 0 && region >= 0 && region < NETSTORY_REGIONS, "a battle asked for without two frames that met");
        // The other room takes in the frames the room sent last: what it
        // still sends meanwhile, which the room no longer reads, is let
        // through and thrown away.
        auto told = [n] {
            for (const Told& t : gOwnTold)
                if (t.frame == n) return true;
            return false;
        };
        for (int i = 0; i < 256 && !told(); ++i) {
            while (gCommMgr->PacketAvailable(nullptr)) gCommMgr->DiscardMessage();
            gPeer->Settle();
        }
        // The room's own frame of that number, with the choice the frames
        // before it told standing.
        bool chosen = false, ownMet = false;
        for (const Told& t : gOwnTold) {
            if (t.type == NS_DONE) chosen = true;
            if (t.type == NS_CANCEL) chosen = false;
            if (t.frame == n) ownMet = chosen && t.point == region && t.seed == seed;
        }
        Check(ownMet, "a battle asked for on a frame of the room's own that did not carry the choice or the seed");
        // A frame of the other room of that number on that seed, and a
        // choice of that region among the other room's frames.
        bool otherChose = false, otherMet = false;
        for (const Told& t : gOtherTold) {
            otherChose |= t.type == NS_DONE && t.point == region;
            otherMet |= t.frame == n && t.seed == seed;
        }
        Check(otherChose && otherMet, "a battle asked for on a choice or a frame the other room did not send");
        Check(seed >= 1 && seed <= NETSTORY_SEED_MAX && gGlobals.syncRandom.GetSeed() == uint32(seed),
              "a battle asked for on a seed the frames did not carry");
        char name[12];
        std::snprintf(name, sizeof name, "%d", int(NetStoryScenario(region)));
        Check(std::strcmp(CurrentAppState()->scenarioName, name) == 0, "the battle is not the region's");
    }
}

void Pass() {
    if (VRH_RoomMgr::PendingRoom() != ROOM_NONE) return;
    Play(1);
    CheckRoom();
}

void Click(int32 x, int32 y, bool right) {
    NetStory* r = Room();
    if (!r || VRH_RoomMgr::PendingRoom() != ROOM_NONE) return;
    Message m{};
    m.msgClass = MSG_EVENT;
    m.type = EV_MOUSE_UP;
    m.value = right ? 2 : 1;
    m.x = x;
    m.y = y;
    r->HandleMsg(m);
}

// Before the first input: both choices meet on a region and the battle is
// asked for on the other room's seed.
void CheckThatTheRoomAgrees() {
    EnterRoom();
    gOther.point = 7;
    gOther.type = NS_DONE;
    for (int i = 0; i < 3; ++i) Pass();
    Check(Room() && Room()->Chosen(NetStory::kPeer) && Room()->Region(NetStory::kPeer) == 7,
          "the other room's choice did not arrive");
    for (int32 x = 0; x < 320 && Room()->Region(NetStory::kOwn) != 7; ++x)
        for (int32 y = 0; y < 320; y += 2)
            if (NetStory::RegionUnder(x, y) == 7) {
                Click(x, y, false);
                break;
            }
    Pass();
    Check(VRH_RoomMgr::PendingRoom() == ROOM_WORLD && gGlobals.syncRandom.GetSeed() == uint32(gOther.seed),
          "both choosing region 7 asked for no battle on the agreed seed");
    std::fprintf(stderr, "fuzz_netstory: the room agrees with the other room and asks for the battle\n");
}

uint8 Kind(uint8 value) {
    static constexpr uint8 kMessages[] = {0, 1, 4};
    return value <= 5 ? value : kMessages[value % std::size(kMessages)];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CheckThatTheRoomAgrees();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    EnterRoom();
    Input in(data, size);
    size_t messages = 0;
    while (in.left() > 0 && Room()) {
        switch (Kind(in.u8())) {
            case 0: {
                const int32 type = in.u8();
                std::vector<uint8> b = in.bytes(in.u8());
                if (++messages < kMessagesMax) gOther.after.push_back(Sent(type, std::move(b)));
                break;
            }
            case 1: {
                const int32 type = NS_FRAME + in.u8() % 3;
                const std::vector<uint8> f = in.bytes(20);
                NetStoryFrame g;
                g.frame = Get32(f, 0);
                g.seed = Get32(f, 4);
                g.mouseX = Get32(f, 8);
                g.mouseY = Get32(f, 12);
                g.point = Get32(f, 16);
                std::vector<uint8> b(NETSTORY_FRAME_BYTES);
                WriteNetStoryFrame(g, b.data());
                if (++messages < kMessagesMax) gOther.after.push_back(Sent(type, std::move(b)));
                break;
            }
            case 2: {
                const int32 x = in.u16() % 320, y = in.u16() % 400;
                Click(x, y, in.u8() & 1);
                break;
            }
            case 3: {
                const uint8 r = in.u8();
                gOther.point = r < NETSTORY_REGIONS ? r : gOther.point;
                gOther.type = r < NETSTORY_REGIONS ? NS_DONE : NS_CANCEL;
                break;
            }
            case 4: Pass(); break;
            default: {
                gOther.x = in.u16() % 320;
                gOther.y = in.u16() % 400;
                break;
            }
        }
    }
    for (int i = 0; i < kPassesAtTheEnd; ++i) Pass();
    return 0;
}
