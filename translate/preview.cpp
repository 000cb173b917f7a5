#include "translate/preview.h"

#include <cstring>
#include <string>
#include <vector>

#include "textio/format.h"
#include "textio/number_form.h"
#include "translate/check.h"
#include "translate/field_text.h"

namespace {

// The left margin of every row: what the row is, or the record's line number.
constexpr int MARGIN = 6;

// One character cell of a row: what it shows, and the field it belongs to (for its colour),
// BAR for a boundary, PAST for a column past the layout, NONE for neither.
constexpr int BAR = -1;
constexpr int PAST = -2;
constexpr int NONE = -3;
// One character as a cell shows it: at most four bytes of UTF-8.
struct Glyph {
    char bytes[4];
    uint8_t size;
};
Glyph glyph_of(char c) { return {{c, 0, 0, 0}, 1}; }

struct Cell {
    Glyph shown;
    int field;
};
using Row = std::vector<Cell>;

// A byte as one cell: a printable ASCII character as it is, any other byte as '?', so that
// every column of the record keeps one cell.
char cell_char(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte < 127 ? c : '?';
}

// The characters of a record's text, one a column as the translation counts them: with a code
// page each as it reads in UTF-8 (a UTF-8 from-file's characters, else its bytes), without one
// each byte; a control character, a byte not valid in the code page and, without a code page,
// a byte outside ASCII as '?'.
std::vector<Glyph> glyphs_of(const char* text, size_t n, const TextEncoding* encoding) {
    std::vector<Glyph> glyphs;
    bool decoded = encoding != nullptr && (encoding->is_utf8() || encoding->is_single_byte());
    for (size_t i = 0; i < n;) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (!decoded || byte < 0x80) {
            glyphs.push_back(glyph_of(cell_char(text[i])));
            ++i;
            continue;
        }
        char utf8[TextEncoding::MAX_GROWTH + 16];
        size_t bytes = 1;
        size_t size = 0;
        if (encoding->is_utf8()) {
            bytes = utf8_sequence_length(text + i, text + n);
            size = bytes;
            if (bytes > 0) memcpy(utf8, text + i, bytes);
        } else {
            uint64_t replaced = 0;
            char* end = encoding->put_utf8(utf8, text + i, 1, &replaced);
            size = replaced > 0 ? 0 : static_cast<size_t>(end - utf8);
        }
        // U+0080 to U+009F are control characters too.
        bool control = size == 2 && static_cast<unsigned char>(utf8[0]) == 0xC2 &&
                       static_cast<unsigned char>(utf8[1]) < 0xA0;
        Glyph glyph = glyph_of('?');
        if (size > 0 && size <= 4 && !control) {
            memcpy(glyph.bytes, utf8, size);
            glyph.size = static_cast<uint8_t>(size);
        }
        glyphs.push_back(glyph);
        i += bytes == 0 ? 1 : bytes;
    }
    return glyphs;
}

class Picture {
  public:
    Picture(const FieldTable& table, const PreviewStyle& style, size_t columns)
        : table_(table), style_(style), columns_(columns) {
        size_t offset = 0;
        for (int16_t j = 0; j < table.count; ++j) {
            starts_.push_back(offset);
            offset += static_cast<size_t>(table.fields[j].length < 0 ? 0 : table.fields[j].length);
        }
        width_ = offset;
    }

    size_t width() const { return width_; }

    // A row of the columns [0, length), each shown by at(column), with the boundaries of the
    // fields (as bars when there are no colours) and the columns past the layout after them.
    template <typename At>
    Row row(size_t length, At at) const {
        Row cells;
        for (int j = 0; j < table_.count; ++j) {
            if (starts_[j] >= length && j > 0) return cells;
            if (!style_.colour) cells.push_back({glyph_of('|'), BAR});
            size_t end = starts_[j] + static_cast<size_t>(table_.fields[j].length);
            for (size_t c = starts_[j]; c < end; ++c) {
                if (c >= length) return cells;
                cells.push_back({at(c), j});
            }
        }
        if (!style_.colour && width_ <= length) cells.push_back({glyph_of('|'), BAR});
        for (size_t c = width_; c < length; ++c) cells.push_back({at(c), PAST});
        return cells;
    }

