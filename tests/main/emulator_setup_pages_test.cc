// The model setup page, its file chooser and the range test on the real window: each scenario
// drives the keys from the main screen and checks the data folder after power-off.
#include <gtest/gtest.h>

#include "tests/main/display_art.h"
#include "tests/main/emulator_fixture.h"

namespace {
using namespace e2e;

class SetupPagesE2E : public EmulatorTest {
  protected:
    // Generous: only a hung emulator should reach it, also under the sanitizers.
    static constexpr auto LIMIT = 60s;

    void wait_screen(const std::string &name) {
        std::string want = golden(name);
        ASSERT_FALSE(want.empty()) << name;
        auto deadline = std::chrono::steady_clock::now() + LIMIT;
        std::string art;
        while (std::chrono::steady_clock::now() < deadline) {
            art = display_art(screenshot(window_));
            if (art == want) return;
            std::this_thread::sleep_for(20ms);
        }
        FAIL() << "the display does not show " << name << ":\n" << art;
    }
    // From the start to the model menu: splash, main screen, main menu, model menu.
    void open_model_menu() {
        data_ = make_data_folder();
        launch();
        keys({"Escape"});
        wait_screen("main_model1");
        keys({"Return"});
        wait_screen("menu_main");
        keys({"Return"});
        wait_screen("menu_model");
    }
    // From the start to the model setup page: the model menu's first row.
    void open_model_setup() {
        open_model_menu();
        keys({"Return"});
        wait_screen("model_setup");
    }
    // Every key before it handled, then the power switch; the saved files are then complete.
    void power_off(const std::vector<std::string> &names) {
        keys_then_sync(names);
        keys({"backslash"});
        ASSERT_EQ(wait_exit(LIMIT), 0) << log();
    }
    // From the start to the layout editor: the model menu's last row.
    void open_layout() {
        open_model_menu();
        keys({"Down", "Down", "Down", "Down", "Down", "Down", "Return"});
        wait_screen("layout_list");
    }
    // 100mW on the model page, then the range test of the transmitter menu started.
    void start_range_test() {
        open_model_setup();
        keys_then_sync({"Down", "Down", "Down", "Down", "Left", "Escape", "Escape"});
        wait_screen("menu_main");
        keys({"Down", "Return"});
        wait_screen("menu_transmitter");
        keys({"Down", "Down", "Down", "Return"});
        wait_screen("range");
        keys({"Return"});
        wait_screen("range_running");  // reduced to 100uW from 100mW
    }
    std::string model(int n) {
        return read_file(data_ / ("models/model" + std::to_string(n) + ".ini"));
    }
    fs::path data_;
};

// Enter on the name opens the keyboard on Q: Q types a "q", Up and Left reach DONE.
TEST_F(SetupPagesE2E, RenamesTheModelOnTheKeyboard) {
    open_model_setup();
    power_off({"Down", "Return", "Return", "Up", "Left", "Return"});
    EXPECT_NE(model(1).find("name=Trainer planeq\n"), std::string::npos) << model(1);
}

TEST_F(SetupPagesE2E, LoadsAnotherModel) {
    open_model_setup();
    keys({"Return"});
    wait_screen("model_load");
    power_off({"Down", "Return"});
    EXPECT_NE(read_file(data_ / "tx.ini").find("current_model=2\n"), std::string::npos)
        << read_file(data_ / "tx.ini");
}

// Copy To on the free place after model 3 writes model 4 and makes it current.
TEST_F(SetupPagesE2E, CopiesToANewNumber) {
    open_model_setup();
    power_off({"Right", "Return", "Down", "Down", "Down", "Down", "Return"});
    EXPECT_NE(model(4).find("name=Trainer plane\n"), std::string::npos) << model(4);
    EXPECT_NE(read_file(data_ / "tx.ini").find("current_model=4\n"), std::string::npos);
}

// Reset asks first: Exit cancels and keeps the model; Enter on Ok (Up from Cancel) resets it.
TEST_F(SetupPagesE2E, ResetsTheModelAfterTheQuestion) {
    open_model_setup();
    power_off({"Right", "Right", "Right", "Return", "Escape", "Return", "Up", "Return"});
    std::string m = model(1);
    EXPECT_NE(m.find("name=Model1\n"), std::string::npos) << m;
    EXPECT_EQ(m.find("Trainer plane"), std::string::npos) << m;
}

// With the multicopter template alone in its folder: Template.., Enter, Ok (Up from Cancel).
TEST_F(SetupPagesE2E, AppliesATemplate) {
    data_ = make_data_folder();
    for (const char *name : {"glider.ini", "heli.ini", "heli_std.ini", "plane.ini"})
        fs::remove(data_ / "template" / name);
    launch();
    keys({"Escape"});
    wait_screen("main_model1");
    keys({"Return", "Return", "Return"});
    wait_screen("model_setup");
    power_off({"Right", "Right", "Return", "Down", "Return", "Up", "Return"});
    EXPECT_NE(model(1).find("type=multi\n"), std::string::npos) << model(1);
}

// The protocol row: Right four times from QARO is DSM2; Enter opens its options, where
// Telemetry goes from Off to On.
TEST_F(SetupPagesE2E, ChoosesAProtocolAndAnOption) {
    open_model_setup();
    power_off({"Down", "Down", "Down", "Down", "Down", "Down", "Right", "Right", "Right", "Right",
               "Return", "Right", "Escape"});
    std::string m = model(1);
    EXPECT_NE(m.find("protocol=DSM2\n"), std::string::npos) << m;
    EXPECT_NE(m.find("[protocol_opts]\nTelemetry=On\n"), std::string::npos) << m;
}

// 100mW chosen on the model page; the range test runs at 100uW when the power is switched off
// or the window is closed with "Save & Exit", and the file keeps 100mW.
TEST_F(SetupPagesE2E, RangeTestPowerIsNeverSaved) {
    start_range_test();
    power_off({});
    std::string m = model(1);
    EXPECT_NE(m.find("tx_power=100mW\n"), std::string::npos) << m;
}

TEST_F(SetupPagesE2E, RangeTestPowerIsNotSavedByClosingTheWindow) {
    start_range_test();
    close_window();
    Window question = find_window(window_);
    ASSERT_NE(question, 0u) << "no question appeared";
    keys({"Escape"}, question);  // the first button, "Save & Exit"
    ASSERT_EQ(wait_exit(LIMIT), 0) << log();
    std::string m = model(1);
    EXPECT_NE(m.find("tx_power=100mW\n"), std::string::npos) << m;
}

// Box1 (the Big-box of Timer1): Left to None, Left to Delete, Enter. Then ten selectable
// objects down (a toggle row has two) to the first quick page: Right from Mixer is Model setup.
TEST_F(SetupPagesE2E, DeletesALayoutElementAndChangesAQuickPage) {
    open_layout();
    power_off({"Left", "Left", "Return", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
               "Down", "Down", "Down", "Right"});
    std::string m = model(1);
    EXPECT_EQ(m.find("Big-box=8,12,Timer1"), std::string::npos) << m;
    EXPECT_NE(m.find("Small-box=8,28,Timer2"), std::string::npos) << m;
    EXPECT_NE(m.find("quickpage1=Model setup\n"), std::string::npos) << m;
}

// The toggle row (the third) has its caption as a button, which opens the chooser on Revert;
// Right three times reaches icon 2.
TEST_F(SetupPagesE2E, GivesAToggleAnotherIcon) {
    open_layout();
    keys({"Down", "Down", "Return"});
    wait_screen("toggle_icons");
    power_off({"Right", "Right", "Right", "Return", "Escape"});
    std::string m = model(1);
    EXPECT_NE(m.find("Toggle=60,50,2,2,0,GEAR\n"), std::string::npos) << m;
}
}  // namespace
