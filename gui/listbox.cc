// List boxes: a self-drawing list of text entries with its own navigation buttons.
#include "display/lcd.h"
#include "display/lcd_string.h"
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
// This pair decides both which buttons are registered and which ones the handler moves by, so the
// two can't drift apart.
uint32_t next_button(const GuiListbox *lb) {
    return CHAN_ButtonMask(lb->style == 1 || lb->desc_missing ? BUT_RIGHT : BUT_DOWN);
}
uint32_t prev_button(const GuiListbox *lb) {
    return CHAN_ButtonMask(lb->style == 1 || lb->desc_missing ? BUT_LEFT : BUT_UP);
}

void select_entry(GuiListbox *lb) {
    // The callback runs before the list is marked for redraw, with selected_entry already updated.
    if (lb->select_cb) lb->select_cb(lb, lb->selected_entry, lb->cb_data);
    _GUI_Redraw(lb);
}

unsigned listbox_buttons(uint32_t button, unsigned flags, void *data) {
    auto *lb = static_cast<GuiListbox *>(data);
    // A dialog over the list takes the buttons: the list must not move behind it.
    if (GUI_IsModal()) return 0;
    if (flags & BUTTON_RELEASE) return 1;
    if (button & next_button(lb)) {
        // The selection stops at the last entry without wrapping, and the button still counts as
        // handled. In an empty list the limit is -1, so nothing moves.
        if (lb->selected_entry < lb->item_count - 1) {
            lb->selected_entry++;
            // The page follows by one row: with 4 rows and top 0, moving from entry 3 to 4 gives 4
            // >= 0 + 4, and top becomes 1.
            if (lb->selected_entry >= lb->top_entry + lb->entries_per_page) {
                lb->top_entry++;
                GUI_SetScrollbar(&lb->scrollbar, lb->top_entry);
            }
            select_entry(lb);
        }
        return 1;
    }
    if (button & prev_button(lb)) {
        if (lb->selected_entry > 0) {
            lb->selected_entry--;
            if (lb->selected_entry < lb->top_entry) {
                lb->top_entry = static_cast<uint8_t>(lb->selected_entry);
                GUI_SetScrollbar(&lb->scrollbar, lb->top_entry);
            }
            select_entry(lb);
        }
        return 1;
    }
    if (gui_button(button, BUT_ENTER)) {
        // The arrows work without this test, but Enter needs the list to be the selected object;
        // otherwise it is left to others.
        if (objSELECTED != lb) return 0;
        // A short Enter comes here too: longpress_cb takes precedence, and select_cb is the
        // fallback when there is none.
        if (lb->longpress_cb) {
            lb->longpress_cb(lb, lb->selected_entry, lb->cb_data);
        } else if (lb->select_cb) {
            lb->select_cb(lb, lb->selected_entry, lb->cb_data);
        }
        return 1;
    }
    return 0;
}

int scroll_cb(void *data, int, int dir, GuiObject *) {
    auto *lb = static_cast<GuiListbox *>(data);
    // The highest top that still fills the page: 10 entries at 4 per page give 6. A page down from
    // top 4 would reach 8 and is cut to 6. A list that fits gets 0, as its page equals its item
    // count.
    const int last_top = lb->item_count - lb->entries_per_page;
    int top = lb->top_entry;
    if (dir > 0) {
        top += dir >= 2 ? lb->entries_per_page : 1;
        if (top > last_top) top = last_top;
    } else if (dir < 0) {
        top -= dir <= -2 ? lb->entries_per_page : 1;
        if (top < 0) top = 0;
    }
    lb->top_entry = static_cast<uint8_t>(top);
    // The selection is pulled to the nearest visible row. Paging up from top 6 to 2 with entry 7
    // selected and 4 rows moves it to 5. The callback then runs even if the selection stayed where
    // it was.
    if (lb->selected_entry < top) lb->selected_entry = static_cast<int16_t>(top);
    if (lb->selected_entry >= top + lb->entries_per_page)
        lb->selected_entry = static_cast<int16_t>(top + lb->entries_per_page - 1);
    GUI_ListBoxSelect(lb, lb->selected_entry);
    return lb->top_entry;
}

