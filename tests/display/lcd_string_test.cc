#include "display/lcd_string.h"

#include <string>
#include <utility>
#include <vector>

#include "core/misc.h"
#include "display/lcd.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {

using Columns = std::vector<uint8_t>;  // one byte per column for fonts up to 8 rows

struct FontSpec {
    uint8_t height;
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
    std::vector<Columns> glyphs;  // in range order; bytes per column as the height needs
};

void put(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::string build_font(const FontSpec &spec) {
    std::string out(1, static_cast<char>(spec.height));
    for (auto [first, last] : spec.ranges) put(out, first | (uint32_t{last} << 16), 4);
    put(out, 0, 4);
    uint32_t offset = static_cast<uint32_t>(out.size() + 3 * (spec.glyphs.size() + 1));
    for (const auto &g : spec.glyphs) {
        put(out, offset, 3);
        offset += static_cast<uint32_t>(g.size());
    }
    put(out, offset, 3);
    for (const auto &g : spec.glyphs) out.append(g.begin(), g.end());
    return out;
}

// Glyph k of a range is k+1 columns wide, so a character's width tells its glyph index.
FontSpec widths_font(std::vector<std::pair<uint16_t, uint16_t>> ranges) {
    FontSpec spec{8, ranges, {}};
    for (auto [first, last] : ranges)
        for (unsigned c = first; c <= last; c++)
            spec.glyphs.push_back(Columns(spec.glyphs.size() + 1, 0xFF));
    return spec;
}

// Five-column glyphs for 32..126: the space blank, every other glyph a frame with its code's
// low bits in the middle column.
FontSpec box_font() {
    FontSpec spec{8, {{32, 126}}, {}};
    for (unsigned c = 32; c <= 126; c++) {
        if (c == ' ')
            spec.glyphs.push_back(Columns(5, 0));
        else
            spec.glyphs.push_back(
                {0xFF, 0x81, static_cast<uint8_t>(0x81 | ((c & 0x1F) << 1)), 0x81, 0xFF});
    }
    return spec;
}

std::string picture(int x, int y, int w, int h) { return headless::screen_ascii(x, y, w, h); }

int set_pixels() {
    int n = 0;
    for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; i++) n += lcd.framebuffer[i * 3] == PIXEL_SET;
    return n;
}

std::pair<int, int> dims(const char *text) {
    uint16_t w, h;
    LCD_GetStringDimensions(text, &w, &h);
    return {w, h};
}

class TextTest : public HeadlessTest {
  protected:
    DataFolder folder{DataFolder::EMPTY};
    void SetUp() override {
        HeadlessTest::SetUp();
        LCD_Clear(0);
        LCD_SetFontColor(0xFFFF);
    }
    // Writes the font as media/<name>.fon and opens it.
    uint8_t use(const std::string &name, const std::string &bytes) {
        folder.write("media/" + name + ".fon", bytes);
        uint8_t id = FONT_GetFromString(name.c_str());
        LCD_SetFont(id);
        return id;
    }
};

TEST_F(TextTest, GlyphIndexFollowsTheRangesAndFallsBackToTheFirstGlyph) {
    use("w", build_font(widths_font({{32, 126}, {176, 176}})));
    const struct {
        uint32_t code;
        int index;
    } cases[] = {
        {32, 0},  {65, 33}, {126, 94}, {176, 95},
        {200, 0}, {31, 0},  {127, 0},  {0x10020, 0},  // above 0xFFFF: no range holds it
    };
    for (auto c : cases) {
        uint16_t w, h;
        LCD_GetCharDimensions(c.code, &w, &h);
        EXPECT_EQ(w, c.index + 1) << c.code;
        EXPECT_EQ(h, 8);
    }
}

TEST_F(TextTest, EmptyAndInvertedRangesHoldNoCharacters) {
    // (5, 3) holds nothing and must not shift the glyphs of the ranges after it.
    FontSpec spec = widths_font({{65, 66}});
    spec.ranges.insert(spec.ranges.begin(), {5, 3});
    use("inv", build_font(spec));
    uint16_t w, h;
    LCD_GetCharDimensions('B', &w, &h);
    EXPECT_EQ(w, 2);
    LCD_GetCharDimensions(4, &w, &h);
    EXPECT_EQ(w, 1);
}

