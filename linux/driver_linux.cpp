#include "driver_linux.hpp"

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

void SerialUartCreate(SerialUart*, int, int, int, int, int) {}
void SerialPortCreate(SerialPort*, SerialUart*) {}
SerialControl* SerialPortControl(SerialPort*) { return nullptr; }
SerialStatus* SerialPortStatus(SerialPort*) { return nullptr; }
void SerialStatusConfigure(SerialStatus*, int, int) {}
int SerialSetSpeed(SerialControl*, int32_t) { return 0; }
void SerialStatusRead(SerialStatus*) {}
int SerialStatusError1(SerialStatus*) { return 0; }
int SerialStatusError2(SerialStatus*) { return 0; }
int SerialStatusError4(SerialStatus*) { return 0; }
int SerialStatusError8(SerialStatus*) { return 0; }
int SerialTxBusy(SerialPort*) { return 0; }
void SerialWrite(SerialPort*, const void*, int32_t) {}
int32_t SerialPoll(SerialPort*) { return 0; }
int32_t SerialRead(SerialPort*, void*, int32_t, int) { return 0; }

void ModemDriverCreate(ModemDriver*) {}
void ModemDriverSetReply(ModemDriver*, int, const char*) {}

int NetDriverInit(int) { return 0; }
int NetDriverConnect(int) { return 0; }
int NetDriverNodeId() { return 0; }
int NetDriverNodeCount() { return 0; }
int NetDriverSend(const void*, int, const void*, int32_t, int) { return 0; }
namespace {
const NetDriverInbox* gInbox = nullptr;
}  // namespace

void NetDriverSetInboxForTest(const NetDriverInbox* inbox) { gInbox = inbox; }

int NetDriverPoll(void* header, int headerSize, const void** data) {
    return gInbox ? gInbox->poll(header, headerSize, data) : 0;
}

void NetDriverRearm() {
    if (gInbox) gInbox->rearm();
}
void NetDriverShutdown() {}
