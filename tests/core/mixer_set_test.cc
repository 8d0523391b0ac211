/*
 * Checks the upkeep of the mixer list: a channel's lines stand together and after the channels
 * they read, used lines have no gaps between them, and free slots are zeroed. Tests put lines into
 * the model directly, then start a normalisation through MIXER_SetMixers, which with null and 0
 * adds nothing, and read the list back through the fixture's helpers. Source 0 marks a free slot
 * throughout.
 */
#include "core/mixer_set.h"

#include <cstring>
#include <vector>

#include "core/mixer.h"
#include "tests/core/engine_fixture.h"

namespace {
class MixerSetTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Normalising drops the lines of a channel whose template holds none, so the tests start
        // from one that keeps them.
        for (auto &t : Model.templates) t = MIXERTEMPLATE_COMPLEX;
    }
    // Writes lines straight into the list, as the model reader does before normalising.
    static void load(std::initializer_list<Mixer> lines) {
        // Fills from slot 0 and leaves later slots as they are, so the list should be empty before
        // the call.
        int i = 0;
        for (const auto &m : lines) Model.mixers[i++] = m;
    }
    // (dest, src) of every used line in list order.
    static std::vector<std::pair<int, int>> order() {
        std::vector<std::pair<int, int>> out;
        for (const auto &m : Model.mixers) {
            if (m.src) out.push_back({m.dest, m.src});
        }
        return out;
    }
    // Counts the used lines and checks the list on the way. The whole record of a free slot is
    // compared with zero, so a leftover scalar or curve fails even though the source is 0.
    static int used() {
        int n = 0;
        bool gap = false;
        for (const auto &m : Model.mixers) {
            if (m.src) {
                EXPECT_FALSE(gap) << "used line after a free slot";
                n++;
            } else {
                gap = true;
                Mixer zero{};
                EXPECT_EQ(std::memcmp(&m, &zero, sizeof(m)), 0) << "free slot not cleared";
            }
        }
        return n;
    }
};

using Order = std::vector<std::pair<int, int>>;

// In the last row channels 5 and 6 read each other and 2 reads 5. Channel 2 is the lowest but not
// part of the cycle, so it waits; 5, the lower of the pair, goes first although it reads 6. Then 2
// and 6 have what they wait for and follow in ascending order.
TEST_F(MixerSetTest, NormalisingOrdersChannelsAndTheirReaders) {
    struct Case {
        const char *what;
        std::vector<Mixer> lines;
        Order expected;
    } cases[] = {
        {"ascending channels, lines keep their order",
         {make_line(SRC_RUD, 2), make_line(SRC_AIL, 0), make_line(SRC_THR, 2),
          make_line(SRC_ELE, 0)},
         {{0, SRC_AIL}, {0, SRC_ELE}, {2, SRC_RUD}, {2, SRC_THR}}},
        {"a reader waits for the channel it reads",
         {make_line(SRC_CH1 + 4, 1), make_line(SRC_AIL, 4), make_line(SRC_ELE, 3)},
         {{3, SRC_ELE}, {4, SRC_AIL}, {1, SRC_CH1 + 4}}},
        {"reading itself does not delay a channel",
         {make_line(SRC_AIL, 3), make_line(SRC_CH1 + 1, 1), make_line(SRC_THR, 1, 100, MUX_ADD)},
         {{1, SRC_CH1 + 1}, {1, SRC_THR}, {3, SRC_AIL}}},
        {"a switch on a channel is a dependency too",
         {make_line(SRC_AIL, 1, 100, MUX_REPLACE, 0x80 | (SRC_VIRT1 + 1)),
          make_line(SRC_THR, NUM_OUT_CHANNELS + 1)},
         {{NUM_OUT_CHANNELS + 1, SRC_THR}, {1, SRC_AIL}}},
        {"chains resolve over several passes",
         {make_line(SRC_CH1 + 1, 0), make_line(SRC_CH1 + 2, 1), make_line(SRC_AIL, 2)},
         {{2, SRC_AIL}, {1, SRC_CH1 + 2}, {0, SRC_CH1 + 1}}},
        {"channels in a cycle end and keep every line",
         {make_line(SRC_CH1 + 1, 0), make_line(SRC_CH1, 1), make_line(SRC_CH1, 2),
          make_line(SRC_AIL, 3)},
         {{3, SRC_AIL}, {0, SRC_CH1 + 1}, {1, SRC_CH1}, {2, SRC_CH1}}},
        {"a cycle does not hold up a reader of it",
         {make_line(SRC_CH1 + 5, 6), make_line(SRC_CH1 + 6, 5), make_line(SRC_CH1 + 5, 2)},
         {{5, SRC_CH1 + 6}, {2, SRC_CH1 + 5}, {6, SRC_CH1 + 5}}},
    };
    for (const auto &c : cases) {
        clear_model(1);
        for (auto &t : Model.templates) t = MIXERTEMPLATE_COMPLEX;
        for (size_t i = 0; i < c.lines.size(); i++) Model.mixers[i] = c.lines[i];
        EXPECT_EQ(MIXER_SetMixers(nullptr, 0), 1) << c.what;
        EXPECT_EQ(order(), c.expected) << c.what;
        EXPECT_EQ(used(), static_cast<int>(c.expected.size())) << c.what;
    }
}

