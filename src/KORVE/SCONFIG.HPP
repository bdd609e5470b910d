// Configuration files: the key-and-values table and the key=value file.
//
// ConfigTable reads a fixed table of up to 30 rows from a range of lines of a
// text file: each line is a key (cut at its first ',') followed by up to 10
// whitespace-separated values. The resource manager's type table
// "res_cfg.hpp" is read this way (skip 2, last line 26, 10 values), and so is
// "korve.cfg". Keys and values hold at most 39 characters (longer words are
// cut); a file line holds at most 99 characters, a longer one is read as two
// lines.
//
// ConfigFile keeps a text file of lines in memory, one grip per line with the
// line's text exactly as read (newline included), so a value can be replaced
// or a line added without disturbing the rest (other keys, comments, spacing)
// and the file written back. A line is a key, an optional "=" and a value;
// tokens are separated by spaces and tabs, and a ';' where a token would start
// begins a comment. "sound.cfg" lines written here look like
// "DigiVolume\t=\t100\n".
//
// ConfigFile reports its failures as fatal errors:
//   "Filename too long!"          a name of more than 50 characters
//   "Config File still in Use."   opening while a file is attached
//   "Invalid file name."          an empty name
//   "No config file name"         reading or saving with no name
//   "Config file not found: %s"   a missing file when asked to be fatal
//   "Config file too long: %s"    more than CONFIG_FILE_MAX_LINES lines
//   "Token too big!"              a token of more than 100 characters
//   "Config file write error: %s" the file cannot be created
//   "Error writing config file"   a write (or the final flush) failed
//   "Config size less than 1", "New array size too small"  line array growth
//
// A file that comes from outside the program (a player's own settings) is
// opened with OpenUntrusted instead: nothing in it is fatal. A missing file
// gives no lines; a file of CONFIG_FILE_MAX_LINES lines or more (room is kept
// for one key to be added), one with a NUL byte, or one that cannot be read
// to its end gives no lines either and is reported unusable, so the caller
// leaves it alone; in the lines read, a line whose key or value is longer
// than CONFIG_TOKEN_MAX characters holds no key (it stays as it is). TrySave
// writes the lines back whole or not at all, and reports a failure instead
// of ending the program.
#pragma once

#include <cstddef>
#include <cstdio>

#include "TYPES.HPP"

constexpr int CONFIG_ROWS = 30;
constexpr int CONFIG_VALUES = 10;
constexpr int CONFIG_CELL = 40;        // 39 characters and the terminator
constexpr int CONFIG_TABLE_LINE = 100;  // 99 characters of a file line

class ConfigTable {
public:
    // Stores the three numbers and reads "korve.cfg" with them.
    ConfigTable(uint16 skip, uint16 lastLine, uint16 valuesPerLine);

    // Stores the three numbers and reads the named file; true when it was read.
    bool OpenFile(const char* name, uint16 skip, uint16 lastLine, uint16 valuesPerLine);
    // Clears the table and reads rows 0 .. lastLine - skip (at most 30) from
    // the lines after the first `skip`. False when the file cannot be opened
    // or ends within the skipped lines.
    bool Read(const char* name);

    // Whether any of the row's 10 values equals text (case-sensitive); false
    // for a row out of range.
    bool HasValue(int row, const char* text) const;
    // Copies value n of the row into out (CONFIG_CELL bytes) and returns out;
    // null when the row or n is out of range.
    char* GetCell(char* out, int row, int n) const;
    // The row's key; null for a row out of range.
    const char* Key(int row) const;

    uint16 Skip() const { return skip_; }
    uint16 LastLine() const { return lastLine_; }
    uint16 ValuesPerLine() const { return valuesPerLine_; }

private:
    void Clear();

    uint16 skip_;
    uint16 lastLine_;
    uint16 valuesPerLine_;
    char keys_[CONFIG_ROWS][CONFIG_CELL];
    char values_[CONFIG_ROWS][CONFIG_VALUES][CONFIG_CELL];
};

constexpr int CONFIG_NAME_MAX = 50;       // characters of a ConfigFile name
constexpr int CONFIG_FILE_LINE = 140;     // 139 characters a line piece
constexpr int CONFIG_TOKEN_MAX = 100;     // characters of a token
constexpr int CONFIG_GROW = 20;           // slots added when the array is full
// More lines than this make a file unusable: every line takes a grip, and the
// grip table has fewer than 3000.
constexpr int CONFIG_FILE_MAX_LINES = 1000;

enum class ConfigRead {
    Loaded,    // every line read
    Missing,   // no such file: no lines
    Unusable,  // too long, not text, or not readable to its end: no lines
};

class ConfigFile {
public:
    ConfigFile();
    // Frees the lines when the file was not closed.
    ~ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // SetName, then Read; returns whether the file was loaded.
    bool Open(const char* name, bool fatal);
    // Attaches a name and an empty array of 20 lines (see the fatal errors).
    void SetName(const char* name);
    // Reads the named file line by line. A missing file is fatal when fatal
    // is set, else nothing is read. Returns whether it was loaded.
    bool Read(bool fatal);
    // SetName, then reads a file from outside the program (see above).
    ConfigRead OpenUntrusted(const char* name);

    // With a value: replaces the value of the key's first line that has one,
    // keeping the text before and after it, or appends
    // "key\t=\tvalue\n". Without a value (null): appends key as a raw line.
    void Set(const char* key, const char* value);
    // Copies the key's value into out (cut to outSize - 1), or "" when the key
    // has none; returns out.
    char* GetString(const char* key, char* out, size_t outSize);
    // The key's value as a number ("0x..." hexadecimal, else decimal); 0 when
    // absent. The value's text goes into out as with GetString.
    int32 GetInt(const char* key, char* out, size_t outSize);
    // Removes the key's line (the first that has a value); the later lines
    // move up.
    void Delete(const char* key);

    // Writes the lines to the attached file.
    void Save();
    // Writes the lines to the attached file through a temporary file beside
    // it, renamed over it once every byte is on the disk. False, the old file
    // as it was, when that cannot be done (no name, a directory that cannot
    // be written, a full disk); never fatal.
    bool TrySave();
    // Writes the lines, as stored and in order, to a file.
    void Write(const char* name);
    // Frees every line and the array, forgets the name.
    void Close();

    bool Loaded() const { return loaded_ != 0; }
    const char* Name() const { return name_; }
    int LineCount() const { return count_; }
    int Capacity() const { return capacity_; }
    // The text of line i, or null.
    const char* Line(int i) const;
    // Index of the key's first line with a value, or -1; records where the
    // value begins (ValuePos) and how long it is.
    int FindKey(const char* key);
    uint32 ValuePos() const { return valuePos_; }

private:
    void Grow(int increase);
    void AddRaw(const char* text, size_t length);
    // Reads the lines of an open file; false when an untrusted file is too
    // long, holds a NUL byte or fails to read.
    bool ReadLines(FILE* file);
    void FreeLines();
    grip* Slots() const;

    char name_[CONFIG_NAME_MAX + 1];
    uint8 loaded_;
    uint8 untrusted_;
    grip lines_;
    uint16 capacity_;
    uint16 count_;
    uint32 valuePos_;
    uint32 valueLen_;
};
