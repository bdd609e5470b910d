// Utilizer and Utility (see UTILITY.HPP).
#include "UTILITY.HPP"

#include "BYTES.HPP"
#include "EVENTMGR.HPP"
#include "SCRIMAGE.HPP"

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
    if (!Periodic::RestoreCheck(audit) || !audit.Member(utilities_, typeid(KeyList)) ||
        !utilities_.RestoreCheck(audit))
        return false;
    // Each attached utility is one, and this is its owner.
    for (int i = 1; i <= utilities_.Count(); ++i) {
        const grip g = grip(utilities_.GetValue(i));
        if (!audit.Names<Utility>(g, "Utilizer: a utility", RestoreAudit::NAME_SOME)) return false;
        if (AFindObject<Utility>(g)->Owner() != ownGrip_)
            return audit.Fail("Utilizer: utility g%d has another owner", g);
    }
    return true;
}

bool Utility::RestoreCheck(RestoreAudit& audit) {
    return Periodic::RestoreCheck(audit) && audit.Names<Utilizer>(owner_, "Utility: its owner") &&
           audit.Names<Object>(successor_, "Utility: its successor");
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

// ---------------------------------------------------------------------------
// TLineTo and WalkTo

namespace {

int OneByteRecord(uint8& field, uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) return std::fputc(field, file) == EOF ? 0 : 1;
    if (mode == RESTORE_READ) {
        const int c = std::fgetc(file);
        if (c == EOF) return 0;
        field = uint8(c);
        return 1;
    }
    return 0;
}

}  // namespace

TLineTo::TLineTo() : line_() {
    CID_ = CID_TLINETO;
    kind_ = UTIL_KIND_MOVEMENT;
    SetName("TLineTo");
}

TLineTo::TLineTo(int32 targetX, int32 targetY, grip successor, uint32 interval) : TLineTo() {
    line_.targetX = targetX;
    line_.targetY = targetY;
    successor_ = successor;
    SetInterval(interval);
}

TLineTo::~TLineTo() = default;

int TLineTo::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.zeros(3);
        for (int32 v : {line_.targetX, line_.targetY, line_.startX, line_.startY, line_.progress,
                        line_.slope, line_.xDir, line_.yDir})
            w.i32(v);
        w.u8(line_.xMajor);
        return std::fwrite(w.data().data(), 1, w.size(), file) == w.size() ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[36];
        if (std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
        ByteReader r(b, sizeof b);
        r.skip(3);
        for (int32* v : {&line_.targetX, &line_.targetY, &line_.startX, &line_.startY,
                         &line_.progress, &line_.slope, &line_.xDir, &line_.yDir})
            *v = r.i32();
        line_.xMajor = r.u8();
        return 1;
    }
    return 0;
}

void TLineTo::Setup(Utilizer* owner) {
    owner->RemoveUtilities(UTIL_KIND_MOVEMENT);
    Guy* g = AObject<Guy>(owner->OwnGrip());
    int32 dx = 0, dy = 0;
    if (LineMoveSetup(line_, g->Scrim().x, g->Scrim().y, &dx, &dy)) SetHeading(g, dx, dy);
}

void TLineTo::Step() {
    Guy* g = owner_ ? AFindObject<Guy>(owner_) : nullptr;
    if (!g) return;
    const LineStep s = LineMoveStep(line_, g->Scrim().x, g->Scrim().y, g->XStep(), g->YStep());
    OnStep(g);
    g->MoveBy(s.dx, s.dy);
    if (s.arrived) {
        SetHeading(g, 0, 0);
        g->RemoveUtility(ownGrip_);  // deletes this
    }
}

void TLineTo::OnStep(Guy*) {}

void TLineTo::SetHeading(Guy*, int32, int32) {}

VRH_SAVABLE_CLASS(TLineTo);

WalkTo::WalkTo() : reservedW_(0) {
    CID_ = CID_WALKTO;
    SetName("WalkTo");
}

WalkTo::WalkTo(int32 targetX, int32 targetY, grip successor, uint32 interval)
    : TLineTo(targetX, targetY, successor, interval), reservedW_(0) {
    CID_ = CID_WALKTO;
    SetName("WalkTo");
}

WalkTo::~WalkTo() = default;

int WalkTo::Archive(uint16 mode, FILE* file) { return OneByteRecord(reservedW_, mode, file); }

void WalkTo::OnStep(Guy* owner) {
    const Scrimage& s = owner->Scrim();
    owner->SetCel(s.cel >= s.celCount ? 1 : s.cel + 1);
}

void WalkTo::SetHeading(Guy* owner, int32 dx, int32 dy) {
    if (dx == 0 && dy == 0) owner->Stand();
    else owner->Face(dx, dy);
}

VRH_SAVABLE_CLASS(WalkTo);

// ---------------------------------------------------------------------------
// Animator

Animator::Animator() : reservedA_(0), type_(ANIM_HOLD), forward_(1) {
    CID_ = CID_ANIMATOR;
    kind_ = UTIL_KIND_ANIMATION;
    SetName("Animator");
}

Animator::Animator(uint8 type, grip successor, uint32 interval) : Animator() {
    if (successor && type >= 3 && type <= 6) APanic("this type of Animator does NOT use a sucessor");
    type_ = type;
    successor_ = successor;
    SetInterval(interval);
}

Animator::~Animator() = default;

int Animator::Archive(uint16 mode, FILE* file) { return OneByteRecord(reservedA_, mode, file); }

bool Animator::RestoreCheck(RestoreAudit& audit) {
    if (!Utility::RestoreCheck(audit)) return false;
    if (type_ > ANIM_PING_PONG) return audit.Fail("Animator: type %d is not one of 0 to 5", type_);
    return true;
}

void Animator::Setup(Utilizer* owner) { owner->RemoveUtilities(UTIL_KIND_ANIMATION); }

void Animator::Step() {
    Guy* g = owner_ ? AFindObject<Guy>(owner_) : nullptr;
    if (!g) return;
    const AnimStep s = AnimatorNextCel(type_, &forward_, g->Scrim().cel, g->Scrim().celCount);
    if (!s.valid) APanic("Unknown Animator type");
    g->SetCel(s.cel);
    if (s.ends) g->RemoveUtility(ownGrip_);  // deletes this
}

VRH_SAVABLE_CLASS(Animator);
