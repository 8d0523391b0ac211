/*
 * Derives a repeatable 32-bit ID by stepping a seeded generator through the chosen identity bytes
 * and then a number of zero steps.
 */
#include "protocol/spi/identity.h"

#include "core/misc.h"
#include "core/target.h"

uint32_t ID_Step(uint32_t *state, int count) {
    for (int i = 0; i < count; i++) rand32_r(state, 0);
    return *state;
}

uint32_t ID_Derive(uint32_t seed, unsigned feed, uint32_t fixed_id, int zero_steps) {
    uint32_t state = seed;
    if (feed & ID_SERIAL) {
        uint8_t serial[12];
        MCU_SerialNumber(serial, sizeof serial);
        for (uint8_t b : serial) rand32_r(&state, b);
    }
    // Fed low byte first: 0x01020304 goes in as 04, 03, 02, 01. A zero ID is skipped unless
    // ID_FIXED_ALWAYS is set.
    if (fixed_id || (feed & ID_FIXED_ALWAYS))
        for (int k = 0; k < 4; k++) rand32_r(&state, uint8_t(fixed_id >> (8 * k)));
    return ID_Step(&state, zero_steps);
}
