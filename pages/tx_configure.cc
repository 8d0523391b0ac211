// The transmitter configuration: the transmitter-wide settings in one list under section
// headings, and the stick calibration, which runs a loop of its own until it is accepted or
// cancelled.
#include <cstring>

#include "config/language.h"
#include "config/tx.h"
#include "core/autodimmer.h"
#include "core/buttons.h"
#include "core/clock.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/music.h"
#include "core/target.h"
#include "core/timer.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"
#include "protocol/protocol.h"

namespace {
// Widget slots, not table rows: a slot is filled with another row as the list scrolls, and row_cb
// builds nothing for a slot number of 8 or more.
constexpr int MAX_ROWS_SHOWN = 8;
constexpr int NUM_ROWS = 18;
constexpr int WIDGET_RIGHT = 123;

// The clock's flags that the calibration loop serves in place of the main loop.
constexpr uint8_t BUTTONS_DUE = 0x01;
constexpr uint8_t UI_TICK_DUE = 0x02;

// Both limits are in millivolts, so 5500 shows as 5.50V.
constexpr uint16_t BATT_ALARM_MIN = 5500;
constexpr uint16_t BATT_ALARM_MAX = 12000;

// Enter steps from centre to extremes to the done message to accepted. Either of the last two
// values ends the loop in calibrate_sticks, and a cancel also brings the former calibration back
// there.
enum CalibrationPhase : uint8_t {
    CAL_CENTER,
    CAL_EXTREMES,
    CAL_DONE_MESSAGE,
    CAL_ACCEPTED,
    CAL_CANCELLED,
};

struct TxRow {
    const char *heading;  // null: a one-line row
    const char *caption;
    uint8_t column;
    const char *button;  // a button with this text, else a selector
    GuiValueCallback value_cb;
    GuiButtonCallback press_cb;
};

struct TxObjs {
    GuiScrollable scrollable;
    GuiLabel heading[MAX_ROWS_SHOWN];
    GuiLabel caption[MAX_ROWS_SHOWN];
    GuiTextSelect select[MAX_ROWS_SHOWN];
    GuiButton button[MAX_ROWS_SHOWN];
    uint8_t row[MAX_ROWS_SHOWN];  // the table row each slot shows
};

struct CalibrationObjs {
    GuiLabel text;
    GuiLabel reading[INPUT_NUM_ANALOG];
};

struct TxState {
    uint8_t request;  // 2: calibrate at the next user-interface tick
};

// Kept outside the page state, which PAGE_TxConfigureInit makes anew on each entry, so that the
// list can reopen at this row.
uint16_t current_selected;
uint8_t calibrate_phase;
// The calibration from before the loop, put back on a cancel, because the loop works directly on
// Transmitter.calibration.
StickCalibration kept_calibration[NUM_TX_INPUTS];
// Readings shown while calibrating, in percent, and their texts.
int16_t shown_reading[INPUT_NUM_ANALOG];
// One buffer per input: the labels hand out these pointers when drawn, and tempstring is taken by
// the message above them.
char reading_text[INPUT_NUM_ANALOG][SOURCE_NAME_SIZE + 8];

TxState *state() { return PAGE_State<TxState>(); }
TxObjs *objs() { return PAGE_Objs<TxObjs>(); }

// A number is returned in the shared tempstring, so it must be used before anything else formats
// into that buffer.
const char *off_or_number(unsigned value) {
    if (value == 0) return _tr("Off");
    tfp_snprintf(tempstring, sizeof tempstring, "%d", static_cast<int>(value));
    return tempstring;
}

const char *off_or_time(uint32_t seconds) {
    if (seconds == 0) return _tr("Off");
    return TIMER_SetString(tempstring, static_cast<int32_t>(seconds * 1000));
}

// Steps an 8-bit setting; returns whether it changed.
template <typename T>
bool step_field(T *field, int dir, int min, int max, int small, int big) {
    int changed = 0;
    int shown = GUI_TextSelectEdit(*field, min, max, dir, small, big, &changed);
    if (changed) *field = static_cast<T>(shown);
    return changed;
}

// --- the rows -------------------------------------------------------------------------------

void language_done_cb(int8_t) { PAGE_TxConfigureInit(0); }

// The screens opened from the list come back to the row they were opened from.
void keep_row() {
    // Reads the scrollable and the selected object, so it must run before the list's objects are
    // replaced.
    TxObjs *o = objs();
    current_selected =
        static_cast<uint16_t>(GUI_ScrollableGetObjRowOffset(&o->scrollable, GUI_GetSelected()));
}

void language_cb(GuiObject *, const void *) {
    keep_row();
    PAGE_SetModal(1);
    LANGPage_Select(language_done_cb);
}

const char *stick_mode_cb(GuiObject *, int dir, void *) {
    step_field(&Transmitter.stick_mode, dir, 1, 4, 1, 1);
    tfp_snprintf(tempstring, sizeof tempstring, _tr("Mode %d"),
                 static_cast<int>(Transmitter.stick_mode));
    return tempstring;
}

void calibrate_cb(GuiObject *, const void *) {
    keep_row();
    // The calibration is not started here: it removes this list and runs its own button handling,
    // which must not happen inside a callback of one of the list's buttons. PAGE_TxConfigureEvent
    // picks the request up.
    state()->request = 2;
    calibrate_phase = CAL_CENTER;
}

const char *volume_cb(GuiObject *obj, int dir, void *) {
    if (GUI_IsTextSelectEnabled(static_cast<GuiTextSelect *>(obj)) &&
        step_field(&Transmitter.volume, dir, 0, 10, 1, 1)) {
        // Played after the new volume is stored and only on a change, so drawing the row makes no
        // sound.
        MUSIC_Play(MUSIC_VOLUME);
    }
    return off_or_number(Transmitter.volume);
}

const char *vibration_cb(GuiObject *, int dir, void *) {
    step_field(&Transmitter.vibration, dir, 0, 1, 1, 1);
    return Transmitter.vibration ? _tr("On") : _tr("Off");
}

const char *power_alarm_cb(GuiObject *, int dir, void *) {
    step_field(&Transmitter.power_alarm, dir, 0, 60, 1, 5);
    if (Transmitter.power_alarm == 0) return _tr("Off");
    tfp_snprintf(tempstring, sizeof tempstring, "%2dmn", static_cast<int>(Transmitter.power_alarm));
    return tempstring;
}

// The alarm warns before the critical level shuts down saving, so it never lies below it.
const char *batt_alarm_cb(GuiObject *, int dir, void *) {
    // The floor is the higher of the critical level and 5500, capped at 12000 so that the range
    // cannot turn round. A critical level of 6000 gives 6000 to 12000, one of 5000 gives 5500 to
    // 12000.
    int min =
        Transmitter.batt_critical > BATT_ALARM_MIN ? Transmitter.batt_critical : BATT_ALARM_MIN;
    if (min > BATT_ALARM_MAX) min = BATT_ALARM_MAX;
    // Even without a step the edit runs when the stored alarm lies under the floor, such as 5800
    // with a critical level of 6000.
    if (dir != 0 || Transmitter.batt_alarm < min) {
        step_field(&Transmitter.batt_alarm, dir, min, BATT_ALARM_MAX, 10, 500);
    }
    // Whole volts, then hundredths with the last digit dropped: 7456 gives 7 and 456 / 10 = 45,
    // shown as 7.45V.
    tfp_snprintf(tempstring, sizeof tempstring, "%2d.%02dV", Transmitter.batt_alarm / 1000,
                 Transmitter.batt_alarm % 1000 / 10);
    return tempstring;
}

const char *batt_interval_cb(GuiObject *, int dir, void *) {
    step_field(&Transmitter.batt_warning_interval, dir, 0, 60, 5, 30);
    return off_or_time(Transmitter.batt_warning_interval);
}

const char *music_shutdown_cb(GuiObject *, int dir, void *) {
    step_field(&Transmitter.music_shutdown, dir, 0, 1, 1, 1);
    return Transmitter.music_shutdown ? _tr("On") : _tr("Off");
}

const char *brightness_cb(GuiObject *, int dir, void *) {
    if (step_field(&Transmitter.brightness, dir, 0, 10, 1, 1)) {
        BACKLIGHT_Brightness(Transmitter.brightness);
    }
    return off_or_number(Transmitter.brightness);
}

const char *contrast_cb(GuiObject *, int dir, void *) {
    if (step_field(&Transmitter.contrast, dir, 0, 10, 1, 1)) LCD_Contrast(Transmitter.contrast);
    return off_or_number(Transmitter.contrast);
}

// Index of the dimmer target in tx_rows, counted from 0. It must follow the row if the table is
// reordered; the static_assert below the table stops the build otherwise.
constexpr int ROW_DIMMER_TARGET = 12;

GuiTextSelect *shown_selector(int row) {
    TxObjs *o = objs();
    // A selector can be reached only while its row is in view, and its slot is the distance from
    // the top row: with row 8 at the top, row 12 is in slot 4. Null tells the caller there is
    // nothing to update.
    int top = GUI_ScrollableCurrentRow(&o->scrollable);
    int rel = row - top;
    if (rel < 0 || rel >= GUI_ScrollableVisibleRows(&o->scrollable)) return nullptr;
    return &o->select[rel];
}

const char *dimmer_time_cb(GuiObject *, int dir, void *) {
    uint32_t seconds = Transmitter.autodimmer_timer / 1000;
    int changed = 0;
    seconds = static_cast<uint32_t>(
        GUI_TextSelectEdit(static_cast<int>(seconds), 0, 120, dir, 5, 10, &changed));
    if (changed) Transmitter.autodimmer_timer = seconds * 1000;
    // With a dimmer time of 0 the target level has no use, so its selector is disabled. If that
    // row is out of view, row_cb sets the same state when it builds the row.
    if (GuiTextSelect *target = shown_selector(ROW_DIMMER_TARGET)) {
        GUI_TextSelectEnable(target, Transmitter.autodimmer_timer != 0);
    }
    return off_or_time(Transmitter.autodimmer_timer / 1000);
}

const char *dimmer_target_cb(GuiObject *obj, int dir, void *) {
    // While the selector is disabled a step is ignored, but the stored level is still shown.
    if (GUI_IsTextSelectEnabled(static_cast<GuiTextSelect *>(obj))) {
        step_field(&Transmitter.dimvalue, dir, 0, 10, 1, 1);
    }
    return off_or_number(Transmitter.dimvalue);
}

// A setting kept in milliseconds and edited in whole seconds.
template <typename T>
uint32_t step_seconds(T *ms, int dir, int max, int small, int big) {
    // Whole seconds by integer division: 2500 ms is edited and shown as 2 s. The field keeps its
    // 2500 until an edit reports a change, so drawing alone does not lose the remainder.
    int changed = 0;
    int seconds =
        GUI_TextSelectEdit(static_cast<int>(*ms / 1000), 0, max, dir, small, big, &changed);
    if (changed) *ms = static_cast<T>(seconds * 1000);
    return static_cast<uint32_t>(seconds);
}

const char *prealert_time_cb(GuiObject *, int dir, void *) {
    return off_or_time(step_seconds(&Transmitter.prealerttime, dir, 60, 5, 10));
}

const char *prealert_interval_cb(GuiObject *, int dir, void *) {
    return off_or_number(step_seconds(&Transmitter.prealertinterval, dir, 60, 1, 5));
}

const char *timeup_interval_cb(GuiObject *, int dir, void *) {
    return off_or_number(step_seconds(&Transmitter.timeupinterval, dir, 60, 1, 5));
}

const char *unit_cb(uint8_t bit, int dir, const char *clear, const char *set) {
    // A choice of two without wrap-around: up sets the bit, down clears it and 0 leaves it, with
    // the other units' bits untouched. The names come in untranslated and are translated on
    // return.
    if (dir > 0) Transmitter.telem_units |= bit;
    if (dir < 0) Transmitter.telem_units &= static_cast<uint8_t>(~bit);
    return Transmitter.telem_units & bit ? _tr(set) : _tr(clear);
}

const char *temperature_cb(GuiObject *, int dir, void *) {
    return unit_cb(TELEM_UNIT_FAHRENHEIT, dir, "Celsius", "Fahren");
}

const char *length_cb(GuiObject *, int dir, void *) {
    return unit_cb(TELEM_UNIT_FEET, dir, "Meter", "Foot");
}

// A row has either a button text with press_cb or a value_cb; row_cb and getobj_cb choose between
// them by the button text alone. A heading is part of the row below it and does not count as a row
// of its own.
constexpr TxRow tx_rows[NUM_ROWS] = {
    {"Generic settings", "Language", 68, "Change", nullptr, language_cb},
    {nullptr, "Stick mode", 68, nullptr, stick_mode_cb, nullptr},
    {nullptr, "Sticks", 68, "Calibrate", nullptr, calibrate_cb},
    {"Buzz settings", "Buzz volume", 68, nullptr, volume_cb, nullptr},
    {nullptr, "Vibration", 68, nullptr, vibration_cb, nullptr},
    {nullptr, "PwrOn alarm", 68, nullptr, power_alarm_cb, nullptr},
    {nullptr, "Batt alarm", 68, nullptr, batt_alarm_cb, nullptr},
    {nullptr, "Alarm intvl", 68, nullptr, batt_interval_cb, nullptr},
    {nullptr, "PwrDn alert", 68, nullptr, music_shutdown_cb, nullptr},
    {"LCD settings", "Backlight", 68, nullptr, brightness_cb, nullptr},
    {nullptr, "Contrast", 68, nullptr, contrast_cb, nullptr},
    {nullptr, "Dimmer time", 83, nullptr, dimmer_time_cb, nullptr},
    {nullptr, "Dimmer target", 78, nullptr, dimmer_target_cb, nullptr},
    {"Timer settings", "Prealert time", 78, nullptr, prealert_time_cb, nullptr},
    {nullptr, "Prealert intvl", 83, nullptr, prealert_interval_cb, nullptr},
    {nullptr, "Timeup intvl", 83, nullptr, timeup_interval_cb, nullptr},
    {"Telemetry settings", "Temperature", 68, nullptr, temperature_cb, nullptr},
    {nullptr, "Length", 68, nullptr, length_cb, nullptr},
};
static_assert(tx_rows[ROW_DIMMER_TARGET].value_cb == dimmer_target_cb);

const char *static_text_cb(GuiObject *, const void *data) {
    return _tr(static_cast<const char *>(data));
}

// The size is in lines, with one more for a heading. It must agree with row_cb, which moves down
// by one line_space after drawing a heading.
int size_cb(int absrow, void *) { return tx_rows[absrow].heading ? 2 : 1; }

int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    TxObjs *o = objs();
    const TxRow &row = tx_rows[absrow];
    const int lh = Display.metrics.line_height;
    // Recorded for getobj_cb, which is given a slot number and must know whether that slot holds a
    // button or a selector.
    o->row[relrow] = static_cast<uint8_t>(absrow);
    if (row.heading) {
        // labelDesc is shared, so the style is set back to left once the heading is made.
        labelDesc.style = STYLE_UNDERLINE;
        GUI_CreateLabelBox(&o->heading[relrow], 0, y, 0, lh, &labelDesc, static_text_cb, nullptr,
                           row.heading);
        labelDesc.style = STYLE_LEFT;
        y += Display.metrics.line_space;
    }
    GUI_CreateLabelBox(&o->caption[relrow], 0, y, 0, lh, &Display.label[LABEL_DEFAULT],
                       static_text_cb, nullptr, row.caption);
    // All widgets end at the same right edge: column 68 leaves a width of 55, column 83 leaves 40.
    const int width = WIDGET_RIGHT - row.column;
    if (row.button) {
        GUI_CreateButtonPlateText(&o->button[relrow], row.column, y, width, lh,
                                  &Display.label[LABEL_DEFAULT], static_text_cb, row.press_cb,
                                  row.button);
    } else {
        GUI_CreateTextSelectPlate(&o->select[relrow], row.column, y, width, lh,
                                  &Display.label[LABEL_DEFAULT], nullptr, row.value_cb, nullptr);
        // The selector is created again when its row scrolls back into view, so its enabled state
        // has to be set here too.
        if (absrow == ROW_DIMMER_TARGET) {
            GUI_TextSelectEnable(&o->select[relrow], Transmitter.autodimmer_timer != 0);
        }
    }
    return 1;
}

