// The loopback UDP proxy between two machines; see udp_proxy.hpp.
#include "udp_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "link_pair.hpp"

namespace vrhtest {

namespace {

using Clock = std::chrono::steady_clock;

// The driver's datagrams: "VRHN", the kind (1 a greeting, 2 a link packet),
// three bytes, then for a packet its 36-byte header (type at +4).
constexpr size_t kPrefix = 8;
constexpr uint8_t kGreeting = 1, kPacket = 2;
constexpr int32_t kDataAck = 11, kDataNak = 12;
constexpr size_t kLargest = 2048;
// A datagram held for the next one goes on its own after this long.
constexpr auto kLongestHold = std::chrono::milliseconds(40);

// Spreads input bits widely over the result. Zero maps to zero, so a stepped state must have
// something nonzero added first, as Fate does.
uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

uint64_t HashBytes(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// The draws of one datagram, each in [0, 1).
struct Fate {
    uint64_t state;
    // The top 53 bits fit a double exactly, so the result can be 0 but never 1: under the < tests
    // in Run a chance of 0 never strikes and a chance of 1 always does.
    double Next() {
        state = Mix(state + 0x9e3779b97f4a7c15ull);
        return double(state >> 11) / double(1ull << 53);
    }
};

// A failed bind closes the socket and tries another port, up to 20 times; a failed socket call
// gives up at once. The caller's port is written only on success.
int BindLoopback(uint16_t* port) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const uint16_t p = FreeLoopbackUdpPort();
        if (!p) continue;
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(p);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            *port = p;
            return fd;
        }
        close(fd);
    }
    return -1;
}

struct Pending {
    Clock::time_point due;
    int from;
    std::vector<uint8_t> bytes;
};

}  // namespace

UdpProxy::UdpProxy(const ProxyFaults& fromMachine0, const ProxyFaults& fromMachine1) {
    faults_[0] = fromMachine0;
    faults_[1] = fromMachine1;
    for (int m = 0; m < 2; ++m) fd_[m] = BindLoopback(&port_[m]);
    for (int m = 0; m < 2; ++m) {
        // The machines' own ports are chosen but left unbound for the machines to listen on. One
        // stays 0 when 20 tries find none, and then Ready is false.
        for (int attempt = 0; attempt < 20 && !own_[m]; ++attempt) {
            const uint16_t p = FreeLoopbackUdpPort();
            if (p && p != port_[0] && p != port_[1] && p != own_[0]) own_[m] = p;
        }
    }
    // Last, so that the thread finds sockets and ports settled. When one is missing no thread
    // starts.
    if (Ready()) thread_ = std::thread([this] { Run(); });
}

// The thread must be gone before its sockets are closed, since it polls and sends on them.
UdpProxy::~UdpProxy() {
    Stop();
    for (int& fd : fd_)
        if (fd >= 0) close(fd);
}

// Run looks at the flag once a round and its poll waits 5 ms at most, so the join is short.
void UdpProxy::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

UdpProxy::Counts UdpProxy::Seen(int m) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[m];
}

