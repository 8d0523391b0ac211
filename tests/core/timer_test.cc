#include "core/timer.h"

#include <string>
#include <vector>

#include "config/tx.h"
#include "core/music.h"
#include "tests/core/engine_fixture.h"
#include "tests/core/sound_events.h"

namespace {

class TimerTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Transmitter.power_alarm = 0;
        headless::set_input(SRC_THR, -10000);
        cycles();
    }

    // Runs the user-interface tick every 100 ms for `ms` milliseconds, as the main loop does.
    static void run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 100) {
            headless::advance_ms(100);
            TIMER_Update();
        }
    }

    static void set_timer(unsigned i, TimerType type, uint8_t src = 0, uint16_t time = 0) {
        Model.timer[i] = {};
        Model.timer[i].type = type;
        Model.timer[i].src = src;
        Model.timer[i].time = time;
        TIMER_Reset(i);
    }

    SoundEvents sounds;
};

TEST_F(TimerTest, StopwatchCountsWhileItsSourceIsOn) {
    // The tick that sees the source come on starts the count; time is counted from there.
    struct Step {
        int32_t throttle;
        uint32_t ms;
        int32_t on_thr, on_inverted_thr;  // values after the step
    } steps[] = {
        {-10000, 1000, 0, 900},     // idle throttle: off (the inverted one runs)
        {0, 2000, 1900, 2900},      // counts in real time
        {-9500, 1000, 1900, 3900},  // below -90 %: holds
        {-8900, 1500, 3300, 5400},  // just above -90 %: counts again
        {10000, 500, 3800, 5400},
        {-9000, 1000, 3800, 6300},  // exactly -90 %: off (its inverse, +90 %, is on)
    };
    set_timer(0, TIMER_STOPWATCH, SRC_THR);
    set_timer(1, TIMER_STOPWATCH, SRC_THR | SOURCE_INVERT);
    for (const Step &s : steps) {
        headless::set_input(SRC_THR, s.throttle);
        run(s.ms);
        EXPECT_EQ(TIMER_GetValue(0), s.on_thr) << "throttle " << s.throttle;
        EXPECT_EQ(TIMER_GetValue(1), s.on_inverted_thr) << "inverted, throttle " << s.throttle;
    }
}

TEST_F(TimerTest, CountdownWarnsBeforeAndAlarmsAtAndAfterTimeUp) {
    Transmitter.prealerttime = 30000;
    Transmitter.prealertinterval = 10000;
    Transmitter.timeupinterval = 10000;
    set_timer(2, TIMER_COUNTDOWN, 0, 60);
    EXPECT_EQ(TIMER_GetValue(2), 60000);
    uint32_t start = CLOCK_getms();
    TIMER_StartStop(2);
    run(95000);
    EXPECT_EQ(TIMER_GetValue(2), -35000);

    std::vector<SoundEvents::Played> expected = {
        {start + 30000, MUSIC_TIMER_WARNING},  // 30 s left
        {start + 40000, MUSIC_TIMER_WARNING},  // 20 s
        {start + 50000, MUSIC_TIMER_WARNING},  // 10 s
        {start + 60100, MUSIC_ALARM3},         // time-up: the tick that leaves zero
        {start + 70000, MUSIC_ALARM3},         // -10 s
        {start + 80000, MUSIC_ALARM3},        {start + 90000, MUSIC_ALARM3},
    };
    EXPECT_EQ(SoundEvents::played(), expected);
}

// The pre-alert window reaches one second beyond the pre-alert time, so a tick that comes late
// still warns of the mark it passed.
TEST_F(TimerTest, LateTickStillWarnsOfTheMarkItPassed) {
    Transmitter.prealerttime = 30000;
    Transmitter.prealertinterval = 10000;
    Transmitter.timeupinterval = 0;
    set_timer(0, TIMER_COUNTDOWN, 0, 40);
    TIMER_StartStop(0);
    run(9000);
    headless::advance_ms(50);
    TIMER_Update();
    ASSERT_EQ(TIMER_GetValue(0), 30950);
    EXPECT_TRUE(SoundEvents::played().empty());
    headless::advance_ms(950);
    TIMER_Update();
    EXPECT_EQ(SoundEvents::times_of(MUSIC_TIMER_WARNING).size(), 1u);
}

