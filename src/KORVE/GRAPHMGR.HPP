// The graphics manager: the display list of sprite images sorted by drawing
// priority, the pool of dirty rectangles, the update pass that recomposes only
// the dirty areas into an off-screen buffer and copies them to the screen
// page, the scale table by which sprites shrink with their screen row, and
// the manager's save callback.
#pragma once

#include <cstdio>
#include <vector>

#include "BYTES.HPP"
#include "LIST.HPP"
#include "OBJECT.HPP"
#include "RECT.HPP"
#include "TYPES.HPP"
#include "VGABUF.HPP"

class Scrimage;

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 400;

// --- Dirty rectangles -------------------------------------------------------

// 20 half-open slots. A slot is free when its y2 is 0 (a free slot has all
// corners 0). Each used slot keeps as its cached area the area it had when it
// was added or last merged, before it was clipped to the screen.
class TRectPool {
public:
    static constexpr int kSlots = 20;

    TRectPool() = default;

    // Stores an inclusive rectangle with x2 + 1 and y2 + 1, or a half-open one
    // unchanged, in the first free slot (slot 0 when none is free), then clips
    // it to the screen. An area that the clipping leaves wholly off the
    // screen takes no slot. Returns the count after the addition; a count that
    // reaches 20 is reduced at once.
    int AddRect(const Rectangle& inclusive);
    int AddRect(const TClipRect& halfOpen);

    // Merges pairs whose bounding box wastes less than half again their
    // combined area (2 x bounding area <= 3 x the two cached areas). Returns
    // the count.
    int MergeRects();
    // Brings a full pool below 20: merges, and when that is not enough forces
    // one merge of the two largest slots.
    void ReduceRects();
    // All slots free, count 0.
    void Clear();

    bool Used(int i) const { return slots_[i].y2 != 0; }
    const TClipRect& Slot(int i) const { return slots_[i]; }
    TClipRect& Slot(int i) { return slots_[i]; }
    int Count() const { return count_; }

private:
    int Store(const TClipRect& r);
    void Free(int i);

    TClipRect slots_[kSlots];
    int32 count_ = 0;
    int32 iter_ = 0;
};

// --- Scale table ------------------------------------------------------------

// Drawing scale per screen row 0 .. 639 (256 = full size), for sprites that
// scale with their row.
class ScaleTable {
public:
    static constexpr int kRows = 640;
    static constexpr size_t kRecordSize = 2 + 2 * kRows;  // 1282

    ScaleTable();
    virtual ~ScaleTable() = default;

    // The rows as the screen uses them: 0 .. 129 at half size, a ramp from
    // 128 at row 130 to 256 at row 339, full size below.
    void SetScreenRows();
    // The scale of a row; rows outside 0 .. 639 take the nearest end.
    int32 ScaleAt(int32 row) const;
    uint16 Entry(int row) const { return scales_[row]; }

    // SAVE_WRITE writes, RESTORE_READ reads the 1282-byte record (the
    // reserved word, then the 640 scales); returns 1 for those, else 0. A
    // short read changes nothing and returns 0.
    virtual int Archive(uint16 mode, FILE* file);
    void WriteRecord(ByteWriter& out) const;
    bool ReadRecord(ByteReader& in);

private:
    uint16 reserved_ = 0;
    uint16 scales_[kRows];
};

// --- The display list ---------------------------------------------------------

// A system list of objects that keeps, like KeyList, a reserved byte and a
// needs-sort flag; every addition sets the flag.
class GList : public SysList {
public:
    GList(int capacity, bool growable);
    explicit GList(ReviveTag t) : SysList(t) {}
    ~GList() override;
    // Its own 2 bytes (the reserved byte and the needs-sort flag) for
    // SAVE_WRITE and RESTORE_READ (1); other modes 0.
    int Archive(uint16 mode, FILE* file) override;

    // Adds the object's own grip with key by rule; a full list grows by 10
    // when growable, else fatal "<List> - List is full: %s\n". Sets the
    // needs-sort flag. Returns the count.
    int Add(uint32 value, int32 key = 0, int rule = L_END, uint32 target = 0) override;
    int AddObject(const TMovable& object, int32 key, int rule, const TMovable* target);
    // Takes a listed value out and adds it again by rule, keeping its key.
    int Move(uint32 value, int rule, uint32 target = 0) override;
    void Clear() override;

    bool NeedsSort() const { return needsSort_ != 0; }
    void SetNeedsSort(bool on) { needsSort_ = on ? 1 : 0; }
    uint8 ReservedByte() const { return reservedByte_; }
    void SetReservedByte(uint8 b) { reservedByte_ = b; }

protected:
    uint8 reservedByte_;
    uint8 needsSort_;
};

// The display list: grips of the listed sprite images.
class ScrimList : public GList {
public:
    ScrimList(int capacity, bool growable) : GList(capacity, growable) {}
    explicit ScrimList(ReviveTag t) : GList(t) {}

