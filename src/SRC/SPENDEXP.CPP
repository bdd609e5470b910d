// The spending of experience on research; see SPENDEXP.HPP.
#include "SPENDEXP.HPP"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "APIRES.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "UNITGRP.HPP"
#include "UNITLIB.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"
#include "WORLD.HPP"

VRH_SAVABLE_CLASS(SpendExperience);

namespace {

constexpr int32 kHighlightAnim = 9002, kHighlightCel = 7, kHighlightPriority = 20010;
constexpr int32 kRowsX1 = 40, kRowsX2 = 144, kRowsY = 116, kRowHeight = 12;
constexpr int32 kRowTextY = 79, kCostX = 21, kCostWidth = 25, kNameX = 54;
constexpr int32 kPictureX = 148, kPictureY = 95;
constexpr int32 kHeadingFont = 9062;
constexpr int32 kDoneAnim = 8306, kDoneX = 104, kDoneY = 274, kDonePriority = 20001, kDoneLabel = 21;
constexpr int32 kRefusalCel = 8, kRefusalTicks = 8;
constexpr int32 kC = 46;

constexpr uint8 kEleven[] = {8, 22, 7, 10, 14, 12, 9, 20, 31, 18, 30};
constexpr uint8 kThirteen[] = {8, 22, 7, 10, 16, 14, 12, 9, 6, 20, 31, 18, 30};
static_assert(sizeof kThirteen == SPEND_EXP_ROWS_MAX);

struct TypeArt {
    int32 type, entry, picture;
};
constexpr TypeArt kArt[] = {
    {6, 28, 2594},  {7, 22, 2566},  {8, 20, 2568},  {9, 27, 2570},  {10, 23, 2572},
    {12, 26, 2574}, {14, 25, 2578}, {16, 24, 2612}, {18, 31, 2582}, {20, 29, 2586},
    {22, 21, 2588}, {30, 32, 2604}, {31, 30, 2606},
};

bool ThirteenRows() {
    const AppState* app = CurrentAppState();
    const int32 scenario = app ? int32(std::atoi(app->scenarioName)) : 0;
    if (gGlobals.gameMode == 5 && gGlobals.storyPath == 2) return true;
    return scenario >= 9350 && scenario <= 9395 && (gGlobals.gameMode == GM_LEGEND || gGlobals.gameMode == GM_LINK);
}

int32 LocalSide() {
    const AppState* app = CurrentAppState();
    return app ? app->localSideFlag : 2;
}

int32 Experience(int32 side) { return side >= 0 && side < SIDES ? gGlobals.sideExperience[side] : 0; }

bool Researched(int32 type) { return type > 0 && type < RESEARCH_FLAGS && gGlobals.researched[type]; }

}  // namespace

SpendExperience::SpendExperience()
    : done_(), highlight_(), rowsRect_(0, 0, 0, 0), pictureRect_(168, 133, 206, 201), rowCount_(0), rowTypes_{},
      rowFlags_{}, textShown_(0), pictureShown_(0), rowShown_(0), refusing_(0), refusalEnd_(0), clock_() {
    SetName("SpendExperience");
}

SpendExperience::SpendExperience(ReviveTag t)
    : VRH_PanelPopup(t), done_(t), highlight_(t), rowsRect_(t), pictureRect_(t), clock_(t) {}

bool SpendExperience::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_PanelPopup::RestoreCheck(audit)) return false;
    if (!audit.Member(done_, typeid(VRH_Button)) || !done_.RestoreCheck(audit)) return false;
    if (!audit.Member(highlight_, typeid(VRH_Guy)) || !highlight_.RestoreCheck(audit)) return false;
    if (!audit.Member(clock_, typeid(TClock)) || !clock_.RestoreCheck(audit)) return false;
    if (rowCount_ < 0 || rowCount_ > SPEND_EXP_ROWS_MAX || rowShown_ < 0 || rowShown_ >= SPEND_EXP_ROWS_MAX ||
        refusing_ > 1)
        return audit.Fail("SpendExperience g%d: %d rows, row %d shown", OwnGrip(), rowCount_, rowShown_);
    for (int32 i = 0; i < rowCount_; ++i)
        if (!Offers(rowTypes_[i]) || rowFlags_[i] > 1)
            return audit.Fail("SpendExperience g%d: row %d of type %d", OwnGrip(), i, rowTypes_[i]);
    return true;
}

