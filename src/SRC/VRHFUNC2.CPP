// The game globals record, the two random generators, the main loop's
// request words and the globals' archive callback; the drawing routines that
// compose cels into cels.
#include <algorithm>
#include <cstring>

#include "APIGRAPH.HPP"
#include "RECT.HPP"
#include "VGABUF.HPP"
#include "VRHFUNCS.HPP"

#include "APIRES.HPP"
#include "DEBUGLOG.HPP"
#include "MEMMGR.HPP"
#include "RESOURCE.HPP"
#include "TEXT.HPP"
#include "SNAP.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

constinit GameGlobals gGlobals;

uint16 saveSlot = 0;
char saveDescription[40] = {};
uint16 restoreNum = 0;
uint16 netSaveRequest = 0;
uint16 netRestoreRequest = 0;
int32 netSaveNum = 666;
uint8 netSaveSettled = 0;
char exitQuote[256] = {};
char exitAttribution[96] = {};

Snap* gSnap = nullptr;
TComm* commDevice = nullptr;

void CharacterRecord::Clear() {
    id = -1;
    body = face = head = colour = 0;
    std::memset(name, 0, sizeof name);
}

void CharacterRecord::SetName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (!text) return;
    const size_t n = strnlen(text, CHAR_NAME_MAX - 1);
    std::memcpy(name, text, n);
}

// ---------------------------------------------------------------------------
// The record.

namespace {

constexpr uint32 kStateMax = 0x7FFFFFFE;  // TRandom states lie in 1 .. 2^31 - 2

void PutI32s(ByteWriter& w, const int32* v, int n) {
    for (int i = 0; i < n; ++i) w.i32(v[i]);
}
void GetI32s(ByteReader& r, int32* v, int n) {
    for (int i = 0; i < n; ++i) v[i] = r.i32();
}

void PutCharacter(ByteWriter& w, const CharacterRecord& c) {
    w.i32(c.id);
    w.i32(c.body);
    w.i32(c.face);
    w.i32(c.head);
    w.i32(c.colour);
    w.i32(c.category);
    w.bytes(c.name, CHAR_NAME_BYTES);
}
void GetCharacter(ByteReader& r, CharacterRecord& c) {
    c.id = r.i32();
    c.body = r.i32();
    c.face = r.i32();
    c.head = r.i32();
    c.colour = r.i32();
    c.category = r.i32();
    r.bytes(c.name, CHAR_NAME_BYTES);
}

void PutRandom(ByteWriter& w, const TRandom& t) {
    w.u32(0);  // the generator's reserved word
    w.u32(t.GetSeed());
}
// A state outside the generator's range marks the record damaged.
bool GetRandom(ByteReader& r, TRandom& t) {
    r.u32();
    uint32 state = r.u32();
    if (state < 1 || state > kStateMax) return false;
    t = TRandom();
    t.SetSeed(state);
    return true;
}

bool InRange(int32 v, int32 lo, int32 hi) { return v >= lo && v <= hi; }
bool GripInRange(grip g) { return g >= 0 && g < GRIPS_MAX; }
bool Terminated(const char* s, size_t n) { return std::memchr(s, 0, n) != nullptr; }

// The checks of a record read from a file: every field that selects a table
// row, a room or a grip lies in its range.
const char* Refusal(const GameGlobals& g) {
    const RoomMgrFields& m = g.roomMgr;
    if (!InRange(m.currentRoom, 0, ROOM_NUMBER_MAX) || !InRange(m.pendingRoom, 0, ROOM_NUMBER_MAX) ||
        !InRange(m.previousRoom, 0, ROOM_NUMBER_MAX))
        return "room number";
    if (!GripInRange(m.roomGrip) || !GripInRange(g.appGrip) || !GripInRange(g.worldGrip) ||
        !GripInRange(g.snapGrip))
        return "grip";
    if (!InRange(g.gameMode, GM_NONE, GM_SHOWOFF)) return "gameMode";
    if (!InRange(g.legendRegion, -1, REGIONS - 1)) return "legendRegion";
    // The assessment of the last legend stage raises the level to 16.
    if (!InRange(g.level, 0, LEGEND_STAGES)) return "level";
    if (!InRange(g.legendRow, 0, LEGEND_ROWS - 1)) return "legendRow";
    if (!InRange(g.storyPath, 0, 2)) return "storyPath";
    if (!InRange(g.assessedPath, 0, 2)) return "assessedPath";
    // A name fits the 40-byte name fields of the records it goes into.
    if (!Terminated(g.playerChar.name, CHAR_NAME_MAX) ||
        !Terminated(g.opponentChar.name, CHAR_NAME_MAX))
        return "character name";
    return nullptr;
}

}  // namespace

