// Feeds arbitrary bytes to both configuration readers: the key-and-values
// table and the key=value file, the latter also as a player's own file (the
// volumes' sound.cfg), which nothing may make fatal. Inputs that the trusted
// file reader refuses on purpose with a fatal error (a token of more than 100
// characters, more than CONFIG_FILE_MAX_LINES lines) are passed over there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "SCONFIG.HPP"
#include "SOUNDMGR.HPP"

namespace fs = std::filesystem;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Scratch {
    fs::path root;
    Scratch() {
        std::string templ = (fs::temp_directory_path() / "vrh-fuzz-cfg-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        root = templ;
        fs::current_path(root);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

std::string ReadAll(const char* name) {
    std::string out;
    FILE* f = std::fopen(name, "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(char(c));
    std::fclose(f);
    return out;
}

bool Fatal(const uint8_t* p, size_t n) {
    size_t run = 0, pieces = 0, piece = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        run = (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0) ? 0 : run + 1;
        if (run > size_t(CONFIG_TOKEN_MAX)) return true;
        if (++piece == size_t(CONFIG_FILE_LINE - 1) || c == '\n') ++pieces, piece = 0;
    }
    // The lines read, those the calls below may add, and a margin.
    return (pieces + 1) * 4 / 3 + 4 > size_t(CONFIG_FILE_MAX_LINES);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (size < 3) return 0;
    const uint16 skip = data[0] % 8, last = data[1], values = data[2] % 12;
    data += 3;
    size -= 3;
    FILE* f = std::fopen("in.cfg", "wb");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    ConfigTable table(0, 0, 0);
    table.OpenFile("in.cfg", skip, last, values);
    char cell[CONFIG_CELL];
    for (int row = 0; row < CONFIG_ROWS; ++row) {
        Check(std::strlen(table.Key(row)) < size_t(CONFIG_CELL));
        Check(std::strchr(table.Key(row), ',') == nullptr);
        for (int v = 0; v < CONFIG_VALUES; ++v) {
            Check(table.GetCell(cell, row, v) == cell);
            Check(std::strlen(cell) < size_t(CONFIG_CELL));
            if (v >= values) Check(cell[0] == '\0');
        }
        table.HasValue(row, "S");
    }

    // A player's file: read whole and written back byte for byte, or refused
    // whole; a key can always be set.
    {
        FILE* m = std::fopen("mine.cfg", "wb");
        if (size) std::fwrite(data, 1, size, m);
        std::fclose(m);
        ConfigFile mine;
        const ConfigRead r = mine.OpenUntrusted("mine.cfg");
        Check(r != ConfigRead::Missing);
        if (r == ConfigRead::Loaded) {
            Check(!std::memchr(data, 0, size));
            Check(mine.TrySave());
            Check(ReadAll("mine.cfg") == std::string(data, data + size));
            char value[CONFIG_TOKEN_MAX + 1];
            const int32 v = SoundConfigVolume(mine.GetString(SOUND_CONFIG_DIGI, value, sizeof value));
            Check(v >= -1 && v <= 127);
            mine.Set(SOUND_CONFIG_MIDI, "64");
            Check(std::strcmp(mine.GetString(SOUND_CONFIG_MIDI, value, sizeof value), "64") == 0);
            Check(mine.TrySave());
        } else {
            Check(mine.LineCount() == 0);
        }
        mine.Close();
    }

    if (Fatal(data, size)) return 0;
    ConfigFile cfg;
    Check(cfg.Open("in.cfg", true));
    // Written back untouched, the file is the same (NUL bytes end a line's text).
    cfg.Write("out.cfg");
    if (!std::memchr(data, 0, size)) Check(ReadAll("out.cfg") == std::string(data, data + size));

    char out[CONFIG_TOKEN_MAX + 1];
    for (int i = 0; i < cfg.LineCount(); ++i) {
        // The first token of each line as a key.
        const char* line = cfg.Line(i);
        size_t s = std::strspn(line, " \t");
        size_t n = std::strcspn(line + s, " \t\r\n");
        std::string key(line + s, n);
        if (key.empty() || key[0] == ';') continue;
        int at = cfg.FindKey(key.c_str());
        if (at >= 0) {
            // The line found starts with the key, and its value lies inside it.
            const char* found = cfg.Line(at);
            size_t fs = std::strspn(found, " \t");
            Check(std::strncmp(found + fs, key.c_str(), key.size()) == 0);
            Check(cfg.ValuePos() > fs + key.size() - 1 && cfg.ValuePos() < std::strlen(found));
        }
        cfg.GetString(key.c_str(), out, sizeof out);
        cfg.GetInt(key.c_str(), out, sizeof out);
        if (i % 3 == 0) {
            cfg.Set(key.c_str(), "60");
            Check(std::strcmp(cfg.GetString(key.c_str(), out, sizeof out), "60") == 0);
        }
    }
    cfg.Set("DigiVolume", "100");
    cfg.Delete("MidiVolume");
    cfg.Save();
    // Read back, the lines are those saved, unless a changed line grew past
    // the piece size (or a NUL byte cut one).
    ConfigFile again;
    Check(again.Open("in.cfg", true));
    bool same = again.LineCount() == cfg.LineCount();
    for (int i = 0; same && i < cfg.LineCount(); ++i) same = std::strcmp(again.Line(i), cfg.Line(i)) == 0;
    if (same) Check(again.GetInt("DigiVolume", out, sizeof out) == 100);
    cfg.Close();
    again.Close();
    return 0;
}
