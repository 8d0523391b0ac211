// The object core: navigation over tables of object lists, the button rules, the refresh and
// the restore of a closed dialog's area, the hit test, and the faults mended in them.
#include <string>
#include <vector>

#include "core/inputs.h"
#include "display/lcd_image.h"
#include "display/lcd_string.h"
#include "tests/gui/gui_fixture.h"

namespace {

std::vector<std::string> calls;  // what the widgets' callbacks were asked, in order

void label_press(GuiObject *, int type, const void *data) {
    calls.push_back(std::string(static_cast<const char *>(data)) + ":" + std::to_string(type));
}
void button_press(GuiObject *, const void *data) {
    calls.push_back(std::string(static_cast<const char *>(data)) + ":action");
}
const char *counted_text(GuiObject *, const void *data) {
    calls.push_back(std::string("draw ") + static_cast<const char *>(data));
    return static_cast<const char *>(data);
}

class CoreTest : public GuiTest {
  protected:
    GuiLabel labels[8];
    void SetUp() override {
        GuiTest::SetUp();
        calls.clear();
    }
    // One label per character: 'S' selectable, 'h' selectable but hidden, '.' plain.
    void build(const char *spec) {
        static const char *names[] = {"0", "1", "2", "3", "4", "5", "6", "7"};
        for (int i = 0; spec[i]; i++) {
            GUI_CreateLabelBox(&labels[i], 0, i * 8, 40, 8, &labelDesc, nullptr,
                               spec[i] == '.' ? nullptr : label_press, names[i]);
            if (spec[i] == 'h') GUI_SetHidden(&labels[i], 1);
        }
    }
    int selected_index() {
        for (int i = 0; i < 8; i++)
            if (objSELECTED == &labels[i]) return i;
        return -1;
    }
};

TEST_F(CoreTest, NavigationOverObjectLists) {
    struct Case {
        const char *list;
        int selected;  // -1: nothing
        int button;
        int expected;
    } cases[] = {
        {"SSS", 0, BUT_DOWN, 1},  {"SSS", 2, BUT_DOWN, 0},   // wraps to the top
        {"SSS", 0, BUT_UP, 2},    {"SSS", 1, BUT_UP, 0},     // wraps to the bottom
        {"SSS", -1, BUT_UP, 0},   {"SSS", -1, BUT_DOWN, 0},  // nothing selected: the first
        {"S.hS", 0, BUT_DOWN, 3}, {"S.hS", 3, BUT_UP, 0},    // plain and hidden skipped
        {"S.hS", 3, BUT_DOWN, 0}, {".S.", 1, BUT_DOWN, 1},   // the only one stays
        {"..", -1, BUT_DOWN, -1}, {"hS", 1, BUT_UP, 1},
    };
    for (const Case &c : cases) {
        GUI_RemoveAllObjects();
        build(c.list);
        if (c.selected >= 0) GUI_SetSelected(&labels[c.selected]);
        tap(c.button);
        EXPECT_EQ(selected_index(), c.expected)
            << c.list << " from " << c.selected << " button " << c.button;
    }
}

TEST_F(CoreTest, FirstSelectableMayBeHiddenAndRemovalForgetsTheSelection) {
    static std::vector<GuiObject *> notified;
    notified.clear();
    GUI_SelectionNotify([](GuiObject *obj) { notified.push_back(obj); });
    build("hS");
    GUI_Select1stSelectableObj();
    EXPECT_EQ(objSELECTED, &labels[0]);
    GUI_SetSelected(&labels[1]);
    ASSERT_EQ(notified.size(), 2u);
    GUI_RemoveObj(&labels[1]);
    EXPECT_EQ(objSELECTED, nullptr);
    EXPECT_EQ(notified.size(), 2u);  // removal tells nobody
    EXPECT_FALSE(labels[1].flags & OBJF_USED);
    EXPECT_EQ(FullRedraw, 1);
    GUI_RemoveObj(&labels[0]);
    EXPECT_EQ(FullRedraw, 2);
    EXPECT_TRUE(GUI_IsEmpty());
}

TEST_F(CoreTest, ExitClearsTheSelectionAndTellsTheNotifier) {
    static std::vector<GuiObject *> notified;
    notified.clear();
    build("SS");
    GUI_SetSelected(&labels[1]);
    GUI_SelectionNotify([](GuiObject *obj) { notified.push_back(obj); });
    tap(BUT_EXIT);
    EXPECT_EQ(objSELECTED, nullptr);
    EXPECT_EQ(notified, std::vector<GuiObject *>{nullptr});
}

TEST_F(CoreTest, ButtonActsAtTheReleaseOfEnter) {
    static GuiButton button;
    GUI_CreateButton(&button, 10, 10, BUTTON_90, nullptr, button_press, "b");
    GUI_SetSelected(&button);
    refresh();
    press(BUT_ENTER);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(objTOUCHED, &button);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&button));
    release();
    EXPECT_EQ(calls, std::vector<std::string>{"b:action"});
    EXPECT_EQ(objTOUCHED, nullptr);

    // A long press does not press again; its release still ends the press that began it.
    calls.clear();
    hold(BUT_ENTER, 800);
    EXPECT_TRUE(calls.empty());
    release();
    EXPECT_EQ(calls, std::vector<std::string>{"b:action"});
}

