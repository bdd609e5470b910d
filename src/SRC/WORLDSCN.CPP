// The scenario's sections and the placement of its units and items; see
// WORLDSCN.HPP and World in WORLD.HPP.
#include "WORLDSCN.HPP"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MONO.HPP"
#include "PALETTE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

// ---------------------------------------------------------------------------
// The text and its tokens

namespace {

void CopyLine(char* to, const char* from, size_t available) {
    std::memset(to, 0, SCENARIO_LINE_BYTES);
    std::memcpy(to, from, std::min(available, SCENARIO_LINE_BYTES - 1));
    to[SCENARIO_LINE_BYTES - 1] = 0;
}

const std::string kNoToken;

}  // namespace

ScenarioLines::ScenarioLines(const ScenarioTextView& text) {
    count_ = std::clamp<int32>(text.LineCount(), 0, SCENARIO_LINES_MAX);
    for (int32 i = 0; i < count_; ++i) CopyLine(lines_[i], text.Line(i), std::strlen(text.Line(i)));
}

ScenarioLines ScenarioLines::FromBytes(const uint8* data, size_t size) {
    ScenarioLines out;
    if (!data) return out;
    ByteReader r(data, size);
    r.seek(SCENARIO_LINE_COUNT_OFFSET);
    const int32 count = r.i32();
    out.count_ = r.ok() ? std::clamp<int32>(count, 0, SCENARIO_LINES_MAX) : 0;
    for (int32 i = 0; i < out.count_; ++i) {
        const size_t at = SCENARIO_TEXT_OFFSET + size_t(i) * SCENARIO_LINE_BYTES;
        const size_t n = at < size ? std::min(size - at, SCENARIO_LINE_BYTES) : 0;
        const char* line = reinterpret_cast<const char*>(data + at);
        CopyLine(out.lines_[i], line, n ? strnlen(line, n) : 0);
    }
    return out;
}

ScenarioTokens::ScenarioTokens(const char* line, bool upper) {
    char copy[SCENARIO_LINE_BYTES];
    CopyLine(copy, line, strnlen(line, SCENARIO_LINE_BYTES));
    if (upper)
        for (char& c : copy)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const char* t = FirstToken(copy); t; t = NextToken()) tokens_.emplace_back(t);
}

const std::string& ScenarioTokens::operator[](size_t i) const { return i < tokens_.size() ? tokens_[i] : kNoToken; }

int32 ScenarioTokens::Number(size_t i) const { return Has(i) ? ScenarioNumber(tokens_[i].c_str()) : 0; }

