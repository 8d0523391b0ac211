/*
 * Checks the one-way FrSky protocol on the CC2500: register set-up, hop sequence, data and bind
 * packets, and option changes while it runs. Expected packets are built from the id that SetUp()
 * derives and from two CRC routines kept here, which are themselves tested against known values.
 * packets() advances the clock and returns the payloads logged so far, so a test clears the log
 * first when it wants just the new ones.
 */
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
constexpr uint32_t START = 10000;
// Bind packets are spaced almost six times as far apart as data packets, so the time to advance
// depends on the state.
constexpr uint32_t BIND_PACKET = 53460;
constexpr uint32_t DATA_PACKET = 9006;

enum Opt { FREQ_FINE, FREQ_COARSE };

// CRC-8, polynomial 0x07, most significant bit first.
uint8_t ref_crc8(uint8_t crc, const Bytes &data) {
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = (crc & 0x80) ? uint8_t(crc << 1 ^ 0x07) : uint8_t(crc << 1);
    }
    return crc;
}
// Reflected: the start value bit-reversed, 0x83 XORed in when a 1 falls out at the right.
uint8_t ref_crc8_le(uint8_t start, const Bytes &data) {
    // The start value enters mirrored: 0x6B (01101011) becomes 0xD6 (11010110).
    uint8_t crc = 0;
    for (int i = 0; i < 8; i++)
        if (start >> i & 1) crc |= uint8_t(0x80 >> i);
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; i++) crc = (crc & 1) ? uint8_t(crc >> 1 ^ 0x83) : uint8_t(crc >> 1);
    }
    return crc;
}

class Frsky1WayTest : public HeadlessTest {
  protected:
    uint16_t id = 0;
    uint8_t crc_start = 0;
    void SetUp() override {
        // The clock starts 4096 ms before its 32-bit wrap, so it wraps during the 10000 ms before
        // the first packet.
        headless::reset(T0);
        Transmitter.module_enable[CC2500].port = 1;
        Model.protocol = PROTOCOL_FRSKY1WAY;
        Model.num_channels = 6;
        Model.fixed_id = 31337;
        // The id keeps 15 bits. Its high byte, then its low byte, run through the reflected CRC to
        // give the start value for the CRC of data packets.
        id = ID_Derive(ID_SEED_76, ID_SERIAL | ID_FIXED_ALWAYS, 31337, 1) & 0x7FFF;
        crc_start = ref_crc8_le(0x6B, {uint8_t(id >> 8), uint8_t(id)});
    }
    std::vector<Bytes> packets(uint32_t ms) {
        headless::advance_ms(ms);
        return radio_bus::payloads(CC2500);
    }
};

TEST_F(Frsky1WayTest, TheCrcsAsSpecified) {
    const std::string check = "123456789";
    // The usual check value of this CRC over the digits 1 to 9.
    EXPECT_EQ(ref_crc8(0, Bytes(check.begin(), check.end())), 0xF4);
    EXPECT_EQ(ref_crc8(0, Bytes(14, 0)), 0);
    // One byte by hand: 83, C2, 61, B3, DA, 6D, B5, D9 after the eight shifts.
    EXPECT_EQ(ref_crc8_le(0, {0x01}), 0xD9);
}

TEST_F(Frsky1WayTest, SetUpWithTheFrequencyOptions) {
    Model.protocol_opts[FREQ_FINE] = 7;
    Model.protocol_opts[FREQ_COARSE] = -1;  // (−1 − 99) mod 256 = 0x9C
    Model.tx_power = TXPOWER_30mW;
    PROTOCOL_Init(1);
    // The order of the writes counts as well. Register 0x3E appears twice, first FE and then,
    // close to the end, E7 for the chosen power.
    EXPECT_EQ(radio_bus::trace(CC2500),
              (Lines{"reset 1", "W 17 0C", "W 18 18", "W 06 FF", "W 07 04", "W 08 05", "W 3E FE",
                     "W 0B 08", "W 0C 07", "W 0D 5C", "W 0E 58", "W 0F 9C", "W 10 AA", "W 11 10",
                     "W 12 93", "W 13 23", "W 14 7A", "W 15 41", "W 19 16", "W 1A 6C", "W 1B 43",
                     "W 1C 40", "W 1D 91", "W 21 56", "W 22 10", "W 23 A9", "W 24 0A", "W 25 00",
                     "W 26 11", "W 29 59", "W 2C 88", "W 2D 31", "W 2E 0B", "W 03 07", "W 09 00",
                     "W 00 2F", "W 02 6F", "W 3E E7", "S 36"}));
}

