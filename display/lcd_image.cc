#include "display/lcd_image.h"

#include <cstdio>
#include <cstring>

#include "display/lcd.h"

const ImageMap image_map[] = {
    {nullptr, 37, 15, 0, 0},  // button type 0
};

namespace {

#include "display/usb_logo.inc"

constexpr int HEADER_SIZE = 70;
constexpr int DIMENSIONS_SIZE = 26;

enum PixelFormat { FORMAT_NONE, FORMAT_565, FORMAT_1555 };

struct BitmapHeader {
    uint32_t data_offset;
    int32_t width;
    int32_t height;
    PixelFormat format;
};

// Row buffer of the image being drawn.
uint8_t row_buf[IMAGE_ROW_PIXELS * 2];

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }

// Pictures that are drawn again and again (icons, toggles, the splash) are kept in memory after
// their first use: up to IMAGE_CACHE_FILES files in IMAGE_CACHE_BYTES. When a new file does not
// fit, the cache starts afresh; a file larger than the whole cache is always read from disk.
struct ImageCache {
    uint8_t data[IMAGE_CACHE_BYTES];
    uint32_t used;
    int count;
    struct Entry {
        char path[IMAGE_PATH_SIZE];
        uint32_t offset, size;  // size 0: the file is missing
    } entries[IMAGE_CACHE_FILES];
};
ImageCache image_cache;
uint32_t image_file_opens;

// A picture file, read from the cache or from disk alike.
struct Source {
    FILE *fh;
    const uint8_t *mem;
    uint32_t size, pos;

    size_t read(uint8_t *buf, size_t n) {
        if (fh) return std::fread(buf, 1, n, fh);
        size_t left = pos < size ? size - pos : 0;
        if (n > left) n = left;
        std::memcpy(buf, mem + pos, n);
        pos += static_cast<uint32_t>(n);
        return n;
    }
    bool seek(int64_t to) {
        if (fh) return std::fseek(fh, static_cast<long>(to), SEEK_SET) == 0;
        if (to < 0 || to > 0xFFFFFFFF) return false;
        pos = static_cast<uint32_t>(to);
        return true;
    }
    bool skip(int64_t n) {
        if (fh) return std::fseek(fh, static_cast<long>(n), SEEK_CUR) == 0;
        return seek(int64_t(pos) + n);
    }
    void close() {
        if (fh) std::fclose(fh);
        fh = nullptr;
    }
};

FILE *open_file(const char *file) {
    FILE *fh = std::fopen(file, "rb");
    if (fh) {
        image_file_opens++;
        std::setvbuf(fh, nullptr, _IONBF, 0);
    }
    return fh;
}

// The file's bytes in the cache, read there now if they fit; false if the file is missing.
// A file that cannot be cached is opened instead.
bool open_image(const char *file, Source *src) {
    *src = {};
    if (!file) return false;
    const bool cacheable = std::strlen(file) < IMAGE_PATH_SIZE;
    if (cacheable) {
        for (int i = 0; i < image_cache.count; i++) {
            const auto &e = image_cache.entries[i];
            if (std::strcmp(e.path, file) != 0) continue;
            if (e.size == 0) return false;
            src->mem = image_cache.data + e.offset;
            src->size = e.size;
            return true;
        }
    }
    FILE *fh = open_file(file);
    if (!cacheable) {
        src->fh = fh;
        return fh != nullptr;
    }
    long size = -1;
    if (fh && std::fseek(fh, 0, SEEK_END) == 0) size = std::ftell(fh);
    if (fh && (size <= 0 || size > long(IMAGE_CACHE_BYTES) || std::fseek(fh, 0, SEEK_SET) != 0)) {
        std::fseek(fh, 0, SEEK_SET);
        src->fh = fh;
        return true;
    }
    if (image_cache.count == IMAGE_CACHE_FILES ||
        (fh && image_cache.used + uint32_t(size) > IMAGE_CACHE_BYTES)) {
        image_cache.count = 0;
        image_cache.used = 0;
    }
    auto &e = image_cache.entries[image_cache.count];
    std::memcpy(e.path, file, std::strlen(file) + 1);
    e.offset = image_cache.used;
    e.size = 0;
    if (fh) {
        size_t got = std::fread(image_cache.data + e.offset, 1, size_t(size), fh);
        std::fclose(fh);
        if (got != size_t(size)) return false;
        e.size = static_cast<uint32_t>(size);
    }
    image_cache.count++;
    image_cache.used += e.size;
    if (!fh) return false;
    src->mem = image_cache.data + e.offset;
    src->size = e.size;
    return true;
}

