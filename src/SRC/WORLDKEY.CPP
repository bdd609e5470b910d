// The battle room's own input: keys become panel clicks, scrolling and
// commands; the notices of the panel's buttons become command modes, popups
// and actions; a sequence typed with Alt held is matched against the table
// of typed codes. What the room does not take goes to the base room.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "EVENTMGR.HPP"
#include "MAPS.HPP"
#include "MAPSBASE.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "PANEL.HPP"
#include "ENCYMENU.HPP"
#include "TUTORIAL.HPP"
#include "SAVEMENU.HPP"
#include "SPENDEXP.HPP"
#include "VRH_DG.HPP"
#include "WINLOSE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VIEWPORT.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"
#include "input_linux.hpp"

namespace {

constexpr uint16 kShiftAlt = 8;
constexpr int32 kScanSlash = 53;
constexpr int32 kScanSpace = 57;
constexpr int32 kCodeWindow = 24;

// The typed-code window: the last 24 characters typed with Alt, kept for the
// life of the program (a code begun in one battle may end in the next).
char gCodeWindow[kCodeWindow + 1] = {};

enum class CodeEffect { Defog, Mana, Research, Pair, Wanderer, None, FireBomb, Neighbours };

struct TypedCode {
    const char* text;
    CodeEffect effect;
    int32 type;  // the unit type of a pair summon
};

constexpr TypedCode kCodes[] = {
    {"RYE? SOME RYE?", CodeEffect::Defog, 0},
    {"TWIRL", CodeEffect::Mana, 0},
    {"GRUNDOVAK", CodeEffect::Research, 0},
    {"PUMPKIN", CodeEffect::Pair, 1},
    {"WALNUT", CodeEffect::Pair, 4},
    {"PARAKEETS", CodeEffect::Pair, 5},
    {"TOASTER", CodeEffect::Pair, 6},
    {"SILENT HARVESTER", CodeEffect::Pair, 7},
    {"PLUCKY BADGERS", CodeEffect::Pair, 8},
    {"CLOUD PEAR", CodeEffect::Pair, 9},
    {"ZOBRIK", CodeEffect::Pair, 10},
    {"MOLDAR", CodeEffect::Pair, 11},
    {"PLYWOODS", CodeEffect::Pair, 12},
    {"DULK", CodeEffect::Pair, 14},
    {"LAMP SHADE", CodeEffect::Pair, 15},
    {"PAPERCLIPPY", CodeEffect::Wanderer, 17},
    {"BROKEN UP CAR", CodeEffect::Pair, 16},
    {"BUTTERCUP", CodeEffect::Pair, 18},
    {"HORNBEAM", CodeEffect::Pair, 20},
    {"PRUE", CodeEffect::Pair, 22},
    {"WANTS NAPS DAILY", CodeEffect::Pair, 27},
    {"GARNET", CodeEffect::Pair, 28},
    {"PEBBLE", CodeEffect::Pair, 30},
    {"HAZE", CodeEffect::Pair, 31},
    {"WARM BREAD", CodeEffect::Pair, 32},
    {"GEARQQ", CodeEffect::None, 0},
    {"TELEPHONY", CodeEffect::FireBomb, 0},
    {"NIBBLE", CodeEffect::None, 0},
    {"NICKELED", CodeEffect::Neighbours, 0},
};

bool EndsWith(const char* window, const char* code) {
    const size_t n = std::strlen(window), m = std::strlen(code);
    return m <= n && std::memcmp(window + n - m, code, m) == 0;
}

// Key scan codes of the table.
enum : int32 {
    kEsc = 1,
    kTab = 15,
    kE = 18,
    kR = 19,
    kT = 20,
    kI = 23,
    kP = 25,
    kEnter = 28,
    kA = 30,
    kS = 31,
    kD = 32,
    kG = 34,
    kV = 47,
    kM = 50,
    kF2 = 60,
    kF3 = 61,
    kUp = 72,
    kLeft = 75,
    kRight = 77,
    kDown = 80,
};

// The seven panel buttons: MOVE TO, ATTACK, GUARD, DISBAND, SKILL,
// TRANSFORM (the summon button of a portal), DROP.
constexpr int32 kDropButton = 6;
// The menu buttons.
constexpr int32 kPauseButton = 0, kEncyButton = 1, kObjectivesButton = 2, kOptionsButton = 3, kChatButton = 5;

}  // namespace

