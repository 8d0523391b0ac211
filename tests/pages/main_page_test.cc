// The main page: one object per element, refreshed only where a value changed, the element
// sources out of range, the toggle icons, the battery and power texts, and its buttons.
#include <gtest/gtest.h>

#include <cstring>

#include "core/inputs.h"
#include "core/misc.h"
#include "core/trims.h"
#include "pages/main_page.h"
#include "tests/pages/page_fixture.h"

namespace {
class MainPageTest : public PageTest {
  protected:
    // A layout of the given elements only.
    void layout(std::initializer_list<LayoutElem> elems) {
        std::memset(Model.elem, 0, sizeof Model.elem);
        int i = 0;
        for (const LayoutElem &e : elems) Model.elem[i++] = e;
    }
    static LayoutElem elem(unsigned type, unsigned x, unsigned y, unsigned src, uint8_t e0 = 0,
                           uint8_t e1 = 0, uint8_t e2 = 0) {
        LayoutElem e{};
        e.type = type;
        e.x = x;
        e.y = y;
        e.src = src;
        e.extra[0] = e0;
        e.extra[1] = e1;
        e.extra[2] = e2;
        return e;
    }
    // The element objects, after the model-name label.
    std::vector<GuiObject *> elems() {
        std::vector<GuiObject *> list = objects();
        list.erase(list.begin());
        return list;
    }
    // Runs the page's refresh and tells whether `obj` was marked for drawing.
    bool refreshed(GuiObject *obj) {
        GUI_RefreshScreen();
        headless::advance_ms(100);
        MIXER_CalcChannels();
        TIMER_Update();
        PAGE_MainEvent();
        return GUI_ObjectNeedsRedraw(obj);
    }
};

TEST_F(MainPageTest, GoldenPicturesOfTheShippedModelsAndLayouts) {
    for (unsigned n = 1; n <= 3; n++) {
        load_model(n);
        show(PG_MAIN);
        tick();
        EXPECT_TRUE(headless::MatchesGolden("pages/golden/main_model" + std::to_string(n) + ".txt"))
            << "model " << n;
    }
    load_model(1);
    for (const char *name : {"default", "bars", "switches", "telem"}) {
        ASSERT_EQ(CONFIG_ReadLayout((std::string("layout/") + name + ".ini").c_str()), 1);
        show(PG_MAIN);
        tick();
        EXPECT_TRUE(
            headless::MatchesGolden(std::string("pages/golden/main_layout_") + name + ".txt"))
            << name;
    }
}

TEST_F(MainPageTest, ElementAtTheOriginEndsTheList) {
    layout({elem(ELEM_BIGBOX, 0, 0, 1), elem(ELEM_SMALLBOX, 8, 28, 2)});
    show(PG_MAIN);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(text_of(objHEAD), "Trainer plane");
}

// Sources past the arrays give no object; PPM inputs are read as sources; elements beyond the
// screen get no object; the model icon is cut at the screen's edge.
TEST_F(MainPageTest, OutOfRangeSourcesAndPlaces) {
    layout({
        elem(ELEM_SMALLBOX, 1, 1, BOX_SRC_CHANNEL + NUM_CHANNELS),  // PPM input 1
        elem(ELEM_SMALLBOX, 1, 12, BOX_SRC_CHANNEL + NUM_CHANNELS + MAX_PPM_IN_CHANNELS),
        elem(ELEM_BAR, 60, 1, NUM_CHANNELS + MAX_PPM_IN_CHANNELS + 1),
        elem(ELEM_VTRIM, 70, 1, NUM_TRIMS + 1),
        elem(ELEM_HTRIM, 200, 10, 1),
        elem(ELEM_TOGGLE, 90, 70, SRC_GEAR0, 1, 2),
        elem(ELEM_MODELICO, 100, 20, 0),
    });
    show(PG_MAIN);
    std::vector<GuiObject *> list = elems();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->type, OBJ_LABEL);
    EXPECT_EQ(text_of(list[0]), "  0%");
    EXPECT_EQ(list[1]->type, OBJ_IMAGE);
    EXPECT_EQ(list[1]->box.x, 100);
    EXPECT_EQ(list[1]->box.width, 28);
    EXPECT_EQ(list[1]->box.height, 36);  // plane.bmp is 52 x 36
}

