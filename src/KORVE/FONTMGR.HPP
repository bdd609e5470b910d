// The font manager: the current font resource (type 7), the two colour
// tables that map glyph pixel values to screen colours, and the text layout
// rules of FONTFACE.HPP, drawing into cels. One instance (gFontMgr); the A
// functions below reach it for game code. The program's start sets font
// 9050, colour 1 = 5 and colour 0 = 254.
//
// COLOURS: normal entry 0 is the fill colour, entry 1 the text colour; a "^"
// in a text switches to the highlight table and back. A mapped colour of 254
// is transparent: that glyph pixel is not written. At construction normal
// 0 = 254, normal 1 = 255, highlight 0 = 254 and every other entry 0.
//
// THE FONT is held locked while it is current. Before every use it is
// checked: a grip that is not in use gives "curFont invalid!" (nothing is
// drawn, widths are 0); a grip in use that is not a loaded font resource whose
// table and glyphs fit its bytes counts the same (a saved game brings the
// grip back as a number). SetFont and SetFontGrip stop the program for a
// damaged font: "FontMgr::SetFont(%d) - damaged font: %s".
//
// CELS: SetString draws into a standalone cel (an 18-byte cel header and
// width x height pixels). Its extent is taken from the memory manager's
// block that holds it, so a cel header that claims more than its block is
// drawn only as far as the block goes; nothing is written outside the cel.
//
// SAVED GAMES: the save callback writes 576 bytes, the manager's state in
// field order: 44 bytes of object header (the Object part and 4 bytes 0;
// skipped on reading), font grip, font number, line height, header word (4
// bytes each), normal colours (256), highlight colours (256), last line
// width (4). RESTORE_READ takes them back; a short write or read gives 1.
#pragma once

#include <cstdio>

#include "FONTFACE.HPP"
#include "OBJECT.HPP"
#include "RECT.HPP"

constexpr int32 FONT_MAIN = 9050;
constexpr size_t FONT_ARCHIVE_BYTES = 576;
constexpr int FONT_COLOUR_KEEP = 256;  // Set*Color with this value reads only

// A caller's routine run on a new text cel before the text is drawn.
using TextCelPrepare = void (*)(grip cel);

class FontMgr : public Manager, public Object {
public:
    FontMgr();
    ~FontMgr() override;

    // Loads font resource number (fatal when it is missing) and returns its grip.
    virtual grip LoadFont(int32 number);
    // The held font unlocked once (when its grip is in use), the use count
    // moved to the new number, the font loaded and locked.
    virtual void SetFont(int32 number);
    // Holds a font already loaded; the font number is not changed.
    virtual void SetFontGrip(grip font);
    // Unlocks the held font once; font and number become 0.
    virtual void ReleaseFont();
    // Measures text into rect (0, 0, widest, 2 x margin + height): max width
    // 0 means 300; maxLines > 0 limits the height. Keeps the last line's width.
    virtual void MeasureString(Rectangle& rect, const char* text, int32 maxWidth, int32 margin,
                               int32 maxLines);
    // Lays text out from (x, y) and draws lines firstLine to lastLine (-1:
    // all) into the standalone cel at cel.
    virtual void SetString(int32 x, int32 y, const char* text, uint8* cel, int32 maxWidth,
                           int32 margin, uint8 alignment, int32 firstLine, int32 lastLine);
    // A new cel of the measured size (margin 3) filled with the fill colour,
    // the text drawn at (0, 2); its grip goes to *celOut and is returned.
    virtual grip MakeTextCel(grip* celOut, const char* text, uint8 textColour, uint8 fillColour,
                             int32 maxWidth, uint8 alignment);
    // The same with fill 254 (transparent), the given margin, prepare run on
    // the new cel, and the text drawn at (margin, margin).
    virtual grip MakeTextCelWith(grip* celOut, const char* text, uint8 textColour,
                                 TextCelPrepare prepare, int32 margin, int32 maxWidth,
                                 uint8 alignment);
    // Draws into an existing cel at (5, 5) within its width, margin 5.
    virtual void DrawInCel(grip cel, const char* text, uint8 textColour, uint8 fillColour,
                           int32 ignored, uint8 alignment);
    // As MakeTextCelWith, for lines firstLine to lastLine only.
    virtual grip MakeTextCelLines(grip* celOut, const char* text, uint8 textColour,
                                  TextCelPrepare prepare, int32 margin, int32 maxWidth,
                                  uint8 alignment, int32 firstLine, int32 lastLine);
    // Where the first length characters end: *endX = margin + the width of
    // their last line, *bottom = the measured height - 1; for length 0,
    // margin and margin + line height.
    virtual void MeasureTextEnd(const char* text, int32 length, int32 maxWidth, int32* endX,
                                int32* bottom, int32 margin);
    virtual int32 CharWidth(uint32 code);
    virtual uint32 GlyphOffset(uint32 code);

