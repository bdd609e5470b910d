// The mouse: the software cursor drawn from the builder's animation 9000 over
// the screen page, the input ring, motion and buttons into engine events, the
// rubber band from animation 9001, holding, hiding and the saved record.
// Everything runs on the dummy video driver with the sample data set.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BYTES.HPP"
#include "EVENTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "key_event.hpp"
#include "RESMGR.HPP"
#include "RESOURCE.HPP"
#include "SAVEMGR.HPP"
#include "file_fixture.hpp"
#include "file_linux.hpp"
#include "input_linux.hpp"
#include "res_fixture.hpp"
#include "video_linux.hpp"

namespace {

constexpr uint8 kAnim = 1;

// A cel as the resource holds it, read here on its own.
struct RawCel {
    int32 hotX = 0, hotY = 0;
    int width = 0, height = 0;
    std::vector<uint8> pixels;
    uint8 At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

RawCel ReadRawCel(uint32 number, uint32 cel) {
    const uint8* data = nullptr;
    size_t size = 0;
    uint32 cels = 0;
    uint16 packing = 0;
    MouseLoadImage(kAnim, number, &data, &size, &cels, &packing);
    EXPECT_EQ(packing, 0) << "raw cels";
    ByteReader in(data, size);
    in.seek(18 * (cel - 1));
    RawCel c;
    c.hotX = in.i32();
    c.hotY = in.i32();
    c.width = in.u16();
    c.height = in.u16();
    in.u16();
    const uint32 offset = in.u32();
    in.seek(18 * cels + offset);
    c.pixels.resize(size_t(c.width) * c.height);
    in.bytes(c.pixels.data(), c.pixels.size());
    EXPECT_TRUE(in.ok());
    return c;
}

std::vector<uint8> PatternPage() {
    std::vector<uint8> p(VIDEO_PAGE_BYTES);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8((i * 7 + i / 320) % 251);  // never 254
    return p;
}

std::vector<uint8> Page() {
    const uint8* p = VideoGetState().DrawPage;
    return std::vector<uint8>(p, p + VIDEO_PAGE_BYTES);
}

uint8 PageAt(int x, int y) { return VideoGetState().DrawPage[size_t(y) * VIDEO_WIDTH + x]; }

// Pixels of the page that differ from `want`, as (x, y) pairs.
std::vector<std::pair<int, int>> Differences(const std::vector<uint8>& want) {
    std::vector<std::pair<int, int>> out;
    const std::vector<uint8> now = Page();
    for (int i = 0; i < VIDEO_PAGE_BYTES; ++i)
        if (now[size_t(i)] != want[size_t(i)]) out.emplace_back(i % VIDEO_WIDTH, i / VIDEO_WIDTH);
    return out;
}

struct Event {
    int type, value, x, y;
    uint16 shift;
    bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.type << ", " << e.value << ", " << e.x << ", " << e.y << ", " << e.shift << "}";
}

// Takes every queued input event out of the event manager.
std::vector<Event> TakeEvents() {
    std::vector<Event> out;
    while (gEventMgr->QueuedEvents() > 0) {
        Message m;
        gEventMgr->WaitEvent(&m);
        out.push_back({m.EvType(), m.value, m.x, m.y, m.ShiftFlags()});
    }
    return out;
}

// A save directory of the test's own, forgotten again at the end.
struct TestSaves {
    vrhtest::ScratchDir dir;
    vrhtest::EnvGuard env;
    TestSaves() {
        env.Set("APPDATA", dir.path().string());
        env.Set("LOCALAPPDATA", std::nullopt);
        OsForgetSaveDir();
    }
    ~TestSaves() { OsForgetSaveDir(); }
    std::filesystem::path Slot(int n) const {
        return dir.path() / "Varnhold" / (std::to_string(n) + ".sav");
    }
};

class MouseTest : public testing::Test {
protected:
    void SetUp() override {
        cwd_ = std::make_unique<vrhtest::CwdGuard>(VRH_TEST_DATA_DIR);
        res_ = std::make_unique<vrhtest::ResMgrHolder>();
        events_ = new (NewSystem) EventMgr(64, 64);
        graphics_ = new (NewSystem) GraphicsMgr(0x13);
        ASSERT_TRUE(VideoGetState().initialised);
        pattern_ = PatternPage();
        VideoBlitToDraw(0, pattern_.data(), 0, 0, VIDEO_WIDTH, VIDEO_HEIGHT, VIDEO_WIDTH, 0);
        mouse_ = new (NewSystem) MouseInt;
        ASSERT_EQ(AMouseInt(), mouse_);
        while (MouseInt::QueuedReports()) MouseInt::Poll();
    }
    void TearDown() override {
        delete mouse_;
        delete graphics_;
        delete events_;
        res_.reset();
        cwd_.reset();
    }
    // The program's start: resolution, arrow cursor, shown.
    void StartShown() {
        mouse_->SetResolution(0, 0, 319, 399);
        mouse_->SetCursor(kAnim, 9000, 1, 256);
        mouse_->ForceShowCount(0);
    }
    // Moves by whole game pixels through the ring.
    void Move(int dx, int dy) {
        MouseInt::PushMotion(dx * 2, dy);
        MouseInt::Poll();
    }
    // Where the cursor cel covers the page with the cursor at (x, y): every
    // pixel of the page as it must be.
    std::vector<uint8> Expected(const RawCel& cel, int x, int y) const {
        std::vector<uint8> want = pattern_;
        for (int r = 0; r < cel.height; ++r)
            for (int c = 0; c < cel.width; ++c) {
                const int px = x - cel.hotX + c, py = y - cel.hotY + r;
                if (px < 0 || py < 0 || px >= VIDEO_WIDTH || py >= VIDEO_HEIGHT) continue;
                if (cel.At(c, r) != 254) want[size_t(py) * VIDEO_WIDTH + px] = cel.At(c, r);
            }
        return want;
    }

