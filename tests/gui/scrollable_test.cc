// Scrollable containers and list boxes: rows made only while shown, the selection walking them,
// the scroll bar following, and row offsets kept across a rebuild.
#include <vector>

#include "tests/gui/gui_fixture.h"

namespace {

struct RowStore {
    GuiLabel caption[16];
    GuiTextSelect value[16];
};
RowStore store;
int made;  // rows made since the last reset
bool selectable_rows = true;

const char *value_text(GuiObject *, int, void *) { return "v"; }

int make_row(int absrow, int relrow, int y, void *) {
    made++;
    GUI_CreateLabelBox(&store.caption[relrow], 0, y, 40, 10, &labelDesc, nullptr, nullptr, "row");
    if (!selectable_rows) return 0;
    GUI_CreateTextSelectPlate(&store.value[relrow], 50, y, 60, 10, &labelDesc, nullptr, value_text,
                              reinterpret_cast<void *>(static_cast<intptr_t>(absrow)));
    return 1;
}

GuiObject *get_obj(int relrow, int col, void *) {
    return col ? static_cast<GuiObject *>(&store.value[relrow]) : &store.caption[relrow];
}

int row_of(GuiObject *obj) {
    return obj && obj->type == OBJ_TEXTSELECT ? static_cast<int>(reinterpret_cast<intptr_t>(
                                                    static_cast<GuiTextSelect *>(obj)->cb_data))
                                              : -1;
}

class ScrollableTest : public GuiTest {
  protected:
    GuiScrollable s;
    GuiLabel above;
    void SetUp() override {
        GuiTest::SetUp();
        made = 0;
        selectable_rows = true;
    }
    void build(int rows, int height = 54) {
        GUI_CreateScrollable(&s, 0, 10, 128, height, 10, rows, make_row, get_obj, nullptr, nullptr);
    }
};

TEST_F(ScrollableTest, DownPastTheLastShownRowScrollsAndSelectsTheNext) {
    build(12);
    EXPECT_EQ(s.max_visible_rows, 5);  // (54 + 5) / 10
    EXPECT_EQ(s.visible_rows, 5);
    EXPECT_EQ(s.box.width, 124);
    EXPECT_EQ(made, 5);
    for (int i = 0; i < 5; i++) tap(BUT_DOWN);
    EXPECT_EQ(row_of(objSELECTED), 4);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 0);
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 1);
    EXPECT_EQ(row_of(objSELECTED), 5);
    EXPECT_TRUE(objSELECTED->flags & OBJF_IN_SCROLLABLE);
    EXPECT_EQ(s.scrollbar.cur_pos, 3);  // (2 * 1 + 5) / 2
    EXPECT_FALSE(GUI_IsHidden(&s.scrollbar));
    EXPECT_EQ(GUI_FindScrollableParent(objSELECTED), &s);

    // To the end: the last row shown puts the thumb on the last position.
    for (int i = 0; i < 6; i++) tap(BUT_DOWN);
    EXPECT_EQ(row_of(objSELECTED), 11);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 7);
    EXPECT_EQ(s.scrollbar.cur_pos, 11);
    // Down on the last row wraps to the first, which scrolls back to the top.
    tap(BUT_DOWN);
    EXPECT_EQ(row_of(objSELECTED), 0);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 0);
    EXPECT_EQ(s.scrollbar.cur_pos, 0);
}

TEST_F(ScrollableTest, UpLeavesTheContainerAtTheTopAndScrollsBackFromBelow) {
    GUI_CreateLabelBox(
        &above, 0, 0, 40, 10, &labelDesc, nullptr, [](GuiObject *, int, const void *) {}, "above");
    build(12);
    tap(BUT_DOWN);
    tap(BUT_DOWN);
    EXPECT_EQ(row_of(objSELECTED), 0);
    tap(BUT_UP);
    EXPECT_EQ(objSELECTED, &above);
    // Up from the first object wraps to the container's last row.
    tap(BUT_UP);
    EXPECT_EQ(row_of(objSELECTED), 11);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 7);
    for (int i = 0; i < 5; i++) tap(BUT_UP);
    EXPECT_EQ(row_of(objSELECTED), 6);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 6);
}

