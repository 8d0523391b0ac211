// The configuration pages on the real emulator: key paths through the transmitter settings,
// the stick calibration, the timers, a telemetry alarm and the data logger, then the files the
// power switch leaves behind. The screens on the way are the golden pictures of the headless
// page tests that take the same paths.
#include <gtest/gtest.h>

#include "tests/main/screen_fixture.h"

namespace {
using namespace e2e;

// Settings, written as the firmware writes them, with a calibration of its own in every input.
std::string tx_ini_with_calibration() {
    std::string text =
        "current_model=1\nlanguage=0\nmusic_shutdown=0\nmode=2\nbrightness=5\ncontrast=5\n"
        "volume=10\nvibration=0\npower_alarm=0\nbatt_alarm=8000\nbatt_critical=7500\n"
        "batt_warning_interval=30\nsplash_delay=35\n";
    for (int n = 1; n <= 6; n++) {
        text += "[calibrate" + std::to_string(n) + "]\n  max=" + std::to_string(9000 + n) +
                "\n  min=" + std::to_string(-9000 - n) + "\n  zero=" + std::to_string(n) + "\n";
    }
    return text +
           "[autodimmer]\ntimer=20000\ndimvalue=0\n[countdowntimersettings]\nprealerttime=30000\n"
           "prealertinterval=10000\ntimeupinterval=10000\n[telemetry]\ntemp=celcius\n"
           "length=meters\n";
}

std::string calibration_of(const std::string &tx_ini) {
    size_t from = tx_ini.find("[calibrate1]"), to = tx_ini.find("[autodimmer]");
    if (from == std::string::npos || to == std::string::npos) return "(none)";
    return tx_ini.substr(from, to - from);
}

// Every stick and knob moved up and down by 40 % and back to where it was.
const std::vector<std::string> MOVE_EVERY_INPUT = {
    "r", "r", "f", "f", "f", "f", "r", "r", "q", "q", "a", "a", "a", "a", "q",
    "q", "e", "e", "d", "d", "w", "w", "s", "s", "s", "s", "w", "w", "t", "t",
    "g", "g", "g", "g", "t", "t", "h", "h", "y", "y", "y", "y", "h", "h"};

class ConfigE2E : public ScreenTest {
  protected:
    // Past the splash, then a path of keys from the main screen.
    void open(const std::vector<std::string> &path, const std::string &screen) {
        launch();
        keys({"Escape"});
        wait_screen("main_model1");
        keys(path);
        wait_screen(screen);
    }
    void open_tx_config() { open({"Return", "Down", "Return", "Return"}, "txconfig_open"); }
    // The model menu's row `row`.
    void open_model_page(int row, const std::string &screen) {
        std::vector<std::string> path{"Return", "Return"};
        for (int i = 0; i < row; i++) path.push_back("Down");
        path.push_back("Return");
        open(path, screen);
    }
    void power_off() {
        keys({"backslash"});
        ASSERT_EQ(wait_exit(20s), 0) << log();
    }
    fs::path data_;
};

// Volume down, the shutdown tune on and lengths in feet, after a look at the calibration.
TEST_F(ConfigE2E, TransmitterSettingsAreSaved) {
    data_ = make_data_folder();
    open_tx_config();
    keys({"Down", "Down", "Return"});
    wait_screen("calibrate_center");
    keys({"Escape"});
    wait_screen("txconfig_sticks");
    keys({"Down", "Left", "Down", "Down", "Down", "Down", "Down", "Right"});
    keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Right"});
    wait_screen("txconfig_length_foot");
    power_off();
    std::string tx = read_file(data_ / "tx.ini");
    EXPECT_NE(tx.find("\nvolume=9\n"), std::string::npos) << tx;
    EXPECT_NE(tx.find("\nmusic_shutdown=1\n"), std::string::npos) << tx;
    EXPECT_NE(tx.find("\nlength=feet\n"), std::string::npos) << tx;
    EXPECT_NE(tx.find("\ntemp=celcius\n"), std::string::npos) << tx;
}

// Every input moved both ways, then Exit: the settings file is left exactly as it was.
TEST_F(ConfigE2E, CancelledCalibrationChangesNothing) {
    data_ = make_data_folder();
    const std::string before = tx_ini_with_calibration();
    write_file(data_ / "tx.ini", before);
    open_tx_config();
    keys({"Down", "Down", "Return"});
    wait_screen("calibrate_center");
    keys({"Return"});  // centred: now to the ends
    const std::string centre = golden("calibrate_center");
    wait_for([&](const Picture &s) {
        std::string art = display_art(s);
        return !art.empty() && art != centre;
    });
    keys(MOVE_EVERY_INPUT);
    keys({"Escape"});
    wait_screen("txconfig_sticks");
    power_off();
    EXPECT_EQ(read_file(data_ / "tx.ini"), before);
}

// The power switch in the middle of a calibration: the old calibration is saved with the
// volume changed before it.
TEST_F(ConfigE2E, PowerOffWhileCalibratingKeepsTheOldCalibration) {
    data_ = make_data_folder();
    write_file(data_ / "tx.ini", tx_ini_with_calibration());
    open_tx_config();
    keys({"Down", "Down", "Down", "Left", "Up", "Return"});
    wait_screen("calibrate_center");
    keys({"Return"});
    keys(MOVE_EVERY_INPUT);
    // AIL left off centre; once its read-out shows it, every move before it was handled too.
    std::vector<uint32_t> centred = screenshot(window_).area(input_field(1));
    keys({"r", "r"});
    wait_for([&](const Picture &s) { return s.area(input_field(1)) != centred; });
    power_off();
    std::string tx = read_file(data_ / "tx.ini");
    EXPECT_NE(tx.find("\nvolume=9\n"), std::string::npos) << tx;
    EXPECT_EQ(calibration_of(tx), calibration_of(tx_ini_with_calibration()));
}

// Centred (the throttle too), every input to both ends, then accepted: the readings are saved
// with their signs.
TEST_F(ConfigE2E, AcceptedCalibrationIsSaved) {
    data_ = make_data_folder();
    write_file(data_ / "tx.ini", tx_ini_with_calibration());
    open_tx_config();
    keys({"Down", "Down", "Return"});
    wait_screen("calibrate_center");
    keys({"q", "q", "q", "q", "q", "Return"});  // the throttle up from its rest to the centre
    const std::string up[6] = {"r", "q", "e", "w", "t", "y"};
    const std::string down[6] = {"f", "a", "d", "s", "g", "h"};
    std::vector<std::string> moves;
    for (int i = 0; i < 6; i++) {
        for (int k = 0; k < 5; k++) moves.push_back(up[i]);
        for (int k = 0; k < 10; k++) moves.push_back(down[i]);
        for (int k = 0; k < 5; k++) moves.push_back(up[i]);
    }
    keys(moves);
    keys({"Return", "Return"});  // the done message, then accepted
    wait_screen("txconfig_sticks");
    power_off();
    std::string expected;
    for (int n = 1; n <= 6; n++) {
        expected += "[calibrate" + std::to_string(n) + "]\n  max=10000\n  min=-10000\n  zero=0\n";
    }
    EXPECT_EQ(calibration_of(read_file(data_ / "tx.ini")), expected);
}

// Timer 1's countdown up by 5 s and one hour added to the permanent timer 2.
TEST_F(ConfigE2E, CountdownAndPermanentTimerAreSaved) {
    data_ = make_data_folder();
    open_model_page(2, "timers_model1");
    keys({"Down", "Down", "Down", "Right"});
    wait_screen("timers_start_0705");
    keys({"Down", "Down", "Down", "Down", "Return"});
    wait_screen("settimer_2");
    keys({"Down", "Right", "Down", "Return"});
    wait_screen("settimer_2_added");
    keys({"Escape"});
    wait_screen("timers_timer2");
    power_off();
    std::string model = read_file(data_ / "models/model1.ini");
    EXPECT_NE(model.find("[timer1]\ntype=countdown\nsrc=THR\nresetsrc=MIX2\ntime=425\n"),
              std::string::npos)
        << model;
    EXPECT_NE(model.find("[timer2]\ntype=permanent\nval=9000000\n"), std::string::npos) << model;
}

// Alarm 1 when the QARO RPM 1 value falls to 250 rpm or below.
TEST_F(ConfigE2E, TelemetryAlarmIsSaved) {
    data_ = make_data_folder();
    open_model_page(3, "telemconfig_model1");
    keys({"Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Down", "Left",
          "Down", "Right", "Right", "Right"});
    wait_screen("telemconfig_rpm_alarm");
    power_off();
    std::string model = read_file(data_ / "models/model1.ini");
    EXPECT_NE(model.find("[telemalarm1]\nsource=RPM1\nabove=1\nvalue=250\n"), std::string::npos)
        << model;
}

// Alarm 4 at or below VOLT1's least reading, which holds as soon as the QARO receiver reports:
// leaving the configuration page, the telemetry monitor comes up by itself.
TEST_F(ConfigE2E, FourthAlarmBringsUpTheTelemetryMonitor) {
    data_ = make_data_folder();
    open_model_page(3, "telemconfig_model1");
    keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Right"});
    keys({"Down", "Left", "Escape"});
    const std::string header = golden("telemmon_qaro").substr(0, (DISPLAY_W + 1) * 11);
    Picture p = wait_for(
        [&](const Picture &s) { return display_art(s).compare(0, header.size(), header) == 0; });
    EXPECT_EQ(display_art(p).substr(0, header.size()), header);
    power_off();
    std::string model = read_file(data_ / "models/model1.ini");
    // The threshold at the value's least.
    EXPECT_NE(model.find("[telemalarm4]\nsource=Volt1\nabove=1\nvalue=2\n"), std::string::npos)
        << model;
}

// Only Timer 1 selected, every second: logging while GEAR is on, then the records in the file.
TEST_F(ConfigE2E, DataLoggerRecordsTheSelectedValue) {
    data_ = make_data_folder();
    open_model_page(5, "datalog_model1");
    // Rate 1 s, "Select" on None, then Timer1 on.
    keys({"Down", "Down", "Left", "Down", "Return", "Down", "Return"});
    wait_screen("datalog_timer1_only");
    std::string title_before = display_art(screenshot(window_)).substr(0, (DISPLAY_W + 1) * 10);
    keys({"z"});  // GEAR1: logging on
    // The title follows the file once records are written.
    wait_for([&](const Picture &s) {
        return display_art(s).compare(0, title_before.size(), title_before) != 0;
    });
    keys({"z"});
    power_off();
    std::string log = read_file(data_ / "datalog.bin");
    ASSERT_EQ(log.size(), 65536u);
    std::string header{"\x03\x0A\x00\x01", 4};
    header += std::string(14, '\0');
    ASSERT_EQ(log.substr(0, 18), header) << "a header: rate 1 s, Timer1 alone";
    // Records of Timer1's countdown, stopped at 7:00: 0xFF, then 420 s as 16 bits.
    size_t at = 18;
    int records = 0;
    while (at + 3 <= log.size() && static_cast<uint8_t>(log[at]) == 0xFF) {
        EXPECT_EQ(log.substr(at, 3), std::string("\xFF\xA4\x01", 3)) << "record " << records;
        at += 3;
        records++;
    }
    EXPECT_GE(records, 1);
    EXPECT_EQ(log.find_first_not_of('\0', at), std::string::npos) << "nothing after the records";
}
}  // namespace
