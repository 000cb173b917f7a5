#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "instructions/instruction_file.h"
#include "textio/encoding.h"

// The pieces of JSON that the records of --format=jsonl are made of.

// Puts the n bytes of text at out as a JSON string in double quotes: bytes not valid in UTF-8
// are written as U+FFFD and added to *replaced. out has room for 6 n + 2 bytes.
char* put_json_string(char* out, const char* text, size_t n, uint64_t* replaced);

// Whether the text is a number as JSON writes one: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][-+]?[0-9]+)?
bool is_json_number(const char* text, size_t n);

// The keys of the written fields, each "NAME": in order, the names in UTF-8 through the
// encoding (when given), a field without a name field_N, a second field of one name NAME_2;
// starts[k] is where the key of field k begins in the text, starts[count] its end.
std::string json_keys(const FieldTable& table, const TextEncoding* encoding, uint32_t* starts);
