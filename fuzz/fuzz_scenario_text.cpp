// Feeds arbitrary bytes to the battle's view of a scenario text: the copy of
// its lines and their tokens, as the scenario's section readers take them.
// Whatever the bytes, the copy holds at most 130 lines of at most 79
// characters, and every token, number and side reads within its line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WORLDSCN.HPP"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ScenarioLines lines = ScenarioLines::FromBytes(data, size);
    Check(lines.Count() >= 0 && lines.Count() <= SCENARIO_LINES_MAX);
    Check(lines.Line(-1)[0] == 0 && lines.Line(lines.Count())[0] == 0);
    for (int32 i = 0; i < lines.Count(); ++i) {
        const char* line = lines.Line(i);
        Check(std::strlen(line) < SCENARIO_LINE_BYTES);
        for (bool upper : {false, true}) {
            const ScenarioTokens t(line, upper);
            Check(t.Count() < SCENARIO_LINE_BYTES);
            for (size_t k = 0; k <= t.Count(); ++k) {
                Check(t[k].size() < SCENARIO_LINE_BYTES);
                Check(t[k].find('_') == std::string::npos);
                (void)t.Number(k);
                const int32 win = WinTokenSide(t[k]);
                Check(win >= -1 && win <= 4 && win != 3);
                const int32 side = UnitTokenSide(t[k]);
                Check(side >= 0 && side <= 4 && side != 3);
            }
        }
    }
    return 0;
}
