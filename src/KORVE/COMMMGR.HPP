// The two-player link as the program's start-up, main loop and rooms use it:
// the link packet, the link devices (the do-nothing TNULL and the network
// device TNetwork over the platform's driver entry points) and the link
// manager TCommMgr.
//
// This build has no link driver (driver_linux.hpp: every entry point does
// nothing and answers 0 or null), so a network link starts and then fails to
// connect, and nothing ever arrives. The link manager here passes messages
// straight through its current device, one packet per message, without the
// acknowledgements, retries, block transfer and receive ring of the reliable
// packet layer; that layer replaces TCommMgr's bodies behind the same
// operations when it is built.
//
// CommPacket on the wire: the first 36 bytes, nine little-endian int32 fields
// (wSeq, type, arg, len, dest, src, signature, hdrSum, dataSum). In memory the
// packet also holds a reserved word and the address of its data, which is
// never sent and never saved.
//
// Main thread only.
#pragma once

#include <cstdio>
#include <type_traits>

#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "TYPES.HPP"

constexpr size_t COMM_WIRE_HEADER_BYTES = 36;
// The largest data of one packet and of any link message the game sends.
constexpr int32 COMM_PACKET_DATA_MAX = 452;
constexpr int32 COMM_MESSAGE_DATA_MAX = 468;
// The largest message sent as a block transfer (a message of
// COMM_PACKET_DATA_MAX bytes or more). Until the reliable packet layer splits
// it into packets, the manager hands such a message to the device whole, and
// it arrives with message type 0, as a block transfer delivers it.
constexpr int32 COMM_BLOCK_DATA_MAX = 1024;

// CommPacketType.
constexpr int32 COMM_XFER_BLOCK_DATA = 0;
constexpr int32 COMM_XFER_BLOCK_ID = 2;
constexpr int32 COMM_BLOCK_HEADER = 8;
constexpr int32 COMM_DATA_ACK = 11;
constexpr int32 COMM_DATA_NAK = 12;
constexpr int32 COMM_EMPTY_PACKET = 15;

// CommError.
constexpr uint8 COMM_OK = 0;
constexpr uint8 COMM_NULL_CLASS = 1;
constexpr uint8 COMM_INIT_FAILED = 2;
constexpr uint8 COMM_CONNECTION_FAILED = 3;
constexpr uint8 COMM_PACKET_NOT_AVAILABLE = 5;
constexpr uint8 COMM_SEND_FAILED = 8;
constexpr uint8 COMM_BAD_PACKET_TYPE = 17;
constexpr int COMM_ERROR_NAMES = 18;
// The error's name; codes without a name give "".
const char* CommErrorName(uint8 code);

// Game message types (the arg of a _XFER_BLOCK_DATA packet).
constexpr int32 VMSG_TURN = 0;
constexpr int32 VMSG_INIT = 4;
constexpr int32 VMSG_DISCONNECT = 6;

// A plain record without initialisers, so that it can sit in an object that
// a saved game brings back (write `CommPacket p{}` for a zeroed one).
struct CommPacket {
    int32 wSeq;
    int32 type;
    int32 arg;  // the message type
    int32 len;  // data bytes
    int32 dest;
    int32 src;
    int32 signature;
    int32 hdrSum;
    int32 dataSum;
    int32 reserved;
    uint8* data;  // where the len data bytes are; never sent, never saved
};
static_assert(std::is_trivial_v<CommPacket>);

// The 36-byte wire header of a packet, and reading one back (false when
// fewer than 36 bytes are given).
void CommWriteHeader(const CommPacket& p, uint8 out[COMM_WIRE_HEADER_BYTES]);
bool CommReadHeader(const uint8* in, size_t size, CommPacket* out);

// ---------------------------------------------------------------------------
// Link devices. A device lives in a system grip (never in a saved game).

class TComm : public Manager, public GripStorage {
public:
    TComm() = default;
    virtual ~TComm() = default;
    TComm(const TComm&) = delete;
    TComm& operator=(const TComm&) = delete;

    // The other nodes' count; their numbers into out (ascending) when given.
    virtual int GetRemoteNodes(int* out) = 0;
    virtual uint8 Init(int arg) = 0;
    virtual uint8 Connect() = 0;
    virtual uint8 Disconnect() = 0;
    virtual uint8 Send(CommPacket* packet, bool resend) = 0;
    // Copies the pending packet's header and len data bytes to out's data
    // (which the caller provides, at least COMM_MESSAGE_DATA_MAX bytes).
    virtual uint8 Receive(CommPacket* out) = 0;
    // Non-zero when a complete packet is pending; polls the driver when none is.
    virtual int PacketAvailable() = 0;
    virtual uint8 DiscardPacket() = 0;

