// The system dialogs: the safety check and the binding countdown as the protocol layer drives
// them, the warnings, and the two confirmations.
#include <gtest/gtest.h>

#include <cstring>

#include "core/inputs.h"
#include "core/misc.h"
#include "core/mixer_standard.h"
#include "pages/dialogs.h"
#include "tests/pages/page_fixture.h"
#include "tests/support/radio_bus.h"

namespace {
class DialogTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        show(PG_MAIN);
    }
    // Every switch at position 0 except the ones given.
    static void switches_at_zero() {
        for (int s = SRC_RUD_DR0; s <= SRC_FMODE2; s++)
            headless::set_input(s, INPUT_SwitchPos(s) == 0 ? 10000 : -10000);
    }
    static void set_switch(int position) {
        int first = static_cast<int>(INPUT_GetFirstSwitch(position));
        for (int p = 0; p < INPUT_NumSwitchPos(position); p++)
            headless::set_input(first + p, first + p == position ? 10000 : -10000);
        MIXER_CalcChannels();
    }
    // One pass of the protocol dialogs; whether the dialog was marked for drawing.
    bool dialog_pass() {
        headless::advance_ms(100);
        MIXER_CalcChannels();
        PROTOCOL_CheckDialogs();
        bool dirty = objDIALOG && GUI_ObjectNeedsRedraw(objDIALOG);
        GUI_RefreshScreen();
        return dirty;
    }
};

TEST_F(DialogTest, SafetyNamesOneUnsafeSourceAtATimeAndStartsTheRadioWhenSafe) {
    load_model(0);  // QARO, throttle safe at its minimum
    Model.safety[SRC_GEAR1] = SAFE_MIN;
    switches_at_zero();
    set_switch(SRC_GEAR1);
    headless::set_input(2, 10000);  // the throttle up, whichever stick mode
    headless::set_input(3, 10000);
    MIXER_CalcChannels();
    PROTOCOL_Init(0);
    ASSERT_TRUE(PROTOCOL_WaitingForSafe());

    dialog_pass();
    ASSERT_TRUE(PAGE_DialogVisible());
    EXPECT_EQ(dialog_text(), "Ch3 is 100%,\nsafe value = -100%");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/dialog_safety.txt"));
    click(BUT_ENTER);  // Ok: the throttle is no longer checked
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_TRUE(PROTOCOL_WaitingForSafe());

    dialog_pass();
    EXPECT_EQ(dialog_text(), "GEAR1 is 100%,\nsafe value = -100%");
    EXPECT_FALSE(dialog_pass()) << "same text, no redraw";
    set_switch(SRC_GEAR0);
    dialog_pass();
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_FALSE(PROTOCOL_WaitingForSafe());
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_STARTED);
}

TEST_F(DialogTest, BindingCountsDownInItsOwnBufferAndRedrawsOnlyOnChange) {
    PROTOCOL_SetBindState(10000);
    dialog_pass();
    ASSERT_TRUE(PAGE_DialogVisible());
    EXPECT_EQ(dialog_text(), "Binding Trainer p...\nPress ENT to stop\n9 seconds left");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/dialog_binding.txt"));
    tempstring_cpy("some label's text");
    EXPECT_EQ(dialog_text(), "Binding Trainer p...\nPress ENT to stop\n9 seconds left");
    int redraws = 0;
    for (int i = 0; i < 10; i++) redraws += dialog_pass();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(dialog_text(), "Binding Trainer p...\nPress ENT to stop\n8 seconds left");
    click(BUT_ENTER);  // Ok stops the binding
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_FALSE(PAGE_DialogVisible());
    dialog_pass();

    PROTOCOL_SetBindState(0xFFFFFFFF);
    dialog_pass();
    EXPECT_EQ(dialog_text(), "Binding Trainer p...\nPress ENT to stop");
}

// The safety and binding functions act only on their own dialog.
TEST_F(DialogTest, TheEndOfABindingLeavesAWarningAlone) {
    PAGE_ShowLowBattDialog();
    PROTOCOL_SetBindState(3000);
    dialog_pass();
    PROTOCOL_SetBindState(0);  // as the protocol does at the end of its binding
    dialog_pass();             // the framework closes "its" dialog

    ASSERT_TRUE(PAGE_DialogVisible());
    EXPECT_EQ(dialog_text(), "Battery too low,\ncan't save!");
    PAGE_ShowSafetyDialog();
    EXPECT_EQ(dialog_text(), "Battery too low,\ncan't save!");
    PAGE_CloseBindingDialog();
    EXPECT_TRUE(PAGE_DialogVisible());
}

TEST_F(DialogTest, Warnings) {
    std::string long_text(70, 'x');
    PAGE_ShowWarning("ignored title", long_text.c_str());
    EXPECT_EQ(dialog_text(), long_text.substr(0, 63));
    click(BUT_EXIT);
    EXPECT_FALSE(PAGE_DialogVisible());

    const char *two[5] = {nullptr, nullptr, "CC2500", "NRF24L01", nullptr};
    PAGE_ShowModuleDialog(two);
    EXPECT_EQ(dialog_text(), "Missing Modules:\n CC2500 ...");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/dialog_modules.txt"));
    click(BUT_ENTER);
    const char *one[5] = {nullptr, "A7105", nullptr, nullptr, nullptr};
    PAGE_ShowModuleDialog(one);
    EXPECT_EQ(dialog_text(), "Missing Modules:\n A7105");
    click(BUT_ENTER);

    PAGE_ShowInvalidModule();
    GUI_RefreshScreen();
    EXPECT_EQ(dialog_text(), "Bad/missing\nprotocol modules!");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/dialog_invalid_module.txt"));
    click(BUT_ENTER);

    // The battery check at the critical level warns; a later warning does not replace it.
    headless::set_voltage(Transmitter.batt_critical - 1);
    BATTERY_Check();
    GUI_RefreshScreen();
    EXPECT_EQ(dialog_text(), "Battery too low,\ncan't save!");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/dialog_lowbatt.txt"));
    PAGE_ShowModuleDialog(one);
    EXPECT_EQ(dialog_text(), "Battery too low,\ncan't save!");
}

