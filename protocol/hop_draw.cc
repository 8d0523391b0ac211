/*
 * Draws channels by rejection: HOP_Draw() steps the generator from the seed, asks the rules for a
 * candidate and appends it only if acceptable() passes it against the channels already placed. A
 * rejected value is dropped and the generator moves on, while the list position stays the same.
 */
#include "protocol/hop_draw.h"

namespace {
int band_of(const HopRules &rules, uint8_t channel) {
    int band = 0;
    while (band < rules.bands - 1 && channel > rules.band_last[band]) band++;
    return band;
}

bool acceptable(const uint8_t *chosen, int count, uint8_t c, uint32_t seed, const HopRules &rules) {
    if (rules.opposite_parity && (c & 1) == (seed & 1)) return false;
    // A spacing of 0 counts as 1, so a repeat, at distance 0, is still rejected.
    int spacing = rules.spacing ? rules.spacing : 1;
    for (int i = 0; i < count; i++) {
        int distance = chosen[i] > c ? chosen[i] - c : c - chosen[i];
        if (distance < spacing) return false;
    }
    if (rules.bands == 0) return true;
    int band = band_of(rules, c);
    int in_band = 0;
    for (int i = 0; i < count; i++) in_band += band_of(rules, chosen[i]) == band;
    return in_band < rules.band_cap[band];
}
}  // namespace

uint32_t HOP_Next(uint32_t x) { return x * 1664525u + 1013904223u; }

void HOP_Draw(uint8_t *out, int count, uint32_t seed, const HopRules &rules) {
    uint32_t x = seed;
    int placed = 0;
    while (placed < count) {
        x = HOP_Next(x);
        uint8_t c = rules.candidate(x, placed);
        if (acceptable(out, placed, c, seed, rules)) out[placed++] = c;
    }
}
