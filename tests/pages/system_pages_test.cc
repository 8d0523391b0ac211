// The language chooser, the about, splash and USB pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "display/lcd_image.h"
#include "pages/dialogs.h"
#include "tests/pages/page_fixture.h"

namespace {
using SplashTest = PageTest;

TEST_F(SplashTest, MovesOnAfterTheDelay) {
    ASSERT_EQ(Transmitter.splash_delay, 35);
    GUI_RefreshScreen();
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/splash.txt"));
    ticks(35);  // the first tick starts the countdown
    EXPECT_EQ(PAGE_GetID(), PG_SPLASH);
    ticks(2);
    EXPECT_EQ(PAGE_GetID(), PG_MAIN);
}

TEST_F(SplashTest, ADelayOfZeroSkipsIt) {
    Transmitter.splash_delay = 0;
    PAGE_Init();
    EXPECT_EQ(PAGE_GetID(), PG_MAIN);
}

TEST_F(SplashTest, AnyButtonSkipsIt) {
    click(BUT_DOWN);
    EXPECT_EQ(PAGE_GetID(), PG_MAIN);
}

// A start-up dialog holds the countdown; it starts over once the dialog has gone.
TEST_F(SplashTest, CountdownStartsAfterAStartUpDialog) {
    tick();
    PAGE_ShowWarning(nullptr, "Start-up");
    ticks(50);
    EXPECT_EQ(PAGE_GetID(), PG_SPLASH);
    click(BUT_ENTER);  // closes the warning; the splash sees no button of it
    EXPECT_EQ(PAGE_GetID(), PG_SPLASH);
    ticks(30);
    EXPECT_EQ(PAGE_GetID(), PG_SPLASH) << "3.5 s after the dialog, not after the start";
    ticks(7);
    EXPECT_EQ(PAGE_GetID(), PG_MAIN);
}

TEST_F(SplashTest, APictureTooWideIsLeftOut) {
    // Pictures are cached by name: each replaced file is forgotten, as after a USB session.
    folder_->write("media/splash.bmp", folder_->read("modelico/plane.bmp"));  // 52 x 36
    LCD_ResetImageCache();
    PAGE_Init();
    ASSERT_EQ(objects().size(), 2u);
    EXPECT_EQ(objects()[0]->box.x, (128 - 52) / 2);

    // 128 pixels wide: not shown, the version still is.
    std::string bmp = folder_->read("media/splash.bmp");
    bmp[18] = static_cast<char>(128);
    folder_->write("media/splash.bmp", bmp);
    LCD_ResetImageCache();
    PAGE_Init();
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(text_of(objects()[0]), "emu_qaro10-v5.0.0-2019-08-26");
}

using AboutTest = PageTest;

TEST_F(AboutTest, ShowsTheVersionAndExitsToTheMenu) {
    show(PG_MENU, 0);
    clicks(BUT_DOWN, 3);
    click(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PG_ABOUT);
    EXPECT_EQ(header_text(), "About Norvatex");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/about.txt"));
    click(BUT_DOWN);
    EXPECT_EQ(PAGE_GetID(), PG_ABOUT);
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    EXPECT_EQ(selected_text(), "About Norvatex");
}

class LanguageTest : public PageTest {
  protected:
    static void done_cb(int8_t) { done_calls++; }
    void open() {
        done_calls = 0;
        show(PG_MAIN);
        PAGE_SetModal(1);
        LANGPage_Select(done_cb);
        GUI_RefreshScreen();
    }
    static int done_calls;
};
int LanguageTest::done_calls;

TEST_F(LanguageTest, NamesComeFromTheFirstLineOfEachFile) {
    struct Case {
        const char *first_line;
        const char *name;
    };
    const Case cases[] = {
        {"Deutsch\n", "Deutsch"},
        {"Deutsch\r\n", "Deutsch"},
        {"Deutsch", "Deutsch"},  // no line end: nothing is lost
        {":comment\n", "Unknown"},
        {"\xEF\xBB\xBF"
         "Fran\xC3\xA7"
         "ais\n",
         "Fran\xC3\xA7"
         "ais"},
        {"\n", ""},
        {"", "Unknown"},
    };
    for (const Case &c : cases) {
        folder_->remove("language/lang.de");
        folder_->write("language/lang.xx", c.first_line);
        open();
        ASSERT_EQ(rows_by_moving_down().size(), 2u) << c.first_line;
        click(BUT_DOWN);  // back on row 1 after the wrap
        EXPECT_EQ(selected_text(), c.name) << c.first_line;
    }
}

TEST_F(LanguageTest, WithoutTheFolderOnlyEnglish) {
    folder_->remove("language/lang.de");
    rmdir(folder_->path("language").c_str());
    open();
    EXPECT_EQ(rows_by_moving_down(), (std::vector<std::string>{"English"}));
    EXPECT_EQ(header_text(), "Press ENT to change");
}

TEST_F(LanguageTest, ChoosingLoadsTheLanguageAndExitReturns) {
    open();
    EXPECT_EQ(selected_text(), "English") << "the current language's row";
    EXPECT_TRUE(PAGE_GetModal());
    click(BUT_DOWN);
    click(BUT_ENTER);
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_EQ(done_calls, 1);
    open();
    EXPECT_EQ(selected_text(), "Deutsch");
    click(BUT_EXIT);
    EXPECT_EQ(done_calls, 1);
    EXPECT_EQ(Transmitter.language, 1);
}

class UsbTest : public PageTest {
  protected:
    void open_usb() {
        show(PG_MENU, 0);
        clicks(BUT_DOWN, 2);
        click(BUT_ENTER);
        ASSERT_EQ(PAGE_GetID(), PG_USB);
    }
};

// Enter turns the drive on; the next press and release of Enter turns it off and reads the
// model back, which the computer changed meanwhile.
TEST_F(UsbTest, DriveOnAndOffReloadsTheModel) {
    PROTOCOL_Init(0);
    ASSERT_TRUE(PROTOCOL_State() & PSTATE_STARTED);
    open_usb();
    EXPECT_EQ(text_of(objects()[1]), "Press ENT to turn \nUSB drive On");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/usb.txt"));
    std::string file = folder_->read("models/model1.ini");
    folder_->write("models/model1.ini", "name=Changed\n" + file.substr(file.find('\n') + 1));
    scan(CHAN_ButtonMask(BUT_ENTER));
    headless::schedule_buttons(200, CHAN_ButtonMask(BUT_ENTER));
    headless::schedule_buttons(300, 0);
    scan(0);  // the release: the drive is on until the second press and release
    EXPECT_STREQ(Model.name, "Changed");
    EXPECT_FALSE(CONFIG_IsModelChanged()) << "the file as the reference";
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_STARTED) << "the radio runs again";
    EXPECT_EQ(text_of(objects()[1]), "Press ENT to turn \nUSB drive On");
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    EXPECT_EQ(header_text(), "Main menu");
}

// Switched off while the drive is on: what was changed had been saved before the drive went on.
TEST_F(UsbTest, PowerOffWhileTheDriveIsOnLosesNothing) {
    open_usb();
    Transmitter.brightness = 3;
    std::strcpy(Model.name, "Edited");
    scan(CHAN_ButtonMask(BUT_ENTER));
    headless::set_power_off(true);
    EXPECT_THROW(scan(0), headless::Shutdown);
    EXPECT_NE(folder_->read("tx.ini").find("brightness=3"), std::string::npos);
    EXPECT_EQ(folder_->read("models/model1.ini").rfind("name=Edited\n", 0), 0u);
}
}  // namespace
