// Unit types; see UNITGRP.HPP.
#include "UNITGRP.HPP"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "TEXT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(UnitGroup);

namespace {

// ---------------------------------------------------------------------------
// Terrain kinds that the type rules name.

bool IsOneOf(int32 v, std::initializer_list<int32> set) {
    for (int32 s : set)
        if (v == s) return true;
    return false;
}

// Kinds that class L (and, with 15, types 12, 17 and 26) cannot take at full
// speed.
bool IsRoughKind(int32 kind) { return IsOneOf(kind, {2, 17, 18, 38, 39, 40, 43, 57, 78, 83}); }

int32 Saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32(v);
}

int32 Sign(int32 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// ---------------------------------------------------------------------------
// Numbers of the line: an optional sign and the leading digits; no digits
// read as 0. False when the number does not fit 32 bits.
bool ReadNumber(const char* token, int32* out) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    *out = int32(v);
    return true;
}

// Copies text into a name field: at most 19 characters, '_' as blanks.
void CopyName(char (&out)[UNIT_NAME_BYTES], const char* text) {
    std::memset(out, 0, sizeof out);
    if (!text) return;
    for (size_t i = 0; i + 1 < sizeof out && text[i]; ++i) out[i] = text[i] == '_' ? ' ' : text[i];
}

struct Range {
    const char* what;
    int32 low, high;
};

}  // namespace

// ---------------------------------------------------------------------------
// UnitLibBlock

UnitLibBlock::UnitLibBlock() : count_(0) { std::memset(lines_, 0, sizeof lines_); }

bool UnitLibBlock::Read(const uint8* data, size_t size) {
    count_ = 0;
    std::memset(lines_, 0, sizeof lines_);
    ByteReader counter(data, size);
    counter.seek(SCENARIO_LINE_COUNT_OFFSET);
    int32 lines = counter.i32();
    if (!counter.ok()) lines = 0;
    if (lines > SCENARIO_LINES_MAX) lines = SCENARIO_LINES_MAX;
    if (lines < 0) lines = 0;

    // Line i of the text, terminated; empty past the data.
    char line[SCENARIO_LINE_BYTES];
    auto fetch = [&](int32 i) {
        std::memset(line, 0, sizeof line);
        const size_t at = SCENARIO_TEXT_OFFSET + size_t(i) * SCENARIO_LINE_BYTES;
        if (at >= size) return;
        const size_t n = std::min(size - at, SCENARIO_LINE_BYTES - 1);
        std::memcpy(line, data + at, n);
    };

    int32 header = -1;
    for (int32 i = 0; i < lines && header < 0; ++i) {
        fetch(i);
        if (std::strncmp(line, "#UNITLIB", 8) == 0) header = i;
    }
    if (header < 0) return false;
    // The line after the header is never read.
    for (int32 i = header + 2; i < lines && count_ < UNIT_TYPE_MAX; ++i) {
        fetch(i);
        if (line[0] != '#' || line[1] != ' ') break;
        for (char* p = line; *p; ++p) *p = char(std::toupper(uint8(*p)));
        std::memcpy(lines_[count_++], line, sizeof line);
    }
    return true;
}

const char* UnitLibBlock::Line(int32 i) const { return i >= 0 && i < count_ ? lines_[i] : ""; }

// ---------------------------------------------------------------------------
// UnitGroup

UnitGroup::UnitGroup() {
    SetName("UnitGroup");
    Clear();
}

void UnitGroup::Clear() {
    typeId_ = 0;
    moveClass_ = 0;
    hitPoints_ = speed_ = attack_ = defence_ = attackRange_ = 0;
    animBase_ = portrait_ = skillRange_ = skillCost_ = 0;
    transformCost_ = transformTime_ = researchCost_ = experience_ = researchTime_ = 0;
    std::memset(displayName_, 0, sizeof displayName_);
    std::memset(nameToken_, 0, sizeof nameToken_);
    std::memset(attackByTerrain_, 0, sizeof attackByTerrain_);
    std::memset(rangeByTerrain_, 0, sizeof rangeByTerrain_);
    std::memset(defenceByTerrain_, 0, sizeof defenceByTerrain_);
    std::memset(speedByTerrain_, 0, sizeof speedByTerrain_);
}

