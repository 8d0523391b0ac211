/*
 * Tests of the CX10 protocol across its formats, against a simulated radio and clock. start_cx10
 * recomputes the expected identity and hop channels from Model.fixed_id, so that ID must be set
 * before it, and calls(n) advances to the nth protocol call. In most formats call 1 sends nothing,
 * calls 2 to 5 send bind packets, call 6 ends the bind silently and call 7 sends the first data
 * packet, so calls(7) yields 5 packets and sent[4] is the one under test. BLUE_A instead
 * alternates sending and listening until a scripted answer says it is bound.
 */
#include "tests/protocol/xn297_module_test.h"

namespace {

enum Format : int16_t { GREEN, BLUE_A, DM007, Q282, JC3015_1, JC3015_2, MK33041, Q242 };
// Protocol microseconds, which pass as the same number of milliseconds on the test clock.
constexpr uint32_t FIRST_CALL = 500, PERIOD = 1316, BLUE_A_PERIOD = 6000;

class Cx10Test : public Xn297ModuleTest {
  protected:
    uint8_t txid[4], chans[4];

    void start_cx10(int16_t format) {
        // txid from the generator after four zero steps: bits 31..24, 23..16 modulo 48, 15..8,
        // 7..0; hop channels from the first two.
        uint32_t s = generator(Model.fixed_id, 4);
        txid[0] = uint8_t(s >> 24), txid[1] = uint8_t(((s >> 16) & 0xFF) % 48);
        txid[2] = uint8_t(s >> 8), txid[3] = uint8_t(s);
        // The hops lie in separate bands: 3..18, 22..37, 45..60 and 64..66. With txid[0] = 0xA7
        // and txid[1] = 0x2C they are 7 + 3 = 10, 10 + 22 = 32, 12 + 45 = 57 and 2 + 64 = 66.
        chans[0] = uint8_t((txid[0] & 0x0F) + 3), chans[1] = uint8_t((txid[0] >> 4) + 22);
        chans[2] = uint8_t((txid[1] & 0x0F) + 45), chans[3] = uint8_t((txid[1] >> 4) + 64);
        start(PROTOCOL_CX10, {format});
    }
    std::string id() const { return hex(Bytes(txid, txid + 4)); }
    uint32_t call_ms(unsigned n, uint32_t period = PERIOD) const {
        return started_ms + FIRST_CALL + period * (n - 1);
    }
    // BLUE_A tests must pass their own period: with the default, calls(2) would stop at 1816 ms,
    // long before the second call at 6500 ms.
    std::vector<Sent> calls(unsigned n, uint32_t period = PERIOD) {
        return run_ms(FIRST_CALL + period * (n - 1));
    }
};

TEST_F(Cx10Test, SetupProgramsTheSharedAddressBothWays) {
    start_cx10(GREEN);
    // Receive address CC x 5 whitened from its far end: CC^85, CC^EA, CC^4B, CC^B1, CC^E3.
    EXPECT_EQ(radio_bus::trace(), (Lines{"W 07 70",
                                         "W 00 0E",
                                         "wait 130",
                                         "W 03 03",
                                         "W 10 55 0F 71 0C 00",
                                         "W 03 03",
                                         "W 0A 49 26 87 7D 2F",
                                         "S E1",
                                         "S E2",
                                         "W 07 70",
                                         "W 01 00",
                                         "W 02 01",
                                         "W 11 0F",
                                         "W 05 02",
                                         "W 06 07",
                                         "W 06 07",
                                         "W 06 07",
                                         "R 1D FF",
                                         "S 50 73",
                                         "R 1D FF",
                                         "W 1C 00",
                                         "W 1D 00"}));
    // Four bind packets of 1316 µs are 5264 µs, given in whole milliseconds.
    EXPECT_EQ(PROTOCOL_Binding(), 5u);
}

TEST_F(Cx10Test, FourBindPacketsOnChannelTwoThenOnePacketPerHop) {
    start_cx10(GREEN);
    auto sent = calls(5);
    ASSERT_EQ(sent.size(), 4u);
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(sent[i].payload(), "AA " + id() + " DC 05 DC 05 DC 05 DC 05 00 00") << i;
        EXPECT_EQ(sent[i].channel, 2);
        EXPECT_EQ(sent[i].ms, call_ms(2 + i));
        EXPECT_EQ(hex(sent[i].frame.address), "CC CC CC CC CC");
        EXPECT_TRUE(sent[i].frame.crc_ok);
    }
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    sent = run_ms(PERIOD);  // call 6 ends the bind without sending
    EXPECT_EQ(sent.size(), 4u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Calls 7 to 11. Five data packets, one more than there are hops, show the return to the first
    // channel.
    sent = run_ms(PERIOD * 5);
    ASSERT_EQ(sent.size(), 9u);
    for (unsigned i = 0; i < 5; i++) {
        EXPECT_EQ(sent[4 + i].channel, chans[i % 4]) << i;
        EXPECT_EQ(sent[4 + i].ms, call_ms(7 + i));
        EXPECT_EQ(sent[4 + i].frame.payload[0], 0x55);
    }
}

// Without a fixed ID every transmitter has the same identity; txid[1] stays below 48, so the
// fourth hop is 64..66.
TEST_F(Cx10Test, IdentityAndHopChannels) {
    for (uint32_t fixed : {0u, 1u, 0xFFFFFFFFu, 123456u}) {
        headless::reset();
        SetUp();
        Model.fixed_id = fixed;
        start_cx10(GREEN);
        auto sent = calls(7);
        ASSERT_EQ(sent.size(), 5u);
        EXPECT_EQ(hex(Bytes(sent[0].frame.payload.begin() + 1, sent[0].frame.payload.begin() + 5)),
                  id());
        EXPECT_EQ(sent[4].channel, chans[0]);
        EXPECT_LT(txid[1], 48);
        EXPECT_GE(chans[3], 64);
        EXPECT_LE(chans[3], 66);
    }
    // These two formats hop over fixed channels two apart, 70..76 and 72..78, whatever the
    // identity. Ten calls give four data packets, one full round.
    for (auto [format, first] : {std::pair{Q282, 70}, std::pair{Q242, 72}}) {
        headless::reset();
        SetUp();
        start_cx10(format);
        auto sent = calls(10);
        ASSERT_EQ(sent.size(), 8u);
        for (int i = 0; i < 4; i++) EXPECT_EQ(sent[4 + i].channel, first + 2 * i);
    }
}

TEST_F(Cx10Test, DataPacketsByFormat) {
    // The channel values are 16-bit, low byte first, from 1000 (E8 03) through 1500 (DC 05) to
    // 2000 (D0 07); a reversed channel shows E8 03 at +100 %. The fourth value also carries a
    // switch in its high byte: E8 13 is 1000 with 0x1000 added. The bytes after the values hold
    // rate and switches, and values beyond ±100 % are expected to give the same packet as the
    // limit.
    struct Case {
        int16_t format;
        int32_t value;           // every channel
        const char *after_txid;  // bytes 5.. of the first data packet
    } cases[] = {
        {GREEN, 0, "DC 05 DC 05 DC 05 DC 05 00 00"},
        {GREEN, 10000, "D0 07 E8 03 D0 07 E8 13 02 00"},
        {GREEN, -10000, "E8 03 D0 07 E8 03 D0 07 00 00"},
        {GREEN, 15000, "D0 07 E8 03 D0 07 E8 13 02 00"},
        {GREEN, -15000, "E8 03 D0 07 E8 03 D0 07 00 00"},
        {BLUE_A, 0, "FF FF FF FF DC 05 DC 05 DC 05 DC 05 10 00"},
        {BLUE_A, 10000, "FF FF FF FF D0 07 E8 03 D0 07 E8 13 0A 00"},
        {DM007, 0, "DC 05 DC 05 DC 05 DC 05 00 00"},
        {DM007, 10000, "E8 03 E8 03 D0 07 E8 13 06 06"},
        {DM007, -10000, "D0 07 D0 07 E8 03 D0 07 00 00"},
        {Q282, 0, "DC 05 DC 05 DC 05 DC 05 03 00 10 10 AA AA 00 00"},
        {Q282, 10000, "E8 03 E8 03 D0 07 D0 17 83 FF 10 10 AA AA 00 00"},
        {JC3015_1, 0, "DC 05 DC 05 DC 05 DC 05 00 00"},
        {JC3015_1, 10000, "E8 03 D0 07 D0 07 E8 13 02 18"},
        {JC3015_2, 10000, "E8 03 D0 07 D0 07 E8 03 02 18"},
        {MK33041, 0, "DC 05 DC 05 DC 05 DC 05 00 00"},
        {MK33041, 10000, "D0 07 D0 07 D0 07 E8 13 86 21"},
        {MK33041, -10000, "E8 03 E8 03 E8 03 D0 07 00 00"},
        {Q242, 0, "DC 05 DC 05 DC 05 DC 05 02 00 10 10 00 00 00 00"},
        {Q242, 10000, "E8 03 E8 03 D0 07 D0 17 82 DF 10 10 00 00 00 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (int i = 0; i < 12; i++) Channels[i] = c.value;
        start_cx10(c.format);
        if (c.format == BLUE_A) {
            // No answer yet: the handshake goes on, and the bind packet shows the layout.
            radio_bus::script_reads(NRF24L01, 0x07, {0x0E});
            // The second call sends the bind packet, which already carries the channel values.
            // Bytes 5..8 are FF until an answer fills them; they push the values to bytes 9..16
            // and the flags to 17 and 18.
            auto sent = calls(2, BLUE_A_PERIOD);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].payload(), "AA " + id() + " " + c.after_txid) << c.value;
            continue;
        }
        auto sent = calls(7);
        ASSERT_EQ(sent.size(), 5u) << c.format;
        EXPECT_EQ(sent[4].payload(), "55 " + id() + " " + c.after_txid)
            << c.format << " " << c.value;
    }
}

