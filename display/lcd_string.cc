#include "display/lcd_string.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "core/misc.h"
#include "display/lcd.h"

char FontNames[NUM_FONTS][FONT_NAME_SIZE];

namespace {
constexpr long RANGE_TABLE_START = 1;  // after the height byte
constexpr uint32_t NEWLINE = 10;

struct TextState {
    uint8_t font_id;
    FILE *font_file;     // the open font when it is read from its file ...
    const uint8_t *mem;  // ... or its bytes in the font cache
    uint8_t glyph_buf[GLYPH_BUF_SIZE];
    uint8_t height;
    uint16_t ranges[MAX_FONT_RANGES + 1][2];  // (first, last), ended by (0, 0)
    uint32_t file_size;                       // glyph offsets past it are not trusted
    uint32_t line_x;
    uint32_t pen_x;
    uint32_t pen_y;
    uint16_t text_color;
};
TextState cur_str;

// Every font's file is read into memory at its first use, as long as the cache has room; a
// font that does not fit is read from its file as before. The bytes are the file's, so glyphs
// draw the same either way.
struct FontCache {
    uint8_t data[FONT_CACHE_BYTES];
    uint32_t used;
    uint32_t offset[NUM_FONTS];
    uint32_t size[NUM_FONTS];  // 0: not cached
};
FontCache font_cache;
uint32_t font_file_opens;

unsigned bytes_per_column() { return (cur_str.height - 1u) / 8 + 1; }

uint32_t read_le(const uint8_t *p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; i--) value = (value << 8) | p[i];
    return value;
}

// Reads n bytes of the open font at pos; false if they are not all there.
bool read_at(long pos, uint8_t *buf, size_t n) {
    if (cur_str.mem) {
        if (pos < 0 || uint64_t(pos) + n > cur_str.file_size) return false;
        std::memcpy(buf, cur_str.mem + pos, n);
        return true;
    }
    return cur_str.font_file && std::fseek(cur_str.font_file, pos, SEEK_SET) == 0 &&
           std::fread(buf, 1, n, cur_str.font_file) == n;
}

void close_font() {
    if (cur_str.font_file) std::fclose(cur_str.font_file);
    cur_str.font_file = nullptr;
    cur_str.mem = nullptr;
}

// Height and range table of the font now in cur_str's source.
bool parse_font() {
    uint8_t height;
    bool ok = cur_str.file_size > 0 && read_at(0, &height, 1) && height > 0;
    // A font with more ranges than the table holds is refused: its offset table could not be
    // found without knowing them all.
    bool ended = false;
    for (int i = 0; ok && !ended && i <= MAX_FONT_RANGES; i++) {
        uint8_t entry[4];
        ok = read_at(RANGE_TABLE_START + 4L * i, entry, 4);
        if (!ok) break;
        cur_str.ranges[i][0] = static_cast<uint16_t>(read_le(entry, 2));
        cur_str.ranges[i][1] = static_cast<uint16_t>(read_le(entry + 2, 2));
        ended = cur_str.ranges[i][0] == 0 && cur_str.ranges[i][1] == 0;
    }
    if (ok && ended) {
        cur_str.height = height;
        return true;
    }
    cur_str.ranges[0][0] = cur_str.ranges[0][1] = 0;
    return false;
}

bool use_cached(unsigned id) {
    cur_str.mem = font_cache.data + font_cache.offset[id - 1];
    cur_str.file_size = font_cache.size[id - 1];
    return parse_font();
}

// Opens font `id` or reports failure with no file open; `font_id` changes only on success.
bool open_font(unsigned id) {
    close_font();
    if (id == 0) {
        cur_str.font_id = 0;
        return true;
    }
    if (id > NUM_FONTS || !FontNames[id - 1][0]) return false;
    bool ok;
    if (font_cache.size[id - 1]) {
        ok = use_cached(id);
    } else {
        char path[sizeof "media/.fon" + FONT_NAME_SIZE];
        std::snprintf(path, sizeof path, "media/%s.fon", FontNames[id - 1]);
        FILE *file = std::fopen(path, "rb");
        if (!file) return false;
        font_file_opens++;
        std::setvbuf(file, nullptr, _IONBF, 0);
        long size = -1;
        if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
        uint32_t room = FONT_CACHE_BYTES - font_cache.used;
        if (size > 0 && uint64_t(size) <= room && std::fseek(file, 0, SEEK_SET) == 0 &&
            std::fread(font_cache.data + font_cache.used, 1, size_t(size), file) == size_t(size)) {
            std::fclose(file);
            font_cache.offset[id - 1] = font_cache.used;
            font_cache.size[id - 1] = static_cast<uint32_t>(size);
            ok = use_cached(id);
            if (ok) {
                font_cache.used += static_cast<uint32_t>(size);
            } else {
                font_cache.size[id - 1] = 0;  // not a font: its bytes are not kept
            }
        } else {
            cur_str.font_file = file;
            cur_str.file_size = size > 0xFFFFFF ? 0xFFFFFF : size > 0 ? uint32_t(size) : 0;
            ok = parse_font();
        }
    }
    if (!ok) {
        close_font();
        return false;
    }
    cur_str.font_id = static_cast<uint8_t>(id);
    return true;
}