bool UnitGroup::InRange(const char** what) const {
    const struct {
        Range range;
        int32 value;
    } checks[] = {
        {{"speed", 0, 6}, speed_},
        {{"hit points", 0, 9999}, hitPoints_},
        {{"attack", -999, 999}, attack_},
        {{"defence", -999, 999}, defence_},
        {{"attack range", 0, 40}, attackRange_},
        {{"animation base", 0, 999999}, animBase_},
        {{"portrait", 0, 999999}, portrait_},
        {{"skill range", -40, 40}, skillRange_},
        {{"skill cost", 0, 9999}, skillCost_},
        {{"transform cost", 0, 9999}, transformCost_},
        {{"transform time", 0, 9999}, transformTime_},
        {{"research cost", 0, 99999}, researchCost_},
        {{"experience", 0, 99999}, experience_},
        {{"research time", 0, 99999}, researchTime_},
    };
    for (const auto& c : checks)
        if (c.value < c.range.low || c.value > c.range.high) {
            *what = c.range.what;
            return false;
        }
    return true;
}

bool UnitGroup::Parse(uint8 typeId, const char* line, const TerrainModifier* kinds, int32 kindCount) {
    Clear();
    typeId_ = typeId;
    auto refuse = [&](const char* why) {
        OsLog("UnitGroup::Parse(%d) - %s, line skipped: %s", int(typeId), why, line ? line : "");
        Clear();
        typeId_ = typeId;
        return false;
    };
    if (typeId < 1 || typeId > UNIT_TYPE_MAX) return refuse("type id out of range");

    char copy[SCENARIO_LINE_BYTES];
    std::memset(copy, 0, sizeof copy);
    if (line) std::strncpy(copy, line, sizeof copy - 1);

    const char* token = FirstToken(copy);
    if (!token || std::strcmp(token, "#") != 0) return true;  // not a type line: only the id

    // Tokens 2 and 3: the name and the speed (each token read overwrites the
    // last one's buffer).
    const char* name = NextToken();
    if (!name) return refuse("too short");
    CopyName(nameToken_, name);
    const char* speed = NextToken();
    if (!speed) return refuse("too short");
    if (!ReadNumber(speed, &speed_)) return refuse("speed out of range");

    // The display name, right after the name token.
    // Without its entry (a damaged data set) the line's own name is shown.
    const char* shown = nullptr;
    SquibRes texts;
    if (AResMgrReady()) {
        if (AResExists(RES_TEXT, UNIT_NAME_TABLE + SquibRes::Base()))
            shown = texts.GetSquib(UNIT_NAME_TABLE, typeId, true);
        if (!shown)
            OsLog("UnitGroup::Parse(%d) - no name in text table %d; the line's name is shown", int(typeId),
                  UNIT_NAME_TABLE);
    }
    if (!shown) shown = nameToken_;
    char display[UNIT_NAME_BYTES];
    CopyName(display, shown);
    std::memcpy(displayName_, display, sizeof displayName_);

    // Token 4: the class letter.
    const char* letter = NextToken();
    if (!letter) return refuse("too short");
    const char* what = nullptr;
    int cls = -1;
    switch (std::toupper(uint8(letter[0]))) {
        case 'W': cls = 0; break;
        case 'F': cls = 1; break;
        case 'S': cls = 2; break;
        case 'L': cls = 3; break;
        default: break;
    }
    if (cls < 0) {
        // Parsing stops here: name, display name and speed stay.
        if (!InRange(&what)) return refuse("speed out of range");
        return true;
    }
    moveClass_ = uint8(cls);

    // Tokens 5 to 12 must be there; 13 to 17 may be.
    int32* required[] = {&hitPoints_, &attack_,     &defence_,    &attackRange_,
                         &animBase_,  &portrait_,   &skillRange_, &skillCost_};
    for (int32* field : required) {
        const char* t = NextToken();
        if (!t) return refuse("too short");
        if (!ReadNumber(t, field)) return refuse("a number out of range");
    }
    int32* optional[] = {&transformCost_, &transformTime_, &researchCost_, &experience_, &researchTime_};
    bool researchGiven = false;
    for (int32* field : optional) {
        const char* t = NextToken();
        if (!t) break;
        if (!ReadNumber(t, field)) return refuse("a number out of range");
        if (field == &researchCost_) researchGiven = true;
    }
    if (!InRange(&what)) {
        char why[64];
        std::snprintf(why, sizeof why, "%s out of range", what);
        return refuse(why);
    }
    if (researchGiven && researchCost_ == 0) gGlobals.researched[typeId] = 1;
    BuildTerrainTables(kinds, kindCount);
    return true;
}

