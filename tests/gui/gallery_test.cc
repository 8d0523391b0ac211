// Every widget in its states as golden pictures (tests/gui/golden/*.png, QARO_UPDATE_GOLDEN=1
// rewrites them), each looked at once by eye, and the drawing rules worked out by hand.
#include <cstring>

#include "display/lcd_string.h"
#include "tests/gui/gui_fixture.h"

namespace {

// Builds widgets in static storage, with fixed texts and values behind their callbacks, and
// compares the drawn screen with a stored picture. Each test creates its widgets, sets the
// selection or taps keys, then calls golden(), which refreshes before it compares. The text
// callbacks return their data pointer as the text, so a string literal serves as both data and
// result. The press callbacks do nothing: they are there to make a widget pressable.
const char *text_of(GuiObject *, const void *data) { return static_cast<const char *>(data); }
const char *value_text(GuiObject *, int, void *data) { return static_cast<const char *>(data); }
void no_press(GuiObject *, void *) {}
void label_press(GuiObject *, int, const void *) {}
void button_press(GuiObject *, const void *) {}

// Works on a copy, so a changed style or colour stays out of the shared Display settings that
// other tests read.
LabelDesc desc_of(LabelClass cls, LabelStyle style) {
    LabelDesc d = Display.label[cls];
    d.style = style;
    return d;
}

class GalleryTest : public GuiTest {
  protected:
    // Refreshes first, so that changes made since the last drawing are in the picture. The name
    // carries neither folder nor ending: "labels" stands for gui/golden/labels.png.
    bool golden(const char *name) {
        GUI_RefreshScreen();
        return headless::MatchesGoldenPng(std::string("gui/golden/") + name + ".png");
    }
};

TEST_F(GalleryTest, LabelStyles) {
    static GuiLabel labels[14];
    struct Row {
        LabelStyle style;
        const char *text;
    } rows[] = {
        {STYLE_NONE, "none"},       {STYLE_CENTER, "center"},   {STYLE_FILL, "fill"},
        {STYLE_OUTLINE, "outline"}, {STYLE_UNDERLINE, "under"}, {STYLE_SQUAREBOX, "square"},
        {STYLE_INVERTED, "invert"}, {STYLE_LEFT, "left"},       {STYLE_RIGHT, "right"},
        {STYLE_ROUNDBOX, "round"},  {STYLE_BRACKETS, "brack"},
    };
    for (int i = 0; i < 11; i++) {
        LabelDesc d = desc_of(LABEL_TINY, rows[i].style);
        if (rows[i].style == STYLE_FILL) {
            d.fill_color = 0xFFFF;
            d.font_color = 0;  // dark text on the filled box
        }
        // Three columns 42 apart and rows 13 apart leave two pixels between the 40 by 11 boxes.
        // Row 10, for example, lands in column 1 of grid row 3, at x 43, y 40; the free cell
        // beside it, at x 85, takes labels[12].
        GUI_CreateLabelBox(&labels[i], 1 + (i % 3) * 42, 1 + (i / 3) * 13, 40, 11, &d, nullptr,
                           nullptr, rows[i].text);
    }
    // A tall box gets its brackets across the top and bottom.
    LabelDesc brackets = desc_of(LABEL_TINY, STYLE_BRACKETS);
    // Covers x 116 to 125 and so lies over the right ends of the "fill" and "square" boxes, which
    // reach x 124. Objects are drawn in the order of creation, so this label has to come after
    // them.
    GUI_CreateLabelBox(&labels[11], 116, 1, 10, 24, &brackets, nullptr, nullptr, "b");
    // Selected: a pressable label of no style shows inverted; a roundbox fills round.
    LabelDesc none = desc_of(LABEL_TINY, STYLE_NONE);
    GUI_CreateLabelBox(&labels[12], 85, 40, 40, 11, &none, nullptr, label_press, "sel");
    LabelDesc round = desc_of(LABEL_TINY, STYLE_ROUNDBOX);
    GUI_CreateLabelBox(&labels[13], 85, 52, 40, 11, &round, nullptr, label_press, "selrnd");
    GUI_SetSelected(&labels[12]);
    GUI_RefreshScreen();
    EXPECT_TRUE(golden("labels"));
    // Moving the selection also shows labels[12] going back to its unselected look.
    GUI_SetSelected(&labels[13]);
    EXPECT_TRUE(golden("labels_round_selected"));
}

TEST_F(GalleryTest, ButtonsSelectorsAndRectangles) {
    static GuiButton buttons[3];
    static GuiTextSelect selects[4];
    static GuiRect rects[3];
    GUI_CreateButton(&buttons[0], 0, 0, BUTTON_90, text_of, button_press, "Ok");
    GUI_CreateButton(&buttons[1], 40, 0, BUTTON_90, text_of, button_press, "Sel");
    GUI_CreateButton(&buttons[2], 80, 0, BUTTON_90, text_of, button_press, "Off");
    GUI_ButtonEnable(&buttons[2], 0);
    LabelDesc plate = desc_of(LABEL_DEFAULT, STYLE_CENTER);
    // The cast is needed because selector callbacks take a plain void pointer; value_text only
    // reads through it.
    GUI_CreateTextSelectPlate(&selects[0], 0, 17, 60, 11, &plate, nullptr, value_text,
                              const_cast<char *>("50%"));
    GUI_CreateTextSelectPlate(&selects[1], 64, 17, 60, 11, &plate, nullptr, value_text,
                              const_cast<char *>("sel"));
    GUI_CreateTextSelectPlate(&selects[2], 0, 30, 60, 11, &plate, nullptr, value_text,
                              const_cast<char *>("off"));
    GUI_TextSelectEnable(&selects[2], 0);
    // Disabled like the one before, but with a press callback, so both kinds of disabled selector
    // are in the picture.
    GUI_CreateTextSelectPlate(&selects[3], 64, 30, 60, 11, &plate, no_press, value_text,
                              const_cast<char *>("press"));
    GUI_TextSelectEnable(&selects[3], 0);
    LabelDesc outline = desc_of(LABEL_DEFAULT, STYLE_OUTLINE);
    outline.outline_color = 0xFFFF;
    GUI_CreateRect(&rects[0], 0, 44, 30, 18, &outline);
    LabelDesc filled = desc_of(LABEL_DEFAULT, STYLE_NONE);
    filled.fill_color = 0xFFFF;
    filled.outline_color = 0xFFFF;
    GUI_CreateRect(&rects[1], 34, 44, 30, 18, &filled);
    GUI_CreateRectCB(
        &rects[2], 68, 44, 30, 18, &outline,
        [](GuiObject *obj, const void *) {
            // Both ends of the line are inside the box, hence the -1: from (68, 44) to (97, 61).
            LCD_DrawLine(obj->box.x, obj->box.y, obj->box.x + obj->box.width - 1,
                         obj->box.y + obj->box.height - 1, 1);
        },
        nullptr);
    GUI_SetSelected(&selects[1]);
    EXPECT_TRUE(golden("buttons_selectors"));
    GUI_SetSelected(&buttons[1]);
    EXPECT_TRUE(golden("button_selected"));
}

TEST_F(GalleryTest, Images) {
    static GuiImage images[3];
    GUI_CreateImageOffset(&images[0], 0, 0, 52, 36, 0, 0, "modelico/heli.bmp", nullptr, nullptr);
    // Only this image has a press callback, which lets it take the selection below.
    GUI_CreateImageOffset(&images[1], 60, 2, 52, 36, 0, 0, "modelico/plane.bmp", label_press,
                          nullptr);
    GUI_CreateImageOffset(&images[2], 0, 44, 40, 11, 0, 0, "media/toggle1.bmp", nullptr, nullptr);
    GUI_SetSelected(&images[1]);
    EXPECT_TRUE(golden("images"));
}

// Reads the value through the pointer at drawing time, so the number must outlive the creating
// call.
int32_t fixed_value(void *data) { return *static_cast<int32_t *>(data); }

TEST_F(GalleryTest, BarGraphKinds) {
    static GuiBarGraph bars[7];
    // One value for each bar, in order. They include the middle of a trim (0), the lower end of
    // the inverted one (-100) and, last, 125 on a scale that ends at 100.
    static int32_t values[7] = {50, -5000, 0, 60, -100, 20, 125};
    GUI_CreateBarGraph(&bars[0], 0, 0, 60, 8, 0, 100, BAR_HORIZONTAL, fixed_value, &values[0]);
    GUI_CreateBarGraph(&bars[1], 64, 0, 8, 40, -10000, 10000, BAR_VERTICAL, fixed_value,
                       &values[1]);
    GUI_CreateBarGraph(&bars[2], 0, 12, 51, 6, -125, 125, TRIM_HORIZONTAL, fixed_value, &values[2]);
    GUI_CreateBarGraph(&bars[3], 0, 22, 51, 6, -125, 125, TRIM_HORIZONTAL, fixed_value, &values[3]);
    GUI_CreateBarGraph(&bars[4], 0, 32, 51, 6, -100, 100, TRIM_INVHORIZONTAL, fixed_value,
                       &values[4]);
    GUI_CreateBarGraph(&bars[5], 80, 2, 6, 51, -125, 125, TRIM_VERTICAL, fixed_value, &values[5]);
    GUI_CreateBarGraph(&bars[6], 0, 44, 60, 8, 0, 100, BAR_HORIZONTAL, fixed_value, &values[6]);
    EXPECT_TRUE(golden("bargraphs"));
}

// Cubes before dividing, to keep precision: 50 gives 125000 / 10000 = 12, and 100 gives 100. At
// 100 the product is 1000000, well within 32 bits.
int32_t expo_curve(int32_t x, void *) { return x * x * x / 10000; }
// Returns 0 from index 3 on, leaving x and y untouched, to say that there are no more points.
int three_points(int32_t *x, int32_t *y, int index, void *) {
    static const int32_t pts[3][2] = {{-100, -100}, {0, 0}, {100, 100}};
    if (index >= 3) return 0;
    *x = pts[index][0];
    *y = pts[index][1];
    return 1;
}

TEST_F(GalleryTest, XYGraphCurve) {
    static GuiXYGraph graph;
    // The three points also satisfy expo_curve (-100, 0 and 100 map to themselves), so their marks
    // belong on the curve.
    GUI_CreateXYGraph(&graph, 30, 2, 60, 60, -100, -100, 100, 100, 50, 50, expo_curve, three_points,
                      nullptr, nullptr);
    EXPECT_TRUE(golden("xygraph"));
}

const char *dialog_text(GuiObject *, void *) { return "Really reset\nthe model?"; }

class DialogGallery : public GalleryTest, public ::testing::WithParamInterface<int> {};

TEST_P(DialogGallery, OverAPage) {
    static GuiLabel page[4];
    static GuiDialog dialog;
    LabelDesc d = desc_of(LABEL_DEFAULT, STYLE_NONE);
    // The labels start at y 0, 16, 32 and 48, and the dialog covers y 6 to 57 from x 10 on, so
    // parts of the page remain visible around it.
    for (int i = 0; i < 4; i++)
        GUI_CreateLabelBox(&page[i], 0, i * 16, 0, 0, &d, nullptr, label_press,
                           "page text behind the dialog");
    GUI_SetSelected(&page[0]);
    // Draws the page before the dialog exists, so the dialog has to cover pixels that are already
    // there.
    GUI_RefreshScreen();
    GUI_CreateDialog(&dialog, 10, 6, 108, 52, "Title", dialog_text, nullptr, GetParam(), nullptr);
    // Indexed by the layout constant, so the names must stay in the order of the DLG_ values.
    static const char *names[] = {"dialog_ok", "dialog_cancel", "dialog_okcancel", "dialog_none"};
    EXPECT_TRUE(golden(names[GetParam()]));
}
INSTANTIATE_TEST_SUITE_P(Layouts, DialogGallery,
                         ::testing::Values(DLG_OK, DLG_CANCEL, DLG_OK_CANCEL, DLG_NONE));

class KeyboardGallery : public GalleryTest, public ::testing::WithParamInterface<int> {};

TEST_P(KeyboardGallery, Layout) {
    static GuiKeyboard kb;
    // Room for the 16 characters allowed below and the terminating zero.
    static char text[17];
    std::strcpy(text, GetParam() == KEYBOARD_NUMPAD ? "125" : "Heli 3");
    GUI_CreateKeyboard(&kb, GetParam(), text, 16, nullptr, nullptr);
    GUI_RefreshScreen();
    tap(BUT_DOWN);  // a key of the second row is current
    // Indexed by the keyboard type: the order must match the KEYBOARD_ values.
    static const char *names[] = {"keyboard_alpha", "keyboard_numpad", "keyboard_mixed"};
    EXPECT_TRUE(golden(names[GetParam()]));
}
INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardGallery,
                         ::testing::Values(KEYBOARD_ALPHA, KEYBOARD_NUMPAD, KEYBOARD_MIXED));

