// The hall files: campaign.dat (the hall of legends) and netcamp.dat (the
// net hall) are a 48-byte CampaignHeader followed by `count` records of one
// fixed size, little-endian, sorted ascending by their score. This file pair
// holds the header, the reading, sorting and writing of a hall file whole,
// and the record of campaign.dat (LegendRecord); NETCAMP holds netcamp.dat's.
//
// CampaignHeader (48 bytes):
//   0   int32       count: the records that follow
//   4   int32       current: index (0-based, file order) of the record last
//                   merged; the one shown first from the main menu
//   8   10 x int32  reserved: zero in a new file, carried through unchanged
//
// LegendRecord (184 bytes), one legend of campaign.dat:
//   0   int32       character id (the merge's key)
//   4   uint8       deleted flag: 0 in the file (1 only in memory, after the
//                   delete button; such records are never written)
//   5   3 bytes     padding: written 0, ignored on reading
//   8   int32       stages played (0-16), the rows of the stage list
//   12  int32       legendCode: row 0-59 of the legend stage table
//   16  int32       head picture (an ANIM of the portrait heads)
//   20  int32       face picture (an ANIM of the faces of any category)
//   24  int32       body picture (an ANIM of the bodies)
//   28  int32       colour code: colour ramp (0-3) x 2 + variant bit
//   32  char[40]    name, NUL-terminated
//   72  int32       total score (the sort key)
//   76  int32       possible score
//   80  16 x int32  score of each stage, stage i at index i
//   144 40 bytes    zero in a new record, carried through by an update
//
// BOTH FILES ARE OUTSIDE INPUT (players keep and pass them around). Reading
// takes the whole file, at most HALL_FILE_MAX_RECORDS records, and never
// trusts `count`: a count that is negative or larger than the whole records
// the file holds reads the records that are there (logged), a larger file's
// tail past `count` is ignored. A campaign.dat record that fails a check
// (LegendRecordFault) is dropped with a logged line, and `current` follows
// the record it named through the drops (it names no record, -1, when that
// one was dropped or it was out of range). A file of more records than the
// hall takes is cut: it is read in part and must never be written back from
// what was read.
//
// Writing is whole or not at all: the file is written to a temporary file
// beside it and renamed over the old one only when every byte reached the
// disk, so a failed write keeps the old file and leaves no stale tail. A
// file whose reading left something out (a damaged record, bytes after its
// records, a count that does not match them) would lose it when written
// from what was read: its bytes are first kept beside it, under the name
// with a number in place of its extension, the first free one from 001
// ("campaign.001"), and the new file is written only once that copy stands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include "BYTES.HPP"
#include "TYPES.HPP"
#include "os_linux.hpp"

constexpr size_t CAMPAIGN_HEADER_BYTES = 48;
constexpr int CAMPAIGN_RESERVED_WORDS = 10;
// The most records a hall file is read with (more are left unread).
constexpr int32 HALL_FILE_MAX_RECORDS = 10000;

constexpr const char* CAMPAIGN_FILE = "campaign.dat";

struct CampaignHeader {
    int32 count;
    int32 current;
    int32 reserved[CAMPAIGN_RESERVED_WORDS];
};
static_assert(sizeof(CampaignHeader) == CAMPAIGN_HEADER_BYTES && std::is_trivial_v<CampaignHeader>);

void WriteCampaignHeader(const CampaignHeader& h, ByteWriter& w);
// False (out zeroed) when fewer than 48 bytes are left.
bool ReadCampaignHeader(ByteReader& r, CampaignHeader& out);

// What reading a hall file found.
enum HallFileState {
    HALL_FILE_READ,        // the header and the records below
    HALL_FILE_MISSING,     // there is no such file
    HALL_FILE_UNREADABLE,  // it is there but cannot be read (it is left alone)
    HALL_FILE_NO_HEADER,   // it holds fewer than 48 bytes
};

// A hall file's header as it stands in the file and the bytes of the whole
// records taken from it (taken x recordBytes).
struct HallFileImage {
    CampaignHeader header;
    std::vector<uint8> records;
    int32 taken;
    // Every byte of the file was taken: its header counts the whole records
    // that follow and nothing comes after them (an empty file too).
    bool whole;
    // It holds more records than the hall takes.
    bool cut;
};

