#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

// One argument of a formatted text. The conversion letter of the format decides how it is
// shown: %s a text, %d a signed 16-bit number, %u an unsigned count, %c one character, %g a
// number in the program's own general form.
struct FormatArg {
    enum class Kind { text, integer, unsigned_integer, real, character };
    Kind kind;
    union {
        const char* text;
        long long integer;
        unsigned long long unsigned_integer;
        double real;
    };

    FormatArg(const char* t) : kind(Kind::text), text(t) {}
    FormatArg(char* t) : kind(Kind::text), text(t) {}
    FormatArg(double v) : kind(Kind::real), real(v) {}
    template <std::integral T>
    FormatArg(T v) {
        if constexpr (std::is_same_v<T, char>) {
            kind = Kind::character;
            integer = static_cast<unsigned char>(v);
        } else if constexpr (std::is_signed_v<T>) {
            kind = Kind::integer;
            integer = v;
        } else {
            kind = Kind::unsigned_integer;
            unsigned_integer = v;
        }
    }
};

// Copies text into buffer, which holds size bytes, cut to fit and ended with a NUL; with
// visible_controls its control bytes are shown as format_visible shows them. Returns the
// buffer.
char* copy_visible(char* buffer, size_t size, const char* text, bool visible_controls);

// Copies the n bytes of text into buffer, which holds size bytes, cut to fit and ended with a
// NUL, with every control byte shown as cat -v shows it, a caret and a letter: tab and LF too
// (^I, ^J), ESC as ^[, DEL as ^?, NUL as ^@. For the texts that a message quotes from a file.
char* copy_caret_visible(char* buffer, size_t size, const char* text, size_t n);

// The longest text that %s shows of its argument.
inline constexpr size_t MAX_TEXT_CONVERSION = 200;

// Formats into buffer, which holds size bytes; the text is always ended with a NUL and cut to
// fit. Returns the buffer. With visible_controls, the control bytes that the arguments of %s
// and %c bring (below 32, and 127, but for tab and LF) are shown as a caret and a letter, ESC
// as ^[ and DEL as ^?; the format's own bytes are never changed.
char* format_args(char* buffer, size_t size, bool visible_controls, const char* format,
                  std::initializer_list<FormatArg> args);

template <typename... Args>
char* format_text(char* buffer, size_t size, const char* format, const Args&... args) {
    return format_args(buffer, size, false, format, {FormatArg(args)...});
}

template <typename... Args>
char* format_visible(char* buffer, size_t size, bool visible_controls, const char* format,
                     const Args&... args) {
    return format_args(buffer, size, visible_controls, format, {FormatArg(args)...});
}
