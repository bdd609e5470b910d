// Sprites: Scrimage, the utilities frame and Guy; see SCRIMAGE.HPP.
#include "SCRIMAGE.HPP"

#include <algorithm>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "ARCHIVE.HPP"
#include "BYTES.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "VGABUF.HPP"

VRH_SAVABLE_CLASS(Scrimage);
VRH_SAVABLE_CLASS(Guy);

namespace {

bool WriteBytes(FILE* file, const ByteWriter& w) {
    return file && std::fwrite(w.data().data(), 1, w.size(), file) == w.size();
}

bool ReadBytes(FILE* file, uint8* out, size_t n) {
    return file && std::fread(out, 1, n, file) == n;
}

// Wraps like the machine's 32-bit arithmetic: positions from a saved game
// are not limited.
int32 Wrap(int64_t v) { return int32(uint32(uint64_t(v))); }

// Whether a picture as the data stores it holds the cel (true where the
// type has no cels or what it holds is not known); cels gets their count.
bool HoldsCel(uint8 type, int32 number, int32 cel, uint32* cels) {
    *cels = 0;
    if ((type != RES_CEL && type != RES_ANIM) || !AResStoredCels(type, number, cels)) return true;
    return cel >= 1 && uint32(cel) <= *cels;
}

// The 28-byte rectangle record behind a class word; a TClipRect adds its
// extra word.
void WriteRect(ByteWriter& w, const Rectangle& r) {
    w.u32(0);
    r.WriteRecord(w);
}

void WriteClip(ByteWriter& w, const TClipRect& r) {
    WriteRect(w, r);
    w.u32(r.extra);
}

void ReadRect(ByteReader& in, Rectangle& r) {
    in.u32();
    r.ReadRecord(in);
}

void ReadClip(ByteReader& in, TClipRect& r) {
    ReadRect(in, r);
    r.extra = in.u32();
}

}  // namespace

// ---------------------------------------------------------------------------
// Scrimage

Scrimage::Scrimage()
    : owner(0), x(0), y(0), originX(0), originY(0), resType(0), resNumber(0), cel(0), celCount(0),
      scale(256), screenRect(0, 0, 0, 0), reserved1(0), flags(0), priority(0), reserved2(0),
      reserved3(0), reserved4(0), prevArea(0, 0, 0, 0), clipArea(0, 0, 0, 0), remapTable(0),
      remapAddress(nullptr), remapStart(0), remapCount(0) {
    CID_ = CID_SCRIMAGE;
    SetName("Scrimage");
    prevArea.owner = OwnGrip();
}

Scrimage::Scrimage(ReviveTag t) : Object(t), screenRect(t), prevArea(t), clipArea(t) {}

Scrimage::~Scrimage() {
    // Never leave a dead grip in the display list.
    ACutScrim(this);
    FreeRunTimeRes();
}

void Scrimage::FreeRunTimeRes() {
    if (resNumber >= 0) return;
    if (grip g = AFindImageResource(resType, resNumber)) AReleaseImageResource(g);
}

void Scrimage::WriteRecord(ByteWriter& w) const {
    w.u8(0);
    w.i32(owner);
    w.i32(x);
    w.i32(y);
    w.i32(originX);
    w.i32(originY);
    w.u8(resType);
    w.zeros(3);
    w.i32(resNumber);
    w.i32(cel);
    w.i32(celCount);
    w.i32(scale);
    WriteRect(w, screenRect);
    w.u32(reserved1);
    w.u32(flags);
    w.i32(priority);
    w.u8(reserved2);
    w.zeros(3);
    w.u32(reserved3);
    w.u32(reserved4);
    WriteClip(w, prevArea);
    WriteClip(w, clipArea);
    w.i32(remapTable);
    w.u32(0);
    w.u32(remapStart);
    w.u32(remapCount);
}