TEST_F(MixerSetTest, TemplatesWithoutLinesDropThemAtTheNextNormalisation) {
    load({make_line(SRC_AIL, 0), make_line(SRC_ELE, 1), make_line(SRC_THR, 2),
          make_line(SRC_RUD, 3)});
    // Neither template holds lines, so channels 1 and 2 lose theirs once the new line is set. With
    // slot 0 freed by hand, just the rudder line of the old four remains.
    MIXER_SetTemplate(1, MIXERTEMPLATE_NONE);
    MIXER_SetTemplate(2, MIXERTEMPLATE_CYC2);
    Model.mixers[0].src = SOURCE_NONE;  // a gap in the middle of the list
    Mixer line = make_line(SRC_AUX4, 5);
    ASSERT_EQ(MIXER_SetMixers(&line, 1), 1);
    EXPECT_EQ(order(), (Order{{3, SRC_RUD}, {5, SRC_AUX4}}));
    EXPECT_EQ(used(), 2);
    EXPECT_EQ(compact_mixers(), 2);
}

TEST_F(MixerSetTest, ReplacingTheLinesOfOneChannel) {
    load({make_line(SRC_AIL, 0), make_line(SRC_ELE, 2), make_line(SRC_THR, 2),
          make_line(SRC_RUD, 4)});
    // Three lines go in and two are stored. A line with source 0 would count as a free slot, so
    // the fixed-curve one is given source 1 to survive, while the third is dropped.
    Mixer lines[3] = {make_line(SRC_AUX5, 2), make_line(SOURCE_NONE, 2), make_line(SOURCE_NONE, 2)};
    lines[1].curve.type = CURVE_FIXED;  // kept, with source 1
    ASSERT_EQ(MIXER_SetMixers(lines, 3), 1);
    EXPECT_EQ(lines[1].src, SRC_AIL);  // the caller's array is changed too
    EXPECT_EQ(order(), (Order{{0, SRC_AIL}, {2, SRC_AUX5}, {2, SRC_AIL}, {4, SRC_RUD}}));

    Mixer got[10];
    EXPECT_EQ(MIXER_GetMixers(2, got, 10), 2);
    EXPECT_EQ(got[1].curve.type, CURVE_FIXED);
    EXPECT_EQ(MIXER_GetMixers(2, got, 1), 1);
    EXPECT_EQ(got[0].src, SRC_AUX5);
    EXPECT_EQ(MIXER_GetMixers(7, got, 10), 0);
}

