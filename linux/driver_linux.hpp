// Platform layer: the driver entry points of the link devices.
//
// The serial, modem and network devices of the two-player link call a serial-
// port library and a network driver through these functions. No serial or
// modem driver exists in this build (this machine has no serial port or
// modem to drive): those entry points take their caller's arguments, do
// nothing and return 0 or null, so a serial or modem link ends its opening
// in "INIT FAILED" (the port's control and status handles are null).
//
// The network driver is UDP between this machine and one peer, switched on
// by three settings (environment variables): VRH_NET_PORT, this machine's UDP
// port; VRH_NET_PEER_HOST and VRH_NET_PEER_PORT, the peer's host (a name or a
// numeric address) and port. Without any of them the network entry points
// keep their do-nothing results: the driver starts, never connects
// ("CONNECTION FAILED"), never accepts a packet and never finds one. With
// some but not all, or with a value that cannot be used, the driver refuses
// to start ("INIT FAILED") and logs why.
//
// On the wire every datagram starts with "VRHN" and a kind byte (and three
// zero bytes): kind 1, a greeting (+8 this side's number, +12 the number it
// heard from the peer, 0 while none), kind 2, a link packet (+8 its 36-byte
// header, +44 its data, as many bytes as the header's length, at most 468).
// Connecting greets the peer every 100 ms until each side has heard the
// other's number and its own number back (at most 30 s); the side with the
// larger number becomes node 0. Datagrams from any address but the peer's,
// and any that do not keep this layout, are dropped.
#pragma once

#include <cstdint>

// The serial-port and modem drivers. The devices make their driver objects
// through the create entry points, call them through the entry points below
// and release them with delete (the objects' virtual destructors). In this
// build the objects do nothing: a port gives no control or status handle
// (so a serial or modem opening fails with "INIT FAILED"), takes every byte
// and has none to give, and the modem answers every command with silence.
// A real driver, or a test's fake, makes objects of its own classes over
// these (SerialDriverSetFactoryForTest).
class SerialUart {
public:
    virtual ~SerialUart() = default;
};
// The port's control handle: the line speed.
class SerialControl {
public:
    virtual ~SerialControl() = default;
    // -801 means the speed was refused.
    virtual int SetSpeed(int32_t bitsPerSecond) = 0;
};
// The port's line-status handle: four line errors (bits 1, 2, 4, 8).
class SerialStatus {
public:
    virtual ~SerialStatus() = default;
    virtual void Configure(int arg1, int arg2) = 0;
    virtual void Read() = 0;
    virtual int Error(int bit) = 0;
};
class SerialPort {
public:
    virtual ~SerialPort() = default;
    // The handles belong to the port; null when it has none.
    virtual SerialControl* Control() { return nullptr; }
    virtual SerialStatus* Status() { return nullptr; }
    virtual int TxBusy() { return 0; }
    virtual void Write(const void* /*data*/, int32_t /*count*/) {}
    virtual int32_t Poll() { return 0; }
    virtual int32_t Read(void* /*buffer*/, int32_t /*count*/, int /*mode*/) { return 0; }
};

// The modem driver object. Its operations, in the order the modem device uses
// them, do nothing; ReadLine empties the buffer and reports no time left.
class ModemDriver {
public:
    virtual ~ModemDriver() = default;
    virtual void Attach(SerialPort* port, const char* title);
    virtual void SetDialMethod(int method);
    virtual void Dial(const char* number);
    virtual void HangUp();
    virtual void Command(const char* text, int wait);
    virtual void Answer();
    virtual void Start();
    // One result line of the modem into the buffer (at most size - 1
    // characters and a NUL); returns the milliseconds of the time-out left,
    // or -847 when the line dropped.
    virtual int32_t ReadLine(char* buffer, int size, int32_t timeoutMs);
    virtual void SetReply(int code, const char* reply);
};

// Serial-port library. The create entry points never give null.
SerialUart* SerialUartCreate(int portIndex, int arg1, int arg2, int rxBufferSize, int txBufferSize);
SerialPort* SerialPortCreate(SerialUart* uart);
SerialControl* SerialPortControl(SerialPort* port);
SerialStatus* SerialPortStatus(SerialPort* port);
void SerialStatusConfigure(SerialStatus* status, int arg1, int arg2);
// -801 means the line speed was refused.
int SerialSetSpeed(SerialControl* control, int32_t bitsPerSecond);
void SerialStatusRead(SerialStatus* status);
int SerialStatusError1(SerialStatus* status);
int SerialStatusError2(SerialStatus* status);
int SerialStatusError4(SerialStatus* status);
int SerialStatusError8(SerialStatus* status);
int SerialTxBusy(SerialPort* port);
void SerialWrite(SerialPort* port, const void* data, int32_t count);
// Number of received bytes waiting in the driver.
int32_t SerialPoll(SerialPort* port);
// Number of bytes copied into the buffer (at most count).
int32_t SerialRead(SerialPort* port, void* buffer, int32_t count, int mode);

// Modem driver.
ModemDriver* ModemDriverCreate();
void ModemDriverSetReply(ModemDriver* modem, int code, const char* reply);

// Test seam: while a factory is set, the create entry points make its
// objects (fake ports and modems of a test); null gives the do-nothing ones
// back. Not reachable from any player setting.
class SerialDriverFactory {
public:
    virtual ~SerialDriverFactory() = default;
    virtual SerialUart* MakeUart(int portIndex, int rxBufferSize, int txBufferSize) = 0;
    virtual SerialPort* MakePort(SerialUart* uart) = 0;
    virtual ModemDriver* MakeModem() = 0;
};
void SerialDriverSetFactoryForTest(SerialDriverFactory* factory);

// Network driver.
// The most data bytes of one packet the network driver carries.
constexpr int NET_DRIVER_DATA_MAX = 468;
// 0 when the driver started.
int NetDriverInit(int players);
// Nonzero when this machine joined the game: waits for the peer until it
// answers or the connect wait passes (on the machine's clock). With an idle
// the wait looks a millisecond at a time, on the program's clock (which the
// idle's sleeps move), and calls the idle after every look; a nonzero
// result gives the wait up (0).
using NetDriverIdle = int (*)();
int NetDriverConnect(int players, NetDriverIdle idle = nullptr);
int NetDriverNodeId();
int NetDriverNodeCount();
// Nonzero when the driver accepted the packet (for the one peer; the
// destination node is not otherwise used).
int NetDriverSend(const void* header, int headerSize, const void* data, int32_t dataLength,
                  int destinationNode);
// Nonzero when a packet has arrived: the header is copied and *data set to its
// data, valid until NetDriverRearm.
int NetDriverPoll(void* header, int headerSize, const void** data);
void NetDriverRearm();
void NetDriverShutdown();
// Test seams. Packets "arriving" from memory and sends that go nowhere, for
// fuzz targets of the link's readers: while an inbox is set, NetDriverPoll,
// NetDriverRearm and NetDriverSend are its. And the longest wait for the
// peer when connecting (30000 ms unless a test sets it).
struct NetDriverInbox {
    int (*poll)(void* header, int headerSize, const void** data);
    void (*rearm)();
    int (*send)(const void* header, int headerSize, const void* data, int32_t dataLength, int destinationNode);
};
void NetDriverSetInboxForTest(const NetDriverInbox* inbox);
void NetDriverSetConnectWaitForTest(uint32_t ms);