TEST_F(TextTest, StringDimensions) {
    use("box", build_font(box_font()));
    const struct {
        const char *text;
        int w, h;
    } cases[] = {
        {"", 0, 8},
        {"A", 6, 8},
        {"AB", 12, 8},
        {"ab\ncd", 12, 17},
        {"a\n", 6, 17},
        {"abc\nd\n\n", 18, 35},
        {"A\x80"
         "B",
         12, 8},          // a stray continuation byte is skipped
        {"A\xC3", 6, 8},  // a character cut short ends the text
        {"\xFF\xFE", 0, 8},
    };
    for (auto c : cases) EXPECT_EQ(dims(c.text), std::make_pair(c.w, c.h)) << c.text;
}

TEST_F(TextTest, PrintedTextInItsFontAndColour) {
    use("box", build_font(box_font()));
    LCD_PrintStringXY(1, 1, "AB\nC");
    EXPECT_EQ(picture(0, 0, 14, 19),
              "..............\n"
              ".#####.#####..\n"
              ".#.#.#.#...#..\n"
              ".#...#.#.#.#..\n"
              ".#...#.#...#..\n"
              ".#...#.#...#..\n"
              ".#...#.#...#..\n"
              ".#...#.#...#..\n"
              ".#####.#####..\n"
              "..............\n"
              ".#####........\n"
              ".#.#.#........\n"
              ".#.#.#........\n"
              ".#...#........\n"
              ".#...#........\n"
              ".#...#........\n"
              ".#...#........\n"
              ".#####........\n"
              "..............\n");

    // Colour 0 clears the glyph's set bits and leaves its clear bits as they were.
    LCD_SetFontColor(0);
    LCD_PrintCharXY(1, 1, 'A');
    EXPECT_EQ(picture(0, 0, 14, 3),
              "..............\n"
              ".......#####..\n"
              ".......#...#..\n");
}

TEST_F(TextTest, PenAdvanceAndBlankGlyphs) {
    use("box", build_font(box_font()));
    LCD_SetXY(10, 20);
    LCD_PrintString("  ");  // blank glyphs draw nothing but move the pen
    EXPECT_EQ(set_pixels(), 0);
    LCD_PrintChar('A');
    EXPECT_EQ(picture(21, 20, 6, 1), ".#####\n");
    LCD_PrintChar('\n');
    LCD_PrintChar('A');
    EXPECT_EQ(picture(9, 29, 6, 1), ".#####\n");
}

TEST_F(TextTest, GlyphLongerThanTheBufferIsCutButAdvancesByItsWidth) {
    // 16 rows: two bytes per column, so 40 columns fit the buffer; the glyph has 60.
    FontSpec spec{16, {{65, 66}}, {Columns(120, 0xFF), Columns(2 * 3, 0xFF)}};
    use("wide", build_font(spec));
    uint16_t w, h;
    LCD_GetCharDimensions('A', &w, &h);
    EXPECT_EQ(std::make_pair(int{w}, int{h}), std::make_pair(60, 16));
    LCD_PrintStringXY(0, 0, "AB");
    EXPECT_EQ(picture(38, 0, 26, 1), "##.....................###\n");
    EXPECT_EQ(picture(0, 15, 1, 2), "#\n.\n");
}

TEST_F(TextTest, TextAtTheScreenEdgeIsClipped) {
    use("box", build_font(box_font()));
    LCD_PrintStringXY(125, 60, "AAAA");
    EXPECT_EQ(picture(124, 60, 4, 4), ".###\n.#.#\n.#..\n.#..\n");
    LCD_PrintStringXY(0, 200, "A");
    LCD_PrintStringXY(60000, 0, "A");
    EXPECT_EQ(set_pixels(), 3 + 2 + 1 + 1);

    // Starting left of and above the screen: the glyph's columns 3 (0x81: rows 0 and 7) and 4
    // (0xFF) show from row 2 on, at the screen's columns 0 and 1.
    LCD_Clear(0);
    LCD_PrintStringXY(static_cast<unsigned>(-3), static_cast<unsigned>(-2), "A");
    EXPECT_EQ(picture(0, 0, 3, 7), ".#.\n.#.\n.#.\n.#.\n.#.\n##.\n...\n");
    EXPECT_EQ(set_pixels(), 1 + 6);
    // A text whose first glyph lies wholly off the screen still places the next one.
    LCD_Clear(0);
    LCD_PrintStringXY(static_cast<unsigned>(-6), 0, "AA");
    EXPECT_EQ(picture(0, 0, 5, 1), "#####\n");
}