TEST_F(MixerSetTest, TrimUseIsTheLinesChoiceOnlyOnComplexChannels) {
    Mixer simple = make_line(SRC_AIL, 0);
    simple.usetrim = 0;
    // The simple template forces usetrim to 1; on the complex channel below, the line's own 0
    // stays.
    MIXER_SetTemplate(0, MIXERTEMPLATE_SIMPLE);
    ASSERT_EQ(MIXER_SetMixers(&simple, 1), 1);
    Mixer complex = make_line(SRC_ELE, 1);
    complex.usetrim = 0;
    ASSERT_EQ(MIXER_SetMixers(&complex, 1), 1);
    EXPECT_EQ(Model.mixers[0].usetrim, 1);
    EXPECT_EQ(Model.mixers[1].usetrim, 0);
}

// The rows put the limit at 104 lines: 99 + 5 fits and 100 + 5 does not. In the third row 99 + 3 +
// 5 would be too many, but the 3 old lines are replaced and don't count.
TEST_F(MixerSetTest, NewLinesMustFitWithTheOtherChannels) {
    struct Case {
        int others, own, added, result;
    } cases[] = {
        {100, 0, 5, 0},
        {99, 0, 5, 1},
        {99, 3, 5, 1},  // the channel's own old lines make room
        {104, 0, 1, 0},
    };
    for (const auto &c : cases) {
        clear_model(1);
        for (auto &t : Model.templates) t = MIXERTEMPLATE_COMPLEX;
        int slot = 0;
        for (int i = 0; i < c.others; i++) Model.mixers[slot++] = make_line(SRC_AIL, i % 4);
        for (int i = 0; i < c.own; i++) Model.mixers[slot++] = make_line(SRC_THR, 9);
        // Settles the order before the snapshot, so that the comparison after a refused call sees
        // just what that call did. A refusal must leave the model unchanged byte for byte.
        MIXER_SetMixers(nullptr, 0);
        ModelData before = Model;
        Mixer lines[5];
        for (auto &m : lines) m = make_line(SRC_RUD, 9);
        EXPECT_EQ(MIXER_SetMixers(lines, c.added), c.result) << c.others << "+" << c.added;
        if (c.result) {
            EXPECT_EQ(used(), c.others + c.added);
        } else {
            EXPECT_EQ(std::memcmp(&before, &Model, sizeof(Model)), 0);
        }
    }
}

TEST_F(MixerSetTest, DefaultLineOfANewChannel) {
    Mixer m = make_line(SRC_GEAR1, 0, -50, MUX_ADD, SRC_MIX1);
    m.offset = 7;
    m.curve = make_curve(CURVE_9POINT, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true);
    m.usetrim = 0;
    // The line is filled with unusual values first, to show which fields are reset and which are
    // kept: smooth, muxtype and usetrim survive. The source becomes the channel number plus 1,
    // here 6.
    MIXER_InitMixer(&m, 5);
    EXPECT_EQ(m.src, 6);
    EXPECT_EQ(m.dest, 5);
    EXPECT_EQ(m.sw, 0);
    EXPECT_EQ(m.scalar, 100);
    EXPECT_EQ(m.offset, 0);
    EXPECT_EQ(m.curve.type, CURVE_EXPO);
    for (int p : m.curve.points) EXPECT_EQ(p, 0);
    EXPECT_EQ(m.curve.smooth, 1);
    EXPECT_EQ(m.muxtype, MUX_ADD);
    EXPECT_EQ(m.usetrim, 0);

    uint8_t deps[NUM_CHANNELS];
    // Channel 5 depends on channel 3 by source and on the first virtual channel by switch; reading
    // itself is not marked. The array comes in uninitialised, so the call has to write the zeros
    // too.
    load({make_line(SRC_CH1 + 3, 5, 100, MUX_REPLACE, SRC_VIRT1), make_line(SRC_CH1 + 5, 5)});
    EXPECT_EQ(find_dependencies(5, deps), 1);
    for (int c = 0; c < NUM_CHANNELS; c++) {
        EXPECT_EQ(deps[c], c == 3 || c == NUM_OUT_CHANNELS) << c;
    }
    EXPECT_EQ(find_dependencies(4, deps), 0);
}
}  // namespace
