// The reorder screen: moving, copying, inserting and removing entries, and how it closes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pages/reorder_list.h"
#include "tests/pages/page_fixture.h"

namespace {
// Drives the reorder screen through button clicks and checks the array it edits in place, its
// current place and count, and what its return callback hands over. A test opens the screen on the
// fixture's list, presses buttons found by their text, then reads the same array back. The
// callback's results gather in a global, as does the length it copies, so open() must set that
// length before the screen can call back.
std::vector<std::vector<uint8_t>> returned;  // lists handed back; {} for a call with none
uint8_t count_for_return;

// The text lives in one static buffer, so each numbered name overwrites the one before it.
const char *item_name(uint8_t item) {
    static char text[8];
    if (item == REORDER_EMPTY) return "New";
    std::snprintf(text, sizeof text, "It%d", item);
    return text;
}

void on_return(uint8_t *list) {
    if (!list) {
        returned.push_back({});
        return;
    }
    returned.emplace_back(list, list + count_for_return);
}

class ReorderTest : public PageTest {
  protected:
    // The vector is global and outlives each test, so it is emptied here, or calls from an earlier
    // test would be counted.
    void SetUp() override {
        PageTest::SetUp();
        returned.clear();
        show(PG_ABOUT);
    }
    void open(uint8_t count, uint8_t selected, uint8_t maximum) {
        count_for_return = maximum > count ? maximum : count;
        // The filler shows that the screen itself writes the starting numbers 1 to count.
        std::memset(list, 0xAA, sizeof list);
        PAGE_ShowReorderList(list, count, selected, maximum, item_name, on_return);
        GUI_RefreshScreen();
    }
    std::vector<uint8_t> entries(int n) const { return {list, list + n}; }
    GuiObject *button(const char *text) {
        for (GuiObject *o = objHEAD; o; o = o->next) {
            if (o->type != OBJ_BUTTON) continue;
            // A button without a text callback carries its text directly in cb_data.
            auto *b = static_cast<GuiButton *>(o);
            const char *t = b->text_callback ? b->text_callback(b, b->cb_data)
                                             : static_cast<const char *>(b->cb_data);
            if (std::string(t) == text) return o;
        }
        return nullptr;
    }
    void press(const char *text) {
        GuiObject *b = button(text);
        ASSERT_NE(b, nullptr) << text;
        GUI_SetSelected(b);
        click(BUT_ENTER);
    }
    uint8_t list[32];
};

TEST_F(ReorderTest, OpensWithoutInsertion) {
    open(5, 2, 0);
    EXPECT_EQ(entries(5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(button("+"), nullptr);
    EXPECT_EQ(button("-"), nullptr);
    ASSERT_NE(button("Save"), nullptr);
    EXPECT_EQ(button("Save")->box.y, 3 * Display.metrics.line_height + 1);
    EXPECT_EQ(GUI_GetSelected(), button("Up"));
    EXPECT_EQ(REORDER_Current(), 2);
    EXPECT_TRUE(PAGE_GetModal());
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/reorder_list.txt"));
}

TEST_F(ReorderTest, UpAndDownStopAtTheEnds) {
    open(3, 0, 0);
    press("Up");
    // The first entry has nowhere to go, so the list and its order stay.
    EXPECT_EQ(entries(3), (std::vector<uint8_t>{1, 2, 3}));
    press("Dn");
    EXPECT_EQ(entries(3), (std::vector<uint8_t>{2, 1, 3}));
    EXPECT_EQ(REORDER_Current(), 1);
    press("Dn");
    press("Dn");
    EXPECT_EQ(entries(3), (std::vector<uint8_t>{2, 3, 1}));
    EXPECT_EQ(REORDER_Current(), 2);
    press("Up");
    EXPECT_EQ(entries(3), (std::vector<uint8_t>{2, 1, 3}));
}

TEST_F(ReorderTest, InsertAndRemove) {
    open(3, 1, 5);
    press("+");
    // The new entry takes place 1 and pushes entry 2 to place 2; the current place moves along
    // with entry 2.
    EXPECT_EQ(entries(4), (std::vector<uint8_t>{1, 255, 2, 3}));
    EXPECT_EQ(REORDER_Current(), 2);
    EXPECT_EQ(REORDER_Count(), 4);
    // Entry 3 becomes current through the list box (Left and Right move its selection).
    click(BUT_RIGHT);
    EXPECT_EQ(REORDER_Current(), 3);
    press("-");
    // Freed places up to the maximum become 0. The removed entry was the last, so the current
    // place falls back from 3 to 2.
    EXPECT_EQ(entries(5), (std::vector<uint8_t>{1, 255, 2, 0, 0}));
    EXPECT_EQ(REORDER_Current(), 2);
}

TEST_F(ReorderTest, InsertStopsAtTheMaximum) {
    open(3, 0, 4);
    list[4] = 0x5A;  // past the places of the screen
    press("+");
    press("+");
    press("+");
    // Only the first press finds room, taking the count from 3 to 4.
    EXPECT_EQ(REORDER_Count(), 4);
    EXPECT_EQ(entries(4), (std::vector<uint8_t>{255, 1, 2, 3}));
    EXPECT_EQ(list[4], 0x5A);
}

TEST_F(ReorderTest, RemoveKeepsTheLastEntry) {
    open(1, 0, 3);
    press("-");
    EXPECT_EQ(REORDER_Count(), 1);
    EXPECT_EQ(entries(1), (std::vector<uint8_t>{1}));
}

TEST_F(ReorderTest, CopyToTheTarget) {
    open(3, 0, 0);
    // Reached by position, so this depends on the order in which the screen creates its objects.
    GUI_SetSelected(objHEAD->next->next);  // the copy selector
    click(BUT_LEFT);
    click(BUT_LEFT);
    EXPECT_EQ(REORDER_CopyTarget(), 2);
    press("Copy To");
    // The current entry, 1 at place 0, overwrites entry 3 at place 2; nothing shifts.
    EXPECT_EQ(entries(3), (std::vector<uint8_t>{1, 2, 1}));
}

TEST_F(ReorderTest, ListBoxRefusesPlacesPastTheCount) {
    open(2, 1, 4);
    // Place 2 is below the maximum of 4 but not below the count of 2, so the move is refused.
    click(BUT_RIGHT);
    EXPECT_EQ(REORDER_Current(), 1);
    click(BUT_LEFT);
    EXPECT_EQ(REORDER_Current(), 0);
    EXPECT_EQ(REORDER_CopyTarget(), 0);
}

TEST_F(ReorderTest, ExitReturnsNoneOnce) {
    open(3, 0, 0);
    press("Dn");
    click(BUT_EXIT);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_TRUE(returned[0].empty());
    EXPECT_FALSE(PAGE_GetModal());
    click(BUT_EXIT);  // the screen's handler is gone
    EXPECT_EQ(returned.size(), 1u);
}

TEST_F(ReorderTest, SaveReturnsTheListThenNone) {
    open(3, 0, 0);
    press("Dn");
    press("Save");
    // Saving calls back twice, first with the list and then with null, so a callback has to accept
    // both.
    ASSERT_EQ(returned.size(), 2u);
    EXPECT_EQ(returned[0], (std::vector<uint8_t>{2, 1, 3}));
    EXPECT_TRUE(returned[1].empty());
}
}  // namespace
