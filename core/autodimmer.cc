#include "core/autodimmer.h"

#include <cstdint>

#include "config/tx.h"
#include "core/clock.h"
#include "core/target.h"

namespace {
uint32_t last_time;  // the last button press, or the last dimming
bool dimmed;

bool dimmer_off() {
    return Transmitter.autodimmer_timer == 0 || Transmitter.brightness <= Transmitter.dimvalue;
}
}  // namespace

void AUTODIMMER_Init() {
    last_time = CLOCK_getms();
    dimmed = false;
}

void AUTODIMMER_Check() {
    last_time = CLOCK_getms();
    if (dimmer_off()) return;
    if (dimmed) {
        BACKLIGHT_Brightness(Transmitter.brightness);
        dimmed = false;
    }
}

void AUTODIMMER_Update() {
    if (dimmer_off() || dimmed) return;
    uint32_t now = CLOCK_getms();
    // The unsigned time since the last press: right across the wrap and for any timeout.
    if (now - last_time < Transmitter.autodimmer_timer) return;
    last_time = now;
    BACKLIGHT_Brightness(Transmitter.dimvalue);
    dimmed = true;
}
