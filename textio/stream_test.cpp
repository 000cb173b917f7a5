#include "textio/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "textio/console.h"

using test_support::read_file;
using test_support::StdoutCapture;
using test_support::TempDir;
using test_support::write_file;

namespace {

class StreamTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on streams that
    // did not start.
    void SetUp() override { ASSERT_TRUE(streams_start()); }
    // GoogleTest builds a new fixture object for each test, so tests can reuse names such as
    // out.txt.
    TempDir dir;
};

// Reads every line of the file with the given capacity; nullopt stands for "none".
std::vector<std::optional<std::string>> read_lines(const std::string& path, int capacity,
                                                   int calls) {
    std::vector<std::optional<std::string>> lines;
    TextStream s = stream_open(path.c_str(), "r");
    // This cannot be an ASSERT, which needs a function returning void.
    EXPECT_NE(s, EMPTY_STREAM);
    std::vector<char> buffer(static_cast<size_t>(capacity) + 1);
    // The number of calls is fixed instead of stopping at the first null, because input can go on
    // after a null and a test may want to see several in a row.
    for (int i = 0; i < calls; ++i) {
        // Starting from -1 shows that the call itself set the count to 0 when it returned null.
        int stored = -1;
        char* got = stream_read_line(buffer.data(), capacity, s, &stored);
        if (got == nullptr) {
            EXPECT_EQ(stored, 0);
            lines.emplace_back(std::nullopt);
        } else {
            // The length comes from the stored count, not from a search for the end mark, so a NUL
            // inside the line survives: "a\0b\n" is compared as 4 bytes.
            lines.emplace_back(std::string(got, static_cast<size_t>(stored)));
        }
    }
    EXPECT_EQ(stream_close(s), 0);
    return lines;
}

using Lines = std::vector<std::optional<std::string>>;

TEST_F(StreamTest, DeviceNamesNeedTheWholeNameAndTheColon) {
    EXPECT_EQ(stream_open("CON:", "r"), CONSOLE_INPUT_STREAM);
    EXPECT_EQ(stream_open("con:", "r"), CONSOLE_INPUT_STREAM);
    EXPECT_EQ(stream_open("CON:", "w"), CONSOLE_OUTPUT_STREAM);
    EXPECT_EQ(stream_open("PRN:", "w"), PRINTER_STREAM);
    // The printer is one stream whichever mode is asked for, unlike the console, whose input and
    // output differ.
    EXPECT_EQ(stream_open("lSt:", "r"), PRINTER_STREAM);
    // Without the colon, or with anything after it, the name is a file's.
    EXPECT_EQ(stream_open(dir.file("CON").c_str(), "r"), EMPTY_STREAM);
    // With a directory in front the whole argument is no longer a device name, and the colon is
    // just a character of the file name.
    TextStream file = stream_open(dir.file("CON:X").c_str(), "w");
    EXPECT_GE(file, FIRST_FILE_STREAM);
    EXPECT_EQ(stream_close(file), 0);
    EXPECT_TRUE(test_support::file_exists(dir.file("CON:X")));
    std::string relative_con = "CON";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The bare name CON can only be tried as a file from inside the temporary directory. The
    // working directory belongs to the whole process, so the checks before it is restored are
    // EXPECTs, which do not leave the test early.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    file = stream_open(relative_con.c_str(), "w");
    EXPECT_GE(file, FIRST_FILE_STREAM);
    EXPECT_EQ(stream_close(file), 0);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(test_support::file_exists(dir.file("CON")));
}

