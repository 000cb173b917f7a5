#pragma once

#include <string>

// The from-file of the tests that hold the record loop, the pipeline and the reference
// translator to each other: every kind of line the line rules know (empty lines, lines of
// 1,023 characters and longer than a record, CRs alone and in runs, Ctrl-Z inside a line,
// NUL bytes, fractions, lines short of the layout), in an order that puts them on every place
// of the chunks.

namespace line_kinds {

// Lines of every kind, many times over, so that they fall on every place of the chunks.
inline std::string every_kind_of_line(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        switch (i % 12) {
            case 0:
                bytes += "Smith xx  $12.50ABCQ1\"  3 1/2 (0.5)  \r\n";
                break;
            case 1:
                bytes += "\r\n";
                break;
            case 2:
                bytes += std::string(1023, 'a' + i % 26) + "\r\n";
                break;
            case 3:
                bytes += std::string(1500 + i % 700, 'l') + "\n";
                break;
            case 4:
                bytes +=
                    "Jo\r\"s, xx (1,234)CR Z,\"  \x1a"
                    "after the Ctrl-Z, 1/3\r\n";
                break;
            case 5:
                bytes += std::string(i % 40, ' ') + "1/2 3 1/4 -100/3 40000 1/2\n";
                break;
            case 6:
                bytes += "short\n";
                break;
            case 7:
                bytes += std::string(3000, 'n') + "\r\r\n";
                break;
            case 8:
                bytes += std::string("nul\0byte 1\0/2    99/7\r\n", 23);
                break;
            case 9:
                bytes += "  lead  yy   -7.25 ..  lower cr   1/2048   tail\r\n";
                break;
            case 10:
                // Runs of CRs, short and as long as several reads of a line.
                if (i % 24 == 10) {
                    bytes += "\r\r\r\n\n";
                } else {
                    bytes += std::string(1000 + i % 3000, '\r') + (i % 48 == 22 ? "\n" : "");
                }
                break;
            default:
                bytes += "12345678901234567890123456789012345678901234567890";
                bytes += "\n";
                break;
        }
    }
    return bytes;
}

}  // namespace line_kinds
