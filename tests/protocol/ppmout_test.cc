#include <cstring>
#include <vector>

#include "config/model.h"
#include "core/clock.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/outputs.h"

namespace {

class PpmOutTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Model.protocol = PROTOCOL_PPM;
        Model.num_channels = 3;
    }
    // The pulses of the first frame, sent one second after the start.
    static std::vector<uint16_t> first_frame() {
        PROTOCOL_Init(1);
        headless::advance_ms(1000);
        if (outputs::ppm_frames().empty()) return {};
        return outputs::ppm_frames().front().pulses;
    }
};

TEST_F(PpmOutTest, PulseWidthsFromTheChannels) {
    struct Case {
        std::vector<int16_t> opts;
        std::vector<int32_t> channels;
        std::vector<uint16_t> pulses;
    } cases[] = {
        // A fresh model gets the default widths: 1100 us centre, 400 us either way.
        {{0, 0, 0, 0}, {0, 10000, -10000}, {1100, 1500, 700}},
        {{0, 0, 0, 0}, {5001, -15000, 12345}, {1300, 500, 1593}},
        {{1500, 500, 300, 22500}, {0, 10000, -10000}, {1500, 2000, 1000}},
        // A slot below its notch (or below 0, which would wrap) is sent at the notch width.
        {{1000, 700, 300, 22500}, {-10000, -15000, -25000}, {300, 300, 300}},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (size_t i = 0; i < c.opts.size(); i++) Model.protocol_opts[i] = c.opts[i];
        for (size_t i = 0; i < c.channels.size(); i++) Channels[i] = c.channels[i];
        EXPECT_EQ(first_frame(), c.pulses);
        EXPECT_EQ(outputs::ppm_frames().front().notch, unsigned(Model.protocol_opts[2]));
    }
}

TEST_F(PpmOutTest, FramesRepeatUntilStopped) {
    Model.num_channels = 16;
    const int16_t wide_frame[] = {1000, 100, 100, 30000};  // room for (30000 - 100) / 1200 = 24
    std::copy(std::begin(wide_frame), std::end(wide_frame), Model.protocol_opts);
    PROTOCOL_Init(1);
    EXPECT_TRUE(outputs::pwm_running());
    headless::advance_ms(999);
    EXPECT_TRUE(outputs::ppm_frames().empty());
    headless::advance_ms(1 + 3000 * 2);
    ASSERT_EQ(outputs::ppm_frames().size(), 3u);
    EXPECT_EQ(outputs::ppm_frames()[1].ms - outputs::ppm_frames()[0].ms, 3000u);
    EXPECT_EQ(outputs::ppm_frames()[0].pulses.size(), 16u);
    PROTOCOL_DeInit();
    EXPECT_FALSE(outputs::pwm_running());
    headless::advance_ms(10000);
    EXPECT_EQ(outputs::ppm_frames().size(), 3u);
}

// However many channels the model asks for, a frame holds no more than its size allows:
// (frame - notch) / (centre + delta + notch), and never more than the 16 outputs.
TEST_F(PpmOutTest, SendsNoMoreChannelsThanTheFrameHolds) {
    const struct {
        std::vector<int16_t> opts;
        uint8_t num_channels;
        size_t sent;
    } cases[] = {
        {{0, 0, 0, 0}, 16, 11},  // the default widths: (22500 - 400) / 1900
        {{1500, 500, 300, 22500}, 12, 9},
        {{1500, 500, 300, 22500}, 9, 9},
        {{1000, 100, 100, 30000}, 255, 16},
        {{1000, 100, 100, 30000}, 5, 5},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.num_channels = c.num_channels;
        for (size_t i = 0; i < c.opts.size(); i++) Model.protocol_opts[i] = c.opts[i];
        EXPECT_EQ(first_frame().size(), c.sent) << int(c.num_channels);
    }
}

TEST_F(PpmOutTest, SocketUsedAsTrainerInputSendsNothing) {
    Model.ppmin_mode = PPMIN_CHANNEL << 6 | 8;
    EXPECT_TRUE(first_frame().empty());
    headless::advance_ms(10000);
    EXPECT_TRUE(outputs::ppm_frames().empty());
    EXPECT_FALSE(outputs::pwm_running());
}

TEST_F(PpmOutTest, ChannelCountFromTheFrame) {
    struct Case {
        std::vector<int16_t> opts;
        int max;
    } cases[] = {
        {{0, 0, 0, 0}, 10},             // before the defaults are set
        {{1100, 400, 400, 22500}, 11},  // (22500 - 400) / 1900
        {{1000, 100, 100, 30000}, 16},  // 24 would fit
        {{1800, 700, 500, 10000}, 3},
        {{-500, 100, 400, 22500}, 16},  // widths no model of ours holds: no division by 0
    };
    for (const auto &c : cases) {
        for (size_t i = 0; i < c.opts.size(); i++) Model.protocol_opts[i] = c.opts[i];
        EXPECT_EQ(PPMOUT_Cmds(PCMD_MAX_CHANNELS), c.max) << c.opts[0];
    }
    Model.protocol_opts[0] = 0;
    PROTOCOL_Load();
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 6);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), -1);
    EXPECT_EQ(PROTOCOL_CurrentID(), 0u);
}

// A model as the firmware runs it: the mixer every 5 ms, the protocol started at start-up.
TEST_F(PpmOutTest, ModelRunsFromStartToPulses) {
    Model.num_channels = 4;
    Model.safety[0] = SAFE_MIN;  // throttle must be down
    for (int c = 0; c < 4; c++) {
        Model.templates[c] = MIXERTEMPLATE_SIMPLE;
        Model.mixers[c].src = static_cast<uint8_t>(SRC_AIL + c);
        Model.mixers[c].dest = static_cast<uint8_t>(c);
    }
    CLOCK_SetMsecCallback(0, 5);
    headless::set_input(MIXER_MapChannel(SRC_THR), -10000);
    headless::set_input(MIXER_MapChannel(SRC_AIL), 5000);
    headless::advance_ms(100);

    PROTOCOL_InitModules();
    EXPECT_EQ(PROTOCOL_State(), PSTATE_LOADED | PSTATE_STARTED);
    headless::advance_ms(1000);
    ASSERT_EQ(outputs::ppm_frames().size(), 1u);
    EXPECT_EQ(outputs::ppm_frames()[0].pulses, (std::vector<uint16_t>{1300, 1100, 700, 1100}));

    headless::set_input(MIXER_MapChannel(SRC_RUD), -2500);
    headless::advance_ms(3000);
    EXPECT_EQ(outputs::ppm_frames().back().pulses, (std::vector<uint16_t>{1300, 1100, 700, 1000}));
}

}  // namespace
