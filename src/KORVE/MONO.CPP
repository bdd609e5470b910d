#include "MONO.HPP"

Mono* gMono = nullptr;

Mono::Mono() {
    if (!gMono) gMono = this;
}

Mono::~Mono() {
    if (gMono == this) gMono = nullptr;
}

bool Mono::Exists() { return gMono != nullptr; }

void Mono::Capture() {}

void Mono::Out(const char* /*format*/, ...) {}

void Mono::SetWindow(int x1, int y1, int x2, int y2) {
    x1_ = int16(x1);
    y1_ = int16(y1);
    x2_ = int16(x2);
    y2_ = int16(y2);
    width_ = int16(x2 - x1 + 1);
    height_ = int16(y2 - y1 + 1);
}

void Mono::SetRows(int n) {
    if (n < 1) n = 1;
    if (n > 25) n = 25;
    rows_ = int16(n);
}
