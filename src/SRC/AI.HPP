// AI: the computer opponent, one object embedded in the battle room that
// plays every computer side (a side whose controller is -2).
//
// WHAT IT DOES
//   The battle room calls Setup for every computer side at the end of its
//   set-up (and when the peer's side is handed to the computer), Cycle for
//   every computer side on every tick until the battle is decided, and
//   Cleanup when the scenario is torn down. A side's cycle is due every
//   cycleInterval + side ticks: it scans the side's units, computes its
//   quotas, builds the goal list of this cycle and runs the acolyte pass
//   (AIACOLYT), the goal processing (AIGOALS) and the mission pass (AIMISSN)
//   in that order. Units and structures call the hooks (AIHOOKS.CPP) when
//   they are hurt, choose a skill or abandon a mission; the units' chance
//   rolls are here (AI.CPP). Assignment of units and the choice of places
//   are in AIASSIGN.CPP, the cycle and the goal list in AICYCLE.CPP.
//
//   The opponent acts only by calling units and the battle world directly
//   (orders, transformations, items, summons); it never uses the action
//   pool. It keeps its per-unit state in the unit's aiMission, aiMissionData
//   and aiMissionX/Y fields. Every chance decision draws from ARandom, so
//   the draws, their bounds and their order are behaviour: a draw whose
//   value is not used still counts.
//
// THE STATE (AIRecord) travels with the battle room: the room's grip holds
//   the embedded AI's bytes, so a saved game carries the record as it lies
//   in memory. It is plain data at the offsets its static_asserts check
//   (7812 bytes, little-endian, no pointer): units and map spaces are named
//   by grip and looked up with AFindObject at every use. RestoreCheck
//   refuses a record whose counts or side numbers lie outside their tables.
//
// WALKS over a side's unit list take the next unit before the current one is
//   handled (AISideWalk); such walks may nest on one list and never touch
//   the list's own iterator.
#pragma once

#include <cstddef>
#include <type_traits>

#include "OBJECT.HPP"

class List;
class MapSpace;
class Unit;

// The opponent's mission of a unit (its aiMission byte) and the goal types.
enum AIMission : uint8 {
    AINONE = 0,
    AIGUARD = 1,       // data: tick at which the guard ends
    AIATTUNIT = 2,     // data: serial of the unit to attack
    AIATTBLDG = 3,     // data: serial of the structure to attack
    AITRANSFORM = 4,   // data: the unit type to become (1: an acolyte again)
    AIDEFUNIT = 5,     // data: serial of the unit to escort
    AIDEFBLDG = 6,     // data: serial of the structure to defend
    AITRANSFOUND = 7,  // data: function code of the building to raise
    AIHEAL = 8,
    AIGOTOHOT = 9,
    AIGETITEM = 10,    // the return cell in aiMissionX/Y
    AIMANA = 11,
    AISUMMON = 12,
    AIRETREAT = 13,
};

// The values that mean any unit type, any structure, any item.
constexpr int32 AnyUnitType = 39;
constexpr int32 AnyStructure = 28;
constexpr int32 AnyItem = 25;

constexpr int32 AI_SIDES = 5;
constexpr int32 AI_GOALS_MAX = 24;
constexpr int32 AI_AVAILABLE_MAX = 40;
constexpr int32 AI_HOT_SPOTS_MAX = 40;
constexpr int32 AI_HELP_MAX = 40;
constexpr int32 AI_PREFS_MAX = 39;
constexpr int32 AI_FAR = 9999;  // the distance of an entry that is not eligible
// The longest interval between two cycles of a side that a saved game may
// carry (Setup gives 160).
constexpr int32 AI_CYCLE_INTERVAL_MAX = 1200;

// One goal of the cycle's list (20 bytes).
struct AIGoal {
    uint8 mission;     // an AIMission code
    uint8 padding1[3];
    int32 target;      // unit type, structure function, item type, or function to raise
    int32 percent;     // 0..100
    int32 side;        // whose things are meant
    int32 odds;        // cumulative odds (ComputeGoalOdds)
};
static_assert(sizeof(AIGoal) == 20);

