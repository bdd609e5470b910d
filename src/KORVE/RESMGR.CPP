// The resource manager; see RESMGR.HPP.
#include "RESMGR.HPP"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "BYTES.HPP"
#include "MEMMGR.HPP"
#include "SAVEMGR.HPP"
#include "T12.HPP"
#include "file_linux.hpp"
#include "os_linux.hpp"

ResourceMgr* gResMgr = nullptr;

namespace {

ResourceMgr::LoadHook gLoadHook = nullptr;

uint32 gRetryDelay = 1000;
constexpr int kStuffOpenAttempts = 4;

uint32 MapKey(uint8 type, uint32 number) { return (uint32(type) << 16) | number; }

MapRecord RecordAt(const uint8* table, size_t recordSize, size_t index) {
    const uint8* p = table + index * recordSize;
    ByteReader r(p, MAP_RECORD_MIN);
    MapRecord m;
    m.type = r.u8();
    m.number = r.u32();
    r.skip(2);
    m.offset = r.u32();
    return m;
}

bool PurgeHook(uint32 kb) { return APurge(kb); }

// Object::ChangeResUse's use counts: one lock more or less on the loaded
// resource, which is not loaded for it.
void ResUseHook(uint8 type, uint32 number, int delta) {
    if (!gResMgr) return;
    grip g = gResMgr->Find(type, int32(number), false);
    if (!g) return;
    if (delta > 0)
        gResMgr->Lock(g);
    else if (delta < 0)
        gResMgr->Unlock(g, false);
}

// Save slots are named by the save-directory type.
bool SlotName(char* out, size_t size, int slot, int index) {
    char name[RES_PATH_MAX];
    if (!gResMgr || !gResMgr->LooseFileName(name, RES_SAVE, slot, index)) return false;
    std::snprintf(out, size, "%s", name);
    return true;
}

void SaveListing(char* dirs, size_t dirsSize, char* ext, size_t extSize) {
    char cell[CONFIG_CELL] = "";
    gResMgr->TypeCell(cell, RES_SAVE, 3);
    std::snprintf(dirs, dirsSize, "%s", cell);
    cell[0] = '\0';
    gResMgr->TypeCell(cell, RES_SAVE, 2);
    std::snprintf(ext, extSize, "%s", cell);
}

const SaveNaming kSaveNaming = {&SlotName, &SaveListing};

// A file's remaining bytes from its current position.
long Remaining(TFile& f) {
    long pos = std::ftell(f.Stream());
    long len = f.Length();
    return pos < 0 || len < pos ? 0 : len - pos;
}

// T12 input from an open file, one byte at a time.
class FileBytes : public T12ByteSource {
public:
    explicit FileBytes(FILE* f) : f_(f) {}
    bool Next(uint8& b) override {
        int c = getc(f_);
        if (c == EOF) return false;
        b = uint8(c);
        return true;
    }

private:
    FILE* f_;
};

}  // namespace

std::string ResMapFault(const StuffFileEntry& e, const uint8* records, size_t bytes,
                        uint64_t stuffLength, const char* stuffPath, int* line) {
    int at = 0;
    if (!line) line = &at;
    char map[16];
    std::snprintf(map, sizeof map, "%.8s.map", e.name);
    if (!stuffPath || !stuffPath[0]) stuffPath = "its stuff file";
    char msg[400];
    if (e.recordSize < MAP_RECORD_MIN) {
        *line = __LINE__ + 1;
        std::snprintf(msg, sizeof msg, "Bad map file: %s: map.idx gives it records of %u bytes, fewer than %u",
                      map, unsigned(e.recordSize), unsigned(MAP_RECORD_MIN));
        return msg;
    }
    if (bytes < size_t(e.recordSize) * e.recordCount) {
        *line = __LINE__ + 1;
        std::snprintf(msg, sizeof msg,
                      "Bad map file: %s is cut short: %zu bytes of records, map.idx gives it %u of %u bytes",
                      map, bytes, unsigned(e.recordCount), unsigned(e.recordSize));
        return msg;
    }
    uint32 prevKey = 0;
    for (size_t k = 0; k < e.recordCount; ++k) {
        const MapRecord m = RecordAt(records, e.recordSize, k);
        // Stuff entries and keys hold 16 bits of the number; the lookup is a
        // binary search, so the keys must rise.
        if (m.number > 0xFFFF) {
            *line = __LINE__ + 1;
            std::snprintf(msg, sizeof msg, "Bad map file: %s, record %zu: number %u does not fit in 16 bits",
                          map, k, unsigned(m.number));
            return msg;
        }
        const uint32 key = MapKey(m.type, m.number);
        if (k > 0 && key <= prevKey) {
            *line = __LINE__ + 1;
            std::snprintf(msg, sizeof msg,
                          "Bad map file: %s, record %zu: type %u number %u does not come after type %u number %u "
                          "(the records must rise)",
                          map, k, unsigned(m.type), unsigned(m.number), unsigned(prevKey >> 16),
                          unsigned(prevKey & 0xFFFF));
            return msg;
        }
        prevKey = key;
        if (!e.patch && uint64_t(m.offset) + 2 + RES_FILE_HEADER_BYTES > stuffLength) {
            *line = __LINE__ + 1;
            std::snprintf(msg, sizeof msg,
                          "Stuff file is cut short: %s holds %llu bytes, but %s, record %zu, puts the entry of "
                          "type %u number %u at offset %u",
                          stuffPath, static_cast<unsigned long long>(stuffLength), map, k, unsigned(m.type),
                          unsigned(m.number), unsigned(m.offset));
            return msg;
        }
    }
    return std::string();
}

bool ResMapIsSound(const StuffFileEntry& e, const uint8* records, size_t bytes, uint64_t stuffLength) {
    return ResMapFault(e, records, bytes, stuffLength, nullptr, nullptr).empty();
}

ResHeader ReadResHeader(const uint8* p) {
    ByteReader r(p, RES_FILE_HEADER_BYTES);
    ResHeader h;
    h.flags = r.u16();
    h.unused = r.u16();
    h.dataSize = r.u32();
    h.storedSize = r.u32();
    h.type = r.u16();
    h.cels = r.u16();
    h.fluff = r.u16();
    for (uint16& u : h.user) u = r.u16();
    h.mark = r.u16();
    return h;
}

void WriteResHeader(uint8* p, const ResHeader& h) {
    ByteWriter w;
    w.u16(h.flags);
    w.u16(h.unused);
    w.u32(h.dataSize);
    w.u32(h.storedSize);
    w.u16(h.type);
    w.u16(h.cels);
    w.u16(h.fluff);
    for (uint16 u : h.user) w.u16(u);
    w.u16(h.mark);
    std::memcpy(p, w.data().data(), RES_FILE_HEADER_BYTES);
}

void ResourceMgr::SetRetryDelayForTest(uint32 ms) { gRetryDelay = ms; }