TEST_F(ScrollableTest, RowOffsetRestoresTheSameRowsAndSelection) {
    build(12);
    for (int i = 0; i < 8; i++) tap(BUT_DOWN);
    ASSERT_EQ(row_of(objSELECTED), 7);
    const int offset = GUI_ScrollableGetObjRowOffset(&s, objSELECTED);
    EXPECT_EQ(offset, 3 * 256 + 4);
    GUI_RemoveAllObjects();
    build(12);
    GuiObject *obj = GUI_ShowScrollableRowOffset(&s, offset);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 3);
    EXPECT_EQ(row_of(obj), 7);
    // An index past the last selectable object gives the last one.
    EXPECT_EQ(row_of(GUI_ShowScrollableRowOffset(&s, 3 * 256 + 9)), 7);
    EXPECT_EQ(GUI_GetScrollableObj(&s, 5, 1), &store.value[2]);
    EXPECT_EQ(GUI_GetScrollableObj(&s, 9, 1), nullptr);  // not shown
    // Row 10 is scrolled into view as a jump: the last five rows, 7..11, are shown.
    EXPECT_EQ(GUI_ShowScrollableRowCol(&s, 10, 1), &store.value[3]);
    EXPECT_EQ(row_of(&store.value[3]), 10);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 7);
}

TEST_F(ScrollableTest, FewRowsHideTheBar) {
    build(3);
    EXPECT_EQ(s.max_visible_rows, 3);
    EXPECT_TRUE(GUI_IsHidden(&s.scrollbar));
    tap(BUT_UP);
    tap(BUT_UP);
    EXPECT_EQ(row_of(objSELECTED), 2);  // Up with nothing selected: the first; then it wraps
}

TEST_F(ScrollableTest, WithoutSelectableRowsEachPressScrollsOneRow) {
    selectable_rows = false;
    build(12);
    EXPECT_EQ(objSELECTED, &s);
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 1);
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 2);
    tap(BUT_UP);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 1);
    EXPECT_EQ(objSELECTED, &s);
    for (int i = 0; i < 10; i++) tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&s), 7);  // stops with the last rows shown
}

TEST_F(ScrollableTest, ScrolledRowsAreRedrawnAndRemovalTakesRowsAndBar) {
    build(12);
    GUI_DrawScreen();
    for (int i = 0; i < 6; i++) tap(BUT_DOWN);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&s));
    refresh();
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&store.value[0]));
    GUI_RemoveObj(&s);
    EXPECT_TRUE(GUI_IsEmpty());  // the scroll bar went with it
    EXPECT_EQ(objSELECTED, nullptr);
    EXPECT_FALSE(store.value[4].flags & OBJF_USED);
}

TEST_F(ScrollableTest, RowObjectRemovedByThePageLeavesTheRows) {
    build(12);
    GUI_RemoveObj(&store.value[1]);
    int linked = 0;
    for (GuiObject *o = s.head; o; o = o->next) {
        EXPECT_NE(o, &store.value[1]);
        linked++;
    }
    EXPECT_EQ(linked, 9);
    EXPECT_FALSE(store.value[1].flags & OBJF_USED);
}

// A line spacing of 0 from the display settings: the container still works.
TEST_F(ScrollableTest, ZeroRowHeightDoesNotDivideByZero) {
    GUI_CreateScrollable(&s, 0, 10, 128, 54, 0, 12, make_row, get_obj, nullptr, nullptr);
    EXPECT_GE(s.row_height, 1);
    EXPECT_EQ(s.visible_rows, 12);  // rows of one pixel: all of them fit
    refresh();
}

// Rows of two lines: a row that sticks out of the box is not counted, and its objects go.
int two_lines(int, void *) { return 2; }
TEST_F(ScrollableTest, RowThatSticksOutIsNotShown) {
    GUI_CreateScrollable(&s, 0, 10, 128, 50, 10, 6, make_row, get_obj, two_lines, nullptr);
    // Two-line rows of 20 pixels in a box from 10 to 60: rows at 10 and 30 fit; the third starts
    // at 50 and ends at 70, more than 10 - 4 pixels below the bottom.
    EXPECT_EQ(s.visible_rows, 2);
    EXPECT_EQ(s.num_selectable, 2);
    int linked = 0;
    for (GuiObject *o = s.head; o; o = o->next) linked++;
    EXPECT_EQ(linked, 4);
}

