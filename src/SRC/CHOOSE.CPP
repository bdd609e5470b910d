// The hero choice (CHOOSE.HPP).
#include "CHOOSE.HPP"

#include <cstring>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "MOUSE.HPP"
#include "MOUSEINT.HPP"
#include "RECT.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"

namespace {

constexpr int32 kCanvasAnim = 8150, kPalette = 8150, kFrameAnim = 8154, kBannerAnim = 9004;
constexpr int32 kDiskAnim = 129, kPressedAnim = 104;
constexpr int32 kFontMain = 9050, kFontHeading = 9052;
constexpr int32 kTexts = 1710, kHeading = 11;
constexpr uint8 kHeadingColours[7] = {254, 93, 76, 74, 74, 48, 0};
constexpr uint8 kLineColours[7] = {254, 45, 46, 47, 49, 50, 0};
constexpr uint8 kNameColours[7] = {254, 64, 74, 64, 74, 64, 74};

VRH_Application* App() { return AFindObject<VRH_Application>(gGlobals.appGrip); }

bool Over(grip button, int32 x, int32 y) {
    Guy* g = button ? AFindObject<Guy>(button) : nullptr;
    return g && g->Scrim().screenRect.Contains(x, y);
}

}  // namespace

Choose::Choose()
    : background_(0), canvasCel_(0), canvasNumber_(0), disk_(0), port1_(0), port2_(0), remap_{}, heroGroup_(0),
      heroEntry_{}, portrait_{}, lastSpeech_(0) {
    SetName("Choose");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

Choose::~Choose() { Cleanup(); }

bool Choose::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (heroGroup_ != 0 && heroGroup_ != SQUIB_HERO_NAMES)
        return audit.Fail("Choose g%d: hero texts %d", OwnGrip(), heroGroup_);
    return true;
}

int32 Choose::NameY() const { return gGlobals.gameMode == 4 ? 55 : 61; }

