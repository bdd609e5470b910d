#include "fatal_fixture.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace vrhtest {

FatalReport CatchFatal(const std::function<void()>& f) {
    FatalReport r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        f();
        std::fflush(nullptr);
        _exit(99);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    // A sanitizer's own lines at the child's exit ("==pid==...", as the leak
    // checker writes when the forked child still knows of a thread it cannot
    // stop) follow the report; they are not the program's.
    for (size_t at = r.err.find("\n=="); at != std::string::npos; at = r.err.find("\n==", at + 1))
        if (at + 3 < r.err.size() && r.err[at + 3] >= '0' && r.err[at + 3] <= '9') {
            r.err.resize(at + 1);
            break;
        }
    // "\n%s\n\tat line %d, file %s\n"
    std::smatch m;
    static const std::regex report("\n([^]*)\n\tat line ([0-9]+), file ([^\n]*)\n$");
    if (std::regex_search(r.err, m, report)) {
        r.message = m[1];
        r.line = std::atoi(m[2].str().c_str());
        r.file = m[3];
    }
    return r;
}

std::string SourceLines(const std::string& file, int first, int count) {
    std::ifstream in(std::string(VRH_SOURCE_DIR) + "/" + file);
    std::string line, out;
    for (int n = 1; std::getline(in, line); ++n)
        if (n >= first && n < first + count) out += line + "\n";
    return out;
}

bool RaisedAtItsLine(const FatalReport& r, const std::string& formatStart) {
    return r.line > 0 && SourceLines(r.file, r.line, 3).find(formatStart) != std::string::npos;
}

}  // namespace vrhtest
