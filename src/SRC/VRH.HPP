// The game's cross-room state: the game globals record, the two random
// generators, the save and restore request words of the main loop and the
// globals' archive callback.
//
// GAME GLOBALS
//   GameGlobals is one record built before Main runs and never destroyed.
//   A saved game carries it whole as a 944-byte record (little-endian, packed,
//   written and read field by field by WriteGameGlobals / ReadGameGlobals):
//
//   offset size  field
//   0x000  36    room manager: type word (0), reserved, room address (0),
//                room grip, current room, pending room, MenuReturnMode,
//                previous room, MenuErrorCode (9 x 32 bits)
//   0x024  4     scoreBeforeAssess
//   0x028  4     gameMode          0x02c 4  legendRegion   0x030 4  level
//   0x034  4     legendRow         0x038 4  scenarioCounter
//   0x03c  6     saveVersion (3 x u16)      0x042 2  reserved
//   0x044  4     assessedPath      0x048 1  sameSeeds      0x049 3  reserved
//   0x04c  4     aiUnitMultiplier  0x050 4  aiOverride
//   0x054  164   playerChar        0x0f8 164 opponentChar
//                (id, body, face, head, colour, category: 6 x i32; name 140,
//                holding at most 39 characters and their NUL in its first 40
//                bytes, the rest zero, so it fits every 40-byte name field)
//   0x19c  60    usedNameGroups    0x1d8 60 usedNameEntries 0x214 60 usedFaces
//   0x250  1     lastBattleWon     0x251 1  linkDown       0x252 2  reserved
//   0x254  64    stageScores       0x294 4  expAtPrevStart 0x298 4  expAtStart
//   0x29c  20    sideExperience    0x2b0 4  assessTotalA   0x2b4 4  assessTotalB
//   0x2b8  48    alignTallies (6 x {tally, copy at the scenario's start})
//   0x2e8  4     cinematicNumber   0x2ec 4  storyPath      0x2f0 4  diskFiles
//   0x2f4  4     appGrip           0x2f8 4  worldGrip      0x2fc 4  snapGrip
//   0x300  8     syncRandom (reserved u32, state)          0x308 4  possibleBeforeAssess
//   0x30c  4     syncStartSeed     0x310 4  randGenCalls
//   0x314  8     localRandom       0x31c 4  stageBeforeAssess
//   0x320  4     localStartSeed
//   0x324  4     turnCheckValue    0x328 1  reserved
//   0x329  39    researched        0x350 39 researchedAtPrevStart
//   0x377  39    researchedAtStart 0x39e 9  tutorialState  0x3a7 5  reserved
//   0x3ac  4     musicOverride     (0x3b0 = 944)
//
//   The room manager's type word and room address are run-time values: they
//   are written as 0 and ignored when read (the room is found again from its
//   grip). A record read from a file is outside input: ReadGameGlobals checks
//   every field that selects a table row, a room or a grip, the generators'
//   states and the names' terminators, and refuses the whole record (changing
//   nothing) when one is wrong.
//
//   NAMES. The menus, the campaign rooms and the link name some fields
//   otherwise; the code keeps the names on the left:
//     saveSlot / saveNum            netRestoreRequest / linkRestoreSlot
//     sameSeeds / replaySameSeeds   lastBattleWon / battleWon
//     legendRegion / legendStartPoint           legendRow / legendCode
//     assessTotalA / campaignScore  assessTotalB / campaignPossible
//     expAtStart / experienceAtStart
//     expAtPrevStart / experienceAtPreviousStart
//     researchedAtPrevStart / researchedAtPreviousStart
//     alignTallies / alignmentTallies           tutorialState / tutorialEventFlags
//     usedNameGroups / usedOpponentCategories
//     usedNameEntries / usedOpponentNames       usedFaces / usedOpponentFaces
//     playerChar.id, .head, .face, .body, .colour, .category, .name /
//       characterId, characterHead, characterFace, characterBody,
//       characterColour, characterCategory, characterName
//     opponentChar.id ... .name / opponentId ... opponentName
//     (application) sideColours / sideColour
//     (application) freeFoundations / the battle counter
//     GetCinematicNumber / GetScenarioNumber
//
//   THE ASSESSMENT'S UNDO. An assessment adds its stage to the campaign's
//   score and possible score and writes the stage's score; it keeps the
//   three as they were before (scoreBeforeAssess, possibleBeforeAssess,
//   stageBeforeAssess), so that a replay from the score screen (or the hall
//   after it) puts them back with the experience, research and alignment.
//
// GENERATORS
//   ARandom draws from syncRandom and counts its draws in randGenCalls; it is
//   the one generator for everything that changes the shared game state, so
//   two machines seeded alike stay in step. Random draws from localRandom and
//   serves local, cosmetic choices. Both live inside the record, so a restored
//   game continues both sequences where they were when it was saved.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "SOUNDMGR.HPP"
#include "TEXT.HPP"
#include "TRANDOM.HPP"
#include "TYPES.HPP"

