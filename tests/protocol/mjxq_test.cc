/*
 * Runs the MJXQ protocol against a simulated radio and clock and compares what reaches the chip:
 * the register setup, then the bind and data packets with their channels, times, addresses, ids
 * and bytes. A test starts the protocol with a format number, advances the clock by a number of
 * timer calls and takes back the packets sent since the start. Call 1 sends nothing, calls 2 to 21
 * send the 20 bind packets, call 22 ends the bind without a packet, and data packets follow from
 * call 23. Tests that loop over a table reset the environment and run SetUp again for each row,
 * before they touch the model or channels.
 */
#include "tests/protocol/xn297_module_test.h"

namespace {

// The values are passed to start() as the protocol's option, so their order is the numbering of
// the formats and must not change.
enum Format : int16_t { WLH08, X600, X800, H26D, H26WH, E010, PHOENIX };
// Milliseconds: the first timer call comes 500 after the start and later ones 150 apart, so call n
// falls at 500 + 150 * (n - 1).
constexpr uint32_t FIRST_CALL = 500, CALL = 150;

class MjxqTest : public Xn297ModuleTest {
  protected:
    static bool plain(int16_t f) { return f == H26D || f == H26WH; }
    // Counts the calls from the present time, so it belongs straight after start(). For n = 21 it
    // advances 500 + 150 * 20 = 3500 ms.
    std::vector<Sent> calls(unsigned n, int16_t format) {
        headless::advance_ms(FIRST_CALL + CALL * (n - 1));
        return xn297_frames::sent({true, !plain(format)});
    }
    // The packet as the receiver sees it: decoded XN297, or the plain NRF24L01 payload.
    static Bytes packet(const Sent &s, int16_t format) {
        return plain(format) ? s.raw : s.frame.payload;
    }
    uint32_t call_ms(unsigned n) const { return started_ms + FIRST_CALL + CALL * (n - 1); }
    // The id is the low 24 bits of the generator's result, high byte first, with the lowest three
    // bits of the first byte cleared: 0x12345678 would give 30 56 78.
    static std::string wlh08_txid(uint32_t fixed_id) {
        uint32_t s = generator(fixed_id, 4);
        return hex({uint8_t((s >> 16) & 0xF8), uint8_t(s >> 8), uint8_t(s)});
    }
};

// Compares the whole trace in order, so an added, missing or swapped write fails. Among these rows
// only the address lines and the value of register 06 differ; the repeated bit rate and "S 50 73"
// lines are part of the expected sequence.
TEST_F(MjxqTest, SetupByFormat) {
    struct Case {
        int16_t format;
        Lines address;
        const char *bitrate;
    } cases[] = {
        {WLH08, {"W 03 03", "W 10 55 0F 71 0C 00"}, "W 06 07"},
        {X600, {"W 03 03", "W 10 55 0F 71 0C 00"}, "W 06 07"},
        {H26D, {"W 10 6D 6A 77 77 77"}, "W 06 07"},
        {E010, {"W 03 03", "W 10 55 0F 71 0C 00"}, "W 06 27"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        start(PROTOCOL_MJXQ, {c.format});
        Lines expected = {"W 07 70", "W 00 0E", "wait 130"};
        expected.insert(expected.end(), c.address.begin(), c.address.end());
        for (const char *l : {"S E1", "S E2", "W 07 70", "W 01 00", "W 02 01", "W 04 00", "W 11 10",
                              c.bitrate, c.bitrate, "S 50 73", "W 1C 00", "W 1D 00", "S 50 73"})
            expected.push_back(l);
        EXPECT_EQ(radio_bus::trace(), expected) << c.format;
        EXPECT_EQ(PROTOCOL_Binding(), 3u);
    }
}

// 20 bind packets, two on each bind channel in turn; the call after the last ends the bind and
// takes the data channels, where the hop index goes on (20 packets: the third channel next).
TEST_F(MjxqTest, BindThenDataChannels) {
    struct Case {
        int16_t format;
        uint32_t fixed_id;
        Bytes bind_chans, data_chans;
        const char *address;
    } cases[] = {
        {WLH08, 0, {0x12, 0x22, 0x32, 0x42}, {0x12, 0x22, 0x32, 0x42}, "6D 6A 77 77 77"},
        {X600, 4, {0x0A, 0x35, 0x42, 0x3D}, {0x0A, 0x3C, 0x36, 0x3F}, "6D 6A 73 73 73"},
        {X800, 5, {0x0A, 0x35, 0x42, 0x3D}, {0x0A, 0x43, 0x36, 0x3F}, "6D 6A 73 73 73"},
        {H26D, 0, {0x36, 0x3E, 0x46, 0x2E}, {0x32, 0x3E, 0x42, 0x4E}, ""},
        {H26WH, 0, {0x36, 0x3E, 0x46, 0x2E}, {0x47, 0x42, 0x37, 0x32}, ""},
        {E010, 10, {0x36, 0x3E, 0x46, 0x2E}, {0x32, 0x3E, 0x42, 0x4E}, "6D 6A 77 77 77"},
        {PHOENIX, 7, {0x36, 0x3E, 0x46, 0x2E}, {0x34, 0x3E, 0x44, 0x4E}, "6D 6A 77 77 77"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.fixed_id = c.fixed_id;
        start(PROTOCOL_MJXQ, {c.format});
        auto sent = calls(21, c.format);
        ASSERT_EQ(sent.size(), 20u) << c.format;
        for (unsigned i = 0; i < 20; i++) {
            // Each channel serves two packets and the index wraps after eight: i = 0 and 1 give
            // entry 0, 6 and 7 give entry 3, and 8 gives entry 0 again.
            EXPECT_EQ(sent[i].channel, c.bind_chans[(i >> 1) & 3]) << c.format << " " << i;
            // Packet i goes out on call 2 + i, so packet 0 is due 650 ms after the start.
            EXPECT_EQ(sent[i].ms, call_ms(2 + i));
            EXPECT_EQ(packet(sent[i], c.format).at(14), 0xC0);
            if (!plain(c.format)) {
                EXPECT_TRUE(sent[i].frame.crc_ok);
                EXPECT_EQ(hex(sent[i].frame.address), c.address);
            }
        }
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        headless::advance_ms(CALL);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        // Eight more calls bring the total to 28 packets. They cover i = 20 to 27, which visits
        // each of the four data channels twice.
        headless::advance_ms(CALL * 8);
        sent = xn297_frames::sent({true, !plain(c.format)});
        ASSERT_EQ(sent.size(), 28u);
        for (unsigned i = 0; i < 8; i++)
            EXPECT_EQ(sent[20 + i].channel, c.data_chans[((20 + i) >> 1) & 3]) << c.format << i;
    }
}

// Bytes 7 to 9 of the first bind packet hold the id. The two H26WH rows expect the same bytes for
// fixed_id 0 and 5, while the WLH08 rows take theirs from the generator.
TEST_F(MjxqTest, TransmitterIds) {
    struct Case {
        int16_t format;
        uint32_t fixed_id;
        std::string txid;
    } cases[] = {
        {WLH08, 0, wlh08_txid(0)}, {WLH08, 99, wlh08_txid(99)}, {X600, 3, "F8 4F 1C"},
        {X800, 1, "C8 6E 02"},     {H26D, 2, "48 6A 40"},       {H26WH, 0, "A4 03 00"},
        {H26WH, 5, "A4 03 00"},    {E010, 10, "24 36 00"},      {E010, 0, "4F 1C 00"},
        {PHOENIX, 15, "86 3C 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.fixed_id = c.fixed_id;
        start(PROTOCOL_MJXQ, {c.format});
        auto sent = calls(2, c.format);
        ASSERT_EQ(sent.size(), 1u);
        Bytes p = packet(sent[0], c.format);
        EXPECT_EQ(hex(Bytes(p.begin() + 7, p.begin() + 10)), c.txid) << c.format << c.fixed_id;
    }
}

TEST_F(MjxqTest, PacketsByFormatAndChannelValues) {
    struct Case {
        int16_t format;
        int32_t value;  // every channel
        // Byte 0 runs from 00 through 80 to FF. In bytes 1 to 3 the low seven bits hold the size
        // and bit 7 the direction, so full travel is 7F one way and FF the other, with byte 2 in
        // the opposite sense to bytes 1 and 3. The WLH08 rows for 20000 and -20000 repeat those
        // for 10000 and -10000: the input is limited.
        const char *sticks_trims;
        uint8_t bind10, data10, data11, data14;
    } cases[] = {
        {WLH08, 0, "80 00 80 00 40 40 3F", 0x00, 0x00, 0, 0x04},
        {WLH08, 10000, "FF 7F FF 7F 40 40 40", 0x03, 0x03, 0, 0x1D},
        {WLH08, -10000, "00 FF 7F FF 40 00 7F", 0x00, 0x00, 0, 0x24},
        {WLH08, 20000, "FF 7F FF 7F 40 40 40", 0x03, 0x03, 0, 0x1D},
        {WLH08, -20000, "00 FF 7F FF 40 00 7F", 0x00, 0x00, 0, 0x24},
        {E010, 10000, "FF 7F FF 7F 40 40 40", 0x03, 0x03, 0, 0x1D},
        {PHOENIX, 10000, "FF 7F FF 7F 40 40 40", 0x03, 0xA3, 0, 0x19},
        {PHOENIX, -10000, "00 FF 7F FF 40 00 7F", 0x00, 0x20, 0, 0x00},
        // Pan and tilt held: the first bind packet is packet 1 (bit 4 clear), the first data
        // packet 21 (bit 4 set).
        {H26D, 10000, "FF 7F FF 7F 40 40 40", 0x03, 0x17, 0, 0x1D},
        {H26D, -10000, "00 FF 7F FF 40 00 7F", 0x00, 0x28, 0, 0x24},
        {H26WH, 10000, "FF 7F FF 7F 40 40 40", 0x03, 0x57, 0, 0x1B},
        {H26WH, -10000, "00 FF 7F FF 40 00 7F", 0x00, 0x68, 0, 0x00},
        {X600, 10000, "FF 7F FF 7F 40 40 40", 0x00, 0x00, 1, 0x36},
        {X600, -10000, "00 FF 7F FF 40 00 7F", 0x02, 0x02, 0, 0x02},
        {X800, 10000, "FF 7F FF 7F 40 40 40", 0x11, 0x11, 0, 0x1E},
        {X800, -10000, "00 FF 7F FF 40 00 7F", 0x12, 0x12, 0, 0x02},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (int i = 0; i < 12; i++) Channels[i] = c.value;
        start(PROTOCOL_MJXQ, {c.format});
        auto sent = calls(23, c.format);
        ASSERT_EQ(sent.size(), 21u);
        // Index 0 is the first bind packet and index 20 the first data packet, sent on call 23.
        // Byte 10 may differ between them, byte 11 may not.
        Bytes bind = packet(sent[0], c.format), data = packet(sent[20], c.format);
        ASSERT_EQ(data.size(), 16u);
        EXPECT_EQ(hex(Bytes(data.begin(), data.begin() + 7)), c.sticks_trims)
            << c.format << " " << c.value;
        EXPECT_EQ(bind[10], c.bind10) << c.format << " " << c.value;
        EXPECT_EQ(bind[11], c.data11);
        EXPECT_EQ(data[10], c.data10) << c.format << " " << c.value;
        EXPECT_EQ(data[11], c.data11);
        EXPECT_EQ(data[12], 0);
        EXPECT_EQ(data[13], 0);
        EXPECT_EQ(data[14], c.data14) << c.format << " " << c.value;
        EXPECT_EQ(data[15], sum(data, 15));
        EXPECT_EQ(bind[15], sum(bind, 15));
    }
}

// The other channels stay at 0 because the trim rule does not show with all of them at 10000:
// there the trims read 40, where the formula would give (127 - 127) >> 1 = 0.
TEST_F(MjxqTest, AileronAtHalfAndItsTrim) {
    Channels[0] = 5000;  // 5000 * 127 / 10000 = 63
    start(PROTOCOL_MJXQ, {WLH08});
    auto sent = calls(2, WLH08);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].frame.payload[3], 63);
    EXPECT_EQ(sent[0].frame.payload[6], 32);  // (127 - 63) >> 1
}

// A held pan switch sets its bit in 16 packets of every 32.
TEST_F(MjxqTest, PanPulses) {
    Channels[10] = 6000;
    start(PROTOCOL_MJXQ, {H26D});
    auto sent = calls(2 + 63, H26D);
    ASSERT_EQ(sent.size(), 63u);  // 20 bind and 43 data packets: packets 1..63
    // The count runs on from bind to data packets without a restart: the bit is clear in packets 1
    // to 15, set in 16 to 31, clear in 32 to 47 and set in 48 to 63.
    for (unsigned i = 0; i < sent.size(); i++) {
        unsigned count = i + 1;
        EXPECT_EQ(sent[i].raw[10] & 0x04, count & 0x10 ? 0x04 : 0) << count;
    }
}

TEST_F(MjxqTest, CommandsAnswerTheirRow) {
    Model.protocol = PROTOCOL_MJXQ;
    ProtoCmdFn cmds = PROTOCOL_Info(PROTOCOL_MJXQ).cmds;
    ASSERT_NE(cmds, nullptr);
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 12);
    EXPECT_EQ(cmds(PCMD_DEFAULT_CHANNELS), 12);
    EXPECT_EQ(cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(cmds(PCMD_MODULE_CHECK), 1);
}

}  // namespace
