// The introduction of a new legend (INTROHALL.HPP).
#include "INTROHALL.HPP"

#include <string>

#include "APIRES.HPP"
#include "GRAPHMGR.HPP"
#include "MAKECHAR.HPP"
#include "MOUSE.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"

namespace {

constexpr int32 kHallAnim = 8050, kPalette = 8050, kPanelAnim = 8052, kButtonAnim = 8054, kBannerAnim = 9004;
constexpr int32 kDiskAnim = 129;
constexpr int32 kFontMain = 9050, kFontHeading = 9052;
constexpr int32 kTexts = 1610;
constexpr int32 kPanelY = 94;
constexpr uint8 kHeadingColours[7] = {254, 93, 76, 74, 74, 48, 0};
constexpr uint8 kLineColours[7] = {254, 93, 90, 93, 90, 93, 90};
constexpr uint8 kScanX = 45, kScanF1 = 59, kScanF10 = 68, kScanF11 = 87, kScanF12 = 88;

}  // namespace

IntroHall::IntroHall() : background_(0), canvasCel_(0), canvasNumber_(0), disk_(0), exit_(0), lastSpeech_(0) {
    SetName("IntroHall");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

IntroHall::~IntroHall() { Cleanup(); }

bool IntroHall::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    return audit.Member(texts_, typeid(SquibRes)) && texts_.RestoreCheck(audit);
}

void IntroHall::Setup() {
    VRH_Room::Setup();
    RoomArt::ClearSpeech();
    canvasCel_ = RoomArt::Canvas(&canvasNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    uint8* canvas = RoomArt::Pixels(canvasCel_);
    DrawCel(canvas, 0, 0, RES_ANIM, kHallAnim, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, canvasNumber_, 1, 0, 0, 100, true);
    palette_.Load(kPalette);

    // The heading, the name and the title.
    const CharacterRecord& me = gGlobals.playerChar;
    RoomArt::Text(canvasCel_, kFontHeading, kHeadingColours, 0, 9, texts_.GetSquib(kTexts, 1, false), SCREEN_WIDTH, 1);
    RoomArt::Text(canvasCel_, kFontHeading, kHeadingColours, 40, 43, me.name, 240, 1);
    int32 group = 0, entry = 0;
    GetAlignmentText(&group, &entry);
    std::string title = texts_.GetSquib(group, uint32(entry), false);
    GetExperienceLevel(&group, &entry, 0);
    title += " ";
    title += texts_.GetSquib(group, uint32(entry), false);
    RoomArt::Text(canvasCel_, kFontHeading, kHeadingColours, 40, 66, title.c_str(), 240, 1);
    std::string line = texts_.GetSquib(kTexts, 20, false);
    line += " ";
    line += me.name;
    line += texts_.GetSquib(kTexts, 21, false);
    RoomArt::Text(canvasCel_, kFontMain, kLineColours, 11, 286, line.c_str(), 293, 0);

    // The hall's panel and the portrait.
    const int32 pieces[][2] = {{1, 0}, {2, 160}, {3, 12}, {4, 254}, {5, 0}, {6, 242}};
    for (const auto& p : pieces) DrawCel(canvas, p[1], kPanelY, RES_ANIM, kPanelAnim, p[0], true, 0, false);
    MakeChar::DrawPortrait(canvas, 140, 118, me.body, me.face, me.head, 0);

    // The colour and the banner; the hall's delete button, disabled.
    palette_.CopyFromRes(SIDE_SCHEME_PALETTE, 192 + 8 * (me.colour / 2), 8, 192);
    palette_.ApplyRange(192, 200);
    DrawCel(canvas, 140, 196, RES_ANIM, kBannerAnim, 2, true, 0, false);
    DrawDisabledDelete();

    // The introduction, spoken.
    RoomArt::StopSpeech();
    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip)) app->QueueSpeech(kTexts, 20, 0, 0, 0, 0);

    disk_ = RoomArt::Button(*this, 0, 236, kDiskAnim, canvasNumber_, nullptr);
    exit_ = RoomArt::Button(*this, 291, 236, kButtonAnim, canvasNumber_, texts_.GetSquib(kTexts, 10, false));

    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

// The hall's delete button as the hall shows it on a new legend: its
// disabled face with its label, drawn into the background (a button made
// for the drawing and let go, since nothing here is to be deleted).
void IntroHall::DrawDisabledDelete() {
    grip del = RoomArt::Button(*this, 262, 236, kButtonAnim, canvasNumber_, texts_.GetSquib(kTexts, 8, false));
    if (VRH_Button* b = AFindObject<VRH_Button>(del)) {
        b->Listen(false);
        b->SetState(BUTTON_DISABLED);
        b->Draw();
    }
    RoomArt::FreeControl(del);
}

void IntroHall::Cleanup() {
    for (grip* g : {&disk_, &exit_}) RoomArt::FreeControl(*g);
    RoomArt::Free(background_);
    RoomArt::FreeCanvas(canvasCel_);
}

void IntroHall::Cycle() {
    RoomArt::PlaySpeech(&lastSpeech_);
    VRH_Room::Cycle();
}

int IntroHall::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN) {
        const int32 k = msg.value;
        if (k == kScanX || (k >= kScanF1 && k <= kScanF10) || k == kScanF11 || k == kScanF12) return 0;
        return VRH_Room::HandleMsg(msg);
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL && msg.NoticeValue() == CTRL_CLICK) {
        if (msg.Source() == disk_) {
            OpenOptionMenu(0);
            return 1;
        }
        if (msg.Source() == exit_) {
            RoomArt::StopSpeech();
            VRH_RoomMgr::NewRoom(ROOM_STORY);
            return 1;
        }
    }
    return VRH_Room::HandleMsg(msg);
}

VRH_SAVABLE_CLASS(IntroHall);
