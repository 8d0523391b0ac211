/*
 * Checks four variants of the H8_3D protocol through bus traces and decoded packets on a virtual
 * clock. start_h8 sets the variant's callback period before it starts the protocol, because calls
 * and call_ms turn callback numbers into times with it. The tests rely on one silent callback, ten
 * bind packets, one silent callback that ends the bind, and then data, so calls(13) returns 11
 * packets and sent[10] is the first data packet.
 */
#include "tests/protocol/xn297_module_test.h"

namespace {

// The values are passed to start as the protocol's format option, so their order matters.
enum Format : int16_t { H8_3D, H20H, H20_MINI, H30_MINI };
constexpr uint32_t FIRST_CALL = 500;

class H83dTest : public Xn297ModuleTest {
  protected:
    uint32_t period = 1800;
    // Must follow start_h8: with H20H the 13th callback falls at 500 + 12 * 9340 = 112580 ms.
    std::vector<Sent> calls(unsigned n) { return run_ms(FIRST_CALL + period * (n - 1)); }
    uint32_t call_ms(unsigned n) const { return started_ms + FIRST_CALL + period * (n - 1); }
    void start_h8(int16_t format) {
        period = format == H8_3D ? 1800 : format == H20H ? 9340 : 3100;
        start(PROTOCOL_H8_3D, {format});
    }
    // "H8 3D": txid from the generator, bits 31..24 first; channel a from its nibbles.
    static Bytes generated_txid(uint32_t fixed_id) {
        uint32_t s = generator(fixed_id, 4);
        return {uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)};
    }
    // Gives each ID byte its own band of 15 channels, so the four never collide and rise in order:
    // 0xD1 in place 2 gives 30 + (13 + 1) % 15 + 6 = 50, the top of the band 36 to 50.
    static Bytes generated_channels(const Bytes &txid) {
        Bytes c;
        for (int a = 0; a < 4; a++)
            c.push_back(uint8_t(15 * a + ((txid[a] >> 4) + (txid[a] & 0x0F)) % 15 + 6));
        return c;
    }
};

TEST_F(H83dTest, SetupOnTheBindAddress) {
    for (int16_t format : {H8_3D, H20H}) {
        // The framework runs SetUp once per test, so a loop over cases has to reset the state and
        // call it by hand.
        headless::reset();
        SetUp();
        start_h8(format);
        // Both formats expect the same set-up trace; what differs is the address they then send
        // on.
        EXPECT_EQ(radio_bus::trace(),
                  (Lines{"W 07 70", "W 00 0E", "wait 130", "W 03 03", "W 10 55 0F 71 0C 00", "S E1",
                         "S E2", "W 01 00", "W 02 01", "W 03 03", "W 04 00", "W 06 07", "W 06 07",
                         "S 50 73", "W 1C 00", "W 1D 01", "S 50 73"}));
        EXPECT_EQ(PROTOCOL_Binding(), 18u);
        auto sent = calls(2);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(hex(sent[0].frame.address), format == H20H ? "EE DD CC BB 11" : "C4 57 09 65 21");
    }
}

