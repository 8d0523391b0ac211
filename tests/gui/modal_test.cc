// Dialogs and the on-screen keyboard: the modal buttons, closing and reselection, typing in
// each layout, and the faults mended in them.
#include <cstring>
#include <string>
#include <vector>

#include "core/music.h"
#include "tests/gui/gui_fixture.h"

namespace {

struct Closed {
    int result;
    void *data;
    bool operator==(const Closed &) const = default;
};
std::vector<Closed> closed;
void on_close(int result, void *data) { closed.push_back({result, data}); }
const char *dialog_text(GuiObject *, void *) { return "text"; }
int page_presses;
void page_press(GuiObject *, int type, const void *) {
    if (type == 0) page_presses++;
}

class DialogTest : public GuiTest {
  protected:
    GuiDialog dialog;
    GuiLabel page[2];
    int data = 42;
    void SetUp() override {
        GuiTest::SetUp();
        closed.clear();
        page_presses = 0;
        GUI_CreateLabelBox(&page[0], 0, 0, 60, 10, &labelDesc, nullptr, page_press, "p0");
        GUI_CreateLabelBox(&page[1], 0, 12, 60, 10, &labelDesc, nullptr, page_press, "p1");
        GUI_SetSelected(&page[1]);
    }
    GuiObject *open(int buttons) {
        return GUI_CreateDialog(&dialog, 10, 5, 108, 54, "t", dialog_text, on_close, buttons,
                                &data);
    }
};

TEST_F(DialogTest, TwoButtonsOpenWithCancelAndExitClosesAtThePress) {
    open(DLG_OK_CANCEL);
    EXPECT_EQ(objDIALOG, &dialog);
    EXPECT_EQ(objSELECTED, &dialog.but2);
    EXPECT_EQ(objModalButton, &dialog.but2);
    EXPECT_EQ(GUI_IsModal(), &dialog);
    // Button places: Ok at 10 + (108 - 74) / 2 - 1 = 26, Cancel at 10 + 54 + 1 = 65, both at
    // 5 + 54 - 18 = 41.
    EXPECT_EQ(dialog.but1.box.x, 26);
    EXPECT_EQ(dialog.but2.box.x, 65);
    EXPECT_EQ(dialog.but2.box.y, 41);
    press(BUT_EXIT);
    EXPECT_EQ(closed, (std::vector<Closed>{{0, &data}}));
    EXPECT_EQ(objDIALOG, nullptr);
    EXPECT_EQ(objSELECTED, &page[1]);  // selected again
    release();                         // swallowed: the page's selection stays
    EXPECT_EQ(objSELECTED, &page[1]);
    EXPECT_FALSE(dialog.but1.flags & OBJF_USED);
}

TEST_F(DialogTest, EnterClosesWithTheSelectedButtonsResult) {
    struct Case {
        int buttons;
        int moves;  // Up presses before Enter
        int result;
    } cases[] = {{DLG_OK_CANCEL, 0, 0}, {DLG_OK_CANCEL, 1, 1}, {DLG_OK, 0, 1}, {DLG_CANCEL, 0, 0}};
    for (const Case &c : cases) {
        closed.clear();
        open(c.buttons);
        for (int i = 0; i < c.moves; i++) tap(BUT_UP);
        tap(BUT_ENTER);
        EXPECT_EQ(closed, (std::vector<Closed>{{c.result, &data}})) << c.buttons << " " << c.moves;
        EXPECT_EQ(objDIALOG, nullptr);
        EXPECT_EQ(page_presses, 0);
    }
}

TEST_F(DialogTest, TextAsDataPassesNoDataToTheCloseFunction) {
    GUI_CreateDialog(&dialog, 10, 5, 108, 54, "t", nullptr, on_close, DLG_OK,
                     const_cast<char *>("plain text"));
    tap(BUT_ENTER);
    EXPECT_EQ(closed, (std::vector<Closed>{{1, nullptr}}));
}

// A dialog without buttons is closed by its opener only: Exit and Enter press nothing, not the
// page behind, nor the button of a dialog closed before.
TEST_F(DialogTest, WithoutButtonsNothingIsPressed) {
    open(DLG_OK);
    tap(BUT_ENTER);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(objModalButton, nullptr);  // its button went with the dialog
    open(DLG_NONE);
    EXPECT_EQ(objModalButton, nullptr);
    EXPECT_EQ(objSELECTED, nullptr);
    tap(BUT_EXIT);
    tap(BUT_ENTER);
    hold(BUT_ENTER, 700);
    release();
    EXPECT_EQ(closed.size(), 1u);
    EXPECT_EQ(page_presses, 0);
    EXPECT_EQ(objDIALOG, &dialog);
    DialogClose(&dialog, 1);
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(objSELECTED, &page[1]);
    DialogClose(&dialog, 1);  // already closed: nothing
    EXPECT_EQ(closed.size(), 2u);
}

TEST_F(DialogTest, SecondDialogIsRefused) {
    open(DLG_OK);
    static GuiDialog second;
    EXPECT_EQ(GUI_CreateDialog(&second, 0, 0, 50, 30, "", nullptr, nullptr, DLG_OK, nullptr),
              nullptr);
    EXPECT_FALSE(second.flags & OBJF_USED);
    EXPECT_EQ(objSELECTED, &dialog.but1);
    tap(BUT_ENTER);
    EXPECT_EQ(closed.size(), 1u);
    EXPECT_EQ(objSELECTED, &page[1]);
}

// The close function changes the page: the object selected before is gone, and an object made
// in its storage by the new page must not be selected in its place.
GuiLabel *rebuilt;
void change_page(int, void *) {
    GUI_RemoveAllObjects();
    GUI_CreateLabelBox(rebuilt, 0, 0, 60, 10, &labelDesc, nullptr, page_press, "new");
}

TEST_F(DialogTest, CloseThatRemovesThePreviousSelectionSelectsNothing) {
    rebuilt = &page[1];
    GUI_CreateDialog(&dialog, 10, 5, 108, 54, "t", dialog_text, change_page, DLG_OK, nullptr);
    tap(BUT_ENTER);
    EXPECT_EQ(objSELECTED, nullptr);
    EXPECT_TRUE(page[1].flags & OBJF_USED);
    EXPECT_EQ(FullRedraw, 2);
}

TEST_F(DialogTest, UpAndDownMoveOnlyInsideTheDialog) {
    open(DLG_OK_CANCEL);
    tap(BUT_DOWN);
    EXPECT_EQ(objSELECTED, &dialog.but1);
    tap(BUT_DOWN);
    EXPECT_EQ(objSELECTED, &dialog.but2);
    tap(BUT_LEFT);  // not a dialog button: reaches the navigation, which does nothing here
    EXPECT_TRUE(closed.empty());
}

// ---------------------------------------------------------------------------------------------

std::vector<int32_t> done_results;
int done_calls;
void on_done(GuiObject *obj, int32_t *result) {
    done_calls++;
    done_results.push_back(result ? *result : -99);
    GUI_RemoveObj(obj);
}

class KeyboardTest : public GuiTest {
  protected:
    GuiKeyboard kb;
    char text[32];
    int32_t result = -1;
    void SetUp() override {
        GuiTest::SetUp();
        done_results.clear();
        done_calls = 0;
        std::memset(text, 0x55, sizeof text);  // a canary beyond the text
        text[0] = 0;
        // One note per sound event, to tell from the tones which ones played.
        std::string ini;
        for (uint16_t e = 0; e < MUSIC_TOTAL; e++)
            ini +=
                std::string("[") + MUSIC_SectionName(e) + "]\n" + MUSIC_NoteName(20 + e) + "=10\n";
        folder.write("media/sound.ini", ini);
    }
    void open(int layout, int max) {
        GUI_CreateKeyboard(&kb, layout, text, max, on_done, &result);
        refresh();
    }
    static int played(uint16_t event) {
        int n = 0;
        for (const auto &t : headless::tones()) n += t.frequency == MUSIC_NoteFrequency(20 + event);
        return n;
    }
};

TEST_F(KeyboardTest, LettersTypeLowerCaseUntilTheMaximum) {
    open(KEYBOARD_ALPHA, 3);
    EXPECT_EQ(kb.cur_key, 'Q');
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "q");
    tap(BUT_ENTER);
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "qqq");
    EXPECT_EQ(played(MUSIC_MAXLEN), 0);
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "qqq");
    EXPECT_EQ(played(MUSIC_MAXLEN), 1);
    EXPECT_EQ(static_cast<unsigned char>(text[4]), 0x55);
}