TEST_F(TimerTest, CountdownAlarmsFollowSettingsAndTimer) {
    struct Case {
        unsigned timer;
        uint32_t prealert;
        uint16_t prealert_interval, timeup_interval;
        size_t warnings, alarms;  // over 60 s of a 40 s countdown
    } cases[] = {
        {0, 30000, 10000, 10000, 3, 3},  // warnings at 30, 20, 10; alarms at 0, -10, -20
        {1, 0, 10000, 10000, 0, 3},      // no pre-alert window
        {2, 30000, 0, 10000, 0, 3},      // no pre-alert interval
        {3, 30000, 10000, 0, 3, 1},      // time-up alarm only once
        {0, 15000, 5000, 15000, 3, 2},   // 15, 10 and 5 s; alarms at 0 and -15 s
    };
    for (const Case &c : cases) {
        headless::reset();
        CLOCK_SetMsecCallback(0, 5);
        Transmitter.prealerttime = c.prealert;
        Transmitter.prealertinterval = c.prealert_interval;
        Transmitter.timeupinterval = c.timeup_interval;
        set_timer(c.timer, TIMER_COUNTDOWN, 0, 40);
        TIMER_StartStop(c.timer);
        run(60000);
        uint16_t alarm = static_cast<uint16_t>(MUSIC_ALARM1 + c.timer);
        EXPECT_EQ(SoundEvents::times_of(MUSIC_TIMER_WARNING).size(), c.warnings)
            << "timer " << c.timer << " prealert " << c.prealert;
        EXPECT_EQ(SoundEvents::times_of(alarm).size(), c.alarms)
            << "timer " << c.timer << " timeup " << c.timeup_interval;
        EXPECT_EQ(SoundEvents::played().size(), c.warnings + c.alarms);
    }
}

TEST_F(TimerTest, ProportionalTimersRunAtTheSticksShare) {
    struct Case {
        TimerType type;
        uint8_t src;
        int32_t throttle;
        int32_t expected;  // after 10 s
    } cases[] = {
        {TIMER_STOPWATCH_PROP, SRC_THR, 10000, 10000},
        {TIMER_STOPWATCH_PROP, SRC_THR, -10000, 10000},  // |value|: either end is full rate
        {TIMER_STOPWATCH_PROP, SRC_THR, 0, 0},
        {TIMER_STOPWATCH_PROP, SRC_THR, 5000, 5000},
        {TIMER_STOPWATCH_PROP, SRC_THR | SOURCE_INVERT, -2500, 2500},
        {TIMER_STOPWATCH_PROP, 0, 10000, 0},  // no source: does not advance
        {TIMER_COUNTDOWN_PROP, SRC_THR, -5000, 60000 - 5000},
    };
    for (const Case &c : cases) {
        headless::set_input(SRC_THR, c.throttle);
        cycles();
        set_timer(0, c.type, c.src, 60);
        run(10000);
        EXPECT_EQ(TIMER_GetValue(0), c.expected) << "type " << c.type << " throttle " << c.throttle;
    }
}

TEST_F(TimerTest, StartStopLeavesProportionalTimersAlone) {
    headless::set_input(SRC_THR, 10000);
    cycles();
    set_timer(0, TIMER_COUNTDOWN_PROP, SRC_THR, 30);
    TIMER_StartStop(0);
    run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 29000);

    set_timer(1, TIMER_COUNTDOWN, 0, 30);
    run(1000);
    EXPECT_EQ(TIMER_GetValue(1), 30000) << "stopped after reset";
    TIMER_StartStop(1);
    run(1000);
    TIMER_StartStop(1);
    run(1000);
    EXPECT_EQ(TIMER_GetValue(1), 29000) << "one second between start and stop";
}

TEST_F(TimerTest, PermanentTimerWritesBackAndWraps) {
    Model.timer[3] = {};
    Model.timer[3].type = TIMER_PERMANENT;
    Model.timer[3].val = 359999000;  // 99:59:59.000
    TIMER_Init();
    EXPECT_EQ(TIMER_GetValue(3), 359999000);
    TIMER_StartStop(3);
    run(800);
    EXPECT_EQ(TIMER_GetValue(3), 359999800);
    EXPECT_EQ(Model.timer[3].val, 359999800) << "saved with the model";
    run(100);  // 359999900 is past 99:59:59.899
    EXPECT_EQ(TIMER_GetValue(3), 0);
    EXPECT_EQ(Model.timer[3].val, 0);
    run(500);
    EXPECT_EQ(Model.timer[3].val, 500);

    // Only a permanent timer takes a set value, and a reset returns to the stored one.
    TIMER_SetValue(3, 7200000);
    EXPECT_EQ(TIMER_GetValue(3), 7200000);
    TIMER_Reset(3);
    EXPECT_EQ(TIMER_GetValue(3), 500);
    set_timer(0, TIMER_STOPWATCH);
    TIMER_SetValue(0, 5000);
    EXPECT_EQ(TIMER_GetValue(0), 0);
}

