/*
 * Runs tables of hand-written fields through the four decoders put_packed, put_binary, put_float
 * and put_zoned_nibbles and compares the exact text each one writes. For each row, hex turns the
 * byte string into a field, the decoder writes into a local buffer and returns the end of its text
 * or null, and shown folds both outcomes into one string. A table can therefore list numbers and
 * refusals in the same column. A mismatch prints the row's bytes and the loop goes on to the next
 * row.
 */
#include "translate/binary_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes two hex digits a byte, with blanks allowed between bytes: "7F FF" gives 0x7F, 0xFF. A
// single digit left at the end is dropped, so a row must write its leading zeros.
std::vector<unsigned char> hex(const char* text) {
    std::vector<unsigned char> bytes;
    for (const char* p = text; p[0] != '\0' && p[1] != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // The two-character copy stops stoi after one byte; given p itself it would run on through
        // digits written without a blank.
        bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// What a decoder gives: its text, or "bad: " and the fault.
std::string shown(char* end, const char* out, FormFault fault) {
    // A null end is the only sign of a refusal, and out is not read then, as it may hold nothing.
    if (end == nullptr) return std::string("bad: ") + form_fault_text(fault);
    // The length comes from end, so the decoder need not terminate its text.
    return std::string(out, static_cast<size_t>(end - out));
}

TEST(PackedDecimal, Table) {
    struct Case {
        const char* bytes;
        // -1 means no decimals, and no point is written.
        int decimals;
        const char* written;
    };
    // In 00 12 34 56 7C the last nibble is the sign and the nine before it are digits: 001234567
    // with 2 decimals gives 12345.67. Sixteen bytes hold 31 digits, the longest row.
    const Case cases[] = {
        {"00 12 34 56 7C", 2, "12345.67"},
        {"00 12 34 56 7D", 2, "-12345.67"},
        {"00 12 34 56 7B", 2, "-12345.67"},
        {"00 12 34 56 7F", 2, "12345.67"},  // unsigned
        {"00 12 34 56 7A", 2, "12345.67"},
        {"00 12 34 56 7E", -1, "1234567"},
        {"00 00 0D", -1, "0"},  // a zero has no sign
        {"00 00 0D", 2, "0.00"},
        {"00 00 5D", 3, "-0.005"},
        {"1C", -1, "1"},
        {"1C", 1, "0.1"},
        {"99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 9C", -1, "9999999999999999999999999999999"},
        {"00 1A 3C", -1, "bad: a digit nibble above 9"},
        {"F0 00 3C", -1, "bad: a digit nibble above 9"},
        {"00 12 33", -1, "bad: a sign nibble that is no sign"},
        {"40 40 40", -1, "bad: a sign nibble that is no sign"},  // EBCDIC blanks
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = hex(c.bytes);
        char out[BINARY_NUMBER_SIZE];
        // Set anew for each row, so that a reason left by an earlier row cannot show up in this
        // one.
        FormFault fault = FormFault::none;
        char* end = put_packed(out, bytes.data(), bytes.size(), c.decimals, &fault);
        EXPECT_EQ(shown(end, out, fault), c.written) << c.bytes;
    }
}

TEST(BinaryNumber, Table) {
    struct Case {
        const char* bytes;
        bool is_signed;
        bool little;
        int decimals;
        const char* written;
    };
    // FF FF CF C7 is -12345 in two's complement, so 2 decimals give -123.45; the little-endian row
    // holds the same bytes reversed. The magnitude of the lowest 8-byte value, 2^63, does not fit
    // a signed 64-bit integer.
    const Case cases[] = {
        {"FF", true, false, -1, "-1"},
        {"FF", false, false, -1, "255"},
        {"80", true, false, -1, "-128"},
        {"7F FF", true, false, -1, "32767"},
        {"FF 7F", true, true, -1, "32767"},
        {"00 80", true, true, -1, "-32768"},
        {"FF FF CF C7", true, false, 2, "-123.45"},
        {"C7 CF FF FF", true, true, 2, "-123.45"},
        {"00 00 00 05", true, false, 2, "0.05"},
        {"80 00 00 00 00 00 00 00", true, false, -1, "-9223372036854775808"},
        {"FF FF FF FF FF FF FF FF", false, false, -1, "18446744073709551615"},
        {"FF FF FF FF FF FF FF FF", true, false, 9, "-0.000000001"},
        {"00 00 00 00", true, false, 2, "0.00"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = hex(c.bytes);
        char out[BINARY_NUMBER_SIZE];
        char* end = put_binary(out, bytes.data(), bytes.size(), c.is_signed, c.little, c.decimals);
        // put_binary reports no fault, so none is passed; a null end would still fail the row, as
        // no row here expects "bad: ".
        EXPECT_EQ(shown(end, out, FormFault::none), c.written) << c.bytes;
    }
}

TEST(FloatingPoint, Table) {
    struct Case {
        const char* bytes;
        bool ieee;
        bool little;
        const char* written;
    };
    // 42 64 00 00 has the exponent 0x42 - 64 = 2 and the fraction 0x64 / 256, so 100 / 256 * 16^2
    // = 100. A 4-byte IEEE value is written with the digits of the double it widens to, hence
    // 0.10000000149011612 and not 0.1.
    const Case cases[] = {
        // IBM hexadecimal: 0x41 is 16^1, the fraction below the point.
        {"41 10 00 00", false, false, "1"},
        {"C1 10 00 00", false, false, "-1"},
        {"42 64 00 00", false, false, "100"},
        {"40 80 00 00", false, false, "0.5"},
        {"41 19 99 9A", false, false, "1.6000003814697266"},
        {"00 00 00 00", false, false, "0"},
        {"80 00 00 00", false, false, "0"},
        {"7F FF FF FF", false, false, "7.2370051459731155e+75"},
        {"00 10 00 00", false, false, "5.397605346934028e-79"},
        // 56 bits of fraction, rounded to a double.
        {"41 19 99 99 99 99 99 9A", false, false, "1.6"},
        {"41 1F FF FF FF FF FF FF", false, false, "1.9999999999999998"},
        {"41 FF FF FF FF FF FF FF", false, false, "16"},
        // IEEE 754 in the byte order of the field.
        {"3F 80 00 00", true, false, "1"},
        {"00 00 80 3F", true, true, "1"},
        {"3D CC CC CD", true, false, "0.10000000149011612"},
        {"3F B9 99 99 99 99 99 9A", true, false, "0.1"},
        {"C0 09 21 FB 54 44 2D 18", true, false, "-3.141592653589793"},
        {"7F 80 00 00", true, false, "bad: an infinity or NaN"},
        {"7F F8 00 00 00 00 00 00", true, false, "bad: an infinity or NaN"},
        {"80 00 00 00", true, false, "0"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = hex(c.bytes);
        char out[BINARY_NUMBER_SIZE];
        FormFault fault = FormFault::none;
        char* end = put_float(out, bytes.data(), bytes.size(), c.ieee, c.little, &fault);
        EXPECT_EQ(shown(end, out, fault), c.written) << c.bytes;
    }
}

TEST(ZonedNibbles, Table) {
    struct Case {
        const char* bytes;
        int decimals;
        const char* written;
    };
    // Blanks (0x40) at either end are dropped, so 40 F1 C0 40 reads as 10, and a field of blanks
    // alone is zero. The zone of the last digit holds the sign, D for minus; a C zone earlier in
    // the field is refused.
    const Case cases[] = {
        {"F0 F1 F2 C3", 2, "1.23"},
        {"F0 F1 F2 D3", 2, "-1.23"},
        {"F0 F1 F2 F3", -1, "123"},
        {"40 F1 C0 40", -1, "10"},
        {"40 40", 1, "0.0"},
        {"F0 D0", -1, "-0"},  // as the zoned fields of lines keep it
        {"F1 C1 F2", -1, "bad: a byte that is no zoned digit"},
        {"F1 FA", -1, "bad: a byte that is no zoned digit"},
        {"F1 B2", -1, "bad: a byte that is no zoned digit"},
        {"31 32", -1, "bad: a byte that is no zoned digit"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = hex(c.bytes);
        // Zoned text grows with its field, so this fixed room suits only short rows such as these,
        // of at most 4 bytes.
        char out[BINARY_NUMBER_SIZE];
        FormFault fault = FormFault::none;
        char* end = put_zoned_nibbles(out, bytes.data(), bytes.size(), c.decimals, &fault);
        EXPECT_EQ(shown(end, out, fault), c.written) << c.bytes;
    }
}

}  // namespace
