// The battle's control panel and status box; see PANEL.HPP.
#include "PANEL.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "EVENTMGR.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "ITEMS.HPP"
#include "MAPSBASE.HPP"
#include "MONO.HPP"
#include "MOUSEINT.HPP"
#include "RECT.HPP"
#include "RESOURCE.HPP"
#include "UNIT.HPP"
#include "UNITGRP.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRHPOPUP.HPP"
#include "WORLD.HPP"

const PanelButtonDef kPanelButtons[PANEL_BUTTONS] = {
    {122, 320, 109}, {157, 320, 110}, {122, 350, 111}, {253, 274, 122},
    {194, 322, 108}, {194, 356, 107}, {284, 373, 115},
};
const PanelButtonDef kCommandButtons[COMMAND_BUTTONS] = {
    {122, 320, 2700}, {160, 320, 2702}, {198, 320, 2708}, {236, 320, 2716}, {274, 320, 2718},
};

int32 TransformSteps(uint32 elapsed, int32 time) {
    if (time <= 0) return 7;
    const int64_t step = std::max<int64_t>(1, int64_t(time) * 100 / 35);
    return int32(std::min<int64_t>(7, int64_t(elapsed) / step + 1));
}

int32 HitBarFill(int32 w, int32 hitPoints, int32 maximum) {
    if (maximum <= 0 || w <= 0) return 0;
    const int64_t hp = std::max(hitPoints, 0);
    const int64_t percent = hp * 100 / maximum;
    return int32(std::clamp<int64_t>((int64_t(w) * percent + 99) / 100, 0, w));
}

int32 ManaGaugeGap(int32 mana) {
    const int32 m = std::clamp(mana, 0, 10);
    return ((1000 - 100 * m) / 10 * 65 + 99) / 100;
}

