/*
 * Checks drawing of 16-bit bitmap files on the monochrome screen: colour rules, windows,
 * transparency, caching and rejection of bad headers. The helpers build a bitmap in memory and may
 * patch its header; the fixture's folder then stores it under a name that the drawing calls open.
 * Results are read back from the framebuffer as text or as a count of set pixels. Tests that
 * expect pixels to be cleared or left alone fill the screen first, since on a clear screen neither
 * would show. The last tests cover run-length data and the built-in USB symbol, which need no
 * image file.
 */
#include "display/lcd_image.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/lcd.h"
#include "tests/support/data_folder.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {

// The opaque forms differ in the compression field, 0 or 3, and both carry 5-6-5 masks. ALPHA uses
// 5-5-5 colour masks with the top bit as alpha.
enum Format { OPAQUE_PLAIN, OPAQUE_FIELDS, ALPHA };

// Bitmap files are little-endian, so the low byte goes first; put32 likewise writes the low half
// first. 0x7C00 as 32 bits becomes 00 7C 00 00.
void put16(std::string &out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A 16-bit bitmap; `rows` are given top row first, as they appear on the screen.
std::string bitmap(Format format, const std::vector<std::vector<uint16_t>> &rows) {
    // Needs at least one row, and rows of equal length, because the width and padding are taken
    // from the first.
    const uint32_t w = static_cast<uint32_t>(rows[0].size()),
                   h = static_cast<uint32_t>(rows.size());
    // Rows are padded to a multiple of four bytes: 3 pixels take 6 bytes and are stored in 8.
    const uint32_t stride = (w * 2 + 3) & ~3u;
    std::string out = "BM";
    // The pixels begin at 70, after the 14-byte file header and a 56-byte info header. The tests
    // patch fields by offset, so the order and size of these writes must stay as they are.
    put32(out, 70 + stride * h);
    put32(out, 0);
    put32(out, 70);
    put32(out, 56);
    put32(out, w);
    put32(out, h);
    put16(out, 1);
    put16(out, 16);
    put32(out, format == OPAQUE_PLAIN ? 0 : 3);
    out.append(20, '\0');
    put32(out, format == ALPHA ? 0x7C00 : 0xF800);
    put32(out, format == ALPHA ? 0x03E0 : 0x07E0);
    put32(out, 0x001F);
    put32(out, format == ALPHA ? 0x8000 : 0);
    // A positive height means the bottom row is stored first. The test before the decrement lets
    // the unsigned counter stop after row 0.
    for (uint32_t r = h; r-- > 0;) {
        for (uint16_t p : rows[r]) put16(out, p);
        out.append(stride - w * 2, '\x55');  // padding that would show if it were drawn
    }
    return out;
}

// Overwrites four bytes in place, so the file keeps its length and later offsets stay valid.
void patch32(std::string &bmp, size_t offset, uint32_t v) {
    std::string field;
    put32(field, v);
    bmp.replace(offset, 4, field);
}

// Pictures as text: '#' a set pixel, '.' a clear one.
std::vector<std::vector<uint16_t>> picture(const std::vector<std::string> &rows) {
    std::vector<std::vector<uint16_t>> out;
    for (const std::string &row : rows) {
        out.emplace_back();
        for (char c : row) out.back().push_back(c == '#' ? 0x0000 : 0xFFFF);
    }
    return out;
}

std::string lines(const std::vector<std::string> &rows) {
    std::string out;
    for (const std::string &r : rows) out += r + "\n";
    return out;
}

// The path is relative to the source tree, not the test's data folder. A file that cannot be
// opened gives an empty string.
std::string art_file(const std::string &rel) {
    std::ifstream in(std::string(QARO_SOURCE_DIR) + "/" + rel);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int set_count() {
    int n = 0;
    // A pixel takes three framebuffer bytes, and the first is enough to tell set from clear.
    for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; i++) n += lcd.framebuffer[i * 3] == PIXEL_SET;
    return n;
}

class LcdImageTest : public HeadlessTest {
  protected:
    DataFolder folder{DataFolder::EMPTY};
    void fill_screen() { LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, 1); }
};

