// The campaign map (STORY.HPP).
#include "STORY.HPP"

#include <cstring>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSE.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "RECT.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "os_linux.hpp"

namespace {

constexpr uint8 kScanEsc = 1, kScanQ = 16, kScanA = 30;
constexpr uint16 kAltFlag = 0x08;
constexpr int32 kMapAnim = 190;
constexpr int32 kMapPalette = 190;
constexpr int32 kLegendPanelAnim = 221;
constexpr int32 kDiskAnim = 129;
constexpr int32 kFontMain = 9050, kFontHeading = 9052, kFontButton = 9064;
constexpr int32 kTextsMap = 1000, kTextsRegions = 1070;
constexpr int32 kSpeechTitles = 1040;
constexpr int32 kLabelW = 82, kLabelH = 72;
constexpr int32 kPanelX = 104, kPanelY = 326, kPanelW = 212, kPanelH = 68;
constexpr int32 kOnTop = 0x3fffffff;
constexpr uint8 kHeadingColours[7] = {254, 93, 76, 74, 74, 48, 0};
constexpr uint8 kNameColours[7] = {254, 93, 90, 93, 90, 93, 90};
constexpr uint32 kWaitShown = 3000, kWaitChosen = 2000, kBlinkStep = 25;

constexpr StoryRegion kRegions[15] = {
    {200, 1, 42, 54, 77, 91},     {200, 2, 159, 0, 212, 21},    {200, 3, 139, 73, 173, 104},
    {201, 1, 212, 262, 232, 289}, {201, 2, 75, 196, 85, 230},   {201, 3, 71, 236, 138, 281},
    {202, 1, 0, 65, -10, 105},    {202, 2, 0, 0, 0, 14},        {202, 3, 64, 0, 106, 14},
    {203, 1, 48, 153, 81, 181},   {203, 2, 0, 185, 4, 214},     {203, 3, 0, 247, 11, 281},
    {204, 1, 149, 135, 166, 154}, {204, 3, 243, 29, 245, 104},  {204, 2, 190, 162, 217, 229},
};
constexpr StoryLineRow kLines[5] = {
    {206, 42, 0, 142, 76, 216, 11},  {207, 71, 196, 122, 264, 217, 12}, {208, 0, 0, 2, 38, 218, 13},
    {209, 0, 153, 28, 205, 219, 14}, {210, 149, 29, 230, 181, 220, 15},
};

VRH_Application* App() { return AFindObject<VRH_Application>(gGlobals.appGrip); }

void Speak(int32 g1, int32 e1, int32 g2, int32 e2) {
    if (VRH_Application* app = App()) app->QueueSpeech(g1, e1, g2, e2, 0, 0);
}

}  // namespace

const StoryRegion& StoryRegionRow(int32 region) { return kRegions[region < 0 || region > 14 ? 0 : region]; }
const StoryLineRow& StoryLineTableRow(int32 line) { return kLines[line < 1 || line > 5 ? 0 : line - 1]; }

Story::Story()
    : background_(0), backgroundCel_(0), backgroundNumber_(0), nameLabel_(0), nameCel_(0), panel_(0),
      panelCel_(0), regions_{}, highlights_{}, labels_{}, labelCels_{}, disk_(0), labelPos_{},
      names_{}, selection_(-1), lastSpeech_(0), pendingRoom_(0), switchTime_(0), blinkTime_(0), hurried_(0),
      blinkState_(0), choosing_(0), stages_{}, doneFlags_(0) {
    SetName("Story");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

Story::~Story() { Cleanup(); }

bool Story::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (selection_ < -1 || selection_ >= STORY_NAMES || (pendingRoom_ != 0 && pendingRoom_ != ROOM_CINE &&
                                                          pendingRoom_ != ROOM_WORLD) || choosing_ > 1)
        return audit.Fail("Story g%d: selection %d, pending room %d", OwnGrip(), selection_, pendingRoom_);
    for (const char* n : names_)
        if (!std::memchr(n, 0, STORY_NAME_BYTES)) return audit.Fail("Story g%d: a name without its end", OwnGrip());
    // The canvases its hover draws into.
    if (!RoomArt::CanvasCheck(audit, backgroundCel_, backgroundNumber_, "Story: the map") ||
        !RoomArt::CanvasCheck(audit, panelCel_, 0, "Story: the panel") ||
        !RoomArt::CanvasCheck(audit, nameCel_, 0, "Story: the name"))
        return false;
    for (grip g : labelCels_)
        if (!RoomArt::CanvasCheck(audit, g, 0, "Story: a label")) return false;
    return true;
}

