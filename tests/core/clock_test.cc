#include "core/clock.h"

#include <vector>

#include "tests/support/headless.h"

namespace {
std::vector<uint32_t> calls;
uint16_t next_delay;
uint16_t record_call() {
    calls.push_back(CLOCK_getms());
    return next_delay;
}
uint16_t other_callback() {
    calls.push_back(0xFFFFFFFF);
    return 1;
}

class ClockTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        calls.clear();
        next_delay = 10;
    }
};
}  // namespace

TEST_F(ClockTest, ReachedComparesAcrossTheWrap) {
    struct Case {
        uint32_t now, deadline;
        bool reached;
    } cases[] = {
        {100, 100, true},        {101, 100, true},       {99, 100, false},
        {5, 0xFFFFFFF0u, true},   // deadline just before the wrap, now just after it
        {0xFFFFFFF0u, 5, false},  // deadline just after the wrap
        {0x80000000u, 1, true},  {1, 0x80000002u, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CLOCK_Reached(c.now, c.deadline), c.reached) << c.now << " " << c.deadline;
}

TEST_F(ClockTest, MsecCallbacksKeepTheirPeriods) {
    CLOCK_SetMsecCallback(1, 100);
    CLOCK_SetMsecCallback(0, 50);
    headless::advance_ms(49);
    EXPECT_EQ(headless::mixer_runs(), 0u);
    EXPECT_EQ(priority_ready, 0);
    headless::advance_ms(1);
    EXPECT_EQ(headless::mixer_runs(), 1u);
    EXPECT_EQ(priority_ready, 1);
    headless::advance_ms(50);  // 100 ms: first user-interface tick
    EXPECT_EQ(headless::mixer_runs(), 11u);
    EXPECT_EQ(priority_ready, 3);
    priority_ready = 0;
    headless::advance_ms(1000);
    EXPECT_EQ(headless::mixer_runs(), 211u);
    EXPECT_EQ(priority_ready & 2, 2);
}

TEST_F(ClockTest, CallbacksRunAcrossTheClockWrap) {
    headless::reset(0xFFFFFF00u);
    CLOCK_SetMsecCallback(0, 5);
    CLOCK_StartTimer(20, record_call);
    headless::advance_ms(1000);
    EXPECT_EQ(headless::mixer_runs(), 200u);
    ASSERT_EQ(calls.size(), 99u);
    EXPECT_EQ(calls.front(), 0xFFFFFF14u);
    EXPECT_EQ(calls.back(), 0xFFFFFF14u + 98 * 10);
}

TEST_F(ClockTest, ProtocolCallbackReturningZeroRunsEveryTick) {
    next_delay = 0;
    CLOCK_StartTimer(3, record_call);
    headless::advance_ms(2);
    EXPECT_TRUE(calls.empty());
    headless::advance_ms(5);
    EXPECT_EQ(calls.size(), 5u);
    // The deadline stayed at start + 3 and now moves from there: + 7 (already due at + 9), then
    // + 11 and + 15.
    next_delay = 4;
    headless::advance_ms(9);
    const uint32_t t = headless::START_MS;
    EXPECT_EQ(std::vector<uint32_t>(calls.begin() + 5, calls.end()),
              (std::vector<uint32_t>{t + 8, t + 9, t + 11, t + 15}));
    CLOCK_StopTimer();
    headless::advance_ms(20);
    EXPECT_EQ(calls.size(), 9u);
}

TEST_F(ClockTest, RestartReplacesTheCallback) {
    CLOCK_StartTimer(1, record_call);
    headless::advance_ms(1);
    ASSERT_EQ(calls.size(), 1u);
    CLOCK_StopTimer();
    CLOCK_StartTimer(7, other_callback);
    headless::advance_ms(6);
    EXPECT_EQ(calls.size(), 1u);
    headless::advance_ms(1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back(), 0xFFFFFFFFu);
}

// A protocol step that lands on the same tick as the mixer sees the previous mixer run: the
// order within one tick is protocol, mixer, user-interface flag.
TEST_F(ClockTest, OrderWithinOneTick) {
    static uint32_t mixer_runs_seen;
    static uint8_t flags_seen;
    CLOCK_SetMsecCallback(1, 10);
    CLOCK_SetMsecCallback(0, 10);
    CLOCK_StartTimer(10, [] {
        mixer_runs_seen = headless::mixer_runs();
        flags_seen = priority_ready;
        return uint16_t{100};
    });
    headless::advance_ms(10);
    EXPECT_EQ(mixer_runs_seen, 0u);
    EXPECT_EQ(flags_seen, 0);
    EXPECT_EQ(headless::mixer_runs(), 1u);
    EXPECT_EQ(priority_ready, 3);
}

TEST_F(ClockTest, LateTicksCatchUpOneRunPerTick) {
    CLOCK_SetMsecCallback(0, 5);
    headless::set_time(CLOCK_getms() + 50);  // 50 ms without ticks
    headless::advance_ms(1);
    EXPECT_EQ(headless::mixer_runs(), 1u);
    headless::advance_ms(9);
    EXPECT_EQ(headless::mixer_runs(), 10u);
    // Deadlines 1055 and 1060 are caught up at 1061 and 1062; from then on every 5 ms.
    headless::advance_ms(5);
    EXPECT_EQ(headless::mixer_runs(), 13u);
    headless::advance_ms(100);
    EXPECT_EQ(headless::mixer_runs(), 33u);
}