    std::unique_ptr<vrhtest::CwdGuard> cwd_;
    std::unique_ptr<vrhtest::ResMgrHolder> res_;
    EventMgr* events_ = nullptr;
    GraphicsMgr* graphics_ = nullptr;
    MouseInt* mouse_ = nullptr;
    std::vector<uint8> pattern_;
};

TEST_F(MouseTest, TheCursorDrawsFromAnimation9000WithColour254Transparent) {
    StartShown();
    EXPECT_EQ(mouse_->GetX(), 159);
    EXPECT_EQ(mouse_->GetY(), 199);
    for (uint32 cel : {1u, 3u, 7u, 10u}) {
        SCOPED_TRACE(cel);
        const RawCel raw = ReadRawCel(9000, cel);
        mouse_->SetCursor(kAnim, 9000, cel, 256);
        EXPECT_EQ(mouse_->HotX(), raw.hotX);
        EXPECT_EQ(mouse_->HotY(), raw.hotY);
        EXPECT_EQ(mouse_->CursorSize().x2, raw.width - 1);
        EXPECT_EQ(mouse_->CursorSize().y2, raw.height - 1);
        bool sawTransparent = false, sawDrawn = false;
        for (uint8 p : raw.pixels) (p == 254 ? sawTransparent : sawDrawn) = true;
        ASSERT_TRUE(sawTransparent && sawDrawn) << "the cel has both kinds of pixel";
        EXPECT_TRUE(Differences(Expected(raw, 159, 199)).empty());
    }
    EXPECT_EQ(mouse_->GetCel(), 10u);
    EXPECT_EQ(mouse_->GetResType(), kAnim);
    EXPECT_EQ(mouse_->GetResNumber(), 9000u);
}

TEST_F(MouseTest, MovingAwayAndHidingLeaveThePageByteForByte) {
    StartShown();
    const RawCel arrow = ReadRawCel(9000, 1);
    // Across the page and over its edges: the cursor is cut at the right and
    // bottom, and its hot spot reaches the corners.
    const std::pair<int, int> moves[] = {{-159, -199}, {40, 30}, {280, 0}, {0, 370}, {-319, 0}, {5, -100}};
    int x = 159, y = 199;
    for (const auto& [dx, dy] : moves) {
        Move(dx, dy);
        x = std::clamp(x + dx, 0, 319);
        y = std::clamp(y + dy, 0, 399);
        ASSERT_EQ(mouse_->GetX(), x);
        ASSERT_EQ(mouse_->GetY(), y);
        EXPECT_TRUE(Differences(Expected(arrow, x, y)).empty()) << x << "," << y;
    }
    mouse_->Hide();
    EXPECT_TRUE(Differences(pattern_).empty());
    EXPECT_FALSE(mouse_->Drawn());
    // Motion while hidden moves the position and draws nothing.
    Move(30, -30);
    EXPECT_EQ(mouse_->GetX(), x + 30);
    EXPECT_EQ(mouse_->GetY(), y - 30);
    EXPECT_TRUE(Differences(pattern_).empty());
    mouse_->Show();
    EXPECT_TRUE(Differences(Expected(arrow, x + 30, y - 30)).empty());
}

TEST_F(MouseTest, ShowAndHideNestAndForceShowCountSetsTheCount) {
    mouse_->SetResolution(0, 0, 319, 399);
    mouse_->SetCursor(kAnim, 9000, 1, 256);
    EXPECT_EQ(mouse_->HideCount(), 1);
    EXPECT_TRUE(Differences(pattern_).empty());
    mouse_->Hide();
    mouse_->Show();
    EXPECT_FALSE(mouse_->Drawn());
    mouse_->Show();
    EXPECT_TRUE(mouse_->Drawn());
    mouse_->Show();  // at 0 nothing happens
    EXPECT_EQ(mouse_->HideCount(), 0);
    EXPECT_EQ(mouse_->ForceShowCount(3), 0);
    EXPECT_FALSE(mouse_->Drawn());
    EXPECT_TRUE(Differences(pattern_).empty());
    EXPECT_EQ(mouse_->ForceShowCount(0), 3);
    EXPECT_TRUE(mouse_->Drawn());
    EXPECT_DEATH(mouse_->ForceShowCount(-1), "Trying to Force a negative value");
    for (int i = 0; i < 70000; ++i) mouse_->Hide();
    EXPECT_EQ(mouse_->HideCount(), 0xFFFF);
}

TEST_F(MouseTest, ShowingBeforeAResolutionIsFatal) {
    EXPECT_DEATH(mouse_->Show(), "No mouse resolution set");
}

TEST_F(MouseTest, MotionIsHalvedHorizontallyWithTheOddUnitCarried) {
    StartShown();
    const int x0 = mouse_->GetX(), y0 = mouse_->GetY();
    MouseInt::PushMotion(3, 0);
    MouseInt::Poll();
    EXPECT_EQ(mouse_->GetX(), x0 + 1);
    MouseInt::PushMotion(1, 0);
    MouseInt::Poll();
    EXPECT_EQ(mouse_->GetX(), x0 + 2);
    MouseInt::PushMotion(-3, 5);  // vertical motion is not halved (the space is 400 high)
    MouseInt::PushMotion(-1, 0);
    MouseInt::Poll();
    EXPECT_EQ(mouse_->GetX(), x0);
    EXPECT_EQ(mouse_->GetY(), y0 + 5);
    EXPECT_EQ(mouse_->PrevX(), x0);
}

TEST_F(MouseTest, TheCursorNeverLeavesItsLimits) {
    StartShown();
    const RawCel arrow = ReadRawCel(9000, 1);
    Move(500, 500);
    EXPECT_EQ(mouse_->GetX(), 319);
    EXPECT_EQ(mouse_->GetY(), 399);
    // Smaller limits move the cursor inside at once and redraw it there.
    mouse_->SetLimits(Rectangle(20, 30, 100, 120));
    EXPECT_EQ(mouse_->GetX(), 100);
    EXPECT_EQ(mouse_->GetY(), 120);
    EXPECT_TRUE(Differences(Expected(arrow, 100, 120)).empty());
    Move(-1000, -1000);
    EXPECT_EQ(mouse_->GetX(), 20);
    EXPECT_EQ(mouse_->GetY(), 30);
    // SetPos clamps too; inside the limits it stores without drawing.
    mouse_->SetPos(50, 60);
    EXPECT_EQ(mouse_->GetX(), 50);
    mouse_->SetPos(-5, 500);
    EXPECT_EQ(mouse_->GetX(), 20);
    EXPECT_EQ(mouse_->GetY(), 120);
    EXPECT_TRUE(Differences(Expected(arrow, 20, 120)).empty());
}

TEST_F(MouseTest, TheRingHolds150ReportsAndAPollTakesFive) {
    StartShown();
    for (int i = 0; i < 151; ++i) MouseInt::PushMotion(2, 0);
    EXPECT_EQ(MouseInt::QueuedReports(), 150);
    const int x0 = mouse_->GetX();
    MouseInt::Poll();
    EXPECT_EQ(MouseInt::QueuedReports(), 145);
    EXPECT_EQ(mouse_->GetX(), x0 + 5);
    while (MouseInt::QueuedReports()) MouseInt::Poll();
    EXPECT_EQ(mouse_->GetX(), std::min(x0 + 150, 319));
}

TEST_F(MouseTest, WithoutAGraphicsManagerPollTakesNothing) {
    StartShown();
    MouseInt::PushMotion(20, 0);
    MouseInt::Poll();
    EXPECT_EQ(mouse_->GetX(), 169);
    EXPECT_EQ(MouseInt::QueuedReports(), 0);
    // With the graphics manager gone the reports wait.
    mouse_->Hide();
    delete graphics_;
    graphics_ = nullptr;
    MouseInt::PushMotion(20, 0);
    MouseInt::Poll();
    EXPECT_EQ(MouseInt::QueuedReports(), 1);
    EXPECT_EQ(mouse_->GetX(), 169);
}

TEST_F(MouseTest, ButtonsBecomeEventsStampedWithTheCursorPosition) {
    StartShown();
    Move(-59, -99);  // (100, 100)
    const std::pair<uint32, Event> cases[] = {
        {MOUSE_BITS_LEFT_DOWN, {EV_MOUSE_DOWN, 1, 100, 100, 0}},
        {MOUSE_BITS_LEFT_UP, {EV_MOUSE_UP, 1, 100, 100, 0}},
        {MOUSE_BITS_RIGHT_DOWN, {EV_MOUSE_DOWN, 2, 100, 100, 0}},
        {MOUSE_BITS_RIGHT_UP, {EV_MOUSE_UP, 2, 100, 100, 0}},
    };
    for (const auto& [bits, want] : cases) {
        MouseInt::PushButtons(bits);
        MouseInt::Poll();
        EXPECT_EQ(TakeEvents(), std::vector<Event>{want}) << bits;
    }
    // The middle button, several bits at once and no bits are ignored.
    for (uint32 bits : {0x20u, 0x40u, 0x06u, 0x0Au, 0u}) MouseInt::PushButtons(bits);
    MouseInt::Poll();
    EXPECT_TRUE(TakeEvents().empty());
    // Each event carries the position at the moment of its report.
    MouseInt::PushButtons(MOUSE_BITS_LEFT_DOWN);
    MouseInt::PushMotion(20, 4);
    MouseInt::PushButtons(MOUSE_BITS_LEFT_UP);
    MouseInt::Poll();
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{{EV_MOUSE_DOWN, 1, 100, 100, 0}, {EV_MOUSE_UP, 1, 110, 104, 0}}));
}

