// The battle room, World (room 2), and what the battle's parts share through
// it: the world record, the serial numbers and the services the terrain map,
// its spaces, the items, the units and the computer opponent ask of the room.
//
// THE ROOM
//   One World exists per battle. The room factory builds it when room 2 is
//   entered, the room manager runs World::Setup, the main loop cycles it and
//   drives its turn exchange, the next room switch runs World::Cleanup and
//   deletes it. It owns every part of the battle: the unit library, the
//   battle view, the terrain map, the items, the list of the room's own map
//   animations, the path finder, the computer opponent, the music and the
//   controls of the panel. While it lives the game globals hold its grip
//   (worldGrip): the constructor sets it, the destructor clears it, and
//   CurrentWorld() finds the room from it at every call, so no address of the
//   room outlives a restore.
//
// THE WORLD RECORD (WorldRecord) is the room's own state, 11648 bytes,
//   plain, little-endian, at the offsets its static_asserts check; the
//   archive slot writes and reads it as one block. Its three address fields
//   (the terrain set's data and the two pool addresses) hold 0: the room
//   keeps the terrain set's grip beside the record and finds the pools from
//   their toggle. The link areas of the record keep their size (512 and 240
//   bytes); a turn message of 40 actions takes 824 bytes, so the messages are
//   built and received in buffers of their own beside the record.
//
// SERIAL NUMBERS
//   The battle's logic and the link never hold grips or pointers to each
//   other's objects across ticks: they name units and structures by serial
//   number, 1 to 399, and look the number up each time. Serials is the serial
//   area of the world record, exactly as it lies there (record offsets 7628
//   to 10831, little-endian):
//     +0     int32  next serial to probe
//     +4     400 x {int32 kind, int32 grip}, index = serial number
//   Kinds: 0 free, 1 tile, 2 unit, 3 structure. Entry 0 is never handed out
//   (position 0 reads as 1 on every probe) and a negative number names
//   nothing.
//
// WORLD SERVICES
//   The battle's parts (units, items, map spaces, the computer opponent) reach
//   the battle one way: Battle(). Its answer is the battle room, through one
//   adapter that finds the room from its grip at every call; without a battle
//   it answers as a neutral stand-in: no parts, every question answered with
//   none, 0 or false, every request ignored. Tests may install services of
//   their own with ASetWorldServices. The services give the parts (serials,
//   unit library, map, items, computer opponent, view, mini-map), the room's
//   own state that the parts change, and the view's operations, which go to
//   the view and the mini-map of the parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "AI.HPP"
#include "BYTES.HPP"
#include "ITEMS.HPP"
#include "LIST.HPP"
#include "MAPS.HPP"
#include "OBJECT.HPP"
#include "PATHER.HPP"
#include "SOUNDMGR.HPP"
#include "TEXT.HPP"
#include "TYPES.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"

class MapSpace;
class ScenarioLines;
class TPalette;
class Unit;
class TerrainUnit;
class VRH_Ani;
class VRH_Button;
class WorldMap;

// ---------------------------------------------------------------------------
// Serial numbers

// The battles the show-off picks among, one at random at its start.
constexpr int32 SHOWOFF_SCENARIOS[6] = {9115, 9195, 9235, 9250, 9310, 9355};

constexpr int32 SERIALS_MAX = 400;  // numbers 0..399; 0 is never handed out
constexpr int32 SERIAL_FREE = 0;
constexpr int32 SERIAL_TILE = 1;
constexpr int32 SERIAL_UNIT = 2;
constexpr int32 SERIAL_STRUCTURE = 3;
// Where the serial area lies in the world record, and its size.
constexpr size_t WORLD_SERIALS_OFFSET = 7628;
constexpr size_t SERIALS_BYTES = 4 + SERIALS_MAX * 8;

struct SerialEntry {
    int32 kind;
    grip object;
};

// What World::FindBySerial answers: a valid target or none. A tile (serial
// 0, or an entry of kind 1) is a target without an object.
struct SerialTarget {
    int32 kind = SERIAL_FREE;
    TMovable* object = nullptr;
    explicit operator bool() const { return kind != SERIAL_FREE; }
    Unit* AsUnit() const;
    MapSpace* AsSpace() const;
};

struct Serials {
    int32 next;
    SerialEntry table[SERIALS_MAX];

    // Next serial 1, every entry free (the battle's set-up).
    void Clear();
    // A free number for the object: at most 400 probes from the next-serial
    // position (0 read as 1); the entry takes the kind's low byte and the
    // grip, and the position moves past it (400 wraps to 1). No free entry is
    // the fatal error "World::GetNextSerialNum() - error, out of serial
    // numbers!\n".
    int32 GetNextSerialNum(int32 kind, grip object);
    // Whether an entry is free (so that GetNextSerialNum succeeds). What the
    // scenario's data or the peer asks to make is refused, with a logged
    // line, when none is.
    bool HasFree() const;
    // The serial when it was freed, else 0 (out of range, 0, or free).
    int32 FreeSerialNum(int32 serial);
    // The object the number names, or null; *kind (when given) is written
    // only when an object is returned. An entry whose grip no longer holds an
    // object of its kind is freed on the spot; a unit or structure that now
    // holds another number gives null.
    TMovable* DerefSerial(int32 serial, int32* kind);
    // A valid target: serial 0 is the tile (x, y) when it lies on the map; a
    // unit is valid while its order is not DISBAND, DIE or building and the
    // unit library's grip map holds it at its tile (always for type 25); a
    // structure while its hit points are not 0. *kind (when given) is the
    // answer's kind, 0 for none.
    SerialTarget FindBySerial(int32 serial, int32* kind, int32 x, int32 y, const UnitLib* units);

