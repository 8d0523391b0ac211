/*
 * Tests of the Corona protocol in its formats V1, V2 and FDV3, run against a simulated CC2500 and
 * clock. start() sets the format, works out the expected address and hop channels with derive(),
 * starts the protocol and notes the time. A test then advances the clock, and transmissions()
 * turns the recorded bus traffic into packets with their channel and time, to be compared with
 * data_packet() or literal bytes. Periods are written in protocol microseconds and pass as the
 * same number of milliseconds on the test clock.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint8_t REG_CHANNEL = 0x0A;
constexpr uint32_t FIRST_CALL = 10;

enum Format : int16_t { V1, V2, FDV3 };
enum Opt { FORMAT, FREQ_FINE };

struct Transmission {
    uint32_t at;
    int channel;  // the last channel register write, -1 before any
    Bytes payload;
};

// Holds only when the lines of run stand next to each other in trace, so it also shows that
// nothing came between them.
bool contains(const Lines &trace, const Lines &run) {
    return std::search(trace.begin(), trace.end(), run.begin(), run.end()) != trace.end();
}

class CoronaTest : public HeadlessTest {
  protected:
    uint32_t started = 0;
    uint8_t addr[4] = {};
    uint8_t hop[4] = {};

    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;  // fitted
        Model.protocol = PROTOCOL_CORONA;
        Model.num_channels = 8;
        Model.fixed_id = 0x00C0FFEE;
    }
    // The identity and hop channels as the receivers expect them.
    void derive(Format format) {
        // Each byte is taken before the generator moves on: addr[0] is the low byte of the first
        // state, addr[3] that of the state after three steps.
        uint32_t state = ID_Derive(ID_SEED_B2, ID_SERIAL, Model.fixed_id, 4);
        for (uint8_t k = 0; k < 4; k++) {
            addr[k] = static_cast<uint8_t>(state);
            rand32_r(&state, k);
        }
        // XOR with s (0..3) only reorders the slots, so each is filled exactly once. The bands do
        // not overlap: 2..40, 42..80, 82..120 and 122..160 for i = 0..3. With s = 2 the lowest
        // band lands in hop[2] and the highest in hop[1]. This must use addr as drawn, before the
        // changes below.
        int s = addr[3] & 3;
        for (int i = 0; i < 4; i++)
            hop[s ^ i] = static_cast<uint8_t>(addr[3 - i] % 39 + 40 * i + 2);
        if (format == FDV3) {
            addr[1] = 0xFA;
            addr[3] = hop[3];
        } else {
            // addr[0] takes the parity of addr[3], and addr[2] the opposite one: with addr[3] =
            // 0x35, 0x40 becomes 0x41 and 0x77 becomes 0x76.
            bool odd = addr[3] & 1;
            addr[0] = static_cast<uint8_t>(odd ? addr[0] | 1 : addr[0] & ~1);
            addr[2] = static_cast<uint8_t>(odd ? addr[2] & ~1 : addr[2] | 1);
            addr[1] = 0xFE;
        }
    }
    // The format has to be in Model before PROTOCOL_Init. The clock is read last, so the first
    // packet is due at started + FIRST_CALL with or without a bind.
    void start(Format format, bool bind = false) {
        Model.protocol_opts[FORMAT] = format;
        derive(format);
        PROTOCOL_Init(1);
        if (bind) Corona_Cmds(PCMD_BIND);
        started = CLOCK_getms();
    }
    static std::vector<Transmission> transmissions() {
        std::vector<Transmission> result;
        int channel = -1;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != CC2500) continue;
            // Only a single-byte write sets the channel; a burst of several bytes leaves the last
            // one standing.
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_CHANNEL && op.data.size() == 1)
                channel = op.data[0];
            if (op.kind == radio_bus::Op::TX) result.push_back({op.ms, channel, op.data});
        }
        return result;
    }
    // Uses addr, so derive() must have run for the same format. Expects at least 12 channel bytes.
    Bytes data_packet(const Bytes &channels, uint8_t tail = 0) const {
        Bytes p(18, 0);
        p[0] = 0x10;
        for (size_t i = 0; i < 12; i++) p[1 + i] = channels[i];
        for (int i = 0; i < 4; i++) p[13 + i] = addr[i];
        p[17] = tail;
        return p;
    }
};

TEST_F(CoronaTest, ChipSetUpPerFormat) {
    // One value for each register from 0x00 to 0x2E, three characters apart, so the loop below
    // finds its two digits at 3 * reg. Entry 0x0A is D1, the channel on which V1 later binds.
    const char *init =
        "29 2E 06 07 D3 91 FF 04 05 00 D1 06 00 5C 4E C4 5B F8 03 23 F8 47 07 30 18 16 6C 43 40 91 "
        "87 6B F8 56 10 A9 0A 00 11 41 00 59 7F 3F 81 35 0B";
    struct Case {
        Format format;
        Lines extra;
    } cases[] = {
        {V1, {}},
        {V2,
         {"W 0A B8", "W 0E 80", "W 0F 00", "W 15 50", "W 17 00", "W 1B 67", "W 1C FB", "W 1D DC"}},
        {FDV3, {"W 15 50"}},
    };
    for (const auto &c : cases) {
        SetUp();
        // Negative on purpose: the trim goes out as a two's complement byte, FE in the expected
        // lines.
        Model.protocol_opts[FREQ_FINE] = -2;
        start(c.format);
        Lines expected = {"S 36"};
        for (int reg = 0; reg < 47; reg++) {
            expected.push_back("W " + radio_bus::hex({uint8_t(reg)}) + " " +
                               std::string(init + 3 * reg, 2));
        }
        expected.insert(expected.end(), {"S 33", "R 25 00"});
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        // the frequency trim, transmit switches, the lowest power until the first data packet
        expected.insert(expected.end(), {"W 0C FE", "W 00 2F", "W 02 6F", "W 3E 60"});
        Lines trace = radio_bus::trace(CC2500);
        trace.erase(std::remove(trace.begin(), trace.end(), "reset 1"), trace.end());
        // Only the end of the trace is compared, so traffic from before this start does not count.
        // This check keeps the iterator arithmetic below from reaching before the first line.
        ASSERT_GE(trace.size(), expected.size());
        EXPECT_EQ(Lines(trace.end() - static_cast<long>(expected.size()), trace.end()), expected)
            << c.format;
    }
}

TEST_F(CoronaTest, DataPacketsCarryTwelveBitPulseWidths) {
    // 2000, 2000, 1500, 1000, 750, and -400 % held at 0 rather than wrapped
    const int32_t values[8] = {10000, 10000, 0, -10000, -15000, -40000, 0, 0};
    std::copy(values, values + 8, Channels);
    Model.tx_power = TXPOWER_10mW;
    start(V1);
    headless::advance_ms(FIRST_CALL);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    // Widths are 1500 + value / 20, so 10000 gives 2000 = 0x7D0. The eight low bytes come first,
    // then the high nibbles in pairs with the earlier channel in the low half: 0x5DC and 0x3E8
    // give 0x35, 0x2EE and 0x000 give 0x02.
    EXPECT_EQ(radio_bus::hex(tx[0].payload),
              radio_bus::hex(data_packet(
                  {0xD0, 0xD0, 0xDC, 0xE8, 0xEE, 0x00, 0xDC, 0xDC, 0x77, 0x35, 0x02, 0x55})));
    EXPECT_EQ(tx[0].channel, hop[0]);
    EXPECT_TRUE(
        contains(radio_bus::trace(CC2500), {"W 3E 97", "W 0A " + radio_bus::hex({hop[0]})}));
}

TEST_F(CoronaTest, HopSlotsAndPeriodsPerFormat) {
    const Bytes centred = {0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0x55, 0x55, 0x55, 0x55};
    struct Case {
        Format format;
        std::vector<uint32_t> periods;
    } cases[] = {
        {V1, {4991, 4991, 12520}},
        {FDV3, {4000, 4000, 6000}},
    };
    for (const auto &c : cases) {
        SetUp();
        start(c.format);
        uint32_t cycle = c.periods[0] + c.periods[1] + c.periods[2];
        // The fourth slot follows the identification packet and makes the FDV3 cycle 22000; that
        // of V1 is 22502.
        if (c.format == FDV3) cycle += 8000;
        headless::advance_ms(FIRST_CALL + cycle);
        auto tx = transmissions();
        size_t per_cycle = c.format == FDV3 ? 4 : 3;
        // The extra packet opens the next cycle, and its time proves the length of the last slot.
        ASSERT_EQ(tx.size(), per_cycle + 1) << c.format;
        uint32_t at = 0;
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(tx[i].at - started - FIRST_CALL, at) << c.format << " " << i;
            EXPECT_EQ(tx[i].channel, hop[i]);
            EXPECT_EQ(tx[i].payload, data_packet(centred)) << c.format << " " << i;
            at += c.periods[i];
        }
        if (c.format == FDV3) {
            // the identification packet, on the channel the identity's last byte names
            EXPECT_EQ(radio_bus::hex(tx[3].payload),
                      radio_bus::hex({0x07, addr[0], addr[1], addr[2], addr[3], hop[0], hop[1],
                                      hop[2], 0x00}));
            EXPECT_EQ(addr[3], hop[3]);
            EXPECT_EQ(tx[3].channel, hop[3]);
        }
        EXPECT_EQ(tx[per_cycle].channel, hop[0]);
        EXPECT_EQ(tx[per_cycle].at - started - FIRST_CALL, cycle);
    }
}

TEST_F(CoronaTest, V2BeginsWith400IdentificationPackets) {
    start(V2);
    // Stops exactly at the fourth data packet: 400 identification slots, then three data slots.
    headless::advance_ms(FIRST_CALL + 400 * 6647 + 4248 + 4345 + 13468);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 400u + 4);
    // V2 puts the hop channels before the address; FDV3 has them the other way round.
    const Bytes id = {0x07, hop[0], hop[1], hop[2], addr[0], addr[1], addr[2], addr[3], 0x00};
    for (size_t i = 0; i < 400; i++) {
        ASSERT_EQ(tx[i].payload, id) << i;
        ASSERT_EQ(tx[i].channel, 0) << i;
        ASSERT_EQ(tx[i].at - started - FIRST_CALL, 6647 * i) << i;
    }
    const Bytes centred = {0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0xDC, 0x55, 0x55, 0x55, 0x55};
    // Running sums of the slots: 4248, then 4248 + 4345 = 8593, then 8593 + 13468 = 22061.
    const uint32_t offsets[4] = {0, 4248, 8593, 22061};
    for (int i = 0; i < 4; i++) {
        const Transmission &t = tx[400 + i];
        EXPECT_EQ(t.at - started - FIRST_CALL - 400 * 6647, offsets[i]) << i;
        EXPECT_EQ(t.channel, hop[i % 3]) << i;
        // The packet of the third slot ends in 3, the others in 0.
        EXPECT_EQ(t.payload, data_packet(centred, i == 2 ? 3 : 0)) << i;
    }
}

TEST_F(CoronaTest, V1BindAlternatesIdentityAndChannelList) {
    start(V1, true);
    EXPECT_EQ(PROTOCOL_Binding(), 5000u);
    // 700 pairs of 7127 µs take 4988900 µs, just under the 5000 ms announced. The clock ends on
    // packet 1401, which must already be a data packet.
    headless::advance_ms(FIRST_CALL + 700 * (3689 + 3438));
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1401u);
    const Bytes identity = {0x04, addr[0], addr[1], addr[2], addr[3], 0xCD};
    const Bytes list = {0x03, hop[0], hop[1], hop[2], hop[3]};
    for (size_t i = 0; i < 1400; i++) {
        ASSERT_EQ(tx[i].payload, i % 2 ? list : identity) << i;
        ASSERT_EQ(tx[i].channel, 0xD1) << i;  // left by the set-up
    }
    EXPECT_EQ(tx[1].at - tx[0].at, 3689u);
    EXPECT_EQ(tx[2].at - tx[1].at, 3438u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(tx[1400].payload[0], 0x10);
}

TEST_F(CoronaTest, BindPacketsOfV2AndFdv3) {
    // Unlike V1, these formats repeat one identity packet, ending in 0x00 instead of 0xCD, with no
    // channel list in between. Advancing by one period after the first call is enough to see the
    // second packet.
    struct Case {
        Format format;
        uint32_t ms, period;
    } cases[] = {{V2, 5000, 26791}, {FDV3, 10000, 5000}};
    for (const auto &c : cases) {
        SetUp();
        start(c.format, true);
        EXPECT_EQ(PROTOCOL_Binding(), c.ms);
        headless::advance_ms(FIRST_CALL + c.period);
        auto tx = transmissions();
        ASSERT_EQ(tx.size(), 2u);
        EXPECT_EQ(tx[0].payload, (Bytes{0x04, addr[0], addr[1], addr[2], addr[3], 0x00}));
        EXPECT_EQ(tx[1].payload, tx[0].payload);
    }
}

TEST_F(CoronaTest, FineTrimFollowsTheOption) {
    start(V1);
    headless::advance_ms(FIRST_CALL);
    // Drops the set-up and the first packet, so that trace[0] is the first access of the next
    // call. That call has to pick up the changed option without a restart.
    radio_bus::clear();
    Model.protocol_opts[FREQ_FINE] = 100;
    headless::advance_ms(4991);
    Lines trace = radio_bus::trace(CC2500);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0], "W 0C 64");
}

TEST_F(CoronaTest, EveryStartSendsTheSamePackets) {
    Channels[3] = 6000;
    std::vector<Transmission> runs[2];
    for (auto &run : runs) {
        radio_bus::clear();
        start(FDV3);
        // Two whole cycles and the first slot of a third, 9 packets. Stopping inside a cycle
        // matters: a slot index kept across starts would put the second run on another hop.
        headless::advance_ms(FIRST_CALL + 22000 * 2);
        run = transmissions();
        PROTOCOL_DeInit();
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
        EXPECT_EQ(runs[0][i].payload, runs[1][i].payload) << i;
        EXPECT_EQ(runs[0][i].channel, runs[1][i].channel) << i;
    }
}

TEST_F(CoronaTest, AnswersAboutItself) {
    EXPECT_EQ(Corona_Cmds(PCMD_MAX_CHANNELS), 8);
    EXPECT_EQ(Corona_Cmds(PCMD_DEFAULT_CHANNELS), 8);
    EXPECT_EQ(Corona_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(Corona_Cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(Corona_Cmds(PCMD_CURRENT_ID), 0x00C0FFEE);
    // From here the simulated chip fails its reset, which the module check has to report as -1.
    radio_bus::set_reset_result(CC2500, 0);
    EXPECT_EQ(Corona_Cmds(PCMD_MODULE_CHECK), -1);
}

}  // namespace
