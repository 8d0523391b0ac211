/*
 * Turns trim button events into changes of the values stored in the model and gives the mixer the
 * resulting offsets. After MIXER_RegisterTrimButtons, MIXER_UpdateTrim receives the events and
 * either sets a switch position or steps the value with a tone. Buttons and mixer both find the
 * value through MIXER_GetTrim, so they work on the same one.
 */
#include "core/trims.h"

#include "config/tx.h"
#include "core/buttons.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"

namespace {
constexpr unsigned TONE_MSEC = 100;
constexpr unsigned TONE_CENTRE = 3951;
constexpr unsigned TONE_AWAY = 1300;
constexpr unsigned TONE_TOWARD = 1000;
constexpr uint32_t TONE_INTERVAL_MS = 150;  // adjustment tones no closer than this

ButtonAction trim_action;
uint32_t last_trim_music_time;
bool trim_music_played;  // false until the first tone: there is no earlier one to space from

// Mask bit of a button number; numbers that name no button have none.
uint32_t button_bit(unsigned button) {
    return button >= 1 && button <= BUT_LAST ? CHAN_ButtonMask(button) : 0;
}

void play(unsigned frequency) {
    SOUND_SetFrequency(frequency, Transmitter.volume * 10);
    SOUND_StartWithoutVibrating(TONE_MSEC, nullptr);
}

// Long presses change nothing here. In toggle mode a value other than -100, such as 0, goes to
// -100 first.
void switch_mode(const Trim &trim, int8_t *value, bool down, unsigned flags) {
    bool press = flags & BUTTON_PRESS;
    bool release = flags & BUTTON_RELEASE;
    switch (trim.step) {
        case TRIM_MOMENTARY:
            if (press) *value = 100;
            if (release) *value = -100;
            break;
        case TRIM_SWITCH_3POS:
            if (press) *value = down ? -100 : 100;
            if (release) *value = 0;
            break;
        case TRIM_ONOFF:
            if (press) *value = down ? -100 : 100;
            break;
        case TRIM_TOGGLE:
            if (press) *value = *value == -100 ? 100 : -100;
            break;
        default: break;  // codes above 194 are no switch mode: the buttons do nothing
    }
}

void adjust(const Trim &trim, unsigned index, bool down, unsigned flags) {
    int m = (flags & BUTTON_LONGPRESS) ? 9 : 1;
    // Steps up to 10 move by 1, or 9 on a long press; 25 moves by 2 or 22; 100 to 190 move by 10
    // to 100 for either press.
    int inc = trim.step >= 100 ? trim.step - 90 : trim.step > 10 ? trim.step * m / 10 : m;
    if (down) inc = -inc;

    int8_t *value = MIXER_GetTrim(index);
    int t = *value;
    int n = t + inc;
    bool stop = true;
    // From 3 with inc = -9 the sum is -6, so the value stops at 0; from 0 it moves freely.
    // Interrupting the long press then makes a held button rest there or at the limit.
    if ((t > 0 && n <= 0) || (t < 0 && n >= 0)) {
        *value = 0;  // stop at centre when crossing it
    } else if (n > 100) {
        *value = 100;
    } else if (n < -100) {
        *value = -100;
    } else {
        *value = static_cast<int8_t>(n);
        stop = false;
    }
    if (stop) BUTTON_InterruptLongPress();

    if (*value == 0) {
        play(TONE_CENTRE);
        return;
    }
    uint32_t now = CLOCK_getms();
    // Unsigned subtraction stays right when the clock wraps. The centre tone above is not subject
    // to this spacing.
    if (trim_music_played && now - last_trim_music_time <= TONE_INTERVAL_MS) return;
    trim_music_played = true;
    last_trim_music_time = now;
    // Large steps sound higher further from centre (45 gives 1450). Small ones tell only the
    // direction: from -19 to -20 both comparisons are false, hence equal, hence away.
    if (inc > 8 || inc < -8) {
        play(1000 + 10 * (*value < 0 ? -*value : *value));
    } else {
        bool away = (*value > 0) == (inc > 0);
        play(away ? TONE_AWAY : TONE_TOWARD);
    }
}
}  // namespace

void MIXER_RegisterTrimButtons() {
    BUTTON_UnregisterCallback(&trim_action);
    uint32_t mask = 0;
    for (const auto &trim : Model.trims) mask |= button_bit(trim.pos) | button_bit(trim.neg);
    BUTTON_RegisterCallback(&trim_action, mask, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS,
                            MIXER_UpdateTrim, nullptr);
}

unsigned MIXER_UpdateTrim(uint32_t buttons, unsigned flags, void *) {
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        const Trim &trim = Model.trims[i];
        bool down = buttons & button_bit(trim.neg);
        if (!down && !(buttons & button_bit(trim.pos))) continue;
        if (trim.step > 190) {
            switch_mode(trim, MIXER_GetTrim(i), down, flags);
            continue;
        }
        // A release would otherwise step the value a second time.
        if (flags & BUTTON_RELEASE) continue;
        adjust(trim, i, down, flags);
    }
    return 1;
}

int8_t *MIXER_GetTrim(unsigned index) {
    Trim &trim = Model.trims[index < NUM_TRIMS ? index : 0];
    if (trim.sw != SOURCE_NONE) {
        const int32_t *raw = MIXER_GetInputs();
        // The first of the consecutive sources from trim.sw that reads above 0 picks the stored
        // value; if none does, value[0] is used.
        for (unsigned j = 0; j < NUM_TRIM_ELEMS && trim.sw + j <= SOURCE_COUNT; j++) {
            if (raw[trim.sw + j] > 0) return &trim.value[j];
        }
    }
    return &trim.value[0];
}

int32_t MIXER_GetTrimValue(unsigned index) {
    int32_t v = *MIXER_GetTrim(index);
    int32_t step = Model.trims[index < NUM_TRIMS ? index : 0].step;
    // Steps 1 to 9 shrink the range: at step 5 a value of 100 gives 5000, at step 10 or more
    // 10000.
    return step >= 1 && step <= 9 ? v * step * 10 : v * 100;
}

int32_t get_trim(unsigned src) {
    // If several trims share a source, only the first one counts.
    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        unsigned t = Model.trims[i].src;
        if (t != SOURCE_NONE && MIXER_MapChannel(t) == src) return MIXER_GetTrimValue(i);
    }
    return 0;
}

unsigned MIXER_SourceHasTrim(unsigned src) {
    for (const auto &trim : Model.trims) {
        if (trim.src != SOURCE_NONE && MIXER_MapChannel(trim.src) == src) return 1;
    }
    return 0;
}

Trim *MIXER_GetAllTrims() { return Model.trims; }

void TRIMS_ResetState() {
    last_trim_music_time = 0;
    trim_music_played = false;
}
