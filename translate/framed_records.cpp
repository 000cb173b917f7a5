#include "translate/framed_records.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "textio/encoding.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "textio/number_form.h"
#include "translate/binary_numbers.h"
#include "translate/date_field.h"
#include "translate/export_fields.h"
#include "translate/failures.h"
#include "translate/field_text.h"
#include "translate/numeric.h"
#include "translate/numeric_form.h"
#include "translate/records.h"
#include "translate/translate.h"

namespace {

// A written field of the layout (S entries are left out): its type, where it stands in the
// record, whether a separator follows it, and the form of its numbers.
struct FramedField {
    char type;
    bool comma;
    size_t offset;
    size_t length;
    NumberForm form;
    // P, I, U and F: the decimals, and the order and form of the bytes.
    int decimals = -1;
    bool little = false;
    bool ieee = false;
    // D: its pattern.
    const DatePattern* date = nullptr;
};

struct FramedPlan {
    std::vector<FramedField> fields;
    size_t width = 0;
    size_t record = 0;  // the bytes of one record
    size_t bound = 0;   // the most bytes one output record takes, BUFFER_MARGIN included
    bool field_per_line = false;
    bool csv = false;
    int century = DEFAULT_CENTURY;
    // The export options (nullptr for none): the code page that C, N and D fields are decoded
    // from (nullptr for none), and whether it is EBCDIC, whose Z fields are read by nibbles;
    // the separator of standard CSV.
    const ExportSettings* exports = nullptr;
    const TextEncoding* encoding = nullptr;
    bool ebcdic = false;
    char separator = ',';
    // Where a field's text is decoded to, and what the code page could not give (U+FFFD).
    mutable std::vector<char> decoded;
    mutable uint64_t replaced = 0;
    bool blank_empty = false;  // --blank=empty
};

// Whether a number or date field of a record holds no value for --blank=empty: its bytes all
// blanks (0x40 in EBCDIC), all NUL bytes or all 0xFF bytes (a field never written, on a
// mainframe).
bool holds_no_value(char type, const char* text, size_t n, bool ebcdic) {
    if (type != 'N' && type != 'Z' && type != 'P' && type != 'I' && type != 'U' && type != 'F' &&
        type != 'D') {
        return false;
    }
    if (n == 0) return true;
    char first = text[0];
    if (first != (ebcdic ? '\x40' : ' ') && first != '\0' && first != '\xFF') return false;
    for (size_t i = 1; i < n; ++i) {
        if (text[i] != first) return false;
    }
    return true;
}

FramedPlan make_framed_plan(const FieldTable& table, const OutputOptions& options) {
    FramedPlan plan;
    plan.field_per_line = options.field_per_line != 0;
    plan.csv = options.csv != 0;
    plan.century = options.century;
    plan.exports = options.exports;
    if (plan.exports != nullptr) {
        if (plan.exports->encoding.active()) plan.encoding = &plan.exports->encoding;
        plan.ebcdic = plan.encoding != nullptr && plan.encoding->is_ebcdic();
        if (plan.csv) plan.separator = plan.exports->separator;
    }
    size_t growth = plan.encoding != nullptr ? TextEncoding::MAX_GROWTH : 1;
    plan.blank_empty = options.blank_empty;
    // A comma follows every written field but the last entry of the table; for standard CSV,
    // every written field but the last one written.
    int last = table.count - 1;
    if (plan.csv) {
        while (last >= 0 && table.fields[last].type == 'S') --last;
    }
    plan.bound = 2 + BUFFER_MARGIN;
    size_t offset = 0;
    for (int j = 0; j < table.count; ++j) {
        const FieldSpec& given = table.fields[j];
        auto length = static_cast<size_t>(given.length < 0 ? 0 : given.length);
        if (given.type != 'S') {
            FramedField field{given.type, j < last && !plan.field_per_line, offset, length, {}};
            if (given.type == 'N' || given.type == 'Z') {
                field.form.decimals = given.decimals;
                field.form.zoned = given.type == 'Z';
                field.form.decimal_comma = plan.exports != nullptr && plan.exports->decimal_comma;
            }
            field.decimals = given.decimals;
            field.little =
                given.order == 'L' || (given.order == 0 && options.framing.little_binary);
            field.ieee = options.framing.ieee_float;
            field.date = &given.date;
            plan.fields.push_back(field);
            // Quotes doubled, or a number's text with a point and leading zeros, a line end
            // and a separator.
            plan.bound += 2 * growth * length + 2 * NUMBER_TEXT_SIZE + 16;
        }
        offset += length;
    }
    plan.width = offset;
    plan.record = framed_record_length(options.framing, plan.width);
    if (plan.encoding != nullptr) {
        plan.decoded.resize(TextEncoding::MAX_GROWTH * MAX_RECORD_LENGTH + 16 + BUFFER_MARGIN);
    }
    return plan;
}

// A C field: trimmed of trailing white space and quoted, for standard CSV its double quotes
// doubled.
char* put_text(char* out, const char* text, size_t length, bool csv) {
    size_t n = trimmed_length(text, length);
    *out++ = '"';
    const char* quote = csv ? static_cast<const char*>(memchr(text, '"', n)) : nullptr;
    size_t plain = quote == nullptr ? n : static_cast<size_t>(quote - text);
    memcpy(out, text, plain);
    out += plain;
    for (size_t i = plain; i < n; ++i) {
        if (text[i] == '"') *out++ = '"';
        *out++ = text[i];
    }
    *out++ = '"';
    return out;
}

// A Z field of an ASCII file whose last digit is a negative digit of PC COBOL (p to y) is read
// as the same digit overpunched (} J to R): the field's text, or its copy in copy (which holds
// NUMBER_FIELD_BYTES and BUFFER_MARGIN) with that byte changed.
const char* zoned_text(const char* text, size_t n, char* copy) {
    size_t end = n;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
                       text[end - 1] == '\r')) {
        --end;
    }
    if (end == 0 || !is_pc_negative_digit(static_cast<unsigned char>(text[end - 1]))) return text;
    memset(copy, 0, NUMBER_FIELD_BYTES + BUFFER_MARGIN);
    memcpy(copy, text, n);
    copy[end - 1] = overpunched_negative(static_cast<unsigned char>(text[end - 1]));
    return copy;
}

