// Stand-ins for the object model's parts that the resource manager builds
// on, until that unit is in the tree: the base class and the system list.
// Each is the smallest form of what the resource code calls; they go when the
// real unit arrives (ResObject becomes Object, ResGripList SysList).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ARCHIVE.HPP"
#include "MEMMGR.HPP"
#include "TYPES.HPP"
#include "file_linux.hpp"

// ---------------------------------------------------------------------------
// Base of the resource classes: an object with its own grip and a name.
class ResObject : public GripStorage {
public:
    ResObject() {
        ownGrip_ = ARegisterPointer(this, false, GRIP_OBJECT);
        SetName("Object");
    }
    // An object built at the start of grip own's block, which is its own grip.
    explicit ResObject(grip own) : ownGrip_(own) { SetName("Object"); }
    virtual ~ResObject() { AReleasePointer(ownGrip_); }
    ResObject(const ResObject&) = delete;
    ResObject& operator=(const ResObject&) = delete;

    grip OwnGrip() const { return ownGrip_; }
    void SetOwnGrip(grip g) { ownGrip_ = g; }
    void SetName(const char* name) {
        std::memset(name_, 0, sizeof name_);
        if (name) std::memcpy(name_, name, std::min(std::strlen(name), sizeof name_ - 1));
    }
    const char* Name() const { return name_; }
    uint8 ClassId() const { return cid_; }

protected:
    uint8 cid_ = 1;

private:
    grip ownGrip_;
    char name_[16];
};

// ---------------------------------------------------------------------------
// A list of 32-bit values in one system grip, in insertion order, without
// duplicates; positions count from 1.
class ResGripList {
public:
    explicit ResGripList(uint16 capacity) : capacity_(capacity ? capacity : 1) {
        nodes_ = AAllocSystem(size_t(capacity_) * sizeof(uint32));
    }
    ~ResGripList() {
        if (nodes_) AFree(nodes_);
    }
    ResGripList(const ResGripList&) = delete;
    ResGripList& operator=(const ResGripList&) = delete;

    uint16 Count() const { return count_; }
    uint32 At(uint16 pos) const { return Values()[pos - 1]; }
    int Find(uint32 v) const {
        for (uint16 i = 0; i < count_; ++i)
            if (Values()[i] == v) return i + 1;
        return 0;
    }
    void AddEnd(uint32 v) {
        if (Find(v)) return;
        if (count_ == capacity_) {
            capacity_ = uint16(capacity_ + 100);
            ARealloc(nodes_, size_t(capacity_) * sizeof(uint32));
        }
        Values()[count_++] = v;
    }
    bool Remove(uint32 v) {
        int pos = Find(v);
        if (!pos) return false;
        uint32* a = Values();
        std::memmove(a + pos - 1, a + pos, sizeof(uint32) * (count_ - pos));
        --count_;
        return true;
    }
    void Replace(uint32 from, uint32 to) {
        int pos = Find(from);
        if (pos) Values()[pos - 1] = to;
    }

private:
    uint32* Values() const { return static_cast<uint32*>(ADeref(nodes_)); }
    grip nodes_ = 0;
    uint16 count_ = 0;
    uint16 capacity_;
};

