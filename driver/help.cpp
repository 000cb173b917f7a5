#include "driver/help.h"

#include <unistd.h>

#include <cstring>

#include "driver/options.h"
#include "driver/report.h"
#include "textio/console.h"
#include "textio/format.h"

namespace {

const char* const HELP_TEXT =
    "Usage: rk [OPTION]... FROM TO INSTRUCTIONS\n"
    "  or:  rk [OPTION]...\n"
    "  or:  rk --check[=FILE] FROM INSTRUCTIONS\n"
    "  or:  rk --preview[=N] FROM INSTRUCTIONS\n"
    "  or:  rk --split=N FROM\n"
    "Translate the fixed-width records of FROM into comma-separated records in TO,\n"
    "following the layout in INSTRUCTIONS: one field per line, a type letter\n"
    "(N number, Z zoned number, C character, B blank, S skip), the width in\n"
    "characters, a name.\n"
    "Without file names, rk asks for them in a full-screen form.\n"
    "With --split=N, rk prints N ranges START:END of whole lines that cut FROM\n"
    "into pieces of about the same size, one a line, for --range to translate.\n"
    "\n"
    "Options may stand anywhere and share one argument (-ctq):\n"
    "  -t<c>      first write a title line of the field names as they are\n"
    "             (<c> is any character but q or Q; -t alone writes no title)\n"
    "  -tq        first write a title line of the field names in double quotes\n"
    "  -w         write each field on a line of its own\n"
    "  -c         standard CSV: a double quote inside a C field is doubled, the\n"
    "             title line names only the fields written, no Ctrl-Z at the end\n"
    "  -f, --force  write the to-file even when its first lines have the layout's\n"
    "             width and the from-file's do not (the names look swapped)\n"
    "  --sync     make the new to-file and its folder reach the disk (fsync) before\n"
    "             the run completes, to survive a power cut\n"
    "  -j N, --jobs=N\n"
    "             -j1 translates on the program's thread alone, -j2 and -j3 with as\n"
    "             many helper threads (more counts as 3); without it, one helper for\n"
    "             each processor that is idle when the run starts (up to 3)\n"
    "  -q         no banner, no progress lines: messages and completion line only\n"
    "  --range=START:END\n"
    "             translate only the lines of FROM, a regular file, that begin at\n"
    "             a byte offset from START up to, not including, END: the title\n"
    "             line only when START is 0, the end mark only in the range that\n"
    "             holds the last line of FROM\n"
    "  -?         show the short usage\n"
    "  -h, --help show this help and exit\n"
    "  --version  show the version and exit\n"
    "-T, -tQ and -W are the same as -t, -tq and -w.\n"
    "\n"
    "Options for exports of other systems (each an argument of its own):\n"
    "  --encoding=NAME   FROM and the names of INSTRUCTIONS are in code page NAME;\n"
    "             C fields and names are written in UTF-8, widths still count\n"
    "             bytes (with UTF-8 they count characters). Usual names: CP437\n"
    "             CP850 CP852 CP858 CP866 CP1250 CP1252 ISO-8859-1 ISO-8859-15\n"
    "             UTF-8 (iconv -l lists all): rk --encoding=CP850 kunden.txt ...\n"
    "  --decimal-comma   in N fields a comma is the decimal mark, points and\n"
    "             blanks between digits group thousands: 1.234,50 gives 1234.50\n"
    "  --select=COLUMN:TEXT  translate only the lines that hold TEXT at COLUMN\n"
    "             (from 1), one record type a run: --select=1:D\n"
    "  --skip=N   pass over the first N lines (report headers): --skip=2\n"
    "  --bom      with -c, first write the UTF-8 byte order mark (for Excel):\n"
    "             rk -ctq --bom --encoding=CP850 kunden.txt kunden.csv kunden.ins\n"
    "  --separator=C     with -c, C between the fields: , ; | or tab (quoted\n"
    "             as CSV does): --separator=;\n"
    "Lines passed over are counted as read; standard error says how many and why.\n"
    "In INSTRUCTIONS, N11.2 has two implied decimals (00000347405 gives 3474.05),\n"
    "and Z9.2 is zoned, its sign overpunched on the last digit ({ A-I plus,\n"
    "} J-R minus): 00003474{ gives 347.40, 0000347J in a Z8.2 gives -34.71.\n"
    "Lines of INSTRUCTIONS whose first character is * or # are comments.\n"
    "INSTRUCTIONS named copybook:FILE, csv:FILE or sas:FILE is made from the COBOL\n"
    "copybook, the schema CSV (column,start,length[,type]) or the SAS INPUT\n"
    "statement in FILE: rk -ctq pay.txt pay.csv copybook:pay.cpy\n"
    "\n"
    "Know the data before and while translating it:\n"
    "  --check    read FROM with the layout and report, instead of translating,\n"
    "             what would not translate faithfully: short and long lines, N\n"
    "             fields that are no numbers, tabs, control bytes, a Ctrl-Z...\n"
    "  --check=FILE  the same, and every problem as a row of CSV in FILE\n"
    "  --strict   a translation that meets such a problem stops (status 13)\n"
    "  --preview, --preview=N  show the layout over the first N records (10)\n"
    "For example:\n"
    "  $ rk --check customers.txt customers.ins\n"
    "  customers.txt:7:25: line shorter than the layout (24 of 66 characters):\n"
    "  Name (C22) \"Short record only\"\n"
    "  customers.txt: 7 lines, 1 problem\n"
    "  $ rk --strict customers.txt customers.csv customers.ins   (status 13, and:)\n"
    "  rk: customers.txt:7:25: line shorter than the layout (24 of 66 characters):\n"
    "  Name (C22) \"Short record only\"\n"
    "  $ rk --preview=1 stock.txt stock.ins\n"
    "  stock.txt: 1 record; the layout has 5 fields, 63 characters\n"
    "  name  |Item   |Description                   |Size (in|On hand|Unit price |\n"
    "  type  |C7     |C30                           |N8      |N7     |N11        |\n"
    "  ruler |....+..|..1....+....2....+....3....+..|..4....+|....5..|..+....6...|\n"
    "  1     |A-1001 |Hex bolt, zinc 1/2\" x 2\"      |     1/2|  1,200|      $0.18|\n"
    "        = \"A-1001\",\"Hex bolt, zinc 1/2\" x 2\"\",5.000000E-1,1200,0.18\n"
    "  blank |      ^|   ^     ^    ^    ^ ^  ^^^^^^|^^^^^   |^^     |^^^^^^     |\n"
    "After a translation, each kind of problem met is one warning on standard error.\n"
    "\n"
    "Devices in place of a file name (in any letter case):\n"
    "  CON:       standard input as an input, standard output as the to-file\n"
    "  PRN:, LST: the to-file goes to the print spooler (lp)\n"
    "\n"
    "A to-file is written as a new file beside it, which takes its name only when\n"
    "the run completes: a run that fails or is killed leaves an existing to-file as\n"
    "it was (a new name empty). Devices, pipes, CON:, PRN: and a to-file with more\n"
    "than one name are written in place.\n"
    "\n"
    "Exit status: 0 translated (or usage shown); 1 wrong arguments; 2, 3, 8 the\n"
    "from-file, to-file, instruction-file cannot be opened (2, 8: or read); 4, 5,\n"
    "6, 7 bad type, bad length, more than 1025 characters, more than 100 fields in\n"
    "the instruction-file; 9 out of memory; 10 a tab in the from-file; 11 the form\n"
    "was left with Esc; 12 a write to the to-file failed.\n"
    "13: --check found a problem, or --strict stopped at one.\n"
    "With --range, 14: a Ctrl-Z ended the input inside the range.\n"
    "\n"
    "The manual: man rk\n";

}  // namespace