// Quotas and portal cell of a side (nine int32, 36 bytes).
struct AISideState {
    int32 comfMinAc;    // comfortable number of idle acolytes
    int32 absMinAc;     // absolute minimum of idle acolytes
    int32 maxAc;        // ceiling of idle acolytes before more are summoned
    int32 minFig;       // minimum number of fighters
    int32 curFig;       // fighters counted by the last scan
    int32 acolytes;     // idle acolytes (the enemy's: all of them) of the last scan
    int32 manaReserve;  // mana kept before the healers heal freely
    int32 portalX, portalY;
};
static_assert(sizeof(AISideState) == 36);

// An entry of the available list, or of the hot-spot table (grip, x, y
// only); 28 bytes.
struct AIUnitEntry {
    grip self;         // the unit's grip (the hot spot's map space)
    grip unit;         // the unit while the entry is unused in this cycle, else 0
    uint8 type;
    uint8 padding9[3];
    int32 x, y;
    int32 distance;    // sort key, written by the operation that sorts
    uint8 item;        // the unit's carried item
    uint8 padding25[3];
};
static_assert(sizeof(AIUnitEntry) == 28);

// A help request (16 bytes).
struct AIHelpRequest {
    uint8 kind;  // 1 a structure was hit, 2 a unit was hit
    uint8 padding1[3];
    int32 victim;    // serial
    uint8 b;         // always 2
    uint8 padding9[3];
    int32 attacker;  // serial
};
static_assert(sizeof(AIHelpRequest) == 16);
constexpr uint8 AI_HELP_STRUCTURE = 1;
constexpr uint8 AI_HELP_UNIT = 2;

struct AIUnitPref {
    int32 type;
    int32 percent;
};
static_assert(sizeof(AIUnitPref) == 8);

// The opponent's whole state, in its saved order.
struct AIRecord {
    uint32 nextCycle[AI_SIDES];  // 0: not started (the first call only schedules)
    int32 cycleInterval;
    // The four chance values of "#AIARG" 1..4, in percent.
    int32 exTransCheat;   // free mana for a transformation in the acolyte pass
    int32 ex2TransCheat;  // the same in the mission pass
    int32 summonCheat;    // free mana for a summons
    int32 skillCheat;     // mana for an attack skill
    uint8 attNow[AI_SIDES];  // the aggression phase is running
    uint8 padding45[3];
    uint32 attTime[AI_SIDES];  // tick at which the next aggression phase starts
    int32 goalCount;
    AIGoal goals[AI_GOALS_MAX];
    AISideState sideState[AI_SIDES];
    AIUnitEntry available[AI_AVAILABLE_MAX];
    int32 availableCount;
    AIUnitEntry hotSpots[AI_HOT_SPOTS_MAX];
    int32 hotSpotCount;
    int32 helpCount[AI_SIDES];
    AIHelpRequest helpRequests[AI_SIDES][AI_HELP_MAX];
    // The six tunables, 0..99 by the scenario.
    int32 Aggr, Wits, Caut, Terr, Item, Spel;
    AIUnitPref unitPrefs[AI_SIDES][AI_PREFS_MAX];
    int32 unitPrefCount[AI_SIDES];
    int32 curSide;  // the side whose cycle ran last (or runs now)
    int32 enemy;    // 4 when curSide is 2, else 2
};
constexpr size_t AI_RECORD_BYTES = 7812;
static_assert(std::is_trivial_v<AIRecord> && std::is_standard_layout_v<AIRecord>);
static_assert(sizeof(AIRecord) == AI_RECORD_BYTES, "the opponent's record is 7812 bytes");
static_assert(offsetof(AIRecord, cycleInterval) == 20 && offsetof(AIRecord, exTransCheat) == 24);
static_assert(offsetof(AIRecord, attNow) == 40 && offsetof(AIRecord, attTime) == 48);
static_assert(offsetof(AIRecord, goalCount) == 68 && offsetof(AIRecord, goals) == 72);
static_assert(offsetof(AIRecord, sideState) == 552 && offsetof(AIRecord, available) == 732);
static_assert(offsetof(AIRecord, availableCount) == 1852 && offsetof(AIRecord, hotSpots) == 1856);
static_assert(offsetof(AIRecord, hotSpotCount) == 2976 && offsetof(AIRecord, helpCount) == 2980);
static_assert(offsetof(AIRecord, helpRequests) == 3000 && offsetof(AIRecord, Aggr) == 6200);
static_assert(offsetof(AIRecord, unitPrefs) == 6224 && offsetof(AIRecord, unitPrefCount) == 7784);
static_assert(offsetof(AIRecord, curSide) == 7804 && offsetof(AIRecord, enemy) == 7808);

