/*
 * Turns the arguments of rk into a CommandLine, and builds the help and the manual's option
 * section from the same table, so that one row serves to read an option and to describe it.
 * read_command_line first asks first_answer for a help or version request, then read_split for the
 * --split form, and only then walks the arguments itself, through read_long and read_letters.
 * These find a row by name or by letter and hand it to apply, which checks the value and writes it
 * into the Options. A refused argument is noted in the CommandLine and ends the walk; nothing is
 * printed here, the caller gets the reason as data. A new option therefore needs a row in the
 * table and a case in apply.
 */
#include "driver/command_line.h"

#include <cstring>

#include "instructions/layout_import.h"
#include "translate/preview.h"

namespace {

// The texts of --help and of the manual around the options of each group.
constexpr const char* HELP_HEAD = R"rk(Usage: rk [OPTION]... FROM TO INSTRUCTIONS
  or:  rk [OPTION]...
  or:  rk --check[=FILE] FROM INSTRUCTIONS
  or:  rk --preview[=N] FROM INSTRUCTIONS
  or:  rk --split=N FROM
  or:  rk --layout-from=KIND:FILE [--record=NAME] [--redefine=NAME]...
Translate the fixed-width records of FROM into comma-separated records in TO,
following the layout in INSTRUCTIONS: one field per line, a type letter
(N number, Z zoned number, D date, C character, B blank, S skip), the width in
characters, a name.
Without file names, rk asks for them in a full-screen form.
With --split=N, rk prints N ranges START:END of whole lines that cut FROM
into pieces of about the same size, one a line, for --range to translate.

Options may stand anywhere and share one argument (-ctq):
)rk";
// Follows the help of the main group and ends with the heading of the next one: each group's tail
// but the last introduces the group after it, so the order of the tails in help_text matters as
// much as their text.
constexpr const char* HELP_MAIN_TAIL = R"rk(-T, -tQ and -W are the same as -t, -tq and -w.

Options for exports of other systems (each an argument of its own):
)rk";
// Explains the export options, then ends with the heading of the data group. The zoned example
// reads J as a minus with the digit 1, so 0000347J holds the digits 00003471, and two decimals
// make it -34.71.
constexpr const char* HELP_EXPORTS_TAIL =
    R"rk(Lines passed over are counted as read; standard error says how many and why.
In INSTRUCTIONS, N11.2 has two implied decimals (00000347405 gives 3474.05),
and Z9.2 is zoned, its sign overpunched on the last digit ({ A-I plus,
} J-R minus): 00003474{ gives 347.40, 0000347J in a Z8.2 gives -34.71.
D8.YYYYMMDD is a date written YYYY-MM-DD (also YYMMDD, MMDDYY, DDMMYY,
DDMMYYYY, MMDDYYYY, Julian YYDDD, YYYYDDD, CYYDDD, and with separators:
D10.DD.MM.YYYY); blanks, zeros and nines are no date and are written empty.
Lines of INSTRUCTIONS whose first character is * or # are comments.
INSTRUCTIONS named copybook:FILE, csv:FILE or sas:FILE is made from the COBOL
copybook, the schema CSV (column,start,length[,type]) or the SAS INPUT
statement in FILE: rk -ctq pay.txt pay.csv copybook:pay.cpy

Know the data before and while translating it:
)rk";
// Closes the help. The sample runs and the list of exit statuses are plain text that nothing here
// derives from the code, so a changed message or status has to be changed here by hand. In a raw
// string every line end and blank is printed as it stands, which keeps the ruler of the preview in
// line.
constexpr const char* HELP_DATA_TAIL = R"rk(For example:
  $ rk --check customers.txt customers.ins
  customers.txt:7:25: line shorter than the layout (24 of 66 characters):
  Name (C22) "Short record only"
  customers.txt: 7 lines, 1 problem
  $ rk --strict customers.txt customers.csv customers.ins   (status 13, and:)
  rk: customers.txt:7:25: line shorter than the layout (24 of 66 characters):
  Name (C22) "Short record only"
  $ rk --preview=1 stock.txt stock.ins
  stock.txt: 1 record; the layout has 5 fields, 63 characters
  name  |Item   |Description                   |Size (in|On hand|Unit price |
  type  |C7     |C30                           |N8      |N7     |N11        |
  ruler |....+..|..1....+....2....+....3....+..|..4....+|....5..|..+....6...|
  1     |A-1001 |Hex bolt, zinc 1/2" x 2"      |     1/2|  1,200|      $0.18|
        = "A-1001","Hex bolt, zinc 1/2" x 2"",5.000000E-1,1200,0.18
  blank |      ^|   ^     ^    ^    ^ ^  ^^^^^^|^^^^^   |^^     |^^^^^^     |
After a translation, each kind of problem met is one warning on standard error.

Devices in place of a file name (in any letter case):
  CON:       standard input as an input, standard output as the to-file
  PRN:, LST: the to-file goes to the print spooler (lp)

A to-file is written as a new file beside it, which takes its name only when
the run completes: a run that fails or is killed leaves an existing to-file as
it was (a new name empty). Devices, pipes, CON:, PRN: and a to-file with more
than one name are written in place.

Exit status: 0 translated (or usage shown); 1 wrong arguments; 2, 3, 8 the
from-file, to-file, instruction-file cannot be opened (2, 8: or read); 4, 5,
6, 7 bad type, bad length, more than 1025 characters, more than 100 fields in
the instruction-file; 9 out of memory; 10 a tab in the from-file; 11 the form
was left with Esc; 12 a write to the to-file failed.
13: --check found a problem, or --strict stopped at one.
With --range, 14: a Ctrl-Z ended the input inside the range.
With --records=v or vb, 15: a descriptor word gave no length: the records
after it cannot be found.

The manual: man rk
)rk";
// Opens the section that the two later heads divide with .SS, so this head has to come out first.
// The raw strings let the backslashes of the manual's markup through untouched; in an ordinary
// literal each would have to be doubled.
constexpr const char* MAN_MAIN_HEAD = R"rk(.SH OPTIONS
)rk";
// Opens a subsection, and says once for the whole group what would otherwise stand in each row's
// manual text.
constexpr const char* MAN_EXPORTS_HEAD = R"rk(.SS Options for exports of other systems
Each is an argument of its own; a later one replaces an earlier one.
A wrong value ends the run with status 1 and its reason on standard error,
before any file is opened.
)rk";
// Starts with .PP to leave the indented paragraph that the .TP of the group's last option opened;
// without it this text would read as part of that option. The .nf and .fi pair keeps the two
// sample messages on lines of their own.
constexpr const char* MAN_EXPORTS_TAIL = R"rk(.PP
Lines passed over by
.B \-\-select
and
.B \-\-skip
count in the progress lines and the completion line, as empty lines do;
standard error says at the end how many were passed over and why:
.RS
.nf
rk: passed over the first 2 lines (\-\-skip=2)
rk: passed over 3 lines without 'D' at column 1 (\-\-select=1:D)
.fi
.RE
)rk";
constexpr const char* MAN_DATA_HEAD = R"rk(.SS Options that know the data
)rk";
// Ends the manual's options, leaving the last option's paragraph with .PP as the tail of the
// exports group does.
constexpr const char* MAN_DATA_TAIL = R"rk(.PP
Option letters are exact: any other letter, such as
.B \-x
or
.BR \-C ,
ends the run with status 1, and standard error names it:
.BR "rk: unknown option \(aq\-x\(aq; rk \-\-help lists the options" .
)rk";

// More ranges than this are no use to any driver.
constexpr uint64_t MOST_RANGES = 1000000;

}  // namespace

