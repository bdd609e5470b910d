// Two link devices joined in memory; see link_pair.hpp.
#include "link_pair.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace vrhtest {

namespace {

// One packet under way. It owns its body, since the sender's buffer may be reused after Send, and
// its sums are taken before a fault can alter it, so a later mismatch shows the damage.
struct Item {
    CommPacket header{};
    std::vector<uint8> data;
    uint32 headerSum = 0, dataSum = 0;
    uint32 due = 0;
};

// Sums the written wire form and not the struct, so padding in memory has no effect.
uint32 HeaderSum(const CommPacket& p) {
    uint8 wire[COMM_WIRE_HEADER_BYTES];
    CommWriteHeader(p, wire);
    return CommChecksum(wire, sizeof wire);
}

// The state of one sending end: from[0] governs and records what end 0 sends.
struct Direction {
    LinkFault fault = LinkFault::None;
    bool refuse = false, cut = false;
    uint64_t count = 0;
    std::set<std::pair<int32, int32>> met;  // packets (by number) and answers (by what they name) sent before
    std::vector<LinkPair::Sent> sent;
    int begun = 0;
};

}  // namespace

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. A
// failure at any step gives 0.
uint16_t FreeLoopbackUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) close(fd);
        return 0;
    }
    close(fd);
    return ntohs(a.sin_port);
}

// For two games that meet, the ports are swapped: one gets own 5000 and peer 5001, the other 5001
// and 5000. The dummy SDL drivers spare them a display and a sound device.
ProgramRun LoopbackGame(const std::string& testFilter, const char* reportVariable, const std::string& reportPath,
                        uint16_t own, uint16_t peer) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return ProgramRun{self,
                      {self, "--gtest_filter=" + testFilter},
                      {{reportVariable, reportPath},
                       {"VRH_NET_PORT", std::to_string(own)},
                       {"VRH_NET_PEER_HOST", "127.0.0.1"},
                       {"VRH_NET_PEER_PORT", std::to_string(peer)},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"}},
                      ""};
}

