// Feeds arbitrary bytes to the save-file restore and to the header reader of
// the save menu. A restore that fails must leave the running game exactly as
// it was; one that succeeds must leave a consistent grip table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "SAVEMGR.HPP"
#include "file_linux.hpp"

namespace fs = std::filesystem;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// A subsystem with state outside grips: a value and a bounded queue.
uint32 gValue = 7;
std::vector<uint8> gQueue = {1, 2, 3};

int StateCallback(uint16 mode, FILE* f) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u32(gValue);
        w.u8(uint8(gQueue.size()));
        w.bytes(gQueue.data(), gQueue.size());
        return std::fwrite(w.data().data(), 1, w.size(), f) == w.size() ? 0 : 1;
    }
    if (mode == RESTORE_READ) {
        uint8 head[5];
        if (std::fread(head, 1, 5, f) != 5) return 1;
        ByteReader r(head, 5);
        uint32 value = r.u32();
        uint8 n = r.u8();
        if (n > 16) return 1;
        uint8 bytes[16];
        if (std::fread(bytes, 1, n, f) != n) return 1;
        gValue = value;
        gQueue.assign(bytes, bytes + n);
    }
    return 0;
}

struct Image {
    std::vector<uint8> bytes;
    bool operator==(const Image&) const = default;
};

// Every entry in use with its address, flags, size, owner and data.
Image Take() {
    ByteWriter w;
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        const GripEntry* e = gMemMgr->Entry(g);
        if (!e || !e->address) continue;
        w.u32(uint32(g));
        uintptr_t a = reinterpret_cast<uintptr_t>(e->address);
        w.bytes(&a, sizeof a);
        w.u16(e->flags);
        w.u32(e->size);
        w.u32(e->owner);
        if (e->flags & GRIP_DATA) w.bytes(e->address, e->size);
    }
    w.u32(gValue);
    w.bytes(gQueue.data(), gQueue.size());
    return {w.data()};
}

void CheckTable() {
    for (grip g = 1; g < GRIPS_MAX; ++g) {
        if (gMemMgr->GripState(g) != 3) continue;
        const GripEntry* e = gMemMgr->Entry(g);
        if (e->flags & GRIP_DATA) {
            Check(gMemMgr->GetGrip(e->address) == g);
        } else if (e->owner) {
            Check(gMemMgr->GripState(grip(e->owner)) == 3);
            Check(e->size >= 1 && e->size < gMemMgr->GetSize(grip(e->owner)));
            Check(e->address == static_cast<uint8*>(gMemMgr->Deref(grip(e->owner))) + e->size);
        }
    }
    Check(DbgCheckAll() == 0);
    Check(!gMemMgr->RestorePending());
}

// The running game every input starts from.
void MakeWorld() {
    gMemMgr->FreeAll();
    for (int i = 0; i < 4; ++i) std::memset(ADeref(AAlloc(24 + i)), i, 24 + i);
    grip block = AAlloc(64);
    ARegisterPointer(static_cast<uint8*>(ADeref(block)) + 8, false, 0);
    gValue = 7;
    gQueue = {1, 2, 3};
}

struct Setup {
    fs::path root;
    SaveMgr mgr = gSaveMgr;
    std::vector<uint8> valid;  // a real save of the running game
    Setup() {
        std::string templ = (fs::temp_directory_path() / "vrh-fuzz-save-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        root = templ;
        setenv("APPDATA", root.c_str(), 1);
        unsetenv("LOCALAPPDATA");
        fs::current_path(root);
        mgr.Register(&StateCallback, "fuzz state u32, u8 n, n bytes");
        MakeWorld();
        if (mgr.Save(1, 1, 2, 3, "seed") != SAVE_OK) std::abort();
        FILE* f = OsFileOpen("1.sav", "rb");
        int c;
        while ((c = std::fgetc(f)) != EOF) valid.push_back(uint8(c));
        std::fclose(f);
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0 || size > (1u << 20)) return 0;

    // Odd first byte: the bytes follow a valid header of this build, so they
    // reach the callbacks; even: the whole file is the input. 0x02: the input
    // changes bytes of a valid save of this build.
    std::vector<uint8> file;
    const uint8 mode = data[0];
    if (mode & 1) {
        ByteWriter w;
        w.u16(1);
        w.u16(2);
        w.u16(3);
        w.u32(5);
        w.bytes("fuzz", 5);
        w.u32(setup.mgr.LayoutHash());
        w.bytes(data + 1, size - 1);
        file = w.data();
    } else if (mode == 2) {
        // Pairs of (position, byte) written into a valid save.
        file = setup.valid;
        for (size_t i = 1; i + 1 < size; i += 2) file[data[i] * 7 % file.size()] = data[i + 1];
    } else {
        file.assign(data + 1, data + size);
    }

    const Image before = Take();
    FILE* f = fmemopen(file.empty() ? nullptr : file.data(), file.size(), "rb");
    if (!f) f = std::tmpfile();
    int r = setup.mgr.Restore(f, "fuzz");
    std::fclose(f);
    Check(r >= SAVE_OK && r <= SAVE_ERR_LAYOUT && r != SAVE_ERR_WRITE && r != SAVE_ERR_CUT &&
          r != SAVE_ERR_NO_FILE);
    if (r == SAVE_OK || r == SAVE_ERR_LEFTOVER) {
        CheckTable();
        Check(gQueue.size() <= 16);
        MakeWorld();
    } else {
        Check(Take() == before);
        CheckTable();
    }

    // The save menu's header reader on the same bytes.
    FILE* out = OsFileOpen("9.sav", "wb");
    if (!out) std::abort();
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    char desc[33];
    std::memset(desc, 'x', sizeof desc);
    uint16 v1, v2;
    int info = GetSaveInfo("9.sav", desc, uint16(mode % 34), &v1, &v2);
    Check(info == SAVE_OK || info == SAVE_ERR_READ || info == SAVE_ERR_CUT);
    if (mode % 34) Check(std::memchr(desc, 0, mode % 34) != nullptr);
    return 0;
}
