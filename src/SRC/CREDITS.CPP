// The credits; see CREDITS.HPP.
#include "CREDITS.HPP"

#include <cctype>
#include <cstring>
#include <typeinfo>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSE.HPP"
#include "MOUSEINT.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "input_linux.hpp"

VRH_SAVABLE_CLASS(Credits);

namespace {

constexpr int32 kPagePriority = 100, kButtonPriority = 200;
constexpr int32 kFontHeading = 9056, kFontNames = 9062;
constexpr int32 kNames = 8020, kPairs = 8040, kLastPairs = 8140, kClosing = 8120, kAfterList = 8110;
constexpr int32 kFrame = 9022, kLeftAnim = 9024, kRightAnim = 9026, kDoneAnim = 8306;
constexpr int32 kRow = 25;
constexpr uint8 kMenuColours[7] = {254, 93, 90, 93, 90, 93, 90};
constexpr uint8 kHeadingColours[7] = {254, 0, 149, 150, 151, 109, 110};
constexpr uint8 kTitleColours[7] = {254, 81, 78, 62, 72, 0, 0};
constexpr uint8 kNameColours[7] = {254, 168, 165, 163, 0, 0, 0};
constexpr uint16 kShiftAlt = 0x08;
constexpr int32 kEsc = 1, kD = 32, kX = 45, kLeftKey = 75, kRightKey = 77;

struct ButtonRow {
    int32 x, y, anim, label;  // label: entry of 8010
    uint8 alignH, alignV;
    int32 labelX, labelY;
    int32 state;
};
constexpr ButtonRow kButtonRows[Credits::kButtons] = {
    {135, 370, kDoneAnim, 1, 1, 1, 0, 0, BUTTON_FALSE},
    {0, 0, kLeftAnim, 100, 0, 3, 21, 5, BUTTON_DISABLED},
    {270, 0, kRightAnim, 101, 0, 3, 2, 5, BUTTON_FALSE},
};

void Use(int32 font, const uint8 colours[7]) {
    if (gFontMgr && gFontMgr->FontNumber() != font) gFontMgr->SetFont(font);
    for (int i = 0; i < 7; ++i) ASetFontColor(i, colours[i]);
}

// Rows below the page's foot are never drawn: every list and column ends
// there, whatever the tables hold.
bool OnPage(int32 y) { return y < SCREEN_HEIGHT; }

}  // namespace

Credits::Credits()
    : texts_(), background_(0), canvas_(0), canvasNumber_(0), page_(1), keys_{}, alternate_(0) {
    SetName("Credits");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(buttons_, 0, sizeof buttons_);
}

Credits::~Credits() {
    for (grip& b : buttons_) RoomArt::FreeControl(b);
    RoomArt::Free(background_);
    RoomArt::FreeCanvas(canvas_);
}

bool Credits::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    for (grip b : buttons_)
        if (!audit.Names<VRH_Button>(b, "Credits button")) return false;
    if (!RoomArt::CanvasCheck(audit, canvas_, canvasNumber_, "Credits: the page")) return false;
    if (page_ < 1 || page_ > CREDITS_PAGES || alternate_ > 1 || keys_[CREDITS_KEYS] != 0)
        return audit.Fail("Credits g%d: page %d, alternate %d", OwnGrip(), int(page_), alternate_);
    return true;
}