uint32 Story::NowMs() {
    uint32 t[2] = {0, 0};
    OsClockGetTime(1, t);
    return t[0] * 1000u + t[1] / 1000000u;
}

int32 Story::FirstRegionOfLine() { return gGlobals.gameMode == GM_LEGEND ? 0 : (gGlobals.gameMode - 1) * 3; }

bool Story::IsLineOpen(int32 line, int32 doneFlags) {
    if (line == 1) return true;
    return line >= 2 && line <= 5 && (doneFlags & (1 << (line - 2))) != 0;
}

int32 Story::HitTestRegion(int32 x, int32 y, int32 region) {
    // The single pixel drawn into a 2 x 2 cel and read back.
    const StoryRegion& r = StoryRegionRow(region);
    return GetCelPixel(x, y, RES_ANIM, r.anim, r.cel);
}

bool Story::RegionHolds(int32 region, int32 x, int32 y) {
    if (region < 0 || region > 14) return false;
    const StoryRegion& row = kRegions[region];
    // Past the right or bottom edge the cel's pixel reads 254.
    if (x < row.x || y < row.y) return false;
    return HitTestRegion(x - row.x, y - row.y, region) != 254;
}

bool Story::BlinkStep(uint32 now, uint32* deadline, int32* phase) {
    if (now <= *deadline) return false;
    *phase = *phase ? 0 : 1;
    *deadline = now + kBlinkStep;
    return true;
}

int32 Story::RegionAt(int32 x, int32 y, bool skipClosed) {
    for (int32 r = 0; r < 15; ++r) {
        if (skipClosed && !IsLineOpen(StoryLineOfRegion(r), doneFlags_)) continue;
        if (RegionHolds(r, x, y)) return r;
    }
    return -1;
}

