#include "core/remap_channels.h"

#include <cstring>

#include "config/model.h"
#include "core/datalog.h"
#include "core/inputs.h"
#include "core/mixer_set.h"
#include "protocol/protocol.h"

namespace {
constexpr int MAPPED = 5;  // output channels 1..5

// A reference base + k to channel k (0..4) becomes base + perm[k]; anything else stays,
// inverted sources included.
uint8_t _map_inp(const uint8_t *perm, uint8_t ref, unsigned base) {
    if (ref < base || ref >= base + MAPPED) return ref;
    return static_cast<uint8_t>(base + perm[ref - base]);
}
uint8_t map_inp(const uint8_t *perm, uint8_t ref) { return _map_inp(perm, ref, SRC_CH1); }

// The logger's bit of output channel k.
unsigned dlog_channel(int k) {
    return unsigned{DLOG_INPUTS} + SRC_CH1 - 1 + static_cast<unsigned>(k);
}
bool dlog_bit(unsigned n) { return (Model.datalog_source[n / 8] >> (n % 8)) & 1; }
}  // namespace

void RemapChannelsForProtocol(const uint8_t *old_map) {
    const uint8_t *new_map = PROTOCOL_ChannelMap(Model.protocol);
    if (!old_map || !new_map || std::memcmp(old_map, new_map, MAPPED) == 0) return;

    // A function the new order does not name keeps its channel.
    uint8_t perm[MAPPED];
    for (int k = 0; k < MAPPED; k++) {
        perm[k] = static_cast<uint8_t>(k);
        for (int j = 0; j < MAPPED; j++) {
            if (new_map[j] == old_map[k]) {
                perm[k] = static_cast<uint8_t>(j);
                break;
            }
        }
    }

    // Lines move with their channel; a line that reads one of these channels follows it too,
    // so that it still reads the same function.
    for (Mixer &mix : Model.mixers) {
        if (mix.src == SOURCE_NONE) break;
        if (mix.dest < MAPPED) mix.dest = perm[mix.dest];
        mix.src = map_inp(perm, mix.src);
        mix.sw = map_inp(perm, mix.sw);
    }

    uint8_t templates[MAPPED];
    Limit limits[MAPPED];
    uint8_t safety[MAPPED];
    bool logged[MAPPED];
    for (int k = 0; k < MAPPED; k++) {
        templates[k] = Model.templates[k];
        limits[k] = Model.limits[k];
        safety[k] = Model.safety[SRC_CH1 + k];
        logged[k] = dlog_bit(dlog_channel(k));
    }
    for (int k = 0; k < MAPPED; k++) {
        int to = perm[k];
        Model.templates[to] = templates[k];
        Model.limits[to] = limits[k];
        Model.safety[SRC_CH1 + to] = safety[k];
        DATALOG_ApplyMask(dlog_channel(to), logged[k]);
    }

    for (Trim &trim : Model.trims) {
        trim.src = map_inp(perm, trim.src);
        trim.sw = map_inp(perm, trim.sw);
    }
    for (Timer &timer : Model.timer) {
        timer.src = map_inp(perm, timer.src);
        timer.resetsrc = map_inp(perm, timer.resetsrc);
    }
    for (LayoutElem &elem : Model.elem) {
        uint8_t src = static_cast<uint8_t>(elem.src);
        switch (elem.type) {
            case ELEM_TOGGLE: src = map_inp(perm, src); break;
            case ELEM_SMALLBOX:
            case ELEM_BIGBOX: src = _map_inp(perm, src, 63); break;  // box numbering
            case ELEM_BAR: src = _map_inp(perm, src, 1); break;      // channels from 1
            default: break;
        }
        elem.src = src;
    }

    MIXER_SetMixers(nullptr, 0);
}