TEST_F(Cx10Test, RateAndSwitchThresholds) {
    // The rate in byte 13 changes from 1 to 2 at exactly 5000, which the cases 4999 and 5000 pin
    // down; Q282 and Q242 keep their resting value there. Channel 6 of JC3015_2 has three
    // positions: 3000 sets 0x10 in byte 12 (0x05 becomes 0x15), while 6000 clears it and sets 0x10
    // in byte 14 instead.
    struct Case {
        int16_t format;
        int channel;  // 0-based
        int32_t value;
        int byte;
        uint8_t expected;
    } cases[] = {
        {GREEN, 4, 3000, 13, 1},       {GREEN, 4, 6000, 13, 2},       {GREEN, 4, 4999, 13, 1},
        {GREEN, 4, 5000, 13, 2},       {GREEN, 4, 0, 13, 0},          {Q282, 4, 3000, 13, 0x03},
        {Q242, 4, 6000, 13, 0x02},     {JC3015_2, 5, 6000, 12, 0x05}, {JC3015_2, 5, 6000, 14, 0x10},
        {JC3015_2, 5, 3000, 12, 0x15}, {JC3015_2, 5, 3000, 14, 0x00}, {Q282, 7, 1, 14, 0x21},
        {Q242, 7, 1, 14, 0x10},        {Q242, 6, 1, 14, 0x01},        {GREEN, 5, 1, 12, 0x15},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Channels[c.channel] = c.value;
        start_cx10(c.format);
        auto sent = calls(7);
        ASSERT_EQ(sent.size(), 5u);
        EXPECT_EQ(sent[4].frame.payload.at(c.byte), c.expected)
            << c.format << " ch" << c.channel + 1 << "=" << c.value;
    }
}

