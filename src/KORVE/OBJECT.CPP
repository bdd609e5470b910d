// The object model: TMovable, Object, the object manager and the saving and
// reviving of objects. See OBJECT.HPP for the rules of savable classes.
#include "OBJECT.HPP"

#include "SAVEMGR.HPP"

#include <cxxabi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AUTIL.HPP"
#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "os_linux.hpp"

TMovable* gLiveObjects[GRIPS_MAX] = {};

namespace {

// ---------------------------------------------------------------------------
// Object manager state. All of it is constant-initialised, so objects built
// during static initialisation find it ready.

constexpr int kMaxClasses = 512;
constexpr int kMaxAbortHandlers = 8;

uint32 gSerial[GRIPS_MAX] = {};
int gLiveCount = 0;

SavableClass gClasses[kMaxClasses] = {};
int gClassCount = 0;

void (*gAbortHandlers[kMaxAbortHandlers])() = {};
int gAbortHandlerCount = 0;

// The restore under way: the live objects before RESTORE_BEGIN and the grips
// still in use after the memory manager put the others aside.
bool gRestoring = false;
uint32 gRestoreStamp = 0;
TMovable* gLiveBefore[GRIPS_MAX] = {};
bool gInUseAfterBegin[GRIPS_MAX] = {};
char gLastError[240] = {};

ArchiveRegistrar gRegistrar = nullptr;
ResUseFn gResUse = nullptr;

std::string Demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string s = (status == 0 && d) ? d : name;
    std::free(d);
    return s;
}

// Bytes left in the file after its position; -1 when unknown.
long BytesLeft(FILE* f) {
    long pos = std::ftell(f);
    long len = AFileLength(f);
    if (pos < 0 || len <= 0) return -1;
    return len - pos;
}

void SetLive(grip g, TMovable* m) {
    if (gLiveObjects[g] && !m) --gLiveCount;
    if (!gLiveObjects[g] && m) ++gLiveCount;
    gLiveObjects[g] = m;
    ++gSerial[g];
}

bool Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Refuse(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(gLastError, sizeof gLastError, format, ap);
    va_end(ap);
    OsLog("Saved game refused: %s", gLastError);
    return false;
}

}  // namespace

ObjectMgr* const gObjectMgr = nullptr;

// ---------------------------------------------------------------------------
// Registry

bool ObjectMgr::RegisterClass(const SavableClass& c) {
    for (int i = 0; i < gClassCount; ++i) {
        if (gClasses[i].tag != c.tag) continue;
        if (*gClasses[i].type == *c.type) return true;
        APanicF("ObjectMgr - class tag %08x of %s is taken by %s", c.tag, c.name, gClasses[i].name);
    }
    if (c.align == 0 || (c.align & (c.align - 1))) APanicF("ObjectMgr - %s has no alignment", c.name);
    if (c.base != 0) APanicF("ObjectMgr - %s must have TMovable as its first base", c.name);
    if (gClassCount >= kMaxClasses) APanic("ObjectMgr - too many savable classes");
    gClasses[gClassCount++] = c;
    return true;
}

const SavableClass* ObjectMgr::FindClass(uint32 tag) {
    for (int i = 0; i < gClassCount; ++i)
        if (gClasses[i].tag == tag) return &gClasses[i];
    return nullptr;
}

const SavableClass* ObjectMgr::FindClass(const std::type_info& type) {
    for (int i = 0; i < gClassCount; ++i)
        if (*gClasses[i].type == type) return &gClasses[i];
    return nullptr;
}

// ---------------------------------------------------------------------------
// Live objects

uint32 ObjectMgr::Serial(grip g) { return (g > 0 && g < GRIPS_MAX) ? gSerial[g] : 0; }

void ObjectMgr::Enter(grip g, TMovable* object) {
    if (g > 0 && g < GRIPS_MAX) SetLive(g, object);
}

void ObjectMgr::Leave(grip g, TMovable* object) {
    if (g > 0 && g < GRIPS_MAX && gLiveObjects[g] == object) SetLive(g, nullptr);
}

int ObjectMgr::LiveCount() { return gLiveCount; }

int ObjectMgr::MoveObject(grip from, grip to) {
    TMovable* m = Live(from);
    if (!m || m->ownGrip_ != from) return 1;
    if (from == to) return 0;
    if (Live(to)) return 1;
    if (AMoveGrip(from, to) != 0) return 1;
    SetLive(from, nullptr);
    m->ownGrip_ = to;
    SetLive(to, m);
    return 0;
}

