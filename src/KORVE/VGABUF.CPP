// VGA buffers; see VGABUF.HPP.
#include "VGABUF.HPP"

#include <algorithm>
#include <cstring>

#include "APIRES.HPP"
#include "MEMMGR.HPP"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "SCRIMAGE.HPP"
#include "os_buffers.hpp"
#include "video_linux.hpp"

namespace {

constexpr uint32 kFullWidth = 320;
constexpr uint32 kFullHeight = 400;

// A draw the blitters refused: the cel's data are damaged or the area lies
// outside the cel or the buffer. Reported at the caller's line.
void Drawn(CelBlitStatus s, int32 cel, int32 number, uint8 type, int line = __builtin_LINE()) {
    if (s != CelBlitStatus::Ok)
        ReportFatalErrorF(__FILE__, line, "VGABuffer::Draw() - bad cel %d of resource %d.%d: %s", cel, number,
                          type, CelBlitStatusText(s));
}

}  // namespace

VGABuffer::VGABuffer()
    : x_(0), y_(0), width_(0), height_(0), allocWidth_(0), allocHeight_(0), size_(0), pixels_(0) {
    SetName("VGABuffer");
}

VGABuffer::VGABuffer(uint32 width, uint32 height, int32 x, int32 y)
    : x_(x), y_(y), width_(width), height_(height), allocWidth_(0), allocHeight_(0),
      size_(width * height), pixels_(0) {
    SetName("VGABuffer");
    Take(kFullWidth, kFullHeight);
    if (width > kFullWidth || height > kFullHeight) {
        ReleasePixels();
        Take(width, height);
    }
}

VGABuffer::~VGABuffer() { ReleasePixels(); }

void VGABuffer::Take(uint32 width, uint32 height) {
    pixels_ = OsAllocArray(width, height);
    allocWidth_ = width;
    allocHeight_ = height;
}

void VGABuffer::ReleasePixels() {
    OsFreeIfSet(pixels_);
    pixels_ = 0;
    allocWidth_ = 0;
    allocHeight_ = 0;
}

void VGABuffer::Reset(uint32 width, uint32 height, int32 x, int32 y) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    size_ = width * height;
    if (pixels_) {
        if (allocWidth_ < width) {
            ReleasePixels();
            Take(width, height);
        } else if (allocHeight_ < height) {
            ReleasePixels();
            Take(width, height);
        }
        return;
    }
    Take(kFullWidth, kFullHeight);
    if (width > kFullWidth || height > kFullHeight) {
        ReleasePixels();
        Take(width, height);
    }
}

uint8* VGABuffer::Block() const {
    return pixels_ ? static_cast<uint8*>(OsDerefBuffer(pixels_)) : nullptr;
}

size_t VGABuffer::BlockBytes() const {
    if (!pixels_) return 0;
    // The block's real size bounds every write, whatever the fields say.
    return std::min<size_t>(size_t(allocWidth_) * allocHeight_, AGetGripSize(pixels_));
}

void VGABuffer::Blit() {
    uint8* block = Block();
    if (!block || allocWidth_ == 0) return;
    // Never more rows or columns than the block holds.
    const uint32 w = std::min(width_, allocWidth_);
    const uint32 h = std::min<uint32>(height_, uint32(BlockBytes() / allocWidth_));
    if (w == 0 || h == 0) return;
    VideoBlitToDraw(0, block, x_, y_, int(w), int(h), int(allocWidth_), 0);
}

void VGABuffer::Draw(const Rectangle& target, int32 sourceX, int32 sourceY, grip res, int32 cel,
                     const Scrimage* sprite, uint32 orientation, bool opaque, int32 scale) {
    ImageResource ir;
    if (!AGetImageResource(res, &ir)) APanicF("VGABuffer::Draw() - g%d is not an image resource", res);
    // The draw holds addresses inside the resource while a mirrored or
    // flipped draw takes its temporary block, whose allocation may purge:
    // the resource stays locked until the draw is done.
    gResMgr->Lock(res);
    Draw(ir.image, ir.number, ir.type, target, sourceX, sourceY, cel, sprite, orientation, opaque,
         scale);
    gResMgr->Unlock(res, false);
}

