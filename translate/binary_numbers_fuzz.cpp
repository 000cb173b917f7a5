// Fuzz target: the number forms of mainframes and PC COBOL, read from the bytes of one field.
//
// The input's first byte chooses the form (bits 0-1: packed, binary, floating point, zoned
// nibbles), its byte order (bit 2: little-endian), a signed binary (bit 3), IEEE floating
// point (bit 4) and the field's width (bits 5-7, as each form allows); the second byte the
// decimals (0 to 9, or none); the rest is the field's bytes. The text given stays inside its
// room and is a number: digits with a point before exactly the decimals, no leading zero but
// the one before the point, no minus sign on zero but a zoned one's; its digits are those of
// the bytes, read here a second time; and a floating-point value reads back as the same
// double, written whole when it is an integer part of at most 17 digits. A field that is not
// of its form writes nothing and says why.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "translate/binary_numbers.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
    abort();
}

// The digits of a text of digits and a point without its leading zeros, and its decimals.
std::string value_digits(const std::string& text, size_t* decimals) {
    std::string digits;
    *decimals = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.') {
            point = true;
        } else if (c != '-') {
            digits += c;
            if (point) ++*decimals;
        }
    }
    size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "" : digits.substr(first);
}

// A number of the forms' text: -?(0|[1-9][0-9]*)(.[0-9]{d})?, and no -0 unless the form keeps
// the sign of a zero.
void check_number_text(const std::string& text, int decimals, bool signed_zero) {
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    size_t whole = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == whole || (text[whole] == '0' && i - whole > 1)) fail("no whole part of digits", text);
    size_t d = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++d;
    }
    if (i != text.size()) fail("not a number's text", text);
    if (d != static_cast<size_t>(decimals < 0 ? 0 : decimals)) fail("other decimals", text);
    if (!signed_zero && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        fail("a minus sign on zero", text);
    }
}

std::string without_leading_zeros(const std::string& digits) {
    size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "" : digits.substr(first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return -1;
    unsigned form = data[0] & 3;
    bool little = (data[0] >> 2 & 1) != 0;
    bool is_signed = (data[0] >> 3 & 1) != 0;
    bool ieee = (data[0] >> 4 & 1) != 0;
    unsigned width_choice = data[0] >> 5;
    int decimals = data[1] % 11 == 10 ? -1 : data[1] % 11;
    const unsigned char* bytes = data + 2;
    size_t length = size - 2;
    const size_t binary_widths[] = {1, 2, 4, 8};
    if (form == 0) {
        if (length < 1 || length > 16 ||
            (decimals >= 0 && static_cast<size_t>(decimals) >= 2 * length)) {
            return -1;
        }
    } else if (form == 1) {
        length = binary_widths[width_choice & 3];
    } else if (form == 2) {
        length = width_choice & 1 ? 8 : 4;
    } else if (length > 1024) {
        return -1;
    }
    if (size - 2 < length) return -1;

    // The room of the text, and a field of its exact size, so that a read or a write past
    // either is seen.
    size_t room = form == 3 ? length + 3 + 9 : BINARY_NUMBER_SIZE;
    std::vector<unsigned char> field(bytes, bytes + length);
    std::unique_ptr<char[]> out(new char[room]);
    FormFault fault = FormFault::none;
    char* end = nullptr;
    switch (form) {
        case 0:
            end = put_packed(out.get(), field.data(), length, decimals, &fault);
            break;
        case 1:
            end = put_binary(out.get(), field.data(), length, is_signed, little, decimals);
            break;
        case 2:
            end = put_float(out.get(), field.data(), length, ieee, little, &fault);
            break;
        default:
            end = put_zoned_nibbles(out.get(), field.data(), length, decimals, &fault);
            break;
    }
    if (end == nullptr) {
        if (fault == FormFault::none || form_fault_text(fault)[0] == '\0') {
            fail("a field refused without a reason", "");
        }
        if (form == 1) fail("a binary field refused", "");
        return 0;
    }
    if (end < out.get() || static_cast<size_t>(end - out.get()) > room) abort();
    std::string text(out.get(), end);

    if (form == 2) {
        // Floating point: the double the bytes hold, read here a second time.
        uint64_t word = 0;
        for (size_t i = 0; i < length; ++i) word = word << 8 | field[little ? length - 1 - i : i];
        double value;
        if (ieee && length == 4) {
            auto bits = static_cast<uint32_t>(word);
            float single;
            memcpy(&single, &bits, sizeof single);
            value = single;
        } else if (ieee) {
            memcpy(&value, &word, sizeof value);
        } else {
            int bits = static_cast<int>(8 * length - 8);
            double fraction = static_cast<double>(word & ((uint64_t{1} << bits) - 1));
            int exponent = static_cast<int>(word >> bits & 0x7F) - 64;
            value = fraction;
            for (int i = 0; i < bits; ++i) value /= 2;
            for (int i = 0; i < exponent; ++i) value *= 16;
            for (int i = 0; i > exponent; --i) value /= 16;
            if (word >> (8 * length - 1) != 0) value = -value;
        }
        if (!std::isfinite(value)) fail("an infinity or NaN written", text);
        char* stop = nullptr;
        double read_back = strtod(text.c_str(), &stop);
        if (*stop != '\0' || read_back != value) fail("a text that does not read back", text);
        if (value == 0 && text != "0") fail("zero written otherwise", text);
        double magnitude = std::fabs(value);
        if (magnitude >= 1 && magnitude < 1e17 && value == std::floor(value) &&
            text.find_first_of("e.") != std::string::npos) {
            fail("an integer not written whole", text);
        }
        return 0;
    }

    // A zoned field keeps the sign of a zero, as the zoned fields of lines do.
    bool signed_zero = form == 3;
    check_number_text(text, decimals, signed_zero);
    size_t given_decimals = 0;
    std::string digits = value_digits(text, &given_decimals);
    std::string expected;
    bool negative = false;
    if (form == 0) {
        for (size_t i = 0; i < length; ++i) {
            expected += static_cast<char>('0' + (field[i] >> 4));
            if (i + 1 < length) expected += static_cast<char>('0' + (field[i] & 15));
        }
        unsigned sign = field[length - 1] & 15;
        negative = sign == 0xB || sign == 0xD;
    } else if (form == 1) {
        unsigned __int128 value = 0;
        for (size_t i = 0; i < length; ++i) value = value << 8 | field[little ? length - 1 - i : i];
        if (is_signed && (value >> (8 * length - 1)) != 0) {
            value = (static_cast<unsigned __int128>(1) << (8 * length)) - value;
            negative = true;
        }
        for (; value > 0; value /= 10)
            expected.insert(expected.begin(), static_cast<char>('0' + value % 10));
    } else {
        size_t first = 0;
        size_t last = length;
        while (last > 0 && field[last - 1] == 0x40) --last;
        while (first < last && field[first] == 0x40) ++first;
        for (size_t i = first; i < last; ++i) expected += static_cast<char>('0' + (field[i] & 15));
        negative = last > first && field[last - 1] >> 4 == 0xD;
    }
    expected = without_leading_zeros(expected);
    if (digits != expected) fail(("other digits than " + expected).c_str(), text);
    if ((text[0] == '-') != (negative && (signed_zero || !expected.empty()))) {
        fail("another sign", text);
    }
    return 0;
}
