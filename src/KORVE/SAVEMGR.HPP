// The save service: saved games are written and read by the subsystems
// themselves, through the archive callbacks registered here.
//
// CALLBACKS
//   Every subsystem that keeps state outside ordinary objects registers an
//   ArchiveCallback (ARCHIVE.HPP); at most 32 are kept. They are always called
//   last registered first, so the memory manager's callback, registered first
//   of all (gSaveMgr starts with it), comes last in every mode and writes
//   every savable grip after the managers' own records.
//
// SAVE FILE (little-endian)
//   offset  width  content
//   0       u16    first caller value (the game passes its version triple)
//   2       u16    second caller value
//   4       u16    third caller value
//   6       u32    L, the description's length including its NUL
//   10      L      the description and its NUL
//   10 + L  u32    layout word: the hash of this build's saved layouts
//   14 + L         the SAVE_WRITE data of each callback, last registered
//                  first; the memory manager's grip list comes last, and
//                  nothing follows it
//   The header up to the description is what GetSaveInfo reads; the layout
//   word sits after it so those offsets stay as they are. Load refuses a file
//   whose layout word is not this build's (result SAVE_ERR_LAYOUT, with a log
//   line saying so): its records would not mean what this build reads. An
//   empty or short file, a description length of 0, one that runs past the
//   file, or one that no NUL ends where the layout word is not this build's,
//   is damaged (SAVE_ERR_READ), and the log line names the file and the fault.
//
// LAYOUTS
//   Each unit whose records go into saved games names them with a short text
//   (AddLayout, or the layout argument of Register), for example
//   "GameGlobals 944 v1"; a change to a record must change its text. The
//   layout word is an order-independent hash of all the texts.
//
// FILE NAMES
//   Slot n is "%d.sav" (the platform puts such names into the save
//   directory), until the resource manager installs its naming from the
//   save-directory resource type (SetNaming): then the i-th name of the slot
//   is tried for i = 0, 1, 2 ... until one opens or there is no i-th
//   directory.
//
// FAILURES leave the game as it was:
//   - Save writes a temporary file beside the slot and renames it over the
//     slot only when every byte is on the disk; a failed save keeps the old
//     file, is logged, and the caller goes on. SAVE_END still reaches every
//     callback that had SAVE_BEGIN, so clocks paused for the save run again.
//   - Load checks the header and the layout word before anything changes,
//     keeps a snapshot of the other callbacks' state (their SAVE_WRITE alone,
//     into a temporary file: SAVE_WRITE must only write), and when anything fails
//     after RESTORE_BEGIN puts the memory manager's grips back
//     (AAbortRestore) and replays the snapshot into the callbacks that had
//     begun restoring. For that the memory manager must be the first callback
//     registered (as in gSaveMgr).
//
// Main thread only, between passes of the main loop.
#pragma once

#include <cstddef>
#include <cstdio>

#include "ARCHIVE.HPP"
#include "TYPES.HPP"

constexpr int SAVE_CALLBACKS_MAX = 32;
// Size of a name buffer for FindFirst and FindNext (259 characters).
constexpr size_t SAVE_NAME_MAX = 260;

// Results of the save service.
constexpr int SAVE_OK = 0;
constexpr int SAVE_ERR_OPEN = 1;      // no file could be opened
constexpr int SAVE_ERR_READ = 2;      // a read or a callback failed in a restore
constexpr int SAVE_ERR_WRITE = 3;     // a write or a callback failed in a save
constexpr int SAVE_ERR_CUT = 4;       // GetSaveInfo: the description was cut
constexpr int SAVE_ERR_NO_FILE = 5;   // no (more) save files
constexpr int SAVE_ERR_LEFTOVER = 6;  // restored, but data was left over
constexpr int SAVE_ERR_GRIPS = 7;     // the grip table could not be rebuilt
constexpr int SAVE_ERR_LAYOUT = 8;    // saved by a build with other layouts

