// The model's six telemetry alarms: the value each watches, the direction and the threshold.
#include "config/language.h"
#include "config/model.h"
#include "core/misc.h"
#include "core/music.h"
#include "core/telemetry.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"

namespace {
// Edits the alarms directly in the model, with a source, a direction bit and a threshold for each.
// PAGE_TelemconfigInit either shows why telemetry can't be used and stops, or builds a list whose
// slots are tied to alarms through the alarm bytes. A new source also clamps the threshold, resets
// the alarm and redraws the value beside it. The selected position outlives the page: the exit
// function saves it, the next init restores it and TELEMCONFIG_ResetState clears it.
constexpr int MAX_ROWS_SHOWN = 8;

struct TelemconfigObjs {
    GuiScrollable scrollable;
    GuiLabel message;
    GuiLabel idx[MAX_ROWS_SHOWN];
    GuiTextSelect source[MAX_ROWS_SHOWN];
    GuiTextSelect direction[MAX_ROWS_SHOWN];
    GuiTextSelect value[MAX_ROWS_SHOWN];
    uint8_t alarm[MAX_ROWS_SHOWN];  // the alarm each row slot shows
    // Room for three digits and the terminator; the labels point into these buffers, so they live
    // with the page objects.
    char idx_text[MAX_ROWS_SHOWN][4];
    char message_text[64];
    // Set once telemetry has passed the check and the list is about to be built; the exit function
    // relies on it.
    uint8_t available;
};

uint16_t current_selected;

TelemconfigObjs *objs() { return PAGE_Objs<TelemconfigObjs>(); }
unsigned alarm_of(const void *data) { return *static_cast<const uint8_t *>(data); }

// The slot that shows an alarm, or -1 when it is scrolled out of view. With alarm 2 in the top
// row, alarm 4 is in slot 2.
int slot_of(unsigned alarm) {
    TelemconfigObjs *o = objs();
    int top = GUI_ScrollableCurrentRow(&o->scrollable);
    int slot = static_cast<int>(alarm) - top;
    return slot >= 0 && slot < GUI_ScrollableVisibleRows(&o->scrollable) ? slot : -1;
}

// Source 0 means no alarm and can always be chosen; for the others a maximum of 0 marks a value
// that has no range to watch.
bool watchable(unsigned n) { return n == 0 || TELEMETRY_GetMaxValue(n) != 0; }

int32_t clamp_to_source(unsigned n, int32_t v) {
    int32_t min = TELEMETRY_GetMinValue(n), max = TELEMETRY_GetMaxValue(n);
    return v < min ? min : v > max ? max : v;
}

// The user's steps skip the values that cannot be watched; at the top the step turns back.
const char *source_cb(GuiObject *, int dir, void *data) {
    unsigned alarm = alarm_of(data);
    uint8_t &src = Model.telem_alarm[alarm];
    if (dir != 0) {
        const int last = TELEMETRY_GetNumTelemSrc();
        int step = dir > 0 ? 1 : -1;
        int n = src + step;
        // A step past either end keeps the present source, so the list doesn't wrap.
        if (n > last || n < 0) {
            n = src;
        } else {
            // Going down ends at 0 at the latest. If 8 and 9 are the last sources and neither can
            // be watched, a step up from 7 tries 8 and 9, turns, and comes back to 7, which counts
            // as no change.
            while (n > 0 && !watchable(static_cast<unsigned>(n))) {
                if (n + step > last) step = -1;
                n += step;
            }
        }
        if (n != src) {
            src = static_cast<uint8_t>(n);
            // The threshold is kept within the new value's range, as it is shown.
            if (src != 0) {
                Model.telem_alarm_val[alarm] = clamp_to_source(src, Model.telem_alarm_val[alarm]);
            }
            // The alarm now watches another value, so its state from the old one must not carry
            // over.
            TELEMETRY_ResetAlarm(alarm);
            int slot = slot_of(alarm);
            // An alarm that is scrolled away has no slot, and -1 must not be used as an index.
            if (slot >= 0) GUI_Redraw(&objs()->value[slot]);
        }
    }
    if (src == 0) return _tr("None");
    // value_cb writes to the same shared buffer, so the returned text has to be used before either
    // callback runs again.
    return TELEMETRY_ShortName(tempstring, src);
}

// A set bit means at or below the threshold, a clear bit above it. Right clears the bit and left
// sets it; a step towards the direction already chosen changes nothing and so doesn't reset the
// alarm.
const char *direction_cb(GuiObject *, int dir, void *data) {
    unsigned alarm = alarm_of(data);
    uint8_t bit = static_cast<uint8_t>(1u << alarm);
    bool below = Model.telem_flags & bit;
    if ((dir > 0 && below) || (dir < 0 && !below)) {
        Model.telem_flags ^= bit;
        TELEMETRY_ResetAlarm(alarm);
    }
    return Model.telem_flags & bit ? "<=" : ">";
}

void direction_press_cb(GuiObject *, void *data) {
    // Lets the user hear the alarm's own sound; the alarm sounds must have consecutive numbers in
    // alarm order.
    MUSIC_Play(static_cast<uint16_t>(MUSIC_TELEMALARM1 + alarm_of(data)));
}

// Chooses the small and big step from the range and the present value. With a range of 0 to 20000,
// 500 moves by 1 or 10, 5000 by 10 or 100 and 15000 by 100 or 1000. On a boundary the direction
// decides: 1000 goes up to 1010 but down to 999, so the steps stay fine below it.
void steps_for(int32_t min, int32_t max, int32_t v, int dir, int *small, int *big) {
    const bool rising = dir > 0;
    if (min >= 50) {
        *small = 50, *big = 500;
    } else if (max >= 1000 && max < 10000) {
        *small = 10, *big = 100;
    } else if (max >= 10000 && (v > 10000 || (v == 10000 && rising))) {
        *small = 100, *big = 1000;
    } else if (v > 1000 || (v == 1000 && rising)) {
        *small = 10, *big = 100;
    } else {
        *small = 1, *big = 10;
    }
}

const char *value_cb(GuiObject *, int dir, void *data) {
    unsigned alarm = alarm_of(data);
    unsigned src = Model.telem_alarm[alarm];
    // Without a source there is no range to edit within, so steps are ignored and the threshold
    // stays as it is.
    if (src == 0) return "----";
    int32_t &v = Model.telem_alarm_val[alarm];
    int32_t min = TELEMETRY_GetMinValue(src), max = TELEMETRY_GetMaxValue(src);
    int small, big;
    steps_for(min, max, v, dir, &small, &big);
    int changed = 0;
    int32_t shown = GUI_TextSelectEdit(v, min, max, dir, small, big, &changed);
    if (changed) v = shown;
    return TELEMETRY_GetValueStrByValue(tempstring, src, shown);
}

int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    TelemconfigObjs *o = objs();
    const int lh = Display.metrics.line_height;
    o->alarm[relrow] = static_cast<uint8_t>(absrow);
    tfp_snprintf(o->idx_text[relrow], sizeof o->idx_text[relrow], "%d", absrow + 1);
    GUI_CreateLabelBox(&o->idx[relrow], 0, y, 9, lh, &Display.label[LABEL_TINY], nullptr, nullptr,
                       o->idx_text[relrow]);
    GUI_CreateTextSelectPlate(&o->source[relrow], 9, y, 46, lh, &Display.label[LABEL_DEFAULT],
                              nullptr, source_cb, &o->alarm[relrow]);
    GUI_CreateTextSelectPlate(&o->direction[relrow], 58, y, 21, lh, &Display.label[LABEL_TINY],
                              direction_press_cb, direction_cb, &o->alarm[relrow]);
    GUI_CreateTextSelectPlate(&o->value[relrow], 82, y, 40, lh, &Display.label[LABEL_DEFAULT],
                              nullptr, value_cb, &o->alarm[relrow]);
    // The number of selectable objects in the row, matching the three columns in getobj_cb; the
    // index label isn't one of them.
    return 3;
}

