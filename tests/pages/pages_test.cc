// The page framework and the menus: which pages exist, page changes and their lock, quick
// pages, and the three menus with their rows, selection and memory.
#include <gtest/gtest.h>

#include <map>

#include "core/mixer_set.h"
#include "pages/dialogs.h"
#include "tests/pages/page_fixture.h"

namespace {
using FrameworkTest = PageTest;

// The expected result is computed from the order of the page ids: PG_REVERSE to PG_SWITCHASSIGN
// belong to the standard mixer, PG_MIXER and PG_TRIM to the advanced one, and ids from PG_SPLASH
// up are refused in both modes. A page id added inside one of these ranges takes on the
// expectation of that range. The loop runs to PG_LAST + 1, so ids past the table are asked for
// too.
TEST_F(FrameworkTest, ValidPagesFollowTheMixerMode) {
    for (unsigned id = 0; id < PG_LAST + 2; id++) {
        bool standard_page = id >= PG_REVERSE && id <= PG_SWITCHASSIGN;
        bool advanced_page = id == PG_MIXER || id == PG_TRIM;
        bool never = id >= PG_SPLASH;
        Model.mixer_mode = MIXER_ADVANCED;
        EXPECT_EQ(PAGE_IsValid(id) != 0, !never && !standard_page) << "advanced, page " << id;
        Model.mixer_mode = MIXER_STANDARD;
        EXPECT_EQ(PAGE_IsValid(id) != 0, !never && !advanced_page) << "standard, page " << id;
    }
}

// SetUp ends with PAGE_Init and opens no page, so the splash has to be checked before the first
// show(). PG_LAST is the first id past the table and 200 lies far beyond it; the sign that both
// were refused is that the main page stays current.
TEST_F(FrameworkTest, StartsOnTheSplashAndIgnoresPagesPastTheTable) {
    EXPECT_EQ(PAGE_GetID(), PG_SPLASH);
    show(PG_MAIN);
    PAGE_ChangeByID(PG_LAST, 0);
    PAGE_ChangeByID(200, 0);
    EXPECT_EQ(PAGE_GetID(), PG_MAIN);
}

TEST_F(FrameworkTest, NoPageChangeWhileADialogOrTheLockHolds) {
    show(PG_MAIN);
    PAGE_ShowWarning(nullptr, "Careful");
    PAGE_ChangeByID(PG_MENU, 0);
    EXPECT_EQ(PAGE_GetID(), PG_MAIN);
    click(BUT_ENTER);  // Ok
    EXPECT_FALSE(PAGE_DialogVisible());

    // PAGE_SetModal returns the previous state of the lock: 0 when it is first set, 1 when it is
    // released. The same page change is tried under the lock and after it, so the lock alone
    // accounts for the refusal.
    EXPECT_EQ(PAGE_SetModal(1), 0);
    PAGE_ChangeByID(PG_MENU, 0);
    EXPECT_EQ(PAGE_GetID(), PG_MAIN);
    EXPECT_EQ(PAGE_SetModal(0), 1);
    PAGE_ChangeByID(PG_MENU, 0);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
}

// One cycle of the quick pages. The entry pages[i] is the page expected after keys[i], and the two
// lists must be equally long because they are compared whole. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct QuickCase {
    const char *name;
    bool standard;
    uint8_t slots[4];
    std::vector<int> keys;  // +1 long Up, -1 long Down
    std::vector<unsigned> pages;
};

class QuickPages : public PageTest, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickPages, CycleThroughTheFilledSlots) {
    const QuickCase &c = GetParam();
    // The mode decides which slots count as filled, so it is set along with the slots before the
    // first key press.
    Model.mixer_mode = c.standard ? MIXER_STANDARD : MIXER_ADVANCED;
    for (int i = 0; i < 4; i++) Model.quickpage[i] = c.slots[i];
    show(PG_MAIN);
    std::vector<unsigned> seen;
    for (int key : c.keys) {
        // long_press also releases the button, so each key in the list is a new press and moves
        // the cycle by one step.
        long_press(key > 0 ? BUT_UP : BUT_DOWN);
        seen.push_back(PAGE_GetID());
    }
    EXPECT_EQ(seen, c.pages);
}

