// The network device over the platform's network driver.
#include "TNETWORK.HPP"

#include <cstdlib>
#include <cstring>

#include "COMMMGR.HPP"
#include "driver_linux.hpp"
#include "os_linux.hpp"

namespace {

// Whether the driver was started: by a device's Init, and cleared by every
// new device, which so starts it afresh. And the device whose start runs:
// none before it, and none again once it was shut down (once a start).
bool gDriverStarted = false;
bool gShutdownRegistered = false;
const TNetwork* gDriverOwner = nullptr;

// A look of the connect's wait over: a millisecond of the program's clock,
// then the wait procedure's step (the screen, the input, the connect box's
// cancel), which may end the wait.
int ConnectIdle() {
    OsDelay(1);
    const CommWaitProc wait = GetCommWaitProc();
    return wait ? wait(1) : 0;
}

int32 ClampLen(int32 len, int32 limit) { return len < 0 ? 0 : (len > limit ? limit : len); }

}  // namespace

// A new device opens the driver afresh: a run's second connect (after one
// that failed, or after a link game) starts it again.
TNetwork::TNetwork() { gDriverStarted = false; }

// A device that goes after a newer one started the driver leaves the newer
// one's link alone.
TNetwork::~TNetwork() {
    if (gDriverOwner == this) ShutdownDriver();
}

void TNetwork::ShutdownDriver() {
    if (!gDriverOwner) return;
    NetDriverShutdown();
    gDriverOwner = nullptr;
}

uint8 TNetwork::Init(int /*arg*/) {
    bytesSent_ = 0;
    packetsSent_ = 0;
    if (gDriverStarted) return error_;
    if (NetDriverInit(2) != 0) SetError(COMM_INIT_FAILED);
    gDriverStarted = true;
    gDriverOwner = this;
    if (!gShutdownRegistered) {
        std::atexit(&TNetwork::ShutdownDriver);
        gShutdownRegistered = true;
    }
    ackBody_ = true;
    return error_;
}

uint8 TNetwork::Connect() {
    // With a wait procedure the program goes on while the peer is awaited.
    const CommWaitProc wait = GetCommWaitProc();
    if (wait) wait(0);
    if (NetDriverConnect(2, wait ? &ConnectIdle : nullptr) == 0) SetError(COMM_CONNECTION_FAILED);
    node_ = NetDriverNodeId();
    return error_;
}

int TNetwork::GetRemoteNodes(int* out) {
    const int n = NetDriverNodeCount();
    if (out && n > 0) {
        int k = 0;
        for (int i = 0; i < n; ++i)
            if (i != node_) out[k++] = i;
    }
    return n - 1;
}

uint8 TNetwork::Send(CommPacket* packet, bool resend) {
    ClearError();
    if (!packet) return SetError(COMM_SEND_FAILED);
    NumberPacket(packet, resend);
    bytesSent_ += int32(COMM_WIRE_HEADER_BYTES);
    packetsSent_ += 1;
    uint8 header[COMM_WIRE_HEADER_BYTES];
    CommWriteHeader(*packet, header);
    const int32 len = packet->data ? ClampLen(packet->len, COMM_MESSAGE_DATA_MAX) : 0;
    const uint32 giveUp = CommNowMs() + uint32(ackTimeout_);
    while (NetDriverSend(header, int(sizeof header), packet->data, len, packet->dest) == 0) {
        if (CommReached(CommNowMs(), giveUp)) return SetError(COMM_SEND_FAILED);
    }
    return error_;
}

int TNetwork::PacketAvailable() {
    if (!pending_) {
        for (;;) {
            uint8 header[COMM_WIRE_HEADER_BYTES];
            const void* data = nullptr;
            pending_ = NetDriverPoll(header, int(sizeof header), &data);
            if (!pending_) break;
            // A length that no receive slot holds is the peer's error: such
            // a packet is dropped here, like the ids nobody uses.
            if (!CommReadHeader(header, sizeof header, &rx_) || rx_.type == COMM_XFER_BLOCK_ID || rx_.len < 0 ||
                rx_.len > COMM_MESSAGE_DATA_MAX) {
                pending_ = 0;
                NetDriverRearm();
                continue;
            }
            driverData_ = data;
            break;
        }
    }
    ClearError();
    return pending_;
}

uint8 TNetwork::Receive(CommPacket* out) {
    if (!pending_) return SetError(COMM_PACKET_NOT_AVAILABLE);
    ClearError();
    if (out) {
        CommCopyHeader(rx_, out);
        // The driver's packet is outside input: never more than a receive
        // slot holds, and nothing without a buffer on either side.
        out->len = ClampLen(rx_.len, COMM_MESSAGE_DATA_MAX);
        if (!driverData_ || !out->data) out->len = 0;
        if (out->len > 0) std::memcpy(out->data, driverData_, size_t(out->len));
    }
    return DiscardPacket();
}

uint8 TNetwork::DiscardPacket() {
    pending_ = 0;
    driverData_ = nullptr;
    NetDriverRearm();
    return error_;
}
