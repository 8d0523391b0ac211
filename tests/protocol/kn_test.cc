/*
 * Tests the KN protocol in its two formats, WlToys (format 0) and Feilun (format 1), on a
 * simulated NRF24L01. PROTOCOL_Init starts with data unless the rebind option is set, while
 * PCMD_BIND sends six bind packets first, so data packets begin at index 6 after a bind and at 0
 * otherwise. sent() and writes_of() extract packets and register values from the log, and
 * address() works out independently what the protocol must derive from serial number and fixed ID.
 * Tests that run several cases reset the simulation and call SetUp() again before each one.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/mixer.h"
#include "core/target.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr uint8_t REG_RF_CH = 0x05;
constexpr uint8_t REG_RF_SETUP = 0x06;
constexpr uint8_t REG_TX_ADDR = 0x10;
constexpr uint32_t FIRST = 10000;

// Indexes into Model.protocol_opts, so the order of the names matters.
enum Opt { OPT_REBIND, OPT_1MBPS, OPT_FORMAT, OPT_DYNTRIM };

struct Sent {
    uint8_t channel;  // 0: none set yet
    Bytes packet;
    uint32_t ms;
};

class KnTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[NRF24L01].port = 1;
        Model.protocol = PROTOCOL_KN;
        Model.num_channels = 11;
    }
    // The channel is not part of a recorded TX; the last value written to REG_RF_CH is carried
    // along and attached to each packet.
    static std::vector<Sent> sent() {
        std::vector<Sent> out;
        uint8_t ch = 0;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != NRF24L01) continue;
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_RF_CH) ch = op.data.at(0);
            if (op.kind == radio_bus::Op::TX) out.push_back({ch, op.data, op.ms});
        }
        return out;
    }
    // Values come oldest first: at(0) is the bind setting and back() the one in force at the end.
    static std::vector<Bytes> writes_of(uint8_t reg) {
        std::vector<Bytes> values;
        for (const auto &op : radio_bus::ops())
            if (op.chip == NRF24L01 && op.kind == radio_bus::Op::WRITE && op.reg == reg)
                values.push_back(op.data);
        return values;
    }
    // A linear congruential step; the unsigned arithmetic wraps modulo 2^32, and the derivation
    // depends on that.
    static uint32_t step(uint32_t x) { return x * 0xB2C54A2Fu - 0x52FE69A0u; }
    // The address from the serial number and the fixed ID, worked out as the receiver expects.
    static Bytes address(uint32_t fixed_id, bool feilun) {
        uint8_t s[4];
        MCU_SerialNumber(s, 4);
        uint32_t x = s[0] | s[1] << 8 | s[2] << 16 | uint32_t(s[3]) << 24;
        // A fixed ID of 0 means none. Multiplying by it would wipe out the serial number and give
        // every transmitter the same address.
        if (fixed_id) x *= fixed_id;
        for (int i = 0; i < 8; i++) x = step(x);
        if (!feilun) return {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
        Bytes a = {uint8_t(x), uint8_t(x % 40 + 1), 0, 0};
        x = step(x);
        // The third byte is 0 when the first two already pass 255, otherwise 1 to 40. The loop
        // then raises the fourth by the same 1 to 40 until the four together exceed 256.
        a[2] = a[0] + a[1] > 255 ? 0 : uint8_t(x % 40 + 1);
        while (a[0] + a[1] + a[2] + a[3] <= 256) a[3] = uint8_t(a[3] + x % 40 + 1);
        return a;
    }
};

TEST_F(KnTest, SetUpProgramsTheChipInOrder) {
    // 30 mW: RF_PWR 2 over the power-on 0x0F gives RF_SETUP 0x0D. Both formats set the
    // chip up alike; the bit rate is set later, by the bind or the data start.
    const std::vector<std::string> expected = {
        "W 00 0C", "W 01 00", "W 02 01", "W 03 03", "W 04 00", "W 06 0D", "W 07 70", "W 11 20",
        "S 50 73", "W 1C 01", "W 1D 04", "W 06 0D", "S E1",    "W 07 70", "W 00 0E", "W 00 0E"};
    for (int16_t format : {0, 1}) {
        headless::reset();
        SetUp();
        Model.tx_power = TXPOWER_30mW;
        Model.protocol_opts[OPT_FORMAT] = format;
        PROTOCOL_Init(1);
        EXPECT_EQ(radio_bus::setup_lines(NRF24L01), expected) << "format " << format;
    }
}

TEST_F(KnTest, BindSendsSixBindPacketsThenData) {
    Model.fixed_id = 777;
    Bytes a = address(777, false);
    KN_Cmds(PCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 5u);
    // Set-up leaves its last operation at the moment the bind starts, so that time serves as zero.
    uint32_t t0 = radio_bus::ops().back().ms;
    // Bind takes 5000 from the first call, so this reaches the first data packet and, 2000 later,
    // the second.
    headless::advance_ms(FIRST + 5000 + 2000);
    auto s = sent();
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(writes_of(REG_TX_ADDR).at(0), (Bytes{'K', 'N', 'D', 'Z', 'K'}));
    Bytes bind = s[0].packet;
    // A bind packet carries the name KNDZ, the four address bytes, the four hop channels in bytes
    // 8 to 11 and, in this format, four zeros.
    EXPECT_EQ(radio_bus::hex(Bytes(bind.begin(), bind.begin() + 8)),
              radio_bus::hex({'K', 'N', 'D', 'Z', a[0], a[1], a[2], a[3]}));
    EXPECT_EQ(radio_bus::hex(Bytes(bind.begin() + 12, bind.end())), "00 00 00 00");
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(s[i].packet, bind) << i;
        EXPECT_EQ(s[i].channel, 83) << i;
    }
    // Two at once, then four 1000 µs apart; then data at 250 kbit/s on the last channel set.
    EXPECT_EQ(s[1].ms - t0, FIRST);
    EXPECT_EQ(s[5].ms - t0, FIRST + 4000);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The data address is the four derived bytes followed by 0x4B, the letter K that also ends the
    // bind address.
    EXPECT_EQ(writes_of(REG_TX_ADDR).back(), (Bytes{a[0], a[1], a[2], a[3], 0x4B}));
    // The mask 0x28 picks out the two rate bits: 0x20 stands for 250 kbit/s, neither bit for 1
    // Mbit/s.
    EXPECT_EQ(writes_of(REG_RF_SETUP).back().at(0) & 0x28, 0x20);  // 250 kbit/s
    EXPECT_EQ(s[6].channel, 83);
    EXPECT_EQ(s[6].packet[0], 0x02);
    EXPECT_EQ(s[7].ms - s[6].ms, 2000u);
}

TEST_F(KnTest, WlToysHopChannelsAreDistantAndInRange) {
    // Covers no fixed ID (0), small values and the largest one, where the multiplication wraps.
    for (uint32_t id : {0u, 1u, 2u, 1000u, 123456u, 0xFFFFFFFFu}) {
        headless::reset();
        SetUp();
        Model.fixed_id = id;
        KN_Cmds(PCMD_BIND);
        headless::advance_ms(FIRST);
        Bytes bind = sent().at(0).packet;
        Bytes hops(bind.begin() + 8, bind.begin() + 12);
        for (int i = 0; i < 4; i++) {
            EXPECT_GE(hops[i], 1) << id;
            EXPECT_LE(hops[i], 73) << id;
            // The bytes are promoted to int before subtracting, so a negative difference reaches
            // abs intact. A gap above 1 rules out equal and adjacent channels.
            for (int j = 0; j < i; j++) EXPECT_GT(std::abs(hops[i] - hops[j]), 1) << id;
        }
        // The data phase visits them in order 1, 2, 3, 0, five packets each.
        headless::advance_ms(5000 + 2000 * 5 * 4);
        auto s = sent();
        // Twenty steps of 2000 after the first data packet make 21. The first group of five is not
        // compared, since data opens on the bind channel 83; packet 20 shows the return to hop 0.
        ASSERT_EQ(s.size(), 6u + 21u);
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(s[6 + 5 + k].channel, hops[1]);
            EXPECT_EQ(s[6 + 10 + k].channel, hops[2]);
            EXPECT_EQ(s[6 + 15 + k].channel, hops[3]);
        }
        EXPECT_EQ(s[6 + 20].channel, hops[0]);
    }
}

// Sticks take two bytes each, high byte first, as 512 + v * 511 / 10000: +100 % is 1023 (03 FF),
// -100 % is 1 (00 01) and +50 % is 767 (02 FF). Trims are 100 + v * 99 / 10000, so +50 % is 149
// (0x95). With dynamic trims the trim bytes repeat the four sticks in place of channels 9 to 11. A
// switch counts as on from a value as small as 1, and four of them set four bits, 0x47.
TEST_F(KnTest, ControlBytes) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int32_t>> channels;
        bool dyn_trim;
        const char *bytes;  // 0..12
    } cases[] = {
        {"centred", {}, false, "02 00 02 00 02 00 02 00 64 64 64 64 00"},
        {"full deflection",
         {{0, 10000}, {1, -10000}, {2, 10000}, {3, -10000}},
         false,
         "03 FF 00 01 03 FF 00 01 64 64 64 64 00"},
        {"beyond the limits",
         {{0, 30000}, {1, -30000}},
         false,
         "03 FF 00 01 02 00 02 00 64 64 64 64 00"},
        // trims: +100 % 199, -100 % 1, beyond -101 % still 1
        {"trims",
         {{8, 10000}, {9, -10000}, {10, -15000}},
         false,
         "02 00 02 00 02 00 02 00 C7 01 01 64 00"},
        {"dynamic trims follow the sticks",
         {{1, 10000}, {2, -10000}, {3, 5000}},
         true,
         "02 00 03 FF 00 01 02 FF 64 C7 01 95 00"},
        {"switches",
         {{4, 1}, {5, 1}, {6, 1}, {7, 1}},
         false,
         "02 00 02 00 02 00 02 00 64 64 64 64 47"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.protocol_opts[OPT_DYNTRIM] = c.dyn_trim;
        for (const auto &[ch, v] : c.channels) Channels[ch] = v;
        PROTOCOL_Init(1);
        headless::advance_ms(FIRST);
        auto s = sent();
        ASSERT_EQ(s.size(), 1u) << c.name;
        Bytes p = s[0].packet;
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin(), p.begin() + 13)), c.bytes) << c.name;
    }
}

// The count restarts at each hop and runs from 0 to 4: the fifth packet is 4 << 5 = 0x80, and the
// sixth, the first on index 1, is 1 << 2 = 0x04.
TEST_F(KnTest, WlToysCountsPacketsPerChannelInByte13) {
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    headless::advance_ms(FIRST + 2000 * 12);
    auto s = sent();
    ASSERT_EQ(s.size(), 13u);
    Bytes counts;
    for (const auto &x : s) counts.push_back(x.packet[13]);
    // sent << 5 | index << 2: index 0, 1, then the third packet on index 2 is 0x48.
    EXPECT_EQ(radio_bus::hex(counts), "00 20 40 60 80 04 24 44 64 84 08 28 48");
}

TEST_F(KnTest, FeilunSendsEightPerChannelOnTwoChannels) {
    Model.protocol_opts[OPT_FORMAT] = 1;
    Model.protocol_opts[OPT_1MBPS] = 1;
    Model.fixed_id = 42;
    Bytes a = address(42, true);
    // The base channel is the sum of the address bytes modulo 256, and the second channel lies 32
    // above it, again modulo 256.
    uint8_t h = uint8_t(a[0] + a[1] + a[2] + a[3]);
    KN_Cmds(PCMD_BIND);
    headless::advance_ms(FIRST + 5000 + 1200 * 8 * 3);
    auto s = sent();
    ASSERT_EQ(s.size(), 6u + 25u);
    // Here the bind packet has no hop channels and ends in 1.
    EXPECT_EQ(radio_bus::hex(s[0].packet),
              radio_bus::hex({'K', 'N', 'D', 'Z', a[0], a[1], a[2], a[3], 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(writes_of(REG_RF_SETUP).back().at(0) & 0x28, 0x00);  // 1 Mbit/s
    // The first group of eight is skipped, as it opens on the bind channel. The next two show the
    // alternation, and byte 13 stays 0 instead of counting.
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(s[6 + 8 + k].channel, uint8_t(h + 32));
        EXPECT_EQ(s[6 + 16 + k].channel, h);
        EXPECT_EQ(s[6 + 8 + k].packet[13], 0);
    }
    EXPECT_EQ(s[6 + 24].channel, uint8_t(h + 32));
    EXPECT_EQ(s[7].ms - s[6].ms, 1200u);
}

TEST_F(KnTest, RebindAndAnswers) {
    // With this option a plain start binds, which the binding count of 5 shows. The first packet
    // would be due at 10000, so 20000 of silence proves that the stop took hold.
    Model.protocol_opts[OPT_REBIND] = 1;
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 5u);
    EXPECT_EQ(KN_Cmds(PCMD_STOP), 1);
    radio_bus::clear();
    headless::advance_ms(FIRST * 2);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(KN_Cmds(PCMD_MAX_CHANNELS), 11);
    EXPECT_EQ(KN_Cmds(PCMD_DEFAULT_CHANNELS), 11);
    EXPECT_EQ(KN_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(KN_Cmds(PCMD_TELEM_STATE), -1);
}

}  // namespace
