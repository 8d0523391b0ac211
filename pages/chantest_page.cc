// The channel monitor: a bar per mixer output in use, or per stick, knob and switch input
// (with the trainer's inputs first when they extend the sticks).
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "main/printf.h"
#include "pages/pages.h"

namespace {
// Whatever is stored in the page state, PAGE_ChantestInit turns each value but MONITOR_RAW_INPUT
// into MONITOR_MIXER_OUTPUT, so the two are the only kinds the callbacks meet.
enum MonitorKind : int32_t { MONITOR_MIXER_OUTPUT = 0, MONITOR_RAW_INPUT = 1 };

// The most bars either kind can show: the 26 channels, or the trainer's 8 inputs and the 20
// inputs of the transmitter.
constexpr int MAX_BARS_OUTPUT = NUM_CHANNELS;
constexpr int MAX_BARS_INPUT = PPM_INPUT_COUNT + INPUT_COUNT;
constexpr int MAX_BARS = MAX_BARS_INPUT > MAX_BARS_OUTPUT ? MAX_BARS_INPUT : MAX_BARS_OUTPUT;
// Rows hold two bars each, so the per-slot arrays have 16 entries; row_cb refuses rows past this
// limit to stay inside them.
constexpr int MAX_ROWS_SHOWN = 8;
// Room for the longest int16_t, "-32768", with its terminating zero.
constexpr int VALUE_TEXT_SIZE = 8;

// Indexed by slot, relrow * 2 + column, not by bar: slots stay with their place on the screen
// while the bars behind them change on scrolling.
struct ChantestObjs {
    GuiScrollable scrollable;
    GuiLabel arrow;
    GuiLabel name[MAX_ROWS_SHOWN * 2];
    GuiLabel value[MAX_ROWS_SHOWN * 2];
    GuiBarGraph bar[MAX_ROWS_SHOWN * 2];
};

// Labels and bar graphs are handed pointers into name, value and slot_bar, so this state has to
// live as long as the page's objects.
struct ChantestState {
    int32_t kind;
    void (*return_page)(int);
    int return_val;
    uint8_t num_bars;
    uint8_t source[MAX_BARS];              // the source number of each bar
    int16_t shown[MAX_BARS];               // the value each bar shows, in percent
    uint8_t slot_bar[MAX_ROWS_SHOWN * 2];  // the bar shown in each object slot
    char name[MAX_ROWS_SHOWN * 2][SOURCE_NAME_SIZE];
    char value[MAX_ROWS_SHOWN * 2][VALUE_TEXT_SIZE];
};

bool rebuilding;  // Left or Right rebuilds the page on the other kind

ChantestState *state() { return PAGE_State<ChantestState>(); }
ChantestObjs *objs() { return PAGE_Objs<ChantestObjs>(); }

// The division drops the fraction towards zero, so 1.9 and 1.1 percent both show as 1. A channel
// source past NUM_OUT_CHANNELS is read from the mixer's input array, as a stick is.
int16_t bar_value(unsigned src) {
    if (src >= SRC_CH1 && src < SRC_CH1 + NUM_OUT_CHANNELS) {
        return static_cast<int16_t>(Channels[src - SRC_CH1] / 100);
    }
    return static_cast<int16_t>(MIXER_GetInputs()[src] / 100);
}

// Fills source[0] to source[num_bars - 1] in display order. It reads st->kind, which must be
// settled before the call.
void count_bars(ChantestState *st) {
    int n = 0;
    if (st->kind == MONITOR_MIXER_OUTPUT) {
        for (unsigned c = 0; c < NUM_CHANNELS; c++) {
            if (Model.templates[c] != 0) st->source[n++] = static_cast<uint8_t>(SRC_CH1 + c);
        }
    } else {
        if (PPMIN_Mode(Model.ppmin_mode) == 3) {
            // A file may give more trainer channels than there are inputs to show.
            unsigned ppm = PPMIN_NumChannels(Model.ppmin_mode);
            // Without this clamp the trainer's entries could push the later inputs past the end of
            // source.
            if (ppm > PPM_INPUT_COUNT) ppm = PPM_INPUT_COUNT;
            for (unsigned p = 1; p <= ppm; p++)
                st->source[n++] = static_cast<uint8_t>(SRC_PPM1 + p - 1);
        }
        // Inputs are numbered from 1, and bit i of ignored_inputs belongs to input i, so bit 0 is
        // not looked at.
        for (unsigned i = 1; i <= INPUT_COUNT; i++) {
            if (!((Transmitter.ignored_inputs >> i) & 1)) st->source[n++] = static_cast<uint8_t>(i);
        }
    }
    st->num_bars = static_cast<uint8_t>(n);
}

const char *name_cb(GuiObject *, const void *data) {
    return state()->name[static_cast<const char(*)[SOURCE_NAME_SIZE]>(data) - state()->name];
}

// The slot is found from where data points in the value array: a pointer to value[5] gives slot 5,
// and slot_bar[5] then tells which bar's number to print.
const char *value_cb(GuiObject *, const void *data) {
    ChantestState *st = state();
    int slot = static_cast<int>(static_cast<const char(*)[VALUE_TEXT_SIZE]>(data) - st->value);
    tfp_snprintf(st->value[slot], VALUE_TEXT_SIZE, "%d", st->shown[st->slot_bar[slot]]);
    return st->value[slot];
}

// data points at the slot's slot_bar entry, so the graph follows whichever bar row_cb last put in
// that slot.
int32_t bar_cb(void *data) {
    ChantestState *st = state();
    return st->shown[*static_cast<uint8_t *>(data)];
}

// Lays out one row of up to two bars. Row 3 scrolled to screen row 1 takes bars 6 and 7 and puts
// them in slots 2 and 3.
int row_cb(int absrow, int relrow, int y, void *) {
    if (relrow >= MAX_ROWS_SHOWN) return 0;
    ChantestState *st = state();
    ChantestObjs *o = objs();
    const bool inputs = st->kind == MONITOR_RAW_INPUT;
    const int h = inputs ? Display.metrics.line_height : 8;
    // labelDesc is shared beyond this page, so its font is only borrowed here and is put back
    // after the loop.
    labelDesc.font = Display.label[inputs ? LABEL_DEFAULT : LABEL_MICRO].font;
    LabelDesc value_desc = Display.label[LABEL_MICRO];
    value_desc.style = STYLE_RIGHT;
    for (int i = 0; i < 2; i++) {
        int bar = absrow * 2 + i;
        // With an odd number of bars the last row has a left half only: 5 bars make 3 rows, and
        // bar 5 does not exist.
        if (bar >= st->num_bars) break;
        int slot = relrow * 2 + i;
        int x = i == 0 ? 1 : 64;
        // Set before the label and the graph are created, because their callbacks look the bar up
        // through it.
        st->slot_bar[slot] = static_cast<uint8_t>(bar);
        INPUT_SourceName(st->name[slot], st->source[bar]);
        GUI_CreateLabelBox(&o->name[slot], x, y, 0, h, &labelDesc, name_cb, nullptr,
                           &st->name[slot]);
        // Right-aligned to end where the bar ends: in the left column 41 + 18 and 0 + 59 both give
        // 59.
        GUI_CreateLabelBox(&o->value[slot], x + 40, y, 18, h, &value_desc, value_cb, nullptr,
                           &st->value[slot]);
        GUI_CreateBarGraph(&o->bar[slot], x - 1, y + h, 59, 4, -125, 125, TRIM_HORIZONTAL, bar_cb,
                           &st->slot_bar[slot]);
    }
    labelDesc.font = Display.label[LABEL_DEFAULT].font;
    return 0;
}

// The arrow points the way of the key that leads to the other kind.
const char *arrow_cb(GuiObject *, const void *) {
    return state()->kind == MONITOR_RAW_INPUT ? "<-" : "->";
}

// Rebuilds the page with its state kept: the kind is stored first, since PAGE_ChantestInit reads
// it, and argument 0 leaves return_val alone. Clearing the flag afterwards lets the next page
// change start with new state.
void show_kind(int32_t kind) {
    state()->kind = kind;
    rebuilding = true;
    PAGE_ChantestInit(0);
    rebuilding = false;
}

unsigned action_cb(uint32_t buttons, unsigned flags, void *) {
    // Acts on the press alone; releases and long presses return 1 without doing anything, so
    // holding a key does not switch twice.
    if (!(flags & BUTTON_PRESS) || (flags & (BUTTON_RELEASE | BUTTON_LONGPRESS))) return 1;
    ChantestState *st = state();
    if (buttons & CHAN_ButtonMask(BUT_EXIT)) {
        labelDesc.font = Display.label[LABEL_DEFAULT].font;
        // A return_val of 2 leads back to the transmitter settings, any other value to the menu.
        if (st->return_val == 2) {
            PAGE_ChangeByID(PG_TXCONFIG, -1);
        } else {
            PAGE_ChangeByID(PG_MENU, -1);
        }
        return 1;
    }
    if (buttons & CHAN_ButtonMask(BUT_RIGHT)) {
        if (st->kind == MONITOR_MIXER_OUTPUT) show_kind(MONITOR_RAW_INPUT);
        return 1;
    }
    if (buttons & CHAN_ButtonMask(BUT_LEFT)) {
        if (st->kind == MONITOR_RAW_INPUT) show_kind(MONITOR_MIXER_OUTPUT);
        return 1;
    }
    return 0;
}
}  // namespace

