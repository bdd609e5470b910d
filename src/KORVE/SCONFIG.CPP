#include "SCONFIG.HPP"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "MEMMGR.HPP"
#include "file_linux.hpp"

namespace {

// Closes a runtime file when it goes out of scope.
struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

bool IsTableSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One line of a table file: at most CONFIG_TABLE_LINE - 1 characters, the
// newline dropped. A longer line leaves its rest for the next call. False at
// the end of the file when nothing was read.
bool ReadTableLine(FILE* f, char* out) {
    size_t n = 0;
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF) {
            out[n] = '\0';
            return n > 0;
        }
        if (c == '\n') break;
        if (n == size_t(CONFIG_TABLE_LINE - 1)) {
            std::ungetc(c, f);
            break;
        }
        out[n++] = char(c);
    }
    out[n] = '\0';
    return true;
}

// Copies the next whitespace-separated word of line (from *pos) into out,
// cut to CONFIG_CELL - 1 characters. False when the line has no more words.
bool NextWord(const char* line, size_t* pos, char* out) {
    size_t p = *pos;
    while (line[p] && IsTableSpace(static_cast<unsigned char>(line[p]))) ++p;
    if (!line[p]) {
        *pos = p;
        out[0] = '\0';
        return false;
    }
    size_t n = 0;
    while (line[p] && !IsTableSpace(static_cast<unsigned char>(line[p]))) {
        if (n < size_t(CONFIG_CELL - 1)) out[n++] = line[p];
        ++p;
    }
    out[n] = '\0';
    *pos = p;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// ConfigTable

ConfigTable::ConfigTable(uint16 skip, uint16 lastLine, uint16 valuesPerLine) {
    OpenFile("korve.cfg", skip, lastLine, valuesPerLine);
}

bool ConfigTable::OpenFile(const char* name, uint16 skip, uint16 lastLine, uint16 valuesPerLine) {
    skip_ = skip;
    lastLine_ = lastLine;
    valuesPerLine_ = valuesPerLine > CONFIG_VALUES ? uint16(CONFIG_VALUES) : valuesPerLine;
    return Read(name);
}

void ConfigTable::Clear() {
    std::memset(keys_, 0, sizeof keys_);
    std::memset(values_, 0, sizeof values_);
}

bool ConfigTable::Read(const char* name) {
    Clear();
    if (!name) return false;
    FileCloser file{OsFileOpen(name, "r")};
    if (!file.f) return false;

    char line[CONFIG_TABLE_LINE];
    for (int i = 0; i < skip_; ++i)
        if (!ReadTableLine(file.f, line)) return false;
    if (lastLine_ < skip_) return true;

    int rows = int(lastLine_) - int(skip_) + 1;
    if (rows > CONFIG_ROWS) rows = CONFIG_ROWS;
    for (int row = 0; row < rows; ++row) {
        if (!ReadTableLine(file.f, line)) break;
        size_t pos = 0;
        if (NextWord(line, &pos, keys_[row])) {
            if (char* comma = std::strchr(keys_[row], ',')) *comma = '\0';
        }
        for (int v = 0; v < valuesPerLine_; ++v)
            if (!NextWord(line, &pos, values_[row][v])) break;
    }
    return true;
}

bool ConfigTable::HasValue(int row, const char* text) const {
    if (row < 0 || row >= CONFIG_ROWS || !text) return false;
    for (int v = 0; v < CONFIG_VALUES; ++v)
        if (std::strcmp(values_[row][v], text) == 0) return true;
    return false;
}

char* ConfigTable::GetCell(char* out, int row, int n) const {
    if (!out || row < 0 || row >= CONFIG_ROWS || n < 0 || n >= CONFIG_VALUES) return nullptr;
    std::memcpy(out, values_[row][n], CONFIG_CELL);
    return out;
}

const char* ConfigTable::Key(int row) const {
    if (row < 0 || row >= CONFIG_ROWS) return nullptr;
    return keys_[row];
}

// ---------------------------------------------------------------------------
// ConfigFile

namespace {

bool IsTokenEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; }

// The next token of line from *pos: its start goes to *start and its length
// is returned; -1 when the rest of the line holds none (blank, or a comment).
// A token longer than CONFIG_TOKEN_MAX is fatal, or gives -2 when the file is
// untrusted.
int NextToken(const char* line, uint32* pos, uint32* start, bool untrusted) {
    uint32 p = *pos;
    while (line[p] == ' ' || line[p] == '\t') ++p;
    if (line[p] == '\0' || line[p] == '\n' || line[p] == '\r' || line[p] == ';') {
        *pos = p;
        return -1;
    }
    uint32 s = p;
    while (!IsTokenEnd(line[p])) ++p;
    if (p - s > uint32(CONFIG_TOKEN_MAX)) {
        if (untrusted) return -2;
        APanic("Token too big!");
    }
    *start = s;
    *pos = p;
    return int(p - s);
}

}  // namespace

