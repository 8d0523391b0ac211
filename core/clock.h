#pragma once
// The millisecond clock and the timed callbacks: the protocol's own timer, the 5 ms mixer run
// and the 100 ms user-interface tick. The target calls CLOCK_Tick once per millisecond while
// the main thread is held still, as a timer interrupt would.
#include <cstdint>

// Bit 0: the 5 ms callback ran; bit 1: a user-interface tick is due. Shared with the tick.
extern volatile uint8_t priority_ready;

// True once `now` has reached `deadline`; correct across the 2^32 ms wrap of the clock.
constexpr bool CLOCK_Reached(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

// Supplied by the target.
void CLOCK_Init();       // starts the 1 ms tick, first tick 100 ms later
uint32_t CLOCK_getms();  // milliseconds modulo 2^32 of a clock that never steps
void PWR_Sleep();        // the main loop's idle wait, at most 0.1 s
void CLOCK_ResetWatchdog();
void _usleep(uint32_t usec);

// Supplied by the program that links the firmware: the 5 ms work (the mixer).
void medium_priority_cb();

// Protocol timer: `callback` runs `delay` ms from now, then after each non-zero result r,
// r ms after its previous deadline (0: again at the next tick).
void CLOCK_StartTimer(uint32_t delay, uint16_t (*callback)());
void CLOCK_StopTimer();
// Index 0: the 5 ms callback, index 1: the 100 ms tick; `delay` is the time to the first run.
void CLOCK_SetMsecCallback(int index, uint32_t delay);
void CLOCK_ClearMsecCallback(int index);
void CLOCK_StartWatchdog();
void Delay(uint32_t count);  // busy count-down without a time base

// One tick: protocol callback, 5 ms callback, user-interface flag, each when due.
void CLOCK_Tick();
// Back to the state before CLOCK_Init: nothing enabled, no callback.
void CLOCK_ResetState();
