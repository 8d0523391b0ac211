// The mixer list, the editor in its three layouts, the curve and limits editors, headless on
// the shipped model 1 ("Trainer plane": 6 channels, Ch1 "Expo&DR" with a mid rate on ELE DR1,
// Ch2 "Complex" with three lines, Ch3 "Complex" with a 5-point throttle curve).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/misc.h"
#include "core/mixer_set.h"
#include "core/music.h"
#include "pages/advanced/mixer_page.h"
#include "pages/reorder_list.h"
#include "tests/pages/page_fixture.h"

namespace {
class MixerPagesTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        show(PG_MIXER);
    }
    static int lines_of(unsigned channel, Mixer *out = nullptr) {
        Mixer tmp[NUM_MIXERS];
        return MIXER_GetMixers(static_cast<int>(channel), out ? out : tmp, NUM_MIXERS);
    }
    static std::string name(unsigned channel) {
        char buf[SOURCE_NAME_SIZE];
        return MIXPAGE_ChanNameProtoCB(buf, channel);
    }
    // Texts of the visible objects that show one, in drawing order.
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (GuiObject *o = objHEAD; o; o = o->next) {
            if (o->type == OBJ_SCROLLABLE) {
                for (GuiObject *r = static_cast<GuiScrollable *>(o)->head; r; r = r->next)
                    out.push_back(any_text(r));
            } else {
                out.push_back(any_text(o));
            }
        }
        return out;
    }
    static std::string any_text(GuiObject *o) {
        if (o->type == OBJ_LABEL) return text_of(o);
        if (o->type == OBJ_BUTTON) {
            auto *b = static_cast<GuiButton *>(o);
            return b->text_callback ? b->text_callback(b, b->cb_data)
                                    : static_cast<const char *>(b->cb_data);
        }
        if (o->type == OBJ_TEXTSELECT) {
            auto *t = static_cast<GuiTextSelect *>(o);
            return t->value_callback(t, 0, t->cb_data);
        }
        return "";
    }
    static std::string sel() {
        GuiObject *o = GUI_GetSelected();
        return o ? any_text(o) : "(none)";
    }
    // Moves the selection down until it shows `text`.
    void select(const std::string &text) {
        for (int i = 0; i < 40 && sel() != text; i++) click(BUT_DOWN);
        ASSERT_EQ(sel(), text);
    }
};

TEST_F(MixerPagesTest, ListShowsTheModelsChannelsThenTheVirtualOnes) {
    EXPECT_EQ(header_text(), "Mixer    Reorder:Hold R+");
    EXPECT_EQ(MIXPAGE_NumRows(), 6 + 10);
    std::vector<std::string> t = texts();
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[1], name(0));
    EXPECT_EQ(t[2], "Expo&DR");
    EXPECT_EQ(t[3], "ELE");
    EXPECT_EQ(sel(), name(0));
}

TEST_F(MixerPagesTest, ChannelNames) {
    EXPECT_EQ(name(0), "1-ELE");   // the protocol's order names the first five
    EXPECT_EQ(name(1), "!2-AIL");  // reversed in the model file
    EXPECT_EQ(name(5), "Ch6");
    EXPECT_EQ(name(17), "Virt2");
    strlcpy(Model.virtname[1], "Flaps", VIRT_NAME_SIZE);
    EXPECT_EQ(name(17), "Flaps");
    Model.protocol = 0;  // no channel order
    EXPECT_EQ(name(1), "!Ch2");
    Model.limits[2].flags |= CH_REVERSE;
    Model.num_channels = 2;  // a reversed channel past the count shows no mark
    EXPECT_EQ(name(2), "Ch3");
    // Swash inputs on a helicopter with a cyclic output among its channels.
    Model.num_channels = 6;
    Model.templates[1] = MIXERTEMPLATE_CYC1;
    EXPECT_EQ(name(16), "Virt1");  // a plane has no swash
    Model.type = MODELTYPE_HELI;
    EXPECT_EQ(name(16), "CYC-AIL");
    EXPECT_EQ(name(18), "CYC-COL");
    EXPECT_EQ(name(19), "Virt4");
}

// The keyboard starts from "Virt1" on Q; Enter types at most up to 9 characters, Up and Left
// reach its done key. Exit leaves the name as it was.
TEST_F(MixerPagesTest, RenameAVirtualChannel) {
    select("Virt1");
    click(BUT_ENTER);
    ASSERT_EQ(MIXPAGE_State()->screen, MIXSCREEN_OTHER);
    click(BUT_ENTER);
    click(BUT_EXIT);
    EXPECT_STREQ(Model.virtname[0], "");
    EXPECT_EQ(header_text(), "Mixer    Reorder:Hold R+");
    EXPECT_EQ(sel(), "Virt1");
    click(BUT_ENTER);
    clicks(BUT_ENTER, 6);  // "Virt1" and four of the six
    click(BUT_UP);
    click(BUT_LEFT);
    click(BUT_ENTER);
    EXPECT_STREQ(Model.virtname[0], "Virt1qqqq");
    EXPECT_EQ(MIXPAGE_State()->screen, MIXSCREEN_LIST);
    EXPECT_EQ(sel(), "Virt1qqqq");
}

