// Fuzz target: the key decoder.
//
// The input is what the terminal sends; each pair of bytes FF FE in it is a pause (a read
// that times out) instead. Every byte decodes to keys until the input ends: each key is a
// character (1 to 255) or an extended key (-1 to -255), no key is made of nothing, and the
// end is reported only at the end.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "form/fake_terminal.h"
#include "form/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> chunks(1);
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE) {
            chunks.emplace_back();
            ++i;
        } else {
            chunks.back().push_back(static_cast<char>(data[i]));
        }
    }
    FakeTerminal terminal(nullptr, chunks);
    KeyReader reader(terminal);
    size_t keys = 0;
    for (int16_t key; (key = reader.decode_key()) != KEY_NONE_LEFT;) {
        if (key == 0 || key < KEY_UNKNOWN || key > 255) {
            fprintf(stderr, "key code out of range: %d\n", key);
            abort();
        }
        if (++keys > size) {
            fprintf(stderr, "more keys than bytes\n");
            abort();
        }
    }
    if (reader.decode_key() != KEY_NONE_LEFT) {
        fprintf(stderr, "a key after the end\n");
        abort();
    }
    return 0;
}
