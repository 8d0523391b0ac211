/*
 * Turns inputs into output channels once per cycle and answers questions about sources, limits and
 * templates. MIXER_CalcChannels fills raw with inputs, indexes the trims, runs the mixer lines on
 * raw, builds the cyclic outputs and writes the limited results to Channels. Both arrays survive
 * into the next cycle, where delays, speed limits and trainer hold use the old values. The
 * internal functions take a trim lookup: the cycle passes its prebuilt index, while the public
 * entry points pass get_trim and so do not depend on that index.
 */
#include "core/mixer.h"

#include "config/language.h"
#include "config/tx.h"
#include "core/curves.h"
#include "core/target.h"
#include "core/trims.h"

int32_t Channels[NUM_OUT_CHANNELS];
int32_t ppmChannels[MAX_PPM_IN_CHANNELS];
volatile uint8_t ppmSync;

// Indexed by the mux type, so the order must follow the enum.
const char *const MIXER_MUXTYPE_VAL[MUX_LAST] = {
    "replace",   // MUX_REPLACE
    "multiply",  // MUX_MULTIPLY
    "add",       // MUX_ADD
    "max",       // MUX_MAX
    "min",       // MUX_MIN
    "delay",     // MUX_DELAY
    "beep",      // MUX_BEEP
};

const char *const CHAN_TEMPLATE_VAL[MIXERTEMPLATE_LAST] = {
    "none",     // MIXERTEMPLATE_NONE
    "simple",   // MIXERTEMPLATE_SIMPLE
    "expo_dr",  // MIXERTEMPLATE_EXPO_DR
    "complex",  // MIXERTEMPLATE_COMPLEX
    "cyclic1",  // MIXERTEMPLATE_CYC1
    "cyclic2",  // MIXERTEMPLATE_CYC2
    "cyclic3",  // MIXERTEMPLATE_CYC3
};

