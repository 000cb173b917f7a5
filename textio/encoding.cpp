#include "textio/encoding.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

namespace {

const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

// What iconv makes of one byte alone, from the converter's first state: its UTF-8 bytes in
// out (which holds 16), and their number; -1 when the byte is not valid, -2 when it is the
// first of a longer sequence or gives nothing by itself (a code page of more than one byte).
int convert_one_byte(iconv_t converter, unsigned char byte, char* out) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    char* in_at = in;
    size_t in_left = 1;
    char* out_at = out;
    size_t out_left = 16;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
        return errno == EILSEQ ? -1 : -2;
    }
    if (iconv(converter, nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1)) {
        return -2;
    }
    auto n = static_cast<int>(out_at - out);
    return n == 0 || in_left != 0 ? -2 : n;
}

// Whether the name is UTF-8's, in any of its usual spellings (UTF-8, utf8, UTF_8).
bool is_utf8_name(const char* name) {
    char letters[8];
    size_t n = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '-' || *p == '_') continue;
        if (n == 4) return false;
        char c = *p;
        letters[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return n == 4 && memcmp(letters, "UTF8", 4) == 0;
}

// Whether the process cannot map one more mebibyte (twice the largest module of a code page).
// When iconv cannot load a code page's module it says EINVAL, as for a name it does not know.
bool memory_is_short() {
    constexpr size_t probe = size_t{1} << 20;
    void* p = mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return true;
    munmap(p, probe);
    return false;
}

// Whether the process may open no more files: the module cannot be loaded then either.
bool files_are_used_up() {
    int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno == EMFILE || errno == ENFILE;
    close(fd);
    return false;
}

// iconv_open; memory that cannot be had is std::bad_alloc, not a code page that iconv does
// not know. On failure errno is EINVAL for a name it does not know (or a module it cannot
// load for want of files: EMFILE then).
iconv_t open_converter(const char* to, const char* from) {
    iconv_t converter = iconv_open(to, from);
    if (converter != NO_CONVERTER) return converter;
    if (errno == ENOMEM || (errno == EINVAL && memory_is_short())) throw std::bad_alloc();
    if (errno == EINVAL && files_are_used_up()) errno = EMFILE;
    return NO_CONVERTER;
}

// What the converter makes of the text, from its first state, in out (which holds size bytes);
// the number of bytes, or -1 when some byte is not valid or the text ends inside a sequence.
long convert_text(iconv_t converter, const char* text, size_t n, char* out, size_t size) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in_at = const_cast<char*>(text);
    size_t in_left = n;
    char* out_at = out;
    size_t out_left = size;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1)) {
        return -1;
    }
    return static_cast<long>(out_at - out);
}

// Whether the converter reads UTF-8 itself, under whatever name iconv knows it by
// (ISO-10646/UTF8/, ISO-IR-193, ...): characters of two, three and four bytes come out as they
// went in, and sequences that UTF-8 forbids (overlong, surrogates) are refused.
bool converts_as_utf8(iconv_t converter) {
    const char sample[] = "A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    char out[64];
    if (convert_text(converter, sample, sizeof sample - 1, out, sizeof out) !=
            static_cast<long>(sizeof sample - 1) ||
        memcmp(out, sample, sizeof sample - 1) != 0) {
        return false;
    }
    for (const char* forbidden : {"\xC0\xAF", "\xED\xA0\x80"}) {
        if (convert_text(converter, forbidden, strlen(forbidden), out, sizeof out) >= 0) {
            return false;
        }
    }
    return true;
}

// Whether the code page has shift states (ISO-2022-JP, -KR, -CN, UTF-7, ...): a sequence that
// its families use to shift changes what the ASCII letters after it mean. Each field is
// converted apart, from the first state, so such a code page would garble the text.
bool has_shift_states(iconv_t converter) {
    char out[64];
    if (convert_text(converter, "AGEA", 4, out, sizeof out) != 4 || memcmp(out, "AGEA", 4) != 0) {
        return false;  // not even the letters are ASCII's
    }
    const char* const shifts[] = {"\x1b$B", "\x1b$A", "\x1b$)C\x0e", "\x1b$)A\x0e",
                                  "\x0e",   "+",      "&",           "~{"};
    for (const char* shift : shifts) {
        char text[16];
        size_t n = strlen(shift);
        memcpy(text, shift, n);
        memcpy(text + n, "AGEA", 4);
        long got = convert_text(converter, text, n + 4, out, sizeof out);
        if (got < 4 || memcmp(out + got - 4, "AGEA", 4) != 0) return true;
    }
    return false;
}

// Why the name cannot be a code page's before iconv is asked, or nullptr.
const char* refuse_name(const char* name) {
    for (const char* p = name; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte <= ' ' || byte >= 0x7F) {
            return "is not the name of a code page: it holds a blank, a control character or a "
                   "byte outside ASCII";
        }
    }
    // CP850// is a name as iconv -l lists it; what follows the two slashes asks iconv to
    // change or drop characters.
    const char* slashes = strstr(name, "//");
    if (slashes != nullptr && slashes[2] != '\0') {
        return "has a suffix after //, which rk does not take: give the code page alone (a byte "
               "not valid in it is written as U+FFFD and told)";
    }
    return nullptr;
}