TEST_F(MouseTest, TheRubberBandFollowsTheCursorInsideItsLimits) {
    StartShown();
    mouse_->SetBandPatterns(kAnim, 9001, 2, kAnim, 9001, 1);
    const RawCel horizontal = ReadRawCel(9001, 2);
    const RawCel vertical = ReadRawCel(9001, 1);
    mouse_->SetBandLimits(10, 10, 200, 150);

    // A press outside the limits starts no band.
    Move(-150, -190);  // (9, 9)
    MouseInt::PushButtons(MOUSE_BITS_LEFT_DOWN);
    MouseInt::Poll();
    EXPECT_FALSE(mouse_->BandOn());
    MouseInt::PushButtons(MOUSE_BITS_LEFT_UP);
    MouseInt::Poll();

    Move(41, 31);  // (50, 40), inside
    MouseInt::PushButtons(MOUSE_BITS_LEFT_DOWN);
    MouseInt::Poll();
    ASSERT_TRUE(mouse_->BandOn());
    EXPECT_EQ(mouse_->GetBandX(), 50);
    EXPECT_EQ(mouse_->GetBandY(), 40);
    TakeEvents();

    // Past the limits: the corner stops at x2 = 200 and y2 = 150.
    Move(250, 200);  // cursor (300, 240)
    EXPECT_EQ(mouse_->Band().x2, 200);
    EXPECT_EQ(mouse_->Band().y2, 150);
    mouse_->Hide();  // hiding takes the band's edges off with the cursor
    EXPECT_TRUE(Differences(pattern_).empty());
    mouse_->Show();
    // The edges, from the line images: top and bottom rows 50..200, left and
    // right columns 40..150; nothing outside them and the cursor.
    const RawCel arrow = ReadRawCel(9000, 1);
    std::vector<uint8> want = Expected(arrow, 300, 240);
    for (int x = 50; x <= 200; ++x) {
        want[size_t(40) * 320 + x] = horizontal.pixels[size_t(x - 50)];
        want[size_t(150) * 320 + x] = horizontal.pixels[size_t(x - 50)];
    }
    for (int y = 40; y <= 150; ++y) {
        want[size_t(y) * 320 + 50] = vertical.pixels[size_t(y - 40)];
        want[size_t(y) * 320 + 200] = vertical.pixels[size_t(y - 40)];
    }
    EXPECT_TRUE(Differences(want).empty());

    // Back inside: the band shrinks with the cursor, dragged up and left of
    // its anchor too.
    Move(-280, -230);  // (20, 10)
    EXPECT_EQ(mouse_->OrderedBand().x1, 20);
    EXPECT_EQ(mouse_->OrderedBand().y1, 10);
    EXPECT_EQ(PageAt(50, 40), vertical.pixels[30]);
    EXPECT_EQ(PageAt(35, 10), horizontal.pixels[15]);

    // The release ends it and gives the page back.
    MouseInt::PushButtons(MOUSE_BITS_LEFT_UP);
    MouseInt::Poll();
    EXPECT_FALSE(mouse_->BandOn());
    EXPECT_EQ(TakeEvents().size(), 1u);
    mouse_->Hide();
    EXPECT_TRUE(Differences(pattern_).empty());
}

