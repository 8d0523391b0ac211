// The trims page: the list with its step selectors and the editor of one trim.
#include <gtest/gtest.h>

#include "core/trims.h"
#include "tests/pages/page_fixture.h"

namespace {
// Drives the trims page through simulated button presses and compares the selected widget's text
// with what is stored in Model.trims. In the list, Left and Right change a trim's step in the
// model at once, while Enter on a trim's source opens a modal editor whose changes reach the model
// only through Save. Set-up opens the list before each test, so tests write to the model with the
// page already showing and then read the text back through the widget's callback.
class TrimPageTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        show(PG_TRIM);
    }
    static std::string sel_text() { return widget_text(GUI_GetSelected()); }
    // Valid only while the editor is open, since the walk has no null checks. Each row takes two
    // objects, so row 2 is five links past the head: two full rows, then the caption of the third.
    GuiTextSelect *editor_row(int row) {
        // Header, "Save", the container; its rows are caption then selector.
        auto *s = static_cast<GuiScrollable *>(objHEAD->next->next);
        GuiObject *o = s->head;
        for (int i = 0; i < row * 2 + 1; i++) o = o->next;
        return static_cast<GuiTextSelect *>(o);
    }
};

TEST_F(TrimPageTest, ListShowsSourceStepAndUpButton) {
    EXPECT_EQ(header_text(), "Input");
    EXPECT_EQ(sel_text(), "RUD") << "trim 1 on the left horizontal stick";
    click(BUT_DOWN);
    EXPECT_EQ(sel_text(), "0.1");
    auto labels = objects();
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(text_of(labels[1]), "Step");
    EXPECT_EQ(text_of(labels[2]), "Trim +");
}

TEST_F(TrimPageTest, StepSelectorRunsThroughTheSwitchModesFirst) {
    click(BUT_DOWN);  // trim 1's step, 1 ("0.1")
    struct Case {
        int presses;  // Left presses from the start
        const char *text;
        uint8_t step;
    };
    // The stored modes 191 to 194 lie above the numeric steps but come below 0.1 in the selector,
    // so Left from 1 goes to 194 and descends to 191, where a fifth press changes nothing.
    for (const Case &c : {Case{1, "3 Pos", 194}, Case{2, "Momentary", 193}, Case{3, "Toggle", 192},
                          Case{4, "On/Off", 191}, Case{5, "On/Off", 191}}) {
        // Starting again from 1 makes each press count independent of the case before.
        Model.trims[0].step = 1;
        clicks(BUT_LEFT, c.presses);
        EXPECT_EQ(sel_text(), c.text);
        EXPECT_EQ(Model.trims[0].step, c.step);
    }
    Model.trims[0].step = 99;
    click(BUT_RIGHT);
    EXPECT_EQ(sel_text(), "10");
    EXPECT_EQ(Model.trims[0].step, 100);
    // Up to 100 a unit is 0.1, above it a whole 1.0: 190 reads 10 + 90 = 100. The second press
    // must stop there and not run on into 191, a switch mode.
    Model.trims[0].step = 189;
    clicks(BUT_RIGHT, 2);
    EXPECT_EQ(sel_text(), "100");
    EXPECT_EQ(Model.trims[0].step, 190);
    Model.trims[0].step = 11;
    EXPECT_EQ(sel_text(), "1.1");
}

// 0 and 200 lie outside both the numeric steps and the switch modes; moving the selection over
// them must not pull them into range.
TEST_F(TrimPageTest, ViewingLeavesAStepOutOfRangeAlone) {
    Model.trims[0].step = 0;
    Model.trims[1].step = 200;
    show(PG_TRIM);
    clicks(BUT_DOWN, 4);
    EXPECT_EQ(Model.trims[0].step, 0);
    EXPECT_EQ(Model.trims[1].step, 200);
}

