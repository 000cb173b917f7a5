/*
 * Compares the trimming functions with is_white_space over the byte values 1 to 255.
 */
#include "translate/field_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "textio/text_ops.h"

namespace {

// The sixteen-byte trimming takes the bytes that is_white_space takes, and no others.
TEST(FieldText, TrimsTheWhiteSpaceOfTheOneRule) {
    for (int c = 1; c < 256; ++c) {
        char text[64 + BUFFER_MARGIN];
        // One length for each way trimmed_length goes with SSE2: up to 16 bytes, up to 32, and
        // longer.
        for (size_t n : {size_t{5}, size_t{20}, size_t{40}}) {
            // The margin stays x, so a byte taken from past n would show.
            memset(text, 'x', sizeof text);
            memset(text + 1, c, n - 1);
            size_t expected = is_white_space(static_cast<char>(c)) ? 1 : n;
            SCOPED_TRACE(c);
            EXPECT_EQ(trimmed_length(text, n), expected);
            EXPECT_EQ(first_non_white(text + 1, n - 1), expected == 1 ? n - 1 : 0);
        }
    }
}

}  // namespace
