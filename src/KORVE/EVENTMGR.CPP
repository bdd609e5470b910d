// The event manager.
#include "EVENTMGR.HPP"

#include <cstring>
#include <vector>

#include "AUTIL.HPP"
#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "os_linux.hpp"

EventMgr* gEventMgr = nullptr;

namespace {

EventPlatform gPlatform;

constexpr uint32 kMinRing = 2;
constexpr uint32 kMaxRing = 4096;
constexpr size_t kBlockBytes = 244;
constexpr size_t kMsgBytes = sizeof(Message);

// What RESTORE_READ found, put in place at RESTORE_END.
struct StagedQueues {
    bool ready = false;
    uint8 processAll = 0;
    uint8 postFlag = 0;
    uint32 evRead = 0, evWrite = 0, evCap = 0;
    uint32 ntRead = 0, ntWrite = 0, ntCap = 0;
    uint32 ticks = 0;
    std::vector<uint8> events;
    std::vector<uint8> notices;
};
StagedQueues gStaged;

const char kPlain[] = "_ 1234567890-=__qwertyuiop[]__asdfghjkl;'`_\\zxcvbnm,./ ";
const char kShifted[] = "_ !@#$%^&*()_+__QWERTYUIOP{}__ASDFGHJKL:\"~_|ZXCVBNM<>? ";
static_assert(sizeof kPlain == 56 && sizeof kShifted == 56, "55 entries each");

}  // namespace

void ASetEventPlatform(const EventPlatform& p) { gPlatform = p; }

uint16 GetShiftFlags() { return gPlatform.shiftFlags ? gPlatform.shiftFlags() : 0; }

// ---------------------------------------------------------------------------
// Construction

EventMgr::EventMgr(int noticeCapacity, int eventCapacity)
    : processAll_(0), eventRing_(0), evRead_(0), evWrite_(0), evCap_(0), noticeRing_(0),
      ntRead_(0), ntWrite_(0), ntCap_(0), postFlag_(0), clockUpdate_(1), savePause_(0),
      restorePause_(0) {
    if (noticeCapacity < int(kMinRing) || noticeCapacity > int(kMaxRing) ||
        eventCapacity < int(kMinRing) || eventCapacity > int(kMaxRing))
        APanicF("EventMgr - rings of %d and %d slots (2 to %u)", noticeCapacity, eventCapacity,
                kMaxRing);
    if (!gEventMgr) {
        gEventMgr = this;
        ARegisterArchive(&EventMgr::SaveCallback);
        ObjectMgr::AddRestoreAbortHandler(&EventMgr::AbortRestore);
    }
    SetName("EventMgr");
    clock_.Update();
    evCap_ = uint32(eventCapacity);
    ntCap_ = uint32(noticeCapacity);
    eventRing_ = AAllocSystem(evCap_ * kMsgBytes);
    noticeRing_ = AAllocSystem(ntCap_ * kMsgBytes);
    for (uint32 i = 0; i < evCap_; ++i) EmptyEventSlot(EventSlot(i));
    for (uint32 i = 0; i < ntCap_; ++i) EmptyEventSlot(NoticeSlot(i));
    std::memset(keyDown_, 0, sizeof keyDown_);
}

EventMgr::~EventMgr() {
    if (eventRing_) AFree(eventRing_);
    if (noticeRing_) AFree(noticeRing_);
    eventRing_ = noticeRing_ = 0;
    if (gEventMgr == this) {
        gEventMgr = nullptr;
        gStaged = StagedQueues{};
    }
}

Message& EventMgr::EventSlot(uint32 i) { return static_cast<Message*>(ADeref(eventRing_))[i % evCap_]; }
Message& EventMgr::NoticeSlot(uint32 i) { return static_cast<Message*>(ADeref(noticeRing_))[i % ntCap_]; }

void EventMgr::EmptyEventSlot(Message& m) {
    std::memset(&m, 0, sizeof m);
    m.msgClass = MSG_EVENT;
    m.type = EV_NULL;
    m.extra = GetShiftFlags();
    m.time = clock_.GetTicks();
}

void EventMgr::ClearKeyDown() { std::memset(keyDown_, 0, sizeof keyDown_); }

