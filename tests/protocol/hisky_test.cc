#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr uint32_t FIRST = 1000;
constexpr uint32_t STEP = 100;

using Sent = radio_bus::NrfPacket;

class HiskyTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[NRF24L01].port = 1;
        Model.protocol = PROTOCOL_HISKY;
        Model.num_channels = 7;
        Model.fixed_id = 1234;
    }
    static std::vector<Sent> sent() { return radio_bus::nrf_packets(); }
    // Address bytes and the state that seeds the hop table.
    static Bytes address(uint32_t fixed_id, uint32_t *seed) {
        uint32_t s = ID_Derive(ID_SEED_76, 0, fixed_id, 5);
        Bytes a(5);
        for (uint8_t k = 0; k < 5; k++) {
            a[k] = uint8_t(s);
            rand32_r(&s, k);
        }
        *seed = ID_Step(&s, 4);
        return a;
    }
};

TEST_F(HiskyTest, SetUpProgramsTheChipInOrderForEachFormat) {
    uint32_t seed;
    const std::string a = radio_bus::hex(address(1234, &seed));
    // 30 mW is RF_PWR 2; the bit rate goes first, over the power-on RF_SETUP of 0x0F.
    struct Case {
        int16_t format;
        const char *rate, *power;  // RF_SETUP after the bit rate, then after the power
    } cases[] = {{0, "W 06 07", "W 06 05"}, {1, "W 06 27", "W 06 25"}};
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.tx_power = TXPOWER_30mW;
        Model.protocol_opts[0] = c.format;
        HiSky_Cmds(PCMD_START);
        const std::vector<std::string> expected = {
            "W 02 01", "W 01 00", "W 10 " + a, "W 0A " + a, "W 11 0A", "W 05 51", "W 07 70",
            "W 00 0E", "W 00 0E", "W 03 03",   c.rate,      c.power,   "W 07 70"};
        EXPECT_EQ(radio_bus::setup_lines(NRF24L01), expected) << "format " << c.format;
    }
}

TEST_F(HiskyTest, BindPacketsCarryTheAddressAndTheHopTable) {
    uint32_t seed;
    Bytes a = address(1234, &seed);
    HiSky_Cmds(PCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 8000u);
    headless::advance_ms(FIRST - STEP + 9 * STEP * 25);
    auto s = sent();
    // A bind packet (step 3) and a data packet (step 9) per cycle while binding, five times.
    std::vector<Sent> bind, data;
    for (const auto &x : s) (x.channel == 81 ? bind : data).push_back(x);
    ASSERT_EQ(bind.size(), 5u);
    ASSERT_EQ(data.size(), 25u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    unsigned sum = a[0] + a[1] + a[2] + a[3] + a[4];
    EXPECT_EQ(radio_bus::hex(bind[0].packet),
              radio_bus::hex({0xFF, 0xAA, 0x55, a[0], a[1], a[2], a[3], a[4], 0, 0}));
    EXPECT_EQ(bind[0].addr, (Bytes{0x12, 0x23, 0x23, 0x45, 0x78}));
    EXPECT_EQ(bind[4].packet, bind[0].packet);  // round the four again
    Bytes hops;
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ(bind[i].packet[0], uint8_t(sum));
        EXPECT_EQ(bind[i].packet[1], uint8_t(sum >> 8));
        EXPECT_EQ(bind[i].packet[2], i - 1);
        hops.insert(hops.end(), bind[i].packet.begin() + 3, bind[i].packet.end());
    }
    EXPECT_EQ(hops[20], 0);
    hops.resize(20);
    // The data packets follow the table on the data address.
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(data[i].channel, hops[i % 20]) << i;
        EXPECT_EQ(data[i].addr, a);
    }
    // 20 different channels of the parity opposite to the seed's, at most 8 per band.
    int band[3] = {0, 0, 0};
    for (int i = 0; i < 20; i++) {
        EXPECT_GE(hops[i], 2);
        EXPECT_LE(hops[i], 74);
        EXPECT_NE(hops[i] & 1, int(seed & 1));
        EXPECT_EQ(std::count(hops.begin(), hops.end(), hops[i]), 1);
        band[hops[i] <= 26 ? 0 : hops[i] <= 50 ? 1 : 2]++;
    }
    for (int n : band) EXPECT_LE(n, 8);
}

TEST_F(HiskyTest, FixedIdStartsWithoutBindingAndWithoutOneBinds) {
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    headless::advance_ms(FIRST - STEP + 9 * STEP * 3);
    auto s = sent();
    ASSERT_EQ(s.size(), 3u);
    for (const auto &x : s) EXPECT_NE(x.channel, 81);

    headless::reset();
    SetUp();
    Model.fixed_id = 0;
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 8000u);
}

