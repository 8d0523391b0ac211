#pragma once
// The A7105 set-up the modules of this chip share: a register table, the IF and VCO
// calibrations with their 500 ms limit, and resetting the chip until a set-up succeeds.
#include <cstdint>

// A register table entry that is not written.
constexpr uint8_t A7105_SKIP = 0xFF;

enum : uint8_t {
    A7105_CALC = 0x02,           // calibration control: 0x01 starts IF, 0x02 VCO calibration
    A7105_IF_CAL = 0x22,         // IF calibration result; A7105_IF_CAL_FAIL set on failure
    A7105_VCO_CURRENT = 0x24,    // VCO current calibration
    A7105_VCO_BAND = 0x25,       // VCO single-band calibration: band in bits 2..0
    A7105_VCO_DEVIATION = 0x26,  // VCO deviation calibration
    A7105_IF_CAL_FAIL = 0x10,
    A7105_VCO_CAL_FAIL = 0x08,
};

struct A7105Reg {
    uint8_t reg;
    uint8_t value;
};

// Register i = values[i] for every entry that is not A7105_SKIP, in ascending order.
void A7105_WriteTable(const uint8_t *values, int count);
void A7105_WritePairs(const A7105Reg *pairs, int count);  // in the order given

// Resets the watchdog and polls the calibration register until it reads 0; 0 when 500 ms
// passed first.
int A7105_WaitCalibration();
// IF calibration; with `read_first` the calibration register is read once before the wait.
// 1 unless the wait timed out or the chip reports an IF calibration failure.
int A7105_CalibrateIF(bool read_first);
// VCO calibration on `channel` (register 0x0F): the band register as read after it, or -1 when
// the wait timed out. The caller decides what A7105_VCO_CAL_FAIL in it means.
int A7105_CalibrateVCO(uint8_t channel);

// Resets the chip (and the watchdog) and runs `init` until `init` reports success.
void A7105_SetupUntilReady(int (*init)());