class MixerEditorTest : public MixerPagesTest {
  protected:
    void open(unsigned channel) {
        ASSERT_TRUE(MIXPAGE_OpenEditor(channel));
        MIXPAGE_ChangeTemplate(1);
        GUI_RefreshScreen();
    }
    MixerPageState *st() { return MIXPAGE_State(); }
    // Steps the selected selector right `n` times.
    void right(int n) { clicks(BUT_RIGHT, n); }
    void set_template(unsigned t) {
        select(MIXER_TemplateName(st()->setup.tmpl));
        while (st()->setup.tmpl != t) click(st()->setup.tmpl < t ? BUT_RIGHT : BUT_LEFT);
    }
    GuiObject *find(GuiObjectType type) {
        for (GuiObject *o = objHEAD; o; o = o->next)
            if (o->type == type) return o;
        return nullptr;
    }
    void save_button() {
        select("Save");
        click(BUT_ENTER);
    }
};

TEST_F(MixerEditorTest, OpeningReadsTheChannel) {
    open(0);  // Expo&DR, high rate expo 20, mid rate on ELE DR1 with expo 30
    EXPECT_EQ(st()->setup.tmpl, MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(st()->setup.mixer[1].sw, SRC_ELE_DR1);
    EXPECT_EQ(st()->link_curves, 2) << "the mid rate has a curve of its own";
    EXPECT_EQ(sel(), "Expo&DR") << "the first selectable object: the template";
    EXPECT_TRUE(PAGE_GetModal());
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Mixer    Reorder:Hold R+");
    EXPECT_FALSE(PAGE_GetModal());
}

TEST_F(MixerEditorTest, ViewingLeavesAScaleOutOfRangeAlone) {
    open(3);  // Ch4: Simple, one RUD line
    st()->setup.mixer[0].scalar = -128;
    GUI_RedrawAllObjects();
    clicks(BUT_DOWN, 10);
    EXPECT_EQ(st()->setup.mixer[0].scalar, -128);
    select("-125");
    click(BUT_RIGHT);
    EXPECT_EQ(st()->setup.mixer[0].scalar, -124);
}

TEST_F(MixerEditorTest, ExpoDrLinkedMidRateSavesTheSameCurve) {
    open(3);  // Ch4: Simple, one RUD line
    set_template(MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(st()->link_curves, 3);
    st()->setup.mixer[0].curve.points[0] = 40;
    st()->setup.mixer[0].curve.points[1] = 40;
    select("None");  // Switch1
    while (st()->setup.mixer[1].sw != SRC_AIL_DR1) click(BUT_RIGHT);
    save_button();
    Mixer m[4];
    ASSERT_EQ(lines_of(3, m), 2);
    EXPECT_EQ(Model.templates[3], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(m[1].sw, SRC_AIL_DR1);
    EXPECT_EQ(m[1].src, SRC_RUD);
    EXPECT_EQ(std::memcmp(&m[0].curve, &m[1].curve, sizeof(Curve)), 0);
    EXPECT_EQ(header_text(), "Mixer    Reorder:Hold R+");
}

TEST_F(MixerEditorTest, ExpoDrUnlinkedMidRateKeepsItsCurve) {
    open(3);
    set_template(MIXERTEMPLATE_EXPO_DR);
    st()->setup.mixer[1].sw = SRC_AIL_DR1;
    select("Mid-Rate");
    click(BUT_ENTER);  // unlink
    EXPECT_EQ(st()->link_curves, 2);
    click(BUT_DOWN);  // its curve selector, now enabled
    click(BUT_RIGHT);
    EXPECT_EQ(st()->setup.mixer[1].curve.type, CURVE_DEADBAND);
    ASSERT_TRUE(MIXPAGE_Save());
    Mixer m[4];
    ASSERT_EQ(lines_of(3, m), 2);
    EXPECT_EQ(m[0].curve.type, CURVE_EXPO);
    EXPECT_EQ(m[1].curve.type, CURVE_DEADBAND);
}

TEST_F(MixerEditorTest, ExpoDrLowRateWithoutMidRateIsKept) {
    open(3);
    set_template(MIXERTEMPLATE_EXPO_DR);
    st()->setup.mixer[2].sw = SRC_FMODE2;
    st()->setup.mixer[2].scalar = 40;
    st()->link_curves = 3;
    ASSERT_TRUE(MIXPAGE_Save());
    Mixer m[4];
    ASSERT_EQ(lines_of(3, m), 2);
    EXPECT_EQ(m[0].sw, 0);
    EXPECT_EQ(m[1].sw, SRC_FMODE2);
    EXPECT_EQ(m[1].scalar, 40);
    EXPECT_EQ(m[1].src, SRC_RUD);
}

TEST_F(MixerEditorTest, ComplexMoreLinesAddsTheDefaultSource) {
    open(3);
    set_template(MIXERTEMPLATE_COMPLEX);
    select("1");  // "Mixers"
    click(BUT_RIGHT);
    EXPECT_EQ(st()->num_complex, 2);
    EXPECT_EQ(st()->setup.mixer[1].src, 4) << "Ch4's default source";
    save_button();
    Mixer m[4];
    ASSERT_EQ(lines_of(3, m), 2);
    EXPECT_EQ(m[0].src, SRC_RUD);
    EXPECT_EQ(m[1].src, 4);
    EXPECT_EQ(Model.templates[3], MIXERTEMPLATE_COMPLEX);
}

TEST_F(MixerEditorTest, SimpleStoresOneReplaceLineWithTrim) {
    open(1);  // Complex with three lines
    set_template(MIXERTEMPLATE_SIMPLE);
    select("AIL");     // "Src"
    click(BUT_ENTER);  // press inverts
    EXPECT_EQ(st()->setup.mixer[0].src, SRC_AIL | SOURCE_INVERT);
    ASSERT_TRUE(MIXPAGE_Save());
    Mixer m[4];
    ASSERT_EQ(lines_of(1, m), 1);
    EXPECT_EQ(m[0].src, SRC_AIL | SOURCE_INVERT);
    EXPECT_EQ(m[0].muxtype, MUX_REPLACE);
    EXPECT_EQ(m[0].usetrim, 1);
}

TEST_F(MixerEditorTest, ExitDropsTheWorkingCopy) {
    Mixer before[4];
    int n = lines_of(1, before);
    open(1);
    set_template(MIXERTEMPLATE_NONE);
    click(BUT_EXIT);
    Mixer after[4];
    ASSERT_EQ(lines_of(1, after), n);
    EXPECT_EQ(std::memcmp(before, after, sizeof(Mixer) * n), 0);
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_COMPLEX);
}

TEST_F(MixerEditorTest, LongEnterStoresAndStays) {
    open(3);
    set_template(MIXERTEMPLATE_NONE);
    long_press(BUT_ENTER);
    EXPECT_EQ(lines_of(3), 0);
    EXPECT_EQ(Model.templates[3], MIXERTEMPLATE_NONE);
    EXPECT_EQ(st()->screen, MIXSCREEN_EDITOR);
}

TEST_F(MixerEditorTest, PageChangesWaitWhileEditing) {
    open(2);
    for (MixerScreen screen : {MIXSCREEN_EDITOR, MIXSCREEN_CURVE}) {
        if (screen == MIXSCREEN_CURVE) MIXPAGE_EditCurves(0, [] { MIXPAGE_ChangeTemplate(1); });
        PAGE_ChangeByID(PG_MAIN, 0);
        PAGE_ShowTelemetryAlarm();
        EXPECT_EQ(PAGE_GetID(), PG_MIXER);
        EXPECT_EQ(st()->screen, screen);
        long_press(BUT_UP);  // no quick page either
        EXPECT_EQ(st()->screen, screen);
    }
    click(BUT_EXIT);
    click(BUT_EXIT);
    EXPECT_EQ(st()->screen, MIXSCREEN_LIST);
    PAGE_ShowTelemetryAlarm();
    EXPECT_EQ(PAGE_GetID(), PG_TELEMMON) << "the list holds nothing back";
}

TEST_F(MixerEditorTest, MoreThanTenLinesAreNotOpened) {
    Mixer lines[12];
    for (int i = 0; i < 12; i++) {
        MIXER_InitMixer(&lines[i], 7);
        lines[i].muxtype = MUX_ADD;
    }
    Model.templates[7] = MIXERTEMPLATE_COMPLEX;
    ASSERT_TRUE(MIXER_SetMixers(lines, 12));
    EXPECT_FALSE(MIXPAGE_OpenEditor(7));
    EXPECT_NE(dialog_text(), "(no dialog)");
    EXPECT_EQ(lines_of(7), 12);
}

// A "Simple" channel with two lines or an "Expo&DR" one with four opens as "Complex", and
// Save keeps every line.
// Lines that the channel's layout would change or drop open in the Complex layout, and Save
// keeps every one of them.
TEST_F(MixerEditorTest, LinesBeyondTheLayoutAreKept) {
    struct Case {
        const char *what;
        ModelType type;
        unsigned tmpl;
        int count;
        bool second_switched;  // lines after the first have a switch
    } cases[] = {
        {"Simple with two lines", MODELTYPE_PLANE, MIXERTEMPLATE_SIMPLE, 2, true},
        {"Expo&DR with four lines", MODELTYPE_PLANE, MIXERTEMPLATE_EXPO_DR, 4, true},
        {"Expo&DR rate line without a switch", MODELTYPE_PLANE, MIXERTEMPLATE_EXPO_DR, 2, false},
        {"None with a line", MODELTYPE_PLANE, MIXERTEMPLATE_NONE, 1, false},
        {"Cyclic off a helicopter with a line", MODELTYPE_MULTI, MIXERTEMPLATE_CYC1, 1, false},
    };
    for (const Case &c : cases) {
        Model.type = c.type;
        Mixer lines[4] = {};
        for (int i = 0; i < c.count; i++) {
            MIXER_InitMixer(&lines[i], 7);
            lines[i].scalar = static_cast<int8_t>(10 + i);
            lines[i].sw = i && c.second_switched ? static_cast<uint8_t>(SRC_RUD_DR1) : 0;
            if (i && !c.second_switched) lines[i].muxtype = MUX_ADD;
        }
        Model.templates[7] = static_cast<uint8_t>(c.tmpl);
        ASSERT_TRUE(MIXER_SetMixers(lines, c.count)) << c.what;
        open(7);
        EXPECT_EQ(st()->setup.tmpl, MIXERTEMPLATE_COMPLEX) << c.what;
        EXPECT_EQ(st()->num_complex, c.count) << c.what;
        save_button();
        Mixer saved[NUM_MIXERS];
        ASSERT_EQ(lines_of(7, saved), c.count) << c.what;
        for (int i = 0; i < c.count; i++) EXPECT_EQ(saved[i].scalar, 10 + i) << c.what;
    }
}

// A channel that its layout keeps as it is opens in that layout.
TEST_F(MixerEditorTest, LinesTheLayoutKeepsOpenInIt) {
    Mixer line{};
    MIXER_InitMixer(&line, 7);
    line.scalar = 50;
    Model.templates[7] = MIXERTEMPLATE_SIMPLE;
    ASSERT_TRUE(MIXER_SetMixers(&line, 1));
    open(7);
    EXPECT_EQ(st()->setup.tmpl, MIXERTEMPLATE_SIMPLE);
}

TEST_F(MixerEditorTest, SaveThatDoesNotFitIsReportedAndStays) {
    // Fill the list up to 102 lines on Ch8..Ch16.
    Mixer filler[NUM_MIXERS];
    int used = 0;
    for (const Mixer &m : Model.mixers)
        if (m.src) used++;
    for (unsigned ch = 7; used < 102 && ch < 16; ch++) {
        int n = 0;
        while (n < 12 && used < 102) {
            MIXER_InitMixer(&filler[n], static_cast<int>(ch));
            filler[n].muxtype = MUX_ADD;
            n++;
            used++;
        }
        Model.templates[ch] = MIXERTEMPLATE_COMPLEX;
        ASSERT_TRUE(MIXER_SetMixers(filler, n));
    }
    Mixer before[NUM_MIXERS];
    std::memcpy(before, Model.mixers, sizeof before);
    open(3);  // one line of the 102
    set_template(MIXERTEMPLATE_COMPLEX);
    st()->num_complex = 4;
    save_button();
    EXPECT_NE(dialog_text(), "(no dialog)");
    EXPECT_EQ(st()->screen, MIXSCREEN_EDITOR);
    EXPECT_EQ(std::memcmp(before, Model.mixers, sizeof before), 0);
    EXPECT_EQ(Model.templates[3], MIXERTEMPLATE_SIMPLE);
}

TEST_F(MixerEditorTest, CyclicTemplatesOnlyOnHelicopters) {
    for (ModelType type : {MODELTYPE_PLANE, MODELTYPE_MULTI}) {
        Model.type = type;
        Model.templates[6] = MIXERTEMPLATE_CYC2;  // Ch7: no lines
        open(6);
        EXPECT_EQ(st()->setup.tmpl, MIXERTEMPLATE_NONE) << type;
        click(BUT_LEFT);
        click(BUT_RIGHT);
        click(BUT_RIGHT);
        click(BUT_RIGHT);
        click(BUT_RIGHT);
        EXPECT_EQ(st()->setup.tmpl, MIXERTEMPLATE_COMPLEX) << "the last one offered";
        click(BUT_EXIT);
    }
    Model.type = MODELTYPE_HELI;
    open(6);
    EXPECT_EQ(st()->setup.tmpl, MIXERTEMPLATE_CYC2);
}

// The list names the template as the editor would open it.
TEST_F(MixerPagesTest, CyclicTemplateListedAsNoneOffHelicopters) {
    Model.templates[4] = MIXERTEMPLATE_CYC2;
    for (ModelType type : {MODELTYPE_PLANE, MODELTYPE_MULTI, MODELTYPE_HELI}) {
        Model.type = type;
        show(PG_MIXER);
        std::vector<std::string> t = texts();
        auto row = std::find(t.begin(), t.end(), name(4));
        ASSERT_NE(row, t.end());
        EXPECT_EQ(*(row + 1), type == MODELTYPE_HELI ? "Cyclic2" : "None") << type;
    }
}

TEST_F(MixerEditorTest, BarGraphClampsTheChannel) {
    open(2);  // Ch3: THR through a 5-point curve, limits 150 %
    st()->setup.limit.safetysw = 0;
    st()->setup.limit.scalar = 150;
    st()->raw[SRC_THR] = 10000;
    auto *bar = static_cast<GuiBarGraph *>(find(OBJ_BARGRAPH));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->callback(bar->cb_data), 10000);
    st()->raw[SRC_THR] = -10000;
    EXPECT_EQ(bar->callback(bar->cb_data), -10000);
    st()->setup.limit.scalar = 100;
    st()->raw[SRC_THR] = 0;  // curve point 3 of -100,-40,10,60,100 is 10 %
    EXPECT_EQ(bar->callback(bar->cb_data), 1000);
}

TEST_F(MixerEditorTest, LineGraphScalesAndOffsets) {
    open(3);  // Simple RUD
    st()->setup.mixer[0].scalar = 50;
    st()->setup.mixer[0].offset = 10;
    auto *g = static_cast<GuiXYGraph *>(find(OBJ_XYGRAPH));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->callback(10000, g->cb_data), 6000);
    st()->setup.mixer[0].scalar = 125;
    st()->setup.mixer[0].offset = 100;
    EXPECT_EQ(g->callback(10000, g->cb_data), 12500);
}

