// The reliable packet layer; see COMMMGR.HPP.
#include "COMMMGR.HPP"

#include <algorithm>
#include <cstring>

#include "BYTES.HPP"
#include "SAVEMGR.HPP"
#include "os_linux.hpp"

TCommMgr* gCommMgr = nullptr;

namespace {

CommWaitProc gWaitProc = nullptr;

constexpr uint32 kAckRetryMs = 1000;
constexpr int kTransmissions = 3;
constexpr int32 kBlockInfoBytes = 12;
// The wait room holds a packet's 44-byte header and its data in 512 bytes.
constexpr int32 kWaitRoomBytes = 512;
constexpr int32 kPacketHeaderBytes = 44;
constexpr int32 kMostChunks = (COMM_BLOCK_DATA_MAX + COMM_PACKET_DATA_MAX - 1) / COMM_PACKET_DATA_MAX;
static_assert(kMostChunks <= COMM_BLOCK_CHUNKS_MAX);

int Next(int i) { return (i + 1) % COMM_RING_SLOTS; }
int Prev(int i) { return (i + COMM_RING_SLOTS - 1) % COMM_RING_SLOTS; }

bool IsData(int32 type) {
    return type == COMM_XFER_BLOCK_DATA || type == COMM_BLOCK_HEADER || type == COMM_BLOCK_DATA ||
           type == COMM_BLOCK_END;
}

int32 ChunkCount(int32 total) { return (total + COMM_PACKET_DATA_MAX - 1) / COMM_PACKET_DATA_MAX; }

void Trace(const char* format, int a = 0, int b = 0, int c = 0) { OsLog(format, a, b, c); }

}  // namespace

bool CommReadBlockInfo(const uint8* data, int32 len, CommBlockInfo* out) {
    if (!data || !out || len != kBlockInfoBytes) return false;
    ByteReader r(data, size_t(len));
    out->chunks = r.i32();
    out->total = r.i32();
    out->third = r.i32();
    return r.ok() && out->total >= 1 && out->total <= COMM_BLOCK_DATA_MAX && out->chunks == ChunkCount(out->total);
}

CommWaitProc SetCommWaitProc(CommWaitProc proc) {
    CommWaitProc old = gWaitProc;
    gWaitProc = proc;
    return old;
}

CommWaitProc GetCommWaitProc() { return gWaitProc; }

TCommMgr::TCommMgr() : device_(&TNULL::Instance()) {
    SetName("TCommMgr");
    for (Slot& s : ring_) {
        s.header = CommPacket{};
        s.header.type = COMM_EMPTY_PACKET;
    }
    waitRoom_ = CommPacket{};
    std::memset(recent_, 0, sizeof recent_);
    if (!gCommMgr) {
        gCommMgr = this;
        gSaveMgr.Register(&TCommMgr::ArchiveCallback, "TCommMgr none v1");
    }
}

TCommMgr::~TCommMgr() {
    if (device_ && device_ != &TNULL::Instance()) delete device_;
    device_ = nullptr;
    if (gCommMgr == this) gCommMgr = nullptr;
}

uint8 TCommMgr::Open(TComm* device, int arg) {
    waitCount_ = 0;
    if (!device) return device_->GetError();
    device_ = device;
    // A new device: the peer's numbers start afresh.
    std::memset(recent_, 0, sizeof recent_);
    recentNext_ = 0;
    return device_->Init(arg);
}

// ---------------------------------------------------------------------------
// Sending

uint8 TCommMgr::Send(CommPacket* message, bool wait) {
    device_->ClearError();
    if (!message || message->len < 0 || message->len > COMM_BLOCK_DATA_MAX || (message->len > 0 && !message->data))
        return device_->SetError(COMM_SEND_FAILED);
    message->type = COMM_XFER_BLOCK_DATA;
    if (message->len <= COMM_SINGLE_DATA_MAX) return SendPacket(message, wait);

    // A block transfer: its header, then the chunks in order, each awaited.
    const int32 chunks = ChunkCount(message->len);
    ByteWriter info;
    info.i32(chunks);
    info.i32(message->len);
    info.i32(0);
    uint8 infoBytes[kBlockInfoBytes];
    std::memcpy(infoBytes, info.data().data(), sizeof infoBytes);
    CommPacket header{};
    header.type = COMM_BLOCK_HEADER;
    header.len = kBlockInfoBytes;
    header.dest = message->dest;
    header.data = infoBytes;
    if (SendPacket(&header, true) == COMM_OK) {
        for (int32 i = 0; i < chunks; ++i) {
            CommPacket chunk{};
            chunk.type = COMM_BLOCK_DATA;
            chunk.arg = i;
            chunk.dest = message->dest;
            chunk.len = std::min(message->len - COMM_PACKET_DATA_MAX * i, COMM_PACKET_DATA_MAX);
            chunk.data = message->data + COMM_PACKET_DATA_MAX * i;
            if (SendPacket(&chunk, true) != COMM_OK) break;
        }
    }
    return device_->GetError();
}

