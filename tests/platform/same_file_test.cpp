// Whether two paths name one file: by name in the same folder however it is spelled, or by
// identity under another name; a symbolic link is a file of its own.
#include "platform/same_file.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

using valdex::test::WriteTextFile;

struct SameFileRow {
    const char* name;
    // Puts the files in place and gives the path to compare with "counts.sqlite".
    std::string (*prepare)();
    bool same;
};

const SameFileRow kRows[] = {
    {"SameName", [] { return std::string("counts.sqlite"); }, true},
    {"ThroughDot", [] { return std::string("./counts.sqlite"); }, true},
    {"AbsolutePath", [] { return fs::absolute("counts.sqlite").string(); }, true},
    {"ThroughAFolderAndBack",
     [] {
         fs::create_directory("sub");
         return std::string("sub/../counts.sqlite");
     },
     true},
    {"ThroughALinkToTheFolder",
     [] {
         fs::create_directory_symlink(".", "here");
         return std::string("here/counts.sqlite");
     },
     true},
    {"HardLink",
     [] {
         fs::create_hard_link("counts.sqlite", "copy.csv");
         return std::string("copy.csv");
     },
     true},
    {"NameNotThereYet",
     [] {
         fs::remove("counts.sqlite");
         return std::string("./counts.sqlite");
     },
     true},
    {"OtherFile",
     [] {
         WriteTextFile("other.csv", "x");
         return std::string("other.csv");
     },
     false},
    {"SameNameInAnotherFolder",
     [] {
         fs::create_directory("sub");
         WriteTextFile("sub/counts.sqlite", "x");
         return std::string("sub/counts.sqlite");
     },
     false},
    // The link is refused as a link elsewhere; here it is no other name of the file.
    {"SymbolicLink",
     [] {
         fs::create_symlink("counts.sqlite", "link.csv");
         return std::string("link.csv");
     },
     false},
    {"TheFolder", [] { return std::string("."); }, false},
};

class SameFileTest : public ::testing::TestWithParam<SameFileRow> {
  protected:
    valdex::test::ScopedWorkDir m_dir;
};

TEST_P(SameFileTest, TellsWhetherTwoPathsNameOneFile) {
    WriteTextFile("counts.sqlite", "archive");
    const std::string path = GetParam().prepare();
    EXPECT_EQ(valdex::NamesSameFile(path, "counts.sqlite"), GetParam().same);
    EXPECT_EQ(valdex::NamesSameFile("counts.sqlite", path), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Paths, SameFileTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
