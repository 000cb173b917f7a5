#include "form/file_form.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "form/field_editor.h"
#include "form/keys.h"
#include "textio/fatal.h"
#include "textio/format.h"
#include "textio/text_ops.h"

namespace {

// A name field shows 51 cells of a name that may be as long as the system takes a path.
constexpr int NAME_FIELD_CELLS = 51;
constexpr int NAME_FIELD_WIDTH = PATH_MAX - 1;

// The fixed text of the form, drawn in this order.
struct FixedText {
    int16_t row;
    int16_t column;
    uint16_t attribute;
    const char* text;
};
constexpr const char* kRule =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4";
constexpr FixedText kFormTexts[] = {
    {1, 15, 0x01, "Rekordant - Fixed-width records to delimited text"},
    {3, 23, 0x01, "Please enter the file names below"},
    {7, 29, 0x07, kRule},
    {8, 4, 0x07, "From-file name \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD>"},
    {10, 4, 0x07, "To-file name \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD>"},
    {12, 4, 0x07, "Instruction-file name \xCD>"},
    {13, 29, 0x07, kRule},
    {16, 10, 0x07, "Press TAB for next item, ESC to escape, <ENTER> when finished."},
};
constexpr int FORM_ITEMS = sizeof kFormTexts / sizeof kFormTexts[0];
constexpr int NAME_ITEMS = 3;

// What one run of the form keeps: the texts and item tables that it draws, the fields that
// hold the user's input for the whole form, and the message line.
struct FormState {
    char fixed_texts[FORM_ITEMS][SCREEN_COLUMNS + 1];
    ScreenItem form_items[FORM_ITEMS];
    char from_field[NAME_FIELD_WIDTH + 1];
    char to_field[NAME_FIELD_WIDTH + 1];
    char instruction_field[NAME_FIELD_WIDTH + 1];
    char name_template[NAME_FIELD_WIDTH + 1];
    ScreenItem name_items[NAME_ITEMS] = {
        {8, 29, 0x70, from_field, name_template, NAME_FIELD_CELLS},
        {10, 29, 0x70, to_field, name_template, NAME_FIELD_CELLS},
        {12, 29, 0x70, instruction_field, name_template, NAME_FIELD_CELLS},
    };
    char message[MESSAGE_SIZE] = "";
    ScreenItem message_item = {24, 10, 0x70, message, nullptr, 80};

    FormState() {
        for (int i = 0; i < FORM_ITEMS; ++i) {
            const FixedText& fixed = kFormTexts[i];
            strncpy(fixed_texts[i], fixed.text, SCREEN_COLUMNS);
            fixed_texts[i][SCREEN_COLUMNS] = '\0';
            form_items[i] = {fixed.row, fixed.column, fixed.attribute, fixed_texts[i], nullptr, 80};
        }
        fill(from_field, ' ');
        fill(to_field, ' ');
        fill(instruction_field, ' ');
        fill(name_template, 'r');
    }
    // The items point into the state itself.
    FormState(const FormState&) = delete;
    FormState& operator=(const FormState&) = delete;

    static void fill(char* text, char c) {
        memset(text, c, NAME_FIELD_WIDTH);
        text[NAME_FIELD_WIDTH] = '\0';
    }
};

struct FormFile {
    char* field;
    NamedFile* file;
    const char* mode;
    const char* message;
    bool open;
    // The whole name under which the stream was opened.
    std::string opened_name;
    // Where in the whole name the file to open starts (after copybook:, say).
    size_t open_at;
};

// The whole names that the form opens, which the run keeps using after the form is gone.
std::string whole_names[NAME_ITEMS];

// The form ends the terminal's raw mode on every way out, a fatal error included.
class FormSession {
  public:
    explicit FormSession(Terminal& terminal) : terminal_(terminal) { terminal_.begin_form(); }
    ~FormSession() { terminal_.end_form(); }
    FormSession(const FormSession&) = delete;
    FormSession& operator=(const FormSession&) = delete;

