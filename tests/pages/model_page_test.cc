// The model setup page with its sub-screens and keyboards, the file chooser in its five modes
// with its listing rules and failure paths, the range test and the scanner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/misc.h"
#include "pages/dialogs.h"
#include "pages/model_page.h"
#include "pages/radio_pages.h"
#include "tests/pages/page_fixture.h"
#include "tests/support/radio_bus.h"

namespace {
// Works the model setup page, its sub-screens, keyboards and file chooser, and the range test and
// scanner pages, by key presses and now and then by calling a widget's callback. Results are read
// from the global Model, the files of the test folder and the protocol's state bits. The radio is
// started before each test, so a test can tell whether an action stopped it or brought it back.
// Widgets are looked up by row on the page now on show and must be fetched again once a keyboard,
// dialog or other page has replaced it.
class ModelPageTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        // Follows the base setup, which provides the model whose protocol is started here. Without
        // it the checks for PSTATE_LOADED after a load, copy or reset would have no running radio
        // to compare with.
        PROTOCOL_Init(1);
    }
    // Walks the objects of the page and gives null if none is a list, which tells a test that no
    // chooser is open.
    static GuiListbox *listbox() {
        for (GuiObject *o = objHEAD; o; o = o->next)
            if (o->type == OBJ_LISTBOX) return static_cast<GuiListbox *>(o);
        return nullptr;
    }
    // The widget of a row (column 0 is the first selectable object of the row).
    static GuiObject *widget(int row, int col = 0) {
        return GUI_ShowScrollableRowCol(container(), row, col);
    }
    // Selects the widget of a row and presses a key on it.
    void press_on(int row, int button, int col = 0) {
        GUI_SetSelected(widget(row, col));
        click(button);
    }
    // Asks the list's own callback for the text, so an entry can be read without scrolling to it.
    // n counts from 0 while the text counts from 1: entry(0) is "1: Trainer plane". A chooser must
    // be open.
    static std::string entry(int n) {
        GuiListbox *lb = listbox();
        return lb->string_cb(n, lb->cb_data);
    }
    // Ok of a confirmation: Cancel is selected when it opens.
    void confirm() {
        // Up moves from Cancel to Ok. Enter alone would turn the question down.
        click(BUT_UP);
        click(BUT_ENTER);
    }
    // The steps to the right count from "Load...": 0 loads, 1 copies, 2 takes a template. Showing
    // the page first puts the selector back at its start, so repeated calls do not add up.
    void open_chooser(int file_action) {
        show(PG_MODEL);
        GUI_SetSelected(widget(0));
        clicks(BUT_RIGHT, file_action);
        click(BUT_ENTER);
    }
};

TEST_F(ModelPageTest, ShowsTheTenRowsOfTheModel) {
    show(PG_MODEL);
    EXPECT_EQ(header_text(), "Model setup");
    EXPECT_EQ(GUI_GetSelected(), widget(0)) << "the first row's selector";
    struct Row {
        int row;
        int col;
        const char *text;
    };
    // Column 1 is used for the protocol row, which holds the Bind button beside the protocol.
    for (const Row &r :
         {Row{0, 0, "Load..."}, Row{2, 0, "plane"}, Row{3, 0, "Plane"}, Row{4, 0, "150mW"},
          Row{5, 0, "None"}, Row{6, 0, "QARO"}, Row{6, 1, "Bind"}, Row{7, 0, "10101"},
          Row{8, 0, "6"}, Row{9, 0, "Advanced"}}) {
        EXPECT_EQ(widget_text(widget(r.row, r.col)), r.text) << "row " << r.row;
    }
    std::string name = widget_text(widget(1));
    // The name may be too wide for its button. Then it must be a beginning of the full name plus
    // two dots; rfind with position 0 tests for a beginning and does not search further in.
    EXPECT_TRUE(name == "Trainer plane" ||
                (name.size() > 2 && name.substr(name.size() - 2) == ".." &&
                 std::string("Trainer plane").rfind(name.substr(0, name.size() - 2), 0) == 0))
        << name;
}

TEST_F(ModelPageTest, LongNameEndsInTwoDotsAndTheRowIsKeptAcrossVisits) {
    strlcpy(Model.name, "A very long model name", sizeof Model.name);
    // Going in through the menu gives Exit a page to return to, and the second Enter shows whether
    // the row was remembered.
    show(PG_MENU, 1);  // the model menu; its first row is this page
    click(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PG_MODEL);
    std::string name = widget_text(widget(1));
    ASSERT_GT(name.size(), 2u);
    EXPECT_EQ(name.substr(name.size() - 2), "..");
    EXPECT_EQ(std::string("A very long model name").rfind(name.substr(0, name.size() - 2), 0), 0u);
    // Seven rows lie below the first one up to the fixed ID, and Bind takes one more step, which
    // makes eight.
    clicks(BUT_DOWN, 8);  // row 7, the fixed ID: the protocol row has two objects
    GuiObject *fixed = GUI_GetSelected();
    EXPECT_EQ(widget_text(fixed), "10101");
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    click(BUT_ENTER);
    ASSERT_EQ(PAGE_GetID(), PG_MODEL);
    EXPECT_EQ(widget_text(GUI_GetSelected()), "10101");
}

