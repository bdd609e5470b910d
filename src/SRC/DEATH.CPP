// The death screen; see DEATH.HPP.
#include "DEATH.HPP"

#include <cstdlib>
#include <cstring>

#include "APIRES.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSE.HPP"
#include "MOUSEINT.HPP"
#include "OPTMENU.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "SAVEMENU.HPP"
#include "SOUNDMGR.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"

VRH_SAVABLE_CLASS(Death);

namespace {

constexpr int32 kCanvasPriority = 100, kButtonPriority = 200;
constexpr int32 kButtonX = 185;
constexpr int32 kPictureX = 45, kPictureY = 82;
constexpr int32 kFontHeading = 9052;
constexpr uint8 kEpitaphColours[7] = {254, 141, 139, 184, 185, 183, 0};
constexpr uint8 kLineColours[7] = {254, 132, 134, 135, 183, 241, 0};

struct TableRow {
    int32 scenarios[3];
    DefeatRow row;
};
constexpr TableRow kTable[] = {
    {{9110, 9130, 9150}, {1, 7006, 3535}}, {{9115, 9135, 9155}, {2, 7006, 3560}},
    {{9170, 9190, 9210}, {3, 7026, 3602}}, {{9175, 9195, 9215}, {4, 7026, 3620}},
    {{9230, 9250, 9270}, {5, 7046, 3660}}, {{9235, 9255, 9275}, {6, 7046, 3678}},
    {{9290, 9310, 9330}, {7, 7066, 3710}}, {{9295, 9315, 9335}, {8, 7066, 3730}},
    {{9350, 9370, 9390}, {9, 7082, 3770}}, {{9355, 9375, 9395}, {10, 7082, 3795}},
};
constexpr DefeatRow kNeutral = {99, 7006, 3535};
constexpr int32 kLegendMusic[3] = {7006, 7046, 7082};

struct ButtonRow {
    int32 y;
    int32 anim;
    int32 label;  // of table 1910
};
constexpr ButtonRow kButtonRows[Death::kButtons] = {{149, 8202, 3}, {166, 8204, 2}, {183, 8202, 4}, {200, 8204, 8}};

VRH_Application* App() { return AFindObject<VRH_Application>(gGlobals.appGrip); }

}  // namespace

DefeatRow DefeatRowOf(int32 scenario, int32 gameMode, int32 level) {
    if (gameMode == GM_LEGEND) return {100, kLegendMusic[((level % 3) + 3) % 3], 3820};
    for (const TableRow& t : kTable)
        for (int32 s : t.scenarios)
            if (s == scenario) return t.row;
    return kNeutral;
}

Death::Death()
    : texts_(), background_(0), music_(0), row_{0, 0, 0}, started_(0), lineGroup_(0), lineEntry_(0), canvas_(0),
      canvasNumber_(0), picture_(0) {
    SetName("Death");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(buttons_, 0, sizeof buttons_);
}

Death::~Death() {
    Cleanup();
    for (grip& b : buttons_) RoomArt::FreeControl(b);
    RoomArt::Free(background_);
    RoomArt::FreeCanvas(canvas_);
}

bool Death::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    for (grip b : buttons_)
        if (!audit.Names<VRH_Button>(b, "Death button")) return false;
    if (started_ < 0 || started_ > 1) return audit.Fail("Death g%d: started %d", OwnGrip(), int(started_));
    return true;
}