GuiObject *getobj_cb(int relrow, int, void *) {
    if (relrow < 0 || relrow >= MAX_ROWS_SHOWN) return nullptr;
    TxObjs *o = objs();
    if (tx_rows[o->row[relrow]].button) return &o->button[relrow];
    return &o->select[relrow];
}

// --- the calibration ------------------------------------------------------------------------

const char *calibration_text_cb(GuiObject *, const void *) { return tempstring; }

const char *reading_cb(GuiObject *, const void *data) {
    // The data is the label's own address, given by create_readings. Its distance from the start
    // of the array is the input's index, so the fifth label shows reading_text[4].
    return reading_text[static_cast<const GuiLabel *>(data) -
                        PAGE_Objs<CalibrationObjs>()->reading];
}

// The label is sized to its text, so a new message needs a new box.
void show_tempstring() {
    CalibrationObjs *o = PAGE_Objs<CalibrationObjs>();
    if (o->text.flags & OBJF_USED) GUI_RemoveObj(&o->text);
    // The callback returns tempstring itself, not a copy, so nothing else may format into it while
    // the message stands.
    GUI_CreateLabelBox(&o->text, 1, 0, 0, 0, &Display.label[LABEL_DEFAULT], calibration_text_cb,
                       nullptr, nullptr);
}

