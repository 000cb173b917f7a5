/*
 * Compares the console text of fatal codes 1 to 12 with the exact expected bytes, line breaks
 * included. Each error is raised through fatal_error and caught again, so report_fatal receives it
 * as a real run would, and standard output is captured anew for each case.
 */
#include "driver/report.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"
#include "textio/stream.h"

namespace {

FatalError fatal(int16_t code, const char* detail) {
    try {
        fatal_error(code, detail);
    } catch (const FatalError& raised) {
        return raised;
    }
    // Reached only if fatal_error returns instead of throwing.
    return {};
}

TEST(ReportFatal, TheTwelveMessages) {
    // 1023 letters and a line feed; the expected message keeps just the first 200 letters, so the
    // line feed is cut off too.
    std::string line(1024, 'l');
    line.back() = '\n';
    struct Case {
        int16_t code;
        const char* detail;
        std::string message;
    };
    const Case cases[] = {
        {1, "RK", "Usage: RK from-file to-file instruction-file\n\r"},
        {2, "x.txt", "Can't open from-file: x.txt\n\r - translation ended\n\r"},
        {3, "y.csv", "Can't open to-file: y.csv\n\r - translation ended\n\r"},
        {4, "x5 Code\n", "Bad field TYPE in instruction-file: x\n\r - must be N, B, S or C\n\r"},
        {5, "C5Name\n",
         "Bad field LENGTH in instruction-file: C5Name\n\n\r - must be a number\n\r"},
        {5, line.c_str(),
         "Bad field LENGTH in instruction-file: " + std::string(200, 'l') +
             "\n\r - must be a number\n\r"},
        {6, "1026",
         "Line length from instruction-file is too big: 1026\n\r - exceeds maximum of 1025 "
         "characters.\n\r"},
        {7, "100", "Too many fields per line: 100\n\r - exceeds maximum of 100\n\r"},
        {8, "none.ins", "Can't open instruction-file: none.ins\n\r - translation ended"},
        {9, nullptr, "Ran out of memory\n\r - translation ended.\n\r"},
        {10, "3", "Found tabs in from-file\n\r - translation ended in line 3\n\r"},
        {11, nullptr, "Rekordant terminated voluntarily\n\r"},
        {12, "to.csv", "Rekordant: Error writing to to.csv\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        test_support::StdoutCapture out;
        report_fatal(fatal(c.code, c.detail));
        std::string expected = "\n\r" + c.message;
        // The console shows each LF as CR LF.
        std::string shown;
        // Only the LF is replaced and the CR after it stays, so "\n\r" is expected as "\r\n\r".
        for (char ch : expected) shown += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_EQ(out.text(), shown);
    }
}

}  // namespace
