// The standard-mode pages on a helicopter made from the shipped standard template, on DSMX
// (channel order TAERG: Ch1 throttle, Ch2 and Ch3 the swash servos).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/mixer_set.h"
#include "core/mixer_standard.h"
#include "pages/standard/standard.h"
#include "tests/pages/page_fixture.h"

namespace {
// Clicks through the standard-mode pages and checks that each edit reaches the shared Model: its
// limits, swash settings, switch assignments and mixer lines. Every test starts from a model file
// that SetUp builds from the template and loads again. A test then shows a page, moves to a row,
// compares the selected text with the stored value and steps it. Mixer lines are read as copies,
// so they have to be fetched again after each edit, and a page has to be shown again to take up
// lines or switches changed behind its back.
class StandardPagesTest : public PageTest {
  protected:
    // The base set-up comes first because it provides the folder the files are read from and
    // written to. The model's name line replaces the template's first line, and the radio section
    // goes at the end. A failed assertion here keeps the test body from running.
    void SetUp() override {
        PageTest::SetUp();
        std::string tmpl = folder_->read("template/heli_std.ini");
        tmpl = tmpl.substr(tmpl.find('\n') + 1);  // without its "template=" name
        folder_->write("models/model1.ini",
                       "name=Std heli\n" + tmpl + "[radio]\nprotocol=DSMX\nnum_channels=8\n");
        load_model(1);
        ASSERT_EQ(Model.mixer_mode, MIXER_STANDARD);
        ASSERT_EQ(STDMIXER_ValidateTraditionModel(), 1);
    }
    // A text selector has no fixed text, so its own value callback is asked with a step of 0,
    // which reads the value without moving it. Other objects go through text_of.
    static std::string sel_text() {
        GuiObject *o = GUI_GetSelected();
        if (!o) return "(none)";
        if (o->type == OBJ_TEXTSELECT) {
            auto *t = static_cast<GuiTextSelect *>(o);
            return t->value_callback(t, 0, t->cb_data);
        }
        return text_of(o);
    }
    // Fills out with copies of the channel's lines and returns how many there are. Changing a copy
    // leaves the model alone until MIXER_SetMixers stores it.
    static int lines_of(unsigned channel, Mixer *out) {
        return MIXER_GetMixers(static_cast<int>(channel), out, NUM_MIXERS);
    }
    static bool shows_invalid() {
        for (GuiObject *o = objHEAD; o; o = o->next)
            if (o->type == OBJ_LABEL && text_of(o) == "Invalid model ini!") return true;
        return false;
    }
    // Reads nine points whatever the curve type, so the result means something only once the line
    // holds a 9-point curve. The line counts from 0 and has to exist.
    static std::vector<int> points(unsigned channel, int line) {
        Mixer m[4];
        lines_of(channel, m);
        return {m[line].curve.points, m[line].curve.points + 9};
    }
};

TEST_F(StandardPagesTest, ReverseSetsAndClears) {
    show(PG_REVERSE);
    EXPECT_EQ(header_text(), "Reverse");
    EXPECT_EQ(sel_text(), "Normal");
    click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[0].flags & CH_REVERSE, CH_REVERSE);
    // A second step to the right stays on "Reversed" instead of wrapping round to "Normal".
    click(BUT_RIGHT);
    EXPECT_EQ(sel_text(), "Reversed");
    click(BUT_LEFT);
    EXPECT_EQ(Model.limits[0].flags & CH_REVERSE, 0);
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
}

TEST_F(StandardPagesTest, ChannelLabels) {
    // The callback takes a pointer to a channel counted from 0, while the label counts from 1:
    // index 5 gives "6-PIT".
    uint8_t ch[] = {0, 2, 5, 7};
    EXPECT_STREQ(STDMIX_channelname_cb(nullptr, &ch[0]), "1-THR");
    EXPECT_STREQ(STDMIX_channelname_cb(nullptr, &ch[1]), "3-ELE");
    EXPECT_STREQ(STDMIX_channelname_cb(nullptr, &ch[2]), "6-PIT");
    EXPECT_STREQ(STDMIX_channelname_cb(nullptr, &ch[3]), "8-AUX3");
    EXPECT_STREQ(STDMIX_ModeName(0), "Normal");
    EXPECT_STREQ(STDMIX_ModeName(2), "Idle Up 2");
    EXPECT_STREQ(STDMIX_ModeName(7), "Thr hold");
}