TEST_F(StreamTest, ReadingLines) {
    struct Case {
        const char* name;
        std::string bytes;
        int capacity;
        Lines expected;
    };
    // A capacity of 1025 takes at most 1024 bytes from the file per call. These 1023 characters
    // and the CR use them up, so the LF arrives alone as the next piece.
    std::string long_line(1023, 'x');
    // 2100 characters come as 1024, 1024 and 52, the last piece with the LF.
    std::string very_long(2100, 'y');
    // Dropped CRs still use up capacity: with capacity 4, "a\r\r\rb\n" is taken as "a\r\r" and
    // "\rb\n", giving "a" and "b\n". A piece that holds only CRs is passed over, since returning
    // null for it would look like the end of input. The literals after \x1a are split because a
    // hexadecimal escape would otherwise swallow the letters that follow.
    const Case cases[] = {
        {"CR dropped, LF kept, last line without end",
         "ab\r\ncd",
         1025,
         {"ab\n", "cd", std::nullopt}},
        {"empty line is not end of input", "\r\n\r\nz", 1025, {"\n", "\n", "z", std::nullopt}},
        {"Ctrl-Z at the start ends input",
         std::string("\x1a"
                     "abc\r\n"),
         1025,
         {std::nullopt}},
        {"Ctrl-Z inside a line ends the line",
         std::string("ab\x1a"
                     "cd\r\n"),
         1025,
         {"ab", "cd\n", std::nullopt}},
        {"CR before Ctrl-Z stores nothing",
         std::string("\r\x1a"
                     "x"),
         1025,
         {std::nullopt}},
        {"1023 characters and CR LF", long_line + "\r\n", 1025, {long_line, "\n", std::nullopt}},
        {"long line in pieces of 1024",
         very_long + "\n",
         1025,
         {very_long.substr(0, 1024), very_long.substr(1024, 1024), very_long.substr(2048) + "\n",
          std::nullopt}},
        {"capacity 1 reads nothing", "abc\n", 1, {std::nullopt, std::nullopt}},
        {"CRs count toward the capacity", "a\r\r\rb\n", 4, {"a", "b\n", std::nullopt}},
        {"a piece of CRs alone is no line, and not the end",
         "ab\n\r\r\r\r\r\rcd\n",
         4,
         {"ab\n", "cd\n", std::nullopt}},
        {"1,024 CRs and more, then lines",
         "X\r\n" + std::string(2049, '\r') + "\nY\r\n",
         1025,
         {"X\n", "\n", "Y\n", std::nullopt}},
        {"CRs alone up to the end", "ab\n" + std::string(1030, '\r'), 1025, {"ab\n", std::nullopt}},
        {"NUL is an ordinary byte", std::string("a\0b\n", 4), 1025, {std::string("a\0b\n", 4)}},
        {"empty file", "", 1025, {std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("in.txt");
        write_file(path, c.bytes);
        // One call is made per expected entry, so a null in the expected list is checked at its
        // exact place.
        EXPECT_EQ(read_lines(path, c.capacity, static_cast<int>(c.expected.size())), c.expected);
    }
}

TEST_F(StreamTest, LinesAcrossBlockBoundariesArriveWhole) {
    // Lines of 99 characters and CR LF; several CR LF pairs straddle the 64 KiB blocks.
    std::string bytes;
    std::vector<std::optional<std::string>> expected;
    for (int i = 0; bytes.size() < 3 * STREAM_BLOCK_SIZE; ++i) {
        std::string line(99, static_cast<char>('a' + i % 26));
        // The leading digit repeats every 10 lines and the letter every 26, so a line's text
        // recurs only after 130 lines, and a line lost or read twice shows in the comparison.
        line[0] = static_cast<char>('0' + i % 10);
        bytes += line + "\r\n";
        expected.emplace_back(line + "\n");
    }
    expected.emplace_back(std::nullopt);
    write_file(dir.file("big.txt"), bytes);
    EXPECT_EQ(read_lines(dir.file("big.txt"), 1025, static_cast<int>(expected.size())), expected);
}

TEST_F(StreamTest, WritesTurnLineEndsIntoCrLf) {
    std::string path = dir.file("out.txt");
    TextStream s = stream_open(path.c_str(), "w");
    ASSERT_NE(s, EMPTY_STREAM);
    EXPECT_EQ(stream_write_text("A\nB", s), 0);
    EXPECT_EQ(stream_write_char('\n', s), 0);
    char formatted[32];
    // The result of format_text is passed straight on as the text, so the buffer must outlive the
    // write call.
    EXPECT_EQ(stream_write_text(format_text(formatted, sizeof formatted, "%s=%d\n", "x", 7), s), 0);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_file(path), "A\r\nB\nx=7\r\n");
}

TEST_F(StreamTest, LargeOutputKeepsEveryByteInOrder) {
    std::string path = dir.file("out.txt");
    TextStream s = stream_open(path.c_str(), "w");
    std::string expected;
    // This makes 88,890 digits, 20,000 separators, 20,000 bars and 6,667 added CRs, 135,557 bytes
    // in all, which is more than two blocks of 64 KiB.
    for (int i = 0; i < 20000; ++i) {
        std::string text = std::to_string(i) + (i % 3 == 0 ? "\n" : ",");
        ASSERT_EQ(stream_write_text(text.c_str(), s), 0);
        ASSERT_EQ(stream_write_char('|', s), 0);
        // The expected bytes are built apart from the stream, with the CR added here by hand.
        for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        expected += '|';
    }
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(StreamTest, OpeningFiles) {
    std::string path = dir.file("data.txt");
    EXPECT_EQ(stream_open(path.c_str(), "r"), EMPTY_STREAM) << "missing file";
    EXPECT_EQ(stream_open(dir.path().c_str(), "r"), EMPTY_STREAM) << "a directory";
    EXPECT_EQ(stream_open(dir.path().c_str(), "w"), EMPTY_STREAM) << "a directory";
    // The path still does not exist here, and the unknown mode must be refused without creating
    // it.
    EXPECT_EQ(stream_open(path.c_str(), "a"), EMPTY_STREAM) << "unknown mode";
    write_file(path, "old contents");
    TextStream s = stream_open(path.c_str(), "w");
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_file(path), "old contents") << "w alone keeps an existing file";
    s = stream_open(path.c_str(), "w");
    // Emptying is a step of its own between the open and the first write; without it the old
    // contents stay, as the lines above show.
    EXPECT_EQ(stream_empty_file(s), 0);
    EXPECT_EQ(stream_write_text("new", s), 0);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_file(path), "new") << "the run empties it when it starts translating";
}

