#include "SAVEMGR.HPP"

#include <cstring>
#include <vector>

#include "FILE.HPP"
#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "file_linux.hpp"
#include "os_linux.hpp"

// The first callback, called last in every mode: the object manager's, which
// writes the table of savable objects and then the memory manager's grip list
// (see OBJECT.HPP and MEMMGR.HPP).
constinit SaveMgr gSaveMgr{&ObjectMgr::SaveCallback,
                           "ObjectMgr table: u32 count, (u32 grip, u32 tag, u32 size); "
                           "MemoryMgr grip list: u32 number, u8 1, 44-byte header, "
                           "16-byte entry, data; end 0xFFFF; v1"};

namespace {

// Slot names are tried for this many directories at most.
constexpr int kMaxSaveDirs = 64;
// Bytes of the header before the description.
constexpr size_t kHeaderFixed = 10;

bool Failed(int result) { return (result & 0xFF) != 0; }

struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

}  // namespace

int SaveMgr::Register(ArchiveCallback cb, const char* layout) {
    if (!cb) return 1;
    for (int i = 0; i < count_; ++i)
        if (callbacks_[i] == cb) return 0;
    if (count_ >= SAVE_CALLBACKS_MAX) return 1;
    callbacks_[count_++] = cb;
    AddLayout(layout);
    return 0;
}

bool SaveMgr::CallAll(uint16 mode, FILE* file) {
    for (int i = count_ - 1; i >= 0; --i)
        if (Failed(callbacks_[i](mode, file))) return true;
    return false;
}

bool SaveMgr::IsMemoryCallback(int i) const { return callbacks_[i] == &ObjectMgr::SaveCallback; }

void SaveMgr::SetNaming(const SaveNaming* naming) {
    naming_ = naming ? *naming : SaveNaming{nullptr, nullptr};
}

bool SaveMgr::SlotName(char* out, size_t size, int slot, int index) const {
    if (!out || size == 0) return false;
    out[0] = '\0';
    if (naming_.slotName) return naming_.slotName(out, size, slot, index);
    if (index != 0) return false;
    std::snprintf(out, size, "%d.sav", slot);
    return true;
}

// ---------------------------------------------------------------------------
// Saving

int SaveMgr::Save(int slot, uint16 value1, uint16 value2, uint16 value3, const char* description) {
    char name[SAVE_NAME_MAX];
    FILE* file = nullptr;
    for (int i = 0; i < kMaxSaveDirs && !file; ++i) {
        if (!SlotName(name, sizeof name, slot, i)) break;
        file = OsFileBeginReplace(name, "w+b");
    }
    if (!file) {
        OsLog("SaveMgr::Save(%d) - no file could be opened; nothing was saved", slot);
        return SAVE_ERR_OPEN;
    }

    if (!description) description = "";
    const size_t length = std::strlen(description) + 1;
    ByteWriter header;
    header.u16(value1);
    header.u16(value2);
    header.u16(value3);
    header.u32(uint32(length));
    header.bytes(description, length);
    header.u32(LayoutHash());
    bool failed = std::fwrite(header.data().data(), 1, header.size(), file) != header.size();

    if (!failed) {
        // SAVE_BEGIN last registered first; begun counts those that began
        // (a callback whose mode fails is taken to have done nothing).
        int begun = 0;
        for (int i = count_ - 1; i >= 0; --i) {
            if (Failed(callbacks_[i](SAVE_BEGIN, file))) {
                failed = true;
                break;
            }
            ++begun;
        }
        if (!failed) failed = CallAll(SAVE_WRITE, file);
        // Every callback that began a save ends it, even after a failure.
        for (int i = count_ - 1; i >= count_ - begun; --i)
            if (Failed(callbacks_[i](SAVE_END, file))) failed = true;
    }

    // The slot's old file is replaced only by a complete new one.
    if (!OsFileEndReplace(file, !failed)) failed = true;
    if (failed) {
        OsLog("SaveMgr::Save(%d) - writing %s failed; the previous saved game is kept", slot, name);
        return SAVE_ERR_WRITE;
    }
    return SAVE_OK;
}

// ---------------------------------------------------------------------------
// Restoring

// Writes the state of every callback but the memory manager (whose grips the
// memory manager keeps aside by itself) into snap, recording where each
// callback's record begins. Only SAVE_WRITE is sent: the snapshot copies the
// state and must not act on it (SAVE_BEGIN and SAVE_END may release buffers
// or withdraw input). False when a callback or a write failed.
bool SaveMgr::TakeSnapshot(FILE* snap, long* offsets) {
    for (int i = count_ - 1; i >= 0; --i) {
        if (IsMemoryCallback(i)) continue;
        offsets[i] = std::ftell(snap);
        if (offsets[i] < 0 || Failed(callbacks_[i](SAVE_WRITE, snap))) return false;
    }
    return std::fflush(snap) == 0;
}

