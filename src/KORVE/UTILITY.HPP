// Utilities: small periodic objects that give behaviour to their owner.
//
// A Utilizer is a periodic object that carries up to 10 Utility objects in a
// key list keyed by their kind, and cycles them whenever it steps; each
// utility then acts on its own interval (Periodic::Cycle). Kinds: 1
// movement, 2 animation, 3 a utility that shares its owner's receiver
// priority; 0 in the base class and the palette utilities. Guy (the sprite
// actor) and TPalette are Utilizers.
//
// A utility ends
//   - by itself (an arriving mover, a one-shot animator, a cycler at its
//     limit): its owner removes it;
//   - by RemoveUtility: Finish, out of the list, notice type 1 to its
//     successor (when it has one), deleted;
//   - by KillUtility: the same without the notice;
//   - with its owner: the Utilizer's destructor deletes it directly, without
//     Finish and without a notice.
// At most one utility of each of the kinds 1 and 2 runs at a time: their
// Setup removes the owner's others of the same kind before they join.
//
// The movers and the animator work on a Guy (SCRIMAGE.HPP):
//   TLineTo   walks its owner along a straight line to a target, up to the
//             owner's x step / y step pixels a due step (MOVERS.HPP has the
//             arithmetic), and ends on arrival;
//   WalkTo    a TLineTo that also moves the owner's cel on by one each step
//             and turns it to face its heading (Guy::Face), standing it
//             (Guy::Stand) on arrival;
//   Animator  steps the owner's cel by one of six patterns (MOVERS.HPP);
//             the one-shot types end at their last cel.
//
// Records (TMovable::Archive, written and read only when a caller asks; a
// saved game carries the objects' bytes whole):
//   Utilizer  1 byte: reserved
//   Utility   11 bytes: 0 reserved, 1 kind, 2 gap, 3 owner grip, 7 successor
//   TLineTo   36 bytes: 0 gap (3), 3 target x, 7 target y, 11 start x,
//             15 start y, 19 progress, 23 slope, 27 x direction, 31 y
//             direction (4 each), 35 x major (1)
//   WalkTo    1 byte: reserved
//   Animator  1 byte: reserved (type and direction are not in it)
#pragma once

#include "LIST.HPP"
#include "MOVERS.HPP"
#include "PERIODIC.HPP"

constexpr int UTILITIES_MAX = 10;

constexpr uint8 UTIL_KIND_NONE = 0;
constexpr uint8 UTIL_KIND_MOVEMENT = 1;
constexpr uint8 UTIL_KIND_ANIMATION = 2;
constexpr uint8 UTIL_KIND_PRIORITY = 3;

class Guy;
class Utility;

class Utilizer : public Periodic {
public:
    Utilizer();
    explicit Utilizer(ReviveTag t) : Periodic(t), utilities_(t) {}
    // Deletes every attached utility directly (no Finish, no notice).
    ~Utilizer() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;

    // Cycles every attached utility in list order.
    void Step() override;
    // KillAllUtilities, then Periodic::EndScript.
    void EndScript() override;

    // The utility's owner becomes this object, its Setup runs, then it joins
    // the list keyed by its kind. An 11th utility is the list's fatal "full".
    virtual void AddUtility(Utility* utility);
    // Finish, out of the list, notice type 1 to the successor, deleted. A
    // grip that is not attached here is left alone.
    virtual void RemoveUtility(grip utility);
    virtual void RemoveUtilities(uint8 kind);
    virtual void RemoveAllUtilities();
    // As RemoveUtility, with the successor cleared first: no notice.
    virtual void KillUtility(grip utility);
    virtual void KillUtilities(uint8 kind);
    virtual void KillAllUtilities();

    KeyList& Utilities() { return utilities_; }
    int UtilityCount() const { return utilities_.Count(); }
    bool HasUtility(grip utility) { return utilities_.FindNode(uint32(utility)) != nullptr; }

protected:
    KeyList utilities_;
    uint8 reservedU_;
};

class Utility : public Periodic {
public:
    // No owner, no successor, kind 0.
    Utility();
    explicit Utility(ReviveTag t) : Periodic(t) {}
    ~Utility() override;
    int Archive(uint16 mode, FILE* file) override;
    // The owner is none or a utilizer of the saved game, the successor none
    // or an object of it.
    bool RestoreCheck(RestoreAudit& audit) override;

    // Runs as the utility joins its owner. The base one is fatal: every
    // utility defines its own.
    virtual void Setup(Utilizer* owner);
    // Runs as the utility is removed (not when it is killed with its owner).
    virtual void Finish();

    uint8 Kind() const { return kind_; }
    grip Owner() const { return owner_; }
    void SetOwner(grip owner) { owner_ = owner; }
    grip Successor() const { return successor_; }
    void SetSuccessor(grip successor) { successor_ = successor; }

protected:
    uint8 reservedT_;
    uint8 kind_;
    grip owner_;
    grip successor_;
};

class TLineTo : public Utility {
public:
    // Target 0, 0, no successor.
    TLineTo();
    TLineTo(int32 targetX, int32 targetY, grip successor, uint32 interval);
    explicit TLineTo(ReviveTag t) : Utility(t) {}
    ~TLineTo() override;
    int Archive(uint16 mode, FILE* file) override;

    // Removes the owner's other movement utilities, takes the owner's
    // position as the start and turns it toward the target (no turn when
    // there is nothing to travel). The owner must be a Guy.
    void Setup(Utilizer* owner) override;
    // One step of the line; on arrival: the heading (0, 0) and the owner
    // removes this utility.
    void Step() override;

    // Run once per step before the owner moves; nothing here.
    virtual void OnStep(Guy* owner);
    // Run at set-up with the distance to travel and on arrival with (0, 0);
    // nothing here.
    virtual void SetHeading(Guy* owner, int32 dx, int32 dy);

    const LineMove& Line() const { return line_; }

protected:
    LineMove line_;
};

class WalkTo : public TLineTo {
public:
    WalkTo();
    WalkTo(int32 targetX, int32 targetY, grip successor, uint32 interval);
    explicit WalkTo(ReviveTag t) : TLineTo(t) {}
    ~WalkTo() override;
    int Archive(uint16 mode, FILE* file) override;

    // The owner's next cel, cel 1 after its last.
    void OnStep(Guy* owner) override;
    // Guy::Face toward (dx, dy); Guy::Stand for (0, 0).
    void SetHeading(Guy* owner, int32 dx, int32 dy) override;

protected:
    uint8 reservedW_;
};

class Animator : public Utility {
public:
    // Type 0, no successor.
    Animator();
    // A looping or ping-pong type (3 to 6) with a successor is the fatal
    // error "this type of Animator does NOT use a sucessor".
    Animator(uint8 type, grip successor, uint32 interval);
    explicit Animator(ReviveTag t) : Utility(t) {}
    ~Animator() override;
    int Archive(uint16 mode, FILE* file) override;
    // A saved type must be one of 0 to 5.
    bool RestoreCheck(RestoreAudit& audit) override;

    // Removes the owner's other animation utilities.
    void Setup(Utilizer* owner) override;
    // The owner's next cel; a type outside 0 to 5 is the fatal error
    // "Unknown Animator type".
    void Step() override;

    uint8 Type() const { return type_; }
    bool Forward() const { return forward_ != 0; }

protected:
    uint8 reservedA_;
    uint8 type_;
    uint8 forward_;
};