TEST_F(StreamTest, ReadOnlyFileIsReadable) {
    // Root could open the file for writing too, so the test would pass even if reading asked for
    // write access.
    if (geteuid() == 0) GTEST_SKIP() << "root bypasses file permissions";
    std::string path = dir.file("readonly.txt");
    write_file(path, "abc\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(read_lines(path, 1025, 2), (Lines{"abc\n", std::nullopt}));
}

TEST_F(StreamTest, AtMostEightFilesAreOpen) {
    std::vector<TextStream> open;
    for (int i = 0; i < MAX_OPEN_FILES; ++i) {
        std::string name = dir.file("f");
        name += std::to_string(i);
        open.push_back(stream_open(name.c_str(), "w"));
        ASSERT_NE(open.back(), EMPTY_STREAM);
    }
    // Running out of streams gives the same EMPTY_STREAM as a file that cannot be opened.
    EXPECT_EQ(stream_open(dir.file("ninth").c_str(), "w"), EMPTY_STREAM);
    // A stream from the middle is closed, to show that its place can be used again, not just the
    // last one.
    EXPECT_EQ(stream_close(open[3]), 0);
    TextStream again = stream_open(dir.file("ninth").c_str(), "w");
    EXPECT_NE(again, EMPTY_STREAM);
    // The new stream takes the closed one's place in the list, so the loop below closes each open
    // stream exactly once.
    open[3] = again;
    for (TextStream s : open) EXPECT_EQ(stream_close(s), 0);
}

TEST_F(StreamTest, ClosingWhatNeedsNoClosing) {
    EXPECT_EQ(stream_close(EMPTY_STREAM), 0);
    EXPECT_EQ(stream_close(console_stream), 0);
    // Closing the empty stream succeeds, but writing to it is an error, so output sent to a failed
    // open does not vanish silently.
    EXPECT_EQ(stream_write_text("x", EMPTY_STREAM), -1);
    EXPECT_EQ(stream_write_char('x', EMPTY_STREAM), -1);
}

TEST_F(StreamTest, AFailedBlockFailsTheCallAndEverythingAfter) {
    if (!test_support::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // On Linux this device opens normally and fails each write with ENOSPC, so the error appears
    // when a block is written out, not at the open.
    TextStream s = stream_open("/dev/full", "w");
    ASSERT_NE(s, EMPTY_STREAM);
    std::string almost(STREAM_BLOCK_SIZE - 1, 'a');
    EXPECT_EQ(stream_write_text(almost.c_str(), s), 0) << "the block is not due yet";
    EXPECT_EQ(stream_write_char('b', s), -1) << "this byte completes the block";
    EXPECT_EQ(stream_write_char('c', s), -1);
    EXPECT_EQ(stream_write_text("d", s), -1);
    // The close reports the earlier failure again, so a caller that checks only the close still
    // learns of it.
    EXPECT_EQ(stream_close(s), -1);

    s = stream_open("/dev/full", "w");
    EXPECT_EQ(stream_write_text("short", s), 0);
    EXPECT_EQ(stream_close(s), -1) << "the last, partial block fails at the close";
}

// Lets a test run with a limit on the size of the files it writes (as a full disk would).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default, passing the limit raises SIGXFSZ, which ends the process. With the signal
        // ignored, write fails with EFBIG and the stream can report it.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged
        // process can raise the soft one again in the destructor. The limit covers the whole
        // process, including writes made by a helper thread.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, SIG_DFL);
    }

  private:
    struct rlimit saved_;
};

