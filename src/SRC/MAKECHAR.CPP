// Character creation (MAKECHAR.HPP).
#include "MAKECHAR.HPP"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "MOUSE.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRH_DG.HPP"

namespace {

constexpr int32 kCanvasAnim = 8150, kPalette = 8150, kFrameAnim = 8154, kBannerAnim = 9004;
constexpr int32 kLeftAnim = 8156, kRightAnim = 8157, kLabelAnim = 8158, kDiskAnim = 129;
constexpr int32 kFontMain = 9050, kFontHeading = 9052;
constexpr int32 kTexts = 1410;
constexpr int32 kNameGroups[3] = {1420, 1430, 1440};
constexpr int32 kHeadBase = 2850, kBodyBase = 3000;
constexpr int32 kPortraitX = 110, kPortraitY = 95;
constexpr int32 kHeadMasks[MAKECHAR_HEADS] = {7, 5, 7, 7, 1, 2, 2, 7, 6, 3, 5, 5, 5, 6, 5, 6, 7};
constexpr int32 kBodyMasks[MAKECHAR_BODIES] = {7, 7, 1, 6, 7, 7, 7, 7, 2, 7};
constexpr uint8 kCaptionColours[7] = {254, 64, 74, 64, 74, 64, 74};
constexpr uint8 kHeadingColours[7] = {254, 93, 76, 74, 74, 48, 0};
constexpr uint8 kSubColours[7] = {254, 45, 46, 47, 49, 50, 0};
constexpr uint8 kBoxColours[9] = {254, 64, 74, 64, 74, 64, 74, 155, 142};

[[noreturn]] void BadCategory() { APanicF("Bad catagory in MakeChar room"); }

void FreeButton(grip& g) {
    if (g)
        if (VRH_Control* b = AFindObject<VRH_Control>(g)) delete b;
    g = 0;
}

}  // namespace

MakeChar::MakeChar()
    : background_(0), canvasCel_(0), canvasNumber_(0), headSprite_(0), faceSprite_(0), bodySprite_(0), banner_(0),
      disk_(0), left_{}, right_{}, randomChar_(0), man_(0), woman_(0), other_(0), customName_(0), randomName_(0),
      done_(0), nameBox_(0), nameText_(0), head_(0), face_(0), body_(0), nameEntry_(0), nameCounts_{}, custom_(0) {
    Object::SetName("MakeChar");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

MakeChar::~MakeChar() { Cleanup(); }

bool MakeChar::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (head_ < 0 || head_ >= MAKECHAR_HEADS || body_ < 0 || body_ >= MAKECHAR_BODIES || face_ < 0 || face_ >= 12 ||
        custom_ > 1)
        return audit.Fail("MakeChar g%d: head %d, face %d, body %d", OwnGrip(), head_, face_, body_);
    if (nameText_ && !audit.ClaimData(nameText_, MAKECHAR_NAME_BYTES, this)) return false;
    const char* name = NameText();
    if (nameText_ && !std::memchr(name, 0, MAKECHAR_NAME_BYTES))
        return audit.Fail("MakeChar g%d: the name has no end", OwnGrip());
    return true;
}

bool MakeChar::HeadAllowed(int32 head, int32 category) {
    return head >= 0 && head < MAKECHAR_HEADS && (kHeadMasks[head] & category) != 0;
}

bool MakeChar::BodyAllowed(int32 body, int32 category) {
    return body >= 0 && body < MAKECHAR_BODIES && (kBodyMasks[body] & category) != 0;
}

int32 MakeChar::StepAllowed(int32 index, const int32* masks, int32 count, int32 category, bool forward) {
    for (int32 k = 0; k < count; ++k) {
        index = forward ? (index + 1 >= count ? 0 : index + 1) : (index - 1 < 0 ? count - 1 : index - 1);
        if (index >= 0 && index < count && (masks[index] & category) != 0) break;
    }
    return index;
}

