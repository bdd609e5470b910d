// A UDP proxy on loopback between the two machines of a link game, for
// tests and benchmarks (never part of the program): each machine sends to a
// port of the proxy as if it were the other machine, and the proxy passes
// every datagram on from the port that stands for the sender, so each
// machine's network driver takes it for its peer's. On the way a datagram
// may be lost, doubled, held back (a delay drawn from 0 to the most) or held
// until the next datagram of its direction has passed (reordered).
//
// The choices are seeded and tied to the datagram, not to the moment: the
// k-th sending of the same bytes in a direction meets the same fate in
// every run, however the machines are scheduled, so a packet lost twice is
// lost twice on a loaded machine too.
//
// It also counts what goes through, by kind (the driver's greetings, the
// link's data packets and its acknowledgements): the sendto calls of each
// machine.
//
//   UdpProxy proxy(faults, faults);           // the faults of each direction
//   LinkPorts ports = proxy.Ports();          // machine m sends to ports.peer[m]
//   ... start both machines ...; proxy.Stop(); proxy.Seen(0).greetings ...
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vrhtest {

struct ProxyFaults {
    double drop = 0;       // the chance that a datagram is lost
    double duplicate = 0;  // that it arrives twice
    double delay = 0;      // that it is held back, by 0 to maxDelayMs
    uint32_t maxDelayMs = 0;
    double reorder = 0;    // that it arrives after the next one
    uint64_t seed = 1;
};

class UdpProxy {
public:
    struct Counts {
        uint64_t greetings = 0, data = 0, acks = 0, other = 0;
        uint64_t dropped = 0, duplicated = 0, delayed = 0, reordered = 0;
        // Greetings sent after this machine had sent its 50th data packet.
        uint64_t greetingsInPlay = 0;
        uint64_t Datagrams() const { return greetings + data + acks + other; }
    };
    // Machine m's datagrams meet faults[m]. The proxy's two ports are
    // bound and its machines' own ports chosen (free ones of loopback) when
    // it is made; it runs until Stop or its destruction.
    UdpProxy(const ProxyFaults& fromMachine0, const ProxyFaults& fromMachine1);
    ~UdpProxy();
    UdpProxy(const UdpProxy&) = delete;
    UdpProxy& operator=(const UdpProxy&) = delete;

    // Machine m listens on Own(m) and sends to PeerFor(m).
    uint16_t Own(int m) const { return own_[m]; }
    uint16_t PeerFor(int m) const { return port_[m]; }
    bool Ready() const { return fd_[0] >= 0 && fd_[1] >= 0 && own_[0] && own_[1]; }
    void Stop();
    // What machine m sent (so far).
    Counts Seen(int m) const;

private:
    void Run();

    int fd_[2] = {-1, -1};
    uint16_t port_[2] = {0, 0};
    uint16_t own_[2] = {0, 0};
    ProxyFaults faults_[2];
    mutable std::mutex mutex_;
    Counts counts_[2];
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vrhtest
