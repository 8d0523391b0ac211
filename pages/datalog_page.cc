// The data logger's set-up for the current model: its enable switch, its rate, the values it
// records, and the room left in the log file, shown in the title.
#include "config/language.h"
#include "config/model.h"
#include "core/clock.h"
#include "core/datalog.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"

namespace {
constexpr int MAX_ROWS_SHOWN = 8;
// Must equal the number of set-up rows in Row, because value_of_row subtracts it to get from a row
// to a value.
constexpr int FIRST_VALUE_ROW = 4;
constexpr int WIDGET_X = 63;
constexpr int WIDGET_W = 59;
constexpr uint32_t TITLE_REFRESH_MS = 5000;

// The order is the order on the screen; row_cb and getobj_cb both choose the widget by it.
enum Row { ROW_ENABLE, ROW_RESET, ROW_RATE, ROW_SELECT };

// One entry per visible row, reused as the list scrolls. row remembers which list row a slot
// holds, and callbacks get pointers to row and name, so both must stay in place while the page is
// up.
struct DatalogObjs {
    GuiLabel title;
    GuiScrollable scrollable;
    GuiLabel caption[MAX_ROWS_SHOWN];
    GuiTextSelect select[MAX_ROWS_SHOWN];
    GuiButton button[MAX_ROWS_SHOWN];
    uint8_t row[MAX_ROWS_SHOWN];
    char name[MAX_ROWS_SHOWN][DATALOG_NAME_SIZE];
    char title_text[32];
};

uint8_t seltype;  // 0 "None", 1 "All"
// The row offset of the selection, saved by PAGE_DatalogExit and used by the next
// PAGE_DatalogInit; it lives outside the page objects to survive the page change.
uint16_t current_selected;
// The title looks at the file again only from this deadline on, and shows `shown_remaining`.
uint32_t next_title_check;
unsigned shown_remaining;

DatalogObjs *objs() { return PAGE_Objs<DatalogObjs>(); }

int telemetry_count() { return TELEMETRY_GetNumTelemSrc(); }

// The value a row lists: the timers and the kind's telemetry values, then sources and GPS.
unsigned value_of_row(int row) {
    // Row 4 is value 0. Once the rows run past the telemetry values in use, numbering jumps to
    // DLOG_INPUTS: with 10 telemetry values, row 4 + DLOG_TELEMETRY + 10 lists DLOG_INPUTS itself,
    // and the unused telemetry numbers get no row.
    int n = row - FIRST_VALUE_ROW;
    int kind_values = DLOG_TELEMETRY + telemetry_count();
    return n < kind_values ? static_cast<unsigned>(n)
                           : static_cast<unsigned>(DLOG_INPUTS + n - kind_values);
}

// One bit per value, lowest bit first: value 19 is bit 3 of byte 2.
bool value_selected(unsigned n) { return Model.datalog_source[n / 8] & (1u << (n % 8)); }
// While this holds, the press callbacks leave the selection as it is, so the set of recorded
// values stays fixed during a log.
bool logging_on() { return MIXER_SourceAsBoolean(Model.datalog_enable); }

const char *title_cb(GuiObject *, const void *) {
    DatalogObjs *o = objs();
    tfp_snprintf(o->title_text, sizeof o->title_text, _tr("%d bytes left"),
                 static_cast<int>(shown_remaining));
    return o->title_text;
}

// data is the untranslated caption; it is translated at each draw.
const char *static_text_cb(GuiObject *, const void *data) {
    return _tr(static_cast<const char *>(data));
}

const char *name_cb(GuiObject *, const void *data) { return static_cast<const char *>(data); }

// Steps the enable source by dir and returns its name. The logger is told only of a real change.
// The name is in the shared tempstring, which other labels overwrite, so it must be used at once.
const char *enable_cb(GuiObject *, int dir, void *) {
    int changed = 0;
    Model.datalog_enable =
        static_cast<uint8_t>(INPUT_SelectSource(Model.datalog_enable, dir, &changed));
    if (changed) DATALOG_UpdateState();
    return INPUT_SourceName(tempstring, Model.datalog_enable);
}

// Takes a source picked directly instead of stepped to. The text comes from enable_cb, so the
// widget needs an explicit redraw to show the new name.
void enable_input_cb(GuiObject *obj, int source, int32_t, void *) {
    int changed = 0;
    Model.datalog_enable =
        static_cast<uint8_t>(INPUT_SelectInput(Model.datalog_enable, source, &changed));
    if (!changed) return;
    DATALOG_UpdateState();
    GUI_Redraw(obj);
}

// Reads the room left right after the reset, so that the title does not wait for the next timed
// look.
void reset_cb(GuiObject *, const void *) {
    DATALOG_Reset();
    shown_remaining = DATALOG_Remaining();
    GUI_Redraw(&objs()->title);
}

// A new rate starts at once: the next record comes with a header of its own.
const char *rate_cb(GuiObject *, int dir, void *) {
    int changed = 0;
    Model.datalog_rate = static_cast<uint8_t>(
        GUI_TextSelectHelper(Model.datalog_rate, 0, DLOG_RATE_LAST - 1, dir, 1, 1, &changed));
    if (changed) DATALOG_UpdateState();
    return DATALOG_RateString(Model.datalog_rate);
}

// Walks the visible slots and skips the set-up rows: with row 2 on top, slots 0 and 1 hold rows 2
// and 3, and slot 2 is the first value button.
void redraw_value_buttons() {
    DatalogObjs *o = objs();
    int top = GUI_ScrollableCurrentRow(&o->scrollable);
    for (int slot = 0; slot < GUI_ScrollableVisibleRows(&o->scrollable); slot++) {
        if (top + slot >= FIRST_VALUE_ROW) GUI_Redraw(&o->button[slot]);
    }
}

// Only chooses between "None" and "All"; the model is not touched until seltype_press_cb runs.
const char *seltype_cb(GuiObject *, int dir, void *) {
    seltype = static_cast<uint8_t>(GUI_TextSelectHelper(seltype, 0, 1, dir, 1, 1, nullptr));
    return seltype ? _tr("All") : _tr("None");
}

void seltype_press_cb(GuiObject *, void *) {
    if (logging_on()) return;
    // Whole bytes are written, so the choice covers the entire bit field rather than just the rows
    // in view.
    for (uint8_t &byte : Model.datalog_source) byte = seltype ? 0xFF : 0;
    DATALOG_UpdateState();
    redraw_value_buttons();
}

// data points at the slot's row entry, so the bit is looked up afresh at each draw and follows
// both scrolling and changes made by "All" or "None".
const char *value_text_cb(GuiObject *, const void *data) {
    return value_selected(value_of_row(*static_cast<const uint8_t *>(data))) ? _tr("On")
                                                                             : _tr("Off");
}

// Flips the one value behind the button, unless logging is on.
void value_press_cb(GuiObject *obj, const void *data) {
    if (logging_on()) return;
    unsigned n = value_of_row(*static_cast<const uint8_t *>(data));
    DATALOG_ApplyMask(n, !value_selected(n));
    DATALOG_UpdateState();
    GUI_Redraw(obj);
}

// Builds the widgets of one list row in its screen slot. A row has one selectable widget, a select
// or a button, and getobj_cb must name the same one.
int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    DatalogObjs *o = objs();
    const int lh = Display.metrics.line_height;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    // Stored first, because the button callbacks and getobj_cb read the list row back from here.
    o->row[relrow] = static_cast<uint8_t>(absrow);
    const char *caption = nullptr;
    switch (absrow) {
        case ROW_ENABLE:
            caption = "Enable";
            GUI_CreateTextSourcePlate(&o->select[relrow], WIDGET_X, y, WIDGET_W, lh, desc, nullptr,
                                      enable_cb, enable_input_cb, nullptr);
            break;
        case ROW_RESET:
            GUI_CreateButtonPlateText(&o->button[relrow], WIDGET_X, y, WIDGET_W, lh, desc,
                                      static_text_cb, reset_cb, "Reset");
            break;
        case ROW_RATE:
            caption = "Rate";
            GUI_CreateTextSelectPlate(&o->select[relrow], WIDGET_X, y, WIDGET_W, lh, desc, nullptr,
                                      rate_cb, nullptr);
            break;
        case ROW_SELECT:
            caption = "Select";
            GUI_CreateTextSelectPlate(&o->select[relrow], WIDGET_X, y, WIDGET_W, lh, desc,
                                      seltype_press_cb, seltype_cb, nullptr);
            break;
        default:
            // The name is written into the slot's own buffer, since the label keeps reading it
            // through the pointer it is given.
            DATALOG_Source(o->name[relrow], value_of_row(absrow));
            GUI_CreateLabelBox(&o->caption[relrow], 0, y, 0, lh, desc, name_cb, nullptr,
                               o->name[relrow]);
            GUI_CreateButtonPlateText(&o->button[relrow], WIDGET_X, y, WIDGET_W, lh, desc,
                                      value_text_cb, value_press_cb, &o->row[relrow]);
            return 1;
    }
    // Stays null for the Reset row, whose button carries its own text.
    if (caption) {
        GUI_CreateLabelBox(&o->caption[relrow], 0, y, 0, lh, desc, static_text_cb, nullptr,
                           caption);
    }
    return 1;
}