void ObjectMgr::AddRestoreAbortHandler(void (*fn)()) {
    for (int i = 0; i < gAbortHandlerCount; ++i)
        if (gAbortHandlers[i] == fn) return;
    if (gAbortHandlerCount < kMaxAbortHandlers) gAbortHandlers[gAbortHandlerCount++] = fn;
}

const char* ObjectMgr::LastRestoreError() { return gLastError; }

[[noreturn]] void AObjectFailed(grip g, const std::type_info& asked, const TMovable* found,
                                const char* file, int line) {
    if (!found) APanicF("AObject(g%d) - not an object! %s line %d\n", g, file, line);
    APanicF("AObject(g%d) - %s is not a %s! %s line %d\n", g, Demangle(typeid(*found).name()).c_str(),
            Demangle(asked.name()).c_str(), file, line);
}

// ---------------------------------------------------------------------------
// RestoreAudit

bool RestoreAudit::Fail(const char* format, ...) {
    if (!reason_[0]) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(reason_, sizeof reason_, format, ap);
        va_end(ap);
    }
    return false;
}

bool RestoreAudit::IsObjectAt(grip g, const TMovable* object) const {
    return object && ObjectMgr::Live(g) == object;
}

bool RestoreAudit::ClaimData(grip g, uint32 bytes, const void* claimant) {
    if (g <= 0 || g >= GRIPS_MAX || !restored_[g])
        return Fail("g%d is not a data grip of this saved game", g);
    uint16 flags = gMemMgr->GetFlags(g);
    if ((flags & (GRIP_DATA | GRIP_POINTER)) != GRIP_DATA)
        return Fail("g%d is not a data grip", g);
    if (objectBlock_[g]) return Fail("g%d holds objects and cannot serve as data", g);
    if (gMemMgr->GetSize(g) < bytes)
        return Fail("g%d holds %u bytes, %u are needed", g, gMemMgr->GetSize(g), bytes);
    if (claims_[g] && claims_[g] != claimant) return Fail("g%d serves two owners", g);
    claims_[g] = claimant;
    return true;
}

bool RestoreAudit::NamesObject(grip g, const TMovable* found, bool isT, const char* asked, const char* what,
                               unsigned rule) {
    if (g == 0) return !(rule & NAME_SOME) || Fail("%s names no object", what);
    if (g < 0 || g >= GRIPS_MAX) return Fail("%s names g%d, outside the grip table", what, g);
    if (rule & NAME_STALE) return true;
    if (!(rule & NAME_KEPT) && !restored_[g])
        return Fail("%s names g%d, which this saved game does not bring", what, g);
    if (!found) return Fail("%s names g%d, which holds no object", what, g);
    if (!isT)
        return Fail("%s names g%d, a %s and not a %s", what, g, Demangle(typeid(*found).name()).c_str(),
                    Demangle(asked).c_str());
    return true;
}

bool RestoreAudit::NamesData(grip g, uint32 bytes, const char* what, bool noneOk) {
    if (g == 0) return noneOk || Fail("%s names no data", what);
    if (g < 0 || g >= GRIPS_MAX || !restored_[g])
        return Fail("%s names g%d, which this saved game does not bring", what, g);
    if ((gMemMgr->GetFlags(g) & (GRIP_DATA | GRIP_POINTER)) != GRIP_DATA || objectBlock_[g])
        return Fail("%s names g%d, which is no data block", what, g);
    if (gMemMgr->GetSize(g) < bytes)
        return Fail("%s names g%d of %u bytes, %u are needed", what, g, gMemMgr->GetSize(g), bytes);
    return true;
}

bool RestoreAudit::Member(const TMovable& member, const std::type_info& declared) {
    if (typeid(member) != declared)
        return Fail("a member of class %s is a %s", Demangle(declared.name()).c_str(),
                    Demangle(typeid(member).name()).c_str());
    grip g = member.OwnGrip();
    if (!IsObjectAt(g, &member)) return Fail("a member names g%d, which is not it", g);
    members_[g] = &member;
    return true;
}

// ---------------------------------------------------------------------------
// Saving and reviving

