// The transmitter configuration page: its rows and their limits, the row remembered across
// visits, and the stick calibration with its phases, cancel, refusal and power-off.
#include <gtest/gtest.h>

#include <cstring>

#include "core/clock.h"
#include "core/target.h"
#include "tests/pages/page_fixture.h"

namespace {

class TxConfigTest : public PageTest {
  protected:
    // The caption drawn at the selected widget's line.
    static std::string caption_of(GuiObject *widget) {
        for (GuiObject *o = GUI_FindScrollableParent(widget)->head; o; o = o->next) {
            if (o->type == OBJ_LABEL && o->box.y == widget->box.y && o->box.x == 0)
                return text_of(o);
        }
        return "(no caption)";
    }
    // Selects the row with this caption by moving down from the top.
    void go_to(const std::string &caption) {
        for (int i = 0; i < 20 && caption_of(GUI_GetSelected()) != caption; i++) click(BUT_DOWN);
        ASSERT_EQ(caption_of(GUI_GetSelected()), caption);
    }
    std::string selected_value() { return widget_text(GUI_GetSelected()); }
};

TEST_F(TxConfigTest, ListsEveryRowWithItsSetting) {
    show(PG_TXCONFIG);
    EXPECT_EQ(header_text(), "Configure");
    const std::pair<const char *, const char *> rows[] = {
        {"Language", "Change"},   {"Stick mode", "Mode 2"},   {"Sticks", "Calibrate"},
        {"Buzz volume", "10"},    {"Vibration", "Off"},       {"PwrOn alarm", "Off"},
        {"Batt alarm", " 8.00V"}, {"Alarm intvl", "00:30"},   {"PwrDn alert", "Off"},
        {"Backlight", "5"},       {"Contrast", "5"},          {"Dimmer time", "00:20"},
        {"Dimmer target", "Off"}, {"Prealert time", "00:30"}, {"Prealert intvl", "10"},
        {"Timeup intvl", "10"},   {"Temperature", "Celsius"}, {"Length", "Meter"},
    };
    // The list scrolls a line at a time: a two-line row at the bottom can take a second Down.
    for (const auto &[caption, value] : rows) {
        if (caption_of(GUI_GetSelected()) != caption) click(BUT_DOWN);
        EXPECT_EQ(caption_of(GUI_GetSelected()), caption);
        EXPECT_EQ(selected_value(), value) << caption;
        click(BUT_DOWN);
    }
    EXPECT_EQ(caption_of(GUI_GetSelected()), "Language") << "wraps to the top";
}

TEST_F(TxConfigTest, SettingsStepWithinTheirLimits) {
    show(PG_TXCONFIG);
    go_to("Buzz volume");
    click(BUT_RIGHT);
    EXPECT_EQ(Transmitter.volume, 10) << "already at the top";
    uint32_t starts = headless::sound_starts();
    click(BUT_LEFT);
    EXPECT_EQ(Transmitter.volume, 9);
    EXPECT_GT(headless::sound_starts(), starts) << "each change plays the volume sound";
    go_to("PwrOn alarm");
    long_press(BUT_RIGHT);
    EXPECT_EQ(selected_value(), " 5mn");
    go_to("Alarm intvl");
    long_press(BUT_RIGHT);
    EXPECT_EQ(Transmitter.batt_warning_interval, 60);
    EXPECT_EQ(selected_value(), "01:00");
    go_to("Backlight");
    click(BUT_RIGHT);
    EXPECT_EQ(headless::backlight_levels().back(), 6u);
    go_to("Prealert time");
    clicks(BUT_RIGHT, 2);
    EXPECT_EQ(Transmitter.prealerttime, 40000u) << "seconds shown, milliseconds stored";
    go_to("Timeup intvl");
    long_press(BUT_RIGHT);
    EXPECT_EQ(Transmitter.timeupinterval, 15000);
    go_to("Length");
    click(BUT_RIGHT);
    EXPECT_EQ(Transmitter.telem_units, TELEM_UNIT_FEET);
    EXPECT_EQ(selected_value(), "Foot");
}

// The alarm level stays between the critical level (or 5.50 V below it) and 12.00 V; a long
// press steps by 0.50 V.
TEST_F(TxConfigTest, BatteryAlarmLimits) {
    show(PG_TXCONFIG);
    go_to("Batt alarm");
    long_press(BUT_LEFT);
    EXPECT_EQ(Transmitter.batt_alarm, 7500) << "8.00 V - 0.50 V";
    click(BUT_LEFT);
    EXPECT_EQ(Transmitter.batt_alarm, 7500) << "not below the critical level 7.50 V";
    Transmitter.batt_critical = 5000;
    for (int i = 0; i < 6; i++) long_press(BUT_LEFT);
    EXPECT_EQ(Transmitter.batt_alarm, 5500);
    EXPECT_EQ(selected_value(), " 5.50V");
    for (int i = 0; i < 14; i++) long_press(BUT_RIGHT);
    EXPECT_EQ(Transmitter.batt_alarm, 12000);
    click(BUT_LEFT);
    EXPECT_EQ(selected_value(), "11.99V");
}

TEST_F(TxConfigTest, DimmerTimeOffDisablesTheTarget) {
    show(PG_TXCONFIG);
    go_to("Dimmer time");
    long_press(BUT_LEFT);
    click(BUT_LEFT);
    EXPECT_EQ(Transmitter.autodimmer_timer, 5000u);
    click(BUT_LEFT);
    EXPECT_EQ(selected_value(), "Off");
    EXPECT_EQ(Transmitter.autodimmer_timer, 0u);
    click(BUT_DOWN);
    auto *target = static_cast<GuiTextSelect *>(GUI_GetSelected());
    ASSERT_EQ(caption_of(target), "Dimmer target");
    EXPECT_FALSE(GUI_IsTextSelectEnabled(target));
    click(BUT_RIGHT);
    EXPECT_EQ(Transmitter.dimvalue, 0) << "a disabled selector does not step";
    click(BUT_UP);
    click(BUT_RIGHT);
    click(BUT_DOWN);
    EXPECT_TRUE(GUI_IsTextSelectEnabled(static_cast<GuiTextSelect *>(GUI_GetSelected())));
    click(BUT_RIGHT);
    EXPECT_EQ(Transmitter.dimvalue, 1);
}

TEST_F(TxConfigTest, ReopensOnTheRowLeft) {
    show(PG_TXCONFIG);
    go_to("Contrast");
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    show(PG_TXCONFIG);
    EXPECT_EQ(caption_of(GUI_GetSelected()), "Contrast");
}

TEST_F(TxConfigTest, LanguageChooserReturnsHere) {
    show(PG_TXCONFIG);
    go_to("Language");
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "Press ENT to change");
    EXPECT_TRUE(PAGE_GetModal());
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Configure");
    EXPECT_EQ(PAGE_GetID(), PG_TXCONFIG);
    EXPECT_FALSE(PAGE_GetModal());
    EXPECT_EQ(caption_of(GUI_GetSelected()), "Language");
}