uint8 TCommMgr::SendPacket(CommPacket* p, bool wait) {
    p->src = device_->Node();
    device_->ClearError();
    PurgeControlSlots();
    const uint32 timeout = uint32(std::max<int32>(device_->AckTimeout(), 3));

    // The packet left waiting for its acknowledgement goes first.
    if (waitCount_) {
        uint32 start = CommNowMs();
        while (waitCount_ && CommNowMs() - start < timeout / 2) {
            Pump(true);
            const uint8 e = device_->GetError();
            if (e != COMM_OK && e != COMM_BAD_PACKET_TYPE) return e;
        }
        if (waitCount_) {
            ResendWaitRoom();
            start = CommNowMs();
            while (waitCount_ && CommNowMs() - start < timeout / 2) Pump(false);
        }
        // Never answered: that packet is given up (its acknowledgement may
        // be what went astray), so that the room is not kept taken and every
        // later send does not wait 6000 ms for it first.
        if (waitCount_) {
            Trace("TCommMgr: packet %d was never acknowledged; given up", waitRoom_.wSeq);
            waitCount_ = 0;
        }
    }

    uint32 deadline = CommNowMs() + timeout / 3;
    int transmissions = 1;
    bool resend = false, awaiting = false;
    enum class Step { Head, Transmit, Listen } step = Step::Head;
    for (;;) {
        if (step == Step::Head) {
            if (CommReached(CommNowMs(), deadline)) {
                if (transmissions == kTransmissions) break;
                ++transmissions;
                deadline = CommNowMs() + timeout / 3;
                step = Step::Transmit;
            } else {
                step = awaiting ? Step::Listen : Step::Transmit;
            }
        }
        if (step == Step::Transmit) {
            device_->ClearError();
            device_->Send(p, resend);
            const uint8 e = device_->GetError();
            if (e == COMM_OK) {
                if (!wait && AddToWaitRoom(*p)) return COMM_OK;
                resend = awaiting = true;
            } else if (e == COMM_CONNECTION_FAILED || e == COMM_TIMEOUT_BUFFER_FULL || e == COMM_NULL_CLASS) {
                // No line (nor a device) to try again on.
                return e;
            } else {
                resend = true;
                awaiting = false;
            }
        }
        // Listen.
        step = Step::Head;
        const int s = Pump(false);
        const uint8 e = device_->GetError();
        if (e == COMM_CONNECTION_FAILED || e == COMM_TIMEOUT_BUFFER_FULL) return e;
        if (s < 0) continue;
        const CommPacket& h = ring_[s].header;
        const bool mine = h.arg == p->wSeq;
        if (h.type == COMM_DATA_ACK) {
            if (mine) {
                Unwrite(s);
                // Answered: a ring full of unread messages is no failure of this send.
                if (device_->GetError() == COMM_BAD_PACKET_TYPE) device_->ClearError();
                return device_->GetError();
            }
            ring_[s].header.type = COMM_EMPTY_PACKET;
        } else if (h.type == COMM_DATA_NAK) {
            // A refusal naming 0 stands for every packet outstanding.
            const int32 named = h.arg;
            Unwrite(s);
            if (named == p->wSeq || named == 0) {
                if (!CommReached(CommNowMs(), deadline)) step = Step::Transmit;
            } else {
                if (waitCount_ && waitRoom_.wSeq == named) SendWaitRoomAnew();
                if (!CommReached(CommNowMs(), deadline)) step = awaiting ? Step::Head : Step::Transmit;
            }
        }
    }
    if (device_->GetError() == COMM_OK) device_->SetError(COMM_TIMEOUT_NO_ACK);
    return device_->GetError();
}

