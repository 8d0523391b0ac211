// Drawing rules of the widgets, worked out by hand, and their faults at the edges.
#include <string>
#include <vector>

#include "core/inputs.h"
#include "display/lcd_string.h"
#include "tests/gui/gui_fixture.h"

namespace {

void label_press(GuiObject *, int, const void *) {}

class WidgetTest : public GuiTest {
  protected:
    std::pair<int, int> text_size(uint8_t font, const char *text) {
        LCD_SetFont(font);
        uint16_t w, h;
        LCD_GetStringDimensions(text, &w, &h);
        return {w, h};
    }
};

TEST_F(WidgetTest, LabelSizedToItsTextDropsTheFrame) {
    static GuiLabel label;
    LabelDesc d = Display.label[LABEL_DEFAULT];
    d.style = STYLE_SQUAREBOX;
    GUI_CreateLabelBox(&label, 10, 10, 0, 0, &d, nullptr, nullptr, "Hi");
    EXPECT_EQ(label.desc.style, STYLE_NONE);
    refresh();
    auto [tw, th] = text_size(d.font, "Hi");
    // No frame: the box's top row and left column stay clear; the text starts at x + 1.
    EXPECT_EQ(set_in_row(10, 0, 127), 0);
    EXPECT_EQ(set_in_column(10, 0, 63), 0);
    int right = 0;
    for (int x = 0; x < 128; x++)
        if (set_in_column(x, 0, 63)) right = x;
    EXPECT_LE(right, 10 + tw);  // inside the text width plus one
    EXPECT_GT(th, 0);

    // Underline keeps its style at size 0.
    static GuiLabel under;
    d.style = STYLE_UNDERLINE;
    GUI_CreateLabelBox(&under, 0, 40, 0, 0, &d, nullptr, nullptr, "Hi");
    EXPECT_EQ(under.desc.style, STYLE_UNDERLINE);
}

TEST_F(WidgetTest, SelectedPlainLabelLooksInverted) {
    static GuiLabel label;
    LabelDesc d = Display.label[LABEL_DEFAULT];
    d.style = STYLE_NONE;
    // As wide as the text and its spacing pixel: the inverted style does not centre it either.
    const int w = text_size(d.font, "Sel").first + 1;
    GUI_CreateLabelBox(&label, 10, 10, w, 11, &d, nullptr, label_press, "Sel");
    GUI_SetSelected(&label);
    refresh();
    const std::string selected = headless::screen_ascii();
    GUI_RemoveAllObjects();
    d.style = STYLE_INVERTED;
    GUI_CreateLabelBox(&label, 10, 10, w, 11, &d, nullptr, nullptr, "Sel");
    refresh();
    EXPECT_EQ(headless::screen_ascii(), selected);
    EXPECT_TRUE(pixel(10, 10));
    EXPECT_TRUE(pixel(10 + w - 1, 20));
}

TEST_F(WidgetTest, OutlineFramesARectangleButNotALabel) {
    static GuiLabel label;
    static GuiRect rect;
    LabelDesc d = Display.label[LABEL_DEFAULT];
    d.style = STYLE_OUTLINE;
    d.outline_color = 0xFFFF;
    GUI_CreateLabelBox(&label, 0, 0, 60, 12, &d, nullptr, nullptr, "x");
    GUI_CreateRect(&rect, 0, 30, 60, 12, &d);
    refresh();
    EXPECT_FALSE(pixel(0, 0));
    EXPECT_FALSE(pixel(59, 11));
    EXPECT_EQ(set_in_row(30, 0, 59), 60);
    EXPECT_EQ(set_in_column(59, 30, 41), 12);
    EXPECT_FALSE(pixel(30, 35));  // the inside stays clear
}

TEST_F(WidgetTest, SetLabelDescMarksOnlyARealChange) {
    static GuiLabel label;
    LabelDesc d = Display.label[LABEL_DEFAULT];
    GUI_CreateLabelBox(&label, 0, 0, 60, 12, &d, nullptr, nullptr, "x");
    refresh();
    GUI_SetLabelDesc(&label, &label.desc);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&label));
    d = label.desc;
    d.outline_color ^= 1;
    GUI_SetLabelDesc(&label, &d);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&label));
}

