#include "protocol/spi/cyrf6936.h"

#include "config/tx.h"
#include "core/clock.h"
#include "core/target.h"
#include "protocol/spi/spi.h"

namespace {
enum : uint8_t {
    CHANNEL = 0x00,
    TX_LENGTH = 0x01,
    TX_CTRL = 0x02,
    TX_CFG = 0x03,
    RX_CTRL = 0x05,
    XTAL_CTRL = 0x0C,
    IO_CFG = 0x0D,
    GPIO_CTRL = 0x0E,
    XACT_CFG = 0x0F,
    FRAMING_CFG = 0x10,
    RSSI = 0x13,
    CRC_SEED_LSB = 0x15,
    CRC_SEED_MSB = 0x16,
    MODE_OVERRIDE = 0x1D,
    TX_BUFFER = 0x20,
    RX_BUFFER = 0x21,
    SOP_CODE = 0x22,
    DATA_CODE = 0x23,
    PREAMBLE = 0x24,
    MFG_ID = 0x25,
};
constexpr uint8_t WRITE = 0x80;
constexpr uint8_t RX_GO = 0x80;
constexpr int NUM_CHANNELS = 80;

void cs_lo() { PROTO_CS_LO(CYRF6936); }
void cs_hi() { PROTO_CS_HI(CYRF6936); }

// Transaction configuration per RadioMode: idle, transmit, receive (with end-state synth).
constexpr uint8_t XACT_MODE[3] = {0x24, 0x28, 0x2C};
// Antenna/amplifier switch on GPIO control per RadioMode: off, PACTL, XOUT.
constexpr uint8_t GPIO_MODE[3] = {0x00, 0x80, 0x20};
// The same lines swapped, for the module wired the other way round.
constexpr uint8_t GPIO_MODE_SWAPPED[3] = {0x00, 0x20, 0x80};

// Modules behind the switch whose pin word carries 1 or 2 in its upper byte are wired
// differently from the standard module.
int module_variant() {
    const mcu_pin &p = Transmitter.module_enable[CYRF6936];
    if (p.port != 0xFFFFFFFF) return 0;
    uint32_t v = (p.pin >> 8) & 0xFF;
    return v == 1 || v == 2 ? static_cast<int>(v) : 0;
}

int clamp_mode(int mode) { return mode == RADIO_TX || mode == RADIO_RX ? mode : RADIO_IDLE; }

// The amplifier of this module is keyed through the switch and the PA enable pin.
void AWA24S_SetTxRxMode(int mode) {
    CYRF_WriteRegister(IO_CFG, mode == RADIO_TX ? 0x40 : 0x00);
    if (mode == RADIO_TX) {
        SPI_ConfigSwitch(0x8F, 0x8E);
    } else {
        SPI_ConfigSwitch(0x0F, 0x0E);
    }
}

void BUYCHINA_SetTxRxMode(int mode) { CYRF_WriteRegister(GPIO_CTRL, GPIO_MODE_SWAPPED[mode]); }

void soft_write(uint8_t reg, uint8_t value) { CYRF_WriteRegister(reg, value); }

const SpiStep SOFT_RESET[] = {
    {SpiStep::WRITE, MODE_OVERRIDE, 0x01},  // RST: reset all registers
    {SpiStep::WAIT_US, 0, 200},             // the chip restarts its crystal
    {SpiStep::WRITE, XTAL_CTRL, 0xC0},      // XOUT pin as GPIO output
    {SpiStep::WRITE, IO_CFG, 0x04},         // IRQ pin as GPIO output
    {SpiStep::MODE, 0, RADIO_IDLE},         // synthesizer idle, amplifier off
};
constexpr uint8_t FRAMING_CFG_DEFAULT = 0xA5;
}  // namespace

void CYRF_WriteRegister(uint8_t addr, uint8_t value) {
    cs_lo();
    PROTOSPI_xfer(WRITE | addr);
    PROTOSPI_xfer(value);
    cs_hi();
}

uint8_t CYRF_ReadRegister(uint8_t addr) {
    cs_lo();
    PROTOSPI_xfer(addr);
    uint8_t value = PROTOSPI_xfer(0x00);
    cs_hi();
    return value;
}

void CYRF_WriteRegisterMulti(uint8_t addr, const uint8_t *data, uint8_t len) {
    cs_lo();
    PROTOSPI_xfer(WRITE | addr);
    for (uint8_t i = 0; i < len; i++) PROTOSPI_xfer(data[i]);
    cs_hi();
}

void CYRF_ReadRegisterMulti(uint8_t addr, uint8_t *data, uint8_t len) {
    cs_lo();
    PROTOSPI_xfer(addr);
    for (uint8_t i = 0; i < len; i++) data[i] = PROTOSPI_xfer(0x00);
    cs_hi();
}

