#include "core/misc.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "core/buttons.h"
#include "tests/support/headless.h"

namespace {
using MiscTest = HeadlessTest;

TEST_F(MiscTest, Crc) {
    struct Case {
        const char *text;
        uint32_t crc;
    } cases[] = {
        {"", 0},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const auto &c : cases) EXPECT_EQ(Crc(c.text, std::strlen(c.text)), c.crc) << c.text;
    const uint8_t zeros[4] = {};
    EXPECT_EQ(Crc(zeros, sizeof zeros), 0x2144DF1Cu);  // NUL bytes count like any other
}

TEST_F(MiscTest, Utf8Decoding) {
    struct Case {
        const char *bytes;
        int length;  // bytes taken, -1 for an invalid first byte
        uint32_t code;
    } cases[] = {
        {"A", 1, 'A'},
        {"\x7F", 1, 0x7F},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0x7FFFFFFF},
        {"\xC3\x29", 2, 0xE9},  // continuation bytes are not checked
        {"\x80", -1, 0},
        {"\xBF", -1, 0},
        {"\xFE", -1, 0},
        {"\xFF", -1, 0},
    };
    for (const auto &c : cases) {
        uint32_t code = 0;
        const char *next = utf8_to_u32(c.bytes, &code);
        if (c.length < 0) {
            EXPECT_EQ(next, nullptr) << c.bytes;
            continue;
        }
        EXPECT_EQ(next, c.bytes + c.length) << c.bytes;
        EXPECT_EQ(code, c.code) << c.bytes;
    }
}

TEST_F(MiscTest, Utf8SequenceCutShortStopsAtTheEnd) {
    // Heap copies of exactly the text's size, so that a read past the terminator is caught.
    for (const char *text : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFC\x80"}) {
        size_t size = std::strlen(text) + 1;
        std::unique_ptr<char[]> copy(new char[size]);
        std::memcpy(copy.get(), text, size);
        uint32_t code;
        EXPECT_EQ(utf8_to_u32(copy.get(), &code), copy.get() + size - 1) << text;
    }
}

TEST_F(MiscTest, Strlcpy) {
    struct Case {
        const char *src;
        size_t size;
        const char *stored;
    } cases[] = {
        {"hello", 10, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
        {"hello", 1, ""},       {"", 4, ""},
    };
    for (const auto &c : cases) {
        char dst[12];
        std::memset(dst, 'Z', sizeof dst);
        EXPECT_EQ(strlcpy(dst, c.src, c.size), std::strlen(c.src));
        EXPECT_STREQ(dst, c.stored);
        EXPECT_EQ(dst[c.size], 'Z') << "wrote past size " << c.size;
    }
    char untouched = 'Z';
    EXPECT_EQ(strlcpy(&untouched, "abc", 0), 3u);
    EXPECT_EQ(untouched, 'Z');

    std::string long_text(500, 'x');
    tempstring_cpy(long_text.c_str());
    EXPECT_EQ(std::strlen(tempstring), TEMPSTRING_SIZE - 1);
}

TEST_F(MiscTest, ExactAtoi) {
    struct Case {
        const char *text;
        int value;
    } cases[] = {
        {"12", 12},
        {"12a", 0},
        {"", 0},
        {"a12", 0},
        {"0", 0},
        {"007", 7},
        {"-7", -7},
        {"+7", 7},
        {"-", 0},
        {" 5", 0},
        {"5 ", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto &c : cases) EXPECT_EQ(exact_atoi(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(MiscTest, RandomGenerator) {
    // From state 0 with input 0 all eight rounds XOR in the inverted input bit: the result is
    // not 0, and worked out by hand it is 0x24238003.
    uint32_t state = 0;
    EXPECT_EQ(rand32_r(&state, 0), 0x24238003u);
    EXPECT_EQ(state, 0x24238003u);
    // The state is affine in the input: flipping the last-fed bit (bit 7) flips bit 31 only,
    // flipping the first-fed bit (bit 0) arrives shifted down seven places.
    for (uint32_t start : {0u, 0x12345678u, 0xFFFFFFFFu}) {
        uint32_t s0 = start, s1 = start, s80 = start;
        uint32_t r0 = rand32_r(&s0, 0x00);
        EXPECT_EQ(rand32_r(&s1, 0x01) ^ r0, 0x01000000u) << start;
        EXPECT_EQ(rand32_r(&s80, 0x80) ^ r0, 0x80000000u) << start;
    }
    // The shared seed starts at 0xB2C54A2F; null means the shared seed, rand32 feeds a 0.
    uint32_t mine = 0xB2C54A2F;
    uint32_t expected = rand32_r(&mine, 0);
    EXPECT_EQ(expected, 0x9DBF054Au);
    EXPECT_EQ(rand32(), expected);
    EXPECT_EQ(rand_seed, expected);
    EXPECT_EQ(rand32_r(nullptr, 0), rand32_r(&mine, 0));
    EXPECT_EQ(rand_seed, mine);
}

TEST_F(MiscTest, WaitForEnter) {
    constexpr uint32_t ENTER = CHAN_ButtonMask(BUT_ENTER);
    constexpr uint32_t EXIT = CHAN_ButtonMask(BUT_EXIT);
    struct Case {
        uint32_t held;
        uint32_t wanted;
        bool returns;  // else it keeps waiting until the power-off that the test asks for
    } cases[] = {
        {ENTER, 1, true}, {ENTER | EXIT, 1, true}, {0, 0, true},      {EXIT, 0, true},
        {0, 1, false},    {EXIT, 1, false},        {ENTER, 0, false},
    };
    for (const auto &c : cases) {
        headless::reset();
        headless::set_buttons(c.held);
        headless::set_power_off(!c.returns);
        if (c.returns) {
            EXPECT_EQ(wait_press_release(c.wanted), c.wanted) << c.held;
        } else {
            EXPECT_THROW(wait_press_release(c.wanted), headless::Shutdown) << c.held;
        }
    }
    headless::set_buttons(ENTER);
    headless::set_power_off(false);
    EXPECT_EQ(wait_press(), 1u);
    headless::set_power_off(true);
    EXPECT_THROW(USB_Connect(), headless::Shutdown);
}
}  // namespace