TEST_F(StreamTest, ALaterBlockThatFailsShowsByTheNextOrAtTheClose) {
    // The first block is written at once; later ones go to the helper thread, and a failure
    // there shows in the call during which a later block falls due, or in the close.
    std::string path = dir.file("limited.out");
    std::string block(STREAM_BLOCK_SIZE, 'b');
    {
        // The first block fits whole and 1000 bytes of the second do, so the failure falls in the
        // middle of a block.
        FileSizeLimit limit(STREAM_BLOCK_SIZE + 1000);
        TextStream s = stream_open(path.c_str(), "w");
        ASSERT_NE(s, EMPTY_STREAM);
        int first_failure = -1;
        // The call that reports the failure depends on when the helper's result is collected, so
        // the loop stops at the first error and the check below only rules out the first block.
        for (int i = 0; i < 6 && first_failure < 0; ++i) {
            if (stream_write_text(block.c_str(), s) != 0) first_failure = i;
        }
        EXPECT_GE(first_failure, 1) << "the first block fits";
        EXPECT_EQ(stream_write_char('x', s), -1) << "a failed stream stays failed";
        EXPECT_EQ(stream_close(s), -1);
    }
    // The 1000 bytes that fitted are kept and later blocks are not written after them.
    EXPECT_EQ(read_file(path).size(), STREAM_BLOCK_SIZE + 1000) << "no hole, nothing after";

    // A failure of the last block, in the helper's hands, shows in the close.
    {
        FileSizeLimit limit(STREAM_BLOCK_SIZE + 1000);
        TextStream s = stream_open(path.c_str(), "w");
        EXPECT_EQ(stream_write_text(block.c_str(), s), 0);
        // Block and tail come to 1004 bytes less than 1000 over the block, that is 4 bytes past
        // it, well inside the limit.
        EXPECT_EQ(stream_write_text("tail", s), 0);
        EXPECT_EQ(stream_close(s), 0) << "within the limit";
    }
    {
        FileSizeLimit limit(STREAM_BLOCK_SIZE + 1000);
        TextStream s = stream_open(path.c_str(), "w");
        EXPECT_EQ(stream_write_text(block.c_str(), s), 0);
        // These 2000 bytes do not fill a block, so the write only buffers them and succeeds;
        // written out, they pass the limit by 1000.
        EXPECT_EQ(stream_write_text(std::string(2000, 't').c_str(), s), 0);
        EXPECT_EQ(stream_close(s), -1) << "the last, partial block fails at the close";
    }
}

TEST_F(StreamTest, ConsoleStreamTranslatesLineEnds) {
    StdoutCapture out;
    EXPECT_EQ(stream_write_text("\nReading from.txt...", console_stream), 0);
    EXPECT_EQ(stream_write_char('\n', console_stream), 0);
    // Only the LF gains a CR and a CR already there is kept, so "\n\r" comes out as "\r\n\r".
    console_print("\n\rTranslation completed, %u lines written.\n\r", uint64_t{0});
    console_put_text("\t");
    EXPECT_EQ(out.text(),
              "\r\nReading from.txt...\r\n\r\n\rTranslation completed, 0 lines written.\r\n\r\t");
}