// clang-format off
const OptionSpec OPTION_TABLE[] = {
    {OptionId::title,
     OptionGroup::main,
     't',
     'T',
     nullptr,
     ValueForm::character,
     nullptr,
     R"rk(  -t<c>      first write a title line of the field names as they are
             (<c> is any character but q or Q; -t alone writes no title)
  -tq        first write a title line of the field names in double quotes
)rk",
     R"rk(.TP
.BI \-t c
Write a title line of the field names before the first record.
With
.B q
or
.B Q
as
.I c
the names are put in double quotes; with any other character they are written
as they are.
.B \-t
alone, as the last letter of its argument, writes no title line.
The character is taken whatever it is:
.B \-tw
asks for plain names and does not set
.BR \-w .
.B \-T
is the same as
.BR \-t .
)rk"},
    {OptionId::per_line,
     OptionGroup::main,
     'w',
     'W',
     nullptr,
     ValueForm::none,
     nullptr,
     R"rk(  -w         write each field on a line of its own
)rk",
     R"rk(.TP
.B \-w
Write each field on a line of its own instead of separating the fields with
commas; an empty line follows each record.
.B \-W
is the same.
)rk"},
    {OptionId::csv,
     OptionGroup::main,
     'c',
     0,
     nullptr,
     ValueForm::none,
     nullptr,
     R"rk(  -c         standard CSV: a double quote inside a C field is doubled, the
             title line names only the fields written, no Ctrl-Z at the end
)rk",
     R"rk(.TP
.B \-c
Write standard CSV, which CSV readers load as it stands: a double quote inside
a C field (and inside a quoted title name) is written twice, the title line
names only the fields that are written, a comma follows a field only when a
later field of the layout is written (so S fields at the end of the layout
leave no empty column), and no Ctrl-Z byte ends the
.IR to-file .
Everything else is as without it.
With a plain title
.RB ( \-tx ),
a name that holds a comma, a double quote or a line end is quoted as standard
CSV quotes it.
)rk"},
    {OptionId::force,
     OptionGroup::main,
     'f',
     0,
     "force",
     ValueForm::none,
     nullptr,
     R"rk(  -f, --force  write the to-file even when its first lines have the layout's
             width and the from-file's do not (the names look swapped)
)rk",
     R"rk(.TP
.BR \-f ", " \-\-force
Write the
.I to-file
even when it looks like the
.I from-file
of this layout.
Without it, a
.I to-file
whose first lines have exactly the layout's width, while the
.IR from-file 's
do not, is refused with status 3, since the names look swapped
.RB ( "rk customers.csv customers.txt customers.ins" ).
The lines are those the run would read: past the lines
.B \-\-skip
passes over, only those
.B \-\-select
chooses, widths in characters with
.BR \-\-encoding=UTF-8 ,
a last line without a line end counted.
A
.I to-file
that cannot be read for another reason than that the user may not read it
fails the run with status 3.
With
.BR \-\-records=fixed ,
.BR fixed:N ,
.B v
or
.BR vb ,
the first 64 KiB of each file are looked at: a
.I to-file
that is not empty and frames as whole records of the run (its length less
.B \-\-start\-offset
and
.B \-\-end\-offset
a whole number of records; for
.B v
and
.B vb
its first descriptor words valid one after the other) is refused when the
.I from-file
does not frame so, or when the
.I from-file
reads as text in lines (printable ASCII or UTF-8, lines that end in LF or CR LF, a Ctrl-Z only
at its end) and the
.I to-file
does not
.RB ( "rk \-\-records=fixed \-\-encoding=IBM037 master.csv master.dat master.ins" ).
It changes nothing else.
)rk"},
    {OptionId::sync,
     OptionGroup::main,
     0,
     0,
     "sync",
     ValueForm::none,
     nullptr,
     R"rk(  --sync     make the new to-file and its folder reach the disk (fsync) before
             the run completes, to survive a power cut
)rk",
     R"rk(.TP
.B \-\-sync
Make the new
.I to-file
and its folder reach the disk
.RB ( fsync (2))
before it takes the old one's place, and the folder again after, so that the
result survives a power cut; a
.I to-file
written in place reaches the disk before the run completes.
Off by default: it makes a run wait for the disk, and without it a power cut
can lose only the latest result, never mix it with the old one.
)rk"},
    {OptionId::jobs,
     OptionGroup::main,
     'j',
     0,
     "jobs",
     ValueForm::number,
     " wants a number of processors from 1 to 32767: --jobs=N",
     R"rk(  -j N, --jobs=N
             -j1 translates on the program's thread alone, -j2 and -j3 with as
             many helper threads (more counts as 3); without it, one helper for
             each processor that is idle when the run starts (up to 3)
)rk",
     R"rk(.TP
.BI \-j " N\fR, " \-\-jobs= N
Translate on
.I N
processors:
.B \-j1
on the program's one thread, a record at a time, and 2 or more on as many helper
threads (3 at the most; more gain nothing), while the program's thread writes.
Without it,
.B rk
translates the first megabyte on its own thread and then takes a helper for each
processor that no other task is running on (of those it may run on), so that
many runs started side by side share the processors without flags; on one, it
goes on alone.
Use
.B \-j1
where the runs are many already (one per file with
.B xargs \-P
or
.BR parallel ).
The output and the console text are the same whatever
.IR N .
)rk"},
    {OptionId::quiet,
     OptionGroup::main,
     'q',
     0,
     nullptr,
     ValueForm::none,
     nullptr,
     R"rk(  -q         no banner, no progress lines: messages and completion line only
)rk",
     R"rk(.TP
.B \-q
Print no banner and no progress lines: only the messages of failures, the
warnings and the completion line.
)rk"},
    {OptionId::range,
     OptionGroup::main,
     0,
     0,
     "range",
     ValueForm::required,
     " wants START:END, two byte offsets, START no greater than END",
     R"rk(  --range=START:END
             translate only the lines of FROM, a regular file, that begin at
             a byte offset from START up to, not including, END: the title
             line only when START is 0, the end mark only in the range that
             holds the last line of FROM
)rk",
     R"rk(.TP
.BI \-\-range= start : end
Translate only the lines of a regular
.I from-file
that begin at a byte offset from
.I start
up to, not including,
.IR end ,
and read only those bytes.
A line starts at offset 0 and after every LF; a line that begins before
.I end
is read to its end, and the line that holds byte
.IR start \-1
belongs to the range before.
The title line is written only when
.I start
is 0, and the Ctrl-Z byte that ends the
.I to-file
only by the range that holds the file's last line (an empty range writes
neither; of an empty file, the range from 0 writes both), so that the parts of
ranges that follow one another, joined in order, are the bytes of one run on
the whole file.
The progress lines and the completion line count the range's lines.
A tab, and any other failure of the translation, is also told on standard
error with the byte offset of its line in the whole file, such as
.BR "rk: from\-file \(aqbig.txt\(aq: a tab in field \(aqName\(aq (C20), in the line at byte 81523, column 7" .
It does not go with
.B \-\-check
and
.BR \-\-preview ,
which read the whole
.IR from-file ,
nor with a file that says its size is 0 but holds bytes (those of
.IR /proc ),
which
.B \-\-split
refuses too.
A Ctrl-Z at the start of a line ends the input there, as in a run on the whole
file; the run then ends with status 14, after
.B "rk: from\-file \(aqbig.txt\(aq: a Ctrl\-Z ends the input in the line at byte 4711"
on standard error, so that a driver joins the parts up to this one.
)rk"},
    {OptionId::records,
     OptionGroup::main,
     0,
     0,
     "records",
     ValueForm::required,
     " wants a kind of record: lines, fixed, fixed:N (N from 1 to 32760), v, vb, v:little or "
     "vb:little",
     R"rk(  --records=KIND  what the records of FROM are: lines (the usual), fixed
             (fixed-length records as long as the layout, no line ends),
             fixed:N (N bytes each, up to 32760), v (each after a 4-byte record
             descriptor word), vb (blocks of such records after a block
             descriptor word), v:little, vb:little (words written on a PC);
             tab, CR, LF, Ctrl-Z and NUL are data, a layout may have 10000 fields
)rk",
     R"rk(.TP