int32 MakeChar::StepFace(int32 face, int32 category, bool forward) {
    const int32 count = FaceCount(category);
    face = forward ? (face + 1 >= count ? 0 : face + 1) : (face - 1 < 0 ? count - 1 : face - 1);
    return face >= count ? 0 : face;
}

int32 MakeChar::FaceCount(int32 category) {
    switch (category) {
        case CATEGORY_MAN: return 9;
        case CATEGORY_WOMAN: return 8;
        case CATEGORY_OTHER: return 12;
        default: BadCategory();
    }
}

int32 MakeChar::FaceBase(int32 category) {
    switch (category) {
        case CATEGORY_MAN: return 2900;
        case CATEGORY_WOMAN: return 2940;
        case CATEGORY_OTHER: return 2970;
        default: BadCategory();
    }
}

namespace {

// anim is base + 2i for some i below count.
bool InSeries(int32 anim, int32 base, int32 count) {
    return anim >= base && anim < base + 2 * count && (anim - base) % 2 == 0;
}

}  // namespace

bool MakeChar::IsHeadPicture(int32 anim) { return InSeries(anim, kHeadBase, MAKECHAR_HEADS); }

bool MakeChar::IsFacePicture(int32 anim) {
    for (int32 category : {CATEGORY_MAN, CATEGORY_WOMAN, CATEGORY_OTHER})
        if (InSeries(anim, FaceBase(category), FaceCount(category))) return true;
    return false;
}

bool MakeChar::IsBodyPicture(int32 anim) { return InSeries(anim, kBodyBase, MAKECHAR_BODIES); }

void MakeChar::DrawPortrait(uint8* canvas, int32 x, int32 y, int32 body, int32 face, int32 head, grip remap) {
    if (!canvas) return;
    const bool usable[3] = {IsBodyPicture(body), IsFacePicture(face), IsHeadPicture(head)};
    const int32 parts[3] = {body, face, head};
    for (int i = 0; i < 3; ++i)
        if (usable[i] && AResExists(RES_ANIM, parts[i])) DrawCel(canvas, x, y, RES_ANIM, parts[i], 1, true, remap, false);
}

int32 MakeChar::PressCategory(grip source, const grip (&toggles)[3], const int32 (&categories)[3]) {
    for (int k = 0; k < 3; ++k) {
        if (source != toggles[k]) continue;
        for (int j = 0; j < 3; ++j)
            if (j != k)
                if (VRH_Button* b = AFindObject<VRH_Button>(toggles[j])) {
                    b->SetState(BUTTON_FALSE);
                    b->Draw();
                }
        return categories[k];
    }
    return 0;
}

int MakeChar::ArrowRow(grip source, const grip (&left)[4], const grip (&right)[4], bool* forward) {
    for (int k = 0; k < 4; ++k)
        if (source == left[k] || source == right[k]) {
            *forward = source == right[k];
            return k;
        }
    return -1;
}

void MakeChar::StoreName(grip nameText, const char* name) {
    char cut[MAKECHAR_NAME_MAX + 1];
    CopyBounded(cut, sizeof cut, name);
    gGlobals.playerChar.SetName(cut);
    if (nameText) CopyBounded(static_cast<char*>(ADeref(nameText)), MAKECHAR_NAME_BYTES, cut);
}

bool MakeChar::TakeTypedName(grip nameBox, grip nameText) {
    const VRH_Box* box = AFindObject<VRH_Box>(nameBox);
    if (!box || std::strcmp(box->Text(), gGlobals.playerChar.name) == 0) return false;
    StoreName(nameText, box->Text());
    return true;
}

bool MakeChar::DrawNameEntry(SquibRes& texts, int32 group, int32* count, int32* entry, int32 (*random)(int32)) {
    if (*count <= 0) *count = ParseNameCount(texts.GetSquib(group, 1, true));
    const int32 n = *count;
    if (n <= 0) {
        *entry = 0;
        return false;
    }
    int32 e = random(n) + 2;
    while (n > 1 && e == *entry) e = random(n) + 2;
    *entry = e;
    return true;
}

int32 MakeChar::ParseNameCount(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || n <= 0 || n > 10000) return 0;
    return int32(n);
}

