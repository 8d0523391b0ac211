// The main page's layout editor: a list of the elements with what each shows, the quick pages,
// a row to add an element and one to load a layout; and a visual mode in which the elements
// are moved pixel by pixel.
#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/telemetry.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/dialogs.h"
#include "pages/layout_pages.h"
#include "pages/main_page.h"
#include "pages/model_page.h"
#include "pages/pages.h"
#include "protocol/protocol.h"

namespace {
// Bounds the row objects and the selectable pointers kept per visible row; the number of list rows
// can be larger.
constexpr int MAX_ROWS_SHOWN = 8;
constexpr int CAPTION_W = 56, TOGGLE_CAPTION_W = 50, SELECT_X = 56, SELECT_W = 68;
constexpr int WIDE_W = 124;
constexpr int ADD_X = 68, ADD_W = 50;
constexpr unsigned BOX_SOURCES = 88;
constexpr unsigned BAR_SOURCES = 26;
constexpr unsigned TRIM_SOURCES = 10;
constexpr int LONG_STEP = 10;

// The order of the groups is the order of the element rows on the list, since show_config collects
// the elements group by group. Elements of one group are also numbered together.
enum Group : uint8_t {
    GROUP_BOX,
    GROUP_TOGGLE,
    GROUP_BAR,
    GROUP_TRIM,
    GROUP_MODEL,
    GROUP_BATTERY,
    GROUP_TXPOWER,
    GROUP_COUNT
};
// Indexed by element type, so it has to follow the order of the ELEM_ values. Small and big boxes
// share a group, and so do vertical and horizontal trims.
constexpr Group group_of_type[ELEM_LAST] = {GROUP_BOX,   GROUP_BOX,     GROUP_TOGGLE,
                                            GROUP_BAR,   GROUP_TRIM,    GROUP_TRIM,
                                            GROUP_MODEL, GROUP_BATTERY, GROUP_TXPOWER};
// A null entry makes caption_cb use the name of the element kind instead.
constexpr const char *group_names[GROUP_COUNT] = {"Box",   "Toggle", "Bar",  "Trimbar",
                                                  nullptr, nullptr,  nullptr};
// The move symbol: one 5-bit column mask per pixel column.
constexpr uint8_t move_symbol[9] = {4, 14, 0, 10, 27, 10, 0, 14, 4};

// Storage for any kind of row; each row creates only the objects it needs, for example a button
// and a selector for a toggle but a label and a selector for a box.
struct RowObjs {
    GuiLabel label;
    GuiButton button;
    GuiTextSelect select;
};

struct ListObjs {
    GuiScrollable scrollable;
    RowObjs row[MAX_ROWS_SHOWN];
};

// The objects of the visual mode. Entry i of `elem` belongs to Model.elem[i], which is how
// notify_cb finds the element of a selected label.
struct VisualObjs {
    GuiRect symbol;
    GuiLabel x_caption, x_value, y_caption, y_value;
    GuiLabel elem[NUM_ELEMS];
};

// Shared by the list and the visual mode: switching between them replaces the page objects but
// uses the same state. The text buffers live here because labels are given pointers into them or
// fetch them through a callback when they are drawn.
struct LayoutState {
    uint8_t new_kind;
    uint16_t x, y;
    uint16_t w, h;
    // The element being moved in the visual mode, or -1 while one is only being selected.
    int32_t move_index;
    uint8_t count;                // used elements
    uint8_t order[NUM_ELEMS];     // list row -> element index
    uint8_t deleting[NUM_ELEMS];  // the selector shows "Delete" (never stored in `src`)
    // The selectable objects of each visible row by column; the second is null in a row that has
    // only one.
    GuiObject *row_obj[MAX_ROWS_SHOWN][2];
    LabelDesc desc[5];
    char caption[NUM_ELEMS][16];
    char elem_text[NUM_ELEMS][12];
    char x_text[6], y_text[6];
};

// Kept outside the page state so that the position survives a fresh PAGE_MainLayoutInit, for
// example on the way back from the visual mode.
uint16_t current_selected;
// The list is on screen (not the visual mode or the toggle chooser, whose objects lie over it).
bool list_shown;

ListObjs *list_objs() { return PAGE_Objs<ListObjs>(); }
VisualObjs *visual_objs() { return PAGE_Objs<VisualObjs>(); }
LayoutState *state() { return PAGE_State<LayoutState>(); }

void *idx_data(int i) { return reinterpret_cast<void *>(static_cast<intptr_t>(i)); }
int data_idx(const void *data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

// An element at (0, 0) counts as a free slot, so a used one must have at least one coordinate that
// is not zero.
bool elem_used(int i) { return Model.elem[i].x != 0 || Model.elem[i].y != 0; }

// Used elements are packed from index 0 and the count stops at the first free slot. An element
// behind a gap would not be seen, which is why delete_element closes the gap.
int elem_count() {
    int n = 0;
    while (n < NUM_ELEMS && elem_used(n)) n++;
    return n;
}

// An unknown type falls into the last group, so that the result is always a valid index into
// group_names.
Group group_of(int i) {
    unsigned type = Model.elem[i].type;
    return type < ELEM_LAST ? group_of_type[type] : GROUP_TXPOWER;
}

// The element's number among those of its group, from 1.
int elem_abs_to_rel(int idx) {
    // With a small box, a toggle and a big box at 0, 1 and 2, index 2 gives 2, because the toggle
    // is not counted.
    int n = 0;
    for (int i = 0; i <= idx; i++)
        if (group_of(i) == group_of(idx)) n++;
    return n;
}

int elem_first_of_group(Group group) {
    int n = elem_count();
    for (int i = 0; i < n; i++)
        if (group_of(i) == group) return i;
    return -1;
}

void show_config();
void show_layout();

// Does nothing unless the list is shown, because list_objs() would otherwise read the objects of
// another screen as a list. A selected object outside the scrollable is ignored too. Callers must
// therefore store the position before they clear list_shown.
void store_row_offset() {
    GuiObject *sel = GUI_GetSelected();
    if (list_shown && sel && (sel->flags & OBJF_IN_SCROLLABLE))
        current_selected =
            static_cast<uint16_t>(GUI_ScrollableGetObjRowOffset(&list_objs()->scrollable, sel));
}

// ---- the element rows

const char *caption_cb(GuiObject *, const void *data) {
    LayoutState *st = state();
    int i = data_idx(data);
    const Group group = group_of(i);
    // Falls back to the kind's own name for groups that hold a single kind.
    const char *name = group_names[group] ? group_names[group] : GetElemName(Model.elem[i].type);
    tfp_snprintf(st->caption[i], sizeof st->caption[i], "%s%d", _tr(name), elem_abs_to_rel(i));
    return st->caption[i];
}

void delete_element(int i) {
    const Group group = group_of(i);
    int n = elem_count();
    // Deleting index 1 of 4 moves elements 2 and 3 to 1 and 2 and then clears slot 3, so the used
    // elements stay packed.
    for (int j = i; j < n - 1; j++) Model.elem[j] = Model.elem[j + 1];
    if (n > 0) Model.elem[n - 1] = LayoutElem{};
    // The flags are indexed by element, and the shift has just given the later elements new
    // indexes; a flag left set would put "Delete" on the wrong one.
    std::memset(state()->deleting, 0, sizeof state()->deleting);
    state()->move_index = elem_first_of_group(group);
    // The count and the row order no longer match the model, so the whole list is rebuilt.
    show_config();
}

void elem_press_cb(GuiObject *, void *data) {
    int i = data_idx(data);
    // A press counts only while the selector shows "Delete"; on an ordinary value it changes
    // nothing.
    if (!state()->deleting[i]) return;
    store_row_offset();
    delete_element(i);
}

// Box sources 5..62 are telemetry values: only those the protocol has, and none while its
// telemetry is off.
unsigned skip_telemetry(unsigned src, int dir) {
    // Jumps over the unusable part of the range in the direction of the step. With 20 telemetry
    // values the last one is source 24: a step up to 25 lands on 63, and a step down to 62 lands
    // on 24. With telemetry off, 5 going up gives 63 and 62 going down gives 4, the last timer.
    if (src < BOX_SRC_TELEMETRY || src >= BOX_SRC_CHANNEL) return src;
    if (PROTOCOL_GetTelemetryState() != 1) return dir < 0 ? BOX_SRC_TELEMETRY - 1 : BOX_SRC_CHANNEL;
    unsigned last = static_cast<unsigned>(TELEMETRY_GetNumTelemSrc()) + BOX_SRC_TELEMETRY - 1;
    if (src > last) return dir < 0 ? last : BOX_SRC_CHANNEL;
    return src;
}

// Called both to get the text and, with a non-zero `dir`, to step the value. "Delete" acts as one
// more position below "None": from source 1 of a trim, two steps down give "None" and then
// "Delete", and two steps up give "None" and then 1 again. Further steps down stay on "Delete".
const char *elem_value_cb(GuiObject *obj, int dir, void *data) {
    LayoutState *st = state();
    int i = data_idx(data);
    LayoutElem &e = Model.elem[i];
    auto *select = static_cast<GuiTextSelect *>(obj);
    if (st->deleting[i]) {
        if (dir > 0) st->deleting[i] = 0;  // back to "None" without a further step
    } else if (dir < 0 && e.src == 0) {
        st->deleting[i] = 1;
    } else {
        unsigned src = e.src;
        int changed = 0;
        switch (e.type) {
            case ELEM_SMALLBOX:
            case ELEM_BIGBOX:
                src = static_cast<unsigned>(GUI_TextSelectHelper(static_cast<int>(src), 0,
                                                                 BOX_SOURCES, dir, 1, 1, &changed));
                // Only a real step is corrected, so showing the row does not alter a stored
                // telemetry source that the current protocol lacks.
                if (changed) src = skip_telemetry(src, dir);
                break;
            case ELEM_TOGGLE: src = INPUT_SelectAbbrevSource(src, dir); break;
            case ELEM_BAR:
                src = static_cast<unsigned>(GUI_TextSelectHelper(static_cast<int>(src), 0,
                                                                 BAR_SOURCES, dir, 1, 1, nullptr));
                break;
            case ELEM_VTRIM:
            case ELEM_HTRIM:
                src = static_cast<unsigned>(GUI_TextSelectHelper(static_cast<int>(src), 0,
                                                                 TRIM_SOURCES, dir, 1, 1, nullptr));
                break;
            default: break;
        }
        e.src = src & 0xFF;
    }
    // Keeps the selector's press in step with the flag, as elem_press_cb has something to do only
    // on "Delete".
    GUI_TextSelectEnablePress(select, st->deleting[i]);
    if (st->deleting[i]) return _tr("Delete");
    switch (e.type) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX: return GetBoxSource(tempstring, e.src);
        case ELEM_TOGGLE:
            if (!e.src) return _tr("None");
            return INPUT_SourceNameAbbrevSwitch(tempstring, e.src);
        case ELEM_BAR:
            if (!e.src) return _tr("None");
            return INPUT_SourceName(tempstring, e.src + 20);
        case ELEM_VTRIM:
        case ELEM_HTRIM:
            if (!e.src) return _tr("None");
            tfp_snprintf(tempstring, sizeof tempstring, "%s%d", _tr("Trim"), e.src);
            return tempstring;
        default: return _tr("None");
    }
}

// ---- quick pages, add, load

const char *quickpage_cb(GuiObject *, int dir, void *data) {
    uint8_t &slot = Model.quickpage[data_idx(data)];
    // A slot value below PG_MENU is shown as PG_MENU, but the model is left as it is until the
    // user steps.
    int page = slot < PG_MENU ? static_cast<int>(PG_MENU) : slot;
    if (dir) {
        int changed;
        int next = GUI_TextSelectHelper(page, PG_MENU, PG_LAST - 1, dir, 1, 1, &changed);
        // Invalid pages are passed over in the direction of the step. If none is left before
        // PG_LAST, `next` runs out of the range and the slot keeps its old page. Downwards the
        // search ends at PG_MENU at the latest, which is taken without a validity test.
        const int step = dir > 0 ? 1 : -1;
        while (changed && next > PG_MENU && next < PG_LAST && !PAGE_IsValid(next)) next += step;
        if (changed && next >= PG_MENU && next < PG_LAST) slot = static_cast<uint8_t>(next);
        page = slot < PG_MENU ? static_cast<int>(PG_MENU) : slot;
    }
    return PAGE_GetName(page);
}

// The choice is kept only in the page state; create_element reads it when "Add" is pressed.
const char *kind_cb(GuiObject *, int dir, void *) {
    LayoutState *st = state();
    st->new_kind = static_cast<uint8_t>(
        GUI_TextSelectHelper(st->new_kind, 0, ELEM_LAST - 1, dir, 1, 1, nullptr));
    return _tr(GetElemName(st->new_kind));
}

const char *add_text_cb(GuiObject *, const void *) { return _tr("Add"); }
const char *load_text_cb(GuiObject *, const void *) { return _tr("Load"); }
const char *label_text_cb(GuiObject *, const void *data) { return static_cast<const char *>(data); }

void add_cb(GuiObject *, const void *) {
    store_row_offset();
    if (elem_count() >= NUM_ELEMS) {
        PAGE_ShowWarning(nullptr, _tr("All elements\nare in use"));
        return;
    }
    // The new element puts one more row above the "Add" row, so the stored position is moved on
    // before show_config restores it. A refused add has returned by now and leaves the position
    // alone.
    current_selected = static_cast<uint16_t>(current_selected + 256);
    create_element();
    show_config();
}

// The list reopens on the toggle's row when the chooser is left.
void toggle_caption_cb(GuiObject *obj, const void *data) {
    // Has to come before list_shown is cleared, since the position is stored only while the list
    // counts as shown. For a toggle without a source the list stays in place and the flag stays
    // set.
    store_row_offset();
    if (Model.elem[data_idx(data)].src) list_shown = false;  // the chooser opens for a source
    TGLICO_Select(obj, data);
}

void load_cb(GuiObject *, const void *) {
    store_row_offset();
    // The load page replaces the list objects, so a later store_row_offset must not touch them.
    list_shown = false;
    MODELPage_ShowLoadSave(LOAD_LAYOUT, PAGE_MainLayoutInit);
}

// ---- the list

int size_cb(int absrow, void *) {
    // A quick page row is two lines high: the caption on the first and the full-width selector
    // below it.
    int n = state()->count;
    return absrow >= n && absrow < n + NUM_QUICKPAGES ? 2 : 1;
}

// Builds one row and returns how many selectable objects it has. With n elements, rows 0 to n - 1
// are elements in group order, the next NUM_QUICKPAGES are quick pages, then comes the "Add" row
// and last the "Load" row. show_config creates the list with this same total, so a new kind of row
// has to be added in both places and in size_cb if it is taller.
int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    LayoutState *st = state();
    RowObjs &o = list_objs()->row[relrow];
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    const int h = Display.metrics.line_height;
    const int n = st->count;
    // Cleared first because the entry is reused as the list scrolls; an old second pointer would
    // let getobj_cb return an object that this row does not have.
    st->row_obj[relrow][0] = st->row_obj[relrow][1] = nullptr;
    if (absrow < n) {
        int i = st->order[absrow];
        int selectable = 1;
        if (Model.elem[i].type == ELEM_TOGGLE) {
            st->row_obj[relrow][0] =
                GUI_CreateButtonPlateText(&o.button, 0, y, TOGGLE_CAPTION_W, h, desc, caption_cb,
                                          toggle_caption_cb, idx_data(i));
            selectable = 2;
        } else {
            GUI_CreateLabelBox(&o.label, 0, y, CAPTION_W, h, desc, caption_cb, nullptr,
                               idx_data(i));
        }
        GuiObject *sel = GUI_CreateTextSelectPlate(&o.select, SELECT_X, y, SELECT_W, h, desc,
                                                   elem_press_cb, elem_value_cb, idx_data(i));
        // The selector is the last selectable object: column 1 beside a toggle's caption button,
        // column 0 where the caption is a plain label.
        st->row_obj[relrow][selectable - 1] = sel;
        return selectable;
    }
    if (absrow < n + NUM_QUICKPAGES) {
        int k = absrow - n;
        tfp_snprintf(st->caption[relrow], sizeof st->caption[relrow], "%s %d", _tr("Menu"), k + 1);
        GUI_CreateLabelBox(&o.label, 0, y, CAPTION_W, h, desc, label_text_cb, nullptr,
                           st->caption[relrow]);
        st->row_obj[relrow][0] =
            GUI_CreateTextSelectPlate(&o.select, 0, y + Display.metrics.line_space, WIDE_W, h, desc,
                                      nullptr, quickpage_cb, idx_data(k));
        return 1;
    }
    if (absrow == n + NUM_QUICKPAGES) {
        st->row_obj[relrow][0] = GUI_CreateTextSelectPlate(&o.select, 0, y, SELECT_W, h, desc,
                                                           nullptr, kind_cb, nullptr);
        st->row_obj[relrow][1] = GUI_CreateButtonPlateText(&o.button, ADD_X, y, ADD_W, h, desc,
                                                           add_text_cb, add_cb, nullptr);
        return 2;
    }
    st->row_obj[relrow][0] =
        GUI_CreateButtonPlateText(&o.button, 0, y, WIDE_W, h, desc, load_text_cb, load_cb, nullptr);
    return 1;
}

