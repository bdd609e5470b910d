// The mouse the program uses: a software cursor drawn into the screen's
// drawing page from a cel of an image resource, with a save-under buffer so
// that it can be taken off again leaving the page byte for byte as it was,
// and the rubber band drawn as four one-pixel edges from two line images.
//
// The platform's input pump feeds the input ring (PushMotion, PushButtons);
// Poll drains at most 5 reports a call: motion moves the cursor inside its
// limits (horizontal motion is halved when the coordinate space is at most
// 320 wide, vertical when it is at most 200 high, the odd unit carried to the
// next report), buttons become EV_MOUSE_DOWN / EV_MOUSE_UP events (value 1
// left, 2 right) stamped with the cursor position, and a left press inside
// the band limits starts the rubber band, which follows the cursor until the
// left release.
//
// Colour 254 of the cursor cel is transparent. All buffers are allocated once
// (nine system grips): the cursor image, its save-under and the composite
// (2048 pixels each), the screen under the band's top and bottom edges (320
// each) and left and right edges (400 each), and the two band line images
// (320 and 400).
//
// Saved record (the archive callback registered by the first mouse), 452
// bytes little-endian, the whole block; a restore reads back only:
//   64 u16 hide count            68 resolution    104 limits
//   216 i32 x, 220 i32 y         224 hold count, 228 held x, 232 held y
//   244 u8 cursor type           248 number, 252 cel, 256 scale (u32 each)
//   260 i32 hot spot x, 264 y    416 cursor size rectangle
// Each rectangle is a 36-byte image with its corners x1, y1, x2, y2 at its
// offsets 8, 12, 16, 20 (area at 24, owner at 28). Addresses are written
// as 0. A restore checks the values it takes: a record whose cursor size
// does not fit the cursor buffers is refused (result 1).
#pragma once

#include <cstdio>

#include "MOUSE.HPP"

constexpr int MOUSE_RING_SIZE = 150;
constexpr int MOUSE_REPORTS_PER_POLL = 5;
constexpr int MOUSE_CURSOR_MAX = 2048;     // pixels of the largest cursor
constexpr int MOUSE_BAND_H_MAX = 320;      // pixels of the horizontal line image
constexpr int MOUSE_BAND_V_MAX = 400;      // pixels of the vertical line image
constexpr uint8 MOUSE_NO_CURSOR_TYPE = 24;  // a resource type that names nothing
constexpr size_t MOUSE_RECORD_BYTES = 452;

struct MouseReport {
    uint32 kind;  // 0 motion, 1 buttons
    int32 a;
    int32 b;
};

class MouseInt : public Mouse {
public:
    MouseInt();
    ~MouseInt() override;

    void SetRubberBand(bool on) override;
    void Redraw() override;
    virtual uint32 GetCel() const { return cel_; }
    virtual uint8 GetResType() const { return resType_; }
    virtual uint32 GetResNumber() const { return resNumber_; }
    // Loads the cel of the image resource at the scale (256 = full size) as
    // the cursor; nothing when all four are the current ones.
    virtual void SetCursor(uint8 type, uint32 number, uint32 cel, uint32 scale);
    // The horizontal band line image from the first cel (at most 320
    // pixels), the vertical one from the second (at most 400).
    virtual void SetBandPatterns(uint8 type1, uint32 number1, uint32 cel1, uint8 type2,
                                 uint32 number2, uint32 cel2);
    // Restores the screen under the band's edges when they were saved.
    void EraseBand() override;
    virtual void SetScale(uint32 scale);
    // On: the position is held (motion moves the held position only); off:
    // one hold less, and at the last the cursor jumps to the held position.
    virtual void HoldPos(bool on);
    // Off: Show. On: when the cursor or the band overlaps the rectangle,
    // Hide and 1; else 0.
    virtual int HideIfOverlaps(bool on, const Rectangle& r);
    void Draw() override { Redraw(); }
    // When drawn: the screen under the cursor and the band is restored.
    void Erase() override;
    // Saves the screen under the band's edges and under the cursor.
    virtual void SaveUnder();
    virtual void EraseCursor() { Erase(); }
    virtual void DrawCursor();

    // Drains the ring into the global mouse (nothing without a mouse or a
    // graphics manager).
    static void Poll();
    // The platform's feeders: one report each, dropped when the ring is full.
    static void PushMotion(int32 dx, int32 dy);
    static void PushButtons(uint32 bits);
    // Reports waiting in the ring.
    static int QueuedReports();

    // SAVE_WRITE writes the record; RESTORE_BEGIN hides the cursor,
    // RESTORE_READ reads and checks a record, RESTORE_END takes it (a restore
    // that fails elsewhere shows the cursor again and changes nothing).
    int Archive(uint16 mode, FILE* file) override;
    static int SaveCallback(uint16 mode, FILE* file);
    // The 452-byte record of this mouse, and taking one back (false, and
    // nothing changed, when its values cannot be used).
    void WriteRecord(uint8* out) const;
    bool ReadRecord(const uint8* in, size_t size);
    static bool CheckRecord(const uint8* in, size_t size);

    int32 HoldCount() const { return holdCount_; }
    int32 HeldX() const { return heldX_; }
    int32 HeldY() const { return heldY_; }
    uint32 Scale() const { return scale_; }
    int32 HotX() const { return hotX_; }
    int32 HotY() const { return hotY_; }
    bool Drawn() const { return saveValid_ != 0; }
    const Rectangle& CursorRect() const { return cursorRect_; }
    const Rectangle& CursorSize() const { return sizeRect_; }
    const Rectangle& BandSave() const { return bandSave_; }
    const uint8* CursorImage() const { return image_; }

private:
    enum Block { kImage, kSaveUnder, kTop, kBottom, kLeft, kRight, kComposite, kLineH, kLineV, kBlocks };

    void ApplyMotion(int32 dx, int32 dy, bool& moved);
    void ApplyButtons(uint32 bits);
    void SaveBandEdges();
    void DrawBandEdges();
    void RestoreBandEdges();
    // Draws cel `cel` of the resource at the scale into out (prefilled with
    // 254), whose size must not exceed `limit` pixels; gives the drawn size
    // and the scaled hot spot. A resource or cel that cannot be used is
    // fatal, or with quiet a result of false and nothing given.
    bool LoadCel(uint8 type, uint32 number, uint32 cel, uint32 scale, uint8* out, int limit,
                 int32* width, int32* height, int32* hotX, int32* hotY, bool quiet = false);

    int32 holdCount_;
    int32 heldX_;
    int32 heldY_;
    int32 cutRows_;
    int32 cutCols_;
    uint8 resType_;
    uint32 resNumber_;
    uint32 cel_;
    uint32 scale_;
    int32 hotX_;
    int32 hotY_;
    Rectangle cursorRect_;
    Rectangle bandSave_;
    grip blocks_[kBlocks];
    uint8 saveValid_;
    uint8* addr_[kBlocks];
    Rectangle sizeRect_;

    uint8* image_;  // addr_[kImage], kept for the tests
};

// The global mouse as the MouseInt it is, or null.
MouseInt* AMouseInt();
// Gives the event manager the platform's input pump and shift flags and the
// mouse's position stamp and idle call. The first MouseInt does it; the
// program's start-up calls it right after creating the event manager.
void AInstallInputHooks();

// Loads an image resource (fatal when it is missing) and gives its data, the
// size of the data, its cel count and packing word.
void MouseLoadImage(uint8 type, uint32 number, const uint8** data, size_t* size, uint32* cels,
                    uint16* packing);
