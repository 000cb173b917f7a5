/*
 * Writes text into a buffer that the caller brings, cut to fit. Each public function wraps the
 * buffer in an Output, appends byte by byte, and stores the closing NUL itself at the length
 * reached. format_args walks the format once and takes its arguments strictly in order, the
 * conversion letter deciding how each is read. A size of 0 returns first, with the buffer
 * untouched, as not even the NUL has a place.
 */
#include "textio/format.h"

#include <cstring>

#include "textio/number_form.h"

namespace {

// Appends to a bounded buffer; whatever does not fit is dropped.
struct Output {
    char* buffer;
    size_t size;
    size_t length = 0;

    // Keeps the last byte free for the NUL: a size of 8 takes at most 7 characters.
    void put(char c) {
        if (length + 1 < size) buffer[length++] = c;
    }
    void put(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) put(text[i]);
    }
    // A byte that an argument brings, made visible when it is a control byte.
    void put_shown(char c, bool visible_controls) {
        // Unsigned, so that bytes from 128 on do not compare as negative and pass for control
        // bytes.
        auto byte = static_cast<unsigned char>(c);
        if (visible_controls && (byte < 32 || byte == 127) && c != '\t' && c != '\n') {
            // The pair goes in whole or not at all, so a cut never leaves a bare caret.
            if (length + 2 >= size) return;
            put('^');
            // Flipping bit 6 gives the letter: ESC, 27, becomes 91, '[', and DEL, 127, becomes 63,
            // '?'.
            put(static_cast<char>(byte ^ 0x40));
        } else {
            put(c);
        }
    }
};

void put_unsigned(Output& out, unsigned long long value) {
    char digits[NUMBER_TO_TEXT_SIZE];
    out.put(digits, unsigned_to_text(value, digits));
}

// Reads only the union member that kind names. A real loses its fraction, 2.9 giving 2, and a text
// counts as 0.
long long as_integer(const FormatArg& arg) {
    switch (arg.kind) {
        case FormatArg::Kind::integer:
        case FormatArg::Kind::character:
            return arg.integer;
        case FormatArg::Kind::unsigned_integer:
            return static_cast<long long>(arg.unsigned_integer);
        case FormatArg::Kind::real:
            return static_cast<long long>(arg.real);
        case FormatArg::Kind::text:
            break;
    }
    return 0;
}

}  // namespace

char* copy_visible(char* buffer, size_t size, const char* text, bool visible_controls) {
    if (size == 0) return buffer;
    Output out{buffer, size};
    for (const char* p = text; *p != '\0'; ++p) out.put_shown(*p, visible_controls);
    buffer[out.length] = '\0';
    return buffer;
}

char* copy_caret_visible(char* buffer, size_t size, const char* text, size_t n) {
    if (size == 0) return buffer;
    Output out{buffer, size};
    for (size_t i = 0; i < n; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 32 || byte == 127) {
            // Stops here instead of skipping the pair, so that no later byte fills the place left
            // and the result stays an unbroken beginning of the text.
            if (out.length + 2 >= size) break;
            out.put('^');
            out.put(static_cast<char>(byte ^ 0x40));
        } else {
            out.put(text[i]);
        }
    }
    buffer[out.length] = '\0';
    return buffer;
}

char* format_args(char* buffer, size_t size, bool visible_controls, const char* format,
                  std::initializer_list<FormatArg> args) {
    if (size == 0) return buffer;
    Output out{buffer, size};
    const FormatArg* next = args.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        // A '%' that ends the format stands for itself; taking a letter after it would step onto
        // the NUL and past the end.
        if (*p != '%' || p[1] == '\0') {
            out.put(*p);
            continue;
        }
        char conversion = *++p;
        if (conversion == '%') {
            out.put('%');
            continue;
        }
        // With the arguments used up, the conversion is shown as written.
        if (next == args.end()) {
            out.put('%');
            out.put(conversion);
            continue;
        }
        // Even an unknown letter uses up its argument: "%x %d" with 1 and 2 gives "%x 2".
        const FormatArg& arg = *next++;
        switch (conversion) {
            case 's': {
                const char* text = arg.kind == FormatArg::Kind::text ? arg.text : nullptr;
                if (text == nullptr) break;
                // The limit counts bytes of the argument, before control bytes grow into pairs.
                size_t n = strnlen(text, MAX_TEXT_CONVERSION);
                for (size_t i = 0; i < n; ++i) out.put_shown(text[i], visible_controls);
                break;
            }
            case 'd': {
                // The system's numbers are 16-bit: a wider value keeps its low 16 bits.
                auto value = static_cast<int16_t>(as_integer(arg));
                if (value < 0) out.put('-');
                // The negation is done in int, so -32768 gives 32768, which 16 bits could not
                // hold.
                put_unsigned(out, static_cast<unsigned long long>(value < 0 ? -value : value));
                break;
            }
            case 'u':
                // An unsigned argument keeps all its bits; a negative one wraps, -1 showing as
                // 18446744073709551615.
                put_unsigned(out, arg.kind == FormatArg::Kind::unsigned_integer
                                      ? arg.unsigned_integer
                                      : static_cast<unsigned long long>(as_integer(arg)));
                break;
            case 'c':
                out.put_shown(static_cast<char>(as_integer(arg)), visible_controls);
                break;
            case 'g': {
                double value = arg.kind == FormatArg::Kind::real
                                   ? arg.real
                                   : static_cast<double>(as_integer(arg));
                char text[NUMBER_TEXT_SIZE];
                size_t n = format_number(value, 6, text);
                out.put(text, n);
                break;
            }
            default:
                out.put('%');
                out.put(conversion);
                break;
        }
    }
    buffer[out.length] = '\0';
    return buffer;
}
