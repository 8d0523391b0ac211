// The real emulator binary under a private X server, driven by real key events: what a user sees
// in its window and what it leaves in the data folder.
#include <gtest/gtest.h>

#include "display/lcd.h"
#include "display/lcd_image.h"
#include "tests/main/emulator_fixture.h"
#include "tests/main/recording.h"

namespace {
using namespace e2e;

// Without a data folder the emulator shows the USB symbol and waits for power-off: the display
// area must be the frame buffer with every pixel a 2x2 block, set black and clear grey.
TEST_F(EmulatorTest, DisplayAreaIsTheFrameBufferDoubled) {
    LCD_Clear(0);
    LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    int set_pixels = 0;
    for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; i++) set_pixels += lcd.framebuffer[i * 3] == 0;
    ASSERT_GT(set_pixels, 0) << "the picture has set and clear pixels";

    launch();
    auto shows_frame_buffer = [](const Picture &p) {
        for (int y = 0; y < LCD_HEIGHT * 2; y++) {
            for (int x = 0; x < LCD_WIDTH * 2; x++) {
                const uint8_t *fb = &lcd.framebuffer[((y / 2) * LCD_WIDTH + x / 2) * 3];
                uint32_t expected = (fb[0] << 16) | (fb[1] << 8) | fb[2];
                if (p.at(IMAGE_X + x, IMAGE_Y + y) != expected) return false;
            }
        }
        return true;
    };
    Picture p = wait_for(shows_frame_buffer);
    EXPECT_EQ(p.w, WINDOW_W);
    EXPECT_EQ(p.h, WINDOW_H);
    EXPECT_TRUE(shows_frame_buffer(p));

    keys({"backslash"});
    EXPECT_EQ(wait_exit(20s), 0);
    EXPECT_EQ(snapshot(home_).size(), 1u) << "USB mode writes nothing but our log";
}

// In USB mode (here: no data folder, so the working folder stays where the program started)
// nothing was read; "Save & Exit" must not write the empty settings and model over files that
// lie where they would go.
TEST_F(EmulatorTest, SaveAndExitInUsbModeWritesNothing) {
    write_file(home_ / "tx.ini", "mode=3\n");
    fs::create_directories(home_ / "models");
    write_file(home_ / "models/default.ini", "name=Default\n");
    auto before = snapshot(home_);
    launch();
    wait_for([](const Picture &p) {  // the USB symbol is up: start-up has stopped there
        for (int x = 0; x < LCD_WIDTH * 2; x++) {
            for (int y = 0; y < LCD_HEIGHT * 2; y++) {
                if (p.at(IMAGE_X + x, IMAGE_Y + y) == 0) return true;
            }
        }
        return false;
    });
    close_window();
    Window question = find_window(window_);
    ASSERT_NE(question, 0u) << "no question appeared";
    keys({"Escape"}, question);  // the first button, "Save & Exit"
    ASSERT_EQ(wait_exit(20s), 0);
    auto after = snapshot(home_);
    after.erase("emulator.log");
    EXPECT_EQ(after, before);
}

TEST_F(EmulatorTest, StickKnobAndSwitchKeysMoveTheReadouts) {
    make_data_folder();
    launch();
    // At rest in stick mode 2: the throttle (input 2) at -100 %, the other sticks centred.
    Picture p = wait_for([](const Picture &s) {
        return s.area(input_field(1)) == s.area(input_field(3)) &&
               s.area(input_field(1)) != s.area(input_field(2));
    });
    const auto centre = p.area(input_field(1));
    const auto minus_full = p.area(input_field(2));
    const auto plus_full = p.area(input_field(7));  // RUD DR0 starts on
    EXPECT_EQ(p.area(input_field(4)), centre);
    EXPECT_EQ(p.area(input_field(5)), centre);
    EXPECT_EQ(p.area(input_field(8)), minus_full);

    // Seven steps down from the centre: the level stops at the bottom.
    p = keys_then_sync({"f", "f", "f", "f", "f", "f", "f"});
    EXPECT_EQ(p.area(input_field(1)), minus_full);
    // Eleven steps up reach the top and stay there.
    p = keys_then_sync({"r", "r", "r", "r", "r", "r", "r", "r", "r", "r", "r", "r"});
    EXPECT_EQ(p.area(input_field(1)), plus_full);
    // One step of the knob: 20 %, which no other read-out shows.
    p = keys_then_sync({"t"});
    EXPECT_NE(p.area(input_field(5)), centre);
    EXPECT_NE(p.area(input_field(5)), plus_full);

    // MIX: one press moves to position 1, three return to position 0.
    p = keys_then_sync({"b"});
    EXPECT_EQ(p.area(input_field(15)), minus_full);
    EXPECT_EQ(p.area(input_field(16)), plus_full);
    EXPECT_EQ(p.area(input_field(17)), minus_full);
    p = keys_then_sync({"b", "b"});
    EXPECT_EQ(p.area(input_field(15)), plus_full);
    EXPECT_EQ(p.area(input_field(16)), minus_full);

    // RUD DR flips its two positions.
    p = keys_then_sync({"x"});
    EXPECT_EQ(p.area(input_field(7)), minus_full);
    EXPECT_EQ(p.area(input_field(8)), plus_full);

    // Shift with a stick key presses a trim button instead of moving the stick.
    p = keys_then_sync({"shift+q"});
    EXPECT_EQ(p.area(input_field(2)), minus_full);
    p = keys_then_sync({"q"});
    EXPECT_NE(p.area(input_field(2)), minus_full);
}

