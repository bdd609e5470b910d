// The pieces the campaign rooms build their screens from: sprites of a room,
// canvases (dynamic cels) that the rooms draw into, text drawn in a font and
// a colour table, and the speech the rooms play from the application's
// queue.
//
// A sprite or canvas made here belongs to the room that asked for it; the
// room frees it with Free / FreeCanvas (both do nothing for 0 and clear the
// grip), at its clean-up.
#pragma once

#include "TYPES.HPP"

class RestoreAudit;
class VRH_Room;

class RoomArt {
public:
    // A VRH_Guy of the room showing (type, number, cel) at (x, y) with the
    // priority, a picture of the room (shown) or kept out of the screen.
    static grip Sprite(VRH_Room& room, uint8 type, int32 number, int32 cel, int32 x, int32 y,
                       int32 priority, bool shown);
    static void Free(grip& sprite);
    // A dynamic cel of width x height filled with fill; its number into
    // *number.
    static grip Canvas(int32* number, uint16 width, uint16 height, uint8 fill);
    static void FreeCanvas(grip& canvas);
    // The pixels (the cel header's address) of a canvas.
    static uint8* Pixels(grip canvas);
    // Every pixel of a canvas set to fill.
    static void Fill(grip canvas, uint8 fill);
    // Text in the font with the seven colour entries, into a canvas at (x, y)
    // in a box width wide: alignment 0 left, 1 centred, 2 right; the lines
    // up to lastLine (0 the first; -1 all).
    static void Text(grip canvas, int32 font, const uint8 colours[7], int32 x, int32 y, const char* text,
                     int32 width, uint8 alignment, int32 lastLine = -1);
    // The sprite's screen rectangle marked for redraw.
    static void Redraw(grip sprite);
    // How a button's label is drawn: Green, the menus' dark green letters
    // (93 on 90) turning pink (155 on 142) while pressed, in the up and
    // pressed states; Stone, dark letters in all three states (faint while
    // disabled), as on the halls' round stone buttons.
    enum class LabelLook { Green, Stone };
    // A push button of a room or popup that draws itself into a canvas:
    // cels 1 to 3 of ANIM anim at (x, y) on the screen, the canvas lying at
    // (offsetX, offsetY); font 9050, a click notice (reply 2) to the owner,
    // its normal state, drawn at once; with a label, label style (1, 1) in
    // the look given.
    static grip Button(grip owner, int32 x, int32 y, int32 priority, int32 anim, int32 canvas, int32 offsetX,
                       int32 offsetY, const char* label, LabelLook look = LabelLook::Green);
    // The same for a room's own canvas: priority 200, the canvas at (0, 0),
    // a label in the stone look.
    static grip Button(VRH_Room& room, int32 x, int32 y, int32 anim, int32 canvas, const char* label);
    // Deletes a control of the room (nothing for 0) and clears the grip.
    static void FreeControl(grip& control);

    // The speech of the application's queue, as the campaign rooms play it:
    // when the queue is not empty and the room sound is quiet, every entry
    // but the newest is dropped; when the newest's first part differs from
    // *last it is played (volume 127, centred, once) with its other parts
    // queued behind it and becomes *last; the entry is removed.
    static void PlaySpeech(int32* last);
    // A restore check of a canvas a room keeps and draws into as it stands:
    // the grip none or a picture that the saved game brings, its number none
    // or a picture of the data or of the saved game.
    static bool CanvasCheck(RestoreAudit& audit, grip canvas, int32 number, const char* what);
    // The application's room sound stops; the speech queue is emptied.
    static void StopSpeech();
    static void ClearSpeech();
};

// Copies text into a buffer of size bytes, cut to fit (at most size - 1
// characters and always terminated); null copies "". Returns buffer.
char* CopyBounded(char* buffer, size_t size, const char* text);