// Names of save slots. slotName writes the name of slot in the index-th save
// directory and returns false when there is no such directory; listing copies
// the save type's directory list (entries separated by ';') and extension.
struct SaveNaming {
    bool (*slotName)(char* out, size_t size, int slot, int index);
    void (*listing)(char* dirs, size_t dirsSize, char* ext, size_t extSize);
};

class SaveMgr {
public:
    // An empty registry.
    constexpr SaveMgr() = default;
    // A registry that starts with one callback (gSaveMgr: the memory manager).
    constexpr SaveMgr(ArchiveCallback first, const char* firstLayout) {
        callbacks_[0] = first;
        count_ = 1;
        AddLayout(firstLayout);
    }

    // Appends a callback (and its layout text, when given). 0 when added or
    // already registered; 1 for a null callback or a full registry.
    int Register(ArchiveCallback cb, const char* layout = nullptr);
    constexpr void AddLayout(const char* text) {
        if (text) layoutSum_ += HashText(text);
    }
    // The layout word written into saves.
    constexpr uint32 LayoutHash() const {
        return uint32(layoutSum_ ^ (layoutSum_ >> 32)) ^ kFormatWord;
    }
    int Count() const { return count_; }
    ArchiveCallback Callback(int i) const { return i >= 0 && i < count_ ? callbacks_[i] : nullptr; }

    // Writes slot's file: SAVE_OK, SAVE_ERR_OPEN or SAVE_ERR_WRITE.
    int Save(int slot, uint16 value1, uint16 value2, uint16 value3, const char* description);
    // Restores slot's file: SAVE_OK, SAVE_ERR_OPEN, SAVE_ERR_READ,
    // SAVE_ERR_LEFTOVER, SAVE_ERR_GRIPS or SAVE_ERR_LAYOUT. The values are
    // not used (the file's are read and skipped).
    int Load(int slot, uint16 value1, uint16 value2, uint16 value3);
    // Load's work on a file already open for reading (the stream stays open);
    // name is only for the log.
    int Restore(FILE* file, const char* name);

    // Lists the save files: the first name into name (cut to size - 1);
    // SAVE_OK, or SAVE_ERR_NO_FILE (name emptied) when there is none.
    int FindFirst(char* name, size_t size);
    // The next name of the listing; SAVE_ERR_NO_FILE when no listing was
    // started or no name is left.
    int FindNext(char* name, size_t size);
    const char* LastName() const { return lastName_; }

    // Calls every callback with mode, last registered first; stops at the
    // first failure and returns true then.
    bool CallAll(uint16 mode, FILE* file);

    // The resource manager's naming of save slots; null puts "%d.sav" back.
    void SetNaming(const SaveNaming* naming);
    // The name of slot in the index-th directory; false when there is none.
    bool SlotName(char* out, size_t size, int slot, int index) const;

private:
    static constexpr uint32 kFormatWord = 0x56534731;  // "VSG1": this header's form
    static constexpr uint64_t HashText(const char* s) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (; *s; ++s) h = (h ^ uint8(*s)) * 0x100000001b3ull;
        return h;
    }

    bool IsMemoryCallback(int i) const;
    bool TakeSnapshot(FILE* snap, long* offsets);
    void Rollback(FILE* snap, const long* offsets, int begun, int ended);

    ArchiveCallback callbacks_[SAVE_CALLBACKS_MAX] = {};
    int count_ = 0;
    uint64_t layoutSum_ = 0;
    SaveNaming naming_ = {nullptr, nullptr};
    char lastName_[SAVE_NAME_MAX] = {};
    bool listing_ = false;
};

// The one save service. It starts with the memory manager's callback.
extern SaveMgr gSaveMgr;

// Reads a save file's header for the save menu: the first two values and the
// description (into buffer, size bytes, always terminated). SAVE_OK,
// SAVE_ERR_OPEN, SAVE_ERR_READ (a short file, or a description without its
// NUL) or SAVE_ERR_CUT (the description did not fit: size - 1 characters).
int GetSaveInfo(const char* path, char* buffer, uint16 size, uint16* value1, uint16* value2);
