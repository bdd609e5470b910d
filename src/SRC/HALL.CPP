// The hall of legends (HALL.HPP).
#include "HALL.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "OPTMENU.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"

namespace {

constexpr int32 kDiskAnim = 129;
constexpr int32 kNothingToShow = 15, kNotWritten = 100;
constexpr int32 kFinalCinematic = 3815;
constexpr int32 kRowHeight = 14, kRowsPerHalf = 8;

constexpr uint8 kScanEsc = 1, kScanE = 18, kScanD = 32, kScanLeft = 75, kScanRight = 77;

constexpr HallTextPlace kTextPlaces[5] = {
    {40, 43, 240, 22}, {40, 66, 240, 22}, {129, 244, 35, 22}, {202, 244, 35, 22}, {0, 286, 316, 108}};
enum { kName, kTitle, kTotal, kPossible, kStages };

}  // namespace

static_assert(offsetof(LegendRecord, id) == HALL_ID_OFFSET && sizeof(LegendRecord::id) == sizeof(int32));
static_assert(offsetof(LegendRecord, deleted) == HALL_DELETED_OFFSET);

Hall::Hall() : disk_(0) { SetName("Hall"); }

Hall::~Hall() { Hall::Cleanup(); }

bool Hall::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Hall::RestoreCheck(audit)) return false;
    for (int32 i = 0; i < count_; ++i)
        if (const char* fault = LegendRecordFault(Records()[i], true))
            return audit.Fail("Hall g%d: record %d has %s", OwnGrip(), int(i), fault);
    return audit.Names<VRH_Button>(disk_, "Hall button");
}

void Hall::Cleanup() {
    RoomArt::FreeControl(disk_);
    VRH_Hall::Cleanup();
}

LegendRecord* Hall::Records() const { return RecordsAs<LegendRecord>(); }

const LegendRecord* Hall::Record(int32 i) const { return RecordAt<LegendRecord>(i); }

HallTextPlace Hall::TextPlace(int i) const { return kTextPlaces[std::clamp(i, 0, 4)]; }
int32 Hall::NothingToShow() const { return kNothingToShow; }
int32 Hall::NotWritten() const { return kNotWritten; }

HallPortrait Hall::Portrait(int32 i) const { return PortraitOf(Record(i)); }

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
    SettleMerge(id);
}

bool Hall::LoadCampaign() {
    StartLoad();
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
    return TakeFile(read.header, read.records.data(), int32(read.records.size()), read.current, read.cut,
                    read.damaged);
}

bool Hall::WriteCampaign(bool keepOld, std::string* keptAs) {
    return WriteCampaignFile(header_, Records(), count_, CurrentAmongKept(), keepOld, keptAs);
}

// ---------------------------------------------------------------------------
// The screen

void Hall::DrawFixedTexts() {
    RoomArt::Text(backgroundCel_, HALL_FONT_HEADING, HALL_HEADING_COLOURS, 41, 244, Text(2), 88, 0);
    RoomArt::Text(backgroundCel_, HALL_FONT_MAIN, HALL_LINE_COLOURS, 163, 250, Text(4), 39, 0);
    const int32 headings[][2] = {{5, 5}, {6, 96}, {7, 138}};
    for (const auto& h : headings)
        for (int32 half : {0, 160})
            RoomArt::Text(backgroundCel_, HALL_FONT_MAIN, HALL_LINE_COLOURS, h[1] + half, 272, Text(h[0]),
                          h[0] == 5 ? 86 : SCREEN_WIDTH - (h[1] + half), 0);
}

void Hall::AddButtons() { disk_ = RoomArt::Button(*this, 0, 236, kDiskAnim, backgroundNumber_, nullptr); }

void Hall::DrawTexts() {
    const LegendRecord* r = Record(shown_);
    DrawNameTitle(r ? r->name : nullptr, r ? r->score : 0);
    DrawScores();
    DrawStageList();
}

void Hall::DrawScores() {
    for (int i : {kTotal, kPossible}) RoomArt::Fill(textCels_[i], 254);
    if (const LegendRecord* r = Record(shown_)) {
        char text[16];
        std::snprintf(text, sizeof text, "%5d", int(r->score));
        RoomArt::Text(textCels_[kTotal], HALL_FONT_SCORE, HALL_HEADING_COLOURS, 0, 0, text, kTextPlaces[kTotal].w, 0, 0);
        std::snprintf(text, sizeof text, "%5d", int(r->possible));
        RoomArt::Text(textCels_[kPossible], HALL_FONT_SCORE, HALL_HEADING_COLOURS, 0, 0, text, kTextPlaces[kPossible].w, 0, 0);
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
            RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, half + 5, y, Text(group, entry),
                          HALL_STAGE_TITLE_WIDTH, 0, 0);
            char text[16];
            std::snprintf(text, sizeof text, "%d", int(r->stageScores[i]));
            RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, half + 91, y, text, 31, 2, 0);
            // The most a stage can give: what the assessment adds to the
            // possible score for it.
            std::snprintf(text, sizeof text, "%d", int(200 * (i + 1)));
            RoomArt::Text(cel, HALL_FONT_MAIN, HALL_LINE_COLOURS, half + 125, y, text, 31, 2, 0);
        }
    }
    RoomArt::Redraw(textSprites_[kStages]);
}

// ---------------------------------------------------------------------------
// Keys and leaving

bool Hall::KeyButton(int32 key, grip* button) const {
    const grip keys[][2] = {{kScanEsc, disk_}, {kScanE, exit_}, {kScanLeft, left_}, {kScanRight, right_}};
    // D is taken and does nothing.
    return KeyOfTable(key, keys, button) || key == kScanD;
}

void Hall::OwnControlClicked(grip) {
    if (!Busy()) OpenOptionMenu(0);
}

int32 Hall::PrepareLeave() {
    int32 cinematic = 0;
    const int32 room = NextRoom(gGlobals.roomMgr.previousRoom, gGlobals.level, &cinematic);
    if (room == ROOM_CINE) gGlobals.cinematicNumber = cinematic;
    return room;
}

VRH_SAVABLE_CLASS(Hall);