void TypedCodeWindowResetForTest() { std::memset(gCodeWindow, 0, sizeof gCodeWindow); }
const char* TypedCodeWindow() {
    const char* text = gCodeWindow;
    for (int32 i = 0; i < kCodeWindow; ++i)
        if (gCodeWindow[i] == 0) text = gCodeWindow + i + 1;
    return text;
}

int World::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_EVENT) return HandleEvent(msg);
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) return HandleControlNotice(msg);
    return BaseHandleMsg(msg);
}

int World::BaseHandleMsg(Message& msg) {
    if (VRH_Room::HandleMsg(msg)) return 1;
    if (msg.msgClass == MSG_EVENT) {
        if (msg.EvType() == EV_MOUSE_UP && ActiveGuy())
            if (Object* g = AFindObject<Object>(ActiveGuy())) return g->HandleMsg(msg);
        return 0;
    }
    return (msg.type & 0xFF) == 2 ? 1 : 0;
}

void World::ClickButtonKey(grip button) {
    if (view_.BandActive()) return;
    ClickPanelButton(button);
}

int World::HandleEvent(Message& msg) {
    const uint16 ev = msg.EvType();
    const bool showOff = gGlobals.gameMode == GM_SHOWOFF;
    // 1. The question pick.
    if (view_.CommandMode() == UA_QUESTION) {
        if (ev == EV_MOUSE_DOWN) {
            if (msg.value == 2)
                view_.SetCommandMode(0);
            else
                view_.IssueCommand(msg.x, msg.y, 0);
            return 1;
        }
        if (ev == EV_MOUSE_UP) return BaseHandleMsg(msg);
        return 1;
    }
    // 2. A right press off the view and the mini-map closes the menus.
    if (ev == EV_MOUSE_DOWN) {
        if (msg.value == 2) {
            const bool inView = msg.x >= VIEW_X1 && msg.x <= VIEW_X2 && msg.y >= VIEW_Y1 && msg.y <= VIEW_Y2;
            const WorldMap* mini = MiniMap();
            const bool inMini = mini && mini->MapRect().Contains(msg.x, msg.y);
            if (!inView && !inMini) {
                ClosePanelMenus();
                view_.SetCommandMode(0);
                return 1;
            }
        }
        return BaseHandleMsg(msg);
    }
    if (ev != EV_KEY_DOWN) return BaseHandleMsg(msg);
    // 3. A key.
    const int32 scan = msg.value;
    if (showOff) {
        if (scan != kScanSlash) {
            rec_.endTimer = Battle().Now();
            rec_.winner = 0;
            return 1;
        }
    } else if (rec_.endTimer) {
        return 1;
    }
    if (ChatOpen() && !rec_.messageLineShown)
        if (Object* box = AFindObject<Object>(rec_.chatBox))
            if (box->HandleMsg(msg)) return 1;
    if (msg.ShiftFlags() & kShiftAlt) {
        TypeCodeKey(scan, msg.ShiftFlags());
        return BaseHandleMsg(msg);
    }
    auto click = [&](grip g) {
        ClickButtonKey(g);
        return 1;
    };
    switch (scan) {
        case kEsc:
            if (view_.CommandMode() != 0) {
                ClosePanelMenus();
                view_.SetCommandMode(0);
            } else {
                OpenOptionMenu(int32(rec_.palette));
            }
            return 1;
        case kTab:
            return NextUnit() ? 1 : BaseHandleMsg(msg);
        case kE:
            return click(rec_.menuButtons[kEncyButton]);
        case kR:
            return click(rec_.commandButtons[3]);
        case kT:
            ClickButtonKey(rec_.commandButtons[5]);
            return BaseHandleMsg(msg);
        case kI:
            return click(rec_.useItemButton);
        case kP:
            return click(rec_.menuButtons[kPauseButton]);
        case kEnter:
            return click(rec_.messageButton);
        case kA:
            return click(rec_.commandButtons[1]);
        case kS:
            return click(rec_.commandButtons[4]);
        case kD:
            return click(rec_.commandButtons[kDropButton]);
        case kG:
            return click(rec_.commandButtons[2]);
        case kV:
            return click(rec_.menuButtons[kObjectivesButton]);
        case kM:
            return click(rec_.commandButtons[0]);
        case kScanSlash:
            ClosePanelMenus();
            view_.SetCommandMode(UA_QUESTION);
            return 1;
        case kF2:
            if (showOff) return 1;
            if (gGlobals.gameMode == GM_LINK)
                netSaveRequest = 11;
            else
                (new SaveMenu)->Setup(0, SAVE_MENU_SAVE);
            return 1;
        case kF3:
            if (!showOff) (new SaveMenu)->Setup(0, SAVE_MENU_RESTORE);
            return 1;
        case kUp:
            view_.ScrollTo(view_.OriginX(), view_.OriginY() - 1, 2);
            return 1;
        case kLeft:
            view_.ScrollTo(view_.OriginX() - 1, view_.OriginY(), 2);
            return 1;
        case kRight:
            view_.ScrollTo(view_.OriginX() + 1, view_.OriginY(), 2);
            return 1;
        case kDown:
            view_.ScrollTo(view_.OriginX(), view_.OriginY() + 1, 2);
            return 1;
        default:
            return BaseHandleMsg(msg);
    }
}

