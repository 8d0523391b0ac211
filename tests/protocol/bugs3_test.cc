/*
 * Drives the BUGS3 protocol through the PROTOCOL_ calls against a recorded A7105 bus and checks
 * what it does there. A test scripts register reads, starts the module and moves the clock on,
 * which runs the callbacks. It then compares the recorded trace, the packets rebuilt from it, the
 * model's fixed ID or the telemetry values with constants. A script has to be in place before the
 * step that reads it, and a loop over cases resets the bus so that one case's recording doesn't
 * count in the next.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint32_t FIRST_CALL = 100;
// One packet cycle is three waits, 5100 in all. The clock steps stand for microseconds here, in
// spite of the ms in the helper names.
constexpr uint32_t PERIOD = 1400 + 1700 + 2000;
constexpr uint8_t REG_MODE = 0x00;
constexpr uint8_t REG_FIFO = 0x05;
const Bytes BIND_CHANNELS = {0x1D, 0x3B, 0x4D, 0x29, 0x11, 0x2D, 0x0B, 0x3D,
                             0x59, 0x48, 0x17, 0x41, 0x23, 0x4E, 0x2A, 0x63};
const Bytes DATA_CHANNELS = {0x4B, 0x19, 0x35, 0x1E, 0x63, 0x0F, 0x45, 0x21,
                             0x51, 0x3A, 0x5D, 0x25, 0x0A, 0x44, 0x61, 0x27};

struct Sent {
    Bytes data;
    uint8_t channel;
    uint32_t ms;
};

// Rebuilds the packets from the bus log. The channel is the first data byte of the operation right
// after the packet, because the module loads the packet before it sets the channel. at(0) throws
// if that operation carries no data.
std::vector<Sent> transmissions() {
    std::vector<Sent> sent;
    const auto &ops = radio_bus::ops();
    // Writing i + 1 on the left keeps an empty log from wrapping size() - 1 round. A packet that
    // is the last entry has no channel after it and is left out.
    for (size_t i = 0; i + 1 < ops.size(); i++) {
        if (ops[i].chip == A7105 && ops[i].kind == radio_bus::Op::TX)
            sent.push_back({ops[i].data, ops[i + 1].data.at(0), ops[i].ms});
    }
    return sent;
}

// Takes in the whole packet with its check byte, so an intact packet gives one constant, 0x6D,
// whatever its contents.
uint8_t xor_all(const Bytes &b) {
    uint8_t x = 0;
    for (uint8_t v : b) x ^= v;
    return x;
}

class Bugs3Test : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[A7105].port = 0xAAAAAAAA;  // fitted
        Model.protocol = PROTOCOL_BUGS3;
        Model.num_channels = 10;
        Model.fixed_id = 0x52AC59A4;
        Channels[4] = -10000;  // channel 5 off: not armed
    }
    // Scripts one 16-byte reply with the receiver ID high byte first in bytes 1 and 2: 0x046B
    // becomes 04 6B.
    static void reply_with(uint16_t rxid) {
        Bytes reply(16, 0);
        reply[1] = uint8_t(rxid >> 8);
        reply[2] = uint8_t(rxid);
        radio_bus::script_reads(A7105, REG_FIFO, reply);
    }
};

TEST_F(Bugs3Test, ChipSetUpPicksTheVcoBandFartherFromTheMiddle) {
    // The two scripted reads of register 0x25 are the results on either side of the middle, 4. The
    // expected write is the chosen band with bit 3 set: for 3 and 6 the distances are 1 and 2, so
    // 6 wins and 0x0E is written.
    struct Case {
        uint8_t b1, b2;
        const char *band;
    } cases[] = {
        {0x03, 0x06, "W 25 0E"},  // |3-4| < |6-4|: the second
        {0x00, 0x07, "W 25 08"},  // 4 ≥ 3: the first
        {0x05, 0x03, "W 25 0D"},  // a tie takes the first
        {0xF2, 0x04, "W 25 0A"},  // only bits 2..0 are the band
    };
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        radio_bus::script_reads(A7105, 0x25, {c.b1, c.b2});
        PROTOCOL_Init(1);
        Lines trace = radio_bus::trace(A7105);
        // One reset, 44 writes and 22 further steps make 67 lines. The tail below has 23, as it
        // starts with the last of the 44 writes.
        ASSERT_EQ(trace.size(), 1u + 44u + 22u);  // the last pair begins the tail
        EXPECT_EQ(Lines(trace.begin(), trace.begin() + 3),
                  (Lines{"reset 1", "W 01 42", "W 02 00"}));
        Lines tail = {"W 31 0F",
                      "S A0",
                      "W 02 01",
                      "R 02 00",
                      "R 22 00",  // IF
                      "W 24 13",
                      "W 26 3B",
                      "W 0F 00",
                      "W 02 02",
                      "R 02 00",
                      "R 25 " + radio_bus::hex({c.b1}),  // VCO on 0
                      "W 0F A0",
                      "W 02 02",
                      "R 02 00",
                      "R 25 " + radio_bus::hex({c.b2}),
                      c.band,
                      "W 0B 33",
                      "W 0C 31",
                      "W 11 4B",
                      "W 12 00",
                      "W 13 02",
                      "W 06 52 AC 59 A4",
                      "S A0"};
        EXPECT_EQ(Lines(trace.end() - tail.size(), trace.end()), tail) << c.band;
    }
}

TEST_F(Bugs3Test, RadioIdsFromReceiverIds) {
    struct Case {
        uint16_t rxid;
        uint32_t radio_id;
    } cases[] = {
        {0x046B, 0x52D6926D},  // an irregular key
        {0xFFFF, 0xAD96B2A3},
        {0x1234, 0xA949529C},  // second most popular of 70: most popular of 71
        {0x0000, 0xACCB86DA},  // most popular of 1
    };
    // The fixed ID is cleared in each round, so the value found afterwards can only come from the
    // reply. PROTOCOL_DeInit ends the round before the next start.
    for (const auto &c : cases) {
        radio_bus::reset();
        Model.fixed_id = 0;
        reply_with(c.rxid);
        PROTOCOL_Init(1);
        PROTOCOL_Bind();
        EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
        // Step 3200 is where the reply is read. The next packet would go out at 5200, so binding
        // has to end before any data is sent.
        headless::advance_ms(FIRST_CALL + 1400 + 1700);
        EXPECT_EQ(Model.fixed_id, c.radio_id) << c.rxid;
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        PROTOCOL_DeInit();
    }
}

TEST_F(Bugs3Test, BindExchangeThenDataOnTheNewAddress) {
    PROTOCOL_Init(1);
    // Drops the start-up trace, in which register 06 gets the fixed ID 52 AC 59 A4, so the address
    // found below was written by the bind.
    radio_bus::reset();
    PROTOCOL_Bind();
    uint32_t t0 = CLOCK_getms();
    auto trace = radio_bus::trace(A7105);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 06 AC 59 A4 53"), trace.end());
    radio_bus::clear();
    // Runs to 10300 inclusive, which takes in the packets at 100, 5200 and 10300: one bind packet
    // and two data packets.
    headless::advance_ms(FIRST_CALL + 1400 + 1700 + 2000 + PERIOD);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 3u);
    // The bind packet on the first bind channel, with the bind flag and neutral sticks.
    EXPECT_EQ(sent[0].channel, 0x1D);
    EXPECT_EQ(sent[0].ms, t0 + FIRST_CALL);
    // Byte 0 is left out of the comparison here; the XOR over the whole packet below covers it.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[0].data.begin() + 1, sent[0].data.begin() + 14)),
              "76 71 94 80 22 64 64 00 64 64 64 64 64");
    EXPECT_EQ(xor_all(sent[0].data), 0x6D);
    // The desktop's zero reply gives receiver ID 0: radio ID 0xACCB86DA.
    EXPECT_EQ(Model.fixed_id, 0xACCB86DAu);
    trace = radio_bus::trace(A7105);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 06 AC CB 86 DA"), trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 0F 1B"), trace.end());  // listens 2 below
    // Data from the first data channel on, a packet every 5100 µs.
    EXPECT_EQ(sent[1].channel, 0x4B);
    EXPECT_EQ(sent[1].ms, t0 + FIRST_CALL + 5100);
    EXPECT_EQ(sent[2].ms, t0 + FIRST_CALL + 10200);
    EXPECT_EQ(sent[1].data[4], 0x04);
}

TEST_F(Bugs3Test, NoReplyKeepsTheFixedIdAndBindsAgain) {
    // Only the first read of the mode register is scripted. Later reads get the desktop's default,
    // which counts as a reply, so the first attempt fails and the second succeeds.
    radio_bus::script_reads(A7105, REG_MODE, {0x01});  // nothing received
    PROTOCOL_Init(1);
    PROTOCOL_Bind();
    radio_bus::clear();
    // Ends at 5200, just as the second bind packet goes out: the first attempt is over, but the
    // second has not been answered yet.
    headless::advance_ms(FIRST_CALL + PERIOD);
    EXPECT_EQ(Model.fixed_id, 0x52AC59A4u);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    headless::advance_ms(PERIOD);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 3u);
    // The second bind packet (count 1) on the same channel; then the reply binds.
    EXPECT_EQ(sent[1].data[4], 0xC0);
    EXPECT_EQ(sent[1].channel, 0x1D);
    EXPECT_EQ(Model.fixed_id, 0xACCB86DAu);
    EXPECT_EQ(sent[2].channel, 0x4B);
}

TEST_F(Bugs3Test, DataPacketsArmAndFollowTheSticks) {
    // Sticks map to 0..800 with 400 in the middle, so 10000 moves them by 400 and 25 by 1. The
    // packet's stick bytes hold the value divided by 4: 800 becomes C8, and 401 becomes 64 with 1
    // left over for the low bits.
    Channels[0] = -25;     // aileron reversed: 401
    Channels[1] = 10000;   // elevator reversed: 0
    Channels[2] = 10000;   // throttle: 800
    Channels[3] = -20000;  // rudder reversed, beyond the limit: 800
    PROTOCOL_Init(1);
    // The first packet must leave before channel 5 goes on, so that the log shows the unarmed
    // state as well as both packets after arming.
    headless::advance_ms(FIRST_CALL);
    Channels[4] = 10000;  // arm
    // A value of 1 is barely above zero, yet it counts as on. With arming, these switches turn
    // byte 5 from 22 into E6.
    Channels[5] = Channels[6] = Channels[9] = 1;
    headless::advance_ms(PERIOD * 2);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 3u);
    // Not armed: neutral sticks, but the low bits and the trims follow the sticks.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[0].data.begin() + 1, sent[0].data.end())),
              "76 71 94 04 22 64 64 00 64 64 64 64 64 40 00 40 0E 40 72 00 00");
    // Arming flips bit 6 of the flags; the sticks go through from the next packet on.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[1].data.begin() + 4, sent[1].data.begin() + 10)),
              "4C E6 64 64 00 64");
    // Bytes 6 to 9 are aileron 401, elevator 0, throttle 800 and rudder 800, each divided by 4. In
    // the two packets before, they were neutral, with throttle at 00.
    EXPECT_EQ(radio_bus::hex(Bytes(sent[2].data.begin() + 4, sent[2].data.begin() + 10)),
              "0C E6 64 00 C8 C8");
    for (const auto &s : sent) EXPECT_EQ(xor_all(s.data), 0x6D);
}

TEST_F(Bugs3Test, TwoPacketsPerChannel) {
    PROTOCOL_Init(1);
    // The 33rd packet is the one that shows the wrap: 32 / 2 = 16, and 16 % 16 leads back to the
    // first channel.
    headless::advance_ms(FIRST_CALL + PERIOD * 32);
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 33u);
    for (int i = 0; i < 33; i++) EXPECT_EQ(sent[i].channel, DATA_CHANNELS[(i / 2) % 16]) << i;
}

TEST_F(Bugs3Test, RepliesCarrySignalAndBattery) {
    struct Case {
        uint8_t battery;
        int32_t volts;
    } cases[] = {{0xFF, 840}, {0x00, 600}, {0xFE, 600}};
    // A full reset for each case clears the telemetry, so a value or an update mark from the case
    // before can't satisfy the checks.
    for (const auto &c : cases) {
        headless::reset();
        SetUp();
        Bytes reply(16, 0);
        reply[3] = 77;
        // 0xFE lacks a single bit of 0xFF and still gives 600, so the byte isn't scaled into a
        // voltage.
        reply[10] = c.battery;
        radio_bus::script_reads(A7105, REG_FIFO, reply);
        PROTOCOL_Init(1);
        headless::advance_ms(FIRST_CALL + PERIOD);
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 77);
        EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], c.volts);
        EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_FRSKY_VOLT1));
    }
}

TEST_F(Bugs3Test, AnswersAboutItself) {
    // These answers are asked for before PROTOCOL_Init, so they can't depend on a started chip.
    EXPECT_EQ(BUGS3_Cmds(PCMD_MAX_CHANNELS), 10);
    EXPECT_EQ(BUGS3_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(BUGS3_Cmds(PCMD_CURRENT_ID), 0);
    EXPECT_EQ(BUGS3_Cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(BUGS3_Cmds(PCMD_TELEM_KIND), PROTO_TELEM_FRSKY);
    PROTOCOL_Init(1);
    EXPECT_EQ(BUGS3_Cmds(PCMD_STOP), 1);
}
}  // namespace
