// Fuzz target: the check of a from-file, by the record loop alone and with helper threads,
// which must find the same: the same report lines, counts and first lines, the same CSV copy,
// and in a translation the same warnings and the same stop under --strict.
//
// The input: one byte of options (bits 3-4: the from-file is the rest of the input once, 7
// times or 40 times over, so that it fills more than one of the helpers' chunks; bit 5:
// --strict), then an instruction-file, a line "%%", and the from-file. Without that line the
// whole rest is the from-file, with a layout of every kind of field.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "instructions/instruction_file.h"
#include "tests/fuzz_support.h"
#include "textio/fatal.h"
#include "textio/progress.h"
#include "textio/stream.h"
#include "translate/check_report.h"
#include "translate/translate.h"

namespace {

struct Outcome {
    int status = 0;
    std::string detail;
    std::string report;  // the listed lines, the summary and the warnings
    std::string csv;
    std::string to_file;
};

fuzz_support::Console console;

std::string describe(const CheckSummary& summary) {
    std::string text = summary.listed + format_summary(summary, "from.txt");
    for (int k = 0; k < PROBLEM_CLASSES; ++k) {
        text += std::to_string(summary.counts[k]) + "@" + std::to_string(summary.first[k]) + " ";
    }
    return text + format_warnings(summary);
}

// With check, rk --check=problems.csv; else a translation, strict or not.
Outcome run(bool check, bool strict, int workers) {
    static const std::string from = fuzz_support::scratch_file("from.txt");
    static const std::string out = fuzz_support::scratch_file("out.csv");
    static const std::string layout = fuzz_support::scratch_file("layout.txt");
    NamedFile from_file;
    NamedFile out_file;
    NamedFile layout_file;
    strcpy(from_file.name, "from.txt");
    strcpy(out_file.name, "out.csv");
    strcpy(layout_file.name, "layout.txt");
    from_file.stream = stream_open(from.c_str(), "r");
    out_file.stream = stream_open(out.c_str(), "w");
    layout_file.stream = stream_open(layout.c_str(), "r");
    if (from_file.stream == EMPTY_STREAM || out_file.stream == EMPTY_STREAM ||
        layout_file.stream == EMPTY_STREAM) {
        abort();
    }
    FieldTable table;
    RunReport report;
    CheckSummary& summary = report.summary;
    Outcome outcome;
    console.start();
    try {
        read_instructions(layout_file, table);
        if (stream_empty_file(out_file.stream) != 0) abort();
        if (check) {
            check_records(table, OutputOptions{}, from_file, out_file, layout_file, summary,
                          workers);
        } else {
            OutputOptions options;
            options.strict = strict ? 1 : 0;
            ConsoleProgress progress(out_file.name);
            translate_records(table, options, from_file, out_file, workers, nullptr, &report,
                              &progress);
        }
    } catch (const FatalError& fatal) {
        outcome.status = fatal.code;
        // The report line that --strict ends at is part of what the run tells.
        outcome.detail = std::string(fatal.detail) + fatal.told;
    }
    for (TextStream stream : {from_file.stream, out_file.stream, layout_file.stream}) {
        stream_close(stream);
    }
    outcome.report = describe(summary) + console.text();
    (check ? outcome.csv : outcome.to_file) = fuzz_support::read_file(out);
    return outcome;
}

void compare(const char* what, const Outcome& alone, const Outcome& helpers) {
    auto fail = [&](const char* part, const std::string& a, const std::string& b) {
        fprintf(stderr, "%s: %s differ\n--- record loop:\n%s\n--- helpers:\n%s\n", what, part,
                a.c_str(), b.c_str());
        abort();
    };
    if (alone.status != helpers.status) {
        fail("exit statuses", std::to_string(alone.status), std::to_string(helpers.status));
    }
    if (alone.detail != helpers.detail) fail("fatal details", alone.detail, helpers.detail);
    if (alone.report != helpers.report) fail("findings", alone.report, helpers.report);
    if (alone.csv != helpers.csv) fail("CSV copies", alone.csv, helpers.csv);
    if (alone.to_file != helpers.to_file) fail("to-files", alone.to_file, helpers.to_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = streams_start();
    if (!started) abort();
    if (size == 0) return -1;
    unsigned options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int repeats[] = {1, 7, 40, 1};
    fuzz_support::write_layout_and_from_file(
        rest, "C6 NAME\nS2 GAP\nN8 AMOUNT\nB3 PAD\nC4 CODE\nN12 MORE\n",
        repeats[(options >> 3) & 3]);

    compare("check", run(true, false, 0), run(true, false, 3));
    bool strict = (options >> 5) & 1;
    Outcome alone = run(false, strict, 0);
    Outcome helpers = run(false, strict, 3);
    compare(strict ? "strict translation" : "translation", alone, helpers);
    // --strict stops exactly when the check finds something (a tab stops every translation).
    Outcome checked = run(true, false, 0);
    if (strict && alone.status == 0 && checked.csv.find('\n') != checked.csv.size() - 1) {
        fprintf(stderr, "--strict went on past a problem the check found:\n%s\n",
                checked.csv.c_str());
        abort();
    }
    return 0;
}