constexpr size_t GAME_GLOBALS_BYTES = 944;
constexpr size_t ROOM_MGR_BYTES = 36;
constexpr size_t CHARACTER_BYTES = 164;
constexpr size_t CHAR_NAME_BYTES = 140;
// A character's name holds at most 39 characters and its NUL: the name
// fields of the hall of legends and of the link's character records are 40
// bytes.
constexpr size_t CHAR_NAME_MAX = 40;
constexpr int NAME_SLOTS = 15;       // usedNameGroups, usedNameEntries, usedFaces
constexpr int STAGE_SCORES = 16;
constexpr int SIDES = 5;
constexpr int ALIGN_TALLIES = 6;
constexpr int RESEARCH_FLAGS = 39;   // one per unit type
constexpr int TUTORIAL_FLAGS = 9;
constexpr int ROOM_NUMBER_MAX = 14;  // rooms are numbered 1 to 14
constexpr int LEGEND_ROWS = 60;
constexpr int LEGEND_STAGES = 16;    // 15 regions and the final
constexpr int REGIONS = 15;

// Layout text of the record for the save service's layout word.
constexpr const char* GAME_GLOBALS_LAYOUT = "GameGlobals 944 v2";

// Game modes (gameMode).
constexpr int32 GM_NONE = 0;     // 1 to 5: a story line
constexpr int32 GM_LEGEND = 6;
constexpr int32 GM_LINK = 7;
constexpr int32 GM_TUTORIAL = 8;
constexpr int32 GM_SHOWOFF = 9;

// The third version word: the sum of the character codes of a time stamp.
constexpr uint16 VersionStamp(const char* s) {
    uint16 sum = 0;
    for (; *s; ++s) sum = uint16(sum + uint8(*s));
    return sum;
}
constexpr uint16 SAVE_VERSION_1 = 0;
constexpr uint16 SAVE_VERSION_2 = 93;
constexpr uint16 SAVE_VERSION_3 = VersionStamp("10:40:22");
static_assert(SAVE_VERSION_3 == 413);

// A player's character: the local player's or the opponent's.
struct CharacterRecord {
    int32 id = -1;  // -1 none
    int32 body = 0;
    int32 face = 0;
    int32 head = 0;
    int32 colour = 0;
    int32 category = 0;
    char name[CHAR_NAME_BYTES] = {};

    // id -1, the parts and colour 0, empty name; the category stays.
    void Clear();
    // The name cut to CHAR_NAME_MAX - 1 characters, the rest of the field
    // zero; null empties it.
    void SetName(const char* text);
};
static_assert(6 * 4 + CHAR_NAME_BYTES == CHARACTER_BYTES);

// The room manager's fields. The room manager itself works on these (it is
// the first member of the globals, so they travel with every saved game).
struct RoomMgrFields {
    uint32 reserved = 0;
    void* room = nullptr;  // the current room; re-derived from roomGrip
    grip roomGrip = 0;
    int32 currentRoom = 0;
    int32 pendingRoom = 0;
    int32 menuReturnMode = 0;
    int32 previousRoom = 0;
    int32 menuErrorCode = 0;
};

// One alignment tally and its copy kept when the scenario began.
struct AlignTally {
    int32 tally = 0;
    int32 atStart = 0;
};

struct GameGlobals {
    constexpr GameGlobals() { playerChar.category = 4; }