void WriteGameGlobals(const GameGlobals& g, ByteWriter& w) {
    const RoomMgrFields& m = g.roomMgr;
    w.u32(0);  // type word: a run-time value
    w.u32(m.reserved);
    w.u32(0);  // room address: found again from the grip
    w.u32(uint32(m.roomGrip));
    w.i32(m.currentRoom);
    w.i32(m.pendingRoom);
    w.i32(m.menuReturnMode);
    w.i32(m.previousRoom);
    w.i32(m.menuErrorCode);
    w.i32(g.scoreBeforeAssess);
    w.i32(g.gameMode);
    w.i32(g.legendRegion);
    w.i32(g.level);
    w.i32(g.legendRow);
    w.i32(g.scenarioCounter);
    for (uint16 v : g.saveVersion) w.u16(v);
    w.u16(g.reserved042);
    w.i32(g.assessedPath);
    w.u8(g.sameSeeds);
    w.bytes(g.reserved049, sizeof g.reserved049);
    w.i32(g.aiUnitMultiplier);
    w.i32(g.aiOverride);
    PutCharacter(w, g.playerChar);
    PutCharacter(w, g.opponentChar);
    PutI32s(w, g.usedNameGroups, NAME_SLOTS);
    PutI32s(w, g.usedNameEntries, NAME_SLOTS);
    PutI32s(w, g.usedFaces, NAME_SLOTS);
    w.u8(g.lastBattleWon);
    w.u8(g.linkDown);
    w.u16(g.reserved252);
    PutI32s(w, g.stageScores, STAGE_SCORES);
    w.i32(g.expAtPrevStart);
    w.i32(g.expAtStart);
    PutI32s(w, g.sideExperience, SIDES);
    w.i32(g.assessTotalA);
    w.i32(g.assessTotalB);
    for (const AlignTally& t : g.alignTallies) {
        w.i32(t.tally);
        w.i32(t.atStart);
    }
    w.i32(g.cinematicNumber);
    w.i32(g.storyPath);
    w.i32(g.diskFiles);
    w.u32(uint32(g.appGrip));
    w.u32(uint32(g.worldGrip));
    w.u32(uint32(g.snapGrip));
    PutRandom(w, g.syncRandom);
    w.i32(g.possibleBeforeAssess);
    w.i32(g.syncStartSeed);
    w.u32(g.randGenCalls);
    PutRandom(w, g.localRandom);
    w.i32(g.stageBeforeAssess);
    w.i32(g.localStartSeed);
    w.i32(g.turnCheckValue);
    w.u8(g.reserved328);
    w.bytes(g.researched, RESEARCH_FLAGS);
    w.bytes(g.researchedAtPrevStart, RESEARCH_FLAGS);
    w.bytes(g.researchedAtStart, RESEARCH_FLAGS);
    w.bytes(g.tutorialState, TUTORIAL_FLAGS);
    w.bytes(g.reserved3a7, sizeof g.reserved3a7);
    w.i32(g.musicOverride);
}

