#pragma once

#include <string>

#include "instructions/instruction_file.h"
#include "textio/stream.h"
#include "translate/records.h"

// A picture of the layout over the first records of the from-file, for writing and checking
// a layout: a ruler of column numbers, the fields' names and types with their boundaries over
// it, each record cut into its fields and under it what the to-file would hold, then the
// columns that are blank in every record shown (the likely boundaries).
struct PreviewStyle {
    int width = 80;       // the most characters a row takes; wider records go in bands
    bool colour = false;  // fields told apart by colours (a terminal), else by '|'
};

// The most records a preview shows.
inline constexpr int MAX_PREVIEW_RECORDS = 1000;

// Reads up to records records (empty lines are passed over) from the from-file and gives the
// preview's text, which the caller shows. *lines (when given) is the number of lines read.
std::string make_preview(const FieldTable& table, const OutputOptions& options,
                         const NamedFile& from, int records, const PreviewStyle& style,
                         uint64_t* lines = nullptr);