namespace {

// Label colour tables of the panel buttons.
constexpr uint8 kPanelLabelUp[7] = {93, 90, 154, 151, 154, 151, 254};
constexpr uint8 kPanelLabelDown[7] = {154, 151, 154, 151, 154, 151, 254};
constexpr int32 kButtonLayer = 300;
// Where the status box's parts lie.
constexpr int32 kNameX = 43, kNameY = 307;
constexpr int32 kBarX = 43, kBarY = 321;
constexpr int32 kStatsX = 40, kStatsY = 335;

// Whether a popup lies over the battle (the front context is one).
bool PopupOpen() {
    if (!gContextMgr || gContextMgr->Contexts().Count() == 0) return false;
    return AFindObject<VRH_Popup>(grip(gContextMgr->Contexts().First())) != nullptr;
}

void StatusColours() { SetFontColors(254, 155, 165, 65, 62, 155, 165); }
void NameColours() { SetFontColors(254, 64, 74, 0, 0, 154, 151); }

void CelSizeOf(int32 number, int32 cel, int32* w, int32* h) {
    *w = *h = 0;
    ImageResource ir;
    if (!AGetImageResource(ALoadImageResource(RES_ANIM, number), &ir)) return;
    CelLocation loc;
    if (LocateCel(ir.image, cel, &loc) != CelCheck::Ok) return;
    *w = loc.header.width;
    *h = loc.header.height;
}

// Fills a row of a cel (its header first) with colour 0, cut at its edges.
void ClearRow(uint8* cel, int32 x, int32 y, int32 n) {
    if (!cel || n <= 0) return;
    const CelHeader head = ReadCelHeader(cel);
    const int32 w = head.width, h = head.height;
    if (y < 0 || y >= h) return;
    const int32 x1 = std::max(x, 0), x2 = std::min(x + n, w);
    if (x1 >= x2) return;
    std::memset(cel + CEL_HEADER_BYTES + size_t(y) * size_t(w) + size_t(x1), 0, size_t(x2 - x1));
}

void Dirty(int32 x, int32 y, int32 w, int32 h) {
    if (w > 0 && h > 0) AAddDirtyRect(Rectangle(x, y, x + w - 1, y + h - 1));
}

// Puts the battle screen's background back over a rectangle of the canvas
// (screen coordinates, inclusive): what a detached button leaves behind.
void RestoreBackground(uint8* canvas, const Rectangle& r) {
    if (!canvas || r.x2 < r.x1 || r.y2 < r.y1) return;
    DrawCelInRect(canvas, r.x1, r.y1, RES_ANIM, WORLD_BACKGROUND_ANIM, 1, r, false, 0);
    Dirty(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
}

// The portrait button's faces differ in height (a unit's portrait reaches
// over the top of the note button below it, the empty face and the cancel do
// not), so before a face is drawn its place goes back to the background and
// the note button is drawn again under it.
void ClearPortraitPlace(uint8* canvas, grip note) {
    RestoreBackground(canvas, Rectangle(0, 320, 35, 353));
    if (VRH_Button* n = AFindObject<VRH_Button>(note)) n->Draw();
}

void DirtyCel(int32 x, int32 y, int32 number, int32 cel) {
    int32 w = 0, h = 0;
    CelSizeOf(number, cel, &w, &h);
    Dirty(x, y, w, h);
}

}  // namespace

// ---------------------------------------------------------------------------
// Parts

VRH_Button* World::PanelButton(int32 i) const {
    return i >= 1 && i <= PANEL_BUTTONS ? AFindObject<VRH_Button>(rec_.commandButtons[i - 1]) : nullptr;
}

VRH_Button* World::CommandButton(int32 i) const {
    return i >= 1 && i <= COMMAND_BUTTONS ? AFindObject<VRH_Button>(rec_.choiceButtons[i - 1]) : nullptr;
}

uint8* World::PanelCelData(int32 i) const {
    if (i < 0 || i > 1 || !rec_.panelCels[i] || !gResMgr) return nullptr;
    const grip g = ALoad(RES_CEL, rec_.panelCels[i], true);
    return g ? AGetResData(g) : nullptr;
}

void World::BuildPanel() {
    for (int32 i = 0; i < COMMAND_BUTTONS; ++i) {
        const PanelButtonDef& d = kCommandButtons[i];
        VRH_Button* b = MakeButton(rec_.choiceButtons[i], d.x, d.y, kButtonLayer, d.picture);
        b->Create(d.x, d.y, kButtonLayer, RES_ANIM, d.picture, 1, OwnGrip(), 0, 0, PANEL_FONT_CHOICE);
        b->SetLabelColors(1, 93, 90, 254);
        b->SetLabelColors(2, 154, 151, 254);
        b->SetLabelStyle(2, 4);
        b->SetLabelOffset(-2, -2);
        b->SetNotify(CTRL_PRESS_TRUE, 0);
        // Made on the canvas, a choice draws its face there at once: the
        // panel buttons that cover its place leave rows of it showing.
        if (uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr)
            RestoreBackground(canvas, b->Scrim().screenRect);
        b->SetCanvas(0);
        b->Listen(false);
    }
    struct Style {
        uint8 h, v;
        int32 ox, oy;
        bool set, offset, down;
    };
    static constexpr Style kStyles[PANEL_BUTTONS] = {
        {0, 1, 3, 0, true, true, true},  {0, 1, 3, 0, true, true, true},   {0, 0, 0, 0, false, false, false},
        {1, 1, 0, 3, true, true, false}, {0, 1, 3, 0, true, true, true},   {0, 1, 3, 0, true, true, true},
        {1, 1, 0, 0, true, false, false},
    };
    for (int32 i = 0; i < PANEL_BUTTONS; ++i) {
        const PanelButtonDef& d = kPanelButtons[i];
        VRH_Button* b = MakeButton(rec_.commandButtons[i], d.x, d.y, kButtonLayer, d.picture);
        b->SetLabelColorTable(1, kPanelLabelUp);
        b->SetLabelColorTable(2, kPanelLabelDown);
        if (kStyles[i].set) b->SetLabelStyle(kStyles[i].h, kStyles[i].v);
        if (kStyles[i].offset) b->SetLabelOffset(kStyles[i].ox, kStyles[i].oy);
        b->SetToggle(kStyles[i].down);
        b->SetState(BUTTON_DISABLED);
        b->Listen(false);
    }
    // The two scratch cels, the size of the mana gauge and of the progress.
    const int32 pictures[2] = {PANEL_MANA_GAUGE, PANEL_PROGRESS};
    for (int32 i = 0; i < 2; ++i) {
        int32 w = 0, h = 0;
        CelSizeOf(pictures[i], 1, &w, &h);
        if (rec_.panelCels[i] == 0 && w > 0 && h > 0)
            ACreateCel(&rec_.panelCels[i], 0, 0, uint16(w), uint16(h), 254, 0);
    }
}

// ---------------------------------------------------------------------------
// Modes

void World::SetPanelMode(int32 mode) {
    if (mode == rec_.panelMode) return;
    const int32 old = rec_.panelMode;
    VRH_Button* portrait = AFindObject<VRH_Button>(rec_.viewButton);
    // The choices and the progress are larger than the panel buttons that
    // take their places: their faces, and the title's mark, go back to the
    // background first, so that nothing of them is left between the buttons.
    if (old == 6 || old == 2 || old == 3) {
        uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr;
        for (int32 i = 1; i <= COMMAND_BUTTONS; ++i)
            if (VRH_Button* b = CommandButton(i); b && b->Canvas()) RestoreBackground(canvas, b->Scrim().screenRect);
        if (old != 6) {
            int32 w = 0, h = 0;
            CelSizeOf(PANEL_SHEET, 4, &w, &h);
            RestoreBackground(canvas, Rectangle(312, 318, 312 + w - 1, 318 + h - 1));
        }
    }
    if (old == 6) {
        if (portrait) portrait->Listen(true);
        if (VRH_Button* b3 = CommandButton(3)) {
            b3->SetStateCel(BUTTON_FALSE, RES_ANIM, PANEL_CHOICE_EMPTY, 1);
            b3->SetStateCel(BUTTON_TRUE, RES_ANIM, PANEL_CHOICE_EMPTY, 2);
            b3->SetPos(kCommandButtons[2].x, kCommandButtons[2].y);
        }
    }
    // The cancel's label goes with the choices (the transforming portrait
    // that may follow them carries none).
    if ((old == 2 || old == 3) && portrait)
        for (int l = 1; l <= 3; ++l) portrait->SetLabel(l, "");
    if (old == 6 || old == 2 || old == 3)
        for (int32 i = 1; i <= COMMAND_BUTTONS; ++i)
            if (VRH_Button* b = CommandButton(i)) {
                b->SetCanvas(0);
                b->Listen(false);
                for (int l = 1; l <= 3; ++l) b->SetLabel(l, "");
            }
    if (old == 1) {
        for (int32 i = 1; i <= PANEL_BUTTONS; ++i)
            if (VRH_Button* b = PanelButton(i)) {
                b->SetState(BUTTON_DISABLED);
                b->SetCanvas(0);
                b->Listen(false);
            }
        DrawItemSlot(0);
    }
    rec_.panelMode = uint8(mode);
    const int32 serial = view_.SelectionKind() == SEL_UNIT ? view_.SelectionId() : 0;
    switch (mode) {
        case 1:
            for (int32 i = 1; i <= PANEL_BUTTONS; ++i)
                if (VRH_Button* b = PanelButton(i)) b->SetCanvas(rec_.canvasNumber);
            if (portrait) {
                portrait->SetStateCel(BUTTON_FALSE, RES_ANIM, PANEL_PORTRAIT_NONE, 1);
                portrait->SetStateCel(BUTTON_TRUE, RES_ANIM, PANEL_PORTRAIT_NONE, 2);
                for (int l = 1; l <= 3; ++l) portrait->SetLabel(l, "");
            }
            if (serial) {
                DrawUnitStatus(serial, false);
                SetUnitButtons(SEL_UNIT, serial);
            }
            if (portrait) {
                static_cast<Guy*>(portrait)->Show();
                ClearPortraitPlace(CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr,
                                   rec_.noteButton);
                portrait->SetState(BUTTON_FALSE);
            }
            break;
        case 2:
        case 3: {
            for (int32 i = 1; i <= COMMAND_BUTTONS; ++i)
                if (VRH_Button* b = CommandButton(i)) b->SetCanvas(rec_.canvasNumber);
            if (VRH_Button* slot = AFindObject<VRH_Button>(rec_.useItemButton)) slot->Listen(false);
            if (uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr) {
                DrawCel(canvas, 3, 306, RES_ANIM, PANEL_SHEET, 1, false, 0, false);
                DirtyCel(3, 306, PANEL_SHEET, 1);
                int32 kind = 0;
                if (Unit* u = dynamic_cast<Unit*>(rec_.serials.DerefSerial(serial, &kind))) DrawBanner(u->side);
                if (gFontMgr) {
                    const int32 oldFont = gFontMgr->FontNumber();
                    gFontMgr->SetFont(FONT_MAIN);
                    NameColours();
                    const char* title = texts_.GetSquib(PANEL_TEXTS, 112, true);
                    ASetString(kNameX, kNameY, title ? title : "", AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)),
                               150, 0, 0, 0, -1);
                    if (oldFont) gFontMgr->SetFont(oldFont);
                }
                canvas = AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true));
                DrawCel(canvas, 312, 318, RES_ANIM, PANEL_SHEET, 4, true, 0, false);
                DirtyCel(312, 318, PANEL_SHEET, 4);
            }
            SetTransformButtons(serial);
            break;
        }
        case 6:
            for (int32 i = 1; i <= COMMAND_BUTTONS; ++i)
                if (VRH_Button* b = CommandButton(i)) b->SetCanvas(rec_.canvasNumber);
            SetTransformingButtons(serial);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// The status box

