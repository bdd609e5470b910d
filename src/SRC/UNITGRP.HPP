// Unit types: the type record `UnitGroup`, made from one "#UNITLIB" line of
// the scenario text, and the reader that finds those lines.
//
// THE BLOCK
//   The scenario text lies at the start of the scenario map resource: lines
//   of 80 bytes from byte 4 (room for 130), the number of lines as an int32
//   at byte 10404. The unit library's block is the line beginning "#UNITLIB",
//   one line that is never read, and then one line per type, type id 1, 2,
//   ... in order, up to 38; the first line that does not begin with "# "
//   ends it. UnitLibBlock reads it: a line count above 130 counts as 130, a
//   line without a NUL in its 80 bytes is cut at 79 characters, and the type
//   lines are upper-cased, as UnitGroup::Parse expects them.
//
// THE LINE
//   Tokens are separated by blanks, tabs, carriage returns and line feeds;
//   an underscore in a token stands for a blank. In order:
//     #  NAME  SPEED  CLASS  HITPOINTS  ATTACK  DEFENCE  RANGE  ANIMBASE
//     PORTRAIT  SKILLRANGE  SKILLCOST  [TRANSFORMCOST  TRANSFORMTIME
//     RESEARCHCOST  EXPERIENCE  RESEARCHTIME]
//   CLASS is W (walks), F (flies), S (swims) or L, by its first letter in
//   any case. Numbers are decimal: an optional sign and the leading digits
//   of the token (a token without digits reads as 0). The bracketed values
//   may be left out (they are then 0); a research cost given as 0 marks the
//   type researched in the game globals. PORTRAIT is the fifth value of the
//   line: the picture (ANIM, cel 1 and cel 2 disabled) that shows the type in
//   the battle's status box and on its transform buttons; units copy it.
//   The display name is entry <type id> of text table 1120 (the line's own
//   name when the data set lacks it, with a logged line).
//   A line whose CLASS is none of the four keeps its name, display name and
//   speed and nothing else: no terrain can be entered. A line that is too
//   short (a known class but fewer than twelve tokens) or holds a value out
//   of the ranges below is refused with a logged line, and its type id stays
//   without a record.
//
// RANGES (what the game's tables and counters can take)
//   speed 0..6                 hit points 0..9999
//   attack, defence -999..999  attack range 0..40
//   skill range -40..40        animation base, portrait 0..999999
//   skill cost, transform cost, transform time 0..9999
//   research cost, experience, research time 0..99999
//
// SAVED BLOCK (UnitGroup::Archive, 1445 bytes, little-endian)
//   0    1    the last byte of the base object's final field, unchanged
//   1    1    type id              2   1   movement class
//   3    2    padding (0)
//   5    56   int32 each: hit points, speed, attack, defence, attack range,
//             animation base, portrait, skill range, skill cost, transform
//             cost, transform time, research cost, experience, research time
//   61   20   display name         81  20  name token (NUL-terminated)
//   101  336  attack by terrain kind 0..83 (int32 each)
//   437  336  attack range by terrain   773  336  defence by terrain
//   1109 336  speed by terrain (0: the type cannot enter the kind)
#pragma once

#include "OBJECT.HPP"
#include "SCENTEXT.HPP"
#include "TYPES.HPP"

constexpr int32 UNIT_TYPE_MAX = 38;      // type ids 1..38
constexpr int32 TERRAIN_KINDS_MAX = 84;  // terrain kinds 0..83
constexpr size_t UNIT_NAME_BYTES = 20;   // 19 characters and the NUL

constexpr int32 UNIT_NAME_TABLE = 1120;  // display names, entry = type id

// Movement classes, by the letter of the line.
enum class MoveClass : uint8 {
    W = 0,  // walks: terrain shapes its values; terrain hazards apply
    F = 1,  // flies: full speed everywhere, drawn above the others
    S = 2,  // swims: water (kind 15) only, drawn below the others
    L = 3,  // full speed except on kinds 2, 17, 18, 38, 39, 40, 43, 57, 78, 83
};

// What the battle's terrain set gives per terrain kind.
struct TerrainModifier {
    int32 speed;
    int32 attack;
    int32 defence;
};

