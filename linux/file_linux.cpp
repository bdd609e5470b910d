#include "file_linux.hpp"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "os_linux.hpp"

namespace fs = std::filesystem;

namespace {

// Markers of a game-data directory, matched exactly as written.
constexpr const char* kDataMarkers[] = {"MAIN.MAP", "RES_CFG.HPP"};

std::optional<std::string> gProgramDirOverride;

std::mutex gSaveDirMutex;
std::optional<std::string> gSaveDir;

// Normalised name + "\n" + mode -> resolved path.
std::unordered_map<std::string, std::string> gNameCache;
uint32_t gNoCaseScans = 0;
uint32_t gFileSystemCalls = 0;
OsFileOpenHook gOpenHook = nullptr;

std::vector<std::string> gFindList;
size_t gFindPos = 0;

// Any entry of that name (a file, a directory, a link, ...).
bool EntryExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::optional<std::string> ProgramDir() {
    if (gProgramDirOverride) return gProgramDirOverride;
    char* base = SDL_GetBasePath();
    if (!base) return std::nullopt;
    std::string dir(base);
    SDL_free(base);
    return dir;
}

// The first entry of dir whose name equals name without regard to ASCII case.
std::optional<fs::path> FindNoCaseIn(const fs::path& dir, const std::string& name) {
    ++gNoCaseScans;
    ++gFileSystemCalls;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    for (fs::directory_iterator endIt; it != endIt; it.increment(ec)) {
        if (ec) break;
        std::string entry = it->path().filename().string();
        if (SDL_strcasecmp(entry.c_str(), name.c_str()) == 0) return it->path();
    }
    return std::nullopt;
}

bool ModeWrites(const char* mode) { return mode[0] == 'w' || mode[0] == 'a'; }

bool EndsWithSavNoCase(const std::string& s) {
    if (s.size() < 5) return false;
    return SDL_strcasecmp(s.c_str() + s.size() - 4, ".sav") == 0;
}

// The text after the last '/', or the whole text when there is none.
std::string LastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void OsFindDataDir() {
    std::vector<fs::path> candidates;
    if (auto env = OsEnvString("VRH_DATA_DIR")) candidates.emplace_back(*env);
    if (auto prog = ProgramDir()) {
        if (!prog->empty()) {
            candidates.push_back(fs::path(*prog) / "data");
            candidates.emplace_back(*prog);
        }
    }
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec) candidates.push_back(cwd);

    const bool verbose = OsEnvBool("VRH_VERBOSE");
    for (const fs::path& dir : candidates) {
        if (dir.empty()) continue;
        bool marked = true;
        for (const char* marker : kDataMarkers) marked = marked && EntryExists(dir / marker);
        if (!marked) continue;
        fs::current_path(dir, ec);
        if (ec) continue;
        if (verbose) OsLog("data directory: %s", dir.string().c_str());
        return;
    }
    if (verbose) OsLog("data directory not found; using the current directory");
}

std::string OsComputeSaveDir() {
    fs::path dir;
    if (auto appdata = OsEnvString("APPDATA")) {
        dir = fs::path(*appdata) / "Varnhold";
    } else if (auto local = OsEnvString("LOCALAPPDATA")) {
        dir = fs::path(*local) / "Varnhold";
    } else {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        dir = ec ? fs::path("saves") : cwd / "saves";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);  // a later open simply fails
    return dir.string();
}

std::string OsSaveDir() {
    std::lock_guard<std::mutex> lock(gSaveDirMutex);
    if (!gSaveDir) gSaveDir = OsComputeSaveDir();
    return *gSaveDir;
}

void OsForgetSaveDir() {
    std::lock_guard<std::mutex> lock(gSaveDirMutex);
    gSaveDir.reset();
}

FILE* OsOpenFileUtf8(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    // The host takes UTF-8 paths as they are.
    FILE* f = std::fopen(path, mode);
    if (!f) return nullptr;
    // A directory opens for reading here but not on a DOS or Windows host; the
    // callers expect a file.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

std::string OsNormalizeDosPath(size_t length, const char* text) {
    if (!text) return std::string();
    std::string s(text, length);
    if (s.size() > 1 && s[1] == ':') s.erase(0, 2);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::optional<std::string> OsResolveNoCase(const char* name) {
    if (!name) return std::nullopt;
    std::string norm = OsNormalizeDosPath(std::strlen(name), name);
    if (norm.empty()) return std::nullopt;
    // An absolute name that exists on the host is used as it stands; one that
    // does not ("C:\DATA\X" with no /DATA) means the file of that last name.
    if (norm[0] == '/') {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(norm, ec))) return norm;
        norm = LastComponent(norm);
        if (norm.empty()) return std::nullopt;
    }

    fs::path cur(".");
    size_t start = 0;
    while (start < norm.size()) {
        size_t end = norm.find('/', start);
        if (end == std::string::npos) end = norm.size();
        std::string comp = norm.substr(start, end - start);
        start = end + 1;
        if (comp.empty()) continue;

        fs::path exact = cur / comp;
        if (EntryExists(exact)) {
            cur = exact;
            continue;
        }
        auto match = FindNoCaseIn(cur, comp);
        if (!match) return std::nullopt;
        cur = *match;
    }
    return cur.string();
}

