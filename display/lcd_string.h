#pragma once
// Bitmap fonts read from "media/<name>.fon" and UTF-8 text drawn and measured in the open font.
// Only one font is open at a time. A font's file is read into memory at its first use and kept
// there (FONT_CACHE_BYTES for all fonts together); a font that no longer fits is read from its
// file whenever its glyphs are needed.
#include <cstdint>

constexpr int NUM_FONTS = 10;
constexpr int FONT_NAME_SIZE = 9;  // eight characters and the terminator
constexpr int GLYPH_BUF_SIZE = 80;
constexpr int MAX_FONT_RANGES = 20;
constexpr unsigned FONT_CACHE_BYTES = 24 * 1024;  // the shipped fonts take about 13 KiB

// Registry of font names; a font's id is its slot number + 1, id 0 means no font.
extern char FontNames[NUM_FONTS][FONT_NAME_SIZE];

// Id of the named font, registering it in the first free slot; 0 when the registry is full or
// the name is empty or holds a path separator.
uint8_t FONT_GetFromString(const char *name);

// Opens the font and returns the id open before. A font that cannot be opened is not selected:
// the previous one stays in use (no font at all if that cannot be reopened either).
uint8_t LCD_SetFont(unsigned font_id);
uint8_t LCD_GetFont();
void LCD_SetFontColor(uint16_t color);

// While no font is open text draws nothing, does not move the pen and measures 0 x 0.
void LCD_SetXY(unsigned x, unsigned y);  // pen and the column where new lines start
void LCD_PrintCharXY(unsigned x, unsigned y, uint32_t code);  // the pen stays
void LCD_PrintChar(uint32_t code);       // at the pen; newline starts the next line
void LCD_PrintString(const char *text);  // UTF-8
void LCD_PrintStringXY(unsigned x, unsigned y, const char *text);

void LCD_GetCharDimensions(uint32_t code, uint16_t *width, uint16_t *height);
// Widest line including the pixel of spacing after its last character; lines are one pixel
// apart. An empty text is 0 wide and one font height high.
void LCD_GetStringDimensions(const char *text, uint16_t *width, uint16_t *height);

// Closes the font, empties the registry and the font cache, and resets pen and colour.
void LCD_ResetText();
// Font files opened since the last reset (to check that redraws read from memory).
uint32_t LCD_FontFileOpens();
