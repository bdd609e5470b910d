// Two link devices joined in memory; see link_pair.hpp.
#include "link_pair.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#define VRH_LINK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VRH_LINK_ASAN 1
#endif
#endif
#ifdef VRH_LINK_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace vrhtest {

namespace {

// The address sanitizer keeps books of the stack in use; it is told of every
// change of stack.
void StartSwitch([[maybe_unused]] void** fakeStack, [[maybe_unused]] const void* bottom,
                 [[maybe_unused]] size_t size) {
#ifdef VRH_LINK_ASAN
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#endif
}

void FinishSwitch([[maybe_unused]] void* fakeStack, [[maybe_unused]] const void** bottomOld,
                  [[maybe_unused]] size_t* sizeOld) {
#ifdef VRH_LINK_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, bottomOld, sizeOld);
#endif
}

void UnpoisonStack([[maybe_unused]] void* stack, [[maybe_unused]] size_t size) {
#ifdef VRH_LINK_ASAN
    __asan_unpoison_memory_region(stack, size);
#endif
}

// A body run on a stack of its own, on the thread of whoever resumes it:
// Resume runs it until it suspends or ends; Suspend (from the body) goes
// back to the Resume.
class Fiber {
public:
    explicit Fiber(std::function<void()> body) : body_(std::move(body)) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        mapped_ = kStackBytes + page;
        map_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map_ == MAP_FAILED) {
            std::perror("LinkPair: no stack for the peer");
            std::abort();
        }
        // The lowest page is a guard: a stack that runs over it faults at once.
        mprotect(map_, page, PROT_NONE);
        stack_ = static_cast<char*>(map_) + page;
        getcontext(&self_);
        self_.uc_stack.ss_sp = stack_;
        self_.uc_stack.ss_size = kStackBytes;
        self_.uc_link = nullptr;
        const uintptr_t me = reinterpret_cast<uintptr_t>(this);
        makecontext(&self_, reinterpret_cast<void (*)()>(&Fiber::Entry), 2, unsigned(me >> 32),
                    unsigned(me & 0xffffffffu));
    }
    ~Fiber() {
        // The body's last frames never returned: their marks go with the stack.
        UnpoisonStack(stack_, kStackBytes);
        munmap(map_, mapped_);
    }
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    bool Ended() const { return ended_; }
    void Resume() {
        if (ended_) return;
        void* fake = nullptr;
        StartSwitch(&fake, stack_, kStackBytes);
        swapcontext(&caller_, &self_);
        FinishSwitch(fake, nullptr, nullptr);
    }
    void Suspend() {
        StartSwitch(&fake_, callerBottom_, callerSize_);
        swapcontext(&self_, &caller_);
        FinishSwitch(fake_, &callerBottom_, &callerSize_);
    }

private:
    // Enough for a link manager's waits and what they call; small, because
    // the address sanitizer clears the marks of the whole stack at every
    // switch to it.
    static constexpr size_t kStackBytes = size_t(256) << 10;

    static void Entry(unsigned high, unsigned low) {
        Fiber* f = reinterpret_cast<Fiber*>((uintptr_t(high) << 32) | uintptr_t(low));
        FinishSwitch(nullptr, &f->callerBottom_, &f->callerSize_);
        f->body_();
        f->ended_ = true;
        StartSwitch(nullptr, f->callerBottom_, f->callerSize_);  // this stack is done with
        setcontext(&f->caller_);
    }

    std::function<void()> body_;
    void* map_ = nullptr;
    size_t mapped_ = 0;
    char* stack_ = nullptr;
    ucontext_t self_{}, caller_{};
    void* fake_ = nullptr;
    const void* callerBottom_ = nullptr;
    size_t callerSize_ = 0;
    bool ended_ = false;
};

struct Item {
    CommPacket header{};
    std::vector<uint8> data;
    uint32 headerSum = 0, dataSum = 0;
    uint32 due = 0;
};

uint32 HeaderSum(const CommPacket& p) {
    uint8 wire[COMM_WIRE_HEADER_BYTES];
    CommWriteHeader(p, wire);
    return CommChecksum(wire, sizeof wire);
}

struct Direction {
    LinkFault fault = LinkFault::None;
    bool refuse = false, cut = false;
    uint64_t count = 0;
    std::set<std::pair<int32, int32>> met;  // packets (by number) and answers (by what they name) sent before
    std::vector<LinkPair::Sent> sent;
    int begun = 0;
    // Loss drawn for every transmission alike (0: none), from its own seed.
    uint32 lossPerMille = 0;
    uint64_t lossState = 0;
    int lost = 0;
    bool Lose() {
        if (!lossPerMille) return false;
        lossState = lossState * 6364136223846793005ull + 1442695040888963407ull;
        const bool out = uint32((lossState >> 33) % 1000) < lossPerMille;
        lost += out;
        return out;
    }
};

}  // namespace