ConfigFile::ConfigFile()
    : loaded_(0), untrusted_(0), lines_(0), capacity_(0), count_(0), valuePos_(0), valueLen_(0) {
    name_[0] = '\0';
}

ConfigFile::~ConfigFile() {
    if (lines_ && AMemMgrReady()) Close();
}

grip* ConfigFile::Slots() const { return static_cast<grip*>(ADeref(lines_)); }

bool ConfigFile::Open(const char* name, bool fatal) {
    SetName(name);
    return Read(fatal);
}

void ConfigFile::SetName(const char* name) {
    size_t len = name ? std::strlen(name) : 0;
    if (len > size_t(CONFIG_NAME_MAX)) APanic("Filename too long!");
    if (name_[0] != '\0') APanic("Config File still in Use.");
    if (len == 0) APanic("Invalid file name.");
    std::memcpy(name_, name, len + 1);
    count_ = 0;
    capacity_ = 0;
    Grow(CONFIG_GROW);
}

bool ConfigFile::Read(bool fatal) {
    if (name_[0] == '\0') APanic("No config file name");
    FileCloser file{OsFileOpen(name_, "r")};
    if (!file.f) {
        if (fatal) APanicF("Config file not found: %s", name_);
        return loaded_ != 0;
    }
    ReadLines(file.f);
    loaded_ = 1;
    return true;
}

ConfigRead ConfigFile::OpenUntrusted(const char* name) {
    SetName(name);
    untrusted_ = 1;
    FileCloser file{OsFileOpen(name_, "r")};
    if (!file.f) return ConfigRead::Missing;
    if (!ReadLines(file.f)) {
        FreeLines();
        return ConfigRead::Unusable;
    }
    loaded_ = 1;
    return ConfigRead::Loaded;
}

bool ConfigFile::ReadLines(FILE* f) {
    // Pieces of at most CONFIG_FILE_LINE - 1 characters, each with its
    // newline when it has one, so writing them back gives the file again.
    char piece[CONFIG_FILE_LINE];
    for (;;) {
        size_t n = 0;
        int c = 0;
        while (n < size_t(CONFIG_FILE_LINE - 1)) {
            c = std::fgetc(f);
            if (c == EOF) break;
            // A line is kept as a C string: a NUL would cut it short.
            if (c == 0 && untrusted_) return false;
            piece[n++] = char(c);
            if (c == '\n') break;
        }
        if (n == 0) break;
        // Room is kept for one key to be added.
        if (untrusted_ && count_ >= CONFIG_FILE_MAX_LINES - 1) return false;
        piece[n] = '\0';
        AddRaw(piece, n);
        if (c == EOF) break;
    }
    return !(untrusted_ && std::ferror(f));
}

void ConfigFile::FreeLines() {
    if (!lines_) return;
    for (int i = 0; i < count_; ++i)
        if (Slots()[i]) {
            AFree(Slots()[i]);
            Slots()[i] = 0;
        }
    count_ = 0;
}

void ConfigFile::AddRaw(const char* text, size_t length) {
    if (count_ >= CONFIG_FILE_MAX_LINES) APanicF("Config file too long: %s", name_);
    if (count_ >= capacity_) Grow(CONFIG_GROW);
    grip g = AAlloc(length + 1);
    char* p = static_cast<char*>(ADeref(g));
    std::memcpy(p, text, length);
    p[length] = '\0';
    Slots()[count_++] = g;
}

void ConfigFile::Grow(int increase) {
    // The capacity is a 16-bit count, as is the number of lines.
    uint16 capacity = uint16(capacity_ + increase);
    if (capacity < 1) APanic("Config size less than 1");
    if (capacity < count_) APanic("New array size too small");
    grip g = AAlloc(size_t(capacity) * sizeof(grip));
    grip* slots = static_cast<grip*>(ADeref(g));
    std::memset(slots, 0, size_t(capacity) * sizeof(grip));
    if (lines_) {
        std::memcpy(slots, Slots(), size_t(count_) * sizeof(grip));
        AFree(lines_);
    }
    lines_ = g;
    capacity_ = capacity;
}

const char* ConfigFile::Line(int i) const {
    if (!lines_ || i < 0 || i >= count_) return nullptr;
    return static_cast<const char*>(ADeref(Slots()[i]));
}

int ConfigFile::FindKey(const char* key) {
    if (!key || !lines_) return -1;
    const size_t keyLen = std::strlen(key);
    for (int i = 0; i < count_; ++i) {
        const char* line = Line(i);
        uint32 pos = 0, start = 0;
        const bool untrusted = untrusted_ != 0;
        int len = NextToken(line, &pos, &start, untrusted);
        if (len < 0 || size_t(len) != keyLen || std::memcmp(line + start, key, keyLen) != 0)
            continue;
        len = NextToken(line, &pos, &start, untrusted);
        if (len >= 0 && line[start] == '=') len = NextToken(line, &pos, &start, untrusted);
        if (len < 0) continue;
        valuePos_ = start;
        valueLen_ = uint32(len);
        return i;
    }
    return -1;
}