// Shared by the pair and both ends, so it lasts until the last of them goes. Its methods expect
// the caller to hold m.
struct LinkPair::State : PeerTurns {
    std::function<void(uint32)> advance;
    uint32 step = 10;
    bool attached[2] = {true, true};
    // Grows whenever a packet is queued, delayed or held back; Idle compares it to see whether the
    // other side did something.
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
    // A held packet waits for a later one to overtake it. When none comes, both sides could wait
    // for it for good, so Idle lets it through here.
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
        // Every 3rd packet meets the fault, the first time it goes out: a
        // data packet sent again, or an answer given again, gets through.
        const CommPacket& h = item.header;
        const bool answer = h.type == COMM_DATA_ACK || h.type == COMM_DATA_NAK;
        // Data packets are keyed under -1 and answers under their type, so data packet 7 and the
        // answer that names 7 count as two different packets.
        const bool first = d.met.insert({answer ? h.type : -1, answer ? h.arg : h.wSeq}).second;
        // The count moves only for first transmissions while a fault is set: of six new packets
        // the third and the sixth are hit, and the third gets through when sent again.
        const bool hit = d.fault != LinkFault::None && first && ++d.count % 3 == 0;
        if (hit) switch (d.fault) {
            case LinkFault::None: break;
            case LinkFault::Drop: return;
            // Queues a copy; the original follows through the ordinary delivery below.
            case LinkFault::Duplicate: Deliver(to, item); break;
            case LinkFault::Corrupt:
                // A damaged body leaves the header sum right, so Receive reports a bad checksum.
                // Without a body the header is changed instead, and PacketAvailable drops the
                // packet.
                if (!item.data.empty())
                    item.data[item.data.size() / 2] ^= 0x5a;
                else
                    item.header.arg ^= 0x40;
                break;
            case LinkFault::Delay:
                // At an idle step of 10 ms this takes 250 steps, so a sender with a shorter
                // timeout sends again before the late packet arrives.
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
        // The held packets follow the one that overtook them: when 3 is held and 4 gets through,
        // the order is 4, 3.
        while (!swapped[to].empty()) {
            Deliver(to, std::move(swapped[to].front()));
            swapped[to].pop_front();
        }
    }
    // Nothing for end me: the turn goes to the other side when it takes
    // part; when neither side had anything to do, time passes.
    void Idle(int me, std::unique_lock<std::mutex>& l) {
        const int other = 1 - me;
        // A peer told to stop gets no more turns; large steps of time let its remaining waits run
        // out quickly.
        if (me == 1 && stop) {
            advance(1000);
            return;
        }
        const bool otherTakesPart = me == 0 ? peerRunning && !stop : attached[0];
        if (otherTakesPart) {
            const uint64_t before = moved;
            turn = other;
            cv.notify_all();
            // The wait gives up the lock while the other side runs. The peer must also wake on
            // stop, since its turn may not come again.
            cv.wait(l, [&] { return turn == me || (me == 1 && stop); });
            if (me == 1 && stop) return;
            // The other side may have moved the clock during its turn, so late packets can be due
            // now.
            Release(me);
            if (!inbox[me].empty() || moved != before) return;
        }
        // Held packets go out before time is moved, so a reordering costs no time on the clock.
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

void LinkPair::SetFault(int from, LinkFault fault) {
    std::lock_guard l(state_->m);
    // The mask keeps the index at 0 or 1. Packets already delayed or held keep their fate when the
    // fault changes.
    state_->from[from & 1].fault = fault;
}

void LinkPair::Refuse(int from, bool on) {
    std::lock_guard l(state_->m);
    state_->from[from & 1].refuse = on;
}

// Unlike Refuse, which makes Send report a failure, a cut loses the packet silently and Send
// reports no error.
void LinkPair::Cut(int from, bool on) {
    std::lock_guard l(state_->m);
    state_->from[from & 1].cut = on;
}

// Goes straight to the inbox, past any fault and without an entry in SentBy. The sums are made
// from what is given, so an odd packet still counts as undamaged.
void LinkPair::Inject(int to, const CommPacket& header, const std::vector<uint8>& data) {
    std::lock_guard l(state_->m);
    Item item;
    item.header = header;
    item.header.data = nullptr;
    item.data = data;
    item.headerSum = HeaderSum(item.header);
    item.dataSum = CommChecksum(item.data.data(), item.data.size());
    state_->Deliver(to & 1, std::move(item));
}

// Counts the inbox alone; delayed and held packets are not in it yet.
size_t LinkPair::Waiting(int to) const {
    std::lock_guard l(state_->m);
    return state_->inbox[to & 1].size();
}

std::vector<LinkPair::Sent> LinkPair::SentBy(int from) const {
    std::lock_guard l(state_->m);
    return state_->from[from & 1].sent;
}

int LinkPair::MessagesBegun(int from) const {
    std::lock_guard l(state_->m);
    return state_->from[from & 1].begun;
}

void LinkPair::StartPeer(std::function<void(const std::atomic<bool>& stop)> body) {
    StopPeer();
    StartPeerThread(state_, peer_, std::move(body));
}

void LinkPair::StopPeer() { StopPeerThread(*state_, peer_); }

// Gives the peer one turn even when packets wait for end 0, and moves no time itself. Only end 0's
// side may call it, because it waits for turn 0.
void LinkPair::Yield() {
    std::unique_lock l(state_->m);
    if (!state_->peerRunning || state_->stop) return;
    state_->turn = 1;
    state_->cv.notify_all();
    state_->cv.wait(l, [&] { return state_->turn == 0; });
}

// ---------------------------------------------------------------------------
// The ends

LinkPair::End::End(std::shared_ptr<LinkPair::State> state, int index) : state_(std::move(state)), index_(index) {
    node_ = index;
    ackBody_ = true;
}

// Once detached, what the other end sends is lost, and a peer idling at end 1 no longer hands its
// turn to end 0.
LinkPair::End::~End() {
    std::lock_guard l(state_->m);
    state_->attached[index_] = false;
    state_->inbox[index_].clear();
    state_->cv.notify_all();
}

int LinkPair::End::GetRemoteNodes(int* out) {
    if (out) out[0] = 1 - node_;
    return 1;
}

uint8 LinkPair::End::Send(CommPacket* packet, bool resend) {
    ClearError();
    if (!packet) return SetError(COMM_SEND_FAILED);
    NumberPacket(packet, resend);
    std::lock_guard l(state_->m);
    Direction& d = state_->from[index_];
    // Noted before any refusal, cut or fault, so SentBy also lists packets that never arrived.
    d.sent.push_back({packet->wSeq, packet->type, packet->arg, packet->len, resend, ++state_->transmissions});
    if (!resend && (packet->type == COMM_XFER_BLOCK_DATA || packet->type == COMM_BLOCK_HEADER)) ++d.begun;
    // Fails the peer's sends once it was told to stop, so its body learns that the connection is
    // over.
    if (index_ == 1 && state_->stop) return SetError(COMM_CONNECTION_FAILED);
    if (d.refuse) return SetError(COMM_SEND_FAILED);
    if (d.cut || !state_->attached[1 - index_]) return error_;
    Item item;
    item.header = *packet;
    item.header.data = nullptr;
    // Only the copied body is limited; the header keeps the length it was given, which the
    // receiving end checks.
    const int32 len = std::clamp<int32>(packet->len, 0, COMM_MESSAGE_DATA_MAX);
    if (packet->data && len > 0) item.data.assign(packet->data, packet->data + len);
    item.headerSum = HeaderSum(item.header);
    item.dataSum = CommChecksum(item.data.data(), item.data.size());
    state_->Transmit(index_, std::move(item));
    return error_;
}

int LinkPair::End::PacketAvailable() {
    ClearError();
    std::unique_lock l(state_->m);
    auto& in = state_->inbox[index_];
    state_->Release(index_);
    // Only an empty inbox gives up the turn or lets time pass. It may still be empty afterwards;
    // the 0 returned then lets the caller look at its own timeouts.
    if (in.empty()) state_->Idle(index_, l);
    // A packet whose header was damaged is lost on the way; like the network
    // device, the end drops one whose length no receive slot holds.
    while (!in.empty() && (HeaderSum(in.front().header) != in.front().headerSum || in.front().header.len < 0 ||
                           in.front().header.len > COMM_MESSAGE_DATA_MAX))
        in.pop_front();
    if (in.empty()) return 0;
    // The packet stays in the queue; Receive or DiscardPacket takes it out.
    rx_ = in.front().header;
    return 1;
}

uint8 LinkPair::End::Receive(CommPacket* out) {
    std::lock_guard l(state_->m);
    auto& in = state_->inbox[index_];
    if (in.empty()) return SetError(COMM_PACKET_NOT_AVAILABLE);
    ClearError();
    const Item item = std::move(in.front());
    in.pop_front();
    if (out) {
        CommCopyHeader(item.header, out);
        out->len = std::clamp<int32>(item.header.len, 0, COMM_MESSAGE_DATA_MAX);
        // Without a buffer the body is dropped, and the length says so.
        if (!out->data) out->len = 0;
        if (out->len > 0) {
            // An injected header may claim more than its body holds: with a length of 100 and 60
            // bytes given, the last 40 read as zero.
            std::memset(out->data, 0, size_t(out->len));
            std::memcpy(out->data, item.data.data(), std::min(item.data.size(), size_t(out->len)));
        }
    }
    // The damaged bytes have been copied out by now, so the caller must look at the result before
    // using them.
    if (CommChecksum(item.data.data(), item.data.size()) != item.dataSum) SetError(COMM_BAD_CHECKSUM);
    return error_;
}

uint8 LinkPair::End::DiscardPacket() {
    std::lock_guard l(state_->m);
    auto& in = state_->inbox[index_];
    if (!in.empty()) in.pop_front();
    return error_;
}

}  // namespace vrhtest
