#pragma once
// The model's four timers (stopwatches, countdowns, their proportional kinds and the permanent
// timer kept in the model), run on the user-interface tick, and the transmitter's inactivity
// alarm. Values are milliseconds; countdowns go negative after time-up.
#include <cstdint>

#include "config/model.h"

// File and page names of the timer kinds, by TimerType.
extern const char *const TIMER_TYPE_VAL[TIMER_LAST];

// The highest value of a permanent timer, 99:59:59.899; past it the timer starts again at 0.
constexpr int32_t TIMER_PERMANENT_MAX_MS = 359999899;
constexpr int TIMER_NAME_SIZE = 24;    // buffer that TIMER_Name fits
constexpr int TIMER_STRING_SIZE = 16;  // buffer that TIMER_SetString fits

void TIMER_Init();  // resets every timer; after a model is loaded
// Proportional kinds run, the others stop; the value goes back to its start (0, the countdown
// time, or the permanent timer's stored value).
void TIMER_Reset(unsigned timer);
void TIMER_StartStop(unsigned timer);  // toggles a non-proportional timer
int32_t TIMER_GetValue(unsigned timer);
void TIMER_SetValue(unsigned timer, int32_t ms);  // permanent timers only
char *TIMER_Name(char *buffer, unsigned timer);   // "Timer1" .. "Timer4", translated
// "[-]mm:ss", or "[-]hh:mm:ss" from one hour on; seconds truncated. Returns the buffer.
char *TIMER_SetString(char *buffer, int32_t ms);

void TIMER_Update();  // one user-interface tick: inactivity alarm, timers, alarms, reset sources
void TIMER_Power();   // the inactivity alarm's check, part of TIMER_Update

void TIMER_ResetState();  // power-on state: all stopped at 0, inactivity alarm unarmed
