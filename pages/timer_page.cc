// The model's four timers, one per screen, and the page that sets or adds to a permanent
// timer's value.
#include "config/language.h"
#include "config/model.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer_standard.h"
#include "core/timer.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/dialogs.h"
#include "pages/pages.h"

namespace {
// The objects of the one timer shown.
struct TimerObjs {
    // The rows are as high as the area below the header, so one row fills the screen, and
    // scrolling by a row moves to the next timer.
    GuiScrollable scrollable;
    GuiLabel name;
    GuiTextSelect type;
    GuiLabel switch_label;
    GuiTextSelect src;
    GuiLabel reset_label;
    GuiButton reset_value;
    GuiLabel resetsw_label;
    GuiTextSelect resetsrc;
    GuiLabel start_label;
    GuiTextSelect start;
    GuiButton set_to;
    // The timer on screen, written by row_cb. The type callbacks get this field's address as their
    // data, and the others read it through objs(), so both act on the row shown last.
    uint8_t timer;
    char name_text[TIMER_NAME_SIZE];
    char value_text[TIMER_STRING_SIZE];
};

// The values index PermanentState::amount, AMOUNT_MAX, UNIT_MS and UNIT_NAMES, so the order here
// and in those arrays must stay the same.
enum TimeUnit : uint8_t { UNIT_SECOND, UNIT_MINUTE, UNIT_HOUR };
enum SetMode : uint8_t { MODE_SET, MODE_ADD };

struct SetTimerObjs {
    GuiLabel current;
    GuiTextSelect unit;
    GuiTextSelect amount;
    GuiLabel entered;
    GuiTextSelect mode;
    GuiLabel result;
};

// Working data of the set-timer page. PAGE_SetTimerInit fills it, mode_press_cb computes a new
// value in it, and set_timer_action_cb writes that value to the timer on Exit.
struct PermanentState {
    uint8_t timer;
    uint8_t amount[3];  // seconds, minutes, hours
    // A snapshot in milliseconds, taken when the page opens and again at each Enter; it does not
    // follow a running timer in between.
    int32_t current;
    int32_t new_value;
    uint8_t unit;
    uint8_t mode;
    uint8_t value_set;  // the user computed a new value with Enter
    uint8_t set_mode;   // the mode it was computed in
    int32_t added;      // what Enter added in "Add" mode
    char header[48];
    char text[3][TIMER_STRING_SIZE];  // current, entered, new
};

// Row offset of the selected object, saved by PAGE_TimerExit and used by the next PAGE_TimerInit,
// so the page reopens on the same timer and field.
uint16_t current_selected;

TimerObjs *objs() { return PAGE_Objs<TimerObjs>(); }
PermanentState *permanent() { return PAGE_State<PermanentState>(); }

bool standard_mode() { return Model.mixer_mode != MIXER_ADVANCED; }
bool is_countdown(unsigned type) { return type == TIMER_COUNTDOWN || type == TIMER_COUNTDOWN_PROP; }
bool is_proportional(unsigned type) {
    return type == TIMER_STOPWATCH_PROP || type == TIMER_COUNTDOWN_PROP;
}

const char *static_text_cb(GuiObject *, const void *data) {
    return _tr(static_cast<const char *>(data));
}

// --- the timers page ------------------------------------------------------------------------

int selectable_count(unsigned type) {
    // Type, source, reset button and "Set to".
    if (type == TIMER_PERMANENT) return 4;
    // Type and source are there for each type; a countdown adds its start time and advanced mode
    // the reset source. A countdown gives 4 in advanced mode and 3 in standard mode. The result
    // must agree with the objects that getobj_cb can return, or the selection would step onto a
    // column without an object.
    return 2 + (is_countdown(type) ? 1 : 0) + (standard_mode() ? 0 : 1);
}

// Both flags change together because getobj_cb finds the usable objects by selectability alone; a
// hidden object left selectable would still take the selection.
void show(GuiObject *obj, bool shown) {
    GUI_SetHidden(obj, !shown);
    GUI_SetSelectable(obj, shown);
}

// Shows the objects that the timer's type uses; the start row moves up in standard mode.
void update_row() {
    // Only flags change here; the objects stay where row_cb put them. The same conditions stand at
    // the end of row_cb, so a new rule for a type has to go into both.
    TimerObjs *o = objs();
    unsigned type = Model.timer[o->timer].type;
    bool permanent_type = type == TIMER_PERMANENT;
    bool reset_source = !permanent_type && !standard_mode();
    GUI_SetHidden(&o->start_label, !is_countdown(type));
    show(&o->start, is_countdown(type));
    GUI_SetHidden(&o->resetsw_label, !reset_source);
    show(&o->resetsrc, reset_source);
    GUI_SetHidden(&o->reset_label, !permanent_type);
    show(&o->reset_value, permanent_type);
    show(&o->set_to, permanent_type);
    GUI_Redraw(&o->switch_label);
    // The row's objects changed: the container counts them again, and the screen is redrawn
    // whole so that hidden objects leave no trace.
    o->scrollable.num_selectable = static_cast<uint8_t>(selectable_count(type));
    GUI_RedrawAllObjects();
}

// Turning the selector changes the type within 0 to TIMER_LAST - 1. The timer is reset and the row
// adapted only on a real change, so a call that merely fetches the text leaves a running timer
// alone.
const char *type_cb(GuiObject *, int dir, void *data) {
    Timer &tm = Model.timer[*static_cast<uint8_t *>(data)];
    int changed = 0;
    tm.type = static_cast<TimerType>(
        GUI_TextSelectHelper(tm.type, 0, TIMER_LAST - 1, dir, 1, 1, &changed));
    if (changed) {
        TIMER_Reset(objs()->timer);
        update_row();
    }
    return _tr(TIMER_TYPE_VAL[tm.type]);
}

void type_press_cb(GuiObject *obj, void *data) {
    Timer &tm = Model.timer[*static_cast<uint8_t *>(data)];
    // The modulo takes the last type back to type 0, so repeated presses go round the whole list.
    tm.type = static_cast<TimerType>((tm.type + 1) % TIMER_LAST);
    TIMER_Reset(objs()->timer);
    update_row();
    GUI_Redraw(obj);
}

// The text is chosen from the type each time it is asked for, so after a change of type a redraw
// is enough to switch it.
const char *switch_label_cb(GuiObject *, const void *) {
    return is_proportional(Model.timer[objs()->timer].type) ? _tr("Control") : _tr("Switch");
}

// On a standard-mode helicopter a timer runs from the throttle or from nothing.
bool throttle_only() { return Model.type == MODELTYPE_HELI && standard_mode(); }

// Serves both the run source and the reset source; data points straight at the model's field, so a
// change takes effect without a separate save.
const char *source_cb(GuiObject *obj, int dir, void *data) {
    auto *field = static_cast<uint8_t *>(data);
    int changed = 0;
    // With only two choices the direction does not matter: each step swaps 0 and the throttle
    // channel. The inversion bit is carried over, so it survives a pass through 0.
    if (dir != 0 && throttle_only()) {
        uint8_t throttle = static_cast<uint8_t>(SRC_CH1 + mapped_std_channels.thro);
        uint8_t number = (*field & SOURCE_MASK) ? 0 : throttle;
        *field = static_cast<uint8_t>((*field & SOURCE_INVERT) | number);
        // No helper reports the change in this branch, so it is flagged by hand to get the reset
        // below.
        changed = 1;
    } else if (dir != 0) {
        *field = static_cast<uint8_t>(INPUT_SelectSource(*field, dir, &changed));
    }
    if (changed) TIMER_Reset(objs()->timer);
    // Without a source there is nothing to invert, so the press is disabled; source_press_cb makes
    // the same check.
    GUI_TextSelectEnablePress(static_cast<GuiTextSelect *>(obj), (*field & SOURCE_MASK) != 0);
    return INPUT_SourceName(tempstring, *field);
}

void source_press_cb(GuiObject *obj, void *data) {
    auto *field = static_cast<uint8_t *>(data);
    if ((*field & SOURCE_MASK) == 0) return;
    *field ^= SOURCE_INVERT;
    TIMER_Reset(objs()->timer);
    GUI_Redraw(obj);
}

// Picks the source from an input the user operates. It is ignored where only the throttle is
// allowed, since otherwise it could store a source that source_cb does not offer.
void source_input_cb(GuiObject *obj, int source, int32_t, void *data) {
    if (throttle_only()) return;
    auto *field = static_cast<uint8_t *>(data);
    int changed = 0;
    *field = static_cast<uint8_t>(INPUT_SelectInput(*field, source, &changed));
    if (!changed) return;
    TIMER_Reset(objs()->timer);
    GUI_Redraw(obj);
}

// Shows the value stored in the model, which set_timer_action_cb also updates, and not the running
// count.
const char *reset_value_cb(GuiObject *, const void *) {
    TimerObjs *o = objs();
    return TIMER_SetString(o->value_text, Model.timer[o->timer].val);
}

void reset_press_cb(GuiObject *obj, const void *) {
    PAGE_ShowResetPermTimerDialog(obj, objs()->timer);
}

const char *start_cb(GuiObject *, int dir, void *) {
    Timer &tm = Model.timer[objs()->timer];
    int changed = 0;
    // The start time is in seconds from 0 to 5940, which is 99 minutes, with steps of 5 and 30.
    int shown = GUI_TextSelectEdit(tm.time, 0, 5940, dir, 5, 30, &changed);
    if (changed) {
        tm.time = static_cast<uint16_t>(shown);
        TIMER_Reset(objs()->timer);
    }
    // TIMER_SetString takes milliseconds: 90 seconds go in as 90000.
    return TIMER_SetString(tempstring, shown * 1000);
}

void set_to_cb(GuiObject *, const void *) {
    TimerObjs *o = objs();
    // The number is copied out of the page's objects before the page change, so the call does not
    // depend on them.
    uint8_t timer = o->timer;
    PAGE_ChangeByID(PG_SETTIMER, static_cast<int8_t>(timer));
}

// Creates the objects for all the types at once and then hides those the current type does not
// use. That lets update_row switch types by flags alone. The result is the number of selectable
// objects in the row.
int row_cb(int absrow, int, int y, void *) {
    TimerObjs *o = objs();
    // Must come before the objects are created, as their callbacks find the timer through this
    // field.
    o->timer = static_cast<uint8_t>(absrow);
    Timer &tm = Model.timer[absrow];
    const int lh = Display.metrics.line_height, ls = Display.metrics.line_space;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    tfp_snprintf(o->name_text, sizeof o->name_text, _tr("Timer%d"), absrow + 1);
    GUI_CreateLabelBox(&o->name, 0, y, 55, lh, desc, nullptr, nullptr, o->name_text);
    GUI_CreateTextSelectPlate(&o->type, 55, y, 65, lh, desc, type_press_cb, type_cb, &o->timer);
    GUI_CreateLabelBox(&o->switch_label, 0, y + ls, 55, lh, desc, switch_label_cb, nullptr,
                       nullptr);
    GUI_CreateTextSourcePlate(&o->src, 55, y + ls, 65, lh, desc, source_press_cb, source_cb,
                              source_input_cb, &tm.src);
    GUI_CreateLabelBox(&o->reset_label, 0, y + 2 * ls, 55, lh, desc, static_text_cb, nullptr,
                       "Reset");
    GUI_CreateButtonPlateText(&o->reset_value, 58, y + 2 * ls, 59, lh, desc, reset_value_cb,
                              reset_press_cb, nullptr);
    // Shares its line with "Reset" and its button above: those show for a permanent timer only,
    // the reset source for other types only.
    GUI_CreateLabelBox(&o->resetsw_label, 0, y + 2 * ls, 55, lh, desc, static_text_cb, nullptr,
                       "Reset sw");
    GUI_CreateTextSourcePlate(&o->resetsrc, 55, y + 2 * ls, 65, lh, desc, source_press_cb,
                              source_cb, source_input_cb, &tm.resetsrc);
    // In standard mode the reset source is absent, so the start time takes the third line instead
    // of the fourth. In advanced mode it shares the fourth with "Set to", which only a permanent
    // timer shows.
    int start_y = y + (standard_mode() ? 2 : 3) * ls;
    GUI_CreateLabelBox(&o->start_label, 0, start_y, 50, lh, desc, static_text_cb, nullptr, "Start");
    GUI_CreateTextSelectPlate(&o->start, 55, start_y, 65, lh, desc, nullptr, start_cb, nullptr);
    GUI_CreateButtonPlateText(&o->set_to, 58, y + 3 * ls, 59, lh, desc, static_text_cb, set_to_cb,
                              "Set to");
    unsigned type = tm.type;
    GUI_SetHidden(&o->start_label, !is_countdown(type));
    show(&o->start, is_countdown(type));
    bool reset_source = type != TIMER_PERMANENT && !standard_mode();
    GUI_SetHidden(&o->resetsw_label, !reset_source);
    show(&o->resetsrc, reset_source);
    GUI_SetHidden(&o->reset_label, type != TIMER_PERMANENT);
    show(&o->reset_value, type == TIMER_PERMANENT);
    show(&o->set_to, type == TIMER_PERMANENT);
    return selectable_count(type);
}

GuiObject *getobj_cb(int, int col, void *) {
    TimerObjs *o = objs();
    // The order in which the selection moves through the row. Hidden objects are skipped and not
    // counted: for a countdown in standard mode, columns 0, 1 and 2 are type, source and start
    // time, and column 3 gives nullptr.
    GuiObject *order[] = {&o->type, &o->src, &o->reset_value, &o->resetsrc, &o->start, &o->set_to};
    int index = 0;
    for (GuiObject *obj : order) {
        if (!GUI_IsSelectable(obj)) continue;
        if (index++ == col) return obj;
    }
    return nullptr;
}

// --- the set-timer page ---------------------------------------------------------------------

constexpr uint8_t AMOUNT_MAX[3] = {59, 59, 99};
// Milliseconds per unit. The largest entry, 99 h 59 min 59 s, makes 359999000, which fits an
// int32_t.
constexpr int32_t UNIT_MS[3] = {1000, 60000, 3600000};
const char *const UNIT_NAMES[3] = {"Second", "Minute", "Hour"};

// Adds up the three amounts whichever unit is selected: 1 h, 2 min and 30 s give 3600000 + 120000
// + 30000 = 3750000.
int32_t entered_ms() {
    PermanentState *st = permanent();
    int32_t ms = 0;
    for (int u = 0; u < 3; u++) ms += st->amount[u] * UNIT_MS[u];
    return ms;
}

SetTimerObjs *set_objs() { return PAGE_Objs<SetTimerObjs>(); }

// The three value labels each format into their own row of text, so none overwrites the string of
// another.
const char *current_cb(GuiObject *, const void *) {
    return TIMER_SetString(permanent()->text[0], permanent()->current);
}

const char *entered_cb(GuiObject *, const void *) {
    return TIMER_SetString(permanent()->text[1], entered_ms());
}

const char *result_cb(GuiObject *, const void *) {
    return TIMER_SetString(permanent()->text[2], permanent()->new_value);
}

const char *unit_cb(GuiObject *, int dir, void *) {
    PermanentState *st = permanent();
    int changed = 0;
    st->unit = static_cast<uint8_t>(
        GUI_TextSelectHelper(st->unit, UNIT_SECOND, UNIT_HOUR, dir, 1, 1, &changed));
    // Only the amount depends on the unit. The entered total sums all three units, so it stays as
    // it was.
    if (changed) GUI_Redraw(&set_objs()->amount);
    return _tr(UNIT_NAMES[st->unit]);
}

const char *amount_cb(GuiObject *, int dir, void *) {
    PermanentState *st = permanent();
    int changed = 0;
    // Edits the amount of the selected unit in place; the amounts of the other two are kept when
    // the unit changes.
    uint8_t &amount = st->amount[st->unit];
    amount = static_cast<uint8_t>(
        GUI_TextSelectHelper(amount, 0, AMOUNT_MAX[st->unit], dir, 1, 10, &changed));
    // The entered total follows at once, but the result stays until Enter is pressed on the mode.
    if (changed) GUI_Redraw(&set_objs()->entered);
    tfp_snprintf(tempstring, sizeof tempstring, "%d", amount);
    return tempstring;
}

const char *mode_cb(GuiObject *, int dir, void *) {
    PermanentState *st = permanent();
    st->mode = static_cast<uint8_t>(
        GUI_TextSelectHelper(st->mode, MODE_SET, MODE_ADD, dir, 1, 1, nullptr));
    return st->mode == MODE_ADD ? _tr("Add") : _tr("Set");
}

// The new value never passes the timer's own limit, where it would start again at 0.
int32_t limited(int64_t value) {
    // The parameter has 64 bits so that the sum of two int32_t values is compared with the limit
    // before it is narrowed. Only the upper end is clipped.
    return static_cast<int32_t>(value > TIMER_PERMANENT_MAX_MS ? TIMER_PERMANENT_MAX_MS : value);
}

// Enter on the mode selector computes the result from a fresh timer value. With 600000 on the
// timer and one hour entered, "Add" gives 4200000 and "Set" 3600000, each subject to the limit.
// Nothing reaches the timer until Exit.
void mode_press_cb(GuiObject *, void *) {
    PermanentState *st = permanent();
    st->current = TIMER_GetValue(st->timer);
    st->added = entered_ms();
    // Kept apart from mode, so turning the selector after Enter does not alter how Exit stores the
    // value.
    st->set_mode = st->mode;
    st->new_value = limited(st->mode == MODE_ADD ? int64_t(st->current) + st->added : st->added);
    st->value_set = 1;
    GUI_Redraw(&set_objs()->current);
    GUI_Redraw(&set_objs()->result);
}

// Exit stores only a value computed with Enter; what a running timer counted since then is
// kept in "Add" mode.
unsigned set_timer_action_cb(uint32_t buttons, unsigned flags, void *) {
    // Releases are consumed here, and presses other than Exit are returned as not handled.
    if (flags & BUTTON_RELEASE) return 1;
    if (!(buttons & CHAN_ButtonMask(BUT_EXIT))) return 0;
    PermanentState *st = permanent();
    if (st->value_set) {
        // "Add" starts again from the live value: with 600000 at Enter, 60000 added and 605000 at
        // Exit, 665000 is stored. "Set" stores the computed value as it is.
        int32_t value = st->set_mode == MODE_ADD
                            ? limited(int64_t(TIMER_GetValue(st->timer)) + st->added)
                            : st->new_value;
        // The running timer and the model's copy are set together; the timers page shows the
        // model's copy.
        TIMER_SetValue(st->timer, value);
        Model.timer[st->timer].val = value;
    }
    PAGE_ChangeByID(PG_TIMER, 0);
    return 1;
}
}  // namespace