bool ReadGameGlobals(ByteReader& r, GameGlobals& out) {
    if (!r.need(GAME_GLOBALS_BYTES)) return false;
    const size_t start = r.pos();
    GameGlobals g;
    bool statesOk = true;

    RoomMgrFields& m = g.roomMgr;
    r.u32();  // type word
    m.reserved = r.u32();
    r.u32();  // room address
    m.roomGrip = grip(r.u32());
    m.currentRoom = r.i32();
    m.pendingRoom = r.i32();
    m.menuReturnMode = r.i32();
    m.previousRoom = r.i32();
    m.menuErrorCode = r.i32();
    g.scoreBeforeAssess = r.i32();
    g.gameMode = r.i32();
    g.legendRegion = r.i32();
    g.level = r.i32();
    g.legendRow = r.i32();
    g.scenarioCounter = r.i32();
    for (uint16& v : g.saveVersion) v = r.u16();
    g.reserved042 = r.u16();
    g.assessedPath = r.i32();
    g.sameSeeds = r.u8();
    r.bytes(g.reserved049, sizeof g.reserved049);
    g.aiUnitMultiplier = r.i32();
    g.aiOverride = r.i32();
    GetCharacter(r, g.playerChar);
    GetCharacter(r, g.opponentChar);
    GetI32s(r, g.usedNameGroups, NAME_SLOTS);
    GetI32s(r, g.usedNameEntries, NAME_SLOTS);
    GetI32s(r, g.usedFaces, NAME_SLOTS);
    g.lastBattleWon = r.u8();
    g.linkDown = r.u8();
    g.reserved252 = r.u16();
    GetI32s(r, g.stageScores, STAGE_SCORES);
    g.expAtPrevStart = r.i32();
    g.expAtStart = r.i32();
    GetI32s(r, g.sideExperience, SIDES);
    g.assessTotalA = r.i32();
    g.assessTotalB = r.i32();
    for (AlignTally& t : g.alignTallies) {
        t.tally = r.i32();
        t.atStart = r.i32();
    }
    g.cinematicNumber = r.i32();
    g.storyPath = r.i32();
    g.diskFiles = r.i32();
    g.appGrip = grip(r.u32());
    g.worldGrip = grip(r.u32());
    g.snapGrip = grip(r.u32());
    statesOk &= GetRandom(r, g.syncRandom);
    g.possibleBeforeAssess = r.i32();
    g.syncStartSeed = r.i32();
    g.randGenCalls = r.u32();
    statesOk &= GetRandom(r, g.localRandom);
    g.stageBeforeAssess = r.i32();
    g.localStartSeed = r.i32();
    g.turnCheckValue = r.i32();
    g.reserved328 = r.u8();
    r.bytes(g.researched, RESEARCH_FLAGS);
    r.bytes(g.researchedAtPrevStart, RESEARCH_FLAGS);
    r.bytes(g.researchedAtStart, RESEARCH_FLAGS);
    r.bytes(g.tutorialState, TUTORIAL_FLAGS);
    r.bytes(g.reserved3a7, sizeof g.reserved3a7);
    g.musicOverride = r.i32();

    if (!r.ok() || r.pos() - start != GAME_GLOBALS_BYTES) return false;
    if (!statesOk) {
        DebugTrace("GameGlobals: refused, a generator state is out of range\n");
        return false;
    }
    if (const char* what = Refusal(g)) {
        DebugTrace("GameGlobals: refused, bad %s\n", what);
        return false;
    }
    out = g;
    return true;
}

// ---------------------------------------------------------------------------
// The archive callback.

namespace {

// A grip of the restored record must name a block in use (0 is none).
bool GripUsable(grip g) { return g == 0 || gMemMgr->GripState(g) == 3; }

}  // namespace

