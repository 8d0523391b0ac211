/*
 * Draws the main page from the elements of the model's layout and keeps it current. PAGE_MainInit
 * creates one GUI object for each element that has something to show, and PAGE_MainEvent then
 * compares the live values with those last drawn and redraws only what has changed. Both go
 * through the same steps: an element's type and source are resolved to a kind of value and an
 * index, and the value is read from the timer, telemetry or mixer code. The object storage is a
 * union, so the element's type decides which member is valid and the `has_obj` flag decides
 * whether it may be touched. The size, search, icon and text helpers can also be used without the
 * page.
 */
#include "pages/main_page.h"

#include "config/display.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "core/timer.h"
#include "core/trims.h"
#include "display/lcd.h"
#include "display/lcd_image.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"

namespace {
struct ElemSize {
    uint8_t w, h;
};
// Width and height in pixels, indexed by element type, so the rows must keep the order of the
// ELEM_ values.
constexpr ElemSize elem_size[ELEM_LAST] = {
    {48, 10},  // ELEM_SMALLBOX
    {48, 14},  // ELEM_BIGBOX
    {8, 11},   // ELEM_TOGGLE
    {4, 24},   // ELEM_BAR
    {4, 49},   // ELEM_VTRIM
    {49, 4},   // ELEM_HTRIM
    {52, 36},  // ELEM_MODELICO
    {26, 6},   // ELEM_BATTERY
    {26, 6},   // ELEM_TXPOWER
};

constexpr const char *power_names[TXPOWER_LAST] = {
    "100uW", "300uW", "1mW", "3mW", "10mW", "30mW", "100mW", "150mW",
};

constexpr const char *toggle_files[4] = {
    "media/toggle0.bmp",
    "media/toggle1.bmp",
    "media/toggle2.bmp",
    "media/toggle3.bmp",
};
int16_t toggle_counts[4] = {-1, -1, -1, -1};  // icons per file, read once

// Gives each callback a lasting address that holds its element index; the address of a loop
// variable would be gone by the time of the draw.
constexpr uint8_t elem_index[NUM_ELEMS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                           14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

// An element needs only one of these. The member in use follows from the element's type, so
// create_elem and refresh_elem must agree on it.
union ElemObj {
    GuiLabel label;
    GuiImage image;
    GuiBarGraph bar;
};

struct MainObjs {
    GuiLabel name;
    ElemObj elem[NUM_ELEMS];
};

struct MainState {
    int16_t shown_voltage;  // millivolts
    // The value at the last redraw, against which refresh_elem decides whether to draw again.
    int32_t elem_last[NUM_ELEMS];
    uint32_t next_scan;
    // Set only once the object has been created; elements without it are passed over on refresh.
    uint8_t has_obj[NUM_ELEMS];
    char battery_text[8];
};

MainObjs *objs() { return PAGE_Objs<MainObjs>(); }
MainState *state() { return PAGE_State<MainState>(); }

// What a value box, a bar or a trim reads.
enum ValueKind : uint8_t { VAL_NONE, VAL_TIMER, VAL_TELEMETRY, VAL_CHANNEL, VAL_PPM, VAL_TRIM };
struct ValueSource {
    ValueKind kind;
    unsigned index;  // timer, telemetry value number, channel index, PPM input or trim index
};

// A channel index past the output and virtual channels names a PPM input; past those, nothing.
ValueSource channel_source(unsigned channel) {
    if (channel < static_cast<unsigned>(NUM_CHANNELS)) return {VAL_CHANNEL, channel};
    if (channel < static_cast<unsigned>(NUM_CHANNELS + MAX_PPM_IN_CHANNELS))
        return {VAL_PPM, channel - NUM_CHANNELS};
    return {VAL_NONE, 0};
}

// Translates the stored source, which counts from 1 with 0 for none, into the index its reader
// expects. In a box 1 is timer 0, 5 is telemetry value 1 and 63 is channel 0; in a bar 1 is
// channel 0 already, and in a trim 1 is trim 0.
ValueSource value_source(const LayoutElem &e) {
    unsigned src = e.src;
    switch (e.type) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
            if (src == 0) return {VAL_NONE, 0};
            if (src < BOX_SRC_TELEMETRY) return {VAL_TIMER, src - BOX_SRC_TIMER};
            if (src < BOX_SRC_CHANNEL) return {VAL_TELEMETRY, src - BOX_SRC_TELEMETRY + 1};
            return channel_source(src - BOX_SRC_CHANNEL);
        case ELEM_BAR:
            if (src == 0) return {VAL_NONE, 0};
            return channel_source(src - 1);
        case ELEM_VTRIM:
        case ELEM_HTRIM:
            if (src == 0 || src > NUM_TRIMS) return {VAL_NONE, 0};
            return {VAL_TRIM, src - 1};
        default: return {VAL_NONE, 0};
    }
}

// `stages` matters only for mixer channels; the other kinds ignore it. A source of no kind reads
// as 0.
int32_t read_value(const ValueSource &s, unsigned stages) {
    switch (s.kind) {
        case VAL_TIMER: return TIMER_GetValue(s.index);
        case VAL_TELEMETRY: return TELEMETRY_GetValue(s.index);
        case VAL_CHANNEL: return MIXER_GetChannel(s.index, stages);
        case VAL_PPM: return MIXER_GetInputs()[SRC_PPM1 + s.index];
        case VAL_TRIM: return *MIXER_GetTrim(s.index);
        default: return 0;
    }
}

// Boxes show channels after scaling too, while bars use the safety stage alone. Every read for a
// box has to use this same set, or the comparison with the last value would not match what is
// drawn.
constexpr unsigned BOX_STAGES = LIMIT_STEP_SAFETY | LIMIT_STEP_SCALE;

int32_t elem_value(unsigned i) {
    const LayoutElem &e = Model.elem[i];
    bool box = e.type == ELEM_SMALLBOX || e.type == ELEM_BIGBOX;
    return read_value(value_source(e), box ? BOX_STAGES : LIMIT_STEP_SAFETY);
}

const LabelDesc &box_class(const LayoutElem &e, bool negative) {
    if (e.type == ELEM_BIGBOX) return Display.label[negative ? LABEL_BIGBOXNEG : LABEL_BIGBOX];
    return Display.label[negative ? LABEL_SMALLBOXNEG : LABEL_SMALLBOX];
}

const char *box_text_cb(GuiObject *, const void *data) {
    unsigned i = *static_cast<const uint8_t *>(data);
    // Resolved and read again at the time of the draw, so the text does not depend on the value
    // stored for comparison.
    ValueSource s = value_source(Model.elem[i]);
    int32_t value = read_value(s, BOX_STAGES);
    switch (s.kind) {
        case VAL_TIMER: return TIMER_SetString(tempstring, value);
        case VAL_TELEMETRY: return TELEMETRY_GetValueStr(tempstring, s.index);
        case VAL_CHANNEL:
        case VAL_PPM:
            // A value of 10000 is shown as 100%. The division drops the fraction towards zero, so
            // -150 gives -1%.
            tfp_snprintf(tempstring, sizeof tempstring, "%3d%%", static_cast<int>(value / 100));
            return tempstring;
        default: return "";
    }
}

int32_t bar_value_cb(void *data) { return elem_value(*static_cast<uint8_t *>(data)); }
// Scales trims to the range of the graph, which ends at -10000 and 10000: a trim of 100 fills it
// to the end.
int32_t trim_value_cb(void *data) { return elem_value(*static_cast<uint8_t *>(data)) * 100; }

const char *battery_text_cb(GuiObject *, const void *) { return state()->battery_text; }

const char *power_text_cb(GuiObject *, const void *) { return MAINPAGE_PowerText(Model.tx_power); }

// The icon that a toggle shows now, 0 for none.
unsigned toggle_icon(const LayoutElem &e) {
    // The mask removes any bits beyond the source number before it is used as an index.
    unsigned s = e.src & SOURCE_MASK;
    if (s == 0 || s >= SRC_LAST) return 0;
    const int32_t *raw = MIXER_GetInputs();
    if (s >= SRC_RUD_DR0 && s <= SRC_FMODE2) {
        // Only the positions of this switch: a two-position switch has no third icon.
        int positions = INPUT_NumSwitchPos(s) - INPUT_SwitchPos(s);
        for (int k = 0; k < positions && k < 3; k++) {
            if (e.extra[k] != 0 && raw[s + k] > 0) return e.extra[k];
        }
        return 0;
    }
    // Any other source has two states: above zero takes the second icon, zero or below the first.
    return raw[s] > 0 ? e.extra[1] : e.extra[0];
}

void update_toggle(unsigned i) {
    GuiImage *image = &objs()->elem[i].image;
    unsigned icon = toggle_icon(Model.elem[i]);
    // No icon hides the object but keeps it, so that a later switch position can show it again.
    if (icon == 0) {
        GUI_SetHidden(image, 1);
        return;
    }
    uint16_t x_off;
    const char *file = TGLICO_GetImage(icon, &x_off);
    // The picture is changed while the object may still be hidden, so the former icon does not
    // reappear first.
    GUI_ChangeImage(image, file, x_off, 0);
    GUI_SetHidden(image, 0);
}

void check_voltage(unsigned i) {
    MainState *st = state();
    uint32_t now = CLOCK_getms();
    // The voltage is read once per BATTERY_SCAN_MSEC, however often the page event runs.
    if (!CLOCK_Reached(now, st->next_scan)) return;
    st->next_scan = now + BATTERY_SCAN_MSEC;
    int32_t v = static_cast<int32_t>(PWR_ReadVoltage());
    GuiLabel *label = &objs()->elem[i].label;
    if (v < Transmitter.batt_alarm) {
        LabelDesc desc = label->desc;
        desc.style = STYLE_INVERTED;
        GUI_SetLabelDesc(label, &desc);
        GUI_Redraw(label);
    }
    // A rise by one 10 mV step is noise; any fall is shown.
    int32_t step = v / 10 - st->shown_voltage / 10;
    // From a shown 3700 mV, 3710 is held back, while 3720 and 3690 are drawn. The comparison is
    // with the shown value and not with the last reading, so a slow rise still appears after two
    // steps.
    if (step != 0 && step != 1) {
        st->shown_voltage = static_cast<int16_t>(v);
        MAINPAGE_VoltageText(st->battery_text, v);
        GUI_Redraw(label);
    }
}

// Called for elements with an object only, since it uses the union member without a further check.
// Kinds that have no case here are not refreshed.
void refresh_elem(unsigned i) {
    MainState *st = state();
    const LayoutElem &e = Model.elem[i];
    ElemObj &obj = objs()->elem[i];
    switch (e.type) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX: {
            ValueSource s = value_source(e);
            int32_t value = read_value(s, BOX_STAGES);
            int32_t &last = st->elem_last[i];
            if (s.kind == VAL_TIMER) {
                // A timer crossing zero needs the other box style at once, even within the same
                // second. Otherwise it is redrawn only when the whole second changes: 5900 to 5100
                // draws nothing, 5000 to 4999 does.
                if ((value < 0) != (last < 0)) {
                    GUI_SetLabelDesc(&obj.label, &box_class(e, value < 0));
                    last = value;
                    GUI_Redraw(&obj.label);
                } else if (value / 1000 != last / 1000) {
                    last = value;
                    GUI_Redraw(&obj.label);
                }
            } else if (s.kind == VAL_TELEMETRY) {
                if (TELEMETRY_HasAlarm(s.index) || !TELEMETRY_IsUpdated(255)) {
                    GUI_SetLabelDesc(&obj.label, &box_class(e, true));
                } else {
                    // Back to normal whenever neither holds, even at the value of the alarm.
                    GUI_SetLabelDesc(&obj.label, &box_class(e, false));
                    if (value != last) {
                        last = value;
                        GUI_Redraw(&obj.label);
                    }
                }
            } else if (value != last) {
                last = value;
                GUI_Redraw(&obj.label);
            }
            break;
        }
        case ELEM_TOGGLE: update_toggle(i); break;
        case ELEM_BAR:
        case ELEM_VTRIM:
        case ELEM_HTRIM: {
            int32_t value = elem_value(i);
            if (value != st->elem_last[i]) {
                st->elem_last[i] = value;
                GUI_Redraw(&obj.bar);
            }
            break;
        }
        case ELEM_BATTERY: check_voltage(i); break;
        default: break;
    }
}