    RoomMgrFields roomMgr;
    int32 scoreBeforeAssess = 0;  // campaignScore before the last assessment
    int32 gameMode = GM_NONE;
    int32 legendRegion = -1;
    int32 level = 0;
    int32 legendRow = 0;
    int32 scenarioCounter = 1;
    uint16 saveVersion[3] = {SAVE_VERSION_1, SAVE_VERSION_2, SAVE_VERSION_3};
    uint16 reserved042 = 0;
    int32 assessedPath = 0;  // the story path of the last assessment, 0 to 2
    uint8 sameSeeds = 0;
    uint8 reserved049[3] = {};
    int32 aiUnitMultiplier = 1;
    int32 aiOverride = 0;
    CharacterRecord playerChar;
    CharacterRecord opponentChar;
    int32 usedNameGroups[NAME_SLOTS] = {};
    int32 usedNameEntries[NAME_SLOTS] = {};
    int32 usedFaces[NAME_SLOTS] = {};
    uint8 lastBattleWon = 0;
    uint8 linkDown = 0;
    uint16 reserved252 = 0;
    int32 stageScores[STAGE_SCORES] = {};
    int32 expAtPrevStart = 0;
    int32 expAtStart = 0;
    int32 sideExperience[SIDES] = {};
    int32 assessTotalA = 0;
    int32 assessTotalB = 0;
    AlignTally alignTallies[ALIGN_TALLIES] = {};
    int32 cinematicNumber = 15;
    int32 storyPath = 0;
    int32 diskFiles = 1;
    grip appGrip = 0;
    grip worldGrip = 0;
    grip snapGrip = 0;
    TRandom syncRandom;
    int32 possibleBeforeAssess = 0;  // campaignPossible before the last assessment
    int32 syncStartSeed = 0;
    uint32 randGenCalls = 0;
    TRandom localRandom;
    int32 stageBeforeAssess = 0;  // the assessed stage's score before it
    int32 localStartSeed = 0;
    int32 turnCheckValue = 0;
    uint8 reserved328 = 0;
    uint8 researched[RESEARCH_FLAGS] = {};
    uint8 researchedAtPrevStart[RESEARCH_FLAGS] = {};
    uint8 researchedAtStart[RESEARCH_FLAGS] = {};
    uint8 tutorialState[TUTORIAL_FLAGS] = {};
    uint8 reserved3a7[5] = {};
    int32 musicOverride = 0;
};

// The game globals.
extern GameGlobals gGlobals;

// Appends the 944-byte record of g.
void WriteGameGlobals(const GameGlobals& g, ByteWriter& w);
// Reads one 944-byte record into out. False, with out unchanged, when the
// bytes run out or a field is out of its range. out's room address is cleared.
bool ReadGameGlobals(ByteReader& r, GameGlobals& out);

// The globals' archive callback (registered by Main with the save service):
// SAVE_WRITE writes the record, RESTORE_READ reads it over gGlobals (1 for a
// short or refused record, nothing changed), RESTORE_END checks the restored
// grips and refreshes the snapshot service's address. 0 for success.
int SaveRestoreGlobals(uint16 mode, FILE* file);

// ---------------------------------------------------------------------------
// Generators. n must be at least 1 (0 or less gives 0, and still steps).

// The synchronised draw: randGenCalls + 1, then 0 .. n - 1 from syncRandom.
int32 ARandom(int32 n);
// The same draw, named with the caller's line and file (not used).
int32 ARandomDebug(int32 n, int line, const char* file);
// Seeds syncRandom (1 to 2147483646; anything else is ignored).
void ASeedRandom(uint32 seed);
// The local draw from localRandom; not counted.
int32 Random(int32 n);
// Seeds localRandom.
void SeedRandom(uint32 seed);

