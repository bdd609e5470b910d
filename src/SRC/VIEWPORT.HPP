// ViewPort: the battle's map view.
//
// A periodic object embedded in the battle room that draws the terrain of a
// window onto the 32 x 40 tile map, keeps the local player's fog of war,
// owns the table of every animated map object (up to 500) and the list of
// those drawn, scrolls smoothly (screen edge, arrow keys, the mini-map and
// requests of the game), and once a frame cycles every map object, throttling
// how many units cycle when the frame rate drops.
//
// GEOMETRY
//   The view draws into a canvas cel of 280 x 380 pixels, 14 x 10 tiles:
//   canvas column c, row r shows map tile (origin x + c, origin y + r). A
//   sprite shows the canvas at screen (pixel scroll x - 20, pixel scroll y -
//   38), priority 1000, so canvas column 0 and row 0 lie off the screen. The
//   visible rectangle (0, 0)-(239, 303) shows tiles origin + 1 .. origin +
//   12 across and origin + 1 .. origin + 8 down when the pixel scroll is 0.
//   The origin x stays in -1..19 and the origin y in -2..31; at origin y -2
//   a title banner covers the row above the map. A map object stands at
//   screen (pixel scroll x + (tile x - origin x - 1) x 20 + pixel x, pixel
//   scroll y + (tile y - origin y - 1) x 38 + pixel y) with priority layer +
//   2 x (its screen row without the scroll) + 1000.
//
// FOG: one word per cell (y x 32 + x): FOG_FOGGED (0x10) while the local
//   side has not seen the cell; on an unfogged cell the edge mask (1 the
//   cell below is fogged, 2 right, 4 above, 8 left) picks the overlay drawn
//   over the tile's edges. 0x20 marks a cell just revealed, only inside
//   Defog.
//
// SCROLLING: a request moves the origin by whole tiles at once; the canvas
//   keeps what it shows and moves it in memory (a full redraw only when the
//   origin moves by more than 5 tiles), draws the exposed strips, and the
//   canvas sprite then glides its pixel offset back to 0 over the next frames.
//
// THE OBJECT TABLE: 500 slots of grips. Units and items take the fatal rule
//   of a full table (their own limits keep them far below it); an effect
//   animation or a projectile finds the table full and is not made (a line
//   is logged, the same on both machines of a link game).
//
// THE SELECTION (marker, selected tile and kind) lives here and is read by
//   the panel; the commands and the rubber band come with the battle's
//   selection code.
//
// ARCHIVE RECORD (TMovable::Archive: SAVE_WRITE writes, RESTORE_READ reads;
// both return 1): 13360 bytes, little-endian, the fields in their order:
//   0 reserved (3)   3 fog (1280 x u32)   5123 effect grid (1280 x u32,
//   index x x 40 + y)   10243 fog tile   10247 object table (500 x u32)
//   12247 highest slot   12251 last cycled serial   12255 unit budget
//   12259 the drawn list's 76-byte record   12335 origin x, y, right column,
//   bottom row   12351 pixel scroll x, y   12359 scroll target x, y
//   12367 scroll direction x, y   12375 scroll speed   12379 marker tile
//   x, y and pixel x, y   12395 reserved (8)   12403 previous origin x, y,
//   right, bottom   12419 canvas and 12455 visible rectangle (36 each: 4
//   bytes 0, the 28-byte rectangle record, 4 bytes 0)   12491 command
//   cursor buffer grip and number   12499 canvas grip and number   12507
//   banner number   12511 canvas, banner and marker sprite grips
//   12523 reserved   12527 band sprite grips (4)   12543 fog-edge overlays
//   (16 x resource, cel)   12671 reserved (40)   12711 group count
//   12715 group serials (140)   13275 command mode   13276 return mode
//   13277 padding (2)   13279 remembered selection: id, x, y, kind (1)
//   13292 selection kind   13293 padding (2)   13295 selection id, x, y
//   13307 reserved 0   13308 Ctrl mode   13309 sprite picking   13310
//   padding   13311 reserved (-1, -1)   13319 frame skip   13323 refusal
//   pointer end   13327 saved pointer resource, cel, flag (1)   13336
//   pending command: action (1), kind (1), padding, id, x, y   13351 band
//   start x, y   13359 band active (1)
// A read refuses (and changes nothing) a record whose highest slot, group
// count, modes or kinds are out of range, or whose overlays are not the
// view's own.
#pragma once