const char *same_text(GuiObject *, int, void *) { return "same"; }

TEST_F(WidgetTest, SelectorWithTheSameTextLeavesTheScreenButIsMarked) {
    static GuiTextSelect select;
    GUI_CreateTextSelectPlate(&select, 0, 0, 60, 11, &labelDesc, nullptr, same_text, nullptr);
    GUI_SetSelected(&select);
    refresh();
    const std::string before = headless::screen_ascii();
    tap(BUT_RIGHT);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&select));
    refresh();
    EXPECT_EQ(headless::screen_ascii(), before);
}

int32_t value_of(void *data) { return *static_cast<int32_t *>(data); }

TEST_F(WidgetTest, VerticalBarFillsFromTheBottom) {
    static GuiBarGraph bar;
    static int32_t value = 0;
    GUI_CreateBarGraph(&bar, 10, 10, 8, 24, -10000, 10000, BAR_VERTICAL, value_of, &value);
    refresh();
    // 22 inner rows (11..32); value 0 fills 0 + 10000 * 22 / 20000 = 11 of them: rows 22..32.
    EXPECT_EQ(set_in_column(14, 11, 32), 11);
    EXPECT_TRUE(pixel(14, 22));
    EXPECT_FALSE(pixel(14, 21));
    value = 20000;  // beyond the maximum: drawn as the maximum
    _GUI_Redraw(&bar);
    refresh();
    EXPECT_EQ(set_in_column(14, 11, 32), 22);
}

TEST_F(WidgetTest, TrimScaleTicksAndCentreBlock) {
    static GuiBarGraph trim;
    static int32_t value = 0;
    // Width 51: f = 50. Centre ticks at x + 25; +100 at p = 50 * 225 / 250 = 45, -100 at 5.
    GUI_CreateBarGraph(&trim, 0, 10, 51, 7, -125, 125, TRIM_HORIZONTAL, value_of, &value);
    refresh();
    for (int col : {5, 25, 45}) {
        EXPECT_TRUE(pixel(col, 9)) << col;   // from row y - 1 ...
        EXPECT_TRUE(pixel(col, 17)) << col;  // ... and below the frame
    }
    EXPECT_FALSE(pixel(15, 9));
    // Value 0 is the centre: a 3-pixel block over the box height at columns 24..26.
    for (int col : {24, 25, 26}) EXPECT_EQ(set_in_column(col, 10, 16), 7) << col;
    EXPECT_EQ(set_in_column(23, 11, 15), 0);

    // Off centre: a 1-pixel line; the inverted kind places it from the right.
    value = 100;
    trim.direction = TRIM_INVHORIZONTAL;
    _GUI_Redraw(&trim);
    refresh();
    EXPECT_EQ(set_in_column(5, 11, 15), 5);
    EXPECT_EQ(set_in_column(6, 11, 15), 0);
    EXPECT_EQ(set_in_column(25, 11, 15), 0);
}

TEST_F(WidgetTest, XYGraphGridSkipsZeroAndDrawsAxes) {
    static GuiXYGraph graph;
    // Width 100, X = 201: grid -50 at (51 * 100) / 201 = 25, +50 at 151 * 100 / 201 = 75; the
    // axis at 100 * 100 / 200 = 50. First with the axes in colour 0, to see the grid alone.
    Display.xygraph.axis_color = 0;
    Display.xygraph.outline_color = Display.xygraph.bg_color;
    GUI_CreateXYGraph(&graph, 0, 0, 100, 60, -100, -100, 100, 100, 50, 50, nullptr, nullptr,
                      nullptr, nullptr);
    refresh();
    // Row 30 is the horizontal axis, drawn in colour 0 here.
    for (int col : {25, 75}) {
        EXPECT_EQ(set_in_column(col, 0, 29), 30) << col;
        EXPECT_EQ(set_in_column(col, 31, 59), 29) << col;
    }
    // The horizontal grid lines: rows 60 - 151 * 60 / 201 = 15 and 60 - 51 * 60 / 201 = 45.
    EXPECT_EQ(set_in_row(15, 0, 99), 99);  // all but the axis column, drawn in colour 0
    EXPECT_EQ(set_in_row(45, 0, 99), 99);
    EXPECT_FALSE(pixel(50, 15));
    Display.xygraph.axis_color = 0xFFFF;
    _GUI_Redraw(&graph);
    refresh();
    EXPECT_EQ(set_in_column(50, 0, 59), 60);
    EXPECT_EQ(set_in_row(60 - 60 * 100 / 200, 0, 99), 100);
}

