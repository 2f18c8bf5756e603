/*
 * Checks that RemoveLeftoverTemporaries deletes only what looks like an abandoned temporary of the
 * program's own files. One folder is filled from kEntries, the call is made once, and each entry
 * is then checked for being gone or still there, along with the count the call reports. A second
 * test covers a folder that does not exist.
 */
#include "platform/leftover_temporaries.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

using valdex::FileResult;
using valdex::RemoveLeftoverTemporaries;

enum class Kind { File, Folder, Link };

struct EntryRow {
    const char* name;
    Kind kind;
    // The rows set to true are regular files with a known file name followed by a dot and six
    // letters or digits. ABCDE has five, ABCDEFG seven and AB-DEF a hyphen, so those stay.
    bool removed;
};

// Everything lies in one folder, as after a night of killed runs.
const EntryRow kEntries[] = {
    {"a.txt.Ab12Cd", Kind::File, true},
    {"p.txt.zzzzzz", Kind::File, true},
    {"valdex4.ini.X1y2Z3", Kind::File, true},
    {"error.txt.000000", Kind::File, true},
    {"a.txt", Kind::File, false},
    {"a.txt.bak", Kind::File, false},
    {"a.txt.ABCDE", Kind::File, false},
    {"a.txt.ABCDEFG", Kind::File, false},
    {"a.txt.AB-DEF", Kind::File, false},
    {"q.txt.ABCDEF", Kind::File, false},
    {"notes.txt.ABCDEF", Kind::File, false},
    // The log is only appended to, never replaced through a temporary.
    {"log.all.ABCDEF", Kind::File, false},
    {"b.txt.ABCDEF", Kind::Folder, false},
    {"c.txt.ABCDEF", Kind::Link, false},
};

void Make(const EntryRow& entry) {
    switch (entry.kind) {
    case Kind::File:
        valdex::test::WriteTextFile(entry.name, "text\r\n");
        break;
    case Kind::Folder:
        fs::create_directory(entry.name);
        break;
    case Kind::Link:
        fs::create_symlink("linked.txt", entry.name);
        break;
    }
}

TEST(RemoveLeftoverTemporariesTest, RemovesOnlyTemporariesOfTheProgramsOwnFiles) {
    valdex::test::ScopedWorkDir dir;
    valdex::test::WriteTextFile("linked.txt", "kept\r\n");
    int expectedRemoved = 0;
    for (const EntryRow& entry : kEntries) {
        Make(entry);
        expectedRemoved += entry.removed ? 1 : 0;
    }

    // Starts at a value no count can have, so that a call that leaves it unset is noticed.
    int removed = -1;
    const FileResult result = RemoveLeftoverTemporaries(".", removed);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(removed, expectedRemoved);
    // symlink_status looks at the entry itself, so a link counts as present whatever its target.
    for (const EntryRow& entry : kEntries)
        EXPECT_EQ(fs::exists(fs::symlink_status(entry.name)), !entry.removed) << entry.name;
    EXPECT_EQ(valdex::test::ReadTextFile("linked.txt"), "kept\r\n");
}

TEST(RemoveLeftoverTemporariesTest, AFolderThatIsNotThereIsNamedInTheReason) {
    valdex::test::ScopedWorkDir dir;
    int removed = -1;
    const FileResult result = RemoveLeftoverTemporaries("missing", removed);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "missing: No such file or directory");
    EXPECT_EQ(removed, 0);
}

} // namespace