    // Normal entry 0, normal entry 1, highlight entry 1; 256 leaves the
    // entry. Each returns the entry as it then stands.
    int SetBackColor(int c);
    int SetForeColor(int c);
    int SetHighlightColor(int c);

    grip Font() const { return font_; }
    int32 FontNumber() const { return fontNumber_; }
    int32 LineHeight() const { return lineHeight_; }
    int32 HeaderWord() const { return headerWord_; }
    int32 LastLineWidth() const { return lastLineWidth_; }
    uint8* NormalColours() { return normal_; }
    uint8* HighlightColours() { return highlight_; }
    // How many words the last SetString found wider than its box.
    int Overflows() const { return overflows_; }

    // The 576-byte record (see above) in the archive callback's terms: 0
    // done, 1 a short write or read; other modes 0. SaveCallback acts on
    // gFontMgr.
    int ArchiveState(uint16 mode, FILE* file);
    static int SaveCallback(uint16 mode, FILE* file);

private:
    // The current font, checked (see THE FONT above); false when there is none.
    bool Current(FontView* view);
    // Fatal errors are reported at the caller's line.
    void TakeFont(grip font, const char* who, int32 number, int line = __builtin_LINE());
    void UnlockHeld();

    grip font_;
    int32 fontNumber_;
    int32 lineHeight_;
    int32 headerWord_;
    uint8 normal_[256];
    uint8 highlight_[256];
    int32 lastLineWidth_;
    // Not in the record:
    int32 previousLineStart_;
    int overflows_;
    grip checkedGrip_;  // the font as last checked: grip, address and size
    const void* checkedAddress_;
    uint32 checkedSize_;
};

// The one font manager; null before it exists and after it is deleted.
extern FontMgr* gFontMgr;

void ASetString(int32 x, int32 y, const char* text, uint8* cel, int32 maxWidth, int32 margin,
                uint8 alignment, int32 firstLine, int32 lastLine);
grip AMakeTextCel(grip* celOut, const char* text, uint8 textColour, uint8 fillColour,
                  int32 maxWidth, uint8 alignment);
grip AMakeTextCelWith(grip* celOut, const char* text, uint8 textColour, TextCelPrepare prepare,
                      int32 margin, int32 maxWidth, uint8 alignment);
void ADrawTextInCel(grip cel, const char* text, uint8 textColour, uint8 fillColour, int32 ignored,
                    uint8 alignment);
grip AMakeTextCelLines(grip* celOut, const char* text, uint8 textColour, TextCelPrepare prepare,
                       int32 margin, int32 maxWidth, uint8 alignment, int32 firstLine,
                       int32 lastLine);
void AMeasureTextEnd(const char* text, int32 length, int32 maxWidth, int32* endX, int32* bottom,
                     int32 margin);
int32 ACharWidth(uint32 code);
// Normal entry i (0..255).
uint8 AGetFontColor(int i);
void ASetFontColor(int i, uint8 c);
int32 AGetFontHeight();
// Copies the normal table (highlight false) or the highlight table into
// oldOut when given, then the 256 bytes of newTable into it.
void ASwapFontColors(const uint8* newTable, uint8* oldOut, bool highlight);
