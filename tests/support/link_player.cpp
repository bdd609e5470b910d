// One player of a link game in a process of its own; see link_player.hpp.
#include "link_player.hpp"

#include <sstream>
#include <stdexcept>

#include "COMMMGR.HPP"
#include "MAINMENU.HPP"
#include "MOUSEINT.HPP"
#include "NETCHAR.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "key_event.hpp"
#include "link_pair.hpp"
#include "os_linux.hpp"

namespace fs = std::filesystem;

namespace vrhtest {

// The division is done in double, so the deadlines PassUntil works out keep fractions of a second:
// 1500000000 ns gives 1.5.
double LinkSeconds() { return double(LinkGameRealNanos()) / 1e9; }

LinkPlayer::LinkPlayer(std::ofstream& report, const fs::path& appData, uint32_t seconds, uint32_t localSeed)
    : log_(report) {
    // The data directory must exist before the working directory can move into it. The destructor
    // releases the three guards in the opposite order.
    data_ = std::make_unique<LinkedDataDir>();
    cwd_ = std::make_unique<CwdGuard>(data_->path());
    env_ = std::make_unique<EnvGuard>();
    env_->Set("APPDATA", appData.string());
    env_->Set("LOCALAPPDATA", std::nullopt);
    // Called after APPDATA is changed and before the program starts, so that no save directory
    // found under the old environment is used.
    OsForgetSaveDir();
    UseLinkGameClock();
    OsResetPacer();
    gGlobals = GameGlobals();
    MainSetStartPauseForTest(0);
    char name[] = "vrh";
    char option[] = "-NOINTRO";
    // The strings are writable arrays because argv holds char*. The closing nullptr follows the C
    // convention and is not in the count of 2.
    char* argv[] = {name, option, nullptr};
    MainStartUp(2, argv, seconds, localSeed);
}

// The program shuts down first, while its clock, environment and directory are still in place. The
// guards are reset by hand because members are destroyed only after this body, and the save
// directory has to be forgotten once the environment guard is gone.
LinkPlayer::~LinkPlayer() {
    MainShutDown();
    OsSetSleeper(nullptr);
    OsSetClockSource(nullptr);
    env_.reset();
    cwd_.reset();
    data_.reset();
    OsForgetSaveDir();
}

// The report is flushed before the throw, so the reason can be read even if the exception ends the
// child. Require(false, "main menu") leaves "failed main menu", which LinkReport::Read files under
// "failed".
void LinkPlayer::Require(bool ok, const std::string& what) {
    if (ok) return;
    log_ << "failed " << what << "\n";
    log_.flush();
    throw std::runtime_error(what);
}

// The first word of the line becomes its key in LinkReport::Read, so a line that starts with "h "
// would be read as a turn's hash. Flushing each line keeps it if the child is stopped later.
void LinkPlayer::Note(const std::string& line) {
    log_ << line << "\n";
    log_.flush();
}

// A false result from MainPass throws through Require, so AfterPass runs only after a pass that
// succeeded.
void LinkPlayer::Pass(int n) {
    for (int i = 0; i < n; ++i) {
        Require(MainPass(), "the program went on");
        AfterPass();
    }
}

void LinkPlayer::MouseTo(int32 x, int32 y) {
    if (MouseInt* m = AMouseInt()) m->SetPos(x, y);
}

// Passes run between the steps so that the main loop meets the pointer in place, then the press,
// then the release. One click therefore costs five passes, each with its AfterPass.
void LinkPlayer::ClickAt(int32 x, int32 y, bool right) {
    MouseTo(x, y);
    Pass();
    PushMouseButton(true, right);
    Pass(2);
    PushMouseButton(false, right);
    Pass(2);
}

void LinkPlayer::Click(grip control) {
    Require(control && AFindObject<VRH_Guy>(control), "a control to click");
    // The click lands in the middle of the control's screen rectangle, rounded by integer
    // division: x1 = 100 and x2 = 161 give 130.
    const Rectangle r = AObject<VRH_Guy>(control)->Scrim().screenRect;
    ClickAt((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

void LinkPlayer::Key(SDL_Scancode sc) {
    PushKey(sc, true);
    Pass();
    PushKey(sc, false);
    Pass();
}

void LinkPlayer::ToTheExchange() {
    // The room number and the room object's type are both awaited, because the lines below use
    // RoomAs without testing for null.
    PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_MAINMENU && RoomAs<MainMenu>(); }, 30, "main menu");
    Pass(5);
    Click(RoomAs<MainMenu>()->Button(MM_PAGE_MAIN, 1));
    Require(RoomAs<MainMenu>()->Page() == MM_PAGE_DOUBLE && gGlobals.gameMode == GM_LINK, "the two-player page");
    Pass(2);
    Click(RoomAs<MainMenu>()->Button(MM_PAGE_DOUBLE, 0));
    PassUntil([] { return VRH_RoomMgr::CurrentRoom() == ROOM_NETCHAR && RoomAs<NetChar>(); }, 60,
              "the character exchange");
    Require(gCommMgr && gCommMgr->GetError() == COMM_OK, "connected");
    Note("node " + std::to_string(gCommMgr->GetNodeId()) + " side " +
         std::to_string(CurrentAppState()->localSideFlag));
}

void LinkPlayer::MeetThePeer() {
    // The room is looked up afresh on each pass. If it is no longer a NetChar, the wait runs to
    // its limit instead of using a null pointer.
    PassUntil([] { return RoomAs<NetChar>() && RoomAs<NetChar>()->InitDone(); }, 30, "the handshake");
    PassUntil([] { return gGlobals.opponentChar.name[0] != 0; }, 30, "the peer's character");
    Note(std::string("me ") + gGlobals.playerChar.name);
    Note(std::string("peer ") + gGlobals.opponentChar.name);
}

// A missing word, an index past the end and a line with nothing after its word all give an empty
// string; Count tells them apart.
std::string LinkReport::Get(const std::string& word, size_t i) const {
    auto it = lines.find(word);
    return it == lines.end() || it->second.size() <= i ? "" : it->second[i];
}

size_t LinkReport::Count(const std::string& word) const {
    auto it = lines.find(word);
    return it == lines.end() ? 0 : it->second.size();
}

LinkReport LinkReport::Read(const fs::path& file) {
    LinkReport r;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        r.text += line + "\n";
        const size_t space = line.find(' ');
        // "node 1 side 2" splits into "node" and "1 side 2". Without a space the length is npos,
        // so the whole line is the word.
        const std::string word = line.substr(0, space),
                          rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "h") {
            std::istringstream s(rest);
            int32_t turn = 0;
            std::string hash;
            s >> turn >> hash;
            // "h 12 ab34" stores "ab34" under turn 12. A turn reported twice keeps its last hash,
            // whereas other words collect every line.
            r.hashes[turn] = hash;
        } else {
            r.lines[word].push_back(rest);
        }
    }
    return r;
}