void UdpProxy::Run() {
    // Machine m's datagrams come in on fd_[m] (the port it takes for its
    // peer's) and go out to the other machine from the other port.
    std::deque<Pending> timed;                   // by due time
    std::optional<Pending> held[2];              // waiting for the next of its direction
    Clock::time_point heldSince[2];
    // Never emptied while Run lasts: forgetting an entry would give the next sending of those
    // bytes the first one's fate again.
    std::map<uint64_t, uint32_t> sendings[2];    // bytes' hash -> times seen
    uint64_t dataSent[2] = {0, 0};
    // Leaves by the receiving machine's socket, whose port that machine takes for its peer: what
    // machine 0 sends comes in on fd_[0] and goes from fd_[1] to own_[1].
    auto deliver = [&](int from, const std::vector<uint8_t>& bytes) {
        const int to = 1 - from;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(own_[to]);
        sendto(fd_[to], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    };
    // The passing datagram goes first and the held one right behind it, which is what swaps them.
    // Delayed ones come through here too and free a held one.
    auto release = [&](int from, std::vector<uint8_t> bytes) {
        deliver(from, bytes);
        if (held[from]) {
            deliver(from, held[from]->bytes);
            held[from].reset();
        }
    };
    // upper_bound puts a datagram behind those with the same due time, so equal ones keep their
    // order.
    auto schedule = [&](Pending p) {
        auto at = std::upper_bound(timed.begin(), timed.end(), p.due,
                                   [](Clock::time_point t, const Pending& q) { return t < q.due; });
        timed.insert(at, std::move(p));
    };
    uint8_t buffer[kLargest];
    while (!stop_) {
        const auto now = Clock::now();
        while (!timed.empty() && timed.front().due <= now) {
            Pending p = std::move(timed.front());
            timed.pop_front();
            release(p.from, std::move(p.bytes));
        }
        // With no later datagram to pass it, a held one would otherwise never arrive.
        for (int m = 0; m < 2; ++m)
            if (held[m] && now - heldSince[m] >= kLongestHold) {
                deliver(m, held[m]->bytes);
                held[m].reset();
            }
        int waitMs = 5;
        if (!timed.empty())
            waitMs = int(std::clamp<int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(timed.front().due - now).count(), 0, 5));
        pollfd fds[2] = {{fd_[0], POLLIN, 0}, {fd_[1], POLLIN, 0}};
        poll(fds, 2, waitMs);
        for (int from = 0; from < 2; ++from) {
            for (;;) {
                const ssize_t n = recv(fd_[from], buffer, sizeof buffer, 0);
                if (n <= 0) break;
                std::vector<uint8_t> bytes(buffer, buffer + n);
                const ProxyFaults& f = faults_[from];
                const uint64_t key = HashBytes(bytes.data(), bytes.size());
                // The first sending of these bytes draws with k = 0, a resend of the same bytes
                // with k = 1, and so has a new chance to get through.
                const uint32_t k = sendings[from][key]++;
                Fate fate{Mix(f.seed * 0x100000001b3ull + uint64_t(from)) ^ Mix(key + k)};
                // All five are drawn before any is used, so changing one chance leaves the other
                // draws of the datagram as they were.
                const double drop = fate.Next(), twice = fate.Next(), late = fate.Next(), by = fate.Next(),
                             swap = fate.Next();
                {
                    // Kinds are counted before the drop is decided, so a dropped datagram is in
                    // both counts.
                    std::lock_guard<std::mutex> lock(mutex_);
                    Counts& c = counts_[from];
                    if (n >= 5 && bytes[4] == kGreeting) {
                        ++c.greetings;
                        if (dataSent[from] >= 50) ++c.greetingsInPlay;
                    } else if (size_t(n) >= kPrefix + 36 && bytes[4] == kPacket) {
                        int32_t type = 0;
                        std::memcpy(&type, bytes.data() + kPrefix + 4, 4);
                        if (type == kDataAck || type == kDataNak) {
                            ++c.acks;
                        } else {
                            ++c.data;
                            ++dataSent[from];
                        }
                    } else {
                        ++c.other;
                    }
                    if (drop < f.drop) {
                        ++c.dropped;
                        continue;
                    }
                    if (twice < f.duplicate) ++c.duplicated;
                    if (late < f.delay) ++c.delayed;
                    else if (swap < f.reorder) ++c.reordered;
                }
                const int copies = twice < f.duplicate ? 2 : 1;
                // When a doubled datagram is also to be swapped and none is held yet, the first
                // copy is held and the second releases it, so both leave back to back.
                for (int i = 0; i < copies; ++i) {
                    if (late < f.delay) {
                        // The count is in microseconds: with by = 0.5 and maxDelayMs = 200 it is
                        // 100000, a delay of 100 ms.
                        const auto ms = std::chrono::microseconds(int64_t(by * 1000.0 * f.maxDelayMs));
                        schedule(Pending{Clock::now() + ms, from, bytes});
                    } else if (swap < f.reorder && !held[from]) {
                        held[from] = Pending{Clock::now(), from, bytes};
                        heldSince[from] = Clock::now();
                    } else {
                        release(from, bytes);
                    }
                }
            }
        }
    }
}

}  // namespace vrhtest
