// The link devices' driver entry points: no serial or modem driver, and
// results that make their openings fail; the network driver that only its
// settings switch on (without them it never connects), over UDP with one
// peer, here a socket of the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver_linux.hpp"
#include "file_fixture.hpp"
#include "link_pair.hpp"
#include "patience.hpp"

using namespace vrhtest;

namespace {

// Runs the serial, modem and network drivers through their entry points with no real device behind
// them. The network functions take no handle, so the tests share one driver: NetSettings clears
// and fills the environment variables before NetDriverInit and shuts the driver down when it
// leaves scope. FakePeer plays the far side with hand-built datagrams, either greetings or
// packets. A connection needs the greeting exchange first; after that, packets are sent, polled
// and released with NetDriverRearm.
TEST(Drivers, SerialAndModemOpeningFindNoPortHandles) {
    SerialUart* uart = SerialUartCreate(0, 0, 0, 4096, 2048);
    SerialPort* port = SerialPortCreate(uart);
    ASSERT_NE(uart, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(SerialPortControl(port), nullptr);
    EXPECT_EQ(SerialPortStatus(port), nullptr);
    EXPECT_NE(SerialSetSpeed(nullptr, 9600), -801);
    SerialStatusRead(nullptr);
    // The results are OR-ed together, so the sum is 0 only when each of the four is 0.
    EXPECT_EQ(SerialStatusError1(nullptr) | SerialStatusError2(nullptr) |
                  SerialStatusError4(nullptr) | SerialStatusError8(nullptr),
              0);
    EXPECT_EQ(SerialTxBusy(port), 0);
    // The 'k' is a marker: the read below asks for 12 bytes, must report 0 and must leave this
    // first byte alone.
    char buf[16] = {'k'};
    SerialWrite(port, buf, 12);
    EXPECT_EQ(SerialPoll(port), 0);
    EXPECT_EQ(SerialRead(port, buf, 12, 3), 0);
    EXPECT_EQ(buf[0], 'k');

    ModemDriver* modem = ModemDriverCreate();
    ASSERT_NE(modem, nullptr);
    ModemDriverSetReply(modem, 800, "OK");
    // Starts non-empty so that the check for "" proves ReadLine cleared the line even though it
    // returned 0.
    char line[81] = "stale";
    EXPECT_EQ(modem->ReadLine(line, sizeof line, 1000), 0);
    EXPECT_STREQ(line, "");
    delete modem;
    delete port;
    delete uart;
}

// The settings of the network driver, none by default.
class NetSettings {
public:
    NetSettings() {
        // Clears what the shell running the tests may have set, so a test starts without network
        // settings.
        for (const char* n : {"VRH_NET_PORT", "VRH_NET_PEER_HOST", "VRH_NET_PEER_PORT"}) env_.Set(n, std::nullopt);
    }
    // The destructor body runs before env_ is destroyed, so the driver stops first. It also runs
    // when an ASSERT leaves the test early.
    ~NetSettings() { NetDriverShutdown(); }
    // A null argument clears its variable, which lets a test leave out a single setting.
    void Set(const char* port, const char* host, const char* peerPort) {
        env_.Set("VRH_NET_PORT", port ? std::optional<std::string>(port) : std::nullopt);
        env_.Set("VRH_NET_PEER_HOST", host ? std::optional<std::string>(host) : std::nullopt);
        env_.Set("VRH_NET_PEER_PORT", peerPort ? std::optional<std::string>(peerPort) : std::nullopt);
    }

private:
    EnvGuard env_;
};

TEST(Drivers, NetworkStartsButNeverConnectsSendsOrReceives) {
    NetSettings none;
    EXPECT_EQ(NetDriverInit(2), 0);
    EXPECT_EQ(NetDriverConnect(2), 0);
    EXPECT_EQ(NetDriverNodeId(), 0);
    EXPECT_EQ(NetDriverNodeCount(), 0);
    unsigned char header[36] = {};
    EXPECT_EQ(NetDriverSend(header, 36, nullptr, 0, 1), 0);
    // Points at a known address, so a poll that stored anything here would show.
    const void* data = header;
    EXPECT_EQ(NetDriverPoll(header, 36, &data), 0);
    EXPECT_EQ(data, header);  // nothing arrived, nothing stored
    NetDriverRearm();
    // NetSettings shuts down again at the end of the scope, so a repeated shutdown is covered too.
    NetDriverShutdown();
}

TEST(Drivers, NetworkSettingsThatCannotBeUsedRefuseToStart) {
    // Some rows catch lenient parsing: 70000 cut to 16 bits would be the usable port 4464, and
    // reading "4000 2" only up to the space would give 4000.
    const struct {
        const char *name, *port, *host, *peerPort;
    } cases[] = {
        {"only this machine's port", "40001", nullptr, nullptr},
        {"no peer port", "40001", "127.0.0.1", nullptr},
        {"a port that is no number", "abc", "127.0.0.1", "40002"},
        {"port 0", "0", "127.0.0.1", "40002"},
        {"a port above 65535", "40001", "127.0.0.1", "70000"},
        {"a port with more than digits", "40001", "127.0.0.1", "4000 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the driver is shut down and the variables are cleared before
        // the next one.
        NetSettings s;
        s.Set(c.port, c.host, c.peerPort);
        EXPECT_NE(NetDriverInit(2), 0);
        EXPECT_EQ(NetDriverConnect(2), 0);
        EXPECT_EQ(NetDriverNodeCount(), 0);
    }
}

// A peer of the driver: a UDP socket on loopback.
class FakePeer {
public:
    FakePeer() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        // Port 0 lets the system pick a free port; getsockname then reads back which one it was.
        sockaddr_in a = Loopback(0);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~FakePeer() { close(fd_); }
    uint16_t Port() const { return port_; }
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    // Goes out from the bound socket, so the receiver sees Port() as the source; that is what
    // tells peer from stranger.
    void SendTo(uint16_t port, const std::vector<uint8_t>& d) {
        sockaddr_in a = Loopback(port);
        sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The next datagram within the milliseconds, or none.
    std::vector<uint8_t> Next(int ms) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout (0) and a failed poll (-1) both count as no datagram.
        if (poll(&p, 1, ms) <= 0) return {};
        std::vector<uint8_t> d(2048);
        const ssize_t n = recv(fd_, d.data(), d.size(), 0);
        d.resize(n > 0 ? size_t(n) : 0);
        return d;
    }
    // Sixteen bytes: the prefix with kind 1 at index 4, then both numbers with the low byte first,
    // so 258 becomes 2, 1, 0, 0.
    static std::vector<uint8_t> Greeting(uint32_t mine, uint32_t heard) {
        std::vector<uint8_t> g = {'V', 'R', 'H', 'N', 1, 0, 0, 0};
        for (uint32_t v : {mine, heard})
            for (int i = 0; i < 4; ++i) g.push_back(uint8_t(v >> (8 * i)));
        return g;
    }
    // The same prefix with kind 2; a 36-byte header and 3 data bytes make 47 bytes.
    static std::vector<uint8_t> PacketDatagram(const std::vector<uint8_t>& header, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> d = {'V', 'R', 'H', 'N', 2, 0, 0, 0};
        d.insert(d.end(), header.begin(), header.end());
        d.insert(d.end(), data.begin(), data.end());
        return d;
    }
    // Answers the driver's greetings with number 1 until it has heard its
    // own back.
    void Greet(uint16_t driverPort) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < until) {
            // Waits in short slices so that the deadline is looked at again even when nothing
            // arrives.
            const std::vector<uint8_t> g = Next(100);
            if (g.size() != 16 || g[4] != 1) continue;
            uint32_t theirs = 0, heard = 0;
            std::memcpy(&theirs, g.data() + 8, 4);
            std::memcpy(&heard, g.data() + 12, 4);
            // Answers before testing heard, so even the last greeting gets a reply.
            SendTo(driverPort, Greeting(1, theirs));
            if (heard == 1) return;
        }
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Only the type at offset 4 and the data length at offset 12 are set; the rest stays zero.
std::vector<uint8_t> Header(int32_t type, int32_t len) {
    std::vector<uint8_t> h(36, 0);
    std::memcpy(h.data() + 4, &type, 4);
    std::memcpy(h.data() + 12, &len, 4);
    return h;
}

TEST(Drivers, NetworkOverUdpGreetsItsPeerAndCarriesOnlyItsWholePackets) {
    NetSettings s;
    FakePeer peer, stranger;
    const uint16_t own = FreeLoopbackUdpPort();
    const std::string ownText = std::to_string(own), peerText = std::to_string(peer.Port());
    s.Set(ownText.c_str(), "127.0.0.1", peerText.c_str());
    ASSERT_EQ(NetDriverInit(2), 0);
    // NetDriverConnect needs answers while it runs, so the peer greets from a second thread. The
    // join comes before this thread reads the peer's socket.
    std::thread greeter([&] { peer.Greet(own); });
    EXPECT_NE(NetDriverConnect(2), 0);
    greeter.join();
    EXPECT_EQ(NetDriverNodeCount(), 2);
    EXPECT_EQ(NetDriverNodeId(), 0) << "the larger number is node 0";

    // Out: the header and the data after the prefix.
    while (!peer.Next(50).empty()) {
    }
    const std::vector<uint8_t> header = Header(0, 3), data = {7, 8, 9};
    EXPECT_NE(NetDriverSend(header.data(), 36, data.data(), 3, 1), 0);
    // Relies on the drain above: a greeting still queued would be returned here instead of the
    // packet.
    EXPECT_EQ(peer.Next(kPatienceSeconds * 1000), FakePeer::PacketDatagram(header, data));

    // In: only what comes from the peer and keeps the layout.
    stranger.SendTo(own, FakePeer::PacketDatagram(Header(0, 2), {1, 2}));
    peer.SendTo(own, FakePeer::PacketDatagram(Header(0, 5), {1, 2}));             // shorter than it says
    // The stated length matches the data, so only the size can be the reason to drop it.
    peer.SendTo(own, FakePeer::PacketDatagram(Header(0, 469), std::vector<uint8_t>(469)));  // too long
    std::vector<uint8_t> bad = FakePeer::PacketDatagram(Header(0, 1), {1});
    bad[0] = 'X';
    peer.SendTo(own, bad);
    // The one valid packet goes last, so reading 4, 5 first shows that those before it were passed
    // over.
    peer.SendTo(own, FakePeer::PacketDatagram(Header(0, 2), {4, 5}));
    uint8_t got[36] = {};
    const void* at = nullptr;
    int polled = 0;
    ASSERT_TRUE(WaitPatiently([&] { return (polled = NetDriverPoll(got, 36, &at)) != 0; }));
    int32_t len = 0;
    std::memcpy(&len, got + 12, 4);
    ASSERT_EQ(len, 2);
    EXPECT_EQ(static_cast<const uint8_t*>(at)[0], 4);
    EXPECT_EQ(static_cast<const uint8_t*>(at)[1], 5);
    EXPECT_NE(NetDriverPoll(got, 36, &at), 0) << "held until rearmed";
    NetDriverRearm();
    EXPECT_EQ(NetDriverPoll(got, 36, &at), 0) << "the others were dropped";
}

TEST(Drivers, NetworkWithoutAnAnswerDoesNotConnect) {
    NetSettings s;
    FakePeer silent;
    const uint16_t own = FreeLoopbackUdpPort();
    const std::string ownText = std::to_string(own), peerText = std::to_string(silent.Port());
    s.Set(ownText.c_str(), "127.0.0.1", peerText.c_str());
    ASSERT_EQ(NetDriverInit(2), 0);
    NetDriverSetConnectWaitForTest(300);
    EXPECT_EQ(NetDriverConnect(2), 0);
    // Puts a long wait back so that later connects are not held to the short one.
    NetDriverSetConnectWaitForTest(30000);
    // The greetings sent during the failed connect stayed queued in the socket, so they can be
    // read afterwards.
    EXPECT_FALSE(silent.Next(kPatienceSeconds * 1000).empty()) << "it greeted";
    EXPECT_EQ(NetDriverNodeCount(), 0);
    const uint8_t header[36] = {};
    EXPECT_EQ(NetDriverSend(header, 36, nullptr, 0, 1), 0) << "nothing goes before a connection";
}

}  // namespace
