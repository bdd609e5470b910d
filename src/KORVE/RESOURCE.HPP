// Resource objects: the header at the start of every loaded resource's grip,
// and AutoRes, a handle that keeps one resource locked while it holds it.
//
// A loaded resource's grip holds a Resource object (RES_HEADER_BYTES in
// memory) and right behind it the resource's fluff and data (Resource::Data).
// For a CEL or ANIM the data start with cel-count CelHeaders of 18 bytes,
// then the pixels; each header's pixel offset counts from the end of that
// header array.
//
// Resource flags (Resource::Flags):
//   RF_LOCKED     0x01  the lock count is above 0; never purged
//   RF_DEFAULT    0x02  set at start, cleared by the type letter "M"
//   RF_SAVE       0x04  written whole into saved games ("S")
//   RF_PACKED     0x08  the cels' pixels are packed (TRLE or SRLE)
//   RF_DYNAMIC    0x10  made at run time; number = grip | 0x80000000
//   RF_HEADERLESS 0x20  a loose file of the type has no header ("H")
//   RF_SYSTEM     0x40  held in a system grip ("G")
//
// Resource objects are engine objects (live at their grip, reached with
// AObject<Resource>), but never saved ones: their grips are not saved with
// the other grips, and the resource manager carries them through saved games
// itself and rebuilds them from the fields it checked (see RESMGR.HPP). So
// Resource is not a savable class. AutoRes and SquibRes are: a handle may be
// a member of a saved object.
#pragma once

#include <cstddef>

#include "OBJECT.HPP"
#include "TYPES.HPP"

// Resource types the engine knows.
constexpr uint8 RES_CEL = 0;
constexpr uint8 RES_ANIM = 1;
constexpr uint8 RES_SOUND = 4;
constexpr uint8 RES_PALETTE = 5;
constexpr uint8 RES_FONT = 7;
constexpr uint8 RES_TEXT = 8;
constexpr uint8 RES_CHUNK = 14;
constexpr uint8 RES_SAVE = 16;
constexpr uint8 RES_WORLD = 18;
constexpr uint8 RES_MAP = 19;
constexpr uint8 RES_STUFF = 20;
constexpr uint8 RES_MOVIE = 22;
constexpr uint8 RES_MOVIE_SCRIPT = 23;
constexpr int RES_TYPES = 25;  // types 0 to 24 have a row in the type table

constexpr uint16 RF_LOCKED = 0x01;
constexpr uint16 RF_DEFAULT = 0x02;
constexpr uint16 RF_SAVE = 0x04;
constexpr uint16 RF_PACKED = 0x08;
constexpr uint16 RF_DYNAMIC = 0x10;
constexpr uint16 RF_HEADERLESS = 0x20;
constexpr uint16 RF_SYSTEM = 0x40;

constexpr int32 RES_DYNAMIC_BIT = int32(0x80000000u);

// Bytes of the Resource object at the start of a resource grip; the data
// follow. (A saved game carries the fields in an 84-byte image instead, see
// RESMGR.HPP.)
constexpr size_t RES_HEADER_BYTES = 128;
constexpr size_t CEL_HEADER_BYTES = 18;

// A cel header as it lies in the data (little-endian, 18 bytes).
struct CelHeader {
    int32 x;            // hot spot
    int32 y;
    uint16 width;
    uint16 height;
    uint16 lastWord;
    uint32 pixelOffset;  // from the end of the header array
};
// Reads and writes the 18 bytes of a cel header.
CelHeader ReadCelHeader(const uint8* p);
void WriteCelHeader(uint8* p, const CelHeader& h);

// The fields of a Resource after its object part.
struct ResInfo {
    uint8 type = 0;
    int32 number = 0;
    uint16 lockCount = 0;
    uint16 flags = RF_DEFAULT;
    uint16 packing = 0;   // the header's packing bits 4 (TRLE) and 8 (SRLE)
    uint32 size = 0;      // bytes of fluff plus data behind the header
    uint16 stamp = 0;     // least-recently-used stamp
    uint16 user[3] = {0, 0, 0};
    uint16 spare = 0;
    uint32 cels = 0;      // cel count
    uint8 selfOwned = 0;  // always 0 in the engine
    uint32 holder = 0;    // a word for the resource's user
};