// Puts a field whose record holds n of its bytes; nullptr when its bytes are not its form
// (*fault says why), and then nothing is written.
char* put_framed_field(char* out, const FramedField& field, const char* text, size_t n,
                       const FramedPlan& plan, FormFault* fault) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Text is decoded from the code page first, field by field; a number field's bytes are
    // the number writers' at most.
    bool decode =
        plan.encoding != nullptr && (field.type == 'C' || field.type == 'N' || field.type == 'D' ||
                                     (field.type == 'Z' && !plan.ebcdic));
    if (decode) {
        char* end = plan.encoding->put_utf8(plan.decoded.data(), text, n, &plan.replaced);
        n = static_cast<size_t>(end - plan.decoded.data());
        memset(end, 0, BUFFER_MARGIN);
        text = plan.decoded.data();
        if (field.type != 'C' && n > NUMBER_FIELD_BYTES) n = NUMBER_FIELD_BYTES;
    }
    if (field.type == 'Z' && plan.ebcdic) {
        if (n < field.length) return out;  // cut by the file's end, which is told
        return put_zoned_nibbles(out, bytes, n, field.decimals, fault);
    }
    if ((field.type == 'N' || field.type == 'Z') && plan.separator != ',') {
        char* start = out;
        char* end = field.form.plain() ? put_numeric_field(out, text, n)
                                       : put_formed_number(out, text, n, field.form);
        if (field.type == 'Z') {
            char copy[NUMBER_FIELD_BYTES + BUFFER_MARGIN];
            end = put_formed_number(out, zoned_text(text, n, copy), n, field.form);
        }
        return quote_for_separator(start, end, plan.separator);
    }
    switch (field.type) {
        case 'C':
            return put_text(out, text, n, plan.csv);
        case 'B':
            *out++ = '"';
            memset(out, ' ', field.length);
            out += field.length;
            *out++ = '"';
            return out;
        case 'P':
            if (n < field.length) return out;  // cut by the file's end, which is told
            return put_packed(out, bytes, n, field.decimals, fault);
        case 'I':
        case 'U':
            if (n < field.length) return out;
            return put_binary(out, bytes, n, field.type == 'I', field.little, field.decimals);
        case 'F':
            if (n < field.length) return out;
            return put_float(out, bytes, n, field.ieee, field.little, fault);
        case 'D':
            if (read_date(*field.date, plan.century, text, n).kind == DateKind::bad) {
                *fault = FormFault::date;
                return nullptr;
            }
            return put_date_field(out, *field.date, plan.century, text, n);
        case 'Z': {
            char copy[NUMBER_FIELD_BYTES + BUFFER_MARGIN];
            return put_formed_number(out, zoned_text(text, n, copy), n, field.form);
        }
        default:
            return field.form.plain() ? put_numeric_field(out, text, n)
                                      : put_formed_number(out, text, n, field.form);
    }
}