TEST_F(LcdImageTest, OpaquePixelsFollowTheLightColourRule) {
    // Clear: white and exactly the three top bits. Set: anything that lacks one of them.
    const std::vector<uint16_t> row = {0xFFFF, 0x8410, 0x7BEF, 0x7FFF, 0xFBFF, 0xFFEF, 0x0000};
    // In 5-6-5 the top bits of red, green and blue are 0x8000, 0x0400 and 0x0010, together 0x8410.
    // 0x7FFF, 0xFBFF and 0xFFEF lack one each and are set. Both opaque forms must follow the same
    // rule.
    for (Format format : {OPAQUE_PLAIN, OPAQUE_FIELDS}) {
        headless::reset();
        folder.write("a.bmp", bitmap(format, {row}));
        LCD_DrawImageFromFile(3, 2, "a.bmp");
        EXPECT_EQ(headless::screen_ascii(3, 2, 7, 1), "..#####\n") << "format " << format;
        EXPECT_EQ(set_count(), 5);
        EXPECT_FALSE(LCD_ImageIsTransparent("a.bmp"));
    }
}

TEST_F(LcdImageTest, RowsAndWindowsLandWhereTheyBelong) {
    folder.write("p.bmp", bitmap(OPAQUE_FIELDS, picture({"#..", ".#.", "##."})));
    LCD_DrawImageFromFile(10, 10, "p.bmp");
    EXPECT_EQ(headless::screen_ascii(10, 10, 3, 3), lines({"#..", ".#.", "##."}));
    // Each 3-pixel row carries two padding bytes, one pixel's worth of 0x5555. That lacks the top
    // red bit and would raise the count above 4.
    EXPECT_EQ(set_count(), 4) << "row padding must not be drawn";

    // A strip of three 4 x 4 frames; the window at y offset 8 is the third.
    headless::reset();
    const std::vector<std::string> strip = {"#...", "#...", "#...", "####",  //
                                            ".##.", "#..#", "#..#", ".##.",  //
                                            "#..#", ".##.", ".##.", "#..#"};
    folder.write("strip.bmp", bitmap(OPAQUE_FIELDS, picture(strip)));
    LCD_DrawWindowedImageFromFile(0, 0, "strip.bmp", 4, 4, 0, 8);
    // Frames lie one below the other, so index 1 selects the rows from y offset 4.
    const ImageMap frames = {"strip.bmp", 4, 4, 0, 0};
    GUI_DrawImageHelper(10, 0, &frames, 1);
    // Takes columns 1 and 2 of strip rows 4 to 6, which hold "##", ".." and "..". Offsets count
    // from the top row as displayed, although the file stores the bottom row first.
    LCD_DrawWindowedImageFromFile(20, 0, "strip.bmp", 2, 3, 1, 4);
    EXPECT_EQ(headless::screen_ascii(0, 0, 22, 4),
              lines({"#..#.......##.......##", ".##.......#..#........", ".##.......#..#........",
                     "#..#.......##........."}));
}

TEST_F(LcdImageTest, WideImagesDrawThroughANarrowWindow) {
    std::vector<uint16_t> row(500, 0xFFFF);
    // Columns 372 and 499 are the first and last of a 128-pixel window at offset 372, so a shift
    // by one column would lose one of them.
    row[372] = row[499] = 0;
    folder.write("wide.bmp", bitmap(OPAQUE_FIELDS, {row, row}));
    LCD_DrawImageFromFile(0, 0, "wide.bmp");
    EXPECT_EQ(set_count(), 0) << "wider than the row buffer as a whole";
    LCD_DrawWindowedImageFromFile(0, 0, "wide.bmp", 128, 2, 372, 0);
    EXPECT_EQ(headless::screen_ascii(0, 0, 1, 2), "#\n#\n");
    EXPECT_EQ(headless::screen_ascii(127, 0, 1, 2), "#\n#\n");
    EXPECT_EQ(set_count(), 4);
}