TEST_F(CoreTest, DisabledButtonStillReactsToEnter) {
    static GuiButton button;
    GUI_CreateButton(&button, 10, 10, BUTTON_90, nullptr, button_press, "off");
    GUI_ButtonEnable(&button, 0);
    GUI_SetSelected(&button);
    tap(BUT_ENTER);
    EXPECT_EQ(calls, std::vector<std::string>{"off:action"});
}

// Selector whose value function logs the directions it is asked for.
std::vector<int> steps;
const char *logged_value(GuiObject *, int dir, void *) {
    if (dir) steps.push_back(dir);
    return "v";
}
void select_press(GuiObject *, void *) { calls.push_back("select:press"); }

TEST_F(CoreTest, SelectorStepsAtReleaseAndBigStepsWhileHeld) {
    static GuiTextSelect select;
    steps.clear();
    GUI_CreateTextSelectPlate(&select, 0, 0, 60, 10, &labelDesc, select_press, logged_value,
                              nullptr);
    GUI_SetSelected(&select);
    press(BUT_RIGHT);
    EXPECT_TRUE(steps.empty());  // nothing until the release
    release();
    tap(BUT_LEFT);
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));

    // Long presses 510 ms after the press, then every 100 ms; no small step at the release.
    steps.clear();
    hold(BUT_RIGHT, 950);
    release();
    EXPECT_EQ(steps, (std::vector<int>{2, 2, 2, 2, 2}));

    tap(BUT_ENTER);
    EXPECT_EQ(calls, std::vector<std::string>{"select:press"});

    // Not enabled: Left acts like Enter on the press function, and nothing steps.
    calls.clear();
    steps.clear();
    GUI_TextSelectEnable(&select, 0);
    tap(BUT_LEFT);
    EXPECT_EQ(calls, std::vector<std::string>{"select:press"});
    EXPECT_TRUE(steps.empty());
}

std::vector<std::pair<int, int32_t>> inputs_seen;
void record_input(GuiObject *, int src, int32_t value, void *) {
    inputs_seen.push_back({src, value});
}

