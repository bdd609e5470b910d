// The modem device; see TMODEM.HPP.
#include "TMODEM.HPP"

#include <cstring>

#include "driver_linux.hpp"

namespace {

constexpr int32 kCommandBudgetMs = 2000;
constexpr int32 kLineMs = 1000;
constexpr int kDialLines = 50;
constexpr int kAnswerPasses = 30;
// A driver that reports time left without using any would keep a command
// waiting for ever: no command reads more lines than this.
constexpr int kCommandLinesMax = 200;

bool Has(const char* line, const char* what) { return std::strstr(line, what) != nullptr; }

}  // namespace

TModem::TModem() { std::memset(response_, 0, sizeof response_); }

TModem::~TModem() {
    if (!onHook_ && modem_) modem_->HangUp();
    ReleaseModem();
}

void TModem::ReleaseModem() {
    delete modem_;
    modem_ = nullptr;
}

uint8 TModem::Init(int /*arg*/) {
    ackBody_ = false;
    ReleaseModem();
    if (!MakePort()) return OpeningFailed();
    modem_ = ModemDriverCreate();
    control_ = SerialPortControl(portObj_);
    status_ = SerialPortStatus(portObj_);
    if (!modem_ || !control_ || !status_) {
        ReleaseModem();
        return OpeningFailed();
    }
    ModemDriverSetReply(modem_, 800, "OK");
    modem_->Attach(portObj_, "Modem Initialization");
    modem_->Start();
    SerialStatusConfigure(status_, 4, 12);
    return COMM_OK;
}

uint8 TModem::Disconnect() {
    if (!onHook_ && modem_) modem_->HangUp();
    return error_;
}

int32 TModem::ReadLine(int32 timeoutMs) {
    response_[0] = 0;
    const int32 left = modem_ ? modem_->ReadLine(response_, MODEM_RESPONSE_BYTES, timeoutMs) : MODEM_LINE_DROPPED;
    response_[MODEM_RESPONSE_BYTES - 1] = 0;
    return left;
}

uint8 TModem::SendCommand(const char* text) {
    SetError(MODEM_NO_OK);
    response_[0] = 0;
    if (!modem_) return error_;
    modem_->Command(text ? text : "", 1);
    int32 budget = kCommandBudgetMs;
    for (int lines = 0; budget > 0 && lines < kCommandLinesMax; ++lines) {
        budget = ReadLine(budget);
        if (Has(response_, "OK")) {
            ClearError();
            break;
        }
    }
    return error_;
}

uint8 TModem::Dial(const char* number) {
    if (!modem_) return SetError(COMM_CONNECTION_FAILED);
    modem_->SetDialMethod(dialMethod);
    modem_->Dial(number ? number : "");
    onHook_ = false;
    SetError(COMM_CONNECTION_FAILED);
    AskWait(0);
    for (int line = 0; line < kDialLines; ++line) {
        ReadLine(kLineMs);
        if (Has(response_, "CONNECT")) {
            ClearError();
            return COMM_OK;
        }
        if (AskWait(1) != 0) {
            Disconnect();
            return SetError(COMM_CONNECTION_FAILED);
        }
        if (Has(response_, "NO DIALTONE")) return SetError(COMM_CONNECTION_FAILED);
    }
    Disconnect();
    return SetError(COMM_CONNECTION_FAILED);
}

int32 TModem::Answer() {
    if (!modem_) return 0;
    modem_->Answer();
    onHook_ = false;
    static constexpr struct {
        const char* line;
        int32 speed;
    } kSpeeds[] = {{"CONNECT 9600", 9600}, {"CONNECT 4800", 4800}, {"CONNECT 2400", 2400}, {"CONNECT 1200", 1200}};
    for (int pass = 0; pass < kAnswerPasses; ++pass) {
        ReadLine(kLineMs);
        for (const auto& s : kSpeeds)
            if (Has(response_, s.line)) {
                lineSpeed_ = s.speed;
                break;
            }
        if (Has(response_, "NO CARRIER") || AskWait(1) != 0) {
            lineSpeed_ = 0;
            break;
        }
    }
    if (lineSpeed_ <= 0) return 0;
    SerialSetSpeed(control_, lineSpeed_);
    return lineSpeed_;
}

uint8 TModem::WaitForCall() {
    AskWait(0);
    ClearError();
    if (modem_) {
        for (;;) {
            if (ReadLine(kLineMs) == MODEM_LINE_DROPPED || AskWait(1) != 0) break;
            if (std::strcmp(response_, "RING") == 0) {
                lineSpeed_ = Answer();
                if (lineSpeed_ == 0) break;
                ClearError();
                return COMM_OK;
            }
        }
    }
    lineSpeed_ = 0;
    Disconnect();
    return SetError(COMM_CONNECTION_FAILED);
}
