#include "form/file_form.h"

#include <cstring>

#include "driver/fatal.h"
#include "form/field_editor.h"
#include "form/keys.h"
#include "form/screen.h"
#include "form/terminal.h"
#include "instructions/text_ops.h"
#include "textio/format.h"
#include "textio/stream.h"

namespace {

constexpr int NAME_FIELD_WIDTH = 51;

char title_text[] = "Rekordant - Fixed-width records to delimited text";
char prompt_text[] = "Please enter the file names below";
char rule_text[] =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4";
char from_label[] = "From-file name \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD>";
char to_label[] = "To-file name \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD>";
char instruction_label[] = "Instruction-file name \xCD>";
char help_text[] = "Press TAB for next item, ESC to escape, <ENTER> when finished.";

ScreenItem form_items[] = {
    {1, 15, 0x01, title_text, nullptr, 80}, {3, 23, 0x01, prompt_text, nullptr, 80},
    {7, 29, 0x07, rule_text, nullptr, 80},  {8, 4, 0x07, from_label, nullptr, 80},
    {10, 4, 0x07, to_label, nullptr, 80},   {12, 4, 0x07, instruction_label, nullptr, 80},
    {13, 29, 0x07, rule_text, nullptr, 80}, {16, 10, 0x07, help_text, nullptr, 80},
};

char from_field[NAME_FIELD_WIDTH + 1];
char to_field[NAME_FIELD_WIDTH + 1];
char instruction_field[NAME_FIELD_WIDTH + 1];
char name_template[NAME_FIELD_WIDTH + 1];

ScreenItem name_items[] = {
    {8, 29, 0x70, from_field, name_template, 80},
    {10, 29, 0x70, to_field, name_template, 80},
    {12, 29, 0x70, instruction_field, name_template, 80},
};

ScreenItem message_item = {24, 10, 0x70, nullptr, nullptr, 80};
// The message line: 80 characters and an end mark.
constexpr size_t MESSAGE_SIZE = 81;
char message_text[MESSAGE_SIZE];

struct FormFile {
    char* field;
    char* name;
    TextStream* stream;
    const char* mode;
    const char* message;
    bool open;
    // The name under which the stream was opened.
    char opened_name[NAME_SIZE];
};

void fill(char* text, char c) {
    memset(text, c, NAME_FIELD_WIDTH);
    text[NAME_FIELD_WIDTH] = '\0';
}

// The form ends the terminal's raw mode on every way out, a fatal error included.
struct FormSession {
    FormSession() { terminal_begin_form(); }
    ~FormSession() { terminal_end_form(); }
};

void show_failure(const FormFile& file) {
    char message[MESSAGE_SIZE + 64];
    format_text(message, sizeof message, file.message, file.name);
    strncat(message, " - Press <ENTER> to continue.", sizeof message - strlen(message) - 1);
    strncpy(message_text, message, MESSAGE_SIZE - 1);
    message_text[MESSAGE_SIZE - 1] = '\0';
    draw_items(&message_item, 1);
    wait_key();
}

// Whether the open to-file is one of the open inputs, whatever names led to them.
bool writes_over_input(const FormFile files[]) {
    const FormFile& to = files[1];
    if (!to.open) return false;
    return (files[0].open && stream_same_file(*to.stream, *files[0].stream)) ||
           (files[2].open && stream_same_file(*to.stream, *files[2].stream));
}

}  // namespace

void run_file_form(NamedFile& from, NamedFile& to, NamedFile& instructions) {
    FormSession session;
    fill(from_field, ' ');
    fill(to_field, ' ');
    fill(instruction_field, ' ');
    fill(name_template, 'r');
    read_screen_mode();
    message_item.text = message_text;
    FormFile files[] = {
        {from_field, from.name, &from.stream, "r", "Can't open (or find) %s", false, ""},
        {to_field, to.name, &to.stream, "w", "Can't create %s", false, ""},
        {instruction_field, instructions.name, &instructions.stream, "r", "Can't open or find %s",
         false, ""},
    };
    for (;;) {
        clear_screen();
        draw_items(form_items, 8);
        if (edit_fields(name_items, 3) == KEY_ESC) {
            clear_screen();
            fatal_error(FATAL_ESC, nullptr);
        }
        for (FormFile& file : files) {
            strncpy(file.name, file.field, NAME_SIZE - 1);
            file.name[NAME_SIZE - 1] = '\0';
            trim_both(file.name);
            // The name shown is the file used: a file whose name was changed after it opened
            // is closed, and the new name is opened in its turn below.
            if (file.open && strcmp(file.name, file.opened_name) != 0) {
                stream_close(*file.stream);
                *file.stream = EMPTY_STREAM;
                file.open = false;
            }
        }
        bool all_open = true;
        for (FormFile& file : files) {
            if (file.open) continue;
            *file.stream = stream_open(file.name, file.mode);
            file.open = *file.stream != EMPTY_STREAM;
            if (file.open) memcpy(file.opened_name, file.name, NAME_SIZE);
            if (file.open && writes_over_input(files)) {
                // The to-file cannot be created over an input: it is given up again.
                stream_close(*files[1].stream);
                *files[1].stream = EMPTY_STREAM;
                files[1].open = false;
                show_failure(files[1]);
                all_open = false;
                break;
            }
            if (!file.open) {
                show_failure(file);
                all_open = false;
                break;
            }
        }
        if (all_open) break;
    }
    clear_screen();
    set_cursor(0, 0);
}
