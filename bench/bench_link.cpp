// The link layer: a battle turn of 40 actions (824 bytes, a block transfer
// of a header and two chunks, each acknowledged) sent through the reliable
// packet layer and sent back by the peer, timed from the send to the
// echo's arrival. Over the in-memory device pair of the tests (the peer on
// a thread of its own, taking turns), and over loopback UDP to a peer in a
// second process.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "COMMMGR.HPP"
#include "driver_linux.hpp"
#include "link_pair.hpp"
#include "os_linux.hpp"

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

}  // namespace
