// Story lines, the legend campaign, experience levels, alignment tallies,
// the campaign progress files and the line tokenizer.
#include "VRHFUNCS.HPP"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BYTES.HPP"
#include "CAMPFILE.HPP"
#include "DEBUGLOG.HPP"
#include "FONTMGR.HPP"
#include "MONO.HPP"
#include "PALETTE.HPP"
#include "RECT.HPP"
#include "TEXT.HPP"
#include "COMMMGR.HPP"
#include "VRH.HPP"
#include "VRHROOM.HPP"
#include "file_linux.hpp"
#include "os_linux.hpp"

// ---------------------------------------------------------------------------
// What these routines ask of the link manager, the rooms and the text tables.
namespace {

// Copies squib (group, entry) into out (size bytes, always terminated).
void SquibText(int32 group, int32 entry, char* out, size_t size) {
    if (!size) return;
    SquibRes texts;
    const char* text = texts.GetSquib(group, uint32(entry), false);
    std::snprintf(out, size, "%s", text ? text : "");
}

// The link's own node number (0 without a link manager).
int32 LinkNodeId() { return gCommMgr ? gCommMgr->GetNodeId() : 0; }

// The current room's forced resume.
void ResumeCurrentRoom() {
    if (VRH_Room* room = VRH_RoomMgr::GetRoom()) room->Pause(false, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables.
namespace {

constexpr int32 kScenarioCodes[18] = {9110, 9130, 9150, 9170, 9190, 9210, 9230, 9250, 9270,
                                      9290, 9310, 9330, 9350, 9370, 9390, 9410, 0,    0};

// Each row: an order of the 15 regions (indices into kScenarioCodes) and 15,
// the final. Rows 4k to 4k+3 begin with region k.
constexpr int8 kLegendStages[LEGEND_ROWS][LEGEND_STAGES] = {
    {0, 6, 7, 8, 1, 13, 14, 3, 5, 11, 10, 9, 4, 12, 2, 15},
    {0, 2, 1, 8, 7, 6, 10, 11, 5, 3, 14, 13, 12, 4, 9, 15},
    {0, 1, 2, 12, 13, 14, 3, 5, 4, 9, 11, 10, 6, 7, 8, 15},
    {0, 9, 6, 10, 11, 4, 5, 3, 14, 12, 13, 2, 1, 8, 7, 15},
    {1, 13, 14, 3, 5, 11, 10, 6, 7, 8, 0, 2, 12, 9, 4, 15},
    {1, 2, 12, 9, 0, 8, 7, 6, 10, 11, 4, 5, 3, 14, 13, 15},
    {1, 0, 8, 7, 6, 10, 9, 12, 2, 13, 14, 4, 11, 5, 3, 15},
    {1, 8, 0, 2, 13, 14, 3, 5, 11, 4, 12, 9, 10, 6, 7, 15},
    {2, 13, 14, 3, 5, 4, 12, 9, 0, 1, 8, 7, 6, 10, 11, 15},
    {2, 1, 8, 7, 6, 0, 9, 10, 11, 4, 12, 13, 14, 3, 5, 15},
    {2, 0, 9, 12, 13, 1, 8, 7, 6, 10, 11, 5, 3, 14, 4, 15},
    {2, 12, 0, 1, 8, 7, 6, 9, 10, 11, 4, 5, 3, 14, 13, 15},
    {3, 14, 5, 11, 4, 12, 13, 1, 2, 0, 9, 10, 6, 7, 8, 15},
    {3, 14, 13, 1, 8, 7, 6, 10, 11, 5, 4, 12, 2, 0, 9, 15},
    {3, 5, 11, 4, 14, 13, 12, 9, 10, 6, 0, 2, 1, 8, 7, 15},
    {3, 5, 11, 10, 6, 7, 8, 0, 9, 4, 14, 13, 1, 2, 12, 15},
    {4, 5, 3, 14, 13, 1, 2, 12, 0, 8, 7, 6, 9, 10, 11, 15},
    {4, 14, 3, 5, 11, 10, 6, 7, 8, 0, 9, 12, 13, 1, 2, 15},
    {4, 12, 2, 0, 9, 10, 11, 5, 3, 14, 13, 1, 8, 7, 6, 15},
    {4, 9, 6, 10, 11, 5, 3, 14, 12, 2, 13, 1, 8, 7, 0, 15},
    {5, 3, 14, 4, 11, 10, 9, 12, 13, 1, 2, 0, 6, 7, 8, 15},
    {5, 4, 11, 10, 6, 7, 8, 0, 9, 12, 2, 1, 13, 14, 3, 15},
    {5, 3, 14, 13, 1, 2, 12, 4, 11, 10, 9, 6, 7, 8, 0, 15},
    {5, 11, 10, 9, 4, 12, 2, 0, 6, 7, 8, 1, 13, 14, 3, 15},
    {6, 7, 8, 1, 0, 9, 10, 11, 5, 4, 12, 2, 13, 14, 3, 15},
    {6, 0, 9, 10, 11, 5, 3, 14, 4, 12, 13, 2, 1, 8, 7, 15},
    {6, 9, 0, 7, 8, 1, 2, 13, 12, 14, 3, 5, 4, 11, 10, 15},
    {6, 10, 11, 5, 3, 14, 4, 9, 0, 7, 8, 1, 2, 12, 13, 15},
    {7, 8, 1, 13, 2, 0, 6, 10, 9, 12, 14, 3, 5, 4, 11, 15},
    {7, 0, 8, 1, 2, 12, 13, 14, 4, 9, 6, 10, 11, 5, 3, 15},
    {7, 0, 6, 9, 10, 11, 4, 5, 3, 14, 13, 12, 2, 1, 8, 15},
    {7, 6, 10, 11, 4, 12, 9, 0, 8, 1, 2, 13, 14, 3, 5, 15},
    {8, 7, 0, 6, 10, 11, 4, 9, 12, 2, 1, 13, 14, 3, 5, 15},
    {8, 0, 2, 1, 13, 12, 14, 3, 5, 4, 11, 10, 9, 6, 7, 15},
    {8, 0, 7, 6, 9, 12, 2, 1, 13, 14, 3, 5, 4, 11, 10, 15},
    {8, 1, 13, 12, 2, 0, 7, 6, 10, 9, 4, 11, 5, 3, 14, 15},
    {9, 10, 11, 5, 3, 14, 4, 12, 0, 6, 7, 8, 1, 13, 2, 15},
    {9, 0, 7, 8, 1, 2, 13, 12, 14, 3, 5, 4, 11, 10, 6, 15},
    {9, 12, 4, 5, 3, 14, 13, 1, 2, 0, 8, 7, 6, 10, 11, 15},
    {9, 4, 12, 2, 0, 8, 7, 6, 10, 11, 5, 3, 14, 13, 1, 15},
    {10, 6, 7, 8, 1, 13, 12, 2, 0, 9, 4, 11, 5, 3, 14, 15},
    {10, 9, 0, 2, 12, 4, 11, 5, 3, 14, 13, 1, 8, 7, 6, 15},
    {10, 9, 4, 11, 5, 3, 14, 12, 0, 6, 7, 8, 1, 13, 2, 15},
    {10, 11, 4, 9, 6, 0, 7, 8, 1, 2, 13, 12, 14, 3, 5, 15},
    {11, 5, 3, 14, 4, 9, 10, 6, 7, 8, 0, 12, 13, 2, 1, 15},
    {11, 4, 5, 3, 14, 12, 2, 0, 9, 10, 6, 7, 8, 1, 13, 15},
    {11, 4, 9, 10, 6, 0, 7, 8, 1, 13, 2, 12, 14, 3, 5, 15},
    {11, 10, 6, 7, 8, 0, 12, 2, 1, 13, 14, 3, 5, 4, 9, 15},
    {12, 13, 1, 2, 0, 8, 7, 6, 10, 11, 5, 3, 14, 4, 9, 15},
    {12, 9, 10, 11, 4, 5, 3, 14, 13, 2, 1, 8, 7, 6, 0, 15},
    {12, 14, 3, 5, 4, 11, 10, 9, 6, 0, 2, 13, 1, 8, 7, 15},
    {12, 4, 11, 5, 3, 14, 13, 1, 2, 0, 8, 7, 6, 9, 10, 15},
    {13, 2, 0, 1, 8, 7, 6, 10, 11, 5, 3, 14, 4, 9, 12, 15},
    {13, 1, 8, 7, 0, 2, 12, 9, 6, 10, 11, 4, 5, 3, 14, 15},
    {13, 12, 2, 1, 8, 7, 6, 0, 9, 10, 11, 5, 3, 14, 4, 15},
    {13, 14, 3, 5, 4, 12, 2, 1, 0, 8, 7, 6, 9, 10, 11, 15},
    {14, 3, 5, 4, 11, 10, 9, 0, 6, 7, 8, 1, 13, 2, 12, 15},
    {14, 3, 5, 11, 10, 9, 4, 12, 13, 2, 0, 6, 7, 8, 1, 15},
    {14, 4, 9, 12, 13, 1, 2, 0, 8, 7, 6, 10, 11, 5, 3, 15},
    {14, 13, 1, 8, 7, 0, 2, 12, 9, 6, 10, 11, 4, 5, 3, 15},
};

// Indexed by 4 x (line - 1) + 20 x path + level (levels 0 to 3).
constexpr int32 kCinematics[60] = {
    3502, 0,    0,    0,    3575, 0,    0,    0,    3635, 0,    0,    0,    3687, 0,    0,
    0,    3745, 0,    0,    0,    3520, 3525, 3530, 3540, 3590, 3594, 3598, 3605, 3645, 3650,
    3655, 3662, 3696, 3700, 3705, 3712, 3755, 3760, 3765, 3775, 3545, 3550, 3555, 3564, 3610,
    3614, 3618, 3625, 3666, 3670, 3674, 3680, 3716, 3720, 3725, 3735, 3780, 3785, 3790, 3800,
};

constexpr int32 kExperienceThresholds[16] = {450,  900,   1500,  2250,  3150,  4200,
                                             5400, 6750,  8250,  9900,  11700, 13650,
                                             15750, 18000, 25000, 1000000};

struct AlignRow {
    int32 threshold;
    int tally;  // 0 first, 1 second, 2 third
    int32 amount;
};
constexpr AlignRow kAlignment[11] = {
    {89, 0, 2}, {78, 0, 1}, {67, 0, 1}, {61, 1, 2}, {54, 1, 3}, {47, 1, 2},
    {40, 1, 1}, {34, 1, 1}, {23, 2, 2}, {12, 2, 3}, {0, 2, 4},
};

// The story-line triples of region numbers, path 1 order.
constexpr int32 kTriples[5][3] = {
    {9110, 9130, 9150}, {9170, 9190, 9210}, {9230, 9250, 9270}, {9290, 9310, 9330}, {9350, 9370, 9390},
};

// The story line of a scenario number by range; 0 for none.
int32 LineByRange(int32 v) {
    if (v >= 9110 && v <= 9155) return 1;
    if (v >= 9170 && v <= 9215) return 2;
    if (v >= 9230 && v <= 9275) return 3;
    if (v >= 9290 && v <= 9335) return 4;
    if (v >= 9340) return 5;
    return 0;
}

bool EndsWith5(const char* name) {
    size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == '5';
}

int32 Line(int32 line) { return line == 0 ? gGlobals.gameMode : line; }
int32 Path(int32 path) { return path == 0 ? gGlobals.storyPath : path; }

[[noreturn]] void StoryLineNotSet() { ReportFatalError("StoryLine not set", __FILE__, 343); }

void CopyName(CharacterRecord& c, int32 group, int32 entry) {
    char text[CHAR_NAME_MAX];
    SquibText(group, entry, text, sizeof text);
    c.SetName(text);
}

struct FixedCharacter {
    int32 body, face, head, colour, category, nameGroup, nameEntry;
};
constexpr FixedCharacter kCharA = {3000, 2912, 2868, 2, 1, 1420, 9};
constexpr FixedCharacter kCharB = {3016, 2942, 2862, 0, 2, 1430, 2};

void SetCharacter(CharacterRecord& c, int32 id, const FixedCharacter& f) {
    c.Clear();
    c.id = id;
    c.body = f.body;
    c.face = f.face;
    c.head = f.head;
    c.colour = f.colour;
    c.category = f.category;
    CopyName(c, f.nameGroup, f.nameEntry);
}

}  // namespace

// ---------------------------------------------------------------------------
// Scenario numbers.

int32 StoryLineOf(const char* name) {
    if (!name) return 0;
    const int32 v = int32(std::atoi(name));
    // The character where the number's last digit stands.
    size_t digits = 1;
    for (int64_t x = v < 0 ? -int64_t(v) : v; x >= 10; x /= 10) ++digits;
    if ((digits - 1 < std::strlen(name) && name[digits - 1] == '2') || v == LEGEND_FINAL)
        return GM_LEGEND;
    return LineByRange(v);
}

int32 LevelOf(const char* name) {
    if (!name) return 0;
    int32 v = int32(std::atoi(name));
    const bool path2 = EndsWith5(name);
    if (path2) v -= 5;
    for (const auto& triple : kTriples)
        for (int b = 0; b < 3; ++b)
            if (triple[b] == v) return path2 ? 2 - b : b;
    return 0;
}

char* MakeScenarioName(char* buffer, int32 mode, int32 level, int32 path) {
    int32 number = 0;
    path = Path(path);
    if (mode == GM_LEGEND) {
        const int32 row = gGlobals.legendRow;
        if (level >= 0 && level < LEGEND_STAGES && row >= 0 && row < LEGEND_ROWS) {
            const int32 c = kScenarioCodes[kLegendStages[row][level]];
            number = c == LEGEND_FINAL ? c : c + 2;
        }
    } else if (mode >= 1 && mode <= 5 && level >= 0 && level <= 2) {
        if (path == 2)
            number = kScenarioCodes[3 * (mode - 1) + (2 - level)] + 5;
        else
            number = kScenarioCodes[3 * (mode - 1) + level];
    }
    std::snprintf(buffer, 8, "%d", int(number));
    return buffer;
}

int32 GetCinematicNumber(int32 mode, int32 level, int32 path) {
    // Path 0 is the table's first row, the story lines' first cinematics,
    // not storyPath: the main menu asks for a line's first cinematic with
    // path 0 whatever path the last game took.
    if (mode < 1 || mode > 5 || path < 0 || path > 2 || level < 0 || level > 3) return 0;
    return kCinematics[4 * (mode - 1) + 20 * path + level];
}

void GetLegendStages(int32 out[16], int32 row) {
    for (int i = 0; i < LEGEND_STAGES; ++i)
        out[i] = row >= 0 && row < LEGEND_ROWS ? kLegendStages[row][i] : 0;
}

void GetStoryColors(int32* player, int32* enemy, int32 /*line*/) {
    *player = 2;
    *enemy = 1;
}

// ---------------------------------------------------------------------------
// Story-line state.

void SetStoryLine(const char* name) {
    GameGlobals& g = gGlobals;
    if (!name) name = "";
    if (g.gameMode == GM_LINK) {
        g.storyPath = 0;
        const bool nodeA = LinkNodeId() != 0;
        SetCharacter(nodeA ? g.playerChar : g.opponentChar, 101, kCharA);
        SetCharacter(nodeA ? g.opponentChar : g.playerChar, 100, kCharB);
    } else {
        g.gameMode = StoryLineOf(name);
        if (g.gameMode >= 1 && g.gameMode <= 5) {
            const int32 line = g.gameMode;
            g.storyPath = EndsWith5(name) ? 2 : 1;
            CopyName(g.playerChar, SQUIB_HERO_NAMES, g.storyPath == 1 ? 2 * line - 1 : 2 * line);
            int32 player = 0, enemy = 0;
            GetStoryColors(&player, &enemy, line);
            if (AppState* app = CurrentAppState()) {
                app->sideColours[2] = uint8(g.storyPath == 1 ? player : enemy);
                app->sideColours[4] = uint8(g.storyPath == 1 ? enemy : player);
            }
            g.level = LevelOf(name);
            return;
        }
        if (g.gameMode != GM_LEGEND) StoryLineNotSet();

        g.storyPath = 0;
        const int32 number = int32(std::atoi(name));
        if (number == LEGEND_FINAL) {
            g.level = 15;
            g.legendRegion = 0;
            g.legendRow = 0;
        } else {
            g.level = 0;
            // A legend number outside the fifteen regions takes the nearest
            // one, so the row stays inside the stage table.
            int32 region = (number - 9112) / 20;
            if (region < 0) region = 0;
            if (region > REGIONS - 1) region = REGIONS - 1;
            g.legendRegion = region;
            g.legendRow = Random(4) + 4 * region;
        }
        SetCharacter(g.playerChar, 100, kCharA);
    }
    if (AppState* app = CurrentAppState()) {
        const int side = app->localSideFlag == 2 ? 2 : 4;
        app->sideColours[side] = uint8(g.playerChar.colour / 2 + 1);
    }
}

void ResetCampaign() {
    GameGlobals& g = gGlobals;
    g.lastBattleWon = 0;
    g.linkDown = 0;
    std::memset(g.stageScores, 0, sizeof g.stageScores);
    g.expAtPrevStart = 0;
    g.expAtStart = 0;
    std::memset(g.sideExperience, 0, sizeof g.sideExperience);
    g.assessTotalA = 0;
    g.assessTotalB = 0;
    g.scoreBeforeAssess = 0;
    g.possibleBeforeAssess = 0;
    g.stageBeforeAssess = 0;
    for (AlignTally& t : g.alignTallies) t = AlignTally();
    std::memset(g.researched, 0, sizeof g.researched);
    std::memset(g.researchedAtPrevStart, 0, sizeof g.researchedAtPrevStart);
    std::memset(g.researchedAtStart, 0, sizeof g.researchedAtStart);
    std::memset(g.tutorialState, 0, sizeof g.tutorialState);
    g.gameMode = GM_NONE;
    g.legendRegion = -1;
    g.level = 0;
    g.legendRow = 0;
    g.storyPath = 0;
    g.assessedPath = 0;
    g.scenarioCounter = 1;
    g.sameSeeds = 0;
    g.playerChar.Clear();
    g.opponentChar.Clear();
    g.playerChar.category = 4;
    ResumeCurrentRoom();
}

// ---------------------------------------------------------------------------
// Texts and pictures of a story-line position.

void GetStoryLineName(int32* group, int32* entry, int32 n) {
    *group = SQUIB_STORY_LINES;
    n = Line(n);
    int32 e = 9;
    if ((n >= 1 && n <= 6) || n == 8) {
        e = n;
    } else if (n > 9) {
        if (n % 5 == 0) {
            const int32 line = LineByRange(n);
            e = line ? line : 9;
        } else {
            e = gGlobals.gameMode == GM_LEGEND ? 6 : 9;
        }
    }
    *entry = e;
}

void GetHeroNameText(int32* group, int32* entry, int32 line, int32 path, int32 variant) {
    *group = SQUIB_HERO_NAMES;
    line = Line(line);
    if (line == 0) StoryLineNotSet();
    path = Path(path);
    if (line == 4 && path == 1)
        *entry = variant ? gGlobals.level + 11 : 7;
    else
        *entry = 2 * line - 2 + path;
}

void GetScenarioTitleText(int32* group, int32* entry, int32 line, int32 level, int32 path) {
    *group = SQUIB_SCENARIO_TITLES;
    line = Line(line);
    path = Path(path);
    if (line == GM_LINK) {
        const AppState* app = CurrentAppState();
        const int32 number = int32(std::atoi(app ? app->scenarioName : "9110"));
        *entry = (number - 9110) / 20 + 1;
    } else if (line == GM_LEGEND) {
        *entry = level + 1;
    } else if (path == 2) {
        *entry = 3 * line - 2 + (2 - level);
    } else {
        *entry = 3 * line - 2 + level;
    }
}

int32 GetPortraitAnim(int32 path, int32 variant) {
    const int32 line = gGlobals.gameMode;
    if (line == GM_LEGEND) {
        if (gMono) gMono->Out("Warning: Legend campaign is not suppose to be calling GetPortraitAnim");
        return 0;
    }
    path = Path(path);
    const bool path2 = path == 2;
    switch (line) {
        case 1: return path2 ? 2802 : 2800;
        case 2: return path2 ? 2806 : 2804;
        case 3:
            if (path2) return 2814;
            if (variant && gGlobals.level >= 0 && gGlobals.level <= 2)
                return 2808 + 2 * gGlobals.level;
            return 2813;
        case 4: return path2 ? 2818 : 2816;
        case 5: return path2 ? 2822 : 2820;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Experience and alignment.

void GetExperienceLevel(int32* group, int32* entry, int32 points) {
    *group = SQUIB_EXPERIENCE;
    int32 e = 1;
    for (int32 t : kExperienceThresholds)
        if (points >= t) ++e;
    *entry = e > 16 ? 16 : e;
}

namespace {

void Tally(int32 value, int first, int line) {
    if (value > 100 || value < 0) ReportFatalError("Align func. error", __FILE__, line);
    for (const AlignRow& row : kAlignment) {
        if (value >= row.threshold) {
            gGlobals.alignTallies[first + row.tally].tally += row.amount;
            return;
        }
    }
}

}  // namespace

void TallyAlignment(int32 value) { Tally(value, 0, 784); }
void TallyAlignment2(int32 value) { Tally(value, 3, 827); }

void GetAlignmentText(int32* group, int32* entry) {
    *group = SQUIB_ALIGNMENT;
    const AlignTally* t = gGlobals.alignTallies;
    const int32 t1 = t[0].tally, t2 = t[1].tally, t3 = t[2].tally;
    const int32 t4 = t[3].tally, t5 = t[4].tally, t6 = t[5].tally;
    int32 x = 6;
    if (t1 >= t2 && t1 >= t3)
        x = 0;
    else if (t2 > t1 && t2 >= t3)
        x = 3;
    int32 y = 3;
    if (t6 >= t5 && t6 >= t4)
        y = 1;
    else if (t5 > t6 && t5 >= t4)
        y = 2;
    *entry = x + y;
}

// ---------------------------------------------------------------------------
// The progress files.

namespace {

constexpr const char* kCharIdFile = "charId.dat";
constexpr const char* kDoneFile = "done.dat";

// The int32 at the start of an open file; false when it holds fewer bytes.
bool ReadInt(FILE* f, int32* out) {
    uint8 b[4];
    const size_t n = std::fread(b, 1, sizeof b, f);
    ByteReader r(b, n);
    *out = r.i32();
    return r.ok();
}

// A progress file of one int32, written whole (a temporary file renamed
// over the file of that name in whatever letter case it is there); false
// when it cannot be.
bool WriteIntFile(const char* name, int32 v) {
    ByteWriter w;
    w.i32(v);
    FILE* f = OsFileBeginReplace(ProgressFileName(name).c_str(), "wb");
    const bool written = f && std::fwrite(w.data().data(), 1, w.size(), f) == w.size();
    return f && OsFileEndReplace(f, written);
}

// The id after `last` that no legend of campaign.dat holds: above the last
// one handed out and every id in the file; after the largest id, the
// smallest free one.
int32 FreeCharId(int32 last) {
    const std::vector<int32> held = HallFileIds(CAMPAIGN_FILE, LEGEND_RECORD_BYTES);
    int32 top = last;
    for (int32 id : held) top = std::max(top, id);
    if (top < INT32_MAX) return top + 1;
    // The file holds at most HALL_FILE_MAX_RECORDS + 1 ids: one of the
    // smallest ones after them is free.
    std::vector<int32> sorted = held;
    std::sort(sorted.begin(), sorted.end());
    int32 id = 1;
    for (int32 h : sorted)
        if (h == id) ++id;
    return id;
}

}  // namespace

int32 NextCharId() {
    if (!gGlobals.diskFiles) return 1;
    int32 last = 0;
    if (FILE* f = OsFileOpen(kCharIdFile, "rb")) {
        if (!ReadInt(f, &last) || last < 0) {
            DebugTrace("NextCharId: %s damaged, starting over\n", kCharIdFile);
            last = 0;
        }
        std::fclose(f);
    }
    // A counter lost or damaged starts again, but never at the id of a
    // legend the hall keeps: its merge would overwrite that legend.
    const int32 id = FreeCharId(last);
    // Written whole or not at all; a data directory that cannot be written
    // costs the counter, never the game.
    if (!WriteIntFile(kCharIdFile, id))
        OsLog("Hall: Error, couldn't open charId.dat; the character's id %d is not kept", int(id));
    return id;
}

int32 ReadDoneFlags() {
    if (!gGlobals.diskFiles) return 0;
    FILE* f = OsFileOpen(kDoneFile, "rb");
    if (!f) return 0;
    int32 flags = 0;
    if (!ReadInt(f, &flags)) flags = 0;
    std::fclose(f);
    return flags;
}

void MarkDone(int32 line) {
    if (!gGlobals.diskFiles || line < 1 || line > 32) return;
    // One that is there but cannot be read is not written over: the lines
    // it holds would be lost.
    if (FILE* f = OsFileOpen(kDoneFile, "rb")) {
        std::fclose(f);
    } else if (OsResolveNoCase(kDoneFile)) {
        OsLog("MarkDone: %s cannot be read; story line %d is not kept as finished", kDoneFile, int(line));
        return;
    }
    const int32 flags = int32(uint32(ReadDoneFlags()) | (1u << (line - 1)));
    if (!WriteIntFile(kDoneFile, flags))
        OsLog("MarkDone: %s cannot be written; story line %d is not kept as finished", kDoneFile, int(line));
}

// ---------------------------------------------------------------------------
// The line tokenizer.

namespace {

constexpr size_t kTokenBytes = 64;
char gFirstToken[kTokenBytes];
char gNextToken[kTokenBytes];
char* gTokenRest = nullptr;
constexpr const char* kTokenSeparators = " \r\n\t";

char* CopyToken(char* buffer, const char* token) {
    if (!token) {
        buffer[0] = 0;
        return nullptr;
    }
    std::strncpy(buffer, token, kTokenBytes - 1);
    buffer[kTokenBytes - 1] = 0;
    for (char* p = buffer; *p; ++p)
        if (*p == '_') *p = ' ';
    return buffer;
}

}  // namespace

char* FirstToken(char* line) {
    gTokenRest = nullptr;
    if (!line) return CopyToken(gFirstToken, nullptr);
    return CopyToken(gFirstToken, strtok_r(line, kTokenSeparators, &gTokenRest));
}

char* NextToken() {
    if (!gTokenRest) return CopyToken(gNextToken, nullptr);
    return CopyToken(gNextToken, strtok_r(nullptr, kTokenSeparators, &gTokenRest));
}

// ---------------------------------------------------------------------------
// Font colours, spaced text and side colours

void SetFontColors3(uint8 a, uint8 b, uint8 c) { SetFontColors5(a, b, c, b, c); }

void SetFontColors5(uint8 a, uint8 b, uint8 c, uint8 d, uint8 e) {
    const uint8 v[] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i) ASetFontColor(i, v[i]);
}

void SetFontColors(uint8 a, uint8 b, uint8 c, uint8 d, uint8 e, uint8 f, uint8 g) {
    const uint8 v[] = {a, b, c, d, e, f, g};
    for (int i = 0; i < 7; ++i) ASetFontColor(i, v[i]);
}

void DrawSpacedText(uint8* dest, int32 x, int32 y, const char* text, int32 width, uint8 align, int32 lineHeight) {
    if (!dest || !text || !gFontMgr) return;
    const int32 h = AGetFontHeight();
    if (h <= 0) return;
    Rectangle size;
    gFontMgr->MeasureString(size, text, width, 0, 0);
    const int32 lines = std::max(1, size.y2 / h);
    for (int32 i = 0; i < lines; ++i) ASetString(x, y + i * lineHeight, text, dest, width, 0, align, i, i);
}

void SetSideColors(grip palette, int32 a, int32 b) {
    if (!palette) ReportFatalError("Invalid palette grip", __FILE__, 128);
    if (a == 0) return;
    TPalette* p = AObject<TPalette>(palette);
    p->CopyFromRes(SIDE_SCHEME_PALETTE, 184 + 8 * a, 8, 192);
    p->CopyFromRes(SIDE_SCHEME_PALETTE, 184 + 8 * b, 8, 200);
}
