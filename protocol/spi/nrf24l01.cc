/*
 * Turns register, payload and FIFO calls into SPI transactions, each framed by chip select, with
 * the status byte arriving while the command goes out. Bit rate and power live in one register, so
 * both setters go through the copy in rf_setup and change only their own bits. The mode switch
 * combines CONFIG with chip enable. NRF24L01_Initialize comes before the setters, since it gives
 * the copy its starting value.
 */
#include "protocol/spi/nrf24l01.h"

#include "config/tx.h"
#include "core/clock.h"
#include "core/target.h"
#include "protocol/spi/spi.h"
#include "protocol/spi/xn297.h"

namespace {
enum : uint8_t {
    CONFIG = 0x00,
    RF_SETUP = 0x06,
    STATUS = 0x07,
};
enum : uint8_t {
    R_REGISTER = 0x00,
    W_REGISTER = 0x20,
    REGISTER_MASK = 0x1F,
    ACTIVATE = 0x50,
    R_RX_PL_WID = 0x60,
    R_RX_PAYLOAD = 0x61,
    W_TX_PAYLOAD = 0xA0,
    FLUSH_TX = 0xE1,
    FLUSH_RX = 0xE2,
    NOP = 0xFF,
};

// RF_PWR (RF_SETUP bits 2..1) per model power index.
constexpr uint8_t RF_PWR[8] = {
    0,  // 100uW
    0,  // 300uW
    0,  // 1mW
    1,  // 3mW
    1,  // 10mW
    2,  // 30mW
    3,  // 100mW
    3,  // 150mW
};

// Holds the value last meant for RF_SETUP. A direct NRF24L01_WriteReg to that register bypasses
// it, and the next bit rate or power call then overwrites what was written.
uint8_t rf_setup;

void cs_lo() { PROTO_CS_LO(NRF24L01); }
void cs_hi() { PROTO_CS_HI(NRF24L01); }

uint8_t command(uint8_t cmd) {
    cs_lo();
    uint8_t status = PROTOSPI_xfer(cmd);
    cs_hi();
    return status;
}

uint8_t write_bytes(uint8_t cmd, const uint8_t *data, uint8_t len) {
    cs_lo();
    uint8_t status = PROTOSPI_xfer(cmd);
    for (uint8_t i = 0; i < len; i++) PROTOSPI_xfer(data[i]);
    cs_hi();
    return status;
}

uint8_t read_bytes(uint8_t cmd, uint8_t *data, uint8_t len) {
    cs_lo();
    uint8_t status = PROTOSPI_xfer(cmd);
    // NOP bytes only supply the clock while the chip's answer shifts in.
    for (uint8_t i = 0; i < len; i++) data[i] = PROTOSPI_xfer(NOP);
    cs_hi();
    return status;
}

// Chip enable exists only on the multi-module switch; without a switch it is wired high.
void ce_lo() { PROTOCOL_SetSwitch(NRF24L01); }
// Passes the same pattern as PROTOCOL_SetSwitch, with the enable bits added to both arguments, so
// the module stays routed while chip enable rises.
void ce_hi() {
    if (!Transmitter.module_enable[MULTIMOD].port) return;
    unsigned ce = static_cast<unsigned>(SPI_ProtoGetPinConfig(NRF24L01, 1));
    unsigned cs = static_cast<unsigned>(SPI_ProtoGetPinConfig(NRF24L01, 0));
    SPI_ConfigSwitch(0x0F | ce, (cs ^ 0x0F) | ce);
}

void write_rf_setup(uint8_t value) {
    rf_setup = value;
    NRF24L01_WriteReg(RF_SETUP, rf_setup);
}
}  // namespace

void NRF24L01_ResetState() {
    rf_setup = 0x0F;
    XN297_ResetState();
}

// Changes only the RF_SETUP copy and the scrambling flag; addresses, CRC settings and packet ids
// survive, unlike in NRF24L01_ResetState.
void NRF24L01_Initialize() {
    rf_setup = 0x0F;
    XN297_SetScrambledMode(1);
}

