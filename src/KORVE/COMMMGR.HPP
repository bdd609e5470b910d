// The link manager TCommMgr: the reliable packet layer over a link device
// (TCOMM.HPP, TNETWORK.HPP).
//
// Every data packet is acknowledged by the receiver (DATA_ACK) or refused
// (DATA_NAK) and sent again after a refusal or a time-out; a message longer
// than 451 bytes goes as a block transfer (a BLOCK_HEADER with the block's
// chunk count and length, then chunks of 452 bytes) and is put together
// again on the other side, where it arrives with message type 0. Received
// packets wait in a ring of 16 slots (15 usable) until the game reads them.
//
// Waits, all from the device's ackTimeout (6000 ms of CommNowMs): 2000 ms
// for an acknowledgement, three transmissions in all; a packet left waiting
// for its acknowledgement (sent without waiting) is awaited 3000 ms before
// the next send, sent once more and awaited 3000 ms again; a block's next
// chunk 6000 ms. All waits are busy loops that keep taking packets in.
//
// The peer is outside input. Every length, chunk index, chunk count and
// total it sends is checked against the receive slot, the 10240-byte block
// buffer and the block's own header before use; what does not fit is
// dropped unacknowledged. A block is delivered only when every chunk came;
// a packet whose number was among the peer's last 32 is acknowledged again
// and not delivered twice.
//
// Main thread only; the ring, the wait room and the block buffer are part
// of the object, so nothing is allocated after construction.
#pragma once

#include <cstdio>

#include "TCOMM.HPP"
#include "TNETWORK.HPP"

// The wait procedure of the serial and modem devices: phase 0 when a wait
// begins, 1 on every further call; non-zero cancels the wait.
using CommWaitProc = int (*)(int phase);
// Installs the wait procedure; returns the previous one.
CommWaitProc SetCommWaitProc(CommWaitProc proc);
CommWaitProc GetCommWaitProc();

// The body of a BLOCK_HEADER (12 bytes, little-endian int32): the chunk
// count, ceil(total / 452); the total length; 0. Read back it must be
// self-consistent, with a total of 1..COMM_BLOCK_DATA_MAX.
struct CommBlockInfo {
    int32 chunks = 0, total = 0, third = 0;
};
bool CommReadBlockInfo(const uint8* data, int32 len, CommBlockInfo* out);

constexpr int COMM_RING_SLOTS = 16;
constexpr int COMM_BLOCK_CHUNKS_MAX = 100;
constexpr int COMM_RECENT_NUMBERS = 32;
constexpr uint32 COMM_RESEND_MIN_MS = 10;
constexpr uint32 COMM_RESEND_FIRST_MS = 100;

class TCommMgr : public Manager, public Object {
public:
    // The first manager becomes the singleton and registers its archive
    // callback. Its device is the null device.
    TCommMgr();
    // Deletes the device unless it is the null device.
    ~TCommMgr() override;

    // Empties the wait room; a device given becomes current (the previous one
    // is not deleted) and the result is its Init (arg); with null the current
    // device's error.
    uint8 Open(TComm* device, int arg);
    uint8 Connect() { return device_->Connect(); }
    uint8 Disconnect() { return device_->Disconnect(); }
    uint8 GetError() const { return device_->GetError(); }
    int32 GetNodeId() const { return device_->Node(); }
    int GetRemoteNodes(int* out) { return device_->GetRemoteNodes(out); }
    TComm* Device() const { return device_; }

    // Sends one message: the caller fills arg (the message type), len, dest
    // and data; type and src are set here. With wait false a message of at
    // most 451 bytes returns once transmitted (its acknowledgement is taken
    // in later); otherwise, and for every packet of a block transfer, the
    // send returns after the acknowledgement or the failure. A message longer
    // than COMM_BLOCK_DATA_MAX is refused with "SEND FAILED". Returns the
    // device's error.
    uint8 Send(CommPacket* message, bool wait);
    // Whether a complete message is ready; its wSeq into wSeqOut when given.
    int PacketAvailable(int* wSeqOut);
    // 0 when the ready message was copied into out (header, and its data to
    // out's data, of which at most COMM_MESSAGE_DATA_MAX bytes are written:
    // a longer block message is cut there, and len says what was copied), 1
    // when none was ready.
    int Receive(CommPacket* out);
    // The same into a data buffer of capacity bytes: a ready message whose
    // length is above capacity is dropped unread and the answer is 1.
    int Receive(CommPacket* out, int32 capacity);
    // Drops the ready message unread; 0.
    int DiscardMessage();
    // Takes at most one packet from the device into the ring and acts on it;
    // the slot's index, or -1 when nothing was taken.
    int Pump(bool showStats);

