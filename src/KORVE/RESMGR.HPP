// The resource manager: the engine's one source of game data.
//
// A resource is named by a type (0 to 24) and a number. It is found either in
// a stuff file, an archive whose index is a separate "%s.map" file (the stuff
// files being listed in "map.idx"), or as a loose file "%s%u.%s" (directory,
// number, extension) in one of the directories the type table "res_cfg.hpp"
// gives for its type. A loaded resource is one grip: a Resource header, the
// fluff and the data (T12-packed data are expanded on the way in).
//
// FILES (all little-endian)
//   map.idx     18-byte records, read to the end of the file, at most 16 kept:
//               0 char[9] base name (NUL-terminated), 9 u16 map record size
//               (at least 11), 11 u16 map record count, 13 u16 count of 9-byte
//               records at the start of the map, 15 u8 0 = read them,
//               16 u8 compact flag (a compact map cannot be searched; such a
//               stuff file is passed over), 17 u8 patch flag (the map lists
//               loose files)
//   NAME.map    the 9-byte records (kept, never consulted), then the map
//               records: 0 u8 type, 1 u32 number, 5 2 bytes unused, 7 u32
//               offset of the entry in the stuff file; sorted strictly
//               ascending by (type << 16) | number
//   stuff file  at each offset: u16 number, the 26-byte header, the fluff,
//               the data
//   header      0 u16 packing flags (2 = T12 when the flags without 4 are
//               exactly 2; 4 = TRLE cels; 8 = SRLE cels), 2 u16 unused,
//               4 u32 data size (unpacked), 8 u32 stored size (unused),
//               12 u16 type, 14 u16 cel count, 16 u16 fluff size,
//               18 3 x u16 user words, 24 u16 generation mark 0xFEFE
//   A loose file holds a header, the fluff and the data; a loose file of a
//   type flagged "H" found by the directory search is all data.
//
// A T12 stream may take at most as many bytes as the data it unpacks to (the
// header's data size is the input limit), so stored data are T12-packed only
// where that makes them smaller.
//
// BAD DATA
//   Loads are fatal on missing or damaged resources unless quiet, which gives
//   grip 0. Messages name the resource's loose-file name and, for an entry of
//   a stuff file, where it lies ("cels/5.cel, in MAIN.stf at offset 30"):
//     "Dynamic resource not found: %d", "File not found: %s",
//     "File not found: %s (the stuff file of %s)",
//     "genID: Resource is old generation: %s (mark 0x%04X)",
//     "Resource type mismatch: %s.  Type is %d (the header says %u)",
//     "Fluff too large: %s (just too damned fluffy)"   (T12 output too long)
//     "T12_InputBits: unexpected end of data!\n%s"     (stream cut short)
//     "T12_Expand: damaged data!\n%s"                  (a code past the table)
//     "Resource is truncated: %s (...)"                (header, fluff or data cut short)
//     "Resource too large: %s"                         (more than a grip holds)
//     "Bad map file: %s.map puts %s, where the entry of number %u lies"
//                                   (the entry's own number is another's)
//   Start-up is fatal on: "Can't find res_cfg.", "Too many stuff files",
//   "Can't open map file: %s", "Bad map file: %s..." (short, records out of
//   order, a number past 16 bits, record size below 11), "Stuff file is cut
//   short: %s..." (an entry past its end); each names the map record or the
//   sizes at fault. A missing "map.idx" and a listed stuff file that is in no
//   directory are not errors. Every fatal report gives the line that found
//   the fault.
//
// SAVED GAMES (ResourceMgr::SaveCallback)
//   SAVE_WRITE, for each loaded resource not in a system grip:
//     dynamic or "S": u32 1, then the grip (ASaveGrip);
//     else locked:    u32 2, then an 84-byte image: u32 own grip at 8,
//                     u8 type at 43, i32 number at 44, u16 lock count at 48,
//                     u16 flags at 50, every other byte 0;
//     unlocked file resources are not written.
//   then u32 0xFFFF. A restore brings the first kind back under its grip
//   number and reloads the second kind under its saved grip number. The
//   first kind's grip record carries 0 where the Resource object keeps its
//   class link; the object is built again from the fields read back, checked.
//
// The manager is an engine object in a system grip (never saved): its list
// of loaded resources is a SysList, in insertion order, without duplicates.
// It installs the object model's use-count hook (ASetResUseHook) while it is
// the one manager: Object::ChangeResUse locks the new resource once and
// unlocks the old one once.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ARCHIVE.HPP"
#include "FILE.HPP"
#include "LIST.HPP"
#include "RESOURCE.HPP"
#include "SCONFIG.HPP"
#include "TYPES.HPP"

