// The serial device: link packets over a serial cable, through the
// platform's serial-port driver (driver_linux.hpp). TModem (TMODEM.HPP)
// extends it for a telephone line.
//
// FRAMES. Each packet goes on the line as one frame or more, each a 12-byte
// header and its data:
//   +0 wSeq  +1 type  +2 arg  +3 len        (the packet's fields, low 8 bits)
//   +4 signature 0xaceace88 (bytes 88 ce ea ac)
//   +8 CommChecksum of bytes 0..7, low 16 bits, little-endian
//   +10 CommChecksum of the data, low 16 bits, little-endian
// then len data bytes. dest and src do not travel. A header is valid when
// the signature matches, the type is at most 19 and its checksum holds.
// A packet of at most 255 data bytes is one such frame. A longer one (the
// packet layer hands devices up to 452 bytes, more than the one-byte length
// holds) goes as leading frames of type 18 (SERIAL_PART_FRAME), 255 data
// bytes each, with the packet's number and arg and the checksum of their own
// data, then a last frame of the packet's own type with the rest (1 to 255
// bytes), whose data checksum covers the whole packet's data. The receiver
// joins the parts of one number before the packet reaches the packet layer;
// a part lost or damaged on the way leaves the whole packet with "BAD
// CHECKSUM", which the packet layer refuses by number so that it comes again.
// At most COMM_MESSAGE_DATA_MAX (468) data bytes make one packet.
//
// RECEIVING. The device reads the driver's bytes into its own 536-byte
// buffer. A head that is no valid header makes it ask the peer once for
// everything outstanding (a DATA_NAK naming 0) and skip to the next valid
// header; bytes that cannot begin one are dropped (all but the last 11), so
// line noise never stalls the reception.
//
// THE HANDSHAKE (Connect). Each end sends CONNECT packets ("Connecting%d"
// with a number of its own) one a second and reads the peer's; the larger
// number becomes node 0. The number comes from the system's random source,
// so the two machines draw different ones; should they still meet the same
// number, each draws anew and from then on passes by packets that carry the
// number they met. Four more CONNECT packets go out after the peer's number
// is known, then a last one and CONNECT_OK ("Have Connection"). The wait
// procedure (SetCommWaitProc) is asked on every pass and may cancel.
//
// One serial device is the current one (the last made); at program exit its
// port is closed. Every device has its own buffer and driver objects.
//
// Main thread only.
#pragma once

#include "TCOMM.HPP"

class SerialUart;
class SerialPort;
class SerialControl;
class SerialStatus;

constexpr uint32 SERIAL_SIGNATURE = 0xaceace88u;
constexpr int32 SERIAL_FRAME_HEADER_BYTES = 12;
constexpr int32 SERIAL_FRAME_DATA_MAX = 255;
constexpr int32 SERIAL_RX_BUFFER_BYTES = 536;
constexpr int32 SERIAL_PART_FRAME = 18;  // a leading part of a longer packet
constexpr int32 SERIAL_TYPE_MAX = 19;
constexpr int32 SERIAL_DEFAULT_SPEED = 38400;
constexpr uint32 SERIAL_TX_WAIT_MS = 9999;

// The 12-byte frame header of the packet's fields (checksums included).
void SerialWriteFrameHeader(int32 wSeq, int32 type, int32 arg, int32 len, uint16 dataSum, uint8 out[12]);
// Whether 12 bytes begin a valid frame.
bool SerialFrameHeaderValid(const uint8* header);

class TSerial : public TComm {
public:
    TSerial();
    ~TSerial() override;

    int GetRemoteNodes(int* out) override;
    uint8 Init(int arg) override;
    uint8 Connect() override;
    uint8 Disconnect() override { return error_; }
    uint8 Send(CommPacket* packet, bool resend) override;
    uint8 Receive(CommPacket* out) override;
    int PacketAvailable() override;
    uint8 DiscardPacket() override;
    // The serial port, 1 to 4 (the UART is made for port - 1).
    virtual uint8 SetPort(int32 port);
    // Releases this device's driver objects; line speed, port and packet
    // numbers back to their first values.
    virtual void ClosePort();

    void SetBaudRate(int32 baud) { baud_ = baud; }
    // 1 when the port's status reports a line error (a trace point).
    int CheckLineStatus();
    // Closes the current serial device's port (registered at the first
    // construction to run at program exit).
    static void CloseAtExit();
    static TSerial* Current();

    int32 Port() const { return port_; }
    int32 Baud() const { return baud_; }
    int32 LineSpeed() const { return lineSpeed_; }
    int32 RemoteNode() const { return remoteNode_; }
    uint8 NextSeq() const { return nextSeq_; }
    bool PortOpen() const { return portObj_ != nullptr; }
    // Bytes waiting in the receive buffer.
    int32 Buffered() const { return rxFill_; }

    // Test seam: the source of the handshake's own numbers (null: the
    // system's random source). Not reachable from any player setting.
    using NumberSource = uint32 (*)();
    static void SetNumberSourceForTest(NumberSource source);

protected:
    // The wait procedure, asked with the phase; 0 without one.
    static int AskWait(int phase);
    // Makes the UART and the port; false when the port number is outside
    // 1..4.
    bool MakePort();
    // Releases the driver objects of an opening that failed; "INIT FAILED".
    uint8 OpeningFailed();
    void ReleaseDriver();

    SerialPort* portObj_ = nullptr;
    SerialControl* control_ = nullptr;
    SerialStatus* status_ = nullptr;
    SerialUart* uart_ = nullptr;
    int32 lineSpeed_ = SERIAL_DEFAULT_SPEED;
    int32 baud_ = SERIAL_DEFAULT_SPEED;
    int32 port_ = 0;
    int32 framePending_ = 0;
    int32 remoteNode_ = 0;

private:
    // Whether a complete frame whose header holds stands at the buffer's head.
    bool FrameAtHead();
    void ReadMore(int32 count, int mode);
    void Drop(int32 count);
    // The head frame, a leading part, into the part buffer.
    void TakePart();
    void ForgetParts();
    uint8 WriteFrame(int32 wSeq, int32 type, int32 arg, const uint8* data, int32 len, uint16 dataSum);

    uint8 rxBuffer_[SERIAL_RX_BUFFER_BYTES];
    int32 rxFill_ = 0;
    bool resyncing_ = false;  // asked the peer once for this loss already
    // The packet being joined from its parts.
    uint8 parts_[COMM_MESSAGE_DATA_MAX];
    int32 partsLen_ = 0;
    bool partsOn_ = false;
    bool partsBad_ = false;
    int32 partsSeq_ = 0, partsArg_ = 0;
    int32 headFrameLen_ = 0;  // the data of the pending packet's last frame
    bool pendingBad_ = false;
};