// Mirrors the choice in row_cb: the Reset row and the value rows have a button, while Enable, Rate
// and Select have a text select. Returning the other kind would select an object that this row did
// not create.
GuiObject *getobj_cb(int relrow, int, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    DatalogObjs *o = objs();
    int row = o->row[relrow];
    if (row == ROW_RESET || row >= FIRST_VALUE_ROW) return &o->button[relrow];
    return &o->select[relrow];
}
}  // namespace

void PAGE_DatalogInit(int8_t) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    DatalogObjs *o = PAGE_NewObjs<DatalogObjs>();
    seltype = 0;
    PAGE_SetActionCB(PAGE_ExitToMenu_cb);
    shown_remaining = DATALOG_Remaining();
    // A deadline of now makes the first event look at the file at once.
    next_title_check = CLOCK_getms();
    // A copy, so that the underline stays with the title and does not reach the shared default
    // style.
    LabelDesc desc = Display.label[LABEL_DEFAULT];
    desc.style = STYLE_UNDERLINE;
    GUI_CreateLabelBox(&o->title, 0, 0, LCD_WIDTH - 1, Display.metrics.line_height, &desc, title_cb,
                       nullptr, nullptr);
    const int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, telemetry_count() + 66, row_cb, getobj_cb,
                         nullptr, nullptr);
    // Needs the finished scrollable, as it scrolls to the remembered row and returns the object to
    // select there.
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, current_selected));
}

// The file is looked at again at most every five seconds while it fills; the deadline is
// compared across the wrap of the clock.
void PAGE_DatalogEvent() {
    uint32_t now = CLOCK_getms();
    if (!CLOCK_Reached(now, next_title_check)) return;
    // Moved on at every look, so that the deadline never falls half the clock's range behind.
    next_title_check = now + TITLE_REFRESH_MS;
    unsigned remaining = DATALOG_Remaining();
    // With the same number of bytes left there is nothing new to draw.
    if (remaining == shown_remaining) return;
    shown_remaining = remaining;
    GUI_Redraw(&objs()->title);
}

// Turns the selected object back into a row offset, so it has to run while the page's objects
// still exist. If the list is not in use, the offset saved earlier is kept.
void PAGE_DatalogExit() {
    DatalogObjs *o = objs();
    if (!(o->scrollable.flags & OBJF_USED)) return;
    current_selected =
        static_cast<uint16_t>(GUI_ScrollableGetObjRowOffset(&o->scrollable, GUI_GetSelected()));
}

// Forgets the remembered row, so the list opens at its top next time; the title values need no
// reset because PAGE_DatalogInit sets them.
void DATALOGPAGE_ResetState() {
    current_selected = 0;
    seltype = 0;
}