    // The 3204 bytes as they lie in the world record.
    void Write(ByteWriter& w) const;
    // Reads 3204 bytes; false (nothing changed) when they run out or an entry
    // is out of range (next not 0..399, a kind above 3, a grip outside the
    // grip table).
    bool Read(ByteReader& r);
    // Whether the fields are in range (what Read checks).
    bool Valid() const;
};
static_assert(sizeof(Serials) == SERIALS_BYTES, "the serial area is 3204 bytes");
static_assert(std::is_trivial_v<Serials>, "the serial area is plain bytes of the world record");

// ---------------------------------------------------------------------------
// World services

class WorldServices {
public:
    virtual ~WorldServices() = default;

    // The battle's parts; null while there is no battle.
    virtual Serials* GetSerials() { return nullptr; }
    virtual UnitLib* GetUnitLib() { return nullptr; }
    virtual Map* GetMap() { return nullptr; }
    virtual ItemMgr* GetItemMgr() { return nullptr; }
    virtual AI* GetAI() { return nullptr; }
    virtual ViewPort* GetViewPort() { return nullptr; }
    virtual WorldMap* GetWorldMap() { return nullptr; }
    // The battle room's grip (the context of the items), 0 when none.
    virtual grip RoomGrip() { return 0; }

    // Game ticks of the game clock (0 without an event manager).
    virtual uint32 Now();
    // The side played here (the world record's playerSide).
    virtual int32 PlayerSide() { return 2; }
    // The SideController of a side 0..4 from the application (-3, unassigned,
    // without an application or for another side).
    virtual int32 SideController(int32 side);
    // The side's controller as node 0 of a link game holds it, the same on
    // both machines: there the side node 1 plays is the remote one (0, node
    // 0's own number) and the side node 0 plays the local one (-1). Node 1
    // holds the two the other way round (-1 and its own number, 1), so a
    // decision that reads a controller for the battle's course asks this
    // instead. Outside link games, and on node 0, it is SideController.
    int32 SharedSideController(int32 side);
    // Grip of a side's colour table (eight palette indexes), 0 when none.
    virtual grip SideColourTable(int32) { return 0; }

    // The room's own state.
    virtual bool SpendMana(int32, int32, int32, int32) { return false; }
    virtual void AddExperience(int32, int32) {}
    virtual void ShowMessage(int32, int32, int32, int32, int32, int32, int32, int32) {}
    virtual void LaunchSound(int32, int32, int32, bool, int32) {}
    virtual void CheckVictory(int32, int32) {}
    virtual void DrawStatusBox() {}
    virtual void UpdateHitPointBar(int32, int32, int32) {}
    // The stat bars of the unit again, when it is the unit the status box
    // shows.
    virtual void RefreshStatBars(Unit*) {}
    virtual void TriggerTutorial(int32, bool) {}
    // Structures destroyed, [owner side][destroying side] (0 for none).
    virtual void CountStructureDestroyed(int32, int32) {}
    virtual void CountDeliveredItem() {}
    // The tick of the last noted hit on a structure of the local human, 0
    // when none yet (one time for the whole battle).
    virtual uint32 StructureHitTick() { return 0; }
    virtual void SetStructureHitTick(uint32) {}
    // Takes an animation out of the room's list of scenario animations.
    virtual void ForgetScenarioAnimation(grip) {}
    // The tallies of the units' deaths: a side's death counter, and the kill
    // table [victim side][killer side] (sides 0..4; others are ignored).
    virtual void CountDeath(int32) {}
    virtual void CountKill(int32, int32) {}
    // Mana of a side and its change within 0..300 (0 without a battle).
    virtual int32 GetManaLevel(int32) { return 0; }
    virtual int32 AdjustManaLevel(int32, int32) { return 0; }
    // The tick of the last noted hit on a unit of the local human, 0 when
    // none yet.
    virtual uint32 UnitHitTick() { return 0; }
    virtual void SetUnitHitTick(uint32) {}
    // The serial of the unit the status box shows (0 none).
    virtual int32 StatusSubject() { return 0; }
    // The command buttons of the selected unit again.
    virtual void UpdateUnitButtons(int32, int32) {}
    // The scenario's map number (0 without a battle).
    virtual int32 ScenarioNumber() { return 0; }
    // The home cell the set-up found; false when there is none.
    virtual bool HomeTile(int32*, int32*) { return false; }

    // The battle view and the mini-map (of GetViewPort and GetWorldMap;
    // nothing without them).
    // The cell's tile becomes tile (-1: its successor), with its effects.
    virtual void ChangeTerrain(int32 x, int32 y, int32 tile);
    // A plain map animation at a tile; its grip, 0 when none was made.
    virtual grip NewAni(uint8 type, int32 number, int32 cel, int32 layer, bool forward, bool loop, int32 rate,
                        int32 x, int32 y, bool keep, int32 pixelX, int32 pixelY);
    virtual void AddAni(grip g);
    virtual void RemoveAni(grip g);
    virtual void DeleteAni(grip g);
    virtual void UpdateAniVisibility(grip g);
    // Places an object on screen again after its pixel offset changed.
    virtual void PositionAni(grip g);
    // Delays the first cel step of a map animation.
    virtual void DelayFirstCel(grip g, uint32 ticks);
    // A terrain effect of the type on the cell (ViewPort::NewTerrainUnit);
    // null when none was made.
    virtual TerrainUnit* NewTerrainUnit(int32 type, int32 x, int32 y);
    // A fire on the cell (a terrain effect of type 1 or 3) is let go out.
    virtual void PutOutFire(int32 x, int32 y);
    // Selects the view's selected tile again (the status box follows).
    virtual void ReselectTile();
    // The view's selected tile; (-1, -1) when none.
    virtual int32 SelectedTileX();
    virtual int32 SelectedTileY();
    // Whether the local side's fog covers the cell.
    virtual bool IsCellFogged(int32 x, int32 y);
    // Redraws a cell whose tile changed: its view tile when in view, and its
    // mini-map block.
    virtual void RedrawCell(int32 x, int32 y);

