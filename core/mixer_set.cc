#include "core/mixer_set.h"

#include <cstring>

#include "core/mixer.h"

namespace {
Mixer sorted[NUM_MIXERS];  // the reordered list while it is built

bool channel_has_lines(unsigned channel) {
    unsigned t = MIXER_GetTemplate(channel);
    return channel < NUM_CHANNELS && t != MIXERTEMPLATE_NONE &&
           (t < MIXERTEMPLATE_CYC1 || t > MIXERTEMPLATE_CYC3);
}

// Places the lines of `channel` at the end of the new list.
int place(int channel, int out) {
    return out + MIXER_GetMixers(channel, &sorted[out], NUM_MIXERS - out);
}
}  // namespace

int MIXER_SetMixers(Mixer *mixers, int count) {
    if (count > 0) {
        unsigned channel = mixers[0].dest;
        int others = 0;
        for (const auto &m : Model.mixers) {
            if (m.src != SOURCE_NONE && m.dest != channel) others++;
        }
        if (others + count > NUM_MIXERS) return 0;
        for (auto &m : Model.mixers) {
            if (m.src != SOURCE_NONE && m.dest == channel) m.src = SOURCE_NONE;
        }
    }
    int kept = compact_mixers();
    for (int k = 0; k < count && kept < NUM_MIXERS; k++) {
        Mixer &m = mixers[k];
        if (m.src == SOURCE_NONE && m.curve.type == CURVE_FIXED) m.src = SRC_AIL;
        if (m.src == SOURCE_NONE || m.dest >= NUM_CHANNELS) continue;
        Model.mixers[kept] = m;
        if (MIXER_GetTemplate(m.dest) != MIXERTEMPLATE_COMPLEX) Model.mixers[kept].usetrim = 1;
        kept++;
    }
    fix_mixer_dependencies(kept);
    return 1;
}

int MIXER_GetMixers(int channel, Mixer *mixers, int max) {
    int count = 0;
    for (const auto &m : Model.mixers) {
        if (count >= max) break;
        if (m.src != SOURCE_NONE && m.dest == channel) mixers[count++] = m;
    }
    return count;
}

void MIXER_InitMixer(Mixer *mixer, int channel) {
    mixer->src = static_cast<uint8_t>(channel + 1);
    mixer->dest = static_cast<uint8_t>(channel);
    mixer->sw = SOURCE_NONE;
    mixer->scalar = 100;
    mixer->offset = 0;
    mixer->curve.type = CURVE_EXPO;
    for (auto &p : mixer->curve.points) p = 0;
}

int compact_mixers() {
    int kept = 0;
    for (int i = 0; i < NUM_MIXERS; i++) {
        const Mixer &m = Model.mixers[i];
        if (m.src == SOURCE_NONE || !channel_has_lines(m.dest)) continue;
        if (kept != i) Model.mixers[kept] = m;
        kept++;
    }
    // memset, not a Mixer{} copy: the unused bits of the flag byte must stay 0 for the checksum.
    std::memset(&Model.mixers[kept], 0, sizeof(Mixer) * (NUM_MIXERS - kept));
    return kept;
}

int find_dependencies(int channel, uint8_t deps[NUM_CHANNELS]) {
    for (int c = 0; c < NUM_CHANNELS; c++) deps[c] = 0;
    int has_lines = 0;
    int own = SRC_CH1 + channel;
    for (const auto &m : Model.mixers) {
        if (m.src == SOURCE_NONE || m.dest != channel) continue;
        has_lines = 1;
        const int read[2] = {m.src & SOURCE_MASK, m.sw & SOURCE_MASK};
        for (int src : read) {
            if (src >= SRC_CH1 && src < SRC_PPM1 && src != own) deps[src - SRC_CH1] = 1;
        }
    }
    return has_lines;
}

void fix_mixer_dependencies(int count) {
    uint8_t placed[NUM_CHANNELS] = {};
    uint8_t deps[NUM_CHANNELS];
    int out = 0;
    // Passes in channel order; a channel waits for the channels it reads. Every line is kept:
    // the loop runs until all channels are placed (not just `count` lines), and a pass that
    // places nothing breaks a cycle of channels that read each other.
    (void)count;
    bool pending = true;
    while (pending) {
        pending = false;
        bool progress = false;
        int first_waiting = -1;
        for (int c = 0; c < NUM_CHANNELS; c++) {
            if (placed[c]) continue;
            if (!find_dependencies(c, deps)) {
                placed[c] = 1;
                continue;
            }
            bool ready = true;
            for (int d = 0; d < NUM_CHANNELS && ready; d++) ready = !deps[d] || placed[d];
            if (ready) {
                out = place(c, out);
                placed[c] = 1;
                progress = true;
            } else {
                pending = true;
                if (first_waiting < 0) first_waiting = c;
            }
        }
        if (pending && !progress) {
            // Every channel left waits for another one that waits: follow the dependencies
            // until they come round, and place the channel where they do.
            uint8_t seen[NUM_CHANNELS] = {};
            int c = first_waiting;
            while (!seen[c]) {
                seen[c] = 1;
                find_dependencies(c, deps);
                int next = c;
                for (int d = 0; d < NUM_CHANNELS; d++) {
                    if (deps[d] && !placed[d]) {
                        next = d;
                        break;
                    }
                }
                c = next;
            }
            out = place(c, out);
            placed[c] = 1;
        }
    }
    std::memcpy(Model.mixers, sorted, sizeof(Mixer) * out);
    std::memset(&Model.mixers[out], 0, sizeof(Mixer) * (NUM_MIXERS - out));
}