.BI \-\-records= kind
What the records of the
.I from-file
are:
.B lines
(the usual kind, also without the option),
.B fixed
(fixed-length records as long as the layout, one after the other without line
ends) or
.BI fixed: n
(records of
.I n
bytes each, 1 to 32760, no fewer than the layout's width; the bytes after
the layout are passed over),
.B v
(each record after a record descriptor word: its length, its own 4 bytes
counted, in 2 bytes big-endian, then two zero bytes),
.B vb
(blocks, each after a block descriptor word of the same form, of such
records), or
.B v:little
and
.B vb:little
(the lengths little-endian, as a PC writes them).
A record with a descriptor word that is shorter or longer than the layout is
written as a short or long line is, and told.
A word that gives no length (0, less than 4, more than 32,760) ends the run
with status 15, since the next record cannot be found; one whose length goes
past the end of the file or of its block is told, and the run goes on where
the next record or block is.
In fixed-length records no byte is special: tab, CR, LF, Ctrl-Z and NUL are
data; a record may be 32,760 bytes long and the layout may have 10,000 fields.
Each record is written as a line of the same layout is.
A last record that the end of the file cuts short is written with the fields
that start in it and told on standard error with its number and byte offset
(with
.BR \-\-strict ,
the run stops there with status 13), and so are the number fields that are no
numbers.
With
.BR \-\-encoding ,
the records may be EBCDIC (IBM037, IBM273, IBM500, IBM1047, IBM1140 to IBM1149
and the other code pages of single bytes that iconv knows): C, N and D fields
are decoded field by field, Z fields read by their nibbles, and
.B \-\-select
compares in the code page.
It does not go with
.BR \-\-check ,
.BR \-\-preview ,
.BR \-\-range ,
.B \-\-schema
and
.BR \-\-format=jsonl .
)rk"},
    {OptionId::start_offset,
     OptionGroup::main,
     0,
     0,
     "start-offset",
     ValueForm::required,
     " wants the bytes of the file's header: --start-offset=N",
     R"rk(  --start-offset=N  with --records, pass over a header of N bytes
)rk",
     R"rk(.TP
.BI \-\-start\-offset= n
With
.BR \-\-records ,
pass over a header of
.I n
bytes at the start of the
.IR from-file .
)rk"},
    {OptionId::end_offset,
     OptionGroup::main,
     0,
     0,
     "end-offset",
     ValueForm::required,
     " wants the bytes of the file's trailer: --end-offset=N",
     R"rk(  --end-offset=N  with --records, pass over a trailer of N bytes at the
             end of FROM (at most 16 MiB)
)rk",
     R"rk(.TP
.BI \-\-end\-offset= n
With
.BR \-\-records ,
pass over a trailer of
.I n
bytes (at most 16 MiB) at the end of the
.IR from-file .
)rk"},
    {OptionId::binary,
     OptionGroup::main,
     0,
     0,
     "binary",
     ValueForm::required,
     " wants the order of binary numbers: --binary=little or --binary=big",
     R"rk(  --binary=little  I, U and F fields without an L or B of their own are
             little-endian, as a PC writes them (big-endian without it)
)rk",
     R"rk(.TP
.BR \-\-binary=little " or " \-\-binary=big
The byte order of the I, U and F fields that name none of their own (an
.B L
or
.B B
right after the width): little-endian, as files written on a PC have them,
or big-endian, as a mainframe writes them (the default).
)rk"},
    {OptionId::float_form,
     OptionGroup::main,
     0,
     0,
     "float",
     ValueForm::required,
     " wants the form of F fields: --float=ieee or --float=ibm",
     R"rk(  --float=ieee  F fields are IEEE 754 (IBM hexadecimal without it)
)rk",
     R"rk(.TP
.BR \-\-float=ieee " or " \-\-float=ibm
The form of the F fields: IEEE 754 in the byte order of the field, or IBM
hexadecimal floating point (COMP\-1 and COMP\-2, the default).
)rk"},
    {OptionId::split,
     OptionGroup::main,
     0,
     0,
     "split",
     ValueForm::required,
     nullptr,
     nullptr,
     R"rk(.TP
.BI \-\-split= n
With the
.I from-file
alone: print
.I n
ranges
.IB start : end
of whole lines, one a line, that cut the regular
.I from-file
into pieces of about the same size, for
.B \-\-range
to translate; nothing else is written to standard output.
)rk"},
    {OptionId::usage,
     OptionGroup::main,
     '?',
     0,
     nullptr,
     ValueForm::none,
     nullptr,
     R"rk(  -?         show the short usage
)rk",
     R"rk(.TP
.B \-?
Show a short usage text and end; nothing is opened.
It wins over anything that follows it on the command line.
)rk"},
    {OptionId::help,
     OptionGroup::main,
     'h',
     0,
     "help",
     ValueForm::none,
     nullptr,
     R"rk(  -h, --help show this help and exit
)rk",
     R"rk(.TP
.BR \-h ", " \-\-help
Show the usage with every option on standard output and end with status 0.
)rk"},
    {OptionId::version,
     OptionGroup::main,
     0,
     0,
     "version",
     ValueForm::none,
     nullptr,
     R"rk(  --version  show the version and exit
)rk",
     R"rk(.TP
.B \-\-version
Show the version on standard output and end with status 0.
The first of
.BR \-h ,
.B \-\-help
and
.B \-\-version
on the command line is answered, whatever else it holds.
)rk"},
    {OptionId::end_of_options,
     OptionGroup::main,
     0,
     0,
     nullptr,
     ValueForm::none,
     nullptr,
     nullptr,
     R"rk(.TP
.B \-\-
End the options: every argument after it is a name.
A
.B \-
alone is neither an option nor a name, and is refused:
.B CON:
is standard input or output,
.B ./\-
a file named
.BR \- .
)rk"},
    {OptionId::encoding,
     OptionGroup::exports,
     0,
     0,
     "encoding",
     ValueForm::required,
     " wants a code page: --encoding=NAME",
     R"rk(  --encoding=NAME   FROM and the names of INSTRUCTIONS are in code page NAME;
             C fields and names are written in UTF-8, widths still count
             bytes (with UTF-8 they count characters). Usual names: CP437
             CP850 CP852 CP858 CP866 CP1250 CP1252 ISO-8859-1 ISO-8859-15
             UTF-8 (iconv -l lists all): rk --encoding=CP850 kunden.txt ...
)rk",
     R"rk(.TP
