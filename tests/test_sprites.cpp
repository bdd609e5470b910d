// The graphics manager and the sprites on the builder's sample data, under
// SDL's dummy video driver: the video coming up through the manager, a scene
// of sprites composed by the update pass compared byte for byte with a plain
// reference painter, the dirty areas a move repaints, the sprites' own
// operations, bad cels, saving and restoring, and the screenshot.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "OBJECT.HPP"
#include "RESMGR.HPP"
#include "SAVEMGR.HPP"
#include "SCRIMAGE.HPP"
#include "TRLE.HPP"
#include "VGABUF.HPP"
#include "fatal_fixture.hpp"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "mkdata.hpp"
#include "res_fixture.hpp"
#include "video_linux.hpp"

namespace fs = std::filesystem;
using namespace vrhtest;
using testing::ExitedWithCode;

namespace {

// Resources of the sprite test scene (tools/mkdata_images.cpp).
constexpr int32 kBackdrop = 8800;  // CEL, 320 x 400 raw
constexpr int32 kBanner = 8801;    // ANIM, 4 raw cels 24 x 32, hot spot (12, 31)
constexpr int32 kBlob = 8802;      // ANIM, 3 TRLE cels 40 x 30, hot spot (20, 15)
constexpr int32 kWall = 8803;      // CEL, TRLE 120 x 50, hot spot (0, 0)
constexpr int32 kMark = 8804;      // ANIM, 2 raw cels 9 x 7, hot spots outside the cel
constexpr int32 kProbe = 8805;     // CEL, raw 20 x 30, hot spot (10, 30)
constexpr int32 kWalker = 8850;    // base of the walker's set
constexpr int32 kPalette = 8800;

using Bytes = std::vector<uint8>;

const uint8* DrawPage() { return VideoGetState().DrawPage; }

Bytes PageCopy() { return Bytes(DrawPage(), DrawPage() + VIDEO_PAGE_BYTES); }

// A cel's pixels, unpacked, as the reference painter reads them.
struct RefCel {
    int32 w = 0, h = 0;
    Bytes px;
};

RefCel CelPixels(uint8 type, int32 number, int32 cel) {
    ImageResource ir;
    EXPECT_TRUE(AGetImageResource(ALoadImageResource(type, number), &ir));
    CelLocation loc;
    EXPECT_EQ(LocateCel(ir.image, type == 0 ? 1 : cel, &loc), CelCheck::Ok);
    RefCel c;
    c.w = loc.header.width;
    c.h = loc.header.height;
    c.px.resize(size_t(c.w) * c.h);
    if (ir.image.packing & RES_PACK_TRLE)
        EXPECT_TRUE(TRLEDecodeCel(loc.pixels, loc.available, c.px.data(), c.px.size(), uint16(c.w), uint16(c.h)));
    else
        std::memcpy(c.px.data(), loc.pixels, c.px.size());
    return c;
}

// The plain reference painter: every listed image in priority order (equal
// priorities in the order they were shown), each screen pixel of its clip
// area straight from the rules: orientation counted from the far edge, the
// scale by nearest neighbour, 254 transparent, the side colours remapped for
// raw cels and for packed cels drawn mirrored or flipped. The first image
// (the backdrop) covers the screen, so it is the one drawn opaque into every
// dirty area.
Bytes ReferencePage(std::vector<Guy*> shown) {
    std::stable_sort(shown.begin(), shown.end(),
                     [](Guy* a, Guy* b) { return a->Scrim().priority < b->Scrim().priority; });
    Bytes page(VIDEO_PAGE_BYTES, 0);
    for (Guy* g : shown) {
        const Scrimage& s = g->Scrim();
        const RefCel cel = CelPixels(s.resType, s.resNumber, s.cel);
        ImageResource ir;
        AGetImageResource(ALoadImageResource(s.resType, s.resNumber), &ir);
        const bool packed = ir.image.packing & RES_PACK_TRLE;
        uint32 remapStart = 0, remapCount = 0;
        const uint8* remap = s.RemapRange(&remapStart, &remapCount);
        if (packed && !(s.flags & SCRIM_ORIENTATION)) remap = nullptr;
        const bool farEdges = s.flags & (SCRIM_MIRROR_MODE | SCRIM_FLIP_MODE);
        const int32 x1 = std::max({s.clipArea.x1, s.screenRect.x1, 0});
        const int32 x2 = std::min({s.clipArea.x2, s.screenRect.x2 + 1, 320});
        const int32 y1 = std::max({s.clipArea.y1, s.screenRect.y1, 0});
        const int32 y2 = std::min({s.clipArea.y2, s.screenRect.y2 + 1, 400});
        for (int32 y = y1; y < y2; ++y)
            for (int32 x = x1; x < x2; ++x) {
                int64_t col = farEdges && (s.flags & SCRIM_MIRROR) ? s.screenRect.x2 - x : x - s.screenRect.x1;
                int64_t row = farEdges && (s.flags & SCRIM_FLIP) ? s.screenRect.y2 - y : y - s.screenRect.y1;
                col = col * 256 / s.scale;
                row = row * 256 / s.scale;
                uint8 c = cel.px[size_t(row * cel.w + col)];
                if (c == CEL_TRANSPARENT) continue;
                if (remap && c >= remapStart && c < remapStart + remapCount) c = remap[c - remapStart];
                page[size_t(y) * 320 + x] = c;
            }
    }
    return page;
}

// Compares a page with an expectation, reporting the first pixel that
// differs by its position.
::testing::AssertionResult SamePage(const Bytes& got, const Bytes& want) {
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "first difference at x " << i % 320 << " y " << i / 320
                                                 << ": " << int(got[i]) << " instead of " << int(want[i]);
    return ::testing::AssertionSuccess();
}

// The engine's graphics on the sample data: the resource manager on the
// builder's data directory, the graphics manager (which starts the video)
// and the scene palette.
class Graphics : public testing::Test {
protected:
    Graphics() : cwd_(VRH_TEST_DATA_DIR) {
        gfx_ = new (NewSystem) GraphicsMgr(0x13);
        VideoSetPalette(AGetResData(ALoad(RES_PALETTE, kPalette, false)), 0, 255);
    }
    ~Graphics() override {
        for (Guy* g : guys_) delete g;
        AKillGraphics();
    }

