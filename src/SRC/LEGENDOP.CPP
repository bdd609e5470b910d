// The legend opponent's window; see LEGENDOP.HPP.
#include "LEGENDOP.HPP"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MAKECHAR.HPP"
#include "MEMMGR.HPP"
#include "MOUSEINT.HPP"
#include "PALETTE.HPP"
#include "PANELPOP.HPP"
#include "RESOURCE.HPP"
#include "ROOMART.HPP"
#include "SOUNDMGR.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"

VRH_SAVABLE_CLASS(LegendOpponent);

namespace {

constexpr int32 kWindowPicture = 50;
constexpr int32 kWindowPriority = 21000, kButtonPriority = 21001;
constexpr int32 kDoneAnim = 8160, kDoneLabel = 22;
constexpr int32 kBannerAnim = 9004, kBannerCel = 3;
constexpr int32 kHeadBase = 2850, kBodyBase = 3000;
constexpr int32 kHeads = 17, kBodies = 10;
constexpr int32 kNameGroups[3] = {1420, 1430, 1440};
constexpr int32 kLastStage = 15;
constexpr int32 kTextX = 85, kTextY = 48, kTextWidth = 107;
constexpr int32 kEsc = 1, kQ = 16, kX = 45, kC = 46;
constexpr uint16 kShiftAlt = 0x08;
constexpr size_t kRemapBytes = 8;  // colours 192..199 of a picture

constexpr int32 kHeadMasks[kHeads] = {7, 5, 7, 7, 1, 2, 2, 7, 7, 3, 5, 0, 0, 0, 0, 0, 0};
constexpr int32 kBodyMasks[kBodies] = {7, 7, 1, 6, 7, 7, 7, 7, 2, 7};
// Region by region, tiers 1 to 3.
constexpr int32 kCategories[REGIONS * 3] = {
    1, 4, 2, 2, 1, 4, 4, 2, 1, 1, 2, 4, 4, 2, 1, 1, 4, 2, 1, 2, 4, 1, 4, 2,
    2, 4, 2, 4, 1, 2, 1, 2, 4, 4, 1, 2, 1, 4, 2, 4, 1, 2, 4, 1, 1,
};

[[noreturn]] void BadCategory() { APanicF("Bad catagory in LegendOpponent room"); }

int32 GroupIndex(int32 category) {
    switch (category) {
        case CATEGORY_MAN: return 0;
        case CATEGORY_WOMAN: return 1;
        case CATEGORY_OTHER: return 2;
        default: BadCategory();
    }
}

void StopVoice() {
    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip)) app->roomSound.Stop();
}

}  // namespace

LegendOpponent::LegendOpponent()
    : worldPalette_(0), window_(), done_(), texts_(), windowRect_(0, 0, 0, 0), kept_(ScreenKeepStart::Empty),
      canvas_(0), canvasNumber_(0),
      remap_(0), nameCounts_{}, stages_{}, region_(0), textEntry_(0), nameEntry_(0), face_(0), head_(0),
      pausedBeneath_(0), page_{} {
    SetName("LegendOpponent");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
}

LegendOpponent::LegendOpponent(ReviveTag t)
    : VRH_Room(t), window_(t), done_(t), texts_(t), windowRect_(t), kept_(t) {}

LegendOpponent::~LegendOpponent() {
    if (remap_) AFree(remap_);
    remap_ = 0;
    if (!canvas_) return;
    kept_.GiveBack();
    ReleaseWindowCanvas(window_, canvas_, canvasNumber_);
}

bool LegendOpponent::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_Room::RestoreCheck(audit)) return false;
    if (!audit.Member(window_, typeid(VRH_Guy)) || !window_.RestoreCheck(audit)) return false;
    if (!audit.Member(done_, typeid(VRH_Button)) || !done_.RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (remap_ && !audit.ClaimData(remap_, kRemapBytes, this)) return false;
    if (!std::memchr(page_, 0, sizeof page_)) return audit.Fail("LegendOpponent g%d: the page has no end", OwnGrip());
    if (region_ < 0 || region_ >= REGIONS || pausedBeneath_ > 1)
        return audit.Fail("LegendOpponent g%d: region %d", OwnGrip(), region_);
    return true;
}

void LegendOpponent::ListHostWords(HostWords& words) const {
    VRH_Room::ListHostWords(words);
    windowRect_.ListLink(words);
    kept_.ListLink(words);
}

uint8* LegendOpponent::CanvasData() {
    return canvasNumber_ ? AGetResData(ALoad(RES_CEL, canvasNumber_, false)) : nullptr;
}

// ---------------------------------------------------------------------------
// The tables and the draws