// Each screen opened from a row comes back with that row selected.
TEST_F(MixerEditorTest, BackOnTheRowThatOpenedTheScreen) {
    select(name(3));  // Ch4's limits
    click(BUT_ENTER);
    EXPECT_EQ(st()->screen, MIXSCREEN_LIMITS);
    click(BUT_EXIT);
    EXPECT_EQ(sel(), name(3));
    click(BUT_DOWN);  // Ch4's template
    std::string tmpl = sel();
    click(BUT_ENTER);
    ASSERT_EQ(st()->screen, MIXSCREEN_EDITOR);
    click(BUT_EXIT);
    EXPECT_EQ(sel(), tmpl);
    // In the editor of Ch3 ("Complex"): its curve, and the line order behind "Page".
    open(2);
    select("5 Point");
    click(BUT_ENTER);
    ASSERT_EQ(st()->screen, MIXSCREEN_CURVE);
    click(BUT_EXIT);
    EXPECT_EQ(st()->screen, MIXSCREEN_EDITOR);
    EXPECT_EQ(sel(), "5 Point");
    select("1");  // "Mixers"
    click(BUT_DOWN);
    ASSERT_EQ(sel(), "1");  // "Page"
    GuiObject *page_row = GUI_GetSelected();
    click(BUT_ENTER);
    EXPECT_EQ(sel(), "Up");
    click(BUT_EXIT);
    EXPECT_EQ(st()->screen, MIXSCREEN_EDITOR);
    EXPECT_EQ(GUI_GetSelected(), page_row);
    // A new template starts again on the template selector.
    for (int i = 0; i < 4 && sel() != "Complex"; i++) click(BUT_UP);
    ASSERT_EQ(sel(), "Complex");
    click(BUT_LEFT);
    EXPECT_EQ(sel(), "Expo&DR");
}

