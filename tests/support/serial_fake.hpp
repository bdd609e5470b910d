// A fake serial-port and modem driver for tests (never part of the program):
// a serial line in memory between two ports, and a modem that answers from
// a script.
//
// While a FakeSerialLine lives, the platform's create entry points make its
// objects: each port a device opens gets an object of its own, joined to one
// end of the line by its number (ports 1 and 3 end 0, ports 2 and 4 end 1);
// what one end writes the other end reads, byte for byte, unless the line is
// cut. A test may also put bytes straight into an end's input, read what an
// end wrote, refuse a line speed, hold the transmitter busy, take the port's
// handles away (as the program's own driver has none) and give every modem
// a script.
//
// Two devices may be driven by two threads that take turns, as LinkPair's
// ends are (link_pair.hpp): the caller's thread drives end 0, StartPeer runs
// a body for end 1; an end that finds nothing to read hands the turn over,
// and when neither side had anything to do since, the clock moves on by the
// idle step (through the advance function the test gives).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver_linux.hpp"
#include "peer_turns.hpp"

namespace vrhtest {

// One result line of the scripted modem and the milliseconds of the
// time-out it reports left (-1: all but 1 ms of what it was given is left;
// -847 the line dropped).
struct ModemLine {
    std::string text;
    int32_t left = -1;
};

class FakeSerialLine {
public:
    // advance moves the test's clock on by the milliseconds (may be empty).
    explicit FakeSerialLine(std::function<void(uint32_t ms)> advance = {}, uint32_t idleStepMs = 10);
    ~FakeSerialLine();
    FakeSerialLine(const FakeSerialLine&) = delete;
    FakeSerialLine& operator=(const FakeSerialLine&) = delete;

    // Bytes put into an end's input, as if the other end had written them.
    void Feed(int end, const std::vector<uint8_t>& bytes);
    // What an end wrote (and forgetting it).
    std::vector<uint8_t> Written(int end) const;
    void ClearWritten(int end);
    size_t Waiting(int end) const;
    // Both ends' input and record of writing emptied (for the next case).
    void Clear();
    // Written bytes no longer reach the other end.
    void Cut(bool on);
    // Ports opened on the end from now on have no control or status handle.
    void NoHandles(int end, bool on);
    void RefuseSpeed(int end, bool on);
    void TxBusy(int end, bool on);
    // The speeds set on an end's port, in order, and the port indexes the
    // UARTs were made for.
    std::vector<int32_t> Speeds(int end) const;
    std::vector<int> UartPorts() const;
    // Driver objects of this line still alive.
    int Alive() const;

    // The modem: its result lines, taken one a ReadLine; when they run out
    // every read times out with an empty line. What the device asked of it,
    // one text a call ("attach Modem Initialization", "start", "reply 800
    // OK", "method 10", "dial 555", "command Z", "answer", "hangup",
    // "read 1000").
    void Script(const std::vector<ModemLine>& lines);
    std::vector<std::string> ModemCalls() const;
    int ModemReads() const;

    // Called (on the test's thread, outside the line's lock) whenever end 0
    // (or, without a peer's thread, either end) or a modem finds nothing to
    // read: the number of such times so far.
    std::function<void(int idleCount)> onIdle;

    void StartPeer(std::function<void(const std::atomic<bool>& stop)> body);
    // Takes turns with the peer until its body has returned.
    void FinishPeer();
    void StopPeer();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread peer_;
};

}  // namespace vrhtest
