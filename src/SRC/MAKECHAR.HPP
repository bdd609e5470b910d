// Room 3, character creation: the character of a new legend before the
// legend campaign. The player picks a category (man 1, woman 2, other 4), a
// portrait of a head, a face and a body, one of four colour ramps and a name
// (drawn from the category's name list or typed). The character's fields of
// the game globals always hold the current choice; Done takes a new
// character id and goes to the new legend's introduction (room 13).
//
// Parts: heads 2850 + 2i (17), faces of each category (men 2900 + 2i, 9;
// women 2940 + 2i, 8; others 2970 + 2i, 12), bodies 3000 + 2i (10). A head
// or a body is allowed for a category when its mask holds the category's
// bit; part 0 of each is allowed for all. Every random choice here is drawn
// from the synchronised generator (ARandom), in the order the operations
// below make them.
//
// Name lists: text groups 1420, 1430 and 1440; entry 1 the number of names,
// the names entries 2 .. count + 1. A count that is not a positive number
// gives no name (and draws nothing).
#pragma once

#include "TEXT.HPP"
#include "VRHROOM.HPP"

constexpr int MAKECHAR_HEADS = 17;
constexpr int MAKECHAR_BODIES = 10;
constexpr int32 MAKECHAR_NAME_BYTES = 20;
constexpr int32 MAKECHAR_NAME_MAX = 15;
constexpr int32 CATEGORY_MAN = 1, CATEGORY_WOMAN = 2, CATEGORY_OTHER = 4;

class MakeChar : public VRH_Room {
public:
    MakeChar();
    explicit MakeChar(ReviveTag t) : VRH_Room(t), texts_(t) {}
    ~MakeChar() override;
    bool RestoreCheck(RestoreAudit& audit) override;

    int HandleMsg(Message& msg) override;
    void Setup() override;
    void Cleanup() override;

    grip DiskButton() const { return disk_; }

    virtual void RandomHead();
    virtual void RandomFace();
    virtual void RandomBody();
    virtual void RandomColour();
    virtual void NextHead(bool forward);
    virtual void NextFace(bool forward);
    virtual void NextBody(bool forward);
    virtual void NextColour(bool forward);
    // After a category change: a head or body that is not allowed moves on,
    // the face steps once onto the new category's set, and the name is drawn
    // again unless the player typed one.
    virtual void ValidateParts();
    virtual void RandomizeAll();
    virtual void RandomName();
    // ARandom(n) drawn again until it differs from value (one draw for n of
    // 1 or less, which has no other value).
    virtual int32 RandomOtherThan(int32 n, int32 value);
    virtual void ApplyColour(int32 ramp);

    static bool HeadAllowed(int32 head, int32 category);
    static bool BodyAllowed(int32 body, int32 category);
    // The next index after index (before it when going back) of a table of
    // count category masks, wrapping, whose mask holds the category; index
    // itself when no other does. The rooms that pick portrait parts (this
    // one and the character exchange, which has tables of its own) step
    // their heads and bodies with it.
    static int32 StepAllowed(int32 index, const int32* masks, int32 count, int32 category, bool forward);
    // A face index one step on within the category's faces, wrapping (an
    // index at or past the count is taken back to 0).
    static int32 StepFace(int32 face, int32 category, bool forward);
    // The number of faces of a category and the first face's ANIM; a
    // category other than 1, 2 or 4 is fatal.
    static int32 FaceCount(int32 category);
    static int32 FaceBase(int32 category);
    // The count of a name list's entry 1; 0 for one that is not a positive
    // number.
    static int32 ParseNameCount(const char* text);

    // Whether an ANIM number is one of the heads, one of the faces (of any
    // category) or one of the bodies above.
    static bool IsHeadPicture(int32 anim);
    static bool IsFacePicture(int32 anim);
    static bool IsBodyPicture(int32 anim);
    // A character's portrait drawn into a canvas (a cel header's address):
    // the body, face and head pictures, cel 1 each and in that order (the
    // head on top), at (x, y), their colours 192-199 through the remap table
    // (0 none). A number that is no such picture is left out. The rooms that
    // show a character (the introduction of a legend, the hall of legends)
    // draw it with this.
    static void DrawPortrait(uint8* canvas, int32 x, int32 y, int32 body, int32 face, int32 head, grip remap);

    // The controls both rooms that pick a character (this one and the
    // character exchange) have: three category toggles, a left and a right
    // arrow for each of the head, face, body and colour rows, a name box
    // over a text block.
    //
    // A press on of one of the toggles (of the categories in the same
    // order): the other two are set off and its category is given; 0 for
    // another source.
    static int32 PressCategory(grip source, const grip (&toggles)[3], const int32 (&categories)[3]);
    // The row (0 head, 1 face, 2 body, 3 colour) of an arrow, *forward for
    // the right one; -1 for another source.
    static int ArrowRow(grip source, const grip (&left)[4], const grip (&right)[4], bool* forward);
    // A name, cut to MAKECHAR_NAME_MAX, into the globals' character and into
    // the name box's text block (0 none).
    static void StoreName(grip nameText, const char* name);
    // The box's text taken as the name (StoreName) when it differs from the
    // character's; false when it does not.
    static bool TakeTypedName(grip nameBox, grip nameText);
    // A name list's draw: its count (entry 1 of the group, parsed into
    // *count while that is not positive), then *entry another of its names
    // (2 .. count + 1, drawn by random until it differs; one draw for a
    // single name). *entry 0 and false when the list gives no name.
    static bool DrawNameEntry(SquibRes& texts, int32 group, int32* count, int32* entry, int32 (*random)(int32));

    int32 Head() const { return head_; }
    int32 Face() const { return face_; }
    int32 Body() const { return body_; }
    int32 NameEntry() const { return nameEntry_; }
    bool CustomName() const { return custom_ != 0; }
    const char* NameText() const;
    grip Button(const char* which) const;
    grip NameBox() const { return nameBox_; }
    grip HeadSprite() const { return headSprite_; }
    grip FaceSprite() const { return faceSprite_; }
    grip BodySprite() const { return bodySprite_; }
    grip BannerSprite() const { return banner_; }

private:
    void ShowPart(grip& sprite, int32 anim, int32 priority);
    void ShowBanner();
    void TakeName(const char* name);
    int32 CategoryIndex() const;

    SquibRes texts_;
    grip background_, canvasCel_;
    int32 canvasNumber_;
    grip headSprite_, faceSprite_, bodySprite_, banner_;
    grip disk_, left_[4], right_[4], randomChar_, man_, woman_, other_, customName_, randomName_, done_;
    grip nameBox_;
    grip nameText_;
    int32 head_, face_, body_;
    int32 nameEntry_;
    int32 nameCounts_[3];
    uint8 custom_;
};
