// The silent debug outputs, the profiling counters and the small utilities.
#include <gtest/gtest.h>

#include <cstdio>

#include "AUTIL.HPP"
#include "DEBUGLOG.HPP"
#include "MEMMGR.HPP"
#include "MONO.HPP"

namespace {

// One monitor's whole life, in an order that matters: Exists() must be false before the first new,
// and g is kept so the grip can still be queried after the delete.
TEST(Mono, LivesInAGripAndBecomesTheMonitor) {
    EXPECT_FALSE(Mono::Exists());
    Mono* mono = new Mono;
    EXPECT_TRUE(Mono::Exists());
    EXPECT_EQ(gMono, mono);
    grip g = AGetGrip(mono);
    EXPECT_GE(g, FIRST_REGULAR_GRIP);
    // Passing false does not leave these flags cleared: the check below expects both set.
    ASetNoSave(g, false);
    ASetKeep(g, false);
    EXPECT_EQ(gMemMgr->GetFlags(g), GRIP_DATA | GRIP_NOSAVE | GRIP_KEEP);

    Mono second;  // not the monitor
    EXPECT_EQ(gMono, mono);

    // The corners are inclusive, so the width is 79 - 0 + 1 = 80 and the height 12 - 7 + 1 = 6.
    mono->SetWindow(0, 7, 79, 12);
    EXPECT_EQ(mono->Width(), 80);
    EXPECT_EQ(mono->Height(), 6);
    EXPECT_EQ(mono->Y1(), 7);
    for (auto [n, want] : {std::pair{0, 1}, {-3, 1}, {1, 1}, {25, 25}, {26, 25}, {12, 12}}) {
        mono->SetRows(n);
        EXPECT_EQ(mono->Rows(), want) << n;
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mono->Out("Monochrome output initialized\n");
    Mono::Capture();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // second is still alive here, so the next check also shows that a remaining Mono does not take
    // over as monitor.
    delete mono;
    EXPECT_FALSE(Mono::Exists());
    EXPECT_EQ(gMemMgr->GripState(g), 2);
}

TEST(DebugLog, OpensNoFileAndClampsItsWindow) {
    std::string name = testing::TempDir() + "VRH.DBG";
    // A file left by an earlier run would make the fopen check below fail.
    std::remove(name.c_str());
    DebugLog log;
    EXPECT_EQ(log.Level(), 1);
    EXPECT_FALSE(log.Enabled());
    EXPECT_EQ(log.Open(name.c_str()), 0);
    // Enabled first, so that the missing file cannot be put down to a disabled log.
    log.Enable(true);
    EXPECT_TRUE(log.Enabled());
    log.Printf("trace %d\n", 1);
    DebugTrace("trace %d\n", 2);
    EXPECT_EQ(std::fopen(name.c_str(), "rb"), nullptr) << "no file is ever created";
    EXPECT_EQ(log.CloseForExit(), 0);

    EXPECT_FALSE(log.WindowSet());
    // Corners are clamped to the 80 x 25 screen and put in order: x 90 and -4 become 0..79, y 30
    // and 3 become 3..24. The cursor starts at the top left.
    log.SetWindow(90, 30, -4, 3);
    EXPECT_TRUE(log.WindowSet());
    EXPECT_EQ(log.X1(), 0);
    EXPECT_EQ(log.X2(), 79);
    EXPECT_EQ(log.Y1(), 3);
    EXPECT_EQ(log.Y2(), 24);
    EXPECT_EQ(log.CursorX(), 0);
    EXPECT_EQ(log.CursorY(), 3);

    EXPECT_EQ(gResMgrLog.Open("RESMGR.DBG"), 0);
    EXPECT_EQ(gGameLog.Level(), 1);
}

TEST(ProfileCounter, UpdateAndReset) {
    ProfileCounter c;
    c.count = -40;
    c.pending = 9;
    EXPECT_EQ(c.Update(), 40u);
    EXPECT_EQ(c.pending, 0u);
    EXPECT_EQ(c.changePercent, 0u) << "no previous total";
    // Reset moves the total of 40 into previousTotal, the base for the percentage below.
    c.Reset();
    EXPECT_EQ(c.previousTotal, 40u);
    EXPECT_EQ(c.total, 0u);
    EXPECT_EQ(c.count, 0);
    c.count = -120;
    EXPECT_EQ(c.Update(), 120u);
    EXPECT_EQ(c.changePercent, 200u);  // (120 - 40) / 40 x 100
    c.count = 5;                       // positive counts add nothing
    EXPECT_EQ(c.Update(), 120u);
    // INT32_MIN has no positive int32 counterpart, so its magnitude is added as unsigned: 120 +
    // 2147483648.
    c.count = INT32_MIN;
    EXPECT_EQ(c.Update(), 120u + 0x80000000u);
}

TEST(Utilities, MaxMin) {
    EXPECT_EQ(AMax(-3, 2), 2);
    EXPECT_EQ(AMin(-3, 2), -3);
    // Comparing by subtraction would overflow on these extremes.
    EXPECT_EQ(AMax(INT32_MIN, INT32_MAX), INT32_MAX);
}

}  // namespace
