// Scroll bars: a 4-pixel column with a thumb at the current position.
#include "display/lcd.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
constexpr int THUMB_HEIGHT = 6;
constexpr uint8_t STATE_ABOVE = 1;
constexpr uint8_t STATE_BELOW = 4;
// Marks a press that has already scrolled by holding, so that its release is consumed without a
// further step.
constexpr uint8_t STATE_LONG = 0x80;

void scroll(GuiScrollbar *bar, int dir) {
    if (!bar->callback) return;
    int pos = bar->callback(bar->cb_data, bar->cur_pos, dir, bar->parent);
    // The callback decides the new position; a negative or unchanged one leaves the bar as it is.
    if (pos >= 0 && pos != bar->cur_pos) {
        bar->cur_pos = static_cast<uint8_t>(pos);
        _GUI_Redraw(bar);
    }
}
}  // namespace

GuiObject *GUI_CreateScrollbar(GuiScrollbar *bar, int x, int y, int height, int num_items,
                               void *data, GuiScrollCallback scroll_cb, GuiObject *parent) {
    *bar = GuiScrollbar{};
    bar->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), SCROLLBAR_WIDTH,
                static_cast<uint16_t>(height)};
    bar->type = OBJ_SCROLLBAR;
    bar->num_items = static_cast<uint8_t>(num_items);
    bar->cb_data = data;
    bar->callback = scroll_cb;
    bar->parent = parent;
    connect_object(bar);
    return bar;
}

void GUI_SetScrollbar(GuiScrollbar *bar, int pos) {
    if (bar->cur_pos == pos) return;
    bar->cur_pos = static_cast<uint8_t>(pos);
    _GUI_Redraw(bar);
}

int GUI_GetScrollbarNumItems(GuiScrollbar *bar) { return bar->num_items; }

void GUI_DrawScrollbar(GuiObject *obj) {
    auto *bar = static_cast<GuiScrollbar *>(obj);
    if (bar->num_items < 2) return;
    const GuiBox &b = obj->box;
    GUI_DrawBackground(b.x, b.y, b.width, b.height);
    LCD_DrawRect(b.x, b.y, b.width, b.height, 0xFFFF);
    int pos = bar->cur_pos < bar->num_items ? bar->cur_pos : bar->num_items - 1;
    int travel = b.height > THUMB_HEIGHT ? b.height - THUMB_HEIGHT : 0;
    // Position 0 puts the thumb at the top and the last position at the bottom. With height 46 and
    // 10 items the travel is 40, so position 3 lies 120 / 9 = 13 pixels down. The early return for
    // fewer than two items keeps the divisor above zero.
    int y = b.y + pos * travel / (bar->num_items - 1);
    LCD_FillRect(b.x, static_cast<uint16_t>(y), b.width, THUMB_HEIGHT, 1);
}

// A short press only notes the side touched and the step of one follows on release, while a long
// press scrolls by two at once.
int GUI_TouchScrollbar(GuiObject *obj, const GuiPoint *coords, int press_type) {
    auto *bar = static_cast<GuiScrollbar *>(obj);
    if (press_type == PRESS_RELEASE) {
        uint8_t state = bar->state;
        bar->state = 0;
        if (state == STATE_ABOVE) scroll(bar, -1);
        if (state == STATE_BELOW) scroll(bar, 1);
        return state != 0;
    }
    // With fewer than two positions there is no thumb and nothing to move to.
    if (bar->num_items < 2) return 0;
    const GuiBox &b = obj->box;
    int travel = b.height > 12 ? b.height - 12 : 0;
    // The boundary moves from 6 pixels below the top to 6 above the bottom, so both sides can be
    // touched at either end: with height 46 it runs from 6 to 40.
    int boundary = b.y + bar->cur_pos * travel / (bar->num_items - 1) + THUMB_HEIGHT;
    bool above = coords->y < boundary;
    if (press_type == 0) {
        bar->state = above ? STATE_ABOVE : STATE_BELOW;
    } else {
        scroll(bar, above ? -2 : 2);
        bar->state = STATE_LONG;
    }
    return 1;
}
