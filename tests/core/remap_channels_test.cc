#include "core/remap_channels.h"

#include <vector>

#include "config/model.h"
#include "core/mixer_set.h"
#include "protocol/protocol.h"
#include "tests/core/engine_fixture.h"

namespace {
constexpr uint8_t INV = SOURCE_INVERT;
constexpr int MAPPED = 5;
constexpr unsigned DLOG_CH1 = 82;  // logger value of source Ch1

bool logged(unsigned n) { return (Model.datalog_source[n / 8] >> (n % 8)) & 1; }

class RemapTest : public HeadlessTest {
  protected:
    // Channel k (0..5) is told apart by everything it has: a line of scalar 10 + k, a limit of
    // 100 + k, a safety entry, a logger bit, and references to it from a trim, a timer and a
    // layout element of each numbering.
    void SetUp() override {
        HeadlessTest::SetUp();
        const uint8_t templates[] = {MIXERTEMPLATE_SIMPLE,  MIXERTEMPLATE_EXPO_DR,
                                     MIXERTEMPLATE_COMPLEX, MIXERTEMPLATE_SIMPLE,
                                     MIXERTEMPLATE_EXPO_DR, MIXERTEMPLATE_COMPLEX};
        for (int k = 0; k < 6; k++) {
            Model.templates[k] = templates[k];
            Model.mixers[k] = make_line(static_cast<uint8_t>(SRC_AIL + k), static_cast<uint8_t>(k),
                                        static_cast<int8_t>(10 + k));
            Model.limits[k].max = static_cast<uint8_t>(100 + k);
            Model.safety[SRC_CH1 + k] = static_cast<uint8_t>(k % 4);
        }
        // A line of Virt1 that reads Ch2, switched by Ch1.
        Model.templates[16] = MIXERTEMPLATE_SIMPLE;
        Model.mixers[6] = make_line(SRC_CH1 + 1, 16, 50, MUX_REPLACE, SRC_CH1);
        Model.datalog_source[DLOG_CH1 / 8] = 1 << (DLOG_CH1 % 8);  // Ch1 only
        Model.trims[0].src = SRC_CH1;
        Model.trims[0].sw = SRC_CH1 + 5;  // Ch6: not moved
        Model.timer[0].src = SRC_CH1 + 1;
        Model.timer[0].resetsrc = (SRC_CH1 + 2) | INV;  // inverted: stays
        Model.timer[1].src = SRC_AIL;                   // a stick: stays
        set_elem(0, ELEM_SMALLBOX, 63);                 // box numbering: Ch1
        set_elem(1, ELEM_BIGBOX, 64);
        set_elem(2, ELEM_TOGGLE, SRC_CH1 + 2);
        set_elem(3, ELEM_BAR, 1);  // bars count channels from 1
        set_elem(4, ELEM_BAR, 6);
        MIXER_SetMixers(nullptr, 0);
    }
    static void set_elem(int i, unsigned type, unsigned src) {
        Model.elem[i].x = 1;
        Model.elem[i].type = type;
        Model.elem[i].src = src;
    }
    static int dest_of_scalar(int8_t scalar) {
        for (const Mixer &m : Model.mixers) {
            if (m.src && m.scalar == scalar) return m.dest;
        }
        return -1;
    }
};

TEST_F(RemapTest, EverythingMovesWithItsFunction) {
    struct Case {
        unsigned from, to;
        std::vector<int> perm;  // where channel k's function goes
    } cases[] = {
        {PROTOCOL_QARO, PROTOCOL_SLT, {1, 0, 2, 3, 4}},   // EATRG to AETRG: Ch1 and Ch2 swap
        {PROTOCOL_SLT, PROTOCOL_DSM2, {1, 2, 0, 3, 4}},   // AETRG to TAERG: 1->2, 2->3, 3->1
        {PROTOCOL_DSM2, PROTOCOL_QARO, {2, 1, 0, 3, 4}},  // TAERG to EATRG: 1 and 3 swap
        {PROTOCOL_SLT, PROTOCOL_CX10, {0, 1, 2, 3, 4}},   // the same order
        {PROTOCOL_SLT, PROTOCOL_PPM, {0, 1, 2, 3, 4}},    // no order
        {PROTOCOL_USBHID, PROTOCOL_DSM2, {0, 1, 2, 3, 4}},
        {PROTOCOL_NONE, PROTOCOL_NONE, {0, 1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << PROTOCOL_Name(c.from) << " to " << PROTOCOL_Name(c.to));
        SetUp();
        const ModelData before = Model;
        Model.protocol = c.to;
        RemapChannelsForProtocol(PROTOCOL_ChannelMap(c.from));
        const auto &p = c.perm;
        for (int k = 0; k < MAPPED; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(dest_of_scalar(static_cast<int8_t>(10 + k)), p[k]);
            EXPECT_EQ(Model.templates[p[k]], before.templates[k]);
            EXPECT_EQ(Model.limits[p[k]].max, 100 + k);
            EXPECT_EQ(Model.safety[SRC_CH1 + p[k]], before.safety[SRC_CH1 + k]);
            EXPECT_EQ(logged(DLOG_CH1 + p[k]), k == 0);
        }
        // Channels past Ch5 and what refers to them stay.
        EXPECT_EQ(dest_of_scalar(15), 5);
        EXPECT_EQ(Model.limits[5].max, 105);
        EXPECT_EQ(Model.trims[0].sw, SRC_CH1 + 5);
        EXPECT_EQ(Model.elem[4].src, 6u);
        EXPECT_EQ(Model.timer[1].src, SRC_AIL);
        EXPECT_EQ(Model.timer[0].resetsrc, (SRC_CH1 + 2) | INV);
        // References follow the functions.
        EXPECT_EQ(Model.trims[0].src, SRC_CH1 + p[0]);
        EXPECT_EQ(Model.timer[0].src, SRC_CH1 + p[1]);
        EXPECT_EQ(Model.elem[0].src, 63u + p[0]);
        EXPECT_EQ(Model.elem[1].src, 63u + p[1]);
        EXPECT_EQ(Model.elem[2].src, unsigned(SRC_CH1 + p[2]));
        EXPECT_EQ(Model.elem[3].src, 1u + p[0]);
        Mixer virt[2];
        ASSERT_EQ(MIXER_GetMixers(16, virt, 2), 1);
        EXPECT_EQ(virt[0].src, SRC_CH1 + p[1]);
        EXPECT_EQ(virt[0].sw, SRC_CH1 + p[0]);
    }
}

TEST_F(RemapTest, ListStaysInChannelOrder) {
    Model.protocol = PROTOCOL_DSM2;
    RemapChannelsForProtocol(AETRG);
    int last = -1;
    for (const Mixer &m : Model.mixers) {
        if (!m.src) break;
        if (m.dest >= NUM_OUT_CHANNELS) continue;  // Virt1 follows the channel it reads
        EXPECT_GT(m.dest, last);
        last = m.dest;
    }
    EXPECT_EQ(last, 5);
}

}  // namespace
