// Golden pictures of the configuration pages along the key paths that the end-to-end tests of
// the real window take: the transmitter configuration before and after its changes, the
// calibration's first screen, the timers and the permanent timer's setting page, a telemetry
// alarm and the data logger's selection.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/datalog.h"
#include "tests/pages/page_fixture.h"

namespace {
using ConfigScreensTest = PageTest;

// Down to the Length row from the top takes one more Down than rows: the list scrolls a line
// before the two-line "Telemetry settings" row shows.
constexpr int DOWNS_TO_LENGTH = 18;

TEST_F(ConfigScreensTest, TransmitterConfigurationPath) {
    show(PG_TXCONFIG);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/txconfig_open.txt"));
    // Sticks, then the calibration's first screen until Exit cancels it.
    clicks(BUT_DOWN, 2);
    CLOCK_SetMsecCallback(0, 5);
    CLOCK_SetMsecCallback(1, 100);
    click(BUT_ENTER);
    headless::schedule_buttons(400, CHAN_ButtonMask(BUT_EXIT));
    headless::schedule_buttons(500, 0);
    PAGE_Event();  // the calibration's own loop, until Exit; its screen is still shown
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/calibrate_center.txt"));
    GUI_RefreshScreen();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/txconfig_sticks.txt"));
    scan(0, 300);
    // Volume down, shutdown tune on, lengths in feet.
    click(BUT_DOWN);
    click(BUT_LEFT);
    clicks(BUT_DOWN, 5);
    click(BUT_RIGHT);
    clicks(BUT_DOWN, DOWNS_TO_LENGTH - 8);
    click(BUT_RIGHT);
    EXPECT_EQ(Transmitter.volume, 9);
    EXPECT_EQ(Transmitter.music_shutdown, 1);
    EXPECT_EQ(Transmitter.telem_units, TELEM_UNIT_FEET);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/txconfig_length_foot.txt"));
}

// Timer 1's start up by 5 s, then one hour added to the permanent timer 2.
TEST_F(ConfigScreensTest, TimerPath) {
    show(PG_TIMER);
    clicks(BUT_DOWN, 3);
    click(BUT_RIGHT);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/timers_start_0705.txt"));
    clicks(BUT_DOWN, 4);
    click(BUT_ENTER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/settimer_2.txt"));
    click(BUT_DOWN);
    click(BUT_RIGHT);
    click(BUT_DOWN);
    click(BUT_ENTER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/settimer_2_added.txt"));
    click(BUT_EXIT);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/timers_timer2.txt"));
    EXPECT_EQ(Model.timer[0].time, 425);
    EXPECT_EQ(Model.timer[1].val, 9000000);
}

// Alarm 1 on the QARO RPM 1 value, at or below 250 rpm: the threshold starts at the value's
// least, 120 rpm, and steps by 50.
TEST_F(ConfigScreensTest, TelemetryAlarmPath) {
    PROTOCOL_Init(1);
    show(PG_TELEMCONFIG);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/telemconfig_model1.txt"));
    clicks(BUT_RIGHT, TLM_QARO_RPM1);
    click(BUT_DOWN);
    click(BUT_LEFT);
    click(BUT_DOWN);
    clicks(BUT_RIGHT, 3);
    EXPECT_EQ(Model.telem_alarm[0], TLM_QARO_RPM1);
    EXPECT_EQ(Model.telem_flags & 1, 1);
    EXPECT_EQ(Model.telem_alarm_val[0], 250);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/telemconfig_rpm_alarm.txt"));
}

// The rate down to 1 s, "Select" on None, then Timer1 alone.
TEST_F(ConfigScreensTest, DatalogPath) {
    DATALOG_Init();
    show(PG_DATALOG);
    clicks(BUT_DOWN, 2);
    click(BUT_LEFT);
    click(BUT_DOWN);
    click(BUT_ENTER);
    click(BUT_DOWN);
    click(BUT_ENTER);
    EXPECT_EQ(Model.datalog_rate, DLOG_RATE_1SEC);
    EXPECT_EQ(Model.datalog_source[0], 0x01);
    for (int i = 1; i < 15; i++) EXPECT_EQ(Model.datalog_source[i], 0) << i;
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/datalog_timer1_only.txt"));
}
}  // namespace
