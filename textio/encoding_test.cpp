/*
 * Drives TextEncoding the way a caller would: open a code page by name, check the returned reason
 * (nullptr means taken), then convert with put_utf8 or encode and compare bytes and replacement
 * counts. Most tests walk a table of cases and build a fresh encoding for each, so no state
 * carries over between names. The expected values rest on the system's iconv, which must know the
 * code pages named here. A last test checks utf8_sequence_length by itself.
 */
#include "textio/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The text as the encoding writes it, and how many bytes it replaced.
std::string to_utf8(const TextEncoding& encoding, const std::string& text, uint64_t* replaced) {
    // put_utf8 needs this much room even when the result is shorter: for a single-byte code page
    // it stores four bytes at each step and then advances by the true length. The 16 extra bytes
    // also keep the buffer from being empty for an empty text.
    std::vector<char> out(TextEncoding::MAX_GROWTH * text.size() + 16);
    char* end = encoding.put_utf8(out.data(), text.data(), text.size(), replaced);
    // Built from two pointers, not as a C string, so that a NUL inside the text survives into the
    // comparison.
    return std::string(out.data(), end);
}

TEST(TextEncoding, ConvertsCodePagesToUtf8) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
        uint64_t replaced;
    };
    // In "Stra\xE1\x65" the e is written as \x65 because a plain e would be read as one more digit
    // of the hex escape. The text holding a NUL is given its length of 5, or it would end after
    // the a. In EUC-JP a final \xA4 starts a pair that never comes, so that one byte is replaced.
    const Case cases[] = {
        {"CP850", "M\x81ller, Fran\x87ois", "Müller, François", 0},
        {"cp850", "Stra\xE1\x65 12", "Straße 12", 0},
        {"IBM437", "\xC4\xCD\xB3 \x9C", "─═│ £", 0},
        {"CP858", "\xD5 5", "€ 5", 0},
        {"CP1252", "\x80 caf\xE9", "€ café", 0},
        {"CP1252", "a\x81z\x8D", "a\xEF\xBF\xBDz\xEF\xBF\xBD", 2},
        {"ISO-8859-15", "\xA4", "€", 0},
        {"CP866", "\x8C\xAE\xE1\xAA\xA2\xA0", "Москва", 0},
        {"CP850", std::string("a\0b\x1A\x7F", 5), std::string("a\0b\x1A\x7F", 5), 0},
        {"CP850//", "M\x81ller", "Müller", 0},
        {"CP850", "plain text of more than eight bytes", "plain text of more than eight bytes", 0},
        {"EUC-JP", "\xA4\xA2 x", "あ x", 0},
        {"EUC-JP", "a\xA4", "a\xEF\xBF\xBD", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.expected);
        TextEncoding encoding;
        ASSERT_EQ(encoding.open(c.name), nullptr);
        EXPECT_FALSE(encoding.is_utf8());
        // put_utf8 adds to the counter and never clears it, so each case starts from zero.
        uint64_t replaced = 0;
        EXPECT_EQ(to_utf8(encoding, c.text, &replaced), c.expected);
        EXPECT_EQ(replaced, c.replaced);
    }
}

// The bytes that a code page makes C1 control characters, which no reader shows: in ISO-8859-1
// and -15 those where CP1252 has its euro sign and quotes; none in CP1252, CP850 or UTF-8.
TEST(TextEncoding, TellsTheBytesThatGiveC1Controls) {
    struct Case {
        const char* name;
        int c1_bytes;
    };
    // 32 is the whole range 0x80 to 0x9F. UTF-8 gives 0 because only a single-byte code page
    // answers from the table.
    for (const Case& c : {Case{"ISO-8859-15", 32}, Case{"ISO-8859-1", 32}, Case{"CP1252", 0},
                          Case{"CP850", 0}, Case{"UTF-8", 0}}) {
        SCOPED_TRACE(c.name);
        TextEncoding encoding;
        ASSERT_EQ(encoding.open(c.name), nullptr);
        int c1_bytes = 0;
        for (unsigned byte = 0; byte < 256; ++byte) {
            c1_bytes += encoding.gives_c1_control(static_cast<unsigned char>(byte));
        }
        EXPECT_EQ(c1_bytes, c.c1_bytes);
        EXPECT_EQ(encoding.gives_c1_control(0x80), c.c1_bytes > 0);
        // 0xA0 is the first byte past the range: in ISO-8859-1 it becomes C2 A0, and open counts a
        // C1 control only when the second byte is below A0.
        EXPECT_FALSE(encoding.gives_c1_control(0xA0));
    }
}