// ---------------------------------------------------------------------------
// Start-up and shut-down

ResourceMgr::ResourceMgr() : loaded_(100, true) {
    SetName("ResourceMgr");
    loaded_.SetDuplicates(false);
    std::memset(entries_, 0, sizeof entries_);
    std::memset(paths_, 0, sizeof paths_);
    std::memset(maps_, 0, sizeof maps_);
    std::memset(labels_, 0, sizeof labels_);
    // The template is part of the manager: never saved, never freed by a
    // restore.
    ASetNoSave(template_.OwnGrip(), false);
    ASetKeep(template_.OwnGrip(), false);
    if (!gResMgr) {
        gResMgr = this;
        gSaveMgr.Register(&ResourceMgr::SaveCallback, "ResourceMgr 84-byte image v1");
        ASetPurgeHook(&PurgeHook);
        ASetResUseHook(&ResUseHook);
    }
    if (!types_.OpenFile("res_cfg.hpp", 2, 26, 10)) APanic("Can't find res_cfg.");
    if (gResMgr == this) gSaveMgr.SetNaming(&kSaveNaming);
    ReadStuffFiles(nullptr);
}

bool ResourceMgr::Refuse(std::string* fault, int line, const char* format, ...) {
    char msg[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    if (!fault) ReportFatalError(msg, __FILE__, line);
    *fault = msg;
    return false;
}

bool ResourceMgr::CheckStuffFiles(std::string* fault) {
    std::string none;
    return ReadStuffFiles(fault ? fault : &none);
}

bool ResourceMgr::ReadStuffFiles(std::string* fault) {
    // Without a fault to report into, the stuff files are kept and a fault is
    // fatal; with one, nothing is kept.
    const bool keep = fault == nullptr;
    struct Closer {
        FILE* f;
        ~Closer() {
            if (f) std::fclose(f);
        }
    } idx{OsFileOpen("map.idx", "rb")};
    if (!idx.f) return true;
    uint16 count = keep ? numStuff_ : 0;
    uint8 rec[STUFF_ENTRY_BYTES];
    while (std::fread(rec, 1, sizeof rec, idx.f) == sizeof rec) {
        ByteReader r(rec, sizeof rec);
        StuffFileEntry e;
        r.bytes(e.name, 9);
        e.name[8] = '\0';
        e.recordSize = r.u16();
        e.recordCount = r.u16();
        e.labelCount = r.u16();
        e.skipLabels = r.u8();
        e.compact = r.u8();
        e.patch = r.u8();

        // Find the stuff file in the directories of its type.
        char path[RES_STUFF_PATH];
        bool found = false;
        long stuffLength = 0;
        for (int dir = 0; StuffFileName(path, RES_STUFF, e.name, dir); ++dir) {
            TFile f;
            if (f.Open(path, "rb", false)) {
                stuffLength = f.Length();
                found = true;
                break;
            }
        }
        if (!found) continue;
        // A compact map cannot be searched (see the header).
        if (e.compact) continue;
        if (count == RES_MAX_STUFF) return Refuse(fault, __LINE__, "Too many stuff files");

        char mapName[32];
        std::snprintf(mapName, sizeof mapName, "%s.map", e.name);
        TFile map;
        if (!map.Open(mapName, "rb", false)) return Refuse(fault, __LINE__, "Can't open map file: %s", mapName);
        const bool readLabels = e.skipLabels == 0 && e.labelCount != 0;
        const uint64_t labelBytes = readLabels ? uint64_t(9) * e.labelCount : 0;
        const uint64_t recordBytes = uint64_t(e.recordSize) * e.recordCount;
        if (e.recordSize < MAP_RECORD_MIN)
            return Refuse(fault, __LINE__, "Bad map file: %s: map.idx gives it records of %u bytes, fewer than %u",
                          mapName, unsigned(e.recordSize), unsigned(MAP_RECORD_MIN));
        if (recordBytes > MAX_GRIP_ALLOC)
            return Refuse(fault, __LINE__, "Bad map file: %s: map.idx gives it %u records of %u bytes, more than a grip holds",
                          mapName, unsigned(e.recordCount), unsigned(e.recordSize));
        const long mapLength = map.Length();
        if (uint64_t(mapLength) < labelBytes + recordBytes)
            return Refuse(fault, __LINE__,
                          "Bad map file: %s is cut short: it holds %ld bytes, map.idx gives it %u labels of 9 bytes "
                          "and %u records of %u bytes (%llu bytes)",
                          mapName, mapLength, unsigned(readLabels ? e.labelCount : 0), unsigned(e.recordCount),
                          unsigned(e.recordSize), static_cast<unsigned long long>(labelBytes + recordBytes));

        std::vector<uint8> labels(size_t(9) * e.labelCount);
        std::vector<uint8> records(static_cast<size_t>(recordBytes));
        if (readLabels) map.Read(labels.data(), 9, e.labelCount);
        if (recordBytes) map.Read(records.data(), 1, records.size());
        map.Close();
        int line = 0;
        const std::string why = ResMapFault(e, records.data(), records.size(), uint64_t(stuffLength), path, &line);
        if (!why.empty()) return Refuse(fault, line, "%s", why.c_str());

        if (keep) {
            grip table = AAlloc(records.empty() ? 1 : records.size());
            ASetNoSave(table, false);
            ASetKeep(table, false);
            if (!records.empty()) std::memcpy(ADeref(table), records.data(), records.size());
            grip labelTable = 0;
            if (e.labelCount) {
                labelTable = AAlloc(labels.size());
                ASetNoSave(labelTable, false);
                ASetKeep(labelTable, false);
                std::memcpy(ADeref(labelTable), labels.data(), labels.size());
            }
            entries_[count] = e;
            std::snprintf(paths_[count], RES_STUFF_PATH, "%s", path);
            maps_[count] = table;
            labels_[count] = labelTable;
            numStuff_ = uint16(count + 1);
        }
        ++count;
    }
    return true;
}

ResourceMgr::~ResourceMgr() {
    while (loaded_.Count()) {
        grip g = grip(loaded_.GetValue(1));
        delete Listed(g);  // its destructor takes it off the list
        if (IsLoaded(g)) ListRemove(g);
    }
    for (int i = 0; i < RES_MAX_STUFF; ++i) {
        if (maps_[i]) AFree(maps_[i]);
        if (labels_[i]) AFree(labels_[i]);
    }
    if (gResMgr == this) {
        gResMgr = nullptr;
        ASetPurgeHook(nullptr);
        ASetResUseHook(nullptr);
        gSaveMgr.SetNaming(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Names

bool ResourceMgr::TypeHasFlag(uint8 type, const char* letter) const {
    return type < RES_TYPES && types_.HasValue(type, letter);
}

bool ResourceMgr::TypeCell(char* out, uint8 type, int n) const {
    return type < RES_TYPES && types_.GetCell(out, type, n) != nullptr;
}

namespace {

// Directory number index of a ";"-separated list, "/"-terminated when not
// empty; false when the list has no such entry or the entry begins with "$"
// (which ends the list for every search that goes through it in order).
bool DirectoryEntry(const char* list, int index, std::string& out) {
    const char* p = list;
    for (int i = 0; i < index; ++i) {
        p = std::strchr(p, ';');
        if (!p) return false;
        ++p;
    }
    const char* end = std::strchr(p, ';');
    out.assign(p, end ? size_t(end - p) : std::strlen(p));
    if (!out.empty() && out[0] == '$') return false;
    if (!out.empty() && out.back() != '/') out += '/';
    return true;
}

}  // namespace

bool ResourceMgr::LooseFileName(char* buf, uint8 type, int32 number, int dirIndex) {
    char ext[CONFIG_CELL], dirs[CONFIG_CELL];
    if (type >= RES_TYPES || !types_.GetCell(ext, type, 2) || !types_.GetCell(dirs, type, 3))
        return false;
    std::string dir;
    if (!DirectoryEntry(dirs, dirIndex, dir)) return false;
    char name[RES_STUFF_PATH];
    int n = std::snprintf(name, sizeof name, "%s%u.%s", dir.c_str(), uint32(number), ext);
    if (n < 0 || size_t(n) >= RES_PATH_MAX) APanic("Res Path is too long");
    std::memcpy(buf, name, size_t(n) + 1);
    return true;
}

bool ResourceMgr::StuffFileName(char* buf, uint8 type, const char* base, int dirIndex) {
    char ext[CONFIG_CELL], dirs[CONFIG_CELL];
    if (type >= RES_TYPES || !types_.GetCell(ext, type, 2) || !types_.GetCell(dirs, type, 3))
        return false;
    std::string dir;
    if (!DirectoryEntry(dirs, dirIndex, dir)) return false;
    // Stuff paths go into a locator of 80 characters.
    int n = std::snprintf(buf, RES_PATH_MAX, "%s%s.%s", dir.c_str(), base, ext);
    if (n < 0 || size_t(n) >= RES_PATH_MAX) APanic("Res Path is too long");
    return true;
}

// ---------------------------------------------------------------------------
// Finding

bool ResourceMgr::MapLookup(uint16 stuff, uint8 type, int32 number, MapRecord* out) {
    if (stuff >= numStuff_) return false;
    const StuffFileEntry& e = entries_[stuff];
    if (e.recordCount == 0) return false;
    const uint8* table = static_cast<const uint8*>(ADeref(maps_[stuff]));
    const uint32 key = MapKey(type, uint32(number));
    int32 low = 0, high = int32(e.recordCount) - 1, prev = -1;
    for (;;) {
        int32 mid = low + (high - low) / 2;
        if (mid == prev) {
            if (mid != high - 1) return false;
            mid = low = high;
        }
        MapRecord m = RecordAt(table, e.recordSize, size_t(mid));
        const uint32 k = MapKey(m.type, m.number);
        if (k == key) {
            curStuff_ = stuff;
            lastRecord_ = uint16(mid);
            if (out) *out = m;
            return true;
        }
        if (key > k)
            low = mid;
        else
            high = mid;
        prev = mid;
    }
}

bool ResourceMgr::ReadMapRecord(uint16 stuff, uint16 record, MapRecord* out) {
    if (stuff >= numStuff_ || record >= entries_[stuff].recordCount) return false;
    const uint8* table = static_cast<const uint8*>(ADeref(maps_[stuff]));
    if (out) *out = RecordAt(table, entries_[stuff].recordSize, record);
    return true;
}

grip ResourceMgr::NewLocator(uint8 type, int32 number) {
    grip g = AAlloc(sizeof(ResLocator));
    ResLocator* l = static_cast<ResLocator*>(ADeref(g));
    std::memset(l, 0, sizeof *l);
    l->type = type;
    l->number = number;
    return g;
}

// Builds the resource object at the start of grip g from a resource header:
// its packing, size, user words, cel count, stamp and name.
Resource* ResourceMgr::InstantiateFromHeader(grip g, const ResHeader& h, uint8 type, int32 number) {
    Resource* r = template_.Instantiate(g, type, number);
    if (h.flags & (RES_PACK_TRLE | RES_PACK_SRLE)) {
        r->Info().packing = uint16(h.flags & (RES_PACK_TRLE | RES_PACK_SRLE));
        r->SetFlag(RF_PACKED, true);
    }
    r->Info().size = uint32(h.fluff) + h.dataSize;
    r->Info().stamp = NextStamp();
    for (int i = 0; i < 3; ++i) r->Info().user[i] = h.user[i];
    r->Info().cels = h.cels;
    char objName[32];
    std::snprintf(objName, sizeof objName, "Res: %d.%d", int(number), int(type));
    r->SetName(objName);
    return r;
}

ResLocator* ResourceMgr::Locate(uint8 type, int32 number, grip* locatorOut) {
    if (locatorOut) *locatorOut = 0;
    if (numStuff_ == 0) return nullptr;
    grip g = NewLocator(type, number);
    auto fill = [&](const MapRecord& m, int stuff) {
        ResLocator* l = static_cast<ResLocator*>(ADeref(g));
        if (!LooseFileName(l->loose, type, number, 0)) l->loose[0] = '\0';
        if (stuff < 0) {
            l->stuff[0] = '\0';
            l->offset = 0;
        } else {
            std::snprintf(l->stuff, RES_PATH_MAX, "%.*s", int(RES_PATH_MAX - 1), paths_[stuff]);
            l->offset = int32(m.offset);
        }
    };
    MapRecord m;
    bool found = false;
    for (uint16 i = 0; i < numStuff_ && !found; ++i) {
        if (entries_[i].patch && MapLookup(i, type, number, &m)) {
            fill(m, -1);
            found = true;
        }
    }
    if (!found) {
        const uint16 cur = curStuff_;
        if (cur < numStuff_ && !entries_[cur].patch && MapLookup(cur, type, number, &m)) {
            fill(m, cur);
            found = true;
        }
        for (uint16 i = 0; i < numStuff_ && !found; ++i) {
            if (i == cur || entries_[i].patch) continue;
            if (MapLookup(i, type, number, &m)) {
                fill(m, i);
                found = true;
            }
        }
    }
    if (!found) {
        AFree(g);
        return nullptr;
    }
    if (locatorOut) *locatorOut = g;
    return static_cast<ResLocator*>(ADeref(g));
}

bool ResourceMgr::OpenLooseFile(grip locator, TFile& file, uint8 type, int32 number) {
    char name[RES_PATH_MAX];
    for (int dir = 0; LooseFileName(name, type, number, dir); ++dir) {
        ResLocator* l = static_cast<ResLocator*>(ADeref(locator));
        std::memcpy(l->loose, name, sizeof name);
        if (file.Open(name, "rb", false)) return true;
    }
    return false;
}

bool ResourceMgr::OpenStuff(TFile& file, const char* path) {
    for (int attempt = 0; attempt < kStuffOpenAttempts; ++attempt) {
        if (attempt) OsDelay(gRetryDelay);
        if (file.Open(path, "rb", false)) return true;
    }
    return false;
}

bool ResourceMgr::Exists(uint8 type, int32 number) {
    grip g = 0;
    if (Locate(type, number, &g)) {
        AFree(g);
        return true;
    }
    char name[RES_PATH_MAX];
    for (int dir = 0; LooseFileName(name, type, number, dir); ++dir) {
        TFile f;
        if (f.Open(name, "rb", false)) return true;
    }
    return false;
}

bool ResourceMgr::Holds(uint8 type, int32 number) {
    if (type >= RES_TYPES) return false;
    if (Find(type, number, false)) return true;
    if (number < 0) return false;
    MapRecord m;
    for (uint16 i = 0; i < numStuff_; ++i)
        if (MapLookup(i, type, number, &m)) return true;
    char name[RES_PATH_MAX];
    for (int dir = 0; LooseFileName(name, type, number, dir); ++dir) {
        TFile f;
        if (f.Open(name, "rb", false)) return true;
    }
    return false;
}

bool ResourceMgr::StoredCels(uint8 type, int32 number, uint32* cels) {
    // The restore checks ask while the saved game's objects stand under the
    // grips this table names: only the resource itself is asked for its cels.
    if (grip g = Find(type, number, false)) {
        if (const Resource* r = AFindObject<Resource>(g); r && r->Type() == type && r->Number() == number) {
            *cels = r->CelCount();
            return true;
        }
    }
    if (number < 0 || type >= RES_TYPES) return false;
    auto header = [&](TFile& f) {
        if (Remaining(f) < long(RES_FILE_HEADER_BYTES)) return false;
        uint8 raw[RES_FILE_HEADER_BYTES];
        f.Read(raw, 1, sizeof raw);
        *cels = ReadResHeader(raw).cels;
        return true;
    };
    auto loose = [&](bool* found) {
        char name[RES_PATH_MAX];
        for (int dir = 0; LooseFileName(name, type, number, dir); ++dir) {
            TFile f;
            if (!f.Open(name, "rb", false)) continue;
            *found = true;
            return !TypeHasFlag(type, "H") && header(f);
        }
        return false;
    };
    bool found = false;
    MapRecord m;
    for (uint16 i = 0; i < numStuff_; ++i)
        if (entries_[i].patch && MapLookup(i, type, number, &m)) return loose(&found);
    if (!stuffFirst_) {
        const bool ok = loose(&found);
        if (found) return ok;
    }
    for (uint16 i = 0; i < numStuff_; ++i) {
        if (entries_[i].patch || !MapLookup(i, type, number, &m)) continue;
        TFile f;
        if (!f.Open(paths_[i], "rb", false) || m.offset > uint32(f.Length()) ||
            Remaining(f) < long(m.offset) + 2 + long(RES_FILE_HEADER_BYTES))
            return false;
        f.Seek(long(m.offset) + 2, SEEK_SET);
        return header(f);
    }
    return loose(&found);
}

grip ResourceMgr::Find(uint8 type, int32 number, bool load) {
    if (auto it = byKey_.find(KeyOf(type, number)); it != byKey_.end()) return it->second;
    return load ? Load(type, number, nullptr, false) : 0;
}

void ResourceMgr::ListAdd(grip g) {
    if (IsLoaded(g)) return;  // the list holds a grip once
    const Resource* r = Listed(g);
    const uint64_t key = KeyOf(r->Type(), r->Number());
    loaded_.Add(uint32(g), 0, L_END);
    keys_[size_t(g)] = key;
    if (!byKey_.try_emplace(key, g).second) ++sharedKeys_;
}

void ResourceMgr::ListRemove(grip g) {
    if (!IsLoaded(g)) return;
    loaded_.Remove(uint32(g));
    const uint64_t key = keys_[size_t(g)];
    keys_[size_t(g)] = kNotListed;
    auto it = byKey_.find(key);
    if (it == byKey_.end() || it->second != g) {
        if (sharedKeys_) --sharedKeys_;  // an earlier one holds the key
        return;
    }
    byKey_.erase(it);
    if (!sharedKeys_) return;
    for (ListNode* n = FirstLoaded(); n; n = NextLoaded(n))
        if (keys_[size_t(n->value)] == key) {
            byKey_.emplace(key, grip(n->value));
            --sharedKeys_;
            return;
        }
}

void ResourceMgr::ListReplace(grip was, grip is) {
    ListNode* n = loaded_.FindNode(uint32(was));
    if (!n || IsLoaded(is)) return;
    n->value = uint32(is);
    const uint64_t key = keys_[size_t(was)];
    keys_[size_t(was)] = kNotListed;
    keys_[size_t(is)] = key;
    if (auto it = byKey_.find(key); it != byKey_.end() && it->second == was) it->second = is;
}

grip ResourceMgr::EnsureLoaded(grip g, bool reload) {
    if (IsLoaded(g)) return g;
    if (!reload || !gMemMgr || gMemMgr->GripState(g) != 3) return 0;
    Resource* r = AFindObject<Resource>(g);
    if (!r) return 0;
    Load(r->Type(), r->Number(), nullptr, false);
    return g;
}

// ---------------------------------------------------------------------------
// Loading

namespace {
char gLastQuietFailure[768] = "";
}  // namespace

const char* ResourceMgr::LastQuietFailure() { return gLastQuietFailure; }

grip ResourceMgr::Fail(bool quiet, grip locator, int line, const char* format, ...) {
    char msg[sizeof gLastQuietFailure];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    if (!quiet) ReportFatalError(msg, __FILE__, line);
    std::memcpy(gLastQuietFailure, msg, sizeof msg);
    if (locator) AFree(locator);
    return 0;
}

grip ResourceMgr::Load(uint8 type, int32 number, grip* locatorOut, bool quiet) {
    if (locatorOut) *locatorOut = 0;
    if (grip found = Find(type, number, false)) {
        Listed(found)->Info().stamp = NextStamp();
        return found;
    }
    if (number < 0) {
        return Fail(quiet, 0, __LINE__, "Dynamic resource not found: %d", int(uint32(number) & 0xFFFF));
    }
    // One that no map lists and no directory holds is not looked for again
    // until the next room: a battle asks for its missing sounds at every
    // turn of events, and each search reads directories.
    if (quiet && missing_.contains(KeyOf(type, number))) return 0;
    if (gLoadHook) gLoadHook(type, number);

    // Find and open the file.
    TFile file;
    grip lg = 0;
    bool byMap = false;
    auto tryMaps = [&]() -> bool {
        ResLocator* l = Locate(type, number, &lg);
        if (!l) return false;
        byMap = true;
        return true;
    };
    auto tryLoose = [&]() -> bool {
        if (!lg) lg = NewLocator(type, number);
        return OpenLooseFile(lg, file, type, number);
    };
    // The name every message gives: the loose-file name, and for an entry of
    // a stuff file where that entry lies.
    char name[RES_PATH_MAX * 2 + 40];
    auto setName = [&]() {
        const ResLocator& l = *static_cast<ResLocator*>(ADeref(lg));
        if (l.stuff[0])
            std::snprintf(name, sizeof name, "%.79s, in %.79s at offset %d", l.loose, l.stuff, int(l.offset));
        else
            std::snprintf(name, sizeof name, "%.79s", l.loose);
    };
    // Opens the file the map located: the loose file it names, or the stuff
    // file at the entry (past its two-byte number, which must be the
    // resource's). True when it opened; else the failure's message and the
    // line that found it.
    char failure[sizeof name + 200] = "";
    int failLine = 0;
    auto openMapped = [&]() -> bool {
        const ResLocator l = *static_cast<ResLocator*>(ADeref(lg));
        setName();
        if (l.stuff[0] == '\0') {
            if (file.Open(l.loose, "rb", false)) return true;
            failLine = __LINE__ + 1;
            std::snprintf(failure, sizeof failure, "File not found: %s", name);
            return false;
        }
        if (!OpenStuff(file, l.stuff)) {
            failLine = __LINE__ + 1;
            std::snprintf(failure, sizeof failure, "File not found: %s (the stuff file of %s)", l.stuff, l.loose);
            return false;
        }
        if (l.offset < 0 || Remaining(file) < l.offset + 2 + long(RES_FILE_HEADER_BYTES)) {
            failLine = __LINE__ + 1;
            std::snprintf(failure, sizeof failure, "Resource is truncated: %s (the file holds %ld bytes)", name,
                          file.Length());
            return false;
        }
        file.Seek(l.offset, SEEK_SET);
        uint8 num[2];
        file.Read(num, 1, 2);
        const uint16 entry = uint16(num[0] | (num[1] << 8));
        if (entry != uint16(number)) {
            failLine = __LINE__ + 1;
            std::snprintf(failure, sizeof failure,
                          "Bad map file: %.8s.map puts %s, where the entry of number %u lies",
                          entries_[curStuff_].name, name, unsigned(entry));
            return false;
        }
        return true;
    };
    // The map first (stuff first) or the loose file first; the other as the fallback.
    bool open = false;
    bool mapped = false;
    if (stuffFirst_) {
        if (tryMaps()) {
            mapped = true;
        } else {
            open = tryLoose();
        }
    } else {
        open = tryLoose();
        if (!open) {
            AFree(lg);
            lg = 0;
            if (tryMaps())
                mapped = true;
            else
                open = tryLoose();
        }
    }
    if (mapped) {
        open = openMapped();
        if (!open) return Fail(quiet, lg, failLine, "%s", failure);
    }
    setName();
    if (!open) {
        missing_.insert(KeyOf(type, number));
        return Fail(quiet, lg, __LINE__, "File not found: %s", name);
    }

    // The header: made up for a headerless loose file, else read.
    ResHeader h;
    if (!byMap && TypeHasFlag(type, "H")) {
        const long len = file.Length();
        h.dataSize = h.storedSize = uint32(len);
        h.type = type;
        h.mark = RES_GENERATION;
    } else {
        if (Remaining(file) < long(RES_FILE_HEADER_BYTES))
            return Fail(quiet, lg, __LINE__, "Resource is truncated: %s (%ld bytes left for its %u-byte header)",
                        name, Remaining(file), unsigned(RES_FILE_HEADER_BYTES));
        uint8 raw[RES_FILE_HEADER_BYTES];
        file.Read(raw, 1, sizeof raw);
        h = ReadResHeader(raw);
    }
    if (h.mark != RES_GENERATION)
        return Fail(quiet, lg, __LINE__, "genID: Resource is old generation: %s (mark 0x%04X)", name,
                    unsigned(h.mark));
    if (h.type != type)
        return Fail(quiet, lg, __LINE__, "Resource type mismatch: %s.  Type is %d (the header says %u)", name,
                    type, unsigned(h.type));

    const bool packed = T12_IsPacked(h.flags);
    const uint64_t total = uint64_t(h.fluff) + h.dataSize + RES_HEADER_BYTES;
    if (total > MAX_GRIP_ALLOC) return Fail(quiet, lg, __LINE__, "Resource too large: %s", name);
    const long left = Remaining(file);
    if (left < long(h.fluff) || (!packed && uint64_t(left) < uint64_t(h.fluff) + h.dataSize))
        return Fail(quiet, lg, __LINE__, "Resource is truncated: %s (%ld bytes left for %u of fluff and %u of data)",
                    name, left, unsigned(h.fluff), unsigned(h.dataSize));

    // The grip, and the resource object at its start.
    const bool system = TypeHasFlag(type, "G");
    grip g;
    if (system) {
        g = AAllocSystem(size_t(total));
    } else {
        g = gMemMgr->Alloc(size_t(total), quiet);
        if (!g) return Fail(quiet, lg, __LINE__, "Resource too large: %s", name);
        ASetNoSave(g, false);
    }
    Resource* r = InstantiateFromHeader(g, h, type, number);

    // Fluff, then the data (expanded when packed).
    uint8* data = r->Data();
    if (h.fluff) file.Read(data, 1, h.fluff);
    if (packed) {
        FileBytes src(file.Stream());
        T12Result res = T12Decode(src, h.dataSize, data + h.fluff, h.dataSize);
        if (!res.ok()) {
            delete r;
            if (res.status == T12Status::TooLarge)
                return Fail(quiet, lg, __LINE__, "Fluff too large: %s (just too damned fluffy)", name);
            if (res.status == T12Status::EndOfData)
                return Fail(quiet, lg, __LINE__, "T12_InputBits: unexpected end of data!\n%s", name);
            return Fail(quiet, lg, __LINE__, "T12_Expand: damaged data!\n%s", name);
        }
        // A stream that ends early leaves no stale bytes behind it.
        if (res.produced < h.dataSize)
            std::memset(data + h.fluff + res.produced, 0, h.dataSize - res.produced);
    } else if (h.dataSize) {
        file.Read(data + h.fluff, 1, h.dataSize);
    }
    file.Close();

    ListAdd(g);
    if (restoring_) restored_.push_back(g);
    if (locatorOut)
        *locatorOut = lg;
    else
        AFree(lg);
    return g;
}

FILE* ResourceMgr::OpenFile(uint8 type, int32 number) {
    if (grip loaded = Find(type, number, false)) Release(loaded, true);
    grip lg = 0;
    ResLocator* l = Locate(type, number, &lg);
    FILE* f = nullptr;
    char name[RES_PATH_MAX] = "";
    if (l) {
        ResLocator copy = *l;
        std::memcpy(name, copy.loose, sizeof name);
        if (copy.stuff[0] == '\0') {
            f = OsFileOpen(copy.loose, "rb");
        } else {
            f = OsFileOpen(copy.stuff, "rb");
            if (f) {
                uint8 skip[4];
                if (std::fseek(f, copy.offset, SEEK_SET) != 0 ||
                    std::fread(skip, 1, 4, f) != 4) {
                    std::fclose(f);
                    f = nullptr;
                }
            }
        }
        AFree(lg);
    } else {
        for (int dir = 0; !f && LooseFileName(name, type, number, dir); ++dir)
            f = OsFileOpen(name, "rb");
    }
    if (!f) APanicF("File not found: %s.*", name);
    return f;
}

int ResourceMgr::LoadChunk(uint16 number) {
    grip lg = 0;
    grip cg = Load(RES_CHUNK, number, &lg, false);
    // A chunk loaded before comes back without a locator: find it in the maps
    // again (its members already loaded are stepped over below).
    if (!lg) Locate(RES_CHUNK, number, &lg);
    if (!lg) APanic("Cannot load chunk as patch");
    ResLocator l = *static_cast<ResLocator*>(ADeref(lg));
    AFree(lg);
    if (l.stuff[0] == '\0') APanic("Cannot load chunk as patch");
    Resource* chunk = Res(cg);
    const uint32 descSize = chunk->Size();
    ByteReader desc(chunk->Data(), descSize);
    desc.skip(5);
    const uint32 area = desc.u32();
    if (!desc.ok()) APanicF("Can't allocate enough for chunk %d", number);

    TFile f;
    if (!f.Open(l.stuff, "rb", false)) APanicF("Can't open file: %s", l.stuff);
    const uint64_t skip = uint64_t(l.offset) + 2 + RES_FILE_HEADER_BYTES + descSize;
    if (area > MAX_GRIP_ALLOC || uint64_t(f.Length()) < skip + area)
        APanicF("Can't allocate enough for chunk %d", number);
    f.Seek(long(skip), SEEK_SET);
    grip ag = AAlloc(area ? area : 1);
    f.Read(ADeref(ag), 1, area);
    f.Close();

    ByteReader in(ADeref(ag), area);
    while (in.remaining() >= 2 + RES_FILE_HEADER_BYTES) {
        const uint16 num = in.u16();
        const ResHeader h = ReadResHeader(in.view(RES_FILE_HEADER_BYTES));
        if (h.mark != RES_GENERATION)
            APanicF("Resource is generation %d.  Should be generation %d", h.mark, RES_GENERATION);
        const uint8 type = uint8(h.type);
        const uint64_t total = uint64_t(h.fluff) + h.dataSize + RES_HEADER_BYTES;
        if (type >= RES_TYPES || total > MAX_GRIP_ALLOC || in.remaining() < h.fluff)
            APanicF("Can't allocate enough for chunk %d", number);
        if (Find(type, num, false)) {
            in.skip(size_t(h.fluff) + h.dataSize);
            continue;
        }
        grip g = TypeHasFlag(type, "G") ? AAllocSystem(size_t(total)) : AAlloc(size_t(total));
        if (!TypeHasFlag(type, "G")) ASetNoSave(g, false);
        ByteReader src(ADeref(ag), area);  // the area may not move, but re-read its address
        src.seek(in.pos());
        Resource* r = InstantiateFromHeader(g, h, type, num);
        src.bytes(r->Data(), h.fluff);
        if (h.flags == RES_PACK_T12) {
            T12Result res = T12Decode(src, SIZE_MAX, r->Data() + h.fluff, h.dataSize);
            if (!res.ok()) APanicF("T12_Expand: damaged data!\nchunk %d", number);
        } else if (!src.bytes(r->Data() + h.fluff, h.dataSize)) {
            APanicF("Can't allocate enough for chunk %d", number);
        }
        ListAdd(g);
        // The walk moves on by the fluff and the data size.
        in.skip(size_t(h.fluff) + h.dataSize);
    }
    AFree(ag);
    return 1;
}

// ---------------------------------------------------------------------------
// Releasing, locking and purging

void ResourceMgr::Release(grip g, bool destroy) {
    if (!IsLoaded(g)) return;
    ListRemove(g);
    if (restoring_) std::erase(restored_, g);
    Resource* r = Listed(g);
    const uint16 stamp = r->Stamp();
    if (stamp == oldest_) FindOldest(1);
    if (stamp == stamp_) FindNewest();
    if (destroy) delete r;
}

void ResourceMgr::Lock(grip g) { Res(g)->Lock(); }

void ResourceMgr::Unlock(grip g, bool all) { Res(g)->Unlock(all); }

uint16 ResourceMgr::NextStamp() {
    if (stamp_ == 0xFFFF) RenumberStamps();
    return stamp_++;
}

void ResourceMgr::RenumberStamps() {
    std::vector<Resource*> byAge;
    for (ListNode* n = FirstLoaded(); n; n = NextLoaded(n)) byAge.push_back(Listed(grip(n->value)));
    // Equal stamps keep their list order, as the purge's ties do.
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const Resource* a, const Resource* b) { return a->Stamp() < b->Stamp(); });
    uint16 next = 1;
    for (Resource* r : byAge) r->Info().stamp = next++;
    stamp_ = next;
    oldest_ = 1;
}

Resource* ResourceMgr::FindOldest(int start) {
    if (start < 1) start = 1;
    Resource* best = nullptr;
    int pos = 1;
    for (ListNode* n = FirstLoaded(); n; n = NextLoaded(n), ++pos) {
        if (pos < start) continue;
        Resource* r = Listed(grip(n->value));
        if (!best || r->Stamp() < best->Stamp()) best = r;
    }
    if (start == 1) oldest_ = best ? best->Stamp() : 1;
    return best;
}

Resource* ResourceMgr::FindNewest() {
    Resource* best = nullptr;
    for (ListNode* n = FirstLoaded(); n; n = NextLoaded(n)) {
        Resource* r = Listed(grip(n->value));
        if (!best || r->Stamp() > best->Stamp()) best = r;
    }
    stamp_ = best ? best->Stamp() : 1;
    return best;
}

Resource* ResourceMgr::PurgeCandidate() {
    Resource* best = nullptr;
    for (ListNode* n = FirstLoaded(); n; n = NextLoaded(n)) {
        Resource* r = Listed(grip(n->value));
        if (r->LockCount() != 0) continue;
        if (!best || r->Stamp() < best->Stamp()) best = r;
    }
    return best;
}

uint32 ResourceMgr::Purge(uint32 kb) {
    uint32 freed = 0;
    while (freed < kb) {
        Resource* r = PurgeCandidate();
        if (!r) break;
        freed += r->Size() >> 10;
        Release(r->OwnGrip(), true);
    }
    return freed;
}

void ResourceMgr::PurgeAll() {
    while (Resource* r = PurgeCandidate()) Release(r->OwnGrip(), true);
    missing_.clear();
}

void ResourceMgr::SetLoadHookForTest(LoadHook hook) { gLoadHook = hook; }

grip ResourceMgr::LoadedAt(uint16 pos) { return grip(loaded_.GetValue(pos)); }

bool ResourceMgr::IsPacked(grip g) { return Res(g)->TestFlag(RF_PACKED); }

uint8* ResourceMgr::GetData(grip g) { return Res(g)->Data(); }

// ---------------------------------------------------------------------------
// Resources made at run time

grip ResourceMgr::NewDynamic(size_t bytes, uint8 type) {
    if (bytes + RES_HEADER_BYTES > MAX_GRIP_ALLOC) APanic("unreasonably large alloc");
    grip g = AAlloc(bytes + RES_HEADER_BYTES);
    ASetNoSave(g, false);
    Resource* r = template_.Instantiate(g, type, 0);
    r->Info().number = int32(uint32(g) | 0x80000000u);
    r->Info().cels = 0;
    for (uint16& u : r->Info().user) u = 0;
    r->SetFlag(RF_DYNAMIC, true);
    r->Info().size = uint32(bytes);
    r->Info().stamp = NextStamp();
    return g;
}

grip ResourceMgr::MakeCel(CelDesc& desc, int32* numberOut) {
    const size_t pixels = size_t(desc.header.width) * desc.header.height;
    grip g = NewDynamic(pixels + CEL_HEADER_BYTES, RES_CEL);
    Resource* r = Res(g);
    r->Info().cels = 1;
    desc.header.pixelOffset = 0;
    WriteCelHeader(r->Data(), desc.header);
    if (pixels) std::memcpy(r->Data() + CEL_HEADER_BYTES, desc.pixels, pixels);
    if (numberOut) *numberOut = r->Number();
    ListAdd(g);
    r->Lock();
    return g;
}

grip ResourceMgr::MakeAnim(int count, CelDesc* descs, int32* numberOut) {
    if (count < 0) count = 0;
    size_t sum = 0;
    for (int i = 0; i < count; ++i) {
        descs[i].header.pixelOffset = uint32(sum);
        sum += size_t(descs[i].header.width) * descs[i].header.height;
    }
    grip g = NewDynamic(sum + CEL_HEADER_BYTES * size_t(count), RES_ANIM);
    Resource* r = Res(g);
    r->Info().cels = uint32(count);
    uint8* p = r->Data();
    for (int i = 0; i < count; ++i) WriteCelHeader(p + CEL_HEADER_BYTES * size_t(i), descs[i].header);
    p += CEL_HEADER_BYTES * size_t(count);
    for (int i = 0; i < count; ++i) {
        const size_t n = size_t(descs[i].header.width) * descs[i].header.height;
        if (n) std::memcpy(p, descs[i].pixels, n);
        p += n;
    }
    if (numberOut) *numberOut = r->Number();
    ListAdd(g);
    r->Lock();
    return g;
}

grip ResourceMgr::Clone(uint8 srcType, int32 srcNumber, int32* numberOut, uint8 newType,
                        int celIndex) {
    grip sg = Load(srcType, srcNumber, nullptr, false);
    Resource* src = Res(sg);
    // The copy's allocation may purge: the source is locked meanwhile and
    // given back as it was.
    src->Lock();
    grip g;
    if (newType == srcType && celIndex == 0) {
        const uint32 size = src->Size();
        const uint32 cels = src->CelCount();
        g = NewDynamic(size, newType);
        src = Res(sg);
        Resource* r = Res(g);
        std::memcpy(r->Data(), src->Data(), size);
        r->Info().cels = cels;
        // Packed cels stay packed: the copy says so too.
        r->Info().packing = src->Packing();
        r->SetFlag(RF_PACKED, src->TestFlag(RF_PACKED));
    } else {
        if (srcType > RES_ANIM) APanicF("Clone: %d.%d is not a picture", int(srcNumber), srcType);
        const uint32 cels = src->CelCount();
        const uint64_t table = uint64_t(cels) * CEL_HEADER_BYTES;
        if (celIndex < 1 || uint32(celIndex) > cels || table > src->Size())
            APanicF("Clone: no cel %d in %d.%d", celIndex, int(srcNumber), srcType);
        CelHeader h = ReadCelHeader(src->GetCel(celIndex));
        const uint64_t pixels = uint64_t(h.width) * h.height;
        if (table + h.pixelOffset + pixels > src->Size())
            APanicF("Clone: no cel %d in %d.%d", celIndex, int(srcNumber), srcType);
        g = NewDynamic(size_t(pixels) + CEL_HEADER_BYTES, newType);
        src = Res(sg);
        Resource* r = Res(g);
        const uint8* from = src->Data() + table + h.pixelOffset;
        h.pixelOffset = 0;
        WriteCelHeader(r->Data(), h);
        std::memcpy(r->Data() + CEL_HEADER_BYTES, from, size_t(pixels));
        r->Info().cels = 1;
    }
    Res(sg)->Unlock(false);
    if (numberOut) *numberOut = Res(g)->Number();
    ListAdd(g);
    return g;
}

// ---------------------------------------------------------------------------
// Saved games

int ResourceMgr::SaveCallback(uint16 mode, FILE* file) {
    return gResMgr ? gResMgr->Archive(mode, file) : 0;
}

namespace {

bool PutU32(FILE* f, uint32 v) {
    uint8 b[4] = {uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

bool GetU32(FILE* f, uint32& v) {
    uint8 b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    v = uint32(b[0]) | (uint32(b[1]) << 8) | (uint32(b[2]) << 16) | (uint32(b[3]) << 24);
    return true;
}

}  // namespace

int ResourceMgr::Archive(uint16 mode, FILE* file) {
    switch (mode) {
        case SAVE_WRITE: {
            bool ok = true;
            for (ListNode* n = FirstLoaded(); ok && n; n = NextLoaded(n)) {
                grip g = grip(n->value);
                Resource* r = Listed(g);
                if (r->TestFlag(RF_SYSTEM)) continue;
                if (r->TestFlag(RF_SAVE | RF_DYNAMIC)) {
                    // The object's class link is this process's address: the
                    // file gets 0 there (a restore builds the object again).
                    unsigned char link[sizeof(void*)];
                    std::memcpy(link, static_cast<void*>(r), sizeof link);
                    std::memset(static_cast<void*>(r), 0, sizeof link);
                    ok = PutU32(file, 1) && ASaveGrip(g, file) == 0;
                    std::memcpy(static_cast<void*>(r), link, sizeof link);
                } else if (r->TestFlag(RF_LOCKED)) {
                    uint8 image[RES_IMAGE_BYTES] = {};
                    ByteWriter w;
                    w.u32(uint32(g));
                    std::memcpy(image + 8, w.data().data(), 4);
                    image[43] = r->Type();
                    ByteWriter n;
                    n.i32(r->Number());
                    n.u16(r->LockCount());
                    n.u16(r->Flags());
                    std::memcpy(image + 44, n.data().data(), 8);
                    ok = PutU32(file, 2) && std::fwrite(image, 1, sizeof image, file) == sizeof image;
                }
            }
            const bool end = PutU32(file, RES_SAVE_END);
            return ok && end ? 0 : 1;
        }
        case RESTORE_BEGIN: {
            // The resources leave the list but keep their grips: the memory
            // manager sets those aside with every other grip, so a restore
            // that fails can put everything back.
            setAside_.clear();
            restored_.clear();
            for (ListNode* n = FirstLoaded(); n; n = NextLoaded(n))
                if (!Listed(grip(n->value))->TestFlag(RF_SYSTEM)) setAside_.push_back(grip(n->value));
            for (grip g : setAside_) ListRemove(g);
            restoring_ = true;
            return 0;
        }
        case RESTORE_READ: {
            // A read while the memory manager has no restore pending is the
            // save service putting the game back after a failed restore: the
            // grips set aside are in place again, so the list takes them back.
            if (gMemMgr && !gMemMgr->RestorePending()) {
                AbortRestore();
                FindOldest(1);
                return 0;
            }
            int result = ReadArchive(file);
            restoring_ = false;
            if (result != 0) {
                OsLog("Saved game refused: the resource manager's record is damaged");
                // What this read brought goes; the resources set aside come
                // back once the memory manager has put their grips back.
                DropRestored();
                return result;
            }
            FindOldest(1);
            return 0;
        }
        case RESTORE_END:
            setAside_.clear();
            restored_.clear();
            restoring_ = false;
            return 0;
        default:
            return 0;
    }
}

void ResourceMgr::DropRestored() {
    // Every grip in the list came from this read and is still in use (a
    // resource released meanwhile left it).
    for (grip g : restored_) {
        ListRemove(g);
        if (Resource* r = AFindObject<Resource>(g))
            delete r;
        else if (gMemMgr->GripState(g) == 3)
            AFree(g);
    }
    restored_.clear();
}

void ResourceMgr::AbortRestore() {
    // The grips the restore brought are gone with the memory manager's own
    // abort; the resources set aside are back under their numbers.
    for (grip g : restored_) ListRemove(g);
    restored_.clear();
    for (grip g : setAside_) ListAdd(g);
    setAside_.clear();
    restoring_ = false;
}

int ResourceMgr::ReadArchive(FILE* file) {
    for (;;) {
        uint32 tag;
        if (!GetU32(file, tag)) return 1;
        if (tag == RES_SAVE_END) return 0;
        if (tag == 1) {
            grip g = 0;
            if (ARestoreGrip(&g, file) != 0 || g == 0) return 1;
            restored_.push_back(g);
            // The grip's bytes came from the file: only the resource's
            // fields are taken from them, checked, and the object is built
            // again around them.
            const uint32 size = AGetGripSize(g);
            if ((gMemMgr->GetFlags(g) & GRIP_DATA) == 0 || size < RES_HEADER_BYTES) return 1;
            ResInfo info;
            std::memcpy(&info, static_cast<uint8*>(ADeref(g)) + template_.InfoOffset(), sizeof info);
            if (info.type >= RES_TYPES || info.size != size - RES_HEADER_BYTES) return 1;
            if (!(info.flags & (RF_DYNAMIC | RF_SAVE)) || (info.flags & RF_SYSTEM)) return 1;
            if (info.flags & RF_DYNAMIC)
                info.number = int32(uint32(g) | 0x80000000u);
            else if (info.number < 0)
                return 1;
            info.flags = uint16((info.flags & 0x7E) | (info.lockCount ? RF_LOCKED : 0));
            info.selfOwned = 0;
            if (IsLoaded(g)) return 1;
            // Not written with the other grips and not kept through restores,
            // whatever the record said.
            ASetNoSave(g, false);
            ASetKeep(g, true);
            Resource* r = new (ADeref(g)) Resource(InGrip{g});
            r->Info() = info;
            char objName[32];
            if (info.flags & RF_DYNAMIC)
                std::snprintf(objName, sizeof objName, "Resource");
            else
                std::snprintf(objName, sizeof objName, "Res: %d.%d", int(info.number), int(info.type));
            r->SetName(objName);
            r->Info().stamp = NextStamp();
            ListAdd(g);
            // A picture's bytes came from the file too: every cel it claims
            // lies within them, or a later draw would end the program.
            if (r->Type() == RES_CEL || r->Type() == RES_ANIM) {
                CelImage image;
                image.data = r->Data();
                image.size = r->Size();
                image.celCount = r->CelCount();
                image.packing = uint16(r->Packing() & (RES_PACK_TRLE | RES_PACK_SRLE));
                CelLocation loc;
                for (uint32 n = 1; n <= image.celCount; ++n)
                    if (LocateCel(image, int32(n), &loc) != CelCheck::Ok) {
                        OsLog("Saved game refused: cel %u of the picture g%d made at run time lies outside it",
                              unsigned(n), int(g));
                        return 1;
                    }
            }
        } else if (tag == 2) {
            uint8 image[RES_IMAGE_BYTES];
            if (std::fread(image, 1, sizeof image, file) != sizeof image) return 1;
            ByteReader in(image, sizeof image);
            in.seek(8);
            const grip saved = grip(in.u32());
            in.seek(43);
            const uint8 type = in.u8();
            const int32 number = in.i32();
            const uint16 locks = in.u16();
            const uint16 flags = in.u16();
            if (type >= RES_TYPES || number < 0 || saved < FIRST_REGULAR_GRIP || saved >= GRIPS_MAX)
                return 1;
            if (Find(type, number, false)) return 1;  // listed twice
            // A saved game is outside input: a resource it names that the
            // data no longer hold fails the restore instead of the program.
            grip g = Load(type, number, nullptr, true);
            if (!g) return 1;
            Resource* r = Listed(g);
            if (r->TestFlag(RF_SYSTEM) || ObjectMgr::MoveObject(g, saved) != 0) {
                Release(g, true);
                return 1;
            }
            ListReplace(g, saved);
            std::replace(restored_.begin(), restored_.end(), g, saved);
            r = Listed(saved);
            r->Info().lockCount = locks;
            const uint16 fromFile = RF_SYSTEM | RF_DYNAMIC | RF_HEADERLESS | RF_PACKED;
            uint16 f = uint16((flags & 0x7F & ~fromFile) | (r->Flags() & fromFile));
            if (locks)
                f |= RF_LOCKED;
            else
                f &= uint16(~RF_LOCKED);
            r->Info().flags = f;
        } else {
            return 1;
        }
    }
}