bool Scrimage::ReadRecord(ByteReader& in) {
    if (!in.need(kRecordSize)) return false;
    in.u8();
    owner = in.i32();
    x = in.i32();
    y = in.i32();
    originX = in.i32();
    originY = in.i32();
    resType = in.u8();
    in.skip(3);
    resNumber = in.i32();
    cel = in.i32();
    celCount = in.i32();
    scale = in.i32();
    ReadRect(in, screenRect);
    reserved1 = in.u32();
    flags = in.u32();
    priority = in.i32();
    reserved2 = in.u8();
    in.skip(3);
    reserved3 = in.u32();
    reserved4 = in.u32();
    ReadClip(in, prevArea);
    ReadClip(in, clipArea);
    remapTable = in.i32();
    in.u32();  // the address is the grip's, found again below
    remapStart = in.u32();
    remapCount = in.u32();
    remapAddress = nullptr;
    return true;
}

int Scrimage::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        WriteRecord(w);
        WriteBytes(file, w);
    } else if (mode == RESTORE_READ) {
        uint8 buf[kRecordSize];
        if (ReadBytes(file, buf, kRecordSize)) {
            ByteReader in(buf, kRecordSize);
            ReadRecord(in);
        }
    } else if (mode == RESTORE_END) {
        uint32 start, count;
        remapAddress = const_cast<uint8*>(RemapRange(&start, &count));
    }
    return 1;
}

bool Scrimage::RestoreCheck(RestoreAudit& audit) {
    if (!Object::RestoreCheck(audit) || !audit.Names<TMovable>(owner, "Scrimage: its owner") ||
        !audit.NamesData(remapTable, 1, "Scrimage: its remap table"))
        return false;
    if (resNumber == 0) return true;
    if (!AResUsable(resType, resNumber))
        return audit.Fail("Scrimage: its picture %d.%d cannot be loaded", int(resNumber), int(resType));
    // The cel it shows is one the picture holds: every later look at it is
    // fatal otherwise (the drawing reads the cel of a cel resource too).
    uint32 cels = 0;
    if (!HoldsCel(resType, resNumber, cel, &cels))
        return audit.Fail("Scrimage: cel %d of picture %d.%d, which holds %u", int(cel), int(resNumber),
                          int(resType), unsigned(cels));
    // Nor does it count more cels than that: an animation steps up to its count.
    if (cels != 0 && celCount > 0 && uint32(celCount) > cels)
        return audit.Fail("Scrimage: %d cels counted of picture %d.%d, which holds %u", int(celCount),
                          int(resNumber), int(resType), unsigned(cels));
    return true;
}

void Scrimage::ListHostWords(HostWords& words) const {
    Object::ListHostWords(words);
    screenRect.ListLink(words);
    prevArea.ListLink(words);
    clipArea.ListLink(words);
    words.AddPointer(remapAddress);
}

void Scrimage::SetScreenRect(int32 x1, int32 y1, int32 x2, int32 y2) {
    screenRect.Set(x1, y1, x2, y2);
    screenRect.owner = OwnGrip();
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0)
        clipArea.Set(0, 0, 0, 0);
    else
        clipArea.Set(x1, y1, Wrap(int64_t(x2) + 1), Wrap(int64_t(y2) + 1));
    clipArea.owner = OwnGrip();
}