TEST_F(TimerTest, ResetSourceHoldsTheTimerAtItsStart) {
    set_timer(0, TIMER_COUNTDOWN, SRC_THR, 20);
    Model.timer[0].resetsrc = SRC_GEAR1;
    headless::set_input(SRC_THR, 10000);
    headless::set_input(SRC_GEAR1, -10000);
    run(3000);
    EXPECT_EQ(TIMER_GetValue(0), 17100);
    headless::set_input(SRC_GEAR1, 10000);
    run(2000);
    EXPECT_EQ(TIMER_GetValue(0), 20000) << "reset on every tick while the switch is on";
    headless::set_input(SRC_GEAR1, -10000);
    run(1000);
    EXPECT_EQ(TIMER_GetValue(0), 19100) << "starts again from its source";
}

TEST(TimerText, SetStringAndName) {
    struct Case {
        int32_t ms;
        const char *text;
    } cases[] = {
        {0, "00:00"},
        {999, "00:00"},
        {-61000, "-01:01"},
        {-500, "-00:00"},
        {59999, "00:59"},
        {3599999, "59:59"},
        {3600000, "01:00:00"},
        {3723000, "01:02:03"},
        {-3723999, "-01:02:03"},
        {359999899, "99:59:59"},
        {INT32_MIN, "-596:31:23"},
    };
    char buffer[TIMER_STRING_SIZE];
    for (const Case &c : cases) EXPECT_STREQ(TIMER_SetString(buffer, c.ms), c.text) << c.ms;

    char name[TIMER_NAME_SIZE];
    EXPECT_STREQ(TIMER_Name(name, 0), "Timer1");
    EXPECT_STREQ(TIMER_Name(name, 3), "Timer4");
    EXPECT_STREQ(TIMER_TYPE_VAL[TIMER_COUNTDOWN_PROP], "cntdn-prop");
}

class PowerAlarmTest : public TimerTest {
  protected:
    void SetUp() override {
        TimerTest::SetUp();
        Transmitter.power_alarm = 1;
        for (int input = 1; input <= 4; input++) headless::set_input(input, 0);
    }
};

TEST_F(PowerAlarmTest, SoundsAfterAMinuteAndRepeatsUntilHandled) {
    uint32_t start = CLOCK_getms();
    run(60000);
    EXPECT_TRUE(SoundEvents::times_of(MUSIC_SHUTDOWN).empty());
    run(10000);
    std::vector<uint32_t> alarms = SoundEvents::times_of(MUSIC_SHUTDOWN);
    // The minute runs from the first check, 100 ms in; the alarm sounds on the first tick
    // past it, and again on the first tick past each 2 s repeat.
    ASSERT_GE(alarms.size(), 4u);
    EXPECT_EQ(alarms[0], start + 60200);
    for (size_t i = 1; i < alarms.size(); i++) EXPECT_EQ(alarms[i] - alarms[i - 1], 2100u);

    headless::set_input(1, 2000);  // aileron touched
    run(100);
    headless::set_input(1, 0);
    size_t before = SoundEvents::times_of(MUSIC_SHUTDOWN).size();
    run(59000);
    EXPECT_EQ(SoundEvents::times_of(MUSIC_SHUTDOWN).size(), before);

    headless::set_buttons(1);  // a held button counts too
    run(5000);
    headless::set_buttons(0);
    EXPECT_EQ(SoundEvents::times_of(MUSIC_SHUTDOWN).size(), before);
}

TEST_F(PowerAlarmTest, ThrottleMayRestAnywhereButOtherSticksMustBeCentred) {
    struct Case {
        uint32_t mode;
        int input;
        int32_t value;
        bool alarm;  // within 70 s
    } cases[] = {
        {1, 3, -10000, true},  // mode 1: input 3 is the throttle, resting low
        {1, 2, -10000, false}, {2, 2, -10000, true},  // mode 2: input 2 is the throttle
        {2, 3, -10000, false}, {3, 3, 10000, true},  {4, 2, 10000, true},
        {1, 4, 1000, false},   {1, 1, 999, true},  // within the dead zone
    };
    for (const Case &c : cases) {
        headless::reset();
        CLOCK_SetMsecCallback(0, 5);
        Transmitter.power_alarm = 1;
        Transmitter.stick_mode = c.mode;
        headless::set_input(c.input, c.value);
        run(70000);
        EXPECT_EQ(!SoundEvents::times_of(MUSIC_SHUTDOWN).empty(), c.alarm)
            << "mode " << c.mode << " input " << c.input << " at " << c.value;
    }
}

TEST_F(PowerAlarmTest, ThrottleSweptAcrossCountsAsMoved) {
    for (int i = 0; i < 350; i++) {
        headless::set_input(SRC_THR, i % 2 ? 5000 : -5000);
        run(200);
    }
    EXPECT_TRUE(SoundEvents::times_of(MUSIC_SHUTDOWN).empty());
}

TEST_F(PowerAlarmTest, OffWhenZero) {
    Transmitter.power_alarm = 0;
    run(200000);
    EXPECT_TRUE(SoundEvents::played().empty());
}

}  // namespace
