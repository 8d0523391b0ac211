// The reorder screen. It lays its objects over the caller's screen, holds the page-change lock
// while it is shown and takes the navigation buttons at priority for its own stepping and Exit.
#include "pages/reorder_list.h"

#include "config/display.h"
#include "config/language.h"
#include "core/buttons.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "pages/pages.h"

namespace {
// Laid over the shared objects area, so these are valid only from PAGE_ShowReorderList until
// close.
struct ReorderObjs {
    GuiButton up;
    GuiButton down;
    GuiTextSelect copy_sel;
    GuiButton copy;
    GuiButton insert;
    GuiButton remove;
    GuiButton save;
    GuiListbox list;
};

struct ReorderState {
    ReorderReturnCB return_cb;
    ReorderTextCB text_cb;
    // The caller's own array, edited in place. It needs room for `maximum` entries and must
    // outlive the screen; leaving with Exit does not undo the edits in it.
    uint8_t *list;
    uint8_t count;
    uint8_t current;
    uint8_t maximum;  // places shown; insertion is on when it exceeds the count given
    uint8_t copyto;
    uint8_t insertion;
    ButtonAction action;
} rl;

ReorderObjs *objs() { return PAGE_Objs<ReorderObjs>(); }

const char *text_cb(GuiObject *, const void *data) { return _tr(static_cast<const char *>(data)); }

// The list box shows `maximum` rows, so the caller's text function can be handed 0 for a place
// past the count, as well as REORDER_EMPTY for an inserted one.
const char *list_text_cb(int entry, void *) { return rl.text_cb(rl.list[entry]); }

void select_current() {
    GUI_ListBoxSelect(&objs()->list, rl.current);
    GUI_Redraw(&objs()->list);
}

void list_select_cb(GuiObject *, int entry, void *) {
    // Rows past the count hold no entry; the highlight goes back to the current one.
    if (entry < 0 || entry >= rl.count) {
        GUI_ListBoxSelect(&objs()->list, rl.current);
        return;
    }
    rl.current = static_cast<uint8_t>(entry);
    rl.copyto = rl.current;
    GUI_Redraw(&objs()->copy_sel);
}

const char *copy_sel_cb(GuiObject *, int dir, void *) {
    rl.copyto =
        static_cast<uint8_t>(GUI_TextSelectHelper(rl.copyto, 0, rl.count - 1, dir, 1, 5, nullptr));
    return rl.text_cb(rl.list[rl.copyto]);
}

void swap(int a, int b) {
    uint8_t t = rl.list[a];
    rl.list[a] = rl.list[b];
    rl.list[b] = t;
}

// The callback and the lock are released before return_cb runs, so that the caller can build a
// screen or change pages from it. Saving calls return_cb twice, first with the list and then with
// nullptr; Exit gives only the nullptr call. The first call must not open another reorder list,
// because that would overwrite rl before the second.
void close(bool save) {
    BUTTON_UnregisterCallback(&rl.action);
    PAGE_RemoveAllObjects();
    PAGE_SetModal(0);
    if (save) rl.return_cb(rl.list);
    rl.return_cb(nullptr);
}

void press_cb(GuiObject *obj, const void *) {
    ReorderObjs *o = objs();
    if (obj == &o->up) {
        if (rl.current == 0) return;
        swap(rl.current, rl.current - 1);
        rl.current--;
    } else if (obj == &o->down) {
        if (rl.current + 1 >= rl.count) return;
        swap(rl.current, rl.current + 1);
        rl.current++;
    } else if (obj == &o->copy) {
        if (rl.copyto == rl.current) return;
        // Overwrites the target and leaves the count alone: copying place 0 to place 2 turns 1,2,3
        // into 1,2,1.
        rl.list[rl.copyto] = rl.list[rl.current];
    } else if (obj == &o->insert) {
        if (rl.count >= rl.maximum) return;
        // Shifts from the end down so that no entry is overwritten before it is moved. With 1,2,3
        // and current 1, the result is 1,empty,2,3; current becomes 2 and so stays on the same
        // entry.
        for (int i = rl.count; i > rl.current; i--) rl.list[i] = rl.list[i - 1];
        rl.list[rl.current] = REORDER_EMPTY;
        rl.count++;
        rl.current++;
    } else if (obj == &o->remove) {
        // The last remaining entry cannot be removed, which keeps current and copyto on a real
        // place.
        if (rl.count < 2) return;
        for (int i = rl.current; i < rl.count - 1; i++) rl.list[i] = rl.list[i + 1];
        rl.count--;
        // Clears the freed place, keeping the rule that places past the count hold 0. Removing the
        // last of 1,2,3 leaves 1,2,0 and moves current from 2 to 1.
        rl.list[rl.count] = 0;
        if (rl.current >= rl.count) rl.current = static_cast<uint8_t>(rl.count - 1);
        if (rl.copyto >= rl.count) rl.copyto = rl.current;
    } else if (obj == &o->save) {
        close(true);
        return;
    }
    GUI_Redraw(&o->copy_sel);
    select_current();
}

unsigned action_cb(uint32_t buttons, unsigned flags, void *) {
    if (!(flags & (BUTTON_PRESS | BUTTON_LONGPRESS)) || (flags & BUTTON_RELEASE)) return 1;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        close(false);
        return 1;
    }
    ReorderObjs *o = objs();
    // Left and Right are taken here while the copy target is selected, stepping it through
    // copy_sel_cb. Other presses return 0 and are left to the GUI.
    if (GUI_GetSelected() == &o->copy_sel &&
        (buttons & (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT)))) {
        copy_sel_cb(&o->copy_sel, (buttons & CHAN_ButtonMask(BUT_LEFT)) ? 1 : -1, nullptr);
        GUI_Redraw(&o->copy_sel);
        return 1;
    }
    return 0;
}
}  // namespace