// ---------------------------------------------------------------------------------------------

std::vector<int> selects, presses;
const char *entry_text(int, void *) { return "entry"; }
void on_select(GuiObject *, int entry, void *) { selects.push_back(entry); }
void on_press(GuiObject *, int entry, void *) { presses.push_back(entry); }

class ListBoxTest : public GuiTest {
  protected:
    GuiListbox lb;
    void SetUp() override {
        GuiTest::SetUp();
        selects.clear();
        presses.clear();
    }
};

TEST_F(ListBoxTest, FewItemsShowNoBar) {
    // Normal font: entries 9 + 1 rows; 50 pixels hold (50 + 2) / 10 = 5, three items fit.
    GUI_CreateListBox(&lb, 0, 0, 60, 50, 3, 0, entry_text, on_select, on_press, nullptr);
    EXPECT_EQ(lb.entries_per_page, 3);
    EXPECT_TRUE(GUI_IsHidden(&lb.scrollbar));
}

TEST_F(ListBoxTest, TopEntryFromTheSelection) {
    struct Case {
        int selected, top;
    } cases[] = {{-1, 0}, {0, 0}, {3, 1}, {4, 2}, {5, 5}, {8, 5}};
    for (const Case &c : cases) {
        GUI_RemoveAllObjects();
        GUI_CreateListBox(&lb, 0, 0, 60, 40, 9, c.selected, entry_text, on_select, on_press,
                          nullptr);
        EXPECT_EQ(lb.entries_per_page, 4);  // (40 + 2) / 10
        EXPECT_EQ(lb.top_entry, c.top) << c.selected;
        EXPECT_EQ(lb.scrollbar.cur_pos, c.top);
        EXPECT_EQ(GUI_GetScrollbarNumItems(&lb.scrollbar), 6);
    }
}

TEST_F(ListBoxTest, OwnButtonsMoveScrollAndPress) {
    GUI_CreateListBox(&lb, 0, 0, 60, 40, 9, 3, entry_text, on_select, on_press, nullptr);
    ASSERT_EQ(lb.top_entry, 1);
    tap(BUT_RIGHT);  // mode 1: Right is "next", whether or not the list box is selected
    EXPECT_EQ(lb.selected_entry, 4);
    EXPECT_EQ(lb.top_entry, 1);
    tap(BUT_RIGHT);
    EXPECT_EQ(lb.selected_entry, 5);
    EXPECT_EQ(lb.top_entry, 2);  // scrolled by one to keep it in view
    EXPECT_EQ(lb.scrollbar.cur_pos, 2);
    tap(BUT_LEFT);
    EXPECT_EQ(selects, (std::vector<int>{4, 5, 4}));
    tap(BUT_ENTER);
    EXPECT_TRUE(presses.empty());  // Enter needs the list box selected
    GUI_SetSelected(&lb);
    tap(BUT_ENTER);
    EXPECT_EQ(presses, std::vector<int>{4});
    GUI_RemoveObj(&lb);
    tap(BUT_RIGHT);
    EXPECT_EQ(selects.size(), 3u);  // its buttons went with it
    EXPECT_TRUE(GUI_IsEmpty());
}

TEST_F(ListBoxTest, ScrollBarPagesPullTheSelectionAlong) {
    GUI_CreateListBox(&lb, 0, 0, 60, 40, 9, 0, entry_text, on_select, on_press, nullptr);
    GuiPoint below{58, 38};
    GUI_CheckTouch(below, 0);
    GUI_TouchRelease();
    EXPECT_EQ(lb.top_entry, 1);
    EXPECT_EQ(lb.selected_entry, 1);
    GUI_CheckTouch(below, 1);  // a long press pages
    GUI_TouchRelease();
    EXPECT_EQ(lb.top_entry, 5);
    EXPECT_EQ(lb.selected_entry, 5);
    EXPECT_EQ(lb.scrollbar.cur_pos, 5);
}

}  // namespace
