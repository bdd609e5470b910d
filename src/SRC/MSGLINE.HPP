// The battle's message line: the one message shown at the bottom of the
// battle screen (BoxMsg), optionally tied to the map cell it speaks of. The
// battle room (World) posts, draws and jumps to it, opens the chat box on the
// same line in link games, and plays its sound effects positioned on the map
// (MSGLINE.CPP).
//
// BoxMsg, one plain record in its own grip:
//   u8 reserved, char text[53] (at most 53 characters, cut; the byte after
//   them is always 0), u8 reserved 0, int32 x, int32 y (the cell; 999 or a
//   cell off the map: none).
#pragma once

#include "OBJECT.HPP"
#include "TYPES.HPP"

constexpr int32 BOX_MSG_TEXT = 53;
constexpr int32 NO_CELL = 999;

class BoxMsg : public TMovable {
public:
    BoxMsg(const char* text, int32 x, int32 y);
    explicit BoxMsg(ReviveTag t) : TMovable(t) {}
    ~BoxMsg() override;
    // The text and the terminator are checked.
    bool RestoreCheck(RestoreAudit& audit) override;

    const char* Text() const { return text_; }
    int32 X() const { return x_; }
    int32 Y() const { return y_; }
    // Whether the message names a cell of the map.
    bool HasCell() const;

private:
    [[maybe_unused]] uint8 reserved_;
    char text_[BOX_MSG_TEXT];
    uint8 end_;  // 0: the text's terminator when all 53 are used
    int32 x_, y_;
};

// The pan and volume of a sound at a cell for a view whose cells run from
// (left, top) to (right, bottom): the volume (0..127), *pan the position
// (MakePan); a cell x of 999 is a sound without a position, full and centred.
int32 SoundPanVolume(int32 x, int32 y, int32 left, int32 top, int32 right, int32 bottom, uint32* pan);