int SaveRestoreGlobals(uint16 mode, FILE* file) {
    switch (mode) {
        case SAVE_WRITE: {
            ByteWriter w;
            WriteGameGlobals(gGlobals, w);
            if (!file) return 1;
            return std::fwrite(w.data().data(), 1, w.size(), file) == GAME_GLOBALS_BYTES ? 0 : 1;
        }
        case RESTORE_READ: {
            uint8 buf[GAME_GLOBALS_BYTES];
            if (!file || std::fread(buf, 1, sizeof buf, file) != sizeof buf) return 1;
            ByteReader r(buf, sizeof buf);
            return ReadGameGlobals(r, gGlobals) ? 0 : 1;
        }
        case RESTORE_END: {
            // The grips now name the restored blocks; the main loop reaches
            // the application, the battle and the current room through them.
            if (gGlobals.appGrip && !AFindObject<VRH_Application>(gGlobals.appGrip)) {
                DebugTrace("GameGlobals: restored appGrip holds no application\n");
                return 1;
            }
            if (gGlobals.roomMgr.roomGrip && !AFindObject<VRH_Room>(gGlobals.roomMgr.roomGrip)) {
                DebugTrace("GameGlobals: restored room grip holds no room\n");
                return 1;
            }
            if (gGlobals.snapGrip && !AFindObject<Snap>(gGlobals.snapGrip)) {
                DebugTrace("GameGlobals: restored snapGrip holds no snapshot service\n");
                return 1;
            }
            // While the current room is the battle, the battle's grip names
            // it (otherwise the room would stay 2 without a battle), and a
            // battle it names is the current room.
            const grip world = gGlobals.worldGrip;
            const bool inBattle = gGlobals.roomMgr.currentRoom == ROOM_WORLD;
            const bool namesWorld = world && AFindObject<World>(world);
            if ((inBattle || namesWorld) &&
                (!inBattle || !namesWorld || world != gGlobals.roomMgr.roomGrip)) {
                OsLog("Saved game refused: the battle's grip g%d does not name the battle room (room %d, g%d)",
                      int(world), int(gGlobals.roomMgr.currentRoom), int(gGlobals.roomMgr.roomGrip));
                return 1;
            }
            if (!GripUsable(gGlobals.appGrip) || !GripUsable(gGlobals.worldGrip) ||
                !GripUsable(gGlobals.snapGrip) || !GripUsable(gGlobals.roomMgr.roomGrip)) {
                DebugTrace("GameGlobals: restored grip not in use\n");
                return 1;
            }
            gSnap = gGlobals.snapGrip ? AFindObject<Snap>(gGlobals.snapGrip) : nullptr;
            return 0;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------
// Generators.

int32 ARandom(int32 n) {
    ++gGlobals.randGenCalls;
    return gGlobals.syncRandom.Next(n);
}

int32 ARandomDebug(int32 n, int /*line*/, const char* /*file*/) { return ARandom(n); }

void ASeedRandom(uint32 seed) { gGlobals.syncRandom.SetSeed(seed); }

int32 Random(int32 n) { return gGlobals.localRandom.Next(n); }

void SeedRandom(uint32 seed) { gGlobals.localRandom.SetSeed(seed); }

// ---------------------------------------------------------------------------
// The application's state block.

AppState AppStateStart() {
    AppState s{};
    s.fogOn = 1;
    s.winChecksOn = 1;
    std::memcpy(s.scenarioName, "9110", 5);
    s.localSideFlag = 2;
    s.sideColours[2] = 2;
    s.sideColours[4] = 1;
    for (int32& c : s.sideControllers) c = SIDE_UNASSIGNED;
    s.sideControllers[2] = SIDE_LOCAL;
    return s;
}

void WriteAppState(const AppState& s, ByteWriter& w) {
    w.u8(s.reserved0);
    w.u8(s.clockPaused);
    w.u8(s.linkEnderShown);
    w.u8(s.reserved3);
    w.u8(s.fogOn);
    w.u8(s.winChecksOn);
    w.bytes(s.reserved6, sizeof s.reserved6);
    w.u8(s.netRequested);
    w.bytes(s.scenarioName, sizeof s.scenarioName);
    w.u8(s.reserved17);
    w.u8(s.localSideFlag);
    w.u8(s.noIntro);
    w.u8(s.scenarioGiven);
    w.bytes(s.sideColours, sizeof s.sideColours);
    w.bytes(s.reserved26, sizeof s.reserved26);
    PutI32s(w, s.reserved28, 5);
    for (const int32* row : {s.unitsFielded, s.unitsLost, s.unitsKilled, s.structuresRazed,
                             s.buildingsHeld})
        PutI32s(w, row, SIDES);
    PutI32s(w, s.sideControllers, SIDES);
    w.i32(s.freeFoundations);
    for (const SpeechEntry& e : s.speechQueue) PutI32s(w, e.part, 3);
    w.i32(s.speechCount);
    w.i32(s.reserved296);
}

bool AppStateValid(const AppState& s) {
    return s.speechCount >= 0 && s.speechCount <= SPEECH_QUEUE_MAX &&
           (s.localSideFlag == 1 || s.localSideFlag == 2 || s.localSideFlag == 4) &&
           Terminated(s.scenarioName, sizeof s.scenarioName);
}

bool ReadAppState(ByteReader& r, AppState& out) {
    if (!r.need(APP_STATE_BYTES)) return false;
    AppState s{};
    s.reserved0 = r.u8();
    s.clockPaused = r.u8();
    s.linkEnderShown = r.u8();
    s.reserved3 = r.u8();
    s.fogOn = r.u8();
    s.winChecksOn = r.u8();
    r.bytes(s.reserved6, sizeof s.reserved6);
    s.netRequested = r.u8();
    r.bytes(s.scenarioName, sizeof s.scenarioName);
    s.reserved17 = r.u8();
    s.localSideFlag = r.u8();
    s.noIntro = r.u8();
    s.scenarioGiven = r.u8();
    r.bytes(s.sideColours, sizeof s.sideColours);
    r.bytes(s.reserved26, sizeof s.reserved26);
    GetI32s(r, s.reserved28, 5);
    for (int32* row : {s.unitsFielded, s.unitsLost, s.unitsKilled, s.structuresRazed, s.buildingsHeld})
        GetI32s(r, row, SIDES);
    GetI32s(r, s.sideControllers, SIDES);
    s.freeFoundations = r.i32();
    for (SpeechEntry& e : s.speechQueue) GetI32s(r, e.part, 3);
    s.speechCount = r.i32();
    s.reserved296 = r.i32();
    if (!r.ok() || !AppStateValid(s)) return false;
    out = s;
    return true;
}

// ---------------------------------------------------------------------------
// The application.

VRH_Application* gApp = nullptr;
VRH_SAVABLE_CLASS(VRH_Application);

AppState* CurrentAppState() {
    if (!gGlobals.appGrip) return nullptr;
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    return app ? &app->state : nullptr;
}

VRH_Application::VRH_Application() {
    CID_ = CID_APPLICATION;
    SetName("VRH_Application");
    state = AppStateStart();
    gGameLog.Open("VRH.DBG");
    gGameLog.Printf("VRH status/error log, single run\n");
    saveSlot = 0;
    restoreNum = 0;
    netSaveSettled = 0;
}

VRH_Application::~VRH_Application() = default;

int VRH_Application::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        WriteAppState(state, w);
        return file && std::fwrite(w.data().data(), 1, w.size(), file) == w.size() ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 buf[APP_STATE_BYTES];
        if (!file || std::fread(buf, 1, sizeof buf, file) != sizeof buf) return 0;
        ByteReader r(buf, sizeof buf);
        return ReadAppState(r, state) ? 1 : 0;
    }
    return 1;
}

bool VRH_Application::RestoreCheck(RestoreAudit& audit) {
    if (!Context::RestoreCheck(audit)) return false;
    if (!audit.Member(appTexts, typeid(SquibRes)) || !appTexts.RestoreCheck(audit)) return false;
    for (TSound& sound : soundPool)
        if (!audit.Member(sound, typeid(TSound)) || !sound.RestoreCheck(audit)) return false;
    if (!audit.Member(roomSound, typeid(TSound)) || !roomSound.RestoreCheck(audit)) return false;
    if (!AppStateValid(state)) return audit.Fail("VRH_Application: state block out of range");
    return true;
}

int VRH_Application::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN && msg.value == 1) {
        OpenGameMenu();
        return 1;
    }
    if (msg.msgClass == MSG_NOTICE && uint8(msg.type) == 3) return 1;
    // The function keys a popup passed on belong to the room beneath it
    // (the battle takes them). A room that passes them on itself (the
    // credits) is that room: what it hands back while the key is on its way
    // down is not handed down again.
    if (IsFunctionKey(msg)) {
        static bool handingDown = false;
        VRH_Room* room = VRH_RoomMgr::GetRoom();
        if (!room || handingDown) return 0;
        handingDown = true;
        const int answer = room->HandleMsg(msg);
        handingDown = false;
        return answer;
    }
    return Context::HandleMsg(msg);
}