int points_asked;
int two_points(int32_t *x, int32_t *y, int index, void *) {
    points_asked++;
    if (index >= 2) return 0;
    *x = index ? 50 : -50;
    *y = 0;
    return 1;
}

TEST_F(WidgetTest, XYPointsStopAtTheFirstMissingOne) {
    static GuiXYGraph graph;
    Display.xygraph.outline_color = Display.xygraph.bg_color;
    Display.xygraph.axis_color = 0;
    points_asked = 0;
    GUI_CreateXYGraph(&graph, 0, 0, 100, 60, -100, -100, 100, 100, 0, 0, nullptr, two_points,
                      nullptr, nullptr);
    refresh();
    EXPECT_EQ(points_asked, 3);
    // Point (-50, 0): column 51 * 100 / 201 = 25, row 60 - 101 * 60 / 201 = 30; (50, 0): column
    // 151 * 100 / 201 = 75. Each is a 5 x 5 square centred there.
    EXPECT_EQ(set_in_row(30, 0, 99), 10);
    EXPECT_EQ(set_in_row(28, 23, 27), 5);
    EXPECT_EQ(set_in_row(32, 73, 77), 5);
    EXPECT_EQ(set_in_row(33, 0, 99), 0);
}

// Values far outside the box must not wrap into strokes across the graph.
int32_t wild_curve(int32_t x, void *) { return x < 0 ? -1000000 : 1000000; }
int far_point(int32_t *x, int32_t *y, int index, void *) {
    if (index) return 0;
    *x = -30000;
    *y = 30000;
    return 1;
}

TEST_F(WidgetTest, XYValuesBeyondTheBoxAreClamped) {
    static GuiXYGraph graph;
    Display.xygraph.outline_color = Display.xygraph.bg_color;
    Display.xygraph.axis_color = 0;
    Display.xygraph.grid_color = 0;
    GUI_CreateXYGraph(&graph, 20, 10, 60, 40, -100, -100, 100, 100, 0, 0, wild_curve, far_point,
                      nullptr, nullptr);
    refresh();
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 128; x++) {
            if (x >= 20 && x < 80 && y >= 10 && y < 50) continue;
            ASSERT_FALSE(pixel(x, y)) << x << "," << y;
        }
    }
    // The curve runs along the bottom row, then the top row, and jumps once where x turns
    // positive (column 20 + 30, where 201 * 30 / 60 - 100 = 0).
    EXPECT_TRUE(pixel(25, 49));
    EXPECT_TRUE(pixel(75, 10));
    EXPECT_EQ(set_in_row(30, 20, 47), 0);
    EXPECT_EQ(set_in_row(30, 52, 79), 0);
}

TEST_F(WidgetTest, DivisionsByZeroGiveTheSmallestSize) {
    static GuiBarGraph flat;
    static int32_t v = 5;
    GUI_CreateBarGraph(&flat, 0, 0, 20, 6, 5, 5, BAR_HORIZONTAL, value_of, &v);
    static GuiBarGraph flat_trim;
    GUI_CreateBarGraph(&flat_trim, 0, 10, 20, 6, 0, 0, TRIM_VERTICAL, value_of, &v);
    static GuiScrollbar bar;
    GUI_CreateScrollbar(&bar, 120, 0, 30, 1, nullptr, nullptr, nullptr);
    static GuiXYGraph empty;
    GUI_CreateXYGraph(
        &empty, 30, 0, 20, 20, 10, 10, 9, 9, 1, 1, nullptr, nullptr,
        [](int32_t, int32_t, void *) { return 1; }, nullptr);
    static GuiListbox lb;
    LabelDesc no_font = labelDesc;
    no_font.font = 0;
    LCD_SetFont(0);
    GUI_CreateListBoxPlateText(&lb, 60, 0, 40, 30, 5, 0, &no_font, 0, nullptr, nullptr, nullptr,
                               nullptr);
    EXPECT_GE(lb.entry_height, 1);
    refresh();
    EXPECT_EQ(GUI_TouchScrollbar(&bar, nullptr, PRESS_RELEASE), 0);
    GuiPoint p{121, 5};
    EXPECT_EQ(GUI_TouchScrollbar(&bar, &p, 0), 0);
    GuiPoint q{35, 5};
    EXPECT_EQ(GUI_TouchXYGraph(&empty, &q, 0), 1);
    EXPECT_EQ(set_in_column(121, 1, 28), 0);  // one position: no bar is drawn
}

