#pragma once
// Small pure pieces of packet building: channel values scaled into packet fields that may
// carry more than ±100 %, and the XOR check byte (the byte sum is SCALE_Sum8 in scale.h).
#include <cstdint>

// center + value × scale / 10000 (truncated toward zero), limited to lo..hi. `value` is on the
// ±10000 scale; the product is taken in 64 bits, so no channel value wraps.
int32_t PKT_ScaleChannel(int32_t value, int32_t center, int32_t scale, int32_t lo, int32_t hi);

uint8_t PKT_Sum(const uint8_t *data, int len);                // sum modulo 256
uint8_t PKT_Xor(const uint8_t *data, int len, uint8_t init);  // init XOR every byte