GuiObject *getobj_cb(int relrow, int col, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    GuiObject *const *objs = state()->row_obj[relrow];
    // A negative column asks for the last object of the row. A column that the row lacks falls
    // back to the first.
    if (col < 0) return objs[1] ? objs[1] : objs[0];
    return col < 2 && objs[col] ? objs[col] : objs[0];
}

unsigned list_action_cb(uint32_t buttons, unsigned flags, void *) {
    if (flags & BUTTON_RELEASE) return 1;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        PAGE_ChangeByID(PG_MENU, -1);
        return 1;
    }
    if ((flags & BUTTON_LONGPRESS) && (buttons & CHAN_ButtonMask(BUT_ENTER))) {
        // The position is stored here because show_layout clears list_shown as its first action.
        store_row_offset();
        show_layout();
        return 1;
    }
    return 0;
}

// Builds the list from the model and is called again after each change in the number of elements.
// The old objects are removed before PAGE_NewObjs hands out the storage again.
void show_config() {
    LayoutState *st = state();
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(_tr("Layout: Long-Press ENT"));
    PAGE_SetActionCB(list_action_cb);
    ListObjs *o = PAGE_NewObjs<ListObjs>();
    // The count and the order must be ready before the scrollable is created, because size_cb and
    // row_cb read them.
    st->count = static_cast<uint8_t>(elem_count());
    // Sorts by group and keeps the model order within one: a toggle, a small box and a bar at 0, 1
    // and 2 give the rows 1, 0, 2.
    int r = 0;
    for (int g = 0; g < GROUP_COUNT; g++)
        for (int i = 0; i < st->count; i++)
            if (group_of(i) == g) st->order[r++] = static_cast<uint8_t>(i);
    const int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, st->count + NUM_QUICKPAGES + 2, row_cb,
                         getobj_cb, size_cb, nullptr);
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, current_selected));
    PAGE_SelectFirstObject();
    list_shown = true;
}