uint8 TCommMgr::SendAck(const CommPacket& received, bool ok) {
    uint8 body[4] = {0, 0, 0, 0};
    CommPacket a{};
    a.type = ok ? COMM_DATA_ACK : COMM_DATA_NAK;
    a.arg = received.wSeq;
    a.dest = received.src;
    if (device_->AckBody()) {
        a.len = int32(sizeof body);
        a.data = body;
    }
    device_->Send(&a, false);
    if (device_->GetError() != COMM_OK) {
        OsDelay(kAckRetryMs);
        device_->Send(&a, true);
    }
    return device_->GetError();
}

// ---------------------------------------------------------------------------
// The wait room

bool TCommMgr::AddToWaitRoom(const CommPacket& packet) {
    if (waitCount_ || packet.len < 0 || kPacketHeaderBytes + packet.len > kWaitRoomBytes) return false;
    if (packet.len > 0 && !packet.data) return false;
    waitRoom_ = packet;
    waitRoom_.data = packet.len > 0 ? waitData_ : nullptr;
    if (packet.len > 0) std::memmove(waitData_, packet.data, size_t(packet.len));
    waitCount_ = 1;
    waitParkedMs_ = waitSentMs_ = CommNowMs();
    waitResent_ = false;
    return true;
}

bool TCommMgr::RemoveFromWaitRoom(int32 wSeq) {
    if (!waitCount_ || waitRoom_.wSeq != wSeq) return false;
    waitCount_ = 0;
    if (!waitResent_) {
        const int32 sample = int32(CommNowMs() - waitParkedMs_);
        if (sample >= 0) roundTripMs_ = roundTripMs_ < 0 ? sample : (7 * roundTripMs_ + sample + 4) / 8;
    }
    return true;
}

uint8 TCommMgr::ResendWaitRoom() {
    if (!waitCount_) return device_->GetError();
    device_->Send(&waitRoom_, true);
    waitSentMs_ = CommNowMs();
    waitResent_ = true;
    return device_->GetError();
}

void TCommMgr::SendWaitRoomAnew() {
    if (!waitCount_) return;
    waitRoom_.type = COMM_XFER_BLOCK_DATA;
    waitRoom_.src = device_->Node();
    device_->Send(&waitRoom_, false);
    waitSentMs_ = CommNowMs();
    waitResent_ = true;
}

uint32 TCommMgr::ResendIntervalMs() const {
    const uint32 most = std::max<uint32>(uint32(std::max<int32>(device_->AckTimeout(), 0)) / 3, COMM_RESEND_MIN_MS);
    if (roundTripMs_ < 0) return std::min(COMM_RESEND_FIRST_MS, most);
    return std::clamp<uint32>(3 * uint32(roundTripMs_), COMM_RESEND_MIN_MS, most);
}

bool TCommMgr::ResendWaitingWhenDue() {
    if (!waitCount_ || !CommReached(CommNowMs(), waitSentMs_ + ResendIntervalMs())) return false;
    device_->ClearError();
    ResendWaitRoom();
    return true;
}

// ---------------------------------------------------------------------------
// Receiving

bool TCommMgr::Acceptable(const CommPacket& p) const {
    if (p.len < 0 || p.len > COMM_PACKET_DATA_MAX) return false;
    if (p.type == COMM_BLOCK_HEADER) {
        CommBlockInfo info;
        return CommReadBlockInfo(p.data, p.len, &info);
    }
    if (p.type == COMM_BLOCK_DATA) return p.arg >= 0 && p.arg < kMostChunks && p.len >= 1;
    return true;
}

bool TCommMgr::SeenRecently(int32 wSeq) const {
    if (wSeq <= 0 || wSeq > 255) return false;
    return std::find(std::begin(recent_), std::end(recent_), uint8(wSeq)) != std::end(recent_);
}

void TCommMgr::Remember(int32 wSeq) {
    if (wSeq <= 0 || wSeq > 255 || SeenRecently(wSeq)) return;
    recent_[recentNext_] = uint8(wSeq);
    recentNext_ = (recentNext_ + 1) % COMM_RECENT_NUMBERS;
}