void PAGE_ShowReorderList(uint8_t *list, uint8_t count, uint8_t selected, uint8_t maximum,
                          ReorderTextCB text_cb_, ReorderReturnCB return_cb) {
    rl.return_cb = return_cb;
    rl.text_cb = text_cb_;
    rl.list = list;
    rl.count = count;
    rl.insertion = maximum != 0;
    // Never below the count: a maximum of 3 for 5 entries becomes 5, and inserting is then
    // possible only after a removal. A maximum of 0 hides the insert and remove buttons.
    rl.maximum = maximum < count ? count : maximum;
    rl.current = selected < count ? selected : 0;
    rl.copyto = rl.current;
    // Each entry starts as its own position counted from 1, so the finished list tells the caller
    // where each place came from: moving the first of three down gives 2,1,3.
    for (int i = 0; i < rl.maximum; i++) list[i] = i < count ? static_cast<uint8_t>(i + 1) : 0;

    PAGE_RemoveAllObjects();
    PAGE_SetModal(1);
    ReorderObjs *o = PAGE_NewObjs<ReorderObjs>();
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    int lh = Display.metrics.line_height;
    GUI_CreateButtonPlateText(&o->up, 0, 0, 25, lh, desc, text_cb, press_cb, "Up");
    GUI_CreateButtonPlateText(&o->down, 27, 0, 25, lh, desc, text_cb, press_cb, "Dn");
    GUI_CreateTextSelectPlate(&o->copy_sel, 0, lh, 55, lh, desc, nullptr, copy_sel_cb, nullptr);
    GUI_CreateButtonPlateText(&o->copy, 0, 2 * lh, 55, lh, desc, text_cb, press_cb, "Copy To");
    int last_row = 2 * lh;
    if (rl.insertion) {
        last_row = 3 * lh;
        GUI_CreateButtonPlateText(&o->insert, 0, last_row, 25, lh, desc, nullptr, press_cb, "+");
        GUI_CreateButtonPlateText(&o->remove, 27, last_row, 25, lh, desc, nullptr, press_cb, "-");
    }
    // Sits one line and a pixel below the last row used: with a line height of 12 that is y = 37,
    // or 49 when the insert row is present.
    GUI_CreateButtonPlateText(&o->save, 0, 1 + lh + last_row, 55, lh, desc, text_cb, press_cb,
                              "Save");
    GUI_CreateListBoxPlateText(&o->list, 58, 0, 69, LCD_HEIGHT, rl.maximum, rl.current, desc, 1,
                               list_text_cb, list_select_cb, nullptr, nullptr);
    // Keeps the navigation keys on the buttons; the highlight in the list follows rl.current
    // through select_current instead.
    GUI_SetSelectable(&o->list, 0);
    GUI_SetSelected(&o->up);
    // Drops the caller's page handler, and close does not restore it, so the caller has to install
    // its own again when it rebuilds its screen.
    PAGE_SetActionCB(nullptr);
    BUTTON_RegisterCallback(&rl.action,
                            CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) |
                                CHAN_ButtonMask(BUT_DOWN) | CHAN_ButtonMask(BUT_UP) |
                                CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT),
                            BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_PRIORITY, action_cb, nullptr);
}

uint8_t REORDER_Current() { return rl.current; }
uint8_t REORDER_CopyTarget() { return rl.copyto; }
uint8_t REORDER_Count() { return rl.count; }