TEST_F(KeyboardTest, NavigationWrapsAndSoundsEachMove) {
    open(KEYBOARD_ALPHA, 8);
    tap(BUT_LEFT);  // from Q, the row's first key, to its last
    EXPECT_EQ(kb.cur_key, 'P');
    tap(BUT_RIGHT);
    EXPECT_EQ(kb.cur_key, 'Q');
    tap(BUT_UP);  // row 0 to row 3
    EXPECT_EQ(kb.row, 3);
    EXPECT_EQ(kb.cur_key, KEY_SYMBOLS);
    EXPECT_EQ(played(MUSIC_KEY_PRESSING), 3);
    // Row 1 has nine keys: from column 9 of row 0 it ends on its last, L.
    tap(BUT_DOWN);
    tap(BUT_LEFT);
    tap(BUT_DOWN);
    EXPECT_EQ(kb.cur_key, 'L');
    // Row 3 keeps the remembered column: from P (column 9) up to DONE, along the row, and
    // back down to P.
    tap(BUT_UP);
    EXPECT_EQ(kb.cur_key, 'O');  // the column was clamped to row 1's last key
    tap(BUT_RIGHT);
    tap(BUT_UP);
    EXPECT_EQ(kb.cur_key, KEY_DONE);
    tap(BUT_LEFT);
    EXPECT_EQ(kb.cur_key, ' ');
    tap(BUT_DOWN);
    EXPECT_EQ(kb.cur_key, 'P');
}

