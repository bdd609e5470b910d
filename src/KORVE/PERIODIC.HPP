// Periodic: an object stepped at a tick interval; Script: a Periodic that a
// context drives with notices.
#pragma once

#include "OBJECT.HPP"

class Script;
class TClock;

class Periodic : public Object {
public:
    Periodic();
    explicit Periodic(ReviveTag t) : Object(t) {}
    // Cancels the queued notices addressed to it.
    ~Periodic() override;
    // Its record (17 bytes): 1 filler byte, script grip, clock grip, interval,
    // due tick.
    int Archive(uint16 mode, FILE* file) override;
    // The script is none or a script of the saved game, the clock none or a
    // clock.
    bool RestoreCheck(RestoreAudit& audit) override;

    // Called by the context on every pass: runs Step once the clock has
    // reached the due tick, then times the next step from now.
    virtual void Cycle();
    // The timed action; empty here.
    virtual void Step();
    virtual void SetClock(grip clock);
    // Fatal without a context. A running script is cleaned up first; the new
    // one is set up with this object's context, this object as owner and the
    // caller.
    virtual void SetScript(Script* script, grip caller);
    // Forgets the running script.
    virtual void EndScript();

    // Interval in ticks (0 counts as 1); the next step is due that many ticks
    // from now.
    void SetInterval(uint32 ticks);
    uint32 Interval() const { return interval_; }
    uint32 DueTick() const { return due_; }
    void SetDueTick(uint32 t) { due_ = t; }
    grip ClockGrip() const { return clock_; }
    grip ScriptGrip() const { return script_; }
    // The ticks of this object's clock as they stand (the game clock for 0).
    uint32 ClockTicks() const;

protected:
    grip script_;
    grip clock_;
    uint32 interval_;
    uint32 due_;
};

class Script : public Periodic {
public:
    Script();
    explicit Script(ReviveTag t) : Periodic(t) {}
    ~Script() override;
    // The owner is none or a periodic object of the saved game, the caller
    // none or an object of it.
    bool RestoreCheck(RestoreAudit& audit) override;

    // A notice of type 1 runs the body (Resume); 1 then, else 0.
    int HandleMsg(Message& msg) override;
    // Wakes the script once its wake-up tick is reached.
    void Step() override;

    // Joins the context as receiver and cycle member and posts itself the
    // notice that runs the body the first time.
    virtual void Setup(grip context, Periodic* owner, grip caller);
    // Cleanup, then the finish notice to the caller.
    virtual void Finish();
    // Leaves the owner and the context, and drops its queued notices.
    virtual void Cleanup();
    // The body runs again the given number of ticks from now.
    virtual void Wait(uint32 ticks);
    // The script body: every script class supplies its own.
    virtual void Resume();

    uint16 StepNumber() const { return step_; }
    void SetStepNumber(uint16 s) { step_ = s; }
    uint32 WakeUp() const { return wakeUp_; }
    grip Owner() const { return owner_; }
    grip Caller() const { return caller_; }
    bool Running() const { return running_ != 0; }
    void SetFinishType(uint8 t) { finishType_ = t; }

protected:
    uint16 step_;
    uint32 wakeUp_;
    grip owner_;
    grip caller_;
    uint8 finishType_;
    uint8 running_;
};
