#pragma once
// Channel values turned into on-air units, and the byte sums many packets end with. Channel
// values are on the ±10000 scale and may lie beyond it; every map limits them first, so that an
// over-driven channel never wraps into the other end of a packet field.
#include <cstdint>

constexpr int32_t SCALE_FULL = 10000;

// The value limited to -10000..10000.
constexpr int32_t SCALE_Limit(int32_t value) {
    return value < -SCALE_FULL ? -SCALE_FULL : value > SCALE_FULL ? SCALE_FULL : value;
}

// -100 %..+100 % onto low..high (low may exceed high, which reverses the axis):
// low + (v + 10000) * (high - low) / 20000, the division truncating toward zero.
constexpr int32_t SCALE_Linear(int32_t value, int32_t low, int32_t high) {
    return low + (SCALE_Limit(value) + SCALE_FULL) * (high - low) / (2 * SCALE_FULL);
}

// Around a centre: centre + v * half_span / 10000, truncating toward zero (so -0.01 % gives the
// centre, where the linear map gives one below it).
constexpr int32_t SCALE_Centred(int32_t value, int32_t centre, int32_t half_span) {
    return centre + SCALE_Limit(value) * half_span / SCALE_FULL;
}

// The 8-bit sum of `len` bytes.
constexpr uint8_t SCALE_Sum8(const uint8_t *data, unsigned len) {
    unsigned sum = 0;
    for (unsigned i = 0; i < len; i++) sum += data[i];
    return static_cast<uint8_t>(sum);
}
