// The sample data builder: shared pieces.
//
// Every resource family (palettes, text tables, pictures, sounds, ...) has
// one function Add<Family>(DataSet&) in its own tools/mkdata_<family>.cpp
// that makes its resources in code and hands them to the DataSet. The
// DataSet decides nothing about content; it lays the resources out the way
// the engine's resource manager finds them:
//
//   RES_CFG.HPP        the resource-type table, rows 0 to 24
//   map.idx            the list of stuff files (18-byte records)
//   <NAME>.MAP         each stuff file's index of 11-byte map records
//   <NAME>.STF         each stuff file: per resource u16 number, 26-byte
//                      header, fluff, data (T12-packed when that is smaller)
//   dir/<n>.<ext>      loose files: header, fluff, data; or, for the types
//                      flagged "H" (headerless), the data alone
//   mkdata.lst         what was written: one line per resource as the loader
//                      must give it back (type, number, size, FNV-1a 64 of
//                      fluff + data, place, form)
//
// A patch stuff file (its .STF empty) lists resources that lie as loose files (with header)
// under the first directory of their type; a resource listed in a patch map
// wins over a copy in a normal stuff file.
//
// Output is the same byte for byte on every run: no time stamps, no host
// order, everything sorted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TYPES.HPP"

namespace mkdata {

// ---------------------------------------------------------------------------
// Resource types (rows of RES_CFG.HPP)

struct TypeRow {
    const char* symbol;     // the name in the table, e.g. "RES_CEL"
    const char* extension;  // at most 3 characters
    const char* dirs;       // ";"-separated directory list; "$" ends it
    const char* flags;      // flag letters (G H L M S), blank-separated, may be ""
};

constexpr int kTypeRows = 25;
const TypeRow& TypeInfo(uint8 type);
// The loose-file name of a resource, as the engine makes it from directory
// index 0 of its type: "<dir>/<number>.<ext>" (no "/" for the current
// directory).
std::string LooseName(uint8 type, uint32 number);
bool TypeIsHeaderless(uint8 type);
// The text of RES_CFG.HPP.
std::string ResConfigText();

// Resource types the builder fills.
constexpr uint8 RT_CEL = 0;
constexpr uint8 RT_ANIM = 1;
constexpr uint8 RT_SOUND = 4;
constexpr uint8 RT_PALETTE = 5;
constexpr uint8 RT_FONT = 7;
constexpr uint8 RT_TEXT = 8;
constexpr uint8 RT_SAVE = 16;
constexpr uint8 RT_WORLD = 18;
constexpr uint8 RT_MAP = 19;
constexpr uint8 RT_STUFF = 20;
constexpr uint8 RT_MOVIE = 22;
constexpr uint8 RT_MOVIE_SCRIPT = 23;

// ---------------------------------------------------------------------------
// Stuff files

constexpr const char* kMainStuff = "MAIN";    // pictures, palettes, everything by default
constexpr const char* kTextStuff = "TEXT";    // text tables
constexpr const char* kPatchStuff = "PATCH";  // corrections, as loose files

// ---------------------------------------------------------------------------
// Resources

enum class Place {
    Stuff,       // inside a normal stuff file (stuff names it)
    Patch,       // a loose file with header, listed in a patch stuff file's map
    Loose,       // a loose file with header, in no map
    Headerless,  // a loose file of an "H" type: the data alone
};

struct Res {
    uint8 type = 0;
    uint32 number = 0;
    std::vector<uint8> fluff;  // raw bytes kept in front of the data
    std::vector<uint8> data;   // the data as the program sees them
    uint16 cels = 0;           // cel count (CEL and ANIM resources)
    uint16 user[3] = {0, 0, 0};
    bool trle = false;         // the cels' pixels are TRLE blocks (header flag 4)
    bool t12 = true;           // pack the data with T12 when that makes them smaller
    Place place = Place::Stuff;
    std::string stuff = kMainStuff;  // the stuff file (Stuff, Patch)
};

// A cel for MakeCels: width x height pixels, row after row.
struct Cel {
    int32 x = 0, y = 0;  // hot spot (origin)
    uint16 width = 0, height = 0;
    uint16 lastWord = 0;
    std::vector<uint8> pixels;
};

// A cel with its hot spot, every pixel set to fill.
Cel BlankCel(int32 x, int32 y, uint16 w, uint16 h, uint8 fill);
// Sets one pixel; points outside the cel are left alone.
inline void PutPixel(Cel& c, int x, int y, uint8 v) {
    if (x >= 0 && y >= 0 && x < c.width && y < c.height) c.pixels[size_t(y) * c.width + x] = v;
}

// The data of a CEL or ANIM resource: the cel headers (18 bytes each) and
// then every cel's pixels, raw or as TRLE blocks.
std::vector<uint8> MakeCels(const std::vector<Cel>& cels, bool trle);

// A CEL or ANIM resource of the cels, in the main stuff file.
Res ImageRes(uint8 type, uint32 number, const std::vector<Cel>& cels, bool trle);

// A text table: count, (offset, id) pairs sorted by id, the strings.
std::vector<uint8> MakeTextTable(const std::map<uint32, std::string>& entries);

struct TextEntry;

class DataSet {
public:
    DataSet();
    // Adds a resource; a type and number given twice for the same stuff file
    // or loose place is a builder error (the program stops).
    void Add(Res r);
    // Adds entries to a text group (its three language tables in the TEXT
    // stuff file). Several screens may fill one group: their entries are
    // joined, and an entry id given twice in a group stops the builder.
    void AddTexts(uint32 group, const std::vector<TextEntry>& entries);
    // The entry ids given so far to a text group, in order.
    std::vector<uint32> TextIds(uint32 group) const;
    // Whether a resource of the type and number has been added.
    bool Holds(uint8 type, uint32 number) const;
    // Writes everything into dir (which exists). False on an I/O error.
    bool Write(const std::filesystem::path& dir);

private:
    struct Stuff {
        std::string name;
        bool patch;
    };
    struct OwnedEntry {
        std::string text;
        bool words;
    };
    // Turns the text groups into their table resources (once, before writing).
    void FinishTexts();
    std::vector<Stuff> stuffs_;
    std::vector<Res> res_;
    std::map<uint32, std::map<uint32, OwnedEntry>> texts_;
};

// One entry of a text group. An entry that is words gets its language's mark
// in the German and French tables; one that holds a number does not.
struct TextEntry {
    uint32 id;
    const char* text;
    bool words = true;
};
using TextGroup = std::vector<TextEntry>;
// The table of one language (0 English, 1 German, 2 French). An id given
// twice stops the builder.
std::vector<uint8> MakeTextGroupTable(const TextGroup& g, int language);
// Adds entries to the group's three tables, numbers group + 0, 1, 2, in the
// TEXT stuff file: English plain, the others packed. Calls for one group
// from several families are joined (DataSet::AddTexts).
void AddTextGroup(DataSet& set, uint32 group, const TextGroup& g);

// ---------------------------------------------------------------------------
// Resource families: one function each.

void AddPalettes(DataSet& set);
void AddTextTables(DataSet& set);
void AddTestCards(DataSet& set);
void AddSpeech(DataSet& set);
// The spoken text of an entry (sound table x 10000 + entry): a short chime of
// the pitch, until recorded voices exist.
void AddSpokenChime(DataSet& set, uint32 table, uint32 entry, uint32 hz);
// The spoken parts of the battle's message line: every entry of the tables
// its messages are made of (after every family has given its texts).
void AddMessageSpeech(DataSet& set);
void AddImages(DataSet& set);
void AddMousePictures(DataSet& set);
void AddSounds(DataSet& set);
// Text in the fonts' alphabet drawn into an 8-bit picture of width x height
// pixels: every stroke pixel a scale x scale block of colour, with a shadow
// one block to the right and down in shadow (none when shadow < 0); pixels
// outside the picture are left out. Returns the width drawn;
// AlphabetTextWidth measures it beforehand.
int DrawAlphabetText(std::vector<uint8>& px, int width, int height, int x, int y, const std::string& text,
                     int scale, int colour, int shadow);
int AlphabetTextWidth(const std::string& text, int scale);
// Fonts 9050, 9052, 9056, 9058, 9060, 9062, 9064 and 9066; the room palette 9100 for
// fades and cycles.
void AddFonts(DataSet& set);
void AddFadePalettes(DataSet& set);
// The colours of the room palette 9100 (the battle palettes start from them).
std::vector<uint8> RoomPaletteColours();
// Popup backdrop 40 (with the volume screen's cels) and button 42, test button 8810, slider knob 8811, the
// side schemes 9101 and the texts 1910 and 9110.
void AddControlPictures(DataSet& set);
// The dialog description files, written whole beside the stuff files.
bool MkWriteDialogs(const std::filesystem::path& dir);
// The volume screen's cels of the popup backdrop 40: the track (cel 4) and
// the knob (cel 5); and the player's settings file "sound.cfg" with both
// volumes (mkdata_volume.cpp).
Cel VolumeTrack();
Cel VolumeKnob();
bool MkWriteSoundConfig(const std::filesystem::path& dir);
// The unit types: text table 1120 and every picture of the units
// (mkdata_units*.cpp; the unit sounds come with AddSounds).
void AddUnits(DataSet& set);
// The texts the start-up reads with a scenario number: hero names (1030) and
// the two fixed characters' names (1420, 1430).
void AddStartTexts(DataSet& set);

// The main menu's and the save screen's pictures, palette 32 and the menu
// texts 7010, 7020 and 7030.
void AddMenus(DataSet& set);
// The save screen's cels of the shared frames 8154: a description's field
// (238 x 22) and the frame round a slot's button (36 x 26).
Cel SaveDescriptionField();
Cel SaveSlotFrame();

// The main menu's link set-up pages: background 33, default button 117,
// texts 7040 and 7050 (the frames of 34 come with AddMenus); and
// modemdef.dat with the default command lines, written beside the data.
void AddLinkSetup(DataSet& set);
bool MkWriteModemDef(const std::filesystem::path& dir);

// The campaign map, the hero choice, character creation and the new
// legend's introduction: pictures, portrait parts, palettes and texts.
void AddStoryRooms(DataSet& set);
// The starting-point agreement's choice markers (205) and the texts of its
// failures (1910 entries 40, 46 to 49).
void AddStartingPoints(DataSet& set);
// A portrait of the heroes' kind, 46 x 76, put together from the portrait
// parts (head 0..16, a face of kind 0 man, 1 woman, 2 other, body 0..9):
// cel 1 on a dark backdrop, 2 lit, 3 before a golden sky.
std::vector<Cel> PartsPortrait(int head, int kind, int face, int body);
// The hall of legends' arrows (8055, 8056) and its texts (1610, and 1040
// entry 16, the final stage's title).
void AddHall(DataSet& set);
// The popup window (cel 1 of ANIM 40), 142 x 216, its twelve shades from
// first on (208, the stone ramp, for ANIM 40).
Cel PopupWindow(int first);
// The character exchange's frames (60), its labelled button (62) and its
// texts (9010, 1910 entries 40 to 50, 9110 entry 100).
void AddCharacterExchange(DataSet& set);
// The wooden frame of the parchment rooms (a portrait's, a row of buttons'):
// two bevels, w x h, transparent inside; and the face of their labelled
// button, w x 16, in its state (0 normal, 1 pressed, 2 disabled).
Cel WoodFrame(int w, int h);
// The name of region 0..14 as text 1070 holds it ("" for another).
const char* RegionNameText(int region);
Cel LabelButtonFace(int w, int state);

// The windows over the battle: the panel 50 they share with the
// encyclopedia's menu, the labelled button 8160, the scenario objectives
// (2010), the legend opponent's pages (9210), the experience popup's texts
// in 9110, their captions in 1910, and the spoken objectives and pages
// (mkdata_battlepops.cpp).
void AddBattlePopups(DataSet& set);

// The cinematics' scripts, the subtitles' texts (1950) and the picture that
// erases a subtitle (ANIM 3900); the movies are written by MkWriteMovies.
void AddCinematics(DataSet& set);

// The battle's item pictures (2500 .. 2546, and 2525, the component's
// picture in the encyclopedia) and item names (1130).
void AddItemPictures(DataSet& set);
// The encyclopedia's books, buttons and texts, and its category menu
// (mkdata_ency.cpp).
void AddEncyclopedia(DataSet& set);
// The encyclopedia's page buttons, w x 22, up, down and disabled, with an
// arrow to the left (arrow -1), to the right (1) or none (0) and room for a
// label beside it: PREV, NEXT and DONE, and the credits' arrows.
Res BookButtons(uint32 number, int w, int arrow);
// The battle screen: its background, the panel's buttons and sheet, the
// mini-map's cels, the fog-edge overlays, fires, eruptions, flags and marks,
// and the titles of story lines and regions (1020, 1040).
void AddBattleScreen(DataSet& set);

// The screens after a battle: the victory and defeat panel's button, the
// assessment's parchment, pens and music, the death screen's backdrop,
// buttons, defeat pictures and laments, and their texts and voices (1510,
// 1810, 3010, 1910 entries 22 and 56).
void AddAfterBattle(DataSet& set);

// The tutorial's lesson texts (9310), their voices and the pictures only
// its pages show (mkdata_tutorial.cpp).
void AddTutorial(DataSet& set);
// The credits: their backdrop and palette (9020), the portrait frame, the
// arrows, the portraits and the texts 8010 to 8140 (mkdata_credits.cpp).
void AddCredits(DataSet& set);

// One line of the listing "mkdata.lst" that the builder writes beside the
// data: what the loader must give back for each resource.
struct ListedResource {
    unsigned type = 0, number = 0;
    size_t bytes = 0;
    std::string hash;   // FNV-1a 64 of the loaded bytes, 16 hex digits
    std::string place;  // "stuff:NAME", "patch:NAME", "loose" or "headerless"
    std::string form;   // "raw", "t12", "raw+trle", "t12+trle" or "headerless"
    std::string line;   // the line as written
};
// Reads a listing; false when the file cannot be read or a line is damaged.
bool ReadListing(const std::string& path, std::vector<ListedResource>* out);

// Stops the builder with a message (a bug in the builder itself).
[[noreturn]] void Fail(const std::string& message);

}  // namespace mkdata
