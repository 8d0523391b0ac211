#include "protocol/spi/a7105.h"

#include "config/tx.h"
#include "core/target.h"
#include "protocol/spi/spi.h"

namespace {
enum : uint8_t {
    MODE = 0x00,
    FIFO_DATA = 0x05,
    ID_DATA = 0x06,
    GPIO1_PIN = 0x0B,
    GPIO2_PIN = 0x0C,
    PLL_I = 0x0F,
    PLL_II = 0x10,
    PLL_III = 0x11,
    PLL_IV = 0x12,
    PLL_V = 0x13,
    TX_TEST = 0x28,
};
constexpr uint8_t READ = 0x40;

// PAC * 8 + TBG per model power index.
constexpr uint8_t POWER[8] = {
    0x00,  // 100uW: PAC 0, TBG 0
    0x01,  // 300uW: PAC 0, TBG 1
    0x02,  // 1mW:   PAC 0, TBG 2
    0x04,  // 3mW:   PAC 0, TBG 4
    0x0D,  // 10mW:  PAC 1, TBG 5
    0x17,  // 30mW:  PAC 2, TBG 7
    0x1F,  // 100mW: PAC 3, TBG 7
    0x1F,  // 150mW: PAC 3, TBG 7
};

// GPIO1/GPIO2 pin settings per RadioMode: the two lines key the module's amplifier switch.
constexpr uint8_t GPIO1_MODE[3] = {0x33, 0x33, 0x31};
constexpr uint8_t GPIO2_MODE[3] = {0x33, 0x31, 0x33};

void cs_lo() { PROTO_CS_LO(A7105); }
void cs_hi() { PROTO_CS_HI(A7105); }

const SpiStep SOFT_RESET[] = {
    {SpiStep::WRITE, MODE, 0x00},    // writing the mode register resets the chip
    {SpiStep::WAIT_US, 0, 1000},     // the crystal settles
    {SpiStep::MODE, 0, RADIO_IDLE},  // both amplifier lines off
};
constexpr uint8_t PLL_II_DEFAULT = 0x9E;
}  // namespace

void A7105_WriteReg(uint8_t addr, uint8_t value) {
    cs_lo();
    PROTOSPI_xfer(addr);
    PROTOSPI_xfer(value);
    cs_hi();
}

uint8_t A7105_ReadReg(uint8_t addr) {
    cs_lo();
    PROTOSPI_xfer(READ | addr);
    uint8_t value = PROTOSPI_read3wire();
    cs_hi();
    return value;
}

void A7105_Strobe(uint8_t cmd) {
    cs_lo();
    PROTOSPI_xfer(cmd);
    cs_hi();
}

void A7105_WriteData(const uint8_t *data, uint8_t len, uint8_t channel) {
    cs_lo();
    PROTOSPI_xfer(A7105_RST_WRPTR);
    PROTOSPI_xfer(FIFO_DATA);
    for (uint8_t i = 0; i < len; i++) PROTOSPI_xfer(data[i]);
    cs_hi();
    A7105_WriteReg(PLL_I, channel);
    A7105_Strobe(A7105_TX);
}

void A7105_ReadData(uint8_t *data, uint8_t len) {
    A7105_Strobe(A7105_RST_RDPTR);
    for (uint8_t i = 0; i < len; i++) data[i] = A7105_ReadReg(FIFO_DATA);
}

void A7105_WriteID(uint32_t id) {
    cs_lo();
    PROTOSPI_xfer(ID_DATA);
    PROTOSPI_xfer(static_cast<uint8_t>(id >> 24));
    PROTOSPI_xfer(static_cast<uint8_t>(id >> 16));
    PROTOSPI_xfer(static_cast<uint8_t>(id >> 8));
    PROTOSPI_xfer(static_cast<uint8_t>(id));
    cs_hi();
}

void A7105_SetPower(uint8_t index) { A7105_WriteReg(TX_TEST, index < 8 ? POWER[index] : 0x00); }

void A7105_SetTxRxMode(int mode) {
    if (mode != RADIO_TX && mode != RADIO_RX) mode = RADIO_IDLE;
    A7105_WriteReg(GPIO1_PIN, GPIO1_MODE[mode]);
    A7105_WriteReg(GPIO2_PIN, GPIO2_MODE[mode]);
}

void A7105_AdjustLOBaseFreq(int16_t offset) {
    int32_t f = offset ? offset * 2048 / 1000 : 2;
    uint16_t frac = static_cast<uint16_t>(f);
    A7105_WriteReg(PLL_III, offset < 0 ? 0x4A : 0x4B);
    A7105_WriteReg(PLL_IV, frac >> 8);
    A7105_WriteReg(PLL_V, frac & 0xFF);
}

int A7105_SoftReset() {
    SPI_RunSequence({A7105_WriteReg, A7105_Strobe, A7105_SetTxRxMode}, SOFT_RESET);
    uint8_t pll = A7105_ReadReg(PLL_II);
    A7105_Strobe(A7105_STANDBY);
    return pll == PLL_II_DEFAULT;
}
