// Drawing primitives on top of the streamed pixel writer. Straight lines and filled areas open one
// window and stream into it; only slanted lines, circles and dashes position every pixel.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/lcd.h"

namespace {

// State of the midpoint circle, shared by the outline and fill loops.
struct CircleStep {
    // f tells whether the midpoint between the next two candidate pixels lies inside the circle
    // (negative) or not; ddF_x and ddF_y are its running increments, so no step needs a
    // multiplication. (x, y) is the offset from the centre within one eighth of the circle.
    int f, ddF_x, ddF_y, x, y;
};

CircleStep start_circle(int r) { return {1 - r, 1, -2 * r, 0, r}; }

// Moves one column on, and one row inwards when f is not negative. From r = 3 the state starts at
// (0, 3) with f = -2, then gives (1, 3) with f = 1 and (2, 2), where the callers' loops end
// because x is no longer below y.
void _calcCircleHelper(CircleStep &s) {
    if (s.f >= 0) {
        s.y--;
        s.ddF_y += 2;
        s.f += s.ddF_y;
    }
    s.x++;
    s.ddF_x += 2;
    s.f += s.ddF_x;
}

// Negative coordinates wrap to 16 bits here and are read back as signed by LCD_DrawPixel, so -1
// travels as 65535 and is clipped.
void pixel(int x, int y, unsigned color) {
    LCD_DrawPixelXY(static_cast<uint16_t>(x), static_cast<uint16_t>(y), color);
}

void start(int x0, int y0, int x1, int y1) {
    LCD_DrawStart(static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(x1),
                  static_cast<uint16_t>(y1), DRAW_TOP_DOWN);
}

void hline(int x, int y, int w, unsigned color) {
    // The test must come before the cast: a width of -1 would turn into 65535 pixels.
    if (w > 0)
        LCD_DrawFastHLine(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                          static_cast<uint16_t>(w), color);
}

void vline(int x, int y, int h, unsigned color) {
    if (h > 0)
        LCD_DrawFastVLine(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(h),
                          color);
}

// Draws quarter arcs: bit 1 is top left, 2 top right, 4 bottom right and 8 bottom left. The state
// advances before the first plot, so the points straight above, below and beside the centre are
// left to the caller's edges. A radius of 0 draws nothing.
void drawCircleHelper(int x0, int y0, int r, unsigned corners, unsigned color) {
    start(x0 - r, y0 - r, x0 + r, y0 + r);
    CircleStep s = start_circle(r);
    while (s.x < s.y) {
        _calcCircleHelper(s);
        if (corners & 1) {
            pixel(x0 - s.y, y0 - s.x, color);
            pixel(x0 - s.x, y0 - s.y, color);
        }
        if (corners & 2) {
            pixel(x0 + s.x, y0 - s.y, color);
            pixel(x0 + s.y, y0 - s.x, color);
        }
        if (corners & 4) {
            pixel(x0 + s.x, y0 + s.y, color);
            pixel(x0 + s.y, y0 + s.x, color);
        }
        if (corners & 8) {
            pixel(x0 - s.y, y0 + s.x, color);
            pixel(x0 - s.x, y0 + s.y, color);
        }
    }
    LCD_DrawStop();
}

// Bit 1 fills the right half, bit 2 the left half; delta stretches every column downwards.
void fillCircleHelper(int x0, int y0, int r, unsigned corners, int delta, unsigned color) {
    CircleStep s = start_circle(r);
    while (s.x < s.y) {
        // Stepping first means column x0 itself is not drawn for larger radii, so callers cover
        // it. Each step then fills two columns per side, one for each eighth of the circle.
        _calcCircleHelper(s);
        if (corners & 1) {
            vline(x0 + s.x, y0 - s.y, 2 * s.y + 1 + delta, color);
            vline(x0 + s.y, y0 - s.x, 2 * s.x + 1 + delta, color);
        }
        if (corners & 2) {
            vline(x0 - s.x, y0 - s.y, 2 * s.y + 1 + delta, color);
            vline(x0 - s.y, y0 - s.x, 2 * s.x + 1 + delta, color);
        }
    }
}

// A corner radius beyond half the box would turn the edges inside out; such a box is drawn as
// the pill or circle that the largest fitting radius gives.
int fit_radius(int w, int h, int r) {
    // A 10 x 6 box asked for radius 5 gets 3, which keeps the straight edge lengths w - 2r and h -
    // 2r from going negative.
    int limit = (w < h ? w : h) / 2;
    return r < limit ? r : limit;
}

}  // namespace