TEST_F(ModelPageTest, TypePlaneLeavesStandardModeAndOnlyHeliOpensTheSwash) {
    Model.type = MODELTYPE_HELI;
    Model.mixer_mode = MIXER_STANDARD;
    show(PG_MODEL);
    // Enter on the type row opens the swash screen while the type is helicopter; the same key is
    // tried again below after the change to plane.
    press_on(3, BUT_ENTER);
    EXPECT_EQ(header_text(), "Helicopter");
    EXPECT_TRUE(PAGE_GetModal());
    press_on(1, BUT_ENTER);  // "ELE Inv" toggles
    EXPECT_EQ(Model.swash_invert, SWASH_INV_ELEVATOR);
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Model setup");
    EXPECT_FALSE(PAGE_GetModal());
    press_on(3, BUT_RIGHT);
    EXPECT_EQ(Model.type, MODELTYPE_PLANE);
    // The standard mode is for helicopters, so leaving that type must also take the mode back to
    // advanced.
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "Model setup") << "no swash screen for a plane";
    press_on(9, BUT_RIGHT);
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED) << "only a helicopter has the standard mode";
}

// The shipped helicopter's free mixer does not fit the standard mode: the page asks to reset it
// and Ok brings in the standard template.
TEST_F(ModelPageTest, ShippedHelicopterEntersStandardModeThroughTheReset) {
    load_model(2);
    show(PG_MODEL);
    click(BUT_UP);  // wraps to the last row
    ASSERT_EQ(GUI_GetSelected(), widget(9));
    click(BUT_RIGHT);
    // The mode stays advanced while the question is open; it changes once Ok has reset the mixer.
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    ASSERT_TRUE(PAGE_DialogVisible());
    confirm();
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_EQ(widget_text(widget(9)), "Standard");
}

TEST_F(ModelPageTest, ProtocolChangeClearsClampsAndRestoresPower) {
    show(PG_MODEL);
    press_on(4, BUT_LEFT);
    // A power other than the 150mW of the model is chosen first, so the checks below can tell a
    // kept power from a default one.
    ASSERT_EQ(Model.tx_power, TXPOWER_100mW);
    press_on(6, BUT_RIGHT);  // QARO to WK2801: 8 channels by default
    ASSERT_EQ(Model.protocol, 2u);
    EXPECT_EQ(Model.num_channels, 8);
    EXPECT_FALSE(PROTOCOL_State() & PSTATE_LOADED) << "stopped, loaded, not started";

    Model.protocol = 13;  // Bugs3; the next one is Frsky with AD2GAIN 1..255
    // A leftover option of the old protocol, which must not be taken over by the next one.
    Model.protocol_opts[0] = 1;
    PROTOCOL_Load(1);
    press_on(6, BUT_RIGHT);
    ASSERT_EQ(Model.protocol, 14u);
    EXPECT_EQ(widget_text(widget(6)), "Frsky");
    // The options are cleared to 0 and then brought into the range of the new protocol. AD2GAIN,
    // at index 3, starts at 1, so its 0 is raised to 1.
    const int16_t want[NUM_PROTO_OPTS] = {0, 0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < NUM_PROTO_OPTS; i++) EXPECT_EQ(Model.protocol_opts[i], want[i]) << i;
    EXPECT_EQ(Model.tx_power, TXPOWER_100mW);

    Model.protocol = PROTOCOL_PPM - 1;
    PROTOCOL_Load(1);
    press_on(6, BUT_RIGHT);
    ASSERT_EQ(Model.protocol, static_cast<uint32_t>(PROTOCOL_PPM));
    // PPM has no power to choose: the row reads "Default" and the model holds 150mW until another
    // protocol is selected.
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
    EXPECT_EQ(widget_text(widget(4)), "Default");
    press_on(6, BUT_LEFT);
    EXPECT_EQ(Model.tx_power, TXPOWER_100mW) << "the power chosen before";
    press_on(6, BUT_RIGHT);
    // Builds the page anew while PPM is still selected. The 100mW chosen earlier has to outlive
    // that, as the model itself now holds 150mW.
    PAGE_ModelInit(-1);  // back from a sub-screen or the keyboard, still on PPM
    press_on(6, BUT_LEFT);
    EXPECT_EQ(Model.tx_power, TXPOWER_100mW) << "kept across the rebuild";
}

// Without its radio module a protocol loads no command function; its table still says how
// many channels it sends.
TEST_F(ModelPageTest, ProtocolWithoutItsModuleGetsItsOwnChannelCount) {
    // Port 0 stands for a module that is not fitted.
    Transmitter.module_enable[CYRF6936].port = 0;
    Model.protocol = 3;  // WK2601; the next one is WK2401, 4 channels at most
    // More channels than WK2401 can send, so the change of protocol has to cut 6 down to 4.
    Model.num_channels = 6;
    PROTOCOL_Load(1);
    show(PG_MODEL);
    press_on(6, BUT_RIGHT);
    ASSERT_EQ(Model.protocol, 4u);
    // The star before the name marks a protocol whose module is missing; it can still be selected.
    EXPECT_EQ(widget_text(widget(6)), "*WK2401");
    EXPECT_EQ(Model.num_channels, 4);
    press_on(8, BUT_RIGHT);
    EXPECT_EQ(Model.num_channels, 4) << "no step past what the protocol sends";
    EXPECT_EQ(widget_text(widget(8)), "4");
    press_on(8, BUT_LEFT);
    EXPECT_EQ(Model.num_channels, 3);
}

