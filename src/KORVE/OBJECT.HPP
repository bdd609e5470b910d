// The object model: TMovable, Object, the message record, the object manager
// with its registry of savable classes, and the typed grip lookups.
//
// ============================================================================
// SAVABLE CLASSES: read this before you add one
//
// Objects live in grips as raw bytes and travel in saved games as those
// bytes. After a restore an object regains its class from the class tag
// stored with it, through the registry of savable classes below; nothing read
// from a file ever becomes a code or data pointer (a saved game is outside
// input, players pass them around). So every class whose objects can sit in a
// saved grip must:
//
//  1. Be registered, with VRH_SAVABLE_CLASS(Class) at namespace scope in its
//     .CPP. The tag is a hash of the class name: renaming the class changes
//     it, and saved games holding the old name are refused. A save that meets
//     an object of an unregistered class fails with a message naming it.
//
//  2. Have a public revive constructor `explicit Class(ReviveTag t)` that
//     re-creates its class identity in place over the restored bytes: it
//     passes `t` to its base class and to every member that is itself an
//     engine object (`list_(t)`), and does nothing else. It must not set,
//     read or compute any field, allocate, register or call anything: the
//     plain fields keep the bytes the file brought. For the same reason plain
//     fields get no default member initialisers (`int x = 0;` would run in
//     the revive constructor too); set them in the ordinary constructor.
//     Give embedded object members no default constructor, so a revive
//     constructor that forgets one does not compile.
//
//  3. Check what its fields may do when they come from a file, in an override
//     of RestoreCheck: call the base class's RestoreCheck first, then
//     audit.Member(member, typeid(DeclaredClass)) and member.RestoreCheck for
//     every embedded object, and audit.ClaimData for every raw data grip it
//     indexes into (counts, offsets, indices must fit the bytes it has).
//     Every other grip it names is checked too, for the kind its use needs:
//     audit.Names<Class>(g, what, RestoreAudit::NAME_LIVE) for another object
//     that a use takes as it stands (AObject, fatal for anything else),
//     audit.Names<Class>(g, what) for one looked up with AFindObject (which
//     may name what is gone: only its range is checked), audit.NamesData for
//     a data block it shares, and every resource it names by number with
//     AResUsable (APIRES.HPP).
//
//  4. Turn grips into objects only with AObject<T>(g) (fatal when g is not a
//     live T) or AFindObject<T>(g) (null), never with a cast of ADeref.
//
//  5. Name every other word of this process's own addresses that it holds in
//     an override of ListHostWords: the class links of members that are not
//     engine objects (a KeptRect's ListLink) and addresses kept for speed,
//     and times of this process's real clock, which are no part of the game.
//     A save writes 0 in their place, so that two runs of one game write the
//     same file; the revive constructors and the restore's end make them
//     anew. Call the base class's ListHostWords first.
//
// Objects in system grips (the managers) and objects outside grips (static or
// on the stack) are never saved and need none of this.
// ============================================================================
//
// Identity: every engine object has its own grip, set by the TMovable
// constructor (ARegisterPointer with GRIP_OBJECT): the data grip of its block
// when it was just allocated, a pointer grip owned by the block it is
// embedded in, or an unowned pointer grip (not saved, kept) outside grips. An
// object embedded in a manager's system block is marked not saved and kept
// the same way. An object built at the start of a data grip that was not the
// block allocated last names that grip itself (the InGrip constructors). Grip
// numbers never depend on addresses (see MEMMGR.HPP), so a fresh process
// numbers its grips as the saving one did. The object manager knows which
// grips hold live objects; the destructor takes the object out again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>
#include <vector>
#include <typeinfo>

#include "ARCHIVE.HPP"
#include "MEMMGR.HPP"
#include "TYPES.HPP"

// ---------------------------------------------------------------------------
// Messages

constexpr uint8 MSG_EVENT = 1;
constexpr uint8 MSG_NOTICE = 2;
constexpr uint8 MSG_CANCELLED = 3;

// Event types: single bits, so message masks can select them.
constexpr uint16 EV_NULL = 1;
constexpr uint16 EV_MOUSE_UP = 2;
constexpr uint16 EV_MOUSE_DOWN = 4;
constexpr uint16 EV_KEY_UP = 8;
constexpr uint16 EV_KEY_DOWN = 16;

