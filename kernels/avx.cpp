// The line scans of 32 and 64 bytes, with AVX2 and AVX-512.

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels/kernel_sets.h"
#include "kernels/lines_of_width.h"

namespace {

// The LFs, CRs, and Ctrl-Zs and tabs of a block of the input, as bits: bit i is the block's
// byte i. Bytes past the end of the input are none of them.
struct StopMasks {
    uint64_t lf;
    uint64_t cr;
    uint64_t other;
    uint64_t printable;  // with_plain: the printable ASCII characters, and what is past the end
};

#define RK_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define RK_AVX512_TARGET __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt")))

// Each of the bytes that the blocks of 32 are compared with, 32 times, filled in when the
// program starts: the comparisons read them from memory, which leaves the loop its registers.
struct Bytes32 {
    alignas(32) char lf[32], cr[32], ctrl_z[32], tab[32], one[32], blank[32];
};
// Filled when the program starts, not a constant: the compiler would put the constants in
// registers.
Bytes32 bytes32;
const bool bytes32_filled = [] {
    memset(bytes32.lf, '\n', 32);
    memset(bytes32.cr, '\r', 32);
    memset(bytes32.ctrl_z, 26, 32);
    memset(bytes32.tab, '\t', 32);
    memset(bytes32.one, 1, 32);
    memset(bytes32.blank, ' ', 32);
    return true;
}();

struct By32 {
    static constexpr size_t width = 32;
    RK_AVX2_TARGET static uint64_t bits(__m256i hits) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hits)));
    }
    RK_AVX2_TARGET static __m256i all(const char* same) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(same));
    }
    template <bool with_plain>
    RK_AVX2_TARGET static StopMasks masks(const char* p, size_t left) {
        __m256i bytes;
        if (left >= 32) {
            bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        } else {
            // Blanks past the end: no stop, and printable.
            char tail[32];
            memset(tail, ' ', sizeof tail);
            memcpy(tail, p, left);
            bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail));
        }
        // Printable: from the blank to the tilde, which one more puts above the blank as signed
        // bytes (DEL and the bytes from 128 on become negative, or 0).
        uint64_t printable = with_plain
                                 ? bits(_mm256_cmpgt_epi8(_mm256_add_epi8(bytes, all(bytes32.one)),
                                                          all(bytes32.blank)))
                                 : 0;
        return {bits(_mm256_cmpeq_epi8(bytes, all(bytes32.lf))),
                bits(_mm256_cmpeq_epi8(bytes, all(bytes32.cr))),
                bits(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, all(bytes32.ctrl_z)),
                                     _mm256_cmpeq_epi8(bytes, all(bytes32.tab)))),
                printable};
    }
};

struct By64 {
    static constexpr size_t width = 64;
    template <bool with_plain>
    RK_AVX512_TARGET static StopMasks masks(const char* p, size_t left) {
        // A masked load reads no byte past the input.
        __mmask64 valid = left >= 64 ? ~__mmask64{0} : _bzhi_u64(~uint64_t{0}, left);
        __m512i bytes = _mm512_maskz_loadu_epi8(valid, p);
        uint64_t printable =
            with_plain ? _mm512_cmpgt_epi8_mask(_mm512_add_epi8(bytes, _mm512_set1_epi8(1)),
                                                _mm512_set1_epi8(' ')) |
                             ~valid
                       : 0;
        return {_mm512_mask_cmpeq_epi8_mask(valid, bytes, _mm512_set1_epi8('\n')),
                _mm512_mask_cmpeq_epi8_mask(valid, bytes, _mm512_set1_epi8('\r')),
                _mm512_mask_cmpeq_epi8_mask(valid, bytes, _mm512_set1_epi8(26)) |
                    _mm512_mask_cmpeq_epi8_mask(valid, bytes, _mm512_set1_epi8('\t')),
                printable};
    }
};

// The printable ASCII characters of a block, as bits: from the blank to the tilde, which one
// more puts above the blank as signed bytes (DEL and the bytes from 128 on become negative,
// or 0).
struct Printable32 {
    static constexpr size_t width = 32;
    RK_AVX2_TARGET static uint64_t printable(const char* p) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return By32::bits(_mm256_cmpgt_epi8(_mm256_add_epi8(bytes, By32::all(bytes32.one)),
                                            By32::all(bytes32.blank)));
    }
};

