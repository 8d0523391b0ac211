/*
 * Checks the A7105 set-up helpers through the bus record: table writes, the polled calibrations
 * and the retry loop around a set-up function. Registers read 0 unless a value is scripted, so a
 * case scripts only the answers that make the chip look busy or failed.
 */
#include "protocol/spi/a7105_setup.h"

#include "config/tx.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Lines = std::vector<std::string>;

class A7105SetupTest : public HeadlessTest {};

TEST_F(A7105SetupTest, TablesWriteWhatIsNotSkipped) {
    // The position in the table is the register number, so the two skipped entries leave registers
    // 0 and 2 untouched. Pairs name their register and are written in the order given.
    const uint8_t table[4] = {A7105_SKIP, 0x62, A7105_SKIP, 0x25};
    A7105_WriteTable(table, 4);
    const A7105Reg pairs[2] = {{0x29, 0x47}, {0x01, 0x42}};
    A7105_WritePairs(pairs, 2);
    EXPECT_EQ(radio_bus::trace(), (Lines{"W 01 62", "W 03 25", "W 29 47", "W 01 42"}));
}

TEST_F(A7105SetupTest, Calibrations) {
    // Script and run are plain function pointers, which works only because the lambdas capture
    // nothing.
    struct Case {
        const char *name;
        void (*script)();
        int (*run)();
        int result;
        Lines trace;
    } cases[] = {
        {"IF",
         [] {},
         [] { return A7105_CalibrateIF(false); },
         1,
         {"W 02 01", "R 02 00", "R 22 00"}},
        {"IF read first",
         [] {},
         [] { return A7105_CalibrateIF(true); },
         1,
         {"W 02 01", "R 02 00", "R 02 00", "R 22 00"}},
        // the calibration runs until the register clears
        {"IF busy",
         [] {
             radio_bus::script_reads(A7105, 0x02, {0x01, 0x01});
         },
         [] { return A7105_CalibrateIF(false); },
         1,
         {"W 02 01", "R 02 01", "R 02 01", "R 02 00", "R 22 00"}},
        {"IF failed",
         [] { radio_bus::script_reads(A7105, 0x22, {0x10}); },
         [] { return A7105_CalibrateIF(false); },
         0,
         {"W 02 01", "R 02 00", "R 22 10"}},
        {"VCO band",
         [] { radio_bus::script_reads(A7105, 0x25, {0x0B}); },
         [] { return A7105_CalibrateVCO(0xA0); },
         0x0B,
         {"W 0F A0", "W 02 02", "R 02 00", "R 25 0B"}},
    };
    for (const auto &c : cases) {
        // The reset must come before the script, or it would drop the answers just set; it also
        // keeps leftover answers from reaching the next case.
        radio_bus::reset();
        c.script();
        EXPECT_EQ(c.run(), c.result) << c.name;
        EXPECT_EQ(radio_bus::trace(), c.trace) << c.name;
    }
}

int init_calls;
// Returns 0 on the first call and 1 afterwards. A plain function has no state of its own, so the
// count lives outside it and the test zeroes it.
int fails_once() { return ++init_calls > 1; }

TEST_F(A7105SetupTest, ResetsUntilTheSetUpSucceeds) {
    init_calls = 0;
    A7105_SetupUntilReady(fails_once);
    EXPECT_EQ(init_calls, 2);
    // Two resets for two attempts: the chip is reset before every try, the first included.
    EXPECT_EQ(radio_bus::trace(), (Lines{"reset 1", "reset 1"}));
}
}  // namespace
