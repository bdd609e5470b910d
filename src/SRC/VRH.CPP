// The program's Main: start-up, the command-line options, the main loop and
// shut-down.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "APIRES.HPP"
#include "COMMMGR.HPP"
#include "CONTEXT.HPP"
#include "DEBUGLOG.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "RESMGR.HPP"
#include "SAVEMENU.HPP"
#include "SNAP.HPP"
#include "WORLD.HPP"
#include "SAVEMGR.HPP"
#include "SOUNDMGR.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHFUNCS.HPP"
#include "VRHROOM.HPP"
#include "movie_linux.hpp"
#include "os_linux.hpp"

namespace {

constexpr uint32 kDefaultStartPauseMs = 4000;
constexpr uint32 kFailedConnectPauseMs = 1000;
constexpr uint32 kLinkTimeoutTicks = 1200;  // 60 seconds
// The game clock of both machines once linked, as the starting-point room
// starts its battle's.
constexpr uint32 kLinkedClockTicks = 1001;
constexpr int kEventRing = 64;
constexpr int kNoticeRing = 64;
constexpr uint16 kEventMask = EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN;  // 22
constexpr int32 kMainFont = 9050;
constexpr int32 kQuoteTable = 6000;
constexpr uint32 kQuoteCount = 1000;
constexpr uint32 kQuoteFirst = 1010;
constexpr int32 kMenuTexts = 7010;

uint32 gStartPauseMs = kDefaultStartPauseMs;
uint32 gLinkDeadline = 0;
Mono* gMainMono = nullptr;

void MonoOut(const char* text) {
    if (gMono) gMono->Out("%s", text);
}

// The mouse poll between the steps of a pass, so that the cursor keeps moving
// while a step takes time.
void Poll() { MouseInt::Poll(); }

TClock& GameClock() { return gEventMgr->GameClock(); }

// Copies text into out (size bytes), cut to fit.
void CopyText(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number that follows an option's text.
int32 NumberAfter(const char* copy, const char* option) {
    return int32(std::atoi(copy + std::strlen(option)));
}

// The console's text mode at exit. The DOS game ran "mode co80" through
// system() here to put the console back into 80-column colour text after
// its graphics mode. On this platform the game draws in a window and never
// changes the terminal, so there is nothing to put back; and running a DOS
// console command through a shell would only start whatever program named
// "mode" comes first on the PATH. So no shell and no program is run.
void RestoreTextConsole() {}

// The game clock's pause follows the battle's paused flag.
void FollowBattleClock(World* world) {
    AppState* s = CurrentAppState();
    if (!world || !s) return;
    const uint8 paused = world->Paused() ? 1 : 0;
    if (paused == s->clockPaused) return;
    if (s->clockPaused)
        GameClock().Resume();
    else
        GameClock().Pause();
    s->clockPaused = paused;
}

void PumpLink() {
    if (gGlobals.gameMode == GM_LINK && !gGlobals.linkDown && gCommMgr) gCommMgr->Pump(false);
    Poll();
}

// The network link asked for with "-NET".
void ConnectNetwork(AppState& state) {
    TNetwork* device = new (NewSystem) TNetwork;
    commDevice = device;
    SetCommWaitProc(&LinkTimeoutTick);
    gCommMgr->Open(device, 0);
    MonoOut("Attempting connection...\n");
    if (gCommMgr->Connect() != COMM_OK) {
        MonoOut("Main() - error, commMgr->Connect() failed\n");
        OsDelay(kFailedConnectPauseMs);
        state.netRequested = 0;
        return;
    }
    MonoOut("Main() - connection established\n");
    // The wait for the peer took its time on one machine more than on the
    // other: both clocks start again together, so that the battle's turns
    // name the same ticks on both.
    GameClock().SetTicks(kLinkedClockTicks);
    const int side = state.localSideFlag == 2 ? 4 : 2;
    state.sideControllers[side] = gCommMgr->GetNodeId();
    if (gMono) gMono->Out("User ID==%d\n", int(gCommMgr->GetNodeId()));
}

// A restore that failed left the game as it was; the player is told that
// the saved game could not be read (when the text is there to say it).
void ShowRestoreFailed() {
    if (!gResMgr || !AResExists(RES_TEXT, kMenuTexts + SquibRes::Base())) return;
    SquibRes texts;
    if (!texts.GetSquib(kMenuTexts, SAVE_MENU_TEXT_UNREADABLE, true)) return;
    (new VRH_ErrorPopup)->Show(kMenuTexts, SAVE_MENU_TEXT_UNREADABLE, ROOM_NONE);
}

}  // namespace

void MainOpenLinkEnder() {
    AppState* s = CurrentAppState();
    if (!s || s->linkEnderShown) return;
    (new VRH_WorldEnderPopup)->Setup();
    s->linkEnderShown = 1;
}

// ---------------------------------------------------------------------------
// Options

void ReadOptions(int argc, char** argv, AppState& state) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        char copy[OPTION_TEXT_MAX + 1];
        size_t n = 0;
        for (; arg[n] && n < OPTION_TEXT_MAX; ++n)
            copy[n] = char(std::toupper(static_cast<unsigned char>(arg[n])));
        copy[n] = 0;