// Splits a file's bytes as described above; name is for the log. False,
// with nothing taken, for fewer than 48 bytes.
bool ParseHallFile(const uint8* data, size_t size, size_t recordBytes, const char* name, HallFileImage& out);
// Reads a hall file of the data directory (never more bytes than the most
// records the hall takes and one record more).
HallFileState ReadHallFile(const char* name, size_t recordBytes, HallFileImage& out);
// The character ids of every whole record a hall file holds (the damaged
// ones and those past its count too; at most HALL_FILE_MAX_RECORDS + 1),
// none when it cannot be read.
std::vector<int32> HallFileIds(const char* name, size_t recordBytes);
// The bytes of a hall file: the header, then the records' bytes.
std::vector<uint8> HallFileBytes(const CampaignHeader& header, const std::vector<uint8>& records);
// The name of the progress file `name` as the data directory holds it: the
// file the readers find, whatever its letter case (a copy from a DOS
// machine holds CAMPAIGN.DAT), else `name` itself. The writers replace that
// file, never put a second one of another case beside it.
std::string ProgressFileName(const char* name);
// Writes the bytes as the new file; false, the old file kept and the failure
// logged, when it cannot. With keepOld the old file's bytes are first kept
// beside it (see the top of this file; *keptAs, when given, gets the copy's
// name); a copy that cannot be made leaves the old file as it is and writes
// nothing. The file written is the one ProgressFileName finds.
bool WriteHallFile(const char* name, const std::vector<uint8>& bytes, bool keepOld = false,
                   std::string* keptAs = nullptr);

// Sorts a hall file's records ascending by compare (-1, 0 or 1); records that
// compare equal keep their order. *current, an index or -1, follows its
// record.
template <class Record, class Compare>
void SortHallRecords(Record* records, int32 count, int32* current, Compare compare) {
    if (count < 2) return;
    std::vector<int32> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32 a, int32 b) { return compare(records[a], records[b]) < 0; });
    std::vector<Record> sorted(static_cast<size_t>(count));
    int32 moved = -1;
    for (int32 i = 0; i < count; ++i) {
        sorted[size_t(i)] = records[order[size_t(i)]];
        if (current && order[size_t(i)] == *current) moved = i;
    }
    std::copy(sorted.begin(), sorted.end(), records);
    if (current) *current = moved;
}

// A hall file's records as read (Contents: its header, records, `current`,
// and whether the file was cut or lost something on the way), from an
// image: each record read by read and checked by fault; one that fails is
// dropped with a logged line, and `current` follows the record it named
// through the drops (-1 when it names none). At most `most` good records
// are kept; the file counts as cut when one more was there.
template <class Contents, class Record>
Contents ParseHallRecords(const HallFileImage& image, const char* name, bool (*read)(ByteReader&, Record&),
                          const char* (*fault)(const Record&, bool), size_t most) {
    Contents out{};
    out.header = image.header;
    out.current = -1;
    out.cut = image.cut;
    out.damaged = !image.whole;
    ByteReader r(image.records);
    for (int32 i = 0; i < image.taken; ++i) {
        Record rec;
        if (!read(r, rec)) break;
        if (const char* why = fault(rec, false)) {
            OsLog("%s: record %d (id %d) is left out: %s", name, int(i), int(rec.id), why);
            out.damaged = true;
            continue;
        }
        if (out.records.size() == most) {
            OsLog("%s: only its first %d good records are taken", name, int(most));
            out.cut = true;
            break;
        }
        if (i == image.header.current) out.current = int32(out.records.size());
        out.records.push_back(rec);
    }
    return out;
}

// Reads a hall file of the data directory into Contents through parse; out
// is filled when the result is HALL_FILE_READ (a file too short for its
// header counts as damaged unless it is empty).
template <class Contents>
HallFileState ReadHallContents(const char* name, size_t recordBytes, Contents (*parse)(const HallFileImage&),
                               Contents& out) {
    HallFileImage image;
    const HallFileState state = ReadHallFile(name, recordBytes, image);
    if (state == HALL_FILE_READ) out = parse(image);
    if (state == HALL_FILE_NO_HEADER) out.damaged = !image.whole;
    return state;
}