    // The serial numbers through GetSerials (none without a table: 0, null;
    // SerialFree then true).
    int32 GetNextSerialNum(int32 kind, grip object);
    bool SerialFree();
    int32 FreeSerialNum(int32 serial);
    TMovable* DerefSerial(int32 serial, int32* kind);
    SerialTarget FindBySerial(int32 serial, int32* kind, int32 x, int32 y);
};

// The window of characters typed with Alt (kept for the life of the
// program), and its reset for tests.
const char* TypedCodeWindow();
void TypedCodeWindowResetForTest();

// The installed services, or the battle room's (neutral without a battle).
WorldServices& Battle();
// Installs services (null: back to the battle room's); returns the previous
// ones.
WorldServices* ASetWorldServices(WorldServices* services);


// ---------------------------------------------------------------------------
// Map rectangles

// A rectangle of map cells, corners included.
struct ScenarioRect {
    int32 x1, y1, x2, y2;
};
constexpr int32 DEFOG_RECTS_MAX = 10;

// ---------------------------------------------------------------------------
// The world record

constexpr size_t WORLD_RECORD_BYTES = 11648;
constexpr int32 POOL_ACTIONS = 40;         // per side per tick
constexpr int32 WIN_CONDITIONS = 4;
constexpr size_t TURN_MESSAGE_MAX_BYTES = 24 + 20 * POOL_ACTIONS;  // 824
constexpr size_t COMM_HEADER_RECORD_BYTES = 44;
// The battle's link messages (the message type in the packet's arg; the
// turn is VMSG_TURN, 0).
constexpr int32 VMSG_CHAT = 2;
constexpr int32 VMSG_SAVENUM = 9;
constexpr int32 VMSG_PAUSE = 13;
constexpr int32 VMSG_RESUME = 14;
constexpr int32 VMSG_GOODBYE = 15;

// The pool's one code beyond the unit actions (UnitAction 0..26): a side
// buys the research of a unit type (the value) with its experience. Like
// SUMMON it names a side, not a unit, and travels in the turn message, so
// both machines of a link game apply it on the same tick.
constexpr uint8 POOL_RESEARCH = 27;

// The actions of one tick, per side 0..4 and index 0..39 (3420 bytes).
struct ActionPool {
    int32 count[SIDES];
    struct Tile {
        int32 x, y;
    } tile[SIDES][POOL_ACTIONS];
    int32 value[SIDES][POOL_ACTIONS];
    uint8 code[SIDES][POOL_ACTIONS];
    grip unit[SIDES][POOL_ACTIONS];  // 0 for SUMMON and ADD ANI
};
static_assert(sizeof(ActionPool) == 3420);
static_assert(offsetof(ActionPool, tile) == 20 && offsetof(ActionPool, value) == 1620);
static_assert(offsetof(ActionPool, code) == 2420 && offsetof(ActionPool, unit) == 2620);

// A turn message of the peer as read (the layout is in WORLDTURN.CPP).
struct TurnAction {
    int32 serial, code, x, y, value;
};
struct TurnMessage {
    uint32 clock;
    int32 turn, check, mana, count;
    TurnAction actions[POOL_ACTIONS];
};
// Reads a turn message of len bytes; false (out unusable) for a damaged one:
// shorter than its 24-byte head, an action count outside 0..40, or fewer
// bytes than its actions take.
bool ReadTurnMessage(const uint8* data, size_t len, TurnMessage* out);

// One win condition ("#WIN" or the default ones; 32 bytes).
struct WinCondition {
    int32 winner;
    int32 target;
    int32 count;
    uint8 unitType;     // 39 any
    uint8 function;     // 28 any counted structure
    uint8 itemType;
    uint8 terrainKind;
    uint8 kind;         // 0 none, 1 TERRAIN, 2 UNIT, 3 STRUCT, 4 ITEM
    uint8 met;
    uint8 padding[2];
    int32 anim;
    int32 animX, animY;
};
static_assert(sizeof(WinCondition) == 32);
constexpr uint8 WIN_NONE = 0;
constexpr uint8 WIN_TERRAIN = 1;
constexpr uint8 WIN_UNIT = 2;
constexpr uint8 WIN_STRUCT = 3;
constexpr uint8 WIN_ITEM = 4;

struct SoundPosition {
    int32 x, y;
};