        if (copy[0] != '-') {
            // A scenario number: only one that fits the name's 7 characters
            // is taken, since a cut one would name another scenario.
            if (std::atoi(copy) != 0 && std::strlen(arg) < sizeof state.scenarioName) {
                CopyText(state.scenarioName, sizeof state.scenarioName, arg);
                state.scenarioGiven = 1;
            }
            continue;
        }
        if (std::strcmp(copy, "-NOINTRO") == 0) {
            state.noIntro = 1;
        } else if (StartsWith(copy, "-NOWIN")) {
            state.winChecksOn = 0;
        } else if (StartsWith(copy, "-NOFOG")) {
            state.fogOn = 0;
        } else if (StartsWith(copy, "-NET")) {
            gGlobals.gameMode = GM_LINK;
            state.netRequested = 1;
            ASeedRandom(42);
        } else if (StartsWith(copy, "-PENTIUM")) {
            // accepted; no effect
        } else if (StartsWith(copy, "-MUSIC")) {
            gGlobals.musicOverride = NumberAfter(copy, "-MUSIC");
        } else if (StartsWith(copy, "-AIUNITS")) {
            gGlobals.aiUnitMultiplier = NumberAfter(copy, "-AIUNITS");
        } else if (StartsWith(copy, "-AI")) {
            gGlobals.aiOverride = NumberAfter(copy, "-AI");
        } else if (StartsWith(copy, "-FRENCH")) {
            SquibRes::SetBase(2);
        } else if (StartsWith(copy, "-GERMAN")) {
            SquibRes::SetBase(1);
        } else if (StartsWith(copy, "-ENGLISH")) {
            SquibRes::SetBase(0);
        } else if (StartsWith(copy, "-SHOWOFF")) {
            gGlobals.gameMode = GM_SHOWOFF;
        } else if (StartsWith(copy, "-HACKRES")) {
            if (gResMgr) gResMgr->SetStuffFirst(false);
        } else if (StartsWith(copy, "-SIDE")) {
            switch (copy[5]) {
            case '0':
                state.localSideFlag = 1;
                state.sideControllers[2] = SIDE_UNASSIGNED;
                state.sideControllers[4] = SIDE_UNASSIGNED;
                break;
            case '1':
                state.localSideFlag = 2;
                state.sideControllers[2] = SIDE_LOCAL;
                state.sideControllers[4] = SIDE_UNASSIGNED;
                break;
            case '2':
                state.localSideFlag = 4;
                state.sideControllers[2] = SIDE_UNASSIGNED;
                state.sideControllers[4] = SIDE_LOCAL;
                break;
            default:
                if (gMono) gMono->Out("Invalid option to command line arg %s\n", copy);
                break;
            }
        }
    }
}

int32 FirstRoom(AppState& state) {
    if (state.scenarioGiven) {
        SetStoryLine(state.scenarioName);
        return ROOM_WORLD;
    }
    if (gGlobals.gameMode == GM_SHOWOFF) return ROOM_WORLD;
    if (state.noIntro) return ROOM_MAINMENU;
    return ROOM_CINE;
}

// ---------------------------------------------------------------------------
// The link's wait and the closing quote