uint16_t FreeLoopbackUdpPort() {
    // The ports handed out lie below the range the kernel picks from for a
    // socket bound to port 0, so no such socket anywhere takes one of them;
    // each is held by a lock on its own file for the rest of this process's
    // life, so test programs run at the same time (ctest -j, other build
    // trees) never get the same one, and a process never gets one twice.
    constexpr unsigned kFirst = 20000, kCount = 10000;
    static std::mutex mutex;
    static unsigned next = unsigned(getpid()) * 7919u;
    const std::lock_guard<std::mutex> hold(mutex);
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / "vrh-test-ports";
    std::filesystem::create_directories(dir, ec);
    for (unsigned tried = 0; tried < kCount; ++tried) {
        const uint16_t port = uint16_t(kFirst + next++ % kCount);
        const std::string file = (dir / ("udp-" + std::to_string(port))).string();
        const int lock = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0) continue;
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            close(lock);
            continue;
        }
        // Free of every other user too: the game binds its port on every
        // address.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        const bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (fd >= 0) close(fd);
        if (free) return port;  // the lock stays held
        close(lock);
    }
    return 0;
}

struct LinkPair::State {
    std::function<void(uint32)> advance;
    uint32 step = 10;
    std::unique_ptr<Fiber> peer;  // end B's side, while one runs
    bool peerRunning = false;
    bool stop = false;
    std::atomic<bool> stopFlag{false};  // stop, for the peer's body to poll
    bool attached[2] = {true, true};
    uint64_t moved = 0;
    uint64_t transmissions = 0;
    std::deque<Item> inbox[2];
    std::vector<Item> delayed[2];
    std::deque<Item> swapped[2];  // held until the next packet to the same end
    Direction from[2];