struct WorldRecord {
    uint32 reserved0;
    int32 framesLastSecond;
    int32 framesThisSecond;
    int32 rubberBandLocks;
    uint8 computerSidesRun;
    uint8 padding17[3];
    uint32 terrainDataAddress;  // 0: the room keeps the set's grip beside the record
    int32 scenario;
    int32 terrainSetNumber;
    uint8 paused;
    uint8 pauseFromPeer;
    uint8 padding34[2];
    grip messageEntry;
    uint8 reserved40[12];
    uint8 messageLineShown;
    uint8 padding53[3];
    grip palette;
    grip background;
    int32 canvasNumber;
    int32 panelCels[2];
    grip noteBox;
    grip noteText;
    grip commandButtons[7];
    uint8 reserved112[8];
    grip choiceButtons[5];
    grip menuButtons[6];
    grip messageButton;
    uint32 reserved168;
    grip noteButton;
    uint8 reserved176[8];
    grip chatText;
    grip chatBox;
    grip researchButton;
    grip viewButton;
    grip useItemButton;
    uint32 pauseBlinkMs;
    grip statusUnit;
    grip worldMap;
    int32 mana[SIDES];
    int32 previousMana[SIDES];
    uint32 reserved256;
    grip colourTables[SIDES];
    int32 playerSide;
    uint32 nextManaTick;
    uint32 nextWinCheck;
    uint32 ambientTick;
    uint32 showOffCameraTick;
    uint32 unitAttackMessageTick;
    uint32 structureAttackMessageTick;
    ActionPool pools[2];  // A, B
    uint32 processingPoolAddress;  // 0: found from the toggle
    uint32 collectingPoolAddress;  // 0
    uint8 poolToggle;              // 0: A processes, B collects
    uint8 padding7157[3];
    SoundPosition loopingSounds[8];
    int32 music;
    WinCondition wins[WIN_CONDITIONS];
    uint32 endTimer;
    int32 winner;  // 0 none, 1 demonstration over, 2 or 4
    int32 unitsGained[SIDES];
    int32 unitsLost[SIDES];
    int32 kills[SIDES][SIDES];                // [victim][killer]
    int32 structuresDestroyed[SIDES][SIDES];  // [owner][destroyer]
    int32 buildingsHeld[SIDES];
    int32 deliveredItems;
    Serials serials;
    uint8 linkHeader[COMM_HEADER_RECORD_BYTES];
    uint8 receiveArea[512];
    uint8 turnArea[240];
    int32 turnCounter;
    uint8 panelMode;
    uint8 researchType;
    uint8 padding11634[2];
    int32 researchStep;
    uint32 researchStepTick;
    uint32 ticksPerResearchStep;
};
static_assert(std::is_trivial_v<WorldRecord> && std::is_standard_layout_v<WorldRecord>);
static_assert(sizeof(WorldRecord) == WORLD_RECORD_BYTES, "the world record is 11648 bytes");
static_assert(offsetof(WorldRecord, framesLastSecond) == 4 && offsetof(WorldRecord, rubberBandLocks) == 12);
static_assert(offsetof(WorldRecord, computerSidesRun) == 16 && offsetof(WorldRecord, terrainDataAddress) == 20);
static_assert(offsetof(WorldRecord, scenario) == 24 && offsetof(WorldRecord, terrainSetNumber) == 28);
static_assert(offsetof(WorldRecord, paused) == 32 && offsetof(WorldRecord, pauseFromPeer) == 33);
static_assert(offsetof(WorldRecord, messageEntry) == 36 && offsetof(WorldRecord, messageLineShown) == 52);
static_assert(offsetof(WorldRecord, palette) == 56 && offsetof(WorldRecord, background) == 60);
static_assert(offsetof(WorldRecord, canvasNumber) == 64 && offsetof(WorldRecord, panelCels) == 68);
static_assert(offsetof(WorldRecord, noteBox) == 76 && offsetof(WorldRecord, noteText) == 80);
static_assert(offsetof(WorldRecord, commandButtons) == 84 && offsetof(WorldRecord, choiceButtons) == 120);
static_assert(offsetof(WorldRecord, menuButtons) == 140 && offsetof(WorldRecord, messageButton) == 164);
static_assert(offsetof(WorldRecord, noteButton) == 172 && offsetof(WorldRecord, chatText) == 184);
static_assert(offsetof(WorldRecord, chatBox) == 188 && offsetof(WorldRecord, researchButton) == 192);
static_assert(offsetof(WorldRecord, viewButton) == 196 && offsetof(WorldRecord, useItemButton) == 200);
static_assert(offsetof(WorldRecord, pauseBlinkMs) == 204 && offsetof(WorldRecord, statusUnit) == 208);
static_assert(offsetof(WorldRecord, worldMap) == 212 && offsetof(WorldRecord, mana) == 216);
static_assert(offsetof(WorldRecord, previousMana) == 236 && offsetof(WorldRecord, reserved256) == 256);
static_assert(offsetof(WorldRecord, colourTables) == 260 && offsetof(WorldRecord, playerSide) == 280);
static_assert(offsetof(WorldRecord, nextManaTick) == 284 && offsetof(WorldRecord, nextWinCheck) == 288);
static_assert(offsetof(WorldRecord, ambientTick) == 292 && offsetof(WorldRecord, showOffCameraTick) == 296);
static_assert(offsetof(WorldRecord, unitAttackMessageTick) == 300);
static_assert(offsetof(WorldRecord, structureAttackMessageTick) == 304);
static_assert(offsetof(WorldRecord, pools) == 308 && offsetof(WorldRecord, pools) + sizeof(ActionPool) == 3728);
static_assert(offsetof(WorldRecord, processingPoolAddress) == 7148);
static_assert(offsetof(WorldRecord, collectingPoolAddress) == 7152 && offsetof(WorldRecord, poolToggle) == 7156);
static_assert(offsetof(WorldRecord, loopingSounds) == 7160 && offsetof(WorldRecord, music) == 7224);
static_assert(offsetof(WorldRecord, wins) == 7228 && offsetof(WorldRecord, endTimer) == 7356);
static_assert(offsetof(WorldRecord, winner) == 7360 && offsetof(WorldRecord, unitsGained) == 7364);
static_assert(offsetof(WorldRecord, unitsLost) == 7384 && offsetof(WorldRecord, kills) == 7404);
static_assert(offsetof(WorldRecord, structuresDestroyed) == 7504 && offsetof(WorldRecord, buildingsHeld) == 7604);
static_assert(offsetof(WorldRecord, deliveredItems) == 7624 && offsetof(WorldRecord, serials) == WORLD_SERIALS_OFFSET);
static_assert(offsetof(WorldRecord, linkHeader) == 10832 && offsetof(WorldRecord, receiveArea) == 10876);
static_assert(offsetof(WorldRecord, turnArea) == 11388 && offsetof(WorldRecord, turnCounter) == 11628);
static_assert(offsetof(WorldRecord, panelMode) == 11632 && offsetof(WorldRecord, researchType) == 11633);
static_assert(offsetof(WorldRecord, researchStep) == 11636 && offsetof(WorldRecord, researchStepTick) == 11640);
static_assert(offsetof(WorldRecord, ticksPerResearchStep) == 11644);

