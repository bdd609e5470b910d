#include "driver_linux.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "os_linux.hpp"

void ModemDriver::Attach(SerialPort*, const char*) {}
void ModemDriver::SetDialMethod(int) {}
void ModemDriver::Dial(const char*) {}
void ModemDriver::HangUp() {}
void ModemDriver::Command(const char*, int) {}
void ModemDriver::Answer() {}
void ModemDriver::Start() {}
int32_t ModemDriver::ReadLine(char* buffer, int size, int32_t) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
}
void ModemDriver::SetReply(int, const char*) {}

namespace {
SerialDriverFactory* gSerialFactory = nullptr;
}  // namespace

void SerialDriverSetFactoryForTest(SerialDriverFactory* factory) { gSerialFactory = factory; }

SerialUart* SerialUartCreate(int portIndex, int, int, int rxBufferSize, int txBufferSize) {
    if (gSerialFactory)
        if (SerialUart* u = gSerialFactory->MakeUart(portIndex, rxBufferSize, txBufferSize)) return u;
    return new SerialUart;
}

SerialPort* SerialPortCreate(SerialUart* uart) {
    if (gSerialFactory)
        if (SerialPort* p = gSerialFactory->MakePort(uart)) return p;
    return new SerialPort;
}

SerialControl* SerialPortControl(SerialPort* port) { return port ? port->Control() : nullptr; }
SerialStatus* SerialPortStatus(SerialPort* port) { return port ? port->Status() : nullptr; }

void SerialStatusConfigure(SerialStatus* status, int arg1, int arg2) {
    if (status) status->Configure(arg1, arg2);
}

int SerialSetSpeed(SerialControl* control, int32_t bitsPerSecond) {
    return control ? control->SetSpeed(bitsPerSecond) : 0;
}

void SerialStatusRead(SerialStatus* status) {
    if (status) status->Read();
}

int SerialStatusError1(SerialStatus* status) { return status ? status->Error(1) : 0; }
int SerialStatusError2(SerialStatus* status) { return status ? status->Error(2) : 0; }
int SerialStatusError4(SerialStatus* status) { return status ? status->Error(4) : 0; }
int SerialStatusError8(SerialStatus* status) { return status ? status->Error(8) : 0; }
int SerialTxBusy(SerialPort* port) { return port ? port->TxBusy() : 0; }

void SerialWrite(SerialPort* port, const void* data, int32_t count) {
    if (port && data && count > 0) port->Write(data, count);
}

int32_t SerialPoll(SerialPort* port) { return port ? port->Poll() : 0; }

int32_t SerialRead(SerialPort* port, void* buffer, int32_t count, int mode) {
    if (!port || !buffer || count <= 0) return 0;
    return port->Read(buffer, count, mode);
}

ModemDriver* ModemDriverCreate() {
    if (gSerialFactory)
        if (ModemDriver* m = gSerialFactory->MakeModem()) return m;
    return new ModemDriver;
}

void ModemDriverSetReply(ModemDriver* modem, int code, const char* reply) {
    if (modem) modem->SetReply(code, reply);
}

// ---------------------------------------------------------------------------
// The network driver: UDP with one peer.

namespace {

constexpr char kMagic[4] = {'V', 'R', 'H', 'N'};
constexpr uint8_t kGreeting = 1;
constexpr uint8_t kPacket = 2;
constexpr size_t kPrefixBytes = 8;
constexpr size_t kGreetingBytes = kPrefixBytes + 8;
constexpr size_t kHeaderBytes = 36;
constexpr size_t kPacketMax = kPrefixBytes + kHeaderBytes + size_t(NET_DRIVER_DATA_MAX);
constexpr int kGreetEveryMs = 100;
// Packets the peer sent before this side saw the connection made.
constexpr size_t kEarlyPackets = 64;
constexpr int kEmptyPollsBeforeSleep = 64;

const NetDriverInbox* gInbox = nullptr;
uint32_t gConnectWaitMs = 30000;

struct UdpLink {
    int fd = -1;
    sockaddr_storage peer{};
    socklen_t peerLen = 0;
    bool connected = false;
    uint32_t mine = 0;   // this side's number
    uint32_t heard = 0;  // the peer's, once heard
    int node = 0;
    std::deque<std::vector<uint8_t>> early;
    uint8_t rx[kPacketMax];
    bool held = false;
    int emptyPolls = 0;
} gUdp;

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A port setting: 1..65535, digits only.
std::optional<uint16_t> ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < 1 || v > 65535) return std::nullopt;
    return uint16_t(v);
}

