/*
 * Pixels reach an in-memory RGB frame buffer through a cursor that walks a window row by row, down
 * or up. A drawing sequence calls LCD_DrawStart, sends its pixels and ends with LCD_DrawStop,
 * which raises the flag LCD_ForceUpdate needs before it presents a frame. The window decides only
 * where rows wrap; clipping is done against the screen.
 */
#include "display/lcd.h"

#include <cstring>

#include "core/target.h"

LcdState lcd;

void LCD_Clear(unsigned) { std::memset(lcd.framebuffer, PIXEL_CLEAR, sizeof lcd.framebuffer); }

void LCD_DrawStart(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, int dir) {
    lcd.xstart = x0;
    lcd.ystart = y0;
    lcd.xend = x1;
    lcd.yend = y1;
    lcd.cur_x = x0;
    if (dir == DRAW_TOP_DOWN) {
        lcd.cur_y = y0;
        lcd.row_step = 1;
    } else if (dir == DRAW_BOTTOM_UP) {
        lcd.cur_y = y1;
        lcd.row_step = -1;
    }
    LCD_PumpEvents();
}

// Window coordinates are signed 16-bit values in unsigned clothing: a shape that starts left of
// or above the screen streams through its off-screen pixels, dropping them one by one.
void LCD_DrawPixel(unsigned color) {
    const int x = static_cast<int16_t>(lcd.cur_x), y = static_cast<int16_t>(lcd.cur_y);
    if (x >= 0 && x < LCD_WIDTH && y >= 0 && y < LCD_HEIGHT) {
        uint8_t *p = &lcd.framebuffer[(y * LCD_WIDTH + x) * 3];
        p[0] = p[1] = p[2] = color ? PIXEL_SET : PIXEL_CLEAR;
    }
    lcd.cur_x++;
    // The comparison is signed so that a window from -3 to 4 works: as unsigned values, 65533
    // would already exceed 4 and wrap after one pixel.
    if (static_cast<int16_t>(lcd.cur_x) > static_cast<int16_t>(lcd.xend)) {
        lcd.cur_x = lcd.xstart;
        lcd.cur_y = static_cast<uint16_t>(lcd.cur_y + lcd.row_step);
    }
}

void LCD_DrawPixelXY(uint16_t x, uint16_t y, unsigned color) {
    lcd.xstart = x;
    lcd.cur_x = x;
    lcd.cur_y = y;
    LCD_DrawPixel(color);
}

void LCD_DrawStop() { lcd.changed = true; }

void LCD_ForceUpdate() {
    if (!lcd.changed) return;
    lcd.changed = false;
    LCD_PresentFrame();
}

void LCD_ResetState() {
    LCD_Clear(0);
    lcd.xstart = lcd.xend = lcd.ystart = lcd.yend = 0;
    lcd.cur_x = lcd.cur_y = 0;
    lcd.row_step = 1;
    lcd.changed = false;
}