void Scrimage::UpdateRect() {
    const grip g = ALoadImageResource(resType, resNumber);
    ImageResource ir;
    if (!AGetImageResource(g, &ir)) APanicF("Scrimage::UpdateRect() - g%d is not an image resource", g);
    celCount = int32(ir.image.celCount);
    const int32 n = resType == 0 ? 1 : cel;
    CelLocation loc;
    const CelCheck check = LocateCel(ir.image, n, &loc);
    if (check == CelCheck::BadNumber)
        APanicF("Invalid cel number: %d (resource %d.%d has %d cels)", n, resNumber, resType, celCount);
    if (check != CelCheck::Ok)
        APanicF("Scrimage::UpdateRect() - bad cel %d of resource %d.%d: %s", n, resNumber, resType,
                CelCheckText(check));

    const int64_t s = scale;
    originX = Wrap((int64_t(loc.header.x) * s) >> 8);
    originY = Wrap((int64_t(loc.header.y) * s) >> 8);
    const int64_t sw = (int64_t(loc.header.width) * s) >> 8;
    const int64_t sh = (int64_t(loc.header.height) * s) >> 8;
    int64_t x1, y1, x2, y2;
    if (!(flags & SCRIM_MIRROR_MODE)) {
        x1 = int64_t(x) - originX;
        y1 = int64_t(y) - originY;
        x2 = x1 + sw - 1;
        y2 = y1 + sh - 1;
    } else if (flags & SCRIM_MIRROR) {
        x2 = int64_t(x) + originX;
        x1 = x2 - sw + 1;
        y1 = int64_t(y) - originY;
        y2 = y1 + sh - 1;
    } else {
        x1 = int64_t(x) - originX;
        x2 = x1 + sw - 1;
        y2 = int64_t(y) + originY;
        y1 = y2 - sh + 1;
    }
    screenRect.Set(Wrap(x1), Wrap(y1), Wrap(x2), Wrap(y2));
    screenRect.owner = OwnGrip();
    if (screenRect.x1 == 0 && screenRect.y1 == 0 && screenRect.x2 == 0 && screenRect.y2 == 0)
        clipArea.Set(0, 0, 0, 0);
    else
        clipArea.Set(screenRect.x1, screenRect.y1, Wrap(x2 + 1), Wrap(y2 + 1));
    clipArea.owner = OwnGrip();
}

void Scrimage::SetPrevRect(int32 x1, int32 y1, int32 x2, int32 y2) {
    prevArea.Set(x1, y1, x2, y2);
    prevArea.owner = OwnGrip();
}

void Scrimage::SetClip(int32 x1, int32 y1, int32 x2, int32 y2) {
    clipArea.Set(x1, y1, x2, y2);
    clipArea.owner = OwnGrip();
}

bool Scrimage::SetFlag(uint32 mask, bool on) {
    mask &= 0xFFFF;
    const bool was = (flags & mask) != 0;
    if (on)
        flags |= mask;
    else
        flags &= ~mask;
    return was;
}

bool Scrimage::TestFlag(uint32 mask) const { return (flags & mask) != 0; }

void Scrimage::SetRemap(uint32 start, uint32 count, grip table) {
    if (table) {
        if (start >= 256)
            count = 0;
        else if (start + count >= 256 || start + count < start)
            count = 256 - start;
        remapTable = table;
        remapStart = start;
        remapCount = count;
        remapAddress = static_cast<uint8*>(ADerefDebug(table));
    } else {
        remapTable = 0;
        remapAddress = nullptr;
        remapStart = 0;
        remapCount = 0;
    }
    SetFlag(SCRIM_CHANGED, true);
}

const uint8* Scrimage::RemapRange(uint32* start, uint32* count) const {
    *start = 0;
    *count = 0;
    if (!remapTable || remapStart >= 256 || !gMemMgr) return nullptr;
    // Only a data block serves as a table, and never past its end.
    if (gMemMgr->GripState(remapTable) != 3 || !(gMemMgr->GetFlags(remapTable) & GRIP_DATA)) return nullptr;
    const uint32 size = AGetGripSize(remapTable);
    uint32 n = std::min({remapCount, 256 - remapStart, size});
    if (n == 0) return nullptr;
    *start = remapStart;
    *count = n;
    return static_cast<const uint8*>(ADeref(remapTable));
}

const uint8* ASpriteRemap(const Scrimage* sprite, uint32* start, uint32* count) {
    return sprite->RemapRange(start, count);
}

// ---------------------------------------------------------------------------
// Guy

Guy::Guy() : reserved_(0), xStep_(6), yStep_(3), baseAnim_(0), autoScale_(0), inContext_(0) {
    CID_ = CID_GUY;
    SetName("Guy");
    scrim_.owner = OwnGrip();
}

