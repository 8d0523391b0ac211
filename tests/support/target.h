#pragma once
// The headless target without the test framework: a virtual clock that programs advance, inputs
// and buttons that they set, and recorders of what the firmware sends to the hardware. The unit
// tests reach it through headless.h; the pilots' tools link it alone.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/sound.h"  // tones() and the other sound recorders

namespace headless {

// PWR_Shutdown ends the program; here it throws this instead.
struct Shutdown {};

// Where the virtual clock starts: 5 s below the 2^32 wrap, so that every test that runs for a
// few virtual seconds also crosses it.
constexpr uint32_t START_MS = 0u - 5000u;

// Resets the firmware's module state and the target's, and sets the virtual clock.
void reset(uint32_t start_ms = START_MS);

// Virtual time: every millisecond passed runs the firmware's tick once.
void advance_ms(uint32_t ms);
void set_time(uint32_t ms);  // jumps without running ticks
uint32_t usleep_total();     // microseconds asked for through _usleep

// How often the 5 ms callback ran since reset.
uint32_t mixer_runs();

// Inputs 1..20 on the ±10000 scale, held buttons (button n = bit n-1), the power switch and
// the battery voltage.
void set_input(int input, int32_t value);
void set_buttons(uint32_t mask);
// From `delay_ms` of virtual time on, the held buttons are `mask`: for firmware code that waits
// for buttons in a loop of its own.
void schedule_buttons(uint32_t delay_ms, uint32_t mask);
// The same for one input and for the power switch.
void schedule_input(uint32_t delay_ms, int input, int32_t value);
void schedule_power_off(uint32_t delay_ms);
void set_power_off(bool requested);
void set_voltage(uint32_t millivolts);

// The last flag given to SPI_FlashBlockWriteEnable (on after reset), and how often writing
// was switched off.
bool flash_writes_enabled();
uint32_t flash_write_disables();

// Levels given to BACKLIGHT_Brightness, in call order.
const std::vector<unsigned> &backlight_levels();

}  // namespace headless