TEST_F(TrimPageTest, EditorSavesAndRegistersTheButtons) {
    click(BUT_ENTER);  // trim 1
    EXPECT_EQ(header_text(), "Edit");
    EXPECT_TRUE(PAGE_GetModal());
    EXPECT_EQ(sel_text(), "RUD");
    click(BUT_DOWN);
    click(BUT_RIGHT);  // step 0.1 -> 0.2
    click(BUT_DOWN);   // Trim -: TRIMLH-
    click(BUT_DOWN);   // Trim +: TRIMLH+
    EXPECT_EQ(sel_text(), "TRIMLH+");
    click(BUT_RIGHT);
    EXPECT_EQ(sel_text(), "TRIMRH-");
    EXPECT_EQ(Model.trims[0].pos, BUT_TRIM_LH_POS) << "stored only by Save";
    // Save sits above the rows, so four presses lead from Trim + over Trim -, the step and the
    // source to it.
    click(BUT_UP);
    click(BUT_UP);
    click(BUT_UP);
    click(BUT_UP);  // "Save"
    EXPECT_EQ(sel_text(), "Save");
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "Input");
    EXPECT_FALSE(PAGE_GetModal());
    EXPECT_EQ(Model.trims[0].step, 2);
    EXPECT_EQ(Model.trims[0].pos, BUT_TRIM_RH_NEG);
    // The new up button moves trim 1.
    int8_t before = *MIXER_GetTrim(0);
    click(BUT_TRIM_RH_NEG);
    EXPECT_EQ(*MIXER_GetTrim(0), before + 1);
}

TEST_F(TrimPageTest, EditorExitKeepsTheTrim) {
    // This copy is the reference for showing that the source changed in the editor is dropped on
    // Exit.
    Trim before = Model.trims[1];
    click(BUT_DOWN);
    click(BUT_DOWN);  // trim 2's source
    click(BUT_ENTER);
    ASSERT_EQ(header_text(), "Edit");
    click(BUT_RIGHT);
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Input");
    EXPECT_EQ(Model.trims[1].src, before.src);
    EXPECT_EQ(sel_text(), "ELE") << "the row it was opened from";
}

TEST_F(TrimPageTest, SwitchModesDisableTheirSelectors) {
    Model.trims[0].step = TRIM_MOMENTARY;
    Model.trims[0].sw = SRC_GEAR0;
    click(BUT_ENTER);
    GUI_RefreshScreen();
    EXPECT_FALSE(GUI_IsTextSelectEnabled(editor_row(2)));
    EXPECT_FALSE(GUI_IsTextSelectEnabled(editor_row(4)));
    // A step of 0 asks the callback for its text without changing the value.
    auto *neg = editor_row(2);
    EXPECT_STREQ(neg->value_callback(neg, 0, neg->cb_data), "None");
    click(BUT_DOWN);
    clicks(BUT_LEFT, 2);  // "On/Off": Trim - comes back, the switch stays off
    EXPECT_TRUE(GUI_IsTextSelectEnabled(editor_row(2)));
    EXPECT_FALSE(GUI_IsTextSelectEnabled(editor_row(4)));
    clicks(BUT_RIGHT, 6);  // 0.2: everything on
    EXPECT_TRUE(GUI_IsTextSelectEnabled(editor_row(4)));
    auto *sw = editor_row(4);
    EXPECT_STREQ(sw->value_callback(sw, 0, sw->cb_data), "GEAR") << "the stored value stayed";
}

TEST_F(TrimPageTest, ButtonSelectorSkipsIgnoredButtons) {
    Transmitter.ignored_buttons =
        CHAN_ButtonMask(BUT_TRIM_RH_NEG) | CHAN_ButtonMask(BUT_TRIM_RH_POS);
    click(BUT_ENTER);
    clicks(BUT_DOWN, 3);  // Trim +: TRIMLH+
    // Without the mask this press would land on TRIMRH-; both right horizontal buttons are passed
    // over.
    click(BUT_RIGHT);
    EXPECT_EQ(sel_text(), INPUT_ButtonName(BUT_TRIM_L_NEG));
    click(BUT_LEFT);
    EXPECT_EQ(sel_text(), "TRIMLH+");
}

TEST_F(TrimPageTest, ListRowIsKeptAcrossVisits) {
    clicks(BUT_DOWN, 3);  // trim 2's step
    click(BUT_EXIT);
    ASSERT_EQ(PAGE_GetID(), PG_MENU);
    show(PG_TRIM);
    EXPECT_EQ(sel_text(), "0.1");
    // Both trims can show 0.1, so the source one press up is what proves the row: ELE belongs to
    // trim 2, RUD to trim 1.
    click(BUT_UP);
    EXPECT_EQ(sel_text(), "ELE");
}
}  // namespace