void Choose::Setup() {
    VRH_Room::Setup();
    RoomArt::ClearSpeech();
    const int32 line = gGlobals.gameMode;

    // 2. The canvas and the palette.
    canvasCel_ = RoomArt::Canvas(&canvasNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    uint8* canvas = RoomArt::Pixels(canvasCel_);
    DrawCel(canvas, 0, 0, RES_ANIM, kCanvasAnim, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, canvasNumber_, 1, 0, 0, 100, true);
    palette_.Load(kPalette);

    // 3. The sides' colours into 192..199 and 200..207.
    int32 player = 0, enemy = 0;
    GetStoryColors(&player, &enemy, line);
    if (AppState* s = CurrentAppState()) {
        s->sideColours[2] = uint8(player);
        s->sideColours[4] = uint8(enemy);
    }
    SetSideColors(palette_.OwnGrip(), player, enemy);
    for (int k = 0; k < 2; ++k) {
        remap_[k] = AAlloc(8);
        uint8* t = static_cast<uint8*>(ADeref(remap_[k]));
        for (int i = 0; i < 8; ++i) t[i] = uint8(192 + 8 * k + i);
    }

    // 4. Portraits and texts.
    portrait_[0] = GetPortraitAnim(1, 0);
    portrait_[1] = GetPortraitAnim(2, 0);
    GetHeroNameText(&heroGroup_, &heroEntry_[0], line, 1, 0);
    GetHeroNameText(&heroGroup_, &heroEntry_[1], line, 2, 0);
    int32 lineGroup = 0, lineEntry = 0;
    GetStoryLineName(&lineGroup, &lineEntry, line);

    // 5, 6. The frames and the banners.
    DrawCel(canvas, 67, 82, RES_ANIM, kFrameAnim, 1, true, 0, false);
    DrawCel(canvas, 211, 82, RES_ANIM, kFrameAnim, 1, true, 0, false);
    DrawCel(canvas, 151, 51, RES_ANIM, kFrameAnim, 2, true, 0, false);
    DrawCel(canvas, 21, 281, RES_ANIM, kFrameAnim, 10, true, 0, false);
    DrawCel(canvas, 69, 162, RES_ANIM, kBannerAnim, 2, true, remap_[0], false);
    DrawCel(canvas, 213, 162, RES_ANIM, kBannerAnim, 3, true, remap_[1], false);

    // 7. The texts.
    RoomArt::Text(canvasCel_, kFontHeading, kHeadingColours, 0, 330, texts_.GetSquib(kTexts, kHeading, false),
                  SCREEN_WIDTH, 1);
    RoomArt::Text(canvasCel_, kFontHeading, kLineColours, 0, 372,
                  texts_.GetSquib(lineGroup, uint32(lineEntry), false), SCREEN_WIDTH, 1);
    const int32 nameX[2] = {23, 172}, textX[2] = {29, 172};
    for (int k = 0; k < 2; ++k) {
        RoomArt::Text(canvasCel_, kFontMain, kNameColours, nameX[k], NameY(),
                      texts_.GetSquib(heroGroup_, uint32(heroEntry_[k]), false), 130, 1);
        RoomArt::Text(canvasCel_, kFontMain, kNameColours, textX[k], 189,
                      texts_.GetSquib(kTexts, uint32(heroEntry_[k]), false), 125, 0);
    }

    // 8. The heading spoken.
    if (VRH_Application* app = App()) app->QueueSpeech(kTexts, kHeading, 0, 0, 0, 0);

    // 9. The buttons.
    disk_ = RoomArt::Button(*this, 23, 285, kDiskAnim, canvasNumber_, nullptr);
    port1_ = RoomArt::Button(*this, 69, 85, portrait_[0], canvasNumber_, nullptr);
    port2_ = RoomArt::Button(*this, 213, 85, portrait_[1], canvasNumber_, nullptr);
    for (grip g : {port1_, port2_})
        if (VRH_Button* b = AFindObject<VRH_Button>(g)) b->SetStateCel(BUTTON_TRUE, RES_ANIM, kPressedAnim, 1);

    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

void Choose::Cleanup() {
    for (grip* g : {&disk_, &port1_, &port2_}) RoomArt::FreeControl(*g);
    for (grip& g : remap_) {
        if (g) AFree(g);
        g = 0;
    }
    RoomArt::Free(background_);
    RoomArt::FreeCanvas(canvasCel_);
}

void Choose::Pick(int32 path) {
    gGlobals.storyPath = path;
    AppState* s = CurrentAppState();
    if (s) s->localSideFlag = 2;
    gGlobals.playerChar.SetName(texts_.GetSquib(heroGroup_, uint32(heroEntry_[path - 1]), false));
    int32 player = 0, enemy = 0;
    GetStoryColors(&player, &enemy, gGlobals.gameMode);
    if (s) {
        s->sideColours[2] = uint8(path == 1 ? player : enemy);
        s->sideColours[4] = uint8(path == 1 ? enemy : player);
    }
    gGlobals.cinematicNumber = GetCinematicNumber(gGlobals.gameMode, gGlobals.level, path);
    if (s) MakeScenarioName(s->scenarioName, gGlobals.gameMode, gGlobals.level, path);
    RoomArt::StopSpeech();
    VRH_RoomMgr::NewRoom(ROOM_CINE);
}

int Choose::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        if (msg.NoticeValue() != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
        if (msg.Source() == disk_)
            OpenOptionMenu(0);
        else if (msg.Source() == port1_)
            Pick(1);
        else if (msg.Source() == port2_)
            Pick(2);
        return 1;
    }
    return VRH_Room::HandleMsg(msg);
}

void Choose::Cycle() {
    MouseInt::Poll();
    const int32 mx = gMouse ? gMouse->GetX() : 0, my = gMouse ? gMouse->GetY() : 0;
    RoomArt::PlaySpeech(&lastSpeech_);
    VRH_Application* app = App();
    if (app && Over(port1_, mx, my)) app->QueueSpeech(heroGroup_, heroEntry_[0], 0, 0, 0, 0);
    if (app && Over(port2_, mx, my)) app->QueueSpeech(heroGroup_, heroEntry_[1], 0, 0, 0, 0);
    VRH_Room::Cycle();
}

VRH_SAVABLE_CLASS(Choose);