// The ports are crossed: own {5001, 5002} gives peer {5002, 5001}.
LinkPorts LinkPorts::Direct() {
    LinkPorts p;
    p.own[0] = FreeLoopbackUdpPort();
    p.own[1] = FreeLoopbackUdpPort();
    p.peer[0] = p.own[1];
    p.peer[1] = p.own[0];
    return p;
}

std::vector<ProgramResult> LinkPlayers::Run(const std::string& childFilter, const fs::path& dir, int timeoutSeconds,
                                            const std::map<std::string, std::string>& env, const LinkPorts& ports) {
    // The children are this same test program, found through Linux's /proc and narrowed to the
    // child test by the filter.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<ProgramRun> runs;
    for (int m = 0; m < 2; ++m) {
        const fs::path own = dir / ("machine" + std::to_string(m));
        fs::create_directories(own);
        ProgramRun r{self,
                     {self, "--gtest_filter=" + childFilter},
                     {{kMachineVar, std::to_string(m)},
                      {kDirVar, own.string()},
                      {"VRH_NET_PORT", std::to_string(ports.own[m])},
                      {"VRH_NET_PEER_HOST", "127.0.0.1"},
                      {"VRH_NET_PEER_PORT", std::to_string(ports.peer[m])},
                      {"SDL_VIDEODRIVER", "dummy"},
                      {"SDL_AUDIODRIVER", "dummy"},
                      {"VRH_SCREENSHOT", kUnset}},
                     ""};
        // Applied after the defaults, so a variable from the caller replaces one set above, the
        // ports and drivers included.
        for (const auto& [k, v] : env) r.env[k] = v;
        runs.push_back(std::move(r));
    }
    // Both are handed over in one call, since each player waits for the other and could not finish
    // alone.
    return RunProgramsTogether(runs, timeoutSeconds);
}

int LinkPlayers::Machine() {
    const char* m = std::getenv(kMachineVar);
    return m ? std::atoi(m) : -1;
}

fs::path LinkPlayers::Dir() {
    const char* d = std::getenv(kDirVar);
    return d ? fs::path(d) : fs::path();
}

}  // namespace vrhtest