TEST_F(MouseTest, WhileHiddenTheBandCornerDoesNotFollow) {
    StartShown();
    mouse_->SetBandPatterns(kAnim, 9001, 2, kAnim, 9001, 1);
    mouse_->SetBandLimits(0, 0, 319, 399);
    MouseInt::PushButtons(MOUSE_BITS_LEFT_DOWN);
    MouseInt::Poll();
    ASSERT_TRUE(mouse_->BandOn());
    mouse_->Hide();
    Move(30, 30);
    EXPECT_EQ(mouse_->Band().x2, 159);
    EXPECT_EQ(mouse_->GetX(), 189);
    EXPECT_TRUE(Differences(pattern_).empty());
}

TEST_F(MouseTest, HoldingKeepsTheCursorUntilTheLastRelease) {
    StartShown();
    const RawCel arrow = ReadRawCel(9000, 1);
    mouse_->HoldPos(true);
    mouse_->HoldPos(true);
    Move(20, 10);
    EXPECT_EQ(mouse_->GetX(), 159);
    EXPECT_EQ(mouse_->HeldX(), 179);
    EXPECT_EQ(mouse_->HeldY(), 209);
    mouse_->HoldPos(false);
    EXPECT_EQ(mouse_->GetX(), 159);
    EXPECT_TRUE(Differences(Expected(arrow, 159, 199)).empty());
    mouse_->HoldPos(false);
    EXPECT_EQ(mouse_->GetX(), 179);
    EXPECT_EQ(mouse_->GetY(), 209);
    EXPECT_TRUE(Differences(Expected(arrow, 179, 209)).empty());
    mouse_->HoldPos(false);  // no hold left: nothing
    EXPECT_EQ(mouse_->HoldCount(), 0);
}

