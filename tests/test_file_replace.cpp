// Replacing a file only once its new content is complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "file_fixture.hpp"
#include "file_linux.hpp"

namespace fs = std::filesystem;

namespace {

using vrhtest::CwdGuard;
using vrhtest::EnvGuard;
using vrhtest::ReadWholeFile;
using vrhtest::ScratchDir;

class Replace : public testing::Test {
protected:
    Replace() : cwd_(dir_.path() / "data") {
        env_.Set("APPDATA", (dir_.path() / "appdata").string());
        OsForgetSaveDir();
        saves_ = fs::path(OsSaveDir());
    }
    ~Replace() override {
        OsSetReplaceWriteLimitForTest(-1);
        OsForgetSaveDir();
    }
    bool Put(const char* name, const std::string& text, bool keep) {
        FILE* f = OsFileBeginReplace(name, "wb");
        if (!f) return false;
        std::fwrite(text.data(), 1, text.size(), f);
        return OsFileEndReplace(f, keep);
    }

    ScratchDir dir_;
    fs::path made_ = dir_.MakeDir("data");
    CwdGuard cwd_;
    EnvGuard env_;
    fs::path saves_;
};

TEST_F(Replace, NamesGoWhereOsFileOpenWritesThem) {
    EXPECT_TRUE(Put(".\\3.SAV", "slot", true));
    EXPECT_EQ(ReadWholeFile(saves_ / "3.SAV"), "slot");
    EXPECT_TRUE(Put("notes.txt", "data", true));
    EXPECT_EQ(ReadWholeFile(made_ / "notes.txt"), "data");
    EXPECT_TRUE(Put("notes.txt", "again", true));  // replaces the old file
    EXPECT_EQ(ReadWholeFile(made_ / "notes.txt"), "again");

    // Other names are taken as given, as OsFileOpen writes them.
    EXPECT_TRUE(Put("../up.sav", "up", true));
    EXPECT_EQ(ReadWholeFile(dir_.path() / "up.sav"), "up");
    EXPECT_TRUE(Put((dir_.path() / "abs.txt").c_str(), "abs", true));
    EXPECT_EQ(ReadWholeFile(dir_.path() / "abs.txt"), "abs");
    EXPECT_FALSE(fs::exists(dir_.path() / "abs.txt.tmp"));
    // An empty name, reading modes and no name are refused.
    EXPECT_EQ(OsFileBeginReplace("", "wb"), nullptr);
    EXPECT_EQ(OsFileBeginReplace("3.sav", "rb"), nullptr);
    EXPECT_EQ(OsFileBeginReplace(nullptr, "wb"), nullptr);
    EXPECT_FALSE(OsFileEndReplace(nullptr, true));
}

TEST_F(Replace, OnlyACompleteFileTakesThePlaceOfTheOld) {
    ASSERT_TRUE(Put("1.sav", "old", true));
    // Given up by the caller.
    EXPECT_FALSE(Put("1.sav", "new", false));
    EXPECT_EQ(ReadWholeFile(saves_ / "1.sav"), "old");
    EXPECT_FALSE(fs::exists(saves_ / "1.sav.tmp"));
    // A full disk, found only when the buffer goes out.
    OsSetReplaceWriteLimitForTest(2);
    EXPECT_FALSE(Put("1.sav", "new", true));
    EXPECT_EQ(ReadWholeFile(saves_ / "1.sav"), "old");
    EXPECT_FALSE(fs::exists(saves_ / "1.sav.tmp"));
    OsSetReplaceWriteLimitForTest(3);
    EXPECT_TRUE(Put("1.sav", "new", true));
    EXPECT_EQ(ReadWholeFile(saves_ / "1.sav"), "new");
    OsSetReplaceWriteLimitForTest(-1);

    // A stream opened "w+b" reads back what it wrote, also under the limit.
    OsSetReplaceWriteLimitForTest(100);
    FILE* f = OsFileBeginReplace("2.sav", "w+b");
    ASSERT_NE(f, nullptr);
    std::fputs("abcdef", f);
    std::fseek(f, 2, SEEK_SET);
    EXPECT_EQ(std::fgetc(f), 'c');
    EXPECT_TRUE(OsFileEndReplace(f, true));
    EXPECT_EQ(ReadWholeFile(saves_ / "2.sav"), "abcdef");
}

}  // namespace
