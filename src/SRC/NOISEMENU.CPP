// The volume screen; see NOISEMENU.HPP.
#include "NOISEMENU.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APIGRAPH.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "OPTMENU.HPP"
#include "ROOMART.HPP"
#include "SCONFIG.HPP"
#include "SOUNDMGR.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(NoiseSlider);
VRH_SAVABLE_CLASS(NoiseMenu);

namespace {

constexpr uint8 kScanEsc = 1;
constexpr uint8 kScanA = 30;
constexpr uint8 kScanC = 46;
constexpr int32 kPanelPriority = 20010;
constexpr int32 kTrackPriority = 20011;
constexpr int32 kKnobPriority = 20012;
constexpr int32 kButtonPriority = 20011;
constexpr int32 kTrackX = 112;
constexpr int32 kTrackY = 140;
constexpr int32 kGrabHalfHeight = 12;
// The labels and the title in the panel cel.
constexpr int32 kLowX = 24;
constexpr int32 kHighX = 98;
constexpr int32 kLabelY = 79;
constexpr int32 kLabelWidth = 40;
constexpr int32 kTitleX = 20;
constexpr int32 kTitleY = 98;
constexpr int32 kTitleWidth = 100;
// The frame pieces' rows in the panel cel.
constexpr int32 kUpperFrameY = 127;
constexpr int32 kLowerFrameY = 164;
// The label colours: entries 0, 1, 2.
constexpr uint8 kBack = 254;
constexpr uint8 kFore = 93, kSecond = 90;
constexpr uint8 kLitFore = 155, kLitSecond = 142;

template <class T>
void DeleteObject(grip& g) {
    if (T* o = g ? AFindObject<T>(g) : nullptr) delete o;
    g = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// NoiseSlider

NoiseSlider::NoiseSlider() : lowLit_(0), highLit_(0) { SetName("NoiseSlider"); }

bool NoiseSlider::RestoreCheck(RestoreAudit& audit) {
    if (!Slider::RestoreCheck(audit)) return false;
    if (lowLit_ > 1 || highLit_ > 1)
        return audit.Fail("NoiseSlider g%d: lit flags %d %d", OwnGrip(), lowLit_, highLit_);
    return true;
}

void NoiseSlider::Setup(grip context, uint8 type, int32 number, int32 cel, int32 x, int32 y, int32 priority,
                        int32 minimum, int32 maximum, int32 halfWidth, bool vertical, int16 level,
                        int16 maxLevel) {
    lowLit_ = 0;
    highLit_ = 0;
    Slider::Setup(context, type, number, cel, x, y, priority, minimum, maximum, halfWidth, vertical, level,
                  maxLevel);
    Redraw();
}

NoiseMenu* NoiseSlider::Menu() { return context_ ? AFindObject<NoiseMenu>(context_) : nullptr; }

void NoiseSlider::ApplyLevel() {
    if (NoiseMenu* menu = Menu()) NoiseMenu::ApplyVolume(menu->Kind(), Level());
}

void NoiseSlider::Cycle() {
    Slider::Cycle();
    ApplyLevel();
    Redraw();
}

int NoiseSlider::HandleMsg(Message& msg) {
    const bool release = msg.msgClass == MSG_EVENT && msg.EvType() == EV_MOUSE_UP && Dragging();
    const int taken = Slider::HandleMsg(msg);
    if (taken && release) {
        ApplyLevel();
        Redraw();
    }
    return taken;
}

void NoiseSlider::Redraw() {
    NoiseMenu* menu = Menu();
    const uint8 low = Level() == 0 ? 1 : 0;
    const uint8 high = Level() == MaxLevel() ? 1 : 0;
    if (low != lowLit_) {
        lowLit_ = low;
        if (menu) menu->DrawLabel(false, low != 0);
    }
    if (high != highLit_) {
        highLit_ = high;
        if (menu) menu->DrawLabel(true, high != 0);
    }
}

// ---------------------------------------------------------------------------
// NoiseMenu

NoiseMenu::NoiseMenu()
    : texts_(), panel_(), track_(), panelRect_(0, 0, 0, 0), panelCel_(0), panelCelNumber_(0), kind_(0),
      slider_(), lowRect_(110, 170, 135, 180), highRect_(185, 170, 210, 180), done_(0), cancel_(0),
      maxLevel_(SOUND_VOLUME_MAX), openingVolume_(SOUND_VOLUME_MAX), opened_(0) {
    SetName("NoiseMenu");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(title_, 0, sizeof title_);
    std::memset(low_, 0, sizeof low_);
    std::memset(high_, 0, sizeof high_);
}

NoiseMenu::~NoiseMenu() {
    AFlushNotices(OwnGrip());
    DeleteObject<VRH_Button>(done_);
    DeleteObject<VRH_Button>(cancel_);
    if (opened_) {
        slider_.EndDrag();
        Cut(slider_.OwnGrip(), CTX_RECEIVER | CTX_CYCLE | CTX_SCRIM);
        Cut(track_.OwnGrip(), CTX_SCRIM);
        Cut(panel_.OwnGrip(), CTX_SCRIM);
        ReleaseOptionPanel(panelCel_);
    }
    opened_ = 0;
}

bool NoiseMenu::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!audit.Member(panel_, typeid(VRH_Guy)) || !panel_.RestoreCheck(audit)) return false;
    if (!audit.Member(track_, typeid(VRH_Guy)) || !track_.RestoreCheck(audit)) return false;
    if (!audit.Member(slider_, typeid(NoiseSlider)) || !slider_.RestoreCheck(audit)) return false;
    if ((kind_ != NOISE_SOUND && kind_ != NOISE_MUSIC) || opened_ > 1 || !std::memchr(title_, 0, sizeof title_) ||
        !std::memchr(low_, 0, sizeof low_) || !std::memchr(high_, 0, sizeof high_) || maxLevel_ != SOUND_VOLUME_MAX ||
        openingVolume_ < 0 || openingVolume_ > SOUND_VOLUME_MAX)
        return audit.Fail("NoiseMenu g%d: kind %d", OwnGrip(), int(kind_));
    return true;
}

