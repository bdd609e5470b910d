// The engine's checked file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FILE.HPP"
#include "file_fixture.hpp"

namespace {

using vrhtest::CwdGuard;
using vrhtest::ScratchDir;

// Checks TFile and AFileLength against a real ten-byte file in a scratch directory that the
// fixture makes current, so the tests can open it by relative names. The tests follow positions,
// counts and names through opening, seeking, reading, writing and reopening. Errors that end the
// program run as gtest death tests, where a child process executes the block and its exit code and
// stderr text are matched.
class TFileTest : public testing::Test {
protected:
    TFileTest() : cwd_(dir_.path()) { dir_.Write("RES/STUFF.DAT", "0123456789"); }
    // Must stay declared before cwd_: members are built in this order and cwd_ takes dir_.path().
    // They are destroyed in reverse, so cwd_ goes before the directory does.
    ScratchDir dir_;
    CwdGuard cwd_;
};

TEST_F(TFileTest, OpensDosNamesAndReadsExactlyWhatIsThere) {
    TFile f;
    ASSERT_TRUE(f.Open("C:res\\Stuff.dat", "rb", true));
    EXPECT_STREQ(f.Name(), "C:res\\Stuff.dat");
    f.Seek(2, SEEK_SET);
    EXPECT_EQ(f.Length(), 10);
    EXPECT_EQ(f.ReadByte(), '2');  // the length left the position alone
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 1, 7), 7u);
    EXPECT_EQ(std::string(buf, 7), "3456789");
    EXPECT_EQ(f.ReadByte(), EOF);
    // Four back from the end of ten bytes is position 6, so two items of two bytes give "6789".
    f.Seek(-4, SEEK_END);
    EXPECT_EQ(f.Read(buf, 2, 2), 2u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(f.Read(buf, 4, 0), 0u);  // nothing asked, nothing fatal
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    f.Close();  // closing twice is harmless
}

TEST_F(TFileTest, ReadingPastTheEndIsFatalAndNamesTheFile) {
    EXPECT_EXIT(
        {
            TFile f;
            f.Open("res\\stuff.dat", "rb", true);
            char buf[16];
            f.Read(buf, 1, 11);
        },
        testing::ExitedWithCode(1), "TFile\\(res\\\\stuff\\.dat\\)::Read\\([0-9a-f]+, 1, 11\\) - fread\\(\\) error");
    EXPECT_EXIT(
        {
            TFile f;
            f.Open("res\\stuff.dat", "rb", true);
            f.Seek(-1, SEEK_SET);
        },
        testing::ExitedWithCode(1), "TFile\\(res\\\\stuff\\.dat\\)::Seek\\(-1, 0\\) - fseek\\(\\) error");
    EXPECT_EXIT(
        {
            TFile f;  // never opened
            char b;
            f.Read(&b, 1, 1);
        },
        testing::ExitedWithCode(1), "TFile\\(\\)::Read");
}

TEST_F(TFileTest, MissingFileFailsQuietlyOrFatally) {
    {
        TFile f;
        EXPECT_FALSE(f.Open("nothere.dat", "rb", false));
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.Length(), 0);
        EXPECT_EQ(f.ReadByte(), EOF);
        EXPECT_EQ(f.Write("x", 1, 1), 0u);
    }  // the destructor closes nothing
    EXPECT_EXIT(
        {
            TFile f;
            f.Open("nothere.dat", "rb", true);
        },
        testing::ExitedWithCode(1), "Unable to open file: nothere\\.dat as 'rb'");
}

TEST_F(TFileTest, WritesAndKeepsALongNameCut) {
    std::string longName(120, 'n');
    longName += ".dat";
    TFile f;
    EXPECT_FALSE(f.Open(longName.c_str(), "rb", false));
    // The name has 120 + 4 = 124 characters; the first 79 are kept, even though the open failed.
    EXPECT_EQ(std::string(f.Name()), longName.substr(0, 79));
    ASSERT_TRUE(f.Open("out.dat", "wb+", true));
    EXPECT_EQ(f.Write("abcd", 2, 2), 2u);
    std::fflush(f.Stream());
    EXPECT_EQ(f.Length(), 4);
    // C requires a flush or a seek between writing and reading one stream; this seek also returns
    // from position 4 to the first byte.
    f.Seek(0, SEEK_SET);
    EXPECT_EQ(f.ReadByte(), 'a');
    // Reopening the same TFile gives up the first file.
    ASSERT_TRUE(f.Open("RES/STUFF.DAT", "rb", true));
    EXPECT_EQ(f.ReadByte(), '0');
}

TEST(AFileLength, KeepsThePositionAndTakesNoFile) {
    EXPECT_EQ(AFileLength(nullptr), 0);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("hello world", f);
    std::fseek(f, 3, SEEK_SET);
    EXPECT_EQ(AFileLength(f), 11);
    EXPECT_EQ(std::ftell(f), 3);
    std::fclose(f);
}

}  // namespace