// Ten bind packets a period apart; the call after them ends the bind without sending.
TEST_F(H83dTest, BindThenHopping) {
    struct Case {
        int16_t format;
        uint32_t fixed_id;
        Bytes txid, chans;
        uint8_t bind_channel;
    } cases[] = {
        {H8_3D, 0, generated_txid(0), generated_channels(generated_txid(0)), 0},
        {H8_3D, 42, generated_txid(42), generated_channels(generated_txid(42)), 0},
        {H20_MINI, 2, {0xD1, 0xD0, 0x00, 0x00}, {0x3F, 0x42, 0x46, 0x4A}, 0},
        {H30_MINI, 7, {0xCB, 0xCD, 0x04, 0x00}, {0x41, 0x43, 0x46, 0x4A}, 0},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.fixed_id = c.fixed_id;
        start_h8(c.format);
        auto sent = calls(11);
        ASSERT_EQ(sent.size(), 10u);
        // Byte 8 is the low byte of the ID's sum: D1 + D0 = 1A1 leaves A1. Byte 7 is 1 here and 3
        // in a data packet.
        Bytes bind(20, 0);
        bind[0] = 0x13;
        for (int i = 0; i < 4; i++) bind[1 + i] = c.txid[i];
        bind[7] = 1;
        bind[8] = sum(c.txid, 4);
        for (unsigned i = 0; i < 10; i++) {
            EXPECT_EQ(sent[i].payload(), hex(bind)) << c.format << " " << i;
            EXPECT_EQ(sent[i].channel, c.chans[0]);
            EXPECT_EQ(sent[i].ms, call_ms(2 + i));
            EXPECT_TRUE(sent[i].frame.crc_ok);
        }
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        run_ms(period);
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        // Callbacks 13 to 18 send one data packet each, added to the ten bind packets still in the
        // log.
        sent = run_ms(period * 6);
        ASSERT_EQ(sent.size(), 16u);
        for (unsigned i = 0; i < 6; i++) {
            const Bytes &p = sent[10 + i].frame.payload;
            EXPECT_EQ(sent[10 + i].channel, c.chans[i % 4]) << c.format << " " << i;
            // Byte 5 holds the hop's index, so it has to move together with the channel.
            EXPECT_EQ(p[5], i % 4);
            EXPECT_EQ(p[6], 8);
            EXPECT_EQ(p[7], 3);
            EXPECT_EQ(sent[10 + i].ms, call_ms(13 + i));
        }
    }
}

// "H20H" binds on channel 73 and then sends eight packets on each of its two channels, the
// packet counter running down in byte 6.
TEST_F(H83dTest, H20hEightPacketsPerChannel) {
    Model.fixed_id = 4;  // row 1
    start_h8(H20H);
    auto sent = calls(11);
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[0].payload(), "14 5C 2B 60 00 00 00 01 E7 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(sent[0].channel, 73);
    // Callback 12 ends the bind and 13 to 32 send 20 packets, enough to show both channels and the
    // return to the first after 16.
    sent = run_ms(9340 * 21);
    ASSERT_EQ(sent.size(), 30u);
    for (unsigned i = 0; i < 20; i++) {
        const Sent &s = sent[10 + i];
        bool second = (i % 16) >= 8;
        EXPECT_EQ(s.channel, second ? 0x3C : 0x4A) << i;
        EXPECT_EQ(s.frame.payload[5], second ? 1 : 0) << i;
        // Runs from 8 down to 1 and starts again at 8 when the channel changes, at i = 8 and i =
        // 16.
        EXPECT_EQ(s.frame.payload[6], 8 - i % 8) << i;
    }
}