void VRH_Application::StopSounds() {
    for (TSound& sound : soundPool) sound.Stop();
    roomSound.Stop();
}

bool IsFunctionKey(const Message& msg) {
    if (msg.msgClass != MSG_EVENT || msg.EvType() != EV_KEY_DOWN) return false;
    return (msg.value >= 59 && msg.value <= 68) || msg.value == 87 || msg.value == 88;
}

TSound* VRH::FindAvailTSound(VRH_Application& app) {
    if (gSoundMgr && gSoundMgr->NumberDigiPlaying() > SOUND_POOL - 1) {
        gGameLog.Printf("VRH::FindAvailTSound() - taking oldest.\n");
        TSound* oldest = AFindObject<TSound>(gSoundMgr->OldestDigiPlaying());
        if (oldest) oldest->Stop();
        return oldest;
    }
    for (int i = 0; i < SOUND_POOL; ++i) {
        // Free by the game clock's account (the slot taken is saved).
        if (!app.soundPool[i].Sounding()) {
            gGameLog.Printf("VRH::FindAvailTSound() - allocating [%d]\n", i);
            return &app.soundPool[i];
        }
    }
    gGameLog.Printf("VRH::FindAvailTSound() - SoundMgr->NumberDigiPlaying is wrong!\n");
    return &app.soundPool[0];
}