bool SamePeer(const sockaddr_storage& from, socklen_t fromLen) {
    if (from.ss_family != gUdp.peer.ss_family) return false;
    if (from.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(from);
        const auto& b = reinterpret_cast<const sockaddr_in&>(gUdp.peer);
        return fromLen >= socklen_t(sizeof a) && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
    }
    if (from.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(from);
        const auto& b = reinterpret_cast<const sockaddr_in6&>(gUdp.peer);
        return fromLen >= socklen_t(sizeof a) && a.sin6_port == b.sin6_port &&
               std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0;
    }
    return false;
}

uint32_t DrawNumber() {
    std::random_device device;
    uint32_t n = 0;
    while (n == 0) n = device();
    return n;
}

bool SendDatagram(const uint8_t* bytes, size_t size) {
    const ssize_t n = sendto(gUdp.fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&gUdp.peer), gUdp.peerLen);
    return n == ssize_t(size);
}

// A greeting: "VRHN", kind 1, whether the sender is through (it heard its
// own number back, so it wants no answer), two bytes, its number and the
// peer's as it heard it.
void Greet() {
    uint8_t g[kGreetingBytes] = {};
    std::memcpy(g, kMagic, sizeof kMagic);
    g[4] = kGreeting;
    g[5] = gUdp.connected ? 1 : 0;
    Put32(g + 8, gUdp.mine);
    Put32(g + 12, gUdp.heard);
    SendDatagram(g, sizeof g);
}

// One datagram from the peer into buffer; its size, or 0 when none is
// waiting. Datagrams from elsewhere, too long or without the prefix are
// dropped on the way.
size_t ReceiveDatagram(uint8_t* buffer) {
    for (;;) {
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(gUdp.fd, buffer, kPacketMax, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;  // nothing waiting (or an error the next poll meets again)
        }
        if (!SamePeer(from, fromLen)) continue;
        if (size_t(n) > kPacketMax || size_t(n) < kPrefixBytes || std::memcmp(buffer, kMagic, sizeof kMagic) != 0)
            continue;
        return size_t(n);
    }
}

// A link packet whose length matches its header's.
bool WholePacket(const uint8_t* d, size_t size) {
    if (size < kPrefixBytes + kHeaderBytes || d[4] != kPacket) return false;
    const int32_t len = int32_t(Get32(d + kPrefixBytes + 12));
    return len >= 0 && len <= NET_DRIVER_DATA_MAX && size == kPrefixBytes + kHeaderBytes + size_t(len);
}

// A greeting from the peer: its number, and whether it heard ours. A peer
// that drew our own number makes us draw again. Once through, a greeting of
// a peer still looking is answered, once; one from a peer that is through
// itself is not (two answering each other's answers would never stop).
void TakeGreeting(const uint8_t* d, size_t size, bool* heardBack) {
    if (size != kGreetingBytes || d[4] != kGreeting) return;
    const uint32_t theirs = Get32(d + 8), echoed = Get32(d + 12);
    if (theirs == 0) return;
    if (gUdp.connected) {
        if (theirs == gUdp.heard && d[5] == 0) Greet();
        return;
    }
    if (theirs == gUdp.mine) {
        gUdp.mine = DrawNumber();
        gUdp.heard = 0;
        return;
    }
    gUdp.heard = theirs;
    if (echoed == gUdp.mine) *heardBack = true;
}