// ---------------------------------------------------------------------------
// The main loop's request words: menus and the battle ask for a save or a
// restore, and the main loop carries it out at the end of its pass.
extern uint16 saveSlot;            // 1-10 the player's slots, 11 the link save; 0 none
extern char saveDescription[40];
extern uint16 restoreNum;          // slot to restore; 0 none
extern uint16 netSaveRequest;      // 11: a link save was asked for
extern uint16 netRestoreRequest;   // copied into restoreNum
extern int32 netSaveNum;           // names a link save; 666 at start
// THE LINK SAVE. Both machines of a link battle save slot 11 at the end of
// the same pass, under the same number, and draw nothing from the
// synchronised generator for it. A save asked for on one machine (the option
// panel's Save, F2) waits for that machine's next turn: the turn exchange
// tells the peer the save's number (VMSG_SAVENUM, a number of the local
// generator) ahead of the turn, and the peer, which takes the message in
// before that turn, saves in the same pass. When both ask in the same pass,
// node 0's number names the save on both. Where no turns go to a peer (no
// battle, the link down) the save is made at once under a local number.
constexpr uint16 LINK_SAVE_SLOT = 11;
constexpr int32 LINK_SAVE_NUMBERS = 99999;  // a save's number is below this
// What settled this pass's link save (bits): this machine told its number,
// the peer told its own. Cleared by the save.
constexpr uint8 LINK_SAVE_TOLD = 1;
constexpr uint8 LINK_SAVE_HEARD = 2;
extern uint8 netSaveSettled;
extern char exitQuote[256];
extern char exitAttribution[96];

// The snapshot service while one exists (snapGrip); refreshed from the grip
// at the end of every restore.
class Snap;
extern Snap* gSnap;

// The current link device, none at start: the "-NET" start keeps its
// network device here, as the menus do for the devices they make; the battle
// and the link rooms read and clear its error through it. Not saved.
class TComm;
extern TComm* commDevice;

// ---------------------------------------------------------------------------
// The application's state block: the start-up flags, who controls each side,
// the side colours, the battle statistics and the queue of spoken messages.
// The application's archive slot writes and reads it as these 300 bytes
// (little-endian; the struct has the same layout and no pointers).
constexpr size_t APP_STATE_BYTES = 300;
constexpr int SPEECH_QUEUE_MAX = 10;
constexpr int SOUND_POOL = 8;

// SideController values.
constexpr int32 SIDE_LOCAL = -1;
constexpr int32 SIDE_COMPUTER = -2;
constexpr int32 SIDE_UNASSIGNED = -3;

struct SpeechEntry {
    int32 part[3];  // sound resources g x 10000 + e; 0 none
};

// A plain block without initialisers: it lives inside the application
// object, whose bytes a restore brings back as they were saved (AppStateStart
// gives the start values).
struct AppState {
    uint8 reserved0;
    uint8 clockPaused;
    uint8 linkEnderShown;
    uint8 reserved3;
    uint8 fogOn;
    uint8 winChecksOn;
    uint8 reserved6[2];
    uint8 netRequested;
    char scenarioName[8];
    uint8 reserved17;
    uint8 localSideFlag;  // 1 none, 2 side 2, 4 side 4
    uint8 noIntro;
    uint8 scenarioGiven;
    uint8 sideColours[SIDES];
    uint8 reserved26[2];
    int32 reserved28[5];
    // The battle statistics, rows of the five sides (the battle's end fills
    // them as its rows 0 to 4; cleared when a battle is set up).
    int32 unitsFielded[SIDES];     // units given to the side
    int32 unitsLost[SIDES];        // units of the side that died, were converted away or disbanded
    int32 unitsKilled[SIDES];      // units killed by the side, a running total
    int32 structuresRazed[SIDES];  // structures destroyed by the side, a running total
    int32 buildingsHeld[SIDES];    // buildings the side holds at the end
    int32 sideControllers[SIDES];
    int32 freeFoundations;  // foundations side 1 still holds at the end (the battle counter)
    SpeechEntry speechQueue[SPEECH_QUEUE_MAX];
    int32 speechCount;
    int32 reserved296;