TEST(TextEncoding, ChecksUtf8) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        std::string expected;
        uint64_t replaced;
    };
    // After an invalid byte the scan moves on by one byte, so a bad sequence costs one U+FFFD for
    // each of its bytes. In "ab\xE2\x82" the a and b are copied, E2 lacks its third byte and is
    // replaced, then 82 cannot start a sequence and is replaced too: 2 in all.
    const Case cases[] = {
        {"Müller – 東京 𝄞", "Müller – 東京 𝄞", 0},
        {"\xFF", fffd, 1},
        {"\xC0\xAF", fffd + fffd, 2},                        // a slash written in two bytes
        {"\xED\xA0\x80", fffd + fffd + fffd, 3},             // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 4},  // above U+10FFFF
        {"ab\xE2\x82", "ab" + fffd + fffd, 2},               // cut off
        {"\x80x", fffd + "x", 1},
    };
    TextEncoding encoding;
    ASSERT_EQ(encoding.open("utf8"), nullptr);
    EXPECT_TRUE(encoding.is_utf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        uint64_t replaced = 0;
        EXPECT_EQ(to_utf8(encoding, c.text, &replaced), c.expected);
        EXPECT_EQ(replaced, c.replaced);
    }
    // Every name iconv knows UTF-8 by, and its names as iconv -l lists them.
    for (const char* name : {"UTF-8", "utf-8", "UTF_8", "ISO-10646/UTF8/", "ISO-10646/UTF-8/",
                             "iso-ir-193", "UTF8//", "utf-8//"}) {
        // The first three names are matched by their letters without iconv; those with slashes and
        // iso-ir-193 are recognised by converting sample text.
        TextEncoding other;
        EXPECT_EQ(other.open(name), nullptr);
        EXPECT_TRUE(other.is_utf8()) << name;
    }
}