    uint8 GetError() const { return error_; }
    uint8 SetError(uint8 code) { return error_ = code; }
    void ClearError() { error_ = COMM_OK; }
    int32 Node() const { return node_; }
    bool AckBody() const { return ackBody_; }
    // The header of the pending packet (valid while PacketAvailable is non-zero).
    const CommPacket& Pending() const { return rx_; }
    int32 AckTimeout() const { return ackTimeout_; }

protected:
    bool ackBody_ = false;
    int32 bytesSent_ = 0;
    int32 packetsSent_ = 0;
    int32 pending_ = 0;
    CommPacket rx_{};
    int32 node_ = -1;
    uint8 error_ = COMM_OK;
    int32 ackTimeout_ = 6000;  // milliseconds of the process clock
};

// The device of a link manager that has no other: every operation that acts
// fails with "NULL CLASS"; nothing is ever available.
class TNULL : public TComm {
public:
    TNULL() { error_ = COMM_NULL_CLASS; }
    int GetRemoteNodes(int*) override { return 0; }
    uint8 Init(int) override { return SetError(COMM_NULL_CLASS); }
    uint8 Connect() override { return SetError(COMM_NULL_CLASS); }
    uint8 Disconnect() override { return SetError(COMM_NULL_CLASS); }
    uint8 Send(CommPacket*, bool) override { return SetError(COMM_NULL_CLASS); }
    uint8 Receive(CommPacket*) override { return SetError(COMM_NULL_CLASS); }
    int PacketAvailable() override { return 0; }
    uint8 DiscardPacket() override { return SetError(COMM_NULL_CLASS); }

    // The one null device of the run.
    static TNULL& Instance();
};

// The network device over the platform's network driver.
class TNetwork : public TComm {
public:
    TNetwork();
    ~TNetwork() override;
    int GetRemoteNodes(int* out) override;
    uint8 Init(int arg) override;
    uint8 Connect() override;
    uint8 Disconnect() override { return error_; }
    uint8 Send(CommPacket* packet, bool resend) override;
    uint8 Receive(CommPacket* out) override;
    int PacketAvailable() override;
    uint8 DiscardPacket() override;

    // Shuts the driver down once, when it was started.
    static void ShutdownDriver();

private:
    uint8 rxData_[COMM_MESSAGE_DATA_MAX];
    const void* driverData_ = nullptr;  // the polled packet's data, inside the driver
};

// ---------------------------------------------------------------------------
// The link manager.

// The wait procedure of the serial and modem devices: phase 0 when a wait
// begins, 1 on every further call; non-zero cancels the wait.
using CommWaitProc = int (*)(int phase);
// Installs the wait procedure; returns the previous one.
CommWaitProc SetCommWaitProc(CommWaitProc proc);
CommWaitProc GetCommWaitProc();

class TCommMgr : public Manager, public Object {
public:
    // The first manager becomes the singleton and registers its archive
    // callback. Its device is the null device.
    TCommMgr();
    // Deletes the device unless it is the null device.
    ~TCommMgr() override;

    // Empties the wait room; a device given becomes current (the previous one
    // is not deleted) and the result is its Init (arg); with null the current
    // device's error.
    uint8 Open(TComm* device, int arg);
    uint8 Connect() { return device_->Connect(); }
    uint8 Disconnect() { return device_->Disconnect(); }
    uint8 GetError() const { return device_->GetError(); }
    int32 GetNodeId() const { return device_->Node(); }
    int GetRemoteNodes(int* out) { return device_->GetRemoteNodes(out); }
    TComm* Device() const { return device_; }

    // Sends one message (type _XFER_BLOCK_DATA, src the own node) through the
    // device. A message of a packet's size or more goes whole as a block
    // transfer (type 0); one longer than COMM_BLOCK_DATA_MAX is refused with
    // "SEND FAILED". wait is not used. Returns the device's error.
    uint8 Send(CommPacket* message, bool wait);
    // Whether a message is ready; its wSeq into wSeqOut when given.
    int PacketAvailable(int* wSeqOut);
    // 0 when a ready message was copied into out (header, and len data bytes
    // to out's data, which holds COMM_MESSAGE_DATA_MAX bytes), 1 when none
    // was ready.
    int Receive(CommPacket* out);
    // The same into a data buffer of capacity bytes: a ready message whose
    // length is outside 0..capacity is dropped unread and the answer is 1.
    int Receive(CommPacket* out, int32 capacity);
    // Drops the ready message unread; 0.
    int DiscardMessage();
    // Looks at the device once; -1 when nothing was taken.
    int Pump(bool showStats);

    // Saves and restores nothing.
    int Archive(uint16 mode, FILE* file) override;
    static int ArchiveCallback(uint16 mode, FILE* file);

private:
    TComm* device_;
    int32 waitCount_;
    int32 ready_;
};

// The one link manager; null before it exists and after the game deletes it.
extern TCommMgr* gCommMgr;
