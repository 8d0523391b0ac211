/*
 * Prepares an A7105 for use: register lists are written through the driver, and each calibration
 * is started by a register write and then polled to its end under a time limit. The retry loop at
 * the end takes a module's own set-up function, which can combine these steps and report failure
 * to get another reset.
 */
#include "protocol/spi/a7105_setup.h"

#include "core/clock.h"
#include "core/target.h"
#include "protocol/spi/a7105.h"

namespace {
constexpr uint32_t CALIBRATION_LIMIT_MS = 500;
}  // namespace

void A7105_WriteTable(const uint8_t *values, int count) {
    for (int reg = 0; reg < count; reg++) {
        if (values[reg] != A7105_SKIP) A7105_WriteReg(static_cast<uint8_t>(reg), values[reg]);
    }
}

void A7105_WritePairs(const A7105Reg *pairs, int count) {
    for (int i = 0; i < count; i++) A7105_WriteReg(pairs[i].reg, pairs[i].value);
}

int A7105_WaitCalibration() {
    uint32_t deadline = CLOCK_getms() + CALIBRATION_LIMIT_MS;
    CLOCK_ResetWatchdog();
    while (A7105_ReadReg(A7105_CALC)) {
        // Checked after a read, so the register is polled at least once.
        if (CLOCK_Reached(CLOCK_getms(), deadline)) return 0;
    }
    return 1;
}

int A7105_CalibrateIF(bool read_first) {
    A7105_WriteReg(A7105_CALC, 0x01);
    if (read_first) A7105_ReadReg(A7105_CALC);
    if (!A7105_WaitCalibration()) return 0;
    return !(A7105_ReadReg(A7105_IF_CAL) & A7105_IF_CAL_FAIL);
}

int A7105_CalibrateVCO(uint8_t channel) {
    A7105_WriteReg(A7105_REG_PLL_I, channel);
    A7105_WriteReg(A7105_CALC, 0x02);
    // -1 lies outside the register's 0..255, so a timeout cannot be mistaken for a band.
    if (!A7105_WaitCalibration()) return -1;
    return A7105_ReadReg(A7105_VCO_BAND);
}

void A7105_SetupUntilReady(int (*init)()) {
    // The attempts have no limit: this returns once init() gives a nonzero value.
    do {
        A7105_Reset();
        CLOCK_ResetWatchdog();
    } while (!init());
}
