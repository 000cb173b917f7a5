/*
 * Drives the file-name form with scripted keys and checks what it shows, which files it opens and
 * how it ends. A test hands its keys to the fixture's run(), which builds a fake terminal and a
 * screen, hooks a snapshot of display memory to the wait for a key, and runs the form under
 * run_step. Snapshots gather in one list outside the fixture, so a test that looks up a message
 * after a second run clears the list first. Rows and columns count from 0. A step status of -1
 * goes with a form that returned, 11 with one that ended the run.
 */
#include "form/file_form.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "form/fake_terminal.h"
#include "form/screen.h"
#include "tests/test_support.h"
#include "textio/fatal.h"

using test_support::read_file;
using test_support::run_step;
using test_support::StepResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

// The screen at each wait for a key: rows of characters and of attributes, and the cells of
// display memory just past the screen, where the end of a long message lands.
struct Snapshot {
    // One string per screen row, one byte per cell, so line-drawing characters compare as their
    // 8-bit codes and not as UTF-8.
    std::vector<std::string> rows;
    std::vector<std::string> attributes;
    std::string past_the_screen;
    int cursor_row, cursor_column;
};
// In order of the waits: entry i shows the screen after i keys were taken, when the list was empty
// at the start of the run. Pointers into it die when it grows or is cleared.
std::vector<Snapshot> snapshots;

// Copies the cells instead of keeping a pointer, because the form goes on writing to the same
// display memory.
void take_snapshot(const Screen& screen) {
    Snapshot shot;
    const ScreenCell* cells = screen.display_cells();
    for (int y = 0; y < SCREEN_ROWS; ++y) {
        std::string row, attributes;
        for (int x = 0; x < SCREEN_COLUMNS; ++x) {
            const ScreenCell& cell = cells[y * SCREEN_COLUMNS + x];
            row += static_cast<char>(cell.character);
            attributes += static_cast<char>(cell.attribute);
        }
        shot.rows.push_back(row);
        shot.attributes.push_back(attributes);
    }
    // Reads one row's worth of cells after the last screen row, so display memory must be larger
    // than the screen. A message starts at row 24, column 10: its first 70 characters fit there,
    // and characters 70 to 79 land in the first 10 of these cells.
    for (int i = 0; i < SCREEN_COLUMNS; ++i) {
        shot.past_the_screen +=
            static_cast<char>(cells[SCREEN_ROWS * SCREEN_COLUMNS + i].character);
    }
    shot.cursor_row = screen.cursor_row();
    shot.cursor_column = screen.cursor_column();
    snapshots.push_back(shot);
}

// The first wait for a key with a message on row 24.
const Snapshot* message_snapshot() {
    // Blank means exactly 80 spaces, so one character anywhere on the row counts as a message. The
    // result points into snapshots, or is null when no wait showed a message.
    for (const Snapshot& s : snapshots) {
        if (s.rows[24] != std::string(80, ' ')) return &s;
    }
    return nullptr;
}

class FileFormTest : public ::testing::Test {
  protected:
    // Makes a from-file and an instruction-file that open without trouble. to.csv is left out on
    // purpose: a test that finds it knows that the form created it.
    void SetUp() override {
        ASSERT_TRUE(streams_start());
        snapshots.clear();
        write_file(dir.file("from.txt"), "abc\r\n");
        write_file(dir.file("layout.txt"), "C3 A\r\n");
    }
    void TearDown() override { close_files(); }

    void close_files() {
        // Each entry goes back to its empty state after the close, so a second call, such as
        // TearDown after a test that closed for itself, does not close the same stream twice.
        for (NamedFile* file : {&from, &to, &instructions}) {
            stream_close(file->stream);
            *file = NamedFile{};
        }
    }

    // Runs the form on the keys; every wait for a key is a snapshot.
    StepResult run(const std::string& keys, FileToOpen instruction_file = nullptr) {
        // The old screen was built on the old terminal, so it has to go before the next line
        // replaces that terminal.
        screen.reset();
        terminal = std::make_unique<FakeTerminal>(&output, std::vector<std::string>{keys});
        screen = std::make_unique<Screen>(*terminal);
        // Set only once the screen exists, because the hook reads it through the fixture at the
        // moment of the wait.
        terminal->before_key_wait = [this] { take_snapshot(*screen); };
        // The form fills the fixture's own from, to and instructions, so a test can look at the
        // names and streams after the step, also when the step ended in a fatal.
        return run_step([this, instruction_file] {
            run_file_form(*screen, from, to, instructions, instruction_file);
        });
    }

