// Contexts and the context manager.
#include "CONTEXT.HPP"

#include <cstring>
#include <vector>

#include "AUTIL.HPP"
#include "BYTES.HPP"
#include "SCRIMAGE.HPP"
#include "os_linux.hpp"

ContextMgr* gContextMgr = nullptr;

namespace {

ScrimFn gAddScrim = nullptr;
ScrimFn gCutScrim = nullptr;

void ShowScrim(grip s) {
    if (gAddScrim) gAddScrim(s);
}
void HideScrim(grip s) {
    if (gCutScrim) gCutScrim(s);
}

// The contexts of the list as they stand, so that contexts deleted or made
// while the walk runs cannot shift it.
class Snapshot {
public:
    explicit Snapshot(List& list) {
        int n = list.Count();
        grips_ = n <= kLocal ? local_ : (big_.resize(size_t(n)), big_.data());
        for (ListNode* nd = list.NodeAt(list.Head()); nd && count_ < n; nd = list.NodeAt(nd->next))
            grips_[count_++] = grip(nd->value);
    }
    int Count() const { return count_; }
    grip operator[](int i) const { return grips_[i]; }

private:
    static constexpr int kLocal = 32;
    grip local_[kLocal];
    std::vector<grip> big_;
    grip* grips_;
    int count_ = 0;
};

}  // namespace

void ASetScrimHooks(ScrimFn add, ScrimFn cut) {
    gAddScrim = add;
    gCutScrim = cut;
}

// ---------------------------------------------------------------------------
// Context

Context::Context()
    : scrims_(10, true), cycle_(10, true), receivers_(10, true), active_(0), modal_(1),
      reserved3_(0) {
    scrims_.SetDuplicates(false);
    cycle_.SetDuplicates(false);
    receivers_.SetDuplicates(false);
    SetName("Context");
    context_ = ownGrip_;
    if (gContextMgr) gContextMgr->Contexts().Add(uint32(ownGrip_), 0, L_FRONT);
}

Context::~Context() {
    if (active_) {
        active_ = 0;
        for (ListNode* n = scrims_.FirstNode(); n; n = scrims_.NextNode()) HideScrim(grip(n->value));
    }
    // A context kept inside another leaves it, as any object does.
    if (context_ && context_ != ownGrip_) {
        if (Context* outer = AFindObject<Context>(context_)) outer->Cut(ownGrip_, 7);
    }
    context_ = 0;
    // Members that name this context forget it, so none keeps a dead grip.
    for (List* list : {static_cast<List*>(&receivers_), &cycle_}) {
        for (uint32 i = 1; i <= uint32(list->Count()); ++i) {
            if (Object* o = AFindObject<Object>(grip(list->NodeAt(i)->value)))
                if (o->GetContext() == ownGrip_) o->SetContext(0);
        }
    }
    scrims_.Clear();
    cycle_.Clear();
    receivers_.Clear();
    if (gContextMgr) gContextMgr->Contexts().Remove(uint32(ownGrip_));
}

bool Context::RestoreCheck(RestoreAudit& audit) {
    if (!Periodic::RestoreCheck(audit) || !audit.Member(scrims_, typeid(List)) || !scrims_.RestoreCheck(audit) ||
        !audit.Member(cycle_, typeid(List)) || !cycle_.RestoreCheck(audit) ||
        !audit.Member(receivers_, typeid(KeyList)) || !receivers_.RestoreCheck(audit))
        return false;
    // What the lists name is taken as it stands. A member leaves them when it
    // is deleted, through the context it names: a sprite listed here is
    // shown by an object of this context, or its deletion would leave the
    // list naming what is gone.
    constexpr unsigned kMember = RestoreAudit::NAME_KEPT | RestoreAudit::NAME_SOME;
    for (ListNode* n = receivers_.FirstNode(); n; n = receivers_.NextNode())
        if (!audit.Names<Object>(grip(n->value), "Context: a receiver", kMember)) return false;
    for (ListNode* n = cycle_.FirstNode(); n; n = cycle_.NextNode())
        if (!audit.Names<Periodic>(grip(n->value), "Context: a member it cycles", kMember)) return false;
    for (ListNode* n = scrims_.FirstNode(); n; n = scrims_.NextNode()) {
        const grip g = grip(n->value);
        if (!audit.Names<Scrimage>(g, "Context: a sprite", kMember)) return false;
        const Scrimage* s = AFindObject<Scrimage>(g);
        const Object* shower = s && s->owner ? AFindObject<Object>(s->owner) : nullptr;
        if (!shower || shower->GetContext() != ownGrip_)
            return audit.Fail("Context g%d: sprite g%d is shown by an object of another context", int(ownGrip_), int(g));
    }
    return true;
}

void Context::Add(grip g, int flags, int32 priority) {
    if (flags & CTX_RECEIVER) {
        receivers_.Add(uint32(g), priority, L_FRONT);
        receivers_.SetNeedsSort(true);
    }
    if (flags & CTX_CYCLE) cycle_.Add(uint32(g), 0, L_FRONT);
    if (flags & CTX_SCRIM) {
        Object* o = AObject<Object>(g);
        o->SetContext(ownGrip_);
        if (grip s = o->GetScrim()) AddScrim(s);
    }
}

