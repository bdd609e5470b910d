// Configuration files: the key-and-values table and the key=value file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "MEMMGR.HPP"
#include "SCONFIG.HPP"
#include "file_fixture.hpp"
#include "file_linux.hpp"

namespace {

using vrhtest::CwdGuard;
using vrhtest::ReadWholeFile;
using vrhtest::ScratchDir;

// Adds one for each regular grip whose state is 3. Tests compare a count taken before their work
// with one taken after it, so grips held elsewhere in the process do not matter; a higher second
// count means a line was not freed.
int RegularGripsInUse() {
    int n = 0;
    for (grip g = FIRST_REGULAR_GRIP; g < GRIPS_MAX; ++g) n += gMemMgr->GripState(g) == 3;
    return n;
}

std::string Cell(const ConfigTable& t, int row, int n) {
    char out[CONFIG_CELL];
    const char* p = t.GetCell(out, row, n);
    return p ? std::string(p) : std::string("<none>");
}

class ConfigDir : public testing::Test {
protected:
    // dir_ is declared before cwd_, so the directory exists when its path is used here, and cwd_
    // is destroyed first, before the directory it was given. The two members must keep this order.
    ConfigDir() : cwd_(dir_.path()) {}
    ScratchDir dir_;
    CwdGuard cwd_;
};

// ---------------------------------------------------------------------------
// ConfigTable

using ConfigTableTest = ConfigDir;

TEST_F(ConfigTableTest, ReadsTheTypeTableRowsAfterTheSkippedLines) {
    std::string text = "// resource types\n{\n";
    for (int r = 0; r < 27; ++r) {
        // Row 16 holds the key T16 and then values 0 to 5: 0, 1, e16, dir16;alt/, G and S. A run
        // of blanks and tabs is one separator, and the ';' does not end a word.
        text += "T" + std::to_string(r) + ",\t 0  1 e" + std::to_string(r) + " dir" + std::to_string(r) +
                ";alt/";
        if (r == 16) text += " G S";
        text += "\r\n";
    }
    dir_.Write("RES_CFG.HPP", text);
    ConfigTable t(0, 999, 1);  // no korve.cfg: an empty table
    EXPECT_STREQ(t.Key(0), "");
    ASSERT_TRUE(t.OpenFile("res_cfg.hpp", 2, 26, 10));
    EXPECT_STREQ(t.Key(0), "T0");  // cut at the comma
    EXPECT_STREQ(t.Key(24), "T24");
    EXPECT_STREQ(t.Key(25), "");  // rows past last line - skip stay empty
    EXPECT_EQ(Cell(t, 16, 2), "e16");
    EXPECT_EQ(Cell(t, 16, 3), "dir16;alt/");
    EXPECT_EQ(Cell(t, 16, 5), "S");
    EXPECT_EQ(Cell(t, 16, 6), "");  // missing words are empty
    EXPECT_TRUE(t.HasValue(16, "G"));
    EXPECT_FALSE(t.HasValue(16, "g"));
    EXPECT_FALSE(t.HasValue(15, "G"));
    EXPECT_FALSE(t.HasValue(30, "G"));
    EXPECT_EQ(Cell(t, 30, 0), "<none>");
    EXPECT_EQ(Cell(t, 0, 10), "<none>");
    EXPECT_EQ(Cell(t, -1, 0), "<none>");
    EXPECT_EQ(t.Key(30), nullptr);

    // Values past the per-line count are not read.
    ASSERT_TRUE(t.OpenFile("res_cfg.hpp", 2, 26, 1));
    EXPECT_EQ(Cell(t, 3, 0), "0");
    EXPECT_EQ(Cell(t, 3, 1), "");
}

TEST_F(ConfigTableTest, KeepsAtMostThirtyRows) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "key" + std::to_string(i) + " v\n";
    dir_.Write("korve.cfg", text);
    ConfigTable t(0, 999, 1);  // the constructor reads korve.cfg
    EXPECT_STREQ(t.Key(29), "key29");
    EXPECT_EQ(t.Key(30), nullptr);
    EXPECT_EQ(Cell(t, 29, 0), "v");
}