TEST_F(MixerEditorTest, CurveEditorSaveCopiesExitDrops) {
    open(2);  // 5-point curve -100,-40,10,60,100
    select("5 Point");
    click(BUT_ENTER);
    ASSERT_EQ(st()->screen, MIXSCREEN_CURVE);
    EXPECT_TRUE(PAGE_GetModal());
    select("Yes");    // "Smooth"
    click(BUT_DOWN);  // "Point"
    click(BUT_RIGHT);
    click(BUT_DOWN);  // "Value" of point 2
    EXPECT_EQ(sel(), "-40");
    clicks(BUT_RIGHT, 3);
    EXPECT_EQ(st()->curve.points[1], -37);
    click(BUT_EXIT);
    EXPECT_EQ(st()->screen, MIXSCREEN_EDITOR);
    EXPECT_EQ(st()->setup.mixer[0].curve.points[1], -40);
    select("5 Point");
    click(BUT_ENTER);
    select("1");  // "Point"
    click(BUT_RIGHT);
    click(BUT_DOWN);
    clicks(BUT_LEFT, 2);
    select("Save");
    click(BUT_ENTER);
    EXPECT_EQ(st()->screen, MIXSCREEN_EDITOR);
    EXPECT_EQ(st()->setup.mixer[0].curve.points[1], -42);
    Mixer stored[4];
    ASSERT_GE(lines_of(2, stored), 1);
    EXPECT_EQ(stored[0].curve.points[1], -40) << "stored only with the channel";
}