    // The five rows of battle statistics back to 0 (a battle's set-up).
    void ClearBattleStats() {
        for (int32* row : {unitsFielded, unitsLost, unitsKilled, structuresRazed, buildingsHeld})
            std::fill(row, row + SIDES, 0);
    }
};
static_assert(std::is_trivial_v<AppState>);
static_assert(sizeof(AppState) == APP_STATE_BYTES);
static_assert(offsetof(AppState, scenarioName) == 9 && offsetof(AppState, localSideFlag) == 18);
static_assert(offsetof(AppState, sideColours) == 21 && offsetof(AppState, unitsFielded) == 48);
static_assert(offsetof(AppState, unitsLost) == 68 && offsetof(AppState, unitsKilled) == 88);
static_assert(offsetof(AppState, structuresRazed) == 108 && offsetof(AppState, buildingsHeld) == 128);
static_assert(offsetof(AppState, sideControllers) == 148 && offsetof(AppState, freeFoundations) == 168);
static_assert(offsetof(AppState, speechQueue) == 172 && offsetof(AppState, speechCount) == 292);

// The start values: fog and win checks on, scenario "9110", side 2 played
// here with colours 2 (side 2) and 1 (side 4), side 2 the local human and the
// other sides unassigned; everything else 0.
AppState AppStateStart();
// Appends the 300-byte block.
void WriteAppState(const AppState& s, ByteWriter& w);
// Reads a 300-byte block into out; false, out unchanged, when the bytes run
// out or a field is out of range (speechCount, localSideFlag, scenarioName's
// terminator).
bool ReadAppState(ByteReader& r, AppState& out);
// Whether a block (one restored with the application's grip) is usable.
bool AppStateValid(const AppState& s);

// ---------------------------------------------------------------------------
// The application: the one context that lives from start-up to shut-down.
// Main creates it after the managers (its grip goes into appGrip), sets the
// start-up fields from the command line and deletes it first at shut-down.
// It catches the Esc key to open the game menu, keeps the queue of spoken
// messages that the battle and the story rooms play, and the sounds they
// play them with: a pool of eight for the battle's effects and the screens'
// music, and the room sound for narration.
class VRH_Application : public Context {
public:
    VRH_Application();
    explicit VRH_Application(ReviveTag t)
        : Context(t),
          appTexts(t),
          soundPool{TSound(t), TSound(t), TSound(t), TSound(t), TSound(t), TSound(t), TSound(t),
                    TSound(t)},
          roomSound(t) {}
    // The sounds go last first, then the text handle and the context.
    ~VRH_Application() override;

    // SAVE_WRITE writes the 300-byte state block, RESTORE_READ reads it (a
    // short or refused block changes nothing and gives 0); 1 otherwise.
    int Archive(uint16 mode, FILE* file) override;
    // Context's checks, the text handle's, then the state block's ranges.
    bool RestoreCheck(RestoreAudit& audit) override;
    // A key-down of Esc (scan code 1) opens the game menu and is taken; a
    // notice of type 3 is taken and dropped; a function key (F1 to F12, which
    // the popups pass on) goes to the current room, and its answer is the
    // answer; the rest goes to the context.
    int HandleMsg(Message& msg) override;
    void Cycle() override;

    // Pauses the current room (counted) and opens the game menu on its
    // leave-the-game page.
    void OpenGameMenu();
    // Queues a spoken message of up to three parts, each the sound resource
    // g x 10000 + e. Nothing when 10 are queued or a part does not load;
    // parts 2 and 3 only when g2 and e2 are both non-zero.
    void QueueSpeech(int32 g1, int32 e1, int32 g2, int32 e2, int32 g3, int32 e3);
    // Empties buffer (size bytes), then appends the squib text (from
    // appTexts) of every pair whose two numbers are non-zero, a blank before
    // each but the first; the text is cut to fit. Returns buffer.
    char* ComposeText(char* buffer, size_t size, int32 g1, int32 e1, int32 g2, int32 e2,
                      int32 g3, int32 e3);

    // Stops the eight pool sounds and the room sound (the battle's clean-up).
    void StopSounds();

    // The shared text-table handle that the game's code borrows for squib
    // lookups; it keeps the table of its last lookup locked.
    SquibRes appTexts;
    TSound soundPool[SOUND_POOL];
    TSound roomSound;
    AppState state;
};

// Whether an event is a key press of a function key, F1 to F12 (set-1 codes
// 59 to 68, 87 and 88): the popups pass these on to the application.
bool IsFunctionKey(const Message& msg);