int ObjectMgr::Save(FILE* file) {
    if (!file || !gMemMgr) return 1;
    struct Row {
        grip g;
        const SavableClass* c;
        TMovable* m;
    };
    std::vector<Row> rows;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        TMovable* m = Live(g);
        if (!m) continue;
        uint16 flags = gMemMgr->GetFlags(g);
        if (flags == 0 || (flags & GRIP_NOSAVE)) continue;
        const SavableClass* c = FindClass(typeid(*m));
        if (!c) {
            OsLog("Save failed: object g%d is a %s, which is not a savable class", g,
                  Demangle(typeid(*m).name()).c_str());
            return 1;
        }
        m->classTag_ = c->tag;
        rows.push_back(Row{g, c, m});
    }
    ByteWriter w;
    w.u32(uint32(rows.size()));
    for (const Row& r : rows) {
        w.u32(uint32(r.g));
        w.u32(r.c->tag);
        w.u32(r.c->size);
    }
    if (!ArchiveWrite(file, w.data().data(), w.size())) return 1;

    // The class links and the other words the objects name as this
    // process's addresses: the file gets 0 there. Nothing runs between taking
    // them out and putting them back but the memory manager's writes.
    HostWords words;
    for (const Row& row : rows) {
        words.Add(static_cast<void*>(row.m), sizeof(void*));
        row.m->ListHostWords(words);
    }
    std::vector<unsigned char> kept;
    for (const HostWords::Span& s : words.Spans()) kept.insert(kept.end(), s.at, s.at + s.bytes);
    for (const HostWords::Span& s : words.Spans()) std::memset(s.at, 0, s.bytes);
    int r = MemoryMgr::SaveCallback(SAVE_WRITE, file);
    size_t at = 0;
    for (const HostWords::Span& s : words.Spans()) {
        std::memcpy(s.at, &kept[at], s.bytes);
        at += s.bytes;
    }
    return r;
}

int ObjectMgr::BeginRestore() {
    ++gRestoreStamp;
    int r = MemoryMgr::SaveCallback(RESTORE_BEGIN, nullptr);
    if (!gMemMgr) return 1;
    std::memcpy(gLiveBefore, gLiveObjects, sizeof gLiveObjects);
    gRestoring = true;
    gLastError[0] = 0;
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        gInUseAfterBegin[g] = gMemMgr->GripState(g) == 3;
        // Objects in the grips put aside are gone unless the restore fails.
        if (gLiveObjects[g] && !Live(g)) SetLive(g, nullptr);
    }
    return r;
}

namespace {

struct TableRow {
    grip g;
    const SavableClass* c;
    grip block;     // the data grip holding the object
    uint32 offset;  // the object's place in it
};

bool ReadTable(FILE* file, std::vector<TableRow>& rows, std::vector<int>& rowOf) {
    uint8 head[4];
    if (!ArchiveRead(file, head, 4)) return Refuse("the object table is cut short");
    ByteReader hr(head, 4);
    uint32 count = hr.u32();
    if (count > uint32(GRIPS_MAX - FIRST_REGULAR_GRIP))
        return Refuse("the object table claims %u objects", count);
    long left = BytesLeft(file);
    if (left >= 0 && long(count) * 12 > left) return Refuse("the object table is cut short");
    std::vector<uint8> bytes(size_t(count) * 12);
    if (!ArchiveRead(file, bytes.data(), bytes.size())) return Refuse("the object table is cut short");
    ByteReader r(bytes);
    rows.reserve(count);
    for (uint32 i = 0; i < count; ++i) {
        uint32 g = r.u32();
        uint32 tag = r.u32();
        uint32 size = r.u32();
        if (!r.ok()) return Refuse("the object table is cut short");
        if (g < uint32(FIRST_REGULAR_GRIP) || g >= uint32(GRIPS_MAX))
            return Refuse("the object table names grip %u", g);
        if (rowOf[g] >= 0) return Refuse("the object table names g%u twice", g);
        if (gInUseAfterBegin[g]) return Refuse("object g%u would replace a grip in use", g);
        const SavableClass* c = ObjectMgr::FindClass(tag);
        if (!c)
            return Refuse("object g%u has class tag %08x, which no class of this build carries", g,
                          tag);
        if (c->size != size)
            return Refuse("object g%u is a %s of %u bytes; this build's has %u", g, c->name, size,
                          c->size);
        rowOf[g] = int(rows.size());
        rows.push_back(TableRow{grip(g), c, 0, 0});
    }
    return true;
}

// Every object of the table must lie inside a grip the file brought; every
// restored object grip must be in the table.
bool CheckPlaces(std::vector<TableRow>& rows, const std::vector<int>& rowOf, const bool* restored) {
    for (TableRow& row : rows) {
        const GripEntry* e = gMemMgr->Entry(row.g);
        if (!restored[row.g]) return Refuse("object g%d is not among the saved grips", row.g);
        uint16 type = e->flags & (GRIP_DATA | GRIP_POINTER);
        if (type == GRIP_DATA) {
            if (e->size < row.c->size)
                return Refuse("object g%d (%s) does not fit its %u bytes", row.g, row.c->name, e->size);
            row.block = row.g;
            row.offset = 0;
        } else {
            grip owner = grip(e->owner);
            if (!(e->flags & GRIP_OBJECT) || owner <= 0 || owner >= GRIPS_MAX || !restored[owner])
                return Refuse("object g%d lies outside the saved grips", row.g);
            uint32 ownerSize = gMemMgr->GetSize(owner);
            if (e->size >= ownerSize || ownerSize - e->size < row.c->size)
                return Refuse("object g%d (%s) does not fit inside g%d", row.g, row.c->name, owner);
            row.block = owner;
            row.offset = e->size;
        }
        uintptr_t at = reinterpret_cast<uintptr_t>(gMemMgr->Deref(row.g));
        if (row.c->align > 1 && at % row.c->align != 0)
            return Refuse("object g%d (%s) is not aligned in its grip", row.g, row.c->name);
    }
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) {
        if (!restored[g] || rowOf[g] >= 0) continue;
        uint16 flags = gMemMgr->GetFlags(g);
        if ((flags & GRIP_POINTER) && (flags & GRIP_OBJECT))
            return Refuse("g%d is an object that the object table does not name", g);
    }
    return true;
}

}  // namespace