TEST_F(StandardPagesTest, SubtrimAndFailSafe) {
    show(PG_SUBTRIM);
    clicks(BUT_LEFT, 3);
    EXPECT_EQ(Model.limits[0].subtrim, -3);
    // Subtrim is stored in tenths, so -3 reads as -0.3.
    EXPECT_EQ(sel_text(), "-0.3");
    show(PG_FAILSAFE);
    EXPECT_EQ(sel_text(), "Off");
    click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[0].flags & CH_FAILSAFE_EN, 0) << "off does not step";
    // Enter switches the fail-safe on; only then do Left and Right change its value.
    click(BUT_ENTER);
    EXPECT_EQ(Model.limits[0].flags & CH_FAILSAFE_EN, CH_FAILSAFE_EN);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[0].failsafe, 1);
}

TEST_F(StandardPagesTest, TravelAdjust) {
    show(PG_TRAVELADJ);
    click(BUT_DOWN);  // Ch1 "Up"
    EXPECT_EQ(sel_text(), "+100");
    // Written straight to the model to get next to the top of the range without 59 clicks.
    Model.limits[0].scalar = 159;
    click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[0].scalar, 160);
    // The range limit is raised along with the scale, as 160 would not fit under a smaller one.
    EXPECT_EQ(Model.limits[0].max, 160);
    // The test wrote 159 to scalar alone, so it is the step on "Up" that puts the old value in
    // scalar_neg; the other direction thus keeps its travel.
    EXPECT_EQ(Model.limits[0].scalar_neg, 159) << "Down keeps the old value";
    Model.limits[0].scalar = 121;
    Model.limits[0].max = 150;
    click(BUT_LEFT);
    // Lowering the scale from 121 to 120 does not pull the limit down with it.
    EXPECT_EQ(Model.limits[0].max, 150);
    // A lower range limit is only raised as far as the scale needs.
    Model.limits[1].max = 100;
    Model.limits[1].min = 90;
    clicks(BUT_DOWN, 2);  // Ch2 "Up"
    click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[1].max, 101);
    click(BUT_UP);  // Ch2 "Down"
    EXPECT_EQ(sel_text(), "-100");
    // "Down" is shown with a minus sign, so Left makes the travel larger: -100 becomes -101,
    // stored as 101, and min rises from 90 to 101.
    click(BUT_LEFT);
    EXPECT_EQ(Model.limits[1].scalar_neg, 101);
    EXPECT_EQ(Model.limits[1].min, 101);
    click(BUT_RIGHT);
    click(BUT_RIGHT);
    EXPECT_EQ(Model.limits[1].scalar_neg, 99);
    // The scale went from 101 back to 99, yet min stays where it was raised to.
    EXPECT_EQ(Model.limits[1].min, 101);
}

TEST_F(StandardPagesTest, DualRateAndExpo) {
    show(PG_DREXP);
    EXPECT_EQ(sel_text(), "AIL");
    click(BUT_DOWN);  // D/R Normal: 100
    EXPECT_EQ(sel_text(), "100%");
    click(BUT_LEFT);
    Mixer m[4];
    ASSERT_EQ(lines_of(mapped_std_channels.aile, m), 2);
    EXPECT_EQ(m[0].scalar, 99);
    click(BUT_DOWN);  // Exp Normal: 25
    // Exactly 25 steps bring the expo from 25 to 0, which is shown as "LIN" rather than as a
    // number.
    clicks(BUT_LEFT, 25);
    EXPECT_EQ(sel_text(), "LIN");
    click(BUT_LEFT);
    lines_of(mapped_std_channels.aile, m);
    // One step past linear gives -1, written to both points so that the two halves of the stick
    // stay alike.
    EXPECT_EQ(m[0].curve.points[0], -1);
    EXPECT_EQ(m[0].curve.points[1], -1);
}

TEST_F(StandardPagesTest, DualRateNeedsOneLinePerSwitchPosition) {
    Mixer m[4];
    ASSERT_EQ(lines_of(mapped_std_channels.aile, m), 2);
    // Leaves one aileron line where the switch needs two; the page then shows its message instead
    // of rows.
    MIXER_SetMixers(m, 1);
    show(PG_DREXP);
    EXPECT_TRUE(shows_invalid());
}

