/*
 * Checks the text that tfp_snprintf, tfp_sprintf and tfp_fprintf produce, including where they
 * differ from the standard printf family. The conversion tables go through fmt(), which formats
 * into a local buffer and returns a string copy. The tests of buffer limits and of the other two
 * functions call them directly, because they look at surrounding bytes, returned lengths or stream
 * content.
 */
#include "main/printf.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/headless.h"

namespace {
template <typename... Args>
std::string fmt(const char *format, Args... args) {
    char buffer[512];
    tfp_snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

struct Case {
    std::string got;
    const char *expected;
};

TEST(PrintfTest, Conversions) {
    const Case cases[] = {
        {fmt("plain text"), "plain text"},
        {fmt("%d", 0), "0"},
        {fmt("%d|%d", 42, -3), "42|-3"},
        {fmt("%d", INT32_MIN), "-2147483648"},
        {fmt("%u", UINT32_MAX), "4294967295"},
        {fmt("%x %X", 255u, 255u), "ff FF"},
        {fmt("%x", 0xDEADBEEFu), "deadbeef"},
        {fmt("%c%c", 'o', 'k'), "ok"},
        {fmt("%s", "text"), "text"},
        {fmt("%s", ""), ""},
        {fmt("100%%"), "100%"},
        {fmt("%ld %lu %lx", 7L, 8UL, 255UL), "7 8 ff"},  // "l" changes nothing
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(PrintfTest, WidthAndPadding) {
    const Case cases[] = {
        {fmt("%5d", 42), "   42"},
        {fmt("%05d", 42), "00042"},
        {fmt("%5d", -3), "   -3"},
        {fmt("%05d", -3), "000-3"},    // zeros go before the sign
        {fmt("%2d", 12345), "12345"},  // longer values are not cut
        {fmt("%04x", 0u), "0000"},
        {fmt("%08X", 0xBEEFu), "0000BEEF"},
        {fmt("%5s", "ab"), "   ab"},
        {fmt("%05s", "ab"), "   ab"},  // texts are padded with blanks only
        {fmt("%1s", "abc"), "abc"},
        {fmt("%3c", 'x'), "  x"},
        {fmt("%0d", 5), "5"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(PrintfTest, UnknownConversionsAndEnds) {
    // In "%.2d|%d" the "." ends the conversion, "2d|" is copied as text, and the argument 3 is
    // still there for the last "%d". A format that ends inside a conversion adds nothing for it.
    const Case cases[] = {
        {fmt("a%qb"), "ab"},         {fmt("%q%d", 5), "5"},  // unknown conversions take no argument
        {fmt("%-5d|%d", 3), "5d|3"},  // no left alignment: "-" is dropped, the rest is text
        {fmt("%+d|%d", 3), "d|3"},   {fmt("%.2d|%d", 3), "2d|3"}, {fmt("%lld", 9L), "d"},
        {fmt("abc%"), "abc"},        {fmt("abc%05"), "abc"},      {fmt("abc%5l"), "abc"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(PrintfTest, AbsurdWidthIsBounded) {
    // If only the 512-byte buffer stopped the padding, the result would be 511 blanks without the
    // digit. The limit of 500 and the final '1' together show that the width itself is bounded.
    std::string s = fmt("%99999999999d", 1);
    EXPECT_LE(s.size(), 500u);
    EXPECT_EQ(s.back(), '1');
    EXPECT_EQ(s.find_first_not_of(' '), s.size() - 1);
}

TEST(PrintfTest, SnprintfStaysInsideTheBuffer) {
    struct Bounded {
        // Counts the terminator: size 4 leaves room for three characters, so 12345 becomes "123".
        size_t size;
        const char *format;
        int value;
        const char *expected;
    } cases[] = {
        {4, "%d", 12345, "123"}, {6, "%d", 12345, "12345"},
        {5, "%05d", -3, "000-"}, {3, "%q", 7, ""},  // an empty result is still terminated
        {1, "%d", 7, ""},
    };
    for (const auto &c : cases) {
        char buffer[16];
        std::memset(buffer, 'Z', sizeof buffer);
        tfp_snprintf(buffer, c.size, c.format, c.value);
        EXPECT_STREQ(buffer, c.expected) << c.format << " size " << c.size;
        // Bytes from the given size onwards must keep the fill value, so a write one byte too far
        // shows up.
        for (size_t i = c.size; i < sizeof buffer; i++) EXPECT_EQ(buffer[i], 'Z') << i;
    }
    char untouched = 'Z';
    tfp_snprintf(&untouched, 0, "%d", 5);
    EXPECT_EQ(untouched, 'Z');
}

TEST(PrintfTest, SprintfAndFprintf) {
    char buffer[32];
    std::memset(buffer, 'Z', sizeof buffer);
    tfp_sprintf(buffer, "");
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(tfp_sprintf(buffer, "%s=%03d", "key", 7), 7);
    EXPECT_STREQ(buffer, "key=007");

    FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    tfp_fprintf(file, "%s=%05d\n", "value", -3);
    tfp_fprintf(file, "%x%%", 171u);
    // A stream must be repositioned between writing and reading; this also returns to its first
    // byte.
    std::rewind(file);
    char read[64] = {};
    size_t n = std::fread(read, 1, sizeof read - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(read, n), "value=000-3\nab%");
    EXPECT_EQ(tfp_fprintf(nullptr, "%d", 1), 0);
}
}  // namespace
