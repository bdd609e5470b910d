// What the fuzz targets share: checks that stop the run, scratch
// directories and files, the sample data set of the build, and the engine
// started on it as the program starts it (without the window showing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TYPES.HPP"

namespace vrhfuzz {

// Stops the run with what went wrong (a finding).
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// A fatal error of the program, thrown in place of its report once
// ThrowOnFatal was called: for readers that rightly end the program on data
// they cannot use (the target checks the message, then mends what the
// unfinished work left).
struct FatalError {
    std::string message;
    std::string file;
    int line;
};
void ThrowOnFatal();

// The sample data set that the build made.
std::string DataDir();
// A fresh scratch directory, made the current directory; removed at exit.
std::string EnterScratch(const char* tag);
// A fresh scratch directory on the machine's memory file system where it
// has one (else where EnterScratch makes them), not entered; removed at
// exit. For files written with a sync to the disk, such as saved games.
std::string MemoryScratch(const char* tag);
// A copy of the sample data set in a fresh scratch directory, made the
// current directory; removed at exit.
std::string EnterDataCopy(const char* tag);

void PutFile(const std::string& path, const void* bytes, size_t n);  // makes its directories
// The bytes of a loose resource file of the type holding data: its resource
// header, then the data.
std::vector<uint8> LooseResourceFile(uint8 type, const std::vector<uint8>& data);
std::vector<uint8> GetFile(const std::string& path);
// Every file below dir (relative names), in name order.
std::vector<std::string> ListFiles(const std::string& dir);

// The engine on the current directory's data, as the program's main starts
// it: the resource manager, the event and context managers, the graphics
// manager (on SDL's dummy video driver), the font manager with font 9050, the
// room palette and the mouse with its arrow cursor. Made once.
void StartEngine();

// A little-endian reader of fuzz input that gives 0 past the end.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8 u8() { return pos_ < n_ ? p_[pos_++] : 0; }
    uint16 u16() { return uint16(u8() | (u8() << 8)); }
    uint32 u32() { return uint32(u16()) | (uint32(u16()) << 16); }
    size_t left() const { return n_ - pos_; }
    // The next n bytes (fewer at the end).
    std::vector<uint8> bytes(size_t n);
    std::vector<uint8> rest() { return bytes(left()); }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// A set of files as one input: u8 name length, the name, u32 length, the
// bytes; again until the input ends. Names are cut to safe relative paths.
struct FileSet {
    struct File {
        std::string name;
        std::vector<uint8> bytes;
    };
    std::vector<File> files;
    static FileSet Read(Input& in);
    std::vector<uint8> Write() const;
};

}  // namespace vrhfuzz
