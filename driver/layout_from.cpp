#include "driver/layout_from.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "driver/report.h"
#include "instructions/layout_import.h"
#include "textio/console.h"
#include "textio/format.h"

namespace {

// A description larger than this is no copybook, schema or program of one layout.
constexpr size_t MOST_DESCRIPTION_BYTES = 16 * 1024 * 1024;

// The whole text of an open description; false when its read fails or it is too large.
bool read_description(TextStream stream, std::string& text) {
    char block[16 * 1024];
    for (;;) {
        size_t n = stream_read_bytes(block, sizeof block, stream);
        if (n == 0) break;
        text.append(block, n);
        if (text.size() > MOST_DESCRIPTION_BYTES) {
            errno = EFBIG;
            return false;
        }
    }
    return !stream_read_failed(stream);
}

// What a description is called in the line of a fault that has no place in it.
const char* description_word(LayoutKind kind) {
    return kind == LayoutKind::COPYBOOK ? "copybook"
           : kind == LayoutKind::CSV    ? "schema"
                                        : "SAS program";
}

// A note of the import, or its failure, on standard error: "rk: CUST.cpy:12:16: warning:
// ...", or without a place "rk: copybook 'CUST.cpy': --record=X: ...".
void print_note(LayoutKind kind, const char* file, const ImportNote& note) {
    if (note.line == 0) {
        std::string after = ": " + note.text;
        print_reason(description_word(kind), file, 0, after.c_str());
        return;
    }
    FilePlace place{file, note.line, note.column};
    print_place(place, note.text.c_str());
}

// The place message of a failure, cut to the room a fatal error has for it.
void copy_message(char* buffer, const std::string& text) {
    size_t n = text.size() < PLACE_MESSAGE_SIZE - 1 ? text.size() : PLACE_MESSAGE_SIZE - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

const char* instruction_file_to_open(const char* name) {
    const char* file = name;
    layout_kind_of_name(name, &file);
    return file;
}

int16_t read_instructions_or_import(const NamedFile& instructions, const ImportChoices& choices,
                                    FieldTable& table, const LayoutLimits& limits) {
    const char* file = nullptr;
    LayoutKind kind = layout_kind_of_name(instructions.whole_name(), &file);
    if (kind == LayoutKind::NONE) {
        if (!choices.record.empty() || !choices.redefines.empty()) {
            fatal_system_error(FATAL_USAGE, COMMAND_NAME, "instruction-file",
                               instructions.whole_name(), 0,
                               " is no copybook:FILE, and --record and --redefine choose in a "
                               "copybook");
        }
        return read_instructions(instructions, table, limits);
    }
    std::string text;
    if (!read_description(instructions.stream, text)) {
        fatal_system_error(FATAL_INSTRUCTION_FILE, instructions.whole_name(),
                           "cannot read instruction-file", instructions.whole_name(), errno);
    }
    ImportResult imported = import_layout(kind, text, choices);
    for (const ImportNote& note : imported.notes) print_note(kind, file, note);
    if (imported.status != 0) {
        FatalError fatal;
        fatal.code = imported.status;
        // Fatal 5 shows its detail whole, fatal 4 its first character: the reason's.
        strncpy(fatal.detail, imported.failure.text.c_str(), FATAL_DETAIL_SIZE - 1);
        if (imported.failure.line != 0) {
            fatal.place = {file, imported.failure.line, imported.failure.column};
            copy_message(fatal.place_message, imported.failure.text);
        } else {
            // A choice that names nothing has no place: the file and the reason.
            std::string after = ": " + imported.failure.text;
            fatal.what = description_word(kind);
            strncpy(fatal.path, file, sizeof fatal.path - 1);
            strncpy(fatal.after, after.c_str(), sizeof fatal.after - 1);
            strncpy(fatal.detail, COMMAND_NAME, FATAL_DETAIL_SIZE - 1);
        }
        throw fatal;
    }
    return read_imported_instructions(instructions, file, imported, table, limits);
}

int write_layout_from(const char* value, const ImportChoices& choices) {
    const char* colon = strchr(value, ':');
    LayoutKind kind = LayoutKind::NONE;
    if (colon != nullptr && colon[1] != '\0') {
        kind = layout_kind_named(std::string_view(value, static_cast<size_t>(colon - value)));
    }
    if (kind == LayoutKind::NONE) {
        const char hint[] =
            "rk: --layout-from wants KIND:FILE, KIND one of copybook, csv and sas\n";
        write_all(STDERR_FILENO, hint, sizeof hint - 1);
        return FATAL_USAGE;
    }
    const char* file = colon + 1;
    TextStream stream = stream_open(file, "r");
    if (stream == EMPTY_STREAM) {
        print_reason("cannot open instruction-file", file, errno);
        return FATAL_INSTRUCTION_FILE;
    }
    std::string text;
    bool read = read_description(stream, text);
    int error = errno;
    stream_close(stream);
    if (!read) {
        print_reason("cannot read instruction-file", file, error);
        return FATAL_INSTRUCTION_FILE;
    }
    ImportResult imported = import_layout(kind, text, choices);
    for (const ImportNote& note : imported.notes) print_note(kind, file, note);
    if (imported.status != 0) {
        print_note(kind, file, imported.failure);
        return imported.status;
    }
    if (!write_all(STDOUT_FILENO, imported.layout.data(), imported.layout.size())) {
        print_reason("cannot write the layout to", "standard output", errno);
        return FATAL_WRITE;
    }
    return 0;
}
