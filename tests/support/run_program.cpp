/*
 * Starts programs as child processes with both outputs on pipes, reads all the pipes in one poll
 * loop and turns each wait status into a result; a single run is a batch of one. The rest is a
 * clock for games that wait on a peer: the real monotonic clock plus an offset that skipped waits
 * add to. The offset and the flags are global to the process, and the platform uses them once
 * UseLinkGameClock has installed the clock and the sleeper.
 */
#include "run_program.hpp"

#include "os_linux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>

// Byte 1 followed by "unset" (u is no hex digit, so the escape ends before it). Start compares it
// by content, not by address.
const char* const kUnset = "\x01unset";

std::string VrhProgramPath() { return std::string(VRH_TEST_BINARY_DIR) + "/vrh"; }

namespace {

struct Running {
    pid_t pid = -1;
    int fd[2] = {-1, -1};  // standard output, standard error
};

// Forks a child for run and keeps the read ends of its two pipes. When a pipe or the fork fails,
// pid and fd stay -1, and the caller's result keeps its defaults: exit code -1, signal 0, no
// output.
Running Start(const ProgramRun& run) {
    Running r;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return r;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        for (const auto& [k, v] : run.env) {
            if (v == kUnset)
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        // _exit leaves without flushing the stdio buffers or running the exit handlers copied from
        // the parent. Status 127 reports a failed chdir here and a failed exec below.
        if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(run.path.c_str(), argv.data());
        _exit(127);
    }
    // The write ends must be closed before the next fork: a copy held here or by a later child
    // would keep read from reporting the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return r;
    }
    r.pid = pid;
    r.fd[0] = outPipe[0];
    r.fd[1] = errPipe[0];
    return r;
}

}  // namespace

std::vector<ProgramResult> RunProgramsTogether(const std::vector<ProgramRun>& runs, int timeoutSeconds) {
    std::vector<ProgramResult> results(runs.size());
    std::vector<Running> running;
    for (const ProgramRun& run : runs) running.push_back(Start(run));

    // Every output of every program is read as it comes, until all close.
    std::vector<pollfd> fds;
    // sinks[i] takes what fds[i] delivers, so the two grow together. results already has its full
    // size, which keeps these pointers valid.
    std::vector<std::string*> sinks;
    for (size_t i = 0; i < running.size(); ++i)
        for (int k = 0; k < 2; ++k)
            if (running[i].fd[k] >= 0) {
                fds.push_back({running[i].fd[k], POLLIN, 0});
                sinks.push_back(k == 0 ? &results[i].out : &results[i].err);
            }
    size_t open = fds.size();
    const time_t deadline = time(nullptr) + timeoutSeconds;
    char buf[4096];
    while (open > 0) {
        const int n = poll(fds.data(), nfds_t(fds.size()), 1000);
        // poll returns after a second at the latest, so the deadline is checked even when the
        // programs print nothing. What was read until then is kept, and the killed children are
        // still waited for below.
        if (time(nullptr) > deadline) {
            for (const Running& r : running)
                if (r.pid > 0) kill(r.pid, SIGKILL);
            break;
        }
        if (n <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            // A finished pipe stays in the list as -1, which poll ignores, so the indexes still
            // match sinks. POLLHUP can come without POLLIN, and only a read then shows the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t k = read(fds[i].fd, buf, sizeof buf);
            if (k <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buf, size_t(k));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    for (size_t i = 0; i < running.size(); ++i) {
        if (running[i].pid <= 0) continue;
        int status = 0;
        waitpid(running[i].pid, &status, 0);
        if (WIFEXITED(status)) results[i].exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) results[i].signal = WTERMSIG(status);
    }
    return results;
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& cwd,
                         int timeoutSeconds) {
    return RunProgramsTogether({ProgramRun{path, args, env, cwd}}, timeoutSeconds)[0];
}

ProgramRun LoopbackGame(const std::string& testFilter, const char* reportVariable, const std::string& reportPath,
                        uint16_t own, uint16_t peer) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return ProgramRun{self,
                      {self, "--gtest_filter=" + testFilter},
                      {{reportVariable, reportPath},
                       {"VRH_NET_PORT", std::to_string(own)},
                       {"VRH_NET_PEER_HOST", "127.0.0.1"},
                       {"VRH_NET_PEER_PORT", std::to_string(peer)},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"}},
                      ""};
}

namespace {
int64_t gSkippedNanos = 0;
bool gRealSleeps = false;

bool (*gPeerGone)() = nullptr;
bool gGone = false;

// The answer yes is kept in gGone, so the test's function is not asked again after it; with no
// function set the peer counts as present.
bool PeerGone() { return gGone || (gPeerGone && (gGone = gPeerGone())); }

int64_t LinkGameNanos() {
    // A wait on a peer that has gone looks at the clock in a loop: each look
    // ten milliseconds on.
    if (PeerGone()) gSkippedNanos += 10000000;
    return LinkGameRealNanos() + gSkippedNanos;
}
void LinkGameSleep(uint32_t ms) {
    // A pacing wait of 16 ms returns at once and puts the clock 16000000 ns ahead; a wait of 1 ms
    // really sleeps while the peer is there. With real sleeps on, both sleep.
    if ((ms <= 1 && !PeerGone()) || gRealSleeps) {
        timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000};
        nanosleep(&ts, nullptr);
    } else {
        gSkippedNanos += int64_t(ms) * 1000000;
    }
}
}  // namespace

int64_t LinkGameRealNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void LinkGameRealSleeps(bool on) { gRealSleeps = on; }

double LinkGameSeconds() { return double(LinkGameNanos()) / 1e9; }

void LinkGameWhenThePeerIsGone(bool (*gone)()) { gPeerGone = gone; }

void UseLinkGameClock() {
    // It goes on from the clock it replaces (a fixture's starts anywhere):
    // a jump back would hold every wait the game has begun, and the link's
    // tries with them, until the real clock caught up.
    uint32 was[2] = {};
    const int64_t before = OsClockGetTime(0, was) == 0 ? int64_t(was[0]) * 1000000000 + was[1] : LinkGameRealNanos();
    // With the replaced clock at 100 s and the real one at 40 s the offset is 60 s, so the new
    // clock starts at 100 s. The offset is negative when the old clock was behind.
    gSkippedNanos = before - LinkGameRealNanos();
    OsSetClockSource(&LinkGameNanos);
    OsSetSleeper(&LinkGameSleep);
}