// The bytes of a hall file holding the records not marked deleted (each
// appended by write), with a header of their count, `current` and the
// header's reserved words.
template <class Record>
std::vector<uint8> HallRecordsBytes(const CampaignHeader& header, const Record* records, int32 count, int32 current,
                                    void (*write)(const Record&, ByteWriter&)) {
    CampaignHeader h = header;
    h.count = 0;
    h.current = current;
    ByteWriter w;
    for (int32 i = 0; i < count; ++i) {
        if (records[i].deleted) continue;
        write(records[i], w);
        ++h.count;
    }
    return HallFileBytes(h, w.data());
}

// ---------------------------------------------------------------------------
// campaign.dat (netcamp.dat's records are in NETCAMP.HPP)

constexpr size_t LEGEND_RECORD_BYTES = 184;
constexpr size_t LEGEND_NAME_BYTES = 40;
constexpr size_t LEGEND_SPARE_BYTES = 40;
constexpr int LEGEND_STAGE_SCORES = 16;
constexpr int32 LEGEND_CODES = 60;
constexpr int32 LEGEND_COLOURS = 8;

// One legend, in memory as in the file (plain bytes, no pointers: the hall
// keeps its records in a block of a grip, saved with the room).
struct LegendRecord {
    int32 id;
    uint8 deleted;
    uint8 padding[3];
    int32 stages;
    int32 legendCode;
    int32 head;
    int32 face;
    int32 body;
    int32 colour;
    char name[LEGEND_NAME_BYTES];
    int32 score;
    int32 possible;
    int32 stageScores[LEGEND_STAGE_SCORES];
    uint8 spare[LEGEND_SPARE_BYTES];
};
static_assert(sizeof(LegendRecord) == LEGEND_RECORD_BYTES && std::is_trivial_v<LegendRecord>);
static_assert(offsetof(LegendRecord, stages) == 8 && offsetof(LegendRecord, colour) == 28);
static_assert(offsetof(LegendRecord, name) == 32 && offsetof(LegendRecord, score) == 72);
static_assert(offsetof(LegendRecord, stageScores) == 80 && offsetof(LegendRecord, spare) == 144);

// Appends the 184 bytes (the padding as 0).
void WriteLegendRecord(const LegendRecord& r, ByteWriter& w);
// Reads 184 bytes field by field (the padding as 0); a short read leaves the
// reader failed and out zeroed.
bool ReadLegendRecord(ByteReader& r, LegendRecord& out);
// Why a record cannot be shown or indexed by (null when it can): the stages,
// legendCode, colour code, name terminator, the head, face and body
// pictures, and the deleted flag, which a file never holds set
// (allowDeleted lets it through, for records in memory).
const char* LegendRecordFault(const LegendRecord& r, bool allowDeleted = false);

// campaign.dat as read: the usable records in file order, the header as the
// file had it, `current` turned into an index of records (-1 for none),
// whether it was cut (more records than the hall takes: it must not be
// written from them) and whether its reading left something out (it is
// kept beside it before it is written from them).
struct CampaignContents {
    CampaignHeader header;
    std::vector<LegendRecord> records;
    int32 current;
    bool cut;
    bool damaged;
};
// The records of a hall file image, checked (see the top of this file).
CampaignContents ParseCampaign(const HallFileImage& image);
// Reads campaign.dat; out is filled when the result is HALL_FILE_READ.
HallFileState ReadCampaignFile(CampaignContents& out);
// The bytes of campaign.dat holding the records not marked deleted, with a
// header of their count, `current` and the header's reserved words.
std::vector<uint8> CampaignBytes(const CampaignHeader& header, const LegendRecord* records, int32 count,
                                 int32 current);
// Writes those bytes as campaign.dat (whole or not at all; keepOld and
// keptAs as for WriteHallFile).
bool WriteCampaignFile(const CampaignHeader& header, const LegendRecord* records, int32 count, int32 current,
                       bool keepOld = false, std::string* keptAs = nullptr);