void PAGE_TimerInit(int8_t) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    TimerObjs *o = PAGE_NewObjs<TimerObjs>();
    PAGE_ShowHeader(_tr("Timers"));
    PAGE_SetActionCB(PAGE_ExitToMenu_cb);
    const int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top, LCD_HEIGHT - top,
                         NUM_TIMERS, row_cb, getobj_cb, nullptr, nullptr);
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, current_selected));
}

void PAGE_TimerExit() {
    TimerObjs *o = objs();
    // The row offset can be read only while the scrollable is in use.
    if (!(o->scrollable.flags & OBJF_USED)) return;
    current_selected =
        static_cast<uint16_t>(GUI_ScrollableGetObjRowOffset(&o->scrollable, GUI_GetSelected()));
}

void PAGE_SetTimerInit(int8_t argument) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // An argument outside the timers, negative ones included, selects the first timer.
    unsigned timer = argument >= 0 && argument < NUM_TIMERS ? static_cast<unsigned>(argument) : 0;
    PermanentState *st = PAGE_NewState<PermanentState>();
    st->timer = static_cast<uint8_t>(timer);
    // Until Enter is pressed the result label shows the unchanged timer value.
    st->current = st->new_value = TIMER_GetValue(timer);
    st->mode = MODE_ADD;
    st->unit = UNIT_HOUR;
    tfp_snprintf(st->header, sizeof st->header, "%s %d", PAGE_GetName(PG_SETTIMER),
                 static_cast<int>(timer + 1));
    PAGE_ShowHeader(st->header);
    PAGE_SetActionCB(set_timer_action_cb);
    SetTimerObjs *o = PAGE_NewObjs<SetTimerObjs>();
    const int lh = Display.metrics.line_height;
    const LabelDesc *desc = &Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&o->current, 75, lh, 53, lh, desc, current_cb, nullptr, nullptr);
    GUI_CreateTextSelectPlate(&o->unit, 0, 2 * lh, 55, lh, desc, nullptr, unit_cb, nullptr);
    GUI_CreateTextSelectPlate(&o->amount, 75, 2 * lh, 24, lh, desc, nullptr, amount_cb, nullptr);
    GUI_CreateLabelBox(&o->entered, 75, 3 * lh, 53, lh, desc, entered_cb, nullptr, nullptr);
    GUI_CreateTextSelectPlate(&o->mode, 0, 3 * lh, 55, lh, desc, mode_press_cb, mode_cb, nullptr);
    GUI_CreateLabelBox(&o->result, 75, 4 * lh, 53, lh, desc, result_cb, nullptr, nullptr);
}

void TIMERPAGE_ResetState() { current_selected = 0; }
