// The encyclopedia's catalogues: the fixed page tables, the structure and
// terrain lists, the pages, turning them, and the popup's input and
// lifecycle. The battle's ways in and the help pictures are in ENCYHELP.CPP.
#include "ENCYCLO.HPP"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "APIRES.HPP"
#include "BYTES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MAPS.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "RESOURCE.HPP"
#include "UNIT.HPP"
#include "VRH.HPP"
#include "VRHFUNCS.HPP"
#include "VRHPOPUP.HPP"
#include "WORLD.HPP"
#include "os_linux.hpp"

VRH_SAVABLE_CLASS(Encyclopedia);

namespace {

// Critter picture by critter page 0..33 (cel 1).
constexpr int32 kCritterPicture[ENCY_CRITTER_PAGES + 1] = {
    0,    2552, 2550, 2556, 2558, 2564, 2594, 2566, 2568, 2570, 2572, 2554, 2576, 2578, 2614, 2612, 2580, 2616,
    2582, 2584, 2586, 2560, 2588, 2590, 2593, 2610, 2574, 2596, 2598, 2600, 2602, 2604, 2606, 2608,
};
// Critter page by unit type 0..33; type 35 has page 17; 0 is none.
constexpr int32 kCritterPageOfType[34] = {
    0,  2,  1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 26, 12, 13, 14, 15,
    16, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33, 0,
};
constexpr int32 kChrysalisType = 35;
constexpr int32 kChrysalisPage = 17;
// Item picture by item page 0..24 (cel 2).
constexpr int32 kItemPicture[ENCY_ITEM_PAGES + 1] = {
    0,    2500, 2502, 2504, 2525, 2506, 2508, 2510, 2512, 2544, 2514, 2516, 2542,
    2518, 2540, 2520, 2522, 2526, 2528, 2530, 2532, 2534, 2536, 2538, 2546,
};
// Item page by item type 0..24. Type 24 (whose page the battle opens on a
// weirdling) has page 24 of its own.
constexpr int32 kItemPageOfType[25] = {
    0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 13, 15, 16, 4, 17, 18, 19, 20, 21, 22, 23, 14, 12, 9, 24,
};

// The map feature table: {code, page} of the terrain pages and the structure
// pages; every other code has no page.
struct CodePage {
    int32 code, page;
};
constexpr CodePage kTerrainFeatures[] = {
    {1, 1},   {2, 3},   {3, 4},   {4, 5},   {5, 13},  {6, 7},   {7, 8},   {9, 2},   {10, 11}, {11, 10}, {13, 14},
    {14, 15}, {15, 17}, {17, 6},  {18, 9},  {20, 12}, {50, 16}, {55, 21}, {56, 19}, {79, 18}, {83, 20},
};
constexpr CodePage kStructureFeatures[] = {
    {8, 14},  {12, 5},  {30, 2},  {31, 4},  {32, 7},  {33, 9},  {34, 11}, {35, 13}, {36, 17}, {37, 20},
    {38, 19}, {39, 22}, {40, 15}, {41, 6},  {42, 18}, {43, 12}, {49, 8},  {51, 1},  {53, 25}, {54, 24},
    {57, 23}, {58, 16}, {59, 16}, {76, 16}, {77, 16}, {78, 26}, {80, 10}, {82, 3},
};
constexpr int32 kWallFirst = 60, kWallLast = 75, kWallPage = 21;

// Codes and critter or item types that only some scenarios take.
bool In(int32 s, std::initializer_list<int32> list) { return std::find(list.begin(), list.end(), s) != list.end(); }
bool HauntedLands(int32 s) { return In(s, {9350, 9352, 9355, 9370, 9372, 9375, 9390, 9392, 9395}); }

constexpr uint16 kShiftAlt = 0x08;
constexpr int32 kAutoCloseMs = 15;
constexpr int32 kButtonY = 274;
constexpr int32 kPanelPriority = 21010;
constexpr int32 kButtonPriority = 21011;
constexpr int32 kBanner = 116, kBannerCel = 5, kNote = 118;
constexpr int32 kBannerPriority = 20980, kNotePriority = 20981, kTintPriority = 20990;
constexpr int32 kRefusalCel = 8;
constexpr int32 kTextWidth = 107;

// Keys.
constexpr int32 kEsc = 1, kQ = 16, kD = 32, kSlash = 53, kDown = 80, kP = 25, kLeft = 75, kN = 49,
                kRight = 77, kX = 45;

bool Alive(grip g, uint32 serial) { return ObjectMgr::Serial(g) == serial; }

bool LinkRunning() { return gGlobals.gameMode == GM_LINK && !gGlobals.linkDown; }

// The platform's clock in milliseconds (the runtime clock of the empty
// popup's wait).
uint32 ClockMs() {
    uint32 t[2] = {0, 0};
    OsClockGetTime(1, t);
    return t[0] * 1000u + t[1] / 1000000u;
}

void SetFont(int32 number) {
    if (gFontMgr && gFontMgr->FontNumber() != number) gFontMgr->SetFont(number);
}

// Colour sets of the pages.
void HeadingColours() { SetFontColors(254, 87, 114, 87, 114, 183, 187); }
void NameColours() { SetFontColors(254, 67, 65, 62, 60, 60, 0); }
void SmallColours() { SetFontColors(254, 183, 187, 16, 23, 183, 187); }

// Left-aligned, every line.
void Text(uint8* canvas, int32 x, int32 y, const char* text, int32 width, uint8 align = 0) {
    if (canvas && text) ASetString(x, y, text, canvas, width, 0, align, 0, -1);
}

}  // namespace