TEST_F(CoreTest, MovedSwitchReachesTheSelectedSourcePicker) {
    static GuiTextSelect source, plain;
    inputs_seen.clear();
    GUI_CreateTextSourcePlate(&source, 0, 0, 60, 10, &labelDesc, nullptr, logged_value,
                              record_input, nullptr);
    GUI_CreateTextSelectPlate(&plain, 0, 12, 60, 10, &labelDesc, nullptr, logged_value, nullptr);
    INPUT_CheckChanges();
    GUI_SetSelected(&source);
    refresh();
    headless::set_input(SRC_GEAR1, 10000);
    INPUT_CheckChanges();
    EXPECT_EQ(inputs_seen, (std::vector<std::pair<int, int32_t>>{{SRC_GEAR1, 10000}}));
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&source));

    GUI_SetSelected(&plain);
    headless::set_input(SRC_GEAR1, -10000);
    headless::set_input(SRC_GEAR0, 10000);
    INPUT_CheckChanges();
    EXPECT_EQ(inputs_seen.size(), 1u);
}

TEST_F(CoreTest, HitTestEdges) {
    static GuiLabel wide, thin;
    GUI_CreateLabelBox(&wide, 10, 10, 5, 4, &labelDesc, nullptr, label_press, "w");
    GUI_CreateLabelBox(&thin, 30, 10, 0, 4, &labelDesc, nullptr, label_press, "t");
    thin.box.width = 0;  // sized to its text when drawn; the box itself stays empty here
    struct Case {
        uint16_t x, y;
        bool hit;
    } cases[] = {
        {10, 10, true}, {14, 13, true}, {15, 10, false}, {10, 14, false},
        {9, 10, false}, {30, 11, true}, {31, 11, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GUI_CheckTouch({c.x, c.y}, 0), c.hit) << c.x << "," << c.y;
        GUI_TouchRelease();
    }
}

TEST_F(CoreTest, NothingChangedDrawsNothing) {
    static GuiLabel a, b;
    GUI_CreateLabelBox(&a, 0, 0, 40, 10, &labelDesc, counted_text, nullptr, "a");
    GUI_CreateLabelBox(&b, 0, 20, 40, 10, &labelDesc, counted_text, nullptr, "b");
    GUI_DrawScreen();
    EXPECT_EQ(calls, (std::vector<std::string>{"draw a", "draw b"}));
    uint32_t frames = headless::frames_presented();
    calls.clear();
    refresh();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(headless::frames_presented(), frames);
    _GUI_Redraw(&b);
    refresh();
    EXPECT_EQ(calls, std::vector<std::string>{"draw b"});
    EXPECT_EQ(headless::frames_presented(), frames + 1);
}

// Redraws read fonts and pictures from memory: after the first drawing no file is opened.
TEST_F(CoreTest, RedrawOpensNoFile) {
    static GuiLabel normal, bold;
    static GuiImage icon, toggle;
    GUI_CreateLabelBox(&normal, 0, 0, 60, 10, &Display.label[LABEL_DEFAULT], nullptr, nullptr,
                       "normal");
    GUI_CreateLabelBox(&bold, 0, 12, 60, 10, &Display.label[LABEL_BOLD], nullptr, nullptr, "bold");
    GUI_CreateImageOffset(&icon, 70, 0, 52, 36, 0, 0, "modelico/heli.bmp", nullptr, nullptr);
    GUI_CreateImageOffset(&toggle, 0, 40, 40, 11, 0, 0, "media/toggle1.bmp", nullptr, nullptr);
    GUI_DrawScreen();
    const std::string first = headless::screen_ascii();
    const uint32_t fonts = LCD_FontFileOpens(), images = LCD_ImageFileOpens();
    for (int i = 0; i < 3; i++) {
        GUI_DrawScreen();
        GUI_RedrawAllObjects();
        refresh();
    }
    EXPECT_EQ(LCD_FontFileOpens(), fonts);
    EXPECT_EQ(LCD_ImageFileOpens(), images);
    EXPECT_EQ(headless::screen_ascii(), first);
}

TEST_F(CoreTest, HiddenObjectIsClearedOnceAndNotDrawn) {
    static GuiRect rect;
    LabelDesc d = labelDesc;
    d.style = STYLE_NONE;
    d.fill_color = 0xFFFF;
    GUI_CreateRect(&rect, 4, 4, 10, 6, &d);
    refresh();
    EXPECT_TRUE(pixel(4, 4));
    GUI_SetHidden(&rect, 1);
    refresh();
    EXPECT_FALSE(pixel(4, 4));
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&rect));
    GUI_SetHidden(&rect, 1);  // no change: not marked
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&rect));
}

