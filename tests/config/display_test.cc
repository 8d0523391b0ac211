/*
 * Checks how CONFIG_ReadDisplay fills the global Display record from media/config.ini. Most tests
 * write a small file into an empty data folder through the fixture, read it and compare fields of
 * the record, covering defaults, colour conversion, clamping, unknown names and repeated keys. The
 * last test reads the shipped folder instead and measures its fonts against the room they are
 * drawn in. Font numbers in the expectations depend on the order in which the file names the
 * fonts, so reordering lines of a test file changes them.
 */
#include "config/display.h"

#include <string>

#include "display/lcd_string.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {

class DisplayTest : public HeadlessTest {
  protected:
    // GoogleTest makes a new fixture object for each test, so no file written by one test is found
    // by another.
    DataFolder folder{DataFolder::EMPTY};
    // A second call in one test replaces the file and reads it again, as the colour and flag
    // checks rely on.
    void read(const std::string &ini) {
        folder.write("media/config.ini", ini);
        CONFIG_ReadDisplay();
    }
};

TEST_F(DisplayTest, MissingFileGivesTheClearedRecordWithItsTwoDefaults) {
    // A stale value, so that the 0 expected below proves the record is cleared even when there is
    // no file to read.
    Display.metrics.line_height = 99;
    CONFIG_ReadDisplay();
    EXPECT_EQ(Display.label[LABEL_DEFAULT].font, 7);
    EXPECT_EQ(Display.label[LABEL_DEFAULT].font_color, 0xFFFF);
    EXPECT_EQ(Display.label[LABEL_DEFAULT].style, STYLE_NONE);
    EXPECT_EQ(Display.label[LABEL_TITLE].font, 0);
    EXPECT_EQ(Display.metrics.line_height, 0);
}

TEST_F(DisplayTest, Colours) {
    // Red and blue keep their top five bits, green its top six: 808080 gives 16, 32 and 16, packed
    // as 0x8000 + 0x0400 + 0x10 = 0x8410.
    const struct {
        const char *text;
        uint16_t rgb565;
    } cases[] = {
        {"ff0000", 0xF800},
        {"00ff00", 0x07E0},
        {"0000ff", 0x001F},
        {"ffffff", 0xFFFF},
        {"0x808080", 0x8410},
        {"0XFF0000", 0xF800},
        {"070307", 0x0000},  // low bits dropped
        {"", 0},
        {"zz", 0},
        {"1ff0000", 0xF800},  // above 24 bits
    };
    for (auto c : cases) {
        read(std::string("[font:title]\nfont_color=") + c.text + "\n");
        EXPECT_EQ(Display.label[LABEL_TITLE].font_color, c.rgb565) << c.text;
    }
}

// Section names, box types and font names are matched here in mixed case, and the two sections
// without a class name must leave the record alone.
TEST_F(DisplayTest, LabelClasses) {
    read(
        "[font:default]\n"
        "box_type=center\n"
        "font=normal\n"
        "[FONT:BigBox]\n"
        "font=big\n"
        "bg_color=ffffff\n"
        "outline_color=00ff00\n"
        "box_type=Inverted\n"
        "box_type=rounded\n"  // unknown: the style stays
        "[font:unknown]\n"
        "font=other\n"  // unknown class: the line is an error and nothing is set
        "[font:button]\n"
        "font=NORMAL\n"
        "box_type=squarebox\n"
        "[font]\n"
        "font=lost\n"
        "[font:]\n"
        "font=lost\n");
    EXPECT_EQ(Display.label[LABEL_DEFAULT].style, STYLE_CENTER);
    // Fonts are numbered from 1 in the order they are first asked for: normal is 1 and big is 2.
    EXPECT_EQ(Display.label[LABEL_DEFAULT].font, 1);
    EXPECT_EQ(Display.label[LABEL_DEFAULT].font_color, 0xFFFF);
    const LabelDesc &big = Display.label[LABEL_BIGBOX];
    EXPECT_EQ(big.font, 2);
    EXPECT_EQ(big.fill_color, 0xFFFF);
    EXPECT_EQ(big.outline_color, 0x07E0);
    EXPECT_EQ(big.style, STYLE_INVERTED);
    // NORMAL finds the font already loaded as normal instead of taking a new number.
    EXPECT_EQ(Display.label[LABEL_BUTTON].font, 1);
    EXPECT_EQ(Display.label[LABEL_BUTTON].style, STYLE_SQUAREBOX);
    // "other" and "lost" were never asked for.
    EXPECT_EQ(FONT_GetFromString("other"), 3);
}