// Text in the current font with one more pixel between its lines than the
// font's line height: each line is laid out as the whole text lays it out and
// drawn one pixel lower than the one before.
void EncySpacedText(uint8* canvas, int32 x, int32 y, const char* text, int32 width, uint8 align) {
    if (gFontMgr) DrawSpacedText(canvas, x, y, text, width, align, AGetFontHeight() + 1);
}

// ---------------------------------------------------------------------------
// Tables

FeatureEntry EncyFeature(int32 code) {
    if (code >= kWallFirst && code <= kWallLast) return {FEATURE_STRUCTURE, kWallPage};
    for (const CodePage& c : kTerrainFeatures)
        if (c.code == code) return {FEATURE_TERRAIN, c.page};
    for (const CodePage& c : kStructureFeatures)
        if (c.code == code) return {FEATURE_STRUCTURE, c.page};
    return {FEATURE_NONE, 0};
}

int32 EncyCritterPicture(int32 page) {
    return page >= 0 && page <= ENCY_CRITTER_PAGES ? kCritterPicture[page] : 0;
}

int32 EncyItemPicture(int32 page) { return page >= 0 && page <= ENCY_ITEM_PAGES ? kItemPicture[page] : 0; }

bool EncyFeatureInScenario(uint8 kind, int32 code, int32 s) {
    if (kind == FEATURE_STRUCTURE) {
        switch (code) {
            case 8: return In(s, {9250, 9252, 9255});
            case 32: return s == 9190;
            case 49: return HauntedLands(s);
            case 51: return s == 9290;
            case 57: case 58: case 59: case 76: case 77: case 78: return s == 9410;
            case 82: return In(s, {9232, 9235});
            default: return true;
        }
    }
    if (kind == FEATURE_TERRAIN) {
        switch (code) {
            case 50: case 83: return In(s, {9232, 9235});
            case 55: case 56: return In(s, {9310, 9312, 9315});
            case 79: return s == 9410;
            default: return true;
        }
    }
    return false;
}

bool EncyCritterShown(int32 page, int32 s, bool type17) {
    switch (Encyclopedia::TypeOfCritterPage(page)) {
        case 6: case 11: case 16: return HauntedLands(s);
        case 15: return s == 9410;
        case 17: return In(s, {9295, 9330}) || (In(s, {9292, 9332}) && type17);
        default: return true;
    }
}

bool EncyItemShown(int32 page, int32 s) {
    switch (Encyclopedia::TypeOfItemPage(page)) {
        case 13: return s == 9315;
        case 23: return HauntedLands(s);
        case 5: case 9: return s == 9190;
        default: return true;
    }
}

int32 Encyclopedia::CritterPageOfType(int32 type) {
    if (type == kChrysalisType) return kChrysalisPage;
    return type >= 0 && type <= 33 ? kCritterPageOfType[type] : 0;
}

int32 Encyclopedia::ItemPageOfType(int32 type) { return type >= 0 && type <= 24 ? kItemPageOfType[type] : 0; }

int32 Encyclopedia::TypeOfCritterPage(int32 page) {
    if (page == 0) return 0;
    for (int32 t = 0; t <= 33; ++t)
        if (kCritterPageOfType[t] == page) return t;
    return 0;
}

int32 Encyclopedia::TypeOfItemPage(int32 page) {
    if (page == 0) return 0;
    for (int32 t = 0; t <= 24; ++t)
        if (kItemPageOfType[t] == page) return t;
    return 0;
}

// ---------------------------------------------------------------------------
// The popup

