// The link layer: a battle turn of 40 actions (824 bytes, a block transfer
// of a header and two chunks, each acknowledged) sent through the reliable
// packet layer and sent back by the peer, timed from the send to the
// echo's arrival. Over the in-memory device pair of the tests (the peer on
// a thread of its own, taking turns), and over loopback UDP to a peer in a
// second process.
//
// And the link battle itself: two games, each in a process of its own, in
// real time at the game's own pace, over loopback UDP through a proxy that
// loses the given share of the datagrams each way: the turns a second each
// machine keeps, and what each sends for a turn (the sendto calls, counted
// by the proxy, and the greetings among them).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "COMMMGR.HPP"
#include "battle_bench.hpp"
#include "driver_linux.hpp"
#include "link_pair.hpp"
#include "os_linux.hpp"
#include "udp_proxy.hpp"

namespace {

constexpr int32 kTurnBytes = 824;
constexpr int32 kStop = 99;  // the message that ends an echoing peer

int64_t gNow = int64_t(1000) * 1000000000;
int64_t FakeClock() { return gNow; }

// Sends back every message that comes, until the stop message.
void Echo(TCommMgr* m, const std::atomic<bool>* stop) {
    std::vector<uint8> buffer(COMM_BLOCK_DATA_MAX);
    while (!stop || !*stop) {
        if (!m->PacketAvailable(nullptr)) continue;
        CommPacket in{};
        in.data = buffer.data();
        if (m->Receive(&in, int32(buffer.size())) != 0) continue;
        if (in.arg == kStop) return;
        CommPacket out{};
        out.arg = in.arg;
        out.dest = in.src;
        out.len = in.len;
        out.data = buffer.data();
        m->Send(&out, false);
    }
}

// One turn out and its echo back; false when the link failed.
bool RoundTrip(TCommMgr* m, std::vector<uint8>& turn, std::vector<uint8>& back, int32 dest) {
    CommPacket out{};
    out.arg = 0;
    out.dest = dest;
    out.len = int32(turn.size());
    out.data = turn.data();
    if (m->Send(&out, false) != COMM_OK) return false;
    for (;;) {
        if (!m->PacketAvailable(nullptr)) continue;
        CommPacket in{};
        in.data = back.data();
        return m->Receive(&in, int32(back.size())) == 0 && in.len == kTurnBytes;
    }
}

void BM_TurnThroughTheLayerAndBack_MemoryPair(benchmark::State& state) {
    OsSetClockSource(&FakeClock);
    vrhtest::LinkPair pair([](uint32 ms) { gNow += int64_t(ms) * 1000000; });
    TCommMgr* a = new (NewSystem) TCommMgr;
    TCommMgr* b = new (NewSystem) TCommMgr;
    a->Open(pair.A(), 0);
    b->Open(pair.B(), 0);
    pair.StartPeer([b](const std::atomic<bool>& stop) { Echo(b, &stop); });
    std::vector<uint8> turn(kTurnBytes, 0x5a), back(COMM_BLOCK_DATA_MAX);
    for (auto _ : state)
        if (!RoundTrip(a, turn, back, 1)) state.SkipWithError("the link failed");
    pair.StopPeer();
    delete a;
    delete b;
    OsSetClockSource(nullptr);
}
BENCHMARK(BM_TurnThroughTheLayerAndBack_MemoryPair)->Unit(benchmark::kMicrosecond);

// The network device over the UDP driver, connected to the peer at the port.
TCommMgr* Connect(uint16_t own, uint16_t peer) {
    setenv("VRH_NET_PORT", std::to_string(own).c_str(), 1);
    setenv("VRH_NET_PEER_HOST", "127.0.0.1", 1);
    setenv("VRH_NET_PEER_PORT", std::to_string(peer).c_str(), 1);
    TCommMgr* m = new (NewSystem) TCommMgr;
    if (m->Open(new (NewSystem) TNetwork, 0) != COMM_OK || m->Connect() != COMM_OK) {
        delete m;
        return nullptr;
    }
    return m;
}

void BM_TurnThroughTheLayerAndBack_LoopbackUdp(benchmark::State& state) {
    const uint16_t mine = vrhtest::FreeLoopbackUdpPort(), theirs = vrhtest::FreeLoopbackUdpPort();
    const pid_t child = fork();
    if (child == 0) {
        TCommMgr* m = Connect(theirs, mine);
        if (m) Echo(m, nullptr);
        _exit(m ? 0 : 1);
    }
    TCommMgr* m = Connect(mine, theirs);
    if (!m) {
        state.SkipWithError("no connection");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return;
    }
    const int32 peer = m->GetNodeId() == 0 ? 1 : 0;
    std::vector<uint8> turn(kTurnBytes, 0x5a), back(COMM_BLOCK_DATA_MAX);
    for (auto _ : state)
        if (!RoundTrip(m, turn, back, peer)) state.SkipWithError("the link failed");
    uint8 none = 0;
    CommPacket stop{};
    stop.arg = kStop;
    stop.dest = peer;
    stop.len = 1;
    stop.data = &none;
    m->Send(&stop, true);
    waitpid(child, nullptr, 0);
    delete m;
}
// The driver is started once a process, so this one runs once.
BENCHMARK(BM_TurnThroughTheLayerAndBack_LoopbackUdp)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// One machine of the link battle, in a child process: the battle of the
// scenario as "-NET" starts it, in real time, for the turns; what it saw
// goes to the pipe as "turns seconds linkdown hash".
[[noreturn]] void PlayLinkBattle(int machine, const vrhtest::UdpProxy& proxy, int32 turns, int out) {
    setenv("VRH_NET_PORT", std::to_string(proxy.Own(machine)).c_str(), 1);
    setenv("VRH_NET_PEER_HOST", "127.0.0.1", 1);
    setenv("VRH_NET_PEER_PORT", std::to_string(proxy.PeerFor(machine)).c_str(), 1);
    char line[128] = "0 0 1 0\n";
    {
        // Left standing: the process ends at once, without its goodbye.
        new vrhbench::BenchGame({"9112", "-NET"}, 4242, true);
        World* w = CurrentWorld();
        using Clock = std::chrono::steady_clock;
        MainPass();
        const int32 first = w->TurnCounter();
        const auto start = Clock::now();
        while (CurrentWorld() == w && !gGlobals.linkDown && w->TurnCounter() < first + turns) MainPass();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::snprintf(line, sizeof line, "%d %.3f %d %llx\n", int(w->TurnCounter() - first), seconds,
                      int(gGlobals.linkDown), static_cast<unsigned long long>(w->StateHash()));
        if (write(out, line, std::strlen(line)) < 0) _exit(2);
        // The last turn may have been lost on the way: it is sent until the
        // peer has it, or the peer would wait for it in vain.
        if (!gGlobals.linkDown) w->SettleOwnTurn();
    }
    _exit(0);
}

// Turns a second at the game's pace with loss (percent of the datagrams,
// each way) over the turns given; "sendto/turn" is what each machine sent,
// greetings included; "same_hash" whether both ended in the same state.
void BM_LinkBattleTurnRate(benchmark::State& state) {
    const double loss = double(state.range(0)) / 100.0;
    const int32 turns = int32(state.range(1));
    vrhtest::ProxyFaults f;
    f.drop = loss;
    f.seed = 17;
    // A third argument: every datagram held back by 0 to that many ms.
    if (state.range(2) > 0) {
        f.delay = 1;
        f.maxDelayMs = uint32_t(state.range(2));
    }
    vrhtest::ProxyFaults g = f;
    g.seed = 29;
    for (auto _ : state) {
        vrhtest::UdpProxy proxy(f, g);
        if (!proxy.Ready()) {
            state.SkipWithError("no proxy");
            return;
        }
        int pipes[2][2];
        pid_t child[2];
        for (int m = 0; m < 2; ++m) {
            if (pipe(pipes[m]) != 0) std::abort();
            child[m] = fork();
            if (child[m] == 0) {
                close(pipes[m][0]);
                PlayLinkBattle(m, proxy, turns, pipes[m][1]);
            }
            close(pipes[m][1]);
        }
        char text[2][128] = {};
        for (int m = 0; m < 2; ++m) {
            size_t got = 0;
            for (ssize_t n; (n = read(pipes[m][0], text[m] + got, sizeof text[m] - 1 - got)) > 0;) got += size_t(n);
            close(pipes[m][0]);
            waitpid(child[m], nullptr, 0);
        }
        proxy.Stop();
        int done[2] = {0, 0}, down[2] = {1, 1};
        double seconds[2] = {0, 0};
        char hash[2][32] = {};
        for (int m = 0; m < 2; ++m)
            std::sscanf(text[m], "%d %lf %d %31s", &done[m], &seconds[m], &down[m], hash[m]);
        const vrhtest::UdpProxy::Counts c0 = proxy.Seen(0), c1 = proxy.Seen(1);
        const double perTurn = done[0] > 0 ? double(c0.Datagrams() + c1.Datagrams()) / 2.0 / done[0] : 0;
        state.counters["turns/s"] = seconds[0] > 0 ? done[0] / seconds[0] : 0;
        state.counters["sendto/turn"] = perTurn;
        state.counters["greetings/s"] =
            seconds[0] > 0 ? double(c0.greetings + c1.greetings) / 2.0 / seconds[0] : 0;
        state.counters["data/turn"] = done[0] > 0 ? double(c0.data + c1.data) / 2.0 / done[0] : 0;
        state.counters["acks/turn"] = done[0] > 0 ? double(c0.acks + c1.acks) / 2.0 / done[0] : 0;
        state.counters["link_down"] = down[0] + down[1];
        state.counters["same_hash"] = std::strcmp(hash[0], hash[1]) == 0 && hash[0][0] ? 1 : 0;
        state.counters["turns"] = done[0];
    }
}
// Each run starts two games and plays them at 20 turns a second.
BENCHMARK(BM_LinkBattleTurnRate)
    ->Args({0, 400, 0})
    ->Args({1, 400, 0})
    ->Args({5, 400, 0})
    ->Args({5, 400, 30})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