void World::DrawStatusBox() {
    uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr;
    if (!canvas) return;
    DrawCel(canvas, 1, 306, RES_ANIM, PANEL_SHEET, 1, false, 0, false);
    DirtyCel(1, 306, PANEL_SHEET, 1);
    ClearStatBars();
    rec_.statusUnit = 0;
    const int32 sx = view_.SelectionX(), sy = view_.SelectionY();
    const uint8 kind = view_.SelectionKind();
    const int32 id = view_.SelectionId();
    VRH_Button* portrait = AFindObject<VRH_Button>(rec_.viewButton);

    Unit* there = units_.GetUnitAt(sx, sy);
    if (there && !(kind == SEL_UNIT && there->serialNum == id) && !view_.IsFogged(sx, sy)) {
        DrawUnitStatus(there->serialNum, false);
    } else {
        auto name = [&](const char* text) {
            if (!gFontMgr) return;
            const int32 oldFont = gFontMgr->FontNumber();
            gFontMgr->SetFont(FONT_MAIN);
            NameColours();
            ASetString(kNameX, kNameY, text ? text : "", AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)), 150, 0,
                       0, 0, -1);
            if (oldFont) gFontMgr->SetFont(oldFont);
        };
        // A kind without a picture (0) shows the empty face, not the last one.
        auto face = [&](int32 picture, int32 side) {
            if (!portrait) return;
            portrait->SetStateCel(BUTTON_FALSE, RES_ANIM, picture ? picture : PANEL_PORTRAIT_NONE, 1);
            portrait->SetRemap(192, SIDE_COLOUR_ENTRIES, ColourTable(side));
        };
        auto terrainBars = [&](int32 x, int32 y) {
            DrawStatBars(-map_.GetTerrainValue(x, y, TK_ATTACK), 0, map_.GetTerrainValue(x, y, TK_DEFENCE), 0,
                         -map_.GetTerrainValue(x, y, TK_MOVE), 0, true);
        };
        switch (kind) {
            case SEL_UNIT: {
                DrawUnitStatus(id, false);
                if (rec_.panelMode != 1) {
                    const int32 m = rec_.panelMode;
                    rec_.panelMode = 0;
                    SetPanelMode(m);
                }
                break;
            }
            case SEL_TERRAIN: {
                const int32 t = map_.GetTerrainType(sx, sy);
                face(map_.GetTerrainValue(sx, sy, TK_PORTRAIT), 1);
                name(texts_.GetSquib(TERRAIN_TEXTS, uint32(t), true));
                ClearHitPointBar();
                terrainBars(sx, sy);
                DrawBanner(1);
                break;
            }
            case SEL_STRUCTURE: {
                int32 k = 0;
                MapSpace* s = dynamic_cast<MapSpace*>(rec_.serials.DerefSerial(id, &k));
                const int32 t = map_.GetTerrainType(sx, sy);
                const int32 owner = s ? s->owner : 0;
                if (s && gMono) {
                    gMono->Out("MapSpace(): serNum=%d side=%d hot=%d ", int(id), int(owner), s->hotSpot ? 1 : 0);
                    gMono->Out("Port=%d Func=%s\n", int(map_.GetTerrainValue(sx, sy, TK_PORTRAIT)),
                               s->function >= 0 && s->function < SPACE_FUNCTION_NAMES ? kSpaceFunctionNames[s->function]
                                                                                      : "");
                    if (owner == 0) gMono->Out("World::DrawStatusBox() - BUILDING g%d h.owner == NULL!\n", int(s->OwnGrip()));
                }
                face(map_.GetTerrainValue(sx, sy, TK_PORTRAIT), owner >= 0 && owner < SIDES ? owner : 0);
                name(texts_.GetSquib(TERRAIN_TEXTS, uint32(t), true));
                if (!s || s->maxHitPoints == 0 || s->IsFoundation()) {
                    ClearHitPointBar();
                    terrainBars(sx, sy);
                } else {
                    DrawHitPointBar(s->hitPoints, s->maxHitPoints, owner);
                    ClearStatBars();
                }
                DrawBanner(owner);
                break;
            }
            default:
                ClearHitPointBar();
                ClearStatBars();
                face(PANEL_PORTRAIT_NONE, 1);
                DrawBanner(1);
                if (rec_.panelMode == 1) DrawItemSlot(0);
                name(texts_.GetSquib(TERRAIN_TEXTS, 100, true));
                break;
        }
        if ((kind == SEL_TERRAIN || kind == SEL_STRUCTURE) && rec_.panelMode == 1) {
            const VRHItem* item = items_.GetItem(sx, sy);
            DrawItemSlot(item ? item->ItemType() : 0);
        }
    }
    if (portrait) {
        ClearPortraitPlace(canvas, rec_.noteButton);
        portrait->SetState(portrait->State());
    }
    if (rec_.panelMode == 1) SetUnitButtons(kind, id);
}