Encyclopedia::Encyclopedia()
    : fade_(), tint_(0), palette_(0), helpPicture_(0), helpPictureNumber_(0), helpPictureOwned_(0),
      highlight_(0, 0, 0, 0), savedLimits_(0, 0, 0, 0), savedCursorType_(0), savedCursorNumber_(0),
      savedCursorCel_(0), savedFont_(0), texts_(), textGroup_(0), textBase_(0), category_(ENCY_CRITTERS),
      page_(0), pageCount_(0), helpRegion_(-1), regionTable_(0), background_(ENCY_BACKGROUND), panel_(),
      canvas_(0), canvasNumber_(0), backgroundGrip_(0), panelRect_(0, 0, 0, 0), picture116_(), picture118_(),
      done_(), prev_(), next_(), structureCount_(0), structuresBuilt_(0), terrainCount_(0), terrainBuilt_(0),
      restoreMode_(0), autoClose_(0), deadline_(0), lastClock_(0), returnCategory_(0), returnPresent_(0),
      returnPage_(0), pausedBeneath_(0), modeOnOpen_(0) {
    SetName("Encyclopedia");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_DOWN);
    std::memset(made_, 0, sizeof made_);
    std::memset(structures_, 0, sizeof structures_);
    std::memset(terrain_, 0, sizeof terrain_);
}

Encyclopedia::Encyclopedia(ReviveTag t)
    : VRH_RM_Popup(t), fade_(t), highlight_(t), savedLimits_(t), texts_(t), panel_(t), panelRect_(t),
      picture116_(t), picture118_(t), done_(t), prev_(t), next_(t) {}

Encyclopedia::~Encyclopedia() { ReleaseHelpPicture(); }

bool Encyclopedia::RestoreCheck(RestoreAudit& audit) {
    if (!VRH_RM_Popup::RestoreCheck(audit)) return false;
    for (TMovable* m : std::initializer_list<TMovable*>{&panel_, &picture116_, &picture118_})
        if (!audit.Member(*m, typeid(VRH_Guy)) || !m->RestoreCheck(audit)) return false;
    for (VRH_Button* b : {&done_, &prev_, &next_})
        if (!audit.Member(*b, typeid(VRH_Button)) || !b->RestoreCheck(audit)) return false;
    if (!audit.Member(fade_, typeid(FadeTo)) || !fade_.RestoreCheck(audit)) return false;
    if (!audit.Member(texts_, typeid(SquibRes)) || !texts_.RestoreCheck(audit)) return false;
    if (!KeptCursorCheck(savedCursorType_, savedCursorNumber_, savedCursorCel_))
        return audit.Fail("Encyclopedia g%d: kept cursor %d of %d, cel %d", OwnGrip(), int(savedCursorNumber_),
                          int(savedCursorType_), int(savedCursorCel_));
    const bool category = category_ <= ENCY_TERRAIN || category_ == ENCY_HELP;
    if (!category || structureCount_ < 0 || structureCount_ > ENCY_STRUCTURES_MAX || terrainCount_ < 0 ||
        terrainCount_ > ENCY_TERRAIN_MAX || pageCount_ < 0 || pageCount_ > ENCY_STRUCTURES_MAX)
        return audit.Fail("Encyclopedia g%d: category %d, lists %d and %d, %d pages", OwnGrip(), category_,
                          structureCount_, terrainCount_, pageCount_);
    return true;
}

void Encyclopedia::ListHostWords(HostWords& words) const {
    VRH_RM_Popup::ListHostWords(words);
    highlight_.ListLink(words);
    savedLimits_.ListLink(words);
    panelRect_.ListLink(words);
}

uint8* Encyclopedia::CanvasData() { return canvasNumber_ ? AGetResData(ALoad(RES_CEL, canvasNumber_, false)) : nullptr; }

int32 Encyclopedia::ScenarioNumber() const {
    const World* w = CurrentWorld();
    return w ? w->Scenario() : 0;
}

Encyclopedia::ListEntry Encyclopedia::StructureEntry(int32 i) const {
    return i >= 0 && i < structureCount_ ? structures_[i] : ListEntry{0, 0};
}

Encyclopedia::ListEntry Encyclopedia::TerrainEntry(int32 i) const {
    return i >= 0 && i < terrainCount_ ? terrain_[i] : ListEntry{0, 0};
}

// ---------------------------------------------------------------------------
// The lists

void Encyclopedia::BuildList(uint8 kind) {
    const bool structures = kind == FEATURE_STRUCTURE;
    ListEntry* list = structures ? structures_ : terrain_;
    int32& count = structures ? structureCount_ : terrainCount_;
    const int32 room = structures ? ENCY_STRUCTURES_MAX : ENCY_TERRAIN_MAX;
    count = 0;
    World* w = CurrentWorld();
    const TerrainView set = w ? w->GetMap().Terrain() : TerrainView();
    const int32 s = ScenarioNumber();
    for (int32 code = 0; code < ENCY_FEATURE_CODES && set.Valid(); ++code) {
        const FeatureEntry f = EncyFeature(code);
        if (f.kind != kind || set.KindValue(code, TK_PORTRAIT) == 0 || !EncyFeatureInScenario(kind, code, s))
            continue;
        if (count >= room) {
            if (gMono) gMono->Out("Encyclopedia: the %s list is full, code %d left out\n",
                                  structures ? "structure" : "terrain", int(code));
            continue;
        }
        list[count++] = ListEntry{code, f.page};
    }
    // Sorted by the names of their pages, byte by byte.
    const int32 table = structures ? ENCY_STRUCTURE_TEXTS : ENCY_TERRAIN_TEXTS;
    struct Named {
        ListEntry entry;
        std::string name;
    };
    std::vector<Named> named;
    for (int32 i = 0; i < count; ++i) {
        const char* n = texts_.GetSquib(table, uint32(10 * list[i].page - 9), false);
        named.push_back({list[i], n ? n : ""});
    }
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    for (int32 i = 0; i < count; ++i) list[i] = named[size_t(i)].entry;
    (structures ? structuresBuilt_ : terrainBuilt_) = 1;
}

