// The assessment; see ASSESS.HPP.
#include "ASSESS.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "MOUSE.HPP"
#include "MOVERS.HPP"
#include "RECT.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "SOUNDMGR.HPP"
#include "UTILITY.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"

VRH_SAVABLE_CLASS(Pen_Guy);
VRH_SAVABLE_CLASS(Assess);

namespace {

constexpr int32 kCanvasPriority = 100, kPenPriority = 200, kDiskPriority = 200;
constexpr int32 kDiskAnim = 129, kBannerAnim = 9004;
constexpr int32 kFontMain = 9050, kFontHeading = 9052, kFontCaption = 9056;
constexpr int32 kFour[2][4] = {{218, 224, 230, 236}, {266, 272, 278, 284}};
constexpr int32 kFive[2][5] = {{212, 218, 224, 230, 236}, {266, 272, 278, 284, 290}};
constexpr int32 kRowY[ASSESS_ROWS] = {91, 118, 145, 172, 199, 226, 253, 280};
constexpr uint8 kCaptionColours[7] = {254, 0, 171, 172, 172, 108, 169};
constexpr uint8 kNameColours[7] = {254, 93, 90, 93, 90, 93, 90};
constexpr int32 kNameLineHeight = 14;
constexpr uint8 kOfColours[7] = {254, 19, 21, 19, 21, 19, 21};
constexpr uint8 kHeadColours[7] = {254, 19, 21, 229, 22, 229, 0};
constexpr uint8 kTitleColours[7] = {254, 93, 76, 74, 74, 48, 0};
constexpr uint8 kLineColours[7] = {254, 45, 46, 47, 49, 50, 0};
constexpr uint8 kScanX = 45;
constexpr int32 kPenTicks = 2;

VRH_Application* App() { return AFindObject<VRH_Application>(gGlobals.appGrip); }

int32 LocalSideFlag() {
    const AppState* s = CurrentAppState();
    return s && s->localSideFlag == 2 ? 2 : 4;
}

// mine as a share (of `whole`) of mine + theirs + more, or `none` when that
// sum is nothing. Worked in 64 bits and kept within 0 .. whole: the
// statistics come with a saved game.
int32 Share(int32 mine, int32 theirs, int32 more, int32 whole, int32 none = -1) {
    const int64_t sum = int64_t(mine) + theirs + more;
    if (sum <= 0) return none < 0 ? whole : none;
    return int32(std::clamp<int64_t>(int64_t(mine) * whole / sum, 0, whole));
}

// The figures' printed text: "%4d" or "%5d" of the value clamped to fit.
void Print(char (&text)[16], int32 value, int32 width) {
    std::snprintf(text, sizeof text, "%*d", int(width), int(Assess::ClampFigure(value, width)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Pen_Guy

Pen_Guy::Pen_Guy() : index_(0), done_(0) { SetName("Pen_Guy"); }

bool Pen_Guy::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Guy::RestoreCheck(audit)) return false;
    if (index_ < 0 || index_ > 1 || done_ < 0 || done_ > 1)
        return audit.Fail("Pen_Guy g%d: index %d", OwnGrip(), int(index_));
    return true;
}

Assess* Pen_Guy::Room() { return AFindObject<Assess>(GetContext()); }

void Pen_Guy::Cycle() {
    Assess* room = Room();
    if (room && room->Finished()) return;
    VRH_Guy::Cycle();
}

int Pen_Guy::HandleMsg(Message& msg) {
    if (msg.msgClass != MSG_NOTICE || (msg.type & 0xFF) != 1) return 0;
    if (Assess* room = Room()) room->DigitDone(*this, Scrim().resNumber, Scrim().x, Scrim().y);
    done_ = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Assess

Assess::Assess()
    : texts_(), background_(0), disk_(0), canvas_(0), canvasNumber_(0), music_(0), musicStarted_(0), score_(0),
      maximum_(0), experienceGain_(0), finished_(0), skip_(0), pairPhase_(1), row_(0),
      rowCount_(gGlobals.gameMode == GM_LINK ? 7 : 8), column_(0), position_(0), width_(4), singleStarted_(0),
      remapA_(0), remapB_(0) {
    SetName("Assess");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    pens_[0] = pens_[1] = 0;
    std::memset(victoryBonus_, 0, sizeof victoryBonus_);
    std::memset(stages_, 0, sizeof stages_);
    std::memset(digits_, 0, sizeof digits_);
    std::memset(clones_, 0, sizeof clones_);
    std::memset(cloneNumbers_, 0, sizeof cloneNumbers_);
    localSide_ = LocalSideFlag();
    otherSide_ = localSide_ == 2 ? 4 : 2;
    remapA_ = AAlloc(8);
    remapB_ = AAlloc(8);
    uint8* a = static_cast<uint8*>(ADeref(remapA_));
    uint8* b = static_cast<uint8*>(ADeref(remapB_));
    for (int i = 0; i < 8; ++i) a[i] = uint8(192 + i), b[i] = uint8(200 + i);
}

Assess::~Assess() {
    Cleanup();
    for (grip& p : pens_) {
        if (Pen_Guy* pen = p ? AFindObject<Pen_Guy>(p) : nullptr) delete pen;
        p = 0;
    }
    RoomArt::FreeControl(disk_);
    RoomArt::Free(background_);
    RoomArt::FreeCanvas(canvas_);
    for (grip& c : clones_) RoomArt::FreeCanvas(c);
    for (grip* g : {&remapA_, &remapB_}) {
        if (*g) AFree(*g);
        *g = 0;
    }
}

bool Assess::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!audit.Names<Pen_Guy>(pens_[0], "Assess pen") || !audit.Names<Pen_Guy>(pens_[1], "Assess pen") ||
        !audit.NamesData(remapA_, 8, "Assess remap A") || !audit.NamesData(remapB_, 8, "Assess remap B"))
        return false;
    if (row_ < 0 || row_ > ASSESS_ROWS || (rowCount_ != 7 && rowCount_ != 8) || column_ < 0 || column_ > 1 ||
        position_ < 0 || position_ > ASSESS_POSITIONS || (width_ != 4 && width_ != 5))
        return audit.Fail("Assess g%d: row %d of %d, column %d, position %d", OwnGrip(), int(row_),
                          int(rowCount_), int(column_), int(position_));
    for (const auto& row : digits_)
        for (const auto& column : row)
            for (int32 d : column)
                if (d != 0 && (d < ASSESS_DIGIT_BASE || d > ASSESS_DIGIT_BASE + 9))
                    return audit.Fail("Assess g%d: digit picture %d", OwnGrip(), int(d));
    // The canvas and the digits' copies that the count draws with.
    if (!RoomArt::CanvasCheck(audit, canvas_, canvasNumber_, "Assess: the canvas")) return false;
    for (int32 n : cloneNumbers_)
        if (!RoomArt::CanvasCheck(audit, 0, n, "Assess: a digit")) return false;
    return true;
}

int32 Assess::ClampFigure(int32 value, int32 width) {
    int32 most = 9;
    for (int32 i = 1; i < width; ++i) most = most * 10 + 9;
    return std::clamp(value, int32(0), most);
}

int32 Assess::Digit(int row, int column, int position) const {
    if (row < 0 || row >= ASSESS_ROWS || column < 0 || column > 1 || position < 0 || position >= ASSESS_POSITIONS)
        return 0;
    return digits_[row][column][position];
}

int32 Assess::DigitX(int row, int column, int position) {
    if (column < 0 || column > 1 || position < 0) return 0;
    if (row < 6) return position < 4 ? kFour[column][position] : 0;
    return position < 5 ? kFive[column][position] : 0;
}

int32 Assess::DigitY(int row) { return row >= 0 && row < ASSESS_ROWS ? kRowY[row] : 0; }

void Assess::ComputeScore() {
    GameGlobals& g = gGlobals;
    static const AppState kNone{};
    const AppState* app = CurrentAppState();
    const AppState& s = app ? *app : kNone;
    const int32 U = localSide_, E = otherSide_;
    const int32 n = g.level + 1;

    // 1. The victory bonus; a lost link game gives it to the other side.
    victoryBonus_[U] = 100 * n;
    victoryBonus_[E] = 0;
    if (g.gameMode == GM_LINK && g.lastBattleWon != 1) std::swap(victoryBonus_[U], victoryBonus_[E]);
    int64_t score = victoryBonus_[U];

    // 2. Survival, never below nothing (a side can lose units it was not
    // given here: those converted away).
    const int32 fielded = s.unitsFielded[U];
    if (fielded > 0)
        score += int64_t(n) * std::clamp<int64_t>((int64_t(fielded) - s.unitsLost[U]) * 1000 / fielded, 0, 1000) / 40;
    // 3. Kills; 4. buildings held.
    score += int64_t(n) * Share(s.unitsKilled[U], s.unitsKilled[E], 0, 1000) / 40;
    score += int64_t(n) * Share(s.buildingsHeld[U], s.buildingsHeld[E], s.freeFoundations, 1000) / 20;
    score_ = int32(std::clamp<int64_t>(score, 0, 99999));
    maximum_ = 200 * n;

    // 5. The campaign's totals, as they were kept for a replay first; the
    // stage's score only for one of the 16 stages.
    const int32 stage = g.level;
    const bool stageInRange = stage >= 0 && stage < STAGE_SCORES;
    g.scoreBeforeAssess = g.assessTotalA;
    g.possibleBeforeAssess = g.assessTotalB;
    g.stageBeforeAssess = stageInRange ? g.stageScores[stage] : 0;
    g.assessTotalA += score_;
    g.assessTotalB += 200 * n;
    if (stageInRange) g.stageScores[stage] = score_;

    // 6. The experience.
    experienceGain_ = g.gameMode == GM_LEGEND ? score_ : 5 * score_;
    const int32 flag = s.localSideFlag;
    if (flag < SIDES) g.sideExperience[flag] += experienceGain_;

    // 7. The sixteenth stage.
    if (n == LEGEND_STAGES) {
        g.assessTotalA += 4600;
        g.assessTotalB += 4600;
    }

    // 8. The snapshots a replay goes back to.
    g.expAtPrevStart = g.expAtStart;
    g.expAtStart = flag < SIDES ? g.sideExperience[flag] : 0;
    std::memcpy(g.researchedAtPrevStart, g.researchedAtStart, RESEARCH_FLAGS);
    std::memcpy(g.researchedAtStart, g.researched, RESEARCH_FLAGS);
    for (AlignTally& t : g.alignTallies) t.atStart = t.tally;

    // 9. The alignment, from the shares of the two sides (an even share
    // when neither has any).
    auto percent = [&](const int32 (&row)[SIDES]) { return Share(row[U], row[E], 0, 100, 50); };
    TallyAlignment(percent(s.unitsFielded));
    TallyAlignment2(percent(s.unitsLost));
    TallyAlignment(percent(s.unitsKilled));
    TallyAlignment2(percent(s.unitsKilled));
    TallyAlignment2(percent(s.structuresRazed));
    TallyAlignment(percent(s.buildingsHeld));
}

void Assess::FormatTallies() {
    static const AppState kNone{};
    const AppState* app = CurrentAppState();
    const AppState& s = app ? *app : kNone;
    const int32 U = localSide_, E = otherSide_;
    const int32 left[ASSESS_ROWS] = {victoryBonus_[U], s.unitsFielded[U], s.unitsLost[U],    s.unitsKilled[U],
                                     s.structuresRazed[U], s.buildingsHeld[U], score_,       experienceGain_};
    const int32 right[ASSESS_ROWS] = {victoryBonus_[E], s.unitsFielded[E], s.unitsLost[E],    s.unitsKilled[E],
                                      s.structuresRazed[E], s.buildingsHeld[E], maximum_,      0};
    std::memset(digits_, 0, sizeof digits_);
    for (int32 r = 0; r < rowCount_ && r < ASSESS_ROWS; ++r) {
        const int32 width = r < 6 ? 4 : 5;
        for (int32 c = 0; c < 2; ++c) {
            if (r == 7 && c == 1) continue;  // the experience has no right figure
            char text[16];
            Print(text, c ? right[r] : left[r], width);
            for (int32 p = 0; p < width; ++p) digits_[r][c][p] = text[p] == ' ' ? 0 : uint8(text[p]) + 8012;
        }
    }
}

void Assess::StartPen(Pen_Guy& pen) {
    const int32 index = pen.Index();
    const int32 digit = Digit(row_, index, position_);
    if (!digit) {
        pen.Hide();
        pen.SetDone(true);
        return;
    }
    pen.Show();
    pen.SetDone(false);
    pen.SetRes(RES_ANIM, digit, 1);
    pen.SetPos(DigitX(row_, index, position_), DigitY(row_));
    pen.AddUtility(new Animator(ANIM_FORWARD_ONCE, pen.OwnGrip(), kPenTicks));
}

void Assess::DigitDone(Pen_Guy& pen, int32 digitAnim, int32 x, int32 y) {
    const int32 d = digitAnim - ASSESS_DIGIT_BASE;
    if (d < 0 || d > 9 || !cloneNumbers_[d]) return;
    const bool right = row_ < 6 && pen.Index() == 1;
    DrawCel(RoomArt::Pixels(canvas_), x, y, RES_CEL, cloneNumbers_[d], 1, true, right ? remapB_ : remapA_, false);
    AAddDirtyRect(Rectangle(x, y, x + 7, y + 9));
}

void Assess::DrawDigit(int32 row, int32 column, int32 position) {
    const int32 digit = Digit(row, column, position);
    const int32 d = digit - ASSESS_DIGIT_BASE;
    if (!digit || d < 0 || d > 9 || !cloneNumbers_[d]) return;
    const bool right = row < 6 && column == 1;
    DrawCel(RoomArt::Pixels(canvas_), DigitX(row, column, position), DigitY(row), RES_CEL, cloneNumbers_[d], 1, true,
            right ? remapB_ : remapA_, false);
}

void Assess::Setup() {
    VRH_Room::Setup();
    GameGlobals& g = gGlobals;
    const AppState* s = CurrentAppState();
    const bool link = g.gameMode == GM_LINK, legend = g.gameMode == GM_LEGEND;

    // 1. The link watched while it is up.
    if (link && !g.linkDown) SetLinkWatch(true);

    // 2. The canvas, the parchment and the palette with the sides' colours.
    canvas_ = ACreateCel(&canvasNumber_, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, kCanvasPriority);
    uint8* canvas = RoomArt::Pixels(canvas_);
    DrawCel(canvas, 0, 0, RES_ANIM, ASSESS_BACKGROUND, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, canvasNumber_, 1, 0, 0, kCanvasPriority, true);
    palette_.Load(ASSESS_BACKGROUND);
    if (s) SetSideColors(palette_.OwnGrip(), s->sideColours[localSide_], s->sideColours[otherSide_]);

    // 3. The digits' own copies (the remap tables are made with the room).
    for (int d = 0; d < 10; ++d)
        clones_[d] = ACloneRes(RES_ANIM, ASSESS_DIGIT_BASE + d, &cloneNumbers_[d], RES_CEL, 5);

    // 4. The captions.
    for (int32 e = 1; e <= 7; ++e)
        RoomArt::Text(canvas_, kFontCaption, kCaptionColours, 0, 92 + 27 * (e - 1),
                      texts_.GetSquib(ASSESS_TEXTS, uint32(e), false), 182, 2);
    if (!link)
        RoomArt::Text(canvas_, kFontCaption, kCaptionColours, 0, 281, texts_.GetSquib(ASSESS_TEXTS, 8, false), 182, 2);

    // 5, 6. The name, "of" between the score and its maximum, the columns'
    // heads.
    // The name goes on 14 pixels lower when it is too long for one line.
    if (gFontMgr) {
        gFontMgr->SetFont(kFontMain);
        for (int i = 0; i < 7; ++i) ASetFontColor(i, kNameColours[i]);
        DrawSpacedText(canvas, 98, 17, g.playerChar.name, 100, 1, kNameLineHeight);
    }
    RoomArt::Text(canvas_, kFontMain, kOfColours, 250, 259, texts_.GetSquib(ASSESS_TEXTS, 9, false), 16, 0);
    RoomArt::Text(canvas_, kFontHeading, kHeadColours, 221, 48, texts_.GetSquib(ASSESS_TEXTS, 10, false), 40, 0);
    RoomArt::Text(canvas_, kFontHeading, kHeadColours, 263, 48, texts_.GetSquib(ASSESS_TEXTS, 11, false), 40, 0);

    // 7. The scenario's title and the story line's name.
    int32 group = 0, entry = 0;
    if (legend) {
        GetLegendStages(stages_, g.legendRow);
        GetScenarioTitleText(&group, &entry, GM_LEGEND, stages_[std::clamp(g.level, 0, LEGEND_STAGES - 1)], 0);
    } else {
        GetScenarioTitleText(&group, &entry, g.gameMode, g.level, g.storyPath);
    }
    RoomArt::Text(canvas_, kFontHeading, kTitleColours, 0, 330, texts_.GetSquib(group, uint32(entry), true),
                  SCREEN_WIDTH, 1);
    GetStoryLineName(&group, &entry, g.gameMode);
    RoomArt::Text(canvas_, kFontHeading, kLineColours, 0, 372, texts_.GetSquib(group, uint32(entry), true),
                  SCREEN_WIDTH, 1);

    // 8. The banner's plate, the portrait and the banner.
    if (gFontMgr) gFontMgr->SetFont(kFontMain);
    SetFontColors3(254, 64, 74);
    DrawCel(canvas, 98, 47, RES_ANIM, kBannerAnim, 4, true, 0, false);
    if (legend || link) {
        const CharacterRecord& me = g.playerChar;
        for (int32 part : {me.head, me.face, me.body})
            if (part > 0 && AResExists(RES_ANIM, part)) DrawCel(canvas, 50, 13, RES_ANIM, part, 1, true, 0, false);
    } else if (const int32 hero = GetPortraitAnim(g.storyPath, 1); hero && AResExists(RES_ANIM, hero)) {
        DrawCel(canvas, 50, 13, RES_ANIM, hero, 1, false, 0, false);
    }
    DrawCel(canvas, 100, 49, RES_ANIM, kBannerAnim, 2, true, remapA_, false);

    // 9. The score.
    ComputeScore();
    FormatTallies();

    // 10. The pens, each in its side's colours.
    for (int i = 0; i < 2; ++i) {
        Pen_Guy* pen = new Pen_Guy;
        pens_[i] = pen->OwnGrip();
        pen->SetIndex(i);
        pen->SetContext(OwnGrip());
        pen->SetRes(RES_ANIM, ASSESS_DIGIT_BASE, 1);
        pen->AddToContext();
        pen->SetPriority(kPenPriority);
        pen->SetRemap(192, 8, i == 0 ? remapA_ : remapB_);
        StartPen(*pen);
    }

    // 11. The disk button, disabled in a link game.
    disk_ = RoomArt::Button(OwnGrip(), 0, 285, kDiskPriority, kDiskAnim, canvasNumber_, 0, 0, nullptr);
    if (link)
        if (VRH_Button* b = AFindObject<VRH_Button>(disk_)) b->SetState(BUTTON_DISABLED);

    // 12. The stage is done.
    g.level += 1;
    g.assessedPath = g.storyPath;
    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

void Assess::Cycle() {
    if (!finished_) {
        Pen_Guy* pen0 = AFindObject<Pen_Guy>(pens_[0]);
        Pen_Guy* pen1 = AFindObject<Pen_Guy>(pens_[1]);
        if (skip_) {
            // The rest of the table at once.
            for (Pen_Guy* p : {pen0, pen1})
                if (p) p->Hide();
            for (int32 r = std::max(row_, int32(0)); r < rowCount_ && r < ASSESS_ROWS; ++r)
                for (int32 c = 0; c < 2; ++c)
                    for (int32 p = 0; p < (r < 6 ? 4 : 5); ++p) DrawDigit(r, c, p);
            RoomArt::Redraw(background_);
            finished_ = 1;
        } else if (pairPhase_) {
            if (pen0 && pen1 && pen0->Done() && pen1->Done()) {
                if (++position_ == 4) {
                    position_ = 0;
                    ++row_;
                }
                if (row_ >= 6) {
                    pairPhase_ = 0;
                } else {
                    StartPen(*pen0);
                    StartPen(*pen1);
                }
            }
        } else if (pen0 && pen0->Done()) {
            if (!singleStarted_) {
                singleStarted_ = 1;
                if (pen1) pen1->Hide();
                width_ = 5;
                column_ = 0;
                position_ = 0;
            } else if (++position_ == 5) {
                position_ = 0;
                if (column_ == 0) {
                    column_ = 1;
                } else {
                    column_ = 0;
                    ++row_;
                }
            }
            if (row_ >= rowCount_) {
                finished_ = 1;
                pen0->Hide();
            } else {
                pen0->SetIndex(column_);
                StartPen(*pen0);
            }
        }
    }
    if (!musicStarted_) {
        musicStarted_ = 1;
        if (VRH_Application* app = App())
            if (TSound* sound = VRH::FindAvailTSound(*app)) {
                sound->Play(ASSESS_MUSIC, 127, 0x8000, 0, 0);
                music_ = sound->OwnGrip();
            }
    }
    VRH_Room::Cycle();
}

int Assess::HandleMsg(Message& msg) {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (VRH_Room::HandleMsg(msg)) return 1;
    if (ObjectMgr::Serial(self) != serial) return 1;
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        if (msg.NoticeValue() != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
        if (msg.Source() == disk_) OpenOptionMenu(int32(palette_.OwnGrip()));
        return 1;
    }
    if (msg.msgClass != MSG_EVENT) return 0;
    const uint16 ev = msg.EvType();
    if (ev == EV_KEY_DOWN && (msg.value == kScanX || IsFunctionKey(msg))) return 0;
    if (ev != EV_KEY_DOWN && ev != EV_MOUSE_UP) return 0;
    // A room already asked for takes no more.
    if (gGlobals.roomMgr.pendingRoom != ROOM_NONE) return 1;
    if (!finished_ && !skip_) skip_ = 1;
    else Leave();
    return 1;
}

void Assess::Leave() {
    GameGlobals& g = gGlobals;
    AppState* s = CurrentAppState();
    char scratch[8];
    char* name = s ? s->scenarioName : scratch;
    if (g.gameMode == GM_LINK) {
        VRH_RoomMgr::NewRoom(ROOM_NETHALL);
    } else if (g.gameMode == GM_LEGEND) {
        MakeScenarioName(name, GM_LEGEND, g.level, 0);
        VRH_RoomMgr::NewRoom(ROOM_HALL);
    } else {
        if (g.level > 2) MarkDone(g.gameMode);
        g.cinematicNumber = GetCinematicNumber(g.gameMode, g.level, g.storyPath);
        MakeScenarioName(name, g.gameMode, g.level, g.storyPath);
        VRH_RoomMgr::NewRoom(ROOM_CINE);
    }
}

void Assess::Cleanup() {
    if (music_)
        if (TSound* sound = AFindObject<TSound>(music_)) sound->Stop();
    music_ = 0;
}