void LCD_DrawFastVLine(int16_t x, int16_t y, int16_t h, unsigned color) {
    // Leaving before the window opens also leaves the changed flag alone, so an empty line causes
    // no new frame.
    if (h <= 0) return;
    // The window is one column wide, so the cursor wraps after each pixel and the stream runs
    // straight down.
    start(x, y, x, y + h - 1);
    for (int i = 0; i < h; i++) LCD_DrawPixel(color);
    LCD_DrawStop();
}

void LCD_DrawFastHLine(uint16_t x, uint16_t y, uint16_t w, unsigned color) {
    if (w == 0) return;
    start(x, y, x + w - 1, y);
    for (int i = 0; i < w; i++) LCD_DrawPixel(color);
    LCD_DrawStop();
}

void LCD_DrawDashedHLine(int16_t x, int16_t y, int16_t w, int16_t space, unsigned color) {
    if (w <= 0 || space <= 0) return;
    start(x, y, x + w - 1, y);
    // With w = 10 and space = 3, offsets 3 to 5 and 9 are drawn; gap pixels keep what they had.
    for (int i = 0; i < w; i++)
        if ((i / space) & 1) pixel(x + i, y, color);
    LCD_DrawStop();
}

void LCD_DrawDashedVLine(int16_t x, int16_t y, int16_t h, int16_t space, unsigned color) {
    if (h <= 0 || space <= 0) return;
    start(x, y, x, y + h - 1);
    for (int i = 0; i < h; i++)
        if ((i / space) & 1) pixel(x, y + i, color);
    LCD_DrawStop();
}

void LCD_DrawLine(uint16_t x0_in, uint16_t y0_in, uint16_t x1_in, uint16_t y1_in, unsigned color) {
    int x0 = static_cast<int16_t>(x0_in), y0 = static_cast<int16_t>(y0_in);
    int x1 = static_cast<int16_t>(x1_in), y1 = static_cast<int16_t>(y1_in);
    start(x0, y0, x1, y1);
    bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    // Swapping the axes of a steep line makes the loop follow the longer distance, so the line has
    // no gaps. It also keeps dy within dx, so one correction of err per step is enough.
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    // Going from the smaller coordinate upwards gives the same pixels whichever end the caller
    // names first.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int dx = x1 - x0;
    int dy = std::abs(y1 - y0);
    // Starting at half of dx centres the steps. From (0, 0) to (4, 2), err starts at 2 and the
    // rows come out as 0, 0, 1, 1, 2.
    int err = dx / 2;
    int ystep = y0 < y1 ? 1 : -1;
    for (int x = x0, y = y0; x <= x1; x++) {
        if (steep)
            pixel(y, x, color);
        else
            pixel(x, y, color);
        err -= dy;
        if (err < 0) {
            y += ystep;
            err += dx;
        }
    }
    LCD_DrawStop();
}

void LCD_DrawRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, unsigned color) {
    // Without this a zero width would still draw the columns x and x - 1.
    if (w == 0 || h == 0) return;
    LCD_DrawFastHLine(x, y, w, color);
    LCD_DrawFastHLine(x, y + h - 1, w, color);
    vline(x, y, h, color);
    vline(x + w - 1, y, h, color);
}

