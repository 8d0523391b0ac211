/*
 * Runs the FrSkyX protocol on a virtual clock against a recorded CC2500 bus and compares what it
 * sends, when it sends it and what it makes of replies. A test sets the model and its options,
 * calls start(), then advances the clock, which is what makes packets go out. Sent payloads and
 * register writes are read back from the bus log, often cleared first to leave out the set-up.
 * Replies take the other way: arrive() queues the bytes the chip will return, and the results
 * appear in Telemetry. A separate CRC in the tests checks packets and signs replies.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// The module's delays in µs are the virtual clock's milliseconds.
constexpr uint32_t START = 10000;
// One packet goes out per cycle, the first of them START after the protocol starts.
constexpr uint32_t CYCLE = 9000;
constexpr uint8_t REG_RXBYTES = 0x3B;  // read as 0xFB
constexpr uint8_t REG_FIFO = 0x3F;

// These are indexes into Model.protocol_opts, so their order must match the protocol's own list of
// options.
enum Opt { FAILSAFE, AD2GAIN, FREQ_FINE, FORMAT, RSSI_CHAN };

// Data packets name a position in this table and not the channel itself, so the order matters as
// much as the values.
const uint8_t HOPS[47] = {0x02, 0xd4, 0xbb, 0xa2, 0x89, 0x70, 0x57, 0x3e, 0x25, 0x0c, 0xde, 0xc5,
                          0xac, 0x93, 0x7a, 0x61, 0x48, 0x2f, 0x16, 0xe8, 0xcf, 0xb6, 0x9d, 0x84,
                          0x6b, 0x52, 0x39, 0x20, 0x07, 0xd9, 0xc0, 0xa7, 0x8e, 0x75, 0x5c, 0x43,
                          0x2a, 0x11, 0xe3, 0xca, 0xb1, 0x98, 0x7f, 0x66, 0x4d, 0x34, 0x1b};

// The CRC as the receiver computes it: each table entry is its index shifted right eight times,
// with the reversed CCITT polynomial XORed in whenever a 1 falls out.
uint16_t table_entry(int i) {
    uint16_t v = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; k++) {
        // The lowest bit has to be saved before the shift drops it, because it decides on the XOR
        // afterwards.
        bool out = v & 1;
        v >>= 1;
        if (out) v ^= 0x8408;
    }
    return v;
}
// The register moves left although the table entries come from shifting right. This mix is what
// the link uses, and a CRC-16 that keeps to one direction gives other results.
uint16_t ref_crc(const uint8_t *data, int len) {
    uint16_t c = 0;
    for (int i = 0; i < len; i++)
        c = static_cast<uint16_t>((c << 8) ^ table_entry(((c >> 8) ^ data[i]) & 0xFF));
    return c;
}
// The CRC covers neither the length byte nor the two ID bytes. In a 30-byte packet it runs over
// bytes 3 to 27 and stands in 28 and 29, high byte first. The packet must have at least five
// bytes.
bool crc_ok(const Bytes &p) {
    size_t n = p.size();
    uint16_t c = ref_crc(&p[3], static_cast<int>(n) - 5);
    return p[n - 2] == (c >> 8) && p[n - 1] == (c & 0xFF);
}

// Each 12-bit value of a data packet's eight slots.
std::vector<int> slots(const Bytes &p) {
    // Three bytes hold two values, low bits first: 00 F4 6E gives 0x400 = 1024, then 0xF | 0x6E0 =
    // 0x6EF = 1775. The slots fill bytes 9 to 20.
    std::vector<int> v;
    for (int i = 0; i < 4; i++) {
        const uint8_t *b = &p[9 + 3 * i];
        v.push_back(b[0] | (b[1] & 0x0F) << 8);
        v.push_back(b[1] >> 4 | b[2] << 4);
    }
    return v;
}

class FrskyXTest : public HeadlessTest {
  protected:
    // The low 16 bits of the transmitter ID for fixed ID 0x1234, as they appear in packets. A test
    // that changes the fixed ID can't compare with it.
    uint16_t id = 0;
    void SetUp() override {
        // 4096 ms remain before the wrap, so even the wait for the first packet crosses it.
        headless::reset(0xFFFFF000u);                // the clock wraps during the tests
        Transmitter.module_enable[CC2500].port = 1;  // fitted
        Model.protocol = PROTOCOL_FRSKYX;
        Model.num_channels = 8;
        Model.fixed_id = 0x1234;
        id = static_cast<uint16_t>(ID_Derive(ID_SEED_76, ID_SERIAL | ID_FIXED_ALWAYS, 0x1234, 1));
    }
    // Kept apart from SetUp so that a test can change the model and its options in between.
    void start() {
        // An AD2GAIN of 0 becomes 100 here; left at 0 it would turn every A2 reading into 0.
        PROTOCOL_GetOptions();  // repairs AD2GAIN
        PROTOCOL_Init(1);
    }
    std::vector<Bytes> packets(uint32_t ms) {
        headless::advance_ms(ms);
        return radio_bus::payloads(CC2500);
    }
    // A downlink frame with its CRC; the chip's RSSI and LQI bytes follow.
    Bytes downlink(uint8_t b4, uint8_t seq, Bytes stream, uint8_t rssi = 0xEC, uint8_t lqi = 0xAA) {
        Bytes p = {0x0E, uint8_t(id), uint8_t(id >> 8), 0x02, b4, seq, uint8_t(stream.size())};
        // Byte 6 took the real stream length above; the padding to six bytes must come after that,
        // or each frame would claim six.
        stream.resize(6);
        p.insert(p.end(), stream.begin(), stream.end());
        // The ten bytes from 3 to 12 are covered, so changing the ID leaves the CRC valid.
        uint16_t c = ref_crc(&p[3], 10);
        p.push_back(uint8_t(c >> 8));
        p.push_back(uint8_t(c));
        p.push_back(rssi);
        p.push_back(lqi);
        return p;
    }
    // Frames the chip delivers in the next receive windows, one per cycle.
    static void arrive(const std::vector<Bytes> &frames) {
        // Counts and contents go into two queues. The frames are joined without separators in the
        // second, so only the count read in a window tells where its frame ends.
        Bytes counts, bytes;
        for (const auto &f : frames) {
            counts.push_back(static_cast<uint8_t>(f.size()));
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        radio_bus::script_reads(CC2500, REG_RXBYTES, counts);
        radio_bus::script_reads(CC2500, REG_FIFO, bytes);
    }
};

TEST_F(FrskyXTest, TablesTheReceiverComputesTheCrcWith) {
    // The 1 falls out first and leaves 0x8408; three shifts make 0x1081, whose 1 brings the XOR in
    // again for 0x8C48, and three more give 0x1189. Index 2 takes one shift longer to drop its bit
    // and ends at 0x2312.
    EXPECT_EQ(table_entry(1), 0x1189);
    EXPECT_EQ(table_entry(2), 0x2312);
}

TEST_F(FrskyXTest, SetUpWritesTheFormatsRegistersAndCalibratesEveryChannel) {
    struct Case {
        int16_t format;
        Lines differing;  // registers 0x17, 0x06, 0x0B, 0x0E, 0x0F, 0x11, 0x12, 0x15
    } cases[] = {
        {0,
         {"W 17 0C", "W 06 1E", "W 0B 0A", "W 0E 76", "W 0F 27", "W 11 61", "W 12 13", "W 15 51"}},
        {1,
         {"W 17 0E", "W 06 23", "W 0B 08", "W 0E 80", "W 0F 00", "W 11 F8", "W 12 03", "W 15 53"}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol_opts[FORMAT] = c.format;
        // A negative value is written as two's complement: -5 appears in register 0x0C as FB.
        Model.protocol_opts[FREQ_FINE] = -5;
        start();
        const auto &d = c.differing;
        Lines expected = {
            "reset 1", "W 02 06", "W 00 06", d[0],      "W 18 18", d[1],      "W 07 04", "W 08 01",
            "W 3E FF", d[2],      "W 0C 00", "W 0D 5C", d[3],      d[4],      "W 10 7B", d[5],
            d[6],      "W 13 23", "W 14 7A", d[7],      "W 19 16", "W 1A 6C", "W 1B 43", "W 1C 40",
            "W 1D 91", "W 21 56", "W 22 10", "W 23 A9", "W 24 0A", "W 25 00", "W 26 11", "W 29 59",
            "W 2C 88", "W 2D 31", "W 2E 0B", "W 03 07", "W 09 00", "W 0C FB"};
        // 48 rounds: the 47 hop channels and then channel 0, which the bind packets use. Each one
        // idles the chip, sets the channel, calibrates, waits and reads the result back.
        for (int i = 0; i <= 47; i++) {
            char channel[12];
            std::snprintf(channel, sizeof channel, "W 0A %02X", i < 47 ? HOPS[i] : 0);
            for (std::string line : Lines{"S 36", channel, "S 33", "wait 900", "R 23 00 00 00"})
                expected.push_back(line);
        }
        // Transmit mode, then the data settings with this transmitter's address.
        char addr[12];
        std::snprintf(addr, sizeof addr, "W 09 %02X", id & 0xFF);
        for (std::string line : Lines{"W 00 2F", "W 02 6F", "W 0C FB", "W 18 08", addr, "W 07 05"})
            expected.push_back(line);
        // The whole trace is compared, so an extra, missing or reordered register access fails as
        // well.
        EXPECT_EQ(radio_bus::trace(CC2500), expected) << c.format;
        PROTOCOL_DeInit();
    }
}

TEST_F(FrskyXTest, BindSendsFiftyBindPacketsOnChannelZeroThenData) {
    start();
    radio_bus::clear();
    PROTOCOL_Bind();
    // All bits set means a bind is running; it stays so over the 50 packets and drops to 0 at the
    // end.
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    auto sent = packets(START + 49 * CYCLE);
    ASSERT_EQ(sent.size(), 50u);
    for (size_t k = 0; k < sent.size(); k++) {
        const Bytes &p = sent[k];
        ASSERT_EQ(p.size(), 30u) << k;
        // Ten groups of five positions, 0 to 45, cover the table, so 50 packets send it five
        // times.
        int index = static_cast<int>(k % 10) * 5;
        Bytes head = {0x1D, 0x03, 0x01, uint8_t(id), uint8_t(id >> 8), uint8_t(index)};
        for (int i = 0; i < 5; i++) head.push_back(index + i < 47 ? HOPS[index + i] : 0);
        head.push_back(0x02);
        head.push_back(0x10);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 13), head) << k;
        EXPECT_EQ(Bytes(p.begin() + 13, p.end() - 2), Bytes(15, 0)) << k;
        EXPECT_TRUE(crc_ok(p)) << k;
    }
    // The last group reaches past the 47 entries: its missing entries are 0.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[9].begin() + 5, sent[9].begin() + 11)),
              "2D 34 1B 00 00 00");
    // Bind packets go out on channel 0 at the bind address.
    int channel_zero = 0;
    for (const auto &line : radio_bus::trace(CC2500)) channel_zero += line == "W 0A 00";
    EXPECT_GE(channel_zero, 50);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);

    radio_bus::clear();
    // One cycle after the 50th packet the bind ends, and the transmitter's own address must be
    // back in register 0x09 for data.
    headless::advance_ms(CYCLE);  // the bind ends
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    char addr[12];
    std::snprintf(addr, sizeof addr, "W 09 %02X", id & 0xFF);
    Lines trace = radio_bus::trace(CC2500);
    EXPECT_NE(std::find(trace.begin(), trace.end(), addr), trace.end());
    sent = packets(100);
    ASSERT_EQ(sent.size(), 1u);
    // A bind packet has the low ID byte here, 0x34 for this model, so 0x02 tells the two kinds
    // apart.
    EXPECT_EQ(sent[0][3], 0x02);  // a data packet
}

TEST_F(FrskyXTest, DataPacketsCarryBothHalvesAndHop) {
    // With more than eight channels the packets alternate between channels 1 to 8 and 9 to 16;
    // three of them show both halves and the return to the first.
    Model.num_channels = 16;
    Channels[0] = 0;
    Channels[1] = 10000;
    Channels[2] = -10000;
    Channels[3] = 15000;
    Channels[8] = 0;
    Channels[15] = -15000;
    start();
    radio_bus::clear();
    auto sent = packets(START + 2 * CYCLE);
    ASSERT_EQ(sent.size(), 3u);
    for (const auto &p : sent) {
        ASSERT_EQ(p.size(), 30u);
        EXPECT_EQ(p[0], 0x1D);
        EXPECT_EQ(p[1], id & 0xFF);
        EXPECT_EQ(p[2], id >> 8);
        EXPECT_EQ(p[3], 0x02);
        EXPECT_EQ(p[6], 0x10);
        EXPECT_EQ(p[7], 0x00);
        EXPECT_EQ(p[8], 0x00);
        EXPECT_TRUE(crc_ok(p));
    }
    // 0 % 1024, +100 % 1775, -100 % 273, +150 % limited to 2046.
    EXPECT_EQ(slots(sent[0]), (std::vector<int>{1024, 1775, 273, 2046, 1024, 1024, 1024, 1024}));
    // The last three bytes pack 273 = 0x111 and 2046 = 0x7FE: 11, then E above 1, then 7F.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[0].begin() + 9, sent[0].begin() + 15)),
              "00 F4 6E 11 E1 7F");
    // The upper half adds 2048; -150 % is limited to 1.
    EXPECT_EQ(slots(sent[1]), (std::vector<int>{3072, 3072, 3072, 3072, 3072, 3072, 3072, 2049}));
    EXPECT_EQ(slots(sent[2])[1], 1775);

    // Hop: byte 4 = ctr << 6 | channel index, byte 5 = the step less ctr, divided by 4.
    int ctr = sent[0][4] >> 6;
    // For this ID byte 5 is 11 and ctr 0, so the step is 44. The positions run 0, 44, then 88 % 47
    // = 41, which are channels 02, 4D and 98.
    int skip = sent[0][5] * 4 + ctr;
    EXPECT_EQ(sent[0][4] & 0x3F, 0);
    // A step of 0 would stay on one channel. As 47 is prime, any step from 1 to 46 visits all the
    // positions before it repeats.
    EXPECT_GE(skip, 1);
    EXPECT_LE(skip, 46);
    EXPECT_EQ(sent[1][4], (ctr << 6) + skip);
    EXPECT_EQ(sent[2][4], (ctr << 6) + (2 * skip) % 47);
    Lines channels;
    for (const auto &line : radio_bus::trace(CC2500))
        if (line.rfind("W 0A", 0) == 0) channels.push_back(line);
    char expected[3][12];
    for (int k = 0; k < 3; k++) std::snprintf(expected[k], 12, "W 0A %02X", HOPS[(k * skip) % 47]);
    EXPECT_EQ(channels, (Lines{expected[0], expected[1], expected[2]}));

    // Sequence byte: nothing received yet (0, 8); then the recorded frame 0 resets the stream.
    EXPECT_EQ(sent[0][21], 0x08);
    // Read by nibbles, the three bytes give 0, 8, 1 above and 8, 1, 2 below: each run passes an 8
    // before it reaches 1.
    EXPECT_EQ(sent[1][21], 0x81);
    EXPECT_EQ(sent[2][21], 0x12);
}

// Worked out from the rule: the generator from 0x7649ECA9 fed the serial number AA BB .. 66, the
// fixed ID and 0 gives the transmitter ID; fed 0 again (and again while the masked draw modulo
// 47 is 0) it gives the hop step.
TEST_F(FrskyXTest, HopStepFollowsTheTransmitterId) {
    struct Case {
        uint32_t fixed_id;
        uint16_t tx_id;  // its low 16 bits
        // ctr is the remainder of the step divided by 4 and counter_rst the quotient: 35 gives 3
        // and 8, since 8 × 4 + 3 = 35.
        uint8_t skip, ctr, counter_rst;
        uint8_t hops[4];  // the channels of the first four data packets
    } cases[] = {
        {0x1234, 0xF834, 44, 0, 11, {0x02, 0x4D, 0x98, 0xE3}},
        {0x0000, 0xF825, 35, 3, 8, {0x02, 0x43, 0x84, 0xC5}},
        {0x0003, 0xB824, 3, 3, 0, {0x02, 0xA2, 0x57, 0x0C}},
        {0x0034, 0xF826, 18, 2, 4, {0x02, 0x16, 0x2A, 0x3E}},  // the first draw is 0
    };
    for (const auto &c : cases) {
        SetUp();
        Model.fixed_id = c.fixed_id;
        start();
        radio_bus::clear();
        auto sent = packets(START + 3 * CYCLE);
        ASSERT_EQ(sent.size(), 4u);
        Lines channels, expected;
        for (const auto &line : radio_bus::trace(CC2500))
            if (line.rfind("W 0A", 0) == 0) channels.push_back(line);
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(testing::Message() << std::hex << c.fixed_id << " packet " << k);
            // Compared with the table and not with the fixture's id, which SetUp works out for
            // fixed ID 0x1234 only.
            EXPECT_EQ(sent[k][1] | sent[k][2] << 8, c.tx_id);
            // With step 18 the fourth packet is at 54 % 47 = 7, so byte 4 is (2 << 6) + 7 = 135.
            EXPECT_EQ(sent[k][4], (c.ctr << 6) + (k * c.skip) % 47);
            EXPECT_EQ(sent[k][5], c.counter_rst);
            expected.push_back("W 0A " + radio_bus::hex({c.hops[k]}));
        }
        EXPECT_EQ(channels, expected) << std::hex << c.fixed_id;
    }
}

TEST_F(FrskyXTest, CycleTiming) {
    start();
    radio_bus::clear();
    headless::advance_ms(START + CYCLE);
    std::vector<uint32_t> tx, rx_on;
    // The clock's value at the reset. Unsigned subtraction gives the elapsed time across the wrap
    // as well: 0x1710 - 0xFFFFF000 is 10000.
    uint32_t t0 = 0xFFFFF000u;
    for (const auto &op : radio_bus::ops()) {
        if (op.kind == radio_bus::Op::TX) tx.push_back(op.ms - t0);
        if (op.kind == radio_bus::Op::STROBE && op.reg == 0x34) rx_on.push_back(op.ms - t0);
    }
    EXPECT_EQ(tx, (std::vector<uint32_t>{START, START + CYCLE}));
    // Strobe 0x34 switches the receiver on. The window of the second packet would open after the
    // clock has stopped, so there is one entry.
    EXPECT_EQ(rx_on, (std::vector<uint32_t>{START + 5200 + 200}));
}

TEST_F(FrskyXTest, EightChannelsRepeatInTheUpperHalfAndEuFormat) {
    Model.protocol_opts[FORMAT] = 1;
    Channels[0] = 10000;
    start();
    auto sent = packets(START + CYCLE);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1].size(), 33u);
    // The length byte leaves itself out: 33 bytes give 0x20, as 30 give 0x1D. The longer packet
    // keeps its slots at the same place, so slots() works for both formats.
    EXPECT_EQ(sent[1][0], 0x20);
    EXPECT_TRUE(crc_ok(sent[1]));
    // Up to eight channels the second packet repeats the first without the 2048 that would mark
    // channels 9 to 16, so a receiver gets each channel twice as often.
    EXPECT_EQ(slots(sent[0]), slots(sent[1]));
    EXPECT_EQ(slots(sent[1])[0], 1775);
}

TEST_F(FrskyXTest, RssiOnTheLastChannel) {
    Model.protocol_opts[RSSI_CHAN] = 1;
    for (int32_t rssi : {50, 120}) {
        SetUp();
        Model.protocol_opts[RSSI_CHAN] = 1;
        start();
        Telemetry.value[TLM_FRSKY_RSSI] = rssi;
        auto sent = packets(START);
        ASSERT_EQ(sent.size(), 1u);
        // 50 gives 1050, which is 21 per unit; 120 would reach 2520 and is held at 2046.
        EXPECT_EQ(slots(sent[0])[7], rssi == 50 ? 1050 : 2046) << rssi;
        PROTOCOL_DeInit();
    }
}

// Failsafe values go out one channel per packet once more than 64 packets were sent.
TEST_F(FrskyXTest, FailsafeValuesByOption) {
    struct Case {
        int16_t option;
        int fs_packets;
        // 2047 and 0 lie outside the range 1 to 2046 that stick values are limited to, so they
        // can't be mistaken for a position.
        std::vector<int> values;  // failsafe slot value of channels 0..3
    } cases[] = {
        // channel 0: -50 % = 649; the others by the option
        {0, 4, {649, 2047, 2047, 2047}},
        {1, 4, {649, 0, 0, 0}},
        {2, 0, {}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.num_channels = 4;
        Model.protocol_opts[FAILSAFE] = c.option;
        // Channel 0 has its own failsafe in all three cases, so the last one shows that option 2
        // silences even a channel that has one.
        Model.limits[0].flags |= CH_FAILSAFE_EN;
        Model.limits[0].failsafe = -50;
        start();
        auto sent = packets(START + 79 * CYCLE);
        ASSERT_EQ(sent.size(), 80u);
        std::vector<int> values;
        std::vector<int> at;
        for (size_t k = 0; k < sent.size(); k++) {
            const Bytes &p = sent[k];
            // Bit 4 of byte 7 marks a packet with a failsafe value; the rest carry stick values.
            if (!(p[7] & 0x10)) continue;
            at.push_back(static_cast<int>(k));
            int ch = static_cast<int>(values.size());
            // Channel ch goes in slot (ch & 7) of whichever half this packet carries.
            values.push_back(slots(p)[ch & 7]);
            // The channel number sits one bit up: channels 0 to 3 give 0x10, 0x12, 0x14 and 0x16.
            EXPECT_EQ(p[7], 0x10 + 2 * ch) << k;
        }
        EXPECT_EQ(static_cast<int>(at.size()), c.fs_packets) << c.option;
        // With option 2 the list is empty, and front() must not be called on it.
        if (c.fs_packets) {
            EXPECT_EQ(at.front(), 66);  // the 67th packet, a lower half
            EXPECT_EQ(values, c.values) << c.option;
        }
        PROTOCOL_DeInit();
    }
}

TEST_F(FrskyXTest, FailsafeWalksAtMostSixteenChannels) {
    Model.num_channels = 20;
    EXPECT_EQ(PROTOCOL_NumChannels(), 16);
    start();
    // The walk starts at packet index 66, which leaves 34 packets, enough for channels past the
    // sixteenth to show up if they were sent.
    auto sent = packets(START + 99 * CYCLE);
    int fs = 0;
    for (const auto &p : sent) fs += (p[7] & 0x10) != 0;
    EXPECT_EQ(fs, 16);
}

TEST_F(FrskyXTest, DownlinkValuesAndTheSmartPortStreamInOrder) {
    start();
    // RPM 0x12C in a packet split over three frames; the third arrives before the second.
    arrive({
        downlink(0x85, 0x00, {0x7E, 0x1A, 0x10, 0x00, 0x05, 0x2C}),
        downlink(0x2D, 0x02, {0x00, 0x00}),
        downlink(0x2D, 0x01, {0x01}),
    });
    // 8500 ms into the cycle the receive window has been read and the next packet is not yet due.
    headless::advance_ms(START + 8500);  // the first receive window
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 5);
    // The top bit of the LQI byte is dropped: 0xAA gives 0x2A. The RSSI byte is signed, so 0xEC is
    // -20 and gives -10 - 70 = -80.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LQI], 0x2A);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LRSSI], -20 / 2 - 70);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_FRSKY_LRSSI));
    headless::advance_ms(CYCLE);
    // Bit 7 of byte 4 tells signal strength from voltage: 0x85 was an RSSI of 5, while 0x2D is 45,
    // shown as 450. It counts at once, though the stream bytes of the same frame have to wait.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], 450);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RPM], 0);  // waiting for the frame before it
    auto sent = packets(500);
    // The low two bits name the frame wanted and the 4 asks for it to be repeated.
    EXPECT_EQ(sent.back()[21] >> 4, 1 | 4);  // asks for frame 1 again
    headless::advance_ms(CYCLE);
    // Frame 1 closes the gap and the held frame 2 follows it, so the value bytes join up as 2C 01
    // 00 00. Taken in order of arrival they would not give 0x12C.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RPM], 0x12C);
}

TEST_F(FrskyXTest, DropsFramesWithABadCrcLengthOrId) {
    Bytes good = downlink(0x85, 0x00, {});
    Bytes bad_crc = good;
    // Byte 13 is the high byte of the CRC, so the contents stay intact and only the check can
    // fail.
    bad_crc[13] ^= 0x01;
    Bytes foreign = good;
    // The CRC does not cover the ID, so this frame passes it and has to be dropped by the ID
    // comparison.
    foreign[2] ^= 0x01;
    Bytes short_frame(good.begin(), good.end() - 1);
    for (const Bytes &frame : {bad_crc, foreign, short_frame}) {
        SetUp();
        start();
        arrive({frame});
        headless::advance_ms(START + 8500);
        // An accepted frame would have set the RSSI to 5, as its byte 4 is 0x85.
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 0);
        EXPECT_FALSE(TELEMETRY_IsUpdated(TLM_FRSKY_LQI));
        PROTOCOL_DeInit();
    }
}

// With no receiver the desktop plays its recorded frames through the same receive path.
TEST_F(FrskyXTest, RecordedDownlinkFillsTheTelemetryValues) {
    start();
    headless::advance_ms(START + 18 * CYCLE + 8500);  // 19 receive windows: every frame once
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], 450);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 90);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VSI], 211);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT2], 211 * 132 * 100 / 10000);
    EXPECT_EQ(Model.ground_level, 211u);
    // The first altitude becomes the ground level, so 0 is the right result; the update flag below
    // proves that one was received.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_ALT], 0);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_AMPS], 5);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LQI], 0x3C);
    // Integer division cuts 5 / 2 to 2, so the value is -68.
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LRSSI], 5 / 2 - 70);
    for (unsigned n : {TLM_FRSKY_VOLT1, TLM_FRSKY_RSSI, TLM_FRSKY_VSI, TLM_FRSKY_VOLT2,
                       TLM_FRSKY_ALT, TLM_FRSKY_AMPS})
        EXPECT_TRUE(TELEMETRY_IsUpdated(n)) << n;

    PROTOCOL_ResetTelemetry();
    EXPECT_EQ(Model.ground_level, 0u);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_MIN_CELL], 500);
}

TEST_F(FrskyXTest, FreqFineAppliesWhileRunning) {
    Model.protocol_opts[FREQ_FINE] = 4;
    start();
    // The first packet goes out before the option changes, so the new value has to be noticed by a
    // protocol already running.
    headless::advance_ms(START);
    radio_bus::clear();
    Model.protocol_opts[FREQ_FINE] = -3;
    headless::advance_ms(2 * CYCLE);
    Lines trace = radio_bus::trace(CC2500);
    auto fine = std::find(trace.begin(), trace.end(), "W 0C FD");
    auto tx = std::find_if(trace.begin(), trace.end(),
                           [](const std::string &line) { return line.rfind("TX", 0) == 0; });
    // If the write never came, fine would be the end of the trace and the comparison would fail
    // too.
    EXPECT_LT(fine, tx);  // before the next packet goes out
    // Written once, when it changed.
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string &line) { return line.rfind("W 0C", 0) == 0; }),
              1);
}

TEST_F(FrskyXTest, EveryStartBeginsTheCountersAgain) {
    // Sixteen channels make the two halves differ; with eight, a restart in the wrong half could
    // go unnoticed.
    Model.num_channels = 16;
    start();
    auto first = packets(START + 5 * CYCLE);
    PROTOCOL_Init(1);
    radio_bus::clear();
    auto again = packets(START + 2 * CYCLE);
    ASSERT_EQ(again.size(), 3u);
    // Whole packets are compared, so hop position, half and sequence byte all have to begin again.
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(again[1], first[1]);
}

TEST_F(FrskyXTest, AnswersAboutItselfAndStops) {
    EXPECT_EQ(PROTOCOL_Info(PROTOCOL_FRSKYX).cmds(PCMD_MAX_CHANNELS), 16);
    auto cmds = PROTOCOL_Info(PROTOCOL_FRSKYX).cmds;
    EXPECT_EQ(cmds(PCMD_DEFAULT_CHANNELS), 8);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(cmds(PCMD_TELEM_KIND), PROTO_TELEM_FRSKY);
    EXPECT_EQ(cmds(PCMD_CURRENT_ID), 0x1234);
    // Asking for the options is enough to repair the gain; the protocol has not been started yet.
    cmds(PCMD_GET_OPTIONS);
    EXPECT_EQ(Model.protocol_opts[AD2GAIN], 100);
    start();
    packets(START);
    radio_bus::set_reset_result(CC2500, 0);
    // The chip is made to fail its reset, which the stop reports as -1. Sending must end all the
    // same, as the three silent cycles below show.
    EXPECT_EQ(cmds(PCMD_STOP), -1);
    radio_bus::clear();
    EXPECT_TRUE(packets(3 * CYCLE).empty());
}

}  // namespace