void World::DrawUnitStatus(int32 serial, bool keepBars) {
    int32 kind = 0;
    Unit* u = dynamic_cast<Unit*>(rec_.serials.DerefSerial(serial, &kind));
    if (!u || kind != SERIAL_UNIT) return;
    uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr;
    if (!canvas) return;
    DrawCel(canvas, 1, 306, RES_ANIM, PANEL_SHEET, 1, false, 0, false);
    DirtyCel(1, 306, PANEL_SHEET, 1);

    const bool group = u->InGroup();
    int32 shownType = u->type;
    if (u->type == 1 && (u->currentAction == UA_GUARD || u->currentAction == UA_TRANSFORM)) shownType = 19;
    const UnitGroup* g = units_.GetType(shownType);
    int32 picture = g ? g->Portrait() : PANEL_PORTRAIT_NONE;
    if (g) units_.RequirePicture(shownType, picture);
    if (rec_.panelMode == 6) picture = PANEL_TRANSFORMING;
    if (group) picture = PANEL_GROUP;
    if (VRH_Button* portrait = AFindObject<VRH_Button>(rec_.viewButton)) {
        const ButtonImage before = portrait->Image(BUTTON_FALSE);
        portrait->SetStateCel(BUTTON_FALSE, RES_ANIM, picture, 1);
        portrait->SetRemap(192, SIDE_COLOUR_ENTRIES, ColourTable(u->side));
        if (before.number != picture || before.cel != 1) {
            ClearPortraitPlace(canvas, rec_.noteButton);
            portrait->SetState(portrait->State());
        }
    }

    char text[96];
    const char* shown = group ? texts_.GetSquib(PANEL_TEXTS, 148, true)
                        : rec_.panelMode == 6 ? texts_.GetSquib(PANEL_TEXTS, 143, true)
                                              : u->DisplayName();
    std::snprintf(text, sizeof text, "%s ", shown ? shown : "");
    if (u->uncontrollable && !group) {
        int32 entry = 0;
        switch (u->primaryAction) {
            case 10: entry = 144; break;
            case 15: entry = u->UnderTemporaryControl() ? 145 : 0; break;
            case 17: entry = u->UnderTemporaryControl() ? 146 : 0; break;
            case 23: entry = 147; break;
            default: break;
        }
        if (entry) {
            const char* state = texts_.GetSquib(PANEL_TEXTS, uint32(entry), true);
            char with[96];
            // A long name is cut to the label's room.
            if (std::snprintf(with, sizeof with, "%s(%s)", text, state ? state : "") >= 0)
                std::memcpy(text, with, sizeof text);
        }
    }
    if (gFontMgr) {
        const int32 oldFont = gFontMgr->FontNumber();
        gFontMgr->SetFont(FONT_MAIN);
        NameColours();
        ASetString(kNameX, kNameY, text, AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)), 150, 0, 0, 0, -1);
        if (oldFont) gFontMgr->SetFont(oldFont);
    }
    DrawBanner(u->side);
    if (group) {
        ClearHitPointBar();
        ClearStatBars();
        if (rec_.panelMode == 1) DrawItemSlot(0);
    } else if (!keepBars) {
        UpdateHitPointBar(u->hitPoints, u->maxHitPoints, u->side);
        int32 a, ab, d, db, s, sb;
        u->GetStats(&a, &ab, &d, &db, &s, &sb);
        DrawStatBars(a, ab, d, db, std::max(s, 0), sb, false);
        if (rec_.panelMode == 1) DrawItemSlot(u->carriedItem);
    }
    rec_.statusUnit = grip(serial);
}

// ---------------------------------------------------------------------------
// Bars