void TCommMgr::Unwrite(int slot) {
    ring_[slot].header.type = COMM_EMPTY_PACKET;
    if (slot < COMM_RING_SLOTS && !RingEmpty() && slot == Prev(writeIndex_)) writeIndex_ = slot;
}

void TCommMgr::Leaving(int slot) {
    const CommPacket& h = ring_[slot].header;
    if (h.type != COMM_BLOCK_HEADER) return;
    if (h.data == blockBuffer_) {
        blockBusy_ = false;
    } else if (assembly_.on && assembly_.slot == slot) {
        assembly_.on = false;
    } else if (waitingHeaders_ > 0) {
        --waitingHeaders_;
    }
}

void TCommMgr::DropHead() {
    if (RingEmpty()) return;
    Leaving(readIndex_);
    readIndex_ = Next(readIndex_);
}

void TCommMgr::PurgeHead(bool controls) {
    auto purgeable = [controls](int32 type) {
        return type == COMM_EMPTY_PACKET || (controls && (type == COMM_DATA_ACK || type == COMM_DATA_NAK));
    };
    while (!RingEmpty() && purgeable(ring_[readIndex_].header.type)) readIndex_ = Next(readIndex_);
    while (!RingEmpty() && purgeable(ring_[Prev(writeIndex_)].header.type)) writeIndex_ = Prev(writeIndex_);
}

void TCommMgr::PurgeEmptySlots() { PurgeHead(false); }
void TCommMgr::PurgeControlSlots() { PurgeHead(true); }

// ---- Blocks. The block whose header stands in the ring is put together in
// the block buffer as its chunks come, so that they take no slots (the
// reader may be busy sending a block of its own); when the last one is in,
// the header's slot becomes the whole message. A header that comes while the
// buffer holds a whole message not yet read waits in the ring with its
// chunks, and is put together when it reaches the head.

void TCommMgr::StartAssembly(int slot) {
    assembly_ = Assembly{};
    if (!CommReadBlockInfo(ring_[slot].header.data, ring_[slot].header.len, &assembly_.info)) return;
    assembly_.on = true;
    assembly_.slot = slot;
    assembly_.last = CommNowMs();
}

void TCommMgr::AbandonAssembly(uint8 why) {
    if (!assembly_.on) return;
    Trace("TCommMgr: a block came with %d of its %d chunks; it is not delivered", assembly_.got, assembly_.info.chunks);
    assembly_.on = false;
    ring_[assembly_.slot].header.type = COMM_EMPTY_PACKET;
    PurgeEmptySlots();
    device_->SetError(why);
}

void TCommMgr::Absorb(const CommPacket& chunk) {
    const int32 i = chunk.arg, n = assembly_.info.chunks;
    const int32 want = i == n - 1 ? assembly_.info.total - COMM_PACKET_DATA_MAX * i : COMM_PACKET_DATA_MAX;
    if (i < 0 || i >= n || chunk.len != want || !chunk.data) {
        Trace("TCommMgr: chunk %d of %d bytes does not fit the block; dropped", i, chunk.len);
        return;
    }
    assembly_.last = CommNowMs();
    if (assembly_.have[i]) return;  // a repeat
    std::memcpy(blockBuffer_ + COMM_PACKET_DATA_MAX * i, chunk.data, size_t(want));
    assembly_.have[i] = true;
    if (++assembly_.got < n) return;

    CommPacket& m = ring_[assembly_.slot].header;
    m.arg = 0;
    m.len = assembly_.info.total;
    m.dataSum = assembly_.info.third;
    m.data = blockBuffer_;
    assembly_.on = false;
    blockBusy_ = true;
}