// One input event or notice. The layout (28 bytes, little-endian) is the same
// in memory, in the event manager's rings and in saved games:
//   offset  event (class 1)                  notice (class 2)
//   0 u8    class 1                          class 2 (3 cancelled)
//   1       3 bytes 0
//   4 i32   evType (u16, upper half 0)       notice type (low byte tested)
//   8 i32   value: button or scancode        target grip
//   12 u32  time: game ticks when queued     source grip
//   16 i32  shift flags (u16)                notice value
//   20 i32  mouse x                          0
//   24 i32  mouse y                          0
struct Message {
    uint8 msgClass;
    uint8 zero[3];
    int32 type;
    int32 value;
    uint32 time;
    int32 extra;
    int32 x;
    int32 y;

    uint16 EvType() const { return uint16(type); }
    grip Target() const { return grip(value); }
    grip Source() const { return grip(time); }
    int32 NoticeValue() const { return extra; }
    uint16 ShiftFlags() const { return uint16(extra); }
};
static_assert(sizeof(Message) == 28, "Message is a 28-byte record");

// ---------------------------------------------------------------------------
// Class ids (the one-byte CID field).
constexpr uint8 CID_TMOVABLE = 0;
constexpr uint8 CID_OBJECT = 1;
constexpr uint8 CID_SCRIMAGE = 3;
constexpr uint8 CID_UTILITY = 4;
constexpr uint8 CID_GUY = 5;
constexpr uint8 CID_UTILIZER = 6;
constexpr uint8 CID_TLINETO = 7;
constexpr uint8 CID_WALKTO = 8;
constexpr uint8 CID_ANIMATOR = 9;
constexpr uint8 CID_SQUIBRES = 10;
constexpr uint8 CID_APPLICATION = 13;
constexpr uint8 CID_WORLD = 14;

// The argument of every revive constructor (see the rule above).
struct ReviveTag {};

// The argument of the constructors that build an object at the start of a
// data grip's block that was not the block allocated last, so the ordinary
// constructor would not find it (a resource built inside the grip its manager
// allocated, or rebuilt in a grip read back by its manager from a saved
// game): g itself becomes the object's own grip, no pointer grip is
// registered, and the object is live at g. Fatal unless g is a data grip
// whose block starts at the object and holds no live object yet.
struct InGrip {
    grip g;
};

class RestoreAudit;
class TMovable;

// The places inside an object that hold this process's addresses (rule 5).
class HostWords {
public:
    struct Span {
        unsigned char* at;
        size_t bytes;
    };
    void Add(const void* at, size_t bytes) {
        spans_.push_back(Span{static_cast<unsigned char*>(const_cast<void*>(at)), bytes});
    }
    template <class T>
    void AddPointer(T* const& field) {
        Add(&field, sizeof field);
    }
    const std::vector<Span>& Spans() const { return spans_; }

private:
    std::vector<Span> spans_;
};

// ---------------------------------------------------------------------------
// TMovable: an object with its own grip, a class id and a class tag.

class TMovable : public GripStorage {
public:
    TMovable();
    explicit TMovable(ReviveTag) {}
    explicit TMovable(InGrip at);
    TMovable(const TMovable&) = delete;
    TMovable& operator=(const TMovable&) = delete;

    // Copies length bytes of other over this object, then puts this object's
    // own grip back. Both must be of the same class (fatal otherwise), and the
    // class link is never copied; length is limited to the registered size of
    // the class (to the TMovable part for an unregistered class).
    virtual void CopyFrom(const TMovable& other, uint32 length);
    // Copies the TMovable part (reserved word and class id); the own grip and
    // the class stay.
    virtual void Copy(const TMovable& other);
    // SAVE_WRITE / RESTORE_READ of this class's own record; 1 when the mode
    // was handled, else 0. TMovable's record: reserved word, own grip, class
    // id (9 bytes). A read keeps the object's real own grip.
    virtual int Archive(uint16 mode, FILE* file);
    virtual ~TMovable();
    // Restore check (rule 3 above). TMovable's: the own grip field names this
    // very object.
    virtual bool RestoreCheck(RestoreAudit& audit);
    // Rule 5 above; TMovable holds none besides its class link, which the
    // object manager knows.
    virtual void ListHostWords(HostWords& words) const;

    grip OwnGrip() const { return ownGrip_; }
    uint8 ClassId() const { return CID_; }
    uint32 ClassTag() const { return classTag_; }
    uint32 Reserved() const { return reserved_; }
    void SetReserved(uint32 v) { reserved_ = v; }

protected:
    uint32 reserved_;  // not initialised, not used by the engine
    grip ownGrip_;
    uint8 CID_;
    uint32 classTag_;  // refreshed from the dynamic class before every save

