/*
 * Runs the Symax protocol against a simulated NRF24L01 and checks the bus traffic it leaves. A
 * test sets options and channel values, starts the protocol, moves simulated time on and then
 * reads the recorded operations, as payloads alone or paired with their RF channel. Expected
 * addresses and checksums are calculated again by the fixture's helpers. Tests that loop over
 * cases reset the headless state and repeat the fixture setup for each one.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr uint8_t REG_RF_CH = 0x05;
constexpr uint8_t REG_TX_ADDR = 0x10;

class SymaxTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[NRF24L01].port = 1;  // fitted, selected directly
        Model.protocol = PROTOCOL_SYMAX;
        Model.num_channels = 9;
    }
    // The option has to be written before PROTOCOL_Init, which starts the chosen format: 0 is
    // standard, 1 is X5C.
    void start(bool x5c = false) {
        Model.protocol_opts[0] = x5c;
        PROTOCOL_Init(1);
    }
    // Runs up to the start packet, then `packets` packet periods beyond it.
    std::vector<Bytes> run(unsigned packets) {
        // The first bind packet follows the start packet within the opening 501 units, so run(1)
        // leaves three payloads. The switch to the data address takes one period without sending,
        // so after the bind the total is packets + 1: run(8) leaves nine, namely the start packet,
        // five bind and three data packets.
        headless::advance_ms(500 + 1 + 4000 * packets);
        return radio_bus::payloads(NRF24L01);
    }
    // Each payload with the RF channel it went out on.
    static std::vector<std::pair<uint8_t, Bytes>> sent_on_channels() {
        // The log is read in order and the latest channel write is remembered, since the channel
        // is set apart from the transmission. A payload sent before such a write would be listed
        // on channel 0.
        std::vector<std::pair<uint8_t, Bytes>> out;
        uint8_t ch = 0;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != NRF24L01) continue;
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_RF_CH) ch = op.data.at(0);
            if (op.kind == radio_bus::Op::TX) out.push_back({ch, op.data});
        }
        return out;
    }
    static std::vector<Bytes> writes_of(uint8_t reg) {
        std::vector<Bytes> values;
        for (const auto &op : radio_bus::ops())
            if (op.chip == NRF24L01 && op.kind == radio_bus::Op::WRITE && op.reg == reg)
                values.push_back(op.data);
        return values;
    }
    // The standard format's address: bytes 0..3 from the identity state, byte 4 0xA2.
    static Bytes address(uint32_t fixed_id) {
        uint32_t state = ID_Derive(ID_SEED_B2, 0, fixed_id, 4);
        Bytes a(5);
        for (uint8_t k = 0; k < 4; k++) {
            // The low byte is taken before rand32_r steps the state; the other way round the first
            // byte would be lost.
            a[k] = uint8_t(state);
            rand32_r(&state, k);
        }
        a[4] = 0xA2;
        return a;
    }
    // XOR of bytes 0..8 plus 0x55, cut to eight bits; byte 9 carries the result.
    static uint8_t checksum(const Bytes &p) {
        uint8_t x = 0;
        for (int i = 0; i < 9; i++) x ^= p[i];
        return uint8_t(x + 0x55);
    }
};

TEST_F(SymaxTest, SetUpProgramsTheChipForTheStandardFormat) {
    start();
    std::vector<std::string> trace = radio_bus::trace(NRF24L01);
    // Finds a line anywhere in the trace, so the order of the writes and extra writes go
    // unchecked.
    auto has = [&](const std::string &line) {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    };
    for (const char *line :
         {"W 00 0C", "W 01 00", "W 02 3F", "W 03 03", "W 04 FF", "W 05 08", "W 06 27", "W 0C C3",
          "W 0F C6", "W 11 0A", "W 16 0A", "W 17 00", "W 10 AB AC AD AE AF", "W 07 0E", "W 00 0E"})
        EXPECT_TRUE(has(line)) << line;
    EXPECT_EQ(PROTOCOL_Binding(), 17u);
}

TEST_F(SymaxTest, StandardBindsThenHopsOverItsAddressChannels) {
    Model.fixed_id = 0x1234;
    Bytes addr = address(0x1234);
    start();
    // The comma operator moves time on first and drops the payloads run returns; only then is the
    // log read.
    auto sent = (run(8), sent_on_channels());
    ASSERT_EQ(sent.size(), 9u);
    // The start packet on channel 8.
    EXPECT_EQ(sent[0].first, 8);
    EXPECT_EQ(radio_bus::hex(sent[0].second), "F9 96 82 1B 20 08 08 F2 7D EF FF 00 00 00 00");
    // Five bind packets, two per bind channel: the address reversed, AA AA AA 00, checksum.
    Bytes bind = {addr[4], addr[3], addr[2], addr[1], addr[0], 0xAA, 0xAA, 0xAA, 0x00};
    bind.push_back(checksum(bind));
    const uint8_t bind_chans[] = {0x4B, 0x4B, 0x30, 0x30, 0x40};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(sent[1 + i].first, bind_chans[i]) << i;
        EXPECT_EQ(sent[1 + i].second, bind) << i;
    }
    // One quiet step switches to the data address; the bind ends there.
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The first write is the bind address, the second the data address; data packets add no
    // further writes.
    auto tx_addr = writes_of(REG_TX_ADDR);
    ASSERT_EQ(tx_addr.size(), 2u);
    EXPECT_EQ(tx_addr[1], addr);
    EXPECT_EQ(sent[6].second.size(), 10u);
    // Data packets share a channel in pairs: 6 and 7 use one, 8 opens the next.
    EXPECT_EQ(sent[6].first, sent[7].first);
    EXPECT_NE(sent[7].first, sent[8].first);
}

TEST_F(SymaxTest, HopChannelsFromTheAddressByte) {
    struct Case {
        uint8_t low_bits;
        Bytes chans;
    } cases[] = {
        {0x06, {0x11, 0x21, 0x31, 0x41}},  // 6 counts as 7
        {0x03, {0x0D, 0x1D, 0x2D, 0x3D}},
        {0x16, {0x31, 0x11, 0x48, 0x28}},  // the first two raised by 1
        {0x12, {0x2C, 0x0C, 0x44, 0x24}},
        {0x1B, {0x1D, 0x3D, 0x15, 0x35}},
        {0x1E, {0x21, 0x41, 0x18, 0x38}},
        {0x1F, {0x21, 0x41, 0x19, 0x39}},
    };
    for (const auto &c : cases) {
        // The cases depend on the low five bits of address byte 0, which come out of the ID
        // derivation. Fixed IDs are therefore tried from 1 until one gives those bits, and the
        // assertion fails if none does.
        uint32_t id = 1;
        while ((address(id)[0] & 0x1F) != c.low_bits && id < 100000) id++;
        ASSERT_LT(id, 100000u);
        // GoogleTest calls SetUp once per test, so each further case has to clear the state
        // itself; the payload count below expects one run only.
        headless::reset();
        SetUp();
        Model.fixed_id = id;
        start();
        auto sent = (run(6 + 8), sent_on_channels());
        ASSERT_EQ(sent.size(), 15u);
        Bytes hops;
        // Data starts at index 6. The pairs at 6, 8, 10 and 12 give the four hops; index 14 has no
        // partner and is left out.
        for (size_t i = 6; i + 1 < sent.size(); i += 2) {
            EXPECT_EQ(sent[i].first, sent[i + 1].first);
            hops.push_back(sent[i].first);
        }
        EXPECT_EQ(hops, c.chans) << int(c.low_bits);
    }
}

TEST_F(SymaxTest, StandardDataPackets) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int32_t>> channels;
        const char *bytes;  // 0..8
    } cases[] = {
        {"centred", {}, "80 00 00 00 00 C0 00 00 00"},
        {"throttle -100 %", {{2, -10000}}, "00 00 00 00 00 C0 00 00 00"},
        {"throttle +100 %", {{2, 10000}}, "FF 00 00 00 00 C0 00 00 00"},
        {"beyond the limits", {{2, -15000}, {0, 14000}}, "00 00 00 7F 00 C0 00 1F 00"},
        // 50 % is 63; negative values carry bit 7: elevator 0xBF >> 2 = 0x2F.
        {"signs", {{1, -5000}, {3, 5000}}, "80 BF 3F 00 00 EF 0F 00 00"},
        {"switches", {{5, 1}, {6, 1}, {7, 1}, {8, 1}}, "80 00 00 00 C0 C0 40 80 00"},
        {"switches off at 0", {{5, 0}, {6, -1}}, "80 00 00 00 00 C0 00 00 00"},
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        for (const auto &[ch, v] : c.channels) Channels[ch] = v;
        start();
        auto sent = run(7);
        ASSERT_EQ(sent.size(), 8u);
        Bytes p = sent[7];
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin(), p.begin() + 9)), c.bytes) << c.name;
        EXPECT_EQ(p[9], checksum(p)) << c.name;
    }
    // All centred: (0x80 XOR 0xC0) + 0x55.
    headless::reset();
    SetUp();
    start();
    EXPECT_EQ(run(7)[7][9], 0x95);
}

TEST_F(SymaxTest, ChannelsTheModelLacksAreOff) {
    // Indexes 6 to 8 now lie outside the model. They are at +100 %, yet the packet has to equal
    // the centred one.
    Model.num_channels = 6;
    Channels[6] = Channels[7] = Channels[8] = 10000;
    start();
    auto sent = run(7);
    EXPECT_EQ(radio_bus::hex(sent[7]), "80 00 00 00 00 C0 00 00 00 95");
}

TEST_F(SymaxTest, X5cBindsOnSixteenChannelsAndHopsOverFifteen) {
    start(true);
    // After the start packet and five bind packets come 31 data packets: fifteen channels at two
    // each, and one more to show the wrap.
    auto sent = (run(6 + 30), sent_on_channels());
    ASSERT_EQ(sent.size(), 37u);
    EXPECT_EQ(writes_of(REG_TX_ADDR).at(0), (Bytes{0x6D, 0x6A, 0x73, 0x73, 0x73}));
    EXPECT_EQ(writes_of(0x06).at(0), (Bytes{0x07}));  // 1 Mbit/s
    // X5C adds the bytes instead of XORing them: 0xAE + 0xA9 + 0xC0 = 0x217, which leaves 0x17.
    EXPECT_EQ(radio_bus::hex(sent[1].second), "00 00 00 00 00 00 00 AE A9 00 00 00 00 00 C0 17");
    EXPECT_EQ(sent[1].first, 0x27);
    EXPECT_EQ(sent[3].first, 0x1B);
    EXPECT_EQ(sent[5].first, 0x39);
    // Centred sticks: trims 0x3F, 0x40, 0x3F; the sum of bytes 0..14 is 0x19.
    EXPECT_EQ(radio_bus::hex(sent[6].second), "80 00 80 00 3F 40 3F AE A9 00 00 00 00 00 04 19");
    const uint8_t data_chans[15] = {0x1D, 0x2F, 0x26, 0x3D, 0x15, 0x2B, 0x25, 0x24,
                                    0x27, 0x2C, 0x1C, 0x3E, 0x39, 0x2D, 0x22};
    for (int i = 0; i < 30; i++) EXPECT_EQ(sent[6 + i].first, data_chans[i / 2]) << i;
    EXPECT_EQ(sent[36].first, 0x1D);  // round again
}

TEST_F(SymaxTest, X5cSticksAndSwitches) {
    Channels[0] = 10000;   // aileron 0x7F
    Channels[1] = -10000;  // elevator 0xFF
    Channels[3] = -5000;   // rudder 0xBF
    Channels[5] = Channels[6] = Channels[7] = 1;
    start(true);
    auto sent = run(6);
    // Byte 0 is the centred throttle, byte 1 the rudder unchanged, byte 2 the elevator with bit 7
    // flipped (0xFF becomes 0x7F) and byte 3 the aileron.
    Bytes p = sent.at(6);
    // rudder trim of 0xBF ^ 0x80 = 0x3F: (0x3F + 128) >> 2 + 0x20 = 0x4F; elevator trim of 0xFF:
    // (255 - 255) >> 2 + 0x20 = 0x20; aileron of 0x7F ^ 0x80 = 0xFF: 0x20.
    EXPECT_EQ(radio_bus::hex(Bytes(p.begin(), p.begin() + 7)), "80 BF 7F 7F 4F 20 20");
    // 0x04 is set in the centred packet too; the three switches add one bit each.
    EXPECT_EQ(p[14], 0x04 | 0x01 | 0x08 | 0x10);
    uint8_t sum = 0;
    for (int i = 0; i < 15; i++) sum = uint8_t(sum + p[i]);
    EXPECT_EQ(p[15], sum);
}

TEST_F(SymaxTest, EveryStartBindsAfreshAndStopResets) {
    start();
    run(10);
    EXPECT_EQ(SYMAX_Cmds(PCMD_STOP), 1);
    // Earlier traffic is dropped so that a packet sent after the stop would show; 10000 units
    // cover two periods.
    radio_bus::clear();
    headless::advance_ms(10000);
    EXPECT_TRUE(radio_bus::payloads(NRF24L01).empty());
    SYMAX_Cmds(PCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 17u);
    auto sent = (run(1), sent_on_channels());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].first, 0x4B);
    EXPECT_EQ(sent[2].first, 0x4B);  // the hop sequence starts over
    EXPECT_EQ(SYMAX_Cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(SYMAX_Cmds(PCMD_MAX_CHANNELS), 9);
    EXPECT_EQ(SYMAX_Cmds(PCMD_DEFAULT_CHANNELS), 6);
    EXPECT_EQ(SYMAX_Cmds(PCMD_TELEM_STATE), -1);
}

}  // namespace