void PAGE_ChantestInit(int8_t argument) {
    PAGE_SetModal(0);
    PAGE_SetActionCB(action_cb);
    PAGE_RemoveAllObjects();
    ChantestObjs *o = PAGE_NewObjs<ChantestObjs>();
    // A page change starts on the mixer outputs; only Left and Right keep the kind.
    ChantestState *st = rebuilding ? state() : PAGE_NewState<ChantestState>();
    st->return_page = nullptr;
    // A rebuild passes 0 and so keeps the way back that was set when the page was opened.
    if (argument > 0) st->return_val = argument;
    if (st->kind != MONITOR_RAW_INPUT) st->kind = MONITOR_MIXER_OUTPUT;
    PAGE_ShowHeader(st->kind == MONITOR_RAW_INPUT ? _tr("Stick input") : _tr("Mixer output"));
    // Counting comes before the values are read, since source is filled here. Starting shown with
    // current values means PAGE_ChantestEvent redraws only what changes later.
    count_bars(st);
    for (int b = 0; b < MAX_BARS; b++)
        st->shown[b] = b < st->num_bars ? bar_value(st->source[b]) : 0;
    const int top = Display.metrics.header_height;
    // Text height plus the 4-pixel bar and one pixel of space: 8 + 4 + 1 = 13 for the outputs.
    const int row_height = st->kind == MONITOR_RAW_INPUT ? Display.metrics.line_height + 5 : 13;
    GUI_CreateScrollable(&o->scrollable, 0, top, LCD_WIDTH, LCD_HEIGHT - top, row_height,
                         (st->num_bars + 1) / 2, row_cb, nullptr, nullptr, nullptr);
    GUI_CreateLabelBox(&o->arrow, 118, 0, 10, top, &Display.label[LABEL_DEFAULT], arrow_cb, nullptr,
                       nullptr);
}

// The return data is stored after the init, which sets return_page to null and may take new state.
void PAGE_ChantestModal(void (*return_page)(int), int argument) {
    PAGE_ChantestInit(static_cast<int8_t>(argument));
    ChantestState *st = state();
    st->return_page = return_page;
    st->return_val = argument;
}

// Compares each bar with what it shows and redraws only the changed ones on screen. With row 2 on
// top and 4 rows visible, bars 4 to 11 are redrawn in slots 0 to 7.
void PAGE_ChantestEvent() {
    ChantestState *st = state();
    ChantestObjs *o = objs();
    const int first = GUI_ScrollableCurrentRow(&o->scrollable) * 2;
    const int shown = GUI_ScrollableVisibleRows(&o->scrollable) * 2;
    for (int b = 0; b < st->num_bars; b++) {
        int16_t v = bar_value(st->source[b]);
        if (v == st->shown[b]) continue;
        // Stored for bars out of view too, so that a bar scrolled in later shows a current value.
        st->shown[b] = v;
        if (b >= first && b < first + shown) {
            GUI_Redraw(&o->value[b - first]);
            GUI_Redraw(&o->bar[b - first]);
        }
    }
}

// The button test is not offered on this display; nothing was registered.
void PAGE_ChantestExit() {}
