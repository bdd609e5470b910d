#include "RECT.HPP"

#include <algorithm>
#include <cstring>

#include "ARCHIVE.HPP"
#include "MONO.HPP"

namespace {

// Signed 32-bit arithmetic that wraps like the machine's instead of
// overflowing: coordinates are never limited here.
int32 Add(int32 a, int32 b) { return int32(uint32(a) + uint32(b)); }
int32 Sub(int32 a, int32 b) { return int32(uint32(a) - uint32(b)); }
int32 Mul(int32 a, int32 b) { return int32(uint32(a) * uint32(b)); }

void Put32(uint8* p, uint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8(v >> (8 * i));
}
uint32 Get32(const uint8* p) {
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

// The corner rules both classes share, whichever edge convention they hold.
void AssignCorners(Rectangle& r, const Rectangle& o) {
    r.x1 = o.x1;
    r.y1 = o.y1;
    r.x2 = o.x2;
    r.y2 = o.y2;
    r.owner = o.owner;
    r.area = r.Area();
}

void ClipCorners(Rectangle& r, const Rectangle& o) {
    r.x1 = std::max(r.x1, o.x1);
    r.y1 = std::max(r.y1, o.y1);
    r.x2 = std::max(std::min(r.x2, o.x2), r.x1);
    r.y2 = std::max(std::min(r.y2, o.y2), r.y1);
}

bool IntersectCorners(const Rectangle& a, const Rectangle& b, Rectangle* out) {
    int32 left = std::max(a.x1, b.x1);
    int32 right = std::min(a.x2, b.x2);
    int32 top = std::max(a.y1, b.y1);
    int32 bottom = std::min(a.y2, b.y2);
    if (left > right || top > bottom) return false;
    if (out) out->Set(left, top, right, bottom);
    return true;
}

void UnionCorners(Rectangle& r, const Rectangle& o) {
    r.x1 = std::min(r.x1, o.x1);
    r.y1 = std::min(r.y1, o.y1);
    r.x2 = std::max(r.x2, o.x2);
    r.y2 = std::max(r.y2, o.y2);
    r.area = r.Area();
}

}  // namespace

// ---------------------------------------------------------------- Rectangle

Rectangle::Rectangle(int32 x1_, int32 y1_, int32 x2_, int32 y2_, grip owner_)
    : x1(x1_), y1(y1_), x2(x2_), y2(y2_), owner(owner_) {}

Rectangle::Rectangle(const Rectangle& other)
    : x1(other.x1), y1(other.y1), x2(other.x2), y2(other.y2), owner(other.owner) {}

void Rectangle::Clear() {
    x1 = y1 = x2 = y2 = 0;
    owner = NULL_GRIP;
}

void Rectangle::Assign(const Rectangle& other) { AssignCorners(*this, other); }

void Rectangle::Print(const char* label) const {
    if (!Mono::Exists()) return;
    gMono->Out("%s[%d,%d - %d,%d o:%d]\n", label ? label : "", x1, y1, x2, y2, int(owner));
}

void Rectangle::Set(int32 x1_, int32 y1_, int32 x2_, int32 y2_) {
    x1 = x1_;
    y1 = y1_;
    x2 = x2_;
    y2 = y2_;
}

bool Rectangle::Contains(int32 x, int32 y) const {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

int32 Rectangle::Width() const { return Add(Sub(x2, x1), 1); }
int32 Rectangle::Height() const { return Add(Sub(y2, y1), 1); }
int32 Rectangle::Area() const { return Mul(Width(), Height()); }

void Rectangle::CopyAll(const Rectangle& other) { CopyBytes(other, kMaxImage); }

void Rectangle::CopyBytes(const Rectangle& source, size_t length) {
    // Works on the field images, never on the objects' memory: the class
    // dispatch of this object stays its own.
    uint8 from[kMaxImage];
    uint8 to[kMaxImage];
    size_t n = std::min({length, source.WriteImage(from), WriteImage(to)});
    std::memcpy(to, from, n);
    LoadImage(to);
}

void Rectangle::Clip(const Rectangle& other) { ClipCorners(*this, other); }

bool Rectangle::Intersect(const Rectangle& other, Rectangle* out) const {
    return IntersectCorners(*this, other, out);
}

bool Rectangle::IsEmpty() const { return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0; }

int32 Rectangle::UnionArea(const Rectangle& other) const {
    int32 w = Add(Sub(std::max(x2, other.x2), std::min(x1, other.x1)), 1);
    int32 h = Add(Sub(std::max(y2, other.y2), std::min(y1, other.y1)), 1);
    return Mul(w, h);
}

void Rectangle::Union(const Rectangle& other) { UnionCorners(*this, other); }

int Rectangle::Archive(uint16 mode, FILE* file) {
    if (!file) return 1;
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        WriteRecord(w);
        std::fwrite(w.data().data(), 1, w.size(), file);
    } else if (mode == RESTORE_READ) {
        uint8 buf[kRecordSize];
        if (std::fread(buf, 1, sizeof buf, file) == sizeof buf) {
            ByteReader r(buf, sizeof buf);
            ReadRecord(r);
        }
    }
    return 1;
}

void Rectangle::WriteRecord(ByteWriter& out) const {
    out.u32(reserved);
    out.i32(x1);
    out.i32(y1);
    out.i32(x2);
    out.i32(y2);
    out.i32(area);
    out.u32(uint32(owner));
}

bool Rectangle::ReadRecord(ByteReader& in) {
    if (!in.need(kRecordSize)) return false;
    reserved = in.u32();
    x1 = in.i32();
    y1 = in.i32();
    x2 = in.i32();
    y2 = in.i32();
    area = in.i32();
    owner = grip(in.u32());
    return true;
}

size_t Rectangle::WriteImage(uint8* out) const {
    Put32(out + 0, reserved);
    Put32(out + 4, uint32(x1));
    Put32(out + 8, uint32(y1));
    Put32(out + 12, uint32(x2));
    Put32(out + 16, uint32(y2));
    Put32(out + 20, uint32(area));
    Put32(out + 24, uint32(owner));
    return kRecordSize;
}

void Rectangle::LoadImage(const uint8* image) {
    reserved = Get32(image + 0);
    x1 = int32(Get32(image + 4));
    y1 = int32(Get32(image + 8));
    x2 = int32(Get32(image + 12));
    y2 = int32(Get32(image + 16));
    area = int32(Get32(image + 20));
    owner = grip(Get32(image + 24));
}

// ---------------------------------------------------------------- TClipRect

TClipRect::TClipRect(int32 x1_, int32 y1_, int32 x2_, int32 y2_, grip owner_)
    : Rectangle(x1_, y1_, x2_, y2_, owner_) {}

TClipRect::TClipRect(const Rectangle& inclusive)
    : Rectangle(inclusive.x1, inclusive.y1, Add(inclusive.x2, 1), Add(inclusive.y2, 1),
                inclusive.owner) {}

TClipRect::TClipRect(const TClipRect& other)
    : Rectangle(other.x1, other.y1, other.x2, other.y2, other.owner) {}

void TClipRect::Assign(const Rectangle& inclusive) {
    x1 = inclusive.x1;
    y1 = inclusive.y1;
    x2 = Add(inclusive.x2, 1);
    y2 = Add(inclusive.y2, 1);
    owner = inclusive.owner;
    area = Area();
}

bool TClipRect::Contains(int32 x, int32 y) const {
    return x1 <= x && x < x2 && y1 <= y && y < y2;
}

int32 TClipRect::Width() const { return Sub(x2, x1); }
int32 TClipRect::Height() const { return Sub(y2, y1); }

void TClipRect::Clip(const Rectangle& inclusive) {
    Clip(TClipRect(inclusive));
}

bool TClipRect::Intersect(const Rectangle& inclusive, Rectangle* out) const {
    if (IsEmpty()) return false;
    int32 left = std::max(x1, inclusive.x1);
    int32 right = std::min(Sub(x2, 1), inclusive.x2);
    int32 top = std::max(y1, inclusive.y1);
    int32 bottom = std::min(Sub(y2, 1), inclusive.y2);
    if (left > right || top > bottom) return false;
    if (out) out->Set(left, top, right, bottom);
    return true;
}

bool TClipRect::IsEmpty() const { return x2 == x1 || y2 == y1; }

int32 TClipRect::UnionArea(const Rectangle& inclusive) const {
    return UnionArea(TClipRect(inclusive));
}

void TClipRect::Union(const Rectangle& inclusive) { Union(TClipRect(inclusive)); }

void TClipRect::Assign(const TClipRect& other) { AssignCorners(*this, other); }

void TClipRect::Clip(const TClipRect& other) { ClipCorners(*this, other); }

bool TClipRect::Intersect(const TClipRect& other, TClipRect* out) const {
    return IntersectCorners(*this, other, out);
}

int32 TClipRect::UnionArea(const TClipRect& other) const {
    int32 w = Sub(std::max(x2, other.x2), std::min(x1, other.x1));
    int32 h = Sub(std::max(y2, other.y2), std::min(y1, other.y1));
    return Mul(w, h);
}

void TClipRect::Union(const TClipRect& other) { UnionCorners(*this, other); }

size_t TClipRect::WriteImage(uint8* out) const {
    size_t n = Rectangle::WriteImage(out);
    Put32(out + n, extra);
    return n + 4;
}

void TClipRect::LoadImage(const uint8* image) {
    Rectangle::LoadImage(image);
    extra = Get32(image + kRecordSize);
}
