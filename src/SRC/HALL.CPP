// The hall of legends (HALL.HPP).
#include "HALL.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "GRAPHMGR.HPP"
#include "MAKECHAR.HPP"
#include "MEMMGR.HPP"
#include "MOUSE.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"

namespace {

constexpr int32 kBackgroundAnim = 8050, kPalette = 8050, kPanelAnim = 8052, kButtonAnim = 8054;
constexpr int32 kLeftAnim = 8055, kRightAnim = 8056, kBannerAnim = 9004, kDiskAnim = 129;
constexpr int32 kFontMain = 9050, kFontHeading = 9052, kFontScore = 9058;
constexpr int32 kTexts = 1610;
constexpr int32 kMenuTexts = 7010;
constexpr int32 kNothingToShow = 15, kNotWritten = 100;
constexpr int32 kFinalCinematic = 3815;
constexpr int32 kPanelY = 94, kPanelW = 320, kPanelH = 142;
constexpr int32 kPortraitX = 140, kPortraitY = 24, kBannerY = 102;
constexpr int32 kBackgroundPriority = 100, kPanelPriority = 200, kTextPriority = 300, kMarkerPriority = 310;
constexpr int32 kRowHeight = 14, kRowsPerHalf = 8;

constexpr uint8 kHeadingColours[7] = {254, 93, 76, 74, 74, 48, 0};
constexpr uint8 kLineColours[7] = {254, 93, 90, 93, 90, 93, 90};

constexpr uint8 kScanEsc = 1, kScanE = 18, kScanD = 32, kScanX = 45, kScanLeft = 75, kScanRight = 77;
constexpr uint8 kScanF1 = 59, kScanF10 = 68, kScanF11 = 87, kScanF12 = 88;

// The text pictures: where they stand and how big they are.
struct TextPlace {
    int32 x, y, w, h;
};
constexpr TextPlace kTextPlaces[HALL_TEXTS] = {
    {40, 43, 240, 22}, {40, 66, 240, 22}, {129, 244, 35, 22}, {202, 244, 35, 22}, {0, 286, 316, 108}};
enum { kName, kTitle, kTotal, kPossible, kStages };

const char* Squib(SquibRes& texts, int32 group, int32 entry) {
    const char* t = texts.GetSquib(group, uint32(entry), true);
    return t ? t : "";
}

void FreeData(grip& g) {
    if (g) AFree(g);
    g = 0;
}

bool IsKeyDown(const Message& msg) {
    return msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN;
}

}  // namespace

Hall::Hall()
    : records_(0), capacity_(0), count_(0), header_{}, shown_(-1), previous_(-1), next_(-1), addLegend_(0),
      leaving_(0), canWrite_(0), writeFailed_(0), sliding_(0), slideDone_(1), redrawPending_(0), steps_(0),
      slideDirection_(0), deletions_(0), columnMode_(1), paletteToggle_(0), remap_{}, background_(0),
      backgroundCel_(0), backgroundNumber_(0), panelCels_{}, panelNumbers_{}, panelOf_{0, 1, 2}, panelSprites_{},
      textCels_{}, textNumbers_{}, textSprites_{}, markerCel_(0), markerSprite_(0), markerNumber_(0), disk_(0),
      left_(0), right_(0), del_(0), exit_(0) {
    SetName("Hall");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

Hall::~Hall() { Cleanup(); }

bool Hall::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (capacity_ < 0 || capacity_ > HALL_FILE_MAX_RECORDS + 1 || count_ < 0 || count_ > capacity_ ||
        (count_ > 0 && !records_))
        return audit.Fail("Hall g%d: %d records in room for %d", OwnGrip(), int(count_), int(capacity_));
    if (records_ && !audit.ClaimData(records_, uint32(capacity_) * LEGEND_RECORD_BYTES, this)) return false;
    for (int32 i = 0; i < count_; ++i)
        if (const char* fault = LegendRecordFault(Records()[i], true))
            return audit.Fail("Hall g%d: record %d has %s", OwnGrip(), int(i), fault);
    auto index = [&](int32 v) { return v >= -1 && v < count_; };
    if (!index(shown_) || !index(previous_) || !index(next_) || !index(header_.current))
        return audit.Fail("Hall g%d: legend %d of %d", OwnGrip(), int(shown_), int(count_));
    if (addLegend_ > 1 || leaving_ > 2 || canWrite_ > 1 || writeFailed_ > 1 || sliding_ > 1 || slideDone_ > 1 ||
        redrawPending_ > 1 || steps_ < 0 || steps_ > HALL_SLIDE_STEPS || slideDirection_ < -1 ||
        slideDirection_ > 1 || deletions_ < 0 || columnMode_ != 1 || paletteToggle_ < 0 || paletteToggle_ > 1)
        return audit.Fail("Hall g%d: slide state", OwnGrip());
    int seen = 0;
    for (int32 p : panelOf_) {
        if (p < 0 || p >= HALL_PANELS || (seen & (1 << p))) return audit.Fail("Hall g%d: panels", OwnGrip());
        seen |= 1 << p;
    }
    for (grip g : remap_)
        if (g && !audit.ClaimData(g, 8, this)) return false;
    for (grip g : {disk_, left_, right_, del_, exit_})
        if (!audit.Names<VRH_Button>(g, "Hall button")) return false;
    return true;
}

