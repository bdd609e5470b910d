// The resource-type table RES_CFG.HPP.
//
// The engine reads it as a table: two lines skipped, then one line per type
// 0 to 24, each a key and up to ten blank-separated values. Values 0 and 1
// are names for people; value 2 is the extension, value 3 the directory list
// (";"-separated, an empty entry is the data directory, "$" ends the list),
// and any later value that is a single flag letter applies to the type:
// H headerless loose files, G system memory, L locked, M, S saved whole.
// The lines are written as C preprocessor lines so the file reads as the
// header its name says it is.
#include <cstdio>

#include "mkdata.hpp"

namespace mkdata {

namespace {

const TypeRow kTypes[kTypeRows] = {
    {"RES_CEL", "cel", "cels/;$", ""},
    {"RES_ANIM", "ani", "anims/;$", ""},
    {"RES_TYPE2", "r02", "misc/;$", ""},
    {"RES_TYPE3", "r03", "misc/;$", ""},
    {"RES_SOUND", "wav", "sound/;$", "H"},
    {"RES_PALETTE", "pal", "pal/;$", ""},
    {"RES_TYPE6", "r06", "misc/;$", ""},
    {"RES_FONT", "fnt", "fonts/;$", ""},
    {"RES_TEXT", "txt", "text/;$", ""},
    {"RES_TYPE9", "r09", "misc/;$", ""},
    {"RES_TYPE10", "r10", "misc/;$", ""},
    {"RES_TYPE11", "r11", "misc/;$", ""},
    {"RES_TYPE12", "r12", "misc/;$", ""},
    {"RES_TYPE13", "r13", "misc/;$", ""},
    {"RES_CHUNK", "chk", "chunks/;$", ""},
    {"RES_TYPE15", "r15", "misc/;$", ""},
    // Saved games: "<n>.sav" in the data directory's name space, which the
    // platform sends to the per-user save directory.
    {"RES_SAVE", "sav", ";$", ""},
    {"RES_TYPE17", "r17", "misc/;$", ""},
    {"RES_WORLD", "ter", "terrain/;$", ""},
    {"RES_MAP", "scn", "maps/;$", ""},
    // Stuff files lie in the data directory itself.
    {"RES_STUFF", "stf", ";$", ""},
    {"RES_TYPE21", "r21", "misc/;$", ""},
    // Movies and their scripts are read as plain files by the movie player.
    {"RES_MOVIE", "smk", "movies/;$", "H"},
    {"RES_MOVIE_SCRIPT", "scr", "movies/;$", "H"},
    // Names no resource (a cursor that is not set yet).
    {"RES_NONE", "non", "$", ""},
};

}  // namespace

const TypeRow& TypeInfo(uint8 type) {
    if (type >= kTypeRows) Fail("no resource type " + std::to_string(type));
    return kTypes[type];
}

bool TypeIsHeaderless(uint8 type) {
    const std::string flags = TypeInfo(type).flags;
    for (char c : flags)
        if (c == 'H') return true;
    return false;
}

std::string LooseName(uint8 type, uint32 number) {
    const TypeRow& row = TypeInfo(type);
    std::string dirs = row.dirs;
    std::string dir = dirs.substr(0, dirs.find(';'));
    if (!dir.empty() && dir[0] == '$') Fail(std::string("no loose directory for ") + row.symbol);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + std::to_string(number) + "." + row.extension;
}

std::string ResConfigText() {
    std::string out;
    out += "// RES_CFG.HPP: resource types. One line per type from the third line on:\n";
    out += "// #define, name, type, extension, directories (';' between, '$' ends), flags\n";
    for (int t = 0; t < kTypeRows; ++t) {
        const TypeRow& row = kTypes[t];
        char line[128];
        std::snprintf(line, sizeof line, "#define %-18s %2d  %-4s %-12s %s", row.symbol, t,
                      row.extension, row.dirs, row.flags);
        std::string s = line;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out += s + "\n";
    }
    return out;
}

}  // namespace mkdata