// What a record held that is not faithful: the first number field that is no number, and the
// first field whose bytes are not its form (their indexes among the fields, SIZE_MAX for
// none) and why.
struct RecordFaults {
    size_t not_number = SIZE_MAX;
    size_t bad_form = SIZE_MAX;
    FormFault fault = FormFault::none;
};

// Puts the output record of a record of length bytes (followed by BUFFER_MARGIN readable
// bytes) at out: the fields that start inside it, each with what it holds of the field.
char* put_framed_record(char* out, const FramedPlan& plan, const char* record, size_t length,
                        RecordFaults* faults) {
    *faults = RecordFaults{};
    for (const FramedField& field : plan.fields) {
        if (field.offset >= length && !(field.offset == 0 && length > 0)) break;
        size_t available = length - field.offset;
        size_t n = field.length < available ? field.length : available;
        FormFault fault = FormFault::none;
        bool no_value =
            plan.blank_empty && holds_no_value(field.type, record + field.offset, n, plan.ebcdic);
        // A plain N field of a record that needs no decoding is written by the kernel that
        // tells whether it is clean, which the full test then need not look at.
        bool fast = field.type == 'N' && field.form.plain() && plan.encoding == nullptr &&
                    plan.separator == ',' && !no_value;
        bool needs_full_test = false;
        char* end = no_value ? out
                    : fast   ? put_checked_number(out, record + field.offset, n, &needs_full_test)
                             : put_framed_field(out, field, record + field.offset, n, plan, &fault);
        auto index = static_cast<size_t>(&field - plan.fields.data());
        if (fast) {
            if (needs_full_test && faults->not_number == SIZE_MAX &&
                !numeric_field_is_number(record + field.offset, n, field.form)) {
                faults->not_number = index;
            }
        } else if (no_value) {
            // Written empty, which is no fault.
        } else if (end == nullptr) {
            if (faults->bad_form == SIZE_MAX) {
                faults->bad_form = index;
                faults->fault = fault;
            }
            end = out;  // written empty
        } else if ((field.type == 'N' || (field.type == 'Z' && !plan.ebcdic)) &&
                   faults->not_number == SIZE_MAX) {
            // The number as the writer read it: decoded from the code page, a Z field's
            // negative digit of PC COBOL as its overpunched letter.
            const char* text = record + field.offset;
            size_t length = n;
            if (plan.encoding != nullptr) {
                uint64_t counted_already = 0;
                char* decoded_end =
                    plan.encoding->put_utf8(plan.decoded.data(), text, n, &counted_already);
                length = static_cast<size_t>(decoded_end - plan.decoded.data());
                if (length > NUMBER_FIELD_BYTES) length = NUMBER_FIELD_BYTES;
                memset(decoded_end, 0, BUFFER_MARGIN);
                text = plan.decoded.data();
            }
            char copy[NUMBER_FIELD_BYTES + BUFFER_MARGIN];
            if (field.type == 'Z') text = zoned_text(text, length, copy);
            if (!numeric_field_is_number(text, length, field.form)) faults->not_number = index;
        }
        out = end;
        if (plan.field_per_line) out = put_line_end(out);
        *out = plan.separator;
        out += field.comma;
    }
    return put_line_end(out);
}

// The input, read in large blocks; the trailer's bytes are held back until the input ends,
// so that they are never taken for records.
class FramedInput {
  public:
    FramedInput(const NamedFile& from, size_t record, uint64_t trailer)
        : from_(from), trailer_(trailer) {
        capacity_ = BLOCK + record + static_cast<size_t>(trailer);
        buffer_.reset(new char[capacity_ + BUFFER_MARGIN]());
    }