.BI \-\-encoding= name
The
.I from-file
and the names of the
.I instruction-file
are in the code page
.IR name ,
as the C library's
.BR iconv (3)
knows it, in any letter case.
The text of C fields and of the title line is written in UTF-8; fields are
still cut by bytes, which for a code page of one byte a character are its
characters.
N fields are read as ASCII.
The usual names are CP437, CP850, CP852, CP858, CP866, CP1250, CP1252,
ISO\-8859\-1, ISO\-8859\-15 and UTF\-8;
.B iconv \-l
lists every one.
With UTF\-8 the widths count characters, not bytes:
.B M\(:uller
fills six columns.
UTF\-8 is known under every name that iconv gives it (UTF8,
ISO\-10646/UTF8/, ...).
A byte that is not valid in the code page is written as U+FFFD, and standard
error says at the end how many there were and the first line with one.
A code page that writes ASCII with other bytes (EBCDIC, UTF\-16) is refused,
and so is one with shift states (ISO\-2022\-JP and the other ISO\-2022 code
pages, UTF\-7), a name with a suffix after
.B //
(such as
.BR //TRANSLIT ;
a name as
.B iconv \-l
lists it, ending in
.BR // ,
is taken), and a name that holds a blank: it is not trimmed.
.RS
.nf
rk \-ctq \-\-encoding=CP850 kunden.txt kunden.csv kunden.ins
.fi
.RE
)rk"},
    {OptionId::decimal_comma,
     OptionGroup::exports,
     0,
     0,
     "decimal-comma",
     ValueForm::none,
     nullptr,
     R"rk(  --decimal-comma   in N fields a comma is the decimal mark, points and
             blanks between digits group thousands: 1.234,50 gives 1234.50
)rk",
     R"rk(.TP
.B \-\-decimal\-comma
In N fields a comma is the decimal mark, and a point, or blanks between two
digits, group thousands:
.B "  1.234,50"
gives
.BR 1234.50 ,
.B 782,39\-
gives
.BR \-782.39 .
The sign rules stay as they are; a field that holds a slash (a fraction) keeps
its blanks.
)rk"},
    {OptionId::select,
     OptionGroup::exports,
     0,
     0,
     "select",
     ValueForm::required,
     " wants a column and a text: --select=COLUMN:TEXT",
     R"rk(  --select=COLUMN:TEXT  translate only the lines that hold TEXT at COLUMN
             (from 1), one record type a run: --select=1:D
)rk",
     R"rk(.TP
.BI \-\-select= column : text
Translate only the lines that hold
.I text
at
.I column
(from 1, counted as the widths are); the others are read, counted and passed
over, a tab in them included.
One layout a run: a file of header, detail and trailer records is translated
by one run for each record type, each with its layout.
.RS
.nf
rk \-ctq \-\-select=1:D bank.txt bank\-detail.csv bank\-detail.ins
.fi
.RE
)rk"},
    {OptionId::skip,
     OptionGroup::exports,
     0,
     0,
     "skip",
     ValueForm::required,
     " wants a number of lines: --skip=N",
     R"rk(  --skip=N   pass over the first N lines (report headers): --skip=2
)rk",
     R"rk(.TP
.BI \-\-skip= n
Pass over the first
.I n
lines of the
.I from-file
(the headers of a report), empty ones included:
.BR \-\-skip=2 .
)rk"},
    {OptionId::bom,
     OptionGroup::exports,
     0,
     0,
     "bom",
     ValueForm::none,
     nullptr,
     R"rk(  --bom      with -c, first write the UTF-8 byte order mark (for Excel):
             rk -ctq --bom --encoding=CP850 kunden.txt kunden.csv kunden.ins
)rk",
     R"rk(.TP
.B \-\-bom
With
.BR \-c ,
write the UTF\-8 byte order mark (EF BB BF) first, which Excel needs to read
UTF\-8:
.BR "rk \-ctq \-\-bom \-\-encoding=CP1252 sales.txt sales.csv sales.ins" .
)rk"},
    {OptionId::separator,
     OptionGroup::exports,
     0,
     0,
     "separator",
     ValueForm::required,
     " wants a separator: --separator=C",
     R"rk(  --separator=C     with -c, C between the fields: , ; | or tab (quoted
             as CSV does): --separator=;
)rk",
     R"rk(.TP
.BI \-\-separator= c
With
.BR \-c ,
write
.I c
between the fields:
.BR , ,
.BR ; ,
.B |
or
.B tab
.RB ( \-\-separator=; ).
With a separator other than the comma, an N field that holds the separator or a
double quote is quoted as CSV does.
)rk"},
    {OptionId::blank,
     OptionGroup::exports,
     0,
     0,
     "blank",
     ValueForm::required,
     " wants empty or zero: --blank=empty",
     R"rk(  --blank=empty  an N or Z field of blanks alone, or of NUL bytes alone, is
             written as an empty value (,, a null to a database), not as 0
)rk",
     R"rk(.TP
.B \-\-blank=empty
Write an N, Z or D field that holds only blanks, or only NUL bytes, as an empty
value, not as 0: a database loads it as null.
In records without line ends the same goes for P, I, U and F fields, and for
fields of only 0xFF bytes.
.B \-\-check
then counts the blank numeric fields of each field below its summary, and a
field of NUL bytes is no problem.
.B \-\-blank=zero
is the default.
)rk"},
    {OptionId::century,
     OptionGroup::exports,
     0,
     0,
     "century",
     ValueForm::required,
     " wants the first of the hundred years that two-digit years stand for, 1000 to 9900: "
     "--century=1950",
     R"rk(  --century=YYYY  two-digit years of D fields stand for YYYY to YYYY+99
             (1950: 50-99 are 1950-1999, 00-49 are 2000-2049, the default)
)rk",
     R"rk(.TP
.BI \-\-century= yyyy
The two-digit years of D fields (YY) stand for the hundred years from
.I yyyy
on: with the default, 1950, 50 to 99 are 1950 to 1999 and 00 to 49 are 2000 to
2049.
)rk"},
    {OptionId::schema,
     OptionGroup::exports,
     0,
     0,
     "schema",
     ValueForm::required,
     " wants the name of a file after the =",
     R"rk(  --schema=FILE  with -c, write the CREATE TABLE statement of TO in FILE once
             the run completes, the columns typed (sqlite3, PostgreSQL, DuckDB)
)rk",
     R"rk(.TP
.BI \-\-schema= file
With
.BR \-c ,
write in
.IR file ,
once the run completes and as the
.I to-file
is written (a new file that takes the old one's place), the CREATE TABLE
statement of the
.IR to-file ,
in SQL that sqlite3, PostgreSQL and DuckDB take: a column for each field
written, named by the field and typed by its letter: C VARCHAR(n), B CHAR(n),
D DATE, Nw.d and Z DECIMAL(p,s), N BIGINT when its values were whole numbers,
DECIMAL when they had decimals, DOUBLE PRECISION when a fraction was met, and
VARCHAR(n) when a value was no number.
)rk"},
    {OptionId::format,
     OptionGroup::exports,
     0,
     0,
     "format",
     ValueForm::required,
     " wants csv or jsonl: --format=jsonl",
     R"rk(  --format=jsonl  one JSON object a record, one a line (LF), text as strings
             in UTF-8, numbers as numbers, empty values null; no -w, -t, --bom
             or --separator
)rk",
     R"rk(.TP
.BI \-\-format= form
.B jsonl
writes JSON Lines: each record one JSON object on a line of its own, ended by
LF, its keys the names of the fields written; text as JSON strings in UTF\-8
(escaped as RFC 8259 says), an N or Z value that is a JSON number as the CSV
has it as that number and any other as a string, empty numeric and date values
as null; no title line and no Ctrl-Z.
It does not go with
.BR \-w ,
.BR \-t ,
.B \-\-bom
and
.BR \-\-separator .
.B csv
is the default.
)rk"},
    {OptionId::table,
     OptionGroup::exports,
     0,
     0,
     "table",
     ValueForm::required,
     " wants the name of a table after the =",
     R"rk(  --table=NAME   the table's name there (TO's name without its extension)
)rk",
     R"rk(.TP
