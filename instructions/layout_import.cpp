#include "instructions/layout_import.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "textio/fatal.h"

namespace {

// The import stops at the first fault by throwing one of these.
struct ImportFailure {
    // One of the BAD_ codes below; import_layout copies it into the result together with the note.
    int16_t status;
    ImportNote note;
};

constexpr int16_t BAD_FORM = 4;    // what no layout form holds
constexpr int16_t BAD_NUMBER = 5;  // a width or position that is no number
constexpr int16_t BAD_CHOICE = 1;  // --record or --redefine names nothing

// Since it does not return, callers need no else after it: below a line such as "if (n < 1)
// refuse(...)" the code relies on n being 1 or more. The reason is taken by value and moved into
// the note.
[[noreturn]] void refuse(int16_t status, uint64_t line, uint64_t column, std::string reason) {
    throw ImportFailure{status, {line, column, std::move(reason)}};
}

// Changes the ASCII letters a to z and leaves other bytes as they are, whatever the locale, so the
// result has the length of the input. Names and keywords are compared in this form, while the text
// as written is kept for output and messages.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Whether c is one of the characters of set (a NUL byte is none of them).
bool one_of(char c, const char* set) { return c != '\0' && strchr(set, c) != nullptr; }

bool all_digits(std::string_view text) {
    // An empty text counts as no number; small_number relies on this to give -1 for an empty cell
    // or for the nothing after a dash.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A number of digits alone, up to a limit far above any width; -1 for none or too big.
long small_number(std::string_view text) {
    // Seven digits bound the value at 9,999,999, so the loop below cannot overflow even a 32-bit
    // long. Leading zeros count as digits too: 00000012 has eight of them and gives -1.
    if (!all_digits(text) || text.size() > 7) return -1;
    long n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    return n;
}

// A text for a comment line of the layout: control bytes (a CR, a Ctrl-Z would end the line
// or the input there) are shown as '?'.
std::string comment_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for less
        // than 0x20; without the cast, accented letters would turn into '?'.
        auto b = static_cast<unsigned char>(c);
        out += b < 0x20 || b == 0x7F ? '?' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The lines of a description, each without its line end (LF, CR LF or a CR alone).
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into text, which has to outlive them. Empty lines are kept, so that index i
    // stays line i + 1 in the messages.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as an empty line and
        // shift the numbers of the lines after it.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A last line without a line end still counts, while a final line end adds no empty line: "A",
    // CR LF, "B", LF gives A and B.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// One field of the layout being made.
struct Field {
    std::string form;  // the type letter with its width and decimals: "N7.2", "I4B"
    // Empty for bytes that are passed over; the layout line is then the form alone.
    std::string name;
    // Without the leading '*', which write_layout adds. It may hold several lines divided by '\n',
    // and no other control byte should be in it: the readers pass quoted text through
    // comment_text.
    std::string source;  // the comment above it
    uint64_t line = 0;
    uint64_t column = 0;
};

// A field's form: letter, width, ".d" when decimals is 0 or more, then the byte order.
std::string form_of(char letter, long width, int decimals = -1, const char* order = "") {
    // Decimals of 0 and of -1 give different forms: ('N', 5, 0) makes "N5.0" and ('N', 5) makes
    // "N5". The byte order comes last, so ('U', 8, 2, "B") makes "U8.2B".
    std::string form(1, letter);
    form += std::to_string(width);
    if (decimals >= 0) form += "." + std::to_string(decimals);
    return form + order;
}

// Appends to result.layout and keeps result.sources in step with it: one entry per layout line, an
// empty one for a comment line and the field's place with its text for a field line. Whoever adds
// a line to the layout here must add its entry too, or later lines would point at the wrong
// source.
void write_layout(const std::vector<Field>& fields, ImportResult& result) {
    for (const Field& field : fields) {
        // A control byte (a Ctrl-Z, say) would end the field's line, and what follows it
        // would be read as a line of its own.
        for (char c : field.name) {
            auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F) {
                refuse(BAD_FORM, field.line, field.column,
                       "the name '" + comment_text(field.name) + "' holds a control byte");
            }
        }
        // The source may be several lines: each is a comment of its own.
        size_t start = 0;
        for (;;) {
            // On the last piece end is npos, and substr then takes what is left. "a\nb" gives "*a"
            // and "*b"; an empty source gives a lone "*".
            size_t end = field.source.find('\n', start);
            result.layout += "*" + field.source.substr(start, end - start) + "\n";
            result.sources.push_back({});
            if (end == std::string::npos) break;
            start = end + 1;
        }
        std::string line = field.form;
        if (!field.name.empty()) line += " " + field.name;
        // The reader takes a line of the instruction-file in pieces of 1,024 bytes, its LF
        // among them: the rest of a longer one would be read as a line of its own.
        if (line.size() + 1 > static_cast<size_t>(MAX_LINE_LENGTH - 1)) {
            refuse(BAD_FORM, field.line, field.column,
                   "a name of " + std::to_string(field.name.size()) +
                       " characters makes a layout line longer than the " +
                       std::to_string(MAX_LINE_LENGTH - 2) + " characters that one holds");
        }
        result.layout += line + "\n";
        result.sources.push_back({field.line, field.column, line});
    }
}

// ---------------------------------------------------------------------------------------
// COBOL copybooks

// A character of the code, columns 8 to 72 of the lines that are no comments, continuation
// lines joined, with its place.
struct CodeChar {
    char c;
    uint32_t line;
    // From 1; 0 for a blank that copybook_code puts in itself.
    uint32_t column;
};

struct Token {
    // The keyword tests compare this form, so pic and PIC are the same clause; names and messages
    // use word.
    std::string text;  // upper case for words; a literal as written
    std::string word;  // as written
    uint32_t line = 0;
    uint32_t column = 0;
    bool literal = false;
    bool period = false;  // the separator period that ends an entry
};

// INDICATOR is an index from 0, so line[6] is column 7. The two constants below are lengths as
// well as indexes: a line cut to 72 characters ends with column 72, and index 72 is column 73.
constexpr size_t INDICATOR = 6;  // column 7
constexpr size_t LINE_END = 80;
constexpr size_t AREA_END = 72;  // columns 73 to 80 are the sequence area

// The code of the copybook, its comment lines left out and its continuation lines joined.
std::vector<CodeChar> copybook_code(const std::vector<std::string_view>& lines,
                                    std::vector<ImportNote>& notes) {
    std::vector<CodeChar> code;
    char quote = 0;  // the quote of a literal that is open at the end of the last line
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        auto number = static_cast<uint32_t>(i + 1);
        // A copybook's lines end at column 80: text after it is no sequence number, and the
        // code of a line that goes on past column 72 would be cut there.
        for (size_t col = LINE_END; col < line.size(); ++col) {
            // Blanks past column 80 pass. The test comes before the look at column 7, so comment
            // lines are held to the same width.
            if (line[col] != ' ') {
                refuse(BAD_FORM, number, col + 1,
                       "text after column 80: the code of a copybook stands in columns 8 to 72, "
                       "and a line that goes on past them would be cut");
            }
        }
        if (line.size() > AREA_END) {
            // A period there is more likely the end of an entry than a sequence number.
            std::string_view sequence = line.substr(AREA_END);
            if (sequence.find('.') != std::string_view::npos) {
                notes.push_back({number, AREA_END + 1,
                                 "warning: columns 73 to 80 hold '" + comment_text(sequence) +
                                     "', which is not read: they are the sequence area"});
            }
            // From here on the sequence area cannot be taken for code or run into a literal that
            // stays open at the end of the line.
            line = line.substr(0, AREA_END);
        }
        // A line of fewer than seven columns, an empty one included, counts as having a blank
        // indicator and so as a normal line.
        char indicator = line.size() > INDICATOR ? line[INDICATOR] : ' ';
        // Skipped lines leave quote and code untouched, so a comment line or a debugging line (D)
        // may stand between a literal and its continuation.
        if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd') continue;
        // Starts at column 7: a tab before it stands in the sequence number, which is not read,
        // but it still counts as one column.
        for (size_t col = INDICATOR; col < line.size(); ++col) {
            if (line[col] == '\t') {
                refuse(BAD_FORM, number, col + 1,
                       "a tab in columns 7 to 72, where the columns of a copybook count");
            }
        }
        if (indicator != ' ' && indicator != '-') {
            // Shown through comment_text, as the byte may be a control character that would spoil
            // the message.
            std::string shown = comment_text(std::string_view(&indicator, 1));
            refuse(BAD_FORM, number, INDICATOR + 1,
                   "column 7 holds '" + shown +
                       "', not a blank, * or / (a comment), - (a continuation) or D; the "
                       "code of a copybook stands in columns 8 to 72");
        }
        size_t col = INDICATOR + 1;
        if (indicator == '-') {
            while (col < line.size() && line[col] == ' ') ++col;
            if (quote != 0) {
                // A literal goes on to column 72 of the line before, and on the continuation
                // line after a quote of its own.
                if (col >= line.size() || line[col] != quote) {
                    refuse(BAD_FORM, number, col + 1,
                           "a continued literal goes on after a quote on its continuation line");
                }
                // Steps past the quote that opens the continued part. In the code it would be
                // taken for the end of the literal, which quote still holds open from the line
                // before.
                ++col;
            } else {
                // The word goes on where the last line's text ended.
                while (!code.empty() && code.back().c == ' ') code.pop_back();
            }
        } else {
            // A normal line, even an empty one, cannot follow an open literal: its text would be
            // swallowed up to the next quote, and the entries in it would vanish without a
            // message.
            if (quote != 0) {
                refuse(BAD_FORM, number, 1,
                       "the literal of the line before is not closed, and this line does not "
                       "continue it");
            }
            // A line end divides words, and this blank stands for it; without it a word ending one
            // line would run into the first word of the next. A continuation line gets none, and
            // takes away the blanks before it. Column 0 does not reach a message, as tokens do not
            // begin at a blank.
            code.push_back({' ', number, 0});
        }
        for (; col < line.size(); ++col) {
            char c = line[col];
            // A doubled quote inside a literal closes it and opens it again at once, which leaves
            // the state as it was. The other kind of quote inside a literal changes nothing.
            if (quote != 0 && c == quote) {
                quote = 0;
            } else if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            }
            code.push_back({c, number, static_cast<uint32_t>(col + 1)});
        }
    }
    if (quote != 0 && !code.empty()) {
        refuse(BAD_FORM, code.back().line, code.back().column, "a literal is not closed");
    }
    code.push_back({' ', 0, 0});
    return code;
}

