#include "instructions/instruction_file.h"

#include <cstdlib>
#include <cstring>

#include "textio/console.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "textio/number_form.h"
#include "textio/stream.h"
#include "textio/text_ops.h"

FieldTable::~FieldTable() {
    for (int i = 0; i < count; ++i) free(fields[i].name);
}

namespace {

bool is_field_type(char c) {
    return c == 'C' || c == 'N' || c == 'S' || c == 'B' || c == 'Z' || c == 'D';
}

// Lengths are read without wrapping around; a length this big is kept at this value, which
// is far above any total that can be accepted.
constexpr int64_t LENGTH_CAP = 999999999;

// The instruction-file's lines, cut as the stream's line reader cuts lines (at most capacity
// - 1 bytes at a time, every line end stored as one LF, a Ctrl-Z ends a line unstored), but
// a CR that no LF follows ends its line too, so that a file with CR line ends is read a field
// a line. Each line comes with the place in the file where it starts.
class InstructionLines {
  public:
    InstructionLines(TextStream stream, const char* file) : stream_(stream), file_(file) {}
    // The lines of a text in memory.
    InstructionLines(const std::string& text, const char* file)
        : file_(file), data_(text.data()), length_(text.size()), in_memory_(true) {}

    bool next(char* buffer, int capacity, FilePlace* place) {
        *place = {file_, line_, column_ + 1};
        int stored = 0;
        bool ended = false;  // by a line end, a Ctrl-Z or the end of the input
        for (int budget = capacity - 1; budget > 0; --budget) {
            int c = peek();
            ended = true;
            if (c < 0) break;
            ++position_;
            if (c == '\n' || c == '\r') {
                if (c == '\r' && peek() == '\n') ++position_;
                buffer[stored++] = '\n';
                ++line_;
                column_ = 0;
                break;
            }
            ++column_;
            if (c == 26) break;
            buffer[stored++] = static_cast<char>(c);
            ended = false;
        }
        cut_ = !ended;
        buffer[stored] = '\0';
        return stored > 0;
    }

    // Whether the last line given was a piece of a longer line, the rest of it still to come.
    bool cut() const { return cut_; }

  private:
    // The next byte, not taken yet; -1 at the end of the input.
    int peek() {
        if (position_ == length_) {
            if (in_memory_) return -1;
            // The console may be the from-file as well: what follows the instructions is
            // left in its stream, so the console is read a byte at a time.
            size_t want = stream_ == CONSOLE_INPUT_STREAM ? 1 : sizeof block_;
            length_ = stream_read_bytes(block_, want, stream_);
            data_ = block_;
            position_ = 0;
            if (length_ == 0) return -1;
        }
        return static_cast<unsigned char>(data_[position_]);
    }