void Encyclopedia::BuildStructureList() { BuildList(FEATURE_STRUCTURE); }
void Encyclopedia::BuildTerrainList() { BuildList(FEATURE_TERRAIN); }

void Encyclopedia::EnsureStructureList() {
    if (!structuresBuilt_) BuildStructureList();
}

void Encyclopedia::EnsureTerrainList() {
    if (!terrainBuilt_) BuildTerrainList();
}

int32 Encyclopedia::FindStructureEntry(int32 mode, int32 value) {
    EnsureStructureList();
    if (value == 0) return 0;
    for (int32 i = 0; i < structureCount_; ++i)
        if ((mode == 1 ? structures_[i].page : structures_[i].code) == value) return i;
    return 0;
}

int32 Encyclopedia::FindTerrainEntry(int32 mode, int32 value) {
    EnsureTerrainList();
    if (value == 0) return 0;
    for (int32 i = 0; i < terrainCount_; ++i)
        if ((mode == 1 ? terrain_[i].page : terrain_[i].code) == value) return i;
    return 0;
}

int32 Encyclopedia::FindFeatureEntry(int32 code, uint8* category) {
    const FeatureEntry f = EncyFeature(code);
    if (f.kind == FEATURE_NONE) return -1;
    const bool terrain = f.kind == FEATURE_TERRAIN;
    if (category) *category = terrain ? ENCY_TERRAIN : ENCY_STRUCTURES;
    // A code the list does not hold (no picture, or not of this scenario)
    // has no page here: the first entry of the list would be another one's.
    const int32 i = terrain ? FindTerrainEntry(2, code) : FindStructureEntry(2, code);
    const ListEntry e = terrain ? TerrainEntry(i) : StructureEntry(i);
    const int32 count = terrain ? terrainCount_ : structureCount_;
    return count > 0 && e.code == code ? i : -1;
}

// ---------------------------------------------------------------------------
// Opening and drawing

void Encyclopedia::MakeButton(VRH_Button& b, int index, int32 x, int32 picture, int32 label, uint8 style,
                              int32 labelX, int32 labelY) {
    b.Create(x, kButtonY, kButtonPriority, RES_ANIM, picture, 1, OwnGrip(), ENCY_PANEL_X, ENCY_PANEL_Y, FONT_MAIN);
    b.SetNotify(CTRL_CLICK, 0);
    b.SetCanvas(canvasNumber_);
    b.SetLabelStyle(style, style == 0 ? 3 : 1);
    if (labelX || labelY) b.SetLabelOffset(labelX, labelY);
    const char* text = texts_.GetSquib(ENCY_TEXTS, uint32(label), false);
    b.SetLabel(1, text);
    b.SetLabel(2, text);
    b.SetLabelColors(1, 93, 90, 254);
    b.SetLabelColors(2, 155, 142, 254);
    b.Draw();
    made_[index] = 1;
}

bool Encyclopedia::ListShown(uint8 category) const {
    return category == ENCY_STRUCTURES ? structureCount_ > 0 : terrainCount_ > 0;
}