TEST_F(LcdImageTest, TransparentPixelsLeaveTheScreenAlone) {
    // '-' transparent, 'k' opaque black (clears), 'w' white and 'r' red (set).
    const std::vector<std::string> art = {"w-w-w", "-kkk-", "rr--k", "---w-"};
    std::vector<std::vector<uint16_t>> rows;
    for (const std::string &r : art) {
        rows.emplace_back();
        // Transparent pixels alternate between white and black colour bits by row, which proves
        // that only the alpha bit decides. Opaque colours follow the opposite sense to opaque
        // files: black clears and white sets.
        for (char c : r)
            rows.back().push_back(c == '-'   ? (rows.size() % 2 ? 0x7FFF : 0x0000)
                                  : c == 'k' ? 0x8000
                                  : c == 'w' ? 0xFFFF
                                             : 0xFC00);
    }
    folder.write("t.bmp", bitmap(ALPHA, rows));
    EXPECT_TRUE(LCD_ImageIsTransparent("t.bmp"));
    // Even columns are set and odd ones clear, so transparent pixels are checked over both
    // backgrounds.
    for (int x = 0; x < 12; x += 2) LCD_DrawFastVLine(x, 0, 8, 1);  // stripes behind the image
    LCD_DrawImageFromFile(3, 1, "t.bmp");
    std::string expected;
    for (int y = 0; y < 6; y++) {
        for (int x = 0; x < 12; x++) {
            // Inside the image's 5 x 4 area the art decides; elsewhere, and where it is
            // transparent, the stripe must remain.
            char c = y >= 1 && y <= 4 && x >= 3 && x <= 7 ? art[y - 1][x - 3] : '-';
            expected += c == '-' ? (x % 2 ? '.' : '#') : c == 'k' ? '.' : '#';
        }
        expected += '\n';
    }
    EXPECT_EQ(headless::screen_ascii(0, 0, 12, 6), expected);
}

TEST_F(LcdImageTest, MissingFileClearsOnlyAGivenWindow) {
    fill_screen();
    LCD_DrawImageFromFile(0, 0, "missing.bmp");
    EXPECT_EQ(set_count(), LCD_WIDTH * LCD_HEIGHT);
    // A given size tells which area to clear even without a file: 5 x 4 takes away 20 pixels. The
    // whole-image call has no size to go by and leaves the screen as it was.
    LCD_DrawWindowedImageFromFile(2, 3, "missing.bmp", 5, 4, 0, 0);
    EXPECT_EQ(set_count(), LCD_WIDTH * LCD_HEIGHT - 20);
    EXPECT_EQ(headless::screen_ascii(1, 3, 7, 1), "#.....#\n");
    uint16_t w = 1, h = 1;
    EXPECT_FALSE(LCD_ImageDimensions("missing.bmp", &w, &h));
    EXPECT_FALSE(LCD_ImageIsTransparent("missing.bmp"));
}

