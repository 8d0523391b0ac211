// Bar graphs: a value between two bounds as a filled bar or as a marker on a trim scale.
#include <initializer_list>

#include "display/lcd.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
// Sizes are checked before the casts, because a width of -1 would become 65535 as uint16_t.
void fill(int x, int y, int w, int h, unsigned color) {
    if (w <= 0 || h <= 0) return;
    LCD_FillRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                 static_cast<uint16_t>(h), color);
}

void vline(int x, int y, int h) {
    LCD_DrawFastVLine(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(h), 1);
}
void hline(int x, int y, int w) {
    if (w > 0)
        LCD_DrawFastHLine(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                          static_cast<uint16_t>(w), 1);
}

// Equal bounds would divide by zero: such a graph has a range of one.
int range_of(const GuiBarGraph *g) { return g->max > g->min ? g->max - g->min : 1; }

// Part of the bar that the value does not fill: cleared or painted in the background colour.
void bar_rest(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    // GUI_DrawBackground erases nothing during a full redraw, where the screen has just been
    // cleared.
    if (Display.flags & BAR_TRANSPARENT) {
        GUI_DrawBackground(x, y, w, h);
    } else {
        fill(x, y, w, h, Display.bargraph.bg_color);
    }
}

// Extra ticks at 100 and -100 suit symmetric scales that reach past 100: -125..125 qualifies,
// -100..100 does not since its ends are already there, and 0..125 does not since its bounds differ
// in size.
bool has_hundreds(const GuiBarGraph *g) {
    return g->max > 100 && g->max <= 200 && (g->min < 0 ? -g->min : g->min) == g->max;
}
}  // namespace

unsigned _bargraph_get_color(int32_t) { return 1; }

void _bargraph_trim_horizontal(GuiBarGraph *g, int32_t value) {
    const GuiBox &b = g->box;
    // A position runs from 0 at min to width - 1 at max, so both ends land on border columns. With
    // x = 10, width 51 and bounds -100..100, a value of 50 gives 50 * 150 / 200 = 37: column 47,
    // or 23 when inverted.
    const int f = b.width - 1, range = range_of(g);
    const bool inverted = g->direction == TRIM_INVHORIZONTAL;
    auto place = [&](int p) { return inverted ? b.x + f - p : b.x + p; };
    GUI_DrawBackground(b.x + 1, b.y + 1, b.width - 2, b.height - 2);
    // Each tick is two pixels long: one on the border and one outside the box.
    auto ticks = [&](int col) {
        vline(col, b.y - 1, 2);
        vline(col, b.y + b.height - 1, 2);
    };
    ticks(b.x + f / 2);
    if (has_hundreds(g)) {
        for (int v : {100, -100}) ticks(place(f * (v - g->min) / range));
    }
    const int col = place(f * (value - g->min) / range);
    // At the midpoint of the bounds the marker grows from one column to three.
    if (value == (g->max + g->min) / 2) {
        fill(col - 1, b.y, 3, b.height, _bargraph_get_color(value));
    } else {
        LCD_DrawFastVLine(static_cast<int16_t>(col), static_cast<int16_t>(b.y),
                          static_cast<int16_t>(b.height), _bargraph_get_color(value));
    }
}

void _bargraph_trim_vertical(GuiBarGraph *g, int32_t value) {
    const GuiBox &b = g->box;
    const int gh = b.height - 1, range = range_of(g);
    GUI_DrawBackground(b.x + 1, b.y + 1, b.width - 2, b.height - 2);
    auto ticks = [&](int row) {
        hline(b.x - 1, row, 2);
        hline(b.x + b.width - 1, row, 2);
    };
    ticks(b.y + gh / 2);
    if (has_hundreds(g)) {
        for (int v : {100, -100}) ticks(b.y + gh - gh * (v - g->min) / range);
    }
    // Rows count downwards, so the share is taken off the bottom row: with height 51 and bounds
    // -100..100, a value of 50 lies 37 rows above it.
    const int row = b.y + gh - gh * (value - g->min) / range;
    if (value == (g->max + g->min) / 2) {
        fill(b.x, row - 1, b.width, 3, _bargraph_get_color(value));
    } else {
        LCD_DrawFastHLine(b.x, static_cast<uint16_t>(row), b.width, _bargraph_get_color(value));
    }
}

GuiObject *GUI_CreateBarGraph(GuiBarGraph *g, int x, int y, int width, int height, int min, int max,
                              int kind, GuiBarValueCallback value_cb, void *data) {
    *g = GuiBarGraph{};
    g->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
              static_cast<uint16_t>(height)};
    g->type = OBJ_BARGRAPH;
    // The bounds are narrowed to 16 bits and must lie within -32768..32767.
    g->min = static_cast<int16_t>(min);
    g->max = static_cast<int16_t>(max);
    g->direction = static_cast<uint8_t>(kind);
    g->callback = value_cb;
    g->cb_data = data;
    connect_object(g);
    return g;
}

void GUI_DrawBarGraph(GuiObject *obj) {
    auto *g = static_cast<GuiBarGraph *>(obj);
    const GuiBox &b = obj->box;
    // Relies on the bar kinds having smaller numbers than TRIM_HORIZONTAL and the other trim kinds
    // larger ones.
    const bool trim = g->direction >= TRIM_HORIZONTAL;
    const DisplayBargraph &colors = trim ? Display.trim : Display.bargraph;
    LCD_DrawRect(b.x, b.y, b.width, b.height, colors.outline_color);
    // Without a callback the value is 0. The clamp below keeps bars and markers from running out
    // of the box.
    int32_t value = g->callback ? g->callback(g->cb_data) : 0;
    if (value > g->max) value = g->max;
    if (value < g->min) value = g->min;
    const int range = range_of(g);
    const int iw = b.width - 2, ih = b.height - 2;
    switch (g->direction) {
        case BAR_HORIZONTAL: {
            // The filled part and the rest together cover the interior, so nothing is cleared
            // first. With width 102 and bounds -100..100, a value of 50 fills 150 * 100 / 200 = 75
            // columns and leaves 25.
            int len = static_cast<int>((value - g->min) * iw / range);
            fill(b.x + 1, b.y + 1, len, ih, 1);
            bar_rest(b.x + 1 + len, b.y + 1, iw - len, ih);
            break;
        }
        case BAR_VERTICAL: {
            int len = static_cast<int>((value - g->min) * ih / range);
            // The bar grows from the bottom, so the rest lies above it.
            fill(b.x + 1, b.y + 1 + ih - len, iw, len, 1);
            bar_rest(b.x + 1, b.y + 1, iw, ih - len);
            break;
        }
        case TRIM_HORIZONTAL:
        case TRIM_INVHORIZONTAL: _bargraph_trim_horizontal(g, value); break;
        case TRIM_VERTICAL: _bargraph_trim_vertical(g, value); break;
        default: break;
    }
}
