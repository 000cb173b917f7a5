#pragma once

#include "textio/encoding.h"
#include "translate/export_fields.h"

// The long options for real exports, as the command line gives them: the code page of the
// from-file, the decimal comma, the lines to translate, and for standard CSV the byte order
// mark and the separator. Each stays nullptr (or false) until given; a later one replaces an
// earlier one.
struct ExportTexts {
    const char* encoding = nullptr;   // --encoding=NAME
    bool decimal_comma = false;       // --decimal-comma
    const char* select = nullptr;     // --select=COLUMN:TEXT
    const char* skip = nullptr;       // --skip=N
    bool bom = false;                 // --bom
    const char* separator = nullptr;  // --separator=C

    bool any() const {
        return encoding != nullptr || decimal_comma || select != nullptr || skip != nullptr ||
               bom || separator != nullptr;
    }
};

// Checks the texts and makes the settings; csv tells whether -c was given. A wrong value ends
// the run with fatal 1, its reason on standard error: an encoding that iconv does not know or
// that cannot be used, a separator other than , ; | and tab, a selection that is not
// COLUMN:TEXT or whose text the code page cannot write, a skip that is not a number, and
// --bom or --separator without -c.
// With records, for records that are no lines: a code page of single bytes that writes ASCII
// with other bytes (EBCDIC) is taken too.
void settle_export_options(const ExportTexts& texts, bool csv, ExportSettings& settings,
                           bool records = false);