int TCommMgr::Pump(bool /*showStats*/) {
    PurgeEmptySlots();
    // A full ring still takes answers and the chunks of the block being put
    // together, in a spare slot; anything else waits with the peer.
    const bool full = RingFull();
    if (!device_->PacketAvailable()) {
        if (full) device_->SetError(COMM_BAD_PACKET_TYPE);
        return -1;
    }
    const int s = full ? COMM_RING_SLOTS : writeIndex_;
    Slot& slot = ring_[s];
    slot.header = CommPacket{};
    slot.header.data = slot.data;
    if (!full) writeIndex_ = Next(s);
    device_->Receive(&slot.header);
    CommPacket& h = slot.header;
    h.data = slot.data;

    const uint8 e = device_->GetError();
    if (e == COMM_PACKET_NOT_AVAILABLE || e == COMM_BAD_CHECKSUM) {
        Unwrite(s);
        device_->ClearError();
        if (e == COMM_BAD_CHECKSUM) SendAck(h, false);
        return full ? -1 : s;
    }
    auto refuseForRoom = [&] {
        Unwrite(s);
        device_->SetError(COMM_BAD_PACKET_TYPE);
        return -1;
    };

    if (IsData(h.type)) {
        if (!Acceptable(h)) {
            Trace("TCommMgr: a packet of type %d with %d bytes (arg %d) that does not fit dropped", h.type, h.len,
                  h.arg);
            Unwrite(s);
            return full ? -1 : s;
        }
        if (SeenRecently(h.wSeq)) {
            // Sent again after its acknowledgement went astray: answered
            // again, delivered once. The header of the block being put
            // together sent again: its sender is still at it, the chunks
            // are yet to come, and they are awaited from now.
            if (assembly_.on && h.type == COMM_BLOCK_HEADER && h.wSeq == ring_[assembly_.slot].header.wSeq)
                assembly_.last = CommNowMs();
            SendAck(h, true);
            Unwrite(s);
            return s;
        }
        if (h.type == COMM_BLOCK_DATA && !assembly_.on && waitingHeaders_ == 0) {
            // A chunk of no block put together here (given up, or never
            // begun): unanswered, so that its sender learns that the
            // message did not arrive.
            Trace("TCommMgr: chunk %d of no block in hand; dropped", h.arg);
            Unwrite(s);
            return full ? -1 : s;
        }
        const bool chunkTaken = h.type == COMM_BLOCK_DATA && assembly_.on;
        if (full && !chunkTaken) return refuseForRoom();  // unanswered: it comes again
        Remember(h.wSeq);
        SendAck(h, true);
        bool abandoned = false;
        if (h.type == COMM_XFER_BLOCK_DATA || h.type == COMM_BLOCK_HEADER) {
            // A new message: a block still being put together is lost.
            abandoned = assembly_.on;
            if (abandoned) AbandonAssembly(COMM_UNEXPECTED_PACKET);
        }
        if (h.type == COMM_BLOCK_HEADER) {
            if (!blockBusy_ && waitingHeaders_ == 0)
                StartAssembly(s);
            else
                ++waitingHeaders_;
        } else if (chunkTaken) {
            Absorb(h);
            Unwrite(s);
        }
        if (abandoned) device_->SetError(COMM_UNEXPECTED_PACKET);
        return s;
    }
    Remember(h.wSeq);
    switch (h.type) {
        case COMM_DATA_ACK:
        case COMM_DATA_NAK:
            if (waitCount_) {
                if (h.arg != 0 && h.arg == waitRoom_.wSeq) {
                    if (h.type == COMM_DATA_ACK)
                        RemoveFromWaitRoom(h.arg);
                    else
                        SendWaitRoomAnew();
                } else if (h.arg == 0 && h.type == COMM_DATA_NAK) {
                    ResendWaitRoom();
                }
            }
            if (full) device_->SetError(COMM_BAD_PACKET_TYPE);
            return s;
        case COMM_CONNECT:
        case COMM_CONNECT_OK:
            Unwrite(s);
            return full ? -1 : s;
        case COMM_EMPTY_PACKET:
            if (full) return refuseForRoom();
            return s;
        default:
            if (full) return refuseForRoom();
            SendAck(h, false);
            return s;
    }
}

int TCommMgr::PacketAvailable(int* wSeqOut) {
    for (;;) {
        const int s = Pump(false);
        if (s < 0 || device_->GetError() != COMM_OK) break;
    }
    // A full ring is read all the same, which makes room again.
    const uint8 e = device_->GetError();
    if (e != COMM_OK && e != COMM_BAD_PACKET_TYPE) return 0;
    if (!ready_) {
        PurgeEmptySlots();
        if (RingEmpty()) return 0;
        const CommPacket& head = ring_[readIndex_].header;
        if (head.type == COMM_XFER_BLOCK_DATA) {
            ready_ = 1;
            device_->ClearError();
        } else if (head.type == COMM_BLOCK_HEADER) {
            ready_ = ReceiveBlock() == COMM_OK ? 1 : 0;
        } else {
            DropHead();
            return 0;
        }
        if (!ready_) return 0;
    }
    if (wSeqOut) *wSeqOut = ring_[readIndex_].header.wSeq;
    return 1;
}