int32 LegendOpponent::Category(int32 region, int32 tier) {
    if (region < 0 || region >= REGIONS || tier < 1 || tier > 3) return 0;
    return kCategories[region * 3 + tier - 1];
}

bool LegendOpponent::HeadAllowed(int32 head, int32 category) {
    return head >= 0 && head < kHeads && (kHeadMasks[head] & category) != 0;
}

bool LegendOpponent::BodyAllowed(int32 body, int32 category) {
    return body >= 0 && body < kBodies && (kBodyMasks[body] & category) != 0;
}

int32 LegendOpponent::Tier(int32 level) { return level < 5 ? 1 : level < 10 ? 2 : 3; }

int32 LegendOpponent::RandomOtherThan(int32 n, int32 value) {
    int32 v = Random(n);
    while (n > 1 && value >= 0 && v == value) v = Random(n);
    return v;
}

void LegendOpponent::PickHead() {
    CharacterRecord& o = gGlobals.opponentChar;
    const int32 mine = (gGlobals.playerChar.head - kHeadBase) / 2;
    int32 head = Random(kHeads);
    while (!HeadAllowed(head, o.category) || head == mine) head = Random(kHeads);
    head_ = head;
    o.head = kHeadBase + 2 * head;
}

void LegendOpponent::PickBody() {
    CharacterRecord& o = gGlobals.opponentChar;
    const int32 mine = (gGlobals.playerChar.body - kBodyBase) / 2;
    int32 body = Random(kBodies);
    while (!BodyAllowed(body, o.category) || body == mine) body = Random(kBodies);
    o.body = kBodyBase + 2 * body;
}

bool LegendOpponent::IsFaceUsed(int32 anim) const {
    const int32 level = gGlobals.level;
    for (int32 i = 0; i < level && i < NAME_SLOTS; ++i)
        if (gGlobals.usedFaces[i] == anim) return true;
    return anim == gGlobals.playerChar.face;
}

void LegendOpponent::PickFace() {
    CharacterRecord& o = gGlobals.opponentChar;
    GroupIndex(o.category);  // fatal for a category that is none of the three
    const int32 count = MakeChar::FaceCount(o.category), base = MakeChar::FaceBase(o.category);
    int32 face = Random(count);
    for (int32 tries = 1; IsFaceUsed(base + 2 * face) && tries < LEGEND_REDRAW_TRIES; ++tries) face = Random(count);
    if (IsFaceUsed(base + 2 * face)) {
        // The category has run out of faces: the first free one, else one
        // that is at least not the player's.
        int32 pick = -1;
        for (int32 f = 0; f < count && pick < 0; ++f)
            if (!IsFaceUsed(base + 2 * f)) pick = f;
        for (int32 f = 0; f < count && pick < 0; ++f)
            if (base + 2 * f != gGlobals.playerChar.face) pick = f;
        face = pick < 0 ? 0 : pick;
    }
    face_ = face;
    o.face = base + 2 * face;
    if (gGlobals.level >= 0 && gGlobals.level < NAME_SLOTS) gGlobals.usedFaces[gGlobals.level] = o.face;
}

void LegendOpponent::PickColour() {
    CharacterRecord& o = gGlobals.opponentChar;
    const int32 mine = gGlobals.playerChar.colour / 2;
    int32 ramp = RandomOtherThan(4, mine);
    while (2 * ramp == o.colour) ramp = RandomOtherThan(4, mine);
    o.colour = 2 * ramp;
    if (AppState* app = CurrentAppState()) {
        app->sideColours[app->localSideFlag == 2 ? 4 : 2] = uint8(ramp + 1);
        if (worldPalette_) SetSideColors(worldPalette_, app->sideColours[2], app->sideColours[4]);
    }
}

int32 LegendOpponent::NameCount(int32 group) {
    const int32 k = group == kNameGroups[0] ? 0 : group == kNameGroups[1] ? 1 : 2;
    if (nameCounts_[k] <= 0) nameCounts_[k] = MakeChar::ParseNameCount(texts_.GetSquib(uint32(group), 1, true));
    return nameCounts_[k];
}

bool LegendOpponent::IsNameUsed(int32 entry, int32 group) {
    const int32 category = gGlobals.opponentChar.category;
    for (int32 i = 0; i < gGlobals.level && i < NAME_SLOTS; ++i)
        if (gGlobals.usedNameGroups[i] == category && gGlobals.usedNameEntries[i] == entry) return true;
    const char* name = texts_.GetSquib(uint32(group), uint32(entry), true);
    return name && std::strcmp(name, gGlobals.playerChar.name) == 0;
}

