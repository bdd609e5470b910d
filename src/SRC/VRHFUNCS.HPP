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
// The cinematic of a story-line position (the menus' GetScenarioNumber):
// entry 4 x (mode - 1) + 20 x path + level of the 60-entry table; path 0 and
// level 0 is a story line's first cinematic (path 0 does not stand for
// storyPath here, unlike in the other routines); 0 for mode 0, 6 and
// anything outside the table.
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

// The next character id (1 with diskFiles clear), kept in "charId.dat"
// (written whole: a temporary file renamed over it). It is never an id that
// a legend of campaign.dat holds: above the last one handed out and every
// one in the file (a counter missing or damaged starts from the file's),
// after the largest id the smallest free one. A file that cannot be written
// is logged and the id is handed out all the same.
int32 NextCharId();
// The bits of "done.dat"; 0 when it is missing or diskFiles is clear.
int32 ReadDoneFlags();
// Sets story line `line`'s bit (1 to 32) in "done.dat", written whole; a
// done.dat that cannot be written, or read, is logged (and kept as it is).
void MarkDone(int32 line);

// Splits line in place at blanks, carriage returns, line feeds and tabs;
// copies the first token (at most 63 characters) into a static buffer with
// every '_' turned into a blank and returns it, or null when there is none.
char* FirstToken(char* line);
// The next token of the same line into a second buffer; null when none is left.
char* NextToken();

// ---------------------------------------------------------------------------
// Drawing into cels
//
// The destination of every drawing routine is the address of a cel header
// (18 bytes: hot spot, width, height, ...) with its width x height pixels
// right behind it: the data of a dynamic cel (AGetResData of a cel made by
// ACreateCel), for instance. What may be written is bounded by the memory
// block that holds the destination (or, outside every block, by its header),
// so a header that claims more rows than its block has is drawn only as far
// as the block goes.
//
// Every routine remaps colours 192 to 199 of the source through an optional
// 8-byte table held by a grip (0 for none): a picture painted in those
// colours takes a side's colours. Packed (TRLE) cels are drawn without the
// remap, as the blitter draws them.
//
// Placement: with the hot-spot flag, the cel's hot spot lands on (x, y);
// without it only a negative hot-spot coordinate moves the cel (a hot spot of
// (-3, 4) drawn at (10, 10) lands at (13, 10)). The drawn area is cut at the
// destination's edges, all four of them, and at the source cel's edges.

class Rectangle;

// Draws the whole cel. For a CEL resource (type 0) the cel is always 1. A
// cel past the resource's cels is the fatal error "Resource %d only has %d
// cels.  %d requested".
void DrawCel(uint8* dest, int32 x, int32 y, uint8 type, int32 number, int32 cel, bool transparent,
             grip remap, bool hotSpot);
// Draws the part of the cel inside source (cel coordinates, inclusive),
// without the hot-spot flag.
void DrawCelInRect(uint8* dest, int32 x, int32 y, uint8 type, int32 number, int32 cel,
                   const Rectangle& source, bool transparent, grip remap);
// The common routine: the source rectangle (sx1, sy1)-(sx2, sy2), inclusive.
void DrawCelClipped(uint8* dest, int32 x, int32 y, uint8 type, int32 number, int32 cel, int32 sx1,
                    int32 sy1, int32 sx2, int32 sy2, bool transparent, grip remap, bool hotSpot);
// Copies a raw bitmap of width x height pixels (rows of width bytes) to (x, y).
void CopyClipped(uint8* dest, int32 x, int32 y, const uint8* source, int32 width, int32 height,
                 bool transparent, grip remap);
// The colour of pixel (x, y) of a cel; 254 (transparent) outside the cel.
uint8 GetCelPixel(int32 x, int32 y, uint8 type, int32 number, int32 cel);
// The width and height of a cel (for a CEL resource, its one cel); false,
// and 0 x 0, when the resource or the cel is missing or damaged.
bool CelSize(uint8 type, int32 number, int32 cel, int32* width, int32* height);

// Text in the current font into a cel, lineHeight pixels from one line to
// the next (the layout's lines as the whole text lays them out, each drawn on
// its own): for a screen that spaces its lines otherwise than the font does.
void DrawSpacedText(uint8* dest, int32 x, int32 y, const char* text, int32 width, uint8 align, int32 lineHeight);

// Font colour entries 0-4 = a, b, c, b, c.
void SetFontColors3(uint8 a, uint8 b, uint8 c);
// Font colour entries 0-4.
void SetFontColors5(uint8 a, uint8 b, uint8 c, uint8 d, uint8 e);
// Font colour entries 0-6.
void SetFontColors(uint8 a, uint8 b, uint8 c, uint8 d, uint8 e, uint8 f, uint8 g);

// Palette resource 9101 holds the side colour schemes, 8 colours each,
// scheme s from entry 184 + 8s.
constexpr int32 SIDE_SCHEME_PALETTE = 9101;
// Scheme a into entries 192-199 and scheme b into 200-207 of the palette
// object at palette (a TPalette); nothing for scheme a = 0. A palette grip of
// 0 is the fatal error "Invalid palette grip".
void SetSideColors(grip palette, int32 a, int32 b);
