// The character exchange's screen: its four modes, the pickers, the portraits
// and the records of netcamp.dat (NETCHAR.HPP).
#include "NETCHAR.HPP"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "APIRES.HPP"
#include "CAMPFILE.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MAKECHAR.HPP"
#include "MEMMGR.HPP"
#include "MOUSE.HPP"
#include "NETCAMP.HPP"
#include "RECT.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "VRH_DG.HPP"

namespace {

constexpr int32 kBackgroundAnim = 8150, kPalette = 8150, kFrameAnim = 8154, kScreenFrames = 60;
constexpr int32 kMainButtonAnim = 62, kLabelAnim = 8158, kLeftAnim = 8156, kRightAnim = 8157;
constexpr int32 kLoadLeftAnim = 8055, kLoadRightAnim = 8056, kBannerAnim = 9004;
constexpr int32 kFontMain = 9050, kFontHeading = 9052;
constexpr int32 kTexts = 9010, kEditTexts = 1410;
constexpr int32 kNameGroups[3] = {1420, 1430, 1440};
constexpr int32 kHeadBase = 2850, kBodyBase = 3000;
constexpr int32 kHeadMasks[NETCHAR_HEADS] = {7, 5, 7, 7, 1, 2, 2, 7, 7, 3, 5, 0, 0, 0, 0, 0, 0};
constexpr int32 kBodyMasks[NETCHAR_BODIES] = {7, 7, 1, 6, 7, 7, 7, 7, 2, 7};
constexpr int32 kCategories[3] = {CATEGORY_MAN, CATEGORY_WOMAN, CATEGORY_OTHER};

// Where things stand.
constexpr int32 kOwnX = 68, kPeerX = 212, kPortraitY = 95, kEditX = 45;
constexpr int32 kOwnNameX = 40, kPeerNameX = 184, kNameY = 71, kNameW = 105, kNameRows = 11;
constexpr int32 kBannerDy = 76, kPortraitW = 46, kPortraitH = 87;
constexpr int32 kOwnHeadingX = 79, kPeerHeadingX = 208, kHeadingY = 43;
constexpr int32 kStatusY = 229;
constexpr int32 kButtonX[NETCHAR_MAIN_BUTTONS] = {38, 38, 38, 38, 182};
constexpr int32 kButtonY[NETCHAR_MAIN_BUTTONS] = {264, 281, 298, 331, 331};
constexpr int32 kPanelW = 153, kPanelH = 318, kWaitingH = 400;
enum { kLoadPanel, kEditPanel, kWaitingPanel };
// The canvases: the room's and the three panels'.
enum { kRoomCanvas, kLoadCanvas, kEditCanvas, kWaitingCanvas };

constexpr int32 kBackgroundPriority = 100, kPanelPriority = 150, kControlPriority = 200;
constexpr int32 kBodyPriority = 210, kFacePriority = 220, kHeadPriority = 230, kBannerPriority = 240;

constexpr uint8 kHeadingColours[7] = {254, 93, 76, 74, 74, 48, 0};
constexpr uint8 kTextColours[7] = {254, 64, 74, 64, 74, 64, 74};
constexpr uint8 kBoxColours[9] = {254, 64, 74, 64, 74, 64, 74, 155, 142};

constexpr uint8 kScanEsc = 1, kScanX = 45;
constexpr uint16 kShiftAlt = 8;

// The frame pieces of each canvas (picture, cel, x, y).
struct Piece {
    int32 anim, cel, x, y;
};
constexpr Piece kRoomFrames[] = {
    {kFrameAnim, 3, 37, 67},     {kFrameAnim, 3, 181, 67},    {kFrameAnim, 1, 66, 92},
    {kFrameAnim, 1, 210, 92},    {kFrameAnim, 2, 154, 30},    {kScreenFrames, 1, 35, 261},
    {kScreenFrames, 2, 35, 328}, {kScreenFrames, 2, 179, 328},
};
constexpr Piece kLoadFrames[] = {
    {kFrameAnim, 3, 37, 67}, {kFrameAnim, 1, 66, 92}, {kFrameAnim, 11, 56, 211}};
constexpr Piece kEditFrames[] = {{kFrameAnim, 3, 37, 67},       {kFrameAnim, 1, 43, 92},
                                 {kFrameAnim, 4, 92, 92},       {kScreenFrames, 3, 21, 205},
                                 {kScreenFrames, 4, 21, 245}};
constexpr Piece kWaitingFrames[] = {{kFrameAnim, 3, 37, 67}, {kFrameAnim, 1, 66, 92}};

[[noreturn]] void BadCategory() { APanicF("Bad catagory in NetChar room"); }

int32 CategoryIndex(int32 category) {
    switch (category) {
        case CATEGORY_MAN: return 0;
        case CATEGORY_WOMAN: return 1;
        case CATEGORY_OTHER: return 2;
        default: BadCategory();
    }
}

int32 FaceCount(int32 category) {
    CategoryIndex(category);
    return MakeChar::FaceCount(category);
}

int32 FaceBase(int32 category) {
    CategoryIndex(category);
    return MakeChar::FaceBase(category);
}

int32 RampOf(int32 colour) {
    const int32 ramp = colour / 2;
    return colour >= 0 && ramp < NETCHAR_RAMPS ? ramp : 0;
}

template <class T>
void FreeObject(grip& g) {
    if (g)
        if (T* o = AFindObject<T>(g)) delete o;
    g = 0;
}

void FreeData(grip& g) {
    if (g) AFree(g);
    g = 0;
}

void SetButton(grip g, int32 state) {
    if (VRH_Button* b = AFindObject<VRH_Button>(g)) {
        b->SetState(state);
        b->Draw();
    }
}

void Listen(grip g, bool on) {
    if (VRH_Control* c = g ? AFindObject<VRH_Control>(g) : nullptr) {
        c->Listen(on);
        if (VRH_Button* b = dynamic_cast<VRH_Button*>(c)) b->Draw();
    }
}

void ShowSprite(grip sprite, bool on) {
    Guy* g = sprite ? AFindObject<Guy>(sprite) : nullptr;
    if (!g || g->TestFlag(SCRIM_HIDDEN) == !on) return;
    RoomArt::Redraw(sprite);
    if (on)
        g->Show();
    else
        g->Hide();
    RoomArt::Redraw(sprite);
}

}  // namespace

