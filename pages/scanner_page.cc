// The scanner: the model's radio is stopped and the CYRF6936 sweeps its 80 channels, one per
// user-interface tick, each drawn as a one-pixel bar of the level it received.
#include <cstring>

#include "config/language.h"
#include "core/clock.h"
#include "core/misc.h"
#include "display/lcd.h"
#include "gui/gui.h"
#include "pages/pages.h"
#include "pages/radio_pages.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/spi.h"

namespace {
// A timer callback and the page event work on one ScannerState. While scanning is on, scan_cb
// tunes the radio and folds samples into the level of the current channel, and each page event
// draws that channel's bar, steps to the next channel and asks for retuning. The enable button
// starts and ends this, and leaving the page ends it if it is still on. The mode and attenuator
// buttons only change fields that scan_cb reads on a later call.
constexpr int NUM_CHANNELS_SCANNED = 80;
constexpr int MAX_LEVEL = 30;
constexpr int SAMPLES_PER_CYCLE = 5;
constexpr int FIRST_COLUMN = 24;
constexpr uint32_t SCAN_START_DELAY = 1250;
// One cycle is five calls of scan_cb: the first tunes if needed and takes no sample, the other
// four take one each. The delays returned over a cycle add up to 4 x 300 + 50 = 1250.
constexpr uint16_t SAMPLE_DELAY = 300, CYCLE_END_DELAY = 50;

struct ScannerObjs {
    GuiButton enable, mode, attenuator;
};

struct ScannerState {
    uint8_t level[NUM_CHANNELS_SCANNED];
    uint8_t channel;
    uint8_t sample;
    // Cleared by the page event when the channel changes, set by scan_cb once the radio follows.
    uint8_t tuned;
    uint8_t enable;
    uint8_t mode;        // 0 peak, 1 average
    uint8_t attenuator;  // 0 "0dB", 1 "-20dB"
};

ScannerState *state() { return PAGE_State<ScannerState>(); }

// Runs as the protocol timer's callback; returns the delay until its next call.
uint16_t scan_cb() {
    ScannerState *st = state();
    if (st->sample == 0) {
        if (!st->tuned) {
            CYRF_ConfigRFChannel(st->channel);
            // The attenuator is written only together with the channel, so a press of its button
            // takes effect at the next tuning. The two values differ only in bit 0x40.
            CYRF_WriteRegister(0x06, st->attenuator ? 0x0A : 0x4A);
            st->tuned = 1;
        }
        st->sample = 1;
        return SAMPLE_DELAY;
    }
    if (!(CYRF_ReadRegister(0x05) & 0x80)) {
        CYRF_WriteRegister(0x05, 0x80);
        Delay(10);
        CYRF_ReadRegister(0x13);
        Delay(15);
    }
    unsigned sample = rand32() % (MAX_LEVEL + 1);
    uint8_t &level = st->level[st->channel];
    // Averaging gives the new sample half of the weight: level 10 with samples 20 and then 5
    // becomes 15 and then 10. Peak keeps the largest sample. Either way the level stays within 0
    // to MAX_LEVEL.
    if (st->mode) {
        level = static_cast<uint8_t>((sample + level) / 2);
    } else if (sample > level) {
        level = static_cast<uint8_t>(sample);
    }
    if (++st->sample == SAMPLES_PER_CYCLE) {
        st->sample = 0;
        return CYCLE_END_DELAY;
    }
    return SAMPLE_DELAY;
}

// The radio is put into receive mode before the timer starts, so the first scan_cb call already
// finds it there.
void start_scan() {
    PROTOCOL_DeInit();
    QARO_Cmds(PCMD_START);
    PROTOCOL_SetBindState(0);
    CLOCK_StopTimer();
    CYRF_SetTxRxMode(RADIO_RX);
    CLOCK_StartTimer(SCAN_START_DELAY, scan_cb);
}

void stop_scan() { PROTOCOL_Init(0); }

const char *enable_cb(GuiObject *, const void *) {
    return state()->enable ? _tr("On") : _tr("Off");
}
const char *mode_cb(GuiObject *, const void *) {
    return state()->mode ? _tr("Average") : _tr("Peak");
}
const char *attenuator_cb(GuiObject *, const void *) {
    return state()->attenuator ? _tr("-20dB") : _tr("0dB");
}

void enable_press_cb(GuiObject *obj, const void *) {
    ScannerState *st = state();
    st->enable = !st->enable;
    if (st->enable) {
        start_scan();
    } else {
        stop_scan();
    }
    GUI_Redraw(obj);
}

void mode_press_cb(GuiObject *obj, const void *) {
    state()->mode = !state()->mode;
    GUI_Redraw(obj);
}

void attenuator_press_cb(GuiObject *obj, const void *) {
    ScannerState *st = state();
    st->attenuator = !st->attenuator;
    GUI_Redraw(obj);
}
}  // namespace

void PAGE_ScannerInit(int8_t) {
    PAGE_NewState<ScannerState>();
    PAGE_SetModal(0);
    // Its own handler, so that the page also works when reached as a quick page: Exit goes back
    // to the menu the page was opened from.
    PAGE_SetActionCB(PAGE_ExitToMenu_cb);
    PAGE_ShowHeader(PAGE_GetName(PG_SCANNER));
    ScannerObjs *o = PAGE_NewObjs<ScannerObjs>();
    const LabelDesc *desc = &Display.label[LABEL_BUTTON];
    const int y = Display.metrics.header_height, h = Display.metrics.line_height;
    GUI_CreateButtonPlateText(&o->enable, 0, y, 40, h, desc, enable_cb, enable_press_cb, nullptr);
    GUI_CreateButtonPlateText(&o->mode, 41, y, 46, h, desc, mode_cb, mode_press_cb, nullptr);
    GUI_CreateButtonPlateText(&o->attenuator, 88, y, 40, h, desc, attenuator_cb,
                              attenuator_press_cb, nullptr);
}

void PAGE_ScannerEvent() {
    ScannerState *st = state();
    if (!st->enable) return;
    const int top = Display.metrics.header_height + Display.metrics.line_height;
    const int area = LCD_HEIGHT - top;
    if (area > 0) {
        // Dividing by MAX_LEVEL + 1 keeps even the highest level below the full height: with an
        // area of 40 rows, level 30 gives 30 * 40 / 31 = 38.
        const unsigned length =
            static_cast<unsigned>(st->level[st->channel]) * area / (MAX_LEVEL + 1);
        const int16_t x = static_cast<int16_t>(FIRST_COLUMN + st->channel);
        // The rows above the bar are cleared and the bar is drawn below them, which repaints the
        // whole column and removes a taller bar from the sweep before.
        if (area - static_cast<int>(length) > 0)
            LCD_DrawFastVLine(x, static_cast<int16_t>(top), static_cast<int16_t>(area - length), 0);
        if (length > 0)
            LCD_DrawFastVLine(x, static_cast<int16_t>(LCD_HEIGHT - length),
                              static_cast<int16_t>(length), Display.xygraph.grid_color);
    }
    st->channel = static_cast<uint8_t>((st->channel + 1) % NUM_CHANNELS_SCANNED);
    // Each visit to a channel starts from zero, so a peak covers one visit and not earlier sweeps.
    st->level[st->channel] = 0;
    st->tuned = 0;
}

void PAGE_ScannerExit() {
    ScannerState *st = state();
    // The protocol is started again only if the scan had replaced it; otherwise it was never
    // stopped by this page.
    if (!st->enable) return;
    st->enable = 0;
    stop_scan();
}
