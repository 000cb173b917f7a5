#include "textio/lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace {

bool is_line_stop(char c) { return c == '\n' || c == '\r' || c == 26; }

}  // namespace

namespace {

// The first LF, CR or Ctrl-Z among the n bytes, and with with_tab a tab too, or nullptr.
template <bool with_tab>
const char* find_stop(const char* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: every byte of the input passes here.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i eof = _mm_set1_epi8(26);
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= n; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                         _mm_cmpeq_epi8(bytes, eof));
        if (with_tab) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, tab));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < n; ++i) {
        if (is_line_stop(p[i]) || (with_tab && p[i] == '\t')) return p + i;
    }
    return nullptr;
}

}  // namespace

const char* find_line_stop(const char* p, size_t n) { return find_stop<false>(p, n); }

bool bytes_are_plain(const char* data, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Printable: from the blank to the tilde, which one more puts above the blank as signed
    // bytes (DEL and the bytes from 128 on become negative, or 0).
    __m128i plain = _mm_set1_epi8(-1);
    for (; i + 16 <= n; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i printable =
            _mm_cmpgt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(' '));
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
        plain = _mm_and_si128(plain, _mm_or_si128(printable, ends));
    }
    if (_mm_movemask_epi8(plain) != 0xFFFF) return false;
#endif
    for (; i < n; ++i) {
        auto byte = static_cast<unsigned char>(data[i]);
        if ((byte < 32 || byte >= 127) && byte != '\n' && byte != '\r') return false;
    }
    return true;
}

long find_usual_line(const char* data, size_t window, size_t* consumed, bool* tab) {
    const char* stop =
        tab != nullptr ? find_stop<true>(data, window) : find_stop<false>(data, window);
    if (stop == nullptr) return -1;
    auto span = static_cast<size_t>(stop - data);
    if (*stop == '\t') {
        *tab = true;  // the line holds a tab: where it ends no longer matters
        *consumed = 0;
    } else if (*stop == '\n') {
        *consumed = span + 1;
    } else if (*stop == '\r' && span + 1 < window && stop[1] == '\n') {
        *consumed = span + 2;
    } else {
        return -1;
    }
    return static_cast<long>(span);
}

namespace {

// The LFs, CRs, Ctrl-Zs and tabs among the sixteen bytes at p, as bits. Most blocks hold no
// byte below 27, and one comparison tells.
inline unsigned stop_bits(const char* p) {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(26)), bytes);
    if (_mm_movemask_epi8(low) == 0) return 0;
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
                                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(26)),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
#else
    unsigned bits = 0;
    for (unsigned i = 0; i < 16; ++i) {
        if (is_line_stop(p[i]) || p[i] == '\t') bits |= 1u << i;
    }
    return bits;
#endif
}

// Whether the 64 bytes at p hold no byte below 27, and so no line stop.
inline bool no_stop_in_64(const char* p) {
#if defined(__SSE2__)
    auto load = [p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i); };
    __m128i least = _mm_min_epu8(_mm_min_epu8(load(0), load(1)), _mm_min_epu8(load(2), load(3)));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(26)), least);
    return _mm_movemask_epi8(low) == 0;
#else
    (void)p;
    return false;
#endif
}

// The same for the last bytes, fewer than sixteen, that may be all there is to read.
unsigned last_stop_bits(const char* p, size_t left) {
    char tail[16] = {};
    memcpy(tail, p, left);
    return stop_bits(tail);
}

}  // namespace

size_t find_usual_lines_by_16(const char* data, size_t size, size_t start, size_t limit,
                              UsualLine* lines, size_t most, size_t* next, bool* plain) {
    size_t count = 0;
    size_t line_start = start;
    size_t taken = SIZE_MAX;  // the LF of a CR LF, which ended its line with the CR
    bool long_lines = false;  // the last line found was long: the next may be too
    for (size_t block = start; block < size;) {
        // Long lines are passed over 64 bytes at a time.
        if (long_lines && size - block >= 64 && no_stop_in_64(data + block)) {
            block += 64;
            if (block >= line_start + limit) break;  // the window holds no line end
            continue;
        }
        unsigned bits = size - block >= 16 ? stop_bits(data + block)
                                           : last_stop_bits(data + block, size - block);
        for (; bits != 0; bits &= bits - 1) {
            size_t p = block + static_cast<size_t>(__builtin_ctz(bits));
            if (p == taken) continue;
            size_t span = p - line_start;
            if (span >= limit) goto done;  // no line end in the window
            if (data[p] == '\n') {
                lines[count++] = {line_start, span + 1};
                line_start = p + 1;
            } else if (data[p] == '\r' && span + 1 < limit && p + 1 < size && data[p + 1] == '\n') {
                lines[count++] = {line_start, span + 1};
                line_start = p + 2;
                taken = p + 1;
                bits &= ~(2u << (p - block));  // its LF, when it is in this block
            } else {
                goto done;  // a lone CR, a Ctrl-Z or a tab
            }
            long_lines = span >= 64;
            if (count == most) goto done;
        }
        block += 16;
        if (block >= line_start + limit) break;  // the window holds no line end
    }
done:
    *next = line_start;
    if (plain != nullptr) *plain = bytes_are_plain(data + start, line_start - start);
    return count;
}