// Creates the object for one element and sets its flag. An element without a source returns before
// the flag is set, so refresh_elem never uses storage in which nothing was created.
void create_elem(unsigned i, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    MainState *st = state();
    const LayoutElem &e = Model.elem[i];
    ElemObj &obj = objs()->elem[i];
    const void *data = &elem_index[i];
    void *value_data = const_cast<uint8_t *>(&elem_index[i]);
    switch (e.type) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX: {
            ValueSource s = value_source(e);
            if (s.kind == VAL_NONE) return;
            int32_t value = read_value(s, BOX_STAGES);
            // Stored at creation, so that the first refresh redraws only if the value has moved
            // since.
            st->elem_last[i] = value;
            GUI_CreateLabelBox(&obj.label, x, y, w, h,
                               &box_class(e, s.kind == VAL_TIMER && value < 0), box_text_cb,
                               nullptr, data);
            break;
        }
        case ELEM_TOGGLE: {
            uint16_t x_off;
            const char *file = TGLICO_GetImage(e.extra[0], &x_off);
            GUI_CreateImageOffset(&obj.image, x, y, w, h, x_off, 0, file, nullptr, nullptr);
            // Set here because this case returns early. update_toggle then picks the right icon at
            // once, or hides the image that was created with the first one.
            st->has_obj[i] = 1;
            update_toggle(i);
            return;
        }
        case ELEM_BAR:
        case ELEM_VTRIM:
        case ELEM_HTRIM: {
            if (value_source(e).kind == VAL_NONE) return;
            st->elem_last[i] = elem_value(i);
            int kind = e.type == ELEM_BAR     ? BAR_VERTICAL
                       : e.type == ELEM_VTRIM ? TRIM_VERTICAL
                                              : TRIM_HORIZONTAL;
            // The graph asks for its value through the callback, and `value_data` tells it which
            // element to read.
            GUI_CreateBarGraph(&obj.bar, x, y, w, h, -10000, 10000, kind,
                               e.type == ELEM_BAR ? bar_value_cb : trim_value_cb, value_data);
            break;
        }
        case ELEM_MODELICO:
            // The width and height come from GetWidgetLoc and can be those of the actual picture
            // instead of the table.
            GUI_CreateImageOffset(&obj.image, x, y, w, h, 0, 0, CONFIG_GetCurrentIcon(), nullptr,
                                  nullptr);
            break;
        case ELEM_BATTERY:
            GUI_CreateLabelBox(&obj.label, x, y, w, h, &Display.label[LABEL_MICRO], battery_text_cb,
                               nullptr, nullptr);
            break;
        case ELEM_TXPOWER:
            GUI_CreateLabelBox(&obj.label, x, y, w, h, &Display.label[LABEL_MICRO], power_text_cb,
                               nullptr, nullptr);
            break;
        default: return;
    }
    st->has_obj[i] = 1;
}