FILE* OsFileOpen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    ++gFileSystemCalls;
    if (gOpenHook) gOpenHook(name, mode);
    const bool writes = ModeWrites(mode);

    std::string copy(name);
    while (copy.size() > 1 && copy[0] == '.' && (copy[1] == '/' || copy[1] == '\\'))
        copy.erase(0, 2);

    const std::string norm = OsNormalizeDosPath(std::strlen(name), name);

    // Saved games: a bare name ending in ".sav" lives in the save directory.
    if (!copy.empty() && copy.find_first_of("/\\") == std::string::npos &&
        EndsWithSavNoCase(copy)) {
        const std::string saveDir = OsSaveDir();
        std::string path = saveDir + "/" + copy;
        FILE* f = OsOpenFileUtf8(path.c_str(), mode);
        if (writes || f) return f;
        // DOS names carry no letter case: "3.SAV" reads the slot saved as "3.sav".
        if (auto match = FindNoCaseIn(saveDir, copy)) {
            f = OsOpenFileUtf8(match->c_str(), mode);
            if (f) return f;
        }
    }

    // The name as given.
    if (FILE* f = OsOpenFileUtf8(name, mode)) return f;
    // Files are only ever created under the name given (or in the save directory).
    if (writes) return nullptr;

    std::string key = norm + "\n" + mode;
    auto hit = gNameCache.find(key);
    if (hit != gNameCache.end()) {
        FILE* f = OsOpenFileUtf8(hit->second.c_str(), mode);
        if (f) return f;
        gNameCache.erase(hit);
    }

    if (auto path = OsResolveNoCase(name)) {
        FILE* f = OsOpenFileUtf8(path->c_str(), mode);
        if (f) {
            gNameCache.emplace(std::move(key), *path);
            return f;
        }
    }

    // Last resort: the last component alone, from the current directory.
    if (norm.find('/') != std::string::npos) {
        std::string last = LastComponent(norm);
        if (!last.empty()) {
            if (auto path = OsResolveNoCase(last.c_str())) return OsOpenFileUtf8(path->c_str(), mode);
        }
    }
    return nullptr;
}

void OsFindReset() {
    gFindList.clear();
    gFindPos = 0;
}

void OsFindFirst(const char* dir, const char* ext) {
    OsFindReset();
    ++gFileSystemCalls;
    std::string where;
    if (!dir || !*dir || std::strcmp(dir, ".") == 0) {
        where = OsSaveDir();
    } else {
        where = dir;
    }
    std::string want = (ext && *ext) ? ext : "sav";

    std::error_code ec;
    fs::directory_iterator it(where, ec);
    if (ec) return;
    for (fs::directory_iterator endIt; it != endIt; it.increment(ec)) {
        if (ec) break;
        std::error_code sec;
        if (!it->is_regular_file(sec)) continue;  // follows links
        std::string fname = it->path().filename().string();
        size_t dot = fname.rfind('.');
        if (dot == std::string::npos) continue;
        std::string have = fname.substr(dot + 1);
        if (have.size() != want.size()) continue;
        bool same = true;
        for (size_t i = 0; i < have.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(have[i])) ==
                   std::tolower(static_cast<unsigned char>(want[i]));
        if (same) gFindList.push_back(std::move(fname));
    }
    // Byte order; std::string compares chars as unsigned.
    std::sort(gFindList.begin(), gFindList.end());
}

int OsFindNext(char* buf, int size) {
    if (!buf || size <= 0 || gFindPos >= gFindList.size()) return 0;
    std::snprintf(buf, size_t(size), "%s", gFindList[gFindPos].c_str());
    ++gFindPos;
    return 1;
}

void OsSetProgramDirForTest(const char* dir) {
    if (dir)
        gProgramDirOverride = std::string(dir);
    else
        gProgramDirOverride.reset();
}

