/*
 * Runs the WFLY protocol on a virtual clock against a recorded radio bus and checks register
 * writes, packet bytes, send times and hop channels on the CYRF6936. The fixture works out the
 * identity bytes that the packets must carry, start() brings the protocol up, and transmissions()
 * turns the bus log into packets with their channels. A receiver's replies are scripted as
 * register reads, so they have to be queued before the clock is advanced to the poll. Tests that
 * loop over cases call SetUp() again before each one and count on it to empty the log.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint8_t REG_CHANNEL = 0x00;
constexpr uint8_t REG_RX_IRQ_STATUS = 0x07;
constexpr uint8_t REG_RX_COUNT = 0x09;
constexpr uint8_t REG_RX_BUFFER = 0x21;
constexpr uint8_t REG_SOP_CODE = 0x22;
// Delay from start() to the first packet. Reply timings add to it: by FIRST_CALL + 2500 + 700 +
// 700 a scripted answer has been handled.
constexpr uint32_t FIRST_CALL = 50000;

struct Transmission {
    uint32_t at;
    uint8_t channel;
    Bytes payload;
};

// Checksum modulo 256: the cast drops the carry, so 0xFF + 0x02 gives 0x01. The caller must keep
// count within b.size().
uint8_t sum(const Bytes &b, size_t count) {
    unsigned s = 0;
    for (size_t i = 0; i < count; i++) s += b[i];
    return static_cast<uint8_t>(s);
}

class WflyTest : public HeadlessTest {
  protected:
    uint32_t started = 0;
    uint8_t addr[4] = {};

    void SetUp() override {
        HeadlessTest::SetUp();
        Model.protocol = PROTOCOL_WFLY;
        Model.num_channels = 4;
    }
    void start(bool bind = false) {
        // The identity: the generator fed the serial number and the fixed ID, then four zeros.
        uint32_t state = ID_Derive(ID_SEED_B2, ID_SERIAL, Model.fixed_id, 4);
        // Low byte first: a state of 0x11223344 gives 44 33 22 11, so addr[2] and addr[3], sent in
        // the packets, come from its upper half.
        for (int k = 0; k < 4; k++) addr[k] = static_cast<uint8_t>(state >> (8 * k));
        PROTOCOL_Init(1);
        if (bind) WFLY_Cmds(PCMD_BIND);
        started = CLOCK_getms();
    }
    // Walks the bus log in order and carries the latest channel write forward to the packets after
    // it. That memory goes back no further than the log does: a channel set before a clear() is
    // reported as 0.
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
    // Byte 7 maps the low two bits of addr[1] to 12, 15, 18 or 21; addr[1] = 0x06 gives 2 * 3 + 12
    // = 18. The hop test expects the information packet on the channel of that number.
    Bytes bind_packet() const {
        Bytes p = {0x1C, 0xA7, 0x60, 0x04, 0x04, addr[2], addr[3], uint8_t((addr[1] & 3) * 3 + 12),
                   0xC5, 0x40, 0x8A, 0x37, 0xE0, 0xE8,    0x03,    0};
        p[15] = sum(p, 15);
        return p;
    }
    // Queues one received packet: status, length, then buffer. The count is separate from the
    // packet's size so that a test can report a wrong length with correct contents.
    static void reply(const Bytes &packet, uint8_t count = 16) {
        radio_bus::script_reads(CYRF6936, REG_RX_IRQ_STATUS, {0x02, 0x00});
        radio_bus::script_reads(CYRF6936, REG_RX_COUNT, {count});
        radio_bus::script_reads(CYRF6936, REG_RX_BUFFER, packet);
    }
};

TEST_F(WflyTest, ChipSetUpForBindAndData) {
    const Lines first_eleven = {"W 1D 19", "W 32 3C", "W 35 14", "W 1B 55", "W 1C 05", "W 06 4A",
                                "W 10 E8", "W 03 0F", "W 0C C4", "W 0D 04", "W 0F 21"};
    // the trim at -300: 0x555 - 300 = 0x429; then transmit mode
    const Lines trim_and_transmit = {"W 1B 29", "W 1C 04", "W 0F 28", "W 0E 80"};
    struct Case {
        bool bind;
        uint32_t after;  // when the settings are complete
    } cases[] = {{true, 0}, {false, FIRST_CALL}};
    for (const auto &c : cases) {
        SetUp();
        Model.protocol_opts[0] = -300;
        Model.tx_power = static_cast<TxPower>(5);
        start(c.bind);
        headless::advance_ms(c.after);
        Lines expected = first_eleven;
        if (c.bind) {
            expected.insert(expected.end(), {"W 1E 00", "W 15 00", "W 16 00",
                                             "W 22 5A CC AE 46 B6 31 AE 46", "W 00 09"});
        } else {
            expected.insert(expected.end(), {"W 15 " + radio_bus::hex({addr[2]}),
                                             "W 16 " + radio_bus::hex({addr[3]}),
                                             "W 22 EF 64 B0 2A D2 8F B1 2A", "W 03 05"});
        }
        expected.insert(expected.end(), trim_and_transmit.begin(), trim_and_transmit.end());
        Lines writes = radio_bus::writes(CYRF6936);
        ASSERT_GE(writes.size(), expected.size()) << c.bind;
        EXPECT_EQ(Lines(writes.begin(), writes.begin() + long(expected.size())), expected)
            << c.bind;
        // By now the data case has also sent its first packet, which adds writes after the
        // expected prefix, so the exact total is checked for the bind case alone.
        if (c.bind) {
            EXPECT_EQ(writes.size(), expected.size());  // nothing sent yet
        }
    }
}

TEST_F(WflyTest, BindPacketOnChannelNineUntilTheReceiverAnswers) {
    Model.fixed_id = 0x1234;
    start(true);
    EXPECT_EQ(PROTOCOL_Binding(), 1500000u);
    headless::advance_ms(FIRST_CALL);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].channel, 9);
    EXPECT_EQ(radio_bus::hex(tx[0].payload), radio_bus::hex(bind_packet()));
    Lines trace = radio_bus::trace(CYRF6936);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 22 5A CC AE 46 B6 31 AE 46"), trace.end());

    // No answer: ten polls 700 µs apart after the 2500 + 700 of sending and switching over, then
    // the reception is aborted and the packet sent again.
    radio_bus::clear();
    headless::advance_ms(2500 + 700 + 10 * 700);
    trace = radio_bus::trace(CYRF6936);
    const Lines abort = {"W 29 20", "W 0F 21", "W 29 00"};
    EXPECT_NE(std::search(trace.begin(), trace.end(), abort.begin(), abort.end()), trace.end());
    tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].at - started, FIRST_CALL + 10200);
    EXPECT_EQ(radio_bus::hex(tx[0].payload), radio_bus::hex(bind_packet()));
}

// The cases alter byte 10 of the bind packet, and fix_sum decides whether byte 15 is brought up to
// date. tx[1] shows the outcome: an accepted reply is sent back as it came, while after a rejected
// one the original bind packet is repeated.
TEST_F(WflyTest, RepliesThatMatchAreEchoedUntilBound) {
    struct Case {
        const char *name;
        int changed_byte;  // in a reply that is otherwise the bind packet
        uint8_t value;
        bool fix_sum;
        uint8_t count;
        bool echoed;
    } cases[] = {
        {"new bind packet", 10, 0x55, true, 16, true},
        {"wrong checksum", 10, 0x55, false, 16, false},
        {"wrong length", 10, 0x55, true, 15, false},
    };
    for (const auto &c : cases) {
        SetUp();
        start(true);
        Bytes answer = bind_packet();
        answer[c.changed_byte] = c.value;
        if (c.fix_sum) answer[15] = sum(answer, 15);
        reply(answer, c.count);
        headless::advance_ms(FIRST_CALL + 2500 + 700 + 700 + 700 * 12);
        auto tx = transmissions();
        ASSERT_GE(tx.size(), 2u) << c.name;
        EXPECT_EQ(radio_bus::hex(tx[1].payload), radio_bus::hex(c.echoed ? answer : bind_packet()))
            << c.name;
    }

    // Fewer than ten bytes in common: not an answer to this transmitter.
    SetUp();
    start(true);
    Bytes foreign(16, 0x11);
    // This value ends the bind when the rest of the answer matches. Length and sum are correct
    // too, which leaves the mismatch as the reason for refusal.
    foreign[2] = 0x64;
    foreign[15] = sum(foreign, 15);
    reply(foreign);
    headless::advance_ms(FIRST_CALL + 2500 + 700 + 700);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
}

TEST_F(WflyTest, BoundReplyEndsTheBindAndDataFollows) {
    start(true);
    Bytes answer = bind_packet();
    answer[2] = 0x64;  // bound
    answer[15] = sum(answer, 15);
    reply(answer);
    headless::advance_ms(FIRST_CALL + 2500 + 700 + 700);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Clearing once the bind has ended means that the seed and SOP code found below were written
    // afterwards, on the way to the data phase.
    radio_bus::clear();
    headless::advance_ms(10000);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].payload[0], addr[2]);
    EXPECT_EQ(tx[0].payload.size(), 10u);
    Lines trace = radio_bus::trace(CYRF6936);
    // the data phase's codes: CRC seed from the identity, data SOP code
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 15 " + radio_bus::hex({addr[2]})),
              trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 16 " + radio_bus::hex({addr[3]})),
              trace.end());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 22 EF 64 B0 2A D2 8F B1 2A"), trace.end());
}

// After byte 2 the body is a bit stream filled from the low end: six counter bits, then the
// channels. For 499 (0x1F3) the low two bits give C0 in byte 3 and the other eight give 7C in byte
// 4; 847 (0x34F) puts 4F in byte 5 and its top bits, 3, at the bottom of byte 6. Four channels
// need 46 bits, so six bytes; nine fill 96 bits exactly. 100 % is 348 steps around 499, so +150 %
// is 499 + 522 = 1021.
TEST_F(WflyTest, ChannelPacketsPackTenBitsAChannel) {
    struct Case {
        uint8_t channels;
        std::vector<int32_t> values;
        std::string body;  // bytes 2.. before the checksum
    } cases[] = {
        // 499, 847, 151 and -150 % held at 0
        {4, {0, 10000, -10000, -15000}, "01 C0 7C 4F 5F 02 00"},
        // fewer than four channels still send four
        {2, {0, 10000, 0, 0}, "01 C0 7C 4F CF 37 1F"},
        // nine channels of 499
        {9, {}, "06 C0 7C F3 CD 37 DF 7C F3 CD 37 DF 7C"},
        // sixteen are cut to nine: 16 bytes on the air, not 25
        {16, {}, "06 C0 7C F3 CD 37 DF 7C F3 CD 37 DF 7C"},
        // +150 % is 1021, within 10 bits
        {4, {15000, 0, 0, 0}, "01 40 FF F3 CD 37 1F"},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.num_channels = c.channels;
        std::copy(c.values.begin(), c.values.end(), Channels);
        start();
        headless::advance_ms(FIRST_CALL);
        auto tx = transmissions();
        ASSERT_EQ(tx.size(), 1u);
        const Bytes &p = tx[0].payload;
        EXPECT_EQ(p[0], addr[2]);
        EXPECT_EQ(p[1], addr[3]);
        EXPECT_EQ(radio_bus::hex(Bytes(p.begin() + 2, p.end() - 1)), c.body) << int(c.channels);
        EXPECT_EQ(p.back(), sum(p, p.size() - 1));
    }
}

TEST_F(WflyTest, HopCycleWithTheInformationPacket) {
    Model.fixed_id = 77;
    start();
    headless::advance_ms(FIRST_CALL + 1330 + 1555 + 1093 + 1393 + 1330);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 6u);
    const uint32_t offsets[6] = {0, 1330, 2885, 3978, 5371, 6701};
    for (int i = 0; i < 6; i++) EXPECT_EQ(tx[i].at - started - FIRST_CALL, offsets[i]) << i;
    // Packets 1, 2, 3, 4, 5: k = 1, 2, 3 (information), 0, 1.
    const Bytes &info = tx[2].payload;
    ASSERT_EQ(info.size(), 11u);
    uint8_t c = info[6];
    EXPECT_EQ(radio_bus::hex(Bytes(info.begin(), info.end() - 1)),
              radio_bus::hex({addr[2], addr[3], 0x70, 0x04, 0x00, 0x04, c, c, uint8_t(c + 30),
                              uint8_t(c + 45)}));
    EXPECT_EQ(info.back(), sum(info, 10));
    // The hop base is not a multiple of 3, while the information channel (12, 15, 18 or 21) is.
    // Adding 30 or 45 keeps the remainder, so none of the three hop channels can coincide with it.
    EXPECT_TRUE(c >= 10 && c <= 23 && c % 3 != 0) << int(c);
    EXPECT_EQ(tx[0].channel, c + 30);
    EXPECT_EQ(tx[1].channel, c + 45);
    EXPECT_EQ(tx[2].channel, (addr[1] & 3) * 3 + 12);
    EXPECT_EQ(tx[3].channel, c);
    EXPECT_EQ(tx[4].channel, c + 30);
    // the counter of groups of four rides in byte 3 below the first channel's bits
    EXPECT_EQ(tx[3].payload[3] & 0x3F, 1);
}

// The trim is added to 0x555 and split, low byte to register 1B and high byte to 1C: +300 gives
// 0x681, so 81 and 06.
TEST_F(WflyTest, FrequencyTrimAndPowerFollowTheModel) {
    struct Case {
        int16_t fine;
        Lines writes;
    } cases[] = {
        {-300, {"W 1B 29", "W 1C 04"}},
        {300, {"W 1B 81", "W 1C 06"}},
        {0, {"W 1B 55", "W 1C 05"}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol_opts[0] = c.fine;
        start();
        headless::advance_ms(FIRST_CALL);
        Lines trace = radio_bus::trace(CYRF6936);
        EXPECT_NE(std::search(trace.begin(), trace.end(), c.writes.begin(), c.writes.end()),
                  trace.end())
            << c.fine;
    }
    // Goes on with the last case, still running with trim 0. The new trim and power must take
    // effect by the next packet, 1330 later, without a restart.
    radio_bus::clear();
    Model.protocol_opts[0] = -300;
    Model.tx_power = TXPOWER_10mW;
    headless::advance_ms(1330);
    Lines trace = radio_bus::trace(CYRF6936);
    const Lines changed = {"R 03 00", "W 03 04", "W 1B 29", "W 1C 04"};
    EXPECT_NE(std::search(trace.begin(), trace.end(), changed.begin(), changed.end()), trace.end());
}

// There is no SetUp() between the runs, so a packet counter carried over from the first would show
// in byte 3 of the second.
TEST_F(WflyTest, EveryStartSendsTheSameChannelPackets) {
    Channels[0] = 3000;
    std::vector<Bytes> runs[2];
    for (auto &run : runs) {
        radio_bus::clear();
        start();
        // Three hop cycles of 5371 hold twelve packets, and the one due at the very end makes 13.
        headless::advance_ms(FIRST_CALL + 5371 * 3);
        for (const auto &t : transmissions())
            if (t.payload.size() != 11) run.push_back(t.payload);
        PROTOCOL_DeInit();
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0].size(), 10u);  // 13 packets, three of them information packets
}

TEST_F(WflyTest, AnswersAboutItself) {
    EXPECT_EQ(WFLY_Cmds(PCMD_MAX_CHANNELS), 9);
    EXPECT_EQ(WFLY_Cmds(PCMD_DEFAULT_CHANNELS), 9);
    EXPECT_EQ(WFLY_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(WFLY_Cmds(PCMD_TELEM_STATE), -1);
    Model.fixed_id = 99;
    EXPECT_EQ(WFLY_Cmds(PCMD_CURRENT_ID), 99);
    auto options = reinterpret_cast<const char *const *>(WFLY_Cmds(PCMD_GET_OPTIONS));
    ASSERT_TRUE(options);
    EXPECT_STREQ(options[0], "Freq-Fine");
    // Has to come before the stop command, which is expected to answer -1 when the chip's reset
    // gives 0.
    radio_bus::set_reset_result(CYRF6936, 0);
    EXPECT_EQ(WFLY_Cmds(PCMD_STOP), -1);
}

}  // namespace
