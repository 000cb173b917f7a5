#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stop_token>

#include "textio/fatal.h"
#include "textio/number_form.h"
#include "textio/progress.h"
#include "textio/record_source.h"
#include "textio/stream.h"
#include "translate/check_report.h"
#include "translate/field_text.h"
#include "translate/output_options.h"
#include "translate/records.h"

// The from-file is translated a chunk at a time: a run of its bytes that starts at the start
// of a line and ends at the end of one (or of the input), and the output records made of it.
// A chunk's reader and its translation may run on a helper thread; its writer runs on the
// program's thread. The record loop (translate_alone) does all three in turn.

// 96 KiB of input a chunk (bench/README.md tells why); the output has room for twice the
// input. The five chunks of three helpers keep the run under 3.5 MiB of memory.
inline constexpr size_t CHUNK_INPUT = 96 * 1024;
inline constexpr size_t CHUNK_OUTPUT = 192 * 1024;
// The longest record that a layout can give (2,050 bytes of doubled quotes, 100 numbers of 69
// bytes) is far below an eighth of the output: every chunk takes several.
static_assert(2 * MAX_LINE_LENGTH + MAX_FIELDS * (NUMBER_TEXT_SIZE + 5) < CHUNK_OUTPUT / 8);

struct Chunk {
    char input[CHUNK_INPUT + BUFFER_MARGIN];
    size_t start;  // where the lines not yet translated begin
    size_t size;
    char output[CHUNK_OUTPUT + BUFFER_MARGIN];
    size_t output_length;
    // The bytes of output that each line cut gave (0 for an empty line), so that the
    // progress lines can be printed between the records, where the record loop prints them.
    // A record takes at most CHUNK_OUTPUT / 8 bytes, and a line at least one byte of input.
    uint16_t record_sizes[CHUNK_INPUT];
    size_t consumed;    // bytes cut into lines; fewer than size when the output filled up
    uint64_t lines;     // lines cut
    long tab_index;     // the first line that holds a tab, or -1
    size_t tab_column;  // where in that line its first tab stands, from 1
    bool input_ended;   // a Ctrl-Z at the start of a line ended the input
    bool input_over;    // the from-file's bytes end with the chunk's
    // Whether input[0] starts a line of the file (the reader's), and the records cut, by
    // index, that go on with the line of the record before them: the rest of a line longer
    // than a record (the first skipped_continued of them among the lines --skip passed over).
    bool starts_line;
    uint32_t continued[CHUNK_INPUT / RecordSource::RECORD_BYTES + 2];
    size_t continued_count;
    size_t skipped_continued;
    // The export options: the lines before start that --skip passed over (the reader's, 0
    // once the chunk is translated again), whether a Ctrl-Z ended the input among them, and
    // what the lines cut were counted for.
    uint64_t skipped;
    bool skip_ended_input;
    ExportCounts counts;
    uint64_t offset;  // where input[0] stands in the from-file
    // Whether the last line cut ended in a Ctrl-Z that is the chunk's last byte, which is a
    // problem only when more input follows; and what the check found in the lines cut, last,
    // so that the rest of the chunk's fields share their pages.
    bool ctrl_z_at_end;
    uint32_t ctrl_z_column;
    ChunkCheck check;
    // Where the chunk's first byte stands in the input, where the line that holds the tab or
    // that ended the input begins, and where the bytes that ended the input end.
    uint64_t base;
    size_t stop;
    size_t stop_end;
    // Whether the bytes that ended the input end in a Ctrl-Z, whether the Ctrl-Z stands at
    // stop itself, and whether stop is inside a line of the file (after a cut record).
    bool stop_by_ctrl_z;
    bool stop_at_ctrl_z;
    bool stop_continues;
};

// What the loop learns beyond the number of lines: what the check found (into summary, when
// the plan has a check), where a Ctrl-Z at the start of a line ended the input (its offset
// in the from-file, the line of the file it stands in, and the number the record after it
// would have had; -1, 0 and 0 for none), the bytes read of the from-file.
struct LoopReport {
    CheckSummary* summary = nullptr;
    int64_t ctrl_z_offset = -1;
    uint64_t ctrl_z_line = 0;
    uint64_t ctrl_z_record = 0;
    uint64_t bytes_read = 0;
    // With a byte range of the from-file: where the translation stands in it.
    InputPlace* place = nullptr;
};
static_assert(EXPORT_RECORD_BOUND < CHUNK_OUTPUT / 4 && EXPORT_RECORD_BOUND < 65536);

