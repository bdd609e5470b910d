// The event manager: the event and notice rings, their dispatch once per
// pass, the game clock and the key-down table.
//
// Events (input) are handed to the context manager, at most one per
// Process call (withdrawn ones do not count; a handler that withdraws the
// event it is handed lets the next one the contexts take in, the events
// they do not take on the way included); notices go straight to their
// target objects, every one queued when the call reaches them; those the
// handlers post meanwhile wait for the next call. A ring of n slots holds n - 1 messages; a post to a
// full ring is lost (result 0).
#pragma once

#include "OBJECT.HPP"
#include "TCLOCK.HPP"

// What the platform and the mouse give the event manager. Each is null until
// its unit installs it; a null entry does nothing (shift flags 0).
struct EventPlatform {
    // Pumps the platform's input (posting key events, feeding the mouse,
    // writing the key-down table) and presents the screen (InputPumpAndPresent).
    void (*pumpAndPresent)() = nullptr;
    // The platform's current shift flags (InputGetShiftFlags).
    uint16 (*shiftFlags)() = nullptr;
    // Stamps an event with the mouse position (Mouse::StampPos), when a mouse exists.
    void (*stampPos)(Message& msg) = nullptr;
    // Called on every pass of WaitEvent (Mouse::Idle, then AUpdateScreen).
    void (*waitIdle)() = nullptr;
};
void ASetEventPlatform(const EventPlatform& p);

class EventMgr : public Manager, public Object {
public:
    // The rings have at least 2 and at most 4096 slots (fatal otherwise).
    EventMgr(int noticeCapacity, int eventCapacity);
    ~EventMgr() override;

    void Process();
    // 1 queued, 0 lost (ring full), or 0 for Ctrl+Alt+scancode 83, which
    // stays queued without a mouse position.
    int PostEvent(uint16 evType, int32 value);
    int PostNotice(int32 type, grip target, int32 value, grip source);
    // Hands a notice (type kept as a byte) to the target at once.
    int SendNotice(int32 type, grip target, grip source, int32 value);
    // Every event slot whose type is in the mask is withdrawn; how many.
    int FlushEvents(uint16 mask);
    // Every notice slot addressed to g is withdrawn; how many.
    int FlushNotices(grip g);
    // Takes (without dispatching) the next real event, waiting for one.
    void WaitEvent(Message* out);
    bool IsKeyDown(int scancode) const { return keyDown_[scancode & 0x7F] != 0; }
    // The platform writes the key-down table.
    void SetKeyDown(int scancode, bool down) { keyDown_[scancode & 0x7F] = down ? 1 : 0; }
    void ClearKeyDown();
    static char ScanToAscii(int unused1, int scancode, int unused2, uint16 shiftFlags, int unused3,
                            int unused4);

    TClock& GameClock() { return clock_; }
    void SetClockUpdate(bool on) { clockUpdate_ = on ? 1 : 0; }
    void SetProcessAll(bool on) { processAll_ = on ? 1 : 0; }
    void SetPostFlag(uint8 f) { postFlag_ = f; }
    uint32 EventReadIndex() const { return evRead_; }
    uint32 NoticeReadIndex() const { return ntRead_; }
    int QueuedEvents() const;
    int QueuedNotices() const;
    int EventCapacity() const { return int(evCap_); }
    int NoticeCapacity() const { return int(ntCap_); }
    // Slot i of a ring (for the archive and the tests).
    Message& EventSlot(uint32 i);
    Message& NoticeSlot(uint32 i);

    // The archive: SAVE_BEGIN and RESTORE_BEGIN pause the game clock, SAVE_END
    // and RESTORE_END let it run again. SAVE_WRITE: the 244-byte block, the
    // event ring, the notice ring, the game clock's ticks (u32). RESTORE_READ
    // reads and checks all of it without changing anything; RESTORE_END puts
    // it in place. SAVE_END withdraws the input that came while saving.
    // The block, little-endian:
    //   0   Object part (40 bytes, see AWriteObjectPart), 3 bytes 0
    //   43  process-all u8; 44 u32 0; 48 event read, 52 event write, 56 event
    //       capacity (u32 each); 60 u32 0; 64 notice read, 68 notice write,
    //       72 notice capacity; 76 post flag u8, 3 bytes 0; 80 u32 0
    //   84  the game clock: u32 0, reserved u32, own grip u32, class id u8,
    //       3 bytes 0, pause count i32, start offset u32 (written 0: it is
    //       this process's platform time, made anew from the ticks at
    //       RESTORE_END), ticks u32
    //   112 key-down table (128 bytes); 240 clock-update flag u8; 3 bytes 0
    int Archive(uint16 mode, FILE* file) override;
    static int SaveCallback(uint16 mode, FILE* file);

private:
    Message Take(grip ring, uint32 cap, uint32& read, bool notice);
    void EmptyEventSlot(Message& m);
    void StagedDrop();
    bool ReadRecord(FILE* file);
    static void AbortRestore();

    uint8 processAll_;
    grip eventRing_;
    uint32 evRead_;
    uint32 evWrite_;
    uint32 evCap_;
    grip noticeRing_;
    uint32 ntRead_;
    uint32 ntWrite_;
    uint32 ntCap_;
    uint8 postFlag_;
    TClock clock_;
    uint8 keyDown_[128];
    uint8 clockUpdate_;
    uint8 savePause_;
    uint8 restorePause_;
};

// The one event manager; null before it exists.
extern EventMgr* gEventMgr;

bool AEventMgrReady();
int APostEvent(uint16 evType, int32 value, uint8 flag = 0);
int APostNotice(int32 type, grip target, int32 value, grip source);
int ASendNotice(int32 type, grip target, grip source, int32 value);
int AFlushEvents(uint16 mask);
int AFlushNotices(grip g);
void AProcessEvents();
void ASetClockUpdate(bool on);
// The platform's current shift flags.
uint16 GetShiftFlags();
