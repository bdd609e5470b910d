// The link packet and the link device.
//
// A link device (TComm) moves single packets between the two machines of a
// link game, without reliability of its own; the link manager (COMMMGR.HPP)
// adds acknowledgements, retries and block transfer on top. The do-nothing
// device TNULL is what a link manager holds until it is given another; the
// network device is TNETWORK.HPP.
//
// CommPacket on the wire: the first 36 bytes, nine little-endian int32 fields
//   +0 wSeq       packet number, 1..255 (given by the device; 0: unnumbered)
//   +4 type       CommPacketType
//   +8 arg        message type (_XFER_BLOCK_DATA), the number acknowledged
//                 (DATA_ACK, DATA_NAK; 0 in a DATA_NAK: everything waiting),
//                 the chunk index (BLOCK_DATA), else 0
//   +12 len       data bytes
//   +16 dest, +20 src     receiving and sending node
//   +24 signature, +28 hdrSum, +32 dataSum   used by checksumming devices
// In memory the packet also holds a reserved word and the address of its
// data, which is never sent and never saved. The data bytes travel after
// the header.
//
// Main thread only.
#pragma once

#include <type_traits>

#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "TYPES.HPP"

constexpr size_t COMM_WIRE_HEADER_BYTES = 36;
// The data of one packet: at most 452 bytes (a block's chunk); a message of
// at most 451 goes as one packet, a longer one as a block transfer of
// chunks that arrives whole, with message type 0, in at most 10240 bytes.
constexpr int32 COMM_PACKET_DATA_MAX = 452;
constexpr int32 COMM_SINGLE_DATA_MAX = 451;
constexpr int32 COMM_BLOCK_DATA_MAX = 10240;
// The data area of a receive slot, and so the most a device copies out of
// one packet.
constexpr int32 COMM_MESSAGE_DATA_MAX = 468;

// CommPacketType.
constexpr int32 COMM_XFER_BLOCK_DATA = 0;
constexpr int32 COMM_XFER_BLOCK_REQUEST_ID = 1;
constexpr int32 COMM_XFER_BLOCK_ID = 2;
constexpr int32 COMM_BLOCK_HEADER = 8;
constexpr int32 COMM_BLOCK_DATA = 9;
constexpr int32 COMM_BLOCK_END = 10;
constexpr int32 COMM_DATA_ACK = 11;
constexpr int32 COMM_DATA_NAK = 12;
constexpr int32 COMM_CONNECT = 13;
constexpr int32 COMM_CONNECT_OK = 14;
constexpr int32 COMM_EMPTY_PACKET = 15;  // 16 is a name only
constexpr int COMM_PACKET_TYPE_NAMES = 17;
// The type's name; types without a name give "".
const char* CommPacketTypeName(int32 type);

// CommError.
constexpr uint8 COMM_OK = 0;
constexpr uint8 COMM_NULL_CLASS = 1;
constexpr uint8 COMM_INIT_FAILED = 2;
constexpr uint8 COMM_CONNECTION_FAILED = 3;
constexpr uint8 COMM_PACKET_NOT_AVAILABLE = 5;
constexpr uint8 COMM_UNEXPECTED_PACKET = 7;
constexpr uint8 COMM_SEND_FAILED = 8;
constexpr uint8 COMM_BAD_CHECKSUM = 9;
constexpr uint8 COMM_TIMEOUT = 10;
constexpr uint8 COMM_TIMEOUT_BUFFER_FULL = 12;
constexpr uint8 COMM_TIMEOUT_NO_ACK = 13;
constexpr uint8 COMM_BAD_PACKET_TYPE = 17;  // the receive ring is full
constexpr int COMM_ERROR_NAMES = 18;
// The error's name; codes without a name give "".
const char* CommErrorName(uint8 code);

// Game message types (the arg of a _XFER_BLOCK_DATA packet) that the
// engine's users share; the battle's own are in the game's WORLD.HPP.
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
// The nine wire fields of from into to; to's data address stays.
void CommCopyHeader(const CommPacket& from, CommPacket* to);

// The link's checksum: S = sum of b[i] x (i + 1) (unsigned, wrapping), then
// S + S / 65535; users keep the low 16 bits. 0 for no bytes.
uint32 CommChecksum(const uint8* bytes, size_t count);

// The link layer's millisecond clock (the platform's monotonic clock, which
// tests drive); its waits are differences of it.
uint32 CommNowMs();
// Whether the clock has reached the time (wrap-safe).
inline bool CommReached(uint32 now, uint32 when) { return int32(now - when) >= 0; }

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
    // Transmits one packet (header and len data bytes). resend: the packet
    // went out before; a numbering device keeps its number.
    virtual uint8 Send(CommPacket* packet, bool resend) = 0;
    // Copies the pending packet's header and len data bytes to out's data
    // (which the caller provides, at least COMM_MESSAGE_DATA_MAX bytes; a
    // device never copies more), then discards it.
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
    // Gives the packet the next number, 1..255 (after 255 comes 1), unless
    // it is a resend, which keeps its own.
    void NumberPacket(CommPacket* packet, bool resend);

    bool ackBody_ = false;
    int32 bytesSent_ = 0;
    int32 packetsSent_ = 0;
    int32 pending_ = 0;
    CommPacket rx_{};
    int32 node_ = -1;
    uint8 error_ = COMM_OK;
    int32 ackTimeout_ = 6000;  // milliseconds of CommNowMs
    uint8 nextSeq_ = 1;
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
