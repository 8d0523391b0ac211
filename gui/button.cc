// Buttons: a framed text that runs its action when the press ends.
#include "display/lcd.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

// Fills in a button and links it into the object list, from where the refresh calls GUI_DrawButton
// and a finished press calls press_callback. The data pointer goes to both callbacks; without a
// text callback it is itself the text, so it must then point to a string. The font is taken from
// the default label at creation, and GUI_CreateButtonPlateText replaces it together with the size.
GuiObject *GUI_CreateButton(GuiButton *button, int x, int y, int type, GuiTextCallback text_cb,
                            GuiButtonCallback press_cb, const void *data) {
    *button = GuiButton{};
    // Only type 0 exists on this display; any other number gets its size.
    (void)type;
    button->image = &image_map[0];
    button->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), button->image->width,
                   button->image->height};
    button->type = OBJ_BUTTON;
    button->flags = OBJF_TRANSPARENT | OBJF_SELECTABLE;
    button->desc.font = Display.label[LABEL_DEFAULT].font;
    button->text_callback = text_cb;
    button->press_callback = press_cb;
    button->cb_data = data;
    button->enabled = 1;
    connect_object(button);
    return button;
}

GuiObject *GUI_CreateButtonPlateText(GuiButton *button, int x, int y, int width, int height,
                                     const LabelDesc *desc, GuiTextCallback text_cb,
                                     GuiButtonCallback press_cb, const void *data) {
    GUI_CreateButton(button, x, y, BUTTON_90, text_cb, press_cb, data);
    button->desc = *desc;
    // A width or height of 0 makes GUI_DrawButton use the measured text size, while the box itself
    // stays 0.
    button->box.width = static_cast<uint16_t>(width);
    button->box.height = static_cast<uint16_t>(height);
    return button;
}

void GUI_DrawButton(GuiObject *obj) {
    auto *button = static_cast<GuiButton *>(obj);
    // The font must be open before the text is measured.
    LCD_SetFont(button->desc.font);
    const char *text = button->text_callback ? button->text_callback(obj, button->cb_data)
                                             : static_cast<const char *>(button->cb_data);
    if (!text) text = "";
    uint16_t tw, th;
    LCD_GetStringDimensions(text, &tw, &th);
    const GuiBox &b = obj->box;
    uint16_t w = b.width ? b.width : tw;
    uint16_t h = b.height ? b.height : th;
    if (obj == objSELECTED) {
        LCD_FillRoundRect(b.x, b.y, w, h, 3, 1);
        LCD_SetFontColor(0);
    } else {
        LCD_FillRoundRect(b.x, b.y, w, h, 3, 0);
        if (button->enabled) LCD_DrawRoundRect(b.x, b.y, w, h, 3, 1);
        LCD_SetFontColor(0xFFFF);
    }
    // The measured width includes one pixel of spacing at the end. In a box 60 wide, a text of 20
    // starts at 21, leaving 20 free columns on either side of its 19 visible ones.
    int tx = tw < b.width ? b.x + (b.width - tw) / 2 + 1 : b.x + 1;
    int ty = th < b.height ? b.y + (b.height - th) / 2 + 1 : b.y;
    LCD_PrintStringXY(static_cast<unsigned>(tx), static_cast<unsigned>(ty), text);
}

void GUI_ButtonEnable(GuiButton *button, int enable) {
    // Reduced to 0 or 1 so that a repeated call with another nonzero number causes no redraw.
    uint8_t value = enable ? 1 : 0;
    if (button->enabled == value) return;
    button->enabled = value;
    _GUI_Redraw(button);
}

int GUI_IsButtonEnabled(GuiButton *button) { return button->enabled; }
int GUI_ButtonWidth(int) { return image_map[0].width; }
int GUI_ButtonHeight(int) { return image_map[0].height; }
