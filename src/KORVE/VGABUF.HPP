// VGABuffer: an off-screen 8-bit buffer with a screen position. The graphics
// manager composes the sprites of one dirty area into it and copies it to the
// screen page; the mouse draws its cursor image through one.
#pragma once

#include "APIGRAPH.HPP"
#include "OBJECT.HPP"
#include "RECT.HPP"

class Scrimage;

class VGABuffer : public Object {
public:
    // Keeps a 320 x 400 block, or exactly width x height bytes when the area
    // is wider or taller than the screen.
    VGABuffer(uint32 width, uint32 height, int32 x, int32 y);
    // Everything 0, no block.
    VGABuffer();
    explicit VGABuffer(ReviveTag t) : Object(t) {}
    ~VGABuffer() override;

    // Re-targets the buffer: keeps its block when it is wide and tall enough,
    // else takes exactly width x height bytes; without a block takes 320 x
    // 400 (or exactly width x height when that is too small).
    void Reset(uint32 width, uint32 height, int32 x, int32 y);
    // Gives the block back, if any, and forgets it.
    void ReleasePixels();

    // Draws cel `cel` of the image resource in grip `res` into the target
    // area (buffer coordinates, inclusive) from source offset (sourceX,
    // sourceY); the sprite, when given, brings its scale and colour remap.
    // orientation: 64 mirror, 128 flip (16 and 32 only select the two-pass
    // path for scaled or packed cels). A cel that is not in the resource or
    // whose pixels do not fit its data is the fatal error "VGABuffer::Draw()
    // - bad cel %d of resource %d.%d: %s".
    void Draw(const Rectangle& target, int32 sourceX, int32 sourceY, grip res, int32 cel,
              const Scrimage* sprite, uint32 orientation, bool opaque, int32 scale);
    // Copies width x height pixels to the screen page at (x, y), clipped to
    // the page.
    void Blit();

    int32 X() const { return x_; }
    int32 Y() const { return y_; }
    uint32 Width() const { return width_; }
    uint32 Height() const { return height_; }
    uint32 AllocatedWidth() const { return allocWidth_; }
    uint32 AllocatedHeight() const { return allocHeight_; }
    uint32 Size() const { return size_; }
    grip Pixels() const { return pixels_; }
    // The block's address (null without one) and its size in bytes.
    uint8* Block() const;
    size_t BlockBytes() const;

private:
    void Take(uint32 width, uint32 height);
    void Draw(const CelImage& image, int32 number, uint8 type, const Rectangle& target, int32 sourceX,
              int32 sourceY, int32 cel, const Scrimage* sprite, uint32 orientation, bool opaque,
              int32 scale);

    int32 x_;
    int32 y_;
    uint32 width_;
    uint32 height_;
    uint32 allocWidth_;
    uint32 allocHeight_;
    uint32 size_;
    grip pixels_;
};

// --- Image resources as the drawing code reads them -----------------------

// The cel data of a loaded image resource (its header table and pixels, the
// cel count and packing word) with its identity; false when g is not a
// loaded resource.
struct ImageResource {
    CelImage image;
    uint8 type = 0;
    int32 number = 0;
};
bool AGetImageResource(grip g, ImageResource* out);
// Loads an image resource (fatal when it is missing or damaged) and returns
// its grip.
grip ALoadImageResource(uint8 type, int32 number);
// The grip of a loaded resource without loading it, 0 when it is not loaded.
grip AFindImageResource(uint8 type, int32 number);
// Releases a loaded resource and frees it.
void AReleaseImageResource(grip g);
