/*
 * Checks what a process table answers when it reads a made-up proc tree whose contents are known
 * to the byte. makeProc() lays down the system-wide files, addProcess() adds a folder per pid with
 * the stat text built by statLine(), and a ProcfsProcessTable opened on the tree's root is then
 * asked. The expected numbers follow from the defaults in those helpers, so changing a default
 * shifts results in several tests. The last two tests are about ownership: their parts that need
 * root fork a child which gives up root and reports through its exit status.
 */
#include "platform/linux/ProcfsProcessTable.h"

#include "common/ProcFixture.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using sorv::platform::ProcfsProcessTable;
using sorv::test::ProcFixture;

namespace {

// The low 40 bits of a start time hold the start ticks. The bits above them vary with the boot, so
// tests mask them off before comparing with a tick count.
constexpr std::uint64_t tickMask = (std::uint64_t{1} << 40) - 1;
// Free equals total, so nothing is swapped out and a process's VmSwap must not count.
const std::string noSwap = "MemTotal: 1000 kB\nSwapTotal: 2048 kB\nSwapFree: 2048 kB\n";
// 1024 of 2048 kB are in use, which makes VmSwap count.
const std::string swapUsed = "MemTotal: 1000 kB\nSwapTotal: 2048 kB\nSwapFree: 1024 kB\n";

struct StatFields {
    std::string comm = "proc";
    char state = 'S';
    pid_t parent = 1;
    // PF_KTHREAD is not among these bits, so a default process is listed as a user's.
    std::uint64_t flags = 0x00400100;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
};

// The name goes in unescaped, as the kernel writes it, so spaces and parentheses in it reach the
// reader as they are. Start ticks land in field 22.
std::string statLine(pid_t pid, const StatFields& s) {
    // Fields 5 to 8, 10 to 13 and 16 to 21 hold values the reader must step over, negative ones included.
    return std::to_string(pid) + " (" + s.comm + ") " + s.state + " " + std::to_string(s.parent) + " " +
           std::to_string(pid) + " " + std::to_string(pid) + " 34816 -1 " + std::to_string(s.flags) +
           " 1201 0 3 0 " + std::to_string(s.userTicks) + " " + std::to_string(s.systemTicks) +
           " 7 9 -21 -1 4 0 " + std::to_string(s.startTicks) +
           " 123456789 300 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 17 3 0 0\n";
}

// By default 300 pages are resident and 100 shared, which gives a footprint of 200 pages, plus 64
// kB of VmSwap where swap counts. Calling it again for the same pid rewrites that process, which
// the test of process states relies on.
void addProcess(const ProcFixture& proc, pid_t pid, const StatFields& fields,
                const std::string& statm = "900 300 100 5 0 250 0\n") {
    proc.writeProcessFile(pid, "stat", statLine(pid, fields));
    proc.writeProcessFile(pid, "statm", statm);
    proc.writeProcessFile(pid, "comm", fields.comm + "\n");
    proc.writeProcessFile(pid, "status",
                          "Name:\t" + fields.comm + "\nVmRSS:\t1200 kB\nVmSwap:\t    64 kB\nThreads:\t1\n");
    proc.writeProcessFile(pid, "cgroup", "0::/user.slice\n");
}

// The tree starts without processes. The boot id matters because it enters every start time.
ProcFixture makeProc(const std::string& meminfo = noSwap,
                     const std::string& bootID = "6f1c0b2e-3a0d-4c1e-9d43-8a5f4fe1f0a1") {
    ProcFixture proc;
    proc.write("meminfo", meminfo);
    proc.write("sys/kernel/random/boot_id", bootID + "\n");
    proc.write("stat", "cpu  1 2 3 4 5 6 7 8 0 0\n");
    return proc;
}

// Asked of the running system, because the tick length is not fixed: at 100 ticks a second, 400
// ticks are 4 seconds.
double secondsPerTick() {
    return 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}
std::uint64_t pageSize() {
    return static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

// A reader that stopped at the first closing parenthesis would take "x) S 999 1 1 0" for a process
// with parent 999. Only the last parenthesis ends the name.
TEST(ProcfsProcessTable, ReadsTheFieldsAfterTheLastParenthesisWhateverTheName) {
    const std::string names[] = {"bash", "Web Content", "a) b (c", ") ) )", "x) S 999 1 1 0", "()"};
    const ProcFixture proc = makeProc();
    pid_t pid = 100;
    for (const std::string& comm : names) {
        StatFields fields;
        fields.comm = comm;
        // Set before ++pid below: the first process is 101, with parent 99 and start tick 424342.
        // The checks therefore use pid - 2 and pid - 1.
        fields.parent = pid - 1;
        fields.userTicks = 250;
        fields.systemTicks = 150;
        fields.startTicks = 424242 + static_cast<std::uint64_t>(pid);
        addProcess(proc, ++pid, fields);
    }
    const ProcfsProcessTable table(proc.root());
    pid = 100;
    for (const std::string& comm : names) {
        SCOPED_TRACE(comm);
        ++pid;
        const auto usage = table.usage(pid);
        ASSERT_TRUE(usage.has_value());
        // User and system ticks add up to 250 + 150. The 7 and 9 ticks that follow them in stat
        // belong to waited-for children; counting them would give 416.
        EXPECT_DOUBLE_EQ(usage->cpuTime, 400 * secondsPerTick());
        // Resident less shared pages. Nothing is swapped in this tree, so the 64 kB of VmSwap stay
        // out.
        EXPECT_EQ(usage->footprint, (300 - 100) * pageSize());
        EXPECT_EQ(usage->startTime & tickMask, 424242u + static_cast<std::uint64_t>(pid - 1));
        EXPECT_EQ(table.startTime(pid), usage->startTime);
        EXPECT_EQ(table.parentPID(pid), pid - 2);
        EXPECT_EQ(table.name(pid), comm);
    }
}

// A stat that cannot be read to its end gives nothing at all, not even the fields before the cut:
// pid 7 still shows parent 1, yet parentPID() must be empty.
TEST(ProcfsProcessTable, AnUnreadableOrBrokenProcessAnswersNothing) {
    const ProcFixture proc = makeProc();
    proc.writeProcessFile(7, "stat", "7 (cut) S 1 7 7"); // ends before the start time
    // A sound statm leaves the broken stat as the reason for the missing usage.
    proc.writeProcessFile(7, "statm", "900 300 100 5 0 250 0\n");
    proc.writeProcessFile(8, "stat", "8 no parenthesis S 1\n");
    proc.writeProcessFile(8, "statm", "900 300 100 5 0 250 0\n");
    const ProcfsProcessTable table(proc.root());
    // 9 has no folder, and 0 and -1 name no single process.
    for (const pid_t pid : {7, 8, 9, 0, -1}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(table.usage(pid));
        EXPECT_FALSE(table.startTime(pid));
        EXPECT_FALSE(table.parentPID(pid));
        EXPECT_FALSE(table.executablePath(pid));
    }
    EXPECT_FALSE(table.name(9));
}

TEST(ProcfsProcessTable, ListsNumericEntriesWithoutKernelThreads) {
    const ProcFixture proc = makeProc();
    StatFields user;
    addProcess(proc, 1, user);
    addProcess(proc, 4321, user);
    StatFields kernel;
    kernel.comm = "kworker/0:1-events";
    kernel.parent = 2;
    kernel.flags = 0x04208060; // PF_KTHREAD among others
    addProcess(proc, 2, kernel);
    addProcess(proc, 37, kernel);
    proc.write("self/stat", statLine(4321, user));
    // Parsing only the leading digits would take this folder for pid 1.
    proc.write("1x/stat", statLine(5, user));
    proc.write("sys/kernel/pid_max", "4194304\n");
    proc.writeProcessFile(999, "comm", "gone\n"); // exited between listing and reading: no stat

    const ProcfsProcessTable table(proc.root());
    auto pids = table.runningPIDs();
    // Sorted so that the check does not hang on the order in which the folder is read.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<pid_t>{1, 4321}));
}

// The start time is withheld too, so a process that has ended but still has its folder is not
// taken for a living one.
TEST(ProcfsProcessTable, AZombieOrDeadProcessAnswersNoUsage) {
    const ProcFixture proc = makeProc();
    StatFields fields;
    fields.startTicks = 5000;
    for (const char state : {'Z', 'X'}) {
        fields.state = state;
        addProcess(proc, 60, fields, "0 0 0 0 0 0 0\n");
        // A new table for each state, so nothing kept from the previous round can affect the
        // answer.
        const ProcfsProcessTable table(proc.root());
        SCOPED_TRACE(state);
        EXPECT_FALSE(table.usage(60));
        EXPECT_FALSE(table.startTime(60));
    }
    for (const char state : {'R', 'S', 'D', 'T', 't', 'I'}) {
        fields.state = state;
        addProcess(proc, 60, fields);
        const ProcfsProcessTable table(proc.root());
        SCOPED_TRACE(state);
        EXPECT_TRUE(table.usage(60));
    }
}

// With 4096-byte pages the second case expects 819200 + 65536 = 884736 bytes. A meminfo without
// swap lines counts as a system that does not swap.
TEST(ProcfsProcessTable, SwappedOutMemoryCountsOnlyWhileTheSystemSwaps) {
    struct Case {
        std::string meminfo;
        std::uint64_t footprint;
    };
    const Case cases[] = {
        {noSwap, 200 * pageSize()},
        {swapUsed, 200 * pageSize() + 64 * 1024},
        {"MemTotal: 1000 kB\n", 200 * pageSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meminfo);
        const ProcFixture proc = makeProc(c.meminfo);
        addProcess(proc, 10, StatFields{});
        const ProcfsProcessTable table(proc.root());
        // Asserted first, because dereferencing an empty optional below would be undefined.
        ASSERT_TRUE(table.usage(10));
        EXPECT_EQ(table.usage(10)->footprint, c.footprint);
    }
}

// 100 resident less 300 shared pages would wrap to a huge number in unsigned arithmetic; the
// result must stop at 0.
TEST(ProcfsProcessTable, ResidentBelowSharedGivesNoNegativeFootprint) {
    const ProcFixture proc = makeProc();
    addProcess(proc, 10, StatFields{}, "900 100 300 5 0 250 0\n");
    const ProcfsProcessTable table(proc.root());
    ASSERT_TRUE(table.usage(10));
    EXPECT_EQ(table.usage(10)->footprint, 0u);
}

// The kernel cuts comm to 15 bytes. A name is completed only if it is exactly that long and the
// executable's file name begins with it: "short" and the 14-letter name stay as they are although
// their executables begin with them.
TEST(ProcfsProcessTable, CutNamesAreCompletedFromTheExecutable) {
    struct Case {
        std::string comm;
        std::string exe; // empty: no link
        std::string name;
    };
    const Case cases[] = {
        {"short", "/usr/bin/shortcut-helper", "short"},
        {"abcdefghijklmno", "/opt/x/abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
        {"abcdefghijklmno", "/opt/abcdefghijklmnopq (deleted)", "abcdefghijklmnopq"},
        {"abcdefghijklmno", "/opt/x/other-program", "abcdefghijklmno"},
        {"abcdefghijklmno", "", "abcdefghijklmno"},
        {"abcdefghijklmn", "/opt/x/abcdefghijklmnopqrst", "abcdefghijklmn"},
        {"Web Content (x)", "/usr/lib/firefox/Web Content (x) helper", "Web Content (x) helper"},
    };
    pid_t pid = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comm + " / " + c.exe);
        const ProcFixture proc = makeProc();
        // Only comm is written, so name() has to answer without a stat file.
        proc.writeProcessFile(++pid, "comm", c.comm + "\n");
        if (!c.exe.empty()) {
            proc.linkExecutable(pid, c.exe);
        }
        const ProcfsProcessTable table(proc.root());
        EXPECT_EQ(table.name(pid), c.name);
    }
}

// The mark is dropped only at the very end of the path. Each byte that is not valid UTF-8 becomes
// one U+FFFD: \xFF can never occur, and \xC3 lacks the byte that should follow it, hence two.
TEST(ProcfsProcessTable, ExecutablePathDropsTheDeletedMarkAndRepairsInvalidText) {
    struct Case {
        std::string link;
        std::string path;
    };
    const Case cases[] = {
        {"/usr/bin/python3.11", "/usr/bin/python3.11"},
        {"/usr/lib/app/app (deleted)", "/usr/lib/app/app"},
        {"/opt/a (deleted)/b", "/opt/a (deleted)/b"},
        {"/tmp/caf\xC3\xA9", "/tmp/caf\xC3\xA9"},
        {"/tmp/bad\xFF\xC3", "/tmp/bad\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    const ProcFixture proc = makeProc();
    pid_t pid = 300;
    for (const Case& c : cases) {
        proc.linkExecutable(++pid, c.link);
    }
    const ProcfsProcessTable table(proc.root());
    pid = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(table.executablePath(++pid), c.path);
    }
}

TEST(ProcfsProcessTable, StartTimesOfOneBootMatchAndOfAnotherBootDiffer) {
    StatFields fields;
    fields.startTicks = 987654;
    // Each call builds its own tree and table, so equal results come from equal boot ids and ticks
    // and not from shared state.
    auto startIn = [&](const std::string& bootID) {
        const ProcFixture proc = makeProc(noSwap, bootID);
        addProcess(proc, 42, fields);
        return ProcfsProcessTable(proc.root()).startTime(42);
    };
    const auto first = startIn("2d8e4a47-8f3f-4d4c-a1a4-1f0b7a3c9e11");
    const auto again = startIn("2d8e4a47-8f3f-4d4c-a1a4-1f0b7a3c9e11");
    const auto nextBoot = startIn("c1b6f0a9-5f57-4f0e-8a4f-6e2d8b7c3a22");
    ASSERT_TRUE(first && again && nextBoot);
    EXPECT_EQ(*first, *again);
    EXPECT_NE(*first, *nextBoot);
    EXPECT_EQ(*first & tickMask, 987654u);
    EXPECT_EQ(*nextBoot & tickMask, 987654u);
}

// Another user's processes answer no usage unless Sorv runs as root.
TEST(ProcfsProcessTable, UsageOnlyForTheUsersOwnProcesses) {
    const ProcFixture proc = makeProc();
    addProcess(proc, 100, StatFields{});
    addProcess(proc, 200, StatFields{});
    ASSERT_TRUE(ProcfsProcessTable(proc.root()).usage(100));

    if (::geteuid() != 0) {
        // The real init belongs to root.
        const ProcfsProcessTable real;
        EXPECT_FALSE(real.usage(1));
        EXPECT_TRUE(real.usage(::getpid()));
        return;
    }
    // As root every process answers; as an ordinary user only that user's.
    const uid_t other = 65534;
    // The child reads the tree as another user, who needs read and search rights on its root.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(proc.root()),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther));
    // Only the folder changes hands; the files in it stay root's.
    ASSERT_EQ(::chown(proc.path("200").c_str(), other, other), 0);
    EXPECT_TRUE(ProcfsProcessTable(proc.root()).usage(200));

    // The switch of user happens in a child so that the test process itself stays root.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the effective user is no longer root, changing the group
        // would be refused.
        if (::setegid(other) != 0 || ::seteuid(other) != 0) {
            ::_exit(10);
        }
        const ProcfsProcessTable table(proc.root());
        // Bit 1 is set if root's process answered, bit 2 if the user's own did not, so 3 means
        // both went wrong. _exit() then leaves without running the destructors and exit handlers
        // copied from the parent.
        const int result = (table.usage(100) ? 1 : 0) | (table.usage(200) ? 0 : 2);
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another user's process answered; 2: the user's own did not";
}

// The owner of a process folder is asked once per process life. It is asked again when the process runs
// another program (a set-user-ID one changes its user), when the pid names another process, and at
// every reading of a process that was not the user's (a privileged process may drop to the user).
TEST(ProcfsProcessTable, OwnershipIsTrustedOnlyWhileTheProcessStaysTheSame) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing process folders to another user needs root";
    }
    const uid_t other = 65534;
    const ProcFixture proc = makeProc();
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(proc.root()),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther));
    StatFields fields;
    fields.startTicks = 1000;
    for (const pid_t pid : {100, 200, 300, 400, 500}) {
        addProcess(proc, pid, fields);
    }
    // 100 stays root's; the others become the user's.
    for (const pid_t pid : {200, 300, 400, 500}) {
        ASSERT_EQ(::chown(proc.path(std::to_string(pid)).c_str(), other, other), 0);
    }

    // Run in a child whose effective user is `other`; it turns root again only to change the tree.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setegid(other) != 0 || ::seteuid(other) != 0) {
            ::_exit(100);
        }
        // Only the effective user was changed, so the real one is still root and seteuid(0) is
        // allowed. The way back must come before the table is asked, since root gets an answer for
        // every process.
        const auto asRoot = [&](const std::function<void()>& change) {
            if (::seteuid(0) != 0) {
                ::_exit(101);
            }
            change();
            if (::seteuid(other) != 0) {
                ::_exit(102);
            }
        };
        const auto folder = [&](pid_t pid) { return proc.path(std::to_string(pid)); };
        // Rewrites the file in place, so the process folder keeps its inode and owner.
        const auto writeStat = [&](pid_t pid, const StatFields& s) {
            if (FILE* file = std::fopen((folder(pid) + "/stat").c_str(), "w")) {
                std::fputs(statLine(pid, s).c_str(), file);
                std::fclose(file);
            }
        };
        // A new process under the pid: a new folder (and so a new inode) owned by root.
        const auto replaceByRootProcess = [&](pid_t pid) {
            // The new folder is made while the old one still exists, so the two cannot share an
            // inode. Its name is not numeric, so it is not a process, and being in the same tree
            // it can simply be renamed into place.
            const std::string fresh = proc.path("fresh");
            std::filesystem::create_directory(fresh);
            std::filesystem::copy(folder(pid), fresh, std::filesystem::copy_options::recursive);
            std::filesystem::remove_all(folder(pid));
            std::filesystem::rename(fresh, folder(pid));
            StatFields later;
            // The other processes started at tick 1000.
            later.startTicks = 2000;
            writeStat(pid, later);
        };

        // One table serves all steps, because what it remembers between readings is what is being
        // tested.
        const ProcfsProcessTable table(proc.root());
        table.runningPIDs();
        // First the change is made, then the processes are listed again if relist is set, then the
        // usage of pid must be present or absent as answers says. Steps build on earlier ones and
        // cannot be reordered freely.
        struct Step {
            std::function<void()> change;
            bool relist;
            pid_t pid;
            bool answers;
        };
        StatFields renamed = fields;
        renamed.comm = "renamed";
        StatFields setUserID = fields;
        setUserID.comm = "sudo";
        const Step steps[] = {
            {[] {}, false, 200, true},
            {[] {}, false, 100, false},
            // The user's process renames itself: still the user's.
            {[&] { writeStat(200, renamed); }, false, 200, true},
            // It runs a set-user-ID program: the same folder, now root's.
            {[&] {
                 ::chown(folder(200).c_str(), 0, 0);
                 // In stat only the name changes, from "renamed" to "sudo"; the start ticks stay
                 // 1000. Going by the start time alone would keep the old owner.
                 writeStat(200, setUserID);
             },
             false, 200, false},
            // Root's process drops to the user.
            {[&] { ::chown(folder(100).c_str(), other, other); }, false, 100, true},
            // The pid is taken by root's process between two listings ...
            {[] {}, false, 300, true},
            {[&] { replaceByRootProcess(300); }, true, 300, false},
            // ... or between the listing and the reading.
            {[] {}, false, 400, true},
            {[&] { replaceByRootProcess(400); }, false, 400, false},
            // Unchanged, the user's process keeps answering.
            {[] {}, true, 500, true},
            {[] {}, true, 500, true},
        };
        // Counted from 1 because exit status 0 means success: 7 means that pid 300 still answered
        // after root's process had taken it.
        int number = 0;
        for (const Step& step : steps) {
            ++number;
            asRoot(step.change);
            if (step.relist) {
                table.runningPIDs();
            }
            if (table.usage(step.pid).has_value() != step.answers) {
                ::_exit(number);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed, counted from 1 (100 and above: setup)";
}