// The main page sits between the last filled slot and the first. In TwoAndFour, Up goes from the
// main page to slot 2, then to slot 4, then back to the main page; DownFromMain walks the same
// ring backwards. In InvalidSkipped the first three slots are passed over, so the first Up lands
// on slot 4 and the second is back on the main page.
INSTANTIATE_TEST_SUITE_P(
    Slots, QuickPages,
    ::testing::Values(
        QuickCase{"None", false, {0, 0, 0, 0}, {1, -1}, {PG_MAIN, PG_MAIN}},
        QuickCase{"TwoAndFour",
                  false,
                  {0, PG_TIMER, 1, PG_CHANMON},
                  {1, 1, 1},
                  {PG_TIMER, PG_CHANMON, PG_MAIN}},
        QuickCase{"DownFromMain",
                  false,
                  {0, PG_TIMER, 0, PG_CHANMON},
                  {-1, -1, -1},
                  {PG_CHANMON, PG_TIMER, PG_MAIN}},
        // Two slots with one page: the cycle goes on instead of sticking at the first.
        QuickCase{"SamePageTwice",
                  false,
                  {PG_TIMER, PG_TIMER, PG_CHANMON, 0},
                  {1, 1, 1, 1},
                  {PG_TIMER, PG_TIMER, PG_CHANMON, PG_MAIN}},
        // Slots that name a page of the other mixer mode, the splash, or no page are skipped.
        QuickCase{"InvalidSkipped",
                  false,
                  {PG_REVERSE, PG_SPLASH, 200, PG_MIXER},
                  {1, 1},
                  {PG_MIXER, PG_MAIN}},
        QuickCase{"InvalidInStandard",
                  true,
                  {PG_MIXER, PG_TRIM, PG_DREXP, 0},
                  {1, 1},
                  {PG_DREXP, PG_MAIN}}),
    [](const ::testing::TestParamInfo<QuickCase> &c) { return std::string(c.param.name); });

TEST_F(FrameworkTest, QuickKeysAreOffOnPagesReachedFromTheMenu) {
    // A filled slot is needed here: with empty slots the long press would change nothing anyway,
    // and the test would prove nothing.
    Model.quickpage[0] = PG_TIMER;
    show(PG_MENU, 0);
    long_press(BUT_UP);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
}

TEST_F(FrameworkTest, TelemetryStateCheck) {
    char text[64];
    struct Case {
        intptr_t state;
        int result;
        const char *text;
    };
    // Static, so that the lambda below can read it without a capture while the loop changes it
    // between calls.
    static intptr_t telem_state;
    PROTOCOL_ReplaceCmds(PROTOCOL_QARO, [](ProtoCmds cmd) -> intptr_t {
        return cmd == PCMD_TELEM_STATE ? telem_state : 0;
    });
    Model.protocol = PROTOCOL_QARO;
    PROTOCOL_Load();
    for (const Case &c : {Case{1, 1, ""}, Case{0, 0, "Telemetry\nis turned off"},
                          Case{-1, 0, "Telemetry\nis not supported"}}) {
        telem_state = c.state;
        // The buffer is emptied before each call because the supported case expects an empty text,
        // which must not be a message left from an earlier case or uninitialised bytes.
        text[0] = 0;
        EXPECT_EQ(PAGE_TelemStateCheck(text, sizeof text), c.result) << c.state;
        EXPECT_STREQ(text, c.text);
    }
}

// The alarm is raised in three situations: on the telemetry config page, where the page stays;
// under a dialog, where it stays too; and on the main page once the dialog is closed, where the
// monitor opens.
TEST_F(FrameworkTest, TelemetryAlarmBringsUpTheMonitor) {
    show(PG_TELEMCONFIG);
    PAGE_ShowTelemetryAlarm();
    EXPECT_EQ(PAGE_GetID(), PG_TELEMCONFIG);
    show(PG_MAIN);
    PAGE_ShowWarning(nullptr, "x");
    PAGE_ShowTelemetryAlarm();
    EXPECT_EQ(PAGE_GetID(), PG_MAIN) << "not while a dialog shows";
    click(BUT_ENTER);
    PAGE_ShowTelemetryAlarm();
    EXPECT_EQ(PAGE_GetID(), PG_TELEMMON);
}

