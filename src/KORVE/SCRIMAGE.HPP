// Sprites. A Scrimage is one sprite image on the screen: which cel of which
// image resource, where its hot spot stands, at what scale, mirrored or
// flipped, clipped to which area, recoloured through which remap range, at
// which drawing priority, and which areas the next update must repaint. A Guy
// is the engine's sprite actor: a Utilizer with one embedded Scrimage, whose
// operations keep the image in step with position, resource, cel, scale and
// orientation, and its membership in a context.
//
// Scrimage flag bits:
//   1   hidden (Guy::Hide sets it, Guy::Show clears it)
//   4   newly listed: the next update repaints the clip area
//   8   changed: the next update repaints the previous and the clip area
//   16  mirror mode (Guy::SetMirror): the screen rectangle is laid out
//       mirrored, horizontally with 64, else vertically
//   32  flip mode (Guy::SetFlip): the pixels are mirrored or flipped, the
//       screen rectangle is laid out as without orientation
//   64  horizontal mirror
//   128 vertical flip
// The update pass clears 4 and 8. Bits 16 to 128 are the orientation handed
// to VGABuffer::Draw.
//
// Scrimage archive record, 185 bytes, little-endian:
//   0 reserved byte, 1 owner, 5 x, 9 y, 13 origin x, 17 origin y,
//   21 resource type (u8), 22 three gap bytes, 25 resource number, 29 cel,
//   33 cel count, 37 scale, 41 screen rectangle (a class word, then its
//   28-byte record), 73 reserved, 77 flags, 81 priority, 85 reserved byte,
//   86 three gap bytes, 89 reserved, 93 reserved, 97 previous area and 133
//   clip area (each a class word, the 28-byte record, the extra word),
//   169 remap table grip, 173 remap address (written 0, never read),
//   177 remap start, 181 remap count.
//   Class words, gap bytes and the address are written as 0.
//
// Guy archive record, 18 bytes: reserved (4), x step (4), y step (4), base
// animation (4), automatic scaling (1), in context (1).
//
// Values restored from a saved game are used only through checks: cels are
// located in their resource before use, the remap table is looked up by grip
// at each draw and never read past its block, scales and rows are bounded.
#pragma once

#include <cstring>
#include <new>

#include "CONTEXT.HPP"
#include "LIST.HPP"
#include "OBJECT.HPP"
#include "PERIODIC.HPP"
#include "RECT.HPP"
#include "UTILITY.HPP"

// A rectangle kept inside a savable object. A restore brings the object's
// bytes back and revives the object in its class; the revive constructor of
// this wrapper makes the rectangle's own class link anew over those bytes and
// keeps every field, so that no link read from a file is ever used.
template <class R>
class KeptRect : public R {
public:
    // No default constructor: a revive constructor that forgets the member
    // does not compile.
    using R::R;
    KeptRect(const KeptRect&) = default;
    KeptRect& operator=(const KeptRect&) = default;
    explicit KeptRect(ReviveTag) : KeptRect(Snapshot(this)) {}
    // Names the rectangle's class link for a save (it is written as 0).
    void ListLink(HostWords& words) const { words.Add(static_cast<const R*>(this), kLink); }

private:
    // The class link of a polymorphic class without bases lies at its start.
    static constexpr size_t kLink = sizeof(void*);
    struct Snapshot {
        unsigned char bytes[sizeof(R)];
        explicit Snapshot(const void* where) { std::memcpy(bytes, where, sizeof(R)); }
    };
    explicit KeptRect(const Snapshot& s) : R() {
        std::memcpy(reinterpret_cast<unsigned char*>(static_cast<R*>(this)) + kLink, s.bytes + kLink,
                    sizeof(R) - kLink);
    }
};

// Scrimage flag bits.
constexpr uint32 SCRIM_HIDDEN = 1;
constexpr uint32 SCRIM_NEW = 4;
constexpr uint32 SCRIM_CHANGED = 8;
constexpr uint32 SCRIM_MIRROR_MODE = 16;
constexpr uint32 SCRIM_FLIP_MODE = 32;
constexpr uint32 SCRIM_MIRROR = 64;
constexpr uint32 SCRIM_FLIP = 128;
constexpr uint32 SCRIM_ORIENTATION = 16 | 32 | 64 | 128;

class Scrimage : public Object {
public:
    static constexpr size_t kRecordSize = 185;

    Scrimage();
    explicit Scrimage(ReviveTag t);
    // The owner is none or an object of the saved game, the remap table none
    // or a data block of it, and the picture one that can be loaded.
    bool RestoreCheck(RestoreAudit& audit) override;
    // Releases (with freeing) a resource made at run time that it shows, and
    // takes itself off the screen if it is still listed.
    ~Scrimage() override;
    // SAVE_WRITE writes and RESTORE_READ reads the 185-byte record;
    // RESTORE_END recomputes the remap address. Returns 1.
    int Archive(uint16 mode, FILE* file) override;
    // The rectangles' class links and the remap address.
    void ListHostWords(HostWords& words) const override;