void Encyclopedia::ShowPage(uint8 category, int32 page) {
    // Nothing to show: the lists of a terrain set without pictures, or a
    // page outside the category.
    if (category == ENCY_STRUCTURES) EnsureStructureList();
    if (category == ENCY_TERRAIN) EnsureTerrainList();
    if (category == ENCY_CRITTERS || category == ENCY_ITEMS) {
        if (page == 0) page = 1;
        if (page < 1 || page > (category == ENCY_CRITTERS ? ENCY_CRITTER_PAGES : ENCY_ITEM_PAGES)) return NoEntry();
    } else if (category == ENCY_STRUCTURES || category == ENCY_TERRAIN) {
        const int32 count = category == ENCY_STRUCTURES ? structureCount_ : terrainCount_;
        if (!ListShown(category) || page < 0 || page >= count) return NoEntry();
    } else if (category != ENCY_HELP || page < 1 || page > ENCY_HELP_PAGES) {
        return NoEntry();
    }

    // 1. Category, page and the font.
    category_ = category;
    page_ = page;
    savedFont_ = gFontMgr ? gFontMgr->FontNumber() : 0;
    SetFont(FONT_MAIN);

    // 2. Modal and the battle paused, outside a running link game.
    if (LinkRunning()) {
        modeOnOpen_ = 1;
    } else {
        modeOnOpen_ = CONTEXT_MODAL;
        if (VRH_Room* room = VRH_RoomMgr::GetRoom(); room && room != this) {
            room->Pause(true, false);
            pausedBeneath_ = 1;
        }
    }
    SetModalMode(modeOnOpen_);

    // 3. The cursor and the mouse's limits.
    KeepCursor(&savedCursorType_, &savedCursorNumber_, &savedCursorCel_, &savedLimits_);

    // 4. The background; a help picture is cut out of the screen now, before
    // the popup covers it.
    background_ = category == ENCY_TERRAIN ? ENCY_TERRAIN_BACKGROUND
                  : category == ENCY_HELP  ? ENCY_HELP_BACKGROUND
                                           : ENCY_BACKGROUND;
    backgroundGrip_ = ALoad(RES_ANIM, background_, false);
    int32 w = 0, h = 0;
    if (!CelSize(RES_ANIM, background_, 1, &w, &h)) APanicF("Encyclopedia::ShowPage() - bad background %d", background_);
    panelRect_.Set(ENCY_PANEL_X, ENCY_PANEL_Y, ENCY_PANEL_X - 1 + w, ENCY_PANEL_Y - 1 + h);
    if (category == ENCY_HELP) PrepareHelpPicture();

    // 5. The canvas and the window.
    canvas_ = ACreateCel(&canvasNumber_, 0, 0, uint16(w), uint16(h), 0, uint16(kPanelPriority));
    DrawCel(CanvasData(), 0, 0, RES_ANIM, background_, 1, false, 0, false);
    panel_.SetContext(OwnGrip());
    panel_.SetRes(RES_CEL, canvasNumber_, 1);
    panel_.SetPos(ENCY_PANEL_X, ENCY_PANEL_Y);
    panel_.JoinContext(CTX_SCRIM);
    panel_.SetPriority(kPanelPriority);
    if (MouseInt* mouse = AMouseInt()) mouse->SetLimits(panelRect_);

    // 6. Over the battle: its banner and note sheet under the tint.
    if (tint_) {
        picture116_.SetContext(OwnGrip());
        picture116_.SetRes(RES_ANIM, kBanner, kBannerCel);
        picture116_.SetPos(0, 0);
        picture116_.JoinContext(CTX_SCRIM);
        picture116_.SetPriority(kBannerPriority);
        picture118_.SetContext(OwnGrip());
        picture118_.SetRes(RES_ANIM, kNote, 1);
        picture118_.SetPos(0, 25);
        picture118_.JoinContext(CTX_SCRIM);
        picture118_.SetPriority(kNotePriority);
        if (gGraphicsMgr) gGraphicsMgr->Update();
        if (!LinkRunning() && palette_)
            fade_.Start(SCREEN_WIDTH, SCREEN_HEIGHT, kTintPriority, OwnGrip(), palette_, 0, panelRect_, 0, 0, 0);
    }

    // 7. The page.
    DrawPage();

    // 8, 9. The buttons.
    SetFont(FONT_MAIN);
    MakeButton(done_, 0, 104, ENCY_DONE_BUTTON, 10, 1, 0, 0);
    if (category != ENCY_HELP) {
        MakeButton(prev_, 1, 20, ENCY_PREV_BUTTON, 11, 0, 21, 5);
        MakeButton(next_, 2, 190, ENCY_NEXT_BUTTON, 12, 0, 2, 5);
    }

    // 10. Shown and in front.
    AAddDirtyRect(panelRect_);
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;
}

void Encyclopedia::DrawPage() {
    uint8* canvas = CanvasData();
    if (!canvas) return;
    DrawCel(canvas, 0, 0, RES_ANIM, background_, 1, false, 0, false);
    for (VRH_Button* b : {&done_, &prev_, &next_}) b->Draw();
    AAddDirtyRect(panelRect_);
    switch (category_) {
        case ENCY_CRITTERS:
            DrawCritterPage();
            pageCount_ = ENCY_CRITTER_PAGES;
            break;
        case ENCY_STRUCTURES:
            EnsureStructureList();
            DrawStructurePage();
            pageCount_ = structureCount_;
            break;
        case ENCY_ITEMS:
            DrawItemPage();
            pageCount_ = ENCY_ITEM_PAGES;
            break;
        case ENCY_TERRAIN:
            EnsureTerrainList();
            DrawTerrainPage();
            pageCount_ = terrainCount_;
            break;
        case ENCY_HELP:
            DrawSpecialPage();
            break;
        default:
            break;
    }
    SetFont(FONT_MAIN);
}