TEST_F(ModelPageTest, ProtocolOptionsScreenStepsNumbersAndLists) {
    Model.protocol = 14;
    PROTOCOL_Load(1);
    std::memset(Model.protocol_opts, 0, sizeof Model.protocol_opts);
    // The exception to the zeros above: 0 lies outside the range of AD2GAIN.
    Model.protocol_opts[3] = 1;
    show(PG_MODEL);
    press_on(6, BUT_ENTER);
    EXPECT_EQ(header_text(), "Frsky");
    // For an option with named values the number is a place in the list of names: 0 is "On" and 1
    // is "Off".
    EXPECT_EQ(widget_text(widget(0)), "On");
    EXPECT_EQ(text_of(container()->head), "Telemetry");
    press_on(0, BUT_RIGHT);
    EXPECT_EQ(Model.protocol_opts[0], 1);
    EXPECT_EQ(widget_text(widget(0)), "Off");
    press_on(3, BUT_LEFT);
    EXPECT_EQ(Model.protocol_opts[3], 1) << "AD2GAIN stops at 1";
    press_on(1, BUT_LEFT);
    // A numeric option may go below zero, so its value has to be kept signed.
    EXPECT_EQ(Model.protocol_opts[1], -1);
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Model setup");
}

TEST_F(ModelPageTest, TrainerChannelMapsAtMostEightInputs) {
    Model.num_channels = 16;
    // A marker in a neighbouring setting. The model has 16 channels but ppm_map only eight places,
    // and a fill that ran on into this field would change the marker.
    Model.permanent_timer = 0x12345678;
    show(PG_MODEL);
    press_on(5, BUT_RIGHT);
    ASSERT_EQ(PPMIN_Mode(Model.ppmin_mode), PPMIN_CHANNEL);
    // In channel mode input i feeds channel i, with both counted from 0.
    for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++) EXPECT_EQ(Model.ppm_map[i], i);
    EXPECT_EQ(Model.permanent_timer, 0x12345678u);
    click(BUT_RIGHT);
    ASSERT_EQ(PPMIN_Mode(Model.ppmin_mode), PPMIN_STICK);
    // Four inputs go to the sticks, numbered from 1; the rest are set to -1.
    const int8_t stick[MAX_PPM_IN_CHANNELS] = {1, 2, 3, 4, -1, -1, -1, -1};
    for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++) EXPECT_EQ(Model.ppm_map[i], stick[i]);
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "Trainer Cfg (Stick)");
    EXPECT_EQ(text_of(container()->head), "Center PW");
    click(BUT_EXIT);
    press_on(5, BUT_RIGHT);
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "PPMIn Cfg (Extend)");
    // The extend mode has fewer settings, so its screen is down to three rows.
    EXPECT_EQ(container()->num_items, 3);
}

TEST_F(ModelPageTest, NameKeyboardKeepsOrTakesTheName) {
    show(PG_MODEL);
    press_on(1, BUT_ENTER);
    ASSERT_EQ(objHEAD->type, OBJ_KEYBOARD);
    auto *kb = static_cast<GuiKeyboard *>(objHEAD);
    // Exit leaves through the other way out of the keyboard, and the name must be untouched by it.
    EXPECT_EQ(std::string(kb->text), "Trainer plane");
    EXPECT_EQ(kb->max_size, 20u);
    click(BUT_EXIT);
    EXPECT_STREQ(Model.name, "Trainer plane");
    EXPECT_EQ(header_text(), "Model setup");
    press_on(1, BUT_ENTER);
    // The first keyboard went away with Exit, so the pointer is fetched again.
    kb = static_cast<GuiKeyboard *>(objHEAD);
    // Writes straight into the keyboard's buffer instead of typing key by key. The size is 20
    // characters plus the closing zero.
    strlcpy(kb->text, "Glider", 21);
    // The value passed to the callback to accept the text, as opposed to leaving by Exit.
    int32_t done = 1;
    kb->done_cb(kb, &done);
    EXPECT_STREQ(Model.name, "Glider");
    EXPECT_NE(folder_->read("models/model1.ini").find("name=Glider\n"), std::string::npos)
        << "saved at once";
    EXPECT_FALSE(PAGE_GetModal());

    // 21 bytes: the keyboard's 20 would end in half a letter, so the whole letter stays out.
    std::string nine = "a";
    // One byte and nine letters of two bytes make 19. The tenth letter fills bytes 20 and 21, so a
    // plain cut at 20 would keep its first half.
    for (int i = 0; i < 9; i++) nine += "\xC3\x84";  // "Ä"
    strlcpy(Model.name, (nine + "\xC3\x84").c_str(), sizeof Model.name);
    press_on(1, BUT_ENTER);
    kb = static_cast<GuiKeyboard *>(objHEAD);
    EXPECT_EQ(std::string(kb->text), nine);
    kb->done_cb(kb, &done);
    // The keyboard started with the shortened text, so accepting it unchanged stores the 19 bytes
    // in the model.
    EXPECT_EQ(std::string(Model.name), nine);

    // A model is first written to its .tmp name. A folder of that name makes the write fail and
    // leaves the .ini file as it was.
    mkdir(folder_->path("models/model1.tmp").c_str(), 0755);  // the new text cannot be written
    press_on(1, BUT_ENTER);
    kb = static_cast<GuiKeyboard *>(objHEAD);
    strlcpy(kb->text, "Unsaved", 21);
    kb->done_cb(kb, &done);
    // The failed save does not take the new name back: it stays in memory, while the file still
    // holds the one before.
    EXPECT_STREQ(Model.name, "Unsaved");
    EXPECT_EQ(dialog_text(), "Saving the model\nfailed");
    EXPECT_NE(folder_->read("models/model1.ini").find("name=" + nine + "\n"), std::string::npos);
}