void NoiseMenu::ListHostWords(HostWords& words) const {
    VRH_Room::ListHostWords(words);
    panelRect_.ListLink(words);
    lowRect_.ListLink(words);
    highRect_.ListLink(words);
}

int16 NoiseMenu::CurrentVolume(uint8 kind) {
    if (!gSoundMgr) return SOUND_VOLUME_MAX;
    return int16(kind == NOISE_MUSIC ? gSoundMgr->GetMidiVolume() : gSoundMgr->GetDigiVolume());
}

void NoiseMenu::ApplyVolume(uint8 kind, int16 level) {
    if (!gSoundMgr || level < 0) return;
    if (kind == NOISE_MUSIC)
        gSoundMgr->SetMidiVolume(uint16(level));
    else
        gSoundMgr->SetDigiVolume(uint16(level));
}

void NoiseMenu::Setup(uint8 kind) {
    // 1. Modal, except over a running link game.
    kind_ = kind == NOISE_MUSIC ? NOISE_MUSIC : NOISE_SOUND;
    SetModalMode(gGlobals.gameMode == GM_LINK && !gGlobals.linkDown ? 1 : CONTEXT_MODAL);

    // 2. The panel and the track.
    panelCel_ = MakeOptionPanel(&panelCelNumber_, panelRect_, kPanelPriority);
    opened_ = 1;
    PlaceOptionSprite(panel_, OwnGrip(), RES_CEL, panelCelNumber_, 1, OPTION_PANEL_X, OPTION_PANEL_Y, kPanelPriority);
    PlaceOptionSprite(track_, OwnGrip(), RES_ANIM, OPTION_PANEL, NOISE_TRACK_CEL, kTrackX, kTrackY, kTrackPriority);

    // 3. The end labels and the title, in the captions' font.
    const int32 oldFont = gFontMgr ? gFontMgr->FontNumber() : 0;
    if (gFontMgr) gFontMgr->SetFont(OPTION_FONT);
    CopyBounded(low_, sizeof low_, texts_.GetSquib(OPTION_TEXTS, NOISE_TEXT_LOW, false));
    CopyBounded(high_, sizeof high_, texts_.GetSquib(OPTION_TEXTS, NOISE_TEXT_HIGH, false));
    CopyBounded(title_, sizeof title_,
                texts_.GetSquib(OPTION_TEXTS, kind_ == NOISE_MUSIC ? NOISE_TEXT_MUSIC : NOISE_TEXT_SOUND, false));
    DrawLabel(false, false);
    DrawLabel(true, false);
    DrawOptionPanelText(panelCelNumber_, kTitleX, kTitleY, title_, kTitleWidth, 1, kBack, kFore, kSecond);

    // 4, 5. The knob at the volume of the opening.
    maxLevel_ = SOUND_VOLUME_MAX;
    openingVolume_ = CurrentVolume(kind_);
    slider_.Setup(OwnGrip(), RES_ANIM, OPTION_PANEL, NOISE_KNOB_CEL, NOISE_TRACK_START, NOISE_KNOB_Y, kKnobPriority,
                  NOISE_TRACK_START, NOISE_TRACK_END, kGrabHalfHeight, false, openingVolume_, maxLevel_);

    // 6. The frame pieces, Done and Cancel.
    DrawCel(RoomArt::Pixels(panelCel_), OPTION_FRAME_X, kUpperFrameY, RES_ANIM, OPTION_PANEL, 2, true, 0, false);
    DrawCel(RoomArt::Pixels(panelCel_), OPTION_FRAME_X, kLowerFrameY, RES_ANIM, OPTION_PANEL, 3, true, 0, false);
    done_ = MakeOptionButton(OwnGrip(), panelCelNumber_, OPTION_DONE_Y, kButtonPriority, OPTION_BUTTON_EVEN,
                             texts_.GetSquib(OPTION_TEXTS, OPTION_TEXT_DONE, false));
    cancel_ = MakeOptionButton(OwnGrip(), panelCelNumber_, OPTION_CANCEL_Y, kButtonPriority, OPTION_BUTTON_ODD,
                               texts_.GetSquib(OPTION_TEXTS, OPTION_TEXT_CANCEL, false));
    if (gFontMgr && oldFont) gFontMgr->SetFont(oldFont);

    // 7. In front.
    BringPopupToFront(*this);
    activeGuy_ = 0;
}

