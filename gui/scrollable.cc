// Scrollable containers: a window onto a list of rows whose objects exist only while the rows
// are shown; the selection walks the rows and the window follows it.
#include "gui/gui.h"
#include "gui/gui_int.h"

namespace {
// Height of a row in units of row_height; without a size callback each row is one unit high.
int row_size(GuiScrollable *s, int row) { return s->size_cb ? s->size_cb(row, s->data) : 1; }

// The top row that shows row `req` when moving in `dir` (0 a jump, > 0 down, < 0 up).
int adjust_row(GuiScrollable *s, int req, int dir) {
    // Rows are counted from req downwards until the window is full; lines left over are filled
    // with rows above, so the last page stays full. With 10 single rows and 4 lines, req 8 finds 2
    // rows, has 2 lines left and gives top 6.
    const int lines = s->max_visible_rows, count = s->num_items;
    if (req < 0) req = 0;
    if (req > count) req = count;
    int taken = 0, end = req;
    while (end < count && lines - taken > 0) taken += row_size(s, end++);
    int left = lines - taken;
    int top = req;
    if (left < 0) {
        // The last row counted does not fit whole. On a jump or upwards it is left out; downwards,
        // if the step was to reveal it, it becomes the bottom row and the top is found from there.
        // With 4 lines, top 0 and row 4 two units high, a step down has req 1 and end 5, then
        // walks back over rows 4, 3 and 2 to top 2.
        if (dir <= 0) {
            left += row_size(s, end - 1);
        } else if (end - 1 < s->visible_rows + s->top_row + dir) {
            top = end;
            left = lines;
        }
    }
    while (top > 0 && left > 0) left -= row_size(s, --top);
    if (dir <= 0 && top - left == req) return req;
    // A negative rest means that the uppermost row pulled in does not fit whole, so the window
    // starts one row later.
    return left < 0 && top < req ? top + 1 : top;
}

// Index of obj among the selectable row objects, -1 if it is none of them.
int selectable_index(GuiScrollable *s, GuiObject *obj) {
    int i = 0;
    for (GuiObject *o = s->head; o; o = o->next) {
        if (!(o->flags & OBJF_SELECTABLE)) continue;
        if (o == obj) return i;
        i++;
    }
    return -1;
}

GuiObject *selectable_at(GuiScrollable *s, int index) {
    int i = 0;
    for (GuiObject *o = s->head; o; o = o->next) {
        if (!(o->flags & OBJF_SELECTABLE)) continue;
        if (i++ == index) return o;
    }
    return nullptr;
}

// Row objects have a list of their own. The global head points at it during the removal and is put
// back afterwards, so the page's other objects stay linked.
void remove_rows(GuiScrollable *s) {
    GuiObject *main_head = objHEAD;
    objHEAD = s->head;
    while (objHEAD) GUI_RemoveObj(objHEAD);
    s->head = nullptr;
    objHEAD = main_head;
}

// Shows the rows from `row` on (see adjust_row); returns the index that the selected row object
// has in the new rows (-1 when it was no row object).
int create_scrollable_objs(GuiScrollable *s, int row, int dir) {
    // The selection has to be taken as an index before the rows are rebuilt, because the old
    // objects are gone afterwards.
    int sel = selectable_index(s, objSELECTED);
    // Row 0 with a direction means a step relative to the present top; a real jump to row 0 passes
    // dir 0.
    if (row == 0 && dir != 0) row = s->top_row + dir;
    const int new_top = adjust_row(s, row, dir);
    const int delta = new_top - s->top_row;
    if (s->head && delta == 0) return sel;

    const int old_visible = s->visible_rows, old_selectable = s->num_selectable;
    s->top_row = static_cast<uint8_t>(new_top);
    const uint8_t redraw = FullRedraw;
    remove_rows(s);
    FullRedraw = redraw;

    GuiObject *main_head = objHEAD;
    // With an empty global list, the objects made by row_cb collect apart from the page's and can
    // become s->head as a whole.
    objHEAD = nullptr;
    const int bottom = s->box.y + s->box.height;
    int y = s->box.y, r = s->top_row, index = 0, selectable = 0;
    while (y < bottom && r < s->num_items && index < s->max_visible_rows) {
        GuiObject *before = objHEAD;
        while (before && before->next) before = before->next;
        int n = s->row_cb(r, index, y, s->data);
        y += row_size(s, r) * s->row_height;
        // A row may stick out by up to row_height - 4 pixels: at a height of 12, 8 pixels are
        // accepted and 9 are not.
        if (y - bottom > s->row_height - 4) {
            // The row sticks out too far to be shown: its objects go again.
            GuiObject *extra = before ? before->next : objHEAD;
            while (extra) {
                GuiObject *next = extra->next;
                GUI_RemoveObj(extra);
                extra = next;
            }
            FullRedraw = redraw;
            break;
        }
        // Upwards, each new row on top pushes the selected index up by its n objects. Downwards,
        // the objects new at the bottom are subtracted here and the change in the total is added
        // after the loop, which together takes off just those lost at the top. With 4 rows of one
        // object and delta 1, index 3 becomes 2.
        if (sel >= 0) {
            if (delta < 0 && index < -delta) sel += n;
            if (delta > 0 && index >= old_visible - delta) sel -= n;
        }
        index++;
        r++;
        selectable += n;
    }
    if (sel >= 0 && delta > 0) sel += selectable - old_selectable;
    s->head = objHEAD;
    objHEAD = main_head;

    s->num_selectable = static_cast<uint8_t>(selectable);
    s->visible_rows = static_cast<uint8_t>(index);
    for (GuiObject *o = s->head; o; o = o->next) o->flags |= OBJF_IN_SCROLLABLE;

    GuiScrollbar *bar = &s->scrollbar;
    // The thumb is pinned to the first or last position at the ends of the list and otherwise
    // follows the middle of the window: top 3 with 4 visible rows gives (6 + 4) / 2 = 5.
    if (s->visible_rows >= s->num_items) {
        GUI_SetHidden(bar, 1);
    } else {
        GUI_SetHidden(bar, 0);
        int pos;
        if (s->top_row == 0) {
            pos = 0;
        } else if (s->top_row + s->visible_rows >= s->num_items) {
            pos = s->num_items - 1;
        } else {
            pos = (2 * s->top_row + s->visible_rows) / 2;
        }
        GUI_SetScrollbar(bar, pos);
    }
    _GUI_Redraw(s);
    // A negative index here means that the selected object scrolled off the top. The upper cap is
    // one past the last object on purpose: the step to the previous object subtracts one from it.
    if (sel < 0) return -1;
    return sel > s->num_selectable ? s->num_selectable : sel;
}

// The container is selectable itself and stands in when no row object has this index, so windows
// without selectable rows can still be scrolled.
GuiObject *selectable_or_self(GuiScrollable *s, int index) {
    GuiObject *obj = selectable_at(s, index);
    return obj ? obj : s;
}

bool rows_below(GuiScrollable *s) { return s->top_row < s->num_items - s->visible_rows; }
}  // namespace

