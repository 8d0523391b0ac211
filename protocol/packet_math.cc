/*
 * Scales channel values into limited packet fields and folds bytes into a check byte, keeping no
 * state between calls.
 */
#include "protocol/packet_math.h"

int32_t PKT_ScaleChannel(int32_t value, int32_t center, int32_t scale, int32_t lo, int32_t hi) {
    int64_t v = center + static_cast<int64_t>(value) * scale / 10000;
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<int32_t>(v);
}

uint8_t PKT_Xor(const uint8_t *data, int len, uint8_t init) {
    for (int i = 0; i < len; i++) init ^= data[i];
    return init;
}
