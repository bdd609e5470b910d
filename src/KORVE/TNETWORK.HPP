// The network device: link packets over the platform's network driver
// (driver_linux.hpp). Each device starts the driver afresh with its Init
// (once: a second Init only reports the error) and shuts it down when it
// goes, or at exit. Each packet goes to the driver as its 36-byte wire
// header and its data; the device numbers its packets (1..255, a resend
// keeps its number) so that acknowledgements name the packet they answer.
// A packet whose length is outside 0..468 (what a receive slot holds) is
// dropped on arrival.
//
// Connect waits for the peer (30 s at most); with a wait procedure
// (SetCommWaitProc) it asks it after every look, about once a millisecond,
// and a nonzero answer ends the wait ("CONNECTION FAILED").
//
// Without a network driver (the platform's settings switch one on) the
// driver starts and never connects: Connect reports "CONNECTION FAILED".
#pragma once

#include "TCOMM.HPP"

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

    // Shuts the driver down once, when it was started (at exit).
    static void ShutdownDriver();

private:
    const void* driverData_ = nullptr;  // the polled packet's data, inside the driver
};