    friend class ObjectMgr;
};

// ---------------------------------------------------------------------------
// Object: takes messages.

class Object : public TMovable {
public:
    Object();
    explicit Object(ReviveTag t) : TMovable(t) {}
    explicit Object(InGrip at);
    ~Object() override;
    // Object's record (28 bytes): 2 filler bytes, message mask, 2 filler
    // bytes, context grip, name (16), reserved word (2).
    int Archive(uint16 mode, FILE* file) override;
    // The context is none or a context of the saved game.
    bool RestoreCheck(RestoreAudit& audit) override;

    // 1 when taken; Object takes nothing.
    virtual int HandleMsg(Message& msg);
    // The sprite image that shows this object, 0 for none.
    virtual grip GetScrim();
    // The use counts of the loaded resources: the old one down, the new one
    // up (nothing when both are the same).
    virtual void ChangeResUse(uint8 oldType, uint32 oldNumber, uint8 newType, uint32 newNumber);

    // A notice is always accepted; an event when its type is in the mask.
    bool AcceptsEvent(const Message& msg) const;
    void SetContext(grip context) { context_ = context; }
    grip GetContext() const { return context_; }
    // Keeps at most 15 characters.
    void SetName(const char* text);
    const char* Name() const { return name_; }
    void SetMsgMask(uint16 mask) { msgMask_ = mask; }
    uint16 MsgMask() const { return msgMask_; }
    // Context::SetPriority of this object on its context; fatal without one.
    void SetReceivePriority(int32 priority);
    uint16 Reserved2() const { return reserved2_; }

protected:
    uint16 msgMask_;
    grip context_;
    char name_[16];
    uint16 reserved2_;
};

// The Object part of a manager's saved block (40 bytes): u32 0 (class link),
// reserved u32, own grip u32, class id u8, u8 0, message mask u16, context
// u32, name[16], reserved u16, 2 bytes 0.
class ByteWriter;
void AWriteObjectPart(ByteWriter& w, const Object& o);

// Marker base of the engine's managers: no data, no virtual operations.
class Manager {};

// ---------------------------------------------------------------------------
// Restore audit: what RestoreCheck overrides ask (rule 3 above).

class RestoreAudit {
public:
    // True when g is a data grip restored by this load, holds at least bytes
    // bytes, holds no object, and no other claimant has claimed it.
    bool ClaimData(grip g, uint32 bytes, const void* claimant);
    // True when member is a live object of exactly the declared class at its
    // own grip; the member may then lie inside its owner's bytes.
    bool Member(const TMovable& member, const std::type_info& declared);
    // True when g names a live object whose address is object.
    bool IsObjectAt(grip g, const TMovable* object) const;
    // How a field may name an object (see Names).
    enum NameRule : unsigned {
        NAME_LIVE = 0,   // 0 or a live object of its class that this load restored
        NAME_STALE = 1,  // any grip of the table: a field the game looks up
                         // without trusting it (AFindObject), which may keep the
                         // grip of an object that is gone (and whose number a
                         // block of another kind may hold by now)
        NAME_KEPT = 2,   // also an object that the running game keeps through
                         // restores (the managers' own)
        NAME_SOME = 4,   // never 0
    };
    // True when g names what the rule allows: under NAME_LIVE and NAME_KEPT
    // never a system grip (unless kept) or a block of another class. what
    // names the field in the reason.
    template <class T>
    bool Names(grip g, const char* what, unsigned rule = NAME_STALE);
    // True when g is 0 and none is allowed, or a data grip that this load
    // restored, of at least bytes bytes, that holds no object (unlike
    // ClaimData, several owners may name it).
    bool NamesData(grip g, uint32 bytes, const char* what, bool noneOk = true);
    // Records the first reason for a refusal; always false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* Reason() const { return reason_; }

private:
    friend class ObjectMgr;
    RestoreAudit() = default;
    bool NamesObject(grip g, const TMovable* found, bool isT, const char* asked, const char* what, unsigned rule);
    const void* claims_[GRIPS_MAX] = {};
    bool objectBlock_[GRIPS_MAX] = {};
    bool restored_[GRIPS_MAX] = {};
    const TMovable* members_[GRIPS_MAX] = {};  // by the member's own grip
    char reason_[200] = {};
};

