// XY graphs: a curve sampled from a function over a grid and axes, with marked points.
#include "display/lcd.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Values per box span; an empty span counts as one value.
int span_x(const GuiXYGraph *g) {
    // Both bounds belong to the range, so -100 to 100 spans 201 values. The minimum of 1 keeps the
    // divisions by the span valid.
    return g->max_x + 1 - g->min_x > 0 ? g->max_x + 1 - g->min_x : 1;
}
int span_y(const GuiXYGraph *g) {
    return g->max_y + 1 - g->min_y > 0 ? g->max_y + 1 - g->min_y : 1;
}
}  // namespace

GuiObject *GUI_CreateXYGraph(GuiXYGraph *g, int x, int y, int width, int height, int min_x,
                             int min_y, int max_x, int max_y, int gridx, int gridy,
                             GuiXYValueCallback value_cb, GuiXYPointCallback point_cb,
                             GuiXYTouchCallback touch_cb, void *data) {
    *g = GuiXYGraph{};
    g->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
              static_cast<uint16_t>(height)};
    g->type = OBJ_XYGRAPH;
    g->min_x = static_cast<int16_t>(min_x);
    g->min_y = static_cast<int16_t>(min_y);
    g->max_x = static_cast<int16_t>(max_x);
    g->max_y = static_cast<int16_t>(max_y);
    g->grid_x = static_cast<uint16_t>(gridx);
    g->grid_y = static_cast<uint16_t>(gridy);
    g->callback = value_cb;
    g->point_callback = point_cb;
    g->touch_callback = touch_cb;
    g->cb_data = data;
    connect_object(g);
    return g;
}

void GUI_DrawXYGraph(GuiObject *obj) {
    auto *g = static_cast<GuiXYGraph *>(obj);
    const DisplayXygraph &c = Display.xygraph;
    const int x = obj->box.x, y = obj->box.y, w = obj->box.width, h = obj->box.height;
    if (w == 0 || h == 0) return;
    const int X = span_x(g), Y = span_y(g);
    LCD_FillRect(obj->box.x, obj->box.y, obj->box.width, obj->box.height, c.bg_color);
    if (g->grid_x) {
        // Lines start one grid step inside the lower bound and stop before the upper one. Zero is
        // skipped because the axis is drawn there: from -100 to 100 with a grid of 50, only -50
        // and 50 get lines.
        for (int gx = g->min_x + g->grid_x; gx < g->max_x; gx += g->grid_x) {
            if (gx == 0) continue;
            LCD_DrawFastVLine(static_cast<int16_t>(x + (gx - g->min_x + 1) * w / X),
                              static_cast<int16_t>(y), static_cast<int16_t>(h), c.grid_color);
        }
    }
    if (g->grid_y) {
        for (int gy = g->min_y + g->grid_y; gy < g->max_y; gy += g->grid_y) {
            if (gy == 0) continue;
            LCD_DrawFastHLine(static_cast<uint16_t>(x),
                              static_cast<uint16_t>(y + h - (gy - g->min_y + 1) * h / Y),
                              static_cast<uint16_t>(w), c.grid_color);
        }
    }
    // The axis is drawn only if zero lies strictly inside the range, which also keeps the divisor
    // positive.
    if (g->min_x < 0 && g->max_x > 0)
        LCD_DrawFastVLine(static_cast<int16_t>(x + w * -g->min_x / (g->max_x - g->min_x)),
                          static_cast<int16_t>(y), static_cast<int16_t>(h), c.axis_color);
    if (g->min_y < 0 && g->max_y > 0)
        LCD_DrawFastHLine(static_cast<uint16_t>(x),
                          static_cast<uint16_t>(y + h - h * -g->min_y / (g->max_y - g->min_y)),
                          static_cast<uint16_t>(w), c.axis_color);
    if (g->callback) {
        int last_x = 0, last_y = 0;
        for (int i = 0; i < w; i++) {
            // One sample is taken for each pixel column. With 201 values from -100 on 100 columns,
            // column 99 samples 201 * 99 / 100 - 100 = 98. The product is formed in 64 bits so
            // that it cannot overflow.
            int32_t vx = static_cast<int32_t>(int64_t(X) * i / w + g->min_x);
            // The value is held in 64 bits so that scaling a large one by the height does not
            // overflow before it is limited to the box.
            int64_t vy = g->callback(vx, g->cb_data);
            // A value beyond the bounds is drawn on the box's edge.
            int64_t row = y + h - 1 - (vy - g->min_y) * h / Y;
            int py = static_cast<int>(row < y ? y : row > y + h - 1 ? y + h - 1 : row);
            // The first column has no earlier point to be joined to.
            if (i > 0)
                LCD_DrawLine(static_cast<uint16_t>(last_x), static_cast<uint16_t>(last_y),
                             static_cast<uint16_t>(x + i), static_cast<uint16_t>(py), c.fg_color);
            last_x = x + i;
            last_y = py;
        }
    }
    if (g->point_callback) {
        int32_t px, py;
        // The callback is asked for points 0, 1, 2 and so on until it returns zero, so it must end
        // the series itself.
        for (int i = 0; g->point_callback(&px, &py, i, g->cb_data); i++) {
            int64_t col = x + (int64_t(px) - g->min_x + 1) * w / X;
            int64_t row = y + h - (int64_t(py) - g->min_y + 1) * h / Y;
            // A point is a square of 5 by 5 pixels around its position, cut off at the box. On the
            // first column, 3 of its columns remain; one wholly outside has no width or height
            // left and is skipped.
            int x0 = static_cast<int>(clamp64(col - 2, x, x + w));
            int x1 = static_cast<int>(clamp64(col + 3, x, x + w));
            int y0 = static_cast<int>(clamp64(row - 2, y, y + h));
            int y1 = static_cast<int>(clamp64(row + 3, y, y + h));
            if (x1 > x0 && y1 > y0)
                LCD_FillRect(static_cast<uint16_t>(x0), static_cast<uint16_t>(y0),
                             static_cast<uint16_t>(x1 - x0), static_cast<uint16_t>(y1 - y0),
                             c.point_color);
        }
    }
    // The frame comes last, so that the grid, curve and points cannot cover it.
    if (c.outline_color != c.bg_color)
        LCD_DrawRect(obj->box.x, obj->box.y, obj->box.width, obj->box.height, c.outline_color);
}

int GUI_TouchXYGraph(GuiObject *obj, const GuiPoint *coords, int press_type) {
    auto *g = static_cast<GuiXYGraph *>(obj);
    // Without a touch callback, or with a negative press type, the touch is reported as not
    // handled.
    if (!g->touch_callback || !coords || press_type < 0) return 0;
    const GuiBox &b = obj->box;
    if (b.width == 0 || b.height == 0) return 0;
    // Turns the pixel back into values, with y counted from the bottom row up. For -100 to 100 on
    // 100 columns, column 50 gives 50 * 201 / 100 - 100 = 0. Empty boxes were turned away above,
    // since width and height are divisors here.
    int32_t vx = g->min_x + (coords->x - b.x) * span_x(g) / b.width;
    int32_t vy = (b.y + b.height - coords->y - 1) * span_y(g) / b.height + g->min_y;
    // The graph is redrawn only when the callback accepts the point.
    if (!g->touch_callback(vx, vy, g->cb_data)) return 0;
    _GUI_Redraw(obj);
    return 1;
}
