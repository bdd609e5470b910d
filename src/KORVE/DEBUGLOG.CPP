#include "DEBUGLOG.HPP"

constinit DebugLog gResMgrLog;
constinit DebugLog gGameLog;
constinit DebugLog gUnitLog;

DebugLog::~DebugLog() { Close(); }

int DebugLog::Open(const char* /*fileName*/) {
    Close();
    return 0;
}

void DebugLog::SetWindow(int x1, int y1, int x2, int y2) {
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    x1 = clamp(x1, 79);
    x2 = clamp(x2, 79);
    y1 = clamp(y1, 24);
    y2 = clamp(y2, 24);
    if (x1 > x2) {
        int t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        int t = y1;
        y1 = y2;
        y2 = t;
    }
    windowSet_ = 1;
    x1_ = int16(x1);
    y1_ = int16(y1);
    x2_ = int16(x2);
    y2_ = int16(y2);
    cursorX_ = int16(x1);
    cursorY_ = int16(y1);
}

void DebugLog::Printf(const char* /*format*/, ...) {}

void DebugLog::Close() { CloseForExit(); }

int DebugLog::CloseForExit() {
    if (!file_) return 0;
    int r = std::fclose(file_);
    file_ = nullptr;
    return r;
}

void DebugTrace(const char* /*format*/, ...) {}

void ProfileCounter::Reset() {
    previousTotal = total;
    count = 0;
    pending = 0;
    total = 0;
}

uint32 ProfileCounter::Update() {
    pending = 0;
    int64_t negated = -int64_t(count);
    if (negated > 0) total += uint32(negated);
    changePercent = previousTotal ? (total - previousTotal) / previousTotal * 100 : 0;
    return total;
}
