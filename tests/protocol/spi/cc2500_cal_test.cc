/*
 * Follows calibration values from the chip into a table and back: CC2500_CalibrateTable stores
 * what each channel reads, and CC2500_FastTune later writes it without calibrating again. Distinct
 * bytes for each channel would expose a mixed-up entry.
 */
#include "protocol/spi/cc2500_cal.h"

#include "config/tx.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Lines = std::vector<std::string>;

class CC2500CalTest : public HeadlessTest {};

TEST_F(CC2500CalTest, CalibratesEachChannelAndTunesFromTheStoredValues) {
    // Six answers for two channels: each burst read from 0x23 takes the next three, so A1..A3
    // belong to the first channel and B1..B3 to the second.
    radio_bus::script_reads(CC2500, CC2500_REG_FSCAL3, {0xA1, 0xA2, 0xA3, 0xB1, 0xB2, 0xB3});
    const uint8_t channels[2] = {0x05, 0xD4};
    CC2500_Cal table[2] = {};
    CC2500_CalibrateTable(channels, 2, 900, table);
    EXPECT_EQ(radio_bus::trace(CC2500), (Lines{
                                            "S 36",
                                            "W 0A 05",
                                            "S 33",
                                            "wait 900",
                                            "R 23 A1 A2 A3",
                                            "S 36",
                                            "W 0A D4",
                                            "S 33",
                                            "wait 900",
                                            "R 23 B1 B2 B3",
                                        }));
    EXPECT_EQ(table[1].fscal[0], 0xB1);
    EXPECT_EQ(table[1].fscal[2], 0xB3);

    radio_bus::clear();
    // The same idle and channel steps, but the stored bytes replace the calibration strobe and its
    // wait of 900.
    CC2500_FastTune(0xD4, &table[1]);
    EXPECT_EQ(radio_bus::trace(CC2500), (Lines{"S 36", "W 0A D4", "W 23 B1 B2 B3"}));
}

}  // namespace