void CloseLink() {
    if (gUdp.fd >= 0) close(gUdp.fd);
    gUdp.fd = -1;
    gUdp.connected = false;
    gUdp.held = false;
    gUdp.early.clear();
}

}  // namespace

void NetDriverSetInboxForTest(const NetDriverInbox* inbox) { gInbox = inbox; }
void NetDriverSetConnectWaitForTest(uint32_t ms) { gConnectWaitMs = ms; }

int NetDriverInit(int) {
    CloseLink();
    const auto port = OsEnvString("VRH_NET_PORT");
    const auto host = OsEnvString("VRH_NET_PEER_HOST");
    const auto peerPort = OsEnvString("VRH_NET_PEER_PORT");
    if (!port && !host && !peerPort) return 0;  // no network driver
    if (!port || !host || !peerPort) {
        OsLog("network driver: VRH_NET_PORT, VRH_NET_PEER_HOST and VRH_NET_PEER_PORT must all be set");
        return 1;
    }
    const auto own = ParsePort(*port), theirs = ParsePort(*peerPort);
    if (!own || !theirs) {
        OsLog("network driver: a port is a number from 1 to 65535 (VRH_NET_PORT \"%s\", VRH_NET_PEER_PORT \"%s\")",
              port->c_str(), peerPort->c_str());
        return 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host->c_str(), peerPort->c_str(), &hints, &found);
    if (gai != 0 || !found) {
        OsLog("network driver: the peer's host \"%s\" is not known: %s", host->c_str(), gai_strerror(gai));
        if (found) freeaddrinfo(found);
        return 1;
    }
    std::memcpy(&gUdp.peer, found->ai_addr, found->ai_addrlen);
    gUdp.peerLen = found->ai_addrlen;
    const int family = found->ai_family;
    freeaddrinfo(found);

    gUdp.fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (gUdp.fd < 0) {
        OsLog("network driver: no UDP socket: %s", std::strerror(errno));
        return 1;
    }
    sockaddr_storage local{};
    socklen_t localLen = 0;
    if (family == AF_INET6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(local);
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(*own);
        localLen = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(local);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(*own);
        localLen = sizeof a;
    }
    if (bind(gUdp.fd, reinterpret_cast<const sockaddr*>(&local), localLen) != 0) {
        OsLog("network driver: UDP port %u cannot be used: %s", unsigned(*own), std::strerror(errno));
        CloseLink();
        return 1;
    }
    return 0;
}

namespace {

uint64_t MachineMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The program's clock (the platform's, which a test may drive).
uint64_t ProgramMs() {
    uint32 t[2] = {0, 0};
    if (OsClockGetTime(1, t) != 0) return MachineMs();
    return uint64_t(t[0]) * 1000 + t[1] / 1000000;
}

}  // namespace

int NetDriverConnect(int, NetDriverIdle idle) {
    if (gUdp.fd < 0) return 0;
    if (gUdp.connected) return 1;
    // Alone, the wait sleeps on the socket and runs on the machine's clock;
    // with an idle, which has the program's own steps and sleeps, it looks
    // a millisecond at a time and runs on the program's clock.
    auto nowMs = [idle] { return idle ? ProgramMs() : MachineMs(); };
    const uint64_t until = nowMs() + gConnectWaitMs;
    gUdp.mine = DrawNumber();
    gUdp.heard = 0;
    uint64_t nextGreeting = nowMs();
    bool heardBack = false;
    uint8_t d[kPacketMax];
    while (!heardBack) {
        const uint64_t now = nowMs();
        if (now >= until) {
            OsLog("network driver: no answer from the peer");
            return 0;
        }
        if (now >= nextGreeting) {
            Greet();
            nextGreeting = now + kGreetEveryMs;
        }
        const uint64_t wait = std::min(nextGreeting, until) - now;
        pollfd p{gUdp.fd, POLLIN, 0};
        poll(&p, 1, int(idle ? std::min<uint64_t>(wait, 1) : wait));
        while (const size_t n = ReceiveDatagram(d)) {
            if (d[4] == kGreeting) {
                TakeGreeting(d, n, &heardBack);
            } else if (WholePacket(d, n) && gUdp.heard != 0) {
                // The peer is through already (it heard our number back) and
                // has begun to play: keep what it sent.
                if (gUdp.early.size() < kEarlyPackets) gUdp.early.emplace_back(d, d + n);
                heardBack = true;
            }
        }
        if (!heardBack && idle && idle() != 0) {
            OsLog("network driver: the wait for the peer was given up");
            return 0;
        }
    }
    gUdp.connected = true;
    gUdp.node = gUdp.mine > gUdp.heard ? 0 : 1;
    Greet();  // the peer may not have heard its number back yet
    return 1;
}