void World::DrawHitPointBar(int32 hitPoints, int32 maximum, int32 side) {
    uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr;
    if (!canvas) return;
    DrawCel(canvas, 40, 319, RES_ANIM, PANEL_SHEET, 2, false, 0, false);
    DrawCel(canvas, kBarX, kBarY, RES_ANIM, PANEL_HIT_BAR, 1, true, ColourTable(side), false);
    int32 w = 0, h = 0;
    CelSizeOf(PANEL_HIT_BAR, 1, &w, &h);
    const int32 filled = HitBarFill(w, hitPoints, maximum);
    canvas = AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true));
    for (int32 row = 0; row < 11; ++row) ClearRow(canvas, 44 + filled, 322 + row, w - filled - 1);
    if (gFontMgr) {
        const int32 oldFont = gFontMgr->FontNumber();
        gFontMgr->SetFont(PANEL_FONT_STATUS);
        SetFontColors(254, 155, 165, 65, 62, 155, 165);
        char text[24];
        std::snprintf(text, sizeof text, "%d HP", int(std::max(hitPoints, 0)));
        ASetString(44, 323, text, canvas, 72, 0, 0, 0, -1);
        if (oldFont) gFontMgr->SetFont(oldFont);
    }
    DirtyCel(40, 319, PANEL_SHEET, 2);
}

void World::UpdateHitPointBar(int32 hitPoints, int32 maximum, int32 side) {
    if (PopupOpen()) return;
    if (maximum == 0)
        ClearHitPointBar();
    else
        DrawHitPointBar(hitPoints, maximum, side);
}

void World::ClearHitPointBar() {
    uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr;
    if (!canvas) return;
    DrawCel(canvas, 40, 319, RES_ANIM, PANEL_SHEET, 2, false, 0, false);
    DirtyCel(40, 319, PANEL_SHEET, 2);
}

void World::DrawStatBar(int32 label, int32 value, int32 base, int32 pips, bool sign, int32 x, int32 y) {
    uint8* canvas = AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true));
    if (!canvas || !gFontMgr) return;
    char number[3] = {' ', char('0' + std::min(std::abs(value), 9)), 0};
    if (sign && value < 0) number[0] = '-';
    if (sign && value > 0) number[0] = '+';
    // One digit's room: higher values show as 9.
    ASetString(x, y + 2, number, canvas, 12, 0, 0, 0, -1);
    const char* text = texts_.GetSquib(PANEL_TEXTS, uint32(label), true);
    canvas = AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true));
    ASetString(x + 12, y + 2, text ? text : "", canvas, 18, 0, 0, 0, -1);
    int32 w = 0, h = 0;
    CelSizeOf(pips, 1, &w, &h);
    if (w <= 0) return;
    const int32 full = std::max(0, std::min(value, base));
    const int32 all = std::min(std::max(std::abs(value), std::abs(base)), 320);
    const int32 rest = value < base ? 5 : 4;
    canvas = AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true));
    for (int32 i = 0; i < all; ++i) {
        const int32 px = x + 30 + i * w;
        if (px >= WORLD_CANVAS_W) break;
        DrawCel(canvas, px, y, RES_ANIM, pips, i < full ? 1 : rest, true, 0, false);
    }
}

void World::DrawStatBars(int32 attack, int32 attackBase, int32 defence, int32 defenceBase, int32 speed,
                         int32 speedBase, bool sign) {
    ClearStatBars();
    if (!gFontMgr) return;
    const int32 oldFont = gFontMgr->FontNumber();
    gFontMgr->SetFont(PANEL_FONT_STATUS);
    StatusColours();
    DrawStatBar(149, attack, attackBase, PANEL_PIPS_ATTACK, sign, 44, 338);
    DrawStatBar(150, defence, defenceBase, PANEL_PIPS_DEFENCE, sign, 44, 354);
    DrawStatBar(151, speed, speedBase, PANEL_PIPS_SPEED, sign, 44, 370);
    if (oldFont) gFontMgr->SetFont(oldFont);
}

void World::RefreshStatBars(Unit* unit) {
    // A multi-unit selection's box shows no figures of its own.
    if (!unit || PopupOpen() || unit->serialNum != StatusSubject() || unit->InGroup()) return;
    int32 a, ab, d, db, s, sb;
    unit->GetStats(&a, &ab, &d, &db, &s, &sb);
    DrawStatBars(a, ab, d, db, std::max(s, 0), sb, false);
}

void World::ClearStatBars() {
    uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr;
    if (!canvas) return;
    DrawCel(canvas, kStatsX, kStatsY, RES_ANIM, PANEL_SHEET, 3, false, 0, false);
    DirtyCel(kStatsX, kStatsY, PANEL_SHEET, 3);
}

// ---------------------------------------------------------------------------
// Banner, item slot, mana

void World::DrawBanner(int32 side) {
    if (side == 3 || side < 0 || side > 4) {
        if (gMono) gMono->Out("World::DrawBanner(%d) - error, invalid side!\n", int(side));
        return;
    }
    uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr;
    if (!canvas) return;
    const int32 cel = side == 2 ? 2 : side == 4 ? 3 : 1;
    DrawCel(canvas, 1, 307, RES_ANIM, PANEL_BANNERS, cel, true, 0, false);
    DirtyCel(1, 307, PANEL_BANNERS, cel);
}

void World::DrawItemSlot(int32 item) {
    VRH_Button* slot = AFindObject<VRH_Button>(rec_.useItemButton);
    if (!slot) return;
    // The name's line gets the screen's stone back first.
    if (uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr)
        DrawCelInRect(canvas, 202, 306, RES_ANIM, WORLD_BACKGROUND_ANIM, 1,
                      Rectangle(202, 306, WORLD_CANVAS_W - 1, 317), false, 0);
    if (item > 0 && item < ITEM_TYPES) {
        slot->SetStateCel(BUTTON_FALSE, RES_ANIM, ItemAnimRes(item), 2);
        slot->Draw();
        if (gFontMgr) {
            const int32 oldFont = gFontMgr->FontNumber();
            gFontMgr->SetFont(FONT_MAIN);
            const char* name = texts_.GetSquib(ITEM_TEXTS, uint32(item), true);
            // Right-aligned to x 318 in the slot's line.
            ASetString(202, 306, name ? name : "", AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)), 116, 0, 2, 0,
                       -1);
            if (oldFont) gFontMgr->SetFont(oldFont);
        }
    } else {
        slot->SetStateCel(BUTTON_FALSE, RES_ANIM, PANEL_ITEM_NONE, 1);
    }
    slot->SetState(slot->State());
    Dirty(202, 306, WORLD_CANVAS_W - 202, 12);
}