int LinkTimeoutTick(int phase) {
    const uint32 now = GameClock().GetTicks();
    if (phase == 0) gLinkDeadline = now + kLinkTimeoutTicks;
    if (gEventMgr) gEventMgr->Process();
    GameClock().Update();
    if (gMono) gMono->Out("%3d seconds til timeout    \r", int((gLinkDeadline - now) / 20));
    return gLinkDeadline < now ? 1 : 0;
}

void PickExitQuote() {
    exitQuote[0] = 0;
    exitAttribution[0] = 0;
    // Without the table there is no quote (a text-table load would be fatal).
    if (!gResMgr || !AResExists(RES_TEXT, kQuoteTable + SquibRes::Base())) return;
    SquibRes texts;
    const char* count = texts.GetSquib(kQuoteTable, kQuoteCount, true);
    const int32 n = count ? int32(std::atoi(count)) : 0;
    if (n <= 0) return;
    const int32 k = ARandom(n);
    const uint64_t entry = uint64_t(kQuoteFirst) + 10u * uint64_t(k);
    if (entry + 1 > UINT32_MAX) return;
    const char* quote = texts.GetSquib(kQuoteTable, uint32(entry), true);
    if (!quote) return;
    CopyText(exitQuote, sizeof exitQuote, quote);
    const char* who = texts.GetSquib(kQuoteTable, uint32(entry + 1), true);
    const int32 a = who ? int32(std::atoi(who)) : 0;
    if (a <= 0) return;
    CopyText(exitAttribution, sizeof exitAttribution, texts.GetSquib(kQuoteTable, uint32(a), true));
}

// ---------------------------------------------------------------------------
// Start-up

void MainSetStartPauseForTest(uint32 ms) { gStartPauseMs = ms; }

uint32 MainLocalSeed(uint32 seconds) {
    uint64_t x = seconds;
    x = x * 0x9E3779B97F4A7C15ull ^
        uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        x ^= uint64_t(device()) << 32 | device();
    } catch (const std::exception&) {
        // No source of the system's own: the clock and the place of this
        // process's stack serve.
    }
    const int here = 0;
    x ^= uint64_t(reinterpret_cast<uintptr_t>(&here)) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return uint32(x % 2147483646u) + 1;
}

void MainStartUp(int argc, char** argv, uint32 seed) { MainStartUp(argc, argv, seed, seed); }

void MainStartUp(int argc, char** argv, uint32 seed, uint32 localSeed) {
    ASeedRandom(seed);
    SeedRandom(localSeed);

    Mono* mono = new Mono;
    gMainMono = mono;
    const grip monoGrip = AGetGrip(mono);
    ASetNoSave(monoGrip, false);
    ASetKeep(monoGrip, false);
    mono->SetWindow(0, 7, 79, 12);
    mono->Out("Monochrome output initialized\n");
    OsDelay(gStartPauseMs);

    mono->Out("EventMgr initializing\n");
    new (NewSystem) EventMgr(kNoticeRing, kEventRing);
    AInstallInputHooks();
    ASetClockUpdate(false);

    mono->Out("ContextMgr initializing\n");
    new (NewSystem) ContextMgr;

    mono->Out("ResMgr initializing\n");
    new (NewSystem) ResourceMgr;

    mono->Out("SoundMgr initializing\n");
    new (NewSystem) SoundMgr;
    gSoundMgr->Init("sound.cfg");
    MovieUseSoundDriver(int(gSoundMgr->DeviceOpen()), 0);

    mono->Out("GraphMgr initializing\n");
    new (NewSystem) GraphicsMgr(1);
    mono->Out("%dk free after platform initialization\n", int(OsTotalFreeMemory() / 1024));

    new (NewSystem) FontMgr;
    gFontMgr->SetFont(kMainFont);
    gFontMgr->SetForeColor(5);
    gFontMgr->SetBackColor(254);

    MouseInt* mouse = new (NewSystem) MouseInt;
    mouse->SetResolution(0, 0, ROOM_MOUSE_MAX_X, ROOM_MOUSE_MAX_Y);
    mouse->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_ARROW, 256);
    mouse->Hide();

    gSaveMgr.Register(&SaveRestoreGlobals, GAME_GLOBALS_LAYOUT);
    World::InstallWorldEnderAnswers();

    VRH_Application* app = new VRH_Application;
    gGlobals.appGrip = app->OwnGrip();
    gApp = app;
    AppState& state = app->state;
    app->SetMsgMask(kEventMask);
    CopyText(state.scenarioName, sizeof state.scenarioName, "9110");
    state.scenarioGiven = 0;
    state.fogOn = 1;
    state.winChecksOn = 1;
    state.localSideFlag = 2;
    state.noIntro = 0;
    const int32 controllers[SIDES] = {SIDE_UNASSIGNED, SIDE_UNASSIGNED, SIDE_LOCAL,
                                      SIDE_UNASSIGNED, SIDE_UNASSIGNED};
    std::memcpy(state.sideControllers, controllers, sizeof controllers);

    ReadOptions(argc, argv, state);

    app->Activate(true);
    gContextMgr->SetMsgMask(kEventMask);

    new (NewSystem) TCommMgr;
    if (state.netRequested) ConnectNetwork(state);

    mono->Out("KORVE engine initialized\n");

    for (int side : {2, 4})
        if (state.sideControllers[side] == SIDE_UNASSIGNED) state.sideControllers[side] = SIDE_COMPUTER;

    VRH_RoomMgr::NewRoom(FirstRoom(state));
    VRH_RoomMgr::SwitchRoom();
}

