#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "tests/support/headless.h"
#include "tests/support/radio_bus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr uint32_t FIRST_CALL = 50000;
constexpr uint32_t PERIOD = 3850;  // a transmission and its receive window
constexpr uint8_t REG_MODE = 0x00;
constexpr uint8_t REG_FIFO = 0x05;

enum Opt { OUTPUTS, SERVO_HZ, LQI_OUTPUT, FREQ_TUNE, RX_ID, RX_ID2 };

struct Sent {
    Bytes data;
    uint8_t channel;
    uint32_t ms;
};

// Every transmission with the channel it went out on.
std::vector<Sent> transmissions() {
    std::vector<Sent> sent;
    const auto &ops = radio_bus::ops();
    for (size_t i = 0; i < ops.size(); i++) {
        if (ops[i].chip != A7105 || ops[i].kind != radio_bus::Op::TX) continue;
        uint8_t channel = 0;
        if (i + 1 < ops.size() && ops[i + 1].reg == 0x0F) channel = ops[i + 1].data.at(0);
        sent.push_back({ops[i].data, channel, ops[i].ms});
    }
    return sent;
}

Bytes slice(const Bytes &b, size_t from, size_t count) {
    return Bytes(b.begin() + from, b.begin() + from + count);
}

// The transmitter ID as the identity bytes give it: the generator fed the serial number, the
// fixed ID and four zeros; each ID byte is the low byte of the state, which is then fed k.
Bytes expected_txid(uint32_t fixed_id) {
    uint32_t state = 0x7649ECA9;
    uint8_t serial[12];
    MCU_SerialNumber(serial, 12);
    for (uint8_t b : serial) rand32_r(&state, b);
    if (fixed_id)
        for (int k = 0; k < 4; k++) rand32_r(&state, uint8_t(fixed_id >> (8 * k)));
    for (int k = 0; k < 4; k++) rand32_r(&state, 0);
    Bytes id;
    for (uint8_t k = 0; k < 4; k++) {
        id.push_back(uint8_t(state));
        rand32_r(&state, k);
    }
    return id;
}

class Afhds2aTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Transmitter.module_enable[A7105].port = 0xAAAAAAAA;  // fitted
        Model.protocol = PROTOCOL_AFHDS2A;
        Model.num_channels = 8;
        Model.protocol_opts[SERVO_HZ] = 50;
    }
    void start() { PROTOCOL_Init(1); }
    std::vector<Sent> run_packets(unsigned count) {
        headless::advance_ms(FIRST_CALL + PERIOD * (count - 1));
        return transmissions();
    }
    // Moves the clock far behind the callback's deadline: every tick then runs one step.
    static void run_steps(unsigned steps) {
        headless::set_time(CLOCK_getms() + 0x40000000);
        headless::advance_ms(steps);
    }
};

TEST_F(Afhds2aTest, ChipSetUpWithItsCalibrations) {
    Model.tx_power = TXPOWER_100uW;
    Model.protocol_opts[FREQ_TUNE] = -300;  // -614 = 0xFD9A
    start();
    Lines expected = {"reset 1", "W 06 54 75 C5 2A"};
    const uint8_t table[][2] = {
        {0x01, 0x62}, {0x02, 0x00}, {0x03, 0x25}, {0x04, 0x00}, {0x07, 0x00}, {0x08, 0x00},
        {0x09, 0x00}, {0x0A, 0x00}, {0x0B, 0x01}, {0x0C, 0x3C}, {0x0D, 0x05}, {0x0E, 0x00},
        {0x0F, 0x50}, {0x10, 0x9E}, {0x11, 0x4B}, {0x12, 0x00}, {0x13, 0x02}, {0x14, 0x16},
        {0x15, 0x2B}, {0x16, 0x12}, {0x17, 0x4F}, {0x18, 0x62}, {0x19, 0x80}, {0x1C, 0x2A},
        {0x1D, 0x32}, {0x1E, 0xC3}, {0x1F, 0x1F}, {0x20, 0x1E}, {0x22, 0x00}, {0x24, 0x00},
        {0x25, 0x00}, {0x26, 0x3B}, {0x27, 0x00}, {0x28, 0x17}, {0x29, 0x47}, {0x2A, 0x80},
        {0x2B, 0x03}, {0x2C, 0x01}, {0x2D, 0x45}, {0x2E, 0x18}, {0x2F, 0x00}, {0x30, 0x01},
        {0x31, 0x0F},
    };
    for (const auto &w : table) expected.push_back("W " + radio_bus::hex({w[0], w[1]}));
    Lines rest = {
        "S A0",    "W 0B 33", "W 0C 31",                                   // standby, transmit
        "W 02 01", "R 02 00", "R 02 00", "R 22 00",                        // IF calibration
        "W 24 13", "W 26 3B", "W 0F 00", "W 02 02", "R 02 00", "R 25 00",  // VCO on 0
        "W 0F A0", "W 02 02", "R 02 00", "R 25 00",                        // VCO on 0xA0
        "W 25 0A", "W 0B 33", "W 0C 31", "W 28 00",                        // band, power
        "W 11 4A", "W 12 FD", "W 13 9A",                                   // frequency trim
        "S A0",    "W 0B 33", "W 0C 31",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(radio_bus::trace(A7105), expected);
}

TEST_F(Afhds2aTest, FailedCalibrationsResetAndSetUpAgain) {
    // The IF error bit, then a VCO error bit: two failed set-ups before the third succeeds.
    radio_bus::script_reads(A7105, 0x22, {0x10, 0x00, 0x00});
    radio_bus::script_reads(A7105, 0x25, {0x00, 0x08});
    start();
    auto trace = radio_bus::trace(A7105);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "reset 1"), 3);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 06 54 75 C5 2A"), 3);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 25 0A"), 1);
}