TEST_F(MixerEditorTest, CurveEditorExpoSides) {
    open(0);  // expo 20, 20
    select("EXPO 20");
    click(BUT_ENTER);
    ASSERT_EQ(st()->screen, MIXSCREEN_CURVE);
    EXPECT_EQ(st()->pos_neg, 0) << "equal points start symmetric";
    select("20");
    click(BUT_RIGHT);
    EXPECT_EQ(st()->curve.points[0], 21);
    EXPECT_EQ(st()->curve.points[1], 21);
    select("Symmetric");
    clicks(BUT_RIGHT, 2);  // "Neg"
    select("21");
    clicks(BUT_LEFT, 5);
    EXPECT_EQ(st()->curve.points[0], 21);
    EXPECT_EQ(st()->curve.points[1], 16);
}
}  // namespace

namespace {
class MixerLimitsTest : public MixerPagesTest {
  protected:
    void open(unsigned row) {
        for (unsigned i = 0; i < row; i++) clicks(BUT_DOWN, 2);
        click(BUT_ENTER);
        ASSERT_EQ(MIXPAGE_State()->screen, MIXSCREEN_LIMITS);
    }
};

TEST_F(MixerLimitsTest, EveryChangeReachesTheModelAtOnce) {
    open(3);  // Ch4
    EXPECT_EQ(sel(), "Revert");
    click(BUT_DOWN);
    EXPECT_EQ(sel(), "Normal");
    click(BUT_ENTER);
    EXPECT_EQ(Model.limits[3].flags & CH_REVERSE, CH_REVERSE) << "no page event in between";
    click(BUT_DOWN);
    EXPECT_EQ(sel(), "Off");  // fail-safe
    click(BUT_ENTER);
    clicks(BUT_LEFT, 3);
    EXPECT_EQ(Model.limits[3].flags & CH_FAILSAFE_EN, CH_FAILSAFE_EN);
    EXPECT_EQ(Model.limits[3].failsafe, -3);
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Mixer    Reorder:Hold R+");
    EXPECT_EQ(Model.limits[3].failsafe, -3);
}

TEST_F(MixerLimitsTest, RevertRestoresTheEntryValues) {
    Limit before = Model.limits[0];
    open(0);
    select("150");  // Max limit... or min, whichever comes first: "-150" is the min
    clicks(BUT_LEFT, 2);
    click(BUT_DOWN);
    click(BUT_DOWN);
    EXPECT_NE(std::memcmp(&before, &Model.limits[0], sizeof before), 0);
    select("Revert");
    click(BUT_ENTER);
    EXPECT_EQ(std::memcmp(&before, &Model.limits[0], sizeof before), 0);
}

TEST_F(MixerLimitsTest, NegativeScaleEqualToPositiveIsStoredAsZero) {
    open(3);
    MixerPageState *st = MIXPAGE_State();
    select("-120");   // Min Limit
    click(BUT_DOWN);  // Max Limit
    click(BUT_DOWN);  // Scale-: shows the positive scale while 0
    EXPECT_EQ(sel(), "100");
    click(BUT_LEFT);
    EXPECT_EQ(Model.limits[3].scalar_neg, 99);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[3].scalar_neg, 0);
    EXPECT_EQ(st->setup.limit.scalar_neg, 0);
}

