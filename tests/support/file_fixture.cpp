/*
 * Gives a test its own directory and puts back the process state it changes. The working directory
 * and the environment belong to the whole process, so guards that live at once must end in the
 * reverse order of their making. Cleanup reports through an error_code that is ignored, because a
 * destructor must not throw.
 */
#include "file_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace vrhtest {

ScratchDir::ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "vrh-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    // Resolves symbolic links, so the path equals what current_path reports from inside the
    // directory.
    path_ = fs::canonical(templ);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // A test may have taken the directory's write permission away, without which its entries
    // cannot be removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path ScratchDir::Write(const std::string& relative, const std::string& content) const {
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p;
}

fs::path ScratchDir::MakeDir(const std::string& relative) const {
    fs::path p = path_ / relative;
    fs::create_directories(p);
    return p;
}

CwdGuard::CwdGuard(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }

CwdGuard::~CwdGuard() {
    std::error_code ec;
    fs::current_path(old_, ec);
}

EnvGuard::~EnvGuard() {
    // Newest first: after A was set twice, the last value written back is the one from before the
    // first Set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void EnvGuard::Set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

std::optional<std::string> ReadWholeFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vrhtest