std::atomic<uint64_t> last_id{0};

// Each thread's iconv converter for the multi-byte code page it last converted: a converter
// keeps a state of its own and may not be used by two threads at once.
struct ThreadConverter {
    uint64_t id = 0;
    iconv_t converter = NO_CONVERTER;
    ~ThreadConverter() {
        if (converter != NO_CONVERTER) iconv_close(converter);
    }
};
thread_local ThreadConverter thread_converter;

char* put_replacement(char* out, uint64_t* replaced) {
    memcpy(out, REPLACEMENT_UTF8, 3);
    ++*replaced;
    return out + 3;
}

// Copies the run of bytes below 0x80 that starts the text; gives how many were copied.
size_t copy_ascii_run(char* out, const char* text, size_t n) {
    size_t run = ascii_prefix_length(text, n);
    memcpy(out, text, run);
    return run;
}

}  // namespace

size_t ascii_prefix_length(const char* text, size_t n) {
    constexpr uint64_t high = 0x8080808080808080u;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint64_t a;
        uint64_t b;
        memcpy(&a, text + i, 8);
        memcpy(&b, text + i + 8, 8);
        if (((a | b) & high) != 0) break;
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t a;
        memcpy(&a, text + i, 8);
        if ((a & high) != 0) break;
    }
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

