// The whole program on the sample data with the dummy drivers, in a process
// of its own: it starts, runs to its first room, takes a quit from the
// keyboard (Esc in the main menu) and ends with the closing quote and code 0;
// its screenshot shows the room. Also the real program binary: "?" and
// "-HELP" end at once, and a start reaches its first room.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VRH.HPP"
#include "battle_fixture.hpp"
#include "file_fixture.hpp"
#include "os_linux.hpp"
#include "run_program.hpp"

namespace fs = std::filesystem;

namespace {

constexpr size_t kShotBytes = 15 + 320 * 400 * 3;

const std::set<std::string> kQuotes = {
    "\nA wall is only as strong as the hands that keep it.\n- Sayings of the Varnhold masons\n",
    "\nMana spent in haste is mana lent to the enemy.\n- Teyra of the Seventh Portal\n",
    "\nThe fog hides the road, not the walker.\n- Old road song\n",
    "\nEvery acolyte dreams of the tower; few remember the mud.\n- From the Hall of Legends\n",
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ShotWritten(const fs::path& shot) {
    std::error_code ec;
    return fs::exists(shot, ec) && fs::file_size(shot, ec) == kShotBytes;
}

bool WaitForShot(const fs::path& shot, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (ShotWritten(shot)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// What the screenshot of the main menu's first page shows: each of the six
// buttons of the column with its green label on a light face, the orange
// page headings on their dark plaques left and right, and the arrow cursor
// with its tip at the centre.
void ExpectMainMenuShot(const std::string& ppm) {
    ASSERT_EQ(ppm.size(), kShotBytes);
    ASSERT_EQ(ppm.substr(0, 15), "P6\n320 400\n255\n");
    auto rgb = [&](int x, int y, int k) { return uint8(ppm[15 + (size_t(y) * 320 + x) * 3 + k]); };
    auto count = [&](int x1, int y1, int x2, int y2, auto is) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += is(rgb(x, y, 0), rgb(x, y, 1), rgb(x, y, 2));
        return n;
    };
    auto green = [](int r, int g, int b) { return g > 80 && g > r + 30 && g > b + 30; };
    auto light = [](int r, int g, int b) { return r > 180 && g > 180 && b > 180; };
    auto orange = [](int r, int g, int b) { return r > 170 && g > 90 && g < 150 && b < 70; };
    for (int y : {162, 184, 206, 228, 250, 284}) {
        SCOPED_TRACE(y);
        EXPECT_GT(count(110, y, 209, y + 19, green), 60) << "the button's label";
        EXPECT_GT(count(110, y, 209, y + 19, light), 600) << "the button's face";
    }
    EXPECT_GT(count(23, 200, 89, 240, orange), 100) << "the left heading";
    EXPECT_GT(count(230, 200, 296, 240, orange), 100) << "the right heading";
    auto lightAt = [&](int x, int y) { return light(rgb(x, y, 0), rgb(x, y, 1), rgb(x, y, 2)); };
    EXPECT_TRUE(lightAt(159, 199) && lightAt(159, 210)) << "the arrow, its tip at the centre";
}

std::atomic<int64_t> gChildNanos{1000000000};
std::atomic<bool> gPlayerAnswered{false};
const char* gChildShot = nullptr;

// The child: the program's Main with the fixed pause skipped. A helper
// thread plays the player: once the screenshot is written it presses Esc.
TEST(MainChild, RunsTheProgram) {
    const char* args = std::getenv("VRH_MAIN_CHILD_ARGS");
    const char* shot = std::getenv("VRH_SCREENSHOT");
    if (!args || !shot) GTEST_SKIP() << "run by MainEndToEnd";
    std::vector<std::string> words = {"vrh"};
    std::istringstream in(args);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    MainSetStartPauseForTest(0);
    {
        // The program's time is the child's own: it moves only when the
        // program sleeps, by as long as it sleeps, so the movies play at
        // once and the screenshot is taken at its time on any machine.
        // The player answers the screenshot in real time, and a program
        // whose screen stands still runs through hundreds of passes of its
        // own time in the 20 ms the player takes to look: that time stands
        // still from the screenshot until the player has answered (the main
        // menu's idle count would run out and start the show-off first).
        gChildShot = shot;
        OsSetClockSource([] { return gChildNanos.load(); });
        OsSetSleeper([](uint32 ms) {
            while (!gPlayerAnswered.load() && ShotWritten(gChildShot))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gChildNanos += int64_t(ms) * 1000000;
        });
    }
    std::thread player([path = fs::path(shot)] {
        if (WaitForShot(path, vrhtest::kPatienceSeconds / 2)) {
            vrhtest::PushKey(SDL_SCANCODE_ESCAPE, true);
            vrhtest::PushKey(SDL_SCANCODE_ESCAPE, false);
        } else {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        gPlayerAnswered = true;
    });
    const int code = Main(int(words.size()), argv.data());
    player.join();
    std::fflush(stdout);
    std::exit(code);
}

ProgramResult RunChild(const std::string& args, const fs::path& shot, const char* shotMs) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    return RunProgram(self, {self, "--gtest_filter=MainChild.*"},
                      {{"VRH_MAIN_CHILD_ARGS", args},
                       {"VRH_SCREENSHOT", shot.string()},
                       {"VRH_SCREENSHOT_MS", shotMs},
                       {"VRH_SCREENSHOT_FRAME", kUnset},
                       {"VRH_DATA_DIR", VRH_TEST_DATA_DIR},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"}});
}

// Whether standard output ends with a closing quote and its attribution.
bool EndsWithQuote(const std::string& out) {
    for (const std::string& q : kQuotes)
        if (out.size() >= q.size() && out.compare(out.size() - q.size(), q.size(), q) == 0) return true;
    return false;
}

TEST(MainEndToEnd, FromTheMainMenuToTheClosingQuote) {
    vrhtest::ScratchDir dir;
    const fs::path shot = dir.path() / "menu.ppm";
    ProgramResult r = RunChild("-NOINTRO", shot, "1000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(EndsWithQuote(r.out)) << r.out;
    EXPECT_NE(r.err.find("screenshot written to"), std::string::npos) << r.err;
    ExpectMainMenuShot(ReadFile(shot));
}

TEST(MainEndToEnd, TheIntroductionGoesOnToTheMainMenu) {
    vrhtest::ScratchDir dir;
    const fs::path shot = dir.path() / "intro.ppm";
    // The introduction's three cinematics take some 15 seconds of the
    // child's own clock; the shot comes after, in the main menu.
    ProgramResult r = RunChild("", shot, "25000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(EndsWithQuote(r.out)) << r.out;
    const std::string ppm = ReadFile(shot);
    ExpectMainMenuShot(ppm);

    // The main menu looks the same however it was reached.
    const fs::path direct = dir.path() / "direct.ppm";
    ProgramResult d = RunChild("-NOINTRO", direct, "1000");
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_EQ(ReadFile(direct), ppm);
}

// ---------------------------------------------------------------------------
// The program binary itself.

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;
#endif

// The program binary run with the words, its wait status; a sleep of any
// length (the start-up pause is one) kills it with SIGSYS. Whether a run
// waits is then its own account, not a time measured on a busy machine.
int RunWithoutSleeps(const std::vector<std::string>& words) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VRH_DATA_DIR", VRH_TEST_DATA_DIR, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_nanosleep, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clock_nanosleep, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        };
        sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        const std::string path = VrhProgramPath();
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ProgramBinary, HelpEndsAtOnceWithCodeZero) {
    if (!kAuditArch) GTEST_SKIP() << "no system call filter for this processor";
    for (const char* arg : {"?", "-HELP"}) {
        SCOPED_TRACE(arg);
        ProgramResult r = RunProgram(VrhProgramPath(), {"vrh", arg},
                                     {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                                      {"VRH_DATA_DIR", VRH_TEST_DATA_DIR}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "") << "no quote: nothing was started";
        const int status = RunWithoutSleeps({"vrh", arg});
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended before the start-up pause: " << status;
    }
    // A start does sleep: its pause comes first.
    const int started = RunWithoutSleeps({"vrh", "-NOINTRO"});
    EXPECT_TRUE(WIFSIGNALED(started) && WTERMSIG(started) == SIGSYS) << started;
}

// The real program with its pause reaches the main menu; closing the window
// (SDL's quit, which a termination signal raises) ends it with code 0 at once.
TEST(ProgramBinary, StartsToItsFirstRoom) {
    vrhtest::ScratchDir dir;
    const fs::path shot = dir.path() / "binary.ppm";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 2);
        close(out[0]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VRH_DATA_DIR", VRH_TEST_DATA_DIR, 1);
        setenv("VRH_SCREENSHOT", shot.c_str(), 1);
        // Late enough for the menu's fade in on a busy machine.
        setenv("VRH_SCREENSHOT_MS", "2500", 1);
        unsetenv("VRH_SCREENSHOT_FRAME");
        const std::string path = VrhProgramPath();
        execl(path.c_str(), "vrh", "-NOINTRO", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    const bool written = WaitForShot(shot, vrhtest::kPatienceSeconds);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    ASSERT_TRUE(written);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ExpectMainMenuShot(ReadFile(shot));
}

}  // namespace