void show_calibration_text(const char *text) {
    tempstring_cpy(_tr(text));
    show_tempstring();
}

// Live readings below the message: the input's name and its raw value in percent.
void show_readings(bool force) {
    CalibrationObjs *o = PAGE_Objs<CalibrationObjs>();
    for (int i = 0; i < INPUT_NUM_ANALOG; i++) {
        int32_t raw = CHAN_ReadRawInput(i + 1);
        int16_t percent = static_cast<int16_t>(raw / 100);
        // Without force, an input resting at 0 would match the initial 0 in shown_reading and its
        // text would stay empty.
        if (!force && percent == shown_reading[i]) continue;
        shown_reading[i] = percent;
        char name[SOURCE_NAME_SIZE];
        tfp_snprintf(reading_text[i], sizeof reading_text[i], "%s %d",
                     INPUT_SourceName(name, MIXER_MapChannel(i + 1)), static_cast<int>(percent));
        if (o->reading[i].flags & OBJF_USED) GUI_Redraw(&o->reading[i]);
    }
}

void create_readings() {
    CalibrationObjs *o = PAGE_Objs<CalibrationObjs>();
    LabelDesc desc = Display.label[LABEL_MICRO];
    desc.style = STYLE_LEFT;
    for (int i = 0; i < INPUT_NUM_ANALOG; i++) {
        GUI_CreateLabelBox(&o->reading[i], (i % 3) * 43, LCD_HEIGHT - 16 + (i / 3) * 8, 42, 8,
                           &desc, reading_cb, nullptr, &o->reading[i]);
    }
}

