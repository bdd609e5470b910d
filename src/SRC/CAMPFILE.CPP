// The hall files and campaign.dat's records (CAMPFILE.HPP).
#include "CAMPFILE.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MAKECHAR.HPP"
#include "file_linux.hpp"
#include "os_linux.hpp"

void WriteCampaignHeader(const CampaignHeader& h, ByteWriter& w) {
    w.i32(h.count);
    w.i32(h.current);
    for (int32 v : h.reserved) w.i32(v);
}

bool ReadCampaignHeader(ByteReader& r, CampaignHeader& out) {
    out = CampaignHeader{};
    if (!r.need(CAMPAIGN_HEADER_BYTES)) return false;
    out.count = r.i32();
    out.current = r.i32();
    for (int32& v : out.reserved) v = r.i32();
    return r.ok();
}

bool ParseHallFile(const uint8* data, size_t size, size_t recordBytes, const char* name, HallFileImage& out) {
    out = HallFileImage{};
    ByteReader r(data, size);
    if (recordBytes == 0 || !ReadCampaignHeader(r, out.header)) return false;
    size_t whole = r.remaining() / recordBytes;
    if (whole > size_t(HALL_FILE_MAX_RECORDS)) whole = size_t(HALL_FILE_MAX_RECORDS);
    const int32 declared = out.header.count;
    int32 take = int32(whole);
    if (declared >= 0 && size_t(declared) <= whole) {
        take = declared;
        if (size_t(declared) < whole || r.remaining() % recordBytes)
            OsLog("%s: the bytes after its %d records are left out", name, int(declared));
    } else {
        OsLog("%s: its header counts %d records, it holds %d", name, int(declared), int(whole));
    }
    const uint8* bytes = r.view(size_t(take) * recordBytes);
    if (bytes) out.records.assign(bytes, bytes + size_t(take) * recordBytes);
    out.taken = bytes ? take : 0;
    return true;
}

HallFileState ReadHallFile(const char* name, size_t recordBytes, HallFileImage& out) {
    out = HallFileImage{};
    FILE* f = OsFileOpen(name, "rb");
    if (!f) {
        if (OsResolveNoCase(name)) {
            OsLog("%s cannot be read; it is left as it is", name);
            return HALL_FILE_UNREADABLE;
        }
        return HALL_FILE_MISSING;
    }
    // Never more than the most records the hall takes (and one byte to see
    // that there is more).
    const size_t limit = CAMPAIGN_HEADER_BYTES + size_t(HALL_FILE_MAX_RECORDS) * recordBytes + 1;
    std::vector<uint8> bytes;
    uint8 chunk[4096];
    size_t n = 0;
    while (bytes.size() < limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + std::min(n, limit - bytes.size()));
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        OsLog("%s cannot be read; it is left as it is", name);
        return HALL_FILE_UNREADABLE;
    }
    if (!ParseHallFile(bytes.data(), bytes.size(), recordBytes, name, out)) {
        OsLog("%s holds no header (%d bytes)", name, int(bytes.size()));
        return HALL_FILE_NO_HEADER;
    }
    return HALL_FILE_READ;
}

std::vector<uint8> HallFileBytes(const CampaignHeader& header, const std::vector<uint8>& records) {
    ByteWriter w;
    WriteCampaignHeader(header, w);
    w.bytes(records.data(), records.size());
    return w.data();
}

bool WriteHallFile(const char* name, const std::vector<uint8>& bytes) {
    FILE* f = OsFileBeginReplace(name, "wb");
    if (!f) {
        OsLog("%s cannot be written; the old one is kept", name);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!OsFileEndReplace(f, written)) {
        OsLog("%s could not be written whole; the old one is kept", name);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// campaign.dat

void WriteLegendRecord(const LegendRecord& r, ByteWriter& w) {
    w.i32(r.id);
    w.u8(r.deleted);
    w.zeros(3);
    for (int32 v : {r.stages, r.legendCode, r.head, r.face, r.body, r.colour}) w.i32(v);
    w.bytes(r.name, LEGEND_NAME_BYTES);
    w.i32(r.score);
    w.i32(r.possible);
    for (int32 v : r.stageScores) w.i32(v);
    w.bytes(r.spare, LEGEND_SPARE_BYTES);
}

bool ReadLegendRecord(ByteReader& r, LegendRecord& out) {
    out = LegendRecord{};
    if (!r.need(LEGEND_RECORD_BYTES)) return false;
    out.id = r.i32();
    out.deleted = r.u8();
    r.skip(3);
    for (int32* v : {&out.stages, &out.legendCode, &out.head, &out.face, &out.body, &out.colour}) *v = r.i32();
    r.bytes(out.name, LEGEND_NAME_BYTES);
    out.score = r.i32();
    out.possible = r.i32();
    for (int32& v : out.stageScores) v = r.i32();
    r.bytes(out.spare, LEGEND_SPARE_BYTES);
    return r.ok();
}

const char* LegendRecordFault(const LegendRecord& r, bool allowDeleted) {
    if (r.deleted > (allowDeleted ? 1 : 0)) return "a deleted flag";
    if (r.stages < 0 || r.stages > LEGEND_STAGE_SCORES) return "stages played out of range";
    if (r.legendCode < 0 || r.legendCode >= LEGEND_CODES) return "a legend code out of range";
    if (r.colour < 0 || r.colour >= LEGEND_COLOURS) return "a colour code out of range";
    if (!std::memchr(r.name, 0, LEGEND_NAME_BYTES)) return "a name without its end";
    if (!MakeChar::IsHeadPicture(r.head)) return "no head picture";
    if (!MakeChar::IsFacePicture(r.face)) return "no face picture";
    if (!MakeChar::IsBodyPicture(r.body)) return "no body picture";
    return nullptr;
}

CampaignContents ParseCampaign(const HallFileImage& image) {
    // An image holds at most HALL_FILE_MAX_RECORDS: every good one is kept.
    return ParseHallRecords<CampaignContents>(image, CAMPAIGN_FILE, ReadLegendRecord, LegendRecordFault,
                                              size_t(HALL_FILE_MAX_RECORDS));
}

HallFileState ReadCampaignFile(CampaignContents& out) {
    return ReadHallContents(CAMPAIGN_FILE, LEGEND_RECORD_BYTES, ParseCampaign, out);
}

std::vector<uint8> CampaignBytes(const CampaignHeader& header, const LegendRecord* records, int32 count,
                                 int32 current) {
    return HallRecordsBytes(header, records, count, current, WriteLegendRecord);
}

bool WriteCampaignFile(const CampaignHeader& header, const LegendRecord* records, int32 count, int32 current) {
    return WriteHallFile(CAMPAIGN_FILE, CampaignBytes(header, records, count, current));
}