// Alarms 4 to 6 of the model bring up the telemetry monitor when they sound; 1 to 3 do not.
TEST_F(FrameworkTest, LastThreeTelemetryAlarmsChangeThePage) {
    // The indexes count from 0, so these are alarms 1 and 4, the first of each group. For index 3
    // the flag is 1 << 3 = 8, and the value 90 against a limit of 100 meets the "at or below"
    // condition.
    for (unsigned alarm : {0u, 3u}) {
        TELEMETRY_ResetState();
        show(PG_MAIN);
        Model.telem_alarm[alarm] = TLM_QARO_VOLT1;
        Model.telem_alarm_val[alarm] = 100;
        Model.telem_flags = static_cast<uint8_t>(1u << alarm);  // at or below
        TELEMETRY_SetValue(TLM_QARO_VOLT1, 90);
        // Twelve checks, 100 ms apart, cover 1.2 s of virtual time. The assertion after them makes
        // sure the alarm was raised, so an unchanged page for alarm 1 cannot simply mean that
        // nothing happened.
        for (int i = 0; i < 12; i++) TELEMETRY_Alarm(), headless::advance_ms(100);
        ASSERT_TRUE(TELEMETRY_HasAlarm(TLM_QARO_VOLT1)) << "alarm " << alarm + 1;
        EXPECT_EQ(PAGE_GetID(), alarm >= 3 ? PG_TELEMMON : PG_MAIN) << "alarm " << alarm + 1;
        // Empties the slot so that it takes no part in the next round, which tests another alarm
        // on the same value.
        Model.telem_alarm[alarm] = 0;
    }
}