void remove_readings() {
    CalibrationObjs *o = PAGE_Objs<CalibrationObjs>();
    for (GuiLabel &label : o->reading) {
        if (label.flags & OBJF_USED) GUI_RemoveObj(&label);
    }
}

// Every input must have been moved to both sides of its centre; else the span is useless.
int first_unmoved_input() {
    // The result counts from 1 so that 0 can mean that all were moved. A centre of 100 with min
    // -8000 and max 100 reports the input, as its max never rose above the centre.
    for (int i = 0; i < NUM_TX_INPUTS; i++) {
        const StickCalibration &c = Transmitter.calibration[i];
        if (c.max <= c.zero || c.min >= c.zero) return i + 1;
    }
    return 0;
}

// The calibration fields are 16 bits wide: 40000 is held at 32767 instead of turning negative.
int16_t to_reading(int32_t raw) {
    if (raw > INT16_MAX) return INT16_MAX;
    if (raw < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(raw);
}

unsigned calibrate_action_cb(uint32_t buttons, unsigned flags, void *) {
    // Releases and long presses are swallowed, so holding Enter advances one phase, not several.
    if (flags & (BUTTON_RELEASE | BUTTON_LONGPRESS)) return 1;
    if (buttons & CHAN_ButtonMask(BUT_ENTER)) {
        switch (calibrate_phase) {
            case CAL_CENTER:
                for (int i = 0; i < NUM_TX_INPUTS; i++) {
                    StickCalibration &c = Transmitter.calibration[i];
                    // The limits start inverted so that the next readings in the loop of
                    // calibrate_sticks replace both. Whatever was gathered before centring is
                    // dropped with this.
                    c.max = INT16_MIN;
                    c.min = INT16_MAX;
                    c.zero = to_reading(CHAN_ReadRawInput(i + 1));
                }
                show_calibration_text(
                    "Move sticks and knobs\nto max & min positions\nthen press ENT");
                calibrate_phase = CAL_EXTREMES;
                break;
            case CAL_EXTREMES: {
                // The phase and the limits gathered so far stay, so the user moves the named input
                // and presses Enter again.
                if (int input = first_unmoved_input()) {
                    char name[SOURCE_NAME_SIZE];
                    tfp_snprintf(tempstring, sizeof tempstring,
                                 _tr("%s not moved\nto max & min,\nthen press ENT"),
                                 INPUT_SourceName(name, MIXER_MapChannel(input)));
                    show_tempstring();
                    break;
                }
                remove_readings();
                show_calibration_text("Calibration done.\n \nPress ENT.");
                calibrate_phase = CAL_DONE_MESSAGE;
                break;
            }
            case CAL_DONE_MESSAGE: calibrate_phase = CAL_ACCEPTED; break;
            default: break;
        }
        return 1;
    }
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        // Once the done message is up, Exit accepts just as Enter does; before that it cancels.
        calibrate_phase = calibrate_phase == CAL_DONE_MESSAGE ? CAL_ACCEPTED : CAL_CANCELLED;
        return 1;
    }
    return 0;
}

