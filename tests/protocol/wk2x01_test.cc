/*
 * Checks the WK2801, WK2601 and WK2401 variants of one driver by the packets and register writes
 * they leave on a recorded CYRF6936 bus under a virtual clock. A test fills Model and Channels and
 * calls start(); packets() then runs whole periods and returns what the log holds. Expected
 * packets are written as their first 14 bytes, and with_check() adds the two check bytes from a
 * start value that depends on the variant. Without a fixed ID three bind packets normally come
 * first, so data begins at index 3.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint8_t REG_CHANNEL = 0x00;
constexpr uint32_t PERIOD = 2800;  // 1600 + 1200

enum Opt { CHAN_MODE, COL_INV, COL_LIMIT };

struct Transmission {
    uint32_t at;
    uint8_t channel;
    Bytes payload;
};

// Byte 14: XOR of bytes 0..13 and the start value; byte 15: their sum with it.
Bytes with_check(Bytes p, uint8_t start) {
    // The loop reads bytes 0 to 13, so p needs at least 14. Longer input works too, as bytes 14
    // and 15 are overwritten after the resize.
    uint8_t x = start, s = start;
    for (int i = 0; i < 14; i++) x ^= p[i], s = static_cast<uint8_t>(s + p[i]);
    p.resize(16);
    p[14] = x;
    p[15] = s;
    return p;
}

// Without identity bytes and with equal noise the channels are 4, 8, 12 and the derived ID
// 0x04080C.
class Wk2x01Test : public HeadlessTest {
  protected:
    uint32_t started = 0;

    void start(Protocols protocol, uint8_t channels) {
        Model.protocol = protocol;
        Model.num_channels = channels;
        PROTOCOL_Init(1);
        started = CLOCK_getms();
    }
    static std::vector<Transmission> transmissions() {
        std::vector<Transmission> result;
        uint8_t channel = 0;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != CYRF6936) continue;
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_CHANNEL) channel = op.data.at(0);
            if (op.kind == radio_bus::Op::TX) result.push_back({op.ms, channel, op.data});
        }
        return result;
    }
    // Packet i goes out PERIOD * (i + 1) after the start, so count periods give count packets. The
    // result also includes older packets still in the log, hence the clear() before some calls.
    std::vector<Transmission> packets(unsigned count) {
        headless::advance_ms(PERIOD * count);
        return transmissions();
    }
};

TEST_F(Wk2x01Test, CheckBytesOfZeros) {
    Bytes zeros(14, 0);
    EXPECT_EQ(radio_bus::hex(with_check(zeros, 0x25)), radio_bus::hex(Bytes(14, 0)) + " 25 25");
}

// The set-up is logged within start(), before the clock moves. The variants share one sequence;
// the first write alone changes, being 0x28 plus the power: 5 gives 2D and 7 gives 2F.
TEST_F(Wk2x01Test, ChipSetUpWritesInOrder) {
    const Lines after_power = {
        "W 06 4A", "W 0B 00", "W 0C C0", "W 0D 04", "W 0F 2C", "W 10 EE", "W 1B 55", "W 1C 05",
        "W 1D 18", "W 32 3C", "W 35 14", "W 1E 90", "W 1F 00", "W 01 10", "W 0F 2C", "W 28 02",
        "W 27 02", "W 22 DF B1 C0 49 62 DF C1 49", "W 0F 28", "W 1E 10", "W 0E 20", "W 0F 2C",
        // then transmit mode
        "W 0F 28", "W 0E 80"};
    struct Case {
        Protocols protocol;
        uint8_t channels;
        int power;
        const char *first;
    } cases[] = {
        {PROTOCOL_WK2801, 8, 0, "W 03 28"},
        {PROTOCOL_WK2601, 6, 5, "W 03 2D"},
        {PROTOCOL_WK2401, 4, 7, "W 03 2F"},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.tx_power = static_cast<TxPower>(c.power);
        start(c.protocol, c.channels);
        Lines writes = radio_bus::writes(CYRF6936);
        Lines expected = {c.first};
        expected.insert(expected.end(), after_power.begin(), after_power.end());
        ASSERT_GE(writes.size(), expected.size());
        EXPECT_EQ(Lines(writes.begin(), writes.begin() + long(expected.size())), expected)
            << PROTOCOL_Name(c.protocol);
        PROTOCOL_DeInit();
    }
}

// The three bind packets leave at 2800, 5600 and 8400 and count up in the low half of byte 12. The
// fourth packet is already data, recognised by a different first byte.
TEST_F(Wk2x01Test, BindPacketsOfEachVariantThenData) {
    struct Case {
        Protocols protocol;
        uint8_t channels;
        std::string bind;  // bytes 0..13
        uint8_t start;
    } cases[] = {
        {PROTOCOL_WK2801, 8, "C5 34 04 08 60 0C FF 00 00 32 0C 08 40 00", 0x25},
        {PROTOCOL_WK2601, 6, "B9 45 04 08 B0 0C FF 00 00 32 0C 08 40 F1", 0x3A},
        // bit 0 of the ID set; byte 10 of its own
        {PROTOCOL_WK2401, 4, "A5 23 04 08 D0 0C FF 00 00 32 1C 08 40 F0", 0x00},
    };
    for (const auto &c : cases) {
        SetUp();
        start(c.protocol, c.channels);
        EXPECT_EQ(PROTOCOL_Binding(), 8344u);
        auto tx = packets(4);
        ASSERT_EQ(tx.size(), 4u);
        for (int i = 0; i < 3; i++) {
            Bytes expected(14);
            for (int b = 0; b < 14; b++)
                expected[b] = static_cast<uint8_t>(std::stoi(c.bind.substr(3 * b, 2), nullptr, 16));
            expected[12] = static_cast<uint8_t>(0x40 | i);  // the packet number
            EXPECT_EQ(radio_bus::hex(tx[i].payload), radio_bus::hex(with_check(expected, c.start)))
                << PROTOCOL_Name(c.protocol) << " " << i;
            EXPECT_EQ(tx[i].at - started, PERIOD * (i + 1));
        }
        EXPECT_EQ(PROTOCOL_Binding(), 0u) << PROTOCOL_Name(c.protocol);
        EXPECT_NE(tx[3].payload[0], tx[0].payload[0]);  // data now
        PROTOCOL_DeInit();
    }
}

TEST_F(Wk2x01Test, MovedSticksEndTheBindEarly) {
    start(PROTOCOL_WK2601, 6);
    for (int stick = 1; stick <= 4; stick++) headless::set_input(stick, 5000);
    auto tx = packets(2);
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_EQ(tx[0].payload[0], 0xB9);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_NE(tx[1].payload[0], 0xB9);
}

// The fixed ID 0x12345 is sent as 0x48C45: bits 17..8 up by two, bits 19..18 down to 9..8.
TEST_F(Wk2x01Test, Wk2801DataPacketFromTheFixedId) {
    Model.fixed_id = 0x12345;
    // 100 % is 400 steps: 25000 becomes 1000, which fits ten bits, while -30000 would be -1200 and
    // is held. The magnitude 400 is 0x190, hence low byte 90 and top bits 01. The ID 0x48C45 ends
    // up as 45 and 8C in bytes 10 and 11 and 4 in the high half of byte 12.
    const int32_t values[8] = {-10000, 10000, 0, 25000, -30000, 0, 0, 0};
    std::copy(values, values + 8, Channels);
    start(PROTOCOL_WK2801, 8);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);  // a fixed ID binds only on request
    auto tx = packets(1);
    ASSERT_EQ(tx.size(), 1u);
    // -400, +400, 0, +1000, -1023 (held): low bytes; their top bits 01 01 00 11 11 00 00 00
    // (0x53C0) in bytes 4 and 9; signs of channels 1 and 5 in byte 13
    Bytes expected = {0x90, 0x90, 0x00, 0xE8, 0x53, 0xFF, 0x00,
                      0x00, 0x00, 0xC0, 0x45, 0x8C, 0x40, 0x11};
    EXPECT_EQ(radio_bus::hex(tx[0].payload), radio_bus::hex(with_check(expected, 0x25)));
}

TEST_F(Wk2x01Test, IdentityBitsMoveFromTheFixedId) {
    // Bits 17..8 are all ones here, and 0x3FF moved up to bit 10 is 0xFFC00. The low half of byte
    // 12 is the packet number, so the check masks it off.
    Model.fixed_id = 0x3FF00;
    start(PROTOCOL_WK2801, 8);
    auto tx = packets(1);
    ASSERT_EQ(tx.size(), 1u);
    // 0xFFC00
    EXPECT_EQ(tx[0].payload[10], 0x00);
    EXPECT_EQ(tx[0].payload[11], 0xFC);
    EXPECT_EQ(tx[0].payload[12] & 0xF0, 0xF0);
}

// A failsafe value is sent with 128 added: -100 becomes 28, the 0x1C in byte 1. Bytes 6 to 8 list
// the hop channels 4, 8 and 12. The beacon's check bytes start from 0x1C, not from the 0x25 of the
// data packets.
TEST_F(Wk2x01Test, Wk2801BeaconsCarryTheFailsafeHalves) {
    Model.fixed_id = 0x12345;
    Model.limits[4].flags |= CH_FAILSAFE_EN;  // channel 5: half 1, first slot
    Model.limits[4].failsafe = -100;
    Model.limits[0].flags |= CH_FAILSAFE_EN;  // channel 1: half 0, third slot
    Model.limits[0].failsafe = 50;
    start(PROTOCOL_WK2801, 8);
    auto tx = packets(16);
    ASSERT_EQ(tx.size(), 16u);
    // seven data packets, then a beacon; the first beacon carries half 1
    EXPECT_EQ(radio_bus::hex(Bytes(tx[7].payload.begin(), tx[7].payload.begin() + 14)),
              "01 1C 00 00 40 00 04 08 0C 1B 45 8C 47 00");
    EXPECT_EQ(tx[7].payload,
              with_check(Bytes(tx[7].payload.begin(), tx[7].payload.begin() + 14), 0x1C));
    // 50 + 128 = 0xB2 in the third slot (byte 3)
    EXPECT_EQ(radio_bus::hex(Bytes(tx[15].payload.begin(), tx[15].payload.begin() + 10)),
              "04 00 00 B2 00 00 04 08 0C 1B");

    // A manual bind flags the next beacon, then ends.
    WK2x01_Cmds(PCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 8344u);
    radio_bus::clear();
    // The sixteen packets before were two full groups of eight, so the beacon is again at index 7.
    // Its byte 9 reads E4 for the requested bind and returns to 1B in the next group.
    tx = packets(8);
    ASSERT_EQ(tx.size(), 8u);
    EXPECT_EQ(tx[7].payload[9], 0xE4);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    radio_bus::clear();
    tx = packets(8);
    EXPECT_EQ(tx[7].payload[9], 0x1B);
}

TEST_F(Wk2x01Test, Wk2801WithoutFixedIdSaysSoInItsBeacons) {
    start(PROTOCOL_WK2801, 8);
    // Three bind packets come before the first group of eight, which puts the beacon at index 3 +
    // 7 = 10. Its byte 9 is 99 here, against 1B with a fixed ID.
    auto tx = packets(3 + 8);
    ASSERT_EQ(tx.size(), 11u);
    EXPECT_EQ(tx[10].payload[9], 0x99);
}

// Two channels share five bytes: bytes 0 to 3 hold the low bytes of channels 1 and 2, and byte 4
// their nibbles, A and E. Bytes 5 to 9 repeat this for channels 3 and 4.
TEST_F(Wk2x01Test, Wk2401ChannelsInHighAndLowParts) {
    const int32_t values[4] = {0, 10000, -10000, 12500};
    std::copy(values, values + 4, Channels);
    start(PROTOCOL_WK2401, 4);
    auto tx = packets(4);
    ASSERT_EQ(tx.size(), 4u);
    // 0: 00 00 nibble A; +100 %: FF 00 nibble E; -100 %: 01 00 nibble 2; +125 %: FF 00 nibble C.
    // ID 0x04080D: byte 10 = (0x0D & 0x0E) | 0xE0.
    Bytes expected = {0x00, 0x00, 0xFF, 0x00, 0xAE, 0x01, 0x00,
                      0xFF, 0x00, 0x2C, 0xEC, 0x08, 0x43, 0xF0};
    EXPECT_EQ(radio_bus::hex(tx[3].payload), radio_bus::hex(with_check(expected, 0x00)));

    // +10 % (204): 512 + 51 = 0x233 and 512: 33 00, nibble A
    Channels[0] = 1000;
    radio_bus::clear();
    tx = packets(1);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(radio_bus::hex(Bytes(tx[0].payload.begin(), tx[0].payload.begin() + 2)), "33 00");
    // The nibble joins the top two bits of both ten-bit parts: 0x233 and 0x200 each begin with 10,
    // giving 1010.
    EXPECT_EQ(tx[0].payload[4] >> 4, 0xA);
}

// Bytes 5 and 6 are the low bytes of Y and X. Byte 9 holds the top two bits of Y, then those of X,
// above a low half of 4 + frame. In frame 1 of the 6+1 case Y = 468 (0x1D4) and X = 0: byte 5 is
// D4, the bits 01 00 make 4 and the frame makes 5, hence 45. T = 0x179 is split as 79 in byte 2
// and its bit 8 in bit 2 of byte 4.
TEST_F(Wk2x01Test, Wk2601ModesOverTheThreeFrames) {
    struct Case {
        const char *name;
        int16_t mode, inv, limit;
        int32_t ch3, ch6;
        std::vector<std::string> frames;  // bytes 2, 4..9 of the packets with frame 1 and 2
    } cases[] = {
        // channel 3 at 0; X, Y of frame 1 are 512 and 0, frame 2 512 and 512
        {"5+1", 0, 0, 0, 0, 0, {"00 00 00 00 00 01 25", "00 00 00 00 00 01 A6"}},
        // frame 1: X = |c6| = 512, Y = 50 × 1024 / 100 + 1024 held at 1023; inverted: byte 7 = 4
        {"Heli", 1, 1, 50, 0, -5000, {"00 00 FF 00 04 01 E5", "00 00 00 00 04 01 A6"}},
        // t = 900: T = 293 × 120 / 220 + 218 = 377 (0x179), Z = 0; frame 1 Y = 512 - 16 × 512 ×
        // 159 / 29300 = 468; frame 2 X = Z, Y = 512
        {"6+1", 2, 0, 0, 9000, 5000, {"79 04 D4 00 00 01 45", "79 04 00 00 00 01 86"}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol_opts[CHAN_MODE] = c.mode;
        Model.protocol_opts[COL_INV] = c.inv;
        Model.protocol_opts[COL_LIMIT] = c.limit;
        Channels[2] = c.ch3;
        Channels[4] = 5000;  // channel 5 on: bit 0 of byte 8
        Channels[5] = c.ch6;
        start(PROTOCOL_WK2601, 7);
        auto tx = packets(6);  // three bind packets (numbers 0..2), then frames 0, 1, 2
        ASSERT_EQ(tx.size(), 6u);
        for (int f = 1; f <= 2; f++) {
            const Bytes &p = tx[3 + f].payload;
            Bytes picked = {p[2], p[4], p[5], p[6], p[7], p[8], p[9]};
            EXPECT_EQ(radio_bus::hex(picked), c.frames[f - 1]) << c.name << " frame " << f;
            EXPECT_EQ(p[13], 0xFF);
            EXPECT_EQ(p, with_check(Bytes(p.begin(), p.begin() + 14), 0x3A));
        }
    }
}

TEST_F(Wk2x01Test, Wk2601FirstFrameCarriesChannelSevenAndTheStickSigns) {
    // +100 %, -100 %, 0, -50 %: magnitudes 400, 400, 0, 200; pairs (sign, bit 8) 01 11 00 10
    const int32_t values[7] = {10000, -10000, 0, -5000, 5000, 0, 10000};
    std::copy(values, values + 7, Channels);
    start(PROTOCOL_WK2601, 7);
    auto tx = packets(4);
    ASSERT_EQ(tx.size(), 4u);
    // frame 0: X = channel 7, 1024 held at 1023; Y = 0
    Bytes expected = {0x90, 0x90, 0x00, 0xC8, 0x72, 0x00, 0xFF,
                      0x00, 0x01, 0x34, 0x0C, 0x08, 0x43, 0xFF};
    // Byte 4 is the four pairs in a row, 01 11 00 10, or 0x72; 200 is below 256, so channel 4 has
    // just its sign bit set. Byte 9 is 0x34: the top bits 11 of 1023 above 4 for frame 0.
    EXPECT_EQ(radio_bus::hex(tx[3].payload), radio_bus::hex(with_check(expected, 0x3A)));
}

TEST_F(Wk2x01Test, HopsAfterEveryFourthPacketAndSetsThePower) {
    Model.fixed_id = 1;
    Model.tx_power = TXPOWER_30mW;
    start(PROTOCOL_WK2801, 8);
    // Drops the set-up's own power write, so the three counted below belong to the hops. It also
    // makes transmissions() start from channel 0, the value expected until the first hop.
    radio_bus::clear();
    auto tx = packets(13);
    ASSERT_EQ(tx.size(), 13u);
    for (int i = 0; i < 13; i++) {
        const uint8_t channel[3] = {4, 8, 12};
        // The first hop goes to the second entry: packets 4 to 7 use channel 8, packets 8 to 11
        // use 12, and packet 12 returns to 4, just as the packet number wraps to 0.
        EXPECT_EQ(tx[i].channel, i < 4 ? 0 : channel[(i / 4) % 3]) << i;
        EXPECT_EQ(tx[i].payload[12] & 0x0F, i % 12) << i;
        EXPECT_EQ(tx[i].at - started, PERIOD * (i + 1)) << i;
    }
    Lines trace = radio_bus::trace(CYRF6936);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 03 2D"), 3);
}

// The commands are answered from Model without a start(). A fixed ID turns off the automatic bind
// for WK2801 but not for the other two, and it is not reported as the current ID.
TEST_F(Wk2x01Test, AnswersByVariant) {
    struct Case {
        Protocols protocol;
        int max, def;
        bool options;
    } cases[] = {
        {PROTOCOL_WK2801, 8, 8, false},
        {PROTOCOL_WK2601, 7, 6, true},
        {PROTOCOL_WK2401, 4, 4, false},
    };
    for (const auto &c : cases) {
        Model.protocol = c.protocol;
        Model.fixed_id = 0;
        EXPECT_EQ(WK2x01_Cmds(PCMD_MAX_CHANNELS), c.max);
        EXPECT_EQ(WK2x01_Cmds(PCMD_DEFAULT_CHANNELS), c.def);
        EXPECT_EQ(WK2x01_Cmds(PCMD_GET_OPTIONS) != 0, c.options);
        EXPECT_EQ(WK2x01_Cmds(PCMD_AUTOBIND), 1);
        Model.fixed_id = 5;
        EXPECT_EQ(WK2x01_Cmds(PCMD_AUTOBIND), c.protocol == PROTOCOL_WK2801 ? 0 : 1);
        EXPECT_EQ(WK2x01_Cmds(PCMD_CURRENT_ID), 0);
        EXPECT_EQ(WK2x01_Cmds(PCMD_TELEM_STATE), -1);
        radio_bus::clear();
        EXPECT_EQ(WK2x01_Cmds(PCMD_STOP), 0);
        EXPECT_EQ(WK2x01_Cmds(PCMD_MODULE_CHECK), 0);
        EXPECT_TRUE(radio_bus::ops().empty());
    }
}

// Both runs use one model with no SetUp() between them, so state left over from the first would
// make them differ. Fifteen packets take in the three bind packets and twelve of data.
TEST_F(Wk2x01Test, EveryStartSendsTheSamePackets) {
    Channels[1] = 4000;
    std::vector<Transmission> runs[2];
    for (auto &run : runs) {
        radio_bus::clear();
        start(PROTOCOL_WK2601, 6);
        run = packets(15);
        PROTOCOL_DeInit();
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
        EXPECT_EQ(runs[0][i].payload, runs[1][i].payload) << i;
        EXPECT_EQ(runs[0][i].channel, runs[1][i].channel) << i;
    }
}

}  // namespace
