// Text tables and squibs.
//
// A squib is one numbered text of a text table (resource type 8). It is
// addressed by (group, id): the table's number is the group plus the
// language base (0 English, 1 German, 2 French), so the three languages of a
// group are neighbouring tables. A text table, little-endian:
//   0        u32  count n
//   4 + 8k   u32  offset of entry k's text, from the start of the text area
//   8 + 8k   u32  id of entry k; entries sorted ascending by id
//   4 + 8n   ...  the text area: NUL-terminated strings
// A lookup never reads outside the table: an entry whose offset lies past
// the table, or whose text runs to the table's end without a NUL, is not
// found.
#pragma once

#include "RESOURCE.HPP"
#include "TYPES.HPP"

constexpr uint8 SQUIB_RES_CID = CID_SQUIBRES;

// A text-table handle (class id 10). Savable (see AutoRes).
class SquibRes : public AutoRes {
public:
    SquibRes();
    explicit SquibRes(ReviveTag t) : AutoRes(t) {}
    ~SquibRes() override;
    // Its own record: the one byte it adds.
    int Archive(uint16 mode, FILE* file) override;

    // The text of entry id of table group + language base, locked in the
    // table until the next lookup or the handle's end. Not found: null when
    // quiet, else fatal "Can't find squib %d - %d" (table, id).
    virtual const char* GetSquib(int32 group, uint32 id, bool quiet);
    virtual void UnlockIfValid();

    // The shared language base: 0 English, 1 German, 2 French.
    static void SetBase(int32 language);
    static int32 Base();

private:
    uint8 unused_;  // a byte the archive record carries; nothing sets it
};
