// The battle's message line, the chat box, positional sound, the tutorial's
// events and the rubber-band lock; see MSGLINE.HPP and WORLD.HPP.
#include "MSGLINE.HPP"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"
#include "MOUSE.HPP"
#include "RESMGR.HPP"
#include "TUTORIAL.HPP"
#include "SOUNDMGR.HPP"
#include "VRHFUNCS.HPP"
#include "VRHGUY.HPP"
#include "VRH_DG.HPP"
#include "WORLD.HPP"
#include "WORLDMAP.HPP"

namespace {

// The line on the room canvas.
constexpr int32 kLineX1 = 0, kLineY1 = 388, kLineX2 = 319, kLineY2 = 399;
constexpr int32 kChatBytes = 80;
constexpr int32 kChatBuffer = 53;
constexpr int32 kChatPriority = 0x7ffffffd;
constexpr int32 kBoxLayer = 10001;
// How far beyond the view a positioned sound is still heard: at six cells its
// volume reaches 0.
constexpr int32 kSoundMargin = 5;
// The battle view on the screen, where the rubber band may be dragged.
constexpr int32 kViewScreenX2 = (VIEW_COLS - 2) * TILE_W - 1;
constexpr int32 kViewScreenY2 = (VIEW_ROWS - 2) * TILE_H - 1;

}  // namespace

// ---------------------------------------------------------------------------
// BoxMsg

VRH_SAVABLE_CLASS(BoxMsg);

BoxMsg::BoxMsg(const char* text, int32 x, int32 y) : reserved_(0), end_(0), x_(x), y_(y) {
    std::memset(text_, 0, sizeof text_);
    if (text) std::memcpy(text_, text, strnlen(text, sizeof text_));
}

BoxMsg::~BoxMsg() = default;

bool BoxMsg::RestoreCheck(RestoreAudit& audit) {
    if (!TMovable::RestoreCheck(audit)) return false;
    if (end_ != 0) return audit.Fail("BoxMsg: a text without its end");
    return true;
}

bool BoxMsg::HasCell() const { return x_ != NO_CELL && y_ != NO_CELL && OnMap(x_, y_); }

int32 SoundPanVolume(int32 x, int32 y, int32 left, int32 top, int32 right, int32 bottom, uint32* pan) {
    int32 l = 100, r = 100, d = 0;
    if (x != NO_CELL) {
        auto fall = [](int32 dx) { return std::clamp(100 - 7 * (dx * 100 / 32), 0, 100); };
        int32 dx = 0;
        if (x < left) {
            dx = left - x;
            r = fall(dx);
        } else if (x > right) {
            dx = x - right;
            l = fall(dx);
        }
        d = dx;
        if (y < top)
            d = std::max(dx, top - y);
        else if (y > bottom)
            d = std::max(dx, y - bottom);
    }
    if (pan) *pan = MakePan(uint32(l), uint32(r));
    return std::max(127 - (127 * (d * 100 / 40)) / 15, 0);
}

// ---------------------------------------------------------------------------
// The message line

void World::PostMessage(const char* text, int32 x, int32 y) {
    DeleteObject(rec_.messageEntry);
    rec_.messageEntry = (new BoxMsg(text, x, y))->OwnGrip();
}

int32 World::ShowMessage(int32 x, int32 y, int32 t1, int32 e1, int32 t2, int32 e2, int32 t3, int32 e3) {
    char text[256] = {};
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    if (app) app->ComposeText(text, sizeof text, t1, e1, t2, e2, t3, e3);
    PostMessage(text, x, y);
    if (rec_.messageLineShown) DrawMessageLine();
    if (app) app->QueueSpeech(t1, e1, t2, e2, t3, e3);
    return 1;
}

const char* World::MessageText() const {
    const BoxMsg* m = rec_.messageEntry ? AFindObject<BoxMsg>(rec_.messageEntry) : nullptr;
    return m ? m->Text() : nullptr;
}

int32 World::MessageX() const {
    const BoxMsg* m = rec_.messageEntry ? AFindObject<BoxMsg>(rec_.messageEntry) : nullptr;
    return m ? m->X() : NO_CELL;
}

int32 World::MessageY() const {
    const BoxMsg* m = rec_.messageEntry ? AFindObject<BoxMsg>(rec_.messageEntry) : nullptr;
    return m ? m->Y() : NO_CELL;
}