    // Tab moves from field to field and Enter hands in the form. The parameters hide the fixture's
    // members of the same names.
    std::string names(const std::string& from, const std::string& to, const std::string& ins) {
        return from + "\t" + to + "\t" + ins + "\r";
    }

    TempDir dir;
    std::string output;
    // Declared before the screen so that it is destroyed after it; the screen refers to it.
    std::unique_ptr<FakeTerminal> terminal;
    std::unique_ptr<Screen> screen;
    NamedFile from, to, instructions;
};

TEST_F(FileFormTest, Layout) {
    // Esc as the only key: snapshot 0 is taken before it is read, so it shows the form untouched.
    // With no byte after it, the escape byte counts as the Esc key and not as the start of a
    // sequence.
    run("\x1b");
    ASSERT_FALSE(snapshots.empty());
    const Snapshot& s = snapshots[0];
    // 51 cells of the code page 437 horizontal line. From column 29 they reach column 79, the same
    // span as the fields.
    const std::string rule(51, '\xC4');
    struct Item {
        int row, column;
        std::string text;
        unsigned attribute;
    };
    const Item items[] = {
        {1, 15, "Rekordant - ", 0x01},
        {3, 23, "Please enter the file names below", 0x01},
        {7, 29, rule, 0x07},
        {8, 4, "From-file name \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD>", 0x07},
        {10, 4, "To-file name \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD>", 0x07},
        {12, 4, "Instruction-file name \xCD>", 0x07},
        {13, 29, rule, 0x07},
        {16, 10, "Press TAB for next item, ESC to escape, <ENTER> when finished.", 0x07},
        {8, 29, std::string(51, ' '), 0x70},
        {10, 29, std::string(51, ' '), 0x70},
        {12, 29, std::string(51, ' '), 0x70},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(s.rows[item.row].substr(item.column, item.text.size()), item.text);
        // What stands left of an item must be blank. The three fields are left out of this check,
        // since their labels stand there; the two rules also start at column 29 but differ in
        // attribute, so they are still checked.
        if (item.column != 29 || item.attribute != 0x70) {
            EXPECT_EQ(s.rows[item.row].substr(0, item.column), std::string(item.column, ' '));
        }
        // Only the item's first cell is checked for its attribute.
        EXPECT_EQ(static_cast<unsigned char>(s.attributes[item.row][item.column]), item.attribute);
    }
    EXPECT_EQ(s.cursor_row, 8);
    EXPECT_EQ(s.cursor_column, 29);
}

TEST_F(FileFormTest, AllGoodOnTheFirstPass) {
    // The spaces typed around the from-file name must not reach the opened name.
    StepResult step =
        run(names("  " + dir.file("from.txt") + "  ", dir.file("to.csv"), dir.file("layout.txt")));
    EXPECT_EQ(step.status, -1) << step.console;
    EXPECT_EQ(message_snapshot(), nullptr) << "no message";
    EXPECT_EQ(std::string(from.name), dir.file("from.txt")) << "trimmed";
    EXPECT_EQ(std::string(from.whole_name()), dir.file("from.txt"));
    EXPECT_NE(from.stream, EMPTY_STREAM);
    EXPECT_NE(to.stream, EMPTY_STREAM);
    EXPECT_NE(instructions.stream, EMPTY_STREAM);
    // The form leaves an empty screen with the cursor in the top left corner for whatever is shown
    // next.
    EXPECT_EQ(screen->cursor_row(), 0);
    EXPECT_EQ(screen->cursor_column(), 0);
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLUMNS; ++i) {
        ASSERT_EQ(screen->display_cells()[i].character, ' ') << "the screen is cleared";
    }
}

