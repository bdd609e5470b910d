/*
 * Stands in for the parts a movie player works with, so that a test can run it without decoding a
 * real movie, and checks what a popup left on the screen. A data directory of links into the
 * sample data lets a test take away or replace single movies and scripts. The fake layer installs
 * a table of functions in TFlicSmacker; their calls go through one global pointer to the current
 * fake, which logs them in order and answers from the settings in its movie member. Tests then
 * read that log whole, by operation, or as the list of opened paths.
 */
#include "cine_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "PALETTE.HPP"
#include "VRHPOPUP.HPP"
#include "ui_fixture.hpp"

namespace fs = std::filesystem;

namespace vrhtest {

namespace {

const fs::path& Built() {
    static const fs::path dir = VRH_TEST_DATA_DIR;
    return dir;
}

std::string MovieName(uint32 n) { return "movies/" + std::to_string(n) + ".smk"; }
std::string ScriptName(uint32 n) { return "movies/" + std::to_string(n) + ".scr"; }

// The table's lambdas capture nothing, so they reach the fake through this pointer. It holds one
// fake at a time and is null outside a fake's lifetime.
FakeMovieLayer* gFake = nullptr;

// The entries are matched to the layer's members by position, so their order must follow the
// struct. A fill with a colour other than 0 is logged as "fill?", which makes it stand out in a
// comparison of operations.
const CineMovieLayer kFakeLayer = {
    [] { gFake->Record("clear"); },
    [](uint8 colour) { gFake->Record(colour == 0 ? "fill" : "fill?"); },
    [] { gFake->Record("flip"); },
    [](const uint8* frame) {
        gFake->Record("copy");
        // Copies the bottom 80 rows of the 320-wide frame (bytes 102400 to 127999), since the
        // caller may reuse the frame afterwards.
        gFake->bands.emplace_back(frame + 320 * 320, frame + 320 * 400);
    },
    [] { gFake->Record("pace"); },
    [](const char* path, uint32) { return gFake->Open(path); },
    [](MovieHandle*, uint8* pixels, size_t bytes) { gFake->ToBuffer(pixels, bytes); },
    [](MovieHandle*) {
        gFake->DoFrame();
        return 0;
    },
    [](MovieHandle*) { gFake->Next(); },
    [](MovieHandle*) { return gFake->Wait(); },
    [](MovieHandle*) { gFake->Record("close"); },
    [](MovieHandle*, uint32 mask, int32 volume, int32 pan) {
        CineCall c;
        c.op = "vol";
        c.frame = gFake->Frame();
        c.mask = mask;
        c.volume = volume;
        c.pan = pan;
        gFake->calls.push_back(c);
    },
    [](MovieHandle*) { return gFake->Busy(); },
    [](const uint8* palette) {
        CineCall c;
        c.op = "pal";
        c.frame = gFake->Frame();
        std::memcpy(c.palette.data(), palette, 768);
        gFake->calls.push_back(c);
    },
};

}  // namespace

// ---------------------------------------------------------------------------
// LinkedDataDir

namespace {

// Files the program writes into its data directory: never linked, so that
// what a test writes stays in its scratch directory.
bool Written(const std::string& name) {
    // The length is tested first because the subtraction would wrap for a name shorter than the
    // ending. For "sound.cfg" the comparison starts at 9 - 4 = 5.
    for (const char* ext : {".dat", ".cfg", ".lbm", ".tmp", ".sav"})
        if (name.size() >= std::strlen(ext) && name.compare(name.size() - std::strlen(ext), std::string::npos, ext) == 0)
            return true;
    return false;
}

}  // namespace

LinkedDataDir::LinkedDataDir() {
    for (const auto& entry : fs::directory_iterator(Built())) {
        const std::string name = entry.path().filename().string();
        if (name == "movies" || name == "saves" || Written(name)) continue;
        fs::create_symlink(entry.path(), dir_.path() / name);
    }
    // A real directory with a link per file, not one link to the whole: removing or replacing a
    // movie here then leaves the sample data as it was.
    fs::create_directories(dir_.path() / "movies");
    for (const auto& entry : fs::directory_iterator(Built() / "movies"))
        fs::create_symlink(entry.path(), dir_.path() / "movies" / entry.path().filename());
}

// Removing a symbolic link leaves its target alone, and a name that isn't there is no error.
void LinkedDataDir::RemoveMovie(uint32 number) { fs::remove(dir_.path() / MovieName(number)); }

void LinkedDataDir::RestoreMovie(uint32 number) {
    // Creating a link throws if the name is taken, so whatever stands there goes first.
    RemoveMovie(number);
    fs::create_symlink(Built() / MovieName(number), dir_.path() / MovieName(number));
}

void LinkedDataDir::RemoveScript(uint32 number) { fs::remove(dir_.path() / ScriptName(number)); }

void LinkedDataDir::WriteMovie(uint32 number, const std::string& bytes) {
    // The link must go before the write, which could otherwise follow it into the sample data.
    RemoveMovie(number);
    dir_.Write(MovieName(number), bytes);
}

void LinkedDataDir::WriteScript(uint32 number, const std::string& text) {
    RemoveScript(number);
    dir_.Write(ScriptName(number), text);
}

// ---------------------------------------------------------------------------
// ExpectPopupSeen

namespace {

// The weights add up to 100, so the result stays in the range of the components: 200, 200, 200
// gives 200.
int Lightness(const uint8* palette, uint8 colour) {
    const uint8* c = palette + size_t(colour) * 3;
    return (c[0] * 30 + c[1] * 59 + c[2] * 11) / 100;
}

}  // namespace

void ExpectPopupSeen(const VRH_Popup& popup, const uint8* page, const uint8* palette) {
    TPalette* room = new TPalette;
    room->Load(ROOM_PALETTE);
    const std::vector<uint8> want(room->Table(), room->Table() + 768);
    delete room;
    EXPECT_EQ(std::vector<uint8>(palette, palette + 768), want) << "the screen shows the room palette";

    // The window: its backdrop where nothing is drawn over it, and texts in
    // it (the message and the buttons' labels) as strokes lighter or darker
    // than the backdrop beneath them.
    const CelPixels backdrop = ReadCel(RES_ANIM, POPUP_BACKDROP, 1);
    const Rectangle& w = popup.WindowRect();
    ASSERT_EQ(w.x2 - w.x1 + 1, backdrop.width);
    ASSERT_EQ(w.y2 - w.y1 + 1, backdrop.height);
    int same = 0, strokes = 0, contrast = 0;
    for (int y = 0; y < backdrop.height; ++y)
        for (int x = 0; x < backdrop.width; ++x) {
            const uint8 under = backdrop.At(x, y), shown = page[size_t(w.y1 + y) * 320 + size_t(w.x1 + x)];
            // Backdrop pixels of 254 are left out of both counts, whatever the page shows there;
            // other pixels count as same or as a stroke.
            if (under == 254 || shown == under) {
                same += under != 254;
                continue;
            }
            ++strokes;
            contrast += std::abs(Lightness(palette, shown) - Lightness(palette, under));
        }
    EXPECT_GT(same, backdrop.width * backdrop.height / 2) << "the backdrop is on the screen";
    EXPECT_GT(strokes, 300) << "its texts are drawn";
    // The mean lightness difference per stroke pixel, in whole numbers: 400 strokes with a sum of
    // 4800 give 12, which just passes. Without strokes it is 0, avoiding a division by zero.
    EXPECT_GE(strokes ? contrast / strokes : 0, 12) << "in colours of their own";
    int lit = 0;
    for (int y = w.y1; y <= w.y2; ++y)
        for (int x = w.x1; x <= w.x2; ++x) lit += Lightness(palette, page[size_t(y) * 320 + size_t(x)]) >= 40;
    EXPECT_GT(lit, backdrop.width * backdrop.height / 2) << "the window is not black";
}

// ---------------------------------------------------------------------------
// FakeMovieLayer

FakeMovieLayer::FakeMovieLayer() {
    // The pointer is set before the table is installed, and the destructor undoes them in reverse,
    // so no call through the table meets a null fake.
    gFake = this;
    TFlicSmacker::SetMovieLayerForTest(&kFakeLayer);
}

FakeMovieLayer::~FakeMovieLayer() {
    TFlicSmacker::SetMovieLayerForTest(nullptr);
    gFake = nullptr;
}

FakeMovieLayer* FakeMovieLayer::Current() { return gFake; }

void FakeMovieLayer::Record(const std::string& op) {
    CineCall c;
    c.op = op;
    c.frame = frame_;
    calls.push_back(c);
}

// Folds a run of palette calls into one entry: pal, pal, pal, do becomes "pal x3", "do". The last
// flush catches a run that ends the log.
std::vector<std::string> FakeMovieLayer::Ops() const {
    std::vector<std::string> out;
    int pals = 0;
    auto flush = [&] {
        if (pals) out.push_back("pal x" + std::to_string(pals));
        pals = 0;
    };
    for (const CineCall& c : calls) {
        if (c.op == "pal") {
            ++pals;
            continue;
        }
        flush();
        out.push_back(c.op);
    }
    flush();
    return out;
}

std::vector<CineCall> FakeMovieLayer::Of(const std::string& op) const {
    std::vector<CineCall> out;
    for (const CineCall& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

std::vector<std::string> FakeMovieLayer::Opened() const {
    std::vector<std::string> out;
    for (const CineCall& c : calls)
        if (c.op == "open") out.push_back(c.path);
    return out;
}

MovieHandle* FakeMovieLayer::Open(const char* path) {
    CineCall c;
    c.op = "open";
    c.path = path ? path : "";
    // Logged before the result is decided, so a refused open appears too.
    calls.push_back(c);
    if (!movie.opens) return nullptr;
    std::memset(&handle_, 0, sizeof handle_);
    handle_.version = 2;
    handle_.width = 320;
    handle_.height = 320;
    handle_.frameCount = movie.frames;
    handle_.msPerFrame = 100;
    handle_.frameNumber = 1;
    frame_ = 1;
    busyLeft_ = movie.busy;
    return &handle_;
}

void FakeMovieLayer::ToBuffer(uint8* pixels, size_t bytes) {
    Record("toBuffer");
    buffer_ = pixels;
    bufferBytes_ = bytes;
}

void FakeMovieLayer::DoFrame() {
    Record("do");
    const size_t picture = size_t(320) * std::min<uint32>(movie.pictureRows, 400);
    // The picture is filled with the low byte of the frame number, so a test can tell frames
    // apart; frame 257 gives 1. A buffer too small for the rows asked for is left untouched.
    if (buffer_ && bufferBytes_ >= picture) std::memset(buffer_, int(frame_ & 0xFF), picture);
    if (movie.palette)
        movie.palette(frame_, handle_.palette);
    else
        std::memset(handle_.palette, 200, sizeof handle_.palette);
    handle_.newPalette = (!movie.newPalette || movie.newPalette(frame_)) ? 1 : 0;
}

void FakeMovieLayer::Next() {
    Record("next");
    // The hook gets the number of the frame being left. After that frame_ counts on without limit
    // while the handle's number stops at the frame count: with 3 frames, three calls give 4 and 3.
    if (movie.onNext) movie.onNext(frame_);
    ++frame_;
    if (handle_.frameNumber < handle_.frameCount) ++handle_.frameNumber;
    waitsLeft_ = movie.waits;
    busyLeft_ = movie.busy;
}

// With waits set to 2, the calls after a Next return 1, 1, then 0. The hook runs on every call,
// before the count is looked at.
int FakeMovieLayer::Wait() {
    Record("wait");
    if (movie.onWait) movie.onWait(frame_);
    if (waitsLeft_ > 0) {
        --waitsLeft_;
        return 1;
    }
    return 0;
}

// Counts down like Wait, but its count is also refilled by a successful Open.
int FakeMovieLayer::Busy() {
    Record("busy");
    if (busyLeft_ > 0) {
        --busyLeft_;
        return 1;
    }
    return 0;
}

}  // namespace vrhtest
