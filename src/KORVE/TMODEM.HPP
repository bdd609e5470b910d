// The modem device: the serial device's frames and handshake over a
// telephone line, through a modem that the platform's modem driver drives
// with AT command lines and whose result lines ("OK", "CONNECT 9600",
// "RING", "NO CARRIER", "NO DIALTONE") it reads back.
//
// In use: the port and speed set, Init (the port and the modem driver
// made; the port's speed is set when a call is answered), the two command
// lines (SendCommand: the reset and the initialisation), then Dial or
// WaitForCall, then the handshake (Connect) and the packet traffic;
// Disconnect hangs up once the line was taken off the hook.
//
// Waits: a command 2000 ms for its "OK"; a dial 50 result lines of at most
// 1000 ms for "CONNECT"; an answer 30 of them (the last connect speed
// counts); a wait for a call until "RING" or the player cancels. Dialling
// and waiting ask the wait procedure (SetCommWaitProc) on every line.
//
// Main thread only.
#pragma once

#include "TSERIAL.HPP"

class ModemDriver;

constexpr int32 MODEM_RESPONSE_BYTES = 81;
constexpr uint8 MODEM_NO_OK = 19;  // a command that was not answered "OK" (a code without a name)
constexpr int32 MODEM_DIAL_TONE = 10;
constexpr int32 MODEM_DIAL_PULSE = 9;
constexpr int32 MODEM_LINE_DROPPED = -847;

class TModem : public TSerial {
public:
    TModem();
    // Hangs up (unless on the hook) and releases the modem driver.
    ~TModem() override;
    uint8 Init(int arg) override;
    // Hangs up unless on the hook; the error as it was.
    uint8 Disconnect() override;

    // One command line; waits for "OK" (else the error stays 19).
    uint8 SendCommand(const char* text);
    // Dials and waits for the connection; 0 or "CONNECTION FAILED".
    uint8 Dial(const char* number);
    // Waits for the telephone to ring and answers; 0 or "CONNECTION FAILED".
    uint8 WaitForCall();
    // Takes the call: the connect speed (the port then runs at it), or 0.
    int32 Answer();

    int32 dialMethod = MODEM_DIAL_TONE;  // 9 for the second dial mode
    const char* Response() const { return response_; }
    bool OnHook() const { return onHook_; }
    ModemDriver* Driver() const { return modem_; }

private:
    // One result line into the response (always terminated).
    int32 ReadLine(int32 timeoutMs);
    void ReleaseModem();

    ModemDriver* modem_ = nullptr;
    char response_[MODEM_RESPONSE_BYTES];
    bool onHook_ = true;
};
