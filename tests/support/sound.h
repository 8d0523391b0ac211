#pragma once
// The headless tone generator: records every tone and plays tunes on the virtual clock, asking
// the next-note function when a note's time has passed, as the sound card's callback would.
#include <cstdint>
#include <vector>

namespace headless {

// One tone: set by SOUND_SetFrequency at `at_ms`, played for `duration_ms` (0 until a
// SOUND_Start or the next-note function gives it a length).
struct Tone {
    uint32_t at_ms;
    unsigned frequency;
    unsigned volume;
    unsigned duration_ms;
};
const std::vector<Tone> &tones();
bool sound_playing();     // a tune or beep is sounding now
uint32_t sound_starts();  // SOUND_Start calls since reset
uint32_t sound_stops();   // SOUND_Stop calls since reset

// Internal to the headless target: called by reset() and by advance_ms() for each millisecond.
void sound_reset();
void sound_tick(uint32_t now_ms);

}  // namespace headless