int32 ScenarioNumber(const char* text) {
    if (!text) return 0;
    const long long v = std::strtoll(text, nullptr, 10);
    return int32(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

int32 WinTokenSide(const std::string& token) {
    if (token.size() < 5) return -1;
    switch (token[4]) {
        case '0': return 1;
        case '1': return 2;
        case '2': return 4;
        case '3': return 0;
        default: return -1;
    }
}

int32 UnitTokenSide(const std::string& token) {
    switch (token.empty() ? 0 : token[0]) {
        case '1': return 2;
        case '2': return 4;
        case '3': return 0;
        default: return 1;
    }
}

int32 HomeSpaceFunc(int32 unitType, bool alt) {
    switch (unitType) {
        case 4: case 7: return SF_TEMPLE;
        case 5: case 14: case 18: case 37: return SF_ARBOR_LODGE;
        case 6: case 10: case 12: case 28: case 31: return SF_RUNESTONE;
        case 8: case 9: case 16: case 30: case 32: return SF_CRYPT;
        case 11: case 27: return SF_BARRACKS;
        case 20: return alt ? SF_BARRACKS : SF_TEMPLE;
        case 21: return SF_HOME;
        case 22: return alt ? SF_ARBOR_LODGE : SF_BARRACKS;
        default: return SF_PORTAL;
    }
}

// ---------------------------------------------------------------------------
// Limits and seams

namespace {

constexpr int32 kSwapSeriesLines = 10;
constexpr int32 kRandUnitLines = 43;
constexpr int32 kItemLines = 24;
// Tries of the random-cell loops of DEFAULT placement and of the scatter
// before a unit is given up (the map has 1280 cells).
constexpr int32 kRandomCellTries = 4096;
constexpr int32 kScatterTries = 16 * 48;
constexpr int32 kScatterDraws = 8192;
// Units one line may place (the serial table holds 399).
constexpr int32 kUnitsPerLine = 100;

World::ScenarioHook* gScenarioHook = nullptr;

bool StartsWith(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

bool IsUnitLine(const char* line) { return line[0] == '#' && line[1] == ' '; }

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    if (!gMono) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gMono->Out("%s", text);
}

}  // namespace

namespace {

int32 TypeOf(UnitLib& units, const char* name) {
    if (gScenarioHook) {
        const int32 t = gScenarioHook->FindType(name);
        if (t >= 0) return t;
    }
    return units.FindType(name);
}

}  // namespace

void World::SetScenarioHookForTest(ScenarioHook* hook) { gScenarioHook = hook; }

ScenarioLines World::LoadedScenarioText() const {
    ScenarioTextView view;
    if (!map_.GetScenarioText(&view)) return ScenarioLines();
    return ScenarioLines(view);
}

// ---------------------------------------------------------------------------
// "#PALCYCLE" and "#SWAPSERIES"

int32 World::ReadPaletteSections(const ScenarioLines& text) {
    int32 series = 0;
    for (int32 i = 0; i < text.Count(); ++i) {
        const ScenarioTokens t(text.Line(i));
        if (t[0] == "#PALCYCLE") {
            const int32 first = t.Number(2), last = t.Number(3), rate = t.Number(4);
            if (t.Count() < 5 || first < 0 || last > 255 || first >= last || rate < 0) {
                OsLog("World: scenario line %d: a palette cycle needs colours first < last within 0..255 and a "
                      "rate of 0 or more; not cycled",
                      int(i));
                continue;
            }
            Guy* bg = AFindObject<Guy>(rec_.background);
            if (!bg || !rec_.palette) continue;
            if (bg->UtilityCount() >= UTILITIES_MAX) {
                OsLog("World: scenario line %d: the background carries %d utilities already; the palette cycle "
                      "is left out",
                      int(i), int(UTILITIES_MAX));
                continue;
            }
            bg->AddUtility(new PalCycler(t[1] == "FOR" ? 1 : 2, first, last, rec_.palette, uint32(rate), 0, 0));
        } else if (t[0] == "#SWAPSERIES") {
            if (series >= kSwapSeriesLines) {
                OsLog("World: scenario line %d: more than %d swap series; the line is left out", int(i),
                      int(kSwapSeriesLines));
                continue;
            }
            int32 values[10] = {};
            int n = 0;
            for (size_t k = 1; k < t.Count() && n < 10; ++k) values[n++] = t.Number(k);
            if (map_.AddSwapSeries(values, n)) ++series;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The other sections

int32 World::ReadScenarioSections(const ScenarioLines& text, ScenarioRect* defog, int32* defogCount) {
    const bool readWins = rec_.scenario % 10 != 2;
    int32 wins = 0, defogs = 0;
    if (readWins) std::memset(rec_.wins, 0, sizeof rec_.wins);
    auto toAI = [](const char* what, int32 a, int32 b, int32 c) {
        if (gScenarioHook) gScenarioHook->AICall(what, a, b, c);
    };
    for (int32 i = 0; i < text.Count(); ++i) {
        const ScenarioTokens t(text.Line(i), true);
        const std::string& word = t[0];
        if (word == "#WIN") {
            if (!readWins) continue;
            if (wins >= WIN_CONDITIONS) {
                OsLog("World: scenario line %d: more than %d win conditions; the line is left out", int(i),
                      int(WIN_CONDITIONS));
                continue;
            }
            const int32 winner = WinTokenSide(t[1]);
            if (winner < 0) {
                OsLog("World: scenario line %d: the winner \"%s\" names no side; the line is left out", int(i),
                      t[1].c_str());
                continue;
            }
            WinCondition w{};
            w.winner = winner;
            size_t k = 2;
            const std::string& kind = t[k++];
            if (kind == "STRUCT") {
                std::string name = t[k++];
                w.kind = 3;
                w.function = uint8(Map::FuncNameToCode(name.data()));
            } else if (kind == "UNIT") {
                const int32 type = TypeOf(units_, t[k++].c_str());
                w.kind = 2;
                w.unitType = uint8(type > 0 && type < UNIT_TYPES ? type : 39);
            } else if (kind == "ITEM") {
                const int32 item = items_.ItemTypeByName(t[k++].c_str());
                w.kind = 4;
                w.itemType = uint8(item > 0 && item < ITEM_TYPES ? item : 25);
            } else if (kind == "TERRAIN") {
                w.kind = 1;
                w.terrainKind = uint8(map_.TerrainNameToIndex(t[k++].c_str()));
            }
            w.target = WinTokenSide(t[k++]);
            if (w.target < 0) {
                // As a winner token that names no side: a condition on no
                // side can never be met, checked or saved.
                OsLog("World: scenario line %d: the win condition's side \"%s\" names no side; the line is left out",
                      int(i), t[k - 1].c_str());
                continue;
            }
            w.count = t.Number(k++);
            if (t.Has(k)) {
                w.anim = t.Number(k);
                w.animX = t.Number(k + 1);
                w.animY = t.Number(k + 2);
            }
            rec_.wins[wins++] = w;
        } else if (word == "#SOUND") {
            if (t.Count() >= 4) LaunchSound(t.Number(1), t.Number(2), t.Number(3), true, 100);
        } else if (word == "#MUSIC") {
            if (gGlobals.musicOverride != 0 || !t.Has(1)) continue;
            rec_.music = t.Number(1);
            music_.Play(uint32(rec_.music), 127, 0);
        } else if (word == "#ANIM") {
            if (t.Count() < 6) continue;
            const int32 x = t.Number(2), y = t.Number(3);
            if (!AResUsable(RES_ANIM, t.Number(1))) {
                OsLog("World: scenario line %d: no animation %d in the data; not shown", int(i), int(t.Number(1)));
                continue;
            }
            const grip g = view_.NewAni(RES_ANIM, t.Number(1), 1, t.Number(5), true, true, t.Number(4), x, y, true,
                                        9, 18);
            if (!g) continue;
            anims_.Add(uint32(g));
            const std::string& colour = t[6];
            const int32 c = colour.size() >= 5 ? ScenarioNumber(colour.c_str() + 4) : 0;
            if (c != 0 && c >= 0 && c < SIDES)
                AObject<VRH_Ani>(g)->SetRemap(192, SIDE_COLOUR_ENTRIES, rec_.colourTables[c]);
            view_.UpdateAniVisibility(g);
            if (t.Number(1) == 326)
                if (MapSpace* s = map_.GetSpace(x, y); s && s->hitPoints > 0) s->SetAnimation(g);
        } else if (word == "#FIRE") {
            int32 x = 0, y = 0;
            if (t[1] == "DEFAULT") {
                if (!map_.RandomOpenCell(&x, &y)) continue;
            } else {
                if (t.Count() < 3) continue;
                x = t.Number(1);
                y = t.Number(2);
            }
            if (!OnMap(x, y)) continue;
            if (TerrainUnit* fire = view_.NewTerrainUnit(EFFECT_FIRE, x, y)) fire->SetWander(true);
        } else if (word == "#DEFOG") {
            if (defogs >= DEFOG_RECTS_MAX) {
                OsLog("World: scenario line %d: more than %d defog rectangles; the line is left out", int(i),
                      int(DEFOG_RECTS_MAX));
                continue;
            }
            if (t.Count() < 5) continue;
            if (defog) defog[defogs] = ScenarioRect{t.Number(1), t.Number(2), t.Number(3), t.Number(4)};
            ++defogs;
        } else if (word == "#AI") {
            if (gGlobals.aiOverride != 0) continue;
            void (AI::*const setters[6])(int32) = {&AI::SetAggr, &AI::SetWits, &AI::SetCaut,
                                                    &AI::SetTerr, &AI::SetItem, &AI::SetSpel};
            static const char* const names[6] = {"aggr", "wits", "caut", "terr", "item", "spel"};
            for (size_t k = 0; k < 6 && t.Has(k + 1); ++k) {
                const int64_t v = int64_t(t.Number(k + 1)) + 3 * int64_t(gGlobals.level);
                const int32 value = int32(std::min<int64_t>(99, std::max<int64_t>(v, INT32_MIN)));
                (ai_.*setters[k])(value);
                toAI(names[k], value, 0, 0);
            }
        } else if (word == "#AIUNITPREFS") {
            for (size_t k = 1; t.Has(k + 1); k += 2) {
                const int32 type = TypeOf(units_, t[k].c_str());
                ai_.AddUnitPref(4, type, t.Number(k + 1));
                toAI("pref", 4, type, t.Number(k + 1));
            }
        } else if (word == "#AIARG") {
            const int32 n = t.Number(1);
            if (t.Count() >= 3 && n >= 1 && n <= 4) {
                ai_.SetArg(n, t.Number(2));
                toAI("arg", n, t.Number(2), 0);
            }
        } else if (word == "#RESEARCHED") {
            const int32 type = t.Has(1) ? TypeOf(units_, t[1].c_str()) : 0;
            if (type > 0 && type < RESEARCH_FLAGS) gGlobals.researched[type] = 1;
        }
    }
    if (defogCount) *defogCount = defogs;
    return 1;
}

// ---------------------------------------------------------------------------
// Units

namespace {

int32 SpeedOf(UnitLib& units, int32 type) {
    if (gScenarioHook) {
        const int32 s = gScenarioHook->Speed(type);
        if (s >= 0) return s;
    }
    const UnitGroup* g = units.GetType(type);
    return g ? g->Speed() : 0;
}

std::string TypeName(UnitLib& units, int32 type) {
    const UnitGroup* g = units.GetType(type);
    std::string name = gScenarioHook ? gScenarioHook->Name(type) : "";
    if (name.empty() && g) name = g->NameToken();
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

// The scatter round a centre: a cell the unit may enter, the distance
// growing by one every 16 tries; false when none is found in time.
bool Scatter(Unit* u, int32 cx, int32 cy, int32* outX, int32* outY) {
    int32 t = 16;
    for (int32 draws = 0; draws < kScatterDraws && t < 16 + kScatterTries; ++draws) {
        const int32 dx = ARandom(t / 16);
        const int32 sx = ARandom(2);
        const int32 dy = ARandom(t / 16);
        const int32 sy = ARandom(2);
        const int32 x = sx == 1 ? cx + dx + 1 : cx - dx - 1;
        const int32 y = sy == 1 ? cy + dy + 1 : cy - dy - 1;
        if (!OnMap(x, y)) continue;
        if (!u->CanEnterTile(x, y, true)) {
            ++t;
            continue;
        }
        *outX = x;
        *outY = y;
        return true;
    }
    return false;
}

}  // namespace

int32 World::SetupUnits(const char* line, std::vector<grip>& working, const std::vector<grip>& all) {
    const ScenarioTokens t(line);
    const int32 type = t.Has(1) ? TypeOf(units_, t[1].c_str()) : 0;
    if (type <= 0 || type >= UNIT_TYPES) {
        Say("World::SetupUnits() - error, invalid unit name \"%s\"\n", t[1].c_str());
        return 0;
    }
    const int32 side = UnitTokenSide(t[2]);
    const std::string& placement = t[3];
    int32 count = t.Number(4);
    if (Battle().SideController(side) == SIDE_COMPUTER) count = int32(int64_t(count) * gGlobals.aiUnitMultiplier);
    if (count > kUnitsPerLine) {
        OsLog("World: a unit line asks for %d units; %d are placed", int(count), int(kUnitsPerLine));
        count = kUnitsPerLine;
    }
    int32 hitPointCap = 0;
    bool sleep = false;
    if (t.Has(5)) {
        if (t[5] == "SLEEP")
            sleep = true;
        else
            hitPointCap = t.Number(5);
    }

    // Where the units go: a fixed cell, or a scatter centre.
    int32 x = 0, y = 0;
    bool scatter = false;
    if (placement == "DEFAULT") {
        const bool roamers = type == 2 || type == 3 || type == 24 || type == 26 || type == 29;
        if (roamers || type == 25) {
            bool found = false;
            for (int32 tries = 0; tries < kRandomCellTries && !found; ++tries) {
                x = ARandom(31);
                y = ARandom(39);
                if (units_.GetUnitGripAt(x, y)) continue;
                if (roamers) {
                    const MapSpace* s = map_.GetSpace(x, y);
                    found = !s || s->hitPoints == 0;
                } else {
                    found = map_.GetTerrainType(x, y) == 15;
                }
            }
            if (!found) {
                OsLog("World: no free cell found for the units of \"%s\"; the line places nothing", t[1].c_str());
                return 1;
            }
        } else {
            scatter = true;
            const int32 h1 = HomeSpaceFunc(type, true);
            int32 h0 = HomeSpaceFunc(type, false);
            if (all.empty()) {
                Say("World::SetupUnits() - warning, cannot place unit at DEFAULT, using random coords\n");
                x = ARandom(32);
                y = ARandom(40);
            } else {
                auto matches = [&](grip g) {
                    const MapSpace* s = AFindObject<MapSpace>(g);
                    return s && s->owner == side && (s->function == h0 || s->function == h1);
                };
                for (;;) {
                    if (working.empty()) working = all;
                    const int32 start = ARandom(int32(working.size()));
                    auto found = std::find_if(working.begin() + start, working.end(), matches);
                    if (found == working.end()) {
                        working = all;
                        found = std::find_if(working.begin(), working.end(), matches);
                    }
                    if (found != working.end()) {
                        const MapSpace* s = AFindObject<MapSpace>(*found);
                        x = s->x;
                        y = s->y;
                        working.erase(found);
                        break;
                    }
                    if (h0 == SF_CAULDRON) {
                        Say("World::SetupUnits() - unable to place unit\n");
                        return 0;
                    }
                    h0 = h0 == SF_PORTAL ? SF_CAULDRON : SF_PORTAL;
                }
            }
        }
    } else {
        const size_t comma = placement.find(',');
        if (placement.size() < 3 || comma == std::string::npos) {
            OsLog("World: unit line of \"%s\": the placement \"%s\" is no cell; the line places nothing",
                  t[1].c_str(), placement.c_str());
            return 1;
        }
        x = ScenarioNumber(placement.c_str());
        y = ScenarioNumber(placement.c_str() + (comma == 2 ? 3 : 2));
        // The units go on that cell or round it: one off the map is none.
        if (!OnMap(x, y)) {
            OsLog("World: unit line of \"%s\": the cell %d,%d lies off the map; the line places nothing",
                  t[1].c_str(), int(x), int(y));
            return 1;
        }
    }

    const int32 speed = SpeedOf(units_, type);
    for (int32 n = 0; n < count; ++n) {
        const grip g = units_.NewUnitOfType(type);
        if (!g) {
            OsLog("World: the unit line of \"%s\" places %d of its %d units", t[1].c_str(), int(n), int(count));
            break;
        }
        Unit* u = AObject<Unit>(g);
        u->SetSide(side);
        // The units come hurt: their maximum stays the type's.
        if (hitPointCap > 0 && u->maxHitPoints > hitPointCap) u->hitPoints = std::min(u->hitPoints, hitPointCap);
        if (sleep) u->SetAsleep(true);
        view_.AddAni(g);
        int32 cx = x, cy = y;
        const bool moveOff = !scatter && speed > 0 && !u->CanEnterTile(x, y, true);
        if ((scatter || moveOff) && !Scatter(u, x, y, &cx, &cy)) {
            OsLog("World: no cell near %d/%d for a unit of \"%s\"; it is not placed", int(x), int(y), t[1].c_str());
            units_.FreeUnit(g);
            continue;
        }
        u->RunAnimation(2, 0, 1, u->facing, 1, 1);
        u->SetTilePos(cx, cy, 9, 18);
        Say("Unit(g%d, %s) placed at %d/%d\n", int(g), t[1].c_str(), int(cx), int(cy));
        if (type == 21 || type == 29) {
            u->FindALeader();
            if (u->leaderFlag) AddLocalAction(u->serialNum, UA_MOVE_TO, cx, cy, 0);
        } else if (side == rec_.playerSide || Battle().SideController(side) < 0) {
            AddLocalAction(u->serialNum, UA_GUARD, cx, cy, 0);
        }
    }
    return 1;
}

void World::SetupRandUnits(const ScenarioLines& text) {
    const int32 local = rec_.playerSide;
    switch (rec_.scenario) {
        case 9232:
            units_.SetSideRelation(1, 2, 1);
            units_.SetSideRelation(1, 4, 1);
            break;
        case 9235:
        case 9350: {
            const int32 other = local == 2 ? 4 : 2;
            units_.SetSideRelation(1, other, 1);
            units_.SetSideRelation(other, 1, 1);
            break;
        }
        case 9355:
        case 9410:
            units_.SetSideRelation(1, local, 1);
            break;
        default:
            break;
    }

    // The candidate structures of DEFAULT placement.
    std::vector<grip> all, working;
    for (int32 i = 0; i < map_.SpaceCount(); ++i) {
        MapSpace* s = map_.SpaceAt(i);
        if (!s || map_.GetSpace(s->x, s->y) != s) continue;
        const bool building = (s->function >= 1 && s->function <= 10) || s->function == SF_CAULDRON;
        const bool gathering = s->function == 0 && s->hotSpot && s->destX != 0 && s->destY != 0;
        if (building || gathering) all.push_back(s->OwnGrip());
    }

    // The scenario's own units, or the two fixed lines of a link game.
    if (gGlobals.gameMode == GM_LINK) {
        SetupUnits("# GREY_ACOLYTE 1 DEFAULT 2", working, all);
        SetupUnits("# GREY_ACOLYTE 2 DEFAULT 2", working, all);
    } else {
        int32 i = 0;
        while (i < text.Count() && !StartsWith(text.Line(i), "#UNITS")) ++i;
        for (++i; i < text.Count() && IsUnitLine(text.Line(i)); ++i) SetupUnits(text.Line(i), working, all);
    }

    // The legend campaign's extra units.
    if (gGlobals.gameMode == GM_LEGEND) {
        const int32 level = gGlobals.level;
        if (level >= 3 && level <= 14)
            for (int32 k = 0; k < std::max(1, level / 3); ++k) SetupUnits("# GREY_ACOLYTE 2 DEFAULT 2", working, all);
        const int32 n = (level + 5) / 5;
        for (int32 side = 0; side < SIDES && level != 15; ++side) {
            int32 units = 0;
            if (side == 2)
                units = 2 * n;
            else if (Battle().SideController(side) == SIDE_COMPUTER)
                units = side == 4 && n + 1 > 4 ? 2 : 2 * (n + 1);
            const int32 lines = std::clamp<int32>(units / 2, 0, kUnitsPerLine);
            List& spaces = map_.SideList(side);
            int32 previous = 1;
            for (int32 l = 0; l < lines; ++l) {
                int32 type = 1;
                const int32 count = int32(spaces.Count());
                if (l + 1 < lines && count > 0) {
                    const int32 p = ARandom(count);
                    int32 at = p + 2 >= count ? 0 : p + 2;
                    const MapSpace* producer = nullptr;
                    for (int32 visited = 0; visited <= count && !producer; ++visited) {
                        const MapSpace* s = AFindObject<MapSpace>(grip(spaces.GetValue(at + 1)));
                        if (s && s->IsProducer()) producer = s;
                        if (++at >= count) at = 0;
                    }
                    if (producer) {
                        int32 choices = 0;
                        while (choices < 8 && producer->GetUnitChoice(choices, 0) != 0) ++choices;
                        if (choices == 0) {
                            type = previous;
                        } else {
                            type = 0;
                            for (int32 tries = 0; tries < 256 && (type == 0 || type == 37); ++tries)
                                type = producer->GetUnitChoice(ARandom(choices), 0);
                            if (type == 0 || type == 37) type = 1;
                        }
                    }
                }
                previous = type;
                char generated[SCENARIO_LINE_BYTES];
                std::snprintf(generated, sizeof generated, "# %s %d DEFAULT 2", TypeName(units_, type).c_str(),
                              side == 2 ? 1 : 2);
                SetupUnits(generated, working, all);
            }
        }
    }

    // "#RANDUNITS": a number of its lines, by the level.
    if (rec_.scenario % 10 == 2 || gGlobals.gameMode == GM_SHOWOFF) {
        int32 header = 0;
        while (header < text.Count() && !StartsWith(text.Line(header), "#RANDU")) ++header;
        std::vector<int32> lines;
        for (int32 i = header + 1; i < text.Count() && IsUnitLine(text.Line(i)); ++i) {
            if (int32(lines.size()) >= kRandUnitLines) {
                OsLog("World: more than %d random unit lines; the rest are left out", int(kRandUnitLines));
                break;
            }
            lines.push_back(i);
        }
        const int32 total = int32(lines.size());
        int32 k = total;
        if (gGlobals.gameMode != GM_SHOWOFF && gGlobals.level != 15) {
            const int32 level = gGlobals.level;
            const int32 r = ARandom(100);
            const int32 th = ((level * 100 / 15) * 60) / 100;
            k = r <= th + 5 ? 3 : r <= 2 * th + 15 ? 2 : r <= 3 * th + 35 ? 1 : 0;
        }
        std::vector<bool> taken(size_t(total), false);
        for (int32 pick = 0; pick < k; ++pick) {
            const int32 p = ARandom(total);
            for (int32 j = 0; j < total; ++j) {
                const int32 at = (p + j) % total;
                if (taken[size_t(at)]) continue;
                taken[size_t(at)] = true;
                SetupUnits(text.Line(lines[size_t(at)]), working, all);
                break;
            }
        }
        Say("RandUnits: %d of %d entries selected\n", int(k), int(total));
    }
}

// ---------------------------------------------------------------------------
// Items

void World::SetupItems(const ScenarioLines& text) {
    std::vector<MapSpace*> starts;
    for (int32 i = 0; i < map_.SpaceCount(); ++i) {
        MapSpace* s = map_.SpaceAt(i);
        if (!s || map_.GetSpace(s->x, s->y) != s) continue;
        if (s->specialLocation)
            starts.push_back(s);
        else if (s->item && s->hitPoints == 0 && !s->IsFoundation())
            items_.PlaceItem(s->x, s->y, s->item, 1, false);
    }
    Say("SetupItems(): %d startLocs\n", int(starts.size()));

    auto stash = [&](MapSpace* s, int32 type) {
        s->item = type;
        s->randomItem = 0;
        Say("STASH %s in BLDG %s @(%d,%d)\n", items_.Name(type),
             s->function >= 0 && s->function < SPACE_FUNCTION_NAMES ? kSpaceFunctionNames[s->function] : "",
             int(s->x), int(s->y));
    };
    auto takes = [](const MapSpace* s) { return s && (s->hitPoints > 0 || s->IsFoundation()) && s->item == 0; };

    int32 header = 0;
    while (header < text.Count() && !StartsWith(text.Line(header), "#ITEMS")) ++header;
    int32 k = 0;
    for (int32 i = header + 1; i < text.Count() && text.Line(i)[0] == '#'; ++i) {
        char line[SCENARIO_LINE_BYTES];
        std::memcpy(line, text.Line(i), sizeof line);
        for (char& c : line)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (++k >= kItemLines + 1) {
            OsLog("World: more than %d item lines; the rest are left out", int(kItemLines));
            break;
        }
        const ScenarioTokens t(line);
        if (std::isdigit(uint8(line[1]))) {
            const int32 count = std::clamp<int32>(ScenarioNumber(line + 1), 0, 99);
            items_.SetRandomFlag(k, line[2] != 0 && line[3] == 'Y');
            for (int32 n = 0; n < count; ++n) {
                if (starts.empty()) {
                    Say("SetupItems(): error - out of startLocs, cannot place \"%s\"\n", items_.Name(k));
                    continue;
                }
                const size_t at = size_t(ARandom(int32(starts.size())));
                const MapSpace* s = starts[at];
                starts.erase(starts.begin() + long(at));
                items_.PlaceItem(s->x, s->y, k, 1, false);
            }
        } else if (t[0] == "#PLACEITEM") {
            const int32 type = items_.ItemTypeByName(t[1].c_str());
            const int32 a = t.Number(2), b = t.Number(3);
            if (b > 0) {
                // The cell form ends the section.
                if (type > 0) {
                    MapSpace* s = map_.GetSpace(a, b);
                    if (takes(s))
                        stash(s, type);
                    else if (OnMap(a, b) && !items_.GetItem(a, b))
                        items_.PlaceItem(a, b, type, 0, false);
                }
                break;
            }
            const int32 terrain = map_.TerrainNameToIndex(t[3].c_str());
            const int32 count = std::clamp<int32>(a, 0, 99);
            for (int32 n = 0; n < count && type > 0; ++n) {
                int32 x = ARandom(MAP_W), y = ARandom(MAP_H);
                bool placed = false;
                for (int32 probe = 0; probe < MAP_CELLS && !placed; ++probe) {
                    const bool kind = terrain == 84 || map_.GetTerrainType(x, y) == terrain;
                    MapSpace* s = map_.GetSpace(x, y);
                    if (kind && takes(s) && s->randomItem) {
                        stash(s, type);
                        placed = true;
                    }
                    if (++x == MAP_W) {
                        x = 0;
                        if (++y == MAP_H) y = 0;
                    }
                }
                if (!placed) Say("CANNOT PLACE %s #%d ON TERRAIN %s\n", items_.Name(type), int(n + 1), t[3].c_str());
            }
        } else {
            break;
        }
    }
}
