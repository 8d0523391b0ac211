// The real emulator's screens under a private X server: start-up through the splash to the main
// screen, the menus driven by the cursor keys, quick pages, the timers, the trims, the safety
// dialog and the USB page. The display area is compared with the golden pictures that the
// headless page tests draw; each scenario states its whole key path.
#include <gtest/gtest.h>

#include "tests/main/screen_fixture.h"

namespace {
using namespace e2e;

constexpr int HEADER_H = 11, ROW_H = 10;  // the shipped display settings

// The menu row (0 = the first below the header) drawn as the selection bar, or -1.
int selected_row(const std::string &art) {
    for (int row = 0; (row + 1) * ROW_H + HEADER_H <= DISPLAY_H; row++) {
        int set = 0, total = 0;
        for (int y = HEADER_H + row * ROW_H + 1; y < HEADER_H + (row + 1) * ROW_H - 1; y++) {
            for (int x = 18; x < 31; x++, total++) set += art[y * (DISPLAY_W + 1) + x] == '#';
        }
        if (set * 2 > total) return row;
    }
    return -1;
}

class PagesE2E : public ScreenTest {
  protected:
    // Keys, then waits until the selection bar sits on `row` of a menu with header `header`
    // (the first rows of the golden picture of that menu).
    void keys_to_row(const std::vector<std::string> &names, const std::string &menu, int row) {
        if (!names.empty()) keys(names);
        std::string head = golden(menu).substr(0, (DISPLAY_W + 1) * HEADER_H);
        Picture p = wait_for([&](const Picture &s) {
            std::string art = display_art(s);
            return art.compare(0, head.size(), head) == 0 && selected_row(art) == row;
        });
        EXPECT_EQ(selected_row(display_art(p)), row) << menu;
    }
    // Holds a key down until the display shows `screen`, so that a loaded machine that takes
    // the key events late still sees a long press, and a single one.
    void hold_key_until(const std::string &name, const std::string &screen) {
        std::string id = std::to_string(window_);
        ASSERT_EQ(run({"timeout", "5", "xdotool", "windowfocus", "--sync", id}, display_, nullptr),
                  0);
        ASSERT_EQ(run({"timeout", "5", "xdotool", "keydown", name}, display_, nullptr), 0);
        wait_screen(screen);
        ASSERT_EQ(run({"timeout", "5", "xdotool", "keyup", name}, display_, nullptr), 0);
    }
    fs::path data_;
};

TEST_F(PagesE2E, StartsOnTheSplashThenShowsTheMainScreen) {
    data_ = make_data_folder();
    launch();
    wait_screen("splash");
    wait_screen("main_model1");
}

// Return opens the main menu; Down and Up move and wrap the bar; the model menu scrolls; each
// menu remembers its row; Escape climbs back to the main screen.
TEST_F(PagesE2E, MenusMoveWrapScrollAndRemember) {
    data_ = make_data_folder();
    launch();
    keys({"Escape"});  // any key leaves the splash
    wait_screen("main_model1");
    keys({"Return"});
    wait_screen("menu_main");
    keys_to_row({"Down"}, "menu_main", 1);
    keys_to_row({"Up", "Up"}, "menu_main", 3);  // wraps to "About Norvatex"
    keys_to_row({"Down"}, "menu_main", 0);
    keys({"Return"});
    wait_screen("menu_model");
    keys_to_row({"Down", "Down", "Down", "Down"}, "menu_model", 4);
    std::string before = display_art(screenshot(window_));
    keys({"Down"});  // "Datalog": the list scrolls, the bar stays on the last row
    Picture p = wait_for([&](const Picture &s) { return display_art(s) != before; });
    EXPECT_EQ(selected_row(display_art(p)), 4);
    std::string scrolled = display_art(p);
    keys({"Return"});  // the Datalog page
    wait_screen("datalog_model1");
    keys_to_row({"Escape"}, "menu_model", 4);
    EXPECT_EQ(display_art(screenshot(window_)), scrolled) << "back on the Datalog row";
    keys({"Escape"});
    keys_to_row({}, "menu_main", 0);
    keys({"Down", "Return"});
    wait_screen("menu_transmitter");
    keys_to_row({"Down", "Down"}, "menu_transmitter", 2);
    keys({"Return", "Escape"});  // the telemetry monitor and back
    keys_to_row({}, "menu_transmitter", 2);
    keys({"Escape"});
    keys_to_row({}, "menu_main", 1);
    keys({"Escape"});
    wait_screen("main_model1");
}

// Long Up cycles the plane's quick pages: Mixer, Timers, then the main screen again.
TEST_F(PagesE2E, LongUpCyclesTheQuickPages) {
    data_ = make_data_folder();
    launch();
    keys({"Escape"});
    wait_screen("main_model1");
    hold_key_until("Up", "mixer_list");
    hold_key_until("Up", "timers_model1");
    hold_key_until("Up", "main_model1");
}

// Right starts the timers and Right again stops them; the plane's permanent timer 2 has then
// counted on, and the power switch saves it.
TEST_F(PagesE2E, PermanentTimerRunsFromTheMainScreenAndIsSaved) {
    data_ = make_data_folder();
    launch();
    keys({"Escape"});
    wait_screen("main_model1");
    std::string stopped = display_art(screenshot(window_));
    keys({"Right"});
    // Running: the timers on the screen count on.
    wait_for([&](const Picture &s) { return display_art(s) != stopped; });
    keys({"Right", "backslash"});
    ASSERT_EQ(wait_exit(20s), 0);
    std::string model = read_file(data_ / "models/model1.ini");
    size_t at = model.find("[timer2]\ntype=permanent\nval=");
    ASSERT_NE(at, std::string::npos) << model;
    long val = std::stol(model.substr(at + 28));
    EXPECT_GT(val, 5400000);
}

// TRIMRV+ (Shift+e) moves trim 2 on the main screen, in the main menu, in the model menu and
// on the model setup page.
TEST_F(PagesE2E, TrimButtonsWorkOnEveryPage) {
    data_ = make_data_folder();
    launch();
    keys({"Escape"});
    wait_screen("main_model1");
    keys({"shift+e", "Return", "shift+e", "Return", "shift+e", "Return", "shift+e"});
    wait_screen("model_setup");
    keys({"backslash"});
    ASSERT_EQ(wait_exit(20s), 0);
    std::string model = read_file(data_ / "models/model1.ini");
    EXPECT_NE(model.find("[trim2]\nsrc=RIGHT_V\npos=TRIMRV+\nneg=TRIMRV-\nvalue=4,"),
              std::string::npos)
        << model;
}

// With GEAR required at its other position, the start-up safety dialog holds the radio and the
// splash; flipping GEAR releases both.
TEST_F(PagesE2E, SafetyDialogUntilTheSwitchIsSafe) {
    data_ = make_data_folder();
    std::string model = read_file(data_ / "models/model1.ini");
    size_t at = model.find("[safety]\nAuto=min\n");
    ASSERT_NE(at, std::string::npos);
    model.insert(at + 18, "GEAR0=min\n");
    // Unused Ch7 follows AIL at a servo speed that takes 3.75 s for 60 % of throw, Ch8 at once:
    // a clock the test can watch on the read-outs.
    at = model.find("[trim1]\n");
    ASSERT_NE(at, std::string::npos);
    model.insert(at,
                 "[channel7]\nspeed=1\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch7\n\n"
                 "[channel8]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch8\n\n");
    write_file(data_ / "models/model1.ini", model);
    launch();
    wait_screen("startup_safety");
    keys({"r", "r", "r"});
    wait_for([](const Picture &s) {
        return s.area(channel_field(8)) != s.area(channel_field(9)) &&
               s.area(channel_field(7)) == s.area(channel_field(8));
    });
    EXPECT_EQ(display_art(screenshot(window_)), golden("startup_safety")) << "held";
    keys({"z"});
    wait_screen("splash");
    keys({"z"});  // GEAR back: the check was at the start only
    wait_screen("main_model1");
}

// A model without a fixed ID binds at the start: the countdown shows over the splash, and
// Return stops the binding.
TEST_F(PagesE2E, BindingDialogAtTheStartOfAModelWithoutFixedId) {
    data_ = make_data_folder();
    std::string model = read_file(data_ / "models/model1.ini");
    size_t at = model.find("fixed_id=10101\n");
    ASSERT_NE(at, std::string::npos);
    model.erase(at, 15);
    write_file(data_ / "models/model1.ini", model);
    launch();
    wait_screen("startup_binding");
    keys({"Return"});
    wait_screen("splash");
    wait_screen("main_model1");
}

// The USB page: a trim moved before, so the model has changed; Return saves it and turns the
// drive on; the file is changed on disk meanwhile; Return again turns the drive off and reads
// the model back, whose new name the main screen then shows.
TEST_F(PagesE2E, UsbPageSavesAndReloadsTheModelChangedOnDisk) {
    data_ = make_data_folder();
    launch();
    keys({"Escape"});
    wait_screen("main_model1");
    keys({"shift+e", "Return", "Down", "Down", "Return"});
    wait_screen("usb");
    keys({"Return"});
    wait_screen("usb_on");
    // The screen shows "on" first; the save follows at once.
    const std::string saved_trim = "[trim2]\nsrc=RIGHT_V\npos=TRIMRV+\nneg=TRIMRV-\nvalue=1,";
    std::string model;
    for (auto end = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < end && model.find(saved_trim) == std::string::npos;
         std::this_thread::sleep_for(20ms)) {
        model = read_file(data_ / "models/model1.ini");
    }
    ASSERT_NE(model.find(saved_trim), std::string::npos) << "saved while the drive is on:\n"
                                                         << model;
    write_file(data_ / "models/model1.ini", "name=Changed\n" + model.substr(model.find('\n') + 1));
    keys({"Return"});
    wait_screen("usb");
    keys({"Escape", "Escape"});
    // The model's name in the top rows of the main screen.
    std::string top = golden("main_changed").substr(0, (DISPLAY_W + 1) * 10);
    Picture p =
        wait_for([&](const Picture &s) { return display_art(s).compare(0, top.size(), top) == 0; });
    EXPECT_EQ(display_art(p).substr(0, top.size()), top);
}
}  // namespace