// Leaves the measured font set in the display.
int text_height(uint8_t font) {
    LCD_SetFont(font);
    uint16_t w, h;
    LCD_GetStringDimensions("A", &w, &h);
    return h;
}
}  // namespace

GuiObject *GUI_CreateListBoxPlateText(GuiListbox *lb, int x, int y, int width, int height,
                                      int item_count, int selected, const LabelDesc *desc,
                                      int style, GuiListTextCallback string_cb,
                                      GuiListEntryCallback select_cb, GuiListEntryCallback press_cb,
                                      void *data) {
    *lb = GuiListbox{};
    lb->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
               static_cast<uint16_t>(height)};
    lb->type = OBJ_LISTBOX;
    lb->flags = OBJF_SELECTABLE;
    connect_object(lb);
    int entry_height, per_page;
    if (desc) {
        lb->desc = *desc;
        entry_height = text_height(lb->desc.font);
        // A font that is missing measures 0 rows: one pixel per entry instead of a division by 0.
        if (entry_height < 1) entry_height = 1;
        per_page = height / entry_height;
    } else {
        lb->desc_missing = 1;
        lb->desc = Display.label[LABEL_DEFAULT];
        if (Display.listbox.font) lb->desc.font = Display.listbox.font;
        entry_height = text_height(lb->desc.font) + 1;
        // Rows here are one pixel taller than the font, and two spare pixels are allowed for the
        // page: height 40 with a font of 7 gives 42 / 8 = 5 rows.
        per_page = (height + 2) / entry_height;
    }
    lb->entry_height = static_cast<uint8_t>(entry_height);
    // The count and the top entry are kept in 8 bits, so a list can have up to 255 entries.
    lb->item_count = static_cast<uint8_t>(item_count);
    lb->style = static_cast<uint8_t>(style);
    lb->string_cb = string_cb;
    lb->select_cb = select_cb;
    lb->longpress_cb = press_cb;
    lb->cb_data = data;
    int range = 0, top = 0;
    const bool fits = item_count <= per_page;
    if (!fits) {
        // With 10 entries and 4 rows, range is 6: the top can be 0 to 6, the seven positions given
        // to the scrollbar as range + 1. Selecting 8 starts at top 6, selecting 3 at 3 - 2 = 1,
        // and selecting 1 is raised from -1 to 0.
        range = item_count - per_page;
        if (selected < 0) {
            top = 0;
        } else if (selected >= range) {
            top = range;
        } else {
            top = selected - per_page / 2;
            if (top < 0) top = 0;
        }
        // The bar takes the right columns; the entries keep clear of them.
        lb->box.width =
            static_cast<uint16_t>(width > SCROLLBAR_WIDTH ? width - SCROLLBAR_WIDTH : 0);
    } else {
        // Shrinking the page to the item count makes the tests for scrolling come out as "nothing
        // to scroll".
        per_page = item_count;
    }
    lb->entries_per_page = static_cast<uint8_t>(per_page);
    lb->top_entry = static_cast<uint8_t>(top);
    lb->selected_entry = static_cast<int16_t>(selected);
    // Created even when the list fits and then hidden, so the rest of the code can use it without
    // asking. Its place comes from the full width, not from the narrowed box.
    GUI_CreateScrollbar(&lb->scrollbar, x + width - SCROLLBAR_WIDTH, y, height, range + 1, lb,
                        scroll_cb, lb);
    GUI_SetScrollbar(&lb->scrollbar, top);
    if (fits) GUI_SetHidden(&lb->scrollbar, 1);
    // The same buttons the handler moves by: without a descriptor that is Left/Right in any style.
    uint32_t buttons = next_button(lb) | prev_button(lb);
    BUTTON_RegisterCallback(&lb->action, buttons | CHAN_ButtonMask(BUT_ENTER),
                            BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_PRIORITY, listbox_buttons, lb);
    return lb;
}