struct StickMode {
    const char *name;
    const char *tx_ini;  // null: none, the default mode 2
    int throttle;        // input resting at -100 %
};
class RestPosition : public EmulatorTest, public ::testing::WithParamInterface<StickMode> {};

// The sticks rest centred except the throttle, which sits at the bottom on the side that the
// stick mode puts it.
TEST_P(RestPosition, FollowsTheStickMode) {
    fs::path data = make_data_folder();
    if (GetParam().tx_ini) std::ofstream(data / "tx.ini") << GetParam().tx_ini;
    launch();
    int throttle = GetParam().throttle;
    int other = throttle == 2 ? 3 : 2;
    Picture p = wait_for([&](const Picture &s) {
        return s.area(input_field(throttle)) == s.area(input_field(8)) &&  // RUD DR1: -100 %
               s.area(input_field(other)) != s.area(input_field(8));
    });
    for (int input : {1, 4, 5, 6}) {
        EXPECT_EQ(p.area(input_field(input)), p.area(input_field(other))) << "input " << input;
    }
    EXPECT_NE(p.area(input_field(other)), p.area(input_field(throttle)));
}
INSTANTIATE_TEST_SUITE_P(
    Modes, RestPosition,
    ::testing::Values(StickMode{"Default", nullptr, 2}, StickMode{"Mode1", "mode=1\n", 3},
                      StickMode{"Mode3", "mode=3\n", 3}, StickMode{"Mode4", "mode=4\n", 2}),
    [](const ::testing::TestParamInfo<StickMode> &mode) { return std::string(mode.param.name); });

// A click into a read-out does not take the keys away from the emulator.
TEST_F(EmulatorTest, MouseClickLeavesTheKeysWithTheWindow) {
    make_data_folder();
    launch();
    Picture p = wait_for([](const Picture &s) {
        return s.area(input_field(3)) != s.area(input_field(2));  // sticks at rest
    });
    const auto centre = p.area(input_field(3));
    Rect field = input_field(3);
    std::string id = std::to_string(window_);
    ASSERT_EQ(run({"xdotool", "mousemove", "--window", id, std::to_string(field.x + 10),
                   std::to_string(field.y + 5), "click", "1"},
                  display_, nullptr),
              0);
    p = keys_then_sync({"w"});
    EXPECT_NE(p.area(input_field(4)), centre);
}

class PowerOffKey : public EmulatorTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(PowerOffKey, EndsTheProgramWithStatusZero) {
    make_data_folder();
    launch();
    keys({GetParam()});
    EXPECT_EQ(wait_exit(20s), 0);
}
INSTANTIATE_TEST_SUITE_P(Keys, PowerOffKey, ::testing::Values("backslash", "apostrophe"));

// With "music_shutdown" set the power switch plays the shutdown tune and waits for it: the sound
// card has played the whole tune, note for note, when the program has ended.
TEST_F(EmulatorTest, PowerOffWithTheShutdownTuneWaitsForIt) {
    fs::path data = make_data_folder();
    std::ofstream(data / "tx.ini") << "music_shutdown=1\nvolume=10\n";
    recording::record_into(home_);
    launch();
    keys_then_sync({});
    keys({"backslash"});
    EXPECT_EQ(wait_exit(20s), 0);

    // Every tune opens the recording afresh: what it holds is the last one played.
    auto expected = recording::tune_in_file(data / "media/sound.ini", "shutdown");
    auto runs = recording::steady_runs(recording::read_recording(home_ / "out.raw"));
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE("note " + std::to_string(i + 1));
        EXPECT_NEAR(runs[i].frequency, expected[i].frequency, expected[i].frequency * 0.03);
        EXPECT_NEAR(runs[i].seconds, expected[i].seconds, expected[i].seconds * 0.05);
    }
}

// Closing the window asks whether to save; "Exit" (the dialog's default button) leaves every
// file as it was.
TEST_F(EmulatorTest, ClosingWithExitWritesNothing) {
    fs::path data = make_data_folder();
    auto before = snapshot(data);
    launch();
    keys_then_sync({"r", "b", "x"});
    close_window();
    Window question = find_window(window_);
    ASSERT_NE(question, 0u) << "no question appeared";
    EXPECT_EQ(wait_exit(300ms), -1) << "the program waits for an answer";
    keys({"Return"}, question);
    EXPECT_EQ(wait_exit(20s), 0);
    EXPECT_EQ(snapshot(data), before);
}
}  // namespace
