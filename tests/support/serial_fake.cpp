// The fake serial line and modem; see serial_fake.hpp.
#include "serial_fake.hpp"

#include <algorithm>
#include <cstring>

namespace vrhtest {

// The line and its driver objects share this through shared_ptr, so an object that outlives the
// line still finds it. The mutex m guards it. moved counts deliveries into an end's input: if it
// is the same before and after a turn, nothing arrived meanwhile.
struct FakeSerialLine::State : PeerTurns {
    std::function<void(uint32_t)> advance;
    uint32_t step = 10;
    uint64_t moved = 0;
    int idles = 0;
    bool cut = false;
    struct End {
        std::deque<uint8_t> in;
        std::vector<uint8_t> written;
        std::vector<int32_t> speeds;
        bool noHandles = false, refuseSpeed = false, txBusy = false;
    } ends[2];
    std::vector<int> uartPorts;
    int alive = 0;
    std::deque<ModemLine> script;
    std::vector<std::string> calls;
    int reads = 0;
    std::function<void(int)>* onIdle = nullptr;

    // Idle and FinishPeer call this with the lock held, so the advance function must not call the
    // line's own methods, which take the same lock.
    void Advance(uint32_t ms) {
        if (advance) advance(ms);
    }
    // The hook, without the lock (it may drive the program).
    void Hook(std::unique_lock<std::mutex>& l) {
        // Counted even when no hook is set, and in one count for ports and modem reads, so a hook
        // set late does not start at 1.
        const int n = ++idles;
        if (!onIdle || !*onIdle) return;
        l.unlock();
        (*onIdle)(n);
        l.lock();
    }
    // Nothing for end me: the turn goes to the other side when it takes
    // part; when neither side had anything to do, time passes.
    void Idle(int me, std::unique_lock<std::mutex>& l) {
        if (me == 0 || !peerRunning) Hook(l);
        // A peer told to stop neither waits nor moves the clock; its poll comes back so that its
        // body can see the stop flag.
        if (me == 1 && stop) return;
        // (Without a peer's thread the caller drives either end alone.)
        const bool otherTakesPart = peerRunning && !stop;
        if (otherTakesPart) {
            // Say moved is 5 when end 0 hands over. If end 1 writes, it is 6 when the turn comes
            // back, and end 0 returns to its new bytes with no time passed. If end 1 finds nothing
            // either, it is still 5 and the clock moves on by step, so that time-outs can run out.
            const uint64_t before = moved;
            turn = 1 - me;
            cv.notify_all();
            cv.wait(l, [&] { return turn == me || (me == 1 && stop); });
            if (moved != before || (me == 1 && stop)) return;
        }
        Advance(step);
    }
};

namespace {

using State = FakeSerialLine::State;

// Carries the port index from MakeUart to MakePort, which picks the end of the line by it.
class FakeUart : public SerialUart {
public:
    FakeUart(std::shared_ptr<State> s, int portIndex) : state(std::move(s)), index(portIndex) {
        std::lock_guard l(state->m);
        ++state->alive;
        state->uartPorts.push_back(portIndex);
    }
    ~FakeUart() override {
        std::lock_guard l(state->m);
        --state->alive;
    }
    std::shared_ptr<State> state;
    int index;
};

class FakeControl : public SerialControl {
public:
    FakeControl(State* s, int e) : state(s), end(e) {}
    // The speed is recorded before the refusal is looked at, so Speeds lists refused ones too.
    int SetSpeed(int32_t bps) override {
        std::lock_guard l(state->m);
        state->ends[end].speeds.push_back(bps);
        return state->ends[end].refuseSpeed ? -801 : 0;
    }
    State* state;
    int end;
};

class FakeStatus : public SerialStatus {
public:
    void Configure(int, int) override {}
    void Read() override {}
    int Error(int) override { return 0; }
};

class FakePort : public SerialPort {
public:
    // control takes its pointer from the member, since s has been moved from by then. For this
    // state must stay declared before control, and it also keeps the State alive for control's
    // plain pointer.
    FakePort(std::shared_ptr<State> s, int e) : state(std::move(s)), end(e), control(state.get(), e) {
        std::lock_guard l(state->m);
        ++state->alive;
        // Settled once at opening: a later NoHandles does not change a port that is already open.
        handles = !state->ends[end].noHandles;
    }
    ~FakePort() override {
        std::lock_guard l(state->m);
        --state->alive;
    }
    SerialControl* Control() override { return handles ? &control : nullptr; }
    SerialStatus* Status() override { return handles ? &status : nullptr; }
    int TxBusy() override {
        std::lock_guard l(state->m);
        return state->ends[end].txBusy ? 1 : 0;
    }
    void Write(const void* data, int32_t count) override {
        std::lock_guard l(state->m);
        const uint8_t* b = static_cast<const uint8_t*>(data);
        state->ends[end].written.insert(state->ends[end].written.end(), b, b + count);
        // On a cut line the bytes are still in the record of writing, but moved stays as it is, so
        // the other end sees an idle line and time goes on.
        if (state->cut) return;
        auto& to = state->ends[1 - end].in;
        to.insert(to.end(), b, b + count);
        ++state->moved;
    }
    // An empty input gives up the turn or lets time pass once, then the size is taken again,
    // because the hook or the other end may have delivered bytes. It can still return 0, so
    // callers poll again.
    int32_t Poll() override {
        std::unique_lock l(state->m);
        if (state->ends[end].in.empty()) state->Idle(end, l);
        return int32_t(state->ends[end].in.size());
    }
    // Takes what is there, at most count bytes, and returns 0 on an empty input; it does not wait
    // and does not pass the turn.
    int32_t Read(void* buffer, int32_t count, int) override {
        std::lock_guard l(state->m);
        auto& in = state->ends[end].in;
        const int32_t n = std::min<int32_t>(count, int32_t(in.size()));
        std::copy(in.begin(), in.begin() + n, static_cast<uint8_t*>(buffer));
        in.erase(in.begin(), in.begin() + n);
        return n;
    }

