// The hall files and campaign.dat's records (CAMPFILE.HPP).
#include "CAMPFILE.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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
    out.whole = size == 0;
    ByteReader r(data, size);
    if (recordBytes == 0 || !ReadCampaignHeader(r, out.header)) return false;
    const size_t whole = r.remaining() / recordBytes;
    const bool tail = r.remaining() % recordBytes != 0;
    const int32 declared = out.header.count;
    size_t take = whole;
    if (declared >= 0 && size_t(declared) <= whole) {
        take = size_t(declared);
        if (take < whole || tail) OsLog("%s: the bytes after its %d records are left out", name, int(declared));
    } else {
        OsLog("%s: its header counts %d records, it holds %zu", name, int(declared), whole);
    }
    out.whole = declared >= 0 && size_t(declared) == whole && !tail;
    if (take > size_t(HALL_FILE_MAX_RECORDS)) {
        OsLog("%s: only its first %d records are taken", name, int(HALL_FILE_MAX_RECORDS));
        take = size_t(HALL_FILE_MAX_RECORDS);
        out.cut = true;
        out.whole = false;
    }
    const uint8* bytes = r.view(take * recordBytes);
    if (bytes) out.records.assign(bytes, bytes + take * recordBytes);
    out.taken = bytes ? int32(take) : 0;
    return true;
}

namespace {

// The bytes of a hall file, at most the header and one record more than
// the hall takes (the bytes after them cannot change what is read, only
// that the file is cut).
HallFileState ReadHallBytes(const char* name, size_t recordBytes, std::vector<uint8>& bytes) {
    bytes.clear();
    FILE* f = OsFileOpen(name, "rb");
    if (!f) {
        if (OsResolveNoCase(name)) {
            OsLog("%s cannot be read; it is left as it is", name);
            return HALL_FILE_UNREADABLE;
        }
        return HALL_FILE_MISSING;
    }
    const size_t limit = CAMPAIGN_HEADER_BYTES + size_t(HALL_FILE_MAX_RECORDS + 1) * recordBytes;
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
    return HALL_FILE_READ;
}

// Keeps the bytes of the hall file `name` beside it, as "<stem>.<nnn>" with
// the first free number; *copy is that name, or empty when there is nothing
// to keep (no file, or an empty one). False when the copy cannot be made.
bool KeepHallFile(const char* name, std::string* copy) {
    copy->clear();
    FILE* in = OsFileOpen(name, "rb");
    if (!in) return !OsResolveNoCase(name);
    // The name's own extension gives way to the number: short enough for
    // the popup that names it.
    const std::string stem(name, std::strcspn(name, "."));
    std::string candidate;
    for (int i = 1; i <= 999 && candidate.empty(); ++i) {
        char number[8];
        std::snprintf(number, sizeof number, ".%03d", i);
        if (!OsResolveNoCase((stem + number).c_str())) candidate = stem + number;
    }
    FILE* out = candidate.empty() ? nullptr : OsFileBeginReplace(candidate.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    uint8 chunk[65536];
    size_t n = 0, copied = 0;
    bool ok = true;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        ok = std::fwrite(chunk, 1, n, out) == n;
        copied += n;
    }
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    // An empty file holds nothing to keep.
    if (!OsFileEndReplace(out, ok && copied > 0)) return ok && copied == 0;
    *copy = std::move(candidate);
    return true;
}

}  // namespace

HallFileState ReadHallFile(const char* name, size_t recordBytes, HallFileImage& out) {
    out = HallFileImage{};
    std::vector<uint8> bytes;
    const HallFileState state = ReadHallBytes(name, recordBytes, bytes);
    if (state != HALL_FILE_READ) return state;
    if (!ParseHallFile(bytes.data(), bytes.size(), recordBytes, name, out)) {
        OsLog("%s holds no header (%d bytes)", name, int(bytes.size()));
        return HALL_FILE_NO_HEADER;
    }
    return HALL_FILE_READ;
}

std::vector<int32> HallFileIds(const char* name, size_t recordBytes) {
    std::vector<int32> ids;
    std::vector<uint8> bytes;
    if (recordBytes < sizeof(int32) || ReadHallBytes(name, recordBytes, bytes) != HALL_FILE_READ) return ids;
    for (size_t at = CAMPAIGN_HEADER_BYTES; at + recordBytes <= bytes.size(); at += recordBytes) {
        ByteReader r(bytes.data() + at, sizeof(int32));
        ids.push_back(r.i32());
    }
    return ids;
}

std::vector<uint8> HallFileBytes(const CampaignHeader& header, const std::vector<uint8>& records) {
    ByteWriter w;
    WriteCampaignHeader(header, w);
    w.bytes(records.data(), records.size());
    return w.data();
}

std::string ProgressFileName(const char* name) {
    if (auto found = OsResolveNoCase(name)) return *found;
    return name;
}

bool WriteHallFile(const char* name, const std::vector<uint8>& bytes, bool keepOld, std::string* keptAs) {
    if (keptAs) keptAs->clear();
    std::string copy;
    if (keepOld && !KeepHallFile(name, &copy)) {
        OsLog("%s is damaged and its bytes cannot be kept beside it; it is left as it is", name);
        return false;
    }
    FILE* f = OsFileBeginReplace(ProgressFileName(name).c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || !OsFileEndReplace(f, written)) {
        if (f)
            OsLog("%s could not be written whole; the old one is kept", name);
        else
            OsLog("%s cannot be written; the old one is kept", name);
        // The old file stands: its copy is not needed.
        if (!copy.empty()) std::remove(copy.c_str());
        return false;
    }
    if (!copy.empty()) {
        OsLog("%s was damaged: what it held is kept as %s", name, copy.c_str());
        if (keptAs) *keptAs = copy;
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

bool WriteCampaignFile(const CampaignHeader& header, const LegendRecord* records, int32 count, int32 current,
                       bool keepOld, std::string* keptAs) {
    return WriteHallFile(CAMPAIGN_FILE, CampaignBytes(header, records, count, current), keepOld, keptAs);
}
