// The program never loses the user's data and never reports a lost input or output as a
// completed translation: files kept, reads and writes that fail, signals, the console used as
// a file, and the same console text and bytes whether helper threads translate or not.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/console_text.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

using test_support::file_exists;
using test_support::read_file;
using test_support::run_program;
using test_support::run_script;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::TempDir;
using test_support::with_faults;
using test_support::write_file;

namespace {

// Two fields of 10 and 8 characters, so a record that fits is 18 characters before its CR LF. The
// tests that expect a total length of 18, or lines that fill the layout, depend on this sum.
const std::string kLayout = "C10 NAME\r\nN8 AMOUNT\r\n";
// As long as the layout, so that the run has no warning to give.
const std::string kRecord = "Smith        12.50\r\n";
// The C field loses its trailing blanks and gains quotes, the N field loses its leading blanks,
// and the byte 0x1A ends the file. Runs with -c leave that last byte out, so this constant fits
// only runs without it.
const std::string kTranslated = "\"Smith\",12.50\r\n\x1a";

using console_text::kBanner;
using console_text::kCompletedZero;

// The report of kLayout.
std::string instructions_read(const std::string& layout, const std::string& from) {
    // The 2 and the 18 are the field count and the width of kLayout (10 + 8), so this serves any
    // file name as long as that file holds kLayout; another layout needs the function in
    // console_text.
    return console_text::instructions_read(layout, 2, from, 18);
}

// The size is compared first because the subtraction would wrap for a text shorter than the end,
// and compare would then throw out_of_range instead of giving false.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Many records, and what they translate into: record i holds Name and i.
struct Workload {
    // The input, in lines of 20 bytes: N and nine digits, the number in eight columns, CR LF.
    // Several tests count on that length to place a fault or a tab.
    std::string from;
    // The expected to-file for a run without -c, with its closing 0x1A, so it can be compared
    // whole with what the program wrote.
    std::string to;
};
// Builds both sides in one loop so that they cannot drift apart. Record 123456 reads "N000123456"
// and "   23456" and becomes "N000123456" in quotes, a comma and 23456: the first field tells
// every record from the others, so a lost, doubled or misplaced one shows in the comparison.
Workload many_records(int count) {
    Workload w;
    for (int i = 0; i < count; ++i) {
        char line[32];
        // The remainder keeps the amount to five digits, so it always fits its eight columns, and
        // the nine digits of the name hold for every count used here. Both lines stay well under
        // the 32 bytes of the buffer.
        snprintf(line, sizeof line, "N%09d%8d\r\n", i, i % 100000);
        w.from += line;
        snprintf(line, sizeof line, "\"N%09d\",%d\r\n", i, i % 100000);
        w.to += line;
    }
    // Added once after the last record, so a count of 0 gives an empty input and an output of this
    // single byte.
    w.to += '\x1a';
    return w;
}

// The names in a folder, but for the runner's own files (.stdin, .stdout, .stderr).
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name == "." || name == ".." || name == ".stdin" || name == ".stdout" ||
                name == ".stderr") {
                continue;
            }
            names.push_back(name);
        }
        closedir(d);
    }
    // readdir promises no order; sorting lets a test compare the list with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

// The hidden new files that a run may leave in a folder: ".NAME.rk-XXXXXXXX".
std::vector<std::string> hidden_files_in(const std::string& folder) {
    std::vector<std::string> hidden;
    for (const std::string& name : names_in(folder)) {
        // The dot and the ".rk-" are both asked for, so the to-file itself or a test's own files
        // do not count. The index 0 is valid because a directory entry has at least one character.
        if (name[0] == '.' && name.find(".rk-") != std::string::npos) hidden.push_back(name);
    }
    return hidden;
}

// Starts the built program in dir, in a session of its own, with standard input from
// /dev/null and its output to files there (and no core file); the caller waits for it.
// As nobody, the program's status is 126 when the user cannot be had.
pid_t start_rk(const std::string& dir, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}, bool one_cpu = false,
               bool as_nobody = false) {
    fflush(stdout);  // or the child's freopen would write what is pending a second time
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setsid();
        if (!freopen("/dev/null", "rb", stdin) || !freopen("log.out", "wb", stdout) ||
            !freopen("log.err", "wb", stderr)) {
            _exit(127);
        }
        for (const std::string& pair : environment) putenv(strdup(pair.c_str()));
        if (one_cpu) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(124);
        }
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(126);
        }
        std::vector<char*> argv = {const_cast<char*>(RK_PROGRAM)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(RK_PROGRAM, argv.data());
        _exit(127);
    }
    return pid;
}

// Waits until the condition holds, for at most ten seconds; whether it came.
template <typename Condition>
bool wait_for(Condition condition) {
    // The steady clock does not jump when the system's time is set, so the limit is a true ten
    // seconds. The condition is tested before the clock, which means one that already holds
    // succeeds without any sleep.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The fixture of all the tests: googletest makes a new object for each one, so each starts in a
// folder of its own with lay.txt and a.txt in place. Files made by one test are never seen by
// another, but runs within one test share the folder, which is why many tests write out.csv again
// before each run.
class DataSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir.file("lay.txt"), kLayout);
        write_file(dir.file("a.txt"), kRecord);
    }
    // The options are taken by value, so a test can keep changing its own copy, for example its
    // one_cpu, between runs. The arguments name files relative to the folder.
    RunResult rk(const std::vector<std::string>& args, RunOptions options = {}) {
        return run_program(RK_PROGRAM, dir.path(), args, options);
    }
    // For what needs a shell: redirections, closed descriptors, limits, pipelines. The texts call
    // the program as "$RK" and some use PIPESTATUS, which is bash's. Where a text says exec, the
    // program replaces the shell and the status is its own.
    RunResult script(const std::string& text, RunOptions options = {}) {
        return run_script(RK_PROGRAM, dir.path(), text, options);
    }
    TempDir dir;
};