TEST_F(ConfigTableTest, LineAndWordLimits) {
    const std::string w45(45, 'w');
    const std::string l99(99, 'a');
    const std::string l150 = std::string(99, 'b') + " tail";
    // The rows are: two words of 45, 99 letters a, 99 letters b, the " tail" left from that same
    // line, an empty line, and two words among blanks. The newline behind the letters a makes no
    // row of its own, or the letters b would be in row 3.
    dir_.Write("t.cfg", w45 + " " + w45 + "\n" + l99 + "\n" + l150 + "\n\n   spaced\t\tout   \n");
    ConfigTable t(0, 0, 0);
    ASSERT_TRUE(t.OpenFile("t.cfg", 0, 99, 10));
    EXPECT_EQ(std::string(t.Key(0)), std::string(39, 'w'));   // words hold 39 characters
    // The six characters cut from the first word are dropped, not read as a value: value 0 is the
    // second word, cut the same way.
    EXPECT_EQ(Cell(t, 0, 0), std::string(39, 'w'));
    EXPECT_EQ(std::string(t.Key(1)), std::string(39, 'a'));   // 99 characters are one line
    EXPECT_EQ(std::string(t.Key(2)), std::string(39, 'b'));   // a longer line is two
    EXPECT_EQ(Cell(t, 2, 0), "");
    EXPECT_STREQ(t.Key(3), "tail");
    EXPECT_STREQ(t.Key(4), "");  // an empty line takes a row
    EXPECT_STREQ(t.Key(5), "spaced");
    EXPECT_EQ(Cell(t, 5, 0), "out");
}

TEST_F(ConfigTableTest, FailuresAndTheEmptyRange) {
    ConfigTable t(0, 0, 0);
    EXPECT_FALSE(t.OpenFile("missing.cfg", 0, 10, 1));
    dir_.Write("two.cfg", "first line\nsecond");
    EXPECT_FALSE(t.OpenFile("two.cfg", 3, 10, 1));  // ends within the skipped lines
    // The file has two lines, so skipping both reaches its end exactly. That succeeds with an
    // empty table, while a skip of 3 runs out of lines and fails.
    EXPECT_TRUE(t.OpenFile("two.cfg", 2, 10, 1));
    EXPECT_STREQ(t.Key(0), "");
    EXPECT_TRUE(t.OpenFile("two.cfg", 1, 0, 1));  // last line before the skip: nothing read
    EXPECT_STREQ(t.Key(0), "");
    EXPECT_TRUE(t.OpenFile("TWO.CFG", 1, 1, 1));  // a DOS name in any case
    EXPECT_STREQ(t.Key(0), "second");
    EXPECT_EQ(t.ValuesPerLine(), 1);
    t.OpenFile("two.cfg", 0, 1, 25);
    EXPECT_EQ(t.ValuesPerLine(), CONFIG_VALUES);
}

// ---------------------------------------------------------------------------
// ConfigFile

using ConfigFileTest = ConfigDir;

const char kSound[] =
    "; Varnhold sound settings\n"
    "\n"
    "DigiVolume   =   100   ; loud\n"
    "  Other\t= some;thing\n"
    "Blank =\n"
    "Blank 7\n"
    "NoEq 90\n"
    "Hex = 0x1F\n"
    "Glued =5 6\n"
    "Neg = -42abc\n"
    "Big = 99999999999\n"
    "last line without newline";

TEST_F(ConfigFileTest, ReplacingAValueKeepsTheRestOfTheFile) {
    dir_.Write("sound.cfg", kSound);
    const int before = RegularGripsInUse();
    {
        ConfigFile cfg;
        ASSERT_TRUE(cfg.Open("sound.cfg", true));
        EXPECT_EQ(cfg.LineCount(), 12);
        // An existing key has just its value replaced, so the spacing and the "; loud" remark
        // stay. A key that is not found is appended as key, tab, '=', tab, value.
        cfg.Set("DigiVolume", "60");
        cfg.Set("MidiVolume", "64");
        cfg.Save();
        cfg.Close();
        EXPECT_FALSE(cfg.Loaded());
        EXPECT_STREQ(cfg.Name(), "");
    }
    std::string want = kSound;
    want.replace(want.find("100"), 3, "60");
    // The old last line gets its newline, so the new key is a line of its own.
    want += "\nMidiVolume\t=\t64\n";
    EXPECT_EQ(ReadWholeFile(dir_.path() / "sound.cfg"), want);
    EXPECT_EQ(RegularGripsInUse(), before);  // every line was freed

    ConfigFile again;
    ASSERT_TRUE(again.Open("sound.cfg", true));
    char out[CONFIG_TOKEN_MAX + 1];
    EXPECT_EQ(again.GetInt("MidiVolume", out, sizeof out), 64);
    EXPECT_EQ(again.GetInt("DigiVolume", out, sizeof out), 60);
    EXPECT_STREQ(again.Line(11), "last line without newline\n");
}

