// Data and save directories, DOS file names and the saved-game listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_fixture.hpp"
#include "file_linux.hpp"

namespace fs = std::filesystem;
using vrhtest::CwdGuard;
using vrhtest::EnvGuard;
using vrhtest::ReadWholeFile;
using vrhtest::ScratchDir;

namespace {

// Reads a stream to its end and closes it; nullopt for a null stream.
std::optional<std::string> Slurp(FILE* f) {
    if (!f) return std::nullopt;
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// ---------------------------------------------------------------------------
// Game-data directory

struct DataDirCase {
    const char* what;
    // Which of "env", "prog/data", "prog", "cwd" hold which marker files.
    std::vector<std::string> files;
    bool setEnv;
    const char* expected;  // one of the four, or null: nothing qualifies
};

TEST(DataDir, FirstCandidateWithBothMarkersBecomesCurrentAndIsLogged) {
    const DataDirCase cases[] = {
        {"all qualify: the variable wins",
         {"env/MAIN.MAP", "env/RES_CFG.HPP", "prog/data/MAIN.MAP", "prog/data/RES_CFG.HPP",
          "prog/MAIN.MAP", "prog/RES_CFG.HPP", "cwd/MAIN.MAP", "cwd/RES_CFG.HPP"},
         true,
         "env"},
        {"variable lacks a marker: the program's data directory",
         {"env/MAIN.MAP", "prog/data/MAIN.MAP", "prog/data/RES_CFG.HPP", "prog/MAIN.MAP",
          "prog/RES_CFG.HPP"},
         true,
         "prog/data"},
        {"lower-case markers do not qualify: the program's directory",
         {"prog/data/main.map", "prog/data/res_cfg.hpp", "prog/MAIN.MAP", "prog/RES_CFG.HPP"},
         false,
         "prog"},
        {"only the current directory",
         {"env/RES_CFG.HPP", "prog/MAIN.MAP", "cwd/MAIN.MAP", "cwd/RES_CFG.HPP"},
         true,
         "cwd"},
        {"none qualifies", {"env/MAIN.MAP", "prog/data/RES_CFG.HPP", "cwd/Main.Map"}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir root;
        root.MakeDir("env");
        root.MakeDir("prog/data");
        root.MakeDir("cwd");
        for (const auto& f : c.files) root.Write(f);
        CwdGuard cwd(root.path() / "cwd");
        EnvGuard env;
        env.Set("VRH_DATA_DIR",
                c.setEnv ? std::optional<std::string>((root.path() / "env").string())
                         : std::nullopt);
        env.Set("VRH_VERBOSE", "yes");
        OsSetProgramDirForTest((root.path() / "prog").c_str());

        testing::internal::CaptureStderr();
        OsFindDataDir();
        std::string log = testing::internal::GetCapturedStderr();
        OsSetProgramDirForTest(nullptr);

        if (c.expected) {
            fs::path want = root.path() / c.expected;
            EXPECT_EQ(fs::current_path(), want);
            EXPECT_EQ(log, "data directory: " + want.string() + "\n");
        } else {
            EXPECT_EQ(fs::current_path(), root.path() / "cwd");
            EXPECT_EQ(log, "data directory not found; using the current directory\n");
        }
    }
}

TEST(DataDir, AnyEntryCountsAsMarkerAndEmptyVariableIsSkippedQuietly) {
    ScratchDir root;
    root.MakeDir("cwd/MAIN.MAP");  // a directory of that name counts
    root.Write("cwd/RES_CFG.HPP");
    CwdGuard cwd(root.path() / "cwd");
    EnvGuard env;
    env.Set("VRH_DATA_DIR", "");
    env.Set("VRH_VERBOSE", std::nullopt);
    OsSetProgramDirForTest(root.path().c_str());

    testing::internal::CaptureStderr();
    OsFindDataDir();
    std::string log = testing::internal::GetCapturedStderr();
    OsSetProgramDirForTest(nullptr);

    EXPECT_EQ(fs::current_path(), root.path() / "cwd");
    EXPECT_EQ(log, "");  // not verbose: nothing logged
}

// ---------------------------------------------------------------------------
// Save directory

TEST(SaveDir, ChosenFromTheEnvironmentAndCreated) {
    struct Case {
        const char* what;
        std::optional<std::string> appdata, localappdata;
        const char* expected;  // relative to the scratch root
    };
    const Case cases[] = {
        {"APPDATA first", "a/roaming", "a/local", "a/roaming/Varnhold"},
        {"empty APPDATA: LOCALAPPDATA", "", "a/local", "a/local/Varnhold"},
        {"neither: saves in the current directory", std::nullopt, std::nullopt, "cwd/saves"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir root;
        root.MakeDir("cwd");
        CwdGuard cwd(root.path() / "cwd");
        EnvGuard env;
        auto under = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
            if (!v || v->empty()) return v;
            return (root.path() / *v).string();  // parents are missing: all get created
        };
        env.Set("APPDATA", under(c.appdata));
        env.Set("LOCALAPPDATA", under(c.localappdata));
        OsForgetSaveDir();
        std::string dir = OsSaveDir();
        EXPECT_EQ(fs::path(dir), root.path() / c.expected);
        EXPECT_TRUE(fs::is_directory(root.path() / c.expected));
        EXPECT_EQ(OsSaveDir(), dir);  // computed once
        OsForgetSaveDir();
    }
}

// ---------------------------------------------------------------------------
// File open

// A data directory as the current directory and a save directory under APPDATA.
class FileOpen : public testing::Test {
protected:
    void SetUp() override {
        data_ = root_.MakeDir("data");
        env_.Set("APPDATA", (root_.path() / "appdata").string());
        env_.Set("LOCALAPPDATA", std::nullopt);
        OsForgetSaveDir();
        OsClearNameCache();
        save_ = OsSaveDir();
        cwd_.emplace(data_);
    }
    void TearDown() override {
        cwd_.reset();
        OsForgetSaveDir();
        OsClearNameCache();
        OsFindReset();
    }
    void WriteData(const std::string& rel, const std::string& content) const {
        root_.Write("data/" + rel, content);
    }
    void WriteSave(const std::string& rel, const std::string& content) const {
        root_.Write("appdata/Varnhold/" + rel, content);
    }

    ScratchDir root_;
    EnvGuard env_;
    fs::path data_;
    fs::path save_;
    std::optional<CwdGuard> cwd_;
};

TEST_F(FileOpen, BareSaveNamesGoToTheSaveDirectory) {
    WriteSave("3.SAV", "slot3");
    WriteData("saves/3.sav", "data file");
    WriteData("5.sav", "old place");
    for (const char* name : {"3.SAV", "./3.sav", ".\\3.Sav", "././3.sav"})
        EXPECT_EQ(Slurp(OsFileOpen(name, "rb")), "slot3") << name;
    // A name with a separator is a data name.
    EXPECT_EQ(Slurp(OsFileOpen("saves/3.sav", "rb")), "data file");
    // Not in the save directory: read from the data directory.
    EXPECT_EQ(Slurp(OsFileOpen("5.sav", "rb")), "old place");
}

TEST_F(FileOpen, WritingASaveCreatesItInTheSaveDirectory) {
    WriteData("7.sav", "data copy");
    FILE* f = OsFileOpen("7.sav", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new save", f);
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(save_ / "7.sav"), "new save");
    EXPECT_EQ(ReadWholeFile(data_ / "7.sav"), "data copy");
}

TEST_F(FileOpen, DosNamesFindMixedCaseFilesAndAreCached) {
    WriteData("MAPS/FOREST.MAP", "forest");
    WriteData("RES_CFG.HPP", "config");
    WriteData("Sub/Deep/Text.Tbl", "table");

    uint32_t before = OsNoCaseScanCount();
    EXPECT_EQ(Slurp(OsFileOpen("maps\\Forest.map", "rb")), "forest");
    uint32_t afterFirst = OsNoCaseScanCount();
    EXPECT_GT(afterFirst, before);
    EXPECT_EQ(OsNameCacheSize(), 1u);
    // The same name and mode again: the cache, no directory read.
    EXPECT_EQ(Slurp(OsFileOpen("maps\\Forest.map", "rb")), "forest");
    EXPECT_EQ(OsNoCaseScanCount(), afterFirst);

    // Drive dropped; /DATA does not exist, so the last component is looked up here.
    EXPECT_EQ(Slurp(OsFileOpen("C:\\DATA\\Res_Cfg.hpp", "rb")), "config");
    EXPECT_EQ(Slurp(OsFileOpen("res_cfg.hpp", "rt")), "config");
    EXPECT_EQ(Slurp(OsFileOpen("SUB\\deep\\TEXT.TBL", "rb+")), "table");
    // Last resort: a directory that does not exist, the file found by its name.
    EXPECT_EQ(Slurp(OsFileOpen("nowhere\\res_cfg.HPP", "rb")), "config");

    EXPECT_EQ(OsFileOpen("maps\\Missing.map", "rb"), nullptr);
    EXPECT_EQ(OsFileOpen("MAPS", "rb"), nullptr);  // a directory is not a file
    EXPECT_EQ(OsFileOpen(nullptr, "rb"), nullptr);
    EXPECT_EQ(OsFileOpen("RES_CFG.HPP", nullptr), nullptr);
}

TEST_F(FileOpen, StaleCacheEntryIsDroppedAndTheNameResolvedAgain) {
    WriteData("MAPS/FOREST.MAP", "forest");
    ASSERT_TRUE(Slurp(OsFileOpen("maps/forest.map", "rb")));
    ASSERT_EQ(OsNameCacheSize(), 1u);
    fs::remove(data_ / "MAPS/FOREST.MAP");
    EXPECT_EQ(OsFileOpen("maps/forest.map", "rb"), nullptr);
    EXPECT_EQ(OsNameCacheSize(), 0u);
    // A file of another case appears: found by a fresh search.
    WriteData("maps/Forest.Map", "again");
    EXPECT_EQ(Slurp(OsFileOpen("maps/forest.map", "rb")), "again");
}

TEST_F(FileOpen, WriteModesUseTheNameAsGiven) {
    WriteData("foo.dat", "lower");
    FILE* f = OsFileOpen("Foo.DAT", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("upper", f);
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(data_ / "Foo.DAT"), "upper");
    EXPECT_EQ(ReadWholeFile(data_ / "foo.dat"), "lower");
    // No case-insensitive search into directories for writing.
    WriteData("MAPS/X.MAP", "x");
    EXPECT_EQ(OsFileOpen("maps/y.map", "wb"), nullptr);
    EXPECT_FALSE(fs::exists(data_ / "MAPS/y.map"));
}

TEST_F(FileOpen, AbsoluteNamesOpenOnTheHostOrFallBackToTheLastName) {
    root_.Write("outside.dat", "host");
    const std::string outsideAbs = (root_.path() / "outside.dat").string();
    // A host path that exists opens as it stands, with or without a drive.
    EXPECT_EQ(Slurp(OsFileOpen(outsideAbs.c_str(), "rb")), "host");
    EXPECT_EQ(Slurp(OsFileOpen(("C:" + outsideAbs).c_str(), "rb")), "host");
    EXPECT_EQ(OsResolveNoCase(outsideAbs.c_str()), outsideAbs);
    // One whose directory is missing means the file of that last name here.
    WriteData("OUTSIDE.DAT", "inside");
    EXPECT_EQ(Slurp(OsFileOpen("C:\\NO_SUCH_DIR\\Outside.dat", "rb")), "inside");
    EXPECT_EQ(Slurp(OsFileOpen("/no_such_dir/outside.dat", "rb")), "inside");
}

TEST(DosNames, Normalise) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\DATA\\Res_Cfg.hpp", "/DATA/Res_Cfg.hpp"},
        {"x:maps\\a.map", "maps/a.map"},
        {"C:", ""},
        {"a", "a"},
        {":", ":"},
        {"AB:c", "AB:c"},
        {".\\\\a\\.\\B", ".//a/./B"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(OsNormalizeDosPath(in.size(), in.data()), out) << in;
    // Only the given length is looked at.
    EXPECT_EQ(OsNormalizeDosPath(4, "a\\bcdef"), "a/bc");
    EXPECT_EQ(OsResolveNoCase(""), std::nullopt);
    EXPECT_EQ(OsResolveNoCase("C:"), std::nullopt);
    EXPECT_EQ(OsResolveNoCase("C:\\"), "/");  // the root exists as it stands
    EXPECT_EQ(OsFileOpen("C:\\", "rb"), nullptr);  // and is no file
}

// ---------------------------------------------------------------------------
// Directory listing

TEST_F(FileOpen, ListingFindsSaveFilesInByteOrder) {
    for (const char* n : {"2.sav", "1.sav", "10.SAV", "sav", "1.sav.bak", "x.sa", ".sav"})
        WriteSave(n, "s");
    fs::create_directory(save_ / "3.sav");
    fs::create_symlink(save_ / "1.sav", save_ / "4.sav");
    fs::create_symlink(save_ / "gone", save_ / "5.sav");

    auto list = [](const char* dir, const char* ext) {
        OsFindFirst(dir, ext);
        std::vector<std::string> names;
        char buf[256];
        while (OsFindNext(buf, sizeof buf)) names.emplace_back(buf);
        return names;
    };
    const std::vector<std::string> expected = {".sav", "1.sav", "10.SAV", "2.sav", "4.sav"};
    EXPECT_EQ(list(nullptr, "SAV"), expected);
    EXPECT_EQ(list(".", nullptr), expected);
    EXPECT_EQ(list("", ""), expected);
    EXPECT_EQ(list(nullptr, "sa"), std::vector<std::string>{"x.sa"});

    // A directory below the current one.
    WriteData("slots/9.Sav", "s");
    WriteData("slots/9.txt", "s");
    EXPECT_EQ(list("slots", "sav"), std::vector<std::string>{"9.Sav"});
    // A missing directory lists nothing; an absolute one lists as the save directory does.
    EXPECT_TRUE(list("missing", "sav").empty());
    EXPECT_EQ(list(save_.c_str(), "sav"), expected);

    // A short buffer takes the start of the name and the listing moves on.
    OsFindFirst(nullptr, "sav");
    char small[4];
    ASSERT_EQ(OsFindNext(small, sizeof small), 1);
    EXPECT_STREQ(small, ".sa");
    ASSERT_EQ(OsFindNext(small, sizeof small), 1);
    ASSERT_EQ(OsFindNext(small, sizeof small), 1);
    EXPECT_STREQ(small, "10.");
    EXPECT_EQ(OsFindNext(nullptr, 4), 0);
    EXPECT_EQ(OsFindNext(small, 0), 0);
    ASSERT_EQ(OsFindNext(small, sizeof small), 1);
    EXPECT_STREQ(small, "2.s");
    OsFindReset();
    EXPECT_EQ(OsFindNext(small, sizeof small), 0);
}

}  // namespace