// Three ways to fail before any record is translated: a faulty layout, names in the wrong order,
// and the form left early. In each the file that stands under the to-file's name, or was mistaken
// for it, must keep its bytes.
TEST_F(DataSafety, AFailureBeforeTheFirstRecordKeepsAnExistingToFile) {
    const std::string kept = "the only copy\r\n";
    struct Case {
        const char* name;
        std::string layout;
        int status;
    };
    // One layout for each status: an unknown type letter (4), no blank between length and name
    // (5), a length of 1026 (6), and 101 fields (7). The memory test further down runs 100 fields
    // with success, so 101 is the first count that is refused.
    const Case cases[] = {
        {"bad type", "X5 CODE\r\n", 4},
        {"bad length", "C5NAME\r\n", 5},
        {"too long", "C1026 NAME\r\n", 6},
        {"too many fields",
         [] {
             std::string many;
             for (int i = 0; i < 101; ++i) many += "C1 F\r\n";
             return many;
         }(),
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that a case which damages the file cannot make the
        // following ones fail too.
        write_file(dir.file("out.csv"), kept);
        write_file(dir.file("bad.ins"), c.layout);
        RunResult run = rk({"a.txt", "out.csv", "bad.ins"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(read_file(dir.file("out.csv")), kept);
    }

    // Names in the wrong order: the layout would be the to-file.
    unlink(dir.file("out.csv").c_str());
    // out.csv was removed just above, so the program finds no instruction-file under that name and
    // ends with 8. Had it opened the to-file for writing first, keep.ins would be empty by then.
    write_file(dir.file("keep.ins"), kLayout);
    RunResult run = rk({"a.txt", "keep.ins", "out.csv"});
    EXPECT_EQ(run.status, 8);
    EXPECT_EQ(run.out, kBanner +
                           "\r\n\rCan't open instruction-file: out.csv\r\n\r - translation ended" +
                           kCompletedZero);
    EXPECT_EQ(run.err, "rk: cannot open instruction-file 'out.csv': No such file or directory\n");
    EXPECT_EQ(read_file(dir.file("keep.ins")), kLayout);

    // The form left with Esc after a pass that opened the to-file.
    write_file(dir.file("out.csv"), kept);
    RunOptions typed;
    // Tabs move between the three names and the carriage return sends the form. none.ins does not
    // exist, so the first pass fails after the to-file's turn, and the Esc (0x1B) then leaves the
    // form with status 11.
    typed.input = "a.txt\tout.csv\tnone.ins\rx\x1b";
    run = rk({}, typed);
    EXPECT_EQ(run.status, 11);
    EXPECT_EQ(read_file(dir.file("out.csv")), kept);
}

// An input must not be emptied by being opened as the output, whichever way the two names come to
// mean one file: through a name typed in an earlier pass, the same name given twice, or two
// spellings of it.
TEST_F(DataSafety, TheToFileIsNeverAnOpenInput) {
    // The form: pass 1 opens a.txt as the from-file and fails on the to-file; on pass 2 the
    // from-file's name is changed and a.txt typed as the to-file.
    RunOptions typed;
    // The sequence \x1b[3~ is what a terminal sends for Delete. It comes twice because a.txt is
    // two characters shorter than the nodir/x typed in the first pass.
    typed.input = "a.txt\tnodir/x\tlay.txt\rkb.txt\ta.txt\x1b[3~\x1b[3~\r";
    RunResult run = rk({}, typed);
    // Which failure it is does not matter here, only that the run does not claim success and that
    // a.txt keeps its record.
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(read_file(dir.file("a.txt")), kRecord);

    // The same name twice, for a layout that does not exist yet, and for one that does.
    run = rk({"a.txt", "same.ins", "same.ins"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, kBanner +
                           "\r\n\rCan't open to-file: same.ins\r\n\r - translation ended\r\n\r" +
                           kCompletedZero);
    EXPECT_EQ(run.err, "rk: to-file 'same.ins' is the instruction-file\n");
    // lay.txt and ./lay.txt differ as text but are one file, so comparing the names as strings
    // would let this pair through and empty the layout.
    run = rk({"a.txt", "lay.txt", "./lay.txt"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(read_file(dir.file("lay.txt")), kLayout);

    // Devices are no inputs to protect.
    run = rk({"/dev/null", "/dev/null", "lay.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner + instructions_read("lay.txt", "/dev/null") +
                           "\r\nReading /dev/null..." + kCompletedZero);
}

TEST_F(DataSafety, OpensThatFailAreToldWithTheSystemsReason) {
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    // message is the part of the console text between the banner and the completion line; reason
    // is the separate line on standard error, which carries the system's own words for the error.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
        std::string reason;
    };
    // A folder stands in turn for each of the three files, then a name that does not exist. The
    // message for the instruction-file ends without the CR LF CR that closes the other two, so the
    // completion line follows it directly.
    const Case cases[] = {
        {{"folder", "out.csv", "lay.txt"},
         2,
         "Can't open from-file: folder\r\n\r - translation ended\r\n\r",
         "rk: cannot open from-file 'folder': Is a directory\n"},
        {{"a.txt", "folder", "lay.txt"},
         3,
         "Can't open to-file: folder\r\n\r - translation ended\r\n\r",
         "rk: cannot open to-file 'folder': Is a directory\n"},
        {{"a.txt", "out.csv", "folder"},
         8,
         "Can't open instruction-file: folder\r\n\r - translation ended",
         "rk: cannot open instruction-file 'folder': Is a directory\n"},
        {{"x.txt", "out.csv", "lay.txt"},
         2,
         "Can't open from-file: x.txt\r\n\r - translation ended\r\n\r",
         "rk: cannot open from-file 'x.txt': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        RunResult run = rk(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, kBanner + "\r\n\r" + c.message + kCompletedZero);
        EXPECT_EQ(run.err, c.reason);
    }

    // A file the user may not read: root reads anything, so rk runs as nobody then.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.file("a.txt").c_str(), 0), 0);
    RunOptions nobody;
    nobody.as_nobody = geteuid() == 0;
    RunResult run = rk({"a.txt", "out.csv", "lay.txt"}, nobody);
    // 126 and 125 come from the runner's change of user, not from a translation, so the test is
    // skipped rather than failed. Any other status is the program's own and is checked.
    if (run.status == 126) GTEST_SKIP() << "cannot become the user nobody";
    if (run.status == 125) GTEST_SKIP() << "the user nobody cannot reach the built program";
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "rk: cannot open from-file 'a.txt': Permission denied\n");
}

// A read that returns an error must not be taken for the end of the file, or a cut-off input would
// pass as a completed translation. Checked for both inputs, at the first read and in the middle of
// a big file.
TEST_F(DataSafety, AReadThatFailsIsNotTheEndOfTheInput) {
    // /proc/self/mem can be opened, but reading from its start fails with an input/output error
    // because nothing is mapped at address 0. That makes it a file whose open succeeds and whose
    // first read does not, with no special setup.
    RunResult run = rk({"/proc/self/mem", "out.csv", "lay.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, kBanner + instructions_read("lay.txt", "/proc/self/mem") +
                           "\r\nReading /proc/self/mem...\r\n\rCan't open from-file: "
                           "/proc/self/mem\r\n\r - translation ended\r\n\r" +
                           kCompletedZero);
    EXPECT_EQ(run.err, "rk: cannot read from-file '/proc/self/mem': Input/output error\n");

    // As the instruction-file, the same file fails after its "Reading" line and before any report
    // of fields, and the status is 8 instead of 2.
    run = rk({"a.txt", "out.csv", "/proc/self/mem"});
    EXPECT_EQ(run.status, 8);
    EXPECT_EQ(run.out, kBanner +
                           "\r\nReading /proc/self/mem for instructions\r\n\rCan't open "
                           "instruction-file: /proc/self/mem\r\n\r - translation ended" +
                           kCompletedZero);

    // A read error in the middle of a big file, with and without the helper threads: what was
    // read before it is translated, the same either way, and the run fails.
    Workload w = many_records(100000);
    write_file(dir.file("big.txt"), w.from);
    const size_t fail_at = 1000003;
    RunOptions faulty;
    faulty.environment =
        with_faults({"RK_FAULT_FILE=big.txt", "RK_FAULT_READ_AT=" + std::to_string(fail_at)});
    const std::string old = "the old to-file\r\n";
    write_file(dir.file("out.csv"), old);
    RunResult threaded = rk({"big.txt", "out.csv", "lay.txt"}, faulty);
    // Taken before the next run, which uses the same to-file name and would replace what this one
    // left.
    std::string threaded_bytes = read_file(dir.file("out.csv"));
    faulty.one_cpu = true;
    RunResult plain = rk({"big.txt", "out.csv", "lay.txt"}, faulty);
    // The run on one processor is checked against fixed text, and the threaded run then only
    // against it. Comparing the whole console output also covers the progress lines in between:
    // both must stop at the same count.
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err, "rk: cannot read from-file 'big.txt': Input/output error\n");
    const std::string ending =
        "\r\n\rCan't open from-file: big.txt\r\n\r - translation ended\r\n\r";
    EXPECT_TRUE(ends_with(plain.out, ending + kCompletedZero)) << plain.out;
    EXPECT_EQ(threaded.status, plain.status);
    EXPECT_EQ(threaded.out, plain.out);
    // What the input lost, the output cannot have: the old to-file stays as it was.
    EXPECT_EQ(threaded_bytes, old);
    EXPECT_EQ(read_file(dir.file("out.csv")), old);
}

// A call may be interrupted, or may write less than it was asked to, without being an error. The
// program has to repeat or continue it; one that took the short count for a full one would drop
// bytes in the middle of the to-file.
TEST_F(DataSafety, InterruptedAndShortCallsLoseNothing) {
    Workload w = many_records(30000);
    write_file(dir.file("big.txt"), w.from);
    RunOptions faulty;
    faulty.environment = with_faults({"RK_FAULT_EINTR=1", "RK_FAULT_SHORT_WRITE=1000"});
    for (bool one_cpu : {false, true}) {
        SCOPED_TRACE(one_cpu ? "one processor" : "all processors");
        faulty.one_cpu = one_cpu;
        RunResult run = rk({"big.txt", "out.csv", "lay.txt"}, faulty);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir.file("out.csv")), w.to);
        // A standard output that is full every other time still gets every byte.
        RunOptions full = faulty;
        // Replaces the whole environment of the copy, so the EINTR fault is off here, while
        // one_cpu is carried over. Writes of at most 7 bytes end in the middle of records, so a
        // program that started a block again after a refused write would show doubled text.
        full.environment = with_faults({"RK_FAULT_STDOUT_EAGAIN=1", "RK_FAULT_SHORT_WRITE=7"});
        run = rk({"big.txt", "CON:", "lay.txt"}, full);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, w.to);
    }
}

TEST_F(DataSafety, SignalsDoNotEndATranslation) {
    Workload w = many_records(100000);
    write_file(dir.file("big.txt"), w.from);

    // A file-size limit makes the write fail: the run says so, and the old to-file stays.
    write_file(dir.file("out.csv"), "the old to-file\r\n");
    // 100 units of ulimit -f are far less than the nearly 2 MB this input translates into. A write
    // past the limit raises SIGXFSZ, which by default ends the process; status 12 and the message
    // show that the program outlives it and sees the failed write.
    RunResult run = script("ulimit -f 100; exec \"$RK\" big.txt out.csv lay.txt");
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(run.err, "rk: cannot write to-file 'out.csv': File too large\n");
    EXPECT_TRUE(
        ends_with(run.out, "\r\n\rRekordant: Error writing to out.csv\r\n\r" + kCompletedZero));
    EXPECT_EQ(read_file(dir.file("out.csv")), "the old to-file\r\n");

    // A console that was closed: the log is lost, the data is not.
    run = script(
        "\"$RK\" big.txt out.csv lay.txt | head -c 20 >/dev/null; "
        "exit ${PIPESTATUS[0]}");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), w.to);
    // With descriptor 1 closed at the start, the next file opened could be given that number, and
    // the log would then be written into it. The comparison of out.csv with the expected bytes
    // would show any such text.
    run = script("exec \"$RK\" big.txt out.csv lay.txt >&-");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), w.to);
}

// With CON: as the to-file, standard output holds the records and nothing else; banner, reports
// and messages all move to standard error. That is what makes a redirected standard output a
// usable file.
TEST_F(DataSafety, TheConsoleAsToFileCarriesTheDataAlone) {
    RunResult run = rk({"a.txt", "CON:", "lay.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kTranslated);
    EXPECT_EQ(run.err,
              kBanner + instructions_read("lay.txt", "a.txt") +
                  "\r\nReading a.txt...\r\n\rTranslation completed, 1 lines written.\r\n\r");

    // Every write to /dev/full fails with "No space left on device". One record is enough, since
    // the failure must be noticed even when all the output fits in the first block.
    run = script("exec \"$RK\" a.txt CON: lay.txt >/dev/full");
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(run.err, kBanner + instructions_read("lay.txt", "a.txt") +
                           "\r\nReading a.txt...rk: cannot write to-file 'CON:': No space left "
                           "on device\n\r\n\rRekordant: Error writing to CON:\r\n\r" +
                           kCompletedZero);

    // The translation is far larger than a pipe holds, so the program cannot finish writing before
    // head is gone and has to meet the closed pipe.
    Workload w = many_records(100000);
    write_file(dir.file("big.txt"), w.from);
    run = script(
        "\"$RK\" big.txt CON: lay.txt 2>/dev/null | head -c 1 >/dev/null; "
        "exit ${PIPESTATUS[0]}");
    EXPECT_EQ(run.status, 12) << "a closed pipe is a failed write, not a signal";
}

TEST_F(DataSafety, TheConsoleIsReadOnAfterACtrlZ) {
    RunOptions typed;
    // Both inputs are the same standard input. The layout is read first, although its name is the
    // last argument, and 0x1A ends it; the record after that byte must still be there for the
    // from-file. A program that read ahead and dropped its buffer at the 0x1A would lose it.
    typed.input = kLayout + "\x1a" + kRecord;
    RunResult run = rk({"CON:", "out.csv", "CON:"}, typed);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
}

// Descriptors 0 to 2 may be closed when the program starts, and the system hands out the lowest
// free number to the next open. The first half checks that a file which is opened is not then
// mistaken for the console, the second half that a console which was closed is reported as such.
TEST_F(DataSafety, ClosedStandardStreamsAreNoFiles) {
    RunResult run = script("exec \"$RK\" CON: out.csv lay.txt <a.txt >&-");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    // All three streams are closed, so there is nowhere to report anything. The status and the
    // to-file's bytes are the only evidence left, and both must be right.
    run = script("exec \"$RK\" a.txt out.csv lay.txt <&- >&- 2>&-");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);

    // The console on a descriptor that was closed at the start cannot be opened: nothing is
    // emptied, nothing goes to /dev/null.
    const std::string kept = "kept\r\n";
    write_file(dir.file("out.csv"), kept);
    // The from-file is the closed standard input, so the run ends with 2 and the system's "Bad
    // file descriptor". The old out.csv must survive, which rules out emptying the to-file before
    // the from-file is known to be readable.
    run = script("exec \"$RK\" -c CON: out.csv lay.txt <&-");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, kBanner +
                           "\r\n\rCan't open from-file: CON:\r\n\r - translation ended\r\n\r" +
                           kCompletedZero);
    EXPECT_EQ(run.err, "rk: cannot open from-file 'CON:': Bad file descriptor\n");
    EXPECT_EQ(read_file(dir.file("out.csv")), kept);
    // Now standard output is the closed one and is wanted as the to-file: status 3, with the
    // console text on standard error because the data was to go to CON:.
    run = script("exec \"$RK\" -c a.txt CON: lay.txt >&-");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, kBanner + "rk: cannot open to-file 'CON:': Bad file descriptor\n\r\n\r" +
                           "Can't open to-file: CON:\r\n\r - translation ended\r\n\r" +
                           kCompletedZero);
    // The instruction-file is the closed standard input, which gives 8. out.csv still holds the
    // text written before these runs, so one check covers the run before it as well.
    run = script("exec \"$RK\" a.txt out.csv CON: <&-");
    EXPECT_EQ(run.status, 8);
    EXPECT_EQ(read_file(dir.file("out.csv")), kept);
}

TEST_F(DataSafety, TheFilterLosesNoLastBlock) {
    // The to-file's last block goes out when the to-file is closed, after the from-file on the
    // same console: its failure is a failed run on every path.
    Workload w = many_records(20000);
    write_file(dir.file("big.txt"), w.from);
    const std::string full_end =
        "rk: cannot write to-file 'CON:': No space left on device\n\r\n\rRekordant: Error "
        "writing to CON:\r\n\r" +
        kCompletedZero;
    // a.txt translates into a few bytes that are first written when the to-file is closed; big.txt
    // fills several blocks and fails earlier. Each is run with and without helper threads, because
    // the write happens at a different place on each of these paths.
    for (bool one_cpu : {true, false}) {
        for (const char* from : {"a.txt", "big.txt"}) {
            SCOPED_TRACE(std::string(one_cpu ? "one processor, " : "all processors, ") + from);
            RunOptions options;
            options.one_cpu = one_cpu;
            RunResult run = script(
                std::string("exec \"$RK\" -c CON: CON: lay.txt <") + from + " >/dev/full", options);
            EXPECT_EQ(run.status, 12);
            EXPECT_TRUE(ends_with(run.err, full_end)) << run.err;
            // A count of 1 is what a.txt would give if the completion line were written before the
            // last block was known to have failed.
            EXPECT_EQ(run.err.find("Translation completed, 1"), std::string::npos);

            // A reader that has gone before the first byte is written.
            run = script(std::string("{ until [ -e gone ]; do sleep 0.01; done; cat ") + from +
                             "; } | \"$RK\" -c CON: CON: lay.txt 2>err.txt | "
                             "(exec 0<&-; touch gone); s=${PIPESTATUS[1]}; rm gone; "
                             "cat err.txt >&2; exit $s",
                         options);
            EXPECT_EQ(run.status, 12);
            EXPECT_TRUE(ends_with(run.err,
                                  "rk: cannot write to-file 'CON:': Broken pipe\n\r\n\r"
                                  "Rekordant: Error writing to CON:\r\n\r" +
                                      kCompletedZero))
                << run.err;
        }
    }
}