bool World::NextUnit() {
    List& list = units_.SideList(rec_.playerSide);
    if (list.Count() == 0) return true;
    ListNode* node = nullptr;
    if (view_.SelectionKind() == SEL_UNIT) {
        Unit* selected = view_.SelectedUnit();
        ListNode* at = nullptr;
        for (ListNode* n = list.FirstNode(); n; n = list.NodeAfter(n))
            if (selected && grip(n->value) == selected->OwnGrip()) at = n;
        if (!at) return false;
        node = list.NodeAfter(at);
        if (!node) node = list.FirstNode();
    } else {
        node = list.NextNode();
        if (!node) node = list.FirstNode();
    }
    Unit* u = node ? AFindObject<Unit>(grip(node->value)) : nullptr;
    if (!u) return true;
    view_.SetOrigin(u->TileX() - 7, u->TileY() - 5, false);
    view_.SelectTile(u->TileX(), u->TileY(), false);
    if (WorldMap* m = MiniMap()) m->SetCursorFromView(view_.OriginX(), view_.OriginY());
    return true;
}

// ---------------------------------------------------------------------------
// The typed codes

void World::TypeCodeKey(int32 scan, uint16 shiftFlags) {
    int c = InputKeyToAscii(0, scan, 0, shiftFlags, 0, 0);
    // The key translation ends at '/' (scan code 53); the space bar (57),
    // which eight of the codes need, is read here.
    if (scan == kScanSpace) c = ' ';
    c = std::toupper(c & 0xFF);
    if (c == '/') c = '?';
    std::memmove(gCodeWindow, gCodeWindow + 1, kCodeWindow - 1);
    gCodeWindow[kCodeWindow - 1] = char(c);
    gCodeWindow[kCodeWindow] = 0;
    // The window may hold NULs at its start (fewer keys than its width):
    // codes are matched against what follows the last NUL.
    const char* text = TypedCodeWindow();
    // In a link game every code that changes the battle outside the action
    // pools is inert: it would run on one machine only and set the two
    // machines apart.
    const bool link = gGlobals.gameMode == GM_LINK;
    for (const TypedCode& code : kCodes) {
        if (!EndsWith(text, code.text)) continue;
        switch (code.effect) {
            case CodeEffect::Defog:
                if (link) break;
                view_.Defog(0, 0, MAP_W - 1, MAP_H - 1);
                view_.DrawTiles(0, 0, VIEW_COLS - 1, VIEW_ROWS - 1, true);
                if (WorldMap* m = MiniMap()) m->DrawAll();
                break;
            case CodeEffect::Mana:
                if (link) break;
                AdjustManaLevel(2, 300);
                AdjustManaLevel(4, 300);
                break;
            case CodeEffect::Research:
                if (link) return;
                for (int32 t = 0; t <= 38 && t < RESEARCH_FLAGS; ++t) gGlobals.researched[t] = 1;
                return;
            case CodeEffect::Pair:
                if (link) break;
                SummonPair(code.type);
                break;
            case CodeEffect::Wanderer:
                PlaceWanderer(code.type);
                return;
            case CodeEffect::None:
                break;
            case CodeEffect::FireBomb:
                if (!link) FireBombCode();
                break;
            case CodeEffect::Neighbours:
                if (!link) NeighboursCode();
                break;
        }
    }
}

