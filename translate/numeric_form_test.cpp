/*
 * Runs tables of raw fields through the formed-number writer and the number test, one table or
 * more for each form. Each row gives a field, the text it must be written as and whether it counts
 * as a number. The helpers build a form, write one field with the padding and room the writer
 * needs, and compare both results row by row. The rows share no state, so their order is free.
 */
#include "translate/numeric_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/number_form.h"
#include "translate/field_text.h"

namespace {

// decimals takes -1 for no implied decimals, and blank_empty keeps its default of false, so blank
// fields are expected as "0" here.
NumberForm form_of(bool decimal_comma, int decimals, bool zoned) {
    NumberForm form;
    form.decimal_comma = decimal_comma;
    form.decimals = static_cast<int8_t>(decimals);
    form.zoned = zoned;
    return form;
}

std::string written(const std::string& field, const NumberForm& form) {
    // The field followed by the margin that the writers may read, as in a record.
    std::vector<char> text(field.begin(), field.end());
    text.resize(field.size() + BUFFER_MARGIN, '\0');
    // The room can't follow from the field's length alone: "1/2" has three bytes but is written as
    // the eleven of "5.000000E-1". The last term is for bytes stored past the end that is
    // returned.
    std::vector<char> out(field.size() + NUMBER_TEXT_SIZE + 5 + BUFFER_MARGIN);
    char* end = put_formed_number(out.data(), text.data(), field.size(), form);
    // The returned end alone bounds the text, so a field written as nothing gives an empty string.
    return std::string(out.data(), end);
}

struct Case {
    std::string field;
    std::string text;
    // Held apart from the text because a field can be written and still be no number, as "5 x" is
    // with the text "5 X".
    bool number;
};

void check(const NumberForm& form, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.field + "]");
        EXPECT_EQ(written(c.field, form), c.text);
        // Unlike the writer, this gets the field's own bytes without the margin.
        EXPECT_EQ(numeric_field_is_number(c.field.data(), c.field.size(), form), c.number);
    }
}

TEST(NumberForm, DecimalComma) {
    // The blank in "3 1/2" has to stay: dropped as a grouping mark, it would leave 31/2, or 15.5.
    // "1,5/2" is written as 1 + 5/2 = 3.5 but is no number.
    check(form_of(true, -1, false), {
                                        {"  1.234,50", "1234.50", true},
                                        {"782,39-", "-782.39", true},
                                        {"0,00", "0.00", true},
                                        {"1 234 567,8", "1234567.8", true},
                                        {"(1.234,50)", "-1234.50", true},
                                        {"12,50 CR", "-12.50 ", true},
                                        {"$ 5", " 5", true},
                                        {"5 x", "5 X", false},
                                        {"3 1/2", "3.500000", true},
                                        {"1,5/2", "3.500000", false},
                                        {"      ", "0", true},
                                        {"1,2,3", "1.2.3", false},
                                    });
}

TEST(NumberForm, ImpliedDecimals) {
    // "00000347405" loses its leading zeros and gets its point before the last two digits:
    // 3474.05. A field with its own point keeps its zeros, and a fraction its value, so "6/3" is 2
    // and not 0.02. "1,234" is written empty, while "1,234.56" has a decimal mark and passes.
    check(form_of(false, 2, false), {
                                        {"00000347405", "3474.05", true},
                                        {"-0000012", "-0.12", true},
                                        {"        ", "0", true},
                                        {"    34.5", "34.5", true},
                                        {"00034.50", "00034.50", true},
                                        {"       5", "0.05", true},
                                        {"       0", "0.00", true},
                                        {"  -00000", "-0.00", true},
                                        {"$1,234", "", false},
                                        {"  1,000", "", false},
                                        {"1,234.56", "1234.56", true},
                                        {"N/A", "", false},
                                        {"n/a", "", false},
                                        {"-", "", false},
                                        {"()", "", false},
                                        {"(12345)", "-123.45", true},
                                        {"12345CR", "-123.45", true},
                                        {"6/3", "2", true},
                                        {"1 2", "", false},
                                        {"ABC", "", false},
                                    });
    // With d = 0 no point is written, and a field of zeros keeps one.
    check(form_of(false, 0, false), {{"000120", "120", true}, {"0000", "0", true}});
    // Nine decimals need padding: the single digit 7 gets eight zeros after the point.
    check(form_of(false, 9, false), {{"7", "0.000000007", true}, {"-7", "-0.000000007", true}});
    // The marks swap roles, so now "1.234" is the grouped field without a decimal mark. "12.50"
    // comes out the same whether its point is kept or dropped for two implied decimals.
    check(form_of(true, 2, false), {
                                       {"1.234", "", false},
                                       {"1.234,5", "1234.5", true},
                                       {"1 234", "", false},
                                       {"12.50", "12.50", true},
                                   });
}

TEST(NumberForm, Zoned) {
    // The last character gives both a digit and the sign: J is -1, so "0000347J" has the digits
    // 3471 and becomes -34.71. A separate sign is accepted only next to plain digits, so
    // "-0000347J", signed twice, is written empty, as is "- 00003474".
    check(form_of(false, 2, true), {
                                       {"00003474{", "347.40", true},
                                       {"0000347J", "-34.71", true},
                                       {"0000347R", "-34.79", true},
                                       {"0000347I", "34.79", true},
                                       {"0000000}", "-0.00", true},
                                       {"00012345", "123.45", true},
                                       {"  00012A ", "1.21", true},
                                       {"       ", "0", true},
                                       {"J", "-0.01", true},
                                       {"-00003474", "-34.74", true},
                                       {"00003474-", "-34.74", true},
                                       {" +00003474 ", "34.74", true},
                                       {"-", "", false},
                                       {"-0000347J", "", false},
                                       {"- 00003474", "", false},
                                       {"000-123", "", false},
                                       {"00 12{", "", false},
                                       {"0001234a", "", false},
                                       {"12.3{", "", false},
                                       {"1,234", "", false},
                                   });
    // Without decimals a field that does not fit is written by the N rules: no decimals are lost.
    check(
        form_of(false, -1, true),
        {{"0000347J", "-3471", true}, {"-00003474", "-3474", true}, {"000-123", "-000123", false}});
    // decimal_comma doesn't let a mark into a zoned field: "12,5" still fails.
    check(form_of(true, 2, true), {{"12,5", "", false}, {"0034{", "3.40", true}});
    // A grouping mark that is likely a decimal mark is written by the rules (and told as that).
    check(form_of(false, 2, false), {{"12,5", "1.25", true}, {"1,23", "1.23", true}});
}

TEST(NumberForm, IsNumberInThePlainForm) {
    // "-" is written "0" and counts as a number here, though with implied decimals it is neither.
    // "CREDIT" shows CR taken as a minus sign even in a field that is no number.
    check(form_of(false, -1, false), {
                                         {"  1,234.56", "1234.56", true},
                                         {"", "0", true},
                                         {"1/2", "5.000000E-1", true},
                                         {"CREDIT", "-EDIT", false},
                                         {".5", ".5", true},
                                         {"5.", "5.", true},
                                         {"1.2.3", "1.2.3", false},
                                         {"-", "0", true},
                                     });
}

}  // namespace