int EventMgr::QueuedEvents() const { return int((evWrite_ + evCap_ - evRead_) % evCap_); }
int EventMgr::QueuedNotices() const { return int((ntWrite_ + ntCap_ - ntRead_) % ntCap_); }

// ---------------------------------------------------------------------------
// Posting

int EventMgr::PostEvent(uint16 evType, int32 value) {
    uint32 w = evWrite_;
    uint32 next = (w + 1) % evCap_;
    if (next == evRead_) return 0;
    evWrite_ = next;
    Message& m = EventSlot(w);
    std::memset(&m, 0, sizeof m);
    m.msgClass = MSG_EVENT;
    m.type = evType;
    m.value = value;
    uint16 shift = GetShiftFlags();
    m.extra = shift;
    m.time = clock_.GetTicks();
    if (evType == EV_KEY_DOWN && value == 83 && (shift & 0x04) && (shift & 0x08)) return 0;
    if (gPlatform.stampPos) gPlatform.stampPos(m);
    return 1;
}

int EventMgr::PostNotice(int32 type, grip target, int32 value, grip source) {
    uint32 w = ntWrite_;
    uint32 next = (w + 1) % ntCap_;
    if (next == ntRead_) return 0;
    ntWrite_ = next;
    Message& m = NoticeSlot(w);
    std::memset(&m, 0, sizeof m);
    m.msgClass = MSG_NOTICE;
    m.type = type;
    m.value = target;
    m.time = uint32(source);
    m.extra = value;
    return 1;
}

int EventMgr::SendNotice(int32 type, grip target, grip source, int32 value) {
    Message m{};
    m.msgClass = MSG_NOTICE;
    m.type = type & 0xFF;
    m.value = target;
    m.time = uint32(source);
    m.extra = value;
    return AObject<Object>(target)->HandleMsg(m);
}

int EventMgr::FlushEvents(uint16 mask) {
    int n = 0;
    for (uint32 i = 0; i < evCap_; ++i) {
        Message& m = EventSlot(i);
        if (m.msgClass == MSG_EVENT && (m.EvType() & mask)) {
            m.msgClass = MSG_CANCELLED;
            m.value = 0;
            ++n;
        }
    }
    return n;
}

int EventMgr::FlushNotices(grip g) {
    int n = 0;
    for (uint32 i = 0; i < ntCap_; ++i) {
        Message& m = NoticeSlot(i);
        if (m.msgClass == MSG_NOTICE && m.Target() == g) {
            m.msgClass = MSG_CANCELLED;
            m.value = 0;
            ++n;
        }
    }
    return n;
}

// ---------------------------------------------------------------------------
// Dispatch

Message EventMgr::Take(grip ring, uint32 cap, uint32& read, bool notice) {
    Message& slot = static_cast<Message*>(ADeref(ring))[read];
    Message m = slot;
    if (notice) {
        std::memset(&slot, 0, sizeof slot);
        slot.msgClass = MSG_NOTICE;
    } else {
        EmptyEventSlot(slot);
    }
    read = (read + 1) % cap;
    return m;
}

void EventMgr::Process() {
    if (clockUpdate_) clock_.Update();
    if (gPlatform.pumpAndPresent) gPlatform.pumpAndPresent();

    // Set while the last event handed on was withdrawn by its handler.
    bool withdrawn = false;
    while (evRead_ != evWrite_) {
        Message m = Take(eventRing_, evCap_, evRead_, false);
        if (m.msgClass == MSG_CANCELLED) continue;
        if (m.msgClass == MSG_EVENT && m.EvType() == EV_NULL) break;
        if (gContextMgr && gContextMgr->AcceptsEvent(m)) {
            gContextMgr->HandleMsg(m);
            // A handler that withdrew the event leaves the call to the next
            // one.
            withdrawn = m.msgClass == MSG_CANCELLED || m.msgClass == 0;
            if (withdrawn) continue;
        } else if (withdrawn) {
            // Behind a withdrawn event, the events no context takes (a key's
            // release) do not use up the call either.
            continue;
        }
        if (!processAll_) break;
    }

    // The notices queued when this phase starts are delivered now; those the
    // handlers post meanwhile wait for the next pass, so two objects that
    // answer each other cannot hold the loop here for ever.
    for (int due = QueuedNotices(); due > 0 && ntRead_ != ntWrite_; --due) {
        Message m = Take(noticeRing_, ntCap_, ntRead_, true);
        if (m.msgClass == MSG_CANCELLED || m.msgClass == 0) continue;
        if ((m.type & 0xFF) == 0 || m.Target() == 0) continue;
        AObject<Object>(m.Target())->HandleMsg(m);
    }
}