Guy::~Guy() {
    // Cut here, while the Guy still answers GetScrim with its image, so that
    // the context forgets the image too.
    if (context_) {
        inContext_ = 0;
        if (Context* c = AFindObject<Context>(context_)) c->Cut(OwnGrip(), 7);
    }
}

int Guy::Archive(uint16 mode, FILE* file) {
    if (mode == SAVE_WRITE) {
        ByteWriter w;
        w.u32(reserved_);
        w.i32(xStep_);
        w.i32(yStep_);
        w.i32(baseAnim_);
        w.u8(autoScale_);
        w.u8(inContext_);
        return WriteBytes(file, w) ? 1 : 0;
    }
    if (mode == RESTORE_READ) {
        uint8 b[kRecordSize];
        if (!ReadBytes(file, b, sizeof b)) return 0;
        ByteReader in(b, sizeof b);
        reserved_ = in.u32();
        xStep_ = in.i32();
        yStep_ = in.i32();
        baseAnim_ = in.i32();
        autoScale_ = in.u8();
        inContext_ = in.u8();
        return 1;
    }
    return 0;
}

bool Guy::RestoreCheck(RestoreAudit& audit) {
    return Utilizer::RestoreCheck(audit) && audit.Member(scrim_, typeid(Scrimage)) &&
           scrim_.RestoreCheck(audit);
}

grip Guy::GetScrim() { return scrim_.OwnGrip(); }

void Guy::Hide() {
    ACutScrim(&scrim_);
    scrim_.SetFlag(SCRIM_HIDDEN, true);
}

void Guy::Show() {
    AAddScrim(&scrim_);
    scrim_.SetFlag(SCRIM_HIDDEN, false);
}

bool Guy::SetFlag(uint32 mask, bool on) { return scrim_.SetFlag(mask, on); }

bool Guy::TestFlag(uint32 mask) { return scrim_.TestFlag(mask); }

void Guy::AddToContext() {
    if (!context_) ReportFatalError("No context assigned to Object", __FILE__, 607);
    inContext_ = 1;
    AObject<Context>(context_)->Add(OwnGrip(), 7, 0x3fffffff);
}

void Guy::CutFromContext() {
    if (!context_) return;
    inContext_ = 0;
    AObject<Context>(context_)->Cut(OwnGrip(), 7);
}

void Guy::SetPos(int32 nx, int32 ny) {
    scrim_.x = nx;
    scrim_.y = ny;
    if (autoScale_ && gGraphicsMgr) scrim_.scale = gGraphicsMgr->Scales().ScaleAt(ny);
    UpdateRect();
    SetFlag(SCRIM_CHANGED, true);
}

void Guy::MoveBy(int32 dx, int32 dy) {
    SetPos(Wrap(int64_t(scrim_.x) + dx), Wrap(int64_t(scrim_.y) + dy));
    UpdateRect();
    SetFlag(SCRIM_CHANGED, true);
}

void Guy::SetRes(uint8 type, int32 number, int32 newCel) {
    ALoadImageResource(type, number);
    ChangeResUse(scrim_.resType, uint32(scrim_.resNumber), type, uint32(number));
    scrim_.resType = type;
    scrim_.resNumber = number;
    SetCel(newCel);
    UpdateRect();
    SetFlag(SCRIM_CHANGED, true);
}

void Guy::SetCel(int32 newCel) {
    if (newCel == 0) ReportFatalError("Invalid cel number: 0", __FILE__, 416);
    ImageResource ir;
    const grip g = ALoadImageResource(scrim_.resType, scrim_.resNumber);
    if (!AGetImageResource(g, &ir)) APanicF("Guy::SetCel() - g%d is not an image resource", g);
    const int32 count = int32(std::min<uint32>(ir.image.celCount, 0x7FFFFFFF));
    if (newCel == -1) newCel = count;
    if (newCel < 1 || newCel > count)
        APanicF("Invalid cel number: %d (resource %d.%d has %d cels)", newCel, scrim_.resNumber,
                scrim_.resType, count);
    if (newCel != scrim_.cel) {
        scrim_.cel = newCel;
        SetFlag(SCRIM_CHANGED, true);
    }
    UpdateRect();
}