TEST_F(WidgetTest, ImageAtTheScreenEdgeClearsOnlyItsMargin) {
    static GuiImage image;
    GUI_CreateImageOffset(&image, 0, 0, 20, 10, 0, 0, "media/none.bmp", nullptr, nullptr);
    refresh();
    // The margin is one pixel right of and below the box; a wrapped clear would miss it or
    // clear far beyond it.
    LCD_DrawPixelXY(20, 10, 1);
    LCD_DrawPixelXY(21, 10, 1);
    LCD_DrawPixelXY(127, 63, 1);
    _GUI_Redraw(&image);
    refresh();
    EXPECT_FALSE(pixel(20, 10));
    EXPECT_TRUE(pixel(21, 10));
    EXPECT_TRUE(pixel(127, 63));
}

TEST_F(WidgetTest, ChangingAnImage) {
    static GuiImage image;
    static char path[32] = "modelico/heli.bmp";
    GUI_CreateImageOffset(&image, 10, 10, 52, 36, 0, 0, path, nullptr, nullptr);
    refresh();
    GUI_ChangeImage(&image, path, 0, 0);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&image));
    // Rewritten in place: the same pointer with another text is seen by its CRC.
    std::snprintf(path, sizeof path, "modelico/car.bmp");
    GUI_ChangeImage(&image, path, 0, 0);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&image));
    refresh();
    GUI_ReplaceImage(&image, "media/toggle1.bmp", 0, 0);
    uint16_t w, h;
    ASSERT_TRUE(LCD_ImageDimensions("media/toggle1.bmp", &w, &h));
    EXPECT_EQ(image.box.width, w);
    EXPECT_EQ(image.box.height, h);
}

// Rows of a container are made in the same storage again and again: nothing of an earlier
// object may survive in a selector made there.
std::vector<int> inputs_seen;
void record_input(GuiObject *, int src, int32_t, void *) { inputs_seen.push_back(src); }
const char *value_text(GuiObject *, int, void *) { return "v"; }
void select_press(GuiObject *, void *) {}

TEST_F(WidgetTest, SelectorMadeInReusedStorageKeepsNothingOfTheOldOne) {
    static GuiTextSelect storage;
    inputs_seen.clear();
    GUI_CreateTextSourcePlate(&storage, 0, 0, 60, 10, &labelDesc, select_press, value_text,
                              record_input, nullptr);
    GUI_TextSelectEnable(&storage, 0);
    GUI_SetHidden(&storage, 1);
    storage.press_state = TEXTSEL_PRESS_RIGHT;
    GUI_RemoveAllObjects();
    GUI_CreateTextSelectPlate(&storage, 0, 0, 60, 10, &labelDesc, nullptr, value_text, nullptr);
    EXPECT_EQ(storage.input_callback, nullptr);
    EXPECT_EQ(storage.press_callback, nullptr);
    EXPECT_EQ(storage.press_state, 0);
    EXPECT_EQ(storage.sel_flags, SELF_ENABLED);
    EXPECT_FALSE(GUI_IsHidden(&storage));
    GUI_SetSelected(&storage);
    GUI_HandleInput(SRC_GEAR1, 10000);
    EXPECT_TRUE(inputs_seen.empty());
}

}  // namespace