void World::DrawMessageLine() {
    uint8* pixels = CanvasPixels();
    if (!pixels) return;
    const BoxMsg* m = rec_.messageEntry ? AFindObject<BoxMsg>(rec_.messageEntry) : nullptr;
    if (m && !rec_.paused)
        if (VRH_Button* b = AFindObject<VRH_Button>(rec_.messageButton)) {
            b->Guy::Show();
            b->SetCel(1);
            b->Listen(true);
            b->Draw();
        }
    for (int32 y = kLineY1; y <= kLineY2; ++y)
        std::memset(pixels + size_t(y) * WORLD_CANVAS_W + kLineX1, 0, size_t(kLineX2 - kLineX1 + 1));
    if (m && gFontMgr) {
        gFontMgr->SetFont(FONT_MAIN);
        SetFontColors(0, 166, 37, 166, 37, 166, 37);
        const grip canvas = ALoad(RES_CEL, rec_.canvasNumber, true);
        if (canvas) ASetString(2, 389, m->Text(), AGetResData(canvas), kLineX2 - 2, 0, 0, 0, -1);
    }
    AAddDirtyRect(Rectangle(kLineX1, kLineY1, kLineX2, kLineY2));
}

void World::GoToMessageTile() {
    const BoxMsg* m = rec_.messageEntry ? AFindObject<BoxMsg>(rec_.messageEntry) : nullptr;
    if (!m) return;
    const int32 x = m->X(), y = m->Y();
    view_.SetOrigin(x - 7, y - 5, false);
    view_.SelectTile(x, y, false);
    if (WorldMap* mm = MiniMap()) mm->SetCursorFromView(view_.OriginX(), view_.OriginY());
}

// ---------------------------------------------------------------------------
// The chat box

void World::OpenChatBox() {
    VRH_Box* box = AFindObject<VRH_Box>(rec_.chatBox);
    if (!box || rec_.chatText) return;
    if (VRH_Button* b = AFindObject<VRH_Button>(rec_.messageButton)) {
        b->Listen(false);
        b->Hide();
    }
    if (VRH_Button* fourth = PanelButton(4)) {
        fourth->Listen(false);
        fourth->SetCanvas(0);
    }
    rec_.messageLineShown = 0;
    rec_.chatText = AAlloc(kChatBytes);
    std::memset(ADeref(rec_.chatText), 0, kChatBytes);
    static const uint8 kColours[9] = {0, 64, 74, 64, 74, 64, 74, 155, 142};
    box->SetColors(kColours);
    box->SetFillColor(0);
    box->Create(kLineX1, kLineY1, kLineX2 - kLineX1 + 1, kLineY2 - kLineY1 + 1, kBoxLayer, rec_.chatText, kChatBuffer,
                OwnGrip(), rec_.canvasNumber, 0, 0);
    box->Show();
    box->SetNotify(CTRL_CLICK);
    box->Activate(true);
    SetPriority(rec_.chatBox, kChatPriority);
}

void World::CloseChatBox() {
    VRH_Box* box = AFindObject<VRH_Box>(rec_.chatBox);
    if (box) {
        if (box->HasFocus()) box->Activate(false);
        box->Listen(false);
        box->Hide();
    }
    if (VRH_Button* b = AFindObject<VRH_Button>(rec_.messageButton)) {
        if (rec_.messageEntry) {
            b->Guy::Show();
            b->Listen(true);
        } else {
            b->Listen(false);
            b->SetCel(3);
        }
        b->Draw();
    }
    if (VRH_Button* fourth = PanelButton(4)) {
        fourth->SetCanvas(rec_.canvasNumber);
        fourth->Draw();
    }
    rec_.messageLineShown = 1;
    DrawMessageLine();
    if (rec_.chatText && gMemMgr->GripState(rec_.chatText) == 3) AFree(rec_.chatText);
    rec_.chatText = 0;
}

// ---------------------------------------------------------------------------
// Positional sound

int32 World::ComputePanVolume(int32 x, int32 y, int32* volume, uint32* pan) {
    const int32 left = view_.OriginX(), top = view_.OriginY();
    const int32 right = left + VIEW_COLS - 1, bottom = top + VIEW_ROWS - 1;
    int32 v = 0;
    if (x == NO_CELL) {
        v = SoundPanVolume(x, y, left, top, right, bottom, pan);
    } else if (x < std::max(left - kSoundMargin, 0) || x > std::min(right + kSoundMargin, MAP_W - 1) ||
               y < std::max(top - kSoundMargin, 0) || y > std::min(bottom + kSoundMargin, MAP_H - 1)) {
        v = 0;  // out of hearing; the pan stays as it was
    } else {
        v = SoundPanVolume(x, y, left, top, right, bottom, pan);
    }
    if (volume) *volume = v;
    return v;
}