void UnitGroup::BuildTerrainTables(const TerrainModifier* kinds, int32 kindCount) {
    const int32 n = kinds ? std::min<int32>(TERRAIN_KINDS_MAX, std::max<int32>(0, kindCount)) : 0;
    for (int32 k = 0; k < n; ++k) {
        const TerrainModifier& m = kinds[k];
        if (IsNativeTerrain(k))
            speedByTerrain_[k] = speed_;
        else if (IsImpassableTerrain(k))
            speedByTerrain_[k] = 0;
        else
            speedByTerrain_[k] = Saturate(int64_t(speed_) - m.speed);

        rangeByTerrain_[k] = attackRange_;
        if (Class() != MoveClass::W) {
            attackByTerrain_[k] = attack_;
            defenceByTerrain_[k] = defence_;
            continue;
        }
        int32 b = 0, unused = 0, e = 0;
        GetTerrainBonus(k, &b, &unused, &e);
        if (b == 0)
            attackByTerrain_[k] = Saturate(int64_t(attack_) - m.attack);
        else
            attackByTerrain_[k] =
                Saturate(int64_t(attack_) + b + (m.attack != 0 && Sign(m.attack) != Sign(b) ? m.attack : 0));
        if (e == 0)
            defenceByTerrain_[k] = Saturate(int64_t(defence_) + m.defence);
        else
            defenceByTerrain_[k] =
                Saturate(int64_t(defence_) + e + (m.defence != 0 && Sign(m.defence) == Sign(e) ? m.defence : 0));
    }
}

void UnitGroup::GetTerrainBonus(int32 kind, int32* attackBonus, int32* second, int32* defenceBonus) const {
    int32 a = 0, d = 0;
    switch (typeId_) {
        case 1:
            if (kind == 12) a = d = 1;
            break;
        case 5:
            if (IsOneOf(kind, {1, 7})) d = 1;
            break;
        case 9:
        case 11:
        case 32:
            if (IsOneOf(kind, {7, 14})) d = 1;
            break;
        case 10:
            if (IsOneOf(kind, {8, 13, 42, 43, 60}) || (kind >= 30 && kind <= 40)) d = 1;
            break;
        case 18:
            if (IsOneOf(kind, {1, 7, 14})) d = 1;
            break;
        default: break;
    }
    if (attackBonus) *attackBonus = a;
    if (second) *second = 0;
    if (defenceBonus) *defenceBonus = d;
}

bool UnitGroup::IsImpassableTerrain(int32 kind) const { return Class() == MoveClass::S && kind != 15; }