// Whether a record (one read from a file or restored with the room) can be
// used: the indexes it holds are in range.
bool WorldRecordValid(const WorldRecord& r, const char** reason);

// ---------------------------------------------------------------------------
// The battle room

// The pictures and places of the battle screen.
constexpr int32 WORLD_BACKGROUND_ANIM = 100;
constexpr int32 WORLD_CANVAS_W = 320;
constexpr int32 WORLD_CANVAS_H = 401;
constexpr int32 WORLD_FLAG_ANIM = 322;
constexpr int32 WORLD_EVENT_MASK = EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN;
constexpr int32 WORLD_LAYER = 10000;  // the background sprite's priority
constexpr int32 SIDE_COLOUR_ENTRIES = 8;

class World : public VRH_Room {
public:
    // Builds the room with its parts, controls and sprites (see WORLD.CPP).
    World();
    explicit World(ReviveTag t)
        : VRH_Room(t),
          units_(t),
          view_(t),
          map_(t),
          items_(t),
          anims_(t),
          pather_(t),
          ai_(t),
          music_(t),
          texts_(t),
          dirty_(t) {}
    // Forgets the room's grip in the globals, frees the colour tables, lets
    // the game clock run again.
    ~World() override;
    // SAVE_WRITE writes the 11648 bytes of the world record (its addresses
    // and the real clock's blink time as 0), RESTORE_READ
    // reads them back (a record that cannot be used changes nothing),
    // RESTORE_END finds the terrain set again and re-attaches the colour
    // tables of the map objects; 0 in every mode.
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // The part of it that looks at what the world record names: its objects,
    // blocks and canvases, its terrain set and the actions of its pools.
    bool RecordNamesCheck(RestoreAudit& audit);
    // The class links of its kept rectangles and the pause button's next
    // blink time (of the real clock) are written as 0.
    void ListHostWords(HostWords& words) const override;
    // The battle's keys, the notices of its panel and the typed codes
    // (WORLDKEY.CPP); what it does not take goes to the base room.
    int HandleMsg(Message& msg) override;
    // The battle's tick (the frame count, the end of the battle, the room's
    // base cycle; mana, research and the rest come with the battle cycle).
    void Cycle() override;
    // Set-up in its fixed order.
    void Setup() override;
    // Tear-down in its fixed order.
    void Cleanup() override;
    // The paused flag takes the request.
    void SetPaused(bool on) override;
    virtual void OpenNoteBox();
    virtual void ForgetNoteBox();
    // The next room for the winner: 0 the main menu, 1 (the demonstration is
    // over) the introduction or the main menu; 2 and 4 come with the battle
    // cycle (the main menu until then).
    virtual void EndScenario(int32 winner);

    // The scenario's sections, read once by the set-up from the loaded map's
    // text (WORLDSCN.CPP): "#PALCYCLE" and "#SWAPSERIES"; the win
    // conditions, sounds, music, animations, fires, "#DEFOG" rectangles (into
    // defog, at most 10, their number into *defogCount), the computer
    // opponent's values and "#RESEARCHED"; both answer 1.
    int32 ReadPaletteSections(const ScenarioLines& text);
    int32 ReadScenarioSections(const ScenarioLines& text, ScenarioRect* defog, int32* defogCount);
    // The side relations of the scenario, its "#UNITS" lines (the two fixed
    // lines of a link game instead), the legend campaign's extra units and
    // the "#RANDUNITS" selection.
    void SetupRandUnits(const ScenarioLines& text);
    // Places the units of one unit line; 0 when it names no known type or a
    // DEFAULT placement finds no structure of any kind, else 1. working and
    // all are the candidate structures (grips) of DEFAULT placement.
    int32 SetupUnits(const char* line, std::vector<grip>& working, const std::vector<grip>& all);
    // The items of spaces, "#ITEMS" and "#PLACEITEM".
    void SetupItems(const ScenarioLines& text);
    // The loaded map's scenario text (no lines when there is none).
    ScenarioLines LoadedScenarioText() const;

    // Test seam of the scenario's units: while a hook is set, unit names are
    // turned into types and types into speeds by it (an answer below 0 asks
    // the unit library), and it hears the computer opponent's values.
    struct ScenarioHook {
        virtual ~ScenarioHook() = default;
        virtual int32 FindType(const char*) { return -1; }
        virtual int32 Speed(int32) { return -1; }
        // A type's name token ("": the unit library's).
        virtual std::string Name(int32) { return ""; }
        virtual void AICall(const char* /*what*/, int32 /*a*/, int32 /*b*/, int32 /*c*/) {}
    };
    static void SetScenarioHookForTest(ScenarioHook* hook);