GuiObject *GUI_CreateListBox(GuiListbox *lb, int x, int y, int width, int height, int item_count,
                             int selected, GuiListTextCallback string_cb,
                             GuiListEntryCallback select_cb, GuiListEntryCallback press_cb,
                             void *data) {
    return GUI_CreateListBoxPlateText(lb, x, y, width, height, item_count, selected, nullptr, 1,
                                      string_cb, select_cb, press_cb, data);
}

void GUI_ListboxRelease(GuiListbox *lb) {
    BUTTON_UnregisterCallback(&lb->action);
    // The scrollbar lives inside the list box, so it must leave the object list before that memory
    // is reused.
    if (lb->scrollbar.flags & OBJF_USED) GUI_RemoveObj(&lb->scrollbar);
}

// Leaves top_entry alone, so the caller must pick an entry on the visible page; one outside it is
// selected but drawn without a highlight.
void GUI_ListBoxSelect(GuiListbox *lb, int entry) {
    lb->selected_entry = static_cast<int16_t>(entry);
    select_entry(lb);
}

void GUI_DrawListbox(GuiObject *obj, int redraw_all) {
    auto *lb = static_cast<GuiListbox *>(obj);
    GUI_SetHidden(&lb->scrollbar, lb->item_count <= lb->entries_per_page);
    const GuiBox &b = obj->box;
    if (redraw_all) GUI_DrawBackground(b.x, b.y, b.width, b.height);
    const bool selected = obj == objSELECTED;
    // A selection of -1 or one off the page gets no highlight. On the visible page it is a solid
    // bar when the list is the selected object, and an outline otherwise.
    const int row = lb->selected_entry - lb->top_entry;
    if (lb->selected_entry >= 0 && row >= 0 && row < lb->entries_per_page) {
        uint16_t y = static_cast<uint16_t>(b.y + row * lb->entry_height);
        if (selected) {
            LCD_FillRect(b.x, y, b.width, lb->entry_height, 1);
        } else {
            LCD_DrawRect(b.x, y, b.width, lb->entry_height, 1);
        }
    }
    LCD_SetFont(lb->desc.font);
    for (int i = 0; i < lb->entries_per_page && lb->top_entry + i < lb->item_count; i++) {
        int entry = lb->top_entry + i;
        const char *text = lb->string_cb ? lb->string_cb(entry, lb->cb_data) : "";
        // Text on the solid bar is printed in 0, or it would vanish into the fill.
        LCD_SetFontColor(selected && entry == lb->selected_entry ? 0 : 1);
        LCD_PrintStringXY(b.x, static_cast<unsigned>(b.y + i * lb->entry_height + 1),
                          text ? text : "");
    }
}

int GUI_TouchListbox(GuiObject *obj, const GuiPoint *coords, int press_type) {
    auto *lb = static_cast<GuiListbox *>(obj);
    if (press_type == PRESS_RELEASE) return 0;
    const GuiBox &b = obj->box;
    for (int i = 0; i < lb->entries_per_page && lb->top_entry + i < lb->item_count; i++) {
        int top = b.y + i * lb->entry_height;
        if (coords->y < top || coords->y >= top + lb->entry_height) continue;
        int entry = lb->top_entry + i;
        // A touch on another entry selects it; holding on the entry that is already selected calls
        // longpress_cb. A short touch there changes nothing but still counts as handled.
        if (entry == lb->selected_entry) {
            if (press_type > 0 && lb->longpress_cb) lb->longpress_cb(lb, entry, lb->cb_data);
        } else {
            GUI_ListBoxSelect(lb, entry);
        }
        return 1;
    }
    return 0;
}