TEST_F(ConfigFileTest, KeySearchAndNumbers) {
    dir_.Write("sound.cfg", kSound);
    ConfigFile cfg;
    ASSERT_TRUE(cfg.Open("sound.cfg", false));
    char out[CONFIG_TOKEN_MAX + 1];
    EXPECT_STREQ(cfg.GetString("DigiVolume", out, sizeof out), "100");
    // The value's offset within its line: DigiVolume takes 0 to 9, three blanks 10 to 12, '=' is
    // at 13, three more blanks follow, and "100" starts at 17.
    EXPECT_EQ(cfg.ValuePos(), 17u);
    EXPECT_STREQ(cfg.GetString("Other", out, sizeof out), "some;thing");  // ';' inside a token
    EXPECT_STREQ(cfg.GetString("Blank", out, sizeof out), "7");  // a key without a value is passed over
    EXPECT_EQ(cfg.FindKey("Blank"), 5);
    EXPECT_EQ(cfg.GetInt("NoEq", out, sizeof out), 90);
    EXPECT_STREQ(out, "90");
    EXPECT_EQ(cfg.GetInt("Hex", out, sizeof out), 31);
    EXPECT_EQ(cfg.GetInt("Glued", out, sizeof out), 6);  // after "=5" comes the value
    // Digits are read up to the first other character, so "-42abc" gives -42. The next value is
    // too large for 32 bits and stops at INT32_MAX instead of wrapping.
    EXPECT_EQ(cfg.GetInt("Neg", out, sizeof out), -42);
    EXPECT_EQ(cfg.GetInt("Big", out, sizeof out), INT32_MAX);
    // A missing key also gives 0, so a caller who must tell it from a stored 0 has to look at out,
    // which is then empty.
    EXPECT_EQ(cfg.GetInt("Missing", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(cfg.GetString("digivolume", out, sizeof out), "");  // case-sensitive
    // Blank lines and comments never hold a key.
    EXPECT_EQ(cfg.FindKey(";"), -1);
    EXPECT_EQ(cfg.FindKey(""), -1);
    EXPECT_STREQ(cfg.GetString("DigiVolume", out, 3), "10");  // cut to the buffer

    // The sign may stand behind the 0x, and the digits may be of either case: 0x-1f is -(16 + 15)
    // = -31.
    cfg.Set("Hex", "0x-1f");
    EXPECT_EQ(cfg.GetInt("Hex", out, sizeof out), -31);
    cfg.Set("Raw line\n", nullptr);  // no value: the text goes in as it is
    EXPECT_STREQ(cfg.Line(cfg.LineCount() - 1), "Raw line\n");
    cfg.Delete("NoEq");
    cfg.Delete("NotThere");
    EXPECT_EQ(cfg.FindKey("NoEq"), -1);
    EXPECT_STREQ(cfg.Line(6), "Hex = 0x-1f\n");
    cfg.Write("copy.cfg");
    std::string want = kSound;
    want.erase(want.find("NoEq 90\n"), 8);
    want.replace(want.find("0x1F"), 4, "0x-1f");
    // The raw text follows the old last line directly: that line has no newline, and a Set without
    // a value adds none. A Set that appends a key and a value does add one, as the test above
    // shows.
    EXPECT_EQ(ReadWholeFile(dir_.path() / "copy.cfg"), want + "Raw line\n");
}

TEST_F(ConfigFileTest, LongLinesComeInPiecesAndGoBackWhole) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += "abcd ";
    std::string text = words + "\n" + "Key " + std::string(100, 'v') + "\n";
    for (int i = 0; i < 45; ++i) text += "n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    dir_.Write("long.cfg", text);
    ConfigFile cfg;
    ASSERT_TRUE(cfg.Open("long.cfg", true));
    // The first line has 60 x 5 = 300 characters and a piece holds 139, so the pieces are 139, 139
    // and the remaining 22 with the newline. With the Key line and the 45 n lines that makes 3 + 1
    // + 45 = 49 lines.
    EXPECT_EQ(std::string(cfg.Line(0)), words.substr(0, 139));
    EXPECT_EQ(std::string(cfg.Line(2)), words.substr(278) + "\n");
    EXPECT_EQ(cfg.LineCount(), 49);
    EXPECT_EQ(cfg.Capacity(), 60);
    char out[CONFIG_TOKEN_MAX + 1];
    EXPECT_EQ(std::string(cfg.GetString("Key", out, sizeof out)), std::string(100, 'v'));
    EXPECT_EQ(cfg.GetInt("n44", out, sizeof out), 44);
    cfg.Write("again.cfg");
    EXPECT_EQ(ReadWholeFile(dir_.path() / "again.cfg"), text);
}

TEST_F(ConfigFileTest, MissingFileWithoutFatal) {
    ConfigFile cfg;
    // Open fails here but keeps the name, which is what lets Save below create the file.
    EXPECT_FALSE(cfg.Open("nothing.cfg", false));
    EXPECT_EQ(cfg.LineCount(), 0);
    cfg.Set("DigiVolume", "5");  // a new file is made of the lines set
    cfg.Save();
    EXPECT_EQ(ReadWholeFile(dir_.path() / "nothing.cfg"), "DigiVolume\t=\t5\n");
}

// A player's own file: whatever it holds, nothing is fatal; what cannot be
// kept whole is not taken at all.
TEST_F(ConfigFileTest, AnUntrustedFileIsReadWithoutFatalErrors) {
    std::string tooLong;
    for (int i = 0; i < CONFIG_FILE_MAX_LINES; ++i) tooLong += "k" + std::to_string(i) + " = 1\n";
    // Drops the last line, which starts with k999 while CONFIG_FILE_MAX_LINES is 1000; another
    // limit needs another search text here. One line below the limit is still taken, which leaves
    // room for a key to be added.
    const std::string fits = tooLong.substr(0, tooLong.rfind("k999"));
    struct Case {
        const char* what;
        std::string text;  // the file's bytes; "" for none
        ConfigRead read;
        int lines;
    } cases[] = {
        {"missing", "", ConfigRead::Missing, 0},
        {"sound settings", kSound, ConfigRead::Loaded, 12},
        {"the most lines kept", fits, ConfigRead::Loaded, CONFIG_FILE_MAX_LINES - 1},
        {"too many lines", tooLong, ConfigRead::Unusable, 0},
        {"a NUL byte", std::string("DigiVolume = 9\n\0x\n", 19), ConfigRead::Unusable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_.path() / "in.cfg");
        if (!c.text.empty()) dir_.Write("in.cfg", c.text);
        const int before = RegularGripsInUse();
        ConfigFile cfg;
        EXPECT_EQ(cfg.OpenUntrusted("in.cfg"), c.read);
        EXPECT_EQ(cfg.LineCount(), c.lines);
        EXPECT_EQ(cfg.Loaded(), c.read == ConfigRead::Loaded);
        // A key can always be added to what was read.
        if (c.read != ConfigRead::Unusable) cfg.Set("MidiVolume", "64");
        cfg.Close();
        // Checked while cfg still exists, so it is Close and not the destructor that must have
        // freed the lines, whatever the outcome of the read.
        EXPECT_EQ(RegularGripsInUse(), before);
    }

    // A key or value of more than 100 characters makes its line no key line.
    const std::string big(CONFIG_TOKEN_MAX + 1, 'v');
    dir_.Write("big.cfg", "DigiVolume = " + big + "\n" + big + " = 3\nMidiVolume 7\n");
    ConfigFile cfg;
    ASSERT_EQ(cfg.OpenUntrusted("big.cfg"), ConfigRead::Loaded);
    char out[CONFIG_TOKEN_MAX + 1];
    EXPECT_STREQ(cfg.GetString("DigiVolume", out, sizeof out), "");
    EXPECT_EQ(cfg.GetInt("MidiVolume", out, sizeof out), 7);
    // DigiVolume is not found because its line is no key line, so Set appends a second one and
    // leaves the overlong line as it is.
    cfg.Set("DigiVolume", "60");
    ASSERT_TRUE(cfg.TrySave());
    EXPECT_EQ(ReadWholeFile(dir_.path() / "big.cfg"),
              "DigiVolume = " + big + "\n" + big + " = 3\nMidiVolume 7\nDigiVolume\t=\t60\n");
}

// TrySave writes the whole file or leaves the old one, and says which.
TEST_F(ConfigFileTest, TrySaveReplacesTheFileWholeOrNotAtAll) {
    dir_.Write("sound.cfg", kSound);
    ConfigFile cfg;
    EXPECT_FALSE(cfg.TrySave()) << "no name";
    ASSERT_EQ(cfg.OpenUntrusted("sound.cfg"), ConfigRead::Loaded);
    cfg.Set("DigiVolume", "60");
    std::string want = kSound;
    want.replace(want.find("100"), 3, "60");

    // The temporary file cannot be made: nothing changes.
    dir_.MakeDir("sound.cfg.tmp");
    EXPECT_FALSE(cfg.TrySave());
    EXPECT_EQ(ReadWholeFile(dir_.path() / "sound.cfg"), kSound);
    std::filesystem::remove(dir_.path() / "sound.cfg.tmp");
    // The disk fills up half-way: nothing changes, no temporary file is left.
    OsSetReplaceWriteLimitForTest(40);
    EXPECT_FALSE(cfg.TrySave());
    OsSetReplaceWriteLimitForTest(-1);
    EXPECT_EQ(ReadWholeFile(dir_.path() / "sound.cfg"), kSound);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "sound.cfg.tmp"));

    // The two failures left the lines in memory as they were, so the same object can simply try
    // again.
    EXPECT_TRUE(cfg.TrySave());
    EXPECT_EQ(ReadWholeFile(dir_.path() / "sound.cfg"), want);
    cfg.Close();

    // A directory in the file's place reads as no file and is not replaced.
    dir_.MakeDir("adir.cfg");
    ASSERT_EQ(cfg.OpenUntrusted("adir.cfg"), ConfigRead::Missing);
    cfg.Set("DigiVolume", "60");
    EXPECT_FALSE(cfg.TrySave());
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "adir.cfg"));
    cfg.Close();
}

