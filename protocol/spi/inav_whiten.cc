/*
 * XORs the payload in place, lowest bit of each byte first, with a keystream bit taken before each
 * register step.
 */
#include "protocol/spi/inav_whiten.h"

void INAV_WhitenPayload(uint8_t *buf, uint8_t len) {
    uint8_t reg = 0x6B;
    for (uint8_t i = 0; i < len; i++) {
        for (uint8_t mask = 0x01; mask; mask = static_cast<uint8_t>(mask << 1)) {
            if (reg & 0x80) {
                reg ^= 0x11;
                buf[i] ^= mask;
            }
            reg = static_cast<uint8_t>(reg << 1);
        }
    }
}