// Glyph index of a code point and the number of ranges of the font.
uint32_t glyph_index(uint32_t code, unsigned *num_ranges) {
    uint32_t index = 0;
    bool found = false;
    unsigned n = 0;
    for (; n <= MAX_FONT_RANGES && (cur_str.ranges[n][0] || cur_str.ranges[n][1]); n++) {
        uint32_t first = cur_str.ranges[n][0], last = cur_str.ranges[n][1];
        if (found) continue;
        if (code >= first && code <= last) {
            index += code - first;
            found = true;
        } else if (last >= first) {
            index += last - first + 1;
        }
    }
    *num_ranges = n;
    return found ? index : 0;
}

// Start and end offsets of the glyph of `code`; an empty glyph when the offsets cannot be read
// or do not lie inside the file.
void get_char_range(uint32_t code, uint32_t *start, uint32_t *end) {
    *start = *end = 0;
    if (!cur_str.font_file && !cur_str.mem) return;
    unsigned num_ranges;
    uint32_t index = glyph_index(code, &num_ranges);
    long pos = RANGE_TABLE_START + 4L * (num_ranges + 1) + 3L * index;
    uint8_t offsets[6];
    if (!read_at(pos, offsets, 6)) return;
    uint32_t s = read_le(offsets, 3), e = read_le(offsets + 3, 3);
    if (s > e || e > cur_str.file_size) return;
    *start = s;
    *end = e;
}

uint32_t get_width(uint32_t code) {
    uint32_t start, end;
    get_char_range(code, &start, &end);
    return (end - start) / bytes_per_column();
}

// The first `width` columns of the glyph at `start`, as many as the glyph buffer holds: in the
// font cache, or read from the file into glyph_buf. Returns the number of columns.
uint32_t char_offset(uint32_t start, uint32_t width, const uint8_t **columns) {
    unsigned b = bytes_per_column();
    if (width > GLYPH_BUF_SIZE / b) width = GLYPH_BUF_SIZE / b;
    if (width == 0) return 0;
    if (cur_str.mem) {
        if (uint64_t(start) + width * b > cur_str.file_size) return 0;
        *columns = cur_str.mem + start;
        return width;
    }
    if (!read_at(static_cast<long>(start), cur_str.glyph_buf, width * b)) return 0;
    *columns = cur_str.glyph_buf;
    return width;
}

// Draws the glyph of `code` with its top-left corner at (x, y); returns its full width.
// The pen is unsigned, but a text that starts left of or above the screen has negative
// coordinates (modulo 2^32): its on-screen columns and rows are drawn.
uint32_t draw_glyph(unsigned x_in, unsigned y_in, uint32_t code) {
    uint32_t start, end;
    get_char_range(code, &start, &end);
    unsigned b = bytes_per_column();
    uint32_t full_width = (end - start) / b;
    const int x = static_cast<int>(x_in), y = static_cast<int>(y_in);
    const int height = cur_str.height;
    // Nothing of a glyph that lies wholly off the screen would show.
    if (x >= LCD_WIDTH || y >= LCD_HEIGHT || y + height <= 0 ||
        int64_t(x) + int64_t(full_width) <= 0)
        return full_width;
    const uint8_t *columns = nullptr;
    uint32_t width = char_offset(start, full_width, &columns);
    if (width == 0) return full_width;
    LCD_DrawStart(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                  static_cast<uint16_t>(x + int(width) - 1), static_cast<uint16_t>(y + height - 1),
                  DRAW_TOP_DOWN);
    // Set bits are written straight into the frame buffer, clear bits leave it alone.
    const uint8_t level = cur_str.text_color ? PIXEL_SET : PIXEL_CLEAR;
    const int first_row = y < 0 ? -y : 0;
    const int last_row = y + height > LCD_HEIGHT ? LCD_HEIGHT - y : height;
    for (int i = x < 0 ? -x : 0; i < int(width) && x + i < LCD_WIDTH; i++) {
        const uint8_t *column = &columns[i * b];
        uint8_t *pixel = &lcd.framebuffer[((y + first_row) * LCD_WIDTH + x + i) * 3];
        for (int j = first_row; j < last_row; j++, pixel += LCD_WIDTH * 3) {
            if (column[j >> 3] & (1u << (j & 7))) pixel[0] = pixel[1] = pixel[2] = level;
        }
    }
    LCD_DrawStop();
    return full_width;
}

