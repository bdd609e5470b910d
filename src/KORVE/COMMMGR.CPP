// The link packet, the null and network devices and the pass-through link
// manager.
#include "COMMMGR.HPP"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "BYTES.HPP"
#include "SAVEMGR.HPP"
#include "driver_linux.hpp"

TCommMgr* gCommMgr = nullptr;

namespace {

const char* const kErrorNames[COMM_ERROR_NAMES] = {
    "OK",           "NULL CLASS",           "INIT FAILED",    "CONNECTION FAILED",
    "PACKET FAILED", "PACKET NOT AVAILABLE", "UNKNOWN PACKET", "UNEXPECTED PACKET",
    "SEND FAILED",  "BAD CHECKSUM",         "TIMEOUT",        "NOT A MODEM",
    "TIMEOUT (BUFFER FULL)", "TIMEOUT (NO ACK)", "PREMATURE ACK", "UNKNOWN ERROR",
    "DATA NAK",     "BAD PACKET TYPE",
};

CommWaitProc gWaitProc = nullptr;

// The network driver is started and shut down at most once a run.
bool gDriverStarted = false;
bool gDriverShutDown = false;
bool gShutdownRegistered = false;

int32 ClampLen(int32 len, int32 limit) { return len < 0 ? 0 : (len > limit ? limit : len); }

}  // namespace

const char* CommErrorName(uint8 code) { return code < COMM_ERROR_NAMES ? kErrorNames[code] : ""; }

void CommWriteHeader(const CommPacket& p, uint8 out[COMM_WIRE_HEADER_BYTES]) {
    ByteWriter w;
    for (int32 v : {p.wSeq, p.type, p.arg, p.len, p.dest, p.src, p.signature, p.hdrSum, p.dataSum})
        w.i32(v);
    std::memcpy(out, w.data().data(), COMM_WIRE_HEADER_BYTES);
}

bool CommReadHeader(const uint8* in, size_t size, CommPacket* out) {
    if (!in || !out || size < COMM_WIRE_HEADER_BYTES) return false;
    ByteReader r(in, COMM_WIRE_HEADER_BYTES);
    out->wSeq = r.i32();
    out->type = r.i32();
    out->arg = r.i32();
    out->len = r.i32();
    out->dest = r.i32();
    out->src = r.i32();
    out->signature = r.i32();
    out->hdrSum = r.i32();
    out->dataSum = r.i32();
    return r.ok();
}

// ---------------------------------------------------------------------------
// Devices

TNULL& TNULL::Instance() {
    static TNULL null;
    return null;
}

TNetwork::TNetwork() { std::memset(rxData_, 0, sizeof rxData_); }

TNetwork::~TNetwork() { ShutdownDriver(); }

void TNetwork::ShutdownDriver() {
    if (gDriverStarted && !gDriverShutDown) {
        NetDriverShutdown();
        gDriverShutDown = true;
    }
}

uint8 TNetwork::Init(int /*arg*/) {
    bytesSent_ = 0;
    packetsSent_ = 0;
    if (gDriverStarted) return error_;
    if (NetDriverInit(2) != 0) SetError(COMM_INIT_FAILED);
    gDriverStarted = true;
    if (!gShutdownRegistered) {
        std::atexit(&TNetwork::ShutdownDriver);
        gShutdownRegistered = true;
    }
    ackBody_ = true;
    return error_;
}

