// The scenario objectives popup; see WINLOSE.HPP.
#include "WINLOSE.HPP"

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "MAPSBASE.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(WinLose);

namespace {

constexpr int32 kButtonPriority = 20001;
constexpr int32 kButtonY = 253;
constexpr int32 kDoneAnim = 8160, kStoryFourDoneAnim = 8158;
constexpr int32 kStoryFour = 4;
constexpr int32 kHeadingFirst = 1, kHeadingSecond = 2;
constexpr int32 kTextX = 85, kFirstTextY = 48, kSecondTextY = 137, kTextWidth = 102, kLineHeight = 14;
constexpr int32 kKeep = 10, kKeepFalls = 11, kLoss = 20, kKeepLost = 21;
constexpr int32 kC = 46;

bool PortraitOfCharacter() { return gGlobals.gameMode == GM_LEGEND || gGlobals.gameMode == GM_LINK; }

// Whether a win record gives the side the battle for the fall of a keep.
bool WinsByKeep(const WorldRecord& r, int32 side) {
    for (const WinCondition& w : r.wins)
        if (w.winner == side && w.kind == WIN_STRUCT && w.function == SF_KEEP) return true;
    return false;
}

// The objectives of a legend or link battle, by the sides that win it with
// the fall of a keep.
void GeneralEntries(int32* first, int32* second) {
    const AppState* app = CurrentAppState();
    const int32 local = app ? app->localSideFlag : 2;
    const int32 other = local == 2 ? 4 : 2;
    const World* w = CurrentWorld();
    *first = w && WinsByKeep(w->Record(), local) ? kKeepFalls : kKeep;
    *second = w && WinsByKeep(w->Record(), other) ? kKeepLost : kLoss;
}

// A text looked up quietly: empty when it is not there.
const char* Quiet(const char* text) { return text ? text : ""; }

}  // namespace

WinLose::WinLose()
    : done_(), undone_(), hasUndone_(0), undoneCounter_(1), lastSpoken_(0), first_(0), second_(0), text1_{},
      text2_{} {
    SetName("WinLose");
}

WinLose::WinLose(ReviveTag t) : VRH_PanelPopup(t), done_(t), undone_(t) {}

bool WinLose::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_PanelPopup::RestoreCheck(audit)) return false;
    for (VRH_Button* b : {&done_, &undone_})
        if (!audit.Member(*b, typeid(VRH_Button)) || !b->RestoreCheck(audit)) return false;
    if (hasUndone_ > 1 || undoneCounter_ < 0 || undoneCounter_ > 3)
        return audit.Fail("WinLose g%d: Undone %d, counter %d", OwnGrip(), hasUndone_, undoneCounter_);
    if (!std::memchr(text1_, 0, sizeof text1_) || !std::memchr(text2_, 0, sizeof text2_))
        return audit.Fail("WinLose g%d: an objective text has no end", OwnGrip());
    return true;
}

void WinLose::ObjectiveEntries(int32* first, int32* second) {
    const AppState* app = CurrentAppState();
    const int32 scenario = app ? int32(std::atoi(app->scenarioName)) : 0;
    if (gGlobals.gameMode == GM_LEGEND && scenario == LEGEND_FINAL) {
        *first = LEGEND_FINAL;
        *second = LEGEND_FINAL + 1;
        return;
    }
    if (gGlobals.gameMode == GM_LEGEND || gGlobals.gameMode == GM_LINK) {
        GeneralEntries(first, second);
        return;
    }
    *first = scenario;
    *second = scenario + 1;
    // A scenario that other data brings may have no objectives of its own:
    // the general ones of its win records stand for them.
    SquibRes texts;
    int32 general[2] = {0, 0};
    GeneralEntries(&general[0], &general[1]);
    int32* entries[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        if (texts.GetSquib(WINLOSE_TEXTS, uint32(*entries[i]), true)) continue;
        OsLog("Scenario %d has no objective text %d - %d; %d - %d is shown", int(scenario), int(WINLOSE_TEXTS),
              int(*entries[i]), int(WINLOSE_TEXTS), int(general[i]));
        *entries[i] = general[i];
    }
}

void WinLose::Compose(char* out, const char* heading, const char* objective) {
    CopyBounded(out, WINLOSE_TEXT_BYTES, heading);
    size_t used = std::strlen(out);
    if (used + 1 < WINLOSE_TEXT_BYTES) {
        out[used++] = ' ';
        CopyBounded(out + used, WINLOSE_TEXT_BYTES - used, objective);
    }
}

