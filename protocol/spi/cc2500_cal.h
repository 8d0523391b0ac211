#pragma once
// The CC2500's frequency-synthesiser calibration kept per channel: modules calibrate each of
// their channels once at start and afterwards tune by writing the stored values back, which
// saves the chip's calibration time at every hop.
#include <cstdint>

#include "protocol/spi/cc2500.h"  // the register names

// Registers 0x23..0x25 (FSCAL3, FSCAL2, FSCAL1) after a calibration.
struct CC2500_Cal {
    uint8_t fscal[3];
};

void CC2500_ReadCal(CC2500_Cal *cal);         // one burst read of 0x23..0x25
void CC2500_WriteCal(const CC2500_Cal *cal);  // one burst write of 0x23..0x25
// For each channel in turn: idle, CHANNR, calibrate, wait `wait_us`, store the result.
void CC2500_CalibrateTable(const uint8_t *channels, int count, uint32_t wait_us, CC2500_Cal *table);
// Tunes without calibrating: idle, CHANNR, the stored values.
void CC2500_FastTune(uint8_t channel, const CC2500_Cal *cal);