constexpr int RES_MAX_STUFF = 16;
constexpr size_t RES_PATH_MAX = 80;       // loose and stuff paths, with the NUL
constexpr size_t RES_STUFF_PATH = 260;
constexpr size_t STUFF_ENTRY_BYTES = 18;
constexpr size_t RES_FILE_HEADER_BYTES = 26;
constexpr size_t MAP_RECORD_MIN = 11;
constexpr size_t RES_IMAGE_BYTES = 84;    // the saved image of a locked resource
constexpr uint16 RES_GENERATION = 0xFEFE;
constexpr uint32 RES_SAVE_END = 0xFFFF;

struct StuffFileEntry {
    char name[9];
    uint16 recordSize;
    uint16 recordCount;
    uint16 labelCount;  // 9-byte records
    uint8 skipLabels;
    uint8 compact;
    uint8 patch;
};

// The 26-byte header in front of every stored resource.
struct ResHeader {
    uint16 flags = 0;
    uint16 unused = 0;
    uint32 dataSize = 0;
    uint32 storedSize = 0;
    uint16 type = 0;
    uint16 cels = 0;
    uint16 fluff = 0;
    uint16 user[3] = {0, 0, 0};
    uint16 mark = 0;
};
ResHeader ReadResHeader(const uint8* p);

// Whether a stuff file's map records can be searched: a record size of at
// least 11, the records inside bytes, numbers below 65536, keys strictly
// rising and, for a normal stuff file of stuffLength bytes, every entry's
// number and header inside it.
bool ResMapIsSound(const StuffFileEntry& e, const uint8* records, size_t bytes,
                   uint64_t stuffLength);
// The same check, with start-up's message for the first fault found (naming
// the map, the record and, for an entry past its end, the stuff file at
// stuffPath) and the source line that found it (into line, unless null);
// empty when the map can be searched.
std::string ResMapFault(const StuffFileEntry& e, const uint8* records, size_t bytes,
                        uint64_t stuffLength, const char* stuffPath, int* line);
void WriteResHeader(uint8* p, const ResHeader& h);

// Where a resource was found; held in a grip while it is found and opened.
struct ResLocator {
    uint8 type;
    int32 number;
    char loose[RES_PATH_MAX];  // the loose-file name (directory index 0, or the last tried)
    char stuff[RES_PATH_MAX];  // the stuff file's path; empty for a loose or patch file
    int32 offset;              // of the entry in the stuff file
};

// One map record as read from a map table.
struct MapRecord {
    uint8 type;
    uint32 number;
    uint32 offset;
};

// A cel description: a cel header and the address of width x height pixels.
struct CelDesc {
    CelHeader header;
    const uint8* pixels;
};

class ResourceMgr : public Manager, public Object {
public:
    ResourceMgr();
    ~ResourceMgr() override;

