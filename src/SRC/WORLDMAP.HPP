// The mini-map: the whole 32 x 40 tile battle map on the control panel, a
// block of 2 x 3 pixels a cell, drawn into the battle room's screen canvas;
// units show as small marks of their side, a marker stands at the selected
// tile, and a frame (WorldCursor) shows where the battle view looks.
// Dragging the frame or clicking the map scrolls the view.
//
// GEOMETRY: the map covers the screen rectangle (255, 44)-(318, 163); cell
// (x, y) is the block whose top-left pixel is (255 + 2x, 44 + 3y). The
// frame's cell is the view origin + (6, 4), kept within x 5..26 and y 2..36,
// and the frame stands at (255 + 2x, 44 + 3y + 1). While the frame is dragged
// the pointer is confined to (264, 50)-(306, 154).
//
// PICTURES (animation 102): cel 2 the frame, cel 3 a unit of side 2, 4 a
// unit of side 4, 6 a unit of side 0 or 1, cel 5 the marker (cel 7 for a
// unit whose skill range is 3). A fogged cell is not drawn: the panel keeps
// what it showed there until the cell is revealed.
#pragma once

#include "OBJECT.HPP"
#include "RECT.HPP"
#include "SCRIMAGE.HPP"

constexpr int32 MINIMAP_X = 255;
constexpr int32 MINIMAP_Y = 44;
constexpr int32 MINIMAP_X2 = 318;
constexpr int32 MINIMAP_Y2 = 163;
constexpr int32 MINIMAP_CELL_W = 2;
constexpr int32 MINIMAP_CELL_H = 3;
constexpr int32 MINIMAP_ANIM = 102;
constexpr int32 MINIMAP_NO_CELL = 100;

class WorldCursor : public Guy {
public:
    WorldCursor();
    explicit WorldCursor(ReviveTag t) : Guy(t), savedLimits_(t) {}
    // The class links of its kept rectangles are written as 0.
    void ListHostWords(HostWords& words) const override;

    // Events inside the map: a press starts a drag (or reaches the view's
    // commands), a release ends it and puts the frame and the view at the
    // pointer a last time.
    int HandleMsg(Message& msg) override;
    // While dragged: the frame and the view follow the pointer.
    void Cycle() override;

    virtual void Setup(grip room);
    virtual void Reset();
    // The cell under a screen point, computed without sign (a point left of
    // or above the map counts as far right or down); clamped when asked.
    virtual void ScreenToCell(int32 sx, int32 sy, int32* x, int32* y, bool clamp);
    virtual void MoveToScreen(int32 sx, int32 sy, bool scroll);
    virtual void SetCell(int32 x, int32 y, bool scroll);
    virtual void ClampCell(int32* x, int32* y);

    bool Dragging() const { return dragging_ != 0; }
    int32 CellX() const { return cellX_; }
    int32 CellY() const { return cellY_; }

private:
    uint8 dragging_;
    int32 cellX_, cellY_;
    KeptRect<Rectangle> savedLimits_;
};

class WorldMap : public Object {
public:
    WorldMap();
    explicit WorldMap(ReviveTag t) : Object(t), cursor_(t), marker_(t), mapRect_(t), dragRect_(t) {}
    ~WorldMap() override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // The class links of its kept rectangles are written as 0.
    void ListHostWords(HostWords& words) const override;

    // The marker shows that cel.
    virtual void ForwardToMarker(int32 cel);
    virtual void SetMarker(int32 x, int32 y);
    // The canvas (a CEL resource number) and the room; the marker and the
    // frame made and shown.
    virtual void Setup(grip room, int32 canvas);
    virtual void SetCursorFromView(int32 originX, int32 originY);
    // Every unfogged cell.
    virtual void DrawAll();
    // Nothing for a fogged cell.
    virtual void DrawCell(int32 x, int32 y, bool dirty, bool marker);
    void DrawCellNow(int32 x, int32 y, bool dirty, bool marker);

    WorldCursor& Cursor() { return cursor_; }
    Guy& Marker() { return marker_; }
    int32 MarkerX() const { return markerX_; }
    int32 MarkerY() const { return markerY_; }
    const Rectangle& MapRect() const { return mapRect_; }
    const Rectangle& DragRect() const { return dragRect_; }

private:
    int32 canvas_;
    WorldCursor cursor_;
    Guy marker_;
    int32 markerX_, markerY_;
    KeptRect<Rectangle> mapRect_;
    KeptRect<Rectangle> dragRect_;
};