// Puts the game back as it was before the restore began. begun and ended count
// the callbacks (in calling order) that had RESTORE_BEGIN and RESTORE_END.
void SaveMgr::Rollback(FILE* snap, const long* offsets, int begun, int ended) {
    ARestoreFailed();
    if (!snap) return;
    // A callback that went through a whole restore begins a new one; one that
    // was still restoring goes on with the snapshot's record.
    for (int k = 0; k < ended; ++k) {
        int i = count_ - 1 - k;
        if (!IsMemoryCallback(i)) callbacks_[i](RESTORE_BEGIN, snap);
    }
    bool ok = true;
    for (int k = 0; k < begun; ++k) {
        int i = count_ - 1 - k;
        if (IsMemoryCallback(i)) continue;
        if (std::fseek(snap, offsets[i], SEEK_SET) != 0 || Failed(callbacks_[i](RESTORE_READ, snap)))
            ok = false;
    }
    for (int k = 0; k < begun; ++k) {
        int i = count_ - 1 - k;
        if (!IsMemoryCallback(i) && Failed(callbacks_[i](RESTORE_END, snap))) ok = false;
    }
    if (!ok) OsLog("SaveMgr::Load - a subsystem could not take its state back after a failed restore");
}

int SaveMgr::Restore(FILE* file, const char* name) {
    if (!file) return SAVE_ERR_OPEN;
    if (!name) name = "saved game";

    // The header and the layout word are checked before anything changes;
    // a file refused here is named with what is wrong with it.
    const long size = AFileLength(file);
    uint8 fixed[kHeaderFixed];
    if (!ArchiveRead(file, fixed, sizeof fixed)) {
        if (size == 0)
            OsLog("SaveMgr::Load - %s is empty; it is not a saved game", name);
        else
            OsLog("SaveMgr::Load - %s is cut short: %ld bytes, fewer than the %u of a saved game's header", name,
                  size, unsigned(kHeaderFixed));
        return SAVE_ERR_READ;
    }
    ByteReader header(fixed, sizeof fixed);
    header.skip(6);
    const uint32 length = header.u32();
    const long here = std::ftell(file);
    if (length == 0) {
        OsLog("SaveMgr::Load - %s is damaged: its description length at offset 6 is 0 (it counts the "
              "description's NUL)",
              name);
        return SAVE_ERR_READ;
    }
    if (size < 0 || here < 0 || (long long)length + 4 > (long long)size - here) {
        OsLog("SaveMgr::Load - %s is cut short or damaged: its description length at offset 6 is %u, "
              "and the %ld bytes after the header hold no description of that length and layout word",
              name, unsigned(length), size < 0 || here < 0 ? 0L : size - here);
        return SAVE_ERR_READ;
    }
    std::vector<uint8> text(length);
    uint8 word[4];
    if (!ArchiveRead(file, text.data(), length) || !ArchiveRead(file, word, sizeof word)) {
        OsLog("SaveMgr::Load - %s could not be read", name);
        return SAVE_ERR_READ;
    }
    const uint32 layout = ByteReader(word, sizeof word).u32();
    if (layout != LayoutHash()) {
        // A description that does not end in its NUL puts the layout word
        // somewhere else: the length is at fault, not the build.
        if (text[length - 1] != 0) {
            OsLog("SaveMgr::Load - %s is damaged: its description length at offset 6 is %u, but no NUL ends "
                  "a description of that length",
                  name, unsigned(length));
            return SAVE_ERR_READ;
        }
        OsLog("SaveMgr::Load - %s was saved by a build with other saved layouts "
              "(layout %08x, this build %08x); it cannot be restored",
              name, unsigned(layout), unsigned(LayoutHash()));
        return SAVE_ERR_LAYOUT;
    }

    // The state of the other callbacks, to be put back if the restore fails.
    long offsets[SAVE_CALLBACKS_MAX] = {};
    FileCloser snap{nullptr};
    bool others = false;
    for (int i = 0; i < count_; ++i) others = others || !IsMemoryCallback(i);
    if (others) {
        snap.f = std::tmpfile();
        if (!snap.f || !TakeSnapshot(snap.f, offsets)) {
            OsLog("SaveMgr::Load - the running game could not be set aside; %s was not restored", name);
            return SAVE_ERR_READ;
        }
    }

    int begun = 0, ended = 0;
    auto fail = [&](int code) {
        Rollback(snap.f, offsets, begun, ended);
        OsLog("SaveMgr::Load - restoring %s failed (error %d); the game goes on unchanged", name, code);
        return code;
    };
    for (int i = count_ - 1; i >= 0; --i) {
        if (Failed(callbacks_[i](RESTORE_BEGIN, file))) return fail(SAVE_ERR_READ);
        ++begun;
    }
    for (int i = count_ - 1; i >= 0; --i)
        if (Failed(callbacks_[i](RESTORE_READ, file))) return fail(SAVE_ERR_READ);
    if (gMemMgr && gMemMgr->RebuildHash()) return fail(SAVE_ERR_GRIPS);
    for (int i = count_ - 1; i >= 0; --i) {
        if (Failed(callbacks_[i](RESTORE_END, file))) return fail(SAVE_ERR_READ);
        ++ended;
    }

    uint8 extra;
    if (std::fread(&extra, 1, 1, file) == 1) {
        OsLog("SaveMgr::Load - %s holds data after its last record", name);
        return SAVE_ERR_LEFTOVER;
    }
    return SAVE_OK;
}

