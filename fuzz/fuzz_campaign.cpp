// campaign.dat, the hall of legends' file: any bytes read as the file. The
// reader takes at most the records the bytes hold, keeps only records whose
// fields may index the hall's tables, palettes and pictures, and points
// `current` at one of them or at none, and says whether anything was left
// out; what it keeps is written again and read back to the same records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "CAMPFILE.HPP"
#include "fuzz_support.hpp"

using namespace vrhfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HallFileImage image;
    if (!ParseHallFile(data, size, LEGEND_RECORD_BYTES, "campaign.dat", image)) {
        Check(size < CAMPAIGN_HEADER_BYTES, "a whole header refused");
        return 0;
    }
    Check(image.taken >= 0 && image.taken <= HALL_FILE_MAX_RECORDS, "records taken out of range");
    Check(image.records.size() == size_t(image.taken) * LEGEND_RECORD_BYTES, "records taken and bytes disagree");
    Check(CAMPAIGN_HEADER_BYTES + image.records.size() <= size, "more records than bytes");
    Check(!image.whole || CAMPAIGN_HEADER_BYTES + image.records.size() == size, "bytes left out of a whole file");
    Check(!image.cut || image.taken == HALL_FILE_MAX_RECORDS, "a cut file read short of the most records");
    const CampaignContents c = ParseCampaign(image);
    Check(c.records.size() <= size_t(image.taken), "more records than taken");
    Check(c.damaged == (!image.whole || c.records.size() < size_t(image.taken)),
          "a file that loses bytes on the way not counted as damaged");
    Check(c.cut == image.cut, "a cut file not told");
    Check(c.current >= -1 && c.current < int32(c.records.size()), "current names no record");
    for (const LegendRecord& r : c.records) {
        Check(LegendRecordFault(r) == nullptr, "a record kept that fails its checks");
        Check(std::memchr(r.name, 0, LEGEND_NAME_BYTES) != nullptr, "a name without its end");
    }

    const std::vector<uint8> again = CampaignBytes(c.header, c.records.data(), int32(c.records.size()),
                                                   c.current < 0 ? 0 : c.current);
    HallFileImage back;
    Check(ParseHallFile(again.data(), again.size(), LEGEND_RECORD_BYTES, "campaign.dat", back),
          "a written file does not read back");
    const CampaignContents d = ParseCampaign(back);
    Check(d.records.size() == c.records.size(), "records lost on the way");
    Check(std::memcmp(d.header.reserved, c.header.reserved, sizeof c.header.reserved) == 0,
          "reserved words changed on the way");
    for (size_t i = 0; i < c.records.size(); ++i)
        Check(std::memcmp(&d.records[i], &c.records[i], sizeof(LegendRecord)) == 0, "a record changed on the way");
    if (!c.records.empty()) Check(d.current == (c.current < 0 ? 0 : c.current), "current moved on the way");
    return 0;
}