TEST_F(MainPageTest, CountdownRedrawsOncePerSecondAndTurnsNegative) {
    Model.timer[0] = Timer{};
    Model.timer[0].type = TIMER_COUNTDOWN;
    Model.timer[0].time = 2;
    TIMER_Init();
    layout({elem(ELEM_SMALLBOX, 8, 28, 1)});
    show(PG_MAIN);
    GuiObject *box = elems()[0];
    EXPECT_EQ(text_of(box), "00:02");
    click(BUT_RIGHT);  // starts the timers, 20 ms before the end of the click
    for (int i = 0; i < 5; i++) refreshed(box);  // 1480 ms left
    int redraws = 0;
    for (int i = 0; i < 10; i++) redraws += refreshed(box);  // down to 480 ms

    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(std::memcmp(&static_cast<GuiLabel *>(box)->desc, &Display.label[LABEL_SMALLBOX],
                          sizeof(LabelDesc)),
              0);
    for (int i = 0; i < 6; i++) refreshed(box);
    EXPECT_EQ(TIMER_GetValue(0), -120);
    EXPECT_EQ(std::memcmp(&static_cast<GuiLabel *>(box)->desc, &Display.label[LABEL_SMALLBOXNEG],
                          sizeof(LabelDesc)),
              0);
    click(BUT_LEFT);  // resets them
    EXPECT_EQ(TIMER_GetValue(0), 2000);
}

TEST_F(MainPageTest, TelemetryBoxInvertsWithoutDataAndReturnsWhenTheAlarmEnds) {
    layout({elem(ELEM_BIGBOX, 8, 12, BOX_SRC_TELEMETRY + TLM_QARO_VOLT1 - 1)});
    show(PG_MAIN);
    auto *box = static_cast<GuiLabel *>(elems()[0]);
    refreshed(box);
    EXPECT_EQ(box->desc.style, Display.label[LABEL_BIGBOXNEG].style) << "no telemetry yet";

    TELEMETRY_SetValue(TLM_QARO_VOLT1, 120);
    refreshed(box);
    EXPECT_EQ(box->desc.style, Display.label[LABEL_BIGBOX].style);

    // An alarm below 10.0 V sounds, then the voltage rises again to the very same value the box
    // last showed before the alarm.
    Model.telem_alarm[0] = TLM_QARO_VOLT1;
    Model.telem_alarm_val[0] = 100;
    Model.telem_flags = 1;  // at or below
    TELEMETRY_SetValue(TLM_QARO_VOLT1, 90);
    for (int i = 0; i < 12; i++) TELEMETRY_Alarm(), headless::advance_ms(100);
    ASSERT_TRUE(TELEMETRY_HasAlarm(TLM_QARO_VOLT1));
    refreshed(box);
    EXPECT_EQ(box->desc.style, Display.label[LABEL_BIGBOXNEG].style);
    TELEMETRY_SetValue(TLM_QARO_VOLT1, 120);
    for (int i = 0; i < 12; i++) TELEMETRY_Alarm(), headless::advance_ms(100);
    ASSERT_FALSE(TELEMETRY_HasAlarm(TLM_QARO_VOLT1));
    TELEMETRY_SetValue(TLM_QARO_VOLT1, 120);
    refreshed(box);
    EXPECT_EQ(box->desc.style, Display.label[LABEL_BIGBOX].style);
}

struct ToggleCase {
    const char *name;
    uint8_t src;
    uint8_t icons[3];
    int input;  // the switch position that is on
    int icon;   // expected icon, 0 hidden
};

class Toggles : public MainPageTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggles, ShowTheIconOfTheSwitchPosition) {
    const ToggleCase &c = GetParam();
    // Every switch at its position 0, then the case's position on instead.
    for (int s = SRC_RUD_DR0; s <= SRC_FMODE2; s++)
        headless::set_input(s, INPUT_SwitchPos(s) == 0 ? 10000 : -10000);
    int first = static_cast<int>(INPUT_GetFirstSwitch(c.input));
    for (int p = 0; p < INPUT_NumSwitchPos(c.input); p++)
        headless::set_input(first + p, first + p == c.input ? 10000 : -10000);
    MIXER_CalcChannels();
    layout({elem(ELEM_TOGGLE, 60, 50, c.src, c.icons[0], c.icons[1], c.icons[2])});
    show(PG_MAIN);
    auto *image = static_cast<GuiImage *>(elems()[0]);
    if (c.icon == 0) {
        EXPECT_TRUE(GUI_IsHidden(image));
        return;
    }
    EXPECT_FALSE(GUI_IsHidden(image));
    uint16_t x_off = 0;
    EXPECT_STREQ(image->file, TGLICO_GetImage(c.icon, &x_off));
    EXPECT_EQ(image->x_off, x_off);
}

