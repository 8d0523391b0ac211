// The layout editor's list and visual mode, and the toggle icon chooser, on the plane's layout:
// V-trim, Big-box, Small-box, Model, V-trim, H-trim, H-trim, Battery, TxPower, Toggle (GEAR).
#include <gtest/gtest.h>

#include <cstring>

#include "pages/layout_pages.h"
#include "pages/main_page.h"
#include "tests/pages/page_fixture.h"

namespace {
// Drives the layout list, its visual mode and the toggle icon chooser with key presses, then
// checks the widgets and the elements in Model that the presses changed. A test shows a page,
// fetches a widget by row, presses on it and reads the global model back. Row and element numbers
// differ, since the list is sorted by kind: row 0 is element 1, and the toggle in row 2 is element
// 9. Widgets belong to the page on show, so they are fetched again once another page has opened.
class LayoutPageTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        // Comes after the base setup. The icon test repeats this call after it deletes image
        // files, so that the count follows the changed folder.
        TGLICO_ResetState();
    }
    // The caption of a row: the label before its first selectable object, or that object
    // itself (a toggle's caption is a button).
    static GuiObject *caption(int row) {
        GuiObject *first = GUI_ShowScrollableRowCol(container(), row, 0);
        GuiObject *prev = nullptr;
        // Leaves prev on the object just before the row's first selectable one, or null if that
        // one heads the list. A selectable prev belongs to the row above, so this row has no label
        // of its own.
        for (GuiObject *o = container()->head; o && o != first; o = o->next) prev = o;
        return prev && !(prev->flags & OBJF_SELECTABLE) ? prev : first;
    }
    // Column -1 is the last object of a row: the value of an element, or the button in a row that
    // also has a kind selector.
    static GuiObject *selector(int row) { return GUI_ShowScrollableRowCol(container(), row, -1); }
    // Sets the selection directly, so a test does not depend on how many key steps lie between two
    // widgets.
    void press_on(GuiObject *obj, int button) {
        GUI_SetSelected(obj);
        click(button);
    }
    // Counts from slot 0 up to the first element at (0, 0), the mark that ends the list. A full
    // array gives NUM_ELEMS, as the bound is tested before the element is read.
    static int used() {
        int n = 0;
        while (n < NUM_ELEMS && (Model.elem[n].x || Model.elem[n].y)) n++;
        return n;
    }
};

TEST_F(LayoutPageTest, ListsElementsByGroupThenQuickPagesAddAndLoad) {
    show(PG_MAINLAYOUT);
    EXPECT_EQ(header_text(), "Layout: Long-Press ENT");
    // Ten elements, the quick pages in rows 10 to 13, then Add in row 14 and Load in row 15.
    ASSERT_EQ(container()->num_items, 16);
    // Numbers run within a group, not within a type: the big and the small box share one count,
    // and so do vertical and horizontal trims.
    const char *captions[] = {"Box1",     "Box2",     "Toggle1", "Trimbar1", "Trimbar2",
                              "Trimbar3", "Trimbar4", "Model1",  "Battery1", "TxPower1"};
    const char *values[] = {"Timer1", "Timer2", "GEAR", "Trim2", "Trim3",
                            "Trim4",  "Trim1",  "None", "None",  "None"};
    for (int r = 0; r < 10; r++) {
        EXPECT_EQ(widget_text(caption(r)), captions[r]) << r;
        EXPECT_EQ(widget_text(selector(r)), values[r]) << r;
    }
    EXPECT_EQ(widget_text(caption(10)), "Menu 1");
    EXPECT_EQ(widget_text(selector(10)), "Mixer");
    EXPECT_EQ(widget_text(selector(11)), "Timers");
    EXPECT_EQ(widget_text(selector(12)), "None");
    EXPECT_EQ(widget_text(selector(14)), "Add");
    EXPECT_EQ(widget_text(selector(15)), "Load");
}

TEST_F(LayoutPageTest, DeleteNeverReachesTheStoredSourceAndRenumbers) {
    show(PG_MAINLAYOUT);
    // The steps to the left run Timer1, None, Delete. Only Enter on Delete removes the element.
    press_on(selector(0), BUT_LEFT);  // Box1 (element 1): Timer1 to None
    EXPECT_EQ(Model.elem[1].src, 0u);
    click(BUT_LEFT);
    EXPECT_EQ(widget_text(GUI_GetSelected()), "Delete");
    EXPECT_EQ(Model.elem[1].src, 0u) << "the marker stays on the page";
    click(BUT_RIGHT);
    EXPECT_EQ(widget_text(GUI_GetSelected()), "None");
    EXPECT_EQ(Model.elem[1].src, 0u) << "back to None without a further step";
    click(BUT_ENTER);
    EXPECT_EQ(used(), 10) << "None does not delete";
    click(BUT_LEFT);
    click(BUT_ENTER);
    EXPECT_EQ(used(), 9);
    // The elements behind the deleted one move down a slot, so the small box goes from 2 to 1.
    EXPECT_EQ(Model.elem[1].type, ELEM_SMALLBOX);
    // The slot left over at the end must be zero, or the old last element would appear twice. The
    // OR is zero only if all three fields are.
    EXPECT_EQ(Model.elem[9].x | Model.elem[9].y | Model.elem[9].src, 0u);
    EXPECT_EQ(widget_text(caption(0)), "Box1");
    EXPECT_EQ(widget_text(selector(0)), "Timer2");
}