TEST_F(ModelPageTest, FixedIdKeyboardReachesSixDigitsAndStartsEmptyAboveThem) {
    show(PG_MODEL);
    press_on(7, BUT_ENTER);
    auto *kb = static_cast<GuiKeyboard *>(objHEAD);
    ASSERT_EQ(kb->type, OBJ_KEYBOARD);
    // For a number keyboard max_size is the largest value allowed, not a length as it is for text.
    EXPECT_EQ(kb->max_size, 999999u);
    EXPECT_EQ(std::string(kb->text), "10101");
    strlcpy(kb->text, "999999", 12);
    int32_t done = 1;
    kb->done_cb(kb, &done);
    EXPECT_EQ(Model.fixed_id, 999999u);
    EXPECT_EQ(widget_text(widget(7)), "999999");
    press_on(7, BUT_ENTER);
    kb = static_cast<GuiKeyboard *>(objHEAD);
    while (kb->cur_key != '9') click(kb->row < 2 ? BUT_DOWN : BUT_RIGHT);
    // The loop goes down to row 2 and then right until it stands on 9. A further 9 would give
    // 9999999, above the limit, so the text stays at six digits.
    click(BUT_ENTER);
    EXPECT_EQ(std::string(kb->text), "999999") << "a seventh digit is refused";
    click(BUT_EXIT);

    // Above the keyboard's limit, so there is no valid text to start from and the field opens
    // empty.
    Model.fixed_id = 1234567;
    show(PG_MODEL);
    press_on(7, BUT_ENTER);
    EXPECT_EQ(std::string(static_cast<GuiKeyboard *>(objHEAD)->text), "");
}

TEST_F(ModelPageTest, ResetAsksThenRestartsTheDefaultModel) {
    show(PG_MODEL);
    press_on(0, BUT_RIGHT);
    // Together with the press above this makes three steps from "Load...", one past the template
    // entry.
    clicks(BUT_RIGHT, 2);
    EXPECT_EQ(widget_text(widget(0)), "Reset");
    click(BUT_ENTER);
    ASSERT_NE(objDIALOG, nullptr);
    click(BUT_EXIT);  // Cancel
    EXPECT_STREQ(Model.name, "Trainer plane");
    // The row still stands on Reset after the cancelled question, so Enter asks again at once.
    press_on(0, BUT_ENTER);
    ASSERT_NE(objDIALOG, nullptr);
    confirm();
    EXPECT_STREQ(Model.name, "Model1");
    // The reset stops the protocol to change the model, then has to start it again for the new
    // one.
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_LOADED) << "the radio runs again";
    EXPECT_NE(folder_->read("models/model1.ini").find("name=Model1\n"), std::string::npos);
    EXPECT_EQ(header_text(), "Model setup");
}

// ---- the chooser

TEST_F(ModelPageTest, ListsPlainRegularFilesOnly) {
    // The one file that meets the rules. Each of those that follow breaks one of them: a blank, a
    // semicolon, an equals sign, two dots in a row, or a name that is too long.
    folder_->write("template/ok.ini", "template=Fine\n");
    folder_->write("template/a b.ini", "template=Blank\n");
    folder_->write("template/x;y.ini", "template=Semicolon\n");
    folder_->write("template/k=v.ini", "template=Equals\n");
    folder_->write("template/a..b.ini", "template=Dots\n");
    folder_->write("template/waytoolongname.ini", "template=Long\n");
    // The name is fine but it is a folder, so the name alone cannot decide what is listed.
    mkdir(folder_->path("template/dir.ini").c_str(), 0755);
    struct Case {
        const char *name;
        int listable;
    };
    // "waytoolongn" is a shortened form of a name in the folder. No file is called that, so it
    // must not pass as one.
    for (const Case &c :
         {Case{"ok.ini", 1}, Case{"a b.ini", 0}, Case{"x;y.ini", 0}, Case{"k=v.ini", 0},
          Case{"a..b.ini", 0}, Case{"waytoolongn", 0}, Case{"dir.ini", 0}, Case{".", 0},
          Case{"..", 0}, Case{"", 0}, Case{"missing.ini", 0}})
        EXPECT_EQ(LOADSAVE_IsListable("template", c.name), c.listable) << c.name;
    open_chooser(2);
    ASSERT_NE(listbox(), nullptr);
    EXPECT_EQ(listbox()->item_count, 6) << "the five shipped templates and ok.ini";
    EXPECT_EQ(GUI_GetSelected(), listbox()) << "the list is selected on open";
    int fine = 0;
    // The listing order is not assumed, so each place is compared with its own number, and exactly
    // one may match.
    for (int i = 0; i < 6; i++) fine += entry(i) == std::to_string(i + 1) + ": Fine";
    EXPECT_EQ(fine, 1);
}

TEST_F(ModelPageTest, ChooserCapsItsEntries) {
    // With the shipped templates the folder now holds more than 300 files, while the list must
    // stop at its limit.
    for (int i = 0; i < 300; i++)
        folder_->write("template/t" + std::to_string(i) + ".ini", "template=T\n");
    open_chooser(2);
    EXPECT_EQ(listbox()->item_count, LOADSAVE_MAX_ENTRIES);
}

TEST_F(ModelPageTest, ModelListStopsAtTheFirstGapWhichIsAFreePlace) {
    // Model 4 now lies behind a gap. The list ends at the free place 3, so model 4 does not
    // appear.
    folder_->remove("models/model3.ini");
    folder_->write("models/model4.ini", "name=Four\n");
    open_chooser(0);
    ASSERT_EQ(listbox()->item_count, 3);
    EXPECT_EQ(listbox()->selected_entry, 0) << "on the current model";
    EXPECT_EQ(entry(0), "1: Trainer plane");
    Model.name[0] = 'X';
    // The current model's entry is made from memory whenever it is asked for. A name changed after
    // the list was opened shows at once, marked as unsaved.
    EXPECT_EQ(entry(0), "1: Xrainer plane (unsaved)");
    EXPECT_EQ(entry(2), "3: NONE");
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Model setup");
    EXPECT_FALSE(PAGE_GetModal());

    load_model(7);  // never saved: no file
    open_chooser(0);
    // The current model has no entry of its own here, so none is selected; -1 stands for that.
    EXPECT_EQ(listbox()->selected_entry, -1);
    click(BUT_EXIT);

    folder_->remove("models/model2.ini");  // a folder of a model file's name is a gap too
    mkdir(folder_->path("models/model2.ini").c_str(), 0755);
    open_chooser(0);
    // Model 1 and the free place 2; the search does not go on past the folder.
    ASSERT_EQ(listbox()->item_count, 2);
    EXPECT_EQ(entry(1), "2: NONE");
}