    Guy* Sprite(uint8 type, int32 number, int32 cel, int32 x, int32 y, int32 priority, bool show = true) {
        Guy* g = new Guy;
        g->SetRes(type, number, cel);
        g->SetPos(x, y);
        g->SetPriority(priority);
        if (show) {
            g->Show();
            shown_.push_back(g);
        }
        guys_.push_back(g);
        return g;
    }

    // A remap table of the side colours 192 .. 199 in a data grip.
    grip SideTable(uint8 first) {
        grip t = AAlloc(8);
        for (int i = 0; i < 8; ++i) static_cast<uint8*>(ADeref(t))[i] = uint8(first + i);
        return t;
    }

    // The scene: the backdrop under raw and packed sprites at several
    // priorities, scaled down and up, mirrored, flipped, remapped, and cut by
    // every edge of the screen.
    void BuildScene() {
        Sprite(RES_CEL, kBackdrop, 1, 0, 0, 0);
        Guy* banner = Sprite(RES_ANIM, kBanner, 2, 60, 100, 10);
        banner->SetRemap(192, 8, SideTable(40));
        Guy* small = Sprite(RES_ANIM, kBanner, 3, 120, 150, 20);
        small->SetScale(180);
        small->SetMirror(SCRIM_MIRROR, true);
        small->SetRemap(192, 8, SideTable(60));
        Sprite(RES_ANIM, kBlob, 1, 200, 200, 15);
        Guy* big = Sprite(RES_ANIM, kBlob, 2, 250, 300, 25);
        big->SetScale(300);
        big->SetFlip(SCRIM_FLIP, true);
        big->SetRemap(192, 8, SideTable(80));  // a packed cel flipped: remapped
        Sprite(RES_CEL, kWall, 1, -30, -20, 5);    // cut at the top and the left
        Sprite(RES_CEL, kWall, 1, 260, 370, 30);   // cut at the right and the bottom
        Guy* low = Sprite(RES_ANIM, kBlob, 3, 5, 390, 12);
        low->SetScale(128);
        low->SetRemap(192, 8, SideTable(100));  // a packed cel unflipped: not remapped
        Guy* edge = Sprite(RES_ANIM, kBanner, 4, 315, 40, 8);
        edge->SetScale(200);
        edge->SetRemap(192, 8, SideTable(120));
        Guy* mark = Sprite(RES_ANIM, kMark, 1, 150, 50, 40);
        mark->SetMirror(SCRIM_MIRROR | SCRIM_FLIP, true);
        Guy* both = Sprite(RES_ANIM, kBlob, 1, 100, 260, 18);
        both->SetScale(200);
        both->SetMirror(SCRIM_MIRROR, true);
        Sprite(RES_ANIM, kBanner, 1, 110, 262, 18);  // same priority, shown later: on top
        Guy* clipped = Sprite(RES_ANIM, kBlob, 1, 30, 30, 22);
        clipped->SetClip(15, 20, 40, 35);
    }

    CwdGuard cwd_;
    ResMgrHolder res_;
    GraphicsMgr* gfx_ = nullptr;
    std::vector<Guy*> guys_;
    std::vector<Guy*> shown_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Video through the manager

TEST_F(Graphics, TheManagerStartsTheVideoAndSetsTheScreen) {
    const VideoState& v = VideoGetState();
    EXPECT_TRUE(v.initialised);
    EXPECT_NE(v.window, nullptr);
    EXPECT_NE(v.renderer, nullptr);
    EXPECT_NE(v.texture, nullptr);
    EXPECT_EQ(gGraphicsMgr, gfx_);
    EXPECT_EQ(AScreenMaxX(), 319);
    EXPECT_EQ(AScreenMaxY(), 399);
    EXPECT_EQ(gfx_->Mode(), 0x13);
    EXPECT_EQ(gfx_->Scales().ScaleAt(0), 128);
    EXPECT_EQ(gfx_->Scales().ScaleAt(400), 256);
    // The composition buffer holds nothing until a pass needs it.
    EXPECT_EQ(gfx_->Buffer().Pixels(), 0);
    AKillGraphics();
    EXPECT_EQ(gGraphicsMgr, nullptr);
    EXPECT_FALSE(VideoGetState().initialised);
    AKillGraphics();  // nothing left to delete
}

TEST(GraphicsVideo, AVideoThatCannotStartIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            new (NewSystem) GraphicsMgr(0);
        },
        ExitedWithCode(1), "Can't init video\\.");
}

// ---------------------------------------------------------------------------
// The update pass

TEST_F(Graphics, TheUpdatePassComposesTheSceneAsTheReferencePainterDoes) {
    BuildScene();
    AUpdateScreen();
    EXPECT_TRUE(SamePage(PageCopy(), ReferencePage(shown_)));
    // Nothing changed: a second pass draws nothing (a poisoned page stays so).
    VideoFillDraw(77);
    AUpdateScreen();
    EXPECT_TRUE(SamePage(PageCopy(), Bytes(VIDEO_PAGE_BYTES, 77)));
    for (Guy* g : shown_) {
        EXPECT_FALSE(g->TestFlag(SCRIM_NEW | SCRIM_CHANGED));
        EXPECT_EQ(g->Scrim().prevArea.x1, g->Scrim().clipArea.x1);
        EXPECT_EQ(g->Scrim().prevArea.y2, g->Scrim().clipArea.y2);
    }
}