void print_help() { write_all(STDOUT_FILENO, HELP_TEXT, strlen(HELP_TEXT)); }

namespace {

enum class Answer { none, help, version };

// The first of -h, --help and --version among the arguments before a --, letters read as the
// parser reads them (-th is a title of h, -j h a number), a letter the table lacks passed over.
Answer first_answer(int count, char** arguments) {
    for (int i = 1; i < count; ++i) {
        const char* argument = arguments[i];
        if (strcmp(argument, "--") == 0) break;
        if (strcmp(argument, "--help") == 0) return Answer::help;
        if (strcmp(argument, "--version") == 0) return Answer::version;
        if (argument[0] != '-' || argument[1] == '-') continue;
        for (const char* p = argument + 1; *p != '\0'; ++p) {
            const OptionEntry* row = nullptr;
            for (const OptionEntry& entry : option_table) {
                if (entry.letter == *p) row = &entry;
            }
            if (row == nullptr) continue;
            if (row->target == &Options::show_help) return Answer::help;
            if (row->kind == OPTION_CHARACTER) {
                if (p[1] != '\0') ++p;
            } else if (row->kind == OPTION_NUMBER) {
                if (p[1] == '\0') ++i;  // its number is the next argument
                break;
            }
        }
    }
    return Answer::none;
}

}  // namespace

bool answer_long_option(int count, char** arguments) {
    Answer answer = first_answer(count, arguments);
    if (answer == Answer::help) {
        print_help();
    } else if (answer == Answer::version) {
        char text[64];
        format_text(text, sizeof text, "rk (%s) %s\n", PROGRAM_NAME, PROGRAM_VERSION);
        write_all(STDOUT_FILENO, text, strlen(text));
    }
    return answer != Answer::none;
}