    virtual void SetScreenRect(int32 x1, int32 y1, int32 x2, int32 y2);
    // Origin, screen rectangle and clip area from the cel, position, scale and
    // mirror mode.
    virtual void UpdateRect();
    virtual void SetPrevRect(int32 x1, int32 y1, int32 x2, int32 y2);
    virtual void SetClip(int32 x1, int32 y1, int32 x2, int32 y2);
    // Sets or clears the bits of mask (16 bits); whether any was set before.
    virtual bool SetFlag(uint32 mask, bool on);
    virtual bool TestFlag(uint32 mask) const;
    // With a table: grip, address, start and count (cut so that start +
    // count never passes 256); without: all four 0. Then mark 8.
    virtual void SetRemap(uint32 start, uint32 count, grip table);

    // Releases a resource made at run time that this image shows.
    void FreeRunTimeRes();

    // The colour remap for drawing: the table's address, looked up from its
    // grip now, with the range cut to what the table holds; null (and 0, 0)
    // without a usable table.
    const uint8* RemapRange(uint32* start, uint32* count) const;

    // The 185-byte record through the byte writer and reader; a reader
    // without 185 bytes left fails and leaves the fields alone.
    void WriteRecord(ByteWriter& out) const;
    bool ReadRecord(ByteReader& in);

    // Fields.
    grip owner;
    int32 x, y;
    int32 originX, originY;
    uint8 resType;
    int32 resNumber;
    int32 cel;
    int32 celCount;
    int32 scale;
    KeptRect<Rectangle> screenRect;
    uint32 reserved1;
    uint32 flags;
    int32 priority;
    uint8 reserved2;
    uint32 reserved3;
    uint32 reserved4;
    KeptRect<TClipRect> prevArea;
    KeptRect<TClipRect> clipArea;
    grip remapTable;
    uint8* remapAddress;  // set with the grip, never read: drawing looks the grip up
    uint32 remapStart;
    uint32 remapCount;

    int32 Scale() const { return scale; }
};

// --- Utilities: Utilizer and Utility are in UTILITY.HPP ---------------------

// --- Guy ------------------------------------------------------------------

class Guy : public Utilizer {
public:
    static constexpr size_t kRecordSize = 18;

    Guy();
    explicit Guy(ReviveTag t) : Utilizer(t), scrim_(t) {}
    // Leaves its context when in one, then destroys the image.
    ~Guy() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    // The embedded image's grip.
    grip GetScrim() override;

    virtual void Hide();
    virtual void Show();
    virtual bool SetFlag(uint32 mask, bool on);
    virtual bool TestFlag(uint32 mask);
    // Fatal "No context assigned to Object" without a context.
    virtual void AddToContext();
    virtual void CutFromContext();
    virtual void SetPos(int32 x, int32 y);
    virtual void MoveBy(int32 dx, int32 dy);
    virtual void SetRes(uint8 type, int32 number, int32 cel);
    // Cel 0 is the fatal error "Invalid cel number: 0"; -1 is the last cel; a
    // cel past the resource's cels is the fatal error "Invalid cel number:
    // %d (resource %d.%d has %d cels)".
    virtual void SetCel(int32 cel);
    // Whether SetRes (type, number, cel) would find a picture and the cel
    // as the data stores them (judged from what is stored, without loading
    // the picture), for the restore checks of pictures an object shows later.
    static bool CanShow(uint8 type, int32 number, int32 cel);
    virtual void SetPriority(int32 priority);
    virtual void SetScale(int32 scale);
    virtual void UpdateRect();
    virtual void SetClip(int32 x1, int32 y1, int32 x2, int32 y2);
    virtual void SetMirror(uint32 mask, bool on);
    virtual void SetFlip(uint32 mask, bool on);
    virtual void SetRemap(uint32 start, uint32 count, grip table);
    // The facing animation: base + 5 .. base + 8 by the signs of dx and dy.
    virtual void Face(int32 dx, int32 dy);
    // The standing animation that goes with the current one.
    virtual void Stand();
    virtual void FacePoint(int32 x, int32 y);

    Scrimage& Scrim() { return scrim_; }
    const Scrimage& Scrim() const { return scrim_; }
    int32 XStep() const { return xStep_; }
    int32 YStep() const { return yStep_; }
    void SetSteps(int32 x, int32 y) {
        xStep_ = x;
        yStep_ = y;
    }
    int32 BaseAnim() const { return baseAnim_; }
    void SetBaseAnim(int32 base) { baseAnim_ = base; }
    bool AutoScale() const { return autoScale_ != 0; }
    void SetAutoScale(bool on) { autoScale_ = on ? 1 : 0; }
    bool InContext() const { return inContext_ != 0; }

protected:
    Scrimage scrim_;
    uint32 reserved_;
    int32 xStep_;
    int32 yStep_;
    int32 baseAnim_;
    uint8 autoScale_;
    uint8 inContext_;
};
