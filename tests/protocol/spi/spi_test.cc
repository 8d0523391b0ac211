/*
 * Checks the shared SPI layer: routing to a module through the switch, addressing a chip that sits
 * behind it, and running a table of setup steps. CC2500 serves as the sample chip, and expected
 * results are bus traces.
 */
#include "protocol/spi/spi.h"

#include "config/tx.h"
#include "protocol/spi/cc2500.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Lines = std::vector<std::string>;

class SpiTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter = TxSettings{};
    }
};

// Success needs both a switch port and a switch that answers. The selected pattern is taken out of
// the mask, so 0x04 gives 0x0B and 0x0F gives 0x00.
TEST_F(SpiTest, SwitchIsRoutedOnlyWhenFitted) {
    radio_bus::set_pin_config(CC2500, 0, 0x04);
    radio_bus::set_pin_config(5, 0, 0x0F);
    struct Case {
        uint32_t switch_port;
        int module, answer, result;
        Lines trace;
    } cases[] = {
        {0, CC2500, 1, 0, {}},  // no switch: nothing to route
        {0xBBBBBBBB, CC2500, 1, 1, {"switch 0F 0B"}},
        {0xBBBBBBBB, 5, 1, 1, {"switch 0F 00"}},       // deselect all
        {0xBBBBBBBB, CC2500, 0, 0, {"switch 0F 0B"}},  // a switch that does not answer
    };
    for (const auto &c : cases) {
        radio_bus::clear();
        radio_bus::set_switch_result(c.answer);
        Transmitter.module_enable[MULTIMOD].port = c.switch_port;
        EXPECT_EQ(PROTOCOL_SetSwitch(c.module), c.result);
        EXPECT_EQ(radio_bus::trace(), c.trace);
    }
}

// The enable pin holds a switch pattern on port 0xFFFFFFFF, yet the transaction must still be
// recorded under CC2500.
TEST_F(SpiTest, ChipBehindTheSwitchIsStillAddressedAsItself) {
    Transmitter.module_enable[MULTIMOD] = {0xBBBBBBBB, 1u << 4};
    Transmitter.module_enable[CC2500] = {0xFFFFFFFF, 0x04};
    CC2500_WriteReg(0x0C, 0x12);
    ASSERT_EQ(radio_bus::transactions().size(), 1u);
    EXPECT_EQ(radio_bus::transactions()[0].chip, CC2500);
    EXPECT_EQ(radio_bus::trace(), Lines{"W 0C 12"});
}

// Each step kind goes to its own driver function. The single MODE step expands into two register
// writes, 2F and 6F, and must finish before the last write.
TEST_F(SpiTest, SequenceRunsItsStepsInOrder) {
    static const SpiStep steps[] = {
        {SpiStep::WRITE, 0x0B, 0x12}, {SpiStep::STROBE, CC2500_SIDLE, 0},
        {SpiStep::WAIT_US, 0, 300},   {SpiStep::MODE, 0, RADIO_TX},
        {SpiStep::WRITE, 0x3E, 0xFF},
    };
    SPI_RunSequence({CC2500_WriteReg, [](uint8_t cmd) { CC2500_Strobe(cmd); }, CC2500_SetTxRxMode},
                    steps);
    EXPECT_EQ(radio_bus::trace(),
              (Lines{"W 0B 12", "S 36", "wait 300", "W 00 2F", "W 02 6F", "W 3E FF"}));
}
}  // namespace