TEST_F(LayoutPageTest, BoxSourcesSkipTelemetryTheProtocolLacks) {
    Model.protocol = 2;  // WK2801: no telemetry
    PROTOCOL_Load(1);
    Model.elem[1].src = 4;  // Timer4
    show(PG_MAINLAYOUT);
    press_on(selector(0), BUT_RIGHT);
    // One step from source 4 lands on the first channel, and the step back returns to 4, so the
    // telemetry sources are passed over in both directions.
    EXPECT_EQ(Model.elem[1].src, BOX_SRC_CHANNEL);
    click(BUT_LEFT);
    EXPECT_EQ(Model.elem[1].src, 4u);
}

TEST_F(LayoutPageTest, QuickPagesSkipPagesOfTheOtherMixerMode) {
    show(PG_MAINLAYOUT);
    press_on(selector(10), BUT_RIGHT);
    EXPECT_EQ(Model.quickpage[0], PG_MODEL);
    click(BUT_LEFT);
    EXPECT_EQ(Model.quickpage[0], PG_MIXER);
    click(BUT_LEFT);
    EXPECT_EQ(Model.quickpage[0], PG_MENU) << "over the eleven standard pages to None";
    // The page is not shown again after this change, so the next key press must go by the mode of
    // that moment.
    Model.mixer_mode = MIXER_STANDARD;
    Model.quickpage[0] = PG_SWITCHASSIGN;
    press_on(selector(10), BUT_RIGHT);
    EXPECT_EQ(Model.quickpage[0], PG_MODEL) << "over Mixer";
    Model.quickpage[0] = PG_USB;
    click(BUT_RIGHT);
    EXPECT_EQ(Model.quickpage[0], PG_USB) << "the splash page is never offered";
}

TEST_F(LayoutPageTest, AddCentresTheNewElementAndStopsAtTheLast) {
    show(PG_MAINLAYOUT);
    GuiObject *kind = GUI_ShowScrollableRowCol(container(), 14, 0);
    press_on(kind, BUT_LEFT);
    // ELEM_BATTERY steps end on Battery only if the Left before them has put the selector on kind
    // 0.
    for (int i = 0; i < ELEM_BATTERY; i++) click(BUT_RIGHT);
    EXPECT_EQ(widget_text(kind), "Battery");
    press_on(selector(14), BUT_ENTER);
    ASSERT_EQ(used(), 11);
    EXPECT_EQ(Model.elem[10].type, ELEM_BATTERY);
    // Centred by its size of 26 by 6: x is 102 / 2 = 51, and y is 48 / 2 = 24 plus the 10 rows at
    // the top, 34.
    EXPECT_EQ(Model.elem[10].x, (128u - 26) / 2);
    EXPECT_EQ(Model.elem[10].y, (54u - 6) / 2 + 10);
    EXPECT_EQ(widget_text(GUI_GetSelected()), "Add") << "the Add row stays selected";
    while (used() < NUM_ELEMS) ASSERT_GE(create_element(), 0);
    EXPECT_EQ(create_element(), -1);
    LayoutElem before[NUM_ELEMS];
    std::memcpy(before, Model.elem, sizeof before);
    // The elements were added without the page, so it is shown again to build their rows.
    show(PG_MAINLAYOUT);
    // Add is no longer row 14, but it is still the last row but one, before Load.
    press_on(selector(container()->num_items - 2), BUT_ENTER);
    EXPECT_EQ(std::memcmp(before, Model.elem, sizeof before), 0);
    EXPECT_EQ(dialog_text(), "All elements\nare in use");
}

TEST_F(LayoutPageTest, VisualModeMovesWithinTheScreen) {
    show(PG_MAINLAYOUT);
    long_press(BUT_ENTER);
    std::vector<GuiObject *> o = objects();
    // Five objects of the page itself come first, among them the move symbol at 0 and the x value
    // at 2; the elements follow in model order.
    ASSERT_EQ(o.size(), 5u + 10u);
    EXPECT_EQ(GUI_GetSelected(), o[5]) << "the first element";
    EXPECT_TRUE(GUI_IsHidden(o[0])) << "no move symbol yet";
    click(BUT_DOWN);
    EXPECT_EQ(GUI_GetSelected(), o[6]) << "Down moves the selection";
    click(BUT_UP);
    click(BUT_ENTER);  // the V-trim at (1, 10), 4 wide, moves
    EXPECT_FALSE(GUI_IsHidden(o[0]));
    click(BUT_RIGHT);
    EXPECT_EQ(Model.elem[0].x, 2u);
    EXPECT_EQ(text_of(objects()[2]), "2");
    // More steps than the screen has columns: x must stop at 128 - 4 = 124, where the element
    // touches the right edge.
    for (int i = 0; i < 130; i++) click(BUT_RIGHT);
    EXPECT_EQ(Model.elem[0].x, 124u);
    for (int i = 0; i < 20; i++) click(BUT_UP);
    // An element at (0, 0) would end the list, so y stops at 1 whatever x is.
    EXPECT_EQ(Model.elem[0].y, 1u) << "y never reaches 0";
    // The first Exit ends the moving, the second one leaves visual mode.
    click(BUT_EXIT);
    EXPECT_TRUE(GUI_IsHidden(objects()[0]));
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Layout: Long-Press ENT");
}