INSTANTIATE_TEST_SUITE_P(
    Icons, Toggles,
    ::testing::Values(ToggleCase{"Gear0", SRC_GEAR0, {3, 5, 0}, SRC_GEAR0, 3},
                      ToggleCase{"Gear1", SRC_GEAR0, {3, 5, 0}, SRC_GEAR1, 5},
                      ToggleCase{"Gear1WithoutIcon", SRC_GEAR0, {3, 0, 0}, SRC_GEAR1, 0},
                      // GEAR has two positions: the third icon never follows the MIX switch.
                      ToggleCase{"NoThirdPosition", SRC_GEAR0, {0, 5, 7}, SRC_GEAR0, 0},
                      ToggleCase{"Fmode2", SRC_FMODE0, {5, 6, 7}, SRC_FMODE2, 7},
                      ToggleCase{"StickPositive", SRC_AIL, {1, 2, 0}, SRC_GEAR0, 1}),
    [](const ::testing::TestParamInfo<ToggleCase> &c) { return std::string(c.param.name); });

TEST_F(MainPageTest, ToggleIconNumbers) {
    uint16_t x_off = 99;
    EXPECT_STREQ(TGLICO_GetImage(3, &x_off), "media/toggle0.bmp");
    EXPECT_EQ(x_off, 24);
    EXPECT_STREQ(TGLICO_GetImage(0x40 | 2, &x_off), "media/toggle1.bmp");
    EXPECT_EQ(x_off, 16);
    // Past the icons of its file: icon 0 of the first file.
    EXPECT_STREQ(TGLICO_GetImage(0xC0 | 63, &x_off), "media/toggle0.bmp");
    EXPECT_EQ(x_off, 0);
}

TEST_F(MainPageTest, VoltageAndPowerTexts) {
    char text[8];
    struct Case {
        int32_t mv;
        const char *text;
    };
    for (const Case &c : {Case{1000, "-.--V"}, Case{0, "-.--V"}, Case{1001, " 1.00V"},
                          Case{8000, " 8.00V"}, Case{7995, " 7.99V"}, Case{12340, "12.34V"}}) {
        EXPECT_STREQ(MAINPAGE_VoltageText(text, c.mv), c.text) << c.mv;
    }
    EXPECT_STREQ(MAINPAGE_PowerText(0), "100uW");
    EXPECT_STREQ(MAINPAGE_PowerText(7), "150mW");
    EXPECT_STREQ(MAINPAGE_PowerText(8), "");
}

TEST_F(MainPageTest, BatteryShowsFallsAndIgnoresOneStepRises) {
    headless::set_voltage(8000);
    layout({elem(ELEM_BATTERY, 100, 1, 0)});
    show(PG_MAIN);
    GuiObject *battery = elems()[0];
    EXPECT_EQ(text_of(battery), " 8.00V");
    headless::set_voltage(8010);
    for (int i = 0; i < 21; i++) refreshed(battery);
    EXPECT_EQ(text_of(battery), " 8.00V");
    headless::set_voltage(7990);
    for (int i = 0; i < 21; i++) refreshed(battery);
    EXPECT_EQ(text_of(battery), " 7.99V");
    EXPECT_EQ(static_cast<GuiLabel *>(battery)->desc.style, STYLE_INVERTED) << "below the alarm";
}

TEST_F(MainPageTest, IdlePageRedrawsNothing) {
    load_model(2);
    show(PG_MAIN);
    ticks(3);
    for (int i = 0; i < 5; i++) {
        headless::advance_ms(100);
        MIXER_CalcChannels();
        PAGE_MainEvent();
        for (GuiObject *o : objects()) EXPECT_FALSE(GUI_ObjectNeedsRedraw(o)) << o->type;
        GUI_RefreshScreen();
    }
}

TEST_F(MainPageTest, ShortUpDownAndExitDoNothing) {
    show(PG_MAIN);
    for (int button : {BUT_UP, BUT_DOWN, BUT_EXIT}) {
        click(button);
        EXPECT_EQ(PAGE_GetID(), PG_MAIN);
        EXPECT_EQ(GUI_GetSelected(), nullptr);
    }
    // Enter acts at the press; holding it does nothing more on the menu.
    scan(CHAN_ButtonMask(BUT_ENTER));
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    scan(CHAN_ButtonMask(BUT_ENTER), 600);
    scan(0);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    EXPECT_EQ(header_text(), "Main menu");
}

// The trim buttons move the model's trims on the main page, on a menu and on a stand-in page.
TEST_F(MainPageTest, TrimButtonsWorkOnEveryPage) {
    int8_t *trim = MIXER_GetTrim(0);  // LEFT_H, TRIMLH+ / TRIMLH-
    for (unsigned page : {unsigned(PG_MAIN), unsigned(PG_MENU), unsigned(PG_TIMER)}) {
        show(page, 0);
        int8_t before = *trim;
        click(BUT_TRIM_LH_POS);
        EXPECT_EQ(*trim, before + 1) << "page " << page;
    }
}
}  // namespace
