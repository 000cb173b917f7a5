#pragma once

// The N field of the record writer's loop on processors with SSSE3 (the ssse3 kernels and
// above): the kernel's fast path put in where it is called, and for a field that it leaves,
// the full cleaning.

#include <cstddef>

#include "kernels/number_ssse3.h"
#include "translate/numeric.h"

// An N field whole. Checked, with the kernel's own test of a fraction or the full test of
// any other field it leaves: bits are set in *needs_full_test unless the field is clean.
template <bool checked>
RK_SSSE3_TARGET __attribute__((always_inline)) inline char* put_number_ssse3(
    char* out, const char* text, size_t length, unsigned* needs_full_test) {
    bool tested = false;
    if (char* end = ssse3_kernels::put_simple_number_inline<checked>(out, text, length,
                                                                     needs_full_test, &tested)) {
        return end;
    }
    if (!checked || tested) return put_cleaned_number(out, text, length);
    bool needs = false;
    char* end = put_fully_checked_number(out, text, length, &needs);
    *needs_full_test |= needs ? 1u : 0u;
    return end;
}
