// Scratch directories for tests that touch files: each test works in its own
// temporary directory, never in the developer's own files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vrhtest {

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file (creating its parent directories) below the directory.
    std::filesystem::path Write(const std::string& relative, const std::string& content = "x") const;
    std::filesystem::path MakeDir(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// Makes a directory the current one and goes back to the previous on exit.
class CwdGuard {
public:
    explicit CwdGuard(const std::filesystem::path& dir);
    ~CwdGuard();
    CwdGuard(const CwdGuard&) = delete;
    CwdGuard& operator=(const CwdGuard&) = delete;

private:
    std::filesystem::path old_;
};

// Sets (or, with nullopt, unsets) environment variables and puts the old
// values back on exit.
class EnvGuard {
public:
    EnvGuard() = default;
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    void Set(const char* name, const std::optional<std::string>& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The whole content of a file, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& p);

}  // namespace vrhtest
