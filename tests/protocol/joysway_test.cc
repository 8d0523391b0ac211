/*
 * Checks the Joysway protocol against the recorded traffic of a simulated A7105: chip set-up, the
 * ID in the packets, channel scaling, the hop sequence and the changes of chip ID. Tests set Model
 * and Channels, start with PROTOCOL_Init, advance the clock by whole periods and pick packets out
 * of transmissions() by number. Expected IDs come from expected_id(), which runs rand32_r over the
 * bytes the protocol is expected to feed it. Packet 0 is an announcement with its own marker
 * bytes, so tests of ordinary packets look at packet 1 or later.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint32_t FIRST_CALL = 2400;
constexpr uint32_t PERIOD = 6000;

struct Sent {
    Bytes data;
    uint8_t channel;
    uint32_t ms;
    size_t op;  // its position among the recorded operations
};

// The channel is taken from the operation right after each TX, since the packet is loaded before
// the channel is written. The bound i + 1 keeps that look-ahead inside the log, so a TX that ends
// the log is left out and an empty log gives no packets.
std::vector<Sent> transmissions() {
    std::vector<Sent> sent;
    const auto &ops = radio_bus::ops();
    for (size_t i = 0; i + 1 < ops.size(); i++) {
        if (ops[i].chip == A7105 && ops[i].kind == radio_bus::Op::TX)
            sent.push_back({ops[i].data, ops[i + 1].data.at(0), ops[i].ms, i});
    }
    return sent;
}

// The generator state 0xB2C54A2F fed `bytes`; the ID is its upper 24 bits under 0xF8.
uint32_t expected_id(const Bytes &bytes) {
    uint32_t s = 0xB2C54A2F;
    for (uint8_t b : bytes) rand32_r(&s, b);
    // The shift binds tighter than the OR: a state of 0x12345678 becomes 0xF8123456.
    return s >> 8 | 0xF8000000;
}

// High byte first, the order in which the ID stands both in register 0x06 and in packet bytes 1 to
// 4.
std::string id_hex(uint32_t id) {
    return radio_bus::hex({uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)});
}

class JoyswayTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[A7105].port = 0xAAAAAAAA;  // fitted
        Model.protocol = PROTOCOL_JOYSWAY;
        Model.num_channels = 4;
    }
};

TEST_F(JoyswayTest, ChipSetUpCalibratesUnderBothIds) {
    Model.fixed_id = 1;
    // The fixed ID enters low byte first and makes eight bytes in total. Without one just four
    // zeros are fed, which gives another ID.
    uint32_t id = expected_id({1, 0, 0, 0, 0, 0, 0, 0});
    PROTOCOL_Init(1);
    Lines trace = radio_bus::trace(A7105);
    // 45 table writes (0x02, 0x05, 0x06 and 0x23..0x25 skipped), the mode register first.
    ASSERT_EQ(trace.size(), 1u + 45u + 25u);
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 4),
              (Lines{"reset 1", "W 00 00", "W 01 62", "W 03 0F"}));
    // One calibration as it appears in the log: register 0x02 is set to 1, then read back until it
    // is clear, and the simulated chip returns 00 at once.
    Lines calibration = {"S B0", "W 02 01", "R 02 00", "R 02 00",
                         "S A0", "R 22 00", "W 24 13", "W 25 09"};
    // The tail begins with the last table write, register 0x32, so it overlaps the 45 table writes
    // by one and has 26 lines. The chip is calibrated first under the default ID 54 75 C5 2A and
    // then again under the derived one, which stays in the chip.
    Lines tail = {"W 32 00", "W 06 54 75 C5 2A"};
    tail.insert(tail.end(), calibration.begin(), calibration.end());
    tail.push_back("W 06 " + id_hex(id));
    tail.insert(tail.end(), calibration.begin(), calibration.end());
    for (const char *s : {"W 0B 33", "W 0C 31", "W 28 00", "W 11 4B", "W 12 00", "W 13 02", "S A0"})
        tail.push_back(s);
    EXPECT_EQ(Lines(trace.end() - tail.size(), trace.end()), tail);
}

TEST_F(JoyswayTest, EveryTransmitterWithoutFixedIdSharesOneId) {
    uint32_t id = expected_id({0, 0, 0, 0});
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST_CALL);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(radio_bus::hex(Bytes(sent[0].data.begin() + 1, sent[0].data.begin() + 5)),
              id_hex(id));
    EXPECT_EQ(JOYSWAY_Cmds(PCMD_CURRENT_ID), 0);
}

// Centre is 102 (0x66) and 100 % adds or takes 102: +100 % gives 204 (0xCC), +150 % gives 255 and
// -150 % is held at 0. Channels 1 and 2 fill bytes 6 and 7, channels 3 and 4 bytes 10 and 11; the
// other four bytes stay at 100.
TEST_F(JoyswayTest, ChannelBytes) {
    struct Case {
        int channels;
        int32_t value;
        std::string bytes;  // 6..13
    } cases[] = {
        {4, 0, "66 66 64 64 66 66 64 64"},
        {4, -10000, "00 00 64 64 00 00 64 64"},
        {4, 10000, "CC CC 64 64 CC CC 64 64"},
        {4, 15000, "FF FF 64 64 FF FF 64 64"},
        {4, -15000, "00 00 64 64 00 00 64 64"},
        {2, 10000, "CC CC 64 64 64 64 64 64"},  // channels 3 and 4 beyond the count: 100
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Model.num_channels = static_cast<uint8_t>(c.channels);
        for (int ch = 0; ch < 4; ch++) Channels[ch] = c.value;
        PROTOCOL_Init(1);
        // One period past the first call, to reach the first ordinary packet.
        headless::advance_ms(FIRST_CALL + PERIOD);
        auto sent = transmissions();
        ASSERT_EQ(sent.size(), 2u);
        const Bytes &p = sent[1].data;
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin() + 6, p.begin() + 14)), c.bytes) << c.value;
        EXPECT_EQ(radio_bus::hex({p[0], p[5], p[14]}), "FF 00 AA");
        // The last byte is the sum of the fifteen before it, modulo 256.
        uint8_t sum = 0;
        for (int i = 0; i < 15; i++) sum = uint8_t(sum + p[i]);
        EXPECT_EQ(p[15], sum);
    }
}

TEST_F(JoyswayTest, HopsAnnouncesAndRestoresItsId) {
    uint32_t id = expected_id({0, 0, 0, 0});
    PROTOCOL_Init(1);
    uint32_t t0 = CLOCK_getms();
    // Drops the ID writes of the set-up, so that the count of three further down covers the
    // running protocol alone.
    radio_bus::clear();
    headless::advance_ms(FIRST_CALL + PERIOD * 258);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 259u);
    // A sample of the sequence. Odd packets stay on 48; from packet 4 on, the even ones follow 48
    // + (n / 2) % 21, so 40 is on 68, 42 wraps to 48 and 44 is on 49. Packets 2 and 256, which
    // come right after an ID change, are on 48 instead, and announcement 254 is on 10.
    struct Expect {
        int packet;
        uint8_t channel;
        bool marked;
    } expected[] = {
        {0, 48, true},   {1, 48, false},   {2, 48, false},   {3, 48, false},
        {4, 50, false},  {5, 48, false},   {6, 51, false},   {40, 68, false},
        {42, 48, false}, {44, 49, false},  {252, 48, false}, {253, 48, false},
        {254, 10, true}, {255, 48, false}, {256, 48, false}, {258, 51, false},
    };
    for (const auto &e : expected) {
        const Sent &s = sent[e.packet];
        EXPECT_EQ(s.channel, e.channel) << e.packet;
        EXPECT_EQ(s.data[0], e.marked ? 0xDD : 0xFF) << e.packet;
        EXPECT_EQ(s.data[14], e.marked ? 0x30 : 0xAA) << e.packet;
        // Times are checked from the start, not from packet to packet, so a small drift would show
        // by packet 258.
        EXPECT_EQ(s.ms, t0 + FIRST_CALL + PERIOD * e.packet) << e.packet;
        // The announcement carries this transmitter's ID too.
        EXPECT_EQ(radio_bus::hex(Bytes(s.data.begin() + 1, s.data.begin() + 5)), id_hex(id));
    }
    // The chip ID: this transmitter's before packet 2, the default before the announcement,
    // this transmitter's again before packet 256.
    std::vector<std::pair<size_t, std::string>> ids;
    const auto &ops = radio_bus::ops();
    for (size_t i = 0; i < ops.size(); i++)
        if (ops[i].kind == radio_bus::Op::WRITE && ops[i].reg == 0x06)
            ids.push_back({i, radio_bus::hex(ops[i].data)});
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].second, id_hex(id));
    // Order is judged by position in the log, which still decides when two operations carry the
    // same time.
    EXPECT_TRUE(ids[0].first > sent[1].op && ids[0].first < sent[2].op);
    EXPECT_EQ(ids[1].second, "54 75 C5 2A");
    EXPECT_TRUE(ids[1].first > sent[253].op && ids[1].first < sent[254].op);
    EXPECT_EQ(ids[2].second, id_hex(id));
    EXPECT_TRUE(ids[2].first > sent[255].op && ids[2].first < sent[256].op);
}

TEST_F(JoyswayTest, AnswersAboutItself) {
    EXPECT_EQ(JOYSWAY_Cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(JOYSWAY_Cmds(PCMD_MAX_CHANNELS), 4);
    EXPECT_EQ(JOYSWAY_Cmds(PCMD_TELEM_STATE), -1);
    Model.fixed_id = 9;
    EXPECT_EQ(JOYSWAY_Cmds(PCMD_CURRENT_ID), 9);
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST_CALL);
    radio_bus::clear();
    Model.tx_power = TXPOWER_10mW;
    // Power and option change while the protocol runs, to show that the next packet picks them up
    // without a restart. A negative offset also lowers register 0x11, from the 4B of set-up to 4A.
    Model.protocol_opts[0] = -10;  // -20 = 0xFFEC
    headless::advance_ms(PERIOD);
    Lines trace = radio_bus::trace(A7105);
    // The first five lines send the packet; the last four are the new settings.
    ASSERT_EQ(trace.size(), 9u);
    EXPECT_EQ(Lines(trace.begin() + 5, trace.end()),
              (Lines{"W 28 0D", "W 11 4A", "W 12 FF", "W 13 EC"}));
}
}  // namespace
