// Story lines, the legend campaign, experience levels, alignment tallies,
// the two campaign progress files and the line tokenizer.
//
// SCENARIO NUMBERS
//   The fifteen regions have base numbers 9110 + 20k (k = 0..14); story line
//   L (1 to 5) owns regions 3(L-1) to 3(L-1)+2. A region's scenario is
//   base + 0 on path 1 of its story line, base + 5 on path 2 (the same three
//   regions in the opposite order) and base + 2 in the legend campaign;
//   9410 is the legend campaign's final scenario.
//
// ARGUMENTS
//   A path argument of 0 means storyPath and a line argument of 0 means
//   gameMode (of gGlobals). Arguments outside the tables give a neutral
//   result (0, or the text entry the routine gives for "none"), never a read
//   outside a table.
//
// FILES (in the data directory, only while gGlobals.diskFiles is set)
//   "charId.dat": one little-endian int32, the last character id handed out.
//   "done.dat":   one little-endian int32; bit L-1 set when story line L has
//                 been finished.
//   Both are outside input: a file shorter than 4 bytes reads as missing, and
//   a character id that is negative or cannot be raised starts over at 1.
#pragma once

#include "TYPES.HPP"

// Text groups of the routines below.
constexpr int32 SQUIB_EXPERIENCE = 1010;
constexpr int32 SQUIB_STORY_LINES = 1020;
constexpr int32 SQUIB_HERO_NAMES = 1030;
constexpr int32 SQUIB_SCENARIO_TITLES = 1040;
constexpr int32 SQUIB_ALIGNMENT = 1060;
constexpr int32 LEGEND_FINAL = 9410;

// Sets gameMode, storyPath, level, the legend fields, the player's character
// and the side colours from a scenario name (see the routine).
void SetStoryLine(const char* name);
// The new-game values of the campaign part of the globals; then resumes the
// current room by force.
void ResetCampaign();

// 1-5 story line, 6 legend, 0 none.
int32 StoryLineOf(const char* name);
// 0-2: the level of a story-line scenario; 0 for a number in no story line.
int32 LevelOf(const char* name);
// Writes the scenario number (or 0) as "%d" into buffer (at least 8 bytes)
// and returns buffer.
char* MakeScenarioName(char* buffer, int32 mode, int32 level, int32 path);
// The cinematic of a story-line position; 0 for mode 0, 6 and anything
// outside the table.
int32 GetCinematicNumber(int32 mode, int32 level, int32 path);
// Copies row `row` (0-59) of the legend stage table; zeros for another row.
void GetLegendStages(int32 out[16], int32 row);
// The colour schemes of the player and the enemy: (2, 1).
void GetStoryColors(int32* player, int32* enemy, int32 line);

void GetStoryLineName(int32* group, int32* entry, int32 lineOrScenario);
void GetHeroNameText(int32* group, int32* entry, int32 line, int32 path, int32 variant);
void GetScenarioTitleText(int32* group, int32* entry, int32 line, int32 level, int32 path);
int32 GetPortraitAnim(int32 path, int32 variant);

// Group 1010, entry 1 (below 450 points) to 16 (25000 and above).
void GetExperienceLevel(int32* group, int32* entry, int32 points);
// Adds a value's amount to one of the first three tallies (TallyAlignment)
// or of the last three (TallyAlignment2). A value outside 0-100 is fatal.
void TallyAlignment(int32 value);
void TallyAlignment2(int32 value);
// Group 1060, entry 1-9 from the six tallies.
void GetAlignmentText(int32* group, int32* entry);

// The next character id (1 with diskFiles clear); fatal when "charId.dat"
// cannot be created.
int32 NextCharId();
// The bits of "done.dat"; 0 when it is missing or diskFiles is clear.
int32 ReadDoneFlags();
// Sets story line `line`'s bit (1 to 32) in "done.dat".
void MarkDone(int32 line);

// Splits line in place at blanks, carriage returns, line feeds and tabs;
// copies the first token (at most 63 characters) into a static buffer with
// every '_' turned into a blank and returns it, or null when there is none.
char* FirstToken(char* line);
// The next token of the same line into a second buffer; null when none is left.
char* NextToken();
