#include "translate/preview.h"

#include <cstring>
#include <string>
#include <vector>

#include "textio/console.h"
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
struct Cell {
    char shown;
    int field;
};
using Row = std::vector<Cell>;

// A byte as one cell: a printable ASCII character as it is, any other byte as '?', so that
// every column of the record keeps one cell.
char cell_char(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte < 127 ? c : '?';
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
            if (!style_.colour) cells.push_back({'|', BAR});
            size_t end = starts_[j] + static_cast<size_t>(table_.fields[j].length);
            for (size_t c = starts_[j]; c < end; ++c) {
                if (c >= length) return cells;
                cells.push_back({at(c), j});
            }
        }
        if (!style_.colour && width_ <= length) cells.push_back({'|', BAR});
        for (size_t c = width_; c < length; ++c) cells.push_back({at(c), PAST});
        return cells;
    }

    // A row of the fields' own texts (names, types), each cut or padded to its width.
    template <typename Text>
    Row field_row(Text text) const {
        Row cells;
        for (int j = 0; j < table_.count; ++j) {
            if (!style_.colour) cells.push_back({'|', BAR});
            std::string shown = text(j);
            auto length = static_cast<size_t>(table_.fields[j].length);
            for (size_t i = 0; i < length; ++i) {
                cells.push_back({i < shown.size() ? cell_char(shown[i]) : ' ', j});
            }
        }
        if (!style_.colour) cells.push_back({'|', BAR});
        for (size_t c = width_; c < columns_; ++c) cells.push_back({' ', NONE});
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
            out += cells[i].shown;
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
    std::string text;    // the characters before the line end
    std::string output;  // what the to-file holds for it
    bool tab;
};

// The to-file's bytes of a record, cut at its line ends, as lines of at most width characters,
// the margin and the "= " included.
void put_output(std::string& out, const std::string& output, size_t width) {
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find("\r\n", start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        char shown[4 * MAX_LINE_LENGTH + 8];
        size_t n = show_visible(shown, sizeof shown, line.data(), line.size(), line.size());
        size_t band = width > MARGIN + 2 ? width - MARGIN - 2 : 1;
        for (size_t i = 0; i < n || i == 0; i += band) {
            out.append(static_cast<size_t>(MARGIN), ' ');
            out += "= ";
            out.append(shown + i, n - i < band ? n - i : band);
            out += '\n';
            if (n == 0) break;
        }
        start = end + 2;
    }
}

}  // namespace

uint64_t write_preview(int fd, const FieldTable& table, const OutputOptions& options,
                       const NamedFile& from, int records, const PreviewStyle& style) {
    const LayoutPlan plan = make_layout_plan(table, options);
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
        if (buffer[0] == '\n') continue;
        auto length = static_cast<size_t>(stored);
        size_t text_length = buffer[length - 1] == '\n' ? length - 1 : length;
        Record record{lines, std::string(buffer, text_length), std::string(), false};
        record.tab = memchr(buffer, '\t', text_length) != nullptr;
        char* end = put_record(output.data(), plan, buffer, length);
        record.output.assign(output.data(), static_cast<size_t>(end - output.data()));
        if (text_length > longest) longest = text_length;
        shown.push_back(std::move(record));
    }

    Picture picture(table, style, longest);
    size_t columns = picture.width() > longest ? picture.width() : longest;
    std::string out;
    char heading[256];
    format_visible(heading, sizeof heading, true,
                   "%s: %u %s; the layout has %u fields, %u characters\n", from.name,
                   static_cast<uint64_t>(shown.size()), shown.size() == 1 ? "record" : "records",
                   static_cast<uint64_t>(table.count), static_cast<uint64_t>(picture.width()));
    out += heading;

    Row names = picture.field_row([&](int j) { return std::string(table.fields[j].name); });
    Row types = picture.field_row([&](int j) {
        char text[16];
        format_text(text, sizeof text, "%c%u", table.fields[j].type,
                    static_cast<uint64_t>(table.fields[j].length));
        return std::string(text);
    });
    auto ruler_at = [](size_t c) {
        size_t column = c + 1;
        if (column % 10 == 0) return static_cast<char>('0' + column / 10 % 10);
        return column % 5 == 0 ? '+' : '.';
    };
    Row ruler = picture.row(columns, ruler_at);
    auto blank_at = [&](size_t c) {
        for (const Record& record : shown) {
            if (c < record.text.size() && record.text[c] != ' ') return ' ';
        }
        return '^';
    };
    Row blanks = picture.row(columns, blank_at);
    std::vector<Row> rows;
    for (const Record& record : shown) {
        rows.push_back(
            picture.row(record.text.size(), [&](size_t c) { return cell_char(record.text[c]); }));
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
            put_output(out, shown[i].output, band + MARGIN);
            size_t length = shown[i].text.size();
            char note[160];
            note[0] = '\0';
            if (length < picture.width()) {
                format_text(note, sizeof note, "! %u characters: %u short of the layout",
                            static_cast<uint64_t>(length),
                            static_cast<uint64_t>(picture.width() - length));
            } else if (length > picture.width()) {
                format_text(note, sizeof note, "! %u characters: %u past the layout",
                            static_cast<uint64_t>(length),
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
    write_all(fd, out.data(), out.size());
    return lines;
}