TEST_F(MouseTest, HideIfOverlapsHidesOnlyForAnOverlap) {
    StartShown();
    EXPECT_EQ(mouse_->HideIfOverlaps(true, Rectangle(0, 0, 20, 20)), 0);
    EXPECT_EQ(mouse_->HideCount(), 0);
    EXPECT_EQ(mouse_->HideIfOverlaps(true, Rectangle(150, 190, 165, 205)), 1);
    EXPECT_EQ(mouse_->HideCount(), 1);
    EXPECT_TRUE(Differences(pattern_).empty());
    mouse_->HideIfOverlaps(false, Rectangle());
    EXPECT_EQ(mouse_->HideCount(), 0);
}

TEST_F(MouseTest, TheSavedRecordComesBackAndABadOneIsRefused) {
    StartShown();
    mouse_->SetLimits(Rectangle(10, 20, 300, 380));
    Move(-100, 50);
    mouse_->HoldPos(true);
    uint8 block[MOUSE_RECORD_BYTES];
    mouse_->WriteRecord(block);
    ByteReader in(block, sizeof block);
    in.seek(64);
    EXPECT_EQ(in.u16(), 0);  // hide count
    in.seek(104 + 8);
    EXPECT_EQ(in.i32(), 10);
    EXPECT_EQ(in.i32(), 20);
    EXPECT_EQ(in.i32(), 300);
    EXPECT_EQ(in.i32(), 380);
    in.seek(216);
    EXPECT_EQ(in.i32(), 59);
    EXPECT_EQ(in.i32(), 249);
    EXPECT_EQ(in.i32(), 1);  // hold count
    in.seek(244);
    EXPECT_EQ(in.u8(), kAnim);
    in.seek(248);
    EXPECT_EQ(in.u32(), 9000u);
    EXPECT_EQ(in.u32(), 1u);
    EXPECT_EQ(in.u32(), 256u);

    // Another state, then the record back: position, limits, hold and hide.
    mouse_->HoldPos(false);
    mouse_->SetLimits(Rectangle(0, 0, 319, 399));
    Move(100, 100);
    mouse_->Hide();
    mouse_->Hide();
    ASSERT_TRUE(mouse_->ReadRecord(block, sizeof block));
    EXPECT_EQ(mouse_->GetX(), 59);
    EXPECT_EQ(mouse_->GetY(), 249);
    EXPECT_EQ(mouse_->Limits().x1, 10);
    EXPECT_EQ(mouse_->Limits().y2, 380);
    EXPECT_EQ(mouse_->HoldCount(), 1);
    EXPECT_EQ(mouse_->HideCount(), 0);
    EXPECT_TRUE(Differences(Expected(ReadRawCel(9000, 1), 59, 249)).empty());

    // A cursor size that does not fit the cursor buffers, a short record.
    const std::pair<int32, int32> sizes[] = {{100, 100}, {2049, 1}, {-2, 5}, {1, 3000}, {0, 30000}, {5, 0}};
    for (const auto& [w, h] : sizes) {
        uint8 bad[MOUSE_RECORD_BYTES];
        std::memcpy(bad, block, sizeof bad);
        ByteWriter p;
        p.i32(w - 1);
        p.i32(h - 1);
        std::memcpy(bad + 416 + 16, p.data().data(), 8);
        EXPECT_FALSE(MouseInt::CheckRecord(bad, sizeof bad)) << w << "x" << h;
        EXPECT_FALSE(mouse_->ReadRecord(bad, sizeof bad));
    }
    EXPECT_FALSE(MouseInt::CheckRecord(block, sizeof block - 1));
    EXPECT_EQ(mouse_->GetX(), 59);
}

