#pragma once
// The identity derivation most protocol modules share: a generator state seeded with a constant,
// fed the MCU serial number and the model's fixed ID, then stepped; modules take their
// transmitter ID, addresses and hop seeds from the state that results.
#include <cstdint>

constexpr uint32_t ID_SEED_B2 = 0xB2C54A2F;  // the seed of the XN297 and NRF24L01 family
constexpr uint32_t ID_SEED_76 = 0x7649ECA9;  // the seed of the A7105 and CC2500 family

enum IdentityFeed : unsigned {
    ID_SERIAL = 1,        // feed the 12 bytes of MCU_SerialNumber first
    ID_FIXED_ALWAYS = 2,  // feed the fixed ID even when it is 0
};

// `seed` fed through rand32_r: the serial number (ID_SERIAL), the four bytes of `fixed_id`
// least significant first (when not 0, or always with ID_FIXED_ALWAYS), then `zero_steps`
// bytes 0. Returns the state.
uint32_t ID_Derive(uint32_t seed, unsigned feed, uint32_t fixed_id, int zero_steps);

// Feeds `count` bytes 0 into `state`; returns the new state.
uint32_t ID_Step(uint32_t *state, int count);
