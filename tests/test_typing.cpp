// A quick typist through the program's own main loop: text typed with
// capitals at 15 characters a second into each box a player fills in (a
// legend hero's name, a save's description, the phone number, the modem's
// initialisation line), the keys reaching SDL's queue at their moments
// between the passes, then Return and a click right after.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CONTEXT.HPP"
#include "MAINMENU.HPP"
#include "MAKECHAR.HPP"
#include "SAVEMENU.HPP"
#include "SAVEMGR.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "VRH_DG.HPP"
#include "battle_fixture.hpp"
#include "cine_fixture.hpp"
#include "key_event.hpp"

using namespace vrhtest;

namespace {

constexpr int64_t kPassMs = 50;  // 20 passes a second

// What the keyboard sends, at its moment: a key going down or up with the
// Shift state it carries, or the mouse's left button at a point.
struct Input {
    int64_t ms;
    SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: the mouse
    bool down, shift;
    int32 x, y;
};

// The key of a character and whether it takes Shift ('\b' is Backspace).
std::pair<SDL_Scancode, bool> KeyOf(char c) {
    if (c >= 'a' && c <= 'z') return {SDL_Scancode(SDL_SCANCODE_A + (c - 'a')), false};
    if (c >= 'A' && c <= 'Z') return {SDL_Scancode(SDL_SCANCODE_A + (c - 'A')), true};
    if (c >= '1' && c <= '9') return {SDL_Scancode(SDL_SCANCODE_1 + (c - '1')), false};
    switch (c) {
        case '0': return {SDL_SCANCODE_0, false};
        case ' ': return {SDL_SCANCODE_SPACE, false};
        case '-': return {SDL_SCANCODE_MINUS, false};
        case '=': return {SDL_SCANCODE_EQUALS, false};
        case ',': return {SDL_SCANCODE_COMMA, false};
        case '&': return {SDL_SCANCODE_7, true};
        case '\b': return {SDL_SCANCODE_BACKSPACE, false};
        default: return {SDL_SCANCODE_UNKNOWN, false};
    }
}

// The keys of a text at 15 characters a second: a character every 66 ms,
// its key held 25 ms; a capital's Shift goes down 8 ms before its key and
// up 8 ms after it. Return follows, and the click 100 ms after Return at
// the point given.
std::vector<Input> Typist(const std::string& text, int32 clickX, int32 clickY) {
    std::vector<Input> out;
    int64_t t = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        t = int64_t(k) * 1000 / 15;
        const auto [key, shift] = KeyOf(text[k]);
        EXPECT_NE(key, SDL_SCANCODE_UNKNOWN) << text[k];
        if (shift) out.push_back({t, SDL_SCANCODE_LSHIFT, true, true, 0, 0});
        out.push_back({t + 8, key, true, shift, 0, 0});
        out.push_back({t + 33, key, false, shift, 0, 0});
        if (shift) out.push_back({t + 41, SDL_SCANCODE_LSHIFT, false, false, 0, 0});
    }
    t += 1000 / 15;
    out.push_back({t, SDL_SCANCODE_RETURN, true, false, 0, 0});
    out.push_back({t + 25, SDL_SCANCODE_RETURN, false, false, 0, 0});
    if (clickX >= 0) {
        out.push_back({t + 100, SDL_SCANCODE_UNKNOWN, true, false, clickX, clickY});
        out.push_back({t + 130, SDL_SCANCODE_UNKNOWN, false, false, clickX, clickY});
    }
    return out;
}

// The inputs put into SDL's queue as their moments come, one pass of the
// main loop every 50 ms; how many passes after the last input done() came
// to hold (-1: not within 40).
int Type(BattleFixture& b, const std::vector<Input>& inputs, const std::function<bool()>& done) {
    size_t next = 0;
    for (int64_t now = kPassMs; next < inputs.size(); now += kPassMs) {
        for (; next < inputs.size() && inputs[next].ms < now; ++next) {
            const Input& in = inputs[next];
            if (in.key == SDL_SCANCODE_UNKNOWN) {
                b.MouseTo(in.x, in.y);
                b.MouseButton(in.down);
                continue;
            }
            SDL_SetModState(in.shift ? KMOD_LSHIFT : KMOD_NONE);
            PushKey(in.key, in.down);
            SDL_SetModState(KMOD_NONE);
        }
        b.Step();
    }
    for (int passes = 0; passes < 40; ++passes) {
        if (done()) return passes;
        b.Step();
    }
    return -1;
}

MainMenu* Menu() { return AFindObject<MainMenu>(gGlobals.roomMgr.roomGrip); }

std::pair<int32, int32> Centre(grip control) {
    const Rectangle& r = AObject<VRH_Guy>(control)->Scrim().screenRect;
    return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
}

