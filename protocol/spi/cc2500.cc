/*
 * Drives the CC2500 over SPI, framing each access with chip select low and high. Single and burst
 * transfers put the read and burst flags into the address byte, and the FIFO, power and amplifier
 * functions are built on them. Sending flushes, loads and then strobes transmit, so the radio
 * registers must be set beforehand.
 */
#include "protocol/spi/cc2500.h"

#include "config/tx.h"
#include "core/target.h"
#include "protocol/spi/spi.h"

namespace {
enum : uint8_t {
    IOCFG2 = 0x00,
    IOCFG0 = 0x02,
    FREQ1 = 0x0E,
    PATABLE = 0x3E,
    FIFO = 0x3F,
};
constexpr uint8_t READ = 0x80;
constexpr uint8_t BURST = 0x40;

// PATABLE entry per model power index.
constexpr uint8_t POWER[8] = {
    0x60,  // 100uW
    0xA0,  // 300uW
    0x46,  // 1mW
    0x57,  // 3mW
    0x97,  // 10mW
    0xE7,  // 30mW
    0xFE,  // 100mW
    0xFF,  // 150mW
};

// GDO settings: 0x2F holds the line low, 0x6F (the same, inverted) high.
constexpr uint8_t GDO_LOW = 0x2F;
constexpr uint8_t GDO_HIGH = 0x6F;

void cs_lo() { PROTO_CS_LO(CC2500); }
void cs_hi() { PROTO_CS_HI(CC2500); }

const SpiStep SOFT_RESET[] = {
    {SpiStep::STROBE, CC2500_SRES, 0},  // reset the chip
    {SpiStep::WAIT_US, 0, 1000},        // the crystal settles
    {SpiStep::MODE, 0, RADIO_IDLE},     // both amplifier lines low
};
constexpr uint8_t FREQ1_DEFAULT = 0xC4;

// Drops the status byte, giving the sequence runner a strobe function that returns nothing.
void strobe(uint8_t cmd) { CC2500_Strobe(cmd); }
}  // namespace

void CC2500_WriteReg(uint8_t addr, uint8_t value) {
    cs_lo();
    PROTOSPI_xfer(addr);
    PROTOSPI_xfer(value);
    cs_hi();
}

uint8_t CC2500_ReadReg(uint8_t addr) {
    cs_lo();
    PROTOSPI_xfer(READ | addr);
    // The chip shifts the register out while this dummy byte is clocked in.
    uint8_t value = PROTOSPI_xfer(0x00);
    cs_hi();
    return value;
}

void CC2500_WriteRegisterMulti(uint8_t addr, const uint8_t *data, uint8_t len) {
    cs_lo();
    // The burst flag keeps one address for the whole run: a write from 0x23 sends 0x63, a read
    // 0xE3.
    PROTOSPI_xfer(BURST | addr);
    for (uint8_t i = 0; i < len; i++) PROTOSPI_xfer(data[i]);
    cs_hi();
}

void CC2500_ReadRegisterMulti(uint8_t addr, uint8_t *data, uint8_t len) {
    cs_lo();
    PROTOSPI_xfer(READ | BURST | addr);
    for (uint8_t i = 0; i < len; i++) data[i] = PROTOSPI_xfer(0x00);
    cs_hi();
}

uint8_t CC2500_Strobe(uint8_t cmd) {
    cs_lo();
    uint8_t status = PROTOSPI_xfer(cmd);
    cs_hi();
    return status;
}

void CC2500_WriteData(const uint8_t *data, uint8_t len) {
    // Bytes left from an earlier packet would otherwise go out ahead of this one.
    CC2500_Strobe(CC2500_SFTX);
    CC2500_WriteRegisterMulti(FIFO, data, len);
    CC2500_Strobe(CC2500_STX);
}

void CC2500_ReadData(uint8_t *data, uint8_t len) { CC2500_ReadRegisterMulti(FIFO, data, len); }

void CC2500_SetPower(uint8_t index) { CC2500_WriteReg(PATABLE, POWER[index < 8 ? index : 7]); }

void CC2500_SetTxRxMode(int mode) {
    uint8_t gdo2 = mode == RADIO_RX ? GDO_HIGH : GDO_LOW;
    uint8_t gdo0 = mode == RADIO_TX ? GDO_HIGH : GDO_LOW;
    // Transmit normally drives GDO0 high and GDO2 low; config 1 reverses that. In idle both are
    // low, so the swap changes nothing.
    if (Transmitter.module_config[CC2500] == 1) {
        uint8_t t = gdo2;
        gdo2 = gdo0;
        gdo0 = t;
    }
    CC2500_WriteReg(IOCFG2, gdo2);
    CC2500_WriteReg(IOCFG0, gdo0);
}

int CC2500_SoftReset() {
    SPI_RunSequence({CC2500_WriteReg, strobe, CC2500_SetTxRxMode}, SOFT_RESET);
    // The value read after the reset shows whether a chip is answering on the bus.
    return CC2500_ReadReg(FREQ1) == FREQ1_DEFAULT;
}