// The type lines of a scenario's "#UNITLIB" block.
class UnitLibBlock {
public:
    UnitLibBlock();
    // Reads the block from the data of a scenario map resource. False when
    // the text holds no "#UNITLIB" line (then there are no lines).
    bool Read(const uint8* data, size_t size);
    int32 Count() const { return count_; }
    // Line i (0-based), the line of type id i + 1; upper-cased, terminated.
    const char* Line(int32 i) const;

private:
    int32 count_;
    char lines_[UNIT_TYPE_MAX][SCENARIO_LINE_BYTES];
};

class UnitGroup : public Object {
public:
    static constexpr size_t kRecordSize = 1445;

    // All zero.
    UnitGroup();
    explicit UnitGroup(ReviveTag t) : Object(t) {}
    // SAVE_WRITE writes the block above, RESTORE_READ reads it (a short read
    // gives 0 and changes nothing); other modes do nothing. 1 otherwise.
    int Archive(uint16 mode, FILE* file) override;
    // The values must lie in the ranges above and the names be terminated.
    bool RestoreCheck(RestoreAudit& audit) override;

    // Fills the record from one type line (see above) for type id 1..38 and
    // builds the per-terrain tables over the first min(84, kindCount) kinds
    // of kinds; only the line's first 79 characters are read. False, with a
    // logged line and the record left all zero but its type id, when the
    // line is refused (or the type id is not 1..38). A line whose first
    // token is not "#" is no type line: the record keeps only its type id.
    bool Parse(uint8 typeId, const char* line, const TerrainModifier* kinds, int32 kindCount);

    // The walking-type bonuses of the type on a terrain kind; the middle
    // output is always 0.
    void GetTerrainBonus(int32 kind, int32* attackBonus, int32* second, int32* defenceBonus) const;
    // True for a swimming type on any kind but 15.
    bool IsImpassableTerrain(int32 kind) const;
    // True when the type moves on the kind at its full base speed.
    bool IsNativeTerrain(int32 kind) const;

    uint8 TypeId() const { return typeId_; }
    MoveClass Class() const { return MoveClass(moveClass_); }
    int32 HitPoints() const { return hitPoints_; }
    int32 Speed() const { return speed_; }
    int32 Attack() const { return attack_; }
    int32 Defence() const { return defence_; }
    int32 AttackRange() const { return attackRange_; }
    int32 AnimBase() const { return animBase_; }
    // The fifth value of the line (units copy it as their type value).
    int32 Portrait() const { return portrait_; }
    int32 SkillRange() const { return skillRange_; }
    int32 SkillCost() const { return skillCost_; }
    int32 TransformCost() const { return transformCost_; }
    int32 TransformTime() const { return transformTime_; }
    int32 ResearchCost() const { return researchCost_; }
    int32 Experience() const { return experience_; }
    int32 ResearchTime() const { return researchTime_; }
    const char* DisplayName() const { return displayName_; }
    const char* NameToken() const { return nameToken_; }
    // The per-terrain values; 0 for a kind outside 0..83.
    int32 AttackOn(int32 kind) const;
    int32 AttackRangeOn(int32 kind) const;
    int32 DefenceOn(int32 kind) const;
    int32 SpeedOn(int32 kind) const;
    // The speeds on all kinds 0..83 (SpeedOn of each).
    const int32 (&SpeedsOn() const)[TERRAIN_KINDS_MAX] { return speedByTerrain_; }

private:
    void Clear();
    bool InRange(const char** what) const;
    void BuildTerrainTables(const TerrainModifier* kinds, int32 kindCount);

    uint8 typeId_;
    uint8 moveClass_;
    int32 hitPoints_;
    int32 speed_;
    int32 attack_;
    int32 defence_;
    int32 attackRange_;
    int32 animBase_;
    int32 portrait_;
    int32 skillRange_;
    int32 skillCost_;
    int32 transformCost_;
    int32 transformTime_;
    int32 researchCost_;
    int32 experience_;
    int32 researchTime_;
    char displayName_[UNIT_NAME_BYTES];
    char nameToken_[UNIT_NAME_BYTES];
    int32 attackByTerrain_[TERRAIN_KINDS_MAX];
    int32 rangeByTerrain_[TERRAIN_KINDS_MAX];
    int32 defenceByTerrain_[TERRAIN_KINDS_MAX];
    int32 speedByTerrain_[TERRAIN_KINDS_MAX];
};
