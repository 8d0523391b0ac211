/*
 * Drives the GD00X protocol on a virtual clock and compares bus traffic and decoded packets with
 * expected values. A test sets the model and channels, then start_gd works out the address and hop
 * channels on its own and starts the protocol. calls(n) runs the clock to the nth callback and
 * returns the packets sent so far. The first 19 callbacks send bind packets, so the first data
 * packet is the 20th.
 */
#include "tests/protocol/xn297_module_test.h"

namespace {

constexpr uint32_t FIRST_CALL = 500, CALL = 100;

class Gd00xTest : public Xn297ModuleTest {
  protected:
    uint8_t addr[4], hops[4];
    void start_gd() {
        uint32_t s = generator(Model.fixed_id, 4);
        addr[0] = uint8_t(s), addr[1] = uint8_t(s >> 8), addr[2] = 0x12, addr[3] = 0x13;
        // The low two bits of the first address byte pick a base from 0x4C to 0x4F, and the hops
        // step down by 2: an address byte of 0x02 gives 4E, 4C, 4A, 48.
        uint8_t base = uint8_t((addr[0] & 3) | 0x4C);
        for (int b = 0; b < 4; b++) hops[b] = uint8_t(base - 2 * b);
        start(PROTOCOL_GD00X);
    }
    // Counts from the present clock, so it reaches the nth callback only right after start: n = 20
    // runs 500 + 19 * 100 = 2400 ms.
    std::vector<Sent> calls(unsigned n) { return run_ms(FIRST_CALL + CALL * (n - 1)); }
    uint32_t call_ms(unsigned n) const { return started_ms + FIRST_CALL + CALL * (n - 1); }
};

TEST_F(Gd00xTest, SetupBindAndHopping) {
    Model.fixed_id = 0x00C0FFEE;
    start_gd();
    EXPECT_EQ(radio_bus::trace(),
              (Lines{"W 07 70", "W 00 0E", "wait 130", "W 03 03", "W 10 55 0F 71 0C 00", "W 05 02",
                     "S E1", "S E2", "W 07 70", "W 01 00", "W 02 01", "W 06 27", "W 06 27"}));
    EXPECT_EQ(PROTOCOL_Binding(), 2u);
    radio_bus::clear();
    auto sent = calls(19);
    ASSERT_EQ(sent.size(), 19u);
    std::string id = hex(Bytes(addr, addr + 4));
    for (unsigned i = 0; i < 19; i++) {
        EXPECT_EQ(sent[i].payload(), "AA " + id + " DC 05 DC 05 DC 05 08 00 00 00") << i;
        EXPECT_EQ(sent[i].ms, call_ms(1 + i));
        EXPECT_EQ(hex(sent[i].frame.address), "CC CC CC CC CC");
        EXPECT_TRUE(sent[i].frame.crc_ok);
    }
    // Bind packets never retune: the channel stays the set-up's 2.
    EXPECT_EQ(sent[0].channel, -1);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    // The 20th call ends the bind and already sends data, on the first hop channel.
    sent = run_ms(CALL * 6);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    ASSERT_EQ(sent.size(), 25u);
    for (unsigned i = 0; i < 6; i++) {
        EXPECT_EQ(sent[19 + i].channel, hops[i % 4]) << i;
        EXPECT_EQ(sent[19 + i].frame.payload[0], 0x55);
        EXPECT_EQ(sent[19 + i].ms, call_ms(20 + i));
    }
    EXPECT_GE(hops[0], 0x4C);
    EXPECT_LE(hops[0], 0x4F);
}

TEST_F(Gd00xTest, DataPacketsByChannelValues) {
    // The first three fields are little-endian words of 1500 plus value / 20, with channel 1
    // reversed in the first and straight in the third: 5000 gives 1250 (E2 04) and 1750 (D6 06).
    // Values past 10000 either way are held at 1000 or 2000, and a positive channel 5 adds 0x04 to
    // byte 11.
    struct Case {
        int32_t ch1, thr, ch5;
        const char *bytes5_14;
    } cases[] = {
        {0, 0, 0, "DC 05 DC 05 DC 05 08 00 00 00"},
        {-10000, 10000, 1, "D0 07 D0 07 E8 03 0C 00 00 00"},
        {10000, -10000, -1, "E8 03 E8 03 D0 07 08 00 00 00"},
        {-20000, 20000, 10000, "D0 07 D0 07 E8 03 0C 00 00 00"},
        {20000, -20000, 0, "E8 03 E8 03 D0 07 08 00 00 00"},
        {5000, 5000, 0, "E2 04 D6 06 D6 06 08 00 00 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        set_channels({c.ch1, 0, c.thr, 0, c.ch5});
        start_gd();
        auto sent = calls(20);
        ASSERT_EQ(sent.size(), 20u);
        const Bytes &p = sent[19].frame.payload;
        EXPECT_EQ(hex(Bytes(p.begin() + 5, p.end())), c.bytes5_14) << c.ch1 << " " << c.thr;
    }
}

TEST_F(Gd00xTest, CommandsAnswerTheirRow) {
    Model.protocol = PROTOCOL_GD00X;
    ProtoCmdFn cmds = PROTOCOL_Info(PROTOCOL_GD00X).cmds;
    ASSERT_NE(cmds, nullptr);
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 5);
    EXPECT_EQ(cmds(PCMD_DEFAULT_CHANNELS), 5);
    EXPECT_EQ(cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(cmds(PCMD_GET_OPTIONS), 0);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(cmds(PCMD_MODULE_CHECK), 1);
}

}  // namespace
