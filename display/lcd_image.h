#pragma once
// Pictures from 16-bit bitmap files, drawn row by row, and the built-in run-length USB symbol.
// A file is read into memory at its first use and drawn from there while it stays cached: up to
// IMAGE_CACHE_FILES files in IMAGE_CACHE_BYTES (the cache starts afresh when a new file does
// not fit; larger files are read from disk each time).
#include <cstdint>

// A picture taken from a vertical strip of frames in one file.
struct ImageMap {
    const char *file;  // null: no picture, only a size
    uint8_t width;
    uint8_t height;
    uint16_t x_off;
    uint16_t y_off;
};
extern const ImageMap image_map[];  // one entry: the 37 x 15 button, without a file

constexpr int IMAGE_ROW_PIXELS = 480;  // widest window that can be drawn
constexpr unsigned IMAGE_CACHE_BYTES = 32 * 1024;
constexpr int IMAGE_CACHE_FILES = 8;
constexpr int IMAGE_PATH_SIZE = 48;  // longer paths are not cached

// Draws the w x h window at (x_off, y_off) of the image at (x, y); a negative w or h takes the
// image's width or height. A missing file clears the window's area; a file that is not an
// accepted bitmap, or a window that does not lie inside the image, draws nothing.
void LCD_DrawWindowedImageFromFile(uint16_t x, uint16_t y, const char *file, int16_t w, int16_t h,
                                   uint16_t x_off, uint16_t y_off);
void LCD_DrawImageFromFile(uint16_t x, uint16_t y, const char *file);
// Width and height (low 16 bits) of any "BM" file; 0 if it is missing or not a bitmap.
uint8_t LCD_ImageDimensions(const char *file, uint16_t *w, uint16_t *h);
// Non-zero for the 1-5-5-5 format whose bit 15 is the alpha bit.
uint8_t LCD_ImageIsTransparent(const char *file);

// Streams runs into the current drawing window: bits 0..6 the length, bit 7 colour or clear.
void LCD_DrawRLE(const uint8_t *data, int len, unsigned color);
// The USB symbol centred on a screen of the given size.
void LCD_DrawUSBLogo(int lcd_width, int lcd_height);

// Frame `idx` of the strip that `map` describes.
void GUI_DrawImageHelper(uint16_t x, uint16_t y, const ImageMap *map, uint8_t idx);

// Forgets every cached picture (a file was replaced; tests).
void LCD_ResetImageCache();
// Picture files opened since the last reset.
uint32_t LCD_ImageFileOpens();
