// Stand-in until the unit identity of the platform layer lands: the serial number of a
// transmitter without "txid", and the derived one with it.
#include <cstring>

#include "config/tx.h"
#include "core/misc.h"
#include "core/target.h"

void MCU_SerialNumber(uint8_t *buffer, int length) {
    static const uint8_t FIXED[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
                                      0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    if (length <= 0) return;
    if (length > 12) length = 12;
    uint8_t serial[12];
    if (!Transmitter.txid) {
        std::memcpy(serial, FIXED, sizeof serial);
    } else {
        uint32_t state = 0x4D3AB5D0;
        for (int i = 0; i < 4; i++) {
            rand32_r(&state, static_cast<uint8_t>(Transmitter.txid >> (8 * i)));
        }
        rand32_r(&state, 0);
        for (int w = 0; w < 3; w++) {
            uint32_t word = rand32_r(&state, 0);
            for (int b = 0; b < 4; b++) serial[w * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
        }
    }
    std::memcpy(buffer, serial, static_cast<size_t>(length));
}