.BI \-\-table= name
The table's name in the statement of
.BR \-\-schema ;
without it, the
.IR to-file 's
name without its extension, in lower case, other characters than letters and
digits made _.
)rk"},
    {OptionId::check,
     OptionGroup::data,
     0,
     0,
     "check",
     ValueForm::optional,
     " wants the name of a file after the =",
     R"rk(  --check    read FROM with the layout and report, instead of translating,
             what would not translate faithfully: short and long lines, N
             fields that are no numbers, tabs, control bytes, a Ctrl-Z...
  --check=FILE  the same, and every problem as a row of CSV in FILE
)rk",
     R"rk(.TP
.BR \-\-check ", " \-\-check=\fIfile\fR
Read the
.I from-file
with the layout, translate nothing, and report every line that would not
translate faithfully (see
.BR "KNOWING THE DATA" ).
With
.I file
every problem is also written to it as a row of standard CSV.
The exit status is 0 when nothing was found, 13 when something was.
)rk"},
    {OptionId::strict,
     OptionGroup::data,
     0,
     0,
     "strict",
     ValueForm::none,
     nullptr,
     R"rk(  --strict   a translation that meets such a problem stops (status 13)
)rk",
     R"rk(.TP
.B \-\-strict
A translation that meets any problem that
.B \-\-check
finds stops there with status 13: its message on the console, the first problem
on standard error, and the
.I to-file
as after any run that fails: an existing one keeps its old bytes.
)rk"},
    {OptionId::preview,
     OptionGroup::data,
     0,
     0,
     "preview",
     ValueForm::optional,
     " wants a number of records from 1 to 1000 after the =",
     R"rk(  --preview, --preview=N  show the layout over the first N records (10)
)rk",
     R"rk(.TP
.BR \-\-preview ", " \-\-preview=\fIn\fR
Show the layout over the first
.I n
records (10 unless given, at most 1000) of the
.IR from-file ,
and write no
.IR to-file .
)rk"},
    {OptionId::layout_from,
     OptionGroup::data,
     0,
     0,
     "layout-from",
     ValueForm::required,
     " wants KIND:FILE, KIND one of copybook, csv and sas",
     R"rk(  --layout-from=KIND:FILE  write the layout made from FILE, a COBOL copybook
             (copybook:), a schema CSV (csv:) or a SAS INPUT statement (sas:),
             to standard output, each field below its source lines
  --record=NAME  of a copybook of several 01 levels, take the record NAME
  --redefine=NAME  take the form NAME of a REDEFINES (more than one may be
             given), not the first; both with --layout-from or copybook:FILE
)rk",
     R"rk(.TP
.BI \-\-layout\-from= kind : file
Write the layout made from
.I file
to standard output and nothing else there:
.I kind
is
.B copybook
(a COBOL copybook),
.B csv
(a schema CSV) or
.B sas
(the INPUT statement of a SAS program), as for an
.I instruction-file
named
.IB kind : file
(see
.BR "INSTRUCTION FILE" ).
Each field stands below its source lines, as comments.
Notes, warnings and the reason of a failure go to standard error; the status
is 0, or that of the failure (4, or 5 for a width that is no number), or 8
when
.I file
cannot be read.
No file names go with it.
)rk"},
    {OptionId::record,
     OptionGroup::data,
     0,
     0,
     "record",
     ValueForm::required,
     " wants the name of a 01 or 77 level after the =",
     nullptr,
     R"rk(.TP
.BI \-\-record= name
Of a copybook that describes several records (01 or 77 levels), take the one
named
.I name
(in either case) instead of the first; with
.B \-\-layout\-from
and with an
.I instruction-file
named
.BI copybook: file\fR.
A name that no record has ends the run with status 1.
)rk"},
    {OptionId::redefine,
     OptionGroup::data,
     0,
     0,
     "redefine",
     ValueForm::required,
     " wants the name of an item after the =",
     nullptr,
     R"rk(.TP
.BI \-\-redefine= name
Of an item and the items that
.B REDEFINES
it, take the one named
.I name
instead of the first; given more than once, it chooses in several such
places.
With
.B \-\-layout\-from
and with an
.I instruction-file
named
.BI copybook: file\fR.
A name that is no such item ends the run with status 1.
)rk"},
};
// clang-format on
const size_t OPTION_COUNT = sizeof OPTION_TABLE / sizeof OPTION_TABLE[0];

namespace {

// Finds the row of a one-letter option by a walk through the table; a row may have a second letter
// with the same meaning, as T has for t. Letters are compared exactly, so C does not find the row
// of c.
const OptionSpec* by_letter(char letter) {
    for (const OptionSpec& entry : OPTION_TABLE) {
        // Rows without a letter, or without a second one, hold 0 there. Without the test for 0 a
        // search for 0 would match the first such row, which is the one of -c.
        if (letter != 0 && (entry.letter == letter || entry.same_letter == letter)) return &entry;
    }
    // The callers tell this apart: first_answer passes over the letter, read_letters refuses it.
    return nullptr;
}

// The row of a long option, --NAME or --NAME=VALUE; *value is then the text after the =, or
// nullptr. "--" is the row of the end of the options.
const OptionSpec* by_name(const char* argument, const char** value) {
    // Skips two characters without looking at them, so a caller has to make sure first that the
    // argument begins with two minus signs.
    const char* name = argument + 2;
    const char* equals = strchr(name, '=');
    // The name ends at the first =, so a value may hold further ones. For --jobs=4 the name part
    // is jobs=4, the = stands at index 4, and the length is 4.
    size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
    for (const OptionSpec& entry : OPTION_TABLE) {
        // Rows that have a letter but no long name hold nullptr and must be passed over before
        // strlen. Comparing the lengths first makes the match exact: --form finds neither force
        // nor format, as shortened names are not taken.
        if (entry.name != nullptr && strlen(entry.name) == length &&
            strncmp(entry.name, name, length) == 0) {
            *value = equals != nullptr ? equals + 1 : nullptr;
            // A value is nullptr without an = and an empty text when nothing follows the =. apply
            // relies on the difference: --check is taken, --check= is refused.
            return &entry;
        }
    }
    // *value is left as it was when no row matches, which is why the callers set it to nullptr
    // beforehand.
    return nullptr;
}

// The number from 1 to 32767 that the text holds, digits alone; 0 when it holds none.
int option_number(const char* text) {
    // 0 can serve as the sign of failure because it is no valid number of processors: 0 itself, an
    // empty text, a sign, a blank and 4x all give 0.
    long value = 0;
    if (*text == '\0') return 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return 0;
        value = value * 10 + (*text - '0');
        // Tested after every digit, so the value never grows past 32767 * 10 + 9 = 327679 and a
        // long run of digits cannot overflow. Leading zeros do no harm: 007 gives 7.
        if (value > 32767) return 0;
    }
    return static_cast<int>(value);
}

// A decimal byte offset; the rest of the text goes to *end.
bool parse_offset(const char* text, uint64_t* value, const char** end) {
    // At least one digit is needed, otherwise an empty text or a lone colon would pass as offset
    // 0. A sign or a leading blank is refused here too.
    if (*text < '0' || *text > '9') return false;
    uint64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The digit is taken off the limit before the division so that the test is exact. With n
        // at 922337203685477580 a 7 still passes and gives INT64_MAX itself, while an 8 lowers the
        // quotient to 922337203685477579 and is refused.
        auto digit = static_cast<uint64_t>(*text - '0');
        // No file is larger than the greatest offset the system can seek to.
        if (n > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) return false;
        // Cannot wrap, as the test above came before the multiplication; testing the product
        // afterwards could miss a value that had already wrapped round.
        n = n * 10 + digit;
    }
    *value = n;
    *end = text;
    // Both results are written only on success. Text after the digits is no failure here: the
    // caller looks at *end and decides whether a colon, the end of the text or something else may
    // stand there.
    return true;
}

