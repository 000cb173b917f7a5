/*
 * Turns the raw texts of the export options into typed settings and ends the run at the first
 * wrong one. The encoding is opened before the selection is read, because the selection's text is
 * converted through it and the utf8 flag is taken from it. Settings made before a refusal stay
 * written, so a caller that catches the fatal error holds a partly filled object.
 */
#include "driver/export_options.h"

#include <cstring>

#include "driver/report.h"
#include "textio/fatal.h"

namespace {

[[noreturn]] void refuse(const char* what, const char* value, const char* why) {
    fatal_system_error(FATAL_USAGE, COMMAND_NAME, what, value, 0, why);
}

// A decimal number of lines, without sign or blanks; false for anything else.
bool read_count(const char* text, uint64_t* count) {
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        auto digit = static_cast<uint64_t>(*p - '0');
        // Tests the sum before making it, so nothing wraps: 18446744073709551615 is taken, but
        // with a last digit of 6 the bound drops to 1844674407370955160, below the value so far,
        // and the text is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *count = value;
    return true;
}

}  // namespace

void settle_export_options(const ExportTexts& texts, bool csv, ExportSettings& settings,
                           bool records) {
    if (texts.encoding != nullptr) {
        if (const char* why = settings.encoding.open(texts.encoding, !records)) {
            // Every reason is a constant of the encoding's own.
            char reason[320];
            strcpy(reason, " ");
            // One blank, at most 280 bytes of the reason, the 33 of the hint and the closing zero
            // make 315, within the 320.
            strncat(reason, why, sizeof reason - 40);
            if (strstr(why, "iconv") != nullptr)
                strcat(reason, " (rk --help lists the usual ones)");
            refuse("encoding", texts.encoding, reason);
        }
    }
    settings.decimal_comma = texts.decimal_comma;
    if (texts.skip != nullptr && !read_count(texts.skip, &settings.selection.skip)) {
        refuse("--skip", texts.skip, " is not a number of lines");
    }
    if (texts.select != nullptr) {
        LineSelection& selection = settings.selection;
        const char* colon = strchr(texts.select, ':');
        char column[24] = {};
        uint64_t number = 0;
        size_t digits = colon == nullptr ? 0 : static_cast<size_t>(colon - texts.select);
        // At most 23 bytes are copied, so the zeroed array stays terminated; a longer column
        // leaves it empty, which read_count refuses.
        if (digits > 0 && digits < sizeof column) memcpy(column, texts.select, digits);
        if (colon == nullptr || colon[1] == '\0' || !read_count(column, &number) || number == 0 ||
            number > 1024) {
            refuse("--select", texts.select,
                   " is not COLUMN:TEXT, a column from 1 to 1024 and a text");
        }
        if (!settings.encoding.encode(colon + 1, selection.text, sizeof selection.text)) {
            refuse("--select", texts.select,
                   settings.encoding.active()
                       ? " has a text that the from-file's encoding cannot write"
                       : " has a text too long");
        }
        selection.column = static_cast<size_t>(number);
        selection.text_length = strlen(selection.text);
        // Points into the option's own text, which must outlive the settings.
        selection.shown_text = colon + 1;
    }
    settings.selection.utf8 = settings.encoding.is_utf8();
    if (texts.separator != nullptr) {
        const char* s = texts.separator;
        // The length is tested below because strchr also finds the closing zero, so an empty text
        // would match.
        if (strcmp(s, "tab") == 0 || strcmp(s, "\t") == 0) {
            settings.separator = '\t';
        } else if (strlen(s) == 1 && strchr(",;|", s[0]) != nullptr) {
            settings.separator = s[0];
        } else {
            refuse("--separator", s, " is not one of , ; | and tab");
        }
    }
    settings.bom = texts.bom;
    if (!csv && texts.bom) refuse("option", "--bom", " needs -c");
    if (!csv && texts.separator != nullptr) refuse("option", "--separator", " needs -c");
}