TEST_F(Afhds2aTest, SticksPacketsHopEvery3850) {
    Model.num_channels = 6;
    Model.protocol_opts[RX_ID] = 0x1234;
    Model.protocol_opts[RX_ID2] = static_cast<int16_t>(0xABCD);
    const int32_t values[8] = {0, 10000, -10000, 15000, -15000, -20, 5000, 5000};
    std::copy(values, values + 8, Channels);
    start();
    uint32_t t0 = CLOCK_getms();
    auto sent = run_packets(17);
    ASSERT_EQ(sent.size(), 17u);

    const Sent &first = sent[0];
    ASSERT_EQ(first.data.size(), 38u);
    EXPECT_EQ(first.data[0], 0x58);
    EXPECT_EQ(slice(first.data, 1, 4), expected_txid(0));
    EXPECT_EQ(radio_bus::hex(slice(first.data, 5, 4)), "12 34 AB CD");
    // 1500, 2000, 1000, 2125, 875, 1499; channels 7..14 are beyond the model's 6: 1500
    EXPECT_EQ(radio_bus::hex(slice(first.data, 9, 29)),
              "DC 05 D0 07 E8 03 4D 08 6B 03 DB 05 DC 05 DC 05 DC 05 DC 05 DC 05 DC 05 DC 05 "
              "DC 05 00");

    // Packet 2 is the settings packet (count 0); hops follow a list of 16 and start again.
    EXPECT_EQ(sent[1].data[0], 0xAA);
    std::set<uint8_t> hops;
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(sent[i].ms, t0 + FIRST_CALL + PERIOD * i) << i;
        hops.insert(sent[i].channel);
    }
    EXPECT_EQ(hops.size(), 16u);
    EXPECT_EQ(sent[16].channel, sent[0].channel);
    // One parity (opposite to the seed's), at most five per band of 1..42, 43..85, 86..128,
    // 129..168.
    int bands[4] = {};
    for (uint8_t c : hops) {
        EXPECT_GE(c, 1);
        EXPECT_LE(c, 168);
        EXPECT_EQ(c & 1, *hops.begin() & 1);
        bands[c <= 42 ? 0 : c <= 85 ? 1 : c <= 128 ? 2 : 3]++;
    }
    for (int b : bands) EXPECT_LE(b, 5);
    // Every transmission is followed by a receive window 1700 µs later.
    auto trace = radio_bus::trace(A7105);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "S C0"), 16);
}

