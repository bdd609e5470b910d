/*
 * Builds the engine for a test, feeds it input and reads back what it drew, said or played. Input
 * waits in SDL's queue or the mouse driver's until Pass hands it to the contexts and updates the
 * screen. Click and Key end in Drain, which repeats passes while anything is queued, so a test can
 * look at the page or a ProbeRoom's notices straight afterwards; Press and Release leave that to
 * the caller.
 */
#include "ui_fixture.hpp"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "APIGRAPH.HPP"
#include "APIRES.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MOUSEINT.HPP"
#include "NETSTORY.HPP"
#include "PALETTE.HPP"
#include "SOUNDMGR.HPP"
#include "STORY.HPP"
#include "VGABUF.HPP"
#include "VRHFUNCS.HPP"
#include "key_event.hpp"
#include "input_linux.hpp"
#include "video_linux.hpp"

namespace vrhtest {

ProbeRoom::ProbeRoom() {
    SetName("ProbeRoom");
    SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_UP | EV_KEY_DOWN);
}

ProbeRoom::~ProbeRoom() = default;

int ProbeRoom::HandleMsg(Message& msg) {
    if (msg.msgClass == MSG_NOTICE) {
        notices.push_back(Notice{msg.type & 0xFF, msg.Source(), msg.NoticeValue()});
        // Recorded first and called last: the callback may delete things, so no member is used
        // after it.
        if (onNotice) onNotice(*this, msg);
        return 1;
    }
    return VRH_Room::HandleMsg(msg);
}


UiWorld::UiWorld() : UiWorld(std::filesystem::path(VRH_TEST_DATA_DIR)) {}