GuiObject *GUI_CreateScrollable(GuiScrollable *s, int x, int y, int width, int height,
                                int row_height, int item_count, GuiRowCallback row_cb,
                                GuiGetObjCallback getobj_cb, GuiSizeCallback size_cb, void *data) {
    *s = GuiScrollable{};
    s->box = {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
              static_cast<uint16_t>(width > SCROLLBAR_WIDTH ? width - SCROLLBAR_WIDTH : 0),
              static_cast<uint16_t>(height)};
    s->type = OBJ_SCROLLABLE;
    s->flags = OBJF_SELECTABLE;
    s->num_items = static_cast<uint8_t>(item_count);
    // A row height of 0 (a line spacing the display settings leave unset) counts as one pixel.
    s->row_height = static_cast<uint8_t>(row_height > 0 ? row_height : 1);
    // The number of rows is rounded to the nearest: with 12-pixel rows, a height of 41 gives 3 and
    // 42 gives 4.
    int fit = (height + s->row_height / 2) / s->row_height;
    s->max_visible_rows = static_cast<uint8_t>(fit < item_count ? fit : item_count);
    s->row_cb = row_cb;
    s->getobj_cb = getobj_cb;
    s->size_cb = size_cb;
    s->data = data;
    connect_object(s);
    // The bar must exist before the rows are created, since that step hides or positions it. It
    // has no scroll callback, so touching it does not move the rows.
    GUI_CreateScrollbar(&s->scrollbar, x + width - SCROLLBAR_WIDTH, y, height, item_count, nullptr,
                        nullptr, s);
    create_scrollable_objs(s, 0, 0);
    if (s->num_selectable == 0) {
        objSELECTED = s;
        _GUI_Redraw(s);
    }
    return s;
}