// Only a plain press reaches the three fixed actions, which act on all timers at once where timers
// are concerned. Every other event, long presses included, is offered to the quick pages first and
// goes to the trims only if they do not take it.
unsigned main_action_cb(uint32_t buttons, unsigned flags, void *data) {
    if (flags == BUTTON_PRESS) {
        if (buttons & CHAN_ButtonMask(BUT_ENTER)) {
            PAGE_ChangeByID(PG_MENU, 0);
            return 1;
        }
        if (buttons & CHAN_ButtonMask(BUT_RIGHT)) {
            for (unsigned t = 0; t < NUM_TIMERS; t++) TIMER_StartStop(t);
            return 1;
        }
        if (buttons & CHAN_ButtonMask(BUT_LEFT)) {
            for (unsigned t = 0; t < NUM_TIMERS; t++) TIMER_Reset(t);
            return 1;
        }
    }
    if (!PAGE_QuickPage(buttons, flags, data)) MIXER_UpdateTrim(buttons, flags, data);
    return 1;
}
}  // namespace

void GetElementSize(unsigned type, uint16_t *w, uint16_t *h) {
    *w = type < ELEM_LAST ? elem_size[type].w : 0;
    *h = type < ELEM_LAST ? elem_size[type].h : 0;
}

void AdjustIconSize(uint16_t x, uint16_t y, uint16_t *w, uint16_t *h) {
    // An icon 52 wide placed 20 pixels from the right edge is cut to 20; one that starts beyond
    // the edge gets width 0, which also avoids a wrap below zero.
    if (x + *w > LCD_WIDTH) *w = x < LCD_WIDTH ? static_cast<uint16_t>(LCD_WIDTH - x) : 0;
    if (y + *h > LCD_HEIGHT) *h = y < LCD_HEIGHT ? static_cast<uint16_t>(LCD_HEIGHT - y) : 0;
}