// What the loop does with the lines besides writing their records: whether it checks each one
// (the layout has fields), whether it only checks them (rk --check: no records, and with
// csv_rows the CSV rows of the problems are the output, at most check_bound bytes a line),
// whether a line with a problem ends the translation (strict), and which classes the whole
// run already lists enough of (the summary's listed_full, or nullptr).
struct LoopMode {
    bool check = false;
    bool check_only = false;
    bool csv_rows = false;
    bool strict = false;
    size_t check_bound = 0;
    const std::atomic<bool>* listed_full = nullptr;
    // Where the progress goes (nullptr: nowhere).
    ProgressSink* progress = nullptr;
};

// Cuts the chunk's lines from chunk.start on and puts their output records, until a tab, the
// end of the input, or an output that could not take one more record.
void translate_chunk(Chunk& chunk, const LayoutPlan& plan, const LoopMode& mode);

// Cuts the from-file into chunks of whole lines. Used by one thread at a time.
class ChunkReader {
  public:
    // skip: the first lines of the from-file to pass over (--skip). With a place, notes in it
    // where the input ended.
    explicit ChunkReader(const NamedFile& from, uint64_t skip = 0, InputPlace* place = nullptr)
        : from_(from), skip_(skip), place_(place) {}

    // Fills the chunk with the bytes carried over and what the from-file gives next, up to
    // the end of its last whole line: a pipe's lines are handed on as they come. false when
    // there are no bytes left.
    bool fill(Chunk& chunk, std::stop_token stop);

    // The bytes of the from-file read so far.
    uint64_t bytes_read() const { return read_; }

  private:
    bool fill_bytes(Chunk& chunk, std::stop_token stop);
    void skip_lines(Chunk& chunk);

    const NamedFile& from_;
    uint64_t skip_;
    uint64_t read_ = 0;
    InputPlace* place_;
    // The input's bytes given to chunks so far, and whether its end has been met.
    uint64_t filled_ = 0;
    bool input_over_ = false;
    // The bytes after the last whole record of a chunk: the start of the next one, and
    // whether it starts a line of the file.
    char carry_[RecordSource::RECORD_BYTES];
    size_t carry_length_ = 0;
    bool starts_line_ = true;
};

// Puts the translated chunks out in order on the program's thread, with the progress lines
// between their records, and ends the run at a tab or a failed write.
class ChunkWriter {
  public:
    // With a report, what the check finds goes to its summary.
    ChunkWriter(const LayoutPlan& plan, const LoopMode& mode, const NamedFile& from,
                const NamedFile& to, LoopReport* report);

    // Writes a translated chunk out, with the progress lines of its lines. When the chunk's
    // output could not take all its records, translates the rest and writes it in turn.
    // false when the input ended in the chunk.
    bool write(Chunk& chunk);

    // The from-file lines written so far.
    uint64_t lines() const { return lines_; }
    // What the export options counted in them.
    const ExportTotals& totals() const { return totals_; }

    // The end of the loop, bytes of the from-file having been read: the terminal's progress
    // line shows where it ended, and the report learns how much was read.
    void finish(uint64_t bytes);

  private:
    void hold_progress(uint64_t line);
    void release_progress();
    void put_output(const char* data, size_t length);
    void show_progress(uint64_t bytes, bool last);
    void note_check(const Chunk& chunk, uint64_t first, const RecordLines& places);
    // Ends the run at the record of that number (fatal 13).
    [[noreturn]] void fatal_problem(uint64_t record);
    void add_pending_ctrl_z();
    void put_check_rows(const Chunk& chunk, const RecordLines& places);
    void mark(const Chunk& chunk, size_t position);
    void note_end(const Chunk& chunk);

    const LayoutPlan& plan_;
    const LoopMode& mode_;
    const NamedFile& from_;
    const NamedFile& to_;
    LoopReport* report_;
    InputPlace* place_;
    // On a terminal the progress is one line redrawn in place; the check prints none.
    bool terminal_;
    int64_t size_;
    ProgressClock clock_;
    bool drawn_ = false;
    // A Ctrl-Z that ended the last chunk written, its line and column (0 for none).
    uint64_t pending_ctrl_z_line_ = 0;
    uint64_t pending_ctrl_z_record_ = 0;
    uint32_t pending_ctrl_z_column_ = 0;
    uint64_t lines_ = 0;
    // The line of the file the last record written stands in.
    uint64_t file_lines_ = 0;
    ExportTotals totals_;
    // The CSV rows of the check with their line numbers, on their way to the file.
    char staging_[32 * 1024];
};

// Translates on the program's thread alone, a chunk at a time: the record loop. Gives the
// number of from-file lines read.
// What the export options counted goes to *totals (when not nullptr); what the check finds
// goes to the report's summary (when not nullptr).
uint64_t translate_alone(const LayoutPlan& plan, const LoopMode& mode, const NamedFile& from,
                         const NamedFile& to, ExportTotals* totals = nullptr,
                         LoopReport* report = nullptr);