size_t OsNameCacheSize() { return gNameCache.size(); }
void OsClearNameCache() { gNameCache.clear(); }
uint32_t OsNoCaseScanCount() { return gNoCaseScans; }
uint32_t OsFileSystemCallCount() { return gFileSystemCalls; }
void OsSetFileOpenHookForTest(OsFileOpenHook hook) { gOpenHook = hook; }

// ---------------------------------------------------------------------------
// Replacing a file whole

namespace {

struct Replacement {
    FILE* real = nullptr;  // the temporary file on disk
    std::string temp;      // its path
    std::string target;    // the path it replaces
    long limit = -1;       // bytes it may still take, -1 without a limit
    bool failed = false;   // a write was refused
};

// Keyed by the stream handed out (the temporary file itself, or the limited
// stream of the test seam over it).
std::unordered_map<FILE*, std::unique_ptr<Replacement>> gReplacements;
long gReplaceWriteLimit = -1;

// The host path that OsFileOpen writes for name, or none when it would refuse.
std::optional<std::string> WritePath(const char* name) {
    std::string copy(name);
    while (copy.size() > 1 && copy[0] == '.' && (copy[1] == '/' || copy[1] == '\\'))
        copy.erase(0, 2);
    if (!copy.empty() && copy.find_first_of("/\\") == std::string::npos &&
        EndsWithSavNoCase(copy))
        return OsSaveDir() + "/" + copy;
    if (name[0] == '\0') return std::nullopt;
    return std::string(name);
}

// The limited stream of the test seam: writes go to the real file until the
// budget is spent, then fail as on a full disk.
ssize_t LimitedWrite(void* cookie, const char* buf, size_t size) {
    Replacement* r = static_cast<Replacement*>(cookie);
    size_t n = size;
    if (n > size_t(r->limit)) n = size_t(r->limit);
    size_t put = n ? std::fwrite(buf, 1, n, r->real) : 0;
    r->limit -= long(put);
    if (put < size) {
        r->failed = true;
        errno = ENOSPC;
        return put ? ssize_t(put) : -1;
    }
    return ssize_t(put);
}
ssize_t LimitedRead(void* cookie, char* buf, size_t size) {
    return ssize_t(std::fread(buf, 1, size, static_cast<Replacement*>(cookie)->real));
}
int LimitedSeek(void* cookie, off64_t* offset, int whence) {
    FILE* f = static_cast<Replacement*>(cookie)->real;
    if (fseeko(f, *offset, whence) != 0) return -1;
    *offset = ftello(f);
    return 0;
}
int LimitedClose(void*) { return 0; }

}  // namespace

FILE* OsFileBeginReplace(const char* name, const char* mode) {
    if (!name || !mode || !ModeWrites(mode)) return nullptr;
    ++gFileSystemCalls;
    auto target = WritePath(name);
    if (!target) return nullptr;
    auto r = std::make_unique<Replacement>();
    r->target = *target;
    r->temp = *target + ".tmp";
    r->limit = gReplaceWriteLimit;
    r->real = OsOpenFileUtf8(r->temp.c_str(), mode);
    if (!r->real) return nullptr;
    FILE* stream = r->real;
    if (r->limit >= 0) {
        stream = fopencookie(r.get(), mode,
                             cookie_io_functions_t{LimitedRead, LimitedWrite, LimitedSeek, LimitedClose});
        if (!stream) {
            std::fclose(r->real);
            std::remove(r->temp.c_str());
            return nullptr;
        }
    }
    gReplacements.emplace(stream, std::move(r));
    return stream;
}

bool OsFileEndReplace(FILE* file, bool keep) {
    auto it = gReplacements.find(file);
    if (it == gReplacements.end()) {
        if (file) std::fclose(file);
        return false;
    }
    std::unique_ptr<Replacement> r = std::move(it->second);
    gReplacements.erase(it);
    bool ok = true;
    if (file != r->real) {
        // The limited stream hands its buffer to the real file on closing.
        ok = std::fclose(file) == 0 && !r->failed;
    }
    // Every byte goes to the disk before the name moves over.
    ok = std::fflush(r->real) == 0 && ok;
    ok = ok && !std::ferror(r->real) && fsync(fileno(r->real)) == 0;
    ok = std::fclose(r->real) == 0 && ok;
    if (keep && ok) {
        std::error_code ec;
        fs::rename(r->temp, r->target, ec);
        if (!ec) return true;
    }
    std::remove(r->temp.c_str());
    return false;
}

void OsSetReplaceWriteLimitForTest(long bytes) { gReplaceWriteLimit = bytes < 0 ? -1 : bytes; }
