// Bytes from the serial line (outside input) as the serial device reads them
// from its port driver, in pieces of any size: frames, parts of long
// packets, noise. No packet longer than a receive slot, nothing read or
// written past the device's buffers, the buffer never stalled (every byte
// given is taken in or dropped), and every packet handed over checked.
//
// Input: the first byte gives the sizes of the pieces the port hands over
// (1 + byte % 64 for each, cycling through the input's first 8 bytes), the
// rest is the line.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <vector>

#include "TSERIAL.HPP"
#include "driver_linux.hpp"
#include "fuzz_support.hpp"
#include "os_linux.hpp"

using namespace vrhfuzz;

namespace {

const uint8_t* gLine = nullptr;
size_t gLineSize = 0, gAt = 0;
const uint8_t* gSizes = nullptr;
size_t gSizeCount = 0, gNextSize = 0;
size_t gReadable = 0;  // what the port offers just now

struct NoControl : SerialControl {
    int SetSpeed(int32_t) override { return 0; }
};
struct NoStatus : SerialStatus {
    void Configure(int, int) override {}
    void Read() override {}
    int Error(int) override { return 0; }
};

class LinePort : public SerialPort {
public:
    SerialControl* Control() override { return &control_; }
    SerialStatus* Status() override { return &status_; }
    int32_t Poll() override {
        if (gReadable == 0 && gAt < gLineSize) {
            gReadable = 1 + gSizes[gNextSize++ % gSizeCount] % 64;
            gReadable = std::min(gReadable, gLineSize - gAt);
        }
        return int32_t(gReadable);
    }
    int32_t Read(void* buffer, int32_t count, int) override {
        Poll();
        const size_t n = std::min(size_t(count), gReadable);
        std::memcpy(buffer, gLine + gAt, n);
        gAt += n;
        gReadable -= n;
        return int32_t(n);
    }

private:
    NoControl control_;
    NoStatus status_;
};

class Factory : public SerialDriverFactory {
public:
    SerialUart* MakeUart(int, int, int) override { return new SerialUart; }
    SerialPort* MakePort(SerialUart*) override { return new LinePort; }
    ModemDriver* MakeModem() override { return new ModemDriver; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Factory factory;
    static bool started = false;
    if (!started) {
        EnterDataCopy("serial");
        StartEngine();
        SerialDriverSetFactoryForTest(&factory);
        started = true;
    }
    if (size < 2 || size > (1u << 14)) return 0;
    gSizes = data;
    gSizeCount = std::min<size_t>(8, size);
    gNextSize = 0;
    gLine = data + 1;
    gLineSize = size - 1;
    gAt = 0;
    gReadable = 0;

    TSerial* d = new (NewSystem) TSerial;
    d->SetPort(1);
    Check(d->Init(0) == COMM_OK, "the fuzz port opens");
    uint8 buffer[COMM_MESSAGE_DATA_MAX + 16];
    // Every look takes something in while the line has bytes: it cannot
    // stall, so the line is used up within a bound of looks.
    for (size_t looks = 0; looks < 4 * gLineSize + 64; ++looks) {
        if (d->PacketAvailable()) {
            std::memset(buffer, 0xa5, sizeof buffer);
            CommPacket p{};
            p.data = buffer;
            const uint8 e = d->Receive(&p);
            Check(p.len >= 0 && p.len <= COMM_MESSAGE_DATA_MAX, "a packet longer than a receive slot");
            Check(buffer[COMM_MESSAGE_DATA_MAX] == 0xa5, "written past the packet's buffer");
            Check(p.type >= 0 && p.type <= SERIAL_TYPE_MAX && p.type != SERIAL_PART_FRAME,
                  "a frame handed over that no packet is");
            Check(e == COMM_OK || e == COMM_BAD_CHECKSUM, "a reception error without a name");
        }
        Check(d->Buffered() >= 0 && d->Buffered() <= SERIAL_RX_BUFFER_BYTES, "the buffer's count out of bounds");
        if (gAt >= gLineSize && gReadable == 0 && !d->PacketAvailable()) break;
    }
    Check(gAt >= gLineSize, "the line stalled with bytes not taken in");
    delete d;
    return 0;
}