class Resource : public Object {
public:
    Resource();
    // A resource built at the start of grip at.g's block, its own grip.
    explicit Resource(InGrip at);
    ~Resource() override;

    // Sets the identity, then applies the type's flag letters from the type
    // table: "G" RF_SYSTEM, "H" RF_HEADERLESS, "L" Lock, "M" clears
    // RF_DEFAULT, "S" RF_SAVE.
    virtual void Setup(uint8 type, int32 number);
    virtual void Lock();
    // With all: lock count 0; otherwise one lock less (0 stays 0).
    virtual void Unlock(bool all);
    virtual bool TestFlag(uint16 mask) const;
    virtual void SetFlag(uint16 mask, bool on);
    // The address right behind the header: fluff, then data.
    virtual uint8* Data();
    // The address of cel header n (from 1): Data() + (n - 1) x 18; null when
    // that header does not lie wholly inside the resource's bytes.
    virtual uint8* GetCel(int n);
    // Builds a copy of this object (the manager's template) at the start of
    // grip g, which becomes the copy's own grip, and sets it up as type and
    // number. Returns the copy.
    virtual Resource* Instantiate(grip g, uint8 type, int32 number);
    virtual bool IsDynamic() const { return info_.number < 0; }
    // Stores the holder word; 0 then disposes of a self-owned resource.
    virtual void SetHolder(uint32 value);
    virtual uint32 GetHolder() const { return info_.holder; }
    // Deletes the resource when it is self-owned; whether it did.
    virtual bool DisposeIfOwned();

    uint8 Type() const { return info_.type; }
    int32 Number() const { return info_.number; }
    uint16 LockCount() const { return info_.lockCount; }
    uint16 Flags() const { return info_.flags; }
    uint16 Packing() const { return info_.packing; }
    uint32 Size() const { return info_.size; }
    uint16 Stamp() const { return info_.stamp; }
    uint16 User(int i) const { return info_.user[i]; }
    uint32 CelCount() const { return info_.cels; }
    ResInfo& Info() { return info_; }
    const ResInfo& Info() const { return info_; }

    // Where ResInfo lies inside a Resource (for reading a restored grip).
    size_t InfoOffset() const;

private:
    ResInfo info_;
};
static_assert(sizeof(Resource) <= RES_HEADER_BYTES, "the resource header must fit its bytes");

// A handle on one resource: loads it, keeps it locked while it holds it and
// unlocks it when released or destroyed. Savable: after a restore the held
// grip is the resource the saved game brought back under the same number
// (locked resources travel with their grips); one that is gone by then is
// only forgotten.
class AutoRes : public Object {
public:
    AutoRes();
    AutoRes(uint8 type, int32 number);
    explicit AutoRes(ReviveTag t) : Object(t) {}
    ~AutoRes() override;
    // A type of the type table and a held grip that is a grip number.
    bool RestoreCheck(RestoreAudit& audit) override;

    virtual void Set(uint8 type, int32 number);
    // Releases what is held, loads the named resource (a missing one is
    // fatal), locks it once; returns its data address.
    virtual uint8* Lock();
    virtual uint8* SetAndLock(uint8 type, int32 number);
    // Unlocks the held resource once (when its grip is still in use) and
    // forgets it.
    virtual void Unlock();

    grip Held() const { return gRes_; }
    // The held resource, looked up from its grip (null when none is held or
    // it is gone). The handle keeps no address: its bytes travel in saved
    // games.
    Resource* HeldResource() const;
    uint8 Type() const { return type_; }
    int32 Number() const { return number_; }

private:
    // No initialisers here: a savable class (see OBJECT.HPP).
    uint8 type_;
    int32 number_;
    grip gRes_;
    grip gRes2_;
    uint8 heldType_;  // what the held grip was loaded as
    int32 heldNumber_;
};