TEST_F(Afhds2aTest, LqiReplacesTheChosenChannel) {
    Model.num_channels = 14;
    Model.protocol_opts[LQI_OUTPUT] = 10;  // "Ch14"
    start();
    Telemetry.value[TLM_FRSKY_LQI] = 100;
    auto sent = run_packets(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(radio_bus::hex(slice(sent[0].data, 35, 2)), "D0 07");
    EXPECT_EQ(radio_bus::hex(slice(sent[0].data, 33, 2)), "DC 05");
}

TEST_F(Afhds2aTest, SettingsPacket) {
    struct Case {
        int16_t outputs, servo_hz;
        std::string bytes;  // 9..37
    } cases[] = {
        {3, 50,
         "FD FF 32 00 01 00 FF FF FF 05 DC 05 DD FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00"},
        {0, 400,
         "FD FF 90 01 00 00 FF FF FF 05 DC 05 DE FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00"},
        // a rate the option cannot hold goes out as 50 Hz
        {2, 405,
         "FD FF 32 00 00 00 FF FF FF 05 DC 05 DD FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00"},
    };
    for (const auto &c : cases) {
        radio_bus::reset();
        Model.protocol_opts[OUTPUTS] = c.outputs;
        Model.protocol_opts[SERVO_HZ] = c.servo_hz;
        start();
        auto sent = run_packets(2);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].data[0], 0xAA);
        EXPECT_EQ(radio_bus::hex(slice(sent[1].data, 9, 29)), c.bytes) << c.outputs;
        PROTOCOL_DeInit();
    }
}

TEST_F(Afhds2aTest, PacketKindsByCount) {
    Model.limits[0].flags |= CH_FAILSAFE_EN;
    Model.limits[0].failsafe = -100;
    Model.limits[9].flags |= CH_FAILSAFE_EN;  // beyond the model's channels
    start();
    run_steps(2 * 3200);  // 3200 packets
    std::vector<int> settings, failsafe;
    auto sent = transmissions();
    ASSERT_EQ(sent.size(), 3200u);
    for (int i = 0; i < 3200; i++) {
        if (sent[i].data[0] == 0xAA) settings.push_back(i);
        if (sent[i].data[0] == 0x56) failsafe.push_back(i);
    }
    // The kind of packet n + 1 follows from count n: settings at 0, 1313, 2626; failsafe at
    // 1569, 3138.
    EXPECT_EQ(settings, (std::vector<int>{1, 1314, 2627}));
    EXPECT_EQ(failsafe, (std::vector<int>{1570, 3139}));
    const Bytes &fs = sent[1570].data;
    EXPECT_EQ(radio_bus::hex(slice(fs, 9, 4)), "E8 03 FF FF");  // -100 % → 1000; no failsafe
    EXPECT_EQ(radio_bus::hex(slice(fs, 27, 2)), "FF FF");       // channel 10
}