int ObjectMgr::ReadRestore(FILE* file) {
    if (!file || !gMemMgr || !gRestoring) {
        Refuse("no restore is under way");
        ARestoreFailed();
        return 1;
    }
    std::vector<TableRow> rows;
    std::vector<int> rowOf(GRIPS_MAX, -1);
    // The table is checked before the memory manager reads a single grip.
    if (!ReadTable(file, rows, rowOf)) {
        ARestoreFailed();
        return 1;
    }
    if (MemoryMgr::SaveCallback(RESTORE_READ, file) != 0) {
        if (!gLastError[0]) Refuse("the saved grips are damaged");
        ARestoreFailed();
        return 1;
    }

    std::unique_ptr<RestoreAudit> audit(new RestoreAudit());
    bool* restored = audit->restored_;
    for (grip g = 1; g < GRIPS_MAX; ++g)
        restored[g] = !gInUseAfterBegin[g] && gMemMgr->GripState(g) == 3;
    if (!CheckPlaces(rows, rowOf, restored)) {
        ARestoreFailed();
        return 1;
    }

    // Revive: each class constructs its class identity over the bytes in place.
    for (const TableRow& row : rows) {
        void* where = gMemMgr->Deref(row.g);
        row.c->revive(where);
        SetLive(row.g, static_cast<TMovable*>(where));
    }

    for (grip g = 1; g < GRIPS_MAX; ++g) {
        if (!Live(g)) continue;
        const GripEntry* e = gMemMgr->Entry(g);
        if (e->flags & GRIP_DATA)
            audit->objectBlock_[g] = true;
        else if (e->owner > 0 && e->owner < uint32(GRIPS_MAX))
            audit->objectBlock_[e->owner] = true;
    }

    bool ok = true;
    for (const TableRow& row : rows) {
        TMovable* m = gLiveObjects[row.g];
        if (FindClass(typeid(*m)) != row.c)
            ok = Refuse("object g%d is not the %s the table names", row.g, row.c->name);
        else if (m->classTag_ != row.c->tag)
            ok = Refuse("object g%d carries class tag %08x, the table %08x", row.g, m->classTag_,
                        row.c->tag);
        else if (m->ownGrip_ != row.g)
            ok = Refuse("object g%d names g%d as its own grip", row.g, m->ownGrip_);
        else if (!m->RestoreCheck(*audit))
            ok = Refuse("object g%d (%s): %s", row.g, row.c->name, audit->Reason());
        if (!ok) break;
    }

    // Objects may lie inside each other only as declared members of the
    // object around them.
    if (ok) {
        std::vector<TableRow> byPlace = rows;
        std::sort(byPlace.begin(), byPlace.end(), [](const TableRow& a, const TableRow& b) {
            if (a.block != b.block) return a.block < b.block;
            if (a.offset != b.offset) return a.offset < b.offset;
            return a.c->size > b.c->size;
        });
        std::vector<const TableRow*> open;
        for (const TableRow& row : byPlace) {
            if (!open.empty() && open.back()->block != row.block) open.clear();
            while (!open.empty() && open.back()->offset + open.back()->c->size <= row.offset)
                open.pop_back();
            if (!open.empty()) {
                const TableRow& outer = *open.back();
                if (row.offset + row.c->size > outer.offset + outer.c->size) {
                    ok = Refuse("objects g%d and g%d overlap", outer.g, row.g);
                    break;
                }
                if (audit->members_[row.g] != gLiveObjects[row.g]) {
                    ok = Refuse("object g%d lies inside g%d but is none of its members", row.g,
                                outer.g);
                    break;
                }
            }
            open.push_back(&row);
        }
    }
    if (!ok) {
        ARestoreFailed();
        return 1;
    }
    return 0;
}