void EventMgr::WaitEvent(Message* out) {
    for (;;) {
        if (gPlatform.waitIdle) gPlatform.waitIdle();
        if (evRead_ != evWrite_) {
            Message m = Take(eventRing_, evCap_, evRead_, false);
            bool real = m.msgClass != MSG_CANCELLED && !(m.msgClass == MSG_EVENT && m.EvType() == EV_NULL);
            if (real) {
                if (out) *out = m;
                return;
            }
            continue;
        }
        // New input comes only through the platform's pump.
        if (gPlatform.pumpAndPresent) gPlatform.pumpAndPresent();
    }
}

char EventMgr::ScanToAscii(int, int scancode, int, uint16 shiftFlags, int, int) {
    if (scancode < 0 || scancode > 54) return 0;
    return (shiftFlags & 3) ? kShifted[scancode] : kPlain[scancode];
}

// ---------------------------------------------------------------------------
// Archive

void EventMgr::StagedDrop() { gStaged = StagedQueues{}; }

void EventMgr::AbortRestore() {
    gStaged = StagedQueues{};
    if (gEventMgr && gEventMgr->restorePause_) {
        gEventMgr->restorePause_ = 0;
        gEventMgr->clock_.Resume();
    }
}

// Reads and checks the saved record into gStaged; false when it is damaged.
bool EventMgr::ReadRecord(FILE* file) {
    if (!file) return false;
    uint8 b[kBlockBytes];
    if (!ArchiveRead(file, b, sizeof b)) return false;
    ByteReader r(b, sizeof b);
    StagedQueues s;
    r.seek(43);
    s.processAll = r.u8();
    r.u32();
    s.evRead = r.u32();
    s.evWrite = r.u32();
    s.evCap = r.u32();
    r.u32();
    s.ntRead = r.u32();
    s.ntWrite = r.u32();
    s.ntCap = r.u32();
    s.postFlag = r.u8();
    if (!r.ok()) return false;
    if (s.evCap < kMinRing || s.evCap > kMaxRing || s.ntCap < kMinRing || s.ntCap > kMaxRing)
        return false;
    if (s.evRead >= s.evCap || s.evWrite >= s.evCap || s.ntRead >= s.ntCap ||
        s.ntWrite >= s.ntCap)
        return false;
    size_t evBytes = s.evCap * kMsgBytes;
    size_t ntBytes = s.ntCap * kMsgBytes;
    long pos = std::ftell(file);
    long len = AFileLength(file);
    if (pos >= 0 && len > 0 && long(evBytes + ntBytes + 4) > len - pos) return false;
    s.events.resize(evBytes);
    s.notices.resize(ntBytes);
    uint8 t[4];
    if (!ArchiveRead(file, s.events.data(), evBytes) || !ArchiveRead(file, s.notices.data(), ntBytes) ||
        !ArchiveRead(file, t, 4))
        return false;
    s.ticks = uint32(t[0]) | uint32(t[1]) << 8 | uint32(t[2]) << 16 | uint32(t[3]) << 24;
    s.ready = true;
    gStaged = std::move(s);
    return true;
}

int EventMgr::SaveCallback(uint16 mode, FILE* file) {
    return gEventMgr ? gEventMgr->Archive(mode, file) : 0;
}