  private:
    Terminal& terminal_;
};

// The files that the form opened are closed again on every way out but its return, so that
// Esc leaves nothing open behind it.
class OpenedFiles {
  public:
    explicit OpenedFiles(FormFile* files, int count) : files_(files), count_(count) {}
    ~OpenedFiles() {
        if (kept_) return;
        for (int i = 0; i < count_; ++i) {
            NamedFile& file = *files_[i].file;
            if (files_[i].open && file.stream != EMPTY_STREAM) {
                stream_close(file.stream);
                file.stream = EMPTY_STREAM;
            }
        }
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;
    void keep() { kept_ = true; }

  private:
    FormFile* files_;
    int count_;
    bool kept_ = false;
};

void show_failure(Screen& screen, FormState& state, const FormFile& file) {
    char message[MESSAGE_SIZE + 64];
    format_text(message, sizeof message, file.message, file.file->name);
    strncat(message, " - Press <ENTER> to continue.", sizeof message - strlen(message) - 1);
    strncpy(state.message, message, MESSAGE_SIZE - 1);
    state.message[MESSAGE_SIZE - 1] = '\0';
    screen.draw_items(&state.message_item, 1);
    screen.wait_key();
}

void close_file(FormFile& file) {
    stream_close(file.file->stream);
    file.file->stream = EMPTY_STREAM;
    file.open = false;
}

// Whether the open to-file is one of the open inputs, whatever names led to them.
bool writes_over_input(const FormFile files[]) {
    const FormFile& to = files[1];
    if (!to.open) return false;
    return (files[0].open && stream_same_file(to.file->stream, files[0].file->stream)) ||
           (files[2].open && stream_same_file(to.file->stream, files[2].file->stream));
}

}  // namespace

void expand_home(const char* name, std::string& whole) {
    whole = name;
    if (name[0] != '~' || (name[1] != '\0' && name[1] != '/')) return;
    const char* home = getenv("HOME");
    if (home == nullptr) {
        const passwd* entry = getpwuid(getuid());
        if (entry == nullptr || entry->pw_dir == nullptr) return;
        home = entry->pw_dir;
    }
    whole = home;
    whole += name + 1;
}

void run_file_form(Terminal& terminal, NamedFile& from, NamedFile& to, NamedFile& instructions,
                   FileToOpen instruction_file) {
    Screen screen(terminal);
    run_file_form(screen, from, to, instructions, instruction_file);
}

void run_file_form(Screen& screen, NamedFile& from, NamedFile& to, NamedFile& instructions,
                   FileToOpen instruction_file) {
    FormSession session(screen.terminal());
    FormState state;
    FormFile files[] = {
        {state.from_field, &from, "r", "Can't open (or find) %s", false, {}, 0},
        {state.to_field, &to, "w", "Can't create %s", false, {}, 0},
        {state.instruction_field, &instructions, "r", "Can't open or find %s", false, {}, 0},
    };
    OpenedFiles opened(files, 3);
    for (;;) {
        screen.clear_screen();
        screen.draw_items(state.form_items, FORM_ITEMS);
        if (edit_fields(screen, state.name_items, NAME_ITEMS) == KEY_ESC) {
            screen.clear_screen();
            fatal_error(FATAL_ESC, nullptr);
        }
        for (int i = 0; i < NAME_ITEMS; ++i) {
            FormFile& file = files[i];
            char typed[NAME_FIELD_WIDTH + 1];
            memcpy(typed, file.field, sizeof typed);
            trim_both(typed);
            // The whole name is opened; messages show its first 64 characters. The
            // instruction-file's name may name the file after a word of its own.
            const char* rest = typed;
            if (i == 2 && instruction_file != nullptr) rest = instruction_file(typed);
            expand_home(rest, whole_names[i]);
            file.open_at = static_cast<size_t>(rest - typed);
            whole_names[i].insert(0, typed, file.open_at);
            file.file->path = whole_names[i].c_str();
            strncpy(file.file->name, file.file->path, NAME_SIZE - 1);
            file.file->name[NAME_SIZE - 1] = '\0';
            // The name shown is the file used: a file whose name was changed after it opened
            // is closed, and the new name is opened in its turn below.
            if (file.open && whole_names[i] != file.opened_name) close_file(file);
        }
        bool all_open = true;
        for (FormFile& file : files) {
            if (file.open) continue;
            TextStream& stream = file.file->stream;
            stream = stream_open(file.file->path + file.open_at, file.mode);
            file.open = stream != EMPTY_STREAM;
            if (file.open) file.opened_name = file.file->path;
            if (file.open && writes_over_input(files)) {
                // The to-file cannot be created over an input: it is given up again.
                close_file(files[1]);
                show_failure(screen, state, files[1]);
                all_open = false;
                break;
            }
            if (!file.open) {
                show_failure(screen, state, file);
                all_open = false;
                break;
            }
        }
        if (all_open) break;
    }
    opened.keep();
    screen.clear_screen();
    screen.set_cursor(0, 0);
}
