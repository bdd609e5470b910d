#include "battle_game.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <SDL.h>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "WORLD.HPP"
#include "file_linux.hpp"
#include "fuzz_support.hpp"
#include "os_linux.hpp"

namespace fs = std::filesystem;

namespace vrhfuzz {

namespace {

int64_t gNow = int64_t(4321) * 1000000000;
int64_t Now() { return gNow; }
void Sleep(uint32 ms) { gNow += int64_t(ms) * 1000000; }

std::vector<std::string> gLoose;

void Put32(std::vector<uint8>& out, int32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8(uint32(v) >> (8 * i)));
}

}  // namespace

void AdvanceClock(int64_t nanos) { gNow += nanos; }

void StartProgram(const char* tag) {
    static bool started = false;
    if (started) return;
    started = true;
    const std::string dir = EnterDataCopy(tag);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("APPDATA", (fs::path(dir) / "appdata").c_str(), 1);
    unsetenv("LOCALAPPDATA");
    unsetenv("VRH_SCREENSHOT");
    OsForgetSaveDir();
    OsSetClockSource(&Now);
    OsSetSleeper(&Sleep);
    OsResetPacer();
    ResourceMgr::SetRetryDelayForTest(0);
    gGlobals = GameGlobals();
    SquibRes::SetBase(0);
    MainSetStartPauseForTest(0);
    static std::string a0 = "vrh", a1 = "-NOINTRO";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    MainStartUp(2, argv, 12345);
    Check(VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU, "the program did not start at the main menu");
    // Loose files of the data copy come before its stuff files.
    if (gResMgr) gResMgr->SetStuffFirst(false);
}

bool InBattle() { return VRH_RoomMgr::CurrentRoom() == ROOM_WORLD && CurrentWorld() != nullptr; }

bool EnterBattle(int32 scenario, int32 gameMode) {
    AppState* s = CurrentAppState();
    Check(s != nullptr, "the program has no application state");
    std::snprintf(s->scenarioName, sizeof s->scenarioName, "%d", int(scenario));
    gGlobals.gameMode = gameMode;
    VRH_RoomMgr::NewRoom(ROOM_WORLD);
    Play(1);
    return InBattle();
}

void Play(int passes) {
    for (int i = 0; i < passes; ++i)
        if (!MainPass()) return;
}

void LeaveBattle() {
    // The popup of a link that ended is answered as a player answers it:
    // Escape quits the game (the popup closes as it goes).
    for (int i = 0; i < 3 && CurrentAppState() && CurrentAppState()->linkEnderShown; ++i) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            e.key.keysym.sym = SDLK_ESCAPE;
            SDL_PushEvent(&e);
        }
        Play(2);
    }
    if (VRH_RoomMgr::CurrentRoom() != ROOM_MAINMENU) {
        VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        Play(1);
    }
    gGlobals.linkDown = 0;
}

std::vector<uint8> ResourceBytes(uint8 type, int32 number) {
    const grip g = ALoad(type, number, true);
    Resource* r = g ? AFindObject<Resource>(g) : nullptr;
    if (!r) return {};
    return std::vector<uint8>(r->Data(), r->Data() + r->Size());
}

void PutLooseResource(uint8 type, int32 number, const std::vector<uint8>& data) {
    char name[RES_PATH_MAX];
    Check(gResMgr && gResMgr->LooseFileName(name, type, number, 0), "no loose file name");
    const std::vector<uint8> bytes = LooseResourceFile(type, data);
    PutFile(name, bytes.data(), bytes.size());
    gLoose.push_back(name);
    OsClearNameCache();
}

void RemoveLooseFiles() {
    std::error_code ec;
    for (const std::string& f : gLoose) fs::remove(f, ec);
    gLoose.clear();
    OsClearNameCache();
}

// ---------------------------------------------------------------------------
// The peer

uint8 FuzzPeer::Send(CommPacket* p, bool) {
    if (p->arg == VMSG_TURN && p->len >= 24) {
        int32 turn = 0, check = 0;
        std::memcpy(&turn, p->data + 4, 4);
        std::memcpy(&check, p->data + 8, 4);
        for (Packet& q : before) inbox.push_back(std::move(q));
        before.clear();
        Packet answer{VMSG_TURN, {}};
        Put32(answer.data, 0);
        Put32(answer.data, turn);
        Put32(answer.data, check);
        // Unless the input sets it, the mana this machine held of the peer's
        // side when it sent its turn, as a peer in step gives it.
        World* w = CurrentWorld();
        Put32(answer.data, mana != kHeldMana ? mana : w ? w->PeerManaAtTurn() : 0);
        Put32(answer.data, actionCount);
        Put32(answer.data, 0);
        answer.data.insert(answer.data.end(), actions.begin(), actions.end());
        inbox.push_back(std::move(answer));
        actions.clear();
        actionCount = 0;
    }
    return COMM_OK;
}

uint8 FuzzPeer::Receive(CommPacket* out) {
    if (inbox.empty()) return SetError(COMM_PACKET_NOT_AVAILABLE);
    const Packet p = std::move(inbox.front());
    inbox.pop_front();
    uint8* data = out->data;
    *out = CommPacket{};
    out->data = data;
    out->type = COMM_XFER_BLOCK_DATA;
    out->arg = p.arg;
    // The link manager has checked the length against the caller's buffer.
    const size_t n = p.data.size();
    out->len = int32(n);
    if (n) std::memcpy(data, p.data.data(), n);
    return COMM_OK;
}

int FuzzPeer::PacketAvailable() {
    if (inbox.empty()) {
        AdvanceClock(250'000'000);  // a quarter second
        return 0;
    }
    rx_ = CommPacket{};
    rx_.type = COMM_XFER_BLOCK_DATA;
    rx_.arg = inbox.front().arg;
    rx_.len = int32(inbox.front().data.size());
    return 1;
}

uint8 FuzzPeer::DiscardPacket() {
    if (!inbox.empty()) inbox.pop_front();
    return COMM_OK;
}

bool EnterLinkBattle(FuzzPeer*& peer, int32 scenario) {
    if (!peer) {
        peer = new (NewSystem) FuzzPeer;
        Check(gCommMgr && gCommMgr->Open(peer, 0) == COMM_OK, "the in-memory peer does not open");
    }
    peer->before.clear();
    peer->inbox.clear();
    peer->actions.clear();
    peer->actionCount = 0;
    gGlobals.linkDown = 0;
    if (!EnterBattle(scenario, GM_LINK)) return false;
    World* w = CurrentWorld();
    return w && !gGlobals.linkDown && w->HasRemoteSide();
}

}  // namespace vrhfuzz