void Death::Setup() {
    VRH_Room::Setup();
    GameGlobals& g = gGlobals;
    const AppState* s = CurrentAppState();

    // 1. The arrow, where the buttons are.
    if (MouseInt* mouse = AMouseInt()) {
        mouse->SetCursor(RES_ANIM, CURSOR_ANIM, CURSOR_ARROW, 256);
        mouse->SetPos(265, 155);
    }

    // 2. The canvas and the backdrop, kept loaded while the room lives.
    canvas_ = ACreateCel(&canvasNumber_, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, kCanvasPriority);
    uint8* canvas = RoomArt::Pixels(canvas_);
    picture_ = ALoad(RES_ANIM, DEATH_BACKGROUND, false);
    DrawCel(canvas, 0, 0, RES_ANIM, DEATH_BACKGROUND, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, canvasNumber_, 1, 0, 0, kCanvasPriority, true);

    // 3. The row of the defeat table; its palette, with the players' colours
    // in the legend campaign.
    char name[sizeof s->scenarioName + 1] = {};
    if (s) std::memcpy(name, s->scenarioName, sizeof s->scenarioName);
    row_ = DefeatRowOf(int32(std::strtol(name, nullptr, 10)), g.gameMode, g.level);
    if (AResExists(RES_PALETTE, row_.picture)) palette_.Load(row_.picture);
    if (g.gameMode == GM_LEGEND && s) {
        const int32 local = s->localSideFlag == 2 ? 2 : 4;
        SetSideColors(palette_.OwnGrip(), s->sideColours[local], s->sideColours[local == 2 ? 4 : 2]);
    }

    // 4. The defeat's picture, when there is one.
    if (AResExists(RES_ANIM, row_.picture))
        DrawCel(canvas, kPictureX, kPictureY, RES_ANIM, row_.picture, 1, false, 0, false);

    // 5, 6. The epitaph and the story line's name.
    RoomArt::Text(canvas_, kFontHeading, kEpitaphColours, 0, 330,
                  texts_.GetSquib(DEATH_EPITAPHS, uint32(row_.epitaph), true), SCREEN_WIDTH, 1);
    GetStoryLineName(&lineGroup_, &lineEntry_, g.gameMode);
    RoomArt::Text(canvas_, kFontHeading, kLineColours, 0, 372,
                  texts_.GetSquib(lineGroup_, uint32(lineEntry_), true), SCREEN_WIDTH, 1);

    // 7. The buttons.
    if (gFontMgr) gFontMgr->SetFont(FONT_MAIN);
    SetFontColors3(254, 64, 74);
    for (int i = 0; i < kButtons; ++i) {
        const int32 label = i == kNewStory && g.gameMode == GM_LEGEND ? 56 : kButtonRows[i].label;
        buttons_[i] = RoomArt::Button(OwnGrip(), kButtonX, kButtonRows[i].y, kButtonPriority, kButtonRows[i].anim,
                                      canvasNumber_, 0, 0, texts_.GetSquib(OPTION_TEXTS, uint32(label), false));
    }

    // 8. Shown.
    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

void Death::Cycle() {
    if (!started_) {
        started_ = 1;
        if (VRH_Application* app = App()) {
            if (TSound* sound = VRH::FindAvailTSound(*app)) {
                sound->Play(uint32(row_.music), 127, 0x8000, 0, 0);
                music_ = sound->OwnGrip();
            }
            app->roomSound.Stop();
            app->roomSound.Play(uint32(DEATH_EPITAPHS) * 10000u + uint32(row_.epitaph), 127, int32(MakePan(100, 100)),
                                0, 1);
        }
    }
    VRH_Room::Cycle();
}

int Death::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        int index = -1;
        for (int i = 0; i < kButtons; ++i)
            if (msg.Source() && msg.Source() == buttons_[i]) index = i;
        if (index >= 0) {
            if (msg.NoticeValue() != CTRL_CLICK)
                APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
            switch (index) {
                case kReplay: (new SubOptionMenu)->Setup(0, OPT_REPLAY); break;
                case kLoad: (new SaveMenu)->Setup(0, SAVE_MENU_RESTORE); break;
                case kNewStory: (new SubOptionMenu)->Setup(0, OPT_NEW_STORY); break;
                default: (new SubOptionMenu)->Setup(0, OPT_LEAVE); break;
            }
            return 1;
        }
    }
    return VRH_Room::HandleMsg(msg);
}

void Death::Cleanup() {
    if (VRH_Application* app = App()) app->roomSound.Stop();
    if (music_)
        if (TSound* sound = AFindObject<TSound>(music_)) sound->Stop();
    music_ = 0;
}
