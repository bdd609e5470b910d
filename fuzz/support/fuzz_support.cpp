/*
 * Gives the fuzz targets their working ground: scratch directories, a copy of the sample data, an
 * engine with a stopped clock, and readers that turn raw input into files. A data copy is a
 * scratch directory made current and then filled, and the engine is started after that because it
 * loads from the current directory. Scratch paths collect in one list that is emptied from disk at
 * exit. File sets are parsed into cleaned relative names, and can be written back in the same
 * layout to make seeds.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "RESMGR.HPP"
#include "input_linux.hpp"
#include "os_linux.hpp"

namespace fs = std::filesystem;

namespace vrhfuzz {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void ThrowOnFatal() {
    // The hook throws instead of returning, so control leaves the failing program code and unwinds
    // to the target's own handler.
    OsSetFatalHookForTest([](const char* message, const char* file, int line) {
        throw FatalError{message, file, line};
    });
}

// The environment variable wins over the path built in. Give it as an absolute path: EnterDataCopy
// reads it after the current directory has already moved to the scratch directory.
std::string DataDir() {
    if (const char* d = std::getenv("VRH_FUZZ_DATA_DIR")) return d;
    return VRH_FUZZ_DATA_DIR;
}

namespace {

std::vector<std::string>& Scratches() {
    static std::vector<std::string> dirs;
    return dirs;
}

void RemoveScratches() {
    std::error_code ec;
    for (const std::string& d : Scratches()) fs::remove_all(d, ec);
}

}  // namespace

namespace {

// A fresh directory below base, or "" when none could be made there.
std::string MakeScratch(const fs::path& base, const char* tag) {
    std::string templ = (base / (std::string("vrh-fuzz-") + tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so templ holds the real directory name afterwards.
    if (!mkdtemp(templ.data())) return "";
    // Registered once, with the first directory. The call to Scratches() in the condition
    // constructs the list before the handler is registered, so at exit the handler runs before the
    // list is destroyed.
    if (Scratches().empty()) std::atexit(RemoveScratches);
    Scratches().push_back(templ);
    return templ;
}

}  // namespace

std::string EnterScratch(const char* tag) {
    const std::string dir = MakeScratch(fs::temp_directory_path(), tag);
    if (dir.empty()) Fail("no scratch directory");
    fs::current_path(dir);
    return dir;
}

std::string MemoryScratch(const char* tag) {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec))
        if (std::string dir = MakeScratch("/dev/shm", tag); !dir.empty()) return dir;
    const std::string dir = MakeScratch(fs::temp_directory_path(), tag);
    if (dir.empty()) Fail("no scratch directory");
    return dir;
}

std::string EnterDataCopy(const char* tag) {
    const std::string dir = EnterScratch(tag);
    std::error_code ec;
    fs::copy(DataDir(), dir, fs::copy_options::recursive, ec);
    if (ec || !fs::exists(fs::path(dir) / "RES_CFG.HPP")) Fail("the sample data set is missing: build it first");
    return dir;
}

void PutFile(const std::string& path, const void* bytes, size_t n) {
    const fs::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    // With n of 0 the bytes pointer may be null; the file is still created, or cut to nothing.
    if (n) f.write(static_cast<const char*>(bytes), std::streamsize(n));
}

std::vector<uint8> LooseResourceFile(uint8 type, const std::vector<uint8>& data) {
    ResHeader h;
    // Both sizes are the same because the data follow the header unpacked.
    h.dataSize = h.storedSize = uint32(data.size());
    h.type = type;
    h.mark = RES_GENERATION;
    std::vector<uint8> file(RES_FILE_HEADER_BYTES);
    WriteResHeader(file.data(), h);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

std::vector<uint8> GetFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> ListFiles(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
    // Directory iteration has no fixed order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

void StartEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Time stands still: an input's outcome does not depend on how long
    // the ones before it took.
    OsSetClockSource([]() -> int64_t { return int64_t(4321) * 1000000000; });
    ResourceMgr::SetRetryDelayForTest(0);
    // In the program's order.
    new (NewSystem) EventMgr(64, 64);
    ContextMgr* contexts = new (NewSystem) ContextMgr();
    contexts->SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_UP | EV_KEY_DOWN);
    new (NewSystem) ResourceMgr;
    new (NewSystem) GraphicsMgr(0x13);
    FontMgr* fonts = new (NewSystem) FontMgr;
    fonts->SetFont(FONT_MAIN);
    ASetFontColor(1, 5);
    ASetFontColor(0, 254);
    TPalette* palette = new TPalette;
    palette->Load(9100);
    palette->Apply();
    delete palette;
    MouseInt* mouse = new (NewSystem) MouseInt;
    while (MouseInt::QueuedReports()) MouseInt::Poll();
    mouse->SetResolution(0, 0, 319, 399);
    mouse->SetCursor(RES_ANIM, 9000, 1, 256);
    mouse->ForceShowCount(0);
    AInstallInputHooks();
    InputReset();
}

std::vector<uint8> Input::bytes(size_t n) {
    // Clamping to what is left keeps pos_ from passing the end, so left() cannot wrap round.
    n = std::min(n, left());
    std::vector<uint8> out(p_ + pos_, p_ + pos_ + n);
    pos_ += n;
    return out;
}

FileSet FileSet::Read(Input& in) {
    FileSet set;
    // At most 24 files are taken, and a name has at most 40 bytes. A length byte of 200 reads 40
    // bytes as the name, and the length field starts right after them.
    while (in.left() > 0 && set.files.size() < 24) {
        const size_t nameLen = std::min<size_t>(in.u8(), 40);
        std::vector<uint8> raw = in.bytes(nameLen);
        std::string name;
        for (uint8 c : raw) {
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '.' || c == '_' || c == '/';
            name += keep ? char(c) : '_';
        }
        // A relative name below the directory: no empty parts, none of "." or "..".
        std::string safe, part;
        // Ends one path part and drops it if it is empty, "." or "..", so "/a/../b//c" becomes
        // "a/b/c" and cannot climb out of the directory.
        auto flush = [&] {
            if (!part.empty() && part != "." && part != "..") safe += (safe.empty() ? "" : "/") + part;
            part.clear();
        };
        for (char c : name) {
            if (c == '/')
                flush();
            else
                part += c;
        }
        flush();
        const uint32 len = in.u32();
        // Read even when the name came out empty, so that the next record starts at the right
        // place.
        std::vector<uint8> bytes = in.bytes(len);
        if (!safe.empty()) set.files.push_back({safe, std::move(bytes)});
    }
    return set;
}

std::vector<uint8> FileSet::Write() const {
    std::vector<uint8> out;
    for (const File& f : files) {
        out.push_back(uint8(f.name.size()));
        out.insert(out.end(), f.name.begin(), f.name.end());
        const uint32 n = uint32(f.bytes.size());
        // Low byte first, as Input::u32 reads it: a length of 258 is written as 2, 1, 0, 0.
        for (int i = 0; i < 4; ++i) out.push_back(uint8(n >> (8 * i)));
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

}  // namespace vrhfuzz