uint8 TCommMgr::ReceiveBlock() {
    const int head = readIndex_;
    if (ring_[head].header.data == blockBuffer_) return COMM_OK;  // whole already
    if (!(assembly_.on && assembly_.slot == head)) {
        // A header that waited: its chunks behind it in the ring go into the
        // buffer, which is free now that every message before it was read.
        if (waitingHeaders_ > 0) --waitingHeaders_;
        if (!blockBusy_ && !assembly_.on) StartAssembly(head);
        if (!assembly_.on) {  // cannot be: whatever stood before it was read
            ring_[head].header.type = COMM_EMPTY_PACKET;
            PurgeEmptySlots();
            return device_->SetError(COMM_UNEXPECTED_PACKET);
        }
        for (int i = Next(head); assembly_.on && i != writeIndex_; i = Next(i)) {
            CommPacket& h = ring_[i].header;
            if (h.type == COMM_XFER_BLOCK_DATA || h.type == COMM_BLOCK_HEADER) {
                AbandonAssembly(COMM_UNEXPECTED_PACKET);
                return COMM_UNEXPECTED_PACKET;
            }
            if (h.type == COMM_BLOCK_DATA) {
                Absorb(h);
                h.type = COMM_EMPTY_PACKET;
            }
        }
    }
    // The rest as the peer sends it, each chunk within ackTimeout of the last.
    const uint32 timeout = uint32(std::max<int32>(device_->AckTimeout(), 0));
    device_->ClearError();
    while (assembly_.on) {
        if (int32(CommNowMs() - (assembly_.last + timeout)) > 0) {
            AbandonAssembly(COMM_TIMEOUT);
            return COMM_TIMEOUT;
        }
        Pump(false);
        const uint8 e = device_->GetError();
        if (e != COMM_OK && e != COMM_BAD_PACKET_TYPE) {
            AbandonAssembly(e);
            return e;
        }
    }
    if (ring_[readIndex_].header.data != blockBuffer_ || ring_[readIndex_].header.type != COMM_BLOCK_HEADER)
        return device_->GetError() == COMM_OK ? device_->SetError(COMM_UNEXPECTED_PACKET) : device_->GetError();
    device_->ClearError();
    return COMM_OK;
}

void TCommMgr::PopMessage(CommPacket* out, int32 capacity) {
    PurgeEmptySlots();
    ready_ = 0;
    if (RingEmpty()) return;
    const CommPacket& h = ring_[readIndex_].header;
    CommCopyHeader(h, out);
    int32 n = std::clamp<int32>(h.len, 0, std::max<int32>(capacity, 0));
    if (!out->data || !h.data) n = 0;
    if (n > 0) std::memcpy(out->data, h.data, size_t(n));
    out->len = n;
    DropHead();
}

int TCommMgr::Receive(CommPacket* out) {
    if (!ready_ && !PacketAvailable(nullptr)) return 1;
    if (!out) return 1;
    PopMessage(out, COMM_MESSAGE_DATA_MAX);
    return 0;
}

int TCommMgr::Receive(CommPacket* out, int32 capacity) {
    if (!ready_ && !PacketAvailable(nullptr)) return 1;
    if (!out) return 1;
    const int32 len = ring_[readIndex_].header.len;
    if (len < 0 || len > capacity) {
        Trace("TCommMgr: a message of %d bytes for a buffer of %d dropped", len, capacity);
        DiscardMessage();
        return 1;
    }
    PopMessage(out, capacity);
    return 0;
}

int TCommMgr::DiscardMessage() {
    ready_ = 0;
    PurgeEmptySlots();
    DropHead();
    return 0;
}

int TCommMgr::Archive(uint16 /*mode*/, FILE* /*file*/) { return 0; }

int TCommMgr::ArchiveCallback(uint16 mode, FILE* file) {
    return gCommMgr ? gCommMgr->Archive(mode, file) : 0;
}
