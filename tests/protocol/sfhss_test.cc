/*
 * Runs the SFHSS protocol on a virtual clock against a recorded CC2500 bus and checks the register
 * traffic, packet contents and send times. A test sets Model and Channels, calls PROTOCOL_Init,
 * then advances the clock; the packets and their times are read back from the bus record. Expected
 * values come from a second, independent statement of the rules here: decode unpacks the bit
 * fields, tx_id rebuilds the transmitter ID and the hop test recomputes the channel sequence.
 * Settings must be in place before PROTOCOL_Init unless a test is about changing them while
 * running.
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
using Lines = std::vector<std::string>;

// The module's delays in µs are the virtual clock's milliseconds.
constexpr uint32_t T0 = 0xFFFFF000u;
// The clock starts 4096 ms below the 32-bit wrap, so it wraps inside this start delay and later
// times are small numbers.
constexpr uint32_t START = 10000;
constexpr uint32_t CALIBRATION = 2000 + 30 * 2000;  // then the first packet
// The gaps are, in order, first to second packet of a pair, second packet to the frequency and
// power update, and update to the next pair. They add up to 6800.
constexpr uint32_t PAIR = 1630 + 2020 + 3150;

// These index Model.protocol_opts, so their order has to match the module's own option order.
enum Opt { FREQ_FINE, FREQ_COARSE };

// The four 12-bit slots of a packet, the channel, the hop code and the flags.
struct Decoded {
    int chan;
    int slot[4];
    int code;
    int flags;
};
// Bytes 5 to 12 are one 64-bit string, high bit first: 5 bits of channel, four slots of 12, 5 bits
// of hop code, 2 bits not decoded here and 4 flags. With 02 F8 2F the channel is 0 and slot 0 is 2
// << 9 | 0xF8 << 1 | 0 = 1024 + 496 = 1520.
Decoded decode(const Bytes &p) {
    Decoded d;
    d.chan = p[5] >> 3;
    d.slot[0] = (p[5] & 7) << 9 | p[6] << 1 | p[7] >> 7;
    d.slot[1] = (p[7] & 0x7F) << 5 | p[8] >> 3;
    d.slot[2] = (p[8] & 7) << 9 | p[9] << 1 | p[10] >> 7;
    d.slot[3] = (p[10] & 0x7F) << 5 | p[11] >> 3;
    d.code = (p[11] & 7) << 2 | p[12] >> 6;
    d.flags = p[12] & 0x0F;
    return d;
}

// The ID by its rule: the inverse of the first bit, then 16 bits of r, a bit inverted after
// seven equal ones.
uint16_t tx_id(uint32_t fixed) {
    // Bits are taken from r lowest first and end up highest first in the ID. The leading inverse
    // bit guarantees that the first real bit starts a new run; the 16-bit cast at the end drops it
    // again.
    uint32_t r = ID_Derive(ID_SEED_76, ID_SERIAL | ID_FIXED_ALWAYS, fixed, 1) & 0xFFFF;
    uint32_t id = (r & 1) ^ 1;
    int run = 0;
    for (int i = 0; i < 16; i++) {
        id = id << 1 | (r & 1);
        r >>= 1;
        // run counts equal neighbours, not equal bits, so 7 here means the eighth equal bit has
        // just been added and is the one flipped. If r is 0xFFFF the result is 0xFEFE.
        run = (id & 1) == ((id >> 1) & 1) ? run + 1 : 0;
        if (run > 6) {
            id ^= 1;
            run = 0;
        }
    }
    return static_cast<uint16_t>(id);
}

// Gives each test a reset headless radio with the CC2500 enabled, eight channels and fixed ID 99.
class SfhssTest : public HeadlessTest {
  protected:
    void SetUp() override {
        headless::reset(T0);
        Transmitter.module_enable[CC2500].port = 1;
        Model.protocol = PROTOCOL_SFHSS;
        Model.num_channels = 8;
        Model.fixed_id = 99;
    }
    // Returns what is in the bus record, not just what this advance added; a test that wants only
    // later packets clears the record first.
    std::vector<Bytes> packets(uint32_t ms) {
        headless::advance_ms(ms);
        return radio_bus::payloads(CC2500);
    }
};

// The scripted bytes for register 0x23 serve one read, so channel 0 gets recognisable values and
// the other 29 read zeros. That makes it visible that the first packet tunes from the stored
// calibration of its own channel.
TEST_F(SfhssTest, SetUpAndCalibrationOfThirtyChannels) {
    Model.tx_power = TXPOWER_10mW;
    radio_bus::script_reads(CC2500, 0x23, {0x11, 0x22, 0x33});
    PROTOCOL_Init(1);
    Lines trace = radio_bus::trace(CC2500);
    EXPECT_EQ(trace, (Lines{"reset 1", "S 36",
                            "W 00 2F 2E 2F 07 D3 91 0D 04 0C 29 10 06 00 5C 4E C4 7C 43 83 23 3B "
                            "44 07 0C 08 1D 1C 43 40 91 57 6B F8 B6 10 EA 0A 11 11",
                            "W 00 2F", "W 02 6F", "W 3E 97"}));
    radio_bus::clear();
    // One millisecond short of the first packet, so the record holds exactly the thirty
    // calibrations and the next tick must produce one send.
    headless::advance_ms(START + CALIBRATION - 1);
    Lines expected;
    char line[16];
    for (int ch = 0; ch < 30; ch++) {
        // Logical channel n is written as 6n + 16: channel 0 is 0x10 and channel 29 is 190, or
        // 0xBE.
        std::snprintf(line, sizeof line, "W 0A %02X", ch * 6 + 16);
        for (std::string s : Lines{"S 36", line, "S 33"}) expected.push_back(s);
        expected.push_back(ch == 0 ? "R 23 11 22 33" : "R 23 00 00 00");
    }
    EXPECT_EQ(radio_bus::trace(CC2500), expected);
    // The first packet tunes channel 0 from its stored values.
    radio_bus::clear();
    auto sent = packets(1);
    ASSERT_EQ(sent.size(), 1u);
    trace = radio_bus::trace(CC2500);
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 4),
              (Lines{"S 36", "W 0A 10", "W 23 11 22 33", "wait 6"}));
}

// The slot value falls as the channel rises: 1520 - value * 410 / 10000. By that slope 30000 would
// give 290, so 905 shows the limit, which equals the value at 15000.
TEST_F(SfhssTest, PacketsChannelValuesIdAndPairs) {
    Channels[0] = 10000;   // 1110
    Channels[1] = -10000;  // 1930
    Channels[2] = 30000;   // limited to 905
    Channels[3] = 0;       // 1520
    PROTOCOL_Init(1);
    // Two whole pairs and the first packet of a third, hence five packets.
    auto sent = packets(START + CALIBRATION + 2 * PAIR);
    ASSERT_EQ(sent.size(), 5u);
    uint16_t id = tx_id(99);
    for (const auto &p : sent) {
        ASSERT_EQ(p.size(), 13u);
        EXPECT_EQ(p[0], 0x81);
        EXPECT_EQ(p[1], id >> 8);
        EXPECT_EQ(p[2], id & 0xFF);
        EXPECT_EQ(p[3], 0);
        EXPECT_EQ(p[4], 0);
    }
    Decoded d[5];
    for (int k = 0; k < 5; k++) d[k] = decode(sent[k]);
    // Counter 0: channels 1..4; the second send counts 1: channels 5..8, all at 1520.
    EXPECT_EQ(std::vector<int>(d[0].slot, d[0].slot + 4),
              (std::vector<int>{1110, 1930, 905, 1520}));
    // Flag 2 marks channel data, flag 1 the second half of the channels and flag 8 is the low bit
    // of the counter. The counter steps between the two sends of a pair, so sends 1 and 2 share
    // count 1 although they belong to different pairs.
    EXPECT_EQ(d[0].flags, 2);
    EXPECT_EQ(std::vector<int>(d[1].slot, d[1].slot + 4),
              (std::vector<int>{1520, 1520, 1520, 1520}));
    EXPECT_EQ(d[1].flags, 2 | 1 | 8);
    EXPECT_EQ(d[2].flags, 2 | 8);  // counter 1 again, first send
    EXPECT_EQ(d[3].flags, 2 | 1);  // counter 2
    // A pair shares its channel; the next pair is one step on.
    EXPECT_EQ(d[0].chan, 0);
    EXPECT_EQ(d[1].chan, 0);
    // The hop step is the code plus 2. Codes stay below 28, so the first hop from channel 0 lands
    // on 29 at most and needs no wrap.
    EXPECT_EQ(d[2].chan, d[0].code + 2);
    EXPECT_LT(d[0].code, 28);
    // Centred slots: 0x5F0 in every field.
    Bytes centred = sent[1];
    EXPECT_EQ(radio_bus::hex(Bytes(centred.begin() + 5, centred.begin() + 11)),
              "02 F8 2F 82 F8 2F");

    std::vector<uint32_t> at;
    // Unsigned subtraction of T0 gives the true elapsed time although the clock has wrapped in
    // between.
    for (const auto &op : radio_bus::ops())
        if (op.kind == radio_bus::Op::TX) at.push_back(op.ms - T0);
    uint32_t f = START + CALIBRATION;
    EXPECT_EQ(at, (std::vector<uint32_t>{f, f + 1630, f + PAIR, f + PAIR + 1630, f + 2 * PAIR}));
}

TEST_F(SfhssTest, IdHasNoLongRunsAndFollowsTheFixedId) {
    // Checks the rule in tx_id itself at the edge values; the module's own output is compared
    // below for fixed ID 0.
    for (uint32_t fixed : {0u, 1u, 99u, 0xFFFFFFFFu}) {
        uint16_t id = tx_id(fixed);
        int run = 1;
        for (int bit = 14; bit >= 0; bit--) {
            run = ((id >> bit) & 1) == ((id >> (bit + 1)) & 1) ? run + 1 : 1;
            EXPECT_LE(run, 7) << fixed;
        }
    }
    EXPECT_NE(tx_id(0), tx_id(1));  // the fixed ID is fed also when it is 0
    Model.fixed_id = 0;
    PROTOCOL_Init(1);
    auto sent = packets(START + CALIBRATION);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1] << 8 | sent[0][2], tx_id(0));
}

// A walk of constant step modulo 31 reaches all residues, as 31 is prime and the step is 2 to 29.
// Leaving out 30 gives 30 distinct channels before the sequence repeats.
TEST_F(SfhssTest, HopsVisitEveryChannelSkippingThirty) {
    PROTOCOL_Init(1);
    auto sent = packets(START + CALIBRATION + 31 * PAIR);
    int code = decode(sent[0]).code;
    std::vector<int> chans;
    // Both packets of a pair use one channel, so every second packet is enough: 63 packets give 32
    // pairs.
    for (size_t k = 0; k < sent.size(); k += 2) chans.push_back(decode(sent[k]).chan);
    ASSERT_EQ(chans.size(), 32u);
    std::vector<int> expected;
    int c = 0;
    for (int i = 0; i < 32; i++) {
        expected.push_back(c);
        c = (c + code + 2) % 31;
        // One extra hop always leaves 30, since the step is never a multiple of 31. With code 5
        // the step is 7, and 23 goes to 30 and on to 6.
        if (c == 30) c = (c + code + 2) % 31;
    }
    EXPECT_EQ(chans, expected);
    std::vector<int> first30(chans.begin(), chans.begin() + 30);
    std::sort(first30.begin(), first30.end());
    for (int i = 0; i < 30; i++) EXPECT_EQ(first30[i], i);
}

// Counts 1020..1023: one packet of each pair carries the failsafe values.
TEST_F(SfhssTest, FailsafeWindowOfTheCounter) {
    Model.num_channels = 6;
    Model.limits[0].flags |= CH_FAILSAFE_EN;
    Model.limits[0].failsafe = 100;  // 3072 - 409
    Model.limits[1].flags |= CH_FAILSAFE_EN;
    Model.limits[1].failsafe = -100;  // 3481
    Model.limits[4].flags |= CH_FAILSAFE_EN;
    Model.limits[4].failsafe = -125;          // 3584, limited
    Model.limits[6].flags |= CH_FAILSAFE_EN;  // beyond the model's channels
    Model.limits[6].failsafe = 50;
    PROTOCOL_Init(1);
    // 1030 pairs run past count 1023, so the packets after the window also prove that normal data
    // resumes.
    auto sent = packets(START + CALIBRATION + 1030 * PAIR);
    std::vector<std::pair<int, Decoded>> failsafe;
    for (size_t k = 0; k < sent.size(); k++) {
        Decoded d = decode(sent[k]);
        if (d.flags & 4) failsafe.push_back({static_cast<int>(k), d});
        bool window = k >= 2039 && k <= 2046;  // counts 1020..1023
        if (!window && !(d.flags & 2)) ADD_FAILURE() << "packet " << k << " has no data flag";
        if (window && (d.flags & 2)) ADD_FAILURE() << "packet " << k << " in the window";
    }
    // The window has eight sends but only four carry failsafe, two for each half of the channels.
    // The other four have neither the data nor the failsafe flag.
    ASSERT_EQ(failsafe.size(), 4u);
    // Send 2k is the first of pair k (count k), send 2k + 1 its second (count k + 1): sends
    // 2039..2046 carry the counts 1020, 1020, 1021, 1021, .., 1023. The failsafe ones are those
    // whose send bit equals the count's low bit.
    EXPECT_EQ(failsafe[0].first, 2040);
    EXPECT_EQ(failsafe[1].first, 2041);
    EXPECT_EQ(failsafe[2].first, 2044);
    EXPECT_EQ(failsafe[3].first, 2045);
    // Failsafe values are 3072 - percent * 4.096, truncated: 100 gives 3072 - 409 = 2663. Channels
    // without a failsafe carry 1024, and the third has 0x800 added.
    const Decoded &low = failsafe[0].second;  // count 1020: channels 1..4, C marked
    EXPECT_EQ(low.flags, 4);
    EXPECT_EQ(std::vector<int>(low.slot, low.slot + 4),
              (std::vector<int>{2663, 3481, 1024 | 0x800, 1024}));
    // -125 would reach 3584 and is held at 3583. Channel 7 has its failsafe enabled but lies
    // beyond the six model channels, so it still shows 1024.
    const Decoded &high = failsafe[1].second;  // count 1021: channels 5..8
    EXPECT_EQ(high.flags, 4 | 1 | 8);
    EXPECT_EQ(std::vector<int>(high.slot, high.slot + 4),
              (std::vector<int>{3583, 1024, 1024, 1024}));
}

TEST_F(SfhssTest, FrequencyAndPowerBetweenPairs) {
    PROTOCOL_Init(1);
    // Stops right after the second packet of the first pair, so the changed settings are first
    // seen by the update 2020 later.
    headless::advance_ms(START + CALIBRATION + 1630);
    Model.protocol_opts[FREQ_FINE] = -4;
    Model.tx_power = TXPOWER_1mW;
    radio_bus::clear();
    headless::advance_ms(2020);
    // -4 goes out as the byte 0xFC, and 0x0F is rewritten with the same C4 that set-up gave it.
    EXPECT_EQ(radio_bus::trace(CC2500), (Lines{"W 0C FC", "W 0F C4", "W 3E 46"}));
    radio_bus::clear();
    headless::advance_ms(PAIR);
    // With the option unchanged, a whole further pair must not write the frequency register again.
    for (const auto &line : radio_bus::trace(CC2500)) EXPECT_NE(line.rfind("W 0C", 0), 0u);
}

TEST_F(SfhssTest, BindRestartsLikeStart) {
    EXPECT_EQ(SFHSS_Cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(SFHSS_Cmds(PCMD_TELEM_STATE), -1);
    PROTOCOL_Init(1);
    auto first = packets(START + CALIBRATION + PAIR);
    Lines start_trace = radio_bus::trace(CC2500);
    radio_bus::clear();
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // A bind goes through the full start delay and calibration again, so no packet may appear
    // before that time is over.
    headless::advance_ms(START + CALIBRATION - 1);
    EXPECT_TRUE(radio_bus::payloads(CC2500).empty());
    auto again = packets(1 + PAIR);
    ASSERT_EQ(again.size(), 3u);
    // Channel 0 and a zero counter show that the hop position and the count start afresh, while
    // the ID stays the same.
    EXPECT_EQ(decode(again[0]).chan, 0);
    EXPECT_EQ(decode(again[0]).flags, 2);
    EXPECT_EQ(again[0][1], first[0][1]);
    // With the chip reset made to report 0, the stop command answers -1.
    radio_bus::set_reset_result(CC2500, 0);
    EXPECT_EQ(SFHSS_Cmds(PCMD_STOP), -1);
}

}  // namespace