// The to-file may be standard output under another name. Then the log would be written into the
// records, so it has to move to standard error as it does for CON:. The last run checks the
// opposite, that a different to-file leaves the log where it was.
TEST_F(DataSafety, TheLogStaysOutOfTheDataWhenStandardOutputIsTheToFile) {
    const std::string log =
        kBanner + instructions_read("lay.txt", "a.txt") +
        "\r\nReading a.txt...\r\n\rTranslation completed, 1 lines written.\r\n\r";
    RunResult run = script("exec \"$RK\" a.txt /dev/stdout lay.txt >out.csv");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    EXPECT_EQ(run.err, log);
    write_file(dir.file("out.csv"), "old\r\n");
    // Here the to-file has an ordinary name, and only the file behind descriptor 1 shows that it
    // is the same one. The old line must be gone as well, although the shell opened the file for
    // appending.
    run = script("exec \"$RK\" a.txt out.csv lay.txt >>out.csv");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    EXPECT_EQ(run.err, log);
    // /dev/stdout now leads to a pipe instead of a file. A program that recognised only regular
    // files would send its log down the pipe, between the records.
    run = script("\"$RK\" a.txt /dev/stdout lay.txt | cat >piped.csv");
    EXPECT_EQ(read_file(dir.file("piped.csv")), kTranslated);
    EXPECT_EQ(run.err, log);
    // Another file as the to-file keeps the log on standard output.
    run = script("exec \"$RK\" a.txt other.csv lay.txt >log.txt");
    EXPECT_EQ(read_file(dir.file("log.txt")),
              kBanner + instructions_read("lay.txt", "a.txt") +
                  "\r\nReading a.txt...\r\n\rTranslation completed, 1 lines written.\r\n\r");
    EXPECT_EQ(run.err, "");
}

TEST_F(DataSafety, TheFormKeepsTheLogOutOfTheDataUntilItKnowsWhereTheDataGoes) {
    // setsid starts the program without a controlling terminal and -w waits for it, so the form
    // takes its keys from the pipe. The translation is 16 bytes and head passes up to 60, so a
    // banner or form text on standard output would show in the comparison.
    RunResult run =
        script("printf 'a.txt\\tCON:\\tlay.txt\\r' | setsid -w \"$RK\" 2>log.txt | head -c 60");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kTranslated);
    std::string log = read_file(dir.file("log.txt"));
    // rfind with position 0 tries only the start of the text, so this asks whether the log begins
    // with the banner without searching the rest.
    EXPECT_EQ(log.rfind(kBanner, 0), 0u) << log;
    EXPECT_TRUE(ends_with(log, "Translation completed, 1 lines written.\r\n\r")) << log;
    // A to-file that is a file: the log on standard output, in its order.
    run = script("printf 'a.txt\\tout.csv\\tlay.txt\\r' | setsid -w \"$RK\"");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind(kBanner, 0), 0u) << run.out;
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
}

// The number of progress lines before a failed write must not depend on how the work is shared
// between threads. The test works out which record makes the failing block due and expects the log
// to stop there, on both paths.
TEST_F(DataSafety, AFailedWriteStopsTheLogAtTheSameRecordOnEveryPath) {
    write_file(dir.file("short.ins"), "C6 NAME\r\nN4 N\r\n");
    std::string from;
    // The line whose record reaches past the second block, at byte 131072.
    size_t output = 0;
    int crossing = 0;
    for (int i = 0; i < 60000; ++i) {
        char line[16];
        snprintf(line, sizeof line, "ab%04d%4d\r\n", i % 10000, i % 1000);
        from += line;
        // The output length of a record: the six letters in quotes and a comma make 9, then the
        // digits of the number without its blanks, then CR LF. Record 0 takes 12 bytes and record
        // 999 takes 14.
        output += 9 + std::to_string(i % 1000).size() + 2;
        // Each thousand records give 13,890 bytes, so 9,000 give 125,010; the next 100 add 1,290
        // and 341 more of 14 bytes reach 131,074. The crossing is therefore at record 9,441, kept
        // from the first time the sum gets there; i + 1 because records are counted from 1.
        if (crossing == 0 && output >= 131072) crossing = i + 1;
    }
    write_file(dir.file("short.txt"), from);
    RunOptions limited;
    // Between one block of 65,536 bytes and two (131,072): the first block is written whole and
    // the second cannot be.
    limited.file_size_limit = 100000;
    RunResult threaded = rk({"short.txt", "out.csv", "short.ins"}, limited);
    std::string threaded_bytes = read_file(dir.file("out.csv"));
    limited.one_cpu = true;
    RunResult plain = rk({"short.txt", "out.csv", "short.ins"}, limited);
    EXPECT_EQ(plain.status, 12);
    EXPECT_EQ(threaded.status, 12);
    EXPECT_EQ(threaded.out, plain.out);
    EXPECT_EQ(threaded_bytes, read_file(dir.file("out.csv")));
    // The write that failed is the one of the second block, due with the record that reaches
    // past it: no progress line names a record after that one.
    std::string last = "\t" + std::to_string(crossing / 100 * 100) + " lines written";
    std::string after = "\t" + std::to_string(crossing / 100 * 100 + 100) + " lines";
    EXPECT_NE(plain.out.find(last), std::string::npos);
    EXPECT_EQ(plain.out.find(after), std::string::npos);
}

// A print job cannot be taken back once it is handed over, so lp must get its input only after the
// whole translation has succeeded. The test runs a success, a run ended by a signal, a missing lp
// and a fault in a late record.
TEST_F(DataSafety, APrintJobIsSubmittedOnlyWhenTheRunEnds) {
    write_file(dir.file("lp"), "#!/bin/sh\ncat > printed.out\n");
    ASSERT_EQ(chmod(dir.file("lp").c_str(), 0755), 0);
    RunOptions spooler;
    spooler.path_prefix = dir.path();
    RunResult run = rk({"a.txt", "PRN:", "lay.txt"}, spooler);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("printed.out")), kTranslated);
    // The later checks ask whether the file exists at all, so the one from the successful run has
    // to go first.
    unlink(dir.file("printed.out").c_str());

    // The run is ended by a signal while a job of several blocks is collected: the from-file
    // is a pipe that stays open until the progress line of its last record has come.
    Workload w = many_records(10000);
    write_file(dir.file("big.txt"), w.from);
    // Descriptor 3 holds the pipe open after cat has finished, so the program never sees the end
    // of its input and is still collecting when the signal comes. The loop waits up to about 30
    // seconds (3000 times 0.01) for the progress line. The status goes to a file because the
    // shell's last command is the echo.
    run = script(
        "mkfifo pipe; \"$RK\" pipe PRN: lay.txt >log.txt 2>&1 & pid=$!; exec 3>pipe; "
        "cat big.txt >&3; "
        "for i in $(seq 3000); do grep -q '10000 lines written' log.txt && break; sleep 0.01; "
        "done; "
        "kill -TERM $pid; wait $pid; echo $? > status.txt",
        spooler);
    // A shell reports a process ended by a signal as 128 plus its number; SIGTERM is 15, which
    // gives 143. A program that caught the signal and left with a status of its own would not give
    // this.
    EXPECT_EQ(read_file(dir.file("status.txt")), "143\n");
    EXPECT_FALSE(file_exists(dir.file("printed.out"))) << "a cut-off job was printed";

    // No lp to hand the job to: the system's reason is told.
    RunOptions no_spooler;
    // The search path has only a folder that does not exist, so starting lp fails. The run ends
    // with 12, like any other to-file that cannot be written.
    no_spooler.environment = {"PATH=" + dir.file("nowhere")};
    run = rk({"a.txt", "PRN:", "lay.txt"}, no_spooler);
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(run.err, "rk: cannot write to-file 'PRN:': No such file or directory\n");

    // A run that fails submits no job: a tab on line 8.
    std::string tab_late;
    for (int i = 0; i < 7; ++i) tab_late += kRecord;
    tab_late += "Jo\tes       12.50\r\n";
    write_file(dir.file("tab.txt"), tab_late);
    for (bool one_cpu : {true, false}) {
        spooler.one_cpu = one_cpu;
        run = rk({"tab.txt", "PRN:", "lay.txt"}, spooler);
        EXPECT_EQ(run.status, 10);
        EXPECT_FALSE(file_exists(dir.file("printed.out"))) << "a failed run was printed";
    }
}

// A file that is removed keeps its contents until its last descriptor is closed. The run must
// therefore go on with the descriptor it has; opening the from-file again by name, on either path,
// would fail here.
TEST_F(DataSafety, AFromFileRemovedWhileOpenIsStillReadWhole) {
    Workload w = many_records(50000);
    write_file(dir.file("big.txt"), w.from);
    // The instruction-file is a pipe, so the run waits there with the from-file open.
    RunResult run = script(
        "mkfifo lay.pipe; \"$RK\" big.txt out.csv lay.pipe >log.txt & pid=$!; "
        "for i in $(seq 3000); do ls -l /proc/$pid/fd 2>/dev/null | grep -q big.txt && break; "
        "sleep 0.01; done; "
        "rm big.txt; cat lay.txt > lay.pipe; wait $pid");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(file_exists(dir.file("big.txt")));
    EXPECT_EQ(read_file(dir.file("out.csv")), w.to);
}

// For input nobody would write on purpose, the right result is not known in advance. What can be
// asked is that the run does not end by a signal, and that status, console text and to-file are
// the same with and without helper threads.
TEST_F(DataSafety, OddInputsGiveTheSameResultOnEveryPath) {
    // Bytes of every value, from a fixed generator.
    std::string noise;
    uint32_t state = 12345;
    for (int i = 0; i < 300000; ++i) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 23 to 30. The fixed start makes a failure repeatable.
        noise += static_cast<char>(state >> 23);
    }
    // A line of several megabytes arrives in pieces of 1,024 bytes, each a record.
    std::string long_line(5 * 1024 * 1024 + 100, 'x');
    long_line += "\r\n";
    struct Case {
        const char* name;
        std::string from;
        std::string layout;
    };
    const Case cases[] = {
        {"noise as from-file", noise, kLayout},
        {"noise as instruction-file", kRecord, noise},
        {"a line of several megabytes", long_line, kLayout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.file("odd.txt"), c.from);
        write_file(dir.file("odd.ins"), c.layout);
        RunOptions options;
        RunResult threaded = rk({"odd.txt", "out.csv", "odd.ins"}, options);
        std::string threaded_bytes = read_file(dir.file("out.csv"));
        options.one_cpu = true;
        RunResult plain = rk({"odd.txt", "out.csv", "odd.ins"}, options);
        // The statuses these tests expect of the program itself go up to 12, and an end by a
        // signal is reported above them.
        EXPECT_LT(plain.status, 13) << "ended by a signal";
        EXPECT_EQ(threaded.status, plain.status);
        EXPECT_EQ(threaded.out, plain.out);
        EXPECT_EQ(threaded_bytes, read_file(dir.file("out.csv")));
    }
    // odd.txt still holds the long line, because that is the last of the cases; one added after it
    // would change what this run reads.
    RunOptions options;
    RunResult run = rk({"odd.txt", "out.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 0);
    // The line without its CR LF, divided by 1,024 and rounded up: 5 MiB are 5,120 full pieces and
    // the 100 characters left over make one more, so 5,121 lines.
    size_t pieces = (long_line.size() - 2 + 1023) / 1024;
    EXPECT_NE(run.out.find("Translation completed, " + std::to_string(pieces) + " lines"),
              std::string::npos);
}

TEST_F(DataSafety, FractionsAreReadWholeAndByTheFieldsLength) {
    // Parts beyond 16 bits do not wrap, and a NUL byte is a character of the field like any
    // other: it does not end the fraction's text.
    write_file(dir.file("n.ins"), "N12 VALUE\r\n");
    // The second part is built with its length, 21, since a string made from a bare literal would
    // stop at the first NUL. Its lines have 8, 7 and 6 bytes with their CR LF. After an edit the
    // length has to be counted again, and a digit placed right after \0 would become part of that
    // escape.
    const std::string from = std::string("   40000 1/2\r\n     1/40000\r\n") +
                             std::string("3\0 1/2\r\n\0-1/2\r\n1\0/2\r\n", 21);
    write_file(dir.file("n.txt"), from);
    RunResult run = rk({"n.txt", "out.csv", "n.ins"});
    // Line by line: 40000 1/2 needs more than 16 bits in its whole part and 1/40000 in its
    // denominator. In the next two a NUL stands where a blank could, and both fractions are still
    // read. In the last the NUL comes between the 1 and the slash, and the value is 1.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")),
              "40000.500000\r\n2.500000E-5\r\n3.500000\r\n-5.000000E-1\r\n1\r\n\x1a");
}