int NetDriverNodeId() { return gUdp.connected ? gUdp.node : 0; }
int NetDriverNodeCount() { return gUdp.connected ? 2 : 0; }

int NetDriverSend(const void* header, int headerSize, const void* data, int32_t dataLength, int destinationNode) {
    if (gInbox) return gInbox->send ? gInbox->send(header, headerSize, data, dataLength, destinationNode) : 0;
    if (!gUdp.connected || !header || headerSize != int(kHeaderBytes) || dataLength < 0 ||
        dataLength > NET_DRIVER_DATA_MAX || (dataLength > 0 && !data))
        return 0;
    uint8_t d[kPacketMax] = {};
    std::memcpy(d, kMagic, sizeof kMagic);
    d[4] = kPacket;
    std::memcpy(d + kPrefixBytes, header, kHeaderBytes);
    // The header's length is the data that follows.
    Put32(d + kPrefixBytes + 12, uint32_t(dataLength));
    if (dataLength > 0) std::memcpy(d + kPrefixBytes + kHeaderBytes, data, size_t(dataLength));
    return SendDatagram(d, kPrefixBytes + kHeaderBytes + size_t(dataLength)) ? 1 : 0;
}

int NetDriverPoll(void* header, int headerSize, const void** data) {
    if (gInbox) return gInbox->poll(header, headerSize, data);
    if (!gUdp.connected || !header || headerSize < int(kHeaderBytes) || !data) return 0;
    if (!gUdp.held) {
        for (;;) {
            size_t n = 0;
            if (!gUdp.early.empty()) {
                n = gUdp.early.front().size();
                std::memcpy(gUdp.rx, gUdp.early.front().data(), n);
                gUdp.early.pop_front();
            } else {
                n = ReceiveDatagram(gUdp.rx);
                if (n == 0) {
                    // The link's waits look again at once. After a run of
                    // empty looks the caller is waiting: the next look
                    // sleeps until a datagram comes (1 ms at most), so that
                    // the peer has the processor meanwhile.
                    if (++gUdp.emptyPolls > kEmptyPollsBeforeSleep) {
                        pollfd p{gUdp.fd, POLLIN, 0};
                        poll(&p, 1, 1);
                    }
                    return 0;
                }
            }
            if (gUdp.rx[4] == kGreeting) {
                bool ignored = false;
                TakeGreeting(gUdp.rx, n, &ignored);
                continue;
            }
            if (WholePacket(gUdp.rx, n)) break;
        }
        gUdp.held = true;
        gUdp.emptyPolls = 0;
    }
    std::memcpy(header, gUdp.rx + kPrefixBytes, kHeaderBytes);
    *data = gUdp.rx + kPrefixBytes + kHeaderBytes;
    return 1;
}

void NetDriverRearm() {
    if (gInbox) {
        gInbox->rearm();
        return;
    }
    gUdp.held = false;
}

void NetDriverShutdown() { CloseLink(); }
