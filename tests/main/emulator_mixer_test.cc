// The mixer, trims and standard-mode pages in the real emulator under a private X server,
// driven by key presses from the main screen; each scenario powers off and reads the model
// file that the power-off saved.
#include <gtest/gtest.h>

#include "tests/main/display_art.h"
#include "tests/main/emulator_fixture.h"

namespace {
using namespace e2e;

// One section of a model file: from its header up to the next header that is not a mixer line.
std::string section(const std::string &file, const std::string &header) {
    size_t at = file.find(header + "\n");
    if (at == std::string::npos) return "";
    size_t end = at + header.size() + 1;
    for (;;) {
        size_t next = file.find("\n[", end - 1);
        if (next == std::string::npos) return file.substr(at);
        if (file.compare(next + 1, 7, "[mixer]") != 0) return file.substr(at, next + 1 - at);
        end = next + 8;
    }
}

class MixerE2E : public EmulatorTest {
  protected:
    // From the splash to the model menu's row `row` (0 the first), which is opened.
    void open_model_menu_row(int row) {
        std::string splash = golden("splash");
        wait_for([&](const Picture &p) { return display_art(p) == splash; });
        keys({"Escape"});
        wait_for([&](const Picture &p) {
            std::string art = display_art(p);
            return !art.empty() && art != splash;
        });
        keys_then_sync({"Return", "Return"});
        for (int i = 0; i < row; i++) keys_then_sync({"Down"});
        keys_then_sync({"Return"});
    }
    std::string power_off_and_read() {
        keys({"backslash"});
        EXPECT_EQ(wait_exit(60s), 0);
        return read_file(data_ / "models/model1.ini");
    }
    void step(const std::string &key, int times) {
        for (int i = 0; i < times; i++) keys_then_sync({key});
    }
    fs::path data_;
};

// Ch4's name opens its limits: "Reverse" and "Fail-safe" are pressed.
TEST_F(MixerE2E, ReverseAndFailSafeInTheLimitsEditor) {
    data_ = make_data_folder();
    launch();
    open_model_menu_row(1);  // "Mixer"
    step("Down", 6);         // Ch4's name
    keys_then_sync({"Return", "Down", "Return", "Down", "Return", "Left", "Left"});
    std::string ch4 = section(power_off_and_read(), "[channel4]");
    EXPECT_NE(ch4.find("reverse=1\n"), std::string::npos) << ch4;
    EXPECT_NE(ch4.find("failsafe=-2\n"), std::string::npos) << ch4;
}

// Ch2's lines 1 and 2 change places through the editor's "Page" and the reorder screen.
TEST_F(MixerE2E, SwapTwoLinesOfAComplexChannel) {
    data_ = make_data_folder();
    launch();
    open_model_menu_row(1);
    step("Down", 3);                                     // Ch2's template
    keys_then_sync({"Return", "Down", "Down", "Down"});  // "Save", "Mixers", "Page"
    keys_then_sync({"Return", "Down", "Return"});        // "Dn"
    step("Down", 5);                                     // "Save" of the reorder screen
    keys_then_sync({"Return", "Up", "Up", "Return"});    // from "Page" up to "Save" of the editor
    std::string ch2 = section(power_off_and_read(), "[channel2]");
    size_t first = ch2.find("[mixer]\n");
    ASSERT_NE(first, std::string::npos) << ch2;
    EXPECT_EQ(ch2.find("[mixer]\nsrc=AIL\ndest=Ch2\nswitch=AIL DR1\n"), first) << ch2;
    EXPECT_NE(ch2.find("points=25,25"), std::string::npos) << ch2;
}

// The mid rate of Ch1 goes from 70 % to 65 %; point 2 of Ch3's throttle curve from -40 to -37.
TEST_F(MixerE2E, DualRateAndCurvePoint) {
    data_ = make_data_folder();
    launch();
    open_model_menu_row(1);
    step("Down", 1);  // Ch1's template
    keys_then_sync({"Return"});
    step("Down", 8);  // "Save" ... "Scale1"
    step("Left", 5);
    keys_then_sync({"Up"});
    step("Up", 6);  // back to "Save"
    keys_then_sync({"Return"});
    step("Down", 4);  // Ch3's template from Ch1's
    keys_then_sync({"Return"});
    step("Down", 7);  // "Save", "Mixers", "Page", "Switch", "Mux", "Src", the curve
    keys_then_sync({"Return"});
    step("Down", 3);  // "Point"
    keys_then_sync({"Right", "Down", "Right", "Right", "Right"});
    keys_then_sync({"Up", "Up", "Up", "Return"});  // "Save" of the curve editor
    step("Up", 6);                                 // from the curve back up to "Save" of the editor
    keys_then_sync({"Return"});
    std::string model = power_off_and_read();
    std::string ch1 = section(model, "[channel1]");
    EXPECT_NE(ch1.find("switch=ELE DR1\nscalar=65\n"), std::string::npos) << ch1;
    std::string ch3 = section(model, "[channel3]");
    EXPECT_NE(ch3.find("points=-100,-37,10,60,100\n"), std::string::npos) << ch3;
}

// A long press of R+ (Shift+y) on the list opens the channel order: Ch1 goes down one place,
// and the two channels change places with their lines and limits.
TEST_F(MixerE2E, SwapTwoChannelsWithALongPressOfRPlus) {
    data_ = make_data_folder();
    launch();
    open_model_menu_row(1);
    std::string id = std::to_string(window_);
    ASSERT_EQ(run({"timeout", "5", "xdotool", "windowfocus", "--sync", id}, display_, nullptr), 0);
    ASSERT_EQ(
        run({"timeout", "5", "xdotool", "keydown", "shift+y", "sleep", "0.8", "keyup", "shift+y"},
            display_, nullptr),
        0);
    keys_then_sync({"Down", "Return"});  // "Dn"
    step("Down", 3);                     // the copy selector, "Copy To", "Save"
    keys_then_sync({"Return"});
    std::string model = power_off_and_read();
    std::string ch1 = section(model, "[channel1]");
    EXPECT_NE(ch1.find("reverse=1\n"), std::string::npos) << ch1;
    EXPECT_NE(ch1.find("template=complex\n"), std::string::npos) << ch1;
    EXPECT_NE(ch1.find("[mixer]\nsrc=AIL\ndest=Ch1\n"), std::string::npos) << ch1;
    std::string ch2 = section(model, "[channel2]");
    EXPECT_NE(ch2.find("template=expo_dr\n"), std::string::npos) << ch2;
    EXPECT_NE(ch2.find("switch=ELE DR1\nscalar=70\n"), std::string::npos) << ch2;
    EXPECT_EQ(ch2.find("reverse=1"), std::string::npos) << ch2;
}

// The plane's trim 1: step 0.2 in the list, then TRIMRH- as its up button in the editor.
TEST_F(MixerE2E, TrimStepAndButton) {
    data_ = make_data_folder();
    launch();
    open_model_menu_row(4);  // "Trims"
    keys_then_sync({"Down", "Right", "Up", "Return"});
    keys_then_sync({"Down", "Down", "Down", "Right"});
    keys_then_sync({"Up", "Up", "Up", "Up", "Return"});  // "Save"
    std::string trim1 = section(power_off_and_read(), "[trim1]");
    EXPECT_NE(trim1.find("pos=TRIMRH-\n"), std::string::npos) << trim1;
    EXPECT_NE(trim1.find("step=2\n"), std::string::npos) << trim1;
}

// A helicopter in standard mode: Ch1 is reversed on the "Reverse" page.
TEST_F(MixerE2E, StandardModeReverse) {
    data_ = make_data_folder();
    std::string tmpl = read_file(data_ / "template/heli_std.ini");
    tmpl = tmpl.substr(tmpl.find('\n') + 1);
    write_file(data_ / "models/model1.ini",
               "name=Std heli\n" + tmpl + "[radio]\nprotocol=DSMX\nnum_channels=8\n");
    launch();
    open_model_menu_row(1);  // "Reverse"
    keys_then_sync({"Right"});
    std::string ch1 = section(power_off_and_read(), "[channel1]");
    EXPECT_NE(ch1.find("reverse=1\n"), std::string::npos) << ch1;
}
// The shipped helicopter is switched into standard mode on its model page (Up wraps to the
// last row, "Mixer mode"; Ok of the reset question brings in the standard template); the model
// menu then leads to the standard pages, where Ch1 is reversed.
TEST_F(MixerE2E, StandardModeEnteredOnTheModelPage) {
    data_ = make_data_folder();
    std::string heli = read_file(data_ / "models/model2.ini");
    size_t safety = heli.find("[safety]\n");  // its start-up check would hold the splash
    ASSERT_NE(safety, std::string::npos);
    heli.erase(safety, heli.find("\n[", safety + 1) + 1 - safety);
    write_file(data_ / "models/model1.ini", heli);
    launch();
    open_model_menu_row(0);  // "Model setup"
    keys_then_sync({"Up", "Right", "Up", "Return", "Escape", "Down", "Return", "Right"});
    std::string file = power_off_and_read();
    EXPECT_NE(file.find("mixermode=Standard\n"), std::string::npos) << file;
    std::string ch1 = section(file, "[channel1]");
    EXPECT_NE(ch1.find("reverse=1\n"), std::string::npos) << ch1;
}
}  // namespace
