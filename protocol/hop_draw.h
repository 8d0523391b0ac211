#pragma once
// Hop lists drawn from a linear congruential generator: each generator value proposes a
// channel, and rules reject repeats, near neighbours, the seed's parity and full bands.
#include <cstdint>

struct HopRules {
    // The channel that generator value `x` proposes for list position `index`.
    uint8_t (*candidate)(uint32_t x, int index);
    bool opposite_parity;  // accept only channels whose lowest bit differs from the seed's
    uint8_t spacing;       // accept only channels at least this far from every chosen one
    uint8_t bands;         // 0..4 bands; 0 puts no limit on where channels lie
    uint8_t band_last[3];  // the last channel of every band but the final one
    uint8_t band_cap[4];   // the most channels each band may hold
};

uint32_t HOP_Next(uint32_t x);  // x × 1664525 + 1013904223, modulo 2^32

// Fills out[0..count-1] in the order the channels are accepted. The rules must leave room for
// `count` channels.
void HOP_Draw(uint8_t *out, int count, uint32_t seed, const HopRules &rules);
