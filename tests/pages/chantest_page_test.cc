// The channel monitor: which bars each kind shows, their values after a tick, switching kinds,
// the bar limit with many trainer inputs, and where Exit goes.
#include <gtest/gtest.h>

#include "tests/pages/page_fixture.h"

namespace {

class ChantestTest : public PageTest {
  protected:
    // Name and value of every shown bar, "name=value".
    static std::vector<std::string> bars() {
        std::vector<std::string> list;
        GuiScrollable *s = nullptr;
        for (GuiObject *o = objHEAD; o; o = o->next)
            if (o->type == OBJ_SCROLLABLE) s = static_cast<GuiScrollable *>(o);
        std::string name;
        for (GuiObject *o = s->head; o; o = o->next) {
            if (o->type != OBJ_LABEL) continue;
            if (o->box.width == 18) {
                list.push_back(name + "=" + text_of(o));
            } else {
                name = text_of(o);
            }
        }
        return list;
    }
};

using Bars = std::vector<std::string>;

// Model 1 uses channels 1..6; the throttle rests at -100 %, the others at their centre.
TEST_F(ChantestTest, MixerOutputsOfTheChannelsInUse) {
    headless::set_input(1, 5000);
    MIXER_CalcChannels();
    show(PG_CHANMON, -1);
    EXPECT_EQ(header_text(), "Mixer output");
    std::vector<std::string> shown = bars();
    ASSERT_FALSE(shown.empty());
    for (const std::string &bar : shown) EXPECT_EQ(bar.rfind("Ch", 0), 0u) << bar;
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/chanmon_outputs.txt"));
}

TEST_F(ChantestTest, StickInputsFollowTheInputs) {
    show(PG_CHANMON, -1);
    click(BUT_RIGHT);
    EXPECT_EQ(header_text(), "Stick input");
    headless::set_input(1, 2550);
    headless::set_input(4, -10000);
    tick();
    Bars shown = bars();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], "AIL=25");
    EXPECT_EQ(shown[2], "THR=-100") << "the throttle at rest, through the stick mode";
    EXPECT_EQ(shown[3], "RUD=-100");
    EXPECT_TRUE(headless::MatchesGolden("pages/golden/chanmon_inputs.txt"));
    click(BUT_RIGHT);
    EXPECT_EQ(header_text(), "Stick input") << "Right on the inputs does nothing";
    click(BUT_LEFT);
    EXPECT_EQ(header_text(), "Mixer output");
}

TEST_F(ChantestTest, NewModelShowsNoBars) {
    for (uint8_t &t : Model.templates) t = 0;
    show(PG_CHANMON, -1);
    EXPECT_TRUE(bars().empty());
    click(BUT_DOWN);
    EXPECT_EQ(PAGE_GetID(), PG_CHANMON);
}

// A model file may ask for more trainer channels than there are: the bars stop at the eight
// trainer inputs and the twenty inputs, and scrolling to the end stays inside them.
TEST_F(ChantestTest, ManyTrainerInputsAreLimited) {
    Model.ppmin_mode = static_cast<uint8_t>(3 << 6 | 63);
    show(PG_CHANMON, -1);
    click(BUT_RIGHT);
    Bars first = bars();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0].substr(0, first[0].find('=')), "PPM1");
    for (int i = 0; i < 20; i++) click(BUT_DOWN);
    tick();
    Bars last = bars();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().substr(0, last.back().find('=')), "FMODE2") << "bar 28, the last input";
}

TEST_F(ChantestTest, ExitReturnsWhereItWasOpenedFrom) {
    show(PG_CHANMON, -1);
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_MENU);
    show(PG_CHANMON, -1);
    click(BUT_RIGHT);
    click(BUT_EXIT);
    show(PG_CHANMON, -1);
    EXPECT_EQ(header_text(), "Mixer output") << "a page change starts on the outputs";
    PAGE_ChantestModal(nullptr, 2);
    click(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PG_TXCONFIG);
}

}  // namespace