TEST_F(StandardPagesTest, ThrottleCurveModesFollowTheSwitch) {
    show(PG_THROCURVES);
    EXPECT_EQ(sel_text(), "Normal");
    // Three steps where two are enough, which also proves that the choice stops at the last mode.
    clicks(BUT_RIGHT, 3);
    EXPECT_EQ(sel_text(), "Idle Up 2") << "three positions of FMODE";
    // GEAR has two positions, so only "Normal" and "Idle Up 1" are left. The page is shown again
    // after the switches are saved, so that it takes up the new one.
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = SRC_GEAR0;
    STDMIXER_SaveSwitches();
    show(PG_THROCURVES);
    clicks(BUT_RIGHT, 3);
    EXPECT_EQ(sel_text(), "Idle Up 1");
}

TEST_F(StandardPagesTest, ThrottleCurveWithTooFewLinesIsInvalid) {
    Mixer m[4];
    ASSERT_EQ(lines_of(mapped_std_channels.thro, m), 3);
    MIXER_SetMixers(m, 2);
    show(PG_THROCURVES);
    EXPECT_TRUE(shows_invalid());
}

// The template's 5-point curve 0,40,60,80,100 is 0,20,40,50,60,70,80,90,100 in nine points;
// points 2 and 3 lie off the line from "L" to "H" and count as set by hand, the rest lie on
// the line through their hand-set neighbours. Moving "L" changes nothing else.
TEST_F(StandardPagesTest, ShapedCurveKeepsItsShapeOnTheFirstEdit) {
    show(PG_THROCURVES);
    // Bit 0 stands for point 1, so 0x107 marks points 1, 2, 3 and 9. From 40 at point 3 to 100 at
    // point 9 are six steps of 10, which is why points 4 to 8 count as generated.
    EXPECT_EQ(STDCURVES_HandMask(), 0x107);
    click(BUT_DOWN);  // "L"
    EXPECT_EQ(sel_text(), "0");
    click(BUT_LEFT);
    // Point 2 is set by hand and shields the others from "L". Were only the ends fixed, point 3
    // would drop from 40 to about 24.
    EXPECT_EQ(points(mapped_std_channels.thro, 0),
              (std::vector<int>{-1, 20, 40, 50, 60, 70, 80, 90, 100}));
}

TEST_F(StandardPagesTest, GeneratedPointsFillInAStraightLine) {
    Mixer m[4];
    ASSERT_EQ(lines_of(mapped_std_channels.thro, m), 3);
    m[0].curve.type = CURVE_9POINT;
    std::memset(m[0].curve.points, 0, sizeof m[0].curve.points);
    MIXER_SetMixers(m, 3);
    show(PG_THROCURVES);
    // A flat curve has no point off the line between its ends, so only points 1 and 9 are marked.
    EXPECT_EQ(STDCURVES_HandMask(), 0x101);
    click(BUT_DOWN);  // "L"
    for (int i = 0; i < 20; i++) long_press(BUT_LEFT);
    clicks(BUT_DOWN, 8);  // "H"
    for (int i = 0; i < 20; i++) long_press(BUT_RIGHT);
    // With only the ends set by hand, the others are spread evenly: 200 over eight steps is 25
    // each.
    EXPECT_EQ(points(mapped_std_channels.thro, 0),
              (std::vector<int>{-100, -75, -50, -25, 0, 25, 50, 75, 100}));
    // Pressing "M" sets it by hand; moving it bends both halves.
    clicks(BUT_UP, 4);
    // Without this the point would stay generated and follow its neighbours.
    click(BUT_ENTER);
    clicks(BUT_RIGHT, 4);  // 0 -> 20 in big... small steps of 5
    std::vector<int> p = points(mapped_std_channels.thro, 0);
    EXPECT_EQ(p[4], 4 * 1);
    // Four presses raise "M" from 0 to 4. Point 3 lies halfway between "L" and "M", so it becomes
    // (-100 + 4) / 2 = -48.
    EXPECT_EQ(p[2], (-100 + p[4]) / 2);
}

