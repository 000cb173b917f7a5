// Fuzz target: the reader of the command line.
//
// The input is the arguments after the program's name, each ended by a zero byte (the last one
// by the input's end). read_command_line must leave every argument as it was, give the names
// in their order (the arguments that begin with no minus sign, and every one after --, unless
// -j took one as its number, all of them when nothing was refused), refuse only an argument
// that begins with a minus sign, naming an unknown option in a message that fits its buffer,
// and give the same again when it reads the same arguments. A range it takes reads back as the
// text it came from; the values it sets stay in their bounds. Each argument has a buffer of its
// own size, so that a read past its end is seen.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "translate/preview.h"

namespace {

[[noreturn]] void fail(const char* what, const std::vector<std::string>& texts) {
    fprintf(stderr, "%s; the arguments:\n", what);
    for (const std::string& text : texts) fprintf(stderr, "  [%s]\n", text.c_str());
    abort();
}

bool all_digits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The decimal text of an offset without its leading zeros.
std::string without_leading_zeros(const std::string& digits) {
    size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t MOST_ARGUMENTS = 40;
    std::vector<std::string> texts{""};
    size_t start = 0;
    for (size_t i = 0; i <= size && texts.size() <= MOST_ARGUMENTS; ++i) {
        if (i == size || data[i] == 0) {
            texts.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    }
    if (texts.size() > MOST_ARGUMENTS) return -1;
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<char*> arguments;
    for (const std::string& text : texts) {
        buffers.emplace_back(new char[text.size() + 1]);
        memcpy(buffers.back().get(), text.c_str(), text.size() + 1);
        arguments.push_back(buffers.back().get());
    }
    const std::vector<char*> given = arguments;
    auto count = static_cast<int>(arguments.size());

    CommandLine line = read_command_line(count, arguments.data());
    CommandLine again = read_command_line(count, arguments.data());
    if (again.action != line.action || again.refusal != line.refusal ||
        again.refused != line.refused || again.names != line.names) {
        fail("the same arguments read another way", texts);
    }

    for (int i = 0; i < count; ++i) {
        if (arguments[i] != given[i] || texts[i] != given[i]) {
            fail("an argument was changed", texts);
        }
    }

    // The names stand in their order among the arguments.
    int from = 1;
    for (const char* name : line.names) {
        while (from < count && given[from] != name) ++from;
        if (from == count) fail("a name out of its order, or no argument", texts);
        ++from;
    }
    // Which arguments are names whatever the options say.
    bool names_only = false;
    std::vector<const char*> surely_names;
    for (int i = 1; i < count; ++i) {
        const std::string& text = texts[i];
        if (!names_only && text == "--") {
            names_only = true;
        } else if (names_only || (text[0] != '-' && !all_digits(text))) {
            surely_names.push_back(given[i]);
        }
    }
    bool reads_names = line.action != Action::help && line.action != Action::version &&
                       line.action != Action::split;
    if (line.refusal == Refusal::none && reads_names) {
        size_t found = 0;
        for (const char* name : line.names) {
            if (found < surely_names.size() && name == surely_names[found]) ++found;
        }
        if (found != surely_names.size()) fail("a name was lost", texts);
    }
    if (line.action == Action::split && line.refusal == Refusal::none &&
        (line.names.size() != 1 || line.split_ranges == 0)) {
        fail("a split of no ranges or not of one file", texts);
    }

    if (line.refusal != Refusal::none) {
        int refused = 1;
        while (refused < count && given[refused] != line.refused) ++refused;
        if (refused == count) fail("the refused argument is none of them", texts);
        const std::string& argument = texts[refused];
        if (argument.empty() || argument[0] != '-') {
            fail("an argument with no minus sign was refused", texts);
        }
        if ((line.refusal == Refusal::wrong_value || line.refusal == Refusal::no_value_wanted) &&
            line.option == nullptr) {
            fail("a wrong value of no option", texts);
        }
        if (line.refusal == Refusal::unknown_option) {
            const char* text = given[refused];
            if (line.letter == nullptr || line.letter < text ||
                line.letter >= text + argument.size()) {
                fail("the unknown letter is not in the refused argument", texts);
            }
            char buffer[UNKNOWN_OPTION_SIZE];
            memset(buffer, 1, sizeof buffer);
            char* named = name_unknown_option(text, line.letter, buffer);
            if (named != buffer || memchr(buffer, 0, sizeof buffer) == nullptr ||
                buffer[0] != '-') {
                fail("the unknown option's name does not fit its buffer", texts);
            }
        }
    }

    const Options& options = line.options;
    if (options.jobs < 0 || options.jobs > 32767) fail("a number of processors past 32767", texts);
    if (options.preview < 0 || options.preview > MAX_PREVIEW_RECORDS) {
        fail("a preview of more records than it shows", texts);
    }
    if (options.has_range && options.range_start > options.range_end) {
        fail("a range that ends before it starts", texts);
    }
    if (options.framing.length > static_cast<size_t>(MAX_RECORD_LENGTH)) {
        fail("fixed-length records longer than a record may be", texts);
    }

    // A range reads back as its text, leading zeros aside.
    for (int i = 1; i < count; ++i) {
        uint64_t first = 0;
        uint64_t last = 0;
        const std::string& text = texts[i];
        if (!parse_range(given[i], &first, &last)) continue;
        size_t colon = text.find(':');
        if (colon == std::string::npos || !all_digits(text.substr(0, colon)) ||
            !all_digits(text.substr(colon + 1))) {
            fail("a range taken from a text that is no START:END", texts);
        }
        if (std::to_string(first) + ":" + std::to_string(last) !=
                without_leading_zeros(text.substr(0, colon)) + ":" +
                    without_leading_zeros(text.substr(colon + 1)) ||
            first > last) {
            fail("a range that does not read back as its text", texts);
        }
    }
    return 0;
}