int32 LegendOpponent::PickName() {
    CharacterRecord& o = gGlobals.opponentChar;
    const int32 group = kNameGroups[GroupIndex(o.category)];
    const int32 count = NameCount(group);
    int32 entry = 0;
    if (count > 0) {
        entry = Random(count) + 2;
        for (int32 tries = 1; IsNameUsed(entry, group) && tries < LEGEND_REDRAW_TRIES; ++tries)
            entry = Random(count) + 2;
        if (IsNameUsed(entry, group)) {
            // Every name of the list is taken: the first free one, else one
            // that is at least not the player's.
            int32 pick = 0;
            for (int32 e = 2; e < count + 2 && !pick; ++e)
                if (!IsNameUsed(e, group)) pick = e;
            for (int32 e = 2; e < count + 2 && !pick; ++e) {
                const char* name = texts_.GetSquib(uint32(group), uint32(e), true);
                if (!name || std::strcmp(name, gGlobals.playerChar.name) != 0) pick = e;
            }
            entry = pick ? pick : 2;
        }
    }
    nameEntry_ = entry;
    if (gGlobals.level >= 0 && gGlobals.level < NAME_SLOTS) {
        gGlobals.usedNameEntries[gGlobals.level] = entry;
        gGlobals.usedNameGroups[gGlobals.level] = o.category;
    }
    return group;
}

bool LegendOpponent::SubstituteName(char* destination, int32 group, int32 entry) {
    destination[0] = 0;
    const char* text = texts_.GetSquib(uint32(group), uint32(entry), true);
    if (!text) return false;
    const char* name = gGlobals.opponentChar.name;
    size_t used = 0;
    auto put = [&](const char* from, size_t n) {
        const size_t take = std::min(n, LEGEND_PAGE_BYTES - 1 - used);
        std::memcpy(destination + used, from, take);
        used += take;
    };
    for (const char* p = text; *p;) {
        const char* close = *p == '(' ? std::strchr(p, ')') : nullptr;
        if (close) {
            put(name, std::strlen(name));
            p = close + 1;
        } else {
            put(p, 1);
            ++p;
        }
    }
    destination[used] = 0;
    return true;
}

void LegendOpponent::ClearTextArea() {
    DrawCelInRect(CanvasData(), 84, 47, RES_ANIM, kWindowPicture, 1, Rectangle(84, 47, 193, 200), false, 0);
    window_.SetFlag(8, true);
    AAddDirtyRect(windowRect_);
}

void LegendOpponent::ShowPage(const char* text) {
    CopyBounded(page_, sizeof page_, text);
    if (gFontMgr && gFontMgr->FontNumber() != FONT_MAIN) gFontMgr->SetFont(FONT_MAIN);
    SetFontColors(254, 94, 102, 94, 102, 94, 102);
    ASetString(kTextX, kTextY, page_, CanvasData(), kTextWidth, 0, 0, 0, -1);
    AAddDirtyRect(windowRect_);
    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip)) {
        app->roomSound.Stop();
        app->roomSound.Play(uint32(LEGEND_PAGES * 10000 + textEntry_), 127, int32(MakePan(100, 100)), 0, 1);
    }
}

// ---------------------------------------------------------------------------
// The window

