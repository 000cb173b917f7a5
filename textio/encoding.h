#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// The code page of a from-file, and the conversion of its text to UTF-8 through the C
// library's iconv. A single-byte code page (CP437, CP850, CP1252, ISO-8859-1, ...) is asked of
// iconv once, byte by byte, when it is opened, and its answers are used from then on; any
// other is converted by iconv text by text. UTF-8 itself is checked, not converted: a byte
// that is not part of a valid sequence is a byte not valid in it, as a byte that a code page
// does not define is in that code page. Every such byte is written as U+FFFD and counted.
class TextEncoding {
  public:
    TextEncoding() = default;
    ~TextEncoding();
    TextEncoding(const TextEncoding&) = delete;
    TextEncoding& operator=(const TextEncoding&) = delete;

    // Takes the code page of that name (as iconv knows it, in any letter case). Gives nullptr,
    // or why it cannot be used: iconv does not know it, or it writes the characters of ASCII
    // with other bytes (EBCDIC, UTF-16), so that blanks, digits and line ends could not be
    // found in it. Memory that cannot be had for it throws std::bad_alloc.
    // With ascii_needed false (records that are no lines, whose fields are found by their
    // widths alone), a code page of single bytes that writes ASCII with other bytes is taken
    // too: EBCDIC.
    const char* open(const char* name, bool ascii_needed = true);
    // Whether it is an EBCDIC code page: blank, digits, plus and minus at x'40', x'F0' to
    // x'F9', x'4E' and x'60'.
    bool is_ebcdic() const { return mode_ == Mode::single_byte && ebcdic_; }

    bool active() const { return mode_ != Mode::none; }
    bool is_utf8() const { return mode_ == Mode::utf8; }
    // Whether each byte is a character of its own (CP850, CP1252, ISO-8859-1, ...).
    bool is_single_byte() const { return mode_ == Mode::single_byte; }
    // Whether a code page of single bytes makes the byte a C1 control character (U+0080 to
    // U+009F), which no reader shows: as ISO-8859-1 does with the bytes that CP1252 has its
    // euro sign, curly quotes and dashes at.
    bool gives_c1_control(unsigned char byte) const {
        return mode_ == Mode::single_byte && c1_control_[byte] != 0;
    }
    // Whether it does so with any byte.
    bool has_c1_controls() const { return mode_ == Mode::single_byte && has_c1_controls_; }
    // Whether a text of bytes below 0x80 alone is written as it stands (it is ASCII in the code
    // page), so that it needs no conversion.
    bool keeps_ascii() const {
        return mode_ == Mode::utf8 || (mode_ == Mode::single_byte && ascii_same_);
    }
    const char* name() const { return name_; }

    // The most bytes of UTF-8 that one byte of the source gives.
    static constexpr size_t MAX_GROWTH = 4;

    // Puts the n bytes of text at out as UTF-8 and gives the end; out has room for MAX_GROWTH
    // times n bytes and 16 more. Each byte not valid in the code page is written as U+FFFD
    // and added to *replaced. Safe to call from several threads at once.
    char* put_utf8(char* out, const char* text, size_t n, uint64_t* replaced) const;

    // The text of a UTF-8 string (a text given on the command line) in this code page, into
    // buffer, which holds size bytes, ended with a NUL. false when some character of it is not
    // in the code page, or the buffer is too small. Memory that cannot be had for it throws
    // std::bad_alloc.
    bool encode(const char* utf8, char* buffer, size_t size) const;

  private:
    enum class Mode { none, single_byte, utf8, multi_byte };
    Mode mode_ = Mode::none;
    // Single-byte code pages: each byte's UTF-8 bytes and how many they are, U+FFFD for a byte
    // not valid in it, and whether it is one.
    uint32_t utf8_of_[256] = {};
    uint8_t utf8_length_[256] = {};
    uint8_t not_valid_[256] = {};
    uint8_t c1_control_[256] = {};
    bool has_c1_controls_ = false;
    bool ascii_same_ = false;
    bool ebcdic_ = false;
    // Multi-byte code pages: which open this is, so that each thread keeps a converter of its
    // own for it.
    uint64_t id_ = 0;
    char name_[64] = {};
    // The converter that open made (an iconv_t), kept for a thread that the system cannot give
    // one of its own; one thread at a time.
    void* shared_ = nullptr;
    mutable std::mutex shared_lock_;
    // Converts the n bytes at text with the converter, from its first state.
    static char* convert(void* converter, char* out, const char* text, size_t n,
                         uint64_t* replaced);
};

// The number of bytes of the valid UTF-8 sequence that starts at p (at most end - p), or 0
// when the byte at p starts none (a byte not valid in UTF-8, which counts as one character).
size_t utf8_sequence_length(const char* p, const char* end);

// How many of the n bytes at text, from the first, are below 0x80 (ASCII), looked at eight at a
// time.
size_t ascii_prefix_length(const char* text, size_t n);

// The UTF-8 bytes of U+FFFD, the replacement character.
inline constexpr char REPLACEMENT_UTF8[] = "\xEF\xBF\xBD";