void Context::Cut(grip g, int flags) {
    if (flags & CTX_RECEIVER) receivers_.Remove(uint32(g));
    if (flags & CTX_CYCLE) cycle_.Remove(uint32(g));
    if (flags & CTX_SCRIM) {
        if (Object* o = AFindObject<Object>(g))
            if (grip s = o->GetScrim()) CutScrim(s);
    }
}

void Context::SetPriority(grip g, int32 priority) {
    ListNode* n = receivers_.FindNode(uint32(g));
    if (!n) APanic("Bogus reset of priority");
    n->key = priority;
    receivers_.SetNeedsSort(true);
}

void Context::AddScrim(grip scrim) {
    scrims_.Add(uint32(scrim), 0, L_END);
    if (active_) ShowScrim(scrim);
}

void Context::CutScrim(grip scrim) {
    scrims_.Remove(uint32(scrim));
    HideScrim(scrim);
}

void Context::Activate(bool on) {
    if ((active_ != 0) == on) return;
    active_ = on ? 1 : 0;
    for (ListNode* n = scrims_.FirstNode(); n; n = scrims_.NextNode()) {
        if (on)
            ShowScrim(grip(n->value));
        else
            HideScrim(grip(n->value));
    }
}

int Context::HandleMsg(Message& msg) {
    if (!active_) return 0;
    if (receivers_.NeedsSort()) receivers_.Sort(0);
    grip self = ownGrip_;
    uint32 serial = ObjectMgr::Serial(self);
    for (ListNode* n = receivers_.FirstNode(); n; n = receivers_.NextNode()) {
        Object* o = AObject<Object>(grip(n->value));
        if (!o->AcceptsEvent(msg)) continue;
        int r = o->HandleMsg(msg);
        // The handler ended this context: nothing of it is touched again.
        if (ObjectMgr::Serial(self) != serial) return r ? 1 : 0;
        if (r) return 1;
    }
    return 0;
}

void Context::Cycle() {
    if (active_) CycleMembers();
}

void Context::CycleMembers() {
    grip self = ownGrip_;
    uint32 serial = ObjectMgr::Serial(self);
    for (ListNode* n = cycle_.FirstNode(); n; n = cycle_.NextNode()) {
        AObject<Periodic>(grip(n->value))->Cycle();
        if (ObjectMgr::Serial(self) != serial) return;
    }
}

VRH_SAVABLE_CLASS(Context);

// ---------------------------------------------------------------------------
// ContextMgr

namespace {

constexpr size_t kBlockBytes = 144;
constexpr uint32 kMaxListBytes = 0xFFFFu * uint32(sizeof(ListNode));

// The context list read from a saved game, put in place at RESTORE_END.
struct StagedList {
    bool ready = false;
    List::Fields fields{};
    uint32 reserved = 0;
    std::vector<uint8> nodes;
};
StagedList gStaged;

void DropStaged() {
    gStaged.ready = false;
    gStaged.nodes.clear();
}

// Reads one grip record (as ASaveGrip writes it) into bytes without touching
// the grip table: the saved number is not needed, the live list keeps its own
// node grip.
bool ReadNodeRecord(FILE* file, std::vector<uint8>& bytes) {
    uint8 head[5];
    if (!ArchiveRead(file, head, sizeof head)) return false;
    if (head[4] != 0) {
        uint8 hdr[44];
        if (!ArchiveRead(file, hdr, sizeof hdr)) return false;
    }
    uint8 ent[16];
    if (!ArchiveRead(file, ent, sizeof ent)) return false;
    ByteReader r(ent, sizeof ent);
    r.u32();
    uint16 flags = r.u16();
    r.u16();
    uint32 size = r.u32();
    if ((flags & (GRIP_DATA | GRIP_POINTER)) != GRIP_DATA) return false;
    if (size > kMaxListBytes) return false;
    long pos = std::ftell(file);
    long len = AFileLength(file);
    if (pos >= 0 && len > 0 && long(size) > len - pos) return false;
    bytes.resize(size);
    return ArchiveRead(file, bytes.data(), size);
}

// Reads and checks the saved record into gStaged; false when it is damaged.
bool ReadRecord(FILE* file) {
    if (!file) return false;
    uint8 b[kBlockBytes];
    if (!ArchiveRead(file, b, sizeof b)) return false;
    ByteReader r(b, sizeof b);
    r.seek(104);
    List::Fields f = List::ReadFields(r);
    r.seek(136);
    uint32 reserved = r.u32();
    std::vector<uint8> nodes;
    if (!r.ok() || f.capacity == 0 || !ReadNodeRecord(file, nodes)) return false;
    uint32 arrayNodes = uint32(nodes.size() / sizeof(ListNode));
    if (List::CheckFields(f, reinterpret_cast<const ListNode*>(nodes.data()), arrayNodes))
        return false;
    gStaged.fields = f;
    gStaged.reserved = reserved;
    gStaged.nodes = std::move(nodes);
    gStaged.ready = true;
    return true;
}

void WritePeriodicPart(ByteWriter& w, const Periodic& p) {
    AWriteObjectPart(w, p);
    w.u32(uint32(p.ScriptGrip()));
    w.u32(uint32(p.ClockGrip()));
    w.u32(p.Interval());
    w.u32(p.DueTick());
    w.zeros(4);
}

}  // namespace

