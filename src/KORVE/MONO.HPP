// The debug monitor. The engine and the game write their trace lines to it;
// this build has no monochrome screen, so every output does nothing. The
// program's main creates it (in a grip, marked not saved and kept) as its
// first object; the first one constructed becomes gMono.
#pragma once

#include "MEMMGR.HPP"
#include "TYPES.HPP"

class Mono : public GripStorage {
public:
    Mono();
    virtual ~Mono();

    // True while a monitor exists.
    static bool Exists();
    // Copies the monitor's screen for a fatal report: there is no screen, so
    // nothing is written.
    static void Capture();

    void Out(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Stores the text window; width x2 - x1 + 1, height y2 - y1 + 1.
    void SetWindow(int x1, int y1, int x2, int y2);
    // Stores the row count, clamped to 1..25.
    void SetRows(int n);

    int X1() const { return x1_; }
    int Y1() const { return y1_; }
    int X2() const { return x2_; }
    int Y2() const { return y2_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Rows() const { return rows_; }

private:
    [[maybe_unused]] uint8* screen_ = nullptr;  // none
    int16 x1_ = 0, y1_ = 0, x2_ = 79, y2_ = 24;
    int16 width_ = 80, height_ = 25;
    int16 rows_ = 25;
};

extern Mono* gMono;
