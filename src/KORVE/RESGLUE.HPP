// Stand-ins for the units the resource manager builds on that are not in
// the tree yet: the object model's base class and system list, the resource
// type table's reader and the save service's registry. Each is the smallest
// form of what the resource code calls; they go when the real units arrive
// (ResObject becomes Object, ResGripList SysList, ResTypeTable ConfigTable,
// ResRegisterArchive SaveMgr::Register).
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

// ---------------------------------------------------------------------------
// The resource-type table: rows of a key and up to ten values from a range of
// lines of a text file (skip, last line).
class ResTypeTable {
public:
    static constexpr int kRows = 30, kValues = 10, kCell = 40;

    bool OpenFile(const char* name, uint16 skip, uint16 lastLine, uint16 valuesPerLine) {
        std::memset(values_, 0, sizeof values_);
        FILE* f = OsFileOpen(name, "rt");
        if (!f) return false;
        char line[100];
        bool ok = true;
        for (int i = 0; i < skip && ok; ++i) ok = std::fgets(line, sizeof line, f) != nullptr;
        if (ok && lastLine >= skip) {
            for (int row = 0; row <= lastLine - skip && row < kRows; ++row) {
                if (!std::fgets(line, sizeof line, f)) break;
                char* save = nullptr;
                char* key = strtok_r(line, " \t\r\n", &save);
                if (!key) continue;
                for (int v = 0; v < valuesPerLine && v < kValues; ++v) {
                    char* word = strtok_r(nullptr, " \t\r\n", &save);
                    if (!word) break;
                    std::strncpy(values_[row][v], word, kCell - 1);
                }
            }
        }
        std::fclose(f);
        return ok;
    }
    bool HasValue(int row, const char* text) const {
        if (row < 0 || row >= kRows) return false;
        for (int v = 0; v < kValues; ++v)
            if (std::strcmp(values_[row][v], text) == 0) return true;
        return false;
    }
    char* GetCell(char* out, int row, int n) const {
        if (row < 0 || row >= kRows || n < 0 || n >= kValues) return nullptr;
        std::strcpy(out, values_[row][n]);
        return out;
    }

private:
    char values_[kRows][kValues][kCell];
};

// ---------------------------------------------------------------------------
// The save service's registry: the archive callbacks a save and a restore
// call, last registered first.
inline ArchiveCallback gResArchiveCallback = nullptr;
inline int ResRegisterArchive(ArchiveCallback cb) {
    gResArchiveCallback = cb;
    return 0;
}