// ---- the visual mode

void draw_move_symbol(GuiObject *obj, const void *) {
    for (int col = 0; col < 9; col++)
        for (int row = 0; row < 5; row++)
            if (move_symbol[col] & (1 << row))
                LCD_DrawPixelXY(obj->box.x + col, obj->box.y + row, 0xFFFF);
}

// The value labels hold pointers to these two buffers, so rewriting the text and asking for a
// redraw is enough.
void show_position() {
    LayoutState *st = state();
    tfp_snprintf(st->x_text, sizeof st->x_text, "%d", st->x);
    tfp_snprintf(st->y_text, sizeof st->y_text, "%d", st->y);
    VisualObjs *o = visual_objs();
    GUI_Redraw(&o->x_value);
    GUI_Redraw(&o->y_value);
}

// Runs when the selection changes and also directly from select_for_move. It finds the element by
// the address of its label and loads its position and size into the state, from which move_element
// takes the size. Any other object is ignored.
void notify_cb(GuiObject *obj) {
    LayoutState *st = state();
    VisualObjs *o = visual_objs();
    for (int i = 0; i < NUM_ELEMS; i++) {
        if (obj != &o->elem[i]) continue;
        st->x = Model.elem[i].x;
        st->y = Model.elem[i].y;
        GetElementSize(Model.elem[i].type, &st->w, &st->h);
        show_position();
        return;
    }
}