uint8_t NRF24L01_WriteReg(uint8_t reg, uint8_t value) {
    return write_bytes(W_REGISTER | (reg & REGISTER_MASK), &value, 1);
}

uint8_t NRF24L01_WriteRegisterMulti(uint8_t reg, const uint8_t *data, uint8_t len) {
    return write_bytes(W_REGISTER | (reg & REGISTER_MASK), data, len);
}

uint8_t NRF24L01_ReadReg(uint8_t reg) {
    uint8_t value;
    read_bytes(R_REGISTER | (reg & REGISTER_MASK), &value, 1);
    return value;
}

uint8_t NRF24L01_ReadRegisterMulti(uint8_t reg, uint8_t *data, uint8_t len) {
    return read_bytes(R_REGISTER | (reg & REGISTER_MASK), data, len);
}

uint8_t NRF24L01_WritePayload(const uint8_t *data, uint8_t len) {
    return write_bytes(W_TX_PAYLOAD, data, len);
}

uint8_t NRF24L01_ReadPayload(uint8_t *data, uint8_t len) {
    return read_bytes(R_RX_PAYLOAD, data, len);
}

uint8_t NRF24L01_FlushTx() { return command(FLUSH_TX); }
uint8_t NRF24L01_FlushRx() { return command(FLUSH_RX); }
uint8_t NRF24L01_GetStatus() { return command(NOP); }

uint8_t NRF24L01_GetDynamicPayloadSize() {
    uint8_t size;
    read_bytes(R_RX_PL_WID, &size, 1);
    return size;
}

uint8_t NRF24L01_Activate(uint8_t code) { return write_bytes(ACTIVATE, &code, 1); }

// From 0x0F, code 0 gives 0x07, code 1 gives 0x0F and code 2 gives 0x27; the power bits stay.
void NRF24L01_SetBitrate(uint8_t code) {
    // RF_DR_LOW (bit 5) selects 250 kbit/s, RF_DR_HIGH (bit 3) 2 Mbit/s.
    write_rf_setup((rf_setup & 0xD7) | ((code & 2) ? 0x20 : 0) | ((code & 1) ? 0x08 : 0));
}

void NRF24L01_SetPower(uint8_t index) {
    uint8_t pwr = index < 8 ? RF_PWR[index] : 0;
    // Index 5 maps to 2, so 0x0F becomes 0x09 | 0x04 = 0x0D with the bit rate untouched.
    write_rf_setup((rf_setup & 0xF9) | static_cast<uint8_t>(pwr << 1));
}

// CONFIG is rewritten whole with the chip's CRC on, so XN297_Configure or HS6200_Configure has to
// follow for the emulated frames. For transmit and receive, chip enable is raised only after
// CONFIG is written and the radio has settled.
void NRF24L01_SetTxRxMode(int mode) {
    if (mode == RADIO_TX) {
        ce_lo();
        NRF24L01_WriteReg(STATUS, 0x70);  // clear RX_DR, TX_DS, MAX_RT
        NRF24L01_WriteReg(CONFIG, 0x0E);  // EN_CRC, CRCO, PWR_UP
        _usleep(130);                     // standby to transmit settling
        ce_hi();
    } else if (mode == RADIO_RX) {
        ce_lo();
        NRF24L01_WriteReg(STATUS, 0x70);
        NRF24L01_WriteReg(STATUS, 0x70);
        NRF24L01_WriteReg(CONFIG, 0x0F);  // as transmit, plus PRIM_RX
        NRF24L01_WriteReg(CONFIG, 0x0F);
        _usleep(130);
        ce_hi();
    } else {
        NRF24L01_WriteReg(CONFIG, 0x08);  // powered down, CRC enabled
        ce_lo();
    }
}

int NRF24L01_Reset() {
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_GetStatus();
    NRF24L01_ReadReg(STATUS);
    NRF24L01_SetTxRxMode(RADIO_IDLE);
    return 1;
}