// Reads the first `size` bytes; false unless all of them are there and they start with "BM".
bool read_header(Source &src, uint8_t *buf, size_t size) {
    return src.read(buf, size) == size && buf[0] == 'B' && buf[1] == 'M';
}

PixelFormat pixel_format(const uint8_t *buf) {
    if (le16(buf + 26) != 1 || le16(buf + 28) != 16) return FORMAT_NONE;
    uint32_t compression = le32(buf + 30);
    if (compression == 0) return FORMAT_565;
    if (compression != 3) return FORMAT_NONE;
    uint32_t r = le32(buf + 54), g = le32(buf + 58), b = le32(buf + 62), a = le32(buf + 66);
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F) return FORMAT_565;
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F && a == 0x8000) return FORMAT_1555;
    return FORMAT_NONE;
}

bool parse_header(Source &src, BitmapHeader *hdr) {
    uint8_t buf[HEADER_SIZE];
    if (!read_header(src, buf, sizeof buf)) return false;
    hdr->data_offset = le32(buf + 10);
    hdr->width = static_cast<int32_t>(le32(buf + 18));
    hdr->height = static_cast<int32_t>(le32(buf + 22));
    hdr->format = pixel_format(buf);
    return hdr->format != FORMAT_NONE;
}

// Light colours (top bit of red, green and blue all set) stay clear, everything else is set.
unsigned opaque_color(uint16_t p) { return (p & 0x8410) == 0x8410 ? 0 : 0xFFFF; }

// 1-5-5-5 to 5-6-5: only pure black ends up clear.
unsigned alpha_color(uint16_t p) { return (p & 0x001F) | ((p & 0x7FE0) << 1); }

}  // namespace

void LCD_DrawWindowedImageFromFile(uint16_t x, uint16_t y, const char *file, int16_t w_in,
                                   int16_t h_in, uint16_t x_off, uint16_t y_off) {
    if (w_in == 0 || h_in == 0) return;
    Source src;
    if (!open_image(file, &src)) {
        if (w_in > 0 && h_in > 0) LCD_FillRect(x, y, w_in, h_in, 0);
        return;
    }
    BitmapHeader hdr;
    if (!parse_header(src, &hdr)) {
        src.close();
        return;
    }
    int64_t w = w_in < 0 ? hdr.width : w_in;
    int64_t h = h_in < 0 ? hdr.height : h_in;
    // The header is not trusted: a picture of no size or beyond 16-bit sizes, a window outside it
    // or one wider than the row buffer is not drawn.
    if (hdr.width > 0xFFFF || hdr.height > 0xFFFF || w <= 0 || h <= 0 || w > IMAGE_ROW_PIXELS ||
        int64_t(hdr.width) < x_off + w || int64_t(hdr.height) < y_off + h) {
        src.close();
        return;
    }
    const int64_t stride = (int64_t(hdr.width) * 2 + 3) & ~int64_t(3);
    const int64_t bottom_row = hdr.height - y_off - h;
    const int64_t pos = hdr.data_offset + bottom_row * stride + int64_t(x_off) * 2;
    if (!src.seek(pos)) {
        src.close();
        return;
    }

    const bool transparent = hdr.format == FORMAT_1555;
    const size_t row_bytes = static_cast<size_t>(w) * 2;
    LCD_DrawStart(x, y, static_cast<uint16_t>(x + w - 1), static_cast<uint16_t>(y + h - 1),
                  DRAW_BOTTOM_UP);
    bool reposition = false;  // the stream cursor no longer points at the next pixel
    for (int64_t row = 0; row < h; row++) {
        if (src.read(row_buf, row_bytes) != row_bytes) break;
        bool skipped = false;
        for (int64_t col = 0; col < w; col++) {
            uint16_t p = le16(row_buf + col * 2);
            if (!transparent) {
                LCD_DrawPixel(opaque_color(p));
                continue;
            }
            if (!(p & 0x8000)) {
                skipped = reposition = true;
                continue;
            }
            if (reposition) {
                LCD_DrawPixelXY(static_cast<uint16_t>(x + col),
                                static_cast<uint16_t>(y + h - 1 - row), alpha_color(p));
                reposition = false;
            } else {
                LCD_DrawPixel(alpha_color(p));
            }
        }
        // Positioning moved the window's left edge, so the next row cannot be streamed into.
        reposition = skipped;
        if (row + 1 < h && stride > int64_t(row_bytes) && !src.skip(stride - int64_t(row_bytes)))
            break;
    }
    LCD_DrawStop();
    src.close();
}