// ---------------------------------------------------------------------------
// The registry of savable classes.

struct SavableClass {
    uint32 tag;
    const char* name;
    uint32 size;
    const std::type_info* type;
    void (*revive)(void* where);
    uint32 base;   // offset of the TMovable part; must be 0
    uint32 align;  // alignof the class
};

// Where the TMovable part lies in a Class (the upcast only adds an offset).
template <class Class>
uint32 SavableBaseOffset() {
    alignas(Class) static unsigned char probe[sizeof(Class)];
    Class* c = reinterpret_cast<Class*>(probe);
    return uint32(reinterpret_cast<unsigned char*>(static_cast<TMovable*>(c)) - probe);
}

// FNV-1a of the class name: the stable tag of a savable class.
constexpr uint32 ClassTagOf(const char* name) {
    uint32 h = 2166136261u;
    for (; *name; ++name) h = (h ^ uint8(*name)) * 16777619u;
    return h ? h : 1;
}

#define VRH_SAVABLE_CAT2(a, b) a##b
#define VRH_SAVABLE_CAT(a, b) VRH_SAVABLE_CAT2(a, b)
// Registers Class as savable; put it at namespace scope next to the class's
// code (see the rule above).
#define VRH_SAVABLE_CLASS(Class)                                                        \
    static const bool VRH_SAVABLE_CAT(kSavable_, __COUNTER__) [[maybe_unused]] =        \
        ObjectMgr::RegisterClass(SavableClass{ClassTagOf(#Class), #Class,               \
                                              uint32(sizeof(Class)), &typeid(Class),    \
                                              [](void* where) { ::new (where) Class(ReviveTag{}); }, \
                                              SavableBaseOffset<Class>(), uint32(alignof(Class))})

// ---------------------------------------------------------------------------
// ObjectMgr: the live objects by grip, the class registry, and the saving and
// reviving of objects around the memory manager's archive callback.

// The object that entered each grip (ObjectMgr::Enter and Leave keep it);
// read through ObjectMgr::Live.
extern TMovable* gLiveObjects[GRIPS_MAX];

class ObjectMgr {
public:
    // Adds a class to the registry (at static initialisation). Fatal when its
    // tag is taken by another class.
    static bool RegisterClass(const SavableClass& c);
    static const SavableClass* FindClass(uint32 tag);
    static const SavableClass* FindClass(const std::type_info& type);

    // The live object at g, or null. A grip freed or reused behind the
    // object's back no longer holds it.
    static TMovable* Live(grip g) {
        if (g <= 0 || g >= GRIPS_MAX) return nullptr;
        TMovable* m = gLiveObjects[g];
        if (!m || !gMemMgr) return nullptr;
        return gMemMgr->Entry(g)->address == m ? m : nullptr;
    }
    // Changes every time an object enters or leaves g: a caller that must
    // know whether an object it called is still there compares serials.
    static uint32 Serial(grip g);
    static void Enter(grip g, TMovable* object);
    static void Leave(grip g, TMovable* object);
    static int LiveCount();
    // Gives the live object whose own grip is from the free number to, with
    // its grip (AMoveGrip): 0 moved, 1 refused (nothing of its own at from, or
    // AMoveGrip refused). Pointer grips of objects inside its block keep from
    // as their owner, so only an object without such members may move.
    static int MoveObject(grip from, grip to);

    // The archive callback of objects and memory. Register it with the save
    // service as its first callback, in place of MemoryMgr::SaveCallback,
    // which it calls itself. In every mode it runs the memory manager's
    // callback; besides:
    //   SAVE_WRITE: refreshes the class tag of every object in a saved grip
    //     (a class that is not registered fails the save with a message),
    //     writes the object table, then the grips with 0 where each object
    //     keeps its class link;
    //   RESTORE_READ: reads the object table and refuses an unknown class tag
    //     or a bad entry before the memory manager reads anything; after the
    //     grips are read, checks that every object fits its grip, revives
    //     every object in its class, and runs every RestoreCheck. Any failure
    //     puts the running game back (ARestoreFailed) and returns 1.
    // Object table, little-endian: u32 count, then per object u32 grip, u32
    // class tag, u32 class size.
    static int SaveCallback(uint16 mode, FILE* file);
    // The managers that stage restored state: called when a restore fails.
    static void AddRestoreAbortHandler(void (*fn)());
    // The reason of the last refused restore ("" when none).
    static const char* LastRestoreError();
    // What ARestoreFailed does.
    static void RunAbort();
    // Moves on as a restore begins, ends or fails: a count kept of live
    // objects (outside them, since their bytes come from the file) holds only
    // while this stays as it was when the count was made.
    static uint32 RestoreStamp();

private:
    static int Save(FILE* file);
    static int BeginRestore();
    static int ReadRestore(FILE* file);
    static int EndRestore();
};

template <class T>
bool RestoreAudit::Names(grip g, const char* what, unsigned rule) {
    TMovable* found = g > 0 && g < GRIPS_MAX ? ObjectMgr::Live(g) : nullptr;
    bool isT = found != nullptr;
    if constexpr (!std::is_same_v<T, TMovable>) isT = isT && dynamic_cast<T*>(found) != nullptr;
    return NamesObject(g, found, isT, typeid(T).name(), what, rule);
}

// The one object manager's registrar (constant; it lives as long as the program).
extern ObjectMgr* const gObjectMgr;

// When a restore fails after RESTORE_BEGIN, anywhere: the memory manager puts
// its grips back (AAbortRestore), the object manager its live objects, and the
// event and context managers drop what they staged and the game clock runs on.
// The save service calls this in place of AAbortRestore; calling it when no
// restore is under way does nothing.
void ARestoreFailed();

// ---------------------------------------------------------------------------
// Typed grip lookups.

[[noreturn]] void AObjectFailed(grip g, const std::type_info& asked, const TMovable* found,
                                const char* file, int line);

// dynamic_cast<T*>(m) for a live object, answered from the last classes met:
// no class of the engine or the game has a virtual base, so the distance from
// an object's TMovable part to its T part is the same for every object of one
// most-derived class (and for one under construction, whose class is then
// the base being built). The look-ups of a tick meet a handful of classes.
// Always inline: the path finder and the view ask it for every unit and
// animation a pass, where a call cost as much as the look-up.
template <class T>
__attribute__((always_inline)) inline T* AObjectCast(TMovable* m) {
    struct Seen {
        const std::type_info* type;
        std::ptrdiff_t offset;  // PTRDIFF_MIN: not a T
    };
    constexpr std::ptrdiff_t kNotT = PTRDIFF_MIN;
    thread_local Seen seen[4] = {};
    thread_local unsigned next = 0;
    const std::type_info* type = &typeid(*m);
    for (const Seen& s : seen)
        if (s.type == type)
            return s.offset == kNotT ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(m) + s.offset);
    T* t = dynamic_cast<T*>(m);
    seen[next++ & 3] = Seen{type, t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(m) : kNotT};
    return t;
}