TEST_F(GalleryTest, KeyboardCapitals) {
    static GuiKeyboard kb;
    static char text[17] = "";
    GUI_CreateKeyboard(&kb, KEYBOARD_ALPHA, text, 16, nullptr, nullptr);
    GUI_RefreshScreen();
    // The current key starts in the top row, so Up wraps round to the bottom one.
    tap(BUT_UP);  // row 3: the symbols key
    tap(BUT_UP);  // row 2, column 0: CAPS
    tap(BUT_ENTER);
    EXPECT_TRUE(golden("keyboard_caps"));
}

// Widget storage for the rows of the scrollable, indexed by position on the screen and not by row
// number.
struct Rows {
    GuiLabel labels[12];
    GuiTextSelect selects[12];
};
Rows rows_storage;
const char *row_names[12] = {"Row 1", "Row 2", "Row 3", "Row 4",  "Row 5",  "Row 6",
                             "Row 7", "Row 8", "Row 9", "Row 10", "Row 11", "Row 12"};

// absrow picks the text and relrow the widgets, so scrolling reuses the same widgets for other
// rows. The label has no press callback, which leaves the selector as the row's only stop for the
// keys.
int gallery_row(int absrow, int relrow, int y, void *) {
    LabelDesc d = Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&rows_storage.labels[relrow], 0, y, 50, 10, &d, nullptr, nullptr,
                       row_names[absrow]);
    GUI_CreateTextSelectPlate(&rows_storage.selects[relrow], 56, y, 60, 10, &d, nullptr, value_text,
                              const_cast<char *>(row_names[absrow]));
    return 1;
}

