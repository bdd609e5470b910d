// The encyclopedia opened from the battle: on a unit type, item type or map
// feature, on what lies under a point of the map view, and the help pictures
// of the control panel and the screen's borders (a cut-out of the screen
// with its text of table 5700, and for some parts a page to return to).
#include <cstring>

#include "APIRES.HPP"
#include "ENCYCLO.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "ITEMS.HPP"
#include "MAPS.HPP"
#include "MOUSE.HPP"
#include "PANEL.HPP"
#include "RESOURCE.HPP"
#include "UNIT.HPP"
#include "UNITLIB.HPP"
#include "VRHFUNCS.HPP"
#include "WORLD.HPP"
#include "video_linux.hpp"

namespace {

struct Region {
    int32 x1, y1, x2, y2;
    bool Holds(int32 x, int32 y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Tried whatever the control panel shows.
struct FirstRow {
    Region region;
    int32 page;
    Region cut;
};
constexpr FirstRow kFirstTable[] = {
    {{240, 0, 319, 19}, 27, {261, 0, 319, 17}},     {{240, 20, 319, 41}, 28, {240, 20, 319, 41}},
    {{240, 42, 319, 165}, 2, {253, 42, 319, 165}},  {{240, 166, 319, 183}, 3, {253, 166, 319, 183}},
    {{240, 184, 281, 213}, 12, {253, 184, 281, 213}}, {{282, 184, 319, 213}, 14, {282, 184, 310, 213}},
    {{282, 214, 319, 243}, 15, {282, 214, 310, 243}}, {{240, 244, 281, 273}, 13, {253, 244, 281, 273}},
    {{282, 274, 319, 303}, 16, {282, 274, 310, 303}}, {{0, 304, 39, 319}, 29, {0, 306, 39, 316}},
    {{40, 304, 212, 319}, 5, {40, 306, 185, 316}},   {{213, 304, 319, 319}, 4, {218, 306, 319, 316}},
    {{38, 320, 121, 334}, 17, {43, 320, 116, 332}},  {{38, 335, 121, 350}, 18, {40, 335, 119, 350}},
    {{38, 351, 121, 366}, 19, {40, 351, 119, 366}},  {{38, 367, 121, 387}, 20, {40, 367, 119, 382}},
    {{240, 274, 281, 303}, 9, {253, 274, 281, 303}}, {{282, 244, 319, 273}, 10, {282, 244, 310, 273}},
    {{0, 388, 319, 399}, 11, {0, 0, 0, 0}},          {{0, 0, 0, 0}, 26, {40, 0, 200, 32}},
    {{0, 0, 0, 0}, 34, {0, 320, 37, 387}},
};
constexpr int32 kFirstRows = int32(sizeof kFirstTable / sizeof kFirstTable[0]);
constexpr int32 kBannerRow = 19;  // page 26 takes this row's cut-out

// Tried when no row above holds the point, by the panel's mode: flag 1 mode
// 1 (unit commands), 2 mode 6 (transforming), 4 mode 2 and 8 mode 3 (the
// choices).
struct SecondRow {
    Region region;
    int32 page;
    int32 modes;
    Region cut;
};
constexpr SecondRow kSecondTable[] = {
    {{122, 320, 156, 382}, 23, 1, {122, 320, 156, 382}}, {{157, 320, 191, 382}, 24, 1, {157, 320, 191, 382}},
    {{122, 350, 191, 387}, 25, 1, {122, 350, 191, 387}}, {{192, 320, 281, 353}, 21, 1, {192, 320, 281, 353}},
    {{192, 354, 281, 387}, 22, 1, {192, 354, 281, 387}}, {{122, 320, 159, 387}, 31, 2, {122, 320, 159, 387}},
    {{160, 320, 249, 353}, 32, 2, {162, 323, 249, 350}}, {{250, 320, 281, 387}, 32, 2, {252, 323, 279, 384}},
    {{160, 354, 249, 387}, 33, 2, {160, 354, 249, 387}}, {{0, 320, 37, 387}, 6, 3, {0, 320, 37, 387}},
    {{282, 320, 319, 370}, 7, 3, {282, 320, 319, 370}},  {{282, 371, 319, 387}, 8, 3, {282, 371, 319, 387}},
    {{0, 320, 37, 387}, 30, 12, {0, 320, 37, 387}},      {{122, 320, 159, 387}, 1, 12, {122, 320, 159, 387}},
    {{160, 320, 197, 387}, 1, 12, {160, 320, 197, 387}}, {{198, 320, 235, 387}, 1, 12, {198, 320, 235, 387}},
    {{236, 320, 273, 387}, 1, 12, {236, 320, 273, 387}}, {{274, 320, 319, 387}, 1, 12, {274, 320, 311, 387}},
};
constexpr int32 kSecondRows = int32(sizeof kSecondTable / sizeof kSecondTable[0]);
constexpr int32 kFirstChoiceRow = 13;  // rows 13..17: the five command buttons

// Pages 23 to 25 show the panel's own buttons (pictures 109 to 111).
constexpr int32 kButtonPicture = 109;
bool ButtonPage(int32 page) { return page >= 23 && page <= 25; }

// The help command's own spot on the panel: a pick there opens nothing.
constexpr Region kQuestionSpot = {263, 207, 289, 234};

constexpr int32 kWeirdling = 33;
constexpr int32 kChrysalis = 35;
constexpr int32 kGroupHelpPage = 34;
constexpr int32 kWallPage = 21;
constexpr int32 kHelpCentreX = 109, kHelpCentreY = 59;

}  // namespace

// ---------------------------------------------------------------------------
// On a target

void Encyclopedia::OpenTarget(grip palette, int32 kind, int32 value) {
    tint_ = 1;
    palette_ = palette;
    switch (kind) {
        case ENCY_TARGET_UNIT: {
            const int32 page = CritterPageOfType(value);
            return page ? ShowPage(ENCY_CRITTERS, page) : NoEntry();
        }
        case ENCY_TARGET_ITEM: {
            const int32 page = ItemPageOfType(value);
            return page ? ShowPage(ENCY_ITEMS, page) : NoEntry();
        }
        case ENCY_TARGET_FEATURE: {
            uint8 category = ENCY_STRUCTURES;
            const int32 index = FindFeatureEntry(value, &category);
            return index >= 0 ? ShowPage(category, index) : NoEntry();
        }
        default:
            APanicF("Encyclo: Bad TargetType");
    }
}

// ---------------------------------------------------------------------------
// At a point

void Encyclopedia::OpenAtPoint(grip palette, int32 x, int32 y) {
    restoreMode_ = 1;
    palette_ = palette;
    World* w = CurrentWorld();
    if (!w) return NoEntry();
    ViewPort& view = w->View();

    if (x >= VIEW_X1 && x <= VIEW_X2 && y >= VIEW_Y1 && y <= VIEW_Y2) {
        int32 tx = 0, ty = 0;
        view.TileAt(x, y, &tx, &ty);
        if (Battle().IsCellFogged(tx, ty)) return NoEntry();
        // The unit or the item drawn at the point: a unit always takes the
        // pick, an item only when it is drawn above the unit picked so far.
        Unit* unit = nullptr;
        VRHItem* item = nullptr;
        int32 noted = 0;
        List& shown = view.ScreenAnims();
        for (ListNode* n = shown.FirstNode(); n; n = shown.NodeAfter(n)) {
            VRH_Ani* a = AFindObject<VRH_Ani>(grip(n->value));
            if (!a || !a->Scrim().screenRect.Contains(x, y)) continue;
            if (Unit* u = dynamic_cast<Unit*>(a)) {
                unit = u;
                item = nullptr;
                noted = a->Scrim().priority;
            } else if (VRHItem* i = dynamic_cast<VRHItem*>(a); i && a->Scrim().priority > noted) {
                item = i;
                unit = nullptr;
            }
        }
        if (unit) {
            if (unit->type == 1 && unit->currentAction == UA_TRANSFORM)
                return OpenTarget(palette, ENCY_TARGET_UNIT, kChrysalis);
            if (unit->type == kWeirdling) return OpenTarget(palette, ENCY_TARGET_ITEM, 24);
            return OpenTarget(palette, ENCY_TARGET_UNIT, unit->type);
        }
        if (item) return OpenTarget(palette, ENCY_TARGET_ITEM, item->ItemType());
        return OpenTarget(palette, ENCY_TARGET_FEATURE, w->GetMap().GetTerrainType(tx, ty));
    }

    EnsureStructureList();
    EnsureTerrainList();
    if (kQuestionSpot.Holds(x, y)) {
        delete this;
        return;
    }
    const int32 page = SpecialPageAt(x, y);
    if (page == 0) return NoEntry();
    RecordHelpReturn(page);
    tint_ = 1;
    ShowPage(ENCY_HELP, page);
}

void Encyclopedia::RecordReturn(uint8 category, int32 page) {
    returnCategory_ = category;
    returnPage_ = page;
    returnPresent_ = 1;
}

void Encyclopedia::RecordHelpReturn(int32 page) {
    World* w = CurrentWorld();
    if (!w) return;
    ViewPort& view = w->View();
    const int32 mode = w->PanelMode();
    auto critter = [&](int32 p) {
        if (p != 0) RecordReturn(ENCY_CRITTERS, p);
    };
    auto feature = [&](int32 code) {
        uint8 category = ENCY_STRUCTURES;
        const int32 i = FindFeatureEntry(code, &category);
        if (i >= 0) RecordReturn(category, i);
    };
    // A structure entry only while the list has one.
    auto structure = [&](int32 i) {
        if (structureCount_ > 0) RecordReturn(ENCY_STRUCTURES, i);
    };
    if (page == 6) {
        Unit* u = view.SelectionKind() == SEL_UNIT ? view.SelectedUnit() : nullptr;
        if (u) {
            if (view.GroupCount() != 0)
                RecordReturn(ENCY_HELP, kGroupHelpPage);
            else
                critter(CritterPageOfType(mode == 6 ? kChrysalis : u->type));
        } else if (view.SelectionKind() == SEL_TERRAIN || view.SelectionKind() == SEL_STRUCTURE) {
            feature(w->GetMap().GetTerrainType(view.SelectionX(), view.SelectionY()));
        }
    } else if (page == 1 && (mode == 2 || mode == 3)) {
        const int32 row = helpRegion_ - kFirstChoiceRow;
        const grip g = row >= 0 && row < COMMAND_BUTTONS ? w->Record().choiceButtons[row] : 0;
        const VRH_Button* b = g ? AFindObject<VRH_Button>(g) : nullptr;
        if (!b || !regionTable_) return;
        const int32 picture = b->Image(BUTTON_FALSE).number;
        if (mode == 2) {
            if (picture == PANEL_CHOICE_EMPTY) return structure(FindStructureEntry(1, kWallPage));
            for (int32 p = 1; p <= ENCY_CRITTER_PAGES; ++p)
                if (EncyCritterPicture(p) == picture) return critter(p);
        } else {
            const TerrainView set = w->GetMap().Terrain();
            for (int32 kind = 0; kind < ENCY_FEATURE_CODES && set.Valid(); ++kind)
                if (set.KindValue(kind, TK_PORTRAIT) == picture && picture != 0)
                    return structure(kind == 0 ? 0 : FindStructureEntry(2, kind));
        }
    } else if (page == 31 && mode == 6) {
        if (Unit* u = view.SelectionKind() == SEL_UNIT ? view.SelectedUnit() : nullptr)
            critter(CritterPageOfType(u->TransformTarget()));
    } else if (page == 7) {
        const VRH_Button* slot = AFindObject<VRH_Button>(w->Record().useItemButton);
        if (!slot) return;
        const int32 picture = slot->Image(BUTTON_FALSE).number;
        for (int32 p = 1; p <= ENCY_ITEM_PAGES; ++p)
            if (EncyItemPicture(p) == picture) {
                RecordReturn(ENCY_ITEMS, p);
                return;
            }
    }
}

int32 Encyclopedia::SpecialPageAt(int32 x, int32 y) {
    for (int32 i = 0; i < kFirstRows; ++i)
        if (kFirstTable[i].region.Holds(x, y)) {
            helpRegion_ = i;
            regionTable_ = 0;
            return kFirstTable[i].page;
        }
    const World* w = CurrentWorld();
    const int32 mode = w ? w->PanelMode() : 0;
    int32 flag = 0;
    switch (mode) {
        case 1: flag = 1; break;
        case 2: flag = 4; break;
        case 3: flag = 8; break;
        case 6: flag = 2; break;
        default: return 0;
    }
    for (int32 i = 0; i < kSecondRows; ++i) {
        const SecondRow& r = kSecondTable[i];
        if (!r.region.Holds(x, y) || !(r.modes & flag)) continue;
        // A button's picture counts only where it is drawn.
        if (ButtonPage(r.page) && GetCelPixel(x - r.region.x1, y - r.region.y1, RES_ANIM,
                                              kButtonPicture + r.page - 23, 1) == 254)
            continue;
        helpRegion_ = i;
        regionTable_ = 1;
        return r.page;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The help picture

void Encyclopedia::PrepareHelpPicture() {
    ReleaseHelpPicture();
    const int32 page = page_;
    if (page == 11 || ButtonPage(page)) return;
    if (page == 26) {
        helpRegion_ = kBannerRow;
        regionTable_ = 0;
    }
    Region cut{0, 0, 0, 0};
    if (regionTable_ && helpRegion_ >= 0 && helpRegion_ < kSecondRows)
        cut = kSecondTable[helpRegion_].cut;
    else if (!regionTable_ && helpRegion_ >= 0 && helpRegion_ < kFirstRows)
        cut = kFirstTable[helpRegion_].cut;
    else
        return;
    highlight_.Set(cut.x1, cut.y1, cut.x2, cut.y2);

    // The screen as it stands, without the pointer.
    int32 screenNumber = 0;
    const grip screen = ACreateCel(&screenNumber, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 200);
    const int32 gmode = gGraphicsMgr ? gGraphicsMgr->Mode() : 0;
    if (gMouse) gMouse->Hide();
    VideoReadFromDraw(gmode, AGetResData(screen) + CEL_HEADER_BYTES, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    if (gMouse) gMouse->Show();

    const bool half = page == 2;
    const int32 w = cut.x2 - cut.x1 + 1, h = cut.y2 - cut.y1 + 1;
    const int32 pw = half ? w / 2 : w, ph = half ? h / 2 : h;
    if (pw > 0 && ph > 0) {
        helpPicture_ = ACreateCel(&helpPictureNumber_, 0, 0, uint16(pw), uint16(ph), 0, 200);
        helpPictureOwned_ = 1;
        const uint8* from = AGetResData(screen) + CEL_HEADER_BYTES;
        uint8* to = AGetResData(helpPicture_) + CEL_HEADER_BYTES;
        const int32 step = half ? 2 : 1;
        for (int32 r = 0; r < ph; ++r)
            for (int32 c = 0; c < pw; ++c) {
                const int32 sx = cut.x1 + c * step, sy = cut.y1 + r * step;
                const bool on = sx >= 0 && sy >= 0 && sx < SCREEN_WIDTH && sy < SCREEN_HEIGHT;
                to[size_t(r) * size_t(pw) + size_t(c)] = on ? from[size_t(sy) * SCREEN_WIDTH + size_t(sx)] : 0;
            }
    }
    AReleaseRes(screen, true);
}

void Encyclopedia::DrawSpecialPage() {
    uint8* canvas = CanvasData();
    if (!canvas) return;
    const int32 page = page_;
    uint8 type = RES_CEL;
    int32 number = helpPictureNumber_;
    bool transparent = false;
    if (ButtonPage(page)) {
        ReleaseHelpPicture();
        type = RES_ANIM;
        number = kButtonPicture + page - 23;
        helpPicture_ = ALoad(RES_ANIM, number, false);
        helpPictureNumber_ = number;
        transparent = true;
    }
    if (page != 11 && number != 0) {
        int32 w = 0, h = 0;
        if (CelSize(type, number, 1, &w, &h))
            DrawCel(canvas, kHelpCentreX - w / 2, kHelpCentreY - h / 2, type, number, 1, transparent, 0, false);
    }
    if (gFontMgr) gFontMgr->SetFont(ENCY_FONT_SMALL);
    SetFontColors5(254, 183, 187, 16, 23);
    if (page != 1) {
        ASetFontColor(5, 183);
        ASetFontColor(6, 187);
    }
    textGroup_ = ENCY_HELP_TEXTS;
    textBase_ = 10 * (page - 1);
    EncySpacedText(canvas, 22, 102, texts_.GetSquib(ENCY_HELP_TEXTS, uint32(textBase_ + 2), false), 177, 0);
    if (gFontMgr) gFontMgr->SetFont(FONT_MAIN);
}