TEST_F(HiskyTest, DefaultDataPackets) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int32_t>> channels;
        const char *bytes;
    } cases[] = {
        // channel 3 reversed (500), channel 7 a switch (0), channel 8 beyond the count (500)
        {"centred", {}, "F4 F4 F4 F4 F4 F4 00 F4 55 45"},
        // +100 %: 950 (3B6) on channel 1, 50 on channel 3; channel 7 on: 3
        {"full", {{0, 10000}, {2, 10000}, {6, 1}}, "B6 F4 32 F4 F4 F4 03 F4 47 45"},
        // -100 % is 50; beyond the limits 0 and 1000
        {"low and beyond",
         {{0, -10000}, {1, 15000}, {2, 15000}, {3, -15000}},
         "32 E8 00 00 F4 F4 00 F4 0C 45"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.num_channels = 8;
        for (const auto &[ch, v] : c.channels) Channels[ch] = v;
        PROTOCOL_Init(1);
        headless::advance_ms(FIRST - STEP + 9 * STEP);
        auto s = sent();
        ASSERT_EQ(s.size(), 1u) << c.name;
        EXPECT_EQ(radio_bus::hex(s[0].packet), c.bytes) << c.name;
    }
}

TEST_F(HiskyTest, Hk310SendsEachPacketTwiceWithAFailsafePacketPerHopCycle) {
    Model.protocol_opts[0] = 1;
    uint32_t seed;
    Bytes a = address(1234, &seed);
    Model.limits[0].flags |= CH_FAILSAFE_EN;
    Model.limits[0].failsafe = 100;
    Channels[1] = 10000;
    PROTOCOL_Init(1);
    // A cycle is five steps: 1 (power), 3 (resend), 4, 7 (build), 9 (send).
    headless::advance_ms(FIRST - STEP + 5 * STEP * 21);
    auto s = sent();
    // The first cycle resends a payload not built yet (zeros) on the channel of the set-up.
    ASSERT_EQ(s.size(), 42u);
    EXPECT_EQ(s[0].channel, 81);
    EXPECT_EQ(radio_bus::hex(s[0].packet), "00 00 00 00 00 00 00 00 00 00");
    for (size_t i = 1; i < s.size(); i++) {
        uint8_t hop = uint8_t(seed % 50 + ((i - 1) / 2) % 20);
        EXPECT_EQ(s[i].channel, hop) << i;
    }
    for (size_t i = 1; i + 1 < s.size(); i += 2) EXPECT_EQ(s[i].packet, s[i + 1].packet) << i;
    // Normal packets: channel 2 at +100 % is 0xF61A, the others centred 0xF82F.
    auto bytes_of = [](const Bytes &p) {
        return radio_bus::hex({p[0], p[1], p[2], p[3], p[4], p[5], p[7], p[8]});
    };
    EXPECT_EQ(bytes_of(s[1].packet), "2F F8 1A F6 2F F8 55 67");
    // The fail-safe packet after the last of the 20 hops: +100 % is 1900 µs, NOT 2533 = F61A;
    // channel 2 has none (F82F) and channel 3 repeats it.
    EXPECT_EQ(bytes_of(s[39].packet), "1A F6 2F F8 2F F8 AA 5A");
    EXPECT_EQ(bytes_of(s[40].packet), "1A F6 2F F8 2F F8 AA 5A");
    EXPECT_EQ(bytes_of(s[38].packet), "2F F8 1A F6 2F F8 55 67");
    EXPECT_EQ(s[0].addr, a);
}

TEST_F(HiskyTest, Hk310FailsafeFlagFollowsTheEnabledChannels) {
    Model.protocol_opts[0] = 1;
    Model.limits[1].flags |= CH_FAILSAFE_EN;
    Model.limits[1].failsafe = -100;  // 1100 µs: NOT 1466 = FA45
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST - STEP + 5 * STEP * 20);
    auto s = sent();
    ASSERT_EQ(s.size(), 40u);
    const Bytes &p = s[39].packet;
    EXPECT_EQ(radio_bus::hex({p[0], p[1], p[2], p[3], p[4], p[5], p[7], p[8]}),
              "2F F8 45 FA 45 FA AA 5A");
    Model.limits[1].flags = 0;
    headless::advance_ms(5 * STEP * 20);
    Bytes q = sent().back().packet;
    EXPECT_EQ(q[8], 0x5B);
}

TEST_F(HiskyTest, StopAndAnswers) {
    PROTOCOL_Init(1);
    EXPECT_EQ(HiSky_Cmds(PCMD_STOP), 1);
    radio_bus::clear();
    headless::advance_ms(5000);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(HiSky_Cmds(PCMD_MAX_CHANNELS), 7);
    EXPECT_EQ(HiSky_Cmds(PCMD_DEFAULT_CHANNELS), 6);
    EXPECT_EQ(HiSky_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(HiSky_Cmds(PCMD_CURRENT_ID), 1234);
}

}  // namespace