void VGABuffer::Draw(const CelImage& image, int32 number, uint8 type, const Rectangle& target,
                     int32 sourceX, int32 sourceY, int32 cel, const Scrimage* sprite,
                     uint32 orientation, bool opaque, int32 scale) {
    CelLocation loc;
    const CelCheck check = LocateCel(image, cel, &loc);
    if (check != CelCheck::Ok)
        APanicF("VGABuffer::Draw() - bad cel %d of resource %d.%d: %s", cel, number, type,
                CelCheckText(check));
    const int32 w = loc.header.width;
    const int32 h = loc.header.height;
    if (sprite) scale = sprite->Scale();

    uint32 flags = 0;
    if (image.packing & RES_PACK_TRLE) flags |= CEL_TRLE;
    if (image.packing & RES_PACK_SRLE) flags |= CEL_SRLE;
    if (scale != 256) flags |= CEL_SCALED;
    if (opaque) flags |= CEL_OPAQUE;
    uint32 orient = 0;
    if (orientation & 128) orient |= CEL_FLIP;
    if (orientation & 64) orient |= CEL_MIRROR;

    uint8* block = Block();
    const size_t blockBytes = BlockBytes();
    const bool packed = flags & (CEL_TRLE | CEL_SRLE);

    CelDrawRequest r;
    r.target = &target;
    r.stride = int32(allocWidth_);
    r.targetBase = block;
    r.targetSize = blockBytes;
    const int64_t at = int64_t(target.y1) * r.stride + target.x1;
    r.targetPixel = (block && at >= 0 && at < int64_t(blockBytes)) ? block + at : nullptr;

    if (orientation == 0 || !(flags & (CEL_SCALED | CEL_TRLE | CEL_SRLE))) {
        r.flags = flags | orient;
        r.sourceX = sourceX;
        r.sourceY = sourceY;
        r.celWidth = w;
        r.celHeight = h;
        r.source = loc.pixels;
        // A raw cel's reads stay inside its own pixels.
        r.sourceSize = packed ? loc.available : size_t(w) * h;
        r.sprite = sprite;
        r.scale = scale;
        if ((flags & CEL_SCALED) && orientation == 0 && sprite) {
            uint32 start = 0, count = 0;
            if (const uint8* table = sprite->RemapRange(&start, &count)) {
                r.flags |= CEL_REMAP;
                r.remapTable = table;
                r.remapStart = start;
                r.remapCount = count;
            }
        }
        Drawn(ATryDrawCel(r), cel, number, type);
        return;
    }

    // Two passes: the cel at its drawn size into a temporary block of
    // transparent pixels, then that block mirrored or flipped as a plain cel.
    // The block is as large as the cel and as its drawn size, whichever is
    // larger, so that a cel drawn larger than itself fits.
    if (flags & CEL_SRLE) ReportFatalError("CopyPixels doesn't handle SRLE", "src/KORVE/APIGRAPH.CPP", 304);
    const int64_t dw = (flags & CEL_SCALED) ? (scale > 0 ? (int64_t(w) * scale) >> 8 : 0) : w;
    const int64_t dh = (flags & CEL_SCALED) ? (scale > 0 ? (int64_t(h) * scale) >> 8 : 0) : h;
    if (dw <= 0 || dh <= 0) return;
    const int64_t bw = std::max<int64_t>(w, dw);
    const int64_t bh = std::max<int64_t>(h, dh);
    if (bw > 0xFFFF || bh > 0xFFFF)
        APanicF("VGABuffer::Draw() - cel %d of resource %d.%d is too large at scale %d", cel, number,
                type, scale);
    const grip temp = OsAllocArray(uint32(bw), uint32(bh));
    uint8* tb = static_cast<uint8*>(OsDerefBuffer(temp));
    const size_t tbBytes = size_t(bw) * size_t(bh);
    std::memset(tb, CEL_TRANSPARENT, tbBytes);

    const Rectangle whole(0, 0, int32(dw - 1), int32(dh - 1));
    CelDrawRequest first;
    first.flags = flags;
    first.target = &whole;
    first.stride = int32(bw);
    first.celWidth = w;
    first.celHeight = h;
    first.source = loc.pixels;
    first.sourceSize = packed ? loc.available : size_t(w) * h;
    first.targetBase = tb;
    first.targetPixel = tb;
    first.targetSize = tbBytes;
    first.scale = scale;
    const CelBlitStatus firstPass = ATryDrawCel(first);
    if (firstPass != CelBlitStatus::Ok) {
        OsFreeIfSet(temp);
        Drawn(firstPass, cel, number, type);
    }

    r.flags = (flags & ~(CEL_SCALED | CEL_TRLE | CEL_SRLE)) | orient;
    r.scale = 256;
    r.sourceX = sourceX;
    r.sourceY = sourceY;
    r.celWidth = int32(bw);
    r.celHeight = int32(bh);
    r.source = tb;
    r.sourceSize = tbBytes;
    r.sprite = sprite;
    const CelBlitStatus second = ATryDrawCel(r);
    OsFreeIfSet(temp);
    Drawn(second, cel, number, type);
}

// ---------------------------------------------------------------------------
// Image resources

bool AGetImageResource(grip g, ImageResource* out) {
    if (!gResMgr || g <= 0 || g >= GRIPS_MAX || gResMgr->EnsureLoaded(g, false) != g) return false;
    Resource* r = static_cast<Resource*>(ADeref(g));
    const uint32 gripSize = AGetGripSize(g);
    // The data behind the header, never past the grip's block.
    size_t size = r->Size();
    if (gripSize < RES_HEADER_BYTES) size = 0;
    else size = std::min<size_t>(size, gripSize - RES_HEADER_BYTES);
    out->image.data = r->Data();
    out->image.size = size;
    out->image.celCount = r->CelCount();
    out->image.packing = uint16(r->Packing() & (RES_PACK_TRLE | RES_PACK_SRLE));
    out->type = r->Type();
    out->number = r->Number();
    return true;
}

grip ALoadImageResource(uint8 type, int32 number) { return ALoad(type, number, false); }

grip AFindImageResource(uint8 type, int32 number) { return gResMgr ? AFindRes(type, number, false) : 0; }

void AReleaseImageResource(grip g) {
    if (gResMgr && g) AReleaseRes(g, true);
}