// A walk over a side's unit list that takes the next unit before the
// current one is handled: the current unit may leave the list (or change
// side) and the walk goes on with the one that followed it. It keeps its own
// position, so walks may nest on one list.
class AISideWalk {
public:
    explicit AISideWalk(int32 side);
    // The next unit, or null at the end.
    Unit* Next();

private:
    int32 side_;
    uint32 next_;  // grip of the unit to hand out next, 0 at the end
    uint32 at_;    // the list index next_ had when it was taken; 0 unknown
};

class AI : public Object, public AIRecord {
public:
    // nextCycle all 0; chance values 25, 20, 33, 50; tunables 99; no unit
    // preferences, no help requests; portal cells (0, 0); attNow and attTime
    // all 0.
    AI();
    explicit AI(ReviveTag t) : Object(t) {}
    ~AI() override;
    // The record's counts fit their tables and its sides are 0..4.
    bool RestoreCheck(RestoreAudit& audit) override;

    // ---- State, tunables and set-up (AI.CPP)
    // Prepares a computer side (at set-up, and when the peer's side is
    // given to the computer).
    void Setup(int32 side);
    // Nothing to release.
    void Cleanup();
    // The six tunables, in the order of the "#AI" line; any value is taken.
    void SetAggr(int32 value);
    void SetWits(int32 value);
    void SetCaut(int32 value);
    void SetTerr(int32 value);
    void SetItem(int32 value);
    void SetSpel(int32 value);
    // "#AIARG" i v: chance value i (1 exTransCheat .. 4 skillCheat) becomes
    // v, unclamped; any other i is ignored.
    void SetArg(int32 i, int32 value);
    // Adds or replaces a unit preference of a side: nothing with 39 held or
    // percent 0.
    void AddUnitPref(int32 side, int32 unitType, int32 percent);
    // One draw ARandom(100) each: true when it is below the tunable.
    bool RollWits();
    bool RollCaut();
    bool RollTerr();
    bool RollItem();
    bool RollSpel();
    // One draw: true when it is below chance value i (0 exTransCheat ..
    // 3 skillCheat); false for another i (the draw is still made).
    bool RollArg(int32 i);
    // The sense of strength for curSide (one draw).
    bool StrengthRoll();
    // A unit's mission and mission data become 0.
    static void ClearMission(Unit* unit);
    // Trace points: no output.
    static void Trace(int line, const char* file, const char* format, ...);
    // Test seam: told the name of each stage of a cycle as it is reached
    // ("scan", "quotas", "goals", "objectives", "objectives done",
    // "passes", "end"), with the side (null: nobody is told).
    using StageHook = void (*)(const char* stage, int32 side);
    static void SetStageHookForTest(StageHook hook);

    // ---- Cycle and goal list (AICYCLE.CPP)
    // One tick of a computer side: nothing unless its cycle is due.
    void Cycle(int32 side);
    // Appends a goal (percent clamped to 0..100): nothing with 24 goals, nor
    // a second AISUMMON.
    void AddGoal(uint8 mission, int32 target, int32 side, int32 percent);
    void ComputeGoalOdds();
    // One draw; the first goal whose odds exceed it (passing AITRANSFORM
    // goals for a unit that is not an acolyte); -1 when none.
    int32 PickGoal(Unit* unit);
    void RemoveGoal(int32 index);
    // The first goal of the mission with a specific target, or null.
    AIGoal* FindSpecificGoal(uint8 mission);
    // The available list: appended as the scan does (nothing with 40
    // entries); the first entry holding the unit gives it up.
    void AddAvailable(Unit* unit);
    void DropAvailable(Unit* unit);

    // ---- Goal processing and objective goals (AIGOALS)
    void ProcessGoals(int32 side);
    void ObjectiveGoals(int32 side);