TEST_F(ModelPageTest, LoadSavesTheCurrentModelFirstAndRestartsTheRadio) {
    open_chooser(0);
    // Changed after the chooser opened, so the name reaches the file only if the load itself saves
    // the current model.
    strlcpy(Model.name, "Changed", sizeof Model.name);
    click(BUT_DOWN);
    click(BUT_ENTER);
    // Down went from entry 0 to entry 1, and models count from 1, so this is model 2.
    EXPECT_EQ(CONFIG_GetCurrentModel(), 2u);
    EXPECT_EQ(Transmitter.current_model, 2);
    EXPECT_NE(folder_->read("models/model1.ini").find("name=Changed\n"), std::string::npos);
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_LOADED);
    EXPECT_EQ(header_text(), "Model setup");
    // The page has been built again from the loaded model, whose protocol is DSMX.
    EXPECT_EQ(widget_text(widget(6)), "DSMX");
}

TEST_F(ModelPageTest, LoadStopsWhenTheCurrentModelCannotBeSaved) {
    strlcpy(Model.name, "Changed", sizeof Model.name);
    mkdir(folder_->path("models/model1.tmp").c_str(), 0755);  // the new text cannot be written
    open_chooser(0);
    click(BUT_DOWN);
    click(BUT_ENTER);
    // A save that fails ends the load before model 2 is read, as reading it would overwrite the
    // unsaved changes in memory.
    EXPECT_EQ(CONFIG_GetCurrentModel(), 1u);
    EXPECT_STREQ(Model.name, "Changed");
    EXPECT_EQ(header_text(), "Model setup");
    EXPECT_NE(dialog_text().find("failed"), std::string::npos) << dialog_text();
}

TEST_F(ModelPageTest, CopyToNeedsAnEntryAndAsksBeforeOverwriting) {
    open_chooser(1);
    EXPECT_EQ(header_text(), "Press ENT to copy to");
    // Copying starts with no entry selected, so Enter right after opening cannot overwrite a model
    // by mistake.
    EXPECT_EQ(listbox()->selected_entry, -1);
    click(BUT_ENTER);
    EXPECT_EQ(listbox(), static_cast<GuiListbox *>(objHEAD->next)) << "nothing happened";
    // The first Down goes from -1 to entry 0, so the fourth one ends on entry 3, which is "4".
    clicks(BUT_DOWN, 4);  // entry 4: the free place after model 3
    // Binding ends only with a stop: the copy stops the radio and starts it again (the fixed
    // ID of the model binds at no start).
    PROTOCOL_SetBindState(0xFFFFFFFF);
    click(BUT_ENTER);
    // The copy becomes the current model; later changes go to model 4 and leave model 1 alone.
    EXPECT_EQ(CONFIG_GetCurrentModel(), 4u);
    EXPECT_NE(folder_->read("models/model4.ini").find("name=Trainer plane\n"), std::string::npos);
    // Compares the whole state, not one bit, so a binding that was still running would fail here.
    EXPECT_EQ(PROTOCOL_State(), PSTATE_LOADED | PSTATE_STARTED);

    open_chooser(1);
    // Two steps from -1 reach entry 1, which is model 2 and has a file, so the page has to ask
    // first.
    clicks(BUT_DOWN, 2);
    click(BUT_ENTER);
    ASSERT_NE(objDIALOG, nullptr) << "model 2 exists";
    click(BUT_EXIT);
    EXPECT_NE(folder_->read("models/model2.ini").find("protocol=DSMX"), std::string::npos);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 4u);
    click(BUT_EXIT);  // out of the chooser

    open_chooser(1);
    clicks(BUT_DOWN, 4);  // onto itself: refused, and said so
    // A change that is in memory only. A copy onto itself must neither save it nor drop it, so
    // both the name and the file are checked below.
    strlcpy(Model.name, "Unsaved", sizeof Model.name);
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "Model setup");
    EXPECT_EQ(dialog_text(), "This is the\ncurrent model");
    EXPECT_STREQ(Model.name, "Unsaved");
    EXPECT_NE(folder_->read("models/model4.ini").find("name=Trainer plane\n"), std::string::npos);
}

TEST_F(ModelPageTest, FailedCopyKeepsTheCurrentModelAndTheRadio) {
    mkdir(folder_->path("models/model4.tmp").c_str(), 0755);
    open_chooser(1);
    clicks(BUT_DOWN, 4);
    click(BUT_ENTER);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 1u);
    // The write failed at the .tmp name, so no part of a new model may be left in the list.
    EXPECT_FALSE(folder_->exists("models/model4.ini"));
    // The radio was stopped for the copy and must be started again on the failure path too.
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_LOADED);
    EXPECT_NE(dialog_text().find("failed"), std::string::npos) << dialog_text();
}

