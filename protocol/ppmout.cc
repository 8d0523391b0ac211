// "PPM": the channels as a pulse train on the trainer socket.
#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"

namespace {
enum { CENTER_PW, DELTA_PW, NOTCH_PW, FRAME_SIZE };

struct {
    volatile uint16_t pulses[NUM_OUT_CHANNELS + 1];  // widths in microseconds, 0 ends the list
    uint8_t num_channels;
} ppm;

uint16_t ppmout_cb() {
    const int16_t *opts = Model.protocol_opts;
    int32_t shortest = opts[NOTCH_PW] > 0 ? opts[NOTCH_PW] : 1;
    for (unsigned i = 0; i < ppm.num_channels; i++) {
        int32_t width = opts[CENTER_PW] + Channels[i] * opts[DELTA_PW] / CHAN_FULL_SCALE;
        // A slot shorter than its notch (or below 0, which would wrap) cannot be sent; 0 would
        // also end the list early.
        if (width < shortest) width = shortest;
        if (width > UINT16_MAX) width = UINT16_MAX;
        ppm.pulses[i] = static_cast<uint16_t>(width);
    }
    ppm.pulses[ppm.num_channels] = 0;
    PPM_Enable(static_cast<unsigned>(opts[NOTCH_PW]), ppm.pulses);
    return 3000;
}

int max_channels() {
    const int16_t *opts = Model.protocol_opts;
    if (opts[CENTER_PW] == 0) return 10;
    int32_t slot = opts[CENTER_PW] + opts[DELTA_PW] + opts[NOTCH_PW];
    if (slot <= 0) return NUM_OUT_CHANNELS;  // widths no file written by us holds
    int32_t n = (opts[FRAME_SIZE] - opts[NOTCH_PW]) / slot;
    return n < 0 ? 0 : n > NUM_OUT_CHANNELS ? NUM_OUT_CHANNELS : static_cast<int>(n);
}

void ppmout_start() {
    CLOCK_StopTimer();
    if (PPMIN_Mode(Model.ppmin_mode) != PPMIN_NONE) return;  // the socket is the trainer input
    PWM_Initialize();
    PROTOCOL_RowOptions(PROTOCOL_PPM);  // default widths for a fresh model
    // No more than the frame holds with these widths (and never more than the outputs).
    int max = max_channels();
    ppm.num_channels = static_cast<uint8_t>(Model.num_channels < max ? Model.num_channels : max);
    CLOCK_StartTimer(1000, ppmout_cb);
}

}  // namespace

intptr_t PPMOUT_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: ppmout_start(); return 0;
        case PCMD_STOP:
            CLOCK_StopTimer();
            PWM_Stop();
            return 0;
        case PCMD_AUTOBIND: return 1;
        case PCMD_MAX_CHANNELS: return max_channels();
        case PCMD_DEFAULT_CHANNELS: return 6;
        case PCMD_GET_OPTIONS: return reinterpret_cast<intptr_t>(PROTOCOL_RowOptions(PROTOCOL_PPM));
        case PCMD_TELEM_STATE: return -1;
        default: return 0;
    }
}
