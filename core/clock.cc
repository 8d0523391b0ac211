/*
 * Runs three timed jobs from one millisecond tick, each with a deadline in msec_cbtime and an
 * enable bit in timer_enable. Arming a job writes its deadline and sets its bit; CLOCK_Tick then
 * runs what is due and moves the deadline on. The 100 ms job does no work in the tick, it just
 * raises a bit in priority_ready.
 */
#include "core/clock.h"

volatile uint8_t priority_ready;

namespace {
enum : uint8_t { ENABLE_MIXER = 1 << 0, ENABLE_UI = 1 << 1, ENABLE_PROTOCOL = 1 << 2 };
constexpr uint32_t MSEC_PERIOD[2] = {5, 100};

// Written by the main thread, read and advanced by the tick: single words only.
uint16_t (*volatile timer_callback)();
volatile uint8_t timer_enable;
volatile uint32_t msec_cbtime[3];
}  // namespace

void CLOCK_ResetState() {
    timer_callback = nullptr;
    timer_enable = 0;
    for (auto &t : msec_cbtime) t = 0;
    priority_ready = 0;
}

void CLOCK_StartTimer(uint32_t delay, uint16_t (*callback)()) {
    timer_callback = callback;
    // The deadline goes in before the enable bit, so a stopped timer cannot fire on a stale
    // deadline if a tick lands between the two.
    msec_cbtime[2] = CLOCK_getms() + delay;
    timer_enable = timer_enable | ENABLE_PROTOCOL;
}

void CLOCK_StopTimer() { timer_enable = timer_enable & ~ENABLE_PROTOCOL; }

void CLOCK_SetMsecCallback(int index, uint32_t delay) {
    if (index < 0 || index > 1) return;
    msec_cbtime[index] = CLOCK_getms() + delay;
    timer_enable = timer_enable | (1 << index);
}

void CLOCK_ClearMsecCallback(int index) {
    if (index < 0 || index > 1) return;
    timer_enable = timer_enable & ~(1 << index);
}

void CLOCK_StartWatchdog() {}

void Delay(uint32_t count) {
    volatile uint32_t n = count;
    while (n > 0) n = n - 1;
}

void CLOCK_Tick() {
    auto protocol = timer_callback;
    if (protocol && (timer_enable & ENABLE_PROTOCOL) &&
        CLOCK_Reached(CLOCK_getms(), msec_cbtime[2])) {
        uint16_t next = protocol();
        if (next) msec_cbtime[2] = msec_cbtime[2] + next;
    }
    if ((timer_enable & ENABLE_MIXER) && CLOCK_Reached(CLOCK_getms(), msec_cbtime[0])) {
        medium_priority_cb();
        priority_ready = priority_ready | 1;
        // Counted from the old deadline, so late ticks add no drift and missed runs are made up
        // one per tick: due at 100 but first ticked at 112, it runs at 112, 113 and 114 and is
        // next due at 115.
        msec_cbtime[0] = msec_cbtime[0] + MSEC_PERIOD[0];
    }
    if ((timer_enable & ENABLE_UI) && CLOCK_Reached(CLOCK_getms(), msec_cbtime[1])) {
        priority_ready = priority_ready | 2;
        msec_cbtime[1] = msec_cbtime[1] + MSEC_PERIOD[1];
    }
}