int32 MakeChar::CategoryIndex() const {
    switch (gGlobals.playerChar.category) {
        case CATEGORY_MAN: return 0;
        case CATEGORY_WOMAN: return 1;
        case CATEGORY_OTHER: return 2;
        default: BadCategory();
    }
}

const char* MakeChar::NameText() const {
    return nameText_ ? static_cast<const char*>(ADeref(nameText_)) : "";
}

grip MakeChar::Button(const char* which) const {
    const std::string w = which;
    if (w == "disk") return disk_;
    if (w == "random char") return randomChar_;
    if (w == "man") return man_;
    if (w == "woman") return woman_;
    if (w == "other") return other_;
    if (w == "custom name") return customName_;
    if (w == "random name") return randomName_;
    if (w == "done") return done_;
    for (int k = 0; k < 4; ++k) {
        if (w == std::string("left ") + char('0' + k)) return left_[k];
        if (w == std::string("right ") + char('0' + k)) return right_[k];
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Parts

void MakeChar::ShowPart(grip& sprite, int32 anim, int32 priority) {
    if (!sprite) {
        sprite = RoomArt::Sprite(*this, RES_ANIM, anim, 1, kPortraitX, kPortraitY, priority, true);
        return;
    }
    if (Guy* g = AFindObject<Guy>(sprite)) {
        RoomArt::Redraw(sprite);
        g->SetRes(RES_ANIM, anim, 1);
        RoomArt::Redraw(sprite);
    }
}

void MakeChar::RandomHead() {
    head_ = ARandom(MAKECHAR_HEADS);
    gGlobals.playerChar.head = kHeadBase + 2 * head_;
    if (!HeadAllowed(head_, gGlobals.playerChar.category)) {
        NextHead(true);
        return;
    }
    ShowPart(headSprite_, gGlobals.playerChar.head, 230);
}

void MakeChar::RandomFace() {
    const int32 category = gGlobals.playerChar.category;
    face_ = ARandom(FaceCount(category));
    gGlobals.playerChar.face = FaceBase(category) + 2 * face_;
    ShowPart(faceSprite_, gGlobals.playerChar.face, 220);
}

void MakeChar::RandomBody() {
    body_ = ARandom(MAKECHAR_BODIES);
    gGlobals.playerChar.body = kBodyBase + 2 * body_;
    if (!BodyAllowed(body_, gGlobals.playerChar.category)) {
        NextBody(true);
        return;
    }
    ShowPart(bodySprite_, gGlobals.playerChar.body, 210);
}

void MakeChar::ShowBanner() {
    const int32 cel = (gGlobals.playerChar.colour & 1) ? 3 : 2;
    if (!banner_) {
        banner_ = RoomArt::Sprite(*this, RES_ANIM, kBannerAnim, cel, 110, 171, 210, true);
    } else if (Guy* g = AFindObject<Guy>(banner_)) {
        g->SetRes(RES_ANIM, kBannerAnim, cel);
        RoomArt::Redraw(banner_);
    }
}

void MakeChar::RandomColour() {
    const int32 ramp = ARandom(4);
    const AppState* s = CurrentAppState();
    gGlobals.playerChar.colour = 2 * ramp + (s && s->localSideFlag == 4 ? 1 : 0);
    ShowBanner();
    ApplyColour(ramp);
}

void MakeChar::NextHead(bool forward) {
    const int32 category = gGlobals.playerChar.category;
    head_ = StepAllowed(head_, kHeadMasks, MAKECHAR_HEADS, category, forward);
    gGlobals.playerChar.head = kHeadBase + 2 * head_;
    ShowPart(headSprite_, gGlobals.playerChar.head, 230);
}

void MakeChar::NextFace(bool forward) {
    const int32 category = gGlobals.playerChar.category;
    face_ = StepFace(face_, category, forward);
    gGlobals.playerChar.face = FaceBase(category) + 2 * face_;
    ShowPart(faceSprite_, gGlobals.playerChar.face, 220);
}

void MakeChar::NextBody(bool forward) {
    const int32 category = gGlobals.playerChar.category;
    body_ = StepAllowed(body_, kBodyMasks, MAKECHAR_BODIES, category, forward);
    gGlobals.playerChar.body = kBodyBase + 2 * body_;
    ShowPart(bodySprite_, gGlobals.playerChar.body, 210);
}

void MakeChar::NextColour(bool forward) {
    int32& colour = gGlobals.playerChar.colour;
    const int32 variant = colour & 1;
    int32 ramp = colour / 2;
    ramp = forward ? (ramp + 1 > 3 ? 0 : ramp + 1) : (ramp - 1 < 0 ? 3 : ramp - 1);
    colour = 2 * ramp + variant;
    ApplyColour(ramp);
}

void MakeChar::ValidateParts() {
    const int32 category = gGlobals.playerChar.category;
    if (!HeadAllowed(head_, category)) NextHead(true);
    if (!BodyAllowed(body_, category)) NextBody(true);
    NextFace(true);
    if (!custom_) RandomName();
}

void MakeChar::RandomizeAll() {
    const int32 category = gGlobals.playerChar.category;
    head_ = RandomOtherThan(MAKECHAR_HEADS, head_);
    face_ = RandomOtherThan(FaceCount(category), face_);
    body_ = RandomOtherThan(MAKECHAR_BODIES, body_);
    const int32 ramp = RandomOtherThan(4, gGlobals.playerChar.colour / 2);
    if (!HeadAllowed(head_, category))
        NextHead(true);
    else
        gGlobals.playerChar.head = kHeadBase + 2 * head_;
    if (!BodyAllowed(body_, category))
        NextBody(true);
    else
        gGlobals.playerChar.body = kBodyBase + 2 * body_;
    gGlobals.playerChar.face = FaceBase(category) + 2 * face_;
    ShowPart(headSprite_, gGlobals.playerChar.head, 230);
    ShowPart(faceSprite_, gGlobals.playerChar.face, 220);
    ShowPart(bodySprite_, gGlobals.playerChar.body, 210);
    gGlobals.playerChar.colour = 2 * ramp;
    ApplyColour(ramp);
}

int32 MakeChar::RandomOtherThan(int32 n, int32 value) {
    int32 v = ARandom(n);
    while (n > 1 && v == value) v = ARandom(n);
    return v;
}

void MakeChar::ApplyColour(int32 ramp) {
    palette_.CopyFromRes(SIDE_SCHEME_PALETTE, 192 + 8 * ramp, 8, 192);
    palette_.ApplyRange(192, 200);
    RoomArt::Redraw(banner_);
}

void MakeChar::TakeName(const char* name) { StoreName(nameText_, name); }

void MakeChar::RandomName() {
    const int32 k = CategoryIndex();
    if (DrawNameEntry(texts_, kNameGroups[k], &nameCounts_[k], &nameEntry_, ARandom))
        TakeName(texts_.GetSquib(kNameGroups[k], uint32(nameEntry_), true));
    else
        TakeName("");  // a list without a usable count has no name to give
    if (VRH_Box* box = AFindObject<VRH_Box>(nameBox_)) box->Revert();
}

// ---------------------------------------------------------------------------
// The room

void MakeChar::Setup() {
    VRH_Room::Setup();
    // 1. The canvas and the palette.
    canvasCel_ = RoomArt::Canvas(&canvasNumber_, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    uint8* canvas = RoomArt::Pixels(canvasCel_);
    DrawCel(canvas, 0, 0, RES_ANIM, kCanvasAnim, 1, false, 0, false);
    background_ = RoomArt::Sprite(*this, RES_CEL, canvasNumber_, 1, 0, 0, 100, true);
    palette_.Load(kPalette);

    // 2. The category.
    const int32 categories[3] = {CATEGORY_MAN, CATEGORY_WOMAN, CATEGORY_OTHER};
    gGlobals.playerChar.category = categories[ARandom(3)];

    // 3, 4. Frames and captions.
    const int32 frames[][3] = {{3, 108, 67}, {1, 108, 92}, {4, 157, 92}, {5, 108, 191},
                               {6, 108, 222}, {7, 108, 253}, {10, 21, 281}};
    for (const auto& f : frames) DrawCel(canvas, f[1], f[2], RES_ANIM, kFrameAnim, f[0], true, 0, false);
    for (int32 e = 1; e <= 4; ++e)
        RoomArt::Text(canvasCel_, kFontMain, kCaptionColours, 206, 99 + 17 * (e - 1), texts_.GetSquib(kTexts, uint32(e), false),
                      100, 0);
    RoomArt::Text(canvasCel_, kFontMain, kCaptionColours, 70, 198, texts_.GetSquib(kTexts, 5, false), 40, 0);
    RoomArt::Text(canvasCel_, kFontMain, kCaptionColours, 82, 229, texts_.GetSquib(kTexts, 6, false), 28, 0);
    RoomArt::Text(canvasCel_, kFontHeading, kHeadingColours, 0, 330, texts_.GetSquib(kTexts, 7, false), SCREEN_WIDTH, 1);
    RoomArt::Text(canvasCel_, kFontHeading, kSubColours, 0, 372, texts_.GetSquib(kTexts, 8, false), SCREEN_WIDTH, 1);
    SetFontColors3(254, 64, 74);
    if (gFontMgr) gFontMgr->SetFont(kFontMain);

    // 5. The name.
    nameText_ = AAlloc(MAKECHAR_NAME_BYTES);
    std::memset(ADeref(nameText_), 0, MAKECHAR_NAME_BYTES);
    RandomName();

    // 6. The name box.
    VRH_Box* box = new VRH_Box;
    nameBox_ = box->OwnGrip();
    box->SetColors(kBoxColours);
    box->SetFont(kFontMain);
    box->Create(111, 71, 105, 15, 200, nameText_, MAKECHAR_NAME_MAX + 1, OwnGrip(), canvasNumber_, 0, 0);
    box->SetNotify(CTRL_CLICK);

    // 7. The portrait and the colour.
    RandomHead();
    RandomFace();
    RandomBody();
    RandomColour();

    // 8-10. The buttons.
    auto button = [&](int32 x, int32 y, int32 anim, int32 notify, int32 state) {
        VRH_Button* b = new VRH_Button;
        b->Create(x, y, 200, RES_ANIM, anim, 1, OwnGrip(), 0, 0, kFontMain);
        b->SetNotify(notify, 0);
        b->SetCanvas(canvasNumber_);
        b->SetState(state);
        b->Draw();
        return b;
    };
    auto labelled = [&](int32 x, int32 y, int32 label, int32 notify, int32 state) {
        VRH_Button* b = new VRH_Button;
        b->Create(x, y, 200, RES_ANIM, kLabelAnim, 1, OwnGrip(), 0, 0, kFontMain);
        b->SetNotify(notify, 0);
        b->SetCanvas(canvasNumber_);
        b->SetLabelStyle(1, 1);
        const char* text = texts_.GetSquib(kTexts, uint32(label), false);
        b->SetLabel(1, text);
        b->SetLabel(2, text);
        b->SetLabelColors(1, 93, 90, 254);
        b->SetLabelColors(2, 155, 142, 254);
        if (notify & (CTRL_PRESS_TRUE | CTRL_PRESS_FALSE)) b->SetToggle(true);
        b->SetState(state);
        b->Draw();
        return b->OwnGrip();
    };
    for (int k = 0; k < 4; ++k) {
        left_[k] = button(159, 95 + 17 * k, kLeftAnim, CTRL_CLICK, BUTTON_FALSE)->OwnGrip();
        right_[k] = button(180, 95 + 17 * k, kRightAnim, CTRL_CLICK, BUTTON_FALSE)->OwnGrip();
    }
    disk_ = button(23, 285, kDiskAnim, CTRL_CLICK, BUTTON_FALSE)->OwnGrip();
    const int32 category = gGlobals.playerChar.category;
    const int32 press = CTRL_PRESS_TRUE | CTRL_PRESS_FALSE;
    randomChar_ = labelled(159, 163, 9, CTRL_CLICK, BUTTON_FALSE);
    man_ = labelled(110, 194, 10, press, category == CATEGORY_MAN ? BUTTON_TRUE : BUTTON_FALSE);
    woman_ = labelled(152, 194, 11, press, category == CATEGORY_WOMAN ? BUTTON_TRUE : BUTTON_FALSE);
    other_ = labelled(194, 194, 12, press, category == CATEGORY_OTHER ? BUTTON_TRUE : BUTTON_FALSE);
    customName_ = labelled(110, 225, 13, CTRL_CLICK, BUTTON_FALSE);
    randomName_ = labelled(152, 225, 9, CTRL_CLICK, BUTTON_FALSE);
    done_ = labelled(110, 256, 14, CTRL_CLICK, BUTTON_FALSE);

    // 11. On the screen.
    if (gMouse) gMouse->ForceShowCount(0);
    if (gGraphicsMgr) gGraphicsMgr->Update();
    palette_.FadeIn(ROOM_FADE_STEPS);
}

void MakeChar::Cleanup() {
    for (grip* g : {&disk_, &randomChar_, &man_, &woman_, &other_, &customName_, &randomName_, &done_, &nameBox_})
        FreeButton(*g);
    for (grip& g : left_) FreeButton(g);
    for (grip& g : right_) FreeButton(g);
    for (grip* g : {&headSprite_, &faceSprite_, &bodySprite_, &banner_, &background_}) RoomArt::Free(*g);
    RoomArt::FreeCanvas(canvasCel_);
    if (nameText_) AFree(nameText_);
    nameText_ = 0;
}

int MakeChar::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        const grip source = msg.Source();
        const int32 reply = msg.NoticeValue();
        const grip categories[3] = {man_, woman_, other_};
        const int32 values[3] = {CATEGORY_MAN, CATEGORY_WOMAN, CATEGORY_OTHER};
        if (reply == CTRL_PRESS_TRUE) {
            if (const int32 category = PressCategory(source, categories, values)) {
                gGlobals.playerChar.category = category;
                ValidateParts();
            }
            return 1;
        }
        if (reply == CTRL_PRESS_FALSE) {
            if (VRH_Button* b = AFindObject<VRH_Button>(source)) {
                b->SetState(BUTTON_TRUE);
                b->Draw();
            }
            return 1;
        }
        if (reply != CTRL_CLICK) APanicF("Unrecognized button notice reply: %d", int(reply));
        if (source == nameBox_) {
            if (TakeTypedName(nameBox_, nameText_)) custom_ = 1;
            return 1;
        }
        bool forward = false;
        switch (ArrowRow(source, left_, right_, &forward)) {
            case -1: break;
            case 0: NextHead(forward); return 1;
            case 1: NextFace(forward); return 1;
            case 2: NextBody(forward); return 1;
            default: NextColour(forward); return 1;
        }
        if (source == randomChar_) {
            RandomizeAll();
        } else if (source == customName_) {
            if (VRH_Box* box = AFindObject<VRH_Box>(nameBox_)) box->Activate(true);
        } else if (source == randomName_) {
            RandomName();
            custom_ = 0;
        } else if (source == done_) {
            gGlobals.playerChar.id = NextCharId();
            if (AppState* s = CurrentAppState()) {
                s->localSideFlag = 2;
                s->sideColours[2] = uint8(gGlobals.playerChar.colour / 2 + 1);
            }
            VRH_RoomMgr::NewRoom(ROOM_INTROHALL);
        } else if (source == disk_) {
            OpenOptionMenu(0);
        }
        return 1;
    }
    const int taken = VRH_Room::HandleMsg(msg);
    if (!taken && msg.msgClass == MSG_EVENT && msg.EvType() == EV_MOUSE_UP && activeGuy_)
        if (Object* active = AFindObject<Object>(activeGuy_)) return active->HandleMsg(msg);
    return taken;
}

VRH_SAVABLE_CLASS(MakeChar);