    // A row of the fields' own texts (names, types), each cut or padded to its width.
    template <typename Text>
    Row field_row(Text text) const {
        Row cells;
        for (int j = 0; j < table_.count; ++j) {
            if (!style_.colour) cells.push_back({glyph_of('|'), BAR});
            std::string shown = text(j);
            auto length = static_cast<size_t>(table_.fields[j].length);
            for (size_t i = 0; i < length; ++i) {
                cells.push_back({glyph_of(i < shown.size() ? cell_char(shown[i]) : ' '), j});
            }
        }
        if (!style_.colour) cells.push_back({glyph_of('|'), BAR});
        for (size_t c = width_; c < columns_; ++c) cells.push_back({glyph_of(' '), NONE});
        return cells;
    }

    // The cells of the row from first on that fit one band, after the margin's label.
    void put_band(std::string& out, const char* label, const Row& cells, size_t first) const {
        char margin[MARGIN + 1];
        format_text(margin, sizeof margin, "%s", label);
        out += margin;
        out.append(static_cast<size_t>(MARGIN) - strlen(margin), ' ');
        size_t band = band_width();
        int colour = NONE;
        for (size_t i = first; i < cells.size() && i < first + band; ++i) {
            int wanted = cells[i].field >= 0 ? cells[i].field % 2 : cells[i].field;
            if (style_.colour && wanted != colour) {
                out += wanted == 0      ? "\x1b[30;47m"
                       : wanted == 1    ? "\x1b[30;46m"
                       : wanted == PAST ? "\x1b[30;41m"
                                        : "\x1b[0m";
                colour = wanted;
            }
            out.append(cells[i].shown.bytes, cells[i].shown.size);
        }
        if (style_.colour && colour != NONE) out += "\x1b[0m";
        out += '\n';
    }

    size_t band_width() const {
        return style_.width > MARGIN + 10 ? static_cast<size_t>(style_.width - MARGIN) : 10;
    }

  private:
    const FieldTable& table_;
    const PreviewStyle& style_;
    size_t columns_;
    std::vector<size_t> starts_;
    size_t width_ = 0;
};

struct Record {
    uint64_t line;
    std::vector<Glyph> text;  // the characters before the line end
    std::string output;       // what the to-file holds for it
    bool tab;
};

// The to-file's bytes of a record, cut at its line ends, as lines of at most width characters,
// the margin and the "= " included. With a code page the to-file is UTF-8, shown as it is but
// for its control characters.
void put_output(std::string& out, const std::string& output, size_t width,
                const TextEncoding* utf8) {
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find("\r\n", start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        std::vector<char> room(4 * line.size() + 16);
        char* shown = room.data();
        size_t n = show_decoded(shown, room.size(), line.data(), line.size(), line.size(), utf8);
        size_t band = width > MARGIN + 2 ? width - MARGIN - 2 : 1;
        size_t i = 0;
        do {
            // band characters: the bytes that continue a character of UTF-8 take no column.
            size_t j = i;
            for (size_t characters = 0; j < n && characters < band; ++characters) {
                ++j;
                while (j < n && (static_cast<unsigned char>(shown[j]) & 0xC0) == 0x80) ++j;
            }
            out.append(static_cast<size_t>(MARGIN), ' ');
            out += "= ";
            out.append(shown + i, j - i);
            out += '\n';
            i = j;
        } while (i < n);
        start = end + 2;
    }
}

}  // namespace

