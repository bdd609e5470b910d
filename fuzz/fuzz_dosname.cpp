// Fuzzes the DOS-name resolver: normalising, the case-insensitive lookup, the
// file open (reading modes only) and the directory listing. Whatever the name,
// the resolver's answers are well formed and nothing opened is a directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_linux.hpp"

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path root, data, home;

    Scratch() {
        std::string templ = (fs::temp_directory_path() / "vrh-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        root = fs::canonical(templ);
        data = root / "data";
        for (const char* f : {"data/MAPS/FOREST.MAP", "data/RES_CFG.HPP", "data/Sub/Deep/Text.Tbl",
                              "data/main.map", "appdata/Varnhold/3.SAV", "outside.dat",
                              "data/saves/1.sav"}) {
            fs::path p = root / f;
            fs::create_directories(p.parent_path());
            std::ofstream(p) << f;
        }
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        home = fs::current_path();
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // True when p, taken from the current directory, lies inside the data directory.
    bool Inside(const std::string& p) const {
        std::error_code ec;
        fs::path canon = fs::weakly_canonical(data / p, ec);
        if (ec) return false;
        std::string c = canon.string(), d = data.string();
        return c == d || (c.compare(0, d.size(), d) == 0 && c[d.size()] == '/');
    }
};

Scratch& S() {
    static Scratch s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Scratch& s = S();
    // Inside the data directory for this input only: libFuzzer reads its
    // corpus relative to where it was started.
    fs::current_path(s.data);
    static unsigned calls = 0;
    if (++calls % 1024 == 0) OsClearNameCache();

    const char* text = reinterpret_cast<const char*>(bytes);
    std::string norm = OsNormalizeDosPath(size, text);
    if (norm.size() > size || norm.find('\\') != std::string::npos) std::abort();

    // The bytes up to the first NUL form the name; the first byte picks the mode.
    std::string name(text, strnlen(text, size));
    const char* mode = (size > 0 && (bytes[0] & 1)) ? "rt" : "rb";

    if (auto path = OsResolveNoCase(name.c_str())) {
        // A relative answer starts at "."; an absolute one is a host path that exists.
        if (path->empty()) std::abort();
        if ((*path)[0] != '/' && ((*path)[0] != '.' || !s.Inside(*path))) std::abort();
    }
    if (FILE* f = OsFileOpen(name.c_str(), mode)) {
        struct stat st;
        if (fstat(fileno(f), &st) != 0) std::abort();
        if (S_ISDIR(st.st_mode)) std::abort();
        std::fclose(f);
    }

    std::string ext = size > 1 ? std::string(1, text[size - 1]) : std::string();
    OsFindFirst(name.c_str(), ext.c_str());
    char buf[8];
    while (OsFindNext(buf, sizeof buf)) {
    }
    OsFindReset();
    fs::current_path(s.home);
    return 0;
}