LegendRecord* Hall::Records() const {
    return records_ ? static_cast<LegendRecord*>(ADeref(records_)) : nullptr;
}

const LegendRecord* Hall::Record(int32 i) const { return i >= 0 && i < count_ ? &Records()[i] : nullptr; }

grip Hall::PanelCel(int place) const {
    return place >= 0 && place < HALL_PANELS ? panelCels_[panelOf_[place]] : 0;
}

int Hall::CompareLegends(const LegendRecord& a, const LegendRecord& b) {
    return a.score < b.score ? -1 : a.score > b.score ? 1 : 0;
}

int32 Hall::NextRoom(int32 previousRoom, int32 level, int32* cinematic) {
    switch (previousRoom) {
        case ROOM_MAINMENU: return ROOM_MAINMENU;
        case ROOM_ASSESS:
            if (level == LEGEND_STAGES - 1) {
                if (cinematic) *cinematic = kFinalCinematic;
                return ROOM_CINE;
            }
            // After the last stage the campaign is over; after any other the
            // campaign map shows the next one.
            return level == LEGEND_STAGES ? ROOM_MAINMENU : ROOM_STORY;
        default: ReportFatalError("Hall: Bad previous room!", __FILE__, __LINE__);
    }
}

// ---------------------------------------------------------------------------
// The records

LegendRecord Hall::FromGlobals() {
    LegendRecord r{};
    r.id = gGlobals.playerChar.id;
    UpdateFromGlobals(r);
    return r;
}

void Hall::UpdateFromGlobals(LegendRecord& r) {
    const GameGlobals& g = gGlobals;
    r.deleted = 0;
    r.stages = g.level;
    r.legendCode = g.legendRow;
    r.head = g.playerChar.head;
    r.face = g.playerChar.face;
    r.body = g.playerChar.body;
    r.colour = g.playerChar.colour;
    std::memset(r.name, 0, sizeof r.name);
    CopyBounded(r.name, sizeof r.name, g.playerChar.name);
    r.score = g.assessTotalA;
    r.possible = g.assessTotalB;
    std::memcpy(r.stageScores, g.stageScores, sizeof r.stageScores);
}

void Hall::TakeRecords(const LegendRecord* records, int32 count) {
    FreeData(records_);
    capacity_ = count + 1;
    records_ = AAlloc(size_t(capacity_) * LEGEND_RECORD_BYTES);
    LegendRecord* to = Records();
    std::memset(static_cast<void*>(to), 0, size_t(capacity_) * LEGEND_RECORD_BYTES);
    if (count > 0) std::memcpy(static_cast<void*>(to), records, size_t(count) * LEGEND_RECORD_BYTES);
    count_ = count;
}

// Ascending total score; legends of equal scores keep their order. `current`
// follows its legend.
void Hall::SortRecords() { SortHallRecords(Records(), count_, &header_.current, CompareLegends); }