void Encyclopedia::DrawCritterPage() {
    uint8* canvas = CanvasData();
    if (!canvas || page_ < 1 || page_ > ENCY_CRITTER_PAGES) return;
    const int32 cw = ReadCelHeader(canvas).width;
    const int32 group = ENCY_TEXTS + 10 * page_;
    textGroup_ = group;
    textBase_ = 0;
    DrawCel(canvas, 10, 6, RES_ANIM, kCritterPicture[page_], 1, false, 0, false);

    SetFont(FONT_MAIN);
    HeadingColours();
    Text(canvas, 3, 143, texts_.GetSquib(ENCY_TEXTS, 7, false), cw);
    Text(canvas, 3, 177, texts_.GetSquib(group, 8, false), cw);
    Text(canvas, 115, 6, texts_.GetSquib(ENCY_TEXTS, 9, false), cw);

    SetFont(ENCY_FONT_NAME);
    NameColours();
    Text(canvas, 11, 81, texts_.GetSquib(group, 1, false), cw);

    SetFont(ENCY_FONT_SMALL);
    SmallColours();
    for (int32 i = 0; i < 5; ++i)
        EncySpacedText(canvas, 71, 12 + 12 * i, texts_.GetSquib(ENCY_TEXTS, uint32(2 + i), false), cw, 0);
    for (int32 i = 0; i < 4; ++i)
        EncySpacedText(canvas, 64, 12 + 12 * i, texts_.GetSquib(group, uint32(2 + i), false), cw, 0);
    EncySpacedText(canvas, 0, 60, texts_.GetSquib(group, 6, false), 70, 2);
    // A note with its mark, when the page has one (the entry may be absent).
    const char* flag = texts_.GetSquib(group, 100, true);
    if (flag && std::atoi(flag) != 0) {
        const char mark[2] = {char(29), 0};
        EncySpacedText(canvas, 11, 104, mark, cw, 0);
        EncySpacedText(canvas, 17, 104, texts_.GetSquib(group, 101, false), 90, 0);
    }
    EncySpacedText(canvas, 3, 154, texts_.GetSquib(group, 7, false), kTextWidth, 0);
    const char* width = texts_.GetSquib(group, 10, true);
    const int32 w9 = width ? std::atoi(width) : kTextWidth;
    EncySpacedText(canvas, 3, 188, texts_.GetSquib(group, 9, false), w9 > 0 ? w9 : kTextWidth, 0);
    EncySpacedText(canvas, 115, 23, texts_.GetSquib(group, 11, false), kTextWidth, 0);
}

namespace {

// A structure's or item's page: the picture at (34, 6), the headings, the
// name and three texts of the page's four entries.
void DrawCataloguePage(SquibRes& texts, uint8* canvas, int32 table, int32 page, uint8 type, int32 picture,
                       int32 cel, bool bullets) {
    const int32 cw = ReadCelHeader(canvas).width;
    const uint32 b = uint32(10 * (page - 1));
    if (picture) DrawCel(canvas, 34, 6, type, picture, cel, false, 0, false);
    SetFont(FONT_MAIN);
    HeadingColours();
    Text(canvas, 3, 148, texts.GetSquib(ENCY_TEXTS, 7, false), cw);
    Text(canvas, 115, 11, texts.GetSquib(ENCY_TEXTS, 9, false), cw);
    SetFont(ENCY_FONT_NAME);
    NameColours();
    Text(canvas, 0, 102, texts.GetSquib(table, b + 1, false), 108, 1);
    SetFont(ENCY_FONT_SMALL);
    SmallColours();
    EncySpacedText(canvas, 0, 79, texts.GetSquib(table, b + 2, false), 108, 1);
    EncySpacedText(canvas, 3, 164, texts.GetSquib(table, b + 3, false), kTextWidth, 0);
    const char* about = texts.GetSquib(table, b + 4, false);
    char text[1024];
    std::snprintf(text, sizeof text, "%s", about ? about : "");
    if (bullets)
        for (char* p = text; *p; ++p)
            if (*p == '>') *p = char(30);
    EncySpacedText(canvas, 115, 27, text, kTextWidth, 0);
}

}  // namespace

void Encyclopedia::DrawStructurePage() {
    uint8* canvas = CanvasData();
    if (!canvas || page_ < 0 || page_ >= structureCount_) return;
    const ListEntry e = structures_[page_];
    textGroup_ = ENCY_STRUCTURE_TEXTS;
    textBase_ = 10 * (e.page - 1);
    World* w = CurrentWorld();
    const int32 picture = w ? w->GetMap().Terrain().KindValue(e.code, TK_PORTRAIT) : 0;
    DrawCataloguePage(texts_, canvas, ENCY_STRUCTURE_TEXTS, e.page, RES_ANIM, picture, 1, true);
}

