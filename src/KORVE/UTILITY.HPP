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
// Records (TMovable::Archive, written and read only when a caller asks; a
// saved game carries the objects' bytes whole):
//   Utilizer  1 byte: reserved
//   Utility   11 bytes: 0 reserved, 1 kind, 2 gap, 3 owner grip, 7 successor
#pragma once

#include "LIST.HPP"
#include "PERIODIC.HPP"

constexpr int UTILITIES_MAX = 10;

constexpr uint8 UTIL_KIND_NONE = 0;
constexpr uint8 UTIL_KIND_MOVEMENT = 1;
constexpr uint8 UTIL_KIND_ANIMATION = 2;
constexpr uint8 UTIL_KIND_PRIORITY = 3;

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
