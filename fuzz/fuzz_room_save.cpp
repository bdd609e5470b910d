// Saved games of the rooms outside the battle (a saved game is outside
// input: players pass them around): the campaign maps, character creation,
// the hero choice, the introduction hall, the hall of legends, the
// assessment, the death screen, the credits and the link game's rooms,
// several with the option panel's popups open over them (the
// panel, the confirmation, the volume screen, the save screen, an error
// popup). A copy of one scene's save with bytes of one saved object changed
// is restored through the save service as the main loop restores a slot:
// the restore either refuses the file, leaving the running game exactly as
// it was, or takes it, and the room it brought goes on (passes, a click on
// the screen, a key); then the scene's unchanged save is restored again.
//
// Input: u8 scene, u8 object (an index into the scene's saved objects), u8
// width (odd: the changes are 32-bit words), then pairs of u16 offset (into
// the object's bytes) and the new byte or word. The input's length chooses
// the click and the key.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "EVENTMGR.HPP"
#include "MOUSE.HPP"
#include "NOISEMENU.HPP"
#include "OPTMENU.HPP"
#include "SAVEMENU.HPP"
#include "VRH.HPP"
#include "VRHPOPUP.HPP"
#include "VRHROOM.HPP"
#include "battle_game.hpp"
#include "fuzz_support.hpp"
#include "room_people.hpp"
#include "saved_battle.hpp"
#include "saved_game.hpp"

using namespace vrhfuzz;

namespace {

constexpr int kScene = 1, kDamaged = 2;

struct Scene {
    const char* name;
    int32 room;
    int32 mode;
    int32 level;
    int32 scenario;                 // the battle it comes after (0: none)
    std::function<void()> popups;   // what is opened over the room
};

void Panel() { OpenOptionMenu(0); }
grip Front() {
    ListNode* n = gContextMgr ? gContextMgr->Contexts().FirstNode() : nullptr;
    return n ? grip(n->value) : 0;
}

const Scene kScenes[] = {
    {"a new story's map, the option panel", ROOM_STORY, GM_NONE, 0, 0, Panel},
    {"the legend's map, the save screen", ROOM_STORY, GM_LEGEND, 0, 0,
     [] {
         Panel();
         (new SaveMenu)->Setup(Front(), SAVE_MENU_SAVE);
     }},
    {"character creation, the volume screen", ROOM_MAKECHAR, GM_LEGEND, 0, 0,
     [] {
         Panel();
         (new NoiseMenu)->Setup(OPT_SOUND);
     }},
    {"the hero choice, the confirmation", ROOM_CHOOSE, 1, 0, 0,
     [] {
         Panel();
         (new SubOptionMenu)->Setup(Front(), OPT_NEW_STORY);
     }},
    {"the introduction hall, an error popup", ROOM_INTROHALL, GM_LEGEND, 0, 0,
     [] { (new VRH_ErrorPopup)->Show(7010, SAVE_MENU_TEXT_UNREADABLE, ROOM_NONE); }},
    {"the hall of legends, the load screen", ROOM_HALL, GM_LEGEND, 0, 0,
     [] {
         Panel();
         (new SaveMenu)->Setup(Front(), SAVE_MENU_RESTORE);
     }},
    {"the assessment", ROOM_ASSESS, 1, 0, 9155, nullptr},
    {"the death screen", ROOM_DEATH, 1, 0, 9155, nullptr},
    {"the credits", ROOM_CREDITS, GM_NONE, 0, 0, nullptr},
    {"the link game's characters", ROOM_NETCHAR, GM_LINK, 0, 0, nullptr},
    {"the link game's map", ROOM_NETSTORY, GM_LINK, 0, 0, nullptr},
    {"the link game's hall", ROOM_NETHALL, GM_LINK, 0, 0, nullptr},
};
constexpr size_t kSceneCount = sizeof kScenes / sizeof kScenes[0];

struct SavedRooms {
    std::vector<SavedGame> saves;
    SavedRooms() {
        StartProgram("room_save");
        // Someone in each hall, and the legend character creation made.
        Check(WriteAHallCharacterEach(), "the halls' files cannot be written");
        MakeTheLegendCharacter();
        for (const Scene& s : kScenes) {
            gGlobals.gameMode = s.mode;
            gGlobals.level = s.level;
            gGlobals.storyPath = s.mode >= 1 && s.mode < GM_LEGEND ? 1 : 0;
            if (s.scenario) std::snprintf(CurrentAppState()->scenarioName, 8, "%d", int(s.scenario));
            VRH_RoomMgr::NewRoom(s.room);
            Play(1);
            Check(VRH_RoomMgr::CurrentRoom() == s.room, s.name);
            Play(8);
            if (s.popups) s.popups();
            Play(2);
            Check(VRH_RoomMgr::CurrentRoom() == s.room, s.name);
            saves.push_back(CaptureSavedGame());
            WriteSlot(kScene, saves.back().file);
            RestoreSlot(kScene);
            Check(VRH_RoomMgr::CurrentRoom() == s.room, "a scene's own save does not restore");
            // Out of the room as a player leaves it, with the popups over it.
            VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
            Play(1);
        }
    }
};

// A few points of the screen: the disk buttons, the middle, the lower row
// of buttons.
constexpr int16 kClicks[][2] = {{12, 248}, {160, 200}, {40, 82}, {300, 250}, {130, 264}, {160, 340}};
constexpr uint8 kKeys[] = {1 /* Esc */, 28 /* Return */, 57 /* space */, 30 /* A */};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SavedRooms rooms;
    // The scene whose save the game stands at (none after a damaged one was
    // taken).
    static int standing = -1;
    if (size < 3) return 0;
    Input in(data, size);
    const int pick = int(in.u8() % kSceneCount);
    const SavedGame& game = rooms.saves[size_t(pick)];
    if (game.objects.empty()) return 0;
    const SavedGame::Object& object = game.objects[in.u8() % game.objects.size()];
    const bool words = in.u8() & 1;
    if (object.size == 0) return 0;
    if (standing != pick) {
        WriteSlot(kScene, game.file);
        RestoreSlot(kScene);
        Check(VRH_RoomMgr::CurrentRoom() == kScenes[pick].room, "a scene's own save does not restore");
        ResetCleanImage();
        standing = pick;
    }
    std::vector<uint8> file = game.file;
    ChangeBytes(in, words, file, object.at, object.size);
    if (!LoadChangedSlot(kDamaged, file)) return 0;
    standing = -1;
    // Taken: again as the main loop restores it, and the room goes on.
    RestoreSlot(kDamaged);
    Play(4);
    const auto& click = kClicks[size % (sizeof kClicks / sizeof kClicks[0])];
    if (gMouse) gMouse->SetPos(click[0], click[1]);
    APostEvent(EV_MOUSE_DOWN, 1);
    APostEvent(EV_MOUSE_UP, 1);
    Play(4);
    APostEvent(EV_KEY_DOWN, kKeys[size % sizeof kKeys]);
    Play(4);
    return 0;
}