    // ---- Mission execution (AIMISSN)
    void ExecuteMissions();
    bool Wander(Unit* unit);
    bool IsTeamAssembled(Unit* unit);

    // ---- The acolyte pass (AIACOLYT)
    void ExecuteAcolytes();

    // ---- Unit and structure hooks (AIHOOKS.CPP)
    // A unit gave up its mission (the caller clears the mission itself).
    void MissionAbandoned(Unit* unit, const char* reason, int32 flag);
    // Whether a computer unit may use its skill now (target may be null).
    bool MayUseSkill(Unit* unit, Unit* target);
    // Whether a computer unit should use its item.
    bool ShouldUseItem(int32 item, Unit* unit);
    // A computer unit was hurt by no unit (value: the damage, not used).
    void UnitDamaged(Unit* unit, int32 value);
    // A computer unit was hurt by another unit.
    void UnitAttacked(Unit* unit, Unit* attacker);
    // A structure took damage from a unit without being destroyed; attacker
    // may be null (the request then names no attacker).
    void StructureAttacked(MapSpace* space, Unit* attacker);
    void AddHelpRequest(int32 side, int32 kind, int32 victimSerial, int32 b, int32 attackerSerial);
    void HelpHeal(Unit* unit);
    void HelpRepair(MapSpace* structure, Unit* unit);
    void AttackUnit(Unit* attacker, int32 range);

    // ---- Assigning units and choosing places (AIASSIGN.CPP)
    // False when it refuses to assign anything; true otherwise (also when no
    // unit was ordered).
    bool AssignAttackers(int32 side, uint8 action, int32 x, int32 y, uint8 mission, int32 data, int32 wanted,
                         bool fewerAllowed, bool sneaking);
    // Up to wanted available units of a type (39 any) join the unit's
    // mission.
    void FindHelpers(Unit* unit, uint8 action, int32 x, int32 y, int32 wanted, int32 type);
    void FindHelpersIfAvailable(Unit* unit, uint8 action, int32 x, int32 y, int32 wanted, int32 type);
    void Transform(Unit* unit, int32 type);
    MapSpace* FindNearestStructure(int32 function, int32 side, int32 x, int32 y);
    bool FindWayPoint(Unit* unit, int32 x, int32 y, int32* outX, int32* outY);
    // A hot-spot entry away from (x, y), or null.
    const AIUnitEntry* PickHotSpot(int32 x, int32 y);
    // One of the side's structures by one draw; null (the draw still made)
    // when it has none.
    MapSpace* RandomStructure(int32 side);
    int32 SpareUnitCount(int32 side) const;
    static int32 FuncIndex(int32 function);
    // The order of the available list's sorts: ascending by distance.
    static bool CompareUnitDistance(const AIUnitEntry& a, const AIUnitEntry& b);
    // Sorts the available list by distance, ties in list order.
    void SortAvailable();

    // ---- Helpers shared by the opponent's files
    // 4 for side 2, else 2.
    static int32 EnemyOf(int32 side) { return side == 2 ? 4 : 2; }
    // Chebyshev distance between two tiles.
    static int32 Distance(int32 x1, int32 y1, int32 x2, int32 y2);
    // The battle clock.
    static uint32 Now();
    // Ticks from the end of one aggression phase to the next: ((100 -
    // Aggr) / 5) x 1200, none when Aggr is above 100.
    static uint32 AggressionDelay(int32 aggr);
    // A tile for an order: (-1, -1), the unit's own tile, stays as it is;
    // any other is clamped into the map (x 0..31, y 0..39).
    static void ClampToMap(int32* x, int32* y);
    // Whether a side 0..4 is played by the computer.
    static bool IsComputerSide(int32 side);
    // The side's mana in the battle world's mana table (0 without a
    // battle or for another side); SetMana writes it there directly.
    static int32 Mana(int32 side);
    static void SetMana(int32 side, int32 mana);
    // The unit of available entry i while unused, else null.
    Unit* AvailableUnit(int32 i) const;
    // The entry's unit reference is cleared (it leaves the available list).
    void TakeAvailable(int32 i);
    // A side's list of structures (map spaces), or null.
    static List* StructureList(int32 side);
};
