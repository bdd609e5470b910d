// Periodic and Script.
#include "PERIODIC.HPP"

#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "TCLOCK.HPP"

// ---------------------------------------------------------------------------
// Periodic

Periodic::Periodic() : script_(0), clock_(0), interval_(1), due_(0) {
    context_ = 0;
    due_ = AEventMgrReady() ? ClockTicks() + 1 : 0;
    SetName("Periodic");
}

Periodic::~Periodic() { AFlushNotices(ownGrip_); }

uint32 Periodic::ClockTicks() const {
    if (clock_) return AObject<TClock>(clock_)->GetTicks();
    return AEventMgrReady() ? gEventMgr->GameClock().GetTicks() : 0;
}

void Periodic::Cycle() {
    if (due_ != 0 && ClockTicks() < due_) return;
    // A step may end this object (a unit that dies in its step): then
    // nothing of it is touched again.
    grip self = ownGrip_;
    uint32 serial = ObjectMgr::Serial(self);
    Step();
    if (ObjectMgr::Serial(self) != serial) return;
    if (interval_ == 0) interval_ = 1;
    due_ = AEventMgrReady() ? ClockTicks() + interval_ : 0;
}

void Periodic::Step() {}

bool Periodic::RestoreCheck(RestoreAudit& audit) {
    return Object::RestoreCheck(audit) && audit.Names<Script>(script_, "its script") &&
           audit.Names<TClock>(clock_, "its clock", RestoreAudit::NAME_KEPT);
}

void Periodic::SetClock(grip clock) { clock_ = clock; }

void Periodic::SetInterval(uint32 ticks) {
    interval_ = ticks ? ticks : 1;
    due_ = AEventMgrReady() ? ClockTicks() + interval_ : 0;
}

void Periodic::SetScript(Script* script, grip caller) {
    if (!context_) APanic("Periodic must have context before taking script");
    if (script_) {
        if (Script* running = AFindObject<Script>(script_)) running->Cleanup();
    }
    script_ = script->OwnGrip();
    script->Setup(context_, this, caller);
}

void Periodic::EndScript() { script_ = 0; }

int Periodic::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u8(0);
        w.u32(uint32(script_));
        w.u32(uint32(clock_));
        w.u32(interval_);
        w.u32(due_);
        return std::fwrite(w.data().data(), 1, w.size(), file) == w.size() ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[17];
        if (std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
        ByteReader r(b, sizeof b);
        r.u8();
        script_ = grip(r.u32());
        clock_ = grip(r.u32());
        interval_ = r.u32();
        due_ = r.u32();
        return 1;
    }
    return 0;
}

VRH_SAVABLE_CLASS(Periodic);

// ---------------------------------------------------------------------------
// Script

Script::Script() : step_(0), wakeUp_(0), owner_(0), caller_(0), finishType_(1), running_(0) {
    context_ = 0;
    SetName("Script");
}

// A script that goes while running leaves its owner and its context first,
// so neither keeps its grip.
Script::~Script() {
    if (running_) Cleanup();
}

bool Script::RestoreCheck(RestoreAudit& audit) {
    return Periodic::RestoreCheck(audit) && audit.Names<Periodic>(owner_, "its owner") &&
           audit.Names<Object>(caller_, "its caller");
}

int Script::HandleMsg(Message& msg) {
    if ((msg.msgClass & MSG_NOTICE) && (msg.type & 0xFF) == 1) {
        Resume();
        return 1;
    }
    return 0;
}

void Script::Step() {
    if (wakeUp_ != 0 && ClockTicks() >= wakeUp_) {
        wakeUp_ = 0;
        APostNotice(1, ownGrip_, 0, 0);
    }
}

void Script::Setup(grip context, Periodic* owner, grip caller) {
    if (running_) Cleanup();
    running_ = 1;
    context_ = context;
    AObject<Context>(context)->Add(ownGrip_, 3, 0x3FFFFFFF);
    owner_ = owner ? owner->OwnGrip() : 0;
    wakeUp_ = 0;
    caller_ = caller;
    step_ = 0;
    APostNotice(1, ownGrip_, 0, 0);
}

void Script::Finish() {
    Cleanup();
    if (caller_) APostNotice(finishType_, caller_, 0, 0);
}

void Script::Cleanup() {
    if (owner_) {
        if (Periodic* o = AFindObject<Periodic>(owner_)) o->EndScript();
    }
    if (context_) {
        if (Context* c = AFindObject<Context>(context_)) c->Cut(ownGrip_, 3);
    }
    context_ = 0;
    AFlushNotices(ownGrip_);
    running_ = 0;
}

void Script::Wait(uint32 ticks) {
    // 0 means "not sleeping": a wake-up that comes out as 0 is one tick on.
    wakeUp_ = ClockTicks() + ticks;
    if (wakeUp_ == 0) wakeUp_ = 1;
}

void Script::Resume() { APanic("Script should redefine this method"); }