    void Deliver(int to, Item item) {
        inbox[to].push_back(std::move(item));
        ++moved;
    }
    // Late packets whose time came.
    void Release(int to) {
        const uint32 now = CommNowMs();
        auto& d = delayed[to];
        for (auto it = d.begin(); it != d.end();) {
            if (CommReached(now, it->due)) {
                Deliver(to, std::move(*it));
                it = d.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool FlushSwapped() {
        bool any = false;
        for (int to = 0; to < 2; ++to)
            while (!swapped[to].empty()) {
                Deliver(to, std::move(swapped[to].front()));
                swapped[to].pop_front();
                any = true;
            }
        return any;
    }
    void Transmit(int me, Item item) {
        const int to = 1 - me;
        Direction& d = from[me];
        if (d.Lose()) return;
        // Every 3rd packet meets the fault, the first time it goes out: a
        // data packet sent again, or an answer given again, gets through.
        const CommPacket& h = item.header;
        const bool answer = h.type == COMM_DATA_ACK || h.type == COMM_DATA_NAK;
        const bool first = d.met.insert({answer ? h.type : -1, answer ? h.arg : h.wSeq}).second;
        const bool hit = d.fault != LinkFault::None && first && ++d.count % 3 == 0;
        if (hit) switch (d.fault) {
            case LinkFault::None: break;
            case LinkFault::Drop: return;
            case LinkFault::Duplicate: Deliver(to, item); break;
            case LinkFault::Corrupt:
                if (!item.data.empty())
                    item.data[item.data.size() / 2] ^= 0x5a;
                else
                    item.header.arg ^= 0x40;
                break;
            case LinkFault::Delay:
                item.due = CommNowMs() + 2500;
                delayed[to].push_back(std::move(item));
                ++moved;
                return;
            case LinkFault::Reorder:
                swapped[to].push_back(std::move(item));
                ++moved;
                return;
        }
        Deliver(to, std::move(item));
        while (!swapped[to].empty()) {
            Deliver(to, std::move(swapped[to].front()));
            swapped[to].pop_front();
        }
    }
    // Nothing for end me: the turn goes to the other side when it takes
    // part (the caller's side always does); when neither side had anything
    // to do, time passes.
    void Idle(int me) {
        if (me == 1 && stop) {
            advance(1000);
            return;
        }
        const bool otherTakesPart = me == 1 || (peerRunning && !stop);
        if (otherTakesPart) {
            const uint64_t before = moved;
            if (me == 0)
                peer->Resume();
            else
                peer->Suspend();
            if (me == 1 && stop) return;
            Release(me);
            if (!inbox[me].empty() || moved != before) return;
        }
        if (FlushSwapped()) return;
        advance(step);
        Release(me);
    }
};

LinkPair::LinkPair(std::function<void(uint32 ms)> advance, uint32 idleStepMs)
    : state_(std::make_shared<State>()) {
    state_->advance = std::move(advance);
    state_->step = idleStepMs;
    a_ = new (NewSystem) End(state_, 0);
    b_ = new (NewSystem) End(state_, 1);
}

LinkPair::~LinkPair() { StopPeer(); }

void LinkPair::SetFault(int from, LinkFault fault) { state_->from[from & 1].fault = fault; }

void LinkPair::SetLoss(int from, uint32 perMille, uint64_t seed) {
    Direction& d = state_->from[from & 1];
    d.lossPerMille = std::min<uint32>(perMille, 1000);
    d.lossState = seed;
}

int LinkPair::Lost(int from) const { return state_->from[from & 1].lost; }

void LinkPair::Refuse(int from, bool on) { state_->from[from & 1].refuse = on; }

void LinkPair::Cut(int from, bool on) { state_->from[from & 1].cut = on; }

void LinkPair::Inject(int to, const CommPacket& header, const std::vector<uint8>& data) {
    Item item;
    item.header = header;
    item.header.data = nullptr;
    item.data = data;
    item.headerSum = HeaderSum(item.header);
    item.dataSum = CommChecksum(item.data.data(), item.data.size());
    state_->Deliver(to & 1, std::move(item));
}

size_t LinkPair::Waiting(int to) const { return state_->inbox[to & 1].size(); }

std::vector<LinkPair::Sent> LinkPair::SentBy(int from) const { return state_->from[from & 1].sent; }

int LinkPair::MessagesBegun(int from) const { return state_->from[from & 1].begun; }

void LinkPair::StartPeer(std::function<void(const std::atomic<bool>& stop)> body) {
    StopPeer();
    State* s = state_.get();  // which owns the fiber
    s->stop = false;
    s->stopFlag = false;
    s->peerRunning = true;
    // The body first runs when the caller's end first waits (or yields).
    s->peer = std::make_unique<Fiber>([s, body = std::move(body)] {
        body(s->stopFlag);
        s->peerRunning = false;
    });
}

void LinkPair::StopPeer() {
    State* s = state_.get();
    if (!s->peer) return;
    s->stop = true;
    s->stopFlag = true;
    // A stopped peer's waits end on the clock, never with a turn handed over.
    while (!s->peer->Ended()) s->peer->Resume();
    s->peer.reset();
    s->peerRunning = false;
    s->stop = false;
    s->stopFlag = false;
}

bool LinkPair::Stopping() const { return state_->stop; }

void LinkPair::Yield() {
    State* s = state_.get();
    if (s->peer && s->peerRunning && !s->stop) s->peer->Resume();
}

// ---------------------------------------------------------------------------
// The ends

LinkPair::End::End(std::shared_ptr<LinkPair::State> state, int index) : state_(std::move(state)), index_(index) {
    node_ = index;
    ackBody_ = true;
}

LinkPair::End::~End() {
    state_->attached[index_] = false;
    state_->inbox[index_].clear();
}

int LinkPair::End::GetRemoteNodes(int* out) {
    if (out) out[0] = 1 - node_;
    return 1;
}

uint8 LinkPair::End::Send(CommPacket* packet, bool resend) {
    ClearError();
    if (!packet) return SetError(COMM_SEND_FAILED);
    NumberPacket(packet, resend);
    Direction& d = state_->from[index_];
    d.sent.push_back({packet->wSeq, packet->type, packet->arg, packet->len, resend, ++state_->transmissions});
    if (!resend && (packet->type == COMM_XFER_BLOCK_DATA || packet->type == COMM_BLOCK_HEADER)) ++d.begun;
    if (index_ == 1 && state_->stop) return SetError(COMM_CONNECTION_FAILED);
    if (d.refuse) return SetError(COMM_SEND_FAILED);
    if (d.cut || !state_->attached[1 - index_]) return error_;
    Item item;
    item.header = *packet;
    item.header.data = nullptr;
    const int32 len = std::clamp<int32>(packet->len, 0, COMM_MESSAGE_DATA_MAX);
    if (packet->data && len > 0) item.data.assign(packet->data, packet->data + len);
    item.headerSum = HeaderSum(item.header);
    item.dataSum = CommChecksum(item.data.data(), item.data.size());
    state_->Transmit(index_, std::move(item));
    return error_;
}

int LinkPair::End::PacketAvailable() {
    ClearError();
    auto& in = state_->inbox[index_];
    state_->Release(index_);
    if (in.empty()) state_->Idle(index_);
    // A packet whose header was damaged is lost on the way; like the network
    // device, the end drops one whose length no receive slot holds.
    while (!in.empty() && (HeaderSum(in.front().header) != in.front().headerSum || in.front().header.len < 0 ||
                           in.front().header.len > COMM_MESSAGE_DATA_MAX))
        in.pop_front();
    if (in.empty()) return 0;
    rx_ = in.front().header;
    return 1;
}

uint8 LinkPair::End::Receive(CommPacket* out) {
    auto& in = state_->inbox[index_];
    if (in.empty()) return SetError(COMM_PACKET_NOT_AVAILABLE);
    ClearError();
    const Item item = std::move(in.front());
    in.pop_front();
    if (out) {
        CommCopyHeader(item.header, out);
        out->len = std::clamp<int32>(item.header.len, 0, COMM_MESSAGE_DATA_MAX);
        if (!out->data) out->len = 0;
        if (out->len > 0) {
            std::memset(out->data, 0, size_t(out->len));
            std::memcpy(out->data, item.data.data(), std::min(item.data.size(), size_t(out->len)));
        }
    }
    if (CommChecksum(item.data.data(), item.data.size()) != item.dataSum) SetError(COMM_BAD_CHECKSUM);
    return error_;
}

uint8 LinkPair::End::DiscardPacket() {
    auto& in = state_->inbox[index_];
    if (!in.empty()) in.pop_front();
    return error_;
}

}  // namespace vrhtest