    // The image whose grip is in node n (array index).
    virtual Scrimage* ScrimAt(uint32 n);
    // Whether the image is listed.
    bool Holds(const Scrimage& s);
    // Sorts the nodes by the images' priority, lowest first; equal
    // priorities keep their order in the list. The nodes are renumbered and
    // relinked in the new order.
    void SortByPriority();
};

// --- Glue to the mouse ----------------------------------------------------------

// What the update pass asks of the mouse (MouseInt::Poll, MouseInt::HoldPos,
// MouseInt::HideIfOverlaps). The mouse installs them; a null hook does
// nothing (and hides nothing).
struct GraphicsMouseHooks {
    void (*poll)() = nullptr;
    void (*holdPos)(bool on) = nullptr;
    bool (*hideIfOverlaps)(bool on, const Rectangle& area) = nullptr;
};
void ASetGraphicsMouseHooks(const GraphicsMouseHooks& hooks);

// --- The screen palette as the manager keeps it ---------------------------------

// The palette saved with a game and faded in after a restore: a reserved
// byte and 256 red, green, blue entries; record 769 bytes. It stands in for
// the palette object until that exists and keeps its record and its fades.
struct GraphicsPalette {
    static constexpr size_t kRecordSize = 769;
    uint8 reserved = 0;
    uint8 table[768] = {};

    // The table as a new palette object holds it: entry 0 black, 1 .. 252
    // grey 119, 253 yellow, 254 cyan, 255 white.
    void SetDefault();
    // Reads the screen's 256 entries into the table.
    void ReadScreen();
    // Fades the screen to black in steps + 1 sends (at once for 1 or less);
    // the table ends black.
    void FadeOut(int steps);
    // Fades the screen from black to the table (at once for 1 or less).
    void FadeIn(int steps) const;
    void WriteRecord(ByteWriter& out) const;
    bool ReadRecord(ByteReader& in);
};

// --- The graphics manager --------------------------------------------------------

class GraphicsMgr : public Manager, public Object {
public:
    static constexpr size_t kImageBytes = 3228;

    // Starts the video (fatal "Can't init video." when it cannot), which sets
    // the screen limits 319 and 399, then the scale table's rows. The first
    // manager becomes the singleton and registers its save callback.
    explicit GraphicsMgr(int32 mode);
    ~GraphicsMgr() override;

    // The save callback's work.
    int Archive(uint16 mode, FILE* file) override;
    static int SaveCallback(uint16 mode, FILE* file);

    // Clips (x, y, x + width - 1, y + height - 1) of the rectangle to the
    // screen, shrinks the rectangle's x2 and y2 by what was cut, and builds
    // and deletes a buffer of the clipped size.
    virtual void NewBuffer(int32, int32, int32 x, int32 y, Rectangle& r);
    // The update pass: recomposes every dirty area.
    virtual void Update();
    // Lists an image that is not listed: mark 4 on, mark 8 off, at the end.
    virtual void AddScrim(Scrimage* s);
    // A listed image gets mark 8; an unlisted one is added.
    virtual void UpdateScrim(Scrimage* s);
    // Takes a listed image off the list and makes its previous area dirty;
    // 0 when it was not listed, else 1.
    virtual int CutScrim(Scrimage* s);
    // The rectangle 0, 0, width - 1, height - 1 of a cel (cels from 1).
    virtual Rectangle GetCelRect(uint8 type, int32 number, int32 cel);

    ScrimList& DisplayList() { return list_; }
    ScaleTable& Scales() { return scales_; }
    TRectPool& Pool() { return pool_; }
    VGABuffer& Buffer() { return buffer_; }
    GraphicsPalette& Palette() { return palette_; }
    int32 ScreenMaxX() const { return screenMaxX_; }
    int32 ScreenMaxY() const { return screenMaxY_; }
    int32 Mode() const { return videoMode_; }
    bool Ready() const { return ready_; }

private:
    void Collect();
    void Compose(int slot);
    void RestoreSnapshot();
    static void AbortRestore();

    ScrimList list_;
    ScaleTable scales_;
    int32 screenMaxX_;
    int32 screenMaxY_;
    int32 videoMode_;
    int32 pageWord_;
    GraphicsPalette palette_;
    TClipRect spriteClip_;
    Rectangle drawArea_;
    TRectPool pool_;
    VGABuffer buffer_;
    bool ready_ = false;  // construction finished (the fatal path deletes only such a manager)

    // What a restore changes, kept from RESTORE_BEGIN until it ends, so that a
    // restore that fails puts it back.
    struct Snapshot {
        bool taken = false;
        std::vector<grip> listed;
        std::vector<uint8> scales;
        uint8 reservedByte = 0;
        uint8 needsSort = 0;
        GraphicsPalette palette;
    } snapshot_;
};

// The one graphics manager, or null.
extern GraphicsMgr* gGraphicsMgr;

void AAddScrim(Scrimage* s);
// 0 when the image was not listed (or no manager exists).
int ACutScrim(Scrimage* s);
void AUpdateScreen();
void AAddDirtyRect(const Rectangle& inclusive);
int32 AScreenMaxX();
int32 AScreenMaxY();
// Deletes the manager if one exists.
void AKillGraphics();