    // Packets waiting in the ring (messages and control packets alike), and
    // whether a packet sent without waiting still waits for its
    // acknowledgement.
    int Queued() const { return (writeIndex_ - readIndex_ + COMM_RING_SLOTS) % COMM_RING_SLOTS; }
    bool Waiting() const { return waitCount_ != 0; }

    // The packet sent without waiting, while it still waits for its
    // acknowledgement and the resend interval has gone since it last went
    // out, goes out again: the same packet under its number, which the peer
    // acknowledges again and delivers once. True when it went. For a caller
    // that waits on its peer anyway (the battle's turn exchange), so that a
    // packet lost on the way costs an interval, not the whole wait.
    bool ResendWaitingWhenDue();
    // The interval: three times the round trip measured (from sending to
    // acknowledgement, of packets that went out once), at least
    // COMM_RESEND_MIN_MS and at most a third of the device's ackTimeout;
    // COMM_RESEND_FIRST_MS before anything was measured.
    uint32 ResendIntervalMs() const;
    // The smoothed round trip in milliseconds; -1 before the first.
    int32 RoundTripMs() const { return roundTripMs_; }

    // Saves and restores nothing.
    int Archive(uint16 mode, FILE* file) override;
    static int ArchiveCallback(uint16 mode, FILE* file);

private:
    struct Slot {
        CommPacket header;
        uint8 data[COMM_MESSAGE_DATA_MAX];
    };
    // The block being put together: its header's slot, the chunks in.
    struct Assembly {
        bool on = false;
        int slot = 0;
        CommBlockInfo info;
        bool have[COMM_BLOCK_CHUNKS_MAX] = {};
        int32 got = 0;
        uint32 last = 0;  // when its last chunk came
    };

    uint8 SendPacket(CommPacket* packet, bool wait);
    uint8 SendAck(const CommPacket& received, bool ok);
    uint8 ReceiveBlock();
    void PopMessage(CommPacket* out, int32 capacity);
    void PurgeEmptySlots();
    void PurgeControlSlots();
    void PurgeHead(bool controls);
    bool AddToWaitRoom(const CommPacket& packet);
    bool RemoveFromWaitRoom(int32 wSeq);
    uint8 ResendWaitRoom();
    // The held packet goes out again under a new number and stays held.
    void SendWaitRoomAnew();
    // Drops a slot just taken (the last one written, or the spare).
    void Unwrite(int slot);
    void DropHead();
    // A slot leaves the ring at its head.
    void Leaving(int slot);
    bool RingEmpty() const { return readIndex_ == writeIndex_; }
    bool RingFull() const { return (writeIndex_ + 1) % COMM_RING_SLOTS == readIndex_; }
    // Whether a packet checks out: the slot's length, a block's header.
    bool Acceptable(const CommPacket& p) const;
    bool SeenRecently(int32 wSeq) const;
    void Remember(int32 wSeq);
    void StartAssembly(int slot);
    void AbandonAssembly(uint8 why);
    void Absorb(const CommPacket& chunk);

    TComm* device_;
    int32 waitCount_ = 0;
    int32 ready_ = 0;
    int32 readIndex_ = 0;
    int32 writeIndex_ = 0;
    // The ring, and a spare slot after it for what a full ring still takes.
    Slot ring_[COMM_RING_SLOTS + 1];
    CommPacket waitRoom_;
    uint8 waitData_[512];  // up to 468 data bytes are held
    uint8 blockBuffer_[COMM_BLOCK_DATA_MAX];
    Assembly assembly_;
    bool blockBusy_ = false;     // a whole block message in the ring, not yet read
    int32 waitingHeaders_ = 0;   // block headers in the ring not put together yet
    // When the waiting packet was parked and last went out, and whether it
    // went more than once (a round trip is measured only of one that did not).
    uint32 waitParkedMs_ = 0;
    uint32 waitSentMs_ = 0;
    bool waitResent_ = false;
    int32 roundTripMs_ = -1;
    // The peer's packet numbers last taken in, newest at recentNext_ - 1.
    uint8 recent_[COMM_RECENT_NUMBERS];
    int32 recentNext_ = 0;
};

// The one link manager; null before it exists and after the game deletes it.
extern TCommMgr* gCommMgr;