// Fonts are read into memory once; a font that no longer fits the cache is read from its file,
// and both draw the same pixels.
TEST_F(TextTest, FontsAreReadOnceWhileTheCacheHasRoom) {
    // Glyphs of 80 one-byte columns for 32..126: about 7.6 KiB per font, so three fit the
    // 24 KiB cache and the fourth does not.
    FontSpec spec{8, {{32, 126}}, {}};
    for (unsigned c = 32; c <= 126; c++) {
        Columns g(80, 0);
        for (unsigned i = 0; i < 80; i++) g[i] = static_cast<uint8_t>(c * 7 + i * 13);
        spec.glyphs.push_back(g);
    }
    const std::string bytes = build_font(spec);
    ASSERT_GT(bytes.size() * 4, FONT_CACHE_BYTES);
    ASSERT_LE(bytes.size() * 3, FONT_CACHE_BYTES);
    uint8_t ids[4];
    for (int i = 0; i < 4; i++) {
        std::string name = "big" + std::to_string(i);
        folder.write("media/" + name + ".fon", bytes);
        ids[i] = FONT_GetFromString(name.c_str());
    }
    for (uint8_t id : ids) LCD_SetFont(id);
    EXPECT_EQ(LCD_FontFileOpens(), 4u);
    LCD_PrintStringXY(0, 0, "Az");
    const std::string from_file = headless::screen_ascii();

    // Switching among the cached ones opens nothing; the fourth is opened each time.
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 3; i++) LCD_SetFont(ids[i]);
        LCD_PrintStringXY(0, 0, "Az");
    }
    EXPECT_EQ(LCD_FontFileOpens(), 4u);
    LCD_SetFont(ids[3]);
    EXPECT_EQ(LCD_FontFileOpens(), 5u);

    // The same font from memory draws the same picture.
    LCD_Clear(0);
    LCD_SetFont(ids[0]);
    LCD_PrintStringXY(0, 0, "Az");
    EXPECT_EQ(headless::screen_ascii(), from_file);
    EXPECT_NE(set_pixels(), 0);
}

TEST_F(TextTest, FontRegistry) {
    const struct {
        const char *name;
        uint8_t id;
    } cases[] = {
        {"normal", 1},   {"bold", 2},
        {"NORMAL", 1},   {"verylongname", 3},
        {"verylong", 3}, {"verylongother", 3},  // names are cut to eight characters
        {"", 0},         {"../x", 0},
        {"a\\b", 0},     {"f4", 4},
        {"f5", 5},       {"f6", 6},
        {"f7", 7},       {"f8", 8},
        {"f9", 9},       {"f10", 10},
        {"f11", 0},      {"Bold", 2},
    };
    for (auto c : cases) EXPECT_EQ(FONT_GetFromString(c.name), c.id) << c.name;
    EXPECT_STREQ(FontNames[2], "verylong");
}

TEST_F(TextTest, UnreadableFontsAreRefusedAndTheOldOneStays) {
    uint8_t good = use("good", build_font(box_font()));
    std::string many;  // 21 ranges before the terminator
    {
        FontSpec spec{8, {}, {}};
        for (uint16_t r = 0; r < 21; r++) {
            spec.ranges.push_back({static_cast<uint16_t>(100 + r), static_cast<uint16_t>(100 + r)});
            spec.glyphs.push_back({0xFF});
        }
        many = build_font(spec);
    }
    std::string twenty;
    {
        FontSpec spec{8, {}, {}};
        for (uint16_t r = 0; r < 20; r++) {
            spec.ranges.push_back({static_cast<uint16_t>(100 + r), static_cast<uint16_t>(100 + r)});
            spec.glyphs.push_back(Columns(r + 1u, 0xFF));
        }
        twenty = build_font(spec);
    }
    const struct {
        const char *name;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"empty", "", false},
        {"zero", build_font({0, {{32, 33}}, {{}, {}}}), false},
        {"cut", build_font(box_font()).substr(0, 3), false},       // inside the range table
        {"noend", std::string("\x08\x20\x00\x7e\x00", 5), false},  // no terminating entry
        {"many", many, false},
        {"twenty", twenty, true},
    };
    for (const auto &c : cases) {
        folder.write(std::string("media/") + c.name + ".fon", c.bytes);
        uint8_t id = FONT_GetFromString(c.name);
        EXPECT_EQ(LCD_SetFont(id), good) << c.name;
        EXPECT_EQ(LCD_GetFont(), c.accepted ? id : good) << c.name;
        LCD_SetFont(good);
    }
    // The good font is still usable, and the one with twenty ranges finds its last glyph.
    EXPECT_EQ(dims("AB"), std::make_pair(12, 8));
    LCD_SetFont(FONT_GetFromString("twenty"));
    uint16_t w, h;
    LCD_GetCharDimensions(119, &w, &h);
    EXPECT_EQ(w, 20);

    // A missing file, an empty slot and an id beyond the registry leave the font as it is.
    LCD_SetFont(good);
    for (unsigned id : {unsigned{FONT_GetFromString("missing")}, 9u, 11u, 255u}) {
        EXPECT_EQ(LCD_SetFont(id), good);
        EXPECT_EQ(LCD_GetFont(), good);
    }
}