// Enters move mode for element i, or re-enters it after a move. The index is changed before the
// redraws, and the previous element is redrawn only if its label still exists.
void select_for_move(int i) {
    LayoutState *st = state();
    VisualObjs *o = visual_objs();
    int old = st->move_index;
    st->move_index = i;
    GUI_SetSelected(&o->elem[i]);
    // Called directly so that the coordinates are refreshed even when the same element stays
    // selected, as after each move.
    notify_cb(&o->elem[i]);
    if (old >= 0 && old < NUM_ELEMS && old != i && (o->elem[old].flags & OBJF_USED))
        GUI_Redraw(&o->elem[old]);
    GUI_SetHidden(&o->symbol, 0);
}

void elem_touch_cb(GuiObject *, int press_type, const void *data) {
    if (press_type != 0) return;
    select_for_move(data_idx(data));
}

const char *elem_text_cb(GuiObject *, const void *data) {
    return state()->elem_text[data_idx(data)];
}

// Creates one label per used element at its real position. The labels must not exist yet, so
// move_element removes them first.
void draw_elements() {
    LayoutState *st = state();
    VisualObjs *o = visual_objs();
    int n = elem_count();
    for (int i = 0; i < n; i++) {
        const LayoutElem &e = Model.elem[i];
        uint16_t w, h;
        GetElementSize(e.type, &w, &h);
        const LabelDesc *desc = &st->desc[2];
        switch (e.type) {
            case ELEM_SMALLBOX:
            case ELEM_BIGBOX: desc = &st->desc[2]; break;
            case ELEM_TOGGLE: desc = &st->desc[4]; break;
            case ELEM_BAR: desc = &st->desc[3]; break;
            case ELEM_VTRIM:
            case ELEM_HTRIM: desc = &st->desc[1]; break;
            case ELEM_MODELICO: desc = &st->desc[0]; break;
            default: desc = &st->desc[2]; break;
        }
        // The same number as in the list caption, so that an outline can be matched to its row;
        // the second battery reads "B: 2".
        int number = elem_abs_to_rel(i);
        if (e.type == ELEM_BATTERY) {
            tfp_snprintf(st->elem_text[i], sizeof st->elem_text[i], "B: %d", number);
        } else if (e.type == ELEM_TXPOWER) {
            tfp_snprintf(st->elem_text[i], sizeof st->elem_text[i], "P: %d", number);
        } else if (e.type == ELEM_MODELICO) {
            strlcpy(st->elem_text[i], _tr("Model"), sizeof st->elem_text[i]);
        } else {
            tfp_snprintf(st->elem_text[i], sizeof st->elem_text[i], "%d", number);
        }
        GUI_CreateLabelBox(&o->elem[i], e.x, e.y, w, h, desc, elem_text_cb, elem_touch_cb,
                           idx_data(i));
    }
}

