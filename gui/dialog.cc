// Dialogs: a framed message over the page with Ok and/or Cancel, holding the buttons while open.
#include "config/language.h"
#include "display/lcd.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
constexpr int BUTTON_W = 37;
constexpr int BUTTON_H = 15;

// The object selected before the dialog opened, and the one a closing dialog is about to
// select again; both are forgotten when that object is removed.
GuiObject *previous_selected_obj;
GuiObject *restore_selection;

const char *ok_text(GuiObject *, const void *) { return _tr("Ok"); }
const char *cancel_text(GuiObject *, const void *) { return _tr("Cancel"); }
void ok_cb(GuiObject *, const void *data) {
    DialogClose(static_cast<GuiDialog *>(const_cast<void *>(data)), 1);
}
void cancel_cb(GuiObject *, const void *data) {
    DialogClose(static_cast<GuiDialog *>(const_cast<void *>(data)), 0);
}
}  // namespace

void GUI_ResetDialog() { previous_selected_obj = restore_selection = nullptr; }

void GUI_DialogObjectRemoved(GuiObject *obj) {
    if (obj == previous_selected_obj) previous_selected_obj = nullptr;
    if (obj == restore_selection) restore_selection = nullptr;
}

GuiObject *GUI_CreateDialog(GuiDialog *dialog, int x, int y, int width, int height,
                            const char *title, GuiDialogTextCallback string_cb,
                            GuiDialogCloseCallback close_cb, int buttons, void *data) {
    // One dialog at a time: a second would leave the first one's buttons captured forever.
    if (objDIALOG) return nullptr;
    *dialog = GuiDialog{};
    dialog->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                   static_cast<uint16_t>(height)};
    dialog->type = OBJ_DIALOG;
    dialog->flags = OBJF_MODAL;
    connect_object(dialog);
    dialog->txtbox.x = static_cast<uint16_t>(x + 10);
    dialog->title = title;
    dialog->string_cb = string_cb;
    dialog->close_cb = close_cb;
    dialog->cbData = data;

    const int by = y + height - BUTTON_H - 3;
    GuiObject *last = nullptr;
    switch (buttons) {
        case DLG_OK_CANCEL:
            GUI_CreateButton(&dialog->but1, x + (width - 2 * BUTTON_W) / 2 - 1, by, BUTTON_90,
                             ok_text, ok_cb, dialog);
            last = GUI_CreateButton(&dialog->but2, x + width / 2 + 1, by, BUTTON_90, cancel_text,
                                    cancel_cb, dialog);
            break;
        case DLG_OK:
            last = GUI_CreateButton(&dialog->but1, x + (width - BUTTON_W) / 2, by, BUTTON_90,
                                    ok_text, ok_cb, dialog);
            break;
        case DLG_CANCEL:
            last = GUI_CreateButton(&dialog->but1, x + (width - BUTTON_W) / 2, by, BUTTON_90,
                                    cancel_text, cancel_cb, dialog);
            break;
        default: break;
    }
    objDIALOG = dialog;
    GUI_HandleModalButtons(1);
    previous_selected_obj = objSELECTED;
    // Without buttons nothing is selected: Enter and Exit must not reach the page behind.
    objSELECTED = last;
    objModalButton = last;
    return dialog;
}

void GUI_DialogDrawBackground(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    LCD_FillRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                 static_cast<uint16_t>(h), 0);
}

void GUI_DrawDialog(GuiObject *obj) {
    auto *dialog = static_cast<GuiDialog *>(obj);
    const GuiBox &b = obj->box;
    GuiBox &t = dialog->txtbox;
    // During a full redraw the screen behind was cleared: the frame must be drawn again too.
    if (t.width && t.height && !FullRedraw) {
        GUI_DrawBackground(t.x, t.y, t.width, t.height);
    } else {
        GUI_DrawBackground(b.x, b.y, b.width, b.height);
        LCD_DrawRoundRect(b.x, b.y, b.width, b.height, 3, 1);
        LCD_DrawRoundRect(static_cast<uint16_t>(b.x + 1), static_cast<uint16_t>(b.y + 1),
                          static_cast<uint16_t>(b.width - 2), static_cast<uint16_t>(b.height - 2),
                          3, 1);
    }
    const char *text = dialog->string_cb ? dialog->string_cb(obj, dialog->cbData)
                                         : static_cast<const char *>(dialog->cbData);
    if (!text) text = "";
    const LabelDesc &body = Display.label[LABEL_DIALOGBODY];
    LCD_SetFont(body.font ? body.font : Display.label[LABEL_DEFAULT].font);
    LCD_SetFontColor(body.font_color);
    uint16_t tw, th;
    LCD_GetStringDimensions(text, &tw, &th);
    t.width = tw;
    t.height = th;
    int row = b.y + (b.height - th - BUTTON_H) / 2;
    t.y = static_cast<uint16_t>(row);
    LCD_PrintStringXY(t.x, static_cast<unsigned>(row), text);
}

void DialogClose(GuiDialog *dialog, int result) {
    if (!(dialog->flags & OBJF_USED)) return;
    restore_selection = previous_selected_obj;
    previous_selected_obj = nullptr;
    GuiDialogCloseCallback close_cb = dialog->close_cb;
    void *data = dialog->string_cb ? dialog->cbData : nullptr;
    GUI_RemoveObj(dialog);
    if (close_cb) close_cb(result, data);
    // The close function may have removed that object (a page change): it stays unselected.
    GuiObject *previous = restore_selection;
    restore_selection = nullptr;
    if (!previous) return;
    if (objDIALOG) {
        // The close function opened the next dialog: that one gives the selection back.
        if (!previous_selected_obj) previous_selected_obj = previous;
    } else {
        GUI_SetSelected(previous);
    }
}