void World::UpdateItemSlot(int32 item) {
    if (rec_.panelMode == 1) DrawItemSlot(item);
}

void World::DrawManaCounter(int32 mana) {
    uint8* canvas = CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr;
    if (!canvas) return;
    DrawCel(canvas, 254, 168, RES_ANIM, PANEL_SHEET, 1, false, 0, false);
    DirtyCel(254, 168, PANEL_SHEET, 1);
    if (!gFontMgr) return;
    const int32 oldFont = gFontMgr->FontNumber();
    gFontMgr->SetFont(FONT_MAIN);
    SetFontColors5(254, 64, 74, 154, 151);
    char text[24];
    std::snprintf(text, sizeof text, "MANA:%d", int(mana));
    ASetString(257, 170, text, AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)), 60, 0, 0, 0, -1);
    if (oldFont) gFontMgr->SetFont(oldFont);
}

void World::DrawManaGauge(Unit* unit) {
    uint8* cel = PanelCelData(0);
    if (!cel || !unit) return;
    DrawCel(cel, 0, 0, RES_ANIM, PANEL_MANA_GAUGE, 1, false, ColourTable(rec_.playerSide), false);
    cel = PanelCelData(0);
    const int32 w = ReadCelHeader(cel).width;
    if (w <= 0) return;
    const int32 m = std::clamp(unit->StoredMana(), 0, 10);
    const int32 n = ManaGaugeGap(m);
    // 11 rows, each starting n pixels before its end and one row lower.
    const int64_t end = int64_t(16) * w + 257;
    for (int32 row = 0; row < 11; ++row) {
        const int64_t at = end - n + int64_t(row) * w;
        ClearRow(cel, int32(at % w), int32(at / w), std::min<int32>(n, w - int32(at % w)));
    }
    if (gFontMgr) {
        const int32 oldFont = gFontMgr->FontNumber();
        gFontMgr->SetFont(PANEL_FONT_STATUS);
        StatusColours();
        char text[24];
        std::snprintf(text, sizeof text, "%d mana", int(m));
        ASetString(0, 19, text, PanelCelData(0), w, 0, 0, 0, -1);
        if (oldFont) gFontMgr->SetFont(oldFont);
    }
}

// ---------------------------------------------------------------------------
// Buttons

bool World::Commandable(Unit* u) {
    return u && !u->uncontrollable && u->side == rec_.playerSide && rec_.winner == 0 && !rec_.paused;
}

void World::UpdateUnitButtons(int32 kind, int32 serial) {
    if (rec_.panelMode == 1) SetUnitButtons(kind, serial);
}

void World::SetUnitButtons(int32 kind, int32 serial) {
    if (gFontMgr) gFontMgr->SetFont(FONT_MAIN);
    VRH_Button* slot = AFindObject<VRH_Button>(rec_.useItemButton);
    int32 k = 0;
    TMovable* object = rec_.serials.DerefSerial(serial, &k);
    auto disableAll = [&] {
        for (int32 i = 1; i <= PANEL_BUTTONS; ++i)
            if (VRH_Button* b = PanelButton(i)) {
                b->SetState(BUTTON_DISABLED);
                b->Listen(false);
            }
    };
    Unit* u = kind == SEL_UNIT ? dynamic_cast<Unit*>(object) : nullptr;
    MapSpace* s = kind == SEL_STRUCTURE ? dynamic_cast<MapSpace*>(object) : nullptr;
    if (u) {
        const bool commandable = Commandable(u);
        const bool group = u->InGroup();
        if (slot) {
            const int32 use = ItemUseClass(u->carriedItem);
            const bool offered = u->carriedItem && commandable && !group && use != ITEM_AT_ONCE;
            slot->Listen(offered);
            if (offered) slot->SetToggle(use == ITEM_ON_TARGET);
        }
        for (int32 i = 1; i <= PANEL_BUTTONS; ++i) {
            VRH_Button* b = PanelButton(i);
            if (!b) continue;
            bool offered = (u->CanDoCommand(i) || group) && commandable;
            if (group && (i == 4 || i == 5 || i == 6 || i == 7)) offered = false;
            if (!offered) {
                b->SetState(BUTTON_DISABLED);
                b->Listen(false);
                continue;
            }
            switch (i) {
                case 1:
                case 2: b->SetNotify(CTRL_PRESS_TRUE | CTRL_PRESS_FALSE, 0); break;
                case 3:
                case 4: b->SetNotify(CTRL_PRESS_TRUE, 0); break;
                case 5:
                    b->SetNotify(CTRL_PRESS_TRUE, 0);
                    if (u->type == 1) {
                        DrawManaGauge(u);
                        b->SetStateCel(BUTTON_FALSE, RES_CEL, rec_.panelCels[0], 1);
                        b->SetStateCel(BUTTON_TRUE, RES_ANIM, PANEL_MANA_GAUGE, 2);
                        b->SetStateCel(BUTTON_DISABLED, RES_ANIM, PANEL_MANA_GAUGE, 3);
                        const char* label = texts_.GetSquib(SKILL_TEXTS, 100, true);
                        b->SetLabel(1, label ? label : "");
                        b->SetLabelStyle(1, 3);
                    } else {
                        for (int c = 0; c < 3; ++c) b->SetStateCel(c, RES_ANIM, PANEL_SKILL, c + 1);
                        const UnitGroup* g = units_.GetType(u->type);
                        const char* skill = texts_.GetSquib(SKILL_TEXTS, uint32(u->type + 1), true);
                        char label[48];
                        std::snprintf(label, sizeof label, "%s\n%d mana", skill ? skill : "",
                                      int(g ? g->SkillCost() : 0));
                        b->SetLabel(1, label);
                        b->SetLabelStyle(0, 1);
                    }
                    b->SetToggle(u->SkillNeedsTarget());
                    break;
                case 6: {
                    const char* label = texts_.GetSquib(PANEL_TEXTS, 109, true);
                    b->SetLabel(1, label ? label : "");
                    break;
                }
                case 7: {
                    const char* label = texts_.GetSquib(PANEL_TEXTS, 152, true);
                    b->SetLabel(1, label ? label : "");
                    break;
                }
                default: break;
            }
            b->Listen(true);
            b->SetState(b->State() == BUTTON_DISABLED ? BUTTON_FALSE : b->State());
        }
    } else if (s) {
        if (slot) slot->Listen(false);
        disableAll();
        const bool summon = !rec_.paused && s->function == SF_PORTAL && s->owner == rec_.playerSide &&
                            rec_.winner == 0 && rec_.statusUnit == 0 && units_.SideCount(rec_.playerSide) <= 99;
        VRH_Button* b = PanelButton(6);
        if (summon && b) {
            const UnitGroup* g = units_.GetType(1);
            char label[48];
            std::snprintf(label, sizeof label, "%s\n%d mana", g ? g->DisplayName() : "", 40);
            b->SetLabel(1, label);
            b->SetLabelOffset(2, 0);
            b->SetNotify(CTRL_PRESS_TRUE, 0);
            b->Listen(true);
            b->SetState(BUTTON_FALSE);
        }
    } else {
        if (slot) {
            slot->Listen(false);
            slot->SetState(BUTTON_FALSE);
        }
        disableAll();
    }
}