void VRH_Application::Cycle() { Context::Cycle(); }

void VRH_Application::QueueSpeech(int32 g1, int32 e1, int32 g2, int32 e2, int32 g3, int32 e3) {
    AppState& s = state;
    if (s.speechCount >= SPEECH_QUEUE_MAX) return;
    if (s.speechCount < 0) s.speechCount = 0;
    auto loads = [](int32 part) {
        return part == 0 || ALoadDebug(__FILE__, __LINE__, RES_SOUND, part, true) != 0;
    };
    SpeechEntry e{};
    e.part[0] = g1 * 10000 + e1;
    if (!loads(e.part[0])) return;
    if (g2 != 0 && e2 != 0) {
        e.part[1] = g2 * 10000 + e2;
        e.part[2] = g3 * 10000 + e3;
        if (!loads(e.part[1]) || !loads(e.part[2])) return;
    }
    s.speechQueue[s.speechCount++] = e;
}

char* VRH_Application::ComposeText(char* buffer, size_t size, int32 g1, int32 e1, int32 g2,
                                   int32 e2, int32 g3, int32 e3) {
    if (!buffer || size == 0) return buffer;
    buffer[0] = 0;
    const int32 pairs[3][2] = {{g1, e1}, {g2, e2}, {g3, e3}};
    size_t used = 0;
    for (const auto& p : pairs) {
        if (p[0] == 0 || p[1] == 0) continue;
        const char* text = appTexts.GetSquib(p[0], uint32(p[1]), false);
        if (!text) continue;
        if (used > 0 && used + 1 < size) {
            buffer[used++] = ' ';
            buffer[used] = 0;
        }
        const size_t n = std::strlen(text);
        const size_t room = size - 1 - used;
        const size_t take = n < room ? n : room;
        std::memcpy(buffer + used, text, take);
        used += take;
        buffer[used] = 0;
    }
    return buffer;
}

// ---------------------------------------------------------------------------
// Drawing into cels

