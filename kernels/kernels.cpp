/*
 * Builds one table of function pointers for each level, picks one when the program starts and
 * copies it into active_kernels, which kernels() hands out. The higher x86-64 tables are copies of
 * a lower one with some pointers replaced at compile time. The choice begins at the level
 * RK_KERNELS names, or the highest, and steps down until processor_has agrees. level_names, sets
 * and KernelLevel share one order, since the level's number indexes the arrays.
 */
#include "kernels/kernels.h"

#include <cstdlib>
#include <cstring>

#include "kernels/kernel_sets.h"

namespace {

const char* const level_names[KERNEL_LEVELS] = {"scalar", "sse2", "ssse3", "avx2", "avx512"};

// The table: each level takes the best kernel of each kind that it has, those of the levels
// below it where it has none of its own.
constexpr Kernels scalar_set = {
    "scalar",
    KernelLevel::scalar,
    scalar_kernels::find_usual_lines,
    scalar_kernels::find_line_stop,
    scalar_kernels::bytes_are_plain,
    scalar_kernels::trimmed_length,
    scalar_kernels::first_non_white,
    scalar_kernels::number_is_clean,
    scalar_kernels::put_simple_number,
    scalar_kernels::put_checked_number,
    scalar_kernels::find_lines_of_width,
};

#if defined(__x86_64__)
// Filled by position, so the order must be that of the members of Kernels: trimmed_length and
// first_non_white have the same type, and swapped they would still compile.
constexpr Kernels sse2_set = {
    "sse2",
    KernelLevel::sse2,
    sse2_kernels::find_usual_lines,
    sse2_kernels::find_line_stop,
    sse2_kernels::bytes_are_plain,
    sse2_kernels::trimmed_length,
    sse2_kernels::first_non_white,
    sse2_kernels::number_is_clean,
    sse2_kernels::put_simple_number,
    sse2_kernels::put_checked_number,
    sse2_kernels::find_lines_of_width,
};

constexpr Kernels with_level(Kernels set, const char* name, KernelLevel level) {
    set.name = name;
    set.level = level;
    return set;
}

constexpr Kernels make_ssse3_set() {
    Kernels set = with_level(sse2_set, "ssse3", KernelLevel::ssse3);
    set.put_simple_number = ssse3_kernels::put_simple_number;
    set.put_checked_number = ssse3_kernels::put_checked_number;
    set.trimmed_length = ssse3_kernels::trimmed_length;
    return set;
}
constexpr Kernels ssse3_set = make_ssse3_set();

constexpr Kernels make_avx2_set() {
    Kernels set = with_level(ssse3_set, "avx2", KernelLevel::avx2);
    set.find_usual_lines = avx2_kernels::find_usual_lines;
    set.find_lines_of_width = avx2_kernels::find_lines_of_width;
    return set;
}
constexpr Kernels avx2_set = make_avx2_set();

// Starts from ssse3_set, not avx2_set, so a new kind of avx2 kernel reaches this level only if it
// is also set here.
constexpr Kernels make_avx512_set() {
    Kernels set = with_level(ssse3_set, "avx512", KernelLevel::avx512);
    set.find_usual_lines = avx512_kernels::find_usual_lines;
    set.find_lines_of_width = avx512_kernels::find_lines_of_width;
    return set;
}
constexpr Kernels avx512_set = make_avx512_set();

const Kernels* const sets[KERNEL_LEVELS] = {&scalar_set, &sse2_set, &ssse3_set, &avx2_set,
                                            &avx512_set};
#else
// Elsewhere the scalar kernels stand for every level, and the processor runs only them.
const Kernels* const sets[KERNEL_LEVELS] = {&scalar_set, &scalar_set, &scalar_set, &scalar_set,
                                            &scalar_set};
#endif

// The one place that asks the processor what it has.
bool processor_has(KernelLevel level) {
#if defined(__x86_64__)
    // kernels_chosen gets here during static initialization, when the processor data that
    // __builtin_cpu_supports reads may not be filled yet.
    __builtin_cpu_init();
    switch (level) {
        case KernelLevel::scalar:
        case KernelLevel::sse2:
            return true;
        case KernelLevel::ssse3:
            // Without BMI the choice falls to sse2, even where SSSE3 is present.
            return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("bmi");
        case KernelLevel::avx2:
            // These must cover the features of RK_AVX2_TARGET in avx.cpp, or the kernels could
            // meet an instruction the processor lacks.
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
        case KernelLevel::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                   __builtin_cpu_supports("popcnt");
    }
    return false;
#else
    return level == KernelLevel::scalar;
#endif
}

const Kernels& chosen_kernels() {
    return *sets[static_cast<int>(choose_kernel_level(getenv("RK_KERNELS"), processor_has))];
}

}  // namespace

// The scalar kernels until the program's own start has chosen, so that nothing can see a
// table that is not filled.
constinit Kernels active_kernels = scalar_set;
namespace {
const bool kernels_chosen = (active_kernels = chosen_kernels(), true);
}  // namespace

// Nothing is tested here: ask processor_runs before calling through the table.
const Kernels& kernels_of(KernelLevel level) { return *sets[static_cast<int>(level)]; }

bool processor_runs(KernelLevel level) { return processor_has(level); }

// The scalar level is not asked about, so the descent ends there even if runs denies every level.
// A forced avx2 gives level 3; if runs denies 3 and allows 2, the result is ssse3.
KernelLevel choose_kernel_level(const char* forced, bool (*runs)(KernelLevel)) {
    int level = KERNEL_LEVELS - 1;
    if (forced != nullptr) {
        for (int k = 0; k < KERNEL_LEVELS; ++k) {
            if (strcmp(forced, level_names[k]) == 0) level = k;
        }
    }
    while (level > 0 && !runs(static_cast<KernelLevel>(level))) --level;
    return static_cast<KernelLevel>(level);
}