void World::SetTransformButtons(int32 serial) {
    int32 k = 0;
    Unit* u = dynamic_cast<Unit*>(rec_.serials.DerefSerial(serial, &k));
    if (!u || k != SERIAL_UNIT) {
        if (gMono) gMono->Out("SetTransformButtons(): invalid serial given\n");
        return;
    }
    const int32 side = u->side;
    const uint8 ground = map_.GetTerrainType(u->TileX(), u->TileY());
    bool enabled = false;
    if (rec_.panelMode == 2 && ground == TK_FOUNDATION) {
        // On a foundation the view chooses its command mode again, which may
        // change the panel's mode.
        view_.SetCommandMode(view_.CommandMode());
        if (rec_.panelMode != 2) return;
    }
    if (rec_.panelMode == 3) {
        MapSpace* s = map_.GetSpace(u->TileX(), u->TileY());
        enabled = ground == TK_FOUNDATION && s && s->function == SF_GEN_FOUND && s->CheckOccupied();
        if (!enabled) view_.SetCommandMode(view_.CommandMode());
    }
    if (VRH_Button* portrait = AFindObject<VRH_Button>(rec_.viewButton)) {
        portrait->SetStateCel(BUTTON_FALSE, RES_ANIM, PANEL_CANCEL, 1);
        portrait->SetStateCel(BUTTON_TRUE, RES_ANIM, PANEL_CANCEL, 2);
        const char* label = texts_.GetSquib(PANEL_TEXTS, 110, true);
        portrait->SetLabel(1, label ? label : "");
        portrait->SetLabelColors(1, 93, 90, 254);
        portrait->SetLabelStyle(1, 1);
        portrait->SetRemap(192, SIDE_COLOUR_ENTRIES, 0);
        ClearPortraitPlace(CanvasPixels() ? AGetResData(ALoad(RES_CEL, rec_.canvasNumber, true)) : nullptr,
                           rec_.noteButton);
        portrait->SetState(BUTTON_FALSE);
    }
    if (rec_.panelMode == 3) {
        for (int32 j = 1; j <= COMMAND_BUTTONS; ++j) {
            VRH_Button* b = CommandButton(j);
            if (!b) continue;
            const int32 pic = kCommandButtons[j - 1].picture;
            b->SetStateCel(BUTTON_FALSE, RES_ANIM, pic, 1);
            b->SetStateCel(BUTTON_TRUE, RES_ANIM, PANEL_PORTRAIT_NONE, 1);
            b->SetStateCel(BUTTON_DISABLED, RES_ANIM, pic, 2);
            b->SetRemap(192, SIDE_COLOUR_ENTRIES, ColourTable(side));
            for (int l = 1; l <= 3; ++l) b->SetLabel(l, "");
            b->Listen(enabled);
            b->SetState(enabled ? BUTTON_FALSE : BUTTON_DISABLED);
        }
    } else if (rec_.panelMode == 2) {
        MapSpace* producer = nullptr;
        if (!u->GetAdjacentProducer(&producer)) {
            u->UpdateTransformAbility();
            u->SetProducerMark(false);
        }
        for (int32 j = 1; j <= COMMAND_BUTTONS; ++j) {
            VRH_Button* b = CommandButton(j);
            if (!b) continue;
            int32 slotOf = u->type == 1 ? j - 2 : j - 1;
            const int32 type = producer && slotOf >= 0 ? producer->GetUnitChoice(slotOf, 0) : 0;
            const UnitGroup* g = type ? units_.GetType(type) : nullptr;
            b->SetRemap(192, SIDE_COLOUR_ENTRIES, ColourTable(side));
            if (type && g) {
                units_.RequirePicture(type, g->Portrait());
                b->SetStateCel(BUTTON_FALSE, RES_ANIM, g->Portrait(), 1);
                b->SetStateCel(BUTTON_TRUE, RES_ANIM, g->Portrait(), 1);
                b->SetStateCel(BUTTON_DISABLED, RES_ANIM, g->Portrait(), 2);
                char price[16];
                std::snprintf(price, sizeof price, "%d", int(g->TransformCost()));
                for (int l = 1; l <= 3; ++l) b->SetLabel(l, price);
                const bool locked = u->ProducerMark() && !(type < RESEARCH_FLAGS && gGlobals.researched[type]);
                const bool on = !locked && (j == 1 || u->ProducerMark());
                b->Listen(on);
                b->SetState(on ? BUTTON_FALSE : BUTTON_DISABLED);
            } else {
                b->SetStateCel(BUTTON_FALSE, RES_ANIM, PANEL_CHOICE_EMPTY, 1);
                b->SetStateCel(BUTTON_TRUE, RES_ANIM, PANEL_CHOICE_EMPTY, 1);
                b->SetStateCel(BUTTON_DISABLED, RES_ANIM, PANEL_PORTRAIT_NONE, 1);
                for (int l = 1; l <= 3; ++l) b->SetLabel(l, "");
                b->Listen(false);
                b->SetState(BUTTON_DISABLED);
            }
        }
    } else if (rec_.panelMode == 1) {
        for (int32 j = 1; j <= COMMAND_BUTTONS; ++j)
            if (VRH_Button* b = CommandButton(j)) {
                b->Listen(false);
                b->SetState(BUTTON_DISABLED);
            }
    }
}