TEST_F(Frsky1WayTest, DataCycleOfFivePacketsOnTheHopSequence) {
    Channels[0] = 0;       // 2250 = CA 08
    Channels[1] = 10000;   // 2850 = 22 0B
    Channels[2] = -10000;  // 1650 = 72 06
    Channels[4] = 5000;    // 2550 = F6 09
    PROTOCOL_Init(1);
    auto sent = packets(START + 5 * DATA_PACKET);
    ASSERT_EQ(sent.size(), 6u);
    uint32_t seed = 1;
    Bytes channels;
    // The cycle has five packets and the sixth starts it again. F0 marks channels 5 to 8; 0F and
    // 00 both carry channels 1 to 4.
    const uint8_t kind[6] = {0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x0F};
    for (int k = 0; k < 6; k++) {
        seed = seed * 170 % 30323;
        // Channels run from 6 to 251 in steps of 5. The third seed is 28900 * 170 % 30323 = 674,
        // low byte 162, so 12 * 5 + 6 = 66.
        channels.push_back(uint8_t((seed & 0xFF) % 50 * 5 + 6));
        const Bytes &p = sent[k];
        ASSERT_EQ(p.size(), 15u);
        Bytes head = {0x0E,          uint8_t(id),        uint8_t(id >> 8),
                      uint8_t(seed), uint8_t(seed >> 8), kind[k]};
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), head) << k;
        bool upper = kind[k] == 0xF0;
        // Channels 7, 8 are beyond the model's six: 2250.
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin() + 6, p.begin() + 14)),
                  upper ? "F6 09 CA 08 CA 08 CA 08" : "CA 08 22 0B 72 06 CA 08")
            << k;
        // The CRC start depends on the id, so equal contents from another transmitter end in
        // another CRC.
        EXPECT_EQ(p[14], ref_crc8(crc_start, Bytes(p.begin(), p.begin() + 14))) << k;
    }
    // The first hops: seed 170, channel 106; seed 28900, channel 146.
    EXPECT_EQ(channels[0], 106);
    EXPECT_EQ(channels[1], 146);
    Bytes tuned;
    std::vector<uint32_t> at;
    for (const auto &op : radio_bus::ops()) {
        if (op.kind == radio_bus::Op::WRITE && op.reg == 0x0A) tuned.push_back(op.data[0]);
        // Unsigned subtraction gives the right time since the start, even though the clock has
        // wrapped.
        if (op.kind == radio_bus::Op::TX) at.push_back(op.ms - T0);
    }
    // One channel write per packet, in hop order.
    EXPECT_EQ(tuned, channels);
    EXPECT_EQ(at[1] - at[0], DATA_PACKET);
    EXPECT_EQ(at[0], START);
}

TEST_F(Frsky1WayTest, BindThenDataWithoutAPause) {
    PROTOCOL_Init(1);
    radio_bus::clear();
    PROTOCOL_Bind();
    // All ones stands for a bind without a set end; it still reads so after 200 packets.
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    auto sent = packets(START + 199 * BIND_PACKET);
    ASSERT_EQ(sent.size(), 200u);
    for (int k = 0; k < 200; k++) {
        const Bytes &p = sent[k];
        // Ten packets with five entries each spell out the 50 hop channels, then the list repeats.
        // The last entry is 49 * 5 + 6 = 251.
        int b = k % 10 * 5;
        Bytes expected = {0x0E, 0x03, 0x01, uint8_t(id), uint8_t(id >> 8), uint8_t(b)};
        for (int i = 0; i < 5; i++) expected.push_back(uint8_t((b + i) * 5 + 6));
        expected.insert(expected.end(), {0, 0, 0});
        // Bind packets start their CRC at the fixed 0x93, while data packets use the value derived
        // from the id.
        expected.push_back(ref_crc8(0x93, expected));
        ASSERT_EQ(p, expected) << k;
    }
    EXPECT_EQ(radio_bus::hex(Bytes(sent[7].begin() + 5, sent[7].begin() + 11)),
              "23 B5 BA BF C4 C9");  // 35: 181, 186, 191, 196, 201
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    radio_bus::clear();
    // The 201st packet is due one bind spacing after the 200th and is already data.
    sent = packets(BIND_PACKET);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][3], 170);  // the hop sequence starts from its beginning
    EXPECT_EQ(sent[0][5], 0x0F);
}

TEST_F(Frsky1WayTest, OptionsAndPowerWhileRunningAndRestart) {
    PROTOCOL_Init(1);
    headless::advance_ms(START + DATA_PACKET);
    Model.protocol_opts[FREQ_FINE] = -1;
    Model.tx_power = TXPOWER_100mW;
    radio_bus::clear();
    headless::advance_ms(3 * DATA_PACKET);  // states 203, 204, 205
    Lines trace = radio_bus::trace(CC2500);
    // The chip is idled before its frequency registers change. Coarse 0 gives (0 - 99) mod 256 =
    // 0x9D.
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 3), (Lines{"S 36", "W 0C FF", "W 0F 9D"}));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 3E FE"), trace.end());
    // A second start without a stop in between must restart the hop sequence, so the first packet
    // carries seed 170 again.
    PROTOCOL_Init(1);
    radio_bus::clear();
    auto sent = packets(START);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][3], 170);
}

TEST_F(Frsky1WayTest, AnswersAboutItself) {
    EXPECT_EQ(FRSKY1WAY_Cmds(PCMD_MAX_CHANNELS), 8);
    EXPECT_EQ(FRSKY1WAY_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(FRSKY1WAY_Cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(FRSKY1WAY_Cmds(PCMD_CURRENT_ID), 31337);
    // With a failed chip reset the module check answers -1.
    radio_bus::set_reset_result(CC2500, 0);
    EXPECT_EQ(FRSKY1WAY_Cmds(PCMD_MODULE_CHECK), -1);
}

}  // namespace