// Moves the element in move mode by (dx, dy) within the screen.
void move_element(int dx, int dy) {
    LayoutState *st = state();
    VisualObjs *o = visual_objs();
    // The caller must make sure that an element is in move mode, since a negative index would
    // reach outside the array.
    int i = st->move_index;
    LayoutElem &e = Model.elem[i];
    int x = e.x + dx, y = e.y + dy;
    // Each limit leaves the whole element on the screen: a battery, 26 wide, can go no further
    // right than LCD_WIDTH - 26.
    if (x < 0) x = 0;
    if (x > LCD_WIDTH - st->w) x = LCD_WIDTH - st->w;
    if (y < 1) y = 1;  // y 0 at x 0 would free the element
    if (y > LCD_HEIGHT - st->h) y = LCD_HEIGHT - st->h;
    // Clear the old area one pixel wider on each side that is not the screen's edge.
    int cx = e.x, cy = e.y, cw = st->w, ch = st->h;
    // At x 10 with a width of 26 this clears columns 9 to 36, one more than the element on either
    // side.
    if (cx > 0) {
        cx--;
        cw += 2;
    }
    if (cy > 0) {
        cy--;
        ch += 2;
    }
    // The margin may have pushed the area over the right or bottom edge, so it is cut back to the
    // screen.
    if (cx + cw > LCD_WIDTH) cw = LCD_WIDTH - cx;
    if (cy + ch > LCD_HEIGHT) ch = LCD_HEIGHT - cy;
    LCD_FillRect(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy), static_cast<uint16_t>(cw),
                 static_cast<uint16_t>(ch), 0);
    e.x = static_cast<uint32_t>(x);
    e.y = static_cast<uint32_t>(y);
    // Saved around the removals so that they leave the flag as it was; the old area has already
    // been cleared by hand.
    const uint8_t redraw = FullRedraw;
    for (int k = 0; k < NUM_ELEMS; k++)
        if (o->elem[k].flags & OBJF_USED) GUI_RemoveObj(&o->elem[k]);
    FullRedraw = redraw;
    draw_elements();
    // The labels are new, so the selection, the shown coordinates and the move symbol have to be
    // set again.
    select_for_move(i);
}

