// The sample data builder: the same tree on every run, and the layout the
// resource manager expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "file_fixture.hpp"
#include "mkdata.hpp"
#include "run_program.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the vrh-mkdata program into scratch directories and compares the trees it writes, with each
// other and with the data set the build already made. Tree turns a directory into a map from
// relative path to content, so trees in different places can be compared entry by entry. The other
// tests call the program without a directory, or read the built data set in place: its marker
// names, the rows of RES_CFG.HPP and the listing in mkdata.lst.
std::string BuilderPath() { return std::string(VRH_TEST_BINARY_DIR) + "/tools/vrh-mkdata"; }

// Every regular file below dir by its relative path, with its content.
std::map<std::string, std::string> Tree(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        auto content = vrhtest::ReadWholeFile(e.path());
        files[fs::relative(e.path(), dir).generic_string()] = content.value_or("<unreadable>");
    }
    return files;
}

TEST(MkData, TwoRunsWriteTheSameTreeByteForByte) {
    vrhtest::ScratchDir a, b;
    ProgramResult ra = RunProgram(BuilderPath(), {"vrh-mkdata", (a.path() / "data").string()});
    ProgramResult rb = RunProgram(BuilderPath(), {"vrh-mkdata", (b.path() / "data").string()});
    ASSERT_EQ(ra.exitCode, 0) << ra.err;
    ASSERT_EQ(rb.exitCode, 0) << rb.err;
    auto ta = Tree(a.path() / "data");
    auto tb = Tree(b.path() / "data");
    // Two empty trees would compare equal, so an empty one has to fail first.
    ASSERT_FALSE(ta.empty());
    // The union of both name sets lets a file missing from either run be reported by name. The
    // count checks come before the indexing, which would insert an empty entry for a missing name.
    std::set<std::string> names;
    for (auto& [k, v] : ta) names.insert(k);
    for (auto& [k, v] : tb) names.insert(k);
    for (const auto& n : names) {
        ASSERT_TRUE(ta.count(n)) << n << " only in the second run";
        ASSERT_TRUE(tb.count(n)) << n << " only in the first run";
        EXPECT_TRUE(ta[n] == tb[n]) << n << " differs between runs";
    }
    // The build's own data set is the same tree.
    auto built = Tree(VRH_TEST_DATA_DIR);
    // The loop below walks only ta, so an extra file in the built set shows up only in this size.
    // It must be taken first, because built[n] adds an entry for a missing name.
    EXPECT_EQ(built.size(), ta.size());
    for (const auto& [n, content] : ta) EXPECT_TRUE(built[n] == content) << n;
}

TEST(MkData, WithoutADirectoryItSaysHowToCallIt) {
    ProgramResult r = RunProgram(BuilderPath(), {"vrh-mkdata"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("usage: vrh-mkdata DIR"), std::string::npos);
}

TEST(MkData, TheDataDirectoryIsMarkedAndTheTypeTableHasEveryRow) {
    const fs::path dir = VRH_TEST_DATA_DIR;
    // The platform recognises the data directory by these two names, in capitals.
    EXPECT_TRUE(fs::exists(dir / "MAIN.MAP"));
    EXPECT_TRUE(fs::exists(dir / "RES_CFG.HPP"));
    EXPECT_TRUE(fs::exists(dir / "map.idx"));

    auto cfg = vrhtest::ReadWholeFile(dir / "RES_CFG.HPP");
    ASSERT_TRUE(cfg);
    std::istringstream in(*cfg);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ASSERT_LT(line.size(), 100u) << "line " << n + 1 << " is too long for the table reader";
        if (n >= 2) {
            std::istringstream words(line);
            std::string key, symbol, type, ext, dirs;
            words >> key >> symbol >> type >> ext >> dirs;
            // The first two lines are not rows, so the type must equal the row's position: the
            // third line (n = 2) holds type 0 and the last holds 24.
            EXPECT_EQ(std::stoi(type), n - 2) << line;
            EXPECT_LE(ext.size(), 3u) << line;
            EXPECT_FALSE(dirs.empty()) << line;
        }
        ++n;
    }
    EXPECT_EQ(n, 2 + 25);
}

TEST(MkData, TheListingCoversEveryPlaceAndForm) {
    std::vector<mkdata::ListedResource> listing;
    ASSERT_TRUE(mkdata::ReadListing((fs::path(VRH_TEST_DATA_DIR) / "mkdata.lst").string(), &listing));
    std::set<std::string> places, forms, stuffs;
    std::set<int> languages;
    bool bigNumber = false;
    for (const auto& [type, number, bytes, hash, place, form, line] : listing) {
        // A place may carry a stuff name after a colon. Without one, find gives npos and substr
        // keeps the whole string.
        places.insert(place.substr(0, place.find(':')));
        if (place.find(':') != std::string::npos) stuffs.insert(place.substr(place.find(':') + 1));
        forms.insert(form);
        // 65536 is the first number that does not fit in 16 bits.
        if (number >= 65536) {
            bigNumber = true;
            EXPECT_TRUE(place == "loose" || place == "headerless") << line;
        }
        // The last decimal digit of a type 8 number is its language: 120 gives 0, 121 gives 1.
        if (type == 8) languages.insert(number % 10);
    }
    for (const char* p : {"stuff", "patch", "loose", "headerless"}) EXPECT_TRUE(places.count(p)) << p;
    for (const char* f : {"raw", "t12", "t12+trle", "headerless"}) EXPECT_TRUE(forms.count(f)) << f;
    EXPECT_GE(stuffs.size(), 2u);
    EXPECT_EQ(languages, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(bigNumber);
}

}  // namespace