int ObjectMgr::EndRestore() {
    ++gRestoreStamp;
    int r = MemoryMgr::SaveCallback(RESTORE_END, nullptr);
    gRestoring = false;
    return r;
}

void ObjectMgr::RunAbort() {
    ++gRestoreStamp;
    AAbortRestore();
    if (gRestoring) {
        for (grip g = 1; g < GRIPS_MAX; ++g)
            if (gLiveObjects[g] != gLiveBefore[g]) SetLive(g, gLiveBefore[g]);
        gRestoring = false;
    }
    for (int i = 0; i < gAbortHandlerCount; ++i) gAbortHandlers[i]();
}

uint32 ObjectMgr::RestoreStamp() { return gRestoreStamp; }

void ARestoreFailed() { ObjectMgr::RunAbort(); }

int ObjectMgr::SaveCallback(uint16 mode, FILE* file) {
    switch (mode) {
    case SAVE_WRITE:
        return Save(file);
    case RESTORE_BEGIN:
        if (gRestoring) gRestoring = false;  // an earlier restore that never ended stands
        return BeginRestore();
    case RESTORE_READ:
        return ReadRestore(file);
    case RESTORE_END:
        return EndRestore();
    default:
        return MemoryMgr::SaveCallback(mode, file);
    }
}

// ---------------------------------------------------------------------------
// TMovable

TMovable::TMovable() : reserved_(0), ownGrip_(0), CID_(CID_TMOVABLE), classTag_(0) {
    if (!AMemMgrReady()) return;
    ownGrip_ = ARegisterPointer(this, false, GRIP_OBJECT);
    // An object inside a block that is not saved or not freed by a restore
    // (a manager's system block among them) shares that block's fate.
    const GripEntry* e = gMemMgr->Entry(ownGrip_);
    if (e && (e->flags & GRIP_POINTER) && e->owner > 0 && e->owner < uint32(GRIPS_MAX)) {
        grip owner = grip(e->owner);
        uint16 of = gMemMgr->GetFlags(owner);
        bool system = owner <= LAST_SYSTEM_GRIP;
        if (system || (of & GRIP_NOSAVE)) ASetNoSave(ownGrip_, false);
        if (system || (of & GRIP_KEEP)) ASetKeep(ownGrip_, false);
    }
    ObjectMgr::Enter(ownGrip_, this);
}

TMovable::TMovable(InGrip at) : reserved_(0), ownGrip_(at.g), CID_(CID_TMOVABLE), classTag_(0) {
    const GripEntry* e = gMemMgr ? gMemMgr->Entry(at.g) : nullptr;
    if (!e || e->address != static_cast<void*>(this) ||
        (e->flags & (GRIP_DATA | GRIP_POINTER)) != GRIP_DATA)
        APanicF("TMovable - g%d is not a block that starts at the object", at.g);
    if (ObjectMgr::Live(at.g)) APanicF("TMovable - g%d already holds an object", at.g);
    ObjectMgr::Enter(ownGrip_, this);
}

TMovable::~TMovable() {
    ObjectMgr::Leave(ownGrip_, this);
    AReleasePointer(ownGrip_);
}

void TMovable::CopyFrom(const TMovable& other, uint32 length) {
    if (typeid(*this) != typeid(other)) APanic("TMovable::CopyFrom - the classes differ");
    const SavableClass* c = ObjectMgr::FindClass(typeid(*this));
    uint32 limit = c ? c->size : uint32(sizeof(TMovable));
    if (length > limit) length = limit;
    constexpr uint32 kLink = sizeof(void*);
    if (length <= kLink || &other == this) return;
    grip own = ownGrip_;
    std::memcpy(reinterpret_cast<char*>(this) + kLink, reinterpret_cast<const char*>(&other) + kLink,
                length - kLink);
    ownGrip_ = own;
}