TEST_F(StreamTest, TheToFileOverAnInputIsTheSameOpenFile) {
    write_file(dir.file("data.txt"), "x");
    write_file(dir.file("other.txt"), "y");
    ASSERT_EQ(link(dir.file("data.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("data.txt").c_str(), dir.file("soft.txt").c_str()), 0);
    TextStream input = stream_open(dir.file("data.txt").c_str(), "r");
    ASSERT_NE(input, EMPTY_STREAM);
    struct Case {
        const char* name;
        std::string to;
        bool same;
    };
    // The answer depends on which file is open, not on how its path is spelled. The console and a
    // character device count as different from the input.
    const Case cases[] = {
        {"same name", dir.file("data.txt"), true},
        {"hard link", dir.file("hard.txt"), true},
        {"symbolic link", dir.file("soft.txt"), true},
        {"dot in the path", dir.path() + "/./data.txt", true},
        {"another file", dir.file("other.txt"), false},
        {"a new file", dir.file("new.txt"), false},
        {"the console", "CON:", false},
        {"a character device", "/dev/null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is still open while the same file is opened for writing, so the comparison can
        // be made before anything is emptied.
        TextStream output = stream_open(c.to.c_str(), "w");
        ASSERT_NE(output, EMPTY_STREAM);
        EXPECT_EQ(stream_same_file(output, input), c.same);
        EXPECT_EQ(stream_close(output), 0);
    }
    TextStream null_input = stream_open("/dev/null", "r");
    TextStream null_output = stream_open("/dev/null", "w");
    EXPECT_FALSE(stream_same_file(null_output, null_input)) << "devices are no inputs to protect";
    stream_close(null_input);
    stream_close(null_output);
    EXPECT_FALSE(stream_same_file(EMPTY_STREAM, input));
    stream_close(input);
    EXPECT_EQ(read_file(dir.file("data.txt")), "x") << "opening for writing empties nothing";
}

TEST_F(StreamTest, PrinterFeedsTheSpooler) {
    std::string spool = dir.file("printed");
    // A shell script named lp stands in for the spooler and copies its standard input to a file
    // the test can read.
    write_file(dir.file("lp"), "#!/bin/sh\ncat > '" + spool + "'\n");
    ASSERT_EQ(chmod(dir.file("lp").c_str(), 0755), 0);
    std::string saved_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // The directory goes in front so that this lp is found first; the old PATH stays behind it
    // because the script needs cat.
    setenv("PATH", (dir.path() + ":" + saved_path).c_str(), 1);
    TextStream printer = stream_open("PRN:", "w");
    EXPECT_EQ(stream_write_text("A\nB", printer), 0);
    // Code 26 is Ctrl-Z, which ends input when read but is written to the job like other
    // characters.
    EXPECT_EQ(stream_write_char(26, printer), 0);
    EXPECT_FALSE(test_support::file_exists(spool)) << "lp starts only when the job is whole";
    char buffer[16];
    EXPECT_EQ(stream_read_line(buffer, sizeof buffer, printer), nullptr) << "reading is end";
    EXPECT_EQ(stream_close(printer), 0);
    // The output is read right after the close, so the close must not return before lp has
    // finished.
    EXPECT_EQ(read_file(spool), "A\r\nB\x1a");

    // PATH is replaced, not extended, so that an lp installed on the machine cannot be found.
    setenv("PATH", dir.file("nowhere").c_str(), 1);
    EXPECT_EQ(stream_write_text("lost", printer), 0) << "the job is collected first";
    EXPECT_EQ(stream_close(printer), -1) << "no lp to hand it to";
    setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(StreamTest, TheConsolesInputAndOutputAreTwoStreams) {
    StdoutCapture out;
    TextStream input = stream_open("CON:", "r");
    TextStream output = stream_open("CON:", "w");
    ASSERT_NE(input, output);
    EXPECT_TRUE(stream_is_readable(input));
    EXPECT_FALSE(stream_is_readable(output));
    // Written to a file, the console's output takes blocks; closing the input leaves them.
    EXPECT_EQ(stream_write_text("A\nB", output), 0);
    // Closing the input must neither fail nor disturb the text still buffered for the output.
    EXPECT_EQ(stream_close(input), 0);
    EXPECT_EQ(stream_error(input), 0);
    EXPECT_EQ(stream_close(output), 0);
    EXPECT_EQ(out.text(), "A\r\nB");
}

TEST_F(StreamTest, TheLastBlockOfTheConsoleFailsItsClose) {
    if (!test_support::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    int saved = dup(STDOUT_FILENO);
    int full = open("/dev/full", O_WRONLY);
    // This is checked before standard output is redirected, so a fatal failure cannot leave it
    // pointing elsewhere.
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    TextStream input = stream_open("CON:", "r");
    TextStream output = stream_open("CON:", "w");
    EXPECT_EQ(stream_write_text("short", output), 0);
    EXPECT_EQ(stream_close(input), 0);
    // The results are kept and compared only after standard output is restored, because GoogleTest
    // prints its failure messages there.
    int result = stream_close(output);
    int error = stream_error(output);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(full);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ENOSPC);
    // Opened again, the stream starts without the old error.
    StdoutCapture out;
    output = stream_open("CON:", "w");
    EXPECT_EQ(stream_error(output), 0);
    EXPECT_EQ(stream_write_text("x", output), 0);
    EXPECT_EQ(stream_close(output), 0);
    EXPECT_EQ(out.text(), "x");
}

TEST_F(StreamTest, ThePrintersErrorLastsUntilItOpensAgain) {
    std::string saved_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", dir.file("nowhere").c_str(), 1);
    TextStream printer = stream_open("PRN:", "w");
    EXPECT_EQ(stream_write_text("lost", printer), 0);
    EXPECT_EQ(stream_close(printer), -1);
    // The search for lp fails with ENOENT, and the code can still be asked for after the close,
    // which itself returns only -1.
    EXPECT_EQ(stream_error(printer), ENOENT) << "the reason is there after the close";
    setenv("PATH", saved_path.c_str(), 1);
    printer = stream_open("PRN:", "w");
    EXPECT_EQ(stream_error(printer), 0);
    // Abandoning drops the job instead of handing it to the spooler.
    EXPECT_EQ(stream_abandon(printer), 0) << "nothing written, nothing to submit";
}

TEST_F(StreamTest, AToFileIsReplacedOnlyByAClose) {
    std::string path = dir.file("out.txt");
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "closed" : "abandoned");
        write_file(path, "old contents");
        TextStream s = stream_open(path.c_str(), "w");
        ASSERT_NE(s, EMPTY_STREAM);
        EXPECT_EQ(stream_empty_file(s), 0);
        // Three whole blocks make sure that data is really written out before the check that the
        // old file is untouched; less could still sit in the buffer.
        std::string block(3 * STREAM_BLOCK_SIZE, 'n');
        EXPECT_EQ(stream_write_text(block.c_str(), s), 0);
        EXPECT_EQ(read_file(path), "old contents") << "blocks go to the new file";
        EXPECT_EQ(complete ? stream_close(s) : stream_abandon(s), 0);
        EXPECT_EQ(read_file(path), complete ? block : "old contents");
        // This is asked after the stream has ended, and it tells whether the new file took the old
        // one's name: true after the close, false after the abandon.
        EXPECT_EQ(stream_put_in_place(s), complete);
    }
    // Two names for one file: written in place, emptied first.
    write_file(path, "old contents");
    // Putting a new file under one name would leave the other name on the old contents, so a file
    // with two links is overwritten directly. The old text is therefore gone as soon as the stream
    // is emptied, before the close.
    ASSERT_EQ(link(path.c_str(), dir.file("second.txt").c_str()), 0);
    TextStream s = stream_open(path.c_str(), "w");
    EXPECT_EQ(stream_empty_file(s), 0);
    EXPECT_EQ(read_file(dir.file("second.txt")), "");
    EXPECT_EQ(stream_write_text("new", s), 0);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_FALSE(stream_put_in_place(s));
    EXPECT_EQ(read_file(dir.file("second.txt")), "new");
}

TEST_F(StreamTest, AFileIsReadAheadWithoutMovingTheStream) {
    const std::string bytes = "abcd\r\nefgh\r\n";
    write_file(dir.file("in.txt"), bytes);
    TextStream input = stream_open(dir.file("in.txt").c_str(), "r");
    TextStream output = stream_open(dir.file("in.txt").c_str(), "w");
    for (TextStream stream : {input, output}) {
        SCOPED_TRACE(stream == input ? "an input" : "a to-file, open for writing only");
        char head[32];
        uint64_t size = 0;
        // The file has 12 bytes, so from offset 2 there are 10 left, fewer than the buffer holds.
        // They come raw, with their CRs, and the size reported is that of the whole file.
        EXPECT_EQ(stream_peek(stream, 2, head, sizeof head, &size), 10);
        EXPECT_EQ(std::string(head, 10), bytes.substr(2));
        EXPECT_EQ(size, bytes.size());
    }
    char line[16];
    ASSERT_NE(stream_read_line(line, sizeof line, input), nullptr);
    EXPECT_STREQ(line, "abcd\n") << "the stream has not moved";
    stream_close(output);
    stream_close(input);
    char head[4];
    uint64_t size = 0;
    // The console has no contents to look at ahead, so the call answers with a code of its own
    // instead of a byte count.
    EXPECT_EQ(stream_peek(stream_open("CON:", "r"), 0, head, sizeof head, &size),
              STREAM_NOT_REGULAR);
}
}  // namespace
