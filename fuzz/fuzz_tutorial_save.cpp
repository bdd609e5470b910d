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
#include <vector>

#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "TUTORIAL.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_game.hpp"
#include "fuzz_support.hpp"
#include "saved_battle.hpp"
#include "saved_game.hpp"

using namespace vrhfuzz;

namespace {

constexpr int kSaved = 1, kDamaged = 2;
constexpr uint8 kScanC = 46;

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
    ChangeBytes(in, words, file, lesson.at, lesson.size);
    if (!LoadChangedSlot(kDamaged, file)) return 0;
    // Taken: again as the main loop restores it, and played on: the waiting
    // lesson's time comes, pages turn until the lessons are over.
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