TEST_F(DataSafety, ABigSparseFileInConstantMemory) {
    // Over 4 GiB of NUL bytes: lines of 1,024 bytes each, counted without wrapping.
    const off_t size = (off_t{4} << 30) + 1000;
    int fd = open(dir.file("sparse.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending an empty file this way leaves a hole that reads as NUL bytes and takes almost no
    // disk space. Where the file system refuses, the test is skipped.
    bool made = ftruncate(fd, size) == 0;
    close(fd);
    if (!made) GTEST_SKIP() << "the file system takes no sparse file of 4 GiB";
    write_file(dir.file("one.ins"), "C1 X\r\n");
    // Writing to /dev/null keeps the test from filling the disk with output. The layout takes one
    // character of each line.
    RunResult run = rk({"sparse.txt", "/dev/null", "one.ins"});
    unlink(dir.file("sparse.txt").c_str());
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\r\n\rTranslation completed, 4194305 lines written.\r\n\r"),
              std::string::npos);
#if !RK_SANITIZED
    // The limit of 4 MiB is about a thousandth of the input, so a program that kept more than a
    // small part of it in memory would exceed it.
    EXPECT_LT(run.peak_kib, 4 * 1024) << "peak memory in KiB";
#endif
}

// File names and layout text are shown in messages, and on a terminal their control characters
// would act instead of being seen. There they must appear in caret form, while output to a file
// keeps the exact bytes.
TEST_F(DataSafety, NamesShownOnATerminalCannotDriveIt) {
    // ESC ] 0 ; up to BEL sets a terminal's title, and ESC [2J clears its screen. In caret form
    // ESC is ^[ and BEL is ^G, which gives the text the first case expects.
    const std::string name = "\x1b]0;PWNED\a\x1b[2J";
    write_file(dir.file("esc.ins"), "C\x1b[2J5 X\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    const Case cases[] = {
        {{name, "out.csv", "lay.txt"}, "Can't open from-file: ^[]0;PWNED^G^[[2J\r"},
        {{"a.txt", "out.csv", "esc.ins"}, "Bad field LENGTH in instruction-file: C^[[2J5 X\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        int master = -1;
        // The child gets a pseudo-terminal as its standard streams, so the program sees a real
        // terminal; the runner's files would not do. The parent holds the other end and reads what
        // would be on the screen.
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            std::vector<char*> argv = {const_cast<char*>(RK_PROGRAM)};
            for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(RK_PROGRAM, argv.data());
            _exit(127);
        }
        std::string screen;
        char block[4096];
        // Read to the end before waitpid, or a child with more output than the terminal buffers
        // would block and never end. When the child has closed its side, Linux reports an error
        // here rather than an end of file, and n > 0 stops the loop for either.
        for (ssize_t n; (n = read(master, block, sizeof block)) > 0;) screen.append(block, n);
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        // The readable form being there is not enough: the raw bytes must be absent too, in case a
        // name is shown twice and converted only once.
        EXPECT_EQ(screen.find("PWNED\a"), std::string::npos);
        EXPECT_EQ(screen.find("C\x1b[2J5"), std::string::npos);
    }
    // Written to a file, the bytes stay as they are.
    RunResult run = rk({name, "out.csv", "lay.txt"});
    EXPECT_NE(run.out.find("Can't open from-file: " + name + "\r\n"), std::string::npos);
}

TEST_F(DataSafety, AFailedRunLeavesTheOldToFileAsItWas) {
    // The length 20 keeps the NUL before the final 0x1A inside the string. Comparing all 20 bytes
    // shows whether the old file was kept exactly, not just its visible text.
    const std::string old = std::string("\"the\",\"previous\"\r\n\0\x1a", 20);
    Workload w = many_records(900000);
    std::string late_tab = w.from;
    // Lines have 20 bytes, so size - 16 is index 4 of the last line, its fifth character. That is
    // the column in the expected message late.txt:900000:5, and by then the program has already
    // written most of the output.
    late_tab.replace(late_tab.size() - 19 + 3, 1, "\t");  // in line 900,000
    write_file(dir.file("late.txt"), late_tab);
    write_file(dir.file("early.txt"), "Jo\tes       12.50\r\n" + kRecord);
    // 1,900,000 bytes are 95,000 whole lines of 20, enough to hold the read error at 1,000,003 and
    // to exceed the size limit of 300,000.
    write_file(dir.file("big.txt"), w.from.substr(0, 19 * 100000));
    // faults are handed to with_faults, a size_limit of -1 sets no limit, and err is the whole of
    // standard error, so an extra message fails the case as well.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> faults;
        long size_limit;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"a tab on line 1",
         {"early.txt", "out.csv", "lay.txt"},
         {},
         -1,
         10,
         "rk: early.txt:1:3: a tab in field 'NAME' (C10)\n"},
        {"a tab on line 900,000",
         {"late.txt", "out.csv", "lay.txt"},
         {},
         -1,
         10,
         "rk: late.txt:900000:5: a tab in field 'NAME' (C10)\n"},
        {"a read error",
         {"big.txt", "out.csv", "lay.txt"},
         {"RK_FAULT_FILE=big.txt", "RK_FAULT_READ_AT=1000003"},
         -1,
         2,
         "rk: cannot read from-file 'big.txt': Input/output error\n"},
        {"a full disk",
         {"big.txt", "out.csv", "lay.txt"},
         {},
         300000,
         12,
         "rk: cannot write to-file 'out.csv': File too large\n"},
        {"a full disk, the title written first",
         {"-tq", "big.txt", "out.csv", "lay.txt"},
         {},
         300000,
         12,
         "rk: cannot write to-file 'out.csv': File too large\n"},
    };
    // The new contents go to a file without a name where the system offers one, and to a hidden
    // named file otherwise. The fault RK_FAULT_NO_TMPFILE forces the second way, so every case
    // runs on both, each with and without helpers.
    for (bool unnamed : {true, false}) {
        for (bool one_cpu : {true, false}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (one_cpu ? ", one processor" : ", all") +
                             (unnamed ? "" : ", hidden new file"));
                write_file(dir.file("out.csv"), old);
                // A mode that is set explicitly, so that the check after the run can tell the old
                // file from a new one made with default permissions.
                ASSERT_EQ(chmod(dir.file("out.csv").c_str(), 0640), 0);
                RunOptions options;
                options.one_cpu = one_cpu;
                options.file_size_limit = c.size_limit;
                std::vector<std::string> faults = c.faults;
                if (!unnamed) faults.push_back("RK_FAULT_NO_TMPFILE=1");
                if (!faults.empty()) options.environment = with_faults(faults);
                RunResult run = rk(c.args, options);
                EXPECT_EQ(run.status, c.status);
                EXPECT_EQ(run.err, c.err);
                EXPECT_TRUE(ends_with(run.out, kCompletedZero));
                EXPECT_EQ(read_file(dir.file("out.csv")), old);
                struct stat info;
                ASSERT_EQ(stat(dir.file("out.csv").c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 07777, 0640u);
                // With a hidden new file, a failed run has to remove it itself; nothing else in
                // the folder would show that it was forgotten.
                EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
            }
        }
    }
    // A new name is left behind empty, so that the user sees it was reached.
    RunResult run = rk({"early.txt", "new.csv", "lay.txt"});
    EXPECT_EQ(run.status, 10);
    EXPECT_TRUE(file_exists(dir.file("new.csv")));
    EXPECT_EQ(read_file(dir.file("new.csv")), "");
}

