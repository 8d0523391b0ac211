/*
 * Runs the V202 protocol against a simulated NRF24L01 and checks its setup, bind, hopping, packet
 * bytes and timing. Before each further packet the protocol polls the status register, so the
 * tests script the answers to decide when a transmission counts as done, and then move simulated
 * time on by an exact amount. Packet counts hold only if the scripted answers and the advanced
 * time agree. Looping tests reset the headless state and repeat the fixture setup for each case.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr uint8_t REG_RF_CH = 0x05;
constexpr uint8_t REG_STATUS = 0x07;
constexpr uint32_t FIRST = 50000 + 150;  // to the first packet

// Indexes into Model.protocol_opts, so the order has to follow the protocol's own option list.
enum Opt { OPT_FORMAT, OPT_REBIND, OPT_250K };

class V202Test : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[NRF24L01].port = 1;
        Model.protocol = PROTOCOL_V202;
        Model.num_channels = 12;
    }
    // Every transmission reports done at the first poll.
    static void chip_reports_sent() { radio_bus::script_reads(NRF24L01, REG_STATUS, {0x2E}, true); }
    static std::vector<std::pair<uint8_t, Bytes>> sent_on_channels() {
        std::vector<std::pair<uint8_t, Bytes>> out;
        uint8_t ch = 0;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != NRF24L01) continue;
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_RF_CH) ch = op.data.at(0);
            if (op.kind == radio_bus::Op::TX) out.push_back({ch, op.data});
        }
        return out;
    }
    // The count is right only when each transmission is reported done at the first poll; pending
    // answers stretch the period. count has to be at least 1, since count - 1 is unsigned and
    // would wrap.
    static std::vector<Bytes> packets(unsigned count) {
        headless::advance_ms(FIRST + 4000 * (count - 1));
        return radio_bus::payloads(NRF24L01);
    }
    static Bytes tx_id(uint32_t fixed_id) {
        // The ID is the low 24 bits of the derived state, high byte first; the top byte isn't
        // used.
        uint32_t s = ID_Derive(ID_SEED_B2, 0, fixed_id, 4);
        return {uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)};
    }
    static uint8_t sum(const Bytes &p) {
        uint8_t s = 0;
        for (int i = 0; i < 15; i++) s = uint8_t(s + p[i]);
        return s;
    }
};

TEST_F(V202Test, SetUpWritesAddressesAndPayloadWidths) {
    Model.protocol_opts[OPT_250K] = 1;
    PROTOCOL_Init(1);
    auto trace = radio_bus::trace(NRF24L01);
    for (const char *line :
         {"W 00 0C", "W 01 00", "W 02 3F", "W 03 03", "W 04 FF", "W 05 08", "W 06 27", "W 07 70",
          "W 0C C3", "W 0F C6", "W 11 10", "W 16 10", "W 17 00", "W 0A 66 88 68 68 68",
          "W 0B 88 66 86 86 86", "W 10 66 88 68 68 68"})
        EXPECT_NE(std::find(trace.begin(), trace.end(), line), trace.end()) << line;
    // Without "Re-bind" a start goes straight to data.
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    chip_reports_sent();
    auto sent = packets(1);
    ASSERT_EQ(sent.size(), 1u);
    // Bind packets carry 0xC0 in byte 14, so clear bits show that the very first packet is data.
    EXPECT_EQ(sent[0][14] & 0xC0, 0);
}

TEST_F(V202Test, BindPacketsThenDataOnTheHopSequence) {
    // An ID whose bytes sum to 0x05 uses row 1 with inc = 1; 0x1F + 1 and 0x2F + 1 end in a zero
    // low digit and are lowered by 3.
    uint32_t id = 1;
    // The hop sequence depends on the sum of the three ID bytes modulo 256, so fixed IDs are tried
    // until one gives the wanted sum.
    auto byte_sum = [](const Bytes &t) { return uint8_t(t[0] + t[1] + t[2]); };
    while (byte_sum(tx_id(id)) != 0x05 && id < 100000) id++;
    ASSERT_LT(id, 100000u);
    Model.fixed_id = id;
    Bytes t = tx_id(id);
    chip_reports_sent();
    V202_Cmds(PCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 20u);
    headless::advance_ms(FIRST + 4000 * 36);
    auto sent = sent_on_channels();
    ASSERT_EQ(sent.size(), 37u);
    Bytes bind = {0, 0, 0, 0, 0, 0, 0, t[0], t[1], t[2], 0, 0, 0, 0, 0xC0};
    bind.push_back(sum(bind));
    for (int i = 0; i < 5; i++) EXPECT_EQ(sent[i].second, bind) << i;
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    Bytes data = {0x80, 0x80, 0x80, 0x80, 0x40, 0x40, 0x40, t[0], t[1], t[2], 0, 0, 0, 0, 0};
    data.push_back(sum(data));
    EXPECT_EQ(sent[5].second, data);
    // 0x1F + 1 = 0x20 becomes 0x1D and 0x2F + 1 = 0x30 becomes 0x2D, which is how 0x1D comes to
    // stand twice.
    const uint8_t hops[16] = {0x2F, 0x34, 0x26, 0x39, 0x1A, 0x13, 0x19, 0x17,
                              0x2B, 0x1D, 0x1D, 0x38, 0x2D, 0x24, 0x35, 0x11};
    // Bind and data packets share one hop sequence at two packets per channel, so the change from
    // bind to data between 4 and 5 happens while on 0x26. Packets 32 to 36 begin the second round.
    for (int i = 0; i < 37; i++) EXPECT_EQ(sent[i].first, hops[(i / 2) % 16]) << i;
}

TEST_F(V202Test, StickAndSwitchBytes) {
    // Throttle runs 0x00, 0x80, 0xFF from end to end. Aileron also rests at 0x80 and reaches 0xFF,
    // but -100 % is 0x7F, so its byte doesn't rise steadily with the channel. Values beyond 100 %
    // are held at the ends.
    struct Case {
        const char *name;
        std::vector<std::pair<int, int32_t>> channels;
        int format;
        const char *sticks;  // bytes 0..3
        uint8_t byte10, byte11, byte14;
    } cases[] = {
        {"centred", {}, 0, "80 80 80 80", 0, 0, 0},
        {"aileron -100 %", {{0, -10000}}, 0, "80 80 80 7F", 0, 0, 0},
        {"aileron +100 %", {{0, 10000}}, 0, "80 80 80 FF", 0, 0, 0},
        {"beyond the limits", {{0, -16000}, {2, 13000}, {3, 20000}}, 0, "FF FF 80 7F", 0, 0, 0},
        {"throttle -100 %", {{2, -10000}}, 0, "00 80 80 80", 0, 0, 0},
        {"V202 switches",
         {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}},
         0,
         "80 80 80 80",
         0x2A,
         0,
         0x07},
        {"JXD-506 switches", {{9, 1}, {10, 1}, {11, -5000}}, 1, "80 80 80 80", 0x80, 0x42, 0},
        {"JXD-506 channel 12 up", {{11, 5000}}, 1, "80 80 80 80", 0, 0x01, 0},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.protocol_opts[OPT_FORMAT] = static_cast<int16_t>(c.format);
        // A lit LED would set bit 0x10 in byte 14 and upset the comparison with the switch bits.
        Channels[4] = 10000;  // LED off
        for (const auto &[ch, v] : c.channels) Channels[ch] = v;
        chip_reports_sent();
        PROTOCOL_Init(1);
        auto sent = packets(1);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        const Bytes &p = sent[0];
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin(), p.begin() + 4)), c.sticks) << c.name;
        // The six V202 switches set one bit each: 0x02 + 0x08 + 0x20 = 0x2A in byte 10, and 0x07
        // in byte 14.
        EXPECT_EQ(p[10], c.byte10) << c.name;
        EXPECT_EQ(p[11], c.byte11) << c.name;
        if (c.format == 1) {
            EXPECT_EQ(p[12], 0x40);
            EXPECT_EQ(p[13], 0x40);
        }
        EXPECT_EQ(p[14], c.byte14) << c.name;
        EXPECT_EQ(p[15], sum(p)) << c.name;
    }
}

TEST_F(V202Test, LedFollowsChannelFive) {
    struct Case {
        int32_t value;
        int toggle_every;  // 0: steady
        bool on;
        int polls;  // pending status polls before each report
    } cases[] = {
        {-10000, 0, true, 0},   // 513: steady on
        {-12000, 0, true, 0},   // beyond -100 % as -100 %
        {10000, 0, false, 0},   // 63: off
        {13000, 0, false, 0},   // beyond +100 % as +100 %
        {8393, 100, false, 0},  // 288 - 8393 * 448 / 20000 = 100
        {8393, 100, false, 3},  // the blink counts packets sent, not polls
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("polls " + std::to_string(c.polls));
        headless::reset();
        SetUp();
        Channels[4] = c.value;
        std::vector<uint8_t> status;  // each transmission reported after `polls` pending answers
        // With 3 polls a packet takes four status reads: 0x0E three times, then 0x2E. A blink that
        // counted reads would flip every 25 packets instead of every 100.
        for (int i = 0; i < 260; i++) {
            status.insert(status.end(), c.polls, 0x0E);
            status.push_back(0x2E);
        }
        radio_bus::script_reads(NRF24L01, REG_STATUS, status, true);
        PROTOCOL_Init(1);
        // Each pending answer delays the next packet by 100 units, so 3 polls make the spacing
        // 4300. 259 gaps give 260 packets.
        headless::advance_ms(FIRST + (4000 + 100 * c.polls) * 259);
        auto sent = radio_bus::payloads(NRF24L01);
        ASSERT_EQ(sent.size(), 260u) << c.value;
        // The first packet still blinks at the start period: channel 5 is read after the LED
        // step.
        std::vector<size_t> toggles;
        for (size_t i = 2; i < sent.size(); i++)
            if ((sent[i][14] ^ sent[i - 1][14]) & 0x10) toggles.push_back(i);
        if (c.toggle_every == 0) {
            EXPECT_TRUE(toggles.empty()) << c.value;
            EXPECT_EQ((sent.back()[14] & 0x10) != 0, c.on) << c.value;
        } else {
            ASSERT_GE(toggles.size(), 2u) << c.value;
            // The distance between two flips is the blink setting itself, wherever the first flip
            // falls.
            EXPECT_EQ(toggles[1] - toggles[0], size_t(c.toggle_every)) << c.value;
        }
    }
}

TEST_F(V202Test, WaitsForTheChipToReportTheTransmission) {
    Channels[4] = 10000;
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST);
    ASSERT_EQ(radio_bus::payloads(NRF24L01).size(), 1u);
    // Pending (neither flag) and lost (retries exhausted) keep it polling every 100 µs.
    radio_bus::script_reads(NRF24L01, REG_STATUS, {0x0E, 0x1E, 0x0E, 0x2E});
    // The four answers are read 4000, 4100, 4200 and 4300 units after the first packet. The last
    // one reports success and releases the second packet at once; one unit earlier it must still
    // be waiting.
    headless::advance_ms(4000 + 300 - 1);
    EXPECT_EQ(radio_bus::payloads(NRF24L01).size(), 1u);
    headless::advance_ms(1);
    EXPECT_EQ(radio_bus::payloads(NRF24L01).size(), 2u);
}

TEST_F(V202Test, WithoutAnyReportItSendsAfterTenPolls) {
    // The desktop's chip answers 0xFF: both flags, which is no report.
    Channels[4] = 10000;
    PROTOCOL_Init(1);
    // Ten waits of 100 units add 1000 to the period, so packets are 5000 apart.
    headless::advance_ms(FIRST + 4000 + 1000 - 1);
    EXPECT_EQ(radio_bus::payloads(NRF24L01).size(), 1u);
    headless::advance_ms(1);
    EXPECT_EQ(radio_bus::payloads(NRF24L01).size(), 2u);
    // The full wait is repeated for each packet: ten more periods take the total from 2 to 12.
    headless::advance_ms(5000 * 10);
    EXPECT_EQ(radio_bus::payloads(NRF24L01).size(), 12u);
}

TEST_F(V202Test, RebindOptionBindsAtStartAndStopResets) {
    Model.protocol_opts[OPT_REBIND] = 1;
    chip_reports_sent();
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 20u);
    auto first = sent_on_channels();
    // Eight packets: 0 to 4 bind and the rest carry data. At two per channel they take the hop
    // sequence to its fourth channel, so the restart below can show a return to the first.
    headless::advance_ms(FIRST + 4000 * 7);
    auto sent = sent_on_channels();
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[4].second[14], 0xC0);
    EXPECT_EQ(sent[5].second[14] & 0xC0, 0);
    EXPECT_EQ(V202_Cmds(PCMD_STOP), 1);
    // A new start begins the hop sequence over.
    radio_bus::clear();
    V202_Cmds(PCMD_BIND);
    headless::advance_ms(FIRST);
    auto again = sent_on_channels();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].first, sent[0].first);
    // The answer is 0 even though this test has the re-bind option set.
    EXPECT_EQ(V202_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(V202_Cmds(PCMD_MAX_CHANNELS), 12);
    EXPECT_EQ(V202_Cmds(PCMD_TELEM_STATE), -1);
}

}  // namespace