void Hall::Merge() {
    int32& id = gGlobals.playerChar.id;
    bool merged = false;
    for (int32 i = 0; i < count_; ++i) {
        LegendRecord& r = Records()[i];
        if (r.id != id) continue;
        if (r.stages > gGlobals.level) {
            // An earlier game of this legend played again: it goes on as a
            // new legend, and the stored one keeps the stages it had.
            id = NextCharId();
            continue;
        }
        UpdateFromGlobals(Records()[i]);
        merged = true;
    }
    if (!merged) Records()[count_++] = FromGlobals();
    SortRecords();
    header_.current = -1;
    for (int32 i = 0; i < count_ && header_.current < 0; ++i)
        if (Records()[i].id == id) header_.current = i;
    header_.count = count_;
    shown_ = header_.current;
}

bool Hall::LoadCampaign() {
    count_ = 0;
    header_ = CampaignHeader{};
    header_.current = -1;
    canWrite_ = 0;
    writeFailed_ = 0;
    CampaignContents read{};
    read.current = -1;
    RoomMgrFields& f = gGlobals.roomMgr;
    if (!gGlobals.diskFiles) {
        // Nothing is read or written: after a stage the legend stands alone.
        if (!addLegend_) return false;
    } else {
        switch (ReadCampaignFile(read)) {
            case HALL_FILE_READ: canWrite_ = 1; break;
            case HALL_FILE_MISSING:
                if (!addLegend_) {
                    // A new, empty hall; one that cannot be made is told.
                    if (!WriteHallFile(CAMPAIGN_FILE, HallFileBytes(CampaignHeader{}, {})))
                        f.menuErrorCode = kNotWritten;
                    return false;
                }
                canWrite_ = 1;
                break;
            case HALL_FILE_NO_HEADER:
                // Too short to hold a legend: the merge may write it anew.
                if (!addLegend_) return false;
                canWrite_ = 1;
                break;
            case HALL_FILE_UNREADABLE:
                // Never written over: what it holds may still be read later.
                if (!addLegend_) return false;
                writeFailed_ = 1;
                break;
        }
    }
    header_ = read.header;
    TakeRecords(read.records.data(), int32(read.records.size()));
    header_.count = count_;
    header_.current = read.current;
    if (addLegend_) {
        Merge();
        if (canWrite_ && !WriteCampaign()) writeFailed_ = 1;
        return true;
    }
    if (count_ == 0) return false;
    SortRecords();
    // A `current` that names no legend shows the first.
    shown_ = header_.current >= 0 ? header_.current : 0;
    return true;
}

bool Hall::WriteCampaign() {
    const LegendRecord* r = Records();
    int32 kept = 0, current = 0;
    for (int32 i = 0; i < count_; ++i) {
        if (i == header_.current) current = kept;
        if (!r[i].deleted) ++kept;
    }
    if (current >= kept) current = kept > 0 ? kept - 1 : 0;
    return WriteCampaignFile(header_, r, count_, current);
}

// ---------------------------------------------------------------------------
// The screen