// ---------------------------------------------------------------------------
// The main loop

bool MainPass() {
    if (!gContextMgr || gContextMgr->QuitRequested()) return false;

    // 2. The pointers found again from their grips (a restore or a
    // reallocation moves objects). The battle is looked up at each use.
    gApp = AFindObject<VRH_Application>(gGlobals.appGrip);
    VRH_RoomMgr::GetRoom();
    Poll();

    // 3. A pending room switch.
    VRH_RoomMgr::SwitchRoom();
    Poll();

    // 4. Input and notices; the platform pumps its events here.
    TClock& clock = GameClock();
    const uint32 passStart = clock.GetTicks();
    gEventMgr->Process();
    Poll();

    // 5. The clock: with a battle one tick a pass, never more; a paused
    // clock cannot move, so the pass does not wait for it. While the
    // snapshot service takes a picture a pass, the clock moves exactly two
    // ticks a pass instead of following real time.
    Snap* snap = Snap::Current(false);
    const bool autoSnapshot = snap && snap->AutoOn();
    if (autoSnapshot && clock.PauseCount() <= 0) clock.SetTicks(passStart + 2);
    if (World* world = CurrentWorld()) {
        const uint32 t = autoSnapshot ? passStart + 2 : clock.GetTicks();
        if (!autoSnapshot) {
            clock.Update();
            // One sleep to the moment the clock moves (not a millisecond at
            // a time: a pass would wake up to fifty times for nothing).
            while (clock.GetTicks() == t && clock.PauseCount() <= 0) {
                Poll();
                OsDelay(TClock::MsToNextTick());
                clock.Update();
            }
            if (clock.GetTicks() > t + 1) clock.SetTicks(t + 1);
        }
        if (!world->SendTurn()) {
            Poll();
            MainOpenLinkEnder();
        }
        if (World* w = CurrentWorld()) w->ProcessActions();
        Poll();
    } else if (!autoSnapshot) {
        clock.Update();
    }

    PumpLink();                               // 6
    gContextMgr->Cycle();                     // 7
    Poll();
    PumpLink();                               // 8
    if (gGraphicsMgr) gGraphicsMgr->Update();  // 9
    if (autoSnapshot)  // the picture of this pass
        if (Snap* s = Snap::Current(false)) s->AutoSnapshot();
    Poll();
    PumpLink();                               // 10
    if (gSoundMgr) gSoundMgr->Poll();         // 11

    // 12. The peer's turn; the pools swap even after a failed receive.
    if (World* world = CurrentWorld()) {
        world->SetTurnCounter(world->TurnCounter() + 1);
        if (!world->ReceiveTurn()) {
            Poll();
            MainOpenLinkEnder();
        }
        if (World* w = CurrentWorld()) w->SwapPools();
    }

    MainSaveRestore();                 // 13
    FollowBattleClock(CurrentWorld());  // 14
    OsPaceGameTick();                  // 15
    Poll();
    return true;
}

