/*
 * Tests the battery check: its low and critical states, the repeated alarm and the saving at the
 * critical level. The tests set a voltage or move the limits in Transmitter, call BATTERY_Check as
 * the user interface would, and look at the returned state, the sounds started, the flash switch
 * and the files in the data folder. Time passes only when a test advances the simulated clock.
 */
#include "core/battery.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/music.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {

class BatteryTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.volume = 10;
        Transmitter.batt_alarm = 8000;
        Transmitter.batt_critical = 7500;
        Transmitter.batt_warning_interval = 30;
    }
    DataFolder folder;  // the shipped tunes
};

// One check every user-interface tick for `ms`; returns how many alarms were started.
uint32_t check_for(uint32_t ms) {
    uint32_t before = headless::sound_starts();
    for (uint32_t t = 0; t < ms; t += 100) {
        // The check comes before the clock moves, so the first one happens at the starting time
        // and check_for(100) makes exactly one.
        BATTERY_Check();
        headless::advance_ms(100);
    }
    return headless::sound_starts() - before;
}

// A state is entered below its level and left only more than 200 mV above it: low begins at 7999
// and still holds at 8200, critical begins at 7499 and still holds at 7700.
TEST_F(BatteryTest, StatesFollowTheVoltageWithHysteresis) {
    struct Step {
        uint32_t millivolts;
        uint8_t state;
        bool flash_writable;
    } steps[] = {
        {9000, 0, true},
        {8000, 0, true},  // a level itself does not enter its state
        {7999, BATTERY_LOW, true},
        {8200, BATTERY_LOW, true},
        {8201, 0, true},
        {7500, BATTERY_LOW, true},
        {7499, BATTERY_LOW | BATTERY_CRITICAL, false},
        {7700, BATTERY_LOW | BATTERY_CRITICAL, false},
        {7701, BATTERY_LOW, true},
        {7000, BATTERY_LOW | BATTERY_CRITICAL, false},
        {12000, 0, true},
    };
    for (const Step &step : steps) {
        headless::set_voltage(step.millivolts);
        EXPECT_EQ(BATTERY_Check(), step.state) << step.millivolts << " mV";
        EXPECT_EQ(headless::flash_writes_enabled(), step.flash_writable)
            << step.millivolts << " mV";
    }
    // The two entries are the steps to 7499 and to 7000 mV; staying critical at 7700 adds none.
    EXPECT_EQ(headless::flash_write_disables(), 2u);  // once per entry into the critical state
}

TEST_F(BatteryTest, AlarmSoundsAtOnceThenEveryInterval) {
    // The wrap comes 24096 ms into the test, between the first alarm and the second.
    headless::reset(0xFFFFF000u - 20000);  // the clock wraps during the test
    Transmitter.batt_alarm = 9500;         // above the emulator's constant 9000 mV
    EXPECT_EQ(check_for(100), 1u);
    ASSERT_FALSE(headless::tones().empty());
    EXPECT_EQ(headless::tones().front().at_ms, 0xFFFFF000u - 20000);
    EXPECT_EQ(check_for(29800), 0u);
    // These 200 ms hold the checks at 29.9 s and 30.0 s, and only the second is a full interval
    // after the first alarm.
    EXPECT_EQ(check_for(200), 1u);
    EXPECT_EQ(check_for(30000), 1u);

    // 201 mV above the alarm level, just enough to leave the low state.
    headless::set_voltage(9701);  // recovered: silence
    EXPECT_EQ(check_for(60000), 0u);
    headless::set_voltage(9000);  // low again: the alarm comes at once
    EXPECT_EQ(check_for(100), 1u);
}

TEST_F(BatteryTest, AlarmPlaysTheBatteryTune) {
    // Takes the place of the fixture's shipped tunes, so that the notes and their lengths are
    // known here.
    DataFolder tunes(DataFolder::EMPTY);
    tunes.write("media/sound.ini", "[startup]\nc1=100\n[batt_alarm]\na0=300\nf0=500\n");
    headless::set_voltage(7900);
    BATTERY_Check();
    // Long enough for both notes, which last 300 and 500 ms.
    headless::advance_ms(1000);
    ASSERT_EQ(headless::tones().size(), 2u);
    EXPECT_EQ(headless::tones()[0].frequency, 440u);
    EXPECT_EQ(headless::tones()[1].frequency, 349u);
}

TEST_F(BatteryTest, CriticalLevelSavesModelAndSettingsOnce) {
    // Both records have to be loaded first: settings that were never read are not saved.
    CONFIG_LoadTx();
    ASSERT_TRUE(CONFIG_ReadModel(CONFIG_GetCurrentModel()));
    // Raises the limit above the emulator's 9000 mV, so the next check finds the battery critical
    // without a change of voltage.
    Transmitter.batt_critical = 9500;
    Transmitter.volume = 3;
    std::strcpy(Model.name, "Low battery");
    EXPECT_EQ(BATTERY_Check() & BATTERY_CRITICAL, BATTERY_CRITICAL);
    EXPECT_NE(folder.read("tx.ini").find("volume=3"), std::string::npos);
    EXPECT_NE(folder.read("models/model1.ini").find("name=Low battery"), std::string::npos);
    EXPECT_FALSE(headless::flash_writes_enabled());

    // Later checks in the same state neither save again nor touch the flash again.
    folder.remove("tx.ini");
    folder.remove("models/model1.ini");
    // Both records are changed again, so a repeated save would have something to write and would
    // bring the removed files back.
    Transmitter.volume = 4;
    std::strcpy(Model.name, "Lower still");
    check_for(5000);
    EXPECT_FALSE(folder.exists("tx.ini"));
    EXPECT_FALSE(folder.exists("models/model1.ini"));
    EXPECT_EQ(headless::flash_write_disables(), 1u);
}

}  // namespace