    TextStream stream_ = EMPTY_STREAM;
    const char* file_;
    char block_[4096];
    const char* data_ = block_;
    size_t position_ = 0;
    size_t length_ = 0;
    uint64_t line_ = 1;
    uint64_t column_ = 0;  // bytes of the line before the next byte
    bool cut_ = false;
    bool in_memory_ = false;
};

// A comment line: its first character is * or #. It describes no field.
bool is_comment(char c) { return c == '*' || c == '#'; }

// A bad length, told at the column where its text starts: the text up to the next white
// space, quoted.
[[noreturn]] void bad_length(const char* line, const char* length, FilePlace place) {
    size_t n = 0;
    while (length[n] != '\0' && !is_white_space(length[n])) ++n;
    char quoted[PLACE_MESSAGE_SIZE / 2];
    copy_caret_visible(quoted, sizeof quoted, length, n);
    char message[PLACE_MESSAGE_SIZE];
    format_text(message, sizeof message, "bad field length '%s'", quoted);
    place.column += static_cast<uint64_t>(length - line);
    fatal_error_at(FATAL_FIELD_LENGTH, line, place, message);
}

// The length from column 2: digits up to the first white space, or, when column 2 is white
// space, the first number after it. A minus sign is refused like any other non-digit. An N or
// Z field's digits may be followed by a point and one digit, its decimals (*decimals, -1 when
// there are none), which must not be more than the length.
int64_t read_length(char* line, const char** rest, const FilePlace& place, int8_t* decimals) {
    const char* p = line + 1;
    *decimals = -1;
    for (const char* q = p; *q != '\0' && !is_white_space(*q); ++q) {
        if (*q == '.' && (line[0] == 'N' || line[0] == 'Z') && q > p && is_digit(q[1]) &&
            (q[2] == '\0' || is_white_space(q[2]))) {
            *decimals = static_cast<int8_t>(q[1] - '0');
            break;
        }
        if (!is_digit(*q)) bad_length(line, p, place);
    }
    while (is_space_before_number(*p)) ++p;
    if (*p == '-') bad_length(line, p, place);
    int64_t length = scan_integer(&p, p + strlen(p));
    if (*decimals >= 0) {
        if (*decimals > length) bad_length(line, line + 1, place);
        p += 2;
    }
    *rest = p;
    return length > LENGTH_CAP ? LENGTH_CAP : length;
}

// A D field: its width in digits right after the letter, a point and its date pattern, which
// has as many characters as the width (D8.YYYYMMDD, D10.YYYY-MM-DD).
int64_t read_date_length(char* line, const char** rest, const FilePlace& place,
                         DatePattern* pattern) {
    const char* digits = line + 1;
    const char* point = digits;
    while (is_digit(*point)) ++point;
    const char* end = point;
    while (*end != '\0' && !is_white_space(*end)) ++end;
    char message[PLACE_MESSAGE_SIZE];
    FilePlace at = place;
    at.column += 1;
    if (point == digits || *point != '.') {
        if (point == end || point == digits) {
            fatal_error_at(FATAL_FIELD_LENGTH, line, at,
                           "a D field wants its width and its date pattern: D8.YYYYMMDD");
        }
        bad_length(line, digits, place);
    }
    const char* text = point + 1;
    auto n = static_cast<size_t>(end - text);
    at.column += static_cast<uint64_t>(text - digits);
    if (!read_date_pattern(text, n, pattern)) {
        char quoted[PLACE_MESSAGE_SIZE / 4];
        copy_caret_visible(quoted, sizeof quoted, text, n);
        format_text(message, sizeof message, "bad date pattern '%s' (%s)", quoted, DATE_PATTERNS);
        fatal_error_at(FATAL_FIELD_LENGTH, line, at, message);
    }
    const char* p = digits;
    int64_t length = scan_integer(&p, point);
    if (length != pattern->length) {
        format_text(message, sizeof message,
                    "the date pattern '%s' has %u characters, the field's width is %u",
                    pattern->text, static_cast<unsigned>(pattern->length),
                    static_cast<unsigned long long>(length > LENGTH_CAP ? LENGTH_CAP : length));
        fatal_error_at(FATAL_FIELD_LENGTH, line, at, message);
    }
    *rest = end;
    return length;
}

// The number forms of records without line ends.
bool is_binary_type(char c) { return c == 'P' || c == 'I' || c == 'U' || c == 'F'; }

// A bad length of such a form, told with what the form takes.
[[noreturn]] void bad_binary_length(const char* line, FilePlace place) {
    size_t n = 1;
    while (line[n] != '\0' && !is_white_space(line[n])) ++n;
    char quoted[PLACE_MESSAGE_SIZE / 2];
    copy_caret_visible(quoted, sizeof quoted, line + 1, n - 1);
    const char* takes = line[0] == 'P'   ? "1 to 16 bytes, at most 2w-1 decimals"
                        : line[0] == 'F' ? "4 or 8 bytes, no decimals, L or B after them"
                                         : "1, 2, 4 or 8 bytes, L or B after them";
    char message[PLACE_MESSAGE_SIZE];
    format_text(message, sizeof message, "bad field length '%s' (%c takes %s)", quoted, line[0],
                takes);
    place.column += 1;
    fatal_error_at(FATAL_FIELD_LENGTH, line, place, message);
}

// The width of a P, I, U or F field, right after its letter: digits, then a point and one digit
// for the decimals (P, I and U), then the order of the bytes, L or B (I, U and F).
int64_t read_binary_length(char* line, const char** rest, const FilePlace& place,
                           FieldSpec& field) {
    const char* p = line + 1;
    int64_t length = 0;
    if (!is_digit(*p)) bad_binary_length(line, place);
    while (is_digit(*p) && length < 1000) length = length * 10 + (*p++ - '0');
    field.decimals = -1;
    if (*p == '.' && line[0] != 'F' && is_digit(p[1])) {
        field.decimals = static_cast<int8_t>(p[1] - '0');
        p += 2;
    }
    field.order = 0;
    if ((*p == 'L' || *p == 'B' || *p == 'l' || *p == 'b') && line[0] != 'P') {
        field.order = *p == 'l' ? 'L' : *p == 'b' ? 'B' : *p;
        ++p;
    }
    bool fits = line[0] == 'P'   ? length >= 1 && length <= 16 && field.decimals < 2 * length
                : line[0] == 'F' ? length == 4 || length == 8
                                 : length == 1 || length == 2 || length == 4 || length == 8;
    if (!fits || (*p != '\0' && !is_white_space(*p))) bad_binary_length(line, place);
    *rest = p;
    return length;
}

}  // namespace