// Cuts the code into words, literals and separator periods. A comma, semicolon or period separates
// just when a blank or the end follows it: "9(5)V99." gives the word 9(5)V99 and a period token,
// while the period in 1.5 stays inside the word.
std::vector<Token> copybook_tokens(const std::vector<CodeChar>& code) {
    std::vector<Token> tokens;
    size_t i = 0;
    auto separator_after = [&](size_t at) {
        return at + 1 >= code.size() || code[at + 1].c == ' ';
    };
    while (i < code.size()) {
        char c = code[i].c;
        if (c == ' ' || ((c == ',' || c == ';') && separator_after(i))) {
            ++i;
            continue;
        }
        Token token;
        token.line = code[i].line;
        token.column = code[i].column;
        if (c == '.' && separator_after(i)) {
            token.period = true;
            token.text = ".";
            tokens.push_back(token);
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            token.literal = true;
            // The token keeps its quotes. Blanks, commas and periods inside do not divide it, so
            // the period in 'END. ' does not end the entry.
            token.text += c;
            for (++i; i < code.size(); ++i) {
                token.text += code[i].c;
                if (code[i].c == c) {
                    // A doubled quote stands for one inside the literal.
                    if (i + 1 < code.size() && code[i + 1].c == c) {
                        token.text += c;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
            token.word = token.text;
            tokens.push_back(token);
            continue;
        }
        // The first character has passed the tests above and is no blank or separator, so at least
        // one is taken and the outer loop moves on. A quote met inside a word is part of that
        // word.
        while (i < code.size() && code[i].c != ' ' && !(code[i].c == '.' && separator_after(i)) &&
               !((code[i].c == ',' || code[i].c == ';') && separator_after(i))) {
            token.word += code[i].c;
            ++i;
        }
        token.text = upper(token.word);
        tokens.push_back(token);
    }
    return tokens;
}

// INHERIT means that the entry has no USAGE of its own. The usage of the nearest group above that
// gives one then holds, and where none does the item is read as DISPLAY.
enum class Usage : uint8_t { INHERIT, DISPLAY, BINARY, NATIVE, PACKED, FLOAT4, FLOAT8 };

// The counts of a picture. S9(5)V99 gives sign, integer 5 and fraction 2; X(3)9 is alphanumeric
// with 4 characters. For a numeric picture the width follows from integer, fraction, sign and the
// usage together.
struct Picture {
    bool given = false;
    bool alphanumeric = false;
    long characters = 0;  // X, A and 9 of an alphanumeric picture
    bool sign = false;    // S
    // The 9s are counted in characters as well, and which count matters depends on whether an X or
    // A stands in the picture.
    long integer = 0;     // 9s before V (or before the scaling Ps)
    long fraction = 0;    // 9s after V
    long scaling = 0;     // Ps
    std::string text;     // as written
    uint32_t line = 0;
    uint32_t column = 0;
};

struct Item {
    // 1 to 49 or 77; entries of levels 66 and 88 make no Item.
    int level = 0;
    std::string name;  // empty for FILLER
    uint32_t line = 0;
    uint32_t column = 0;
    Picture picture;
    Usage usage = Usage::INHERIT;
    uint32_t usage_line = 0;
    uint32_t usage_column = 0;
    // SIGN: 0 not given, 'L' leading, 'T' trailing.
    char sign = 0;
    // Belongs to sign: when an item has a SIGN of its own, both replace what its group gave.
    bool separate = false;
    uint32_t sign_line = 0;
    uint32_t sign_column = 0;
    // 0 and 1 both mean one copy, but OCCURS 1 adds the suffix -1 to the names and 0 adds none.
    long occurs = 0;  // 0: no OCCURS
    bool depending = false;
    uint32_t occurs_line = 0;
    uint32_t occurs_column = 0;
    // Compared with the upper-case name of the first item of an area; see areas().
    std::string redefines;  // upper case
    // The first clause that no layout can hold (SYNC, an unknown one): refused when the item
    // goes into the layout.
    std::string refusal;
    uint32_t refusal_line = 0;
    uint32_t refusal_column = 0;
    // Indexes into Copybook::items, filled by read_copybook once the entries are read. An index
    // stays good when the vector is copied or grows, where a pointer would not. Empty means an
    // elementary item.
    std::vector<size_t> children;
    std::string source;  // the line of its level number, columns 7 to 72
};

// Two digits at most, so 005 is refused as no level number, and small_number on the word cannot
// fail.
bool is_level_word(const std::string& text) { return all_digits(text) && text.size() <= 2; }

bool is_usage_word(const std::string& w) {
    static const char* const words[] = {"DISPLAY",         "COMP",   "COMPUTATIONAL",   "COMP-1",
                                        "COMPUTATIONAL-1", "COMP-2", "COMPUTATIONAL-2", "COMP-3",
                                        "COMPUTATIONAL-3", "COMP-4", "COMPUTATIONAL-4", "COMP-5",
                                        "COMPUTATIONAL-5", "BINARY", "PACKED-DECIMAL"};
    for (const char* word : words) {
        if (w == word) return true;
    }
    return false;
}

// Expects a word that is_usage_word accepts: whatever is not named here comes out as BINARY, which
// is right for COMP, COMP-4, their long forms and BINARY alone. A word added to that list needs
// its line here unless it is big-endian binary.
Usage usage_of(const std::string& w) {
    if (w == "DISPLAY") return Usage::DISPLAY;
    if (w == "COMP-1" || w == "COMPUTATIONAL-1") return Usage::FLOAT4;
    if (w == "COMP-2" || w == "COMPUTATIONAL-2") return Usage::FLOAT8;
    if (w == "COMP-3" || w == "COMPUTATIONAL-3" || w == "PACKED-DECIMAL") return Usage::PACKED;
    if (w == "COMP-5" || w == "COMPUTATIONAL-5") return Usage::NATIVE;
    return Usage::BINARY;
}

// The words that begin a clause of a data description entry.
bool starts_clause(const std::string& w) {
    // Serves two decisions: whether the word after a level number is a name or already a clause,
    // and where the names of INDEXED BY or ASCENDING KEY end. IS is in the list so that such a run
    // of names stops at it.
    static const char* const words[] = {
        "PIC",    "PICTURE",   "USAGE",     "SIGN",       "LEADING",   "TRAILING",
        "OCCURS", "REDEFINES", "VALUE",     "VALUES",     "JUSTIFIED", "JUST",
        "BLANK",  "INDEXED",   "ASCENDING", "DESCENDING", "SYNC",      "SYNCHRONIZED",
        "GLOBAL", "EXTERNAL",  "RENAMES",   "IS"};
    for (const char* word : words) {
        if (w == word) return true;
    }
    return is_usage_word(w);
}

// Adds up the symbols of the picture, one at a time with its repeat count, and checks the mixture
// at the end. For S9(5)V99 it sets the sign at S, adds 5 to integer at 9(5), turns to the fraction
// at V and adds 1 twice.
void parse_picture(const Token& token, Picture& picture) {
    picture.given = true;
    picture.text = token.word;
    picture.line = token.line;
    picture.column = token.column;
    const std::string& p = token.text;
    bool seen_v = false, seen_x = false, seen_9 = false, seen_other = false;
    for (size_t i = 0; i < p.size();) {
        // Kept because i has moved past the symbol and its count by the time S asks whether it
        // stands first.
        size_t symbol_at = i;
        char symbol = p[i++];
        long count = 1;
        if (i < p.size() && p[i] == '(') {
            // A missing ')' gives npos, and n is then -1, which is refused together with (0), ()
            // and (AB). Without that test, close + 1 would wrap around to the start of the
            // picture.
            size_t close = p.find(')', i);
            long n = close == std::string::npos
                         ? -1
                         : small_number(std::string_view(p).substr(i + 1, close - i - 1));
            if (n < 1) {
                // i stands on the '(' here, so the column points at the count and not at the start
                // of the picture.
                refuse(BAD_NUMBER, token.line, token.column + static_cast<uint32_t>(i),
                       "PICTURE " + token.word + ": a repeat count is a number in parentheses");
            }
            count = n;
            i = close + 1;
        }
        switch (symbol) {
            case 'X':
            case 'A':
                seen_x = true;
                picture.characters += count;
                break;
            case '9':
                seen_9 = true;
                // Counted both ways, since an X may still follow: in 9(2)X the 9s are two
                // characters, in 9(2)V9 two integer digits.
                picture.characters += count;
                (seen_v ? picture.fraction : picture.integer) += count;
                break;
            case 'S':
                // Noted here and refused after the loop, so that a symbol of an edited picture
                // further on is the fault that gets reported.
                if (symbol_at != 0 || count != 1) seen_other = true;
                picture.sign = true;
                break;
            case 'V':
                if (seen_v || count != 1) seen_other = true;
                seen_v = true;
                break;
            case 'P':
                picture.scaling += count;
                break;
            default:
                refuse(BAD_FORM, token.line, token.column,
                       "PICTURE " + token.word + ": '" +
                           comment_text(std::string_view(&symbol, 1)) +
                           "' makes an edited picture, which no layout form reads");
        }
    }
    if (seen_other) {
        refuse(BAD_FORM, token.line, token.column,
               "PICTURE " + token.word + ": S stands first and V once");
    }
    if (seen_x) {
        if (picture.sign || seen_v || picture.scaling > 0) {
            refuse(BAD_FORM, token.line, token.column,
                   "PICTURE " + token.word + ": X or A with S, V or P");
        }
        // integer may still hold the 9s of a mixed picture; map_elementary takes the width from
        // characters here and does not look at it.
        picture.alphanumeric = true;
        return;
    }
    // A picture such as S, V or PP describes no digit and would give a width of 0.
    if (!seen_9) {
        refuse(BAD_FORM, token.line, token.column, "PICTURE " + token.word + " holds no digit");
    }
}

struct Copybook {
    // In the order of the text, levels 66 and 88 left out. The tree is laid over it by the
    // children of each item.
    std::vector<Item> items;
    // Indexes into items; read_copybook returns with at least one.
    std::vector<size_t> records;  // the 01 and 77 levels
    std::vector<ImportNote> notes;
};

// Reads one data description entry, the tokens from *at to its period.
void parse_entry(const std::vector<Token>& tokens, size_t& at,
                 const std::vector<std::string_view>& lines, Copybook& book) {
    // The token list does not change while entries are read, so references into it stay good as at
    // moves on.
    const Token& first = tokens[at];
    if (first.text == "COPY") {
        refuse(BAD_FORM, first.line, first.column,
               "COPY: the copybook it names is not read; put its text in place of the COPY "
               "statement");
    }
    if (!is_level_word(first.text)) {
        refuse(BAD_FORM, first.line, first.column,
               "'" + comment_text(first.word) + "' where an entry begins with its level number");
    }
    Item item;
    item.level = static_cast<int>(small_number(first.text));
    item.line = first.line;
    item.column = first.column;
    // The levels 1 to 49 are what the tree is built from by comparing numbers; 66, 77 and 88 have
    // meanings of their own and are dealt with apart.
    bool level_ok = (item.level >= 1 && item.level <= 49) || item.level == 66 || item.level == 77 ||
                    item.level == 88;
    if (!level_ok) {
        refuse(BAD_FORM, first.line, first.column,
               "level " + first.word + " (levels are 01 to 49, 66, 77 and 88)");
    }
    ++at;
    // The period is left in place: each clause stops before it, and the last step of the entry
    // moves past it. A copybook that ends without a period ends its entry as well.
    auto end_of_entry = [&] { return at >= tokens.size() || tokens[at].period; };
    // Takes the next word, which the clause cannot do without. When the entry ends first, the
    // message points at the last word before; there is one, as the level number has been taken.
    auto expect = [&](const char* what) -> const Token& {
        if (end_of_entry()) {
            const Token& last = tokens[at - 1];
            refuse(BAD_FORM, last.line, last.column, std::string(what));
        }
        return tokens[at++];
    };
    // Takes an optional word if it comes next, so PIC IS X and PIC X read the same.
    auto skip = [&](const char* word) {
        if (!end_of_entry() && tokens[at].text == word) ++at;
    };
    if (item.level == 88 || item.level == 66) {
        // Condition names and RENAMES describe no bytes of their own.
        while (!end_of_entry()) ++at;
        // Moves past the period without adding an item, so a condition name under an elementary
        // item is not refused as a child of it.
        if (at < tokens.size()) ++at;
        return;
    }
    // The name may be left out: in "05 PIC X(3)." the word after the level is a clause already,
    // and the item gets an empty name just as FILLER does. A group without a name is allowed the
    // same way.
    if (!end_of_entry() && !tokens[at].literal && !starts_clause(tokens[at].text)) {
        if (tokens[at].text != "FILLER") item.name = tokens[at].word;
        ++at;
    }
    while (!end_of_entry()) {
        const Token& clause = tokens[at++];
        const std::string& w = clause.text;
        if (w == "PIC" || w == "PICTURE") {
            skip("IS");
            parse_picture(expect("PICTURE without its character string"), item.picture);
        } else if (w == "USAGE" || is_usage_word(w)) {
            // A bare kind such as COMP-3 is its own word; after USAGE the kind is the next word,
            // so "COMP-3" and "USAGE IS COMP-3" end in the same place.
            const Token* word = &clause;
            if (w == "USAGE") {
                skip("IS");
                word = &expect("USAGE without its kind");
                if (!is_usage_word(word->text)) {
                    // The first refusal is kept and the reading goes on. The fault matters once
                    // the item goes into the layout, so it does no harm in a record or a
                    // redefinition that is not taken.
                    if (item.refusal.empty()) {
                        item.refusal = "USAGE " + word->word + " has no layout form";
                        item.refusal_line = word->line;
                        item.refusal_column = word->column;
                    }
                    continue;
                }
            }
            item.usage = usage_of(word->text);
            item.usage_line = clause.line;
            item.usage_column = clause.column;
        } else if (w == "SIGN" || w == "LEADING" || w == "TRAILING") {
            const Token* side = &clause;
            if (w == "SIGN") {
                skip("IS");
                side = &expect("SIGN without LEADING or TRAILING");
            }
            if (side->text != "LEADING" && side->text != "TRAILING") {
                refuse(BAD_FORM, side->line, side->column, "SIGN is LEADING or TRAILING");
            }
            // 'L' or 'T', as the test above leaves no other word.
            item.sign = side->text[0];
            item.sign_line = clause.line;
            item.sign_column = clause.column;
            if (!end_of_entry() && tokens[at].text == "SEPARATE") {
                ++at;
                item.separate = true;
                skip("CHARACTER");
            }
        } else if (w == "OCCURS") {
            item.occurs_line = clause.line;
            item.occurs_column = clause.column;
            const Token& count = expect("OCCURS without its number");
            long n = small_number(count.text);
            // 0 passes for the moment, since OCCURS 0 TO 5 is valid; the test for less than 1
            // comes after TO has been read.
            if (n < 0) refuse(BAD_NUMBER, count.line, count.column, "OCCURS takes a number");
            if (!end_of_entry() && tokens[at].text == "TO") {
                ++at;
                const Token& most = expect("OCCURS m TO without its n");
                // The upper bound replaces the lower one: OCCURS 1 TO 10 DEPENDING ON N counts as
                // 10 copies, the most that the record can hold.
                n = small_number(most.text);
                if (n < 0)
                    refuse(BAD_NUMBER, most.line, most.column, "OCCURS m TO n takes a number");
            }
            skip("TIMES");
            if (!end_of_entry() && tokens[at].text == "DEPENDING") {
                ++at;
                skip("ON");
                expect("DEPENDING ON without its name");
                // The name it depends on is read and dropped; walk warns about the item when it
                // goes into the layout.
                item.depending = true;
            }
            if (n < 1)
                refuse(BAD_NUMBER, count.line, count.column, "OCCURS 0 times holds no bytes");
            item.occurs = n;
        } else if (w == "REDEFINES") {
            item.redefines = expect("REDEFINES without the name it redefines").text;
        } else if (w == "VALUE" || w == "VALUES") {
            skip("IS");
            skip("ARE");
            skip("ALL");
            // Takes one value. The lists and ranges of values belong to condition names, which
            // were skipped above.
            expect("VALUE without its value");
        } else if (w == "JUSTIFIED" || w == "JUST") {
            skip("RIGHT");
        } else if (w == "BLANK") {
            skip("WHEN");
            const Token& zero = expect("BLANK WHEN without ZERO");
            if (zero.text != "ZERO" && zero.text != "ZEROS" && zero.text != "ZEROES") {
                refuse(BAD_FORM, zero.line, zero.column, "BLANK WHEN takes ZERO");
            }
        } else if (w == "INDEXED" || w == "ASCENDING" || w == "DESCENDING") {
            // INDEXED BY names..., ASCENDING KEY IS names...: they change no byte.
            while (!end_of_entry() && !starts_clause(tokens[at].text)) ++at;
            // The loop above stops at IS because starts_clause knows it. ASCENDING KEY IS K1
            // INDEXED BY I1 is read as KEY, then past IS as K1, and stops at INDEXED, which the
            // outer loop takes as its next clause.
            if (!end_of_entry() && tokens[at].text == "IS") {
                ++at;
                while (!end_of_entry() && !starts_clause(tokens[at].text)) ++at;
            }
        } else if (w == "SYNC" || w == "SYNCHRONIZED") {
            skip("LEFT");
            skip("RIGHT");
            if (item.refusal.empty()) {
                item.refusal = clause.word +
                               ": the slack bytes it puts before binary fields are not known "
                               "to the layout";
                item.refusal_line = clause.line;
                item.refusal_column = clause.column;
            }
        } else {
            if (item.refusal.empty()) {
                item.refusal =
                    "'" + comment_text(clause.word) + "' is no clause that the import knows";
                item.refusal_line = clause.line;
                item.refusal_column = clause.column;
            }
            // What it takes is not known: the rest of the entry goes with it.
            while (!end_of_entry()) ++at;
        }
    }
    // Its source: the lines from its level number to its period, columns 8 to 72, the
    // comment lines among them left out.
    uint32_t last = at < tokens.size() ? tokens[at].line : tokens[at - 1].line;
    // Token lines count from 1 and lines from 0, hence n - 1. Entries that share a line of the
    // copybook each get the whole line as their source.
    for (uint32_t n = first.line; n <= last && n <= lines.size(); ++n) {
        std::string_view source = lines[n - 1];
        if (source.size() > AREA_END) source = source.substr(0, AREA_END);
        char indicator = source.size() > INDICATOR ? source[INDICATOR] : ' ';
        if (indicator == '*' || indicator == '/' || indicator == 'D' || indicator == 'd') continue;
        // The '\n' between lines makes write_layout give each its own '*'; a bare line break in
        // the layout would begin a field line.
        if (!item.source.empty()) item.source += '\n';
        // Columns 7 to 72: a continuation line keeps its -, the others start with a blank.
        item.source += comment_text(source.size() > INDICATOR ? source.substr(INDICATOR) : " ");
    }
    // Past the period, so that the next call starts on the first word of the next entry.
    if (at < tokens.size()) ++at;
    book.items.push_back(std::move(item));
}

// Reads the entries into a flat list first and then links them by level numbers. The lines are
// needed twice: for the code, and for the source text of each item.
Copybook read_copybook(std::string_view text) {
    std::vector<std::string_view> lines = split_lines(text);
    Copybook book;
    std::vector<Token> tokens = copybook_tokens(copybook_code(lines, book.notes));
    for (size_t at = 0; at < tokens.size();) {
        // A stray period, such as the second of two with a blank between them, is an empty entry
        // and is passed over.
        if (tokens[at].period) {
            ++at;
            continue;
        }
        parse_entry(tokens, at, lines, book);
    }
    // The tree: each item under the nearest item before it of a lower level.
    std::vector<size_t> open;
    // open holds the path from the current record down to the last item. For the levels 01, 05,
    // 10, 05 the second 05 takes the 10 and the first 05 off the path and becomes a child of the
    // 01. An item after a 77 finds the path empty, since 77 is higher than the levels up to 49.
    for (size_t i = 0; i < book.items.size(); ++i) {
        Item& item = book.items[i];
        if (item.level == 1 || item.level == 77) {
            open.clear();
            book.records.push_back(i);
            open.push_back(i);
            continue;
        }
        while (!open.empty() && book.items[open.back()].level >= item.level) open.pop_back();
        if (open.empty() || book.items[open.back()].level == 77) {
            refuse(BAD_FORM, item.line, item.column,
                   "level " + std::to_string(item.level) + " stands under no 01 level");
        }
        Item& parent = book.items[open.back()];
        // An item with a PICTURE, or one that is COMP-1 or COMP-2 by its own USAGE, has its bytes
        // already. With children it would be treated as a group, and its own width would be lost.
        if (parent.picture.given || parent.usage == Usage::FLOAT4 ||
            parent.usage == Usage::FLOAT8) {
            refuse(BAD_FORM, item.line, item.column,
                   "level " + std::to_string(item.level) + " stands under an elementary item");
        }
        parent.children.push_back(i);
        open.push_back(i);
    }
    if (book.records.empty())
        refuse(BAD_FORM, 1, 1, "the copybook describes no record (no 01 level)");
    return book;
}

// For messages and notes; the layout itself leaves the name of a FILLER empty.
std::string shown_name(const Item& item) { return item.name.empty() ? "FILLER" : item.name; }

// How an elementary item is read: its width in bytes, and its form or why it has none.
struct Mapping {
    // Set even beside a refusal wherever the picture allows it, since a FILLER needs nothing more
    // and the other forms of an area are measured without being read. 0 when there is no picture
    // to take it from.
    long width = 0;
    std::string form;
    std::string refusal;
    uint32_t line = 0;
    uint32_t column = 0;
};

constexpr int MOST_DECIMALS = 9;

// Widths are kept at most at this, far above any layout's, so that no sum overflows.
constexpr long WIDTH_CAP = 1000000000;
// The most fields a layout is made with (the reader takes fewer).
constexpr size_t MOST_FIELDS = 10000;

// Takes the usage and sign that hold for the item after inheritance, not those in the item itself.
// It does not throw: the caller decides whether a refusal matters, so that width_of can measure
// items that the layout does not hold.
Mapping map_elementary(const Item& item, Usage usage, char sign, bool separate) {
    Mapping m;
    m.line = item.line;
    m.column = item.column;
    const Picture& pic = item.picture;
    auto refuse_with = [&](uint32_t line, uint32_t column, std::string reason) {
        // The first reason wins; later ones are dropped, and the width is still worked out after
        // them.
        if (m.refusal.empty()) {
            m.refusal = std::move(reason);
            m.line = line;
            m.column = column;
        }
    };
    if (usage == Usage::FLOAT4 || usage == Usage::FLOAT8) {
        m.width = usage == Usage::FLOAT4 ? 4 : 8;
        m.form = form_of('F', m.width);
        // The width of 4 or 8 does not depend on a picture, so one given here is a refusal and
        // nothing more.
        if (pic.given) refuse_with(pic.line, pic.column, "COMP-1 and COMP-2 take no PICTURE");
        return m;
    }
    if (!pic.given) {
        refuse_with(item.line, item.column,
                    shown_name(item) + " has no PICTURE and no items under it");
        return m;
    }
    // Tested before the digits are added up: an alphanumeric picture may count 9s, and they are
    // characters there.
    if (pic.alphanumeric) {
        m.width = pic.characters;
        m.form = form_of('C', m.width);
        if (usage != Usage::DISPLAY && usage != Usage::INHERIT) {
            // The USAGE may be the group's.
            refuse_with(pic.line, pic.column,
                        "PICTURE " + pic.text + " is text, and text is DISPLAY");
        }
        return m;
    }
    long digits = pic.integer + pic.fraction;
    auto decimals = static_cast<int>(pic.fraction);
    if (pic.scaling > 0) {
        // The Ps are not added to the digits, as they take no bytes.
        refuse_with(pic.line, pic.column,
                    "PICTURE " + pic.text +
                        ": P scales the value, and no layout form writes a value scaled");
    }
    if (pic.fraction > MOST_DECIMALS) {
        refuse_with(pic.line, pic.column,
                    "PICTURE " + pic.text + " has " + std::to_string(pic.fraction) +
                        " decimals, more than the 9 of a layout form");
    }
    switch (usage) {
        case Usage::INHERIT:
        case Usage::DISPLAY:
            if (!pic.sign) {
                m.width = digits;
                // 9(5)V99 has 7 digits and gives N7.2; V takes no byte. Without a fraction the
                // form still gets its decimals: 9(5) gives N5.0.
                m.form = form_of('N', digits, decimals);
            } else if (separate) {
                m.width = digits + 1;
                // The separate sign takes a byte of its own: S9(5)V99 is 8 wide and gives N8.2.
                // This holds for a leading and a trailing sign alike.
                m.form = form_of('N', digits + 1, decimals);
            } else {
                m.width = digits;
                // The sign shares the byte of a digit, so the width is the number of digits:
                // S9(5)V99 gives Z7.2.
                m.form = form_of('Z', digits, decimals);
                if (sign == 'L') {
                    // The sign may come from a group; the item then has no sign line of its own,
                    // and the message points at its picture.
                    refuse_with(item.sign_line != 0 ? item.sign_line : pic.line,
                                item.sign_line != 0 ? item.sign_column : pic.column,
                                "SIGN LEADING without SEPARATE: no layout form reads a sign "
                                "overpunched on the first digit");
                }
            }
            break;
        case Usage::PACKED:
            // Two digits to a byte, with half a byte for the sign: 5 digits take 5 / 2 + 1 = 3
            // bytes, and so do 4, which leave half a byte unused. S9(7)V99 has 9 digits and gives
            // P5.2. The width in the form is in bytes, not digits.
            m.width = digits / 2 + 1;
            m.form = form_of('P', m.width, decimals > 0 ? decimals : -1);
            break;
        case Usage::BINARY:
        case Usage::NATIVE: {
            // Up to 4 digits take 2 bytes, 5 to 9 take 4, more take 8. S9(4) COMP gives I2B, and
            // 9(9)V99 COMP has 11 digits and gives U8.2B.
            m.width = digits <= 4 ? 2 : digits <= 9 ? 4 : 8;
            // COMP is big-endian wherever it was written; COMP-5 is in the order of the
            // machine, which --binary tells.
            m.form = form_of(pic.sign ? 'I' : 'U', m.width, decimals > 0 ? decimals : -1,
                             usage == Usage::BINARY ? "B" : "");
            if (digits > 18) {
                refuse_with(pic.line, pic.column,
                            "PICTURE " + pic.text + ": binary items hold at most 18 digits");
            }
            break;
        }
        default:
            break;
    }
    return m;
}

class CopybookLayout {
  public:
    // Keeps references to its three arguments, which have to outlive it. taken_ has one flag for
    // each --redefine, in the same order.
    CopybookLayout(const Copybook& book, const ImportChoices& choices, ImportResult& result)
        : book_(book),
          choices_(choices),
          result_(result),
          taken_(choices.redefines.size(), false) {}

    // Walks the record to fill fields_, checks that each --redefine was of use, then writes. It is
    // meant for one call on an object, since fields_ and taken_ are not emptied. The test has to
    // follow the walk, because choose sets the flags on the way.
    void make(size_t record) {
        walk(record, "", Usage::INHERIT, 0, false);
        for (size_t i = 0; i < taken_.size(); ++i) {
            // A name also ends up here when its item lies inside a form that was not taken, as the
            // walk does not go in there and choose does not see it.
            if (!taken_[i]) {
                refuse(BAD_CHOICE, 0, 0,
                       "--redefine=" + choices_.redefines[i] +
                           ": no item of the record by that name redefines another or is "
                           "redefined");
            }
        }
        write_layout(fields_, result_);
    }

  private:
    // The bytes of an item with all its copies, worked out from its children: the areas of a group
    // add up, and an area is as wide as its widest form. The usage and sign are passed down by the
    // same rules as in walk; if the two differed, the filler after a short form would have the
    // wrong width.
    long width_of(size_t index, Usage usage, char sign, bool separate) const {
        const Item& item = book_.items[index];
        if (item.usage != Usage::INHERIT) usage = item.usage;
        if (item.sign != 0) {
            sign = item.sign;
            separate = item.separate;
        }
        long one = 0;
        if (item.children.empty()) {
            one = map_elementary(item, usage, sign, separate).width;
        } else {
            for (const std::vector<size_t>& area : areas(item)) {
                long widest = 0;
                for (size_t child : area)
                    widest = std::max(widest, width_of(child, usage, sign, separate));
                // Both parts are at most WIDTH_CAP, so the sum before the cut is at most
                // 2,000,000,000, which a 32-bit long still holds.
                one = std::min(one + widest, WIDTH_CAP);
            }
        }
        // Without an OCCURS the count is 0, which still means one copy and must not be divided by.
        long copies = std::max(item.occurs, 1L);
        // Dividing the cap in place of multiplying first keeps the test itself from overflowing.
        // The result is at most WIDTH_CAP, which the sum above relies on.
        return one > WIDTH_CAP / copies ? WIDTH_CAP : one * copies;
    }

    // The children of a group in areas: an item with the items that redefine it.
    std::vector<std::vector<size_t>> areas(const Item& group) const {
        // For the children A, B REDEFINES A, C REDEFINES A and D the list is {A, B, C}, {D}. The
        // first of an area is the item that the others redefine.
        std::vector<std::vector<size_t>> list;
        for (size_t child : group.children) {
            const Item& item = book_.items[child];
            if (item.redefines.empty()) {
                list.push_back({child});
                continue;
            }
            // Compared with the first item of the area, not with the one just before: C has to
            // name A, and REDEFINES B is refused. A redefinition further down, after D, is refused
            // as well, since it would take an area that is closed.
            if (list.empty() || upper(book_.items[list.back().front()].name) != item.redefines) {
                refuse(BAD_FORM, item.line, item.column,
                       "REDEFINES " + item.redefines +
                           ": the item it redefines stands right before it, at its level");
            }
            list.back().push_back(child);
        }
        return list;
    }

    // The alternative of an area to take: the one that --redefine names, else the first.
    size_t choose(const std::vector<size_t>& area) {
        size_t chosen = area.front();
        int named = 0;
        for (size_t child : area) {
            std::string name = upper(book_.items[child].name);
            bool picked = false;
            // Goes through all the choices without stopping, so that a name given twice marks both
            // flags in taken_ and counts once in named.
            for (size_t i = 0; i < choices_.redefines.size(); ++i) {
                if (!name.empty() && upper(choices_.redefines[i]) == name) {
                    taken_[i] = true;
                    picked = true;
                }
            }
            if (picked) {
                chosen = child;
                ++named;
            }
        }
        // Set anew by each call that gets this far; walk reads it right after the call, before an
        // inner area can change it.
        chosen_by_name_ = named > 0;
        if (named > 1) {
            const Item& item = book_.items[area.front()];
            refuse(BAD_CHOICE, item.line, item.column,
                   "--redefine names more than one of the forms of " + shown_name(item));
        }
        return chosen;
    }

    // Adds the fields of an item and of what stands under it, in the order of their bytes. For an
    // item that repeats, the whole subtree is walked once per copy. suffix holds the copy numbers
    // of the groups above; usage, sign and separate hold what those groups gave.
    void walk(size_t index, const std::string& suffix, Usage usage, char sign, bool separate) {
        const Item& item = book_.items[index];
        // Checked for items that go into the layout, which is where a refusal kept by parse_entry
        // takes effect. It holds for a FILLER too, since after SYNC even its place is in doubt.
        if (!item.refusal.empty())
            refuse(BAD_FORM, item.refusal_line, item.refusal_column, item.refusal);
        if (item.usage != Usage::INHERIT) usage = item.usage;
        if (item.sign != 0) {
            sign = item.sign;
            separate = item.separate;
        }
        // The test of depending comes first, so that other items are not entered in warned_. One
        // warning is given for an item, even when a group around it repeats.
        if (item.depending && warned_.insert_new(index)) {
            result_.notes.push_back(
                {item.occurs_line, item.occurs_column,
                 "warning: OCCURS DEPENDING ON: the layout holds all " +
                     std::to_string(item.occurs) + " copies of " + shown_name(item) +
                     ", the most; in a record that holds fewer, the fields after them stand "
                     "elsewhere"});
        }
        long copies = std::max(item.occurs, 1L);
        for (long copy = 1; copy <= copies; ++copy) {
            std::string name_suffix = suffix;
            // The outer number comes first: QTY with OCCURS 2 in the third copy of its group
            // becomes QTY-3-1 and QTY-3-2. This keeps the names of the copies apart.
            if (item.occurs > 0) name_suffix += "-" + std::to_string(copy);
            if (item.children.empty()) {
                // The form is the same for each copy; the name suffix alone differs.
                Mapping m = map_elementary(item, usage, sign, separate);
                // A FILLER's bytes are passed over, whatever their form.
                bool skipped = item.name.empty() && m.width > 0;
                // A FILLER PIC S9(5) SIGN LEADING has no form to be read with, but its width of 5
                // is known and it goes in as S5. A FILLER without a PICTURE has width 0 and is
                // refused.
                if (!m.refusal.empty() && !skipped) refuse(BAD_FORM, m.line, m.column, m.refusal);
                Field field;
                field.form = item.name.empty() ? form_of('S', m.width) : m.form;
                field.name = item.name.empty() ? "" : item.name + name_suffix;
                field.source = item.source;
                field.line = item.line;
                field.column = item.column;
                add(field);
                continue;
            }
            for (const std::vector<size_t>& area : areas(item)) {
                // An area of one item has no choice to make; choose is left out there, so a
                // --redefine that names such an item stays unused and make refuses it.
                size_t chosen = area.size() > 1 ? choose(area) : area.front();
                // Copied at once, since the walk into the chosen item may call choose again and
                // overwrite chosen_by_name_.
                bool by_choice = area.size() > 1 && chosen_by_name_;
                // One note per area: the test of copy covers the copies of this group, and noted_
                // those of the groups around it.
                if (area.size() > 1 && copy == 1 && noted_.insert_new(area.front())) {
                    std::string names;
                    for (size_t child : area) {
                        names += (names.empty() ? "" : ", ") + shown_name(book_.items[child]);
                    }
                    const Item& first = book_.items[area.front()];
                    result_.notes.push_back(
                        {first.line, first.column,
                         "note: REDEFINES: took " + shown_name(book_.items[chosen]) + " of " +
                             names +
                             (by_choice ? " (--redefine)" : "; --redefine=NAME takes another")});
                }
                // The fields of the chosen form go in first, and the filler for the rest of the
                // area after them.
                walk(chosen, name_suffix, usage, sign, separate);
                long widest = 0;
                for (size_t child : area)
                    widest = std::max(widest, width_of(child, usage, sign, separate));
                long taken = width_of(chosen, usage, sign, separate);
                // The items after the area start where its widest form ends. With forms of 10 and
                // 4 bytes and the shorter one taken, S6 is added; without it, the fields that
                // follow would stand 6 bytes too early.
                if (taken < widest) {
                    Field rest;
                    rest.form = form_of('S', widest - taken);
                    rest.source = " (the rest of the widest form of " +
                                  shown_name(book_.items[area.front()]) + ")";
                    rest.line = book_.items[chosen].line;
                    rest.column = book_.items[chosen].column;
                    add(rest);
                }
            }
        }
    }

    void add(const Field& field) {
        // Also what ends the loop over a huge OCCURS: each copy adds at least one field, so the
        // refusal comes at field 10,001, before millions of copies are made.
        if (fields_.size() == MOST_FIELDS) {
            refuse(BAD_FORM, field.line, field.column,
                   "the layout would hold more than " + std::to_string(MOST_FIELDS) + " fields");
        }
        fields_.push_back(field);
    }

    // The items whose REDEFINES were told of already.
    struct Seen {
        std::vector<size_t> items;
        // Gives true the first time an item comes and false from then on. The search is linear, as
        // the list holds just the areas or OCCURS items that were told of.
        bool insert_new(size_t item) {
            if (std::find(items.begin(), items.end(), item) != items.end()) return false;
            items.push_back(item);
            return true;
        }
    };

    const Copybook& book_;
    const ImportChoices& choices_;
    ImportResult& result_;
    std::vector<bool> taken_;
    std::vector<Field> fields_;
    Seen noted_;
    Seen warned_;
    bool chosen_by_name_ = false;  // the last choice was --redefine's
};

void import_copybook(std::string_view text, const ImportChoices& choices, ImportResult& result) {
    Copybook book = read_copybook(text);
    // Copied before a record is chosen, so that the warnings about the sequence area stay in the
    // result even if a later step refuses.
    result.notes = book.notes;
    // There is a first one, since read_copybook refuses a copybook without records.
    size_t record = book.records.front();
    if (!choices.record.empty()) {
        bool found = false;
        for (size_t r : book.records) {
            // Case does not matter, and the first record of that name wins.
            if (upper(book.items[r].name) == upper(choices.record)) {
                record = r;
                found = true;
                break;
            }
        }
        if (!found) {
            std::string names;
            for (size_t r : book.records)
                names += (names.empty() ? "" : ", ") + shown_name(book.items[r]);
            refuse(BAD_CHOICE, 0, 0,
                   "--record=" + choices.record + ": the copybook holds no such record (it holds " +
                       names + ")");
        }
    }
    // Told even when --record made the choice, but then without the hint on how to take another.
    if (book.records.size() > 1) {
        std::string names;
        for (size_t r : book.records)
            names += (names.empty() ? "" : ", ") + shown_name(book.items[r]);
        const Item& taken = book.items[record];
        result.notes.push_back(
            {taken.line, taken.column,
             "note: the copybook holds " + std::to_string(book.records.size()) + " records (" +
                 names + "); took " + shown_name(taken) +
                 (choices.record.empty() ? "; --record=NAME takes another" : "")});
    }
    CopybookLayout(book, choices, result).make(record);
}

// ---------------------------------------------------------------------------------------
// Schema CSV: column (or name), start, length and an optional type, in any order.

struct Cell {
    std::string text;
    uint64_t column = 0;
};

// The cells of one CSV record, quoted as CSV quotes (a quoted cell may not span lines here).
std::vector<Cell> csv_cells(std::string_view line, uint64_t number) {
    // Splits at commas outside quotes. The line a,"b,c", gives a, then b,c, then an empty cell: a
    // comma at the end has a cell after it, and an empty line has one empty cell.
    std::vector<Cell> cells;
    size_t i = 0;
    for (;;) {
        Cell cell;
        // The column where the cell begins, its quote included, for use in messages.
        cell.column = i + 1;
        if (i < line.size() && line[i] == '"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    refuse(BAD_FORM, number, cell.column, "a quoted cell is not closed");
                if (line[i] == '"') {
                    // Two quotes stand for one in the text: "a""b" gives a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        cell.text += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell.text += line[i];
            }
            if (i < line.size() && line[i] != ',') {
                refuse(BAD_FORM, number, i + 1, "text after the closing quote of a cell");
            }
        } else {
            while (i < line.size() && line[i] != ',') cell.text += line[i++];
        }
        cells.push_back(cell);
        // Tested after the cell is stored, so that the cell after the last comma is not lost. When
        // there is more, line[i] is a comma, since both branches stop at one.
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return cells;
}

// Takes off blanks and tabs at both ends; a text of nothing else becomes empty, which is how blank
// lines and empty cells are found.
std::string trimmed(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return text.substr(a, b - a);
}

// A type cell: a layout letter, its width (which must be the length) and decimals.
std::string csv_form(const Cell& cell, long length, uint64_t number) {
    std::string type = upper(trimmed(cell.text));
    // No type means text: a cell left empty, or a schema without a type column, gives C with the
    // length.
    if (type.empty()) return form_of('C', length);
    char letter = type[0];
    size_t i = 1;
    // The width may be left out. With a length of 9, both N9.2 and N.2 give N9.2, while a bare N
    // gives N9 without decimals.
    std::string width;
    while (i < type.size() && type[i] >= '0' && type[i] <= '9') width += type[i++];
    int decimals = -1;
    // Takes a single digit; in N9.12 the 2 is left over and the type is refused below because i
    // has not reached its end.
    if (i + 1 < type.size() && type[i] == '.' && type[i + 1] >= '0' && type[i + 1] <= '9') {
        decimals = type[i + 1] - '0';
        i += 2;
    }
    const char* order = "";
    if (i < type.size() && (type[i] == 'L' || type[i] == 'B') && one_of(letter, "IU")) {
        order = type[i] == 'L' ? "L" : "B";
        ++i;
    }
    bool known = one_of(letter, "CNZBSPIUF");
    bool decimals_ok = decimals < 0 || one_of(letter, "NZPIU");
    if (!known || i != type.size() || !decimals_ok) {
        refuse(BAD_FORM, number, cell.column,
               "type '" + comment_text(cell.text) +
                   "' is no layout letter with its decimals (C, N, N9.2, Z, Z7.2, B, S)");
    }
    // Compared as numbers, so N09 agrees with a length of 9. A width of more than seven digits
    // gives -1 and agrees with no length.
    if (!width.empty() && small_number(width) != length) {
        refuse(BAD_FORM, number, cell.column,
               "type " + type + " is " + width + " wide, the length " + std::to_string(length));
    }
    if (decimals > length) {
        refuse(BAD_FORM, number, cell.column,
               "type " + type + " has more decimals than the length " + std::to_string(length));
    }
    return form_of(letter, length, decimals, order);
}

struct Placed {
    // Whatever the description counts from, this counts from 1, so place_fields needs just one
    // rule for gaps and overlaps.
    long start = 0;  // from 1
    long length = 0;
    Field field;
};

// The fields in record order, gaps between them as S fields; overlaps refused.
// Where a field lies, in the terms of its description: "columns 5 to 8" (counted from 1), or
// "start 4, length 4" as a schema gives it (first counts from 0 or 1).
std::string where(long start, long length, int first) {
    if (first < 0) {
        if (length == 1) return "column " + std::to_string(start);
        return "columns " + std::to_string(start) + " to " + std::to_string(start + length - 1);
    }
    // Turns the inner start back into the schema's own counting: an inner 5 is shown as 4 when the
    // schema counts from 0, and as 5 when it counts from 1.
    return "start " + std::to_string(start - 1 + first) + ", length " + std::to_string(length);
}

// The fields in record order, gaps between them as S fields; overlaps refused. first is the
// number of the first column in a schema's starts, -1 for the columns of a SAS program.
void place_fields(std::vector<Placed>& placed, int first, ImportResult& result) {
    // Stable, so that of two fields with the same start the one described later is reported as the
    // overlap.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.start < b.start; });
    std::vector<Field> fields;
    // The first column that no field has taken yet. Starts are 1 or more, so the first field
    // cannot overlap, and last is set before the message below uses it.
    long next = 1;
    const Placed* last = nullptr;
    for (const Placed& p : placed) {
        if (p.start < next) {
            refuse(BAD_FORM, p.field.line, p.field.column,
                   where(p.start, p.length, first) + " overlaps " +
                       (last->field.name.empty() ? "the field" : "'" + last->field.name + "'") +
                       " of line " + std::to_string(last->field.line) + " (" +
                       where(last->start, last->length, first) + ")");
        }
        // With fields in columns 1 to 4 and 8 to 10, next is 5 when the second comes, and S3 fills
        // columns 5 to 7. Without it the second field would be read from column 5. Columns after
        // the last field get nothing.
        if (p.start > next) {
            Field gap;
            gap.form = form_of('S', p.start - next);
            gap.source = " (" + where(next, p.start - next, first) + ": no field)";
            // A gap has no line in the description, so it takes the place of the field that
            // follows it.
            gap.line = p.field.line;
            gap.column = p.field.column;
            fields.push_back(gap);
        }
        fields.push_back(p.field);
        next = p.start + p.length;
        // Points into placed, which does not change after the sort.
        last = &p;
    }
    write_layout(fields, result);
}

// Reads all the rows before placing one, because a start of 0 in a late row changes what the
// starts of the earlier rows mean.
void import_schema_csv(std::string_view text, ImportResult& result) {
    std::vector<std::string_view> lines = split_lines(text);
    size_t header = 0;
    while (header < lines.size() && trimmed(std::string(lines[header])).empty()) ++header;
    if (header == lines.size()) refuse(BAD_FORM, 1, 1, "the schema holds no header line");
    // header is an index from 0, and the line number is one more.
    std::vector<Cell> names = csv_cells(lines[header], header + 1);
    int name_at = -1, start_at = -1, length_at = -1, type_at = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string n = upper(trimmed(names[i].text));
        // Comes before the names are compared; with the mark still in front, the first header cell
        // would match none of them.
        if (!n.empty() && n[0] == '\xEF' && n.size() >= 3 && n.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            n = n.substr(3);  // a byte order mark
        }
        int at = static_cast<int>(i);
        // The first cell of a name wins and later ones are ignored. The order of the cells is
        // free, and other headers are passed over.
        if ((n == "COLUMN" || n == "NAME") && name_at < 0) name_at = at;
        if (n == "START" && start_at < 0) start_at = at;
        if (n == "LENGTH" && length_at < 0) length_at = at;
        if (n == "TYPE" && type_at < 0) type_at = at;
    }
    if (name_at < 0 || start_at < 0 || length_at < 0) {
        refuse(BAD_FORM, header + 1, 1, "the header names no column (or name), start and length");
    }
    struct Row {
        std::vector<Cell> cells;
        uint64_t line;
        std::string text;
    };
    std::vector<Row> rows;
    bool from_zero = false;
    for (size_t i = header + 1; i < lines.size(); ++i) {
        if (trimmed(std::string(lines[i])).empty()) continue;
        Row row{csv_cells(lines[i], i + 1), i + 1, comment_text(lines[i])};
        // The type cell is not asked for: a row that stops before it is read as having an empty
        // one.
        if (static_cast<int>(row.cells.size()) <= std::max({name_at, start_at, length_at})) {
            refuse(BAD_FORM, row.line, 1, "the line holds fewer cells than the header names");
        }
        // A single 0 makes the whole schema count from 0. With none, the starts count from 1.
        if (small_number(trimmed(row.cells[start_at].text)) == 0) from_zero = true;
        rows.push_back(std::move(row));
    }
    std::vector<Placed> placed;
    for (const Row& row : rows) {
        const Cell& start_cell = row.cells[start_at];
        const Cell& length_cell = row.cells[length_at];
        long start = small_number(trimmed(start_cell.text));
        long length = small_number(trimmed(length_cell.text));
        // small_number gives -1 for an empty cell, a sign, a letter or more than seven digits.
        if (start < 0) {
            refuse(BAD_NUMBER, row.line, start_cell.column,
                   "start '" + comment_text(start_cell.text) + "' is no number");
        }
        if (length < 1) {
            refuse(BAD_NUMBER, row.line, length_cell.column,
                   "length '" + comment_text(length_cell.text) + "' is no number from 1 up");
        }
        Placed p;
        // Starts of 0 and 4 become 1 and 5; in a schema that counts from 1, 1 and 5 stay as they
        // are.
        p.start = from_zero ? start + 1 : start;
        if (p.start < 1) {
            refuse(BAD_NUMBER, row.line, start_cell.column,
                   "start 0 where the starts count from 1");
        }
        p.length = length;
        // An empty cell to refer to when the row has no type; it has to live as long as the
        // reference below.
        Cell none;
        const Cell& type = type_at >= 0 && type_at < static_cast<int>(row.cells.size())
                               ? row.cells[type_at]
                               : none;
        p.field.form = csv_form(type, length, row.line);
        p.field.name = trimmed(row.cells[name_at].text);
        p.field.source = " " + row.text;
        p.field.line = row.line;
        p.field.column = 1;
        placed.push_back(std::move(p));
    }
    // Hands on the schema's own counting, so that messages and gap comments show the starts as the
    // schema writes them.
    place_fields(placed, from_zero ? 0 : 1, result);
}

// ---------------------------------------------------------------------------------------
// SAS: the first INPUT statement of a program.

struct SasToken {
    std::string text;  // upper case
    std::string word;  // as written
    uint64_t line = 0;
    uint64_t column = 0;
};

// The text of a program with its comments made blanks, so that places stay where they are:
// /* ... */ anywhere, and a statement that begins with * up to its semicolon.
std::string sas_without_comments(std::string_view text) {
    // The copy keeps its length and its line ends: an offset, a line or a column in it is the same
    // as in the original, which import_sas uses to quote the source.
    std::string out(text);
    // Tells a comment from a multiplication: a * begins a comment when nothing but blanks and
    // comments came since the last semicolon.
    bool statement_start = true;
    for (size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            size_t end = out.find("*/", i + 2);
            // A comment that is not closed runs to the end of the text. end is one past its last
            // character, and i is then set to that character because the loop adds 1.
            end = end == std::string::npos ? out.size() : end + 2;
            for (size_t k = i; k < end; ++k) {
                if (out[k] != '\n' && out[k] != '\r') out[k] = ' ';
            }
            i = end - 1;
            continue;
        }
        if (c == '\'' || c == '"') {
            // Jumps over quoted text, so that a semicolon or a comment mark inside it does not
            // count. A doubled quote reads as two strings side by side, with the same result.
            size_t end = out.find(c, i + 1);
            i = end == std::string::npos ? out.size() : end;
            statement_start = false;
            continue;
        }
        if (statement_start && c == '*') {
            // The semicolon is made blank with the rest, so the comment leaves no empty statement,
            // and statement_start stays true for what follows.
            size_t end = out.find(';', i);
            end = end == std::string::npos ? out.size() : end + 1;
            for (size_t k = i; k < end; ++k) {
                if (out[k] != '\n' && out[k] != '\r') out[k] = ' ';
            }
            i = end - 1;
            continue;
        }
        if (c == ';') {
            statement_start = true;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            statement_start = false;
        }
    }
    return out;
}

// An informat: $w. $CHARw. w.d ZDw.d PDw.d IBw.d PIBw.d $EBCDICw.; false for none of them.
// *decimals_given is its d, -1 for none.
bool sas_informat(const std::string& text, long* width, std::string* form, int* decimals_given) {
    // Without a period it is no informat, which is how a plain name, a bare number or the
    // semicolon of the statement is turned away.
    size_t point = text.rfind('.');
    if (point == std::string::npos) return false;
    std::string head = text.substr(0, point);
    std::string tail = text.substr(point + 1);
    if (!tail.empty() && !all_digits(tail)) return false;
    int decimals = tail.empty() ? -1 : static_cast<int>(small_number(tail));
    size_t digits = head.size();
    while (digits > 0 && head[digits - 1] >= '0' && head[digits - 1] <= '9') --digits;
    // The width is the run of digits before the period, and the prefix what stands before it.
    // $CHAR8. gives $CHAR and 8; ZD7.2 gives ZD, 7 and 2; for 7.2 the prefix is empty.
    std::string prefix = head.substr(0, digits);
    long w = small_number(std::string_view(head).substr(digits));
    if (w < 1) return false;
    *width = w;
    // A d makes no sense for text, so $8.2 is refused. For w.d and ZD a missing d becomes 0, and
    // 8. gives N8.0; for the packed and binary kinds a d of 0 or none is left out, and PD4. gives
    // P4.
    if (prefix == "$" || prefix == "$CHAR" || prefix == "$EBCDIC") {
        if (decimals >= 0) return false;
        *form = form_of('C', w);
    } else if (prefix.empty()) {
        *form = form_of('N', w, decimals < 0 ? 0 : decimals);
    } else if (prefix == "ZD") {
        *form = form_of('Z', w, decimals < 0 ? 0 : decimals);
    } else if (prefix == "PD") {
        *form = form_of('P', w, decimals > 0 ? decimals : -1);
    } else if (prefix == "IB") {
        *form = form_of('I', w, decimals > 0 ? decimals : -1);
    } else if (prefix == "PIB") {
        *form = form_of('U', w, decimals > 0 ? decimals : -1);
    } else {
        return false;
    }
    // The outputs may be set by now; they count just when the result is true.
    if (decimals > MOST_DECIMALS) return false;
    *decimals_given = decimals;
    return true;
}

// The refusal of a field that has more decimals than digits, which no layout form holds.
[[noreturn]] void refuse_decimals(const SasToken& token, const std::string& what, long decimals,
                                  long width) {
    refuse(BAD_FORM, token.line, token.column,
           what + ": " + std::to_string(decimals) + " decimals, more than the " +
               std::to_string(width) + " digits of the field");
}

// Cuts the program into tokens, finds the first INPUT statement and follows its column pointer
// from field to field. The tokens come from the text without comments, the quoted source lines
// from the original; both have the same places.
void import_sas(std::string_view original, ImportResult& result) {
    std::string text = sas_without_comments(original);
    std::vector<std::string_view> lines = split_lines(original);
    // The tokens of the program, with their places; ; and @ stand alone.
    std::vector<SasToken> tokens;
    uint64_t line = 1, column = 1;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            // Counts line ends just as split_lines does, CR LF as one, so that token.line - 1 is
            // an index into lines.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            ++line;
            column = 1;
            continue;
        }
        if (c == ' ' || c == '\t') {
            ++i;
            ++column;
            continue;
        }
        SasToken token;
        token.line = line;
        token.column = column;
        if (c == ';' || c == '$' || c == '/' || c == '(' || c == ')') {
            token.word = std::string(1, c);
            // $ before a width is the informat's: $20. $CHAR8.
            if (c == '$') {
                // Everything up to a blank or semicolon goes with the $, so $20. is one token,
                // while in "$ 1-10" the $ stands alone and marks a character field.
                size_t k = i + 1;
                while (k < text.size() && !one_of(text[k], " \t\r\n;")) token.word += text[k++];
            }
        } else if (c == '@' || c == '+' || c == '#') {
            // The number stays with its sign: @5 and +3 are one token each, and a lone @ has an
            // empty number.
            token.word = std::string(1, c);
            size_t k = i + 1;
            while (k < text.size() && !one_of(text[k], " \t\r\n;")) token.word += text[k++];
        } else {
            size_t k = i;
            while (k < text.size() && !one_of(text[k], " \t\r\n;$/()")) token.word += text[k++];
        }
        // Each branch has put at least one character into word, so the loop moves on and text[0]
        // exists for each token.
        i += token.word.size();
        column += token.word.size();
        token.text = upper(token.word);
        tokens.push_back(token);
    }
    // The first INPUT statement: the word INPUT at the start of a statement.
    size_t at = 0;
    // INPUT counts at the start of a statement, so a variable or an option of that name elsewhere
    // is passed over.
    bool start = true;
    for (; at < tokens.size(); ++at) {
        if (start && tokens[at].text == "INPUT") break;
        start = tokens[at].text == ";";
    }
    if (at == tokens.size()) refuse(BAD_FORM, 1, 1, "the program holds no INPUT statement");
    ++at;
    auto source_of = [&](const SasToken& first, const SasToken& last) {
        // A field that spreads over several lines is shown by the whole of its first line, since a
        // column range within one line cannot tell it.
        if (first.line != last.line) return comment_text(lines[first.line - 1]);
        std::string_view l = lines[first.line - 1];
        return comment_text(
            l.substr(first.column - 1, last.column - first.column + last.word.size()));
    };
    std::vector<Placed> placed;
    // The column where the next informat starts to read, from 1, as SAS moves it: @n sets it, +n
    // adds to it, and a field leaves it just after its last column.
    long pointer = 1;
    while (true) {
        if (at >= tokens.size())
            refuse(BAD_FORM, tokens.back().line, tokens.back().column,
                   "the INPUT statement has no ;");
        const SasToken& t = tokens[at];
        if (t.text == ";") break;
        if (t.text[0] == '@' || t.text[0] == '+') {
            std::string n = t.text.substr(1);
            if (n.empty() && t.text[0] == '@') {
                refuse(BAD_FORM, t.line, t.column,
                       "a trailing @ holds the line for another INPUT statement, and one layout "
                       "is one INPUT statement");
            }
            long value = small_number(n);
            // @0 is refused because columns start at 1; +0 is a valid step that changes nothing.
            if (value < 0 || (t.text[0] == '@' && value < 1)) {
                refuse(BAD_NUMBER, t.line, t.column,
                       "pointer " + t.word + ": the import takes @n and +n with a number n");
            }
            // @5 and then +3 leave the pointer at 8.
            pointer = t.text[0] == '@' ? value : pointer + value;
            ++at;
            continue;
        }
        if (t.text[0] == '#' || t.text == "/") {
            refuse(BAD_FORM, t.line, t.column,
                   t.word + ": a record of several lines has no layout of one line");
        }
        if (t.text == "(" || t.text == ")") {
            refuse(BAD_FORM, t.line, t.column,
                   "lists of names and informats in parentheses are not read");
        }
        // A name, then $ and columns, columns, or an informat. Its source starts at the
        // pointer right before it.
        const SasToken& name = t;
        const SasToken* from = &name;
        if (at > 0 && (tokens[at - 1].text[0] == '@' || tokens[at - 1].text[0] == '+')) {
            from = &tokens[at - 1];
        }
        ++at;
        // Back to the head of the loop, which refuses a statement that ends without its semicolon.
        if (at >= tokens.size()) continue;
        bool character = false;
        const SasToken* last = &name;
        if (tokens[at].text == "$") {
            character = true;
            last = &tokens[at];
            ++at;
        }
        if (at >= tokens.size()) continue;
        const SasToken& column_token = tokens[at];
        Placed p;
        p.field.name = name.word;
        p.field.line = name.line;
        p.field.column = name.column;
        std::string range = column_token.text;
        size_t dash = range.find('-');
        long first = small_number(range.substr(0, dash));
        long informat_width = 0;
        int decimals = -1;
        std::string form;
        // Tells columns from an informat: 5 and 5-8 begin with a plain number up to the dash or
        // the end, while 7.2 and 8. hold a period and give -1. A single number is one column.
        if (first > 0 && (dash == std::string::npos ? all_digits(range) : true)) {
            long end = first;
            if (dash != std::string::npos) {
                end = small_number(range.substr(dash + 1));
                // An end that is no number is -1 and is caught here too, as first is at least 1.
                if (end < first) {
                    refuse(BAD_NUMBER, column_token.line, column_token.column,
                           "columns " + column_token.word + ": the last column before the first");
                }
            }
            last = &column_token;
            ++at;
            // Column input without a .d has no decimals, which for a number is written out as .0.
            decimals = 0;
            if (at < tokens.size() && tokens[at].text.size() == 2 && tokens[at].text[0] == '.' &&
                all_digits(tokens[at].text.substr(1))) {
                decimals = tokens[at].text[1] - '0';
                last = &tokens[at];
                ++at;
            }
            // AMT 5-12 .2 gives start 5, length 12 - 5 + 1 = 8, the form N8.2, and leaves the
            // pointer at 13. The columns hold whatever the pointer was before.
            p.start = first;
            p.length = end - first + 1;
            if (!character && decimals > p.length) {
                refuse_decimals(column_token,
                                name.word + " " + comment_text(column_token.word) + " ." +
                                    std::to_string(decimals),
                                decimals, p.length);
            }
            p.field.form = character ? form_of('C', p.length) : form_of('N', p.length, decimals);
            pointer = end + 1;
        } else if (sas_informat((character ? "$" : "") + column_token.text, &informat_width, &form,
                                &decimals)) {
            // w.d and ZDw.d hold d of their w digits.
            if ((form[0] == 'N' || form[0] == 'Z') && decimals > informat_width) {
                refuse_decimals(column_token,
                                "'" + comment_text(column_token.word) + "' after " + name.word,
                                decimals, informat_width);
            }
            last = &column_token;
            ++at;
            // An informat has no columns of its own: it starts at the pointer and moves it on by
            // its width. After @5, the informat 7.2 takes columns 5 to 11 and the next one starts
            // at 12.
            p.start = pointer;
            p.length = informat_width;
            p.field.form = form;
            pointer += informat_width;
        } else {
            refuse(BAD_FORM, column_token.line, column_token.column,
                   "'" + comment_text(column_token.word) + "' after " + name.word +
                       " is no columns (a-b) nor an informat that the import reads ($w. w.d "
                       "ZDw.d PDw.d IBw.d PIBw.d $EBCDICw.)");
        }
        p.field.source = " " + source_of(*from, *last);
        placed.push_back(std::move(p));
    }
    if (placed.empty())
        refuse(BAD_FORM, tokens[at].line, tokens[at].column, "the INPUT statement reads no field");
    // Fields may be read in any order through @n; they are sorted by column here. Columns that are
    // read twice count as an overlap and are refused.
    place_fields(placed, -1, result);
}

}  // namespace

