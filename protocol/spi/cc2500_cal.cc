/*
 * Saves and restores the CC2500's three synthesiser calibration bytes, so that a table filled
 * once, one entry per channel, can replace calibration at later channel changes.
 */
#include "protocol/spi/cc2500_cal.h"

#include "core/clock.h"
#include "protocol/spi/cc2500.h"

void CC2500_ReadCal(CC2500_Cal *cal) { CC2500_ReadRegisterMulti(CC2500_REG_FSCAL3, cal->fscal, 3); }

void CC2500_WriteCal(const CC2500_Cal *cal) {
    CC2500_WriteRegisterMulti(CC2500_REG_FSCAL3, cal->fscal, 3);
}

void CC2500_CalibrateTable(const uint8_t *channels, int count, uint32_t wait_us,
                           CC2500_Cal *table) {
    for (int i = 0; i < count; i++) {
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_REG_CHANNR, channels[i]);
        CC2500_Strobe(CC2500_SCAL);
        // The result is read without checking that calibration has finished, so wait_us must cover
        // it.
        _usleep(wait_us);
        CC2500_ReadCal(&table[i]);
    }
}

// `cal` must be the entry stored for this same channel.
void CC2500_FastTune(uint8_t channel, const CC2500_Cal *cal) {
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_REG_CHANNR, channel);
    CC2500_WriteCal(cal);
}
