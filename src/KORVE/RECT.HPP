// Screen areas.
//
// Rectangle: all four corners lie inside the area (inclusive corners).
// TClipRect: the right and bottom edges lie just outside it (half-open):
// the area is columns x1 .. x2 - 1 and rows y1 .. y2 - 1.
//
// Both are small values embedded in their owners and copied freely. Nothing
// here fails: inverted rectangles (x2 < x1) are kept as they are, and their
// widths and areas may then be zero or negative. All arithmetic is signed
// 32-bit and wraps like the machine's, whatever the coordinates.
//
// The cached `area` is written only by Assign and Union; constructors, Set
// and Clip leave it alone (a new rectangle holds 0).
//
// Saved record (Archive, WriteRecord/ReadRecord), 28 bytes little-endian:
//   0 reserved, 4 x1, 8 y1, 12 x2, 16 y2, 20 area, 24 owner grip.
// A TClipRect writes its corners as it holds them (x2, y2 exclusive); its
// extra word is not in the record.
#pragma once

#include <cstddef>
#include <cstdio>

#include "BYTES.HPP"
#include "TYPES.HPP"

class Rectangle {
public:
    static constexpr size_t kRecordSize = 28;

    Rectangle() = default;
    Rectangle(int32 x1, int32 y1, int32 x2, int32 y2, grip owner = NULL_GRIP);
    // A new rectangle: corners and owner copied, area and reserved word 0.
    Rectangle(const Rectangle& other);
    Rectangle& operator=(const Rectangle& other) = default;
    virtual ~Rectangle() = default;

    // Corners and owner 0; area and reserved word untouched.
    virtual void Clear();
    // Corners and owner from other, then area = Area().
    virtual void Assign(const Rectangle& other);
    // "label[x1,y1 - x2,y2 o:owner]" to the debug monitor, when there is one.
    virtual void Print(const char* label) const;
    // The four corners; area and owner unchanged.
    virtual void Set(int32 x1, int32 y1, int32 x2, int32 y2);
    virtual bool Contains(int32 x, int32 y) const;
    virtual int32 Width() const;
    virtual int32 Height() const;
    // Width() x Height() of this object's class, computed (not the cache).
    virtual int32 Area() const;
    // Copies every field of other. The class of this object never changes:
    // with two objects of the same class this is the whole object; with a
    // TClipRect and a plain Rectangle only the fields they share travel.
    virtual void CopyAll(const Rectangle& other);
    // Copies the first length bytes of other's field image (the fields in
    // record order, little-endian; TClipRect adds its extra word) over this
    // object's, never more than either image holds.
    virtual void CopyBytes(const Rectangle& source, size_t length);
    // Shrinks this to other without inverting it; a rectangle wholly outside
    // collapses onto the near edge. Area and owner unchanged.
    virtual void Clip(const Rectangle& other);
    // True when the two overlap (sharing an edge counts); the overlap's
    // corners then go to out (when given), its area and owner untouched.
    // Without an overlap out is left as it was.
    virtual bool Intersect(const Rectangle& other, Rectangle* out = nullptr) const;
    // Rectangle: all four corners 0.
    virtual bool IsEmpty() const;
    // Area of the bounding box of both; this is not changed.
    virtual int32 UnionArea(const Rectangle& other) const;
    // This becomes the bounding box of both; area = Area(); owner unchanged.
    virtual void Union(const Rectangle& other);
    // SAVE_WRITE writes the 28-byte record to file, RESTORE_READ reads it
    // over the fields; other modes do nothing. Always 1 (mode handled).
    // A short read changes nothing; the caller sees it on the stream
    // (feof/ferror), as it does a short write.
    virtual int Archive(uint16 mode, FILE* file);

    // The 28-byte record through the engine's byte writer and reader. A
    // reader without 28 bytes left fails and leaves the fields untouched.
    void WriteRecord(ByteWriter& out) const;
    bool ReadRecord(ByteReader& in);

    uint32 reserved = 0;
    int32 x1 = 0;
    int32 y1 = 0;
    int32 x2 = 0;
    int32 y2 = 0;
    int32 area = 0;
    grip owner = NULL_GRIP;

protected:
    static constexpr size_t kMaxImage = 32;
    // The field image used by CopyBytes: the fields in record order,
    // little-endian (28 bytes; a TClipRect adds its extra word).
    virtual size_t WriteImage(uint8* out) const;
    // Takes a whole image of this object's class over the fields.
    virtual void LoadImage(const uint8* image);
};

class TClipRect : public Rectangle {
public:
    TClipRect() = default;
    TClipRect(int32 x1, int32 y1, int32 x2, int32 y2, grip owner = NULL_GRIP);
    // From an inclusive rectangle: x2 + 1 and y2 + 1, owner copied.
    explicit TClipRect(const Rectangle& inclusive);
    // Corners and owner copied.
    TClipRect(const TClipRect& other);
    TClipRect& operator=(const TClipRect& other) = default;

    // Operations whose argument is an inclusive Rectangle convert its right
    // and bottom edges (+ 1) before using them.
    void Assign(const Rectangle& inclusive) override;
    bool Contains(int32 x, int32 y) const override;
    int32 Width() const override;
    int32 Height() const override;
    void Clip(const Rectangle& inclusive) override;
    // False at once when this is empty; out receives inclusive corners.
    bool Intersect(const Rectangle& inclusive, Rectangle* out = nullptr) const override;
    // TClipRect: zero width or zero height (x2 == x1 or y2 == y1).
    bool IsEmpty() const override;
    int32 UnionArea(const Rectangle& inclusive) const override;
    void Union(const Rectangle& inclusive) override;

    // Overloads for another half-open rectangle: no conversion.
    virtual void Assign(const TClipRect& other);
    virtual void Clip(const TClipRect& other);
    // The Rectangle rule on the half-open corners: two rectangles that only
    // touch (left == right) count as overlapping, with an empty result.
    virtual bool Intersect(const TClipRect& other, TClipRect* out = nullptr) const;
    virtual int32 UnionArea(const TClipRect& other) const;
    virtual void Union(const TClipRect& other);

    // Read and written only by the whole-object copy.
    uint32 extra = 0;

protected:
    size_t WriteImage(uint8* out) const override;
    void LoadImage(const uint8* image) override;
};
