// The engine as a screen of controls needs it, on the sample data set and the
// dummy video driver: the resource manager, the event and context managers
// with a hand-driven clock, the graphics manager, the font manager (font
// 9050), the mouse with its arrow cursor shown, the input pump's hooks and
// the room palette. Input is injected as the platform makes it: keys as SDL
// key events through the pump, buttons as the mouse driver's bits, and the
// cursor placed where a test wants it.
//
// ProbeRoom is a room that records the notices it gets (and takes them).
#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "VRHROOM.HPP"
#include "engine_fixture.hpp"
#include "file_fixture.hpp"
#include "res_fixture.hpp"

class FontMgr;
class GraphicsMgr;
class MouseInt;

namespace vrhtest {

struct Notice {
    int32 type;
    grip source;
    int32 value;
    bool operator==(const Notice& o) const {
        return type == o.type && source == o.source && value == o.value;
    }
};

class ProbeRoom : public VRH_Room {
public:
    ProbeRoom();
    ~ProbeRoom() override;
    int HandleMsg(Message& msg) override;

    std::vector<Notice> notices;
    // Called for every notice after it is recorded (may delete things).
    void (*onNotice)(ProbeRoom& room, const Message& msg) = nullptr;
};

class UiWorld {
public:
    // On the sample data set, or on the data directory given.
    UiWorld();
    explicit UiWorld(const std::filesystem::path& dataDir);
    ~UiWorld();
    UiWorld(const UiWorld&) = delete;
    UiWorld& operator=(const UiWorld&) = delete;

    // One pass of the main loop: the events, the contexts' cycle, the screen.
    void Pass(int n = 1);
    // Passes until no event or notice waits (at most 100).
    void Drain();
    void MoveTo(int32 x, int32 y);
    // The left (or right) button pressed or released at the cursor.
    void Press(bool right = false);
    void Release(bool right = false);
    void Click(int32 x, int32 y);
    // A key pressed (and released) through SDL's queue and the pump; shift
    // is an SDL modifier state held meanwhile.
    void Key(uint8 pcScanCode, int sdlMods = 0);
    void Tick(uint32 ticks = 1) { managers->Tick(ticks); }
    // The drawing page.
    std::vector<uint8> Page() const;
    uint8 PageAt(int x, int y) const;

    std::unique_ptr<CwdGuard> cwd;
    std::unique_ptr<ResMgrHolder> res;
    std::unique_ptr<EngineManagers> managers;
    GraphicsMgr* graphics = nullptr;
    FontMgr* fonts = nullptr;
    MouseInt* mouse = nullptr;
};

// The pixels of a cel resource (its first cel), row after row, and its size.
struct CelPixels {
    int width = 0, height = 0;
    std::vector<uint8> pixels;
    uint8 At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
CelPixels ReadCel(uint8 type, int32 number, int32 cel = 1);

// A point well inside a starting point's region of the two-player map (its
// neighbours two pixels away are the region's too); {-1, -1} when it has
// none.
std::pair<int32, int32> StartingPointInRegion(int32 region);

// For a person to look at, only when asked: with VRH_TEST_SHOTS naming a
// directory, the screen as shown (the page through the screen palette) is
// written there as <name>.ppm; with VRH_TEST_HOLD_MS set, the test then
// holds that long, so that the window of a run on a real display (the video
// driver x11) can be captured as it stands.
void PersonShot(const char* name);

// Every sound played while it lives, in order (one at a time).
class PlayedSounds {
public:
    struct Play {
        grip sound;
        uint32 number;
        int32 loops;
        int32 volume;
        uint32 pan;
    };
    PlayedSounds();
    ~PlayedSounds();
    PlayedSounds(const PlayedSounds&) = delete;
    PlayedSounds& operator=(const PlayedSounds&) = delete;
    // The numbers played on one sound.
    std::vector<uint32> On(grip sound) const;

    std::vector<Play> plays;
};

}  // namespace vrhtest
