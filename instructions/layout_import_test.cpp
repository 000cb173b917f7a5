/*
 * Checks the layout import by exact text: a description goes in as a string, and the layout, the
 * notes or the failure that comes back is compared whole, places included. The tables run row by
 * row through import_layout, with cards() building copybooks in their fixed columns and layout(),
 * notes_of() and failure_of() turning expected and actual results into comparable strings. Since
 * cards() puts seven columns before the text it is given, the character at index i of an ordinary
 * test line is told at column i + 8. The last test goes on from the import to
 * read_imported_instructions, which needs streams_start() to succeed first.
 */
#include "instructions/layout_import.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "instructions/instruction_file.h"
#include "tests/test_support.h"

namespace {

// A copybook as a compiler reads it: sequence numbers in columns 1 to 6 and 73 to 80 of every
// line. Each line is given from column 8; a line that starts with "*", "/", "-" or "D " has
// that character in column 7 instead.
std::string cards(std::initializer_list<std::string> lines) {
    std::string text;
    // The numbers go up by 100 and have to fit in six digits: 000100, 000200 and so on up to
    // 999900, which allows 9999 lines. Past that, 6 minus the number's size would wrap round as an
    // unsigned value and insert would throw.
    int number = 100;
    for (std::string line : lines) {
        char indicator = ' ';
        // The first character decides, so a line of plain code has to begin with a blank or a
        // level number. The indicator is taken off here and put back at column 7 below, which
        // leaves the text after it starting at column 8.
        if (!line.empty() && (line[0] == '*' || line[0] == '/' || line[0] == '-')) {
            indicator = line[0];
            line = line.substr(1);
        } else if (line.rfind("D ", 0) == 0) {
            // Two characters go, the D and the blank after it, where the other indicators lose
            // one. "D   05" therefore puts 05 at column 10, after two blanks. The blank is part of
            // the test so that a line starting with a word in D is not taken for a debugging line.
            indicator = 'D';
            line = line.substr(2);
        }
        std::string card = std::to_string(number).insert(0, 6 - std::to_string(number).size(), '0');
        card += indicator + line;
        // Pads a short card with blanks to column 72 and cuts a long one there, so a test line has
        // room for 65 characters from column 8 and loses the rest without a word. The blanks
        // belong to the card: a literal left open on a line runs on through them to column 72.
        card.resize(72, ' ');
        // Fills columns 73 to 80 with exactly eight characters: the first card gets 100 / 10 +
        // 1000 = 1010, so CUST1010, and the second CUST1020. The substr keeps the number at four
        // digits. Had the import read these columns, the text would turn up in the layouts or
        // break the entries.
        card += "CUST" + std::to_string(number / 10 + 1000).substr(0, 4);
        text += card + "\r\n";
        number += 100;
    }
    return text;
}

// The layout as the import writes it: each field's source line as a comment above it.
std::string layout(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string text;
    // A source may hold line breaks of its own. For an entry on two cards the caller writes "\n*-"
    // inside it, so the second comment line brings its own star and the "* " added here goes
    // before the first line only.
    for (const auto& [source, line] : fields) text += "* " + source + "\n" + line + "\n";
    return text;
}

// One line for each note, "line:column: text", in the order of the vector, so that one comparison
// also catches a note too many, a missing one or a changed order.
std::string notes_of(const ImportResult& result) {
    std::string text;
    for (const ImportNote& note : result.notes) {
        text +=
            std::to_string(note.line) + ":" + std::to_string(note.column) + ": " + note.text + "\n";
    }
    return text;
}

// Gives "status line:column: text", so that one comparison covers the exit status, the place and
// the reason. A failure about an option instead of the text has no place and reads like "1 0:0:
// --record=S: ...".
std::string failure_of(const ImportResult& result) {
    return std::to_string(result.status) + " " + std::to_string(result.failure.line) + ":" +
           std::to_string(result.failure.column) + ": " + result.failure.text;
}

// The widths expected here are bytes of the record, not digits. DISPLAY takes one byte for a digit
// and none for V, so 9(5)V99 is N7.2, and a separate sign adds one, so S9(5)V99 becomes N8.2.
// Packed decimal holds two digits in a byte and keeps half a byte for the sign: S9(7)V99 has 9
// digits, 9 / 2 + 1 = 5, so P5.2, and 9(4) gives 4 / 2 + 1 = 3. Binary counts the digits on both
// sides of V: S9(10)V99 has 12 and takes 8 bytes.
TEST(LayoutImportTest, CopybookClauses) {
    struct Case {
        const char* name;
        std::string copybook;
        std::string layout;
    };
    const Case cases[] = {
        {"text: X, A and repeat counts",
         cards({"01  R.", "    05  A  PIC X(20).", "    05  B  PICTURE IS AAA.",
                "    05  C  PIC X."}),
         layout({{"    05  A  PIC X(20).", "C20 A"},
                 {"    05  B  PICTURE IS AAA.", "C3 B"},
                 {"    05  C  PIC X.", "C1 C"}})},
        {"unsigned DISPLAY numbers, V for the decimals",
         cards({"01  R.", "    05  A  PIC 9(5)V99.", "    05  B  PIC 9(04).",
                "    05  C  PIC 999V9."}),
         layout({{"    05  A  PIC 9(5)V99.", "N7.2 A"},
                 {"    05  B  PIC 9(04).", "N4.0 B"},
                 {"    05  C  PIC 999V9.", "N4.1 C"}})},
        {"signed DISPLAY: zoned, or one byte wider with a separate sign",
         cards({"01  R.", "    05  A  PIC S9(5)V99.", "    05  B  PIC S9(3) SIGN TRAILING.",
                "    05  C  PIC S9(5)V99 SIGN TRAILING SEPARATE CHARACTER.",
                "    05  D  PIC S9(3) SIGN IS LEADING SEPARATE.",
                "    05  E  PIC S9(3) USAGE DISPLAY LEADING SEPARATE."}),
         layout({{"    05  A  PIC S9(5)V99.", "Z7.2 A"},
                 {"    05  B  PIC S9(3) SIGN TRAILING.", "Z3.0 B"},
                 {"    05  C  PIC S9(5)V99 SIGN TRAILING SEPARATE CHARACTER.", "N8.2 C"},
                 {"    05  D  PIC S9(3) SIGN IS LEADING SEPARATE.", "N4.0 D"},
                 {"    05  E  PIC S9(3) USAGE DISPLAY LEADING SEPARATE.", "N4.0 E"}})},
        {"packed decimal",
         cards({"01  R.", "    05  A  PIC S9(7)V99 COMP-3.", "    05  B  PIC 9(4) PACKED-DECIMAL.",
                "    05  C  PIC S9(6) USAGE IS COMPUTATIONAL-3."}),
         layout({{"    05  A  PIC S9(7)V99 COMP-3.", "P5.2 A"},
                 {"    05  B  PIC 9(4) PACKED-DECIMAL.", "P3 B"},
                 {"    05  C  PIC S9(6) USAGE IS COMPUTATIONAL-3.", "P4 C"}})},
        {"binary: 2, 4 or 8 bytes by the digits; COMP big-endian, COMP-5 the machine's",
         cards({"01  R.", "    05  A  PIC S9(4) COMP.", "    05  B  PIC 9(5) BINARY.",
                "    05  C  PIC S9(10)V99 COMP-4.", "    05  D  PIC S9(4) COMP-5.",
                "    05  E  PIC 9(9) COMPUTATIONAL-5.", "    05  F  PIC S9(18) COMPUTATIONAL."}),
         layout({{"    05  A  PIC S9(4) COMP.", "I2B A"},
                 {"    05  B  PIC 9(5) BINARY.", "U4B B"},
                 {"    05  C  PIC S9(10)V99 COMP-4.", "I8.2B C"},
                 {"    05  D  PIC S9(4) COMP-5.", "I2 D"},
                 {"    05  E  PIC 9(9) COMPUTATIONAL-5.", "U4 E"},
                 {"    05  F  PIC S9(18) COMPUTATIONAL.", "I8B F"}})},
        {"floating point", cards({"01  R.", "    05  A  COMP-1.", "    05  B  USAGE IS COMP-2."}),
         layout({{"    05  A  COMP-1.", "F4 A"}, {"    05  B  USAGE IS COMP-2.", "F8 B"}})},
        {"a group's USAGE and SIGN hold for the items under it",
         cards({"01  R.", "    05  G  COMP-3.", "        10  A  PIC S9(5).",
                "    05  H  SIGN LEADING SEPARATE.", "        10  B  PIC S99V9."}),
         layout({{"        10  A  PIC S9(5).", "P3 A"}, {"        10  B  PIC S99V9.", "N4.1 B"}})},
        {"FILLER and an item without a name are passed over",
         cards({"01  R.", "    05  FILLER  PIC X(3).", "    05  PIC 9(2).", "    05  FILLER.",
                "        10  A  PIC X(2).", "        10  FILLER PIC S9(3) COMP-3."}),
         layout({{"    05  FILLER  PIC X(3).", "S3"},
                 {"    05  PIC 9(2).", "S2"},
                 {"        10  A  PIC X(2).", "C2 A"},
                 {"        10  FILLER PIC S9(3) COMP-3.", "S2"}})},
        {"clauses that change no byte; 88 and 66 levels",
         cards({"01  R.", "    05  A  PIC X(4) VALUE 'AB. C' JUSTIFIED RIGHT.",
                "        88  A-SET  VALUES ARE 'X' 'Y' THRU 'Z'.",
                "    05  B  PIC 9(3) VALUE ZERO BLANK WHEN ZERO.",
                "    05  T  OCCURS 2 ASCENDING KEY IS K INDEXED BY T-IX.", "        10  K  PIC X.",
                "    66  AB  RENAMES A THRU B."}),
         layout({{"    05  A  PIC X(4) VALUE 'AB. C' JUSTIFIED RIGHT.", "C4 A"},
                 {"    05  B  PIC 9(3) VALUE ZERO BLANK WHEN ZERO.", "N3.0 B"},
                 {"        10  K  PIC X.", "C1 K-1"},
                 {"        10  K  PIC X.", "C1 K-2"}})},
        {"OCCURS, nested: the outer index first",
         cards({"01  R.", "    05  M  OCCURS 2 TIMES.", "        10  N  PIC X.",
                "        10  AMT  PIC 9 OCCURS 3."}),
         layout({{"        10  N  PIC X.", "C1 N-1"},
                 {"        10  AMT  PIC 9 OCCURS 3.", "N1.0 AMT-1-1"},
                 {"        10  AMT  PIC 9 OCCURS 3.", "N1.0 AMT-1-2"},
                 {"        10  AMT  PIC 9 OCCURS 3.", "N1.0 AMT-1-3"},
                 {"        10  N  PIC X.", "C1 N-2"},
                 {"        10  AMT  PIC 9 OCCURS 3.", "N1.0 AMT-2-1"},
                 {"        10  AMT  PIC 9 OCCURS 3.", "N1.0 AMT-2-2"},
                 {"        10  AMT  PIC 9 OCCURS 3.", "N1.0 AMT-2-3"}})},
        {"REDEFINES: the first form, the area as wide as the widest",
         cards({"01  R.", "    05  A  PIC X(2).", "    05  B  REDEFINES A  PIC 9(4).",
                "    05  C  PIC X."}),
         layout({{"    05  A  PIC X(2).", "C2 A"},
                 {"(the rest of the widest form of A)", "S2"},
                 {"    05  C  PIC X.", "C1 C"}})},
        {"continuation lines: a word and a literal go on",
         cards({"01  R.", "    05  A  PIC X(1", "-           2).",
                "    05  B  PIC X(3) VALUE 'A LITERAL THAT GOES ON TO COLUMN 72", "-    'AND ON'.",
                "    05  C", "-       C  PIC 9."}),
         // Each line of an entry is a comment of its own, a continuation line's - kept.
         layout({{"    05  A  PIC X(1\n*-           2).", "C12 A"},
                 {"    05  B  PIC X(3) VALUE 'A LITERAL THAT GOES ON TO COLUMN 72\n*-    'AND ON'.",
                  "C3 B"},
                 {"    05  C\n*-       C  PIC 9.", "N1.0 CC"}})},
        {"comment lines and debugging lines",
         cards({"* THE RECORD", "/ A NEW PAGE", "01  R.", "D   05  DEBUG  PIC X(9).",
                "    05  A  PIC X."}),
         layout({{"    05  A  PIC X.", "C1 A"}})},
        {"lower case, an elementary 01 and 77 levels", cards({"01  rec-a  pic x(3)."}),
         layout({{"01  rec-a  pic x(3).", "C3 rec-a"}})},
    };
    for (const Case& c : cases) {
        // A failed EXPECT goes on to the next check and the next row, so the trace is what tells
        // which row it belongs to. When a copybook that should pass is refused, failure_of prints
        // the import's own reason beside it.
        SCOPED_TRACE(c.name);
        ImportResult result = import_layout(LayoutKind::COPYBOOK, c.copybook, {});
        EXPECT_EQ(result.status, 0) << failure_of(result);
        EXPECT_EQ(result.layout, c.layout);
    }
}

TEST(LayoutImportTest, SequenceAreasAreNotRead) {
    // Columns 73 to 80 hold what would be a clause; columns 1 to 6 a level number.
    std::string copybook =
        "010000 01  R.                                                           PIC X(9)\n"
        "01     05  A  PIC X(2).                                                 COMP-3.\n";
    ImportResult result = import_layout(LayoutKind::COPYBOOK, copybook, {});
    EXPECT_EQ(result.status, 0) << failure_of(result);
    // The source comment starts at column 8 and stops before the blanks that lead up to column 73,
    // so neither the 01 in front nor the COMP-3. behind shows in it. These lines end in a bare
    // line feed where cards() writes carriage return and line feed; the import reads both.
    EXPECT_EQ(result.layout, "* 05  A  PIC X(2).\nC2 A\n");
}

TEST(LayoutImportTest, APeriodInTheSequenceAreaIsTold) {
    // The picture ends at column 32, and 40 blanks bring COMP-3. to column 73. The entry's period
    // stands there too, so within columns 8 to 72 the entry has none and ends with the text. The
    // clause matters for the width: nine zoned digits take 9 bytes, Z9.2, where packed they would
    // take 9 / 2 + 1 = 5, and a field after AMT would start four bytes off. That is why the layout
    // comes with a warning.
    std::string copybook =
        "       01  R.\n           05  AMT  PIC S9(7)V99" + std::string(40, ' ') + "COMP-3.\n";
    ImportResult result = import_layout(LayoutKind::COPYBOOK, copybook, {});
    EXPECT_EQ(result.layout, "*     05  AMT  PIC S9(7)V99\nZ9.2 AMT\n") << "as a compiler reads it";
    EXPECT_EQ(notes_of(result),
              "2:73: warning: columns 73 to 80 hold 'COMP-3.', which is not read: they are the "
              "sequence area\n");
}

TEST(LayoutImportTest, RedefinesEitherWay) {
    // Three forms of one area: ADDR is 10 bytes wide, PO-BOX 4 and WIDE 12. The area is 12 bytes
    // whichever form is taken, so TAIL keeps its place at byte 13. An S line fills what the taken
    // form leaves: 12 - 10 = 2 for ADDR, 12 - 4 = 8 for PO-BOX, and no line at all for WIDE.
    std::string copybook =
        cards({"01  R.", "    05  ADDR.", "        10  STREET  PIC X(10).",
               "    05  PO-BOX  REDEFINES ADDR.", "        10  BOX  PIC 9(4).",
               "    05  WIDE  REDEFINES ADDR  PIC X(12).", "    05  TAIL  PIC X."});
    ImportResult first = import_layout(LayoutKind::COPYBOOK, copybook, {});
    EXPECT_EQ(first.layout, layout({{"        10  STREET  PIC X(10).", "C10 STREET"},
                                    {"(the rest of the widest form of ADDR)", "S2"},
                                    {"    05  TAIL  PIC X.", "C1 TAIL"}}));
    // The note stands at the level number of the first form, 2:12, and does so as well when
    // --redefine took another one, as for PO-BOX below. It lists the three names so that the user
    // sees what can be chosen.
    EXPECT_EQ(notes_of(first),
              "2:12: note: REDEFINES: took ADDR of ADDR, PO-BOX, WIDE; --redefine=NAME takes "
              "another\n");
    // An empty record name makes no choice of a record. The form is asked for in lower case and
    // still found; the note then gives the name as the copybook spells it.
    ImportResult box = import_layout(LayoutKind::COPYBOOK, copybook, {"", {"po-box"}});
    EXPECT_EQ(box.layout, layout({{"        10  BOX  PIC 9(4).", "N4.0 BOX"},
                                  {"(the rest of the widest form of ADDR)", "S8"},
                                  {"    05  TAIL  PIC X.", "C1 TAIL"}}));
    EXPECT_EQ(notes_of(box),
              "2:12: note: REDEFINES: took PO-BOX of ADDR, PO-BOX, WIDE (--redefine)\n");
    ImportResult wide = import_layout(LayoutKind::COPYBOOK, copybook, {"", {"WIDE"}});
    EXPECT_EQ(wide.layout, layout({{"    05  WIDE  REDEFINES ADDR  PIC X(12).", "C12 WIDE"},
                                   {"    05  TAIL  PIC X.", "C1 TAIL"}}));
    // A form that no layout reads does not matter while another is taken.
    std::string leading = cards(
        {"01  R.", "    05  A  PIC X(3).", "    05  B  REDEFINES A  PIC S9(3) SIGN LEADING."});
    EXPECT_EQ(import_layout(LayoutKind::COPYBOOK, leading, {}).status, 0);
    ImportResult taken = import_layout(LayoutKind::COPYBOOK, leading, {"", {"B"}});
    // The place is the clause, not the item: SIGN begins at index 34 of its line, and 34 + 8 = 42.
    EXPECT_EQ(failure_of(taken),
              "4 3:42: SIGN LEADING without SEPARATE: no layout form reads a sign overpunched on "
              "the first digit");
}

TEST(LayoutImportTest, SeveralRecords) {
    // DETAIL holds a SYNC that the import refuses, yet HEADER and COUNTER are both taken from this
    // same copybook: a record is refused for its own clauses, not for those of its neighbours. The
    // 77 level counts as a record beside the two 01 levels, which makes the 3 of the notes.
    std::string copybook = cards({"01  HEADER.", "    05  H-DATE  PIC 9(8).", "01  DETAIL.",
                                  "    05  D-AMT  PIC S9(5)V99 SYNC.", "77  COUNTER  PIC 9(4)."});
    ImportResult first = import_layout(LayoutKind::COPYBOOK, copybook, {});
    EXPECT_EQ(first.layout, layout({{"    05  H-DATE  PIC 9(8).", "N8.0 H-DATE"}}));
    // The note stands at the level number of the record taken, 1:8 for HEADER and 5:8 for COUNTER
    // below. The hint about --record=NAME is there while the choice was left to the import and
    // goes once the user has made it.
    EXPECT_EQ(notes_of(first),
              "1:8: note: the copybook holds 3 records (HEADER, DETAIL, COUNTER); took HEADER; "
              "--record=NAME takes another\n");
    ImportResult counter = import_layout(LayoutKind::COPYBOOK, copybook, {"counter", {}});
    EXPECT_EQ(counter.layout, layout({{"77  COUNTER  PIC 9(4).", "N4.0 COUNTER"}}));
    EXPECT_EQ(notes_of(counter),
              "5:8: note: the copybook holds 3 records (HEADER, DETAIL, COUNTER); took COUNTER\n");
    // D-AMT is a DISPLAY item with no binary field near it, and SYNC is refused all the same: the
    // import does not work out whether the clause would really add slack bytes.
    ImportResult detail = import_layout(LayoutKind::COPYBOOK, copybook, {"DETAIL", {}});
    EXPECT_EQ(failure_of(detail),
              "4 4:36: SYNC: the slack bytes it puts before binary fields are not known to the "
              "layout");
}

TEST(LayoutImportTest, OccursDependingOnTakesTheMostWithAWarning) {
    std::string copybook =
        cards({"01  R.", "    05  N  PIC 9.", "    05  T  OCCURS 1 TO 3 TIMES DEPENDING ON N.",
               "        10  V  PIC X(2)."});
    // The layout is 1 + 3 * 2 = 7 bytes long, while a record with N = 1 holds 1 + 2 = 3. Nothing
    // follows T in this copybook, so no field can shift, and the warning is given even so.
    ImportResult result = import_layout(LayoutKind::COPYBOOK, copybook, {});
    EXPECT_EQ(result.layout, layout({{"    05  N  PIC 9.", "N1.0 N"},
                                     {"        10  V  PIC X(2).", "C2 V-1"},
                                     {"        10  V  PIC X(2).", "C2 V-2"},
                                     {"        10  V  PIC X(2).", "C2 V-3"}}));
    EXPECT_EQ(notes_of(result),
              "3:19: warning: OCCURS DEPENDING ON: the layout holds all 3 copies of T, the most; "
              "in a record that holds fewer, the fields after them stand elsewhere\n");
}

// The rows keep to one rule for the status: 5 where a number is wanted and something else stands
// there (X(A), OCCURS TWICE), 1 where --record or --redefine names nothing, 4 for the rest. A
// change of wording in a message breaks its row, since the whole text is compared.
TEST(LayoutImportTest, CopybookRefusals) {
    struct Case {
        const char* name;
        std::string copybook;
        ImportChoices choices;
        std::string failure;
    };
    // The place points at the part that cannot be read: 2:12 is the level number, for a fault of
    // the item as a whole, 2:23 its picture, and X(A) is told at its parenthesis in column 24. The
    // open literal is told at 2:72, where the card ends, not at its quote in column 31. The rows
    // for column 7 and for text past column 80 write their lines by hand, because cards() fills
    // the one and cuts at 72 before the other.
    const Case cases[] = {
        {"SIGN LEADING without SEPARATE",
         cards({"01  R.", "    05  A  PIC S9(3) SIGN LEADING."}),
         {},
         "4 2:29: SIGN LEADING without SEPARATE: no layout form reads a sign overpunched on the "
         "first digit"},
        {"SYNC",
         cards({"01  R.", "    05  A  PIC S9(4) COMP SYNC."}),
         {},
         "4 2:34: SYNC: the slack bytes it puts before binary fields are not known to the layout"},
        {"COPY",
         cards({"01  R.", "    COPY CUSTADDR."}),
         {},
         "4 2:12: COPY: the copybook it names is not read; put its text in place of the COPY "
         "statement"},
        {"P scaling",
         cards({"01  R.", "    05  A  PIC 9(3)PP."}),
         {},
         "4 2:23: PICTURE 9(3)PP: P scales the value, and no layout form writes a value scaled"},
        {"an edited picture",
         cards({"01  R.", "    05  A  PIC ZZ9.99-."}),
         {},
         "4 2:23: PICTURE ZZ9.99-: 'Z' makes an edited picture, which no layout form reads"},
        {"more decimals than a layout form holds",
         cards({"01  R.", "    05  A  PIC V9(10)."}),
         {},
         "4 2:23: PICTURE V9(10) has 10 decimals, more than the 9 of a layout form"},
        {"binary of more than 18 digits",
         cards({"01  R.", "    05  A  PIC 9(19) COMP."}),
         {},
         "4 2:23: PICTURE 9(19): binary items hold at most 18 digits"},
        {"text that is not DISPLAY",
         cards({"01  R.", "    05  A  PIC X(4) COMP-3."}),
         {},
         "4 2:23: PICTURE X(4) is text, and text is DISPLAY"},
        {"a clause the import does not know",
         cards({"01  R.", "    05  A  PIC X GLOBAL."}),
         {},
         "4 2:25: 'GLOBAL' is no clause that the import knows"},
        {"USAGE of no layout form",
         cards({"01  R.", "    05  A  USAGE POINTER."}),
         {},
         "4 2:25: USAGE POINTER has no layout form"},
        {"an elementary item without PICTURE",
         cards({"01  R.", "    05  A."}),
         {},
         "4 2:12: A has no PICTURE and no items under it"},
        {"a bad repeat count",
         cards({"01  R.", "    05  A  PIC X(A)."}),
         {},
         "5 2:24: PICTURE X(A): a repeat count is a number in parentheses"},
        {"OCCURS without a number",
         cards({"01  R.", "    05  A  PIC X OCCURS TWICE."}),
         {},
         "5 2:32: OCCURS takes a number"},
        {"code in column 7",
         "      01  R.\n",
         {},
         "4 1:7: column 7 holds '0', not a blank, * or / (a comment), - (a continuation) or D; "
         "the code of a copybook stands in columns 8 to 72"},
        {"text past column 80",
         "       01  R.\n           05  AMT  PIC S9(7)V99" + std::string(48, ' ') + "COMP-3.\n",
         {},
         "4 2:81: text after column 80: the code of a copybook stands in columns 8 to 72, and a "
         "line that goes on past them would be cut"},
        {"a tab",
         cards({"01  R.", "    05\tA  PIC X."}),
         {},
         "4 2:14: a tab in columns 7 to 72, where the columns of a copybook count"},
        {"level 50",
         cards({"01  R.", "    50  A  PIC X."}),
         {},
         "4 2:12: level 50 (levels are 01 to 49, 66, 77 and 88)"},
        {"an item under no record",
         cards({"    05  A  PIC X."}),
         {},
         "4 1:12: level 5 stands under no 01 level"},
        {"REDEFINES of an item that is not right before it",
         cards(
             {"01  R.", "    05  A  PIC X.", "    05  B  PIC X.", "    05  C REDEFINES A PIC X."}),
         {},
         "4 4:12: REDEFINES A: the item it redefines stands right before it, at its level"},
        {"a literal that is not closed",
         cards({"01  R.", "    05  A  PIC X VALUE 'OPEN"}),
         {},
         "4 2:72: a literal is not closed"},
        {"no record at all",
         cards({"* NOTHING"}),
         {},
         "4 1:1: the copybook describes no record (no 01 level)"},
        {"--record that names none",
         cards({"01  R.", "    05  A  PIC X."}),
         {"S", {}},
         "1 0:0: --record=S: the copybook holds no such record (it holds R)"},
        {"--redefine that names none",
         cards({"01  R.", "    05  A  PIC X."}),
         {"", {"B"}},
         "1 0:0: --redefine=B: no item of the record by that name redefines another or is "
         "redefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult result = import_layout(LayoutKind::COPYBOOK, c.copybook, c.choices);
        EXPECT_EQ(failure_of(result), c.failure);
        EXPECT_EQ(result.layout, "") << "no layout after a failure";
    }
}

// The last two rows stand on either side of the line limit. "C5 " and a name of 1020 characters
// make 1023, which is taken; the name of 1017 + 7 = 1024 characters is refused. The limit is for
// the field's line: the source comment above the longest name is 2 + 1020 + 4 = 1026 characters
// long and passes.
TEST(LayoutImportTest, SchemaCsv) {
    struct Case {
        const char* name;
        std::string schema;
        std::string layout;  // empty: refused
        std::string failure;
    };
    // Starts count from 1 in the first and third rows, so A at start 3 leaves a gap of 2 before
    // it. In the second row ID starts at 0, and the rest follows from there: 0 + 5 is AMOUNT's
    // start, 5 + 8 = 13 that of the zoned field. Fields are put in order of start, not of row, and
    // the blank line is skipped. In the first row NAME ends before 6 + 20 = 26, and CITY at 30
    // leaves an S4. The type's letter may be in lower case, and its width has to agree with the
    // length.
    const Case cases[] = {
        {"csvkit's form, gaps as S fields", "column,start,length\nID,1,5\nNAME,6,20\nCITY,30,10\n",
         layout({{"ID,1,5", "C5 ID"},
                 {"NAME,6,20", "C20 NAME"},
                 {"(start 26, length 4: no field)", "S4"},
                 {"CITY,30,10", "C10 CITY"}}),
         ""},
        {"any order, starts from 0, a type, rows out of order",
         "length,type,start,name\r\n8,N8.2,5,AMOUNT\r\n5,,0,ID\r\n\r\n2,z,13,\"SIGN, ZONED\"\r\n",
         layout({{"5,,0,ID", "C5 ID"},
                 {"8,N8.2,5,AMOUNT", "N8.2 AMOUNT"},
                 {"2,z,13,\"SIGN, ZONED\"", "Z2 SIGN, ZONED"}}),
         ""},
        {"a gap before the first field", "name,start,length,type\nA,3,2,N\nB,5,1,B\n",
         layout(
             {{"(start 1, length 2: no field)", "S2"}, {"A,3,2,N", "N2 A"}, {"B,5,1,B", "B1 B"}}),
         ""},
        {"overlapping fields", "column,start,length\nA,1,5\nB,4,3\n", "",
         "4 3:1: start 4, length 3 overlaps 'A' of line 2 (start 1, length 5)"},
        {"a length that is no number", "column,start,length\nA,1,five\n", "",
         "5 2:5: length 'five' is no number from 1 up"},
        {"a start that is no number", "column,start,length\nA,-1,5\n", "",
         "5 2:3: start '-1' is no number"},
        {"a type of another width", "column,start,length,type\nA,1,5,N6\n", "",
         "4 2:7: type N6 is 6 wide, the length 5"},
        {"a type that is no layout letter", "column,start,length,type\nA,1,5,DATE\n", "",
         "4 2:7: type 'DATE' is no layout letter with its decimals (C, N, N9.2, Z, Z7.2, B, S)"},
        {"a header without start", "column,begin,length\nA,1,5\n", "",
         "4 1:1: the header names no column (or name), start and length"},
        {"too few cells", "column,start,length\nA,1\n", "",
         "4 2:1: the line holds fewer cells than the header names"},
        {"a control byte in a name", "column,start,length\n\"A\x1a\",1,5\n", "",
         "4 2:1: the name 'A?' holds a control byte"},
        {"a name longer than a layout line",
         "column,start,length\n" + std::string(1017, 'A') + "C5 TAIL,1,5\n", "",
         "4 2:1: a name of 1024 characters makes a layout line longer than the 1023 characters "
         "that one holds"},
        {"the longest name a layout line holds",
         "column,start,length\n" + std::string(1020, 'A') + ",1,5\n",
         layout({{std::string(1020, 'A') + ",1,5", "C5 " + std::string(1020, 'A')}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult result = import_layout(LayoutKind::CSV, c.schema, {});
        // The branch goes by the failure: a row without one has to pass and give its layout, a row
        // with one is compared by its status, place and reason.
        if (c.failure.empty()) {
            EXPECT_EQ(result.status, 0) << failure_of(result);
            EXPECT_EQ(result.layout, c.layout);
        } else {
            EXPECT_EQ(failure_of(result), c.failure);
        }
    }
}

// One INPUT statement makes the layout, the first: the word inside the comment statement does not
// count, and the second INPUT with OTHER is passed over. The width of an informat is already in
// bytes, so PD3.2 gives P3.2, with none of the digit counting that a copybook's COMP-3 needs. IB
// and PIB give I4 and U2.1, without the B that COMP gets.
TEST(LayoutImportTest, SasInputStatement) {
    struct Case {
        const char* name;
        std::string program;
        std::string layout;
        std::string failure;
    };
    // The first row follows a column pointer. ID takes columns 1 to 5 and NAME 6 to 25, so @30
    // leaves 26 to 29 as S4. AMT takes 30 to 37, +1 steps over 38, and ZONED takes 39 to 42. @44
    // leaves 43 as S1, and from there PACKED, BIN, UBIN, CODE and TXT follow without a gap up to
    // column 57. In column input, S at 13 alone is one byte wide, and the fields come out by
    // column: AGE, INCOME, STATE, S.
    const Case cases[] = {
        {"pointers and informats; the rest of the program passed over",
         "/* setup */\nDATA a; INFILE 'x.dat';\n* input in a comment; ;\n"
         "input @1 ID 5. @6 NAME $20. /* the name */\n"
         "  @30 AMT 8.2 +1 ZONED ZD4.2 @44 PACKED PD3.2 BIN IB4. UBIN PIB2.1\n"
         "  CODE $EBCDIC3. TXT $CHAR2.;\nINPUT @1 OTHER $80.;\nRUN;\n",
         layout({{"@1 ID 5.", "N5.0 ID"},
                 {"@6 NAME $20.", "C20 NAME"},
                 {"(columns 26 to 29: no field)", "S4"},
                 {"@30 AMT 8.2", "N8.2 AMT"},
                 {"(column 38: no field)", "S1"},
                 {"+1 ZONED ZD4.2", "Z4.2 ZONED"},
                 {"(column 43: no field)", "S1"},
                 {"@44 PACKED PD3.2", "P3.2 PACKED"},
                 {"BIN IB4.", "I4 BIN"},
                 {"UBIN PIB2.1", "U2.1 UBIN"},
                 {"CODE $EBCDIC3.", "C3 CODE"},
                 {"TXT $CHAR2.", "C2 TXT"}}),
         ""},
        {"column input, in any order", "INPUT STATE $ 11-12 AGE 1-3 INCOME 4-10 .2 S $ 13;",
         layout({{"AGE 1-3", "N3.0 AGE"},
                 {"INCOME 4-10 .2", "N7.2 INCOME"},
                 {"STATE $ 11-12", "C2 STATE"},
                 {"S $ 13", "C1 S"}}),
         ""},
        {"list input", "INPUT NAME $ AGE;", "",
         "4 1:14: 'AGE' after NAME is no columns (a-b) nor an informat that the import reads ($w. "
         "w.d ZDw.d PDw.d IBw.d PIBw.d $EBCDICw.)"},
        {"an informat it does not read", "INPUT @1 D MMDDYY8.;", "",
         "4 1:12: 'MMDDYY8.' after D is no columns (a-b) nor an informat that the import reads "
         "($w. w.d ZDw.d PDw.d IBw.d PIBw.d $EBCDICw.)"},
        {"more decimals than the columns hold digits", "INPUT ID 1-3 .5;", "",
         "4 1:10: ID 1-3 .5: 5 decimals, more than the 3 digits of the field"},
        {"more decimals than an informat holds digits", "INPUT @1 ID 2.5 Z ZD1.2;", "",
         "4 1:13: '2.5' after ID: 5 decimals, more than the 2 digits of the field"},
        {"columns read twice", "INPUT A 1-5 B 3-4;", "",
         "4 1:13: columns 3 to 4 overlaps 'A' of line 1 (columns 1 to 5)"},
        {"a record of several lines", "INPUT A 1-5 / B 1-5;", "",
         "4 1:13: /: a record of several lines has no layout of one line"},
        {"a trailing @", "INPUT TYPE $1. @;", "",
         "4 1:16: a trailing @ holds the line for another INPUT statement, and one layout is one "
         "INPUT statement"},
        {"no INPUT statement", "DATA a; SET b; RUN;", "",
         "4 1:1: the program holds no INPUT statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResult result = import_layout(LayoutKind::SAS, c.program, {});
        if (c.failure.empty()) {
            EXPECT_EQ(result.status, 0) << failure_of(result);
            EXPECT_EQ(result.layout, c.layout);
        } else {
            EXPECT_EQ(failure_of(result), c.failure);
        }
    }
}

// A choice that has no meaning for the kind is refused instead of dropped, so a user who gives
// --record with a schema learns that it did nothing. The fault lies in the options, so the place
// is 0:0.
TEST(LayoutImportTest, ChoicesAreACopybooksOnly) {
    ImportResult result = import_layout(LayoutKind::CSV, "column,start,length\nA,1,1\n", {"R", {}});
    EXPECT_EQ(failure_of(result), "1 0:0: --record and --redefine choose in a copybook only");
    result = import_layout(LayoutKind::SAS, "INPUT A 1;", {"", {"B"}});
    EXPECT_EQ(failure_of(result), "1 0:0: --record and --redefine choose in a copybook only");
}

TEST(LayoutImportTest, NamesThatAskForAnImport) {
    struct Case {
        const char* name;
        LayoutKind kind;
        const char* file;
    };
    // The word has to start the name and be in lower case, which is why "./copybook:" and
    // "Copybook:" are plain files. The first colon divides, and later ones belong to the file:
    // "sas:c:\\x" gives "c:\\x". A colon alone asks for nothing, as "CON:" shows.
    const Case cases[] = {
        {"copybook:CUST.cpy", LayoutKind::COPYBOOK, "CUST.cpy"},
        {"csv:schema.csv", LayoutKind::CSV, "schema.csv"},
        {"sas:setup.sas", LayoutKind::SAS, "setup.sas"},
        {"sas:c:\\x", LayoutKind::SAS, "c:\\x"},
        {"./copybook:CUST.cpy", LayoutKind::NONE, nullptr},
        {"Copybook:CUST.cpy", LayoutKind::NONE, nullptr},
        {"layout.ins", LayoutKind::NONE, nullptr},
        {"CON:", LayoutKind::NONE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* file = nullptr;
        EXPECT_EQ(layout_kind_of_name(c.name, &file), c.kind);
        // A null in the table means that *file is not looked at, so these rows say nothing about
        // what it holds after NONE.
        if (c.file != nullptr) {
            EXPECT_STREQ(file, c.file);
        }
    }
}

// The import read as an instruction-file: the comments pass, and a form that the reader does
// not take is told at the copybook's line.
TEST(LayoutImportTest, TheReaderTakesTheLayoutAndTellsFaultsAtTheSource) {
    ASSERT_TRUE(streams_start());
    NamedFile instructions;
    // The name here keeps its "copybook:" prefix. The reader gets the bare "cust.cpy" as an
    // argument of its own, and that is the name the failure's place below begins with.
    strcpy(instructions.name, "copybook:cust.cpy");
    std::string copybook = cards({"01  R.", "    05  ID  PIC 9(4).", "    05  NAME PIC X(6).",
                                  "    05  BAL  PIC S9(3)V99."});
    ImportResult imported = import_layout(LayoutKind::COPYBOOK, copybook, {});
    auto table = std::make_unique<FieldTable>();
    // The -1 stays if the step ends before the reader returns, so the check for 15 also shows that
    // it came back with a value.
    int16_t total = -1;
    // A step that runs to its end has status -1 here. One that fails has the exit status, with the
    // place and the reason together in result.place.
    test_support::StepResult result = test_support::run_step(
        [&] { total = read_imported_instructions(instructions, "cust.cpy", imported, *table); });
    EXPECT_EQ(result.status, -1) << result.place;
    // ASSERT ends the test here, so that the checks below do not read fields the reader never
    // filled.
    ASSERT_EQ(table->count, 3);
    EXPECT_EQ(table->fields[0].type, 'N');
    EXPECT_EQ(table->fields[0].decimals, 0);
    EXPECT_STREQ(table->fields[1].name, "NAME");
    EXPECT_EQ(table->fields[2].type, 'Z');
    EXPECT_EQ(table->fields[2].length, 5);
    EXPECT_EQ(table->fields[2].decimals, 2);
    // The reader prints nothing: the driver tells what it read.
    EXPECT_EQ(total, 15);
    EXPECT_EQ(result.console, "");

    std::string packed =
        cards({"01  R.", "    05  ID  PIC 9(4).", "    05  BAL  PIC S9(7)V99 COMP-3."});
    // The import takes COMP-3 without complaint. It is the reader that refuses the P field, called
    // here without limits of the caller's choosing.
    imported = import_layout(LayoutKind::COPYBOOK, packed, {});
    // A new table, so that the second read does not start from the three fields of the first.
    table = std::make_unique<FieldTable>();
    result = test_support::run_step(
        [&] { read_imported_instructions(instructions, "cust.cpy", imported, *table); });
    // P5.2 BAL is the fourth line of the layout, after two comments and ID's line, but the failure
    // is told at 3:12, BAL's level number in the copybook. That place comes from the sources the
    // import keeps for each layout line, so the two have to stay in step. The layout's own line is
    // quoted at the end of the message.
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.place,
              "cust.cpy:3:12: field type 'P' is read from records without line ends "
              "(--records=fixed, v or vb): its bytes may hold line ends, in the layout line "
              "'P5.2 BAL' made from it");
}

}  // namespace
