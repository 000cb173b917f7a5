/*
 * Turns the findings of a from-file's check into text and totals: report lines, CSV rows, the
 * summary with its advice, and the warnings of an ordinary run. Findings first go into a
 * ChunkCheck by way of note, while note_values tallies blanks and number shapes per field; a
 * ChunkCheck counts lines from its own start, and add_chunk merges it into the CheckSummary,
 * turning those indexes into line numbers of the file. Chunks have to be added in file order,
 * because the first line of a class and the listed lines are taken as they come.
 * add_layout_problems belongs after the last chunk, as it judges the totals, and before
 * format_summary and format_warnings, which print what it adds.
 */
#include "translate/check_report.h"

#include <cstring>

#include "textio/format.h"
#include "textio/number_form.h"
#include "textio/text_ops.h"
#include "translate/numeric.h"

namespace {

// Field names are shown with at most this many bytes.
constexpr size_t NAME_LIMIT = 40;

// The class's name and what more the finding says of it in parentheses: why an N field is
// no number, how long a short or long line is.
size_t put_problem(char* out, size_t size, const LayoutPlan& plan, const Finding& finding) {
    const char* name = problem_name(finding.problem);
    // The classes that print finding.reason need it set. For c1_control and likely_utf8 it stands
    // where the message names the code page, not a cause.
    switch (finding.problem) {
        case Problem::not_a_number:
        case Problem::not_a_date:
        case Problem::bad_encoding:
            return strlen(format_text(out, size, "%s (%s)", name, finding.reason));
        // The finding's column is the first one missing, so the line's length is one less: column
        // 73 under a layout of 80 gives "72 of 80 characters".
        case Problem::short_line:
            return strlen(format_text(out, size, "%s (%u of %u characters)", name,
                                      static_cast<uint64_t>(finding.column - 1),
                                      static_cast<uint64_t>(plan.width)));
        // Here the finding's text is what stands past the layout, so its length is the excess that
        // the message gives.
        case Problem::long_line:
        case Problem::trailing_blanks:
            return strlen(format_text(out, size, "%s (%u %s past it)", name,
                                      static_cast<uint64_t>(finding.text_length),
                                      finding.text_length == 1 ? "character" : "characters"));
        case Problem::cut_line:
            return strlen(format_text(out, size, "%s (the rest is read as the next line)", name));
        case Problem::ctrl_z:
            return strlen(
                format_text(out, size, "%s (what follows it is read as the next line)", name));
        case Problem::c1_control:
            return strlen(format_text(out, size, "%s (invisible in %s: --encoding=CP1252?)", name,
                                      finding.reason));
        case Problem::likely_utf8:
            return strlen(
                format_text(out, size, "%s (read as %s: --encoding=UTF-8?)", name, finding.reason));
        case Problem::lone_cr:
            return strlen(
                format_text(out, size, "%s (it is dropped: the text after it moves left)", name));
        default:
            return strlen(format_text(out, size, "%s", name));
    }
}

// The three classes left out concern where a line ends or what is dropped from it, so there is no
// text to quote. The report line then ends without quotes, and the CSV row with an empty last
// field.
bool has_text(const Finding& finding) {
    return finding.problem != Problem::cut_line && finding.problem != Problem::ctrl_z &&
           finding.problem != Problem::lone_cr;
}

// A text as one quoted CSV field, shown visibly (in UTF-8 when it is in a code page), each
// double quote twice.
char* put_quoted(char* out, const char* text, size_t length, size_t limit,
                 const TextEncoding* encoding) {
    // One byte shows as four at most (M-^X), and the 8 bytes more leave room for "..." and the
    // NUL.
    char shown[4 * MAX_LINE_LENGTH + 8];
    size_t n = show_decoded(shown, sizeof shown, text, length, limit, encoding);
    *out++ = '"';
    // Doubling a quote turns one byte into two, which stays below the four bytes a byte that
    // csv_row_bound reckons with.
    for (size_t i = 0; i < n; ++i) {
        if (shown[i] == '"') *out++ = '"';
        *out++ = shown[i];
    }
    *out++ = '"';
    // Nothing checks the room at out and no NUL is written: the caller provides the space and goes
    // on from the returned end.
    return out;
}

}  // namespace