TEST_F(DataSafety, ACompletedRunPutsItsNewToFileInPlace) {
    // The old file's permission bits, and its owner and group where the process may set them.
    write_file(dir.file("out.csv"), "old\r\n");
    // 0604 is a mode that a usual umask would not produce for a new file, so finding it afterwards
    // means that it was carried over from the old one.
    ASSERT_EQ(chmod(dir.file("out.csv").c_str(), 0604), 0);
    bool as_root = geteuid() == 0;
    // Only root may give a file to another user, so owner and group are set and checked only then.
    if (as_root) {
        ASSERT_EQ(chown(dir.file("out.csv").c_str(), 65534, 65534), 0);
    }
    RunResult run = rk({"a.txt", "out.csv", "lay.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    struct stat info;
    ASSERT_EQ(stat(dir.file("out.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    if (as_root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }

    // A symbolic link stays, and the file it leads to is replaced.
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    write_file(dir.file("real/target.csv"), "old\r\n");
    ASSERT_EQ(symlink("real/target.csv", dir.file("link.csv").c_str()), 0);
    // Replacing the name link.csv itself would turn the link into a plain file and leave the
    // target old. lstat looks at the link and not at what it leads to, so both halves can be
    // checked.
    run = rk({"a.txt", "link.csv", "lay.txt"});
    EXPECT_EQ(run.status, 0);
    struct stat link_info;
    ASSERT_EQ(lstat(dir.file("link.csv").c_str(), &link_info), 0);
    EXPECT_TRUE(S_ISLNK(link_info.st_mode));
    EXPECT_EQ(read_file(dir.file("real/target.csv")), kTranslated);
    EXPECT_EQ(names_in(dir.file("real")), std::vector<std::string>{"target.csv"});

    // Written in place: a file with two names (both see the new records), a FIFO.
    write_file(dir.file("one.csv"), "old, and long enough to be cut\r\n");
    // Putting a new file under one.csv would leave two.csv with the old text and break the pair.
    // So the file is written in place: the second name shows the new records and the link count
    // stays 2. The old text is longer than the translation, so a missing cut would leave its tail.
    ASSERT_EQ(link(dir.file("one.csv").c_str(), dir.file("two.csv").c_str()), 0);
    run = rk({"a.txt", "one.csv", "lay.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("two.csv")), kTranslated);
    ASSERT_EQ(stat(dir.file("one.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);
    run = script("mkfifo out.pipe; cat out.pipe > piped.csv & exec \"$RK\" a.txt out.pipe lay.txt");
    EXPECT_EQ(run.status, 0);
    // exec makes the program's end the end of the script, while the cat in the background may
    // still be copying the last bytes. Hence the wait instead of a single look.
    EXPECT_TRUE(wait_for([&] { return read_file(dir.file("piped.csv")) == kTranslated; }));
    EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
}

TEST_F(DataSafety, AToFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    // Mode 0755 keeps others from creating files in the folder, while the to-file's own 0666 lets
    // them write to it. Replacement is impossible there, but the translation still is not.
    ASSERT_EQ(mkdir(dir.file("shut").c_str(), 0755), 0);
    write_file(dir.file("shut/out.csv"), "old, and long enough to be cut\r\n");
    ASSERT_EQ(chmod(dir.file("shut/out.csv").c_str(), 0666), 0);
    RunOptions nobody;
    nobody.as_nobody = geteuid() == 0;
    RunResult run = rk({"a.txt", "shut/out.csv", "lay.txt"}, nobody);
    if (run.status == 126) GTEST_SKIP() << "cannot become the user nobody";
    if (run.status == 125) GTEST_SKIP() << "the user nobody cannot reach the built program";
    // Without root the test runs as the folder's owner, who may write to it, so the condition
    // under test cannot be set up and the test is skipped.
    if (!nobody.as_nobody && access(dir.file("shut").c_str(), W_OK) == 0) {
        GTEST_SKIP() << "the folder cannot be shut for this user";
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("shut/out.csv")), kTranslated);
    EXPECT_EQ(names_in(dir.file("shut")), std::vector<std::string>{"out.csv"});
}

TEST_F(DataSafety, EveryStepOfTheReplacementThatFailsKeepsTheOldToFile) {
    const std::string old = "the old to-file\r\n";
    struct Case {
        std::vector<std::string> faults;
        std::string err;
    };
    const Case cases[] = {
        {{"RK_FAULT_RENAME_AT=1"}, "rk: cannot write to-file 'out.csv': Input/output error\n"},
        {{"RK_FAULT_FCHMOD_AT=1", "RK_FAULT_FCHMOD_ERRNO=" + std::to_string(EIO)},
         "rk: cannot write to-file 'out.csv': Input/output error\n"},
    };
    for (bool unnamed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.faults[0] + (unnamed ? "" : ", hidden new file"));
            write_file(dir.file("out.csv"), old);
            std::vector<std::string> faults = c.faults;
            if (!unnamed) faults.push_back("RK_FAULT_NO_TMPFILE=1");
            RunOptions options;
            options.environment = with_faults(faults);
            RunResult run = rk({"a.txt", "out.csv", "lay.txt"}, options);
            EXPECT_EQ(run.status, 12);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.out, kBanner + instructions_read("lay.txt", "a.txt") +
                                   "\r\nReading a.txt...\r\n\rRekordant: Error writing to "
                                   "out.csv\r\n\r" +
                                   kCompletedZero);
            EXPECT_EQ(read_file(dir.file("out.csv")), old);
            EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
        }
        // Every close of the run in turn, and every link that names an unnamed new file: one
        // that loses the to-file's bytes is a failed run with the old to-file kept, any other
        // (a close of an input, a link tried another way after it) changes nothing.
        for (const char* fault : {"RK_FAULT_CLOSE_AT=", "RK_FAULT_LINKAT_AT="}) {
            int failed = 0;
            for (int n = 1; n <= 8; ++n) {
                SCOPED_TRACE(fault + std::to_string(n) + (unnamed ? "" : ", hidden new file"));
                write_file(dir.file("out.csv"), old);
                std::vector<std::string> faults = {fault + std::to_string(n)};
                if (!unnamed) faults.push_back("RK_FAULT_NO_TMPFILE=1");
                RunOptions options;
                options.environment = with_faults(faults);
                RunResult run = rk({"a.txt", "out.csv", "lay.txt"}, options);
                if (run.status == 0) {
                    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
                } else {
                    ++failed;
                    EXPECT_EQ(run.status, 12);
                    EXPECT_EQ(run.err, "rk: cannot write to-file 'out.csv': Input/output error\n");
                    EXPECT_EQ(read_file(dir.file("out.csv")), old);
                }
                EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
            }
            bool links = std::string(fault) == "RK_FAULT_LINKAT_AT=";
            EXPECT_EQ(failed, links && !unnamed ? 0 : 1) << "the close or the link of the new file";
        }
    }
}

TEST_F(DataSafety, ACaughtSignalLeavesTheOldToFileAndNoHiddenFile) {
    Workload w = many_records(5000);
    const std::string old = "the old to-file\r\n";
    for (bool unnamed : {true, false}) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO}) {
            SCOPED_TRACE(std::string(strsignal(signal_number)) +
                         (unnamed ? "" : ", hidden new file"));
            write_file(dir.file("out.csv"), old);
            unlink(dir.file("from.pipe").c_str());
            ASSERT_EQ(mkfifo(dir.file("from.pipe").c_str(), 0600), 0);
            std::vector<std::string> environment;
            if (!unnamed) environment = with_faults({"RK_FAULT_NO_TMPFILE=1"});
            pid_t pid = start_rk(dir.path(), {"from.pipe", "out.csv", "lay.txt"}, environment);
            ASSERT_GT(pid, 0);
            // The run waits for more of its from-file, its new file made.
            int pipe_fd = open(dir.file("from.pipe").c_str(), O_WRONLY);
            ASSERT_GE(pipe_fd, 0);
            ASSERT_EQ(write(pipe_fd, w.from.data(), w.from.size()),
                      static_cast<ssize_t>(w.from.size()));
            EXPECT_TRUE(wait_for([&] {
                return read_file(dir.file("log.out")).find("5000 lines written") !=
                       std::string::npos;
            }));
            if (!unnamed) {
                EXPECT_EQ(hidden_files_in(dir.path()).size(), 1u);
            }
            kill(pid, signal_number);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            close(pipe_fd);
            EXPECT_TRUE(WIFSIGNALED(status));
            if (WIFSIGNALED(status)) {
                EXPECT_EQ(WTERMSIG(status), signal_number);
            }
            EXPECT_EQ(read_file(dir.file("out.csv")), old);
            EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
        }
    }
}

TEST_F(DataSafety, AKillAtAnyMomentLeavesTheOldToFileOrTheWholeNewOne) {
    Workload w = many_records(400000);
    write_file(dir.file("big.txt"), w.from);
    const std::string old = "the old to-file\r\n";
    std::random_device device;
    unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (bool unnamed : {true, false}) {
        std::vector<std::string> environment;
        if (!unnamed) environment = with_faults({"RK_FAULT_NO_TMPFILE=1"});
        for (bool one_cpu : {true, false}) {
            // How long a whole run takes here, so that the kills fall before, in and after it.
            write_file(dir.file("out.csv"), old);
            auto started = std::chrono::steady_clock::now();
            pid_t pid =
                start_rk(dir.path(), {"big.txt", "out.csv", "lay.txt"}, environment, one_cpu);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            auto whole = std::chrono::steady_clock::now() - started;
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ASSERT_EQ(read_file(dir.file("out.csv")), w.to);
            long whole_us = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
            for (int signal_number : {SIGKILL, SIGQUIT, SIGUSR1}) {
                int olds = 0, news = 0, hidden_left = 0;
                for (int i = 0; i < 6; ++i) {
                    long delay = std::uniform_int_distribution<long>(0, whole_us * 6 / 5)(random);
                    SCOPED_TRACE(std::string(strsignal(signal_number)) +
                                 (one_cpu ? ", one processor" : ", all") +
                                 (unnamed ? "" : ", hidden new file") + ", after " +
                                 std::to_string(delay) + " us of " + std::to_string(whole_us));
                    write_file(dir.file("out.csv"), old);
                    pid = start_rk(dir.path(), {"big.txt", "out.csv", "lay.txt"}, environment,
                                   one_cpu);
                    std::this_thread::sleep_for(std::chrono::microseconds(delay));
                    kill(pid, signal_number);
                    ASSERT_EQ(waitpid(pid, &status, 0), pid);
                    std::string left = read_file(dir.file("out.csv"));
                    EXPECT_TRUE(left == old || left == w.to)
                        << "a mix of " << left.size() << " bytes";
                    olds += left == old;
                    news += left == w.to;
                    // A caught signal leaves no hidden file; what a SIGKILL leaves, the next
                    // run on the to-file removes.
                    size_t hidden = hidden_files_in(dir.path()).size();
                    if (signal_number != SIGKILL) {
                        EXPECT_EQ(hidden, 0u);
                    }
                    hidden_left += static_cast<int>(hidden);
                }
                std::cout << strsignal(signal_number) << (unnamed ? "" : ", hidden new file")
                          << (one_cpu ? ", one processor: " : ", all processors: ") << olds
                          << " old, " << news << " new, " << hidden_left << " hidden left\n";
                // The next run on the to-file clears what the dead ones left.
                RunOptions options;
                options.environment = environment;
                RunResult run = rk({"a.txt", "out.csv", "lay.txt"}, options);
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
            }
        }
    }
}

TEST_F(DataSafety, HiddenFilesThatNoLiveRunHoldsAreRemovedByTheNextRun) {
    signal(SIGPIPE, SIG_IGN);  // a run that ended early is told by its status
    // Names that only look like a hidden file of out.csv, and another to-file's, stay.
    const std::vector<std::string> alike = {".other.csv.rk-abcdefgh", ".out.csv.rk-abc",
                                            "out.csv.rk-abcdefgh"};
    for (const std::string& name : alike) write_file(dir.file(name), "not a run's\r\n");
    const std::string old = "the old to-file\r\n";
    write_file(dir.file("out.csv"), old);
    const std::vector<std::string> hidden_new_file = with_faults({"RK_FAULT_NO_TMPFILE=1"});
    auto hidden_of_out = [&] {
        std::vector<std::string> ours;
        for (const std::string& name : hidden_files_in(dir.path())) {
            if (name.rfind(".out.csv.rk-", 0) == 0 && name.size() == 20) ours.push_back(name);
        }
        return ours;
    };
    // A run that waits for its from-file with its hidden new file made.
    auto start_waiting_run = [&](int* pipe_fd) {
        unlink(dir.file("from.pipe").c_str());
        unlink(dir.file("log.out").c_str());
        if (mkfifo(dir.file("from.pipe").c_str(), 0600) != 0) return pid_t{-1};
        pid_t pid = start_rk(dir.path(), {"from.pipe", "out.csv", "lay.txt"}, hidden_new_file);
        *pipe_fd = open(dir.file("from.pipe").c_str(), O_WRONLY);
        EXPECT_TRUE(wait_for([&] {
            return read_file(dir.file("log.out")).find("Reading from.pipe") != std::string::npos;
        }));
        return pid;
    };
    struct stat live_file, after;
    // Killed where no handler runs, it leaves its hidden file behind.
    int pipe_fd = -1;
    pid_t pid = start_waiting_run(&pipe_fd);
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(pipe_fd);
    std::vector<std::string> left = hidden_of_out();
    ASSERT_EQ(left.size(), 1u);
    // (Marked: a new file may be given the same name and inode number.)
    write_file(dir.file(left[0]), "a whole old copy\r\n");
    // The next run removes it (and makes its own, which may take the same name).
    pid = start_waiting_run(&pipe_fd);
    ASSERT_GT(pid, 0);
    std::vector<std::string> live = hidden_of_out();
    ASSERT_EQ(live.size(), 1u);
    ASSERT_EQ(stat(dir.file(live[0]).c_str(), &live_file), 0);
    EXPECT_EQ(read_file(dir.file(live[0])), "");
    // A run meanwhile leaves the live run's hidden file alone.
    RunOptions options;
    options.environment = hidden_new_file;
    RunResult run = rk({"a.txt", "out.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    ASSERT_EQ(stat(dir.file(live[0]).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, live_file.st_ino);
    // The live run, which finds its to-file replaced, removes its own when it ends.
    close(pipe_fd);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 12);
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    EXPECT_EQ(hidden_of_out(), std::vector<std::string>{});
    for (const std::string& name : alike) EXPECT_TRUE(file_exists(dir.file(name))) << name;
}

TEST_F(DataSafety, TwoRunsOnOneToFileLeaveOneWholeTranslation) {
    Workload w = many_records(200000);
    write_file(dir.file("big.txt"), w.from);
    // A run that finds the to-file already replaced by the other when it ends keeps that one
    // and fails; both may complete when one ends before the other started its new file.
    RunResult run = script(
        "\"$RK\" big.txt out.csv lay.txt >one.log & a=$!; \"$RK\" big.txt out.csv lay.txt "
        ">two.log & b=$!; wait $a; s=$?; wait $b; t=$?; echo $s $t");
    EXPECT_TRUE(run.out == "0 0\n" || run.out == "0 12\n" || run.out == "12 0\n") << run.out;
    if (run.out != "0 0\n") {
        EXPECT_EQ(run.err,
                  "rk: to-file 'out.csv' no longer names the file that was opened (moved or "
                  "replaced meanwhile); it is left as it is\n");
    }
    EXPECT_EQ(read_file(dir.file("out.csv")), w.to);
    EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
}

// With from-file and to-file swapped, a run would replace the data with a translation of its own
// export. The sign is a to-file whose lines have the layout's width while the from-file's do not;
// the test checks the refusal, the way to force it, and the cases that only resemble it.
TEST_F(DataSafety, NamesThatLookSwappedAreRefusedUnlessForced) {
    // The layout is 18 characters wide: the data file has lines of 18, its export does not.
    const std::string data =
        "Smith        12.50\r\nJones         1.00\r\n\r\nBrown        -3.25\r\n";
    // These lines have 13 and 12 characters, well off the 18 of the layout, as an export's usually
    // are.
    const std::string csv = "\"Smith\",12.50\r\n\"Jones\",1.00\r\n\x1a";
    // What the check on the way says of the export translated as a from-file.
    const std::string warned =
        "rk: warning: 2 lines shorter than the layout (first: line 1); rk --check lists them\n"
        "rk: warning: 1 layout whose width is not most lines' length; rk --check lists them\n";
    write_file(dir.file("data.txt"), data);
    write_file(dir.file("data.csv"), csv);
    RunResult run = rk({"data.csv", "data.txt", "lay.txt"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "rk: to-file 'data.txt' looks like the from-file of this layout (lines of 18 "
              "characters); the names may be swapped; -f writes it all the same\n");
    EXPECT_EQ(run.out, kBanner + instructions_read("lay.txt", "data.csv") +
                           "\r\n\rCan't open to-file: data.txt\r\n\r - translation ended\r\n\r" +
                           kCompletedZero);
    EXPECT_EQ(read_file(dir.file("data.txt")), data);

    // -f and --force write it all the same; they change nothing else.
    for (const char* force : {"-f", "--force"}) {
        SCOPED_TRACE(force);
        write_file(dir.file("data.txt"), data);
        run = rk({force, "data.csv", "data.txt", "lay.txt"});
        EXPECT_EQ(run.status, 0);
        // Forcing lifts the refusal but not the warnings, so the user still hears that the
        // from-file does not fit the layout. The first ten characters of its first line,
        // "Smith",12 with the quotes, become the name and .50 the amount, which is the odd text
        // expected below.
        EXPECT_EQ(run.err, warned);
        EXPECT_EQ(read_file(dir.file("data.txt")),
                  "\"\"Smith\",12\",.50\r\n\"\"Jones\",1.\",00\r\n\x1a");
    }

    // Not refused: the names in their order, a from-file as wide as the layout, a to-file of
    // other widths, a new or empty to-file, and a from-file that cannot be looked at first.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string err;
    };
    write_file(dir.file("other.txt"), data);
    write_file(dir.file("empty.txt"), "");
    // Each case takes away one part of the sign. Standard input cannot be looked at beforehand
    // without using up its data, so there the run goes ahead and only the warnings come.
    const Case cases[] = {
        {"the names in their order", {"data.txt", "data.csv", "lay.txt"}, "", ""},
        {"a from-file of the layout's width", {"other.txt", "data.txt", "lay.txt"}, "", ""},
        {"a to-file of other widths", {"data.csv", "a.csv", "lay.txt"}, "", warned},
        {"an empty to-file", {"data.csv", "empty.txt", "lay.txt"}, "", warned},
        {"a from-file on standard input", {"CON:", "data.txt", "lay.txt"}, csv, warned},
    };
    write_file(dir.file("a.csv"), csv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run here completes and replaces its to-file, which is data.txt or data.csv in
        // several cases, so both are restored before every run.
        write_file(dir.file("data.txt"), data);
        write_file(dir.file("data.csv"), csv);
        RunOptions options;
        options.input = c.input;
        run = rk(c.args, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(DataSafety, NamesThatLookSwappedAreRefusedWithRecordsThatAreNoLines) {
    // Two EBCDIC records of 6 bytes ("SMITH1", "JONES2"), and their translation.
    const std::string data = "\xe2\xd4\xc9\xe3\xc8\xf1\xd1\xd6\xd5\xc5\xe2\xf2";
    write_file(dir.file("rec.ins"), "C5 Name\nC1 Code\n");
    write_file(dir.file("rec.dat"), data);
    RunResult run =
        rk({"-ctq", "--records=fixed", "--encoding=IBM037", "rec.dat", "rec.csv", "rec.ins"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string csv = read_file(dir.file("rec.csv"));
    EXPECT_EQ(csv, "\"Name\",\"Code\"\r\n\"SMITH\",\"1\"\r\n\"JONES\",\"2\"\r\n");
    // Again, the to-file there from the run before.
    run = rk({"-ctq", "--records=fixed", "--encoding=IBM037", "rec.dat", "rec.csv", "rec.ins"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("rec.csv")), csv);

    // The names swapped: the data file is kept.
    for (const char* records : {"--records=fixed", "--records=fixed:6"}) {
        SCOPED_TRACE(records);
        run = rk({"-ctq", records, "--encoding=IBM037", "rec.csv", "rec.dat", "rec.ins"});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err,
                  "rk: to-file 'rec.dat' looks like the from-file of this layout (records of 6 "
                  "bytes); the names may be swapped; -f writes it all the same\n");
        EXPECT_EQ(read_file(dir.file("rec.dat")), data);
    }
    // Records with descriptor words.
    const std::string words = std::string("\0\x0a\0\0", 4) + data.substr(0, 6);
    write_file(dir.file("v.dat"), words);
    run = rk({"-ctq", "--records=v", "--encoding=IBM037", "rec.csv", "v.dat", "rec.ins"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "rk: to-file 'v.dat' looks like the from-file of this layout (records with "
              "descriptor words); the names may be swapped; -f writes it all the same\n");
    EXPECT_EQ(read_file(dir.file("v.dat")), words);

    // -f translates all the same.
    run = rk({"-ctqf", "--records=fixed", "--encoding=IBM037", "rec.csv", "rec.dat", "rec.ins"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(read_file(dir.file("rec.dat")), data);
}

TEST_F(DataSafety, SyncWritesTheNewToFileAndItsFolderToTheDisk) {
    const std::string old = "the old to-file\r\n";
    RunOptions options;
    options.environment = with_faults({});
    write_file(dir.file("out.csv"), old);
    RunResult run = rk({"--sync", "a.txt", "out.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    // The file, then its folder, before the rename: a failure of either keeps the old one.
    for (int n : {1, 2}) {
        SCOPED_TRACE("fsync " + std::to_string(n));
        write_file(dir.file("out.csv"), old);
        options.environment = with_faults({"RK_FAULT_FSYNC_AT=" + std::to_string(n)});
        run = rk({"--sync", "a.txt", "out.csv", "lay.txt"}, options);
        EXPECT_EQ(run.status, 12);
        EXPECT_EQ(run.err, "rk: cannot write to-file 'out.csv': Input/output error\n");
        EXPECT_EQ(read_file(dir.file("out.csv")), old);
        EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
    }
    // The folder after the rename: the new to-file stands, but the run cannot promise it.
    write_file(dir.file("out.csv"), old);
    // The third fsync comes after the rename, when the old contents are already gone. The run
    // still ends with 12, and the message differs so that the user knows the new to-file is in
    // place.
    options.environment = with_faults({"RK_FAULT_FSYNC_AT=3"});
    run = rk({"--sync", "a.txt", "out.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(run.err,
              "rk: cannot sync the folder of to-file 'out.csv' after the new to-file took its "
              "place: Input/output error\n");
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    // Without --sync nothing is synced.
    options.environment = with_faults({"RK_FAULT_FSYNC_AT=1"});
    run = rk({"a.txt", "out.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 0);
}

TEST_F(DataSafety, HelpersThatCannotBeHadLeaveTheResultAsItIs) {
    Workload w = many_records(200000);
    write_file(dir.file("big.txt"), w.from);
    RunOptions plain_options;
    plain_options.one_cpu = true;
    RunResult plain = rk({"big.txt", "out.csv", "lay.txt"}, plain_options);
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(read_file(dir.file("out.csv")), w.to);
    // No helper at all, or only the first two.
    for (int n : {1, 3}) {
        SCOPED_TRACE("thread " + std::to_string(n) + " cannot be started");
        unlink(dir.file("out.csv").c_str());
        RunOptions options;
        options.environment = with_faults({"RK_FAULT_THREAD_AT=" + std::to_string(n)});
        RunResult run = rk({"big.txt", "out.csv", "lay.txt"}, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir.file("out.csv")), w.to);
    }
#if !RK_SANITIZED
    // Little memory: each run completes with the same bytes, or ends with status 2 and its
    // message, the old to-file kept; never an abort.
    const std::string old = "the old to-file\r\n";
    int completed = 0, refused = 0;
    for (int kib = 3000; kib <= 40000; kib += kib < 6000 ? 100 : 4000) {
        for (bool one_cpu : {true, false}) {
            SCOPED_TRACE(std::to_string(kib) + " KiB" + (one_cpu ? ", one processor" : ""));
            write_file(dir.file("out.csv"), old);
            RunOptions options;
            options.one_cpu = one_cpu;
            RunResult run = script(
                "ulimit -v " + std::to_string(kib) + "; exec \"$RK\" big.txt out.csv lay.txt",
                options);
            if (run.status == 127) continue;  // the program could not even be started
            std::string left = read_file(dir.file("out.csv"));
            if (run.status == 0) {
                ++completed;
                EXPECT_EQ(run.out, plain.out);
                EXPECT_EQ(left, w.to);
            } else {
                ++refused;
                EXPECT_EQ(run.status, 2) << run.out << run.err;
                EXPECT_NE(run.out.find("not enough memory"), std::string::npos) << run.out;
                EXPECT_EQ(run.err, "rk: not enough memory\n");
                EXPECT_EQ(left, old);
            }
        }
    }
    EXPECT_GT(completed, 0);
    EXPECT_GT(refused, 0);
#endif
}

#if !RK_SANITIZED
TEST_F(DataSafety, EveryModeTellsALimitOnMemoryAsNotEnoughMemory) {
    // Under a limit on memory each run gives what it gives without one, or ends with status 2,
    // "not enough memory" on the console and its reason on standard error (-q or not), the old
    // CSV file kept: never an abort, and never a code page called unknown.
    Workload w = many_records(20000);
    write_file(dir.file("big.txt"), w.from);
    const std::string old = "the old file\r\n";
    const std::vector<std::vector<std::string>> modes = {
        {"--check", "big.txt", "lay.txt"},
        {"-q", "--check=out.csv", "big.txt", "lay.txt"},
        {"--check", "--encoding=GB18030", "big.txt", "lay.txt"},
        {"--preview", "--encoding=GB18030", "big.txt", "lay.txt"},
        {"-q", "--encoding=GB18030", "big.txt", "out.csv", "lay.txt"},
        {"-q", "-ct", "--encoding=CP850", "--select=1:N", "big.txt", "out.csv", "lay.txt"},
        {"--help"},
    };
    for (const std::vector<std::string>& mode : modes) {
        std::string shown;
        for (const std::string& word : mode) shown += " " + word;
        write_file(dir.file("out.csv"), old);
        RunResult free = rk(mode);
        std::string free_file = read_file(dir.file("out.csv"));
        ASSERT_LT(free.status, 3) << shown << free.err;
        int completed = 0, refused = 0;
        for (int kib = 3000; kib <= 8000; kib += 100) {
            SCOPED_TRACE(shown + ", " + std::to_string(kib) + " KiB");
            write_file(dir.file("out.csv"), old);
            std::string command = "ulimit -v " + std::to_string(kib) + "; exec \"$RK\"";
            for (const std::string& word : mode) command += " " + word;
            RunResult run = script(command);
            if (run.status == 127) continue;  // the program could not even be started
            if (run.status == 2 && run.err == "rk: not enough memory\n") {
                ++refused;
                EXPECT_NE(run.out.find("not enough memory\r\n"), std::string::npos) << run.out;
                EXPECT_EQ(read_file(dir.file("out.csv")), old);
            } else {
                ++completed;
                EXPECT_EQ(run.status, free.status) << run.err;
                EXPECT_EQ(run.out, free.out);
                EXPECT_EQ(run.err, free.err);
                EXPECT_EQ(read_file(dir.file("out.csv")), free_file);
            }
        }
        EXPECT_GT(completed, 0) << shown;
        if (mode[0] != "--help") {
            EXPECT_GT(refused, 0) << shown;
        }
    }
}
#endif

// A standard input set to non-blocking answers a read with an error when it is empty for the
// moment. That is neither the end of the input nor a failure, and the program has to wait for
// more.
TEST_F(DataSafety, ANonBlockingStandardInputIsWaitedFor) {
    Workload w = many_records(20000);
    for (bool one_cpu : {true, false}) {
        SCOPED_TRACE(one_cpu ? "one processor" : "all processors");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // The flag belongs to the open pipe end and not to the descriptor number, so it survives
        // both the fork and the dup2 in the child. The writing end is left blocking, which keeps
        // the writes below simple.
        ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(ends[0], STDIN_FILENO);
            close(ends[0]);
            // If the child kept a copy of the writing end, the pipe would never reach its end and
            // the program would wait for itself.
            close(ends[1]);
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            if (!freopen("log.out", "wb", stdout)) _exit(127);
            if (one_cpu) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &set);
                if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(124);
            }
            execl(RK_PROGRAM, RK_PROGRAM, "CON:", "out.csv", "lay.txt", nullptr);
            _exit(127);
        }
        close(ends[0]);
        // The records come in pieces, with pauses in which the standard input has nothing.
        for (size_t at = 0; at < w.from.size(); at += 50000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            size_t n = std::min<size_t>(50000, w.from.size() - at);
            ASSERT_EQ(write(ends[1], w.from.data() + at, n), static_cast<ssize_t>(n));
        }
        // Closing the last writing end is what gives the program its end of input; waiting for the
        // child before that would never return.
        close(ends[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(read_file(dir.file("out.csv")), w.to);
        EXPECT_TRUE(ends_with(read_file(dir.file("log.out")),
                              "\r\n\rTranslation completed, 20000 lines written.\r\n\r"));
    }
}

TEST_F(DataSafety, AnEmptyInstructionFileIsWarnedOf) {
    write_file(dir.file("e.ins"), "");
    // A layout without fields is legal: the one record of a.txt becomes an empty line before the
    // 0x1A, and the status is 0. The warning is the only hint that the result is probably not what
    // was wanted.
    RunResult run = rk({"a.txt", "out.csv", "e.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "rk: warning: the instruction-file 'e.ins' describes no fields\n");
    EXPECT_EQ(read_file(dir.file("out.csv")), "\r\n\x1a");
}

TEST_F(DataSafety, APlainTitleIsStandardCsvUnderC) {
    write_file(dir.file("q.ins"), "C5 Name, first\r\nC3 Say \"hi\"\r\nN2 Plain\r\n");
    write_file(dir.file("q.txt"), "Ann  abc12\r\n");
    RunResult run = rk({"-c", "-tx", "q.txt", "out.csv", "q.ins"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("out.csv")),
              "\"Name, first\",\"Say \"\"hi\"\"\",Plain\r\n\"Ann\",\"abc\",12\r\n");
    run = rk({"-c", "-tx", "-w", "q.txt", "out.csv", "q.ins"});
    EXPECT_EQ(read_file(dir.file("out.csv")),
              "\"Name, first\",\"Say \"\"hi\"\"\",Plain\r\n\"Ann\"\r\n\"abc\"\r\n12\r\n\r\n");
    // Without -c the names stay as they are.
    run = rk({"-tx", "q.txt", "out.csv", "q.ins"});
    EXPECT_EQ(read_file(dir.file("out.csv")),
              "Name, first,Say \"hi\",Plain\r\n\"Ann\",\"abc\",12\r\n\x1a");
}

#if !RK_SANITIZED
TEST_F(DataSafety, PeakMemoryStaysUnderThreeAndAHalfMebibytes) {
    // A level of kernels forced for the tests runs code that a user's run does not, in blocks
    // of memory of its own: the memory measured is the program's as users run it.
    const char* forced = getenv("RK_KERNELS");
    if (forced != nullptr && forced[0] != '\0') {
        GTEST_SKIP() << "RK_KERNELS=" << forced << " forces a level of kernels";
    }
    // The shapes of the benchmark: short records, the usual ones, many N fields, 100 fields.
    std::string wide_layout, wide_line;
    for (int i = 0; i < 100; ++i) {
        wide_layout += (i % 2 == 0 ? "C10 F" : "N10 F") + std::to_string(i) + "\r\n";
        wide_line += i % 2 == 0 ? "abcdefghij" : "  -1234.50";
    }
    struct Shape {
        const char* name;
        std::string layout;
        std::string line;
    };
    const Shape shapes[] = {
        {"short", "C6 NAME\r\nN4 N\r\n", "abcdef1234"},
        {"standard", kLayout, "Smith       12.50"},
        {"numeric", "N8 A\r\nN8 B\r\nN8 C\r\nN8 D\r\n", "  1 1/2   -12.5   $1,000   (3.25)"},
        {"wide", wide_layout, wide_line},
    };
    for (const Shape& shape : shapes) {
        {
            // Written a piece at a time: the program is started by a fork of this process, whose
            // memory would count in its peak.
            std::ofstream out(dir.file("shape.txt"), std::ios::binary);
            std::string piece;
            while (piece.size() < 100000) piece += shape.line + "\r\n";
            for (size_t written = 0; written < 30 * 1000 * 1000; written += piece.size()) {
                out << piece;
            }
        }
        write_file(dir.file("shape.ins"), shape.layout);
        for (bool one_cpu : {true, false}) {
            for (const char* csv : {"-c", "-w"}) {
                SCOPED_TRACE(std::string(shape.name) + " " + csv +
                             (one_cpu ? ", one processor" : ""));
                RunOptions options;
                options.one_cpu = one_cpu;
                RunResult run = rk({csv, "shape.txt", "out.csv", "shape.ins"}, options);
                EXPECT_EQ(run.status, 0);
                EXPECT_LT(run.peak_kib, 3584) << "peak memory in KiB";
            }
        }
    }
}
#endif

TEST_F(DataSafety, ANewFileThatCannotBeMadeIsAToFileThatCannotBeOpened) {
    const std::string old = "the old to-file, long enough to be cut\r\n";
    // A full disk: fatal 3 before anything is written, the old to-file kept.
    write_file(dir.file("out.csv"), old);
    RunOptions options;
    options.environment = with_faults({"RK_FAULT_TMPFILE_ERRNO=" + std::to_string(ENOSPC)});
    RunResult run = rk({"a.txt", "out.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "rk: cannot make a new file for to-file 'out.csv': No space left on device\n");
    EXPECT_EQ(run.out, kBanner + instructions_read("lay.txt", "a.txt") +
                           "\r\n\rCan't open to-file: out.csv\r\n\r - translation ended\r\n\r" +
                           kCompletedZero);
    EXPECT_EQ(read_file(dir.file("out.csv")), old);
    // A folder that takes no new file: written in place, as before.
    options.environment = with_faults({"RK_FAULT_TMPFILE_ERRNO=" + std::to_string(EACCES)});
    run = rk({"a.txt", "out.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
}

// The user the run is as: nobody when the tests run as root (who could read anything), else
// the user's own self.
RunOptions as_second_user() {
    RunOptions options;
    options.as_nobody = geteuid() == 0;
    return options;
}

bool have(const char* tool) {
    return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The ACL of a file as getfacl shows it, its names as numbers, without the comment lines.
std::string acl_of(const std::string& path) {
    std::string out;
    FILE* p = popen(("getfacl -n --absolute-names --omit-header '" + path + "' 2>&1").c_str(), "r");
    if (p == nullptr) return "";
    char line[512];
    while (fgets(line, sizeof line, p) != nullptr) out += line;
    pclose(p);
    return out;
}

TEST_F(DataSafety, TheNewToFileLetsInExactlyWhomTheOldOneDid) {
    if (!have("setfacl") || !have("getfacl")) GTEST_SKIP() << "setfacl and getfacl are not here";
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    bool as_root = geteuid() == 0;
    // A folder whose default ACL lets in a user whom the old file shuts out; the old file lets
    // in its owner and one other user (not its group), and has an attribute of its own.
    ASSERT_EQ(mkdir(dir.file("acl").c_str(), 0755), 0);
    if (as_root) {
        ASSERT_EQ(chown(dir.file("acl").c_str(), 65534, 65534), 0);
    }
    write_file(dir.file("acl/out.csv"), "old\r\n");
    if (as_root) {
        ASSERT_EQ(chown(dir.file("acl/out.csv").c_str(), 65534, 65534), 0);
    }
    RunResult set = script(
        "setfacl -d -m u:1234:rw acl && setfacl -m u::rw,u:4321:r,g::-,m::r,o::- acl/out.csv");
    if (set.status != 0) GTEST_SKIP() << "this file system takes no ACL: " << set.err;
    bool attribute = setxattr(dir.file("acl/out.csv").c_str(), "user.origin", "ledger", 6, 0) == 0;
    const std::string before = acl_of(dir.file("acl/out.csv"));
    ASSERT_NE(before.find("user:4321:r--"), std::string::npos) << before;
    RunResult run = rk({"a.txt", "acl/out.csv", "lay.txt"}, as_second_user());
    if (run.status == 126) GTEST_SKIP() << "cannot become the user nobody";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("acl/out.csv")), kTranslated);
    EXPECT_EQ(acl_of(dir.file("acl/out.csv")), before);
    if (attribute) {
        char value[16] = {};
        EXPECT_EQ(getxattr(dir.file("acl/out.csv").c_str(), "user.origin", value, sizeof value), 6);
        EXPECT_STREQ(value, "ledger");
    }
    // A file without an ACL gets none from the folder's default.
    write_file(dir.file("acl/plain.csv"), "old\r\n");
    ASSERT_EQ(chmod(dir.file("acl/plain.csv").c_str(), 0640), 0);
    if (as_root) {
        ASSERT_EQ(chown(dir.file("acl/plain.csv").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(script("setfacl -b acl/plain.csv").status, 0);
    run = rk({"a.txt", "acl/plain.csv", "lay.txt"}, as_second_user());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(acl_of(dir.file("acl/plain.csv")), "user::rw-\ngroup::r--\nother::---\n\n");

    // In a folder that gives new files its own group, the old group's bits never go to
    // another group: a user who may not set the old group gets them cleared (with an ACL,
    // the owning group's entry), and the set-group-ID bit with them.
    if (!as_root) GTEST_SKIP() << "a second user and group need root to be set up";
    ASSERT_EQ(mkdir(dir.file("shared").c_str(), 0775), 0);
    ASSERT_EQ(chown(dir.file("shared").c_str(), 65534, 100), 0);
    ASSERT_EQ(chmod(dir.file("shared").c_str(), 02775), 0);
    struct Case {
        const char* name;
        const char* acl;  // nullptr: none
        mode_t mode;
        mode_t new_mode;
        std::string new_acl;
    };
    const Case cases[] = {
        {"the mode alone", nullptr, 02640, 0600, ""},
        {"with an ACL", "u::rw,u:4321:r,g::r,m::r,o::-", 0640, 0640,
         "user::rw-\nuser:4321:r--\ngroup::---\nmask::r--\nother::---\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("shared/out.csv");
        write_file(file, "old\r\n");
        ASSERT_EQ(chown(file.c_str(), 65534, 0), 0);  // the group root, not nobody's
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        if (c.acl != nullptr) {
            ASSERT_EQ(script(std::string("setfacl -m ") + c.acl + " shared/out.csv").status, 0);
        }
        run = rk({"a.txt", "shared/out.csv", "lay.txt"}, as_second_user());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(file), kTranslated);
        struct stat info;
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_gid, 100u);
        EXPECT_EQ(info.st_mode & 07777, c.new_mode);
        if (c.acl != nullptr) {
            EXPECT_EQ(acl_of(file), c.new_acl);
        }
    }
}

TEST_F(DataSafety, ANameMovedWhileTheRunWritesIsNotReplaced) {
    signal(SIGPIPE, SIG_IGN);  // a run that ended early is told by its status
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string old = "the old to-file\r\n";
    const std::string moved =
        " no longer names the file that was opened (moved or replaced "
        "meanwhile); it is left as it is\n";
    // The to-file replaced by another file while the run writes its new one.
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "hidden new file");
        write_file(dir.file("out.csv"), old);
        ASSERT_EQ(chmod(dir.file("out.csv").c_str(), 0666), 0);
        write_file(dir.file("other.csv"), "another file\r\n");
        unlink(dir.file("from.pipe").c_str());
        ASSERT_EQ(mkfifo(dir.file("from.pipe").c_str(), 0666), 0);
        std::vector<std::string> environment;
        if (!unnamed) environment = with_faults({"RK_FAULT_NO_TMPFILE=1"});
        pid_t pid = start_rk(dir.path(), {"from.pipe", "out.csv", "lay.txt"}, environment, false,
                             geteuid() == 0);
        int pipe_fd = open(dir.file("from.pipe").c_str(), O_WRONLY);
        ASSERT_GE(pipe_fd, 0);
        ASSERT_EQ(write(pipe_fd, kRecord.data(), kRecord.size()),
                  static_cast<ssize_t>(kRecord.size()));
        EXPECT_TRUE(wait_for([&] {
            return read_file(dir.file("log.out")).find("Reading from.pipe") != std::string::npos;
        }));
        ASSERT_EQ(rename(dir.file("other.csv").c_str(), dir.file("out.csv").c_str()), 0);
        close(pipe_fd);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 126) GTEST_SKIP() << "no user nobody";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 12);
        EXPECT_EQ(read_file(dir.file("log.err")), "rk: to-file 'out.csv'" + moved);
        EXPECT_EQ(read_file(dir.file("out.csv")), "another file\r\n");
        EXPECT_EQ(hidden_files_in(dir.path()), std::vector<std::string>{});
    }

    // The to-file's folder swapped for a link to another one after the to-file was opened:
    // the run waits for its instruction-file meanwhile.
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0777), 0);
    write_file(dir.file("d/out.csv"), old);
    ASSERT_EQ(chmod(dir.file("d/out.csv").c_str(), 0666), 0);
    write_file(dir.file("elsewhere/out.csv"), "not the user's\r\n");
    ASSERT_EQ(mkfifo(dir.file("lay.pipe").c_str(), 0666), 0);
    pid_t pid = start_rk(dir.path(), {"a.txt", "d/out.csv", "lay.pipe"}, {}, false, geteuid() == 0);
    int pipe_fd = open(dir.file("lay.pipe").c_str(), O_WRONLY);  // the to-file is open now
    ASSERT_GE(pipe_fd, 0);
    ASSERT_EQ(rename(dir.file("d").c_str(), dir.file("d.old").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere", dir.file("d").c_str()), 0);
    ASSERT_EQ(write(pipe_fd, kLayout.data(), kLayout.size()), static_cast<ssize_t>(kLayout.size()));
    close(pipe_fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_EQ(read_file(dir.file("log.err")), "rk: to-file 'd/out.csv'" + moved);
    EXPECT_EQ(read_file(dir.file("d.old/out.csv")), old);
    EXPECT_EQ(read_file(dir.file("elsewhere/out.csv")), "not the user's\r\n");
    EXPECT_EQ(names_in(dir.file("elsewhere")), std::vector<std::string>{"out.csv"});
}

TEST_F(DataSafety, AReplacementThatCannotBeSetUpIsAFailureNotAWriteInPlace) {
    const std::string old = "the old to-file\r\n";
    // Descriptors for the three files and no more (a new one takes the lowest number free,
    // which must be below the limit): none for the look at the to-file, or (forced past it)
    // for its folder.
    struct Case {
        std::string script;
        std::string err;
    };
    const Case cases[] = {
        {"exec 3<&- 4<&- 5<&- 6<&-; ulimit -n 6; exec \"$RK\" a.txt out.csv lay.txt",
         "rk: cannot read to-file 'out.csv' to see whether the names are swapped: Too many open "
         "files\n"},
        {"exec 3<&- 4<&- 5<&- 6<&-; ulimit -n 6; exec \"$RK\" -f a.txt out.csv lay.txt",
         "rk: cannot make a new file for to-file 'out.csv': Too many open files\n"},
    };
    // (A sanitizer's runtime opens files of its own as it reports, which no limit must stop.)
    for (const Case& c : cases) {
        if (RK_SANITIZED) break;
        SCOPED_TRACE(c.script);
        write_file(dir.file("out.csv"), old);
        RunResult run = script(c.script);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(read_file(dir.file("out.csv")), old);
    }
    // A folder whose whole name is longer than the system's longest path still gets its new
    // file (a new inode), not the old file cut and written again.
    std::string deep = "deep";
    for (int i = 0; i < 24; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
    RunResult made = script("set -e; for part in $(echo " + deep +
                            " | tr / ' '); do mkdir $part; cd $part; done; printf 'old\\r\\n' "
                            ">out.csv; stat -c %i out.csv");
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult run = script("for part in $(echo " + deep +
                           " | tr / ' '); do cd $part; done; \"$RK\" -q ../$(printf '../%.0s' "
                           "$(seq 23))../a.txt out.csv ../$(printf '../%.0s' $(seq 23))../lay.txt "
                           ">/dev/null && od -c out.csv | head -2 >/dev/null && stat -c %i out.csv "
                           "&& cat out.csv >&2");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out, made.out) << "written in place";
    EXPECT_EQ(run.err, kTranslated);
}

TEST_F(DataSafety, NamesThatLookSwappedAreSeenAsTheRunReadsTheLines) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string layout;
        std::string data;  // lines of the layout's width, as the run reads them
        std::string csv;   // its export
    };
    const Case cases[] = {
        {"past the lines --skip passes over",
         {"--skip=2"},
         "C3 A\r\nN4 B\r\n",
         "Payroll of June\r\n----\r\nabc  12\r\ndef  34\r\n",
         "\"abc\",12\r\n\"def\",34\r\n\x1a"},
        {"only the lines --select chooses",
         {"-c", "--select=1:D"},
         "C4 A\r\nN3 B\r\n",
         "H2027\r\nDab  12\r\nDcd  34\r\nT2\r\n",
         "\"Dab\",12\r\n\"Dcd\",34\r\n"},
        {"widths in characters of UTF-8",
         {"--encoding=UTF-8"},
         "C4 A\r\nN3 B\r\n",
         "K\xc3\xb6ln 12\r\nBonn 34\r\n",
         "\"K\xc3\xb6ln\",12\r\n\"Bonn\",34\r\n\x1a"},
        {"a last line without a line end", {}, "C3 A\r\nN4 B\r\n", "abc  12", "ab\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.file("swap.ins"), c.layout);
        write_file(dir.file("data.txt"), c.data);
        write_file(dir.file("data.csv"), c.csv);
        std::vector<std::string> args = c.options;
        args.push_back("-q");
        for (const char* name : {"data.csv", "data.txt", "swap.ins"}) args.emplace_back(name);
        RunResult run = rk(args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err,
                  "rk: to-file 'data.txt' looks like the from-file of this layout (lines of 7 "
                  "characters); the names may be swapped; -f writes it all the same\n");
        EXPECT_EQ(read_file(dir.file("data.txt")), c.data);
        // The names in their order translate.
        args.resize(args.size() - 3);
        for (const char* name : {"data.txt", "data.csv", "swap.ins"}) args.emplace_back(name);
        run = rk(args);
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

TEST_F(DataSafety, StandardOutputClosedAtTheStartCannotBeOpenedByItsNames) {
    const std::string kept = "kept\r\n";
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        RunResult run = script(std::string("exec \"$RK\" a.txt ") + name + " lay.txt >&-");
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err,
                  std::string("rk: cannot open to-file '") + name + "': Bad file descriptor\n");
    }
    RunResult run = script("exec \"$RK\" /dev/stdin out.csv lay.txt <&-");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "rk: cannot open from-file '/dev/stdin': Bad file descriptor\n");
    // /dev/null named as itself is still a to-file that takes everything.
    run = script("exec \"$RK\" a.txt /dev/null lay.txt >&-");
    EXPECT_EQ(run.status, 0) << run.err;
    // Open, it is the file that standard output writes to.
    run = script("exec \"$RK\" -q a.txt /dev/stdout lay.txt >out.csv");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
}

TEST_F(DataSafety, WhereTheRenameCannotWorkTheToFileIsWrittenInPlace) {
    const std::string old = "old, and long enough to be cut\r\n";
    // A file system that keeps no permission bits: fchmod cannot set them.
    for (int error : {ENOSYS, EPERM}) {
        SCOPED_TRACE(strerror(error));
        write_file(dir.file("out.csv"), old);
        RunOptions options;
        options.environment =
            with_faults({"RK_FAULT_FCHMOD_AT=1", "RK_FAULT_FCHMOD_ERRNO=" + std::to_string(error)});
        RunResult run = rk({"a.txt", "out.csv", "lay.txt"}, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir.file("out.csv")), kTranslated);
    }
    if (geteuid() != 0) GTEST_SKIP() << "another user's file and a bind mount need root";
    // A folder with the sticky bit, and a file of another user's that the user may write.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("sticky").c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.file("sticky").c_str(), 01777), 0);
    write_file(dir.file("sticky/out.csv"), old);
    ASSERT_EQ(chmod(dir.file("sticky/out.csv").c_str(), 0666), 0);
    struct stat before, after;
    ASSERT_EQ(stat(dir.file("sticky/out.csv").c_str(), &before), 0);
    RunResult run = rk({"a.txt", "sticky/out.csv", "lay.txt"}, as_second_user());
    if (run.status == 126) GTEST_SKIP() << "cannot become the user nobody";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("sticky/out.csv")), kTranslated);
    ASSERT_EQ(stat(dir.file("sticky/out.csv").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(names_in(dir.file("sticky")), std::vector<std::string>{"out.csv"});
    // A file bound onto the to-file's name, as a container's one-file volume.
    write_file(dir.file("volume.csv"), old);
    write_file(dir.file("bound.csv"), "");
    if (mount(dir.file("volume.csv").c_str(), dir.file("bound.csv").c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here: " << strerror(errno);
    }
    run = rk({"a.txt", "bound.csv", "lay.txt"});
    umount(dir.file("bound.csv").c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("volume.csv")), kTranslated);
}

TEST_F(DataSafety, SyncWritesAToFileWrittenInPlaceToTheDisk) {
    write_file(dir.file("one.csv"), "old\r\n");
    ASSERT_EQ(link(dir.file("one.csv").c_str(), dir.file("two.csv").c_str()), 0);
    RunOptions options;
    options.environment = with_faults({"RK_FAULT_FSYNC_AT=1"});
    RunResult run = rk({"--sync", "a.txt", "one.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(run.err, "rk: cannot write to-file 'one.csv': Input/output error\n");
    options.environment = with_faults({});
    run = rk({"--sync", "a.txt", "one.csv", "lay.txt"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("two.csv")), kTranslated);
}
}  // namespace