void ConfigFile::Set(const char* key, const char* value) {
    if (!key) return;
    if (value) {
        int i = FindKey(key);
        if (i >= 0) {
            const char* old = Line(i);
            size_t oldLen = std::strlen(old);
            size_t valueLen = std::strlen(value);
            size_t tail = oldLen - valuePos_ - valueLen_;
            size_t total = valuePos_ + valueLen + tail;
            grip g = AAlloc(total + 1);
            char* p = static_cast<char*>(ADeref(g));
            old = Line(i);
            std::memcpy(p, old, valuePos_);
            std::memcpy(p + valuePos_, value, valueLen);
            std::memcpy(p + valuePos_ + valueLen, old + valuePos_ + valueLen_, tail);
            p[total] = '\0';
            AFree(Slots()[i]);
            Slots()[i] = g;
            return;
        }
        // A last line without its newline (the end of a file) gets one, so
        // the new key does not run into it.
        if (count_ > 0) {
            const char* last = Line(count_ - 1);
            size_t lastLen = std::strlen(last);
            if (lastLen && last[lastLen - 1] != '\n') {
                grip g = AAlloc(lastLen + 2);
                char* p = static_cast<char*>(ADeref(g));
                std::memcpy(p, Line(count_ - 1), lastLen);
                p[lastLen] = '\n';
                p[lastLen + 1] = '\0';
                AFree(Slots()[count_ - 1]);
                Slots()[count_ - 1] = g;
            }
        }
        std::string line = std::string(key) + "\t=\t" + value + "\n";
        AddRaw(line.data(), line.size());
        return;
    }
    AddRaw(key, std::strlen(key));
}

char* ConfigFile::GetString(const char* key, char* out, size_t outSize) {
    if (!out || outSize == 0) return out;
    out[0] = '\0';
    int i = FindKey(key);
    if (i < 0) return out;
    size_t n = valueLen_ < outSize - 1 ? valueLen_ : outSize - 1;
    std::memcpy(out, Line(i) + valuePos_, n);
    out[n] = '\0';
    return out;
}

namespace {

bool IsHexDigit(char c, uint32* v) {
    if (c >= '0' && c <= '9') *v = uint32(c - '0');
    else if (c >= 'a' && c <= 'f') *v = uint32(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') *v = uint32(c - 'A' + 10);
    else return false;
    return true;
}

// Leading spaces and tabs, one sign, then digits of the base up to the first
// other character. Hexadecimal keeps the low 32 bits; decimal is held to the
// int32 range.
int32 ParseNumber(const char* s, bool hex) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (hex) {
        uint32 v = 0, d;
        while (IsHexDigit(*s, &d)) v = (v << 4) | d, ++s;
        return int32(negative ? 0u - v : v);
    }
    int64_t v = 0;
    while (*s >= '0' && *s <= '9') {
        if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (*s - '0');
        ++s;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return int32(v);
}

}  // namespace

int32 ConfigFile::GetInt(const char* key, char* out, size_t outSize) {
    char value[CONFIG_TOKEN_MAX + 1];
    GetString(key, value, sizeof value);
    if (out && outSize) std::snprintf(out, outSize, "%s", value);
    if (value[0] && value[1] == 'x') return ParseNumber(value + 2, true);
    return ParseNumber(value, false);
}

void ConfigFile::Delete(const char* key) {
    int i = FindKey(key);
    if (i < 0) return;
    grip* slots = Slots();
    AFree(slots[i]);
    slots = Slots();
    std::memmove(slots + i, slots + i + 1, size_t(count_ - i - 1) * sizeof(grip));
    slots[--count_] = 0;
}

void ConfigFile::Save() {
    if (name_[0] == '\0') APanic("No config file name");
    Write(name_);
}

bool ConfigFile::TrySave() {
    if (name_[0] == '\0') return false;
    FILE* f = OsFileBeginReplace(name_, "wb");
    if (!f) return false;
    bool ok = true;
    for (int i = 0; i < count_ && ok; ++i) {
        const char* line = Line(i);
        const size_t len = std::strlen(line);
        ok = std::fwrite(line, 1, len, f) == len;
    }
    return OsFileEndReplace(f, ok);
}

void ConfigFile::Write(const char* name) {
    FILE* f = OsFileOpen(name, "w");
    if (!f) APanicF("Config file write error: %s", name ? name : "");
    bool ok = true;
    for (int i = 0; i < count_ && ok; ++i) {
        const char* line = Line(i);
        size_t len = std::strlen(line);
        ok = std::fwrite(line, 1, len, f) == len;
    }
    // A full disk may only show when the buffer goes out.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) APanic("Error writing config file");
}

void ConfigFile::Close() {
    if (lines_) {
        FreeLines();
        AFree(lines_);
    }
    lines_ = 0;
    count_ = 0;
    capacity_ = 0;
    loaded_ = 0;
    untrusted_ = 0;
    name_[0] = '\0';
}