TEST_F(MixerLimitsTest, SafeValueNeedsASafetySource) {
    open(3);
    select("None");  // Safety
    click(BUT_DOWN);
    auto *safe = static_cast<GuiTextSelect *>(GUI_GetSelected());
    EXPECT_FALSE(GUI_IsTextSelectEnabled(safe));
    click(BUT_UP);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[3].safetysw, 1);
    click(BUT_DOWN);
    EXPECT_TRUE(GUI_IsTextSelectEnabled(safe));
    for (int i = 0; i < 160; i++) click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[3].safetyval, 150);
}

// Stored values beyond the editor's ranges survive a walk over every row, and a change on
// another row does not write the shown (clamped) values back.
TEST_F(MixerLimitsTest, ViewingLeavesOutOfRangeValuesAlone) {
    Limit &l = Model.limits[3];
    l.flags |= CH_FAILSAFE_EN;
    l.failsafe = -128;
    l.safetysw = 1;
    l.safetyval = -200;
    l.min = 255;
    l.max = 255;
    l.scalar_neg = 0;
    l.scalar = 0;
    l.subtrim = 700;
    l.speed = 255;
    Limit before = l;
    open(3);
    clicks(BUT_DOWN, 12);
    EXPECT_EQ(std::memcmp(&before, &l, sizeof before), 0) << "viewing wrote the limit";
    select("Revert");
    click(BUT_DOWN);
    ASSERT_EQ(sel(), "Normal");
    click(BUT_ENTER);
    EXPECT_EQ(l.flags & CH_REVERSE, CH_REVERSE);
    before.flags |= CH_REVERSE;
    EXPECT_EQ(std::memcmp(&before, &l, sizeof before), 0) << "another change wrote them back";
    EXPECT_EQ(l.safetyval, -200);
    EXPECT_EQ(l.subtrim, 700);
    select("-150");  // the safe value, shown within its range
    click(BUT_RIGHT);
    EXPECT_EQ(l.safetyval, -149);
}