namespace {

// A destination cel as the routines may write it.
struct DestCel {
    uint8* pixels = nullptr;
    int32 width = 0;
    int32 rows = 0;  // rows that lie wholly inside the bytes there are
    size_t bytes = 0;
};

// The bytes from dest to the end of the memory block that holds it, or,
// outside every block, what its header says.
size_t DestBytes(uint8* dest) {
    uint32 offset = 0;
    grip owner = gMemMgr->FindOwner(dest, &offset);
    if (!owner) {
        owner = gMemMgr->GetGrip(dest);
        offset = 0;
    }
    if (owner) {
        const uint32 size = gMemMgr->GetSize(owner);
        return size > offset ? size - offset : 0;
    }
    const uint32 w = uint32(dest[8] | (dest[9] << 8)), h = uint32(dest[10] | (dest[11] << 8));
    return CEL_HEADER_BYTES + size_t(w) * h;
}

DestCel MakeDest(uint8* dest, size_t bytes) {
    DestCel d;
    if (!dest || bytes < CEL_HEADER_BYTES) return d;
    const CelHeader h = ReadCelHeader(dest);
    d.pixels = dest + CEL_HEADER_BYTES;
    d.width = h.width;
    d.bytes = bytes - CEL_HEADER_BYTES;
    d.rows = d.width ? int32(std::min<size_t>(h.height, d.bytes / size_t(d.width))) : 0;
    return d;
}

DestCel DestOf(uint8* dest) { return dest ? MakeDest(dest, DestBytes(dest)) : DestCel{}; }

// The remap table of a grip: its address and how many of its 8 entries the
// block holds (null without one).
const uint8* RemapTable(grip remap, uint32* count) {
    *count = 0;
    if (!remap) return nullptr;
    const uint8* t = static_cast<const uint8*>(ADeref(remap));
    *count = std::min<uint32>(8, AGetGripSize(remap));
    return *count ? t : nullptr;
}

// One draw request over a destination: the target area from (tx, ty) for the
// source rectangle, cut at all four edges of the destination and of the
// source (sw x sh pixels).
void Blit(const DestCel& d, int64_t tx, int64_t ty, int64_t sx1, int64_t sy1, int64_t sx2,
          int64_t sy2, int32 sw, int32 sh, uint32 flags, const uint8* source, size_t sourceSize,
          grip remap) {
    if (!d.pixels || d.width <= 0 || d.rows <= 0) return;
    // The source rectangle inside the source.
    if (sx1 < 0) { tx -= sx1; sx1 = 0; }
    if (sy1 < 0) { ty -= sy1; sy1 = 0; }
    sx2 = std::min<int64_t>(sx2, int64_t(sw) - 1);
    sy2 = std::min<int64_t>(sy2, int64_t(sh) - 1);
    // The target inside the destination.
    int64_t tx2 = std::min<int64_t>(tx + (sx2 - sx1), d.width - 1);
    int64_t ty2 = std::min<int64_t>(ty + (sy2 - sy1), d.rows - 1);
    if (tx < 0) { sx1 -= tx; tx = 0; }
    if (ty < 0) { sy1 -= ty; ty = 0; }
    if (tx2 < tx || ty2 < ty || sx1 > sx2 || sy1 > sy2) return;

    const Rectangle target{int32(tx), int32(ty), int32(tx2), int32(ty2)};
    CelDrawRequest r;
    r.flags = flags | CEL_REMAP;
    r.target = &target;
    r.stride = d.width;
    r.sourceX = int32(sx1);
    r.sourceY = int32(sy1);
    r.celWidth = sw;
    r.celHeight = sh;
    r.source = source;
    r.sourceSize = sourceSize;
    r.targetBase = d.pixels;
    r.targetPixel = d.pixels + size_t(ty) * size_t(d.width) + size_t(tx);
    r.targetSize = d.bytes;
    r.scale = 256;
    uint32 count = 0;
    r.remapTable = RemapTable(remap, &count);
    r.remapStart = 192;
    r.remapCount = count;
    ADrawCel(r);
}

// The loaded image and the cel asked for, checked: a cel past the cels of the
// resource is fatal at the caller's line.
struct SourceCel {
    ImageResource ir;
    CelLocation loc;
};

SourceCel FindCel(uint8 type, int32 number, int32& cel, int line) {
    SourceCel s;
    const grip g = ALoadDebug(__FILE__, line, type, number, false);
    if (!AGetImageResource(g, &s.ir))
        ReportFatalErrorF(__FILE__, line, "Resource %d is not an image", number);
    if (type == RES_CEL) cel = 1;
    const int64_t count = s.ir.image.celCount;
    if (cel < 1 || cel > count)
        ReportFatalErrorF(__FILE__, line, "Resource %d only has %d cels.  %d requested", number,
                          int32(std::min<int64_t>(count, INT32_MAX)), cel);
    const CelCheck check = LocateCel(s.ir.image, cel, &s.loc);
    if (check != CelCheck::Ok)
        ReportFatalErrorF(__FILE__, line, "Resource %d, cel %d: %s", number, cel,
                          CelCheckText(check));
    return s;
}

// How a draw places the cel at (x, y).
enum class Place { NegativeHotSpot, HotSpot, Corner };

void DrawInto(const DestCel& d, int32 x, int32 y, uint8 type, int32 number, int32 cel, int32 sx1,
              int32 sy1, int32 sx2, int32 sy2, bool transparent, grip remap, Place place) {
    const SourceCel s = FindCel(type, number, cel, 128);
    const CelHeader& h = s.loc.header;
    int64_t px = x, py = y;
    if (place == Place::HotSpot) {
        px -= h.x;
        py -= h.y;
    } else if (place == Place::NegativeHotSpot) {
        if (h.x < 0) px -= h.x;
        if (h.y < 0) py -= h.y;
    }
    uint32 flags = transparent ? 0 : CEL_OPAQUE;
    const bool packed = s.ir.image.packing & (RES_PACK_TRLE | RES_PACK_SRLE);
    if (s.ir.image.packing & RES_PACK_TRLE) flags |= CEL_TRLE;
    if (s.ir.image.packing & RES_PACK_SRLE) flags |= CEL_SRLE;
    const size_t sourceSize = packed ? s.loc.available : size_t(h.width) * h.height;
    Blit(d, px, py, sx1, sy1, sx2, sy2, h.width, h.height, flags, s.loc.pixels, sourceSize, remap);
}

}  // namespace