// Reads the lines into the table and gives the total of the field lengths; the run's
// instruction-file is told of by its name.
int16_t read_lines(InstructionLines& lines, const NamedFile& instructions, FieldTable& table,
                   const LayoutLimits& limits) {
    const int64_t width = limits.width;
    int64_t total = 0;
    bool overflow = false;
    // Where the table went past its limits: the first field too many, the line whose length
    // took the total past the greatest, and the total there.
    FilePlace overflow_place, total_place;
    int64_t reached = 0;
    char line[MAX_LINE_LENGTH];
    FilePlace place;
    while (lines.next(line, sizeof line, &place)) {
        if (line[0] == '\n') continue;
        if (is_comment(line[0])) {
            // A comment longer than the line buffer is passed over whole, not piece by piece.
            bool more = true;
            while (more && lines.cut()) more = lines.next(line, sizeof line, &place);
            if (!more) break;
            continue;
        }
        if (table.count == limits.fields) {
            overflow = true;
            overflow_place = place;
            break;
        }
        char typed = line[0];
        if (line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
        if (is_binary_type(line[0]) && !limits.binary_forms) {
            char message[PLACE_MESSAGE_SIZE];
            format_text(message, sizeof message,
                        "field type '%c' is read from records without line ends "
                        "(--records=fixed, v or vb): its bytes may hold line ends",
                        line[0]);
            fatal_error_at(FATAL_FIELD_TYPE, line, place, message);
        }
        if (!is_field_type(line[0]) && !is_binary_type(line[0])) {
            char quoted[8];
            copy_caret_visible(quoted, sizeof quoted, &typed, 1);
            char message[PLACE_MESSAGE_SIZE];
            format_text(message, sizeof message, "bad field type '%s' (one of C, N, Z, B, S, D%s)",
                        quoted, limits.binary_forms ? ", P, I, U, F" : "");
            fatal_error_at(FATAL_FIELD_TYPE, line, place, message);
        }
        table.fields[table.count] = FieldSpec();
        FieldSpec& field = table.fields[table.count];
        field.type = line[0];

        const char* rest;
        int64_t length = field.type == 'D' ? read_date_length(line, &rest, place, &field.date)
                         : is_binary_type(line[0])
                             ? read_binary_length(line, &rest, place, field)
                             : read_length(line, &rest, place, &field.decimals);
        if ((field.type == 'N' || field.type == 'Z') && limits.binary_forms &&
            length > NUMBER_FIELD_BYTES) {
            char message[PLACE_MESSAGE_SIZE];
            format_text(message, sizeof message,
                        "bad field length: an %c field takes at most %u bytes", field.type,
                        static_cast<unsigned>(NUMBER_FIELD_BYTES));
            FilePlace at = place;
            at.column += 1;
            fatal_error_at(FATAL_FIELD_LENGTH, line, at, message);
        }
        // A length too big for the table is refused below through the total.
        if (total <= width && total + length > width) {
            reached = total + length;
            total_place = place;
            const char* digits = line + 1;
            while (is_space_before_number(*digits)) ++digits;
            total_place.column += static_cast<uint64_t>(digits - line);
        }
        total += length;
        field.length = static_cast<int16_t>(length > width ? width : length);

        // The name is what follows the length, trimmed at both ends.
        memmove(line, rest, strlen(rest) + 1);
        trim_both(line);
        field.name = copy_text(line);
        if (field.name == nullptr) fatal_error(FATAL_MEMORY, nullptr);
        ++table.count;
    }
    if (instructions.stream != EMPTY_STREAM && stream_read_failed(instructions.stream)) {
        fatal_system_error(FATAL_INSTRUCTION_FILE, instructions.whole_name(),
                           "cannot read instruction-file", instructions.whole_name(),
                           stream_error(instructions.stream));
    }
    char number[NUMBER_TO_TEXT_SIZE];
    char message[PLACE_MESSAGE_SIZE];
    if (overflow) {
        format_text(message, sizeof message, "field %u is past the maximum of %u fields",
                    limits.fields + 1u, static_cast<unsigned>(limits.fields));
        fatal_error_at(FATAL_FIELD_COUNT, number_to_text(table.count, number), overflow_place,
                       message);
    }
    if (total > width) {
        format_text(message, sizeof message,
                    "the field lengths add up to %u here, past the maximum of %u characters",
                    static_cast<unsigned long long>(reached), static_cast<unsigned>(width));
        fatal_error_at(FATAL_LINE_LENGTH, number_to_text(total, number), total_place, message);
    }
    return static_cast<int16_t>(total);
}

int16_t read_instructions(const NamedFile& instructions, FieldTable& table,
                          const LayoutLimits& limits) {
    InstructionLines lines(instructions.stream, instructions.whole_name());
    return read_lines(lines, instructions, table, limits);
}

int16_t read_imported_instructions(const NamedFile& instructions, const char* description,
                                   const ImportResult& imported, FieldTable& table,
                                   const LayoutLimits& limits) {
    InstructionLines lines(imported.layout, description);
    NamedFile file;
    memcpy(file.name, instructions.name, sizeof file.name);
    file.path = instructions.path;
    try {
        return read_lines(lines, file, table, limits);
    } catch (FatalError& fatal) {
        uint64_t line = fatal.place.line;
        if (fatal.place.file == nullptr || line == 0 || line > imported.sources.size()) throw;
        const ImportNote& source = imported.sources[line - 1];
        if (source.line == 0) throw;
        fatal.place.line = source.line;
        fatal.place.column = source.column;
        char quoted[PLACE_MESSAGE_SIZE / 2];
        copy_caret_visible(quoted, sizeof quoted, source.text.c_str(), source.text.size());
        char message[PLACE_MESSAGE_SIZE];
        format_text(message, sizeof message, "%s, in the layout line '%s' made from it",
                    fatal.place_message, quoted);
        memcpy(fatal.place_message, message, sizeof message);
        throw;
    }
}