void calibrate_sticks() {
    // The protocol stays stopped for the whole loop and is started again after the calibration has
    // been either kept or put back.
    PROTOCOL_DeInit();
    PAGE_SetModal(1);
    PAGE_RemoveAllObjects();
    PAGE_SetActionCB(calibrate_action_cb);
    PAGE_NewObjs<CalibrationObjs>();
    show_calibration_text("Center all \nsticks and knobs\nthen press ENT");
    create_readings();
    show_readings(true);
    // Must come before the loop, where the first Enter overwrites the limits and the centre.
    std::memcpy(kept_calibration, Transmitter.calibration, sizeof kept_calibration);
    while (calibrate_phase != CAL_ACCEPTED && calibrate_phase != CAL_CANCELLED) {
        // The main loop stands still meanwhile, so the watchdog, the buttons and the screen have
        // to be served from here.
        CLOCK_ResetWatchdog();
        // A power-off cancels: the main loop then saves and shuts down as it always does.
        if (PWR_CheckPowerSwitch()) {
            calibrate_phase = CAL_CANCELLED;
            break;
        }
        if (priority_ready & BUTTONS_DUE) {
            // This leads to calibrate_action_cb, which moves the phase that the loop tests.
            BUTTON_Handler();
            priority_ready = priority_ready & static_cast<uint8_t>(~BUTTONS_DUE);
        }
        if (priority_ready & UI_TICK_DUE) {
            if (calibrate_phase != CAL_DONE_MESSAGE) show_readings(false);
            GUI_RefreshScreen();
            priority_ready = 0;
        }
        // The limits widen on each pass, whichever flags are due, so a short peak between two
        // screen refreshes can still count.
        for (int i = 0; i < NUM_TX_INPUTS; i++) {
            int16_t value = to_reading(CHAN_ReadRawInput(i + 1));
            StickCalibration &c = Transmitter.calibration[i];
            if (value > c.max) c.max = value;
            if (value < c.min) c.min = value;
        }
        PWR_Sleep();
    }
    // Reached both by Exit and by the power switch.
    if (calibrate_phase == CAL_CANCELLED) {
        std::memcpy(Transmitter.calibration, kept_calibration, sizeof kept_calibration);
    }
    PAGE_SetActionCB(nullptr);
    PROTOCOL_Init(0);
    PAGE_TxConfigureInit(0);
}
}  // namespace