void DrawCelClipped(uint8* dest, int32 x, int32 y, uint8 type, int32 number, int32 cel, int32 sx1,
                    int32 sy1, int32 sx2, int32 sy2, bool transparent, grip remap, bool hotSpot) {
    DrawInto(DestOf(dest), x, y, type, number, cel, sx1, sy1, sx2, sy2, transparent, remap,
             hotSpot ? Place::HotSpot : Place::NegativeHotSpot);
}

void DrawCel(uint8* dest, int32 x, int32 y, uint8 type, int32 number, int32 cel, bool transparent,
             grip remap, bool hotSpot) {
    const SourceCel s = FindCel(type, number, cel, 89);
    DrawCelClipped(dest, x, y, type, number, cel, 0, 0, s.loc.header.width - 1,
                   s.loc.header.height - 1, transparent, remap, hotSpot);
}

void DrawCelInRect(uint8* dest, int32 x, int32 y, uint8 type, int32 number, int32 cel,
                   const Rectangle& source, bool transparent, grip remap) {
    DrawCelClipped(dest, x, y, type, number, cel, source.x1, source.y1, source.x2, source.y2,
                   transparent, remap, false);
}

void CopyClipped(uint8* dest, int32 x, int32 y, const uint8* source, int32 width, int32 height,
                 bool transparent, grip remap) {
    if (!source || width <= 0 || height <= 0) return;
    Blit(DestOf(dest), x, y, 0, 0, int64_t(width) - 1, int64_t(height) - 1, width, height,
         transparent ? 0 : CEL_OPAQUE, source, size_t(width) * size_t(height), remap);
}

bool CelSize(uint8 type, int32 number, int32 cel, int32* width, int32* height) {
    *width = *height = 0;
    ImageResource ir;
    if (!AGetImageResource(ALoad(type, number, true), &ir)) return false;
    CelLocation loc;
    if (LocateCel(ir.image, type == RES_CEL ? 1 : cel, &loc) != CelCheck::Ok) return false;
    *width = loc.header.width;
    *height = loc.header.height;
    return true;
}

uint8 GetCelPixel(int32 x, int32 y, uint8 type, int32 number, int32 cel) {
    uint8 scratch[CEL_HEADER_BYTES + 4];
    WriteCelHeader(scratch, CelHeader{0, 0, 2, 2, 0, 0});
    std::memset(scratch + CEL_HEADER_BYTES, CEL_TRANSPARENT, 4);
    const DestCel d = MakeDest(scratch, sizeof scratch);
    const int64_t x2 = int64_t(x) + 1, y2 = int64_t(y) + 1;
    if (x2 > INT32_MAX || y2 > INT32_MAX) return CEL_TRANSPARENT;
    // The pixel itself, wherever the cel's hot spot lies.
    DrawInto(d, 0, 0, type, number, cel, x, y, int32(x2), int32(y2), false, 0, Place::Corner);
    return scratch[CEL_HEADER_BYTES];
}