TEST_F(StandardPagesTest, PitchHoldLineOnAndOff) {
    show(PG_PITCURVES);
    Mixer m[5];
    ASSERT_EQ(lines_of(mapped_std_channels.pitch, m), 4) << "the template has a hold line";
    clicks(BUT_RIGHT, 3);
    EXPECT_EQ(sel_text(), "Thr hold");
    click(BUT_DOWN);
    EXPECT_EQ(sel_text(), "On");
    // A copy of its own, because the next lines_of call overwrites m.
    Curve hold_curve = m[3].curve;
    click(BUT_LEFT);
    EXPECT_EQ(lines_of(mapped_std_channels.pitch, m), 3);
    click(BUT_RIGHT);
    ASSERT_EQ(lines_of(mapped_std_channels.pitch, m), 4);
    // The hold line is active on the inverted GEAR source, the same one that the throttle hold
    // page stores.
    EXPECT_EQ(m[3].sw, SRC_GEAR0 | SOURCE_INVERT);
    EXPECT_EQ(std::memcmp(&m[3].curve, &hold_curve, sizeof(Curve)), 0)
        << "off and on again on one visit keeps the hold curve";
    // Without a hold line to come back to, the new one is a copy of the first line.
    click(BUT_LEFT);
    // Showing the page again starts a new visit, which forgets the hold curve kept by the last
    // one.
    show(PG_PITCURVES);
    clicks(BUT_RIGHT, 3);
    click(BUT_DOWN);
    ASSERT_EQ(sel_text(), "Off");
    click(BUT_RIGHT);
    ASSERT_EQ(lines_of(mapped_std_channels.pitch, m), 4);
    EXPECT_EQ(std::memcmp(&m[3].curve, &m[0].curve, sizeof(Curve)), 0) << "a copy of line 1";
}

TEST_F(StandardPagesTest, PitchHoldLineThatDoesNotFitIsReported) {
    show(PG_PITCURVES);
    clicks(BUT_RIGHT, 3);
    click(BUT_DOWN);
    click(BUT_LEFT);  // hold off: three pitch lines
    Mixer m[5];
    ASSERT_EQ(lines_of(mapped_std_channels.pitch, m), 3);
    // A slot of the mixer list counts as taken when its source is not 0.
    auto used = [] {
        int n = 0;
        for (const Mixer &line : Model.mixers)
            if (line.src) n++;
        return n;
    };
    for (unsigned ch = 8; ch < 16; ch++) {
        Mixer filler[12];
        Mixer old[NUM_MIXERS];
        // MIXER_SetMixers replaces the lines a channel has, so these count as room too: with 5
        // free slots and 2 lines of its own, the channel can take 7.
        int n = NUM_MIXERS - used() + lines_of(ch, old);
        n = n > 12 ? 12 : n;
        for (int i = 0; i < n; i++) {
            MIXER_InitMixer(&filler[i], static_cast<int>(ch));
            filler[i].muxtype = MUX_ADD;
        }
        if (n) {
            Model.templates[ch] = MIXERTEMPLATE_COMPLEX;
            ASSERT_TRUE(MIXER_SetMixers(filler, n));
        }
    }
    // The rest of the test depends on this: with a single free slot the hold line would fit and no
    // message would appear.
    ASSERT_EQ(used(), NUM_MIXERS);
    show(PG_PITCURVES);  // on the full list
    clicks(BUT_RIGHT, 3);
    click(BUT_DOWN);
    ASSERT_EQ(sel_text(), "Off");
    click(BUT_RIGHT);
    EXPECT_NE(dialog_text(), "(no dialog)");
    // The refused line leaves the other three pitch lines as they were, and the row goes back to
    // "Off".
    EXPECT_EQ(lines_of(mapped_std_channels.pitch, m), 3);
    click(BUT_ENTER);  // the message's OK
    EXPECT_EQ(sel_text(), "Off");
}

