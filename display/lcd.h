#pragma once
// The 128x64 monochrome display: a frame buffer written through a streamed pixel writer with a
// rectangular drawing window, and the drawing primitives built on it.
#include <cstdint>

constexpr int LCD_WIDTH = 128;
constexpr int LCD_HEIGHT = 64;
constexpr uint8_t PIXEL_SET = 0x00;
constexpr uint8_t PIXEL_CLEAR = 0xAA;
enum DrawDir { DRAW_TOP_DOWN = 0, DRAW_BOTTOM_UP = 1 };

// Frame buffer and write cursor. Pixel (x, y) is the RGB triple at (y * 128 + x) * 3.
struct LcdState {
    uint8_t framebuffer[LCD_WIDTH * LCD_HEIGHT * 3];
    uint16_t xstart, xend, ystart, yend;
    uint16_t cur_x, cur_y;
    int8_t row_step;
    bool changed;  // a drawing sequence ended and has not been presented yet
};
extern LcdState lcd;

// Pixel layer
void LCD_Clear(unsigned color);  // all pixels clear, whatever the colour; `changed` untouched
void LCD_DrawStart(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, int dir);
void LCD_DrawPixel(unsigned color);
void LCD_DrawPixelXY(uint16_t x, uint16_t y, unsigned color);  // also moves the window's left edge
void LCD_DrawStop();
void LCD_ForceUpdate();  // presents the picture if it changed
void LCD_ResetState();   // frame buffer clear, window at the origin, nothing changed

// Primitives. Colour 0 clears, any other colour sets; pixels off the screen are dropped.
// Negative or zero lengths draw nothing.
void LCD_DrawFastVLine(int16_t x, int16_t y, int16_t h, unsigned color);
void LCD_DrawFastHLine(uint16_t x, uint16_t y, uint16_t w, unsigned color);
// Every other run of `space` pixels, starting with a gap; a space of 0 or less draws nothing.
void LCD_DrawDashedHLine(int16_t x, int16_t y, int16_t w, int16_t space, unsigned color);
void LCD_DrawDashedVLine(int16_t x, int16_t y, int16_t h, int16_t space, unsigned color);
void LCD_DrawLine(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, unsigned color);
void LCD_DrawRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, unsigned color);
void LCD_FillRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, unsigned color);
void LCD_DrawRoundRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t r, unsigned color);
void LCD_FillRoundRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t r, unsigned color);
void LCD_DrawCircle(uint16_t x0, uint16_t y0, uint16_t r, unsigned color);
void LCD_FillCircle(uint16_t x0, uint16_t y0, uint16_t r, unsigned color);
void LCD_DrawTriangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                      unsigned color);
void LCD_FillTriangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                      unsigned color);