void SpendExperience::ListHostWords(HostWords& words) const {
    VRH_PanelPopup::ListHostWords(words);
    rowsRect_.ListLink(words);
    pictureRect_.ListLink(words);
}

bool SpendExperience::TypeTextAndPicture(int32 type, int32* entry, int32* picture) {
    for (const TypeArt& a : kArt)
        if (a.type == type) {
            *entry = a.entry;
            *picture = a.picture;
            return true;
        }
    return false;
}

int32 SpendExperience::ListedTypes(UnitLib& units, uint8 out[SPEND_EXP_ROWS_MAX]) {
    const bool thirteen = ThirteenRows();
    const uint8* list = thirteen ? kThirteen : kEleven;
    const int32 n = thirteen ? int32(sizeof kThirteen) : int32(sizeof kEleven);
    int32 count = 0;
    for (int32 i = 0; i < n; ++i)
        if (units.GetType(list[i])) out[count++] = list[i];
    return count;
}

bool SpendExperience::Offers(int32 type) {
    int32 entry = 0, picture = 0;
    return TypeTextAndPicture(type, &entry, &picture);
}

void SpendExperience::Setup(grip palette) {
    // 1 to 6. The panel: modal, the battle paused and the screen tinted
    // outside a running link game (a link game whose link is down included).
    OpenPanel(SPEND_EXP_PANEL, true, LinkRunning() ? 0 : palette);
    const int32 w = panelRect_.x2 - panelRect_.x1 + 1;

    // 7. The highlight of the row under the pointer, with its colour cycle,
    // both on the popup's own clock (the battle's may stand still).
    highlight_.SetContext(OwnGrip());
    highlight_.SetRes(RES_ANIM, kHighlightAnim, kHighlightCel);
    highlight_.SetPos(kRowsX1, kRowsY);
    highlight_.JoinContext(CTX_RECEIVER | CTX_CYCLE | CTX_SCRIM);
    highlight_.SetPriority(kHighlightPriority);
    highlight_.SetClock(clock_.OwnGrip());
    if (palette) {
        PalCycler* cycle = new PalCycler(1, 220, 223, palette, 2, 0, 0);
        cycle->SetClock(clock_.OwnGrip());
        highlight_.AddUtility(cycle);
    }

    // 8. The headings.
    uint8* canvas = CanvasData();
    if (gFontMgr) gFontMgr->SetFont(kHeadingFont);
    SetFontColors(254, 94, 92, 90, 89, 89, 0);
    const struct {
        int32 entry, x, y;
    } headings[] = {{12, 27, 28}, {10, 21, 50}, {13, 54, 28}, {11, 54, 50}};
    for (const auto& h : headings) ASetString(h.x, h.y, texts_.GetSquib(SQUIB_LINK, uint32(h.entry), false), canvas, w, 0, 0, 0, -1);
    if (gFontMgr) gFontMgr->SetFont(FONT_MAIN);

    // 9. The popup's clock from the game clock.
    if (gEventMgr) clock_.SetTicks(gEventMgr->GameClock().GetTicks());

    // 10, 11. The rows.
    World* world = CurrentWorld();
    rowCount_ = world ? ListedTypes(world->Units(), rowTypes_) : 0;
    rowsRect_.Set(kRowsX1, kRowsY, kRowsX2, kRowsY + kRowHeight * rowCount_ - 1);
    const int32 side = LocalSide();
    for (int32 i = 0; i < rowCount_; ++i) {
        const int32 t = rowTypes_[i];
        const UnitGroup* g = world->Units().GetType(t);
        const int32 cost = g ? g->ResearchCost() : 0;
        const int32 y = kRowTextY + kRowHeight * i;
        const bool researched = Researched(t);
        const bool affordable = !researched && Experience(side) >= cost;
        rowFlags_[i] = researched || affordable ? 1 : 0;
        if (researched)
            SetFontColors(254, 171, 175, 16, 23, 0, 0);
        else if (affordable)
            SetFontColors(254, 87, 114, 183, 187, 87, 114);
        else
            SetFontColors(254, 175, 177, 175, 177, 0, 0);
        if (!researched) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", int(cost));
            ASetString(kCostX, y, number, canvas, kCostWidth, 0, 2, 0, -1);
        }
        int32 entry = 0, picture = 0;
        if (TypeTextAndPicture(t, &entry, &picture))
            ASetString(kNameX, y, texts_.GetSquib(SQUIB_LINK, uint32(entry), false), canvas, w - kNameX, 0, 0, 0, -1);
    }
    if (rowCount_ > 0) {
        DrawRowPicture(0);
    } else {
        highlight_.Hide();
    }

    // 12. Done.
    MakeLabelButton(done_, OwnGrip(), canvasNumber_, PANEL_POPUP_X, PANEL_POPUP_Y, kDoneX, kDoneY, kDonePriority,
                    kDoneAnim, texts_.GetSquib(SQUIB_BUTTONS, kDoneLabel, false));

    // 13. Shown and in front.
    BringPanelToFront(palette, false);
}