TEST_F(H83dTest, DataPacketsByFormatAndChannelValues) {
    // Values beyond 10000 encode like 10000. H30_MINI turns bytes 11 and 12 round, so 10000 gives
    // 43 where H8_3D gives BB. With every channel at -10000, byte 18 has 0x08 from channel 11; the
    // further 0x10 appears where bytes 11 and 12 are 43, and is absent for H30_MINI, which has BB
    // there.
    struct Case {
        int16_t format;
        int32_t value;  // every channel
        const char *bytes9_18;
    } cases[] = {
        {H8_3D, 0, "7F 00 7F 7F 20 20 20 20 04 00"},
        {H8_3D, 10000, "FF BC BB BB 20 20 20 20 3D C4"},
        {H8_3D, -10000, "00 3C 43 43 20 20 20 20 04 18"},
        {H8_3D, 15000, "FF BC BB BB 20 20 20 20 3D C4"},
        {H8_3D, -15000, "00 3C 43 43 20 20 20 20 04 18"},
        {H20_MINI, 10000, "FF BC BB BB 20 20 20 20 3D C4"},
        {H30_MINI, 10000, "FF BC 43 43 20 20 20 20 3D C4"},
        {H30_MINI, -10000, "00 3C BB BB 20 20 20 20 04 08"},
        {H20H, 0, "7F 7F 7F 7F 20 20 40 40 04 00"},
        {H20H, 10000, "BB BB BB BB 20 20 40 40 3D C4"},
        {H20H, -10000, "43 43 43 43 20 20 40 40 04 18"},
        {H20H, 15000, "BB BB BB BB 20 20 40 40 3D C4"},
        {H20H, -15000, "43 43 43 43 20 20 40 40 04 18"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (int i = 0; i < 11; i++) Channels[i] = c.value;
        start_h8(c.format);
        auto sent = calls(13);
        ASSERT_EQ(sent.size(), 11u);
        const Bytes &p = sent[10].frame.payload;
        ASSERT_EQ(p.size(), 20u);
        EXPECT_EQ(hex(Bytes(p.begin() + 9, p.begin() + 19)), c.bytes9_18)
            << c.format << " " << c.value;
        // The checksum covers bytes 9 to 18, taken as the difference of two sums from the start:
        // for H8_3D at 0 those bytes add up to 0x201, so byte 19 is 01.
        EXPECT_EQ(p[19], uint8_t(sum(p, 19) - sum(p, 9)));
    }
}

TEST_F(H83dTest, SticksAndGestures) {
    // H8_3D has a dead zone round the rudder centre: 166 either way gives 0, while 167 gives 129
    // and -167 gives 2. H20H centres on 127 instead. The gesture bit in byte 18 needs all four
    // sticks in place, so raising the throttle to -9000 is enough to lose 0x20.
    struct Case {
        int16_t format;
        int32_t ail, ele, thr, rud;
        int byte;
        uint8_t expected;
    } cases[] = {
        {H8_3D, 0, 0, 0, 167, 10, 129},
        {H8_3D, 0, 0, 0, 166, 10, 0},
        {H8_3D, 0, 0, 0, -167, 10, 2},
        {H8_3D, 0, 0, 0, -166, 10, 0},
        {H30_MINI, -10000, 0, 0, 0, 12, 187},
        {H20H, 0, 0, 0, 165, 10, 127},
        {H20H, 0, 0, 0, -166, 10, 126},
        // Throttle down, rudder right, elevator down, aileron right.
        {H8_3D, 10000, -10000, -10000, 10000, 18, 0x20},
        {H8_3D, 10000, -10000, -9000, 10000, 18, 0x00},  // throttle 12 is not down
        {H20H, 10000, -10000, -10000, 10000, 18, 0x20},
        {H20H, -10000, -10000, -10000, 0, 18, 0x00},  // rudder centre 127
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        set_channels({c.ail, c.ele, c.thr, c.rud});
        start_h8(c.format);
        auto sent = calls(13);
        ASSERT_EQ(sent.size(), 11u);
        EXPECT_EQ(sent[10].frame.payload[c.byte], c.expected)
            << c.format << " " << c.ail << " " << c.ele << " " << c.thr << " " << c.rud;
    }
}

TEST_F(H83dTest, SwitchFlags) {
    // Each row moves one channel from a rest state of a = 0x04 and b = 0, so the added bit belongs
    // to that channel: 0x0C is 0x04 plus 0x08 for channel 5. Channel 11 has three positions and
    // must pass 5000 either way: 5001 sets 0x04 in b, 5000 sets nothing.
    struct Case {
        int channel;  // 1-based
        int32_t value;
        uint8_t a, b;
    } cases[] = {{5, 1, 0x0C, 0},        {6, 1, 0x05, 0},     {9, 1, 0x14, 0},
                 {10, 1, 0x24, 0},       {7, 1, 0x04, 0x40},  {8, 1, 0x04, 0x80},
                 {11, 5001, 0x04, 0x04}, {11, 5000, 0x04, 0}, {11, -5001, 0x04, 0x08}};
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Channels[2] = 10000;  // no gesture
        Channels[c.channel - 1] = c.value;
        start_h8(H8_3D);
        auto sent = calls(13);
        ASSERT_EQ(sent.size(), 11u);
        EXPECT_EQ(sent[10].frame.payload[17], c.a) << c.channel;
        EXPECT_EQ(sent[10].frame.payload[18], c.b) << c.channel;
    }
}

TEST_F(H83dTest, CommandsAnswerTheirRow) {
    Model.protocol = PROTOCOL_H8_3D;
    ProtoCmdFn cmds = PROTOCOL_Info(PROTOCOL_H8_3D).cmds;
    ASSERT_NE(cmds, nullptr);
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 11);
    EXPECT_EQ(cmds(PCMD_DEFAULT_CHANNELS), 11);
    EXPECT_EQ(cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(cmds(PCMD_STOP), 1);
}

}  // namespace
