/*
 * Checks the NRF24L01 driver at the level of single bus transactions, from command bytes and
 * returned status up to mode changes and reset. The driver keeps its own copy of the RF setup
 * register, which bitrate and power both modify, so the tests that depend on it initialize the
 * driver anew for each case. The mode tests also fix the order of register writes, waits and chip
 * enable changes.
 */
#include "protocol/spi/nrf24l01.h"

#include <functional>

#include "config/tx.h"
#include "protocol/spi/spi.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

class NrfTest : public HeadlessTest {
  protected:
    // Initializing puts the driver's stored register values back to their defaults without any bus
    // traffic, which is why ResetFlushesAndGoesIdle can compare the whole trace without clearing
    // it first.
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter = TxSettings{};
        NRF24L01_Initialize();
    }
};

// Register numbers are cut to five bits before the command bits are added: 0x3C becomes 0x1C and
// goes out as 0x20 | 0x1C = 0x3C, and a read of 0xE7 goes out as 0x07. Reads clock out 0xFF for
// each byte wanted.
TEST_F(NrfTest, OperationsByteForByte) {
    static const uint8_t data[5] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    uint8_t buf[5];
    struct Case {
        const char *name;
        std::function<void()> op;
        Bytes sent;
    } cases[] = {
        {"write", [] { NRF24L01_WriteReg(0x05, 0x4C); }, {0x25, 0x4C}},
        {"write masks the register", [] { NRF24L01_WriteReg(0x3C, 0x3F); }, {0x3C, 0x3F}},
        {"read", [] { NRF24L01_ReadReg(0x07); }, {0x07, 0xFF}},
        {"read masks the register", [] { NRF24L01_ReadReg(0xE7); }, {0x07, 0xFF}},
        {"burst write",
         [] { NRF24L01_WriteRegisterMulti(0x0A, data, 5); },
         {0x2A, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}},
        {"burst read", [&] { NRF24L01_ReadRegisterMulti(0x10, buf, 3); }, {0x10, 0xFF, 0xFF, 0xFF}},
        {"payload", [] { NRF24L01_WritePayload(data, 2); }, {0xA0, 0xC1, 0xC2}},
        {"read payload", [&] { NRF24L01_ReadPayload(buf, 2); }, {0x61, 0xFF, 0xFF}},
        {"flush tx", [] { NRF24L01_FlushTx(); }, {0xE1}},
        {"flush rx", [] { NRF24L01_FlushRx(); }, {0xE2}},
        {"status", [] { NRF24L01_GetStatus(); }, {0xFF}},
        {"payload width", [] { NRF24L01_GetDynamicPayloadSize(); }, {0x60, 0xFF}},
        {"activate", [] { NRF24L01_Activate(0x73); }, {0x50, 0x73}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        c.op();
        EXPECT_EQ(radio_bus::sent(NRF24L01), std::vector<Bytes>{c.sent}) << c.name;
    }
}

TEST_F(NrfTest, StatusAndReadsComeBackFromTheChip) {
    // Without a chip the status is the command byte itself and reads are 0xFF.
    EXPECT_EQ(NRF24L01_WriteReg(0x07, 0x70), 0x27);
    EXPECT_EQ(NRF24L01_ReadReg(0x17), 0xFF);

    // The three scripted statuses are used up in order by the next three transactions, so the
    // calls below must stay in this sequence.
    radio_bus::script_status(NRF24L01, {0x0E, 0x2E, 0x40});
    radio_bus::script_reads(NRF24L01, 0x07, {0x4E});
    radio_bus::script_reads(NRF24L01, 0x61, {1, 2, 3});
    radio_bus::script_reads(NRF24L01, 0x60, {9});
    uint8_t buf[3];
    EXPECT_EQ(NRF24L01_WriteReg(0x00, 0x0E), 0x0E);
    EXPECT_EQ(NRF24L01_WritePayload(buf, 1), 0x2E);
    EXPECT_EQ(NRF24L01_ReadPayload(buf, 3), 0x40);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(NRF24L01_ReadReg(0x07), 0x4E);
    EXPECT_EQ(NRF24L01_GetDynamicPayloadSize(), 9);
}

// Rate uses bits 0x20 and 0x08, power uses bits 1 and 2, and bit 0 stays set. For 250K with index
// 7 that is 0x20 | 3 << 1 | 1 = 0x27. The second write must still carry the rate chosen by the
// first.
TEST_F(NrfTest, BitrateAndPowerShareRfSetup) {
    struct Case {
        uint8_t bitrate, power, rf_setup;
    } cases[] = {
        {NRF24L01_250K, 7, 0x27},  // 0x0F: 250 kbit/s sets RF_DR_LOW, clears RF_DR_HIGH
        {NRF24L01_1M, 7, 0x07},
        {NRF24L01_2M, 7, 0x0F},
        {NRF24L01_2M, 0, 0x09},
        {NRF24L01_2M, 3, 0x0B},
        {NRF24L01_1M, 5, 0x05},
        {NRF24L01_250K, 9, 0x21},
        {3, 6, 0x2F},  // both rate bits: the code's two bits are taken as they are
    };
    for (const auto &c : cases) {
        NRF24L01_Initialize();
        radio_bus::clear();
        NRF24L01_SetBitrate(c.bitrate);
        NRF24L01_SetPower(c.power);
        // Exactly two operations show that neither call reads the register back; the value comes
        // from the driver's stored copy.
        ASSERT_EQ(radio_bus::ops().size(), 2u);
        EXPECT_EQ(radio_bus::ops().back().reg, 0x06);
        EXPECT_EQ(radio_bus::ops().back().data, Bytes{c.rf_setup})
            << int(c.bitrate) << "/" << int(c.power);
    }
}

// Eight power indexes share four chip levels, and indexes past 7 fall to the lowest. The 0x09 is
// what initialization leaves in the other bits, so index 6 gives 0x09 | 3 << 1 = 0x0F.
TEST_F(NrfTest, PowerTable) {
    const uint8_t rf_pwr[10] = {0, 0, 0, 1, 1, 2, 3, 3, 0, 0};
    for (uint8_t index = 0; index < 10; index++) {
        NRF24L01_Initialize();
        radio_bus::clear();
        NRF24L01_SetPower(index);
        EXPECT_EQ(radio_bus::ops().back().data, Bytes{uint8_t(0x09 | rf_pwr[index] << 1)})
            << int(index);
    }
}

// Entering TX or RX clears the three interrupt flags with 0x70, then powers up and waits 130 for
// the radio to settle. RX differs in bit 0 of register 0x00. Idle drops the power-up bit, 0x02,
// and needs no wait.
TEST_F(NrfTest, ModeSwitchWithoutASwitch) {
    struct Case {
        int mode;
        Lines trace;
    } cases[] = {
        {RADIO_TX, {"W 07 70", "W 00 0E", "wait 130"}},
        {RADIO_RX, {"W 07 70", "W 07 70", "W 00 0F", "W 00 0F", "wait 130"}},
        {RADIO_IDLE, {"W 00 08"}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        NRF24L01_SetTxRxMode(c.mode);
        EXPECT_EQ(radio_bus::trace(), c.trace) << c.mode;
    }
}

// The switch value is the mask with the select pattern taken out: 0x0F without 0x02 is 0x0D.
// Raising chip enable adds 0x30 to both, giving 3F 3D. Chip enable is low while the mode is
// changed and goes high only after the wait.
TEST_F(NrfTest, ChipEnableThroughTheSwitch) {
    Transmitter.module_enable[MULTIMOD] = {0xBBBBBBBB, 1u << 4};
    Transmitter.module_enable[NRF24L01] = {0xFFFFFFFF, 0x02};
    radio_bus::set_pin_config(NRF24L01, 0, 0x02);  // chip select pattern
    radio_bus::set_pin_config(NRF24L01, 1, 0x30);  // chip enable pattern
    struct Case {
        int mode;
        Lines trace;
    } cases[] = {
        {RADIO_TX, {"switch 0F 0D", "W 07 70", "W 00 0E", "wait 130", "switch 3F 3D"}},
        {RADIO_RX,
         {"switch 0F 0D", "W 07 70", "W 07 70", "W 00 0F", "W 00 0F", "wait 130", "switch 3F 3D"}},
        {RADIO_IDLE, {"W 00 08", "switch 0F 0D"}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        NRF24L01_SetTxRxMode(c.mode);
        EXPECT_EQ(radio_bus::trace(), c.trace) << c.mode;
    }
}

// Both FIFOs are emptied before the chip is powered down by the same write that idle mode uses.
TEST_F(NrfTest, ResetFlushesAndGoesIdle) {
    radio_bus::script_reads(NRF24L01, 0x07, {0x00});  // even a dead status answers success
    EXPECT_EQ(NRF24L01_Reset(), 1);
    EXPECT_EQ(radio_bus::trace(), (Lines{"S E1", "S E2", "S FF", "R 07 00", "W 00 08"}));
}
}  // namespace
