#pragma once
// Sound events: each event plays the tune of its section of "media/sound.ini", one note per
// line ("c1=200": note name, length in ms), in the background through the tone generator.
#include <cstdint>

enum Music : uint16_t {
    MUSIC_STARTUP = 0,
    MUSIC_SHUTDOWN,
    MUSIC_VOLUME,
    MUSIC_ALARM1,
    MUSIC_ALARM2,
    MUSIC_ALARM3,
    MUSIC_ALARM4,
    MUSIC_BATT_ALARM,
    MUSIC_DONE_BINDING,
    MUSIC_TIMER_WARNING,
    MUSIC_KEY_PRESSING,
    MUSIC_SAVING,
    MUSIC_MAXLEN,
    MUSIC_TELEMALARM1,
    MUSIC_TELEMALARM2,
    MUSIC_TELEMALARM3,
    MUSIC_TELEMALARM4,
    MUSIC_TELEMALARM5,
    MUSIC_TELEMALARM6,
    MUSIC_TOTAL,
};

constexpr unsigned MAX_NOTES = 100;  // notes kept of one tune
constexpr unsigned NUM_NOTES = 64;   // note numbers 0 ("xx", a rest) .. 63 ("b4")

// Replaces whatever is playing with the event's tune. A missing or malformed sound file, an
// unknown event or a section without notes plays nothing and leaves a running tune alone.
// Main thread only (it reads a file).
void MUSIC_Play(uint16_t music);

const char *MUSIC_SectionName(uint16_t music);  // null for an unknown event
const char *MUSIC_NoteName(unsigned note);      // null past the last note
unsigned MUSIC_NoteFrequency(unsigned note);    // Hz, 0 for the rest and past the last note
int MUSIC_FindNote(const char *name);           // note number, any case; -1 if not a note

void MUSIC_ResetState();