// Works in two stages: while move_index is negative, direction buttons return 0 and are not used
// here; once an element is being moved they shift it. EXIT goes back one stage at a time, from
// moving to selecting and then to the list.
unsigned visual_action_cb(uint32_t buttons, unsigned flags, void *) {
    LayoutState *st = state();
    if (flags & BUTTON_RELEASE) return 0;
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        // A held EXIT is swallowed, so that it does not go on from move mode straight to the list.
        if (flags & BUTTON_LONGPRESS) return 1;
        if (st->move_index >= 0) {
            // Kept because the element still has to be redrawn after the index is cleared.
            int old = st->move_index;
            st->move_index = -1;
            GUI_SetHidden(&visual_objs()->symbol, 1);
            GUI_Redraw(&visual_objs()->elem[old]);
        } else {
            PAGE_MainLayoutInit(-1);
        }
        return 1;
    }
    if (st->move_index < 0) return 0;
    // One pixel for each press, ten for each long-press event.
    const int step = (flags & BUTTON_LONGPRESS) ? LONG_STEP : 1;
    if (buttons & CHAN_ButtonMask(BUT_LEFT)) {
        move_element(-step, 0);
    } else if (buttons & CHAN_ButtonMask(BUT_RIGHT)) {
        move_element(step, 0);
    } else if (buttons & CHAN_ButtonMask(BUT_UP)) {
        move_element(0, -step);
    } else if (buttons & CHAN_ButtonMask(BUT_DOWN)) {
        move_element(0, step);
    } else {
        return 0;
    }
    return 1;
}

