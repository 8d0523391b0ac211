/*
 * Moves the model's timers on by the clock time between calls of TIMER_Update and beeps when the
 * controls stay unused too long. In each update a timer's source, if set, switches it or scales
 * its speed; then the elapsed time is applied and the reset source is checked last. Alarms come
 * from marks passed within a step, so they don't depend on the tick length. TIMER_Init has to run
 * once a model is loaded, because the running values are kept here and start from the model's
 * settings.
 */
#include "core/timer.h"

#include "config/language.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/music.h"
#include "core/target.h"
#include "main/printf.h"
#include "protocol/protocol.h"

const char *const TIMER_TYPE_VAL[TIMER_LAST] = {
    "stopwatch", "stop-prop", "countdown", "cntdn-prop", "permanent",
};

namespace {

constexpr int32_t PERMANENT_MAX_MS = TIMER_PERMANENT_MAX_MS;
constexpr uint32_t POWER_ALARM_REPEAT_MS = 2000;
constexpr int32_t STICK_MOVED = 999;

uint8_t timer_state[NUM_TIMERS];  // 1 running
int32_t timer_val[NUM_TIMERS];
// Clock time up to which timer_val has counted; set at every start, or the time stood still would
// be added too.
uint32_t last_time[NUM_TIMERS];

// Inactivity alarm: when it sounds next (0: not armed yet), and the throttle at the last check.
uint32_t timer;
int32_t throttle;

bool is_proportional(TimerType type) {
    return type == TIMER_STOPWATCH_PROP || type == TIMER_COUNTDOWN_PROP;
}

int32_t source_value(uint8_t src) {
    int32_t v = MIXER_GetSourceVal(src & SOURCE_MASK, LIMIT_STEP_SAFETY);
    return (src & SOURCE_INVERT) ? -v : v;
}

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

// Whether a count going down from t by `elapsed` passes the mark m: t > m >= t - elapsed.
bool passes(int32_t t, int32_t m, uint32_t elapsed) {
    // In 64 bits t - elapsed stays signed. With t = 20050, m = 20000 and elapsed = 100 the mark is
    // passed; from t = 20000 it no longer is, so it sounds once.
    return t > m && static_cast<int64_t>(m) >= static_cast<int64_t>(t) - elapsed;
}

void count_down(unsigned i, uint32_t elapsed) {
    int32_t t = timer_val[i];
    int32_t prealert = static_cast<int32_t>(Transmitter.prealerttime);
    int32_t interval = Transmitter.prealertinterval;
    // The extra 1000 ms lets a mark at prealert itself sound, since t is still above it then;
    // interval < t leaves the mark at 0 to the time-up alarm.
    if (prealert != 0 && interval != 0 && interval < t &&
        static_cast<int64_t>(t) < static_cast<int64_t>(prealert) + 1000) {
        if (passes(t, (t / interval) * interval, elapsed)) MUSIC_Play(MUSIC_TIMER_WARNING);
    }
    int32_t timeup = Transmitter.timeupinterval;
    uint16_t alarm = static_cast<uint16_t>(MUSIC_ALARM1 + i);
    if (t < 0 && timeup != 0) {
        // Subtracting timeup first gives the next multiple strictly below t: with timeup = 1000, t
        // = -950 gives the mark -1000 and t = -1000 gives -2000.
        if (passes(t, ((t - timeup) / timeup) * timeup, elapsed)) MUSIC_Play(alarm);
    }
    // True only for the step that takes the value below zero; a step landing exactly on 0 leaves
    // the alarm to the next.
    if (t >= 0 && static_cast<uint32_t>(t) < elapsed) MUSIC_Play(alarm);
    timer_val[i] = static_cast<int32_t>(static_cast<int64_t>(t) - elapsed);
}

void update_timer(unsigned i, uint32_t now) {
    Timer &tm = Model.timer[i];
    bool prop = is_proportional(tm.type);
    uint32_t rate = 0;  // percent of real time, proportional kinds
    if (tm.src != 0) {
        int32_t v = source_value(tm.src);
        if (prop) {
            // Both directions of the source count alike: v = -4500 gives 45 percent, so 200 ms
            // count as 90. Without a source the value stands still.
            rate = static_cast<uint32_t>(abs32(v) / 100);
            if (rate > 100) rate = 100;
        } else {
            uint8_t on = v + CHAN_FULL_SCALE > 1000;
            // The source's level overrides an earlier TIMER_StartStop; timers without a source
            // depend on that toggle alone.
            if (on != timer_state[i]) {
                timer_state[i] = on;
                if (on) last_time[i] = now;
            }
        }
    }
    if (timer_state[i]) {
        uint32_t elapsed = now - last_time[i];
        if (prop) elapsed = static_cast<uint32_t>(static_cast<uint64_t>(elapsed) * rate / 100);
        switch (tm.type) {
            case TIMER_PERMANENT: {
                int64_t value = static_cast<int64_t>(timer_val[i]) + elapsed;
                timer_val[i] = value > PERMANENT_MAX_MS ? 0 : static_cast<int32_t>(value);
                // TIMER_Reset reads a permanent timer's start value from here, so a reset resumes
                // the stored count.
                tm.val = timer_val[i];
                break;
            }
            case TIMER_STOPWATCH:
            case TIMER_STOPWATCH_PROP:
                timer_val[i] = static_cast<int32_t>(static_cast<int64_t>(timer_val[i]) + elapsed);
                break;
            case TIMER_COUNTDOWN:
            case TIMER_COUNTDOWN_PROP: count_down(i, elapsed); break;
            default: break;
        }
        // Moved on even at rate 0, so that slow time is not counted again later at a higher rate.
        last_time[i] = now;
    }
    // Checked after counting, so a reset source that stays on holds the value at its start.
    if (tm.resetsrc != 0 && MIXER_SourceAsBoolean(tm.resetsrc)) TIMER_Reset(i);
}

}  // namespace

