// The emulated analog inputs and switches, read by the mixer in the tick.
#include "config/tx.h"
#include "core/target.h"
#include "main/frontend.h"

FrontEnd gui;

namespace {
constexpr int32_t FULL = 10000;

// Two-position switch: the first position is on when the press count is even.
int32_t two_position(int count, int position) { return ((count & 1) == position) ? FULL : -FULL; }
// Three-position switch: the position equal to the count modulo 3 is on.
int32_t three_position(int count, int position) { return (count % 3 == position) ? FULL : -FULL; }
}  // namespace

void set_stick_positions() {
    gui.init_sticks = 0;
    for (int i = 0; i < 4; i++) gui.analog[i] = 5;
    bool throttle_right = Transmitter.stick_mode == 1 || Transmitter.stick_mode == 3;
    gui.analog[throttle_right ? 2 : 1] = 0;
    gui.analog[4] = gui.analog[5] = 5;
}

int32_t CHAN_ReadInput(int channel) {
    if (channel >= 1 && channel <= 6) return gui.analog[channel - 1] * 2000 - FULL;
    if (channel >= 7 && channel <= 14) {
        int index = (channel - 7) / 2;  // RUD DR, ELE DR, AIL DR, GEAR
        return two_position(gui.toggles[index], (channel - 7) & 1);
    }
    if (channel >= 15 && channel <= 20) {
        int index = channel <= 17 ? 4 : 5;  // MIX, FMODE
        return three_position(gui.toggles[index], (channel - 15) % 3);
    }
    return 0;
}

int32_t CHAN_ReadRawInput(int channel) { return CHAN_ReadInput(channel); }

namespace {
void queue_change(int button, bool down) {
    uint32_t bit = 1u << button;
    if (((gui.buttons & bit) != 0) == down) return;  // a key's auto-repeat
    gui.buttons ^= bit;
    if (gui.queued == FRONTEND_QUEUE_SIZE) {
        // More changes than the scans could take apart: report the keyboard as it is now.
        gui.scanned = gui.buttons;
        gui.queued = 0;
        return;
    }
    gui.queue[gui.queued++] = static_cast<uint8_t>(button | (down ? 0x80 : 0));
}
}  // namespace

void FRONTEND_ButtonDown(int button) { queue_change(button, true); }

void FRONTEND_ButtonUp(int button) { queue_change(button, false); }

void FRONTEND_ReleaseAll() {
    for (int b = 0; b < 32; b++) {
        if (gui.buttons & (1u << b)) queue_change(b, false);
    }
}

uint32_t ScanButtons() {
    uint32_t changed = 0;
    uint8_t kept = 0;
    for (uint8_t i = 0; i < gui.queued; i++) {
        uint8_t change = gui.queue[i];
        uint32_t bit = 1u << (change & 0x1F);
        if (changed & bit) {
            gui.queue[kept++] = change;  // this button changed in this scan already
            continue;
        }
        if (((gui.scanned & bit) != 0) != ((change & 0x80) != 0)) {
            gui.scanned ^= bit;
            changed |= bit;
        }
    }
    gui.queued = kept;
    return gui.scanned;
}
