#include "translate/record_pipeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/line_kinds.h"
#include "tests/reference_translator.h"
#include "tests/test_support.h"
#include "textio/fatal.h"
#include "textio/progress.h"
#include "textio/text_ops.h"
#include "translate/chunks.h"
#include "translate/records.h"
#include "translate/translate.h"

using test_support::read_file;
using test_support::run_step;
using test_support::StepResult;
using test_support::TempDir;
using test_support::write_file;

namespace {

struct Layout {
    char type;
    int16_t length;
};

struct Outcome {
    int status;
    std::string detail;
    uint64_t lines;
    std::string to_file;
    std::string console;
};

OutputOptions output_options;

// Translates the bytes by the runner, which gives the lines read. With against_reference, the
// to-file, the count of lines and a tab's failure must be those of the reference translator.
using Runner = std::function<uint64_t(const FieldTable&, const NamedFile&, const NamedFile&)>;
Outcome translate_by(const std::vector<Layout>& layout, const std::string& bytes,
                     const Runner& runner, bool against_reference) {
    TempDir dir;
    FieldTable table;
    for (const Layout& field : layout) {
        table.fields[table.count++] = {field.type, field.length, copy_text("F")};
    }
    NamedFile from;
    NamedFile to;
    strcpy(from.name, "from.txt");
    strcpy(to.name, "to.csv");
    write_file(dir.file("from.txt"), bytes);
    from.stream = stream_open(dir.file("from.txt").c_str(), "r");
    to.stream = stream_open(dir.file("to.csv").c_str(), "w");
    stream_empty_file(to.stream);
    uint64_t lines = 0;
    StepResult step = run_step([&] { lines = runner(table, from, to); });
    stream_close(to.stream);
    stream_close(from.stream);
    std::string to_file = read_file(dir.file("to.csv"));
    if (!against_reference) return {step.status, step.detail, lines, to_file, step.console};
    reference::Translation expected = reference::translate(
        bytes, reference::fields_of(table),
        {output_options.title_mode, output_options.field_per_line != 0, output_options.csv != 0});
    std::string difference = reference::where_they_differ(to_file, expected.to_file);
    EXPECT_TRUE(difference.empty()) << "the to-file and the reference translator's: " << difference;
    if (expected.tab_line != 0) {
        EXPECT_EQ(step.status, 10);
        EXPECT_EQ(step.detail, std::to_string(expected.tab_line));
    } else {
        EXPECT_EQ(step.status, -1);
        EXPECT_EQ(lines, expected.lines);
    }
    return {step.status, step.detail, lines, to_file, step.console};
}

// Translates the bytes with the helpers (workers > 0) or on the program's thread alone, and
// checks that the helpers did the work when they were asked to.
Outcome translate(const std::vector<Layout>& layout, const std::string& bytes, int workers) {
    bool threaded = false;
    Outcome outcome = translate_by(
        layout, bytes,
        [&](const FieldTable& table, const NamedFile& from, const NamedFile& to) {
            ConsoleProgress progress(to.name);
            return translate_records(table, output_options, from, to, workers, &threaded, nullptr,
                                     &progress);
        },
        true);
    EXPECT_EQ(threaded, workers > 0) << "the helpers did the work";
    return outcome;
}

// The same, the number of helpers left to the run, which finds idle_for_test processors idle.
int idle_for_test = 0;
Outcome translate_chosen(const std::vector<Layout>& layout, const std::string& bytes,
                         bool* threaded) {
    return translate_by(
        layout, bytes,
        [&](const FieldTable& table, const NamedFile& from, const NamedFile& to) {
            const LayoutPlan plan = make_layout_plan(table, output_options);
            ConsoleProgress progress(to.name);
            LoopMode mode;
            mode.progress = &progress;
            return translate_in_pipeline(plan, mode, from, to, -1, nullptr, threaded,
                                         [] { return idle_for_test; });
        },
        false);
}

class PipelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(streams_start());
        output_options = OutputOptions{};
    }
};

using line_kinds::every_kind_of_line;

const std::vector<Layout> kLayout = {{'C', 6}, {'S', 2}, {'N', 8}, {'B', 3}, {'C', 4}, {'N', 12}};

TEST_F(PipelineTest, SameBytesAsTheRecordLoop) {
    std::string from = every_kind_of_line(3000);
    ASSERT_GT(from.size(), 3 * CHUNK_INPUT);
    Outcome alone = translate(kLayout, from, 0);
    Outcome helpers = translate(kLayout, from, 3);
    EXPECT_EQ(alone.status, -1);
    EXPECT_EQ(helpers.status, -1);
    EXPECT_EQ(helpers.lines, alone.lines);
    EXPECT_GT(alone.lines, 3000u);
    EXPECT_EQ(helpers.to_file, alone.to_file);
    EXPECT_EQ(helpers.console, alone.console) << "the same progress lines";
}

TEST_F(PipelineTest, TheHelpersTakeOverAfterTheFirstMegabyte) {
    // Left to the run, the record loop translates the first megabyte; then a helper for each
    // idle processor, up to three, goes on with the same reader and writer, or the record loop
    // goes on alone on one. Every way gives the record loop's bytes, lines and console text.
    std::string from = every_kind_of_line(4000);
    ASSERT_GT(from.size(), 2u * 1024 * 1024);
    Outcome alone = translate_by(
        kLayout, from,
        [](const FieldTable& table, const NamedFile& file, const NamedFile& to) {
            const LayoutPlan plan = make_layout_plan(table, output_options);
            ConsoleProgress progress(to.name);
            LoopMode mode;
            mode.progress = &progress;
            return translate_in_pipeline(plan, mode, file, to, 0);
        },
        false);
    for (int idle : {1, 2, 3, 15}) {
        SCOPED_TRACE(idle);
        idle_for_test = idle;
        bool threaded = false;
        Outcome chosen = translate_chosen(kLayout, from, &threaded);
        EXPECT_EQ(threaded, idle > 1) << "helpers when a processor besides this one is idle";
        EXPECT_EQ(chosen.status, -1);
        EXPECT_EQ(chosen.lines, alone.lines);
        EXPECT_EQ(chosen.to_file, alone.to_file);
        EXPECT_EQ(chosen.console, alone.console);
    }
    // A file of less than a megabyte is translated by the record loop alone.
    idle_for_test = 15;
    bool threaded = true;
    Outcome small = translate_chosen(kLayout, every_kind_of_line(1000), &threaded);
    EXPECT_FALSE(threaded);
    EXPECT_GT(small.lines, 1000u);
}