// A radio module that does not answer at start-up: the warning names it, and the model's
// protocol starts only once the warning has been closed.
TEST_F(DialogTest, MissingModuleHoldsTheRadioUntilTheWarningCloses) {
    radio_bus::set_reset_result(CYRF6936, 0);
    PROTOCOL_InitModules();
    GUI_RefreshScreen();
    EXPECT_EQ(dialog_text(), "Missing Modules:\n CYRF6936");
    dialog_pass();
    EXPECT_FALSE(PROTOCOL_State() & PSTATE_STARTED);
    click(BUT_ENTER);
    dialog_pass();
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_TRUE(PROTOCOL_State() & PSTATE_LOADED);
}

class StandardResetTest : public DialogTest {
  protected:
    void confirm(bool ok) {
        PAGE_ShowInvalidStandardMixerDialog(nullptr);
        GUI_RefreshScreen();
        EXPECT_EQ(dialog_text(), "Model needs reset\nfor standard mixer");
        EXPECT_TRUE(headless::MatchesGolden("pages/golden/dialog_stdmixer.txt"));
        if (ok) click(BUT_UP);  // from Cancel to Ok
        click(BUT_ENTER);
    }
};

TEST_F(StandardResetTest, WithoutTheTemplateTheModelStaysAsItWas) {
    folder_->remove("template/heli_std.ini");  // the data folder ships one
    ModelData before = Model;
    confirm(true);
    EXPECT_EQ(std::memcmp(&before, &Model, sizeof Model), 0);
    EXPECT_EQ(dialog_text(), "Standard template\nmissing or broken");
}

TEST_F(StandardResetTest, TheTemplateReplacesTheMixersAndTheLimitsAreTheDefaults) {
    folder_->write("template/heli_std.ini",
                   "template=Standard heli\n[channel1]\ntemplate=simple\n[mixer]\nsrc=ELE\n"
                   "dest=Ch1\n");
    ASSERT_NE(Model.limits[2].safetysw, 0) << "the plane's throttle has a safety switch";
    confirm(true);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(Model.mixers[0].src, SRC_ELE);
    EXPECT_EQ(Model.mixers[0].dest, 0);
    EXPECT_EQ(Model.mixers[1].src, SOURCE_NONE);
    for (const Limit &limit : Model.limits) {
        EXPECT_EQ(limit.max, 150);
        EXPECT_EQ(limit.min, 150);
        EXPECT_EQ(limit.scalar, 100);
        EXPECT_EQ(limit.safetysw, 0);
        EXPECT_EQ(limit.flags, 0);
    }
}

// The shipped template: the model comes out in standard mode and passes the standard check.
TEST_F(StandardResetTest, TheShippedTemplateGivesAStandardModel) {
    confirm(true);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1);
}

TEST_F(StandardResetTest, CancelChangesNothing) {
    folder_->write("template/heli_std.ini", "template=Standard heli\n");
    ModelData before = Model;
    confirm(false);
    EXPECT_EQ(std::memcmp(&before, &Model, sizeof Model), 0);
    EXPECT_FALSE(PAGE_DialogVisible());
}

TEST_F(DialogTest, PermanentTimerReset) {
    Model.timer[1] = Timer{};
    Model.timer[1].type = TIMER_PERMANENT;
    Model.timer[1].val = 3600000;
    Model.timer[0] = Timer{};  // a running stopwatch, which the reset leaves running
    TIMER_Init();
    TIMER_StartStop(0);
    headless::advance_ms(2000);
    TIMER_Update();
    PAGE_ShowResetPermTimerDialog(nullptr, 1);
    GUI_RefreshScreen();
    EXPECT_EQ(dialog_text(), "Do you really want\nto reset the\n permanent timer 2?");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/dialog_permtimer.txt"));
    click(BUT_ENTER);  // Cancel
    EXPECT_EQ(Model.timer[1].val, 3600000);
    PAGE_ShowResetPermTimerDialog(nullptr, 1);
    click(BUT_UP);
    click(BUT_ENTER);  // Ok
    EXPECT_EQ(Model.timer[1].val, 0);
    EXPECT_EQ(TIMER_GetValue(1), 0);
    EXPECT_GE(TIMER_GetValue(0), 2000) << "only the permanent timer is reset";
}

// A page that rebuilds itself while a dialog shows takes the dialog with it; nothing is then
// reported as shown.
TEST_F(DialogTest, RemovingAllObjectsEndsTheDialog) {
    PAGE_ShowWarning(nullptr, "x");
    PAGE_RemoveAllObjects();
    EXPECT_FALSE(PAGE_DialogVisible());
    PAGE_ShowWarning(nullptr, "y");
    EXPECT_EQ(dialog_text(), "y");
}
}  // namespace