// The calibration runs in a loop of its own, fed by the clock's flags; the buttons it gets come
// from a script of held masks.
class CalibrationTest : public TxConfigTest {
  protected:
    void SetUp() override {
        TxConfigTest::SetUp();
        CLOCK_SetMsecCallback(0, 5);
        CLOCK_SetMsecCallback(1, 100);
        for (int i = 0; i < NUM_TX_INPUTS; i++) Transmitter.calibration[i] = {100, -100, 7};
        std::memcpy(before_, Transmitter.calibration, sizeof before_);
        start();
    }
    void start() {
        show(PG_TXCONFIG);
        go_to("Sticks");
        click(BUT_ENTER);
    }
    // Queues a press and release of `button` from `at` ms on; returns the time after it.
    uint32_t press_at(uint32_t at, int button) {
        headless::schedule_buttons(at, CHAN_ButtonMask(button));
        headless::schedule_buttons(at + 100, 0);
        return at + 300;
    }
    bool unchanged() { return std::memcmp(before_, Transmitter.calibration, sizeof before_) == 0; }
    StickCalibration before_[NUM_TX_INPUTS];
};

TEST_F(CalibrationTest, ExitInEitherPhaseRestoresTheOldCalibration) {
    for (int exit_after_enters : {0, 1}) {
        uint32_t at = 50;
        for (int i = 0; i < exit_after_enters; i++) at = press_at(at, BUT_ENTER);
        headless::set_input(1, 10000);  // moved meanwhile
        press_at(at, BUT_EXIT);
        tick();  // the page's event runs the calibration until it ends
        EXPECT_TRUE(unchanged()) << exit_after_enters;
        EXPECT_EQ(header_text(), "Configure");
        EXPECT_FALSE(PAGE_GetModal());
        EXPECT_EQ(caption_of(GUI_GetSelected()), "Sticks");
        rest_inputs();
        scan(0, 300);
        if (exit_after_enters == 0) start();
    }
}

