/*
 * Keeps a helicopter setup inside the ordinary mixer lines, limits and templates, with one
 * "replace" line per switch position on a function's channel. mapped_std_channels is the shared
 * state naming each function's channel and switch; layout and validation read it, so it must be
 * filled first. STDMIXER_Preset shows the needed order: default map, then switches found in the
 * model's lines, then those lines laid out again by save_switch.
 * STDMIXER_SetChannelOrderByProtocol changes map and model together to follow the protocol's first
 * three outputs.
 */
#include "core/mixer_standard.h"

#include <initializer_list>

#include "config/language.h"
#include "config/model.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "core/mixer_set.h"
#include "core/timer.h"
#include "protocol/protocol.h"

MappedStdChannels mapped_std_channels;

namespace {
constexpr unsigned VIRT1 = NUM_OUT_CHANNELS;  // swash aileron input
constexpr unsigned VIRT2 = VIRT1 + 1;         // swash elevator input
constexpr unsigned VIRT3 = VIRT1 + 2;         // swash pitch input
constexpr unsigned VIRT10 = VIRT1 + 9;        // not used by standard mode
constexpr int MAX_CHAIN = 4;                  // lines of one function, without the hold line

const uint8_t *protocol_order() {
    const uint8_t *map = PROTOCOL_ChannelMap(Model.protocol);
    return map ? map : EATRG;
}

bool is_replace(const Mixer &m) { return m.src != SOURCE_NONE && m.muxtype == MUX_REPLACE; }

void preset() {
    MappedStdChannels &m = mapped_std_channels;
    const uint8_t *map = protocol_order();
    m.aile = VIRT1;
    m.elev = VIRT2;
    m.thro = 2;
    m.out_aile = 0;
    m.out_elev = 1;
    // An order starting SRC_THR, SRC_AIL, SRC_ELE gives thro 0, out_aile 1 and out_elev 2. A
    // function that the first three entries do not name keeps its default from above.
    for (int i = 0; i < 3; i++) {
        if (map[i] == SRC_THR) m.thro = static_cast<uint8_t>(i);
        if (map[i] == SRC_AIL) m.out_aile = static_cast<uint8_t>(i);
        if (map[i] == SRC_ELE) m.out_elev = static_cast<uint8_t>(i);
    }
    m.rudd = 3;
    m.pitch = VIRT3;
    m.gear = 4;
    m.aux2 = 6;
    m.switches[SWITCHFUNC_FLYMODE] = SRC_FMODE0;
    m.switches[SWITCHFUNC_HOLD] = SRC_GEAR0;
    m.switches[SWITCHFUNC_GYROSENSE] = SRC_MIX0;
    m.switches[SWITCHFUNC_DREXP_AIL] = SRC_AIL_DR0;
    m.switches[SWITCHFUNC_DREXP_ELE] = SRC_ELE_DR0;
    m.switches[SWITCHFUNC_DREXP_RUD] = SRC_FMODE0;
}

// The stored source may be a later position of the switch or inverted, so the inversion is masked
// off before the first position is looked up.
unsigned first_position(unsigned pos) {
    return INPUT_GetFirstSwitch(mapped_std_channels.switches[pos] & SOURCE_MASK);
}

// Lines of a function laid out by save_switch: one per position of its switch.
int chain_length(unsigned pos) {
    int positions = INPUT_NumSwitchPos(first_position(pos));
    if (positions > MAX_CHAIN) positions = MAX_CHAIN;
    return positions > 1 ? positions : 1;
}
}  // namespace

void STDMIXER_ResetState() { preset(); }

void STDMIXER_Preset() {
    if (Model.mixer_mode != MIXER_STANDARD) return;
    preset();
    STDMIXER_InitSwitches();
    STDMIXER_SaveSwitches();
}