void Credits::Setup() {
    VRH_Room::Setup();

    // 1. The page cel on the screen; the room palette; the menu font.
    canvas_ = RoomArt::Canvas(&canvasNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    background_ = RoomArt::Sprite(*this, RES_CEL, canvasNumber_, 1, 0, 0, kPagePriority, true);
    palette_.Load(CREDITS_PALETTE);
    Use(FONT_MAIN, kMenuColours);

    // 2 to 4. Left, Right and Done, drawing into the page cel.
    for (int i = 0; i < kButtons; ++i) {
        const ButtonRow& r = kButtonRows[i];
        VRH_Button* b = new VRH_Button;
        b->Create(r.x, r.y, kButtonPriority, RES_ANIM, r.anim, 1, OwnGrip(), 0, 0, FONT_MAIN);
        b->SetNotify(CTRL_CLICK, 0);
        b->SetCanvas(canvasNumber_);
        b->SetLabelStyle(r.alignH, r.alignV);
        b->SetLabelOffset(r.labelX, r.labelY);
        const char* label = texts_.GetSquib(CREDITS_TEXTS, uint32(r.label), true);
        b->SetLabel(1, label ? label : "");
        b->SetLabel(2, label ? label : "");
        b->SetLabelColors(1, 93, 90, 254);
        b->SetLabelColors(2, 155, 142, 254);
        b->SetState(r.state);
        buttons_[i] = b->OwnGrip();
    }

    // 5. The first page, shown.
    DrawPage();
    if (MouseInt* mouse = AMouseInt()) mouse->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_ARROW, 256);
    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

// ---------------------------------------------------------------------------
// Pages

bool Credits::Line(int32 table, int32 entry, int32 x, int32 y, uint8 alignment) {
    const char* text = texts_.GetSquib(table, uint32(entry), true);
    if (!text) return false;
    if (uint8* cel = RoomArt::Pixels(canvas_))
        ASetString(x, y, text, cel, alignment == 1 ? SCREEN_WIDTH : SCREEN_WIDTH - x, 0, alignment, 0, -1);
    return true;
}

void Credits::Heading(int32 entry) {
    RoomArt::Text(canvas_, kFontHeading, kHeadingColours, 0, 18,
                  texts_.GetSquib(CREDITS_TEXTS, uint32(entry), true), SCREEN_WIDTH, 1);
    Use(kFontNames, kTitleColours);
}

void Credits::Pairs(int32 table, int32 first, int32 x1, int32 x2, int32 y) {
    Use(kFontNames, kTitleColours);
    for (int32 k = 0; OnPage(y); ++k, y += kRow) {
        if (!Line(table, first + 2 * k, x1, y, 0)) return;
        if (!Line(table, first + 1 + 2 * k, x2, y, 0)) return;
    }
}

int32 Credits::DrawList(int32 heading, int32 table, int32 gap, int32 x) {
    Heading(heading);
    int32 y = 51;
    for (int32 g = 10; OnPage(y); g += 10) {
        Use(kFontNames, kTitleColours);
        if (!Line(table, g, 33, y, 0)) break;
        Use(kFontNames, kNameColours);
        int32 last = y;
        for (int32 i = 1; OnPage(y + (i - 1) * kRow); ++i) {
            if (!Line(table, g + i, x, y + (i - 1) * kRow, 0)) break;
            last = y + (i - 1) * kRow;
        }
        y = last + gap;
    }
    return y;
}

void Credits::PortraitPage() {
    uint8* cel = RoomArt::Pixels(canvas_);
    if (!cel) return;
    DrawCel(cel, 139, 78, RES_ANIM, kFrame, 1, true, 0, false);
    DrawCel(cel, 141, 81, RES_ANIM, CREDITS_PORTRAITS + page_, alternate_ ? 2 : 1, true, 0, false);
    Heading(2);
    const int32 name = 10 * page_;
    Line(kNames, name, 0, 167, 1);
    Use(kFontNames, kNameColours);
    if (alternate_) {
        Line(kNames, name + 9, 0, 200, 1);
        return;
    }
    // Entry + 9 is the other caption: the lines stop before it.
    for (int32 i = 1; i < 9; ++i)
        if (!Line(kNames, name + i, 0, 200 + (i - 1) * kRow, 1)) break;
}

void Credits::DrawPage() {
    uint8* cel = RoomArt::Pixels(canvas_);
    if (!cel) return;
    DrawCel(cel, 0, 0, RES_ANIM, CREDITS_PALETTE, 1, false, 0, false);
    const int32 p = page_;
    if (p >= 1 && p <= CREDITS_PORTRAIT_PAGES) {
        PortraitPage();
    } else if (p == 9) {
        DrawList(3, 8030, 35, 173);
    } else if (p == 10 || p == 12) {
        if (texts_.GetSquib(CREDITS_TEXTS, p == 10 ? 4 : 6, true)) {
            Heading(p == 10 ? 4 : 6);
            Pairs(kPairs, p == 10 ? 10 : 30, 51, 193, 51);
        }
    } else if (p == 11) {
        if (texts_.GetSquib(CREDITS_TEXTS, 5, true)) {
            Heading(5);
            for (int32 e = 20, y = 51; OnPage(y) && Line(kPairs, e, 0, y, 1); ++e, y += kRow) {
            }
        }
    } else if (p >= 13 && p <= 19) {
        struct ListRow {
            int32 heading, table, gap;
        };
        static constexpr ListRow kLists[] = {{7, 8050, 35}, {8, 8060, 35}, {9, 8070, 32}, {9, 8080, 32},
                                             {10, 8090, 32}, {10, 8130, 32}, {11, 8100, 32}};
        const ListRow& r = kLists[p - 13];
        DrawList(r.heading, r.table, r.gap, 163);
    } else if (p == 20) {
        const int32 y = DrawList(12, kAfterList, 25, 163);
        Pairs(kAfterList, 100, 33, 163, y + 12);
    } else if (p == 21) {
        Heading(12);
        Pairs(kLastPairs, 10, 51, 193, 51);
    } else if (p == 22) {
        DrawList(13, kClosing, 35, 163);
    } else if (p == 23) {
        Use(FONT_MAIN, kMenuColours);
        for (int32 e = 100, y = 155; OnPage(y) && Line(kClosing, e, 0, y, 1); ++e, y += kRow) {
        }
    }

    // The menu font again; the page and the buttons on it shown anew.
    Use(FONT_MAIN, kMenuColours);
    RoomArt::Redraw(background_);
    for (grip g : buttons_)
        if (VRH_Button* b = g ? AFindObject<VRH_Button>(g) : nullptr) {
            RoomArt::Redraw(g);
            b->Draw();
        }
}

void Credits::UpdateArrows() {
    struct Arrow {
        grip button;
        bool atEnd;
    } const arrows[2] = {{buttons_[kLeft], page_ == 1}, {buttons_[kRight], page_ == CREDITS_PAGES}};
    for (const Arrow& a : arrows) {
        VRH_Button* b = a.button ? AFindObject<VRH_Button>(a.button) : nullptr;
        if (!b) continue;
        if (a.atEnd)
            b->SetState(BUTTON_DISABLED);
        else
            b->Listen(true);
    }
}

// ---------------------------------------------------------------------------
// Input

void Credits::TypeKey(const Message& msg) {
    const int c = InputKeyToAscii(0, int(msg.value), 0, msg.ShiftFlags(), 0, 0);
    // A key without a character (a function or cursor key, a modifier) is
    // no letter of the word.
    if ((c & 0xFF) == 0) return;
    std::memmove(keys_, keys_ + 1, CREDITS_KEYS - 1);
    keys_[CREDITS_KEYS - 1] = char(std::toupper(c & 0xFF));
    keys_[CREDITS_KEYS] = 0;
    const size_t n = std::strlen(CREDITS_KEY_WORD);
    if (std::memcmp(keys_ + CREDITS_KEYS - n, CREDITS_KEY_WORD, n) != 0) return;
    alternate_ = 1;
    UpdateArrows();
    DrawPage();
}

int Credits::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN) {
        const bool alt = (msg.ShiftFlags() & kShiftAlt) != 0;
        const int32 key = int32(msg.value);
        auto press = [&](int i) {
            if (buttons_[i] && AFindObject<VRH_Button>(buttons_[i])) ClickGuy(buttons_[i]);
        };
        if (key == kEsc || (key == kD && !alt)) {
            press(kDone);
        } else if (key == kLeftKey) {
            press(kLeft);
        } else if (key == kRightKey) {
            press(kRight);
        } else if (key == kX) {
            if (alt) {
                Cleanup();
                if (gContextMgr) gContextMgr->Quit();
            }
        } else if (IsFunctionKey(msg)) {
            VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
            return app ? app->HandleMsg(msg) : 1;
        } else if (alt) {
            TypeKey(msg);
        }
        return 1;
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        int index = -1;
        for (int i = 0; i < kButtons; ++i)
            if (msg.Source() && msg.Source() == buttons_[i]) index = i;
        if (index >= 0) {
            if (msg.NoticeValue() != CTRL_CLICK)
                APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
            if (index == kDone) {
                // Once: a second press before the room has gone would ask
                // twice, which the room manager does not allow.
                if (VRH_RoomMgr::PendingRoom() == ROOM_NONE) VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
                return 1;
            }
            if (index == kLeft && page_ > 1) --page_;
            if (index == kRight && page_ < CREDITS_PAGES) ++page_;
            UpdateArrows();
            DrawPage();
            return 1;
        }
    }
    return VRH_Room::HandleMsg(msg);
}
