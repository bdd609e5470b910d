// The serial device; see TSERIAL.HPP.
#include "TSERIAL.HPP"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "COMMMGR.HPP"
#include "driver_linux.hpp"
#include "os_linux.hpp"

namespace {

TSerial* gCurrentSerial = nullptr;
bool gCloseRegistered = false;
TSerial::NumberSource gNumberSource = nullptr;

constexpr uint32 kPassMs = 1000;
constexpr int kPassesAfterSeen = 4;
constexpr char kConnectText[] = "Connecting";
constexpr size_t kConnectPrefix = sizeof kConnectText - 1;
constexpr char kConnectedText[] = "Have Connection";
// The handshake's last wait: (text length x 24000 + 864000) / line speed.
constexpr uint32 kWaitPerChar = 24000, kWaitBase = 864000;

uint16 Sum16(const uint8* bytes, int32 count) {
    return uint16(CommChecksum(bytes, count > 0 ? size_t(count) : 0) & 0xffffu);
}

uint16 Get16(const uint8* p) { return uint16(p[0] | (p[1] << 8)); }

uint32 DrawNumber() {
    uint32 n = 0;
    if (gNumberSource) return gNumberSource();
    std::random_device source;
    while (n == 0) n = source() & 0x7fffffffu;
    return n;
}

// The peer's number in a CONNECT packet's text: "Connecting" and decimal
// digits; false for anything else.
bool ParseConnect(const uint8* data, int32 len, uint32* out) {
    if (!data || len <= int32(kConnectPrefix) || len > 20) return false;
    if (std::memcmp(data, kConnectText, kConnectPrefix) != 0) return false;
    uint64_t v = 0;
    for (int32 i = int32(kConnectPrefix); i < len; ++i) {
        if (data[i] < '0' || data[i] > '9') return false;
        v = v * 10 + uint64_t(data[i] - '0');
        if (v > 0xffffffffull) return false;
    }
    *out = uint32(v);
    return true;
}

}  // namespace

void SerialWriteFrameHeader(int32 wSeq, int32 type, int32 arg, int32 len, uint16 dataSum, uint8 out[12]) {
    out[0] = uint8(wSeq);
    out[1] = uint8(type);
    out[2] = uint8(arg);
    out[3] = uint8(len);
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8(SERIAL_SIGNATURE >> (8 * i));
    const uint16 headerSum = Sum16(out, 8);
    out[8] = uint8(headerSum);
    out[9] = uint8(headerSum >> 8);
    out[10] = uint8(dataSum);
    out[11] = uint8(dataSum >> 8);
}

bool SerialFrameHeaderValid(const uint8* h) {
    const uint32 signature = uint32(h[4]) | (uint32(h[5]) << 8) | (uint32(h[6]) << 16) | (uint32(h[7]) << 24);
    return signature == SERIAL_SIGNATURE && h[1] <= SERIAL_TYPE_MAX && Get16(h + 8) == Sum16(h, 8);
}

// ---------------------------------------------------------------------------
// Life

TSerial::TSerial() {
    node_ = 0;
    std::memset(rxBuffer_, 0, sizeof rxBuffer_);
    std::memset(parts_, 0, sizeof parts_);
    gCurrentSerial = this;
    if (!gCloseRegistered) {
        std::atexit(&TSerial::CloseAtExit);
        gCloseRegistered = true;
    }
}

TSerial::~TSerial() {
    ClosePort();
    if (gCurrentSerial == this) gCurrentSerial = nullptr;
}

TSerial* TSerial::Current() { return gCurrentSerial; }

void TSerial::CloseAtExit() {
    if (gCurrentSerial) gCurrentSerial->ClosePort();
}

void TSerial::SetNumberSourceForTest(NumberSource source) { gNumberSource = source; }

void TSerial::ReleaseDriver() {
    delete portObj_;
    delete uart_;
    portObj_ = nullptr;
    uart_ = nullptr;
    control_ = nullptr;
    status_ = nullptr;
}

void TSerial::ClosePort() {
    ReleaseDriver();
    lineSpeed_ = SERIAL_DEFAULT_SPEED;
    port_ = 0;
    framePending_ = 0;
    nextSeq_ = 1;
    rxFill_ = 0;
    resyncing_ = false;
    ForgetParts();
    if (gCurrentSerial == this) gCurrentSerial = nullptr;
}