void CYRF_ConfigRFChannel(uint8_t ch) { CYRF_WriteRegister(CHANNEL, ch); }

void CYRF_SetPower(uint8_t index) {
    uint8_t old = CYRF_ReadRegister(TX_CFG);
    CYRF_WriteRegister(TX_CFG, (old & 0xF8) | (index & 0x07));
}

void CYRF_ConfigCRCSeed(uint16_t seed) {
    CYRF_WriteRegister(CRC_SEED_LSB, seed & 0xFF);
    CYRF_WriteRegister(CRC_SEED_MSB, seed >> 8);
}

void CYRF_ConfigSOPCode(const uint8_t *code) { CYRF_WriteRegisterMulti(SOP_CODE, code, 8); }

void CYRF_ConfigDataCode(const uint8_t *code, uint8_t len) {
    CYRF_WriteRegisterMulti(DATA_CODE, code, len);
}

void CYRF_WritePreamble(uint32_t value) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16)};
    CYRF_WriteRegisterMulti(PREAMBLE, bytes, 3);
}

void CYRF_SetTxRxMode(int mode) {
    mode = clamp_mode(mode);
    CYRF_WriteRegister(XACT_CFG, XACT_MODE[mode]);
    switch (module_variant()) {
        case 1: AWA24S_SetTxRxMode(mode); break;
        case 2: BUYCHINA_SetTxRxMode(mode); break;
        default: CYRF_WriteRegister(GPIO_CTRL, GPIO_MODE[mode]); break;
    }
}

void CYRF_StartReceive() { CYRF_WriteRegister(RX_CTRL, RX_GO); }

void CYRF_WriteDataPacketLen(const uint8_t *data, uint8_t len) {
    CYRF_WriteRegister(TX_LENGTH, len);
    CYRF_WriteRegister(TX_CTRL, 0x40);  // clear the transmit buffer
    CYRF_WriteRegisterMulti(TX_BUFFER, data, len);
    CYRF_WriteRegister(TX_CTRL, 0x80);  // start transmission
}

void CYRF_WriteDataPacket(const uint8_t *data) { CYRF_WriteDataPacketLen(data, 16); }

void CYRF_ReadDataPacketLen(uint8_t *data, uint8_t len) {
    CYRF_ReadRegisterMulti(RX_BUFFER, data, len);
}

void CYRF_GetMfgData(uint8_t *data) {
    if (Transmitter.txid) {
        MCU_SerialNumber(data, 6);
        return;
    }
    CYRF_WriteRegister(MFG_ID, 0xFF);  // power the fuse block up
    CYRF_ReadRegisterMulti(MFG_ID, data, 6);
    CYRF_WriteRegister(MFG_ID, 0x00);
}

void CYRF_FindBestChannels(uint8_t *channels, uint8_t count, uint8_t minspace, uint8_t minchan,
                           uint8_t maxchan) {
    uint8_t rssi[NUM_CHANNELS];
    if (minchan <= 3) minchan = 4;
    if (maxchan > NUM_CHANNELS) maxchan = NUM_CHANNELS;
    // Keep the starting choice inside the survey however the caller asks.
    if (minchan >= NUM_CHANNELS) minchan = NUM_CHANNELS - 1;
    for (uint8_t i = 0; i < count; i++) channels[i] = 0;

    CYRF_ConfigCRCSeed(0x0000);
    CYRF_SetTxRxMode(RADIO_RX);
    _usleep(1000);
    for (int ch = 0; ch < NUM_CHANNELS; ch++) {
        CYRF_ConfigRFChannel(static_cast<uint8_t>(ch));
        _usleep(270);
        if (!(CYRF_ReadRegister(RX_CTRL) & RX_GO)) {
            CYRF_WriteRegister(RX_CTRL, RX_GO);  // receive, so that RSSI is measured
            _usleep(10);
            CYRF_ReadRegister(RSSI);  // the first reading after the start is stale
            _usleep(15);
        }
        rssi[ch] = CYRF_ReadRegister(RSSI) & 0x1F;
    }

    for (uint8_t i = 0; i < count; i++) {
        int best = minchan;
        for (int ch = minchan; ch < maxchan; ch++) {
            if (rssi[ch] < rssi[best]) best = ch;
        }
        channels[i] = static_cast<uint8_t>(best);
        for (int ch = best - minspace; ch < best + minspace; ch++) {
            if (ch >= 0 && ch < NUM_CHANNELS) rssi[ch] = 0xFF;
        }
    }
    CYRF_SetTxRxMode(RADIO_TX);
}

int CYRF_SoftReset() {
    SPI_RunSequence({soft_write, nullptr, CYRF_SetTxRxMode}, SOFT_RESET);
    return CYRF_ReadRegister(FRAMING_CFG) == FRAMING_CFG_DEFAULT;
}
