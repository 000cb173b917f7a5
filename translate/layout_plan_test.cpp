#include "translate/layout_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
    char type;
    int16_t length;
    int8_t decimals;
};

void fill(FieldTable& table, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        table.fields[table.count++] = {e.type, e.length, strdup("F"), e.decimals};
    }
}

// The record writer tells the check which lines are clean only where both read the same N
// fields in the same way: plain N fields, no export option, every field whole in a line as
// wide as the layout.
TEST(LayoutPlan, TheWriterChecksNumbersOnlyWhereItReadsThemAsTheCheckDoes) {
    ExportSettings exports;
    ASSERT_EQ(exports.encoding.open("CP850"), nullptr);
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool field_per_line;
        const ExportSettings* exports;
        bool checked;
    };
    const Case cases[] = {
        {"C and N", {{'C', 4, -1}, {'N', 6, -1}, {'S', 2, -1}, {'N', 3, -1}}, false, nullptr, true},
        {"no N field", {{'C', 4, -1}, {'B', 2, -1}}, false, nullptr, true},
        {"implied decimals", {{'C', 4, -1}, {'N', 6, 2}}, false, nullptr, false},
        {"zoned", {{'C', 4, -1}, {'Z', 6, -1}}, false, nullptr, false},
        {"a field a line", {{'C', 4, -1}, {'N', 6, -1}}, true, nullptr, false},
        {"a code page", {{'C', 4, -1}, {'N', 6, -1}}, false, &exports, false},
        {"an empty last field", {{'C', 4, -1}, {'N', 6, -1}, {'C', 0, -1}}, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldTable table;
        fill(table, c.entries);
        OutputOptions options;
        options.field_per_line = c.field_per_line ? 1 : 0;
        options.exports = c.exports;
        const LayoutPlan plan = make_layout_plan(table, options);
        EXPECT_EQ(plan.numbers_checked, c.checked);
    }
}

// One plan holds what the check reads (every entry, S included) and what the writer puts (S
// left out), at the same places; in a code page that writes ASCII as it stands, a record of
// ASCII alone is written without the code page.
TEST(LayoutPlan, EntriesAndWrittenFieldsShareTheirPlaces) {
    FieldTable table;
    fill(table, {{'C', 4, -1}, {'S', 3, -1}, {'N', 6, 2}, {'B', 2, -1}});
    ExportSettings exports;
    ASSERT_EQ(exports.encoding.open("CP850"), nullptr);
    OutputOptions options;
    options.exports = &exports;
    const LayoutPlan plan = make_layout_plan(table, options);
    ASSERT_EQ(plan.entry_count, 4);
    ASSERT_EQ(plan.count, 3);
    EXPECT_EQ(plan.width, 15u);
    ASSERT_EQ(plan.number_count, 1);
    EXPECT_EQ(plan.entries[plan.numbers[0]].offset, 7u);
    EXPECT_EQ(plan.fields[1].offset, 7u);
    EXPECT_EQ(plan.fields[1].form.decimals, 2);
    EXPECT_TRUE(plan.encoded);
    EXPECT_TRUE(plan.ascii_records);
    EXPECT_EQ(plan.fields[0].kind, FieldKind::exported);
    EXPECT_EQ(plan.fields[0].ascii_kind, FieldKind::text);
    EXPECT_EQ(plan.fields[1].ascii_kind, FieldKind::exported);  // its form is not plain
    EXPECT_EQ(plan.fields[2].kind, FieldKind::blank);
    EXPECT_FALSE(plan.ascii_only);
    EXPECT_EQ(plan.encoding, &exports.encoding);
}

}  // namespace
