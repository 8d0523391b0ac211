/*
 * Runs the FlySky protocol against the recorded A7105 bus and the virtual clock, and compares what
 * went out with expected bytes, channels and times. The fixture fills in the model, PROTOCOL_Init
 * starts the protocol, advancing the clock lets its packets go out, and transmissions() then
 * collects them from the bus log. Log and model are shared state: a test that starts the protocol
 * again resets the log in between, and the model fields that shape a start are set before it.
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
constexpr uint32_t PERIOD = 1510;
enum Opt { WLTOYS, FREQ_TUNE };
enum Ext : int16_t { OFF, V9X9, V6X6, V912, CX20 };

struct Sent {
    Bytes data;
    uint8_t channel;
    uint32_t ms;
};

// Pairs a transmit entry with the log entry after it, whose first data byte is the channel. The
// bound i + 1 < size keeps that look-ahead inside the log, also when the log is empty. A transmit
// entry standing last in the log is left out.
std::vector<Sent> transmissions() {
    std::vector<Sent> sent;
    const auto &ops = radio_bus::ops();
    for (size_t i = 0; i + 1 < ops.size(); i++) {
        if (ops[i].chip == A7105 && ops[i].kind == radio_bus::Op::TX)
            sent.push_back({ops[i].data, ops[i + 1].data.at(0), ops[i].ms});
    }
    return sent;
}

std::string bytes_of(const Bytes &b, size_t from, size_t count) {
    return radio_bus::hex(Bytes(b.begin() + from, b.begin() + from + count));
}

class FlyskyTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[A7105].port = 0xAAAAAAAA;  // fitted
        Model.protocol = PROTOCOL_FLYSKY;
        Model.num_channels = 8;
        Model.fixed_id = 0x100;  // hop digits 0 and 0
    }
    // The first packet leaves after FIRST_CALL and each further one a PERIOD later, so four
    // packets need 2400 + 3 * 1510 = 6930 ms. The count must be at least 1, since count - 1 is
    // unsigned.
    std::vector<Sent> run_packets(unsigned count) {
        PROTOCOL_Init(1);
        headless::advance_ms(FIRST_CALL + PERIOD * (count - 1));
        return transmissions();
    }
};

TEST_F(FlyskyTest, ChipSetUp) {
    PROTOCOL_Init(1);
    Lines trace = radio_bus::trace(A7105);
    Lines head = {"reset 1", "W 06 54 75 C5 2A", "W 01 42", "W 02 00", "W 03 14", "W 04 00"};
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 6), head);
    // 46 table writes: registers 0x00, 0x05, 0x06, 0x23 and 0x32 are skipped.
    Lines tail = {"W 31 0F", "S A0", "W 02 01", "R 02 00", "R 02 00", "R 22 00", "W 24 13",
                  "W 26 3B", "W 0F 00", "W 02 02", "R 02 00", "R 25 00", "W 0F A0", "W 02 02",
                  "R 02 00", "R 25 00", "W 25 08", "W 0B 33", "W 0C 31", "W 28 00", "S A0",
                  // power and frequency trim of the start
                  "W 28 00", "W 11 4B", "W 12 00", "W 13 02"};
    // Registers 0x00 to 0x32 are 51, less the five skipped makes 46. With two entries in front and
    // 24 more behind, the trace has 72 lines. A wrong length ends the test here, before the tail
    // is cut from the end.
    ASSERT_EQ(trace.size(), 2 + 46 + tail.size() - 1);  // the table's last write begins the tail
    EXPECT_EQ(Lines(trace.end() - tail.size(), trace.end()), tail);
    // The range holds the 46 table writes. It starts behind the reset and the four-byte write to
    // 0x06, which would otherwise count as a hit for that register.
    for (const char *reg : {"W 00", "W 05", "W 06 ", "W 23", "W 32"}) {
        EXPECT_EQ(std::count_if(trace.begin() + 2, trace.begin() + 48,
                                [&](const std::string &s) { return s.rfind(reg, 0) == 0; }),
                  0)
            << reg;
    }
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 0E 00"), trace.end());

    // The CX20 takes three other values.
    radio_bus::reset();
    Model.protocol_opts[WLTOYS] = CX20;
    PROTOCOL_Init(1);
    trace = radio_bus::trace(A7105);
    for (const char *w : {"W 0E 01", "W 1F 1F", "W 20 1E"})
        EXPECT_NE(std::find(trace.begin(), trace.end(), w), trace.end()) << w;
}

TEST_F(FlyskyTest, HopTables) {
    struct Case {
        uint32_t fixed_id;
        Ext ext;
        Bytes hops;
    } cases[] = {
        {0x100, OFF, {10, 90, 20, 100, 30, 110, 40, 120, 50, 130, 60, 140, 70, 150, 80, 160}},
        // 0x1234A5 becomes 0x123435: row 2 (41 82 36 57), taken backwards, 3 below the tens
        {0x1234A5, OFF, {147, 67, 127, 47, 137, 57, 107, 27, 97, 17, 157, 77, 87, 7, 117, 37}},
        // the CX20 moves 10 to 65 and 160 to 55 (high digit 3)
        {0x1234A5, CX20, {147, 67, 127, 47, 137, 57, 107, 27, 97, 17, 52, 77, 87, 62, 117, 37}},
    };
    for (const auto &c : cases) {
        radio_bus::reset();
        Model.fixed_id = c.fixed_id;
        Model.protocol_opts[WLTOYS] = c.ext;
        // The CX20 sends at a slower pace, so both the waiting time and the expected send times
        // depend on the extension.
        uint32_t period = c.ext == CX20 ? 3984 : PERIOD;
        PROTOCOL_Init(1);
        uint32_t t0 = CLOCK_getms();
        // Sixteen periods after the first packet make 17 packets; the last one shows that the hop
        // table starts over.
        headless::advance_ms(FIRST_CALL + period * 16);
        auto sent = transmissions();
        ASSERT_EQ(sent.size(), 17u);
        Bytes hops;
        for (int i = 0; i < 16; i++) {
            hops.push_back(sent[i].channel);
            EXPECT_EQ(sent[i].ms, t0 + FIRST_CALL + period * i);
        }
        EXPECT_EQ(hops, c.hops) << c.fixed_id;
        EXPECT_EQ(sent[16].channel, c.hops[0]);
        // A high digit above 9 in the id's low byte is lowered by 0x70, so A5 becomes 35, and the
        // lowered id is also the one reported.
        EXPECT_EQ(FLYSKY_Cmds(PCMD_CURRENT_ID), intptr_t(c.fixed_id == 0x100 ? 0x100 : 0x123435));
        PROTOCOL_DeInit();
    }
}

TEST_F(FlyskyTest, DataPacket) {
    Model.num_channels = 6;
    // The expected words fit 1497 + value * 497 / 10000, sent low byte first: 5000 gives 1745 =
    // 0x06D1, so D1 06. Channel 8 holds 10000, so the zero in slot 8 can't come from its value.
    const int32_t values[8] = {0, 10000, -10000, 15000, -20000, 5000, 1, 10000};
    std::copy(values, values + 8, Channels);
    auto sent = run_packets(1);
    ASSERT_EQ(sent.size(), 1u);
    // 1497, 1994, 1000, 2242, 503, 1745, 1497 in slots 1..7 (up to the channel count); slot 8 0
    EXPECT_EQ(radio_bus::hex(sent[0].data),
              "55 00 01 00 00 D9 05 CA 07 E8 03 C2 08 F7 01 D1 06 D9 05 00 00");
}

TEST_F(FlyskyTest, BindsWithoutFixedId) {
    Model.fixed_id = 0;
    // The id is built from checksums over both structures, so it is computed after fixed_id is
    // cleared, and the model must not change between here and the start.
    uint32_t expected =
        (Crc(&Model, sizeof Model) + Crc(&Transmitter, sizeof Transmitter)) % 999999;
    // Keeps the hop digit in range: A to F become 3 to 8.
    if ((expected & 0xF0) > 0x90) expected -= 0x70;
    auto sent = run_packets(4);
    EXPECT_EQ(FLYSKY_Cmds(PCMD_CURRENT_ID), intptr_t(expected));
    ASSERT_EQ(sent.size(), 4u);
    // With no fixed id the start binds by itself: three packets marked 0xAA on channel 1, then
    // data marked 0x55.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(sent[i].data[0], 0xAA) << i;
        EXPECT_EQ(sent[i].channel, 1) << i;
    }
    EXPECT_EQ(sent[3].data[0], 0x55);
    EXPECT_EQ(bytes_of(sent[3].data, 1, 4),
              radio_bus::hex({uint8_t(expected), uint8_t(expected >> 8), uint8_t(expected >> 16),
                              uint8_t(expected >> 24)}));
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    // With a fixed ID a start sends data at once, a bind command three bind packets first; the
    // bind state lasts 2.5 packet periods in ms.
    radio_bus::reset();
    Model.fixed_id = 0x100;
    PROTOCOL_Init(1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 3775u);
    headless::advance_ms(FIRST_CALL + PERIOD * 3);
    sent = transmissions();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].data[0], 0xAA);
    // The hop counter ran on through the bind packets.
    EXPECT_EQ(sent[3].channel, 100);
}

TEST_F(FlyskyTest, ToyExtensions) {
    // With V9X9 the flags sit on top of the high bytes of slots 3 and 4, which are 05 at centre.
    // Channel 6 adds 0x40 and channel 7 0x80 to byte 10, together C5. Channels 5 and 8 add 0x30 to
    // byte 12.
    struct Case {
        Ext ext;
        int channels;
        std::vector<int32_t> values;  // channels 1..12
        std::string bytes;            // 9..20
    } cases[] = {
        // channel 5 and 8 in byte 12, 6 and 7 in byte 10 (channels 3 and 4 at 1497 = D9 05)
        {V9X9, 8, {0, 0, 0, 0, 1, 1, 1, 1}, "D9 C5 D9 35 D9 05 D9 05 D9 05 D9 05"},
        {V9X9, 8, {0, 0, 0, 0, -1, 1, -1, -1}, "D9 45 D9 05 D9 05 D9 05 D9 05 D9 05"},
        // channels 5..8 become flags, 9..12 too with enough channels
        {V6X6, 8, {0, 0, 0, 0, 1, -1, 1, 1, 1}, "D9 05 D9 05 03 51 10 10 AA AA 60 02"},
        {V6X6, 12, {0, 0, 0, 0, -1, 1, -1, -1, 1, 1, -1, 1}, "D9 05 D9 05 83 AA 10 10 AA AA 60 02"},
        // the first packet takes sequence entry 1
        {V912, 8, {0, 0, 0, 0, 1, 1}, "D9 05 D9 25 00 C0 27 03 31 00 00 00"},
    };
    for (const auto &c : cases) {
        radio_bus::reset();
        // Channels without a listed value are set to 0, so nothing from the previous case leaks
        // into this one.
        for (int ch = 0; ch < 12; ch++) Channels[ch] = ch < int(c.values.size()) ? c.values[ch] : 0;
        Model.num_channels = static_cast<uint8_t>(c.channels);
        Model.protocol_opts[WLTOYS] = c.ext;
        auto sent = run_packets(1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(bytes_of(sent[0].data, 9, 12), c.bytes) << c.ext << " " << c.channels;
        PROTOCOL_DeInit();
    }
}

TEST_F(FlyskyTest, V912SequenceAndCx20Counter) {
    Model.protocol_opts[WLTOYS] = V912;
    auto sent = run_packets(11);
    ASSERT_EQ(sent.size(), 11u);
    Bytes seq, flag;
    for (const auto &s : sent) {
        seq.push_back(s.data[17]);
        flag.push_back(s.data[18]);
    }
    // The sequence has ten entries. Since the first packet takes entry 1, entry 0 (0x14) comes
    // tenth, together with the flag 2, and packet 11 repeats the first.
    EXPECT_EQ(seq, (Bytes{0x31, 0x40, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x14, 0x31}));
    EXPECT_EQ(flag, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}));

    PROTOCOL_DeInit();
    radio_bus::reset();
    Model.protocol_opts[WLTOYS] = CX20;
    Channels[1] = 10000;  // reversed: 3000 - 1994 = 1006
    PROTOCOL_Init(1);
    headless::advance_ms(FIRST_CALL + 3984 * 17);
    sent = transmissions();
    ASSERT_EQ(sent.size(), 18u);
    // 1006 is 0x03EE, low byte first, in slot 2.
    EXPECT_EQ(bytes_of(sent[0].data, 7, 2), "EE 03");
    EXPECT_EQ(bytes_of(sent[0].data, 19, 2), "00 0A");
    EXPECT_EQ(bytes_of(sent[1].data, 19, 2), "00 1A");
    // The counter sits in the high half of the last byte: packet 17 gives 17 & 15 = 1, hence 1A as
    // in packet 1.
    EXPECT_EQ(bytes_of(sent[17].data, 19, 2), "00 1A");  // the counter's low four bits
}

TEST_F(FlyskyTest, PowerAndFrequencyTuneFollowTheModel) {
    run_packets(1);
    // Drops the set-up and the first packet from the log, so the trace below holds one period.
    radio_bus::clear();
    Model.tx_power = TXPOWER_1mW;
    Model.protocol_opts[FREQ_TUNE] = -1;  // -2 = 0xFFFE
    headless::advance_ms(PERIOD);
    Lines trace = radio_bus::trace(A7105);
    ASSERT_EQ(trace.size(), 8u);  // the packet, then power and trim
    // A negative trim takes register 0x11 from the 4B of the set-up down to 4A, and 0xFFFE fills
    // 0x12 and 0x13, high byte first.
    EXPECT_EQ(Lines(trace.begin() + 4, trace.end()),
              (Lines{"W 28 02", "W 11 4A", "W 12 FF", "W 13 FE"}));
}

TEST_F(FlyskyTest, AnswersAboutItself) {
    EXPECT_EQ(FLYSKY_Cmds(PCMD_MAX_CHANNELS), 12);
    EXPECT_EQ(FLYSKY_Cmds(PCMD_DEFAULT_CHANNELS), 8);
    EXPECT_EQ(FLYSKY_Cmds(PCMD_AUTOBIND), 0);
    Model.fixed_id = 0;
    EXPECT_EQ(FLYSKY_Cmds(PCMD_AUTOBIND), 1);
    EXPECT_EQ(FLYSKY_Cmds(PCMD_TELEM_STATE), -1);
    PROTOCOL_Init(1);
    radio_bus::set_reset_result(A7105, 0);
    EXPECT_EQ(FLYSKY_Cmds(PCMD_STOP), -1);
    radio_bus::clear();
    // Long enough for six packets (2400 + 5 * 1510 = 9950) if the stop had left the protocol
    // running.
    headless::advance_ms(10000);
    EXPECT_TRUE(transmissions().empty());
}
}  // namespace