void ClickControl(BattleFixture& b, grip control) {
    const auto [x, y] = Centre(control);
    ClickScreen(b, x, y);
}

// The main menu's modem page, reached through the two-player page.
void ModemPage(BattleFixture& b) {
    Menu()->SetMenu(MM_PAGE_DOUBLE);
    b.Step();
    ClickControl(b, Menu()->Button(MM_PAGE_DOUBLE, 1));
}

bool Focused(grip box) {
    const VRH_Box* b = AFindObject<VRH_Box>(box);
    return b && b->HasFocus();
}

}  // namespace

// Every character arrives, Return commits the text, and the click right
// after it counts at once: the battle's one event a pass does not hold the
// typist back.
TEST(Typing, AQuickTypistWithCapitalsLosesNothingAndTheClickAfterCounts) {
    const std::string clear(20, '\b');
    struct Place {
        const char* what;
        // Reaches the box and gives it the focus; the box.
        std::function<grip(BattleFixture&)> open;
        std::string typed, kept;
        // The button clicked right after Return (0: none), what the game
        // keeps of the text, and whether the click (or Return) has acted.
        std::function<grip()> button;
        std::function<std::string()> text;
        std::function<bool()> done;
    } places[] = {
        {"a legend hero's name",
         [](BattleFixture& b) {
             gGlobals.gameMode = GM_LEGEND;
             VRH_RoomMgr::NewRoom(ROOM_MAKECHAR);
             b.Step(2);
             MakeChar* room = AFindObject<MakeChar>(gGlobals.roomMgr.roomGrip);
             if (!room) return grip(0);
             ClickControl(b, room->Button("custom name"));
             return room->NameBox();
         },
         clear + "Hadrik the Bold", "Hadrik the Bold",
         [] { return AFindObject<MakeChar>(gGlobals.roomMgr.roomGrip)->Button("done"); },
         [] { return std::string(gGlobals.playerChar.name); },
         [] { return VRH_RoomMgr::CurrentRoom() == ROOM_INTROHALL; }},
        {"a save's description",
         [](BattleFixture& b) {
             b.Enter(kOpenField, 1);
             PressKey(b, SDL_SCANCODE_F2);
             SaveMenu* screen = dynamic_cast<SaveMenu*>(FrontContext());
             if (!screen) return grip(0);
             ClickControl(b, screen->SlotButton(2));
             return screen->Box(2);
         },
         "West Gate, Before The Storm", "West Gate, Before The Storm", [] { return grip(0); },
         [] {
             char text[SAVE_MENU_TEXT_BYTES + 8] = {};
             uint16 v1 = 0, v2 = 0;
             return GetSaveInfo("3.sav", text, sizeof text, &v1, &v2) == SAVE_OK ? std::string(text) : "(no save)";
         },
         [] { return FrontContext() == AFindObject<Object>(gGlobals.roomMgr.roomGrip); }},
        {"the phone number",
         [](BattleFixture& b) {
             ModemPage(b);
             ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 5));
             return Menu()->PhoneBox();
         },
         "1-800-FLY-VARNHOLD", "1-800-FLY-VARNHOLD", [] { return Menu()->Button(MM_PAGE_MODEM, 7); },
         [] { return std::string(Menu()->PhoneText()); },
         [] { return Menu()->Page() == MM_PAGE_MODEM_SETUP; }},
        {"the modem's initialisation line",
         [](BattleFixture& b) {
             ModemPage(b);
             ClickControl(b, Menu()->Button(MM_PAGE_MODEM, 7));
             ClickControl(b, Menu()->Button(MM_PAGE_MODEM_SETUP, 1));
             return Menu()->SetupBox(1);
         },
         clear + "AT&F1 E0 V1 X4 &K3 S0=0 L2", "AT&F1 E0 V1 X4 &K3 S0=0 L2",
         [] { return Menu()->Button(MM_PAGE_MODEM_SETUP, 2); }, [] { return std::string(Menu()->InitText()); },
         [] { return Menu()->Page() == MM_PAGE_MODEM; }},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        LinkedDataDir data;  // the modem's lines are written there
        BattleFixture b(MainMenuOptions(data.path()));
        const grip box = p.open(b);
        ASSERT_TRUE(Focused(box));
        const grip button = p.button();
        const auto [x, y] = button ? Centre(button) : std::pair<int32, int32>{-1, -1};
        const int waited = Type(b, Typist(p.typed, x, y), p.done);
        EXPECT_GE(waited, 0) << (button ? "the click counts" : "Return counts");
        EXPECT_LE(waited, 6) << "at once";
        EXPECT_EQ(p.text(), p.kept);
        gGlobals.gameMode = GM_NONE;
    }
}
