/*
 * Tests of the CG023 protocol and its YD829 variant against a simulated radio and clock. start_cg
 * picks the format and its period, calls(n) advances the clock to the nth protocol call, and the
 * recorded packets are compared with expected channels, times and bytes. Call 1 sends nothing,
 * calls 2 to 21 send the bind packets, call 22 ends the bind silently and call 23 sends the first
 * data packet. That is why calls(23) yields 21 packets and sent[20] is the data packet under test.
 */
#include "tests/protocol/xn297_module_test.h"

namespace {

enum Format : int16_t { CG023, YD829 };
constexpr uint32_t FIRST_CALL = 500;

class Cg023Test : public Xn297ModuleTest {
  protected:
    // In protocol microseconds, each of which passes as one millisecond of the test clock, while
    // PROTOCOL_Binding() still answers in real milliseconds.
    uint32_t period = 8200;
    void start_cg(int16_t format, int16_t dyn_trims = 0) {
        period = format == YD829 ? 4100 : 8200;
        start(PROTOCOL_CG023, {format, dyn_trims});
    }
    // n counts from 1. For CG023, calls(21) advances 500 + 8200 * 20 = 164500 ms.
    std::vector<Sent> calls(unsigned n) { return run_ms(FIRST_CALL + period * (n - 1)); }
    uint32_t call_ms(unsigned n) const { return started_ms + FIRST_CALL + period * (n - 1); }
    // The CRC-32 the identity comes from: of the fixed ID's bytes, or of the two records.
    static uint32_t id_crc() {
        // Without a fixed ID the whole of both records counts, so the expected value must be taken
        // while Model holds what the protocol saw at its start.
        if (!Model.fixed_id)
            return Crc(&Model, sizeof Model) + Crc(&Transmitter, sizeof Transmitter);
        uint8_t b[4];
        // Lowest byte first: 0x01020304 is hashed as 04 03 02 01, whatever the host's byte order.
        for (int i = 0; i < 4; i++) b[i] = uint8_t(Model.fixed_id >> (8 * i));
        return Crc(b, 4);
    }
    static uint8_t txid0(uint32_t c) {
        // Six checksum bits with bit 7 set give 0x80..0xBF. Low bits of 0x2A would give 0xAA, so
        // that one value moves to 0xAB.
        uint8_t t = uint8_t((c & 0x3F) | 0x80);
        return t == 0xAA ? 0xAB : t;
    }
};

TEST_F(Cg023Test, SetupAndBindOnChannel45) {
    Model.fixed_id = 0x01020304;
    start_cg(CG023);
    EXPECT_EQ(radio_bus::trace(),
              (Lines{"W 07 70", "W 00 0E", "wait 130", "W 03 03", "W 10 55 0F 71 0C 00", "S E1",
                     "S E2", "W 07 70", "W 01 00", "W 02 01", "W 06 07", "W 06 07", "W 06 07",
                     "R 1D FF", "S 50 73", "R 1D FF", "W 1C 00", "W 1D 00"}));
    EXPECT_EQ(PROTOCOL_Binding(), 164u);  // 20 packets of 8200 µs
    uint32_t c = id_crc();
    uint8_t t0 = txid0(c), t1 = uint8_t(c >> 8);
    auto sent = calls(21);
    ASSERT_EQ(sent.size(), 20u);
    for (unsigned i = 0; i < 20; i++) {
        EXPECT_EQ(sent[i].payload(),
                  hex({0xAA, t0, t1, 0, 0, 0x7F, 0, 0x7F, 0x7F, 0x20, 0x20, 0x40, 0x40, 0x40, 0}))
            << i;
        EXPECT_EQ(sent[i].channel, 45);
        EXPECT_EQ(sent[i].ms, call_ms(2 + i));
        EXPECT_EQ(hex(sent[i].frame.address), "26 A8 67 35 CC");
        EXPECT_TRUE(sent[i].frame.crc_ok);
    }
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    // Calls 22, 23 and 24: one silent, then two data packets, hence 22 in total.
    sent = run_ms(period * 3);  // the call after the last bind packet ends the bind
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    ASSERT_EQ(sent.size(), 22u);
    for (int i = 20; i < 22; i++) {
        EXPECT_EQ(sent[i].channel, t0 - 125);
        EXPECT_EQ(sent[i].frame.payload[0], 0x55);
    }
    EXPECT_EQ(sent[20].ms, call_ms(23));
}

TEST_F(Cg023Test, IdentityFromTheFixedIdOrTheRecords) {
    // A fixed ID whose checksum gives 0xAA: sent as 0xAB, on data channel 0xAB - 125 = 46.
    uint32_t aa_id = 1;
    // About one ID in 64 has the low bits 0x2A. id_crc reads Model, so each candidate has to be
    // stored there before it is tested.
    for (;; aa_id++) {
        Model.fixed_id = aa_id;
        if ((id_crc() & 0x3F) == 0x2A) break;
    }
    for (uint32_t fixed : {0u, 7u, aa_id}) {
        headless::reset();
        SetUp();
        Model.fixed_id = fixed;
        start_cg(CG023);
        uint32_t c = id_crc();
        auto sent = calls(23);
        ASSERT_EQ(sent.size(), 21u);
        EXPECT_EQ(sent[20].frame.payload[1], txid0(c)) << fixed;
        EXPECT_EQ(sent[20].frame.payload[2], uint8_t(c >> 8)) << fixed;
        EXPECT_EQ(sent[20].channel, txid0(c) - 125);
        // The first identity byte sets the range: 0x80 - 125 = 3 and 0xBF - 125 = 66.
        EXPECT_GE(sent[20].channel, 3);
        EXPECT_LE(sent[20].channel, 66);
        if (fixed == aa_id) {
            EXPECT_EQ(sent[20].frame.payload[1], 0xAB);
            EXPECT_EQ(sent[20].channel, 46);
        }
    }
}

TEST_F(Cg023Test, DataPacketsByFormatAndChannelValues) {
    // Full deflection is 60 steps. Byte 6 holds sign and magnitude, 0x80 + 60 = 0xBC; bytes 7 and
    // 8 move around 0x7F, 127 - 60 = 0x43 and 127 + 60 = 0xBB, and YD829 turns byte 8 the other
    // way. With dyn_trims 1, bytes 10 to 12 follow the channels too: 0x20 goes to 0x30 or 0x10,
    // and 0x40 to 0x20 or 0x60.
    struct Case {
        int16_t format, dyn_trims;
        int32_t value;  // every channel
        const char *bytes5_14;
    } cases[] = {
        {CG023, 0, 0, "7F 00 7F 7F 20 20 40 40 40 00"},
        {CG023, 0, 10000, "FF BC 43 BB 20 20 40 40 5F 00"},
        {CG023, 0, -10000, "00 3C BB 43 20 20 40 40 40 00"},
        // Beyond the limits the values are those of ±100 %: throttle at -150 % stays at 0.
        {CG023, 0, 15000, "FF BC 43 BB 20 20 40 40 5F 00"},
        {CG023, 0, -15000, "00 3C BB 43 20 20 40 40 40 00"},
        {CG023, 1, 0, "7F 00 7F 7F 20 20 40 40 40 00"},
        {CG023, 1, 10000, "FF BC 43 BB 20 30 20 20 5F 00"},
        {CG023, 1, -10000, "00 3C BB 43 20 10 60 60 40 00"},
        {CG023, 1, -30000, "00 3C BB 43 20 10 60 60 40 00"},
        {YD829, 0, 0, "7F 00 7F 7F 20 20 40 40 08 00"},
        {YD829, 0, 10000, "FF BC 43 43 20 20 40 40 E9 00"},
        {YD829, 0, -10000, "00 3C BB BB 20 20 40 40 08 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (int i = 0; i < 9; i++) Channels[i] = c.value;
        start_cg(c.format, c.dyn_trims);
        auto sent = calls(23);
        ASSERT_EQ(sent.size(), 21u);
        const Bytes &p = sent[20].frame.payload;
        EXPECT_EQ(hex(Bytes(p.begin() + 5, p.end())), c.bytes5_14)
            << c.format << " " << c.dyn_trims << " " << c.value;
    }
}

TEST_F(Cg023Test, RudderAndFlagBits) {
    // Byte 13 rests at 0x40 for CG023 and 0x08 for YD829, and a positive switch channel adds its
    // own bit, except channel 5 in YD829. Rudder +1 sets just the sign bit, and -1 is expected as
    // 1, not 0.
    struct Case {
        int16_t format;
        int channel;  // 1-based
        int32_t value;
        int byte;
        uint8_t expected;
    } cases[] = {
        {CG023, 4, 1, 6, 128},   {CG023, 4, -1, 6, 1},    {CG023, 4, -10000, 6, 60},
        {CG023, 5, 1, 13, 0x50}, {CG023, 6, 1, 13, 0x41}, {CG023, 7, 1, 13, 0x48},
        {CG023, 8, 1, 13, 0x44}, {CG023, 9, 1, 13, 0x42}, {YD829, 5, 1, 13, 0x08},
        {YD829, 6, 1, 13, 0x09}, {YD829, 7, 1, 13, 0x88}, {YD829, 8, 1, 13, 0x48},
        {YD829, 9, 1, 13, 0x28},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Channels[c.channel - 1] = c.value;
        start_cg(c.format);
        auto sent = calls(23);
        ASSERT_EQ(sent.size(), 21u);
        EXPECT_EQ(sent[20].frame.payload[c.byte], c.expected) << c.format << " ch" << c.channel;
    }
}

TEST_F(Cg023Test, Yd829BindsFasterAndCommandsAnswerTheirRow) {
    start_cg(YD829);
    // 20 bind packets of 4100 µs.
    EXPECT_EQ(PROTOCOL_Binding(), 82u);
    auto sent = calls(3);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].ms - sent[0].ms, 4100u);
    ProtoCmdFn cmds = PROTOCOL_Info(PROTOCOL_CG023).cmds;
    ASSERT_NE(cmds, nullptr);
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 9);
    EXPECT_EQ(cmds(PCMD_DEFAULT_CHANNELS), 9);
    EXPECT_EQ(cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(cmds(PCMD_STOP), 1);
}

}  // namespace