// A number of records from 1 to the most a preview shows, digits alone; 0 for anything else.
int preview_records(const char* text) {
    int records = 0;
    const char* p = text;
    // The loop also stops as soon as the number is past the limit, which keeps the int from
    // overflowing on a long text. With a limit of 1000, 99999 stops at 9999 with a digit still
    // unread.
    for (; *p >= '0' && *p <= '9' && records <= MAX_PREVIEW_RECORDS; ++p) {
        records = records * 10 + (*p - '0');
    }
    // Several failures meet in this test: characters left over (a letter, or digits after the
    // early stop), no digit at all, 0, and a number past the limit whose last digit was just read,
    // such as 1001 with a limit of 1000.
    if (*p != '\0' || p == text || records < 1 || records > MAX_PREVIEW_RECORDS) return 0;
    return records;
}

// The count of --split=N: 1 to MOST_RANGES, in decimal; 0 for anything else.
uint64_t split_count(const char* text) {
    // nullptr is what by_name gives for a --split without an =.
    if (text == nullptr || *text == '\0') return 0;
    uint64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + static_cast<uint64_t>(*text - '0');
        // Leaving at once keeps n at 10000009 or less at this point, so it cannot overflow however
        // many digits follow.
        if (n > MOST_RANGES) return 0;
    }
    // Anything after the digits spoils the count: 4x gives 0. A plain 0 comes out as 0 as well,
    // and read_split refuses both alike.
    return *text == '\0' ? n : 0;
}

// Sets the option of the row from its value (nullptr for none; the character of a character
// option, as text); false when it cannot take the value.
bool apply(const OptionSpec& entry, const char* value, Options& options) {
    // read_long does not test whether a required value is there: a missing one arrives as nullptr,
    // and the cases below have to refuse it. An option given again overwrites what the earlier one
    // set, except where a case says otherwise. The switch has no default, so a compiler that warns
    // about unhandled enumerators can point at an option without a case.
    switch (entry.id) {
        case OptionId::title:
            // The cast keeps a byte of 0x80 or more from becoming negative where char is signed. A
            // -t at the end of its argument arrives as an empty text and stores 0, which means no
            // title.
            options.title_mode = static_cast<unsigned char>(value != nullptr ? value[0] : 0);
            return true;
        case OptionId::per_line:
            options.field_per_line = 1;
            return true;
        case OptionId::csv:
            options.csv = 1;
            return true;
        case OptionId::force:
            options.force = true;
            return true;
        case OptionId::sync:
            options.sync = true;
            return true;
        case OptionId::jobs:
            // option_number gives 0 for a text that is no number, so the stored value doubles as
            // the verdict. After a refusal jobs is left at 0, and the reading ends there.
            options.jobs = value != nullptr ? option_number(value) : 0;
            return options.jobs != 0;
        case OptionId::quiet:
            options.quiet = true;
            return true;
        case OptionId::range:
            if (value == nullptr || !parse_range(value, &options.range_start, &options.range_end)) {
                return false;
            }
            // The flag is needed because the offsets alone cannot show that the option was given:
            // 0:0 is a range that parse_range accepts.
            options.has_range = true;
            return true;
        case OptionId::records:
            return value != nullptr && parse_record_kind(value, &options.framing);
        case OptionId::start_offset:
        case OptionId::end_offset: {
            // The two options differ only in the field they fill, so the row's id picks the
            // target.
            const char* end = nullptr;
            uint64_t* target = entry.id == OptionId::start_offset ? &options.framing.start_offset
                                                                  : &options.framing.end_offset;
            // The whole text has to be the number. For 12x parse_offset succeeds and has already
            // stored 12 when the x makes the option fail; the refusal ends the reading, so a
            // caller must not use the options once something was refused.
            return value != nullptr && parse_offset(value, target, &end) && *end == '\0';
        }
        case OptionId::binary:
            if (value == nullptr) return false;
            if (strcmp(value, "little") != 0 && strcmp(value, "big") != 0) return false;
            // Written for both words, not just set for little, so that a later --binary=big takes
            // back an earlier --binary=little. The --float case works the same way.
            options.framing.little_binary = strcmp(value, "little") == 0;
            return true;
        case OptionId::float_form:
            if (value == nullptr) return false;
            if (strcmp(value, "ieee") != 0 && strcmp(value, "ibm") != 0) return false;
            options.framing.ieee_float = strcmp(value, "ieee") == 0;
            return true;
        case OptionId::usage:
            options.show_usage = true;
            return true;
        case OptionId::encoding:
            // Only a missing value is refused in this case and in those of --select, --skip and
            // --separator. The text is kept as it was typed and not examined here, so a successful
            // reading does not mean that the code page, column, count or separator is a valid one.
            options.export_texts.encoding = value;
            return value != nullptr;
        case OptionId::decimal_comma:
            options.export_texts.decimal_comma = true;
            return true;
        case OptionId::select:
            options.export_texts.select = value;
            return value != nullptr;
        case OptionId::skip:
            options.export_texts.skip = value;
            return value != nullptr;
        case OptionId::bom:
            options.export_texts.bom = true;
            return true;
        case OptionId::separator:
            options.export_texts.separator = value;
            return value != nullptr;
        case OptionId::format:
            if (value == nullptr) return false;
            if (strcmp(value, "jsonl") == 0) {
                options.jsonl = true;
            } else if (strcmp(value, "csv") == 0) {
                // Naming the default is not idle: it undoes an earlier --format=jsonl, so the last
                // one on the command line counts.
                options.jsonl = false;
            } else {
                return false;
            }
            return true;
        case OptionId::schema:
            // Both forms without a name fail, --schema and --schema=.
            if (value == nullptr || value[0] == '\0') return false;
            options.schema = value;
            return true;
        case OptionId::table:
            if (value == nullptr || value[0] == '\0') return false;
            options.table = value;
            return true;
        case OptionId::century: {
            // Stays 0 when there is no value, as the loop below then does not run; the range test
            // after it refuses that case.
            int year = 0;
            for (const char* c = value; c != nullptr && *c != '\0'; ++c) {
                // Stops at the digit after a number already past 9999, so year stays within five
                // digits and cannot overflow: 19500 passes the loop and fails on its length,
                // 195000 fails here at its last digit.
                if (*c < '0' || *c > '9' || year > 9999) return false;
                year = year * 10 + (*c - '0');
            }
            // The nullptr test has to come before strlen. The length refuses padded forms such as
            // 01950, and the lower bound those such as 0999. 9900 is the last start whose hundred
            // years, up to 9999, still have four digits.
            if (value == nullptr || strlen(value) != 4 || year < 1000 || year > 9900) return false;
            options.century = year;
            return true;
        }
        case OptionId::blank:
            if (value == nullptr) return false;
            if (strcmp(value, "empty") == 0) {
                // Either word writes the flag, so --blank=zero after --blank=empty goes back to
                // the default.
                options.blank_empty = true;
            } else if (strcmp(value, "zero") == 0) {
                options.blank_empty = false;
            } else {
                return false;
            }
            return true;
        case OptionId::check:
            // An empty name after the = is refused before anything is set, while --check alone,
            // with nullptr, is a full option of its own.
            if (value != nullptr && value[0] == '\0') return false;
            options.check = true;
            if (value != nullptr) options.check_file = value;  // --check keeps an earlier FILE
            return true;
        case OptionId::strict:
            options.strict = 1;
            return true;
        case OptionId::preview: {
            // A bare --preview means 10 records. preview_records gives 0 for a bad number, and 0
            // in options.preview means that no preview was asked for, so it must not be stored as
            // a successful value.
            int records = value != nullptr ? preview_records(value) : 10;
            if (records == 0) return false;
            options.preview = records;
            return true;
        }
        case OptionId::layout_from: {
            const char* file = nullptr;
            // The order of these tests matters: file starts as nullptr and is read only after a
            // kind was recognised. A kind with no file name behind its colon is refused.
            if (value == nullptr || layout_kind_of_name(value, &file) == LayoutKind::NONE ||
                *file == '\0') {
                return false;
            }
            // The whole text is kept, kind and colon included, so whoever opens the file has to
            // take it apart again.
            options.layout_from = value;
            return true;
        }
        case OptionId::record:
            if (value == nullptr || *value == '\0') return false;
            options.import_choices.record = value;
            return true;
        case OptionId::redefine:
            if (value == nullptr || *value == '\0') return false;
            // Collected and not replaced, unlike --record above: each --redefine may choose in a
            // different place of the copybook, and they stay in the order given.
            options.import_choices.redefines.push_back(value);
            return true;
        case OptionId::split:
        case OptionId::help:
        case OptionId::version:
        case OptionId::end_of_options:
            return true;  // answered before the options are read
    }
    // Reached only by an id that has no case above; it counts as a refused value.
    return false;
}