bool UnitGroup::IsNativeTerrain(int32 kind) const {
    if (kind < 0 || kind >= TERRAIN_KINDS_MAX) return false;
    if (IsOneOf(typeId_, {12, 17, 26})) return kind != 15 && !IsRoughKind(kind);
    bool native = false;
    switch (Class()) {
        case MoveClass::W: break;
        case MoveClass::F: native = true; break;
        case MoveClass::S: native = kind == 15; break;
        case MoveClass::L: native = !IsRoughKind(kind); break;
    }
    switch (typeId_) {
        case 5:
        case 22:
            native = native || IsOneOf(kind, {1, 4, 5, 7});
            break;
        case 9:
        case 11:
        case 32:
            native = native || IsOneOf(kind, {7, 14});
            break;
        case 10:
            native = native || IsOneOf(kind, {8, 13, 30, 31, 57}) || (kind >= 33 && kind <= 43);
            break;
        case 13:
            native = native || IsOneOf(kind, {8, 13});
            break;
        case 2:
        case 18:
            native = native && !IsOneOf(kind, {8, 13});
            break;
        default: break;
    }
    return native;
}

namespace {
int32 TableAt(const int32 (&table)[TERRAIN_KINDS_MAX], int32 kind) {
    return kind >= 0 && kind < TERRAIN_KINDS_MAX ? table[kind] : 0;
}
}  // namespace

int32 UnitGroup::AttackOn(int32 kind) const { return TableAt(attackByTerrain_, kind); }
int32 UnitGroup::AttackRangeOn(int32 kind) const { return TableAt(rangeByTerrain_, kind); }
int32 UnitGroup::DefenceOn(int32 kind) const { return TableAt(defenceByTerrain_, kind); }
int32 UnitGroup::SpeedOn(int32 kind) const { return TableAt(speedByTerrain_, kind); }

int UnitGroup::Archive(uint16 mode, FILE* file) {
    int32* values[] = {&hitPoints_,  &speed_,     &attack_,        &defence_,       &attackRange_,
                       &animBase_,   &portrait_,  &skillRange_,    &skillCost_,     &transformCost_,
                       &transformTime_, &researchCost_, &experience_, &researchTime_};
    int32(*tables[])[TERRAIN_KINDS_MAX] = {&attackByTerrain_, &rangeByTerrain_, &defenceByTerrain_,
                                            &speedByTerrain_};
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u8(uint8(reserved2_ >> 8));
        w.u8(typeId_);
        w.u8(moveClass_);
        w.zeros(2);
        for (int32* v : values) w.i32(*v);
        w.bytes(displayName_, sizeof displayName_);
        w.bytes(nameToken_, sizeof nameToken_);
        for (auto* t : tables)
            for (int32 v : *t) w.i32(v);
        if (w.size() != kRecordSize) APanic("UnitGroup::Archive() - record size");
        return ArchiveWrite(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader r(b, sizeof b);
        reserved2_ = uint16((reserved2_ & 0xFF) | (r.u8() << 8));
        typeId_ = r.u8();
        moveClass_ = r.u8();
        r.skip(2);
        for (int32* v : values) *v = r.i32();
        r.bytes(displayName_, sizeof displayName_);
        r.bytes(nameToken_, sizeof nameToken_);
        for (auto* t : tables)
            for (int32& v : *t) v = r.i32();
        return 1;
    }
    return 0;
}

bool UnitGroup::RestoreCheck(RestoreAudit& audit) {
    if (!Object::RestoreCheck(audit)) return false;
    if (typeId_ > UNIT_TYPE_MAX) return audit.Fail("UnitGroup g%d: type id %d", OwnGrip(), typeId_);
    if (moveClass_ > uint8(MoveClass::L))
        return audit.Fail("UnitGroup g%d: movement class %d", OwnGrip(), moveClass_);
    if (!std::memchr(displayName_, 0, sizeof displayName_) || !std::memchr(nameToken_, 0, sizeof nameToken_))
        return audit.Fail("UnitGroup g%d: a name is not terminated", OwnGrip());
    const char* what = nullptr;
    if (!InRange(&what)) return audit.Fail("UnitGroup g%d: %s out of range", OwnGrip(), what);
    return true;
}