void STDMIXER_InitSwitches() {
    MappedStdChannels &m = mapped_std_channels;
    // The throttle's safety switch records the hold switch; zero keeps the map's present
    // assignment.
    uint8_t hold = Model.limits[m.thro].safetysw;
    if (hold) m.switches[SWITCHFUNC_HOLD] = hold & SOURCE_MASK;

    bool gyro = false, rud = false, ail = false, ele = false, fmode = false;
    // The first switched line of a function decides. save_switch leaves the first line of a chain
    // without a switch, so the second one usually answers here. On the collective the hold line
    // comes last, behind the fly mode lines.
    for (const Mixer &mix : Model.mixers) {
        if (gyro && rud && ail && ele && fmode) break;
        if (!is_replace(mix) || mix.sw == SOURCE_NONE) continue;
        if (!gyro && (mix.dest == m.gear || mix.dest == m.aux2)) {
            m.switches[SWITCHFUNC_GYROSENSE] = mix.sw;
            gyro = true;
        } else if (!rud && mix.dest == m.rudd) {
            m.switches[SWITCHFUNC_DREXP_RUD] = mix.sw;
            rud = true;
        } else if (!ail && mix.dest == m.aile) {
            m.switches[SWITCHFUNC_DREXP_AIL] = mix.sw;
            ail = true;
        } else if (!ele && mix.dest == m.elev) {
            m.switches[SWITCHFUNC_DREXP_ELE] = mix.sw;
            ele = true;
        } else if (!fmode && mix.dest == m.pitch) {
            m.switches[SWITCHFUNC_FLYMODE] = mix.sw;
            fmode = true;
        }
    }
}

void save_switch(unsigned channel, unsigned pos, unsigned hold) {
    if (pos >= SWITCHFUNC_LAST) return;
    unsigned first = first_position(pos);
    Mixer lines[MAX_CHAIN + 1];
    int count = MIXER_GetMixers(static_cast<int>(channel), lines, MAX_CHAIN);
    if (count == 0) return;

    Mixer hold_line;
    bool has_hold = hold && count > 2 && lines[1].sw != lines[count - 1].sw;
    // Copied before the loop, which may overwrite this entry's switch: with three lines and three
    // positions it rewrites lines[2].
    if (has_hold) hold_line = lines[count - 1];

    int positions = INPUT_NumSwitchPos(first);
    if (positions > MAX_CHAIN) positions = MAX_CHAIN;
    lines[0].sw = SOURCE_NONE;
    for (int k = 1; k < positions; k++) {
        // A missing position repeats the line before it: two lines and three positions make the
        // third a copy of the second with its own switch. Surplus lines fall away, since
        // MIXER_SetMixers replaces the whole channel.
        if (k >= count) lines[k] = lines[k - 1];
        lines[k].sw = static_cast<uint8_t>(first + k);
    }
    count = positions > 1 ? positions : 1;
    if (has_hold) {
        // Inverting the first position makes the line apply when the hold switch is anywhere else.
        hold_line.sw = static_cast<uint8_t>(hold | SOURCE_INVERT);
        lines[count++] = hold_line;
    }
    MIXER_SetMixers(lines, count);
}

void STDMIXER_SaveSwitches() {
    const MappedStdChannels &m = mapped_std_channels;
    save_switch(m.gear, SWITCHFUNC_GYROSENSE, 0);
    save_switch(m.aux2, SWITCHFUNC_GYROSENSE, 0);
    save_switch(m.aile, SWITCHFUNC_DREXP_AIL, 0);
    save_switch(m.elev, SWITCHFUNC_DREXP_ELE, 0);
    save_switch(m.rudd, SWITCHFUNC_DREXP_RUD, 0);
    save_switch(m.thro, SWITCHFUNC_FLYMODE, 0);
    save_switch(m.pitch, SWITCHFUNC_FLYMODE, first_position(SWITCHFUNC_HOLD));
}