uint8 TSerial::SetPort(int32 port) {
    port_ = port;
    return error_;
}

int TSerial::AskWait(int phase) {
    CommWaitProc wait = GetCommWaitProc();
    return wait ? wait(phase) : 0;
}

uint8 TSerial::OpeningFailed() {
    // A port half open is no port: nothing is sent on it, no handshake runs.
    ReleaseDriver();
    return SetError(COMM_INIT_FAILED);
}

bool TSerial::MakePort() {
    if (portObj_) {
        // Opened again: the old port goes first (its line state with it).
        const int32 port = port_;
        ClosePort();
        port_ = port;
        gCurrentSerial = this;
    }
    if (port_ < 1 || port_ > 4) return false;
    uart_ = SerialUartCreate(port_ - 1, 0, 0, 4096, 2048);
    portObj_ = uart_ ? SerialPortCreate(uart_) : nullptr;
    return uart_ && portObj_;
}

uint8 TSerial::Init(int /*arg*/) {
    bytesSent_ = 0;
    packetsSent_ = 0;
    ackBody_ = false;
    ClearError();
    if (!MakePort()) return OpeningFailed();
    control_ = SerialPortControl(portObj_);
    status_ = SerialPortStatus(portObj_);
    if (!control_ || !status_) return OpeningFailed();
    SerialStatusConfigure(status_, 4, 12);
    if (SerialSetSpeed(control_, baud_) == -801) APanic("Could not set baud rate");
    return error_;
}

int TSerial::GetRemoteNodes(int* out) {
    if (out) out[0] = remoteNode_;
    return 1;
}

int TSerial::CheckLineStatus() {
    if (!status_) return 0;
    SerialStatusRead(status_);
    return SerialStatusError1(status_) || SerialStatusError2(status_) || SerialStatusError4(status_) ||
                   SerialStatusError8(status_)
               ? 1
               : 0;
}

// ---------------------------------------------------------------------------
// Sending

uint8 TSerial::WriteFrame(int32 wSeq, int32 type, int32 arg, const uint8* data, int32 len, uint16 dataSum) {
    const uint32 giveUp = CommNowMs() + SERIAL_TX_WAIT_MS;
    while (SerialTxBusy(portObj_) != 0)
        if (CommReached(CommNowMs(), giveUp)) return SetError(COMM_TIMEOUT_BUFFER_FULL);
    uint8 header[SERIAL_FRAME_HEADER_BYTES];
    SerialWriteFrameHeader(wSeq, type, arg, len, dataSum, header);
    SerialWrite(portObj_, header, SERIAL_FRAME_HEADER_BYTES);
    bytesSent_ += SERIAL_FRAME_HEADER_BYTES;
    if (data && len > 0) {
        SerialWrite(portObj_, data, len);
        bytesSent_ += len;
    }
    return error_;
}

uint8 TSerial::Send(CommPacket* packet, bool resend) {
    if (!portObj_) return error_;
    if (!packet || packet->len < 0 || packet->len > COMM_MESSAGE_DATA_MAX || (packet->len > 0 && !packet->data))
        return SetError(COMM_SEND_FAILED);
    NumberPacket(packet, resend);
    packet->src = node_;
    packet->dest = remoteNode_;
    packet->signature = int32(SERIAL_SIGNATURE);
    const uint16 wholeSum = Sum16(packet->data, packet->len);
    packet->dataSum = wholeSum;

    // The leading parts of a packet longer than a frame, then its last frame.
    int32 at = 0;
    while (packet->len - at > SERIAL_FRAME_DATA_MAX) {
        const uint8* part = packet->data + at;
        if (WriteFrame(packet->wSeq, SERIAL_PART_FRAME, packet->arg, part, SERIAL_FRAME_DATA_MAX,
                       Sum16(part, SERIAL_FRAME_DATA_MAX)) != COMM_OK)
            return error_;
        at += SERIAL_FRAME_DATA_MAX;
    }
    if (WriteFrame(packet->wSeq, packet->type, packet->arg, packet->len > 0 ? packet->data + at : nullptr,
                   packet->len - at, wholeSum) != COMM_OK)
        return error_;
    packetsSent_ += 1;
    return error_;
}

// ---------------------------------------------------------------------------
// Receiving

