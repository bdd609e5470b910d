// Resource objects and AutoRes; see RESOURCE.HPP.
#include "RESOURCE.HPP"

#include <new>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "RESMGR.HPP"

CelHeader ReadCelHeader(const uint8* p) {
    ByteReader r(p, CEL_HEADER_BYTES);
    CelHeader h;
    h.x = r.i32();
    h.y = r.i32();
    h.width = r.u16();
    h.height = r.u16();
    h.lastWord = r.u16();
    h.pixelOffset = r.u32();
    return h;
}

void WriteCelHeader(uint8* p, const CelHeader& h) {
    ByteWriter w;
    w.i32(h.x);
    w.i32(h.y);
    w.u16(h.width);
    w.u16(h.height);
    w.u16(h.lastWord);
    w.u32(h.pixelOffset);
    std::memcpy(p, w.data().data(), CEL_HEADER_BYTES);
}

// ---------------------------------------------------------------------------
// Resource

Resource::Resource() { SetName("Resource"); }

Resource::Resource(InGrip at) : Object(at) { SetName("Resource"); }

Resource::~Resource() {
    if (AResMgrReady()) AReleaseRes(OwnGrip(), false);
}

size_t Resource::InfoOffset() const {
    return size_t(reinterpret_cast<const unsigned char*>(&info_) -
                  reinterpret_cast<const unsigned char*>(this));
}

void Resource::Setup(uint8 type, int32 number) {
    info_.type = type;
    info_.number = number;
    if (!gResMgr) return;
    if (gResMgr->TypeHasFlag(type, "G")) SetFlag(RF_SYSTEM, true);
    if (gResMgr->TypeHasFlag(type, "H")) SetFlag(RF_HEADERLESS, true);
    if (gResMgr->TypeHasFlag(type, "L")) Lock();
    if (gResMgr->TypeHasFlag(type, "M")) SetFlag(RF_DEFAULT, false);
    if (gResMgr->TypeHasFlag(type, "S")) SetFlag(RF_SAVE, true);
}

void Resource::Lock() {
    info_.flags |= RF_LOCKED;
    ++info_.lockCount;
}

void Resource::Unlock(bool all) {
    if (all) {
        info_.lockCount = 0;
        info_.flags &= uint16(~RF_LOCKED);
        return;
    }
    if (info_.lockCount > 0 && --info_.lockCount == 0) info_.flags &= uint16(~RF_LOCKED);
}

bool Resource::TestFlag(uint16 mask) const { return (info_.flags & mask) != 0; }

void Resource::SetFlag(uint16 mask, bool on) {
    if (on)
        info_.flags |= mask;
    else
        info_.flags &= uint16(~mask);
}

uint8* Resource::Data() { return reinterpret_cast<uint8*>(this) + RES_HEADER_BYTES; }

uint8* Resource::GetCel(int n) {
    if (n < 1) return nullptr;
    const uint64_t end = uint64_t(n) * CEL_HEADER_BYTES;
    if (end > info_.size) return nullptr;
    return Data() + size_t(n - 1) * CEL_HEADER_BYTES;
}

Resource* Resource::Instantiate(grip g, uint8 type, int32 number) {
    void* at = ADeref(g);
    Resource* copy = new (at) Resource(InGrip{g});
    copy->info_ = info_;
    copy->SetName(Name());
    copy->Setup(type, number);
    return copy;
}

void Resource::SetHolder(uint32 value) {
    info_.holder = value;
    if (value == 0) DisposeIfOwned();
}

bool Resource::DisposeIfOwned() {
    if (info_.selfOwned != 1) return false;
    delete this;
    return true;
}

// ---------------------------------------------------------------------------
// AutoRes

AutoRes::AutoRes()
    : type_(0), number_(0), gRes_(0), gRes2_(0), heldType_(0), heldNumber_(0) {
    SetName("AutoRes");
}

AutoRes::AutoRes(uint8 type, int32 number) : AutoRes() { Set(type, number); }

bool AutoRes::RestoreCheck(RestoreAudit& audit) {
    if (!Object::RestoreCheck(audit)) return false;
    if (type_ >= RES_TYPES) return audit.Fail("AutoRes: resource type %d", int(type_));
    if (gRes_ < 0 || gRes_ >= GRIPS_MAX || gRes2_ != gRes_)
        return audit.Fail("AutoRes: held grip g%d", gRes_);
    return true;
}

Resource* AutoRes::HeldResource() const { return gRes_ ? AFindObject<Resource>(gRes_) : nullptr; }

AutoRes::~AutoRes() {
    // A held grip that is no longer in use was freed under the handle: it is
    // only forgotten.
    Unlock();
}

void AutoRes::Set(uint8 type, int32 number) {
    type_ = type;
    number_ = number;
}

uint8* AutoRes::Lock() {
    Unlock();
    grip g = gResMgr->Load(type_, number_, nullptr, false);
    Resource* r = AObject<Resource>(g);
    r->Lock();
    gRes_ = g;
    gRes2_ = g;
    heldType_ = r->Type();
    heldNumber_ = r->Number();
    return r->Data();
}

uint8* AutoRes::SetAndLock(uint8 type, int32 number) {
    Set(type, number);
    return Lock();
}

void AutoRes::Unlock() {
    if (!gRes_) return;
    // Only a grip that still holds the resource this handle locked is
    // unlocked: a freed grip may have been handed out again.
    if (gMemMgr && gMemMgr->GripState(gRes_) == 3 && gResMgr &&
        gResMgr->EnsureLoaded(gRes_, false) == gRes_) {
        Resource* r = AFindObject<Resource>(gRes_);
        if (r && r->Type() == heldType_ && r->Number() == heldNumber_) r->Unlock(false);
    }
    gRes_ = 0;
    gRes2_ = 0;
}

VRH_SAVABLE_CLASS(AutoRes);