namespace {
constexpr const char *template_names[MIXERTEMPLATE_LAST] = {
    "None",     // MIXERTEMPLATE_NONE
    "Simple",   // MIXERTEMPLATE_SIMPLE
    "Expo&DR",  // MIXERTEMPLATE_EXPO_DR
    "Complex",  // MIXERTEMPLATE_COMPLEX
    "Cyclic1",  // MIXERTEMPLATE_CYC1
    "Cyclic2",  // MIXERTEMPLATE_CYC2
    "Cyclic3",  // MIXERTEMPLATE_CYC3
};
constexpr const char *swash_names[SWASH_TYPE_LAST] = {
    "None",  // SWASH_TYPE_NONE
    "120",   // SWASH_TYPE_120
    "120X",  // SWASH_TYPE_120X
    "140",   // SWASH_TYPE_140
    "90",    // SWASH_TYPE_90
};

constexpr unsigned BEEP_FREQUENCY = 3951;
constexpr unsigned BEEP_MSEC = 100;

// Indexed directly by source number; slot 0 stands for SOURCE_NONE, hence the extra element.
int32_t raw[SOURCE_COUNT + 1];

// During a cycle: the first trim of each source number, found once instead of for every line.
int8_t cycle_trim_index[SOURCE_COUNT + 1];

using TrimLookup = int32_t (*)(unsigned src);

int32_t cycle_trim(unsigned src) {
    int idx = src <= SOURCE_COUNT ? cycle_trim_index[src] : -1;
    return idx < 0 ? 0 : MIXER_GetTrimValue(idx);
}

// Must run before cycle_trim is used in a cycle. Walking from the last trim to the first lets the
// lowest index win when several trims share a source. Trim sources go through the stick-mode swap
// so that they match the numbers the mixer lines use.
void index_trims() {
    for (auto &idx : cycle_trim_index) idx = -1;
    for (int i = NUM_TRIMS - 1; i >= 0; i--) {
        unsigned src = Model.trims[i].src;
        if (src == 0) continue;
        src = MIXER_MapChannel(src);
        if (src <= SOURCE_COUNT) cycle_trim_index[src] = static_cast<int8_t>(i);
    }
}

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The value of a source byte, negated when inverted; numbers beyond the last source read 0.
int32_t source_value(const int32_t *values, unsigned src) {
    unsigned n = src & SOURCE_MASK;
    if (n > SOURCE_COUNT) return 0;
    return (src & SOURCE_INVERT) ? -values[n] : values[n];
}

// On means strictly above zero, so a centred stick counts as off. MIXER_SourceAsBoolean uses a
// much lower threshold.
bool source_on(const int32_t *values, unsigned src) {
    return src != SOURCE_NONE && source_value(values, src) > 0;
}

bool trainer_on(const int32_t *values) { return source_on(values, Model.train_sw); }

// The trainer input that replaces `target` (an input or a channel index), or -1.
int trainer_map(unsigned target) {
    for (int k = 0; k < MAX_PPM_IN_CHANNELS; k++) {
        if (Model.ppm_map[k] == static_cast<int>(target)) return k;
    }
    return -1;
}

// Limits how far the channel may move from its value at the start of the cycle, with e setting the
// time. For e = 2000, d is 20 and the step is 50000 / 1000 = 50 per cycle, so a move of 10000
// takes 200 cycles, or one second at 5 ms. Values of e below 100 would make d zero and divide by
// zero, so they pass c through.
int32_t delay_line(int32_t e, int32_t c, const int32_t *start) {
    if (!start || e == 0 || abs32(e) < 100) return c;
    int32_t d = abs32(e / 100);
    int32_t step = 50000 / (d * 50);
    int32_t s = *start;
    if (c - s > step) return s + step;
    if (c - s < -step) return s - step;
    return c;
}

// Sounds once when the channel crosses e or comes within 10 of it. The flag is cleared only when
// the distance exceeds 100, so a value jittering near e does not beep again and again.
void beep_line(Mixer *m, int32_t e, int32_t c, const int32_t *start) {
    if (!start) return;
    if (abs32(e - c) > 100) m->beep_sounded = 0;
    int32_t s = *start;
    bool reached = (s < e && e < c) || (s > e && e > c) || abs32(e - c) <= 10;
    if (!m->beep_sounded && reached) {
        m->beep_sounded = 1;
        SOUND_SetFrequency(BEEP_FREQUENCY, Transmitter.volume * 10);
        SOUND_StartWithoutVibrating(BEEP_MSEC, nullptr);
    }
}

void apply_mixer(Mixer *m, int32_t *values, const int32_t *start, TrimLookup trim) {
    if (m->src == SOURCE_NONE || m->dest >= NUM_CHANNELS) return;
    if (m->sw != SOURCE_NONE && !source_on(values, m->sw)) return;
    int32_t v = source_value(values, m->src);
    // Scalar and offset are percentages: a curve result of 5000 with scalar 50 and offset 10 gives
    // 2500 + 1000 = 3500.
    int32_t e = CURVE_Evaluate(v, &m->curve) * m->scalar / 100 + m->offset * 100;
    int32_t *dest = &values[SRC_CH1 + m->dest];
    int32_t c = *dest;
    int32_t r;
    switch (m->muxtype) {
        // Both factors are on the 10000 scale, so the product is formed in 64 bits and divided
        // back: 5000 times 5000 gives 2500.
        case MUX_MULTIPLY: r = static_cast<int32_t>(static_cast<int64_t>(c) * e / 10000); break;
        case MUX_ADD: r = c + e; break;
        case MUX_MAX: r = c > e ? c : e; break;
        case MUX_MIN: r = c < e ? c : e; break;
        case MUX_DELAY: r = delay_line(e, c, start); break;
        case MUX_BEEP:
            beep_line(m, e, c, start);
            r = c;
            break;
        default: r = e; break;
    }
    // The trim is added after the combination, so multiply, max or delay do not alter it, and it
    // changes sign along with an inverted source.
    if (m->usetrim) {
        int32_t t = trim(m->src & SOURCE_MASK);
        r += (m->src & SOURCE_INVERT) ? -t : t;
    }
    *dest = clamp(r, INT16_MIN, INT16_MAX);
}

// Lines run in list order, so a line that reads a channel sees what earlier lines wrote in this
// cycle. The first line without a source ends the list, which therefore must have no gaps.
void eval_mixers(int32_t *values, TrimLookup trim) {
    int32_t start[NUM_CHANNELS];
    // Taken before any line runs; in the main cycle it holds what the previous cycle left in raw,
    // which delay and beep lines compare against.
    for (int c = 0; c < NUM_CHANNELS; c++) start[c] = values[SRC_CH1 + c];
    for (auto &m : Model.mixers) {
        if (m.src == SOURCE_NONE) break;
        if (m.dest >= NUM_CHANNELS) continue;
        apply_mixer(&m, values, &start[m.dest], trim);
    }
}

int32_t apply_limits(unsigned channel, const Limit *limit, const int32_t *values,
                     const int32_t *previous, unsigned stages, TrimLookup trim) {
    if (channel >= NUM_CHANNELS) return 0;
    int32_t v = values[SRC_CH1 + channel] + trim(SRC_CH1 + channel);
    // Virtual channels get their trim but no limits or clamping.
    if (channel >= NUM_OUT_CHANNELS || !limit) return v;
    bool safety = false;
    if ((stages & LIMIT_STEP_SAFETY) && source_on(values, limit->safetysw)) {
        // The safety value replaces the mix but still passes scaling, reversal and subtrim. It
        // skips the speed stage so that it takes effect at once.
        v = limit->safetyval * 100;
        safety = true;
    }
    if (stages & LIMIT_STEP_SCALE) {
        // A scalar_neg of 0 means that scalar serves both directions. With scalar 100 and
        // scalar_neg 50, -8000 becomes -4000 while 8000 stays.
        v = (v < 0 && limit->scalar_neg) ? v * limit->scalar_neg / 100 : v * limit->scalar / 100;
    }
    if ((stages & LIMIT_STEP_REVERSE) && (limit->flags & CH_REVERSE)) v = -v;
    if (stages & LIMIT_STEP_SUBTRIM) v += limit->subtrim * 10;
    if (!safety && previous && (stages & LIMIT_STEP_SPEED) && limit->speed) {
        // Largest change per call, meant for one 5 ms cycle: speed 60 gives 10000 * 5 / 100 = 500.
        int32_t rate = ((limit->speed * 10000) / 60) * 5 / 100;
        int32_t prev = previous[channel];
        if (v - prev > rate) {
            v = prev + rate;
        } else if (v - prev < -rate) {
            v = prev - rate;
        }
    }
    // min is stored as a positive percentage, so min and max of 150 allow -15000 to 15000.
    if (stages & LIMIT_STEP_RANGE) return clamp(v, -limit->min * 100, limit->max * 100);
    return clamp(v, INT16_MIN, INT16_MAX);
}

int32_t get_channel(unsigned channel, unsigned stages, TrimLookup trim) {
    if (channel >= NUM_CHANNELS) return 0;
    // Only output channels can be taken over by the trainer: Channels has no virtual ones.
    if (channel < NUM_OUT_CHANNELS && PPMIN_Mode(Model.ppmin_mode) == PPMIN_CHANNEL &&
        trainer_on(raw)) {
        int k = trainer_map(channel);
        // Trainer values bypass trims and limits. Without valid frames the channel holds its last
        // output instead of returning to the local mix.
        if (k >= 0) return ppmSync ? ppmChannels[k] : Channels[channel];
    }
    const Limit *limit = channel < NUM_OUT_CHANNELS ? &Model.limits[channel] : nullptr;
    return apply_limits(channel, limit, raw, Channels, stages, trim);
}
}  // namespace