TEST_F(FileFormTest, MessagesOnRow24) {
    struct Case {
        const char* name;
        std::string keys;
        std::string message;
    };
    // Fills the field exactly. The message is 21 + 51 + 29 = 101 characters: 70 show on the row,
    // with 49 of the q's, and the next 10, "qq - Press", land past the screen. The last 21 are
    // dropped.
    std::string long_name(51, 'q');
    const Case cases[] = {
        {"blank from-file", "\r", "Can't open (or find)  - Press <ENTER> to continue."},
        {"to-file is the from-file",
         names(dir.file("from.txt"), dir.file("from.txt"), dir.file("layout.txt")),
         "Can't create " + dir.file("from.txt") + " - Press <ENTER> to continue."},
        {"missing instruction-file",
         names(dir.file("from.txt"), dir.file("to.csv"), dir.file("none.txt")),
         "Can't open or find " + dir.file("none.txt") + " - Press <ENTER> to continue."},
        {"cut to 70 on the screen", long_name + "\r",
         "Can't open (or find) " + long_name + " - Press <ENTER> to continue."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snapshots.clear();
        StepResult step = run(c.keys);
        // The keys hold no Esc: the run ends with 11 because they run out while the message waits
        // for one.
        EXPECT_EQ(step.status, 11);
        const Snapshot* s = message_snapshot();
        // Padded with blanks to 70, so a short message must also leave the rest of the row empty.
        ASSERT_NE(s, nullptr);
        // Columns 10 to 79 show the first 70 characters of the message.
        EXPECT_EQ(s->rows[24].substr(10), (c.message + std::string(70, ' ')).substr(0, 70));
        EXPECT_EQ(static_cast<unsigned char>(s->attributes[24][10]), 0x70u);
        for (NamedFile* file : {&from, &to, &instructions}) {
            EXPECT_EQ(file->stream, EMPTY_STREAM) << "closed on the way out";
        }
        if (c.message.size() > 80) {
            // The rest of the message, cut to 80, lands in display memory past the screen.
            EXPECT_EQ(s->past_the_screen.substr(0, 10), c.message.substr(70, 10))
                << "the long message is cut to 80";
        }
    }
    // The second case named this file as the to-file too, and the refusal must come before
    // anything is written to it.
    EXPECT_EQ(read_file(dir.file("from.txt")), "abc\r\n") << "an input is never emptied";
}

TEST_F(FileFormTest, FailedPassKeepsTheNamesAndWhatIsOpen) {
    // Pass 1: the instruction-file is missing; any key; pass 2: its name is mended.
    std::string keys = names(dir.file("from.txt"), dir.file("to.csv"), dir.file("none.txt")) + "x" +
                       "\t\t" + dir.file("layout.txt") + std::string(10, ' ') + "\r";
    // Typing overwrites what stands in the field. After the message the cursor is back in the
    // first field, so two Tabs reach the instruction-file; "layout.txt" covers the longer part of
    // "none.txt", and the ten spaces after it are trimmed.
    StepResult step = run(keys);
    EXPECT_EQ(step.status, -1) << step.console;
    const Snapshot* message = message_snapshot();
    ASSERT_NE(message, nullptr);
    // The message's own wait takes the "x", so the next snapshot is the form come back, before a
    // key of pass 2. It exists because more keys follow.
    const Snapshot& again = *(message + 1);
    EXPECT_EQ(again.rows[8].substr(29, dir.file("from.txt").size()), dir.file("from.txt"))
        << "the form comes back with the names as typed";
    EXPECT_EQ(again.rows[24], std::string(80, ' ')) << "the message is gone";
    EXPECT_EQ(again.cursor_row, 8);
    EXPECT_TRUE(test_support::file_exists(dir.file("to.csv")));
    EXPECT_EQ(std::string(instructions.name), dir.file("layout.txt"));
}

// Keys that put a new text into the field under the cursor: typed over the old one, whose
// rest is deleted.
std::string retype(const std::string& text) {
    // The new text overwrites as many characters as it has, and 51 Delete keys then remove up to
    // 51 that are left of the old name. The cursor must stand at the start of the field.
    std::string keys = text;
    for (int i = 0; i < 51; ++i) keys += "\x1b[3~";
    return keys;
}

// The first line that a stream gives.
std::string first_line(TextStream stream) {
    // Takes the line from the stream's current position, so it is the file's first line only on a
    // stream not yet read. The expected texts end in "\n" though the files hold "\r\n". An empty
    // string means that no line came. The result is a copy, made before the buffer goes.
    char line[100];
    return stream_read_line(line, sizeof line, stream) != nullptr ? line : "";
}

TEST_F(FileFormTest, AChangedNameOpensTheNewFile) {
    write_file(dir.file("other.txt"), "other\r\n");
    // Pass 1 opens from.txt and fails on the instruction-file; pass 2 corrects both names.
    std::string keys = names(dir.file("from.txt"), dir.file("to.csv"), dir.file("none.txt")) + "x" +
                       retype(dir.file("other.txt")) + "\t\t" + retype(dir.file("layout.txt")) +
                       "\r";
    StepResult step = run(keys);
    EXPECT_EQ(step.status, -1) << step.console;
    EXPECT_EQ(std::string(from.name), dir.file("other.txt"));
    // The name alone would not show whether the stream from pass 1 was kept by mistake, so the
    // contents are read.
    EXPECT_EQ(first_line(from.stream), "other\n") << "the file read is the one named";
    EXPECT_EQ(first_line(instructions.stream), "C3 A\n");
}

TEST_F(FileFormTest, TheToFileIsNeverAnOpenInput) {
    write_file(dir.file("a.txt"), "precious\r\n");
    write_file(dir.file("b.txt"), "xyz\r\n");
    const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    // The folder nodir does not exist, so a to-file there cannot be created. Pass 1 then fails
    // while the from-file is already open.
    const std::string layout = dir.file("layout.txt"), nodir = dir.file("nodir/x");
    struct Case {
        const char* name;
        std::string keys;
        std::string message;  // shown on the last pass; none when the form ended
        std::string from_line;
    };
    // Each case fails in pass 1, takes "x" to leave the message, and swaps names in pass 2. In the
    // first, a is free again once the from-file is b, so the to-file may take it. In the others a
    // would be the to-file and an input at once, and the form has to refuse. The closing "x" and
    // Esc leave that second message and end the run.
    const Case cases[] = {
        {"the from-file moves away from the name the to-file takes",
         names(a, nodir, layout) + "x" + retype(b) + "\t" + retype(a) + "\r", "", "xyz\n"},
        {"the to-file mended to the open from-file",
         names(a, nodir, layout) + "x" + "\t" + retype(a) + "\r" + "x\x1b", "Can't create " + a,
         ""},
        {"the from-file changed to the open to-file",
         names(b, a, dir.file("none.txt")) + "x" + retype(a) + "\t\t" + retype(layout) + "\r" +
             "x\x1b",
         "Can't create " + a, ""},
        {"the instruction-file changed to the open to-file",
         names(b, a, dir.file("none.txt")) + "x" + "\t\t" + retype(a) + "\r" + "x\x1b",
         "Can't create " + a, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snapshots.clear();
        StepResult step = run(c.keys);
        // Holds also where pass 1 opened a as the to-file: opening must leave the old contents
        // alone, and emptying is a separate, later step.
        EXPECT_EQ(read_file(a), "precious\r\n") << "never emptied while the form runs";
        if (c.message.empty()) {
            ASSERT_EQ(step.status, -1) << step.console;
            // Compares the files behind the streams, not their names.
            EXPECT_FALSE(stream_same_file(to.stream, from.stream));
            EXPECT_FALSE(stream_same_file(to.stream, instructions.stream));
            // What the run does next: the to-file is emptied, and the from-file still has
            // all its lines.
            EXPECT_EQ(stream_empty_file(to.stream), 0);
            EXPECT_EQ(first_line(from.stream), c.from_line);
            EXPECT_EQ(read_file(b), "xyz\r\n");
        } else {
            EXPECT_EQ(step.status, 11) << "ended with Esc, never a completion over lost data";
            // The second message's wait took the "x" and the form's last wait took the Esc, so the
            // message is the last snapshot but one.
            const Snapshot& last = snapshots[snapshots.size() - 2];
            EXPECT_EQ(last.rows[24].substr(10, c.message.size()), c.message);
        }
        // The first case empties a and leaves its files open, so the next case needs closed
        // streams and a's text put back.
        close_files();
        write_file(a, "precious\r\n");
    }
}

// A path of more than 300 characters under the test's folder, its folders made.
std::string deep_path(const std::string& base, const std::string& leaf) {
    // The twelve folders add 10 * 24 + 2 * 25 = 290 characters to the base. mkdir makes one level
    // at a time, hence a call in each turn; on a second call with the same base the folders are
    // already there, and its result is not looked at.
    std::string path = base;
    for (int i = 0; i < 12; ++i) {
        path += "/folder-" + std::to_string(i) + "-of-a-long-path";
        mkdir(path.c_str(), 0755);
    }
    return path + "/" + leaf;
}

TEST_F(FileFormTest, ANameLongerThanItsField) {
    const std::string from_path = deep_path(dir.path(), "from.txt");
    ASSERT_GT(from_path.size(), 300u);
    write_file(from_path, "abc\r\n");
    // Typed, Home and End: the field shows the part of the name around the cursor.
    StepResult step = run(from_path + "\x1b[H" + "\x1b[F" + "\t" + dir.file("to.csv") + "\t" +
                          dir.file("layout.txt") + "\r");
    EXPECT_EQ(step.status, -1) << step.console;
    EXPECT_EQ(std::string(from.whole_name()), from_path) << "the whole name is opened";
    // The name member holds at most the first 64 characters; whole_name() gives the full path.
    EXPECT_EQ(std::string(from.name), from_path.substr(0, 64)) << "and shown cut";
    EXPECT_EQ(first_line(from.stream), "abc\n");
    const size_t n = from_path.size();
    ASSERT_GE(snapshots.size(), n + 3);
    // After the last character typed, the cursor stands on the last cell, after the name.
    const Snapshot& typed = snapshots[n];
    // With the cursor after the name in the 51st cell, 50 cells are left for the end of the name.
    EXPECT_EQ(typed.rows[8].substr(29), from_path.substr(n - 50) + " ");
    EXPECT_EQ(typed.cursor_column, 79);
    const Snapshot& home = snapshots[n + 1];
    EXPECT_EQ(home.rows[8].substr(29), from_path.substr(0, 51));
    EXPECT_EQ(home.cursor_column, 29);
    const Snapshot& end = snapshots[n + 2];
    EXPECT_EQ(end.rows[8].substr(29), from_path.substr(n - 50) + " ");
    EXPECT_EQ(end.cursor_column, 79);
    const Snapshot& left = snapshots[n + 3];
    EXPECT_EQ(left.rows[8].substr(29), from_path.substr(0, 51)) << "the field left shows the start";
    EXPECT_EQ(left.cursor_row, 10);

    // A long name that cannot be opened: the message shows it cut, as for a short one.
    close_files();
    // Without this, message_snapshot() and the indexes would still look at the first run's waits.
    snapshots.clear();
    const std::string missing = deep_path(dir.path(), "missing.txt");
    step = run(missing + "\r");
    EXPECT_EQ(step.status, 11);
    const Snapshot* message = message_snapshot();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->rows[24].substr(10), ("Can't open (or find) " + missing).substr(0, 70));
    EXPECT_EQ(message->past_the_screen.substr(0, 10),
              ("Can't open (or find) " + missing).substr(70, 10));
}

TEST_F(FileFormTest, AllThePathATypedNameCanHave) {
    // The name takes the system's whole path limit; the rest of a paste stays in the last
    // cell, and the name is opened as it stands (the system refuses it: too long).
    std::string name = "./" + std::string(PATH_MAX + 20, 'n');
    // The name has PATH_MAX + 22 characters, more than the field can take, and no key may write
    // beyond its room.
    StepResult step = run(name + "\r");
    EXPECT_EQ(step.status, 11);
    EXPECT_EQ(std::string(from.name), name.substr(0, 64));
    const Snapshot* message = message_snapshot();
    ASSERT_NE(message, nullptr);
    // Enter was pressed with the cursor at the end, so the field still shows the tail; its start
    // would show "./".
    EXPECT_EQ(message->rows[8].substr(29), std::string(51, 'n'));
}

TEST(ExpandHome, AsAShellTakesIt) {
    const char* saved = getenv("HOME");
    // Copied, because the pointer from getenv may no longer hold the old value after setenv.
    std::string saved_home = saved != nullptr ? saved : "";
    setenv("HOME", "/home/anna", 1);
    struct Case {
        const char* typed;
        const char* whole;
    };
    // Only a lone ~ or a leading ~/ is replaced, and the rest follows unchanged, so "~/" keeps its
    // slash. A ~ before a user's name or further on in the path is an ordinary character.
    const Case cases[] = {
        {"~", "/home/anna"},   {"~/kunden2.ins", "/home/anna/kunden2.ins"},
        {"~/", "/home/anna/"}, {"~anna/x.ins", "~anna/x.ins"},
        {"x/~/y", "x/~/y"},    {"./~", "./~"},
        {"CON:", "CON:"},      {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string whole;
        expand_home(c.typed, whole);
        EXPECT_EQ(whole, c.whole);
    }
    // Without HOME, the home folder of the user's entry.
    unsetenv("HOME");
    std::string whole;
    expand_home("~/a", whole);
    const passwd* entry = getpwuid(getuid());
    // A user without an entry in the password file has no folder to compare with, so nothing is
    // checked then.
    if (entry != nullptr) {
        EXPECT_EQ(whole, std::string(entry->pw_dir) + "/a");
    }
    if (saved != nullptr) setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(FileFormTest, TildeIsTheHomeFolder) {
    const char* saved = getenv("HOME");
    std::string saved_home = saved != nullptr ? saved : "";
    setenv("HOME", dir.path().c_str(), 1);
    StepResult step = run(names("~/from.txt", "~/to.csv", "~/layout.txt"));
    EXPECT_EQ(step.status, -1) << step.console;
    EXPECT_EQ(std::string(from.whole_name()), dir.file("from.txt"));
    // The stored name is the expanded one, not the ~ that was typed.
    EXPECT_EQ(std::string(to.name), dir.file("to.csv"));
    EXPECT_EQ(first_line(instructions.stream), "C3 A\n");
    close_files();
    snapshots.clear();
    // A lone ~ becomes the test's folder itself, and the message names that folder in place of the
    // ~.
    step = run(names("~", "~/to.csv", "~/layout.txt"));
    EXPECT_EQ(step.status, 11);
    const Snapshot* message = message_snapshot();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->rows[24].substr(10, 80 - 10),
              ("Can't open (or find) " + dir.path() + " - Press <ENTER> to continue." +
               std::string(70, ' '))
                  .substr(0, 70))
        << "a folder is no from-file";
    if (saved != nullptr) setenv("HOME", saved_home.c_str(), 1);
}

// The run's rule for instruction-file names, as the driver gives it: the file after a word
// and a colon.
const char* after_the_kind(const char* name) {
    // Returns a pointer into the name it was given, so the form can tell which part comes before
    // the file: "kind:~/layout.txt" gives "~/layout.txt", 5 characters on. A name with another
    // beginning comes back whole, even with a colon in it.
    const char* colon = strchr(name, ':');
    return colon != nullptr && strncmp(name, "kind:", 5) == 0 ? colon + 1 : name;
}

TEST_F(FileFormTest, AnInstructionFileNameMayNameItsFileAfterAKind) {
    const char* saved = getenv("HOME");
    std::string saved_home = saved != nullptr ? saved : "";
    setenv("HOME", dir.path().c_str(), 1);
    StepResult step = run(names("~/from.txt", "~/to.csv", "kind:~/layout.txt"), after_the_kind);
    EXPECT_EQ(step.status, -1) << step.console;
    // The ~ is not at the start of the typed name, so it is expanded only because the form applies
    // the rule to the part after the kind.
    EXPECT_EQ(std::string(instructions.whole_name()), "kind:" + dir.file("layout.txt"))
        << "the name kept whole, its file's ~ taken as the home folder";
    EXPECT_EQ(first_line(instructions.stream), "C3 A\n");
    close_files();
    snapshots.clear();
    step = run(names("~/from.txt", "~/to.csv", "kind:missing.txt"), after_the_kind);
    EXPECT_EQ(step.status, 11);
    const Snapshot* message = message_snapshot();
    ASSERT_NE(message, nullptr);
    // 38 characters: 19 for "Can't open or find ", 16 for the name and 3 for " - ". The kind stays
    // in the message.
    EXPECT_EQ(message->rows[24].substr(10, 38), "Can't open or find kind:missing.txt - ");
    if (saved != nullptr) setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(FileFormTest, RawModeEndsOnEveryWayOut) {
    struct Case {
        const char* name;
        std::string keys;
        int status;
    };
    const Case cases[] = {
        {"all open", names(dir.file("from.txt"), dir.file("to.csv"), dir.file("layout.txt")), -1},
        {"Esc", "abc\x1b", 11},
        {"Esc after a message", "\rx\x1b", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepResult step = run(c.keys);
        EXPECT_EQ(step.status, c.status) << step.console;
        // run() builds a new terminal for each case, so exactly one begin and one end belong to
        // this run, also when a message came between.
        EXPECT_EQ(terminal->form_begins(), 1);
        EXPECT_EQ(terminal->form_ends(), 1);
        close_files();
    }
}

TEST_F(FileFormTest, EscEndsTheRun) {
    StepResult step = run("abc\x1b");
    EXPECT_EQ(step.status, 11);
    // The form only raises the fatal and prints nothing itself.
    EXPECT_EQ(step.console, "") << "the run's end reports it";
    for (const NamedFile* file : {&from, &to, &instructions}) {
        EXPECT_EQ(file->stream, EMPTY_STREAM) << "nothing left open";
    }
}

}  // namespace