// The live object of class T (or derived) at g, or null. Always inline, as
// the cast it makes.
template <class T>
__attribute__((always_inline)) inline T* AFindObject(grip g) {
    TMovable* m = ObjectMgr::Live(g);
    if (!m) return nullptr;
    if constexpr (std::is_same_v<T, TMovable>)
        return m;
    else
        return AObjectCast<T>(m);
}

// The live object of class T (or derived) at g. A bad grip is fatal as in
// MemMgr::DerefDebug, naming the caller; a grip that holds no live object or
// one of another class is fatal "AObject(g%d) - ...".
template <class T>
T* AObject(grip g, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    gMemMgr->DerefDebug(g, line, file);
    TMovable* m = ObjectMgr::Live(g);
    if (m) {
        if constexpr (std::is_same_v<T, TMovable>) {
            return m;
        } else {
            if (T* t = AObjectCast<T>(m)) return t;
        }
    }
    AObjectFailed(g, typeid(T), m, file, line);
}

// ---------------------------------------------------------------------------
// Glue to units that are built elsewhere. Each hook is null until its unit
// installs it; a null hook does nothing.

// The save service's registration (SaveMgr::Register): the constructors of
// the event and context managers call ARegisterArchive with their callbacks.
using ArchiveRegistrar = int (*)(ArchiveCallback cb);
void ASetArchiveRegistrar(ArchiveRegistrar fn);
int ARegisterArchive(ArchiveCallback cb);

// The resource manager's use counts (it installs the hook): the loaded
// resource of that type and number, when found without loading, gets delta
// added to its use count.
using ResUseFn = void (*)(uint8 type, uint32 number, int delta);
void ASetResUseHook(ResUseFn fn);
