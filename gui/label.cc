// Labels, and the text-in-a-box drawing that every text-bearing widget shares.
#include "display/lcd.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
// Joins n points, given relative to x and y, with n - 1 lines.
void polyline(int x, int y, const int (*pts)[2], int n) {
    for (int i = 0; i + 1 < n; i++)
        LCD_DrawLine(static_cast<uint16_t>(x + pts[i][0]), static_cast<uint16_t>(y + pts[i][1]),
                     static_cast<uint16_t>(x + pts[i + 1][0]),
                     static_cast<uint16_t>(y + pts[i + 1][1]), 1);
}

void fill(int x, int y, int w, int h, unsigned color) {
    LCD_FillRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                 static_cast<uint16_t>(h), color);
}

void brackets(int x, int y, int w, int h) {
    // A box more than twice as high as it is wide gets its brackets at the top and bottom, others
    // at the sides: 10x30 gives 20 < 30, so top and bottom; 40x12 gets left and right.
    if (2 * w < h) {
        const int top[4][2] = {{0, 2}, {2, 0}, {w - 3, 0}, {w - 1, 2}};
        const int bottom[4][2] = {{0, h - 3}, {2, h - 1}, {w - 3, h - 1}, {w - 1, h - 3}};
        polyline(x, y, top, 4);
        polyline(x, y, bottom, 4);
    } else {
        const int left[4][2] = {{2, 0}, {0, 2}, {0, h - 3}, {2, h - 1}};
        const int right[4][2] = {{w - 3, 0}, {w - 1, 2}, {w - 1, h - 3}, {w - 3, h - 1}};
        polyline(x, y, left, 4);
        polyline(x, y, right, 4);
    }
}
}  // namespace

void GUI_DrawLabelHelper(int x, int y, int w, int h, const char *text, const LabelDesc *desc,
                         int is_selected) {
    if (!text) text = "";
    // Set before measuring, since the size depends on the font; the print at the end relies on it
    // too.
    LCD_SetFont(desc->font);
    uint16_t tw16, th16;
    LCD_GetStringDimensions(text, &tw16, &th16);
    // The extra column is the one-pixel gap that left-aligned text keeps from the edge of the box.
    // A width or height of 0 then takes the size of the text, and this must be settled before the
    // background is cleared.
    int tw = tw16 + 1, th = th16;
    if (w == 0) w = tw;
    if (h == 0) h = th;
    GUI_DrawBackground(x, y, w, h);

    const LabelStyle style = desc->style;
    const bool framed =
        style == STYLE_SQUAREBOX || style == STYLE_ROUNDBOX || style == STYLE_BRACKETS;
    // An unselected box is an outline, or a solid square when it has a fill colour; selecting it
    // makes it solid in each of the three styles.
    if (framed && !is_selected) {
        if (style == STYLE_SQUAREBOX) {
            if (desc->fill_color == 0) {
                LCD_DrawRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                             static_cast<uint16_t>(w), static_cast<uint16_t>(h), 1);
            } else {
                fill(x, y, w, h, desc->fill_color);
            }
        } else if (style == STYLE_ROUNDBOX) {
            LCD_DrawRoundRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                              static_cast<uint16_t>(w), static_cast<uint16_t>(h), 3, 1);
        } else {
            brackets(x, y, w, h);
        }
    } else if (framed) {
        // Boxes narrower than 5 pixels get a plain fill instead of corners of radius 3.
        if (style == STYLE_SQUAREBOX || w < 5) {
            fill(x, y, w, h, 1);
        } else {
            LCD_FillRoundRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                              static_cast<uint16_t>(w), static_cast<uint16_t>(h), 3, 1);
        }
    } else if (style == STYLE_INVERTED || is_selected) {
        fill(x, y, w, h, 0xFFFF);
    } else if (style == STYLE_FILL) {
        fill(x, y, w, h, desc->fill_color);
    }

    // With x 0, w 50 and a text of 19 pixels, tw is 20: right alignment starts at 30, centring at
    // 1 + 31 / 2 = 16, and the left styles at 1. A text too wide to centre starts at the left as
    // well.
    int tx;
    if (style == STYLE_RIGHT) {
        tx = x + w - tw;
    } else if (tw < w && style != STYLE_NONE && style != STYLE_LEFT && style != STYLE_UNDERLINE) {
        tx = x + 1 + (w - tw + 1) / 2;
    } else {
        tx = x + 1;
    }
    int ty = y + (h - th + 1) / 2;
    if (style == STYLE_UNDERLINE) {
        // Cancels the one-pixel gap so that text and line both start at the left edge of the box.
        // The line spans the full width on the last row of the text.
        tx -= 1;
        LCD_DrawFastHLine(static_cast<uint16_t>(tx), static_cast<uint16_t>(ty + th - 1),
                          static_cast<uint16_t>(w), 1);
    }
    const bool inverse = style == STYLE_INVERTED || is_selected;
    // The selected and inverted backgrounds are filled with set pixels, so the text takes the
    // complement of its colour to stand out.
    LCD_SetFontColor(inverse ? static_cast<uint16_t>(~desc->font_color) : desc->font_color);
    LCD_PrintStringXY(static_cast<unsigned>(tx), static_cast<unsigned>(ty), text);
}

GuiObject *GUI_CreateLabelBox(GuiLabel *label, int x, int y, int width, int height,
                              const LabelDesc *desc, GuiTextCallback text_cb,
                              GuiPressCallback press_cb, const void *data) {
    *label = GuiLabel{};
    label->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                  static_cast<uint16_t>(height)};
    label->type = OBJ_LABEL;
    if (press_cb) label->flags |= OBJF_SELECTABLE;
    label->desc = *desc;
    // Without a fixed size there is no box to frame or centre in, so the style falls back to plain
    // text. Underlining is kept, as it works with the measured width.
    if ((width == 0 || height == 0) && label->desc.style != STYLE_UNDERLINE)
        label->desc.style = STYLE_NONE;
    if (label->desc.font == 0) label->desc.font = Display.label[LABEL_DEFAULT].font;
    label->text_callback = text_cb;
    label->press_callback = press_cb;
    label->cb_data = data;
    connect_object(label);
    return label;
}

void GUI_DrawLabel(GuiObject *obj) {
    auto *label = static_cast<GuiLabel *>(obj);
    // Without a text callback, cb_data is itself the string. A label with a press callback hands
    // it the same pointer.
    const char *text = label->text_callback ? label->text_callback(obj, label->cb_data)
                                            : static_cast<const char *>(label->cb_data);
    GUI_DrawLabelHelper(obj->box.x, obj->box.y, obj->box.width, obj->box.height, text, &label->desc,
                        obj == objSELECTED);
}

int GUI_TouchLabel(GuiObject *obj, const GuiPoint *, int press_type) {
    auto *label = static_cast<GuiLabel *>(obj);
    if (label->press_callback) label->press_callback(obj, press_type, label->cb_data);
    return 1;
}

void GUI_SetLabelDesc(GuiLabel *label, const LabelDesc *desc) {
    const LabelDesc &d = label->desc;
    // The comparison must come before the copy: d refers to the label's own descriptor, which the
    // assignment below overwrites. An equal descriptor causes no redraw.
    bool differs = d.font != desc->font || d.style != desc->style ||
                   d.font_color != desc->font_color || d.fill_color != desc->fill_color ||
                   d.outline_color != desc->outline_color;
    label->desc = *desc;
    if (differs) _GUI_Redraw(label);
}