void TSerial::ReadMore(int32 count, int mode) {
    count = std::min(count, SERIAL_RX_BUFFER_BYTES - rxFill_);
    if (count <= 0) return;
    const int32 got = SerialRead(portObj_, rxBuffer_ + rxFill_, count, mode);
    rxFill_ += std::clamp<int32>(got, 0, count);
}

void TSerial::Drop(int32 count) {
    count = std::clamp<int32>(count, 0, rxFill_);
    std::memmove(rxBuffer_, rxBuffer_ + count, size_t(rxFill_ - count));
    rxFill_ -= count;
}

bool TSerial::FrameAtHead() {
    if (rxFill_ < SERIAL_FRAME_HEADER_BYTES) {
        const int32 waiting = SerialPoll(portObj_);
        ReadMore(std::min(waiting, SERIAL_FRAME_HEADER_BYTES - rxFill_), 3);
        if (rxFill_ < SERIAL_FRAME_HEADER_BYTES) return false;
    }
    if (!SerialFrameHeaderValid(rxBuffer_)) {
        // Noise on the line: the peer is asked once to send again what it
        // waits on, and the bytes up to the next valid header go.
        if (!resyncing_) {
            resyncing_ = true;
            CommPacket nak{};
            nak.type = COMM_DATA_NAK;
            const uint8 kept = error_;
            Send(&nak, false);
            error_ = kept;
        }
        CheckLineStatus();
        ReadMore(SERIAL_RX_BUFFER_BYTES - rxFill_, 1);
        int32 at = 1;
        while (at + SERIAL_FRAME_HEADER_BYTES <= rxFill_ && !SerialFrameHeaderValid(rxBuffer_ + at)) ++at;
        if (at + SERIAL_FRAME_HEADER_BYTES > rxFill_) {
            // No header in the buffer: only its last 11 bytes may still
            // begin one.
            Drop(std::max(1, rxFill_ - (SERIAL_FRAME_HEADER_BYTES - 1)));
            return false;
        }
        Drop(at);
    }
    const int32 need = SERIAL_FRAME_HEADER_BYTES + rxBuffer_[3];
    if (rxFill_ < need) ReadMore(need - rxFill_, 3);
    return rxFill_ >= need;
}

void TSerial::ForgetParts() {
    partsOn_ = false;
    partsBad_ = false;
    partsLen_ = 0;
}

// No packet has more than one leading part, so a part always begins its
// packet: one that comes while another's parts wait means that the rest of
// that one was lost (or that it is being sent again).
static_assert(COMM_MESSAGE_DATA_MAX < 2 * SERIAL_FRAME_DATA_MAX);

void TSerial::TakePart() {
    const uint8* h = rxBuffer_;
    const int32 len = h[3];
    ForgetParts();
    partsOn_ = true;
    partsSeq_ = h[0];
    partsArg_ = h[2];
    if (Sum16(h + SERIAL_FRAME_HEADER_BYTES, len) != Get16(h + 10)) partsBad_ = true;
    std::memcpy(parts_, h + SERIAL_FRAME_HEADER_BYTES, size_t(len));
    partsLen_ = len;
    Drop(SERIAL_FRAME_HEADER_BYTES + len);
}

int TSerial::PacketAvailable() {
    if (framePending_) return framePending_;
    if (!portObj_) return 0;
    for (;;) {
        if (!FrameAtHead()) return 0;
        resyncing_ = false;
        if (rxBuffer_[1] == SERIAL_PART_FRAME) {
            TakePart();
            continue;
        }
        break;
    }
    const uint8* h = rxBuffer_;
    headFrameLen_ = h[3];
    pendingBad_ = false;
    rx_ = CommPacket{};
    rx_.wSeq = h[0];
    rx_.type = h[1];
    rx_.arg = h[2];
    rx_.signature = int32(SERIAL_SIGNATURE);
    rx_.hdrSum = Get16(h + 8);
    rx_.dataSum = Get16(h + 10);
    if (partsOn_ && partsSeq_ == rx_.wSeq && partsArg_ == rx_.arg) {
        // The last frame of a longer packet: joined with its parts.
        if (partsLen_ + headFrameLen_ > COMM_MESSAGE_DATA_MAX) {
            partsBad_ = true;
        } else {
            std::memcpy(parts_ + partsLen_, h + SERIAL_FRAME_HEADER_BYTES, size_t(headFrameLen_));
            partsLen_ += headFrameLen_;
        }
        pendingBad_ = partsBad_;
        rx_.len = partsLen_;
        rx_.data = parts_;
    } else {
        ForgetParts();
        rx_.len = headFrameLen_;
        rx_.data = rxBuffer_ + SERIAL_FRAME_HEADER_BYTES;
    }
    framePending_ = 1;
    return framePending_;
}