namespace {

// Every pixel inside one of the areas equals the reference, every pixel
// outside them still holds the poison.
::testing::AssertionResult RepaintedExactly(const Bytes& page, const Bytes& ref,
                                            const std::vector<TClipRect>& areas, uint8 poison) {
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x) {
            bool inside = false;
            for (const TClipRect& a : areas) inside |= a.Contains(x, y);
            const uint8 want = inside ? ref[size_t(y) * 320 + x] : poison;
            if (page[size_t(y) * 320 + x] != want)
                return ::testing::AssertionFailure()
                       << (inside ? "inside" : "outside") << " the dirty areas at x " << x << " y " << y
                       << ": " << int(page[size_t(y) * 320 + x]) << " instead of " << int(want);
        }
    return ::testing::AssertionSuccess();
}

TClipRect ClipOf(const Guy* g) {
    const TClipRect& c = g->Scrim().clipArea;
    return TClipRect(std::max(c.x1, 0), std::max(c.y1, 0), std::min(c.x2, 320), std::min(c.y2, 400));
}

TClipRect Box(const TClipRect& a, const TClipRect& b) {
    return TClipRect(std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2));
}

}  // namespace

TEST_F(Graphics, MovingOneSpriteRepaintsOnlyItsOldAndNewAreas) {
    BuildScene();
    AUpdateScreen();
    constexpr uint8 kPoison = 3;

    // A short move: the old and the new area merge into their bounding box.
    Guy* banner = shown_[1];
    const TClipRect before = ClipOf(banner);
    VideoFillDraw(kPoison);
    banner->MoveBy(3, 2);
    AUpdateScreen();
    const TClipRect after = ClipOf(banner);
    EXPECT_TRUE(RepaintedExactly(PageCopy(), ReferencePage(shown_), {Box(before, after)}, kPoison));

    // A long move: two areas far apart stay two.
    const TClipRect from = ClipOf(banner);
    VideoFillDraw(kPoison);
    banner->SetPos(200, 120);
    AUpdateScreen();
    const TClipRect to = ClipOf(banner);
    EXPECT_TRUE(RepaintedExactly(PageCopy(), ReferencePage(shown_), {from, to}, kPoison));

    // A sprite cut half off the screen: only its part on the screen is repainted.
    Guy* wall = shown_[6];
    const TClipRect wallBefore = ClipOf(wall);
    VideoFillDraw(kPoison);
    wall->MoveBy(10, 0);
    AUpdateScreen();
    EXPECT_TRUE(RepaintedExactly(PageCopy(), ReferencePage(shown_), {Box(wallBefore, ClipOf(wall))}, kPoison));
}

TEST_F(Graphics, HidingShowingAndCelChangesRepaintTheirAreas) {
    BuildScene();
    AUpdateScreen();
    Guy* blob = shown_[3];
    const TClipRect area = ClipOf(blob);

    // Hidden: what lies beneath shows through.
    VideoFillDraw(9);
    blob->Hide();
    EXPECT_TRUE(blob->TestFlag(SCRIM_HIDDEN));
    shown_.erase(std::find(shown_.begin(), shown_.end(), blob));
    AUpdateScreen();
    EXPECT_TRUE(RepaintedExactly(PageCopy(), ReferencePage(shown_), {area}, 9));

    // Hidden and shown again in one pass: its area is repainted with it.
    blob->Show();
    shown_.push_back(blob);
    blob->SetPriority(15);
    AUpdateScreen();
    VideoFillDraw(9);
    blob->Hide();
    blob->Show();
    EXPECT_FALSE(blob->TestFlag(SCRIM_HIDDEN));
    AUpdateScreen();
    EXPECT_TRUE(RepaintedExactly(PageCopy(), ReferencePage(shown_), {area}, 9));

    // Another cel of the same size: the same area.
    VideoFillDraw(9);
    blob->SetCel(3);
    AUpdateScreen();
    EXPECT_TRUE(RepaintedExactly(PageCopy(), ReferencePage(shown_), {area}, 9));
}

TEST_F(Graphics, ASpriteDeletedWhileShownLeavesTheList) {
    BuildScene();
    AUpdateScreen();
    Guy* blob = shown_[3];
    const TClipRect area = ClipOf(blob);
    shown_.erase(std::find(shown_.begin(), shown_.end(), blob));
    guys_.erase(std::find(guys_.begin(), guys_.end(), blob));
    delete blob;
    VideoFillDraw(9);
    AUpdateScreen();
    EXPECT_TRUE(RepaintedExactly(PageCopy(), ReferencePage(shown_), {area}, 9));
}

TEST_F(Graphics, EqualPrioritiesKeepTheOrderTheyWereListedIn) {
    Sprite(RES_CEL, kBackdrop, 1, 0, 0, 0);
    std::vector<Guy*> same;
    for (int i = 0; i < 6; ++i) same.push_back(Sprite(RES_ANIM, kBanner, 1 + i % 4, 100 + 4 * i, 100, 7));
    Guy* top = Sprite(RES_ANIM, kBlob, 1, 110, 90, 9);
    Guy* under = Sprite(RES_ANIM, kBlob, 2, 120, 95, 3);
    for (int round = 0; round < 3; ++round) {
        // Every priority change asks for a sort; the equal ones never swap.
        top->SetPriority(round % 2 ? 9 : 8);
        under->SetPriority(round % 2 ? 3 : 2);
        AUpdateScreen();
        std::vector<grip> order;
        ScrimList& list = gfx_->DisplayList();
        for (uint32 at = list.Head(); at; at = list.NodeAt(at)->next) order.push_back(grip(list.NodeAt(at)->value));
        ASSERT_EQ(order.size(), 9u);
        EXPECT_EQ(order[1], under->GetScrim());
        for (int i = 0; i < 6; ++i) EXPECT_EQ(order[size_t(2 + i)], same[size_t(i)]->GetScrim()) << i;
        EXPECT_EQ(order[8], top->GetScrim());
    }
    VideoFillDraw(0);
    for (Guy* g : shown_) g->SetFlag(SCRIM_CHANGED, true);
    AUpdateScreen();
    EXPECT_TRUE(SamePage(PageCopy(), ReferencePage(shown_)));
}

// ---------------------------------------------------------------------------
// Sprite operations