TEST_F(ConfigFileTest, FatalErrorsNameTheirCause) {
    dir_.Write("sound.cfg", "a = 1\n");
    dir_.Write("token.cfg", "x " + std::string(101, 't') + "\n");
    dir_.Write("token100.cfg", "x " + std::string(100, 't') + "\n");
    dir_.MakeDir("adir.cfg");
    // /dev/full opens like a file but fails writes for lack of space, so this case gets past the
    // opening and fails in the writing itself.
    std::filesystem::create_symlink("/dev/full", dir_.path() / "full.cfg");
    std::string many;
    for (int i = 0; i <= CONFIG_FILE_MAX_LINES; ++i) many += "\n";
    dir_.Write("many.cfg", many);

    const std::string name50(50, 'n');
    struct Case {
        const char* what;
        void (*run)();
        const char* message;
    };
    const Case cases[] = {
        {"long name", [] { ConfigFile().SetName(std::string(51, 'n').c_str()); }, "Filename too long!"},
        {"in use",
         [] {
             ConfigFile c;
             c.SetName("a.cfg");
             c.SetName("b.cfg");
         },
         "Config File still in Use\\."},
        {"empty name", [] { ConfigFile().SetName(""); }, "Invalid file name\\."},
        {"read without name", [] { ConfigFile().Read(false); }, "No config file name"},
        {"save without name", [] { ConfigFile().Save(); }, "No config file name"},
        {"missing", [] { ConfigFile().Open("gone.cfg", true); }, "Config file not found: gone\\.cfg"},
        {"token",
         [] {
             ConfigFile c;
             c.Open("token.cfg", true);
             c.FindKey("x");
         },
         "Token too big!"},
        {"unwritable", [] { ConfigFile().Write("adir.cfg"); }, "Config file write error: adir\\.cfg"},
        {"full disk",
         [] {
             ConfigFile c;
             c.Open("sound.cfg", true);
             c.Write("full.cfg");
         },
         "Error writing config file"},
        {"too many lines", [] { ConfigFile().Open("many.cfg", true); }, "Config file too long: many\\.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs in a child process, which has to end with exit code 1 and print a
        // matching message. The messages are regular expressions, hence the escaped dots, and
        // nothing a case does to its objects reaches this process.
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.message);
    }

    // The limits themselves are fine.
    ConfigFile c;
    c.SetName(name50.c_str());
    c.Close();
    ASSERT_TRUE(c.Open("token100.cfg", true));
    char out[CONFIG_TOKEN_MAX + 1];
    EXPECT_EQ(std::strlen(c.GetString("x", out, sizeof out)), 100u);
}

}  // namespace