bool Guy::CanShow(uint8 type, int32 number, int32 cel) {
    if ((type != RES_CEL && type != RES_ANIM) || !AResUsable(type, number)) return false;
    // -1 is the last cel, there when the picture holds any.
    uint32 cels = 0;
    return HoldsCel(type, number, cel == -1 ? 1 : cel, &cels);
}

void Guy::SetPriority(int32 p) {
    if (p == scrim_.priority) return;
    if (gGraphicsMgr) gGraphicsMgr->DisplayList().SetNeedsSort(true);
    scrim_.priority = p;
    for (ListNode* n = utilities_.FindKey(3); n; n = utilities_.NextKey(n, 3))
        AObject<Object>(grip(n->value))->SetReceivePriority(p);
    SetFlag(SCRIM_CHANGED, true);
}

void Guy::SetScale(int32 s) {
    if (s == scrim_.scale) return;
    scrim_.scale = s;
    UpdateRect();
    SetFlag(SCRIM_CHANGED, true);
}

void Guy::UpdateRect() { scrim_.UpdateRect(); }

void Guy::SetClip(int32 x1, int32 y1, int32 x2, int32 y2) {
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0)
        scrim_.clipArea.Set(scrim_.screenRect.x1, scrim_.screenRect.y1, scrim_.screenRect.x2,
                            scrim_.screenRect.y2);
    else
        scrim_.clipArea.Set(x1, y1, x2, y2);
    scrim_.clipArea.owner = scrim_.OwnGrip();
    SetFlag(SCRIM_CHANGED, true);
}

namespace {

// SetMirror and SetFlip: mode is the caller's mode bit, other the other one.
void Orient(Scrimage& s, uint32 mask, bool on, uint32 mode, uint32 other) {
    mask &= SCRIM_MIRROR | SCRIM_FLIP;
    if (on) {
        if (s.flags & other) s.flags &= ~(other | SCRIM_MIRROR | SCRIM_FLIP);
        s.flags |= mask | mode;
    } else {
        s.flags &= ~mask;
        if (!(s.flags & (SCRIM_MIRROR | SCRIM_FLIP))) s.flags &= ~mode;
    }
    s.flags |= SCRIM_CHANGED;
}

}  // namespace

void Guy::SetMirror(uint32 mask, bool on) {
    Orient(scrim_, mask, on, SCRIM_MIRROR_MODE, SCRIM_FLIP_MODE);
    UpdateRect();
}

void Guy::SetFlip(uint32 mask, bool on) {
    Orient(scrim_, mask, on, SCRIM_FLIP_MODE, SCRIM_MIRROR_MODE);
    UpdateRect();
}

void Guy::SetRemap(uint32 start, uint32 count, grip table) { scrim_.SetRemap(start, count, table); }

void Guy::Face(int32 dx, int32 dy) {
    const int32 number = baseAnim_ + 5 + (dy <= 0 ? 2 : 0) + (dx <= 0 ? 1 : 0);
    SetRes(1, number, 1);
}

void Guy::Stand() {
    const uint32 n = uint32(scrim_.resNumber) % 50;
    int32 offset = 0;
    switch (n) {
        case 0: case 1: case 3: case 5: offset = 0; break;
        case 2: case 6: case 9: offset = 9; break;
        case 4: case 8: offset = -2; break;
        case 7: offset = -1; break;
        default:
            if (gMono) gMono->Out("\nunknown stander from %d", scrim_.resNumber);
            offset = 0;
    }
    SetRes(1, baseAnim_ + offset, 1);
}

void Guy::FacePoint(int32 px, int32 py) {
    Face(Wrap(int64_t(scrim_.x) - px), Wrap(int64_t(scrim_.y) - py));
    Stand();
}
