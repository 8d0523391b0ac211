// The data logger page: its rows for the model's telemetry kind, selecting values only while
// logging is off, the title following the file, the reset, and a new rate taking effect at once.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/datalog.h"
#include "tests/pages/page_fixture.h"

namespace {

class DatalogPageTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        DATALOG_Init();
    }
    // "caption:widget" of the selected row.
    static std::string selected_row() {
        GuiObject *w = GUI_GetSelected();
        std::string caption;
        for (GuiObject *o = GUI_FindScrollableParent(w)->head; o; o = o->next)
            if (o->type == OBJ_LABEL && o->box.y == w->box.y) caption = text_of(o);
        return caption + ":" + widget_text(w);
    }
    // Turns logging on with the GEAR switch.
    void enable_with_gear() {
        Model.datalog_enable = SRC_GEAR1;
        headless::set_input(SRC_GEAR0, -10000);
        headless::set_input(SRC_GEAR1, 10000);
        MIXER_CalcChannels();
    }
};

TEST_F(DatalogPageTest, RowsOfTheModelsTelemetryKind) {
    show(PG_DATALOG);
    EXPECT_EQ(header_text(), std::to_string(DATALOG_Remaining()) + " bytes left");
    EXPECT_GT(DATALOG_Remaining(), 0u);
    EXPECT_EQ(container()->num_items, TELEMETRY_GetNumTelemSrc() + 66);
    // Model 1 logs Timer1 and THR every 5 s while GEAR is on.
    const char *first[] = {"Enable:GEAR1", ":Reset",    "Rate:5 sec",
                           "Select:None",  "Timer1:On", "Timer2:Off"};
    for (const char *row : first) {
        EXPECT_EQ(selected_row(), row);
        click(BUT_DOWN);
    }
    // After the timers and the kind's telemetry values come the sources, from the first stick.
    for (int i = 0; i < 2 + TELEMETRY_GetNumTelemSrc(); i++) click(BUT_DOWN);
    char name[DATALOG_NAME_SIZE];
    EXPECT_EQ(selected_row(), std::string(DATALOG_Source(name, DLOG_INPUTS)) + ":Off");
    click(BUT_UP);
    EXPECT_EQ(selected_row(),
              std::string(DATALOG_Source(name, DLOG_TELEMETRY + TELEMETRY_GetNumTelemSrc() - 1)) +
                  ":Off");
}

TEST_F(DatalogPageTest, ValuesChangeOnlyWhileLoggingIsOff) {
    for (uint8_t &b : Model.datalog_source) b = 0;
    show(PG_DATALOG);
    clicks(BUT_DOWN, 5);  // Timer2
    click(BUT_ENTER);
    EXPECT_EQ(Model.datalog_source[0], 0x02);
    EXPECT_EQ(widget_text(GUI_GetSelected()), "On");
    enable_with_gear();
    click(BUT_ENTER);
    EXPECT_EQ(Model.datalog_source[0], 0x02) << "logging is on";
    clicks(BUT_UP, 2);  // Select
    click(BUT_RIGHT);
    click(BUT_ENTER);
    EXPECT_EQ(Model.datalog_source[1], 0) << "logging is on";
    headless::set_input(SRC_GEAR1, -10000);
    headless::set_input(SRC_GEAR0, 10000);
    MIXER_CalcChannels();
    click(BUT_ENTER);
    for (uint8_t b : Model.datalog_source) EXPECT_EQ(b, 0xFF);
    click(BUT_LEFT);
    click(BUT_ENTER);
    for (uint8_t b : Model.datalog_source) EXPECT_EQ(b, 0);
    show(PG_MENU);
    show(PG_DATALOG);
    EXPECT_EQ(selected_row(), "Select:None") << "on the row left, the choice back on None";
}

// While logging a record a second, the title follows the file at most every five seconds (the
// test's clock crosses the 2^32 wrap two seconds in); Reset empties the file and shows it at once.
TEST_F(DatalogPageTest, TitleFollowsTheFileAndReset) {
    const unsigned full = DATALOG_Remaining();
    Model.datalog_source[0] = 0x01;  // Timer1: a few bytes a record
    Model.datalog_rate = DLOG_RATE_1SEC;
    headless::set_time(0u - 2000);
    show(PG_DATALOG);
    enable_with_gear();
    DATALOG_UpdateState();
    std::vector<std::string> titles{header_text()};
    int last_change = 0;  // in ticks of 100 ms since the page opened
    for (int i = 1; i <= 150; i++) {
        tick();
        DATALOG_Update();
        if (header_text() != titles.back()) {
            titles.push_back(header_text());
            EXPECT_GE(i - last_change, 50)
                << "the title changed again after " << i - last_change << " ticks";
            last_change = i;
        }
    }
    EXPECT_GE(titles.size(), 3u) << "the title changed as records were written";
    EXPECT_LT(DATALOG_Remaining(), full);
    click(BUT_DOWN);
    click(BUT_ENTER);
    EXPECT_EQ(DATALOG_Remaining(), full);
    EXPECT_EQ(header_text(), std::to_string(full) + " bytes left");
}

// A page left open for weeks with nothing to show still follows the file when logging starts:
// its deadline moves on at every look instead of falling half the clock's range behind.
TEST_F(DatalogPageTest, TitleStillFollowsAfterWeeksOpen) {
    Model.datalog_source[0] = 0x01;
    Model.datalog_rate = DLOG_RATE_1SEC;
    show(PG_DATALOG);
    const std::string before = header_text();
    for (int k = 0; k < 10; k++) {  // 31 days, looked at in steps of three days
        headless::set_time(CLOCK_getms() + (1u << 28));
        PAGE_Event();
    }
    enable_with_gear();
    DATALOG_UpdateState();
    for (int i = 0; i < 150; i++) {
        tick();
        DATALOG_Update();
    }
    EXPECT_NE(header_text(), before);
}

// From 60 s to 1 s: a record follows within seconds, not after the old interval.
TEST_F(DatalogPageTest, NewRateTakesEffectAtOnce) {
    Model.datalog_source[0] = 0x01;
    Model.datalog_rate = DLOG_RATE_60SEC;
    enable_with_gear();
    DATALOG_UpdateState();
    for (int i = 0; i < 60; i++) {
        headless::advance_ms(100);
        DATALOG_Update();
    }
    const unsigned after_first = DATALOG_Remaining();
    show(PG_DATALOG);
    clicks(BUT_DOWN, 2);
    long_press(BUT_LEFT);
    click(BUT_LEFT);
    click(BUT_LEFT);
    click(BUT_LEFT);
    click(BUT_LEFT);
    ASSERT_EQ(Model.datalog_rate, DLOG_RATE_1SEC);
    for (int i = 0; i < 60; i++) {
        headless::advance_ms(100);
        DATALOG_Update();
    }
    EXPECT_LT(DATALOG_Remaining(), after_first);
}

TEST_F(DatalogPageTest, ShippedModelPicture) {
    show(PG_DATALOG);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/datalog_model1.txt"));
}

}  // namespace
