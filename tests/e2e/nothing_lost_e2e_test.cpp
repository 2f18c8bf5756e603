/*
 * Checks that valdex4 keeps a unit's hours collectable when something on disk is in the way: an
 * unwritable unit file, a full disk, a linked or unusual configuration file, or a leftover port
 * lock. The fixture starts the simulator with one unit and builds the configuration text but does
 * not write it, since each case first decides where and as what the file exists. A case then calls
 * run and compares the exit code, error.txt, a.txt and the recorded last-dump time. A time that
 * stays at kLastDump means the hours are still due; kNextDump means they were collected.
 */
#include "harness.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdex::e2e {
namespace {

// A limit for a run that hangs; run fails the test when it is reached.
constexpr milliseconds kRunLimit{60000};
constexpr const char* kStart = "2006-04-11 12:30:00";
// Unit a was last collected three hours before the run: its file gets three hours.
constexpr const char* kLastDump = "2006:04:11:09";
// The run starts at 12:30, so 12 is the latest full hour. From 09 to 12 makes three hours, which
// matches the hours=3 of the simulated unit.
constexpr const char* kNextDump = "2006:04:11:12";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string LinkTarget(const std::string& path) {
    char target[4096];
    // readlink adds no closing zero, so the length it returns has to bound the string. A path that
    // is not a link gives -1 and so an empty result.
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// lstat looks at the link and not at its target, so this also holds for a link that points
// nowhere.
bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// valdex4 collecting unit a in a scratch folder at a fixed date, with the folder prepared by
// each case first.
class NothingLostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the cases can rely on a
        // started simulator and a valid slave path. Its clock starts at the same moment as the
        // fake time given to valdex4.
        ASSERT_TRUE(sim.Start(std::string("clock-start ") + kStart + "\nunit a hours=3\n"))
            << sim.Log();
        iniText = Valdex4IniText(sim.slavePath(),
                                 {{"UNITS_FOUND", "a"}, {"LAST_DUMP_TIME_A", kLastDump}});
    }

