// The game's interface to the resource manager; see APIRES.HPP.
#include "APIRES.HPP"

#include <cstring>
#include <vector>

bool AResMgrReady() { return gResMgr != nullptr; }

bool APurge(uint32 kb) {
    if (!gResMgr) return false;
    const uint16 before = gResMgr->LoadedCount();
    gResMgr->Purge(kb);
    return gResMgr->LoadedCount() < before;
}

void AReleaseRes(grip g, bool destroy) { gResMgr->Release(g, destroy); }

grip ACreateCel(int32* numberOut, int32 x, int32 y, uint16 width, uint16 height, uint8 fill,
                uint16 lastWord) {
    const size_t n = size_t(width) * height;
    grip block = AAlloc(n ? n : 1);
    std::memset(ADeref(block), fill, n);
    CelDesc d;
    d.header = CelHeader{x, y, width, height, lastWord, 0};
    d.pixels = static_cast<const uint8*>(ADeref(block));
    grip g = gResMgr->MakeCel(d, numberOut);
    AFree(block);
    return g;
}

grip AMakeCel(CelDesc& desc, int32* numberOut) { return gResMgr->MakeCel(desc, numberOut); }

grip AMakeAnim(int count, CelDesc* descs, int32* numberOut) {
    return gResMgr->MakeAnim(count, descs, numberOut);
}

grip ACloneRes(uint8 srcType, int32 srcNumber, int32* numberOut, uint8 newType, int celIndex) {
    return gResMgr->Clone(srcType, srcNumber, numberOut, newType, celIndex);
}

grip ALoadDebug(const char*, int, uint8 type, int32 number, bool quiet) {
    return gResMgr->Load(type, number, nullptr, quiet);
}

grip ALoad(uint8 type, int32 number, bool quiet) {
    return gResMgr->Load(type, number, nullptr, quiet);
}

grip AFindRes(uint8 type, int32 number, bool load) { return gResMgr->Find(type, number, load); }

uint8* AGetResData(grip g) { return gResMgr->GetData(g); }

bool AResExists(uint8 type, int32 number) { return gResMgr->Exists(type, number); }

bool AResUsable(uint8 type, int32 number) { return gResMgr && gResMgr->Holds(type, number); }

bool AResStoredCels(uint8 type, int32 number, uint32* cels) {
    return gResMgr && gResMgr->StoredCels(type, number, cels);
}