    // The action pools and the turn exchange (WORLDTURN.CPP).
    // Appends an action to the collecting pool: for SUMMON and ADD ANI the
    // first value is a side, for every other code the serial of a unit, whose
    // side chooses the row (a serial that names no unit is ignored). 40 a
    // side a tick; more are dropped.
    void AddLocalAction(int32 sideOrSerial, uint8 code, int32 x, int32 y, int32 value);
    // SUMMON and ADD ANI go to playerSide's row; other codes name the unit.
    void AddUnitAction(int32 serial, uint8 code, int32 x, int32 y, int32 value);
    // An ADD ANI of playerSide with the animation number as its value.
    void AddCosmeticAnim(int32 animation, int32 x, int32 y);
    // A research order of playerSide for the unit type (the experience popup's
    // purchase), applied with the pool by BuyResearch.
    void AddResearchOrder(int32 type);
    // Applies the processing pool, index by index and side by side within
    // each index, and empties it.
    void ProcessActions();
    // Whether the unit takes an order of the pools now: the rule by which
    // the serial look-up finds a target (not dying, disbanding or building,
    // standing where the unit library holds it). Both machines of a link
    // game ask it of every unit order as the pool is applied, whichever
    // machine gave the order.
    bool TakesOrders(const Unit& u);
    // This pass's turn to the peer of a link game; true when it went or was
    // not needed.
    bool SendTurn();
    // Waits for the peer's turn, handling every battle message before it;
    // true when it came or was not needed.
    bool ReceiveTurn();
    // Waits until the link has the acknowledgement of this machine's last
    // turn, sending the turn again each resend interval; false when none
    // came within a turn's wait (10 s).
    bool SettleOwnTurn();
    // Whether this battle exchanges turns with a peer now (a link game whose
    // link is up, undecided, with a remote side).
    bool ExchangesTurns() const;
    // A restored link battle takes up the present link: the peer's side is
    // given the node number this link gave (the link that saved it may have
    // numbered the two machines the other way round).
    void RejoinLink();
    // Why the peer's player could not have given the action through the
    // panel, the map and the typed codes (an order no player gives, a tile
    // off the map, a summons of a type no player summons or the library
    // lacks, or away from a portal of its own side, an animation the data
    // lacks, a transformation into a type the library lacks, a building
    // kind that is none); null when it could have. Such an action is dropped and logged.
    // What depends on the moment the action is applied (the producer next
    // to the unit) is checked then, alike for every side.
    const char* PeerActionFault(const TurnAction& a);
    // The part of it that holds for every action of a pool, whoever gave it:
    // the order, and the value the order reads (a saved game whose pools
    // hold anything else is refused).
    const char* ActionValueFault(int32 code, int32 value);
    // Test seam: the turn exchange's outcome (sending true for SendTurn)
    // comes from the hook while it is set.
    static void SetTurnExchangeForTest(bool (*hook)(bool sending));
    // The pools change roles.
    void SwapPools();
    ActionPool& ProcessingPool() { return rec_.pools[rec_.poolToggle ? 1 : 0]; }
    ActionPool& CollectingPool() { return rec_.pools[rec_.poolToggle ? 0 : 1]; }
    // The link save asked for here goes to the peer ahead of this pass's
    // turn (see VRH.HPP); left for the next turn when the message fails.
    void TellLinkSave();
    // Sends the chat box's text in capitals to the peer and closes the box.
    void SendChat();
    // The peer is gone: its side becomes a computer side.
    void GivePeerSideToAI();
    // The link game cannot go on (a peer out of step): the link is marked
    // down and the peer's side goes to the computer.
    void EndLinkGame(const char* why);
    // The goodbye of a link game (at clean-up, when the peer is still
    // there).
    void SendGoodbye();
    // The battle's end sequence begins now with the winner side (the local
    // player left a link game).
    void EndBattleNow(int32 winner);
    // Gives the world-ender popup its two answers for whichever battle runs
    // when it is answered: the peer's side to the computer, and the battle
    // ended now with the local side the winner. Once, at start-up.
    static void InstallWorldEnderAnswers();
    // The other player side (4 when playerSide is 2, else 2).
    int32 OtherSide() const { return rec_.playerSide == 2 ? 4 : 2; }
    // Whether some side's controller is 0 or more (a remote player).
    bool HasRemoteSide() const;
    // Summons a unit for a side (see WORLDTURN.CPP); the unit's grip, 0 when
    // refused.
    grip CreateUnitAt(int32 type, int32 x, int32 y, int32 side);
    grip TryCreateUnitAt(int32 type, int32 x, int32 y, int32 side);
    void SummonPair(int32 type);
    // Test seam: the link's millisecond clock (default: the platform's
    // monotonic clock).
    static uint32 LinkMs();

