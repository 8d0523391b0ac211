#include "core/music.h"

#include <strings.h>

#include <cstdlib>

#include "config/ini.h"
#include "config/tx.h"
#include "core/target.h"

namespace {

constexpr const char *sections[MUSIC_TOTAL] = {
    "startup",      "shutdown",     "volume",       "alarm1",       "alarm2",
    "alarm3",       "alarm4",       "batt_alarm",   "done_binding", "timer_warning",
    "key_pressing", "saving",       "max_len",      "telem_alarm1", "telem_alarm2",
    "telem_alarm3", "telem_alarm4", "telem_alarm5", "telem_alarm6",
};

struct NoteName {
    const char *name;
    uint16_t frequency;  // 440 * 2^((n - 13) / 12), rounded
};

constexpr NoteName note_map[NUM_NOTES] = {
    {"xx", 0},     {"a", 220},    {"ax", 233},   {"b", 247},   {"c0", 262},   {"cx0", 277},
    {"d0", 294},   {"dx0", 311},  {"e0", 330},   {"f0", 349},  {"fx0", 370},  {"g0", 392},
    {"gx0", 415},  {"a0", 440},   {"ax0", 466},  {"b0", 494},  {"c1", 523},   {"cx1", 554},
    {"d1", 587},   {"dx1", 622},  {"e1", 659},   {"f1", 698},  {"fx1", 740},  {"g1", 784},
    {"gx1", 831},  {"a1", 880},   {"ax1", 932},  {"b1", 988},  {"c2", 1047},  {"cx2", 1109},
    {"d2", 1175},  {"dx2", 1245}, {"e2", 1319},  {"f2", 1397}, {"fx2", 1480}, {"g2", 1568},
    {"gx2", 1661}, {"a2", 1760},  {"ax2", 1865}, {"b2", 1976}, {"c3", 2093},  {"cx3", 2217},
    {"d3", 2349},  {"dx3", 2489}, {"e3", 2637},  {"f3", 2794}, {"fx3", 2960}, {"g3", 3136},
    {"gx3", 3322}, {"a3", 3520},  {"ax3", 3729}, {"b3", 3951}, {"c4", 4186},  {"cx4", 4435},
    {"d4", 4699},  {"dx4", 4978}, {"e4", 5274},  {"f4", 5588}, {"fx4", 5920}, {"g4", 6272},
    {"gx4", 6645}, {"a4", 7040},  {"ax4", 7459}, {"b4", 7902},
};

struct Note {
    uint8_t note;
    uint8_t length;  // units of 10 ms
};

// The tune being played. next_note_cb reads it on the audio side; MUSIC_Play only rewrites it
// after SOUND_Stop has made sure that the previous tune's callback is done with it.
Note Notes[MAX_NOTES];
uint8_t num_notes;
uint8_t next_note;
uint8_t Volume;  // amplitude in percent

// A tune being read; it replaces the playing one only once it is complete and valid.
struct TuneReader {
    const char *section;
    unsigned volume_factor;  // transmitter volume 0..10
    uint8_t volume;
    uint8_t num_notes;
    Note notes[MAX_NOTES];
};

// Decimal value clamped to lo..hi; text that is no number counts as 0.
long clamped_value(const char *text, long lo, long hi) {
    long value = std::strtol(text, nullptr, 10);
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

int sound_ini_handler(void *user, const char *section, const char *key, const char *value) {
    auto *tune = static_cast<TuneReader *>(user);
    if (strcasecmp(section, tune->section) != 0) return 1;
    if (strcasecmp(key, "volume") == 0) {
        tune->volume =
            static_cast<uint8_t>(clamped_value(value, 0, 100) * tune->volume_factor / 10);
        return 1;
    }
    int note = MUSIC_FindNote(key);
    if (note < 0 || tune->num_notes >= MAX_NOTES) return 1;
    // Lengths are kept in 10 ms units in one byte: longer notes are cut to 2550 ms, and a note
    // shorter than 10 ms could not be timed, so it is left out.
    long length = clamped_value(value, 0, 2550) / 10;
    if (length == 0) return 1;
    tune->notes[tune->num_notes++] = {static_cast<uint8_t>(note), static_cast<uint8_t>(length)};
    return 1;
}

uint16_t next_note_cb() {
    if (next_note >= num_notes) return 0;
    const Note &note = Notes[next_note++];
    SOUND_SetFrequency(note_map[note.note].frequency, Volume);
    return static_cast<uint16_t>(note.length * 10);
}

}  // namespace

void MUSIC_Play(uint16_t music) {
    if (music >= MUSIC_TOTAL) return;
    TuneReader tune;
    tune.section = sections[music];
    tune.volume_factor = Transmitter.volume > 10 ? 10 : Transmitter.volume;
    tune.volume = static_cast<uint8_t>(10 * tune.volume_factor);
    tune.num_notes = 0;
    // Any error line makes the whole file suspect: then no event plays.
    if (CONFIG_IniParse("media/sound.ini", sound_ini_handler, &tune) != 0) return;
    if (tune.num_notes == 0) return;

    SOUND_Stop();
    for (unsigned i = 0; i < tune.num_notes; i++) Notes[i] = tune.notes[i];
    num_notes = tune.num_notes;
    next_note = 1;
    Volume = tune.volume;
    SOUND_SetFrequency(note_map[Notes[0].note].frequency, Volume);
    SOUND_Start(Notes[0].length * 10u, next_note_cb);
}

const char *MUSIC_SectionName(uint16_t music) {
    return music < MUSIC_TOTAL ? sections[music] : nullptr;
}

const char *MUSIC_NoteName(unsigned note) {
    return note < NUM_NOTES ? note_map[note].name : nullptr;
}

unsigned MUSIC_NoteFrequency(unsigned note) {
    return note < NUM_NOTES ? note_map[note].frequency : 0;
}

int MUSIC_FindNote(const char *name) {
    for (unsigned i = 0; i < NUM_NOTES; i++) {
        if (strcasecmp(name, note_map[i].name) == 0) return static_cast<int>(i);
    }
    return -1;
}

void MUSIC_ResetState() {
    num_notes = 0;
    next_note = 0;
    Volume = 0;
}
