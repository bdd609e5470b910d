// A saved game of the tutorial's battle (a saved game is outside input:
// players pass them around) with two of its lessons over it: the first one
// open, and an event's lesson waiting to open. A copy with bytes of one of
// the two lessons changed is restored through the save service as the main
// loop restores a slot: the restore either refuses the file, leaving the
// running game exactly as it was, or takes it, and the battle it brought
// plays on (a waiting lesson opening, pages turned, the lesson closed);
// then the unchanged save is restored again.
//
// Input: u8 which lesson, u8 width (odd: the changes are 32-bit words), then
// pairs of u16 offset (into the lesson's bytes) and the new byte or word.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "SAVEMGR.HPP"
#include "TUTORIAL.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_game.hpp"
#include "file_linux.hpp"
#include "fuzz_support.hpp"
#include "saved_game.hpp"

using namespace vrhfuzz;
namespace fs = std::filesystem;

namespace {

constexpr int kSaved = 1, kDamaged = 2;
constexpr uint8 kScanC = 46;

void WriteSlot(int slot, const std::vector<uint8>& bytes) {
    const fs::path p = fs::path(OsSaveDir()) / (std::to_string(slot) + ".sav");
    PutFile(p.string(), bytes.data(), bytes.size());
}

// Restores the slot as the main loop does at the end of a pass.
void RestoreSlot(int slot) {
    restoreNum = uint16(slot);
    MainSaveRestore();
}

struct SavedTutorial {
    SavedGame save;
    std::vector<SavedGame::Object> lessons;
    SavedTutorial() {
        StartProgram("tutorial_save");
        Check(EnterBattle(TUTORIAL_SCENARIO, GM_TUTORIAL), "the tutorial does not start");
        Play(2);
        Check(AFindObject<Tutorial>(grip(gContextMgr->Contexts().GetValue(1))) != nullptr, "no first lesson");
        CurrentWorld()->TriggerTutorial(0, true);
        save = CaptureSavedGame();
        for (const SavedGame::Object& o : save.objects)
            if (AFindObject<Tutorial>(o.g)) lessons.push_back(o);
        Check(lessons.size() == 2, "not the two lessons");
        WriteSlot(kSaved, save.file);
        RestoreSlot(kSaved);
        Check(InBattle(), "the tutorial's own save does not restore");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SavedTutorial tutorial;
    const SavedGame& game = tutorial.save;
    if (size < 2) return 0;
    Input in(data, size);
    const SavedGame::Object& lesson = tutorial.lessons[in.u8() % tutorial.lessons.size()];
    const bool words = in.u8() & 1;
    if (lesson.size == 0) return 0;
    std::vector<uint8> file = game.file;
    while (in.left() >= (words ? 6u : 3u)) {
        const size_t offset = lesson.at + in.u16() % lesson.size;
        if (words) {
            const uint32 v = in.u32();
            for (size_t k = 0; k < 4 && offset + k < lesson.at + lesson.size; ++k)
                file[offset + k] = uint8(v >> (8 * k));
        } else {
            file[offset] = in.u8();
        }
    }

    WriteSlot(kDamaged, file);
    static GameImage clean;
    static bool cleanValid = false;
    if (!cleanValid) {
        clean = TakeImage();
        cleanValid = true;
    }
    const uint16* version = gGlobals.saveVersion;
    const int r = gSaveMgr.Load(kDamaged, version[0], version[1], version[2]);
    if (r != SAVE_OK && r != SAVE_ERR_LEFTOVER) {
        CheckUnchanged(clean);
        return 0;
    }
    // Taken: again as the main loop restores it, and played on: the waiting
    // lesson's time comes, pages turn until the lessons are over.
    cleanValid = false;
    RestoreSlot(kDamaged);
    for (int i = 0; i < 30 && InBattle(); ++i) {
        Play(3);
        if (i % 3 == 0) APostEvent(EV_KEY_DOWN, kScanC);
    }
    if (!InBattle()) EnterBattle(TUTORIAL_SCENARIO, GM_TUTORIAL);
    RestoreSlot(kSaved);
    Check(InBattle(), "the tutorial's own save does not restore after a damaged one");
    return 0;
}