    // The message line, the chat box, positional sound, the tutorial's
    // events and the rubber band (MSGLINE.CPP).
    void PostMessage(const char* text, int32 x, int32 y);
    int32 ShowMessage(int32 x, int32 y, int32 t1, int32 e1, int32 t2, int32 e2, int32 t3, int32 e3);
    void DrawMessageLine();
    void GoToMessageTile();
    void OpenChatBox();
    void CloseChatBox();
    bool ChatOpen() const { return rec_.chatText != 0; }
    // The current message's text and cell, or null.
    const char* MessageText() const;
    int32 MessageX() const;
    int32 MessageY() const;
    int32 ComputePanVolume(int32 x, int32 y, int32* volume, uint32* pan);
    int32 LaunchSound(int32 sound, int32 x, int32 y, bool loop, int32 percent);
    void RepanSounds();
    // Whether pool sound slot 0..7 still plays by the game's account: a loop
    // until it is stopped, another sound until its length has passed.
    bool PoolSoundBusy(int slot, uint32 now) const;
    // The application's pool sounds and its room sound stop; every pool
    // sound counts as free again.
    void StopSounds();
    static constexpr uint32 kSoundEndless = 0xFFFFFFFFu;
    // A tutorial event (0..8) not yet seen, with flag set: the next one in
    // order, and event 7 always, opens its lesson (a Tutorial, 40 ticks
    // later, which marks the event seen when it closes; while it waits the
    // same event opens no second one); any other is only marked seen.
    // Events 0 and 2 place their item with a marker.
    void TriggerTutorial(int32 event, bool flag);
    // The nested lock of the rubber band (enable 0 locks one more, 1 one
    // less; force sets the count outright).
    void EnableRubberBand(bool enable, bool force);

    // The battle's cycle (WORLDCYC.CPP).
    void ManaStep();
    bool StartResearch(int32 type, int32 duration);
    // A research order of the side, as the pool applies it: when the unit
    // library has the type, the type is not researched yet and the side's
    // experience reaches the type's research cost, the cost is taken
    // (AddExperience) and the research starts (StartResearch, the type's
    // research time); otherwise the order is dropped with a logged line.
    // True when the research started.
    bool BuyResearch(int32 side, int32 type);
    void ResearchStep();
    void AmbientCreature();
    void SetDefaultWins();
    void CheckVictory(int32 x, int32 y);
    void ItemCheck();
    // A cel of an animation resource drawn into the screen canvas at (x, y),
    // its area marked for redraw.
    void DrawOnCanvas(int32 x, int32 y, int32 number, int32 cel);

    // The home cell the set-up found ((-1, -1) when none).
    int32 HomeX() const { return homeX_; }
    int32 HomeY() const { return homeY_; }
    // Experience of a side (the game globals' counters, 0..99999): in a link
    // game a positive amount counts ten times; an amount of 0 does nothing
    // outside link games. The local side's counter is drawn. The new count.
    int32 AddExperience(int32 side, int32 amount);
    // The frame counter of the current second of the battle clock (20 ticks).
    void CountFrame();

    // Mana of a side 0..4 (0, and nothing changed, for another side).
    int32 GetManaLevel(int32 side) const;
    // Mana := mana + delta within 0..300, the previous value kept; the new
    // mana.
    int32 AdjustManaLevel(int32 side, int32 delta);
    // False when the side's mana is below the cost; otherwise the cost is
    // taken.
    bool SpendMana(int32 side, int32 cost, int32 x, int32 y);

    // The control panel and the status box (PANEL.CPP; see PANEL.HPP). The
    // record's commandButtons are the seven panel buttons, its choiceButtons
    // the five command buttons, its viewButton the portrait button and its
    // useItemButton the item slot.
    void DrawStatusBox();
    void SetPanelMode(int32 mode);
    int32 PanelMode() const { return rec_.panelMode; }
    // The serial the status box last showed (0 after DrawStatusBox).
    int32 StatusSubject() const { return int32(rec_.statusUnit); }
    void DrawUnitStatus(int32 serial, bool keepBars);
    void SetUnitButtons(int32 kind, int32 serial);
    void UpdateUnitButtons(int32 kind, int32 serial);
    void SetTransformButtons(int32 serial);
    void SetTransformingButtons(int32 serial);
    void DrawHitPointBar(int32 hitPoints, int32 maximum, int32 side);
    void UpdateHitPointBar(int32 hitPoints, int32 maximum, int32 side);
    void ClearHitPointBar();
    void DrawStatBars(int32 attack, int32 attackBase, int32 defence, int32 defenceBase, int32 speed,
                      int32 speedBase, bool sign);
    void RefreshStatBars(Unit* unit);
    void ClearStatBars();
    void DrawBanner(int32 side);
    void DrawItemSlot(int32 item);
    void UpdateItemSlot(int32 item);
    void DrawManaCounter(int32 mana);
    void ClosePanelMenus();
    void ClickPanelButton(grip button);
    // The panel's two scratch cels (the mana gauge, the progress of a
    // transformation).
    uint8* PanelCelData(int32 i) const;

    // The parts.
    UnitLib& Units() { return units_; }
    ViewPort& View() { return view_; }
    Map& GetMap() { return map_; }
    ItemMgr& Items() { return items_; }
    List& Anims() { return anims_; }
    Pather& GetPather() { return pather_; }
    AI& GetAI() { return ai_; }
    WorldMap* MiniMap() const;
    TPalette* BattlePalette() const;
    grip TerrainSet() const { return terrainSet_; }
    WorldRecord& Record() { return rec_; }
    const WorldRecord& Record() const { return rec_; }
    Serials& GetSerials() { return rec_.serials; }

