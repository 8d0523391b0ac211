/*
 * Checks the CC2500 driver both as raw bytes per chip select and as decoded operations, including
 * the status byte that the chip returns. Each case starts from a cleared record and compares the
 * complete traffic of one call. The mode test also varies the module configuration in the global
 * Transmitter, which the fixture sets back to defaults before each test.
 */
#include "protocol/spi/cc2500.h"

#include <functional>

#include "config/tx.h"
#include "protocol/spi/spi.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

class CC2500Test : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter = TxSettings{};
    }
};

TEST_F(CC2500Test, OperationsByteForByte) {
    static const uint8_t data[3] = {0x11, 0x22, 0x33};
    uint8_t buf[2];
    struct Case {
        const char *name;
        std::function<void()> op;
        // The address carries the read bit 0x80 and the burst bit 0x40: 0x0E is read as 0x8E, and
        // 0x3E is burst-written as 0x7E. Zeros after a read address are the filler bytes that
        // clock the answer out. Sending data flushes the FIFO with 3B, fills it in one burst and
        // starts the transmitter with 35.
        std::vector<Bytes> selects;
    } cases[] = {
        {"write", [] { CC2500_WriteReg(0x0C, 0x12); }, {{0x0C, 0x12}}},
        {"read", [] { CC2500_ReadReg(0x0E); }, {{0x8E, 0x00}}},
        {"burst write", [] { CC2500_WriteRegisterMulti(0x3E, data, 2); }, {{0x7E, 0x11, 0x22}}},
        {"burst read", [&] { CC2500_ReadRegisterMulti(0x30, buf, 2); }, {{0xF0, 0x00, 0x00}}},
        {"strobe", [] { CC2500_Strobe(CC2500_SIDLE); }, {{0x36}}},
        {"data", [] { CC2500_WriteData(data, 3); }, {{0x3B}, {0x7F, 0x11, 0x22, 0x33}, {0x35}}},
        {"read data", [&] { CC2500_ReadData(buf, 2); }, {{0xFF, 0x00, 0x00}}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        c.op();
        EXPECT_EQ(radio_bus::sent(CC2500), c.selects) << c.name;
    }
}

TEST_F(CC2500Test, DecodedFifoAndStatus) {
    static const uint8_t data[2] = {0x0D, 0x03};
    CC2500_WriteData(data, 2);
    EXPECT_EQ(radio_bus::trace(), (Lines{"S 3B", "TX 3F 0D 03", "S 35"}));

    radio_bus::clear();
    radio_bus::script_reads(CC2500, 0x3F, {0x05, 0x7A});
    // The status is a separate script from the register answers. The chip returns it while the
    // address byte goes out, so it is stored with the operation and not in the data.
    radio_bus::script_status(CC2500, {0x1F});
    uint8_t buf[2];
    CC2500_ReadData(buf, 2);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{0x05, 0x7A}));
    EXPECT_EQ(radio_bus::ops()[0].status, 0x1F);
    EXPECT_EQ(radio_bus::trace(), (Lines{"RX 3F 05 7A"}));

    radio_bus::script_status(CC2500, {0x0F});
    EXPECT_EQ(CC2500_Strobe(CC2500_SNOP), 0x0F);
}

TEST_F(CC2500Test, PowerTable) {
    // Indexes from 7 on give 0xFF, the top setting, so an index past the table means full power
    // here.
    const uint8_t expected[10] = {0x60, 0xA0, 0x46, 0x57, 0x97, 0xE7, 0xFE, 0xFF, 0xFF, 0xFF};
    for (uint8_t index = 0; index < 10; index++) {
        radio_bus::clear();
        CC2500_SetPower(index);
        EXPECT_EQ(radio_bus::sent(), (std::vector<Bytes>{{0x3E, expected[index]}})) << int(index);
    }
}

TEST_F(CC2500Test, ModeSwitchOnTheGdoLines) {
    // Configuration 1 exchanges the two lines for transmit and receive; 0 and 2 behave alike. Idle
    // writes the same value to both, so the exchange makes no difference there.
    struct Case {
        uint8_t config;
        int mode;
        Lines trace;
    } cases[] = {
        {0, RADIO_TX, {"W 00 2F", "W 02 6F"}},
        {0, RADIO_RX, {"W 00 6F", "W 02 2F"}},
        {0, RADIO_IDLE, {"W 00 2F", "W 02 2F"}},
        {1, RADIO_TX, {"W 00 6F", "W 02 2F"}},  // the module that swaps the two lines
        {1, RADIO_RX, {"W 00 2F", "W 02 6F"}},
        {1, RADIO_IDLE, {"W 00 2F", "W 02 2F"}},
        {2, RADIO_TX, {"W 00 2F", "W 02 6F"}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        Transmitter.module_config[CC2500] = c.config;
        CC2500_SetTxRxMode(c.mode);
        EXPECT_EQ(radio_bus::trace(), c.trace) << int(c.config) << " mode " << c.mode;
    }
}

TEST_F(CC2500Test, SoftResetChecksTheFrequencyDefault) {
    // 0xC4 in register 0x0E is the answer that proves the chip came back. It is scripted for one
    // read, so the second reset reads 0 and fails.
    radio_bus::script_reads(CC2500, 0x0E, {0xC4});
    EXPECT_EQ(CC2500_SoftReset(), 1);
    // The settling time comes before any register access, and both lines are put to idle before
    // the check.
    EXPECT_EQ(radio_bus::trace(), (Lines{"S 30", "wait 1000", "W 00 2F", "W 02 2F", "R 0E C4"}));
    radio_bus::clear();
    EXPECT_EQ(CC2500_SoftReset(), 0);
}
}  // namespace