// The words are matched as they stand, in lower case; anything else is NONE.
LayoutKind layout_kind_named(std::string_view word) {
    if (word == "copybook") return LayoutKind::COPYBOOK;
    if (word == "csv") return LayoutKind::CSV;
    if (word == "sas") return LayoutKind::SAS;
    return LayoutKind::NONE;
}

LayoutKind layout_kind_of_name(const char* name, const char** file) {
    // Splits at the first colon: "csv:a:b" is a CSV with the file "a:b". A name whose part before
    // the colon is no kind, as in "x:a", gives NONE like a name without a colon.
    const char* colon = strchr(name, ':');
    if (colon == nullptr) return LayoutKind::NONE;
    LayoutKind kind = layout_kind_named(std::string_view(name, static_cast<size_t>(colon - name)));
    // Points into name, so name must live as long as *file is used. It is left untouched for NONE,
    // where the caller has to keep the name it had.
    if (kind != LayoutKind::NONE) *file = colon + 1;
    return kind;
}

ImportResult import_layout(LayoutKind kind, std::string_view text, const ImportChoices& choices) {
    ImportResult result;
    try {
        // Stands inside the try, so that this refusal too comes back as a result and not as an
        // exception.
        if (kind != LayoutKind::COPYBOOK &&
            (!choices.record.empty() || !choices.redefines.empty())) {
            refuse(BAD_CHOICE, 0, 0, "--record and --redefine choose in a copybook only");
        }
        switch (kind) {
            case LayoutKind::COPYBOOK:
                import_copybook(text, choices, result);
                break;
            case LayoutKind::CSV:
                import_schema_csv(text, result);
                break;
            case LayoutKind::SAS:
                import_sas(text, result);
                break;
            // Makes nothing: the result keeps an empty layout and the status it was made with.
            case LayoutKind::NONE:
                break;
        }
    } catch (ImportFailure& failure) {
        // Layout and sources may be half made when a fault is thrown, as write_layout checks while
        // it writes, so both are emptied together. The notes gathered before the fault stay, and
        // can still be shown with it.
        result.status = failure.status;
        result.failure = std::move(failure.note);
        result.layout.clear();
        result.sources.clear();
    }
    return result;
}