// The first of -h, --help and --version among the arguments before a --, letters read as the
// reader reads them (-th is a title of h, -j h a number), a letter the table lacks passed over.
Action first_answer(int count, char** arguments) {
    // A pass of its own, before any option is applied, so that help is given even when an earlier
    // argument is wrong: rk --nonsense --help still answers help.
    for (int i = 1; i < count; ++i) {
        const char* argument = arguments[i];
        // After this mark even --help is a name of a file.
        if (strcmp(argument, "--") == 0) break;
        // The whole argument has to match. --help=x is not answered here but goes on to read_long,
        // which refuses it as an option that takes no value.
        if (strcmp(argument, "--help") == 0) return Action::help;
        if (strcmp(argument, "--version") == 0) return Action::version;
        // Names and the other long options are passed over. No long option takes the next argument
        // as its value, so none of them needs to skip one here, as -j does below.
        if (argument[0] != '-' || argument[1] == '-') continue;
        for (const char* p = argument + 1; *p != '\0'; ++p) {
            const OptionSpec* entry = by_letter(*p);
            // An unknown letter does not hide a help letter after it: -xh gives the help, not a
            // complaint about x.
            if (entry == nullptr) continue;
            if (entry->id == OptionId::help) return Action::help;
            if (entry->value == ValueForm::character) {
                // Steps over the title character so that it is not read as an option. In -tqh the
                // q belongs to the title and the h is then seen as help; at the end of the
                // argument there is nothing to step over.
                if (p[1] != '\0') ++p;
            } else if (entry->value == ValueForm::number) {
                if (p[1] == '\0') ++i;  // its number is the next argument
                // What follows j in the same argument is its number, so no letter is looked for
                // there: -j4h does not ask for help, and read_letters later refuses 4h as a
                // number.
                break;
            }
        }
    }
    return Action::translate;
}

// Uses by_name so that --split and --split=4 both match and --splits does not. The two minus signs
// are tested first because by_name skips them unseen.
bool is_split(const char* argument) {
    const char* value = nullptr;
    return argument[0] == '-' && argument[1] == '-' && by_name(argument, &value) != nullptr &&
           by_name(argument, &value)->id == OptionId::split;
}

// rk --split=N FROM: one --split, one name and nothing else. Gives false when no argument
// before a -- is --split.
bool read_split(int count, char** arguments, CommandLine& line) {
    // The walk goes through all the arguments before it decides, because --split may stand after
    // the name. Until then a breach of the form is only remembered, as without a --split it is no
    // breach at all.
    const char* option = nullptr;
    bool usage = false;
    bool names_only = false;  // after --
    for (int i = 1; i < count; ++i) {
        const char* argument = arguments[i];
        if (!names_only && strcmp(argument, "--") == 0) {
            names_only = true;
        } else if (!names_only && is_split(argument)) {
            // A second --split breaks the form; the last one is kept and is the one named in the
            // refusal.
            usage = usage || option != nullptr;
            option = argument;
        } else if ((!names_only && argument[0] == '-') || !line.names.empty()) {
            // Any other option before a -- and any second name end up here. After a -- an argument
            // that begins with a minus is a name like others.
            usage = true;
        } else {
            line.names.push_back(argument);
        }
    }
    if (option == nullptr) {
        // A name may have been collected before it was clear that this is no split.
        // read_command_line goes through the same arguments again and appends to the same list, so
        // without this the first name would stand there twice.
        line.names.clear();
        return false;
    }
    // Set before the checks, so that a refused split still carries its own action and the caller
    // can tell which form was meant.
    line.action = Action::split;
    const char* value = nullptr;
    by_name(option, &value);
    // 0 stands for every count that cannot be used: none given, 0 itself, more than MOST_RANGES,
    // or text that is no number.
    line.split_ranges = split_count(value);
    if (usage || line.names.empty() || line.split_ranges == 0) {
        line.refusal = Refusal::split_usage;
        line.refused = option;
    }
    return true;
}

// Refuses the argument, and stops the reading.
void refuse(CommandLine& line, Refusal why, const char* argument, const char* letter = nullptr,
            const OptionSpec* entry = nullptr) {
    // Only records; the walk ends because read_command_line looks at the refusal after each
    // argument. A caller without a letter or a row to tell of leaves them nullptr, so they have to
    // be tested before use.
    line.refusal = why;
    line.refused = argument;
    line.letter = letter;
    line.option = entry;
}

// A long option, --NAME or --NAME=VALUE; false when it was refused.
bool read_long(const char* argument, CommandLine& line) {
    const char* value = nullptr;
    const OptionSpec* entry = by_name(argument, &value);
    if (entry == nullptr) {
        // The letter given is the second minus sign. name_unknown_option takes the whole argument
        // for a long option and does not look at the letter.
        refuse(line, Refusal::unknown_option, argument, argument + 1);
        return false;
    }
    // Catches a value given to a plain switch, such as --strict=yes. An empty value, as in
    // --strict=, is refused too, since by_name gives nullptr only when there is no =.
    if (entry->value == ValueForm::none && value != nullptr) {
        refuse(line, Refusal::no_value_wanted, argument, nullptr, entry);
        return false;
    }
    if (entry->value == ValueForm::number) {
        // --jobs=N; --jobs alone wants its =N.
        if (value == nullptr) {
            // The row goes along because it holds the text that says which value is wanted. A long
            // --jobs does not take the next argument, though the letter j does.
            refuse(line, Refusal::wrong_value, argument, nullptr, entry);
            return false;
        }
        if (!apply(*entry, value, line.options)) {
            // A number was given but cannot be used, as in --jobs=0 or --jobs=4x. The row is left
            // out, since this kind of refusal belongs to the one option.
            refuse(line, Refusal::no_jobs_number, argument);
            return false;
        }
        return true;
    }
    if (!apply(*entry, value, line.options)) {
        // The row is kept for more than the message: read_command_line looks at it to recognise a
        // --layout-from that was refused.
        refuse(line, Refusal::wrong_value, argument, nullptr, entry);
        return false;
    }
    return true;
}

