// Fuzz target for the saved-game readers of the object model: the context
// manager's record, the event manager's record, the object table and the
// grips of the memory manager, the revival of every object and its checks.
// After a restore that was taken, every restored list is walked and changed,
// so a list that slipped through its checks shows up here.
//
// With VRH_FUZZ_OBJECTS_SEED=path set, the target writes a valid saved image
// of a small graph there and exits (that is how the seeds were made).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "LIST.HPP"
#include "os_linux.hpp"

namespace {

// A savable class with an embedded object, like the game's.
class Holder : public Object {
public:
    Holder() : inner_(3, true) {}
    explicit Holder(ReviveTag t) : Object(t), inner_(t) {}
    bool RestoreCheck(RestoreAudit& audit) override {
        return Object::RestoreCheck(audit) && audit.Member(inner_, typeid(KeyList)) && inner_.RestoreCheck(audit);
    }
    KeyList inner_;
};
VRH_SAVABLE_CLASS(Holder);

const ArchiveCallback kCallbacks[] = {&ContextMgr::SaveCallback, &EventMgr::SaveCallback,
                                      &ObjectMgr::SaveCallback};

int64_t FixedClock() { return int64_t(1000) * 1000000000; }

void WriteSeed(const char* path) {
    Context* c = new Context();
    c->Activate(true);
    Holder* h = new Holder();
    List* l = new List(2, true);
    KeyList* k = new KeyList(4, false);
    Periodic* p = new Periodic();
    for (grip g : {h->OwnGrip(), p->OwnGrip(), l->OwnGrip()}) l->Add(uint32(g));
    k->Add(uint32(h->OwnGrip()), 4);
    k->Add(uint32(p->OwnGrip()), 8, L_FRONT);
    h->inner_.Add(7, 1);
    h->inner_.Add(9, -1);
    c->Add(h->OwnGrip(), CTX_RECEIVER | CTX_SCRIM, 20);
    c->Add(p->OwnGrip(), CTX_CYCLE);
    APostNotice(1, p->OwnGrip(), 5, 0);
    APostEvent(EV_MOUSE_DOWN, 1);
    FILE* f = std::fopen(path, "wb");
    for (uint16 mode : {SAVE_BEGIN, SAVE_WRITE, SAVE_END})
        for (ArchiveCallback cb : kCallbacks) cb(mode, f);
    std::fclose(f);
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    OsSetClockSource(FixedClock);
    new (NewSystem) EventMgr(8, 8);
    new (NewSystem) ContextMgr();
    if (const char* seed = std::getenv("VRH_FUZZ_OBJECTS_SEED")) {
        WriteSeed(seed);
        std::_Exit(0);
    }
}

// Walks and changes a restored list within what its fields allow.
void Exercise(List& l) {
    int n = 0;
    for (ListNode* nd = l.FirstNode(); nd && n <= l.Count(); nd = l.NextNode()) ++n;
    if (l.Count() > 0) {
        l.GetNode(l.Count());
        l.Verify("");
        l.Last();
    }
    if (KeyList* k = dynamic_cast<KeyList*>(&l)) {
        k->Sort(1);
        k->CountKey(0);
        k->FindKeyFromEnd(1);
    }
    if (l.Count() < l.Capacity()) {
        l.Add(0xFEEDu, 3, L_FRONT);
        l.Remove(0xFEEDu);
    }
    if (l.Count() > 0) l.Move(l.NodeAt(1)->value, L_END);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    for (ArchiveCallback cb : kCallbacks) cb(RESTORE_BEGIN, f);
    bool ok = true;
    for (ArchiveCallback cb : kCallbacks) {
        if (cb(RESTORE_READ, f) != 0) {
            ok = false;
            break;
        }
    }
    if (ok && gMemMgr->RebuildHash()) ok = false;
    if (!ok) {
        ARestoreFailed();
    } else {
        for (ArchiveCallback cb : kCallbacks) cb(RESTORE_END, f);
        for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g)
            if (List* l = AFindObject<List>(g)) Exercise(*l);
        List& contexts = gContextMgr->Contexts();
        for (ListNode* n = contexts.FirstNode(); n; n = contexts.NextNode()) {
        }
        gEventMgr->QueuedEvents();
        gEventMgr->QueuedNotices();
    }
    std::fclose(f);
    return 0;
}