uint8 TNetwork::Connect() {
    if (NetDriverConnect(2) == 0) SetError(COMM_CONNECTION_FAILED);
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

uint8 TNetwork::Send(CommPacket* packet, bool /*resend*/) {
    ClearError();
    if (!packet) return SetError(COMM_SEND_FAILED);
    bytesSent_ += int32(COMM_WIRE_HEADER_BYTES);
    packetsSent_ += 1;
    uint8 header[COMM_WIRE_HEADER_BYTES];
    CommWriteHeader(*packet, header);
    const int32 len = packet->data ? ClampLen(packet->len, COMM_MESSAGE_DATA_MAX) : 0;
    const std::clock_t start = std::clock();
    const std::clock_t limit = std::clock_t(double(ackTimeout_) * CLOCKS_PER_SEC / 1000.0);
    while (NetDriverSend(header, int(sizeof header), packet->data, len, packet->dest) == 0) {
        if (std::clock() - start > limit) return SetError(COMM_SEND_FAILED);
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
            if (!CommReadHeader(header, sizeof header, &rx_) || rx_.type == COMM_XFER_BLOCK_ID) {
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
        uint8* target = out->data;
        *out = rx_;
        out->data = target;
        // The driver's packet is outside input: never more than a link
        // message holds, and nothing without a buffer on either side.
        out->len = ClampLen(rx_.len, COMM_MESSAGE_DATA_MAX);
        if (!driverData_ || !target) out->len = 0;
        if (out->len > 0) std::memcpy(target, driverData_, size_t(out->len));
    }
    return DiscardPacket();
}

uint8 TNetwork::DiscardPacket() {
    pending_ = 0;
    driverData_ = nullptr;
    NetDriverRearm();
    return error_;
}

// ---------------------------------------------------------------------------
// The link manager

CommWaitProc SetCommWaitProc(CommWaitProc proc) {
    CommWaitProc old = gWaitProc;
    gWaitProc = proc;
    return old;
}

CommWaitProc GetCommWaitProc() { return gWaitProc; }

TCommMgr::TCommMgr() : device_(&TNULL::Instance()), waitCount_(0), ready_(0) {
    SetName("TCommMgr");
    if (!gCommMgr) {
        gCommMgr = this;
        gSaveMgr.Register(&TCommMgr::ArchiveCallback, "TCommMgr none v1");
    }
}

TCommMgr::~TCommMgr() {
    if (device_ && device_ != &TNULL::Instance()) delete device_;
    device_ = nullptr;
    if (gCommMgr == this) gCommMgr = nullptr;
}

uint8 TCommMgr::Open(TComm* device, int arg) {
    waitCount_ = 0;
    if (!device) return device_->GetError();
    device_ = device;
    ready_ = 0;
    return device_->Init(arg);
}

uint8 TCommMgr::Send(CommPacket* message, bool /*wait*/) {
    device_->ClearError();
    if (!message) return device_->SetError(COMM_SEND_FAILED);
    message->type = COMM_XFER_BLOCK_DATA;
    message->src = device_->Node();
    if (message->len < 0 || message->len > COMM_BLOCK_DATA_MAX) return device_->SetError(COMM_SEND_FAILED);
    // A block transfer arrives as message type 0.
    if (message->len >= COMM_PACKET_DATA_MAX) message->arg = 0;
    return device_->Send(message, false);
}

int TCommMgr::PacketAvailable(int* wSeqOut) {
    while (!ready_) {
        if (!device_->PacketAvailable() || device_->GetError() != COMM_OK) return 0;
        // Only data messages reach the reader; anything else is dropped.
        if (device_->Pending().type == COMM_XFER_BLOCK_DATA)
            ready_ = 1;
        else
            device_->DiscardPacket();
    }
    if (wSeqOut) *wSeqOut = device_->Pending().wSeq;
    return 1;
}

int TCommMgr::Receive(CommPacket* out, int32 capacity) {
    if (!ready_ && !PacketAvailable(nullptr)) return 1;
    if (!out) return 1;
    if (device_->Pending().len < 0 || device_->Pending().len > capacity) {
        DiscardMessage();
        return 1;
    }
    return Receive(out);
}

int TCommMgr::Receive(CommPacket* out) {
    if (!ready_ && !PacketAvailable(nullptr)) return 1;
    if (!out) return 1;
    ready_ = 0;
    return device_->Receive(out) == COMM_OK ? 0 : 1;
}

int TCommMgr::DiscardMessage() {
    if (ready_) device_->DiscardPacket();
    ready_ = 0;
    return 0;
}

int TCommMgr::Pump(bool /*showStats*/) {
    device_->PacketAvailable();
    return -1;
}

int TCommMgr::Archive(uint16 /*mode*/, FILE* /*file*/) { return 0; }

int TCommMgr::ArchiveCallback(uint16 mode, FILE* file) {
    return gCommMgr ? gCommMgr->Archive(mode, file) : 0;
}