// The letters of one argument, -ctq; gives the index of the last argument used (the next
// one when -j takes its number from it), or -1 when one was refused.
int read_letters(int i, int count, char** arguments, CommandLine& line) {
    const char* argument = arguments[i];
    // The step is left out of the loop's head, since an option may use up more than its own
    // letter: -tqc is a title with q and then c.
    for (const char* p = argument + 1; *p != '\0';) {
        const OptionSpec* entry = by_letter(*p);
        if (entry == nullptr) {
            // Gives the position inside the argument, so that the message can name the one letter
            // at fault: for -cxq it is -x. The letters before it have already been applied.
            refuse(line, Refusal::unknown_option, argument, p);
            return -1;
        }
        // Moves on before the option is handled, so that *p is now the title character, the first
        // digit of a number, the next letter or the end of the argument.
        ++p;
        if (entry->value == ValueForm::number) {
            // The rest of the argument, or the next one.
            const char* digits = *p != '\0' ? p : i + 1 < count ? arguments[++i] : "";
            // -j4 finds its digits in the same argument, -j 4 in the next one, which moves i on.
            // With nothing left the text is empty, gives 0 and is refused like a bad number.
            if (!apply(*entry, digits, line.options)) {
                refuse(line, Refusal::no_jobs_number, argument);
                return -1;
            }
            // A number uses up the rest of its argument, so no letters can follow it. i may now be
            // the index of the argument that held the number, and the caller goes on after it.
            return i;
        }
        if (entry->value == ValueForm::character) {
            // Made into a text of its own because apply takes texts; *p alone would bring the
            // letters behind it along. At the end of the argument the text is empty. The title
            // case takes any character, so the result need not be looked at.
            char character[2] = {*p, '\0'};
            apply(*entry, character, line.options);
            // Without the test a -t at the end would step past the terminating zero, and the loop
            // would read on beyond the argument.
            if (*p != '\0') ++p;
        } else {
            // The result is dropped because the rows that have a letter and take no value cannot
            // fail in apply. A new letter whose option may be refused would need a check here.
            apply(*entry, nullptr, line.options);
        }
    }
    return i;
}

}  // namespace

CommandLine read_command_line(int count, char** arguments) {
    CommandLine line;
    line.action = first_answer(count, arguments);
    // A help or version request comes back without names or options, as nothing else has been read
    // at this point.
    if (line.action != Action::translate) return line;
    // Tried before the ordinary reading because --split allows no other option beside it. When it
    // returns false it has left no names behind.
    if (read_split(count, arguments, line)) return line;
    bool names_only = false;  // after --, every argument is a name
    for (int i = 1; i < count; ++i) {
        const char* argument = arguments[i];
        // An empty argument counts as a name too, as its first character is no minus. After a -- a
        // second -- is also just a name.
        if (names_only || argument[0] != '-') {
            line.names.push_back(argument);
        } else if (strcmp(argument, "--") == 0) {
            names_only = true;
        } else if (argument[1] == '\0') {
            refuse(line, Refusal::lone_minus, argument);
        } else if (argument[1] == '-') {
            // The returned value can be ignored: a refusal is noted in line, and the test at the
            // end of the loop sees it.
            read_long(argument, line);
        } else {
            // May come back as -1 after a refusal. That is harmless only because the test below
            // leaves the loop before i is counted up; going on would start again from the
            // program's own name.
            i = read_letters(i, count, arguments, line);
        }
        if (line.refusal != Refusal::none) break;
    }
    const Options& options = line.options;
    // The action is chosen even after a refusal, from what was read before it. rk -? -x therefore
    // gives the usage action with a refusal still noted for -x, while in rk -x -? the reading ends
    // before the question mark is seen.
    if (options.show_usage) {
        line.action = Action::usage;
    } else if (options.layout_from != nullptr ||
               (line.option != nullptr && line.option->id == OptionId::layout_from)) {
        // A --layout-from whose value is refused still writes nothing on standard output.
        line.action = Action::layout_from;
    } else if (options.check || options.preview != 0) {
        // --check wins when a preview is asked for as well, in whichever order they stand. When
        // none of these branches is taken, the action stays the translation that first_answer
        // gave.
        line.action = options.preview != 0 && !options.check ? Action::preview : Action::check;
    }
    return line;
}

// Puts the help together from the table: for each group the help of its rows in table order, then
// the group's tail. To move an option in the help, move its row.
std::string help_text() {
    std::string text = HELP_HEAD;
    // Indexed by the number of the group, so this order has to follow the values of OptionGroup:
    // main, exports, data.
    const char* tails[] = {HELP_MAIN_TAIL, HELP_EXPORTS_TAIL, HELP_DATA_TAIL};
    for (OptionGroup group : {OptionGroup::main, OptionGroup::exports, OptionGroup::data}) {
        for (const OptionSpec& entry : OPTION_TABLE) {
            // A row without a help text is one that is explained elsewhere, as --split is in the
            // head and --record below --layout-from. The test is needed, since a nullptr must not
            // be appended to a string.
            if (entry.group == group && entry.help != nullptr) text += entry.help;
        }
        text += tails[static_cast<int>(group)];
    }
    return text;
}

// The counterpart of help_text for the manual, with a head as well as a tail for each group. It
// gives only the options' part of the page, from the .SH line on.
std::string manual_options() {
    std::string text;
    const char* heads[] = {MAN_MAIN_HEAD, MAN_EXPORTS_HEAD, MAN_DATA_HEAD};
    // The main group has nothing to add after its options, but needs its empty place so that the
    // other two keep their index.
    const char* tails[] = {"", MAN_EXPORTS_TAIL, MAN_DATA_TAIL};
    for (OptionGroup group : {OptionGroup::main, OptionGroup::exports, OptionGroup::data}) {
        text += heads[static_cast<int>(group)];
        for (const OptionSpec& entry : OPTION_TABLE) {
            // Unlike the help text, the manual text is appended without a test, so every row has
            // to have one: a nullptr here would be undefined behaviour.
            if (entry.group == group) text += entry.manual;
        }
        text += tails[static_cast<int>(group)];
    }
    return text;
}

// Writes the option as the message should name it and returns the buffer, which belongs to the
// caller and has to hold UNKNOWN_OPTION_SIZE bytes. A long option is given whole, cut to the
// buffer if need be; of a cluster of letters only the one at fault is given.
char* name_unknown_option(const char* argument, const char* letter, char* buffer) {
    if (argument[0] == '-' && argument[1] == '-') {
        strncpy(buffer, argument, UNKNOWN_OPTION_SIZE - 1);
        // strncpy writes no terminating zero when the argument fills the space, so it is set here
        // in any case.
        buffer[UNKNOWN_OPTION_SIZE - 1] = '\0';
        return buffer;
    }
    // Counts the bytes of the character, so that a letter outside ASCII is not cut in half. In
    // UTF-8 an é is C3 A9: the first byte is at least C0 and the second has the form 10xxxxxx, so
    // n becomes 2. A byte below C0 stands alone, and the zero at the end of the text stops the
    // count.
    size_t n = 1;
    while (n < 4 && (static_cast<unsigned char>(letter[n]) & 0xC0) == 0x80 &&
           static_cast<unsigned char>(letter[0]) >= 0xC0) {
        ++n;
    }
    buffer[0] = '-';
    // With n at most 4 this takes up to 6 bytes of the buffer, the minus and the terminating zero
    // included.
    memcpy(buffer + 1, letter, n);
    buffer[n + 1] = '\0';
    return buffer;
}

// Reads START:END, both decimal and nothing else around them. The results go to locals first, so
// on failure *start and *end keep what they held.
bool parse_range(const char* text, uint64_t* start, uint64_t* end) {
    uint64_t first = 0;
    uint64_t last = 0;
    // text is both the input and the place for the rest, which works because parse_offset has its
    // own copy of the pointer. For 0:4096 it comes back at the colon, and the ++ moves it on to
    // 4096.
    if (!parse_offset(text, &first, &text) || *text++ != ':') return false;
    // Equal offsets pass, as 10:10 is an empty range and not an error; 100:50 is refused, and so
    // is 0:50x for what follows the number.
    if (!parse_offset(text, &last, &text) || *text != '\0' || first > last) return false;
    *start = first;
    *end = last;
    return true;
}