TEST_F(TextTest, GlyphOffsetsOutsideTheFileGiveEmptyGlyphs) {
    std::string bytes = build_font({8, {{65, 68}}, {{0xFF, 0xFF}, {0xFF}, {0xFF}, {0xFF}}});
    const size_t table = 1 + 4 * 2;
    auto set_offset = [&](int k, uint32_t value) {
        for (int i = 0; i < 3; i++) bytes[table + 3 * k + i] = static_cast<char>(value >> (8 * i));
    };
    set_offset(2, 0xFFFFFF);  // 'B' ends and 'C' starts far past the end of the file
    set_offset(4, 0x000001);  // 'D' ends before it starts
    use("bad", bytes);
    const struct {
        uint32_t code;
        int width;
    } cases[] = {{'A', 2}, {'B', 0}, {'C', 0}, {'D', 0}};
    for (auto c : cases) {
        uint16_t w, h;
        LCD_GetCharDimensions(c.code, &w, &h);
        EXPECT_EQ(w, c.width) << c.code;
    }
    LCD_PrintStringXY(0, 0, "ABCD");
    EXPECT_EQ(set_pixels(), 16);
    EXPECT_EQ(dims("ABCD"), std::make_pair(6, 8));

    // An offset table cut short by the end of the file.
    use("short", bytes.substr(0, table + 4));
    uint16_t w, h;
    LCD_GetCharDimensions('A', &w, &h);
    EXPECT_EQ(w, 0);
}

TEST_F(TextTest, WithoutAFontNothingIsDrawnOrMeasured) {
    use("box", build_font(box_font()));
    EXPECT_NE(LCD_SetFont(0), 0);
    EXPECT_EQ(LCD_GetFont(), 0);
    LCD_PrintStringXY(0, 0, "AB\nC");
    LCD_PrintCharXY(0, 0, 'A');
    EXPECT_EQ(set_pixels(), 0);
    EXPECT_EQ(dims("AB"), std::make_pair(0, 0));
}

TEST_F(TextTest, Utf8Decoding) {
    const struct {
        const char *text;
        uint32_t code;
        int length;  // bytes consumed; -1 when the first byte cannot start a character
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF8\x88\x80\x80\x80", 0x200000, 5},
        {"\xFC\x84\x80\x80\x80\x80", 0x4000000, 6},
        {"\xC3\x29", 0xE9, 2},  // only the low six bits of a continuation byte count
        {"\xE2\x82", 0x82, 2},  // cut short: stops at the terminator
        {"\x80", 0, -1},
        {"\xFE", 0, -1},
        {"\xFF", 0, -1},
    };
    for (auto c : cases) {
        uint32_t code = 0;
        const char *end = utf8_to_u32(c.text, &code);
        if (c.length < 0) {
            EXPECT_EQ(end, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_EQ(end - c.text, c.length) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}

// Every font of the data folder covers printable ASCII and Latin-1 and draws as its golden
// picture (tests/display/golden/font_<name>.txt; QARO_UPDATE_GOLDEN=1 rewrites them).
TEST_F(TextTest, ShippedFonts) {
    DataFolder shipped;
    const struct {
        const char *name;
        int height;
    } fonts[] = {{"normal", 9}, {"bold", 9},   {"big", 13}, {"small", 8},
                 {"tiny", 7},   {"narrow", 8}, {"micro", 6}};
    for (auto f : fonts) {
        SCOPED_TRACE(f.name);
        LCD_SetFont(FONT_GetFromString(f.name));
        ASSERT_EQ(LCD_GetFont(), FONT_GetFromString(f.name));
        for (uint32_t c = 33; c <= 255; c++) {
            if (c >= 127 && c <= 160) continue;
            uint16_t w, h;
            LCD_GetCharDimensions(c, &w, &h);
            EXPECT_GT(w, 0) << c;
            EXPECT_EQ(h, f.height);
        }
        LCD_Clear(0);
        const char *sample = "Model 12:34.5\nÄÖÜ äöüß é€ [x]";
        LCD_PrintStringXY(0, 0, sample);
        auto [w, h] = dims(sample);
        ASSERT_LE(w, LCD_WIDTH);
        EXPECT_TRUE(headless::MatchesGolden(std::string("display/golden/font_") + f.name + ".txt",
                                            0, 0, w, h));
    }
}

}  // namespace