int EventMgr::Archive(uint16 mode, FILE* file) {
    switch (mode) {
    case SAVE_BEGIN:
        if (!savePause_) {
            savePause_ = 1;
            clock_.Pause();
        }
        return 0;
    case RESTORE_BEGIN:
        StagedDrop();
        if (!restorePause_) {
            restorePause_ = 1;
            clock_.Pause();
        }
        return 0;
    case SAVE_WRITE: {
        if (!file) return 1;
        ByteWriter w;
        AWriteObjectPart(w, *this);
        w.zeros(3);
        w.u8(processAll_);
        w.u32(0);
        w.u32(evRead_);
        w.u32(evWrite_);
        w.u32(evCap_);
        w.u32(0);
        w.u32(ntRead_);
        w.u32(ntWrite_);
        w.u32(ntCap_);
        w.u8(postFlag_);
        w.zeros(3);
        w.u32(0);
        w.u32(0);
        w.u32(clock_.Reserved());
        w.u32(uint32(clock_.OwnGrip()));
        w.u8(clock_.ClassId());
        w.zeros(3);
        w.i32(clock_.PauseCount());
        w.u32(0);  // the start offset: platform time of this process
        w.u32(clock_.GetTicks());
        w.bytes(keyDown_, sizeof keyDown_);
        w.u8(clockUpdate_);
        w.zeros(3);
        bool ok = w.size() == kBlockBytes && ArchiveWrite(file, w.data().data(), w.size());
        ok = ok && ArchiveWrite(file, ADeref(eventRing_), evCap_ * kMsgBytes);
        ok = ok && ArchiveWrite(file, ADeref(noticeRing_), ntCap_ * kMsgBytes);
        uint8 t[4];
        uint32 ticks = clock_.GetTicks();
        for (int i = 0; i < 4; ++i) t[i] = uint8(ticks >> (8 * i));
        ok = ok && ArchiveWrite(file, t, 4);
        return ok ? 0 : 1;
    }
    case SAVE_END:
        if (savePause_) {
            savePause_ = 0;
            clock_.Resume();
        }
        // Input that came while saving is withdrawn.
        for (uint32 i = 0; i < evCap_; ++i) {
            Message& m = EventSlot(i);
            if (m.EvType() & (EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_UP | EV_KEY_DOWN)) {
                m.msgClass = MSG_CANCELLED;
                m.value = 0;
            }
        }
        return 0;
    case RESTORE_READ:
        StagedDrop();
        if (!ReadRecord(file)) {
            OsLog("Saved game refused: the event manager's record is damaged");
            return 1;
        }
        return 0;
    case RESTORE_END:
        if (gStaged.ready) {
            if (gStaged.evCap != evCap_) ARealloc(eventRing_, gStaged.evCap * kMsgBytes);
            if (gStaged.ntCap != ntCap_) ARealloc(noticeRing_, gStaged.ntCap * kMsgBytes);
            evCap_ = gStaged.evCap;
            ntCap_ = gStaged.ntCap;
            std::memcpy(ADeref(eventRing_), gStaged.events.data(), gStaged.events.size());
            std::memcpy(ADeref(noticeRing_), gStaged.notices.data(), gStaged.notices.size());
            processAll_ = gStaged.processAll;
            evRead_ = gStaged.evRead;
            evWrite_ = gStaged.evWrite;
            ntRead_ = gStaged.ntRead;
            ntWrite_ = gStaged.ntWrite;
            postFlag_ = gStaged.postFlag;
            clock_.SetTicks(gStaged.ticks);
            StagedDrop();
        }
        if (restorePause_) {
            restorePause_ = 0;
            clock_.Resume();
        }
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Wrappers

bool AEventMgrReady() { return gEventMgr != nullptr; }

int APostEvent(uint16 evType, int32 value, uint8 flag) {
    if (!gEventMgr) return 0;
    gEventMgr->SetPostFlag(flag);
    int r = gEventMgr->PostEvent(evType, value);
    gEventMgr->SetPostFlag(0);
    return r;
}

int APostNotice(int32 type, grip target, int32 value, grip source) {
    return gEventMgr ? gEventMgr->PostNotice(type, target, value, source) : 0;
}

int ASendNotice(int32 type, grip target, grip source, int32 value) {
    return gEventMgr ? gEventMgr->SendNotice(type, target, source, value) : 0;
}

int AFlushEvents(uint16 mask) { return gEventMgr ? gEventMgr->FlushEvents(mask) : 0; }
int AFlushNotices(grip g) { return gEventMgr ? gEventMgr->FlushNotices(g) : 0; }

void AProcessEvents() {
    if (gEventMgr) gEventMgr->Process();
}

void ASetClockUpdate(bool on) {
    if (gEventMgr) gEventMgr->SetClockUpdate(on);
}
