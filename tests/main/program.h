#pragma once
// What the desktop test program supplies to the firmware in place of the emulator's main.
#include <cstdint>

// Called from the 5 ms callback, in the tick; must be async-signal-safe. Null: nothing.
extern void (*volatile test_mixer_hook)();