void TMovable::Copy(const TMovable& other) {
    reserved_ = other.reserved_;
    CID_ = other.CID_;
}

int TMovable::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u32(reserved_);
        w.u32(uint32(ownGrip_));
        w.u8(CID_);
        return ArchiveWrite(file, w.data().data(), w.size()) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[9];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader r(b, sizeof b);
        reserved_ = r.u32();
        r.u32();  // the own grip is the object's identity: the live one stays
        CID_ = r.u8();
        return 1;
    }
    return 0;
}

bool TMovable::RestoreCheck(RestoreAudit& audit) {
    if (audit.IsObjectAt(ownGrip_, this)) return true;
    return audit.Fail("its own grip field names g%d", ownGrip_);
}

void TMovable::ListHostWords(HostWords&) const {}

bool Object::RestoreCheck(RestoreAudit& audit) {
    return TMovable::RestoreCheck(audit) && audit.Names<Context>(context_, "its context", RestoreAudit::NAME_LIVE);
}

// ---------------------------------------------------------------------------
// Object

Object::Object() : msgMask_(EV_MOUSE_DOWN | EV_KEY_DOWN), context_(0), reserved2_(0) {
    CID_ = CID_OBJECT;
    SetName("Object");
}

Object::Object(InGrip at)
    : TMovable(at), msgMask_(EV_MOUSE_DOWN | EV_KEY_DOWN), context_(0), reserved2_(0) {
    CID_ = CID_OBJECT;
    SetName("Object");
}

Object::~Object() {
    if (context_) {
        // A context that is already gone has nothing left to cut.
        if (Context* c = AFindObject<Context>(context_)) c->Cut(ownGrip_, 7);
        context_ = 0;
    }
}

int Object::HandleMsg(Message&) { return 0; }
grip Object::GetScrim() { return 0; }

void Object::ChangeResUse(uint8 oldType, uint32 oldNumber, uint8 newType, uint32 newNumber) {
    if (oldType == newType && oldNumber == newNumber) return;
    if (!gResUse) return;
    gResUse(oldType, oldNumber, -1);
    gResUse(newType, newNumber, +1);
}

bool Object::AcceptsEvent(const Message& msg) const {
    if (msg.msgClass == MSG_NOTICE) return true;
    if (msg.msgClass == MSG_EVENT) return (msg.EvType() & msgMask_) != 0;
    return false;
}

void Object::SetName(const char* text) {
    std::memset(name_, 0, sizeof name_);
    if (text) std::strncpy(name_, text, sizeof name_ - 1);
}

void Object::SetReceivePriority(int32 priority) {
    if (!context_) APanic("No context assigned to Object");
    AObject<Context>(context_)->SetPriority(ownGrip_, priority);
}

int Object::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.zeros(2);
        w.u16(msgMask_);
        w.zeros(2);
        w.u32(uint32(context_));
        w.bytes(name_, sizeof name_);
        w.u16(reserved2_);
        return ArchiveWrite(file, w.data().data(), w.size()) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[28];
        if (!ArchiveRead(file, b, sizeof b)) return 0;
        ByteReader r(b, sizeof b);
        r.skip(2);
        msgMask_ = r.u16();
        r.skip(2);
        context_ = grip(r.u32());
        r.bytes(name_, sizeof name_);
        name_[sizeof name_ - 1] = 0;
        reserved2_ = r.u16();
        return 1;
    }
    return 0;
}

void AWriteObjectPart(ByteWriter& w, const Object& o) {
    w.u32(0);
    w.u32(o.Reserved());
    w.u32(uint32(o.OwnGrip()));
    w.u8(o.ClassId());
    w.u8(0);
    w.u16(o.MsgMask());
    w.u32(uint32(o.GetContext()));
    w.bytes(o.Name(), 16);
    w.u16(o.Reserved2());
    w.zeros(2);
}

VRH_SAVABLE_CLASS(Object);

// ---------------------------------------------------------------------------
// Glue

void ASetArchiveRegistrar(ArchiveRegistrar fn) { gRegistrar = fn; }
int ARegisterArchive(ArchiveCallback cb) {
    return gRegistrar ? gRegistrar(cb) : gSaveMgr.Register(cb);
}
void ASetResUseHook(ResUseFn fn) { gResUse = fn; }
