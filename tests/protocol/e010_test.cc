/*
 * Runs the E010 protocol on a recorded CC2500 bus and checks what goes on air: chip set-up, bind
 * and data packets, hop channels, stick scaling and live trim and power changes. The fixture
 * starts the protocol, and the tests advance the clock and collect the FIFO contents with the
 * channel last written. payload_of then undoes the XN297 framing that the protocol builds in
 * software, so the tests can compare plain payload bytes. Model and Channels are global and have
 * to be set before the packet that is to show them is built.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/xn297.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint8_t REG_CHANNEL = 0x0A;
// Delay from the start to the first bind packet, and the step between packets; packet n, counted
// from 0, leaves at 500 + 150 * n.
constexpr uint32_t FIRST_CALL = 500, PERIOD = 150;

enum Opt { FORMAT, FREQ_FINE };

struct Transmission {
    uint32_t at;
    int channel;
    Bytes fifo;
};

// The run has to appear as one unbroken stretch; a single other bus operation in between makes the
// search fail.
bool contains(const Lines &trace, const Lines &run) {
    return std::search(trace.begin(), trace.end(), run.begin(), run.end()) != trace.end();
}

// The payload inside an XN297 frame as the receiver reads it: after the length byte, the
// preamble and the five address bytes, unwhitened and bit-reversed; the CRC is checked.
Bytes payload_of(const Bytes &fifo) {
    EXPECT_EQ(fifo.size(), 27u);
    if (fifo.size() != 27) return {};
    // What remains are 23 bytes: address in 0 to 4, payload in 5 to 20 and CRC in 21 and 22, high
    // byte first.
    Bytes frame(fifo.begin() + 4, fifo.end());
    uint16_t crc = XN297_CRC_INIT;
    // The CRC covers address and payload as sent, still whitened, so it has to be worked out
    // before the payload is decoded.
    for (size_t i = 0; i < frame.size() - 2; i++) crc = crc16_update(crc, frame[i], 8);
    // The final XOR value depends on the frame's length: address length less 3 plus payload
    // length, here entry 18.
    crc ^= xn297_crc_xorout_scrambled[5 - 3 + 16];
    EXPECT_EQ(frame[21] << 8 | frame[22], crc);
    Bytes payload(16);
    // The whitening is removed first and the bits are turned round afterwards; the other order
    // would give different bytes. The whitening runs on from the address, hence the same offset of
    // 5 in both arrays.
    for (int i = 0; i < 16; i++) payload[i] = bit_reverse(frame[5 + i] ^ xn297_scramble[5 + i]);
    return payload;
}

class E010Test : public HeadlessTest {
  protected:
    uint32_t started = 0;

    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[CC2500].port = 0xBBBBBBBB;  // fitted
        Model.protocol = PROTOCOL_E010;
        Model.num_channels = 8;
        Model.fixed_id = 10;  // map entry 2: ID 0x3624, channels 0x32 0x3E 0x42 0x4E
    }
    void start() {
        PROTOCOL_Init(1);
        started = CLOCK_getms();
    }
    static std::vector<Transmission> transmissions() {
        std::vector<Transmission> result;
        // Stays -1 until a channel is written, so a packet sent before that cannot pass for one on
        // channel 0.
        int channel = -1;
        for (const auto &op : radio_bus::ops()) {
            if (op.chip != CC2500) continue;
            if (op.kind == radio_bus::Op::WRITE && op.reg == REG_CHANNEL) channel = op.data.at(0);
            if (op.kind == radio_bus::Op::TX) result.push_back({op.ms, channel, op.data});
        }
        return result;
    }
    // The first data packet, after the 20 bind packets.
    Bytes first_data() {
        start();
        // Lands exactly on packet 20, counted from 0, which is the first one after the bind
        // packets.
        headless::advance_ms(FIRST_CALL + 20 * PERIOD);
        auto tx = transmissions();
        EXPECT_EQ(tx.size(), 21u);
        return tx.size() == 21 ? payload_of(tx[20].fifo) : Bytes(16);
    }
    // The last byte is the low byte of the sum of the 15 before it. For the centred bind packet
    // the sum is 0x2D9, so D9 is sent. The argument must hold at least 15 bytes.
    static Bytes with_sum(Bytes p) {
        unsigned sum = 0;
        for (int i = 0; i < 15; i++) sum += p[i];
        p.resize(16);
        p[15] = static_cast<uint8_t>(sum);
        return p;
    }
};

TEST_F(E010Test, ChipSetUp) {
    // Sent as a two's complement byte: -3 becomes FD in the second write to register 0C.
    Model.protocol_opts[FREQ_FINE] = -3;
    Model.tx_power = TXPOWER_1mW;
    start();
    Lines trace = radio_bus::trace(CC2500);
    EXPECT_TRUE(contains(
        trace, {"reset 1", "S 36",    "W 08 01", "W 0B 0A", "W 0C 00", "W 0D 5C", "W 0E 4E",
                "W 0F C3", "W 10 8D", "W 11 3B", "W 12 10", "W 13 23", "W 14 A4", "W 15 62",
                "W 18 18", "W 19 1D", "W 1A 1C", "W 1B C7", "W 1C 00", "W 1D B0", "W 21 B6",
                "W 23 EA", "W 25 00", "W 26 11", "W 00 2F", "W 02 6F", "W 0C FD", "W 3E 46"}));
    EXPECT_EQ(PROTOCOL_Binding(), 3u);
}

TEST_F(E010Test, FrameOfAddressPayloadAndCrc) {
    start();
    headless::advance_ms(FIRST_CALL);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 1u);
    const Bytes &fifo = tx[0].fifo;
    ASSERT_EQ(fifo.size(), 27u);
    // length 26, preamble, the address 6D 6A 77 77 77 last byte first, whitened with E3 B1 4B EA 85
    EXPECT_EQ(radio_bus::hex(Bytes(fifo.begin(), fifo.begin() + 9)), "1A 71 0F 55 94 C6 3C 80 E8");
    // a bind packet of centred sticks
    EXPECT_EQ(radio_bus::hex(payload_of(fifo)),
              radio_bus::hex(with_sum({0x80, 0x00, 0x80, 0x00, 0x40, 0x40, 0x3F, 0x24, 0x36, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0xC0})));
    Lines trace = radio_bus::trace(CC2500);
    // The channel 0x36 * 3 = 162 is written as A2. The strobes then put the chip in idle and empty
    // its transmit FIFO before the new frame goes in.
    EXPECT_TRUE(contains(trace, {"W 0A A2", "S 36", "S 3B", "S 36", "S 3B"}));
    // Transmission has to be strobed last, once the frame is complete in the FIFO.
    EXPECT_EQ(trace.back(), "S 35");
}

TEST_F(E010Test, TwentyBindPacketsThenDataOnTheMapChannels) {
    start();
    // 27 periods after the first packet make 28 in all: 20 for the bind and 8 of data, one full
    // round over four channels.
    headless::advance_ms(FIRST_CALL + 27 * PERIOD);
    auto tx = transmissions();
    ASSERT_EQ(tx.size(), 28u);
    // two packets per channel: 0x36, 0x3E, 0x46, 0x2E times three
    const int bind_channels[4] = {162, 186, 210, 138};
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(tx[i].channel, bind_channels[(i / 2) % 4]) << i;
        EXPECT_EQ(payload_of(tx[i].fifo)[14], 0xC0) << i;
        EXPECT_EQ(tx[i].at - started, FIRST_CALL + PERIOD * i) << i;
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // the hop counter runs on: data begins with the third pair
    const int data_channels[8] = {198, 198, 234, 234, 150, 150, 186, 186};
    // Packet 20 belongs to pair 10, and 10 % 4 = 2 selects the third map channel, 0x42 * 3 = 198.
    for (int i = 20; i < 28; i++) {
        EXPECT_EQ(tx[i].channel, data_channels[i - 20]) << i;
        EXPECT_EQ(payload_of(tx[i].fifo)[14], 0x04) << i;
    }
}

TEST_F(E010Test, DataPacketsBySticksAndSwitches) {
    struct Case {
        const char *name;
        int16_t format;
        // Only the listed channels are written, in the order aileron, elevator, throttle, rudder;
        // the others keep what SetUp left.
        std::vector<int32_t> channels;
        // Throttle runs from 00 to FF around 80. The other three sticks carry the direction in the
        // top bit and the deflection below it: aileron at -50 % is 80 | 3F = BF, at +50 % it is
        // 3F.
        Bytes bytes;  // bytes 0..6, 10, 14
    } cases[] = {
        {"centred", 0, {}, {0x80, 0x00, 0x80, 0x00, 0x40, 0x40, 0x3F, 0x00, 0x04}},
        // throttle +100, elevator +100, rudder -100, aileron -50; channels 5 negative, 6..10 on
        {"full",
         0,
         {-5000, 10000, 10000, -10000, -10000, 1, 1, 1, 1, 1},
         {0xFF, 0xFF, 0xFF, 0xBF, 0x40, 0x40, 0x40, 0x03, 0x3D}},
        // half-way sticks: the trims are half the stick bytes' distance from the centre
        {"half",
         0,
         {5000, -5000, -5000, 5000},
         {0x40, 0x3F, 0x3F, 0x3F, 0x40, 0x20, 0x20, 0x00, 0x04}},
        // beyond -100 % the stick byte stays at the end of its range
        {"beyond", 0, {0, -15000, -15000}, {0x00, 0x00, 0x7F, 0x00, 0x40, 0x00, 0x3F, 0x00, 0x04}},
        {"phoenix on",
         1,
         {0, 0, 0, 0, 10000, 1},
         {0x80, 0x00, 0x80, 0x00, 0x40, 0x40, 0x3F, 0xA0, 0x01}},
        {"phoenix off",
         1,
         {0, 0, 0, 0, -10000},
         {0x80, 0x00, 0x80, 0x00, 0x40, 0x40, 0x3F, 0x20, 0x00}},
    };
    for (const auto &c : cases) {
        SetUp();
        Model.protocol_opts[FORMAT] = c.format;
        std::copy(c.channels.begin(), c.channels.end(), Channels);
        Bytes p = first_data();
        Bytes picked = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[10], p[14]};
        EXPECT_EQ(radio_bus::hex(picked), radio_bus::hex(c.bytes)) << c.name;
        EXPECT_EQ(radio_bus::hex({p[7], p[8], p[9], p[11], p[12], p[13]}), "24 36 00 00 00 00");
        // The sum is worked out again from the packet's own first 15 bytes, so a wrong sum shows
        // even in bytes not listed in the case.
        EXPECT_EQ(p, with_sum(Bytes(p.begin(), p.begin() + 15))) << c.name;
    }
}

TEST_F(E010Test, MapEntryByTheFixedId) {
    struct Case {
        uint32_t fixed_id;
        std::string txid;
        int first;  // CC2500 channel of the first data packet: the entry's third
    } cases[] = {{0, "4F 1C", 0x4A * 3}, {10, "24 36", 0x42 * 3}, {15, "86 3C", 0x44 * 3}};
    for (const auto &c : cases) {
        SetUp();
        Model.fixed_id = c.fixed_id;
        start();
        headless::advance_ms(FIRST_CALL + 20 * PERIOD);
        auto tx = transmissions();
        ASSERT_EQ(tx.size(), 21u);
        Bytes p = payload_of(tx[20].fifo);
        EXPECT_EQ(radio_bus::hex({p[7], p[8]}), c.txid) << c.fixed_id;
        EXPECT_EQ(tx[20].channel, c.first) << c.fixed_id;
    }
}

TEST_F(E010Test, TrimAndPowerFollowTheModel) {
    start();
    headless::advance_ms(FIRST_CALL + 20 * PERIOD);
    // Clearing the log here leaves just the next packet's traffic, whose first and last entries
    // show the new trim and power without a restart.
    radio_bus::clear();
    Model.protocol_opts[FREQ_FINE] = 10;
    Model.tx_power = TXPOWER_150mW;
    headless::advance_ms(PERIOD);
    Lines trace = radio_bus::trace(CC2500);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "W 0C 0A");
    EXPECT_EQ(trace.back(), "W 3E FF");
}

TEST_F(E010Test, EveryStartSendsTheSamePackets) {
    // An off-centre throttle makes the data packets differ from the ones with centred sticks.
    Channels[2] = 3000;
    std::vector<Transmission> runs[2];
    for (auto &run : runs) {
        radio_bus::clear();
        start();
        headless::advance_ms(FIRST_CALL + 30 * PERIOD);
        run = transmissions();
        PROTOCOL_DeInit();
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
        // Comparing the raw FIFO covers address, payload and CRC together.
        EXPECT_EQ(runs[0][i].fifo, runs[1][i].fifo) << i;
        EXPECT_EQ(runs[0][i].channel, runs[1][i].channel) << i;
    }
}

TEST_F(E010Test, AnswersAboutItself) {
    EXPECT_EQ(E010_Cmds(PCMD_MAX_CHANNELS), 8);
    EXPECT_EQ(E010_Cmds(PCMD_DEFAULT_CHANNELS), 8);
    EXPECT_EQ(E010_Cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(E010_Cmds(PCMD_TELEM_STATE), -1);
    EXPECT_EQ(E010_Cmds(PCMD_CURRENT_ID), 10);
    // With the chip no longer answering its reset, the stop command has to report -1.
    radio_bus::set_reset_result(CC2500, 0);
    EXPECT_EQ(E010_Cmds(PCMD_STOP), -1);
}

}  // namespace