TEST_F(LayoutPageTest, ToggleChooserPicksStepsAndReverts) {
    show(PG_MAINLAYOUT);
    press_on(caption(2), BUT_ENTER);  // Toggle1 on GEAR
    EXPECT_EQ(header_text(), "GEAR");
    EXPECT_EQ(widget_text(GUI_GetSelected()), "Revert") << "the title row first";
    EXPECT_EQ(get_toggle_icon_count(), 28);
    // Eight icons to a row: 28 fill three rows and half of a fourth. Revert stands outside this
    // container.
    ASSERT_EQ(container()->num_items, 4);
    GuiObject *icon64 = GUI_GetScrollableObj(container(), 1, 2);  // 8, 9, 64, ...
    press_on(icon64, BUT_ENTER);
    EXPECT_EQ(Model.elem[9].extra[0], 64);
    EXPECT_EQ(GUI_GetSelected(), GUI_GetScrollableObj(container(), 1, 2)) << "still on the icon";
    click(BUT_DOWN);  // another position: still on the icon
    EXPECT_EQ(GUI_GetSelected(), GUI_GetScrollableObj(container(), 1, 2));
    click(BUT_UP);
    click(BUT_DOWN);
    click(BUT_DOWN);
    click(BUT_DOWN);  // past position 1 to the unlabelled 2, then back to 0
    // Icon 3 arriving in extra[0] proves that three steps down led round to position 0.
    press_on(GUI_GetScrollableObj(container(), 0, 3), BUT_ENTER);
    EXPECT_EQ(Model.elem[9].extra[0], 3);
    click(BUT_UP);  // from 0 to the unlabelled position 2
    press_on(GUI_GetScrollableObj(container(), 0, 5), BUT_ENTER);
    EXPECT_EQ(Model.elem[9].extra[2], 0) << "nothing written for the unlabelled position";
    GuiObject *revert = objects()[1];
    press_on(revert, BUT_ENTER);
    // Revert brings back the icons the toggle had when the chooser opened, for both positions at
    // once.
    EXPECT_EQ(Model.elem[9].extra[0], 1);
    EXPECT_EQ(Model.elem[9].extra[1], 2);
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Layout: Long-Press ENT");
    EXPECT_EQ(GUI_GetSelected(), caption(2)) << "back on the toggle's row";
}

TEST_F(LayoutPageTest, IconEnumerationOverMissingFilesAndTheLastRowStepsBack) {
    folder_->remove("media/toggle0.bmp");
    folder_->remove("media/toggle1.bmp");
    TGLICO_ResetState();
    EXPECT_EQ(get_toggle_icon_count(), 10);  // 6 and 4
    std::vector<int> order;
    for (int icon = get_next_icon(0); icon >= 0; icon = get_next_icon(icon)) order.push_back(icon);
    // An icon number is 64 times its file plus its place in it: file 2 starts at 128 and file 3 at
    // 192.
    EXPECT_EQ(order, (std::vector<int>{128, 129, 130, 131, 132, 133, 192, 193, 194, 195}));
    Model.elem[9].src = SRC_GEAR0;
    show(PG_MAINLAYOUT);
    press_on(caption(2), BUT_ENTER);
    ASSERT_EQ(container()->num_items, 2);
    // The second and last row holds two icons: its last object is the second image.
    GuiObject *last = GUI_GetScrollableObj(container(), 1, -1);
    ASSERT_NE(last, nullptr);
    press_on(last, BUT_ENTER);
    // Row 0 holds 128 to 133, 192 and 193, which leaves 194 and 195 for row 1.
    EXPECT_EQ(Model.elem[9].extra[0], 195);

    // A page change from the chooser, an icon selected: the list's row is the toggle's still.
    Model.elem[9].src = 0;
    show(PG_MAINLAYOUT);
    EXPECT_EQ(GUI_GetSelected(), caption(2));
    press_on(caption(2), BUT_ENTER);
    EXPECT_EQ(header_text(), "Layout: Long-Press ENT") << "no chooser without a source";
    EXPECT_EQ(dialog_text(), "Choose a source\nfirst");
}

// The pictures build on one another: visual mode is entered from the list and left again before
// the chooser opens.
TEST_F(LayoutPageTest, GoldenPictures) {
    show(PG_MAINLAYOUT);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/layout_list.txt"));
    long_press(BUT_ENTER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/layout_visual.txt"));
    click(BUT_EXIT);
    press_on(caption(2), BUT_ENTER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/toggle_icons.txt"));
}
}  // namespace
