/*
 * Checks the nine-byte reports the USB HID protocol builds from the mixer channels: eight axes,
 * then one byte of button bits. Most values are written straight into Channels, while the last
 * test feeds a stick input through a mixer to cover the whole path. Reports are collected by the
 * simulated outputs and compared byte by byte.
 */
#include <vector>

#include "config/model.h"
#include "core/clock.h"
#include "core/inputs.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/outputs.h"

namespace {

class UsbHidTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Model.protocol = PROTOCOL_USBHID;
    }
};

TEST_F(UsbHidTest, ReportFromTheChannels) {
    // An axis is the channel value divided by 100, cut towards zero and held within ±127: 199
    // gives 1 and 15000 gives 127. A button is on at 100 and off at 99, so 100, 99, 10000, -10000
    // on channels 9..12 give 0b0101.
    struct Case {
        uint8_t num_channels;
        std::vector<int32_t> channels;  // 1..12
        std::vector<int8_t> report;
    } cases[] = {
        {8,
         {15000, -10000, 199, -199, 12700, -12799, 0, 100},
         {127, -100, 1, -1, 127, -127, 0, 1, 0}},
        // Four channels: axes 5..8 are 0, the buttons still follow channels 9..12.
        {4,
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 100, 99, 10000, -10000},
         {10, 20, 30, 40, 0, 0, 0, 0, 0b0101}},
        // Only the first num_channels buttons count.
        {2, {0, 0, 0, 0, 0, 0, 0, 0, 5000, 5000, 5000, 5000}, {0, 0, 0, 0, 0, 0, 0, 0, 0b0011}},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.num_channels = c.num_channels;
        for (size_t i = 0; i < c.channels.size(); i++) Channels[i] = c.channels[i];
        PROTOCOL_Init(1);
        EXPECT_TRUE(outputs::hid_enabled());
        headless::advance_ms(1000);
        ASSERT_EQ(outputs::hid_reports().size(), 1u);
        EXPECT_EQ(outputs::hid_reports()[0].bytes, c.report);
    }
}

TEST_F(UsbHidTest, ReportsEveryIntervalUntilStopped) {
    Model.num_channels = 6;
    PROTOCOL_Init(1);
    // The first report comes after 1000 units and the second 50000 later. The 100000 units after
    // the stop would have room for two more.
    headless::advance_ms(1000 + 50000);
    ASSERT_EQ(outputs::hid_reports().size(), 2u);
    EXPECT_EQ(outputs::hid_reports()[1].ms - outputs::hid_reports()[0].ms, 50000u);
    PROTOCOL_DeInit();
    EXPECT_FALSE(outputs::hid_enabled());
    headless::advance_ms(100000);
    EXPECT_EQ(outputs::hid_reports().size(), 2u);

    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 6);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), -1);
    EXPECT_EQ(PROTOCOL_GetOptions(), nullptr);
}

TEST_F(UsbHidTest, ModelRunsFromStartToReports) {
    Model.num_channels = 2;
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    Model.mixers[0] = Mixer{};
    Model.mixers[0].src = SRC_ELE;
    Model.mixers[0].dest = 0;
    Model.mixers[0].scalar = -50;
    CLOCK_SetMsecCallback(0, 5);
    // -50 % of 8000 is -4000, which the report shows as -40. The test doesn't write Channels
    // itself, so the value has to come through the mixer.
    headless::set_input(MIXER_MapChannel(SRC_ELE), 8000);
    headless::advance_ms(100);
    PROTOCOL_InitModules();
    headless::advance_ms(1000);
    ASSERT_EQ(outputs::hid_reports().size(), 1u);
    EXPECT_EQ(outputs::hid_reports()[0].bytes, (std::vector<int8_t>{-40, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