unsigned sequence_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    if ((lead & 0xFC) == 0xF8) return 5;
    return 6;
}

// Next code point of a UTF-8 text; false at its end. A byte that cannot start a character is
// skipped; a character cut short by the terminator ends the text.
bool next_code(const char **text, uint32_t *code) {
    const char *p = *text;
    while (*p) {
        const char *next = utf8_to_u32(p, code);
        if (!next) {
            p++;
            continue;
        }
        bool whole = static_cast<unsigned>(next - p) == sequence_length(static_cast<uint8_t>(*p));
        *text = next;
        return whole;
    }
    *text = p;
    return false;
}

bool font_open() { return cur_str.font_id != 0 && (cur_str.font_file || cur_str.mem); }
}  // namespace

uint8_t FONT_GetFromString(const char *name) {
    if (!name[0] || std::strpbrk(name, "/\\")) return 0;
    char wanted[FONT_NAME_SIZE];
    strlcpy(wanted, name, sizeof wanted);
    for (int i = 0; i < NUM_FONTS; i++) {
        if (!FontNames[i][0]) {
            std::memcpy(FontNames[i], wanted, sizeof wanted);
            return static_cast<uint8_t>(i + 1);
        }
        if (strcasecmp(FontNames[i], wanted) == 0) return static_cast<uint8_t>(i + 1);
    }
    return 0;
}

uint8_t LCD_SetFont(unsigned font_id) {
    uint8_t previous = cur_str.font_id;
    if (font_id == previous) return previous;
    if (!open_font(font_id) && !open_font(previous)) open_font(0);
    return previous;
}

uint8_t LCD_GetFont() { return cur_str.font_id; }

void LCD_SetFontColor(uint16_t color) { cur_str.text_color = color; }

void LCD_SetXY(unsigned x, unsigned y) {
    cur_str.line_x = cur_str.pen_x = x;
    cur_str.pen_y = y;
}

void LCD_PrintCharXY(unsigned x, unsigned y, uint32_t code) {
    if (font_open()) draw_glyph(x, y, code);
}

void LCD_PrintChar(uint32_t code) {
    if (!font_open()) return;
    if (code == NEWLINE) {
        cur_str.pen_x = cur_str.line_x;
        cur_str.pen_y += cur_str.height + 1u;
        return;
    }
    cur_str.pen_x += draw_glyph(cur_str.pen_x, cur_str.pen_y, code) + 1;
}

void LCD_PrintString(const char *text) {
    uint32_t code;
    while (next_code(&text, &code)) LCD_PrintChar(code);
}

void LCD_PrintStringXY(unsigned x, unsigned y, const char *text) {
    LCD_SetXY(x, y);
    LCD_PrintString(text);
}

void LCD_GetCharDimensions(uint32_t code, uint16_t *width, uint16_t *height) {
    if (!font_open()) {
        *width = *height = 0;
        return;
    }
    uint32_t w = get_width(code);
    *width = static_cast<uint16_t>(w > 0xFFFF ? 0xFFFF : w);
    *height = cur_str.height;
}

void LCD_GetStringDimensions(const char *text, uint16_t *width, uint16_t *height) {
    if (!font_open()) {
        *width = *height = 0;
        return;
    }
    uint32_t w = 0, h = cur_str.height, line = 0;
    uint32_t code;
    while (next_code(&text, &code)) {
        if (code == NEWLINE) {
            h += cur_str.height + 1u;
            if (line > w) w = line;
            line = 0;
        } else {
            line += get_width(code) + 1;
        }
    }
    if (line > w) w = line;
    *width = static_cast<uint16_t>(w > 0xFFFF ? 0xFFFF : w);
    *height = static_cast<uint16_t>(h > 0xFFFF ? 0xFFFF : h);
}

void LCD_ResetText() {
    close_font();
    std::memset(&cur_str, 0, sizeof cur_str);
    std::memset(FontNames, 0, sizeof FontNames);
    font_cache.used = 0;
    for (auto &size : font_cache.size) size = 0;
    font_file_opens = 0;
}

uint32_t LCD_FontFileOpens() { return font_file_opens; }
