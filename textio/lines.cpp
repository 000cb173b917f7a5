#include "textio/lines.h"

#include <cstdint>
#include <cstring>

#include "kernels/line_stop.h"

long find_usual_line(const char* data, size_t window, size_t* consumed, bool* tab) {
    const char* stop =
        tab != nullptr ? find_line_stop<true>(data, window) : find_line_stop<false>(data, window);
    if (stop == nullptr) return -1;
    auto span = static_cast<size_t>(stop - data);
    if (*stop == '\t') {
        *tab = true;  // the line holds a tab: where it ends no longer matters
        *consumed = 0;
    } else if (*stop == '\n') {
        *consumed = span + 1;
    } else if (*stop == '\r' && span + 1 < window && stop[1] == '\n') {
        *consumed = span + 2;
    } else {
        return -1;
    }
    return static_cast<long>(span);
}

LineStep take_line_bytes(const char* data, size_t available, char* buffer, int* stored,
                         size_t* budget, size_t* used, size_t limit) {
    size_t position = 0;
    for (;;) {
        size_t window = available - position;
        if (window > *budget) window = *budget;
        // The first LF, CR or Ctrl-Z in the window ends the run of bytes stored as they are.
        const char* start = data + position;
        const char* stop = find_line_stop<false>(start, window);
        size_t span = stop != nullptr ? static_cast<size_t>(stop - start) : window;
        memcpy(buffer + *stored, start, span);
        *stored += static_cast<int>(span);
        position += span;
        *budget -= span;
        if (stop == nullptr) {
            *used = position;
            return *budget == 0 ? LineStep::full : LineStep::more;
        }
        char c = *stop;
        position += 1;
        *budget -= 1;
        if (c == '\r' && *budget > 0 && position < available && data[position] == '\n') {
            position += 1;  // the usual line end, CR LF, in one step
            c = '\n';
        }
        *used = position;
        if (c == '\n') {
            buffer[(*stored)++] = '\n';
            return LineStep::line_end;
        }
        if (c == 26) return LineStep::ctrl_z;
        if (*budget == 0) {
            if (*stored > 0) return LineStep::full;  // a CR used up the last place
            *budget = limit;  // the piece held nothing but CRs: the line starts after it
        }
        if (position == available) return LineStep::more;
    }
}

const char* cut_line(char* data, size_t available, int capacity, char* spare, int* stored,
                     size_t* consumed, bool* tab) {
    *stored = 0;
    *consumed = 0;
    *tab = false;
    if (capacity <= 1 || available == 0) return nullptr;
    auto budget = static_cast<size_t>(capacity - 1);
    size_t window = available < budget ? available : budget;
    // The usual line, found by the one scan that also finds a tab in it.
    long span = find_usual_line(data, window, consumed, tab);
    if (span >= 0) {
        // Over the CR of a CR LF. An LF is left as it is: the field writers read the line
        // sixteen bytes at a time, and a read over a byte just stored waits for the store.
        if (!*tab && data[span] == '\r') data[span] = '\n';
        *stored = static_cast<int>(span + 1);
        return data;
    }
    take_line_bytes(data, available, spare, stored, &budget, consumed,
                    static_cast<size_t>(capacity - 1));
    spare[*stored] = '\0';
    *tab = memchr(spare, '\t', static_cast<size_t>(*stored)) != nullptr;
    return *stored > 0 ? spare : nullptr;
}

size_t whole_lines_end(const char* data, size_t size, size_t limit) {
    const char* end = static_cast<const char*>(memrchr(data, '\n', size));
    size_t boundary = end != nullptr ? static_cast<size_t>(end - data) + 1 : 0;
    const char* ctrl_z = static_cast<const char*>(memrchr(data + boundary, 26, size - boundary));
    if (ctrl_z != nullptr) boundary = static_cast<size_t>(ctrl_z - data) + 1;
    return boundary + (size - boundary) / limit * limit;
}
