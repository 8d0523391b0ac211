/*
 * Counts the frames the firmware presents, keeps a copy of the latest one, and renders frames as
 * text, PBM or PNG without an image library. LCD_PresentFrame copies lcd.framebuffer into shown,
 * so last_frame stays unchanged while drawing goes on; screen_ascii reads the live buffer instead.
 * The renderers expect three bytes per pixel, row by row, LCD_WIDTH pixels to a row.
 */
#include "tests/support/frames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/misc.h"
#include "core/target.h"

namespace headless {
namespace {
uint32_t presented;
uint32_t pumped;
uint8_t shown[FRAME_BYTES];

// Big-endian, as PNG and the zlib checksum want it: 0x0102 gives 00 00 01 02.
void put32(std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// The checksum covers the type and the data but not the length, hence the separate body.
void chunk(std::string &out, const char *type, const std::string &data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, Crc(body.data(), body.size()));
}

// zlib stream of stored (uncompressed) blocks: no compressor needed, any viewer reads it.
std::string zlib_stored(const std::string &raw) {
    std::string out = "\x78\x01";
    size_t pos = 0;
    // Runs once even for empty input, because the stream needs a final block. A block's length has
    // 16 bits, so 70000 bytes become blocks of 65535 and 4465, the second one marked as last.
    do {
        size_t n = std::min<size_t>(raw.size() - pos, 65535);
        bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        // The length and its complement go low byte first, unlike the other integers here: 4465
        // (0x1171) gives 71 11 8E EE.
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 over the uncompressed bytes. The single byte 01 makes a = 2 and b = 2, stored as 00
    // 02 00 02.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, b << 16 | a);
    return out;
}

bool write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    // Flushing first makes a failed write count in the result, not just a failed open.
    return static_cast<bool>(out.flush());
}

}  // namespace

void reset_display() {
    presented = pumped = 0;
    std::memset(shown, PIXEL_CLEAR, sizeof shown);
}
uint32_t frames_presented() { return presented; }
uint32_t events_pumped() { return pumped; }
const uint8_t *last_frame() { return shown; }

std::string ascii_art(const uint8_t *frame, int x, int y, int w, int h) {
    std::string out;
    // The limits cut the region to the screen: x = -2 with w = 5 leaves columns 0 to 2.
    for (int row = std::max(y, 0); row < std::min(y + h, LCD_HEIGHT); row++) {
        for (int col = std::max(x, 0); col < std::min(x + w, LCD_WIDTH); col++) {
            const uint8_t *p = frame + (row * LCD_WIDTH + col) * 3;
            bool uniform = p[0] == p[1] && p[1] == p[2];
            out.push_back(!uniform              ? '?'
                          : p[0] == PIXEL_SET   ? '#'
                          : p[0] == PIXEL_CLEAR ? '.'
                                                : '?');
        }
        out.push_back('\n');
    }
    return out;
}

std::string screen_ascii(int x, int y, int w, int h) {
    return ascii_art(lcd.framebuffer, x, y, w, h);
}

bool write_pbm(const std::string &path, const uint8_t *frame) {
    std::string out = "P4\n" + std::to_string(LCD_WIDTH) + " " + std::to_string(LCD_HEIGHT) + "\n";
    for (int row = 0; row < LCD_HEIGHT; row++) {
        // Counts on LCD_WIDTH being a multiple of 8. The leftmost pixel takes the top bit: column
        // 0 sets 0x80, column 7 sets 0x01.
        for (int byte = 0; byte < LCD_WIDTH / 8; byte++) {
            uint8_t bits = 0;
            for (int bit = 0; bit < 8; bit++)
                if (frame[(row * LCD_WIDTH + byte * 8 + bit) * 3] != PIXEL_CLEAR)
                    bits |= 0x80 >> bit;
            out.push_back(static_cast<char>(bits));
        }
    }
    return write_file(path, out);
}

std::string png_bytes(const uint8_t *frame, int scale) {
    if (scale < 1) scale = 1;
    const uint32_t width = LCD_WIDTH * scale, height = LCD_HEIGHT * scale;
    std::string raw;
    for (uint32_t row = 0; row < height; row++) {
        raw.push_back(0);  // filter: none
        for (uint32_t col = 0; col < width; col++) {
            // Integer division repeats pixels: at scale 2, output columns 0 and 1 both read pixel
            // 0. The first byte of the triple serves as the grey level.
            const uint8_t *p = frame + ((row / scale) * LCD_WIDTH + col / scale) * 3;
            raw.push_back(static_cast<char>(p[0]));
        }
    }
    std::string ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    // The explicit length is needed because the literal contains zero bytes, which would otherwise
    // end the string.
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, no filter, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", zlib_stored(raw));
    chunk(out, "IEND", "");
    return out;
}

bool write_png(const std::string &path, const uint8_t *frame, int scale) {
    return write_file(path, png_bytes(frame, scale));
}

}  // namespace headless

// The hand-over of the firmware's frame buffer: kept, so that tests see what would be shown.
void LCD_PresentFrame() {
    headless::presented++;
    std::memcpy(headless::shown, lcd.framebuffer, sizeof headless::shown);
}
void LCD_PumpEvents() { headless::pumped++; }