bool GetWidgetLoc(const LayoutElem *elem, uint16_t *x, uint16_t *y, uint16_t *w, uint16_t *h) {
    // A free slot or an unknown type gives false and leaves the outputs unset, so callers must
    // test the result first.
    if ((elem->x == 0 && elem->y == 0) || elem->type >= ELEM_LAST) return false;
    *x = static_cast<uint16_t>(elem->x);
    *y = static_cast<uint16_t>(elem->y);
    GetElementSize(elem->type, w, h);
    if (elem->type == ELEM_MODELICO) {
        uint16_t iw, ih;
        // The table size for the model icon is only a fallback: the real size of the picture is
        // used when the model names an icon and its dimensions can be read.
        if (Model.icon[0] && LCD_ImageDimensions(CONFIG_GetCurrentIcon(), &iw, &ih)) {
            *w = iw;
            *h = ih;
        }
        AdjustIconSize(*x, *y, w, h);
    }
    return true;
}

// Returns the first match at or after `start`, so a caller goes on from the last result plus 1.
// Big boxes match small ones, and horizontal trims match vertical ones.
int MAINPAGE_FindNextElem(unsigned type, int start) {
    auto group = [](unsigned t) {
        if (t == ELEM_BIGBOX) return static_cast<unsigned>(ELEM_SMALLBOX);
        if (t == ELEM_HTRIM) return static_cast<unsigned>(ELEM_VTRIM);
        return t;
    };
    for (int i = start < 0 ? 0 : start; i < NUM_ELEMS; i++) {
        const LayoutElem &e = Model.elem[i];
        // Used elements are packed at the front, so the first free slot ends the search.
        if ((e.x == 0 && e.y == 0) || e.type >= ELEM_LAST) break;
        if (group(e.type) == group(type)) return i;
    }
    return -1;
}