void MIXER_Init() {
    for (auto &c : Channels) c = 0;
    for (auto &v : raw) v = 0;
}

void MIXER_ResetState() {
    MIXER_Init();
    for (auto &v : ppmChannels) v = 0;
    ppmSync = 0;
}

// The order matters: cyclic outputs read virtual channels that the mixer lines must have finished,
// and limits run in a separate loop because a safety switch may read any channel in raw.
void MIXER_CalcChannels() {
    MIXER_UpdateRawInputs();
    index_trims();
    eval_mixers(raw, cycle_trim);
    for (int i = 0; i < NUM_OUT_CHANNELS; i++) {
        unsigned t = Model.templates[i];
        if (t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3) {
            // Relies on the three cyclic templates having consecutive values, which gives 1 to 3.
            raw[SRC_CH1 + i] = MIXER_CreateCyclicOutput(raw, t - MIXERTEMPLATE_CYC1 + 1);
        }
    }
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = get_channel(i, LIMIT_STEPS_ALL, cycle_trim);
}

void MIXER_UpdateRawInputs() {
    unsigned mode = PPMIN_Mode(Model.ppmin_mode);
    for (unsigned i = 1; i <= INPUT_COUNT; i++) {
        // The switch is read as the loop goes: inputs below it see its previous value.
        if (mode == PPMIN_STICK && trainer_on(raw)) {
            int k = trainer_map(i);
            if (k >= 0) {
                // Without valid frames a mapped input keeps its previous value; inputs with no
                // mapping are still read locally.
                if (ppmSync) raw[i] = ppmChannels[k];
                continue;
            }
        }
        raw[i] = CHAN_ReadInput(MIXER_MapChannel(i));
    }
    if (mode == PPMIN_EXTEND && ppmSync) {
        unsigned count = PPMIN_NumChannels(Model.ppmin_mode);
        if (count > MAX_PPM_IN_CHANNELS) count = MAX_PPM_IN_CHANNELS;
        for (unsigned k = 0; k < count; k++) raw[SRC_PPM1 + k] = ppmChannels[k];
    }
}