void LCD_FillRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, unsigned color) {
    if (w == 0 || h == 0) return;
    start(x, y, x + w - 1, y + h - 1);
    const int x0 = static_cast<int16_t>(x), y0 = static_cast<int16_t>(y);
    // With x = 0 and w = 40000 the end column 39999 reads back as -25537, so the stream wraps
    // after each pixel and filling whole rows would give another picture.
    if (x0 + w - 1 > INT16_MAX || y0 + h - 1 > INT16_MAX) {
        // A window whose far edge wraps round: the streamed writer's own rules.
        for (long i = 0, n = long(w) * h; i < n; i++) LCD_DrawPixel(color);
    } else {
        // The pixels the stream would set, written a row at a time; the cursor ends where the
        // stream would leave it.
        const int left = x0 < 0 ? 0 : x0, right = x0 + w > LCD_WIDTH ? LCD_WIDTH : x0 + w;
        const int top = y0 < 0 ? 0 : y0, bottom = y0 + h > LCD_HEIGHT ? LCD_HEIGHT : y0 + h;
        const uint8_t level = color ? PIXEL_SET : PIXEL_CLEAR;
        // The test left < right guards the size cast: a box at x = -5 with w = 3 gives left 0 and
        // right -2, and the negative length would become a huge size.
        for (int row = top; left < right && row < bottom; row++)
            std::memset(&lcd.framebuffer[(row * LCD_WIDTH + left) * 3], level,
                        static_cast<size_t>(right - left) * 3);
        lcd.cur_x = x;
        lcd.cur_y = static_cast<uint16_t>(y + h);
    }
    LCD_DrawStop();
}

void LCD_DrawRoundRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t r_in,
                       unsigned color) {
    if (w == 0 || h == 0) return;
    int r = fit_radius(w, h, r_in);
    // The straight edges stop r short of each corner and supply the end points the arcs omit.
    // Right and bottom arc centres have an extra - 1 because the last column is x + w - 1.
    hline(x + r, y, w - 2 * r, color);
    hline(x + r, y + h - 1, w - 2 * r, color);
    vline(x, y + r, h - 2 * r, color);
    vline(x + w - 1, y + r, h - 2 * r, color);
    drawCircleHelper(x + r, y + r, r, 1, color);
    drawCircleHelper(x + w - r - 1, y + r, r, 2, color);
    drawCircleHelper(x + w - r - 1, y + h - r - 1, r, 4, color);
    drawCircleHelper(x + r, y + h - r - 1, r, 8, color);
}

void LCD_FillRoundRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t r_in,
                       unsigned color) {
    if (w == 0 || h == 0) return;
    int r = fit_radius(w, h, r_in);
    // The middle block includes both centre columns. When w is 2r it is empty, and each half
    // covers the other's centre column instead. With h = 20 and r = 4, delta is 11, so the tallest
    // side columns are 8 + 1 + 11 = 20 pixels, the full height.
    LCD_FillRect(x + r, y, w - 2 * r, h, color);
    fillCircleHelper(x + w - r - 1, y + r, r, 1, h - 2 * r - 1, color);
    fillCircleHelper(x + r, y + r, r, 2, h - 2 * r - 1, color);
}

void LCD_DrawCircle(uint16_t x0_in, uint16_t y0_in, uint16_t r_in, unsigned color) {
    int x0 = static_cast<int16_t>(x0_in), y0 = static_cast<int16_t>(y0_in), r = r_in;
    start(x0 - r, y0 - r, x0 + r, y0 + r);
    // The four axis points are plotted here because the loop advances before it plots. With r = 0
    // they all fall on the centre and the loop does not run.
    pixel(x0, y0 + r, color);
    pixel(x0, y0 - r, color);
    pixel(x0 + r, y0, color);
    pixel(x0 - r, y0, color);
    CircleStep s = start_circle(r);
    while (s.x < s.y) {
        _calcCircleHelper(s);
        pixel(x0 + s.x, y0 + s.y, color);
        pixel(x0 - s.x, y0 + s.y, color);
        pixel(x0 + s.x, y0 - s.y, color);
        pixel(x0 - s.x, y0 - s.y, color);
        pixel(x0 + s.y, y0 + s.x, color);
        pixel(x0 - s.y, y0 + s.x, color);
        pixel(x0 + s.y, y0 - s.x, color);
        pixel(x0 - s.y, y0 - s.x, color);
    }
    LCD_DrawStop();
}