    // The grip of the loaded resource; 0 on a quiet failure. With a locator
    // out, the locator's grip is handed over (the caller frees it). One that
    // no map lists and no directory holds is remembered until PurgeAll: a
    // quiet load of it gives 0 at once.
    virtual grip Load(uint8 type, int32 number, grip* locator, bool quiet);
    // The message a load would have been fatal with, of the last load that
    // failed quietly ("" before any): a caller that turns the failure into a
    // fatal error of its own gives the reason with it.
    static const char* LastQuietFailure();
    // Loads every member of a chunk resource (unused by the program).
    virtual int LoadChunk(uint16 number);
    // Tries each directory of the type; true when a loose file opened. The
    // name tried last is left in the locator.
    virtual bool OpenLooseFile(grip locator, TFile& file, uint8 type, int32 number);
    virtual bool Exists(uint8 type, int32 number);
    // Whether a load of the resource can find it, without allocating: a
    // run-time one (number with bit 31) while it is listed, any other while
    // it is listed, mapped in a stuff file or a loose file of its type.
    bool Holds(uint8 type, int32 number);
    // The cel count a load of the resource would give, without loading it:
    // the listed resource's, else its stored header's (as a load finds it,
    // a stuff file's entry or a loose file). False when none is found (or a
    // headerless loose file would be taken).
    bool StoredCels(uint8 type, int32 number, uint32* cels);
    // Takes the resource off the list; with destroy also deletes it.
    virtual void Release(grip g, bool destroy);
    virtual void Lock(grip g);
    virtual void Unlock(grip g, bool all);
    // Frees unlocked resources, oldest first, until kb KB are freed or none
    // is left; returns the KB freed.
    virtual uint32 Purge(uint32 kb);
    virtual void PurgeAll();
    virtual grip EnsureLoaded(grip g, bool reload);
    virtual grip Find(uint8 type, int32 number, bool load);
    virtual bool IsPacked(grip g);
    virtual grip MakeCel(CelDesc& desc, int32* numberOut);
    virtual grip Clone(uint8 srcType, int32 srcNumber, int32* numberOut, uint8 newType,
                       int celIndex);
    virtual grip MakeAnim(int count, CelDesc* descs, int32* numberOut);
    virtual uint8* GetData(grip g);
    // An open file positioned at the resource (a loose file's start, or 4
    // bytes into the stuff-file entry). Fatal "File not found: %s.*".
    virtual FILE* OpenFile(uint8 type, int32 number);
    // The locator (in *locatorOut) when a map lists the resource, else null.
    virtual ResLocator* Locate(uint8 type, int32 number, grip* locatorOut);
    virtual Resource* FindOldest(int start);
    virtual Resource* PurgeCandidate();
    virtual Resource* FindNewest();
    // The record for (type, number) in a stuff file's map, or false.
    virtual bool MapLookup(uint16 stuff, uint8 type, int32 number, MapRecord* out);
    // Record n of a map (unused by the program); false when there is none.
    virtual bool ReadMapRecord(uint16 stuff, uint16 record, MapRecord* out);

    // "%s%u.%s" / "%s%s.%s" from the type's directory number dirIndex; false
    // when the list has no such entry. A loose name of 80 characters or more
    // is fatal: "Res Path is too long".
    bool LooseFileName(char* buf, uint8 type, int32 number, int dirIndex);
    bool StuffFileName(char* buf, uint8 type, const char* base, int dirIndex);
    // Whether the type's row carries the flag letter.
    bool TypeHasFlag(uint8 type, const char* letter) const;
    // Value n of the type's row (CONFIG_CELL bytes); false when there is none.
    bool TypeCell(char* out, uint8 type, int n) const;

    // The archive callback (see SAVED GAMES above), and its work on this
    // manager, in the archive slot (as the event manager's is; the manager
    // itself is never saved as an object).
    static int SaveCallback(uint16 mode, FILE* file);
    int Archive(uint16 mode, FILE* file) override;
    // Puts back the resources set aside by a restore that failed, once the
    // memory manager has put its grips back (a RESTORE_READ while the memory
    // manager has no restore pending does this).
    void AbortRestore();

    // Loose files before stuff files ("-HACKRES").
    void SetStuffFirst(bool on) { stuffFirst_ = on; }
    bool StuffFirst() const { return stuffFirst_; }

    // Reads "map.idx" and the maps it lists as start-up does and keeps
    // nothing: false, with the message start-up would stop with, when they
    // cannot be used.
    bool CheckStuffFiles(std::string* fault);

    // Inspection for tests and tools.
    uint16 LoadedCount() const { return uint16(loaded_.Count()); }
    // The grip at position pos (from 1) of the loaded list.
    grip LoadedAt(uint16 pos);
    uint16 StuffCount() const { return numStuff_; }
    const StuffFileEntry& StuffEntry(int i) const { return entries_[i]; }
    const char* StuffPath(int i) const { return paths_[i]; }
    uint16 CurrentStuff() const { return curStuff_; }
    uint16 StampCounter() const { return stamp_; }
    uint16 OldestStamp() const { return oldest_; }