    // A time-out is recorded as a failure but the result is still returned, so the caller's own
    // checks add their detail.
    ProcessResult run(const std::string& workDir) {
        ProcessSpec launch = Valdex4Spec(workDir, {"x", "1"});
        launch.fakeTime = kStart;
        ProcessResult result = RunProcess(launch, kRunLimit);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    std::string file(const std::string& name) const { return ReadFile(folder.File(name)); }

    // Members are destroyed in reverse order, so the simulator has stopped before the folders are
    // removed.
    ScratchFolder folder;
    ScratchFolder elsewhere;
    Doorsim sim;
    std::string iniText;
};

// prepare puts the obstacle in place of a.txt before the run, and check looks afterwards whether
// it was left alone. Both get the second folder, for cases whose link leads out of the working
// folder.
struct UnitFileCase {
    const char* name;
    std::function<void(const std::string& aTxt, const std::string& elsewhere)> prepare;
    std::function<void(const std::string& aTxt, const std::string& elsewhere)> check;
};

class UnitFileNotWritableTest : public NothingLostTest,
                                public ::testing::WithParamInterface<UnitFileCase> {};

// A unit file that cannot be written keeps the unit's hours for the next run: the error file
// says so, the last-dump time stays, and nothing is written anywhere else.
TEST_P(UnitFileNotWritableTest, KeepsTheHoursForTheNextRun) {
    ASSERT_TRUE(WriteFile(folder.File("valdex4.ini"), iniText));
    // An ASSERT that fails inside prepare returns from that function only; the body still goes on
    // to the run.
    GetParam().prepare(folder.File("a.txt"), elsewhere.path());
    const ProcessResult result = run(folder.path());

    // The same failure must reach the exit code, standard error, error.txt and log.all, and must
    // not move the last-dump time forward.
    EXPECT_EQ(result.exitCode, 1) << result.stderrText;
    EXPECT_TRUE(Contains(result.stderrText, "valdex4: unit a: DATA NOT SAVED"))
        << result.stderrText;
    EXPECT_EQ(file("error.txt"), "a: DATA NOT SAVED\r\n");
    EXPECT_TRUE(Contains(file("valdex4.ini"), std::string("LAST_DUMP_TIME_A=") + kLastDump))
        << file("valdex4.ini");
    EXPECT_TRUE(Contains(file("log.all"), "!!!! a: DATA NOT SAVED !!!!\r\n"));
    // The message has to name the file as well, so that the user can tell which one is in the way.
    EXPECT_TRUE(Contains(result.stderrText, "a.txt")) << result.stderrText;
    GetParam().check(folder.File("a.txt"), elsewhere.path());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnitFileNotWritableTest,
    ::testing::Values(
        UnitFileCase{"ReadOnlyFile",
                     [](const std::string& aTxt, const std::string&) {
                         // The old contents are what the check looks for: a file that was emptied
                         // or replaced would no longer hold them.
                         WriteFile(aTxt, "old\r\n");
                         ::chmod(aTxt.c_str(), 0444);
                     },
                     [](const std::string& aTxt, const std::string&) {
                         EXPECT_EQ(ReadFile(aTxt), "old\r\n");
                     }},
        UnitFileCase{"DanglingLink",
                     [](const std::string& aTxt, const std::string& elsewhere) {
                         // Opening such a link for writing in the ordinary way would create
                         // planted.txt in the other folder.
                         ASSERT_EQ(::symlink((elsewhere + "/planted.txt").c_str(), aTxt.c_str()),
                                   0);
                     },
                     [](const std::string& aTxt, const std::string& elsewhere) {
                         EXPECT_TRUE(IsLink(aTxt));
                         EXPECT_FALSE(FileExists(elsewhere + "/planted.txt"))
                             << "nothing is created where the link points";
                     }},
        UnitFileCase{"LinkToAnotherFile",
                     [](const std::string& aTxt, const std::string& elsewhere) {
                         // Here the target exists, so writing through the link would overwrite a
                         // file outside the working folder.
                         WriteFile(elsewhere + "/victim.txt", "victim\n");
                         ASSERT_EQ(::symlink((elsewhere + "/victim.txt").c_str(), aTxt.c_str()), 0);
                     },
                     [](const std::string& aTxt, const std::string& elsewhere) {
                         // The link must still be a link: replacing it with a regular file would
                         // leave the victim intact but would still count as a write.
                         EXPECT_TRUE(IsLink(aTxt));
                         EXPECT_EQ(ReadFile(elsewhere + "/victim.txt"), "victim\n");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A shared configuration behind a link of the user's own keeps being updated, and stays shared.
TEST_F(NothingLostTest, ConfigurationBehindAnOwnLinkIsUpdatedInPlace) {
    const std::string shared = elsewhere.File("valdex4.ini");
    ASSERT_TRUE(WriteFile(shared, iniText));
    ASSERT_EQ(::symlink(shared.c_str(), folder.File("valdex4.ini").c_str()), 0);
    const ProcessResult result = run(folder.path());

    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    EXPECT_EQ(file("error.txt"), "0");
    // Both halves matter: the link still points to the shared file, and the new time is in that
    // file. Replacing the link with a regular file would pass a check of the contents alone.
    EXPECT_EQ(LinkTarget(folder.File("valdex4.ini")), shared);
    EXPECT_TRUE(Contains(ReadFile(shared), std::string("LAST_DUMP_TIME_A=") + kNextDump))
        << ReadFile(shared);
    EXPECT_TRUE(FileExists(folder.File("a.txt")));
}

// A FIFO in place of the configuration ends the start at once with its reason, where it hung.
TEST_F(NothingLostTest, ConfigurationThatIsAFifoFailsAtOnce) {
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here.
    ASSERT_EQ(::mkfifo(folder.File("valdex4.ini").c_str(), 0644), 0);
    const ProcessResult result = run(folder.path());

    EXPECT_EQ(result.exitCode, 3);
    // Ten seconds lies well below kRunLimit, so a start that waits on the FIFO fails this check
    // too.
    EXPECT_LT(result.wallTime.count(), 10000);
    EXPECT_TRUE(Contains(result.stderrText, "valdex4.ini: is not a regular file"))
        << result.stderrText;
}

// A disk with no room left: nothing is torn and nothing recorded as saved; once there is room
// again, the next run collects the same hours.
TEST_F(NothingLostTest, FullDiskLosesNoHours) {
    // The small disk is mounted inside the scratch folder and unmounted at the end of the body,
    // before the folder's destructor removes the tree.
    const std::string disk = folder.File("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    // Mounting needs privileges that a test run may lack, so the case is skipped instead of
    // failing.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    // The configuration goes in before the filler; afterwards there would be no room for it.
    ASSERT_TRUE(WriteFile(disk + "/valdex4.ini", iniText));
    const int filler = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    // Writes until the disk refuses another block. The filler takes the remaining space, so a new
    // file finds none for its contents.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);

    // The result is not examined, since this case is about the files: the configuration must equal
    // iniText byte for byte, and no partial a.txt may remain.
    run(disk);
    EXPECT_EQ(ReadFile(disk + "/valdex4.ini"), iniText) << "the records stay whole and unchanged";
    EXPECT_FALSE(FileExists(disk + "/a.txt"));

    ::unlink((disk + "/filler").c_str());
    run(disk);
    const std::string unitFile = ReadFile(disk + "/a.txt");
    // H=003 shows that the second run asked for the same three hours, as the first had left the
    // last-dump time at 09.
    EXPECT_TRUE(Contains(unitFile, "D\r\nUNIT a H=003\r\n")) << unitFile;
    EXPECT_EQ(ReadFile(disk + "/error.txt"), "0");
    EXPECT_TRUE(
        Contains(ReadFile(disk + "/valdex4.ini"), std::string("LAST_DUMP_TIME_A=") + kNextDump));
    ::umount(disk.c_str());
}

// A port lock left empty by a killed run does not block the port.
TEST_F(NothingLostTest, StalePortLockDoesNotBlockThePort) {
    const std::string device = sim.slavePath();
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0U);
    // The prefix "/dev/pts/" is 9 characters long, so "/dev/pts/7" gives "7" and the lock
    // "/var/lock/LCK..pts_7".
    const std::string lock = "/var/lock/LCK..pts_" + device.substr(9);
    if (!WriteFile(lock, ""))
        GTEST_SKIP() << "no lock folder to plant a stale lock in";
    ASSERT_TRUE(WriteFile(folder.File("valdex4.ini"), iniText));
    const ProcessResult result = run(folder.path());
    // The state is noted before the unlink, which would otherwise hide a lock that valdex4 left
    // behind. The unlink comes before the checks, so the cleanup does not depend on their outcome.
    const bool lockLeft = FileExists(lock);
    ::unlink(lock.c_str());

    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    EXPECT_EQ(file("error.txt"), "0");
    EXPECT_TRUE(FileExists(folder.File("a.txt")));
    EXPECT_FALSE(lockLeft);
}

} // namespace
} // namespace valdex::e2e