    // Passes over the header; gives how many of its bytes the file held.
    uint64_t pass_over(uint64_t header) {
        uint64_t passed = 0;
        while (passed < header) {
            uint64_t left = header - passed;
            size_t want = left < capacity_ ? static_cast<size_t>(left) : capacity_;
            size_t got = stream_read_bytes(buffer_.get(), want, from_.stream);
            if (got == 0) break;
            passed += got;
        }
        read_ += passed;
        return passed;
    }

    // Makes at least want bytes available from the position on unless the input ends first;
    // gives the bytes available that are no part of the trailer.
    size_t fill(size_t want) {
        // The bytes not taken yet go to the buffer's start when what is wanted would not fit
        // after them.
        if (position_ > 0 && size_ + want + trailer_ > capacity_) {
            memmove(buffer_.get(), buffer_.get() + position_, size_ - position_);
            size_ -= position_;
            position_ = 0;
        }
        while (!ended_ && size_ - position_ < want + trailer_ && size_ < capacity_) {
            size_t got = stream_read_bytes(buffer_.get() + size_, capacity_ - size_, from_.stream);
            if (got == 0) {
                ended_ = true;
                break;
            }
            size_ += got;
            read_ += got;
        }
        memset(buffer_.get() + size_, 0, BUFFER_MARGIN);
        size_t held = size_ - position_;
        return held > trailer_ ? held - static_cast<size_t>(trailer_) : 0;
    }

    const char* data() const { return buffer_.get() + position_; }
    void take(size_t n) { position_ += n; }
    bool ended() const { return ended_; }
    uint64_t bytes_read() const { return read_; }
    // The from-file's offset of the next byte.
    uint64_t offset() const { return read_ - (size_ - position_); }
    // The bytes the input held past the records, the trailer's room included.
    uint64_t held() const { return size_ - position_; }

  private:
    static constexpr size_t BLOCK = 256 * 1024;
    const NamedFile& from_;
    uint64_t trailer_;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t size_ = 0;
    size_t position_ = 0;
    uint64_t read_ = 0;
    bool ended_ = false;
};

// A problem of the data: a warning line for standard error, or with --strict the end of the
// run at that record.
void tell_problem(std::string* warnings, bool strict, uint64_t record, const char* text) {
    char line[512];
    if (strict) {
        format_text(line, sizeof line, "%s\n", text);
        char number[NUMBER_TO_TEXT_SIZE];
        format_text(number, sizeof number, "%u", record);
        fatal_error_telling(FATAL_PROBLEMS, number, line, strlen(line));
    }
    format_text(line, sizeof line, "rk: warning: %s\n", text);
    *warnings += line;
}

// Fields of one kind of fault (N and Z fields that are no numbers, fields whose bytes are not
// their form): how many, and the first one's record, byte offset, field and fault.
struct FaultCount {
    uint64_t count = 0;
    uint64_t record = 0;
    uint64_t offset = 0;
    size_t field = 0;
    FormFault fault = FormFault::none;
};

}  // namespace

size_t framed_record_length(const RecordFraming& framing, size_t width) {
    if (framing.kind != RecordKind::fixed) return 0;
    return framing.length > 0 ? framing.length : width;
}

const char* framing_problem(const RecordFraming& framing, size_t width, char* buffer, size_t size) {
    if (framing.kind == RecordKind::fixed && framing.length == 0 && width == 0) {
        return format_text(buffer, size,
                           ": the layout is 0 bytes wide; --records=fixed:N gives the length");
    }
    if (framing.kind == RecordKind::fixed && framing.length > 0 && framing.length < width) {
        return format_text(buffer, size,
                           ": a record is shorter than the layout, which is %u bytes wide",
                           static_cast<uint64_t>(width));
    }
    if (framing.end_offset > MOST_TRAILER) {
        return format_text(buffer, size, " holds back at most %u bytes of a trailer", MOST_TRAILER);
    }
    return nullptr;
}

