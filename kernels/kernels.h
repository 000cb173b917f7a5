#pragma once

#include <cstddef>
#include <cstdint>

// The kernels: the few loops that every byte of the input passes through, each written once as
// a readable scalar function, which states the rule, and again for the vector units of the
// processor, which must give what the scalar one gives. One set of them is chosen when the
// program starts: the best this processor can run, or the level that RK_KERNELS names
// (scalar, sse2, ssse3, avx2, avx512) when the processor has it, else the best it has below.
// Nothing above this floor touches an intrinsic or asks the processor what it has.

// The levels, lowest first. ssse3 also needs the bit operations of BMI1, avx2 and avx512
// those of BMI2.
enum class KernelLevel : unsigned char { scalar, sse2, ssse3, avx2, avx512 };
inline constexpr int KERNEL_LEVELS = 5;

// A usual line found where it stands: its first byte, and its stored length, its line end
// included (the LF, or the CR of a CR LF).
struct UsualLine {
    size_t start;
    size_t stored;
};

struct Kernels {
    const char* name;
    KernelLevel level;

    // Find lines. The usual line ends in LF, or in CR LF, with no other CR, no Ctrl-Z and no
    // tab before its end, and its end lies within limit bytes of its start. Finds the usual
    // lines that follow one another in data[0, size) from start on, up to most of them; stops
    // before the first line that is not of that kind. Gives how many it found, and in *next
    // where the line after them starts. With plain, *plain tells whether the bytes of the lines
    // found are plain (bytes_are_plain): when it is set they are; it may be clear for plain
    // lines that stand before a byte that is not, in a block that the kernel looked at.
    size_t (*find_usual_lines)(const char* data, size_t size, size_t start, size_t limit,
                               UsualLine* lines, size_t most, size_t* next, bool* plain);
    // The first LF, CR or Ctrl-Z among the n bytes at p (with with_tab, a tab too), or nullptr.
    const char* (*find_line_stop)(const char* p, size_t n, bool with_tab);

    // Plain bytes: whether the n bytes at data are all printable ASCII characters (the blank
    // to the tilde), and with line_ends, LFs and CRs too.
    bool (*bytes_are_plain)(const char* data, size_t n, bool line_ends);

    // Trim: the length of text[0, n) without its trailing white space (blank, tab, LF, CR), and
    // the index of its first byte that is not white space (n when none is). text is followed by
    // 16 readable bytes.
    size_t (*trimmed_length)(const char* text, size_t n);
    size_t (*first_non_white)(const char* text, size_t n);

    // Test a field clean: whether an N field of the usual form (a point for decimals, commas
    // grouping) is a number with no problem at all, as number_problem (number_grammar.h)
    // finds. A fast kernel may give false for a field that is clean (it then needs the full
    // test), never true for one that is not. text is followed by 16 readable bytes.
    bool (*number_is_clean)(const char* text, size_t n);

    // Clean a number field: puts the cleaned text of an N field (clean_number_field) at out and
    // gives its end; gives nullptr for a field that it leaves to the full cleaning, which is
    // always so for a fraction, and for a fast kernel also for fields of shapes it does not
    // take. Both sides have 16 spare bytes.
    char* (*put_simple_number)(char* out, const char* text, size_t length);
    // The same, with the test of the field: sets bits in *needs_full_test unless the field is
    // clean (number_is_clean), and leaves it alone when it is. For a field left to the full
    // cleaning, *tested tells whether the test was made all the same; if not, the caller makes
    // it.
    char* (*put_checked_number)(char* out, const char* text, size_t length,
                                unsigned* needs_full_test, bool* tested);

    // Find lines of a width: the lines that follow one another in data[0, size) from start on
    // whose text is exactly width printable ASCII characters (the blank to the tilde) and ends
    // in LF or CR LF, up to most of them; stops before the first line that is not of that
    // kind. Gives how many it found, and in *next where the line after them starts. Each is a
    // usual line (find_usual_lines) whose bytes are plain, stored as width + 1 bytes. The
    // usual line of a layout is as wide as the layout: testing each line at its expected end
    // first takes one test of a block's bytes where the full scan takes four.
    size_t (*find_lines_of_width)(const char* data, size_t size, size_t start, size_t width,
                                  UsualLine* lines, size_t most, size_t* next);
};

// The kernels chosen when the program started.
extern Kernels active_kernels;
inline const Kernels& kernels() { return active_kernels; }

// The kernels of a level, whether or not this processor can run them; and whether it can.
const Kernels& kernels_of(KernelLevel level);
bool processor_runs(KernelLevel level);

// The level chosen: the one that forced names (a value of RK_KERNELS; nullptr or a name of no
// level: none), or best when it names none; a level that runs(level) denies gives the best
// below it that it allows.
KernelLevel choose_kernel_level(const char* forced, bool (*runs)(KernelLevel));