const char *TGLICO_GetImage(unsigned icon, uint16_t *x_off) {
    // Bits 6 and 7 select the file and the low six bits the icon in it: 67 is icon 3 of the second
    // file.
    unsigned file = (icon >> 6) & 3;
    unsigned idx = icon & 0x3F;
    if (toggle_counts[file] < 0) {
        uint16_t w = 0, h = 0;
        // A file that cannot be read is stored as 0 icons and is not tried again until
        // MAINPAGE_ResetState.
        toggle_counts[file] =
            LCD_ImageDimensions(toggle_files[file], &w, &h) ? static_cast<int16_t>(w / 8) : 0;
    }
    // An icon past the end of its file is replaced by the start of the first file, so the offset
    // stays within the counted icons of the chosen file otherwise.
    if (static_cast<int>(idx) >= toggle_counts[file]) {
        *x_off = 0;
        return toggle_files[0];
    }
    *x_off = static_cast<uint16_t>(idx * TOGGLE_ICON_WIDTH);
    return toggle_files[file];
}

// The buffer must hold at least 8 characters. 12345 gives "12.34V", cut and not rounded; 1000 or
// less gives dashes.
const char *MAINPAGE_VoltageText(char *buffer, int32_t millivolts) {
    if (millivolts <= 1000) {
        tfp_snprintf(buffer, 8, "-.--V");
    } else {
        tfp_snprintf(buffer, 8, "%2d.%02dV", static_cast<int>(millivolts / 1000),
                     static_cast<int>(millivolts % 1000 / 10));
    }
    return buffer;
}

const char *MAINPAGE_PowerText(unsigned power) {
    return power < TXPOWER_LAST ? power_names[power] : "";
}

void PAGE_MainInit(int8_t) {
    MainState *st = PAGE_NewState<MainState>();
    PAGE_SetModal(0);
    PAGE_SetActionCB(main_action_cb);
    // Old objects are removed before PAGE_NewObjs hands out storage for the new ones.
    PAGE_RemoveAllObjects();
    MainObjs *obj = PAGE_NewObjs<MainObjs>();
    st->next_scan = CLOCK_getms() + BATTERY_SCAN_MSEC;

    GUI_CreateLabelBox(&obj->name, 0, 1, 0, 0, &Display.label[LABEL_SMALL], nullptr, nullptr,
                       Model.name);
    for (unsigned i = 0; i < NUM_ELEMS; i++) {
        uint16_t x, y, w, h;
        // Ends at the first free slot, like the other walks over the packed elements. An element
        // that is merely off the screen is skipped, and those after it are still created.
        if (!GetWidgetLoc(&Model.elem[i], &x, &y, &w, &h)) break;
        if (x >= LCD_WIDTH || y >= LCD_HEIGHT) continue;  // off the screen: no object
        create_elem(i, x, y, w, h);
    }
    // Can follow the creation of the battery label, because its callback reads the text only when
    // it is drawn.
    st->shown_voltage = static_cast<int16_t>(PWR_ReadVoltage());
    MAINPAGE_VoltageText(st->battery_text, st->shown_voltage);
}

void PAGE_MainEvent() {
    // While something modal is up, nothing is refreshed, so the elements do not draw over it.
    if (PAGE_GetModal()) return;
    MainState *st = state();
    for (unsigned i = 0; i < NUM_ELEMS; i++) {
        if (st->has_obj[i]) refresh_elem(i);
    }
}

void PAGE_MainExit() {}

void MAINPAGE_ResetState() {
    // A count of -1 makes TGLICO_GetImage measure the file again on its next use.
    for (auto &count : toggle_counts) count = -1;
}