// With the desktop's reads of 0 no reply ever comes: phases 1..3 rotate until the user ends
// the bind.
TEST_F(Afhds2aTest, BindWithoutReplyRotatesItsPhases) {
    start();
    PROTOCOL_Bind();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    auto sent = run_packets(5);
    ASSERT_EQ(sent.size(), 5u);
    Bytes txid = expected_txid(0);
    const uint8_t type[5] = {0xBB, 0xBC, 0xBC, 0xBB, 0xBC};
    const uint8_t phase[5] = {0x01, 0x00, 0x01, 0x01, 0x00};
    const uint8_t channel[5] = {0x8C, 0x0D, 0x8C, 0x0D, 0x8C};
    for (int i = 0; i < 5; i++) {
        const Bytes &p = sent[i].data;
        EXPECT_EQ(p[0], type[i]) << i;
        EXPECT_EQ(slice(p, 1, 4), txid);
        EXPECT_EQ(radio_bus::hex(slice(p, 5, 4)), "FF FF FF FF");
        EXPECT_EQ(p[9], phase[i]) << i;
        EXPECT_EQ(sent[i].channel, channel[i]) << i;
        EXPECT_EQ(radio_bus::hex(slice(p, 27, 11)), type[i] == 0xBB
                                                        ? "FF FF FF FF FF FF FF FF FF FF 00"
                                                        : "01 80 FF FF FF FF FF FF FF FF 00");
    }
    // The bind packets carry the hop list that the data phase uses.
    Bytes hops = slice(sent[0].data, 11, 16);
    PROTOCOL_SetBindState(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(sent[1].data[11], hops[0]);
}

TEST_F(Afhds2aTest, BindLearnsTheReceiverIdThenConfirms) {
    Model.num_channels = 4;
    start();
    radio_bus::reset();
    Bytes reply(51, 0);
    reply[0] = 0xBC;
    reply[5] = 0x12, reply[6] = 0x34, reply[7] = 0x56, reply[8] = 0x78;
    reply[9] = 0x01;
    // Nothing for the first bind packet; the second finds the reply waiting.
    radio_bus::script_reads(A7105, REG_MODE, {0x00, 0x1B});
    radio_bus::script_reads(A7105, REG_FIFO, reply);
    PROTOCOL_Bind();
    auto sent = run_packets(8);
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(Model.protocol_opts[RX_ID], 0x1234);
    EXPECT_EQ(Model.protocol_opts[RX_ID2], 0x5678);
    Bytes hops = slice(sent[0].data, 11, 16);
    // Packets 3..6 confirm with the receiver's ID and no hop list.
    for (int i = 2; i < 6; i++) {
        const Bytes &p = sent[i].data;
        EXPECT_EQ(p[0], 0xBC) << i;
        EXPECT_EQ(radio_bus::hex(slice(p, 5, 6)), "12 34 56 78 02 00") << i;
        EXPECT_EQ(slice(p, 11, 16), Bytes(16, 0xFF)) << i;
        EXPECT_EQ(sent[i].channel, i % 2 ? 0x0D : 0x8C) << i;
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Data from hop index 1 on, with the learned ID; the count restarted, so settings follow.
    EXPECT_EQ(sent[6].data[0], 0x58);
    EXPECT_EQ(radio_bus::hex(slice(sent[6].data, 5, 4)), "12 34 56 78");
    EXPECT_EQ(sent[6].channel, hops[1]);
    EXPECT_EQ(sent[7].data[0], 0xAA);
    EXPECT_EQ(sent[7].channel, hops[2]);

    // A later start without bind uses the stored ID and starts at hop index 0.
    radio_bus::reset();
    start();
    sent = run_packets(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(radio_bus::hex(slice(sent[0].data, 5, 4)), "12 34 56 78");
    EXPECT_EQ(sent[0].channel, hops[0]);
}

// Telemetry frames arrive in the receive FIFO: the one-byte peek, then the whole frame.
class Afhds2aTelemetryTest : public Afhds2aTest {
  protected:
    void receive(Bytes frame) {
        frame.resize(51, 0xFF);
        Bytes fifo = {frame[0]};
        fifo.insert(fifo.end(), frame.begin(), frame.end());
        radio_bus::script_reads(A7105, REG_FIFO, fifo);
    }
    static Bytes frame(uint8_t type, const Bytes &entries) {
        Bytes f = {type, 0, 0, 0, 0, 0, 0, 0, 0};
        for (uint8_t b : entries) f.push_back(b);
        f.push_back(0xFF);
        return f;
    }
};

TEST_F(Afhds2aTelemetryTest, FixedSizeEntries) {
    receive(frame(0xAA, {0x00, 0x00, 0x2C, 0x01, 0x01, 0x00, 0xF4, 0x01, 0x00, 0x01, 0x90, 0x01,
                         0x04, 0x00, 0x9A, 0x01, 0x04, 0x01, 0x95, 0x01, 0xFE, 0x00, 0x0A, 0x00}));
    start();
    run_packets(1);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT1], 300);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_TEMP1], 10);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_VOLT2], 400);  // the second voltage entry
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_CELL1], 410);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_CELL2], 405);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_ALL_CELL], 815);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_LQI], 90);
    for (unsigned n : {TLM_FRSKY_VOLT1, TLM_FRSKY_TEMP1, TLM_FRSKY_CELL2, TLM_FRSKY_ALL_CELL})
        EXPECT_TRUE(TELEMETRY_IsUpdated(n)) << n;
    EXPECT_FALSE(TELEMETRY_IsUpdated(TLM_FRSKY_RPM));
}

// In these frames the 16-bit value starts at the length byte, as in the fixed-size frames.
TEST_F(Afhds2aTelemetryTest, EntriesWithLengthsAndGps) {
    receive(frame(0xAC, {0x02, 0x00, 0x02, 0x10, 0x27,  // RPM 0x1002
                         0xFC, 0x00, 0x01, 0x4B,        // RSSI: byte 2
                         0x05, 0x00, 0x01, 0x0C,        // current 0x0C01 × 10
                         0xFD, 0x00, 0x0C, 0x00, 0x00,  // GPS block
                         0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x10,
                         0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x50}));  // at 37: past the walk's end
    start();
    run_packets(1);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RSSI], 1);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RPM], 0x1002);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_AMPS], 0x0C01 * 10);
    EXPECT_EQ(Telemetry.gps.latitude, 0x04030201);
    EXPECT_EQ(Telemetry.gps.longitude, -1);
    EXPECT_EQ(Telemetry.gps.altitude, 16);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TLM_GPS_ALTITUDE));
    EXPECT_FALSE(TELEMETRY_IsUpdated(TLM_FRSKY_FUEL));
}