#if defined(__x86_64__)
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

RK_AVX2_TARGET size_t find_usual_lines_avx2(const char* data, size_t size, size_t start,
                                            size_t limit, UsualLine* lines, size_t most,
                                            size_t* next, bool* plain) {
    if (plain != nullptr) {
        return find_lines_by_masks<By32, true>(data, size, start, limit, lines, most, next, plain);
    }
    return find_lines_by_masks<By32, false>(data, size, start, limit, lines, most, next, plain);
}

RK_AVX512_TARGET size_t find_usual_lines_avx512(const char* data, size_t size, size_t start,
                                                size_t limit, UsualLine* lines, size_t most,
                                                size_t* next, bool* plain) {
    if (plain != nullptr) {
        return find_lines_by_masks<By64, true>(data, size, start, limit, lines, most, next, plain);
    }
    return find_lines_by_masks<By64, false>(data, size, start, limit, lines, most, next, plain);
}

}  // namespace
#endif

const LineScan* line_scans() {
    static const LineScan scans[] = {
        {"sse2", find_usual_lines_by_16, true},
#if defined(__x86_64__)
        {"avx2", find_usual_lines_avx2,
         (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))},
        {"avx512", find_usual_lines_avx512,
         __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("bmi2")},
#endif
        {nullptr, nullptr, false},
    };
    return scans;
}

namespace {

FindUsualLines* fastest_line_scan() {
    FindUsualLines* chosen = find_usual_lines_by_16;
    for (const LineScan* scan = line_scans(); scan->name != nullptr; ++scan) {
        if (scan->usable) chosen = scan->find;
    }
    return chosen;
}

}  // namespace

FindUsualLines* const find_usual_lines_here = fastest_line_scan();

LineStep take_line_bytes(const char* data, size_t available, char* buffer, int* stored,
                         size_t* budget, size_t* used, size_t limit) {
    size_t position = 0;
    for (;;) {
        size_t window = available - position;
        if (window > *budget) window = *budget;
        // The first LF, CR or Ctrl-Z in the window ends the run of bytes stored as they are.
        const char* start = data + position;
        const char* stop = find_line_stop(start, window);
        size_t span = stop != nullptr ? static_cast<size_t>(stop - start) : window;
        memcpy(buffer + *stored, start, span);
        *stored += static_cast<int>(span);
        position += span;
        *budget -= span;
        if (stop == nullptr) {
            *used = position;
            return *budget == 0 ? LineStep::full : LineStep::more;
        }
        char c = *stop;
        position += 1;
        *budget -= 1;
        if (c == '\r' && *budget > 0 && position < available && data[position] == '\n') {
            position += 1;  // the usual line end, CR LF, in one step
            c = '\n';
        }
        *used = position;
        if (c == '\n') {
            buffer[(*stored)++] = '\n';
            return LineStep::line_end;
        }
        if (c == 26) return LineStep::ctrl_z;
        if (*budget == 0) {
            if (*stored > 0) return LineStep::full;  // a CR used up the last place
            *budget = limit;  // the piece held nothing but CRs: the line starts after it
        }
        if (position == available) return LineStep::more;
    }
}

const char* cut_line(char* data, size_t available, int capacity, char* spare, int* stored,
                     size_t* consumed, bool* tab) {
    *stored = 0;
    *consumed = 0;
    *tab = false;
    if (capacity <= 1 || available == 0) return nullptr;
    auto budget = static_cast<size_t>(capacity - 1);
    size_t window = available < budget ? available : budget;
    // The usual line, found by the one scan that also finds a tab in it.
    long span = find_usual_line(data, window, consumed, tab);
    if (span >= 0) {
        // Over the CR of a CR LF. An LF is left as it is: the field writers read the line
        // sixteen bytes at a time, and a read over a byte just stored waits for the store.
        if (!*tab && data[span] == '\r') data[span] = '\n';
        *stored = static_cast<int>(span + 1);
        return data;
    }
    take_line_bytes(data, available, spare, stored, &budget, consumed,
                    static_cast<size_t>(capacity - 1));
    spare[*stored] = '\0';
    *tab = memchr(spare, '\t', static_cast<size_t>(*stored)) != nullptr;
    return *stored > 0 ? spare : nullptr;
}

size_t whole_lines_end(const char* data, size_t size, size_t limit) {
    const char* end = static_cast<const char*>(memrchr(data, '\n', size));
    size_t boundary = end != nullptr ? static_cast<size_t>(end - data) + 1 : 0;
    const char* ctrl_z = static_cast<const char*>(memrchr(data + boundary, 26, size - boundary));
    if (ctrl_z != nullptr) boundary = static_cast<size_t>(ctrl_z - data) + 1;
    return boundary + (size - boundary) / limit * limit;
}