// Builds the part of a report line after the file name and line number: the column, the problem,
// then the field and the text where there are any. An N8 field AMOUNT at column 9 that holds 12x4
// gives "9: ", the problem, and then ": AMOUNT (N8) "12x4"". No newline is added; add_chunk does
// that.
size_t put_finding_text(char* out, size_t size, const LayoutPlan& plan, const Finding& finding,
                        const char* line) {
    char problem[160];
    put_problem(problem, sizeof problem, plan, finding);
    // Stays empty for a finding of the whole line. Otherwise it begins with a blank, as the quoted
    // text does, so that the pieces join without further separators.
    char field[NAME_LIMIT * 4 + 32] = "";
    if (finding.field >= 0) {
        const LayoutEntry& f = plan.entries[finding.field];
        char name[NAME_LIMIT * 4 + 8];
        show_decoded(name, sizeof name, f.name, strlen(f.name), NAME_LIMIT, plan.encoding);
        // Negative decimals mean that the layout gives none: the label is then N8, and with two
        // decimals N8.2.
        if (f.form.decimals >= 0) {
            format_text(field, sizeof field, " %s (%c%u.%u)", name, f.type,
                        static_cast<uint64_t>(f.length), static_cast<uint64_t>(f.form.decimals));
        } else if (f.date != nullptr) {
            format_text(field, sizeof field, " %s (D%u.%s)", name, static_cast<uint64_t>(f.length),
                        f.date->text);
        } else {
            format_text(field, sizeof field, " %s (%c%u)", name, f.type,
                        static_cast<uint64_t>(f.length));
        }
    }
    char text[REPORT_TEXT_LIMIT * 4 + 16] = "";
    if (has_text(finding)) {
        text[0] = ' ';
        text[1] = '"';
        // The 3 bytes held back, with the NUL that show_decoded counts in its size, are the room
        // for the blank and quote before the text and the quote and NUL after it. At the longest
        // text the last NUL falls on the last byte of the array.
        size_t n = show_decoded(text + 2, sizeof text - 3, line + finding.text_start,
                                finding.text_length, REPORT_TEXT_LIMIT, plan.encoding);
        text[n + 2] = '"';
        text[n + 3] = '\0';
    }
    // The texts are put in whole: %s would cut them at 200 characters.
    size_t n = strlen(format_text(out, size, "%u: ", static_cast<uint64_t>(finding.column)));
    // The colon after the problem is put only when a field or a text follows, so a cut line's
    // report ends at its parentheses.
    for (const char* piece :
         {static_cast<const char*>(problem), finding.field >= 0 || has_text(finding) ? ":" : "",
          static_cast<const char*>(field), static_cast<const char*>(text)}) {
        size_t m = strlen(piece);
        // Cuts the piece that does not fit and keeps one byte for the NUL: with size 100, n 90 and
        // a piece of 20, m becomes 9 and n 99. Pieces after that get length 0. This needs n below
        // size on entry, or the subtraction would wrap around.
        if (n + m >= size) m = size - 1 - n;
        memcpy(out + n, piece, m);
        n += m;
    }
    out[n] = '\0';
    return n;
}