void MIXER_EvalMixers(int32_t *values) { eval_mixers(values, get_trim); }

void MIXER_ApplyMixer(Mixer *mixer, int32_t *values, const int32_t *start) {
    apply_mixer(mixer, values, start, get_trim);
}

// Builds one of three servo outputs from the first three virtual channels, used as aileron,
// elevator and collective. Inversion comes first, then the swashmix percentages. For type 120 with
// aileron 0, elevator 4000, collective 2000 and all mixes at 100, the outputs are -2000, 4000 and
// 4000. Without a swash type, virtual channel cycnum passes straight through.
int32_t MIXER_CreateCyclicOutput(const int32_t *values, unsigned cycnum) {
    if (cycnum < 1 || cycnum > 3) return 0;
    unsigned type = Model.swash_type;
    if (type == SWASH_TYPE_NONE || type >= SWASH_TYPE_LAST) return values[SRC_VIRT1 - 1 + cycnum];
    int32_t aile = values[SRC_VIRT1];
    int32_t elev = values[SRC_VIRT1 + 1];
    int32_t coll = values[SRC_VIRT1 + 2];
    if (Model.swash_invert & SWASH_INV_ELEVATOR) elev = -elev;
    if (Model.swash_invert & SWASH_INV_AILERON) aile = -aile;
    if (Model.swash_invert & SWASH_INV_COLLECTIVE) coll = -coll;
    aile = Model.swashmix[0] * aile / 100;
    elev = Model.swashmix[1] * elev / 100;
    coll = Model.swashmix[2] * coll / 100;
    switch (type) {
        case SWASH_TYPE_120:
            return cycnum == 1   ? coll - elev
                   : cycnum == 2 ? coll + elev / 2 + aile
                                 : coll + elev / 2 - aile;
        case SWASH_TYPE_120X:
            return cycnum == 1   ? coll - aile
                   : cycnum == 2 ? coll + aile / 2 + elev
                                 : coll + aile / 2 - elev;
        case SWASH_TYPE_140:
            return cycnum == 1   ? coll - elev
                   : cycnum == 2 ? coll + elev + aile
                                 : coll + elev - aile;
        default:  // SWASH_TYPE_90
            return cycnum == 1 ? coll - elev : cycnum == 2 ? coll + aile : coll - aile;
    }
}

