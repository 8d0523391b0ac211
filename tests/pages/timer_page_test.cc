// The timers page for each timer kind and mixer mode, source picking, and the permanent timer's
// setting page with its limit and what Exit stores.
#include <gtest/gtest.h>

#include "core/mixer_standard.h"
#include "tests/pages/page_fixture.h"

namespace {

class TimerPageTest : public PageTest {
  protected:
    // Every shown object of the row as "text@line", lines counted from the row's top.
    static std::vector<std::string> shown_row() {
        std::vector<std::string> shown;
        GuiScrollable *s = nullptr;
        for (GuiObject *o = objHEAD; o; o = o->next)
            if (o->type == OBJ_SCROLLABLE) s = static_cast<GuiScrollable *>(o);
        for (GuiObject *o = s->head; o; o = o->next) {
            if (GUI_IsHidden(o)) continue;
            int line = (o->box.y - s->box.y) / Display.metrics.line_space;
            shown.push_back(widget_text(o) + "@" + std::to_string(line));
        }
        return shown;
    }
    // The row's selectable objects, which the container must count as many.
    static std::vector<std::string> selectables() {
        std::vector<std::string> list;
        GuiScrollable *s = container();
        for (GuiObject *o = s->head; o; o = o->next)
            if (GUI_IsSelectable(o)) list.push_back(widget_text(o));
        EXPECT_EQ(s->num_selectable, list.size());
        return list;
    }
    std::string selected_value() { return widget_text(GUI_GetSelected()); }
};

using Row = std::vector<std::string>;

// Model 1: a countdown on THR reset by MIX2, then a permanent timer holding 1:30:00.
TEST_F(TimerPageTest, RowsOfEachKind) {
    show(PG_TIMER);
    EXPECT_EQ(header_text(), "Timers");
    EXPECT_EQ(shown_row(), (Row{"Timer1@0", "countdown@0", "Switch@1", "THR@1", "Reset sw@2",
                                "MIX2@2", "Start@3", "07:00@3"}));
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/timers_model1.txt"));
    click(BUT_DOWN);
    click(BUT_DOWN);
    click(BUT_DOWN);
    click(BUT_DOWN);  // the second timer
    EXPECT_EQ(shown_row(), (Row{"Timer2@0", "permanent@0", "Switch@1", "None@1", "Reset@2",
                                "01:30:00@2", "Set to@3"}));
    EXPECT_EQ(selectables(), (Row{"permanent", "None", "01:30:00", "Set to"}));
    Model.mixer_mode = MIXER_STANDARD;
    Model.timer[0] = Timer{};
    Model.timer[0].type = TIMER_COUNTDOWN_PROP;
    show(PG_MENU);
    TIMERPAGE_ResetState();
    show(PG_TIMER);
    EXPECT_EQ(shown_row(),
              (Row{"Timer1@0", "cntdn-prop@0", "Control@1", "None@1", "Start@2", "00:00@2"}))
        << "standard mode: no reset switch, the start one line higher";
}

// Enter steps the type round; the row follows, and so does what Down can reach.
TEST_F(TimerPageTest, TypeChangesUpdateTheRow) {
    Model.timer[0] = Timer{};
    show(PG_TIMER);
    EXPECT_EQ(selectables(), (Row{"stopwatch", "None", "None"}));
    click(BUT_RIGHT);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.timer[0].type, TIMER_COUNTDOWN);
    EXPECT_EQ(selectables(), (Row{"countdown", "None", "None", "00:00"}));
    click(BUT_ENTER);
    click(BUT_ENTER);
    EXPECT_EQ(Model.timer[0].type, TIMER_PERMANENT);
    EXPECT_EQ(selectables(), (Row{"permanent", "None", "00:00", "Set to"}));
    click(BUT_ENTER);
    EXPECT_EQ(Model.timer[0].type, TIMER_STOPWATCH) << "from permanent back to stopwatch";
}

TEST_F(TimerPageTest, StartTimeStepsAndResets) {
    show(PG_TIMER);
    clicks(BUT_DOWN, 3);
    EXPECT_EQ(selected_value(), "07:00");
    long_press(BUT_RIGHT);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.timer[0].time, 455);
    EXPECT_EQ(TIMER_GetValue(0), 455000) << "reset to the new start";
    Model.timer[0].time = 5940;
    click(BUT_RIGHT);
    EXPECT_EQ(Model.timer[0].time, 5940);
    EXPECT_EQ(selected_value(), "01:39:00");
}

// Enter inverts a source; moving a control picks it.
TEST_F(TimerPageTest, SourceSelection) {
    show(PG_TIMER);
    click(BUT_DOWN);
    click(BUT_ENTER);
    EXPECT_EQ(Model.timer[0].src, SRC_THR | SOURCE_INVERT);
    EXPECT_EQ(selected_value(), "!THR");
    click(BUT_ENTER);
    GUI_HandleInput(SRC_GEAR1, 10000);
    EXPECT_EQ(Model.timer[0].src, SRC_GEAR1);
}

