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
    // in a box width wide: alignment 0 left, 1 centred.
    static void Text(grip canvas, int32 font, const uint8 colours[7], int32 x, int32 y, const char* text,
                     int32 width, uint8 alignment);
    // The sprite's screen rectangle marked for redraw.
    static void Redraw(grip sprite);

    // A button of the room (or popup) drawn into a canvas: cels 1 to 3 of
    // the animation at (x, y) on the screen, the canvas lying at (offsetX,
    // offsetY); a notice on release, font 9050, state FALSE, drawn at once. With a label: label
    // style (1, 1), offset (0, 0), the same label in the FALSE and TRUE
    // states, colours 93 and 90 on 254 (FALSE) and 155 and 142 on 254 (TRUE).
    static grip Button(grip owner, int32 x, int32 y, int32 priority, int32 anim, int32 canvas, int32 offsetX,
                       int32 offsetY, const char* label);
    static void FreeButton(grip& button);

    // The speech of the application's queue, as the campaign rooms play it:
    // when the queue is not empty and the room sound is quiet, every entry
    // but the newest is dropped; when the newest's first part differs from
    // *last it is played (volume 127, centred, once) with its other parts
    // queued behind it and becomes *last; the entry is removed.
    static void PlaySpeech(int32* last);
    // The application's room sound stops; the speech queue is emptied.
    static void StopSpeech();
    static void ClearSpeech();
};

// Copies text into a buffer of size bytes, cut to fit (at most size - 1
// characters and always terminated); null copies "". Returns buffer.
char* CopyBounded(char* buffer, size_t size, const char* text);