void WinLose::Setup(grip palette, bool fadeIn) {
    // 1 to 6. The panel over the battle, always tinted; modal outside a
    // running link game, but nothing is paused.
    OpenPanel(WINLOSE_PANEL, false, palette);

    // 7. The texts: each heading, a blank, its objective.
    ObjectiveEntries(&first_, &second_);
    {
        char heading[WINLOSE_TEXT_BYTES];
        CopyBounded(heading, sizeof heading, texts_.GetSquib(WINLOSE_TEXTS, kHeadingFirst, false));
        Compose(text1_, heading, Quiet(texts_.GetSquib(WINLOSE_TEXTS, uint32(first_), true)));
        CopyBounded(heading, sizeof heading, texts_.GetSquib(WINLOSE_TEXTS, kHeadingSecond, false));
        Compose(text2_, heading, Quiet(texts_.GetSquib(WINLOSE_TEXTS, uint32(second_), true)));
    }

    // 8. The objectives spoken, this popup's alone.
    RoomArt::ClearSpeech();
    RoomArt::StopSpeech();
    if (gApp) gApp->QueueSpeech(WINLOSE_TEXTS, first_, WINLOSE_TEXTS, second_, 0, 0);

    // 9. The texts on the panel, 14 pixels a line.
    uint8* canvas = CanvasData();
    SetFontColors(254, 94, 102, 94, 102, 156, 144);
    DrawSpacedText(canvas, kTextX, kFirstTextY, text1_, kTextWidth, 0, kLineHeight);
    DrawSpacedText(canvas, kTextX, kSecondTextY, text2_, kTextWidth, 0, kLineHeight);

    // 10, 11. The frames and the portrait: the character's parts (body, face,
    // head, so that the head lies on top), or the hero's victory and defeat
    // pictures.
    const bool storyFour = gGlobals.gameMode == kStoryFour;
    if (PortraitOfCharacter()) {
        DrawCel(canvas, 35, 77, RES_ANIM, WINLOSE_PANEL, 2, true, 0, false);
    } else {
        DrawCel(canvas, 35, 35, RES_ANIM, WINLOSE_PANEL, 2, true, 0, false);
        DrawCel(canvas, 35, 123, RES_ANIM, WINLOSE_PANEL, 2, true, 0, false);
    }
    if (storyFour) {
        DrawCel(canvas, 35, 212, RES_ANIM, WINLOSE_PANEL, 4, true, 0, false);
        DrawCel(canvas, 92, 212, RES_ANIM, WINLOSE_PANEL, 3, true, 0, false);
    } else {
        DrawCel(canvas, 64, 212, RES_ANIM, WINLOSE_PANEL, 3, true, 0, false);
    }
    if (PortraitOfCharacter()) {
        const CharacterRecord& c = gGlobals.playerChar;
        for (int32 part : {c.body, c.face, c.head})
            if (part && AResExists(RES_ANIM, part)) DrawCel(canvas, 37, 80, RES_ANIM, part, 1, true, 0, false);
    } else if (const int32 hero = GetPortraitAnim(gGlobals.storyPath, 1)) {
        DrawCel(canvas, 37, 38, RES_ANIM, hero, 3, true, 0, false);
        DrawCel(canvas, 37, 126, RES_ANIM, hero, 2, true, 0, false);
    }

    // 12, 13. Done, and in story line 4 Undone beside it.
    MakeLabelButton(done_, OwnGrip(), canvasNumber_, PANEL_POPUP_X, PANEL_POPUP_Y, storyFour ? 57 : 86, kButtonY,
                    kButtonPriority, storyFour ? kStoryFourDoneAnim : kDoneAnim,
                    texts_.GetSquib(SQUIB_BUTTONS, storyFour ? 23 : 22, false));
    if (storyFour) {
        hasUndone_ = 1;
        MakeLabelButton(undone_, OwnGrip(), canvasNumber_, PANEL_POPUP_X, PANEL_POPUP_Y, 114, kButtonY,
                        kButtonPriority, kDoneAnim, texts_.GetSquib(SQUIB_BUTTONS, 24, false));
    }

    // 14. Shown and in front.
    BringPanelToFront(palette, fadeIn);
}

void WinLose::Cycle() {
    VRH_Room::Cycle();
    if (const World* w = CurrentWorld(); w && w->Winner()) {
        Cleanup();
        return;
    }
    RoomArt::PlaySpeech(&lastSpoken_);
}

int WinLose::HandleMsg(Message& msg) {
    int answer = 1;
    if (HandleCommon(msg, kC, true, &answer)) return answer;
    if (msg.msgClass != MSG_NOTICE || (msg.type & 0xFF) != NOTICE_CONTROL) return 1;
    const int32 reply = msg.NoticeValue();
    if (reply != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(reply));
    if (msg.Source() == done_.OwnGrip()) {
        Cleanup();
    } else if (hasUndone_ && msg.Source() == undone_.OwnGrip()) {
        // The caption only moves on: 24 (at the set-up), 25, 26, 27, 24, ...
        RelabelButton(undone_, texts_.GetSquib(SQUIB_BUTTONS, uint32(24 + undoneCounter_), false));
        undoneCounter_ = undoneCounter_ == 3 ? 0 : undoneCounter_ + 1;
    } else {
        APanicF("Unrecognized button type: %d", int(reply));
    }
    return 1;
}

void WinLose::Cleanup() {
    RoomArt::ClearSpeech();
    RoomArt::StopSpeech();
    VRH_PanelPopup::Cleanup();
}