struct Printable64 {
    static constexpr size_t width = 64;
    RK_AVX512_TARGET static uint64_t printable(const char* p) {
        __m512i bytes = _mm512_loadu_si512(p);
        return _mm512_cmpgt_epi8_mask(_mm512_add_epi8(bytes, _mm512_set1_epi8(1)),
                                      _mm512_set1_epi8(' '));
    }
};

// find_usual_lines a block of 32 or 64 bytes at a time, by the bits of its stops: every LF
// ends a line (its CR too, when one stands before it), and the first Ctrl-Z, tab or CR with no
// LF after it ends the batch. A line ends in the window when its LF lies within limit bytes of
// its start, CR LF or not. With plain, a byte that is neither printable, LF nor CR, in any block
// looked at, clears *plain.
template <typename Block, bool with_plain>
__attribute__((always_inline)) inline size_t find_lines_by_masks(const char* data, size_t size,
                                                                 size_t start, size_t limit,
                                                                 UsualLine* lines, size_t most,
                                                                 size_t* next, bool* plain) {
    constexpr size_t width = Block::width;
    size_t count = 0;
    size_t line_start = start;
    uint64_t cr_before = 0;  // the last byte of the block before was a CR
    uint64_t judged = ~uint64_t{0};
    constexpr uint64_t all = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    for (size_t block = start; block < size; block += width) {
        size_t left = size - block;
        StopMasks m = Block::template masks<with_plain>(data + block, left);
        if constexpr (with_plain) judged &= m.printable | m.lf | m.cr;
        // A CR with its LF after it, the next block's first byte included.
        uint64_t lf_after = m.lf >> 1;
        if (left > width && data[block + width] == '\n') lf_after |= uint64_t{1} << (width - 1);
        uint64_t paired_cr = m.cr & lf_after;
        uint64_t irregular = m.other | (m.cr & ~paired_cr);
        // The LFs before the first irregular byte end lines.
        uint64_t ends = m.lf;
        if (irregular != 0) ends &= (irregular & (0 - irregular)) - 1;
        uint64_t crs = (paired_cr << 1) | cr_before;  // the byte before each LF is its CR
        for (; ends != 0; ends &= ends - 1) {
            unsigned bit = static_cast<unsigned>(__builtin_ctzll(ends));
            size_t p = block + bit;
            if (p - line_start >= limit) goto done;  // no line end in the window
            lines[count++] = {line_start, p - line_start + 1 - ((crs >> bit) & 1)};
            line_start = p + 1;
            if (count == most) goto done;
        }
        if (irregular != 0) goto done;
        cr_before = paired_cr >> (width - 1);
        if (block + width >= line_start + limit) break;  // the window holds no line end
    }
done:
    *next = line_start;
    if constexpr (with_plain) *plain = (judged & all) == all;
    return count;
}

}  // namespace

namespace avx2_kernels {

RK_AVX2_TARGET size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit,
                                       UsualLine* lines, size_t most, size_t* next, bool* plain) {
    if (plain != nullptr) {
        return find_lines_by_masks<By32, true>(data, size, start, limit, lines, most, next, plain);
    }
    return find_lines_by_masks<By32, false>(data, size, start, limit, lines, most, next, plain);
}

RK_AVX2_TARGET size_t find_lines_of_width(const char* data, size_t size, size_t start, size_t width,
                                          UsualLine* lines, size_t most, size_t* next) {
    return find_lines_of_width_by<Printable32>(data, size, start, width, lines, most, next);
}

}  // namespace avx2_kernels

namespace avx512_kernels {

RK_AVX512_TARGET size_t find_usual_lines(const char* data, size_t size, size_t start, size_t limit,
                                         UsualLine* lines, size_t most, size_t* next, bool* plain) {
    if (plain != nullptr) {
        return find_lines_by_masks<By64, true>(data, size, start, limit, lines, most, next, plain);
    }
    return find_lines_by_masks<By64, false>(data, size, start, limit, lines, most, next, plain);
}

RK_AVX512_TARGET size_t find_lines_of_width(const char* data, size_t size, size_t start,
                                            size_t width, UsualLine* lines, size_t most,
                                            size_t* next) {
    return find_lines_of_width_by<Printable64>(data, size, start, width, lines, most, next);
}

}  // namespace avx512_kernels
#endif
