/*
 * Settles texts as the command line would give them and checks the resulting settings, then feeds
 * in wrong texts one case at a time and checks the code and wording of the refusal. The fatal call
 * is expected to throw a FatalError, whose parts are joined here into the sentence to compare.
 */
#include "driver/export_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/fatal.h"

namespace {

TEST(ExportOptions, Settles) {
    ExportTexts texts;
    texts.encoding = "cp850";
    texts.select = "4:Müller";
    texts.skip = "12";
    texts.separator = "tab";
    texts.bom = true;
    ExportSettings settings;
    settle_export_options(texts, true, settings);
    EXPECT_TRUE(settings.encoding.active());
    EXPECT_EQ(settings.selection.skip, 12u);
    EXPECT_EQ(settings.selection.column, 4u);
    // The two UTF-8 bytes of ü become the single byte 0x81 of CP850. The hex escape ends before
    // the l, which is no hex digit.
    EXPECT_EQ(std::string(settings.selection.text, settings.selection.text_length), "M\x81ller");
    EXPECT_STREQ(settings.selection.shown_text, "Müller");
    EXPECT_FALSE(settings.selection.utf8);
    EXPECT_EQ(settings.separator, '\t');
    EXPECT_TRUE(settings.bom);

    ExportTexts utf8;
    utf8.encoding = "UTF-8";
    // The first colon alone splits, so the second belongs to the text.
    utf8.select = "1:D:E";
    ExportSettings settled;
    settle_export_options(utf8, false, settled);
    EXPECT_TRUE(settled.selection.utf8);
    EXPECT_STREQ(settled.selection.text, "D:E");
    EXPECT_EQ(settled.separator, ',');
}

TEST(ExportOptions, RefusesWrongValues) {
    struct Case {
        ExportTexts texts;
        bool csv;
        std::string reason;  // what standard error says after "rk: "
    };
    // Starts each case from empty texts and changes only the fields it is about. The pointers set
    // are to string literals, so they stay valid in the returned copy.
    auto with = [](auto set) {
        ExportTexts texts;
        set(texts);
        return texts;
    };
    // Columns 0 and 1025 lie just outside the range; "D" has no colon, "1:" no text and ":D" no
    // column.
    const Case cases[] = {
        {with([](ExportTexts& t) { t.encoding = "CP9999"; }), false,
         "encoding 'CP9999' is not a code page that iconv knows (rk --help lists the usual "
         "ones)"},
        {with([](ExportTexts& t) { t.encoding = "IBM037"; }), false,
         "encoding 'IBM037' writes the characters of ASCII with other bytes"},
        {with([](ExportTexts& t) { t.separator = "x"; }), true,
         "--separator 'x' is not one of , ; | and tab"},
        {with([](ExportTexts& t) { t.separator = ";;"; }), true,
         "--separator ';;' is not one of , ; | and tab"},
        {with([](ExportTexts& t) { t.separator = ";"; }), false, "option '--separator' needs -c"},
        {with([](ExportTexts& t) { t.bom = true; }), false, "option '--bom' needs -c"},
        {with([](ExportTexts& t) { t.skip = "-1"; }), false,
         "--skip '-1' is not a number of lines"},
        {with([](ExportTexts& t) { t.skip = ""; }), false, "--skip '' is not a number of lines"},
        {with([](ExportTexts& t) { t.select = "D"; }), false,
         "--select 'D' is not COLUMN:TEXT, a column from 1 to 1024 and a text"},
        {with([](ExportTexts& t) { t.select = "0:D"; }), false,
         "--select '0:D' is not COLUMN:TEXT, a column from 1 to 1024 and a text"},
        {with([](ExportTexts& t) { t.select = "1:"; }), false,
         "--select '1:' is not COLUMN:TEXT, a column from 1 to 1024 and a text"},
        {with([](ExportTexts& t) { t.select = ":D"; }), false,
         "--select ':D' is not COLUMN:TEXT, a column from 1 to 1024 and a text"},
        {with([](ExportTexts& t) { t.select = "1025:D"; }), false,
         "--select '1025:D' is not COLUMN:TEXT, a column from 1 to 1024 and a text"},
        {with([](ExportTexts& t) {
             // CP850 has no euro sign, so the conversion fails, and the active encoding picks this
             // reason rather than the one for a text too long.
             t.encoding = "CP850";
             t.select = "1:€";
         }),
         false, "--select '1:€' has a text that the from-file's encoding cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ExportSettings settings;
        try {
            settle_export_options(c.texts, c.csv, settings);
            ADD_FAILURE() << "taken";
        } catch (const FatalError& fatal) {
            EXPECT_EQ(fatal.code, FATAL_USAGE);
            EXPECT_STREQ(fatal.detail, "RK");
            // The blank after the closing quote comes from the reason itself, which starts with
            // one.
            EXPECT_EQ(std::string(fatal.what) + " '" + fatal.path + "'" + fatal.after, c.reason);
        }
    }
}

}  // namespace