void Hall::Setup() {
    RoomMgrFields& f = gGlobals.roomMgr;
    f.menuReturnMode = f.menuErrorCode;
    f.menuErrorCode = kNothingToShow;
    addLegend_ = f.previousRoom == ROOM_ASSESS ? 1 : 0;
    if (!LoadCampaign()) {
        VRH_Room::Setup();
        leaving_ = 1;
        return;
    }
    f.menuErrorCode = 0;
    VRH_Room::Setup();

    backgroundCel_ = RoomArt::Canvas(&backgroundNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    uint8* canvas = RoomArt::Pixels(backgroundCel_);
    DrawCel(canvas, 0, 0, RES_ANIM, kBackgroundAnim, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, backgroundNumber_, 1, 0, 0, kBackgroundPriority, true);
    palette_.Load(kPalette);

    for (int k = 0; k < 2; ++k) {
        remap_[k] = AAlloc(8);
        uint8* table = static_cast<uint8*>(ADeref(remap_[k]));
        for (int i = 0; i < 8; ++i) table[i] = uint8(192 + 8 * k + i);
    }
    for (int p = 0; p < HALL_PANELS; ++p) {
        panelCels_[p] = RoomArt::Canvas(&panelNumbers_[p], kPanelW, kPanelH, 254);
        panelOf_[p] = p;
        panelSprites_[p] = RoomArt::Sprite(*this, RES_CEL, panelNumbers_[p], 1, kPanelW * (p - 1), kPanelY,
                                           kPanelPriority, true);
    }
    DrawColumn(0);

    // The fixed texts, drawn on the background.
    RoomArt::Text(backgroundCel_, kFontHeading, kHeadingColours, 0, 9, Squib(texts_, kTexts, 1), SCREEN_WIDTH, 1);
    RoomArt::Text(backgroundCel_, kFontHeading, kHeadingColours, 41, 244, Squib(texts_, kTexts, 2), 88, 0);
    RoomArt::Text(backgroundCel_, kFontMain, kLineColours, 163, 250, Squib(texts_, kTexts, 4), 39, 0);
    const int32 headings[][2] = {{5, 5}, {6, 96}, {7, 138}};
    for (const auto& h : headings)
        for (int32 half : {0, 160})
            RoomArt::Text(backgroundCel_, kFontMain, kLineColours, h[1] + half, 272, Squib(texts_, kTexts, h[0]),
                          h[0] == 5 ? 86 : SCREEN_WIDTH - (h[1] + half), 0);

    for (int i = 0; i < HALL_TEXTS; ++i) {
        const TextPlace& t = kTextPlaces[i];
        textCels_[i] = RoomArt::Canvas(&textNumbers_[i], uint16(t.w), uint16(t.h), 254);
        textSprites_[i] = RoomArt::Sprite(*this, RES_CEL, textNumbers_[i], 1, t.x, t.y, kTextPriority, true);
    }
    markerCel_ = RoomArt::Canvas(&markerNumber_, 60, 15, 254);
    RoomArt::Text(markerCel_, kFontMain, kLineColours, 0, 2, Squib(texts_, kTexts, 3), 60, 1);
    markerSprite_ = RoomArt::Sprite(*this, RES_CEL, markerNumber_, 1, 25, 45, kMarkerPriority, true);
    ShowMarker(false);

    disk_ = RoomArt::Button(*this, 0, 236, kDiskAnim, backgroundNumber_, nullptr);
    left_ = RoomArt::Button(*this, 23, 64, kLeftAnim, backgroundNumber_, nullptr);
    right_ = RoomArt::Button(*this, 268, 64, kRightAnim, backgroundNumber_, nullptr);
    del_ = RoomArt::Button(*this, 262, 236, kButtonAnim, backgroundNumber_, Squib(texts_, kTexts, 8));
    exit_ = RoomArt::Button(*this, 291, 236, kButtonAnim, backgroundNumber_, Squib(texts_, kTexts, 9));
    // After a stage the hall opens on the current legend, which stays.
    if (addLegend_) SetButton(del_, false);

    DrawNameTitle();
    DrawScores();
    DrawStageList();
    SelectLegend(0);
    UpdateDeleteButton();

    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
    if (writeFailed_) TellWriteFailed(ROOM_NONE);
}

void Hall::Cleanup() {
    for (grip* g : {&disk_, &left_, &right_, &del_, &exit_}) RoomArt::FreeControl(*g);
    for (grip& g : textSprites_) RoomArt::Free(g);
    for (grip& g : panelSprites_) RoomArt::Free(g);
    RoomArt::Free(markerSprite_);
    RoomArt::Free(background_);
    for (grip& g : textCels_) RoomArt::FreeCanvas(g);
    for (grip& g : panelCels_) RoomArt::FreeCanvas(g);
    RoomArt::FreeCanvas(markerCel_);
    RoomArt::FreeCanvas(backgroundCel_);
    for (grip& g : remap_) FreeData(g);
    FreeData(records_);
    capacity_ = 0;
    count_ = 0;
}

void Hall::DrawColumn(int32 which) {
    const int place = which < 0 ? 0 : which > 0 ? 2 : 1;
    const grip cel = panelCels_[panelOf_[place]];
    RoomArt::Fill(cel, 254);
    const int32 index = which == 0 ? shown_ : which > 0 ? next_ : previous_;
    const LegendRecord* r = Record(index);
    if (r) {
        uint8* px = RoomArt::Pixels(cel);
        DrawCel(px, 0, 0, RES_ANIM, kPanelAnim, 1, true, 0, false);
        DrawCel(px, 160, 0, RES_ANIM, kPanelAnim, 2, true, 0, false);
        // The edge pieces of the one column mode there is.
        const int32 edges[][2] = {{3, 12}, {4, 254}, {5, 0}, {6, 242}};
        for (const auto& e : edges) DrawCel(px, e[1], 0, RES_ANIM, kPanelAnim, e[0], true, 0, false);

        // The middle panel takes 192-199 while the toggle is 0, a side panel
        // the other eight.
        const bool low = (which == 0) == (paletteToggle_ == 0);
        const int32 first = low ? 192 : 200;
        const grip remap = remap_[low ? 0 : 1];
        const int32 colour = r->colour >= 0 && r->colour < LEGEND_COLOURS ? r->colour : 0;
        palette_.CopyFromRes(SIDE_SCHEME_PALETTE, 192 + 8 * (colour / 2), 8, first);
        palette_.ApplyRange(first, first + 8);
        MakeChar::DrawPortrait(px, kPortraitX, kPortraitY, r->body, r->face, r->head, remap);
        DrawCel(px, kPortraitX, kBannerY, RES_ANIM, kBannerAnim, (colour & 1) ? 3 : 2, true, remap, false);
    }
    RoomArt::Redraw(panelSprites_[place]);
}

void Hall::ClearTexts() {
    for (int i = 0; i < HALL_TEXTS; ++i) {
        RoomArt::Fill(textCels_[i], 254);
        RoomArt::Redraw(textSprites_[i]);
    }
}

void Hall::DrawNameTitle() {
    for (int i : {kName, kTitle}) RoomArt::Fill(textCels_[i], 254);
    if (const LegendRecord* r = Record(shown_)) {
        RoomArt::Text(textCels_[kName], kFontHeading, kHeadingColours, 0, 0, r->name, kTextPlaces[kName].w, 1);
        int32 group = 0, entry = 0;
        GetAlignmentText(&group, &entry);
        std::string title = Squib(texts_, group, entry);
        GetExperienceLevel(&group, &entry, r->score);
        title += " ";
        title += Squib(texts_, group, entry);
        RoomArt::Text(textCels_[kTitle], kFontHeading, kHeadingColours, 0, 0, title.c_str(), kTextPlaces[kTitle].w,
                      1);
    }
    for (int i : {kName, kTitle}) RoomArt::Redraw(textSprites_[i]);
}

void Hall::DrawScores() {
    for (int i : {kTotal, kPossible}) RoomArt::Fill(textCels_[i], 254);
    if (const LegendRecord* r = Record(shown_)) {
        char text[16];
        std::snprintf(text, sizeof text, "%5d", int(r->score));
        RoomArt::Text(textCels_[kTotal], kFontScore, kHeadingColours, 0, 0, text, kTextPlaces[kTotal].w, 0, 0);
        std::snprintf(text, sizeof text, "%5d", int(r->possible));
        RoomArt::Text(textCels_[kPossible], kFontScore, kHeadingColours, 0, 0, text, kTextPlaces[kPossible].w, 0, 0);
    }
    for (int i : {kTotal, kPossible}) RoomArt::Redraw(textSprites_[i]);
}

void Hall::DrawStageList() {
    const grip cel = textCels_[kStages];
    RoomArt::Fill(cel, 254);
    if (const LegendRecord* r = Record(shown_)) {
        int32 stages[LEGEND_STAGES];
        GetLegendStages(stages, r->legendCode);
        const int32 n = std::clamp(r->stages, 0, LEGEND_STAGE_SCORES);
        for (int32 i = 0; i < n; ++i) {
            const int32 y = kRowHeight * (i % kRowsPerHalf);
            const int32 half = i < kRowsPerHalf ? 0 : 160;
            int32 group = 0, entry = 0;
            GetScenarioTitleText(&group, &entry, GM_LEGEND, stages[i], 0);
            RoomArt::Text(cel, kFontMain, kLineColours, half + 5, y, Squib(texts_, group, entry), 84, 0, 0);
            char text[16];
            std::snprintf(text, sizeof text, "%d", int(r->stageScores[i]));
            RoomArt::Text(cel, kFontMain, kLineColours, half + 91, y, text, 31, 2, 0);
            // The most a stage can give: what the assessment adds to the
            // possible score for it.
            std::snprintf(text, sizeof text, "%d", int(200 * (i + 1)));
            RoomArt::Text(cel, kFontMain, kLineColours, half + 125, y, text, 31, 2, 0);
        }
    }
    RoomArt::Redraw(textSprites_[kStages]);
}

void Hall::SetButton(grip button, bool on) {
    VRH_Button* b = AFindObject<VRH_Button>(button);
    if (!b) return;
    const bool deaf = b->State() == BUTTON_DISABLED;
    if (on && deaf) {
        b->Listen(true);
    } else if (!on && !deaf) {
        b->Listen(false);
        b->SetState(BUTTON_DISABLED);
    }
    b->Draw();
    RoomArt::Redraw(background_);
}

void Hall::ShowMarker(bool on) {
    Guy* g = AFindObject<Guy>(markerSprite_);
    if (!g || g->TestFlag(SCRIM_HIDDEN) == !on) return;
    RoomArt::Redraw(markerSprite_);
    if (on)
        g->Show();
    else
        g->Hide();
    RoomArt::Redraw(markerSprite_);
}

void Hall::SelectLegend(int32 direction) {
    if (direction > 0 && next_ >= 0) shown_ = next_;
    if (direction < 0 && previous_ >= 0) shown_ = previous_;
    const LegendRecord* r = Records();
    previous_ = next_ = -1;
    for (int32 i = shown_ - 1; i >= 0 && previous_ < 0; --i)
        if (!r[i].deleted) previous_ = i;
    for (int32 i = shown_ + 1; i < count_ && next_ < 0; ++i)
        if (!r[i].deleted) next_ = i;
    SetButton(left_, previous_ >= 0);
    SetButton(right_, next_ >= 0);
}

void Hall::UpdateDeleteButton() {
    if (!addLegend_) return;
    const bool current = shown_ == header_.current;
    ShowMarker(current);
    SetButton(del_, !current);
}

void Hall::ShowLegend() {
    SelectLegend(slideDirection_);
    UpdateDeleteButton();
    DrawNameTitle();
    DrawScores();
    DrawStageList();
}

void Hall::StartSlide(int32 direction) {
    if (Busy() || (direction > 0 ? next_ : previous_) < 0) return;
    sliding_ = 1;
    ClearTexts();
    slideDone_ = 0;
    slideDirection_ = direction;
    steps_ = 0;
    DrawColumn(direction);
}

void Hall::SlideStep() {
    const int32 dx = -HALL_SLIDE_STEP * slideDirection_;
    for (int place : {1, 1 + slideDirection_}) {
        RoomArt::Redraw(panelSprites_[place]);
        if (Guy* g = AFindObject<Guy>(panelSprites_[place])) g->MoveBy(dx, 0);
        RoomArt::Redraw(panelSprites_[place]);
    }
    if (++steps_ >= HALL_SLIDE_STEPS) {
        sliding_ = 0;
        slideDone_ = 1;
        redrawPending_ = 1;
    }
}

// The pictures move on one place against the slide: the middle sprite
// shows the legend that came in, the side it came from the far side's
// picture, the other side the legend shown before.
void Hall::SwapPanels() {
    const int32 old[HALL_PANELS] = {panelOf_[0], panelOf_[1], panelOf_[2]};
    if (slideDirection_ > 0) {
        panelOf_[1] = old[2];
        panelOf_[2] = old[0];
        panelOf_[0] = old[1];
    } else {
        panelOf_[1] = old[0];
        panelOf_[0] = old[2];
        panelOf_[2] = old[1];
    }
    for (int p = 0; p < HALL_PANELS; ++p)
        if (Guy* g = AFindObject<Guy>(panelSprites_[p])) {
            RoomArt::Redraw(panelSprites_[p]);
            g->SetRes(RES_CEL, panelNumbers_[panelOf_[p]], 1);
            g->SetPos(kPanelW * (p - 1), kPanelY);
            RoomArt::Redraw(panelSprites_[p]);
        }
    paletteToggle_ ^= 1;
}

void Hall::Cycle() {
    if (leaving_) {
        // Nothing to show: the main menu, asked for once.
        if (leaving_ == 1 && gGlobals.roomMgr.pendingRoom == ROOM_NONE) VRH_RoomMgr::NewRoom(ROOM_MAINMENU);
        leaving_ = 2;
        return;
    }
    if (redrawPending_) {
        redrawPending_ = 0;
        ShowLegend();
        SwapPanels();
    } else if (sliding_ && !slideDone_) {
        SlideStep();
    }
    VRH_Room::Cycle();
}

// ---------------------------------------------------------------------------
// Deleting and leaving

void Hall::TellWriteFailed(int32 room) {
    VRH_ErrorPopup* popup = new VRH_ErrorPopup;
    popup->Show(kMenuTexts, kNotWritten, room);
}

int32 Hall::PrepareLeave() {
    int32 cinematic = 0;
    const int32 room = NextRoom(gGlobals.roomMgr.previousRoom, gGlobals.level, &cinematic);
    if (room == ROOM_CINE) gGlobals.cinematicNumber = cinematic;
    return room;
}

void Hall::Leave() {
    const int32 room = PrepareLeave();
    if (gGlobals.roomMgr.pendingRoom == ROOM_NONE) VRH_RoomMgr::NewRoom(room);
}

void Hall::Delete() {
    LegendRecord* r = Records();
    if (Busy() || !r || shown_ < 0 || r[shown_].deleted || (addLegend_ && shown_ == header_.current)) return;
    ++deletions_;
    r[shown_].deleted = 1;
    if (previous_ >= 0) {
        StartSlide(-1);
    } else if (next_ >= 0) {
        StartSlide(1);
    } else if (canWrite_ && !WriteCampaign()) {
        TellWriteFailed(PrepareLeave());
    } else {
        Leave();
    }
}

void Hall::Exit() {
    if (Busy()) return;
    if (deletions_ && canWrite_ && !WriteCampaign()) {
        TellWriteFailed(PrepareLeave());
        return;
    }
    Leave();
}

int Hall::HandleMsg(Message& msg) {
    if (IsKeyDown(msg)) {
        const int32 k = msg.value;
        const grip keys[][2] = {{kScanEsc, disk_}, {kScanE, exit_}, {kScanLeft, left_}, {kScanRight, right_}};
        for (const auto& key : keys)
            if (k == int32(key[0])) {
                if (key[1]) ClickGuy(key[1]);
                return 1;
            }
        if (k == kScanD) return 1;
        if (k == kScanX || (k >= kScanF1 && k <= kScanF10) || k == kScanF11 || k == kScanF12) return 0;
        return VRH_Room::HandleMsg(msg);
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        const grip source = msg.Source();
        if (source && (source == disk_ || source == left_ || source == right_ || source == del_ || source == exit_)) {
            if (msg.NoticeValue() != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
            if (source == disk_) {
                if (!Busy()) OpenOptionMenu(0);
            } else if (source == left_) {
                StartSlide(-1);
            } else if (source == right_) {
                StartSlide(1);
            } else if (source == del_) {
                Delete();
            } else {
                Exit();
            }
            return 1;
        }
    }
    const int taken = VRH_Room::HandleMsg(msg);
    if (!taken && msg.msgClass == MSG_EVENT && msg.EvType() == EV_MOUSE_UP && activeGuy_)
        if (Object* active = AFindObject<Object>(activeGuy_)) return active->HandleMsg(msg);
    return taken;
}

VRH_SAVABLE_CLASS(Hall);
