#pragma once
// Battery supervision on the user-interface tick: below the alarm level a repeating alarm, below
// the critical level one save of model and settings and no more writes to the flash. Each state
// clears 200 mV above its level.
#include <cstdint>

constexpr uint8_t BATTERY_CRITICAL = 0x01;  // data saved, writing forbidden
constexpr uint8_t BATTERY_LOW = 0x02;       // alarm repeating

uint8_t BATTERY_Check();  // one check; returns the state bits above
void BATTERY_ResetState();