TEST_F(GalleryTest, ScrollableAfterScrolling) {
    static GuiScrollable s;
    GUI_CreateScrollable(&s, 0, 10, 128, 54, 10, 12, gallery_row, nullptr, nullptr, nullptr);
    GUI_RefreshScreen();
    // Five whole rows of 10 pixels fit into the height of 54, so six steps down go beyond the
    // first screenful.
    for (int i = 0; i < 6; i++) tap(BUT_DOWN);
    EXPECT_TRUE(golden("scrollable"));
}

// Valid for entries 0 to 8; a list must not be created with more than nine.
const char *entry_text(int entry, void *) {
    static const char *names[] = {"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                                  "Foxtrot", "Golf",  "Hotel",   "India"};
    return names[entry];
}

TEST_F(GalleryTest, ListBox) {
    static GuiListbox lb, fits;
    // Nine entries in a height of 40 against three in 50: one list that has to scroll and one that
    // shows everything.
    GUI_CreateListBox(&lb, 0, 0, 60, 40, 9, 4, entry_text, nullptr, nullptr, nullptr);
    GUI_CreateListBox(&fits, 66, 0, 60, 50, 3, 1, entry_text, nullptr, nullptr, nullptr);
    GUI_SetSelected(&lb);
    EXPECT_TRUE(golden("listbox"));
}

}  // namespace