NetChar::NetChar()
    : frame_(0), nextType_(VMSG_NULL), sendFailures_(0), keepAliveTick_(0), restoreStamp1_(0), restoreStamp2_(0),
      restoreRequested_(0), initDone_(0), enemyDone_(0), meDone_(0), finished_(0), failureShown_(0), ended_(0),
      peerShown_(0), sentOnce_(0), sentBody_(0), sentFace_(0), sentHead_(0), sentName_{}, mode_(NETCHAR_MAIN),
      nameTyped_(0), head_(0), face_(0), body_(0), nameEntry_(0), nameCounts_{}, records_(0), recordCount_(0),
      shown_(0), remap_{}, canvasCel_(0), canvasNumber_(0), background_(0), panelCels_{}, panelNumbers_{},
      panelSprites_{}, buttons_{}, leftLoad_(0), rightLoad_(0), left_{}, right_{}, randomChar_(0), man_(0),
      woman_(0), other_(0), typedName_(0), randomName_(0), nameBox_(0), nameText_(0), headSprite_(0),
      faceSprite_(0), bodySprite_(0), bannerSprite_(0) {
    Object::SetName("NetChar");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

NetChar::~NetChar() { Cleanup(); }

bool NetChar::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (mode_ > NETCHAR_WAITING || head_ < 0 || head_ >= NETCHAR_HEADS || body_ < 0 || body_ >= NETCHAR_BODIES ||
        face_ < 0 || face_ >= 12 || nameTyped_ > 1 || recordCount_ < 0 || recordCount_ > NETCAMP_MAX_RECORDS ||
        shown_ < 0 || (recordCount_ > 0 && shown_ >= recordCount_) || sendFailures_ < 0)
        return audit.Fail("NetChar g%d: mode %d, parts %d %d %d, record %d of %d", OwnGrip(), int(mode_),
                          int(head_), int(face_), int(body_), int(shown_), int(recordCount_));
    if (!std::memchr(sentName_, 0, sizeof sentName_)) return audit.Fail("NetChar g%d: the name sent has no end", OwnGrip());
    if (nameText_ && !audit.ClaimData(nameText_, MAKECHAR_NAME_BYTES, this)) return false;
    if (nameText_ && !std::memchr(NameText(), 0, MAKECHAR_NAME_BYTES))
        return audit.Fail("NetChar g%d: the name has no end", OwnGrip());
    if (records_ && !audit.ClaimData(records_, uint32(recordCount_ + 1) * uint32(NETCAMP_RECORD_BYTES), this)) return false;
    for (grip g : remap_)
        if (g && !audit.ClaimData(g, 8, this)) return false;
    for (grip g : buttons_)
        if (!audit.Names<VRH_Button>(g, "NetChar button")) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Lookups

bool NetChar::HeadAllowed(int32 head, int32 category) {
    return head >= 0 && head < NETCHAR_HEADS && (kHeadMasks[head] & category) != 0;
}

bool NetChar::BodyAllowed(int32 body, int32 category) {
    return body >= 0 && body < NETCHAR_BODIES && (kBodyMasks[body] & category) != 0;
}

const NetCampRecord* NetChar::Record(int32 i) const {
    if (!records_ || i < 0 || i >= recordCount_) return nullptr;
    return static_cast<const NetCampRecord*>(ADeref(records_)) + i;
}

const char* NetChar::NameText() const { return nameText_ ? static_cast<const char*>(ADeref(nameText_)) : ""; }

grip NetChar::Control(const char* which) const {
    const std::string w = which ? which : "";
    if (w == "left load") return leftLoad_;
    if (w == "right load") return rightLoad_;
    if (w == "random char") return randomChar_;
    if (w == "man") return man_;
    if (w == "woman") return woman_;
    if (w == "other") return other_;
    if (w == "typed name") return typedName_;
    if (w == "random name") return randomName_;
    if (w == "name box") return nameBox_;
    for (int k = 0; k < 4; ++k) {
        if (w == std::string("left ") + char('0' + k)) return left_[k];
        if (w == std::string("right ") + char('0' + k)) return right_[k];
    }
    return 0;
}

const char* NetChar::Squib(int32 group, int32 entry) {
    const char* t = texts_.GetSquib(group, uint32(entry), true);
    return t ? t : "";
}

grip NetChar::Remap(int32 colour) const { return remap_[RampOf(colour)]; }

grip NetChar::CanvasGrip(int canvas) const {
    return canvas == kRoomCanvas ? canvasCel_ : canvas <= NETCHAR_PANELS ? panelCels_[canvas - 1] : 0;
}

uint8* NetChar::CanvasPixels(int canvas) const { return RoomArt::Pixels(CanvasGrip(canvas)); }

// ---------------------------------------------------------------------------
// Drawing

void NetChar::PaintBase(int canvas, int32 x1, int32 y1, int32 x2, int32 y2) {
    uint8* px = CanvasPixels(canvas);
    if (!px) return;
    DrawCelInRect(px, x1, y1, RES_ANIM, kBackgroundAnim, 1, Rectangle(x1, y1, x2, y2), false, 0);
    const Piece* pieces = kRoomFrames;
    size_t n = std::size(kRoomFrames);
    if (canvas == kLoadCanvas) pieces = kLoadFrames, n = std::size(kLoadFrames);
    if (canvas == kEditCanvas) pieces = kEditFrames, n = std::size(kEditFrames);
    if (canvas == kWaitingCanvas) pieces = kWaitingFrames, n = std::size(kWaitingFrames);
    // The frames' parts inside the area come back with it; nothing outside
    // it is touched (a portrait stands on the dark well of its frame, and a
    // name or status drawn later must not paint the well over it).
    const Rectangle area(x1, y1, x2, y2);
    for (size_t i = 0; i < n; ++i) {
        int32 w = 0, h = 0;
        if (!CelSize(RES_ANIM, pieces[i].anim, pieces[i].cel, &w, &h)) continue;
        const int32 ix1 = std::max(area.x1, pieces[i].x), iy1 = std::max(area.y1, pieces[i].y);
        const int32 ix2 = std::min(area.x2, pieces[i].x + w - 1), iy2 = std::min(area.y2, pieces[i].y + h - 1);
        if (ix1 > ix2 || iy1 > iy2) continue;
        DrawCelInRect(px, ix1, iy1, RES_ANIM, pieces[i].anim, pieces[i].cel,
                      Rectangle(ix1 - pieces[i].x, iy1 - pieces[i].y, ix2 - pieces[i].x, iy2 - pieces[i].y), true, 0);
    }
    AAddDirtyRect(Rectangle(x1, y1, x2, y2));
}

void NetChar::DrawPortraitInto(int canvas, int32 x, int32 y, const CharacterRecord& c, int32 ramp,
                               int32 bannerCel) {
    PaintBase(canvas, x, y, x + kPortraitW - 1, y + kPortraitH - 1);
    uint8* px = CanvasPixels(canvas);
    if (!px) return;
    const grip remap = remap_[ramp >= 0 && ramp < NETCHAR_RAMPS ? ramp : 0];
    MakeChar::DrawPortrait(px, x, y, c.body, c.face, c.head, remap);
    DrawCel(px, x, y + kBannerDy, RES_ANIM, kBannerAnim, bannerCel, true, remap, false);
}

void NetChar::DrawNameInto(int canvas, int32 x, int32 y, const char* name) {
    PaintBase(canvas, x, y, x + kNameW - 1, y + kNameRows - 1);
    RoomArt::Text(CanvasGrip(canvas), kFontMain, kTextColours, x, y, name, kNameW, 0, 0);
}

void NetChar::DrawStatus(int32 entry, int32 x) {
    PaintBase(kRoomCanvas, 170, kStatusY - 2, 309, kStatusY + 12);
    if (entry) RoomArt::Text(canvasCel_, kFontMain, kTextColours, x, kStatusY, Squib(kTexts, entry), 309 - x, 0, 0);
}

void NetChar::DrawOwnChar() {
    const CharacterRecord& c = gGlobals.playerChar;
    DrawPortraitInto(kRoomCanvas, kOwnX, kPortraitY, c, RampOf(c.colour), 2);
    DrawNameInto(kRoomCanvas, kOwnNameX, kNameY, c.name);
    const int32 before = gGlobals.opponentChar.colour;
    PickPeerColour();
    if (gGlobals.opponentChar.colour != before) DrawPeerChar();
}

void NetChar::DrawLoadedChar() {
    const CharacterRecord& c = gGlobals.playerChar;
    DrawPortraitInto(kLoadCanvas, kOwnX, kPortraitY, c, RampOf(c.colour), 2);
    DrawNameInto(kLoadCanvas, kOwnNameX, kNameY, c.name);
    const int32 before = gGlobals.opponentChar.colour;
    PickPeerColour();
    if (gGlobals.opponentChar.colour != before) DrawPeerChar();
}

void NetChar::DrawPeerChar() {
    // Nothing stands for the peer until its character came.
    if (!peerShown_) return;
    const CharacterRecord& c = gGlobals.opponentChar;
    DrawPortraitInto(kRoomCanvas, kPeerX, kPortraitY, c, RampOf(c.colour), 3);
    DrawNameInto(kRoomCanvas, kPeerNameX, kNameY, c.name);
}

// ---------------------------------------------------------------------------
// Set-up and clean-up

void NetChar::BuildBackground() {
    canvasCel_ = RoomArt::Canvas(&canvasNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    PaintBase(kRoomCanvas, 0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    background_ = RoomArt::Sprite(*this, RES_CEL, canvasNumber_, 1, 0, 0, kBackgroundPriority, true);
    RoomArt::Text(canvasCel_, kFontHeading, kHeadingColours, kOwnHeadingX, kHeadingY, Squib(kTexts, 8),
                  kPanelW - kOwnHeadingX, 0);
    RoomArt::Text(canvasCel_, kFontHeading, kHeadingColours, kPeerHeadingX, kHeadingY, Squib(kTexts, 9),
                  SCREEN_WIDTH - kPeerHeadingX, 0);
    DrawStatus(10, 175);
}

void NetChar::BuildMainButtons() {
    for (int i = 0; i < NETCHAR_MAIN_BUTTONS; ++i)
        buttons_[i] = RoomArt::Button(OwnGrip(), kButtonX[i], kButtonY[i], kControlPriority, kMainButtonAnim,
                                      canvasNumber_, 0, 0, Squib(kTexts, i + 1), RoomArt::LabelLook::Green);
    // Done waits for the handshake.
    SetButton(buttons_[3], BUTTON_DISABLED);
}

void NetChar::Setup() {
    VRH_Room::Setup();
    // 1.
    mode_ = NETCHAR_MAIN;
    ResetNetGameGlobals();

    // 2. The screen.
    BuildBackground();

    // 3. The colours: the four ramps in 192 .. 223, a remap table for each.
    for (int r = 0; r < NETCHAR_RAMPS; ++r) {
        remap_[r] = AAlloc(8);
        uint8* table = static_cast<uint8*>(ADeref(remap_[r]));
        for (int i = 0; i < 8; ++i) table[i] = uint8(192 + 8 * r + i);
    }
    palette_.Load(kPalette);
    palette_.CopyFromRes(SIDE_SCHEME_PALETTE, 192, 8 * NETCHAR_RAMPS, 192);

    // 4. The character.
    nameText_ = AAlloc(MAKECHAR_NAME_BYTES);
    std::memset(ADeref(nameText_), 0, MAKECHAR_NAME_BYTES);
    if (ReadNetCamp()) {
        LoadNetCampChar();
    } else {
        MakeRandomCharacter();
    }

    // 5, 6.
    DrawOwnChar();
    BuildMainButtons();

    // 7.
    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

void NetChar::MakeRandomCharacter() {
    CharacterRecord& c = gGlobals.playerChar;
    c.category = kCategories[Random(3)];
    do head_ = Random(NETCHAR_HEADS);
    while (!HeadAllowed(head_, c.category));
    face_ = Random(FaceCount(c.category));
    do body_ = Random(NETCHAR_BODIES);
    while (!BodyAllowed(body_, c.category));
    c.head = kHeadBase + 2 * head_;
    c.face = FaceBase(c.category) + 2 * face_;
    c.body = kBodyBase + 2 * body_;
    c.colour = 2 * Random(NETCHAR_RAMPS);
    nameTyped_ = 0;
    SetRandomName();
    c.id = MakeCharId();
}

void NetChar::Cleanup() {
    for (grip& g : buttons_) RoomArt::FreeControl(g);
    for (grip* g : {&leftLoad_, &rightLoad_, &randomChar_, &man_, &woman_, &other_, &typedName_, &randomName_,
                    &nameBox_})
        RoomArt::FreeControl(*g);
    for (grip& g : left_) RoomArt::FreeControl(g);
    for (grip& g : right_) RoomArt::FreeControl(g);
    for (grip* g : {&headSprite_, &faceSprite_, &bodySprite_, &bannerSprite_, &background_}) RoomArt::Free(*g);
    for (grip& g : panelSprites_) RoomArt::Free(g);
    for (grip& g : panelCels_) RoomArt::FreeCanvas(g);
    RoomArt::FreeCanvas(canvasCel_);
    for (grip& g : remap_) FreeData(g);
    FreeData(nameText_);
    FreeData(records_);
    recordCount_ = 0;
    shown_ = 0;
}

// ---------------------------------------------------------------------------
// The modes

void NetChar::ListenMain(bool on) {
    for (int i = 0; i < 3; ++i) Listen(buttons_[i], on);
}

void NetChar::ListenEdit(bool on) {
    for (grip g : left_) Listen(g, on);
    for (grip g : right_) Listen(g, on);
    for (grip g : {randomChar_, man_, woman_, other_, typedName_, randomName_}) Listen(g, on);
    if (VRH_Box* box = AFindObject<VRH_Box>(nameBox_)) {
        if (!on && box->HasFocus()) box->Activate(false);
        box->Listen(on);
    }
}

void NetChar::ShowPanel(int panel, bool on) { ShowSprite(panelSprites_[panel], on); }

void NetChar::SetLeaveLabel(int32 entry) {
    if (VRH_Button* b = AFindObject<VRH_Button>(buttons_[4])) {
        const char* label = Squib(kTexts, entry);
        b->SetLabel(1, label);
        b->SetLabel(2, label);
        b->Draw();
    }
}

void NetChar::BuildPanel(int panel) {
    const int canvas = panel + 1;
    const int32 height = panel == kWaitingPanel ? kWaitingH : kPanelH;
    panelCels_[panel] = RoomArt::Canvas(&panelNumbers_[panel], kPanelW, uint16(height), 0);
    PaintBase(canvas, 0, 0, kPanelW - 1, height - 1);
    RoomArt::Text(panelCels_[panel], kFontHeading, kHeadingColours, kOwnHeadingX, kHeadingY, Squib(kTexts, 8),
                  kPanelW - kOwnHeadingX, 0);
    panelSprites_[panel] =
        RoomArt::Sprite(*this, RES_CEL, panelNumbers_[panel], 1, 0, 0, kPanelPriority + panel, true);
    if (panel == kLoadPanel) {
        leftLoad_ = RoomArt::Button(OwnGrip(), 59, 214, kControlPriority, kLoadLeftAnim, panelNumbers_[panel], 0, 0,
                                    nullptr);
        rightLoad_ = RoomArt::Button(OwnGrip(), 88, 214, kControlPriority, kLoadRightAnim, panelNumbers_[panel], 0,
                                     0, nullptr);
    } else if (panel == kEditPanel) {
        RoomArt::Text(panelCels_[panel], kFontMain, kTextColours, 23, 194, Squib(kTexts, 11), 120, 0, 0);
        RoomArt::Text(panelCels_[panel], kFontMain, kTextColours, 23, 234, Squib(kTexts, 12), 120, 0, 0);
        BuildEditControls();
    } else {
        RoomArt::Text(panelCels_[panel], kFontMain, kTextColours, 31, kStatusY, Squib(kTexts, 10), kPanelW - 31, 0, 0);
    }
}

void NetChar::BuildEditControls() {
    const int32 canvas = panelNumbers_[kEditPanel];
    VRH_Box* box = new VRH_Box;
    nameBox_ = box->OwnGrip();
    box->SetColors(kBoxColours);
    box->SetFont(kFontMain);
    box->Create(kOwnNameX, kNameY, kNameW, 15, kControlPriority, nameText_, MAKECHAR_NAME_MAX + 1, OwnGrip(),
                canvas, 0, 0);
    box->SetNotify(CTRL_CLICK);
    for (int k = 0; k < 4; ++k) {
        left_[k] = RoomArt::Button(OwnGrip(), 94, 95 + 17 * k, kControlPriority, kLeftAnim, canvas, 0, 0, nullptr);
        right_[k] = RoomArt::Button(OwnGrip(), 115, 95 + 17 * k, kControlPriority, kRightAnim, canvas, 0, 0, nullptr);
    }
    auto labelled = [&](int32 x, int32 y, int32 entry, bool toggle) {
        const grip g = RoomArt::Button(OwnGrip(), x, y, kControlPriority, kLabelAnim, canvas, 0, 0,
                                       Squib(kEditTexts, entry), RoomArt::LabelLook::Green);
        if (toggle)
            if (VRH_Button* b = AFindObject<VRH_Button>(g)) {
                b->SetNotify(CTRL_PRESS_TRUE | CTRL_PRESS_FALSE, 0);
                b->SetToggle(true);
            }
        return g;
    };
    randomChar_ = labelled(94, 163, 9, false);
    man_ = labelled(23, 208, 10, true);
    woman_ = labelled(65, 208, 11, true);
    other_ = labelled(107, 208, 12, true);
    typedName_ = labelled(23, 248, 13, false);
    randomName_ = labelled(65, 248, 9, false);
}

void NetChar::SetScreenMode(uint8 mode) {
    // What the old mode showed goes.
    switch (mode_) {
        case NETCHAR_MAIN: ListenMain(false); break;
        case NETCHAR_LOAD:
            Listen(leftLoad_, false);
            Listen(rightLoad_, false);
            ShowPanel(kLoadPanel, false);
            break;
        case NETCHAR_EDIT:
            ListenEdit(false);
            for (grip s : {headSprite_, faceSprite_, bodySprite_, bannerSprite_}) ShowSprite(s, false);
            ShowPanel(kEditPanel, false);
            break;
        default: ShowPanel(kWaitingPanel, false); break;
    }
    mode_ = mode;
    switch (mode) {
        case NETCHAR_MAIN:
            ListenMain(true);
            DrawOwnChar();
            SetLeaveLabel(5);
            break;
        case NETCHAR_LOAD:
            if (!panelCels_[kLoadPanel]) BuildPanel(kLoadPanel);
            ShowPanel(kLoadPanel, true);
            UpdateLoadArrows();
            LoadNetCampChar();
            DrawLoadedChar();
            SetLeaveLabel(6);
            break;
        case NETCHAR_EDIT: {
            if (!panelCels_[kEditPanel]) BuildPanel(kEditPanel);
            ShowPanel(kEditPanel, true);
            TakeName(gGlobals.playerChar.name);
            if (VRH_Box* box = AFindObject<VRH_Box>(nameBox_)) box->Revert();
            ListenEdit(true);
            SetCategoryToggles();
            ShowEditParts();
            SetLeaveLabel(6);
            break;
        }
        default:
            Listen(buttons_[3], false);
            if (!panelCels_[kWaitingPanel]) BuildPanel(kWaitingPanel);
            ShowPanel(kWaitingPanel, true);
            DrawPortraitInto(kWaitingCanvas, kOwnX, kPortraitY, gGlobals.playerChar,
                             RampOf(gGlobals.playerChar.colour), 2);
            DrawNameInto(kWaitingCanvas, kOwnNameX, kNameY, gGlobals.playerChar.name);
            SetLeaveLabel(5);
            break;
    }
}

void NetChar::EnableDone() {
    if (mode_ == NETCHAR_WAITING) return;
    Listen(buttons_[3], true);
}

// ---------------------------------------------------------------------------
// The edit mode's portrait

void NetChar::ShowEditPart(grip& sprite, int32 anim, int32 priority, bool remapped) {
    if (!sprite) {
        sprite = RoomArt::Sprite(*this, RES_ANIM, anim, 1, kEditX, kPortraitY, priority, true);
    } else if (Guy* g = AFindObject<Guy>(sprite)) {
        RoomArt::Redraw(sprite);
        g->SetRes(RES_ANIM, anim, 1);
    }
    if (Guy* g = AFindObject<Guy>(sprite)) {
        if (remapped) g->SetRemap(192, 8, Remap(gGlobals.playerChar.colour));
        ShowSprite(sprite, true);
        RoomArt::Redraw(sprite);
    }
}

void NetChar::ShowBanner() {
    if (!bannerSprite_) {
        bannerSprite_ =
            RoomArt::Sprite(*this, RES_ANIM, kBannerAnim, 2, kEditX, kPortraitY + kBannerDy, kBannerPriority, true);
    }
    if (Guy* g = AFindObject<Guy>(bannerSprite_)) {
        g->SetRemap(192, 8, Remap(gGlobals.playerChar.colour));
        ShowSprite(bannerSprite_, true);
        RoomArt::Redraw(bannerSprite_);
    }
}

void NetChar::ShowEditParts() {
    if (mode_ != NETCHAR_EDIT) return;
    const CharacterRecord& c = gGlobals.playerChar;
    ShowEditPart(bodySprite_, c.body, kBodyPriority, true);
    ShowEditPart(faceSprite_, c.face, kFacePriority, true);
    ShowEditPart(headSprite_, c.head, kHeadPriority, true);
    ShowBanner();
}

void NetChar::SetCategoryToggles() {
    const int32 category = gGlobals.playerChar.category;
    const grip toggles[3] = {man_, woman_, other_};
    for (int k = 0; k < 3; ++k) SetButton(toggles[k], kCategories[k] == category ? BUTTON_TRUE : BUTTON_FALSE);
}

// ---------------------------------------------------------------------------
// Pickers

void NetChar::StepHead(bool forward) {
    CharacterRecord& c = gGlobals.playerChar;
    head_ = MakeChar::StepAllowed(head_, kHeadMasks, NETCHAR_HEADS, c.category, forward);
    c.head = kHeadBase + 2 * head_;
    ShowEditParts();
}

void NetChar::StepFace(bool forward) {
    CharacterRecord& c = gGlobals.playerChar;
    CategoryIndex(c.category);
    face_ = MakeChar::StepFace(face_, c.category, forward);
    c.face = FaceBase(c.category) + 2 * face_;
    ShowEditParts();
}

void NetChar::StepBody(bool forward) {
    CharacterRecord& c = gGlobals.playerChar;
    body_ = MakeChar::StepAllowed(body_, kBodyMasks, NETCHAR_BODIES, c.category, forward);
    c.body = kBodyBase + 2 * body_;
    ShowEditParts();
}

void NetChar::StepColour(bool forward) {
    int32& colour = gGlobals.playerChar.colour;
    int32 ramp = RampOf(colour);
    ramp = forward ? (ramp + 1) % NETCHAR_RAMPS : (ramp + NETCHAR_RAMPS - 1) % NETCHAR_RAMPS;
    colour = 2 * ramp + (colour & 1);
    ShowEditParts();
    PickPeerColour();
    DrawPeerChar();
}

int32 NetChar::RandomOtherThan(int32 n, int32 value) {
    int32 v = Random(n);
    while (n > 1 && v == value) v = Random(n);
    return v;
}

void NetChar::RandomChar() {
    CharacterRecord& c = gGlobals.playerChar;
    // A part drawn that the category does not allow moves on to the next
    // one that it allows and that is not the one shown before.
    auto fit = [&](int32 drawn, int32 before, const int32* masks, int32 count) {
        int32 i = drawn;
        for (int32 k = 0; k < count && (!(masks[i] & c.category) || i == before); ++k) i = (i + 1) % count;
        return i;
    };
    head_ = fit(RandomOtherThan(NETCHAR_HEADS, head_), head_, kHeadMasks, NETCHAR_HEADS);
    face_ = RandomOtherThan(FaceCount(c.category), face_);
    body_ = fit(RandomOtherThan(NETCHAR_BODIES, body_), body_, kBodyMasks, NETCHAR_BODIES);
    const int32 ramp = RandomOtherThan(NETCHAR_RAMPS, RampOf(c.colour));
    c.head = kHeadBase + 2 * head_;
    c.face = FaceBase(c.category) + 2 * face_;
    c.body = kBodyBase + 2 * body_;
    c.colour = 2 * ramp;
    ShowEditParts();
    PickPeerColour();
    DrawPeerChar();
}

void NetChar::FitCategory() {
    const int32 category = gGlobals.playerChar.category;
    if (!HeadAllowed(head_, category)) StepHead(true);
    if (!BodyAllowed(body_, category)) StepBody(true);
    StepFace(true);
    if (!nameTyped_) SetRandomName();
}

int32 NetChar::PickNameList() {
    const int32 k = CategoryIndex(gGlobals.playerChar.category);
    return MakeChar::DrawNameEntry(texts_, kNameGroups[k], &nameCounts_[k], &nameEntry_, Random) ? kNameGroups[k] : 0;
}

void NetChar::SetRandomName() {
    const int32 group = PickNameList();
    TakeName(group ? Squib(group, nameEntry_) : "");
    if (VRH_Box* box = AFindObject<VRH_Box>(nameBox_)) box->Revert();
}

void NetChar::TakeName(const char* name) { MakeChar::StoreName(nameText_, name); }

void NetChar::IndexesFromPictures() {
    const CharacterRecord& c = gGlobals.playerChar;
    head_ = MakeChar::IsHeadPicture(c.head) ? (c.head - kHeadBase) / 2 : 0;
    body_ = MakeChar::IsBodyPicture(c.body) ? (c.body - kBodyBase) / 2 : 0;
    const int32 face = (c.face - FaceBase(c.category)) / 2;
    face_ = face >= 0 && face < FaceCount(c.category) ? face : 0;
}

// ---------------------------------------------------------------------------
// netcamp.dat

bool NetChar::ReadNetCamp() {
    FreeData(records_);
    recordCount_ = 0;
    shown_ = 0;
    if (!gGlobals.diskFiles) return false;
    // The file is checked as it is read: a file that cannot be read, or
    // records that fail their checks, count as no records.
    NetCampContents contents;
    if (ReadNetCampFile(contents) != HALL_FILE_READ || contents.records.empty()) return false;
    int32 current = contents.current;
    const int32 count = int32(contents.records.size());
    SortNetCampRecords(contents.records.data(), count, &current);
    // One record more than the file holds, as the net hall keeps them.
    const size_t bytes = size_t(count + 1) * sizeof(NetCampRecord);
    records_ = AAlloc(bytes);
    std::memset(ADeref(records_), 0, bytes);
    std::memcpy(ADeref(records_), contents.records.data(), size_t(count) * sizeof(NetCampRecord));
    recordCount_ = count;
    shown_ = current >= 0 && current < count ? current : 0;
    return true;
}

void NetChar::LoadNetCampChar() {
    const NetCampRecord* r = Record(shown_);
    if (!r) return;
    TakeNetCampCharacter(*r, gGlobals.playerChar);
    // A loaded name is the player's own: a change of category keeps it.
    nameTyped_ = 1;
    nameEntry_ = -1;
    IndexesFromPictures();
}

void NetChar::UpdateLoadArrows() {
    SetButton(leftLoad_, shown_ > 0 ? BUTTON_FALSE : BUTTON_DISABLED);
    if (shown_ > 0) Listen(leftLoad_, true);
    SetButton(rightLoad_, shown_ + 1 < recordCount_ ? BUTTON_FALSE : BUTTON_DISABLED);
    if (shown_ + 1 < recordCount_) Listen(rightLoad_, true);
}

// ---------------------------------------------------------------------------
// Input

int NetChar::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        const grip source = msg.Source();
        const int32 reply = msg.NoticeValue();
        switch (mode_) {
            case NETCHAR_MAIN:
                if (reply != CTRL_CLICK) return 1;
                if (source == buttons_[0]) {
                    SetScreenMode(NETCHAR_EDIT);
                } else if (source == buttons_[1]) {
                    if (recordCount_ > 0)
                        SetScreenMode(NETCHAR_LOAD);
                    else
                        InfoPopup(SQUIB_LINK, NETCHAR_NO_RECORDS);
                } else if (source == buttons_[2]) {
                    ProposeRestore();
                } else if (source == buttons_[3]) {
                    Done();
                } else if (source == buttons_[4]) {
                    Leave();
                }
                return 1;
            case NETCHAR_LOAD:
                if (reply != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(reply));
                if ((source == leftLoad_ && shown_ > 0) || (source == rightLoad_ && shown_ + 1 < recordCount_)) {
                    shown_ += source == leftLoad_ ? -1 : 1;
                    LoadNetCampChar();
                    DrawLoadedChar();
                    UpdateLoadArrows();
                } else if (source == buttons_[3]) {
                    Done();
                } else if (source == buttons_[4]) {
                    if (meDone_)
                        Leave();
                    else
                        SetScreenMode(NETCHAR_MAIN);
                }
                return 1;
            case NETCHAR_EDIT: {
                const grip toggles[3] = {man_, woman_, other_};
                if (reply == CTRL_PRESS_TRUE) {
                    if (const int32 category = MakeChar::PressCategory(source, toggles, kCategories)) {
                        gGlobals.playerChar.category = category;
                        FitCategory();
                    }
                    return 1;
                }
                if (reply == CTRL_PRESS_FALSE) {
                    for (grip t : toggles)
                        if (source == t) SetButton(t, BUTTON_TRUE);
                    return 1;
                }
                if (reply != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(reply));
                if (source == nameBox_) {
                    if (MakeChar::TakeTypedName(nameBox_, nameText_)) {
                        nameTyped_ = 1;
                        nameEntry_ = -1;
                    }
                    return 1;
                }
                bool forward = false;
                switch (MakeChar::ArrowRow(source, left_, right_, &forward)) {
                    case -1: break;
                    case 0: StepHead(forward); return 1;
                    case 1: StepFace(forward); return 1;
                    case 2: StepBody(forward); return 1;
                    default: StepColour(forward); return 1;
                }
                if (source == randomChar_) {
                    RandomChar();
                } else if (source == typedName_) {
                    if (VRH_Box* box = AFindObject<VRH_Box>(nameBox_)) box->Activate(true);
                } else if (source == randomName_) {
                    SetRandomName();
                    nameTyped_ = 0;
                } else if (source == buttons_[3]) {
                    gGlobals.playerChar.id = NetCampIdFor(MakeCharId(), gGlobals.playerChar);
                    Done();
                } else if (source == buttons_[4]) {
                    gGlobals.playerChar.id = NetCampIdFor(MakeCharId(), gGlobals.playerChar);
                    if (meDone_)
                        Leave();
                    else
                        SetScreenMode(NETCHAR_MAIN);
                }
                return 1;
            }
            default:
                if (reply != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(reply));
                if (source == buttons_[4]) Leave();
                return 1;
        }
    }
    if (msg.msgClass == MSG_EVENT && msg.EvType() == EV_KEY_DOWN) {
        const VRH_Box* box = AFindObject<VRH_Box>(nameBox_);
        const bool editing = box && box->HasFocus();
        // Alt+X leaves; so does Esc, unless the name box is being edited
        // (which takes it back).
        if ((msg.value == kScanX && (msg.ShiftFlags() & kShiftAlt)) || (msg.value == kScanEsc && !editing)) {
            Leave();
            return 1;
        }
    }
    const int taken = VRH_Room::HandleMsg(msg);
    if (!taken && msg.msgClass == MSG_EVENT && msg.EvType() == EV_MOUSE_UP && activeGuy_)
        if (Object* active = AFindObject<Object>(activeGuy_)) return active->HandleMsg(msg);
    return taken;
}

VRH_SAVABLE_CLASS(NetChar);
