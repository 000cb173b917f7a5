#pragma once

#include <string>

#include "instructions/instruction_file.h"
#include "textio/encoding.h"
#include "translate/check_report.h"

// --schema=FILE: the CREATE TABLE statement of a to-file of standard CSV, in the SQL that
// sqlite3, PostgreSQL and DuckDB all take.

// The table's name made from the to-file's: its last part without its extension, each letter
// in lower case and every byte but letters, digits and _ made _ (a _ in front of a digit
// first), so that it needs no quotes: payroll-dates.csv gives payroll_dates.
std::string default_table_name(const char* to_name);

// The statement for the written fields of the table, in their order, each a column named by
// its field (in UTF-8 through the code page, when one is given) and typed by its letter and,
// for N and Z fields, by the values the run met (summary.shapes).
std::string create_table(const FieldTable& table, const CheckSummary& summary,
                         const std::string& name, const TextEncoding* encoding);