TEST_F(DisplayTest, WidgetSectionsMetricsAndFlags) {
    read(
        "[general]\n"
        "header_height=12\nheader_widget_height=10\nline_height=10\nline_space=11\n"
        "header_time=1\nbat_icon=1\n"
        "[select]\nwidth=300\ncolor=ffffff\n"
        "[keyboard]\nfont=tiny\nbg_color=000000\nfg_key1=ffffff\nbg_key1=000000\n"
        "fg_key2=ff0000\nbg_key2=00ff00\nfg_key3=0000ff\nbg_key3=ffffff\n"
        "[listbox]\nfont=normal\nbg_color=000000\nfg_color=ffffff\nbg_select=ffffff\n"
        "fg_select=000000\n"
        "[scrollbar]\nbg_color=000000\nfg_color=ffffff\n"
        "[xygraph]\nbg_color=000000\nfg_color=ffffff\naxis_color=ff0000\ngrid_color=00ff00\n"
        "point_color=0000ff\noutline_color=ffffff\n"
        "[bargraph]\nfg_color=ffffff\nfg_color_neg=ff0000\ntransparent=1\n"
        "[trim]\ntransparent=1\noutline_color=ffffff\ntransparent=0\n");
    const DisplayMetrics &m = Display.metrics;
    EXPECT_EQ(m.header_height, 12);
    EXPECT_EQ(m.header_widget_height, 10);
    EXPECT_EQ(m.line_height, 10);
    EXPECT_EQ(m.line_space, 11);
    // The file asks for 300.
    EXPECT_EQ(Display.select_width, 255);  // clamped
    EXPECT_EQ(Display.select_color, 0xFFFF);
    const DisplayKeyboard &k = Display.keyboard;
    // The keyboard section is the first to name a font, so tiny is 1 here and normal, named in
    // listbox, is 2.
    EXPECT_EQ(k.font, 1);
    EXPECT_EQ(k.fg_key1, 0xFFFF);
    EXPECT_EQ(k.fg_key2, 0xF800);
    EXPECT_EQ(k.bg_key2, 0x07E0);
    EXPECT_EQ(k.fg_key3, 0x001F);
    EXPECT_EQ(k.bg_key3, 0xFFFF);
    EXPECT_EQ(Display.listbox.font, 2);
    EXPECT_EQ(Display.listbox.fg_color, 0xFFFF);
    EXPECT_EQ(Display.listbox.bg_select, 0xFFFF);
    EXPECT_EQ(Display.listbox.fg_select, 0);
    EXPECT_EQ(Display.scrollbar.fg_color, 0xFFFF);
    const DisplayXygraph &g = Display.xygraph;
    EXPECT_EQ(g.fg_color, 0xFFFF);
    EXPECT_EQ(g.axis_color, 0xF800);
    EXPECT_EQ(g.grid_color, 0x07E0);
    EXPECT_EQ(g.point_color, 0x001F);
    EXPECT_EQ(g.outline_color, 0xFFFF);
    // fg_color sets all three bar colours; a later key changes one of them.
    EXPECT_EQ(Display.bargraph.fg_color_pos, 0xFFFF);
    EXPECT_EQ(Display.bargraph.fg_color_zero, 0xFFFF);
    EXPECT_EQ(Display.bargraph.fg_color_neg, 0xF800);
    EXPECT_EQ(Display.trim.outline_color, 0xFFFF);
    // The trim flag is absent because its last line, transparent=0, overrides the earlier 1.
    // header_time=1 adds no flag.
    EXPECT_EQ(Display.flags, BAR_TRANSPARENT | SHOW_BAT_ICON);

    // Zeros must leave flags off, a negative height must become 0, and a nonzero number other than
    // 1 must still count as on.
    read(
        "[general]\nbat_icon=0\nline_height=-4\n[bargraph]\ntransparent=0\n[trim]\ntransparent="
        "7\n");
    EXPECT_EQ(Display.flags, TRIM_TRANSPARENT);
    EXPECT_EQ(Display.metrics.line_height, 0);
}

// The shipped style: every class has a font that opens, and each font fits the boxes and lines
// that the pages draw it in.
TEST_F(DisplayTest, ShippedStyleIsCompleteAndFits) {
    // Created after the fixture's empty folder, so that the read below finds the shipped files.
    DataFolder shipped;
    CONFIG_ReadDisplay();
    // Returns 0 for a font that did not become the current one, which makes a font that fails to
    // open fail the checks. The previous font is restored, so measuring leaves no trace.
    auto height_of = [](uint8_t font) {
        uint8_t before = LCD_SetFont(font);
        uint16_t w, h = 0;
        if (LCD_GetFont() == font) LCD_GetCharDimensions('A', &w, &h);
        LCD_SetFont(before);
        return static_cast<int>(h);
    };
    for (int i = 0; i < LABEL_CLASS_COUNT; i++) {
        SCOPED_TRACE(i);
        // A cleared record has font 0, so this catches a class that the shipped file leaves out.
        EXPECT_NE(Display.label[i].font, 0);
        EXPECT_GT(height_of(Display.label[i].font), 0);
    }
    const DisplayMetrics &m = Display.metrics;
    // The rooms taken from the metrics come from the file just read; the plain numbers are fixed
    // box heights that must be changed here if the pages' boxes change.
    const struct {
        LabelClass label;
        int room;  // height of the box or line that the class is drawn in
    } fits[] = {
        {LABEL_DEFAULT, m.line_height},
        {LABEL_TITLE, m.header_height},
        {LABEL_BIGBOX, 14},
        {LABEL_SMALLBOX, 10},
        {LABEL_BIGBOXNEG, 14},
        {LABEL_SMALLBOXNEG, 10},
        {LABEL_MICRO, 6},
        {LABEL_BATTERY, 6},
        {LABEL_TINY, m.line_height},
        {LABEL_BUTTON, m.line_height},
        {LABEL_TEXTSEL, m.line_height},
        {LABEL_NORMALBOX, m.line_height},
    };
    // An unopened font has height 0 and would pass here; the loop above is what rejects it.
    for (auto f : fits) EXPECT_LE(height_of(Display.label[f.label].font), f.room) << f.label;
    EXPECT_GT(height_of(Display.keyboard.font), 0);
    EXPECT_GT(height_of(Display.listbox.font), 0);
    EXPECT_GE(m.line_space, m.line_height);
    EXPECT_GT(m.header_height, 0);
    EXPECT_GT(Display.select_width, 0);
}

}  // namespace