uint8 TSerial::Receive(CommPacket* out) {
    ClearError();
    if (!framePending_ && !PacketAvailable()) return error_;
    const bool bad = pendingBad_ || Sum16(rx_.data, rx_.len) != uint16(rx_.dataSum);
    if (out) {
        out->wSeq = rx_.wSeq;
        out->type = rx_.type;
        out->arg = rx_.arg;
        out->len = out->data ? rx_.len : 0;
        out->signature = rx_.signature;
        out->hdrSum = rx_.hdrSum;
        out->dataSum = rx_.dataSum;
        if (out->len > 0) std::memcpy(out->data, rx_.data, size_t(out->len));
    }
    DiscardPacket();
    if (bad) SetError(COMM_BAD_CHECKSUM);
    return error_;
}

uint8 TSerial::DiscardPacket() {
    if (framePending_) {
        Drop(SERIAL_FRAME_HEADER_BYTES + headFrameLen_);
        ForgetParts();
    }
    framePending_ = 0;
    headFrameLen_ = 0;
    pendingBad_ = false;
    PacketAvailable();
    return error_;
}

// ---------------------------------------------------------------------------
// The handshake

uint8 TSerial::Connect() {
    if (!portObj_) return SetError(COMM_CONNECTION_FAILED);
    uint32 mine = DrawNumber();
    uint32 met = 0;  // a number both ends drew, passed by from then on
    bool metOne = false;
    char text[32];
    CommPacket connect{};
    auto compose = [&] {
        std::snprintf(text, sizeof text, "%s%u", kConnectText, unsigned(mine));
        connect.type = COMM_CONNECT;
        connect.len = int32(std::strlen(text));
        connect.data = reinterpret_cast<uint8*>(text);
    };
    compose();

    bool seen = false;
    int passes = kPassesAfterSeen;
    uint8 in[COMM_MESSAGE_DATA_MAX];
    for (;;) {
        if (seen) --passes;
        connect.arg = connect.dest = connect.src = 0;
        Send(&connect, false);
        OsDelay(kPassMs);
        bool ask = true;
        if (PacketAvailable()) {
            CommPacket peer{};
            peer.data = in;
            uint32 theirs = 0;
            if (Receive(&peer) == COMM_OK && peer.type == COMM_CONNECT && !seen &&
                ParseConnect(in, peer.len, &theirs) && !(metOne && theirs == met)) {
                if (mine < theirs) {
                    node_ = 1;
                    remoteNode_ = 0;
                    seen = true;
                } else if (mine > theirs) {
                    node_ = 0;
                    remoteNode_ = 1;
                    seen = true;
                } else {
                    // Both drew the same: each draws anew.
                    met = mine;
                    metOne = true;
                    while (mine == met) mine = DrawNumber();
                    compose();
                    ask = false;
                    if (AskWait(1) != 0) {
                        Disconnect();
                        break;
                    }
                }
            }
        }
        if (ask && AskWait(1) != 0) {
            // Cancelled: a handshake whose peer is known still finishes.
            Disconnect();
            break;
        }
        if (seen && passes <= 0) break;
    }
    if (!seen) return SetError(COMM_CONNECTION_FAILED);
    Send(&connect, false);
    // (No line speed, as after a failed wait for a call, counts as the first.)
    const uint32 speed = uint32(lineSpeed_ > 0 ? lineSpeed_ : SERIAL_DEFAULT_SPEED);
    OsDelay((uint32(connect.len) * kWaitPerChar + kWaitBase) / speed);
    CommPacket done{};
    done.type = COMM_CONNECT_OK;
    done.len = int32(sizeof kConnectedText - 1);
    done.data = reinterpret_cast<uint8*>(const_cast<char*>(kConnectedText));
    Send(&done, false);
    ClearError();
    return COMM_OK;
}