// Centred, then every input to both ends: the readings are stored as they are, signed.
TEST_F(CalibrationTest, StoresSignedReadings) {
    for (int i = 1; i <= NUM_TX_INPUTS; i++) headless::set_input(i, 10 * i);
    uint32_t at = press_at(50, BUT_ENTER);
    for (int i = 1; i <= NUM_TX_INPUTS; i++) {
        headless::schedule_input(at, i, 9000 + i);
        headless::schedule_input(at + 50, i, -9500 - i);
        headless::schedule_input(at + 100, i, 10 * i);
    }
    at = press_at(at + 200, BUT_ENTER);
    press_at(at, BUT_ENTER);
    tick();
    EXPECT_EQ(header_text(), "Configure");
    for (int i = 0; i < NUM_TX_INPUTS; i++) {
        const StickCalibration &c = Transmitter.calibration[i];
        EXPECT_EQ(c.max, 9001 + i) << i;
        EXPECT_EQ(c.min, -9501 - i) << i;
        EXPECT_EQ(c.zero, 10 * (i + 1)) << i;
    }
}

// Exit on the done message accepts as Enter does.
TEST_F(CalibrationTest, ExitOnTheDoneMessageAccepts) {
    for (int i = 1; i <= NUM_TX_INPUTS; i++) headless::set_input(i, 0);
    uint32_t at = press_at(50, BUT_ENTER);
    for (int i = 1; i <= NUM_TX_INPUTS; i++) {
        headless::schedule_input(at, i, -10000);
        headless::schedule_input(at + 50, i, 10000);
        headless::schedule_input(at + 100, i, 0);
    }
    at = press_at(at + 200, BUT_ENTER);
    press_at(at, BUT_EXIT);
    tick();
    for (const StickCalibration &c : Transmitter.calibration) {
        EXPECT_EQ(c.max, 10000);
        EXPECT_EQ(c.min, -10000);
        EXPECT_EQ(c.zero, 0);
    }
}

// Accepting without moving the inputs would store an empty span: the calibration stays in its
// second phase (a third Enter would accept otherwise), and Exit then cancels.
TEST_F(CalibrationTest, UnmovedInputsAreRefused) {
    for (int i = 1; i <= NUM_TX_INPUTS; i++) headless::set_input(i, 0);
    uint32_t at = press_at(50, BUT_ENTER);
    // Every input moved but the last knob, which only goes up.
    for (int i = 1; i < NUM_TX_INPUTS; i++) {
        headless::schedule_input(at, i, -10000);
        headless::schedule_input(at + 50, i, 10000);
    }
    headless::schedule_input(at, NUM_TX_INPUTS, 5000);
    at = press_at(at + 200, BUT_ENTER);
    at = press_at(at, BUT_ENTER);
    press_at(at, BUT_EXIT);
    PAGE_Event();  // the calibration's loop; its last screen, the refusal, is still shown
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/calibrate_unmoved.txt"));
    EXPECT_TRUE(unchanged());
    GUI_RefreshScreen();
    EXPECT_EQ(header_text(), "Configure");
}

// A power-off while calibrating cancels it and leaves the loop, so that the main loop's
// power-off saves the settings as they were.
TEST_F(CalibrationTest, PowerOffCancels) {
    uint32_t at = press_at(50, BUT_ENTER);
    headless::schedule_input(at, 1, 10000);
    headless::schedule_power_off(at + 100);
    tick();
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(header_text(), "Configure");
    EXPECT_TRUE(PWR_CheckPowerSwitch());
}

}  // namespace