#include "BYTES.HPP"
#include "LIST.HPP"
#include "PERIODIC.HPP"
#include "RECT.HPP"
#include "SCRIMAGE.HPP"
#include "VRHANI.HPP"

class MapSpace;
class Unit;
class World;

constexpr uint32 FOG_FOGGED = 0x10;
constexpr uint32 FOG_REVEALED = 0x20;
constexpr uint32 FOG_EDGES = 0x0F;

constexpr int32 VIEW_COLS = 14;  // canvas tiles across
constexpr int32 VIEW_ROWS = 10;  // and down
constexpr int32 VIEW_CANVAS_W = VIEW_COLS * TILE_W;
constexpr int32 VIEW_CANVAS_H = VIEW_ROWS * TILE_H;
constexpr int32 VIEW_ORIGIN_MIN_X = -1;
constexpr int32 VIEW_ORIGIN_MAX_X = 19;
constexpr int32 VIEW_ORIGIN_MIN_Y = -2;
constexpr int32 VIEW_ORIGIN_MAX_Y = 31;
constexpr int32 VIEW_NO_TARGET = 999;
constexpr int32 VIEW_ANIMS_MAX = 500;
constexpr int32 VIEW_GROUP_MAX = 140;
constexpr int32 VIEW_FULL_REDRAW = 5;  // a scroll by more tiles redraws the whole canvas
constexpr int32 VIEW_UNIT_BUDGET = 40;
constexpr int32 VIEW_SCROLL_SPEED_MAX = 12;
constexpr int32 VIEW_FRAME_SKIP = 6;
constexpr int32 FOG_TILE_FALLBACK = 475;
constexpr size_t VIEWPORT_RECORD_BYTES = 13360;

// Selection kinds.
constexpr uint8 SEL_NOTHING = 0;
constexpr uint8 SEL_TERRAIN = 1;
constexpr uint8 SEL_UNIT = 2;
constexpr uint8 SEL_STRUCTURE = 3;

// Pictures of the view.
constexpr int32 VIEW_MARKER_ANIM = 9002;
constexpr int32 BANNER_SHEET = 116;
constexpr int32 BANNER_CEL = 5;
constexpr int32 FOG_EDGE_ANIM_A = 308;
constexpr int32 FOG_EDGE_ANIM_B = 309;

// The overlay of an edge mask: its resource and cel, or (0, 0) for masks 0,
// 5, 10 and 15, which have none.
struct FogOverlay {
    int32 resource, cel;
};
FogOverlay FogOverlayOf(uint32 mask);

class ViewPort : public Periodic {
public:
    // Lists and rectangles, fog and grid zero, the object table empty, origin
    // (16, 20), the overlay table, the command state cleared, the command
    // cursor buffer (as large as cel 5 of pointer 9000) and the canvas made,
    // the canvas and marker sprites made.
    ViewPort();
    explicit ViewPort(ReviveTag t) : Periodic(t), screenAnims_(t), canvasRect_(t), visibleRect_(t) {}
    ~ViewPort() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // The class links of its kept rectangles are written as 0.
    void ListHostWords(HostWords& words) const override;
    void WriteRecord(ByteWriter& w) const;
    bool ReadRecord(ByteReader& r);
    // Mouse input on the map comes with the battle's selection code; until
    // then nothing is used.
    int HandleMsg(Message& msg) override;
    // Once a frame: edge and key scrolling, the glide, every map object.
    void Cycle() override;

    // Brings the canvas from the previous origin to the current one (the
    // flag is not used).
    virtual void ScrollView(int32 flag);
    // One cell of the canvas; a fogged cell or one off the map shows the fog
    // tile.
    virtual void DrawTile(int32 column, int32 row);
    // Canvas cells (clamped to the canvas and the map): fogged ones black,
    // the others their tile with the owner's colours and the fog-edge
    // overlay; with dirty the screen area becomes dirty.
    virtual void DrawTiles(int32 c1, int32 r1, int32 c2, int32 r2, bool dirty);