namespace VRH {
// A sound object of the application's pool for a new sound: when the sound
// manager reports more than 7 samples playing, the one playing longest,
// stopped (null when it names none); otherwise the first pool sound that is
// not playing, or the first one when all eight play.
TSound* FindAvailTSound(VRH_Application& app);
}  // namespace VRH

// The application while it exists; Main refreshes it from appGrip at the
// start of every pass and after a restore.
extern VRH_Application* gApp;

// The application's state block, or null while there is no application
// (looked up from appGrip at each call, so never stale).
AppState* CurrentAppState();

// ---------------------------------------------------------------------------
// The program's main (VRH.CPP): start-up, the command-line options, the main
// loop and shut-down. Main itself is declared with the platform entry
// (os_linux.hpp); the pieces below are what it is made of.

// Reads the options argv[1 .. argc - 1] into the application's state block,
// the globals, the language base and the resource manager (when there is
// one), in order; the last of a kind wins. Each argument is upper-cased
// (only its first OPTION_TEXT_MAX characters are looked at); one that does not
// begin with "-" is a scenario number: a non-zero one of at most 7
// characters becomes the scenario name, any other is ignored. Options begin
// with their text, anything may follow ("-NOINTRO" alone must be whole):
//   -NOINTRO  noIntro 1            -NOWIN    winChecksOn 0
//   -NOFOG    fogOn 0              -NET      gameMode 7, netRequested 1,
//   -PENTIUM  nothing                        syncRandom seeded with 42
//   -MUSIC n  musicOverride n      -AIUNITS n  aiUnitMultiplier n
//   -AI n     aiOverride n         -FRENCH, -GERMAN, -ENGLISH: language 2, 1, 0
//   -SHOWOFF  gameMode 9           -HACKRES  loose files before stuff files
//   -SIDEd    d 0: no side here, both player sides unassigned; 1: side 2 is
//             the local player; 2: side 4 is; another character: only a line
//             on the debug monitor
// Unknown options are ignored.
constexpr size_t OPTION_TEXT_MAX = 99;
void ReadOptions(int argc, char** argv, AppState& state);

// The first room: with a scenario number given, the story line is set from
// it and the battle (2) opens; the show-off mode opens the battle; "-NOINTRO"
// the main menu (9); otherwise the introduction (8).
int32 FirstRoom(AppState& state);

// The wait procedure installed before the network link connects: phase 0
// starts a 60-second deadline (1200 ticks); every call processes events and
// brings the game clock up to date; non-zero once the deadline has passed.
int LinkTimeoutTick(int phase);

// Fills exitQuote and exitAttribution from text table 6000: entry 1000 the
// count n, a quote 1010 + 10k drawn with ARandom (n), entry 1011 + 10k the
// number of its attribution's entry. Both stay empty when the table, the
// count or the quote is missing; texts are cut to their buffers.
void PickExitQuote();

// Start-up after the platform and the help check: the synchronised
// generator seeded with seed and the local one with localSeed (seed when
// none is given), the debug monitor, the pause, the managers in their
// order, the globals' save callback, the application, the options, the link
// manager, the computer sides and the first room.
void MainStartUp(int argc, char** argv, uint32 seed);
void MainStartUp(int argc, char** argv, uint32 seed, uint32 localSeed);
// The local generator's seed of a program started in the second: the second
// mixed with a finer clock and with what is this process's own, so that two
// games started in one second make their own local choices (the random
// character of the link game's exchange, say). 1 to 2147483646.
uint32 MainLocalSeed(uint32 seconds);
// One pass of the main loop; false (and nothing done) once the context
// manager's quit flag is set.
bool MainPass();
// The pending save or restore of the pass. A save that fails keeps the old
// file, is logged ("save failed.  error #%d"), shows that text in an error
// popup over the running game, and the game goes on; a restore that fails
// leaves the game as it was.
void MainSaveRestore();
// The world-ender popup of a link battle whose link failed, unless one is up
// (the turn exchange of a pass, and the battle's opening exchange).
void MainOpenLinkEnder();
// Shut-down: the closing quote picked, the room and the link closed, the
// application and the managers deleted in their order, the quote printed.
void MainShutDown();

// Test seam: the fixed pause after the debug monitor (4000 ms). Never
// reachable from any player setting.
void MainSetStartPauseForTest(uint32 ms);