void PAGE_TxConfigureInit(int8_t) {
    PAGE_NewState<TxState>();
    PAGE_SetActionCB(PAGE_ExitToMenu_cb);
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    TxObjs *o = PAGE_NewObjs<TxObjs>();
    // row_cb draws the headings with the shared labelDesc, so its font is set before the list is
    // created.
    labelDesc.font = Display.label[LABEL_DEFAULT].font;
    PAGE_ShowHeader(_tr("Configure"));
    const int top = Display.metrics.header_height;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top,
                         Display.metrics.line_space, NUM_ROWS, row_cb, getobj_cb, size_cb, nullptr);
    // Needs the finished list: the saved row is brought into view and its object selected.
    GUI_SetSelected(GUI_ShowScrollableRowOffset(&o->scrollable, current_selected));
}

void PAGE_TxConfigureEvent() {
    if (state()->request == 2) {
        // Cleared first, because calibrate_sticks ends by setting up the page again with a new
        // state.
        state()->request = 0;
        calibrate_sticks();
    }
}

void PAGE_TxConfigureExit() {
    // If the list is already gone, the row saved when it was left must stand.
    if (objs()->scrollable.flags & OBJF_USED) keep_row();
}

void TXCONFIG_ResetState() {
    current_selected = 0;
    calibrate_phase = CAL_CENTER;
}
