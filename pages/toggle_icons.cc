// Toggle icons: their numbering over the four icon files, and the chooser on which the user
// picks the icon of each position of a toggle element's switch.
#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "core/inputs.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "gui/gui.h"
#include "pages/dialogs.h"
#include "pages/layout_pages.h"
#include "pages/main_page.h"
#include "pages/pages.h"

namespace {
constexpr int NUM_TOGGLE_FILES = 4;
constexpr int ICON_W = 8, ICON_H = 11;
constexpr int ICONS_PER_ROW = 8;
// Also the distance between columns in row_cb: the eighth icon starts at 22 + 12 * 7 = 106.
constexpr int ROW_H = 12;
constexpr int MAX_ROWS_SHOWN = 5;
constexpr int MAX_POSITIONS = 3;
constexpr int LIST_X = 22, LIST_W = 106;

constexpr const char *toggle_files[NUM_TOGGLE_FILES] = {
    "media/toggle0.bmp",
    "media/toggle1.bmp",
    "media/toggle2.bmp",
    "media/toggle3.bmp",
};
constexpr const char *tglidx[MAX_POSITIONS] = {"0:", "1:", "2:"};

// Icons per file, one byte each (file f in bits 8f..8f+7); 0 until read.
uint32_t count;
// The position being edited, from 0 up to and including the number of positions; the last value is
// the unlabelled one, on which a press stores nothing.
uint8_t current_toggleicon;

struct ToggleObjs {
    GuiButton revert;
    GuiRect divider;
    GuiLabel position[MAX_POSITIONS];
    GuiImage shown[MAX_POSITIONS];
    GuiScrollable scrollable;
    GuiImage icon[MAX_ROWS_SHOWN][ICONS_PER_ROW];
};

// Created once by TGLICO_Select and kept while show_iconsel_page rebuilds the objects, so "Revert"
// goes back to the icons from when the chooser was opened.
struct ToggleState {
    uint8_t saved[MAX_POSITIONS];
    uint8_t elem;
    uint8_t positions;
    // The icon number behind each image shown. The images get pointers into this table as their
    // data, which is how icon_press_cb learns what was pressed.
    uint8_t icon_no[MAX_ROWS_SHOWN][ICONS_PER_ROW];
    // Written by row_cb and read by getobj_cb, as the last row may be only partly filled.
    uint8_t icons_in_row[MAX_ROWS_SHOWN];
    char header[SOURCE_NAME_SIZE];
};

ToggleObjs *objs() { return PAGE_Objs<ToggleObjs>(); }
ToggleState *state() { return PAGE_State<ToggleState>(); }

unsigned file_icons(unsigned file) {
    // The files are measured on the first call and the result kept. As 0 stands for "not read",
    // the files are measured again on the next call if none of them holds an icon.
    if (!count) {
        for (unsigned f = 0; f < NUM_TOGGLE_FILES; f++) {
            uint16_t w = 0, h = 0;
            // A file is one strip of icons side by side, so its width gives the number: 80 pixels
            // make 10 icons. A file that cannot be read counts as empty.
            unsigned n = LCD_ImageDimensions(toggle_files[f], &w, &h) ? w / ICON_W : 0;
            if (n > 64) n = 64;  // an icon number has 6 bits for the index
            count |= n << (8 * f);
        }
    }
    // The file must be below 4, since shifting a 32-bit value by 32 or more is undefined.
    return (count >> (8 * file)) & 0xFF;
}

void show_iconsel_page(int position, bool keep_selection = false);

void icon_press_cb(GuiObject *, int press_type, const void *data) {
    if (press_type != PRESS_RELEASE) return;
    ToggleState *st = state();
    int p = current_toggleicon;
    // The unlabelled position past the last one has no icon slot of its own.
    if (p < st->positions && p < MAX_POSITIONS)
        Model.elem[st->elem].extra[p] = *static_cast<const uint8_t *>(data);
    // The rebuild shows the new icon beside its position and keeps the selection in the list.
    show_iconsel_page(p, true);
}

int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    ToggleObjs *o = objs();
    ToggleState *st = state();
    // Icon 0 exists only if the first file has icons; otherwise the list starts with the first
    // icon of the next file that has some.
    int icon = file_icons(0) ? 0 : get_next_icon(0);
    // Icon numbers have gaps between files, so the row's first icon is found by stepping and not
    // by multiplying. With 10 icons in file 0 and 3 in file 1, row 1 skips eight and holds 8, 9,
    // 64, 65 and 66.
    for (int skip = absrow * ICONS_PER_ROW; skip > 0 && icon >= 0; skip--)
        icon = get_next_icon(icon);
    int n = 0;
    for (; n < ICONS_PER_ROW && icon >= 0; n++) {
        st->icon_no[relrow][n] = static_cast<uint8_t>(icon);
        uint16_t x_off = 0;
        const char *file = TGLICO_GetImage(static_cast<unsigned>(icon), &x_off);
        GUI_CreateImageOffset(&o->icon[relrow][n], LIST_X + ROW_H * n, y, ICON_W, ICON_H, x_off, 0,
                              file, icon_press_cb, &st->icon_no[relrow][n]);
        icon = get_next_icon(icon);
    }
    st->icons_in_row[relrow] = static_cast<uint8_t>(n);
    return n;
}

