// Golden pictures of screens that the end-to-end tests of the real window compare with: the
// start-up safety dialog over the splash, the USB page with the drive on,
// and the main screen of a renamed model.
#include <gtest/gtest.h>

#include "pages/advanced/mixer_page.h"
#include "tests/pages/page_fixture.h"

namespace {
using ScreensTest = PageTest;

// The mixer list of the plane, as its quick page opens it.
TEST_F(ScreensTest, MixerList) {
    show(PG_MIXER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/mixer_list.txt"));
}

// The editor in each layout on the plane's channels (Ch4 "Simple", Ch1 "Expo&DR", Ch3 "Complex"
// with its bar graph), the curve editor on Ch3's 5-point curve and the limits editor of Ch3.
TEST_F(ScreensTest, MixerEditorLayouts) {
    show(PG_MIXER);
    struct Case {
        unsigned channel;
        const char *golden;
    };
    for (const Case &c :
         {Case{3, "mixer_simple"}, Case{0, "mixer_expo_dr"}, Case{2, "mixer_complex"}}) {
        ASSERT_TRUE(MIXPAGE_OpenEditor(c.channel));
        MIXPAGE_ChangeTemplate(1);
        GUI_DrawScreen();
        EXPECT_TRUE(headless::MatchesGolden(std::string("pages/golden/") + c.golden + ".txt"))
            << c.golden;
    }
    MIXPAGE_EditCurves(0, [] { MIXPAGE_ChangeTemplate(1); });
    GUI_DrawScreen();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/mixer_curve.txt"));
    click(BUT_EXIT);
    click(BUT_EXIT);
    MIXPAGE_State()->setup.channel = 2;
    MIXPAGE_EditLimits();
    GUI_DrawScreen();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/mixer_limits.txt"));
}

TEST_F(ScreensTest, SafetyDialogOverTheSplash) {
    Model.safety[SRC_GEAR0] = SAFE_MIN;
    PROTOCOL_InitModules();
    GUI_DrawScreen();
    tick();
    ASSERT_EQ(dialog_text(), "GEAR0 is 100%,\nsafe value = -100%");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/startup_safety.txt"));
}

// A model without a fixed ID binds at every start: the countdown over the splash.
TEST_F(ScreensTest, BindingDialogOverTheSplash) {
    Model.fixed_id = 0;
    PROTOCOL_InitModules();
    GUI_DrawScreen();
    ASSERT_TRUE(PROTOCOL_Binding()) << "QARO binds at a start without a fixed ID";
    for (int i = 0; i < 40 && dialog_text().find("\n9 seconds") == std::string::npos; i++) tick();
    EXPECT_EQ(dialog_text(), "Binding Trainer p...\nPress ENT to stop\n9 seconds left");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/startup_binding.txt"));
    EXPECT_EQ(PAGE_GetID(), PG_SPLASH);
}

TEST_F(ScreensTest, UsbDriveOn) {
    show(PG_USB);
    scan(CHAN_ButtonMask(BUT_ENTER));
    headless::schedule_buttons(100, CHAN_ButtonMask(BUT_ENTER));
    headless::schedule_buttons(200, 0);
    scan(0);  // draws and presents the "on" screen, then waits for Enter
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/usb_on.txt"));
}

TEST_F(ScreensTest, MainScreenOfARenamedModel) {
    std::string file = folder_->read("models/model1.ini");
    folder_->write("models/model1.ini", "name=Changed\n" + file.substr(file.find('\n') + 1));
    load_model(1);
    show(PG_MAIN);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/main_changed.txt"));
}
}  // namespace
