// Fixtures for the cinematics: a data directory of the sample data whose
// movies a test may take away, damage or script itself, and a recording
// movie layer that stands in for the platform's under the cinematic player.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FLICSMAK.HPP"
#include "file_fixture.hpp"
#include "movie_linux.hpp"

class VRH_Popup;

namespace vrhtest {

// The sample data set seen through a scratch directory: every entry of the
// built data directory is a link, except the movie directory, which is a
// directory of its own holding a link to each built movie and script. Files
// written here (snapshots, done.dat) stay in the scratch directory: the
// files the program writes into its data directory are not linked.
class LinkedDataDir {
public:
    LinkedDataDir();
    const std::filesystem::path& path() const { return dir_.path(); }
    // The movie file (or script) of a number taken away, or put back as the
    // built one.
    void RemoveMovie(uint32 number);
    void RestoreMovie(uint32 number);
    void RemoveScript(uint32 number);
    // A movie or script file of the test's own bytes.
    void WriteMovie(uint32 number, const std::string& bytes);
    void WriteScript(uint32 number, const std::string& text);

private:
    ScratchDir dir_;
};

// That the screen shows the popup as a player must see it: the screen's
// palette (768 bytes) is the room palette, and the popup's window on the
// page (320 x 400) is its backdrop with its texts drawn over it, lighter or
// darker than the backdrop.
void ExpectPopupSeen(const VRH_Popup& popup, const uint8* page, const uint8* palette);

// One call the player made to its movie layer.
struct CineCall {
    std::string op;     // clear fill flip copy pace open toBuffer do next wait close vol busy pal
    uint32 frame = 0;   // the fake movie's frame at the call (counted from 1)
    uint32 mask = 0;    // vol
    int32 volume = 0;   // vol
    int32 pan = 0;      // vol
    std::string path;   // open
    std::array<uint8, 768> palette{};  // pal
};

// The movie the fake layer plays.
struct FakeMovie {
    bool opens = true;      // false: open gives no handle
    uint32 frames = 3;
    // The rows of the player's buffer that each frame's picture covers.
    uint32 pictureRows = 320;
    // Frame f's palette (counted from 1); by default every byte is 200.
    std::function<void(uint32 frame, uint8* palette)> palette;
    // Whether frame f brings a new palette; by default every frame does.
    std::function<bool(uint32 frame)> newPalette;
    // How often wait says "not yet" after each next frame.
    int waits = 0;
    // How often busy says "busy" at each frame.
    int busy = 0;
    // Called at every wait (the test's input arrives here) and at every
    // next frame.
    std::function<void(uint32 frame)> onWait;
    std::function<void(uint32 frame)> onNext;
};

// While it lives, the player's movie layer: it records every call, hands out
// one handle for the fake movie, and "decodes" frame f by filling the
// picture's rows of the player's buffer (rows 0 to 319 unless the movie
// says otherwise) with colour f (the rows below are the subtitles' band,
// which the picture never covers).
class FakeMovieLayer {
public:
    FakeMovieLayer();
    ~FakeMovieLayer();
    FakeMovieLayer(const FakeMovieLayer&) = delete;
    FakeMovieLayer& operator=(const FakeMovieLayer&) = delete;

    FakeMovie movie;
    std::vector<CineCall> calls;
    // The subtitle band (rows 320 to 399) of the frame at every copy to
    // the drawing page, in order.
    std::vector<std::vector<uint8>> bands;

    // The calls' ops in order, runs of "pal" written as "pal xN".
    std::vector<std::string> Ops() const;
    std::vector<CineCall> Of(const std::string& op) const;
    std::vector<std::string> Opened() const;
    MovieHandle& Handle() { return handle_; }
    uint32 Frame() const { return frame_; }

    // The layer's operations (the player calls them through its table).
    static FakeMovieLayer* Current();
    void Record(const std::string& op);
    MovieHandle* Open(const char* path);
    void ToBuffer(uint8* pixels, size_t bytes);
    void DoFrame();
    void Next();
    int Wait();
    int Busy();

private:
    MovieHandle handle_{};
    uint8* buffer_ = nullptr;
    size_t bufferBytes_ = 0;
    uint32 frame_ = 0;
    int waitsLeft_ = 0;
    int busyLeft_ = 0;
};

}  // namespace vrhtest