// ---- reordering channels

class MixerReorderTest : public MixerPagesTest {
  protected:
    uint8_t order[NUM_CHANNELS];
    void identity() {
        for (int i = 0; i < NUM_CHANNELS; i++) order[i] = static_cast<uint8_t>(i + 1);
    }
};

TEST_F(MixerReorderTest, LongPressOfRPlusOpensTheListOverAllChannels) {
    long_press(BUT_TRIM_R_POS);
    EXPECT_EQ(REORDER_Count(), NUM_CHANNELS);
    EXPECT_EQ(sel(), "Up");
    EXPECT_TRUE(PAGE_GetModal());
    click(BUT_EXIT);
    EXPECT_EQ(header_text(), "Mixer    Reorder:Hold R+");
    EXPECT_FALSE(PAGE_GetModal());
    // Withdrawn while another page shows.
    click(BUT_EXIT);
    ASSERT_EQ(PAGE_GetID(), PG_MENU);
    std::string menu = header_text();
    long_press(BUT_TRIM_R_POS);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    EXPECT_EQ(header_text(), menu);
    EXPECT_FALSE(PAGE_GetModal());
}

TEST_F(MixerReorderTest, SwappingChannelsMovesEveryReference) {
    // Ch1 and Ch2 swap; Ch5 reads Ch1, a trim and a timer name Ch2, a trim's value switch Ch1, the
    // throttle's safety switch is Ch1, Ch1 is logged, a bar shows Ch2, and the trainer takes
    // over Ch1.
    Mixer m;
    MIXER_InitMixer(&m, 4);
    m.src = SRC_CH1;
    m.sw = SRC_CH1 + 1;
    Model.templates[4] = MIXERTEMPLATE_SIMPLE;
    ASSERT_TRUE(MIXER_SetMixers(&m, 1));
    Model.trims[9].src = SRC_CH1 + 1;
    Model.trims[8].sw = SRC_CH1;
    Model.timer[0].src = SRC_CH1 | SOURCE_INVERT;
    Model.limits[2].safetysw = SRC_CH1;
    Model.safety[SRC_CH1] = SAFE_MIN;
    Model.datalog_source[(62 + 20) / 8] = static_cast<uint8_t>(1u << ((62 + 20) % 8));
    LayoutElem bar{};
    bar.x = 10;
    bar.y = 10;
    bar.type = ELEM_BAR;
    bar.src = 2;  // Ch2
    int free_elem = 0;
    while (Model.elem[free_elem].x || Model.elem[free_elem].y) free_elem++;
    Model.elem[free_elem] = bar;
    Model.ppmin_mode = static_cast<uint8_t>(PPMIN_CHANNEL << 6 | 8);
    std::memset(Model.ppm_map, -1, sizeof Model.ppm_map);
    Model.ppm_map[0] = 0;  // the trainer's first input takes over Ch1
    Model.ppm_map[3] = 4;  // and its fourth Ch5, which stays where it is
    Limit ch1 = Model.limits[0], ch2 = Model.limits[1];
    Mixer ch1_lines[4], ch2_lines[4];
    int n1 = lines_of(0, ch1_lines), n2 = lines_of(1, ch2_lines);

    identity();
    order[0] = 2;
    order[1] = 1;
    ASSERT_TRUE(MIXPAGE_ReorderChannels(order));

    Mixer lines[4];
    ASSERT_EQ(lines_of(0, lines), n2);
    EXPECT_EQ(lines[0].src, ch2_lines[0].src);
    ASSERT_EQ(lines_of(1, lines), n1);
    EXPECT_EQ(lines[0].src, ch1_lines[0].src);
    EXPECT_EQ(std::memcmp(&Model.limits[0], &ch2, sizeof ch2), 0);
    EXPECT_EQ(std::memcmp(&Model.limits[1], &ch1, sizeof ch1), 0);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_COMPLEX);
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_EXPO_DR);
    ASSERT_EQ(lines_of(4, lines), 1);
    EXPECT_EQ(lines[0].src, SRC_CH1 + 1);
    EXPECT_EQ(lines[0].sw, SRC_CH1);
    EXPECT_EQ(Model.trims[9].src, SRC_CH1);
    EXPECT_EQ(Model.trims[8].sw, SRC_CH1 + 1);
    EXPECT_EQ(Model.timer[0].src, (SRC_CH1 + 1) | SOURCE_INVERT);
    EXPECT_EQ(Model.limits[2].safetysw, SRC_CH1 + 1);
    EXPECT_EQ(Model.safety[SRC_CH1], SAFE_NONE);
    EXPECT_EQ(Model.safety[SRC_CH1 + 1], SAFE_MIN);
    EXPECT_EQ(Model.datalog_source[(62 + 21) / 8] & (1u << ((62 + 21) % 8)), 1u << ((62 + 21) % 8));
    EXPECT_EQ(Model.datalog_source[(62 + 20) / 8] & (1u << ((62 + 20) % 8)), 0u);
    EXPECT_EQ(Model.elem[free_elem].src, 1u);
    EXPECT_EQ(Model.ppm_map[0], 1);
    EXPECT_EQ(Model.ppm_map[3], 4);
    EXPECT_EQ(Model.ppm_map[1], -1);
}

