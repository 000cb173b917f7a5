#pragma once

// What the console shows, as the tests expect it byte for byte: written once here, for every
// test that looks at it. The program writes "\n\r" and the console turns each LF into CR LF.

#include <cstdint>
#include <string>

namespace console_text {

// The version that project() gives, which the program shows: the build defines RK_VERSION.
#ifndef RK_VERSION
#error "tests that expect the console's text are built with RK_VERSION, the project's version"
#endif
inline const std::string kVersion = RK_VERSION;

// The first thing every run shows.
inline const std::string kBanner = "\r\n\rRekordant Version " + kVersion +
                                   "\r\n\rFixed-width records to delimited text. Free "
                                   "software, no warranty.\r\n\r";

// The last line of a run: the count of from-file lines read, 0 after a failure.
inline std::string completed(uint64_t lines) {
    return "\r\n\rTranslation completed, " + std::to_string(lines) + " lines written.\r\n\r";
}
inline const std::string kCompletedZero = completed(0);

// The report of an instruction-file read without fault.
inline std::string instructions_read(const std::string& layout, int fields, const std::string& from,
                                     int total_length) {
    return "\r\nReading " + layout + " for instructions\r\n\t- OK, looking for " +
           std::to_string(fields) + " fields in " + from + "\r\n\t- Total length of fields in " +
           from + " is " + std::to_string(total_length) + "\r\n";
}

// The fatal message of a tab in the from-file, at its line.
inline std::string tab_stop(uint64_t line) {
    return "\r\n\rFound tabs in from-file\r\n\r - translation ended in line " +
           std::to_string(line) + "\r\n\r";
}

// The line that announces the from-file before its records are read.
inline std::string reading(const std::string& from) { return "\r\nReading " + from + "..."; }

}  // namespace console_text