void World::PlaceWanderer(int32 type) {
    // Through the local side's row of the pool: both machines make it.
    for (int32 tries = 0; tries < 100; ++tries) {
        const int32 x = Random(31) + 1, y = Random(39) + 1;
        bool free = true;
        for (auto [cx, cy] : {std::pair{x, y}, {x - 1, y}, {x, y - 1}, {x - 1, y - 1}})
            if (units_.GetUnitAt(cx, cy) || map_.GetSpace(cx, cy)) free = false;
        if (!free) continue;
        AddUnitAction(0, UA_SUMMON, x, y, type);
        return;
    }
}

Unit* World::CodeSubject() {
    if (view_.SelectionKind() != SEL_UNIT) {
        view_.Refuse(0);
        return nullptr;
    }
    Unit* u = view_.SelectedUnit();
    if (!u || u->side != rec_.playerSide || Battle().SideController(u->side) != SIDE_LOCAL || u->uncontrollable) {
        view_.Refuse(0);
        return nullptr;
    }
    return u;
}

void World::FireBombCode() {
    Unit* u = CodeSubject();
    if (!u) return;
    if (u->type != 1 || map_.GetTerrainType(u->TileX(), u->TileY()) != 12) {
        view_.Refuse(0);
        return;
    }
    if (GetManaLevel(u->side) <= 99) {
        view_.Refuse(107);
        return;
    }
    AdjustManaLevel(u->side, -100);
    u->fireBomb = 1;
    view_.NewAni(1, 360, 1, 5000, true, false, 3, u->TileX(), u->TileY(), false, u->PixelX(), u->PixelY());
}

void World::NeighboursCode() {
    Unit* u = CodeSubject();
    if (!u) return;
    if (u->carriedItem != 1) {
        view_.Refuse(0);
        return;
    }
    if (GetManaLevel(u->side) <= 79) {
        view_.Refuse(107);
        return;
    }
    AdjustManaLevel(u->side, -80);
    u->UseItem();
    // The ring round the selected tile, walked as every ring is (from its
    // random start, a draw of the synchronised generator), and walked whole
    // before anyone drinks: a unit's new order may walk a ring of its own.
    // At the map's edge the walk gives cells clamped onto the map: the tile
    // itself and a cell met twice are passed over, so nobody drinks twice.
    const int32 sx = view_.SelectionX(), sy = view_.SelectionY();
    int32 ring[8][2];
    int32 count = 0;
    int32 cx = 0, cy = 0;
    for (bool more = Map::NextRingCell(sx, sy, 1, &cx, &cy, true); more;
         more = Map::NextRingCell(sx, sy, 1, &cx, &cy, false)) {
        bool again = cx == sx && cy == sy;
        for (int32 i = 0; i < count && !again; ++i) again = ring[i][0] == cx && ring[i][1] == cy;
        if (again || count == 8) continue;
        ring[count][0] = cx;
        ring[count][1] = cy;
        ++count;
    }
    for (int32 i = 0; i < count; ++i) {
        Unit* n = units_.GetUnitAt(ring[i][0], ring[i][1]);
        if (n && !n->uncontrollable && !n->RefusesItem(1)) n->ApplyItem(1);
    }
}

// ---------------------------------------------------------------------------
// The notices of the panel's controls