void World::SetTransformingButtons(int32 serial) {
    if (rec_.panelMode != 6) APanicF("SetTransformingButtons() - wrong mode!\n");
    int32 k = 0;
    Unit* u = dynamic_cast<Unit*>(rec_.serials.DerefSerial(serial, &k));
    if (!u || k != SERIAL_UNIT) {
        if (gMono) gMono->Out("SetTransformButtons(): invalid serial given\n");
        return;
    }
    if (VRH_Button* portrait = AFindObject<VRH_Button>(rec_.viewButton)) {
        portrait->SetState(BUTTON_FALSE);
        portrait->Listen(false);
    }
    const int32 target = u->TransformTarget() ? u->TransformTarget() : 1;
    const UnitGroup* g = units_.GetType(target);
    if (g) units_.RequirePicture(target, g->Portrait());
    if (VRH_Button* b1 = CommandButton(1)) {
        b1->SetStateCel(BUTTON_FALSE, RES_ANIM, g ? g->Portrait() : PANEL_PORTRAIT_NONE, 1);
        b1->SetRemap(192, SIDE_COLOUR_ENTRIES, ColourTable(u->side));
        for (int l = 1; l <= 3; ++l) b1->SetLabel(l, "");
        b1->Listen(false);
        b1->SetState(BUTTON_FALSE);
    }
    // The progress: the sheet, then its steps.
    const uint32 now = Battle().Now();
    const uint32 start = u->TransformStart();
    const int32 steps = TransformSteps(now > start ? now - start : 0, g ? g->TransformTime() : 0);
    if (uint8* cel = PanelCelData(1)) {
        DrawCel(cel, 0, 0, RES_ANIM, PANEL_PROGRESS, 1, false, 0, false);
        static constexpr int32 kStepX[6] = {23, 35, 48, 61, 75, 93};
        static constexpr int32 kStepY[6] = {8, 8, 8, 8, 8, 3};
        for (int32 s = 2; s <= steps; ++s)
            DrawCel(PanelCelData(1), kStepX[s - 2], kStepY[s - 2], RES_ANIM, PANEL_PROGRESS, s, true, 0, false);
    }
    if (VRH_Button* b2 = CommandButton(2)) {
        b2->SetStateCel(BUTTON_FALSE, RES_CEL, rec_.panelCels[1], 1);
        for (int l = 1; l <= 3; ++l) b2->SetLabel(l, "");
        b2->Listen(false);
        b2->SetState(BUTTON_FALSE);
    }
    if (VRH_Button* b3 = CommandButton(3)) {
        for (int c = 0; c < 3; ++c) b3->SetStateCel(c, RES_ANIM, PANEL_ABORT, c + 1);
        b3->SetPos(162, 356);
        const AppState* app = CurrentAppState();
        const bool localHuman = app && app->sideControllers[rec_.playerSide] == SIDE_LOCAL;
        const bool disabled = rec_.paused || !localHuman || u->side != rec_.playerSide || steps > 6;
        if (disabled) {
            b3->Listen(false);
            b3->SetState(BUTTON_DISABLED);
        } else {
            const char* label = texts_.GetSquib(PANEL_TEXTS, 114, true);
            for (int l = 1; l <= 2; ++l) b3->SetLabel(l, label ? label : "");
            b3->SetLabelColors(1, 93, 90, 254);
            b3->SetLabelColors(2, 154, 151, 254);
            b3->SetLabelStyle(1, 1);
            b3->SetLabelOffset(0, 1);
            b3->Listen(true);
            b3->SetState(BUTTON_FALSE);
        }
    }
    for (int32 j = 4; j <= 5; ++j)
        if (VRH_Button* b = CommandButton(j)) {
            b->Listen(false);
            b->SetCanvas(0);
        }
}

void World::ClosePanelMenus() {
    for (int32 i = 1; i <= PANEL_BUTTONS; ++i)
        if (VRH_Button* b = PanelButton(i); b && b->Toggle() && b->State() == BUTTON_TRUE) b->SetState(BUTTON_FALSE);
    if (VRH_Button* slot = AFindObject<VRH_Button>(rec_.useItemButton); slot && slot->State() == BUTTON_TRUE)
        slot->SetState(BUTTON_FALSE);
}

void World::ClickPanelButton(grip button) {
    if (!AFindObject<VRH_Button>(button)) return;
    ClickGuy(button);
}