TEST_F(Graphics, ScreenRectanglesFollowPositionScaleAndMirror) {
    Guy* g = Sprite(RES_CEL, kProbe, 1, 100, 100, 1, false);
    struct Case {
        int32 scale;
        bool mirror;
        int32 x1, y1, x2, y2;
    } cases[] = {
        {256, false, 90, 70, 109, 99},
        {128, false, 95, 85, 104, 99},
        {256, true, 91, 70, 110, 99},
        {512, false, 80, 40, 119, 99},
    };
    for (const Case& c : cases) {
        g->SetScale(c.scale);
        g->SetMirror(SCRIM_MIRROR, c.mirror);
        const Scrimage& s = g->Scrim();
        EXPECT_EQ(s.screenRect.x1, c.x1) << c.scale << (c.mirror ? " mirrored" : "");
        EXPECT_EQ(s.screenRect.y1, c.y1);
        EXPECT_EQ(s.screenRect.x2, c.x2);
        EXPECT_EQ(s.screenRect.y2, c.y2);
        EXPECT_EQ(s.clipArea.x1, c.x1);
        EXPECT_EQ(s.clipArea.x2, c.x2 + 1);
        EXPECT_EQ(s.clipArea.y2, c.y2 + 1);
        EXPECT_EQ(s.screenRect.owner, s.OwnGrip());
    }
    // Vertical mirror mode lays the rectangle out from the hot spot downwards.
    g->SetScale(256);
    g->SetMirror(SCRIM_MIRROR, false);
    g->SetMirror(SCRIM_FLIP, true);
    EXPECT_EQ(g->Scrim().screenRect.y1, 101);
    EXPECT_EQ(g->Scrim().screenRect.y2, 130);

    // The scale table drives a sprite with automatic scaling.
    g->SetMirror(SCRIM_FLIP, false);
    g->SetAutoScale(true);
    g->SetPos(100, 50);
    EXPECT_EQ(g->Scrim().scale, 128);
    g->SetPos(100, 235);
    EXPECT_EQ(g->Scrim().scale, 192);
    g->SetPos(100, 5000);
    EXPECT_EQ(g->Scrim().scale, 256);

    // All-zero clip corners copy the screen rectangle's corners as they are.
    g->SetClip(0, 0, 0, 0);
    EXPECT_EQ(g->Scrim().clipArea.x2, g->Scrim().screenRect.x2);
    g->SetClip(1, 2, 3, 4);
    EXPECT_EQ(g->Scrim().clipArea.x2, 3);
    EXPECT_TRUE(g->TestFlag(SCRIM_CHANGED));
}

TEST_F(Graphics, CelsPrioritiesAndRemaps) {
    Guy* g = Sprite(RES_ANIM, kBanner, 1, 50, 50, 1, false);
    g->SetFlag(SCRIM_CHANGED, false);
    g->SetCel(-1);
    EXPECT_EQ(g->Scrim().cel, 4);
    EXPECT_EQ(g->Scrim().celCount, 4);
    EXPECT_TRUE(g->TestFlag(SCRIM_CHANGED));
    g->SetFlag(SCRIM_CHANGED, false);
    g->SetCel(4);
    EXPECT_FALSE(g->TestFlag(SCRIM_CHANGED)) << "the same cel is no change";

    Guy* one = Sprite(RES_CEL, kWall, 1, 0, 0, 1, false);
    one->Scrim().cel = 3;  // as a caller may have left it
    one->SetFlag(SCRIM_CHANGED, false);
    one->SetCel(-1);
    EXPECT_EQ(one->Scrim().cel, 1);
    EXPECT_TRUE(one->TestFlag(SCRIM_CHANGED));

    // A priority set to what it is does nothing, not even the change mark.
    g->SetFlag(SCRIM_CHANGED, false);
    gfx_->DisplayList().SetNeedsSort(false);
    g->SetPriority(1);
    EXPECT_FALSE(g->TestFlag(SCRIM_CHANGED));
    EXPECT_FALSE(gfx_->DisplayList().NeedsSort());
    g->SetPriority(2);
    EXPECT_TRUE(g->TestFlag(SCRIM_CHANGED));
    EXPECT_TRUE(gfx_->DisplayList().NeedsSort());

    // The remap count never passes 256; no table clears all four.
    const grip table = SideTable(1);
    g->SetRemap(250, 20, table);
    EXPECT_EQ(g->Scrim().remapCount, 6u);
    EXPECT_EQ(g->Scrim().remapTable, table);
    uint32 start, count;
    EXPECT_NE(g->Scrim().RemapRange(&start, &count), nullptr);
    EXPECT_EQ(count, 6u) << "cut to the table's 8 bytes and to 256";
    g->SetRemap(192, 200, table);
    g->Scrim().RemapRange(&start, &count);
    EXPECT_EQ(count, 8u) << "never past the table's block";
    g->SetRemap(5, 5, 0);
    EXPECT_EQ(g->Scrim().remapTable, 0);
    EXPECT_EQ(g->Scrim().remapStart, 0u);
    EXPECT_EQ(g->Scrim().remapCount, 0u);
}

TEST_F(Graphics, MirrorAndFlipModes) {
    Guy* g = Sprite(RES_CEL, kProbe, 1, 100, 100, 1, false);
    auto orient = [&] { return g->Scrim().flags & SCRIM_ORIENTATION; };
    g->SetMirror(SCRIM_MIRROR, true);
    EXPECT_EQ(orient(), SCRIM_MIRROR_MODE | SCRIM_MIRROR);
    g->SetFlip(SCRIM_FLIP, true);
    EXPECT_EQ(orient(), SCRIM_FLIP_MODE | SCRIM_FLIP);
    g->SetFlip(SCRIM_FLIP, false);
    EXPECT_EQ(orient(), 0u);
    g->SetMirror(SCRIM_MIRROR | SCRIM_FLIP, true);
    g->SetMirror(SCRIM_MIRROR, false);
    EXPECT_EQ(orient(), SCRIM_MIRROR_MODE | SCRIM_FLIP);
    EXPECT_TRUE(g->TestFlag(SCRIM_CHANGED));
}