std::string make_preview(const FieldTable& table, const OutputOptions& options,
                         const NamedFile& from, int records, const PreviewStyle& style,
                         uint64_t* lines_read) {
    const ExportSettings* exports = options.exports;
    const TextEncoding* encoding =
        exports != nullptr && exports->encoding.active() ? &exports->encoding : nullptr;
    const LayoutPlan plan = make_layout_plan(table, options);
    TextEncoding utf8;
    if (encoding != nullptr) utf8.open("UTF-8");
    uint64_t skip = exports != nullptr ? exports->selection.skip : 0;
    ExportCounts counts;
    std::vector<Record> shown;
    uint64_t lines = 0;
    size_t longest = 0;
    std::vector<char> output(plan.bound);
    char buffer[MAX_LINE_LENGTH + BUFFER_MARGIN];
    while (static_cast<int>(shown.size()) < records) {
        memset(buffer, 0, sizeof buffer);
        int stored = 0;
        if (stream_read_line(buffer, MAX_LINE_LENGTH, from.stream, &stored) == nullptr) break;
        ++lines;
        // The lines that --skip and --select pass over are no records of the translation.
        if (lines <= skip || buffer[0] == '\n') continue;
        auto length = static_cast<size_t>(stored);
        size_t text_length = buffer[length - 1] == '\n' ? length - 1 : length;
        if (exports != nullptr && !line_is_selected(exports->selection, buffer, text_length)) {
            continue;
        }
        Record record{lines, glyphs_of(buffer, text_length, encoding), std::string(), false};
        record.tab = memchr(buffer, '\t', text_length) != nullptr;
        char* end = exports != nullptr
                        ? put_exported_record(output.data(), plan, buffer, length, counts, 0)
                        : put_record(output.data(), plan, buffer, length);
        record.output.assign(output.data(), static_cast<size_t>(end - output.data()));
        if (record.text.size() > longest) longest = record.text.size();
        shown.push_back(std::move(record));
    }

    Picture picture(table, style, longest);
    size_t columns = picture.width() > longest ? picture.width() : longest;
    std::string out;
    char heading[256];
    format_visible(heading, sizeof heading, true, "%s: %u %s; the layout has %u %s, %u %s\n",
                   from.name, static_cast<uint64_t>(shown.size()),
                   shown.size() == 1 ? "record" : "records", static_cast<uint64_t>(table.count),
                   table.count == 1 ? "field" : "fields", static_cast<uint64_t>(picture.width()),
                   picture.width() == 1 ? "character" : "characters");
    out += heading;

    Row names = picture.field_row([&](int j) { return std::string(table.fields[j].name); });
    Row types = picture.field_row([&](int j) {
        // The type as the layout writes it: N11.2 with its decimals.
        const FieldSpec& field = table.fields[j];
        char text[24];
        if (field.decimals >= 0) {
            format_text(text, sizeof text, "%c%u.%u", field.type,
                        static_cast<uint64_t>(field.length), static_cast<uint64_t>(field.decimals));
        } else {
            format_text(text, sizeof text, "%c%u", field.type, static_cast<uint64_t>(field.length));
        }
        return std::string(text);
    });
    auto ruler_at = [](size_t c) {
        size_t column = c + 1;
        if (column % 10 == 0) return glyph_of(static_cast<char>('0' + column / 10 % 10));
        return glyph_of(column % 5 == 0 ? '+' : '.');
    };
    Row ruler = picture.row(columns, ruler_at);
    auto blank_at = [&](size_t c) {
        for (const Record& record : shown) {
            if (c < record.text.size() &&
                (record.text[c].size != 1 || record.text[c].bytes[0] != ' ')) {
                return glyph_of(' ');
            }
        }
        return glyph_of('^');
    };
    Row blanks = picture.row(columns, blank_at);
    std::vector<Row> rows;
    for (const Record& record : shown) {
        rows.push_back(picture.row(record.text.size(), [&](size_t c) { return record.text[c]; }));
    }

    size_t band = picture.band_width();
    size_t total = ruler.size();
    // The bar that closes the layout is left out rather than given a band of its own.
    if (!ruler.empty() && ruler.back().field == BAR) --total;
    for (size_t first = 0; first < total || first == 0; first += band) {
        bool last_band = first + band >= total;
        if (first > 0) out += '\n';
        picture.put_band(out, "name", names, first);
        picture.put_band(out, "type", types, first);
        picture.put_band(out, "ruler", ruler, first);
        for (size_t i = 0; i < shown.size(); ++i) {
            char label[NUMBER_TO_TEXT_SIZE];
            format_text(label, sizeof label, "%u", shown[i].line);
            picture.put_band(out, label, rows[i], first);
            if (!last_band) continue;
            put_output(out, shown[i].output, band + MARGIN, encoding != nullptr ? &utf8 : nullptr);
            size_t length = shown[i].text.size();
            char note[160];
            note[0] = '\0';
            if (length < picture.width()) {
                format_text(note, sizeof note, "! %u %s: %u short of the layout",
                            static_cast<uint64_t>(length), length == 1 ? "character" : "characters",
                            static_cast<uint64_t>(picture.width() - length));
            } else if (length > picture.width()) {
                format_text(note, sizeof note, "! %u %s: %u past the layout",
                            static_cast<uint64_t>(length), length == 1 ? "character" : "characters",
                            static_cast<uint64_t>(length - picture.width()));
            }
            if (note[0] != '\0') {
                out.append(static_cast<size_t>(MARGIN), ' ');
                out += note;
                out += '\n';
            }
            if (shown[i].tab) {
                out.append(static_cast<size_t>(MARGIN), ' ');
                out += "! a tab (shown as ?): a translation stops at this line\n";
            }
        }
        picture.put_band(out, "blank", blanks, first);
        if (total == 0) break;
    }
    if (lines_read != nullptr) *lines_read = lines;
    return out;
}
