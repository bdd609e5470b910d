// A saved game of a running battle (a saved game is outside input: players
// pass them around): the skirmish played by the computer until units fight,
// a missile is in the air and the opponent has its units on missions, with
// a dialog, an animator and a slider beside it, then saved. A copy with bytes of one saved object or one manager's record
// changed is restored through the save service as the main loop restores a
// slot: the restore either refuses the file, leaving the running game
// exactly as it was, or takes it, and the battle it brought plays on; then
// the unchanged save is restored again.
//
// Input: u8 what (an index into the saved objects and, after them, the
// records), u8 width (odd: the changes are 32-bit words), then pairs of u16
// offset (into what was chosen) and the new byte or word.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "AI.HPP"
#include "DIALOG.HPP"
#include "MOVERS.HPP"
#include "PROJECTL.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "UTILITY.HPP"
#include "VRH_DG.HPP"
#include "VRH.HPP"
#include "WORLD.HPP"
#include "battle_game.hpp"
#include "fuzz_support.hpp"
#include "saved_battle.hpp"
#include "saved_game.hpp"

using namespace vrhfuzz;

namespace {

constexpr int kSaved = 1, kDamaged = 2;

bool MissileFlying(World& w) {
    ViewPort& v = w.View();
    for (int32 i = 0; i <= v.HighestSlot(); ++i)
        if (grip g = v.Slot(i); g && AFindObject<Projectile>(g)) return true;
    return false;
}

bool OnMissions(World& w) {
    for (int32 side : {2, 4}) {
        List& l = w.Units().SideList(side);
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode())
            if (Unit* u = AFindObject<Unit>(grip(n->value)); u && u->aiMission != 0) return true;
    }
    return false;
}

bool Fighting(World& w) {
    for (int32 side = 0; side < SIDES; ++side) {
        List& l = w.Units().SideList(side);
        for (ListNode* n = l.FirstNode(); n; n = l.NextNode())
            if (Unit* u = AFindObject<Unit>(grip(n->value)); u && u->currentAction == UA_ATTACK) return true;
    }
    return false;
}

// What a saved game may also name that the skirmish itself makes none of:
// an engine dialog with a label, a text box and a button, a sprite's
// animator, a slider. They join the battle (the dialog closed, the sprite
// hidden, the slider off the panel's controls), so that their restore
// checks meet damaged bytes too.
void AddObjectsTheSkirmishLacks(World& w) {
    Dialog* d = new Dialog;
    d->SetWindow(0, 0, 0, 0, 255);
    ControlDesc label;
    label.x = label.y = 5;
    label.text = "label";
    d->AddLabel(label, 0, 0);
    ControlDesc box;
    box.x = 5;
    box.y = 15;
    box.text = "text";
    box.length = 12;
    d->AddTextBox(box);
    ControlDesc button;
    button.x = 5;
    button.y = 25;
    button.text = "Ok";
    button.exit = 1;
    button.id = 1;
    d->AddButton(button);
    Guy* g = new Guy;
    g->SetContext(w.OwnGrip());
    g->SetRes(RES_ANIM, 358, 1);
    g->Hide();
    g->AddUtility(new Animator(ANIM_FORWARD_LOOP, 0, 3));
    Slider* s = new Slider;
    s->Setup(w.OwnGrip(), RES_ANIM, 358, 1, 0, 300, 10, 20, 120, 4, false, 3, 10);
    s->Hide();
}

struct SavedBattle {
    SavedGame save;
    SavedBattle() {
        StartProgram("battle_save");
        Check(EnterBattle(9114, 1), "the skirmish does not start");
        for (int i = 0; i < 4000 && InBattle(); ++i) {
            World& w = *CurrentWorld();
            if (MissileFlying(w) && OnMissions(w) && Fighting(w)) break;
            Play(1);
        }
        Check(InBattle(), "the skirmish ended before it was saved");
        World& w = *CurrentWorld();
        Check(MissileFlying(w) && OnMissions(w) && Fighting(w), "no fight with a missile in the air came");
        AddObjectsTheSkirmishLacks(w);
        save = CaptureSavedGame();
        WriteSlot(kSaved, save.file);
        RestoreSlot(kSaved);
        Check(InBattle(), "the battle's own save does not restore");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SavedBattle battle;
    const SavedGame& game = battle.save;
    if (size < 2) return 0;
    Input in(data, size);
    const size_t choices = game.objects.size() + game.parts.size();
    const size_t pick = in.u8() % choices;
    const bool words = in.u8() & 1;
    size_t at = 0, length = 0;
    if (pick < game.objects.size()) {
        at = game.objects[pick].at;
        length = game.objects[pick].size;
    } else {
        at = game.parts[pick - game.objects.size()].at;
        length = game.parts[pick - game.objects.size()].size;
    }
    if (length == 0) return 0;
    std::vector<uint8> file = game.file;
    ChangeBytes(in, words, file, at, length);
    if (!LoadChangedSlot(kDamaged, file)) return 0;
    // Taken: again as the main loop restores it, and played on.
    RestoreSlot(kDamaged);
    Play(12);
    RestoreSlot(kSaved);
    Check(InBattle(), "the battle's own save does not restore after a damaged one");
    return 0;
}
