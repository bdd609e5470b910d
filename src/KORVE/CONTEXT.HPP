// Contexts and the context manager.
//
// A Context groups objects that are shown, fed with messages and cycled
// together (a room, a popup, the battle view): receivers get messages by
// priority, higher first; cycle members run every pass, the member added last
// first; scrims are put on the screen while the context is active. The
// ContextMgr keeps all contexts, newest first, offers each message to the
// active ones in that order until one takes it, stopping after a modal one,
// cycles them in the same order, and holds the quit flag.
//
// Lifetimes: a handler or a cycle member may delete its own context, or any
// other; the walks notice it and stop touching what is gone. A context that
// goes clears the context grip of the members that name it.
#pragma once

#include "LIST.HPP"
#include "PERIODIC.HPP"

constexpr uint8 CONTEXT_MODAL = 3;

// Flags of Context::Add and Context::Cut.
constexpr int CTX_RECEIVER = 1;
constexpr int CTX_CYCLE = 2;
constexpr int CTX_SCRIM = 4;

class Context : public Periodic {
public:
    // Inactive, modal mode 1; joins the context manager's list at the front.
    Context();
    explicit Context(ReviveTag t)
        : Periodic(t), scrims_(t), cycle_(t), receivers_(t) {}
    ~Context() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    int HandleMsg(Message& msg) override;
    void Cycle() override;
    virtual void Activate(bool on);

    // Flag 1: receiver with the priority as key; flag 2: cycle member; flag
    // 4: the object's context becomes this one and its scrim is added.
    void Add(grip g, int flags, int32 priority = 0);
    // Flag 1: out of the receivers; 2: out of the cycle members; 4: its scrim
    // cut. The object's context grip is left alone.
    void Cut(grip g, int flags);
    // Fatal "Bogus reset of priority" for a grip that is not a receiver.
    void SetPriority(grip g, int32 priority);
    void AddScrim(grip scrim);
    void CutScrim(grip scrim);
    void CycleMembers();

    bool Active() const { return active_ != 0; }
    uint8 ModalMode() const { return modal_; }
    void SetModalMode(uint8 mode) { modal_ = mode; }
    List& Scrims() { return scrims_; }
    List& CycleList() { return cycle_; }
    KeyList& Receivers() { return receivers_; }

protected:
    List scrims_;
    List cycle_;
    KeyList receivers_;
    uint8 active_;
    uint8 modal_;
    uint32 reserved3_;
};

class ContextMgr : public Manager, public Periodic {
public:
    ContextMgr();
    // Deletes every context still in its list.
    ~ContextMgr() override;

    int HandleMsg(Message& msg) override;
    void Cycle() override;
    void Quit() { quit_ = 1; }
    bool QuitRequested() const { return quit_ != 0; }
    void ClearQuit() { quit_ = 0; }
    SysList& Contexts() { return contexts_; }

    // The archive callback. SAVE_WRITE: the 144-byte block, then the context
    // list's node array as ASaveGrip writes it. RESTORE_READ reads and checks
    // them without changing anything; RESTORE_END puts the saved list in
    // place. A failed restore leaves the live list as it was.
    // The block, little-endian:
    //   0   its Periodic part: u32 0 (class link), reserved u32, own grip u32,
    //       class id u8, u8 0, message mask u16, context u32, name[16],
    //       reserved u16, 2 bytes 0, script u32, clock u32, interval u32,
    //       due tick u32, 4 bytes 0
    //   60  4 bytes 0
    //   64  the context list: its Object part as above (40 bytes), then
    //       count u16, duplicates u8, growable u8, node grip u32, head u32,
    //       tail u32, iterator u32, capacity u16, 2 bytes 0, grow step u32,
    //       4 bytes 0
    //   136 reserved u32; 140 quit flag u8; 3 bytes 0
    static int SaveCallback(uint16 mode, FILE* file);

protected:
    SysList contexts_;
    uint32 reserved3_;
    uint8 quit_;
};

// The one context manager; null before it exists.
extern ContextMgr* gContextMgr;

// ---------------------------------------------------------------------------
// Glue to the graphics manager (its AAddScrim and ACutScrim): null hooks do
// nothing.
using ScrimFn = void (*)(grip scrim);
void ASetScrimHooks(ScrimFn add, ScrimFn cut);
