// The link devices' driver entry points: no driver, and results that make the
// serial and modem openings fail and the network never connect.
#include <gtest/gtest.h>

#include "driver_linux.hpp"

namespace {

TEST(Drivers, SerialAndModemOpeningFindNoPortHandles) {
    SerialUart* uart = new SerialUart;
    SerialPort* port = new SerialPort;
    SerialUartCreate(uart, 0, 0, 0, 4096, 2048);
    SerialPortCreate(port, uart);
    EXPECT_EQ(SerialPortControl(port), nullptr);
    EXPECT_EQ(SerialPortStatus(port), nullptr);
    EXPECT_NE(SerialSetSpeed(nullptr, 9600), -801);
    SerialStatusRead(nullptr);
    EXPECT_EQ(SerialStatusError1(nullptr) | SerialStatusError2(nullptr) |
                  SerialStatusError4(nullptr) | SerialStatusError8(nullptr),
              0);
    EXPECT_EQ(SerialTxBusy(port), 0);
    char buf[16] = {'k'};
    SerialWrite(port, buf, 12);
    EXPECT_EQ(SerialPoll(port), 0);
    EXPECT_EQ(SerialRead(port, buf, 12, 3), 0);
    EXPECT_EQ(buf[0], 'k');

    ModemDriver* modem = new ModemDriver;
    ModemDriverCreate(modem);
    ModemDriverSetReply(modem, 800, "OK");
    char line[81] = "stale";
    EXPECT_EQ(modem->ReadLine(line, sizeof line, 1000), 0);
    EXPECT_STREQ(line, "");
    delete modem;
    delete port;
    delete uart;
}

TEST(Drivers, NetworkStartsButNeverConnectsSendsOrReceives) {
    EXPECT_EQ(NetDriverInit(2), 0);
    EXPECT_EQ(NetDriverConnect(2), 0);
    EXPECT_EQ(NetDriverNodeId(), 0);
    EXPECT_EQ(NetDriverNodeCount(), 0);
    unsigned char header[36] = {};
    EXPECT_EQ(NetDriverSend(header, 36, nullptr, 0, 1), 0);
    const void* data = header;
    EXPECT_EQ(NetDriverPoll(header, 36, &data), 0);
    EXPECT_EQ(data, header);  // nothing arrived, nothing stored
    NetDriverRearm();
    NetDriverShutdown();
}

}  // namespace