int32 World::LaunchSound(int32 sound, int32 x, int32 y, bool loop, int32 percent) {
    int32 volume = 127;
    uint32 pan = MakePan(100, 100);
    if (x != NO_CELL && y != NO_CELL) ComputePanVolume(x, y, &volume, &pan);
    if (percent != 100) volume = percent * volume / 100;
    if (!loop && volume <= 0) return 1;
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    if (!app) return 0;
    // Which pool sound is free is told by the game clock, never by what the
    // audio thread has finished: the slot taken goes into the saved game.
    const uint32 now = Battle().Now();
    int slot = -1;
    for (int i = 0; i < SOUND_POOL && slot < 0; ++i)
        if (!PoolSoundBusy(i, now)) slot = i;
    if (slot < 0) {
        // The oldest of the sounds that end by themselves; an endless loop is
        // never taken.
        for (int i = 0; i < SOUND_POOL; ++i)
            if (soundEnds_[i] != kSoundEndless && (slot < 0 || soundStarted_[i] < soundStarted_[slot])) slot = i;
        if (slot < 0) {
            if (gMono)
                gMono->Out("World::LaunchSound() - error, pSoundMgr->OldestDigiPlaying()\nreturned unknown grip.\n");
            return 0;
        }
        app->soundPool[slot].Stop();
    }
    app->soundPool[slot].Play(uint32(sound), std::clamp(volume, 0, 127), int32(pan), 0, loop ? 0 : 1);
    rec_.loopingSounds[slot] = SoundPosition{x, y};
    soundStarted_[slot] = ++soundCount_;
    soundEnds_[slot] = loop ? kSoundEndless : now + std::max<uint32>(ASoundTicks(uint32(sound)), 1);
    return 1;
}

void World::StopSounds() {
    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip)) app->StopSounds();
    for (uint32& end : soundEnds_) end = 0;
}

bool World::PoolSoundBusy(int slot, uint32 now) const {
    return soundEnds_[slot] == kSoundEndless || soundEnds_[slot] > now;
}

void World::RepanSounds() {
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    if (!app) return;
    const uint32 now = Battle().Now();
    for (int i = 0; i < SOUND_POOL; ++i) {
        TSound& s = app->soundPool[i];
        const SoundPosition p = rec_.loopingSounds[i];
        if (p.x == NO_CELL || !PoolSoundBusy(i, now)) continue;
        int32 volume = 0;
        uint32 pan = s.Pan();
        ComputePanVolume(p.x, p.y, &volume, &pan);
        if (soundEnds_[i] != kSoundEndless && volume == 0) {
            s.Stop();
            soundEnds_[i] = 0;
        } else {
            s.SetVolumePan(volume, pan);
        }
    }
}

// ---------------------------------------------------------------------------
// The tutorial's events

void World::TriggerTutorial(int32 event, bool flag) {
    if (event < 0 || event >= TUTORIAL_FLAGS || !flag || gGlobals.tutorialState[event]) return;
    int32 first = 0;
    while (first < TUTORIAL_FLAGS && gGlobals.tutorialState[first]) ++first;
    if (event == 7 || event == first) {
        // Its popup marks the event seen when it closes; until it opens (40
        // ticks) the event may come again, and is then already on its way.
        if (Tutorial::Pending(event)) return;
        (new Tutorial)->Show(rec_.palette, false, true, event);
    } else {
        gGlobals.tutorialState[event] = 1;  // seen, without its popup: events are explained in order
    }
    if (event == 0) {
        items_.PlaceItem(3, 29, 6, 2, false);
        view_.NewAni(RES_ANIM, 358, 1, 2002, true, false, 4, 3, 29, false, 9, 18);
    } else if (event == 2) {
        items_.PlaceItem(28, 1, 21, 2, false);
        view_.NewAni(RES_ANIM, 358, 1, 2002, true, false, 4, 29, 1, false, 9, 18);
    }
}

// ---------------------------------------------------------------------------
// The rubber band

void World::EnableRubberBand(bool enable, bool force) {
    int32& c = rec_.rubberBandLocks;
    if (!enable) {
        ++c;
        if (force || c == 1) {
            if (gMouse) {
                gMouse->SetBandLimits(-1, -1, -1, -1);
                gMouse->SetRubberBand(false);
            }
        }
        return;
    }
    if (c == 0 && !force) return;
    if (force)
        c = 0;
    else
        --c;
    if (c == 0 && gMouse) gMouse->SetBandLimits(0, 0, kViewScreenX2, kViewScreenY2);
}
