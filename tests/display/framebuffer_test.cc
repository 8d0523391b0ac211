// The picture writers of the headless display must produce files that other programs can read.
#include <string>

#include "core/misc.h"
#include "display/lcd.h"
#include "tests/support/framebuffer.h"
#include "tests/support/headless.h"

namespace {

uint32_t be32(const std::string &s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

class FramebufferTest : public HeadlessTest {};

TEST_F(FramebufferTest, PngHoldsTheFrameScaled) {
    LCD_DrawPixelXY(127, 63, 1);
    const int scale = 3;
    const std::string png = headless::png_bytes(lcd.framebuffer, scale);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");

    // Walk the chunks, checking every CRC, and gather the image data.
    std::string idat;
    size_t at = 8;
    std::string last;
    while (at + 12 <= png.size()) {
        uint32_t len = be32(png, at);
        std::string type = png.substr(at + 4, 4);
        ASSERT_EQ(Crc(png.data() + at + 4, len + 4), be32(png, at + 8 + len)) << type;
        if (type == "IHDR") {
            EXPECT_EQ(be32(png, at + 8), 128u * scale);
            EXPECT_EQ(be32(png, at + 12), 64u * scale);
        }
        if (type == "IDAT") idat += png.substr(at + 8, len);
        last = type;
        at += 12 + len;
    }
    EXPECT_EQ(last, "IEND");
    EXPECT_EQ(at, png.size());
    // The chunk checks above use the same CRC function as the writer; the CRC that every PNG's
    // IEND chunk carries is known independently.
    EXPECT_EQ(be32(png, png.size() - 4), 0xAE426082u);

    // Stored deflate blocks: unpack them and check the Adler-32 of what they hold.
    std::string raw;
    size_t pos = 2;
    bool final_block = false;
    while (!final_block) {
        final_block = idat[pos] & 1;
        size_t n = uint8_t(idat[pos + 1]) | uint8_t(idat[pos + 2]) << 8;
        raw += idat.substr(pos + 5, n);
        pos += 5 + n;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    EXPECT_EQ(be32(idat, pos), b << 16 | a);

    const size_t row_bytes = 1 + 128 * scale;
    ASSERT_EQ(raw.size(), row_bytes * 64 * scale);
    for (int row : {0, 64 * scale - 1}) {
        EXPECT_EQ(uint8_t(raw[row * row_bytes + 1]), PIXEL_CLEAR);
        EXPECT_EQ(uint8_t(raw[(row + 1) * row_bytes - 1]), row ? PIXEL_SET : PIXEL_CLEAR);
    }
}

}  // namespace