TEST_F(PipelineTest, SameBytesForStandardCsv) {
    // Fields of double quotes only give the longest records that standard CSV can give.
    std::string from = every_kind_of_line(2000);
    for (int i = 0; i < 500; ++i) from += std::string(1000 + i % 24, '"') + "\r\n";
    const std::vector<Layout> wide = {{'C', 1000}, {'N', 8}, {'S', 3}};
    for (const auto& layout : {kLayout, wide}) {
        output_options.csv = true;
        Outcome alone = translate(layout, from, 0);
        Outcome helpers = translate(layout, from, 3);
        EXPECT_EQ(helpers.lines, alone.lines);
        EXPECT_EQ(helpers.to_file, alone.to_file);
    }
    EXPECT_NE(translate(wide, from, 3).to_file.find(std::string(2001, '"') + ",\r\n"),
              std::string::npos);
}

TEST_F(PipelineTest, EveryOutputOptionAsTheReference) {
    // translate() holds both paths against the reference translator.
    std::string from = every_kind_of_line(1500);
    const std::vector<Layout> layout = {{'C', 6}, {'S', 2}, {'N', 8}, {'B', 3}, {'C', 4}, {'S', 3}};
    for (int16_t title : {int16_t{0}, int16_t{'q'}, int16_t{'x'}}) {
        for (bool per_line : {false, true}) {
            for (bool csv : {false, true}) {
                SCOPED_TRACE(std::to_string(title) + (per_line ? " -w" : "") + (csv ? " -c" : ""));
                output_options.title_mode = title;
                output_options.field_per_line = per_line;
                output_options.csv = csv;
                Outcome alone = translate(layout, from, 0);
                Outcome helpers = translate(layout, from, 3);
                EXPECT_EQ(helpers.console, alone.console);
            }
        }
    }
}

TEST_F(PipelineTest, LongLinesWithoutLineEnds) {
    // Nothing but 1,024-byte pieces, over many chunks, and a last piece without a line end.
    std::string from(4 * CHUNK_INPUT + 77, 'x');
    for (size_t i = 5000; i < from.size(); i += 7919) from[i] = '\r';
    Outcome alone = translate({{'C', 3}, {'N', 2}}, from, 0);
    Outcome helpers = translate({{'C', 3}, {'N', 2}}, from, 2);
    EXPECT_EQ(helpers.lines, alone.lines);
    EXPECT_EQ(helpers.to_file, alone.to_file);
}

TEST_F(PipelineTest, CtrlZAtALineStartEndsTheInput) {
    std::string from = every_kind_of_line(2000) + "\x1a" + every_kind_of_line(2000);
    Outcome alone = translate(kLayout, from, 0);
    Outcome helpers = translate(kLayout, from, 3);
    EXPECT_EQ(helpers.lines, alone.lines);
    EXPECT_EQ(helpers.to_file, alone.to_file);
    EXPECT_EQ(helpers.to_file.back(), '\x1a');
}

TEST_F(PipelineTest, TabInALaterChunk) {
    std::string from;
    for (int i = 1; i <= 50000; ++i) from += i == 34567 ? "ab\tc\r\n" : "abcdefgh\r\n";
    ASSERT_GT(34567 * 10, 2 * CHUNK_INPUT);
    Outcome alone = translate({{'C', 4}}, from, 0);
    Outcome helpers = translate({{'C', 4}}, from, 3);
    EXPECT_EQ(helpers.status, 10);
    EXPECT_EQ(helpers.detail, "34567");
    EXPECT_EQ(alone.detail, "34567");
    EXPECT_EQ(helpers.to_file, alone.to_file);
    EXPECT_EQ(helpers.console, alone.console);
    EXPECT_NE(helpers.console.find("\t34500 lines written"), std::string::npos);
    EXPECT_EQ(helpers.console.find("\t34600 lines written"), std::string::npos);
}

TEST_F(PipelineTest, OutputLongerThanAChunkTakes) {
    // Every byte becomes a quoted field: the output of a chunk outgrows its room, and the
    // program's thread translates the rest of that chunk itself. The lines that were found
    // but not yet put are found again as they were: a CR LF stays one line end.
    std::vector<Layout> ones(20, Layout{'C', 1});
    std::string from;
    std::string record;
    for (char c = 'a'; c <= 't'; ++c)
        record += std::string(record.empty() ? "" : ",") + '"' + c + '"';
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        from += i % 3 == 0 ? "abcdefghijklmnopqrst\n" : "abcdefghijklmnopqrst\r\n";
        expected += record + "\r\n";
    }
    expected += '\x1a';
    Outcome alone = translate(ones, from, 0);
    Outcome helpers = translate(ones, from, 2);
    EXPECT_EQ(alone.lines, 20000u);
    EXPECT_EQ(helpers.lines, 20000u);
    EXPECT_EQ(alone.to_file, expected);
    EXPECT_EQ(helpers.to_file, expected);
    EXPECT_EQ(helpers.console, alone.console);
}

}  // namespace