TEST_F(FrameworkTest, SaveMixerSetupStoresLimitTemplateAndLines) {
    // Zeroed first, so the dest of both lines starts as 0. The 6 read back below shows that saving
    // takes the destination from setup.channel and not from the lines.
    MixerSetup setup{};
    setup.channel = 6;  // Ch7, unused by the plane
    setup.tmpl = MIXERTEMPLATE_EXPO_DR;
    setup.num_mixers = 2;
    setup.mixer[0].src = SRC_AUX4;
    setup.mixer[0].scalar = 100;
    setup.mixer[1].src = SRC_AUX5;
    setup.mixer[1].sw = SRC_MIX1;
    setup.mixer[1].scalar = 50;
    // The defaults are filled in first and the reverse flag is set on top; the flag then
    // identifies the saved limit in Model.limits.
    MIXER_SetDefaultLimit(&setup.limit);
    setup.limit.flags = CH_REVERSE;
    ASSERT_EQ(PAGE_SaveMixerSetup(&setup), 1);
    Mixer lines[4];
    ASSERT_EQ(MIXER_GetMixers(6, lines, 4), 2);
    EXPECT_EQ(lines[0].src, SRC_AUX4);
    EXPECT_EQ(lines[1].src, SRC_AUX5);
    EXPECT_EQ(lines[1].dest, 6);
    EXPECT_EQ(MIXER_GetTemplate(6), MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(Model.limits[6].flags, CH_REVERSE);

    // No lines and no template: the channel's lines are gone.
    setup.tmpl = MIXERTEMPLATE_NONE;
    // The entries of setup.mixer still hold their old values, so it is the count, together with
    // the template, that empties the channel.
    setup.num_mixers = 0;
    ASSERT_EQ(PAGE_SaveMixerSetup(&setup), 1);
    EXPECT_EQ(MIXER_GetMixers(6, lines, 4), 0);
}

// A screen that remembers no row starts on its first selectable object.
TEST_F(FrameworkTest, FirstSelectableObjectIsSelected) {
    show(PG_MAIN);
    // Only the second label gets a press callback, which is what makes it selectable. The check
    // also relies on the main page having no selectable object ahead of these two.
    GuiLabel plain, pressable;
    GUI_CreateLabelBox(&plain, 0, 20, 40, 10, &Display.label[LABEL_DEFAULT], nullptr, nullptr,
                       "plain");
    GUI_CreateLabelBox(
        &pressable, 0, 30, 40, 10, &Display.label[LABEL_DEFAULT], nullptr,
        [](GuiObject *, int, const void *) {}, "pressable");
    PAGE_SelectFirstObject();
    EXPECT_EQ(GUI_GetSelected(), &pressable);
    // The labels live on this function's stack, so they must leave the GUI's object list before
    // the test returns.
    PAGE_RemoveAllObjects();
}

// ---------------------------------------------------------------------------------------------
// Menus

using MenuTest = PageTest;

TEST_F(MenuTest, MainMenuAndSubmenusListTheirRows) {
    show(PG_MENU, 0);
    EXPECT_EQ(header_text(), "Main menu");
    EXPECT_EQ(rows_by_moving_down(), (std::vector<std::string>{"Model menu", "Transmitter menu",
                                                               "USB", "About Norvatex"}));
    // The argument packs the level into the low four bits and the submenu number into the high
    // four: 17 is 0x11, level 1 of submenu 1, while 1 is level 1 of submenu 0, the model menu. 0
    // is the main menu.
    show(PG_MENU, 17);
    EXPECT_EQ(header_text(), "Transmitter menu");
    EXPECT_EQ(rows_by_moving_down(),
              (std::vector<std::string>{"Transmitter config", "Channel monitor",
                                        "Telemetry monitor", "Range Test", "Scanner"}));
}

TEST_F(MenuTest, ModelMenuFollowsTheMixerMode) {
    show(PG_MENU, 1);
    EXPECT_EQ(header_text(), "Model menu");
    EXPECT_EQ(rows_by_moving_down(),
              (std::vector<std::string>{"Model setup", "Mixer", "Timers", "Telemetry config",
                                        "Trims", "Datalog", "Main page config"}));
    // The rows are built when the menu opens, so it is shown again after the mode changes. "Mixer"
    // and "Trims" drop out and eleven rows from "Reverse" to "Switch assignment" come in, 16 in
    // all. rows_by_moving_down stops at the first text it meets again, so row texts must be
    // unique.
    Model.mixer_mode = MIXER_STANDARD;
    show(PG_MENU, 1);
    EXPECT_EQ(
        rows_by_moving_down(),
        (std::vector<std::string>{"Model setup", "Reverse", "D/R & Exp", "Subtrim", "Travel adjust",
                                  "Throttle curves", "Pitch curves", "Throttle hold", "Gyro sense",
                                  "Swash", "Fail-safe", "Switch assignment", "Timers",
                                  "Telemetry config", "Datalog", "Main page config"}));
}

TEST_F(MenuTest, UpFromTheFirstRowWrapsToTheLast) {
    Model.mixer_mode = MIXER_STANDARD;
    show(PG_MENU, 1);
    click(BUT_UP);
    EXPECT_EQ(selected_text(), "Main page config");
    click(BUT_UP);
    EXPECT_EQ(selected_text(), "Datalog");
}

// Every row of every menu opens its page with the page's header, and Exit comes back to the
// same row: no row leads to a blank or stuck screen.
TEST_F(MenuTest, EveryRowOpensItsPageAndExitReturnsToTheRow) {
    // Pages whose header is not their name; "" where the title row shows a selector or the
    // page reports that this plane is not laid out for the standard mixer.
    const std::map<std::string, std::string> headers = {
        {"Mixer", "Mixer    Reorder:Hold R+"},
        {"Trims", "Input"},
        {"D/R & Exp", ""},
        {"Throttle curves", ""},
        {"Pitch curves", ""},
        {"Gyro sense", ""},
        {"Switch assignment", "Press ENT to change"},
        {"Main page config", "Layout: Long-Press ENT"},
        {"Transmitter config", "Configure"},
        {"Channel monitor", "Mixer output"},
        {"Telemetry monitor", ""},    // the value headings fill the header row
        {"Datalog", "0 bytes left"},  // the title: no log file in the folder
    };
    for (MixerMode mode : {MIXER_ADVANCED, MIXER_STANDARD}) {
        Model.mixer_mode = mode;
        for (int8_t menu : {int8_t(1), int8_t(17)}) {
            show(PG_MENU, menu);
            std::vector<std::string> rows = rows_by_moving_down();
            // Each round relies on the one before. Reading the rows ends on the first row;
            // afterwards every round moves one row down and leaves the menu, so reopening it must
            // select rows[r]. After the last row the selection wraps back to the first.
            for (size_t r = 0; r < rows.size(); r++) {
                show(PG_MENU, menu);
                // Fatal on purpose: with the wrong row selected, the following steps would open
                // and judge another page.
                ASSERT_EQ(selected_text(), rows[r]) << "remembered row";
                click(BUT_ENTER);
                EXPECT_NE(PAGE_GetID(), PG_MENU) << rows[r];
                auto own = headers.find(rows[r]);
                // A row missing from the map must show its own text as the header, a row with a
                // text must show that text, and an empty entry skips the header check only.
                if (own == headers.end() || !own->second.empty()) {
                    EXPECT_EQ(header_text(), own == headers.end() ? rows[r] : own->second);
                }
                click(BUT_EXIT);
                EXPECT_EQ(PAGE_GetID(), PG_MENU) << rows[r];
                EXPECT_EQ(selected_text(), rows[r]);
                click(BUT_DOWN);
                PAGE_ChangeByID(PG_MAIN, 0);  // leaves the menu: the next row is remembered
            }
        }
    }
}

TEST_F(MenuTest, ExitClimbsFromSubmenuToMainMenuToMainPage) {
    show(PG_MAIN);
    click(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    EXPECT_EQ(header_text(), "Main menu");
    click(BUT_DOWN);
    click(BUT_ENTER);  // "Transmitter menu"
    EXPECT_EQ(header_text(), "Transmitter menu");
    // Two steps down from "Transmitter config" reach "Telemetry monitor". The main menu keeps its
    // own remembered row, so this movement does not disturb "Transmitter menu" there.
    clicks(BUT_DOWN, 2);
    click(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PG_TELEMMON);
    click(BUT_EXIT);
    EXPECT_EQ(selected_text(), "Telemetry monitor");
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Main menu");
    EXPECT_EQ(selected_text(), "Transmitter menu");
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MAIN);
}

// A refused argument leaves the menu that was open, so the header of the last accepted one, 17, is
// the sign to look for.
TEST_F(MenuTest, UnknownMenuLevelsAreIgnored) {
    show(PG_MENU, 17);
    show(PG_MENU, 0x23);  // level 3
    EXPECT_EQ(header_text(), "Transmitter menu");
    show(PG_MENU, 0x21);  // submenu 2
    EXPECT_EQ(header_text(), "Transmitter menu");
}

TEST_F(MenuTest, LongMenuScrollsAndKeepsTheBarOnScreen) {
    Model.mixer_mode = MIXER_STANDARD;
    show(PG_MENU, 1);
    // Seven steps from row 0, "Model setup", end on row 7, "Throttle hold".
    clicks(BUT_DOWN, 7);
    EXPECT_EQ(selected_text(), "Throttle hold");
    GuiObject *sel = GUI_GetSelected();
    EXPECT_GE(sel->box.y, Display.metrics.header_height);
    // y + height is one past the bar's last pixel row, so it may equal LCD_HEIGHT.
    EXPECT_LE(sel->box.y + sel->box.height, LCD_HEIGHT);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/menu_model_standard_scrolled.txt"));
}

// The model menu is drawn in the mixer mode of the shipped model 1, which is advanced, so changing
// that model's mode changes this picture.
TEST_F(MenuTest, GoldenPictures) {
    show(PG_MENU, 0);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/menu_main.txt"));
    show(PG_MENU, 1);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/menu_model.txt"));
    show(PG_MENU, 17);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/menu_transmitter.txt"));
}
}  // namespace
