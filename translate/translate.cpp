#include "translate/translate.h"

#include "textio/console.h"
#include "textio/fatal.h"
#include "translate/chunks.h"
#include "translate/record_pipeline.h"
#include "translate/records.h"

uint64_t translate_records(const FieldTable& table, const OutputOptions& options,
                           const NamedFile& from, const NamedFile& to, int helpers,
                           bool* threaded) {
    console_print("\nReading %s...", from.name);
    if (options.title_mode != 0) write_title(table, options, to);

    RecordPlan plan;
    make_record_plan(plan, table, options);
    int workers = pipeline_workers(from, to, helpers);
    if (threaded != nullptr) *threaded = workers > 0;
    uint64_t lines = workers > 0 ? translate_in_pipeline(plan, from, to, workers)
                                 : translate_alone(plan, from, to);
    // A read that failed is no end of the from-file: what it held is lost.
    if (stream_read_failed(from.stream)) {
        fatal_system_error(FATAL_FROM_FILE, from.whole_name(), "cannot read from-file",
                           from.whole_name(), stream_error(from.stream));
    }
    if (options.csv == 0) stream_write_char(26, to.stream);
    return lines;
}
