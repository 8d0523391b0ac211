#pragma once
// CC2500 driver: register and burst access, strobes, FIFO, power and the amplifier switch.
// Registers are named by their datasheet address.
#include <cstdint>

// Command strobes of the CC2500.
// The registers the protocol modules name; reads of the status registers (0xF0 and up) come
// with the burst bit that selects them.
enum Cc2500Register : uint8_t {
    CC2500_REG_SYNC1 = 0x04,
    CC2500_REG_SYNC0 = 0x05,
    CC2500_REG_PKTCTRL1 = 0x07,
    CC2500_REG_PKTCTRL0 = 0x08,
    CC2500_REG_ADDR = 0x09,
    CC2500_REG_CHANNR = 0x0A,
    CC2500_REG_FSCTRL0 = 0x0C,  // frequency offset
    CC2500_REG_FREQ0 = 0x0F,
    CC2500_REG_MCSM0 = 0x18,
    CC2500_REG_FSCAL3 = 0x23,
    CC2500_REG_FSCAL1 = 0x25,
    CC2500_REG_TXFIFO = 0x3F,
    CC2500_REG_PARTNUM = 0xF0,
    CC2500_REG_VERSION = 0xF1,
    CC2500_REG_RXBYTES = 0xFB,
};

enum CC2500_Strobes : uint8_t {
    CC2500_SRES = 0x30,
    CC2500_SFSTXON = 0x31,
    CC2500_SXOFF = 0x32,
    CC2500_SCAL = 0x33,
    CC2500_SRX = 0x34,
    CC2500_STX = 0x35,
    CC2500_SIDLE = 0x36,
    CC2500_SWOR = 0x38,
    CC2500_SPWD = 0x39,
    CC2500_SFRX = 0x3A,
    CC2500_SFTX = 0x3B,
    CC2500_SWORRST = 0x3C,
    CC2500_SNOP = 0x3D,
};

void CC2500_WriteReg(uint8_t addr, uint8_t value);
uint8_t CC2500_ReadReg(uint8_t addr);
void CC2500_WriteRegisterMulti(uint8_t addr, const uint8_t *data, uint8_t len);
void CC2500_ReadRegisterMulti(uint8_t addr, uint8_t *data, uint8_t len);
uint8_t CC2500_Strobe(uint8_t cmd);  // returns the chip status byte

void CC2500_WriteData(const uint8_t *data, uint8_t len);  // flush, load and transmit
void CC2500_ReadData(uint8_t *data, uint8_t len);         // from the receive FIFO

void CC2500_SetPower(uint8_t index);  // model power index 0..7; above 7 the highest setting
// RadioMode on GDO2/GDO0, which switch the external amplifier; hardware.ini "config" 1 for
// modules that wire the two lines the other way round.
void CC2500_SetTxRxMode(int mode);

// Reset by command, for boards whose platform has no reset line; 1 when the chip answered with
// its frequency default.
int CC2500_SoftReset();
