// netcamp.dat, the net hall's file: any bytes read as the file. The reader
// takes at most the records the bytes hold, keeps only records whose fields
// may be drawn, offered to the character exchange and merged into, and
// points `current` at one of them or at none; a link game merged into a kept
// record leaves it one that passes its checks; what is kept, merged and
// sorted is written again and read back to the same records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "NETCAMP.HPP"
#include "VRH.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HallFileImage image;
    if (!ParseHallFile(data, size, NETCAMP_RECORD_BYTES, NETCAMP_FILE, image)) {
        Check(size < CAMPAIGN_HEADER_BYTES, "a whole header refused");
        return 0;
    }
    Check(image.taken >= 0 && image.taken <= HALL_FILE_MAX_RECORDS, "records taken out of range");
    Check(image.records.size() == size_t(image.taken) * NETCAMP_RECORD_BYTES, "records taken and bytes disagree");
    Check(CAMPAIGN_HEADER_BYTES + image.records.size() <= size, "more records than bytes");
    NetCampContents c = ParseNetCamp(image);
    Check(c.records.size() <= size_t(image.taken), "more records than taken");
    Check(c.records.size() <= size_t(NETCAMP_MAX_RECORDS), "more records than the hall holds");
    Check(c.current >= -1 && c.current < int32(c.records.size()), "current names no record");
    for (const NetCampRecord& r : c.records) Check(NetCampRecordFault(r) == nullptr, "a record kept that fails its checks");

    // A link game of the first record's character, against an opponent the
    // input names, merged into every record of that id (as the net hall does).
    if (!c.records.empty()) {
        GameGlobals g;
        const NetCampRecord& first = c.records[0];
        g.playerChar.id = first.id;
        g.opponentChar.id = size > 48 ? int32(data[size - 1]) : 0;
        g.opponentChar.SetName(first.name);
        g.lastBattleWon = uint8(size & 1);
        g.assessTotalA = first.score;
        for (NetCampRecord& r : c.records)
            if (r.id == g.playerChar.id) {
                MergeNetGame(r, g);
                Check(NetCampRecordFault(r) == nullptr, "a merge made a record fail its checks");
            }
        SortNetCampRecords(c.records.data(), int32(c.records.size()), &c.current);
        for (size_t i = 1; i < c.records.size(); ++i)
            Check(CompareNetCampRecords(c.records[i - 1], c.records[i]) <= 0, "records out of order");
    }

    const int32 current = c.current < 0 ? 0 : c.current;
    const std::vector<uint8> again = NetCampBytes(c.header, c.records.data(), int32(c.records.size()), current);
    HallFileImage back;
    Check(ParseHallFile(again.data(), again.size(), NETCAMP_RECORD_BYTES, NETCAMP_FILE, back),
          "a written file does not read back");
    const NetCampContents d = ParseNetCamp(back);
    Check(d.records.size() == c.records.size(), "records lost on the way");
    Check(std::memcmp(d.header.reserved, c.header.reserved, sizeof c.header.reserved) == 0,
          "reserved words changed on the way");
    for (size_t i = 0; i < c.records.size(); ++i) {
        NetCampRecord want = c.records[i];
        std::memset(want.padding, 0, sizeof want.padding);
        Check(std::memcmp(&d.records[i], &want, sizeof(NetCampRecord)) == 0, "a record changed on the way");
    }
    if (!c.records.empty()) Check(d.current == current, "current moved on the way");
    return 0;
}