int SaveMgr::Load(int slot, uint16 /*value1*/, uint16 /*value2*/, uint16 /*value3*/) {
    char name[SAVE_NAME_MAX];
    FileCloser file{nullptr};
    for (int i = 0; i < kMaxSaveDirs && !file.f; ++i) {
        if (!SlotName(name, sizeof name, slot, i)) break;
        file.f = OsFileOpen(name, "rb");
    }
    if (!file.f) return SAVE_ERR_OPEN;
    return Restore(file.f, name);
}

// ---------------------------------------------------------------------------
// Listing

int SaveMgr::FindFirst(char* name, size_t size) {
    char dirs[SAVE_NAME_MAX] = "";
    char ext[16] = "sav";
    if (naming_.listing) {
        ext[0] = '\0';
        naming_.listing(dirs, sizeof dirs, ext, sizeof ext);
        dirs[sizeof dirs - 1] = '\0';
        ext[sizeof ext - 1] = '\0';
    }
    // The first directory of the list, without a drive.
    if (char* semi = std::strchr(dirs, ';')) *semi = '\0';
    const char* dir = dirs;
    if (dir[0] && dir[1] == ':') dir += 2;
    if (!dir[0]) dir = ".";

    OsFindFirst(dir, ext);
    listing_ = true;
    return FindNext(name, size);
}

int SaveMgr::FindNext(char* name, size_t size) {
    if (name && size) name[0] = '\0';
    char found[257];
    if (!listing_ || !OsFindNext(found, int(sizeof found))) return SAVE_ERR_NO_FILE;
    std::snprintf(lastName_, sizeof lastName_, "%s", found);
    if (name && size) std::snprintf(name, size, "%s", found);
    return SAVE_OK;
}

// ---------------------------------------------------------------------------
// The header for the save menu

int GetSaveInfo(const char* path, char* buffer, uint16 size, uint16* value1, uint16* value2) {
    if (buffer && size) buffer[0] = '\0';
    if (value1) *value1 = 0;
    if (value2) *value2 = 0;
    if (!path) return SAVE_ERR_OPEN;
    FileCloser file{OsFileOpen(path, "rb")};
    if (!file.f) return SAVE_ERR_OPEN;

    uint8 fixed[kHeaderFixed];
    size_t got = std::fread(fixed, 1, sizeof fixed, file.f);
    ByteReader r(fixed, got);
    uint16 v1 = r.u16(), v2 = r.u16();
    if (value1 && r.ok()) *value1 = v1;
    if (value2 && r.ok()) *value2 = v2;
    r.skip(2);
    const uint32 length = r.u32();
    if (!r.ok()) return SAVE_ERR_READ;
    if (!buffer || size == 0) return length ? SAVE_ERR_CUT : SAVE_ERR_READ;

    if (size >= length) {
        // A description of L bytes ends in its NUL; one that does not (or
        // L = 0) is damaged, and the text handed back is ended here anyway.
        if (length == 0) return SAVE_ERR_READ;
        bool all = ArchiveRead(file.f, buffer, length);
        bool terminated = buffer[length - 1] == '\0';
        buffer[length - 1] = '\0';
        if (!all) {
            buffer[0] = '\0';
            return SAVE_ERR_READ;
        }
        return terminated ? SAVE_OK : SAVE_ERR_READ;
    }
    bool all = ArchiveRead(file.f, buffer, size);
    buffer[size - 1] = '\0';
    if (!all) {
        buffer[0] = '\0';
        return SAVE_ERR_READ;
    }
    return SAVE_ERR_CUT;
}
