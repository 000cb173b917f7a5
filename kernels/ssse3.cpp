// The SSSE3 kernels of N fields, one field at a time, and the trim; the record writer takes the
// same kernels inline (number_ssse3.h, trim_ssse3.h).

#if defined(__x86_64__)
#include "kernels/kernel_sets.h"
#include "kernels/number_ssse3.h"
#include "kernels/trim_ssse3.h"

namespace ssse3_kernels {

__attribute__((target("ssse3,bmi"))) char* put_simple_number(char* out, const char* text,
                                                             size_t length) {
    return put_simple_number_inline<false>(out, text, length, nullptr, nullptr);
}

__attribute__((target("ssse3,bmi"))) char* put_checked_number(char* out, const char* text,
                                                              size_t length,
                                                              unsigned* needs_full_test,
                                                              bool* tested) {
    return put_simple_number_inline<true>(out, text, length, needs_full_test, tested);
}

__attribute__((target("ssse3"))) size_t trimmed_length(const char* text, size_t n) {
    return trimmed_length_ssse3(text, n);
}

}  // namespace ssse3_kernels
#endif