// Files that are not accepted, windows that do not fit and headers that lie: nothing is drawn,
// nothing is read or written out of bounds (the sanitizer build watches the latter).
TEST_F(LcdImageTest, RejectedFilesDrawNothing) {
    // All its pixels are clear, so drawing even one of them on the filled screen would lower the
    // count.
    const std::string good = bitmap(OPAQUE_FIELDS, picture({"....", "....", "....", "...."}));
    auto with32 = [&](size_t offset, uint32_t v) {
        std::string b = good;
        patch32(b, offset, v);
        return b;
    };
    auto with16 = [&](size_t offset, uint16_t v) {
        std::string b = good;
        b[offset] = static_cast<char>(v & 0xFF);
        b[offset + 1] = static_cast<char>(v >> 8);
        return b;
    };
    struct Case {
        const char *name;
        std::string bytes;
        int16_t w, h;
        uint16_t x_off, y_off;
    };
    // A width and height of -1 ask for the whole image. Several rows aim at wrapping sums: offset
    // 65535 plus 4 is 3 in 16 bits, which would seem to fit a width of 4, and pixel start
    // 0xFFFFFFF0 plus 32 bytes of data is 0x10 in 32 bits. Width 0x7FFFFFFF would give a row
    // length of 0 when doubled and rounded in 32 bits.
    const Case cases[] = {
        {"24 bits", with16(28, 24), -1, -1, 0, 0},
        {"8 bits", with16(28, 8), -1, -1, 0, 0},
        {"two planes", with16(26, 2), -1, -1, 0, 0},
        {"run-length compressed", with32(30, 1), -1, -1, 0, 0},
        {"other masks", with32(54, 0x7C00), -1, -1, 0, 0},
        {"alpha format without alpha mask", bitmap(ALPHA, picture({".."})).replace(66, 4, 4, '\0'),
         -1, -1, 0, 0},
        {"not BM", "XY" + good.substr(2), -1, -1, 0, 0},
        {"header cut short", good.substr(0, 60), -1, -1, 0, 0},
        {"past the right edge", good, 3, 4, 2, 0},
        {"past the bottom edge", good, 4, 2, 0, 3},
        {"offsets overflow", good, 4, 4, 65535, 65535},
        {"huge sizes", with32(18, 0x7FFFFFFF).replace(22, 4, "\xFF\xFF\xFF\x7F", 4), 4, 4, 0, 0},
        {"huge sizes, whole image", with32(18, 0x7FFFFFFF).replace(22, 4, "\xFF\xFF\xFF\x7F", 4),
         -1, -1, 0, 0},
        {"negative height", with32(22, 0xFFFFFFFC), -1, -1, 0, 0},
        {"negative width", with32(18, 0xFFFFFFFC), -1, -1, 0, 0},
        {"pixel data past the end", with32(10, 0xFFFFFFF0), -1, -1, 0, 0},
        {"pixel data at the very end", with32(10, static_cast<uint32_t>(good.size())), -1, -1, 0,
         0},
    };
    for (const Case &c : cases) {
        headless::reset();
        folder.write("bad.bmp", c.bytes);
        fill_screen();
        LCD_DrawWindowedImageFromFile(0, 0, "bad.bmp", c.w, c.h, c.x_off, c.y_off);
        // Unlike a missing file, a rejected one does not clear its window, even when a size is
        // given.
        EXPECT_EQ(set_count(), LCD_WIDTH * LCD_HEIGHT) << c.name;
    }
}

TEST_F(LcdImageTest, TruncatedPixelDataDrawsTheRowsThatAreThere) {
    std::string b = bitmap(OPAQUE_FIELDS, picture({"####", "####", "....", "#..#"}));
    // The end of the file holds the top of the picture. Nine bytes are the 8 of the top row and 1
    // of the second; a row short of one byte is not drawn at all, so the second line stays clear
    // too.
    folder.write("cut.bmp", b.substr(0, b.size() - 9));  // the top row and a half are missing
    LCD_DrawImageFromFile(0, 0, "cut.bmp");
    EXPECT_EQ(headless::screen_ascii(0, 0, 4, 4), lines({"....", "....", "....", "#..#"}));
}

TEST_F(LcdImageTest, DimensionsAndTransparencyFromTheHeader) {
    std::string alpha = bitmap(ALPHA, picture({".."}));
    std::string big = bitmap(OPAQUE_FIELDS, picture({"."}));
    // Sizes are reported in 16 bits, so 0x12345 comes back as 0x2345 and 0x10040 as 0x0040.
    patch32(big, 18, 0x12345);
    patch32(big, 22, 0x10040);
    struct Case {
        const char *name;
        std::string bytes;
        bool found;
        uint16_t w, h;
        bool transparent;
    };
    // Height ends at byte 26, so 26 bytes are enough for the dimensions and 25 are not. The alpha
    // mask fills bytes 66 to 69; with 69 bytes its last one is missing, and the file counts as
    // opaque though its size is still found.
    const Case cases[] = {
        {"transparent", alpha, true, 2, 1, true},
        {"opaque, low 16 bits", big, true, 0x2345, 0x0040, false},
        {"26 bytes", big.substr(0, 26), true, 0x2345, 0x0040, false},
        {"25 bytes", big.substr(0, 25), false, 0, 0, false},
        {"transparent header cut short", alpha.substr(0, 69), true, 2, 1, false},
        {"not BM", "bm" + alpha.substr(2), false, 0, 0, false},
        {"empty", "", false, 0, 0, false},
    };
    for (const Case &c : cases) {
        folder.write("i.bmp", c.bytes);
        LCD_ResetImageCache();  // the file was replaced under the same name
        uint16_t w = 0, h = 0;
        EXPECT_EQ(bool(LCD_ImageDimensions("i.bmp", &w, &h)), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.name;
        }
        EXPECT_EQ(bool(LCD_ImageIsTransparent("i.bmp")), c.transparent) << c.name;
    }
}