    // Per scenario: the unit budget, the fog, the fog tile, the context of
    // the room, the canvas sprite, the marker sprite and the title banner.
    void Setup(grip room);
    // Deletes the view's sprites and every map object, empties the drawn
    // list and leaves the room's context.
    void Cleanup();
    // After a restore the screen's list of sprites is empty: the view's
    // sprites and the map objects that were shown are listed again.
    void ListSpritesAgain();

    // The object table.
    // Registers an object (hidden); an object already there is left alone.
    // A full table is fatal (units and items).
    void AddAni(grip g);
    // As AddAni, but a full table refuses the object (logged) and gives false
    // (effect animations and projectiles).
    bool TryAddAni(grip g);
    // Whether an object of the battle not yet registered would find a slot
    // (one of this machine's own objects gives its slot up).
    bool HasRoom() const;
    // Logs what a full table refused (printf-style): the first refusal of
    // the battle only, so a crowd that keeps it full writes one line, not
    // one a missile.
    void LogFull(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Whether the view is walking its objects (CycleObjects); a unit that
    // leaves the battle then is handed over, taken off the map at once and
    // freed after the walk, never under it.
    bool Walking() const { return walking_ != 0; }
    void FreeAfterWalk(grip unit);
    void RemoveAni(grip g);
    void DeleteAni(grip g);
    void UpdateAniVisibility(grip g);
    void PositionAni(VRH_Ani* object);
    void HideScreenAnims();
    bool IsRegistered(grip g) const;

    // The factories of map animations.
    grip NewAni(uint8 type, int32 number, int32 cel, int32 layer, bool forward, bool loop, int32 rate, int32 x,
                int32 y, bool keep, int32 pixelX, int32 pixelY);
    TerrainUnit* NewTerrainUnit(int32 type, int32 x, int32 y);
    // The cell's tile becomes tile, or its successor for -1, with the effects
    // of the old and the new terrain; tile 478 above turns to 374 in turn.
    void ChangeTerrain(int32 x, int32 y, int32 tile);

    // Scrolling.
    void SetOrigin(int32 x, int32 y, bool keepScroll);
    void MoveOrigin(int32 x, int32 y, bool keepScroll);
    void SetOriginNow(int32 x, int32 y);
    void SetPixelScroll(int32 x, int32 y);
    void ScrollTo(int32 x, int32 y, int32 speed);
    void CentreOnSelection();
    bool IsTileInView(int32 x, int32 y, int32 kind) const;

    // Fog.
    void Defog(int32 x1, int32 y1, int32 x2, int32 y2);
    void SetFogForSide(int32 side);
    bool IsFogged(int32 x, int32 y) const { return OnMap(x, y) && (fog_[y * MAP_W + x] & FOG_FOGGED) != 0; }
    uint32 FogWord(int32 x, int32 y) const { return OnMap(x, y) ? fog_[y * MAP_W + x] : 0; }

    // The terrain effect of each cell.
    TerrainUnit* GetTerrainUnit(int32 x, int32 y) const;
    grip GetTerrainUnitGrip(int32 x, int32 y) const { return OnMap(x, y) ? grid_[x * MAP_H + y] : 0; }
    void SetTerrainUnitGrip(int32 x, int32 y, grip g) {
        if (OnMap(x, y)) grid_[x * MAP_H + y] = g;
    }

    // The selection and its marker (the battle's selection code builds the
    // commands on these).
    void SelectTile(int32 x, int32 y, bool peek);
    void MarkUnit(int32 kind, int32 serial, VRH_Ani* marker);
    void MarkStructure(int32 kind, int32 serial, int32 x, int32 y);
    void MarkTerrain(int32 kind, int32 x, int32 y);
    void SetMarkerTile(int32 x, int32 y, int32 pixelX, int32 pixelY);
    void PlaceMarker();
    // The marker follows the selected unit as it moves (its pixel offset, 4
    // pixels lower for the mud golem); a selected unit that walks into the
    // fog is no longer selected; any other selection is selected anew.
    void FollowSelection();
    // Commands (VIEWSEL.CPP). SetCommandMode arms a command (a UnitAction
    // code; 0 cancels, 24 the question pick): 1 when armed or issued at
    // once, 0 when refused. IssueCommand issues the armed command at the
    // selection (the choice is TRANSFORM's unit type, 34 the build choice):
    // 1 when issued. Refuse shows the refusal pointer for 10 ticks with
    // message n of text table 1100 at the selected tile (at (x, y) for
    // RefuseAt), or the refusal sound for 0.
    int32 SetCommandMode(int32 mode);
    int32 IssueCommand(int32 screenX, int32 screenY, int32 choice);
    void Refuse(int32 message);
    void RefuseAt(int32 message, int32 x, int32 y);
    // The selection goes back to the command's subject.
    void RestoreSelection();
    // The Ctrl mode (the last command repeated for the clicked unit): on
    // locks the room's rubber band, off frees it.
    void SetCtrlMode(bool on);
    // The rubber band: DragSelect starts it at the pointer, BandSelect ends
    // it at (x, y) and selects the player's units it touches, EndBand drops
    // it; the group of selected units.
    void DragSelect();
    void BandSelect(int32 x, int32 y);
    void EndBand();
    // While the band is dragged: its frame from the start to the pointer
    // (kept inside the visible rectangle).
    void DrawBandFrame();
    void ClearGroup();
    void RemoveFromGroup(int32 serial);
    int32 GroupCount() const { return groupCount_; }
    int32 GroupSerial(int32 i) const { return i >= 0 && i < groupCount_ ? group_[i] : 0; }
    // The selected unit (a selection of kind 2 still valid), or none.
    Unit* SelectedUnit() const;
    uint8 PendingAction() const { return pendingAction_; }
    uint32 RefusalEnd() const { return refusalEnd_; }
    bool CtrlMode() const { return ctrlMode_ != 0; }
    // A right click's command at a tile for the selected unit (VIEWCMD.CPP):
    // ClassifyTarget gives 0 none, 1 MOVE TO, 2 ATTACK, 5 SKILL; CommandAt
    // hands it to the battle's pool, true when it did.
    int32 ClassifyTarget(Unit* unit, Unit* target, int32 x, int32 y);
    bool CommandAt(int32 x, int32 y);

    int32 OriginX() const { return originX_; }
    int32 OriginY() const { return originY_; }
    int32 PixelScrollX() const { return pixelX_; }
    int32 PixelScrollY() const { return pixelY_; }
    int32 ScrollTargetX() const { return targetX_; }
    int32 ScrollTargetY() const { return targetY_; }
    int32 ScrollSpeed() const { return speed_; }
    int32 FrameSkip() const { return frameSkip_; }
    int32 FogTile() const { return fogTile_; }
    int32 UnitBudget() const { return budget_; }
    uint32 LastCycledSerial() const { return lastSerial_; }
    int32 HighestSlot() const { return highest_; }
    grip Slot(int32 i) const { return i >= 0 && i < VIEW_ANIMS_MAX ? anims_[i] : 0; }
    List& ScreenAnims() { return screenAnims_; }
    uint8 SelectionKind() const { return selKind_; }
    int32 SelectionId() const { return selId_; }
    int32 SelectionX() const { return selX_; }
    int32 SelectionY() const { return selY_; }
    int32 MarkerX() const { return markerX_; }
    int32 MarkerY() const { return markerY_; }
    uint8 CommandMode() const { return commandMode_; }
    // The command mode a question pick interrupted.
    uint8 ReturnMode() const { return returnMode_; }
    // The map tile a point of the visible rectangle shows when no sprite is
    // picked: (x / 20 + origin x + 1, y / 38 + origin y + 1).
    void TileAt(int32 sx, int32 sy, int32* x, int32* y) const {
        *x = sx / TILE_W + originX_ + 1;
        *y = sy / TILE_H + originY_ + 1;
    }
    uint8 SubjectKind() const { return subjectKind_; }
    int32 SubjectId() const { return subjectId_; }
    bool BandActive() const { return bandActive_ != 0; }
    grip BandSprite(int32 i) const { return i >= 0 && i < 4 ? band_[i] : 0; }
    grip CanvasGrip() const { return canvas_; }
    int32 CursorBufferNumber() const { return cursorBufferRes_; }
    int32 CanvasNumber() const { return canvasRes_; }
    grip CanvasSprite() const { return canvasSprite_; }
    grip BannerSprite() const { return bannerSprite_; }
    grip MarkerSprite() const { return markerSprite_; }
    // The canvas's pixels (row after row, VIEW_CANVAS_W wide), or null.
    uint8* CanvasPixels() const;

private:
    World* Room() const;
    // Commands: the subject arms the mode; the subject's unit or structure
    // while still valid; one action for the subject or every grouped unit.
    void Arm(int32 mode);
    Unit* SubjectUnit() const;
    MapSpace* SubjectSpace() const;
    void Issue(World& w, Unit* subject, uint8 action, int32 x, int32 y, int32 value, bool group);
    void SetPending(uint8 action, uint8 kind, int32 id, int32 x, int32 y);
    void ComposeItemPointer(int32 item);
    void DeleteBandSprites();
    // The unit whose sprite lies under a screen point (left clicks in ATTACK
    // and SKILL modes look among the target side's units first), or none.
    Unit* UnitUnderPointer(int32 sx, int32 sy, bool left);
    // Draws one cell into the canvas: fogged ones as black or the fog tile.
    void PaintCell(uint8* pixels, int32 column, int32 row, bool fogAsTile);
    void MarkScreenCell(int32 x, int32 y);
    bool PlaceInTable(grip g, bool fatal);
    static bool IsLocalObject(grip g);
    void ShowBanner(bool on);
    void CycleObjects();
    void AdjustBudget(int32 units);

    uint8 reserved_[3];
    uint32 fog_[MAP_CELLS];
    grip grid_[MAP_CELLS];
    int32 fogTile_;
    grip anims_[VIEW_ANIMS_MAX];
    int32 highest_;
    uint32 lastSerial_;
    int32 budget_;
    List screenAnims_;
    int32 originX_, originY_, rightCol_, bottomRow_;
    int32 pixelX_, pixelY_;
    int32 targetX_, targetY_;
    int32 dirX_, dirY_;
    int32 speed_;
    int32 markerX_, markerY_, markerPixelX_, markerPixelY_;
    int32 reserved2_[2];
    int32 prevX_, prevY_, prevRight_, prevBottom_;
    KeptRect<Rectangle> canvasRect_;
    KeptRect<Rectangle> visibleRect_;
    grip cursorBuffer_;
    int32 cursorBufferRes_;
    grip canvas_;
    int32 canvasRes_;
    int32 bannerRes_;
    grip canvasSprite_, bannerSprite_, markerSprite_;
    grip reserved3_;
    grip band_[4];
    FogOverlay overlay_[16];
    uint8 reserved4_[40];
    int32 groupCount_;
    int32 group_[VIEW_GROUP_MAX];
    uint8 commandMode_;
    uint8 returnMode_;
    int32 subjectId_, subjectX_, subjectY_;
    uint8 subjectKind_;
    uint8 selKind_;
    int32 selId_, selX_, selY_;
    uint8 reserved5_;
    uint8 ctrlMode_;
    uint8 spritePicking_;
    int32 reserved6_[2];
    int32 frameSkip_;
    uint32 refusalEnd_;
    int32 savedPointerRes_, savedPointerCel_;
    uint8 savedPointerFlag_;
    uint8 pendingAction_, pendingKind_;
    int32 pendingId_, pendingX_, pendingY_;
    int32 bandX_, bandY_;
    uint8 bandActive_;
    // Not in the record: only set while CycleObjects runs.
    uint8 walking_ = 0;
    int32 freeCount_ = 0;
    grip freeAfter_[VIEW_ANIMS_MAX] = {};
};