void Story::Setup() {
    VRH_Room::Setup();
    // 1-4. The state the room starts in.
    RoomArt::ClearSpeech();
    selection_ = -1;
    const bool legend = gGlobals.gameMode == GM_LEGEND;
    if ((legend && gGlobals.level > 15) || (!legend && gGlobals.level > 2)) ResetCampaign();
    doneFlags_ = ReadDoneFlags();
    const int32 mode = gGlobals.gameMode;
    if (mode == GM_NONE) {
        pendingRoom_ = 0;
        choosing_ = 1;
    } else if (mode == GM_LEGEND && gGlobals.level == 0) {
        pendingRoom_ = 0;
    } else {
        pendingRoom_ = ROOM_WORLD;
        if (gMouse) gMouse->Hide();
    }

    // 5. The screen's pieces and the names.
    backgroundCel_ = RoomArt::Canvas(&backgroundNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    DrawCel(RoomArt::Pixels(backgroundCel_), 0, 0, RES_ANIM, kMapAnim, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, backgroundNumber_, 1, 0, 0, 5, true);
    palette_.Load(kMapPalette);
    int32 number = 0;
    nameCel_ = RoomArt::Canvas(&number, kLabelW, kLabelH, 254);
    nameLabel_ = RoomArt::Sprite(*this, RES_CEL, number, 1, 0, 0, 250, true);
    panelCel_ = RoomArt::Canvas(&number, kPanelW, kPanelH, 254);
    panel_ = RoomArt::Sprite(*this, RES_CEL, number, 1, kPanelX, kPanelY, 20, true);
    for (int i = 0; i < STORY_NAMES; ++i) {
        const char* text = i < 15 ? texts_.GetSquib(kTextsRegions, uint32(i + 1), true)
                                  : texts_.GetSquib(SQUIB_STORY_LINES, uint32(i - 14), true);
        CopyBounded(names_[i], STORY_NAME_BYTES, text);
    }

    // 6, 7. The regions and the labels' places.
    for (int32 r = 0; r < 15; ++r) {
        const StoryRegion& row = kRegions[r];
        const bool shown = !legend && IsLineOpen(StoryLineOfRegion(r), doneFlags_);
        regions_[r] = RoomArt::Sprite(*this, RES_ANIM, row.anim, row.cel, row.x, row.y, 100, shown);
        labelPos_[r][0] = row.labelX;
        labelPos_[r][1] = row.labelY;
    }
    for (int32 line = 1; line <= 5; ++line) {
        labelPos_[14 + line][0] = kLines[line - 1].labelX;
        labelPos_[14 + line][1] = kLines[line - 1].labelY;
    }

    if (!legend) {
        // 8. A story line: the highlights, the prompt, the panel, the labels.
        for (int32 line = 1; line <= 5; ++line) {
            const StoryLineRow& row = kLines[line - 1];
            highlights_[line - 1] = RoomArt::Sprite(*this, RES_ANIM, row.highlightAnim, 1, row.x, row.y, 200, false);
            if (choosing_)
                if (Guy* h = AFindObject<Guy>(highlights_[line - 1]))
                    h->AddUtility(new PalCycler(4, 247, 250, palette_.OwnGrip(), 2, 0, 0));
        }
        RoomArt::Text(backgroundCel_, kFontHeading, kHeadingColours, 38, 325,
                      texts_.GetSquib(kTextsMap, choosing_ ? 1 : 3, false), 62, 1);
        if (!choosing_) DrawPanel(mode);
        if (choosing_) {
            Speak(kTextsMap, 1, 0, 0);
        } else {
            const int32 base = (mode - 1) * 3;
            for (int32 j = 0; j <= gGlobals.level; ++j) {
                const int32 c = gGlobals.storyPath == 1 ? base + j : base + 2 - j;
                MakeLabel(c);
                if (j == gGlobals.level) selection_ = c;
            }
            if (Guy* h = AFindObject<Guy>(highlights_[mode - 1])) Add(h->OwnGrip(), CTX_SCRIM, 200);
            Speak(kTextsMap, 3, kSpeechTitles, selection_ + 1);
        }
    } else {
        // 9. The legend campaign.
        DrawCel(RoomArt::Pixels(panelCel_), 0, 0, RES_ANIM, kLegendPanelAnim, 1, true, 0, false);
        RoomArt::Text(backgroundCel_, kFontHeading, kHeadingColours, 38, 325,
                      texts_.GetSquib(kTextsMap, gGlobals.level == 0 ? 2 : 3, false), 62, 1);
        if (gGlobals.level == 0) {
            Speak(kTextsMap, 2, 0, 0);
        } else {
            GetLegendStages(stages_, gGlobals.legendRow);
            for (int32 j = 0; j <= gGlobals.level; ++j) {
                const int32 r = stages_[j];
                if (r < 0 || r > 14) continue;
                if (Guy* g = AFindObject<Guy>(regions_[r])) Add(g->OwnGrip(), CTX_SCRIM, 100);
                MakeLabel(r);
                if (j == gGlobals.level) selection_ = r;
            }
            if (selection_ >= 0) Speak(kTextsMap, 3, kSpeechTitles, selection_ + 1);
        }
    }

    // 10. The clocks.
    const uint32 now = NowMs();
    switchTime_ = now + kWaitShown;
    blinkTime_ = now + kBlinkStep;

    // 11. The disk button, drawn on the background.
    VRH_Button* disk = new VRH_Button;
    disk_ = disk->OwnGrip();
    disk->Create(4, 365, 200, RES_ANIM, kDiskAnim, 1, OwnGrip(), 0, 0, kFontMain);
    disk->SetNotify(CTRL_CLICK, 0);
    disk->SetCanvas(backgroundNumber_);
    disk->SetState(pendingRoom_ ? BUTTON_DISABLED : BUTTON_FALSE);
    disk->Draw();

    // 12. On the screen.
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

void Story::Cleanup() {
    if (disk_)
        if (VRH_Button* b = AFindObject<VRH_Button>(disk_)) delete b;
    disk_ = 0;
    for (grip& g : regions_) RoomArt::Free(g);
    for (grip& g : highlights_) RoomArt::Free(g);
    for (grip& g : labels_) RoomArt::Free(g);
    for (grip& g : labelCels_) RoomArt::FreeCanvas(g);
    RoomArt::Free(background_);
    RoomArt::Free(nameLabel_);
    RoomArt::Free(panel_);
    RoomArt::FreeCanvas(backgroundCel_);
    RoomArt::FreeCanvas(nameCel_);
    RoomArt::FreeCanvas(panelCel_);
}

// A story line's picture (open or closed) and its description on the panel.
void Story::DrawPanel(int32 line) {
    RoomArt::Fill(panelCel_, 254);
    if (line < 1 || line > 5) return;
    DrawCel(RoomArt::Pixels(panelCel_), 0, 0, RES_ANIM, kLines[line - 1].panelAnim,
            IsLineOpen(line, doneFlags_) ? 1 : 2, true, 0, false);
    RoomArt::Text(panelCel_, kFontButton, kNameColours, 0, 58,
                  texts_.GetSquib(kTextsMap, uint32(kLines[line - 1].panelText), false), 100, 0);
}

// A region's name on its own label, shown at its place.
void Story::MakeLabel(int32 region) {
    if (region < 0 || region > 14 || labels_[region]) return;
    int32 number = 0;
    labelCels_[region] = RoomArt::Canvas(&number, kLabelW, kLabelH, 254);
    RoomArt::Text(labelCels_[region], kFontMain, kNameColours, 0, 0, names_[region], kLabelW, 1);
    labels_[region] = RoomArt::Sprite(*this, RES_CEL, number, 1, labelPos_[region][0], labelPos_[region][1], 250, true);
}

// The selection's sprite on (at the top) or off the screen: a region's in
// the legend campaign, a story line's highlight otherwise.
void Story::ShowSelection(bool on) {
    if (selection_ < 0) return;
    const grip g = gGlobals.gameMode == GM_LEGEND ? RegionSprite(selection_)
                                                  : HighlightSprite(selection_ - 14);
    if (!g) return;
    if (on)
        Add(g, CTX_CYCLE | CTX_SCRIM, kOnTop);
    else
        Cut(g, CTX_CYCLE | CTX_SCRIM);
}

void Story::Hover(int32 x, int32 y) {
    const bool legend = gGlobals.gameMode == GM_LEGEND;
    int32 found = -1, key = -1;
    bool underAny = false;
    for (int32 r = 0; r < 15 && found < 0; ++r) {
        if (!RegionHolds(r, x, y)) continue;
        underAny = true;
        const int32 k = legend ? r : 15 + StoryLineOfRegion(r) - 1;
        if (k == selection_) continue;
        found = r;
        key = k;
    }
    if (found >= 0) {
        ShowSelection(false);
        selection_ = key;
        ShowSelection(true);
        if (legend) {
            Speak(kSpeechTitles, found + 1, 0, 0);
        } else {
            const int32 line = StoryLineOfRegion(found);
            Speak(SQUIB_STORY_LINES, line, 0, 0);
            DrawPanel(line);
            RoomArt::Redraw(panel_);
        }
        RoomArt::Fill(nameCel_, 254);
        RoomArt::Text(nameCel_, kFontMain, kNameColours, 0, 0, names_[key], kLabelW, 1);
        if (Guy* label = AFindObject<Guy>(nameLabel_)) {
            RoomArt::Redraw(nameLabel_);
            label->SetPos(labelPos_[key][0], labelPos_[key][1]);
        }
        RoomArt::Redraw(nameLabel_);
    } else if (!underAny && selection_ >= 0) {
        ShowSelection(false);
        selection_ = -1;
        if (!legend) RoomArt::Fill(panelCel_, 254);
        RoomArt::Fill(nameCel_, 254);
        RoomArt::Redraw(panel_);
        RoomArt::Redraw(nameLabel_);
    }
}

void Story::Blink() {
    auto toggle = [&](int32 r) {
        Guy* g = AFindObject<Guy>(RegionSprite(r));
        if (!g) return;
        if (blinkState_)
            g->Hide();
        else
            g->Show();
    };
    if (choosing_) {
        for (int32 r = selection_ - 1; r <= selection_ + 1; ++r) toggle(r);
    } else {
        toggle(selection_);
    }
}

void Story::Cycle() {
    MouseInt::Poll();
    const int32 mx = gMouse ? gMouse->GetX() : 0, my = gMouse ? gMouse->GetY() : 0;
    RoomArt::PlaySpeech(&lastSpeech_);
    if (!pendingRoom_) {
        Hover(mx, my);
    } else {
        const uint32 now = NowMs();
        if (BlinkStep(now, &blinkTime_, &blinkState_)) Blink();
        if (now > switchTime_ || hurried_ == 2) {
            hurried_ = hurried_ ? 1 : 0;
            RoomArt::StopSpeech();
            if (VRH_RoomMgr::PendingRoom() == ROOM_NONE) VRH_RoomMgr::NewRoom(pendingRoom_);
        }
    }
    VRH_Room::Cycle();
}

int Story::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_MOUSE_UP) {
        if (!pendingRoom_) {
            const bool legend = gGlobals.gameMode == GM_LEGEND;
            const int32 r = RegionAt(msg.x, msg.y, !legend);
            if (r < 0) return VRH_Room::HandleMsg(msg);
            if (legend) {
                gGlobals.legendRegion = r;
                ShowSelection(false);
                selection_ = r;
                ShowSelection(true);
                gGlobals.legendRow = Random(4) + 4 * r;
                GetLegendStages(stages_, gGlobals.legendRow);
                gGlobals.storyPath = 0;
                if (AppState* s = CurrentAppState()) MakeScenarioName(s->scenarioName, GM_LEGEND, 0, 1);
                pendingRoom_ = ROOM_WORLD;
            } else {
                const int32 line = StoryLineOfRegion(r);
                gGlobals.gameMode = line;
                selection_ = (line - 1) * 3 + 1;
                gGlobals.cinematicNumber = GetCinematicNumber(line, 0, 0);
                pendingRoom_ = ROOM_CINE;
            }
            const uint32 now = NowMs();
            switchTime_ = now + kWaitChosen;
            blinkTime_ = now + kBlinkStep;
            return 1;
        }
        if (!hurried_) {
            // The room leaves at its next cycle.
            hurried_ = 2;
            switchTime_ = NowMs();
            return 1;
        }
        return VRH_Room::HandleMsg(msg);
    }
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN) {
        if (msg.value == kScanEsc || msg.value == kScanQ) {
            if (VRH_Application* app = App()) app->OpenGameMenu();
            return 1;
        }
        if (msg.value == kScanA && (msg.ShiftFlags() & kAltFlag)) {
            for (int32 line = 1; line <= 5; ++line) MarkDone(line);
            doneFlags_ = ReadDoneFlags();
            for (grip g : regions_)
                if (Guy* guy = AFindObject<Guy>(g)) {
                    Add(g, CTX_SCRIM, 100);
                    guy->Show();
                }
            // A line lit under the pointer shows its open picture at once.
            if (gGlobals.gameMode != GM_LEGEND && !pendingRoom_ && selection_ >= 15) {
                DrawPanel(selection_ - 14);
                RoomArt::Redraw(panel_);
            }
            return 1;
        }
        return VRH_Room::HandleMsg(msg);
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        if (msg.NoticeValue() != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
        if (msg.Source() == disk_) OpenOptionMenu(0);
        return 1;
    }
    return VRH_Room::HandleMsg(msg);
}

VRH_SAVABLE_CLASS(Story);
