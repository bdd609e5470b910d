// Utilizer and Utility (see UTILITY.HPP).
#include "UTILITY.HPP"

#include "BYTES.HPP"
#include "EVENTMGR.HPP"

// ---------------------------------------------------------------------------
// Utilizer

Utilizer::Utilizer() : utilities_(UTILITIES_MAX, false), reservedU_(0) {
    CID_ = CID_UTILIZER;
    utilities_.SetName("Utilities");
}

Utilizer::~Utilizer() {
    // Each goes out of the list before it is deleted, so no utility ever
    // finds its grip in the list of an owner that is going.
    while (utilities_.Count() > 0) {
        const grip g = grip(utilities_.NodeValue(utilities_.FirstNode()));
        utilities_.Remove(uint32(g));
        if (Utility* u = AFindObject<Utility>(g)) delete u;
    }
    utilities_.Clear();
}

int Utilizer::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) return std::fputc(reservedU_, file) == EOF ? 0 : 1;
    if (mode == RESTORE_READ) {
        const int c = std::fgetc(file);
        if (c == EOF) return 0;
        reservedU_ = uint8(c);
        return 1;
    }
    return 0;
}

bool Utilizer::RestoreCheck(RestoreAudit& audit) {
    return Periodic::RestoreCheck(audit) && audit.Member(utilities_, typeid(KeyList)) &&
           utilities_.RestoreCheck(audit);
}

void Utilizer::Step() {
    // A utility may remove itself or others while it runs: walk a copy of
    // the list and skip what has left it meanwhile.
    grip order[UTILITIES_MAX];
    int n = 0;
    for (ListNode* node = utilities_.FirstNode(); node && n < UTILITIES_MAX;
         node = utilities_.NodeAfter(node))
        order[n++] = grip(node->value);
    const grip self = ownGrip_;
    const uint32 serial = ObjectMgr::Serial(self);
    for (int i = 0; i < n; ++i) {
        if (!utilities_.FindNode(uint32(order[i]))) continue;
        AObject<Utility>(order[i])->Cycle();
        if (ObjectMgr::Serial(self) != serial) return;  // the owner itself went
    }
}

void Utilizer::EndScript() {
    KillAllUtilities();
    Periodic::EndScript();
}

void Utilizer::AddUtility(Utility* utility) {
    utility->SetOwner(ownGrip_);
    utility->Setup(this);
    utilities_.Add(uint32(utility->OwnGrip()), utility->Kind(), L_END);
}

void Utilizer::RemoveUtility(grip g) {
    if (!utilities_.FindNode(uint32(g))) return;
    Utility* u = AObject<Utility>(g);
    u->Finish();
    utilities_.Remove(uint32(g));
    if (grip next = u->Successor()) APostNotice(1, next, 0, 0);
    delete u;
}

void Utilizer::RemoveUtilities(uint8 kind) {
    while (ListNode* n = utilities_.FindKey(kind)) RemoveUtility(grip(n->value));
}

void Utilizer::RemoveAllUtilities() {
    while (ListNode* n = utilities_.FirstNode()) RemoveUtility(grip(n->value));
}

void Utilizer::KillUtility(grip g) {
    if (!utilities_.FindNode(uint32(g))) return;
    AObject<Utility>(g)->SetSuccessor(0);
    RemoveUtility(g);
}

void Utilizer::KillUtilities(uint8 kind) {
    while (ListNode* n = utilities_.FindKey(kind)) KillUtility(grip(n->value));
}

void Utilizer::KillAllUtilities() {
    while (ListNode* n = utilities_.FirstNode()) KillUtility(grip(n->value));
}

VRH_SAVABLE_CLASS(Utilizer);

// ---------------------------------------------------------------------------
// Utility

Utility::Utility() : reservedT_(0), kind_(UTIL_KIND_NONE), owner_(0), successor_(0) {
    CID_ = CID_UTILITY;
    SetName("Utility");
}

Utility::~Utility() {
    // Deleted while still attached (not through its owner): leave the list.
    if (owner_) {
        if (Utilizer* o = AFindObject<Utilizer>(owner_)) o->Utilities().Remove(uint32(ownGrip_));
    }
}

int Utility::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u8(reservedT_);
        w.u8(kind_);
        w.u8(0);
        w.u32(uint32(owner_));
        w.u32(uint32(successor_));
        return std::fwrite(w.data().data(), 1, w.size(), file) == w.size() ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[11];
        if (std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
        ByteReader r(b, sizeof b);
        reservedT_ = r.u8();
        kind_ = r.u8();
        r.u8();
        owner_ = grip(r.u32());
        successor_ = grip(r.u32());
        return 1;
    }
    return 0;
}

void Utility::Setup(Utilizer*) { APanic("Utility::Setup() should be redefined"); }

void Utility::Finish() {}

VRH_SAVABLE_CLASS(Utility);
