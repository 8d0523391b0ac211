/*
 * Checks the A7105 driver at two levels: the raw bytes of each chip select, and the decoded
 * register, strobe and FIFO operations. Cases clear the record, make one driver call and compare
 * all that it put on the bus, so an extra or reordered write fails too. Scripted reads are used up
 * in order, after which a register reads 0; the reset test relies on this for its failing half.
 */
#include "protocol/spi/a7105.h"

#include <functional>

#include "config/tx.h"
#include "protocol/spi/spi.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Transmitter is global, so it goes back to its defaults before each test and no module setting
// leaks from another one.
class A7105Test : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter = TxSettings{};
    }
};

TEST_F(A7105Test, OperationsByteForByte) {
    // Static, so the lambdas without captures can use it; buf is an ordinary local and has to be
    // captured.
    static const uint8_t data[3] = {0x55, 0x01, 0xFF};
    uint8_t buf[2];
    struct Case {
        const char *name;
        std::function<void()> op;
        // One inner list per chip select. Reads set bit 0x40 in the address, so 0x10 is sent as
        // 0x50 and the FIFO at 0x05 as 0x45. An ID follows its command highest byte first. For
        // data, the pointer reset E0 and the FIFO write share one select; the channel and the
        // transmit strobe D0 follow in their own.
        std::vector<Bytes> selects;
    } cases[] = {
        {"write", [] { A7105_WriteReg(0x0B, 0x33); }, {{0x0B, 0x33}}},
        // The value itself comes over the three-wire line, so only the address is clocked out.
        {"read", [] { A7105_ReadReg(0x10); }, {{0x50}}},
        {"strobe", [] { A7105_Strobe(A7105_STANDBY); }, {{0xA0}}},
        {"id", [] { A7105_WriteID(0x5475C52A); }, {{0x06, 0x54, 0x75, 0xC5, 0x2A}}},
        {"data",
         [] { A7105_WriteData(data, 3, 0x8C); },
         {{0xE0, 0x05, 0x55, 0x01, 0xFF}, {0x0F, 0x8C}, {0xD0}}},
        {"read data", [&] { A7105_ReadData(buf, 2); }, {{0xF0}, {0x45}, {0x45}}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        c.op();
        EXPECT_EQ(radio_bus::sent(A7105), c.selects) << c.name;
    }
}

TEST_F(A7105Test, DecodedDataTransferAndScriptedReads) {
    static const uint8_t data[2] = {0xAA, 0x01};
    A7105_WriteData(data, 2, 0x20);
    // The FIFO is filled before the channel is set, and the transmit strobe comes last, so sending
    // starts with both in place.
    EXPECT_EQ(radio_bus::trace(), (Lines{"S E0", "TX 05 AA 01", "W 0F 20", "S D0"}));

    radio_bus::clear();
    radio_bus::script_reads(A7105, 0x05, {0x12, 0x34});
    uint8_t buf[3];
    A7105_ReadData(buf, 3);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0x12, 0x34, 0x00}));  // then the idle line's 0
    EXPECT_EQ(radio_bus::trace(), (Lines{"S F0", "RX 05 12", "RX 05 34", "RX 05 00"}));
}

TEST_F(A7105Test, PowerTable) {
    // Indexes 6 and 7 share the top value 0x1F, and those past the table give 0x00, the lowest
    // setting, not the highest.
    const uint8_t expected[10] = {0x00, 0x01, 0x02, 0x04, 0x0D, 0x17, 0x1F, 0x1F, 0x00, 0x00};
    for (uint8_t index = 0; index < 10; index++) {
        radio_bus::clear();
        A7105_SetPower(index);
        ASSERT_EQ(radio_bus::ops().size(), 1u);
        EXPECT_EQ(radio_bus::ops()[0].reg, 0x28);
        EXPECT_EQ(radio_bus::ops()[0].data, Bytes{expected[index]}) << int(index);
    }
}

TEST_F(A7105Test, ModeSwitchOnTheGpioLines) {
    // 0x31 on register 0x0C goes with transmit and on 0x0B with receive. Both registers are
    // written for every mode, so the line used before is always released.
    struct Case {
        int mode;
        Lines trace;
    } cases[] = {
        {RADIO_TX, {"W 0B 33", "W 0C 31"}},
        {RADIO_RX, {"W 0B 31", "W 0C 33"}},
        {RADIO_IDLE, {"W 0B 33", "W 0C 33"}},
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        A7105_SetTxRxMode(c.mode);
        EXPECT_EQ(radio_bus::trace(), c.trace) << c.mode;
    }
}

TEST_F(A7105Test, FrequencyTrim) {
    // The trim is offset * 2.048, truncated, added to the 24-bit value 4B 00 00 in registers 0x11
    // to 0x13. A negative trim borrows from the top byte: 4B0000 - 2 = 4AFFFE.
    struct Case {
        int16_t offset;
        Lines trace;
    } cases[] = {
        {0, {"W 11 4B", "W 12 00", "W 13 02"}},     // no offset still nudges by 2
        {1, {"W 11 4B", "W 12 00", "W 13 02"}},     // 2.048 truncated
        {100, {"W 11 4B", "W 12 00", "W 13 CC"}},   // 204
        {300, {"W 11 4B", "W 12 02", "W 13 66"}},   // 614
        {-1, {"W 11 4A", "W 12 FF", "W 13 FE"}},    // -2
        {-300, {"W 11 4A", "W 12 FD", "W 13 9A"}},  // -614 as 16-bit two's complement
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        A7105_AdjustLOBaseFreq(c.offset);
        EXPECT_EQ(radio_bus::trace(), c.trace) << c.offset;
    }
}

TEST_F(A7105Test, SoftResetChecksThePllDefault) {
    // 0x9E in register 0x10 is the answer that counts as a working chip. The standby strobe comes
    // after that read.
    radio_bus::script_reads(A7105, 0x10, {0x9E});
    EXPECT_EQ(A7105_SoftReset(), 1);
    EXPECT_EQ(radio_bus::trace(),
              (Lines{"W 00 00", "wait 1000", "W 0B 33", "W 0C 33", "R 10 9E", "S A0"}));
    radio_bus::clear();
    // The scripted answer is used up, so the register reads 0 and the reset reports failure.
    EXPECT_EQ(A7105_SoftReset(), 0);
}
}  // namespace
