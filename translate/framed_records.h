#pragma once

#include <cstdint>
#include <string>

#include "instructions/instruction_file.h"
#include "textio/progress.h"
#include "textio/stream.h"
#include "translate/output_options.h"

// The translation of a from-file whose records are no lines (options.framing): fixed-length
// records, cut one after the other after the header (--start-offset) and up to the trailer
// (--end-offset). Each record is written as a line of the same layout is: every field of the
// layout, in the to-file's form of today. No byte of a record is special, tab, CR, LF, Ctrl-Z
// and NUL included.
//
// What cannot be translated faithfully (a last record cut short by the file's end) is told in
// warnings, one line each with the record's number and its byte offset in the from-file, for
// standard error after the run; with --strict it ends the run (fatal 13). Gives the number of
// records read, those passed over included. The caller has made sure that the framing fits the
// layout (framing_problem).
//
// With the export options (options.exports), the C, N and D fields are decoded from the
// from-file's code page to UTF-8 field by field (EBCDIC among them, whose Z fields are read by
// their nibbles), --select compares its text in the code page, --skip passes over the first
// records; what they count goes to report's totals, the warnings to its record_notes.
struct RunReport;
uint64_t translate_framed_records(const FieldTable& table, const OutputOptions& options,
                                  const NamedFile& from, const NamedFile& to, RunReport* report,
                                  ProgressSink* progress = nullptr);

// The length of one record of the framing under a layout of that width: fixed:N's N, or the
// width for fixed. 0 when a record of the kind has no length of its own (v, vb).
size_t framed_record_length(const RecordFraming& framing, size_t width);

// The most bytes of a trailer (--end-offset) that are held back while the records are read.
inline constexpr uint64_t MOST_TRAILER = 16 * 1024 * 1024;

// What keeps the framing from going with a layout of that width, as a message's end (" is
// shorter than the layout, ..."), in buffer; nullptr when nothing does.
const char* framing_problem(const RecordFraming& framing, size_t width, char* buffer, size_t size);