void show_layout() {
    LayoutState *st = state();
    list_shown = false;
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(visual_action_cb);
    VisualObjs *o = PAGE_NewObjs<VisualObjs>();
    st->x = st->y = 0;
    st->move_index = -1;
    // All five styles start out alike; only the trims at index 1 then get brackets. draw_elements
    // picks the entry by element type.
    for (LabelDesc &d : st->desc) {
        d = LabelDesc{};
        d.font = Display.label[LABEL_MICRO].font;
        d.style = STYLE_SQUAREBOX;
        d.font_color = 0xFFFF;
        d.fill_color = 0;
        d.outline_color = 0xFFFF;
    }
    st->desc[1].style = STYLE_BRACKETS;
    LabelDesc rect{};
    GUI_CreateRectCB(&o->symbol, 41, 1, 9, 5, &rect, draw_move_symbol, nullptr);
    // Stays hidden until select_for_move puts an element into move mode.
    GUI_SetHidden(&o->symbol, 1);
    LabelDesc micro = st->desc[0];
    micro.style = STYLE_LEFT;
    GUI_CreateLabelBox(&o->x_caption, 0, 1, 0, 0, &micro, label_text_cb, nullptr, "X:");
    GUI_CreateLabelBox(&o->x_value, 8, 1, 13, 6, &micro, label_text_cb, nullptr, st->x_text);
    GUI_CreateLabelBox(&o->y_caption, 22, 1, 0, 0, &micro, label_text_cb, nullptr, "Y:");
    GUI_CreateLabelBox(&o->y_value, 30, 1, 10, 6, &micro, label_text_cb, nullptr, st->y_text);
    show_position();
    // Registered before the first element is selected below, so that its position replaces the
    // initial zeros.
    GUI_SelectionNotify(notify_cb);
    draw_elements();
    if (elem_count() > 0) GUI_SetSelected(&o->elem[0]);
}
}  // namespace