void NoiseMenu::DrawLabel(bool high, bool lit) {
    if (!panelCelNumber_) return;
    const int32 oldFont = gFontMgr ? gFontMgr->FontNumber() : 0;
    if (gFontMgr && oldFont != OPTION_FONT) gFontMgr->SetFont(OPTION_FONT);
    DrawOptionPanelText(panelCelNumber_, high ? kHighX : kLowX, kLabelY, high ? high_ : low_, kLabelWidth, 0, kBack,
                        lit ? kLitFore : kFore, lit ? kLitSecond : kSecond);
    if (gFontMgr && oldFont && oldFont != OPTION_FONT) gFontMgr->SetFont(oldFont);
    AAddDirtyRect(LabelArea(high));
}

Rectangle NoiseMenu::LabelArea(bool high) const {
    const Rectangle& kept = high ? highRect_ : lowRect_;
    const int32 x = OPTION_PANEL_X + (high ? kHighX : kLowX), y = OPTION_PANEL_Y + kLabelY;
    int32 h = 0;
    if (gFontMgr) {
        const int32 oldFont = gFontMgr->FontNumber();
        if (oldFont != OPTION_FONT) gFontMgr->SetFont(OPTION_FONT);
        h = AGetFontHeight();
        if (oldFont && oldFont != OPTION_FONT) gFontMgr->SetFont(oldFont);
    }
    return Rectangle(std::min(kept.x1, x), std::min(kept.y1, y), std::max(kept.x2, x + kLabelWidth - 1),
                     std::max(kept.y2, y + std::max(h, 1) - 1));
}

void NoiseMenu::SetVolume(bool digital, int16 level) {
    if (!gSoundMgr) return;
    const char* key = digital ? SOUND_CONFIG_DIGI : SOUND_CONFIG_MIDI;
    ApplyVolume(digital ? NOISE_SOUND : NOISE_MUSIC, level);
    char value[16];
    std::snprintf(value, sizeof value, "%d", int(level));
    // The player's file: a missing one is made, one that cannot be kept
    // whole or written is left as it is; the volume stays set either way.
    ConfigFile cfg;
    if (cfg.OpenUntrusted(SOUND_CONFIG_FILE) == ConfigRead::Unusable) {
        OsLog("NoiseMenu: %s cannot be read whole; the %s of %d is not written into it", SOUND_CONFIG_FILE, key,
              int(level));
    } else {
        cfg.Set(key, value);
        if (!cfg.TrySave())
            OsLog("NoiseMenu: %s cannot be written; the %s of %d holds until the program ends", SOUND_CONFIG_FILE,
                  key, int(level));
    }
    cfg.Close();
}

int NoiseMenu::HandleMsg(Message& msg) {
    const OptionPanelMsg left = TakeOptionPanelMsg(*this, msg);
    if (left == OptionPanelMsg::TAKEN) return 1;
    if (left == OptionPanelMsg::KEY) {
        if (msg.value == kScanA)
            ClickGuy(done_);
        else if (msg.value == kScanC || msg.value == kScanEsc)
            ClickGuy(cancel_);
        return 1;
    }
    if (msg.Source() == done_) {
        if (gSoundMgr) SetVolume(kind_ == NOISE_SOUND, slider_.Level());
        Cleanup();
    } else if (msg.Source() == cancel_) {
        if (gSoundMgr) ApplyVolume(kind_, openingVolume_);
        Cleanup();
    }
    return 1;
}

void NoiseMenu::Cleanup() {
    Activate(false);
    delete this;
}