GuiObject *GUI_ScrollableRows(GuiScrollable *s) { return s->head; }

void GUI_ScrollableMarkRows(GuiScrollable *s) {
    for (GuiObject *o = s->head; o; o = o->next) _GUI_Redraw(o);
}

void GUI_DrawScrollable(GuiObject *obj) {
    GUI_DrawObjectList(static_cast<GuiScrollable *>(obj)->head);
}

void GUI_RemoveScrollableObjs(GuiObject *obj) {
    remove_rows(static_cast<GuiScrollable *>(obj));
    FullRedraw = objHEAD ? 1 : 2;
}

// Returns nullptr once the last object is passed and no rows remain below. The scroll follows
// objSELECTED rather than obj, so obj is expected to be the selected object. From index 3 of 4
// single-object rows, one step down returns 2, and adding 1 selects the new bottom row.
GuiObject *GUI_ScrollableGetNextSelectable(GuiScrollable *s, GuiObject *obj) {
    int i;
    if (!obj) {
        if (s->num_selectable) {
            create_scrollable_objs(s, 0, 0);
            return selectable_or_self(s, 0);
        }
        i = -1;
    } else {
        i = selectable_index(s, obj) + 1;
    }
    if ((i == -1 || i >= s->num_selectable) && rows_below(s)) {
        i = create_scrollable_objs(s, 0, 1) + 1;
        if (i > s->num_selectable - 1) i = s->num_selectable - 1;
    }
    if ((i >= 0 && i < s->num_selectable) || rows_below(s)) return selectable_or_self(s, i);
    return nullptr;
}

GuiObject *GUI_ScrollableGetPrevSelectable(GuiScrollable *s, GuiObject *obj) {
    int i;
    if (!obj) {
        if (s->num_selectable) {
            // num_items lies one past the last row; adjust_row turns it into the top of the last
            // full page.
            create_scrollable_objs(s, s->num_items, 0);
            return selectable_or_self(s, s->num_selectable - 1);
        }
        i = -1;
    } else {
        i = selectable_index(s, obj) - 1;
    }
    if (i == -1 && s->top_row > 0) {
        i = create_scrollable_objs(s, 0, -1) - 1;
        if (i < 0) i = 0;
    }
    if (i >= 0 || s->top_row > 0) return selectable_or_self(s, i);
    return nullptr;
}

// Takes the packed form that GUI_ScrollableGetObjRowOffset makes: the top row times 256 plus the
// index among the selectable objects, so top 3 and index 2 are 770. An index beyond the shown
// objects becomes the last one; with none, the result is nullptr.
GuiObject *GUI_ShowScrollableRowOffset(GuiScrollable *s, int row_idx) {
    create_scrollable_objs(s, row_idx >> 8, 0);
    int index = row_idx & 0xFF;
    if (index >= s->num_selectable) index = s->num_selectable - 1;
    return selectable_at(s, index);
}

int GUI_ScrollableGetObjRowOffset(GuiScrollable *s, GuiObject *obj) {
    int index = selectable_index(s, obj);
    return s->top_row * 256 + (index < 0 ? 0 : index);
}

// row counts from the start of the list, while getobj_cb receives it relative to the top of the
// window.
GuiObject *GUI_GetScrollableObj(GuiScrollable *s, int row, int col) {
    if (!s->getobj_cb || row < s->top_row || row >= s->top_row + s->visible_rows) return nullptr;
    return s->getobj_cb(row - s->top_row, col, s->data);
}

// The window moves only if the row is outside it, so a visible row keeps its place on the screen.
GuiObject *GUI_ShowScrollableRowCol(GuiScrollable *s, int row, int col) {
    if (row < s->top_row || row >= s->top_row + s->visible_rows) create_scrollable_objs(s, row, 0);
    return GUI_GetScrollableObj(s, row, col);
}

int GUI_ScrollableCurrentRow(GuiScrollable *s) { return s->top_row; }
int GUI_ScrollableVisibleRows(GuiScrollable *s) { return s->visible_rows; }

GuiScrollable *GUI_FindScrollableParent(GuiObject *obj) {
    for (GuiObject *o = objHEAD; o; o = o->next) {
        if (o->type != OBJ_SCROLLABLE) continue;
        auto *s = static_cast<GuiScrollable *>(o);
        for (GuiObject *r = s->head; r; r = r->next)
            if (r == obj) return s;
    }
    return nullptr;
}