void TIMER_Init() {
    for (unsigned i = 0; i < NUM_TIMERS; i++) TIMER_Reset(i);
}

void TIMER_Reset(unsigned i) {
    if (i >= NUM_TIMERS) return;
    const Timer &tm = Model.timer[i];
    if (is_proportional(tm.type)) {
        timer_state[i] = 1;
        last_time[i] = CLOCK_getms();
    } else {
        timer_state[i] = 0;
    }
    switch (tm.type) {
        case TIMER_STOPWATCH:
        case TIMER_STOPWATCH_PROP: timer_val[i] = 0; break;
        case TIMER_COUNTDOWN:
        case TIMER_COUNTDOWN_PROP: timer_val[i] = tm.time * 1000; break;
        case TIMER_PERMANENT: timer_val[i] = tm.val; break;
        default: break;
    }
}

void TIMER_StartStop(unsigned i) {
    if (i >= NUM_TIMERS || is_proportional(Model.timer[i].type)) return;
    timer_state[i] = !timer_state[i];
    if (timer_state[i]) last_time[i] = CLOCK_getms();
}

int32_t TIMER_GetValue(unsigned i) { return i < NUM_TIMERS ? timer_val[i] : 0; }

void TIMER_SetValue(unsigned i, int32_t ms) {
    if (i < NUM_TIMERS && Model.timer[i].type == TIMER_PERMANENT) timer_val[i] = ms;
}

char *TIMER_Name(char *buffer, unsigned i) {
    tfp_snprintf(buffer, TIMER_NAME_SIZE, "%s%d", _tr("Timer"), static_cast<int>(i + 1));
    return buffer;
}

char *TIMER_SetString(char *buffer, int32_t ms) {
    const char *sign = ms < 0 ? "-" : "";
    // Negated as unsigned, since -ms would overflow for the lowest int32_t. -3661500 gives
    // "-01:01:01", and -500 keeps its sign as "-00:00".
    uint32_t magnitude = ms < 0 ? 0u - static_cast<uint32_t>(ms) : static_cast<uint32_t>(ms);
    unsigned seconds = magnitude / 1000;
    unsigned h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0) {
        tfp_snprintf(buffer, TIMER_STRING_SIZE, "%s%02u:%02u:%02u", sign, h, m, s);
    } else {
        tfp_snprintf(buffer, TIMER_STRING_SIZE, "%s%02u:%02u", sign, m, s);
    }
    return buffer;
}

void TIMER_Update() {
    if (PROTOCOL_WaitingForSafe()) return;
    if (Transmitter.power_alarm != 0) TIMER_Power();
    uint32_t now = CLOCK_getms();
    for (unsigned i = 0; i < NUM_TIMERS; i++) update_timer(i, now);
}

void TIMER_Power() {
    uint32_t now = CLOCK_getms();
    uint32_t limit = Transmitter.power_alarm * 60000u;
    bool throttle_is_2 = Transmitter.stick_mode == 2 || Transmitter.stick_mode == 4;
    int throttle_input = throttle_is_2 ? 2 : 3;
    int other_vertical = throttle_is_2 ? 3 : 2;

    if (timer == 0) timer = now + limit;
    int32_t thr = CHAN_ReadInput(throttle_input);
    // The other sticks count while held off centre; the throttle may rest anywhere, so only its
    // change since the previous call counts.
    bool handled = abs32(CHAN_ReadInput(other_vertical)) > STICK_MOVED ||
                   abs32(CHAN_ReadInput(1)) > STICK_MOVED ||
                   abs32(CHAN_ReadInput(4)) > STICK_MOVED || abs32(thr - throttle) > STICK_MOVED ||
                   ScanButtons() != 0;
    if (handled) {
        timer = now + limit;
    } else if (CLOCK_Reached(now, timer + 1)) {  // once the clock is past the alarm's time
        timer = now + POWER_ALARM_REPEAT_MS;
        MUSIC_Play(MUSIC_SHUTDOWN);
    }
    // Kept signed: a throttle swept from one side to the other counts as moved.
    throttle = thr;
}

void TIMER_ResetState() {
    for (unsigned i = 0; i < NUM_TIMERS; i++) {
        timer_state[i] = 0;
        timer_val[i] = 0;
        last_time[i] = 0;
    }
    timer = 0;
    throttle = 0;
}
