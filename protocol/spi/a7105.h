#pragma once
// A7105 driver: register access over the three-wire bus, FIFO, ID, power, mode switch and the
// frequency trim. Registers are named by their datasheet address.
#include <cstdint>

// The registers the protocol modules name, beside the addresses of their set-up tables.
enum A7105Register : uint8_t {
    A7105_REG_MODE = 0x00,
    A7105_REG_FIFO_I = 0x03,  // FIFO end pointer: the packet length - 1
    A7105_REG_PLL_I = 0x0F,   // the channel
    A7105_REG_CODE_II = 0x1F,
};

// Strobe commands of the A7105.
enum A7105_State : uint8_t {
    A7105_SLEEP = 0x80,
    A7105_IDLE = 0x90,
    A7105_STANDBY = 0xA0,
    A7105_PLL = 0xB0,
    A7105_RX = 0xC0,
    A7105_TX = 0xD0,
    A7105_RST_WRPTR = 0xE0,
    A7105_RST_RDPTR = 0xF0,
};

void A7105_WriteReg(uint8_t addr, uint8_t value);
uint8_t A7105_ReadReg(uint8_t addr);
void A7105_Strobe(uint8_t cmd);

// Loads the FIFO, tunes to `channel` and transmits.
void A7105_WriteData(const uint8_t *data, uint8_t len, uint8_t channel);
void A7105_ReadData(uint8_t *data, uint8_t len);
void A7105_WriteID(uint32_t id);  // most significant byte first

void A7105_SetPower(uint8_t index);  // model power index 0..7; above 7 the lowest setting
void A7105_SetTxRxMode(int mode);    // RadioMode, on the amplifier switch lines
// Shifts the local oscillator by the "Freq Tune" option (-300..300).
void A7105_AdjustLOBaseFreq(int16_t offset);

// Reset by register commands, for boards whose platform has no reset line; 1 when the chip
// answered with its PLL default.
int A7105_SoftReset();