void SpendExperience::DrawRowPicture(int32 row) {
    int32 entry = textShown_, picture = pictureShown_;
    if (TypeTextAndPicture(RowType(row), &entry, &picture)) {
        textShown_ = entry;
        pictureShown_ = picture;
    }
    if (!pictureShown_) return;
    DrawCel(CanvasData(), kPictureX, kPictureY, RES_ANIM, pictureShown_, RowFlag(row) ? 1 : 2, false, 0, false);
    AAddDirtyRect(pictureRect_);
}

void SpendExperience::Cycle() {
    clock_.Update();
    VRH_Room::Cycle();
    if (refusing_ && refusalEnd_ < int32(clock_.GetTicks())) {
        refusing_ = 0;
        if (MouseInt* m = AMouseInt()) m->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_ARROW, 256);
    }
    const MouseInt* mouse = AMouseInt();
    if (!mouse || rowCount_ <= 0 || !rowsRect_.Contains(mouse->GetX(), mouse->GetY())) return;
    const int32 r = (mouse->GetY() - kRowsY) / kRowHeight;
    if (r == rowShown_ || r < 0 || r >= rowCount_) return;
    rowShown_ = r;
    highlight_.SetPos(kRowsX1, kRowsY + kRowHeight * r);
    DrawRowPicture(r);
}

void SpendExperience::ShowRefusal() {
    if (MouseInt* m = AMouseInt()) m->SetCursor(RES_ANIM, CURSOR_ANIM, kRefusalCel, 256);
    refusing_ = 1;
    refusalEnd_ = int32(clock_.GetTicks()) + kRefusalTicks;
}

int SpendExperience::HandleMsg(Message& msg) {
    int answer = 1;
    // (Function keys do nothing here.)
    if (HandleCommon(msg, kC, false, &answer)) return answer;
    if (msg.msgClass == MSG_EVENT) {
        if (msg.EvType() == EV_MOUSE_DOWN) {
            if (rowCount_ <= 0 || !rowsRect_.Contains(msg.x, msg.y)) return 1;
            const int32 r = (msg.y - kRowsY) / kRowHeight;
            const int32 t = RowType(r);
            World* world = CurrentWorld();
            const UnitGroup* g = world ? world->Units().GetType(t) : nullptr;
            const int32 side = LocalSide();
            if (!g || Experience(side) < g->ResearchCost() || Researched(t)) {
                ShowRefusal();
                return 1;
            }
            // The battle takes the experience and starts the research when
            // it applies the order, on every machine of the game alike.
            world->AddResearchOrder(t);
            Cleanup();
        }
        return 1;
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL && msg.NoticeValue() == CTRL_CLICK &&
        msg.Source() == done_.OwnGrip())
        Cleanup();
    return 1;
}