// On a standard-mode helicopter the switch is the throttle channel or nothing.
TEST_F(TimerPageTest, StandardHelicopterTogglesTheThrottle) {
    Model.type = MODELTYPE_HELI;
    Model.mixer_mode = MIXER_STANDARD;
    Model.timer[0] = Timer{};
    show(PG_TIMER);
    click(BUT_DOWN);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.timer[0].src, SRC_CH1 + mapped_std_channels.thro);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.timer[0].src, SOURCE_NONE);
    click(BUT_LEFT);
    EXPECT_EQ(Model.timer[0].src, SRC_CH1 + mapped_std_channels.thro);
}

// A start time off the selector's 5 s steps (from a file) is shown as it is and neither rounded
// nor does merely showing it reset the running countdown.
TEST_F(TimerPageTest, ViewingLeavesAStartTimeOffTheStepAlone) {
    Model.timer[0].time = 62;
    Model.timer[0].src = 0;  // started from the page, not by the throttle
    TIMER_Init();
    TIMER_StartStop(0);
    headless::advance_ms(3000);
    TIMER_Update();
    const int32_t running = TIMER_GetValue(0);
    ASSERT_LT(running, 62000);
    show(PG_TIMER);
    clicks(BUT_DOWN, 3);  // onto the start time
    EXPECT_EQ(selected_value(), "01:02");
    EXPECT_EQ(Model.timer[0].time, 62);
    EXPECT_LE(TIMER_GetValue(0), running) << "the countdown was reset";
    click(BUT_RIGHT);
    EXPECT_EQ(Model.timer[0].time, 65) << "a step starts from the value shown";
}

class SetTimerTest : public TimerPageTest {
  protected:
    // Opens the setting page of timer 2 from its "Set to" button.
    void open_set_page() {
        show(PG_TIMER);
        clicks(BUT_DOWN, 4);
        clicks(BUT_DOWN, 3);
        ASSERT_EQ(selected_value(), "Set to");
        click(BUT_ENTER);
        ASSERT_EQ(PAGE_GetID(), PG_SETTIMER);
    }
    std::string label_at(int x, int y) {
        for (GuiObject *o = objHEAD; o; o = o->next)
            if (o->type == OBJ_LABEL && o->box.x == x && o->box.y == y) return text_of(o);
        return "(none)";
    }
};

TEST_F(SetTimerTest, AddsHoursUpToTheTimersLimit) {
    open_set_page();
    const int lh = Display.metrics.line_height;
    EXPECT_EQ(header_text(), "Set permanent timer 2");
    EXPECT_EQ(label_at(75, lh), "01:30:00");
    EXPECT_EQ(selected_value(), "Hour");
    click(BUT_DOWN);
    click(BUT_RIGHT);
    click(BUT_RIGHT);
    EXPECT_EQ(label_at(75, 3 * lh), "02:00:00");
    click(BUT_DOWN);
    EXPECT_EQ(selected_value(), "Add");
    click(BUT_ENTER);
    EXPECT_EQ(label_at(75, 4 * lh), "03:30:00");
    // 99 hours more cannot be held: the value stops at the timer's limit instead of 0.
    click(BUT_UP);
    for (int i = 0; i < 10; i++) long_press(BUT_RIGHT);
    click(BUT_DOWN);
    click(BUT_ENTER);
    EXPECT_EQ(label_at(75, 4 * lh), "99:59:59");
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_TIMER) << "the page id follows the rebuild";
    EXPECT_EQ(header_text(), "Timers");
    EXPECT_EQ(Model.timer[1].val, TIMER_PERMANENT_MAX_MS);
    EXPECT_EQ(TIMER_GetValue(1), TIMER_PERMANENT_MAX_MS);
    EXPECT_EQ(selected_value(), "Set to") << "back on the button";
}

TEST_F(SetTimerTest, SetReplacesTheValue) {
    open_set_page();
    click(BUT_LEFT);
    click(BUT_LEFT);  // seconds
    click(BUT_DOWN);
    long_press(BUT_RIGHT);
    click(BUT_DOWN);
    click(BUT_LEFT);
    EXPECT_EQ(selected_value(), "Set");
    click(BUT_ENTER);
    click(BUT_EXIT);
    EXPECT_EQ(Model.timer[1].val, 10000);
}

// Time added with Enter, then counted by the running timer before Exit: both are kept.
TEST_F(SetTimerTest, AddedTimeAndWhatTheTimerRanMeanwhileAreKept) {
    open_set_page();
    click(BUT_DOWN);
    click(BUT_RIGHT);  // 1 hour
    click(BUT_DOWN);
    ASSERT_EQ(selected_value(), "Add");
    click(BUT_ENTER);
    TIMER_StartStop(1);
    headless::advance_ms(60000);
    TIMER_Update();
    click(BUT_EXIT);
    EXPECT_GE(Model.timer[1].val, 5400000 + 3600000 + 60000);
    EXPECT_LT(Model.timer[1].val, 5400000 + 3600000 + 61000);
}

// Leaving without Enter keeps what the timer counted meanwhile.
TEST_F(SetTimerTest, ExitWithoutEnterKeepsTheRunningValue) {
    open_set_page();
    TIMER_StartStop(1);
    headless::advance_ms(3000);
    TIMER_Update();
    click(BUT_EXIT);
    EXPECT_GE(Model.timer[1].val, 5400000 + 3000);
    EXPECT_GE(TIMER_GetValue(1), 5400000 + 3000);
}

}  // namespace
