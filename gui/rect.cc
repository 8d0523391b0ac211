// Rectangles: a filled or framed box, with an optional drawing of the page's own on top.
#include "display/lcd.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

// The descriptor is copied into the object, but data is kept as a bare pointer and handed to
// draw_cb at each draw, so what it points to must outlive the rectangle.
GuiObject *GUI_CreateRectCB(GuiRect *rect, int x, int y, int width, int height,
                            const LabelDesc *desc, GuiRectCallback draw_cb, const void *data) {
    *rect = GuiRect{};
    rect->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                 static_cast<uint16_t>(height)};
    rect->type = OBJ_RECT;
    rect->desc = *desc;
    rect->draw_callback = draw_cb;
    rect->cb_data = data;
    connect_object(rect);
    return rect;
}

GuiObject *GUI_CreateRect(GuiRect *rect, int x, int y, int width, int height,
                          const LabelDesc *desc) {
    return GUI_CreateRectCB(rect, x, y, width, height, desc, nullptr, nullptr);
}

void GUI_DrawRect(GuiObject *obj) {
    auto *rect = static_cast<GuiRect *>(obj);
    const GuiBox &b = obj->box;
    const bool outline = rect->desc.style == STYLE_OUTLINE;
    // An outline box has no fill of its own, so the page background is restored first to erase
    // what stood there.
    if (outline) {
        GUI_DrawBackground(b.x, b.y, b.width, b.height);
    } else {
        LCD_FillRect(b.x, b.y, b.width, b.height, rect->desc.fill_color);
    }
    // A filled box whose two colours are equal needs no frame. The callback runs last, so its
    // drawing covers both fill and frame.
    if (outline || rect->desc.fill_color != rect->desc.outline_color)
        LCD_DrawRect(b.x, b.y, b.width, b.height, rect->desc.outline_color);
    if (rect->draw_callback) rect->draw_callback(obj, rect->cb_data);
}