ContextMgr::ContextMgr() : contexts_(10, true), reserved3_(0), quit_(0) {
    contexts_.SetDuplicates(false);
    SetName("ContextMgr");
    if (!gContextMgr) {
        gContextMgr = this;
        ARegisterArchive(&ContextMgr::SaveCallback);
        ObjectMgr::AddRestoreAbortHandler(DropStaged);
    }
}

ContextMgr::~ContextMgr() {
    while (contexts_.Count() != 0) {
        int before = contexts_.Count();
        grip g = grip(contexts_.NodeAt(contexts_.Head())->value);
        // Contexts of their own block are deleted (each leaves the list);
        // one that lives elsewhere is only let go.
        Context* c = AFindObject<Context>(g);
        if (c && (gMemMgr->GetFlags(g) & GRIP_DATA)) delete c;
        if (contexts_.Count() == before) contexts_.Remove(uint32(g));
    }
    if (gContextMgr == this) gContextMgr = nullptr;
    DropStaged();
}

int ContextMgr::HandleMsg(Message& msg) {
    Snapshot snap(contexts_);
    for (int i = 0; i < snap.Count(); ++i) {
        grip g = snap[i];
        if (!contexts_.FindNode(uint32(g))) continue;  // gone during the walk
        Context* c = AObject<Context>(g);
        if (!c->Active()) continue;
        uint8 modal = c->ModalMode();
        uint32 serial = ObjectMgr::Serial(g);
        if (c->AcceptsEvent(msg) && c->HandleMsg(msg)) return 1;
        // A context that ended itself in its turn still hides the older ones
        // when it was modal.
        if (ObjectMgr::Serial(g) == serial) modal = c->ModalMode();
        if (modal == CONTEXT_MODAL) break;
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == 3) quit_ = 1;
    return 0;
}

void ContextMgr::Cycle() {
    Snapshot snap(contexts_);
    for (int i = 0; i < snap.Count(); ++i) {
        grip g = snap[i];
        if (!contexts_.FindNode(uint32(g))) continue;
        Context* c = AObject<Context>(g);
        if (!c->Active()) continue;
        uint8 modal = c->ModalMode();
        uint32 serial = ObjectMgr::Serial(g);
        c->Cycle();
        if (ObjectMgr::Serial(g) == serial) modal = c->ModalMode();
        if (modal == CONTEXT_MODAL) break;
    }
}

int ContextMgr::SaveCallback(uint16 mode, FILE* file) {
    ContextMgr* m = gContextMgr;
    if (!m) return 0;
    SysList& list = m->contexts_;
    switch (mode) {
    case SAVE_WRITE: {
        if (!file) return 1;
        ByteWriter w;
        WritePeriodicPart(w, *m);
        w.zeros(4);
        AWriteObjectPart(w, list);
        List::Fields f = list.GetFields();
        w.u16(f.count);
        w.u8(f.duplicates);
        w.u8(f.growable);
        w.u32(uint32(f.nodeGrip));
        w.u32(f.head);
        w.u32(f.tail);
        w.u32(f.iterator);
        w.u16(f.capacity);
        w.zeros(2);
        w.u32(f.growStep);
        w.zeros(4);
        w.u32(m->reserved3_);
        w.u8(m->quit_);
        w.zeros(3);
        bool ok = std::fwrite(w.data().data(), 1, w.size(), file) == kBlockBytes;
        int r = ASaveGrip(f.nodeGrip, file);
        return ok && r == 0 ? 0 : 1;
    }
    case RESTORE_BEGIN:
        DropStaged();
        return 0;
    case RESTORE_READ: {
        DropStaged();
        if (!ReadRecord(file)) {
            OsLog("Saved game refused: the context manager's record is damaged");
            return 1;
        }
        return 0;
    }
    case RESTORE_END: {
        if (!gStaged.ready) return 0;
        // Every context the list names is one the saved game brought.
        const ListNode* staged = reinterpret_cast<const ListNode*>(gStaged.nodes.data());
        for (uint32 i = 0; i < gStaged.fields.count; ++i)
            if (!AFindObject<Context>(grip(staged[i].value))) {
                OsLog("Saved game refused: the context manager names g%d, which is no context of the saved game",
                      int(staged[i].value));
                DropStaged();
                return 1;
            }
        List::Fields f = gStaged.fields;
        size_t bytes = size_t(f.capacity) * sizeof(ListNode);
        f.nodeGrip = list.NodeGrip();
        ARealloc(f.nodeGrip, bytes);
        std::memcpy(ADeref(f.nodeGrip), gStaged.nodes.data(), bytes);
        list.SetFields(f);
        m->reserved3_ = gStaged.reserved;
        DropStaged();
        return 0;
    }
    default:
        return 0;
    }
}
