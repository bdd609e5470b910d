// Text tables and squibs; see TEXT.HPP.
#include "TEXT.HPP"

#include <cstdio>
#include <cstring>

#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "RESMGR.HPP"

namespace {
int32 gLanguageBase = 0;
}

void SquibRes::SetBase(int32 language) { gLanguageBase = language; }
int32 SquibRes::Base() { return gLanguageBase; }

SquibRes::SquibRes() : unused_(0) {
    CID_ = SQUIB_RES_CID;
    SetName("SquibRes");
}

SquibRes::~SquibRes() = default;

int SquibRes::Archive(uint16 mode, FILE* file) {
    if (!file) return 0;
    if (mode == SAVE_WRITE) return std::fwrite(&unused_, 1, 1, file) == 1 ? 1 : 0;
    if (mode == RESTORE_READ) return std::fread(&unused_, 1, 1, file) == 1 ? 1 : 0;
    return 0;
}

VRH_SAVABLE_CLASS(SquibRes);

const char* SquibRes::GetSquib(int32 group, uint32 id, bool quiet) {
    const int32 table = group + gLanguageBase;
    const uint8* data = SetAndLock(RES_TEXT, table);
    const uint32 size = HeldResource()->Size();
    ByteReader in(data, size);
    const uint32 n = in.u32();
    // The entries must lie inside the table.
    const bool entriesFit = in.ok() && uint64_t(n) * 8 <= size - 4;
    const uint64_t textArea = 4 + uint64_t(n) * 8;
    if (entriesFit && n > 0) {
        int64_t low = 0, high = int64_t(n) - 1;
        while (low <= high) {
            const int64_t mid = (low + high) / 2;
            ByteReader e(data + 4 + 8 * size_t(mid), 8);
            const uint32 offset = e.u32();
            const uint32 entryId = e.u32();
            if (id < entryId) {
                high = mid - 1;
            } else {
                low = mid + 1;
                if (id == entryId) {
                    const uint64_t at = textArea + offset;
                    if (at < size && std::memchr(data + at, 0, size - size_t(at)))
                        return reinterpret_cast<const char*>(data + at);
                    break;  // damaged: the text is not inside the table
                }
            }
        }
    }
    if (!quiet) APanicF("Can't find squib %d - %d", int(table), int(id));
    return nullptr;
}

void SquibRes::UnlockIfValid() {
    if (Held() && gMemMgr && gMemMgr->GripState(Held()) == 3) Unlock();
}