void LegendOpponent::Setup(grip palette, bool fadeIn) {
    // 1. No opponent at the last stage.
    worldPalette_ = palette;
    TPalette* p = palette ? AFindObject<TPalette>(palette) : nullptr;
    const int32 level = gGlobals.level;
    if (level < 0 || level >= kLastStage) {
        if (fadeIn && p) p->FadeIn(ROOM_FADE_STEPS);
        delete this;
        return;
    }

    // 2. Modal over the paused battle; the font, the cursor and the mouse's
    // limits kept.
    SetModalMode(CONTEXT_MODAL);
    if (VRH_Room* room = VRH_RoomMgr::GetRoom(); room && room != this) {
        room->Pause(true, false);
        pausedBeneath_ = 1;
    }
    kept_.Take();

    // 3. The window.
    int32 w = 0, h = 0;
    if (!CelSize(RES_ANIM, kWindowPicture, 1, &w, &h)) APanicF("LegendOpponent::Setup() - bad window %d", int(kWindowPicture));
    canvas_ = ACreateCel(&canvasNumber_, 0, 0, uint16(w), uint16(h), 0, uint16(kWindowPriority));
    DrawCel(CanvasData(), 0, 0, RES_ANIM, kWindowPicture, 1, false, 0, false);
    windowRect_.Set(PANEL_POPUP_X, PANEL_POPUP_Y, PANEL_POPUP_X - 1 + w, PANEL_POPUP_Y - 1 + h);
    window_.SetContext(OwnGrip());
    window_.SetRes(RES_CEL, canvasNumber_, 1);
    window_.SetPos(PANEL_POPUP_X, PANEL_POPUP_Y);
    window_.JoinContext(CTX_SCRIM);
    window_.SetPriority(kWindowPriority);
    if (MouseInt* mouse = AMouseInt()) mouse->SetLimits(windowRect_);

    // 4. The remap table of the banner: the enemy side's colours.
    remap_ = AAlloc(kRemapBytes);
    uint8* remap = static_cast<uint8*>(ADeref(remap_));
    for (int32 i = 0; i < int32(kRemapBytes); ++i) remap[i] = uint8(200 + i);

    // 5. The stage's region and tier, and its first page.
    GetLegendStages(stages_, gGlobals.legendRow);
    region_ = stages_[level] >= 0 && stages_[level] < REGIONS ? stages_[level] : 0;
    const int32 tier = Tier(level);
    textEntry_ = 100 * region_ + 10 * tier + 1;

    // 6. The opponent, unless the stage is played again.
    if (gGlobals.sameSeeds) {
        gGlobals.sameSeeds = 0;
    } else {
        gGlobals.opponentChar.category = Category(region_, tier);
        PickHead();
        PickFace();
        PickBody();
        PickColour();
        const int32 group = PickName();
        gGlobals.opponentChar.SetName(nameEntry_ ? texts_.GetSquib(uint32(group), uint32(nameEntry_), true) : "");
    }

    // 7. The first page as it stands, and its voice.
    ShowPage(texts_.GetSquib(LEGEND_PAGES, uint32(textEntry_), false));

    // 8. The portrait: its frames, the body, face and head, the banner.
    uint8* canvas = CanvasData();
    DrawCel(canvas, 35, 77, RES_ANIM, kWindowPicture, 2, true, 0, false);
    DrawCel(canvas, 64, 212, RES_ANIM, kWindowPicture, 3, true, 0, false);
    const CharacterRecord& o = gGlobals.opponentChar;
    for (int32 part : {o.body, o.face, o.head})
        if (part && AResExists(RES_ANIM, part)) DrawCel(canvas, 37, 80, RES_ANIM, part, 1, true, 0, false);
    DrawCel(canvas, 37, 158, RES_ANIM, kBannerAnim, kBannerCel, true, remap_, false);

    // 9. Done.
    MakeLabelButton(done_, OwnGrip(), canvasNumber_, PANEL_POPUP_X, PANEL_POPUP_Y, 86, 253, kButtonPriority, kDoneAnim,
                    texts_.GetSquib(SQUIB_BUTTONS, kDoneLabel, false));

    // 10. Shown and in front.
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;
    if (gGraphicsMgr) gGraphicsMgr->Update();
    if (fadeIn && p) p->FadeIn(ROOM_FADE_STEPS);
}

int LegendOpponent::HandleMsg(Message& msg) {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (VRH_Room::HandleMsg(msg)) return 1;
    if (ObjectMgr::Serial(self) != serial) return 1;
    if (msg.msgClass == MSG_NOTICE) {
        if ((msg.type & 0xFF) != NOTICE_CONTROL || msg.NoticeValue() != CTRL_CLICK || msg.Source() != done_.OwnGrip())
            return 1;
        // The next page, its placeholders filled; after the last, the end.
        char text[LEGEND_PAGE_BYTES];
        if (SubstituteName(text, LEGEND_PAGES, textEntry_ + 1)) {
            ++textEntry_;
            ClearTextArea();
            ShowPage(text);
        } else {
            StopVoice();
            Cleanup();
        }
        return 1;
    }
    if (msg.msgClass != MSG_EVENT) return 1;
    const uint16 ev = msg.EvType();
    if (ev == EV_MOUSE_UP) {
        if (Object* guy = activeGuy_ ? AFindObject<Object>(activeGuy_) : nullptr) guy->HandleMsg(msg);
        return 1;
    }
    if (ev != EV_KEY_DOWN) return 1;
    if (msg.value == kEsc || msg.value == kQ) {
        StopVoice();
        Cleanup();
    } else if (msg.value == kX && (msg.ShiftFlags() & kShiftAlt)) {
        Cleanup();
        if (gContextMgr) gContextMgr->Quit();
    } else if (msg.value == kC) {
        ClickGuy(done_.OwnGrip());
    }
    return 1;
}

void LegendOpponent::Cleanup() {
    if (pausedBeneath_) {
        pausedBeneath_ = 0;
        if (VRH_Room* room = VRH_RoomMgr::GetRoom(); room && room != this) room->Pause(false, false);
    }
    Context::Activate(false);
    delete this;
}