uint64_t translate_framed_records(const FieldTable& table, const OutputOptions& options,
                                  const NamedFile& from, const NamedFile& to, RunReport* report,
                                  ProgressSink* progress) {
    std::string* warnings = &report->record_notes;
    const RecordFraming& framing = options.framing;
    const FramedPlan plan = make_framed_plan(table, options);
    const ExportSettings* exports = options.exports;
    // The byte order mark that spreadsheets look for, before the title line.
    if (exports != nullptr && exports->bom && options.csv != 0) emit_raw("\xEF\xBB\xBF", 3, to);
    if (options.title_mode != 0) {
        // The names are the instruction-file's, written on this machine in UTF-8, not in the
        // from-file's code page.
        ExportSettings names;
        OutputOptions title = options;
        if (exports != nullptr) {
            names.separator = exports->separator;
            title.exports = &names;
        }
        write_title(table, title, to);
    }
    const LineSelection* selection =
        exports != nullptr && exports->selection.active() ? &exports->selection : nullptr;
    uint64_t skip = selection != nullptr ? selection->skip : 0;
    bool strict = options.strict != 0;
    FramedInput input(from, plan.record > 0 ? plan.record : MAX_RECORD_LENGTH + 8,
                      framing.end_offset);
    uint64_t header = input.pass_over(framing.start_offset);
    // Not cleared: a page of the room for the longest record is touched only when a record
    // takes it.
    std::unique_ptr<char[]> out_buffer(new char[256 * 1024 + plan.bound]);
    char* const out_start = out_buffer.get();
    char* const out_end = out_start + 256 * 1024;
    char* out = out_start;
    uint64_t records = 0;
    FaultCount not_numbers;
    FaultCount bad_forms;
    // Records with a length word that are shorter or longer than the layout (field: their
    // length), and the blocks read.
    FaultCount short_records;
    FaultCount long_records;
    uint64_t blocks = 0;
    bool terminal = progress != nullptr && progress->redrawn() && !stream_writes_at_once(to.stream);
    ProgressClock clock;
    int64_t size = terminal ? stream_input_size(from.stream) : -1;
    auto draw = [&](bool last) {
        if (!last && !clock.due()) return;
        ProgressState state;
        state.lines = records;
        state.bytes = input.bytes_read();
        state.total = size;
        state.seconds = clock.seconds();
        state.done = last;
        progress->draw(state);
    };
    auto flush = [&]() {
        emit_raw(out_start, static_cast<size_t>(out - out_start), to);
        out = out_start;
        if (progress != nullptr && !terminal) progress->release();
    };
    uint64_t record_offset = 0;
    // With --strict, a field of the record at that offset ends the run.
    auto tell_field = [&](size_t index, const char* what) {
        const FramedField& field = plan.fields[index];
        char text[256];
        format_text(text, sizeof text,
                    "from-file '%s': record %u at byte %u: the %c field at byte %u of the record: "
                    "%s",
                    from.name, records, record_offset, field.type,
                    static_cast<uint64_t>(field.offset), what);
        tell_problem(warnings, true, records, text);
    };
    try {
        if (header < framing.start_offset) {
            char text[256];
            format_text(text, sizeof text,
                        "from-file '%s' holds %u bytes, fewer than the header of "
                        "--start-offset=%u",
                        from.name, header, framing.start_offset);
            tell_problem(warnings, strict, 1, text);
        }
        // One record of length bytes at data, which stands at offset in the from-file.
        auto put_one = [&](const char* data, size_t length, uint64_t offset) {
            record_offset = offset;
            ++records;
            if (progress != nullptr && !terminal && records % 100 == 0) {
                flush();
                progress->hold(records);
            }
            if (selection != nullptr) {
                // --skip passes over the first records, --select those without its text at its
                // column, which is compared in the from-file's code page.
                if (skip > 0) {
                    --skip;
                    ++report->totals.skipped;
                    return;
                }
                if (selection->column > 0 && !line_is_selected(*selection, data, length)) {
                    ++report->totals.passed_over;
                    return;
                }
            }
            if (framing.kind != RecordKind::fixed && length != plan.width) {
                FaultCount& count = length < plan.width ? short_records : long_records;
                if (count.count++ == 0) count = {1, records, offset, length, FormFault::none};
            }
            RecordFaults faults;
            uint64_t replaced_before = plan.replaced;
            out = put_framed_record(out, plan, data, length, &faults);
            if (plan.replaced > replaced_before && report->totals.first_replaced_line == 0) {
                report->totals.first_replaced_line = records;
            }
            if (faults.not_number != SIZE_MAX) {
                if (not_numbers.count++ == 0) {
                    not_numbers = {1, records, offset, faults.not_number, FormFault::none};
                }
                if (strict) tell_field(faults.not_number, "is no number");
            }
            if (faults.bad_form != SIZE_MAX) {
                if (bad_forms.count++ == 0) {
                    bad_forms = {1, records, offset, faults.bad_form, faults.fault};
                }
                if (strict) tell_field(faults.bad_form, form_fault_text(faults.fault));
            }
            if (out >= out_end) {
                flush();
                if (terminal) draw(false);
            }
        };
        // A descriptor word (of a record, or of a block) that cannot be read: told, and where
        // the next record cannot be found, the end of the run.
        auto bad_word = [&](const char* what, const unsigned char* word, uint64_t offset,
                            const char* why, bool lost) {
            char hex[12];
            const char digits[] = "0123456789abcdef";
            for (int i = 0; i < 4; ++i) {
                hex[3 * i] = digits[word[i] >> 4];
                hex[3 * i + 1] = digits[word[i] & 15];
                hex[3 * i + 2] = i < 3 ? ' ' : '\0';
            }
            char text[320];
            format_text(text, sizeof text,
                        "from-file '%s': %s %u at byte %u has a bad %s descriptor word %s: %s%s",
                        from.name, what, what[0] == 'r' ? records + 1 : blocks, offset, what, hex,
                        why, lost ? "; the records after it cannot be found" : "");
            if (lost) {
                flush();
                char number[NUMBER_TO_TEXT_SIZE];
                format_text(number, sizeof number, "%u", records + 1);
                char line[400];
                format_text(line, sizeof line, "%s\n", text);
                fatal_error_telling(FATAL_RECORD_LOST, number, line, strlen(line));
            }
            tell_problem(warnings, strict, records + 1, text);
        };
        // The length that a descriptor word gives (its own 4 bytes counted), or why it gives
        // none.
        auto word_length = [&](const unsigned char* word, bool block, size_t* length) {
            size_t n = framing.little ? word[0] | word[1] << 8 : word[0] << 8 | word[1];
            *length = n;
            if (n == 0) return "a length of 0";
            if (n < 4) return "a length shorter than the word itself";
            if (n > MAX_RECORD_LENGTH + (block ? 4u : 0u) && !block) {
                return "a length past the 32,760 bytes of the longest record";
            }
            if (block && n > MAX_RECORD_LENGTH) {
                return "a length past the 32,760 bytes of the longest block";
            }
            return static_cast<const char*>(nullptr);
        };
        if (framing.kind == RecordKind::fixed) {
            for (;;) {
                size_t available = input.fill(plan.record);
                if (available == 0) break;
                size_t length = available < plan.record ? available : plan.record;
                if (length < plan.record) {
                    // The file ends inside the record: the fields that start in it are
                    // written, and the cut is told.
                    char text[256];
                    format_text(text, sizeof text,
                                "from-file '%s': record %u at byte %u is cut short: %u of its %u "
                                "bytes (the file's length is no whole number of records)",
                                from.name, records + 1, input.offset(),
                                static_cast<uint64_t>(length), static_cast<uint64_t>(plan.record));
                    tell_problem(warnings, strict, records + 1, text);
                }
                put_one(input.data(), length, input.offset());
                input.take(length);
            }
        } else if (framing.kind == RecordKind::v) {
            for (;;) {
                size_t available = input.fill(4);
                if (available == 0) break;
                const auto* word = reinterpret_cast<const unsigned char*>(input.data());
                uint64_t offset = input.offset();
                if (available < 4) {
                    bad_word("record", word, offset, "the file ends inside it", false);
                    input.take(available);
                    break;
                }
                size_t length = 0;
                if (const char* why = word_length(word, false, &length)) {
                    bad_word("record", word, offset, why, true);
                }
                if (word[2] != 0 || word[3] != 0) {
                    bad_word("record", word, offset, "its last two bytes are not zero", false);
                }
                available = input.fill(length);
                if (available < length) {
                    bad_word("record", word, offset,
                             "a length past the end of the file (the record is written with the "
                             "fields that start in what is there)",
                             false);
                    length = available;
                }
                put_one(input.data() + 4, length - 4, offset);
                input.take(length);
            }
        } else {
            for (;;) {
                size_t available = input.fill(4);
                if (available == 0) break;
                ++blocks;
                const auto* word = reinterpret_cast<const unsigned char*>(input.data());
                uint64_t offset = input.offset();
                if (available < 4) {
                    bad_word("block", word, offset, "the file ends inside it", false);
                    input.take(available);
                    break;
                }
                size_t length = 0;
                if (const char* why = word_length(word, true, &length)) {
                    bad_word("block", word, offset, why, true);
                }
                available = input.fill(length);
                if (available < length) {
                    bad_word("block", word, offset, "a length past the end of the file", false);
                    length = available;
                }
                // The records of the block, each with its descriptor word; one that cannot be
                // read loses the rest of the block alone: the next block is where the block's
                // word says.
                const char* block = input.data();
                size_t at = 4;
                while (at < length) {
                    const auto* rdw = reinterpret_cast<const unsigned char*>(block + at);
                    size_t record_length = 0;
                    const char* why = length - at < 4 ? "the block ends inside it"
                                                      : word_length(rdw, false, &record_length);
                    if (why == nullptr && record_length > length - at) {
                        why = "a length past the end of its block";
                    }
                    if (why != nullptr) {
                        char reason[160];
                        format_text(reason, sizeof reason,
                                    "%s; the rest of block %u, %u bytes, is passed over", why,
                                    blocks, static_cast<uint64_t>(length - at));
                        unsigned char shown[4] = {};
                        memcpy(shown, rdw, length - at < 4 ? length - at : 4);
                        bad_word("record", shown, offset + at, reason, false);
                        break;
                    }
                    put_one(block + at + 4, record_length - 4, offset + at);
                    at += record_length;
                }
                input.take(length);
            }
        }
        flush();
    } catch (...) {
        if (progress != nullptr && !terminal) progress->release();
        throw;
    }
    if (terminal && records >= 100) draw(true);
    if (stream_read_failed(from.stream)) {
        fatal_system_error(FATAL_FROM_FILE, from.whole_name(), "cannot read from-file",
                           from.whole_name(), stream_error(from.stream));
    }
    if (header == framing.start_offset && input.held() < framing.end_offset) {
        char text[256];
        format_text(text, sizeof text,
                    "from-file '%s' ends %u bytes after its header, fewer than the trailer of "
                    "--end-offset=%u",
                    from.name, input.held(), framing.end_offset);
        tell_problem(warnings, strict, records + 1, text);
    }
    for (const FaultCount* count : {&short_records, &long_records}) {
        if (count->count == 0) continue;
        char text[256];
        format_text(text, sizeof text,
                    "rk: warning: %u %s %s than the layout, which is %u bytes (first: record %u at "
                    "byte %u, %u %s)\n",
                    count->count, count->count == 1 ? "record" : "records",
                    count == &short_records ? "shorter" : "longer",
                    static_cast<uint64_t>(plan.width), count->record, count->offset,
                    static_cast<uint64_t>(count->field), count->field == 1 ? "byte" : "bytes");
        *warnings += text;
    }
    if (not_numbers.count > 0) {
        char text[256];
        const FramedField& field = plan.fields[not_numbers.field];
        format_text(text, sizeof text,
                    "rk: warning: %u %s that %s no numbers (first: record %u at byte %u, the %c "
                    "field at byte %u of the record)\n",
                    not_numbers.count, not_numbers.count == 1 ? "field" : "fields",
                    not_numbers.count == 1 ? "is" : "are", not_numbers.record, not_numbers.offset,
                    field.type, static_cast<uint64_t>(field.offset));
        *warnings += text;
    }
    if (bad_forms.count > 0) {
        char text[256];
        const FramedField& field = plan.fields[bad_forms.field];
        format_text(text, sizeof text,
                    "rk: warning: %u %s not of %s form, written empty (first: record %u at "
                    "byte %u, the %c field at byte %u of the record: %s)\n",
                    bad_forms.count, bad_forms.count == 1 ? "field was" : "fields were",
                    bad_forms.count == 1 ? "its" : "their", bad_forms.record, bad_forms.offset,
                    field.type, static_cast<uint64_t>(field.offset),
                    form_fault_text(bad_forms.fault));
        *warnings += text;
    }
    report->totals.replaced += plan.replaced;
    if (options.csv == 0 && options.end_mark) stream_write_char(26, to.stream);
    return records;
}