TEST_F(Afhds2aTelemetryTest, AltitudeFromPressureAboveTheFirstReading) {
    // Temperature field 650 → 25 °C; pressure 10000 → 100 × trunc(1513 - 800) = 71300 cm, which
    // becomes the ground level; 9000 → 79300, 8000 above it.
    auto pressure = [](uint32_t p) {
        uint32_t d = 650u << 19 | p;
        return frame(0xAC, {0x41, 0x00, 0x04, uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16),
                            uint8_t(d >> 24)});
    };
    receive(pressure(10000));
    receive(pressure(9000));
    start();
    run_packets(1);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_TEMP1], 25);
    EXPECT_EQ(Model.ground_level, 71300u);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_ALT], 0);
    headless::advance_ms(PERIOD);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_ALT], 8000);
    // A reset of the telemetry takes the next reading as the ground.
    AFHDS2A_Cmds(PCMD_TELEM_RESET);
    EXPECT_EQ(Model.ground_level, 0u);
}

TEST_F(Afhds2aTelemetryTest, ALongEntryEndsTheWalk) {
    // Length 253 moves the position by 256: past the end of the frame, not back onto itself.
    receive(frame(0xAC, {0x02, 0x00, 0xFD, 0x34, 0x12}));
    start();
    run_packets(2);
    EXPECT_EQ(Telemetry.value[TLM_FRSKY_RPM], 0x34FD);
    EXPECT_EQ(transmissions().size(), 2u);
}

TEST_F(Afhds2aTelemetryTest, TheReceiverAsksForSettings) {
    Bytes ask = frame(0xAA, {0x01, 0x00, 0xF4, 0x01});
    ask[9] = 0xFC;
    radio_bus::script_reads(A7105, REG_FIFO, {0x00});  // nothing after the first packet
    receive(ask);                                      // the request after the second
    start();
    auto sent = run_packets(4);
    ASSERT_EQ(sent.size(), 4u);
    // Packet 2 is the settings packet of count 0; packet 3 answers the request.
    EXPECT_EQ(radio_bus::hex({sent[0].data[0], sent[1].data[0], sent[2].data[0], sent[3].data[0]}),
              "58 AA AA 58");
    EXPECT_FALSE(TELEMETRY_IsUpdated(TLM_FRSKY_TEMP1));  // the request is no telemetry
}

TEST_F(Afhds2aTest, AnswersAboutItself) {
    EXPECT_EQ(AFHDS2A_Cmds(PCMD_MAX_CHANNELS), 14);
    EXPECT_EQ(AFHDS2A_Cmds(PCMD_DEFAULT_CHANNELS), 8);
    EXPECT_EQ(AFHDS2A_Cmds(PCMD_AUTOBIND), 0);
    EXPECT_EQ(AFHDS2A_Cmds(PCMD_TELEM_STATE), 1);
    EXPECT_EQ(AFHDS2A_Cmds(PCMD_TELEM_KIND), PROTO_TELEM_FRSKY);
    Model.fixed_id = 77;
    EXPECT_EQ(AFHDS2A_Cmds(PCMD_CURRENT_ID), 77);
    Model.protocol_opts[SERVO_HZ] = 0;
    auto options = reinterpret_cast<const char *const *>(AFHDS2A_Cmds(PCMD_GET_OPTIONS));
    ASSERT_TRUE(options);
    EXPECT_STREQ(options[0], "Outputs");
    EXPECT_EQ(Model.protocol_opts[SERVO_HZ], 50);
}

TEST_F(Afhds2aTest, FrequencyTuneAndPowerFollowTheModel) {
    start();
    run_packets(1);
    radio_bus::clear();
    Model.protocol_opts[FREQ_TUNE] = 0;  // unchanged: nothing written
    Model.tx_power = TXPOWER_1mW;
    headless::advance_ms(PERIOD);
    auto trace = radio_bus::trace(A7105);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 28 02"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 11 4B"), 0);
    radio_bus::clear();
    Model.protocol_opts[FREQ_TUNE] = 100;  // 204 = 0x00CC
    headless::advance_ms(PERIOD);
    trace = radio_bus::trace(A7105);
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 3), (Lines{"W 11 4B", "W 12 00", "W 13 CC"}));
}

TEST_F(Afhds2aTest, StopResetsTheChip) {
    start();
    radio_bus::set_reset_result(A7105, 0);
    EXPECT_EQ(AFHDS2A_Cmds(PCMD_STOP), -1);
    radio_bus::clear();
    headless::advance_ms(FIRST_CALL + PERIOD);
    EXPECT_TRUE(transmissions().empty());
}
}  // namespace
