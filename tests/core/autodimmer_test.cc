/*
 * Runs the back-light dimmer against a simulated clock. A test sets the time-out and the two
 * levels in Transmitter, lets idle() move the clock and call AUTODIMMER_Update, and calls
 * AUTODIMMER_Check for a button press. The results are read from the log of back-light levels,
 * which shows a level set twice as well as one not set at all.
 */
#include "core/autodimmer.h"

#include <vector>

#include "config/tx.h"
#include "core/clock.h"
#include "tests/support/headless.h"

namespace {
using Levels = std::vector<unsigned>;

class AutodimmerTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        saved_tx = Transmitter;
    }
    // configure() writes to the global settings, which outlive the test, so they are put back.
    void TearDown() override { Transmitter = saved_tx; }
    void configure(uint32_t timer, uint8_t brightness, uint8_t dimvalue) {
        Transmitter.autodimmer_timer = timer;
        Transmitter.brightness = brightness;
        Transmitter.dimvalue = dimvalue;
    }
    // User-interface ticks every 100 ms for `ms`.
    static void idle(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 100) {
            // The clock moves before the update, so idle(19900) ends with an update at exactly
            // 19.9 s.
            headless::advance_ms(100);
            AUTODIMMER_Update();
        }
    }
    TxSettings saved_tx;
};

TEST_F(AutodimmerTest, DimsAfterTheTimeAndWakesOnPress) {
    struct Case {
        const char *name;
        uint32_t timer;
        uint8_t brightness, dimvalue;
        Levels after_idle;   // levels set after 30 s without presses
        Levels after_press;  // and after the next press
    } cases[] = {
        {"dims and wakes", 20000, 9, 2, {2}, {2, 9}},
        {"off", 0, 9, 2, {}, {}},
        {"dimmed level equals the normal one", 20000, 5, 5, {}, {}},
        {"dimmed level above the normal one", 20000, 3, 7, {}, {}},
        {"dims to dark", 1000, 10, 0, {0}, {0, 10}},
    };
    for (const auto &c : cases) {
        // Empties the level log, so that each case is compared with its own levels only.
        headless::reset();
        configure(c.timer, c.brightness, c.dimvalue);
        idle(30000);
        EXPECT_EQ(headless::backlight_levels(), c.after_idle) << c.name;
        AUTODIMMER_Check();
        AUTODIMMER_Check();  // an awake back-light is left alone
        EXPECT_EQ(headless::backlight_levels(), c.after_press) << c.name;
    }
}

TEST_F(AutodimmerTest, PressesPostponeTheDimming) {
    configure(20000, 9, 2);
    idle(19900);
    EXPECT_TRUE(headless::backlight_levels().empty());
    AUTODIMMER_Check();
    // The press came at 19.9 s, so after 39.8 s in all the time-out is still 100 ms away.
    idle(19900);
    EXPECT_TRUE(headless::backlight_levels().empty());
    idle(100);
    EXPECT_EQ(headless::backlight_levels(), Levels{2});
    // Dimmed, it stays so without further calls until a press; then the time starts afresh.
    idle(60000);
    AUTODIMMER_Check();
    idle(19900);
    EXPECT_EQ(headless::backlight_levels(), (Levels{2, 9}));
    idle(100);
    EXPECT_EQ(headless::backlight_levels(), (Levels{2, 9, 2}));
}

TEST_F(AutodimmerTest, KeepsTimeAcrossTheClockWrap) {
    // The first start lies 4096 ms before the 32-bit clock wraps, the second 4096 ms before its
    // top bit becomes set. Both points fall within the 20 s wait.
    for (uint32_t start : {0xFFFFF000u, 0x7FFFF000u}) {
        headless::reset(start);
        configure(20000, 9, 2);
        idle(19900);
        EXPECT_TRUE(headless::backlight_levels().empty()) << start;
        idle(100);
        EXPECT_EQ(headless::backlight_levels(), Levels{2}) << start;
    }
}

// This time-out exceeds 2^31 ms, so a comparison of signed differences would take it for negative
// and dim at once.
TEST_F(AutodimmerTest, TimeoutAboveHalfTheClockRangeWaitsItsTime) {
    const uint32_t timeout = 0x90000000u;  // about 28 days
    uint32_t start = CLOCK_getms();
    configure(timeout, 9, 2);
    idle(30000);
    EXPECT_TRUE(headless::backlight_levels().empty());
    // Counted from the start, because no press has come since. The sum may wrap, which unsigned
    // arithmetic allows.
    headless::set_time(start + timeout - 1);
    AUTODIMMER_Update();
    EXPECT_TRUE(headless::backlight_levels().empty());
    headless::set_time(start + timeout);
    AUTODIMMER_Update();
    EXPECT_EQ(headless::backlight_levels(), Levels{2});
}
}  // namespace
