#pragma once

#include <cstddef>
#include <cstdint>

#include "translate/layout_plan.h"

// --format=jsonl: each record one JSON object on a line of its own, ended by LF. Text is a JSON
// string (escaped as RFC 8259 says, in UTF-8), an N or Z value that is a JSON number as the
// CSV writes it stays that number, any other a string, and an empty numeric or date value is
// null.

// The record (length bytes, its line end among them) as one JSON object and its LF; the bytes
// that the code page or UTF-8 could not give are added to *replaced. out has room for the
// plan's bound.
char* put_json_record(char* out, const LayoutPlan& plan, const char* record, size_t length,
                      uint64_t* replaced);