TEST_F(ModelPageTest, BrokenOrMissingTemplateLeavesTheModelAlone) {
    // A copy of the whole model, compared byte for byte later, so a change in any field is found.
    ModelData before = Model;
    // The channel before the bad line is valid. A template applied while it is being read would
    // already have changed the mixers when the error turned up.
    folder_->write("template/broken.ini",
                   "template=Broken\n[channel1]\ntemplate=simple\nnot a line\n");
    open_chooser(2);
    int n = listbox()->item_count;
    int broken = -1;
    for (int i = 0; i < n; i++)
        if (entry(i).find("Broken") != std::string::npos) broken = i;
    ASSERT_GE(broken, 0);
    // Selects by the place found in the loop, as the order of the listing is not fixed.
    GUI_ListBoxSelect(listbox(), broken);
    click(BUT_ENTER);
    ASSERT_NE(objDIALOG, nullptr);
    confirm();
    EXPECT_EQ(std::memcmp(&before, &Model, sizeof Model), 0) << "mixers, trims, layout kept";
    EXPECT_EQ(header_text(), "Model setup");
    EXPECT_EQ(dialog_text(), "Template missing\nor broken");
    click(BUT_ENTER);

    open_chooser(2);  // a file that went away after the listing
    // The place found before still holds: the folder has the same files until the next line
    // removes one from under the open list.
    GUI_ListBoxSelect(listbox(), broken);
    folder_->remove("template/broken.ini");
    click(BUT_ENTER);
    confirm();
    EXPECT_EQ(std::memcmp(&before, &Model, sizeof Model), 0);
    EXPECT_EQ(dialog_text(), "Template missing\nor broken");
}

TEST_F(ModelPageTest, TemplateAppliesAfterOk) {
    open_chooser(2);
    int n = listbox()->item_count, multi = -1;
    for (int i = 0; i < n; i++)
        if (entry(i).find("Multicopter") != std::string::npos) multi = i;
    ASSERT_GE(multi, 0);
    GUI_ListBoxSelect(listbox(), multi);
    click(BUT_ENTER);
    confirm();
    EXPECT_EQ(Model.type, MODELTYPE_MULTI);
    // dialog_text gives this when no dialog is open, so the template was applied without an error
    // message.
    EXPECT_EQ(dialog_text(), "(no dialog)");
}

TEST_F(ModelPageTest, IconChooserStartsOnTheIconAndDefaultEmptiesIt) {
    show(PG_MODEL);
    press_on(2, BUT_ENTER);
    ASSERT_EQ(GUI_GetSelected()->type, OBJ_TEXTSELECT);
    EXPECT_EQ(widget_text(GUI_GetSelected()), "plane.bmp");
    // Left to "Default" at most as many steps as there are icons.
    for (int i = 0; i < 7 && widget_text(GUI_GetSelected()) != "Default"; i++) click(BUT_LEFT);
    // The loop may also stop at its limit, so this makes sure that "Default" was really reached.
    ASSERT_EQ(widget_text(GUI_GetSelected()), "Default");
    click(BUT_ENTER);
    // "Default" is stored as an empty icon name, not as the word.
    EXPECT_EQ(Model.icon[0], 0);
    EXPECT_EQ(widget_text(widget(2)), "Default");
    press_on(2, BUT_ENTER);
    click(BUT_RIGHT);
    std::string name = widget_text(GUI_GetSelected());
    click(BUT_ENTER);
    // The chooser shows the bare file name; the model stores it with its folder in front.
    EXPECT_EQ(std::string(Model.icon), "modelico/" + name);
}

TEST_F(ModelPageTest, LayoutModeReadsOnlyWhatReadsWhole) {
    LayoutElem before[NUM_ELEMS];
    std::memcpy(before, Model.elem, sizeof before);
    const char *broken[] = {
        "name=Bad\n[gui-128x64]\nnonsense=1,2,3\n",
        "name=Bad\n[gui-128x64]\nBig-box=30,20,Timer2\nnot a line\n",  // a good one first
        "name=Bad\nquickpage1=Mixer\n",  // no element: as a model, it would take the default
    };
    // Declared outside the loop, because the check after it uses the place found in the last
    // round.
    int bad = -1;
    for (const char *text : broken) {
        folder_->write("layout/bad.ini", text);
        MODELPage_ShowLoadSave(LOAD_LAYOUT, PAGE_ModelInit);
        ASSERT_NE(listbox(), nullptr);
        // The five layout files, then models 1..3.
        ASSERT_EQ(listbox()->item_count, 8);
        // The models follow the five layout files, with (M) after the name to tell them apart.
        // Entry 5 is model 1, since a model file can be a source of a layout too.
        EXPECT_EQ(entry(5), "6: Trainer plane(M)");
        for (int i = 0; i < 5; i++)
            if (entry(i) == std::to_string(i + 1) + ": Bad") bad = i;
        ASSERT_GE(bad, 0);
        GUI_ListBoxSelect(listbox(), bad);
        click(BUT_ENTER);
        confirm();
        // The elements must be as before, including in the second case, where a valid box comes
        // before the bad line.
        EXPECT_EQ(std::memcmp(before, Model.elem, sizeof before), 0) << text;
        EXPECT_EQ(dialog_text(), "Layout missing\nor broken") << text;
        click(BUT_ENTER);
    }

    // Gone between listing and Enter: nothing changes either.
    MODELPage_ShowLoadSave(LOAD_LAYOUT, PAGE_ModelInit);
    GUI_ListBoxSelect(listbox(), bad);
    folder_->remove("layout/bad.ini");
    click(BUT_ENTER);
    confirm();
    EXPECT_EQ(std::memcmp(before, Model.elem, sizeof before), 0);
    EXPECT_EQ(dialog_text(), "Layout missing\nor broken");
    click(BUT_ENTER);

    // Takes the place of the removed file, so the layouts still fill the first five entries.
    folder_->write("layout/good.ini", "name=Good\n[gui-128x64]\nBig-box=30,20,Timer2\n");
    MODELPage_ShowLoadSave(LOAD_LAYOUT, PAGE_ModelInit);
    int good = -1;
    for (int i = 0; i < 5; i++)
        if (entry(i) == std::to_string(i + 1) + ": Good") good = i;
    ASSERT_GE(good, 0);
    GUI_ListBoxSelect(listbox(), good);
    click(BUT_ENTER);
    confirm();
    EXPECT_EQ(dialog_text(), "(no dialog)") << "a layout that reads is taken";
    EXPECT_EQ(Model.elem[0].x, 30u);
    EXPECT_EQ(Model.elem[0].y, 20u);
    // The new layout has one element. The next slot has to be at (0, 0), or elements of the old
    // layout would go on after it.
    EXPECT_EQ(Model.elem[1].x + Model.elem[1].y, 0u);

    MODELPage_ShowLoadSave(LOAD_LAYOUT, PAGE_ModelInit);
    click(BUT_LEFT);  // Left leaves the layout chooser
    EXPECT_EQ(header_text(), "Model setup");
}

