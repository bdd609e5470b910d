// FadeTo: the screen tint that popups lay over everything outside their
// window. It takes one snapshot of the drawing page, remaps the pixels
// outside the kept rectangle to the nearest of the palette's first 16 colours
// after moving each colour percent of the way toward (r, g, b), and shows the
// result as two sprites (the upper and the lower half of the screen, each a
// dynamic cel), so nothing is recomputed while the popup stays open.
//
// Record (TMovable::Archive), 380 bytes little-endian: the two cel grips and
// their resource numbers (4 each), the upper and lower rectangles and the
// kept rectangle clipped to each half (28-byte records), the palette grip
// (4), the 256-entry remap table, 4 bytes 0.
#pragma once

#include "VRHGUY.HPP"

class FadeTo : public VRH_Guy {
public:
    static constexpr size_t kRecordSize = 380;

    FadeTo();
    explicit FadeTo(ReviveTag t)
        : VRH_Guy(t), lower_(t), upperRect_(t), lowerRect_(t), keptUpper_(t), keptLower_(t) {}
    ~FadeTo() override;
    int Archive(uint16 mode, FILE* file) override;
    bool RestoreCheck(RestoreAudit& audit) override;
    void ListHostWords(HostWords& words) const override;

    // A screen of width x height, tinted outside kept, shown at priority in
    // the context. A palette grip (a TPalette) of 0 is the fatal error
    // "FadeTo bad palette".
    void Start(int32 width, int32 height, int32 priority, grip context, grip palette, int32 percent,
               const Rectangle& kept, uint8 r, uint8 g, uint8 b);
    // Takes both sprites out of the context and frees the two cels.
    void Restore();

    // The table: each of the 256 colours of the palette (768 bytes) to the
    // nearest of entries 0 to 15 of its target (see above).
    static void BuildRemap(const uint8* palette, int32 percent, uint8 r, uint8 g, uint8 b,
                           uint8 out[256]);

    bool Started() const { return upperNumber_ != 0; }
    const uint8* Remap() const { return remap_; }
    int32 UpperCel() const { return upperNumber_; }
    int32 LowerCel() const { return lowerNumber_; }
    VRH_Guy& LowerGuy() { return lower_; }

private:
    grip upperCel_;
    int32 upperNumber_;
    grip lowerCel_;
    int32 lowerNumber_;
    VRH_Guy lower_;
    KeptRect<Rectangle> upperRect_;
    KeptRect<Rectangle> lowerRect_;
    KeptRect<Rectangle> keptUpper_;
    KeptRect<Rectangle> keptLower_;
    grip palette_;
    uint8 remap_[256];
};
