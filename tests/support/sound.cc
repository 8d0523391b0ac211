/*
 * Models a tune as one deadline, the end of the current note. SOUND_Start sets it, and sound_tick
 * asks the callback for the next length once it has passed. A length of 0, no callback or
 * SOUND_Stop ends the tune, while the logged tones stay until sound_reset.
 */
#include "tests/support/sound.h"

#include "core/clock.h"
#include "core/target.h"

namespace headless {
namespace {
std::vector<Tone> tone_log;
bool playing;
uint32_t starts;
uint32_t stops;
uint16_t (*next_note)();
uint32_t note_end_ms;
}  // namespace

const std::vector<Tone> &tones() { return tone_log; }
bool sound_playing() { return playing; }
uint32_t sound_starts() { return starts; }
uint32_t sound_stops() { return stops; }

void sound_reset() {
    tone_log.clear();
    playing = false;
    starts = 0;
    stops = 0;
    next_note = nullptr;
    note_end_ms = 0;
}

void sound_tick(uint32_t now_ms) {
    // A note of length 0 ends at once, so one tick may pass through several notes.
    while (playing && CLOCK_Reached(now_ms, note_end_ms)) {
        uint16_t length = next_note ? next_note() : 0;
        if (length == 0) {
            playing = false;
            next_note = nullptr;
            break;
        }
        // The length goes to the newest tone, so a callback has to set its frequency before it
        // returns.
        if (!tone_log.empty()) tone_log.back().duration_ms = length;
        // Counted from the old deadline, so a late tick does not stretch the tune: 100 plus 50
        // gives 150 even at 160.
        note_end_ms += length;
    }
}

}  // namespace headless

using namespace headless;

void SOUND_Init() {}

void SOUND_SetFrequency(unsigned frequency, unsigned volume) {
    tone_log.push_back({CLOCK_getms(), frequency, volume, 0});
}

void SOUND_Start(unsigned msec, uint16_t (*next_note_cb)()) {
    starts++;
    playing = true;
    next_note = next_note_cb;
    note_end_ms = CLOCK_getms() + msec;
    if (!tone_log.empty()) tone_log.back().duration_ms = msec;
}

void SOUND_StartWithoutVibrating(unsigned msec, uint16_t (*next_note_cb)()) {
    SOUND_Start(msec, next_note_cb);
}

void SOUND_Stop() {
    stops++;
    playing = false;
    next_note = nullptr;
}
