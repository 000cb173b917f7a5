#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "textio/record_source.h"
#include "textio/stream.h"
#include "translate/check.h"

// How the findings of the check are told: report lines in the form that editors and grep
// know (FILE:LINE:COLUMN: problem: the field and its text), rows of standard CSV (line,
// column, field, type, problem, text), the summary table with one line of advice, and the
// warnings after an ordinary run.

// Report lines list at most this many problems of each class; the CSV copy has them all.
inline constexpr int MAX_LISTED = 10;
// A report line shows at most this many bytes of a text.
inline constexpr size_t REPORT_TEXT_LIMIT = 60;

// The part of a report line after FILE:LINE: ("31: not a number (letters): Amount (N10)
// "N/A"") into out (size bytes, ended with a NUL); gives its length. line is the line's text.
size_t put_finding_text(char* out, size_t size, const LayoutPlan& plan, const Finding& finding,
                        const char* line);

// The room a CSV row of the findings of one line may take, at most.
size_t csv_row_bound(const LayoutPlan& plan);
// The header of the CSV copy, and the part of a row after "LINE,": column, field, type,
// problem and the whole text, each text quoted, ended with CR LF. Gives the end.
inline constexpr const char* CSV_HEADER = "line,column,field,type,problem,text\r\n";
char* put_csv_row(char* out, const LayoutPlan& plan, const Finding& finding, const char* line);

// What the values of an N or Z field were in a run, for the column types of --schema: the
// most digits before and after the point, whether a fraction (3 1/2) or a value in the
// exponent form was met, and whether a value was no number at all.
struct ValueShape {
    uint16_t whole_digits = 0;
    uint16_t decimals = 0;
    bool inexact = false;
    bool text = false;

    void add(const ValueShape& other) {
        if (other.whole_digits > whole_digits) whole_digits = other.whole_digits;
        if (other.decimals > decimals) decimals = other.decimals;
        inexact = inexact || other.inexact;
        text = text || other.text;
    }
};

// What the check found in a run of lines that one helper cut (a chunk), the lines numbered
// from 0 at its first: the counts and first lines of the classes, the lengths of the lines
// that are not as long as the layout, and the first report lines of each class without their
// "FILE:LINE:", which only the writer, who knows where the chunk starts, can put in front.
inline constexpr size_t LISTED_TEXT_SIZE = 640;
struct ChunkCheck {
    // The small fields first, so that clearing them touches one page of memory; the lengths
    // and the report lines only when a chunk has such lines.
    uint32_t counts[PROBLEM_CLASSES];
    uint32_t first[PROBLEM_CLASSES];  // the line's index + 1, 0 for none
    uint32_t empty_lines;
    bool lengths_used;
    int listed_count;
    int listed_per_class[PROBLEM_CLASSES];
    // The first line that has a problem (for --strict), or -1.
    long first_problem;
    // --blank=empty: the numeric fields written empty, by layout entry.
    uint32_t blanks[MAX_FIELDS];
    // --schema: the values of the N and Z fields, by layout entry.
    ValueShape shapes[MAX_FIELDS];
    struct Listed {
        uint32_t line;
        Problem problem;
    };
    Listed listed[PROBLEM_CLASSES * MAX_LISTED];
    uint32_t lengths[MAX_LINE_LENGTH + 1];
    char listed_text[PROBLEM_CLASSES * MAX_LISTED][LISTED_TEXT_SIZE];

    void clear();
    // Notes the findings of the line at index, listing the first of each class.
    // listed_full (or nullptr) tells which classes the whole run already lists enough of.
    void note(const LayoutPlan& plan, uint32_t index, const Finding* found, size_t count,
              const char* line, const std::atomic<bool>* listed_full);
    // Counts the numeric fields of a line that are written empty (--blank=empty), and notes
    // the shapes of their values (--schema).
    void note_values(const LayoutPlan& plan, const char* line, size_t text_length);
    void note_length(size_t text_length) {
        if (!lengths_used) memset(lengths, 0, sizeof lengths);
        lengths_used = true;
        ++lengths[text_length <= MAX_LINE_LENGTH ? text_length : MAX_LINE_LENGTH];
    }
};

// What the check of the whole from-file found, put together from its chunks in order.
struct CheckSummary {
    uint64_t counts[PROBLEM_CLASSES] = {};
    uint64_t first[PROBLEM_CLASSES] = {};  // the first line of each class, 0 for none
    uint64_t lines = 0;                    // lines read, empty ones included
    size_t width = 0;                      // the layout's width (add_layout_problems)
    uint64_t empty_lines = 0;
    // --blank=empty: the numeric fields written empty, by layout entry, and the summary's
    // table of them (add_layout_problems).
    uint64_t blanks[MAX_FIELDS] = {};
    std::string blank_table;
    // --schema: the values of the N and Z fields, by layout entry.
    ValueShape shapes[MAX_FIELDS] = {};
    // Lines by the number of their characters, but those as long as the layout, which are
    // the rest of the lines that are not empty.
    uint64_t lengths[MAX_LINE_LENGTH + 1] = {};
    // The report lines listed so far, at most MAX_LISTED a class, in line order.
    std::string listed;
    int listed_counts[PROBLEM_CLASSES] = {};
    // Set once a class has MAX_LISTED report lines: the helpers read it (ChunkCheck::note).
    std::atomic<bool> listed_full[PROBLEM_CLASSES] = {};
    // The warning of a Ctrl-Z that ended the input before the end of the from-file, which
    // says how much was not read; empty for none.
    std::string input_ended;

    uint64_t total() const;
    // Adds a problem found at a line; the report line (whole, with its line end) is listed
    // when its class has fewer than MAX_LISTED.
    void add(Problem problem, uint64_t line, const char* report_line);
    // The length most lines have, of those that are not empty, and how many have it; the
    // layout's width when no line is longer or shorter.
    size_t usual_length(size_t width, uint64_t* count) const;
    // Adds the problems of the layout, once the lines are all read: an instruction-file with
    // no fields, or one whose width is not most lines' length. Keeps the layout's width.
    void add_layout_problems(const LayoutPlan& plan, const char* instructions_name);
    // Adds what a chunk found, its records standing in the lines of the file that places says.
    void add_chunk(const ChunkCheck& chunk, const RecordLines& places, const char* from_name);
    // The report line of the problem listed first (for --strict), or nullptr.
    const char* first_listed() const { return listed.empty() ? nullptr : listed.c_str(); }
};

// The summary table (class, count, first line) and one line of advice where one applies;
// "FROM: N lines, no problems found" when there are none.
std::string format_summary(const CheckSummary& summary, const char* from_name);

// The warning lines on standard error after an ordinary run, one for each class found: "rk:
// warning: 3 lines shorter than the layout (first: line 17); rk --check lists them".
std::string format_warnings(const CheckSummary& summary);