// ---- range test and scanner

TEST_F(ModelPageTest, RangeTestLowersThePowerUntilPowerOff) {
    show(PG_RANGE);
    EXPECT_EQ(text_of(objects()[1]), "Press ENT to start test.");
    click(BUT_ENTER);
    // The test lowers the power in the model itself, so each way out of it has to put the old
    // value back.
    EXPECT_EQ(Model.tx_power, TXPOWER_100uW);
    EXPECT_EQ(text_of(objects()[1]), "Power reduced to 100uW\nfrom 150mW\nPress ENT to stop test.");
    PAGE_Test();  // the power-off path
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
    EXPECT_EQ(text_of(objects()[1]), "Press ENT to start test.");
    click(BUT_ENTER);
    // Leaves the page while the test is running: the exit must restore the power without a second
    // Enter.
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
}

TEST_F(ModelPageTest, NoRangeTestAtTheLowestPower) {
    // Nothing lies below this power, so Enter has to do nothing: it neither starts a test nor
    // leaves the page.
    Model.tx_power = TXPOWER_100uW;
    show(PG_RANGE);
    EXPECT_EQ(text_of(objects()[1]), "No range test possible.");
    click(BUT_ENTER);
    EXPECT_EQ(Model.tx_power, TXPOWER_100uW);
    EXPECT_EQ(PAGE_GetID(), PG_RANGE);
}

TEST_F(ModelPageTest, ScannerHoldsTheRadioWhileOn) {
    show(PG_SCANNER);
    EXPECT_EQ(header_text(), "Scanner");
    std::vector<GuiObject *> o = objects();
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(GUI_GetSelected(), o[1]) << "the first button";
    click(BUT_ENTER);
    EXPECT_FALSE(PROTOCOL_State() & PSTATE_LOADED) << "the model's radio is stopped";
    ticks(30);
    int set = 0;
    // The first row below the header and the line of buttons; the bars are drawn from here down to
    // the bottom edge.
    const int top = Display.metrics.header_height + Display.metrics.line_height;
    // Bars start at column 24 and are one pixel wide, so the 29 pixels of the bottom row are the
    // first 29 channels.
    std::string bottom = headless::screen_ascii(24, LCD_HEIGHT - 1, 29, 1);
    for (char c : bottom) set += c == '#';
    EXPECT_GT(set, 0) << "bars rise from the bottom: " << bottom;
    // Column 54 belongs to channel 30, counted from 0. No bar may stand from there on, as the scan
    // has not got that far.
    EXPECT_EQ(headless::screen_ascii(24 + 30, top, 50, LCD_HEIGHT - top).find('#'),
              std::string::npos)
        << "no channel past the 30th measured yet";
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_LOADED) << "leaving restarts the model's radio";

    // With the radio off before the page opens, a load on leaving would show. The scanner is not
    // turned on here, so it has nothing to give back.
    PROTOCOL_DeInit();
    show(PG_SCANNER);
    click(BUT_EXIT);
    EXPECT_FALSE(PROTOCOL_State() & PSTATE_LOADED) << "a scanner that was off leaves it alone";
}