    std::shared_ptr<State> state;
    int end;
    bool handles = true;
    FakeControl control;
    FakeStatus status;
};

class ScriptedModem : public ModemDriver {
public:
    explicit ScriptedModem(std::shared_ptr<State> s) : state(std::move(s)) {
        std::lock_guard l(state->m);
        ++state->alive;
    }
    ~ScriptedModem() override {
        std::lock_guard l(state->m);
        --state->alive;
    }
    void Note(const std::string& call) {
        std::lock_guard l(state->m);
        state->calls.push_back(call);
    }
    void Attach(SerialPort*, const char* title) override { Note(std::string("attach ") + title); }
    void SetDialMethod(int method) override { Note("method " + std::to_string(method)); }
    void Dial(const char* number) override { Note(std::string("dial ") + number); }
    void HangUp() override { Note("hangup"); }
    void Command(const char* text, int) override { Note(std::string("command ") + text); }
    void Answer() override { Note("answer"); }
    void Start() override { Note("start"); }
    void SetReply(int code, const char* reply) override { Note("reply " + std::to_string(code) + " " + reply); }
    // Runs the hook at each read and before the script is looked at, so a hook can still supply
    // the line this read returns. A left of -1 becomes the time-out less one: 1000 gives 999. With
    // the script used up the text is empty and 0 is returned, a time-out. Text longer than the
    // buffer is cut.
    int32_t ReadLine(char* buffer, int size, int32_t timeoutMs) override {
        std::unique_lock l(state->m);
        state->calls.push_back("read " + std::to_string(timeoutMs));
        ++state->reads;
        state->Hook(l);
        ModemLine line;
        if (!state->script.empty()) {
            line = state->script.front();
            state->script.pop_front();
        } else {
            line.left = 0;
        }
        std::snprintf(buffer, size_t(size), "%s", line.text.c_str());
        return line.left == -1 ? timeoutMs - 1 : line.left;
    }
    std::shared_ptr<State> state;
};

class FakeFactory : public SerialDriverFactory {
public:
    explicit FakeFactory(std::shared_ptr<State> s) : state(std::move(s)) {}
    SerialUart* MakeUart(int portIndex, int, int) override { return new FakeUart(state, portIndex); }
    SerialPort* MakePort(SerialUart* uart) override {
        auto* u = dynamic_cast<FakeUart*>(uart);
        // Indexes 0 and 2 give end 0, 1 and 3 give end 1. A UART that is not a FakeUart, or none,
        // gives end 0.
        return new FakePort(state, u ? (u->index & 1) : 0);
    }
    ModemDriver* MakeModem() override { return new ScriptedModem(state); }
    std::shared_ptr<State> state;
};

// The factory of the living line. There is one slot, so a line must be destroyed before the next
// is made.
FakeFactory* gFactory = nullptr;

}  // namespace

FakeSerialLine::FakeSerialLine(std::function<void(uint32_t)> advance, uint32_t idleStepMs)
    : state_(std::make_shared<State>()) {
    state_->advance = std::move(advance);
    state_->step = idleStepMs;
    // The address of the member, not a copy, so a hook the test assigns later is seen. The line
    // cannot be copied, which keeps the address right.
    state_->onIdle = &onIdle;
    gFactory = new FakeFactory(state_);
    SerialDriverSetFactoryForTest(gFactory);
}

FakeSerialLine::~FakeSerialLine() {
    // The peer is stopped first, since its body may still be using the line; then the factory is
    // taken out of the platform before it is deleted.
    StopPeer();
    SerialDriverSetFactoryForTest(nullptr);
    delete gFactory;
    gFactory = nullptr;
    std::lock_guard l(state_->m);
    // Driver objects may live on with the State, and must not reach a hook that is gone.
    state_->onIdle = nullptr;
}

// Counts as a delivery in moved, like a write by the other end, so a waiting end returns without
// time passing. Only the lowest bit of end is used.
void FakeSerialLine::Feed(int end, const std::vector<uint8_t>& bytes) {
    std::lock_guard l(state_->m);
    auto& in = state_->ends[end & 1].in;
    in.insert(in.end(), bytes.begin(), bytes.end());
    ++state_->moved;
}

std::vector<uint8_t> FakeSerialLine::Written(int end) const {
    std::lock_guard l(state_->m);
    return state_->ends[end & 1].written;
}

void FakeSerialLine::ClearWritten(int end) {
    std::lock_guard l(state_->m);
    state_->ends[end & 1].written.clear();
}

// The modem's script and calls, the speeds and the switches such as Cut stay as they are.
void FakeSerialLine::Clear() {
    std::lock_guard l(state_->m);
    for (auto& e : state_->ends) {
        e.in.clear();
        e.written.clear();
    }
}

size_t FakeSerialLine::Waiting(int end) const {
    std::lock_guard l(state_->m);
    return state_->ends[end & 1].in.size();
}

void FakeSerialLine::Cut(bool on) {
    std::lock_guard l(state_->m);
    state_->cut = on;
}

void FakeSerialLine::NoHandles(int end, bool on) {
    std::lock_guard l(state_->m);
    state_->ends[end & 1].noHandles = on;
}

void FakeSerialLine::RefuseSpeed(int end, bool on) {
    std::lock_guard l(state_->m);
    state_->ends[end & 1].refuseSpeed = on;
}

void FakeSerialLine::TxBusy(int end, bool on) {
    std::lock_guard l(state_->m);
    state_->ends[end & 1].txBusy = on;
}

std::vector<int32_t> FakeSerialLine::Speeds(int end) const {
    std::lock_guard l(state_->m);
    return state_->ends[end & 1].speeds;
}

std::vector<int> FakeSerialLine::UartPorts() const {
    std::lock_guard l(state_->m);
    return state_->uartPorts;
}

int FakeSerialLine::Alive() const {
    std::lock_guard l(state_->m);
    return state_->alive;
}

void FakeSerialLine::Script(const std::vector<ModemLine>& lines) {
    std::lock_guard l(state_->m);
    state_->script.assign(lines.begin(), lines.end());
}

std::vector<std::string> FakeSerialLine::ModemCalls() const {
    std::lock_guard l(state_->m);
    return state_->calls;
}

int FakeSerialLine::ModemReads() const {
    std::lock_guard l(state_->m);
    return state_->reads;
}

void FakeSerialLine::StartPeer(std::function<void(const std::atomic<bool>& stop)> body) {
    // An earlier peer must have ended before its thread object and the turn state are used again.
    StopPeer();
    StartPeerThread(state_, peer_, std::move(body));
}

void FakeSerialLine::FinishPeer() {
    std::unique_lock l(state_->m);
    // The caller stands in for end 0 here without polling: it gives the turn to the peer and waits
    // until it is back or the body has ended. When a round delivered nothing the clock moves on by
    // one step, or a peer waiting for a time-out would never finish.
    while (state_->peerRunning) {
        const uint64_t before = state_->moved;
        state_->turn = 1;
        state_->cv.notify_all();
        state_->cv.wait(l, [&] { return state_->turn == 0 || !state_->peerRunning; });
        if (state_->peerRunning && state_->moved == before) state_->Advance(state_->step);
    }
    // The lock is released before the join, so that the peer's thread is not held up by it while
    // it ends.
    l.unlock();
    if (peer_.joinable()) peer_.join();
}

void FakeSerialLine::StopPeer() { StopPeerThread(*state_, peer_); }

}  // namespace vrhtest