void Encyclopedia::DrawItemPage() {
    uint8* canvas = CanvasData();
    if (!canvas || page_ < 1 || page_ > ENCY_ITEM_PAGES) return;
    textGroup_ = ENCY_ITEM_TEXTS;
    textBase_ = 10 * (page_ - 1);
    DrawCataloguePage(texts_, canvas, ENCY_ITEM_TEXTS, page_, RES_ANIM, kItemPicture[page_], 2, false);
}

void Encyclopedia::DrawTerrainPage() {
    uint8* canvas = CanvasData();
    if (!canvas || page_ < 0 || page_ >= terrainCount_) return;
    const int32 cw = ReadCelHeader(canvas).width;
    // Two entries side by side: an odd index with the one before it, an even
    // one with the one after it (alone when it is the last).
    const int32 left = page_ % 2 ? page_ - 1 : page_;
    const int32 right = left + 1 < terrainCount_ ? left + 1 : -1;
    textGroup_ = ENCY_TERRAIN_TEXTS;
    World* w = CurrentWorld();
    const TerrainView set = w ? w->GetMap().Terrain() : TerrainView();
    for (int32 column = 0; column < 2; ++column) {
        const int32 i = column == 0 ? left : right;
        if (i < 0) break;
        const ListEntry e = terrain_[i];
        const int32 dx = column * 112;
        const uint32 b = uint32(10 * (e.page - 1));
        textBase_ = int32(b);
        if (const int32 picture = set.Valid() ? set.KindValue(e.code, TK_PORTRAIT) : 0)
            DrawCel(canvas, 34 + dx, 6, RES_ANIM, picture, 1, false, 0, false);
        SetFont(FONT_MAIN);
        HeadingColours();
        Text(canvas, 3 + dx, 148, texts_.GetSquib(ENCY_TEXTS, 9, false), cw);
        SetFont(ENCY_FONT_NAME);
        NameColours();
        Text(canvas, dx, 102, texts_.GetSquib(ENCY_TERRAIN_NAMES, uint32(e.code), false), 108, 1);
        SetFont(ENCY_FONT_SMALL);
        SmallColours();
        EncySpacedText(canvas, 38 + dx, 79, texts_.GetSquib(ENCY_TERRAIN_TEXTS, b + 2, false), cw, 0);
        EncySpacedText(canvas, 38 + dx, 89, texts_.GetSquib(ENCY_TERRAIN_TEXTS, b + 3, false), cw, 0);
        EncySpacedText(canvas, 4 + dx, 164, texts_.GetSquib(ENCY_TERRAIN_TEXTS, b + 4, false), kTextWidth, 0);
    }
}

// ---------------------------------------------------------------------------
// Turning

void Encyclopedia::TurnPage(int32 step) {
    const bool list = category_ == ENCY_STRUCTURES || category_ == ENCY_TERRAIN;
    const int32 count = pageCount_;
    if (count <= 0 || (category_ != ENCY_CRITTERS && !list && category_ != ENCY_ITEMS)) return;
    if (category_ == ENCY_TERRAIN) step *= 2;
    const int32 start = page_;
    const int32 startPage = category_ == ENCY_STRUCTURES ? StructureEntry(start).page : 0;
    const int32 s = ScenarioNumber();
    bool type17 = false;
    if (category_ == ENCY_CRITTERS)
        if (World* w = CurrentWorld())
            for (int32 side = 0; side < SIDES && !type17; ++side) {
                List& units = w->Units().SideList(side);
                for (ListNode* n = units.FirstNode(); n && !type17; n = units.NodeAfter(n))
                    if (Unit* u = AFindObject<Unit>(grip(n->value))) type17 = u->type == 17;
            }
    int32 p = start;
    // Every page once at most: the walk ends where it began.
    for (int32 guard = 0; guard <= count + 1; ++guard) {
        p += step;
        if (list) {
            if (p < 0) p = count - 1;
            else if (p >= count) p = 0;
        } else {
            if (p <= 0) p = count;
            else if (p > count) p = 1;
        }
        page_ = p;
        if (p == start) return;
        bool shown = true;
        if (category_ == ENCY_CRITTERS) shown = EncyCritterShown(p, s, type17);
        else if (category_ == ENCY_ITEMS) shown = EncyItemShown(p, s);
        else if (category_ == ENCY_STRUCTURES) shown = structures_[p].page != startPage;
        if (shown) return;
    }
    page_ = start;
}

// ---------------------------------------------------------------------------
// Input