// One field of a mouse record changed at a time: each of these would have the
// cursor drawn outside its buffers or off the screen, and is refused.
TEST_F(MouseTest, RecordsThatDoNotFitTheBuffersAndTheScreenAreRefused) {
    StartShown();
    uint8 block[MOUSE_RECORD_BYTES];
    mouse_->WriteRecord(block);
    ASSERT_TRUE(MouseInt::CheckRecord(block, sizeof block));
    struct Case {
        const char* what;
        size_t offset;
        std::vector<int32> values;
    };
    const Case cases[] = {
        {"resolution left of the screen", 68 + 8, {-1}},
        {"resolution right of the screen", 68 + 16, {320}},
        {"resolution below the screen", 68 + 20, {400}},
        {"resolution reversed", 68 + 8, {200, 0, 100, 399}},
        {"resolution of extreme corners", 68 + 8, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {"limits outside the resolution", 104 + 8, {-5, 0, 319, 399}},
        {"limits reversed", 104 + 8, {300, 10, 10, 300}},
        {"negative hold count", 224, {-1}},
        {"held position outside the limits", 224, {1, 5000, 10}},
        {"cursor of no width and a tall height", 416 + 16, {-1, 29999}},
        {"cursor of no height and some width", 416 + 16, {40, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8 bad[MOUSE_RECORD_BYTES];
        std::memcpy(bad, block, sizeof bad);
        ByteWriter w;
        for (int32 v : c.values) w.i32(v);
        std::memcpy(bad + c.offset, w.data().data(), w.size());
        EXPECT_FALSE(MouseInt::CheckRecord(bad, sizeof bad));
        EXPECT_FALSE(mouse_->ReadRecord(bad, sizeof bad));
    }
    // The mouse is as it was.
    EXPECT_EQ(mouse_->GetX(), 159);
    EXPECT_EQ(mouse_->Limits().x2, 319);
    EXPECT_TRUE(Differences(Expected(ReadRawCel(9000, 1), 159, 199)).empty());
}

TEST_F(MouseTest, TheArchiveCallbackSavesAndRestoresThroughAFile) {
    StartShown();
    Move(-100, -100);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(MouseInt::SaveCallback(SAVE_WRITE, f), 0);
    EXPECT_EQ(std::ftell(f), long(MOUSE_RECORD_BYTES));
    Move(50, 50);

    // A failed restore (the record is short) leaves the mouse as it was.
    std::FILE* shortFile = std::tmpfile();
    std::fwrite("xx", 1, 2, shortFile);
    std::rewind(shortFile);
    EXPECT_EQ(MouseInt::SaveCallback(RESTORE_BEGIN, shortFile), 0);
    EXPECT_EQ(mouse_->HideCount(), 1);
    EXPECT_EQ(MouseInt::SaveCallback(RESTORE_READ, shortFile), 1);
    ARestoreFailed();
    EXPECT_EQ(mouse_->HideCount(), 0);
    EXPECT_EQ(mouse_->GetX(), 109);
    std::fclose(shortFile);

    std::rewind(f);
    EXPECT_EQ(MouseInt::SaveCallback(RESTORE_BEGIN, f), 0);
    EXPECT_EQ(MouseInt::SaveCallback(RESTORE_READ, f), 0);
    EXPECT_EQ(mouse_->GetX(), 109) << "taken only at the end";
    EXPECT_EQ(MouseInt::SaveCallback(RESTORE_END, f), 0);
    EXPECT_EQ(mouse_->GetX(), 59);
    EXPECT_EQ(mouse_->GetY(), 99);
    EXPECT_EQ(mouse_->HideCount(), 0);
    EXPECT_TRUE(Differences(Expected(ReadRawCel(9000, 1), 59, 99)).empty());
    std::fclose(f);
}

TEST_F(MouseTest, ASavedGameBringsTheMouseBackAndAFailedRestoreKeepsIt) {
    TestSaves saves;
    StartShown();
    const RawCel arrow = ReadRawCel(9000, 1);
    mouse_->SetLimits(Rectangle(5, 5, 300, 390));
    Move(-120, -150);  // (39, 49)
    ASSERT_EQ(gSaveMgr.Save(1, 1, 2, 3, "mouse"), SAVE_OK);

    Move(100, 100);  // (139, 149)
    mouse_->SetLimits(Rectangle(0, 0, 319, 399));
    mouse_->Hide();
    ASSERT_EQ(gSaveMgr.Load(1, 1, 2, 3), SAVE_OK);
    EXPECT_EQ(mouse_->GetX(), 39);
    EXPECT_EQ(mouse_->GetY(), 49);
    EXPECT_EQ(mouse_->Limits().x2, 300);
    EXPECT_EQ(mouse_->HideCount(), 0);
    EXPECT_TRUE(Differences(Expected(arrow, 39, 49)).empty());

    // A file cut short fails at its end, after the mouse took its record:
    // the mouse is put back as it was before the load.
    Move(50, 60);  // (89, 109)
    mouse_->SetLimits(Rectangle(0, 0, 319, 399));
    const auto file = saves.Slot(1);
    ASSERT_TRUE(std::filesystem::exists(file));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 3);
    // Putting the mouse back touches no resource: the cursor's use stamp
    // stays as it was.
    const grip cursorRes = gResMgr->Find(1, 9000, false);
    ASSERT_NE(cursorRes, 0);
    const uint16 stamp = static_cast<Resource*>(ADeref(cursorRes))->Stamp();
    EXPECT_NE(gSaveMgr.Load(1, 1, 2, 3), SAVE_OK);
    EXPECT_EQ(static_cast<Resource*>(ADeref(cursorRes))->Stamp(), stamp);
    EXPECT_EQ(mouse_->GetX(), 89);
    EXPECT_EQ(mouse_->GetY(), 109);
    EXPECT_EQ(mouse_->Limits().x2, 319);
    EXPECT_EQ(mouse_->HideCount(), 0);
    EXPECT_TRUE(Differences(Expected(arrow, 89, 109)).empty());
}

// A saved game whose mouse record was edited to a cursor of no width and a
// tall height, with the hot spot far off the screen: the load is refused and
// the game goes on with the mouse and the screen unchanged.
TEST_F(MouseTest, AnEditedMouseRecordInASavedGameIsRefused) {
    TestSaves saves;
    StartShown();
    uint8 record[MOUSE_RECORD_BYTES];
    mouse_->WriteRecord(record);
    ASSERT_EQ(gSaveMgr.Save(1, 1, 2, 3, "mouse"), SAVE_OK);
    const auto file = saves.Slot(1);
    std::string bytes = vrhtest::ReadWholeFile(file).value_or("");
    const size_t base = bytes.find(std::string(reinterpret_cast<const char*>(record), sizeof record));
    ASSERT_NE(base, std::string::npos) << "the mouse's record is in the file";
    ByteWriter w;
    w.i32(-1);       // width 0
    w.i32(29999);    // height 30000
    std::memcpy(&bytes[base + 416 + 16], w.data().data(), 8);
    ByteWriter hot;
    hot.i32(INT32_MIN);  // hot spot x
    hot.i32(INT32_MIN);
    std::memcpy(&bytes[base + 260], hot.data().data(), 8);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    Move(20, 30);
    const std::vector<uint8> before = Page();
    EXPECT_NE(gSaveMgr.Load(1, 1, 2, 3), SAVE_OK);
    EXPECT_EQ(mouse_->GetX(), 179);
    EXPECT_EQ(mouse_->GetY(), 229);
    EXPECT_EQ(mouse_->HideCount(), 0);
    EXPECT_EQ(mouse_->CursorSize().x2, ReadRawCel(9000, 1).width - 1);
    EXPECT_TRUE(Differences(before).empty());
}

// The arrow shown and saved, the wait cursor shown, the game restored: the
// screen is the saved one, arrow and all, and a later change of cursor works.
TEST_F(MouseTest, ARestoreShowsTheCursorThatWasSaved) {
    TestSaves saves;
    StartShown();
    Move(-40, 25);
    const std::vector<uint8> saved = Page();
    ASSERT_EQ(gSaveMgr.Save(1, 1, 2, 3, "arrow"), SAVE_OK);

    mouse_->SetCursor(kAnim, 9000, 7, 256);  // the hourglass
    EXPECT_TRUE(Differences(Expected(ReadRawCel(9000, 7), 119, 224)).empty());
    ASSERT_EQ(gSaveMgr.Load(1, 1, 2, 3), SAVE_OK);
    EXPECT_EQ(mouse_->GetCel(), 1u);
    EXPECT_TRUE(Differences(saved).empty());
    EXPECT_TRUE(Differences(Expected(ReadRawCel(9000, 1), 119, 224)).empty());

    mouse_->SetCursor(kAnim, 9000, 7, 256);
    EXPECT_TRUE(Differences(Expected(ReadRawCel(9000, 7), 119, 224)).empty());
}

TEST_F(MouseTest, CursorCelsOutOfRangeAreFatal) {
    mouse_->SetResolution(0, 0, 319, 399);
    EXPECT_DEATH(mouse_->SetCursor(kAnim, 9000, 11, 256), "Bogus Cel Num \\(Anim 9000\\) cel num 11, of 10 cels");
    EXPECT_DEATH(mouse_->SetCursor(kAnim, 9000, 0, 256), "Bogus Cel Num \\(Anim 9000\\) cel num 0, of 10 cels");
    // The panel of the windows over the battle (50, 222 x 244) is too large
    // for a cursor; the highlight bar of 9002 (105 x 12) for the horizontal
    // band image.
    EXPECT_DEATH(mouse_->SetCursor(kAnim, 50, 1, 256), "Mouse Anim\\(50, 1\\) too large");
    EXPECT_DEATH(mouse_->SetBandPatterns(kAnim, 9002, 7, kAnim, 9001, 1), "Mouse Anim\\(9002, 7\\) too large");
    EXPECT_DEATH(mouse_->SetBandPatterns(kAnim, 9001, 2, kAnim, 9002, 1), "Mouse Anim\\(9002, 1\\) too large");
}

// A 50 x 50 cel is too large at full size and fits at half size.
TEST(MouseScale, ALargeCelFitsOnlyWhenScaledDown) {
    vrhtest::ResDir dir;
    ByteWriter w;
    w.i32(25);
    w.i32(25);
    w.u16(50);
    w.u16(50);
    w.u16(0);
    w.u32(0);
    for (int i = 0; i < 2500; ++i) w.u8(uint8(i % 2 ? 254 : (i % 200)));
    vrhtest::StoredRes big = vrhtest::Plain(kAnim, 500, w.data());
    big.cels = 1;
    dir.Stuff("MAIN", {big});
    dir.Finish();
    vrhtest::ResMgrHolder res;
    GraphicsMgr* graphics = new (NewSystem) GraphicsMgr(0x13);
    MouseInt* m = new (NewSystem) MouseInt;
    m->SetResolution(0, 0, 319, 399);
    EXPECT_DEATH(m->SetCursor(kAnim, 500, 1, 256), "Mouse Anim\\(500, 1\\) too large");
    m->SetCursor(kAnim, 500, 1, 128);
    EXPECT_EQ(m->CursorSize().x2, 24);
    EXPECT_EQ(m->CursorSize().y2, 24);
    EXPECT_EQ(m->HotX(), 12);
    EXPECT_EQ(m->HotY(), 12);
    // Scale 128 shows every second source pixel: source columns 0, 2, 4 ...
    EXPECT_EQ(m->CursorImage()[0], 0);
    EXPECT_EQ(m->CursorImage()[1], 2);
    EXPECT_EQ(m->CursorImage()[25], 100);  // row 1 is source row 2
    m->SetScale(128);  // the same: nothing
    delete m;
    delete graphics;
}

// SDL events through the platform's pump into the engine's event manager and
// mouse: key codes and shift flags, motion and buttons.
// A motion of the program's own window comes from SDL in the renderer's
// logical coordinates: it is mapped to the game once, not a second time as
// a window point.
TEST_F(MouseTest, MotionOfTheProgramsWindowIsMappedOnce) {
    StartShown();
    AInstallInputHooks();
    InputReset();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(VideoGetState().window);
    e.motion.x = 600;  // of the 960 x 600 window: game column 200
    e.motion.y = 300;  // and row 200
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    InputPumpEvents();
    MouseInt::Poll();
    EXPECT_EQ(mouse_->GetX(), 200);
    EXPECT_EQ(mouse_->GetY(), 200);
}

TEST_F(MouseTest, SdlEventsBecomeEngineEvents) {
    StartShown();
    AInstallInputHooks();
    InputReset();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
    SDL_Event e{};
    // The window is 960 x 600 showing 640 x 400: 3 window pixels a game
    // column and 1.5 a row.
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 300;
    e.motion.y = 150;
    push(e);  // absolute: game (100, 100)
    e.motion.x = 330;
    e.motion.y = 165;
    push(e);  // 10 game columns and 10 rows on
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;
    push(b);
    SDL_SetModState(KMOD_RSHIFT);
    push(vrhtest::KeyEvent(SDL_SCANCODE_Q, true));
    InputPumpEvents();
    MouseInt::Poll();
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(mouse_->GetX(), 110);
    EXPECT_EQ(mouse_->GetY(), 110);
    EXPECT_EQ(events_->IsKeyDown(0x10), true);
    // The key was posted by the pump, the button by the mouse's poll.
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{{EV_KEY_DOWN, 0x10, 100, 100, 0x01}, {EV_MOUSE_DOWN, 2, 110, 110, 0x01}}));
    EXPECT_EQ(InputKeyToAscii(0, 0x10, 0, 0x01, 0, 0), 'Q');
    EXPECT_EQ(InputKeyToAscii(0, 0x10, 0, 0, 0, 0), 'q');

    // Losing focus releases the held button and clears the key-down table.
    SDL_Event f{};
    f.type = SDL_WINDOWEVENT;
    f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(f);
    InputPumpEvents();
    MouseInt::Poll();
    EXPECT_FALSE(events_->IsKeyDown(0x10));
    EXPECT_EQ(TakeEvents(), (std::vector<Event>{{EV_MOUSE_UP, 2, 110, 110, 0}}));
}

}  // namespace