// The image of a shown row at column `col`; -1 or a column past the row's icons gives the last
// one the row holds.
GuiObject *getobj_cb(int relrow, int col, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    int n = state()->icons_in_row[relrow];
    if (n == 0) return nullptr;
    if (col < 0 || col >= n) col = n - 1;
    return &objs()->icon[relrow][col];
}

const char *revert_text_cb(GuiObject *, const void *) { return _tr("Revert"); }

void revert_cb(GuiObject *, const void *) {
    ToggleState *st = state();
    // Restores the icons of all positions, not just the one being edited.
    std::memcpy(Model.elem[st->elem].extra, st->saved, sizeof st->saved);
    show_iconsel_page(0);
}

const char *position_text_cb(GuiObject *, const void *data) {
    return static_cast<const char *>(data);
}

unsigned toggle_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    // Up and down go round n + 1 values, the unlabelled one included: with two positions, down
    // runs 0, 1, 2 and back to 0.
    const int n = state()->positions;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        PAGE_MainLayoutInit(-1);
    } else if (buttons & CHAN_ButtonMask(BUT_UP)) {
        show_iconsel_page(current_toggleicon == 0 ? n : current_toggleicon - 1, true);
    } else if (buttons & CHAN_ButtonMask(BUT_DOWN)) {
        show_iconsel_page(current_toggleicon >= n ? 0 : current_toggleicon + 1, true);
    } else if (buttons & CHAN_ButtonMask(BUT_LEFT)) {
        // At an end with no further object the selection stays where it is.
        if (GuiObject *obj = GUI_GetPrevSelectable(GUI_GetSelected())) GUI_SetSelected(obj);
    } else if (buttons & CHAN_ButtonMask(BUT_RIGHT)) {
        if (GuiObject *obj = GUI_GetNextSelectable(GUI_GetSelected())) GUI_SetSelected(obj);
    } else {
        return 0;
    }
    return 1;
}