// Judges the lines by the current map, which must be filled before the call. Lines of other mux
// types are not counted, but any used line on VIRT10 rejects the model.
int STDMIXER_ValidateTraditionModel() {
    const MappedStdChannels &m = mapped_std_channels;
    int lines[NUM_CHANNELS] = {};
    for (const Mixer &mix : Model.mixers) {
        if (mix.src == SOURCE_NONE || mix.dest >= NUM_CHANNELS) continue;
        if (mix.dest == VIRT10) return 0;
        if (is_replace(mix)) lines[mix.dest]++;
    }
    if (lines[m.thro] != 3) return 0;
    // Three fly mode positions, plus an optional hold line.
    if (lines[m.pitch] != 3 && lines[m.pitch] != 4) return 0;
    if (lines[m.gear] + lines[m.aux2] < 3) return 0;
    // Dual rates: each stick function has one line per position of its D/R switch (three
    // three-position switches would make nine, the preset's D/R switches have two positions).
    if (lines[m.aile] != chain_length(SWITCHFUNC_DREXP_AIL) ||
        lines[m.elev] != chain_length(SWITCHFUNC_DREXP_ELE) ||
        lines[m.rudd] != chain_length(SWITCHFUNC_DREXP_RUD)) {
        return 0;
    }
    int cyclic = 0;
    for (int c = 0; c < NUM_OUT_CHANNELS; c++) {
        unsigned t = Model.templates[c];
        if (t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3) cyclic++;
    }
    return cyclic == 3;
}

void STDMIXER_SetChannelOrderByProtocol() {
    MappedStdChannels &m = mapped_std_channels;
    const uint8_t *map = protocol_order();

    // Collected before any limit is written, because the throttle may move to or from an output
    // that is cleared below. If several of the three have a safety switch, the highest output
    // wins.
    uint8_t safetysw = 0;
    int16_t safetyval = 0;
    for (int i = 0; i < 3; i++) {
        if (Model.limits[i].safetysw) {
            safetysw = Model.limits[i].safetysw;
            safetyval = Model.limits[i].safetyval;
        }
    }
    for (int i = 0; i < 3; i++) {
        if (map[i] == SRC_THR) m.thro = static_cast<uint8_t>(i);
        if (map[i] == SRC_AIL) m.out_aile = m.aile = static_cast<uint8_t>(i);
        if (map[i] == SRC_ELE) m.out_elev = m.elev = static_cast<uint8_t>(i);
    }
    Model.limits[m.thro].safetysw = safetysw;
    Model.limits[m.thro].safetyval = safetyval;
    for (unsigned c : {m.out_aile, m.out_elev}) {
        Model.limits[c].safetysw = 0;
        Model.limits[c].safetyval = 0;
    }
    Model.templates[m.thro] = MIXERTEMPLATE_COMPLEX;
    Model.templates[m.out_aile] = MIXERTEMPLATE_CYC1;
    Model.templates[m.out_elev] = MIXERTEMPLATE_CYC2;

    for (Mixer &mix : Model.mixers) {
        if (mix.src == SOURCE_NONE) continue;
        if (mix.dest == VIRT10) {
            mix.src = SOURCE_NONE;
        } else if (mix.muxtype == MUX_REPLACE && mix.src == SRC_THR &&
                   mix.dest < NUM_OUT_CHANNELS) {
            // Throttle lines on outputs follow the throttle; those feeding virtual channels stay.
            mix.dest = m.thro;
        }
    }
    Model.templates[VIRT10] = MIXERTEMPLATE_NONE;
    m.aile = VIRT1;
    m.elev = VIRT2;

    for (unsigned i = 0; i < NUM_TIMERS; i++) {
        if (Model.timer[i].src == SOURCE_NONE) continue;
        // A timer in use now watches the throttle output and restarts, so no count from its former
        // source remains.
        Model.timer[i].src = static_cast<uint8_t>(SRC_CH1 + m.thro);
        TIMER_Reset(i);
    }
}

const char *STDMIXER_ModeName(unsigned mode) {
    return _tr(mode == MIXER_STANDARD ? "Standard" : "Advanced");
}
