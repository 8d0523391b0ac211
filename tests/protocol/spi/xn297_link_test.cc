/*
 * Checks the helpers that protocol modules use to run an XN297 link over the NRF24L01:
 * table-driven setup, sending a frame, sending a plain payload and following the model's power
 * setting. Setup combines a step table with one set of link parameters, and the order of the table
 * is the order on the bus.
 */
#include "protocol/spi/xn297_link.h"

#include "config/model.h"
#include "config/tx.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"
#include "tests/support/xn297_frames.h"

namespace {
using Lines = std::vector<std::string>;

class Xn297LinkTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter = TxSettings{};
    }
};

const uint8_t ADDR[5] = {0x11, 0x22, 0x33, 0x44, 0x55};

// Address, payload width, rate and power come from the link parameters, while the steps supply
// registers and raw values. Width 15 ends up as 0F in register 0x11. Configuring with 0x0E writes
// only 02, because the chip's own CRC must stay off when the XN297 CRC is computed in software.
TEST_F(Xn297LinkTest, SetupRunsEveryStepInTableOrder) {
    constexpr LinkStep steps[] = {
        {LINK_INITIALIZE, 0, 0},    {LINK_TX_MODE, 0, 0},     {LINK_TX_ADDR, 0, 0},
        {LINK_RX_ADDR, 0, 0},       {LINK_FLUSH, 0, 0},       {LINK_WRITE, 0x01, 0x00},
        {LINK_PAYLOAD_WIDTH, 0, 0}, {LINK_READ, 0x1D, 0},     {LINK_BITRATE, 0, 0},
        {LINK_POWER, 0, 0},         {LINK_ACTIVATE, 0, 0x73}, {LINK_CONFIGURE, 0, 0x0E},
    };
    XNLINK_Setup(steps, {ADDR, 5, 15, NRF24L01_250K, 7, false});
    // The receive address is whitened with the sequence from its far end: 55^E3 .. 11^85.
    EXPECT_EQ(radio_bus::trace(),
              (Lines{"W 07 70", "W 00 0E", "wait 130", "W 03 03", "W 10 55 0F 71 0C 00", "W 03 03",
                     "W 0A 94 C8 78 F5 B6", "S E1", "S E2", "W 01 00", "W 11 0F", "R 1D FF",
                     "W 06 27", "W 06 27", "S 50 73", "W 00 02"}));
}

// The plain flag bypasses the XN297 layer: the address is written unchanged, with no preamble and
// no address width write.
TEST_F(Xn297LinkTest, PlainLinksWriteTheirAddressToTheChip) {
    constexpr LinkStep steps[] = {{LINK_TX_ADDR, 0, 0}};
    XNLINK_Setup(steps, {ADDR, 5, 16, NRF24L01_1M, 0, true});
    EXPECT_EQ(radio_bus::trace(), (Lines{"W 10 11 22 33 44 55"}));
}

// Old flags are cleared and the transmit FIFO is flushed before the frame is written, so a stale
// packet cannot go out ahead of it.
TEST_F(Xn297LinkTest, SendStepConfiguresTunesAndWritesTheFrame) {
    NRF24L01_Initialize();
    XN297_SetTXAddr(ADDR, 5);
    const uint8_t packet[3] = {0xA5, 0x01, 0x80};
    radio_bus::clear();
    XNLINK_Send(0x0E, 0x2A, packet, 3);
    Lines trace = radio_bus::trace();
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 4),
              (Lines{"W 00 02", "W 05 2A", "W 07 70", "S E1"}));
    auto sent = xn297_frames::sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 0x2A);
    EXPECT_EQ(sent[0].payload(), "A5 01 80");
    EXPECT_TRUE(sent[0].frame.crc_ok);

    // Without configuration and retuning only the status, flush and frame remain.
    radio_bus::clear();
    // A config of 0 and LINK_SAME_CHANNEL each leave out their register write.
    XNLINK_Send(0, LINK_SAME_CHANNEL, packet, 1);
    trace = radio_bus::trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0], "W 07 70");
    EXPECT_EQ(trace[1], "S E1");

    radio_bus::clear();
    // The plain send enters transmit mode itself and puts the bytes A5 01 on the bus without
    // scrambling or CRC.
    XNLINK_SendPlain(3, packet, 2);
    EXPECT_EQ(radio_bus::trace(), (Lines{"W 05 03", "W 07 70", "S E1", "W 07 70", "W 00 0E",
                                         "wait 130", "TX A0 A5 01"}));
}

// The caller keeps the last power written. It starts at 7, which matches 150mW, so nothing is
// sent; 1mW is index 2, which gives 09 in register 0x06 and is stored for the next comparison.
TEST_F(Xn297LinkTest, PowerIsWrittenOnlyWhenTheModelsChanged) {
    NRF24L01_Initialize();
    uint8_t last = 7;
    Model.tx_power = TXPOWER_150mW;
    XNLINK_UpdatePower(&last);
    EXPECT_TRUE(radio_bus::trace().empty());
    Model.tx_power = TXPOWER_1mW;
    XNLINK_UpdatePower(&last);
    EXPECT_EQ(radio_bus::trace(), (Lines{"W 06 09"}));
    EXPECT_EQ(last, 2);
}

}  // namespace
