/*
 * Checks the FQ777 protocol on the NRF24L01 by decoding the raw frames as a receiver would. The
 * fixture derives the data address from the fixed id, starts the protocol and runs the clock.
 * frames() then unpacks the logged payloads, taking the first 60 as bind frames and the rest as
 * data frames. That split relies on the log holding the run from its first bind packet on, and the
 * address relies on the fixed id being set before start_fq().
 */
#include "tests/protocol/xn297_module_test.h"

namespace {

constexpr uint32_t FIRST_CALL = 500, PERIOD = 2000;
const uint8_t BIND_ADDR[5] = {0xE7, 0xE7, 0xE7, 0xE7, 0x67};
// Ten bytes are just enough for the eight payload bytes and the two CRC bytes behind them.
const uint8_t SSV_XOR[10] = {0x80, 0x44, 0x64, 0x75, 0x6C, 0x71, 0x2A, 0x36, 0x7C, 0xF1};
const int HOPS[4] = {77, 67, 39, 7};

// The receiver's side of a frame: control field, payload and CRC read back bit by bit.
struct SsvFrame {
    // Nine bits: payload length in the upper six, the packet id in the next two, the lowest 0.
    // Length 8 with id 1 gives 0x42.
    unsigned control = 0;
    std::vector<uint8_t> payload;
    bool crc_ok = false;
};

// Reads the fields in the order they were sent. Eight payload bytes take 9 + 64 + 16 = 89 bits of
// a 12-byte frame. The payload is not byte-aligned because of the nine control bits, so the bytes
// cannot be compared directly.
SsvFrame unpack(const std::vector<uint8_t> &out, const uint8_t addr[5]) {
    SsvFrame f;
    unsigned pos = 0;
    // Takes the next n bits, highest first, and moves pos on, so the order of the calls is the
    // order of the fields.
    auto bits = [&](unsigned n) {
        unsigned v = 0;
        for (unsigned i = 0; i < n; i++, pos++) v = v << 1 | ((out[pos / 8] >> (7 - pos % 8)) & 1);
        return v;
    };
    f.control = bits(9);
    unsigned len = f.control >> 3;
    for (unsigned i = 0; i < len; i++) f.payload.push_back(uint8_t(bits(8) ^ SSV_XOR[i]));
    unsigned crc = bits(8) ^ SSV_XOR[len];
    crc = crc << 8 | (bits(8) ^ SSV_XOR[len + 1]);
    // The CRC runs over 7 zero bits, the address last byte first, the control field, then the
    // payload.
    std::vector<uint8_t> covered;
    // 40 address bits and 9 control bits make 49. Written as seven bytes they get the 7 leading
    // zero bits by themselves.
    uint64_t head = 0;
    for (int i = 4; i >= 0; i--) head = head << 8 | addr[i];
    head = head << 9 | f.control;
    for (int i = 6; i >= 0; i--) covered.push_back(uint8_t(head >> (8 * i)));
    covered.insert(covered.end(), f.payload.begin(), f.payload.end());
    // The CRC covers the payload with the XOR already taken off; the CRC bytes themselves were
    // unmasked above.
    f.crc_ok = xn297_frames::crc_bits(0x3C18, covered, unsigned(covered.size() * 8)) == crc;
    return f;
}

class Fq777Test : public Xn297ModuleTest {
  protected:
    uint8_t addr[5];
    void start_fq() {
        // Repeats the module's derivation, so Model.fixed_id must have its final value before this
        // call.
        uint32_t s = generator(Model.fixed_id, 4);
        addr[0] = uint8_t(s >> 8), addr[1] = uint8_t(s), addr[2] = 0, addr[3] = 0xE7;
        addr[4] = 0x67;
        start(PROTOCOL_FQ777);
    }
    // Every frame written, each decoded with the address it was sent to.
    std::vector<SsvFrame> frames(bool bind_address_first = true) const {
        std::vector<SsvFrame> result;
        for (const auto &p : radio_bus::payloads(NRF24L01)) {
            // 20 bind packets written three times each are 60 frames. A wrong address here would
            // show up as a failed CRC.
            bool bind = bind_address_first && result.size() < 60;
            result.push_back(unpack(p, bind ? BIND_ADDR : addr));
        }
        return result;
    }
    std::vector<Sent> calls(unsigned n) { return run_ms(FIRST_CALL + PERIOD * (n - 1)); }
};

TEST_F(Fq777Test, SetupOnTheBindAddress) {
    start_fq();
    EXPECT_EQ(radio_bus::trace(),
              (Lines{"W 07 70", "W 00 0E", "wait 130", "W 10 E7 E7 E7 E7 67", "S E1", "S E2",
                     "W 01 00", "W 02 00", "W 03 03", "W 04 00", "W 06 27", "W 06 27", "S 50 73",
                     "W 1C 00", "W 1D 01", "S 50 73"}));
    // 20 bind packets, 2 ms each.
    EXPECT_EQ(PROTOCOL_Binding(), 40u);
}

// 20 bind packets 2 ms apart, each written three times on the next hop channel with its hop
// index as packet id; the 20th moves to the data address and ends the bind.
TEST_F(Fq777Test, BindPacketsThenData) {
    Model.fixed_id = 0xABCDEF;
    start_fq();
    // Removes the set-up, so that t[0] is the first entry of the first packet.
    radio_bus::clear();
    auto sent = calls(20);
    ASSERT_EQ(sent.size(), 60u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    Lines t = radio_bus::trace();
    EXPECT_EQ(t.back(), "W 10 " + hex(Bytes(addr, addr + 5)));
    auto f = frames();
    for (unsigned i = 0; i < 60; i++) {
        unsigned packet = i / 3;
        EXPECT_EQ(sent[i].channel, HOPS[packet % 4]) << i;
        EXPECT_EQ(sent[i].ms, started_ms + FIRST_CALL + PERIOD * packet);
        EXPECT_EQ(sent[i].raw.size(), 12u);
        // The first raw byte is the control field without its lowest bit: 0x42 >> 1 = 0x21 for id
        // 1.
        EXPECT_EQ(sent[i].raw[0], 0x20 | (packet % 4)) << i;
        EXPECT_EQ(f[i].control, 8u << 3 | (packet % 4) << 1);
        EXPECT_TRUE(f[i].crc_ok) << i;
        EXPECT_EQ(hex(f[i].payload), hex({0x20, 0x15, 0x05, 0x06, addr[0], addr[1], addr[2],
                                          uint8_t(addr[0] + addr[1] + addr[2])}));
    }
    // The powered, CRC-less configuration comes first in every packet.
    EXPECT_EQ(t[0], "W 00 02");
    sent = run_ms(PERIOD * 2);
    ASSERT_EQ(sent.size(), 66u);
    f = frames();
    for (unsigned i = 60; i < 66; i++) {
        EXPECT_TRUE(f[i].crc_ok) << i;
        EXPECT_EQ(f[i].payload[0], 50);
        // Hop channels count on from the bind packets: packet 20 uses entry 20 % 4 = 0.
        EXPECT_EQ(sent[i].channel, HOPS[(i / 3) % 4]);
    }
}

TEST_F(Fq777Test, DataPayloads) {
    // Bytes 0 and 2 rise with their channel and bytes 1 and 3 fall, with 50 at centre and limits
    // at 0 and 100 for inputs beyond 10000. In byte 5 channel 6 sets 0x80, channel 9 sets 0x04,
    // and channel 10 clears 0x40: 0x41 becomes 0x81 with channels 6 and 10 on.
    struct Case {
        int32_t ail, ele, thr, rud, ch6, ch9, ch10;
        const char *bytes0_6;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, "32 32 32 32 60 41 00"},
        {10000, 10000, 10000, 10000, 0, 0, 0, "64 00 64 00 60 41 00"},
        {-10000, -10000, -10000, -10000, 0, 0, 0, "00 64 00 64 60 41 00"},
        {-30000, 30000, -30000, 30000, 0, 0, 0, "00 00 64 64 60 41 00"},
        {0, 0, 0, 0, 1, 0, 1, "32 32 32 32 60 81 00"},
        {0, 0, 0, 0, 1, 1, 0, "32 32 32 32 60 C5 00"},
        {0, 0, 0, 0, 0, 1, 1, "32 32 32 32 60 05 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        set_channels({c.ail, c.ele, c.thr, c.rud, 0, c.ch6, 0, 0, c.ch9, c.ch10});
        start_fq();
        // The 21st call sends the first data packet, whose three copies are frames 60 to 62.
        calls(21);
        auto f = frames();
        ASSERT_EQ(f.size(), 63u);
        Bytes p = f[60].payload;
        ASSERT_EQ(p.size(), 8u);
        EXPECT_TRUE(f[60].crc_ok);
        EXPECT_EQ(hex(Bytes(p.begin(), p.begin() + 7)), c.bytes0_6) << c.ail << " " << c.thr;
        EXPECT_EQ(p[7], sum(p, 7));
    }
}

// Byte 4 cycles through its pattern every 144 data packets.
TEST_F(Fq777Test, TrimPatternCycle) {
    start_fq();
    // Data packets 0 to 144, the last being the first of the second cycle.
    calls(20 + 145);
    auto f = frames();
    ASSERT_EQ(f.size(), 3u * 165);
    auto byte4 = [&](unsigned p) { return f[60 + 3 * p].payload[4]; };
    // Samples on both sides of each change. The stretches are not equal: 0xA0 starts at 109, not
    // at 108.
    const std::pair<unsigned, uint8_t> expected[] = {{0, 0x60},   {35, 0x60},  {36, 0x20},
                                                     {71, 0x20},  {72, 0x60},  {108, 0x60},
                                                     {109, 0xA0}, {143, 0xA0}, {144, 0x60}};
    for (auto [p, value] : expected) EXPECT_EQ(byte4(p), value) << p;
}

TEST_F(Fq777Test, CommandsAnswerTheirRow) {
    Model.protocol = PROTOCOL_FQ777;
    ProtoCmdFn cmds = PROTOCOL_Info(PROTOCOL_FQ777).cmds;
    ASSERT_NE(cmds, nullptr);
    EXPECT_EQ(cmds(PCMD_MAX_CHANNELS), 10);
    EXPECT_EQ(cmds(PCMD_DEFAULT_CHANNELS), 10);
    EXPECT_EQ(cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(cmds(PCMD_STOP), 1);
}

}  // namespace