TEST_F(KeyboardTest, NumericPadKeepsTheValueWithinTheMaximum) {
    struct Case {
        const char *keys;
        const char *text;
    } cases[] = {{"256", "25"}, {"07", "7"}, {"255", "255"}, {"0", "0"}};
    for (const Case &c : cases) {
        GUI_RemoveAllObjects();
        text[0] = 0;
        open(KEYBOARD_NUMPAD, 255);
        for (const char *k = c.keys; *k; k++) {
            // Keys: "123" / "456" / "789" DEL / "0" DONE.
            int digit = *k - '0';
            int row = digit == 0 ? 3 : (digit - 1) / 3;
            int col = digit == 0 ? 0 : (digit - 1) % 3;
            while (kb.row != row) tap(BUT_DOWN);
            while (kb.col != col) tap(BUT_RIGHT);
            ASSERT_EQ(kb.cur_key, *k);
            tap(BUT_ENTER);
        }
        EXPECT_STREQ(text, c.text) << c.keys;
        GUI_RemoveObj(&kb);
    }
}

TEST_F(KeyboardTest, ExitReportsZeroAndDoneOne) {
    open(KEYBOARD_ALPHA, 8);
    tap(BUT_EXIT);
    EXPECT_EQ(done_results, std::vector<int32_t>{0});
    tap(BUT_EXIT);  // the keyboard is gone: its handler too
    EXPECT_EQ(done_calls, 1);

    result = -1;
    open(KEYBOARD_ALPHA, 8);
    tap(BUT_UP);
    tap(BUT_LEFT);  // DONE
    ASSERT_EQ(kb.cur_key, KEY_DONE);
    tap(BUT_ENTER);
    EXPECT_EQ(done_results, (std::vector<int32_t>{0, 1}));
}

TEST_F(KeyboardTest, LayoutSwitchAndCapitals) {
    open(KEYBOARD_ALPHA, 8);
    tap(BUT_UP);  // SYMBOLS
    tap(BUT_ENTER);
    EXPECT_EQ(kb.layout, KEYBOARD_MIXED);
    EXPECT_EQ(kb.cur_key, KEY_LETTERS);
    tap(BUT_ENTER);
    EXPECT_EQ(kb.layout, KEYBOARD_ALPHA);
    EXPECT_EQ(kb.cur_key, KEY_SYMBOLS);
    tap(BUT_UP);  // CAPS
    ASSERT_EQ(kb.cur_key, KEY_CAPS);
    tap(BUT_ENTER);
    tap(BUT_RIGHT);  // Z
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "Z");
}

// Names read from a model file may hold letters of two bytes: the limit counts bytes, and DEL
// takes a whole letter.
TEST_F(KeyboardTest, TwoByteLettersCountAsBytesAndDeleteWhole) {
    std::strcpy(text, "M\xc3\xbcller");  // 7 bytes
    open(KEYBOARD_ALPHA, 8);
    tap(BUT_ENTER);  // q: 8 bytes
    tap(BUT_ENTER);  // refused
    EXPECT_STREQ(text, "M\xc3\xbcllerq");
    EXPECT_EQ(static_cast<unsigned char>(text[9]), 0x55);
    EXPECT_EQ(played(MUSIC_MAXLEN), 1);

    std::strcpy(text, "M\xc3\xbc");
    tap(BUT_DOWN);
    tap(BUT_DOWN);
    tap(BUT_LEFT);  // DEL, the last key of row 2
    ASSERT_EQ(kb.cur_key, KEY_DEL);
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "M");
    std::strcpy(text, "abc");
    hold(BUT_ENTER, 600);  // a long press on DEL empties the text
    EXPECT_STREQ(text, "");
}

TEST_F(KeyboardTest, TakesEveryButtonWhileShown) {
    static int page_events;
    page_events = 0;
    static ButtonAction page_action;
    BUTTON_RegisterCallback(
        &page_action, 0x3FFFF, BUTTON_PRESS | BUTTON_RELEASE,
        [](uint32_t, unsigned, void *) -> unsigned {
            page_events++;
            return 1;
        },
        nullptr);
    open(KEYBOARD_ALPHA, 8);
    tap(BUT_DOWN);
    tap(BUT_ENTER);
    EXPECT_EQ(page_events, 0);
    EXPECT_STREQ(text, "a");
    BUTTON_UnregisterCallback(&page_action);
}

}  // namespace