// keep_selection: a rebuild of the chooser itself stays on the icon selected, scrolled as it was.
void show_iconsel_page(int position, bool keep_selection) {
    ToggleState *st = state();
    // The selection and its offset have to be read before the objects are removed below.
    GuiObject *selected = keep_selection ? GUI_GetSelected() : nullptr;
    // Only an object inside the list has a row offset; if "Revert" was selected there is none to
    // restore.
    const bool keep_icon = selected && (selected->flags & OBJF_IN_SCROLLABLE);
    const int icon_offset =
        keep_icon ? GUI_ScrollableGetObjRowOffset(&objs()->scrollable, selected) : 0;
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(toggle_action_cb);
    PAGE_SetModal(0);
    ToggleObjs *o = PAGE_NewObjs<ToggleObjs>();
    current_toggleicon = static_cast<uint8_t>(position);
    const LayoutElem &elem = Model.elem[st->elem];
    INPUT_SourceNameAbbrevSwitch(st->header, elem.src & 0x7F);
    PAGE_ShowHeader(st->header);

    const int header_h = Display.metrics.header_height;
    const int widget_h = Display.metrics.header_widget_height;
    LabelDesc desc = labelDesc;
    desc.style = STYLE_CENTER;
    GUI_CreateButtonPlateText(&o->revert, 78, 0, 50, widget_h, &desc, revert_text_cb, revert_cb,
                              nullptr);
    GUI_CreateRect(&o->divider, 20, widget_h, 1, LCD_HEIGHT - header_h, &desc);
    // The same local description is reused, now inverted, to mark the label of the position being
    // edited.
    desc.style = STYLE_INVERTED;
    for (int b = 0; b < st->positions && b < MAX_POSITIONS; b++) {
        const int y = header_h + 5 + 13 * b;
        GUI_CreateLabelBox(&o->position[b], 0, y, 9, ICON_H,
                           b == position ? &desc : &Display.label[LABEL_DEFAULT], position_text_cb,
                           nullptr, tglidx[b]);
        uint16_t x_off = 0;
        const char *file = TGLICO_GetImage(elem.extra[b], &x_off);
        GUI_CreateImageOffset(&o->shown[b], 10, y, ICON_W, ICON_H, x_off, 0, file, nullptr,
                              nullptr);
    }
    // As many whole rows as fit below the header, capped because the icon arrays have
    // MAX_ROWS_SHOWN rows.
    int rows = (62 - header_h) / ROW_H;
    if (rows > MAX_ROWS_SHOWN) rows = MAX_ROWS_SHOWN;
    GUI_CreateScrollable(&o->scrollable, LIST_X, header_h + 1, LIST_W, rows * ROW_H, ROW_H,
                         (get_toggle_icon_count() + ICONS_PER_ROW - 1) / ICONS_PER_ROW, row_cb,
                         getobj_cb, nullptr,
                         reinterpret_cast<void *>(static_cast<intptr_t>(position)));
    if (keep_icon) GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, icon_offset));
    PAGE_SelectFirstObject();
}
}  // namespace

int get_toggle_icon_count() {
    int total = 0;
    for (unsigned f = 0; f < NUM_TOGGLE_FILES; f++) total += static_cast<int>(file_icons(f));
    return total;
}

// An icon number holds the file above bit 5 and the index within it in the low 6 bits. After a
// file's last icon it goes on with index 0 of the next file that is not empty: with 10 icons in
// file 0, number 9 is followed by 64 if file 1 has any. After the last icon the result is -1.
int get_next_icon(int icon) {
    unsigned file = static_cast<unsigned>(icon) >> 6, index = (icon & 0x3F) + 1;
    if (index < file_icons(file)) return static_cast<int>((file << 6) | index);
    for (file++; file < NUM_TOGGLE_FILES; file++) {
        if (file_icons(file)) return static_cast<int>(file << 6);
    }
    return -1;
}

void TGLICO_Select(GuiObject *, const void *data) {
    // The element's index itself travels in the pointer value; it is not an address to read from.
    unsigned index = static_cast<unsigned>(reinterpret_cast<intptr_t>(data));
    if (index >= NUM_ELEMS) return;
    if (Model.elem[index].src == 0) {  // the icons are per position of a source
        PAGE_ShowWarning(nullptr, _tr("Choose a source\nfirst"));
        return;
    }
    ToggleState *st = PAGE_NewState<ToggleState>();
    st->elem = static_cast<uint8_t>(index);
    // Saved before the chooser opens, as each press on an icon writes to the model at once.
    std::memcpy(st->saved, Model.elem[index].extra, sizeof st->saved);
    int n = INPUT_NumSwitchPos(Model.elem[index].src & 0x7F);
    // The number of positions is held between 2 and 3, so at least two are offered and the
    // three-entry arrays are not exceeded.
    if (n < 2) n = 2;
    if (n > MAX_POSITIONS) n = MAX_POSITIONS;
    st->positions = static_cast<uint8_t>(n);
    show_iconsel_page(0);
}

void TGLICO_ResetState() {
    // Makes file_icons measure the files again on its next call.
    count = 0;
    current_toggleicon = 0;
}