    // Test seam: how long a stuff file that fails to open is waited for
    // between attempts (1000 ms).
    static void SetRetryDelayForTest(uint32 ms);
    // Test seam: a hook told each load that goes to the files (null: none).
    using LoadHook = void (*)(uint8 type, int32 number);
    static void SetLoadHookForTest(LoadHook hook);

private:
    // Start-up's reading of the stuff files: kept, and fatal on a fault, when
    // fault is null; else only checked, the first fault's message in fault.
    bool ReadStuffFiles(std::string* fault);
    // A fault of ReadStuffFiles: fatal at line when fault is null, else kept
    // in it; false.
    bool Refuse(std::string* fault, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // A failed load: fatal at line unless quiet, which frees the locator and
    // gives 0.
    grip Fail(bool quiet, grip locator, int line, const char* format, ...) __attribute__((format(printf, 5, 6)));
    grip NewLocator(uint8 type, int32 number);
    bool OpenStuff(TFile& file, const char* path);
    // A grip from a caller: fatal unless it holds a resource.
    Resource* Res(grip g) const { return AObject<Resource>(g); }
    Resource* InstantiateFromHeader(grip g, const ResHeader& h, uint8 type, int32 number);
    // A grip of the loaded list (only resources are put on it).
    Resource* Listed(grip g) const { return static_cast<Resource*>(ADeref(g)); }
    // The loaded list in order, walked without its iterator so walks may
    // nest; a node is valid until the list changes.
    ListNode* FirstLoaded() { return loaded_.NodeAt(loaded_.Head()); }
    ListNode* NextLoaded(ListNode* n) { return loaded_.NodeAt(n->next); }
    bool IsLoaded(grip g) const { return g > 0 && g < GRIPS_MAX && keys_[size_t(g)] != kNotListed; }
    // Every change to the loaded list goes through these three, which keep
    // the look-up by type and number beside it. A resource's type and number
    // are set before it is listed and stay while it is.
    void ListAdd(grip g);
    void ListRemove(grip g);
    // The listed grip was, and is now, is (its object moved to another grip).
    void ListReplace(grip was, grip is);
    static uint64_t KeyOf(uint8 type, int32 number) { return uint64_t(type) << 32 | uint32(number); }
    // The counter's value, then one on. Before the counter would wrap, the
    // loaded resources are stamped again 1, 2, ... in their order of use, so
    // the least-recently-used order holds however long the game runs.
    uint16 NextStamp();
    void RenumberStamps();
    grip NewDynamic(size_t bytes, uint8 type);
    int ReadArchive(FILE* file);
    void DropRestored();

    SysList loaded_;
    // The look-up of the loaded list: (type, number) -> the first listed
    // resource of that type and number; and each grip's key while it is
    // listed (kNotListed otherwise), so a grip leaves the look-up without
    // being dereferenced (a failed restore's grips are gone by then).
    // sharedKeys_ counts listed resources whose key an earlier one holds,
    // which only a damaged saved game can list; while there are any, a
    // removal looks for the next holder along the list.
    static constexpr uint64_t kNotListed = ~uint64_t(0);
    std::unordered_map<uint64_t, grip> byKey_;
    std::vector<uint64_t> keys_ = std::vector<uint64_t>(GRIPS_MAX, kNotListed);
    uint32 sharedKeys_ = 0;
    // Resources a load found nowhere, until the next PurgeAll (the room
    // switch): a quiet load of one gives 0 without searching again.
    std::unordered_set<uint64_t> missing_;
    uint16 oldest_ = 1;
    uint16 stamp_ = 1;
    uint16 numStuff_ = 0;
    uint16 curStuff_ = 0;
    uint16 lastRecord_ = 0;
    bool stuffFirst_ = true;
    StuffFileEntry entries_[RES_MAX_STUFF];
    char paths_[RES_MAX_STUFF][RES_STUFF_PATH];
    grip maps_[RES_MAX_STUFF];
    grip labels_[RES_MAX_STUFF];
    ConfigTable types_{0, 999, 1};  // engine defaults first, then res_cfg.hpp
    Resource template_;
    // A restore in progress: the resources taken off the list at its start,
    // and those it brought back.
    std::vector<grip> setAside_;
    std::vector<grip> restored_;
    bool restoring_ = false;
};

// The one resource manager; null while there is none.
extern ResourceMgr* gResMgr;