void LCD_FillCircle(uint16_t x0, uint16_t y0, uint16_t r, unsigned color) {
    // The centre column, which the helper leaves out; for r = 0 it is the whole circle, one pixel.
    vline(x0, y0 - r, 2 * r + 1, color);
    fillCircleHelper(x0, y0, r, 3, 0, color);
}

void LCD_DrawTriangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                      unsigned color) {
    LCD_DrawLine(x0, y0, x1, y1, color);
    LCD_DrawLine(x1, y1, x2, y2, color);
    LCD_DrawLine(x2, y2, x0, y0, color);
}

namespace {
// Both ends are included and may come in either order, since the long edge can lie on either side
// of the triangle.
void span(long a, long b, long y, unsigned color) {
    if (a > b) std::swap(a, b);
    hline(int(a), int(y), int(b - a + 1), color);
}
}  // namespace

void LCD_FillTriangle(uint16_t x0_in, uint16_t y0_in, uint16_t x1_in, uint16_t y1_in,
                      uint16_t x2_in, uint16_t y2_in, unsigned color) {
    int16_t x0 = static_cast<int16_t>(x0_in), y0 = static_cast<int16_t>(y0_in);
    int16_t x1 = static_cast<int16_t>(x1_in), y1 = static_cast<int16_t>(y1_in);
    int16_t x2 = static_cast<int16_t>(x2_in), y2 = static_cast<int16_t>(y2_in);
    // Three exchanges sort the corners so that y0 <= y1 <= y2, each taking its x along; the edge
    // arithmetic below depends on this order.
    if (y0 > y1) std::swap(y0, y1), std::swap(x0, x1);
    if (y1 > y2) std::swap(y2, y1), std::swap(x2, x1);
    if (y0 > y1) std::swap(y0, y1), std::swap(x0, x1);

    // All corners share one row, so dy02 would be a zero divisor; one span from the smallest to
    // the largest x replaces the loops.
    if (y0 == y2) {
        long a = x0, b = x0;
        for (long xi : {long(x1), long(x2)}) {
            if (xi < a) a = xi;
            if (xi > b) b = xi;
        }
        span(a, b, y0, color);
        return;
    }
    // 64-bit accumulators: the products of 16-bit distances do not fit 32 bits.
    const long dx01 = long(x1) - x0, dy01 = long(y1) - y0, dx02 = long(x2) - x0,
               dy02 = long(y2) - y0, dx12 = long(x2) - x1, dy12 = long(y2) - y1;
    long sa = 0, sb = 0;
    // Row y1 goes to the lower loop unless the bottom is flat. A flat bottom thus never divides by
    // dy12 = 0, and a flat top skips the upper loop and its dy01 = 0.
    long last = y1 == y2 ? y1 : y1 - 1;
    long y = y0;
    for (; y <= last; y++) {
        long a = x0 + sa / dy01, b = x0 + sb / dy02;
        sa += dx01;
        sb += dx02;
        span(a, b, y, color);
    }
    // The short edge restarts at corner 1 while the long edge continues from corner 0. For (0, 0),
    // (6, 2), (0, 4) the spans are 1, 4, 7, 4 and 1 pixels wide.
    sa = dx12 * (y - y1);
    sb = dx02 * (y - y0);
    for (; y <= y2; y++) {
        long a = x1 + sa / dy12, b = x0 + sb / dy02;
        sa += dx12;
        sb += dx02;
        span(a, b, y, color);
    }
}