void LCD_DrawImageFromFile(uint16_t x, uint16_t y, const char *file) {
    LCD_DrawWindowedImageFromFile(x, y, file, -1, -1, 0, 0);
}

uint8_t LCD_ImageDimensions(const char *file, uint16_t *w, uint16_t *h) {
    Source src;
    if (!open_image(file, &src)) return 0;
    uint8_t buf[DIMENSIONS_SIZE];
    bool ok = read_header(src, buf, sizeof buf);
    src.close();
    if (!ok) return 0;
    *w = le16(buf + 18);
    *h = le16(buf + 22);
    return 1;
}

uint8_t LCD_ImageIsTransparent(const char *file) {
    Source src;
    if (!open_image(file, &src)) return 0;
    uint8_t buf[HEADER_SIZE];
    bool ok = read_header(src, buf, sizeof buf);
    src.close();
    return ok && le32(buf + 30) == 3 && le32(buf + 54) == 0x7C00 && le32(buf + 58) == 0x03E0 &&
           le32(buf + 62) == 0x001F && le32(buf + 66) == 0x8000;
}

void LCD_DrawRLE(const uint8_t *data, int len, unsigned color) {
    for (int i = 0; i < len; i++) {
        unsigned c = data[i] & 0x80 ? color : 0;
        for (int n = data[i] & 0x7F; n > 0; n--) LCD_DrawPixel(c);
    }
}

void LCD_DrawUSBLogo(int lcd_width, int lcd_height) {
    const int w = usb_logo[0] << 8 | usb_logo[1];
    const int h = usb_logo[2] << 8 | usb_logo[3];
    const int len = usb_logo[4] << 8 | usb_logo[5];
    const int x = (lcd_width - w) / 2, y = (lcd_height - h) / 2;
    LCD_DrawStart(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                  static_cast<uint16_t>(x + w - 1), static_cast<uint16_t>(y + h - 1),
                  DRAW_TOP_DOWN);
    LCD_DrawRLE(usb_logo + 6, len, 0xFFFF);
    LCD_DrawStop();
}

void GUI_DrawImageHelper(uint16_t x, uint16_t y, const ImageMap *map, uint8_t idx) {
    LCD_DrawWindowedImageFromFile(x, y, map->file, map->width, map->height, map->x_off,
                                  static_cast<uint16_t>(map->y_off + idx * map->height));
}

void LCD_ResetImageCache() {
    image_cache.used = 0;
    image_cache.count = 0;
    image_file_opens = 0;
}

uint32_t LCD_ImageFileOpens() { return image_file_opens; }
