// "USBHID": the transmitter as a USB joystick, eight axes and four buttons.
#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"

namespace {
// Turns the mixer channels into a nine-byte joystick report, sent every 50 ms from a timer
// callback. Starting fixes the channel count, enables the USB side and then the timer; stopping
// undoes this with the timer first.
constexpr int AXES = 8;
constexpr int BUTTONS = 4;  // channels 9..12

struct {
    int8_t packet[AXES + 1];
    uint8_t num_channels;
    volatile uint8_t enabled;
} hid;

void build_report() {
    for (int i = 0; i < AXES; i++) {
        // Whole percent, rounded towards zero: 10000 gives 100. The limit of ±127 keeps larger
        // values from wrapping in the signed byte.
        int32_t v = i < hid.num_channels ? Channels[i] / 100 : 0;
        hid.packet[i] = static_cast<int8_t>(v < -127 ? -127 : v > 127 ? 127 : v);
    }
    uint8_t buttons = 0;
    for (int i = 0; i < BUTTONS; i++) {
        if (i < hid.num_channels && Channels[AXES + i] / 100 > 0) buttons |= 1 << i;
    }
    // The button bits 0 to 3 fill the last byte, after the axes.
    hid.packet[AXES] = static_cast<int8_t>(buttons);
}

uint16_t usbhid_cb() {
    if (hid.enabled) {
        build_report();
        HID_Write(hid.packet, sizeof hid.packet);
    }
    return 50000;
}

void usbhid_start() {
    CLOCK_StopTimer();
    // Eight axes and four buttons: no more channels than the report carries.
    hid.num_channels = Model.num_channels < AXES + BUTTONS ? Model.num_channels : AXES + BUTTONS;
    hid.enabled = 1;
    HID_Enable();
    CLOCK_StartTimer(1000, usbhid_cb);
}
}  // namespace

intptr_t USBHID_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: usbhid_start(); return 0;
        case PCMD_STOP:
            // Timer and flag go first, so no report is written once HID is disabled.
            CLOCK_StopTimer();
            hid.enabled = 0;
            HID_Disable();
            return 0;
        case PCMD_AUTOBIND: return 1;
        case PCMD_MAX_CHANNELS: return 12;
        case PCMD_DEFAULT_CHANNELS: return 6;
        case PCMD_TELEM_STATE: return -1;
        default: return 0;
    }
}