// "Blue-A" sends a bind packet and listens, until the model answers with byte 9 = 1; bytes 5..8
// and 18 of later packets are what the answer held.
TEST_F(Cx10Test, BlueAHandshakeLastsUntilTheModelAnswers) {
    // Byte 9 of wait_answer stays 0, so the first answer must not end the bind although its bytes
    // 5..8 and 18 are taken over. The two answers differ in all of these bytes, to show which one
    // a packet copied from.
    Bytes wait_answer(19, 0), bound_answer(19, 0);
    for (int i = 0; i < 4; i++) wait_answer[5 + i] = uint8_t(0x11 * (i + 1));
    for (int i = 0; i < 4; i++) bound_answer[5 + i] = uint8_t(0x11 * (i + 5));
    wait_answer[18] = 0x5A;
    bound_answer[9] = 1;
    bound_answer[18] = 0x6B;
    // Status reads in order: 0x0E means nothing received, so a bind packet is sent, and 0x40 means
    // a packet is waiting, so it is read. The two answers are queued back to back in the same
    // order for the payload reads.
    radio_bus::script_reads(NRF24L01, 0x07, {0x0E, 0x40, 0x0E, 0x40});
    Bytes answers = xn297_frames::receive_bytes(wait_answer, 5);
    Bytes second = xn297_frames::receive_bytes(bound_answer, 5);
    answers.insert(answers.end(), second.begin(), second.end());
    radio_bus::script_reads(NRF24L01, 0x61, answers);

    start_cx10(BLUE_A);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    // Removes the set-up from the record; the scripted reads are still needed after it.
    radio_bus::clear();
    auto sent = calls(2, BLUE_A_PERIOD);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 2);
    // After the packet: a 300 µs wait, then the chip listens with the XN297 CRC.
    Lines t = radio_bus::trace();
    ASSERT_GE(t.size(), 9u);
    // Only the end of the trace matters here: the switch from sending to listening comes after the
    // packet.
    Lines tail(t.end() - 9, t.end());
    EXPECT_EQ(tail, (Lines{"wait 300", "W 00 08", "S E2", "W 07 70", "W 07 70", "W 00 0F",
                           "W 00 0F", "wait 130", "W 00 03"}));

    // Calls 3 and 4. The total grows by one only, as a call that reads an answer sends nothing.
    sent = run_ms(BLUE_A_PERIOD * 2);  // the first answer, then another bind packet
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(hex(Bytes(sent[1].frame.payload.begin() + 5, sent[1].frame.payload.begin() + 9)),
              "11 22 33 44");
    EXPECT_EQ(sent[1].frame.payload[18], 0x5A);
    EXPECT_NE(PROTOCOL_Binding(), 0u);

    // Calls 5 and 6 are both silent, so the total stays at 2.
    sent = run_ms(BLUE_A_PERIOD * 2);  // the bound answer; the call after ends the bind
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Call 7 sends the first data packet, on the first hop and with the contents of the second
    // answer.
    sent = run_ms(BLUE_A_PERIOD);
    ASSERT_EQ(sent.size(), 3u);
    const Bytes &data = sent[2].frame.payload;
    EXPECT_EQ(data[0], 0x55);
    EXPECT_EQ(hex(Bytes(data.begin() + 5, data.begin() + 9)), "55 66 77 88");
    EXPECT_EQ(data[18], 0x6B);
    EXPECT_EQ(sent[2].channel, chans[0]);
    EXPECT_EQ(sent[2].ms, call_ms(7, BLUE_A_PERIOD));
}

TEST_F(Cx10Test, CommandsAnswerTheirRow) {
    Model.protocol = PROTOCOL_CX10;
    ProtoCmdFn cmds = PROTOCOL_Info(PROTOCOL_CX10).cmds;
    ASSERT_NE(cmds, nullptr);
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 12);
    EXPECT_EQ(cmds(PCMD_DEFAULT_CHANNELS), 5);
    EXPECT_EQ(cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(cmds(PCMD_STOP), 1);
}

TEST_F(Cx10Test, EveryStartResetsTheHopIndex) {
    start_cx10(GREEN);
    // Three data packets go out on chans[0..2], leaving the hop index at 3. If the bind command
    // kept it, the first data packet below would be on chans[3].
    calls(9);
    radio_bus::clear();
    started_ms = CLOCK_getms();
    CX10_Cmds(PCMD_BIND);
    auto sent = calls(7);
    ASSERT_EQ(sent.size(), 5u);
    // payload() is hex text, so this compares the first digit of the bind packet's leading AA; a
    // data packet would begin with '5'.
    EXPECT_EQ(sent[0].payload()[0], 'A');
    EXPECT_EQ(sent[4].channel, chans[0]);
}

}  // namespace