int32_t MIXER_GetChannel(unsigned channel, unsigned stages) {
    return get_channel(channel, stages, get_trim);
}

int32_t MIXER_ApplyLimits(unsigned channel, const Limit *limit, const int32_t *values,
                          const int32_t *previous, unsigned stages) {
    return apply_limits(channel, limit, values, previous, stages, get_trim);
}

int32_t *MIXER_GetInputs() { return raw; }

// Expects a plain source number: with the inversion bit set it exceeds SOURCE_COUNT and reads 0.
// Channels are computed afresh from raw, other sources are read as they stand.
int32_t MIXER_GetSourceVal(unsigned src, unsigned stages) {
    if (src > SOURCE_COUNT) return 0;
    if (src >= SRC_CH1 && src < SRC_PPM1) return MIXER_GetChannel(src - SRC_CH1, stages);
    return raw[src];
}

unsigned MIXER_SourceAsBoolean(unsigned src) {
    unsigned n = src & SOURCE_MASK;
    if (n == SOURCE_NONE) return 0;
    int32_t v = MIXER_GetSourceVal(n, LIMIT_STEP_SAFETY);
    if (src & SOURCE_INVERT) v = -v;
    // True above -9000: -9500 gives 500 and reads 0, while -8000 gives 2000 and reads 1.
    return v + CHAN_FULL_SCALE > 1000;
}

// An entry is refreshed only once its input has moved beyond the threshold, so slow drift adds up
// against the old value and is eventually reported.
unsigned MIXER_GetCachedInputs(int32_t *cache, unsigned threshold) {
    unsigned changed = 0;
    for (int i = 1; i <= INPUT_COUNT; i++) {
        if (static_cast<uint32_t>(abs32(raw[i] - cache[i])) > threshold) {
            cache[i] = raw[i];
            changed = 1;
        }
    }
    return changed;
}

// Sets just the range and scaling; safety switch, flags, speed and subtrim keep what the caller
// had there.
void MIXER_SetDefaultLimit(Limit *limit) {
    limit->max = 150;
    limit->min = 150;
    limit->scalar = 100;
    limit->scalar_neg = 0;
}

void MIXER_GetLimit(unsigned channel, Limit *limit) {
    if (channel < NUM_OUT_CHANNELS) {
        *limit = Model.limits[channel];
    } else {
        *limit = Limit{};
    }
}

void MIXER_SetLimit(unsigned channel, const Limit *limit) {
    if (channel < NUM_OUT_CHANNELS) Model.limits[channel] = *limit;
}

Mixer *MIXER_GetAllMixers() { return Model.mixers; }

unsigned MIXER_GetTemplate(unsigned channel) {
    return channel < NUM_CHANNELS ? Model.templates[channel] : 0u;
}

// Virtual channels can store a template too, but MIXER_CalcChannels applies cyclic ones to output
// channels only.
void MIXER_SetTemplate(unsigned channel, unsigned value) {
    if (channel < NUM_CHANNELS) Model.templates[channel] = static_cast<uint8_t>(value);
}

const char *MIXER_TemplateName(unsigned value) {
    return _tr(value < MIXERTEMPLATE_LAST ? template_names[value] : "Unknown");
}

// Only "None" is a word to translate; the other names are returned as they are, and an unknown
// type gives an empty text.
const char *MIXER_SwashType(unsigned type) {
    if (type == SWASH_TYPE_NONE) return _tr(swash_names[0]);
    return type < SWASH_TYPE_LAST ? swash_names[type] : "";
}