TEST_F(LcdImageTest, PicturesAreReadOnceWhileTheCacheHasRoom) {
    folder.write("p.bmp", bitmap(OPAQUE_FIELDS, picture({"#..", ".#.", "##."})));
    LCD_DrawImageFromFile(0, 0, "p.bmp");
    const std::string first = headless::screen_ascii(0, 0, 3, 3);
    LCD_Clear(0);
    LCD_DrawImageFromFile(0, 0, "p.bmp");
    uint16_t w, h;
    EXPECT_TRUE(LCD_ImageDimensions("p.bmp", &w, &h));
    // Two draws and a size query share one opening of the file.
    EXPECT_EQ(LCD_ImageFileOpens(), 1u);
    EXPECT_EQ(headless::screen_ascii(0, 0, 3, 3), first);
    EXPECT_EQ(first, lines({"#..", ".#.", "##."}));
    // A missing file is remembered as missing too: its area is cleared again without a look.
    fill_screen();
    LCD_DrawWindowedImageFromFile(0, 0, "none.bmp", 2, 2, 0, 0);
    LCD_DrawWindowedImageFromFile(4, 0, "none.bmp", 2, 2, 0, 0);
    // Neither draw of the missing file adds to the count, yet both clear their 2 x 2 area, 8
    // pixels together.
    EXPECT_EQ(LCD_ImageFileOpens(), 1u);
    EXPECT_EQ(set_count(), LCD_WIDTH * LCD_HEIGHT - 8);

    // More files than the cache holds: it starts afresh and every picture still draws.
    for (int i = 0; i < IMAGE_CACHE_FILES + 2; i++)
        folder.write("f" + std::to_string(i) + ".bmp", bitmap(OPAQUE_FIELDS, picture({"#."})));
    // The second round returns to pictures that were dropped when the cache started afresh, so
    // they must load again.
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < IMAGE_CACHE_FILES + 2; i++) {
            // Without this the picture drawn before, which looks the same, could pass for the
            // current one.
            LCD_Clear(0);
            LCD_DrawImageFromFile(0, 0, ("f" + std::to_string(i) + ".bmp").c_str());
            EXPECT_EQ(headless::screen_ascii(0, 0, 2, 1), "#.\n") << i;
        }
    }
}

TEST_F(LcdImageTest, RunsFillTheWindowInRowOrder) {
    fill_screen();
    const uint8_t runs[] = {0x83, 0x00, 0x02, 0x81};
    // The window corners are inclusive: columns 5 to 7 and rows 5 to 6, six pixels in all. The
    // text read back below includes a one-pixel border to show that nothing spills over.
    LCD_DrawStart(5, 5, 7, 6, DRAW_TOP_DOWN);
    LCD_DrawRLE(runs, sizeof runs, 1);
    LCD_DrawStop();
    EXPECT_EQ(headless::screen_ascii(4, 4, 5, 4), lines({"#####", "#####", "#..##", "#####"}));
}

TEST_F(LcdImageTest, UsbSymbolIsTheDrawnPictureCentred) {
    std::string art = art_file("tools/art/usb_logo.txt");
    // Skips the text before the picture; 7 is the length of "pixels" and its line break.
    art = art.substr(art.find("pixels\n") + 7);
    fill_screen();
    LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    // Centring gives (128 - 119) / 2 = 4 and (64 - 53) / 2 = 5, rounded down. The area therefore
    // ends before column 123 and row 58, the limits used in the count below.
    EXPECT_EQ(headless::screen_ascii(4, 5, 119, 53), art);
    // Exactly its own area: a run too many or too few would show outside or leave pixels set.
    int outside = 0;
    for (int y = 0; y < LCD_HEIGHT; y++)
        for (int x = 0; x < LCD_WIDTH; x++)
            if (x < 4 || x >= 123 || y < 5 || y >= 58)
                outside += lcd.framebuffer[(y * LCD_WIDTH + x) * 3] == PIXEL_SET;
    // The screen was filled beforehand, so the 8192 - 6307 = 1885 pixels around the symbol must
    // still be set.
    EXPECT_EQ(outside, LCD_WIDTH * LCD_HEIGHT - 119 * 53);
}

}  // namespace