// The scan runs on the protocol timer: a channel is tuned (register 0x06 = 0x4A, or 0x0A with
// the attenuator), then sampled every 300 ms, four samples in a cycle of 1250 ms.
TEST_F(ModelPageTest, ScannerKeepsPeakOrAverageAndSetsTheAttenuator) {
    constexpr uint32_t SEED = 0x12345678;
    uint32_t lfsr = SEED;
    // Runs a copy of the generator alongside the real one, eight steps of its register for a
    // value, so that the expected levels are computed and not fixed numbers.
    auto sample = [&lfsr] {  // the random generator's next value, modulo 31
        for (int bit = 0; bit < 8; bit++)
            lfsr = (lfsr >> 1) ^ ((lfsr & 1) ? 0x80200003u : 0u) ^ 0xFFFFFFFFu;
        return lfsr % 31;
    };
    struct Case {
        bool average, attenuator;
        const char *reg06;
    };
    const int top = Display.metrics.header_height + Display.metrics.line_height;
    const int area = LCD_HEIGHT - top;
    auto press_on_object = [this](GuiObject *obj) {
        GUI_SetSelected(obj);
        click(BUT_ENTER);
    };
    // The two cases change both settings together: peak with the attenuator off, then average with
    // it on.
    for (const Case &c : {Case{false, false, "W 06 4A"}, Case{true, true, "W 06 0A"}}) {
        SCOPED_TRACE(c.average ? "Average" : "Peak");
        show(PG_SCANNER);
        std::vector<GuiObject *> o = objects();
        if (c.average) press_on_object(o[2]);
        if (c.attenuator) press_on_object(o[3]);
        EXPECT_EQ(widget_text(o[2]), c.average ? "Average" : "Peak");
        press_on_object(o[1]);  // On: the first call comes 1250 ms later
        // Drops the writes made by turning the scanner on, so those counted below come from the
        // scan.
        radio_bus::clear();
        // Set between On and the first sample. From here the real generator and the copy must give
        // out the same values in the same order.
        rand_seed = SEED;
        lfsr = SEED;
        // Channel 0 from 1250 ms after On; channel 1 from 2500 ms (the next call after the
        // tick that moves on); 20 ms of the click have passed.
        for (int channel = 0; channel < 2; channel++) {
            unsigned level = 0;
            for (int i = 0; i < 4; i++) {
                unsigned s = sample();
                // Both start from 0. Samples 10 and 20 give a peak of 20, but an average of 5 and
                // then 12, since each new sample counts for half and the division drops the rest.
                level = c.average ? (s + level) / 2 : std::max(level, s);
            }
            // With the 20 ms of the click the first wait ends at 2470 ms: channel 0 has its four
            // samples and channel 1 starts at 2500. The second wait ends at 3720, before the
            // change due at 3750.
            headless::advance_ms(channel == 0 ? 2450 : 1250);
            // Called by hand once the time has passed, so the bar is drawn from the finished
            // level.
            PAGE_ScannerEvent();
            int length = 0;
            for (char px : headless::screen_ascii(24 + channel, top, 1, area)) length += px == '#';
            // A level of 31 would fill the area, and fractions are dropped: in an area of 62 rows,
            // level 15 would be 30 pixels long.
            EXPECT_EQ(length, static_cast<int>(level * area / 31)) << "channel " << channel;
        }
        std::vector<std::string> writes = radio_bus::writes(CYRF6936);
        EXPECT_EQ(std::count(writes.begin(), writes.end(), c.reg06), 2) << "tuned twice";
        // Counts the writes to this register whatever their value. Two in all means that the other
        // attenuator setting was not written in between.
        EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                                [](const std::string &w) { return w.rfind("W 06", 0) == 0; }),
                  2);
        // Gives the radio back before the next case shows the page and turns the scanner on for
        // itself.
        press_on_object(o[1]);  // Off
    }
}

// Reached from the main page by a long Up, the scanner works by its own handler: Enter on its
// first button turns it on, and Exit leaves it, which gives the radio back.
TEST_F(ModelPageTest, ScannerAsAQuickPage) {
    Model.quickpage[0] = PG_SCANNER;
    show(PG_MAIN);
    long_press(BUT_UP);
    ASSERT_EQ(PAGE_GetID(), PG_SCANNER);
    click(BUT_ENTER);
    // Enter worked without a selection step, so the first button is selected on this way in too.
    EXPECT_EQ(widget_text(objects()[1]), "On");
    EXPECT_FALSE(PROTOCOL_State() & PSTATE_LOADED);
    click(BUT_EXIT);
    EXPECT_NE(PAGE_GetID(), PG_SCANNER);
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_LOADED);
}
}  // namespace

namespace {
// Golden pictures of each page in its main state; the real-window scenarios compare with them.
TEST_F(ModelPageTest, GoldenPictures) {
    // Each picture needs the state left by the steps before it, and Exit after a sub-screen
    // returns to the setup page for the next one.
    show(PG_MODEL);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/model_setup.txt"));
    click(BUT_ENTER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/model_load.txt"));
    click(BUT_EXIT);
    GUI_SetSelected(widget(2));
    click(BUT_ENTER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/model_icon.txt"));
    click(BUT_EXIT);
    struct Chooser {
        int action;
        const char *golden;
    };
    // The numbers are the steps to the right in the file row; loading, step 0, has had its picture
    // above.
    for (const Chooser &c : {Chooser{1, "model_copy_to"}, Chooser{2, "model_template"}}) {
        open_chooser(c.action);
        EXPECT_TRUE(headless::MatchesGolden(std::string("pages/golden/") + c.golden + ".txt"));
        click(BUT_EXIT);
    }
    MODELPage_ShowLoadSave(LOAD_LAYOUT, PAGE_ModelInit);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/model_layout.txt"));
    click(BUT_EXIT);

    // The three sub-screens.
    Model.type = MODELTYPE_HELI;
    // The type was set in the model directly, so the page is shown again before its row opens the
    // swash screen.
    show(PG_MODEL);
    press_on(3, BUT_ENTER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/model_swash.txt"));
    click(BUT_EXIT);
    press_on(6, BUT_ENTER);
    EXPECT_EQ(header_text(), "QARO");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/model_protocol.txt"));
    click(BUT_EXIT);
    // The trainer starts at "None", which has no screen here; one step selects the channel mode.
    press_on(5, BUT_RIGHT);
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "Trainer Cfg (Channel)");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/model_trainer.txt"));
    click(BUT_EXIT);

    // 100mW as the real-window scenario chooses it before its range test.
    Model.tx_power = TXPOWER_100mW;
    show(PG_RANGE);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/range.txt"));
    click(BUT_ENTER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/range_running.txt"));
    // Stops the running test before the scanner is shown, so the model has its 100mW back.
    click(BUT_ENTER);
    show(PG_SCANNER);
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/scanner.txt"));
}
}  // namespace