// A saved game brings a sprite's screen area as it was written; one larger
// than its cel (a damaged save) draws the cel and nothing beyond it, raw or
// packed, mirrored or not, instead of reading past the picture.
TEST_F(Graphics, AScreenAreaLargerThanItsCelDrawsOnlyTheCel) {
    Sprite(RES_CEL, kBackdrop, 1, 0, 0, 0);
    Guy* raw = Sprite(RES_ANIM, kBanner, 2, 60, 100, 10);
    Guy* mirrored = Sprite(RES_ANIM, kBanner, 3, 160, 100, 10);
    mirrored->SetMirror(SCRIM_MIRROR, true);
    Guy* packed = Sprite(RES_CEL, kWall, 1, 40, 250, 10);
    AUpdateScreen();
    const Bytes want = ReferencePage(shown_);
    ASSERT_TRUE(SamePage(PageCopy(), want));
    for (Guy* g : {raw, mirrored, packed}) {
        Scrimage& s = g->Scrim();
        s.screenRect.Set(s.screenRect.x1, s.screenRect.y1, s.screenRect.x2 + 70, s.screenRect.y2 + 40);
        s.clipArea.Set(s.clipArea.x1, s.clipArea.y1, s.clipArea.x2 + 70, s.clipArea.y2 + 40);
        s.SetFlag(SCRIM_CHANGED, true);
    }
    AUpdateScreen();
    EXPECT_TRUE(SamePage(PageCopy(), want));
}

TEST_F(Graphics, FacingAndStanding) {
    Guy* g = Sprite(RES_ANIM, kWalker, 1, 100, 100, 1, false);
    g->SetBaseAnim(kWalker);
    struct Face {
        int32 dx, dy, number;
    } faces[] = {{1, 1, kWalker + 5}, {0, 1, kWalker + 6}, {-3, 2, kWalker + 6},
                 {1, 0, kWalker + 7}, {0, 0, kWalker + 8}, {-1, -1, kWalker + 8}};
    for (const Face& f : faces) {
        g->Face(f.dx, f.dy);
        EXPECT_EQ(g->Scrim().resNumber, f.number) << f.dx << "," << f.dy;
        EXPECT_EQ(g->Scrim().cel, 1);
    }
    struct Stand {
        int32 from, to;
    } stands[] = {{kWalker + 5, kWalker}, {kWalker + 6, kWalker + 9}, {kWalker + 7, kWalker - 1},
                  {kWalker + 8, kWalker - 2}, {kWalker, kWalker}, {kWalker + 9, kWalker + 9},
                  {kWalker - 1, kWalker}};  // n = 49: unknown, offset 0
    for (const Stand& s : stands) {
        g->SetRes(RES_ANIM, s.from, 1);
        g->Stand();
        EXPECT_EQ(g->Scrim().resNumber, s.to) << "from " << s.from;
    }
    // A point right of and below the Guy gives dx < 0 and dy < 0, so base + 8,
    // and then its standing animation.
    g->FacePoint(130, 140);
    EXPECT_EQ(g->Scrim().resNumber, kWalker - 2);
}

TEST_F(Graphics, ContextsListTheirSpritesWhileActive) {
    Sprite(RES_CEL, kBackdrop, 1, 0, 0, 0);
    Context* room = new Context;
    Guy* g = Sprite(RES_ANIM, kBlob, 1, 100, 100, 5, false);
    g->SetContext(room->OwnGrip());
    g->AddToContext();
    EXPECT_TRUE(g->InContext());
    EXPECT_FALSE(gfx_->DisplayList().Holds(g->Scrim()));
    room->Activate(true);
    EXPECT_TRUE(gfx_->DisplayList().Holds(g->Scrim()));
    room->Activate(false);
    EXPECT_FALSE(gfx_->DisplayList().Holds(g->Scrim()));
    room->Activate(true);
    g->CutFromContext();
    EXPECT_FALSE(g->InContext());
    EXPECT_FALSE(gfx_->DisplayList().Holds(g->Scrim()));

    // A Guy deleted while in a context (here added by the context itself)
    // leaves the context's lists and the screen.
    Guy* member = new Guy;
    member->SetRes(RES_ANIM, kBlob, 1);
    room->Add(member->OwnGrip(), 7, 0);
    EXPECT_EQ(room->Scrims().Count(), 1);
    EXPECT_TRUE(gfx_->DisplayList().Holds(member->Scrim()));
    delete member;
    EXPECT_EQ(room->Scrims().Count(), 0);
    EXPECT_EQ(room->Receivers().Count(), 0);
    room->Activate(false);
    room->Activate(true);
    AUpdateScreen();
    delete room;

    Guy* loose = Sprite(RES_ANIM, kBlob, 1, 100, 100, 5, false);
    EXPECT_EXIT(loose->AddToContext(), ExitedWithCode(1), "No context assigned to Object");
}

TEST(VgaBuffer, KeepsAScreenSizedBlockUnlessTheAreaIsLarger) {
    auto expect = [](const VGABuffer& b, uint32 w, uint32 h, const char* what) {
        EXPECT_EQ(b.AllocatedWidth(), w) << what;
        EXPECT_EQ(b.AllocatedHeight(), h) << what;
        EXPECT_EQ(b.BlockBytes(), size_t(w) * h) << what;
    };
    VGABuffer small(100, 50, 10, 20);
    expect(small, 320, 400, "100 x 50");
    EXPECT_EQ(small.Size(), 5000u);
    EXPECT_EQ(small.X(), 10);
    const grip kept = small.Pixels();
    small.Reset(320, 400, 0, 0);
    EXPECT_EQ(small.Pixels(), kept) << "a block large enough stays";

    VGABuffer wide(400, 10, 0, 0);
    expect(wide, 400, 10, "400 x 10");
    wide.Reset(100, 500, 5, 6);
    expect(wide, 100, 500, "reset to 100 x 500");
    wide.Reset(90, 20, 0, 0);
    expect(wide, 100, 500, "narrower and shorter: kept");
    wide.Reset(101, 20, 0, 0);
    expect(wide, 101, 20, "wider than the block: exactly the area");

    wide.ReleasePixels();
    EXPECT_EQ(wide.Pixels(), 0);
    wide.Reset(10, 10, 0, 0);
    expect(wide, 320, 400, "without a block: the screen size");

    VGABuffer none;
    EXPECT_EQ(none.Pixels(), 0);
    EXPECT_EQ(none.Block(), nullptr);
    none.Blit();  // nothing to copy
}