size_t utf8_sequence_length(const char* p, const char* end) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
    auto continues = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
    size_t available = static_cast<size_t>(end - p);
    if (available == 0) return 0;
    unsigned first = byte(0);
    if (first < 0x80) return 1;
    if (first < 0xC2) return 0;
    if (first < 0xE0) return available >= 2 && continues(1) ? 2 : 0;
    if (first < 0xF0) {
        if (available < 3 || !continues(1) || !continues(2)) return 0;
        if (first == 0xE0 && byte(1) < 0xA0) return 0;   // written longer than it needs
        if (first == 0xED && byte(1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (first < 0xF5) {
        if (available < 4 || !continues(1) || !continues(2) || !continues(3)) return 0;
        if (first == 0xF0 && byte(1) < 0x90) return 0;
        if (first == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

TextEncoding::~TextEncoding() {
    if (shared_ != nullptr) iconv_close(static_cast<iconv_t>(shared_));
}

const char* TextEncoding::open(const char* name, bool ascii_needed) {
    mode_ = Mode::none;
    ebcdic_ = false;
    has_c1_controls_ = false;
    if (shared_ != nullptr) iconv_close(static_cast<iconv_t>(shared_));
    shared_ = nullptr;
    size_t length = strlen(name);
    if (length == 0 || length >= sizeof name_) return "is not a code page that iconv knows";
    memcpy(name_, name, length + 1);
    if (const char* why = refuse_name(name)) return why;
    if (is_utf8_name(name)) {
        mode_ = Mode::utf8;
        return nullptr;
    }
    iconv_t converter = open_converter("UTF-8", name);
    if (converter == NO_CONVERTER) {
        return errno == EMFILE ? "cannot be loaded: too many files are open"
                               : "is not a code page that iconv knows";
    }
    if (converts_as_utf8(converter)) {
        iconv_close(converter);
        mode_ = Mode::utf8;
        return nullptr;
    }

    Mode mode = Mode::single_byte;
    ascii_same_ = true;
    char out[16];
    for (unsigned byte = 0; byte < 256; ++byte) {
        int n = convert_one_byte(converter, static_cast<unsigned char>(byte), out);
        if (n == -2 || n > static_cast<int>(MAX_GROWTH)) {
            mode = Mode::multi_byte;
            break;
        }
        not_valid_[byte] = n < 0 ? 1 : 0;
        c1_control_[byte] = n == 2 && static_cast<unsigned char>(out[0]) == 0xC2 &&
                            static_cast<unsigned char>(out[1]) < 0xA0;
        has_c1_controls_ = has_c1_controls_ || c1_control_[byte] != 0;
        if (n < 0) {
            memcpy(out, REPLACEMENT_UTF8, 3);
            n = 3;
        }
        if (byte < 0x80 && (n != 1 || out[0] != static_cast<char>(byte))) ascii_same_ = false;
        utf8_length_[byte] = static_cast<uint8_t>(n);
        utf8_of_[byte] = 0;
        memcpy(&utf8_of_[byte], out, static_cast<size_t>(n));
    }
    // Blanks, digits, signs and line ends must be the bytes they are in ASCII.
    bool ascii = true;
    for (unsigned byte = 0x20; byte < 0x7F && ascii; ++byte) {
        ascii = convert_one_byte(converter, static_cast<unsigned char>(byte), out) == 1 &&
                out[0] == static_cast<char>(byte);
    }
    for (unsigned char byte : {'\t', '\n', '\r'}) {
        if (ascii) ascii = convert_one_byte(converter, byte, out) == 1 && out[0] == byte;
    }
    bool shifts = has_shift_states(converter);
    if (!ascii || shifts || mode != Mode::multi_byte) {
        iconv_close(converter);
    } else {
        shared_ = converter;  // for a thread that cannot have a converter of its own
    }
    if (shifts) {
        return "has shift states (as ISO-2022 and UTF-7 do), which a field read apart from the "
               "text before it would lose";
    }
    if (!ascii && (ascii_needed || mode != Mode::single_byte)) {
        return "writes the characters of ASCII with other bytes";
    }
    if (!ascii) {
        auto is_char = [&](unsigned byte, char c) {
            return utf8_length_[byte] == 1 && static_cast<char>(utf8_of_[byte] & 0xFF) == c;
        };
        ebcdic_ = is_char(0x40, ' ') && is_char(0x4E, '+') && is_char(0x60, '-');
        for (unsigned digit = 0; digit < 10; ++digit) {
            ebcdic_ = ebcdic_ && is_char(0xF0 + digit, static_cast<char>('0' + digit));
        }
    }
    mode_ = mode;
    id_ = ++last_id;
    return nullptr;
}

char* TextEncoding::put_utf8(char* out, const char* text, size_t n, uint64_t* replaced) const {
    switch (mode_) {
        case Mode::none:
            memcpy(out, text, n);
            return out + n;
        case Mode::single_byte: {
            // Each byte by its table, without a branch: four bytes stored, its own kept.
            uint64_t not_valid = 0;
            for (size_t i = 0; i < n; ++i) {
                auto byte = static_cast<unsigned char>(text[i]);
                memcpy(out, &utf8_of_[byte], 4);
                out += utf8_length_[byte];
                not_valid += not_valid_[byte];
            }
            *replaced += not_valid;
            return out;
        }
        case Mode::utf8:
            for (size_t i = 0; i < n;) {
                size_t run = copy_ascii_run(out, text + i, n - i);
                out += run;
                i += run;
                if (i == n) break;
                size_t length = utf8_sequence_length(text + i, text + n);
                if (length == 0) {
                    out = put_replacement(out, replaced);
                    ++i;
                } else {
                    memcpy(out, text + i, length);
                    out += length;
                    i += length;
                }
            }
            return out;
        case Mode::multi_byte:
            break;
    }
    ThreadConverter& own = thread_converter;
    if (own.id != id_) {
        if (own.converter != NO_CONVERTER) iconv_close(own.converter);
        own.converter = iconv_open("UTF-8", name_);
        own.id = own.converter == NO_CONVERTER ? 0 : id_;
    }
    if (own.converter == NO_CONVERTER) {
        // The system could not give this thread a converter of its own (memory, files): it
        // takes its turn at the one that open made.
        std::lock_guard<std::mutex> hold(shared_lock_);
        return convert(static_cast<iconv_t>(shared_), out, text, n, replaced);
    }
    return convert(own.converter, out, text, n, replaced);
}

char* TextEncoding::convert(void* handle, char* out, const char* text, size_t n,
                            uint64_t* replaced) {
    auto converter = static_cast<iconv_t>(handle);
    char* in_at = const_cast<char*>(text);
    size_t in_left = n;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* out_at = out;
    size_t out_left = MAX_GROWTH * n;
    while (in_left > 0) {
        if (iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            // More text than the room allows: the rest is not written as it was.
            for (; in_left > 0 && out_left >= 3; --in_left, out_left -= 3) {
                out_at = put_replacement(out_at, replaced);
            }
            *replaced += in_left;
            break;
        }
        // A byte not valid here, or a sequence cut off by the end of the text.
        if (out_left < 3) break;
        out_at = put_replacement(out_at, replaced);
        out_left -= 3;
        ++in_at;
        --in_left;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv(converter, nullptr, nullptr, &out_at, &out_left);
    return out_at;
}

bool TextEncoding::encode(const char* utf8, char* buffer, size_t size) const {
    size_t n = strlen(utf8);
    if (mode_ == Mode::none || mode_ == Mode::utf8) {
        if (n >= size) return false;
        for (size_t i = 0; mode_ == Mode::utf8 && i < n;) {
            size_t length = utf8_sequence_length(utf8 + i, utf8 + n);
            if (length == 0) return false;
            i += length;
        }
        memcpy(buffer, utf8, n + 1);
        return true;
    }
    iconv_t converter = open_converter(name_, "UTF-8");
    if (converter == NO_CONVERTER) return false;
    char* in_at = const_cast<char*>(utf8);
    size_t in_left = n;
    char* out_at = buffer;
    size_t out_left = size - 1;
    bool done = iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1) &&
                iconv(converter, nullptr, nullptr, &out_at, &out_left) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!done) return false;
    *out_at = '\0';
    return true;
}
