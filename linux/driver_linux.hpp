// Platform layer: the driver entry points of the link devices.
//
// The serial, modem and network devices of the two-player link call a serial-
// port library and a network driver through these functions. No such driver
// exists in this build: every entry point takes its caller's arguments, does
// nothing and returns 0 or null. The link layer turns that into its failure
// states: a serial or modem link ends its opening in "INIT FAILED" (the port's
// control and status handles are null), a network link starts and then fails
// to connect ("CONNECTION FAILED"), sending is never accepted and polling never
// finds a packet. A real transport would plug in behind the same functions.
#pragma once

#include <cstdint>

// Driver objects that the devices allocate and hand to the create entry
// points; they are released by the devices through their virtual destructors.
struct SerialUart {
    virtual ~SerialUart() = default;
};
struct SerialPort {
    virtual ~SerialPort() = default;
};
// Handles the port gives out; never produced in this build.
struct SerialControl;
struct SerialStatus;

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
    // Returns the milliseconds of the time-out left, or -847 when the line dropped.
    virtual int32_t ReadLine(char* buffer, int size, int32_t timeoutMs);
};

// Serial-port library.
void SerialUartCreate(SerialUart* uart, int portIndex, int arg1, int arg2, int rxBufferSize,
                      int txBufferSize);
void SerialPortCreate(SerialPort* port, SerialUart* uart);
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
void ModemDriverCreate(ModemDriver* modem);
void ModemDriverSetReply(ModemDriver* modem, int code, const char* reply);

// Network driver.
// 0 when the driver started.
int NetDriverInit(int players);
// Nonzero when this machine joined the game.
int NetDriverConnect(int players);
int NetDriverNodeId();
int NetDriverNodeCount();
// Nonzero when the driver accepted the packet.
int NetDriverSend(const void* header, int headerSize, const void* data, int32_t dataLength,
                  int destinationNode);
// Nonzero when a packet has arrived: the header is copied and *data set to its
// data, valid until NetDriverRearm.
int NetDriverPoll(void* header, int headerSize, const void** data);
void NetDriverRearm();
void NetDriverShutdown();
// Test seam: packets "arriving" from memory, for fuzz targets of the link's
// readers. While an inbox is set, NetDriverPoll and NetDriverRearm are its.
struct NetDriverInbox {
    int (*poll)(void* header, int headerSize, const void** data);
    void (*rearm)();
};
void NetDriverSetInboxForTest(const NetDriverInbox* inbox);
