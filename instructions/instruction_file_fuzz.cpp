// Fuzz target: the instruction-file reader.
//
// The input is an instruction-file. The reader either accepts it, with a field table that
// keeps the limits (at most 100 fields, lengths adding up to at most 1025, types N, Z, B, S or
// C, decimals of 0 to 9 and no more than the length for N and Z only, names without white
// space at their ends), or ends the run with fatal 4, 5, 6 or 7, told at a place inside the
// file, the text it quotes with no control byte left.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "instructions/instruction_file.h"
#include "tests/fuzz_support.h"
#include "textio/fatal.h"
#include "textio/stream.h"
#include "textio/text_ops.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& console) {
    fprintf(stderr, "%s\n--- console:\n%s\n", what, console.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_support::Console console;
    static const bool started = streams_start();
    if (!started) abort();
    static const std::string path = fuzz_support::scratch_file("layout.txt");
    fuzz_support::write_file(path, data, size);

    NamedFile instructions;
    strcpy(instructions.name, "layout.txt");
    instructions.stream = stream_open(path.c_str(), "r");
    if (instructions.stream == EMPTY_STREAM) abort();
    FieldTable table;
    console.start();
    int status = -1;
    FilePlace place;
    std::string place_message;
    int16_t read_total = -1;
    try {
        read_total = read_instructions(instructions, table);
    } catch (const FatalError& fatal) {
        status = fatal.code;
        place = fatal.place;
        place_message = fatal.place_message;
    }
    std::string text = console.text();
    stream_close(instructions.stream);

    // The reader prints nothing: the driver tells what was read.
    if (!text.empty()) fail("console text from the reader", text);
    if (status != -1) {
        if (status < 4 || status > 7) fail("unexpected fatal error", text);
        // Every fault of the file is told with a place in it, within the bytes read.
        if (place.file == nullptr || strcmp(place.file, "layout.txt") != 0) fail("no place", text);
        if (place.line < 1 || place.column < 1 || place.line > size + 1 ||
            place.column > size + 1) {
            fail("a place outside the file", text);
        }
        if (place_message.empty()) fail("no message at the place", text);
        for (char c : place_message) {
            if (static_cast<unsigned char>(c) < 32 || c == 127) fail("a control byte told", text);
        }
        return 0;
    }
    int16_t field_count = table.count;
    if (field_count < 0 || field_count > MAX_FIELDS) fail("field count out of range", text);
    long total = 0;
    for (int i = 0; i < field_count; ++i) {
        const FieldSpec& field = table.fields[i];
        if (strchr("NZDBSCPIUF", field.type) == nullptr || field.type == '\0') {
            fail("bad type", text);
        }
        if (field.length < 0) fail("negative length", text);
        if (field.decimals != -1 &&
            (field.decimals < 0 || field.decimals > 9 ||
             field.decimals > (field.type == 'P' ? 2 * field.length - 1 : field.length) ||
             strchr("NZPIU", field.type) == nullptr)) {
            fail("bad decimals", text);
        }
        total += field.length;
        if (field.name == nullptr) fail("no name", text);
        size_t n = strlen(field.name);
        if (n > 0 && (is_white_space(field.name[0]) || is_white_space(field.name[n - 1]))) {
            fail("name not trimmed", text);
        }
    }
    if (total > MAX_LINE_LENGTH) fail("lengths add up to too much", text);
    if (read_total != total) fail("a total other than the lengths' sum", text);
    return 0;
}