GuiObject *getobj_cb(int relrow, int col, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    TelemconfigObjs *o = objs();
    GuiObject *cols[] = {&o->source[relrow], &o->direction[relrow], &o->value[relrow]};
    return col >= 0 && col < 3 ? cols[col] : nullptr;
}
}  // namespace

void PAGE_TelemconfigInit(int8_t) {
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(PAGE_ExitToMenu_cb);
    TelemconfigObjs *o = PAGE_NewObjs<TelemconfigObjs>();
    // The message is written into the page objects, since the label goes on using it after this
    // function returns.
    if (!PAGE_TelemStateCheck(o->message_text, sizeof o->message_text)) {
        GUI_CreateLabelBox(&o->message, 20, 10, 0, 0, &Display.label[LABEL_DEFAULT], nullptr,
                           nullptr, o->message_text);
        return;
    }
    o->available = 1;
    PAGE_ShowHeader(_tr("Telemetry config"));
    const int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, NUM_TELEM_ALARMS, row_cb, getobj_cb, nullptr,
                         nullptr);
    // Brings the saved row into view and selects its object; after a reset this is offset 0.
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, current_selected));
}

void PAGE_TelemconfigExit() {
    TelemconfigObjs *o = objs();
    // When the message was shown there is no list to ask, and the position saved earlier is kept.
    if (!o->available || !(o->scrollable.flags & OBJF_USED)) return;
    current_selected =
        static_cast<uint16_t>(GUI_ScrollableGetObjRowOffset(&o->scrollable, GUI_GetSelected()));
}

void TELEMCONFIG_ResetState() { current_selected = 0; }