int create_element() {
    int i = elem_count();
    if (i >= NUM_ELEMS) return -1;
    LayoutState *st = state();
    LayoutElem &e = Model.elem[i];
    e = LayoutElem{};
    uint16_t w, h;
    // Takes the kind from the page state, so this may be called only while the layout page has its
    // state.
    GetElementSize(st->new_kind, &w, &h);
    e.x = static_cast<uint32_t>((LCD_WIDTH - w) / 2);
    // A small box, 10 high, gets (54 - 10) / 2 + 10 = 32, and the tallest kind, 49 high, gets 12.
    // Since y is never 0 here, the slot counts as used from now on.
    e.y = static_cast<uint32_t>((54 - h) / 2 + 10);
    e.type = st->new_kind;
    e.src = 0;
    return i;
}

void PAGE_MainLayoutInit(int8_t) {
    PAGE_RemoveAllObjects();
    PAGE_SetModal(0);
    // Removes the notifier of the visual mode, whose callback would take the list objects for its
    // own.
    GUI_SelectionNotify(nullptr);
    PAGE_NewObjs<ListObjs>();
    LayoutState *st = PAGE_NewState<LayoutState>();
    st->move_index = -1;
    show_config();
}

void PAGE_MainLayoutEvent() {}

void PAGE_MainLayoutExit() {
    GUI_SelectionNotify(nullptr);
    // Stored while the list objects still exist and before the flag is cleared.
    store_row_offset();
    list_shown = false;
}

void MAINLAYOUT_ResetState() {
    current_selected = 0;
    list_shown = false;
}
