// Fuzz target for the readers of the game's own outside data: the game
// globals record of a saved game (directly and through the archive
// callback), the application's state block, the progress files "charId.dat"
// and "done.dat", and the line tokenizer. The first byte picks the reader.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ARCHIVE.HPP"
#include "BYTES.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"

namespace {

void CheckRecordRoundTrip(const uint8* data, size_t size) {
    ByteReader r(data, size);
    GameGlobals out;
    if (!ReadGameGlobals(r, out)) return;
    // An accepted record writes back the same bytes, but for the run-time
    // words that are always written as 0.
    std::vector<uint8> want(data, data + GAME_GLOBALS_BYTES);
    for (size_t at : {size_t(0x000), size_t(0x008), size_t(0x300), size_t(0x314)})
        std::memset(want.data() + at, 0, 4);
    ByteWriter w;
    WriteGameGlobals(out, w);
    if (w.data() != want) std::abort();
}

void CheckCallback(const uint8* data, size_t size) {
    FILE* f = std::tmpfile();
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    gGlobals = GameGlobals();
    SaveRestoreGlobals(RESTORE_READ, f);
    std::fclose(f);
    // Whatever was read, the tables the story routines index stay in range.
    char name[8];
    MakeScenarioName(name, gGlobals.gameMode, gGlobals.level, 0);
    GetCinematicNumber(gGlobals.gameMode, gGlobals.level, 0);
    int32 stages[16];
    GetLegendStages(stages, gGlobals.legendRow);
    gGlobals = GameGlobals();
}

void CheckAppState(const uint8* data, size_t size) {
    ByteReader r(data, size);
    AppState s{};
    if (!ReadAppState(r, s)) return;
    if (!AppStateValid(s)) std::abort();
    ByteWriter w;
    WriteAppState(s, w);
    if (w.size() != APP_STATE_BYTES || std::memcmp(w.data().data(), data, APP_STATE_BYTES) != 0)
        std::abort();
}

void CheckTokens(const uint8* data, size_t size) {
    std::vector<char> line(data, data + size);
    line.push_back(0);
    char* t = FirstToken(line.data());
    for (int n = 0; t && n < 10000; ++n) {
        if (std::strlen(t) > 63) std::abort();
        t = NextToken();
    }
}

// The progress files in a scratch directory of their own.
void CheckFiles(const uint8* data, size_t size) {
    static std::string dir;
    if (dir.empty()) {
        char templ[] = "/tmp/vrh-fuzz-globals-XXXXXX";
        if (!mkdtemp(templ) || chdir(templ) != 0) std::abort();
        dir = templ;
        std::atexit([] {
            std::remove("charId.dat");
            std::remove("done.dat");
            rmdir(dir.c_str());
        });
    }
    for (const char* file : {"charId.dat", "done.dat"}) {
        FILE* f = std::fopen(file, "wb");
        if (!f) std::abort();
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    gGlobals = GameGlobals();
    if (NextCharId() < 1) std::abort();
    ReadDoneFlags();
    MarkDone(int32(size % 40));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8 pick = data[0];
    ++data;
    --size;
    switch (pick % 5) {
        case 0: CheckRecordRoundTrip(data, size); break;
        case 1: CheckCallback(data, size); break;
        case 2: CheckAppState(data, size); break;
        case 3: CheckTokens(data, size); break;
        default: CheckFiles(data, size); break;
    }
    return 0;
}