    int32 Scenario() const { return rec_.scenario; }
    int32 PlayerSide() const { return rec_.playerSide; }
    grip ColourTable(int32 side) const { return side >= 0 && side < SIDES ? rec_.colourTables[side] : 0; }
    int32 Mana(int32 side) const { return side >= 0 && side < SIDES ? rec_.mana[side] : 0; }
    // What this machine held of the peer's side's mana when it sent its last
    // turn: the value the peer's turn must carry.
    int32 PeerManaAtTurn() const { return peerManaAtTurn_; }
    bool Paused() const { return rec_.paused != 0; }
    int32 TurnCounter() const { return rec_.turnCounter; }
    void SetTurnCounter(int32 n) { rec_.turnCounter = n; }
    int32 RubberBandLocks() const { return rec_.rubberBandLocks; }
    uint8 PoolToggle() const { return rec_.poolToggle; }
    int32 Winner() const { return rec_.winner; }
    uint32 EndTimer() const { return rec_.endTimer; }
    int32 FramesLastSecond() const { return rec_.framesLastSecond; }
    int32 FramesThisSecond() const { return rec_.framesThisSecond; }
    int32 CanvasNumber() const { return rec_.canvasNumber; }
    // The screen canvas's pixels (row after row, 320 wide), or null.
    uint8* CanvasPixels() const;

    // The battle-state hash: every field of the battle's saved records that
    // both machines of a link game hold alike (units, effects, projectiles,
    // items, structures, terrain, the computer opponent, the pools, mana,
    // statistics, the serial table, the generators), in one 64-bit FNV-1a
    // (WORLDHASH.CPP lists it). Two runs with the same seeds and input agree
    // on it every tick; so do a restored battle and the two machines of a
    // link game. Reading it changes nothing.
    uint64_t StateHash();

    // Test seam: told the name of every step of the set-up and the clean-up
    // as it runs (null: nobody is told).
    using StepHook = void (*)(const char* step);
    static void SetStepHookForTest(StepHook hook);

private:
    // The room's input (WORLDKEY.CPP).
    int HandleEvent(Message& msg);
    int HandleControlNotice(Message& msg);
    int BaseHandleMsg(Message& msg);
    // A key's click on a panel button (nothing while the rubber band runs).
    void ClickButtonKey(grip button);
    // Tab: the local side's next unit; false when the selected unit is not
    // in its list.
    bool NextUnit();
    void TypeCodeKey(int32 scan, uint16 shiftFlags);
    void PlaceWanderer(int32 type);
    Unit* CodeSubject();
    void FireBombCode();
    void NeighboursCode();

    struct SetupStep {
        const char* name;
        void (World::*run)();
    };
    using VRH_Room::Step;
    void Step(const char* name);
    // The set-up's steps, in their order.
    void SetupPools();
    void SetupMusicAndSpeech();
    void SetupScenarioNumber();
    void SetupLinkSides();
    void SetupShowOff();
    void SetupClock();
    void SetupFlags();
    void SetupTerrainSet();
    void SetupColourTables();
    void SetupPather();
    void SetupMap();
    void SetupAmbient();
    void SetupTutorial();
    void SetupUnitTypes();
    void SetupPalette();
    void SetupScreen();
    void SetupView();
    void SetupScenarioSections();
    void SetupShowOffTunables();
    void SetupFoundations();
    void SetupPanel();
    void SetupMenuButtons();
    void SetupPanelControls();
    void SetupFont();
    void SetupNoteBox();
    void SetupMana();
    void SetupPlayerSide();
    void SetupMessageLine();
    void SetupExperience();
    void SetupMiniMapAndFog();
    void SetupCells();
    void SetupHome();
    void SetupComputerSides();
    void SetupContext();
    void SetupDone();
    void SetupByMode();
    void SetupRubberBand();
    // The clean-up's steps.
    void CleanupRubberBand();
    void CleanupGoodbye();
    void CleanupUnits();
    void CleanupAnims();
    void CleanupPalette();
    void CleanupControls();
    void CleanupPanelCels();
    void CleanupNotes();
    void CleanupItemsAndView();
    void CleanupSounds();
    void CleanupTerrainSet();

    void DeleteObject(grip& g);
    // The panel's drawing (PANEL.CPP).
    void BuildPanel();
    void DrawStatBar(int32 label, int32 value, int32 base, int32 pips, bool sign, int32 x, int32 y);
    void DrawManaGauge(Unit* unit);
    bool Commandable(Unit* unit);
    VRH_Button* PanelButton(int32 i) const;
    VRH_Button* CommandButton(int32 i) const;
    VRH_Button* MakeButton(grip& g, int32 x, int32 y, int32 priority, int32 resource);
    void DrawExperience(int32 count);

    UnitLib units_;
    ViewPort view_;
    Map map_;
    ItemMgr items_;
    List anims_;
    Pather pather_;
    AI ai_;
    TMusic music_;
    SquibRes texts_;
    KeptRect<Rectangle> dirty_;
    WorldRecord rec_;
    uint32 unused_;  // follows the record; no use
    // Beside the record.
    grip terrainSet_;
    uint16 savedDigiVolume_;
    uint32 frameSecond_;  // the battle clock's second (tick / 20) of the frame count
    int32 homeX_, homeY_;  // the home cell found by the set-up
    ScenarioRect defog_[DEFOG_RECTS_MAX];
    int32 defogCount_;
    int32 peerManaAtTurn_;  // the peer's side's mana when this machine sent its turn
    uint8 sendBuffer_[TURN_MESSAGE_MAX_BYTES];
    uint8 receiveBuffer_[TURN_MESSAGE_MAX_BYTES];
    // When each pool sound was started (a running count), for the reuse of
    // the oldest one, and the tick it ends at by the sound's length (0 none,
    // kSoundEndless for a loop until it is stopped): the game's own account
    // of which pool sound is busy, the same in every run.
    uint32 soundStarted_[SOUND_POOL];
    uint32 soundCount_;
    uint32 soundEnds_[SOUND_POOL];
};

// The battle room while one exists (found from worldGrip at each call), else
// null.
World* CurrentWorld();