TEST(TextEncoding, RefusesWhatCannotBeUsed) {
    struct Case {
        const char* name;
        const char* reason;
    };
    // The order of checks in open decides the reason: a suffix is refused before the name is
    // compared with UTF-8, so "UTF-8//TRANSLIT" fails too. IBM037 is refused only because
    // ascii_needed is left at true.
    const Case cases[] = {
        {"CP99999", "is not a code page that iconv knows"},
        {"", "is not a code page that iconv knows"},
        {"IBM037", "writes the characters of ASCII with other bytes"},
        {"UTF-16", "writes the characters of ASCII with other bytes"},
        {"SHIFT_JIS", "writes the characters of ASCII with other bytes"},  // 0x5C is the yen sign
        {"UTF-8//TRANSLIT",
         "has a suffix after //, which rk does not take: give the code page alone (a byte not "
         "valid in it is written as U+FFFD and told)"},
        {"CP850//IGNORE",
         "has a suffix after //, which rk does not take: give the code page alone (a byte not "
         "valid in it is written as U+FFFD and told)"},
        {"UTF-8 ",
         "is not the name of a code page: it holds a blank, a control character or a byte outside "
         "ASCII"},
        {"\tCP850",
         "is not the name of a code page: it holds a blank, a control character or a byte outside "
         "ASCII"},
        {"CP85\xC3\xB6",
         "is not the name of a code page: it holds a blank, a control character or a byte outside "
         "ASCII"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextEncoding encoding;
        const char* reason = encoding.open(c.name);
        ASSERT_NE(reason, nullptr);
        EXPECT_STREQ(reason, c.reason);
        // open sets the mode to none first and gives it a value only on success.
        EXPECT_FALSE(encoding.active());
    }
}

TEST(TextEncoding, RefusesCodePagesWithShiftStates) {
    // Each field is read apart from the text before it: a code page whose escapes or shift
    // bytes change what the bytes after them mean would garble it.
    for (const char* name : {"ISO-2022-JP", "iso-2022-jp-3", "csISO2022JP", "ISO-2022-KR",
                             "ISO-2022-CN", "ISO-2022-CN-EXT", "UTF-7", "UTF-7-IMAP"}) {
        SCOPED_TRACE(name);
        TextEncoding encoding;
        const char* reason = encoding.open(name);
        ASSERT_NE(reason, nullptr);
        // UTF-7 fails the ASCII check as well, since a lone + is no character there; this reason
        // is the one returned because open tests for shifts first.
        EXPECT_STREQ(reason,
                     "has shift states (as ISO-2022 and UTF-7 do), which a field read apart "
                     "from the text before it would lose");
        EXPECT_FALSE(encoding.active());
    }
    // Code pages of more than one byte a character, but no states, are taken.
    for (const char* name : {"GB18030", "BIG5-HKSCS", "EUC-JP", "EUC-KR", "BIG5"}) {
        TextEncoding encoding;
        EXPECT_EQ(encoding.open(name), nullptr) << name;
    }
}

TEST(TextEncoding, EncodesCommandLineText) {
    char buffer[32];
    TextEncoding cp850;
    ASSERT_EQ(cp850.open("CP850"), nullptr);
    ASSERT_TRUE(cp850.encode("Müller", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "M\x81ller");
    EXPECT_FALSE(cp850.encode("€", buffer, sizeof buffer)) << "no euro sign in CP850";
    // With a size of 8, iconv gets 7 bytes and the last is kept for the NUL, so the 29-byte text
    // cannot fit.
    EXPECT_FALSE(cp850.encode("a long text that does not fit", buffer, 8));
    TextEncoding utf8;
    ASSERT_EQ(utf8.open("UTF-8"), nullptr);
    ASSERT_TRUE(utf8.encode("€", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "€");
    // In UTF-8 mode encode calls no iconv: it checks each sequence itself before copying.
    EXPECT_FALSE(utf8.encode("\xFF", buffer, sizeof buffer));
}

TEST(TextEncoding, MultiByteCodePagesOnSeveralThreads) {
    TextEncoding encoding;
    ASSERT_EQ(encoding.open("EUC-JP"), nullptr);
    // Sized before the threads start, so each writes its own element without a lock and the vector
    // never moves.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            uint64_t replaced = 0;
            for (int i = 0; i < 200; ++i)
                results[t] = to_utf8(encoding, "\xC5\xEC\xB5\xFE", &replaced);
        });
    }
    // The threads use encoding and results by reference, so they must end before the results are
    // read.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, "東京");
}

TEST(Utf8, SequenceLengths) {
    struct Case {
        std::string bytes;
        size_t length;
    };
    // The zeros cover a cut-off sequence (C3), overlong forms (C1 BF, E0 9F BF), a first byte
    // above F4, a lone continuation byte and an empty range, where nothing is read.
    const Case cases[] = {
        {"a", 1},
        {"\xC3\xBC", 2},
        {"\xC3", 0},
        {"\xC1\xBF", 0},
        {"\xE2\x82\xAC", 3},
        {"\xE0\x9F\xBF", 0},
        {"\xF0\x9D\x84\x9E", 4},
        {"\xF5\x80\x80\x80", 0},
        {"\xBF", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_sequence_length(c.bytes.data(), c.bytes.data() + c.bytes.size()), c.length)
            << c.bytes;
    }
}

}  // namespace