// A mirrored or flipped draw of a packed or scaled cel takes a temporary
// block; when that allocation has to purge, the resource being drawn is not
// among what goes, and the picture is the one drawn without the pressure.
// The heap under the grips refuses once and spoils every block it frees.
int gRefusals = 0;
void* RefusingAlloc(size_t n) { return gRefusals-- > 0 ? nullptr : std::malloc(n); }
void SpoilingFree(void* p) {
    if (p) std::memset(p, 0x5A, malloc_usable_size(p));
    std::free(p);
}

TEST(VgaBuffer, AMirroredOrFlippedDrawKeepsItsSourceThroughAPurge) {
    CwdGuard cwd(VRH_TEST_DATA_DIR);
    ResMgrHolder mgr;
    struct Case {
        const char* what;
        int32 number, cel;
        uint32 orientation;
        int32 scale;
    };
    const Case cases[] = {
        {"packed, mirrored", 9002, 4, 64, 256},
        {"packed, flipped", 9002, 1, 128 | 32, 256},
        {"scaled down, mirrored", 9000, 7, 64, 128},
        {"scaled up, flipped", 9000, 1, 128 | 32, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const grip g = ALoad(RES_ANIM, c.number, false);
        ASSERT_EQ(static_cast<Resource*>(ADeref(g))->LockCount(), 0);
        ImageResource ir;
        ASSERT_TRUE(AGetImageResource(g, &ir));
        CelLocation loc;
        ASSERT_EQ(LocateCel(ir.image, c.cel, &loc), CelCheck::Ok);
        const Rectangle area(0, 0, (loc.header.width * c.scale >> 8) - 1,
                             (loc.header.height * c.scale >> 8) - 1);
        VGABuffer reference(64, 64, 0, 0), pressed(64, 64, 0, 0);
        std::memset(reference.Block(), 7, reference.BlockBytes());
        std::memset(pressed.Block(), 7, pressed.BlockBytes());
        reference.Draw(area, 0, 0, g, c.cel, nullptr, c.orientation, false, c.scale);

        gRefusals = 1;
        DbgSetHeap(RefusingAlloc, SpoilingFree);
        pressed.Draw(area, 0, 0, g, c.cel, nullptr, c.orientation, false, c.scale);
        DbgSetHeap(nullptr, nullptr);
        EXPECT_EQ(gRefusals, -1) << "the heap refused once";
        EXPECT_EQ(mgr->Find(RES_ANIM, c.number, false), g) << "the drawn resource stayed";
        EXPECT_EQ(static_cast<Resource*>(ADeref(g))->LockCount(), 0) << "and is unlocked again";
        EXPECT_EQ(std::memcmp(pressed.Block(), reference.Block(), pressed.BlockBytes()), 0);
        mgr->PurgeAll();
    }
}

// Every picture the builder writes is one the engine can draw: each cel of
// each CEL and ANIM of the listing is found in its resource and drawn.
TEST(SampleData, EveryPictureOfTheDataSetDraws) {
    CwdGuard cwd(VRH_TEST_DATA_DIR);
    std::vector<mkdata::ListedResource> listing;
    ASSERT_TRUE(mkdata::ReadListing("mkdata.lst", &listing));
    ResMgrHolder mgr;
    int cels = 0;
    for (const auto& l : listing) {
        if (l.type != RES_CEL && l.type != RES_ANIM) continue;
        SCOPED_TRACE(l.line);
        const grip g = ALoad(uint8(l.type), int32(l.number), false);
        ImageResource ir;
        ASSERT_TRUE(AGetImageResource(g, &ir));
        ASSERT_GT(ir.image.celCount, 0u);
        for (uint32 c = 1; c <= ir.image.celCount; ++c) {
            CelLocation loc;
            ASSERT_EQ(LocateCel(ir.image, int32(c), &loc), CelCheck::Ok) << "cel " << c;
            if (loc.header.width == 0 || loc.header.height == 0) continue;
            VGABuffer buffer(loc.header.width, loc.header.height, 0, 0);
            buffer.Draw(Rectangle(0, 0, loc.header.width - 1, loc.header.height - 1), 0, 0, g,
                        int32(c), nullptr, 0, false, 256);
            ++cels;
        }
        mgr->PurgeAll();
    }
    EXPECT_GT(cels, 20);
}

TEST(ScrimageRevive, TheRectanglesGetTheirClassBackAndKeepTheirFields) {
    // A restore brings an image's bytes back with whatever stood in its
    // rectangles' class links; reviving makes the links anew.
    alignas(Scrimage) unsigned char where[sizeof(Scrimage)];
    Scrimage* s = new (where) Scrimage;
    s->screenRect.Set(1, 2, 30, 40);
    s->prevArea.Set(3, 4, 50, 60);
    s->clipArea.Set(5, 6, 70, 80);
    s->clipArea.area = 1234;
    s->clipArea.extra = 99;
    const grip own = s->OwnGrip();
    for (Rectangle* r : {static_cast<Rectangle*>(&s->screenRect), static_cast<Rectangle*>(&s->prevArea),
                         static_cast<Rectangle*>(&s->clipArea)})
        std::memset(static_cast<void*>(r), 0xA5, sizeof(void*));
    const SavableClass* c = ObjectMgr::FindClass(typeid(Scrimage));
    ASSERT_NE(c, nullptr);
    c->revive(where);
    EXPECT_EQ(s->OwnGrip(), own);
    EXPECT_EQ(s->screenRect.Width(), 30);   // Rectangle: inclusive
    EXPECT_EQ(s->prevArea.Width(), 47);     // TClipRect: half-open
    EXPECT_EQ(s->clipArea.Height(), 74);
    EXPECT_EQ(s->clipArea.area, 1234);
    EXPECT_EQ(s->clipArea.extra, 99u);
    EXPECT_TRUE(s->screenRect.Contains(30, 40));
    EXPECT_FALSE(s->clipArea.Contains(70, 80));
    s->~Scrimage();
}

// ---------------------------------------------------------------------------
// Bad cels

TEST_F(Graphics, BadCelNumbersAreFatal) {
    Guy* g = Sprite(RES_ANIM, kBanner, 1, 50, 50, 1, false);
    EXPECT_EXIT(g->SetCel(0), ExitedWithCode(1), "Invalid cel number: 0");
    EXPECT_EXIT(g->SetCel(5), ExitedWithCode(1), "Invalid cel number: 5 \\(resource 8801\\.1 has 4 cels\\)");
    EXPECT_EXIT(g->SetCel(-2), ExitedWithCode(1), "Invalid cel number: -2");
    // A cel number restored from a saved game is checked where it is used.
    g->Show();
    g->Scrim().cel = 9;
    EXPECT_EXIT(AUpdateScreen(), ExitedWithCode(1), "VGABuffer::Draw\\(\\) - bad cel 9 of resource 8801\\.1: no such cel");
    EXPECT_EXIT(g->UpdateRect(), ExitedWithCode(1), "Invalid cel number: 9");
}

namespace {

// An image resource of one cel in a scratch data directory.
StoredRes ImageRes(uint8 type, uint32 number, uint16 w, uint16 h, const Bytes& pixels, bool trle) {
    Bytes data(CEL_HEADER_BYTES);
    WriteCelHeader(data.data(), CelHeader{0, 0, w, h, 0, 0});
    data.insert(data.end(), pixels.begin(), pixels.end());
    StoredRes r = Plain(type, number, data);
    r.cels = 1;
    if (trle) r.flags = RES_PACK_TRLE;
    return r;
}

}  // namespace

TEST(GraphicsBadData, DamagedCelsGiveErrorsNamingTheResource) {
    ResDir dir;
    Bytes raw(6 * 4, 17);
    Bytes good;
    ASSERT_TRUE(TRLEEncode(good, Bytes(12 * 3, 5), 12, 3));
    Bytes cut(good.begin(), good.begin() + long(TRLE_TableSize(3)) + 3);  // the last rows run out
    dir.Stuff("MAIN", {ImageRes(RES_CEL, 1, 6, 4, raw, false),
                       ImageRes(RES_CEL, 2, 6, 5, raw, false),  // one row more than its data
                       ImageRes(RES_CEL, 3, 12, 3, cut, true),
                       ImageRes(RES_CEL, 4, 700, 1, Bytes(20, 0), true),  // too wide to unpack
                       ImageRes(RES_CEL, 5, 6, 4, raw, false)});
    dir.Finish();
    ResMgrHolder res;
    GraphicsMgr* gfx = new (NewSystem) GraphicsMgr(0);
    Guy* g = new Guy;
    g->SetRes(RES_CEL, 1, 1);
    EXPECT_EXIT(g->SetRes(RES_CEL, 2, 1), ExitedWithCode(1),
                "Scrimage::UpdateRect\\(\\) - bad cel 1 of resource 2\\.0: pixels run past the data");
    EXPECT_EXIT(g->SetRes(RES_CEL, 4, 1), ExitedWithCode(1),
                "Scrimage::UpdateRect\\(\\) - bad cel 1 of resource 4\\.0: packed cel wider than 640");
    g->SetRes(RES_CEL, 3, 1);  // its row table is whole: it is set up
    g->SetPos(10, 10);
    g->Show();
    EXPECT_EXIT(AUpdateScreen(), ExitedWithCode(1),
                "VGABuffer::Draw\\(\\) - bad cel 1 of resource 3\\.0: packed row damaged");
    // Reported at the line of the draw that was refused, not inside its helper.
    vrhtest::FatalReport r = vrhtest::CatchFatal([] { AUpdateScreen(); });
    EXPECT_TRUE(vrhtest::RaisedAtItsLine(r, "Drawn(ATryDrawCel(r)")) << r.file << ":" << r.line;
    g->SetMirror(SCRIM_MIRROR, true);  // the two-pass path checks its rows the same way
    EXPECT_EXIT(AUpdateScreen(), ExitedWithCode(1), "packed row damaged");
    r = vrhtest::CatchFatal([] { AUpdateScreen(); });
    EXPECT_TRUE(vrhtest::RaisedAtItsLine(r, "Drawn(")) << r.file << ":" << r.line;
    delete g;
    delete gfx;
}

// ---------------------------------------------------------------------------
// Saving and restoring

TEST_F(Graphics, SpritesKeepTheirStateThroughASaveAndARestore) {
    ScratchDir saves;
    EnvGuard env;
    env.Set("APPDATA", saves.path().string());
    env.Set("LOCALAPPDATA", std::nullopt);
    OsForgetSaveDir();
    // The program's order: objects and memory first, then the managers.
    SaveMgr mgr(&ObjectMgr::SaveCallback, "objects and grips");
    ASSERT_EQ(mgr.Register(&ResourceMgr::SaveCallback), 0);
    ASSERT_EQ(mgr.Register(&GraphicsMgr::SaveCallback), 0);

    BuildScene();
    AUpdateScreen();
    const Bytes page = ReferencePage(shown_);
    Guy* g = shown_[2];
    g->SetSteps(4, 9);
    g->SetBaseAnim(kWalker);
    g->SetAutoScale(false);
    const grip guyGrip = g->OwnGrip();
    ByteWriter record;
    g->Scrim().WriteRecord(record);
    std::vector<grip> shownGrips;
    for (Guy* s : shown_) shownGrips.push_back(s->OwnGrip());
    gfx_->Scales().SetScreenRows();
    uint8 palette[768];
    VideoGetPalette(palette, 0, 255);

    ASSERT_EQ(mgr.Save(1, 1, 2, 3, "sprites"), SAVE_OK);
    // The running game changes after the save.
    g->SetPos(5, 5);
    g->SetSteps(1, 1);
    VideoSetPalette(Bytes(768, 0).data(), 0, 255);
    ASSERT_EQ(mgr.Load(1, 0, 0, 0), SAVE_OK);

    // The restored Guy is the saved one, in its class, with its fields.
    Guy* back = AObject<Guy>(guyGrip);
    EXPECT_EQ(back->XStep(), 4);
    EXPECT_EQ(back->YStep(), 9);
    EXPECT_EQ(back->BaseAnim(), kWalker);
    ByteWriter restored;
    back->Scrim().WriteRecord(restored);
    EXPECT_EQ(restored.data(), record.data());
    EXPECT_EQ(back->GetScrim(), back->Scrim().OwnGrip());
    // The display list is empty until the sprites are listed again.
    EXPECT_EQ(gfx_->DisplayList().Count(), 0);
    // The palette of the save is the screen's again.
    uint8 now[768];
    VideoGetPalette(now, 0, 255);
    EXPECT_EQ(0, std::memcmp(now, palette, 768));

    // Listed again, the restored sprites draw the saved screen.
    guys_.clear();
    shown_.clear();
    for (grip s : shownGrips) {
        Guy* r = AObject<Guy>(s);
        r->Show();
        shown_.push_back(r);
        guys_.push_back(r);
    }
    VideoFillDraw(0);
    AUpdateScreen();
    EXPECT_TRUE(SamePage(PageCopy(), page));
    OsForgetSaveDir();
}

TEST_F(Graphics, ARestoreThatFailsLeavesTheSpritesListed) {
    ScratchDir saves;
    EnvGuard env;
    env.Set("APPDATA", saves.path().string());
    env.Set("LOCALAPPDATA", std::nullopt);
    OsForgetSaveDir();
    SaveMgr mgr(&ObjectMgr::SaveCallback, "objects and grips");
    ASSERT_EQ(mgr.Register(&ResourceMgr::SaveCallback), 0);
    ASSERT_EQ(mgr.Register(&GraphicsMgr::SaveCallback), 0);
    BuildScene();
    AUpdateScreen();
    ASSERT_EQ(mgr.Save(2, 1, 2, 3, "sprites"), SAVE_OK);
    // The file is cut inside the grips: the restore fails after the manager's
    // records were read.
    const fs::path file = fs::path(OsSaveDir()) / "2.sav";
    fs::resize_file(file, fs::file_size(file) - 10);
    const int listed = gfx_->DisplayList().Count();
    EXPECT_NE(mgr.Load(2, 0, 0, 0), SAVE_OK);
    EXPECT_EQ(gfx_->DisplayList().Count(), listed);
    VideoFillDraw(0);
    for (Guy* g : shown_) g->SetFlag(SCRIM_CHANGED, true);
    AUpdateScreen();
    EXPECT_TRUE(SamePage(PageCopy(), ReferencePage(shown_)));
    OsForgetSaveDir();
}

TEST_F(Graphics, TheManagersRecordRoundTripsAndRefusesShortFiles) {
    gfx_->Scales().SetScreenRows();
    FILE* f = std::tmpfile();
    ASSERT_EQ(GraphicsMgr::SaveCallback(SAVE_WRITE, f), 0);
    const long size = std::ftell(f);
    // 3228 bytes, the node block's grip, the scale table, 2 list bytes, the palette.
    EXPECT_GT(size, long(3228 + 1282 + 2 + 769));
    for (long cut : {0L, 100L, 3228L + 10, size - 1}) {
        FILE* g = std::tmpfile();
        std::vector<char> bytes(static_cast<size_t>(size));
        std::rewind(f);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fwrite(bytes.data(), 1, size_t(cut), g);
        std::rewind(g);
        EXPECT_EQ(GraphicsMgr::SaveCallback(RESTORE_READ, g), 1) << "cut at " << cut;
        std::fclose(g);
    }
    std::rewind(f);
    EXPECT_EQ(GraphicsMgr::SaveCallback(RESTORE_READ, f), 0);
    EXPECT_EQ(std::ftell(f), size);
    std::fclose(f);
}

// ---------------------------------------------------------------------------
// The screenshot, through the manager

TEST_F(Graphics, TheScreenshotAtThe120thPresentShowsTheComposedScene) {
    ScratchDir dir;
    const fs::path shot = dir.path() / "scene.ppm";
    EnvGuard env;
    env.Set("VRH_SCREENSHOT", shot.string());
    env.Set("VRH_SCREENSHOT_MS", std::nullopt);
    env.Set("VRH_SCREENSHOT_FRAME", std::nullopt);
    VideoResetScreenshotForTest();
    BuildScene();
    for (int frame = 0; frame < 120; ++frame) {
        // A sprite moves every frame, so every present shows a changed screen.
        shown_[1]->MoveBy(frame % 2 ? 1 : -1, 0);
        AUpdateScreen();
        EXPECT_EQ(fs::exists(shot), false) << "written early, at present " << frame;
        VideoPresentCurrent();
    }
    ASSERT_TRUE(fs::exists(shot));
    std::ifstream in(shot, std::ios::binary);
    const std::string ppm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "P6\n320 400\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 384000);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    const Bytes page = PageCopy();
    EXPECT_TRUE(SamePage(page, ReferencePage(shown_)));
    uint8 palette[768];
    VideoGetPalette(palette, 0, 255);
    for (size_t i = 0; i < page.size(); ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(uint8(ppm[header.size() + 3 * i + size_t(k)]), palette[3 * page[i] + size_t(k)]) << i;
    // Kept for looking at: VRH_KEEP_SHOT names a place to copy it to.
    if (const char* keep = std::getenv("VRH_KEEP_SHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}