// Closing a dialog clears its area and redraws what lay under it, and every label.
TEST_F(CoreTest, DialogCloseRestoresOnlyWhatWasUnderIt) {
    static GuiLabel far_label;
    static GuiRect under, beside;
    static GuiDialog dialog;
    static int under_draws, beside_draws;
    under_draws = beside_draws = 0;
    LabelDesc d = labelDesc;
    GUI_CreateLabelBox(&far_label, 0, 56, 30, 8, &d, counted_text, nullptr, "far");
    GUI_CreateRectCB(
        &under, 40, 20, 20, 10, &d, [](GuiObject *, const void *) { under_draws++; }, nullptr);
    // Touches the dialog's right edge (x 100 = 20 + 80): counted as under it.
    GUI_CreateRectCB(
        &beside, 100, 0, 20, 10, &d, [](GuiObject *, const void *) { beside_draws++; }, nullptr);
    static GuiRect away;
    static int away_draws;
    away_draws = 0;
    GUI_CreateRectCB(
        &away, 110, 40, 10, 10, &d, [](GuiObject *, const void *) { away_draws++; }, nullptr);
    refresh();
    GUI_CreateDialog(&dialog, 20, 10, 80, 40, "", nullptr, nullptr, DLG_OK,
                     const_cast<char *>("hi"));
    refresh();
    calls.clear();
    under_draws = beside_draws = away_draws = 0;
    tap(BUT_ENTER);  // Ok
    EXPECT_EQ(objDIALOG, nullptr);
    refresh();
    EXPECT_EQ(calls, std::vector<std::string>{"draw far"});
    EXPECT_EQ(under_draws, 1);
    EXPECT_EQ(beside_draws, 1);
    EXPECT_EQ(away_draws, 0);
    for (int x = 21; x < 99; x++) EXPECT_FALSE(pixel(x, 48)) << x;  // the frame is gone
}

// A full redraw while a dialog is open leaves the page behind it alone unless forced.
TEST_F(CoreTest, FullRedrawBehindADialogOnlyWhenForced) {
    static GuiLabel page;
    static GuiDialog dialog;
    GUI_CreateLabelBox(&page, 0, 0, 40, 10, &labelDesc, counted_text, nullptr, "page");
    GUI_CreateDialog(&dialog, 20, 10, 80, 40, "", nullptr, nullptr, DLG_OK,
                     const_cast<char *>("hi"));
    refresh();
    calls.clear();
    FullRedraw = 1;
    refresh();
    EXPECT_TRUE(calls.empty());
    GUI_DrawScreen();
    EXPECT_EQ(calls, std::vector<std::string>{"draw page"});
    EXPECT_TRUE(pixel(20 + 3, 10));  // the dialog's frame is drawn again over the cleared screen
}

// Enter presses the selection by a hit test at its centre, which may find another object
// lying over it: that object's press must end at the release, or every later press is refused.
TEST_F(CoreTest, EnterOnACoveredObjectReleasesWhatItPressed) {
    static GuiLabel cover;
    static GuiButton button;
    GUI_CreateLabelBox(&cover, 0, 0, 60, 30, &labelDesc, nullptr, label_press, "cover");
    GUI_CreateButton(&button, 10, 5, BUTTON_90, nullptr, button_press, "b");
    GUI_SetSelected(&button);
    tap(BUT_ENTER);
    EXPECT_EQ(calls, (std::vector<std::string>{"cover:0", "cover:-1"}));
    EXPECT_EQ(objTOUCHED, nullptr);
    calls.clear();
    GUI_SetSelected(&cover);
    tap(BUT_ENTER);
    EXPECT_EQ(calls, (std::vector<std::string>{"cover:0", "cover:-1"}));
}

}  // namespace
