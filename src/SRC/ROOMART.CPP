// Sprites, canvases, text and speech of the campaign rooms (ROOMART.HPP).
#include "ROOMART.HPP"

#include <cstring>

#include "APIRES.HPP"
#include "CONTEXT.HPP"
#include "FONTMGR.HPP"
#include "GRAPHMGR.HPP"
#include "OBJECT.HPP"
#include "RECT.HPP"
#include "RESOURCE.HPP"
#include "SOUNDMGR.HPP"
#include "VRH.HPP"
#include "VRHGUY.HPP"
#include "VRHROOM.HPP"

grip RoomArt::Sprite(VRH_Room& room, uint8 type, int32 number, int32 cel, int32 x, int32 y,
                     int32 priority, bool shown) {
    VRH_Guy* guy = new VRH_Guy;
    guy->SetContext(room.OwnGrip());
    guy->SetRes(type, number, cel);
    guy->SetPos(x, y);
    guy->SetPriority(priority);
    if (shown) room.Add(guy->OwnGrip(), CTX_SCRIM, priority);
    return guy->OwnGrip();
}

void RoomArt::Free(grip& sprite) {
    if (sprite)
        if (Guy* guy = AFindObject<Guy>(sprite)) delete guy;
    sprite = 0;
}

grip RoomArt::Canvas(int32* number, uint16 width, uint16 height, uint8 fill) {
    return ACreateCel(number, 0, 0, width, height, fill, 0);
}

void RoomArt::FreeCanvas(grip& canvas) {
    if (canvas && gResMgr)
        if (Resource* r = AFindObject<Resource>(canvas))
            if (r->IsDynamic() && r->Type() == RES_CEL) AReleaseRes(canvas, true);
    canvas = 0;
}

uint8* RoomArt::Pixels(grip canvas) { return canvas ? AGetResData(canvas) : nullptr; }

bool RoomArt::CanvasCheck(RestoreAudit& audit, grip canvas, int32 number, const char* what) {
    if (!audit.Names<Resource>(canvas, what, RestoreAudit::NAME_LIVE)) return false;
    if (number != 0 && !AResUsable(RES_CEL, number)) return audit.Fail("%s: picture %d is not there", what, int(number));
    return true;
}

void RoomArt::Fill(grip canvas, uint8 fill) {
    uint8* cel = Pixels(canvas);
    if (!cel) return;
    const CelHeader h = ReadCelHeader(cel);
    std::memset(cel + CEL_HEADER_BYTES, fill, size_t(h.width) * h.height);
}

void RoomArt::Text(grip canvas, int32 font, const uint8 colours[7], int32 x, int32 y, const char* text,
                   int32 width, uint8 alignment, int32 lastLine) {
    uint8* cel = Pixels(canvas);
    if (!cel || !text || !gFontMgr) return;
    gFontMgr->SetFont(font);
    for (int i = 0; i < 7; ++i) ASetFontColor(i, colours[i]);
    ASetString(x, y, text, cel, width, 0, alignment, 0, lastLine);
}

void RoomArt::Redraw(grip sprite) {
    Guy* guy = sprite ? AFindObject<Guy>(sprite) : nullptr;
    if (!guy) return;
    guy->UpdateRect();
    AAddDirtyRect(guy->Scrim().screenRect);
}

grip RoomArt::Button(grip owner, int32 x, int32 y, int32 priority, int32 anim, int32 canvas, int32 offsetX,
                     int32 offsetY, const char* label, LabelLook look) {
    VRH_Button* b = new VRH_Button;
    b->Create(x, y, priority, RES_ANIM, anim, 1, owner, offsetX, offsetY, FONT_MAIN);
    b->SetNotify(CTRL_CLICK, 0);
    b->SetCanvas(canvas);
    if (label) {
        b->SetLabelStyle(1, 1);
        if (look == LabelLook::Green) {
            b->SetLabelOffset(0, 0);
            b->SetLabel(1, label);
            b->SetLabel(2, label);
            b->SetLabelColors(1, 93, 90, 254);
            b->SetLabelColors(2, 155, 142, 254);
        } else {
            for (int state = 1; state <= 3; ++state) b->SetLabel(state, label);
            b->SetLabelColors(1, 2, 218, 254);
            b->SetLabelColors(2, 1, 63, 254);
            b->SetLabelColors(3, 214, 216, 254);
        }
    }
    b->SetState(BUTTON_FALSE);
    b->Draw();
    return b->OwnGrip();
}

grip RoomArt::Button(VRH_Room& room, int32 x, int32 y, int32 anim, int32 canvas, const char* label) {
    return Button(room.OwnGrip(), x, y, 200, anim, canvas, 0, 0, label, LabelLook::Stone);
}

void RoomArt::FreeControl(grip& control) {
    if (control)
        if (VRH_Control* c = AFindObject<VRH_Control>(control)) delete c;
    control = 0;
}

void RoomArt::PlaySpeech(int32* last) {
    VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip);
    if (!app) return;
    AppState& s = app->state;
    // By the game clock's account of the room sound: the speech queue is
    // saved, and when the device finishes is not the game's.
    if (s.speechCount <= 0 || s.speechCount > SPEECH_QUEUE_MAX || app->roomSound.Sounding()) return;
    const SpeechEntry e = s.speechQueue[s.speechCount - 1];
    s.speechCount = 0;
    if (e.part[0] == *last) return;
    app->roomSound.Play(uint32(e.part[0]), 127, int32(MakePan(100, 100)), 0, 1);
    if (e.part[1]) app->roomSound.Queue(uint32(e.part[1]));
    if (e.part[2]) app->roomSound.Queue(uint32(e.part[2]));
    *last = e.part[0];
}


void RoomArt::StopSpeech() {
    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip)) app->roomSound.Stop();
}

void RoomArt::ClearSpeech() {
    if (VRH_Application* app = AFindObject<VRH_Application>(gGlobals.appGrip)) app->state.speechCount = 0;
}

char* CopyBounded(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return buffer;
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return buffer;
}