TEST_F(MixerReorderTest, VirtualChannelsTakeTheirNamesAlong) {
    strlcpy(Model.virtname[0], "Flaps", VIRT_NAME_SIZE);
    identity();
    order[16] = 18;
    order[17] = 17;
    order[18] = 19;
    order[4] = 17;  // and a copy of Virt1 on Ch5, which gets the default limit
    Model.limits[4].max = 100;
    ASSERT_TRUE(MIXPAGE_ReorderChannels(order));
    EXPECT_STREQ(Model.virtname[1], "Flaps");
    EXPECT_STREQ(Model.virtname[0], "");
    EXPECT_EQ(Model.limits[4].max, 150);
}

TEST_F(MixerReorderTest, SwashInputsStayInPlace) {
    Model.type = MODELTYPE_HELI;
    Model.templates[5] = MIXERTEMPLATE_CYC1;
    identity();
    order[16] = 20;
    order[19] = 17;
    Mixer before[NUM_MIXERS];
    std::memcpy(before, Model.mixers, sizeof before);
    EXPECT_FALSE(MIXPAGE_ReorderChannels(order));
    EXPECT_NE(dialog_text(), "(no dialog)");
    EXPECT_EQ(std::memcmp(before, Model.mixers, sizeof before), 0);
}

// The message outlives the list that is rebuilt when the screen closes.
TEST_F(MixerReorderTest, RefusalFromTheScreenIsShownOverTheList) {
    Model.type = MODELTYPE_HELI;
    Model.templates[5] = MIXERTEMPLATE_CYC1;
    long_press(BUT_TRIM_R_POS);
    clicks(BUT_RIGHT, 16);  // the list box to Virt1
    ASSERT_EQ(REORDER_Current(), 16);
    select("Dn");
    click(BUT_ENTER);  // Virt1 and Virt2 change places
    select("Save");
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "Mixer    Reorder:Hold R+");
    EXPECT_EQ(dialog_text(), "The swash needs\nVirt1-3 in place");
    EXPECT_EQ(Model.templates[5], MIXERTEMPLATE_CYC1);
    click(BUT_ENTER);  // the message's OK
    EXPECT_EQ(dialog_text(), "(no dialog)");
    // A reorder that is taken shows nothing afterwards.
    long_press(BUT_TRIM_R_POS);
    select("Save");
    click(BUT_ENTER);
    EXPECT_EQ(dialog_text(), "(no dialog)");
}

TEST_F(MixerReorderTest, CopyThatPassesTheListIsRefused) {
    Mixer lines[10];
    for (unsigned ch = 6; ch < 16; ch++) {
        for (int i = 0; i < 10; i++) {
            MIXER_InitMixer(&lines[i], static_cast<int>(ch));
            lines[i].muxtype = MUX_ADD;
        }
        Model.templates[ch] = MIXERTEMPLATE_COMPLEX;
        MIXER_SetMixers(lines, 10);
    }
    int used = 0;
    for (const Mixer &m : Model.mixers)
        if (m.src) used++;
    ASSERT_GT(used, 94);
    Mixer before[NUM_MIXERS];
    std::memcpy(before, Model.mixers, sizeof before);
    identity();
    order[16] = 7;  // ten more lines
    EXPECT_FALSE(MIXPAGE_ReorderChannels(order));
    EXPECT_NE(dialog_text(), "(no dialog)");
    EXPECT_EQ(std::memcmp(before, Model.mixers, sizeof before), 0);
}

TEST_F(MixerReorderTest, SavedFromTheScreen) {
    Mixer ch1_lines[4];
    int n1 = lines_of(0, ch1_lines);
    long_press(BUT_TRIM_R_POS);
    click(BUT_DOWN);   // "Dn"
    click(BUT_ENTER);  // Ch1 moves to place 2
    EXPECT_EQ(REORDER_Current(), 1);
    select("Save");
    click(BUT_ENTER);
    EXPECT_EQ(header_text(), "Mixer    Reorder:Hold R+");
    Mixer lines[4];
    ASSERT_EQ(lines_of(1, lines), n1);
    EXPECT_EQ(lines[0].src, ch1_lines[0].src);
}
}  // namespace