TEST_F(StandardPagesTest, ThrottleHold) {
    Limit &thro = Model.limits[mapped_std_channels.thro];
    show(PG_THROHOLD);
    EXPECT_EQ(sel_text(), "On");
    click(BUT_LEFT);
    EXPECT_EQ(thro.safetysw, 0);
    click(BUT_DOWN);
    // With the hold switched off, the position row has no value to show.
    EXPECT_EQ(sel_text(), "Off");
    click(BUT_UP);
    // Turning the hold on puts -110 in place of a stored position of 0.
    thro.safetyval = 0;
    click(BUT_RIGHT);
    EXPECT_EQ(thro.safetysw, SRC_GEAR0 | SOURCE_INVERT);
    EXPECT_EQ(thro.safetyval, -110);
    click(BUT_DOWN);
    for (int i = 0; i < 20; i++) long_press(BUT_LEFT);
    // Twenty long presses are more than the range needs, so this is its lower end.
    EXPECT_EQ(thro.safetyval, -150);
}

TEST_F(StandardPagesTest, GyroValuesAndChannel) {
    show(PG_GYROSENSE);
    EXPECT_EQ(sel_text(), "GEAR/Ch5");
    click(BUT_DOWN);  // Value 0: scalar 50 -> 75 %
    // A scale from -100 to 100 is shown as 0 to 100 %: (50 + 100) / 2 = 75.
    EXPECT_EQ(sel_text(), "75%");
    Mixer m[4];
    ASSERT_EQ(lines_of(4, m), 3);
    click(BUT_UP);
    click(BUT_RIGHT);  // to AUX2
    EXPECT_EQ(sel_text(), "AUX2/Ch7");
    // Changing the channel moves all three gyro lines and the template from Ch5 to Ch7, leaving
    // nothing behind on the old one.
    EXPECT_EQ(lines_of(4, m), 0);
    ASSERT_EQ(lines_of(6, m), 3);
    EXPECT_EQ(Model.templates[6], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(Model.templates[4], MIXERTEMPLATE_NONE);
    click(BUT_DOWN);
    for (int i = 0; i < 20; i++) long_press(BUT_LEFT);
    lines_of(6, m);
    EXPECT_EQ(m[0].scalar, -100) << "0 %";
}

TEST_F(StandardPagesTest, SwashMixSign) {
    show(PG_SWASH);
    EXPECT_EQ(sel_text(), "3Servo 120");
    click(BUT_DOWN);  // ELE Mix
    Model.swashmix[1] = 0;
    clicks(BUT_LEFT, 60);
    // The mix is stored as a plain amount and its sign as a bit in swash_invert, so -60 is 60 with
    // the elevator bit set.
    EXPECT_EQ(Model.swashmix[1], 60);
    EXPECT_EQ(Model.swash_invert & SWASH_INV_ELEVATOR, SWASH_INV_ELEVATOR);
    EXPECT_EQ(sel_text(), "-60");
    click(BUT_UP);
    clicks(BUT_LEFT, 2);  // 1 Servo
    click(BUT_DOWN);
    // With one servo there is nothing to mix: the row shows "None", and a step leaves the stored
    // 60 for a later change of type.
    EXPECT_EQ(sel_text(), "None");
    click(BUT_RIGHT);
    EXPECT_EQ(Model.swashmix[1], 60);
}

// Values the model file may hold but a page cannot show: drawing the page, with every row
// visited, must leave them as stored.
TEST_F(StandardPagesTest, ViewingLeavesOutOfRangeValuesAlone) {
    // Unlike lines_of, this hands out the stored line itself, so a write through the reference
    // changes the model at once. EXPECT is used because ASSERT returns without a value, which a
    // function returning a reference cannot do.
    auto line_of = [](unsigned channel) -> Mixer & {
        Mixer *m[1];
        EXPECT_EQ(STDMIX_GetMixers(m, channel, 1), 1);
        return *m[0];
    };
    Limit &thro = Model.limits[mapped_std_channels.thro];
    Mixer &gyro = line_of(mapped_std_channels.gear);
    Mixer &dr = line_of(mapped_std_channels.aile);
    struct Field {
        const char *what;
        unsigned page;
        std::function<void()> set;
        std::function<int()> get;
        int stored;
    } cases[] = {
        {"hold position", PG_THROHOLD, [&] { thro.safetyval = -200; },
         [&] { return int{thro.safetyval}; }, -200},
        {"travel up", PG_TRAVELADJ, [&] { Model.limits[0].scalar = 200; },
         [&] { return int{Model.limits[0].scalar}; }, 200},
        {"travel down", PG_TRAVELADJ, [&] { Model.limits[1].scalar_neg = 220; },
         [&] { return int{Model.limits[1].scalar_neg}; }, 220},
        {"gyro odd scale", PG_GYROSENSE, [&] { gyro.scalar = 51; },
         [&] { return int{gyro.scalar}; }, 51},
        {"gyro low scale", PG_GYROSENSE, [&] { gyro.scalar = -128; },
         [&] { return int{gyro.scalar}; }, -128},
        {"subtrim", PG_SUBTRIM, [&] { Model.limits[0].subtrim = 700; },
         [&] { return int{Model.limits[0].subtrim}; }, 700},
        {"fail-safe", PG_FAILSAFE,
         [&] {
             Model.limits[1].flags |= CH_FAILSAFE_EN;
             Model.limits[1].failsafe = -128;
         },
         [&] { return int{Model.limits[1].failsafe}; }, -128},
        {"dual rate", PG_DREXP, [&] { dr.scalar = -50; }, [&] { return int{dr.scalar}; }, -50},
        {"expo", PG_DREXP,
         [&] {
             dr.curve.type = CURVE_EXPO;
             dr.curve.points[0] = -120;
         },
         [&] { return int{dr.curve.points[0]}; }, -120},
        {"swash mix", PG_SWASH, [&] { Model.swashmix[0] = 120; },
         [&] { return int{Model.swashmix[0]}; }, 120},
    };
    // The value is set before the page is shown, so that the very first draw meets it. A page that
    // wrote back what it shows would be caught: a gyro scale of 51 reads as 75 %, which converts
    // back to 50. Going to the menu closes the page before the next case changes the model.
    for (const Field &c : cases) {
        c.set();
        show(c.page);
        // Moves the selection down through the rows, as a selected row may be drawn by another
        // path than the rest.
        clicks(BUT_DOWN, 12);
        EXPECT_EQ(c.get(), c.stored) << c.what;
        show(PG_MENU);
    }
}

// The first step from a value out of range starts at what the page shows.
TEST_F(StandardPagesTest, FirstStepFromOutOfRangeStartsAtTheShownValue) {
    Limit &thro = Model.limits[mapped_std_channels.thro];
    thro.safetyval = -200;
    show(PG_THROHOLD);
    click(BUT_DOWN);
    EXPECT_EQ(sel_text(), "-150");
    click(BUT_RIGHT);
    // The step counts from the shown -150, not from the stored -200, which would have given -199.
    EXPECT_EQ(thro.safetyval, -149);
    Model.limits[0].subtrim = 700;
    show(PG_SUBTRIM);
    EXPECT_EQ(sel_text(), "50.0");
    click(BUT_RIGHT);
    // 700 is first brought down to the shown 50.0, stored as 500, and the step up finds no more
    // room there.
    EXPECT_EQ(Model.limits[0].subtrim, 500) << "at the top already";
    click(BUT_LEFT);
    EXPECT_EQ(Model.limits[0].subtrim, 499);
}

TEST_F(StandardPagesTest, SwitchAssignmentStoresOnEnter) {
    show(PG_SWITCHASSIGN);
    EXPECT_EQ(header_text(), "Press ENT to change");
    EXPECT_EQ(sel_text(), "FMODE");
    click(BUT_RIGHT);
    EXPECT_EQ(sel_text(), "RUD DR") << "round to the first switch";
    click(BUT_LEFT);
    click(BUT_LEFT);
    EXPECT_EQ(sel_text(), "MIX");
    // The mask leaves the flag bits out, so only the source itself is compared.
    EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_FLYMODE] & SOURCE_MASK, SRC_FMODE1)
        << "nothing stored before Enter";
    click(BUT_ENTER);
    EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_FLYMODE], SRC_MIX0);
    Mixer m[4];
    ASSERT_EQ(lines_of(mapped_std_channels.thro, m), 3);
    // Storing the switch also moves the throttle lines to it: the second and third lines now
    // follow positions 1 and 2 of MIX in place of those of FMODE.
    EXPECT_EQ(m[1].sw, SRC_MIX1);
    EXPECT_EQ(m[2].sw, SRC_MIX2);
}
}  // namespace