void MainSaveRestore() {
    if (netRestoreRequest) restoreNum = netRestoreRequest;
    // A link save: at once where no turns go to a peer, else in the pass
    // whose turn exchange settled its number (VRH.HPP). Nothing of it comes
    // from the synchronised generator, which both machines must draw alike.
    bool linkSave = false;
    if (netSaveRequest) {
        const World* world = CurrentWorld();
        if (netSaveSettled || !world || !world->ExchangesTurns()) {
            if (!netSaveSettled) netSaveNum = Random(LINK_SAVE_NUMBERS);
            saveSlot = netSaveRequest;
            std::snprintf(saveDescription, sizeof saveDescription, "%d", int(netSaveNum));
            linkSave = true;
        }
    }
    const uint16* version = gGlobals.saveVersion;
    if (saveSlot) {
        const int result = gSaveMgr.Save(saveSlot, version[0], version[1], version[2], saveDescription);
        if (result != SAVE_OK) {
            // The game goes on; the player sees that nothing was saved.
            char text[40];
            std::snprintf(text, sizeof text, "save failed.  error #%d", result);
            OsLog("%s", text);
            (new VRH_ErrorPopup)->ShowText(text, 0);
        }
        if (linkSave) {
            netSaveRequest = 0;
            netSaveSettled = 0;
        }
        saveSlot = 0;
    }
    if (restoreNum) {
        const int result = gSaveMgr.Load(restoreNum, version[0], version[1], version[2]);
        if (result != SAVE_OK) {
            gGameLog.Printf("Restore failed!  Error %d\n", result);
            OsLog("restore of slot %d failed: error %d", int(restoreNum), result);
        }
        netRestoreRequest = 0;
        restoreNum = 0;
        VRH_RoomMgr::GetRoom();
        gApp = AFindObject<VRH_Application>(gGlobals.appGrip);
        if (World* world = CurrentWorld()) {
            world->Archive(RESTORE_END, nullptr);
            if (result == SAVE_OK) world->RejoinLink();
            VRH_RoomMgr::GetRoom();
            if (gSoundMgr) gSoundMgr->Poll();
            if (AppState* s = CurrentAppState()) s->clockPaused = 1;
            world->Pause(false, true);
            FollowBattleClock(world);
        } else {
            VRH_Room* room = VRH_RoomMgr::GetRoom();
            if (gSoundMgr) gSoundMgr->Poll();
            if (room) room->Pause(false, true);
        }
        if (result != SAVE_OK) ShowRestoreFailed();
        Poll();
    }
}

// ---------------------------------------------------------------------------
// Shut-down

void MainShutDown() {
    PickExitQuote();
    VRH_RoomMgr::CloseRoom();
    if (gCommMgr) {
        gCommMgr->Disconnect();
        gCommMgr->DiscardMessage();
        delete gCommMgr;
        gCommMgr = nullptr;
    }
    // The manager deleted the device it owned; a later start (the tests
    // start the program again in one process) must not delete it again.
    commDevice = nullptr;
    Snap::Release();

    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip)) delete app;
    gGlobals.appGrip = 0;
    gApp = nullptr;
    if (gGraphicsMgr) gGraphicsMgr->Update();

    delete gContextMgr;
    delete gGraphicsMgr;
    delete gFontMgr;
    delete gSoundMgr;
    delete gResMgr;
    delete gEventMgr;
    delete AMouseInt();
    delete gMainMono;
    gMainMono = nullptr;

    RestoreTextConsole();
    if (exitQuote[0]) {
        std::printf("\n%s\n", exitQuote);
        std::printf("%s\n", exitAttribution);
        std::fflush(stdout);
    }
}

int Main(int argc, char** argv) {
    const uint32 now = uint32(std::time(nullptr));
    OsInit();
    if (argc >= 2 && argv[1] && (std::strcmp(argv[1], "?") == 0 || std::strcmp(argv[1], "-HELP") == 0))
        return 0;
    MainStartUp(argc, argv, now, MainLocalSeed(now));
    while (MainPass()) {
    }
    MainShutDown();
    return 0;
}