// The bound covers the rows of one line together, not a single row. A caller that collects the
// rows of several lines has to have this much free before each line, since put_csv_row itself
// checks nothing.
size_t csv_row_bound(const LayoutPlan& plan) {
    // A finding's row: the column, the type, the problem and its parentheses, the quotes and
    // commas; its name and text four bytes a byte at most (M-^X), and a field has at most
    // four findings.
    constexpr size_t fixed = 200;
    size_t bound = 0;
    for (int j = 0; j < plan.entry_count; ++j) {
        size_t name = strlen(plan.entries[j].name);
        if (name > NAME_LIMIT) name = NAME_LIMIT;
        // For a field C6 NAME this is 4 * (200 + 16 + 24) = 960 bytes.
        bound += 4 * (fixed + 4 * name + 4 * plan.entries[j].length);
    }
    // The line's own: a tab past the layout, a short or long line, a cut, a Ctrl-Z.
    return bound + 2 * (fixed + 4 * MAX_LINE_LENGTH) + 2 * fixed;
}

// Writes five CSV fields: column, field name, type, problem and text. A finding of the whole line
// keeps its commas with the name and type empty, as in 73,,, so the columns stay aligned. The row
// ends in CR LF without a NUL, and the returned end is where the next row may start.
char* put_csv_row(char* out, const LayoutPlan& plan, const Finding& finding, const char* line) {
    char number[NUMBER_TO_TEXT_SIZE];
    format_text(number, sizeof number, "%u,", static_cast<uint64_t>(finding.column));
    size_t n = strlen(number);
    memcpy(out, number, n);
    out += n;
    if (finding.field >= 0) {
        const LayoutEntry& f = plan.entries[finding.field];
        out = put_quoted(out, f.name, strlen(f.name), NAME_LIMIT, plan.encoding);
        *out++ = ',';
        *out++ = f.type;
    } else {
        *out++ = ',';
    }
    *out++ = ',';
    char problem[160];
    size_t m = put_problem(problem, sizeof problem, plan, finding);
    // With its own length as the limit the problem is never cut, and it is the program's text and
    // not the from-file's, so no code page applies.
    out = put_quoted(out, problem, m, m, nullptr);
    *out++ = ',';
    if (has_text(finding)) {
        // The CSV copy holds the finding's whole text, where the report line stops at
        // REPORT_TEXT_LIMIT.
        out = put_quoted(out, line + finding.text_start, finding.text_length, finding.text_length,
                         plan.encoding);
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

// Makes the object ready for another chunk. The listed entries and their texts keep old content,
// which is harmless because listed_count says how many of them are valid.
void ChunkCheck::clear() {
    memset(counts, 0, sizeof counts);
    memset(first, 0, sizeof first);
    empty_lines = 0;
    lengths_used = false;  // the lengths are cleared when a line first needs them
    listed_count = 0;
    memset(listed_per_class, 0, sizeof listed_per_class);
    // -1 stands for none, since 0 is the index of the chunk's first line.
    first_problem = -1;
    memset(blanks, 0, sizeof blanks);
    for (ValueShape& shape : shapes) shape = ValueShape{};
}

namespace {

// The shape of the value that an N or Z field is written as.
ValueShape shape_of(const LayoutEntry& field, const char* text, size_t n) {
    // The shape is measured on the written form, not on the field's own characters: the number is
    // converted into a scratch buffer, which is then scanned for an optional minus, digits, a
    // point with decimals and an exponent. Whatever does not fit that pattern to its end is marked
    // as text. If -0012.50 is written, the result is 2 whole digits and 2 decimals.
    char written[MAX_LINE_LENGTH + NUMBER_TEXT_SIZE + BUFFER_MARGIN];
    char source[MAX_LINE_LENGTH + BUFFER_MARGIN];
    if (n > MAX_LINE_LENGTH) n = MAX_LINE_LENGTH;
    // The field is copied out and followed by zero bytes, so a conversion that reads up to
    // BUFFER_MARGIN bytes past it stays inside the buffer and does not see the next field's
    // characters.
    memcpy(source, text, n);
    memset(source + n, 0, BUFFER_MARGIN);
    NumberForm form = field.form;
    // Changes the local copy alone. When the plan writes blanks as empty, note_values has already
    // kept blank fields away from here.
    form.blank_empty = false;
    char* end = form.plain() ? put_numeric_field(written, source, n)
                             : put_formed_number(written, source, n, form);
    auto w = static_cast<size_t>(end - written);
    ValueShape shape;
    // Looked for in the source, because the written number need not show that there was a slash.
    shape.inexact = memchr(source, '/', n) != nullptr;
    size_t i = w > 0 && written[0] == '-' ? 1 : 0;
    size_t whole = 0;
    while (i < w && is_digit(written[i])) ++whole, ++i;
    size_t decimals = 0;
    if (i < w && written[i] == '.') {
        ++i;
        while (i < w && is_digit(written[i])) ++decimals, ++i;
    }
    // A value with an exponent counts as inexact. An E without digits after it makes it text, and
    // so does a plus sign, at which the scan stops.
    if (i < w && written[i] == 'E') {
        shape.inexact = true;
        ++i;
        if (i < w && written[i] == '-') ++i;
        size_t exponent = 0;
        while (i < w && is_digit(written[i])) ++exponent, ++i;
        if (exponent == 0) shape.text = true;
    }
    // Characters left over, or no digit at all (an empty result, a lone minus or point), mean that
    // this is no number.
    if (i != w || whole + decimals == 0) shape.text = true;
    // Leading zeros are no digits of the value.
    size_t first = written[0] == '-' ? 1 : 0;
    // Stops before the last whole digit, so 000 counts as one digit and 0012 as two.
    size_t zeros = 0;
    while (zeros + 1 < whole && written[first + zeros] == '0') ++zeros;
    shape.whole_digits = static_cast<uint16_t>(whole - zeros);
    shape.decimals = static_cast<uint16_t>(decimals);
    return shape;
}

}  // namespace

// Tallies, per field, the blanks and the shapes of the values of one line. The indexes are those
// of the plan's entries, so one ChunkCheck must serve one plan between clears.
void ChunkCheck::note_values(const LayoutPlan& plan, const char* line, size_t text_length) {
    for (int j = 0; j < plan.entry_count; ++j) {
        const LayoutEntry& field = plan.entries[j];
        // Ending the loop here relies on the entries standing in order of their offsets: once one
        // starts past the text, so do the rest. A field that the line ends in is taken as far as
        // it goes: offset 10, length 8 and 14 characters give n = 4.
        if (field.offset >= text_length) break;
        size_t n =
            text_length - field.offset < field.length ? text_length - field.offset : field.length;
        const char* text = line + field.offset;
        if (field.type == 'D') {
            blanks[j] += read_date(*field.date, plan.century, text, n).kind == DateKind::none;
        } else if (field.type == 'N' || field.type == 'Z') {
            // Without blank_empty a blank field is not counted as blank but goes to shape_of like
            // any other value, as long as shapes are wanted.
            bool blank = plan.blank_empty && field_is_blank(text, n);
            blanks[j] += blank;
            if (plan.value_shapes && !blank) shapes[j].add(shape_of(field, text, n));
        }
    }
}

// Takes in the findings of one line, where index is the line's 0-based place in the chunk. Lines
// have to come in ascending order, since first_problem and first keep the earliest call's index.
// first holds index + 1, so that 0 can mean none; add_chunk takes the 1 off again.
void ChunkCheck::note(const LayoutPlan& plan, uint32_t index, const Finding* found, size_t count,
                      const char* line, const std::atomic<bool>* listed_full) {
    if (count > 0 && first_problem < 0) first_problem = static_cast<long>(index);
    for (size_t i = 0; i < count; ++i) {
        auto k = static_cast<int>(found[i].problem);
        if (counts[k]++ == 0) first[k] = index + 1;
        // Once the report lists enough of a class, the lines of later chunks are not needed.
        bool full = listed_full != nullptr && listed_full[k].load(std::memory_order_relaxed);
        // Counting goes on when listing stops, so the totals stay exact. A flag read too late does
        // no harm: the text is made for nothing, and add_chunk drops it by its own count.
        if (!full && listed_per_class[k] < MAX_LISTED) {
            ++listed_per_class[k];
            listed[listed_count] = {index, found[i].problem};
            put_finding_text(listed_text[listed_count], LISTED_TEXT_SIZE, plan, found[i], line);
            ++listed_count;
        }
    }
}

// Adds a finished chunk to the totals. places translates the chunk's 0-based indexes into line
// numbers of the file. The number of lines is not touched here, although usual_length depends on
// it.
void CheckSummary::add_chunk(const ChunkCheck& chunk, const RecordLines& places,
                             const char* from_name) {
    for (int k = 0; k < PROBLEM_CLASSES; ++k) {
        if (chunk.counts[k] == 0) continue;
        // Has to come before the addition below, because a count of 0 is what tells that no
        // earlier chunk had this class.
        if (counts[k] == 0) first[k] = places.line(chunk.first[k] - 1);
        counts[k] += chunk.counts[k];
    }
    empty_lines += chunk.empty_lines;
    for (int j = 0; j < MAX_FIELDS; ++j) {
        blanks[j] += chunk.blanks[j];
        shapes[j].add(chunk.shapes[j]);
    }
    // Without the flag the chunk's lengths were not cleared and may still hold an earlier chunk's
    // counts.
    if (chunk.lengths_used) {
        for (size_t i = 0; i <= MAX_LINE_LENGTH; ++i) lengths[i] += chunk.lengths[i];
    }
    for (int i = 0; i < chunk.listed_count; ++i) {
        auto k = static_cast<int>(chunk.listed[i].problem);
        // The limit holds for the whole file as well as for each chunk: with 3 places left and 5
        // lines listed in this chunk, the first 3 are taken.
        if (listed_counts[k] >= MAX_LISTED) continue;
        // Raised once, when the last place is filled, so that note can stop making texts for this
        // class while other chunks are still being checked.
        if (++listed_counts[k] == MAX_LISTED) listed_full[k].store(true, std::memory_order_relaxed);
        char prefix[NAME_SIZE * 4 + 32];
        char name[NAME_SIZE * 4];
        show_visible(name, sizeof name, from_name, strlen(from_name), NAME_SIZE);
        format_text(prefix, sizeof prefix, "%s:%u:", name, places.line(chunk.listed[i].line));
        listed += prefix;
        listed += chunk.listed_text[i];
        listed += '\n';
    }
}

uint64_t CheckSummary::total() const {
    uint64_t n = 0;
    for (uint64_t count : counts) n += count;
    return n;
}

void CheckSummary::add(Problem problem, uint64_t line, const char* report_line) {
    auto k = static_cast<int>(problem);
    if (counts[k]++ == 0) first[k] = line;
    if (report_line != nullptr && listed_counts[k] < MAX_LISTED) {
        if (++listed_counts[k] == MAX_LISTED) listed_full[k].store(true, std::memory_order_relaxed);
        listed += report_line;
    }
}

// Finds the most frequent length of the lines that are not empty. lengths holds the lines that
// differ from the layout's width; those at the width are what remains of the total. With 100
// lines, 5 of them empty, width 80 and 60 lines of 72, 35 are left at 80, so the result is 72 with
// count 60. lines and empty_lines must be final by then.
size_t CheckSummary::usual_length(size_t width, uint64_t* count) const {
    uint64_t others = 0;
    size_t best = width;
    uint64_t best_count = 0;
    for (size_t length = 0; length <= MAX_LINE_LENGTH; ++length) {
        others += lengths[length];
        if (lengths[length] > best_count) {
            best = length;
            best_count = lengths[length];
        }
    }
    uint64_t at_width = lines - empty_lines - others;
    // A tie goes to the layout, so its width is questioned only when another length is strictly
    // more frequent. Between two other lengths that tie, the shorter wins.
    if (at_width >= best_count) {
        best = width;
        best_count = at_width;
    }
    *count = best_count;
    return best;
}

// Makes the table of blanks from the merged counts and adds the problems that concern the layout
// as a whole, each once however many lines it affects. It also stores the width, which advice
// compares with the usual length.
void CheckSummary::add_layout_problems(const LayoutPlan& plan, const char* instructions_name) {
    width = plan.width;
    char line[512];
    if (plan.blank_empty && plan.number_count + plan.date_count > 0) {
        // Every numeric and date field, so that the user sees where blanks stand and where
        // none do.
        blank_table = "blank values, written empty                   count\n";
        for (int j = 0; j < plan.entry_count; ++j) {
            const LayoutEntry& f = plan.entries[j];
            if (f.type != 'N' && f.type != 'Z' && f.type != 'D') continue;
            char name[NAME_LIMIT * 4 + 8];
            show_decoded(name, sizeof name, f.name, strlen(f.name), NAME_LIMIT, plan.encoding);
            char field[NAME_LIMIT * 4 + 32];
            if (f.form.decimals >= 0) {
                format_text(field, sizeof field, "%s (%c%u.%u)", name, f.type,
                            static_cast<uint64_t>(f.length),
                            static_cast<uint64_t>(f.form.decimals));
            } else if (f.date != nullptr) {
                format_text(field, sizeof field, "%s (D%u.%s)", name,
                            static_cast<uint64_t>(f.length), f.date->text);
            } else {
                format_text(field, sizeof field, "%s (%c%u)", name, f.type,
                            static_cast<uint64_t>(f.length));
            }
            char count[NUMBER_TO_TEXT_SIZE];
            format_text(count, sizeof count, "%u", blanks[j]);
            std::string row = field;
            // Fills the label up to 44 columns and sets the count right-aligned in 7 more, so it
            // ends in column 51: "AMOUNT (N8)" gets 33 blanks, and a count of 12 another 5. An
            // overlong label or count still gets one blank before what follows.
            row.append(row.size() < 44 ? 44 - row.size() : 1, ' ');
            row.append(strlen(count) < 7 ? 7 - strlen(count) : 1, ' ');
            row += count;
            blank_table += row + "\n";
        }
    }
    if (plan.entry_count == 0) {
        format_text(line, sizeof line, "%s: %s\n", instructions_name,
                    problem_name(Problem::no_fields));
        add(Problem::no_fields, 0, line);
        // Without fields the width says nothing, so the comparison with the usual length is left
        // out.
        return;
    }
    uint64_t count = 0;
    size_t usual = usual_length(plan.width, &count);
    if (usual != plan.width && count > 0) {
        format_text(line, sizeof line, "%s: %s: the fields add up to %u %s, and %u %s %u\n",
                    instructions_name, problem_name(Problem::layout_width),
                    static_cast<uint64_t>(plan.width), plan.width == 1 ? "character" : "characters",
                    count, count == 1 ? "line has" : "lines have", static_cast<uint64_t>(usual));
        add(Problem::layout_width, 0, line);
    }
}

namespace {

// Whether most lines hold a CR that no LF follows: the lines end in CR alone.
bool lines_end_in_cr(const CheckSummary& summary) {
    uint64_t lone_crs = summary.counts[static_cast<int>(Problem::lone_cr)];
    // Doubling the count avoids a division that would round. Exactly half is enough: of 10 lines
    // with 2 empty, 4 such CRs give 8 >= 8.
    return lone_crs > 0 && 2 * lone_crs >= summary.lines - summary.empty_lines;
}

// One line of advice: the first that applies of these.
std::string advice(const CheckSummary& summary) {
    // The order of the tests is the priority: one cause often sets off several classes, and the
    // reader gets a single piece of advice.
    const size_t width = summary.width;
    auto found = [&](Problem problem) { return summary.counts[static_cast<int>(problem)] > 0; };
    char text[256];
    if (found(Problem::no_fields)) {
        return "advice: the instruction-file needs a line for each field: a type letter, the "
               "width and a name (C20 Name)\n";
    }
    // Lines that end in CR alone are read as one long line, cut in pieces that fit no layout:
    // the cause comes before its consequences.
    uint64_t lone_crs = summary.counts[static_cast<int>(Problem::lone_cr)];
    if (lines_end_in_cr(summary)) {
        return "advice: the lines end in CR alone (an old Mac export), which ends no line here: "
               "make each CR an LF first (tr '\\r' '\\n' <old.txt >new.txt)\n";
    }
    // UTF-8 read byte by byte makes the lines longer than their characters.
    if (found(Problem::likely_utf8)) {
        return "advice: the bytes outside ASCII are characters of UTF-8 in the code page given: "
               "--encoding=UTF-8 reads them as they are\n";
    }
    if (found(Problem::layout_width)) {
        uint64_t count = 0;
        // Gives the length that add_layout_problems found, as the lengths have not changed since.
        // With a layout of 80 and most lines at 72, the advice is that a field is 8 characters too
        // wide.
        size_t usual = summary.usual_length(width, &count);
        size_t difference = usual > width ? usual - width : width - usual;
        char amount[64];
        if (difference == 1) {
            format_text(amount, sizeof amount, "one");
        } else {
            format_text(amount, sizeof amount, "%u characters", static_cast<uint64_t>(difference));
        }
        format_text(text, sizeof text,
                    "advice: most lines are %u characters and the layout is %u: a field is %s "
                    "too %s?\n",
                    static_cast<uint64_t>(usual), static_cast<uint64_t>(width), amount,
                    usual > width ? "narrow" : "wide");
        return text;
    }
    if (found(Problem::tab)) {
        return "advice: a tab stops a translation: turn the tabs into blanks first (expand)\n";
    }
    if (found(Problem::ctrl_z)) {
        return "advice: a Ctrl-Z ends a line, or the input, early: take it out first (tr -d "
               "'\\032')\n";
    }
    if (found(Problem::c1_control)) {
        return "advice: C1 control characters show as nothing: the code page given has them "
               "where CP1252 has the euro sign, curly quotes and dashes: --encoding=CP1252?\n";
    }
    if (found(Problem::decimal_comma)) {
        return "advice: some N fields hold a comma that groups no thousands: if the comma is "
               "their decimal mark, --decimal-comma reads 12,50 as 12.50\n";
    }
    if (found(Problem::decimal_point)) {
        return "advice: some N fields hold a point that groups no thousands: if the point is "
               "their decimal mark, leave out --decimal-comma, which reads 12.50 as 1250\n";
    }
    if (found(Problem::not_ascii)) {
        return "advice: bytes outside ASCII: give the from-file's code page with --encoding "
               "(CP850, CP1252, UTF-8...)\n";
    }
    if (found(Problem::bad_encoding)) {
        return "advice: bytes not valid in the code page: is --encoding the from-file's?\n";
    }
    // Reached when stray CRs are fewer than half of the lines, as the other case has returned
    // above.
    if (lone_crs > 0) {
        return "advice: a CR without an LF after it is dropped, and the text after it moves "
               "left: take such CRs out first\n";
    }
    if (found(Problem::cut_line)) {
        return "advice: lines of more than 1,024 bytes are read in pieces, each a record of "
               "its own\n";
    }
    // format_summary asks for advice only when there is at least one problem, so if no other class
    // has a count, trailing blanks are what was found.
    bool only_blanks = true;
    for (int k = 0; k < PROBLEM_CLASSES; ++k) {
        if (summary.counts[k] > 0 && k != static_cast<int>(Problem::trailing_blanks)) {
            only_blanks = false;
        }
    }
    if (only_blanks) {
        return "advice: only blanks past the layout, which are not written: an editor may "
               "have added them\n";
    }
    // The remaining classes, such as short lines or dates that do not exist, have no general
    // remedy to offer when they stand without the ones above.
    return "";
}

}  // namespace

// A file without problems gets a single line and the table of blanks, if there is one. Otherwise
// the classes found follow in the enum's order, then that table and the advice.
std::string format_summary(const CheckSummary& summary, const char* from_name) {
    std::string out;
    char line[512];
    uint64_t total = summary.total();
    if (total == 0) {
        format_visible(line, sizeof line, true, "%s: %u %s, no problems found\n", from_name,
                       summary.lines, summary.lines == 1 ? "line" : "lines");
        return line + summary.blank_table;
    }
    format_visible(line, sizeof line, true, "%s: %u %s, %u %s\n", from_name, summary.lines,
                   summary.lines == 1 ? "line" : "lines", total,
                   total == 1 ? "problem" : "problems");
    out += line;
    out += "problem                                       count  first line\n";
    for (int k = 0; k < PROBLEM_CLASSES; ++k) {
        if (summary.counts[k] == 0) continue;
        char name[64];
        format_text(name, sizeof name, "%s", problem_name(static_cast<Problem>(k)));
        char count[NUMBER_TO_TEXT_SIZE];
        format_text(count, sizeof count, "%u", summary.counts[k]);
        char first[NUMBER_TO_TEXT_SIZE] = "-";
        // A first line of 0 belongs to a problem without a line, and the dash stays.
        if (summary.first[k] > 0) format_text(first, sizeof first, "%u", summary.first[k]);
        std::string row = name;
        row.append(row.size() < 44 ? 44 - row.size() : 1, ' ');
        row.append(strlen(count) < 7 ? 7 - strlen(count) : 1, ' ');
        row += count;
        // The third column is 12 wide, so the line number ends in column 63, under the end of
        // "first line".
        row.append(strlen(first) < 12 ? 12 - strlen(first) : 1, ' ');
        row += first;
        out += row + "\n";
    }
    out += summary.blank_table;
    out += advice(summary);
    return out;
}

// Gives one warning for each class found, with a further hint where the remedy is known. The hints
// repeat some of the advice because these texts do not include what advice returns.
std::string format_warnings(const CheckSummary& summary) {
    std::string out;
    for (int k = 0; k < PROBLEM_CLASSES; ++k) {
        if (summary.counts[k] == 0) continue;
        // The Ctrl-Z that ended the input has a warning of its own, which says how much was
        // not read; the others, if any, theirs.
        bool input_ended = k == static_cast<int>(Problem::ctrl_z) && !summary.input_ended.empty();
        // A single Ctrl-Z that ended the input is told by input_ended alone. With three of them
        // the general line gives the count first, and input_ended follows it.
        if (input_ended && summary.counts[k] == 1) {
            out += summary.input_ended;
            continue;
        }
        char line[256];
        // Problems of the layout have no line, so their warning leaves out the part that names the
        // first one.
        if (summary.first[k] > 0) {
            format_text(
                line, sizeof line, "rk: warning: %u %s (first: line %u); rk --check lists them\n",
                summary.counts[k], problem_phrase(static_cast<Problem>(k), summary.counts[k]),
                summary.first[k]);
        } else {
            format_text(line, sizeof line, "rk: warning: %u %s; rk --check lists them\n",
                        summary.counts[k],
                        problem_phrase(static_cast<Problem>(k), summary.counts[k]));
        }
        out += line;
        if (input_ended) out += summary.input_ended;
        if (k == static_cast<int>(Problem::likely_utf8)) {
            out +=
                "rk: warning: the text outside ASCII is UTF-8 read in another code page: "
                "--encoding=UTF-8 reads it as it is\n";
        }
        if (k == static_cast<int>(Problem::c1_control)) {
            out +=
                "rk: warning: C1 control characters show as nothing: is the from-file "
                "CP1252 (--encoding=CP1252)?\n";
        }
        if (k == static_cast<int>(Problem::lone_cr) && lines_end_in_cr(summary)) {
            out +=
                "rk: warning: the lines end in CR alone (an old Mac export), which ends no "
                "line here: make each CR an LF first (tr '\\r' '\\n' <old.txt >new.txt)\n";
        }
    }
    return out;
}