UiWorld::UiWorld(const std::filesystem::path& dataDir) {
    cwd = std::make_unique<CwdGuard>(dataDir);
    res = std::make_unique<ResMgrHolder>();
    managers = std::make_unique<EngineManagers>(64, 64);
    managers->contexts->SetMsgMask(EV_MOUSE_UP | EV_MOUSE_DOWN | EV_KEY_UP | EV_KEY_DOWN);
    graphics = new (NewSystem) GraphicsMgr(0x13);
    fonts = new (NewSystem) FontMgr;
    fonts->SetFont(FONT_MAIN);
    ASetFontColor(1, 5);
    ASetFontColor(0, 254);
    TPalette* palette = new TPalette;
    palette->Load(9100);
    palette->Apply();
    delete palette;
    mouse = new (NewSystem) MouseInt;
    while (MouseInt::QueuedReports()) MouseInt::Poll();
    mouse->SetResolution(0, 0, 319, 399);
    mouse->SetCursor(RES_ANIM, 9000, 1, 256);
    mouse->ForceShowCount(0);
    AInstallInputHooks();
    InputReset();
    // SDL's queue outlives a UiWorld, so events left by an earlier test would otherwise reach this
    // one.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

UiWorld::~UiWorld() {
    // Contexts (and what they own) go first, while the managers they use exist.
    managers.reset();
    delete mouse;
    delete fonts;
    AKillGraphics();
    res.reset();
    cwd.reset();
}

void UiWorld::Pass(int n) {
    for (int i = 0; i < n; ++i) {
        AProcessEvents();
        if (gContextMgr) gContextMgr->Cycle();
        AUpdateScreen();
        // The update pass polls the mouse only when something is on the screen.
        MouseInt::Poll();
    }
}

void UiWorld::Drain() {
    // Updating and polling come before the check, so that a waiting mouse report is counted or has
    // already become an event. After 100 passes it returns without a failure, even with messages
    // still queued.
    for (int i = 0; i < 100; ++i) {
        AUpdateScreen();
        MouseInt::Poll();
        if (gEventMgr->QueuedEvents() == 0 && gEventMgr->QueuedNotices() == 0 &&
            MouseInt::QueuedReports() == 0)
            return;
        Pass();
    }
}

void UiWorld::MoveTo(int32 x, int32 y) { mouse->SetPos(x, y); }

void UiWorld::Press(bool right) { MouseInt::PushButtons(right ? MOUSE_RIGHT_DOWN : MOUSE_LEFT_DOWN); }

void UiWorld::Release(bool right) { MouseInt::PushButtons(right ? MOUSE_RIGHT_UP : MOUSE_LEFT_UP); }

void UiWorld::Click(int32 x, int32 y) {
    // The cursor is placed first, since the buttons act where it stands; press and release then
    // wait together for one Drain.
    MoveTo(x, y);
    Press();
    Release();
    Drain();
}

void UiWorld::Key(uint8 pc, int mods) {
    int sdl = -1;
    // Looks the table up backwards: where several SDL keys share a PC code, the lowest SDL one is
    // used.
    for (int i = 0; i < INPUT_SCANCODES; ++i)
        if (ScancodeToPcKey[size_t(i)] == pc) {
            sdl = i;
            break;
        }
    ASSERT_GE(sdl, 0) << "no SDL key for PC scan code " << int(pc);
    SDL_SetModState(SDL_Keymod(mods));
    SDL_Event e = KeyEvent(SDL_Scancode(sdl), true);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    InputPumpEvents();
    // The press is handled before the release is pushed, with the modifiers in force for both.
    Drain();
    e = KeyEvent(SDL_Scancode(sdl), false);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    InputPumpEvents();
    Drain();
    SDL_SetModState(KMOD_NONE);
}

std::vector<uint8> UiWorld::Page() const {
    const uint8* p = VideoGetState().DrawPage;
    return std::vector<uint8>(p, p + VIDEO_PAGE_BYTES);
}

uint8 UiWorld::PageAt(int x, int y) const { return VideoGetState().DrawPage[size_t(y) * VIDEO_WIDTH + x]; }

namespace {
PlayedSounds* gPlayed = nullptr;
}  // namespace

PlayedSounds::PlayedSounds() {
    gPlayed = this;
    // The lambda captures nothing and finds its recorder through gPlayed, so the pointer is set
    // before the hook goes in and cleared after it comes out.
    TSound::SetPlayHookForTest([](const TSound& sound, uint32 number, int32 volume, int32 pan, int32 loops) {
        gPlayed->plays.push_back(Play{sound.OwnGrip(), number, loops, volume, uint32(pan)});
    });
}

PlayedSounds::~PlayedSounds() {
    TSound::SetPlayHookForTest(nullptr);
    gPlayed = nullptr;
}

std::vector<uint32> PlayedSounds::On(grip sound) const {
    std::vector<uint32> out;
    for (const Play& p : plays)
        if (p.sound == sound) out.push_back(p.number);
    return out;
}

void PersonShot(const char* name) {
    if (const char* dir = std::getenv("VRH_TEST_SHOTS")) {
        const VideoState& v = VideoGetState();
        std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
        out << "P6\n" << VIDEO_WIDTH << " " << VIDEO_HEIGHT << "\n255\n";
        // Each page byte is an index into colour triples: index 10 takes palette bytes 30, 31 and
        // 32.
        for (size_t i = 0; i < VIDEO_PAGE_BYTES; ++i)
            for (int k = 0; k < 3; ++k) out.put(char(v.palette[size_t(v.DrawPage[i]) * 3 + size_t(k)]));
    }
    if (const char* hold = std::getenv("VRH_TEST_HOLD_MS")) SDL_Delay(Uint32(std::atoi(hold)));
}

CelPixels ReadCel(uint8 type, int32 number, int32 cel) {
    CelPixels out;
    ImageResource ir;
    const grip g = ALoad(type, number, false);
    // EXPECT rather than ASSERT, which gtest allows only in functions returning void.
    EXPECT_TRUE(AGetImageResource(g, &ir));
    CelLocation loc;
    EXPECT_EQ(LocateCel(ir.image, cel, &loc), CelCheck::Ok);
    out.width = loc.header.width;
    out.height = loc.header.height;
    if (ir.image.packing == 0) {
        out.pixels.assign(loc.pixels, loc.pixels + size_t(out.width) * out.height);
        return out;
    }
    // A packed image's rows are unpacked as the drawing code reads them.
    out.pixels.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.pixels[size_t(y) * out.width + x] = GetCelPixel(x, y, type, number, cel);
    return out;
}

std::pair<int32, int32> StartingPointInRegion(int32 r) {
    const StoryRegion& row = StoryRegionRow(r);
    int32 w = 0, h = 0;
    if (!CelSize(RES_ANIM, row.anim, row.cel, &w, &h)) return {-1, -1};
    std::vector<std::pair<int32, int32>> inside;
    // The margin of 2 keeps the four neighbours within the cel's box: with row.x 100 and w 50, x
    // runs from 102 to 147 and its neighbours from 100 to 149.
    for (int32 y = row.y + 2; y < row.y + h - 2; ++y)
        for (int32 x = row.x + 2; x < row.x + w - 2; ++x)
            if (NetStory::RegionUnder(x, y) == r && NetStory::RegionUnder(x - 2, y) == r &&
                NetStory::RegionUnder(x + 2, y) == r && NetStory::RegionUnder(x, y - 2) == r &&
                NetStory::RegionUnder(x, y + 2) == r)
                inside.push_back({x, y});
    // Candidates are in row order, so the middle one tends to lie away from the top and bottom; of
    // 9 it takes index 4.
    return inside.empty() ? std::pair<int32, int32>{-1, -1} : inside[inside.size() / 2];
}

}  // namespace vrhtest