int Encyclopedia::HandleMsg(Message& msg) {
    const grip self = OwnGrip();
    const uint32 serial = ObjectMgr::Serial(self);
    if (msg.msgClass == MSG_EVENT && autoClose_) return 1;
    if (VRH_Room::HandleMsg(msg)) return 1;
    if (!Alive(self, serial)) return 1;
    if (msg.msgClass == MSG_EVENT) {
        const uint16 ev = msg.EvType();
        if (ev == EV_MOUSE_UP) {
            if (msg.value == 2) {
                Cleanup();
            } else if (Object* guy = activeGuy_ ? AFindObject<Object>(activeGuy_) : nullptr) {
                guy->HandleMsg(msg);
            }
            return 1;
        }
        if (ev != EV_KEY_DOWN) return 1;
        if (IsFunctionKey(msg)) {
            VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
            return app ? app->HandleMsg(msg) : 1;
        }
        switch (msg.value) {
            case kEsc: case kQ: case kD: case kSlash: case kDown:
                Cleanup();
                break;
            case kP: case kLeft:
                if (made_[1]) ClickGuy(prev_.OwnGrip());
                break;
            case kN: case kRight:
                if (made_[2]) ClickGuy(next_.OwnGrip());
                break;
            case kX:
                if (msg.ShiftFlags() & kShiftAlt) {
                    Cleanup();
                    if (gContextMgr) gContextMgr->Quit();
                }
                break;
            default:
                break;
        }
        return 1;
    }
    if (msg.msgClass == MSG_NOTICE && (msg.type & 0xFF) == NOTICE_CONTROL) {
        if (msg.NoticeValue() != CTRL_CLICK)
            APanicF("Unrecognized button notice reply: %d", int(msg.NoticeValue()));
        const grip source = msg.Source();
        if (source == prev_.OwnGrip() && made_[1]) {
            TurnPage(-1);
            DrawPage();
        } else if (source == next_.OwnGrip() && made_[2]) {
            TurnPage(1);
            DrawPage();
        } else if (source == done_.OwnGrip() && made_[0]) {
            if (returnPresent_) {
                category_ = returnCategory_;
                page_ = returnPage_;
                background_ = category_ == ENCY_TERRAIN ? ENCY_TERRAIN_BACKGROUND
                              : category_ == ENCY_HELP  ? ENCY_HELP_BACKGROUND
                                                        : ENCY_BACKGROUND;
                returnPresent_ = 0;
                DrawPage();
            } else {
                Cleanup();
            }
        }
    }
    return 1;
}

void Encyclopedia::Cycle() {
    if (!autoClose_) return;
    lastClock_ = ClockMs();
    if (int32(lastClock_ - deadline_) > 0) Close();
}

// ---------------------------------------------------------------------------
// Empty, closing

void Encyclopedia::NoEntry() {
    modeOnOpen_ = LinkRunning() ? 1 : CONTEXT_MODAL;
    SetModalMode(modeOnOpen_);
    if (MouseInt* mouse = AMouseInt()) {
        savedCursorType_ = mouse->GetResType();
        savedCursorNumber_ = int32(mouse->GetResNumber());
        savedCursorCel_ = int32(mouse->GetCel());
        mouse->SetCursor(RES_ANIM, CURSOR_ANIM, kRefusalCel, 256);
    }
    autoClose_ = 1;
    lastClock_ = ClockMs();
    deadline_ = lastClock_ + kAutoCloseMs;
    Context::Activate(true);
    if (gContextMgr) gContextMgr->Contexts().Move(uint32(OwnGrip()), L_FRONT);
    activeGuy_ = 0;
}

void Encyclopedia::Close() {
    Context::Activate(false);
    if (MouseInt* mouse = AMouseInt(); mouse && savedCursorNumber_)
        mouse->SetCursor(savedCursorType_, uint32(savedCursorNumber_), uint32(savedCursorCel_), 256);
    delete this;
}

void Encyclopedia::ReleaseHelpPicture() {
    if (helpPicture_ && helpPictureOwned_ && AResMgrReady())
        if (grip g = AFindRes(RES_CEL, helpPictureNumber_, false)) AReleaseRes(g, true);
    helpPicture_ = 0;
    helpPictureNumber_ = 0;
    helpPictureOwned_ = 0;
}

void Encyclopedia::Cleanup() {
    ReleaseHelpPicture();
    const bool link = LinkRunning();
    if (tint_) fade_.Restore();
    if (pausedBeneath_) {
        pausedBeneath_ = 0;
        if (VRH_Room* room = VRH_RoomMgr::GetRoom(); room && room != this) room->Pause(false, false);
    }
    Context::Activate(false);
    if (gFontMgr && savedFont_ && savedFont_ != FONT_MAIN) gFontMgr->SetFont(savedFont_);
    GiveCursorBack(savedCursorType_, savedCursorNumber_, savedCursorCel_, savedLimits_);
    // The command the question pick interrupted, with its own pointer: after
    // the cursor, which would otherwise cover that pointer again.
    if (restoreMode_ && !link)
        if (World* w = CurrentWorld())
            if (const uint8 back = w->View().ReturnMode(); back != 0 && back != UA_QUESTION)
                w->View().SetCommandMode(back);
    delete this;
}