int World::HandleControlNotice(Message& msg) {
    const grip src = msg.Source();
    const int32 value = msg.NoticeValue();
    // The chat box tells of its end: committed (Enter) sends, cancelled
    // (Esc) only closes.
    if (rec_.chatBox && ChatOpen() && src == rec_.chatBox) {
        if (value & CTRL_CANCEL)
            CloseChatBox();
        else if (value & CTRL_CLICK) {
            if (VRH_Box* box = AFindObject<VRH_Box>(rec_.chatBox)) box->Commit();
            const char* text = rec_.chatText ? static_cast<const char*>(ADeref(rec_.chatText)) : nullptr;
            if (text && AGetGripSize(rec_.chatText) > 0 && text[0])
                SendChat();
            else
                CloseChatBox();
        }
        return 1;
    }
    auto buttonIndex = [&](const grip* set, int32 n) {
        for (int32 i = 0; i < n; ++i)
            if (set[i] && set[i] == src) return i;
        return -1;
    };
    const int32 panelIndex = buttonIndex(rec_.commandButtons, PANEL_BUTTONS);
    const int32 choice = buttonIndex(rec_.choiceButtons, 5);
    const int32 menu = buttonIndex(rec_.menuButtons, 6);
    if (value == CTRL_PRESS_TRUE) {
        if (panelIndex == kDropButton) {
            view_.SetCommandMode(UA_DROP);
            return 1;
        }
        if (panelIndex >= 0 && panelIndex < 6) {
            view_.SetCommandMode(panelIndex + 1);
            for (int32 i = 0; i < 6; ++i)
                if (i != panelIndex)
                    if (VRH_Button* b = AFindObject<VRH_Button>(rec_.commandButtons[i]))
                        if (b->State() == BUTTON_TRUE) b->SetState(BUTTON_FALSE);
            return 1;
        }
        if (src == rec_.viewButton) {
            if (rec_.panelMode == 1) {
                view_.CentreOnSelection();
            } else if (rec_.panelMode == 2 || rec_.panelMode == 3) {
                view_.SetCommandMode(0);
                SetPanelMode(1);
            }
            return 1;
        }
        if (src == rec_.useItemButton)
            if (VRH_Button* b = AFindObject<VRH_Button>(src))
                if (b->State() == BUTTON_TRUE) view_.SetCommandMode(UA_USE_ITEM);
        if (choice >= 0) {
            if (rec_.panelMode == 3 && view_.CommandMode() == UA_TRANSFORM) {
                view_.IssueCommand(0, 0, choice + 1);
                SetPanelMode(1);
                return 1;
            }
            if (rec_.panelMode == 6 && choice == 2) {
                if (Unit* u = view_.SelectedUnit())
                    if (u->primaryAction == UA_TRANSFORM) AddUnitAction(u->serialNum, UA_ABORT, u->TileX(), u->TileY(), 0);
                return 1;
            }
            if (rec_.panelMode == 2 && view_.CommandMode() == UA_TRANSFORM) {
                Unit* u = view_.SelectedUnit();
                if (!u) {
                    SetPanelMode(1);
                    return 1;
                }
                if (u->type == 1 && choice == 0) {
                    view_.IssueCommand(0, 0, 34);
                    SetPanelMode(1);
                    return 1;
                }
                MapSpace* producer = nullptr;
                if (u->GetAdjacentProducer(&producer) && producer) {
                    const int32 slot = u->type == 1 ? choice - 1 : choice;
                    view_.IssueCommand(0, 0, producer->GetUnitChoice(slot, 0));
                    SetPanelMode(1);
                    return 1;
                }
            }
        }
        if (src == rec_.noteButton) {
            OpenChatBox();
            return 1;
        }
        if (src == rec_.messageButton) {
            GoToMessageTile();
            return 1;
        }
        auto release = [&]() {
            if (VRH_Button* b = AFindObject<VRH_Button>(src)) b->SetState(BUTTON_FALSE);
        };
        if (menu == kPauseButton) {
            Pause(!Paused(), false);
            return 1;
        }
        if (menu == kEncyButton) {
            release();
            (new EncyMenu)->Setup(rec_.palette, false);
            return 1;
        }
        if (menu == kObjectivesButton) {
            release();
            if (gGlobals.gameMode == GM_TUTORIAL)
                (new Tutorial)->Show(rec_.palette, false, false, 0);
            else
                (new WinLose)->Setup(rec_.palette, false);
            return 1;
        }
        if (menu == kOptionsButton) {
            OpenOptionMenu(int32(rec_.palette));
            release();
            return 1;
        }
        if (menu == kChatButton) OpenChatBox();
        return BaseHandleMsg(msg);
    }
    if (value == CTRL_PRESS_FALSE) {
        if (panelIndex >= 0 && panelIndex < 6) {
            view_.SetCommandMode(0);
            return 1;
        }
        if (src == rec_.useItemButton) view_.SetCommandMode(0);
        return BaseHandleMsg(msg);
    }
    if (value == CTRL_CLICK && src == rec_.researchButton) {
        (new SpendExperience)->Setup(rec_.palette);
        return 1;
    }
    return BaseHandleMsg(msg);
}
