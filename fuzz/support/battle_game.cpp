#include "battle_game.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <SDL.h>

#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "LEGENDOP.HPP"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "WINLOSE.HPP"
#include "WORLD.HPP"
#include "file_linux.hpp"
#include "fuzz_support.hpp"
#include "os_linux.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;

namespace vrhfuzz {

namespace {

int64_t gNow = int64_t(4321) * 1000000000;
int64_t Now() { return gNow; }
void Sleep(uint32 ms) { gNow += int64_t(ms) * 1000000; }

std::vector<std::string> gLoose;

}  // namespace

void AdvanceClock(int64_t nanos) { gNow += nanos; }

void StartProgram(const char* tag) {
    static bool started = false;
    if (started) return;
    started = true;
    EnterDataCopy(tag);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Every save ends in a sync to the disk, which on a busy disk takes up
    // to most of a second: the saves go to memory where they can.
    setenv("APPDATA", (fs::path(MemoryScratch(tag)) / "appdata").c_str(), 1);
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
    // Nobody sees the window: presenting it would be most of a pass's time.
    VideoSetPresentingForTest(false);
    MainStartUp(2, argv, 12345);
    Check(VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU, "the program did not start at the main menu");
    // Loose files of the data copy come before its stuff files.
    if (gResMgr) gResMgr->SetStuffFirst(false);
}

bool InBattle() { return VRH_RoomMgr::CurrentRoom() == ROOM_WORLD && CurrentWorld() != nullptr; }

namespace {

// The windows a battle opens at its start (the scenario's objectives, a
// legend campaign's opponent) are closed as the player closes them: they
// hold a battle that is not a link game, and no player leaves the battle
// from under them (a room switch with one still open would leave it
// drawing what the battle took with it).
void CloseStartWindows() {
    for (int guard = 0; guard < 4 && gContextMgr; ++guard) {
        ListNode* n = gContextMgr->Contexts().FirstNode();
        Object* front = n ? AFindObject<Object>(grip(n->value)) : nullptr;
        if (LegendOpponent* l = dynamic_cast<LegendOpponent*>(front))
            l->Cleanup();
        else if (WinLose* w = dynamic_cast<WinLose*>(front))
            w->Cleanup();
        else
            break;
    }
}

}  // namespace

bool EnterBattle(int32 scenario, int32 gameMode) {
    AppState* s = CurrentAppState();
    Check(s != nullptr, "the program has no application state");
    std::snprintf(s->scenarioName, sizeof s->scenarioName, "%d", int(scenario));
    gGlobals.gameMode = gameMode;
    VRH_RoomMgr::NewRoom(ROOM_WORLD);
    Play(1);
    if (InBattle()) CloseStartWindows();
    return InBattle();
}

void Play(int passes) {
    for (int i = 0; i < passes; ++i)
        if (!MainPass()) return;
}

namespace {

void PressKey(SDL_Scancode code, SDL_Keycode key) {
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
}

bool LinkEnderShown() { return CurrentAppState() && CurrentAppState()->linkEnderShown; }

}  // namespace

void LeaveBattle() {
    // The popup of a link that ended is answered as a player answers it:
    // Escape quits the game (the popup closes as it goes).
    for (int i = 0; i < 3 && LinkEnderShown(); ++i) {
        PressKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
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

bool EnterLinkBattle(std::unique_ptr<vrhtest::ScriptedPeer>& peer, int32 scenario) {
    Check(gCommMgr != nullptr, "the program has no link manager");
    // The popup of a link that ended is answered as a player who plays on
    // against the computer answers it (P), and the next battle follows from
    // wherever the last one stands, as a menu would start it.
    for (int i = 0; i < 3 && LinkEnderShown(); ++i) {
        PressKey(SDL_SCANCODE_P, SDLK_p);
        Play(2);
    }
    for (int i = 0; i < 10 && VRH_RoomMgr::PendingRoom() != ROOM_NONE; ++i) Play(1);
    // Every link game on a line of its own: what the last one left half-sent
    // goes with it. This machine's end of the last line was the manager's.
    TComm* held = gCommMgr->Device();
    std::unique_ptr<vrhtest::ScriptedPeer> last = std::move(peer);
    if (last) last->Stop();
    peer = std::make_unique<vrhtest::ScriptedPeer>([](uint32 ms) { AdvanceClock(int64_t(ms) * 1000000); });
    Check(gCommMgr->Open(peer->Device(), 0) == COMM_OK, "the in-memory link does not open");
    if (last && held == last->Device()) delete held;
    last.reset();
    while (gCommMgr->PacketAvailable(nullptr)) gCommMgr->DiscardMessage();
    peer->Start();
    gGlobals.linkDown = 0;
    if (!EnterBattle(scenario, GM_LINK)) return false;
    World* w = CurrentWorld();
    return w && !gGlobals.linkDown && w->HasRemoteSide();
}

}  // namespace vrhfuzz
